#pragma once
// TNBOptionsSet: what the notebook report wizard keeps for one grid of the notebook (the header
// grid, or one tab): layout, which columns, totals, grouping and the tab's record limit. The
// header's set also holds the report's own values (title lines, paper, format, records). Every
// write that stores a value brings the set's wizard page up to date unless the set is updating.
// GUI thread only.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/reflect/published.h"

namespace qv {

class TColumnComponent;
class TDataSection;
class TGridManager;
class TNBReportWizard;
class TReflectedStringList;

enum TNBRLayout { nbrHorizontal = 0, nbrVertical = 1, nbrDetailView = 2 };
enum TNBRWhichColumns {
  nbrDisplayed = 0,
  nbrAllColumns = 1,
  nbrChooseColumns = 2,
  nbrHighlightedColumns = 3,
  nbrColumnsThatFit = 4
};
enum TNBRWhichRecords { nbrAll = 0, nbrBookmarked = 1, nbrCurrent = 2, nbrSelected = 3 };

// The texts of the column kinds that can be totalled.
bool TotallableEditor(const std::string& edit_control);

// One grouping column of a set.
struct TNBGroupObject {
  TColumnComponent* column = nullptr;
  std::string caption;
  bool page_break_before = false;
  bool ascending = true;
};

extern const char* const kBadTotalColumns;      // "Bad Column(s) were specified for TotalColumns."
extern const char* const kCannotConnectGrid;    // "Cannot connect settings to grid."
extern const char* const kNoGroupingSupported;  // "No additional grouby's supported."

// Scripts and clients reach a set through its ReportWizardOptions object: the published values
// below, Columns and TotalColumns as live lists (a change through them is checked as SetColumns
// and SetTotalColumns check it), and the grouping members.
class TNBOptionsSet : public TReflected {
  QV_PUBLISHED(TNBOptionsSet, TReflected)

public:
  // The report's own values, kept by the header's set.
  struct THeaderValues {
    bool UseFirmName = false;
    std::string FirmName;
    std::string Title;
    std::string Title2;
    bool ShowSearchCriteria = false;
    bool ShowSortDescription = false;
    bool EnlargePageToFitData = false;
    bool FitDataToPage = false;
    bool OnePageHeader = false;
    int Orientation = 0;
    int PaperSize = 0;  // entry index of the wizard's paper list
    std::string ReportFormat = "PDF";
    bool PageBreakBeforeEachRecord = false;
    int RecordLimit = 0;  // 0: the first record limit, 1: the second
  };

  // The set of tab `tab_index` (0: the header grid) of the wizard's notebook, with `section` its
  // binder (null for a notebook without one).
  TNBOptionsSet(TNBReportWizard& wizard, int tab_index, TDataSection* section);
  ~TNBOptionsSet() override;
  TNBOptionsSet(const TNBOptionsSet&) = delete;
  TNBOptionsSet& operator=(const TNBOptionsSet&) = delete;

  int TabIndex() const { return tab_index_; }
  const std::string& TabName() const { return tab_name_; }
  TNBReportWizard& Wizard() const { return wizard_; }

  // The grid reported on; a tab's grid is fetched without refresh on first need (null when the
  // binder has none). GridOrRaise raises "Cannot connect settings to grid." instead.
  TGridManager* Grid();
  TGridManager& GridOrRaise();
  void SetGrid(TGridManager* grid) { grid_ = grid; }
  TGridManager* GridIfConnected() const { return grid_; }

  // --- Published values.
  std::string GetGroupByColumn() const;
  void SetGroupByColumn(const std::string& name);
  bool GetIsAscending() const { return is_ascending_; }
  void SetIsAscending(bool on);
  TNBRLayout GetLayout() const { return layout_; }
  void SetLayout(int layout);
  bool IncludeAuditColumns() const { return which_columns_ == nbrAllColumns; }
  bool IncludeSecurityColumns() const { return which_columns_ == nbrAllColumns; }
  TNBRWhichColumns GetWhichColumns() const { return which_columns_; }
  // Highlighted columns and columns that fit are kept as all columns.
  void SetWhichColumns(int which);
  TNBRWhichRecords GetWhichRecords() const { return which_records_; }
  // Anything but all records and bookmarked records is kept as all records.
  void SetWhichRecords(int which);
  bool GetPageBreakBeforeEachRecord() const { return header_.PageBreakBeforeEachRecord; }
  void SetPageBreakBeforeEachRecord(bool on);
  bool GetPageBreakBeforeGroup() const;
  void SetPageBreakBeforeGroup(bool on);
  bool GetWrapColumns() const { return false; }
  bool GetWrapColumnData() const { return true; }
  bool GetVisitEachRecord() const { return true; }
  bool GetDontDisplayDetail() const { return dont_display_detail_; }
  void SetDontDisplayDetail(bool on);
  // The set's page exists (always true for the header); a write checks or unchecks the tab's
  // box in the wizard.
  bool GetEnabled() const;
  void SetEnabled(bool on);
  int GetMaxRecords() const { return max_records_; }
  void SetMaxRecords(int count);
  int GetOrientation() const { return header_.Orientation; }
  void SetOrientation(int orientation);
  int GetPaperSize() const { return header_.PaperSize; }
  void SetPaperSize(int index);

  // The chosen columns (source names). A change sets WhichColumns to nbrChooseColumns.
  const std::vector<std::string>& Columns() const { return columns_; }
  void SetColumns(std::vector<std::string> names);
  // The totalled columns. A change removes the known columns of a kind that cannot be totalled
  // and then raises "Bad Column(s) were specified for TotalColumns." (the rest stay).
  const std::vector<std::string>& TotalColumns() const { return total_columns_; }
  void SetTotalColumns(std::vector<std::string> names);

  // Columns and TotalColumns as the published lists scripts change; made on first use and kept
  // in step with the lists above.
  TReflectedStringList* ColumnsList();
  TReflectedStringList* TotalColumnsList();

  // The grouping columns by source name, in order.
  const std::vector<std::pair<std::string, TNBGroupObject>>& GroupColumns() const { return group_columns_; }
  // Adds a grouping column the grid has (exact source name); an unknown name is ignored.
  void AddGroupColumn(const std::string& name, bool page_break_before, bool ascending);
  void ClearGroupColumns();
  // The grouping as a chooser makes it (no checks, the page refreshed).
  void SetGroupColumns(std::vector<std::pair<std::string, TNBGroupObject>> groups);

  // --- The header's report values.
  const THeaderValues& Header() const { return header_; }
  // Changes the header values through `change` and refreshes the page.
  template <class F>
  void ChangeHeader(F&& change) {
    change(header_);
    Changed();
  }

  // While set, changes do not refresh the page and the list checks are skipped.
  bool Updating() const { return updating_; }
  void SetUpdating(bool on) { updating_ = on; }

  // The page of the set shows its values.
  void Changed();

private:
  void CheckTotalColumns();
  // The published list of `names`, made on first use; its changes go to `set`.
  TReflectedStringList* ListOf(std::unique_ptr<TReflectedStringList>& list, const std::vector<std::string>& names,
                               void (TNBOptionsSet::*set)(std::vector<std::string>));
  // The published lists show the lists of names again.
  void ShowLists();

  TNBReportWizard& wizard_;
  int tab_index_;
  std::string tab_name_;
  TDataSection* section_;
  TGridManager* grid_ = nullptr;
  TNBRLayout layout_ = nbrHorizontal;
  TNBRWhichColumns which_columns_ = nbrDisplayed;
  TNBRWhichRecords which_records_ = nbrAll;
  int max_records_ = -1;
  bool is_ascending_ = true;
  bool dont_display_detail_ = false;
  bool updating_ = false;
  std::vector<std::string> columns_;
  std::vector<std::string> total_columns_;
  std::vector<std::pair<std::string, TNBGroupObject>> group_columns_;
  THeaderValues header_;
  std::unique_ptr<TReflectedStringList> columns_list_;
  std::unique_ptr<TReflectedStringList> total_columns_list_;
  bool showing_lists_ = false;
};

}  // namespace qv
