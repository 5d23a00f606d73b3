// The data grid's part of a notebook find: the header's link columns, the key table a binder
// grid builds from its query rows, the union of the binders' tables and the find restricted to
// a key table; then the user filter, column totals and record refreshes.

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "database/data_server/db_server.h"
#include "database/data_server/draw_cell_info.h"
#include "database/query_language/parse_node.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "grids/data_grid.h"
#include "grids/notebook_link.h"
#include "platform/com/safearray.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"

namespace qv {

namespace {

// Applied to a row's query flags before they are compared with a row kind. It drops the bits 0x01
// and 0x08 and everything above 0xFF, so a row is recognised by its kind whichever of those bits
// it also carries.
constexpr int kRowKindMask = 0xF6;

std::string JoinNames(const TFieldDefs& defs, const char* separator) {
  std::string text;
  for (int i = 0; i < defs.Count(); ++i) text += (i ? separator : "") + defs[i].Name;
  return text;
}

std::vector<std::string> Names(const TFieldDefs& defs) {
  std::vector<std::string> names;
  for (int i = 0; i < defs.Count(); ++i) names.push_back(defs[i].Name);
  return names;
}

// The footer SQL with " distinct" after a leading select that has none in its first twenty
// characters.
std::string DistinctFooterSQL(std::string sql) {
  // The comparison ignores case, and six is the length of "select": "Select k from t" becomes
  // "Select distinct k from t". A text that does not begin with that word is returned unchanged.
  const std::string head = LowerCase(sql.substr(0, 20));
  if (head.find("distinct") == std::string::npos && LowerCase(sql.substr(0, 6)) == "select") sql.insert(6, " distinct");
  return sql;
}

// A key from FooterFindCode as the integer it must be before it reaches a statement.
std::int32_t KeyOf(const Variant& value) {
  try {
    const Variant& v = value.Deref();
    if (v.IsString()) {
      std::size_t used = 0;
      const std::string text = Trim(v.ToString());
      const long long key = std::stoll(text, &used);
      // The whole trimmed text must be a number within 32 bits: " 42 " gives 42, while "42a" stops
      // after two of its three characters and is refused. What std::stoll throws and what is
      // thrown here both end in the one message below.
      if (used != text.size() || key < INT32_MIN || key > INT32_MAX) throw std::invalid_argument(text);
      return static_cast<std::int32_t>(key);
    }
    const double number = v.ToDouble();
    // The round trip through an integer refuses fractions: 2.5 comes back as 2 and no longer
    // matches.
    if (number != static_cast<double>(static_cast<std::int32_t>(number))) throw std::invalid_argument("fraction");
    return static_cast<std::int32_t>(number);
  } catch (const std::exception&) {
    throw Exception("TDataGrid.FooterFind: FooterFindCode answered a value that is not a key.");
  }
}

}  // namespace

// ---- Link columns ----

TFieldDefs TDataGrid::GetLinkColumnDefs() {
  TFieldDefs defs;
  if (!IsHeaderGrid()) return defs;
  TDBServer* server = Dataset() ? Dataset()->Server() : nullptr;
  if (!server) return defs;
  try {
    // The map sorts by position, and emplace keeps the first column to claim one. LinkColumn
    // values 2, 1, 2 in display order give the second column, then the first; the third is
    // ignored.
    std::map<int, TColumnComponent*> ordered;
    for (int col = 0; col < DisplayColumnListCount(); ++col) {
      TColumnComponent* column = DisplayColumnEntry(col).Column;
      const std::string link = Trim(column->LinkColumn());
      if (link.empty()) continue;
      std::size_t used = 0;
      int position = 0;
      try {
        position = std::stoi(link, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      // Text left after the number, as in "3x", leaves `used` short of the length, and a failed
      // conversion sets it to 0. Both are reported, and the column is skipped without ending the
      // loop.
      if (used != link.size()) {
        ReportConfigurationError(Session(),
                                 "TDataGrid.GetLinkColumnDefs: Link Column not an integer on Column Component (" +
                                     std::to_string(column->ComponentKey()) + ")");
        continue;
      }
      ordered.emplace(position, column);
    }
    // The definitions are prepared before they are searched. A link column whose source column has
    // no field there is left out without a report.
    server->PrepareFieldDefs();
    for (const auto& [position, column] : ordered) {
      const TFieldDef* field = server->FieldDefs().Find(column->SourceColumnName());
      if (!field) continue;
      TFieldDef def;
      def.Name = field->Name;
      def.DataType = field->DataType;
      def.Required = field->Required;
      def.Size = field->Size;
      defs.Add(def);
    }
  } catch (const std::exception&) {
    // A failure halfway gives no link columns at all instead of a shorter key. FooterFind answers
    // false for an empty key list.
    defs.Clear();
  }
  return defs;
}

// ---- Footer find ----

namespace {

// The inserts of one key table in one transaction of their own, unless the connection has one
// open already or runs its statements without: a single commit for all keys. Left without
// Commit it rolls back.
class TKeysTransaction {
public:
  // connection_ is set only while this object owns an open transaction; when it is null, Commit
  // and the destructor do nothing. BeginTransaction stands last in the condition, so it is not
  // called when the connection already has a transaction or runs its statements without one.
  explicit TKeysTransaction(TDBServer& server) {
    IDataServerSession* session = server.Session();
    if (!session) return;
    connection_ = OpenDatabase(session->Connection(), server.DatabaseName());
    IConnectionOptions* options = session->Connection().SystemComponent();
    if (!connection_ || connection_->InTransaction() || (options && options->TransactionLessSQLExec()) ||
        !connection_->BeginTransaction(Variant(false)))
      connection_ = nullptr;
  }
  ~TKeysTransaction() {
    if (connection_) connection_->RollbackTransaction(Variant(false));
  }
  void Commit() {
    // Ownership is given up before the commit, so the destructor does not roll back after it,
    // whether the commit succeeds or raises.
    TQvDatabase* connection = std::exchange(connection_, nullptr);
    if (connection && !connection->CommitTransaction(Variant(false)))
      throw Exception("TDataGrid.FooterFind: The keys of FooterFindCode could not be committed.");
  }

private:
  TQvDatabase* connection_ = nullptr;
};

// One footer find of a binder grid: the tables it made (dropped at the end unless handed on),
// the filter terms it collected.
class TFooterFind {
public:
  // The grid, server, tab and key list are held by reference and must outlive this object. Run is
  // called once; its result table survives the destructor, the other tables made here do not.
  TFooterFind(TDataGrid& grid, TDBServer& server, TTabComponent& tab, const TFieldDefs& keys, std::string base)
      : grid_(grid),
        server_(server),
        tab_(tab),
        keys_(keys),
        base_(std::move(base)),
        columns_(JoinNames(keys, ",")),
        first_key_(keys.Count() ? keys[0].Name : std::string()) {}

  // kept_ is set at the very end of Run, so when Run raises, every table made so far is dropped.
  // An error while dropping is reported and not thrown, because a destructor must not let an
  // exception escape.
  ~TFooterFind() {
    std::vector<std::string> drops;
    for (const std::string& name : made_)
      if (name != kept_) drops.push_back(name);
    try {
      if (!drops.empty()) server_.DropTables(drops);
    } catch (const std::exception& e) {
      ReportConfigurationError(grid_.Session(), std::string("TDataGrid.FooterFind: ") + e.what());
    }
  }

  // The result table ('' when no row gave one) and the user filter text.
  std::string Run();
  const std::string& Filter() const { return filter_; }

private:
  std::string NewTable() {
    std::string created;
    // The number of tables made so far numbers the next one: base "G3" asks for "G3_0", then
    // "G3_1". The server answers the name to use in `created`, and that name goes into the
    // statements and the list of drops.
    server_.CreateTempTable(base_ + "_" + std::to_string(made_.size()), keys_, created);
    made_.push_back(created);
    return created;
  }
  void Exec(const std::string& sql) { server_.ExecStatement(sql); }
  void Union(const std::string& target, const std::string& a, const std::string& b) {
    Exec("insert into " + target + " select distinct * from " + a + " union select distinct * from " + b);
    // Remembered so that Run makes one last distinct copy of the result.
    union_happened_ = true;
  }
  void Intersect(const std::string& target, const std::string& a, const std::string& b) {
    server_.InsertJoinedRows(target, {a, b}, Names(keys_));
  }
  std::string KeysFromCode(int row, std::string table);
  void FillKeys(int row, const std::string& table);
  void AddFilterRows(int first, int last);
  int Flags(int row) { return static_cast<int>(grid_.Dataset()->GetCellInfo(-1, row)->GetQueryRowFlags()); }

  TDataGrid& grid_;
  TDBServer& server_;
  TTabComponent& tab_;
  const TFieldDefs& keys_;
  std::string base_;
  std::string columns_;
  std::string first_key_;
  std::vector<std::string> made_;
  std::string kept_;
  std::string filter_;
  bool union_happened_ = false;
};

// Answers the table that received the keys, or '' when there is no script, no answer or no key. An
// empty `table` asks for a new one, which is made only once there are keys to store. The set
// removes repeated keys before the insert.
std::string TFooterFind::KeysFromCode(int row, std::string table) {
  TOvraProc* code = tab_.FooterFindCode();
  if (!code) return {};
  Variant result = grid_.RunHook(code, &tab_, "footer find code", "FooterFindCode", nullptr, {Variant(row)}, false);
  ResolveDefaultProperty(result, true);
  if (result.IsEmpty() || result.IsNull()) return {};
  std::set<std::int32_t> keys;
  if (result.IsArray()) {
    SafeArray* array = result.parray();
    if (array && array->Dims() == 1)
      for (LONG i = array->LBound(1); i <= array->UBound(1); ++i) keys.insert(KeyOf(array->Get({i})));
  } else {
    keys.insert(KeyOf(result));
  }
  if (keys.empty()) return {};
  // The statement below binds one value per row, so this path needs a key of a single column.
  if (table.empty()) table = NewTable();
  // One prepared insert, the key bound, for every key; one transaction for all of them.
  TKeysTransaction transaction(server_);
  try {
    ComPtr<IQvQuery> insert = NewQuery(server_.Session()->Connection(), server_.DatabaseName());
    insert->SetParamCheck(true);
    insert->GetSQL().SetText("insert into " + table + " (" + columns_ + ") values(:KEY)");
    insert->Prepare();
    TParam& param = insert->ParamByName("KEY");
    for (const std::int32_t key : keys) {
      param.SetAsInteger(key);
      insert->ExecSQL();
    }
  } catch (const std::exception& e) {
    throw Exception(std::string("TDataGrid.FooterFind: The keys of FooterFindCode could not be stored: ") + e.what());
  }
  // An error above leaves the function before this point, and the transaction's destructor then
  // rolls back the inserts if it owns the transaction.
  transaction.Commit();
  return table;
}

// Fills `table` with the header keys that belong to one query row. Without footer SQL the keys
// come from FooterFindCode alone. With it, the script's keys go into a table of their own and
// narrow the statement, so a key must satisfy both. Row -1 means no query row: the footer SQL then
// runs without the user's criteria.
void TFooterFind::FillKeys(int row, const std::string& table) {
  const std::string sql = tab_.GetFooterFindSQL();
  if (Trim(sql).empty()) {
    KeysFromCode(row, table);
    return;
  }
  const std::string footer = DistinctFooterSQL(sql);
  const std::string codes = KeysFromCode(row, std::string());
  TStringList statement;
  statement.Add(footer);
  // The extra condition continues an existing where clause or starts one: "select distinct k from
  // t where a = 1" gets "and ...", "select distinct k from t" gets "where ...".
  if (!codes.empty())
    statement.Add((LowerCase(footer).find(" where ") != std::string::npos ? "and " : "where ") +
                  server_.StripColumnPrefix(first_key_) + " in (select " + columns_ + " from " + codes + ")");
  if (row != -1) {
    // The user's criteria reach the statement only as the criteria builder writes them.
    std::unique_ptr<TSaveObject> saved = SwapSQL(server_, footer);
    struct TRestore {
      TDBServer& server;
      std::unique_ptr<TSaveObject>& saved;
      ~TRestore() { RestoreSQL(server, std::move(saved)); }
    } restore{server_, saved};
    if (!server_.BuildQueryCriteria(server_.Columns(), row, true, row))
      throw EParseException("There is invalid search criteria in this notebook.");
    server_.ApplyCriteria(statement);
  }
  // The insert goes in front last, so the steps above work on a plain select.
  statement.Insert(0, "insert into " + table);
  ComPtr<IQvQuery> query = NewQuery(server_.Session()->Connection(), server_.DatabaseName());
  query->SetParamCheck(true);
  query->GetSQL().SetText(statement.Text());
  ApplyQueryParameters(server_.Session(), *query, &grid_.Dataset()->Arguments());
  query->ExecSQL();
}

// Turns the query rows first..last into text for the user filter instead of keys.
// BuildQueryCriteria leaves its output in the server's criteria list, so the list is copied first
// and put back at the end.
void TFooterFind::AddFilterRows(int first, int last) {
  TStringList saved;
  saved.Assign(server_.Criteria());
  if (!server_.BuildQueryCriteria(server_.Columns(), first, true, last))
    throw EParseException("There is invalid search criteria in this notebook.");
  for (int i = 0; i < server_.Criteria().Count(); ++i) {
    std::string term = Trim(server_.Criteria().Strings(i));
    if (term.empty()) continue;
    if (filter_.empty()) {
      filter_ = term;
      continue;
    }
    // A later term gets brackets unless its first closing bracket is its last character. "(a = 1)"
    // stays as it is, while "a = 1" and "(a = 1) AND (b = 2)" are wrapped before OR joins them to
    // the filter.
    if (term.front() != '(' || term.find(')') != term.size() - 1) term = "(" + term + ")";
    filter_ += " OR " + term;
  }
  server_.Criteria().Assign(saved);
}

// Each query row becomes a key table, rows combine into groups, and groups combine into the
// result. For rows A, B with or, C with terminate and and, D with or, the groups are A or B, and C
// or D; the result is the keys found in both groups.
std::string TFooterFind::Run() {
  TDataSetComponent& data = *grid_.Dataset();
  const bool by_default = grid_.GridComponent() && grid_.GridComponent()->FilterByDefault();
  const int rows = data.GetRecordCount();
  std::string group;
  int op = bqOr;
  std::vector<std::pair<std::string, int>> groups;
  for (int row = 0; row < rows; ++row) {
    const int flags = Flags(row);
    const int kind = flags & kRowKindMask;
    std::string table;
    if (kind == bqFilter) {
      int last = row;
      while (last + 1 < rows && Flags(last + 1) == bqFilter) ++last;
      AddFilterRows(row, last);
      // Filter rows make no key table and take no part in the grouping; the loop goes on after the
      // last row of the run.
      row = last;
      continue;
    }
    // These rows ask for what is absent: start with all header keys and delete those the footer
    // finds. The deletion runs on a copy, which leaves the table supplied by the notebook as it
    // was.
    if (kind == bqNot || kind == bqNoRecords) {
      INotebookLink* notebook = grid_.NotebookLink();
      const std::string all = notebook ? notebook->FillHeaderKeyTable(base_, keys_) : std::string();
      if (all.empty()) throw Exception("TDataGrid.FooterFind: The header's keys are not available.");
      table = NewTable();
      Exec("insert into " + table + " select * from " + all);
      const std::string excluded = NewTable();
      // bqNot excludes the headers whose rows match this row's criteria. bqNoRecords passes -1, so
      // the criteria are left out and the headers excluded are those the footer finds without
      // them.
      FillKeys(kind == bqNot ? row : -1, excluded);
      Exec("delete from " + table + " where " + first_key_ + " in (select " + columns_ + " from " + excluded + ")");
    } else {
      table = NewTable();
      FillKeys(row, table);
      if (kind == bqFilterAndFind || (kind == 0 && by_default)) AddFilterRows(row, row);
    }
    // The flag sits on the row that opens a new group. The group before it is closed with its own
    // operator, and this row's and/or is kept as the way the new group joins the earlier ones, not
    // as a link to the previous row.
    if (flags & bqTerminate) {
      groups.emplace_back(group, op);
      op = flags & (bqOr | bqAnd);
      group.clear();
    }
    if (group.empty()) {
      group = table;
      continue;
    }
    const std::string joined = NewTable();
    if (flags & bqOr)
      Union(joined, table, group);
    else
      Intersect(joined, table, group);
    group = joined;
  }
  if (!group.empty()) groups.emplace_back(group, op);
  std::string result;
  for (const auto& [table, group_op] : groups) {
    // A group is empty when the very first key row already carries the terminate flag. The first
    // group that has a table becomes the result as it is, so its operator has no effect.
    if (table.empty()) continue;
    if (result.empty()) {
      result = table;
      continue;
    }
    const std::string joined = NewTable();
    if (group_op & bqOr)
      Union(joined, table, result);
    else
      Intersect(joined, table, result);
    result = joined;
  }
  // Tables joined by union pass through one more distinct copy, so that the header find meets each
  // key once.
  if (!result.empty() && union_happened_) {
    const std::string distinct = NewTable();
    Exec("insert into " + distinct + " select distinct * from " + result);
    result = distinct;
  }
  kept_ = result;
  return result;
}

}  // namespace

bool TDataGrid::FooterFind(TTabComponent& tab, const TFieldDefs& keys, std::vector<std::string>& tables,
                           std::string& result) {
  // `result` carries the base name in and the table name out, so the name is saved before it is
  // cleared. The early exits below then leave it empty.
  const std::string base = result;
  result.clear();
  if (!PostPendingEdit()) return false;
  ClearUserFilter();
  TDataSetComponent* data = Dataset();
  TDBServer* server = Dataset() ? Dataset()->Server() : nullptr;
  if (!data || !server || keys.Count() == 0) return false;
  const int rows = data->GetRecordCount();
  bool restricts = false;
  // A row restricts the find when it asks for headers without records, even with all its cells
  // blank, or when a searchable column has a query mode or a value. One such row is enough, and
  // both loops stop there.
  for (int row = 0; row < rows && !restricts; ++row) {
    if ((data->GetCellInfo(-1, row)->GetQueryRowFlags() & kRowKindMask) == bqNoRecords) restricts = true;
    for (int col = 0; col < DisplayColumnListCount() && !restricts; ++col)
      restricts = DisplayColumnEntry(col).Column->Searchable() &&
                  (GetCellQueryMode(col, row) != 0 || !IsCellBlank(col, row, false));
  }
  if (!restricts) return false;
  std::string filter;
  {
    TFooterFind find(*this, *server, tab, keys, base);
    result = find.Run();
    filter = find.Filter();
  }
  // When all rows are filter rows there is no key table to add, yet the answer is still true and
  // the filter is set.
  if (!result.empty()) tables.push_back(result);
  data->SetUserFilter(filter);
  if (INotebookLink* notebook = NotebookLink())
    notebook->SetSectionTitleInfo(*this, filter.empty() ? "" : " (Filtered)");
  return true;
}

// `tables` must hold at least one name, since the statement is built from one select for each.
// SQL's union removes keys that several binders found, so the combined table has no repeats.
std::string TDataGrid::CombineFooterKeys(const std::vector<std::string>& tables, const TFieldDefs& keys) {
  if (tables.size() == 1) return tables.front();
  TDBServer* server = Dataset() ? Dataset()->Server() : nullptr;
  if (!server) throw Exception("TDataGrid.CombineFooterKeys: The header grid has no data server.");
  std::string name;
  try {
    server->CreateTempTable("FooterFindKeys", keys, name);
  } catch (const std::exception& e) {
    throw Exception(std::string("The table FooterFindKeys could not be created: ") + e.what());
  }
  if (name.empty()) throw Exception("The table FooterFindKeys could not be created.");
  if (ITraceService* trace = Debugging()) trace->AddDebug("Created table FooterFindKeys on " + server->DatabaseName());
  std::string sql = "insert into " + name;
  const std::string columns = JoinNames(keys, ", ");
  for (std::size_t i = 0; i < tables.size(); ++i)
    sql += std::string(i ? "\r\nunion\r\n" : "\r\n") + "select " + columns + " from " + tables[i];
  try {
    // If the insert fails, the new table is dropped here, because its name would not reach the
    // caller.
    server->ExecStatement(sql);
  } catch (...) {
    try {
      server->DropTables({name});
    } catch (const std::exception&) {
      // The statement's error is the one to report.
    }
    throw;
  }
  return name;
}

bool TDataGrid::FindByKeyTable(const std::string& table, const TFieldDefs& keys) {
  TDataSetComponent* data = Dataset();
  if (!data) return false;
  data->AddJoinedTable(table, keys);
  // A guard object removes the joined table on return and also when Find raises; left in place it
  // would restrict later finds as well.
  struct TLift {
    TDataSetComponent& data;
    ~TLift() { data.ClearJoinedTables(); }
  } lift{*data};
  return Find();
}

// ---- User filter, totals, refreshes ----

std::string TDataGrid::GetUserFilter() const { return Dataset() ? Dataset()->GetUserFilter() : std::string(); }

void TDataGrid::SetUserFilter(const std::string& filter) {
  TDataSetComponent* data = Dataset();
  if (!data || filter == data->GetUserFilter()) return;
  INotebookLink* notebook = NotebookLink();
  // The prompt comes before any change, so a refusal leaves the old filter, rows and section title
  // together. Setting the filter already in force returns earlier, without a prompt.
  if (notebook && !notebook->CheckSaveChanges(1)) return;
  data->SetUserFilter(filter);
  // In query state the filter is only stored and no reload happens. RefreshDataGrid also does
  // nothing for a grid without a data section or notebook link.
  if (State() != gmQuery) RefreshDataGrid(*this);
  if (notebook) notebook->SetSectionTitleInfo(*this, filter.empty() ? "" : " (Filtered)");
  ClearModified();
}

void TDataGrid::ClearUserFilter() {
  if (!GetUserFilter().empty()) SetUserFilter(std::string());
}

// With no records the range is 0 to -1 and the total is 0.
double TDataGrid::TotalColumn(int col) { return TotalColumnRange(col, 0, GetRecordCount() - 1); }

// Both ends are included. The values 12, Null, "n/a" and 3 give 15: Null is skipped, and the
// failed conversion of "n/a" is caught for that record alone, so the sum goes on.
double TDataGrid::TotalColumnRange(int col, int first, int last) {
  double total = 0;
  for (int record = first; record <= last; ++record) {
    const Variant value = GetAsVariant(col, record);
    if (value.IsEmpty() || value.IsNull()) continue;
    if (value.IsString() && Trim(value.ToString()).empty()) continue;
    try {
      total += value.ToDouble();
    } catch (const std::exception&) {
      // A text that is no number adds nothing.
    }
  }
  return total;
}

void TDataGrid::RefreshDirtyRecords() {
  TDataSetComponent* data = Dataset();
  if (!data) return;
  // Either status bit is enough, and the record count is read again on each pass, since a refresh
  // may change the rows.
  for (int record = 0; record < GetRecordCount(); ++record)
    if (data->GetRecordStatus(record) & (rsModified | rsDeleted)) RefreshRecord(record);
}

// It takes any grid manager, so callers need no check of their own; the notebook does the actual
// reload.
void TDataGrid::RefreshDataGrid(TGridManager& grid) {
  auto* data_grid = dynamic_cast<TDataGrid*>(&grid);
  if (!data_grid || !data_grid->GetDataSection() || !data_grid->NotebookLink()) return;
  data_grid->NotebookLink()->RefreshGrid(grid);
}

}  // namespace qv
