/*
 * Gives two editors a button at their right end: TEditWithBtn for a free-standing field and
 * TQvEditWithBtn for a grid cell. In the field, TComboBtn takes the mouse and calls its host, with
 * the host's ButtonPressed flag deciding whether moves and releases still belong to a valid press.
 * In the grid the button is merely painted into each cell's picture; a click on that spot puts a
 * real button there, presses it for the user and stores the click's details until the release
 * fires CellButtonClick.
 */
#include "controls/edit_with_btn.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

#include "foundation/program_errors.h"
#include "grids/grid_manager.h"
#include "platform/rtl/exceptions.h"

// The pictures are compiled into the controls library; a static library brings its resources
// in only when asked.
static void InitButtonPictures() { Q_INIT_RESOURCE(button_pictures); }

namespace qv {

namespace {

// Room the cell button gives up when the editor has an extra button beside it.
constexpr int kExtraButtonShift = 16;
// The border width the drop-down point is moved left by.
constexpr int kBorderWidth = 1;

int SmallIconMetric() { return QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize); }

// Takes the first size the icon offers, or the button's icon size when the icon is empty.
QSize PictureSize(const QToolButton& button) {
  const QList<QSize> sizes = button.icon().availableSizes();
  return sizes.isEmpty() ? button.iconSize() : sizes.first();
}

void SetPicture(QToolButton& button, const QPixmap& picture) { SetButtonPicture(button, picture); }

// Ends the mouse grab of a button pressed on the user's behalf at the release, over the
// button or not.
class TReleaseGrab : public QObject {
public:
  // The button is also the filter's parent, so the filter is destroyed along with it.
  explicit TReleaseGrab(QWidget* button) : QObject(button), button_(button) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && QWidget::mouseGrabber() == button_) button_->releaseMouse();
    // Lets the event through, so the button still handles the release and emits its click.
    return false;
  }

private:
  QWidget* button_;
};

}  // namespace

// Answers a null picture both for an empty name and for one not found, so callers that report
// errors test the name as well. The static local registers the resources once, before the first
// lookup.
QPixmap ButtonPicture(const std::string& name) {
  static const bool initialised = (InitButtonPictures(), true);
  (void)initialised;
  if (name.empty()) return {};
  return QPixmap(QStringLiteral(":/buttons/") + QString::fromStdString(name));
}

// Paints the style's own down arrow, so the default button matches the current look.
QPixmap ArrowPicture() {
  QPixmap picture(8, 8);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  QStyleOption option;
  option.rect = picture.rect();
  option.palette = QApplication::palette();
  option.state = QStyle::State_Enabled;
  QApplication::style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter);
  return picture;
}

// A null picture stands for the arrow here, which is why callers can pass on a failed or empty
// lookup unchanged.
void SetButtonPicture(QToolButton& button, const QPixmap& picture) {
  const QPixmap shown = picture.isNull() ? ArrowPicture() : picture;
  button.setIcon(QIcon(shown));
  button.setIconSize(shown.size());
}

// Leaves 2 pixels around the picture but never goes below the style's small icon size. With a
// metric of 16, a glyph of 8 gives 16 and one of 20 gives 24.
QSize FrameButtonSize(const QToolButton& button) {
  const QSize glyph = PictureSize(button);
  const int metric = SmallIconMetric();
  return QSize(std::max(metric, glyph.width() + 4), std::max(metric, glyph.height() + 4));
}

// Puts the button at the bottom right, and in a low field stretches it over nearly the full
// height. For 200 by 24 and a 16 by 16 button, top comes to 6 and is moved to 2, the 4 pixels left
// below are under 8, and the height grows to 20. In a field 60 high the button keeps its 16 and
// sits at 42.
QRect FrameButtonGeometry(int width, int height, QSize size) {
  const int bw = size.width();
  int bh = size.height();
  // The text gives up the button's width + 1 at the right.
  const int left = width - (bw + 1) - 1;
  int top = 0;
  if (height > 0) {
    top = height - bh - 2;
    if (top < 8) top = 2;
    if (height - (top + bh + 2) < 8) bh = height - top - 2;
  }
  // A field less than 4 pixels high would give a negative height, which is cut to 0.
  return QRect(left, top, bw, std::max(0, bh));
}

// --- TComboBtn ----------------------------------------------------------------------------------

TComboBtn::TComboBtn(TFrameButtonHost* host, QWidget* parent) : QToolButton(parent), host_(host) {
  // The button never takes the focus itself; mousePressEvent gives it to the edit instead.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  setAutoRaise(false);
  QObject::connect(this, &QToolButton::clicked, this, [this] {
    // Exceptions must not travel through Qt's event handling, so they are reported here.
    try {
      host_->ButtonClick();
    } catch (...) {
      ReportMessageException(nullptr, std::current_exception());
    }
  });
}

TComboBtn::TComboBtn(TEditWithBtn* edit) : TComboBtn(edit, edit) {}

// Null when the host is some other kind of TFrameButtonHost.
TEditWithBtn* TComboBtn::Edit() const { return dynamic_cast<TEditWithBtn*>(host_); }

void TComboBtn::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QToolButton::mousePressEvent(event);
    return;
  }
  // Accepted before the checks, so a refused press does not travel on to the edit underneath.
  event->accept();
  if (!isEnabled() || !isVisible()) return;
  // The edit takes the focus first; a field that keeps the focus elsewhere keeps the button up.
  QWidget* edit = host_->HostWidget();
  edit->setFocus(Qt::MouseFocusReason);
  if (!edit->hasFocus()) return;
  host_->ButtonPressed = true;
  // The press grabs the mouse for the button until the release.
  QToolButton::mousePressEvent(event);
}

void TComboBtn::mouseMoveEvent(QMouseEvent* event) {
  if (host_->ButtonPressed) QToolButton::mouseMoveEvent(event);
}

void TComboBtn::mouseReleaseEvent(QMouseEvent* event) {
  // A press that was refused, or that ended when the edit lost the focus, has the flag cleared,
  // and its release is swallowed without a click.
  if (event->button() != Qt::LeftButton || !host_->ButtonPressed) {
    event->accept();
    return;
  }
  // Cleared before the base class runs, because that emits the click and the drop-down opens
  // inside it.
  host_->ButtonPressed = false;
  // The click, and so the drop-down, fires only when the release is over the button.
  QToolButton::mouseReleaseEvent(event);
}

// --- TEditWithBtn -------------------------------------------------------------------------------

TEditWithBtn::TEditWithBtn(TQvBaseControl* owner, TQvConfiguration* configuration)
    : TOurEdit(owner), configuration_(configuration) {
  button_ = new TComboBtn(this);
  SetPicture(*button_, {});
  SizeButton();
  PlaceButton();
}

TEditWithBtn::~TEditWithBtn() = default;

void TEditWithBtn::SizeButton() {
  if (!show_button_) {
    button_size_ = QSize(0, 0);
    return;
  }
  button_size_ = FrameButtonSize(*button_);
}

void TEditWithBtn::PlaceButton() {
  SizeButton();
  const int w = width();
  const int h = height();
  if (!show_button_) {
    // A hidden button is parked outside the field with no size, and SetEditRect returns its room
    // to the text.
    button_->setGeometry(w + 10, h + 10, 0, 0);
    button_->hide();
    SetEditRect();
    return;
  }
  button_->setGeometry(FrameButtonGeometry(w, h, button_size_));
  button_->show();
  SetEditRect();
}

// The extra pixel matches the width + 1 that FrameButtonGeometry keeps free at the right.
void TEditWithBtn::SetEditRect() { setTextMargins(0, 0, show_button_ ? button_size_.width() + 1 : 0, 0); }

void TEditWithBtn::SetShowButton(bool value) {
  if (value == show_button_) return;
  button_->setVisible(value);
  // Must be set before PlaceButton, which reads it to choose between the two layouts.
  show_button_ = value;
  PlaceButton();
  update();
}

void TEditWithBtn::SetIcon(const std::string& name) {
  if (name == icon_) return;
  icon_ = name;
  QPixmap picture = ButtonPicture(name);
  // An empty name is a valid request for the arrow, so only a name without a picture is reported.
  if (!name.empty() && picture.isNull())
    ReportConfigurationError(configuration_, std::string(EditClassName()) + ".SetIcon: A bitmap named '" + name +
                                                 "' can not be found in the resource file.");
  SetPicture(*button_, picture);
  // The new picture may have another size, and both the button and the text margin depend on it.
  PlaceButton();
}

void TEditWithBtn::ButtonClick() {
  // Needed because a double-click in the text comes here directly, without passing through the
  // button.
  if (!button_->isEnabled()) return;
  QWidget* parent = parentWidget();
  // The list opens below the parent, not below the edit, as long as there is a parent; the edit's
  // own lower left corner is the fallback.
  const QPoint point(-kBorderWidth, parent ? parent->height() : height());
  DropDown(parent ? parent->mapToGlobal(point) : mapToGlobal(point));
}

void TEditWithBtn::PaintButton() { button_->update(); }

int TEditWithBtn::ScaleToScreen(int value, int divisor) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  // Computed in floating point and cut, not rounded, at the end. A value of 100 with divisor 8 at
  // 96 dpi gives 50 * 96 / 72 = 66.67, so 66. The divisor must not be 0.
  return static_cast<int>(std::trunc(static_cast<double>(value) * 4 / divisor * dpi / 72));
}

void TEditWithBtn::resizeEvent(QResizeEvent* event) {
  TOurEdit::resizeEvent(event);
  PlaceButton();
}

void TEditWithBtn::changeEvent(QEvent* event) {
  TOurEdit::changeEvent(event);
  switch (event->type()) {
    case QEvent::EnabledChange:
      button_->setEnabled(ButtonFollowsState ? isEnabled() : true);
      PaintButton();
      break;
    case QEvent::ReadOnlyChange:
      // Read-only becomes disabled when ButtonFollowsState is set. If that changes the enabled
      // state, Qt sends an EnabledChange and the case above brings the button in line.
      setEnabled(!(ButtonFollowsState && isReadOnly()));
      PaintButton();
      break;
    default: break;
  }
}

void TEditWithBtn::mouseDoubleClickEvent(QMouseEvent* event) {
  TOurEdit::mouseDoubleClickEvent(event);
  if (show_button_) ButtonClick();
}

void TEditWithBtn::focusOutEvent(QFocusEvent* event) {
  // Losing the focus ends a press on the button.
  ButtonPressed = false;
  TOurEdit::focusOutEvent(event);
}

// --- TQvEditWithBtn -----------------------------------------------------------------------------

TQvEditWithBtn::TQvEditWithBtn(TColumnComponent* column, TQvConfiguration* configuration)
    : TQvEdit(column, configuration) {
  ShowCellButton = column && column->EditMenuDisplayType() == "Y";
}

// The click button is a child of a grid's viewport, not of this editor, so it is deleted here.
TQvEditWithBtn::~TQvEditWithBtn() { delete click_button_; }

void TQvEditWithBtn::SetButtonIcon(const std::string& name) {
  if (name == button_icon_) return;
  button_icon_ = name;
  // Without a cell button just the name is kept; ClickInCell looks the picture up by itself.
  if (ShowCellButton) LoadCellButtonGlyph();
}

void TQvEditWithBtn::LoadCellButtonGlyph() {
  if (!cell_button_) {
    cell_button_ = std::make_unique<QToolButton>();
    // This button serves as a stamp for DrawCellButton to render and is not meant to appear as a
    // widget.
    cell_button_->setAttribute(Qt::WA_DontShowOnScreen);
  }
  if (button_icon_.empty()) return;
  const QPixmap picture = ButtonPicture(button_icon_);
  if (picture.isNull())
    throw Exception("A bitmap named " + button_icon_ + " can not be found in the GridMan.Res file.");
  SetPicture(*cell_button_, picture);
}

// Composes the whole cell in a bitmap and copies it to the grid in one step, so text, the
// OnPaintCell handler's work and the button appear together. The button comes last and covers
// whatever lies beneath it.
void TQvEditWithBtn::DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) {
  QPainter* canvas = grid.Canvas();
  if (!canvas) return;
  if (!parentWidget()) setParent(grid.viewport());
  const std::string shown = (state & kCellPlainText) != 0 ? text : GetDisplayValue(text.c_str(), true);
  const int w = cell_rect.Right - cell_rect.Left;
  const int h = cell_rect.Bottom - cell_rect.Top;
  if (w <= 0 || h <= 0) return;
  // Cells of equal size reuse the bitmap; the fill below covers what the previous cell left in it.
  if (cell_bitmap_.size() != QSize(w, h)) cell_bitmap_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  {
    // This painter has to end before the bitmap is drawn, which is the reason for the inner block.
    QPainter bitmap(&cell_bitmap_);
    bitmap.setFont(canvas->font());
    bitmap.setPen(canvas->pen());
    bitmap.setBrush(canvas->brush());
    const TRect bitmap_rect{0, 0, w, h};
    bitmap.fillRect(bitmap_rect.ToQRect(), canvas->brush());
    DrawCellText(bitmap, bitmap_rect, 2, 2, shown, AlignmentFlags());
    if (OnPaintCell) OnPaintCell(bitmap, grid, cell_rect, shown, text, bitmap_rect);
    // The button is a square as wide as the cell is high: in a cell of 120 by 20 it spans 100 to
    // 120.
    if (ShowCellButton && cell_button_) DrawCellButton(bitmap, TRect{w - h, 0, w, h});
  }
  canvas->drawImage(QPoint(cell_rect.Left, cell_rect.Top), cell_bitmap_);
}

void TQvEditWithBtn::DrawCellButton(QPainter& canvas, const TRect& rect) {
  if (!cell_button_) return;
  const int w = rect.Right - rect.Left;
  const int h = rect.Bottom - rect.Top;
  canvas.save();
  canvas.translate(rect.Left, rect.Top);
  canvas.fillRect(QRect(1, 1, w - 2, h - 2), QApplication::palette().button());
  // State, font and size are set for each drawing because one widget serves all the cells.
  cell_button_->setEnabled(true);
  cell_button_->setFont(canvas.font());
  cell_button_->resize(std::max(1, w - 4), std::max(1, h - 4));
  cell_button_->setDown(false);
  // Rendered without its window background, so the colour filled in above shows around the
  // picture. The offset of 2 and the size less 4 leave an even margin.
  cell_button_->render(&canvas, QPoint(2, 2), QRegion(), QWidget::DrawChildren);
  canvas.restore();
}

void TQvEditWithBtn::GoToColumn(TGridManager& grid) {
  TColumnComponent* column = ColumnComponent();
  const int col = column ? grid.GetColumnIndexOfComponent(*column) : -1;
  if (col < 0) return;
  if (grid.GetDisplayMode() == dmTabular) grid.GotoCell(col, grid.GetCurrentRecord(), true);
  // Col() counts the indicator columns as well: column 2 with an offset of 1 is grid column 3. The
  // test avoids selecting a column that GotoCell has already reached.
  if (col + grid.IndicatorOffset != grid.Col()) grid.SelectColumn(col + grid.IndicatorOffset);
}

int TQvEditWithBtn::ClickInCell(TGridManager& grid, const TRect& cell_rect, int x, int y, const std::string& text,
                                bool double_click) {
  // An answer from the base class other than 0 settles the click, and the button is not tried.
  if (const int answer = TQvEdit::ClickInCell(grid, cell_rect, x, y, text, double_click); answer != 0) return answer;
  // A double-click anywhere in the cell acts as the button: 1 when the handler was called, 2 when
  // there is none.
  if (double_click) return OnCellButtonClick ? CellDoubleClick(grid) : 2;
  if (!ShowCellButton) return 0;
  const TRect square = CellButtonSquare(cell_rect);
  if (!square.ToQRect().contains(x, y)) return 0;
  QWidget* host = grid.viewport();
  // Made at the first click on a button and reused afterwards; only the parent, place and picture
  // change from click to click.
  if (!click_button_) {
    click_button_ = new TTempSpeedButton(host);
    click_button_->installEventFilter(new TReleaseGrab(click_button_));
    QObject::connect(click_button_, &QToolButton::clicked, click_button_, [this] {
      try {
        CellButtonClick();
      } catch (...) {
        ReportMessageException(nullptr, std::current_exception());
      }
    });
  }
  // The same editor can be clicked in a different grid than last time.
  if (click_button_->parentWidget() != host) click_button_->setParent(host);
  click_button_->setGeometry(square.ToQRect());
  QPixmap picture = ButtonPicture(button_icon_);
  if (!button_icon_.empty() && picture.isNull())
    ReportConfigurationError(Configuration(), std::string(ClassLabel()) + ".ClickInCell: A bitmap named '" +
                                                  button_icon_ + "' can not be found in the resource file.");
  SetPicture(*click_button_, picture);
  // The handler runs at the release, after this call has returned, so everything it needs is
  // stored now.
  click_parent_ = &grid;
  click_grid_ = &grid;
  click_x_ = x;
  click_y_ = y;
  click_rect_ = cell_rect;
  // Leaves the part of the cell beside the button. With a right edge of 200 and a height of 20 the
  // square starts at 180, and the stored edge is 178.
  click_rect_.Right = square.Left - 2;
  click_value_ = text;
  click_button_->show();
  click_button_->raise();
  click_button_->setEnabled(true);
  // The button is pressed under the mouse and keeps the mouse until the release.
  const QPointF at(x - square.Left, y - square.Top);
  QMouseEvent press(QEvent::MouseButtonPress, at, click_button_->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(click_button_, &press);
  // The mouse went down on the grid, so without this grab the release would go there; TReleaseGrab
  // ends it.
  click_button_->grabMouse();
  return 0;
}

// Unlike a click on the button, this passes the editor itself, its own rectangle and its data
// value. The caller has already made sure that the handler is set.
int TQvEditWithBtn::CellDoubleClick(TGridManager& grid) {
  GoToColumn(grid);
  OnCellButtonClick(nullptr, 0, 0, 0, TRect{0, 0, width(), height()}, this, GetDataValue());
  return 1;
}

TRect TQvEditWithBtn::CellButtonSquare(const TRect& cell_rect) const {
  const int side = cell_rect.Bottom - cell_rect.Top;
  TRect square{cell_rect.Right - side, cell_rect.Top, cell_rect.Right, cell_rect.Bottom};
  // Moves the square left by 16 to clear the extra button: a cell ending at 200 and 20 high gives
  // 164 to 184 instead of 180 to 200.
  if (HasExtraButton()) {
    square.Left -= kExtraButtonShift;
    square.Right -= kExtraButtonShift;
  }
  return square;
}

void TQvEditWithBtn::CellButtonClick() {
  // The column is made current before the handler runs.
  if (click_grid_) GoToColumn(*click_grid_);
  if (OnCellButtonClick) OnCellButtonClick(nullptr, 0, click_x_, click_y_, click_rect_, click_parent_, click_value_);
}

void TQvEditWithBtn::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  // Drops other modifiers such as the keypad one, so Alt with the keypad's Enter works too, while
  // Alt and Shift together go to the base class.
  const Qt::KeyboardModifiers held = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (enter && held == Qt::AltModifier && OnCellButtonClick) {
    // Marks the key as used before the handler is called.
    key = 0;
    OnCellButtonClick(nullptr, 0, 0, 0, TRect{0, 0, width(), height()}, this, GetDataValue());
    return;
  }
  TQvEdit::InternalOnKeyDown(sender, key, shift);
}

void TQvEditWithBtn::SendCtrlAndGridKeys(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  SendGridKey(sender, key, shift, true);
}

void TQvEditWithBtn::SetLocked(bool on) {
  Touch();
  if (QLineEdit* edit = InnerEdit()) edit->setReadOnly(on);
}

}  // namespace qv
