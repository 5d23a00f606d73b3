#include "controls/qv_order.h"

#include "foundation/modal_message.h"
#include "grids/grid_manager.h"
#include "script/engine/ovra_eval.h"

namespace qv {

int TQvOrder::CurrentColumn() const {
  TGridManager* grid = GetGridManager();
  return grid ? grid->Col() - grid->IndicatorOffset : -1;
}

std::int32_t TQvOrder::HighestNumber(std::int32_t start) {
  TGridManager* grid = GetGridManager();
  std::int32_t highest = start;
  const int col = CurrentColumn();
  if (!grid || col < 0) return highest;
  const int records = grid->RowCount() - grid->TitleOffset - 1;
  for (int record = 0; record < records; ++record) {
    if (grid->GetRecordDeleted(record)) continue;
    highest = std::max(highest, grid->GetAsInteger(col, record));
  }
  return highest;
}

bool TQvOrder::CreateControl() {
  SetUpdating(true);
  struct TRestore {
    TQvOrder& editor;
    ~TRestore() { editor.SetUpdating(false); }
  } restore{*this};
  const bool made = TQvSpin::CreateControl();
  if (SpinEdit()) SpinEdit()->MinValue = 1;
  return made;
}

void TQvOrder::SetValueText(const char* text) {
  if (SpinEdit()) SpinEdit()->MaxValue = GetGridManager() ? HighestNumber(-1) : -1;
  TQvSpin::SetValueText(text);
}

void TQvOrder::EnterField(QWidget* sender) {
  if (TVdSpinEdit* spin = SpinEdit()) {
    EntryValue = spin->Value();
    spin->MaxValue = HighestNumber(1);
  }
  renumber_pending_ = false;
  TQvSpin::EnterField(sender);
}

void TQvOrder::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  if (key == Qt::Key_Escape) SetModified(false);
  TQvSpin::InternalOnKeyDown(sender, key, shift);
}

void TQvOrder::ExitField(QWidget* sender) {
  renumber_pending_ = false;
  TGridManager* grid = GetGridManager();
  TVdSpinEdit* spin = SpinEdit();
  if (grid && spin && Validate() && GetModified()) {
    const std::int32_t value = spin->Value();
    if (value < spin->MinValue || value > spin->MaxValue) {
      ModalShowMessage("The value must be between the minimum value of " + std::to_string(spin->MinValue) +
                       " to the maximum value of " + std::to_string(spin->MaxValue));
      spin->setFocus(Qt::OtherFocusReason);
      grid->SetModified(true);
      throw CancelException("Restart Editor", "qvdesk");
    }
    // The other rows move once the edited row holds its new number (FieldStored): a store
    // or an AfterField that refuses the value leaves them as they are.
    renumber_pending_ = value != EntryValue;
    moved_from_ = EntryValue;
    moved_to_ = value;
    moved_record_ = grid->GetCurrentRecord();
  }
  TQvSpin::ExitField(sender);
}

void TQvOrder::FieldStored(QWidget* sender) {
  TQvSpin::FieldStored(sender);
  if (!renumber_pending_) return;
  renumber_pending_ = false;
  TGridManager* grid = GetGridManager();
  const int col = CurrentColumn();
  if (!grid || col < 0) return;
  const std::int32_t low = std::min(moved_from_, moved_to_);
  const std::int32_t high = std::max(moved_from_, moved_to_);
  const std::int32_t step = moved_from_ < moved_to_ ? -1 : 1;
  const int records = grid->RowCount() - grid->TitleOffset - 1;
  for (int record = 0; record < records; ++record) {
    if (record == moved_record_) continue;
    const std::int32_t number = grid->GetAsInteger(col, record);
    if (number >= low && number <= high) grid->SetAsInteger(col, record, number + step);
  }
  EntryValue = moved_to_;
}

}  // namespace qv
