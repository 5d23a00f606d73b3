// The section stack: tabs with unique captions, the tab set and title dragging by the number of
// sections, closing sections, the requested count, paging through a binder's tabs with a
// refused page, the routing of forwarded messages with its errors, and the tab set's menu that
// opens the Tab Configuration dialog.

#include "notebook/section_set.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "notebook/mx_button_ex.h"
#include "notebook/tab_config_form.h"
#include "tests/notebook/notebook_doubles.h"
#include "tests/shell/main_window/command_doubles.h"

namespace qv {
namespace {

using testing_support::TTestForm;

// A binder: choosing a tab shows its page.
class TBinder : public TPagedSection {
public:
  using TPagedSection::TPagedSection;
  bool IsBinder() const override { return true; }
};

// A set whose tab changes to `refused` are vetoed.
class TTestSet : public TSectionSet {
public:
  using TSectionSet::TSectionSet;
  // Tab indexes start at 0, so -1 refuses nothing.
  int refused = -1;
  // The veto returns before the base handler runs, so a refused tab never reaches the code that
  // changes the page.
  void TabSetOnChange(TSpecTabSet& sender, int new_index, bool& allow) override {
    if (new_index == refused) {
      allow = false;
      return;
    }
    TSectionSet::TabSetOnChange(sender, new_index, allow);
  }
};

class SectionSet : public ::testing::Test {
protected:
  void SetUp() override {
    // Qt needs the application object before the first widget is created.
    testing_support::GuiApplication();
    form = std::make_unique<TTestForm>();
    form->resize(600, 500);
    // The form is the Qt parent and deletes the set, so the fixture keeps a plain pointer.
    set = new TTestSet(form.get());
    // Must be shown: isVisible() is false for a child of a hidden window, and the tests check
    // visibility.
    form->show();
  }
  // Adds a section but no tab. A test that needs tabs calls AddTab itself, as the menu test does:
  // it adds three captions after three sections and finds exactly three tabs.
  TSection* Add(const std::string& title) {
    auto* section = new TSection(set);
    section->SetTitle(title);
    set->AddSection(section);
    return section;
  }
  std::unique_ptr<TTestForm> form;
  TTestSet* set = nullptr;
};

TEST_F(SectionSet, TabCaptionsAreMadeUnique) {
  // AddTab answers the caption it really used. The first keeps its name and repeats are numbered
  // from 2.
  EXPECT_EQ(set->AddTab("Notes"), "Notes");
  EXPECT_EQ(set->AddTab("Notes"), "Notes (2)");
  EXPECT_EQ(set->AddTab("Notes"), "Notes (3)");
  EXPECT_EQ(set->GetTabs().Count(), 3);
  EXPECT_EQ(set->TabSet()->ActualTabCount(), 3);
}

TEST_F(SectionSet, TheTabSetAndTitleDraggingFollowTheNumberOfSections) {
  TSection* header = Add("Header");
  // The thresholds differ: the tab set appears with the second section, title dragging starts with
  // the third.
  EXPECT_FALSE(set->TabSet()->isVisible());
  TSection* first = Add("First");
  EXPECT_TRUE(set->TabSet()->isVisible());
  EXPECT_FALSE(first->TitleDragging());
  EXPECT_EQ(header->Align(), TSectionAlign::alTop) << "a new section takes the lower half of the last one";
  EXPECT_EQ(first->Align(), TSectionAlign::alClient);
  // QRect::bottom() is top + height - 1, so adding 1 gives the first row below the section, where
  // the tab set must begin.
  EXPECT_EQ(first->geometry().bottom() + 1, set->TabSet()->geometry().top()) << "the last one fills the rest";
  TSection* second = Add("Second");
  EXPECT_TRUE(first->TitleDragging());
  EXPECT_TRUE(second->TitleDragging());
  EXPECT_EQ(set->GetNumberSections(), 3);
  EXPECT_EQ(set->GetSection(2), second);
  try {
    // With three sections the valid indexes are 0 to 2, so 3 is the first one out of range.
    set->GetSection(3);
    ADD_FAILURE() << "no error";
  } catch (const ESectionException& e) {
    EXPECT_STREQ(e.what(), "Section index out of range");
  }
}

TEST_F(SectionSet, ClosingSectionsLeavesTheFirstActive) {
  TSection* header = Add("Header");
  TSection* first = Add("First");
  TSection* second = Add("Second");
  set->SetActiveSection(second);
  // The closed section is not the active one, yet the first section becomes active and the section
  // that was active becomes the previous one.
  set->CloseSection(first);
  EXPECT_EQ(set->ActiveSection(), header);
  EXPECT_EQ(set->PreviousSection(), second);
  // Closing hides the section and takes it off the list without deleting it, which is why `first`
  // may still be used here.
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(first->parentWidget(), set) << "a closed section stays a child of the set";
  EXPECT_FALSE(second->TitleDragging()) << "two sections are not dragged by their titles";

  // The close button closes after its click has been handled.
  QTest::mouseClick(second->CloseButton(), Qt::LeftButton);
  EXPECT_EQ(set->GetNumberSections(), 2);
  // Runs the queued close. The count of 2 just before shows that the click alone removed nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(set->GetNumberSections(), 1);
  EXPECT_FALSE(set->TabSet()->isVisible()) << "with the last binder closed the tab set goes";
  EXPECT_EQ(set->ActiveSection(), header);
}

TEST_F(SectionSet, TheRequestedCountIsComparedWithTheCountRequestedLast) {
  Add("Header");
  // The difference from the last request is applied, not the difference from the real count. One
  // section plus a request for 3 gives 4. A request for 1 is then two less than 3, so two are
  // closed and 4 - 2 = 2 remain.
  set->SetNumberSections(3);
  EXPECT_EQ(set->GetNumberSections(), 4);
  set->SetNumberSections(1);
  EXPECT_EQ(set->GetNumberSections(), 2) << "the last two of the list are closed";
  EXPECT_EQ(set->GetSection(0)->Title(), "Header");
}

TEST_F(SectionSet, PagingSkipsARefusedPageAndWraps) {
  Add("Header");
  // One section holds all three pages. A new title adds a page, while going back to "P0" only
  // selects it again: four SetTitle calls leave a page count of 3.
  auto* binder = new TBinder(set);
  for (const char* page : {"P0", "P1", "P2"}) set->AddTab(page);
  binder->SetTitle("P0");
  set->AddSection(binder);
  binder->SetTitle("P1");
  binder->SetTitle("P2");
  set->SetActiveSection(binder);
  binder->SetTitle("P0");
  ASSERT_EQ(binder->PageCount(), 3);
  set->TabSet()->SetTabIndex(0);
  ASSERT_EQ(binder->PageNumber(), 0);

  // From page 0 the next page would be 1; it is refused, so paging goes on to 2, and from there
  // wraps to 0. Going back from 0 wraps to 2 without meeting the refused page.
  set->refused = 1;
  TMessage next{PM_NEXTPAGE};
  set->Dispatch(next);
  EXPECT_EQ(binder->PageNumber(), 2) << "the refused page is skipped";
  EXPECT_EQ(set->TabSet()->GetTabIndex(), 2);
  set->Dispatch(next);
  EXPECT_EQ(binder->PageNumber(), 0) << "from the last page to the first";
  TMessage prior{PM_PRIORPAGE};
  set->Dispatch(prior);
  EXPECT_EQ(binder->PageNumber(), 2) << "from the first page to the last";
  // With the veto lifted, going back from 2 stops at 1, so it was the veto alone that made paging
  // skip it.
  set->refused = -1;
  set->Dispatch(prior);
  EXPECT_EQ(binder->PageNumber(), 1);
}

TEST_F(SectionSet, ForwardedMessagesNeedAnActiveSectionThatHandlesThem) {
  // Collects the texts of the error boxes for the checks below.
  testing_support::TRecordedBoxes boxes;
  // 0x4408 is 17416 in decimal, the number both error texts show.
  TMessage find_mode{0x4408};
  try {
    set->Dispatch(find_mode);
    ADD_FAILURE() << "no error";
  } catch (const ESectionSetException& e) {
    EXPECT_STREQ(e.what(), "Message 17416 passed to nil Active Section.");
  }
  // This number is not forwarded to a section, so having no active section is no error for it.
  TMessage outside{0x4C35};
  EXPECT_NO_THROW(set->Dispatch(outside));

  // Starts as true, so the false below can only come from the handler. `refused` is still -1, so
  // the base handler runs; it reports in a box instead of throwing.
  bool allow = true;
  set->TabSetOnChange(*set->TabSet(), 0, allow);
  EXPECT_FALSE(allow);
  EXPECT_EQ(boxes.Errors, std::vector<std::string>{"TSectionSet.TabSetOnChange: Oh no! ActiveSection is nil!"});

  TSection* header = Add("Header");
  set->SetActiveSection(header);
  // The same message now gets as far as the section, which has no handler for it. The error
  // therefore comes from the section, as ESectionException instead of ESectionSetException.
  try {
    set->Dispatch(find_mode);
    ADD_FAILURE() << "no error";
  } catch (const ESectionException& e) {
    EXPECT_STREQ(e.what(), "Message 17416 not implemented.");
  }

  // A section without a parent set has nothing to close itself from. It reports that in a box, and
  // back() is used because the earlier error is still in the list.
  TSection loose(nullptr);
  loose.CloseButtonOnClick();
  EXPECT_EQ(boxes.Errors.back(), "TSection.CloseButtonOnClick: OOPS! Not a parent of a section set!");
}

TEST_F(SectionSet, ActivatingASectionMovesTheFocusIntoIt) {
  auto* outside = new QLineEdit(form.get());
  outside->move(0, 0);
  outside->show();
  TSection* header = Add("Header");
  TSection* binder = Add("Binder");
  auto* field = new QLineEdit(binder);
  field->show();
  form->activateWindow();
  // QApplication::focusWidget() answers null unless one of the application's windows is active, so
  // the test waits for that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // Focus starts outside the set, so the final check passes only if activating the section moved
  // it.
  outside->setFocus();
  set->SetActiveSection(header);
  set->SetActiveSection(binder);
  EXPECT_EQ(QApplication::focusWidget(), field);
}

// Runs `step` once `find` answers the window a person would see next (polled from the event
// loops of the menu and the dialog).
template <typename TWindow>
void WhenShown(std::function<TWindow*()> find, std::function<void(TWindow&)> step, int tries = 200) {
  // Looks every 10 ms, up to 201 times, which allows about two seconds. Each miss schedules a new
  // timer instead of waiting, so the event loop of the menu or dialog keeps running.
  QTimer::singleShot(10, [find, step, tries] {
    if (TWindow* window = find()) {
      step(*window);
      return;
    }
    if (tries > 0)
      WhenShown(find, step, tries - 1);
    else
      ADD_FAILURE() << "the window did not open";
  });
}

// With no popup open this answers null, which WhenShown takes as "not yet".
QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
TTabConfigForm* OpenDialog() { return dynamic_cast<TTabConfigForm*>(QApplication::activeModalWidget()); }

TEST_F(SectionSet, TheTabSetsMenuOpensTheTabConfigurationByKeys) {
  TSection* header = Add("Header");
  Add("Notes");
  TSection* dates = Add("Dates");
  for (const char* caption : {"Header", "Notes", "Dates"}) set->AddTab(caption);
  set->SetActiveSection(header);
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

  // Shift+F10 on the tab set, C for "Configure Tabs...", then End, Move Up and Enter: the last
  // tab comes before the second.
  std::vector<std::string> listed;
  // Both pollers are set before the key is pressed, because the key click returns only after the
  // menu and dialog have closed. Set later, nothing would be there to operate them.
  auto configure = [&](bool accept) {
    set->TabSet()->setFocus();
    WhenShown<QMenu>(OpenMenu, [](QMenu& menu) {
      // ASSERT leaves only this lambda, not the test.
      ASSERT_EQ(menu.actions().size(), 1);
      EXPECT_EQ(menu.actions().front()->text(), "&Configure Tabs...");
      QTest::keyClick(&menu, Qt::Key_C);
    });
    // Polls alongside the menu's poller and finds nothing until the menu entry has opened the
    // dialog. The captions are copied before the move, so `listed` holds the order the dialog
    // opened with.
    WhenShown<TTabConfigForm>(OpenDialog, [&listed, accept](TTabConfigForm& dialog) {
      listed.clear();
      for (int row = 0; row < dialog.TabList->count(); ++row)
        listed.push_back(dialog.TabList->item(row)->text().toStdString());
      QTest::keyClick(dialog.TabList, Qt::Key_End);
      QTest::mouseClick(dialog.TabUpBtn, Qt::LeftButton);
      // The move is made in both cases; only Return carries it over to the tab set.
      QTest::keyClick(dialog.TabList, accept ? Qt::Key_Return : Qt::Key_Escape);
    });
    QTest::keyClick(set->TabSet(), Qt::Key_F10, Qt::ShiftModifier);
  };
  auto tabs = [&] {
    std::vector<std::string> order;
    for (int i = 0; i < set->GetTabs().Count(); ++i) order.push_back(set->GetTabs().Strings(i));
    return order;
  };

  configure(false);
  EXPECT_EQ(listed, (std::vector<std::string>{"Header", "Notes", "Dates"}));
  EXPECT_EQ(tabs(), (std::vector<std::string>{"Header", "Notes", "Dates"})) << "Escape leaves the tabs";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  configure(true);
  EXPECT_EQ(tabs(), (std::vector<std::string>{"Header", "Dates", "Notes"}));
  // Index 1 held "Notes" before the move and holds "Dates" now.
  set->TabSet()->ClickTab(1);
  EXPECT_EQ(set->ActiveSection(), dates) << "a moved tab still chooses its own section";
}

}  // namespace
}  // namespace qv
