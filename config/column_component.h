#pragma once
// TColumnComponent: the column of a grid, a section or a report form at run time. Beside the
// published column properties it keeps the column's data-entry editor (chosen by EditControl,
// built on first use by the installed editor factory), reads and writes the column's value
// through the editor or the grid's current record, gives the values of new and changed rows,
// keeps the totals shown below a tabular grid and lays its editor and caption label out in
// detail display (the grid's layout message).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/column_editor.h"
#include "config/component_classes.h"
#include "database/data_server/db_server.h"
#include "foundation/var_rec.h"
#include "platform/com/variant.h"
#include "platform/rtl/streams.h"

namespace qv {

class TDataSetComponent;

// The private message that lays out every column of a grid or section.
constexpr int QV_COLUMN_LAYOUT = 0x4416;

// How a text sits in its cell.
enum TTextAlignment { kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2 };

// One total below a tabular grid: its value, its text and the text's alignment (the editor's
// alignment; without editor right for a "number" column, else left).
struct TTotalInfo {
  Variant Value = Variant::Null();
  std::string Text;
  int Alignment = 0;
};

// The four sides of the editor's place in detail display.
struct TControlRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TColumnComponent : public TCustomColumnComponent {
  QV_PUBLISHED(TColumnComponent, TCustomColumnComponent)

public:
  ~TColumnComponent() override;

  // A stored text as a typed value by field type (the data access layer's numbers); a missing or
  // empty value is Null. `stream` stands in for the text of blob and memo values.
  static Variant TextToVariant(const char* value, int field_type, const TMemoryStream* stream = nullptr);
  // The editor class EditControl chooses (the text compared in lower case).
  static TEditorChoice ChooseEditor(const std::string& edit_control);

  // The editor, created on the first call; later calls answer it (or null after a failed
  // creation) without retrying. A failing creation is reported, hides the column and raises.
  IColumnEditor* GetInternalControl();
  IColumnEditor* Editor() const { return editor_.get(); }
  // Builds the editor of EditControl through the factory.
  virtual std::unique_ptr<IColumnEditor> CreateControl();
  // Forgets the editor without freeing it (the editor's destructor calls it).
  IColumnEditor* DetachEditor() { return editor_.release(); }
  void ReleaseEditor();
  // Hides a focusable editor; false when hiding raised.
  bool HideEditor();

  // Whether the save gives a new record this column's value: the column is the key of its
  // table and writes it (a new key is drawn for the record, or the database makes one), so a
  // value typed there on a new record would be replaced.
  bool KeyNumberedBySave() const { return Identity() && !TargetColumnName().empty() && !SourceTableName().empty(); }

  // --- The value.
  Variant GetVariantValue();
  void SetVariantValue(const Variant& value);
  // The value as display text (row -1: the current record); the text lives in a ring of five
  // shared buffers, so a caller copies it before asking for five more.
  const char* GetValueAsText() { return GetValueText(-1); }
  virtual const char* GetValueText(int row);
  const char* GetValue() override { return GetValueAsText(); }
  std::string GetPreviousString();
  Variant GetPreviousValue();
  bool GetValueChanged();
  int GetQueryMode();
  void SetQueryMode(int kind);
  void SetControlValue(const Variant& value);
  void ResetControl();
  // The value's text, in the editor's display form when it formats values.
  std::string GetVarRecText(const TVarRec& value);
  TMemoryStream* GetBlobStream(int row);
  // Stores `stream` into the column's cell of `row`; false when the column has no grid, data
  // set or source column to store it in.
  bool SetBlobStream(int row, std::unique_ptr<TMemoryStream> stream);

  // --- Values of new and changed rows: false when the column gives none.
  bool GetInitialValue(std::string& buffer, int row_index);
  bool GetUpdateValue(std::string& buffer);

  // --- Totals (entries up to `index` are made on first use). Scripts reach them as
  // TotalString[i], TotalValue[i] and TotalAlignment[i].
  std::string GetTotalText(int index);
  void SetTotalText(int index, const std::string& text);
  void SetTotalValue(int index, const Variant& value);
  Variant GetTotalValue(int index);
  int GetTotalAlignment(int index);
  void SetTotalAlignment(int index, int alignment);
  int TotalCount() const { return static_cast<int>(totals_.size()); }

  // --- Layout and the grid.
  // What the layout of every column reads from its grid's current record. A pass over all the
  // columns of a grid reads it once (ReadLayoutRecord) and hands it to each column's Layout.
  struct TLayoutRecord {
    IGridManager* grid = nullptr;
    int row = -1;
    bool query = false;
    // Whether the grid shows its records as a table.
    bool tabular = false;
    bool new_record = false;
    bool allow_find = false;
    bool allow_add = false;
    bool allow_update = false;
    // The data set's permission bits of the record, read by the first column that needs them
    // (-1 until then).
    int permissions = -1;
    // False when the grid has found that no cell of the record has attributes: the columns
    // then read none of their own (a pass over thousands of records reads them once each).
    bool cell_attributes = true;
  };
  static TLayoutRecord ReadLayoutRecord(IGridManager& grid);
  // The layout message: read-only state, title and width, place and visibility of the editor
  // and its label. Nothing without an editor. `record`, when given, is the grid's current
  // record as ReadLayoutRecord reads it (else it is read here).
  void Layout(TLayoutRecord* record = nullptr);
  // The same message from the pass of the grid `record.grid` over its display columns, which
  // knows that it is this column's grid and that `grid_column` is what its
  // GetColumnIndexOfComponent answers for this column.
  void LayoutInGrid(TLayoutRecord& record, int grid_column);
  // The same pass after the current record of a tabular grid changed: when nothing the layout
  // reads but the record changed since this column's last layout in that grid, only what
  // depends on the record is laid out again (the editor's state with its read-only state, the
  // width check and the editor's visibility; the label when that visibility changed); else the
  // whole layout. The outcome is the whole layout's.
  void LayoutRecordInGrid(TLayoutRecord& record, int grid_column);
  const TControlRect& ControlRect() const { return control_rect_; }
  int AdjustControlWidth(int width);
  IGridManager* GetGridManager() const;
  // The header grid of the parent grid's section set; null outside a grid or a section set.
  IGridManager* GetHeaderGrid() const;
  TGridComponent* ParentGrid() const;
  void NotifyGridManager();
  TDataSetComponent* GetEditControlDataset();
  // The sibling column (a child of the same parent) whose SourceColumnName is `name`, compared
  // with regard to case; null when there is none. A single "@" variable names one.
  TColumnComponent* FindSiblingBySource(const std::string& name) const;
  // True while the column's AfterField script runs: values scripts set then stay out of the
  // grid's current record until the field's exit stores them.
  bool InAfterField() const { return in_after_field_; }
  void SetInAfterField(bool on) { in_after_field_ = on; }
  void SetSectionObject(std::unique_ptr<TObject> object);

  // Run-time marks.
  bool Live() const { return live_; }
  void SetLive(bool live) { live_ = live; }
  void SetNoStore(bool on) { no_store_ = on; }
  void SetValueWhenHidden(bool on) { value_when_hidden_ = on; }
  // Whether the column's value comes from its calculation (WhenCalculated is not blank).
  bool Calculated() const { return WhenCalculated() != ' ' && WhenCalculated() != 0; }
  bool UserModified() const { return userModified_; }
  void SetUserModified(bool value) { userModified_ = value; }

  // --- Overrides.
  TQvComponent* ParentRelated(std::string_view name) const override;
  void SetFormat(const std::string& value) override;
  void SetBackgroundColor(std::int32_t value) override;
  // The visibility-changed message.
  void VisibilityChanged();

  bool userModified_ = true;

  // The column as the data server's criteria see it: its source column name, FindColumnName and
  // search switches.
  const IColumnSearchName& SearchName() const { return search_name_; }

private:
  class TSearchName : public IColumnSearchName {
  public:
    explicit TSearchName(const TColumnComponent& column) : column_(column) {}
    std::string ColumnName() const override { return LowerCase(column_.SourceColumnName()); }
    std::string FindColumnName() const override { return column_.TCustomColumnComponent::FindColumnName(); }
    bool UseInSearch() const override { return column_.GetUseInSearch(); }
    bool ExactMatching() const override { return column_.GetExactMatching(); }
    bool FullTextSearch() const override { return column_.TCustomColumnComponent::FullTextSearch(); }

  private:
    const TColumnComponent& column_;
  };
  TSearchName search_name_{*this};

  // Whether the value is read (false) or written (true) through the editor.
  bool UsesEditor(bool writing);
  TTotalInfo& Total(int index);
  const char* Result(std::string text);
  // Layout's work once the grid (null outside one) and the display column are known.
  void LayoutWith(IGridManager* grid, int grid_column, TLayoutRecord& record);
  // The layout's first step: the editor's validation, read-only state, length, case and
  // enabled state. Answers the read-only state given.
  bool LayoutEditorState(IGridManager* grid, int grid_column, TLayoutRecord& record);
  // The editor's read-only state for the grid's current record `record`.
  bool RecordReadOnly(IGridManager& grid, int grid_column, TLayoutRecord& record);
  // The caption label's placement for the scroll position.
  void PlaceCaptionLabel(int scroll_x, int scroll_y);

  // What the last layout of the column in a tabular grid out of the query state read besides
  // the record (valid only then), so that a record move can tell that nothing else changed.
  struct TTabularLayout {
    bool valid = false;
    IGridManager* grid = nullptr;
    int grid_column = -1;
    std::int32_t column_width = 0;
    std::string hint;
    std::int32_t control_left = 0, control_top = 0, control_width = 0, control_height = 0;
    int scroll_x = 0, scroll_y = 0;
    bool has_label = false;
    std::string caption;
    std::int32_t caption_top = 0, caption_left = 0, caption_size = 0;
    bool caption_visible = false;
    bool editor_visible = false;
    // What the editor was given besides, and its change stamp after it.
    std::int32_t max_length = 0, char_case = 0;
    bool enabled = false, read_only = false, editing = false;
    std::uint64_t editor_stamp = 0;
  };
  // Keeps what the editor was given and its change stamp after a layout in a tabular grid.
  void KeepEditorState(bool read_only, bool editing);
  // Whether the layout's inputs other than the record are those of `last` (the editor's
  // scroll position is read into scroll_x and scroll_y).
  bool SameTabularLayout(const TTabularLayout& last, const TLayoutRecord& record, int grid_column, int& scroll_x,
                         int& scroll_y) const;
  TTabularLayout tabular_layout_;

  std::unique_ptr<IColumnEditor> editor_;
  bool editor_tried_ = false;
  TControlRect control_rect_;
  bool live_ = true;
  bool no_store_ = false;
  bool value_when_hidden_ = false;
  bool in_after_field_ = false;
  std::vector<TTotalInfo> totals_;
  TObject* section_object_ = nullptr;
  std::unique_ptr<TObject> owned_section_;
};

}  // namespace qv
