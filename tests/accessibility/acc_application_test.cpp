// The application object of a main window with its bars, side bar and status bar.

#include "accessibility/acc_application.h"

#include <gtest/gtest.h>

#include <QMenuBar>

#include "foundation/gui/control_hash.h"
#include "shell/bars/bar_manager.h"
#include "shell/bars/embedding_bars.h"
#include "shell/bars/side_bar.h"
#include "shell/bars/status_panels.h"
#include "shell/main_window/command_steps.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_bars.h"
#include "shell/main_window/main_window_services.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

class AccApplicationTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    previous_ = SetMainWindowStepsFactory([](TEmbedding& window) -> std::unique_ptr<IMainWindowSteps> {
      return std::make_unique<TMainWindowCommandSteps>(window, MakeMainWindowBars(window));
    });
    window_ = std::make_unique<TEmbedding>(QSize(1280, 1024));
    window_->setWindowTitle("Quorvia desk - demo");
    bars_ = dynamic_cast<TMainWindowCommandSteps&>(window_->Steps()).EmbeddingBars();
    ASSERT_NE(bars_, nullptr);
    bars_->SideBar().AddItem(0, "&Matters", "", 1);
    bars_->SideBar().AddItem(0, "People", "", 2);
    table_before_ = ControlHash().Count();
  }
  void TearDown() override {
    window_.reset();
    SetMainWindowStepsFactory(previous_);
  }
  TAccComponent& ChildNamed(TAccComponent& parent, const std::string& name) {
    for (int i = 1; i <= parent.Children().GetCount(); ++i)
      if (parent.Child(i)->Name() == name) return *parent.Child(i);
    ADD_FAILURE() << "no child " << name;
    return parent;
  }

  TMainWindowStepsFactory previous_;
  std::unique_ptr<TEmbedding> window_;
  TEmbeddingBars* bars_ = nullptr;
  int table_before_ = 0;
};

TEST_F(AccApplicationTest, TheTreeListsMenuBarSideBarToolBarsAndStatusBar) {
  auto app = MakeAccObject<TAccApplication>(*window_);
  EXPECT_EQ(app->Name(), "Quorvia desk - demo");
  EXPECT_EQ(app->Description(), "Quorvia Application Window");
  const int count = app->Children().GetCount();
  const int bars = static_cast<int>(bars_->BarManager().Bars().size());
  ASSERT_EQ(count, 2 + (bars - 1) + 1);
  EXPECT_EQ(app->Child(1)->Name(), "Menu bar");
  EXPECT_EQ(app->Child(2)->Name(), "Side Bar");
  EXPECT_EQ(app->Child(count)->Name(), "Status bar");
  for (int i = 3; i < count; ++i) {
    Variant role;
    app->Child(i)->get_accRole(Variant(0), &role);
    EXPECT_EQ(role.lVal(), acc::ROLE_SYSTEM_TOOLBAR) << app->Child(i)->Name();
  }
  ComPtr<IDispatch> parent;
  EXPECT_EQ(app->get_accParent(parent.Put()), S_FALSE) << "no desktop object";

  TAccComponent& side_bar = *app->Child(2);
  ASSERT_EQ(side_bar.Children().GetCount(), 2);
  EXPECT_EQ(side_bar.Child(1)->Name(), "Matters");
  EXPECT_EQ(side_bar.Child(1)->DefaultAction(), "Open this notebook");

  TAccComponent& file = ChildNamed(*app->Child(1), "File menu item");
  EXPECT_EQ(file.Description(), "The File submenu");
  EXPECT_GT(file.Children().GetCount(), 0);
  app->Detach();
  EXPECT_EQ(ControlHash().Count(), table_before_);
}

TEST_F(AccApplicationTest, StatusPanelsAreNamedByNumberAndLeaveTheStatusBarToItsObject) {
  auto app = MakeAccObject<TAccApplication>(*window_);
  TAccComponent& status = *app->Child(app->Children().GetCount());
  struct Case {
    int panel;
    const char* name;
    const char* description;
  };
  const Case cases[] = {
      {0, "The modified flag panel", "Indicates if the record is modified or not"},
      {1, "The record status panel", "Shows the status of the current record"},
      {2, "The hint panel", "Displays the hint associated with the current control"},
      {3, "Error: Unknown panel", ""},
  };
  for (const Case& c : cases) {
    auto panel = MakeAccObject<TAccStatusPanel>(&bars_->StatusBar(), c.panel, &status);
    EXPECT_EQ(panel->Name(), c.name);
    EXPECT_EQ(panel->Description(), c.description);
    panel->Detach();
  }
  EXPECT_EQ(AccessibleComponent(LookupAccessible(&bars_->StatusBar()).Get()), &status)
      << "panels do not take the status bar's entry";
  bars_->StatusBar().SetPanelText(2, "Ready");
  BStr value;
  EXPECT_EQ(status.Child(3)->get_accValue(Variant(0), &value), S_OK);
  EXPECT_EQ(value, "Ready");
  app->Detach();
}

TEST_F(AccApplicationTest, AHiddenMenuItemIsLeftOutAndTheNextKeepsItsKey) {
  TBar* menu = bars_->BarManager().MainMenu();
  ASSERT_GE(menu->ItemLinks().size(), 3U);
  ASSERT_TRUE(menu->ItemLinks()[0].Item->isVisible() && menu->ItemLinks()[2].Item->isVisible());
  menu->ItemLinks()[1].Item->setVisible(false);
  std::vector<std::int32_t> keys;  // the positions + 1 of the visible links
  for (std::size_t i = 0; i < menu->ItemLinks().size(); ++i)
    if (menu->ItemLinks()[i].Item->isVisible()) keys.push_back(static_cast<std::int32_t>(i + 1));
  auto app = MakeAccObject<TAccApplication>(*window_);
  TAccComponent& bar = *app->Child(1);
  ASSERT_EQ(bar.Children().GetCount(), static_cast<int>(keys.size()));
  EXPECT_EQ(bar.Children().Get(0), 1);
  EXPECT_EQ(bar.Children().Get(1), 3) << "the second visible item keeps its link's position";
  std::int32_t count = 0;
  bar.get_accChildCount(&count);
  EXPECT_EQ(count, static_cast<int>(keys.size()));
  app->Detach();
}

TEST_F(AccApplicationTest, ALoginDialogIsTheOnlyChildWhileItIsShown) {
  auto app = MakeAccObject<TAccApplication>(*window_);
  QWidget dialog;
  dialog.setWindowTitle("Login");
  app->SetLogin(&dialog);
  std::int32_t count = 0;
  ASSERT_EQ(app->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  ComPtr<IDispatch> child;
  EXPECT_EQ(app->get_accChild(Variant(1), child.Put()), S_OK);
  ASSERT_TRUE(child);
  EXPECT_EQ(AccessibleComponent(child.Get())->Name(), "Login screen");
  EXPECT_EQ(AccessibleComponent(child.Get())->Children().GetCount(), 15) << "its controls, found or not";
  ComPtr<IDispatch> second;
  EXPECT_EQ(app->get_accChild(Variant(2), second.Put()), S_FALSE) << "the menu bar is still there, but hidden";
  window_->show();
  EXPECT_EQ(app->accDoDefaultAction(Variant(0)), S_OK);
  EXPECT_TRUE(window_->isVisible()) << "nothing closes under the login";

  TAccComponent* login = AccessibleComponent(child.Get());
  app->SetLogin(nullptr);
  EXPECT_FALSE(login->Connected());
  app->get_accChildCount(&count);
  EXPECT_GT(count, 1);
  app->Detach();
}

TEST_F(AccApplicationTest, AFormOfAnUnlistedClassGetsNoObjectAndHelpNeedsTheSessionsSystemComponent) {
  auto app = MakeAccObject<TAccApplication>(*window_);
  const int children = app->Children().GetCount();
  QWidget plain;
  TAccEventRecorder events;
  EXPECT_EQ(app->AddForm(&plain), nullptr);
  EXPECT_EQ(app->AddForm(nullptr), nullptr);
  EXPECT_EQ(app->Children().GetCount(), children);
  EXPECT_TRUE(events.Of(acc::EVENT_OBJECT_STATECHANGE).empty());
  app->RemoveForm(&plain);
  EXPECT_EQ(app->Children().GetCount(), children) << "removing a form without an object does nothing";

  BStr help;
  EXPECT_EQ(app->get_accHelp(Variant(0), &help), S_FALSE) << "a window without a session";
  const TAccHelpFileLookup before =
      SetAccHelpFileLookup([](std::int32_t context) { return "/help/qvdesk.chm#" + std::to_string(context); });
  BStr file;
  std::int32_t topic = -1;
  EXPECT_EQ(app->get_accHelpTopic(&file, Variant(0), &topic), S_OK);
  EXPECT_EQ(file.str(), "/help/qvdesk.chm#0");
  EXPECT_EQ(topic, 0);
  SetAccHelpFileLookup(before);
  app->Detach();
}

TEST_F(AccApplicationTest, ClosingTheWindowDetachesTheTree) {
  InstallAccessibilityObjects();
  auto object = MainWindowServices().Accessibility->CreateAccessibilityObject(*window_);
  EXPECT_GT(ControlHash().Count(), table_before_ + 5);
  ComPtr<IDispatch> app = LookupAccessible(window_.get());
  ASSERT_TRUE(app);
  object.reset();
  EXPECT_EQ(ControlHash().Count(), table_before_);
  BStr name;
  EXPECT_EQ(AccessibleComponent(app.Get())->get_accName(Variant(0), &name), RPC_E_DISCONNECTED);
}

}  // namespace
}  // namespace qv
