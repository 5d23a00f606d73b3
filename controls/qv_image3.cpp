/*
 * Edits and paints picture columns with a TImageEdit as the inner control, which holds the picture
 * and its modified flag. Values pass through it as bytes in both directions, while grid cells show
 * just a short text with the byte count. A double click in a cell creates the inner control if
 * needed and opens its view of the picture.
 */
#include "controls/qv_image3.h"

#include "foundation/trace_service.h"
#include "grids/grid_manager.h"

namespace qv {

namespace {

constexpr const char* kNoImage = "(image)";
constexpr const char* kBadImage = "[ERROR:  Bad image data.]";

}  // namespace

std::string PictureDisplayText(const std::string& value) {
  if (value.empty()) return kNoImage;
  // A value that is already a display text comes back unchanged, so formatting twice does no harm.
  // Four characters decide: "(ima" or "[ERR".
  if (value.compare(0, 4, kNoImage, 4) == 0 || value.compare(0, 4, kBadImage, 4) == 0) return value;
  return "(image -- " + std::to_string(value.size()) + " Bytes)";
}

// Unlike PictureDisplayText, this keeps an empty value empty and answers the error text for a
// column that is no blob.
std::string PictureCellText(const std::string& value, int data_type) {
  if (value.empty()) return {};
  if (!IsBlobDataType(data_type)) return kBadImage;
  return "(image -- " + std::to_string(value.size()) + " bytes)";
}

TqvImage3::TqvImage3(TColumnComponent* column, TQvConfiguration* configuration)
    : TBlobValues<TQvBaseControl>(column, configuration) {
  formats_display_ = true;
  filter_keys_ = true;
}

TqvImage3::~TqvImage3() = default;

bool TqvImage3::CreateControl() {
  SetUpdating(true);
  try {
    // The edit is made once, but the options below are read from the column's format on each call.
    if (!inner_) {
      auto* edit = new TImageEdit(nullptr);
      edit->Quorvia = Configuration();
      inner_ = edit;
    }
    TQvBaseControl::CreateControl();
    TImageEdit* edit = ImageEdit();
    const TPictureOptions options = ParsePictureOptions(ColumnComponent() ? ColumnComponent()->GetFormat() : "");
    edit->Stretch = options.Stretch;
    edit->AutoSize = options.AutoSize;
    edit->Center = options.Center;
    edit->Transparent = options.Transparent;
    edit->Proportional = options.Proportional;
    edit->OnChange = [this, edit] { InnerChanged(edit); };
  } catch (...) {
    SetUpdating(false);
    throw;
  }
  SetUpdating(false);
  return inner_ != nullptr;
}

std::string TqvImage3::GetValueText() {
  if (!IsBlobDataType(DataType()) || !Validate() || !ImageEdit()) return {};
  try {
    return ImageEdit()->ImageStream();
  } catch (const std::exception& e) {
    // The failure is traced and the value reads as empty.
    TraceException(e.what());
    return {};
  }
}

void TqvImage3::SetValueText(const char* text) {
  TImageEdit* edit = ImageEdit();
  const std::string bytes = GivenBytes(text);
  if (bytes.empty()) {
    // The base class gets null in both branches; the bytes themselves go to the picture edit
    // alone.
    TQvBaseControl::SetValueText(nullptr);
    if (edit) edit->ClearPicture();
  } else {
    TQvBaseControl::SetValueText(nullptr);
    if (edit) edit->SetImageStream(&bytes);
  }
  if (edit) {
    // Reset after the picture is replaced, so that a value set from outside does not count as the
    // user's change.
    edit->Modified = false;
    edit->update();
  }
}

void TqvImage3::ClearValue(bool mark_modified) {
  TQvBaseControl::ClearValue(mark_modified);
  if (ImageEdit()) ImageEdit()->ClearPicture();
}

bool TqvImage3::GetInnerModified() { return ImageEdit() && ImageEdit()->Modified; }

void TqvImage3::SetInnerModified(bool modified) {
  if (ImageEdit()) ImageEdit()->Modified = modified;
}

void TqvImage3::SetInnerReadOnly(bool read_only) {
  const bool effective = read_only && IsBlobDataType(DataType());
  TQvBaseControl::SetInnerReadOnly(effective);
  if (ImageEdit()) ImageEdit()->ReadOnly = effective;
}

// Keys that leave the field or move between records go to the parent; others, such as Left and
// Right, get no handling here.
void TqvImage3::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down: SendKeyDownToParent(sender, key, shift); break;
    default: break;
  }
}

std::string TqvImage3::FormatDisplayValue(const std::string& text) {
  if (!GetGridManager() || InQueryState() || PaintingBeyondRecords(GetGridManager())) return {};
  return PictureDisplayText(ShownBytes(text));
}

void TqvImage3::DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) {
  // The flag marks text that is ready to draw. The calls below set it too, so their text is not
  // turned into a byte count again.
  if (state & kCellPlainText) return TQvBaseControl::DrawCell(grid, cell_rect, text, state);
  if (grid.InQueryState()) return;
  // An empty cell of a real record shows "(image)"; beyond the records the text goes through
  // PictureCellText, which leaves an empty value blank.
  if (text.empty() && !PaintingBeyondRecords(&grid))
    return TQvBaseControl::DrawCell(grid, cell_rect, kNoImage, state | kCellPlainText);
  TQvBaseControl::DrawCell(grid, cell_rect, PictureCellText(ShownBytes(text), DataType()), state | kCellPlainText);
}

int TqvImage3::ClickInCell(TGridManager&, const TRect&, int, int, const std::string&, bool double_click) {
  if (!double_click) return 0;
  // The cell may be clicked before any editing, so the edit is created on demand and tested again.
  // A double click answers 1 even when there is none.
  if (!ImageEdit()) EnsureInnerControl();
  if (ImageEdit()) ImageEdit()->ViewPicture();
  return 1;
}

}  // namespace qv
