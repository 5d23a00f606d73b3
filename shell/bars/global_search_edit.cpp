/*
 * Key and focus events end in three handlers that share typing_, the flag that decides whether a
 * focus change may replace the text.
 */
#include "shell/bars/global_search_edit.h"

#include <QKeyEvent>

namespace qv {

namespace {
const QString kIdleText = QStringLiteral("Search");
}

TGlobalSearchEdit::TGlobalSearchEdit(QWidget* parent) : QLineEdit(kIdleText, parent) {
  setObjectName("GlobalSearch");
  setMinimumWidth(160);
}

void TGlobalSearchEdit::GlobalSearchKeyDown(QKeyEvent& event) {
  const int key = event.key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) {
    typing_ = true;
    QLineEdit::keyPressEvent(&event);
    return;
  }
  // The text is copied and the edit put back to idle before OnSearch runs, so a callback that
  // moves the focus or reads the edit finds typing already ended. Escape goes through the same
  // reset but drops the copy.
  const std::string text = this->text().toStdString();
  typing_ = false;
  setText(kIdleText);
  event.accept();
  if (key != Qt::Key_Escape && OnSearch) OnSearch(text);
}

void TGlobalSearchEdit::GlobalSearchEnter() {
  if (!typing_) clear();
}

void TGlobalSearchEdit::GlobalSearchExit() {
  if (!typing_) setText(kIdleText);
}

void TGlobalSearchEdit::keyPressEvent(QKeyEvent* event) { GlobalSearchKeyDown(*event); }

void TGlobalSearchEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  GlobalSearchEnter();
}

void TGlobalSearchEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  GlobalSearchExit();
}

}  // namespace qv
