/*
 * Draws a red arrow over its parent so that the tip falls on a given point, and takes it away
 * again by a timer. SetArrow picks a row of the shape table, ShowAt places the window by that
 * row's tip and paintEvent draws the same row, so SetArrow has to come before ShowAt.
 */
#include "shell/app/arrow_window.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>

namespace qv::app {
namespace {

// Each arrow: its tip and the far end of its shaft, in the 50 x 32 picture.
struct TArrowShape {
  QPoint tip;
  QPoint tail;
};
constexpr std::array<TArrowShape, 4> kArrows = {{
    {{0, 19}, {48, 19}},  // left
    {{43, 6}, {4, 28}},   // right (up and to the right)
    {{37, 0}, {37, 31}},  // up
    {{35, 31}, {35, 0}},  // down
}};

}  // namespace

TArrowWindow::TArrowWindow(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(kWidth, kHeight);
  hide();
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { hide(); });
}

QPoint TArrowWindow::TipOffset(int which) {
  if (which < 0 || which >= static_cast<int>(kArrows.size())) return {0, 0};
  return kArrows[static_cast<std::size_t>(which)].tip;
}

void TArrowWindow::SetArrow(int which) {
  arrow_ = which >= 0 && which < static_cast<int>(kArrows.size()) ? which : -1;
  update();
}

void TArrowWindow::ShowAt(int x, int y) {
  hide();
  // Arrow 1 has its tip at (43, 6), so ShowAt(100, 50) moves the window to (57, 44).
  const QPoint tip = TipOffset(arrow_);
  move(x - tip.x(), y - tip.y());
  show();
  raise();
  repaint();
  timer_.start(kShowMs);
}

void TArrowWindow::paintEvent(QPaintEvent*) {
  if (arrow_ < 0) return;
  const TArrowShape& shape = kArrows[static_cast<std::size_t>(arrow_)];
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QLineF shaft(shape.tail, shape.tip);
  // Qt's y axis points down, so dy is negated to get the usual angle and the sines below are
  // negated back; arrow 2 has dy = -31, which gives pi / 2.
  const double angle = std::atan2(-shaft.dy(), shaft.dx());
  constexpr double kHead = 12;
  constexpr double kSpread = 0.5;
  const QPointF tip = shape.tip;
  QPainterPath head;
  head.moveTo(tip);
  head.lineTo(tip - QPointF(std::cos(angle - kSpread) * kHead, -std::sin(angle - kSpread) * kHead));
  head.lineTo(tip - QPointF(std::cos(angle + kSpread) * kHead, -std::sin(angle + kSpread) * kHead));
  head.closeSubpath();
  painter.setPen(QPen(Qt::red, 4, Qt::SolidLine, Qt::RoundCap));
  // The shaft ends 6 pixels (half a head) before the tip, or its round cap would stick out past
  // the point.
  painter.drawLine(QLineF(shape.tail, tip - (tip - QPointF(shape.tail)) * (kHead / 2 / shaft.length())));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::red);
  painter.drawPath(head);
}

}  // namespace qv::app
