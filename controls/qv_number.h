#pragma once
// TQvNumber: the field editor of "number", "percent", "percentage" and "currency" columns, on
// a TNumberEdit: the column's Format is the number format, its ValidationRule the limits. The
// editor formats display values itself (cells show stored values unclamped) and keeps the
// user in the field while the typed text is no number ("Restart Editor").

#include <string>

#include "controls/number.h"
#include "controls/qv_edit.h"

namespace qv {

class TQvNumber : public TQvEdit {
public:
  TQvNumber(TColumnComponent* column, TQvConfiguration* configuration);

  bool CreateControl() override;
  bool IsPlainTextEditor() const override { return false; }
  TNumberEdit* NumberEdit() const;
  const std::string& NumberFormat() const { return number_format_; }
  bool Percent() const { return percent_; }
  bool Currency() const { return currency_; }
  // Store the mode and hand it to the inner edit when there is one.
  void SetPercent(bool on);
  void SetCurrency(bool on);

  std::string FormatDisplayValue(const std::string& text) override;
  void SetValidate(bool validate) override;
  // The column's format changed: the inner edit (made when missing) takes it.
  void SetFormat(const std::string& format) override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;

protected:
  std::string GetValueText() override;
  void SetValueText(const char* text) override;
  void EnterField(QWidget* sender) override;
  void ExitField(QWidget* sender) override;
  TOurEdit* MakeEdit() override { return new TNumberEdit(this); }

private:
  std::string number_format_;
  bool percent_ = false;
  bool currency_ = false;
};

}  // namespace qv
