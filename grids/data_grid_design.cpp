// The design mode of a notebook grid: the detail display with its editors in design mode and
// the design-mode component notebook beside the grid's notebook.

#include <string>

#include "foundation/modal_message.h"
#include "grids/data_grid.h"
#include "grids/design_mode_host.h"
#include "grids/grid_editor.h"

namespace qv {
namespace {
IDesignModeHost* g_design_host = nullptr;
}  // namespace

IDesignModeHost* SetDesignModeHost(IDesignModeHost* host) { return std::exchange(g_design_host, host); }
IDesignModeHost* DesignModeHost() { return g_design_host; }

void TDataGrid::SetNotebookDesignMode(bool on) {
  if (on == GetNotebookDesignMode()) return;
  if (!on) {
    if (QObject* notebook = std::exchange(design_notebook_, nullptr); notebook && g_design_host)
      g_design_host->CloseDesignNotebook(notebook);
    SendMenuRefresh();
    SetDesignMode(false);
    return;
  }
  // The column to show: the current one in the tabular display, else the focused editor's.
  TColumnComponent* column = nullptr;
  if (GetDisplayMode() == dmTabular) {
    column = GetCurrentColComponent();
  } else {
    for (int c = 0; c < DisplayColumnListCount() && !column; ++c)
      if (auto* editor = dynamic_cast<IGridEditor*>(DisplayColumnEntry(c).Column->Editor());
          editor && editor->HasFocus())
        column = DisplayColumnEntry(c).Column;
  }
  if (GetDisplayMode() != dmDetail) SetDisplayMode(dmDetail);
  SetDesignMode(true);
  if (column)
    if (auto* editor = dynamic_cast<IGridEditor*>(column->Editor()); editor && editor->EditorWidget())
      editor->EditorWidget()->setFocus(Qt::OtherFocusReason);
  try {
    if (!g_design_host) throw Exception("Design mode is not available.");
    design_notebook_ = g_design_host->StartDesignNotebook(*this, column ? column->ComponentKey() : 0);
  } catch (const std::exception& error) {
    ModalShowMessage(std::string("Could not start Design Mode notebook! Error: ") + error.what());
    SetDesignMode(false);
  } catch (...) {
    ModalShowMessage("Could not start Design Mode notebook! Unknown Exception!");
    SetDesignMode(false);
  }
}

}  // namespace qv
