/*
 * Turns a saved design text into calls on a notebook's grids and its report wizard. A JSON text is
 * parsed and read through small lookup helpers that answer null, nothing or an empty object for
 * what is missing, so a sparse design falls back to defaults instead of raising. Control then runs
 * in a fixed order: open the notebook, lay out its grids, run a pending find, start the wizard,
 * fill its options, execute. A designer text skips those steps and goes to its wizard whole. Both
 * kinds run inside one wrapper that pairs the start and the stop of reporting.
 */
#include "shell/bars/report_designs.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "foundation/modal_message.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "shell/bars/report_services.h"

namespace qv {

const char* const kCouldNotOpenNotebook = "Could not open the notebook.";
const char* const kNotASectionSet = "The notebook's object was not a TQvDataSectionSet!";
const char* const kNoRecordsForReport = "No records were found to create a report.";
const char* const kInvalidReportDesign = "The saved report is not a valid report design: ";

namespace {

using nlohmann::json;

// The member `key` of `object`; null when `object` is no object, or the member is missing or
// null.
const json* Member(const json& object, const char* key) {
  // The type test lets callers pass array elements of any kind, such as a stray number among
  // "columns". The pointer returned points into the parsed document and is good only while that
  // document lives.
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

// The member `key` as an array; null when it is missing or no array.
const json* ArrayMember(const json& object, const char* key) {
  const json* member = Member(object, key);
  return member && member->is_array() ? member : nullptr;
}

// The text of member `key`: a string as it is, a number or Boolean by its JSON spelling.
std::optional<std::string> Text(const json& object, const char* key) {
  const json* member = Member(object, key);
  if (!member) return std::nullopt;
  if (member->is_string()) return member->get<std::string>();
  // Member has already turned null into a missing member, so numbers and Booleans arrive here: 100
  // gives "100" and true gives "true".
  if (member->is_primitive()) return member->dump();
  return std::nullopt;
}

// A JSON true has the text "true" and so does not count as yes; neither does a missing member.
bool IsYes(const json& object, const char* key) {
  const std::optional<std::string> text = Text(object, key);
  return text && SameText(*text, "Y");
}

bool TextIs(const json& object, const char* key, std::string_view word) {
  const std::optional<std::string> text = Text(object, key);
  return text && SameText(*text, word);
}

// The member `key` as a whole number: a JSON number (fractions cut off) or a text of digits;
// nothing for anything else or a value outside the int range.
std::optional<int> Integer(const json& object, const char* key) {
  const json* member = Member(object, key);
  if (!member) return std::nullopt;
  long long value = 0;
  if (member->is_number_integer() || member->is_number_unsigned()) {
    // Large unsigned values are refused before the conversion to long long, which could wrap them
    // into the accepted range: 18446744073709551615 would become -1.
    if (member->is_number_unsigned() && member->get<unsigned long long>() > std::numeric_limits<int>::max())
      return std::nullopt;
    value = member->get<long long>();
  } else if (member->is_number_float()) {
    const double number = member->get<double>();
    // Tested before the cast, because casting a double that long long cannot hold is undefined.
    // The bounds leave room for the fraction: 2147483647.5 passes and becomes 2147483647, while
    // 2147483648.0 is refused.
    if (!(number > std::numeric_limits<int>::min() - 1.0 && number < std::numeric_limits<int>::max() + 1.0))
      return std::nullopt;
    value = static_cast<long long>(number);
  } else if (member->is_string()) {
    const std::string& text = member->get_ref<const std::string&>();
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be used up, and from_chars takes no leading blank or plus sign: "80"
    // gives 80, while "80px", " 80" and an empty text give nothing.
    if (error != std::errc() || stop != end) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

// A single object that lives as long as the program, so ObjectMember can return a reference to it.
const json& EmptyObject() {
  static const json empty = json::object();
  return empty;
}

// There is no null to test for, so lookups can be chained: when an entry has no "layout",
// ColumnList searches the empty object and finds no "columns".
const json& ObjectMember(const json& object, const char* key) {
  const json* member = Member(object, key);
  return member && member->is_object() ? *member : EmptyObject();
}

// Runs `body` with the application's reporting started; StopReporting follows in every case
// (a failure of StopReporting on a path that is failing already does not replace the first).
template <class Body>
void WithReporting(IReportApplication& application, Body&& body) {
  // The start is inside the try, so StopReporting also follows a StartReporting that raised.
  try {
    application.StartReporting();
    body();
  } catch (...) {
    IgnoreFailure("the report's own failure is the one to report", [&] { application.StopReporting(); });
    throw;
  }
  // Outside the try, so a failure here reaches the caller and does not lead to a second
  // StopReporting.
  application.StopReporting();
}

// The grid an entry of "grids" names: its tab, or the header grid without an id.
IReportGrid* GridOf(IReportSectionSet& set, const json& entry) {
  const std::string id = Text(entry, "id").value_or("");
  return id.empty() ? set.HeaderGrid() : set.GetTabByName(id);
}

// The column list of an entry's layout; null when none is given.
const json* ColumnList(const json& entry) { return ArrayMember(ObjectMember(entry, "layout"), "columns"); }

// The grid shows the design's columns that it had visible, with their widths; on the user's own
// notebook it keeps its columns and only takes the widths.
void ApplyGridColumns(IReportGrid& grid, const json& columns, bool opened_for_report) {
  std::vector<std::string> shown;
  for (const json& column : columns) {
    const std::optional<std::string> name = Text(column, "name");
    if (!name || !grid.ColumnVisibleAtSetup(*name)) continue;
    // A name listed twice is shown once, at its first place, but each mention with a width sets
    // it, so the last one wins.
    if (std::find(shown.begin(), shown.end(), *name) == shown.end()) shown.push_back(*name);
    // The display index leaves out the indicator column while SetColWidth counts it: index 2 with
    // an offset of 1 is grid column 3.
    if (const std::optional<int> width = Integer(column, "colWidth"))
      grid.SetColWidth(grid.GetColumnIndex(*name) + grid.IndicatorOffset(), *width);
  }
  if (opened_for_report) grid.SetDisplayedColumns(shown);
}

// Fills the wizard's options for the grid an entry names. What the entry leaves out is treated in
// two ways: layout, detail and grouping stay as the wizard had them, while the record limit and
// the column choice are reset.
void ApplyGridOptions(INBReportWizard& wizard, const json& entry) {
  const std::string id = Text(entry, "id").value_or("");
  TNBReportGridOptions* options = nullptr;
  if (id.empty()) {
    options = &wizard.HeaderOptions();
    options->MaxRecords = 0;
  } else {
    options = wizard.Options(id);
    // An entry for a tab the notebook does not have is passed over; the rest of the design still
    // applies.
    if (!options) return;
    options->Enabled = true;
  }
  const json& layout = ObjectMember(entry, "layout");
  if (const std::optional<std::string> type = Text(layout, "type")) {
    if (SameText(*type, "horizontal")) options->Layout = TNBReportGridOptions::glHorizontal;
    if (SameText(*type, "vertical")) options->Layout = TNBReportGridOptions::glVertical;
    if (SameText(*type, "columned")) options->Layout = TNBReportGridOptions::glColumned;
  }
  // The limit is read from the entry's own "options", not from its layout: 100 or "100" gives 100,
  // and a missing or unreadable value gives -1, no limit.
  options->MaxRecords = Integer(ObjectMember(entry, "options"), "CNT").value_or(-1);
  if (Member(entry, "dont_display_detail")) options->DontDisplayDetail = IsYes(entry, "dont_display_detail");
  if (const json* columns = ColumnList(entry)) {
    // The presence of the list decides, not its length: an empty "columns" array still means
    // chosen columns.
    options->WhichColumns = TNBReportGridOptions::wcChosenColumns;
    options->IncludeAuditColumns = false;
    options->IncludeSecurityColumns = false;
    for (const json& column : *columns)
      if (const std::optional<std::string> name = Text(column, "name")) options->Columns.push_back(*name);
  } else {
    options->WhichColumns = TNBReportGridOptions::wcAllColumns;
    if (TextIs(layout, "include_columns", "all")) {
      options->IncludeAuditColumns = true;
      options->IncludeSecurityColumns = true;
    }
  }
  if (const json* sort = ArrayMember(entry, "sort")) {
    // A given list replaces the wizard's grouping, and an empty one clears it. Only the order "^"
    // means ascending, so a level without an order is descending.
    options->AdditionalGrouping.clear();
    for (const json& level : *sort)
      options->AdditionalGrouping.push_back(
          {Text(level, "name").value_or(""), IsYes(level, "break"), Text(level, "order").value_or("") == "^"});
  }
  if (const json* total = ArrayMember(entry, "total"))
    for (const json& column : *total)
      if (const std::optional<std::string> name = Text(column, "name")) options->TotalColumns.push_back(*name);
}

int PaperSizeOf(const json& options) {
  static constexpr struct {
    const char* word;
    int size;
  } kSizes[] = {
      {"legal", TNBReportOptions::psLegal},
      {"executive", TNBReportOptions::psExecutive},
      {"a4", TNBReportOptions::psA4},
  };
  const std::optional<std::string> text = Text(options, "paper_size");
  if (text)
    for (const auto& entry : kSizes)
      if (SameText(*text, entry.word)) return entry.size;
  // "letter" needs no row in the table, since a missing or unknown size ends here as well.
  return TNBReportOptions::psLetter;
}

void ApplyReportOptions(TNBReportOptions& report, const json& options, bool opened_for_report, IReportGrid* header) {
  // Options read with IsYes are overwritten even when the design lacks them, which turns them off.
  // Title, disclaimer and format replace the wizard's values only when present.
  report.UseFirmName = IsYes(options, "include_firm_name");
  if (const std::optional<std::string> title = Text(options, "title")) report.Title = *title;
  if (const std::optional<std::string> disclaimer = Text(options, "disclaimer")) report.Title2 = *disclaimer;
  report.ShowSearchCriteria = IsYes(options, "include_search");
  report.ShowSortDescription = IsYes(options, "include_sort");
  report.EnlargePageToFitData = IsYes(options, "fit_page_width_to_data");
  report.FitDataToPage = IsYes(options, "fit_data_to_page_width");
  report.OnePageHeader = IsYes(options, "one_page_header");
  if (const std::optional<std::string> format = Text(options, "format")) report.ReportFormat = *format;
  report.PageBreakBeforeEachRecord = IsYes(options, "pagebreak");
  // Bookmarks can decide even when the design does not ask for them: on the user's own notebook, a
  // header grid with bookmarked records limits the report to those. A notebook opened for the
  // report takes all records unless "bookmarks" is "Y".
  if (IsYes(options, "bookmarks"))
    report.WhichRecords = TNBReportOptions::wrBookmarkedRecords;
  else if (opened_for_report || !header || !header->HasBookmarks())
    report.WhichRecords = TNBReportOptions::wrAllRecords;
  else
    report.WhichRecords = TNBReportOptions::wrBookmarkedRecords;
  const std::optional<std::string> orientation = Text(options, "paper_orientation");
  // Only a missing orientation or "Portrait" gives portrait; any other text gives landscape.
  report.PaperOrientation =
      !orientation || SameText(*orientation, "Portrait") ? TNBReportOptions::poPortrait : TNBReportOptions::poLandscape;
  report.PaperSize = PaperSizeOf(options);
}

}  // namespace

void RunJsonReport(IReportApplication& application, const std::string& design, bool ctrl_held) {
  json root;
  // Parsing comes before WithReporting, so an invalid text raises without reporting having been
  // started.
  try {
    root = json::parse(design);
  } catch (const json::exception& error) {
    throw Exception(kInvalidReportDesign + std::string(error.what()));
  }
  const json& report = ObjectMember(root, "report");
  const json& options = ObjectMember(report, "options");
  const std::string notebook = Text(report, "NB").value_or("");
  // The two texts are joined with nothing between them, so any separator they need must be part of
  // the texts themselves.
  const std::string query = Text(options, "QRY").value_or("") + Text(options, "SORT").value_or("");
  static const json kNoGrids = json::array();
  const json* listed = ArrayMember(report, "grids");
  const json& grids = listed ? *listed : kNoGrids;

  WithReporting(application, [&] {
    // The section set is valid only until StopReporting, so all work on it stays inside this body.
    // A return leaves just the lambda, and the wrapper still stops reporting.
    const TReportNotebook opened = application.ReportNotebook(notebook, query, kSavedReportNotebookFlags);
    if (opened.kind == TReportNotebook::rnOtherObject) throw Exception(kNotASectionSet);
    if (opened.kind != TReportNotebook::rnSectionSet || !opened.set) {
      ModalShowMessage(kCouldNotOpenNotebook);
      return;
    }
    IReportSectionSet& set = *opened.set;
    IReportGrid* header = set.HeaderGrid();
    const bool header_in_query = header && header->InQueryMode();
    const std::optional<std::string> run = Text(options, "run");
    // A design without "run" goes straight through unless Ctrl is held; with "run": "N" the user
    // reviews the options first.
    const bool interactive = ctrl_held || (run && !SameText(*run, "Y"));

    for (const json& entry : grids) {
      if (!entry.is_object()) continue;
      IReportGrid* grid = GridOf(set, entry);
      const json* columns = ColumnList(entry);
      if (grid && columns) ApplyGridColumns(*grid, *columns, opened.opened_for_report);
    }
    // The find runs only when the header grid was in query mode, and after the columns are set. An
    // empty result ends the run before a wizard is started.
    if (header_in_query && !set.Find()) {
      ModalShowMessage(kNoRecordsForReport);
      return;
    }
    INBReportWizard& wizard = set.StartNBReport(false);
    for (const json& entry : grids)
      if (entry.is_object()) ApplyGridOptions(wizard, entry);
    ApplyReportOptions(wizard.ReportOptions(), options, opened.opened_for_report, header);
    wizard.Execute(interactive);
  });
}

// The wizard belongs to the caller and must outlive this call; the design text is passed on
// unparsed.
void RunDesignReport(IReportApplication& application, INBReportWizard& wizard, const std::string& design) {
  WithReporting(application, [&] { wizard.GenerateReport(design); });
}

}  // namespace qv
