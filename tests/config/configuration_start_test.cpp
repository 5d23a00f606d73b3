// The start of a session's configuration at login, on the demo database: the local copy of
// the configuration compared with the server's under each local configuration mode, the
// splash's configuration line, the boxes, and the engine prepared once per process.

#include "config/configuration_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "database/login/connection_settings.h"
#include "database/login/login_errors.h"
#include "database/login/password_change.h"
#include "foundation/modal_message.h"
#include "platform/dbengine/session.h"
#include "platform/registry/registry.h"
#include "platform/rtl/format_settings.h"
#include "tests/config/config_test_support.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/database/login/login_test_support.h"

namespace qv {
namespace {

using testing_support::DemoDatabaseTest;
using testing_support::TRecordingTrace;
using testing_support::TServerTimeOverride;

// A splash that is always shown and keeps every configuration line.
class TRecordingSplash : public IStartupSplash {
public:
  std::vector<std::string> lines;
  int repaints = 0;
  bool Shown() const override { return true; }
  void SetConfigurationText(const std::string& text) override { lines.push_back(text); }
  void Repaint() override { ++repaints; }
};

// The password change dialog: records what it is asked and answers as told.
class TRecordingPasswordDialog : public IPasswordChangeDialog {
public:
  bool cancel = false;
  std::vector<std::pair<bool, std::string>> asked;  // forced, info text
  // A cancel throws kMustChangePassword, the text the login failure is searched for. Otherwise the
  // call answers true and writes nothing to the database, so no new password date is stored here.
  bool Execute(ILoginContext&, const TPasswordChangeTarget& target, bool forced, const std::string& info) override {
    asked.emplace_back(forced, info);
    EXPECT_NE(target.Database, nullptr);
    if (cancel) throw EDBLoginCancelled(kMustChangePassword);
    return true;
  }
};

struct TBox {
  std::string text;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
};

// Order matters here: the alias and the version row must exist before a login, and the splash and
// box handlers point into the fixture, so TearDown puts the earlier ones back before the members
// are destroyed.
class ConfigurationStartTest : public DemoDatabaseTest {
protected:
  void SetUp() override {
    DemoDatabaseTest::SetUp();
    // A skip or fatal failure in the base SetUp does not leave this method by itself, so it is
    // checked before the database is used.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(testing_support::WriteTestAlias("demo", folder_.Path(), backend_params_, OnSqlite(), LocalFolder()));
    Exec("insert into Property (property_key, property_name) values (9014, 'ConfigurationVersion')");
    // The row starts at '1.0', the version a test sees when it logs in without calling SetServer.
    Exec(
        "insert into ComponentProperty (component_property_key, component_key, property_key, property_value, "
        "object_key, object_kind) values ((select max(component_property_key) + 1 from ComponentProperty), 900000, "
        "9014, '1.0', 0, 0)");
    previous_splash_ = SetStartupSplash(&splash_);
    previous_boxes_ =
        SetModalMessageHandlers({[this](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
                                   boxes_.push_back({text, type, buttons});
                                   return answer_;
                                 },
                                 [this](const std::string& text) {
                                   boxes_.push_back({text, mtCustom, MsgDlgButton(mbOK)});
                                 }});
  }
  void TearDown() override {
    // Sessions go first, while the database and the handlers they may still use are in place.
    IgnoreFailure("a failed test may leave a session open", [] { SweepSessions(true); });
    SetStartupSplash(previous_splash_);
    SetModalMessageHandlers(previous_boxes_);
    SetApplicationTerminating(false);
    TRegistry registry;
    registry.DeleteKey(TypeKey("Local Alias"));
    DemoDatabaseTest::TearDown();
  }

  std::string LocalFolder() const { return folder_.Path() + "/local"; }
  // Both updates select by property key alone and insert nothing: 9014 is the property SetUp
  // added, while the mode's 9037 must already be in the demo data, or the update would change no
  // row.
  void SetServer(const std::string& version, int mode) {
    Exec("update ComponentProperty set property_value = '" + version + "' where property_key = 9014");
    Exec("update ComponentProperty set property_value = '" + std::to_string(mode) + "' where property_key = 9037");
  }
  // Logs in and answers the configuration version the session has; nullopt and `failure`
  // when the login failed. The sessions go again before the next login.
  std::optional<std::string> LogIn(std::string* failure = nullptr) {
    // Also stays nullopt, with `failure` untouched, when the session is null or has no system
    // component.
    std::optional<std::string> version;
    try {
      TQvConfiguration* session = OpenSession(nullptr, "", "demo", nullptr, "mharlow", "Brief$Case7", false, false);
      if (session && session->SystemComponentObject())
        version = session->SystemComponentObject()->ConfigurationVersion();
    } catch (const std::exception& e) {
      if (failure) *failure = e.what();
    }
    // Runs after a caught failure too. The version was copied out before, since its session may be
    // gone after this.
    SweepSessions(true);
    return version;
  }

  TFormatSettingsOverride keep_settings_{FormatSettings()};
  TServerTimeOverride clock_{46000.5};
  TRecordingSplash splash_;
  std::vector<TBox> boxes_;
  int answer_ = mrOk;
  IStartupSplash* previous_splash_ = nullptr;
  TModalMessageHandlers previous_boxes_;
};

TEST_F(ConfigurationStartTest, TheLocalCopyIsComparedWithTheServerAsTheModeSays) {
  const std::string kAsk =
      "The startup configuration has a different version then the server.  Update the local configuration?";
  const std::string kRefused =
      "The local configuration does not match the current configuration.\r\nAutomatic update has been disabled and "
      "the Quorvia will not login.\r\n\r\n  local version: '1.0'\r\n  remote version: '2.0 R&D'\r\n";
  struct Case {
    const char* what;
    int mode;
    std::string server;  // the server's version at the second login; the copy has "1.0"
    int answer;
    std::optional<std::string> version;  // nullopt: the login fails
    std::string box;                     // empty: none
    std::string last_line;               // the splash's last configuration line
  };
  // Modes 0 and 4 both ask. The last line tells the outcome: latest version after an update,
  // previous version after No, and local where the copy was used unasked or the login stopped. For
  // 0x11 the low four bits give 1, so it behaves as mode 1.
  const Case cases[] = {
      {"update automatically", 1, "2.0 R&D", mrOk, "2.0 R&D", "", "Configuration Version: 2.0 R&D (latest version)"},
      {"never compare", 2, "2.0 R&D", mrOk, "1.0", "", "Configuration Version: 1.0 (local)"},
      {"refuse, equal", 3, "1.0", mrOk, "1.0", "", "Configuration Version: 1.0 (local)"},
      {"refuse, different", 3, "2.0 R&D", mrOk, std::nullopt, kRefused, "Configuration Version: 1.0 (local)"},
      {"ask, equal", 0, "1.0", mrYes, "1.0", "", "Configuration Version: 1.0 (local)"},
      {"ask, Yes", 0, "2.0 R&D", mrYes, "2.0 R&D", kAsk, "Configuration Version: 2.0 R&D (latest version)"},
      {"ask, No", 4, "2.0 R&D", mrNo, "1.0", kAsk, "Configuration Version: 1.0 (previous version)"},
      {"ask, Cancel", 0, "2.0 R&D", mrCancel, std::nullopt, kAsk, "Configuration Version: 1.0 (local)"},
      // The compiled-script bit leaves the comparison to the low four bits.
      {"update, no script cache", 0x11, "2.0 R&D", mrOk, "2.0 R&D", "",
       "Configuration Version: 2.0 R&D (latest version)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the copy left by the case before, so the file found below proves that this case's
    // first login wrote it.
    std::filesystem::remove_all(LocalFolder());
    // The first login writes the local copy from the server.
    SetServer("1.0", 1);
    ASSERT_EQ(LogIn(), "1.0");
    ASSERT_TRUE(std::filesystem::exists(LocalFolder() + "/qvdesk.dat"));
    SetServer(c.server, c.mode);
    // Drops what the first login showed, so the box count and the splash lines checked below
    // belong to the second one alone.
    boxes_.clear();
    splash_.lines.clear();
    answer_ = c.answer;
    std::string failure;
    EXPECT_EQ(LogIn(&failure), c.version);
    if (!c.version) {
      EXPECT_NE(failure.find("User cancelled login."), std::string::npos) << failure;
    }
    ASSERT_EQ(boxes_.size(), c.box.empty() ? 0u : 1u);
    if (!c.box.empty()) {
      EXPECT_EQ(boxes_[0].text, c.box);
      if (c.box == kAsk) {
        EXPECT_EQ(boxes_[0].type, mtInformation);
        EXPECT_EQ(boxes_[0].buttons, mbYesNoCancel);
      }
    }
    ASSERT_FALSE(splash_.lines.empty());
    // The first line carries the server's version even where the copy wins: under never compare
    // the lines start with 2.0 R&D and end with 1.0 (local).
    EXPECT_EQ(splash_.lines.front(), "Configuration Version: " + c.server) << "read with the system properties";
    EXPECT_EQ(splash_.lines.back(), c.last_line);
    // An update rewrote the copy: the next login under "never compare" reads the new version.
    if (c.version == c.server && c.server != "1.0") {
      // With the server at 3.0 and comparing off, an answer of 2.0 R&D must come from the
      // rewritten file. Cases at 1.0 are left out, since the copy would say 1.0 with or without a
      // rewrite.
      SetServer("3.0", 2);
      EXPECT_EQ(LogIn(), c.server);
    }
  }
}

TEST_F(ConfigurationStartTest, TheEngineIsPreparedOnceAndTheStartupTimingClosedOnce) {
  TRecordingTrace trace;
  ITraceService* previous = SetDebugging(&trace);
  // An earlier test in the process may have prepared the engine already; the reset makes the first
  // login below do it, and the second must then add no trace.
  ResetDatabaseEnginePreparation();
  ASSERT_EQ(LogIn(), "1.0");
  ASSERT_EQ(LogIn(), "1.0");
  EXPECT_EQ(trace.Count("new Initializing BDE"), 1);
  EXPECT_EQ(trace.Count("new Quorvia startup time."), 1);
  EXPECT_EQ(trace.Count("stop Quorvia startup time."), 0);
  EndStartupTiming();
  EndStartupTiming();
  EXPECT_EQ(trace.Count("stop Quorvia startup time."), 1);
  EXPECT_TRUE(DatabaseEngineAvailable());
  EXPECT_FALSE(Session().PrivateDir().empty());

  // A temporary folder the engine cannot use leaves it unavailable; nothing is raised.
  const char* saved = std::getenv("TMPDIR");
  // Copied because the pointer from getenv may no longer be valid after setenv. `saved` is tested
  // only for null later, to tell a variable that was unset from one that was empty.
  const std::string kept = saved ? saved : "";
  ::setenv("TMPDIR", (folder_.Path() + "/missing").c_str(), 1);
  ResetDatabaseEnginePreparation();
  EXPECT_NO_THROW(PrepareDatabaseEngine());
  EXPECT_FALSE(DatabaseEngineAvailable());
  if (saved)
    ::setenv("TMPDIR", kept.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  // The availability flag and the trace service outlive the test, so both are put back; `trace` is
  // a local and must not stay installed.
  SetDatabaseEngineAvailable(true);
  SetDebugging(previous);
}

TEST_F(ConfigurationStartTest, APasswordNeverChangedIsChangedBeforeTheLoginGoesOn) {
  Exec("update Personnel set date_passwd_changed = null where login_name = 'mharlow'");
  const std::string info = "You are required to change your password before using this application.";
  struct Case {
    const char* what;
    bool dialog, cancel;
    bool logged_in;
  };
  const Case cases[] = {
      {"changed in the dialog", true, false, true},
      {"the dialog cancelled", true, true, false},
      {"no dialog to show", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRecordingPasswordDialog dialog;
    dialog.cancel = c.cancel;
    IPasswordChangeDialog* previous = SetPasswordChangeDialog(c.dialog ? &dialog : nullptr);
    std::string failure;
    const std::optional<std::string> version = LogIn(&failure);
    // Put back before the checks, because `dialog` dies at the end of this turn. LogIn catches
    // std::exception, so a refused login gets here too.
    SetPasswordChangeDialog(previous);
    EXPECT_EQ(version.has_value(), c.logged_in) << failure;
    if (!c.logged_in) {
      EXPECT_NE(failure.find(kMustChangePassword), std::string::npos) << failure;
    }
    if (c.dialog) {
      // Comparing the whole vector demands exactly one request, forced and with this text. In the
      // cancelled case it was recorded before the throw.
      EXPECT_EQ(dialog.asked, (std::vector<std::pair<bool, std::string>>{{true, info}}));
    }
  }
}

}  // namespace
}  // namespace qv
