#pragma once
// Edits with a button at their right end that drops something down below the field.
//
// TEditWithBtn is the inner control of those kinds: a line edit whose TComboBtn child sits
// inside the edit's own frame, the text kept out of the button's room by a right text margin.
// A press on the button takes the focus for the edit first and holds the mouse until the
// release; the click (and so the drop-down) happens only when the release is over the button.
//
// TQvEditWithBtn is the field editor base of those kinds: it composes its grid cells in an
// off-screen image with an optional button square at their right end, turns a press on that
// square into the field's button event, and opens the same event with Alt+Enter.
//
// Button pictures are the program's resources under ":/buttons/", named by kind ("CALENDAR",
// "PHONE", ...); an empty name stands for the combo-box arrow, drawn by the style.

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>

#include "controls/qv_edit.h"

namespace qv {

class TEditWithBtn;

// The button picture `name` of the program's resources; a null pixmap when there is none.
QPixmap ButtonPicture(const std::string& name);
// The combo-box arrow, drawn by the application style.
QPixmap ArrowPicture();
// Gives `button` a picture (null: the arrow).
void SetButtonPicture(QToolButton& button, const QPixmap& picture);
// The size of a frame button: the larger of the small-icon metric and the picture + 4 each way.
QSize FrameButtonSize(const QToolButton& button);
// Where a frame button of `size` sits in an edit of `width` x `height`: at the right end,
// 2 pixels above the bottom, a top under 8 becoming 2, and the height cut so that 2 pixels
// stay below when fewer than 8 would.
QRect FrameButtonGeometry(int width, int height, QSize size);

// What a frame button asks of the edit it sits in (the plain and the rich button edits).
class TFrameButtonHost {
public:
  virtual ~TFrameButtonHost() = default;
  // The edit widget that takes the focus before the button is pressed.
  virtual QWidget* HostWidget() = 0;
  // The button's click.
  virtual void ButtonClick() = 0;
  // True from a press on the button until its release.
  bool ButtonPressed = false;
};

// The button inside a button edit.
class TComboBtn : public QToolButton {
public:
  TComboBtn(TFrameButtonHost* host, QWidget* parent);
  explicit TComboBtn(TEditWithBtn* edit);
  TFrameButtonHost* Host() const { return host_; }
  TEditWithBtn* Edit() const;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  TFrameButtonHost* host_;
};

class TEditWithBtn : public TOurEdit, public TFrameButtonHost {
public:
  // `owner` may be null (an edit outside a field editor); `configuration` receives the
  // edit's configuration errors and may be null.
  TEditWithBtn(TQvBaseControl* owner, TQvConfiguration* configuration);
  ~TEditWithBtn() override;

  bool ShowButton() const { return show_button_; }
  // Hides or shows the button; a hidden button gives its room back to the text.
  void SetShowButton(bool value);
  const std::string& Icon() const { return icon_; }
  // The button's picture: a resource of that name, else the arrow after a configuration error.
  void SetIcon(const std::string& name);
  // When true, a read-only edit is disabled and the button is enabled exactly when the edit
  // is; when false the edit stays enabled and the button is always enabled.
  bool ButtonFollowsState = true;
  TComboBtn* Button() const { return button_; }
  QWidget* HostWidget() override { return this; }
  TQvConfiguration* Configuration() const { return configuration_; }

  // The button's size from the small-icon metric and the picture (0 x 0 when hidden).
  virtual void SizeButton();
  QSize ButtonSize() const { return button_size_; }
  // The button's click: DropDown at the screen point just under the field editor, flush with
  // its left edge. Nothing when the button is disabled.
  void ButtonClick() override;
  // Opens the kind's drop-down at `screen_point`.
  virtual void DropDown(const QPoint& screen_point) = 0;
  // Repaints the button after a change of its state.
  void PaintButton();
  // Keeps the text out of the button's room.
  void SetEditRect();
  // Value × 4 / Divisor in points, converted to pixels of the screen.
  static int ScaleToScreen(int value, int divisor);

protected:
  // The class named in the edit's configuration errors.
  virtual const char* EditClassName() const { return "TEditWithBtn"; }
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  // Places the button in the edit's right end (the rules of the frame button).
  void PlaceButton();

  TQvConfiguration* configuration_;
  TComboBtn* button_ = nullptr;
  bool show_button_ = true;
  std::string icon_;
  QSize button_size_;
};

// The field editor base of the kinds with a button.
class TQvEditWithBtn : public TQvEdit {
public:
  TQvEditWithBtn(TColumnComponent* column, TQvConfiguration* configuration);
  ~TQvEditWithBtn() override;

  const std::string& ButtonIcon() const { return button_icon_; }
  // The glyph of the cell button; loaded at once while the cells show a button. Raises when
  // the resources hold no picture of that name.
  void SetButtonIcon(const std::string& name);
  // Makes the cell button when missing and gives it the ButtonIcon picture; raises "A bitmap
  // named … can not be found in the GridMan.Res file." when there is none.
  void LoadCellButtonGlyph();
  // Whether the cells show a button: the column's EditMenuDisplayType is "Y".
  bool ShowCellButton = false;

  // Called while a cell is composed, after its text and before its button, with the painter
  // of the cell image and the image's rectangle.
  std::function<void(QPainter& canvas, TGridManager& grid, const TRect& cell_rect, const std::string& display_text,
                     const std::string& stored_text, const TRect& bitmap_rect)>
      OnPaintCell;
  // The field's button action. Rect is in the client coordinates of Window.
  std::function<void(QObject* sender, int flags, int x, int y, const TRect& rect, QWidget* window,
                     const std::string& stored_text)>
      OnCellButtonClick;

  // The context of the last press on a cell button.
  QWidget* ClickParent() const { return click_parent_; }
  int ClickX() const { return click_x_; }
  int ClickY() const { return click_y_; }
  const TRect& ClickRect() const { return click_rect_; }
  const std::string& ClickValue() const { return click_value_; }
  TTempSpeedButton* ClickButton() const { return click_button_; }
  QToolButton* CellButton() const { return cell_button_.get(); }
  const QImage& CellBitmap() const { return cell_bitmap_; }

  void DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) override;
  // Paints the cell button into `rect` of `canvas`.
  void DrawCellButton(QPainter& canvas, const TRect& rect);
  int ClickInCell(TGridManager& grid, const TRect& cell_rect, int x, int y, const std::string& text,
                  bool double_click) override;
  // The pressed cell button released over itself: the grid moves to the column and the
  // button action runs with the stored click context.
  void CellButtonClick();
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  // Only the inner edit's ReadOnly follows the lock.
  void SetLocked(bool on) override;

protected:
  // A double click in a cell where the editor is not placed, with a button action set: the
  // answer of ClickInCell.
  virtual int CellDoubleClick(TGridManager& grid);
  // The square of the cell button in a cell.
  virtual TRect CellButtonSquare(const TRect& cell_rect) const;
  // The class named in configuration errors.
  virtual const char* ClassLabel() const { return "TQvEditWithBtn"; }
  // Key handling of the kinds whose field keeps its keys: with Ctrl every key goes to the
  // grid, without it only Tab, Enter, Escape, Page Up, Page Down, Up and Down.
  void SendCtrlAndGridKeys(QObject* sender, int& key, Qt::KeyboardModifiers shift);

  // Moves the grid to the editor's column (and in tabular display to the cell, editor shown).
  void GoToColumn(TGridManager& grid);

private:
  std::string button_icon_;
  QPointer<TTempSpeedButton> click_button_;
  QPointer<QWidget> click_parent_;
  TGridManager* click_grid_ = nullptr;
  int click_x_ = 0;
  int click_y_ = 0;
  TRect click_rect_;
  std::string click_value_;
  QImage cell_bitmap_;
  std::unique_ptr<QToolButton> cell_button_;
};

}  // namespace qv
