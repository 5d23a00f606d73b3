#pragma once
// TQvCheck: the field editor of "checkmark" columns. A tri-state check box of the grid's bitmap
// widgets (checked, unchecked, no value) whose states store TrueValue, FalseValue and the empty
// text; the column's Format names the two texts ("Y" and "N" by default). The no-value state
// is offered by a click only in query mode, and only when FalseValue is not empty.

#include "controls/base_control.h"

namespace qv {

class TBitmapCheck;

class TQvCheck : public TQvBaseControl {
public:
  TQvCheck(TColumnComponent* column, TQvConfiguration* configuration);

  bool CreateControl() override;
  void SetValidate(bool validate) override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  void DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) override;
  void PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) override;
  int ClickInCell(TGridManager& grid, const TRect& cell_rect, int x, int y, const std::string& text,
                  bool double_click) override;
  // The check box stays with the editor; it is only hidden.
  void DetachControls() override;
  TBitmapCheck* CheckBox() const;

  // The stored texts of the checked and the unchecked state.
  std::string TrueValue = "Y";
  std::string FalseValue = "N";

protected:
  bool InnerIsBitmapWidget() const override { return true; }
  bool GetInnerModified() override;
  void SetInnerModified(bool modified) override;
  std::string GetValueText() override;
  void SetValueText(const char* text) override;

private:
  // The state a stored text shows: -1 empty, 1 TrueValue, 0 FalseValue (any case), else -1.
  int StateOf(const std::string& text) const;
};

}  // namespace qv
