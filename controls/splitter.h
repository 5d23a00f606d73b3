#pragma once
// A small vertical bar that the user drags sideways to divide its parent between a left and a
// right area. While dragging, a full-height track over the parent shows where the bar will
// land; the track stays inside the parent's client area. On release the bar moves there and
// OnMoved runs (also after a click without movement), so that the owner lays its areas out.

#include <QRect>
#include <QWidget>
#include <functional>

class QRubberBand;

namespace qv {

class TSplitter : public QWidget {
public:
  explicit TSplitter(QWidget* parent);

  bool Dragging() const { return dragging_; }
  // The track shown, in the parent's client coordinates; empty when none.
  QRect DragRect() const { return drag_rect_; }
  // Run after every release of a drag; the owner assigns it.
  std::function<void(TSplitter*)> OnMoved;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void ShowTrack(const QRect& rect);

  bool dragging_ = false;
  QRect drag_rect_;
  QRubberBand* track_ = nullptr;
};

}  // namespace qv
