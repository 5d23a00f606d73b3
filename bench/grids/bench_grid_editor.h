/*
 * Painting goes from DrawGridCell straight to the DrawCellText of the grid passed in, so it needs
 * no earlier call and no widget on screen. ShowInCell and Hide form the in-place path, moving the
 * widget into a cell and keeping a flag that GetAnythingVisible reports. SetQueryValue and
 * ShowInCell write the same inherited value, so the later call wins. The rest of the contract is
 * answered with constants, stored fields or Qt's focus state.
 */
#pragma once
// An editor double for benchmark grids: it carries the grid's editor contract and writes its
// cell's text, nothing more.

#include <QPainter>
#include <QWidget>
#include <string>

#include "config/column_editor.h"
#include "grids/grid_editor.h"
#include "grids/grid_manager.h"
#include "tests/config/editor_doubles.h"

namespace qv::bench_support {

// An editor double that writes its cell's text.
class TBenchEditor : public QWidget, public testing_support::TTestEditorOf<IGridEditor> {
public:
  explicit TBenchEditor(TEditorChoice choice) : testing_support::TTestEditorOf<IGridEditor>(std::move(choice)) {}
  QWidget* EditorWidget() override { return this; }
  TGridManager* GetGridManager() const override { return grid; }
  void SetGridManager(TGridManager* value) override { grid = value; }
  void MakeActive() override {}
  void SetUpdating(bool) override {}
  bool GetResolvedReadOnly() override { return read_only; }
  void SetEntityReadOnly(bool) override {}
  bool LeaveField() override { return true; }
  void SetQueryValue(int code, const std::string& text) override {
    query_mode = code;
    value = Variant(text);
  }
  void BeginFieldEdit() override {}
  Variant RunInitializeField() override { return Variant(); }
  int WidgetClick(TGridManager&, const TRect&, bool, const std::string&, int, int) override { return 0; }
  // Paints nothing when the target has no canvas. The grid member plays no part here.
  void DrawGridCell(TGridManager& target, const TRect& rect, int, const std::string& text) override {
    if (QPainter* canvas = target.Canvas()) target.DrawCellText(*canvas, rect, 2, 0, text.c_str(), 2);
  }
  // The parent is set first because setGeometry is relative to it, and show comes last because
  // setParent hides the widget. Right and Bottom are exclusive: Left 10 and Right 110 give a width
  // of 100.
  void ShowInCell(QWidget* container, const TRect& rect, const std::string& text) override {
    setParent(container);
    setGeometry(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
    value = Variant(text);
    visible = true;
    show();
  }
  void Hide() override {
    visible = false;
    hide();
  }
  bool ShowsReadOnly(bool verdict) override { return verdict; }
  bool HasFocus() const override { return hasFocus(); }
  bool AcceptsClicks() const override { return true; }
  bool GetAnythingVisible() const override { return visible; }
  void SetTabStop(bool) override {}
  void SetDesignMode(bool) override {}
  bool HasFocusInside() const override { return hasFocus(); }
  void FocusFirst() override { setFocus(); }
  void EnteredFrom(QWidget*) override {}
  std::int32_t Color() const override { return clNone; }
  void SetColor(std::int32_t) override {}
  std::int32_t ComponentColor() const override { return clNone; }
  void SetComponentColor(std::int32_t) override {}
  std::int32_t QueryComponentColor() const override { return clNone; }
  void SetQueryComponentColor(std::int32_t) override {}
  void SetMovingToNextCell(bool) override {}
  void RunChangeEvent() override {}
  bool RunAfterField() override { return true; }
  // Not owned: whoever sets it must clear or replace it before the grid goes away.
  TGridManager* grid = nullptr;
};

}  // namespace qv::bench_support
