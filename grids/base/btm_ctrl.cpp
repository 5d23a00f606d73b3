/*
 * Paints and runs small picture-based input widgets: a check box, a query operator button, a radio
 * group and a row of nine permission boxes. The pictures are drawn in code with template colours,
 * mapped to the palette once and kept in process-wide lists, from which DrawState picks by index.
 * TBitmapControl turns the mouse into PressStart and then HitTest with kind 0 for press, 1 for
 * move and 2 for release; derived classes change their value on kind 2. Value setters store the
 * new value and user_changed_ before they call Change(), so an OnChange handler sees both.
 * TPermissions follows the same press protocol but has its own mouse handlers and paints directly.
 */
#include "grids/base/btm_ctrl.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <algorithm>
#include <array>

namespace qv {

// --- Images ---

namespace {

// The template colours of the pictures: each stands for a colour role of the palette.
const QRgb kSilver = qRgb(192, 192, 192);  // button face
const QRgb kGrey = qRgb(128, 128, 128);    // button shadow
const QRgb kWhite = qRgb(255, 255, 255);   // button highlight
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);  // button shadow
const QRgb kRed = qRgb(255, 0, 0);   // transparent

// Gives the paler colours of the disabled pictures. A grey has hue -1 in Qt, which fromHsl accepts
// back.
QColor Lightened(const QColor& color) {
  // Luminance raised by 65 on the 0..240 scale of the platform's colour helper.
  QColor hsl = color.toHsl();
  // 65 * 255 / 240 is 69 in integers, so black (0) becomes 69, while a lightness of 200 would give
  // 269 and is held at 255.
  const int lightness = std::min(255, hsl.lightness() + 65 * 255 / 240);
  return QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness);
}

// The picture with its template colours replaced by the palette's, red made transparent.
QPixmap Mapped(const QImage& picture, bool lightened) {
  // The palette is read when a list is first built; the finished pictures keep the colours of that
  // moment.
  const QPalette palette = QApplication::palette();
  auto role = [&](QColor color) { return lightened ? Lightened(color) : color; };
  const QColor face = role(palette.color(QPalette::Button));
  const QColor shadow = role(palette.color(QPalette::Dark));
  const QColor highlight = role(palette.color(QPalette::Light));
  const QColor black = role(Qt::black);
  // The target needs an alpha channel for the transparent pixels; the RGB32 sources have none.
  QImage mapped(picture.size(), QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      // Colours are compared without their alpha byte, which is why the constants are masked in
      // the same way below.
      const QRgb pixel = picture.pixel(x, y) & 0xFFFFFF;
      // Anything that is not exactly one of the other template colours ends up transparent, red
      // included. A new colour in a picture therefore needs a branch here or it vanishes.
      QColor out = Qt::transparent;
      if (pixel == (kSilver & 0xFFFFFF)) {
        out = face;
      } else if (pixel == (kGrey & 0xFFFFFF) || pixel == (kBlue & 0xFFFFFF)) {
        out = shadow;
      } else if (pixel == (kWhite & 0xFFFFFF)) {
        out = highlight;
      } else if (pixel == (kBlack & 0xFFFFFF)) {
        out = black;
      }
      mapped.setPixelColor(x, y, out);
    }
  }
  return QPixmap::fromImage(mapped);
}

// Starts a picture as all red, the colour Mapped turns transparent, so whatever is not painted
// over lets the background through.
QImage Blank(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(kRed);
  return image;
}

// Leaves its pen set on the painter, so code that draws an outline after it has to set its own.
// Antialiasing stays off in these pictures: blended edge pixels would match no template colour and
// be lost in Mapped.
void Line(QPainter& p, QRgb color, int x1, int y1, int x2, int y2, int width = 1) {
  p.setPen(QPen(QColor(color), width, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(x1, y1, x2, y2);
}

// White serves the clear and the checked box, Face the pressed one and Diagonal the state that is
// neither 0 nor 1.
enum class TCheckInterior { White, Face, Diagonal };

// The check box: a sunken 13 x 13 box below five rows the check mark rises into.
QImage CheckPicture(TCheckInterior interior, bool mark) {
  QImage image = Blank(16, 18);
  QPainter p(&image);
  p.fillRect(QRect(0, 5, 13, 13), QColor(kWhite));
  Line(p, kGrey, 0, 5, 11, 5);
  Line(p, kGrey, 0, 5, 0, 16);
  Line(p, kBlack, 1, 6, 10, 6);
  Line(p, kBlack, 1, 6, 1, 15);
  Line(p, kSilver, 1, 16, 11, 16);
  Line(p, kSilver, 11, 6, 11, 16);
  const QRect inside(2, 7, 9, 9);
  if (interior == TCheckInterior::Face) p.fillRect(inside, QColor(kSilver));
  if (interior == TCheckInterior::Diagonal) {
    // Row i reaches i pixels to the right of the left edge, so the nine rows build up a grey
    // triangle in the lower left half of the box.
    for (int i = 0; i < 9; ++i) Line(p, kGrey, inside.left(), inside.top() + i, inside.left() + i, inside.top() + i);
  }
  if (mark) {
    Line(p, kBlack, 3, 10, 5, 13, 2);
    Line(p, kBlack, 5, 13, 13, 1, 2);
  }
  return image;
}

// Dot is the selected item, Empty an unselected one and Face the item being pressed.
enum class TRadioInterior { Dot, Empty, Face };

QImage RadioPicture(TRadioInterior interior) {
  QImage image = Blank(14, 14);
  QPainter p(&image);
  p.setBrush(QColor(interior == TRadioInterior::Face ? kSilver : kWhite));
  p.setPen(QColor(kGrey));
  p.drawEllipse(QRect(0, 0, 12, 12));
  p.setBrush(Qt::NoBrush);
  p.setPen(QColor(kWhite));
  p.drawArc(QRect(0, 0, 12, 12), -45 * 16, -180 * 16);
  p.setPen(QColor(kBlack));
  // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. 45 * 16 with a
  // span of 180 * 16 thus runs from the upper right over the top to the lower left, as the dark
  // inner edge.
  p.drawArc(QRect(1, 1, 10, 10), 45 * 16, 180 * 16);
  if (interior == TRadioInterior::Dot) p.fillRect(QRect(5, 5, 3, 3), QColor(kBlack));
  return image;
}

// The value is both the query state and the place in QueryImages: 0 to 6 are the states the menu
// of TBitmapQuery sets, and 7 falls to the default picture, used for pressed and disabled.
QImage QueryPicture(int value) {
  QImage image = Blank(9, 14);
  QPainter p(&image);
  switch (value) {
    case 0:  // cross
      Line(p, kBlack, 1, 4, 7, 10);
      Line(p, kBlack, 7, 4, 1, 10);
      break;
    case 1:  // equals
      Line(p, kBlack, 1, 5, 7, 5);
      Line(p, kBlack, 1, 8, 7, 8);
      break;
    case 2:  // not equal
      Line(p, kBlack, 1, 5, 7, 5);
      Line(p, kBlack, 1, 8, 7, 8);
      Line(p, kBlack, 6, 3, 2, 10);
      break;
    case 3:  // a cross in parentheses
      Line(p, kBlack, 1, 4, 0, 6);
      Line(p, kBlack, 0, 7, 1, 10);
      Line(p, kBlack, 7, 4, 8, 6);
      Line(p, kBlack, 8, 7, 7, 10);
      Line(p, kBlack, 2, 5, 6, 9);
      Line(p, kBlack, 6, 5, 2, 9);
      break;
    case 4:  // slashed circle
      p.setPen(QColor(kBlack));
      p.drawEllipse(QRect(1, 4, 6, 6));
      Line(p, kBlack, 7, 3, 1, 11);
      break;
    case 5:  // star
      Line(p, kBlack, 4, 3, 4, 11);
      Line(p, kBlack, 1, 7, 7, 7);
      Line(p, kBlack, 1, 4, 7, 10);
      Line(p, kBlack, 7, 4, 1, 10);
      break;
    case 6:  // a small list window
      p.fillRect(QRect(0, 3, 9, 9), QColor(kWhite));
      p.setPen(QColor(kBlack));
      p.drawRect(QRect(0, 3, 8, 8));
      // Blue is mapped to the same shadow colour as grey, so this title bar follows the palette.
      p.fillRect(QRect(1, 4, 7, 2), QColor(kBlue));
      Line(p, kBlack, 2, 7, 6, 7);
      Line(p, kBlack, 2, 9, 6, 9);
      break;
    default:  // grey square
      p.fillRect(QRect(1, 4, 7, 7), QColor(kGrey));
      break;
  }
  return image;
}

}  // namespace

// An index outside the list draws nothing, so a state without a picture leaves its place blank
// instead of failing.
void TMappedImageList::Draw(QPainter& painter, int x, int y, int index) const {
  if (index >= 0 && index < Count()) painter.drawPixmap(x, y, Image(index));
}

// The lists are made once for the process and kept: pixmaps cannot be freed after the GUI
// application is gone.
const TMappedImageList& CheckImages() {
  static const TMappedImageList* list = [] {
    auto* images = new TMappedImageList(16, 18);
    // The order is what TBitmapCheck::ImageIndexFor counts on: 0 clear, 1 checked, 2 pressed, 3
    // undecided, then 4 to 6 the clear, checked and undecided boxes lightened for a disabled
    // control.
    images->Add(Mapped(CheckPicture(TCheckInterior::White, false), false));
    images->Add(Mapped(CheckPicture(TCheckInterior::White, true), false));
    images->Add(Mapped(CheckPicture(TCheckInterior::Face, false), false));
    images->Add(Mapped(CheckPicture(TCheckInterior::Diagonal, false), false));
    images->Add(Mapped(CheckPicture(TCheckInterior::White, false), true));
    images->Add(Mapped(CheckPicture(TCheckInterior::White, true), true));
    images->Add(Mapped(CheckPicture(TCheckInterior::Diagonal, false), true));
    return images;
  }();
  return *list;
}

const TMappedImageList& RadioImages() {
  static const TMappedImageList* list = [] {
    auto* images = new TMappedImageList(14, 14);
    // TBitmapRadio::DrawState uses these places: 0 selected, 1 unselected, 2 pressed, then 3 and 4
    // the first two lightened for a disabled control.
    images->Add(Mapped(RadioPicture(TRadioInterior::Dot), false));
    images->Add(Mapped(RadioPicture(TRadioInterior::Empty), false));
    images->Add(Mapped(RadioPicture(TRadioInterior::Face), false));
    images->Add(Mapped(RadioPicture(TRadioInterior::Dot), true));
    images->Add(Mapped(RadioPicture(TRadioInterior::Empty), true));
    return images;
  }();
  return *list;
}

const TMappedImageList& QueryImages() {
  static const TMappedImageList* list = [] {
    auto* images = new TMappedImageList(9, 14);
    // No lightened pictures are made here; picture 7 stands in for a disabled button as well as a
    // pressed one.
    for (int value = 0; value <= 7; ++value) images->Add(Mapped(QueryPicture(value), false));
    return images;
  }();
  return *list;
}

// --- TFocusControl ---

TFocusControl::TFocusControl(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

// Without an OnGetText handler the clipboard keeps what it holds.
void TFocusControl::Copy() {
  if (OnGetText) QApplication::clipboard()->setText(QString::fromStdString(OnGetText()));
}

void TFocusControl::Cut() {
  // Text that cannot be read is not cleared either, or it would be lost without having reached the
  // clipboard. With OnGetText but no OnSetText, Cut amounts to Copy.
  if (!OnGetText) return;
  Copy();
  if (OnSetText) OnSetText(std::string());
}

void TFocusControl::Paste() {
  if (!OnSetText) return;
  const QString text = QApplication::clipboard()->text();
  // Null is told apart from empty: a null text leaves the value alone, while an empty text that is
  // not null is passed on and blanks it.
  if (!text.isNull()) OnSetText(text.toStdString());
}

void TFocusControl::Clear() {
  if (OnSetText) OnSetText(std::string());
}

void TFocusControl::Change() {
  if (OnChange) OnChange(this);
}

// Asks the parent anew on each call, so a change of parent needs no bookkeeping. The result is
// null when there is no parent or the parent does not implement the interface, and callers have to
// test it.
IBitmapControlHost* TFocusControl::Host() const { return dynamic_cast<IBitmapControlHost*>(parentWidget()); }

// Falls back in three steps: the host's component colour for a data-entry control, else the
// parent's background role, else the widget's own window colour.
QColor TFocusControl::BackgroundColor() const {
  if (IBitmapControlHost* host = Host(); host && host->IsDataEntryControl()) return host->HostComponentColor();
  return parentWidget() ? parentWidget()->palette().color(parentWidget()->backgroundRole())
                        : palette().color(QPalette::Window);
}

// The keypad modifier is deliberately not among those tested, since TPermissions looks at it after
// this check. Shift does count, so a capital letter passes when it comes from Caps Lock but not
// when it is typed with Shift.
bool TFocusControl::PlainKey(const QKeyEvent* event) {
  return (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

// --- TBitmapControl ---

TBitmapControl::TBitmapControl(QWidget* parent) : TFocusControl(parent) {}

void TBitmapControl::SetShowCaption(bool value) {
  show_caption_ = value;
  update();
}

void TBitmapControl::SetShowFocusRect(bool value) {
  show_focus_rect_ = value;
  update();
}

void TBitmapControl::PressStart(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  if (!isEnabled() || ReadOnly() || button != Qt::LeftButton) return;
  if (!hasFocus()) {
    setFocus(Qt::MouseFocusReason);
    // setFocus can leave the focus elsewhere, for instance when a handler of the widget losing it
    // moves it on. The click is then dropped before any press state is set.
    if (!hasFocus() && QApplication::focusWidget() != this) return;
  }
  pressed_ = true;
  bool changed = false;
  // The changed flag is not needed here, because the pressed look is drawn afresh whatever it
  // says.
  pressed_inside_ = HitTest(0, shift, changed, x, y);
  DrawPressed(pressed_inside_);
}

bool TBitmapControl::HitTest(int, Qt::KeyboardModifiers, bool& changed, int x, int y) {
  last_point_ = QPoint(x, y);
  const bool inside = rect().contains(last_point_);
  // pressed_inside_ still holds the previous answer at this point; callers store the returned one
  // afterwards. Setting it first would make `changed` false for good, and dragging out of the
  // control would no longer redraw it.
  changed = inside != pressed_inside_;
  return inside;
}

// Only records the look and schedules a repaint. paintEvent shows it pressed when pressed_ is set
// as well.
void TBitmapControl::DrawPressed(bool pressed) {
  draw_pressed_ = pressed;
  update();
}

// The grid's font applies only when the host is a data-entry control and sits in a grid; otherwise
// the parent's font is used, or the widget's own when it has no parent.
QFont TBitmapControl::DrawFont() const {
  if (IBitmapControlHost* host = Host(); host && host->IsDataEntryControl() && host->InGrid()) return host->DataFont();
  return parentWidget() ? parentWidget()->font() : font();
}

// Gives up a press without calling HitTest with kind 2, so the value stays as it was. Calling it
// with no press under way does nothing.
void TBitmapControl::EndPress() {
  if (!pressed_) return;
  pressed_ = false;
  pressed_inside_ = false;
  DrawPressed(false);
}

void TBitmapControl::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  PressStart(event->button(), event->modifiers(), p.x(), p.y());
}

void TBitmapControl::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  const QPoint p = event->position().toPoint();
  bool changed = false;
  pressed_inside_ = HitTest(1, event->modifiers(), changed, p.x(), p.y());
  if (changed) DrawPressed(pressed_inside_);
}

void TBitmapControl::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_) return;
  // Cleared before HitTest, which may run an OnChange handler. If that handler takes the focus
  // away, focusOutEvent then finds no press to cancel.
  pressed_ = false;
  const QPoint p = event->position().toPoint();
  bool changed = false;
  HitTest(2, event->modifiers(), changed, p.x(), p.y());
  pressed_inside_ = false;
  DrawPressed(false);
}

void TBitmapControl::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TBitmapControl::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // Losing the focus while pressed cancels the press.
  EndPress();
  update();
}

void TBitmapControl::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
  // A window that goes inactive may never see the release, so the press is cancelled here as on a
  // loss of focus.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) EndPress();
}

void TBitmapControl::paintEvent(QPaintEvent*) {
  // The offscreen pixmap is kept between paints and made anew only when the widget's size differs.
  if (bitmap_.size() != size()) bitmap_ = QPixmap(size());
  int flags = 0;
  // Both are required: pressed_ says the button is held, draw_pressed_ whether the pointer is
  // still over the part that was hit.
  if (pressed_ && draw_pressed_) flags |= kDrawPressed;
  if (hasFocus()) flags |= kDrawFocused;
  if (border_) flags |= kDrawBorder;
  if (show_caption_) flags |= kDrawCaption;
  if (!isEnabled()) flags |= kDrawDisabled;
  if (button_face_) flags |= kDrawButtonFace;
  {
    // The inner block ends this painter before the pixmap is drawn to the widget; a pixmap must
    // not be copied from while a painter is active on it.
    QPainter offscreen(&bitmap_);
    QPalette pal = palette();
    offscreen.setPen(isEnabled() ? pal.color(QPalette::WindowText)
                                 : pal.color(QPalette::Disabled, QPalette::WindowText));
    DrawState(offscreen, rect(), Value(), flags, BackgroundColor(), DrawFont());
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, bitmap_);
  if (hasFocus() && show_focus_rect_) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // Two pixels in on each side keep the focus frame clear of the two-pixel border that
    // TBitmapRadio draws.
    option.rect = border_ ? rect().adjusted(2, 2, -2, -2) : rect();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

// --- TBitmapState ---

TBitmapState::TBitmapState(QWidget* parent) : TBitmapControl(parent) {}

// Setting the current value again is no change: no notification, and prev_state_ and user_changed_
// stay as they are.
void TBitmapState::SetState(int value) {
  if (value == state_) return;
  prev_state_ = state_;
  state_ = value;
  user_changed_ = false;
  Change();
  update();
}

// Unlike SetState it does not compare, so an action that yields the same value is still reported,
// with prev_state_ then equal to state_.
void TBitmapState::UserSetState(int value) {
  prev_state_ = state_;
  state_ = value;
  user_changed_ = true;
  Change();
  update();
}

void TBitmapState::SetCaption(const std::string& caption) {
  caption_ = caption;
  update();
}

bool TBitmapState::HitTest(int kind, Qt::KeyboardModifiers shift, bool& changed, int x, int y) {
  const bool inside = TBitmapControl::HitTest(kind, shift, changed, x, y);
  // The value moves only on a release inside the control; press and move affect just the look, so
  // dragging out before letting go cancels the click.
  if (kind == 2 && inside) Toggle();
  return inside;
}

void TBitmapState::DrawState(QPainter& painter, const QRect& rect, int value, int flags, const QColor& back_color,
                             const QFont& font) {
  painter.fillRect(rect, back_color);
  QRect area = rect;
  if (flags & kDrawButtonFace) {
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = rect;
    option.state |= (flags & kDrawPressed) ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
    area = rect.adjusted(1, 1, -2, -2);
  }
  const TMappedImageList& images = Images();
  const int height = area.height();
  int top = area.top();
  // The margin is the empty rows above the picture's visible part, which the centring leaves out.
  // For an 18 high picture with a margin of 5 in a height of 24, (24 + 5 - 18) / 2 - 5 is 0: the
  // 13 rows of the box have 5 rows above and 6 below. A picture as tall as the area or taller
  // stays at the top.
  if (images.Height() < height) top += (height + image_top_margin_ - images.Height()) / 2 - image_top_margin_;
  images.Draw(painter, area.left(), top, ImageIndexFor(value, flags));
  if ((flags & kDrawCaption) && !caption_.empty()) {
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString text = QString::fromStdString(caption_);
    const int x = area.left() + images.Width() + 2;
    // QRect::right() is the last column inside the rectangle, hence the 1 added to get a width.
    const int room = area.right() + 1 - x;
    // A caption is drawn, cut off if need be, as long as about half of it fits; otherwise it is
    // left out. A text 100 wide appears with a room of 50 but not with 49.
    if (metrics.horizontalAdvance(text) / 2 <= room) {
      // drawText takes the baseline, so the ascent is added to the top of the centred line.
      const int y = area.top() + (height - metrics.height()) / 2 + metrics.ascent();
      painter.setClipRect(area);
      painter.drawText(x, y, text);
      painter.setClipping(false);
    }
  }
}

// --- TBitmapCheck ---

TBitmapCheck::TBitmapCheck(QWidget* parent) : TBitmapState(parent) {
  // Matches the five rows CheckPicture leaves above the box for the tip of the mark; the two have
  // to change together.
  image_top_margin_ = 5;
  // Starts undecided. The fields are set directly, so construction raises no OnChange.
  state_ = -1;
  prev_state_ = -1;
}

// Pressed wins over disabled and looks the same for each state. A value other than 0 and 1 is
// shown as undecided.
int TBitmapCheck::ImageIndexFor(int value, int flags) const {
  if (flags & kDrawPressed) return 2;
  if (flags & kDrawDisabled) return value == 1 ? 5 : value == 0 ? 4 : 6;
  return value == 1 ? 1 : value == 0 ? 0 : 3;
}

// With allow_grayed_ the cycle is -1, 1, 0 and back to -1; without it an undecided box goes to 1
// and then alternates between 0 and 1.
void TBitmapCheck::Toggle() {
  int next = 1;
  if (state_ == 1) {
    next = 0;
  } else if (state_ == 0) {
    next = allow_grayed_ ? -1 : 1;
  }
  UserSetState(next);
}

// Differs from the base class in asking the grid for its label font, as the text drawn here is a
// caption and not data.
QFont TBitmapCheck::DrawFont() const {
  if (IBitmapControlHost* host = Host(); host && host->IsDataEntryControl() && host->InGrid()) return host->LabelFont();
  return parentWidget() ? parentWidget()->font() : font();
}

void TBitmapCheck::keyPressEvent(QKeyEvent* event) {
  if (!PlainKey(event)) {
    event->ignore();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Clear:
    case Qt::Key_Delete:
      if (state_ != -1) UserSetState(-1);
      return;
    case Qt::Key_Home:
    // Returning without ignore() leaves the event accepted, so the parent does not get Home or End
    // from a check box.
    case Qt::Key_End: return;
    default: break;
  }
  const QString text = event->text();
  const QChar ch = text.size() == 1 ? text[0] : QChar();
  if (ch == QLatin1Char(' ')) {
    Toggle();
    return;
  }
  // -2 means that the key names no state; -1 cannot serve for that because it is the undecided
  // state.
  int target = -2;
  if (QStringLiteral("TYty").contains(ch) && !ch.isNull()) target = 1;
  if (QStringLiteral("FNfn").contains(ch) && !ch.isNull()) target = 0;
  // A letter for the state already set falls through to ignore(), so the parent receives it like
  // an unknown key.
  if (target != -2 && state_ != target) {
    UserSetState(target);
    return;
  }
  event->ignore();
}

// --- TBitmapQuery ---

TBitmapQuery::TBitmapQuery(QWidget* parent) : TBitmapState(parent), menu_(std::make_unique<QMenu>()) {
  button_face_ = true;
  show_focus_rect_ = false;
  struct TItem {
    const char* text;
    int value;
  };
  // The numbers are the query states and at the same time the picture indexes, so entries may be
  // reordered freely but not renumbered. The value -1 marks a dividing entry, which is disabled
  // and gets no handler.
  const TItem items[] = {{"Equal to", 1},     {"Not equal to", 2},  {"-", -1},
                         {"Has no value", 4}, {"Has any value", 5}, {"-", -1},
                         {"Custom query", 3}, {"Lookup query", 6},  {"Remove from query", 0}};
  for (const TItem& item : items) {
    QAction* action = menu_->addAction(QString::fromUtf8(item.text));
    if (item.value < 0) {
      action->setEnabled(false);
      continue;
    }
    if (item.value == 6) action->setVisible(lookup_enabled_);
    // The handler outlives the local table, so it captures a copy of the number rather than the
    // item.
    const int value = item.value;
    connect(action, &QAction::triggered, this, [this, value] {
      SetState(value);
      update();
      Change();
    });
  }
  connect(menu_.get(), &QMenu::hovered, this, [this](QAction* action) {
    if (IBitmapControlHost* host = Host()) host->SetStatusHint(action->statusTip().toStdString());
  });
}

// States are their own picture index, 0 to 6; pressed and disabled share the grey square at 7.
int TBitmapQuery::ImageIndexFor(int value, int flags) const {
  if (flags & (kDrawPressed | kDrawDisabled)) return 7;
  return value;
}

// Steps through 0 to 5 and back to 0. The lookup state 6 and negative states are left as they are,
// though UserSetState still reports them.
void TBitmapQuery::Toggle() {
  int next = state_;
  if (state_ >= 0 && state_ < 5) {
    next = state_ + 1;
  } else if (state_ == 5) {
    next = 0;
  }
  UserSetState(next);
}

// Opens the menu instead of starting a press. Because pressed_ stays false, the inherited move and
// release handlers do nothing, and the state is set later by the chosen entry: popup() returns at
// once.
void TBitmapQuery::PressStart(Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
  if (!isEnabled() || !isVisible() || button != Qt::LeftButton) return;
  EndPress();
  menu_->popup(mapToGlobal(QPoint(2, 2)));
}

// --- TBitmapRadio ---

TBitmapRadio::TBitmapRadio(QWidget* parent) : TBitmapControl(parent) {
  // A repaint is enough when the items change, since DrawState lays them out again each time.
  items_.OnChange = [this](TObject*) { update(); };
}

void TBitmapRadio::SetItemIndex(int index) {
  if (index == item_index_) return;
  user_changed_ = false;
  item_index_ = index;
  Change();
  update();
}

// Does not compare with the current index, so clicking the item already selected is reported as
// well.
void TBitmapRadio::UserSetIndex(int index) {
  item_index_ = index;
  user_changed_ = true;
  Change();
  update();
}

void TBitmapRadio::Layout() {
  const int count = items_.Count();
  // A negative vertical_ means not yet decided. The shape at the first layout settles it, and the
  // answer is stored, so a later resize does not flip the direction by itself.
  if (vertical_ < 0) vertical_ = width() < height() ? 1 : 0;
  item_rects_.clear();
  // The same font paintEvent hands to DrawState; with another one the clickable rectangles would
  // drift away from the drawn texts.
  const QFontMetrics metrics(DrawFont());
  if (vertical_ == 1) {
    // Two pixels are kept free above and below, and an empty list must not divide by zero. With a
    // height of 64 and 3 items each gets 60 / 3 = 20, starting at 2, 22 and 42.
    const int item_height = count > 0 ? (height() - 4) / count : height() - 4;
    for (int i = 0, y = 2; i < count; ++i, y += item_height)
      item_rects_.push_back(QRect(QPoint(2, y), QPoint(width() - 2 - 1, y + item_height - 1)));
  } else {
    const int item_height = height();
    int x = 2;
    for (int i = 0; i < count; ++i) {
      const int text_width = metrics.horizontalAdvance(QString::fromStdString(items_.Strings(i)));
      // For the first item with a text 30 wide: 2 + 14 + 30 + 2 = 48, so it covers columns 2 to
      // 47, and after a gap of 4 the next begins at 52.
      const int right = x + RadioImages().Width() + text_width + 2;
      item_rects_.push_back(QRect(QPoint(x, 2), QPoint(right - 1, item_height - 2 - 1)));
      x = right + (i + 1 < count ? 4 : 0);
    }
  }
}

bool TBitmapRadio::HitTest(int kind, Qt::KeyboardModifiers shift, bool& changed, int x, int y) {
  TBitmapControl::HitTest(kind, shift, changed, x, y);
  // The items or the size may have changed since the last paint, so the rectangles are made again
  // before they are searched.
  Layout();
  int hot = -1;
  for (std::size_t i = 0; i < item_rects_.size(); ++i)
    if (item_rects_[i].contains(x, y)) hot = static_cast<int>(i);
  // Sliding from one item to another stays inside throughout, which the base test does not notice;
  // this makes the pressed picture follow the pointer.
  if (hot != hot_index_) changed = true;
  hot_index_ = hot;
  // The item under the pointer at the release is taken, even if the press began on another one.
  if (kind == 2 && hot >= 0) UserSetIndex(hot);
  return hot >= 0;
}

void TBitmapRadio::DrawState(QPainter& painter, const QRect& rect, int value, int flags, const QColor& back_color,
                             const QFont& font) {
  Layout();
  painter.fillRect(rect, back_color);
  const QPalette pal = palette();
  if (flags & kDrawBorder) {
    painter.setPen(pal.color(QPalette::Light));
    // The light frame lies one pixel right of and below the dark one drawn next, and together they
    // look like an etched line.
    painter.drawRect(QRect(QPoint(1, 1), QPoint(rect.width() - 2, rect.height() - 2)));
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawRect(QRect(QPoint(0, 0), QPoint(rect.width() - 3, rect.height() - 3)));
  }
  painter.setFont(font);
  // Set after the border, which leaves its own colours in the pen.
  painter.setPen(flags & kDrawDisabled ? pal.color(QPalette::Disabled, QPalette::WindowText)
                                       : pal.color(QPalette::WindowText));
  const QFontMetrics metrics(font);
  const TMappedImageList& images = RadioImages();
  // Layout gives all items the same height, so the first one's serves for centring them all.
  const int first_height = item_rects_.empty() ? rect.height() : item_rects_.front().height();
  for (std::size_t i = 0; i < item_rects_.size(); ++i) {
    const QRect& r = item_rects_[i];
    const int index = static_cast<int>(i);
    // A value that matches no item, such as -1, leaves the whole group unselected. The pressed
    // picture goes to the hot item alone and wins over the disabled ones.
    int image = index == value ? 0 : 1;
    if ((flags & kDrawPressed) && index == hot_index_) {
      image = 2;
    } else if (flags & kDrawDisabled) {
      image = index == value ? 3 : 4;
    }
    images.Draw(painter, r.left(), r.top() + (first_height - images.Height()) / 2, image);
    painter.drawText(r.left() + images.Width() + 2, r.top() + (first_height - metrics.height()) / 2 + metrics.ascent(),
                     QString::fromStdString(items_.Strings(index)));
  }
}

void TBitmapRadio::keyPressEvent(QKeyEvent* event) {
  if (!PlainKey(event)) {
    event->ignore();
    return;
  }
  const int count = items_.Count();
  switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Clear:
    case Qt::Key_Delete:
      if (item_index_ != -1) UserSetIndex(-1);
      return;
    // With no items count - 1 is -1, which is the index for no selection.
    case Qt::Key_End: SetItemIndex(count - 1); return;
    case Qt::Key_Home: SetItemIndex(0); return;
    case Qt::Key_Left:
    case Qt::Key_Up:
      // Goes back one and wraps: with 3 items 2, 1, 0 and then 2 again. From no selection it goes
      // to the first item, not the last.
      if (count > 0) UserSetIndex(item_index_ <= 0 ? (item_index_ < 0 ? 0 : count - 1) : item_index_ - 1);
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Space:
      // Wraps from the last item to the first. No selection and an index past the end also lead to
      // 0.
      if (count > 0) UserSetIndex(item_index_ < 0 || item_index_ >= count - 1 ? 0 : item_index_ + 1);
      return;
    default: event->ignore(); return;
  }
}

// --- TPermissions ---

namespace {

// Indexed by three permission bits: 1 is Delete, 2 Update and 4 Find, so 5 reads "Find&Delete".
constexpr const char* kPermissionNames[] = {"None", "Delete",      "Update",      "Update&Delete",
                                            "Find", "Find&Delete", "Find&Update", "All"};
constexpr const char* kWho[] = {"Owner", "Group", "World"};
// In box order from left to right, which is the reverse of the bit order: Find has the highest bit
// of its group but comes first.
constexpr const char* kRights[] = {"Find", "Update", "Delete"};

}  // namespace

TPermissions::TPermissions(QWidget* parent) : TFocusControl(parent) {}

// Masking with 7 lets callers shift the full mask without trimming it: 0640 >> 3 is 064, whose low
// three bits are 4, "Find".
std::string TPermissions::PermissionName(int value) { return kPermissionNames[value & 7]; }

// Leaves indeterminate_ alone and stores the value as given; UserSetMask is the one that trims to
// nine bits and ends the indeterminate state.
void TPermissions::SetMask(int value) {
  if (value == mask_) return;
  mask_ = value;
  user_changed_ = false;
  Change();
  update();
}

void TPermissions::SetIndeterminate(bool value) {
  if (value == indeterminate_) return;
  indeterminate_ = value;
  user_changed_ = false;
  Change();
  update();
}

void TPermissions::SetShowFocusRect(bool value) {
  show_focus_rect_ = value;
  update();
}

// who is 0 for owner, 1 for group and 2 for world; bit is 0 for Delete, 1 for Update and 2 for
// Find. Owner and Find give a shift of 2 * 3 + 2 = 8, the bit of the leftmost box.
bool TPermissions::HasPermission(int who, int bit) const { return (mask_ >> ((2 - who) * 3 + bit)) & 1; }

void TPermissions::SetPermission(int who, int bit, bool on) {
  const int flag = 1 << ((2 - who) * 3 + bit);
  // Going through SetMask means that a bit already in the wanted position raises no notification.
  SetMask(on ? (mask_ | flag) : (mask_ & ~flag));
}

void TPermissions::UserSetMask(int value) {
  mask_ = value & 0777;
  user_changed_ = true;
  indeterminate_ = false;
  Change();
  update();
}

void TPermissions::Change() {
  // In a window that is not active neither the status line nor OnChange hears of the new mask,
  // although it is stored.
  if (!window()->isActiveWindow()) return;
  // For 0754 the text is "Owner All, Group Find&Delete, World Find".
  hint_ = std::string("Owner ") + PermissionName(mask_ >> 6) + ", Group " + PermissionName(mask_ >> 3) + ", World " +
          PermissionName(mask_);
  if (IBitmapControlHost* host = Host(); host && host->IsDataEntryControl()) host->SetStatusHint(hint_);
  TFocusControl::Change();
}

std::vector<QRect> TPermissions::BoxRects(const QSize& size) {
  // The side is limited by the height, by 11 and by a ninth of the width less the gaps. A size of
  // 120 x 17 gives min(13, 11, 108 / 9 - 1) = 11, with the groups starting at 3, 43 and 83. Below
  // 9 the boxes shrink no further, so in a very narrow widget they run past its right edge.
  int s = std::min({size.height() - 4, 11, (size.width() - 12) / 9 - 1});
  s = std::max(s, 9);
  const int y = (size.height() - s) / 2;
  std::vector<QRect> boxes;
  for (int i = 0, x = 3; i < 9; ++i) {
    boxes.push_back(QRect(x, y, s, s));
    x += s + 1 + (i == 2 || i == 5 ? 4 : 0);
  }
  return boxes;
}

// Gives 0 to 8 from left to right, or -1 in the gaps and around the boxes.
int TPermissions::BoxAt(const QPoint& point) const {
  const std::vector<QRect> boxes = BoxRects(size());
  for (int i = 0; i < 9; ++i)
    if (boxes[static_cast<std::size_t>(i)].contains(point)) return i;
  return -1;
}

std::string TPermissions::BoxHint(const QPoint& point) const {
  const int box = BoxAt(point);
  if (box < 0) return {};
  // Box 4, for example, is 4 / 3 = 1 and 4 % 3 = 1: "Group Update".
  return std::string(kWho[box / 3]) + " " + kRights[box % 3];
}

void TPermissions::DrawPermissions(QPainter& painter, const QRect& rect, const QFont& font, const QColor& back_color,
                                   int flags, bool indeterminate, int mask) const {
  painter.fillRect(rect, back_color);
  painter.setFont(font);
  const std::vector<QRect> boxes = BoxRects(rect.size());
  const int pressed_box = (flags & kDrawPressed) ? BoxAt(last_point_) : -1;
  for (int i = 0; i < 9; ++i) {
    // BoxRects counts from the origin, so the boxes are moved to where the target rectangle lies.
    const QRect box = boxes[static_cast<std::size_t>(i)].translated(rect.topLeft());
    // drawRect with a one-pixel pen covers one column and one row more than the rectangle, so the
    // frame is made smaller to stay within the box.
    const QRect frame = box.adjusted(0, 0, -1, -1);
    // Box 0 stands for the highest of the nine bits (owner, Find) and box 8 for the lowest (world,
    // Delete).
    const bool set = mask & (256 >> i);
    if (pressed_box == i && i == focused_box_) {
      painter.fillRect(box, QColor(192, 192, 192));
      painter.setPen(Qt::black);
      painter.drawRect(frame);
    } else if (indeterminate) {
      painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
      painter.drawRect(frame);
      painter.setPen(Qt::gray);
      painter.drawLine(frame.topRight(), frame.bottomLeft());
    } else {
      const QColor color = (flags & kDrawDisabled) ? QColor(Qt::gray) : set ? QColor(Qt::darkGreen) : QColor(Qt::red);
      painter.setPen(color);
      painter.drawRect(frame);
      if (set) {
        painter.drawLine(frame.topLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomLeft());
      }
    }
  }
  // focused_box_ is 9 after a digit has been typed for the last group. No box is underlined then,
  // and the range test keeps the index inside the list.
  if ((flags & kDrawFocused) && focused_box_ >= 0 && focused_box_ < 9) {
    const QRect box = boxes[static_cast<std::size_t>(focused_box_)].translated(rect.topLeft());
    painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    painter.drawLine(box.left(), box.bottom() + 2, box.right(), box.bottom() + 2);
  }
}

void TPermissions::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  int flags = 0;
  if (hasFocus()) flags |= kDrawFocused;
  if (pressed_ && pressed_inside_) flags |= kDrawPressed;
  if (!isEnabled()) flags |= kDrawDisabled;
  DrawPermissions(painter, rect(), font(), BackgroundColor(), flags, indeterminate_, mask_);
  if (hasFocus() && show_focus_rect_) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

bool TPermissions::HitTest(int kind, Qt::KeyboardModifiers, bool& changed, int x, int y) {
  last_point_ = QPoint(x, y);
  const int box = BoxAt(last_point_);
  bool hit = false;
  if (box >= 0) {
    // The press fixes which box is meant. Later moves and the release count as hits only over that
    // same box, so letting go on another one toggles nothing.
    if (kind == 0) focused_box_ = box;
    hit = box == focused_box_;
    // Flips one bit: for box 4 that is 256 >> 4 = 16, or 020 in octal, the group's Update.
    if (kind == 2 && hit) UserSetMask(mask_ ^ (256 >> box));
  }
  changed = hit != pressed_inside_;
  return hit;
}

// The argument can be ignored because paintEvent reads pressed_ and pressed_inside_ itself;
// callers must have set both before calling.
void TPermissions::DrawPressed(bool) { update(); }

void TPermissions::mousePressEvent(QMouseEvent* event) {
  if (!isEnabled() || ReadOnly() || event->button() != Qt::LeftButton) return;
  if (!hasFocus()) {
    setFocus(Qt::MouseFocusReason);
    if (!hasFocus() && QApplication::focusWidget() != this) return;
  }
  pressed_ = true;
  const QPoint p = event->position().toPoint();
  bool changed = false;
  pressed_inside_ = HitTest(0, event->modifiers(), changed, p.x(), p.y());
  DrawPressed(pressed_inside_);
}

void TPermissions::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  const QPoint p = event->position().toPoint();
  bool changed = false;
  pressed_inside_ = HitTest(1, event->modifiers(), changed, p.x(), p.y());
  if (changed) DrawPressed(pressed_inside_);
}

void TPermissions::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_) return;
  // Ends the press before HitTest can run an OnChange handler, so that a loss of focus inside it
  // is not taken for a cancelled press.
  pressed_ = false;
  const QPoint p = event->position().toPoint();
  bool changed = false;
  HitTest(2, event->modifiers(), changed, p.x(), p.y());
  pressed_inside_ = false;
  DrawPressed(false);
}

void TPermissions::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TPermissions::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (pressed_) {
    pressed_ = false;
    pressed_inside_ = false;
  }
  update();
}

void TPermissions::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  update();
}

void TPermissions::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  update();
}

bool TPermissions::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const std::string hint = BoxHint(help->pos());
    if (hint.empty()) {
      QToolTip::hideText();
    } else {
      // BoxHint returned a text, so the point lies on a box and this index cannot be -1. The tip
      // is tied to that box's rectangle and goes away when the pointer leaves it.
      const int box = BoxAt(help->pos());
      QToolTip::showText(help->globalPos(), QString::fromStdString(hint), this,
                         BoxRects(size())[static_cast<std::size_t>(box)], 2500);
    }
    return true;
  }
  return TFocusControl::event(event);
}

void TPermissions::keyPressEvent(QKeyEvent* event) {
  if (!PlainKey(event)) {
    event->ignore();
    return;
  }
  const int key = event->key();
  const bool keypad = event->modifiers() & Qt::KeypadModifier;
  const QString text = event->text();
  const QChar ch = text.size() == 1 ? text[0].toUpper() : QChar();
  const bool digit = ch >= QLatin1Char('0') && ch <= QLatin1Char('7');
  // Position 9 has a meaning only for the next digit. For other keys it goes back to the first
  // box, since 256 >> 9 is 0 and would change nothing.
  if (!digit && focused_box_ > 8) focused_box_ = 0;
  auto bit_of = [](int box) { return 256 >> box; };
  if (digit) {
    int mask = mask_;
    // A digit after the last group pushes the mask one group to the left and fills the freed world
    // group. Typing 7, 5, 4 from box 0 gives 0754, and a further 1 gives 0540 and then 0541.
    if (focused_box_ > 8) {
      mask = (mask << 3) & 0777;
      focused_box_ = 6;
    }
    const int group = focused_box_ / 3;
    const int shift = (2 - group) * 3;
    // Replaces the three bits of one group and keeps the others: a 5 typed on box 4 has group 1
    // and shift 3, so it sets the middle octal digit.
    mask = (mask & ~(7 << shift)) | ((ch.unicode() - '0') << shift);
    // Moves to the next group before UserSetMask, so that the OnChange handler already sees the
    // new position.
    focused_box_ = (group + 1) * 3;
    UserSetMask(mask);
    return;
  }
  // Digits from the keypad were handled above. Keypad keys without a case here, such as the arrows
  // with Num Lock off, go on to the next switch.
  if (keypad) {
    switch (key) {
      case Qt::Key_Asterisk: UserSetMask(0777); return;
      case Qt::Key_Slash: UserSetMask(0); return;
      case Qt::Key_Plus: UserSetMask(mask_ | bit_of(focused_box_)); return;
      case Qt::Key_Minus: UserSetMask(mask_ & ~bit_of(focused_box_)); return;
      default: break;
    }
  }
  switch (key) {
    case Qt::Key_Space: UserSetMask(mask_ ^ bit_of(focused_box_)); return;
    case Qt::Key_PageUp:
      // From the first box to the last one, from elsewhere in the first group to its start, and
      // otherwise to the start of the group before: 7 goes to 3, and 4 goes to 0.
      focused_box_ = focused_box_ == 0 ? 8 : focused_box_ < 3 ? 0 : (focused_box_ / 3 - 1) * 3;
      update();
      return;
    case Qt::Key_PageDown:
      // To the start of the next group, so 4 goes to 6; the last group wraps to box 0.
      focused_box_ = focused_box_ >= 6 ? 0 : (focused_box_ / 3 + 1) * 3;
      update();
      return;
    case Qt::Key_Home:
      focused_box_ = 0;
      update();
      return;
    case Qt::Key_End:
      focused_box_ = 8;
      update();
      return;
    case Qt::Key_Left:
      focused_box_ = focused_box_ == 0 ? 8 : focused_box_ - 1;
      update();
      return;
    case Qt::Key_Right:
      focused_box_ = focused_box_ == 8 ? 0 : focused_box_ + 1;
      update();
      return;
    default: break;
  }
  // D or X, U or W, F or R: the Delete, Update or Find bit of the focused box's group.
  int right = -1;
  if (ch == QLatin1Char('D') || ch == QLatin1Char('X')) right = 0;
  if (ch == QLatin1Char('U') || ch == QLatin1Char('W')) right = 1;
  if (ch == QLatin1Char('F') || ch == QLatin1Char('R')) right = 2;
  if (right >= 0) {
    const int group = focused_box_ / 3;
    // The group comes from the focused box and the right from the key: D on box 4 flips bit 1 * 3
    // + 0 = 3, the group's Delete. The focus stays where it is.
    UserSetMask(mask_ ^ (1 << ((2 - group) * 3 + right)));
    return;
  }
  event->ignore();
}

}  // namespace qv
