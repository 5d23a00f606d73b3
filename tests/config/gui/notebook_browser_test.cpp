// The notebook designer browser on the demo configuration database, offscreen: what the tree
// shows of the include flags, what the icon clicks change, and what OK writes back.

#include "config/gui/notebook_browser.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "foundation/modal_message.h"
#include "tests/config/config_test_support.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::DemoConfigurationTest;
using testing_support::GuiApplication;
using testing_support::OnEveryBackend;

class NotebookBrowserTest : public DemoConfigurationTest {
protected:
  // The application must exist before any widget is made. A return in the base SetUp does not end
  // this one, so a skipped or failed start is checked for here.
  void SetUp() override {
    GuiApplication();
    DemoConfigurationTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Just the second handler is set; it collects the message texts instead of opening a box that
    // would block the test. It captures this fixture, so TearDown has to put the former handlers
    // back.
    messages_before_ = SetModalMessageHandlers({{}, [this](const std::string& text) { messages_.push_back(text); }});
  }
  void TearDown() override {
    SetModalMessageHandlers(messages_before_);
    DemoConfigurationTest::TearDown();
  }

  // The form, shown so that its nodes have places on the screen.
  std::unique_ptr<TNDBrowserForm> NewForm() {
    // Icon rectangles and mouse positions mean something only once the window is laid out, hence
    // the wait for it to be exposed.
    auto form = std::make_unique<TNDBrowserForm>(Session());
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  // The child of `parent` (the top level when null) whose caption is `caption`, expanded.
  static QTreeWidgetItem* Open(TNDBrowserForm& form, QTreeWidgetItem* parent, const QString& caption) {
    const int count = parent == nullptr ? form.TreeView->topLevelItemCount() : parent->childCount();
    for (int i = 0; i < count; ++i) {
      QTreeWidgetItem* node = parent == nullptr ? form.TreeView->topLevelItem(i) : parent->child(i);
      if (node->text(0) == caption) {
        // Expanding loads the node's children, so a path must be opened from the top down: a child
        // can't be found before its parent has been opened.
        form.TreeView->expandItem(node);
        return node;
      }
    }
    // Records the failure without ending the test; the null result is left to the caller.
    ADD_FAILURE() << "no node " << caption.toStdString();
    return nullptr;
  }
  // The event goes to the viewport, not to the tree itself, because item and icon rectangles are
  // given in viewport coordinates.
  static void Click(TNDBrowserForm& form, const QPoint& pos) {
    QTest::mouseClick(form.TreeView->viewport(), Qt::LeftButton, {}, pos);
  }
  // The node must be visible, with its ancestors expanded, to have an icon rectangle. The
  // assertion leaves this helper alone; the calling test goes on.
  static void ClickIcon(TNDBrowserForm& form, QTreeWidgetItem* node) {
    const QRect icon = form.TreeView->IconRect(node);
    ASSERT_FALSE(icon.isEmpty());
    Click(form, icon.center());
  }
  std::string Include(const std::string& sql) { return Scalar(sql).ToString(); }

  std::vector<std::string> messages_;
  TModalMessageHandlers messages_before_;
};

using NotebookBrowserOnBackends = OnEveryBackend<NotebookBrowserTest>;
// Runs every TEST_P below once for each configured database backend, with the backend's name in
// the test name.
INSTANTIATE_TEST_SUITE_P(Demo, NotebookBrowserOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(NotebookBrowserOnBackends, IncludeValuesShowAsIncludedOrExcluded) {
  // Texts such as '1', 't', 'Y' and 'yes' include a node. NULL, the empty text and other values
  // exclude it, and a leading blank is not trimmed: ' Y' is excluded.
  const struct {
    const char* value;  // SQL literal
    int image;
  } cases[] = {{"'1'", ndIncluded},   {"'t'", ndIncluded},  {"'Y'", ndIncluded},
               {"'yes'", ndIncluded}, {"NULL", ndExcluded}, {"'x'", ndExcluded},
               {"''", ndExcluded},    {"'0'", ndExcluded},  {"' Y'", ndExcluded}};
  // The demo rows go first, so that the keys 1 to 9 given below match the positions in the case
  // table.
  Exec("delete from NDManager");
  int key = 0;
  for (const auto& c : cases) {
    const std::string k = std::to_string(++key);
    Exec("insert into NDManager (manager_key, include, caption) values (" + k + ", " + c.value + ", 'M" + k + "')");
  }
  // The form is not shown here, because reading captions and image numbers needs no layout.
  TNDBrowserForm form(Session());
  ASSERT_EQ(form.TreeView->topLevelItemCount(), key);
  for (int i = 0; i < key; ++i) {
    const QTreeWidgetItem* node = form.TreeView->topLevelItem(i);
    // The case is found through the node's key, not its place in the tree, so the sort order
    // doesn't matter. Key 5, for example, is cases[4], the NULL row.
    const int expected = cases[TNDBrowserForm::Key(node) - 1].image;
    EXPECT_EQ(TNDBrowserForm::ImageIndex(node), expected) << cases[TNDBrowserForm::Key(node) - 1].value;
    EXPECT_EQ(TNDBrowserForm::SelectedIndex(node), expected);
  }
}

// Walks one branch downwards: manager, notebook, the folders Fields and Tabs, a tab and its
// fields. The folders carry an image of their own, as they have no include flag to show.
TEST_P(NotebookBrowserOnBackends, TheTreeLoadsEachLevelWhenFirstExpanded) {
  auto form = NewForm();
  ASSERT_EQ(form->TreeView->topLevelItemCount(), 2);
  QTreeWidgetItem* matters = Open(*form, nullptr, "Matters");
  ASSERT_NE(matters, nullptr);
  ASSERT_EQ(matters->childCount(), 2);
  QTreeWidgetItem* matter = Open(*form, matters, "Matter");
  ASSERT_NE(matter, nullptr);
  EXPECT_EQ(TNDBrowserForm::ImageIndex(matter), ndIncluded);
  EXPECT_EQ(TNDBrowserForm::ImageIndex(matters->child(1)), ndExcluded);  // Billing: 'N'
  ASSERT_EQ(matter->childCount(), 2);
  QTreeWidgetItem* fields = Open(*form, matter, "Fields");
  QTreeWidgetItem* tabs = Open(*form, matter, "Tabs");
  EXPECT_EQ(TNDBrowserForm::ImageIndex(fields), ndFolder);
  ASSERT_EQ(fields->childCount(), 3);
  EXPECT_EQ(fields->child(0)->text(0), "Matter Number (Edit)");
  ASSERT_EQ(tabs->childCount(), 2);
  QTreeWidgetItem* general = Open(*form, tabs, "General");
  ASSERT_EQ(general->childCount(), 2);
  // Levels count from 0 at the manager, so a field on a tab, below manager, notebook, folder and
  // tab, is at level 4.
  EXPECT_EQ(TNDBrowserForm::Level(general->child(1)), 4);
  EXPECT_EQ(TNDBrowserForm::ImageIndex(general->child(1)), ndExcluded);  // Date Opened: 'N'

  // Loaded once: collapsing and expanding again adds nothing.
  form->TreeView->collapseItem(matters);
  form->TreeView->expandItem(matters);
  EXPECT_EQ(matters->childCount(), 2);
}

TEST_P(NotebookBrowserOnBackends, IconClicksToggleAndOkWritesEveryLevelInOrder) {
  // 't' reads as included but is not what the form writes. Only a real update can turn it into the
  // 'Y' checked after OK, even though the node ends up as it began.
  Exec("update NDManager set include = 't' where manager_key = 1");
  auto form = NewForm();
  QTreeWidgetItem* matters = Open(*form, nullptr, "Matters");
  QTreeWidgetItem* matter = Open(*form, matters, "Matter");
  QTreeWidgetItem* fields = Open(*form, matter, "Fields");
  QTreeWidgetItem* tabs = Open(*form, matter, "Tabs");
  QTreeWidgetItem* general = Open(*form, tabs, "General");
  QTreeWidgetItem* parties = tabs->child(1);

  // Twice on the manager: back to included, yet still written.
  ClickIcon(*form, matters);
  EXPECT_EQ(TNDBrowserForm::ImageIndex(matters), ndExcluded);
  ClickIcon(*form, matters);
  EXPECT_EQ(TNDBrowserForm::ImageIndex(matters), ndIncluded);
  ClickIcon(*form, matter);
  ClickIcon(*form, parties);
  ClickIcon(*form, fields->child(0));
  ClickIcon(*form, general->child(1));

  // Captions and folders change nothing.
  const QRect caption = form->TreeView->visualItemRect(matters->child(1));
  // The point lies near the right end of the row, well away from the icon at its left.
  Click(*form, QPoint(caption.right() - 2, caption.center().y()));
  ClickIcon(*form, fields);
  ClickIcon(*form, tabs);
  EXPECT_EQ(TNDBrowserForm::ImageIndex(fields), ndFolder);
  EXPECT_EQ(TNDBrowserForm::ImageIndex(matters->child(1)), ndExcluded);

  // Five nodes were clicked and each gets one statement, even the manager clicked twice. A
  // notebook is addressed together with its manager, a field together with its notebook or its
  // tab, so the same key under another parent is left alone.
  EXPECT_EQ(form->UpdateStatements(),
            (std::vector<std::string>{
                "update NDManager set include = 'Y' where manager_key = 1",
                "update NDManagerNotebook set include = 'N' where (notebook_key = 10) and (manager_key = 1)",
                "update NDNotebookTab set include = 'Y' where (notebook_key = 10) and (tab_key = 21)",
                "update NDField set include = 'N' where (notebook_key = 10) and (field_key = 100)",
                "update NDField set include = 'Y' where (field_key = 101) and (tab_key = 20)",
            }));
  form->btOK->click();
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Include("select include from NDManager where manager_key = 1"), "Y");
  EXPECT_EQ(Include("select include from NDManagerNotebook where manager_key = 1 and notebook_key = 10"), "N");
  // Notebook 11 here and field 102 below were not toggled and must keep their values.
  EXPECT_EQ(Include("select include from NDManagerNotebook where manager_key = 1 and notebook_key = 11"), "N");
  EXPECT_EQ(Include("select include from NDNotebookTab where notebook_key = 10 and tab_key = 21"), "Y");
  EXPECT_EQ(Include("select include from NDField where field_key = 100"), "N");
  EXPECT_EQ(Include("select include from NDField where field_key = 101"), "Y");
  EXPECT_EQ(Include("select include from NDField where field_key = 102"), "Y");
}

// A toggle needs press and release on the same icon. Pressing only changes the selected image,
// which must return to the plain one as soon as the mouse leaves the icon.
TEST_P(NotebookBrowserOnBackends, ReleasingAwayFromAnIconRestoresTheNode) {
  auto form = NewForm();
  QTreeWidgetItem* contacts = Open(*form, nullptr, "Contacts");
  const QRect icon = form->TreeView->IconRect(contacts);
  const QRect caption = form->TreeView->visualItemRect(contacts);
  QTest::mousePress(form->TreeView->viewport(), Qt::LeftButton, {}, icon.center());
  EXPECT_EQ(TNDBrowserForm::SelectedIndex(contacts), ndPressed);
  // The move is handed straight to the form, in viewport coordinates, while the button is still
  // down.
  form->MouseMove(QPoint(caption.right() - 2, caption.center().y()));
  EXPECT_EQ(TNDBrowserForm::SelectedIndex(contacts), ndExcluded);
  QTest::mouseRelease(form->TreeView->viewport(), Qt::LeftButton, {},
                      QPoint(caption.right() - 2, caption.center().y()));
  EXPECT_EQ(TNDBrowserForm::ImageIndex(contacts), ndExcluded);
  EXPECT_EQ(TNDBrowserForm::SelectedIndex(contacts), ndExcluded);
  // Nothing counts as changed, so OK would have no statement to run for this node.
  EXPECT_TRUE(form->Changed().empty());
}

TEST_P(NotebookBrowserOnBackends, CancelWritesNothing) {
  auto form = NewForm();
  QTreeWidgetItem* matters = Open(*form, nullptr, "Matters");
  ClickIcon(*form, matters);
  ClickIcon(*form, Open(*form, nullptr, "Contacts"));
  // Makes sure there really are two pending changes; otherwise the unchanged database below would
  // prove nothing.
  ASSERT_EQ(form->Changed().size(), 2u);
  form->btCancel->click();
  EXPECT_EQ(form->result(), QDialog::Rejected);
  EXPECT_EQ(Include("select include from NDManager where manager_key = 1"), "Y");
  EXPECT_EQ(Include("select include from NDManager where manager_key = 2"), "N");
}

// The manager's update comes before the tab's, so the failure strikes after one statement has
// already run. The database must still hold the old value, which shows that the statements succeed
// or fail together.
TEST_P(NotebookBrowserOnBackends, AFailingStatementWritesNothingAndKeepsTheFormOpen) {
  auto form = NewForm();
  QTreeWidgetItem* matters = Open(*form, nullptr, "Matters");
  QTreeWidgetItem* matter = Open(*form, matters, "Matter");
  QTreeWidgetItem* tabs = Open(*form, matter, "Tabs");
  ClickIcon(*form, matters);
  ClickIcon(*form, tabs->child(0));
  // The second statement fails: its table is gone.
  Exec(OnSqlite() ? "alter table NDNotebookTab rename to NDNotebookTabGone" : "drop table NDNotebookTab");
  form->OKClick();
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_NE(form->result(), QDialog::Accepted);
  // The first statement had set this flag to 'N'; reading 'Y' means its effect was undone.
  EXPECT_EQ(Include("select include from NDManager where manager_key = 1"), "Y");
}

}  // namespace
}  // namespace qv
