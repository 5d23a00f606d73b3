// The system component's login identity, local-override rules, fiscal year and credentials, and
// the escaping of script identifiers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "platform/com/error_info.h"
#include "platform/rtl/format_settings.h"
#include "tests/database/connection/session_doubles.h"

namespace qv {
namespace {

// Reports a running sandboxed script although none runs, so an ordinary property read takes the
// refusal path.
class TSandboxedSession : public TQvConfiguration {
public:
  bool RunningSandboxedScript() const override { return true; }
};

class SystemComponentTest : public ::testing::Test {
protected:
  // A system component sets the process's two-digit-year window; the next test gets it back.
  TFormatSettingsOverride keep_settings_{FormatSettings()};

  // Builds a component through CreateFromTemplate without any login: its access list starts empty
  // and each test fills it with AppendAccess. The session may be null, and the caller keeps owning
  // it.
  std::unique_ptr<TSystemComponent> Fresh(TQvConfiguration* session = nullptr) {
    auto c = std::make_unique<TSystemComponent>();
    std::vector<std::int32_t> keys;
    TComponentBuild build;
    build.session = session;
    build.key_list = &keys;
    c->CreateFromTemplate(build);
    return c;
  }
};

TEST_F(SystemComponentTest, ConstructionDefaults) {
  auto system = Fresh();
  EXPECT_EQ(system->primaryGroupIndex_, 1);
  EXPECT_EQ(system->openNameChars_, 3);
  EXPECT_TRUE(system->multiTasking_);
  EXPECT_FALSE(system->showDebugSql_ || system->showDML_ || system->showSelects_);
  EXPECT_EQ(system->AdminGroupKey(), 4);
  EXPECT_EQ(system->AccessCount(), 0);
  // -1 is the answer for "no such entry": with an empty access list there is neither a user nor a
  // group.
  EXPECT_EQ(system->GetUserKey(), -1);
  EXPECT_EQ(system->GetGroupKey(), -1);
  // The published names reach the fields.
  SetPropValue(*system, "PrimaryGroupIndex", Variant(2));
  EXPECT_EQ(system->primaryGroupIndex_, 2);
  SetPropValue(*system, "DontShowDebugLog", Variant(true));
  EXPECT_TRUE(system->dontShowDebugLog_);
}

TEST_F(SystemComponentTest, AccessIndexMatchesTheSideOfTheKind) {
  auto system = Fresh();
  // Entries are numbered in the order they are appended: 0 is (7, 1), 1 is (103, 100), 2 is (7,
  // 101) and 3 is (110, 101). Key 7 stands on both sides, so only the kind asked for decides
  // between 0 and 2.
  system->AppendAccess(7, 1);      // the user
  system->AppendAccess(103, 100);  // a direct group
  system->AppendAccess(7, 101);    // a parent group with the user's key
  system->AppendAccess(110, 101);
  struct Case {
    std::int32_t key, kind, expected;
  };
  // The expected value is the entry's index, -1 where nothing matches, or 0x7FFFFFFE when the key
  // or the kind asked for is 0.
  const std::vector<Case> cases = {
      {7, 5, 0},                                               // any user kind matches the user entry
      {7, 1, 0},          {7, 150, 2},                         // any group kind matches a group entry
      {103, 150, 1},      {110, 100, 3},        {103, 5, -1},  // a group key asked for as a user
      {999, 100, -1},     {0, 100, 0x7FFFFFFE},                // no restriction
      {7, 0, 0x7FFFFFFE},
  };
  for (const Case& c : cases) EXPECT_EQ(system->AccessIndex(c.key, c.kind), c.expected) << c.key << "/" << c.kind;
  EXPECT_TRUE(system->MemberOf(103));
  EXPECT_TRUE(system->MemberOf(7));  // through the group entry
  EXPECT_FALSE(system->MemberOf(999));
  EXPECT_EQ(system->AccessKeys(3), 110);
  EXPECT_EQ(system->AccessKinds(3), 101);
  // Four entries make 0 to 3 the valid indexes; one past the end and one before the start both
  // raise.
  EXPECT_THROW(system->AccessKeys(4), EListError);
  EXPECT_THROW(system->AccessKinds(-1), EListError);
  // The user's own key counts only from index 1 on.
  auto alone = Fresh();
  alone->AppendAccess(7, 1);
  EXPECT_FALSE(alone->MemberOf(7));
}

TEST_F(SystemComponentTest, UserAndGroupKeys) {
  struct Case {
    std::vector<std::int32_t> keys;
    std::int32_t primary_index;
    std::int32_t user, group;
  };
  // The primary index counts within the whole access list, where 0 is the user. In {7, 103, 104}
  // index 2 therefore names 104, and the default of 1 names the first group.
  const std::vector<Case> cases = {
      {{7}, 1, 7, -1},      {{7, 103}, 1, 7, 103}, {{7, 103, 104}, 2, 7, 104},
      {{7, 103}, 5, 7, -1},  // an index beyond the list names no group
      {{}, 1, -1, -1},
  };
  for (const Case& c : cases) {
    auto system = Fresh();
    // The first key goes in with user kind 1 and the others with group kind 100, the layout that
    // GetUserKey and GetGroupKey rely on.
    for (std::size_t i = 0; i < c.keys.size(); ++i) system->AppendAccess(c.keys[i], i == 0 ? 1 : 100);
    system->primaryGroupIndex_ = c.primary_index;
    EXPECT_EQ(system->GetUserKey(), c.user);
    EXPECT_EQ(system->GetGroupKey(), c.group) << c.keys.size() << "/" << c.primary_index;
    EXPECT_EQ(GetPropValue(*system, "GroupKey").ToInt(), c.group);
  }
}

TEST_F(SystemComponentTest, WhichPropertiesTheLocalOverridesMayChange) {
  struct Case {
    std::string name;
    bool administrator;
    bool loading, saving;
  };
  // LocalConfigMode may be loaded but not saved, ExpertMode needs an administrator both ways, and
  // MultiTasking and MaxRecords are refused even to an administrator. Names match in any case.
  const std::vector<Case> cases = {
      {"LocalConfigMode", false, true, false}, {"localconfigmode", true, true, false},
      {"MultiTasking", true, false, false},    {"ExpertMode", false, false, false},
      {"ExpertMode", true, true, true},        {"ovradebugging", true, true, true},
      {"PreviewSql", false, false, false},     {"ReportWriterPath", false, true, true},
      {"DontShowDebugLog", false, true, true}, {"autoupdate", false, true, true},
      {"OverridePopups", false, true, true},   {"MaxRecords", true, false, false},
  };
  for (const Case& c : cases) {
    auto system = Fresh();
    system->AppendAccess(7, 1);
    // Group 4 is the default AdminGroupKey, so belonging to it is what makes the administrator;
    // 103 gives the other user a group without that right.
    system->AppendAccess(c.administrator ? 4 : 103, 100);
    EXPECT_EQ(system->GetIsAdministrator(), c.administrator);
    EXPECT_EQ(system->CanChangeProperty(c.name, false), c.loading) << c.name << " loading";
    EXPECT_EQ(system->CanChangeProperty(c.name, true), c.saving) << c.name << " saving";
  }
}

TEST_F(SystemComponentTest, FiscalYearStart) {
  struct Case {
    std::string text;
    std::int32_t month, day, offset;
  };
  // Only "/" parts month from day, and a part that is absent or not a number becomes 1: "7/" gives
  // 7 and 1, "/9" gives 1 and 9, and "12-1" gives 1 and 1. The offset changes from 0 to 1 between
  // 5/31 and 6/1.
  const std::vector<Case> cases = {
      {"7/15", 7, 15, 1}, {"3", 3, 1, 0},  {"x/y", 1, 1, 0},  {"6/1", 6, 1, 1}, {"5/31", 5, 31, 0},
      {"/9", 1, 9, 0},    {"7/", 7, 1, 1}, {"12-1", 1, 1, 0}, {"1/1", 1, 1, 0},
  };
  // One component serves all the rows, so each text must replace both parts of the one before:
  // after "7/15", the text "3" has to bring the day back to 1.
  auto system = Fresh();
  for (const Case& c : cases) {
    SetPropValue(*system, "FiscalYearStart", Variant(BStr(c.text)));
    EXPECT_EQ(system->FiscalStartMonth(), c.month) << c.text;
    EXPECT_EQ(system->FiscalStartDay(), c.day) << c.text;
    EXPECT_EQ(system->FiscalYearOffset(), c.offset) << c.text;
    EXPECT_EQ(GetPropValue(*system, "FiscalYearOffset").ToInt(), c.offset) << c.text;
  }
}

TEST_F(SystemComponentTest, CredentialsAreRefusedToSandboxedScripts) {
  TSandboxedSession sandboxed;
  // Without a session the three credentials can be read; with the sandboxed one they are refused.
  // The casts give the braced list a single element type, which the loop needs.
  for (TQvConfiguration* session :
       {static_cast<TQvConfiguration*>(nullptr), static_cast<TQvConfiguration*>(&sandboxed)}) {
    auto system = Fresh(session);
    system->SetLoginFields("ann", "secret", "dbuser", "dbsecret");
    // The user name is not one of the guarded fields, so it is readable in both rounds.
    EXPECT_EQ(system->UserName(), "ann");
    for (const char* name : {"Password", "DatabaseUserName", "DatabasePassword"}) {
      if (session) {
        // EXPECT_THROW would check the type alone; catching the exception also lets the test
        // compare its error code.
        try {
          GetPropValue(*system, name);
          ADD_FAILURE() << name << " was given to a sandboxed script";
        } catch (const EOleSysError& e) {
          EXPECT_EQ(e.ErrorCode(), E_ACCESSDENIED) << name;
        }
      } else {
        EXPECT_FALSE(GetPropValue(*system, name).ToString().empty()) << name;
      }
    }
  }
}

class TWindowedSession : public TQvConfiguration {
public:
  testing_support::TTestWindow window;
  // The interface returns a mutable window from a const method, hence the cast; the window itself
  // is not a const object.
  ISessionWindow* MainWindow() const override { return const_cast<testing_support::TTestWindow*>(&window); }
};

class TListOfSessions : public IConfigurationSessionList {
public:
  // The sessions are borrowed: the test that fills the list keeps them alive.
  std::vector<IConfigurationSession*> sessions;
  std::vector<IConfigurationSession*> OpenSessions() const override { return sessions; }
};

// The idle options restart the timers of the component's own main window; the restart message
// reaches the main window of every open session whose system component it is.
TEST_F(SystemComponentTest, TheIdleOptionsAndTheRestartMessageRestartTheInactivityTimers) {
  TWindowedSession first, second, other;
  auto system = Fresh(&first);
  system->SetIdleTimeoutLogin(15);
  system->SetIdleTimeoutShutdown(60);
  system->SetPollInterval(5);
  EXPECT_EQ(system->GetIdleTimeoutLogin(), 15);
  // Three setters were called, and each one restarts the timers once.
  EXPECT_EQ(first.window.timer_starts, 3);

  auto shared = Fresh(&second);
  // The second session gets the component built for the first, while the third gets its own. The
  // message to `system` must therefore reach two windows and pass over the last.
  first.SetSystem(system.get());
  second.SetSystem(system.get());
  other.SetSystem(shared.get());
  TListOfSessions list;
  list.sessions = {&first, &second, &other};
  // The list is a local object, so the previous one is put back as soon as the message has been
  // sent.
  IConfigurationSessionList* before = SetConfigurationSessionList(&list);
  system->RestartInactivityTimers();
  SetConfigurationSessionList(before);
  // The count goes from 3 to 4: the message adds one restart to those of the setters.
  EXPECT_EQ(first.window.timer_starts, 4);
  EXPECT_EQ(second.window.timer_starts, 1);
  EXPECT_EQ(other.window.timer_starts, 0);
  // The components were declared after the sessions and are destroyed before them, so the sessions
  // let go of their pointers first.
  first.SetSystem(nullptr);
  second.SetSystem(nullptr);
  other.SetSystem(nullptr);
}

TEST(ScriptIdentifiers, ReservedWordsGetAnUnderscore) {
  struct Case {
    std::string text, expected;
  };
  // Each piece between blanks and points is compared by itself. In "begin.end matter" the first
  // two pieces gain an underscore and the third stays as it is; "End" matches in spite of its
  // capital and keeps it.
  const std::vector<Case> cases = {
      {"begin.end matter", "begin_.end_ matter"},
      {"End", "End_"},
      {"yield", "yield_"},
      {"matter", "matter"},
      {"", ""},
      {"end.", "end."},  // a final point stays part of the last piece
      {"end ", "end_"},  // a final blank is trimmed away
      {"a.begin", "a.begin_"},
      {"x  repeat", "x  repeat_"},  // each blank ends a piece
      {"reportscript.props", "reportscript_.props_"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeScriptIdentifiers(c.text), c.expected) << c.text;
  // The comparison ignores case, keeps the spelling given and needs the whole word: "notebooks"
  // only begins like a reserved word and is left alone.
  EXPECT_EQ(EscapeScriptKeyword("NotEbook"), "NotEbook_");
  EXPECT_EQ(EscapeScriptKeyword("notebooks"), "notebooks");
}

}  // namespace
}  // namespace qv
