// A script debugger over the engine: breakpoints through code contexts, frames and "Automatic
// Symbols" while stopped, watches evaluated through the debug application, value changes, a
// stop, and run-time errors with a debugging site; the value texts of the formatter.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/com/safearray.h"
#include "script/engine/ovra_engine_object.h"
#include "tests/script/engine/fake_debug_application.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

using test::TFakeAsyncOperation;
using test::TFakeDebugApplication;
using test::TTestObject;

// A document named after the range it was asked for.
class TFakeDocument : public TComObject<IDebugDocument> {
public:
  explicit TFakeDocument(std::string name) : name_(std::move(name)) {}
  HRESULT GetName(DOCUMENTNAMETYPE type, BSTR* name) override {
    *name = BSTR(std::string(type == DOCUMENTNAMETYPE_TITLE ? "title " : "tail ") + name_);
    return S_OK;
  }
  HRESULT GetDocumentClassId(CLSID*) override { return E_NOTIMPL; }

private:
  std::string name_;
};

class TFakeDocumentContext : public TComObject<IDebugDocumentContext> {
public:
  explicit TFakeDocumentContext(std::string name) : name_(std::move(name)) {}
  HRESULT GetDocument(IDebugDocument** document) override {
    *document = MakeComObject<TFakeDocument>(name_).Detach();
    return S_OK;
  }
  HRESULT EnumCodeContexts(IEnumDebugCodeContexts**) override { return E_NOTIMPL; }

private:
  std::string name_;
};

// A debugging site: document contexts named "cookie:start+length", an optional application,
// the errors it hears and the items it offers.
class TFakeDebugSite : public TComObject<IActiveScriptSite, IActiveScriptSiteDebug> {
public:
  ComPtr<TFakeDebugApplication> Application;
  std::map<std::string, ComPtr<IUnknown>> Items;
  std::vector<std::string> Calls;
  bool CallOnScriptError = false;

  HRESULT GetLCID(LCID*) override { return E_NOTIMPL; }
  HRESULT GetItemInfo(const BSTR& name, DWORD, IUnknown** item, ITypeInfo**) override {
    const auto it = Items.find(name.str());
    if (it == Items.end()) return TYPE_E_ELEMENTNOTFOUND;
    *item = ComPtr<IUnknown>(it->second).Detach();
    return S_OK;
  }
  HRESULT GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  HRESULT OnScriptTerminate(const Variant*, const EXCEPINFO*) override { return S_OK; }
  HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
  HRESULT OnScriptError(IActiveScriptError*) override {
    Calls.push_back("OnScriptError");
    return S_OK;
  }
  HRESULT OnEnterScript() override { return S_OK; }
  HRESULT OnLeaveScript() override { return S_OK; }
  HRESULT GetDocumentContextFromPosition(DWORD cookie, ULONG start, ULONG length,
                                         IDebugDocumentContext** context) override {
    *context = MakeComObject<TFakeDocumentContext>(std::to_string(cookie) + ":" + std::to_string(start) + "+" +
                                                   std::to_string(length))
                   .Detach();
    return S_OK;
  }
  HRESULT GetApplication(IDebugApplication** application) override {
    if (!Application) return E_FAIL;
    *application = ComPtr<IDebugApplication>(Application).Detach();
    return S_OK;
  }
  HRESULT GetRootApplicationNode(IDebugApplicationNode**) override { return E_NOTIMPL; }
  HRESULT OnScriptErrorDebug(IActiveScriptErrorDebug*, bool* enter_debugger, bool* call_on_script_error) override {
    Calls.push_back(std::string("OnScriptErrorDebug") + (*enter_debugger ? " enter" : ""));
    *call_on_script_error = CallOnScriptError;
    return S_OK;
  }
};

class TCompletion : public TComObject<IDebugExpressionCallBack> {
public:
  int Calls = 0;
  HRESULT onComplete() override {
    ++Calls;
    return S_OK;
  }
};

// An object that counts the calls made to it as methods; its "ClassName" names it.
class TCountingObject : public TComObject<IDispatch> {
public:
  int MethodCalls = 0;
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT, LCID, DISPID* ids) override {
    const std::string name = names[0];
    if (name == "ClassName") {
      ids[0] = 1;
    } else if (name == "Bump" || name == "BUMP" || name == "bump") {
      ids[0] = 2;
    } else {
      return DISP_E_UNKNOWNNAME;
    }
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, Variant* result, EXCEPINFO*, UINT*) override {
    if ((flags & DISPATCH_METHOD) != 0) ++MethodCalls;
    if (result != nullptr) *result = id == 1 ? Variant("TMatterFee") : Variant(7);
    return S_OK;
  }
};

struct TDebugFixture {
  ComPtr<TOvraEngineObject> Engine = MakeComObject<TOvraEngineObject>();
  ComPtr<TFakeDebugSite> Site = MakeComObject<TFakeDebugSite>();
  ComPtr<TFakeDebugApplication> Application = MakeComObject<TFakeDebugApplication>();
  ComPtr<TTestObject> Log = MakeComObject<TTestObject>();
  ComPtr<TCountingObject> Counter = MakeComObject<TCountingObject>();
  std::string Trail;

  explicit TDebugFixture(bool with_application = true) {
    if (with_application) Site->Application = Application;
    Log->Member("Add", [this](std::vector<Variant>& args, bool) {
      Trail += args.at(0).ToString();
      return Variant();
    });
    Site->Items["LOG"] = ComPtr<IUnknown>(static_cast<IUnknown*>(Log.Get()));
    Site->Items["COUNTER"] = ComPtr<IUnknown>(static_cast<IUnknown*>(Counter.Get()));
    Engine->SetScriptSite(Site.Get());
    Engine->AddNamedItem(BSTR("Log"), SCRIPTITEM_ISVISIBLE);
    Engine->AddNamedItem(BSTR("Counter"), SCRIPTITEM_ISVISIBLE);
    Engine->InitNew();
  }
  ~TDebugFixture() { Engine->Close(); }

  // Compiles `code` under the cookie without running it.
  HRESULT Load(const std::string& code, DWORD cookie) {
    Engine->AddNamedItem(BSTR("Loaded"), 0);
    return Engine->ParseScriptText(BSTR(code), BSTR("Loaded"), nullptr, BSTR(), cookie, 0, 0, nullptr, nullptr);
  }
  HRESULT Run(const std::string& code, DWORD cookie, EXCEPINFO* info = nullptr) {
    if (Engine->GetScriptState(&state_) == S_OK && state_ != SCRIPTSTATE_STARTED)
      Engine->SetScriptState(SCRIPTSTATE_STARTED);
    return Engine->ParseScriptText(BSTR(code), BSTR("main"), nullptr, BSTR(), cookie, 0, 0, nullptr, info);
  }
  // The code contexts of the line holding `offset` in the script of `cookie`.
  std::vector<ComPtr<IDebugCodeContext>> Contexts(DWORD cookie, ULONG offset) {
    std::vector<ComPtr<IDebugCodeContext>> result;
    ComPtr<IEnumDebugCodeContexts> contexts;
    if (FAILED(Engine->EnumCodeContextsOfPosition(cookie, offset, 1, contexts.Put()))) return result;
    for (;;) {
      ComPtr<IDebugCodeContext> context;
      ULONG fetched = 0;
      if (contexts->Next(1, context.Put(), &fetched) != S_OK) break;
      result.push_back(context);
    }
    return result;
  }
  // The newest frame of the engine's stack.
  ComPtr<IDebugStackFrame> TopFrame() {
    ComPtr<IEnumDebugStackFrames> frames;
    EXPECT_EQ(Engine->EnumStackFrames(frames.Put()), S_OK);
    DebugStackFrameDescriptor descriptor;
    ULONG fetched = 0;
    EXPECT_EQ(frames->Next(1, &descriptor, &fetched), S_OK);
    ComPtr<IDebugStackFrame> frame;
    *frame.Put() = descriptor.pdsf;
    return frame;
  }

private:
  SCRIPTSTATE state_ = SCRIPTSTATE_UNINITIALIZED;
};

// "Automatic Symbols" of a frame as (name, type, value) rows.
std::vector<std::tuple<std::string, std::string, std::string>> Symbols(IDebugStackFrame* frame, ULONG* count) {
  std::vector<std::tuple<std::string, std::string, std::string>> rows;
  ComPtr<IDebugProperty> property;
  EXPECT_EQ(frame->GetDebugProperty(property.Put()), S_OK);
  DebugPropertyInfo info;
  EXPECT_EQ(property->GetPropertyInfo(DBGPROP_INFO_TYPE | DBGPROP_INFO_ATTRIBUTES, 10, &info), S_OK);
  EXPECT_EQ(info.m_bstrType.str(), "Automatic Symbols");
  EXPECT_EQ(info.m_dwAttrib, 0x100810u);
  ComPtr<IEnumDebugPropertyInfo> members;
  EXPECT_EQ(property->EnumMembers(0x2F, 10, IEnumDebugPropertyInfo::kIID, members.Put()), S_OK);
  members->GetCount(count);
  DebugPropertyInfo two[2];
  EXPECT_EQ(members->Next(2, two, nullptr), E_FAIL);
  for (;;) {
    DebugPropertyInfo row;
    if (members->Next(1, &row, nullptr) != S_OK) break;
    EXPECT_EQ(row.m_dwValidFields, 0x2Fu);
    rows.emplace_back(row.m_bstrName.str(), row.m_bstrType.str(), row.m_bstrValue.str());
  }
  return rows;
}

// Starts a watch in `frame` and lets the application complete it.
struct TWatch {
  HRESULT Parsed = E_FAIL;
  HRESULT BeforeRun = S_OK;
  HRESULT Code = E_FAIL;
  std::string Text;
  std::string PropertyType;
  std::string PropertyValue;
  int Completions = 0;
};

TWatch Watch(TDebugFixture& f, IDebugStackFrame* frame, const std::string& text, DWORD flags = 0) {
  TWatch watch;
  ComPtr<IDebugExpressionContext> context;
  EXPECT_EQ(frame->QueryInterface(IDebugExpressionContext::kIID, context.PutVoid()), S_OK);
  ComPtr<IDebugExpression> expression;
  watch.Parsed = context->ParseLanguageText(BSTR(text), 10, BSTR(), flags, expression.Put());
  if (FAILED(watch.Parsed)) return watch;
  ComPtr<TCompletion> completion = MakeComObject<TCompletion>();
  EXPECT_EQ(expression->Start(completion.Get()), S_OK);
  watch.BeforeRun = expression->QueryIsComplete();
  f.Application->RunPending();
  EXPECT_EQ(expression->QueryIsComplete(), S_OK);
  watch.Completions = completion->Calls;
  BSTR result;
  EXPECT_EQ(expression->GetResultAsString(&watch.Code, &result), S_OK);
  watch.Text = result.str();
  ComPtr<IDebugProperty> property;
  HRESULT code = S_OK;
  if (expression->GetResultAsDebugProperty(&code, property.Put()) == S_OK) {
    DebugPropertyInfo info;
    property->GetPropertyInfo(DBGPROP_INFO_TYPE | DBGPROP_INFO_VALUE, 10, &info);
    watch.PropertyType = info.m_bstrType.str();
    watch.PropertyValue = info.m_bstrValue.str();
  }
  return watch;
}

const char* const LOOP =
    "var i, x: Integer;\n"
    "begin Log.Add('['); x := 0; for i := 1 to 2 do begin\n"
    "  x := x + i; Log.Add(x);\n"
    "end; Log.Add('/') end";

TEST(OvraDebugger, ABreakpointStopsOncePerLineAndTheUserInspectsWatchesChangesAndStops) {
  TDebugFixture f;
  const std::string code = LOOP;
  // The debugger sets the breakpoint on line 3 once the script runs (its first Log.Add).
  std::size_t contexts_found = 0;
  f.Log->Member("Add", [&](std::vector<Variant>& args, bool) {
    if (f.Trail.empty()) {
      const auto contexts = f.Contexts(6, static_cast<ULONG>(code.find("x := x + i")));
      contexts_found = contexts.size();
      for (const auto& context : contexts) EXPECT_EQ(context->SetBreakPoint(BREAKPOINT_ENABLED), S_OK);
    }
    f.Trail += args.at(0).ToString();
    return Variant();
  });
  int breaks = 0;
  f.Application->OnBreak = [&] {
    if (++breaks != 1) return;
    ComPtr<IDebugStackFrame> frame = f.TopFrame();
    ULONG count = 0;
    const auto rows = Symbols(frame.Get(), &count);
    EXPECT_EQ(count, rows.size());
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::make_tuple("x", "integer", "Integer(0)")), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::make_tuple("i", "integer", "Integer(1)")), rows.end());
    const TWatch watch = Watch(f, frame.Get(), "x + 1");
    EXPECT_EQ(watch.BeforeRun, S_FALSE);
    EXPECT_EQ(watch.Completions, 1);
    EXPECT_EQ(watch.Code, S_OK);
    EXPECT_EQ(watch.Text, "1");
    EXPECT_EQ(watch.PropertyType, "VARIANT");
    EXPECT_EQ(watch.PropertyValue, "Integer(1)");
    // The user types 40 over x.
    Variant name("x");
    BSTR error("left over");
    EXPECT_EQ(f.Engine->SetValue(&name, 0, 0, nullptr, BSTR("40"), 10, &error), S_OK);
    EXPECT_TRUE(error.IsNull());
    EXPECT_EQ(Watch(f, frame.Get(), "x").PropertyValue, "Integer(40)");
    // A value the assignment cannot take fails with the reason and leaves x alone.
    EXPECT_EQ(f.Engine->SetValue(&name, 0, 0, nullptr, BSTR("1 +"), 10, &error), E_FAIL);
    EXPECT_TRUE(error.str().starts_with("[expression] Syntax error at line ")) << error.str();
    EXPECT_EQ(Watch(f, frame.Get(), "x").PropertyValue, "Integer(40)");
    ComPtr<IDebugApplicationThread> thread;
    EXPECT_EQ(frame->GetThread(thread.Put()), S_OK);
    EXPECT_EQ(thread.Get(), f.Application->Thread.Get());
    BSTR description;
    EXPECT_EQ(frame->GetDescriptionString(true, &description), S_OK);
    EXPECT_EQ(description.str().rfind("title 6:", 0), 0u) << description.str();
  };
  // Continue at the first stop, Stop at the second.
  f.Application->Actions = {BREAKRESUMEACTION_CONTINUE, BREAKRESUMEACTION_ABORT};
  EXCEPINFO info;
  EXPECT_EQ(f.Run(code, 6, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(contexts_found, 1u);
  EXPECT_EQ(info.scode, E_ABORT);
  EXPECT_EQ(f.Application->Breaks, (std::vector<BREAKREASON>{BREAKREASON_BREAKPOINT, BREAKREASON_BREAKPOINT}));
  // x was 40 when line 3 ran first; the stop came before it ran again.
  EXPECT_EQ(f.Trail, "[41");
}

TEST(OvraDebugger, ARuntimeErrorGoesToTheDebugApplicationWithItsFrameAndDocument) {
  TDebugFixture f;
  std::vector<std::string> seen;
  f.Application->OnError = [&](IActiveScriptErrorDebug* error) {
    ComPtr<IDebugStackFrame> frame;
    EXPECT_EQ(error->GetStackFrame(frame.Put()), S_OK);
    ComPtr<IDebugProperty> symbols;
    ASSERT_EQ(frame->GetDebugProperty(symbols.Put()), S_OK);
    DebugPropertyInfo info;
    symbols->GetPropertyInfo(DBGPROP_INFO_NAME, 10, &info);
    seen.push_back(info.m_bstrName.str());
    ComPtr<IDebugDocumentContext> context;
    EXPECT_EQ(error->GetDocumentContext(context.Put()), S_OK);
    ComPtr<IDebugDocument> document;
    ASSERT_EQ(context->GetDocument(document.Put()), S_OK);
    BSTR name;
    document->GetName(DOCUMENTNAMETYPE_FILE_TAIL, &name);
    seen.push_back(name.str());
    BSTR line("x");
    EXPECT_EQ(error->GetSourceLineText(&line), S_OK);
    EXPECT_TRUE(line.IsNull());
  };
  f.Application->CallOnScriptError = true;
  EXPECT_EQ(f.Run("var z: Integer; begin z := 0; Log.Add(1);\nLog.Add(1 div z) end", 9), DISP_E_EXCEPTION);
  ASSERT_EQ(f.Application->Errors.size(), 1u);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "Ovra");
  EXPECT_EQ(seen[1].rfind("tail 9:", 0), 0u) << seen[1];
  EXPECT_EQ(f.Site->Calls, std::vector<std::string>{"OnScriptError"});
  // Once the run is over the error has no frame.
  ComPtr<IDebugStackFrame> gone;
  EXPECT_EQ(f.Application->Errors[0]->GetStackFrame(gone.Put()), E_FAIL);
  // Stop at the error: the run ends as a stop.
  f.Application->ErrorAction = BREAKRESUMEACTION_ABORT;
  f.Application->CallOnScriptError = false;
  EXCEPINFO info;
  EXPECT_EQ(f.Run("var z: Integer; begin z := 0; Log.Add(1 div z) end", 9, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, E_ABORT);
  EXPECT_EQ(f.Site->Calls, std::vector<std::string>{"OnScriptError"});
}

TEST(OvraDebugger, ADebuggingSiteWithoutAnApplicationHearsTheErrorItselfAndTellsWhetherToReportIt) {
  for (const bool report : {false, true}) {
    TDebugFixture f(false);
    f.Site->CallOnScriptError = report;
    EXPECT_EQ(f.Run("var z: Integer; begin z := 0; Log.Add(1 div z) end", 3), DISP_E_EXCEPTION);
    std::vector<std::string> expected{"OnScriptErrorDebug enter"};
    if (report) expected.push_back("OnScriptError");
    EXPECT_EQ(f.Site->Calls, expected);
  }
}

// Only a debug application can stop a script, so only with one does the engine take the
// debugger's slower paths; a site that merely offers the debug interface still hears errors.
TEST(OvraDebugger, TheDebuggerHooksAreAttachedOnlyWhenTheSiteHasADebugApplication) {
  for (const bool with_application : {false, true}) {
    TDebugFixture f(with_application);
    EXPECT_EQ(f.Engine->Core().Debugger != nullptr, with_application);
    EXPECT_EQ(FastPathsAllowed(&f.Engine->Core()), !with_application);
    EXPECT_NE(f.Engine->Core().DebugSite, nullptr);
    f.Engine->SetScriptSite(nullptr);
    EXPECT_EQ(f.Engine->Core().Debugger, nullptr);
  }
}

TEST(OvraDebugger, TheApplicationsBreakFlagsStopTheScriptForTheirReason) {
  const struct {
    APPBREAKFLAGS flags;
    BREAKREASON reason;
  } cases[] = {
      {APPBREAKFLAG_DEBUGGER_BLOCK, BREAKREASON_DEBUGGER_BLOCK},
      {APPBREAKFLAG_DEBUGGER_HALT, BREAKREASON_DEBUGGER_HALT},
      {APPBREAKFLAG_STEP, BREAKREASON_STEP},
      {APPBREAKFLAG_DEBUGGER_BLOCK | APPBREAKFLAG_DEBUGGER_HALT, BREAKREASON_DEBUGGER_BLOCK},
  };
  for (const auto& c : cases) {
    TDebugFixture f;
    f.Application->Flags = c.flags;
    EXPECT_EQ(f.Run("begin Log.Add(1);\nLog.Add(2) end", 1), S_OK);
    EXPECT_EQ(f.Application->Breaks, std::vector<BREAKREASON>{c.reason}) << c.flags;
    EXPECT_EQ(f.Trail, "12");
  }
}

TEST(OvraDebugger, NestedRunsAreFramesNewestFirstAndOnlyTheOldestIsFinal) {
  TDebugFixture f;
  std::vector<std::pair<std::string, bool>> frames;
  HRESULT third = S_OK;
  f.Log->Member("Add", [&](std::vector<Variant>& args, bool) {
    if (args.at(0).ToString() == "outer") {
      f.Engine->ParseScriptText(BSTR("var inner: Integer; begin Log.Add('inner') end"), BSTR("main"), nullptr, BSTR(),
                                2, 0, 0, nullptr, nullptr);
      return Variant();
    }
    ComPtr<IEnumDebugStackFrames> enumerator;
    EXPECT_EQ(f.Engine->EnumStackFramesEx32(0, enumerator.Put()), S_OK);
    DebugStackFrameDescriptor descriptors[3];
    ULONG fetched = 0;
    third = enumerator->Next(3, descriptors, &fetched);
    for (ULONG n = 0; n < fetched; ++n) {
      ComPtr<IDebugStackFrame> frame;
      *frame.Put() = descriptors[n].pdsf;
      ULONG count = 0;
      const auto rows = Symbols(frame.Get(), &count);
      const bool has_inner =
          std::any_of(rows.begin(), rows.end(), [](const auto& r) { return std::get<0>(r) == "inner"; });
      frames.emplace_back(has_inner ? "inner" : "outer", descriptors[n].fFinal);
    }
    return Variant();
  });
  EXPECT_EQ(f.Run("var outer: Integer; begin Log.Add('outer') end", 1), S_OK);
  EXPECT_EQ(third, S_FALSE);
  EXPECT_EQ(frames, (std::vector<std::pair<std::string, bool>>{{"inner", false}, {"outer", true}}));
  // With nothing running there are no frames and no error frame.
  ComPtr<IEnumDebugStackFrames> none;
  ASSERT_EQ(f.Engine->EnumStackFrames(none.Put()), S_OK);
  DebugStackFrameDescriptor descriptor;
  EXPECT_EQ(none->Next(1, &descriptor, nullptr), S_FALSE);
}

TEST(OvraDebugger, WatchesParseAsExpressionsShowValuesAndClassNamesAndNeverCallMethodsWithoutSideEffects) {
  TDebugFixture f;
  std::vector<TWatch> watches;
  int methods_after_safe_watch = -1;
  int methods_before = -1;
  f.Application->OnBreak = [&] {
    ComPtr<IDebugStackFrame> frame = f.TopFrame();
    watches.push_back(Watch(f, frame.Get(), "1 +"));
    watches.push_back(Watch(f, frame.Get(), "x"));
    watches.push_back(Watch(f, frame.Get(), "Counter"));
    methods_before = f.Counter->MethodCalls;
    watches.push_back(Watch(f, frame.Get(), "Counter.Bump(1)", DEBUG_TEXT_NOSIDEEFFECTS));
    methods_after_safe_watch = f.Counter->MethodCalls;
    watches.push_back(Watch(f, frame.Get(), "Counter.Bump(1)"));
    // Nor does it run a statement.
    watches.push_back(Watch(f, frame.Get(), "x := 'gone'", DEBUG_TEXT_NOSIDEEFFECTS));
    watches.push_back(Watch(f, frame.Get(), "x"));
  };
  const std::string code = "var x: String; begin x := 'fee'; Log.Add(1);\nLog.Add(2) end";
  // The breakpoint goes on line 2 while line 1 runs.
  f.Log->Member("Add", [&](std::vector<Variant>& args, bool) {
    if (args.at(0).ToInt() == 1) {
      for (const auto& context : f.Contexts(4, static_cast<ULONG>(code.find("Log.Add(2)"))))
        context->SetBreakPoint(BREAKPOINT_ENABLED);
    }
    return Variant();
  });
  ASSERT_EQ(f.Run(code, 4), S_OK);
  ASSERT_EQ(watches.size(), 7u);
  EXPECT_EQ(watches[0].Parsed, E_FAIL);
  // A variable shows its value, not its symbol.
  EXPECT_EQ(watches[1].Code, S_OK);
  EXPECT_EQ(watches[1].PropertyValue, "Str('fee')");
  EXPECT_EQ(watches[1].PropertyType, "VARIANT");
  EXPECT_EQ(watches[2].Text, "TMatterFee");
  // The watch that must change nothing reads the member as a property; an ordinary watch
  // may call it.
  EXPECT_EQ(methods_after_safe_watch, methods_before);
  EXPECT_EQ(watches[3].Code, S_OK) << watches[3].Text;
  EXPECT_EQ(watches[3].Text, "7");
  EXPECT_EQ(f.Counter->MethodCalls, methods_before + 1);
  EXPECT_EQ(watches[4].Code, S_OK) << watches[4].Text;
  EXPECT_EQ(watches[5].Code, E_FAIL);
  // It fails with the reason: the text is no expression.
  EXPECT_TRUE(watches[5].Text.starts_with("[expression] Syntax error at line ")) << watches[5].Text;
  EXPECT_EQ(watches[6].PropertyValue, "Str('fee')");
}

TEST(OvraDebugger, ABreakpointOnALineMarksEveryStatementOfItAndDisablingClearsThem) {
  TDebugFixture f;
  const std::string code = "var a, b: Integer;\nbegin a := 1; b := 2;\nLog.Add(a + b) end";
  ASSERT_EQ(f.Load(code, 8), S_OK);
  ComPtr<IEnumDebugCodeContexts> contexts;
  ASSERT_EQ(f.Engine->EnumCodeContextsOfPosition(8, static_cast<ULONG>(code.find("b := 2")), 0, contexts.Put()), S_OK);
  ComPtr<IDebugCodeContext> context;
  ULONG fetched = 0;
  ASSERT_EQ(contexts->Next(1, context.Put(), &fetched), S_OK);
  // A clone stands where its original stood: past the only line, until it is reset.
  ComPtr<IEnumDebugCodeContexts> clone;
  ASSERT_EQ(contexts->Clone(clone.Put()), S_OK);
  ASSERT_TRUE(clone);
  ComPtr<IDebugCodeContext> same;
  EXPECT_EQ(clone->Next(1, same.Put(), &fetched), S_FALSE);
  EXPECT_EQ(contexts->Next(1, same.Put(), &fetched), S_FALSE);
  EXPECT_EQ(clone->Reset(), S_OK);
  ASSERT_EQ(clone->Next(1, same.Put(), &fetched), S_OK);
  EXPECT_EQ(static_cast<TDebugCodeContext*>(same.Get())->Nodes(),
            static_cast<TDebugCodeContext*>(context.Get())->Nodes());
  auto* line = static_cast<TDebugCodeContext*>(same.Get());
  // Both assignments are among the line's code positions.
  const auto covers = [&](const std::string& statement) {
    const auto at = static_cast<std::uint32_t>(code.find(statement));
    return std::any_of(line->Nodes().begin(), line->Nodes().end(),
                       [&](const TNode* n) { return n->Start <= at && at < n->Start + n->Length; });
  };
  EXPECT_TRUE(covers("a := 1"));
  EXPECT_TRUE(covers("b := 2"));
  EXPECT_EQ(line->Start(), static_cast<std::int32_t>(code.find("begin a := 1")));
  EXPECT_EQ(line->Length(), static_cast<std::int32_t>(std::string("begin a := 1; b := 2;\n").size()));
  const auto marked = [&] {
    return std::count_if(line->Nodes().begin(), line->Nodes().end(), [](const TNode* n) { return n->Breakpoint; });
  };
  EXPECT_EQ(same->SetBreakPoint(BREAKPOINT_ENABLED), S_OK);
  EXPECT_EQ(marked(), static_cast<std::ptrdiff_t>(line->Nodes().size()));
  EXPECT_EQ(same->SetBreakPoint(BREAKPOINT_DISABLED), S_OK);
  EXPECT_EQ(marked(), 0);
  ComPtr<IEnumDebugCodeContexts> unknown = nullptr;
  EXPECT_EQ(f.Engine->EnumCodeContextsOfPosition(99, 0, 1, unknown.Put()), E_FAIL);
  EXPECT_FALSE(unknown);
}

TEST(OvraDebugger, ACodeContextStaysValidAfterItsScriptAndEngineWent) {
  ComPtr<IDebugCodeContext> context;
  {
    TDebugFixture f;
    ASSERT_EQ(f.Load("var a: Integer;\nbegin a := 1 end", 8), S_OK);
    const auto contexts = f.Contexts(8, 17);
    ASSERT_EQ(contexts.size(), 1u);
    context = contexts[0];
  }
  EXPECT_EQ(context->SetBreakPoint(BREAKPOINT_ENABLED), S_OK);
  EXPECT_TRUE(static_cast<TDebugCodeContext*>(context.Get())->Nodes()[0]->Breakpoint);
  ComPtr<IDebugDocumentContext> document;
  EXPECT_EQ(context->GetDocumentContext(document.Put()), E_FAIL);
}

TEST(OvraDebugger, SetValuePutsOnAnObjectWithItsIndexesAndRefusesMoreThanEight) {
  TDebugFixture f;
  ComPtr<TTestObject> target = MakeComObject<TTestObject>();
  std::vector<std::string> puts;
  target->Member("Fee", [&](std::vector<Variant>& args, bool put) {
    std::string call = put ? "put" : "get";
    for (const Variant& arg : args) call += " " + arg.ToString();
    puts.push_back(call);
    return Variant();
  });
  DISPID id = 0;
  const std::string name = "Fee";
  ASSERT_EQ(target->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
  Variant object(static_cast<IDispatch*>(target.Get()));
  Variant indexes[9] = {Variant(1), Variant(2), Variant(3), Variant(4), Variant(5),
                        Variant(6), Variant(7), Variant(8), Variant(9)};
  BSTR error;
  EXPECT_EQ(f.Engine->SetValue(&object, id, 2, indexes, BSTR("12.5"), 10, &error), S_OK);
  EXPECT_EQ(puts, std::vector<std::string>{"put 1 2 12.5"});
  EXPECT_EQ(f.Engine->SetValue(&object, id, 8, indexes, BSTR("v"), 10, &error), S_OK);
  EXPECT_EQ(puts.back(), "put 1 2 3 4 5 6 7 8 v");
  EXPECT_EQ(f.Engine->SetValue(&object, id, 9, indexes, BSTR("v"), 10, &error), E_INVALIDARG);
  EXPECT_EQ(puts.size(), 2u);
  // A variable with no script running: nothing to set it in.
  Variant variable("x");
  EXPECT_EQ(f.Engine->SetValue(&variable, 0, 0, nullptr, BSTR("1"), 10, &error), S_OK);
}

TEST(OvraFormatter, ValuesReadAsTheDebuggerShowsThem) {
  ComPtr<TOvraEngineObject> engine = MakeComObject<TOvraEngineObject>();
  auto strings = SafeArray::CreateVector(VT_BSTR, 0, 2);
  const struct {
    Variant value;
    ULONG radix;
    std::string text;
  } cases[] = {
      {Variant(255), 16, "$FF"},
      {Variant(255), 8, ""},
      {Variant(255), 10, "255"},
      {Variant(static_cast<short>(-1)), 16, "$FFFFFFFF"},
      {Variant(BSTR()), 10, "<nil string>"},
      {Variant("fee"), 10, "fee"},
      {Variant::Null(), 10, "<nil>"},
      {Variant::FromArray(std::move(strings)), 10, "array of WideString"},
      {Variant(true), 10, Variant(true).ToString()},
  };
  for (const auto& c : cases) {
    BSTR text;
    EXPECT_EQ(engine->GetStringForVariant(&c.value, c.radix, &text), S_OK);
    EXPECT_EQ(text.str(), c.text) << c.value.vt() << " radix " << c.radix;
  }
}

TEST(OvraFormatter, TypedTextsBecomeIntegersDoublesDatesOrStrings) {
  ComPtr<TOvraEngineObject> engine = MakeComObject<TOvraEngineObject>();
  const struct {
    std::string text;
    HRESULT code;
    VARTYPE vt;
  } cases[] = {
      {"-12", S_OK, VT_I4},   {"1.5E3", S_OK, VT_R8}, {"12/31/2024", S_OK, VT_DATE},
      {"abc", S_OK, VT_BSTR}, {"", E_FAIL, VT_EMPTY}, {"1-2", E_FAIL, VT_EMPTY},
  };
  for (const auto& c : cases) {
    Variant value;
    EXPECT_EQ(engine->GetVariantForString(BSTR(c.text), &value), c.code) << c.text;
    if (c.code == S_OK) {
      EXPECT_EQ(value.vt(), c.vt) << c.text;
    }
  }
  Variant value;
  ASSERT_EQ(engine->GetVariantForString(BSTR("-12"), &value), S_OK);
  EXPECT_EQ(value.lVal(), -12);
  ASSERT_EQ(engine->GetVariantForString(BSTR("1.5E3"), &value), S_OK);
  EXPECT_EQ(value.dblVal(), 1500.0);
  BSTR name;
  EXPECT_EQ(engine->GetStringForVarType(VT_BSTR, nullptr, &name), S_OK);
  EXPECT_EQ(name.str(), "WideString");
  EXPECT_EQ(engine->GetStringForVarType(VT_ARRAY | VT_I8, nullptr, &name), S_OK);
  EXPECT_EQ(name.str(), "Int64");
  EXPECT_EQ(engine->GetStringForVarType(16, nullptr, &name), E_NOTIMPL);
}

TEST(OvraFormatter, AScriptObjectIsANamelessDocumentAndAnswersAsItsEngine) {
  ComPtr<TOvraEngineObject> engine = MakeComObject<TOvraEngineObject>();
  ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine->Core(), "Result := 1");
  ComPtr<IDebugDocumentInfo> document;
  ASSERT_EQ(script->QueryInterface(IDebugDocumentInfo::kIID, document.PutVoid()), S_OK);
  BSTR name("x");
  EXPECT_EQ(document->GetName(DOCUMENTNAMETYPE_TITLE, &name), S_OK);
  EXPECT_TRUE(name.IsNull());
  ComPtr<IDebugFormatter> formatter;
  ASSERT_EQ(script->QueryInterface(IDebugFormatter::kIID, formatter.PutVoid()), S_OK);
  const Variant value(255);
  BSTR text;
  EXPECT_EQ(formatter->GetStringForVariant(&value, 16, &text), S_OK);
  EXPECT_EQ(text.str(), "$FF");
  ComPtr<IDebugSetValueCallback> callback;
  ASSERT_EQ(script->QueryInterface(IDebugSetValueCallback::kIID, callback.PutVoid()), S_OK);
  Variant indexes[9];
  Variant object(static_cast<IDispatch*>(MakeComObject<TTestObject>().Get()));
  EXPECT_EQ(callback->SetValue(&object, 1, 9, indexes, BSTR("v"), 10, &text), E_INVALIDARG);
}

}  // namespace
}  // namespace qv
