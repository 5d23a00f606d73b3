#include "controls/qv_number.h"

#include <exception>

#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "script/engine/ovra_eval.h"

namespace qv {

namespace {

// Raises the editor's update counter for a scope: changes of the text are no user's edits.
class TUpdating {
public:
  explicit TUpdating(TQvBaseControl& editor) : editor_(editor) { editor_.SetUpdating(true); }
  ~TUpdating() { editor_.SetUpdating(false); }
  TUpdating(const TUpdating&) = delete;
  TUpdating& operator=(const TUpdating&) = delete;

private:
  TQvBaseControl& editor_;
};

}  // namespace

TQvNumber::TQvNumber(TColumnComponent* column, TQvConfiguration* configuration) : TQvEdit(column, configuration) {
  if (column) number_format_ = column->GetFormat();
  formats_display_ = true;
  SetAlignment(kAlignRight);
}

TNumberEdit* TQvNumber::NumberEdit() const { return dynamic_cast<TNumberEdit*>(inner_.data()); }

bool TQvNumber::CreateControl() {
  TUpdating updating(*this);
  const bool made = TQvEdit::CreateControl();
  if (TNumberEdit* edit = NumberEdit()) {
    edit->SetPercent(percent_);
    edit->SetCurrency(currency_);
    // A format the edit refuses goes to the caller, once the edit has every mode.
    std::exception_ptr refused;
    try {
      edit->SetNumberFormat(number_format_);
    } catch (const std::exception&) {
      refused = std::current_exception();
    }
    edit->SetNumeric(Validate());
    // Limits out of order are the configuration's fault: told once, as the edit is made, and
    // the field works on without limits instead of forcing every value to one bound.
    const std::string rule = ColumnComponent() ? ColumnComponent()->ValidationRule() : std::string();
    try {
      edit->SetLimit(rule);
    } catch (const std::exception& e) {
      ReportConfigurationError(Configuration(), "TQvNumber.CreateControl: " + std::string(e.what()) +
                                                    " (ValidationRule \"" + rule + "\" of column " +
                                                    ColumnComponent()->ComponentName() + ")");
    }
    if (refused) std::rethrow_exception(refused);
  }
  return made;
}

void TQvNumber::SetPercent(bool on) {
  percent_ = on;
  if (TNumberEdit* edit = NumberEdit()) edit->SetPercent(on);
}

void TQvNumber::SetCurrency(bool on) {
  currency_ = on;
  if (TNumberEdit* edit = NumberEdit()) edit->SetCurrency(on);
}

std::string TQvNumber::GetValueText() {
  TNumberEdit* edit = NumberEdit();
  if (!edit || edit->text().isEmpty()) return {};
  return edit->GetStoredValue();
}

void TQvNumber::SetValueText(const char* text) {
  if (TNumberEdit* edit = NumberEdit()) edit->SetStoredValue(text ? text : "");
  SetModified(false);
}

std::string TQvNumber::FormatDisplayValue(const std::string& text) {
  if (!Validate()) return text;
  if (!inner_) CreateControl();
  TNumberEdit* edit = NumberEdit();
  return edit ? edit->StoredToText(text, false) : text;
}

void TQvNumber::SetValidate(bool validate) {
  TQvEdit::SetValidate(validate);
  if (TNumberEdit* edit = NumberEdit()) edit->SetNumeric(validate);
}

void TQvNumber::SetFormat(const std::string& format) {
  number_format_ = format;
  if (!inner_) CreateControl();
  TUpdating updating(*this);
  if (TNumberEdit* edit = NumberEdit()) edit->SetNumberFormat(format);
}

void TQvNumber::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  SendGridKey(sender, key, shift, true);
}

void TQvNumber::EnterField(QWidget* sender) {
  if (!ExitFailed())
    if (TNumberEdit* edit = NumberEdit()) {
      // The plain form of the number is no change of the value.
      TUpdating updating(*this);
      edit->BeginEntry();
    }
  TQvEdit::EnterField(sender);
}

void TQvNumber::ExitField(QWidget* sender) {
  if (TNumberEdit* edit = NumberEdit()) {
    try {
      // The edit says itself whether leaving changed the text.
      TUpdating updating(*this);
      edit->EndEntry();
    } catch (const std::exception& e) {
      // The user stays in the field with the text as typed.
      ModalShowMessage(e.what());
      SetModified(true);
      throw CancelException("Restart Editor", "qvdesk");
    }
  }
  TQvEdit::ExitField(sender);
}

}  // namespace qv
