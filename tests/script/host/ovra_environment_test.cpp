// The script environment with the program's own Ovra engine on the demo session: the Execute
// family, the run context, nesting, the sandbox, stored scripts and the procedure object.

#include "script/host/ovra_environment.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "config/ovra_proc.h"
#include "config/property_values.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "database/middle_tier/midas_client.h"
#include "platform/com/error_info.h"
#include "platform/reflect/reflected.h"
#include "platform/rtl/format_settings.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_syntax.h"
#include "script/host/ovra_proc_site.h"
#include "script/host/script_host_services.h"
#include "tests/config/config_test_support.h"
#include "tests/script/engine/ovra_test_objects.h"
#include "tests/shell/main_window_doubles.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::DemoConfigurationTest;
using testing_support::OnEveryBackend;

// A grid with its section set, and a column whose parent is that grid.
struct TTestSectionSet : IScriptSectionSet {
  TQvDatabase* database = nullptr;
  TReflected* ProgramObject() const override { return nullptr; }
  IScriptGrid* ActiveScriptGrid() const override { return nullptr; }
  int NotebookTag() const override { return 7; }
  TQvDatabase* DefaultDB() const override { return database; }
};
struct TTestGrid : IScriptGrid {
  TTestSectionSet* set = nullptr;
  TReflected* ProgramObject() const override { return nullptr; }
  const void* DataSection() const override { return this; }
  IScriptSectionSet* DataSectionSet() const override { return set; }
};
struct TTestColumn : IScriptColumn {
  TTestGrid* grid = nullptr;
  TReflected* ProgramObject() const override { return nullptr; }
  IScriptGrid* ParentGrid() const override { return grid; }
};

// The built-in function object: members by name, and the engine's Restart keyword.
class TOvraDouble : public test::TTestGlobals {
public:
  std::function<void()> OnRestart;
  HRESULT Restart() override {
    OnRestart();
    return S_OK;
  }
};

class OvraEnvironmentTest : public DemoConfigurationTest {
protected:
  void SetUp() override {
    DemoConfigurationTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    previous_factory_ = SetOvraIntfFactory(
        [this](TOvraEnvironment&) { return ComPtr<IDispatch>(static_cast<IDispatch*>(ovra_.Get())); });
    env_ = new TOvraEnvironment(&Session());
    ovra_->Functions->Member("Log", [this](std::vector<Variant>& args, bool) {
      for (const Variant& a : args) log_ += (a.IsMissing() ? std::string("<missing>") : a.ToString()) + ";";
      return Variant();
    });
    ovra_->OnRestart = [this] { env_->RequestRestart(); };
    ovra_->Functions->Member("EventName",
                             [this](std::vector<Variant>&, bool) { return Variant(env_->Context().event_name); });
    ovra_->Functions->Member("InSandbox", [this](std::vector<Variant>&, bool) { return Variant(env_->Sandboxed()); });
    // The real credential getter of the session's database.
    ovra_->Functions->Member(
        "Password", [this](std::vector<Variant>&, bool) { return Variant(Session().ConfigDatabase()->Password()); });
    // Runs its text as a nested run with another context: unprotected, so its failure comes
    // back to the outer script; with a second argument sandboxed.
    ovra_->Functions->Member("Nest", [this](std::vector<Variant>& args, bool) {
      Variant result;
      TScriptCall call;
      call.event_name = "NestedCode";
      call.sender = &nested_sender_;
      call.script_name = "nested";
      call.result = &result;
      if (args.size() > 1)
        env_->ExecuteProcSandboxed(Keep(NewOvraProc(env_, args[0].ToString(), "", "", "", "", "")), call);
      else
        env_->ExecuteCode(args[0].ToString(), call);
      return result;
    });
  }
  void TearDown() override {
    for (TOvraProcObj* p : procs_) TOvraProcObj::ReleaseProc(p);
    procs_.clear();
    if (env_) env_->ReleaseEnvironment();
    SetOvraIntfFactory(previous_factory_);
    DemoConfigurationTest::TearDown();
  }
  TOvraProcObj* Keep(TOvraProcObj* proc) {
    procs_.push_back(proc);
    return proc;
  }
  TScriptCall Call(const std::string& name, Variant* result = nullptr) {
    TScriptCall call;
    call.script_name = name;
    call.result = result;
    return call;
  }
  std::string Run(const std::string& code, std::vector<Variant> args = {}) {
    Variant result;
    TScriptCall call = Call("test", &result);
    call.args = std::move(args);
    env_->ExecuteCode(code, call);
    return result.IsEmpty() ? std::string() : result.ToString();
  }

  ComPtr<TOvraDouble> ovra_ = MakeComObject<TOvraDouble>();
  TOvraIntfFactory previous_factory_;
  TOvraEnvironment* env_ = nullptr;
  std::vector<TOvraProcObj*> procs_;
  std::string log_;
  TReflected nested_sender_;
  TReflected outer_sender_;
};

std::vector<testing_support::TBackend> SqliteOnly() {
  std::vector<testing_support::TBackend> result;
  for (const testing_support::TBackend& b : testing_support::ConfigBackends())
    if (b.driver == "STANDARD") result.push_back(b);
  return result;
}

// The run itself does not depend on the database: on SQLite only.
using OvraEnvironmentOnSqlite = OnEveryBackend<OvraEnvironmentTest>;
INSTANTIATE_TEST_SUITE_P(Demo, OvraEnvironmentOnSqlite, ::testing::ValuesIn(SqliteOnly()),
                         testing_support::BackendName);
// Stored scripts on every backend.
using OvraEnvironmentOnBackends = OnEveryBackend<OvraEnvironmentTest>;
INSTANTIATE_TEST_SUITE_P(Demo, OvraEnvironmentOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(OvraEnvironmentOnSqlite, EmptyCodeRunsNothingAndOpensNoTraceSection) {
  trace_.calls.clear();
  TOvraProcObj* empty = Keep(NewOvraProc(env_, "", "", "", "", "", ""));
  env_->ExecuteProcProtected(empty, Call("grid before commit"));
  env_->ExecuteProcProtected(static_cast<TOvraProcObj*>(nullptr), Call("grid before commit"));
  env_->ExecuteCode("", Call("x"));
  EXPECT_TRUE(trace_.calls.empty());
  EXPECT_EQ(env_->SiteCount(), 0);
}

TEST_P(OvraEnvironmentOnSqlite, RunsCodeWithArgumentsAndGivesItsResult) {
  EXPECT_EQ(Run("Result := @1 * @2", {Variant(6), Variant(7)}), "42");
  // Trailing missing arguments are left out; a missing one before a value stays.
  Run("Log(ArgCount)", {Variant(1), Variant(2), Variant::Missing(), Variant::Missing()});
  Run("Log(ArgCount)", {Variant::Missing(), Variant(2)});
  EXPECT_EQ(log_, "2;2;");
  std::vector<Variant> many(33, Variant(1));
  TScriptCall call = Call("many");
  call.args = many;
  try {
    env_->ExecuteCode("Result := 1", call);
    FAIL() << "33 arguments were passed";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("at most 32 arguments"), std::string::npos) << e.what();
  }
}

TEST_P(OvraEnvironmentOnSqlite, AProtectedFailureIsLoggedAndDroppedAnUnprotectedOneRaises) {
  trace_.calls.clear();
  env_->ExecuteCodeProtected("Raise 'boom'", Call("grid before commit"));
  // The error log gets the text through the trace's exception trail.
  EXPECT_EQ(trace_.Count("exception Error: Exception boom\r\n will be dropped because it cannot be thrown out of a "
                         "protected Ovra section 'grid before commit'."),
            1)
      << ::testing::PrintToString(trace_.calls);
  EXPECT_EQ(trace_.Count("new Executing Ovra 'grid before commit'"), 1);
  EXPECT_EQ(trace_.Count("stop Executing Ovra 'grid before commit'"), 1);

  TScriptCall call = Call("during transaction");
  call.event_name = "DuringTransactionCode";
  try {
    env_->ExecuteCode("Raise 'boom'", call);
    FAIL() << "no exception";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), "boom");
  }
  EXPECT_EQ(env_->RunDepth(), 0);
  EXPECT_TRUE(env_->Context().event_name.empty());
  EXPECT_EQ(ScriptsRunning(), 0);
  // A text that does not compile.
  EXPECT_THROW(env_->ExecuteCode("Result := (", Call("broken")), Exception);
}

TEST_P(OvraEnvironmentOnSqlite, AColumnGivesItsGridAndDatabaseUntilTheRunEnds) {
  TQvDatabase other(nullptr, &Session().BDESession(), &Session());
  TTestSectionSet set;
  set.database = &other;
  TTestGrid grid;
  grid.set = &set;
  TTestColumn column;
  column.grid = &grid;
  TQvDatabase* before = Session().ActiveDatabase();
  ovra_->Functions->Member("Probe", [&](std::vector<Variant>&, bool) {
    EXPECT_EQ(env_->Context().grid, &grid);
    EXPECT_EQ(env_->Context().section_set, &set);
    EXPECT_EQ(env_->Context().notebook_tag, 7);
    EXPECT_EQ(Session().ActiveDatabase(), &other);
    return Variant(1);
  });
  TScriptCall call = Call("calculation code");
  call.column = &column;
  env_->ExecuteCode("Probe", call);
  EXPECT_EQ(Session().ActiveDatabase(), before);
  EXPECT_EQ(env_->Context().grid, nullptr);
  EXPECT_EQ(env_->Context().section_set, nullptr);
}

TEST_P(OvraEnvironmentOnSqlite, AFailingNestedRunLeavesTheOuterContextAsItWas) {
  TScriptCall call = Call("outer");
  call.event_name = "OuterCode";
  call.sender = &outer_sender_;
  Variant result;
  call.result = &result;
  env_->ExecuteCode(
      "begin Log(EventName); try Nest('begin Log(EventName); raise ''inner'' end') except Log('caught') end; "
      "Log(EventName); Result := Nest('Result := 5') end",
      call);
  EXPECT_EQ(log_, "OuterCode;NestedCode;caught;OuterCode;");
  EXPECT_EQ(result.ToString(), "5");
  EXPECT_EQ(env_->RunDepth(), 0);
  EXPECT_EQ(env_->Context().sender, nullptr);
}

TEST_P(OvraEnvironmentOnSqlite, ARestartRequestEndsTheRunWithRestartEditor) {
  try {
    env_->ExecuteCode("begin Log('done'); Restart end", Call("menu item"));
    FAIL() << "no restart";
  } catch (const CancelException& e) {
    EXPECT_EQ(e.Message(), "Restart Editor");
    EXPECT_EQ(e.Source(), "qvdesk");
    EXPECT_EQ(static_cast<std::uint32_t>(e.ErrorCode()), 0x80000000u);
  }
  EXPECT_EQ(log_, "done;");
  // The next run does not restart.
  EXPECT_EQ(Run("Result := 1"), "1");
}

TEST_P(OvraEnvironmentOnSqlite, ARunInsideASandboxedRunCannotReadPasswords) {
  EXPECT_EQ(Run("Result := Password"), Session().ConfigDatabase()->Password());
  errors_.shown.clear();
  // Sandboxed: refused. A run nested in it, though not asked to be sandboxed, is refused too.
  env_->ExecuteSandboxed(
      "begin Log(InSandbox); try Log(Password) except Log('refused') end; "
      "Log(Nest('try Result := Password except Result := ''refused nested'' end')) end",
      Call("sandboxed"));
  EXPECT_EQ(log_, "True;refused;refused nested;") << ::testing::PrintToString(trace_.calls);
  EXPECT_FALSE(env_->Sandboxed());
  EXPECT_FALSE(Session().RunningSandboxedScript());
  // After the sandboxed run the same read works again.
  EXPECT_EQ(Run("Result := Password"), Session().ConfigDatabase()->Password());
  EXPECT_TRUE(errors_.shown.empty());
}

TEST_P(OvraEnvironmentOnBackends, LoadScriptReadsOneRowAndThenTheCache) {
  bool read_only = true;
  std::string code;
  TOvraProcObj* proc = nullptr;
  trace_.calls.clear();
  env_->LoadScript("FeeWithTax", read_only, code, proc);
  ASSERT_NE(proc, nullptr);
  EXPECT_FALSE(read_only);
  EXPECT_EQ(code, "Result := @1 + @1 * @2 / 100");
  EXPECT_EQ(proc->Snippet()->GetSubProject(), "Billing/Fees");
  EXPECT_EQ(proc->Snippet()->GetKey(), "FeeWithTax");
  EXPECT_EQ(proc->ParentProc(), env_->FolderProc("Billing/Fees"));
  EXPECT_EQ(env_->FolderProc("Billing/Fees")->ParentProc(), env_->FolderProc("Billing"));
  EXPECT_TRUE(env_->HasSubProjectColumn());
  EXPECT_EQ(trace_.Count("new Loading Ovra Script 'FeeWithTax' from database"), 1);

  // A cached name asks no database, in any letter case.
  trace_.calls.clear();
  TOvraProcObj* again = nullptr;
  env_->LoadScript("feewithtax", read_only, code, again);
  EXPECT_EQ(again, proc);
  EXPECT_EQ(trace_.calls.size(), 0u);

  Variant result;
  TScriptCall call = Call("fee", &result);
  call.args = {Variant(200), Variant(10)};
  env_->LoadAndExecute("FeeWithTax", call);
  EXPECT_EQ(result.ToString(), "220");
  EXPECT_EQ(env_->ScriptNumber("FeeWithTax"), 1);

  // Unknown: raised although the run is protected; an empty name finds nothing.
  try {
    env_->LoadAndExecute("NoSuchScript", Call("x"));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Script with name 'NoSuchScript' was not found.");
  }
  env_->LoadScript("", read_only, code, proc);
  EXPECT_EQ(proc, nullptr);
  // The configuration's own stored-script values go through the same path.
  EXPECT_EQ(static_cast<IOvraScriptEnvironment*>(env_)->LoadAndExecute(nullptr, "FirmGreeting", "value", "Caption"),
            "Welcome to Whitfield Harlow LLP");
}

TEST_P(OvraEnvironmentOnBackends, ClearingAndShuttingDownReleaseCacheAndSites) {
  Variant result;
  TScriptCall call = Call("caption", &result);
  call.args = {Variant("Smith"), Variant("Lease")};
  env_->LoadAndExecute("MatterCaption", call);
  EXPECT_EQ(result.ToString(), "Smith - Lease");
  EXPECT_EQ(env_->SiteCount(), 1);
  env_->ShutdownSites();
  EXPECT_EQ(env_->SiteCount(), 0);
  EXPECT_TRUE(env_->ScriptCache().empty());
  // The script loads again and runs in a new engine; it keeps its number.
  env_->LoadAndExecute("MatterCaption", call);
  EXPECT_EQ(result.ToString(), "Smith - Lease");
  EXPECT_EQ(env_->ScriptNumber("MatterCaption"), 1);
  EXPECT_EQ(EnvironmentOf(&Session()), env_);
  env_->ReleaseEnvironment();
  env_ = nullptr;
  EXPECT_EQ(EnvironmentOf(&Session()), nullptr);
  EXPECT_EQ(Session().ScriptEnvironment(), nullptr);
}

TEST_P(OvraEnvironmentOnSqlite, EventHooksRunThroughTheirOwnCompiledText) {
  // Two hooks of one event name in one session: each runs its own text.
  TOvraProc first("BeforeCommitCode", "Log('first')", nullptr);
  TOvraProc second("BeforeCommitCode", "Log('second')", nullptr);
  TScriptCall call = Call("grid before commit");
  call.event_name = "BeforeCommitCode";
  env_->ExecuteProcProtected(&first, call);
  env_->ExecuteProcProtected(&second, call);
  env_->ExecuteProcProtected(&first, call);
  EXPECT_EQ(log_, "first;second;first;");
  // A changed text runs the next time, also one that differs in letter case only.
  first.SetSource("Log('FIRST')");
  env_->ExecuteProcProtected(&first, call);
  EXPECT_EQ(log_, "first;second;first;FIRST;");
  EXPECT_TRUE(errors_.shown.empty()) << errors_.shown.front();
}

TEST_P(OvraEnvironmentOnSqlite, TheProcedureObjectRunsThroughDispatchIdZeroAsAMethodOnly) {
  int flushes = 0;
  TDeferredReleaseHook previous = SetDeferredReleaseHook([&] { ++flushes; });
  TOvraProcObj* proc = Keep(NewOvraProc(env_, "Result := @1 + 1", "Plus", "", "", "", ""));
  Variant arg(41);
  DISPPARAMS params;
  params.rgvarg = &arg;
  params.cArgs = 1;
  Variant result;
  EXCEPINFO info;
  EXPECT_EQ(proc->Invoke(0, GUID_NULL, 0, DISPATCH_PROPERTYGET, &params, &result, &info, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(proc->Invoke(5, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &info, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(flushes, 0);
  ASSERT_EQ(proc->Invoke(0, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &info, nullptr), S_OK);
  EXPECT_EQ(result.ToString(), "42");
  EXPECT_EQ(flushes, 1);
  // A failing run flushes too; a text that does not compile does not run, so nothing is flushed.
  TOvraProcObj* failing = Keep(NewOvraProc(env_, "Raise 'no'", "Failing", "", "", "", ""));
  EXPECT_EQ(failing->Invoke(0, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &info, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(flushes, 2);
  TOvraProcObj* broken = Keep(NewOvraProc(env_, "Result := (", "Broken", "", "", "", ""));
  EXPECT_NE(broken->Invoke(0, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &info, nullptr), S_OK);
  EXPECT_EQ(flushes, 2);
  // A .NET script never compiles on this platform, each time with the same text.
  TOvraProcObj* net = Keep(NewOvraProc(env_, "@platform .NET\r\nreturn 1;", "Net", "", "", "", ""));
  for (int i = 0; i < 2; ++i) {
    EXCEPINFO net_info;
    EXPECT_EQ(net->Invoke(0, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &net_info, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(net_info.bstrDescription.str(), "Unable to load CLR");
    EXPECT_EQ(static_cast<std::uint32_t>(net_info.scode), 0x80000001u);
  }
  SetDeferredReleaseHook(previous);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_P(OvraEnvironmentOnSqlite, TheAuthenticationScriptRunsSandboxedAndRaises) {
  InstallScriptHostServices();
  IAuthenticationScriptHost* host = AuthenticationScriptHost();
  ASSERT_NE(host, nullptr);
  TQvDatabase& database = *Session().ConfigDatabase();
  EXPECT_EQ(
      host->RunAuthenticationScript(database, "try Result := Password except Result := @1 + '/' + @2 end", "dana", "pw")
          .ToString(),
      "dana/pw");
  EXPECT_THROW(host->RunAuthenticationScript(database, "Raise 'refused'", "dana", "pw"), EOleException);
  EXPECT_FALSE(env_->Sandboxed());
  // A plain session has no alias list: its server was not chosen by the user.
  EXPECT_FALSE(host->ServerChosenByUser(database));
  UninstallScriptHostServices();
  EXPECT_EQ(AuthenticationScriptHost(), nullptr);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A run disables the main windows only once it processes events, and then until the outermost
// run ends.
TEST_P(OvraEnvironmentOnSqlite, ARunDisablesTheMainWindowsOnlyWhenItEntersTheEventLoop) {
  testing_support::GuiApplication();
  testing_support::TTestMainWindowList list;
  testing_support::TTestMainWindow window;
  list.Windows = {&window};
  window.show();
  std::vector<bool> enabled;
  ovra_->Functions->Member("Probe", [&](std::vector<Variant>&, bool) {
    enabled.push_back(window.isEnabled());
    return Variant();
  });
  ovra_->Functions->Member("PumpEvents", [&](std::vector<Variant>&, bool) {
    EnterEventLoopInScriptRun();
    return Variant();
  });
  Run("Probe");
  Run("begin Probe; Nest('begin PumpEvents; Probe end'); Probe end");
  EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, false}));
  EXPECT_TRUE(window.isEnabled());
  EXPECT_FALSE(ScriptRunHoldsModalState());
  // Outside a run nothing is disabled.
  EnterEventLoopInScriptRun();
  EXPECT_TRUE(window.isEnabled());
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The cache refresh: rows update or join the cache, a deleted row's script leaves it, and the
// cache file's records come back as they were written.
TEST_P(OvraEnvironmentOnBackends, PopulatingTheCacheFollowsTheTableAndTheCacheFileRecords) {
  env_->PopulateCache(true);
  // The demo's stored scripts: MatterCaption, FeeWithTax, FirmGreeting, Test utility step and
  // the two tickler routines.
  ASSERT_EQ(env_->ScriptCache().size(), 6u);
  TOvraProcObj* fee = env_->CachedScript("FeeWithTax");
  ASSERT_NE(fee, nullptr);
  EXPECT_EQ(fee->ParentProc(), env_->FolderProc("Billing/Fees"));
  const int number = env_->ScriptNumber("MatterCaption");
  Exec("update PropertyScript set script = 'Result := 1' where script_name = 'FeeWithTax'");
  Exec("delete from PropertyScript where script_name = 'MatterCaption'");
  env_->PopulateCache(true);
  EXPECT_EQ(env_->CachedScript("FeeWithTax"), fee);
  EXPECT_EQ(fee->Snippet()->GetCode(), "Result := 1");
  EXPECT_EQ(env_->CachedScript("MatterCaption"), nullptr);
  EXPECT_EQ(env_->ScriptNumber("MatterCaption"), number);

  const std::vector<IOvraScriptCache::TEntry> entries = env_->Entries();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].name, "FeeWithTax");
  EXPECT_EQ(entries[0].record.key_value, "FeeWithTax");
  EXPECT_EQ(entries[0].record.inherited_path, "Billing/Fees");
  env_->ClearScriptCache();
  env_->MarkAllNotLoaded();
  for (const IOvraScriptCache::TEntry& e : entries) env_->LoadEntry(e.name, e.record);
  env_->RemoveNotLoaded();
  Variant result;
  TScriptCall call = Call("fee", &result);
  env_->LoadAndExecute("FeeWithTax", call);
  EXPECT_EQ(result.ToString(), "1");
  EXPECT_EQ(env_->Entries().size(), 5u);
}

// Every script of the demo configuration is in the language: the scripts of its component
// properties (each property the components read as code), read as a component reads its
// property values ("#" and two hexadecimal digits stand for a character), and its stored scripts.
TEST_P(OvraEnvironmentOnSqlite, EveryScriptOfTheDemoConfigurationParses) {
  auto scripts = Query(
      "select c.component_name, p.property_name, cp.property_value from ComponentProperty cp "
      "join Property p on p.property_key = cp.property_key join Component c on c.component_key = cp.component_key "
      "where p.property_name like '%Code' or p.property_name in ('DropQuery', 'DropExecute', 'DragAddData', "
      "'InitializeField', 'BeforeField', 'AfterField', 'WhenFieldChanges', 'ChildNotebookClosed', "
      "'OnLaunchNotebook', 'OnLaunchRelationNotebook', 'WoxPopulate', 'WoxUpload', 'ResolveLoginName') "
      "union all select 'PropertyScript', script_name, script from PropertyScript");
  const auto as_read = [](const std::string& component, const std::string& source) {
    return component == "PropertyScript" ? source : DecodePropertyEscapes(source);
  };
  scripts->Open();
  int parsed = 0;
  for (; !scripts->Eof(); scripts->Next()) {
    const std::string source = scripts->Fields()[2].Value().IsNull() ? "" : scripts->Fields()[2].Value().ToString();
    if (source.empty()) continue;
    const std::string read = as_read(scripts->Fields()[0].Value().ToString(), source);
    // A "#13" meant as a character comes out of the expansion as a control character, which
    // the compiler refuses.
    EXPECT_EQ(std::count_if(
                  read.begin(), read.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n'; }),
              0)
        << scripts->Fields()[0].Value().ToString() << " " << scripts->Fields()[1].Value().ToString() << ": " << source;
    const TOvraParse parse = ParseOvraScript(read);
    EXPECT_TRUE(parse.Ok) << scripts->Fields()[0].Value().ToString() << " " << scripts->Fields()[1].Value().ToString()
                          << ": " << SyntaxErrorText(parse) << "\n"
                          << source;
    ++parsed;
  }
  EXPECT_GT(parsed, 0) << "the demo has scripts";
}

}  // namespace
}  // namespace qv
