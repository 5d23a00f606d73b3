#include "controls/qv_phone.h"

#include "controls/mask_text.h"
#include "platform/rtl/text.h"
#include "script/engine/ovra_eval.h"

namespace qv {

TQvPhone::TQvPhone(TColumnComponent* column, TQvConfiguration* configuration)
    : TQvEditWithBtn(column, configuration), phone_format_(column ? column->GetFormat() : std::string()) {
  SetButtonIcon("PHONE");
  OnCellButtonClick = [this](QObject*, int, int, int, const TRect&, QWidget*, const std::string& stored_text) {
    DialValue(stored_text);
  };
  formats_display_ = true;
}

TPhoneEdit* TQvPhone::PhoneEdit() const { return dynamic_cast<TPhoneEdit*>(inner_.data()); }

bool TQvPhone::CreateControl() {
  SetUpdating(true);
  try {
    TQvEditWithBtn::CreateControl();
    if (TPhoneEdit* edit = PhoneEdit()) {
      edit->setReadOnly(ReadOnly());
      edit->SetPhoneFormat(phone_format_, Validate());
    }
  } catch (...) {
    SetUpdating(false);
    throw;
  }
  SetUpdating(false);
  return inner_ != nullptr;
}

bool TQvPhone::Parse(std::string& text, std::string& digits, bool check, bool drop_tail) const {
  std::string message;
  if (TPhoneEdit* edit = PhoneEdit())
    return edit->ParsePhoneNumber(text, digits, check, drop_tail, phone_format_, message);
  return ParsePhoneText(text, digits, check, drop_tail, phone_format_.empty() ? kDefaultPhoneFormat : phone_format_,
                        message);
}

std::string TQvPhone::GetValueText() {
  TPhoneEdit* edit = PhoneEdit();
  if (!edit) return {};
  std::string text = edit->MaskedText(), digits;
  Parse(text, digits, Validate(), false);
  if (!phone_format_.empty() && !MaskSavesLiterals(phone_format_)) return Trim(digits);
  return Trim(text);
}

void TQvPhone::SetValueText(const char* text) {
  if (!inner_) CreateControl();
  TPhoneEdit* edit = PhoneEdit();
  if (!edit) return;
  edit->SetPhoneValue(text ? text : "");
  SetModified(false);
}

std::string TQvPhone::FormatDisplayValue(const std::string& text) {
  std::string shown = text, digits;
  Parse(shown, digits, false, false);
  // The layout ends where the number does; a literal after it shows nothing.
  return Trim(shown);
}

void TQvPhone::SetValidate(bool validate) {
  TQvEditWithBtn::SetValidate(validate);
  if (TPhoneEdit* edit = PhoneEdit()) edit->SetPhoneFormat(phone_format_, validate);
}

void TQvPhone::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (enter && (shift & Qt::AltModifier)) {
    // Alt+Enter dials (the button edit's field action).
    TQvEditWithBtn::InternalOnKeyDown(sender, key, shift);
    return;
  }
  SendGridKey(sender, key, shift, true);
}

void TQvPhone::ExitField(QWidget* sender) {
  TPhoneEdit* edit = PhoneEdit();
  if (Validate() && edit && !edit->ValidatePhone(true)) {
    edit->setFocus(Qt::OtherFocusReason);
    throw CancelException("Restart Editor", "qvdesk");
  }
  TQvEditWithBtn::ExitField(sender);
}

void TQvPhone::DialValue(const std::string& stored_text) {
  std::string number = stored_text, digits;
  Parse(number, digits, Validate(), true);
  DialPhone(number, "", "", "");
}

}  // namespace qv
