// The add dialog of a notebook window over the demo Matters worksheet: its sizes, the button
// bar with More, and the dialog driven as a person does (typing, OK by Enter, Cancel by
// Escape), a failed save keeping it open.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/modal_message.h"
#include "grids/data_grid.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_windows.h"
#include "notebook/worksheet.h"
#include "tests/grids/grid_fixture.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using testing_support::kMattersWorksheet;
// Passed to CreateAddObject so that the window is built without being shown; it becomes visible
// only in the tests that go on to call ShowAsDialog.
constexpr int kHidden = 2;

void Flush() { testing_support::FlushEvents(); }

TEST(AddDialogSizes, WidthHeightAndTheExpansionFollowTheirRules) {
  // A top section height of zero or less falls back to 226, and 226 + 33 for the bar gives 259. A
  // height of 300 gives 329, which is four less than 300 + 33.
  EXPECT_EQ(AddDialogClientHeight(0, 33), 259);
  EXPECT_EQ(AddDialogClientHeight(-5, 33), 259);
  EXPECT_EQ(AddDialogClientHeight(300, 33), 329);
  struct TWidth {
    int edge, width;
  };
  // The edges 200 and 299 get the fixed width 360, while from 300 the width is the edge plus 30,
  // so 300 gives a narrower 330. The last edge plus 30 is exactly 2147483647, the largest 32-bit
  // int, and it is expected to fall back to 360 as well.
  for (const TWidth& w : std::vector<TWidth>{{200, 360}, {299, 360}, {300, 330}, {500, 530}, {2147483617, 360}}) {
    SCOPED_TRACE(w.edge);
    EXPECT_EQ(AddDialogWidth(w.edge), w.width);
  }
  struct TExpand {
    QSize screen;
    int height;
    bool open_binder;
    bool maximised;
    int new_height;
  };
  // With open_binder set, a screen 640 wide or 480 high is enough to maximise, and 641 x 481 is
  // the first size past both limits. Otherwise a height up to 349 grows to 480 and 350 stays.
  // Without open_binder even 640 x 480 does not maximise.
  const std::vector<TExpand> cases = {
      {{640, 480}, 259, true, true, 259},   {{640, 1024}, 259, true, true, 259},  {{1024, 480}, 259, true, true, 259},
      {{641, 481}, 259, true, false, 480},  {{1024, 768}, 349, true, false, 480}, {{1024, 768}, 350, true, false, 350},
      {{640, 480}, 259, false, false, 480},
  };
  for (const TExpand& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.width()) + "x" + std::to_string(c.screen.height()) + " at " +
                 std::to_string(c.height));
    const TExpandedSize size = ExpandedDialogSize(c.screen, c.height, c.open_binder);
    EXPECT_EQ(size.maximised, c.maximised);
    // The height is compared only when the window is not maximised, so new_height in the first
    // three rows is never checked.
    if (!c.maximised) {
      EXPECT_EQ(size.height, c.new_height);
    }
  }
}

// Runs `step` once the notebook window is shown and active (its modal loop runs then).
void WhenShown(QPointer<TWorksheet> window, std::function<void(TWorksheet&)> step) {
  // Call this before ShowAsDialog, which returns only once the dialog has closed: the timer then
  // ticks inside that modal loop. Whatever `step` captures by reference must live until then.
  auto* timer = new QTimer(qApp);
  timer->setInterval(20);
  // Shared because the lambda outlives this call and cannot change a plain captured copy.
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, window, step, waited] {
    *waited += 20;
    // After more than 500 ticks of 20 ms the wait is given up. Closing the window ends the modal
    // loop, so the test fails instead of hanging.
    if (!window || *waited > 10000) {
      timer->stop();
      timer->deleteLater();
      if (window) {
        ADD_FAILURE() << "the dialog did not show";
        window->close();
      }
      return;
    }
    if (!window->isVisible() || QApplication::activeWindow() != window.data()) {
      window->activateWindow();
      return;
    }
    // Stopped before `step` runs, since events handled within the step could otherwise fire the
    // timer and start it again. deleteLater is needed because this code runs in the timer's own
    // slot, which also holds `step`.
    timer->stop();
    timer->deleteLater();
    step(*window);
  });
  timer->start();
}

class AddDialogTest : public testing_support::NotebookWindowsFixture {
protected:
  static QAbstractButton* Button(TWorksheet& window, const char* name) {
    return window.findChild<QAbstractButton*>(QString::fromUtf8(name));
  }
  static TDataGrid& Header(TWorksheet& window) { return *window.SectionSet()->GetHeaderGrid(); }
};

INSTANTIATE_TEST_SUITE_P(Demo, AddDialogTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(AddDialogTest, AnAddedObjectGetsTheBarAndMoreOpensOneBinderOnTheFirstTab) {
  TWorksheet* window = TWorksheet::CreateAddObject(Session(), kMattersWorksheet, "Smith v. Jones", kHidden);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Add New Matters")))
      << window->windowTitle().toStdString();
  ASSERT_NE(window->ButtonBar(), nullptr);
  EXPECT_EQ(window->ButtonBar()->height(), 33);
  EXPECT_EQ(window->height(), 259) << "no TopSectionHeight: 226 above the bar";
  for (const char* name : {"OKButton", "CancelButton", "HelpButton", "MoreButton"})
    EXPECT_NE(Button(*window, name), nullptr) << name;
  EXPECT_EQ(window->HelpButton(), Button(*window, "HelpButton"));
  EXPECT_EQ(window->GetHelpButtonContext(), 48);
  QWidget* more_panel = window->findChild<QWidget*>(QStringLiteral("MorePanel"));
  ASSERT_NE(more_panel, nullptr);
  // isHidden is used because isVisible would be false for every child of a window that is not
  // shown.
  EXPECT_FALSE(more_panel->isHidden()) << "the worksheet has tabs";
  EXPECT_EQ(window->SectionSet()->GetBinderCount(), 0);

  window->MoreButtonClick();
  EXPECT_EQ(window->SectionSet()->GetBinderCount(), 1);
  EXPECT_EQ(window->SectionSet()->GetTabNumber(), 1);
  EXPECT_TRUE(more_panel->isHidden());
  EXPECT_EQ(window->height(), 480) << "a window lower than 350 grows to 480";
  EXPECT_FALSE(window->isVisible()) << "a hidden window stays hidden";
  window->MoreButtonClick();
  EXPECT_EQ(window->SectionSet()->GetBinderCount(), 1) << "one binder only";
}

// As a person: the name is typed into its field, OK by Enter saves and closes; a save the
// database refuses keeps the dialog open with what was typed.
TEST_P(AddDialogTest, TheDialogIsFilledByTypingOkByEnterSavesAndAFailedSaveKeepsItOpen) {
  QPointer<TWorksheet> window = TWorksheet::CreateAddObject(Session(), kMattersWorksheet, "", kHidden);
  ASSERT_NE(window, nullptr);
  TDataGrid& header = Header(*window);
  // The test gives matter_key no value, so the column is marked as an identity before any save.
  SetPropValue(*header.GetColumnByName("matter_key"), "Identity", Variant(true));
  const int record = header.GetCurrentRecord();
  ASSERT_GE(record, 0);
  // Set by code, as only matter_name is to be typed. client_key is left out so that the first save
  // is refused, and the number finds the saved row at the end.
  header.SetCell(header.GetColumnIndex("matter_number"), record, "M-ADD-0001");
  header.SetCell(header.GetColumnIndex("status"), record, "Open");
  int attempts = 0;
  std::string typed_name;
  window->SectionSet()->SetDetailMode(false);
  WhenShown(window, [&](TWorksheet& shown) {
    TDataGrid& grid = Header(shown);
    grid.setFocus();
    // SelectColumn counts the grid's own columns, hence the offset; SetCell takes the plain index.
    grid.SelectColumn(grid.GetColumnIndex("matter_name") + grid.IndicatorOffset);
    // The first key goes to the grid and opens the cell editor, which must keep it; the rest go to
    // the widget that then has the focus, giving "Added by typing".
    QTest::keyClicks(&grid, "A");
    if (!grid.Editing() || !QApplication::focusWidget()) {
      ADD_FAILURE() << "typing opened no editor";
      shown.close();
      return;
    }
    QTest::keyClicks(QApplication::focusWidget(), "dded by typing");
    QAbstractButton* ok = Button(shown, "OKButton");
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);  // no client yet: the database refuses the matter
    ++attempts;
    EXPECT_TRUE(shown.isVisible()) << "the failed save keeps the dialog open";
    EXPECT_EQ(shown.ModalResult, mrNone);
    typed_name = grid.GetCellText(grid.GetColumnIndex("matter_name"), grid.GetCurrentRecord());
    grid.SetCell(grid.GetColumnIndex("client_key"), grid.GetCurrentRecord(), "14");
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);
    ++attempts;
    // Without this close a failed second save would leave ShowAsDialog waiting forever.
    if (shown.ModalResult != mrOk) {
      ADD_FAILURE() << "the second save failed: " << grid.Dataset()->GetRecordMessages(grid.GetCurrentRecord());
      shown.close();
    }
  });
  std::vector<std::string> boxes;
  TModalMessageHandlers handlers;
  // Answers at once, so that no real message box waits for a click while the step runs.
  handlers.MessageDlg = [&boxes](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
    boxes.push_back(text);
    return static_cast<int>(mrOk);
  };
  const TModalMessageHandlers before = SetModalMessageHandlers(handlers);
  const bool saved = window->ShowAsDialog();
  // The handler refers to this test's local `boxes`, so the former handlers must be back before it
  // returns.
  SetModalMessageHandlers(before);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(typed_name, "Added by typing");
  EXPECT_TRUE(saved);
  EXPECT_EQ(Scalar("select matter_name from matter where matter_number = 'M-ADD-0001'").ToString(), "Added by typing");
}

TEST_P(AddDialogTest, EscapeCancelsTheDialogWithoutSaving) {
  QPointer<TWorksheet> window = TWorksheet::CreateAddObject(Session(), kMattersWorksheet, "Never saved", kHidden);
  ASSERT_NE(window, nullptr);
  WhenShown(window, [](TWorksheet& shown) { QTest::keyClick(&shown, Qt::Key_Escape); });
  EXPECT_FALSE(window->ShowAsDialog());
  EXPECT_EQ(Scalar("select count(*) from matter where matter_name = 'Never saved'").ToInt(), 0);
  Flush();
  // A closed window may be deleted or merely hidden; the QPointer lets the test accept both.
  EXPECT_TRUE(window.isNull() || !window->isVisible());
}

// Closing a notebook window whose header record changed asks first: Cancel keeps it open,
// No lets it close without saving.
TEST_P(AddDialogTest, ClosingAChangedNotebookAsksFirst) {
  QPointer<TWorksheet> window = TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
  ASSERT_NE(window, nullptr);
  window->SectionSet()->RecordsDataEntry();
  TDataGrid& header = Header(*window);
  ASSERT_GE(header.GetCurrentRecord(), 0);
  header.SetCell(header.GetColumnIndex("matter_name"), header.GetCurrentRecord(), "Typed, then closed");
  std::vector<std::string> boxes;
  int answer = mrCancel;
  TModalMessageHandlers handlers;
  // `answer` is captured by reference, so changing it later changes the reply without installing a
  // new handler.
  handlers.MessageDlg = [&](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
    boxes.push_back(text);
    return answer;
  };
  const TModalMessageHandlers before = SetModalMessageHandlers(handlers);
  window->close();
  Flush();
  ASSERT_FALSE(window.isNull());
  EXPECT_TRUE(window->isVisible()) << "Cancel keeps the window open";
  ASSERT_EQ(boxes.size(), 1u);
  // rfind from position 0 matches only at the start, so the text after this sentence is free to
  // vary.
  EXPECT_EQ(boxes[0].rfind("There is altered information which is about to be lost.", 0), 0u) << boxes[0];
  answer = mrNo;
  window->close();
  Flush();
  SetModalMessageHandlers(before);
  // The cancelled close left the change pending, so the second close asked again.
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(window.isNull() || !window->isVisible()) << "No closes it";
  EXPECT_EQ(Scalar("select count(*) from matter where matter_name = 'Typed, then closed'").ToInt(), 0);
}

}  // namespace
}  // namespace qv
