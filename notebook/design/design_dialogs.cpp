/*
 * Builds the dialogs from shared helpers for radio groups, digit edits and button rows, and checks
 * the numbers before closing. Radio ids follow the order of the item lists, so CheckedItem gives
 * an index from 0. Key presses are filtered as they arrive, but the text is parsed again on
 * closing because pasted text skips the digit test. TSizeForm checks in accept, TGridOptions in
 * done, which decides whether Cancel is checked too.
 */
#include "notebook/design/design_dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <charconv>

#include "foundation/modal_message.h"

namespace qv::design {
namespace {

QFont DialogFont() {
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  font.setBold(true);
  return font;
}

QGroupBox* RadioGroup(QWidget* parent, const char* title, std::initializer_list<const char*> items,
                      QButtonGroup& group) {
  auto* box = new QGroupBox(QString::fromUtf8(title), parent);
  auto* layout = new QVBoxLayout(box);
  int id = 0;
  for (const char* item : items) {
    auto* button = new QRadioButton(QString::fromUtf8(item), box);
    // The id is the item's place in the list, so reordering a list changes what CheckedItem
    // returns. TSizeForm::accept relies on "Width:" and "Height:" being the fourth item, id 3.
    group.addButton(button, id++);
    layout->addWidget(button);
  }
  return box;
}

QLineEdit* DigitsEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->installEventFilter(new TDigitsOnly(edit));
  return edit;
}

// The whole number an edit holds, or false.
bool WholeNumber(const QLineEdit* edit, long long& value) {
  const std::string text = edit->text().toStdString();
  if (text.empty()) return false;
  // Parsing stops at the first character that does not fit, so "12a" fails the end test, and a
  // number too large for long long fails with an error. A leading minus is accepted: "-5" gives
  // -5, so callers must test the range themselves.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// ok_first only swaps the places of the buttons; OK is the default either way. The connection to
// QDialog::accept is a virtual call and so reaches TSizeForm::accept.
void OkCancel(QDialog& dialog, QBoxLayout& row, QPushButton*& ok, QPushButton*& cancel, bool ok_first) {
  ok = new QPushButton("OK", &dialog);
  cancel = new QPushButton("Cancel", &dialog);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  row.addStretch();
  row.addWidget(ok_first ? ok : cancel);
  row.addWidget(ok_first ? cancel : ok);
}

}  // namespace

int CheckedItem(const QButtonGroup& group) { return group.checkedId(); }

// True swallows the key, false hands it to the edit. The switch comes before the modifier test, so
// Backspace is swallowed with Ctrl held too.
bool TDigitsOnly::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return false;
    case Qt::Key_Backspace: return true;
    default: break;
  }
  // Keys that type no character (the arrows, Delete, Ctrl+A) stay with the edit.
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = key->text();
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) continue;
    if (c < '0' || c > '9') return true;
  }
  return false;
}

TAlignmentForm::TAlignmentForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Alignment");
  setFont(DialogFont());
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  groups->addWidget(RadioGroup(
      this, " Horizontal ", {"No Change", "Left Sides", "Centers", "Right Sides", "Space Equally", "Center in window"},
      HorizontalAlignment));
  groups->addWidget(RadioGroup(this, " Vertical ",
                               {"No Change", "Tops", "Centers", "Bottoms", "Space Equally", "Center in window"},
                               VerticalAlignment));
  layout->addLayout(groups);
  auto* buttons = new QHBoxLayout;
  OkCancel(*this, *buttons, OKButton, CancelButton, true);
  layout->addLayout(buttons);
}

// A choice made before the dialog shows is lost, since each show goes back to "No Change", the
// button with id 0.
void TAlignmentForm::showEvent(QShowEvent* event) {
  HorizontalAlignment.button(0)->setChecked(true);
  VerticalAlignment.button(0)->setChecked(true);
  QDialog::showEvent(event);
}

TSizeForm::TSizeForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Size");
  setFont(DialogFont());
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  QGroupBox* width =
      RadioGroup(this, " Width ", {"No Change", "Shrink to smallest", "Grow to largest", "Width:"}, HorizontalSize);
  SizeWidth = DigitsEdit(width);
  width->layout()->addWidget(SizeWidth);
  QGroupBox* height =
      RadioGroup(this, " Height ", {"No Change", "Shrink to smallest", "Grow to largest", "Height:"}, VerticalSize);
  SizeHeight = DigitsEdit(height);
  height->layout()->addWidget(SizeHeight);
  groups->addWidget(width);
  groups->addWidget(height);
  layout->addLayout(groups);
  auto* buttons = new QHBoxLayout;
  OkCancel(*this, *buttons, OKButton, CancelButton, false);
  layout->addLayout(buttons);
}

void TSizeForm::showEvent(QShowEvent* event) {
  HorizontalSize.button(0)->setChecked(true);
  VerticalSize.button(0)->setChecked(true);
  SizeWidth->setText("0");
  SizeHeight->setText("0");
  QDialog::showEvent(event);
}

// A wrong entry returns before QDialog::accept, which keeps the dialog open with the focus in that
// edit. An edit counts only while its radio button, id 3, is chosen. The "0" set by showEvent
// parses but is refused as not greater than 0.
void TSizeForm::accept() {
  const auto refuse = [](QLineEdit* edit, const char* text) {
    ModalShowMessage(text);
    edit->setFocus(Qt::OtherFocusReason);
  };
  long long value = 0;
  if (CheckedItem(HorizontalSize) == 3) {
    if (!WholeNumber(SizeWidth, value)) return refuse(SizeWidth, "Invalid width entry.  Please re-enter.");
    if (value <= 0) return refuse(SizeWidth, "Width must be greater than 0");
  }
  if (CheckedItem(VerticalSize) == 3) {
    if (!WholeNumber(SizeHeight, value)) return refuse(SizeHeight, "Invalid height entry.  Please re-enter.");
    if (value <= 0) return refuse(SizeHeight, "Height must be greater than 0");
  }
  QDialog::accept();
}

TGridOptions::TGridOptions(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Grid Options");
  QFont font("System");
  font.setPixelSize(13);
  setFont(font);
  auto* layout = new QVBoxLayout(this);
  VisibleGrid = new QCheckBox("Show Grid", this);
  layout->addWidget(VisibleGrid);
  layout->addWidget(RadioGroup(this, " Grid Marker ", {"&Small Dots", "Large &Dots", "&Lines"}, GridMarker));
  auto* size = new QGroupBox(" Grid Size ", this);
  auto* grid = new QGridLayout(size);
  XStep = DigitsEdit(size);
  YStep = DigitsEdit(size);
  grid->addWidget(new QLabel("X Increment:", size), 0, 0);
  grid->addWidget(XStep, 0, 1);
  grid->addWidget(new QLabel("Y Increment:", size), 1, 0);
  grid->addWidget(YStep, 1, 1);
  layout->addWidget(size);
  auto* buttons = new QHBoxLayout;
  OkCancel(*this, *buttons, OKButton, CancelButton, true);
  layout->addLayout(buttons);
}

// The order of the tests picks the message: x "0" with y empty gives the X message, while x empty
// with y "0" gives the invalid entry one.
std::string TGridOptions::EntryError() const {
  long long x = 0, y = 0;
  const bool x_whole = WholeNumber(XStep, x);
  const bool y_whole = WholeNumber(YStep, y);
  if (x_whole && x <= 0) return "X increment must be greater than 0";
  if (x_whole && y_whole && y <= 0) return "Y increment must be greater than 0";
  if (!x_whole || !y_whole) return "Invalid increment entry - please re-enter";
  return {};
}

// QDialog's accept and reject both end here, so a wrong entry holds back Cancel and Escape as
// well. The constructor leaves the step edits empty, which EntryError refuses, so the caller
// should fill them before showing the dialog.
void TGridOptions::done(int result) {
  const std::string error = EntryError();
  if (!error.empty()) {
    ModalShowMessage(error);
    return;
  }
  QDialog::done(result);
}

}  // namespace qv::design
