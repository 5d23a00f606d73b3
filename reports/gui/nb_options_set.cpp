// The report wizard's options of one grid.

#include "reports/gui/nb_options_set.h"

#include <algorithm>
#include <array>

#include "automation/wrapper_cache.h"
#include "config/column_component.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "platform/reflect/reflected_strings.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "reports/gui/nb_report_wizard.h"

namespace qv {

const char* const kBadTotalColumns = "Bad Column(s) were specified for TotalColumns.";
const char* const kCannotConnectGrid = "Cannot connect settings to grid.";
const char* const kNoGroupingSupported = "No additional grouby's supported.";

namespace {

// Tab grids come without a refresh: the wizard only looks at their columns.
constexpr int kTabWithoutRefresh = 2;

// Compares the source name exactly, case included, and returns the first match. Null columns are
// passed over, and null means the grid has no such column.
TColumnComponent* ColumnOfSource(TGridManager& grid, const std::string& name) {
  for (int index = 0; index < grid.GetColumnCount(); ++index)
    if (TColumnComponent* column = grid.GetColumnComponent(index); column && column->SourceColumnName() == name)
      return column;
  return nullptr;
}

// Marks the published lists as being filled from the lists of names, whose own changes they
// must not take for a script's.
class TShowingLists {
public:
  // The earlier value is kept and put back instead of plain false, so a nested use would leave the
  // flag up until the outer one ends.
  explicit TShowingLists(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
  ~TShowingLists() { flag_ = before_; }
  TShowingLists(const TShowingLists&) = delete;
  TShowingLists& operator=(const TShowingLists&) = delete;

private:
  bool& flag_;
  bool before_;
};

}  // namespace

// The comparison ignores case: "Currency" can be totalled, "text" cannot.
bool TotallableEditor(const std::string& edit_control) {
  constexpr std::array kKinds = {"number", "calculator", "percent", "percentage", "currency"};
  return std::any_of(kKinds.begin(), kKinds.end(), [&](const char* kind) { return SameText(edit_control, kind); });
}

QV_PUBLISH(TNBOptionsSet) {
  p.Property("GroupByColumn", &TNBOptionsSet::GetGroupByColumn, &TNBOptionsSet::SetGroupByColumn);
  p.Property("IsAscending", &TNBOptionsSet::GetIsAscending, &TNBOptionsSet::SetIsAscending);
  p.Property("GroupByAscending", &TNBOptionsSet::GetIsAscending, &TNBOptionsSet::SetIsAscending);
  p.Property(
      "Layout", [](const TNBOptionsSet& s) { return static_cast<int>(s.GetLayout()); }, &TNBOptionsSet::SetLayout);
  // The write half does nothing. The value follows WhichColumns, so assigning it leaves the set as
  // it was.
  p.Property("IncludeAuditColumns", &TNBOptionsSet::IncludeAuditColumns, [](TNBOptionsSet&, bool) {});
  p.Property("IncludeSecurityColumns", &TNBOptionsSet::IncludeSecurityColumns, [](TNBOptionsSet&, bool) {});
  p.Property(
      "WhichColumns", [](const TNBOptionsSet& s) { return static_cast<int>(s.GetWhichColumns()); },
      &TNBOptionsSet::SetWhichColumns);
  p.Property(
      "WhichRecords", [](const TNBOptionsSet& s) { return static_cast<int>(s.GetWhichRecords()); },
      &TNBOptionsSet::SetWhichRecords);
  p.Property("PageBreakBeforeEachRecord", &TNBOptionsSet::GetPageBreakBeforeEachRecord,
             &TNBOptionsSet::SetPageBreakBeforeEachRecord);
  p.Property("PageBreakBeforeGroup", &TNBOptionsSet::GetPageBreakBeforeGroup, &TNBOptionsSet::SetPageBreakBeforeGroup);
  p.Property("WrapColumns", &TNBOptionsSet::GetWrapColumns, [](TNBOptionsSet&, bool) {});
  p.Property("WrapColumnData", &TNBOptionsSet::GetWrapColumnData, [](TNBOptionsSet&, bool) {});
  p.Property("VisitEachRecord", &TNBOptionsSet::GetVisitEachRecord, [](TNBOptionsSet&, bool) {});
  p.Property("DontDisplayDetail", &TNBOptionsSet::GetDontDisplayDetail, &TNBOptionsSet::SetDontDisplayDetail);
  // The getter sees a const set, but the list is made on first use, which changes the set; hence
  // the cast.
  p.ReadOnly("Columns", [](const TNBOptionsSet& s) { return const_cast<TNBOptionsSet&>(s).ColumnsList(); });
  p.ReadOnly("TotalColumns", [](const TNBOptionsSet& s) { return const_cast<TNBOptionsSet&>(s).TotalColumnsList(); });
  p.Property("Enabled", &TNBOptionsSet::GetEnabled, &TNBOptionsSet::SetEnabled);
  p.Property("MaxRecords", &TNBOptionsSet::GetMaxRecords, &TNBOptionsSet::SetMaxRecords);
  p.Property("Orientation", &TNBOptionsSet::GetOrientation, &TNBOptionsSet::SetOrientation);
  p.Property("PaperSize", &TNBOptionsSet::GetPaperSize, &TNBOptionsSet::SetPaperSize);
  p.ReadOnly("TabIndex", &TNBOptionsSet::TabIndex);
  p.ReadOnly("TabName", [](const TNBOptionsSet& s) { return s.TabName(); });
}

TNBOptionsSet::TNBOptionsSet(TNBReportWizard& wizard, int tab_index, TDataSection* section)
    : wizard_(wizard), tab_index_(tab_index), section_(section) {
  // A tab's name is looked up through the wizard, so the wizard must hold its notebook before it
  // makes the sets; otherwise the name stays empty.
  if (tab_index == 0)
    tab_name_ = "HeaderGrid";
  else if (TDataSectionSet* notebook = wizard.Notebook())
    tab_name_ = notebook->GetIndTabName(tab_index);
}

TNBOptionsSet::~TNBOptionsSet() {
  // The script wrappers are let go first, while the lists and values they reach through this
  // object still exist.
  ReleaseObjectWrappers(this);
  group_columns_.clear();
}

TReflectedStringList* TNBOptionsSet::ListOf(std::unique_ptr<TReflectedStringList>& list,
                                            const std::vector<std::string>& names,
                                            void (TNBOptionsSet::*set)(std::vector<std::string>)) {
  if (!list) {
    list = std::make_unique<TReflectedStringList>();
    TReflectedStringList& made = *list;
    // The callback keeps a reference to the list object, which stays in place because the
    // unique_ptr is filled once and not replaced. A script's edit is read back whole and passed to
    // the setter, so it gets the same checks as a direct call.
    made.OnChange = [this, &made, set](TObject*) {
      if (showing_lists_) return;
      std::vector<std::string> changed;
      for (int i = 0; i < made.Count(); ++i) changed.push_back(made.Strings(i));
      (this->*set)(std::move(changed));
    };
  }
  // The flag must go up before the update object is made. Locals end in reverse order, so the
  // update finishes while the flag is still set, and a change notice it sends is ignored.
  const TShowingLists showing(showing_lists_);
  TStringsUpdate update(*list);
  list->Clear();
  for (const std::string& name : names) list->Add(name);
  return list.get();
}

TReflectedStringList* TNBOptionsSet::ColumnsList() {
  return ListOf(columns_list_, columns_, &TNBOptionsSet::SetColumns);
}

TReflectedStringList* TNBOptionsSet::TotalColumnsList() {
  return ListOf(total_columns_list_, total_columns_, &TNBOptionsSet::SetTotalColumns);
}

void TNBOptionsSet::ShowLists() {
  // Lists no script has asked for yet are not made here; an existing one is refilled by calling
  // its getter.
  if (columns_list_) ColumnsList();
  if (total_columns_list_) TotalColumnsList();
}

TGridManager* TNBOptionsSet::Grid() {
  // The header's grid is not fetched here and has to come through SetGrid. A tab's grid is kept
  // once found, while a null result is asked for again on the next call.
  if (!grid_ && tab_index_ > 0 && section_) grid_ = section_->GetTabByNumberParams(tab_index_, kTabWithoutRefresh);
  return grid_;
}

TGridManager& TNBOptionsSet::GridOrRaise() {
  TGridManager* grid = Grid();
  if (!grid) throw Exception(kCannotConnectGrid);
  return *grid;
}

void TNBOptionsSet::Changed() {
  if (!updating_) wizard_.RefreshPage(*this);
}

std::string TNBOptionsSet::GetGroupByColumn() const {
  return group_columns_.empty() ? std::string() : group_columns_.front().first;
}

void TNBOptionsSet::SetGroupByColumn(const std::string& name) {
  // Replaces the whole grouping, so an unknown name leaves the set with none. The new column
  // starts ascending and without a page break.
  ClearGroupColumns();
  if (!name.empty()) AddGroupColumn(name, false, true);
}

void TNBOptionsSet::SetIsAscending(bool on) {
  is_ascending_ = on;
  Changed();
}

void TNBOptionsSet::SetLayout(int layout) {
  // An unlisted value, such as 7, becomes horizontal. The stored layout thus stays within 0 to 2,
  // which the wizard relies on when it uses it as an array index.
  layout_ = layout == nbrVertical ? nbrVertical : layout == nbrDetailView ? nbrDetailView : nbrHorizontal;
  Changed();
}

void TNBOptionsSet::SetWhichColumns(int which) {
  switch (which) {
    case nbrDisplayed: which_columns_ = nbrDisplayed; break;
    case nbrChooseColumns: which_columns_ = nbrChooseColumns; break;
    default: which_columns_ = nbrAllColumns; break;
  }
  Changed();
}

void TNBOptionsSet::SetWhichRecords(int which) {
  which_records_ = which == nbrBookmarked ? nbrBookmarked : nbrAll;
  Changed();
}

void TNBOptionsSet::SetPageBreakBeforeEachRecord(bool on) {
  header_.PageBreakBeforeEachRecord = on;
  Changed();
}

bool TNBOptionsSet::GetPageBreakBeforeGroup() const {
  return !group_columns_.empty() && group_columns_.front().second.page_break_before;
}

void TNBOptionsSet::SetPageBreakBeforeGroup(bool on) {
  // The break is stored in the first grouping column, so without one there is nowhere to keep it
  // and the write is dropped.
  if (group_columns_.empty()) return;
  group_columns_.front().second.page_break_before = on;
  Changed();
}

void TNBOptionsSet::SetDontDisplayDetail(bool on) {
  dont_display_detail_ = on;
  Changed();
}

bool TNBOptionsSet::GetEnabled() const { return tab_index_ == 0 || wizard_.TabPageExists(tab_index_); }

void TNBOptionsSet::SetEnabled(bool on) {
  if (tab_index_ > 0) wizard_.SetTabChecked(tab_index_, on);
}

void TNBOptionsSet::SetMaxRecords(int count) {
  max_records_ = count;
  Changed();
}

void TNBOptionsSet::SetOrientation(int orientation) {
  header_.Orientation = orientation;
  Changed();
}

void TNBOptionsSet::SetPaperSize(int index) {
  header_.PaperSize = index;
  Changed();
}

void TNBOptionsSet::SetColumns(std::vector<std::string> names) {
  columns_ = std::move(names);
  // The names are stored before the published list is refilled, because the refill reads them from
  // the stored vector.
  ShowLists();
  if (updating_) return;
  // Setting {"city"} while the mode is nbrDisplayed switches it to nbrChooseColumns. An empty list
  // leaves the mode alone, so a caller that clears the columns sets the mode itself.
  if (which_columns_ != nbrChooseColumns && !columns_.empty()) {
    which_columns_ = nbrChooseColumns;
    Changed();
  }
}

void TNBOptionsSet::SetTotalColumns(std::vector<std::string> names) {
  total_columns_ = std::move(names);
  ShowLists();
  if (!updating_) CheckTotalColumns();
}

void TNBOptionsSet::CheckTotalColumns() {
  TGridManager& grid = GridOrRaise();
  bool deleted = false;
  // Walks backwards so that erasing an entry does not shift those still to be visited. With
  // {"amount", "city"}, a number and a text column, "city" at 1 is erased and "amount" stays. A
  // name the grid does not know is kept.
  for (std::size_t i = total_columns_.size(); i-- > 0;) {
    const TColumnComponent* column = ColumnOfSource(grid, total_columns_[i]);
    if (column && !TotallableEditor(column->EditControl())) {
      total_columns_.erase(total_columns_.begin() + static_cast<std::ptrdiff_t>(i));
      deleted = true;
    }
  }
  // The list and the page are brought up to date before the exception, so the caller gets the
  // error with the remaining totals already stored and shown.
  if (deleted) ShowLists();
  Changed();
  if (deleted) throw Exception(kBadTotalColumns);
}

void TNBOptionsSet::AddGroupColumn(const std::string& name, bool page_break_before, bool ascending) {
  // A set without a grid raises even when the name would have been ignored as unknown.
  TGridManager& grid = GridOrRaise();
  TColumnComponent* column = ColumnOfSource(grid, name);
  if (!column) return;
  TNBGroupObject group;
  // The group borrows the grid's column object and does not own it.
  group.column = column;
  group.caption = column->GetCaption();
  group.page_break_before = page_break_before;
  group.ascending = ascending;
  group_columns_.emplace_back(name, group);
  Changed();
}

void TNBOptionsSet::ClearGroupColumns() {
  group_columns_.clear();
  Changed();
}

void TNBOptionsSet::SetGroupColumns(std::vector<std::pair<std::string, TNBGroupObject>> groups) {
  group_columns_ = std::move(groups);
  Changed();
}

}  // namespace qv
