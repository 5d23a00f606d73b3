#include "shell/get_dialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "foundation/modal_message.h"
#include "platform/com/variant_convert.h"
#include "shell/modal_state.h"

namespace qv {

const char* const kInvalidInputFormat = "The format of the input is invalid for this data type.";

namespace {

constexpr int kTypeMask = 0x0FFF;
constexpr int kInputPromptMaxLength = 256;

bool RunPrompt(const std::string& question, Variant& value, int type, int max_length) {
  TModalStateGuard modal(ActiveSessionMainWindow());
  TGetDialog dialog(question, value, type);
  if (max_length > 0) dialog.eAnswer->setMaxLength(max_length);
  dialog.adjustSize();
  PlaceOverModalForm(&dialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  value = dialog.Answer();
  return true;
}

}  // namespace

TGetDialog::TGetDialog(const std::string& question, const Variant& value, int type)
    : QDialog(nullptr), target_type_(static_cast<VARTYPE>(type & kTypeMask)) {
  setObjectName(QStringLiteral("GetDialog"));
  setWindowTitle(QStringLiteral("Get Dialog"));
  setWindowModality(Qt::ApplicationModal);

  lQuestion = new QLabel(this);
  lQuestion->setObjectName(QStringLiteral("lQuestion"));
  lQuestion->setTextFormat(Qt::PlainText);
  lQuestion->setWordWrap(true);
  lQuestion->setText(QString::fromStdString(question));

  eAnswer = new QLineEdit(this);
  eAnswer->setObjectName(QStringLiteral("eAnswer"));
  if (type & kAskValueHidden) {
    eAnswer->setEchoMode(QLineEdit::Password);
    UseAsteriskPasswordCharacter(eAnswer);
  }
  if (!value.IsEmpty() && !value.IsNull()) {
    Variant text;
    if (SUCCEEDED(VariantChangeType(text, value, 0, VT_BSTR)))
      eAnswer->setText(QString::fromStdString(text.ToString()));
  }

  bOK = new QPushButton(QStringLiteral("OK"), this);
  bOK->setObjectName(QStringLiteral("bOK"));
  bOK->setDefault(true);
  bCancel = new QPushButton(QStringLiteral("Cancel"), this);
  bCancel->setObjectName(QStringLiteral("bCancel"));
  connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bOK);
  buttons->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lQuestion);
  layout->addWidget(eAnswer);
  layout->addLayout(buttons);

  // About sixty average characters wide; the height follows the question.
  const QFontMetrics metrics(font());
  setMinimumWidth(metrics.averageCharWidth() * 60);
  eAnswer->setFocus(Qt::OtherFocusReason);
}

void TGetDialog::bOKClick() {
  Variant converted;
  if (FAILED(VariantChangeType(converted, Variant(eAnswer->text().toStdString()), 0, target_type_))) {
    ModalShowMessage(kInvalidInputFormat);
    eAnswer->setFocus(Qt::OtherFocusReason);
    return;
  }
  answer_ = std::move(converted);
  accept();
}

bool AskValue(const std::string& question, Variant& value, int type) { return RunPrompt(question, value, type, 0); }

bool AskString(const std::string& question, std::string& answer) {
  Variant value;
  if (!RunPrompt(question, value, VT_STRING, 0)) return false;
  answer = value.ToString();
  return true;
}

}  // namespace qv

namespace qv::shell {

bool InputPrompt(const std::string& prompt, std::string& text) {
  Variant value;
  if (!RunPrompt(prompt, value, VT_STRING, kInputPromptMaxLength)) return false;
  text = value.ToString();
  return true;
}

}  // namespace qv::shell
