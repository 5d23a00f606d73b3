#pragma once
// TQvOctal: the field editor of "octal" columns. The database holds a whole number as decimal
// text; the editor shows and takes it as three octal digits (TOctalEdit). An empty value stays
// empty until the user types. Grid cells show the octal text whether or not the editor was
// used yet; a stored value outside 0..511 shows as its decimal text (and does not load).

#include "controls/base_conv.h"
#include "controls/qv_edit.h"

namespace qv {

class TQvOctal : public TQvEdit {
public:
  TQvOctal(TColumnComponent* column, TQvConfiguration* configuration);

  bool CreateControl() override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  std::string FormatDisplayValue(const std::string& text) override;
  TOctalEdit* OctalEdit() const;

protected:
  // The decimal text of the edit's number; empty while the edit holds no digit.
  std::string GetValueText() override;
  // Raises EConvertError for a value that is not a whole decimal number in 0..511.
  void SetValueText(const char* text) override;
  TOurEdit* MakeEdit() override { return new TOctalEdit(this); }
};

}  // namespace qv
