#pragma once
// TqvImage3: the field editor of "image" columns. Its inner control is a TImageEdit holding the
// picture file the blob column stores; the cells show the value's size ("(image -- n bytes)")
// and a double click in a cell opens the picture in the desktop's viewer.

#include <string>

#include "controls/base_control.h"
#include "controls/blob_value.h"
#include "controls/image_edit.h"

namespace qv {

class TqvImage3 : public TBlobValues<TQvBaseControl> {
public:
  TqvImage3(TColumnComponent* column, TQvConfiguration* configuration);
  ~TqvImage3() override;

  TImageEdit* ImageEdit() const { return dynamic_cast<TImageEdit*>(inner_.data()); }

  bool CreateControl() override;
  void ClearValue(bool mark_modified) override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  std::string FormatDisplayValue(const std::string& text) override;
  void DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) override;
  int ClickInCell(TGridManager& grid, const TRect& cell_rect, int x, int y, const std::string& text,
                  bool double_click) override;

protected:
  bool GetInnerModified() override;
  void SetInnerModified(bool modified) override;
  std::string GetValueText() override;
  void SetValueText(const char* text) override;
  void SetInnerReadOnly(bool read_only) override;
};

// The cell text of a stored picture value: empty for none, "(image -- n bytes)" for bytes of a
// blob column, "[ERROR:  Bad image data.]" for a value of another type.
std::string PictureCellText(const std::string& value, int data_type);
// The display text: "(image)" for none, "(image -- n Bytes)" for bytes; texts beginning like
// "(image)" or "[ERROR:  Bad image data.]" unchanged.
std::string PictureDisplayText(const std::string& value);

}  // namespace qv
