// The worksheets a lookup field opens from a notebook: in the demo Parties tab, "Referred By"
// (a dynamic lookup over people) offers "<new>", which opens the People notebook as the add
// dialog with the name typed; a person types, picks "<new>" and answers the dialog with Enter
// (OK) or Escape (Cancel). Its button opens a People notebook.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/field_editors.h"
#include "controls/qv_look_dy.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/notebook_windows.h"
#include "notebook/worksheet.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using testing_support::NotebookFixture;

constexpr int kPeopleWorksheet = 1200;

void Flush() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Runs `step` on the first notebook window other than those open before, once it is shown and
// active (its modal loop runs then); gives up after ten seconds.
void WhenDialogShown(std::vector<TWorksheet*> before, std::function<void(TWorksheet&)> step) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(20);
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, before, step, waited] {
    *waited += 20;
    TWorksheet* window = nullptr;
    for (TWorksheet* open : OpenNotebooks())
      if (std::find(before.begin(), before.end(), open) == before.end()) window = open;
    if (*waited > 10000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "the add dialog did not show";
      if (window) window->close();
      return;
    }
    if (!window || !window->isVisible()) return;
    if (QApplication::activeWindow() != window) {
      window->activateWindow();
      return;
    }
    timer->stop();
    timer->deleteLater();
    step(*window);
  });
  timer->start();
}

class LookupWorksheetsTest : public NotebookFixture {
protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallNotebookWindows();
    // The columns get the program's editors (the lookups among them).
    InstallFieldEditors();
  }
  void TearDown() override {
    if (form_) form_->hide();
    for (TWorksheet* window : std::vector<TWorksheet*>(OpenNotebooks())) delete window;
    Flush();
    UninstallNotebookWindows();
    NotebookFixture::TearDown();
  }
  // Matter 2 found, its Parties tab shown, the form active.
  TDataGrid& Parties() {
    Worksheet();
    Open();
    FindMatters({2});
    set_->GetHeaderGrid()->SetCurrentRecord(0);
    set_->SetTabNumber(1);
    TDataSection* binder = set_->GetActiveDataSection();
    TDataGrid* grid = binder ? binder->GetTabGrid(1) : nullptr;
    if (!grid) throw Exception("the Parties tab has no grid");
    ShowActive();
    return *grid;
  }
  // Types `text` into the "Referred By" cell of the current party: the grid opens the field's
  // dynamic lookup, which answers.
  TQvLookDy* TypeReferredBy(TDataGrid& parties, const QString& text) {
    const int col = parties.GetColumnIndex("referred_by_key");
    if (col < 0 || parties.GetCurrentRecord() < 0) return nullptr;
    parties.setFocus();
    parties.SelectColumn(col + parties.IndicatorOffset);
    QTest::keyClicks(&parties, text.left(1));
    auto* editor = dynamic_cast<TQvLookDy*>(parties.GetColumnByName("referred_by_key")->Editor());
    if (!editor || !editor->ComboBox() || !parties.Editing()) return nullptr;
    QTest::keyClicks(editor->ComboBox(), text.mid(1));
    QApplication::processEvents();
    return editor;
  }
  // Drops the list with F4, moves down to "<new>" and takes it with Enter, as a person does.
  static void PickNew(TQvLookDy& editor) {
    TDynamicComboBox* combo = editor.ComboBox();
    QTest::keyClick(combo, Qt::Key_F4);
    QApplication::processEvents();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(combo->DroppedDown()) << "F4 drops the list";
    for (int i = 0; i < combo->count() && view->currentIndex().data().toString() != QLatin1String("<new>"); ++i)
      QTest::keyClick(view, Qt::Key_Down);
    ASSERT_EQ(view->currentIndex().data().toString().toStdString(), "<new>");
    QTest::keyClick(view, Qt::Key_Return);
  }
  int PeopleNamed(const std::string& name) {
    return Scalar("select count(*) from person where last_name = '" + name + "'").ToInt();
  }
};
INSTANTIATE_TEST_SUITE_P(Demo, LookupWorksheetsTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(LookupWorksheetsTest, NewOpensTheAddDialogWithTheTypedNameAndOkTakesThePersonAdded) {
  TDataGrid& parties = Parties();
  TQvLookDy* editor = TypeReferredBy(parties, QStringLiteral("Zedekiah"));
  ASSERT_NE(editor, nullptr) << "typing opened no editor";
  ASSERT_EQ(editor->GetWorksheetKey(), kPeopleWorksheet);
  std::string shown_name, caption;
  WhenDialogShown(OpenNotebooks(), [&](TWorksheet& dialog) {
    caption = dialog.windowTitle().toStdString();
    TDataGrid* header = dialog.SectionSet()->GetHeaderGrid();
    shown_name = header->GetCellText(header->GetColumnIndex("last_name"), header->GetCurrentRecord());
    QAbstractButton* ok = dialog.findChild<QAbstractButton*>(QStringLiteral("OKButton"));
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);
    if (dialog.isVisible()) {
      ADD_FAILURE() << "the save failed: " << header->Dataset()->GetRecordMessages(header->GetCurrentRecord());
      dialog.close();
    }
  });
  PickNew(*editor);
  Flush();
  EXPECT_EQ(caption.rfind("Add New People", 0), 0u) << caption;
  EXPECT_EQ(shown_name, "Zedekiah") << "the add dialog starts with the typed name";
  ASSERT_EQ(PeopleNamed("Zedekiah"), 1);
  const std::string added = Scalar("select person_key from person where last_name = 'Zedekiah'").ToString();
  EXPECT_EQ(editor->GetDataValue(), added) << "the field takes the key of the person added";
  EXPECT_TRUE(editor->GetModified());
  EXPECT_EQ(editor->ComboBox()->currentText().toStdString(), editor->FormatDisplayValue(added));
}

// Escape in the add dialog is Cancel: the dialog closes, nothing is added, the field keeps its
// value and shows the name typed again. A watchdog ends the dialog should the key be lost.
TEST_P(LookupWorksheetsTest, EscapeInTheAddDialogClosesItAndAddsNothing) {
  TDataGrid& parties = Parties();
  TQvLookDy* editor = TypeReferredBy(parties, QStringLiteral("Zedekiah"));
  ASSERT_NE(editor, nullptr) << "typing opened no editor";
  const std::string value = editor->GetDataValue();
  bool shown = false;
  QPointer<TWorksheet> open;
  WhenDialogShown(OpenNotebooks(), [&](TWorksheet& dialog) {
    shown = true;
    open = &dialog;
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : &dialog, Qt::Key_Escape);
    QTimer::singleShot(3000, &dialog, [window = QPointer<TWorksheet>(&dialog)] {
      if (!window || !window->isVisible()) return;
      ADD_FAILURE() << "Escape left the add dialog open";
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      window->hide();
    });
  });
  PickNew(*editor);
  Flush();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(!open || !open->isVisible()) << "the dialog closed";
  EXPECT_EQ(PeopleNamed("Zedekiah"), 0) << "nothing is added";
  EXPECT_EQ(editor->GetDataValue(), value) << "the field keeps its value";
  EXPECT_EQ(editor->ComboBox()->currentText().toStdString(), "Zedekiah");
}

// A typed name that fits several people refuses the exit: Tab keeps the focus in the field and
// drops its list once, and the grid stays on the cell (the refused exit moved the grid to the
// field's column, which left the field again, without end).
TEST_P(LookupWorksheetsTest, ARefusedExitKeepsTheFocusInTheFieldOnceAndReturns) {
  TDataGrid& parties = Parties();
  TQvLookDy* editor = TypeReferredBy(parties, QStringLiteral("W"));
  ASSERT_NE(editor, nullptr) << "typing opened no editor";
  const int col = parties.GetColumnIndex("referred_by_key");
  QTest::keyClick(editor->ComboBox(), Qt::Key_Tab);
  Flush();
  EXPECT_TRUE(parties.Editing()) << "the field is not left";
  EXPECT_EQ(parties.EditedColumn(), col);
  EXPECT_EQ(parties.Col(), col + parties.IndicatorOffset) << "the grid stays on the field's column";
  EXPECT_TRUE(editor->HasFocusInside());
  EXPECT_TRUE(editor->ComboBox()->DroppedDown()) << "the list of the people it fits shows";
  EXPECT_EQ(editor->ComboBox()->currentText(), QStringLiteral("W"));
  editor->ComboBox()->hidePopup();
}

// The button of a field naming a person opens a People notebook for that person; without a value
// it opens the People notebook itself.
TEST_P(LookupWorksheetsTest, TheButtonOpensTheNotebookOfThePersonNamedOrThePeopleNotebook) {
  TDataGrid& parties = Parties();
  TQvLookDy* editor = TypeReferredBy(parties, QStringLiteral("x"));
  ASSERT_NE(editor, nullptr) << "typing opened no editor";
  editor->LoadText("2");
  const std::size_t before = OpenNotebooks().size();
  editor->DoHandleButtonClick(nullptr);
  Flush();
  ASSERT_EQ(OpenNotebooks().size(), before + 1);
  TWorksheet* person = OpenNotebooks().back();
  EXPECT_EQ(person->ComponentKey(), kPeopleWorksheet);
  EXPECT_TRUE(person->isVisible());
  TDataGrid* header = person->SectionSet()->GetHeaderGrid();
  ASSERT_NE(header, nullptr);
  ASSERT_EQ(header->Dataset()->GetRecordCount(), 1) << "only the person named is found";
  EXPECT_EQ(header->GetCellText(header->GetColumnIndex("person_key"), header->GetCurrentRecord()), "2");

  editor->LoadText("");
  editor->DoHandleButtonClick(nullptr);
  Flush();
  ASSERT_EQ(OpenNotebooks().size(), before + 2);
  EXPECT_EQ(OpenNotebooks().back()->ComponentKey(), kPeopleWorksheet);
}

}  // namespace
}  // namespace qv
