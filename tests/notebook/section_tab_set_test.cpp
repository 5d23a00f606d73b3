// The tab set: the veto on every change, the arrow keys at the ends, hidden tabs and the
// selection, a coloured tab on screen; and the Tab Configuration dialog driven by the user.

#include "notebook/section_tab_set.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "notebook/tab_config_form.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

// Shows a tab set with four tabs as a window of its own. Its change handler records each index it
// is asked about in `asked` and vetoes the one equal to `refused`. Tests clear `asked` before a
// step whose questions they check, and compare the selection with the record afterwards.
class TabSet : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    tabs = std::make_unique<TSpecTabSet>();
    for (const char* caption : {"One", "Two", "Three", "Four"}) tabs->Tabs().Add(caption);
    tabs->OnChange = [this](TSpecTabSet&, int index, bool& allow) {
      // Recorded before the veto is decided, so refused changes are in the list too.
      asked.push_back(index);
      if (index == refused) allow = false;
    };
    tabs->resize(400, tabs->height());
    tabs->show();
    tabs->activateWindow();
    // A failed ASSERT in SetUp makes googletest skip the test body.
    ASSERT_TRUE(QTest::qWaitForWindowActive(tabs.get()));
    // Drops whatever was asked while the window was being set up.
    asked.clear();
  }
  // Walks the positions of the shown tabs, which leave out hidden ones and so can differ from
  // indexes in the list.
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown;
    for (int p = 0; p < tabs->ActualTabCount(); ++p) shown.push_back(tabs->ActualTabCaption(p));
    return shown;
  }
  std::unique_ptr<TSpecTabSet> tabs;
  std::vector<int> asked;
  int refused = -1;
};

TEST_F(TabSet, EveryChangeIsAskedAndAVetoKeepsTheTab) {
  ASSERT_EQ(tabs->GetTabIndex(), 0);
  refused = 2;
  QTest::mouseClick(tabs.get(), Qt::LeftButton, {}, tabs->tabRect(2).center());
  EXPECT_EQ(tabs->GetTabIndex(), 0);
  QTest::mouseClick(tabs.get(), Qt::LeftButton, {}, tabs->tabRect(1).center());
  EXPECT_EQ(tabs->GetTabIndex(), 1);
  tabs->SetTabIndex(2);
  EXPECT_EQ(tabs->GetTabIndex(), 1);
  QTest::keyClick(tabs.get(), Qt::Key_Right);
  EXPECT_EQ(tabs->GetTabIndex(), 1) << "the key asks too";
  // The click on 2 is refused, the click on 1 accepted, SetTabIndex(2) refused, and the right
  // arrow from 1 asks for 2 again.
  EXPECT_EQ(asked, (std::vector<int>{2, 1, 2, 2}));
  QTest::keyClick(tabs.get(), Qt::Key_Left);
  EXPECT_EQ(tabs->GetTabIndex(), 0);
  asked.clear();
  QTest::keyClick(tabs.get(), Qt::Key_Left);
  EXPECT_EQ(tabs->GetTabIndex(), 0);
  EXPECT_TRUE(asked.empty()) << "left on the first tab does nothing";
}

TEST_F(TabSet, HiddenTabsAndTheSelection) {
  tabs->SetTabIndex(3);
  // With "Two" hidden, shown positions 0, 1, 2 stand for list indexes 0, 2, 3. GetTabIndex counts
  // in the list, so the selection stays 3.
  tabs->SetTabVisible(1, false);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"One", "Three", "Four"}));
  EXPECT_EQ(tabs->GetTabIndex(), 3) << "hiding a tab before the selected one keeps it";
  EXPECT_EQ(tabs->ActualTabIndex(1), 2);
  asked.clear();
  tabs->SetTabIndex(1);
  EXPECT_EQ(tabs->GetTabIndex(), 3) << "a hidden tab cannot be selected";
  EXPECT_TRUE(asked.empty());
  // Refusing 2 makes the next step telling: hiding tab 3 must move the selection to 2, and the
  // veto cannot hold it on a hidden tab.
  refused = 2;
  tabs->SetTabVisible(3, false);
  EXPECT_EQ(tabs->GetTabIndex(), 2) << "hiding the last shown, selected tab selects the new last one";
  EXPECT_EQ(asked, std::vector<int>{2}) << "the handler hears of it once, without a veto";
  // Without a handler the empty `asked` at the end would prove nothing.
  ASSERT_TRUE(tabs->OnChange) << "the handler is back";
  asked.clear();
  tabs->SetTabVisible(1, true);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"One", "Two", "Three"}));
  // "Three" moves from shown position 1 to 2, but its list index is 2 throughout, so the selection
  // has not changed and nobody is asked.
  EXPECT_EQ(tabs->GetTabIndex(), 2);
  EXPECT_TRUE(asked.empty());
}

TEST_F(TabSet, ATabIsDrawnInItsColour) {
  tabs->SetTabColor(1, 0x0000FF);  // red, as $00BBGGRR
  EXPECT_EQ(tabs->GetTabColor(1), 0x0000FF);
  EXPECT_EQ(tabs->height(), TSpecTabSet::HeightForRows(1));
  const QImage image = tabs->grab().toImage();
  const QRect rect = tabs->tabRect(1);
  // Taken near the lower left corner, away from the middle of the tab where the caption could be
  // hit.
  const QColor probe = image.pixelColor(rect.left() + 4, rect.bottom() - 4);
  EXPECT_EQ(probe, QColor(255, 0, 0));
  // The neighbouring tab shows that the colour stays within its own tab.
  const QColor other = image.pixelColor(tabs->tabRect(2).left() + 4, tabs->tabRect(2).bottom() - 4);
  EXPECT_NE(other, QColor(255, 0, 0));
}

TEST_F(TabSet, ListEditsKeepTheSelectedEntry) {
  tabs->SetTabIndex(2);
  // Insert and delete differ. Inserting before the selection shifts it from 2 to 3, still "Three";
  // deleting entry 0 leaves the index at 3, which is now "Four".
  tabs->Tabs().Insert(0, "Zero");
  EXPECT_EQ(tabs->GetTabIndex(), 3);
  EXPECT_EQ(tabs->ActualTabCaption(tabs->GetTabControlTabIndex()), "Three");
  tabs->Tabs().Delete(0);
  EXPECT_EQ(tabs->GetTabIndex(), 3) << "a delete keeps the selected index";
  EXPECT_EQ(tabs->ActualTabCaption(tabs->GetTabControlTabIndex()), "Four") << "the shown tabs follow a delete";
  tabs->Tabs().Clear();
  EXPECT_EQ(tabs->ActualTabCount(), 0);
  EXPECT_EQ(tabs->GetTabIndex(), -1);
}

// Runs `step` on the Tab Configuration dialog once it is the active modal window.
void OnDialog(std::function<void(TTabConfigForm&)> step) {
  // The timer fires in the event loop that exec() starts, so OnDialog has to be called before
  // exec().
  QTimer::singleShot(0, [step] {
    auto* dialog = dynamic_cast<TTabConfigForm*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no dialog";
      return;
    }
    step(*dialog);
  });
}

TEST_F(TabSet, TheTabConfigurationDialogMovesTabsAndKeepsThemOnCancel) {
  tabs->SetTabColor(2, 0x00FF00);
  tabs->SetTabIndex(2);
  {
    TTabConfigForm dialog(tabs.get());
    EXPECT_EQ(dialog.windowTitle(), "Tab Configuration");
    OnDialog([](TTabConfigForm& d) {
      // "Three" goes from row 2 up to 1, where it has to stop, then down twice to row 3. The
      // result is One, Two, Four, Three.
      d.TabList->setCurrentRow(2);
      EXPECT_TRUE(d.TabUpBtn->isEnabled());
      QTest::mouseClick(d.TabUpBtn, Qt::LeftButton);
      EXPECT_EQ(d.TabList->currentRow(), 1);
      EXPECT_FALSE(d.TabUpBtn->isEnabled()) << "the second tab is not moved before the first";
      QTest::mouseClick(d.TabDownBtn, Qt::LeftButton);
      QTest::mouseClick(d.TabDownBtn, Qt::LeftButton);
      EXPECT_EQ(d.TabList->currentRow(), 3);
      EXPECT_FALSE(d.TabDownBtn->isEnabled());
      QTest::keyClick(d.TabList, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  }
  std::vector<std::string> order;
  for (int i = 0; i < tabs->Tabs().Count(); ++i) order.push_back(tabs->Tabs().Strings(i));
  EXPECT_EQ(order, (std::vector<std::string>{"One", "Two", "Four", "Three"}));
  // The selection was index 2 and follows "Three" to index 3, as does the colour set on it.
  EXPECT_EQ(tabs->GetTabIndex(), 3) << "the selected tab stays selected";
  EXPECT_EQ(tabs->GetTabColor(3), 0x00FF00) << "each tab keeps its object";

  // The same kind of move, ended with Escape: "Three" went up to row 2 in the dialog but is still
  // at index 3 in the tab set.
  TTabConfigForm cancelled(tabs.get());
  OnDialog([](TTabConfigForm& d) {
    d.TabList->setCurrentRow(3);
    QTest::mouseClick(d.TabUpBtn, Qt::LeftButton);
    QTest::keyClick(d.TabList, Qt::Key_Escape);
  });
  EXPECT_EQ(cancelled.exec(), QDialog::Rejected);
  EXPECT_EQ(tabs->Tabs().Strings(3), "Three");
}

}  // namespace
}  // namespace qv
