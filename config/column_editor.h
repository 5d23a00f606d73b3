#pragma once
// What a column component needs of its data-entry editor and of the grid that shows it. The
// editors and the grid are built above the configuration library and implement these faces;
// the column chooses the editor class by its EditControl text and hands the choice to the
// installed editor factory.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

class TColumnComponent;
class TDataSetComponent;
class TObject;
class TQvConfiguration;
class TReflected;

// The editor class and its settings as a column's EditControl chooses them.
struct TEditorChoice {
  std::string class_name;       // "TQvEdit", "TQvNumber", ...
  bool lookup_by_type = false;  // TQvLookup for "looktype"
  bool percent_mode = false;    // TQvNumber for "percent"
  bool currency_mode = false;   // TQvNumber for "currency"
};

// Where a column's caption label goes in detail display.
struct TLabelPlacement {
  std::string text;  // the caption and ":"
  int right = 0;     // the label's right edge
  int top = 0;
  int font_size = 0;  // 0: unchanged
  bool visible = false;
};

// A data-entry editor as its column uses it.
class IColumnEditor {
public:
  virtual ~IColumnEditor() = default;
  virtual Variant GetVariantValue() = 0;
  virtual void SetVariantValue(const Variant& value) = 0;
  // The value as data text.
  virtual std::string GetDataValue() = 0;
  virtual void LoadValue(const Variant& value) = 0;
  virtual void Reset() = 0;
  virtual int GetQueryMode() = 0;
  virtual void SetQueryMode(int kind) = 0;
  virtual bool GetModified() = 0;
  virtual void SetModified(bool modified) = 0;
  virtual std::string PreviousText() = 0;
  virtual Variant PreviousValue() = 0;
  // False for an editor that holds no value of its own (the full button).
  virtual bool HoldsValue() const = 0;
  // Whether the editor shows stored values in a display form of its own.
  virtual bool FormatsValues() const = 0;
  // Whether rows sorted by the column compare the display texts of their values (without
  // regard to case) instead of the stored values: only editors that show a stored key as a
  // text of another kind (the lookups, the hierarchy menu) say so.
  virtual bool SortsByDisplay() const { return false; }
  // The display text of a stored text; errors are logged and the stored text answered.
  virtual std::string GetDisplayValue(const std::string& text) = 0;
  virtual void SetFormat(const std::string& format) = 0;
  // How the editor aligns its text (TTextAlignment).
  virtual int Alignment() const = 0;
  virtual int AdjustWidth(int width) = 0;
  virtual bool HasParent() const = 0;
  // Whether it is visible with its parent showing.
  virtual bool IsShowing() const = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Focused() const = 0;
  virtual bool CanFocus() = 0;
  virtual void Hide() = 0;
  virtual void ReleaseInnerControls() = 0;
  virtual void SetValidate(bool validate) = 0;
  virtual bool ReadOnly() const = 0;
  virtual void SetReadOnly(bool read_only) = 0;
  virtual void SetMaxLength(int length) = 0;
  // The type and declared size (0 none) of the data set field the editor shows, as the grid
  // maps the column to it: the size bounds the text of a text field.
  virtual void SetFieldFacts(int data_type, int size) = 0;
  virtual void SetCharCase(int char_case) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetHint(const std::string& hint) = 0;
  // The scroll position of a scroll-box parent (0, 0 for any other parent).
  virtual void ScrollPosition(int& x, int& y) const = 0;
  virtual void SetBounds(int left, int top, int right, int bottom) = 0;
  // Whether the editor has a caption label, and its placement.
  virtual bool HasLabel() const = 0;
  virtual void PlaceLabel(const TLabelPlacement& placement) = 0;
  virtual TDataSetComponent* DataSet() = 0;
  virtual void SetSectionObject(TObject* object) = 0;
  // Renews the highlighting of a rich-text editor.
  virtual void RefreshHighlight() {}
  // A number that moves on whenever the editor's settings may have changed: each of its
  // setters above, the properties scripts set on it and its own re-layouts move it. A column
  // compares it with what its last layout left to know that nothing touched the editor since.
  // 0: the editor keeps no such number, and its column lays it out again at every record move.
  virtual std::uint64_t ChangeStamp() const { return 0; }
};

// Builds the editor of a column (installed by the editors' layer; may raise). None installed:
// creating an editor raises.
using TColumnEditorFactory =
    std::function<std::unique_ptr<IColumnEditor>(const TEditorChoice&, TColumnComponent&, TQvConfiguration*)>;
TColumnEditorFactory SetColumnEditorFactory(TColumnEditorFactory factory);

// Display modes of a grid.
enum TGridDisplayMode { dmDetail = 0, dmTabular = 1 };

// The grid that shows a column, as the automation Row and Cell objects, its columns and its
// data set use it. Columns are display columns (0 the first; GetColumnIndexOfComponent answers
// -1 when the column is not displayed), rows record indexes (-1: none). The grid object itself
// implements it; the reference count only counts: the grid is never freed through it.
class IGridManager {
public:
  virtual ~IGridManager() = default;
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  // --- The 51 operations in slot order. Attributes address a display column (-1: the record
  // as a whole) of a record; a cell without attribute object reads 0 or clNone ($1FFFFFFF), and
  // a setter on such a cell raises "This cell cannot accept a ...".
  // 1: null for -1 or without grid component.
  virtual TColumnComponent* GetColumnComponent(int column) = 0;
  virtual std::int32_t GetCellBackgroundColor(int column, int row) = 0;
  virtual std::int32_t GetCellForegroundColor(int column, int row) = 0;
  virtual void SetCellBackgroundColor(int column, int row, std::int32_t color) = 0;
  virtual void SetCellForegroundColor(int column, int row, std::int32_t color) = 0;
  // 6-13: tri-states (0 unset, 1 true, 2 false).
  virtual int GetCellRequired(int column, int row) = 0;
  virtual void SetCellRequired(int column, int row, int value) = 0;
  virtual int GetCellOptional(int column, int row) = 0;
  virtual void SetCellOptional(int column, int row, int value) = 0;
  virtual int GetCellReadOnly(int column, int row) = 0;
  virtual void SetCellReadOnly(int column, int row, int value) = 0;
  virtual int GetCellVisible(int column, int row) = 0;
  virtual void SetCellVisible(int column, int row, int value) = 0;
  // 14-17: record status bits $80 (bookmark) and $100.
  virtual bool GetRecordBookmarked(int row) = 0;
  virtual void SetRecordBookmarked(int row, bool on) = 0;
  virtual bool GetRecordFlag100(int row) = 0;
  virtual void SetRecordFlag100(int row, bool on) = 0;
  // 18-19.
  virtual Variant GetCellValue(int column, int row) = 0;
  virtual void SetCellValue(int column, int row, const Variant& value) = 0;
  // 20-25: cell status.
  virtual bool GetCellStored(int column, int row) = 0;
  virtual bool GetCellUpdated(int column, int row) = 0;
  virtual bool GetCellModified(int column, int row) = 0;
  virtual void SetCellModified(int column, int row, bool on) = 0;
  virtual bool GetCellNotStored(int column, int row) = 0;
  virtual bool GetCellDeleted(int column, int row) = 0;
  // 26-37: record status tests, false in query state and for record -1; the pseudo ones raise
  // "Record out of range." for a record at or beyond the count.
  virtual bool GetRecordStored(int row) = 0;
  virtual void SetRecordStored(int row, bool on) = 0;
  virtual bool GetRecordModified(int row) = 0;
  virtual void SetRecordModified(int row, bool on) = 0;
  virtual bool GetRecordDeleted(int row) = 0;
  virtual void SetRecordDeleted(int row, bool on) = 0;
  virtual bool GetRecordNew(int row) = 0;
  virtual void SetRecordNew(int row, bool on) = 0;
  virtual bool GetRecordUpdated(int row) = 0;
  virtual void SetRecordUpdated(int row, bool on) = 0;
  virtual bool GetRecordPseudo(int row) = 0;
  virtual void SetRecordPseudo(int row, bool on) = 0;
  // 38-39: permission bits in automation order (4 read, 2 write, 1 delete).
  virtual int GetRecordPermissions(int row) = 0;
  virtual void SetRecordPermissions(int row, int bits) = 0;
  // 40: whether the record (-1: the current one) is not stored yet.
  virtual bool IsNewRecord(int row) = 0;
  virtual std::string GetGridComponentName() = 0;
  // 42-43: -1 on the trailing new row.
  virtual int GetCurrentRecord() = 0;
  virtual void SetCurrentRecord(int row) = 0;
  // 44: case-insensitive; -1 when no display column has that source column name.
  virtual int GetColumnIndex(const std::string& source_column_name) = 0;
  virtual int GetColumnCount() = 0;
  // 46: the grid object itself.
  virtual TReflected* GetGridSelf() = 0;
  virtual TColumnComponent* GetCurrentColComponent() = 0;
  virtual int GetColumnIndexOfComponent(const TColumnComponent& column) = 0;
  // 49: -1 while the data set is inactive.
  virtual int GetRecordCount() = 0;
  // 50: a Row object over the current record of the header grid; null for a header grid.
  virtual ComPtr<IDispatch> GetParentRecord() = 0;
  // 51: the DataSet object over the grid's data set (null when none).
  virtual ComPtr<IDispatch> GetWholeDataSet() = 0;

  // --- What columns and data sets use besides.
  virtual Variant GetAsVariant(int column, int row) = 0;
  virtual void SetAsVariant(int column, int row, const Variant& value) = 0;
  virtual std::string GetAsString(int column, int row) = 0;
  // The cell's value as the grid shows it (empty out of range).
  virtual std::string GetCellText(int column, int row) = 0;
  virtual void SetCellQueryMode(int column, int row, int kind) = 0;
  virtual void InvalidateCell(int column, int row) = 0;
  virtual void FocusColumnComponent(TColumnComponent& column) = 0;
  virtual TGridDisplayMode GetDisplayMode() = 0;
  virtual bool IsEditingColumn(const TColumnComponent& column) = 0;
  virtual bool InQueryState() = 0;
  virtual bool AllowFind() = 0;
  virtual bool AllowAdd() = 0;
  virtual bool AllowUpdate() = 0;
  virtual bool DetailUpdating() = 0;
  virtual bool RetrievesDetailImmediately() = 0;
  virtual int GetColWidth(int column) = 0;
  virtual void SetColWidth(int column, int width) = 0;
  virtual void RefreshColumnTitle(int column) = 0;
  virtual void CheckColumnLayout() = 0;
  // Moves the focus on from a detail editor that disappears.
  virtual void FocusNextControl() = 0;
  // The column changed (its value, layout or colours).
  virtual void ColumnChanged(TColumnComponent& column) = 0;
  // Calculates the calculated cell of a grid column for a row.
  virtual void CalculateCell(int column, int row) = 0;
  // The grid's data set.
  virtual TDataSetComponent* DataSet() = 0;
  // The header grid of the section set the grid belongs to; null when it belongs to none.
  virtual IGridManager* GetHeaderGrid() = 0;
};

}  // namespace qv
