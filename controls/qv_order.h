#pragma once
// TQvOrder: the field editor of "order" columns, a sequence number 1..n within the rows of a
// grid. A spin editor limited to 1 and the highest number present; when the user moves a row
// to another number, the rows between take the freed places once the edited row's new number
// has been stored, so the sequence stays without gaps or duplicates.

#include "controls/qv_spin.h"

namespace qv {

class TQvOrder : public TQvSpin {
public:
  TQvOrder(TColumnComponent* column, TQvConfiguration* configuration) : TQvSpin(column, configuration) {}

  bool CreateControl() override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  // The number when the field was entered.
  std::int32_t EntryValue = 0;

protected:
  void SetValueText(const char* text) override;
  void EnterField(QWidget* sender) override;
  // Refuses a number outside the limits.
  void ExitField(QWidget* sender) override;
  // Renumbers the other rows once the edited row holds its new number.
  void FieldStored(QWidget* sender) override;

private:
  // The greatest number of the current column over the records not marked deleted, from `start`.
  std::int32_t HighestNumber(std::int32_t start);
  // The current column (display index) and the edited record, or -1.
  int CurrentColumn() const;

  bool renumber_pending_ = false;
  std::int32_t moved_from_ = 0;
  std::int32_t moved_to_ = 0;
  int moved_record_ = -1;
};

}  // namespace qv
