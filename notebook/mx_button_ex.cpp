/*
 * Paints a button from a type, a state number and a set of flags, and turns mouse events into
 * clicks. The setters ask for a repaint only when a value really changes. A left press starts a
 * capture that lasts until the left button is released; in between, the pushed flag follows
 * whether the pointer is over the button.
 */
#include "notebook/mx_button_ex.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace qv {

TMxButtonEx::TMxButtonEx(QWidget* parent) : QWidget(parent) {
  resize(20, 20);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TMxButtonEx::SetButtonType(TButtonType type) {
  if (type_ == type) return;
  type_ = type;
  update();
}

void TMxButtonEx::SetButtonState(std::int32_t state) {
  if (state_ == state) return;
  state_ = state;
  update();
}

void TMxButtonEx::Set(int flag, bool on) {
  // Mouse moves during a press set the same flag again and again; this test keeps them from
  // repainting each time.
  if (flags_[flag] == on) return;
  flags_[flag] = on;
  update();
}

void TMxButtonEx::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  option.initFrom(this);
  option.rect = rect();
  if (Inactive())
    option.state &= ~QStyle::State_Enabled;
  else if (Pushed())
    option.state |= QStyle::State_Sunken;
  else
    option.state |= QStyle::State_Raised;
  if (Checked()) option.state |= QStyle::State_On;
  if (Hot()) option.state |= QStyle::State_MouseOver;
  if (Flat()) option.features |= QStyleOptionButton::Flat;
  if (!Transparent()) painter.fillRect(rect(), palette().color(QPalette::Button));
  style()->drawPrimitive(Flat() ? QStyle::PE_PanelButtonTool : QStyle::PE_PanelButtonBevel, &option, &painter, this);
  // The glyph of the type: the caption buttons draw their title-bar pictures.
  QStyle::StandardPixmap glyph = QStyle::SP_TitleBarCloseButton;
  // Only btCaption looks at the state number, with the close glyph for any value outside 1 to 4;
  // the other types have one fixed glyph.
  switch (type_) {
    case TButtonType::btCaption:
      glyph = state_ == 1   ? QStyle::SP_TitleBarMinButton
              : state_ == 2 ? QStyle::SP_TitleBarMaxButton
              : state_ == 3 ? QStyle::SP_TitleBarNormalButton
              : state_ == 4 ? QStyle::SP_TitleBarContextHelpButton
                            : QStyle::SP_TitleBarCloseButton;
      break;
    case TButtonType::btMenu:
    case TButtonType::btPopupMenu: glyph = QStyle::SP_ArrowRight; break;
    case TButtonType::btScroll: glyph = QStyle::SP_ArrowDown; break;
    case TButtonType::btButton: glyph = QStyle::SP_DialogOkButton; break;
  }
  // Leaves a 2-pixel margin: a 20 by 20 button gets a 16-pixel glyph at 2, 2, or at 3, 3 while
  // pushed. The lower bound of 1 keeps the size positive on a tiny button.
  const int side = std::max(1, std::min(width(), height()) - 4);
  const QRect target((width() - side) / 2 + (Pushed() ? 1 : 0), (height() - side) / 2 + (Pushed() ? 1 : 0), side, side);
  const QIcon icon = style()->standardIcon(glyph, nullptr, this);
  icon.paint(&painter, target, Qt::AlignCenter, Inactive() ? QIcon::Disabled : QIcon::Normal);
}

void TMxButtonEx::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    captured_ = true;
    SetPushed(true);
  }
  QWidget::mousePressEvent(event);
}

void TMxButtonEx::mouseMoveEvent(QMouseEvent* event) {
  if (captured_) SetPushed(rect().contains(event->position().toPoint()));
  QWidget::mouseMoveEvent(event);
}

void TMxButtonEx::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && captured_) {
    // The capture and the pushed look are cleared before OnClick, so the handler finds the button
    // at rest. The button must outlive that call, as the base handler still runs on it.
    captured_ = false;
    const bool over = rect().contains(event->position().toPoint());
    SetPushed(false);
    if (over && OnClick) OnClick();
  }
  QWidget::mouseReleaseEvent(event);
}

}  // namespace qv
