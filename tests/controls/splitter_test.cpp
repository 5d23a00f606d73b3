// The splitter bar: a click without movement and drags past either edge of the parent.

#include "controls/splitter.h"

#include <gtest/gtest.h>

#include <QRubberBand>
#include <memory>

#include "tests/controls/calendar_fixture.h"

namespace qv {
namespace {

using testing_support::GuiApplication;
using testing_support::SendMouse;

class SplitterTest : public ::testing::Test {
protected:
  void SetUp() override {
    GuiApplication();
    parent_ = std::make_unique<QWidget>();
    parent_->resize(300, 120);
    splitter_ = new TSplitter(parent_.get());
    splitter_->setGeometry(100, 0, 4, 120);
    splitter_->OnMoved = [this](TSplitter* sender) {
      EXPECT_EQ(sender, splitter_);
      ++moved_;
    };
    parent_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.get()));
  }

  // Drags from the bar's middle to a point in the parent's coordinates.
  QRect DragTo(QPoint target) {
    const QPoint start(2, 60);
    SendMouse(splitter_, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(splitter_->Dragging());
    EXPECT_EQ(splitter_->DragRect(), splitter_->geometry());
    SendMouse(splitter_, QEvent::MouseMove, splitter_->mapFrom(parent_.get(), target), Qt::NoButton, Qt::LeftButton);
    const QRect track = splitter_->DragRect();
    SendMouse(splitter_, QEvent::MouseButtonRelease, splitter_->mapFrom(parent_.get(), target), Qt::LeftButton,
              Qt::NoButton);
    EXPECT_FALSE(splitter_->Dragging());
    EXPECT_TRUE(splitter_->DragRect().isEmpty());
    return track;
  }

  std::unique_ptr<QWidget> parent_;
  TSplitter* splitter_ = nullptr;
  int moved_ = 0;
};

TEST_F(SplitterTest, ClickWithoutMovementKeepsTheBarAndTellsTheOwner) {
  EXPECT_EQ(splitter_->cursor().shape(), Qt::SplitHCursor);
  QTest::mouseClick(splitter_, Qt::LeftButton, Qt::NoModifier, QPoint(2, 60));
  EXPECT_EQ(splitter_->x(), 100);
  EXPECT_EQ(moved_, 1);
}

TEST_F(SplitterTest, TrackStaysInsideTheParent) {
  struct Case {
    QPoint target;
    int left;
  } cases[] = {
      {{180, 60}, 178},  // the pointer at the track's middle
      {{450, 60}, 296},  // past the right edge: the track ends at it
      {{-80, 200}, 0},   // past the left edge and below the parent
  };
  for (const Case& c : cases) {
    const QRect track = DragTo(c.target);
    EXPECT_EQ(track, QRect(c.left, 0, 4, 120)) << c.target.x();
    EXPECT_EQ(splitter_->x(), c.left) << c.target.x();
  }
  EXPECT_EQ(moved_, 3);
}

TEST_F(SplitterTest, TheCalendarsPanelFollowsItsSplitterKeepingAQuarterEachSide) {
  TEditCalendar calendar;
  calendar.resize(800, 300);
  calendar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
  TSplitter* bar = calendar.Splitter();
  EXPECT_EQ(calendar.Panel()->width(), 250);
  EXPECT_EQ(bar->x(), 250);
  struct Case {
    int target;
    int panel;
  } cases[] = {{400, 399}, {60, 200}, {790, 800 - 3 - 200}};
  for (const Case& c : cases) {
    const QPoint start(1, 100);
    SendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    const QPoint to = bar->mapFrom(&calendar, QPoint(c.target, 100));
    SendMouse(bar, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(calendar.Panel()->width(), c.panel) << c.target;
    EXPECT_EQ(calendar.Schedule()->x(), c.panel + 3) << c.target;
    EXPECT_EQ(calendar.Schedule()->geometry().right(), 799) << c.target;
  }
}

}  // namespace
}  // namespace qv
