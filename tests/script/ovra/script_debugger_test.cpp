// Script debugging on the demo configuration against a fake debugging machinery: the process's
// connection, the procedures' tree, script errors handed to the debugger, the debug utilities'
// services and the stored scripts as debug documents.

#include "script/host/script_debugger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/qv_configuration.h"
#include "config/system_component.h"
#include "database/connection/qv_database.h"
#include "platform/com/error_info.h"
#include "platform/reflect/published.h"
#include "script/host/multi_caster.h"
#include "script/host/ovra_environment.h"
#include "script/host/ovra_proc_site.h"
#include "script/host/ovra_snippet.h"
#include "script/host/script_host_services.h"
#include "script/ovra/ovra_debug_utils.h"
#include "script/ovra/ovra_host_unit.h"
#include "tests/config/config_test_support.h"
#include "tests/script/engine/fake_debug_application.h"

namespace qv {
namespace {

using test::TFakeApplicationNode;
using test::TFakeDebugApplication;
using test::TFakeDebugger;
using test::TFakeDebugManagerRegistration;
using testing_support::DemoConfigurationTest;
using testing_support::OnEveryBackend;

// Hears a document's text events.
class TTextSink : public TComObject<IDebugDocumentTextEvents> {
public:
  std::vector<std::string> Heard;
  HRESULT onDestroy() override { return Note("destroy", 0, 0); }
  HRESULT onInsertText(ULONG p, ULONG n) override { return Note("insert", p, n); }
  HRESULT onRemoveText(ULONG p, ULONG n) override { return Note("remove", p, n); }
  HRESULT onReplaceText(ULONG p, ULONG n) override { return Note("replace", p, n); }
  HRESULT onUpdateTextAttributes(ULONG p, ULONG n) override { return Note("attributes", p, n); }
  HRESULT onUpdateDocumentAttributes(TEXT_DOC_ATTR) override { return S_OK; }

private:
  HRESULT Note(const char* what, ULONG p, ULONG n) {
    Heard.push_back(std::string(what) + " " + std::to_string(p) + "+" + std::to_string(n));
    return S_OK;
  }
};

class ScriptDebuggerTest : public DemoConfigurationTest {
protected:
  void SetUp() override {
    DemoConfigurationTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StartOvraHostUnit();
    started_ = true;
  }
  void TearDown() override {
    // The debugger goes as a closed one does: the globals it was connected to let go of it (and
    // it of them), and what it was shown (the scripts' documents) goes with it.
    if (app_->Debugger) app_->DisconnectDebuggerNow();
    debugger_->ContextsOnTop.clear();
    debugger_->DocumentsOnTop.clear();
    for (TOvraProcObj* proc : procs_) TOvraProcObj::ReleaseProc(proc);
    procs_.clear();
    if (env_) env_->ReleaseEnvironment();
    env_ = nullptr;
    if (started_) StopOvraHostUnit();
    registration_.reset();
    DemoConfigurationTest::TearDown();
  }
  TOvraEnvironment& Env() {
    if (!env_) env_ = new TOvraEnvironment(&Session());
    return *env_;
  }
  // The fake manager is registered and the connection made.
  void ConnectDebugger() {
    registration_ = std::make_unique<TFakeDebugManagerRegistration>(app_);
    ASSERT_NE(StartScriptDebugger(), nullptr);
    ASSERT_TRUE(ScriptDebuggerRunning());
  }
  // A debugger attaches to the application.
  void AttachDebugger() { app_->ConnectDebuggerNow(debugger_.Get()); }
  TOvraProcObj* Keep(TOvraProcObj* proc) {
    procs_.push_back(proc);
    return proc;
  }
  TOvraProcObj* Stored(const std::string& name) {
    bool read_only = false;
    std::string code;
    TOvraProcObj* proc = nullptr;
    Env().LoadScript(name, read_only, code, proc);
    return proc;
  }
  static TOvraSnippetEx& Document(TOvraProcObj* proc) { return *static_cast<TOvraSnippetEx*>(proc->Snippet()); }
  std::string Run(const std::string& code) {
    Variant result;
    TScriptCall call;
    call.script_name = "test";
    call.result = &result;
    Env().ExecuteCode(code, call);
    return result.IsEmpty() ? std::string("<empty>") : result.ToString();
  }
  IOvraRefArgsTarget& Services() {
    IOvraDebugSessionLink* sink = ScriptDebuggerSink();
    EXPECT_NE(sink, nullptr);
    sink->QueryInterface(IOvraRefArgsTarget::kIID, target_.PutVoid());
    return *target_;
  }
  void SetDebuggingOption(bool on) {
    if (!Session().SystemComponentObject()) Session().AdoptSystemComponent(std::make_unique<TSystemComponent>());
    TSystemComponent* system = Session().SystemComponentObject();
    SetPropValue(*system, "OvraDebugging", Variant(on));
  }

  ComPtr<TFakeDebugApplication> app_ = MakeComObject<TFakeDebugApplication>();
  ComPtr<TFakeDebugger> debugger_ = MakeComObject<TFakeDebugger>();
  std::unique_ptr<TFakeDebugManagerRegistration> registration_;
  ComPtr<IOvraRefArgsTarget> target_;
  TOvraEnvironment* env_ = nullptr;
  std::vector<TOvraProcObj*> procs_;
  bool started_ = false;
};

std::vector<testing_support::TBackend> SqliteOnly() {
  std::vector<testing_support::TBackend> result;
  for (const testing_support::TBackend& b : testing_support::ConfigBackends())
    if (b.driver == "STANDARD") result.push_back(b);
  return result;
}

using ScriptDebugger = OnEveryBackend<ScriptDebuggerTest>;
INSTANTIATE_TEST_SUITE_P(Demo, ScriptDebugger, ::testing::ValuesIn(SqliteOnly()), testing_support::BackendName);

TEST_P(ScriptDebugger, WithoutTheManagerClassTheFirstCompilationTriesOnceAndScriptsRunWithoutIt) {
  TOvraProcObj* first = Keep(NewOvraProc(&Env(), "Result := 1", "First", "", "", "", ""));
  EXPECT_TRUE(TOvraProcObj::Compile(first));
  EXPECT_TRUE(ScriptDebuggerTried());
  EXPECT_FALSE(ScriptDebuggerRunning());
  EXPECT_EQ(first->DebugNode(), nullptr);

  // A manager that turns up later is never asked for.
  registration_ = std::make_unique<TFakeDebugManagerRegistration>(app_);
  TOvraProcObj* second = Keep(NewOvraProc(&Env(), "Result := 2", "Second", "", "", "", ""));
  EXPECT_TRUE(TOvraProcObj::Compile(second));
  EXPECT_EQ(StartScriptDebugger(), nullptr);
  EXPECT_EQ(registration_->Created, 0);
  EXPECT_EQ(Run("Result := 3"), "3");
  BreakIntoDebugger();
  EXPECT_EQ(app_->CauseBreaks, 0);
  // Without an application the debugger's window is asked of a server that is not there.
  EXPECT_TRUE(FAILED(ShowScriptDebugger(true)));
  EXPECT_TRUE(FAILED(ShowScriptBrowser(true)));
}

TEST_P(ScriptDebugger, TheTreeHangsProceduresUnderTheirFoldersBelowTheSessionNode) {
  ConnectDebugger();
  EXPECT_EQ(app_->Name, "Quorvia(" + std::to_string(getpid()) + ")");
  EXPECT_EQ(registration_->Manager().Added, std::vector<DWORD>{41});

  TOvraProcObj* fee = Stored("FeeWithTax");  // stored in Billing/Fees
  ASSERT_NE(fee, nullptr);
  EXPECT_TRUE(TOvraProcObj::Compile(fee));
  ASSERT_EQ(app_->Root->Children.size(), 1u);
  TFakeApplicationNode* session = app_->Root->Children[0].Get();
  TQvDatabase* database = Session().ConfigDatabase();
  EXPECT_EQ(session->Name(),
            database->DatabaseName() + "(" + Session().GetRootName() + ", " + database->Username() + ")");
  TFakeApplicationNode* scripts = session->Child("PropertyScripts");
  ASSERT_NE(scripts, nullptr);
  TFakeApplicationNode* billing = scripts->Child("Billing");
  ASSERT_NE(billing, nullptr);
  TFakeApplicationNode* fees = billing->Child("Fees");
  ASSERT_NE(fees, nullptr);
  ASSERT_NE(fees->Child("FeeWithTax"), nullptr);
  EXPECT_EQ(fees->Child("FeeWithTax"), static_cast<IDebugApplicationNode*>(fee->DebugNode()));

  // A procedure of no folder hangs under the session node itself; the cache's procedures are
  // attached together.
  TOvraProcObj* loose = Keep(NewOvraProc(&Env(), "Result := 1", "Loose", "", "", "", ""));
  TOvraProcObj::Compile(loose);
  EXPECT_NE(session->Child("Loose"), nullptr);
  TOvraProcObj* caption = Stored("MatterCaption");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->DebugNode(), nullptr);
  Env().AttachCachedDocuments();
  EXPECT_NE(caption->DebugNode(), nullptr);

  // Moving a procedure moves its node.
  fee->SetParentProc(Env().FolderProc("Archive"));
  EXPECT_EQ(fees->Child("FeeWithTax"), nullptr);
  ASSERT_NE(scripts->Child("Archive"), nullptr);
  EXPECT_NE(scripts->Child("Archive")->Child("FeeWithTax"), nullptr);
}

TEST_P(ScriptDebugger, EnginesSeeTheScratchVariablesUntilTheDebuggerIsShutDown) {
  ConnectDebugger();
  Run("OvraDebugUtils.tmpa := 'kept'");
  EXPECT_EQ(Run("Result := OvraDebugUtils.tmpa"), "kept");
  BreakIntoDebugger();
  EXPECT_EQ(app_->CauseBreaks, 1);

  // OvraDebugging off at login: the installed hook shuts the debugger down and resets engines.
  InstallScriptHostServices();
  TScriptDebuggingOffHook hook = SetScriptDebuggingOffHook(nullptr);
  ASSERT_TRUE(hook);
  hook(Session());
  UninstallScriptHostServices();
  EXPECT_FALSE(ScriptDebuggerRunning());
  EXPECT_EQ(ScriptDebugApplication(), nullptr);
  EXPECT_EQ(registration_->Manager().Removed, std::vector<DWORD>{41});
  EXPECT_EQ(app_->Closed, 1);
  EXPECT_TRUE(app_->Events().Sinks().empty());
  BreakIntoDebugger();
  EXPECT_EQ(app_->CauseBreaks, 1);
  EXPECT_THROW(Run("Result := OvraDebugUtils.tmpa"), std::exception);
  // Not tried again.
  EXPECT_EQ(StartScriptDebugger(), nullptr);
  EXPECT_EQ(registration_->Created, 1);
}

TEST_P(ScriptDebugger, AScriptErrorIsBroughtToTheDebuggerAtItsLine) {
  SetDebuggingOption(true);
  ConnectDebugger();
  AttachDebugger();
  app_->CallOnScriptError = true;
  const std::string code = "@language OvraScript\r\nResult := 1\r\nResult := NoSuchThing(2)";
  TOvraProcObj* proc = Keep(NewOvraProc(&Env(), code, "Failing", "", "", "", ""));
  TScriptCall call;
  call.script_name = "failing";
  EXPECT_THROW(Env().ExecuteProc(proc, call), std::exception);
  ASSERT_EQ(debugger_->ContextsOnTop.size(), 1u);
  ULONG position = 0, count = 0;
  EXPECT_EQ(Document(proc).GetPositionOfContext(debugger_->ContextsOnTop[0].Get(), &position, &count), S_OK);
  ULONG line = 0, column = 0;
  Document(proc).GetLineOfPosition(position, &line, &column);
  EXPECT_EQ(line, 2u) << position;
  EXPECT_EQ(count, 1u);
  ASSERT_FALSE(app_->Output.empty());
  EXPECT_EQ(app_->Output.back().rfind("Error ", 0), 0u) << app_->Output.back();
  EXPECT_GE(app_->DebugSessions, 1);
}

TEST_P(ScriptDebugger, TheServicesGiveHostObjectsStoredScriptsAndEvaluations) {
  ConnectDebugger();
  AttachDebugger();
  IOvraRefArgsTarget& services = Services();
  ASSERT_EQ(debugger_->Services().Sinks().size(), 1u);

  // Without a session nothing is served.
  ComPtr<IDispatch> object;
  EXPECT_EQ(services.GetHostObject(0, object.Put()), E_FAIL);
  Variant result;
  EXPECT_EQ(services.EvaluateExpression(BStr("OvraScript"), BStr("1"), &result), E_FAIL);
  EXPECT_EQ(result.ToString(), "qvsuite: Not connected to an instance.");

  AttachDebuggerSession(&Session());
  struct TCase {
    int index;
    HRESULT hr;
    IDispatch* expected;
  };
  const TCase cases[] = {
      {0, S_OK, Env().GetOvraIntf()},
      {1, S_OK, static_cast<IDispatch*>(Env().GetMultiCaster())},
      {2, E_FAIL, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(services.GetHostObject(c.index, object.Put()), c.hr);
    EXPECT_EQ(object.Get(), c.expected);
  }

  // A stored script by its path: the folder places it, the row gives its text.
  ComPtr<IDebugApplicationNode> node;
  EXPECT_EQ(services.LoadStoredScript(BStr("Folder/Sub/FeeWithTax"), node.Put()), S_OK);
  TOvraProcObj* fee = Env().CachedScript("FeeWithTax");
  ASSERT_NE(fee, nullptr);
  EXPECT_EQ(fee->Snippet()->GetSubProject(), "Folder/Sub");
  EXPECT_EQ(fee->Snippet()->GetCode(), "Result := @1 + @1 * @2 / 100");
  EXPECT_EQ(node.Get(), fee->DebugNode());
  TFakeApplicationNode* session = app_->Root->Children.at(0).Get();
  ASSERT_NE(session->Child("PropertyScripts"), nullptr);
  ASSERT_NE(session->Child("PropertyScripts")->Child("Folder"), nullptr);
  ASSERT_NE(session->Child("PropertyScripts")->Child("Folder")->Child("Sub"), nullptr);
  EXPECT_NE(session->Child("PropertyScripts")->Child("Folder")->Child("Sub")->Child("FeeWithTax"), nullptr);
  // A cached name fails without asking the database; an unknown one fails too.
  trace_.sql.clear();
  EXPECT_EQ(services.LoadStoredScript(BStr("FeeWithTax"), node.Put()), E_FAIL);
  EXPECT_EQ(node.Get(), nullptr);
  EXPECT_TRUE(trace_.sql.empty());
  EXPECT_EQ(services.LoadStoredScript(BStr("NoSuchScript"), node.Put()), E_FAIL);

  // Evaluations: an expression as the result; an assignment fails that way and runs as itself.
  EXPECT_EQ(services.EvaluateExpression(BStr("OvraScript"), BStr("20 + 22"), &result), S_OK);
  EXPECT_EQ(result.ToString(), "42");
  trace_.calls.clear();
  services.EvaluateExpression(BStr("OvraScript"), BStr("OvraDebugUtils.tmpb := 7"), &result);
  EXPECT_EQ(trace_.Count("new Evaluating debugging expression as Result := OvraDebugUtils.tmpb := 7"), 1);
  EXPECT_EQ(trace_.Count("new Evaluating debugging expression OvraDebugUtils.tmpb := 7"), 1);
  EXPECT_EQ(services.EvaluateExpression(BStr("ovrascript"), BStr("OvraDebugUtils.tmpb"), &result), S_OK);
  EXPECT_EQ(result.ToString(), "7");
  // Only the program's own languages have a debugging engine.
  ComPtr<IActiveScript> engine;
  EXPECT_EQ(services.GetEngine(BStr("JScript"), engine.Put()), E_FAIL);
  EXPECT_EQ(services.EvaluateExpression(BStr("JScript"), BStr("1"), &result), E_FAIL);
  EXPECT_EQ(result.ToString(), "qvsuite: Unable to load engine");
  EXPECT_EQ(services.GetEngine(BStr("OvraScriptOpt"), engine.Put()), S_OK);
  EXPECT_NE(engine.Get(), nullptr);

  // The debugger hears that the services go when debugging ends.
  ShutdownScriptDebugger();
  ASSERT_FALSE(debugger_->Events.empty());
  EXPECT_EQ(debugger_->Events.back().first, IOvraRefArgsTarget::kIID);
  EXPECT_FALSE(debugger_->Events.back().second);
}

TEST_P(ScriptDebugger, PositionsCountCrAndCrLfAsOneLineBreak) {
  TOvraProcObj* proc = Keep(NewOvraProc(&Env(), "ab\r\ncd\rEF", "Lines", "", "", "", ""));
  TOvraSnippetEx& doc = Document(proc);
  ULONG lines = 0, characters = 0;
  doc.GetSize(&lines, &characters);
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(characters, 9u);
  struct TCase {
    ULONG position, line, offset;
  };
  for (const TCase& c : {TCase{0, 0, 0}, TCase{2, 0, 2}, TCase{3, 0, 3}, TCase{4, 1, 0}, TCase{6, 1, 2}, TCase{7, 2, 0},
                         TCase{9, 2, 2}}) {
    ULONG line = 99, offset = 99;
    doc.GetLineOfPosition(c.position, &line, &offset);
    EXPECT_EQ(line, c.line) << c.position;
    EXPECT_EQ(offset, c.offset) << c.position;
  }
  for (const auto& [line, position] : std::vector<std::pair<ULONG, ULONG>>{{0, 0}, {1, 4}, {2, 7}, {5, 9}}) {
    ULONG at = 99;
    doc.GetPositionOfLine(line, &at);
    EXPECT_EQ(at, position) << line;
  }
}

TEST_P(ScriptDebugger, TheDebuggerReadsEditsAndNamesAStoredScriptDocument) {
  ConnectDebugger();
  TOvraProcObj* proc =
      Keep(NewOvraProc(&Env(), "Result := 100", "Doc", "Doc", "script_name", "script", "PropertyScript"));
  TOvraSnippetEx& doc = Document(proc);
  auto sink = MakeComObject<TTextSink>();
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(doc.FindConnectionPoint(IDebugDocumentTextEvents::kIID, point.Put()), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(static_cast<IDebugDocumentTextEvents*>(sink.Get()), &cookie), S_OK);
  EXPECT_EQ(sink->Heard, std::vector<std::string>{"attributes 0+13"});

  // Up to Max characters from the start asked for, with their colours.
  char text[16] = {};
  SOURCE_TEXT_ATTR colours[16] = {};
  ULONG count = 0;
  EXPECT_EQ(doc.GetText(2, text, colours, &count, 4), S_OK);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::string(text, count), "sult");
  EXPECT_EQ(doc.GetText(10, text, nullptr, &count, 16), S_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::string(text, count), "100");
  EXPECT_EQ(sink->Heard.back(), "attributes 0+13");

  // Three characters replaced by three: the length stays and the new text runs.
  sink->Heard.clear();
  EXPECT_EQ(doc.ReplaceText(10, 3, "250"), S_OK);
  EXPECT_EQ(doc.GetCode(), "Result := 250");
  EXPECT_EQ(sink->Heard, std::vector<std::string>{"replace 10+3"});
  EXPECT_TRUE(proc->Snippet()->GetCompiled());
  Variant result;
  TScriptCall call;
  call.script_name = "doc";
  call.result = &result;
  Env().ExecuteProc(proc, call);
  EXPECT_EQ(result.ToString(), "250");
  EXPECT_EQ(doc.InsertText(13, 1, "0+"), S_OK);  // only the character asked for
  EXPECT_EQ(doc.RemoveText(0, 0), S_OK);
  EXPECT_EQ(doc.GetCode(), "Result := 2500");
  EXPECT_EQ(doc.RemoveText(99, 1), E_INVALIDARG);

  // Names: the URL tells live documents apart; the source file is written once.
  TOvraProcObj* other = Keep(NewOvraProc(&Env(), "Result := 1", "Other", "", "", "", ""));
  BStr url, other_url, name;
  doc.GetName(DOCUMENTNAMETYPE_URL, &url);
  Document(other).GetName(DOCUMENTNAMETYPE_URL, &other_url);
  EXPECT_EQ(url.str().rfind("ovra://", 0), 0u);
  EXPECT_NE(url.str(), other_url.str());
  doc.GetName(DOCUMENTNAMETYPE_FILE_TAIL, &name);
  EXPECT_EQ(name.str(), "Doc");
  EXPECT_EQ(doc.GetName(DOCUMENTNAMETYPE_UNIQUE_TITLE, &name), E_FAIL);
  BStr path;
  bool original = true;
  ASSERT_EQ(doc.GetPathName(&path, &original), S_OK);
  EXPECT_FALSE(original);
  EXPECT_EQ(std::filesystem::path(path.str()).extension(), ".qvs");
  doc.SetCode("Result := 3");
  BStr title;
  doc.GetName(DOCUMENTNAMETYPE_TITLE, &title);
  EXPECT_EQ(title.str(), path.str());
  std::ifstream file(path.str(), std::ios::binary);
  std::stringstream written;
  written << file.rdbuf();
  EXPECT_EQ(written.str(), "Result := 2500");
  // A name with a folder separator stays in the temporary folder.
  TOvraProcObj* odd = Keep(NewOvraProc(&Env(), "x", "../escape", "k", "script_name", "script", "PropertyScript"));
  ASSERT_EQ(Document(odd).GetPathName(&path, &original), S_OK);
  EXPECT_EQ(std::filesystem::path(path.str()).parent_path(),
            std::filesystem::path(Document(proc).PathName()).parent_path());

  // A context on the document knows its range and its document.
  ComPtr<IDebugDocumentContext> context;
  ASSERT_EQ(doc.GetContextOfPosition(3, 2, context.Put()), S_OK);
  ULONG position = 0;
  doc.GetPositionOfContext(context.Get(), &position, &count);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(count, 2u);
  ComPtr<IDebugDocument> of_context;
  context->GetDocument(of_context.Put());
  EXPECT_EQ(of_context.Get(), static_cast<IDebugDocument*>(&doc));
  TEXT_DOC_ATTR attributes = 0;
  Document(other).GetDocumentAttributes(&attributes);
  EXPECT_EQ(attributes, TEXT_DOC_ATTR_READONLY);  // stored nowhere
  doc.GetDocumentAttributes(&attributes);
  EXPECT_EQ(attributes, 0u);
  point->Unadvise(cookie);
}

TEST_P(ScriptDebugger, AFailedSaveTellsTheDebuggerAndAnswersFailure) {
  ConnectDebugger();
  TOvraProcObj* proc =
      Keep(NewOvraProc(&Env(), "Result := 1", "Broken", "Broken", "script_name", "script", "NoSuchTable"));
  EXPECT_EQ(Document(proc).NotifyChanged(), E_FAIL);
  ASSERT_FALSE(app_->Output.empty());
  EXPECT_EQ(app_->Output.back().rfind("Error ", 0), 0u) << app_->Output.back();
  EXPECT_FALSE(Session().ConfigDatabase()->InTransaction());
}

}  // namespace
}  // namespace qv
