#pragma once
// TArrowWindow: the pointer arrow a host places on a control's window (IEmbedding.DisplayArrow).
// A frameless child of the window, 50 x 32 pixels, transparent to the mouse, shown without
// taking the focus; it hides itself 5 seconds after it was last shown.

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace qv::app {

class TArrowWindow : public QWidget {
public:
  static constexpr int kWidth = 50;
  static constexpr int kHeight = 32;
  static constexpr int kShowMs = 5000;

  explicit TArrowWindow(QWidget* parent);
  // The arrow (0 left, 1 right, 2 up, 3 down; anything else: none).
  void SetArrow(int which);
  int Arrow() const { return arrow_; }
  // Shows the arrow with its tip at (x, y) of the parent and (re)starts the 5-second timer.
  void ShowAt(int x, int y);
  bool TimerActive() const { return timer_.isActive(); }

  // Where the tip of arrow `which` lies in the 50 x 32 picture ((0, 0) for none).
  static QPoint TipOffset(int which);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QTimer timer_;
  int arrow_ = -1;
};

}  // namespace qv::app
