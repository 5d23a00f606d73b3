/*
 * Finds a window's actions by command code or category and applies state to each match. Nothing is
 * cached: each call searches the tree below root_ again, and a root that is gone gives empty
 * results, so the setters then do nothing.
 */
#include "shell/main_window/command_items.h"

#include "platform/messages/messages.h"

namespace qv {

namespace {

// Data that is missing or no number counts as 0, which Find refuses, so untagged actions never
// match.
int TagOf(const QAction* action) {
  bool ok = false;
  const int tag = action->data().toInt(&ok);
  return ok ? tag : 0;
}

}  // namespace

QList<QAction*> TCommandItems::Find(int code) const {
  QList<QAction*> found;
  if (!root_ || code == 0) return found;
  for (QAction* action : root_->findChildren<QAction*>())
    if (TagOf(action) == code) found.append(action);
  return found;
}

QList<QAction*> TCommandItems::InCategory(const std::string& category) const {
  QList<QAction*> found;
  if (!root_) return found;
  const QString name = QString::fromStdString(category);
  // An action without the property reads as an empty name, so an empty category would match those.
  for (QAction* action : root_->findChildren<QAction*>())
    if (action->property(kCategoryProperty).toString() == name) found.append(action);
  return found;
}

bool TCommandItems::Enabled(int code) const {
  const QList<QAction*> actions = Find(code);
  return !actions.isEmpty() && actions.first()->isEnabled();
}

bool TCommandItems::Checked(int code) const {
  const QList<QAction*> actions = Find(code);
  return !actions.isEmpty() && actions.first()->isChecked();
}

void TCommandItems::SetEnabled(int code, bool enabled) {
  for (QAction* action : Find(code)) action->setEnabled(enabled);
}

void TCommandItems::SetDown(int code, bool down) {
  for (QAction* action : Find(code)) {
    // Qt lets only checkable actions be checked, so the style comes first.
    action->setCheckable(true);
    action->setChecked(down);
  }
}

void TCommandItems::SetCaption(int code, const std::string& caption) {
  const QString text = QString::fromStdString(caption);
  for (QAction* action : Find(code)) action->setText(text);
}

void TCommandItems::SetHint(int code, const std::string& hint) {
  const QString text = QString::fromStdString(hint);
  for (QAction* action : Find(code)) {
    action->setStatusTip(text);
    action->setToolTip(text);
  }
}

void TCommandItems::SetCommandState(int group, int item, bool checked, bool enabled) {
  for (QAction* action : Find(EncodeMessageOffset(group, item))) {
    action->setEnabled(enabled);
    // An unchecked state does not turn a plain item into a checkable one; it only clears an item
    // that already is.
    if (checked) action->setCheckable(true);
    if (action->isCheckable()) action->setChecked(checked);
  }
}

}  // namespace qv
