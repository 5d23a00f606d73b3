// Building a session's system component on the demo configuration: the login identity from the
// Personnel and relation tables or from the configured login SQL, the failures that leave the
// session without a system component, the local overrides, the variables and the Connect text.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "config/system_component.h"
#include "database/connection/qv_database.h"
#include "foundation/modal_message.h"
#include "platform/com/error_info.h"
#include "platform/midas/data_packet.h"
#include "platform/registry/registry.h"
#include "platform/rtl/format_settings.h"
#include "tests/config/config_test_support.h"

namespace qv {
namespace {

using testing_support::DemoConfigurationTest;
using testing_support::OnEveryBackend;

// The local overrides live under this key. The tests delete it whole, so no value of one test
// reaches the next.
constexpr const char* kOverridesKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Properties\\DaSystem";

// One recorded message box, holding the parts that the failure tests compare.
struct TBox {
  std::string text;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
};

// Adds two things to the demo configuration: message boxes are recorded and answered instead of
// shown, and the local overrides start out empty. Tests normally prepare the tables first, then
// call LoggedInSession, then Load.
class SystemLoginTest : public DemoConfigurationTest {
protected:
  void SetUp() override {
    DemoConfigurationTest::SetUp();
    // A skip or a fatal failure in the base SetUp leaves only that function, so this one has to
    // check for itself before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    TModalMessageHandlers handlers;
    // Answering with mrAbort at once keeps a failing login from waiting for somebody to press a
    // button.
    handlers.MessageDlg = [this](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
      boxes_.push_back({text, type, buttons});
      return static_cast<int>(mrAbort);
    };
    previous_boxes_ = SetModalMessageHandlers(handlers);
    // Overrides left behind by an interrupted run would change the properties that the next load
    // produces.
    ClearOverrides();
  }
  void TearDown() override {
    // The recording handler captures this fixture, so it must be replaced before the fixture is
    // destroyed.
    SetModalMessageHandlers(previous_boxes_);
    ClearOverrides();
    DemoConfigurationTest::TearDown();
  }

  static void ClearOverrides() {
    TRegistry registry;
    registry.DeleteKey(kOverridesKey);
  }
  static void WriteOverride(const std::string& name, const Variant& value) {
    TRegistry registry;
    // A failed ASSERT returns from this helper only, and the calling test carries on.
    ASSERT_TRUE(registry.OpenKey(kOverridesKey, true));
    // Text becomes a string value and anything else an integer, so tests write a boolean override
    // as 0 or 1.
    if (value.IsString())
      registry.WriteString(name, value.ToString());
    else
      registry.WriteInteger(name, value.ToInt());
  }

  // A session of `login` (the program's own login) with the demo templates loaded.
  TQvConfiguration& LoggedInSession(const std::string& login) {
    // The templates are read here, so a test must change the configuration tables before this
    // call. The system component does not exist yet, which leaves room to set the database's
    // fields before Load.
    TQvConfiguration& session = NewSession();
    session.ConfigDatabase()->SetAuthentication(authQuorviaDES);
    session.SetLoginName(login);
    session.ComponentsConfig().LoadComponentTemplates(session, false);
    return session;
  }
  // Meant for logins that should succeed: the expectation does not stop the test, and the object
  // is dereferenced right after it. Tests of a refused login call LoadSystemComponent directly.
  TSystemComponent& Load(TQvConfiguration& session) {
    LoadSystemComponent(session);
    EXPECT_TRUE(session.SystemComponentObject());
    return *session.SystemComponentObject();
  }
  // Adds the property's name and then its value on the system component. `cpk` is the key of the
  // value row; the tests take keys from 9901 up, so their rows can be deleted again without
  // touching the demo's own.
  void SetSystemProperty(int property_key, const std::string& name, const std::string& value, int cpk) {
    AddPropertyName(property_key, name);
    AddProperty(cpk, kSystemComponentKey, property_key, value);
  }
  // Kinds 1 and 100 are fixed here, so each row ties a user to a direct group. The relation type
  // and the sort order are the parameters that decide where the group lands in the identity list.
  void AddMembership(int key, int user, int group, int relation_type, int sort_order) {
    Exec(
        "insert into Relation (relation_key, object1_key, object1_kind, object2_key, object2_kind, "
        "relation_type_key, sort_order) values (" +
        std::to_string(key) + ", " + std::to_string(user) + ", 1, " + std::to_string(group) + ", 100, " +
        std::to_string(relation_type) + ", " + std::to_string(sort_order) + ")");
  }
  // The test's own query, after the sessions' stored procedures made their engine session the
  // current one.
  Variant TestScalar(const std::string& sql) {
    Sessions().SetCurrentSession(nullptr);
    return Scalar(sql);
  }
  // Reduces the entries to pairs of key and kind, which EXPECT_EQ can compare as one list, order
  // included.
  static std::vector<std::pair<int, int>> Identity(const TSystemComponent& system) {
    std::vector<std::pair<int, int>> result;
    for (const TAccessEntry& e : system.LoginIdentity()) result.emplace_back(e.key, e.kind);
    return result;
  }

  // Grows throughout a test, so a loop over several logins has to clear it before each load.
  std::vector<TBox> boxes_;

private:
  TModalMessageHandlers previous_boxes_;
};

using SystemLoginOnBackends = OnEveryBackend<SystemLoginTest>;
// Runs each test of the suite once for every backend that ConfigBackends returns, with the backend
// in the test's name.
INSTANTIATE_TEST_SUITE_P(Demo, SystemLoginOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

// The user's groups come in the query's sort order, the group relation first; the login's
// fields are those of the main database.
TEST_P(SystemLoginOnBackends, TheIdentityListIsTheUserThenTheGroupsByRelationTypeAndSortOrder) {
  // The new rows tell the two sort keys apart. Group 104 has sort order 0 but relation type 2, and
  // group 101 has sort order 9 but type 1. Sorting by sort order alone would put 104 ahead of 101;
  // with the type first, 101 comes before 104.
  Exec("insert into RelationType values (2, 'Team', 'team')");
  Exec("insert into Personnel (object_key, object_kind, full_name) values (104, 100, 'Litigation')");
  AddMembership(10, 2, 104, 2, 0);  // another relation type: after the groups
  AddMembership(11, 2, 101, 1, 9);  // a later group of the group relation
  TQvConfiguration& session = LoggedInSession("MHarlow");
  // Set between the two steps, because the load is what copies the database's login fields into
  // the component.
  session.ActiveDatabase()->SetDatabaseUsername("dbuser");
  TSystemComponent& system = Load(session);
  EXPECT_EQ(Identity(system), (std::vector<std::pair<int, int>>{{2, 1}, {102, 100}, {101, 100}, {104, 100}}));
  EXPECT_EQ(system.GetUserKey(), 2);
  EXPECT_EQ(system.GetGroupKey(), 102);
  // The login was typed "MHarlow"; the component holds it in lower case.
  EXPECT_EQ(system.UserName(), "mharlow");
  EXPECT_EQ(system.userEntityKey_, 2);
  EXPECT_EQ(system.permissionsMask_, 511);
  EXPECT_EQ(system.configurationDB_, "Config");
  EXPECT_EQ(system.DatabaseUserName(), "dbuser");
  EXPECT_EQ(system.Authentication(), authQuorviaDES);
  EXPECT_TRUE(system.GetIsAdministrator());  // AdminGroupKey 101
  EXPECT_EQ(session.System(), &system);
  EXPECT_EQ(session.SystemComponent(), static_cast<IConnectionOptions*>(&system));
  EXPECT_TRUE(boxes_.empty());
  // A second load keeps the component.
  LoadSystemComponent(session);
  // Comparing addresses shows that the component was kept and not rebuilt with equal values, so
  // references taken earlier stay good.
  EXPECT_EQ(session.SystemComponentObject(), &system);
}

// Without a configured group relation the one "grp" relation type is found and kept in the
// template list.
TEST_P(SystemLoginOnBackends, TheGroupRelationTypeIsLookedUpWhenNoneIsConfigured) {
  // Takes away the configured key, which would otherwise be used without any lookup. The next
  // statements leave type 7 as the only one with control "grp" and move the memberships to it, so
  // the user still has a group to find.
  Exec("delete from ComponentProperty where component_key = 900000 and property_key = 9030");
  Exec("update RelationType set control = 'old'");
  Exec("insert into RelationType values (7, 'Members', 'grp')");
  Exec("update Relation set relation_type_key = 7");
  TQvConfiguration& session = LoggedInSession("tbennett");
  TSystemComponent& system = Load(session);
  EXPECT_EQ(system.GroupRelationTypeKey(), 7);
  EXPECT_EQ(Identity(system), (std::vector<std::pair<int, int>>{{4, 1}, {103, 100}}));
  EXPECT_EQ(session.Templates()->FindByName("System").GetPropertyValue(&session, "GroupRelationTypeKey"), "7");
}

// Every failure of the login resolution raises its text after the box due and leaves the
// session without a system component.
TEST_P(SystemLoginOnBackends, AFailedLoginLeavesNoSystemComponent) {
  // `setup` holds the statements that break the configuration for one case. They run after the
  // common state has been rebuilt and before the session reads it.
  struct TCase {
    const char* what;
    std::string login;
    std::vector<std::string> setup;
    std::string message;
    std::string box;  // empty: no box
  };
  // The title is shared by all the tests of the process, so it is remembered here and set again
  // after the loop. The expected box text is built on the replacement.
  const std::string title = SessionHooks().ApplicationTitle;
  SessionHooks().ApplicationTitle = "Demo Desk";
  const std::string unauthorized = "You are not an authorized user of Demo Desk.";
  // The number at the end of a message tells the failures apart: 21 for no Personnel row, 23 for
  // no group relation type and 24 for more than one. The last two are reported by the exception
  // alone, without a box.
  const std::vector<TCase> cases = {
      {"no Personnel row", "nobody", {}, "Invalid login credentials. Unable to log in. (21)", unauthorized},
      {"no group",
       "tbennett",
       {"delete from Relation where object1_key = 4"},
       "The user tbennett was not assigned to any groups.",
       unauthorized},
      {"no group relation type",
       "tbennett",
       {"delete from ComponentProperty where component_key = 900000 and property_key = 9030",
        "update RelationType set control = 'x'"},
       "Invalid login credentials. Unable to log in. (23)",
       ""},
      {"two group relation types",
       "tbennett",
       {"delete from ComponentProperty where component_key = 900000 and property_key = 9030",
        "insert into RelationType values (2, 'Also groups', 'grp')"},
       "Invalid login credentials. Unable to log in. (24)",
       ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages the tables, so every round first restores the same state: one "grp"
    // relation type with key 1, one membership for each of users 1 to 4, and the configured
    // relation key.
    Exec("delete from Relation");
    Exec("delete from RelationType where relation_type_key <> 1");
    Exec("update RelationType set control = 'grp'");
    // User 1 goes to group 101, users 2 and 3 to 102, and user 4, the "tbennett" of the cases, to
    // 103. The user's number doubles as the relation key.
    for (int user = 1; user <= 4; ++user) AddMembership(user, user, user == 1 ? 101 : user == 4 ? 103 : 102, 1, 0);
    // An earlier case may or may not have removed this row, so it is deleted in either event
    // before being added under its fixed key 3.
    Exec("delete from ComponentProperty where component_key = 900000 and property_key = 9030");
    AddProperty(3, kSystemComponentKey, 9030, "1");
    for (const std::string& sql : c.setup) Exec(sql);
    boxes_.clear();
    // A new session for each case loads its templates after the setup statements, so it sees the
    // changed configuration.
    TQvConfiguration& session = LoggedInSession(c.login);
    try {
      LoadSystemComponent(session);
      ADD_FAILURE() << "no exception";
    } catch (const ESystemException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(session.SystemComponentObject(), nullptr);
    if (c.box.empty()) {
      EXPECT_TRUE(boxes_.empty());
    } else {
      // Has to be an ASSERT, since the next lines index the first element.
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].text, c.box);
      EXPECT_EQ(boxes_[0].type, mtError);
      EXPECT_EQ(boxes_[0].buttons, MsgDlgButton(mbAbort));
    }
  }
  SessionHooks().ApplicationTitle = title;
}

// Two Personnel rows of one login are an account set up wrongly.
TEST_P(SystemLoginOnBackends, TwoPersonnelRowsOfOneLoginAreRefused) {
  if (!OnSqlite()) GTEST_SKIP() << "the demo's login names are unique; SQLite can copy the table without that";
  // "create table as select" copies columns and rows but not the unique constraint. Copying out
  // and back therefore leaves a table of the same name that accepts a second "tbennett".
  Exec("create table PersonnelCopy as select * from Personnel");
  Exec("drop table Personnel");
  Exec("create table Personnel as select * from PersonnelCopy");
  Exec("insert into Personnel (object_key, object_kind, login_name) values (40, 1, 'tbennett')");
  TQvConfiguration& session = LoggedInSession("tbennett");
  try {
    LoadSystemComponent(session);
    ADD_FAILURE() << "no exception";
  } catch (const ESystemException& e) {
    EXPECT_EQ(e.Message(), "Invalid login credentials. Unable to log in. (22)");
  }
  EXPECT_EQ(session.SystemComponentObject(), nullptr);
  ASSERT_EQ(boxes_.size(), 1u);
  // A doubled account gets its own wording, unlike the "not an authorized user" box for a login
  // that has no row at all.
  EXPECT_EQ(boxes_[0].text, "This account is not configured properly.  Please see your system administrator");
  EXPECT_EQ(boxes_[0].buttons, MsgDlgButton(mbAbort));
}

// The configured SQL finds the user, the direct groups and the parent groups by level; the
// login names are bound as parameters.
TEST_P(SystemLoginOnBackends, TheLoginSqlFindsTheUserAndTheGroupsAndTheirParents) {
  Exec("create table GroupParent (child_key integer, parent_key integer)");
  Exec("insert into GroupParent values (102, 110)");
  Exec("insert into GroupParent values (110, 111)");
  Exec("insert into GroupParent values (111, 102)");  // a cycle ends where it began
  // The user's key, mask, entity and name all come from the columns of this one row. The two
  // conditions may both match, but they must not select more than one row, since a second would be
  // refused.
  SetSystemProperty(9901, "LoginSQL",
                    "select object_key, permissions_mask, entity_key, login_name from Personnel "
                    "where login_name = :login_name or login_name = :database_login_name_pc",
                    9901);
  SetSystemProperty(9902, "GroupSQL",
                    "select object2_key from Relation where object1_key = :object_key and "
                    "object1_kind = 1 and object2_kind = 100",
                    9902);
  // Asked again for each group found, with that group's key as the parameter, so the parents are
  // climbed one level at a time.
  SetSystemProperty(9903, "RelatedGroupSQL", "select parent_key from GroupParent where child_key = :parent_group_key",
                    9903);
  TQvConfiguration& session = LoggedInSession("jOkafor");
  TSystemComponent& system = Load(session);
  // The kind rises with the distance from the user: 102 is a direct group at 100, its parent 110
  // gets 101, and the next parent 111 gets 102. The parent of 111 is 102 again, which is already
  // listed, so the climb ends there.
  EXPECT_EQ(Identity(system), (std::vector<std::pair<int, int>>{{3, 1}, {102, 100}, {110, 101}, {111, 102}}));
  EXPECT_EQ(system.UserName(), "jokafor");
  EXPECT_EQ(system.userEntityKey_, 3);
  EXPECT_TRUE(errors_.shown.empty());
}

TEST_P(SystemLoginOnBackends, TheLoginSqlFailuresLeaveNoSystemComponent) {
  struct TCase {
    const char* what;
    std::string login_sql;
    std::string group_sql;
    std::string message;  // empty: the database's error
  };
  // The "two rows" statement ignores the login and selects every Personnel row of kind 1. The "no
  // group" statement asks for a kind that no membership has.
  const std::vector<TCase> cases = {
      {"no row", "select object_key, permissions_mask from Personnel where login_name = :login_name",
       "select object2_key from Relation where object1_key = :object_key",
       "Invalid login credentials. Unable to log in. (25)"},
      {"two rows", "select object_key, permissions_mask from Personnel where object_kind = 1",
       "select object2_key from Relation where object1_key = :object_key",
       "Invalid login credentials. Unable to log in. (26)"},
      {"no group", "select object_key, permissions_mask from Personnel where login_name = :login_name",
       "select object2_key from Relation where object1_key = :object_key and object2_kind = 5",
       "The user admin was not assigned to any groups."},
      {"a failing LoginSQL", "select no_such_column from Personnel", "select 1 from Personnel", ""},
  };
  // Counted by index because only the first case logs in as somebody unknown; the others need a
  // login that exists, so that the later checks are reached.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.what);
    // The previous case left its names and values under the same keys. Both tables are cleared, or
    // the inserts below would meet them again.
    Exec("delete from ComponentProperty where component_property_key >= 9901");
    Exec("delete from Property where property_key >= 9901");
    SetSystemProperty(9901, "LoginSQL", c.login_sql, 9901);
    SetSystemProperty(9902, "GroupSQL", c.group_sql, 9902);
    TQvConfiguration& session = LoggedInSession(i == 0 ? "nobody" : "admin");
    // A flag takes the place of a failure inside the try block, since the handler accepts any
    // Exception.
    bool raised = false;
    try {
      LoadSystemComponent(session);
    } catch (const Exception& e) {
      raised = true;
      // The text of a failing statement comes from the database and differs between backends, so
      // for that case only the raising is checked.
      if (!c.message.empty()) {
        EXPECT_EQ(e.Message(), c.message);
      }
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(session.SystemComponentObject(), nullptr);
  }
}

// The ResolveLoginName script gives the login SQL's resolved names, a text or an array; a
// result of the wrong shape is reported and leaves the parameter unbound.
TEST_P(SystemLoginOnBackends, TheResolvedLoginNamesComeFromTheScript) {
  // This source is not executed: the runner installed below stands in for the script engine and
  // merely compares the text it is handed.
  SetSystemProperty(9920, "ResolveLoginName", "Result := Resolved;", 9920);
  SetSystemProperty(9921, "GroupSQL", "select object2_key from Relation where object1_key = :object_key", 9921);
  // The name is added once for all cases, while each case adds its own LoginSQL value under key
  // 9922.
  AddPropertyName(9922, "LoginSQL");
  struct TCase {
    const char* what;
    std::string parameter;
    Variant result;
    std::string error;  // empty: jokafor logs in
  };
  // The number after the parameter's name is an index from 0. In {"nobody", "jokafor"} the name
  // ending in 1 gives "jokafor"; in {"a", "b"} the name ending in 2 is past the end. Without a
  // number the script must return a plain text.
  const std::vector<TCase> cases = {
      {"a text", "resolved_login_name", Variant("jokafor"), ""},
      {"an element", "resolved_login_name1", VariantArrayOf({Variant("nobody"), Variant("jokafor")}), ""},
      {"an array for the text", "resolved_login_name", VariantArrayOf({Variant("jokafor")}),
       "ResolveLoginName returned an array even though :resolve_login_name was used."},
      {"a text for an element", "resolved_login_name0", Variant("jokafor"),
       "ResolveLoginName didn't return an array even though :resolve_login_name# was used."},
      {"beyond the array", "resolved_login_name2", VariantArrayOf({Variant("a"), Variant("b")}),
       ":resolve_login_name# is out of bounds."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Exec("delete from ComponentProperty where component_property_key = 9922");
    AddProperty(9922, kSystemComponentKey, 9922,
                "select object_key, permissions_mask from Personnel where login_name = :" + c.parameter);
    std::vector<std::vector<Variant>> calls;
    // The new runner refers to locals of this loop round, so the previous one is kept and put back
    // before the round ends.
    TResolveLoginNameRunner before =
        SetResolveLoginNameRunner([&](TSystemComponent&, TOvraProc& procedure, const std::vector<Variant>& args) {
          EXPECT_EQ(procedure.Source(), "Result := Resolved;");
          calls.push_back(args);
          return c.result;
        });
    errors_.shown.clear();
    TQvConfiguration& session = LoggedInSession("MHarlow");
    if (c.error.empty()) {
      // Key 3 is jokafor, though the session logged in as "MHarlow": the script's answer decides
      // who is looked up.
      EXPECT_EQ(Load(session).GetUserKey(), 3);
      EXPECT_TRUE(errors_.shown.empty());
    } else {
      // Any exception will do here. The wrong shape is reported through errors_, and the load then
      // fails over the parameter left without a value.
      EXPECT_ANY_THROW(LoadSystemComponent(session));
      EXPECT_EQ(errors_.shown, std::vector<std::string>{c.error});
    }
    SetResolveLoginNameRunner(std::move(before));
    // Placed after the runner has been put back, so stopping here leaves nothing behind. The count
    // also shows that the script is asked once per load.
    ASSERT_EQ(calls.size(), 1u);
    // The script receives the login twice, first in lower case and then as it was typed.
    EXPECT_EQ(calls[0][0].ToString(), "mharlow");
    EXPECT_EQ(calls[0][1].ToString(), "MHarlow");
  }
}

// A quote in a login name is a value, not SQL.
TEST_P(SystemLoginOnBackends, ALoginNameIsBoundNotQuoted) {
  // A doubled quote within an SQL literal stands for one, so the table holds o'brien. The typed
  // "O'Brien" has to match it in lower case.
  Exec("update Personnel set login_name = 'o''brien' where object_key = 4");
  TQvConfiguration& session = LoggedInSession("O'Brien");
  TSystemComponent& system = Load(session);
  EXPECT_EQ(system.GetUserKey(), 4);
  EXPECT_EQ(system.UserName(), "o'brien");
}

// The local overrides are read over DontShowDebugLog true, only where the rules allow; a
// two-digit CenturyCutoff moves to 2000 + n.
TEST_P(SystemLoginOnBackends, TheLocalOverridesAndTheCenturyCutoff) {
  {
    // This load comes before any override is written and shows the starting point. The block
    // limits `session` and `system` to it.
    TQvConfiguration& session = LoggedInSession("tbennett");
    TSystemComponent& system = Load(session);
    EXPECT_TRUE(system.dontShowDebugLog_);  // no override
    EXPECT_EQ(system.GetCenturyCutoff(), 2020);
  }
  WriteOverride("DontShowDebugLog", Variant(0));
  WriteOverride("ReportWriterPath", Variant(std::string("/opt/reports")));
  WriteOverride("ExpertMode", Variant(1));    // administrators only
  WriteOverride("MultiTasking", Variant(0));  // never
  // A name the component does not have must be passed over without making the load fail.
  WriteOverride("NoSuchProperty", Variant(1));
  WriteOverride("OvraDebugging", Variant(1));  // administrators only
  int debugging_off = 0;
  // Installed after the first load, so the counter sees only the two loads of the loop.
  TScriptDebuggingOffHook before = SetScriptDebuggingOffHook([&](TQvConfiguration&) { ++debugging_off; });
  struct TCase {
    std::string login;
    std::string cutoff;
    std::int32_t expected_cutoff;
    bool expert;
  };
  const std::vector<TCase> cases = {
      {"tbennett", "30", 2030, false}, {"admin", "1935", 2035, true},  // the setter keeps the last two digits
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.login + " " + c.cutoff);
    // Changes the stored value before LoggedInSession reads the templates; a later update would
    // not reach this session's component.
    Exec("update ComponentProperty set property_value = '" + c.cutoff +
         "' where component_key = 900000 and property_key = 9042");
    TQvConfiguration& session = LoggedInSession(c.login);
    TSystemComponent& system = Load(session);
    EXPECT_FALSE(system.dontShowDebugLog_);
    EXPECT_EQ(system.reportWriterPath_, "/opt/reports");
    EXPECT_EQ(system.expertMode_, c.expert);
    // The override asked for 0. It stays true for the administrator as well, since this property
    // cannot be overridden at all.
    EXPECT_TRUE(system.multiTasking_);
    EXPECT_EQ(system.GetCenturyCutoff(), c.expected_cutoff);
    // Both logins meet the same override of 1, but only the administrator's load accepts it.
    EXPECT_EQ(system.ovraDebugging_, c.expert);
  }
  // One call for two loads: it comes from tbennett's, where debugging stays off.
  EXPECT_EQ(debugging_off, 1);  // the administrator keeps the debugger
  SetScriptDebuggingOffHook(std::move(before));
}

TEST_P(SystemLoginOnBackends, VariablesUserBeforeGroupBeforeGlobal) {
  TQvConfiguration& session = LoggedInSession("mharlow");
  TSystemComponent& system = Load(session);
  // The global value, then the group's, then the user's win over what was there.
  system.AssignVariable("Letterhead", "firm", vsGlobal);
  EXPECT_EQ(system.DynamicVariable("Letterhead"), "firm");
  system.AssignVariable("Letterhead", "attorneys", vsPerGroup);
  EXPECT_EQ(system.DynamicVariable("Letterhead"), "attorneys");
  system.AssignVariable("Letterhead", "mine", vsPerUser);
  EXPECT_EQ(system.DynamicVariable("Letterhead"), "mine");
  system.AssignVariable("Letterhead", "mine, changed", vsPerUser);
  EXPECT_EQ(system.DynamicVariable("Letterhead"), "mine, changed");
  // Four assignments leave three rows, one for each storage, because the second per-user
  // assignment replaced the first. All of them share the single type row of the name.
  EXPECT_EQ(TestScalar("select count(*) from QvVariable").ToInt(), 3);
  EXPECT_EQ(TestScalar("select count(*) from QvVariableType").ToInt(), 1);
  // An unknown name gives an empty text and no exception.
  EXPECT_EQ(system.DynamicVariable("Unknown"), "");

  // The cache holds the first value it read for the life of the component (each assignment
  // fills in the names it lacks).
  system.DefineSystemVariable("Greeting", "hello", vsGlobal, false);
  // The cache finds names in any case.
  EXPECT_EQ(system.StaticVariable("GREETING"), "hello");
  EXPECT_EQ(system.StaticVariable("letterhead"), "firm");  // cached by the first assignment
  system.AssignVariable("Letterhead", "third", vsPerUser);
  // Reloading does not replace a name that is already cached, so StaticVariable still says "firm".
  // DynamicVariable reads the tables and sees "third".
  system.ReloadVariables();
  EXPECT_EQ(system.StaticVariable("Letterhead"), "firm");
  EXPECT_EQ(system.DynamicVariable("Letterhead"), "third");

  // Another user of the group sees the group's value; a name with a quote is a value.
  TQvConfiguration& other = LoggedInSession("jokafor");
  TSystemComponent& colleague = Load(other);
  EXPECT_EQ(colleague.DynamicVariable("Letterhead"), "attorneys");
  colleague.AssignVariable("it's", "quoted", vsGlobal);
  EXPECT_EQ(colleague.DynamicVariable("it's"), "quoted");
}

TEST_P(SystemLoginOnBackends, EncryptedVariablesAreStoredEncryptedAndReadBackPlain) {
  TQvConfiguration& session = LoggedInSession("admin");
  TSystemComponent& system = Load(session);
  struct TCase {
    std::string name;
    std::int32_t storage;
    bool aes;
  };
  // The storage value combines the scope with the AES flag. The second variable lacks the flag,
  // and its stored text must still not show the plain value.
  for (const TCase& c : {TCase{"ApiKey", vsGlobal | vsEncryptWithAES, true}, TCase{"OldKey", vsPerUser, false}}) {
    SCOPED_TRACE(c.name);
    system.DefineSystemVariable(c.name, "default secret", c.storage, true);
    // The quote and the semicolon in the value check that it passes through encryption and SQL
    // unchanged.
    system.AssignVariable(c.name, "s3cret;'value", c.storage);
    const std::string stored = TestScalar(
                                   "select v.variable_value_store from QvVariable v, QvVariableType t where "
                                   "v.variable_type_key = t.variable_type_key and t.name = '" +
                                   c.name + "'")
                                   .ToString();
    // rfind with position 0 can match only at the very start, which makes it a test for the
    // prefix.
    EXPECT_EQ(stored.rfind("aes:", 0) == 0, c.aes) << stored;
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_EQ(system.DynamicVariable(c.name), "s3cret;'value");
    EXPECT_EQ(system.StaticVariable(c.name), "default secret");  // cached when defined
  }
  // Loading the component made its own engine session the current one; the test's statement needs
  // that undone first, as in TestScalar.
  Sessions().SetCurrentSession(nullptr);
  // Only the global "ApiKey" row has no personnel key. "OldKey" is stored per user and keeps its
  // value.
  Exec("update QvVariable set variable_value_store = 'aes:bm90IGNpcGhlcg==' where personnel_key is null");
  // EXPECT_THROW sees only the type, so the inner handler compares the message and then throws
  // again for the outer check.
  EXPECT_THROW(
      {
        try {
          system.DynamicVariable("ApiKey");
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(),
                    "AES Decryption failed. Notify your administrator to make sure you have AES available.");
          throw;
        }
      },
      Exception);
}

// The Connect text is built from the main database once, its values braced where they hold
// ";", "=" or braces; sandboxed scripts never see it.
TEST_P(SystemLoginOnBackends, TheConnectTextIsBuiltFromTheMainDatabase) {
  TQvConfiguration& session = LoggedInSession("admin");
  TQvDatabase& db = *session.ActiveDatabase();
  // Each field tests one rule of the text: a plain value, one with ";" and one with both "}" and
  // "=".
  db.SetServer("srv");
  db.SetDatabaseUsername("sa;x");
  db.SetDatabasePassword("p}w=1");
  TSystemComponent& system = Load(session);
  // Plain "srv" stays bare and "sa;x" is put in braces. In "p}w=1" the inner brace is doubled
  // before the whole is enclosed, giving {p}}w=1}, so a reader can tell it from the closing one.
  const std::string built = "DSN=srv;UID={sa;x};PWD={p}}w=1};DSQ=" + db.Database();
  EXPECT_EQ(system.GetConnect(), built);
  // Changed after the first read: the published property must return the text already built, not
  // one with the new user name.
  db.SetDatabaseUsername("changed");
  EXPECT_EQ(GetPropValue(system, "Connect").ToString(), built);  // kept
}

// ReportWriter names a file component whose blob the disk cache holds; WordProcessor none.
TEST_P(SystemLoginOnBackends, TheToolPathsAreTheLocalFilesOfTheirFileComponents) {
  // The path is reached in steps: ReportWriter holds the component key 700, that component's
  // FileName says "writer.bin", and the PropertyFile row of that name holds the content. All the
  // rows must be in place before the load, which writes the local file.
  AddComponent(700, "Report Writer File", 0, 16);
  AddPropertyName(9910, "FileType");
  AddProperty(9911, 700, 9910, "B");
  AddPropertyName(9912, "FileName");
  AddProperty(9913, 700, 9912, "writer.bin");
  SetSystemProperty(9914, "ReportWriter", "700", 9914);
  Exec("insert into PropertyFile values ('writer.bin', '00000000', 'report writer', null)");
  TQvConfiguration& session = LoggedInSession("admin");
  TSystemComponent& system = Load(session);
  // The cache directory depends on the machine, so only the part after the last slash is compared.
  EXPECT_EQ(system.reportWriterPath_.substr(system.reportWriterPath_.rfind('/') + 1), "writer.bin");
  // Binary mode keeps the bytes as they are, so the comparison covers the exact content of the
  // blob.
  std::ifstream in(system.reportWriterPath_, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "report writer");
  // No WordProcessor key was configured, and that leaves an empty path instead of an error.
  EXPECT_EQ(system.wordProcessorPath_, "");
  // Setting the key of no file component clears the path again.
  system.SetReportWriter(0);
  EXPECT_EQ(system.reportWriterPath_, "");
}

// Needs neither the demo configuration nor a login: a component built straight from an empty
// template is enough to show the refusal, so this test runs once and not per backend.
TEST(SystemComponentConnect, SandboxedScriptsAreRefusedTheConnectText) {
  class TSandboxedSession : public TQvConfiguration {
  public:
    bool RunningSandboxedScript() const override { return true; }
  };
  // Declared before the component that is given its address, so it is destroyed after it.
  TSandboxedSession session;
  auto system = std::make_unique<TSystemComponent>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = &session;
  build.key_list = &keys;
  system->CreateFromTemplate(build);
  // Caught by hand so that the error code can be compared: it has to be E_ACCESSDENIED, the same
  // as for the single credentials.
  try {
    system->GetConnect();
    ADD_FAILURE() << "no exception";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), E_ACCESSDENIED);
  }
}

}  // namespace
}  // namespace qv
