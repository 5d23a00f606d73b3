#include "controls/qv_primary.h"

#include "foundation/modal_message.h"
#include "grids/base/btm_ctrl.h"
#include "grids/grid_manager.h"
#include "platform/rtl/text.h"

namespace qv {

int TQvPrimary::MarkColumn() const {
  TGridManager* grid = GetGridManager();
  TColumnComponent* column = ColumnComponent();
  return grid && column ? grid->GetColumnIndex(column->SourceColumnName()) : -1;
}

bool TQvPrimary::IsMarked(const std::string& cell) const {
  if (TrueValue.size() == 1) return !cell.empty() && SameText(cell.substr(0, 1), TrueValue);
  return SameText(cell, TrueValue);
}

void TQvPrimary::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  if (key == Qt::Key_Escape) SetModified(false);
  TQvCheck::InternalOnKeyDown(sender, key, shift);
}

void TQvPrimary::ExitField(QWidget* sender) {
  unmark_pending_ = false;
  TGridManager* grid = GetGridManager();
  if (!grid) return;
  TBitmapCheck* box = CheckBox();
  const int col = MarkColumn();
  if (box && col >= 0 && grid->State() != gmQuery && Validate()) {
    const int current = grid->GetCurrentRecord();
    if (box->State() == 1) {
      if (GetModified()) {
        unmark_pending_ = true;
        marked_record_ = current;
      }
    } else if (current >= 0 && IsMarked(grid->GetCellText(col, current))) {
      ModalMessageDlg(grid->GetRecordCount() == 1
                          ? "This is the only record.  There must be at least one record marked."
                          : "There must be at least one record marked.  Please mark another record instead of "
                            "unmarking this record.",
                      mtError, MsgDlgButton(mbOK));
      box->SetState(1);
    }
  }
  TQvCheck::ExitField(sender);
}

void TQvPrimary::FieldStored(QWidget* sender) {
  TQvCheck::FieldStored(sender);
  if (!unmark_pending_) return;
  unmark_pending_ = false;
  TGridManager* grid = GetGridManager();
  const int col = MarkColumn();
  if (!grid || col < 0) return;
  const int records = grid->RowCount() - grid->TitleOffset - 1;
  for (int record = 0; record < records; ++record) {
    if (record == marked_record_) continue;
    if (!SameText(grid->GetCellText(col, record), FalseValue)) grid->SetCell(col, record, FalseValue.c_str());
  }
}

}  // namespace qv
