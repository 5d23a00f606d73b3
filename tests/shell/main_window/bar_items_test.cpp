// The command routing over the bar manager's items: categories are the manager's, the databases
// menu is made of manager items linked into the "Open Database" sub-menu, and the painted status
// panels show the routing's status texts.
#include <gtest/gtest.h>

#include <QMenu>
#include <memory>
#include <string>
#include <vector>

#include "shell/bars/bar_manager.h"
#include "shell/bars/embedding_bars.h"
#include "shell/bars/status_panels.h"
#include "shell/main_window/command_steps.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_bars.h"
#include "tests/shell/main_window/command_doubles.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::TCommandWindow;

class BarItemsTest : public testing::Test {
protected:
  // Expert mode and the database callbacks are set before any test builds the menu, since a
  // rebuild takes its entries from them.
  BarItemsTest() {
    window.Configuration.SystemComponentObject()->expertMode_ = true;
    // The lambda reads both lists at each call, so a test that assigns `registered` changes what
    // the next rebuild shows.
    window.Commands->SetDatabaseLists([this](TQvConfiguration&) { return std::make_pair(registered, middle_tier); });
    window.Commands->SetDatabaseSwitch({[](TQvConfiguration&) { return std::string("Sales"); },
                                        [](TQvConfiguration&, const std::string&) { return true; }});
    // The sub-menu gets the same command code as the window's own DatabaseMenu;
    // DatabaseEntriesAreManagerItemsThatSurviveARebuild checks which of the two is filled.
    databases = manager.AddSubMenu("FileOpenDatabaseItem", manager.CategoryIndex("File"));
    databases->SetCaption("Open &Database");
    databases->SetTag(cmd::FileOpenDatabase);
  }

  // Asks the sub-menu for its widget at each call instead of keeping the pointer, so the captions
  // are current after a rebuild. Separators come out as "-".
  std::vector<std::string> MenuCaptions() const {
    std::vector<std::string> captions;
    for (QAction* action : databases->Menu()->actions())
      captions.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return captions;
  }

  // Declared before the manager, which is given its address, and so destroyed after it.
  TCommandWindow window;
  TBarManager manager{&window, "MainMenu"};
  TBarSubMenu* databases = nullptr;
  std::vector<std::string> registered{"Demo", "Sales"};
  std::vector<std::string> middle_tier{"Remote"};
};

TEST_F(BarItemsTest, RecordsItemsOfTheManagerFollowARetrieval) {
  // A configured item of the Records category with a code of its own, and one of another category.
  TBarItem* configured = manager.AddButton("RecordsCustomItem", manager.CategoryIndex("records"));
  // The code is no ready-made Records command, so the item can follow the retrieval by its
  // category alone. That category was looked up as "records" and the stop item's as "Records";
  // both must find the same one.
  configured->SetTag(123456);
  TBarItem* other = manager.AddButton("EditCustomItem", manager.CategoryIndex("Edit"));
  other->SetTag(123457);
  TBarItem* stop = manager.AddButton("RecordsStopItem", manager.CategoryIndex("Records"));
  stop->SetTag(cmd::RecordsStopFinding);
  // Starts disabled, so that finding it enabled below is the work of the running message.
  stop->setEnabled(false);

  // The second field, wparam, tells the state: 1 while records are being fetched, 0 once that is
  // done.
  TMessage running{kMsgRetrievalRunning, 1, 0, 0};
  window.Dispatch(running);
  EXPECT_FALSE(configured->isEnabled());
  EXPECT_TRUE(stop->isEnabled());
  EXPECT_TRUE(other->isEnabled()) << "not a Records item";
  TMessage done{kMsgRetrievalRunning, 0, 0, 0};
  window.Dispatch(done);
  EXPECT_TRUE(configured->isEnabled());
  EXPECT_FALSE(stop->isEnabled());
}

TEST_F(BarItemsTest, DatabaseEntriesAreManagerItemsThatSurviveARebuild) {
  window.Commands->RebuildDatabasesMenu();
  // Registered databases come first, then the middle tier's, then "Other..." for expert mode, with
  // a separator between the groups.
  const std::vector<std::string> expected{"Demo", "Sales", "-", "Remote", "-", "Other..."};
  EXPECT_EQ(MenuCaptions(), expected);
  EXPECT_TRUE(window.DatabaseMenu->actions().isEmpty()) << "nothing goes to a plain menu of the same code";
  const int category = manager.CategoryIndex("Databases");
  int items = 0;
  for (TBarItem* item : manager.Items())
    if (item->Category() == category) ++items;
  // Demo, Sales, Remote and "Other..." make four; the two separators do not count as items of the
  // category.
  EXPECT_EQ(items, 4);
  // The name comes from the first function given to SetDatabaseSwitch, not from the order of the
  // list.
  EXPECT_EQ(window.Commands->GetCheckedDatabaseName(), "Sales");

  // The manager rebuilds the sub-menu's widget from its links: the entries stay.
  manager.BeginUpdate();
  manager.MarkDirty(databases);
  manager.EndUpdate();
  EXPECT_EQ(MenuCaptions(), expected);

  // A second build replaces the entries instead of adding to them.
  registered = {"Archive"};
  // Without expert mode both "Other..." and the separator before it must go, which leaves Archive
  // and Remote as the two items counted below.
  window.Configuration.SystemComponentObject()->expertMode_ = false;
  window.Commands->RebuildDatabasesMenu();
  EXPECT_EQ(MenuCaptions(), (std::vector<std::string>{"Archive", "-", "Remote"}));
  items = 0;
  for (TBarItem* item : manager.Items())
    if (item->Category() == category) ++items;
  EXPECT_EQ(items, 2);
}

TEST(MainWindowStatusPanels, ThePanelsShowTheStatusTexts) {
  // No fixture or base class makes the application here, so it has to exist before TEmbedding, a
  // widget, is built.
  testing_support::GuiApplication();
  auto window = std::make_unique<TEmbedding>(QSize(1280, 1024));
  auto steps = std::make_unique<TMainWindowCommandSteps>(*window, std::make_unique<TMainWindowBars>(*window));
  TStatusTexts& texts = steps->Commands().StatusTexts();
  // Set before FormCreated, so the text has to be kept until there is a panel to paint it.
  texts.SetPanel(1, "Record 1 of 3");
  steps->FormCreated();
  auto* bars = dynamic_cast<TMainWindowBars*>(&steps->Bars());
  ASSERT_NE(bars, nullptr);
  ASSERT_NE(bars->Bars(), nullptr);
  TStatusPanels& panels = bars->Bars()->StatusBar();
  EXPECT_EQ(panels.PanelText(1), "Record 1 of 3") << "a text set before the bar was made";
  texts.ModifiedDisplay(true);
  texts.SetStatusHint("Saving");
  EXPECT_EQ(panels.PanelText(0), kModifiedPanelText);
  // The hint is painted with a leading space, so the expected text is " Saving" and not "Saving".
  EXPECT_EQ(panels.PanelText(2), " Saving");
  // The steps were made over *window and go first, while it still exists.
  steps.reset();
  window.reset();
}

}  // namespace
}  // namespace qv
