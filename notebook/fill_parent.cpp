/*
 * Event filters on the parent and on the optional widget above it rerun one geometry calculation,
 * and each event is still passed on afterwards.
 */
#include "notebook/fill_parent.h"

#include <QEvent>

namespace qv {

TFillParent::TFillParent(QWidget* child, QWidget* parent, QWidget* above)
    : QObject(child), child_(child), parent_(parent), above_(above) {
  parent->installEventFilter(this);
  if (above) above->installEventFilter(this);
  Fill();
}

TFillParent::~TFillParent() {
  if (parent_) parent_->removeEventFilter(this);
  if (above_) above_->removeEventFilter(this);
}

void TFillParent::Fill() {
  if (!child_ || !parent_) return;
  QRect area = parent_->rect();
  // QRect::bottom() is top plus height minus 1, so a 30-pixel widget at y 0 has bottom 29 and the
  // area starts at 30.
  if (above_ && above_->isVisibleTo(parent_)) area.setTop(above_->geometry().bottom() + 1);
  child_->setGeometry(area);
}

bool TFillParent::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::LayoutRequest: Fill(); break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qv
