// The host object "Ovra" of a session on the demo configuration, with the program's own Ovra
// engine: its type library, built-ins and stored scripts through IDispatch, IDispatchEx, the
// loading members, the script cache and the save of a stored text.

#include "script/ovra/ovra_intf.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>

#include "automation/qv98.h"
#include "config/component_template_list.h"
#include "config/components_config.h"
#include "config/qv_component.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "platform/com/error_info.h"
#include "platform/rtl/format_settings.h"
#include "script/host/field_script_depth.h"
#include "script/host/ovra_environment.h"
#include "script/host/ovra_snippet.h"
#include "script/host/snippet_save.h"
#include "script/ovra/ovra_host_unit.h"
#include "tests/config/config_test_support.h"
#include "tests/database/connection/session_doubles.h"

namespace qv {
namespace {

using testing_support::DemoConfigurationTest;
using testing_support::OnEveryBackend;

// An event-hook property of the test's templates.
constexpr int kEventProperty = 95900;
constexpr const char* kEventName = "OnTestEvent";

class OvraIntfTest : public DemoConfigurationTest {
protected:
  void SetUp() override {
    DemoConfigurationTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StartOvraHostUnit();
    started_ = true;
  }
  void TearDown() override {
    for (TOvraEnvironment* env : envs_) env->ReleaseEnvironment();
    envs_.clear();
    if (started_) StopOvraHostUnit();
    DemoConfigurationTest::TearDown();
  }
  TOvraEnvironment& Env() {
    if (envs_.empty()) envs_.push_back(new TOvraEnvironment(&Session()));
    return *envs_.front();
  }
  IDispatch& Ovra() { return *Env().GetOvraIntf(); }
  TOvraIntf& Intf() { return *static_cast<TOvraIntf*>(AutoObjectOfDispatch(&Ovra())); }

  DISPID Id(const std::string& name) {
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(Ovra().GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK) << name;
    return id;
  }
  // Calls a member by name with arguments in script order.
  HRESULT Call(const std::string& name, std::vector<Variant> args, Variant& result, WORD flags = DISPATCH_METHOD) {
    std::reverse(args.begin(), args.end());
    DISPPARAMS params;
    params.rgvarg = args.data();
    params.cArgs = static_cast<UINT>(args.size());
    info_ = EXCEPINFO();
    return Ovra().Invoke(Id(name), GUID_NULL, 0, flags, &params, &result, &info_, nullptr);
  }
  Variant CallOk(const std::string& name, std::vector<Variant> args) {
    Variant result;
    const HRESULT hr = Call(name, std::move(args), result);
    EXPECT_EQ(hr, S_OK) << name << ": " << info_.bstrDescription.str();
    return result;
  }
  // Runs Ovra code in the session's environment and gives its result as text.
  std::string Run(const std::string& code, std::vector<Variant> args = {}) {
    Variant result;
    TScriptCall call;
    call.script_name = "test";
    call.result = &result;
    call.args = std::move(args);
    Env().ExecuteCode(code, call);
    return result.IsEmpty() ? std::string("<empty>") : result.ToString();
  }
  void LoadTemplates() {
    if (!Session().Templates()) Session().ComponentsConfig().LoadComponentTemplates(Session(), false);
  }
  void AddScript(const std::string& name, const std::string& code) {
    Exec("insert into PropertyScript (script_name, script, date_updated) values ('" + name + "', '" + code +
         "', 45000)");
  }

  EXCEPINFO info_;
  std::vector<TOvraEnvironment*> envs_;
  bool started_ = false;
};

using OvraIntfOnSqlite = OnEveryBackend<OvraIntfTest>;
using OvraIntfOnBackends = OnEveryBackend<OvraIntfTest>;

std::vector<testing_support::TBackend> SqliteOnly() {
  std::vector<testing_support::TBackend> result;
  for (const testing_support::TBackend& b : testing_support::ConfigBackends())
    if (b.driver == "STANDARD") result.push_back(b);
  return result;
}
INSTANTIATE_TEST_SUITE_P(Demo, OvraIntfOnSqlite, ::testing::ValuesIn(SqliteOnly()), testing_support::BackendName);
INSTANTIATE_TEST_SUITE_P(Demo, OvraIntfOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST(OvraTypeLibrary, DeclaresEveryMemberAndAgreesWithTheRows) {
  const std::vector<TOvraMemberName>& members = OvraMembers();
  EXPECT_EQ(members.size(), 194u);
  ComPtr<ITypeInfo> info = qv98::qv98TypeInfo(qv98::IOvra::kIID);
  ASSERT_TRUE(info);
  int rows = 0;
  for (const TOvraMemberName& member : members) {
    const ovra::TOvraBuiltin* row = FindOvraBuiltin(member.id);
    if (!row) continue;
    ++rows;
    EXPECT_EQ(member.name, row->name) << member.id;
    BSTR names[12];
    UINT count = 0;
    ASSERT_EQ(info->GetNames(member.id, names, 12, &count), S_OK) << row->name;
    // The member's name, then its parameters.
    ASSERT_GE(count, row->params.size() + 1) << row->name;
    for (std::size_t i = 0; i < row->params.size(); ++i) EXPECT_EQ(names[i + 1].str(), row->params[i]) << row->name;
  }
  EXPECT_EQ(rows, 189);
  // The date parts are constants of the library.
  ComPtr<ITypeLib> library;
  ASSERT_EQ(qv98::Loadqv98TypeLib(library.Put()), S_OK);
}

TEST_P(OvraIntfOnSqlite, BuiltinsOfEveryGroupAnswerByNameAsSafeCalls) {
  const TFormatSettingsOverride locale(TFormatSettings::UsEnglish());
  const struct {
    const char* name;
    std::vector<Variant> args;
    const char* expected;
  } cases[] = {
      {"SubStr", {Variant("abcdef"), Variant(-2)}, "ef"},            // values and strings
      {"Nvl", {Variant::Null(), Variant(5)}, "5"},                   //
      {"DatePart", {Variant::FromDate(38168.0), Variant(6)}, "2"},   // dates: quarter of 30 June 2004
      {"Round", {Variant(-2.5)}, "-3"},                              // numbers
      {"Abs", {Variant(-4)}, "4"},                                   //
      {"EncodeBase64", {Variant("abc")}, "YWJj"},                    // encoding
      {"URLEncode", {Variant("a b")}, "a%20b"},                      //
      {"FileExists", {Variant("/no/such/file/anywhere")}, "False"},  // files
      {"Trace", {Variant("x")}, "<empty>"},                          // diagnostics without a debugger
      {"SQLValue", {Variant("select 6 * 7")}, "42"},                 // SQL on the session's database
  };
  for (const auto& c : cases) {
    Variant result = CallOk(c.name, c.args);
    EXPECT_EQ(result.IsEmpty() ? std::string("<empty>") : result.ToString(), c.expected) << c.name;
  }
  // Array rows: a text split into an array wrapper and joined again.
  Variant parts = CallOk("SplitString", {Variant("a,b"), Variant(",")});
  EXPECT_EQ(parts.vt(), VT_DISPATCH);
  EXPECT_EQ(CallOk("JoinArray", {parts, Variant("|")}).ToString(), "a|b");
  // A cipher row: a derived key is Base64 text.
  EXPECT_FALSE(CallOk("DeriveAESKey", {Variant("seed")}).ToString().empty());

  // A failing member: the result is cleared and the text comes back with DISP_E_EXCEPTION.
  Variant result(17);
  EXPECT_EQ(Call("ExtractNumber", {Variant("none")}, result), DISP_E_EXCEPTION);
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_EQ(info_.bstrDescription.str().rfind("Non-numeric value found in the string", 0), 0u)
      << info_.bstrDescription.str();
  // Argument counts outside the member's parameters.
  EXPECT_EQ(Call("Abs", {Variant(1), Variant(2)}, result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call("Nvl", {Variant(1)}, result), DISP_E_BADPARAMCOUNT);
}

TEST_P(OvraIntfOnSqlite, ScriptsCallBuiltinsAndStoredScriptsByBareNameAndAsMembers) {
  const TFormatSettingsOverride locale(TFormatSettings::UsEnglish());
  Env().PopulateCache(true);
  // The date-part enumeration of the type library resolves in a script.
  EXPECT_EQ(Run("Result := DatePart(DateTime('6/30/2004'), dpQuarter)"), "2");
  EXPECT_EQ(Run("Result := Ovra.SubStr('abcdef', 2, 3)"), "bcd");
  // Stored scripts: bare, as members of Ovra, with arguments.
  EXPECT_EQ(Run("Result := FeeWithTax(200, 10)"), "220");
  EXPECT_EQ(Run("Result := Ovra.MatterCaption('Smith', 'Lease')"), "Smith - Lease");
  // A script cached after its caller compiled is found: names resolve at call time.
  TOvraProcObj* caller = NewOvraProc(&Env(), "Result := Ovra.LateComer(2)", "caller", "", "", "", "");
  ASSERT_TRUE(TOvraProcObj::Compile(caller));
  AddScript("LateComer", "Result := @1 * 21");
  bool read_only = false;
  std::string code;
  TOvraProcObj* late = nullptr;
  Env().LoadScript("LateComer", read_only, code, late);
  Variant result;
  TScriptCall call;
  call.script_name = "caller";
  call.result = &result;
  Env().ExecuteProc(caller, call);
  EXPECT_EQ(result.ToString(), "42");
  TOvraProcObj::ReleaseProc(caller);
  // A stored Format hides the built-in for the session.
  AddScript("Format", "Result := ''stored '' + @1");
  Env().LoadScript("Format", read_only, code, late);
  EXPECT_EQ(Run("Result := Format('%s', 'x')"), "stored %s");
  EXPECT_EQ(Id("Format"), OVRA_DISPID_STORED_FIRST + Env().ScriptNumber("Format"));
}

TEST_P(OvraIntfOnSqlite, StoredScriptIdsFailCleanlyAfterTheirRowIsGone) {
  Env().PopulateCache(true);
  const DISPID fee = Id("FeeWithTax");
  const int number = fee - OVRA_DISPID_STORED_FIRST;
  ASSERT_GT(number, 0);
  Variant result;
  // Read as a property: not a member.
  EXPECT_EQ(Call("FeeWithTax", {Variant(1), Variant(2)}, result, DISPATCH_PROPERTYGET), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call("FeeWithTax", {Variant(100), Variant(5)}, result), S_OK);
  EXPECT_EQ(result.ToString(), "105");

  // The row goes; a refresh drops the script but its name keeps the number.
  Exec("delete from PropertyScript where script_name = 'FeeWithTax'");
  Env().PopulateCache(true);
  EXPECT_EQ(Env().CachedScript("FeeWithTax"), nullptr);
  DISPPARAMS none;
  EXCEPINFO info;
  EXPECT_EQ(Ovra().Invoke(fee, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, &info, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(info.bstrDescription.str(),
            "Method with dispID " + std::to_string(number) + " no longer exists and was called 'FeeWithTax'");
  info = EXCEPINFO();
  EXPECT_EQ(
      Ovra().Invoke(OVRA_DISPID_STORED_FIRST + 999, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, &info, nullptr),
      DISP_E_EXCEPTION);
  EXPECT_EQ(info.bstrDescription.str(), "Method with dispID 999 no longer exists");
}

TEST_P(OvraIntfOnSqlite, DispatchExFindsStoredScriptsAndEndsItsEnumeration) {
  Env().PopulateCache(true);
  ComPtr<IDispatchEx> ex;
  ASSERT_EQ(Ovra().QueryInterface(IDispatchEx::kIID, ex.PutVoid()), S_OK);
  DISPID id = 0;
  ASSERT_EQ(ex->GetDispID(BSTR("MatterCaption"), 0, &id), S_OK);
  EXPECT_EQ(id, OVRA_DISPID_STORED_FIRST + Env().ScriptNumber("MatterCaption"));
  ASSERT_EQ(ex->GetDispID(BSTR("Upper"), 0, &id), S_OK);
  EXPECT_EQ(id, 0xDF);
  Variant arg("abc");
  DISPPARAMS params;
  params.rgvarg = &arg;
  params.cArgs = 1;
  Variant result(5);
  EXCEPINFO info;
  EXPECT_EQ(ex->InvokeEx(id, 0, DISPATCH_METHOD, &params, &result, &info, nullptr), S_OK);
  EXPECT_EQ(result.ToString(), "ABC");

  // Every member once, in id order, the stored scripts last; then S_FALSE.
  std::vector<DISPID> seen;
  DISPID next = DISPID_STARTENUM;
  HRESULT hr = S_OK;
  while ((hr = ex->GetNextDispID(fdexEnumAll, next, &next)) == S_OK) {
    seen.push_back(next);
    ASSERT_LT(seen.size(), 1000u) << "the enumeration does not end";
  }
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(seen.size(), 194u + Env().ScriptCache().size());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), OVRA_DISPID_STORED_FIRST + static_cast<DISPID>(Env().ScriptNumbers().size()));

  // The engine's direct interface is a second view of the same object.
  ComPtr<IQvOvraGlobals> globals;
  ASSERT_EQ(Ovra().QueryInterface(IQvOvraGlobals::kIID, globals.PutVoid()), S_OK);
  ComPtr<IUnknown> a, b;
  globals->QueryInterface(IUnknown::kIID, a.PutVoid());
  Ovra().QueryInterface(IUnknown::kIID, b.PutVoid());
  EXPECT_EQ(a.Get(), b.Get());
  Variant loaded;
  std::vector<Variant> eight(8, Variant::Missing());
  eight[0] = Variant("Smith");
  eight[1] = Variant("Lease");
  EXPECT_EQ(globals->Load("MatterCaption", eight, &loaded), S_OK);
  EXPECT_EQ(loaded.ToString(), "Smith - Lease");

  // Its menu command and deferred message reach the session's main window.
  testing_support::TTestWindow window;
  Session().SetMainWindow(&window);
  EXPECT_EQ(globals->InvokeMenu(305, Variant::Missing()), S_OK);
  BeforeFieldDepth = 1;
  EXPECT_EQ(globals->Dialog("Later"), S_OK);
  BeforeFieldDepth = 0;
  Session().SetMainWindow(nullptr);
  EXPECT_EQ(window.messages, (std::vector<std::string>{"command 3 4", "show text Later"}));
}

// The host object answers its own dual interface, the coclass's default one, as its dispatch.
TEST_P(OvraIntfOnSqlite, TheHostObjectAnswersItsOwnInterface) {
  ComPtr<IDispatch> own, dispatch;
  ASSERT_EQ(Ovra().QueryInterface(qv98::IOvra::kIID, own.PutVoid()), S_OK);
  ASSERT_EQ(Ovra().QueryInterface(IDispatch::kIID, dispatch.PutVoid()), S_OK);
  EXPECT_EQ(own.Get(), dispatch.Get());
}

TEST_P(OvraIntfOnSqlite, LoadingMembersPassTheirArgumentsAsTheyCame) {
  AddScript("CountArgs", "Result := ArgCount");
  AddScript("SecondType", "Result := VarType(@2)");
  AddScript("EmptyText", "");
  const Variant missing = Variant::Missing();
  const struct {
    const char* member;
    std::vector<Variant> args;
    const char* expected;
  } cases[] = {
      // Load passes up to the last supplied argument, an omitted one before it as omitted.
      {"Load", {Variant("CountArgs"), Variant(1), missing, Variant(3)}, "3"},
      {"Load", {Variant("SecondType"), Variant(1), missing, Variant(3)}, "10"},
      {"Load", {Variant("CountArgs"), Variant(1), missing, missing}, "1"},
      // ExecuteOvra leaves every omitted argument out.
      {"ExecuteOvra", {Variant("Result := ArgCount"), Variant(1), missing, Variant(3)}, "2"},
      {"ExecuteOvra", {Variant("Result := @2"), Variant(1), missing, Variant(3)}, "3"},
      // An empty stored text and Inherited without Self run nothing.
      {"Load", {Variant("EmptyText"), Variant(1)}, "<empty>"},
      {"Inherited", {Variant(1)}, "<empty>"},
      {"InheritedSkip", {Variant(0), Variant(1)}, "<empty>"},
      {"ExecuteOvra", {Variant("")}, "<empty>"},
  };
  for (const auto& c : cases) {
    Variant result = CallOk(c.member, c.args);
    EXPECT_EQ(result.IsEmpty() ? std::string("<empty>") : result.ToString(), c.expected) << c.member;
  }
  const struct {
    const char* member;
    std::vector<Variant> args;
    const char* text;
  } failures[] = {
      {"Load", {Variant("NoSuchScript")}, "Script with name 'NoSuchScript' was not found."},
      {"ExecuteOvra", {Variant("Result := (")}, "Syntax error"},
      {"LoadComponent", {Variant(987654)}, "Invalid component key 987654"},
      {"LoadComponent", {Variant("No Such Component")}, "Invalid component name No Such Component"},
  };
  for (const auto& f : failures) {
    Variant result(3);
    EXPECT_EQ(Call(f.member, f.args, result), DISP_E_EXCEPTION) << f.member;
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_EQ(info_.bstrDescription.str(), f.text) << f.member;
  }
}

TEST_P(OvraIntfOnSqlite, LoadComponentBuildsByNameOrKeyToTheLevelAsked) {
  LoadTemplates();
  const struct {
    Variant key;
    Variant level;
    int children;
  } cases[] = {
      {Variant("Tools Menu"), Variant::Missing(), 0},
      {Variant(1400), Variant::Missing(), 0},
      {Variant(1400), Variant(1), 12},  // Refresh, About the demo, Design Mode, Program facts, E-billing
                                        // check, Court rules, Database test utility, the sample LEDES
                                        // invoice, the test mail, the new matter dialog, the report by
                                        // script, the e-billing network's test
  };
  for (const auto& c : cases) {
    Variant result = CallOk("LoadComponent", {c.key, c.level});
    ASSERT_EQ(result.vt(), VT_DISPATCH);
    TQvAutoObject* wrapper = AutoObjectOfDispatch(result.pdispVal());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->OwnsObject());
    auto* component = dynamic_cast<TQvComponent*>(wrapper->Object());
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->ComponentKey(), 1400);
    EXPECT_EQ(component->GetRelatedCount(), c.children);
  }
}

// A chain of templates: 95004 inherits 95003, which inherits 95002, which inherits 95001.
// Each defines the event except 95003.
class OvraInheritanceTest : public OvraIntfTest {
protected:
  void SetUp() override {
    OvraIntfTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AddPropertyName(kEventProperty, kEventName);
    AddComponent(95001, "Base Level", 0, 7);
    AddComponent(95002, "Middle Level", 95001, 7);
    AddComponent(95003, "Quiet Level", 95002, 7);
    AddComponent(95004, "Top Level", 95003, 7);
    AddProperty(95101, 95001, kEventProperty, "Result := ''A'' + @1");
    AddProperty(95102, 95002, kEventProperty, "Result := ''B'' + Inherited(@1)");
    AddProperty(95104, 95004, kEventProperty, "Result := ''D'' + Inherited(@1)");
    LoadTemplates();
    self_.reset(Session().ComponentsConfig().BuildComponent(Session(), nullptr, nullptr, 95004, 0));
    ASSERT_NE(self_, nullptr);
  }
  // Runs `code` as the event of `self` (the top level's component when null).
  std::string RunAsEvent(const std::string& code, TQvComponent* self = nullptr) {
    Variant result;
    TScriptCall call;
    call.self = self ? self : self_.get();
    call.event_name = kEventName;
    call.script_name = "event";
    call.result = &result;
    TOvraProcObj* proc = NewOvraProc(&Env(), code, "event", "", "", "", "");
    Env().ExecuteProc(proc, call);
    TOvraProcObj::ReleaseProc(proc);
    EXPECT_EQ(Env().Context().component_key, 0) << "the key comes back";
    return result.IsEmpty() ? std::string("<empty>") : result.ToString();
  }
  std::unique_ptr<TQvComponent> self_;
};
using OvraInheritanceOnSqlite = OnEveryBackend<OvraInheritanceTest>;
INSTANTIATE_TEST_SUITE_P(Demo, OvraInheritanceOnSqlite, ::testing::ValuesIn(SqliteOnly()),
                         testing_support::BackendName);

TEST_P(OvraInheritanceOnSqlite, InheritedRunsTheNearestAncestorDefinitions) {
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {
      // The top's own definition calls Inherited: Middle, whose Inherited reaches Base.
      {"Result := Inherited('x')", "BAx"},
      {"Result := InheritedSkip(0, 'x')", "BAx"},
      // Skipping one level passes Quiet's and lands on Middle... skipping two lands on Base.
      {"Result := InheritedSkip(1, 'x')", "BAx"},
      {"Result := InheritedSkip(2, 'x')", "Ax"},
      {"Result := InheritedSkip(3, 'x')", "<empty>"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunAsEvent(c.code), c.expected) << c.code;
  // From Base nothing is left above.
  std::unique_ptr<TQvComponent> base(
      Session().ComponentsConfig().BuildComponent(Session(), nullptr, nullptr, 95001, 0));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(RunAsEvent("Result := Inherited('x')", base.get()), "<empty>");
}

TEST_P(OvraInheritanceOnSqlite, ALoopingChainIsReportedOnceAndRunsNothing) {
  // Base now inherits Top: the chain comes back to itself.
  Exec("update Component set inherited_component_key = 95004 where component_key = 95001");
  Session().ComponentsConfig().LoadComponentTemplates(Session(), true);
  ASSERT_EQ(Session().Templates()->GetTemplate(95001).InheritedKey(), 95004);
  errors_.shown.clear();
  // Skipping past every level walks into the loop.
  EXPECT_EQ(RunAsEvent("Result := InheritedSkip(5, 'x')"), "<empty>");
  EXPECT_EQ(RunAsEvent("Result := InheritedSkip(5, 'x')"), "<empty>");
  EXPECT_EQ(errors_.CountPrefix("TOvraIntf.Inherited: "), 1) << testing::PrintToString(errors_.shown);
}

// ---------------------------------------------------------------- the cache

TEST_P(OvraIntfOnSqlite, ResourceScriptsJoinTheCacheUnlessATableScriptHasTheName) {
  // The program's own scripts (the test executable's resources).
  ASSERT_TRUE(QFile::exists(QString(kScriptResourceFolder) + "/ShowBanner"));
  Env().PopulateCache(false);
  TOvraProcObj* banner = Env().CachedScript("showbanner");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->Name(), "showbanner");
  EXPECT_EQ(banner->Snippet()->GetSubProject(), "Resources");
  EXPECT_EQ(banner->ParentProc(), Env().FolderProc("Resources"));
  // Only added: the table's scripts are not read, nothing leaves.
  EXPECT_EQ(Env().CachedScript("FeeWithTax"), nullptr);
  const std::size_t before = Env().ScriptCache().size();
  Env().PopulateCache(false);
  EXPECT_EQ(Env().ScriptCache().size(), before);

  // A table script of the same name wins.
  Exec(
      "insert into PropertyScript (script_name, script, date_updated) values ('FirmBanner', "
      "'Result := ''from the table''', 45000)");
  Env().PopulateCache(true);
  EXPECT_EQ(Run("Result := FirmBanner(1)"), "from the table");
  EXPECT_EQ(Run("Result := ShowBanner(1)"), "banner");
  EXPECT_NE(Env().CachedScript("FeeWithTax"), nullptr);
}

TEST_P(OvraIntfOnSqlite, FoldersAreMadeOncePerPathPrefix) {
  Exec("update PropertyScript set VSSsubProject = 'Billing/Fees/Hourly' where script_name = 'FeeWithTax'");
  Exec("update PropertyScript set VSSsubProject = 'Billing/Fees' where script_name = 'MatterCaption'");
  Env().PopulateCache(true);
  TOvraProcObj* hourly = Env().CachedScript("FeeWithTax")->ParentProc();
  TOvraProcObj* fees = Env().CachedScript("MatterCaption")->ParentProc();
  EXPECT_EQ(hourly, Env().FolderProc("Billing/Fees/Hourly"));
  EXPECT_EQ(hourly->ParentProc(), fees);
  EXPECT_EQ(fees->ParentProc(), Env().FolderProc("Billing"));
  EXPECT_EQ(fees->ParentProc()->ParentProc(), Env().FolderProc(""));
  EXPECT_EQ(Env().FolderProc("")->Name(), "PropertyScripts");
}

TEST_P(OvraIntfOnSqlite, MergingCopiesAnotherSessionsScripts) {
  Env().PopulateCache(true);
  TOvraEnvironment* other = new TOvraEnvironment(&NewSession());
  envs_.push_back(other);
  TOvraProcObj* mine =
      NewOvraProc(other, "Result := 1", "FeeWithTax", "FeeWithTax", "script_name", "script", "PropertyScript");
  other->AddToCache("FeeWithTax", mine);
  other->MergeScriptCache(Env());
  EXPECT_EQ(other->CachedScript("FeeWithTax"), mine);
  EXPECT_EQ(mine->Snippet()->GetCode(), "Result := @1 + @1 * @2 / 100");
  TOvraProcObj* caption = other->CachedScript("MatterCaption");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->Snippet()->GetSubProject(), "Matters");
  EXPECT_EQ(caption->ParentProc(), other->FolderProc("Matters"));
}

TEST_P(OvraIntfOnSqlite, AMissingColumnFailsThePopulationWithTheFieldError) {
  Exec("create table PropertyScriptCopy as select * from PropertyScript");
  Exec("drop table PropertyScript");
  Exec("create table PropertyScript (script_name varchar(128), script text)");
  Exec("insert into PropertyScript values ('x', 'Result := 1')");
  try {
    Env().PopulateCache(true);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("date_updated"), std::string::npos) << e.what();
  }
  // Traced as well as raised.
  EXPECT_TRUE(std::any_of(trace_.calls.begin(), trace_.calls.end(), [](const std::string& call) {
    return call.rfind("exception ", 0) == 0 && call.find("date_updated") != std::string::npos;
  })) << testing::PrintToString(trace_.calls);
}

// ---------------------------------------------------------------- the save

TEST_P(OvraIntfOnBackends, SavingAStoredScriptBindsItsNameAndInsertsMissingRows) {
  const struct {
    const char* name;
    bool exists;
  } cases[] = {{"FeeWithTax", true}, {"O'Brien's fee", false}, {"x' or '1'='1", false}};
  for (const auto& c : cases) {
    TOvraProcObj* proc = NewOvraProc(&Env(), "Result := 7", c.name, c.name, "script_name", "script", "PropertyScript");
    proc->Snippet()->SetSubProject("Saved/Here");
    trace_.sql.clear();
    ASSERT_EQ(static_cast<TOvraSnippetEx*>(proc->Snippet())->NotifyChanged(), S_OK) << c.name;
    for (const std::string& sql : trace_.sql) EXPECT_EQ(sql.find(c.name), std::string::npos) << sql;
    TOvraProcObj::ReleaseProc(proc);

    ComPtr<IQvQuery> query = NewQuery(Session(), "");
    query->GetSQL().Add("select script, ADDED_BY, DATE_ADDED, UPDATED_BY from PropertyScript where script_name = :n");
    query->ParamByName("n").SetAsString(c.name);
    query->Open();
    ASSERT_FALSE(query->GetEOF()) << c.name;
    EXPECT_EQ(query->FieldByName("script").AsString(), "Result := 7");
    if (!c.exists) {
      EXPECT_EQ(query->FieldByName("ADDED_BY").AsInteger(), Session().UserKey());
      EXPECT_FALSE(query->FieldByName("DATE_ADDED").IsNull());
    } else {
      EXPECT_EQ(query->FieldByName("UPDATED_BY").AsInteger(), Session().UserKey());
    }
    query->Close();
  }
  // The saved scripts load by their names.
  Env().ClearScriptCache();
  EXPECT_EQ(CallOk("Load", {Variant("O'Brien's fee")}).ToString(), "7");
  // Only the three saved rows changed: the injected name matched nothing else.
  ComPtr<IQvQuery> all = NewQuery(Session(), "");
  all->GetSQL().Add("select script_name, script from PropertyScript");
  all->Open();
  int saved = 0;
  for (; !all->GetEOF(); all->Next()) saved += all->FieldByName("script").AsString() == "Result := 7";
  all->Close();
  EXPECT_EQ(saved, 3);
}

TEST_P(OvraIntfOnSqlite, AnOracleConnectionWritesUpperCaseNames) {
  Session().ConfigDatabase()->SetRemoteServerType(dbsOracle);
  Env().PopulateCache(true);  // the table has the folder column
  TOvraProcObj* proc = Env().CachedScript("MatterCaption");
  ASSERT_NE(proc, nullptr);
  proc->Snippet()->SetCode("Result := 'saved'");
  trace_.sql.clear();
  // SQLite takes the names in any case.
  EXPECT_EQ(static_cast<TOvraSnippetEx*>(proc->Snippet())->NotifyChanged(), S_OK);
  Session().ConfigDatabase()->SetRemoteServerType(dbsStandard);
  ASSERT_FALSE(trace_.sql.empty());
  for (const std::string& sql : trace_.sql) {
    EXPECT_NE(sql.find("PROPERTYSCRIPT"), std::string::npos) << sql;
    EXPECT_EQ(sql.find("PropertyScript"), std::string::npos) << sql;
    EXPECT_EQ(sql.find("script_name"), std::string::npos) << sql;
  }
  EXPECT_NE(trace_.sql.back().find("VSSSUBPROJECT"), std::string::npos) << trace_.sql.back();
}

TEST_P(OvraIntfOnSqlite, AFailedSaveRollsBackAndLeavesTheSessionsCopies) {
  LoadTemplates();
  // An event-hook text of a component property row.
  // The caption row (107) of the Tools menu, saved as an event-hook text would be.
  TQvComponentTemplate& menu = Session().Templates()->GetTemplate(1400);
  ASSERT_EQ(menu.GetOwnPropertyValue(&Session(), "Caption"), "&Tools");
  const bool changed_before = Session().ComponentsConfig().LocalConfigChanged();
  // No such column: the save fails inside its transaction.
  TOvraProcObj* proc =
      NewOvraProc(&Env(), "&Changed", "hook", "107", "component_property_key", "no_such_column", "ComponentProperty");
  EXPECT_EQ(static_cast<TOvraSnippetEx*>(proc->Snippet())->NotifyChanged(), E_FAIL);
  EXPECT_FALSE(Session().ConfigDatabase()->InTransaction());
  EXPECT_EQ(menu.GetOwnPropertyValue(&Session(), "Caption"), "&Tools");
  EXPECT_EQ(Session().ComponentsConfig().LocalConfigChanged(), changed_before);
  TOvraProcObj::ReleaseProc(proc);

  // The same save into the right column changes the row and then the template.
  proc =
      NewOvraProc(&Env(), "&Changed", "hook", "107", "component_property_key", "property_value", "ComponentProperty");
  EXPECT_EQ(static_cast<TOvraSnippetEx*>(proc->Snippet())->NotifyChanged(), S_OK);
  EXPECT_EQ(menu.GetOwnPropertyValue(&Session(), "Caption"), "&Changed");
  EXPECT_TRUE(Session().ComponentsConfig().LocalConfigChanged());
  TOvraProcObj::ReleaseProc(proc);
}

}  // namespace
}  // namespace qv
