// The notebook's report and import starts over wizard doubles: refused in find mode, the report
// wizard titled after the notebook and attached to its set, the import wizard modal or handed
// out as an object, and a clear error while no report or import unit is installed.

#include "notebook/notebook_wizards.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grids/data_grid.h"
#include "notebook/data_section_set.h"
#include "shell/main_window/command_numbers.h"
#include "tests/notebook/notebook_fixture.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

using testing_support::kMattersWorksheet;

// Reduces a returned variant to a raw pointer for comparison: any type other than VT_DISPATCH
// gives nullptr, so "nothing answered" and "answered a null object" look the same. The variant
// must stay alive while the pointer is compared.
IDispatch* Answered(const Variant& answer) { return answer.vt() == VT_DISPATCH ? answer.pdispVal() : nullptr; }

// Report wizard double that turns each recorded call into a string in the test's log. Order
// matters: the tests compare the whole log with one expected vector, so a missing, extra or
// swapped call fails.
class TFakeNotebookReportWizard : public INotebookReportWizard {
public:
  TFakeNotebookReportWizard(std::vector<std::string>& log, IDispatch* object) : log_(log), object_(object) {}
  TNBReportGridOptions* Options(const std::string&) override { return nullptr; }
  TNBReportGridOptions& HeaderOptions() override { return header_; }
  TNBReportOptions& ReportOptions() override { return report_; }
  // No test here expects "execute" or the "generate" below, so a start that called either would
  // fail its log comparison.
  void Execute(bool) override { log_.push_back("execute"); }
  void GenerateReport(const std::string&) override { log_.push_back("generate"); }
  void SetNotebook(IDispatch* notebook) override { log_.push_back(notebook ? "notebook" : "no notebook"); }
  void SetTitle(const std::string& title) override { log_.push_back("title " + title); }
  // The flag picks the entry, so attaching with `quiet` false fails a test that expects "attach
  // quietly".
  void AttachSectionSet(TDataSectionSet&, bool quiet) override { log_.push_back(quiet ? "attach quietly" : "attach"); }
  void Start(TDataSectionSet&) override {
    log_.push_back("start");
    // The wizard takes the focus while it runs.
    if (steal_focus) steal_focus->setFocus();
  }
  void Show() override { log_.push_back("show"); }
  ComPtr<IDispatch> AutomationObject() override { return ComPtr<IDispatch>(object_); }
  // Null leaves the focus alone; the focus test points it at another widget.
  QWidget* steal_focus = nullptr;

private:
  // Refers to the fixture's `calls`, which therefore has to outlive the wizard.
  std::vector<std::string>& log_;
  IDispatch* object_;
  TNBReportGridOptions header_;
  TNBReportOptions report_;
};

class TFakeImportWizard : public IImportWizard {
public:
  TFakeImportWizard(std::vector<std::string>& log, IDispatch* object) : log_(log), object_(object) {}
  void Execute(bool modal) override { log_.push_back(modal ? "import modal" : "import"); }
  ComPtr<IDispatch> AutomationObject() override { return ComPtr<IDispatch>(object_); }

private:
  std::vector<std::string>& log_;
  IDispatch* object_;
};

class NotebookWizardsTest : public testing_support::NotebookFixture {
protected:
  // The installed factories capture the fixture, so they are emptied before it goes away. Without
  // this a later test could call into a destroyed fixture, and the test that needs both factories
  // empty would find them set.
  void TearDown() override {
    NotebookWizards() = {};
    testing_support::NotebookFixture::TearDown();
  }
  // Installs both doubles; `object` is their automation object.
  void InstallWizards() {
    // Only the raw pointer is captured by the factories; `object_` keeps the object alive for the
    // whole test.
    IDispatch* object = object_.Get();
    NotebookWizards().report = [this, object](TQvConfiguration&) {
      auto wizard = std::make_shared<TFakeNotebookReportWizard>(calls, object);
      // Read when the factory runs, not when it is installed, so a test may set it at any time
      // before the wizard is started.
      wizard->steal_focus = steal_focus;
      return wizard;
    };
    NotebookWizards().import = [this, object](TGridManager& grid) {
      // Remembers which grid the notebook chose, so a test can compare its address afterwards.
      import_grid = &grid;
      return std::make_shared<TFakeImportWizard>(calls, object);
    };
  }
  // Gives the entry SetNotebook is expected to log. It asks the set itself, so the expectation
  // holds whether or not the set has an automation object.
  std::string NotebookCall(TDataSectionSet& set) { return set.NotebookAutomation() ? "notebook" : "no notebook"; }
  ComPtr<test::TTestObject> object_ = MakeComObject<test::TTestObject>();
  std::vector<std::string> calls;
  TGridManager* import_grid = nullptr;
  QWidget* steal_focus = nullptr;
};

// Runs every test in the fixture once for each configuration backend, with the backend's name in
// the test name.
INSTANTIATE_TEST_SUITE_P(Demo, NotebookWizardsTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(NotebookWizardsTest, TheReportWizardGetsTheNotebookItsTitleAndTheSetOutsideFindMode) {
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open();
  InstallWizards();
  const std::string title = "title " + set.CaptionText() + " Report";
  const std::string notebook = NotebookCall(set);
  // The method is found by name and invoked with variants, so the argument conversion and the
  // answer are tested along with the start itself.
  const TMethodInfo* start = set.ClassType().FindMethod("StartNBReport");
  ASSERT_NE(start, nullptr);

  // In find mode nothing happens and nothing is answered.
  EXPECT_TRUE(set.FindMode());
  EXPECT_EQ(Answered(start->Invoke(set, std::vector<Variant>{Variant(true)})), nullptr);
  // The second way in is the command message. The log has not been cleared since the wizards were
  // installed, so one empty check covers both ways.
  TMessage report{CommandMessage(cmd::ReportWizard), 0, 0};
  set.Dispatch(report);
  EXPECT_TRUE(calls.empty());

  FindMatters({2, 3});
  ASSERT_FALSE(set.FindMode());
  struct Case {
    Variant show;
    std::vector<std::string> calls;
  };
  // A missing argument counts as false: the wizard is prepared and answered but not shown. Only
  // true adds "show", and it comes last, after the set is attached.
  const Case cases[] = {
      {Variant::Missing(), {notebook, title, "attach quietly"}},
      {Variant(false), {notebook, title, "attach quietly"}},
      {Variant(true), {notebook, title, "attach quietly", "show"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    const Variant answer = start->Invoke(set, std::vector<Variant>{c.show});
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(Answered(answer), object_.Get());
  }
}

TEST_P(NotebookWizardsTest, TheReportCommandRunsTheWizardAndGivesTheFocusBack) {
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open();
  ShowActive();
  FindMatters({2, 3});
  // As a local it is destroyed when the test body ends, before the fixture's TearDown, and Qt then
  // removes it from the set's children.
  QLineEdit other(&set);
  other.show();
  steal_focus = &other;
  InstallWizards();
  TDataGrid& header = *set.GetHeaderGrid();
  header.setFocus();
  // The focus has to start in the header grid, or the last check could not tell restored focus
  // from focus that never was there.
  ASSERT_TRUE(header.hasFocus());

  TMessage report{CommandMessage(cmd::ReportWizard), 0, 0};
  set.Dispatch(report);
  // The command ends in "start", which receives the set directly; no separate attach or show is
  // logged on this path.
  EXPECT_EQ(calls, (std::vector<std::string>{NotebookCall(set), "title " + set.CaptionText() + " Report", "start"}));
  // The double's Start moved the focus to `other`, so the header has it again only if the command
  // put it back.
  EXPECT_TRUE(header.hasFocus());
}

TEST_P(NotebookWizardsTest, TheImportWizardRunsModallyOrIsHandedOutForTheActiveGrid) {
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open();
  FindMatters({2, 3});
  InstallWizards();
  const TMethodInfo* start = set.ClassType().FindMethod("StartImport");
  ASSERT_NE(start, nullptr);
  struct Case {
    Variant show;
    std::vector<std::string> calls;
    bool answered;
  };
  // Only true runs the wizard, modally, and then nothing is answered. False and a missing argument
  // run nothing and answer the automation object instead.
  const Case cases[] = {
      {Variant(true), {"import modal"}, false},
      {Variant(false), {}, true},
      {Variant::Missing(), {}, true},
  };
  for (const Case& c : cases) {
    calls.clear();
    // Cleared so that the grid from the case before cannot satisfy the check.
    import_grid = nullptr;
    const Variant answer = start->Invoke(set, std::vector<Variant>{c.show});
    EXPECT_EQ(calls, c.calls);
    // The active grid is expected, or the header grid when no grid is active.
    EXPECT_EQ(import_grid, set.GetActiveGrid() ? set.GetActiveGrid() : set.GetHeaderGrid());
    EXPECT_EQ(Answered(answer) != nullptr, c.answered);
  }
}

TEST_P(NotebookWizardsTest, WithoutAReportOrImportUnitTheStartsSayTheyAreNotAvailable) {
  // InstallWizards is not called, so both factories are empty here.
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open();
  FindMatters({2, 3});
  struct Case {
    std::function<void()> start;
    const char* message;
  };
  // Covers both overloads of StartImport, the one taking a variant and the one taking a grid, as
  // well as the two report starts.
  const Case cases[] = {
      {[&] { set.StartNBReport(Variant(true)); }, "Notebook reports are not available."},
      {[&] { set.ReportsNotebookReport(); }, "Notebook reports are not available."},
      {[&] { set.StartImport(Variant(true)); }, "Importing into a notebook grid is not available."},
      {[&] { set.StartImport(*set.GetHeaderGrid()); }, "Importing into a notebook grid is not available."},
  };
  for (const Case& c : cases) {
    try {
      c.start();
      // Reached only when the start did not throw; the message tells which case it was.
      ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace qv
