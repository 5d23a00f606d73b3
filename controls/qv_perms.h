#pragma once
// TQvPerms: the field editor of "permissions" columns: a nine-bit mask (owner, group, others;
// each find, update, delete) shown and edited by the grid's permissions widget and stored as
// decimal digits (493 for 111 101 101); empty for no value.

#include "controls/base_control.h"

namespace qv {

class TPermissions;

class TQvPerms : public TQvBaseControl {
public:
  TQvPerms(TColumnComponent* column, TQvConfiguration* configuration);

  bool CreateControl() override;
  // Every key goes to the grid; the widget is worked with the mouse.
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  // A text with a letter (also "NULL" and "!NULL") is drawn as text.
  void DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) override;
  void PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) override;
  int ClickInCell(TGridManager& grid, const TRect& cell_rect, int x, int y, const std::string& text,
                  bool double_click) override;
  void DetachControls() override;
  TPermissions* PermissionBoxes() const;

protected:
  bool InnerIsBitmapWidget() const override { return true; }
  bool GetInnerModified() override;
  void SetInnerModified(bool modified) override;
  std::string GetValueText() override;
  void SetValueText(const char* text) override;
};

}  // namespace qv
