// The bitmap cell widgets in an active window whose host double records what they ask of it.

#include "grids/base/btm_ctrl.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <string>
#include <vector>

#include "tests/grids/base/grid_test_support.h"

namespace qv {
namespace {

// The data-entry control a widget sits in: its colour, its grid's fonts, a status line.
class THostDouble : public QWidget, public IBitmapControlHost {
public:
  bool data_entry = true;
  bool in_grid = false;
  QColor color = QColor(250, 240, 200);
  // Collected in order of arrival, so a test can look at the latest hint or see that none was
  // sent.
  std::vector<std::string> status_hints;
  // Qt hands a key event that a widget ignores to its parent. What lands here is therefore what
  // the widget did not use.
  std::vector<std::string> keys_passed_on;

  bool IsDataEntryControl() const override { return data_entry; }
  QColor HostComponentColor() const override { return color; }
  bool InGrid() const override { return in_grid; }
  QFont LabelFont() const override { return QFont("DejaVu Sans", 7); }
  QFont DataFont() const override { return QFont("DejaVu Sans", 9); }
  void SetStatusHint(const std::string& text) override { status_hints.push_back(text); }

protected:
  void keyPressEvent(QKeyEvent* event) override { keys_passed_on.push_back(event->text().toStdString()); }
};

// Bases are constructed before members, so whatever TApplicationFirst sets up exists before
// `host`. That order matters, because Qt needs its application object before the first widget.
class WidgetFixture : public ::testing::Test, private testing_support::TApplicationFirst {
protected:
  void SetUp() override { host.resize(300, 200); }
  // Shows the host as the active window, with `widget` focused.
  void Activate(QWidget& widget) {
    // The order counts: a widget gets the keyboard focus only in an active window, so the host is
    // shown, activated and waited for before setFocus.
    host.show();
    host.activateWindow();
    // Leaves just this helper on failure; the calling test carries on and reports what follows
    // from it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    widget.setFocus();
  }
  template <class T>
  void Count(T& widget) {
    // Counts notifications, not differing values, so a test also notices a second report for a
    // single action.
    widget.OnChange = [this](TFocusControl*) { ++changes; };
  }

  // Parent of the widgets that the tests create as locals. Those are destroyed first and detach
  // themselves, so the host does not delete them a second time.
  THostDouble host;
  int changes = 0;
};

// Republishes Toggle, so that a test can step through the states without a click, which opens the
// menu.
class TTestQuery : public TBitmapQuery {
public:
  using TBitmapQuery::TBitmapQuery;
  using TBitmapQuery::Toggle;
};

TEST_F(WidgetFixture, CheckBoxShowsNotSetAndCyclesOnClicks) {
  TBitmapCheck check(&host);
  check.setGeometry(10, 10, 80, 24);
  Count(check);
  Activate(check);
  EXPECT_EQ(check.State(), -1);
  EXPECT_EQ(check.ImageIndexFor(check.State(), 0), 3);
  // The not-set picture is what the widget shows, on the host's colour.
  const QImage shown = check.grab().toImage();
  // The expected pixels come from the shared image list, so the check follows the picture if it is
  // redrawn.
  const QImage picture = CheckImages().Image(3).toImage();
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      // Compares opaque pixels alone. Elsewhere the widget's background shows through and the
      // picture's colour means nothing.
      if (qAlpha(picture.pixel(x, y)) == 255) {
        ASSERT_EQ(shown.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
      }
    }
  EXPECT_EQ(shown.pixel(40, 2), host.color.rgb());

  std::vector<int> states;
  for (int i = 0; i < 3; ++i) {
    QTest::mouseClick(&check, Qt::LeftButton);
    states.push_back(check.State());
  }
  // From not set (-1) the clicks lead to 1, then 0, then back to -1.
  EXPECT_EQ(states, (std::vector<int>{1, 0, -1}));
  EXPECT_TRUE(check.UserChanged());
  EXPECT_EQ(changes, 3);
  // Without the grayed state the cycle has two steps. Starting at 0 proves it: the three-state
  // cycle would go to -1, this one goes to 1.
  check.SetAllowGrayed(false);
  check.SetState(0);
  EXPECT_FALSE(check.UserChanged());
  QTest::mouseClick(&check, Qt::LeftButton);
  EXPECT_EQ(check.State(), 1);
  // Pressed outside and released outside: nothing.
  QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(200, 5));
  EXPECT_EQ(check.State(), 1);
}

// Letters set a state, Delete clears it and Space toggles. A key that would change nothing is left
// to the host, and so reaches its keys_passed_on.
TEST_F(WidgetFixture, CheckBoxKeys) {
  TBitmapCheck check(&host);
  check.setGeometry(10, 10, 80, 24);
  Count(check);
  Activate(check);
  QTest::keyClick(&check, Qt::Key_Y);
  EXPECT_EQ(check.State(), 1);
  EXPECT_TRUE(host.keys_passed_on.empty());
  // The state is already 1, so the widget passes this "y" on and reports no change.
  QTest::keyClick(&check, Qt::Key_Y);
  EXPECT_EQ(check.State(), 1);
  EXPECT_EQ(host.keys_passed_on, (std::vector<std::string>{"y"}));
  EXPECT_EQ(changes, 1);
  QTest::keyClick(&check, Qt::Key_N);
  EXPECT_EQ(check.State(), 0);
  QTest::keyClick(&check, Qt::Key_Delete);
  EXPECT_EQ(check.State(), -1);
  // With Ctrl held the letter is not a command, so the state stays at -1.
  QTest::keyClick(&check, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(check.State(), -1);
  QTest::keyClick(&check, Qt::Key_Space);
  EXPECT_EQ(check.State(), 1);
  // Y, N, Delete and Space changed the state once each; the repeated Y and Ctrl+Y did not count.
  EXPECT_EQ(changes, 4);
  // Read-only: the mouse does nothing, the keys still work.
  check.SetReadOnly(true);
  QTest::mouseClick(&check, Qt::LeftButton);
  EXPECT_EQ(check.State(), 1);
  QTest::keyClick(&check, Qt::Key_F);
  EXPECT_EQ(check.State(), 0);
  EXPECT_TRUE(check.UserChanged());
}

TEST_F(WidgetFixture, RadioGroupKeysWrap) {
  TBitmapRadio radio(&host);
  radio.setGeometry(10, 10, 200, 24);
  for (const char* item : {"Low", "Mid", "High"}) radio.Items().Add(item);
  Count(radio);
  Activate(radio);
  // Nothing is selected yet, so there is no index to clear and OnChange must stay silent.
  QTest::keyClick(&radio, Qt::Key_Delete);
  EXPECT_EQ(changes, 0) << "nothing to clear";
  struct {
    Qt::Key key;
    int index;
  } steps[] = {{Qt::Key_Right, 0}, {Qt::Key_Down, 1}, {Qt::Key_Space, 2}, {Qt::Key_Right, 0},  {Qt::Key_Left, 2},
               {Qt::Key_Home, 0},  {Qt::Key_Up, 2},   {Qt::Key_End, 2},   {Qt::Key_Delete, -1}};
  // The steps form one chain, each starting from the index the previous one left: Right from 2
  // wraps to 0, Left from 0 wraps to 2, and the first Right leads from -1 to 0.
  for (const auto& step : steps) {
    QTest::keyClick(&radio, step.key);
    EXPECT_EQ(radio.ItemIndex(), step.index) << step.key;
  }
  EXPECT_TRUE(radio.UserChanged());
  // Arrow keys with Shift are not used for moving, so the cleared selection stays at -1.
  QTest::keyClick(&radio, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(radio.ItemIndex(), -1);
  radio.SetItemIndex(1);
  EXPECT_FALSE(radio.UserChanged());

  // Called before the rectangles are read, because they are its result.
  radio.Layout();
  EXPECT_FALSE(radio.Vertical());
  ASSERT_EQ(radio.ItemRects().size(), 3u);
  QTest::mouseClick(&radio, Qt::LeftButton, {}, radio.ItemRects()[2].center());
  EXPECT_EQ(radio.ItemIndex(), 2);
  EXPECT_TRUE(radio.UserChanged());

  TBitmapRadio tall(&host);
  tall.setGeometry(220, 10, 60, 90);
  for (const char* item : {"A", "B", "C"}) tall.Items().Add(item);
  tall.Layout();
  EXPECT_TRUE(tall.Vertical());
  ASSERT_EQ(tall.ItemRects().size(), 3u);
  // Both corners belong to the rectangle: x runs from 2 to 57 and y from 30 to 57, so the second
  // item is 56 pixels wide and 28 high.
  EXPECT_EQ(tall.ItemRects()[1], QRect(QPoint(2, 2 + 28), QPoint(57, 2 + 56 - 1)));
}

TEST_F(WidgetFixture, QueryChooserCyclesAndChoosesFromItsMenu) {
  TTestQuery query(&host);
  query.setGeometry(10, 10, 20, 20);
  Count(query);
  Activate(query);
  std::vector<int> cycle;
  for (int i = 0; i < 6; ++i) {
    query.Toggle();
    cycle.push_back(query.State());
  }
  EXPECT_EQ(cycle, (std::vector<int>{1, 2, 3, 4, 5, 0}));
  // State 6 lies outside the cycle of 0 to 5, and Toggle leaves it alone.
  query.SetState(6);
  query.Toggle();
  EXPECT_EQ(query.State(), 6);

  QStringList shown;
  // The menu also contains entries that are hidden for this query; only the visible ones make up
  // the expected list.
  for (QAction* action : query.PopupMenu()->actions())
    if (action->isVisible()) shown << action->text();
  EXPECT_EQ(shown, (QStringList{"Equal to", "Not equal to", "-", "Has no value", "Has any value", "-", "Custom query",
                                "Remove from query"}));
  QTest::mouseClick(&query, Qt::LeftButton);
  ASSERT_TRUE(query.PopupMenu()->isVisible());
  EXPECT_EQ(query.PopupMenu()->pos(), query.mapToGlobal(QPoint(2, 2)));
  // Drops the notifications of the toggles above, so that the count at the end belongs to the menu
  // choice.
  changes = 0;
  for (QAction* action : query.PopupMenu()->actions())
    if (action->text() == "Remove from query") action->trigger();
  // Triggering an action from code does not close the popup, so the test closes it itself.
  query.PopupMenu()->hide();
  EXPECT_EQ(query.State(), 0);
  // Taking the field out of the query counts as a return to the untouched state, not as a user's
  // change.
  EXPECT_FALSE(query.UserChanged());
  EXPECT_EQ(query.ImageIndexFor(query.State(), 0), 0);
  EXPECT_EQ(changes, 2);
}

TEST_F(WidgetFixture, PermissionsTypeOctalAndNameTheRights) {
  TPermissions permissions(&host);
  permissions.setGeometry(10, 10, 150, 18);
  Count(permissions);
  Activate(permissions);
  // Each digit fills one group of three bits: 7, 5, 5 gives 0755, which is 7 * 64 + 5 * 8 + 5 =
  // 493.
  for (Qt::Key key : {Qt::Key_7, Qt::Key_5, Qt::Key_5}) QTest::keyClick(&permissions, key);
  EXPECT_EQ(permissions.Mask(), 493);
  ASSERT_FALSE(host.status_hints.empty());
  EXPECT_EQ(host.status_hints.back(), "Owner All, Group Find&Delete, World Find&Delete");
  // One past the last box, number 8, once three digits have been typed.
  EXPECT_EQ(permissions.FocusedBox(), 9);
  // A further digit pushes the others to the left and the first one out: 0755 becomes 0550.
  QTest::keyClick(&permissions, Qt::Key_0);
  EXPECT_EQ(permissions.Mask(), 0550);
  EXPECT_TRUE(permissions.UserChanged());

  changes = 0;
  QTest::keyClick(&permissions, Qt::Key_Asterisk, Qt::KeypadModifier);
  EXPECT_EQ(permissions.Mask(), 511);
  EXPECT_EQ(changes, 1);
  QTest::keyClick(&permissions, Qt::Key_Slash, Qt::KeypadModifier);
  EXPECT_EQ(permissions.Mask(), 0);
  EXPECT_EQ(changes, 2);

  // D, U and F toggle the bits of the focused box's group.
  QTest::keyClick(&permissions, Qt::Key_Home);
  QTest::keyClick(&permissions, Qt::Key_D);
  EXPECT_EQ(permissions.Mask(), 0100);
  QTest::keyClick(&permissions, Qt::Key_PageDown);
  EXPECT_EQ(permissions.FocusedBox(), 3);
  // Works on group 1, where box 3 lies: U adds 020 and F adds 040 to the owner's 0100, which makes
  // 0160.
  QTest::keyClick(&permissions, Qt::Key_U);
  QTest::keyClick(&permissions, Qt::Key_F);
  EXPECT_EQ(permissions.Mask(), 0160);
  // The second F takes 040 away again, leaving 0120: a group digit of 2, Update alone.
  QTest::keyClick(&permissions, Qt::Key_F);
  EXPECT_EQ(permissions.Mask(), 0120);
  EXPECT_TRUE(permissions.HasPermission(1, 1));
  EXPECT_FALSE(permissions.HasPermission(1, 2));
  QTest::keyClick(&permissions, Qt::Key_PageUp);
  EXPECT_EQ(permissions.FocusedBox(), 0);
  // Left from the first box wraps to the last one.
  QTest::keyClick(&permissions, Qt::Key_Left);
  EXPECT_EQ(permissions.FocusedBox(), 8);

  // Programmatic setters leave UserChanged false; a click on a box toggles its bit.
  permissions.SetMask(0);
  EXPECT_FALSE(permissions.UserChanged());
  const std::vector<QRect> boxes = TPermissions::BoxRects(permissions.size());
  QTest::mouseClick(&permissions, Qt::LeftButton, {}, boxes[4].center());
  EXPECT_EQ(permissions.Mask(), 020);
  EXPECT_TRUE(permissions.UserChanged());
  permissions.SetReadOnly(true);
  QTest::mouseClick(&permissions, Qt::LeftButton, {}, boxes[4].center());
  EXPECT_EQ(permissions.Mask(), 020);
}

TEST_F(WidgetFixture, PermissionBoxesAndTheirHints) {
  TPermissions permissions(&host);
  permissions.resize(150, 18);
  const std::vector<QRect> boxes = TPermissions::BoxRects(permissions.size());
  // s = min(18 - 4, 11, (150 - 12) / 9 - 1) = 11; a 4-pixel gap after every third box.
  EXPECT_EQ(boxes[0], QRect(3, 3, 11, 11));
  // One pixel lies between neighbouring boxes, so the next one starts at 3 + 11 + 1 = 15.
  EXPECT_EQ(boxes[1].left(), 15);
  EXPECT_EQ(boxes[3].left(), 3 + 3 * 12 + 4);
  EXPECT_EQ(permissions.BoxHint(boxes[4].center()), "Group Update");
  EXPECT_EQ(permissions.BoxHint(boxes[8].center()), "World Delete");
  // Box 2 covers x 27 to 37 and box 3 starts at 43, so x 39 is in the gap and has no hint.
  EXPECT_EQ(permissions.BoxHint(QPoint(boxes[2].right() + 2, 8)), "");
  EXPECT_EQ(permissions.BoxHint(QPoint(5, 1)), "");
  EXPECT_EQ(TPermissions::PermissionName(3), "Update&Delete");
  // The formula alone gives (60 - 12) / 9 - 1 = 4 for this width; the lower limit raises it to 9.
  EXPECT_EQ(TPermissions::BoxRects(QSize(60, 40))[0].width(), 9) << "at least 9";
}

// Does not call Activate, so the host stays hidden. The mask is stored all the same, but neither
// OnChange nor the host's status line hears of it.
TEST_F(WidgetFixture, ChangeIsSilentWhileTheWindowIsNotActive) {
  TPermissions permissions(&host);
  Count(permissions);
  permissions.SetMask(0777);
  EXPECT_EQ(permissions.Mask(), 0777);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(host.status_hints.empty());
  EXPECT_EQ(permissions.Hint(), "");
}

TEST_F(WidgetFixture, ClipboardGoesThroughTheHostTexts) {
  TBitmapCheck check(&host);
  std::string value = "True";
  std::vector<std::string> set_texts;
  // Must run before OnGetText is assigned below, as it covers the case of a missing callback.
  check.Copy();  // without OnGetText nothing happens
  // Captures by reference, so that a later change of `value` is what the next Copy or Cut fetches.
  check.OnGetText = [&] { return value; };
  check.OnSetText = [&](const std::string& text) { set_texts.push_back(text); };
  check.Copy();
  EXPECT_EQ(QApplication::clipboard()->text(), "True");
  value = "False";
  check.Cut();
  EXPECT_EQ(QApplication::clipboard()->text(), "False");
  QApplication::clipboard()->setText("True");
  check.Paste();
  check.Clear();
  // Copy sets nothing. The three entries come from Cut, which empties the value after copying it,
  // from Paste and from Clear.
  EXPECT_EQ(set_texts, (std::vector<std::string>{"", "True", ""}));
  EXPECT_TRUE(check.HasSelection());
}

}  // namespace
}  // namespace qv
