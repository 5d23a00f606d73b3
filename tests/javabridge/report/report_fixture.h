/*
 * Serves report data from memory through COM-style interfaces. A caller starts at the application
 * object, gets the notebook from it, a grid from the notebook and a column from the grid; the
 * pointers handed out this way carry a reference that the caller must release. Grids and columns
 * hold no data of their own but share a TFixtureTable, so moving a grid's current record changes
 * what its columns answer. A move on the header also runs a callback that rebuilds the parties
 * table. TReportFixture ties this together and must fill the tables' names before it creates the
 * grids.
 */
#pragma once
// C++ objects implementing the four report interfaces over a small matter table with a parties
// tab: what the report engine reads in the tests and the benchmark. A grid is a table of texts;
// the parties tab shows the parties of the current matter.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "automation/gui/report_application.h"
#include "automation/gui/report_grid.h"
#include "automation/gui/report_notebook.h"
#include "automation/report_column.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace qv::test {

// The IDispatch side every fixture object answers: no type information, no late binding.
template <class Itf>
class TFixtureObject : public TComObject<Itf> {
public:
  // A count of 0 with S_OK is COM's way to say that an object offers no type information. With
  // Invoke unimplemented as well, callers must use the interface methods directly.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

// A table of texts with a current record.
struct TFixtureTable {
  // A grid creates one column object per name in its constructor, so names added later have no
  // column.
  std::vector<std::string> names;     // source column names
  std::vector<std::string> captions;  // one per column
  // Each row needs a text for every name: a column indexes the row by its own position without a
  // check.
  std::vector<std::vector<std::string>> rows;
  // Zero-based and not limited to the rows. Moves may leave it at -1 or past the end, where the
  // columns read as empty.
  int current = 0;
  // Holds record indexes, not matter numbers, and is not adjusted when rows change.
  std::set<int> bookmarks;
  // Also the name GridByName compares with, so the match has to be exact.
  std::string tab;           // "" for the header grid
  std::uint8_t display = 0;  // the display mode's ordinal
  // Runs after each move of the current record (a cancel arriving while a record moves).
  std::function<void(int)> on_move;
  // Counts every call of the report interfaces on this table (the benchmark's own check).
  std::int64_t calls = 0;
};

class TFixtureGrid;

// A view of one column at whatever record is current when it is asked, so a caller can keep one
// object for a whole run. The shared pointer keeps the table alive for as long as the column is
// held.
class TFixtureColumn final : public TFixtureObject<report::IQvReportColumn> {
public:
  TFixtureColumn(std::shared_ptr<TFixtureTable> table, int index) : table_(std::move(table)), index_(index) {}

  HRESULT ControlLeft(std::int32_t* result) override { return Long(result, 10); }
  // Stacks the controls 20 units apart: column 2 sits at 40. With a height of 18 they do not
  // overlap.
  HRESULT ControlTop(std::int32_t* result) override { return Long(result, 20 * index_); }
  HRESULT ControlWidth(std::int32_t* result) override { return Long(result, 120); }
  HRESULT ControlHeight(std::int32_t* result) override { return Long(result, 18); }
  HRESULT CaptionLeft(std::int32_t* result) override { return Long(result, 0); }
  HRESULT CaptionTop(std::int32_t* result) override { return Long(result, 20 * index_); }
  HRESULT DataSize(std::int32_t* result) override { return Long(result, 40); }
  HRESULT DataType(BStr* result) override { return Text(result, "String"); }
  HRESULT Scale(std::int32_t* result) override { return Long(result, 0); }
  HRESULT precision(std::int32_t* result) override { return Long(result, 0); }
  HRESULT IsNullable(VARIANT_BOOL* result) override { return Bool(result, true); }
  HRESULT Caption(BStr* result) override { return Text(result, table_->captions[Index()]); }
  HRESULT asString(BStr* result) override { return Text(result, Value()); }
  // stoi takes the leading digits, so "1200.50" gives 1200. A text such as "Open", or the empty
  // text outside the rows, makes it throw; the exception becomes a type mismatch here and `result`
  // stays untouched.
  HRESULT asInt(std::int32_t* result) override {
    try {
      return Long(result, std::stoi(Value()));
    } catch (...) {
      return DISP_E_TYPEMISMATCH;
    }
  }
  HRESULT asDouble(double* result) override {
    ++table_->calls;
    try {
      *result = std::stod(Value());
      return S_OK;
    } catch (...) {
      return DISP_E_TYPEMISMATCH;
    }
  }
  // A fixed value that ignores the cell. Its fraction would be lost if the number were turned into
  // an integer on the way, which the test of the special values would notice.
  HRESULT asDateTime(double* result) override {
    ++table_->calls;
    *result = 2.5;
    return S_OK;
  }
  // Just "Y" is true; other texts, "y" and the empty one included, are false and not an error.
  HRESULT asBoolean(VARIANT_BOOL* result) override { return Bool(result, Value() == "Y"); }
  HRESULT asDisplayValue(BStr* result) override { return Text(result, Value()); }
  HRESULT CurrentDisplayValue(BStr* result) override { return Text(result, Value()); }
  HRESULT SourceColumnName(BStr* result) override { return Text(result, table_->names[Index()]); }
  HRESULT LabelFontID(BStr* result) override { return Text(result, "DejaVu Sans"); }
  HRESULT LabelFontColor(std::int32_t* result) override { return Long(result, 0); }
  HRESULT DataFontID(BStr* result) override { return Text(result, "DejaVu Sans"); }
  HRESULT ForegroundColor(std::int32_t* result) override { return Long(result, 0); }
  HRESULT BackgroundColor(std::int32_t* result) override { return Long(result, 0xFFFFFF); }
  HRESULT Visible(VARIANT_BOOL* result) override { return Bool(result, true); }
  // Empty whichever total is asked for, so a report that prints sums has to work them out from the
  // records.
  HRESULT TotalString(std::int32_t, BStr* result) override { return Text(result, ""); }
  HRESULT TotalAlignment(std::int32_t, std::int32_t* result) override { return Long(result, 0); }
  // The table has no separate null, so an empty text stands for it. Outside the rows a column is
  // therefore null too.
  HRESULT IsNull(VARIANT_BOOL* result) override { return Bool(result, Value().empty()); }
  HRESULT ColumnWidth(std::int32_t* result) override { return Long(result, 100); }
  HRESULT EditControl(BStr* result) override { return Text(result, "edit"); }
  HRESULT Timestamp(VARIANT_BOOL* result) override { return Bool(result, false); }
  HRESULT CaptionLeftCoordinate(std::int32_t* result) override { return Long(result, 0); }
  // Passes a string through and gives "" for a variant of another type; the column's own value
  // plays no part.
  HRESULT FormatValue(const Variant& value, VARIANT_BOOL, BStr* result) override {
    return Text(result, value.IsString() ? std::string(value.StrView()) : std::string());
  }
  HRESULT CurrentValueAsString(VARIANT_BOOL, BStr* result) override { return Text(result, Value()); }
  HRESULT OriginalVisible(VARIANT_BOOL* result) override { return Bool(result, true); }
  HRESULT ActualVisible(const Variant&, VARIANT_BOOL* result) override { return Bool(result, true); }
  HRESULT SecurityField(VARIANT_BOOL* result) override { return Bool(result, false); }
  HRESULT AuditField(VARIANT_BOOL* result) override { return Bool(result, false); }
  HRESULT FormatGroupValue(const Variant&, BStr* result) override { return Text(result, ""); }

private:
  std::size_t Index() const { return static_cast<std::size_t>(index_); }
  // The range check comes first because moves are not limited: before the first or past the last
  // row the answer is "", not an access outside the vector.
  std::string Value() const {
    const auto& rows = table_->rows;
    if (table_->current < 0 || table_->current >= static_cast<int>(rows.size())) return {};
    return rows[static_cast<std::size_t>(table_->current)][Index()];
  }
  HRESULT Long(std::int32_t* result, std::int32_t value) {
    ++table_->calls;
    *result = value;
    return S_OK;
  }
  // VARIANT_TRUE is -1, not 1, so the bool is mapped explicitly and not just converted.
  HRESULT Bool(VARIANT_BOOL* result, bool value) {
    ++table_->calls;
    *result = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT Text(BStr* result, const std::string& value) {
    ++table_->calls;
    *result = BStr(value);
    return S_OK;
  }

  std::shared_ptr<TFixtureTable> table_;
  int index_;
};

class TFixtureGrid final : public TFixtureObject<IQvReportGrid> {
public:
  // The columns are built once and kept, so asking for the same column twice gives the same
  // object.
  explicit TFixtureGrid(std::shared_ptr<TFixtureTable> table) : table_(std::move(table)) {
    for (std::size_t i = 0; i < table_->names.size(); ++i)
      columns_.push_back(ComPtr<TFixtureColumn>(new TFixtureColumn(table_, static_cast<int>(i))));
  }
  // Stored without a reference: the notebook holds its grids, and a counted pointer back would
  // form a cycle that keeps both alive for good. The notebook clears it when it is destroyed.
  void SetNotebook(IDispatch* notebook) { notebook_ = notebook; }
  TFixtureTable& Table() { return *table_; }

  // Accepts a source name or a zero-based index. An unknown one gives null with S_OK, so callers
  // must check the pointer and not the result code. If a name occurs twice, the later column wins.
  HRESULT get_columns(const Variant& column, IDispatch** value) override {
    ++table_->calls;
    *value = nullptr;
    int index = -1;
    if (column.IsString()) {
      for (std::size_t i = 0; i < table_->names.size(); ++i)
        if (table_->names[i] == column.StrView()) index = static_cast<int>(i);
    } else {
      index = column.ToInt();
    }
    // Covers a name that was not found, where the index is still -1, as well as a number out of
    // range.
    if (index < 0 || index >= static_cast<int>(columns_.size())) return S_OK;
    *value = static_cast<IDispatch*>(columns_[static_cast<std::size_t>(index)].Get());
    (*value)->AddRef();
    return S_OK;
  }
  HRESULT get_RecordCount(std::int32_t* value) override { return Long(value, Count()); }
  HRESULT get_CurrentRecord(std::int32_t* value) override { return Long(value, table_->current); }
  HRESULT put_CurrentRecord(std::int32_t value) override {
    ++table_->calls;
    // Stored before the callback runs, because code called from there may read the columns and
    // must see the new record. The value is not checked against the row count.
    table_->current = value;
    if (table_->on_move) table_->on_move(value);
    return S_OK;
  }
  HRESULT get_DetailBackgroundColor(std::int32_t* value) override { return Long(value, 0xFFFFFF); }
  HRESULT get_DataFontName(BStr* value) override { return Text(value, "DejaVu Sans"); }
  HRESULT get_ReadOnlyFontName(BStr* value) override { return Text(value, "DejaVu Sans"); }
  HRESULT get_LabelFontName(BStr* value) override { return Text(value, "DejaVu Sans"); }
  // Reads `*value` before writing it, so the caller has to initialise it. With display 2, a value
  // of 0 becomes 2, while -1 becomes 0xFFFFFF02 because the upper three bytes are kept.
  HRESULT get_DisplayMode(std::int32_t* value) override {
    // The low byte only, as the program's grids write it.
    ++table_->calls;
    *value = static_cast<std::int32_t>((static_cast<std::uint32_t>(*value) & ~0xFFu) | table_->display);
    return S_OK;
  }
  HRESULT get_MoreRecordsAvailable(VARIANT_BOOL* value) override { return Bool(value, false); }
  HRESULT get_RecordQueryString(std::int32_t record, VARIANT_BOOL, VARIANT_BOOL, BStr* value) override {
    return Text(value, "record=" + std::to_string(record));
  }
  HRESULT get_CurrentRecordQueryString(VARIANT_BOOL, VARIANT_BOOL, BStr* value) override {
    return Text(value, "record=" + std::to_string(table_->current));
  }
  HRESULT get_ColCount(std::int32_t* value) override { return Long(value, static_cast<std::int32_t>(columns_.size())); }
  // Not limited: from the last of four records, index 3, this goes to 4 and still reports S_OK.
  HRESULT Next() override { return Move(table_->current + 1); }
  HRESULT Previous() override { return Move(table_->current - 1); }
  HRESULT First() override { return Move(0); }
  // On an empty table this moves to -1, which the columns read as no record.
  HRESULT Last() override { return Move(Count() - 1); }
  HRESULT get_IsHeaderGrid(VARIANT_BOOL* value) override { return Bool(value, table_->tab.empty()); }
  // Null once the notebook is gone. Otherwise the caller gets a reference of its own, although the
  // grid itself holds none.
  HRESULT get_ReportNotebook(IDispatch** value) override {
    *value = notebook_;
    if (notebook_) notebook_->AddRef();
    return S_OK;
  }
  HRESULT get_tabName(BStr* value) override { return Text(value, table_->tab); }
  HRESULT FocusOnRecordQuery(const BStr&, VARIANT_BOOL, VARIANT_BOOL) override { return S_OK; }
  HRESULT get_PrimaryKeyCount(std::int32_t* value) override { return Long(value, 1); }
  // Whatever key is asked for, the answer is column 0, which is matter_number in the named table.
  HRESULT get_PrimaryKey(std::int32_t, IDispatch** value) override { return get_columns(Variant(0), value); }
  HRESULT get_DatasetDataType(const BStr&, std::int32_t* value) override { return Long(value, 1); }
  HRESULT get_ReportSortDescription(BStr* value) override { return Text(value, "Matter Number"); }
  HRESULT get_RecordBookmarked(const Variant& record, VARIANT_BOOL* value) override {
    // COM passes an omitted optional argument as a VT_ERROR variant. Here that means the current
    // record; otherwise the argument is the record's index.
    const int index = record.vt() == VT_ERROR ? table_->current : record.ToInt();
    return Bool(value, table_->bookmarks.count(index) > 0);
  }
  HRESULT put_RecordBookmarked(const Variant& record, VARIANT_BOOL value) override {
    ++table_->calls;
    const int index = record.vt() == VT_ERROR ? table_->current : record.ToInt();
    // Any value but VARIANT_FALSE sets the bookmark. Setting it twice or clearing a missing one
    // changes nothing, since the bookmarks are a set.
    if (value != VARIANT_FALSE)
      table_->bookmarks.insert(index);
    else
      table_->bookmarks.erase(index);
    return S_OK;
  }
  HRESULT get_HasBookmarks(VARIANT_BOOL* value) override { return Bool(value, !table_->bookmarks.empty()); }
  HRESULT get_OnInsertRow(VARIANT_BOOL* value) override { return Bool(value, false); }
  // Null with S_OK means that there is no such object; a caller must not take the success code as
  // a promise of a pointer.
  HRESULT get_CurrentGroupByUri(IDispatch** value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT get_GroupByUri(std::int32_t, IDispatch** value) override {
    *value = nullptr;
    return S_OK;
  }

private:
  std::int32_t Count() const { return static_cast<std::int32_t>(table_->rows.size()); }
  // Goes through the property setter so that First, Next, Previous and Last also run the callback
  // and are counted.
  HRESULT Move(std::int32_t record) { return put_CurrentRecord(record); }
  HRESULT Long(std::int32_t* result, std::int32_t value) {
    ++table_->calls;
    *result = value;
    return S_OK;
  }
  HRESULT Bool(VARIANT_BOOL* result, bool value) {
    ++table_->calls;
    *result = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT Text(BStr* result, const std::string& value) {
    ++table_->calls;
    *result = BStr(value);
    return S_OK;
  }

  std::shared_ptr<TFixtureTable> table_;
  std::vector<ComPtr<TFixtureColumn>> columns_;
  IDispatch* notebook_ = nullptr;  // the notebook owns its grids
};

class TFixtureNotebook final : public TFixtureObject<IQvReportNotebook> {
public:
  // The tab may be null, the header may not: it is used without a check here and in most methods
  // below.
  TFixtureNotebook(ComPtr<TFixtureGrid> header, ComPtr<TFixtureGrid> tab)
      : header_(std::move(header)), tab_(std::move(tab)) {
    header_->SetNotebook(this);
    if (tab_) tab_->SetNotebook(this);
  }
  // The grids can outlive the notebook, since the fixture and callers hold references of their
  // own. Clearing the plain pointers keeps get_ReportNotebook from handing out a destroyed object.
  ~TFixtureNotebook() override {
    header_->SetNotebook(nullptr);
    if (tab_) tab_->SetNotebook(nullptr);
  }
  std::string criteria = "Status = Open";

  HRESULT GridByIndex(std::int32_t index, IDispatch** grid) override {
    return Grid(index == 0 ? header_.Get() : index == 1 ? tab_.Get() : nullptr, grid);
  }
  // The empty name is the header. The test of `tab_` must come before its table is read, because a
  // notebook without a tab is allowed.
  HRESULT GridByName(const BStr& name, IDispatch** grid) override {
    if (name.view().empty()) return Grid(header_.Get(), grid);
    return Grid(tab_ && name.view() == tab_->Table().tab ? tab_.Get() : nullptr, grid);
  }
  // Fixed text, not derived from the query the notebook was opened with.
  HRESULT get_NotebookQueryString(VARIANT_BOOL, BStr* value) override {
    *value = BStr("status=Open");
    return S_OK;
  }
  HRESULT get_NotebookID(BStr* value) override {
    *value = BStr("Matters");
    return S_OK;
  }
  // Navigation moves the header grid; the tab follows through the header table's callback.
  HRESULT Previous() override { return header_->Previous(); }
  HRESULT Next() override { return header_->Next(); }
  HRESULT First() override { return header_->First(); }
  HRESULT Last() override { return header_->Last(); }
  HRESULT get_HeaderReportGrid(IDispatch** grid) override { return Grid(header_.Get(), grid); }
  HRESULT get_SearchCriteriaDescription(BStr* value) override {
    *value = BStr(criteria);
    return S_OK;
  }
  // Writes all three numbers and the result. With the four named matters they are 4, 4 and -1, so
  // a caller can tell the last one from the counts.
  HRESULT GetRealRecordCount(std::int32_t* count, std::int32_t* raw_count, std::int32_t* more,
                             VARIANT_BOOL* result) override {
    *count = static_cast<std::int32_t>(header_->Table().rows.size());
    *raw_count = *count;
    *more = -1;
    *result = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT get_UniqueID(std::int32_t* value) override {
    *value = 7;
    return S_OK;
  }
  HRESULT Find(VARIANT_BOOL* result) override {
    *result = VARIANT_FALSE;
    return S_OK;
  }
  HRESULT AssignQuery(const BStr&, std::int32_t, const Variant&) override { return S_OK; }

private:
  // The one place where the notebook hands out a grid: it adds the caller's reference and turns a
  // grid not found into null with S_OK.
  static HRESULT Grid(TFixtureGrid* found, IDispatch** grid) {
    *grid = found;
    if (found) found->AddRef();
    return S_OK;
  }
  ComPtr<TFixtureGrid> header_;
  ComPtr<TFixtureGrid> tab_;
};

class TFixtureApplication final : public TFixtureObject<report::IQvReportApplication> {
public:
  explicit TFixtureApplication(ComPtr<TFixtureNotebook> notebook) : notebook_(std::move(notebook)) {}
  // A log in call order for the tests to compare. It takes in opening a notebook and starting or
  // stopping reporting; the other methods leave no entry.
  std::vector<std::string> calls;

  HRESULT GetNotebook(const BStr& name, std::int32_t no_prompt, const BStr& query, std::int32_t flags,
                      IDispatch** result) override {
    // Logged before the name is checked, so a request for an unknown notebook shows as well. The
    // query and flags are recorded but not applied: the notebook comes back with its full table.
    calls.push_back("GetNotebook(" + name.str() + ", " + std::to_string(no_prompt) + ", " + query.str() + ", " +
                    std::to_string(flags) + ")");
    *result = nullptr;
    if (name.view() != "Matters") return S_OK;
    *result = notebook_.Get();
    (*result)->AddRef();
    return S_OK;
  }
  HRESULT StartReporting(VARIANT_BOOL* result) override {
    calls.push_back("StartReporting");
    *result = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT StopReporting(VARIANT_BOOL* result) override {
    calls.push_back("StopReporting");
    *result = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT MultiplyQuery(const BStr&, const BStr&, const BStr&, const BStr&, BStr* result) override {
    *result = BStr();
    return S_OK;
  }
  HRESULT FinishNotebook(IDispatch*) override { return S_OK; }
  // Both parameters are read and written: 10 and 20 come back as 11 and 22. A bridge that only
  // returned values, without passing them in, would show up.
  HRESULT GetProcess(std::int32_t* a, std::int32_t* b) override {
    *a += 1;
    *b += 2;
    return S_OK;
  }

private:
  ComPtr<TFixtureNotebook> notebook_;
};

// The fixture: matters (number, name, status, amount) and their parties; `matters` rows of the
// header table when more than the four named ones are asked for (the benchmark's), each with
// `columns` columns.
struct TReportFixture {
  // Shared pointers because grids and columns keep the tables too, possibly for longer than the
  // fixture lives.
  std::shared_ptr<TFixtureTable> matters = std::make_shared<TFixtureTable>();
  std::shared_ptr<TFixtureTable> parties = std::make_shared<TFixtureTable>();
  ComPtr<TFixtureGrid> header;
  ComPtr<TFixtureGrid> tab;
  ComPtr<TFixtureNotebook> notebook;
  ComPtr<TFixtureApplication> application;

  TReportFixture() : TReportFixture(0, 0) {}
  // Zero rows selects the four named matters and ignores `columns`. Otherwise at least one column
  // is needed, as the move callback reads the first cell of the row.
  TReportFixture(int rows, int columns) {
    if (rows == 0) {
      matters->names = {"matter_number", "matter_name", "status", "amount"};
      matters->captions = {"Number", "Matter", "Status", "Amount"};
      matters->rows = {{"1001", "Harlow v. Brandt", "Open", "1200.50"},
                       {"1002", "Estate of Okafor", "Open", "300"},
                       {"1003", "Vance Holdings merger", "Pending", "5000"},
                       {"1004", "Řezníček lease", "Open", "49.50"}};
    } else {
      for (int c = 0; c < columns; ++c) {
        matters->names.push_back("column_" + std::to_string(c));
        matters->captions.push_back("Column " + std::to_string(c));
      }
      for (int r = 0; r < rows; ++r) {
        std::vector<std::string> row;
        // Numbers the cells row by row, so each has its own text: with 3 columns, row 2, column 1
        // holds 7. The highest number has to fit an int.
        for (int c = 0; c < columns; ++c) row.push_back(std::to_string(r * columns + c));
        matters->rows.push_back(std::move(row));
      }
    }
    parties->names = {"party_name", "role"};
    parties->captions = {"Party", "Role"};
    parties->tab = "Parties Tab";
    // Has to come after the names are filled in, because the grid's constructor creates its
    // columns from them.
    header = ComPtr<TFixtureGrid>(new TFixtureGrid(matters));
    tab = ComPtr<TFixtureGrid>(new TFixtureGrid(parties));
    // The parties tab follows the current matter.
    matters->on_move = [this](int record) {
      // Cleared before the range check, so a move outside the matters leaves the tab empty and not
      // showing the previous matter's parties. Until the first move the tab has no rows at all.
      parties->rows.clear();
      parties->current = 0;
      if (record < 0 || record >= static_cast<int>(matters->rows.size())) return;
      const std::string& number = matters->rows[static_cast<std::size_t>(record)][0];
      // For record 2 this gives "Client of 1003" and "Counsel of 1003", built from the matter's
      // first column.
      parties->rows = {{"Client of " + number, "Client"}, {"Counsel of " + number, "Opposing counsel"}};
    };
    notebook = ComPtr<TFixtureNotebook>(new TFixtureNotebook(header, tab));
    application = ComPtr<TFixtureApplication>(new TFixtureApplication(notebook));
  }
  // The callback holds `this`, while the table may live on in a grid or column that someone still
  // references. Clearing it keeps a late move from calling into a destroyed fixture.
  ~TReportFixture() { matters->on_move = nullptr; }
  // A copy would share the tables, whose callback still points to the first fixture, so copying is
  // ruled out.
  TReportFixture(const TReportFixture&) = delete;
  TReportFixture& operator=(const TReportFixture&) = delete;

  // Lends the pointer without adding a reference, so it is good only while the fixture or another
  // holder keeps the application alive.
  IDispatch* Application() const { return static_cast<IDispatch*>(application.Get()); }
};

}  // namespace qv::test
