#pragma once
// TQvPhone: the field editor of "phone" columns, a button edit whose inner control is a
// TPhoneEdit. The column's Format is the phone format; the cell button (and Alt+Enter in the
// field) dials the field's value.

#include <string>

#include "controls/edit_with_btn.h"
#include "controls/phone.h"

namespace qv {

class TQvPhone : public TQvEditWithBtn {
public:
  TQvPhone(TColumnComponent* column, TQvConfiguration* configuration);

  bool CreateControl() override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  void SetValidate(bool validate) override;
  // The format is the edit's from the next SetValidate on.
  void SetFormat(const std::string& format) override { phone_format_ = format; }
  std::string FormatDisplayValue(const std::string& text) override;
  const std::string& PhoneFormat() const { return phone_format_; }
  TPhoneEdit* PhoneEdit() const;
  // Dials a stored value (the cell button's action).
  void DialValue(const std::string& stored_text);

protected:
  std::string GetValueText() override;
  void SetValueText(const char* text) override;
  void ExitField(QWidget* sender) override;
  TOurEdit* MakeEdit() override { return new TPhoneEdit(this, Configuration()); }

private:
  // ParsePhoneNumber by PhoneFormat (the edit's format when it is empty, the default before
  // there is an edit).
  bool Parse(std::string& text, std::string& digits, bool check, bool drop_tail) const;

  std::string phone_format_;
};

}  // namespace qv
