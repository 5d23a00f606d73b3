// The saved reports of a main window on the demo database: the three lists, "<none>", the
// availability of reporting, and the run of a chosen report by its type.

#include "shell/bars/saved_reports.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/modal_message.h"
#include "platform/reflect/published.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_host_services.h"
#include "shell/bars/embedding_bars.h"
#include "shell/bars/report_services.h"
#include "shell/bars/saved_report_menus.h"
#include "tests/config/config_test_support.h"
#include "tests/script/engine/ovra_test_objects.h"
#include "tests/shell/bars/bars_test_support.h"
#include "tests/shell/bars/report_doubles.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::DemoConfigurationTest;
using testing_support::OnEveryBackend;
using Names = std::vector<std::string>;
using TIdentity = std::vector<std::pair<std::int32_t, std::int32_t>>;  // (key, kind), the user first

// The reporting library as two switches. The other two methods are there to satisfy the interface:
// starting the engine does nothing, and the generated design is an empty string.
class TFakeLibrary : public IReportingLibrary {
public:
  bool loaded = true;
  bool available = true;
  bool Loaded() const override { return loaded; }
  bool ReportingAvailable() override { return available; }
  void InitReportingEngine(TQvConfiguration&) override {}
  std::string GenerateDesign(const std::string&, IDispatch*) override { return {}; }
};

// Stands in for the main window that TSavedReports questions. Tests set its public fields between
// calls to change the answers, and read back what the run left in application, exceptions and the
// shared log.
class TFakeWindow : public ISavedReportsWindow {
public:
  // The application is declared ahead of log_ and so built first, which is why it gets the
  // parameter and not the member. Window, application, section set and wizard all write to one
  // log, so entries from different objects keep their true order.
  explicit TFakeWindow(testing_support::TCallLog& log) : application(log), log_(log) {}

  TQvConfiguration* session = nullptr;
  bool engine_started = false;
  // Not owned. Null stands for a window that has no reporting library.
  TFakeLibrary* library = nullptr;
  testing_support::TFakeReportApplication application;
  bool ctrl = false;
  std::vector<std::string> exceptions;

  TQvConfiguration* Session() override { return session; }
  bool ReportEngineStarted() override { return engine_started; }
  IReportingLibrary* ReportingLibrary() override { return library; }
  IReportApplication& ReportApplication() override { return application; }
  // The caller owns this wizard, and its destructor logs "wizard freed", so the log shows when it
  // was let go. The wizard a section set hands out is a member of that set and logs the same words
  // only when the window is destroyed.
  std::unique_ptr<INBReportWizard> NewNBReportWizard() override {
    log_.push_back("new wizard");
    return std::make_unique<testing_support::TFakeReportWizard>(log_);
  }
  bool ControlKeyDown() override { return ctrl; }
  void HandleException(std::exception_ptr error) override {
    try {
      // Rethrowing is the way to reach the message inside an exception_ptr. The pointer must hold
      // an exception, and one not derived from std::exception would pass through this handler.
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      exceptions.push_back(e.what());
    }
  }

private:
  testing_support::TCallLog& log_;
};

// A sub-menu over a QMenu; its buttons belong to the form, as a bar manager's do.
class TTestMenu : public ISavedReportsMenu {
public:
  explicit TTestMenu(QObject& form) : form_(form) {}
  QMenu menu;

  void ClearLinks() override {
    // actions() returns a copy of the list, so removing entries during the loop does not disturb
    // it. Removal only unlinks: the form still owns the actions, and FreeButton is what deletes
    // them.
    for (QAction* action : menu.actions()) menu.removeAction(action);
  }
  bool HasLinks() const override { return !menu.actions().isEmpty(); }
  QAction* AddButton(const TSavedReportButton& button) override {
    // With the form as parent, a button that is never freed goes when the form does.
    auto* action = new QAction(QString::fromStdString(button.Caption), &form_);
    action->setObjectName(QString::fromStdString(button.Name));
    action->setStatusTip(QString::fromStdString(button.Hint));
    action->setData(button.Tag);
    action->setEnabled(button.Enabled);
    if (button.OnClick) QObject::connect(action, &QAction::triggered, action, button.OnClick);
    menu.addAction(action);
    return action;
  }
  // The QAction destructor takes the action out of any menu that still shows it, so this works
  // whether or not ClearLinks ran before.
  void FreeButton(QAction* button) override { delete button; }

private:
  QObject& form_;
};

// Joins TSavedReports to the fake window, three test menus and a script object on a demo session.
// Dialog texts and script output end up in vectors, so a test can check them without a user
// present.
class SavedReportsTest : public DemoConfigurationTest {
protected:
  void SetUp() override {
    DemoConfigurationTest::SetUp();
    // The base may skip a backend or fail to open it. There is then no session to log in to, so
    // the rest must not run.
    if (IsSkipped() || HasFatalFailure()) return;
    // Both handlers record the text, and the first also answers mrOk, so no dialog waits for
    // input. They capture this fixture, which is why TearDown has to put the former handlers back
    // before the fixture is destroyed.
    previous_messages_ = SetModalMessageHandlers({[this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
                                                    messages_.push_back(text);
                                                    return static_cast<int>(mrOk);
                                                  },
                                                  [this](const std::string& text) { messages_.push_back(text); }});
    // Script environments get this one prepared object, whichever environment asks, so the Log
    // function added below is within reach of report scripts.
    previous_factory_ = SetOvraIntfFactory(
        [this](TOvraEnvironment&) { return ComPtr<IDispatch>(static_cast<IDispatch*>(ovra_.Get())); });
    ovra_->Functions->Member("Log", [this](std::vector<Variant>& args, bool) {
      for (const Variant& a : args) script_log_.push_back(a.ToString());
      return Variant();
    });
    window_.session = &Session();
    LogInAs({{2, 1}, {102, 100}});
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp returned early, so there may be no session here.
    // The script environment is released while its session still exists, ahead of the base class's
    // TearDown.
    if (!sessions_.empty()) ReleaseScriptEnvironment(Session());
    SetOvraIntfFactory(previous_factory_);
    SetModalMessageHandlers(previous_messages_);
    DemoConfigurationTest::TearDown();
  }

  // The session's system component gets this identity (and web group key, 0: none).
  void LogInAs(const TIdentity& identity, std::int32_t web_group = 0) {
    testing_support::AdoptWorldUser(Session());
    TSystemComponent& system = *Session().SystemComponentObject();
    // Clearing first makes each login replace the one before. The web group key is likewise
    // written even when it is 0, so a table case with group 102 leaves nothing behind for the next
    // case.
    system.ClearAccess();
    for (const auto& [key, kind] : identity) system.AppendAccess(key, kind);
    SetPropValue(system, "WebGroupKey", Variant(web_group));
  }

  static Names Captions(const TTestMenu& menu) {
    Names result;
    for (const QAction* action : menu.menu.actions()) result.push_back(action->text().toStdString());
    return result;
  }

  // The strings go into the SQL as they are, so a quote inside them must come already doubled. An
  // empty text is stored as null, not as an empty string. Rows are visible and public, so they
  // also turn up in the public list. Keys must be unused; the tests take 20 and up, above the demo
  // reports they name.
  void AddReport(int key, const std::string& caption, const std::string& type, const std::string& text) {
    Exec(
        "insert into QvReport (qvreport_key, report_caption, description, report_type, report, report_visible, "
        "public_report) values (" +
        std::to_string(key) + ", '" + caption + "', null, '" + type + "', " +
        (text.empty() ? std::string("null") : "'" + text + "'") + ", 'Y', 'Y')");
  }

  // Members are built in order of declaration, and a QMenu needs a running QApplication. The comma
  // expression creates it before the menus below are constructed; the value true has no use of its
  // own.
  bool gui_ = (testing_support::GuiApplication(), true);
  // Must stay above window_. The window's wizard writes "wizard freed" from its destructor, and
  // members are destroyed in reverse order, so the log has to outlive the window.
  testing_support::TCallLog log_;
  TFakeWindow window_{log_};
  TSavedReports reports_{window_};
  // Declared before the menus, which keep a reference to it and are therefore destroyed first.
  QObject form_;
  TTestMenu public_menu_{form_}, user_menu_{form_}, group_menu_{form_};
  std::vector<std::string> messages_;
  std::vector<std::string> script_log_;
  ComPtr<test::TTestGlobals> ovra_ = MakeComObject<test::TTestGlobals>();

private:
  TModalMessageHandlers previous_messages_;
  TOvraIntfFactory previous_factory_;
};

using SavedReportsOnBackends = OnEveryBackend<SavedReportsTest>;
INSTANTIATE_TEST_SUITE_P(Demo, SavedReportsOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(SavedReportsOnBackends, EachListShowsTheVisibleReportsOfTheUserOrTheirGroupsByCaption) {
  const Names none = {"<none>"};
  // The user's own key decides the private list and the group keys the group list. Users 2 and 3
  // share group 102, so their group lists match while "My Matters" appears for user 2 alone. With
  // web group 102 set, user 3 keeps the private report but loses both group reports, although the
  // access entries are the same.
  const struct {
    const char* who;
    TIdentity identity;
    std::int32_t web_group;
    Names private_reports, group_reports;
  } kCases[] = {
      {"attorney",
       {{2, 1}, {102, 100}},
       0,
       {"Litigation Calendar", "My Matters"},
       {"Attorney Workload", "Deadlines This Month"}},
      {"second attorney",
       {{3, 1}, {102, 100}},
       0,
       {"Litigation Calendar"},
       {"Attorney Workload", "Deadlines This Month"}},
      // A report of two of the user's groups is listed once; a parent group counts.
      {"paralegal in two groups",
       {{4, 1}, {103, 100}, {102, 101}},
       0,
       none,
       {"Attorney Workload", "Deadlines This Month"}},
      {"paralegal", {{4, 1}, {103, 100}}, 0, none, {"Deadlines This Month"}},
      // The administrators' only report is hidden.
      {"administrator", {{1, 1}, {101, 100}}, 0, none, none},
      {"only the web group", {{3, 1}, {102, 100}}, 102, {"Litigation Calendar"}, none},
      {"no identity", {}, 0, none, none},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.who);
    LogInAs(c.identity, c.web_group);
    reports_.FillPublicReports(public_menu_);
    // The public list does not depend on identity, so it is not part of the table: even the case
    // with no access entries expects these three.
    EXPECT_EQ(Captions(public_menu_), (Names{"Matter Count", "Matter Summary", "Open Matters by Number"}));
    reports_.FillPrivateReports(user_menu_);
    // Captions are read straight after each fill, because filling the next list empties this one.
    EXPECT_EQ(Captions(user_menu_), c.private_reports);
    reports_.FillGroupReports(group_menu_);
    EXPECT_EQ(Captions(group_menu_), c.group_reports);
  }
}

TEST_P(SavedReportsOnBackends, ButtonsCarryKeyNameAndHintAndOpeningAListEmptiesTheOneOpenedBefore) {
  reports_.FillPrivateReports(user_menu_);
  ASSERT_EQ(user_menu_.menu.actions().size(), 2);
  reports_.FillPublicReports(public_menu_);
  EXPECT_TRUE(user_menu_.menu.actions().isEmpty());
  ASSERT_EQ(public_menu_.menu.actions().size(), 3);
  // Three and not five: the two private buttons are gone from the set once the public list opens.
  std::vector<QAction*> buttons = reports_.Buttons();
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0], public_menu_.menu.actions()[0]);
  // The order 2, 3, 1 follows the captions, "Matter Count", "Matter Summary", "Open Matters by
  // Number", and shows that keys do not decide it. The name is "ReportsSavedReport" followed by
  // the key, and the tag is the bare key.
  const struct {
    const char* name;
    int tag;
    const char* hint;
  } kButtons[] = {
      {"ReportsSavedReport2", 2, "The number of matters by status."},
      {"ReportsSavedReport3", 3, ""},  // no description
      {"ReportsSavedReport1", 1, "Every open matter with its client, sorted by number."},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(buttons[i]->objectName().toStdString(), kButtons[i].name);
    EXPECT_EQ(buttons[i]->data().toInt(), kButtons[i].tag);
    EXPECT_EQ(buttons[i]->statusTip().toStdString(), kButtons[i].hint);
    EXPECT_TRUE(buttons[i]->isEnabled());
    EXPECT_FALSE(buttons[i]->isSeparator());
  }
  // Opened again, the private list is back; the public one is empty now.
  reports_.FillPrivateReports(user_menu_);
  EXPECT_EQ(user_menu_.menu.actions().size(), 2);
  EXPECT_TRUE(public_menu_.menu.actions().isEmpty());
}

TEST_P(SavedReportsOnBackends, AListThatCannotBeReadShowsNone) {
  Exec("drop table QvReportGroup");
  reports_.FillGroupReports(group_menu_);
  EXPECT_EQ(Captions(group_menu_), (Names{"<none>"}));
  EXPECT_EQ(group_menu_.menu.actions()[0]->objectName().toStdString(), "ReportsSavedReportNone");
  // A window without a session lists nothing either.
  window_.session = nullptr;
  reports_.FillPublicReports(public_menu_);
  EXPECT_EQ(Captions(public_menu_), (Names{"<none>"}));
  EXPECT_TRUE(messages_.empty());
}

TEST_P(SavedReportsOnBackends, ReportingIsAvailableUntilTheEngineStartsThenAsTheLibraryAnswers) {
  TFakeLibrary library;
  // Before the engine starts, the answer is yes even without a library. Afterwards a library must
  // be present, loaded and willing: the third row has answer true but loaded false, and still
  // expects false.
  const struct {
    bool started;
    bool has_library;
    bool loaded;
    bool answer;
    bool available;
  } kCases[] = {
      {false, false, false, false, true}, {true, false, false, false, false}, {true, true, false, true, false},
      {true, true, true, false, false},   {true, true, true, true, true},
  };
  for (const auto& c : kCases) {
    window_.engine_started = c.started;
    library.loaded = c.loaded;
    library.available = c.answer;
    window_.library = c.has_library ? &library : nullptr;
    EXPECT_EQ(reports_.ReportingAvailable(), c.available) << c.started << c.has_library << c.loaded << c.answer;
  }

  // Unavailable: the buttons are disabled, a run only tells the user, and so does the first show.
  window_.library = nullptr;
  reports_.FillPublicReports(public_menu_);
  for (const QAction* button : public_menu_.menu.actions()) EXPECT_FALSE(button->isEnabled());
  reports_.RunSavedReport(1, "ReportsSavedReport1");
  reports_.CheckReportingOnShow();
  EXPECT_EQ(messages_, (Names{"The reporting system is not available.", "Reporting system could not be started"}));
  // The refused run ended before StartReporting, so there is nothing to stop either.
  EXPECT_TRUE(log_.empty());
  // With the engine not yet started, reporting counts as available again and the second show adds
  // no message.
  window_.engine_started = false;
  reports_.CheckReportingOnShow();
  EXPECT_EQ(messages_.size(), 2u);
}

TEST_P(SavedReportsOnBackends, AJsonReportRunsOnItsNotebookWithTheCtrlStateOfTheClick) {
  reports_.RunSavedReport(1, "ReportsSavedReport1");
  EXPECT_EQ(window_.application.notebook, "Matters");
  EXPECT_EQ(window_.application.query, "status=Open,^matter_number");
  // The plain "wizard" entry means StartNBReport was asked not to show it. That holds for the Ctrl
  // run below as well, where only Execute changes.
  EXPECT_EQ(log_, (Names{"start", "open", "wizard", "execute", "stop"}));
  EXPECT_EQ(window_.application.set.wizard.report.Title, "Open Matters");
  // The design says run "Y"; Ctrl held makes the run interactive all the same.
  log_.clear();
  window_.ctrl = true;
  reports_.RunSavedReport(1, "ReportsSavedReport1");
  EXPECT_EQ(log_, (Names{"start", "open", "wizard", "execute interactive", "stop"}));
  // The private design asks for A4.
  reports_.RunSavedReport(5, "ReportsSavedReport5");
  EXPECT_EQ(window_.application.set.wizard.report.PaperSize, TNBReportOptions::psA4);
}

TEST_P(SavedReportsOnBackends, ADesignerReportIsGeneratedByANewWizardThatIsFreedAfterReportingStops) {
  reports_.RunSavedReport(3, "ReportsSavedReport3");
  // Five entries also rule out "open": a designer report does not go through ReportNotebook. The
  // assertion stops the test before the indexing below could run past the end.
  ASSERT_EQ(log_.size(), 5u);
  EXPECT_EQ(log_[0], "new wizard");
  EXPECT_EQ(log_[1], "start");
  // The designer text as stored, whatever line ends the script gave it.
  EXPECT_EQ(log_[2].rfind("generate Notebook=Matters", 0), 0u) << log_[2];
  EXPECT_NE(log_[2].find("Sort=^matter_number"), std::string::npos) << log_[2];
  EXPECT_EQ(log_[3], "stop");
  EXPECT_EQ(log_[4], "wizard freed");
}

TEST_P(SavedReportsOnBackends, AScriptReportRunsWithTrueWhenCtrlIsHeld) {
  // @1 is the script's first argument, which carries the Ctrl state. Log writes it to script_log_,
  // giving one entry for each run.
  AddReport(20, "Probe", "s", "Log(@1)");
  reports_.RunSavedReport(20, "ReportsSavedReport20");
  window_.ctrl = true;
  reports_.RunSavedReport(20, "ReportsSavedReport20");
  EXPECT_EQ(script_log_, (Names{Variant(false).ToString(), Variant(true).ToString()}));
  EXPECT_EQ(trace_.Count("new Executing Ovra 'saved report menu click'"), 2);
  // A failing script reaches the caller.
  AddReport(21, "Broken", "s", "Raise ''broken''");
  EXPECT_THROW(reports_.RunSavedReport(21, "ReportsSavedReport21"), Exception);
}

TEST_P(SavedReportsOnBackends, AReportWithoutTextRaisesAndOtherTypesDoNothing) {
  AddReport(30, "Empty", "x", "");
  AddReport(31, "Other kind", "q", "whatever");
  // Report 30 exists with a null text, while 999 has no row at all. Both must end in the same
  // exception.
  for (int key : {30, 999}) {
    try {
      reports_.RunSavedReport(key, "ReportsSavedReport" + std::to_string(key));
      FAIL() << "no exception for " << key;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Could not retrieve report script");
    }
  }
  reports_.RunSavedReport(31, "ReportsSavedReport31");
  EXPECT_TRUE(log_.empty());
}

TEST_P(SavedReportsOnBackends, AClickRunsTheReportAndHandsItsFailureToTheWindow) {
  AddReport(30, "Aaa Empty", "x", "");
  reports_.FillPublicReports(public_menu_);
  ASSERT_EQ(Captions(public_menu_).front(), "Aaa Empty");
  // "Aaa Empty" sorts ahead of the three demo reports, so it is button 0 and moves "Open Matters
  // by Number" to button 3. Unlike a direct call of RunSavedReport, the click must not let the
  // exception out; it arrives at HandleException.
  public_menu_.menu.actions()[0]->trigger();
  EXPECT_EQ(window_.exceptions, (Names{"Could not retrieve report script"}));
  public_menu_.menu.actions()[3]->trigger();  // Open Matters by Number
  EXPECT_EQ(log_, (Names{"start", "open", "wizard", "execute", "stop"}));
}

TEST_P(SavedReportsOnBackends, TheReportsMenuListsFillThemselvesOnTheBarManagerWhenTheyOpen) {
  TQvConfiguration& session = Session();
  session.ComponentsConfig().LoadComponentTemplates(session, false);
  const int key = session.Templates()->GetComponentKeyByName("Quorvia Desk");
  std::unique_ptr<TQvComponent> application(
      session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, key, -1));
  ASSERT_TRUE(application);
  testing_support::TRecordingBarsHost host;
  host.session = &session;
  QMainWindow form;
  TEmbeddingBars bars(&form, host);
  ASSERT_TRUE(bars.BuildMenus(application.get()));
  TBarManager& manager = bars.BarManager();
  // The lists are looked up by name on the manager, so BuildMenus has to come first. reports_
  // belongs to the fixture and outlives the local bars that call it.
  ConnectSavedReportMenus(manager, reports_);
  auto* public_list = dynamic_cast<TBarSubMenu*>(manager.FindItem("ReportsPublicReportsMenu"));
  auto* user_list = dynamic_cast<TBarSubMenu*>(manager.FindItem("ReportsUserReportsMenu"));
  ASSERT_TRUE(public_list && user_list);

  // Qt emits this signal just before a menu is shown, so emitting it by hand fills the list
  // without opening anything on screen.
  emit public_list->Menu()->aboutToShow();
  Names shown;
  for (const QAction* action : public_list->Menu()->actions()) shown.push_back(action->text().toStdString());
  EXPECT_EQ(shown, (Names{"Matter Count", "Matter Summary", "Open Matters by Number"}));
  TBarItem* count = manager.FindItem("ReportsSavedReport2");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->Tag(), 2);
  EXPECT_EQ(count->Hint(), "The number of matters by status.");
  EXPECT_EQ(count->Category(), manager.CategoryIndex("Reports"));
  ASSERT_EQ(public_list->ItemLinks().size(), 3u);
  EXPECT_FALSE(public_list->ItemLinks()[1].BeginGroup);
  EXPECT_FALSE(public_list->ItemLinks()[1].MostRecentlyUsed);

  // Opening the private list frees the public buttons; a click runs the report.
  user_list->Popup();
  EXPECT_TRUE(public_list->ItemLinks().empty());
  // The button is gone from the manager, not merely unlinked, so count must not be used from here
  // on.
  EXPECT_EQ(manager.FindItem("ReportsSavedReport2"), nullptr);
  ASSERT_EQ(user_list->ItemLinks().size(), 2u);
  // Nothing has run in this test so far, so the log compared below holds this click alone.
  manager.FindItem("ReportsSavedReport6")->Click();
  EXPECT_EQ(log_, (Names{"start", "open", "wizard", "execute", "stop"}));
  EXPECT_EQ(window_.application.notebook, "Calendar");
}

}  // namespace
}  // namespace qv
