// The JScript engine through the calls the script host makes: items with functions of their own,
// bare names resolved through named items, values in both directions, errors with their place
// and codes, hostile scripts, and creation through the registered ProgID.

#include "platform/jscript/jscript_engine.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/dispatch_ex.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"
#include "platform/jscript/jscript_messages.h"
#include "platform/registry/registry.h"
#include "platform/rtl/date_time.h"
#include "tests/platform/com/own_registry.h"

namespace qv {
namespace {

// A host object with a property "Value", methods "Add", "Fail", "CallBack", "Hook" (which
// runs OnHook), "Run" (which also answers a property read, as many servers do, and counts
// its runs) and "Opaque" (which answers the object Opaque), and a count of the names it was
// asked for.
class THostObject : public TComObject<IDispatch> {
public:
  enum : DISPID { kValue = 1, kAdd, kFail, kCallBack, kName, kHook, kRun, kOpaque };
  int NameRequests = 0;
  int Runs = 0;
  ComPtr<IUnknown> Opaque;
  Variant Value = Variant(41);
  std::string Name;
  std::function<void()> OnHook;

  explicit THostObject(std::string name = "host") : Name(std::move(name)) {}

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) override {
    ++NameRequests;
    static const std::map<std::string, DISPID> members{{"Value", kValue},       {"Add", kAdd},      {"Fail", kFail},
                                                       {"CallBack", kCallBack}, {"Name", kName},    {"Hook", kHook},
                                                       {"Run", kRun},           {"Opaque", kOpaque}};
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const auto it = members.find(names[0]);
    if (it == members.end()) return DISP_E_UNKNOWNNAME;
    ids[0] = it->second;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                 UINT*) override {
    const bool get = (flags & DISPATCH_PROPERTYGET) != 0;
    const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
    const bool call = (flags & DISPATCH_METHOD) != 0;
    switch (id) {
      case kValue:
        if (put) {
          Value = params->rgvarg[0];
          return S_OK;
        }
        if (result != nullptr) *result = Value;
        return S_OK;
      case kHook:
        if (!call) return DISP_E_MEMBERNOTFOUND;
        if (OnHook) OnHook();
        return S_OK;
      case kName:
        if (result != nullptr) *result = Variant(Name);
        return S_OK;
      case kOpaque:
        if (result != nullptr) *result = Variant(Opaque.Get());
        return S_OK;
      case kRun:
        ++Runs;
        if (result != nullptr) *result = Variant(Runs);
        return S_OK;
      case kAdd:
        if (!call) return DISP_E_MEMBERNOTFOUND;
        if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
        *result = Variant(params->rgvarg[1].ToDouble() + params->rgvarg[0].ToDouble());
        return S_OK;
      case kFail:
        if (!call) return DISP_E_MEMBERNOTFOUND;
        excep_info->scode = MakeHResult(0x800A0BB8);
        excep_info->bstrDescription = BSTR("The host refused");
        return DISP_E_EXCEPTION;
      case kCallBack: {
        // Calls the script function it is given, with itself as the argument.
        if (!call || params->cArgs != 1 || params->rgvarg[0].vt() != VT_DISPATCH) return DISP_E_MEMBERNOTFOUND;
        Variant self(static_cast<IDispatch*>(this));
        DISPPARAMS inner{&self, nullptr, 1, 0};
        return params->rgvarg[0].pdispVal()->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &inner, result,
                                                    excep_info, nullptr);
      }
      default: return get ? DISP_E_MEMBERNOTFOUND : DISP_E_MEMBERNOTFOUND;
    }
  }
  ULONG Count() {
    AddRef();
    return Release();
  }
};

struct TReportedError {
  HRESULT Code;
  std::string Description;
  DWORD Cookie;
  ULONG Line;
  std::string LineText;
};

class TTestSite : public TComObject<IActiveScriptSite, IActiveScriptSiteInterruptPoll> {
public:
  std::map<std::string, ComPtr<IUnknown>> Items;
  std::vector<TReportedError> Errors;
  // QueryContinue answers S_FALSE from this question on (0: never).
  int StopAtPoll = 0;
  int Polls = 0;

  HRESULT QueryContinue() override {
    return ++Polls == StopAtPoll || (StopAtPoll > 0 && Polls > StopAtPoll) ? S_FALSE : S_OK;
  }

  HRESULT GetLCID(LCID* lcid) override {
    *lcid = 0;
    return S_OK;
  }
  HRESULT GetItemInfo(const BSTR& name, DWORD, IUnknown** item, ITypeInfo** type_info) override {
    if (type_info != nullptr) *type_info = nullptr;
    const auto it = Items.find(name.str());
    if (it == Items.end()) return E_FAIL;
    *item = it->second.Get();
    (*item)->AddRef();
    return S_OK;
  }
  HRESULT GetDocVersionString(BSTR* version) override {
    *version = BSTR("");
    return S_OK;
  }
  HRESULT OnScriptTerminate(const Variant*, const EXCEPINFO*) override { return S_OK; }
  HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
  HRESULT OnScriptError(IActiveScriptError* error) override {
    EXCEPINFO info;
    error->GetExceptionInfo(&info);
    TReportedError reported{info.scode, info.bstrDescription.str(), 0, 0, {}};
    std::int32_t character = 0;
    error->GetSourcePosition(&reported.Cookie, &reported.Line, &character);
    BSTR text;
    error->GetSourceLineText(&text);
    reported.LineText = text.str();
    Errors.push_back(reported);
    return S_OK;
  }
  HRESULT OnEnterScript() override { return S_OK; }
  HRESULT OnLeaveScript() override { return S_OK; }
};

HRESULT CallByName(IDispatch* object, const std::string& name, std::vector<Variant> args, Variant* result,
                   EXCEPINFO* excep_info = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = object->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id);
  if (FAILED(hr)) return hr;
  std::reverse(args.begin(), args.end());
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  return object->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, result, excep_info, nullptr);
}

class JScriptEngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    site = MakeComObject<TTestSite>();
    host = MakeComObject<THostObject>();
    engine = MakeComObject<TJScriptEngine>();
    ASSERT_EQ(engine->SetScriptSite(site.Get()), S_OK);
    ASSERT_EQ(engine->InitNew(), S_OK);
  }
  void TearDown() override {
    if (engine) engine->Close();
  }

  void AddHost(const std::string& name, ComPtr<THostObject> object, DWORD flags) {
    site->Items[name] = ComPtr<IUnknown>(static_cast<IUnknown*>(object.Get()));
    ASSERT_EQ(engine->AddNamedItem(BSTR(name), flags), S_OK);
  }
  HRESULT Parse(const std::string& code, const std::string& item, DWORD cookie = 0, ULONG line = 0) {
    return engine->ParseScriptText(BSTR(code), item.empty() ? BSTR() : BSTR(item), nullptr, BSTR(), cookie, line, 0,
                                   nullptr, nullptr);
  }
  ComPtr<IDispatch> Dispatch(const std::string& item) {
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(engine->GetScriptDispatch(item.empty() ? BSTR() : BSTR(item), dispatch.Put()), S_OK) << item;
    return dispatch;
  }
  // Runs `code` as item "T" and calls its function `name`.
  HRESULT Run(const std::string& code, const std::string& name, std::vector<Variant> args, Variant* result,
              EXCEPINFO* excep_info = nullptr) {
    EXPECT_EQ(Parse(code, "T"), S_OK) << code;
    return CallByName(Dispatch("T").Get(), name, std::move(args), result, excep_info);
  }
  void Start() { ASSERT_EQ(engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK); }

  ComPtr<TTestSite> site;
  ComPtr<THostObject> host;
  ComPtr<TJScriptEngine> engine;
};

TEST_F(JScriptEngineTest, EachItemKeepsItsOwnFunctions) {
  // Parsed before the start: the texts run when the engine starts.
  ASSERT_EQ(Parse("function ScriptMain(a) { return 'first ' + a; }", "First"), S_OK);
  ASSERT_EQ(Parse("function ScriptMain(a) { return 'second ' + a; }\nshared = 5;", "Second"), S_OK);
  ASSERT_EQ(Parse("function Helper() { return shared * 2; }", ""), S_OK);
  Start();

  Variant result;
  ASSERT_EQ(CallByName(Dispatch("First").Get(), "ScriptMain", {Variant(1)}, &result), S_OK);
  EXPECT_EQ(result.ToString(), "first 1");
  ASSERT_EQ(CallByName(Dispatch("second").Get(), "ScriptMain", {Variant(2)}, &result), S_OK);
  EXPECT_EQ(result.ToString(), "second 2");

  // The global dispatch: functions of text without an item and the script's global variables,
  // but neither item's ScriptMain nor the built-ins.
  ComPtr<IDispatch> global = Dispatch("");
  ASSERT_EQ(CallByName(global.Get(), "Helper", {}, &result), S_OK);
  EXPECT_EQ(result.lVal(), 10);
  for (const std::string name : {"ScriptMain", "Math", "CollectGarbage"}) {
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(global->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME) << name;
  }
  const std::string shared = "shared";
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(global->GetIDsOfNames(GUID_NULL, &shared, 1, 0, &id), S_OK);
  DISPPARAMS none;
  ASSERT_EQ(global->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.lVal(), 5);

  // A text parsed after the start runs at once; a later text of an item adds to its functions.
  ASSERT_EQ(Parse("function Other() { return ScriptMain('again'); }", "First"), S_OK);
  ASSERT_EQ(CallByName(Dispatch("First").Get(), "Other", {}, &result), S_OK);
  EXPECT_EQ(result.ToString(), "first again");

  // The enumeration of an item's functions ends.
  ComPtr<IDispatchEx> first;
  ASSERT_EQ(Dispatch("First")->QueryInterface(IDispatchEx::kIID, reinterpret_cast<void**>(first.Put())), S_OK);
  std::vector<std::string> names;
  DISPID next = DISPID_STARTENUM;
  while (first->GetNextDispID(fdexEnumAll, next, &next) == S_OK) {
    BSTR name;
    ASSERT_EQ(first->GetMemberName(next, &name), S_OK);
    names.push_back(name.str());
    ASSERT_LT(names.size(), 10u);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Other", "ScriptMain"}));
}

TEST_F(JScriptEngineTest, ErrorsReachTheSiteWithTheirPlaceAndCode) {
  Start();
  // A run-time error inside a function the host calls: line counted from the starting line.
  ASSERT_EQ(Parse("function ScriptMain() {\n  var x = 1;\n  return notDefined(x);\n}", "Item", 42, 10), S_OK);
  Variant result;
  EXCEPINFO info;
  EXPECT_EQ(CallByName(Dispatch("Item").Get(), "ScriptMain", {}, &result, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, JSCRIPT_E_UNDEFINED);
  EXPECT_EQ(info.bstrDescription.str(), "'notDefined' is undefined");
  ASSERT_EQ(site->Errors.size(), 1u);
  EXPECT_EQ(site->Errors[0].Code, JSCRIPT_E_UNDEFINED);
  EXPECT_EQ(site->Errors[0].Cookie, 42u);
  EXPECT_EQ(site->Errors[0].Line, 12u);
  EXPECT_EQ(site->Errors[0].LineText, "  return notDefined(x);");

  // Without EXCEPINFO the caller gets the code itself, which the message table knows.
  EXPECT_EQ(CallByName(Dispatch("Item").Get(), "ScriptMain", {}, &result), JSCRIPT_E_UNDEFINED);

  // A syntax error is reported when the text is parsed.
  site->Errors.clear();
  EXPECT_EQ(Parse("var a = 1;\nfunction (", "Broken", 7, 3), SCRIPT_E_REPORTED);
  ASSERT_EQ(site->Errors.size(), 1u);
  EXPECT_EQ(site->Errors[0].Code, JSCRIPT_E_SYNTAX);
  EXPECT_EQ(site->Errors[0].Description, "Syntax error");
  EXPECT_EQ(site->Errors[0].Cookie, 7u);
  EXPECT_EQ(site->Errors[0].Line, 4u);

  // A text that closes the braces around it is no program of its own.
  site->Errors.clear();
  EXPECT_EQ(Parse("}); (function() {", "Escape", 8, 0), SCRIPT_E_REPORTED);
  ASSERT_EQ(site->Errors.size(), 1u);
  EXPECT_EQ(site->Errors[0].Code, JSCRIPT_E_SYNTAX);

  // A function that a text keeps in a variable fails later: the place is still that text's,
  // not that of a text parsed after it.
  site->Errors.clear();
  ASSERT_EQ(Parse("Handler = function() {\n  return missing();\n};", "", 11, 0), S_OK);
  ASSERT_EQ(Parse("function Later() {}", "", 12, 0), S_OK);
  EXPECT_EQ(CallByName(Dispatch("").Get(), "Handler", {}, &result, &info), DISP_E_EXCEPTION);
  ASSERT_EQ(site->Errors.size(), 1u);
  EXPECT_EQ(site->Errors[0].Cookie, 11u);
  EXPECT_EQ(site->Errors[0].Line, 1u);
  EXPECT_EQ(site->Errors[0].LineText, "  return missing();");

  // An error of the text's own statements, when it runs.
  site->Errors.clear();
  EXPECT_EQ(Parse("\n\nthrow new Error('stopped here');", "Thrower", 9, 0), SCRIPT_E_REPORTED);
  ASSERT_EQ(site->Errors.size(), 1u);
  EXPECT_EQ(site->Errors[0].Code, JSCRIPT_E_THROWN);
  EXPECT_EQ(site->Errors[0].Description, "stopped here");
  EXPECT_EQ(site->Errors[0].Line, 2u);
}

TEST_F(JScriptEngineTest, ErrorKindsComeBackAsCodesOfTheMessageTable) {
  AddHost("Host", host, SCRIPTITEM_ISVISIBLE);
  Start();
  engine->SetMemoryLimit(std::size_t{16} << 20);
  struct TCase {
    const char* Body;
    HRESULT Code;
    const char* Description;
  };
  const TCase cases[] = {
      {"throw new Error('own text');", JSCRIPT_E_THROWN, "own text"},
      {"throw 'plain text';", JSCRIPT_E_THROWN, "plain text"},
      {"var o = null; return o.member;", JSCRIPT_E_OBJECTEXPECTED, "Object expected"},
      {"var f = 3; return f();", JSCRIPT_E_FUNCTIONEXPECTED, "Function expected"},
      {"function r(n) { return r(n + 1) + 1; } return r(0);", JSCRIPT_E_OUTOFSTACK, "Out of stack space"},
      {"var s = 'x', kept = []; for (;;) { s += s; kept.push(s + '.'); }", JSCRIPT_E_OUTOFMEMORY, "Out of memory"},
      // An error's own `number` is its code when it is a failure code; any other number is
      // ignored, so the error is never answered as a success.
      {"var e = new Error('own number'); e.number = -2146828218; throw e;", MakeHResult(0x800A0046), "own number"},
      {"var e = new Error('zero'); e.number = 0; throw e;", JSCRIPT_E_THROWN, "zero"},
      {"var e = new Error('small'); e.number = 5; throw e;", JSCRIPT_E_THROWN, "small"},
      {"var e = new Error('huge'); e.number = 1e300; e.lineNumber = -1e300; throw e;", JSCRIPT_E_THROWN, "huge"},
      {"var e = new Error('endless'); e.number = -Infinity; throw e;", JSCRIPT_E_THROWN, "endless"},
      {"return Host.Fail();", MakeHResult(0x800A0BB8), "The host refused"},
      {"return Host.NoSuchMember;", JSCRIPT_E_NOMEMBER, "Object doesn't support this property or method"},
      {"return Host.Add(1);", JSCRIPT_E_INVALIDCALL, "Invalid procedure call or argument"},
      // A host call that calls the script back without end stops with an error, not a crash.
      {"function again(h) { return h.CallBack(again); } return again(Host);", JSCRIPT_E_OUTOFSTACK,
       "Out of stack space"},
  };
  for (const TCase& c : cases) {
    site->Errors.clear();
    Variant result;
    EXCEPINFO info;
    const std::string code = std::string("function ScriptMain() {") + c.Body + "}";
    EXPECT_EQ(Run(code, "ScriptMain", {}, &result, &info), DISP_E_EXCEPTION) << c.Body;
    EXPECT_EQ(info.scode, c.Code) << c.Body;
    EXPECT_EQ(info.bstrDescription.str(), c.Description) << c.Body;
    EXPECT_EQ(site->Errors.size(), 1u) << c.Body;
    EXPECT_TRUE(IsScriptRuntimeCode(info.scode)) << c.Body;
  }
  // The engine still works after all of them.
  Variant result;
  ASSERT_EQ(Run("function ScriptMain() { return 'alive'; }", "ScriptMain", {}, &result), S_OK);
  EXPECT_EQ(result.ToString(), "alive");
  EXPECT_FALSE(engine->Failed());
}

TEST_F(JScriptEngineTest, ValuesCrossBothWays) {
  Start();
  ASSERT_EQ(Parse("function Echo(v) { return v; }\nfunction Kind(v) { return typeof v; }", "T"), S_OK);
  ComPtr<IDispatch> code = Dispatch("T");
  const TDateTime when = EncodeDate(2026, 12, 27) + EncodeTime(6, 30, 15, 250);
  struct TCase {
    const char* Name;
    Variant In;
    const char* Kind;
    VARTYPE OutType;
  };
  const TCase cases[] = {
      {"integer", Variant(5), "number", VT_I4},
      {"short", Variant(static_cast<short>(-7)), "number", VT_I4},
      {"large integer", Variant(4294967296LL), "number", VT_R8},
      {"fraction", Variant(2.5), "number", VT_R8},
      {"currency", Variant(Currency::FromScaled(15000)), "number", VT_R8},
      {"text", Variant("Grüße, \"quoted\""), "string", VT_BSTR},
      {"empty text", Variant(""), "string", VT_BSTR},
      {"true", Variant(true), "boolean", VT_BOOL},
      {"false", Variant(false), "boolean", VT_BOOL},
      {"null", Variant::Null(), "object", VT_NULL},
      {"empty", Variant(), "undefined", VT_EMPTY},
      {"date", Variant::FromDate(when), "object", VT_DATE},
  };
  for (const TCase& c : cases) {
    Variant kind;
    ASSERT_EQ(CallByName(code.Get(), "Kind", {c.In}, &kind), S_OK) << c.Name;
    EXPECT_EQ(kind.ToString(), c.Kind) << c.Name;
    Variant back;
    ASSERT_EQ(CallByName(code.Get(), "Echo", {c.In}, &back), S_OK) << c.Name;
    ASSERT_EQ(back.vt(), c.OutType) << c.Name;
    if (c.OutType == VT_DATE) {
      EXPECT_NEAR(back.date(), when, 1e-9) << c.Name;
    } else if (c.OutType != VT_NULL && c.OutType != VT_EMPTY) {
      EXPECT_EQ(back.ToString(), c.In.ToString()) << c.Name;
    }
  }

  // Values the script makes.
  ASSERT_EQ(Parse("function Make(k) { return {i: 7, f: 0.5, big: 3000000000, s: 'x', b: true, n: null, u: undefined,"
                  " d: new Date(2020, 1, 29, 12, 0, 0), bad: new Date(NaN)}[k]; }",
                  "T"),
            S_OK);
  struct TMade {
    const char* Key;
    VARTYPE Type;
    const char* Text;
  };
  const TMade made[] = {{"i", VT_I4, "7"},   {"f", VT_R8, "0.5"}, {"big", VT_R8, "3000000000"},
                        {"s", VT_BSTR, "x"}, {"b", VT_BOOL, ""},  {"n", VT_NULL, ""},
                        {"u", VT_EMPTY, ""}, {"d", VT_DATE, ""},  {"bad", VT_NULL, ""}};
  for (const TMade& m : made) {
    Variant value;
    ASSERT_EQ(CallByName(code.Get(), "Make", {Variant(m.Key)}, &value), S_OK) << m.Key;
    EXPECT_EQ(value.vt(), m.Type) << m.Key;
    if (*m.Text) {
      EXPECT_EQ(value.ToString(), m.Text) << m.Key;
    }
  }
  Variant date;
  ASSERT_EQ(CallByName(code.Get(), "Make", {Variant("d")}, &date), S_OK);
  EXPECT_NEAR(date.date(), EncodeDate(2020, 2, 29) + EncodeTime(12, 0, 0, 0), 1e-9);
}

TEST_F(JScriptEngineTest, ObjectsPassedOutComeBackAsThemselves) {
  Start();
  ASSERT_EQ(
      Parse(
          "var kept;\n"
          "function Keep(o) { kept = o; return o; }\n"
          "function IsKept(o) { return o === kept; }\n"
          "function MakeCounter() { return { count: 1, Bump: function(n) { this.count += n; return this.count; } }; }\n"
          "function ReadCount(c) { return c.count; }",
          "T"),
      S_OK);
  ComPtr<IDispatch> code = Dispatch("T");

  // A host object goes in and comes back as the same object.
  const ULONG before = host->Count();
  Variant back;
  ASSERT_EQ(CallByName(code.Get(), "Keep", {Variant(static_cast<IDispatch*>(host.Get()))}, &back), S_OK);
  ASSERT_EQ(back.vt(), VT_DISPATCH);
  EXPECT_EQ(back.pdispVal(), static_cast<IDispatch*>(host.Get()));
  Variant same;
  ASSERT_EQ(CallByName(code.Get(), "IsKept", {Variant(static_cast<IDispatch*>(host.Get()))}, &same), S_OK);
  EXPECT_TRUE(same.ToBool());

  // A script object goes out; the host calls, reads and writes it by name and hands it back.
  Variant counter;
  ASSERT_EQ(CallByName(code.Get(), "MakeCounter", {}, &counter), S_OK);
  ASSERT_EQ(counter.vt(), VT_DISPATCH);
  IDispatch* object = counter.pdispVal();
  Variant count;
  ASSERT_EQ(CallByName(object, "Bump", {Variant(4)}, &count), S_OK);
  EXPECT_EQ(count.lVal(), 5);
  const std::string name = "count";
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(object->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
  Variant value(20);
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &put, 1, 1};
  ASSERT_EQ(object->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
  ASSERT_EQ(CallByName(code.Get(), "ReadCount", {counter}, &count), S_OK);
  EXPECT_EQ(count.lVal(), 20);
  ASSERT_EQ(CallByName(code.Get(), "Keep", {counter}, &back), S_OK);
  ASSERT_EQ(CallByName(code.Get(), "IsKept", {counter}, &same), S_OK);
  EXPECT_TRUE(same.ToBool());

  // A function of another engine comes in as an object that can be called.
  auto other = MakeComObject<TJScriptEngine>();
  ASSERT_EQ(other->InitNew(), S_OK);
  ASSERT_EQ(other->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
  ASSERT_EQ(other->ParseScriptText(BSTR("function Times(a, b) { return a * b; }"), BSTR(), nullptr, BSTR(), 0, 0, 0,
                                   nullptr, nullptr),
            S_OK);
  ComPtr<IDispatch> other_global;
  ASSERT_EQ(other->GetScriptDispatch(BSTR(), other_global.Put()), S_OK);
  const std::string times = "Times";
  ASSERT_EQ(other_global->GetIDsOfNames(GUID_NULL, &times, 1, 0, &id), S_OK);
  Variant function;
  DISPPARAMS none;
  ASSERT_EQ(other_global->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &function, nullptr, nullptr), S_OK);
  ASSERT_EQ(function.vt(), VT_DISPATCH);
  ASSERT_EQ(Parse("function Use(f) { return f(6, 7); }", "T"), S_OK);
  ASSERT_EQ(CallByName(code.Get(), "Use", {function}, &value), S_OK);
  EXPECT_EQ(value.lVal(), 42);
  function = Variant();
  other_global = nullptr;
  other->Close();

  // The script lets go of the host object once it no longer holds it.
  back = Variant();
  ASSERT_EQ(CallByName(code.Get(), "Keep", {Variant::Null()}, &back), S_OK);
  ASSERT_EQ(Parse("CollectGarbage();", ""), S_OK);
  EXPECT_EQ(host->Count(), before);
}

TEST_F(JScriptEngineTest, BareNamesResolveThroughNamedItemsInOrder) {
  auto second = MakeComObject<THostObject>("second");
  AddHost("Host", host, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
  AddHost("Other", second, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
  Start();
  Variant result;
  // Name: both items have it, the first added answers; Value is read, written and called
  // through; the items are visible under their names.
  ASSERT_EQ(Run("function ScriptMain() { Value = Add(Value, 1); return Name + ' ' + Value + ' ' + Other.Name; }",
                "ScriptMain", {}, &result),
            S_OK);
  EXPECT_EQ(result.ToString(), "host 42 second");
  EXPECT_EQ(host->Value.ToDouble(), 42);

  // A name is asked for once; later runs use what was found.
  const int asked = host->NameRequests;
  ASSERT_EQ(CallByName(Dispatch("T").Get(), "ScriptMain", {}, &result), S_OK);
  EXPECT_EQ(host->NameRequests, asked);
  // The wrapper a text runs in asks no item for names of its own.
  ASSERT_EQ(Run("function ScriptMain() { return 1; }", "ScriptMain", {}, &result), S_OK);
  EXPECT_EQ(host->NameRequests, asked);

  // The script's own globals come before the items' members.
  ASSERT_EQ(Parse("function Add(a, b) { return 'own'; }", ""), S_OK);
  ASSERT_EQ(Run("function ScriptMain() { return Add(1, 2); }", "ScriptMain", {}, &result), S_OK);
  EXPECT_EQ(result.ToString(), "own");

  // A name nobody knows is undefined.
  EXCEPINFO info;
  EXPECT_EQ(Run("function ScriptMain() { return Nobody; }", "ScriptMain", {}, &result, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.bstrDescription.str(), "'Nobody' is undefined");
}

TEST_F(JScriptEngineTest, MembersWithoutTypeInformationRunOncePerCall) {
  // "Run" answers a property read as well as a call, and the object tells neither apart: a call
  // of it, by member or by bare name, runs it once; naming it without a call does not run it.
  AddHost("Host", host, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
  Start();
  Variant result;
  ASSERT_EQ(Run("function Member() { return Host.Run(); }\n"
                "function Bare() { return Run(); }\n"
                "function Named() { var f = Host.Run; return 0; }",
                "Member", {}, &result),
            S_OK);
  EXPECT_EQ(host->Runs, 1);
  EXPECT_EQ(result.lVal(), 1);
  ASSERT_EQ(CallByName(Dispatch("T").Get(), "Bare", {}, &result), S_OK);
  EXPECT_EQ(host->Runs, 2);
  EXPECT_EQ(result.lVal(), 2);
  ASSERT_EQ(CallByName(Dispatch("T").Get(), "Named", {}, &result), S_OK);
  EXPECT_EQ(host->Runs, 2);

  // A property of such an object still reads as its value wherever the value is used.
  ASSERT_EQ(Parse("function Values() { return [Host.Value + 1, Host.Value == 41, String(Host.Value),\n"
                  "  Host.Add(Host.Value, 1), Host.Name.length].join(); }\n"
                  "function Property() { return Host.Value; }",
                  "T"),
            S_OK);
  ASSERT_EQ(CallByName(Dispatch("T").Get(), "Values", {}, &result), S_OK);
  EXPECT_EQ(result.ToString(), "42,true,41,42,4");
  ASSERT_EQ(CallByName(Dispatch("T").Get(), "Property", {}, &result), S_OK);
  ASSERT_EQ(result.vt(), VT_I4);
  EXPECT_EQ(result.lVal(), 41);
}

TEST_F(JScriptEngineTest, AHostValueScriptsCannotHoldIsAnErrorAndKeepsNoReference) {
  // An object without IDispatch, answered by a method and by a property.
  auto opaque = MakeComObject<TTestSite>();
  host->Opaque = ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IActiveScriptSite*>(opaque.Get())));
  opaque->AddRef();
  const ULONG before = opaque->Release();
  AddHost("Host", host, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
  Start();
  for (const char* body : {"return Host.Opaque();", "return '' + Host.Opaque;", "return Opaque();"}) {
    Variant result;
    EXCEPINFO info;
    EXPECT_EQ(Run(std::string("function ScriptMain() {") + body + "}", "ScriptMain", {}, &result, &info),
              DISP_E_EXCEPTION)
        << body;
    EXPECT_EQ(info.bstrDescription.str(), JScriptMessage(JSCRIPT_E_NOTOBJECT)) << body;
    opaque->AddRef();
    EXPECT_EQ(opaque->Release(), before) << body;
  }
}

TEST_F(JScriptEngineTest, AnEndlessRunStopsWhenTheSiteSaysSoOrWhenInterrupted) {
  Start();
  ASSERT_EQ(Parse("function Spin() {\n  var n = 0;\n  for (;;) {\n    n++;\n  }\n}\n"
                  "function Hold() {\n  try { Spin(); } catch (e) { for (;;) {} } finally { for (;;) {} }\n}\n"
                  "function Quick() { return 7; }",
                  "Item", 9, 0),
            S_OK);
  const struct {
    const char* function;
    bool by_interrupt;
    std::vector<ULONG> lines;  // where the stop may find the loop
  } cases[] = {
      {"Spin", false, {2, 3}},
      {"Hold", false, {2, 3, 7}},
      {"Spin", true, {2, 3}},
  };
  for (const auto& c : cases) {
    site->Errors.clear();
    site->Polls = 0;
    site->StopAtPoll = c.by_interrupt ? 0 : 3;
    std::thread interrupter;
    if (c.by_interrupt)
      interrupter = std::thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        engine->InterruptScriptThread(0, nullptr, 0);
      });
    Variant result;
    EXCEPINFO info;
    EXPECT_EQ(CallByName(Dispatch("Item").Get(), c.function, {}, &result, &info), DISP_E_EXCEPTION) << c.function;
    if (interrupter.joinable()) interrupter.join();
    EXPECT_EQ(info.scode, SCRIPT_E_STOPPED) << c.function;
    EXPECT_EQ(info.bstrDescription.str(), SCRIPT_STOPPED_TEXT) << c.function;
    ASSERT_EQ(site->Errors.size(), 1u) << c.function;
    EXPECT_EQ(site->Errors[0].Code, SCRIPT_E_STOPPED);
    EXPECT_EQ(site->Errors[0].Cookie, 9u);
    EXPECT_NE(std::find(c.lines.begin(), c.lines.end(), site->Errors[0].Line), c.lines.end())
        << c.function << " stopped at line " << site->Errors[0].Line;
    if (!c.by_interrupt) {
      EXPECT_EQ(site->Polls, 3) << "asked till it said stop";
    }
    // The next run is not stopped.
    site->StopAtPoll = 0;
    ASSERT_EQ(CallByName(Dispatch("Item").Get(), "Quick", {}, &result), S_OK) << c.function;
    EXPECT_EQ(result.lVal(), 7);
  }
  // An interrupt without a run stops no later run.
  EXPECT_EQ(engine->InterruptScriptThread(0, nullptr, 0), S_OK);
  Variant result;
  EXPECT_EQ(CallByName(Dispatch("Item").Get(), "Quick", {}, &result), S_OK);
}

TEST_F(JScriptEngineTest, CloseWhileAScriptRunsWaitsForIt) {
  AddHost("Host", host, SCRIPTITEM_ISVISIBLE);
  Start();
  // The host closes the engine while a script runs: the script ends, the heap goes afterwards.
  host->OnHook = [this] { engine->Close(); };
  Variant result;
  EXPECT_EQ(Run("function ScriptMain() { Host.Hook(); return 'finished'; }", "ScriptMain", {}, &result), S_OK);
  EXPECT_EQ(result.ToString(), "finished");
  EXPECT_EQ(Parse("var x;", "T"), E_UNEXPECTED);
}

TEST_F(JScriptEngineTest, ExpressionsAndDispatchesAfterClose) {
  Start();
  Variant result;
  ASSERT_EQ(
      engine->ParseScriptText(BSTR("6 * 7"), BSTR(), nullptr, BSTR(), 0, 0, SCRIPTTEXT_ISEXPRESSION, &result, nullptr),
      S_OK);
  EXPECT_EQ(result.lVal(), 42);
  ASSERT_EQ(Parse("function ScriptMain() { return 1; }", "T"), S_OK);
  ComPtr<IDispatch> code = Dispatch("T");
  ASSERT_EQ(engine->Close(), S_OK);
  // A dispatch the host still holds fails cleanly; the engine refuses further work.
  EXPECT_TRUE(FAILED(CallByName(code.Get(), "ScriptMain", {}, &result)));
  EXPECT_EQ(Parse("var x;", "T"), E_UNEXPECTED);
  ComPtr<IDispatch> none;
  EXPECT_EQ(engine->GetScriptDispatch(BSTR(), none.Put()), E_UNEXPECTED);
}

TEST(JScriptMessages, TableTextsAndArguments) {
  struct TCase {
    HRESULT Code;
    const char* Argument;
    const char* Text;
  };
  const TCase cases[] = {
      {JSCRIPT_E_UNDEFINED, "Foo", "'Foo' is undefined"},
      {JSCRIPT_E_SYNTAX, "", "Syntax error"},
      {JSCRIPT_E_OUTOFSTACK, "", "Out of stack space"},
      {JSCRIPT_E_OUTOFMEMORY, "", "Out of memory"},
      {JSCRIPT_E_NOMEMBER, "x", "Object doesn't support this property or method"},
      {MakeHResult(0x800A7FFF), "", ""},
      {E_FAIL, "", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(JScriptMessage(c.Code, c.Argument), c.Text) << std::hex << c.Code;
  EXPECT_EQ(JScriptMessageText(JSCRIPT_E_UNDEFINED), "'|' is undefined");
  EXPECT_FALSE(JScriptMessageText(E_FAIL).has_value());
  EXPECT_EQ(static_cast<std::uint32_t>(JSCRIPT_E_UNDEFINED), 0x800A1391u);
  EXPECT_TRUE(IsScriptRuntimeCode(JSCRIPT_E_SYNTAX));
  EXPECT_FALSE(IsScriptRuntimeCode(DISP_E_EXCEPTION));
}

bool ClassesRootHas(const std::string& key) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  return registry.KeyExists(key);
}

// The engine as the installation has it: registered by its server library, created in process
// from the ProgID.
TEST(JScriptRegistration, CreatedInProcessFromTheProgID) {
  testing_support::UseOwnRegistry();
  void* library = dlopen(QV_JSCRIPT_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto registration = reinterpret_cast<DllRegisterServerProc>(dlsym(library, "DllRegisterServer"));
  ASSERT_NE(registration, nullptr);
  ASSERT_EQ(registration(), S_OK);

  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID("JScript", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_JScript);
  // Registered as script engines are: OLEScript markers and the two engine categories.
  const std::string class_key = "CLSID\\" + GuidToString(CLSID_JScript);
  const std::vector<std::string> engine_keys = {
      "JScript\\OLEScript", class_key + "\\OLEScript",
      class_key + "\\Implemented Categories\\{F0B7A1A1-9847-11CF-8F20-00805F2CD064}",
      class_key + "\\Implemented Categories\\{F0B7A1A2-9847-11CF-8F20-00805F2CD064}"};
  for (const std::string& key : engine_keys) EXPECT_TRUE(ClassesRootHas(key)) << key;
  {
    ComPtr<IActiveScript> script;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IActiveScript::kIID,
                               reinterpret_cast<void**>(script.Put())),
              S_OK);
    ComPtr<IActiveScriptParse> parse;
    ASSERT_EQ(script->QueryInterface(IActiveScriptParse::kIID, reinterpret_cast<void**>(parse.Put())), S_OK);
    auto site = MakeComObject<TTestSite>();
    ASSERT_EQ(script->SetScriptSite(site.Get()), S_OK);
    ASSERT_EQ(parse->InitNew(), S_OK);
    ASSERT_EQ(script->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
    ASSERT_EQ(parse->ParseScriptText(BSTR("function ScriptMain(a, b) { return a * b; }"), BSTR("Snippet"), nullptr,
                                     BSTR(), 0, 0, 0, nullptr, nullptr),
              S_OK);
    ComPtr<IDispatch> code;
    ASSERT_EQ(script->GetScriptDispatch(BSTR("Snippet"), code.Put()), S_OK);
    Variant result;
    ASSERT_EQ(CallByName(code.Get(), "ScriptMain", {Variant(6), Variant(7)}, &result), S_OK);
    EXPECT_EQ(result.lVal(), 42);
    script->Close();
  }
  auto unregistration = reinterpret_cast<DllUnregisterServerProc>(dlsym(library, "DllUnregisterServer"));
  ASSERT_EQ(unregistration(), S_OK);
  EXPECT_EQ(CLSIDFromProgID("JScript", &clsid), CO_E_CLASSSTRING);
  for (const std::string& key : engine_keys) EXPECT_FALSE(ClassesRootHas(key)) << key;
  EXPECT_FALSE(ClassesRootHas(class_key));
  CoFreeUnusedLibraries();
  dlclose(library);
}

}  // namespace
}  // namespace qv
