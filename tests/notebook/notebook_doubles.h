#pragma once
// Doubles of the notebook suite: a base form with the notebook window's part left empty, and a
// field editor double with the deferred entry that records what the focus manager did to it.

#include <QLineEdit>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "database/data_server/draw_cell_info.h"
#include "grids/grid_editor.h"
#include "notebook/base_form.h"
#include "tests/config/editor_doubles.h"
#include "tests/support/gui_application.h"

namespace qv::testing_support {

// Made before a widget base: the application exists before any widget.
struct TWithApplicationForNotebook {
  TWithApplicationForNotebook() { GuiApplication(); }
};

class TTestForm : private TWithApplicationForNotebook, public TBaseForm {
public:
  explicit TTestForm(TQvConfiguration* configuration = nullptr) : TBaseForm(configuration) {}
  void EnterDesignMode() override {}
  void LeaveDesignMode() override {}
  bool DesignModePossible() const override { return false; }
  void ImportIntoActiveGrid() override {}
  std::string CreateScript(int) override { return {}; }
  bool HandleWheel(QWheelEvent&) override { return false; }
  bool Dirty() const override { return false; }
};

// A field editor with an inner line edit that takes the focus for it; it records what the
// focus manager asks of its deferred entry.
class TDeferredEditor : public QWidget, public TTestEditorOf<IGridEditor> {
public:
  explicit TDeferredEditor(QWidget* parent) : QWidget(parent), TTestEditorOf<IGridEditor>(TEditorChoice{}) {
    auto* layout = new QVBoxLayout(this);
    Inner = new QLineEdit(this);
    layout->addWidget(Inner);
  }
  // --- IGridEditor
  QWidget* EditorWidget() override { return this; }
  TGridManager* GetGridManager() const override { return nullptr; }
  void SetGridManager(TGridManager*) override {}
  void MakeActive() override {
    ++activations;
    Inner->setFocus(Qt::OtherFocusReason);
  }
  void SetUpdating(bool) override {}
  bool GetResolvedReadOnly() override { return false; }
  void SetEntityReadOnly(bool) override {}
  bool LeaveField() override { return true; }
  void SetQueryValue(int, const std::string&) override {}
  void BeginFieldEdit() override {}
  Variant RunInitializeField() override { return Variant(); }
  int WidgetClick(TGridManager&, const TRect&, bool, const std::string&, int, int) override { return 0; }
  void DrawGridCell(TGridManager&, const TRect&, int, const std::string&) override {}
  void ShowInCell(QWidget*, const TRect&, const std::string&) override {}
  bool ShowsReadOnly(bool verdict) override { return verdict; }
  bool HasFocus() const override { return false; }
  bool AcceptsClicks() const override { return true; }
  bool GetAnythingVisible() const override { return true; }
  void SetTabStop(bool) override {}
  void SetDesignMode(bool) override {}
  std::int32_t Color() const override { return clNone; }
  void SetColor(std::int32_t) override {}
  std::int32_t ComponentColor() const override { return clNone; }
  void SetComponentColor(std::int32_t) override {}
  std::int32_t QueryComponentColor() const override { return clNone; }
  void SetQueryComponentColor(std::int32_t) override {}
  void SetMovingToNextCell(bool) override {}
  void RunChangeEvent() override {}
  bool RunAfterField() override { return true; }

  // --- The deferred entry
  bool HasFocusInside() const override { return Inner->hasFocus(); }
  void FocusFirst() override {
    ++focused_first;
    Inner->setFocus(Qt::OtherFocusReason);
  }
  void EnteredFrom(QWidget* control) override { entered_from.push_back(control); }

  QLineEdit* Inner = nullptr;
  int focused_first = 0;
  int activations = 0;
  std::vector<QWidget*> entered_from;
};

}  // namespace qv::testing_support
