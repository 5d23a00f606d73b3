#include "controls/qv_combo_box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

#include "controls/beep.h"

namespace qv {

namespace {

// The list's items, drawn by the combo box itself at a fixed height.
class TQvComboDelegate : public QStyledItemDelegate {
public:
  explicit TQvComboDelegate(TQvComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette& palette = combo_->palette();
    painter->save();
    painter->setFont(combo_->font());
    painter->setBrush(selected ? palette.highlight() : palette.base());
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    combo_->DrawItem(*painter, index.isValid() ? index.row() : -1, option.rect, selected);
    if (option.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      focus.rect = option.rect;
      focus.palette = palette;
      combo_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, combo_);
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(0, ItemHeight(*combo_));
  }

  static int ItemHeight(const QComboBox& combo) { return combo.fontMetrics().height() + 2; }

private:
  TQvComboBox* combo_;
};

}  // namespace

TQvComboBox::TQvComboBox(QWidget* parent) : QComboBox(parent), hint_window_(std::make_unique<QLabel>()) {
  hint_window_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  hint_window_->setFrameShape(QFrame::Box);
  hint_window_->setAutoFillBackground(true);
  setItemDelegate(new TQvComboDelegate(this));
  WatchPopup();
  // The choice while the list is open follows the selection.
  QObject::connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
    SavedItemIndex = currentIndex();
    HideHint();
  });
  QObject::connect(this, &QComboBox::activated, this, [this](int) {
    // Qt confirms the choice after the list has closed, which has applied it already.
    if (popup_open_) SavedItemIndex = currentIndex();
    HideHint();
  });
  QObject::connect(this, &QComboBox::highlighted, this, [this](int index) {
    if (index >= 0 && view()) UpdateHint(index, view()->visualRect(model()->index(index, modelColumn())));
  });
}

TQvComboBox::~TQvComboBox() = default;

void TQvComboBox::WatchPopup() {
  if (QAbstractItemView* list = view()) {
    list->installEventFilter(this);
    list->window()->installEventFilter(this);
  }
}

bool TQvComboBox::DroppedDown() const { return popup_open_ && view() && view()->isVisible(); }

void TQvComboBox::DrawItem(QPainter& canvas, int index, const QRect& rect, bool selected) {
  canvas.fillRect(rect, canvas.brush());
  if (index < 0) return;
  const QString text = itemText(index);
  if (!text.isEmpty() || !SeparatorItems) {
    const QFontMetrics metrics(canvas.font());
    canvas.drawText(rect.left() + 2, rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent(), text);
  } else {
    // An etched line across the middle: a dark line over a light one.
    const int middle = rect.top() + rect.height() / 2;
    canvas.save();
    canvas.setPen(palette().color(QPalette::Dark));
    canvas.drawLine(rect.left() + 2, middle, rect.right() - 2, middle);
    canvas.setPen(palette().color(QPalette::Light));
    canvas.drawLine(rect.left() + 2, middle + 1, rect.right() - 2, middle + 1);
    canvas.restore();
  }
  if (selected) UpdateHint(index, rect);
}

void TQvComboBox::UpdateHint(int index, const QRect& rect) {
  const QString text = itemText(index);
  const int item_height = TQvComboDelegate::ItemHeight(*this);
  const int visible = std::max(1, std::min(count(), maxVisibleItems()));
  const bool too_wide = fontMetrics().horizontalAdvance(text) > rect.width();
  if (!too_wide || rect.top() < 0 || visible * item_height + height() + 2 < rect.bottom() || !DroppedDown()) {
    HideHint();
    return;
  }
  const QScreen* screen = this->screen();
  const int max_width = (screen ? screen->geometry().width() : 1024) - 16;
  hint_window_->setFont(font());
  hint_window_->setMaximumWidth(max_width);
  hint_window_->setText(text);
  hint_window_->adjustSize();
  const QPoint at = view()->viewport()->mapToGlobal(rect.topLeft()) + QPoint(0, item_height + 4);
  hint_window_->move(at);
  hint_window_->show();
}

void TQvComboBox::HideHint() {
  if (hint_window_) hint_window_->hide();
}

void TQvComboBox::showPopup() {
  SavedItemIndex = currentIndex();
  popup_open_ = true;
  QComboBox::showPopup();
  // The list is as wide as the box; a wider item shows in the hint window.
  if (QWidget* popup = view() ? view()->window() : nullptr; popup && popup->width() > width())
    popup->resize(width(), popup->height());
}

void TQvComboBox::hidePopup() {
  QComboBox::hidePopup();
  CloseUp();
}

void TQvComboBox::CloseUp() {
  if (!popup_open_) return;
  popup_open_ = false;
  if (!KeepIndexOnCloseUp) {
    const int saved = SavedItemIndex;
    if (saved != currentIndex()) setCurrentIndex(saved);
    SavedItemIndex = -1;
  }
  HideHint();
}

void TQvComboBox::Clear() {
  if (QLineEdit* edit = lineEdit()) {
    edit->del();
    edit->deselect();
  }
  if (OnClear) OnClear();
}

bool TQvComboBox::RefusesKey(const QKeyEvent& key) const {
  const QString text = key.text();
  if (text.isEmpty()) return false;
  switch (text[0].unicode()) {
    case 0:
    case 8:
    case 9:
    case 10:
    case 27: return false;
    default: return true;
  }
}

void TQvComboBox::keyPressEvent(QKeyEvent* event) {
  // Enter is the field's and the grid's, not the box's: no completion and no key event.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->ignore();
    return;
  }
  if (ReadOnly && RefusesKey(*event)) {
    Beep();
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

bool TQvComboBox::eventFilter(QObject* watched, QEvent* event) {
  // The list may close without hidePopup (Escape, a click outside): the close-up all the same.
  if (view() && watched == view()->window() && event->type() == QEvent::Hide) CloseUp();
  const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
  if (popup_open_ && watched == view() && key) {
    // Enter and Escape in the open list keep the highlighted item (the list may close on the
    // shortcut check that comes before the key).
    const int code = static_cast<QKeyEvent*>(event)->key();
    if (code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_Escape)
      SavedItemIndex = view()->currentIndex().row();
  }
  return QComboBox::eventFilter(watched, event);
}

}  // namespace qv
