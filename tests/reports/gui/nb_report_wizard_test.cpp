// The notebook report wizard on the demo's Matters notebook with the test report library, which
// keeps the options JSON it was handed: the JSON member by member, the runs (the notebook's
// wizard scripts, a failing library, Cancel, a visible wizard), the options sets' rules and the
// tab pages, Save with its dialog into the saved-report tables, and the wizard's automation
// objects.

#include "reports/gui/nb_report_wizard.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "automation/automation_unit.h"
#include "automation/gui/application_object.h"
#include "automation/gui/notebook_object.h"
#include "automation/wrapper_cache.h"
#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/gui/named_graphics.h"
#include "config/qv_configuration.h"
#include "grids/data_grid.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_windows.h"
#include "notebook/notebook_wizards.h"
#include "notebook/worksheet.h"
#include "platform/com/error_info.h"
#include "platform/rtl/text.h"
#include "platform/shell/desktop_opener.h"
#include "reports/gui/column_choosers.h"
#include "reports/gui/please_wait_form.h"
#include "reports/gui/report_wizard_objects.h"
#include "reports/gui/reporting_engine.h"
#include "reports/gui/saved_report_info.h"
#include "reports/report_library.h"
#include "script/engine/late_binding.h"
#include "script/engine/type_lib_list.h"
#include "script/ovra/ovra_host_unit.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/saved_reports_window.h"
#include "tests/notebook/configured_properties.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives a test the text of what `call` throws. When nothing is thrown the fixed marker text comes
// back, so comparing the result with an expected message also fails if the call went through. An
// exception that does not derive from std::exception is not caught here.
std::string FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

// The test library's own controls.
struct TStub {
  // Null until the constructor finds the library in the process. Runs() calls log without looking,
  // so a TStub has to be made while the library is loaded before it is of use.
  const char* (*log)() = nullptr;
  void (*reset)(const char*, const char*, int) = nullptr;
  const char* (*last_options)() = nullptr;
  void (*fail_next)(const char*) = nullptr;
  TStub() {
    // RTLD_NOLOAD makes dlopen answer a handle only if the library is already in the process, so
    // these controls belong to the very copy the program has loaded. Without it a TStub made too
    // early would load the library by itself.
    void* handle = dlopen(QV_REPORT_LIBRARY_FULL "/libqvsuiteReport.so", RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return;
    log = reinterpret_cast<const char* (*)()>(dlsym(handle, "StubReportLog"));
    reset = reinterpret_cast<void (*)(const char*, const char*, int)>(dlsym(handle, "StubReportReset"));
    last_options = reinterpret_cast<const char* (*)()>(dlsym(handle, "StubReportLastOptions"));
    fail_next = reinterpret_cast<void (*)(const char*)>(dlsym(handle, "StubReportFailNext"));
    // Gives back just the reference taken by dlopen above. The function pointers stay good as long
    // as the program itself keeps the library loaded, which the fixture does from
    // LoadReportingLibrary to FreeReportingLibrary.
    dlclose(handle);
  }
  // Counts how often the entry name of a wizard run occurs in the library's log, moving one
  // character past each hit. A saved report's run is logged as GenerateReport, which does not
  // contain that name and so is not counted.
  int Runs() const {
    const std::string text = log();
    int count = 0;
    for (std::size_t at = text.find("GenerateDesignAndRunReport"); at != std::string::npos;
         at = text.find("GenerateDesignAndRunReport", at + 1))
      ++count;
    return count;
  }
};

// The documents handed to the desktop, none opened.
class TOpened : public desktop::IDesktopOpener {
public:
  // Keeps the target and reports success without starting anything. The tests read `opened` to
  // tell a finished report, one entry per file, from a cancelled, declined or failed one, which
  // leaves the list empty.
  int Open(const std::string& target) override {
    opened.push_back(target);
    return 0;
  }
  int Start(const std::string&, const std::vector<std::string>&, const std::string&) override { return 0; }
  std::string HandlerOf(const std::string&) override { return {}; }
  std::vector<std::string> opened;
};

// Fixture for the wizard on the Matters notebook with three records. InstallMore loads the test
// library and puts it behind the program's reporting engine, SetUp opens the notebook, Wizard()
// makes the wizard on first use, and Run() takes a report through to the options JSON the library
// received. Derived fixtures change the configuration through Configure() and ask for script
// built-ins through WithScripts().
class NBReportWizardTest : public testing_support::ConfiguredProperties<testing_support::MainWindowFixture> {
protected:
  bool Desktop() const override { return true; }
  // More configuration before the window logs in.
  virtual void Configure() {}
  // Whether the scripts' built-ins are there (the demo's grid scripts then run at every record
  // move of a run, which takes its time).
  virtual bool WithScripts() const { return false; }
  void InstallMore() override {
    Configure();
    InstallNotebookAutomation();
    InstallApplicationAutomation();
    if (WithScripts()) StartOvraHostUnit();
    InstallProgramTypeLib();
    InstallNamedGraphics();
    // Has to come before the TStub below is made, since that looks up its functions only in a
    // library already loaded.
    LoadReportingLibrary(QV_REPORT_LIBRARY_FULL);
    ASSERT_TRUE(ReportingLibraryLoaded());
    // The member was constructed together with the fixture, before the load above, and may hold
    // null pointers. A new one is assigned so that the lookup happens again with the library
    // present.
    stub_ = TStub();
    ASSERT_TRUE(stub_.reset && stub_.last_options && stub_.fail_next);
    // Several tests compare Runs() with an absolute number, such as 0, 1 or 3, so the log must not
    // carry runs over from an earlier test in the same process.
    stub_.reset(nullptr, nullptr, 1);
    SetProcessReportingLibrary(&library_);
    InstallReportProgressHook();
    InstallNotebookReportWizard();
    // From here on, finished documents go into opened_. The opener in place before is kept,
    // because opened_ dies with the fixture and UninstallMore has to put the other one back.
    previous_opener_ = desktop::SetDesktopOpener(&opened_);
  }
  // The wizard is attached to the notebook's section set and has no parent widget to delete it, so
  // it is dropped here by hand. Pending events run next, and the automation wrappers whose release
  // was deferred go last.
  void WindowsClosed() override {
    wizard_.reset();
    testing_support::FlushEvents();
    ReleaseDeferredAutoObjects(true);
  }
  // Takes back what InstallMore set up. The process-wide pointer to library_ is cleared before the
  // library is freed, as library_ is a member of this fixture and must not be reachable after it.
  // The script host is stopped under the same condition that started it.
  void UninstallMore() override {
    desktop::SetDesktopOpener(previous_opener_);
    NotebookWizards().report = {};
    HiddenNBReportWizardMaker() = {};
    InstallReportProgressHook(false);
    SetProcessReportingLibrary(nullptr);
    FreeReportingLibrary();
    InstallOwnTypeLib({});
    if (WithScripts()) StopOvraHostUnit();
  }
  void SetUp() override {
    testing_support::ConfiguredProperties<testing_support::MainWindowFixture>::SetUp();
    // A failed ASSERT or a skip inside the base SetUp returns from that function alone, not from
    // this one. Without this check the lines below would use a window that may not have been made.
    if (IsSkipped() || HasFatalFailure()) return;
    window_->OpenWorksheet(testing_support::kMattersWorksheet, 0);
    testing_support::FlushEvents();
    ASSERT_FALSE(OpenNotebooks().empty());
    // A borrowed pointer: the set belongs to the open notebook, and the fixture does not delete
    // it.
    set_ = OpenNotebooks().front()->SectionSet();
    ASSERT_NE(set_, nullptr);
    // A few matters: the test library walks every record of the header and its tabs.
    testing_support::FindMattersIn(*set_, {1, 2, 3});
    // The tests count on this number. One of them, for instance, makes record 2 the current one,
    // which is the last index of three.
    ASSERT_EQ(set_->GetHeaderGrid()->GetRecordCount(), 3);
    testing_support::FlushEvents();
  }
  TQvConfiguration& Session() const { return *window_->Configuration(); }
  // Makes and attaches the wizard on the first call and hands out the same one afterwards, until
  // wizard_ is reset. What the wizard should see while attaching, such as a bookmark in the
  // header, must therefore be set before a test's first call. Some tests call it just to have the
  // attaching over with.
  TNBReportWizard& Wizard() {
    if (!wizard_) {
      wizard_ = std::make_unique<TNBReportWizard>(nullptr, Session());
      wizard_->Attach(*set_, false);
    }
    return *wizard_;
  }
  // Runs the wizard and answers the JSON the library was handed.
  json Run() {
    // The run is checked as a difference and not as a total, so a test can call Run() several
    // times, as the loops over texts and formats do.
    const int before = stub_.Runs();
    Wizard().ExecuteShow(false);
    EXPECT_EQ(stub_.Runs(), before + 1) << "the library ran once";
    EXPECT_EQ(OpenNotebooks().size(), 1u) << "the engine reports on the wizard's notebook";
    return json::parse(stub_.last_options());
  }
  // Both helpers answer references into `report`, so the JSON has to outlive what is taken from
  // it. Tests keep the result of Run() in a variable, or use it up within one expression. A
  // missing member makes at() throw, which fails the test.
  static const json& Options(const json& report) { return report.at("report").at("options"); }
  static const json& Grids(const json& report) { return report.at("report").at("grids"); }
  TDataGrid& Header() { return *set_->GetHeaderGrid(); }

  TStub stub_;
  // Report files are written under the temporary directory; the cancel test searches that same
  // directory for leftovers. The path is given with its closing slash.
  TReportingLibrary library_{fs::temp_directory_path().string() + "/"};
  TOpened opened_;
  desktop::IDesktopOpener* previous_opener_ = nullptr;
  TDataSectionSet* set_ = nullptr;
  std::unique_ptr<TNBReportWizard> wizard_;
};

// --------------------------------------------------------------------------- the options JSON

INSTANTIATE_TEST_SUITE_P(Demo, NBReportWizardTest, ::testing::ValuesIn(testing_support::MainWindowCases()),
                         testing_support::MainWindowName);

TEST_P(NBReportWizardTest, TheOptionsAreWrittenInTheirOrderWithTheHeaderAloneUntilATabIsChosen) {
  // Order and blanks are checked on the raw text, because parsing loses both: nlohmann's json
  // keeps the members of an object sorted by name. The values are checked on the parsed form
  // further down.
  const std::string text = Wizard().OptionsJson();
  // The blanks after "pagebreak": are part of the format the engine reads.
  EXPECT_THAT(text, ::testing::StartsWith("{\"report\":{\"NB\":\"Matters\",\"options\":{\"QRY\":\""));
  EXPECT_THAT(text, ::testing::HasSubstr("\"run\":\"N\",\"CNT\":\"-1\",\"RL\":\"maxRecord\",\"pagebreak\": \"N\","
                                         "\"fit_page_width_to_data\":\"N\",\"fit_data_to_page_width\":\"N\"},"
                                         "\"grids\":[{\"id\":\"\",\"dont_display_detail\":\"N\",\"layout\":{"));
  const json report = Run();
  const std::vector<std::string> members = [&] {
    std::vector<std::string> names;
    for (const auto& item : Options(report).items()) names.push_back(item.key());
    return names;
  }();
  const json& options = Options(report);
  EXPECT_EQ(options.at("title"), "Matters Report");
  EXPECT_EQ(options.at("include_firm_name"), "Y");
  EXPECT_EQ(options.at("paper_orientation"), "Portrait");
  EXPECT_EQ(options.at("paper_size"), "Letter");
  EXPECT_EQ(options.at("format"), "PDF");
  EXPECT_FALSE(options.contains("bookmarks"));
  ASSERT_EQ(Grids(report).size(), 1u);
  const json& header = Grids(report).front();
  EXPECT_FALSE(header.contains("total")) << "the demo's Matters have no column to total";
  EXPECT_FALSE(header.contains("sort"));
  EXPECT_EQ(header.at("layout").at("include_columns"), "default");
  // The timestamp and the security columns are left out; the others are numbered in the grid's
  // order.
  const json& columns = header.at("layout").at("columns");
  // With no columns the loops below would pass without having checked anything.
  ASSERT_FALSE(columns.empty());
  std::vector<std::string> names;
  for (const json& column : columns) names.push_back(column.at("name"));
  for (const char* left_out : {"row_version", "owner_key", "group_key", "permissions"})
    EXPECT_THAT(names, ::testing::Not(::testing::Contains(left_out)));
  EXPECT_THAT(names, ::testing::Contains("matter_number"));
  for (const json& column : columns) {
    const std::string name = column.at("name");
    // colOrder is the column's place in the grid counted from one, not its place in the list sent.
    // A column at grid index 4 goes out as "5", even if columns before it were left out. Numbers
    // travel as strings, hence to_string.
    const int index = Header().GetColumnIndex(name);
    EXPECT_EQ(column.at("colOrder"), std::to_string(index + 1)) << name;
    EXPECT_EQ(column.at("colWidth"), std::to_string(Header().GetColWidth(index))) << name;
  }
  // The button follows the grid's columns: none of them can be totalled here.
  // NBReportWizardTotalsTest turns one column into a currency and finds the same button enabled.
  EXPECT_FALSE(Wizard().tsMain->findChild<QPushButton*>("bTotalColumns")->isEnabled());
  EXPECT_EQ(opened_.opened.size(), 1u) << "the finished file opens";
}

// The three fields reach the JSON under other names: eTitle as title, eTitle2 as disclaimer and
// eFirmName as firm. In the first case both quotes are doubled, so O'Brien's becomes O''Brien''s.
// The JSON's own escaping is undone by the parser, so the other texts come back as typed.
TEST_P(NBReportWizardTest, TextsAreSentWithSingleQuotesDoubledAndEveryOtherCharacterAsTyped) {
  struct TCase {
    const char* typed;
    const char* sent;
  } cases[] = {
      {"O'Brien's matters", "O''Brien''s matters"},
      {"The \"open\" ones", "The \"open\" ones"},
      {"C:\\matters\\", "C:\\matters\\"},
      {"two\nlines\t", "two\nlines\t"},
      {"\",\"format\":\"DOC", "\",\"format\":\"DOC"},
  };
  for (const TCase& c : cases) {
    Wizard().eTitle->setText(c.typed);
    Wizard().eTitle2->setText(c.typed);
    Wizard().eFirmName->setText(c.typed);
    const json report = Run();
    EXPECT_EQ(Options(report).at("title"), c.sent) << c.typed;
    EXPECT_EQ(Options(report).at("disclaimer"), c.sent) << c.typed;
    EXPECT_EQ(Options(report).at("firm"), c.sent) << c.typed;
    // Guards against the last case, whose text would close its string and add a format member of
    // its own if it were written into the JSON unescaped. The format has to stay the one chosen in
    // the wizard.
    EXPECT_EQ(Options(report).at("format"), "PDF") << c.typed;
  }
}

TEST_P(NBReportWizardTest, AFormatOtherThanPdfTurnsFitDataToPageOff) {
  struct TCase {
    const char* format;
    bool fit_enabled;
    const char* fit_sent;
  } cases[] = {{"HTML", false, "N"}, {"DOC", false, "N"}, {"PDF", true, "Y"}};
  for (const TCase& c : cases) {
    // Goes back to the first format, under which the fit box can be clicked. After a round that
    // ended on HTML or DOC the box is disabled, and a click on a disabled button does nothing.
    Wizard().cbFormat->setCurrentIndex(0);
    // A click toggles, so this relies on the box being unchecked at the start of the round. The
    // assertion after it catches a box left checked by the round before.
    Wizard().cbFitDataToPage->click();
    ASSERT_TRUE(Wizard().cbFitDataToPage->isChecked());
    Wizard().cbFormat->setCurrentText(c.format);
    EXPECT_EQ(Wizard().cbFitDataToPage->isEnabled(), c.fit_enabled) << c.format;
    const json report = Run();
    EXPECT_EQ(Options(report).at("format"), c.format);
    EXPECT_EQ(Options(report).at("fit_data_to_page_width"), c.fit_sent) << c.format;
    // After the PDF round the box is still checked. It is cleared here so that the next click, in
    // the loop or after it, checks the box and does not clear it.
    if (Wizard().cbFitDataToPage->isChecked()) Wizard().cbFitDataToPage->click();
  }
  // Enlarge and Fit exclude each other.
  Wizard().cbFitDataToPage->click();
  // Checking Enlarge has to clear Fit by itself. The two boxes go out as different members:
  // Enlarge as fit_page_width_to_data, Fit as fit_data_to_page_width.
  Wizard().cbEnlargePage->click();
  EXPECT_FALSE(Wizard().cbFitDataToPage->isChecked());
  EXPECT_EQ(Options(Run()).at("fit_page_width_to_data"), "Y");
}

TEST_P(NBReportWizardTest, ABookmarkedHeaderStartsOnBookmarkedRecordsAndSendsBookmarks) {
  // Set before the first Wizard() call, which makes and attaches the wizard, so that the wizard
  // finds the bookmark when it picks its starting choice of records.
  Header().SetRecordBookmarked(0, true);
  ASSERT_TRUE(Header().HasBookmarks());
  EXPECT_EQ(Wizard().rgReportOn->ItemIndex(), 1);
  EXPECT_EQ(Wizard().GetWhichRecords(), 1);
  const json report = Run();
  EXPECT_EQ(Options(report).at("bookmarks"), "Y");
  // The blank after the colon is part of the text the engine gets, and it shows in the raw text
  // alone; the parsed check above would pass without it.
  EXPECT_THAT(stub_.last_options(), ::testing::HasSubstr("\"bookmarks\": \"Y\","));
  // Back to all records: no member at all.
  Wizard().rgReportOn->findChildren<QAbstractButton*>().front()->click();
  EXPECT_FALSE(Options(Run()).contains("bookmarks"));
}

TEST_P(NBReportWizardTest, AChosenTabSendsItsGridWithItsRecordLimit) {
  ASSERT_FALSE(Wizard().TabBoxes().empty());
  QCheckBox* box = Wizard().TabBoxes().front();
  // The box carries the index of its tab as a property. The same index leads to the tab's page
  // through TabPageExists and to its options set through OptionsAt.
  const int tab = box->property("tabIndex").toInt();
  box->click();
  ASSERT_TRUE(Wizard().TabPageExists(tab));
  // Two, because the header's set counts as enabled beside the one tab just chosen.
  EXPECT_EQ(Wizard().EnabledOptionsCount(), 2);
  TNBOptionsSet& set = Wizard().OptionsAt(tab);
  EXPECT_FALSE(Run().at("report").at("grids").back().contains("options")) << "no limit: no CNT";
  // A tab's limit goes into the options of its own grid entry, here as the string "25". Before a
  // limit is set that entry has no options member at all.
  set.SetMaxRecords(25);
  const json report = Run();
  ASSERT_EQ(Grids(report).size(), 2u);
  const json& grid = Grids(report).back();
  EXPECT_EQ(grid.at("id"), set.TabName());
  EXPECT_EQ(grid.at("options").at("CNT"), "25");
  EXPECT_FALSE(Grids(report).front().contains("options")) << "the header's limit is the report's CNT";
}

TEST_P(NBReportWizardTest, ChosenColumnsGroupingAndTheirNamesGoIntoTheLayoutAndSort) {
  TNBOptionsSet& header = Wizard().OptionsAt(0);
  // The name the grid does not know is left out of the JSON but still uses up its place. Of the
  // three names matter_name is sent with colOrder 1 and status with 3, and nothing carries 2.
  // Giving a list also switches the set to chosen columns, so include_columns is no longer
  // written.
  header.SetColumns({"matter_name", "no_such_column", "status"});
  EXPECT_EQ(header.GetWhichColumns(), nbrChooseColumns);
  // The second argument asks for a page break before the group and becomes "break":"Y". The third
  // says whether the order is ascending; false becomes "order":"-".
  header.AddGroupColumn("status", true, false);
  header.SetLayout(nbrVertical);
  const json report = Run();
  const json& grid = Grids(report).front();
  EXPECT_FALSE(grid.at("layout").contains("include_columns"));
  EXPECT_EQ(grid.at("layout").at("type"), "vertical");
  EXPECT_EQ(grid.at("layout").at("columns"),
            json::parse(R"([{"name":"matter_name","colOrder":"1","colWidth":")" +
                        std::to_string(Header().GetColWidth(Header().GetColumnIndex("matter_name"))) +
                        R"("},{"name":"status","colOrder":"3","colWidth":")" +
                        std::to_string(Header().GetColWidth(Header().GetColumnIndex("status"))) + R"("}])"));
  EXPECT_EQ(grid.at("sort"), json::parse(R"([{"order":"-","name":"status","break":"Y","type":"group"}])"));
}

// --------------------------------------------------------------------------- the runs

TEST_P(NBReportWizardTest, AFailingLibraryLeavesTheNotebookAsItWasAndRaisesItsText) {
  // The record and the display mode are moved away from where the notebook opens, so that a run
  // which fails without putting them back can be told from one that restores them.
  Header().SetCurrentRecord(2);
  Header().SetDisplayMode(dmDetail);
  testing_support::FlushEvents();
  // Arms the library to fail with this text. The text has to come out of ExecuteShow unchanged as
  // the message of the exception.
  stub_.fail_next("The engine ran out of paper");
  EXPECT_EQ(FailureOf([&] { Wizard().ExecuteShow(false); }), "The engine ran out of paper");
  EXPECT_EQ(Header().GetCurrentRecord(), 2);
  EXPECT_EQ(Header().GetDisplayMode(), dmDetail);
  EXPECT_TRUE(Wizard().isEnabled());
  // Walks from the section set up to the top window. Updates switched off at one level also stop
  // painting in the widgets below it, so a single widget missed after the failure would leave the
  // notebook frozen.
  for (QWidget* widget = set_; widget; widget = widget->parentWidget()) EXPECT_TRUE(widget->updatesEnabled());
  EXPECT_EQ(TPleaseWaitForm::Current(), nullptr);
  EXPECT_TRUE(opened_.opened.empty());
  TQvApplication* application = AppConfigOf(Session())->GetApplication();
  EXPECT_FALSE(application->Reporting());
}

TEST_P(NBReportWizardTest, CancelDuringTheRunDeletesTheFileAndOpensNothing) {
  // The wizard is made and attached before the click is queued. Otherwise events handled while
  // attaching could deliver the click before there is a wait form to cancel.
  Wizard();
  bool clicked = false;
  // The click waits in the queue until the run lets messages through.
  QTimer::singleShot(0, [&] {
    // The timer fires once. Should the form not be up at that moment, nothing is clicked,
    // `clicked` stays false, and the assertion after the run reports it instead of letting the
    // test pass on an uncancelled report.
    if (TPleaseWaitForm* form = TPleaseWaitForm::Current()) {
      form->Cancel->click();
      clicked = true;
    }
  });
  Wizard().ExecuteShow(false);
  ASSERT_TRUE(clicked);
  EXPECT_TRUE(opened_.opened.empty());
  EXPECT_THAT(stub_.log(), ::testing::HasSubstr("CancelReport"));
  // This is the directory given to library_. A cancelled run must not leave its NBReport file
  // there.
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    EXPECT_THAT(entry.path().filename().string(), ::testing::Not(::testing::StartsWith("NBReport")));
}

// The answer of ExecuteShow depends on whether the wizard is on the screen: true for the hidden
// one, false once it is shown. The finish button runs a report without closing the window.
TEST_P(NBReportWizardTest, RunInAVisibleWizardKeepsItOpenAndAHiddenOneAnswersTrue) {
  EXPECT_TRUE(Wizard().ExecuteShow(false));
  Wizard().Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Wizard()));
  EXPECT_FALSE(Wizard().ExecuteShow(false));
  Wizard().bFinish->click();
  EXPECT_TRUE(Wizard().isVisible());
  // One run while hidden, one by ExecuteShow while visible and one by the button.
  EXPECT_EQ(stub_.Runs(), 3);
}

// Uses a wizard made from the configuration alone, not attached to a notebook. A saved text takes
// another way through the library than the wizard's own options, logged as GenerateReport, so the
// test looks at the log and at the opened file and not at Runs(). A text starting with "fail:"
// raises the rest of it as the error.
TEST_P(NBReportWizardTest, ASavedReportTextRunsWithTheHiddenWizard) {
  TNBReportWizard hidden(Session());
  hidden.RunSavedReport("Matters|");
  EXPECT_THAT(stub_.log(), ::testing::HasSubstr("GenerateReport PDF"));
  ASSERT_EQ(opened_.opened.size(), 1u);
  EXPECT_THAT(opened_.opened.front(), ::testing::EndsWith(".PDF"));
  EXPECT_EQ(FailureOf([&] { hidden.RunSavedReport("fail:No such design"); }), "No such design");
}

// Adds the script host and two wizard scripts that each write a row into wizard_log, so that tests
// can count how often each ran. The scripts are component properties of the Matters worksheet and
// have to be in place before the window logs in, which is why Configure sets them.
class NBReportWizardScriptsTest : public NBReportWizardTest {
protected:
  bool WithScripts() const override { return true; }
  // The doubled quotes belong to the script's string literal: the script sees ''before'' and sends
  // 'before' to the database. The value of after_ is pasted into the script text at this point, so
  // changing it later has no effect.
  void Configure() override {
    Exec("create table wizard_log (what varchar(20))");
    SetComponentProperty(testing_support::kMattersWorksheet, "BeforeWizardCode",
                         "SQLExec('insert into wizard_log (what) values (''before'')')");
    SetComponentProperty(
        testing_support::kMattersWorksheet, "AfterWizardCode",
        "begin SQLExec('insert into wizard_log (what) values (''after'')'); Result := " + after_ + " end");
  }
  int Logged(const std::string& what) {
    return Scalar("select count(*) from wizard_log where what = '" + what + "'").ToInt();
  }
  // What AfterWizardCode answers, as script text. False lets the report go on; True means the
  // script has dealt with it and no report is made.
  std::string after_ = "False";
};

INSTANTIATE_TEST_SUITE_P(Demo, NBReportWizardScriptsTest, ::testing::ValuesIn(testing_support::MainWindowCases()),
                         testing_support::MainWindowName);

// The first call to Wizard() attaches it, and that alone logs "before". Two runs then add two
// "after" rows and leave the count of "before" at one.
TEST_P(NBReportWizardScriptsTest, BeforeWizardCodeRunsOnceAndAfterWizardCodeRunsEveryTime) {
  Wizard();
  EXPECT_EQ(Logged("before"), 1) << "at attach time";
  Run();
  Run();
  EXPECT_EQ(Logged("before"), 1);
  EXPECT_EQ(Logged("after"), 2);
}

class NBReportWizardDeclinedTest : public NBReportWizardScriptsTest {
protected:
  void Configure() override {
    // Must be set before the base Configure is called, since that one builds the script text from
    // after_.
    after_ = "True";
    NBReportWizardScriptsTest::Configure();
  }
};

INSTANTIATE_TEST_SUITE_P(Demo, NBReportWizardDeclinedTest, ::testing::ValuesIn(testing_support::MainWindowCases()),
                         testing_support::MainWindowName);

// A declined report is not a failure: ExecuteShow still answers true for the hidden wizard and the
// script has run once, but the library is not called and no file is opened.
TEST_P(NBReportWizardDeclinedTest, AfterWizardCodeAnsweringTrueGivesNoReport) {
  EXPECT_TRUE(Wizard().ExecuteShow(false));
  EXPECT_EQ(stub_.Runs(), 0);
  EXPECT_EQ(Logged("after"), 1);
  EXPECT_TRUE(opened_.opened.empty());
}

// --------------------------------------------------------------------------- the options sets

TEST_P(NBReportWizardTest, TheSetsKeepOnlyTheValuesTheyKnow) {
  // Values the set does not support are not refused with an error but replaced. Highlighted
  // columns and columns that fit both become all columns, and current or selected records become
  // all records. Audit columns are included exactly when the set ends up on all columns.
  TNBOptionsSet& set = Wizard().OptionsAt(0);
  struct TCase {
    int written;
    int which_columns;
  } columns[] = {{nbrDisplayed, nbrDisplayed},
                 {nbrAllColumns, nbrAllColumns},
                 {nbrHighlightedColumns, nbrAllColumns},
                 {nbrColumnsThatFit, nbrAllColumns},
                 {nbrChooseColumns, nbrChooseColumns}};
  for (const TCase& c : columns) {
    set.SetWhichColumns(c.written);
    EXPECT_EQ(set.GetWhichColumns(), c.which_columns) << c.written;
    EXPECT_EQ(set.IncludeAuditColumns(), c.which_columns == nbrAllColumns) << c.written;
  }
  struct TRecords {
    int written;
    int kept;
  } records[] = {{nbrAll, nbrAll}, {nbrBookmarked, nbrBookmarked}, {nbrCurrent, nbrAll}, {nbrSelected, nbrAll}};
  for (const TRecords& c : records) {
    set.SetWhichRecords(c.written);
    EXPECT_EQ(set.GetWhichRecords(), c.kept) << c.written;
  }
  // The page shows what the set keeps.
  set.SetWhichColumns(nbrAllColumns);
  // Compares the button's index with the constant itself, so the order of the buttons in the group
  // has to stay that of the nbr constants.
  EXPECT_EQ(Wizard().tsMain->findChild<TNBRadioGroup*>("rgColumns")->ItemIndex(), nbrAllColumns);
  set.SetColumns({"matter_name"});
  EXPECT_EQ(set.GetWhichColumns(), nbrChooseColumns);
  EXPECT_EQ(Wizard().tsMain->findChild<TNBRadioGroup*>("rgColumns")->ItemIndex(), nbrChooseColumns);
  // Grouping: an unknown column is no group; the page break belongs to the first group.
  set.SetGroupByColumn("no_such_column");
  // The order of these calls matters. The unknown column leaves the set without a group, so the
  // page break asked for next has nothing to hold on to and reads back false. After status is
  // accepted as the group, the same call sticks.
  EXPECT_EQ(set.GetGroupByColumn(), "");
  EXPECT_FALSE(set.GetPageBreakBeforeGroup());
  set.SetPageBreakBeforeGroup(true);
  EXPECT_FALSE(set.GetPageBreakBeforeGroup());
  set.SetGroupByColumn("status");
  EXPECT_EQ(set.GetGroupByColumn(), "status");
  set.SetPageBreakBeforeGroup(true);
  EXPECT_TRUE(Wizard().GetPageBreakBeforeGroup());
  EXPECT_EQ(Wizard().tsMain->findChild<QListWidget*>("lbGroupColumns")->count(), 1);
  EXPECT_TRUE(Wizard().tsMain->findChild<QCheckBox*>("cbNoDetail")->isEnabled());
  // The wizard's own coercions.
  Wizard().SetReportFormat("html");
  EXPECT_EQ(Wizard().GetReportFormat(), "HTML");
  // A format the wizard does not know leaves the last good one in place, so RTF after html still
  // reads HTML. Lower case is accepted and stored in capitals.
  Wizard().SetReportFormat("RTF");
  EXPECT_EQ(Wizard().GetReportFormat(), "HTML");
  Wizard().SetWhichRecords(3);
  EXPECT_EQ(Wizard().GetWhichRecords(), 0);
  Wizard().SetOrientation(0x81);
  EXPECT_EQ(Wizard().GetOrientation(), 1);
  EXPECT_EQ(FailureOf([&] { Wizard().OptionsAt(99); }), "List index out of bounds (99)");
}

// Shows which values belong to the set and which to its page. Unchecking a tab removes the page
// but not the set; checking it again builds a new page, and what that page writes back decides
// what survives.
TEST_P(NBReportWizardTest, TabPagesStayInTabOrderAndARecheckedTabGetsANewPageWithItsValues) {
  const std::vector<QCheckBox*> boxes = Wizard().TabBoxes();
  ASSERT_GE(boxes.size(), 2u);
  // The number of pages before a tab is chosen. Tab pages come after these, so the first of them
  // is at index `fixed`.
  const int fixed = Wizard().PageCount();
  // The last tab is chosen before the first on purpose: pages added simply in the order of the
  // clicks would stand the wrong way round.
  boxes.back()->click();
  boxes.front()->click();
  ASSERT_EQ(Wizard().PageCount(), fixed + 2);
  const int first = boxes.front()->property("tabIndex").toInt();
  const int last = boxes.back()->property("tabIndex").toInt();
  EXPECT_EQ(Wizard().pcWizard->widget(fixed)->property("tabIndex").toInt(), first);
  EXPECT_EQ(Wizard().pcWizard->widget(fixed + 1)->property("tabIndex").toInt(), last);
  EXPECT_EQ(Wizard().pcWizard->widget(fixed)->windowTitle().toStdString(),
            boxes.front()->text().toStdString() + " Tab Columns");
  // Counts through the enabled sets: 1 and 2 are the two chosen tabs in tab order, not in the
  // order of the clicks, and an index past the last one gives null.
  EXPECT_EQ(Wizard().EnabledOptions(1), &Wizard().OptionsAt(first));
  EXPECT_EQ(Wizard().EnabledOptions(2), &Wizard().OptionsAt(last));
  EXPECT_EQ(Wizard().EnabledOptions(3), nullptr);

  TNBOptionsSet& set = Wizard().OptionsAt(first);
  set.SetMaxRecords(7);
  set.SetWhichColumns(nbrAllColumns);
  set.SetLayout(nbrVertical);
  set.SetEnabled(false);
  EXPECT_FALSE(Wizard().TabPageExists(first));
  EXPECT_FALSE(boxes.front()->isChecked());
  set.SetEnabled(true);
  ASSERT_TRUE(Wizard().TabPageExists(first));
  // The limit of 7 survives because the new page reads it from the set and shows it. The choice of
  // columns and the layout go the other way: the page starts with its own defaults and writes them
  // over the set's values.
  EXPECT_EQ(set.GetMaxRecords(), 7) << "the set keeps its values";
  EXPECT_EQ(set.GetWhichColumns(), nbrDisplayed) << "a new page writes its defaults back";
  EXPECT_NE(set.GetLayout(), nbrVertical);
  // Fetched again by its place, since the page that stood there before went away when the set was
  // disabled.
  QWidget* page = Wizard().pcWizard->widget(fixed);
  EXPECT_TRUE(page->findChild<QCheckBox*>("chkMaxRecords")->isChecked());
  EXPECT_EQ(page->findChild<QLineEdit*>("edtMaxRecords")->text(), "7");
  Wizard().SelectAllClick(false);
  EXPECT_EQ(Wizard().PageCount(), fixed);
}

TEST_P(NBReportWizardTest, TheCaptionCountsTheStepsAndTheButtonsFollowThePage) {
  TNBReportWizard& wizard = Wizard();
  while (wizard.PageNumber() > 1) wizard.BackClick();
  EXPECT_FALSE(wizard.bBack->isEnabled());
  const int count = wizard.PageCount();
  EXPECT_EQ(wizard.windowTitle().toStdString(),
            "Notebook Report Wizard -- Step 1 of " + std::to_string(count) + "  (Report Information)");
  wizard.NextClick();
  EXPECT_EQ(wizard.windowTitle().toStdString(),
            "Notebook Report Wizard -- Step 2 of " + std::to_string(count) + "  (Report Title)");
  // The wizard already stands on step 2, so count - 2 clicks remain. With five pages i runs
  // through 2, 3 and 4, and the third click reaches step 5.
  for (int i = 2; i < count; ++i) wizard.NextClick();
  EXPECT_EQ(wizard.windowTitle().toStdString(), "Notebook Report Wizard -- Step " + std::to_string(count) + " of " +
                                                    std::to_string(count) + "  (Select Tabs)");
  EXPECT_FALSE(wizard.bNext->isEnabled());
  EXPECT_TRUE(wizard.bBack->isEnabled());
}

// Fixture for the total columns. The demo's Matters have no column that can be totalled, so one is
// given a currency control before the window logs in.
class NBReportWizardTotalsTest : public NBReportWizardTest {
protected:
  // The client key column becomes one to total.
  void Configure() override { SetComponentProperty(2003, "EditControl", "currency"); }
};

INSTANTIATE_TEST_SUITE_P(Demo, NBReportWizardTotalsTest, ::testing::ValuesIn(testing_support::MainWindowCases()),
                         testing_support::MainWindowName);

// The three names are treated in three ways. client_key can be totalled and stays. matter_name is
// in the grid but cannot be, so it is removed and the error raised. not_in_the_grid stays in the
// set's list, yet it is neither sent in the JSON nor shown on the page.
TEST_P(NBReportWizardTotalsTest, TotalColumnsOfAKindThatCannotBeTotalledAreRemovedWithAnError) {
  TNBOptionsSet& set = Wizard().OptionsAt(0);
  EXPECT_TRUE(Wizard().tsMain->findChild<QPushButton*>("bTotalColumns")->isEnabled());
  EXPECT_EQ(FailureOf([&] {
              set.SetTotalColumns({"client_key", "matter_name", "not_in_the_grid"});
            }),
            "Bad Column(s) were specified for TotalColumns.");
  // The error comes after the list has been put in order, so the good names are kept and the set
  // can be used at once.
  EXPECT_EQ(set.TotalColumns(), (std::vector<std::string>{"client_key", "not_in_the_grid"}));
  const json report = Run();
  EXPECT_EQ(Grids(report).front().at("total"), json::parse(R"([{"name":"client_key"}])"));
  EXPECT_EQ(Wizard().tsMain->findChild<QListWidget*>("lbTotalColumns")->count(), 1);
}

// --------------------------------------------------------------------------- the automation objects

TEST_P(NBReportWizardTest, TheNotebooksWizardObjectOffersThePublishedMembersAndOneMemberPerTab) {
  ComPtr<IDispatch> object = set_->StartNBReport(Variant(false));
  ASSERT_NE(object, nullptr);
  ComPtr<IUnknown> face;
  EXPECT_EQ(object->QueryInterface(qv98::IReportWizard::kIID, face.PutVoid()), S_OK);
  auto* wrapper = dynamic_cast<TQvReportWizard*>(AutoObjectOfDispatch(object.Get()));
  ASSERT_NE(wrapper, nullptr);
  ASSERT_NE(wrapper->Wizard(), nullptr);
  TNBReportWizard& wizard = *wrapper->Wizard();
  // The wizard hands out the same object on a later request, so scripts can compare two references
  // for identity.
  EXPECT_EQ(wizard.AutomationObject().Get(), object.Get()) << "one object per wizard";

  EXPECT_EQ(GetPropertyByName(object.Get(), "Title").ToString(), "Matters Report");
  CallByName(object.Get(), "Title", DISPATCH_PROPERTYPUT, {Variant("Open matters")});
  EXPECT_EQ(wizard.eTitle->text().toStdString(), "Open matters");
  CallByName(object.Get(), "ReportFormat", DISPATCH_PROPERTYPUT, {Variant("html")});
  EXPECT_EQ(wizard.GetReportFormat(), "HTML");
  EXPECT_EQ(GetPropertyByName(object.Get(), "OptionsCount").ToInt(), wizard.OptionsCount());

  // Each tab of the notebook is a member giving its options object, in any letter case.
  ASSERT_FALSE(wizard.TabBoxes().empty());
  const int tab = wizard.TabBoxes().front()->property("tabIndex").toInt();
  const std::string name = wizard.OptionsAt(tab).TabName();
  const ComPtr<IDispatch> options = DispatchOf(GetPropertyByName(object.Get(), name));
  ASSERT_NE(options, nullptr);
  ComPtr<IUnknown> options_face;
  EXPECT_EQ(options->QueryInterface(qv98::IReportWizardOptions::kIID, options_face.PutVoid()), S_OK);
  EXPECT_EQ(GetPropertyByName(options.Get(), "TabName").ToString(), name);
  EXPECT_EQ(GetPropertyByName(options.Get(), "TabIndex").ToInt(), tab);
  // Names are found without regard to case and lead to the same options object. Options answers
  // that object as well, whether it is asked by the tab's name or by its index.
  EXPECT_EQ(DispatchOf(GetPropertyByName(object.Get(), LowerCase(name))).Get(), options.Get());
  EXPECT_EQ(DispatchOf(CallByName(object.Get(), "Options", DISPATCH_PROPERTYGET, {Variant(name)})).Get(),
            options.Get());
  EXPECT_EQ(DispatchOf(CallByName(object.Get(), "Options", DISPATCH_PROPERTYGET, {Variant(tab)})).Get(), options.Get());

  // The set's published values, with its coercions.
  CallByName(options.Get(), "WhichColumns", DISPATCH_PROPERTYPUT, {Variant(int{nbrHighlightedColumns})});
  // A value put through automation passes through the same coercion as one set in code:
  // highlighted columns turn into all columns, and with them the audit columns are included.
  EXPECT_EQ(wizard.OptionsAt(tab).GetWhichColumns(), nbrAllColumns);
  EXPECT_TRUE(GetPropertyByName(options.Get(), "IncludeAuditColumns").ToBool());
  CallByName(options.Get(), "Enabled", DISPATCH_PROPERTYPUT, {Variant(true)});
  // Putting Enabled through the object adds the tab's page, just as a click on its box does.
  EXPECT_TRUE(wizard.TabPageExists(tab));
  EXPECT_EQ(GetPropertyByName(object.Get(), "EnabledOptionsCount").ToInt(), 2);
  EXPECT_EQ(DispatchOf(CallByName(object.Get(), "EnabledOptions", DISPATCH_PROPERTYGET, {Variant(1)})).Get(),
            options.Get());

  // A tab member is read without arguments only.
  DISPID id = DISPID_UNKNOWN;
  ASSERT_TRUE(GetDispIdOfName(object.Get(), name, id));
  // A tab's id is a fixed base plus the tab's index, so tab 2 is the base plus 2. The id can be
  // used with InvokeByDispId without looking the name up again.
  EXPECT_EQ(id, kReportWizardTabBase + tab);
  struct TRefused {
    WORD flags;
    std::vector<Variant> args;
  } refused[] = {
      {DISPATCH_PROPERTYGET, {Variant(1)}},
      {DISPATCH_PROPERTYPUT, {Variant("Parties")}},
      {DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant("x"), Variant(2)}},
  };
  for (TRefused& c : refused) {
    Variant result;
    EXPECT_EQ(FailureOf([&] { InvokeByDispId(object.Get(), id, c.flags, c.args, &result); }), kReadOnlyTabMember)
        << c.flags;
  }
  // The question concerns the names taken by tabs: Title is reported free although it is a
  // published member of the same object.
  EXPECT_FALSE(wrapper->IsDynamicNameFree(name));
  EXPECT_TRUE(wrapper->IsDynamicNameFree("Title"));
  options_face = {};
  face = {};
}

TEST_P(NBReportWizardTest, AWizardObjectKeepsItsWizardAndOneWithoutANotebookRefusesEveryName) {
  ComPtr<IDispatch> first = set_->StartNBReport(Variant(false));
  // A second start gives the notebook a new wizard in place of the first. The flush that follows
  // lets pending deletions happen, so the read of Title proves that the first object keeps its own
  // wizard alive.
  ComPtr<IDispatch> second = set_->StartNBReport(Variant(false));
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first.Get(), second.Get());
  testing_support::FlushEvents();
  EXPECT_EQ(GetPropertyByName(first.Get(), "Title").ToString(), "Matters Report")
      << "the notebook let go of its first wizard; the object still holds it";

  // Attach is not called on this wizard, so it has no notebook. Looking up a name on its object
  // then fails with one fixed text, even for Title and ClassName, which an attached wizard's
  // object might answer.
  auto lone = std::shared_ptr<TNBReportWizard>(new TNBReportWizard(nullptr, Session()),
                                               [](TNBReportWizard* wizard) { delete wizard; });
  ComPtr<IDispatch> object = lone->AutomationObject();
  ASSERT_NE(object, nullptr);
  for (const std::string name : {"Title", "Matters", "ClassName"}) {
    DISPID id = DISPID_UNKNOWN;
    // OleCheck turns the failed result code into an exception, which is what FailureOf can read
    // the message from.
    EXPECT_EQ(FailureOf([&] { OleCheck(object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_NEUTRAL, &id)); }),
              kWizardWithoutNotebook)
        << name;
  }
  // The references to the objects go first, then the wizard held here, then the wrappers whose
  // release was deferred. This happens inside the test, while the window and its configuration are
  // still there.
  first = {};
  second = {};
  object = {};
  lone.reset();
  ReleaseDeferredAutoObjects(true);
  testing_support::FlushEvents();
}

TEST_P(NBReportWizardTest, TheOptionsObjectGroupsByColumnsOfItsGridAndChangesItsListsAsTheSetChecksThem) {
  TNBReportWizard& wizard = Wizard();
  TNBOptionsSet& set = wizard.OptionsAt(0);
  // With the argument left out, the object of the header's options is answered, the same set as
  // OptionsAt(0). Changes made through one are therefore seen through the other.
  const ComPtr<IDispatch> header = wizard.OptionsObject(Variant::Missing());
  ASSERT_NE(header, nullptr);
  QListWidget* groups = wizard.tsMain->findChild<QListWidget*>("lbGroupColumns");
  CallByName(header.Get(), "AddAdditionalGrouping", DISPATCH_METHOD,
             {Variant("status"), Variant(true), Variant(false)});
  // No column is named STATUS when case counts, so this call adds nothing. It also leaves the
  // first grouping's settings alone: the page break stays on and the order descending.
  CallByName(header.Get(), "AddAdditionalGrouping", DISPATCH_METHOD,
             {Variant("STATUS"), Variant(false), Variant(true)});
  ASSERT_EQ(set.GroupColumns().size(), 1u) << "source names are compared with regard to case";
  EXPECT_EQ(set.GroupColumns().front().first, "status");
  EXPECT_TRUE(set.GroupColumns().front().second.page_break_before);
  EXPECT_FALSE(set.GroupColumns().front().second.ascending);
  EXPECT_EQ(groups->count(), 1) << "the page shows the grouping";
  CallByName(header.Get(), "ClearAdditionalGrouping", DISPATCH_METHOD, {});
  EXPECT_TRUE(set.GroupColumns().empty());
  EXPECT_EQ(groups->count(), 0);

  // Columns is the set's list: a name added through it chooses the columns.
  const ComPtr<IDispatch> columns = DispatchOf(GetPropertyByName(header.Get(), "Columns"));
  ASSERT_NE(columns, nullptr);
  // Works in both directions. A name added through the list reaches the set and switches it to
  // chosen columns; SetColumns further down is in turn seen through the list object the script
  // already holds.
  CallByName(columns.Get(), "Add", DISPATCH_METHOD, {Variant("matter_name")});
  EXPECT_EQ(set.Columns(), std::vector<std::string>{"matter_name"});
  EXPECT_EQ(set.GetWhichColumns(), nbrChooseColumns);
  set.SetColumns({"status", "matter_name"});
  EXPECT_EQ(GetPropertyByName(columns.Get(), "Count").ToInt(), 2) << "the list follows the set";

  // A set whose grid cannot be found, and an object whose set has gone.
  ComPtr<IDispatch> orphan;
  {
    // The index 99 belongs to no tab, so the set exists but has no grid to check a column against.
    // The inner block ends the set's life while `orphan` goes on holding its automation object.
    TNBOptionsSet lone(wizard, 99, nullptr);
    orphan = ObjectToDispatch(&lone);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(FailureOf([&] {
                CallByName(orphan.Get(), "AddAdditionalGrouping", DISPATCH_METHOD,
                           {Variant("status"), Variant(false), Variant(true)});
              }),
              "Cannot connect settings to grid.");
  }
  // The set has been destroyed by now, and the object has to notice that instead of reaching into
  // it. Both members then give the same text, which differs from the one for a living set without
  // a grid.
  for (const char* member : {"ClearAdditionalGrouping", "AddAdditionalGrouping"}) {
    EXPECT_EQ(FailureOf([&] {
                if (std::string(member) == "ClearAdditionalGrouping")
                  CallByName(orphan.Get(), member, DISPATCH_METHOD, {});
                else
                  CallByName(orphan.Get(), member, DISPATCH_METHOD, {Variant("status"), Variant(false), Variant(true)});
              }),
              kNoGroupingSupported)
        << member;
  }
}

// The list object passes its changes through the set's own check. The refused name has to be gone
// from the set, from the list's count and from the page, while client_key, accepted before it,
// stays.
TEST_P(NBReportWizardTotalsTest, AColumnAddedToTotalColumnsThroughTheListIsCheckedAndRemovedWithTheError) {
  TNBOptionsSet& set = Wizard().OptionsAt(0);
  const ComPtr<IDispatch> header = Wizard().OptionsObject(Variant::Missing());
  const ComPtr<IDispatch> totals = DispatchOf(GetPropertyByName(header.Get(), "TotalColumns"));
  ASSERT_NE(totals, nullptr);
  CallByName(totals.Get(), "Add", DISPATCH_METHOD, {Variant("client_key")});
  EXPECT_THAT(FailureOf([&] { CallByName(totals.Get(), "Add", DISPATCH_METHOD, {Variant("matter_name")}); }),
              ::testing::HasSubstr(kBadTotalColumns));
  EXPECT_EQ(set.TotalColumns(), std::vector<std::string>{"client_key"});
  EXPECT_EQ(GetPropertyByName(totals.Get(), "Count").ToInt(), 1) << "the list shows what the set kept";
  EXPECT_EQ(Wizard().tsMain->findChild<QListWidget*>("lbTotalColumns")->count(), 1);
}

// --------------------------------------------------------------------------- Save

class NBReportSaveTest : public NBReportWizardTest {
protected:
  // Saves with the dialog filled by `fill` and closed with OK.
  void Save(const std::function<void(TRptInfoDlg&)>& fill) {
    // Waits for the dialog's own loop, then fills it and presses OK.
    QTimer poll;
    // SaveNotebookReport does not return until its dialog is closed, so the dialog can be worked
    // only from inside its event loop. The timer looks for it every 10 milliseconds.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<TRptInfoDlg*>(widget); dialog && dialog->isVisible()) {
          // Stopped before the dialog is touched: pressing OK can open a message box with a loop
          // of its own, in which a running timer would find the dialog again and fill it a second
          // time.
          poll.stop();
          fill(*dialog);
          dialog->btnOK->click();
          return;
        }
    });
    poll.start();
    // A refusal, such as a blank caption, leaves here as an exception and passes to the caller,
    // where FailureOf reads it. The local timer is destroyed on the way out.
    SaveNotebookReport(Wizard(), Session());
  }
  // Visibility is the index in the dialog's radio group. The tests below show what it writes: 0 a
  // public report, 1 a row for the chosen group, 2 a private report with a row for the user who
  // saved it.
  void SaveNamed(const std::string& caption, int visibility = 0) {
    Save([&](TRptInfoDlg& dialog) {
      dialog.edtReportName->setText(QString::fromStdString(caption));
      dialog.rdgVisibility->SetItemIndex(visibility);
    });
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    // Saved reports get their keys one after the other from 11 in the demo database, so walking up
    // from there gives the captions in the order of saving. The walk ends at the first key without
    // a caption.
    for (int key = 11;; ++key) {
      const Variant caption = Scalar("select report_caption from QvReport where qvreport_key = " + std::to_string(key));
      if (caption.IsNull() || caption.IsEmpty()) break;
      captions.push_back(caption.ToString());
    }
    return captions;
  }
  int Count(const std::string& sql) { return Scalar(sql).ToInt(); }
};

INSTANTIATE_TEST_SUITE_P(Demo, NBReportSaveTest, ::testing::ValuesIn(testing_support::MainWindowCases()),
                         testing_support::MainWindowName);

TEST_P(NBReportSaveTest, EachSaveUnderATakenCaptionCountsTheCaptionsBeforeIt) {
  const std::string long_caption(39, 'c');
  for (const std::string& caption :
       {std::string("Weekly"), std::string("Weekly"), std::string("Weekly"), std::string("50%_off"),
        std::string("50%_off"), std::string("50xxoff"), long_caption, long_caption, std::string("O'Brien")})
    SaveNamed(caption);
  // The second and third Weekly count one and two captions before them. The long one has 39
  // characters; with " (1)" it would have 43, so it loses four and comes out at 39 again. 50xxoff
  // keeps its caption although % and _ in 50%_off would be wildcards in an SQL pattern.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Weekly", "Weekly (1)", "Weekly (2)", "50%_off", "50%_off (1)",
                                                  "50xxoff", long_caption, std::string(35, 'c') + " (1)", "O'Brien"}));
  EXPECT_THAT(boxes_, ::testing::Contains("Report saved as 'O'Brien'"));
  EXPECT_EQ(Count("select count(*) from QvReport where report_type = 'X' and public_report = 'Y' and "
                  "added_by is not null and date_added is not null"),
            9);
  EXPECT_EQ(Count("select count(*) from QvReportUser where qvreport_key >= 11"), 0) << "public reports";
  EXPECT_EQ(Count("select count(*) from QvReportGroup where qvreport_key >= 11"), 0) << "public reports";
}

TEST_P(NBReportSaveTest, TheStoredSpecificationIsTheOptionsWithoutBookmarks) {
  // Makes the wizard start on bookmarked records, so its options contain a bookmarks member that
  // the saved text has to lose.
  Header().SetRecordBookmarked(0, true);
  Wizard().eTitle->setText("Bookmarked \"ones\"");
  SaveNamed("Marked", 2);
  const std::string stored = Scalar("select report from QvReport where qvreport_key = 11").ToString();
  json saved = json::parse(stored);
  EXPECT_FALSE(Options(saved).contains("bookmarks"));
  json sent = json::parse(Wizard().OptionsJson());
  ASSERT_TRUE(Options(sent).contains("bookmarks"));
  // Taking out this one member must make the two equal, which proves that nothing else was dropped
  // or changed in saving, including the quotes in the title.
  sent["report"]["options"].erase("bookmarks");
  EXPECT_EQ(saved, sent);
  EXPECT_EQ(Count("select count(*) from QvReportUser where qvreport_key = 11 and user_key = added_by"), 1);
  EXPECT_EQ(Count("select count(*) from QvReport where qvreport_key = 11 and public_report = 'N'"), 1);
}

TEST_P(NBReportSaveTest, GroupVisibilityWritesTheGroupRowAndWithoutAGroupNothing) {
  // Both refusals have to come before anything is written. The empty list of captions confirms it,
  // and the save that follows still gets key 11.
  EXPECT_EQ(FailureOf([&] { SaveNamed("No group", 1); }), "You must specify a group");
  EXPECT_EQ(FailureOf([&] { SaveNamed("", 0); }), "Caption cannot be blank");
  EXPECT_TRUE(Captions().empty());
  std::vector<std::string> groups;
  Save([&](TRptInfoDlg& dialog) {
    for (int i = 0; i < dialog.cmbGroups->count(); ++i) groups.push_back(dialog.cmbGroups->itemText(i).toStdString());
    dialog.edtReportName->setText("For the attorneys");
    dialog.rdgVisibility->SetItemIndex(1);
    dialog.cmbGroups->setCurrentIndex(0);
  });
  EXPECT_EQ(groups, std::vector<std::string>{"Attorneys"}) << "the demo user's group";
  EXPECT_EQ(Count("select count(*) from QvReportGroup where qvreport_key = 11 and qvgroup_key = 102"), 1);
  EXPECT_EQ(Count("select count(*) from QvReportUser where qvreport_key = 11"), 0);
}

TEST_P(NBReportSaveTest, TheGroupsOfferedLeaveOutTheWebGroupAndAUserOnlyInItIsOfferedNone) {
  TSystemComponent& system = *Session().SystemComponentObject();
  std::vector<std::pair<std::int32_t, std::int32_t>> identity;
  // The demo user's access entries are copied first, since the loop below clears them. They are
  // put back at the end together with the web group key.
  for (std::int32_t i = 0; i < system.AccessCount(); ++i)
    identity.emplace_back(system.AccessKeys(i), system.AccessKinds(i));
  ASSERT_FALSE(identity.empty());
  const Variant web_group = GetPropValue(system, "WebGroupKey");
  // Declares group 103 the web group for this test. A user in 103 alone is then offered no group,
  // and one in 103 and 101 is offered just Administrators, the name belonging to 101.
  SetPropValue(system, "WebGroupKey", Variant(103));
  struct TCase {
    const char* caption;
    std::vector<std::int32_t> groups;
    std::vector<std::string> offered;
  } cases[] = {
      {"Only the web group", {103}, {}},
      {"The web group and another", {103, 101}, {"Administrators"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.caption);
    system.ClearAccess();
    // The first of the original entries is kept in both cases and the case's groups are added
    // after it, so the two rounds differ in nothing but the groups.
    system.AppendAccess(identity.front().first, identity.front().second);
    for (std::int32_t group : c.groups) system.AppendAccess(group, 100);
    std::vector<std::string> offered;
    Save([&](TRptInfoDlg& dialog) {
      for (int i = 0; i < dialog.cmbGroups->count(); ++i)
        offered.push_back(dialog.cmbGroups->itemText(i).toStdString());
      dialog.edtReportName->setText(c.caption);
      dialog.rdgVisibility->SetItemIndex(0);
    });
    EXPECT_EQ(offered, c.offered);
  }
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Only the web group", "The web group and another"}));
  // The streamed front() is evaluated only when the expectation fails, so it is not called on an
  // empty list.
  EXPECT_TRUE(failures_.empty()) << failures_.front();
  system.ClearAccess();
  for (const auto& [key, kind] : identity) system.AppendAccess(key, kind);
  SetPropValue(system, "WebGroupKey", web_group);
}

// --------------------------------------------------------------------------- by keys

// Works the modal windows as a person does: each step waits until its window is the active
// one, then sends its keys to the widget with the focus.
class TPerson {
public:
  struct TStep {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> keys;
  };
  // Starts polling at once, but a step can be taken only when some event loop runs. The object is
  // therefore made before the call that opens the modal window, and it has to live until that call
  // returns, because the timer's slot refers to it.
  explicit TPerson(std::vector<TStep> steps) : steps_(std::move(steps)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (next_ >= steps_.size()) return timer_.stop();
      // The keys run after this slot: a key that opens a modal window must not hold the timer.
      if (!busy_ && steps_[next_].ready()) {
        // Keeps a second step from being queued while the keys of this one wait in the event
        // queue. next_ moves on here as well, so Waiting() names the step after the one whose keys
        // are being sent.
        busy_ = true;
        QTimer::singleShot(0, [this, keys = steps_[next_++].keys] {
          // Cleared before the keys are sent, not after: a key that opens a modal window does not
          // return until that window closes, and the next steps have to run in the meantime.
          busy_ = false;
          keys();
        });
      }
    });
    timer_.start();
  }
  // The step it waits for, or "done".
  std::string Waiting() const { return next_ < steps_.size() ? steps_[next_].what : "done"; }

private:
  std::vector<TStep> steps_;
  std::size_t next_ = 0;
  bool busy_ = false;
  QTimer timer_;
};

// The keys go to the focused control of the modal window, else to the window.
void Keys(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Without a modal window there is no target and the key is dropped. The steps avoid this by
  // waiting for their window to be the active modal one.
  QWidget* window = QApplication::activeModalWidget();
  QWidget* focus = window ? window->focusWidget() : nullptr;
  QWidget* target = focus && focus->isVisible() ? focus : window;
  if (target) QTest::keyClick(target, key, modifiers);
}

template <class T>
T* Shown() {
  // Answers the first visible top-level window of the type. Hidden ones are passed over, so a
  // wizard that exists but is not on the screen gives null.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = dynamic_cast<T*>(widget); window && window->isVisible()) return window;
  return nullptr;
}

TEST_P(NBReportWizardTest, APersonChoosesColumnsSavesAndRunsByKeys) {
  TNBReportWizard* wizard = nullptr;
  // Makes a condition that holds when the wizard is the active modal window and its caption ends
  // with the step's name in brackets. Calling it also stores the wizard found, which later steps
  // use without looking for it again, so the first step has to be one made by on_page.
  const auto on_page = [&](const char* caption) {
    return [&wizard, caption] {
      wizard = Shown<TNBReportWizard>();
      return wizard && QApplication::activeModalWidget() == wizard &&
             wizard->windowTitle().endsWith(QString("(") + caption + ")");
    };
  };
  TPerson person({
      {"the first step", on_page("Report Information"), [] { Keys(Qt::Key_N, Qt::AltModifier); }},
      {"the title step", on_page("Report Title"),
       [] {
         // Alt+T puts the focus on the title and End moves the cursor behind the proposed text, so
         // the typing is appended: "Matters Report" becomes "Matters Report by keys", the title
         // checked in the JSON at the end.
         Keys(Qt::Key_T, Qt::AltModifier);
         Keys(Qt::Key_End);
         QTest::keyClicks(QApplication::activeModalWidget()->focusWidget(), " by keys");
         Keys(Qt::Key_P, Qt::AltModifier);
       }},
      {"the preview", [&] { return wizard->pnlPreview && wizard->pnlPreview->isVisible(); },
       [] { Keys(Qt::Key_Escape); }},
      {"the preview closed", [&] { return !wizard->pnlPreview->isVisible(); },
       [] { Keys(Qt::Key_N, Qt::AltModifier); }},
      {"the records step", on_page("Select Which Records"), [] { Keys(Qt::Key_N, Qt::AltModifier); }},
      {"the main columns step", on_page("Main Columns"),
       [&] {
         // The person tabs to "Choose Columns..." and presses Space.
         auto* columns = wizard->tsMain->findChild<TNBRadioGroup*>("rgColumns");
         // Found by its place among the group's buttons, which has to match the constant, as in
         // the test of the options sets.
         QAbstractButton* choose = columns->findChildren<QAbstractButton*>().at(nbrChooseColumns);
         choose->setFocus();
         Keys(Qt::Key_Space);
       }},
      {"the column chooser",
       [] { return Shown<TGetColumnList>() && QApplication::activeModalWidget() == Shown<TGetColumnList>(); },
       [] {
         // Space checks the first row and, after Down, the second one. That gives the two columns
         // expected in the layout at the end.
         Shown<TGetColumnList>()->lvColumns->setFocus();
         Keys(Qt::Key_Space);
         Keys(Qt::Key_Down);
         Keys(Qt::Key_Space);
         Keys(Qt::Key_Return);
       }},
      // The window manager gives the wizard the keyboard back when a window over it closes.
      {"back on the main columns step", [&] { return !Shown<TGetColumnList>() && on_page("Main Columns")(); },
       [&] { wizard->activateWindow(); }},
      {"the wizard active", [&] { return QApplication::activeWindow() == wizard; },
       [] { Keys(Qt::Key_S, Qt::AltModifier); }},
      {"the save dialog",
       [] { return Shown<TRptInfoDlg>() && QApplication::activeModalWidget() == Shown<TRptInfoDlg>(); },
       [] {
         // Selects the caption the dialog may already propose, so that the typing replaces it and
         // is not added to it.
         Keys(Qt::Key_A, Qt::ControlModifier);
         QTest::keyClicks(QApplication::activeModalWidget()->focusWidget(), "Typed by a person");
         Keys(Qt::Key_Return);
       }},
      {"saved", [&] { return !Shown<TRptInfoDlg>() && on_page("Main Columns")(); }, [&] { wizard->activateWindow(); }},
      {"the wizard active again", [&] { return QApplication::activeWindow() == wizard; },
       [] { Keys(Qt::Key_R, Qt::AltModifier); }},
      {"run", [&] { return stub_.Runs() == 1 && wizard->isEnabled() && on_page("Main Columns")(); },
       [] { Keys(Qt::Key_Escape); }},
  });
  // Opens the wizard modally and returns when the last step's Escape has closed it. The steps
  // above run inside this call.
  set_->ReportsNotebookReport();
  // If a step's condition was not met, this names the step the person was still waiting for.
  EXPECT_EQ(person.Waiting(), "done");
  EXPECT_EQ(Shown<TNBReportWizard>(), nullptr) << "Escape closes the wizard";
  ASSERT_EQ(stub_.Runs(), 1);
  const json report = json::parse(stub_.last_options());
  EXPECT_EQ(Options(report).at("title"), "Matters Report by keys");
  const json& columns = Grids(report).front().at("layout").at("columns");
  ASSERT_EQ(columns.size(), 2u) << columns.dump();
  EXPECT_FALSE(Grids(report).front().at("layout").contains("include_columns"));
  EXPECT_EQ(Scalar("select report_caption from QvReport where qvreport_key = 11").ToString(), "Typed by a person");
  EXPECT_THAT(boxes_, ::testing::Contains("Report saved as 'Typed by a person'"));
}

TEST_P(NBReportSaveTest, ASavedReportRunsFromTheSavedReportsMenuThroughTheWizard) {
  Wizard().eTitle->setText("From the menu");
  // Two columns are chosen and the title changed, so that the run at the end can be told from one
  // made with a new wizard's defaults.
  Wizard().OptionsAt(0).SetColumns({"matter_number", "status"});
  SaveNamed("From the menu");
  // The wizard that saved is removed first. What the run sends below can then come only from the
  // stored text, and the person's steps find just the wizard opened for the saved report.
  wizard_.reset();
  ASSERT_EQ(Scalar("select report_type from QvReport where qvreport_key = 11").ToString(), "X");
  // The report runs on the active notebook; the saved options ask for the wizard first.
  answer_ = mrYes;
  TPerson person({
      {"the wizard",
       [] { return Shown<TNBReportWizard>() && QApplication::activeModalWidget() == Shown<TNBReportWizard>(); },
       [] { Keys(Qt::Key_R, Qt::AltModifier); }},
      {"run", [&] { return stub_.Runs() == 1 && Shown<TNBReportWizard>()->isEnabled(); }, [] { Keys(Qt::Key_Escape); }},
  });
  TMainWindowSavedReports reports(*window_);
  // Runs the report under key 11, the first saved one. The person's two steps, Alt+R and then
  // Escape, are taken during this call.
  reports.Reports().RunSavedReport(11, "ReportsSavedReport11");
  EXPECT_EQ(person.Waiting(), "done");
  ASSERT_EQ(stub_.Runs(), 1);
  const json sent = json::parse(stub_.last_options());
  EXPECT_EQ(Options(sent).at("title"), "From the menu");
  std::vector<std::string> names;
  for (const json& column : Grids(sent).front().at("layout").at("columns")) names.push_back(column.at("name"));
  EXPECT_EQ(names, (std::vector<std::string>{"matter_number", "status"}));
  EXPECT_EQ(OpenNotebooks().size(), 1u);
}

TEST(SavedReportCaption, TheSuffixCutsTheCaptionWhenBothWouldNotFit) {
  struct TCase {
    std::string caption;
    int matching;
    std::string unique;
  } cases[] = {
      {"Weekly", 0, "Weekly"},
      {"Weekly", 2, "Weekly (2)"},
      {std::string(36, 'a'), 1, std::string(36, 'a') + " (1)"},
      {std::string(37, 'a'), 1, std::string(33, 'a') + " (1)"},
      {std::string(40, 'a'), 12, std::string(35, 'a') + " (12)"},
  };
  // The limit is 40 characters for caption and suffix together. 36 letters and " (1)" make exactly
  // 40 and fit. 37 would make 41, so the caption gives up the suffix's four characters and 33
  // remain. With 40 letters and " (12)" it gives up five and 35 remain.
  for (const TCase& c : cases) EXPECT_EQ(UniqueReportCaption(c.caption, c.matching), c.unique) << c.caption;
  // In the pattern %, _ and ! of the caption are each preceded by !, so they match only
  // themselves. The % between the brackets is left bare and stands for the number in a suffix.
  EXPECT_EQ(CaptionSuffixPattern("50%_off!"), "50!%!_off!! (%)");
}

}  // namespace
}  // namespace qv
