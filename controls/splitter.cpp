/*
 * Turns a left-button drag into a new horizontal place for the bar. Press stores the bar's own
 * rectangle in drag_rect_, moves replace it with the clamped track, and release applies its left
 * edge. The bar itself stays put until then.
 */
#include "controls/splitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <algorithm>

namespace qv {

TSplitter::TSplitter(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::SplitHCursor);
  setAttribute(Qt::WA_OpaquePaintEvent);
  drag_rect_ = geometry();
}

void TSplitter::ShowTrack(const QRect& rect) {
  if (!parentWidget()) return;
  if (!track_) track_ = new QRubberBand(QRubberBand::Line, parentWidget());
  track_->setGeometry(rect);
  track_->raise();
  track_->show();
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && parentWidget()) {
    drag_rect_ = geometry();
    ShowTrack(drag_rect_);
    dragging_ = true;
  }
  QWidget::mousePressEvent(event);
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && parentWidget()) {
    const QWidget* parent = parentWidget();
    // With a 6-pixel bar in a 400-pixel parent, a pointer at 500 gives 497, clamped to 394. The
    // inner max keeps the upper bound at 0 or more, as std::clamp needs.
    const QPoint point = mapTo(parent, event->position().toPoint());
    // The track stays inside the parent's client area, wherever the pointer goes.
    const int left = std::clamp(point.x() - width() / 2, 0, std::max(0, parent->width() - width()));
    const QRect track(left, 0, width(), parent->height());
    if (track == drag_rect_ || track.isEmpty()) return;
    ShowTrack(track);
    drag_rect_ = track;
  }
  QWidget::mouseMoveEvent(event);
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    // The drag state is cleared before OnMoved, so the owner sees the bar in place and Dragging()
    // false.
    dragging_ = false;
    if (track_) track_->hide();
    if (!drag_rect_.isEmpty()) move(drag_rect_.left(), y());
    drag_rect_ = QRect();
    if (OnMoved) OnMoved(this);
  }
  QWidget::mouseReleaseEvent(event);
}

void TSplitter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().button());
}

}  // namespace qv
