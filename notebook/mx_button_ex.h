#pragma once
// TMxButtonEx: a small button drawn as one of the standard frame glyphs (a caption close
// button, a menu, scroll or push button face), used as the close button of a section. It
// never takes the focus; a press shows it pushed while the pointer stays over it.

#include <QWidget>
#include <cstdint>
#include <functional>

namespace qv {

enum class TButtonType : std::uint8_t { btCaption, btMenu, btScroll, btButton, btPopupMenu };

class TMxButtonEx : public QWidget {
public:
  explicit TMxButtonEx(QWidget* parent = nullptr);

  TButtonType ButtonType() const { return type_; }
  void SetButtonType(TButtonType type);
  // The glyph within the type (for btCaption 0 is the close glyph).
  std::int32_t ButtonState() const { return state_; }
  void SetButtonState(std::int32_t state);

  bool Inactive() const { return flags_[kInactive]; }
  bool Pushed() const { return flags_[kPushed]; }
  bool Checked() const { return flags_[kChecked]; }
  bool Transparent() const { return flags_[kTransparent]; }
  bool Hot() const { return flags_[kHot]; }
  bool Adjustment() const { return flags_[kAdjustment]; }
  bool Flat() const { return flags_[kFlat]; }
  bool Mono() const { return flags_[kMono]; }
  void SetInactive(bool on) { Set(kInactive, on); }
  void SetPushed(bool on) { Set(kPushed, on); }
  void SetChecked(bool on) { Set(kChecked, on); }
  void SetTransparent(bool on) { Set(kTransparent, on); }
  void SetHot(bool on) { Set(kHot, on); }
  void SetAdjustment(bool on) { Set(kAdjustment, on); }
  void SetFlat(bool on) { Set(kFlat, on); }
  void SetMono(bool on) { Set(kMono, on); }

  // A click: the left button released over the button after a press on it.
  std::function<void()> OnClick;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  enum { kInactive, kPushed, kChecked, kTransparent, kHot, kAdjustment, kFlat, kMono, kFlagCount };
  void Set(int flag, bool on);

  TButtonType type_ = TButtonType::btCaption;
  std::int32_t state_ = 0;
  bool flags_[kFlagCount] = {};
  bool captured_ = false;
};

}  // namespace qv
