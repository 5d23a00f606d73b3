#pragma once
// What a main window's saved reports need of the reporting side of the program: the notebook
// report wizard, the notebook (section set) a report runs on with its grids, the Application
// object's report operation and the report library. The notebook, report and automation units
// implement these faces; the saved reports see nothing else of them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TQvConfiguration;
struct IDispatch;

// The options of one grid of a notebook report, as the wizard keeps them.
struct TNBReportGridOptions {
  // One grouping level beyond the grid's own order.
  struct TGrouping {
    std::string column;
    bool page_break_before = false;
    bool ascending = true;
  };
  enum TWhichColumns { wcAllColumns = 1, wcChosenColumns = 2 };
  enum TLayout { glHorizontal = 0, glVertical = 1, glColumned = 2 };

  bool Enabled = false;
  int Layout = glHorizontal;
  int MaxRecords = -1;  // -1: no limit
  bool DontDisplayDetail = false;
  int WhichColumns = wcAllColumns;
  bool IncludeAuditColumns = false;
  bool IncludeSecurityColumns = false;
  std::vector<std::string> Columns;  // with wcChosenColumns: the columns, in report order
  std::vector<TGrouping> AdditionalGrouping;
  std::vector<std::string> TotalColumns;
};

// The options of a whole notebook report.
struct TNBReportOptions {
  enum TWhichRecords { wrAllRecords = 0, wrBookmarkedRecords = 1 };
  enum TOrientation { poPortrait = 0, poLandscape = 1 };
  enum TPaperSize { psLetter = 1, psLegal = 5, psExecutive = 7, psA4 = 9 };

  bool UseFirmName = false;
  std::string Title;
  std::string Title2;
  bool ShowSearchCriteria = false;
  bool ShowSortDescription = false;
  bool EnlargePageToFitData = false;
  bool FitDataToPage = false;
  bool OnePageHeader = false;
  std::string ReportFormat = "PDF";
  bool PageBreakBeforeEachRecord = false;
  int WhichRecords = wrAllRecords;
  int PaperOrientation = poPortrait;
  int PaperSize = psLetter;
};

// The notebook report wizard: attached to a notebook, or made for a session to run a
// report-designer text.
class INBReportWizard {
public:
  virtual ~INBReportWizard() = default;
  // The options of the grid on the notebook's tab `id`; null when the notebook has no such tab.
  virtual TNBReportGridOptions* Options(const std::string& id) = 0;
  // The options of the notebook's header grid.
  virtual TNBReportGridOptions& HeaderOptions() = 0;
  virtual TNBReportOptions& ReportOptions() = 0;
  // Produces the report with the options set; `interactive` lets the user review them first.
  virtual void Execute(bool interactive) = 0;
  // Produces the report that a report-designer text describes.
  virtual void GenerateReport(const std::string& design) = 0;
};

// A grid of the notebook a report runs on.
class IReportGrid {
public:
  virtual ~IReportGrid() = default;
  virtual bool InQueryMode() const = 0;
  // Whether any record of the grid is bookmarked.
  virtual bool HasBookmarks() const = 0;
  // Whether `name` is the source name of a column that was visible when the grid was set up.
  virtual bool ColumnVisibleAtSetup(const std::string& name) const = 0;
  // The display index of the column of that source name (without the indicator column).
  virtual int GetColumnIndex(const std::string& name) const = 0;
  // The grid columns in front of the first data column (the indicator column).
  virtual int IndicatorOffset() const = 0;
  // Sets the width in pixels of grid column `grid_column` (indicator columns counted).
  virtual void SetColWidth(int grid_column, int width) = 0;
  // The grid shows exactly these columns (source names), in this order.
  virtual void SetDisplayedColumns(const std::vector<std::string>& names) = 0;
};

// The section set of the notebook a report runs on.
class IReportSectionSet {
public:
  virtual ~IReportSectionSet() = default;
  // The header grid; null when the notebook has none.
  virtual IReportGrid* HeaderGrid() = 0;
  // The grid of the tab named `id`; null when there is no such tab.
  virtual IReportGrid* GetTabByName(const std::string& id) = 0;
  // Runs the notebook's find with the criteria entered; false when it finds no record.
  virtual bool Find() = 0;
  // The notebook's report wizard, made attached to this set (shown to the user when `show`);
  // owned by the notebook.
  virtual INBReportWizard& StartNBReport(bool show) = 0;
};

// What the Application object's report operation answers.
struct TReportNotebook {
  enum TKind {
    rnNone,         // nothing: the notebook could not be opened
    rnOtherObject,  // an object that is not a section set of this program
    rnSectionSet,
  };
  TKind kind = rnNone;
  IReportSectionSet* set = nullptr;  // with rnSectionSet; valid until StopReporting
  // True when the notebook was opened for this report, false when it is the user's active one.
  bool opened_for_report = true;
};

// The report side of the session's Application object.
class IReportApplication {
public:
  virtual ~IReportApplication() = default;
  // Starts the report engine and the list of notebooks collected for reporting; raises
  // "Could not initialize the report engine: " and the reason when the engine cannot start.
  virtual void StartReporting() = 0;
  // Releases the notebooks collected for reporting.
  virtual void StopReporting() = 0;
  // The notebook `notebook` for a report, opened with `query` unless the user's active notebook
  // is taken; `flags` are the report operation's flags.
  virtual TReportNotebook ReportNotebook(const std::string& notebook, const std::string& query, int flags) = 0;
};

// The report library of the process.
class IReportingLibrary {
public:
  virtual ~IReportingLibrary() = default;
  virtual bool Loaded() const = 0;
  // The library's own answer whether its engine can run; asked only when it is loaded.
  virtual bool ReportingAvailable() = 0;
  // Starts the report engine for `session` once; raises the reason when it cannot start.
  virtual void InitReportingEngine(TQvConfiguration& session) = 0;
  // The report design that `options` describe, made with `application` (the session's
  // IQvReportApplication) answering the engine's questions; raises the library's failure.
  virtual std::string GenerateDesign(const std::string& options, IDispatch* application) = 0;
};

// The maker of a session's hidden notebook report wizard (for report-designer texts); empty
// until the report unit installs it.
using TNBReportWizardMaker = std::function<std::unique_ptr<INBReportWizard>(TQvConfiguration& session)>;
TNBReportWizardMaker& HiddenNBReportWizardMaker();

// The report library of the process; null until one is installed.
IReportingLibrary* ProcessReportingLibrary();
void SetProcessReportingLibrary(IReportingLibrary* library);

}  // namespace qv
