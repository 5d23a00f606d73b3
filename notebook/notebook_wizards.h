#pragma once
// The wizards a notebook starts: the notebook report wizard and the import wizard. The report
// and import units implement them and install their makers in NotebookWizards(); until one is
// installed the notebook's report and import commands raise that they are not available.

#include <functional>
#include <memory>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "shell/bars/report_services.h"

namespace qv {

class TDataSectionSet;
class TGridManager;
class TQvConfiguration;

// The notebook report wizard as a notebook drives it.
class INotebookReportWizard : public INBReportWizard {
public:
  // The notebook window's automation object.
  virtual void SetNotebook(IDispatch* notebook) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // Takes the set's grids and options; `quiet` shows nothing while it does.
  virtual void AttachSectionSet(TDataSectionSet& set, bool quiet) = 0;
  // Runs the wizard on the set, modally.
  virtual void Start(TDataSectionSet& set) = 0;
  // Shows the wizard, modeless.
  virtual void Show() = 0;
  // The wizard's automation object (it keeps the wizard alive); null when it has none.
  virtual ComPtr<IDispatch> AutomationObject() = 0;
};

// The import wizard of one grid.
class IImportWizard {
public:
  virtual ~IImportWizard() = default;
  // Runs the wizard (modally when `modal`).
  virtual void Execute(bool modal) = 0;
  // The wizard's automation object (it keeps the wizard alive); null when it has none.
  virtual ComPtr<IDispatch> AutomationObject() = 0;
};

struct TNotebookWizards {
  std::function<std::shared_ptr<INotebookReportWizard>(TQvConfiguration& session)> report;
  std::function<std::shared_ptr<IImportWizard>(TGridManager& grid)> import;
};

// The process's wizard makers; empty until the report and import units install theirs.
TNotebookWizards& NotebookWizards();

}  // namespace qv
