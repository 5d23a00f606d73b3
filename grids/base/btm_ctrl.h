#pragma once
// Small owner-drawn, focusable widgets for columns edited as something other than text: a
// tri-state check box, a radio group, the query-criterion chooser and a nine-box permission
// editor. Each keeps a value, reports changes through OnChange and tells through UserChanged
// whether the last change came from the keyboard or the mouse (programmatic setters leave it
// false). The images come from three process-wide image lists drawn at first use.

#include <QMenu>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grids/base/bitmap_control_host.h"
#include "platform/rtl/string_list.h"

namespace qv {

// A list of equally sized images.
class TMappedImageList {
public:
  TMappedImageList(int width, int height) : width_(width), height_(height) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(images_.size()); }
  const QPixmap& Image(int index) const { return images_.at(static_cast<std::size_t>(index)); }
  void Add(QPixmap image) { images_.push_back(std::move(image)); }
  void Draw(QPainter& painter, int x, int y, int index) const;

private:
  int width_;
  int height_;
  std::vector<QPixmap> images_;
};

// The check images (16 x 18, five transparent rows above the box), the radio images
// (14 x 14) and the query images (9 x 14).
const TMappedImageList& CheckImages();
const TMappedImageList& RadioImages();
const TMappedImageList& QueryImages();

// Draw flags of DrawState.
enum : int {
  kDrawPressed = 0x01,
  kDrawFocused = 0x02,
  kDrawBorder = 0x04,
  kDrawCaption = 0x08,
  kDrawDisabled = 0x20,
  kDrawButtonFace = 0x40,
};

// The base: clipboard through the host's text events, a change event and read-only mode.
class TFocusControl : public QWidget {
public:
  explicit TFocusControl(QWidget* parent = nullptr);

  std::function<void(TFocusControl*)> OnChange;
  // The host's text for the clipboard, and its setter that parses a text into the value.
  std::function<std::string()> OnGetText;
  std::function<void(const std::string&)> OnSetText;
  // The mouse does not change the value of a read-only widget; the keys still do.
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }

  void Copy();
  void Cut();
  void Paste();
  void Clear();
  void SelectAll() {}
  bool HasSelection() const { return true; }
  // Fires OnChange.
  virtual void Change();

protected:
  IBitmapControlHost* Host() const;
  // The background: the host's component colour for a data-entry host, else the parent's.
  QColor BackgroundColor() const;
  // No modifier but the keypad's.
  static bool PlainKey(const QKeyEvent* event);

private:
  bool read_only_ = false;
};

class TBitmapControl : public TFocusControl {
public:
  explicit TBitmapControl(QWidget* parent = nullptr);

  bool ShowCaption() const { return show_caption_; }
  void SetShowCaption(bool value);
  bool ShowFocusRect() const { return show_focus_rect_; }
  void SetShowFocusRect(bool value);
  bool Pressed() const { return pressed_; }
  bool PressedInside() const { return pressed_inside_; }
  // The value shown.
  virtual int Value() const = 0;
  // Draws the image of `value` into `rect` of `painter` (a cell of a grid, a bitmap), with the
  // draw flags above, `back_color` as background and `font` for the texts; the radio group
  // lays its items out for the widget's own size.
  void DrawImage(QPainter& painter, const QRect& rect, int value, int flags, const QColor& back_color,
                 const QFont& font) {
    DrawState(painter, rect, value, flags, back_color, font);
  }

protected:
  // The mouse-down work.
  virtual void PressStart(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  // kind 0 press, 1 move, 2 release; the answer is whether the point is over the active part,
  // `changed` whether that differs from PressedInside.
  virtual bool HitTest(int kind, Qt::KeyboardModifiers shift, bool& changed, int x, int y);
  virtual void DrawPressed(bool pressed);
  virtual void DrawState(QPainter& painter, const QRect& rect, int value, int flags, const QColor& back_color,
                         const QFont& font) = 0;
  // The font of the drawing (the host grid's fonts where it has them).
  virtual QFont DrawFont() const;
  void EndPress();

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

  bool button_face_ = false;
  int image_top_margin_ = 0;
  bool pressed_ = false;
  QPoint last_point_;
  bool pressed_inside_ = false;
  bool border_ = false;
  bool show_caption_ = true;
  bool show_focus_rect_ = true;
  bool draw_pressed_ = false;
  QPixmap bitmap_;
};

// A widget with a state drawn as one image and a caption.
class TBitmapState : public TBitmapControl {
public:
  explicit TBitmapState(QWidget* parent = nullptr);

  int State() const { return state_; }
  // Programmatic: nothing when equal; else UserChanged false, Change, repaint.
  void SetState(int value);
  int PrevState() const { return prev_state_; }
  bool UserChanged() const { return user_changed_; }
  // The host's Modified flag: cleared when it takes the value, set when it marks it changed.
  void SetUserChanged(bool value) { user_changed_ = value; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  int Value() const override { return state_; }
  virtual int ImageIndexFor(int value, int flags) const = 0;
  virtual const TMappedImageList& Images() const = 0;

protected:
  virtual void Toggle() = 0;
  // A change by the user: the state, UserChanged, Change and a repaint.
  void UserSetState(int value);
  bool HitTest(int kind, Qt::KeyboardModifiers shift, bool& changed, int x, int y) override;
  void DrawState(QPainter& painter, const QRect& rect, int value, int flags, const QColor& back_color,
                 const QFont& font) override;

  int state_ = 0;
  int prev_state_ = 0;
  bool user_changed_ = false;
  std::string caption_;
};

// The tri-state check box: -1 not set, 1 true, 0 false.
class TBitmapCheck : public TBitmapState {
public:
  explicit TBitmapCheck(QWidget* parent = nullptr);
  bool AllowGrayed() const { return allow_grayed_; }
  void SetAllowGrayed(bool value) { allow_grayed_ = value; }
  int ImageIndexFor(int value, int flags) const override;
  const TMappedImageList& Images() const override { return CheckImages(); }

protected:
  void Toggle() override;
  QFont DrawFont() const override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  bool allow_grayed_ = true;
};

// The query-criterion chooser: the query-mode value of a cell (0 not in the query, 1 equal to,
// 2 not equal to, 3 custom, 4 has no value, 5 has any value, 6 lookup), chosen from a menu.
class TBitmapQuery : public TBitmapState {
public:
  explicit TBitmapQuery(QWidget* parent = nullptr);
  int ImageIndexFor(int value, int flags) const override;
  const TMappedImageList& Images() const override { return QueryImages(); }
  QMenu* PopupMenu() const { return menu_.get(); }
  bool LookupEnabled() const { return lookup_enabled_; }

protected:
  void Toggle() override;
  void PressStart(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;

private:
  std::unique_ptr<QMenu> menu_;
  bool lookup_enabled_ = false;
};

// A group of radio buttons; ItemIndex -1 is none.
class TBitmapRadio : public TBitmapControl {
public:
  explicit TBitmapRadio(QWidget* parent = nullptr);

  TStringList& Items() { return items_; }
  int ItemIndex() const { return item_index_; }
  // Programmatic: nothing when equal; else UserChanged false, Change, repaint.
  void SetItemIndex(int index);
  void SetItemCount(int count) { item_count_ = count; }
  bool UserChanged() const { return user_changed_; }
  void SetUserChanged(bool value) { user_changed_ = value; }
  int Value() const override { return item_index_; }
  // The item rectangles of the last layout, and its direction.
  const std::vector<QRect>& ItemRects() const { return item_rects_; }
  bool Vertical() const { return vertical_ == 1; }
  // Lays the items out for the current size.
  void Layout();

protected:
  bool HitTest(int kind, Qt::KeyboardModifiers shift, bool& changed, int x, int y) override;
  void DrawState(QPainter& painter, const QRect& rect, int value, int flags, const QColor& back_color,
                 const QFont& font) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void UserSetIndex(int index);

  TStringList items_;
  std::vector<QRect> item_rects_;
  int item_index_ = -1;
  int hot_index_ = -1;
  bool user_changed_ = false;
  int vertical_ = -1;  // decided at the first layout
  int item_count_ = 0;
};

// The nine boxes of owner, group and world rights: Mask bits 8-6 owner, 5-3 group, 2-0 world;
// in each group 4 Find, 2 Update, 1 Delete.
class TPermissions : public TFocusControl {
public:
  explicit TPermissions(QWidget* parent = nullptr);

  int Mask() const { return mask_; }
  void SetMask(int value);
  bool Indeterminate() const { return indeterminate_; }
  void SetIndeterminate(bool value);
  bool ShowFocusRect() const { return show_focus_rect_; }
  void SetShowFocusRect(bool value);
  bool UserChanged() const { return user_changed_; }
  void SetUserChanged(bool value) { user_changed_ = value; }
  // 0..8, above 8: after the last box.
  int FocusedBox() const { return focused_box_; }
  // who: 0 owner, 1 group, 2 world; bit: 0 Delete, 1 Update, 2 Find.
  bool HasPermission(int who, int bit) const;
  void SetPermission(int who, int bit, bool on);
  // The text of the last change ("Owner All, Group Find&Delete, World None").
  const std::string& Hint() const { return hint_; }
  // The hint over a box ("Group Update"), "" between or outside the boxes.
  std::string BoxHint(const QPoint& point) const;
  // The boxes of a client area of `size`.
  static std::vector<QRect> BoxRects(const QSize& size);
  // Draws the boxes of `mask` into `rect`.
  void DrawPermissions(QPainter& painter, const QRect& rect, const QFont& font, const QColor& back_color, int flags,
                       bool indeterminate, int mask) const;
  // "None", "Delete", ... "All" for a 3-bit group value.
  static std::string PermissionName(int value);

  // Only while the window is active: builds the hint, shows it on the host's status line, then
  // fires OnChange.
  void Change() override;

protected:
  virtual bool HitTest(int kind, Qt::KeyboardModifiers shift, bool& changed, int x, int y);
  virtual void DrawPressed(bool pressed);

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void UserSetMask(int value);
  int BoxAt(const QPoint& point) const;

  bool pressed_ = false;
  QPoint last_point_;
  bool pressed_inside_ = false;
  int mask_ = 0;
  bool user_changed_ = false;
  int focused_box_ = 0;
  bool show_focus_rect_ = true;
  bool indeterminate_ = false;
  std::string hint_;
};

}  // namespace qv
