/*
 * Builds one modeless dialog in two shapes, Find or Replace, and turns its controls into option
 * bits. A press on a search or replace button goes through Fire, which records the button's bit
 * and then calls OnFind or OnReplace with the dialog itself. The callback reads the texts and
 * Options() back from it, so the controls are the only store of the search settings. Each change
 * of the pattern text decides again which of those buttons can be pressed.
 */
#include "notebook/find_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/messages/messages.h"

namespace qv {

TFindDialog::TFindDialog(QWidget* owner, bool replace, unsigned options) : QDialog(owner), replace_(replace) {
  setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
  setModal(false);
  auto* layout = new QHBoxLayout(this);
  auto* fields = new QGridLayout;
  layout->addLayout(fields, 1);
  auto* find_label = new QLabel(QStringLiteral("Fi&nd what:"), this);
  FindEdit = new QLineEdit(this);
  FindEdit->setObjectName("FindEdit");
  find_label->setBuddy(FindEdit);
  fields->addWidget(find_label, 0, 0);
  fields->addWidget(FindEdit, 0, 1);
  // Counts the grid rows used so far, so the boxes close up to the pattern field when there is no
  // replacement field.
  int row = 1;
  if (replace) {
    auto* replace_label = new QLabel(QStringLiteral("Re&place with:"), this);
    ReplaceEdit = new QLineEdit(this);
    ReplaceEdit->setObjectName("ReplaceEdit");
    replace_label->setBuddy(ReplaceEdit);
    fields->addWidget(replace_label, row, 0);
    fields->addWidget(ReplaceEdit, row, 1);
    ++row;
  }
  WholeWordBox = new QCheckBox(QStringLiteral("Match &whole word only"), this);
  WholeWordBox->setObjectName("WholeWordBox");
  MatchCaseBox = new QCheckBox(QStringLiteral("Match &case"), this);
  MatchCaseBox->setObjectName("MatchCaseBox");
  fields->addWidget(WholeWordBox, row++, 0, 1, 2);
  fields->addWidget(MatchCaseBox, row++, 0, 1, 2);
  auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
  auto* direction_layout = new QHBoxLayout(direction);
  UpButton = new QRadioButton(QStringLiteral("&Up"), direction);
  UpButton->setObjectName("UpButton");
  DownButton = new QRadioButton(QStringLiteral("&Down"), direction);
  DownButton->setObjectName("DownButton");
  direction_layout->addWidget(UpButton);
  direction_layout->addWidget(DownButton);
  fields->addWidget(direction, row++, 0, 1, 2);
  // The Replace dialog searches forward only.
  direction->setVisible(!replace && !(options & FindBit(frHideUpDown)));
  // Hiding or disabling a box leaves its check state alone: Options() still reports a hidden box
  // that the initial bits checked.
  WholeWordBox->setVisible(!(options & FindBit(frHideWholeWord)));
  MatchCaseBox->setVisible(!(options & FindBit(frHideMatchCase)));
  WholeWordBox->setEnabled(!(options & FindBit(frDisableWholeWord)));
  MatchCaseBox->setEnabled(!(options & FindBit(frDisableMatchCase)));
  direction->setEnabled(!(options & FindBit(frDisableUpDown)));
  (options & FindBit(frDown) || replace ? DownButton : UpButton)->setChecked(true);
  MatchCaseBox->setChecked(options & FindBit(frMatchCase));
  WholeWordBox->setChecked(options & FindBit(frWholeWord));

  auto* buttons = new QVBoxLayout;
  layout->addLayout(buttons);
  FindNextButton = new QPushButton(QStringLiteral("&Find Next"), this);
  FindNextButton->setObjectName("FindNextButton");
  FindNextButton->setDefault(true);
  buttons->addWidget(FindNextButton);
  if (replace) {
    ReplaceButton = new QPushButton(QStringLiteral("&Replace"), this);
    ReplaceButton->setObjectName("ReplaceButton");
    ReplaceAllButton = new QPushButton(QStringLiteral("Replace &All"), this);
    ReplaceAllButton->setObjectName("ReplaceAllButton");
    buttons->addWidget(ReplaceButton);
    buttons->addWidget(ReplaceAllButton);
    connect(ReplaceButton, &QPushButton::clicked, this, [this] { Fire(FindBit(frReplace)); });
    connect(ReplaceAllButton, &QPushButton::clicked, this, [this] { Fire(FindBit(frReplaceAll)); });
  }
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  CancelButton->setObjectName("CancelButton");
  buttons->addWidget(CancelButton);
  buttons->addStretch();
  connect(FindNextButton, &QPushButton::clicked, this, [this] { Fire(FindBit(frFindNext)); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // Connected before the explicit UpdateButtons() below, which is still needed because an empty
  // new field has sent no change signal.
  connect(FindEdit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  UpdateButtons();
  FindEdit->setFocus();
}

QString TFindDialog::FindText() const { return FindEdit->text(); }

void TFindDialog::SetFindText(const QString& text) { FindEdit->setText(text); }

// ReplaceEdit exists only in the Replace dialog; a Find dialog answers with an empty string.
QString TFindDialog::ReplaceText() const { return ReplaceEdit ? ReplaceEdit->text() : QString(); }

unsigned TFindDialog::Options() const {
  // Starts from the last button's bit, 0 before any press. Find Next with Down and Match case
  // checked gives 2 | 1 | 32 = 35.
  unsigned options = pressed_;
  if (DownButton->isChecked()) options |= FindBit(frDown);
  if (MatchCaseBox->isChecked()) options |= FindBit(frMatchCase);
  if (WholeWordBox->isChecked()) options |= FindBit(frWholeWord);
  return options;
}

void TFindDialog::Fire(unsigned pressed) {
  // Must be set before the callback runs, since the callback learns through Options() which button
  // was pressed, and OnReplace serves both Replace and Replace All.
  pressed_ = pressed;
  try {
    if (pressed == FindBit(frFindNext)) {
      if (OnFind) OnFind(*this);
    } else if (OnReplace) {
      OnReplace(*this);
    }
  } catch (...) {
    // Exceptions stop here and are reported, because Fire runs inside a Qt signal and they must
    // not travel through Qt's event loop.
    ReportMessageException(nullptr, std::current_exception());
  }
}

void TFindDialog::UpdateButtons() {
  const bool any = !FindEdit->text().isEmpty();
  FindNextButton->setEnabled(any);
  // The two replace buttons are null in a Find dialog.
  if (ReplaceButton) ReplaceButton->setEnabled(any);
  if (ReplaceAllButton) ReplaceAllButton->setEnabled(any);
}

}  // namespace qv
