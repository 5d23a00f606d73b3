// The bars over a real main window: the fixed menus in its form, serial identities for the
// windows of its window list, their side-bar items, and the activation of a minimised one.

#include "shell/main_window/main_window_bars.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <memory>

#include "shell/main_window/embedding.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

TEST(MainWindowBars, WindowsOfTheWindowListGetSerialIdentitiesAndSideBarItems) {
  testing_support::GuiApplication();
  auto window = std::make_unique<TEmbedding>(QSize(1280, 1024));
  auto owned = std::make_unique<TMainWindowBars>(*window);
  TMainWindowBars& bars = *owned;
  TMessage message;
  message.msg = 0x49E0;
  EXPECT_FALSE(bars.HandleMessage(message)) << "nothing before the form is made";
  bars.FormCreated();
  ASSERT_NE(bars.Bars(), nullptr);
  ASSERT_FALSE(window->menuBar()->actions().isEmpty());
  EXPECT_EQ(window->menuBar()->actions().front()->text(), "&File");

  auto* first = new QWidget;
  first->setWindowTitle("Matter 1");
  QMdiSubWindow* first_sub = window->MdiArea->addSubWindow(first);
  auto* second = new QWidget;
  second->setWindowTitle("Matter 2");
  window->MdiArea->addSubWindow(second);
  window->AddWindow(first);
  window->AddWindow(second);
  bars.AddNotebookItem(first);
  bars.AddNotebookItem(second);
  EXPECT_EQ(bars.IdentityOf(first), 1);
  EXPECT_EQ(bars.IdentityOf(second), 2);
  EXPECT_EQ(bars.IdentityOf(first), 1) << "stable";
  QListWidget* active = bars.Bars()->SideBar().Group(TSideBar::kActiveNotebooks);
  ASSERT_EQ(active->count(), 2);
  EXPECT_EQ(TSideBar::CustomData(active->item(0)), "1");
  EXPECT_EQ(TSideBar::Caption(active->item(1)), "Matter 2");
  const std::vector<TNotebookWindowInfo> windows = bars.NotebookWindows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[1].Identity, 2);
  EXPECT_EQ(windows[1].Caption, "Matter 2");

  // A click on the item of a minimised window brings it back.
  first_sub->showMinimized();
  bars.Bars()->SideBarItemClick(active->item(0));
  EXPECT_FALSE(first_sub->isMinimized());

  bars.RemoveNotebookItem(second);
  window->RemoveWindow(second);
  ASSERT_EQ(active->count(), 1);
  delete second->parentWidget();
  EXPECT_EQ(bars.FormOf(2), nullptr);
  auto* third = new QWidget;
  window->MdiArea->addSubWindow(third);
  EXPECT_EQ(bars.IdentityOf(third), 3) << "numbers are never reused";
  window->RemoveWindow(first);
  // The window's steps hold the bars: they go before the window's form.
  owned.reset();
  window.reset();
}

}  // namespace
}  // namespace qv
