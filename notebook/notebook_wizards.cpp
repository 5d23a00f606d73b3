// The notebook's report and import starts (automated methods 10 and 11, command 401) over the
// wizard makers the report and import units install.

#include "notebook/notebook_wizards.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "foundation/standard_helpers.h"
#include "grids/data_grid.h"
#include "notebook/data_section_set.h"
#include "notebook/worksheet.h"

namespace qv {

// Starts the report and import wizards of a notebook from maker functions held in one process-wide
// record. Each start asks that record for a maker, raises if there is no wizard to be had, hands
// the wizard the notebook's data and stores it in the section set. The record is a function-local
// static, built on the first call, so a maker can be installed at any point of program start. It
// must be installed before the first start that needs it.
TNotebookWizards& NotebookWizards() {
  static TNotebookWizards wizards;
  return wizards;
}

namespace {

// An empty maker and a maker that answers null end in the same exception, so callers use the
// result without a check.
std::shared_ptr<INotebookReportWizard> NewReportWizard(TQvConfiguration& session) {
  const auto& make = NotebookWizards().report;
  std::shared_ptr<INotebookReportWizard> wizard = make ? make(session) : nullptr;
  if (!wizard) throw Exception("Notebook reports are not available.");
  return wizard;
}

std::shared_ptr<IImportWizard> NewImportWizard(TGridManager& grid) {
  const auto& make = NotebookWizards().import;
  std::shared_ptr<IImportWizard> wizard = make ? make(grid) : nullptr;
  if (!wizard) throw Exception("Importing into a notebook grid is not available.");
  return wizard;
}

}  // namespace

ComPtr<IDispatch> TDataSectionSet::StartNBReport(const Variant& show) {
  // Find mode or grids that fail validation give a null object, not an exception.
  if (FindMode() || !ValidateGrids()) return {};
  std::shared_ptr<INotebookReportWizard> wizard = NewReportWizard(session_);
  wizard->SetNotebook(NotebookAutomation());
  wizard->SetTitle(NotebookReportTitle(CaptionText()));
  wizard->AttachSectionSet(*this, true);
  if (!show.IsMissing() && show.ToBool()) wizard->Show();
  report_wizard_ = wizard;
  return wizard->AutomationObject();
}

INotebookReportWizard& TDataSectionSet::StartDesignReport() {
  std::shared_ptr<INotebookReportWizard> wizard = NewReportWizard(session_);
  wizard->SetNotebook(NotebookAutomation());
  wizard->SetTitle(NotebookReportTitle(StripAmpersands(CaptionText())));
  wizard->AttachSectionSet(*this, true);
  report_wizard_ = wizard;
  return *wizard;
}

void TDataSectionSet::ReportsNotebookReport() {
  if (FindMode() || !ValidateGrids()) return;
  std::shared_ptr<INotebookReportWizard> wizard = NewReportWizard(session_);
  // The guard below puts the focus back on every way out, an exception included. The QPointer
  // turns null if the widget is destroyed while the wizard runs, and then nothing is focused.
  const QPointer<QWidget> focused = QApplication::focusWidget();
  struct TRestoreFocus {
    const QPointer<QWidget>& widget;
    ~TRestoreFocus() {
      if (widget) widget->setFocus();
    }
  } restore{focused};
  wizard->SetNotebook(NotebookAutomation());
  wizard->SetTitle(NotebookReportTitle(StripAmpersands(CaptionText())));
  // Stored before Start, which is modal, so the set already knows its wizard while it runs.
  report_wizard_ = wizard;
  wizard->Start(*this);
}

ComPtr<IDispatch> TDataSectionSet::StartImport(const Variant& show) {
  TGridManager* grid = GetActiveGrid();
  if (!grid) grid = GetHeaderGrid();
  if (!grid) throw Exception("The notebook has no grid to import into.");
  if (!show.IsMissing() && show.ToBool()) {
    // The modal run is over when Execute returns, so this wizard is not stored and the caller gets
    // a null object.
    NewImportWizard(*grid)->Execute(true);
    return {};
  }
  return StartImport(*grid);
}

ComPtr<IDispatch> TDataSectionSet::StartImport(TGridManager& grid) {
  std::shared_ptr<IImportWizard> wizard = NewImportWizard(grid);
  import_wizard_ = wizard;
  return wizard->AutomationObject();
}

}  // namespace qv
