#include "controls/qv_octal.h"

#include "foundation/standard_helpers.h"
#include "grids/grid_manager.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

constexpr int kOctalDigits = 3;
constexpr std::int32_t kOctalLimit = 511;

}  // namespace

TQvOctal::TQvOctal(TColumnComponent* column, TQvConfiguration* configuration) : TQvEdit(column, configuration) {
  formats_display_ = true;
}

TOctalEdit* TQvOctal::OctalEdit() const { return dynamic_cast<TOctalEdit*>(inner_.data()); }

bool TQvOctal::CreateControl() {
  SetUpdating(true);
  try {
    TQvEdit::CreateControl();
  } catch (...) {
    SetUpdating(false);
    throw;
  }
  SetUpdating(false);
  return inner_ != nullptr;
}

std::string TQvOctal::GetValueText() {
  TOctalEdit* edit = OctalEdit();
  if (!edit || edit->IsEmpty()) return {};
  return std::to_string(edit->GetRadixValue());
}

void TQvOctal::SetValueText(const char* text) {
  if (!inner_) CreateControl();
  TOctalEdit* edit = OctalEdit();
  if (!edit) return;
  if (text && *text) {
    std::int32_t value = 0;
    if (!TryStrToInt(text, value) || value < 0 || value > kOctalLimit)
      throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    edit->SetRadixValue(value);
  } else {
    edit->Masked().SetEditText(std::u32string());
  }
  SetModified(false);
}

std::string TQvOctal::FormatDisplayValue(const std::string& text) {
  if (text.empty() || !Validate()) return text;
  if (TGridManager* grid = GetGridManager(); grid && grid->State() == gmQuery) return text;
  const std::int32_t value = StrToIntLax(text);
  if (value < 0 || value > kOctalLimit) return text;
  return IntToRadixText(value, true, kOctalDigits, "", 8);
}

void TQvOctal::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  if (SendGridKey(sender, key, shift, true, false)) return;
  // Up and Down stay in the edit too.
  if (auto* edit = dynamic_cast<TOurEdit*>(sender)) edit->PendingKey = 0;
}

}  // namespace qv
