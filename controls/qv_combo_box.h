#pragma once
// TQvComboBox: the combo box of the list-based field editors. Its items have a fixed height and
// are drawn by the box itself (a delegate that calls DrawItem): a selected item wider than the
// list shows its full text in a hint window below it, empty items can be separator lines, typing
// can be refused, and the item highlighted while the list was open is kept when it closes.

#include <QComboBox>
#include <QLabel>
#include <functional>
#include <memory>

namespace qv {

class TQvComboBox : public QComboBox {
public:
  explicit TQvComboBox(QWidget* parent = nullptr);
  ~TQvComboBox() override;

  // When true, typed characters are refused with a beep.
  bool ReadOnly = false;
  // When true, an empty item is drawn as a horizontal separator line.
  bool SeparatorItems = false;
  // The item index applied when the list closes; -1 while the list is closed and unused.
  int SavedItemIndex = -1;
  // When true, closing the list leaves the item index as it is.
  bool KeepIndexOnCloseUp = false;

  // The window with the full text of a selected item too wide for the list.
  QLabel* HintWindow() const { return hint_window_.get(); }
  // Whether the list is dropped down.
  bool DroppedDown() const;

  // Deletes the selected text of the edit part, clears the selection and hands the clear on to
  // the field editor (OnClear).
  void Clear();
  std::function<void()> OnClear;

  // Draws item `index` (-1: none) in `rect` of the list or of the edit part.
  virtual void DrawItem(QPainter& canvas, int index, const QRect& rect, bool selected);

  void showPopup() override;
  void hidePopup() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Shows the hint for item `index` at `rect` of the list when its text is too wide; else hides it.
  void UpdateHint(int index, const QRect& rect);
  void HideHint();
  // Whether a typed key is refused: every character but NUL, Backspace, Tab, line feed and Escape.
  bool RefusesKey(const QKeyEvent& key) const;
  void WatchPopup();
  // The list closed: the saved item index applies unless KeepIndexOnCloseUp.
  void CloseUp();

  std::unique_ptr<QLabel> hint_window_;
  bool popup_open_ = false;
};

}  // namespace qv
