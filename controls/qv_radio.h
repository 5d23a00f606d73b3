#pragma once
// TQvRadio: the field editor of "radio" columns. A radio group of the grid's bitmap widgets
// whose buttons come from the column's EditMapColumns lines "value=caption": the field stores
// the value of the chosen line and shows its caption.

#include <memory>

#include "controls/base_control.h"
#include "platform/rtl/string_list.h"

namespace qv {

class TBitmapRadio;

class TQvRadio : public TQvBaseControl {
public:
  TQvRadio(TColumnComponent* column, TQvConfiguration* configuration);

  bool CreateControl() override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  void DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) override;
  // The caption of a stored value; a value not in the list shows as itself, and every value
  // shows empty when the list is empty.
  std::string FormatDisplayValue(const std::string& text) override;
  void PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) override;
  int ClickInCell(TGridManager& grid, const TRect& cell_rect, int x, int y, const std::string& text,
                  bool double_click) override;
  void DetachControls() override;
  // Builds Captions and Values from EditMapColumns, once; a column without the list is
  // reported once.
  virtual void BuildItems();
  TBitmapRadio* RadioGroup() const;
  const TStringList* Captions() const { return captions_.get(); }
  const TStringList* Values() const { return values_.get(); }

protected:
  bool InnerIsBitmapWidget() const override { return true; }
  bool GetInnerModified() override;
  void SetInnerModified(bool modified) override;
  std::string GetValueText() override;
  void SetValueText(const char* text) override;

private:
  std::unique_ptr<TStringList> captions_;
  std::unique_ptr<TStringList> values_;
};

}  // namespace qv
