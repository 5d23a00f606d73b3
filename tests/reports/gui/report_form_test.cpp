// Report forms on the demo configuration: the Billing toolbar's Matter Summary Report opened as a
// person opens it (criteria in tab order, the required criterion, Run showing the report window,
// the after-report step when it closes), the selection formula and the stored-procedure
// parameters made from the criteria, the report types, the before-report hook refusing a run,
// and the dialog's layout and Clear.

#include "reports/gui/report_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <memory>

#include "config/components_config.h"
#include "config/ovra_proc.h"
#include "config/qv_configuration.h"
#include "grids/data_grid.h"
#include "grids/grid_editor.h"
#include "notebook/design/design_mode_notebook.h"
#include "notebook/design/form_editor.h"
#include "platform/reportengine/crpe.h"
#include "platform/reportengine/gui/report_viewer_control.h"
#include "platform/rtl/string_list.h"
#include "reports/gui/report_dialog.h"
#include "script/engine/ovra_engine_core.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using testing_support::FlushEvents;

// Drives report forms through their real widgets and checks what reaches the dialog, the report
// object and the configuration tables. The fixture tests run once per main window case and get a
// form either by opening it from the main window or by building it from a component key with
// DemoForm. They then set criteria, by keys or through the editors, run the report and look for
// the viewer window by scanning the top-level widgets. The fixture's boxes_ and failures_ collect
// messages and errors across a test. FlushEvents has to follow each group of inputs, because
// windows close and forms are freed through the event loop.
std::vector<TCRViewDlg*> OpenViewers() {
  std::vector<TCRViewDlg*> found;
  // topLevelWidgets lists hidden windows too, so without the visibility test a viewer that is
  // closed but not yet deleted would still be counted as open.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = dynamic_cast<TCRViewDlg*>(widget); window && window->isVisible()) found.push_back(window);
  return found;
}

// Casts across from the column's editor to the grid editor interface, which gives access to the
// actual widget. The result is null for an editor without that interface, and the callers use it
// unchecked, so pass only criteria that have a grid editor.
IGridEditor* EditorOf(TColumnComponent* column) { return dynamic_cast<IGridEditor*>(column->Editor()); }

class ReportFormTest : public testing_support::MainWindowFixture {
protected:
  bool Desktop() const override { return true; }
  void InstallMore() override {
    InstallDesignMode();
    InstallReportEngine();
    // A failing ASSERT returns from InstallMore at this point, so the report forms are not
    // installed when the viewer class could not be registered.
    ASSERT_EQ(UpdateReportViewerRegistry(true, "/usr/bin/qvdesk"), S_OK);
    InstallReportForms();
  }
  void UninstallMore() override {
    // Removes viewers that a test left open, for example after an ASSERT ended it early.
    // OpenViewers returns its own list of pointers, so deleting windows does not disturb the loop.
    for (TCRViewDlg* window : OpenViewers()) delete window;
    UninstallDesignMode();
  }
  TQvConfiguration& Session() const { return *window_->Configuration(); }

  // The report form of the demo's component `key`, its dialog built and not shown.
  TReportFormComponent* DemoForm(int key) {
    // The caller owns what BuildComponent returns: a component of the wrong type is deleted below,
    // and a proper form must later be freed by FreeLater or by closing its shown dialog.
    TQvComponent* built = Session().ComponentsConfig().BuildComponent(Session(), nullptr, nullptr, key, -1);
    auto* form = dynamic_cast<TReportFormComponent*>(built);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a pointer. The null test after it does the early return.
    EXPECT_NE(form, nullptr) << "the factory makes the run-time report form";
    if (!form) {
      delete built;
      return nullptr;
    }
    // Builds the dialog without showing it, so ReportDialog() can be used as soon as DemoForm
    // returns.
    form->ShowDialog(false);
    return form;
  }
  // The open report dialogs of the session.
  std::vector<TReportDlg*> Dialogs() { return TReportDlg::DialogsOf(&Session()); }
  // Puts the value straight into the criterion's editor, without key events or a change of focus.
  // An empty Variant empties the criterion. The ASSERT ends only this helper, so after an unknown
  // name the calling test carries on with the criterion unset.
  static void SetCriterion(TReportFormComponent& form, const std::string& name, const Variant& value) {
    TColumnComponent* column = form.FindColumn(name);
    ASSERT_NE(column, nullptr) << name;
    column->Editor()->LoadValue(value);
  }
};

// A person opens Matter Summary Report from the Billing toolbar, tries Run without the required
// status, types it, runs the report, reads it, closes the report window and closes the dialog.
INSTANTIATE_TEST_SUITE_P(Demo, ReportFormTest, ::testing::ValuesIn(testing_support::MainWindowCases()),
                         testing_support::MainWindowName);

TEST_P(ReportFormTest, APersonRunsTheMatterSummaryReportFromTheBillingToolbar) {
  window_->OpenReportFormMenuItem(5210);
  FlushEvents();
  ASSERT_EQ(Dialogs().size(), 1u);
  TReportDlg* dialog = Dialogs()[0];
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  TReportFormComponent* form = dialog->ReportFormComponent();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Matter Summary Report");
  ASSERT_EQ(form->ColumnCount(), 2);
  EXPECT_EQ(form->Column(0)->SourceColumnName(), "status");
  EXPECT_EQ(form->Column(1)->SourceColumnName(), "open_from");
  EXPECT_EQ(dialog->ReportTitleBox()->text().toStdString(), "Matters by status");
  QWidget* status = EditorOf(form->Column(0))->EditorWidget();
  // The focus may be on the editor widget itself or on a child inside it, and isAncestorOf is
  // false for the widget itself, so both are tested.
  EXPECT_TRUE(status->isAncestorOf(QApplication::focusWidget()) || status == QApplication::focusWidget());

  // Enter runs; the empty required status is refused with a warning.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  FlushEvents();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "Report form missing required search criteria.");
  EXPECT_TRUE(OpenViewers().empty());

  // Tab order follows DetailTabOrder: status, then the open date, then the format list.
  QTest::keyClicks(QApplication::focusWidget(), "Open");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  FlushEvents();
  QWidget* opened = EditorOf(form->Column(1))->EditorWidget();
  EXPECT_TRUE(opened->isAncestorOf(QApplication::focusWidget()) || opened == QApplication::focusWidget());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  FlushEvents();
  // When no window opened, the printed messages and failures tell why the run stopped.
  ASSERT_EQ(OpenViewers().size(), 1u) << ::testing::PrintToString(boxes_) << ::testing::PrintToString(failures_);
  TCRViewDlg* viewer = OpenViewers()[0];
  EXPECT_EQ(viewer->windowTitle().toStdString(), "Matters by status");
  EXPECT_TRUE(form->Running());
  EXPECT_FALSE(dialog->RunButton()->isEnabled());
  EXPECT_FALSE(dialog->CloseButton()->isEnabled());
  const TCrpe& report = *dialog->CrystalRPE();
  // The open date was left empty, so the status alone makes the formula, in one line. With both
  // criteria set there would be three lines: a condition, the connector and the second condition.
  ASSERT_EQ(report.SelectionFormula().Count(), 1);
  EXPECT_EQ(report.SelectionFormula().Strings(0), "{status} = 'Open'");
  ASSERT_EQ(report.Formulas().Count(), 2);
  // rfind with position 0 can match only at the start, so this is a prefix test. The text after
  // the prefix is left unchecked.
  EXPECT_EQ(report.Formulas().Strings(0).rfind("By=StringVar User := \"BY: ", 0), 0u) << report.Formulas().Strings(0);

  // Closing the report window gives the dialog back.
  QTest::keyClick(viewer, Qt::Key_Escape);
  FlushEvents();
  EXPECT_TRUE(OpenViewers().empty());
  EXPECT_FALSE(form->Running());
  EXPECT_TRUE(dialog->RunButton()->isEnabled());
  EXPECT_TRUE(dialog->CloseButton()->isEnabled());

  // Escape closes the dialog, and the form with it.
  QPointer<TReportDlg> alive(dialog);
  // With the report window gone, the application may have no focus widget, and keyClick needs a
  // widget, so the dialog itself is the fallback.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
  FlushEvents();
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(Dialogs().empty());
  // The streamed part is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

TEST_P(ReportFormTest, ClosingTheDialogDuringAReportHidesItUntilTheReportWindowCloses) {
  TReportFormComponent* form = DemoForm(5210);
  ASSERT_NE(form, nullptr);
  QPointer<TReportDlg> dialog(form->ReportDialog());
  form->ShowDialog(true);
  SetCriterion(*form, "status", Variant(std::string("Closed")));
  form->RunButtonClick();
  FlushEvents();
  ASSERT_EQ(OpenViewers().size(), 1u) << ::testing::PrintToString(boxes_);
  // The Close button is disabled during a report, so the test closes the window directly, as the
  // title bar would.
  dialog->close();
  FlushEvents();
  ASSERT_FALSE(dialog.isNull()) << "the form lives while its report window is open";
  EXPECT_FALSE(dialog->isVisible());
  OpenViewers()[0]->close();
  // Two passes, because the first handles the closing of the report window and the freeing of the
  // form that follows from it may be queued for the next.
  FlushEvents();
  FlushEvents();
  EXPECT_TRUE(dialog.isNull());
}

TEST_P(ReportFormTest, TheSelectionFormulaComesFromTheFilteredCriteria) {
  struct Case {
    const char* status;
    double opened;  // 0: empty
    std::vector<std::string> expected;
  };
  // 45292 is a date as a day number counted from 30 December 1899, which gives 1 January 2024. The
  // connector is a line of its own and appears only between two conditions, so the last case, with
  // a date and no status, starts directly with the date condition.
  const Case cases[] = {
      {"Open", 0, {"{status} = 'Open'"}},
      // A quote stays inside its literal.
      {"O'Brien", 0, {"{status} = 'O''Brien'"}},
      // No value: nothing added, and the old formula is gone.
      {"", 0, {}},
      {"Open", 45292, {"{status} = 'Open'", " AND ", "{open_date} >= DATE(2024, 1, 1)"}},
      {"", 45292, {"{open_date} >= DATE(2024, 1, 1)"}},
  };
  TReportFormComponent* form = DemoForm(5210);
  ASSERT_NE(form, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + std::to_string(c.opened));
    // One form serves all the cases, so each case must set both criteria, empty ones included.
    // Otherwise a value from the case before would end up in the formula.
    SetCriterion(*form, "status", *c.status ? Variant(std::string(c.status)) : Variant());
    SetCriterion(*form, "open_from", c.opened ? Variant(c.opened) : Variant());
    TStringList formula;
    // The leftover line makes every case fail if BuildSelectionFormula appends to the list instead
    // of replacing its content.
    formula.Add("{status} = 'left from before'");
    form->BuildSelectionFormula(formula);
    std::vector<std::string> lines;
    for (int i = 0; i < formula.Count(); ++i) lines.push_back(formula.Strings(i));
    EXPECT_EQ(lines, c.expected);
  }
  // The dialog was never shown, so no closing will free the form and the test has to.
  form->FreeLater();
}

TEST_P(ReportFormTest, StoredProcedureParametersComeFromCriteriaLiteralsAndTheHeaderKeysTable) {
  TReportFormComponent* form = DemoForm(5210);
  ASSERT_NE(form, nullptr);
  int asked = 0;
  form->OnHeaderKeys = [&](TReportFormComponent&, std::string& table) {
    ++asked;
    table = "qv_keys_demo";
  };
  SetCriterion(*form, "status", Variant(std::string("Pending")));
  TCrpe report;
  // A bar separates the reports and a semicolon the entries; the part before the colon names the
  // report, and the first part here fills the unnamed list. STATUS finds the criterion in any case
  // and gives Pending, 5 stays as it is, 'x' loses its quotes, unknown is dropped, and
  // $HeaderKeyTable asks the event. In Parties the quoted empty string keeps its place between "a
  // b" and 7. NoName, which has no colon, adds nothing to either list.
  form->ApplyStoredProcedureParams(report, "STATUS; 5;\n\t'x'; unknown ;$HeaderKeyTable|Parties:\"a b\";'';7|NoName");
  EXPECT_EQ(report.Parameters(""), (std::vector<std::string>{"Pending", "5", "x", "qv_keys_demo"}));
  EXPECT_EQ(report.Parameters("Parties"), (std::vector<std::string>{"a b", "", "7"}));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(form->HeaderKeysTable(), "qv_keys_demo");

  // Without a header-keys event the entry is skipped without taking a place.
  form->OnHeaderKeys = nullptr;
  // A fresh report object, so the parameters set above cannot mix with the new ones.
  TCrpe other;
  form->ApplyParameterList(other, "", "$headerkeytable;status");
  EXPECT_EQ(other.Parameters(""), (std::vector<std::string>{"Pending"}));
  form->FreeLater();
}

// The demo's second format of Matter Summary Report runs its report on a procedure: the
// status criterion and the list's literals become the procedure's parameters, no selection
// formula is made, and the report window shows the procedure's rows.
TEST_P(ReportFormTest, TheProcedureFormatPassesTheCriterionAndLiteralsToTheDemoProcedure) {
  TReportFormComponent* form = DemoForm(5210);
  ASSERT_NE(form, nullptr);
  form->ShowDialog(true);
  TReportDlg* dialog = form->ReportDialog();
  ASSERT_EQ(dialog->ReportFormatBox()->count(), 2);
  EXPECT_EQ(dialog->ReportFormatBox()->itemText(1).toStdString(), "Matters of Status");
  // Choosing the second format is enough to replace the report title, which is checked before
  // anything runs.
  dialog->ReportFormatBox()->setCurrentIndex(1);
  FlushEvents();
  EXPECT_EQ(dialog->ReportTitleBox()->text().toStdString(), "Matters of a status");
  SetCriterion(*form, "status", Variant(std::string("Closed")));
  form->RunButtonClick();
  FlushEvents();
  ASSERT_EQ(OpenViewers().size(), 1u) << ::testing::PrintToString(boxes_) << ::testing::PrintToString(failures_);
  EXPECT_EQ(OpenViewers()[0]->windowTitle().toStdString(), "Matters of a status");
  const TCrpe& report = *dialog->CrystalRPE();
  EXPECT_EQ(report.Parameters(""), (std::vector<std::string>{"Closed", "5", "x"}));
  EXPECT_EQ(report.SelectionFormula().Count(), 0);
  // The report window has to go first: closing the dialog while one is open would only hide it,
  // and the check for its destruction would fail.
  for (TCRViewDlg* viewer : OpenViewers()) viewer->close();
  FlushEvents();
  QPointer<TReportDlg> alive(dialog);
  dialog->close();
  FlushEvents();
  EXPECT_TRUE(alive.isNull());
}

TEST_P(ReportFormTest, TheReportTypeChoosesTheRunAndABeforeHookReturningFalseStopsIt) {
  struct Case {
    const char* type;
    const char* before;  // the script's BeforeReportCode
    bool window;         // a report window opens
    std::vector<std::string> boxes;
  };
  // The first two rows show that S opens a report window in either letter case. E runs the hook
  // and no report, C is stopped by its hook's False, and the unknown X runs neither, so its hook's
  // text must not appear.
  const Case cases[] = {
      {"CS", "", true, {}},
      {"s", "", true, {}},
      {"E", "DIALOG('hooks only')", false, {"hooks only"}},
      {"C", "begin DIALOG('before'); Result := False end", false, {"before"}},
      {"X", "DIALOG('never')", false, {}},
  };
  // Collects the text of the script's DIALOG calls in boxes_. The handler captures this test, so
  // the previous one must be put back at the end.
  const TOvraDialogHandler previous = SetOvraDialogHandler([this](const std::string& text) { boxes_.push_back(text); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    boxes_.clear();
    // Each case builds its own form, because the script's type, parameters and hook are
    // overwritten below and would carry over.
    TReportFormComponent* form = DemoForm(11711);
    ASSERT_NE(form, nullptr);
    TCustomReportScriptComponent* script = form->ActiveReportScript();
    ASSERT_NE(script, nullptr);
    script->reportType_ = c.type;
    script->storedProcedureParams_ = "status";
    if (*c.before) script->SetBeforeReportCode(new TOvraProc("BeforeReportCode", c.before, script));
    int done = 0;
    form->OnReportDone = [&](TReportFormComponent&) { ++done; };
    form->ShowDialog(true);
    form->Run();
    FlushEvents();
    EXPECT_EQ(OpenViewers().size(), c.window ? 1u : 0u) << ::testing::PrintToString(failures_);
    EXPECT_EQ(boxes_, c.boxes);
    EXPECT_EQ(form->ReportDialog()->RunButton()->isEnabled(), !c.window);
    for (TCRViewDlg* viewer : OpenViewers()) viewer->close();
    FlushEvents();
    EXPECT_EQ(done, c.window ? 1 : 0) << "the after-report step follows a report only";
    // The form is freed and the events flushed within the iteration, since OnReportDone refers to
    // the local done counter, which ends with it.
    form->FreeLater();
    FlushEvents();
  }
  SetOvraDialogHandler(previous);
}

TEST_P(ReportFormTest, AReportScriptAloneRunsInAFormWithoutCriteriaThatFreesItselfAfterTheReport) {
  std::unique_ptr<TQvComponent> built(
      Session().ComponentsConfig().BuildComponent(Session(), nullptr, nullptr, 11710, -1));
  ASSERT_NE(dynamic_cast<TReportScriptComponent*>(built.get()), nullptr);
  // The cast is correct because the ASSERT above has proved the type. Ownership moves from one
  // pointer to the other and then into RunReportForm, so the test deletes nothing itself.
  std::unique_ptr<TReportScriptComponent> script(static_cast<TReportScriptComponent*>(built.release()));
  int done = 0;
  TReportFormComponent* form =
      TReportFormComponent::RunReportForm(std::move(script), Session(), [&](TReportFormComponent&) { ++done; });
  FlushEvents();
  // Taken while the report window is still open, since the form and its dialog go once it closes
  // and the plain form pointer is then dangling.
  QPointer<TReportDlg> dialog(form->ReportDialog());
  ASSERT_FALSE(dialog.isNull());
  EXPECT_FALSE(dialog->UserPanel()->isVisible());
  EXPECT_EQ(dialog->ReportFormatBox()->parentWidget()->y(), 4) << "the format panel moves up";
  EXPECT_EQ(dialog->ReportTitleBox()->text().toStdString(), "Matter summary");
  ASSERT_EQ(OpenViewers().size(), 1u) << ::testing::PrintToString(boxes_) << ::testing::PrintToString(failures_);
  EXPECT_EQ(done, 0);
  OpenViewers()[0]->close();
  FlushEvents();
  FlushEvents();
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(dialog.isNull()) << "a hidden form is freed after its report";
}

TEST_P(ReportFormTest, TheDialogKeepsItsWidthAndClearEmptiesTheCriteriaButNotAnUnselectedEdit) {
  TReportFormComponent* form = DemoForm(5210);
  ASSERT_NE(form, nullptr);
  form->ShowDialog(true);
  TReportDlg* dialog = form->ReportDialog();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  const int width = dialog->width();
  dialog->resize(width + 200, dialog->height() + 100);
  FlushEvents();
  EXPECT_EQ(dialog->width(), width);

  SetCriterion(*form, "status", Variant(std::string("Open")));
  dialog->ReportTitleBox()->setText("My own title");
  // Clear leaves a title box without selected text alone, so the selection is removed to bring
  // about that state.
  dialog->ReportTitleBox()->deselect();
  dialog->ClearButton()->click();
  FlushEvents();
  EXPECT_EQ(form->FindColumn("status")->Editor()->GetDataValue(), "");
  EXPECT_EQ(dialog->ReportTitleBox()->text().toStdString(), "My own title");

  // Valid format indexes run from 0 to the count minus one, so the count itself is the first one
  // refused above and -1 the first below.
  EXPECT_THROW(form->SetReportFormat(form->ReportScriptCount()), Exception);
  EXPECT_THROW(form->ReportScript(-1), Exception);
  form->FreeLater();
}

// An administrator switches design mode on for the open dialog from the Tools menu, drags the
// status criterion, cannot close the dialog meanwhile, and switches design mode off: the new
// place is saved in the configuration.
// Shift held while design mode starts: the criteria still move under the form editor, but no
// component notebook takes the changes, so nothing is written.
TEST_P(ReportFormTest, ShiftHeldAtDesignModeEntryMovesTheCriteriaWithoutWritingThem) {
  window_->OpenReportFormMenuItem(5210);
  FlushEvents();
  ASSERT_EQ(Dialogs().size(), 1u) << ::testing::PrintToString(boxes_);
  TReportDlg* dialog = Dialogs()[0];
  TReportFormComponent* form = dialog->ReportFormComponent();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  // Reads the stored top of the status criterion from the database, so the comparison at the end
  // is with what was saved and not with the widget on screen.
  const auto saved_top = [&] {
    return Scalar("select property_value from ComponentProperty where component_key = 12710 and property_key = 2028")
        .ToString();
  };
  const std::string before = saved_top();
  // Design Mode is chosen in the main window's menu but must act on this dialog, so its frame is
  // activated first. The frame can be null.
  if (dialog->Frame()) dialog->Frame()->activateWindow();
  FlushEvents();

  // Tools > Design Mode clicked with Shift held; the key goes through the window system, as a
  // person's does, so the keyboard state holds it.
  QWindow* window = window_->windowHandle();
  ASSERT_NE(window, nullptr);
  QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
  ASSERT_TRUE(QApplication::queryKeyboardModifiers() & Qt::ShiftModifier) << "no keyboard state for Shift";
  QMenuBar* bar = window_->menuBar();
  QAction* tools = FindAction(bar->actions(), "Tools");
  ASSERT_NE(tools, nullptr);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::ShiftModifier, bar->actionGeometry(tools).center());
  QMenu* menu = tools->menu();
  // The menu opens through the event loop, so its item can be clicked only once it is visible.
  ASSERT_TRUE(QTest::qWaitFor([menu] { return menu && menu->isVisible(); }));
  QAction* item = FindAction(menu->actions(), "Design Mode");
  ASSERT_NE(item, nullptr);
  QTest::mouseMove(menu, menu->actionGeometry(item).center());
  QTest::mouseClick(menu, Qt::LeftButton, Qt::ShiftModifier, menu->actionGeometry(item).center());
  FlushEvents();
  // Shift is released before the drag, so what follows depends on the key's state when design mode
  // started and not during the move.
  QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
  ASSERT_TRUE(dialog->DesignMode()) << ::testing::PrintToString(boxes_);
  EXPECT_TRUE(IsFormEditorActive());

  QWidget* widget = EditorOf(form->FindColumn("status"))->EditorWidget();
  const QPoint start = widget->pos();
  // Chooses the press point so that it lies on a multiple of 8 in the parent's coordinates. For a
  // widget at (13, 30) the remainders are 5 and 6, the grab is (3, 2) and the press falls on (16,
  // 32). The drag of (16, 8) is then a whole number of 8-pixel steps both ways.
  const QPoint grab = QPoint(8, 8) - QPoint(start.x() % 8, start.y() % 8);
  QTest::mousePress(widget, Qt::LeftButton, {}, grab);
  QTest::mouseMove(widget, grab + QPoint(9, 4));
  QTest::mouseMove(widget, grab + QPoint(16, 8));
  QTest::mouseRelease(widget, Qt::LeftButton, {}, grab + QPoint(16, 8));
  EXPECT_EQ(widget->pos(), start + QPoint(16, 8)) << "the form editor moves the criterion";

  dialog->SetDesignMode(false);
  FlushEvents();
  EXPECT_FALSE(dialog->DesignMode());
  EXPECT_EQ(saved_top(), before) << "a move under Shift is not written";
}

// The main window's closing reaches the open report dialogs through the session's child
// windows, in their order: one in design mode refuses (the warning shown, nothing closed after
// it), and once it has left design mode every dialog closes.
TEST_P(ReportFormTest, TheSessionsClosingListsItsReportDialogsAndOneInDesignModeRefuses) {
  ISessionChildWindows* children = MainWindowServices().ChildWindows;
  ASSERT_NE(children, nullptr);
  EXPECT_TRUE(children->ReportWindows(Session()).empty());
  window_->OpenReportFormMenuItem(5210);
  window_->OpenReportFormMenuItem(5213);
  FlushEvents();
  ASSERT_EQ(Dialogs().size(), 2u) << ::testing::PrintToString(boxes_);
  const std::vector<ISessionChildWindow*> listed = children->ReportWindows(Session());
  ASSERT_EQ(listed.size(), 2u);
  // The dialogs are cast to the interface before comparing, because a base class pointer may
  // differ in address from the dialog's own pointer. The check also fixes the order in which
  // closing visits them.
  EXPECT_EQ(listed[0], static_cast<ISessionChildWindow*>(Dialogs()[0]));
  EXPECT_EQ(listed[1], static_cast<ISessionChildWindow*>(Dialogs()[1]));
  QPointer<TReportDlg> first(Dialogs()[0]), second(Dialogs()[1]);

  first->SetDesignMode(true);
  ASSERT_TRUE(first->DesignMode()) << ::testing::PrintToString(boxes_);
  // Messages may have been shown already, so the count is kept and exactly one more is expected
  // from the refused closing.
  const std::size_t shown = boxes_.size();
  EXPECT_EQ(window_->CloseSessionWindows(), E_ABORT);
  FlushEvents();
  ASSERT_EQ(boxes_.size(), shown + 1);
  EXPECT_EQ(boxes_.back(), "You may not close this report while in design mode.");
  ASSERT_FALSE(first.isNull());
  ASSERT_FALSE(second.isNull());
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(second->isVisible()) << "nothing after the refusing dialog closes";

  first->SetDesignMode(false);
  ASSERT_FALSE(first->DesignMode());
  EXPECT_EQ(window_->CloseSessionWindows(), S_OK);
  FlushEvents();
  FlushEvents();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(second.isNull());
  EXPECT_TRUE(Dialogs().empty());
  EXPECT_TRUE(children->ReportWindows(Session()).empty());
}

TEST_P(ReportFormTest, ToolsDesignModeOnTheDialogMovesACriterionAndSavesItsPlace) {
  ClickMenuPath({"Reports", "Billing", "Matter Summary Report"});
  ASSERT_EQ(Dialogs().size(), 1u) << ::testing::PrintToString(boxes_);
  TReportDlg* dialog = Dialogs()[0];
  TReportFormComponent* form = dialog->ReportFormComponent();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  if (dialog->Frame()) dialog->Frame()->activateWindow();
  FlushEvents();

  ClickMenuPath({"Tools", "Design Mode"});
  ASSERT_TRUE(dialog->DesignMode()) << ::testing::PrintToString(boxes_);
  EXPECT_TRUE(form->DesignMode());
  EXPECT_TRUE(IsFormEditorActive());
  EXPECT_FALSE(dialog->RunButton()->isEnabled());
  TDesignModeNotebook* design = dialog->DesignNotebook();
  ASSERT_NE(design, nullptr);

  QWidget* widget = EditorOf(form->FindColumn("status"))->EditorWidget();
  const QPoint start = widget->pos();
  const QPoint grab = QPoint(8, 8) - QPoint(start.x() % 8, start.y() % 8);
  QTest::mousePress(widget, Qt::LeftButton, {}, grab);
  QTest::mouseMove(widget, grab + QPoint(9, 4));
  QTest::mouseMove(widget, grab + QPoint(16, 8));
  QTest::mouseRelease(widget, Qt::LeftButton, {}, grab + QPoint(16, 8));
  EXPECT_EQ(widget->pos(), start + QPoint(16, 8));

  dialog->close();
  FlushEvents();
  EXPECT_TRUE(dialog->isVisible()) << "no close in design mode";
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_.back(), "You may not close this report while in design mode.");

  // The same menu item switches design mode off again, and this is the point after which the moved
  // place must be in the database.
  ClickMenuPath({"Tools", "Design Mode"});
  EXPECT_FALSE(dialog->DesignMode());
  EXPECT_FALSE(form->DesignMode());
  EXPECT_TRUE(dialog->RunButton()->isEnabled());
  const auto saved = [&](int property) {
    return Scalar("select property_value from ComponentProperty where component_key = 12710 and property_key = " +
                  std::to_string(property))
        .ToString();
  };
  // Property 2028 holds the top and 2029 the left. A criterion dragged from (104, 16) by (16, 8)
  // must be stored as 24 and 120.
  EXPECT_EQ(saved(2028), std::to_string(start.y() + 8));
  EXPECT_EQ(saved(2029), std::to_string(start.x() + 16));
  // Counts rows instead of reading a value, because an unchanged default height must leave no row
  // at all.
  EXPECT_EQ(
      Scalar("select count(*) from ComponentProperty where component_key = 12710 and property_key = 2030").ToString(),
      "0")
      << "an editor of height 24 writes no ControlHeight";
}

TEST(ReportFormConnect, ThePasswordOfAConnectTextIsHidden) {
  // Only the text between PWD= and the next semicolon is replaced; the other entries keep their
  // value and order. A text without a password entry comes back unchanged.
  EXPECT_EQ(TReportFormComponent::MaskedConnect("DSN=demo;UID=ann;PWD=s3cret;DSQ=matters"),
            "DSN=demo;UID=ann;PWD=***;DSQ=matters");
  EXPECT_EQ(TReportFormComponent::MaskedConnect("matters"), "matters");
}

}  // namespace
}  // namespace qv
