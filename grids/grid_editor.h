#pragma once
// The field editor as a data grid drives it: the column's editor (IColumnEditor) with the
// operations the grid calls while it shows, fills, edits and styles cells and detail forms.
// The field editors implement it; the column's editor factory makes them, so the editor a
// column holds is the one its grid drives.

#include <cstdint>
#include <string>

#include "config/column_editor.h"
#include "grids/base/custom_grid.h"

class QWidget;

namespace qv {

class TGridManager;

class IGridEditor : public IColumnEditor {
public:
  // The editor's window (never null for a live editor).
  virtual QWidget* EditorWidget() = 0;
  // The grid the editor works for; null outside a grid.
  virtual TGridManager* GetGridManager() const = 0;
  virtual void SetGridManager(TGridManager* grid) = 0;
  // Activates the editor and gives it the focus.
  virtual void MakeActive() = 0;
  // Counts programmatic updates: while the count is above 0 changes neither mark the field
  // modified nor fire change events.
  virtual void SetUpdating(bool on) = 0;
  virtual bool GetResolvedReadOnly() = 0;
  virtual void SetEntityReadOnly(bool on) = 0;
  // The form leaves the field when the focus is inside the editor: its exit runs now (the
  // stores into the grid, the value's check, AfterField). False when the field refused to be
  // left; it keeps the focus then.
  virtual bool LeaveField() = 0;
  // Whether the editor's value is to be stored into the edited cell (set by its exit).
  virtual bool GetValuePending() const { return false; }
  // The criterion of a query cell: its query kind and its text.
  virtual void SetQueryValue(int code, const std::string& text) = 0;
  // The criterion the editor holds in query state, as the query-by-form language reads it (the
  // cell's text; its kind is stored apart). An editor without criterion kinds answers its value.
  virtual std::string GetCriterionText() { return GetDataValue(); }
  virtual void BeginFieldEdit() = 0;
  // Runs the column's InitializeField script protected and answers its result.
  virtual Variant RunInitializeField() = 0;
  // A press in a data cell of the grid: 1 ends the grid's handling; 0 and 2 let the grid pass
  // it on to the cell editor, 2 also while the grid holds the mouse capture.
  virtual int WidgetClick(TGridManager& grid, const TRect& rect, bool double_click, const std::string& text, int y,
                          int x) = 0;
  // Draws a cell of its column where the editor is not placed: `text` in `rect` of the grid's
  // canvas, with the canvas's font, pen and brush, in drawing kind 0 normal, 3 deleted record,
  // 5 pseudo record or 9 read-only.
  virtual void DrawGridCell(TGridManager& grid, const TRect& rect, int kind, const std::string& text) = 0;
  // Shows the editor over a cell: on `container` at `rect`, holding the cell text.
  virtual void ShowInCell(QWidget* container, const TRect& rect, const std::string& text) = 0;
  // Whether a cell shows read-only, given the grid's verdict.
  virtual bool ShowsReadOnly(bool verdict) = 0;
  virtual bool HasFocus() const = 0;
  virtual bool AcceptsClicks() const = 0;
  virtual bool GetAnythingVisible() const = 0;
  virtual void SetTabStop(bool on) = 0;
  virtual void SetDesignMode(bool on) = 0;

  // --- The deferred focus of the host form.
  // Whether the focus is inside one of the editor's controls that can take it.
  virtual bool HasFocusInside() const = 0;
  // Gives the focus to the first of the editor's controls that can take it.
  virtual void FocusFirst() = 0;
  // The deferred entry: the focus came to the editor from `control`.
  virtual void EnteredFrom(QWidget* control) = 0;
  // The editor's colour numbers (clNone: not set): the control's own colour, the colour of its
  // field in the data states and in query state. A change repaints the editor.
  virtual std::int32_t Color() const = 0;
  virtual void SetColor(std::int32_t color) = 0;
  virtual std::int32_t ComponentColor() const = 0;
  virtual void SetComponentColor(std::int32_t color) = 0;
  virtual std::int32_t QueryComponentColor() const = 0;
  virtual void SetQueryComponentColor(std::int32_t color) = 0;
  // Set while the grid moves the focus on from the editor to the next field.
  virtual void SetMovingToNextCell(bool on) = 0;
  // The field events a user's edit fires, run for a value the grid hands over: the change
  // event, and the after-field event, which answers false when its script refused the value.
  virtual void RunChangeEvent() = 0;
  virtual bool RunAfterField() = 0;
};

// Sets an editor's updating count for the duration of a scope.
class TEditorUpdating {
public:
  explicit TEditorUpdating(IGridEditor& editor) : editor_(editor) { editor_.SetUpdating(true); }
  ~TEditorUpdating() { editor_.SetUpdating(false); }
  TEditorUpdating(const TEditorUpdating&) = delete;
  TEditorUpdating& operator=(const TEditorUpdating&) = delete;

private:
  IGridEditor& editor_;
};

// The nearest window ancestor of `control` that carries the editor contract, `control` itself
// included; null for a null control, a control without parent, or when there is none.
IGridEditor* FindParentQvControl(QWidget* control);

}  // namespace qv
