// The special parameters of every query, the map from select-list names to qualified source
// expressions, the primary-key expressions, the dump of the query rows as script text, row error
// texts and the cell information objects of a data server.

#include <cctype>
#include <cstdio>

#include "database/data_server/db_server.h"
#include "database/data_server/query_by_form_criterion.h"
#include "foundation/sql_text.h"
#include "foundation/trace_service.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {
// A borrowed pointer: this code doesn't delete it, so an installed parser must outlive its use.
// Null selects the built-in one.
ICriterionParser* criterion_parser = nullptr;
}

// The query-by-form language parses query cells unless another parser is installed.
ICriterionParser* CriterionParser() {
  static TQueryByFormCriterionParser query_by_form;
  return criterion_parser ? criterion_parser : &query_by_form;
}

// Returns the raw earlier pointer, null when the built-in parser was in use, so passing the result
// back later restores exactly the former state.
ICriterionParser* SetCriterionParser(ICriterionParser* parser) {
  ICriterionParser* before = criterion_parser;
  criterion_parser = parser;
  return before;
}

// --- Special query parameters.

namespace {

void SetInteger(TParam& param, int value) {
  param.SetDataType(ftInteger);
  param.SetParamType(ptInput);
  param.SetAsInteger(value);
}

// The value of an "__access..." parameter: the key (a name with "key") or the kind of entry N
// of the login identity list, where N is the number that ends the name; 0 beyond the list.
int AccessValue(const IDataServerSession* session, const std::string& name) {
  // The caller has checked that the name has at least 8 characters, so substr(8) can't throw.
  // "__access_key2" leaves "_key2", then "2", and gives AccessKeys(2); a bare "__access" leaves
  // nothing and gives AccessKinds(0).
  const bool key = LowerCase(name).find("key") != std::string::npos;
  std::string rest = name.substr(8);
  const std::size_t digit = rest.find_first_of("0123456789");
  if (digit != std::string::npos) rest = rest.substr(digit);
  const int index = rest.empty() ? 0 : StrToInt(rest);
  if (!session || !session->HasSystemComponent() || index < 0 || index >= session->AccessCount()) return 0;
  return key ? session->AccessKeys(index) : session->AccessKinds(index);
}

}  // namespace

// Fills the parameters by name and then prepares the query. The built-in names are tested first,
// so a caller's parameter of the same name is ignored. Without a session that has the system
// component, they become 0 or an empty string.
void ApplyQueryParameters(IDataServerSession* session, IQvQuery& query, const TParams* params) {
  TParams& query_params = query.GetParams();
  ITraceService* trace = Debugging();
  const int timer = trace ? trace->NewTimer("Applying Parameters", {}) : 0;
  // Called on both the normal and the failing path, so a started timer is stopped either way. The
  // count is read at the time of the stop.
  const auto stop = [&]() {
    if (!trace) return;
    const TTraceArg count[] = {TTraceArg(query_params.Count())};
    trace->StopTimer(timer, "Applying %1 Parameters", count);
  };
  try {
    const bool identity = session && session->HasSystemComponent();
    for (int i = 0; i < query_params.Count(); ++i) {
      TParam& param = query_params[i];
      const std::string& name = param.Name();
      if (SameText(name, "__user_key")) {
        SetInteger(param, identity ? session->UserKey() : 0);
      } else if (SameText(name, "__user_entity_key")) {
        SetInteger(param, identity ? session->UserEntityKey() : 0);
      } else if (SameText(name, "__group_key")) {
        SetInteger(param, identity ? session->GroupKey() : 0);
      } else if (SameText(name, "__user_name")) {
        param.SetDataType(ftString);
        param.SetParamType(ptInput);
        param.SetAsString(identity ? session->UserName() : std::string());
      } else if (SameText(name, "__permissions_mask")) {
        SetInteger(param, identity ? session->PermissionsMask() : 0);
      } else if (name.size() >= 8 && SameText(std::string_view(name).substr(0, 8), "__access")) {
        SetInteger(param, AccessValue(session, name));
      } else if (const TParam* given = params ? params->FindParam(name) : nullptr) {
        param.SetDataType(given->DataType());
        param.SetValue(given->Value());
        param.SetParamType(ptInput);
      } else {
        // A name nobody supplies still becomes an input parameter with a null value, so no value
        // from an earlier run stays in it.
        param.SetParamType(ptInput);
        param.SetValue(Variant::Null());
      }
    }
    query.Prepare();
  } catch (const std::exception& e) {
    // The statement's text is traced with the message here because the rethrown exception doesn't
    // carry it.
    TraceException(std::string(e.what()) + "\r\n" + query.GetSQL().Text());
    stop();
    throw;
  }
  stop();
}

// --- Column map.

namespace {

// Splits at the commas outside quotes, double quotes, parentheses and brackets; trimmed items,
// empty ones dropped.
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  int depth = 0;
  char quote = 0;
  std::size_t start = 0;
  // The loop goes one step past the end and sees a made-up comma there, which emits the last item
  // when the text ends outside quotes and brackets. "a, f(b, c)" gives "a" and "f(b, c)".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ',';
    if (quote) {
      // A doubled quote inside a literal closes it and opens it again at once, so commas after it
      // still count as quoted.
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(' || c == '[') {
      ++depth;
    } else if ((c == ')' || c == ']') && depth > 0) {
      --depth;
    } else if (c == ',' && depth == 0) {
      std::string item = Trim(text.substr(start, i - start));
      if (!item.empty()) items.push_back(std::move(item));
      start = i + 1;
    }
  }
  return items;
}

// An item as (expression or table, alias): with "as", the texts around it; otherwise at the
// last blank outside quotes and brackets; without one, no alias.
std::pair<std::string, std::string> SplitAlias(const std::string& item) {
  // The keyword is tried first. Otherwise "orders o" splits at its last blank into "orders" and
  // "o". SplitList has trimmed the item, so that blank can't be a trailing one.
  const std::size_t as = FindSQLKeyword(item, "as");
  if (as != kSqlNotFound) return {Trim(item.substr(0, as)), Trim(item.substr(as + 2))};
  int depth = 0;
  char quote = 0;
  std::size_t blank = std::string::npos;
  for (std::size_t i = 0; i < item.size(); ++i) {
    const char c = item[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"')
      quote = c;
    else if (c == '(' || c == '[')
      ++depth;
    else if ((c == ')' || c == ']') && depth > 0)
      --depth;
    else if (depth == 0 && std::isspace(static_cast<unsigned char>(c)))
      blank = i;
  }
  if (blank == std::string::npos) return {item, {}};
  return {Trim(item.substr(0, blank)), Trim(item.substr(blank + 1))};
}

// Cuts `text` at the first of the keywords found.
void CutAt(std::string& text, std::string_view keyword) {
  // The added blanks let the keyword stand as a word at either end of the text, and shift
  // positions by one, hence at - 1. For "t where x" the keyword is at 3 in the padded text, and
  // the first two characters, "t ", remain.
  const std::size_t at = FindSQLKeyword(" " + text + " ", keyword);
  if (at != kSqlNotFound) text = text.substr(0, at > 0 ? at - 1 : 0);
}

}  // namespace

// Fills the map for a SELECT over two or more tables. The flag is set before the early returns, so
// an empty map also counts as built and isn't tried again on each lookup. Entries go in with
// try_emplace, so the first one for a name wins: the select list's own items come before the
// columns read from the tables.
void TDBServer::BuildSelectList() {
  select_list_valid_ = true;
  select_list_.clear();
  if (!IsSelect(&sql_)) return;
  TStringList copy;
  // The condition is replaced in a copy, because sql_ itself must stay as it is.
  copy.Assign(sql_);
  AddWhereCondition(copy, "", true, true);
  std::string text = copy.Text();
  // The replacing form leaves "where " with the empty condition; it goes with the cut below.
  const std::size_t from = FindSQLKeyword(text, "from");
  if (from == kSqlNotFound) return;
  std::string select_part = text.substr(0, from);
  std::string from_part = from + 5 <= text.size() ? text.substr(from + 5) : std::string();
  for (const char* keyword : {"where", "union", "intersect", "order by", "group by"}) CutAt(from_part, keyword);

  std::vector<std::pair<std::string, std::string>> tables;
  for (const std::string& item : SplitList(from_part)) tables.push_back(SplitAlias(item));
  // With one table, a column name needs no qualifier, so the map stays empty and names pass
  // through unchanged.
  if (tables.size() <= 1) return;

  // The select list without "select" and ALL, DISTINCT or TOP n [PERCENT].
  std::string list = Trim(select_part);
  if (list.size() >= 6 && SameText(list.substr(0, 6), "select")) list = Trim(list.substr(6));
  // The word must be followed by white space, so a column such as TOPIC isn't taken for TOP. The
  // size test comes first and keeps the index after the word in range.
  const auto skip_word = [&list](std::string_view word) {
    if (list.size() > word.size() && SameText(list.substr(0, word.size()), word) &&
        std::isspace(static_cast<unsigned char>(list[word.size()]))) {
      list = Trim(list.substr(word.size()));
      return true;
    }
    return false;
  };
  // Short-circuiting means TOP is looked for only when neither ALL nor DISTINCT was removed. "TOP
  // 10 PERCENT a.x, b.y" becomes "10 PERCENT a.x, b.y", then loses the number, then PERCENT,
  // leaving "a.x, b.y".
  if (!skip_word("ALL") && !skip_word("DISTINCT") && skip_word("TOP")) {
    const std::size_t end = list.find_first_of(" \t\r\n");
    list = end == std::string::npos ? std::string() : Trim(list.substr(end));
    skip_word("PERCENT");
  }

  // Created at the first table that needs it and reused for the later ones, which is why expand
  // closes it before setting a new statement.
  ComPtr<IQvQuery> probe;
  const auto expand = [&](const std::string& table, const std::string& alias) {
    if (!session_) return;
    if (!probe) {
      probe = NewQuery(session_->Connection(), database_name_);
      probe->SetHandleErrors(query_flag_);
    }
    probe->Close();
    // The condition is false for each row, so the statement yields field definitions without data.
    // The table text may be a derived table with parameters of its own, so known values are copied
    // in before the definitions are read.
    probe->GetSQL().SetText("select * from " + table + " A where 1=0");
    TParams& probe_params = probe->GetParams();
    for (int i = 0; i < probe_params.Count(); ++i)
      if (const TParam* given = params_.FindParam(probe_params[i].Name())) probe_params[i].SetValue(given->Value());
    probe->InitFieldDefs();
    const TFieldDefs& defs = probe->GetFieldDefs();
    const std::string qualifier = alias.empty() ? table : alias;
    for (int i = 0; i < defs.Count(); ++i) {
      select_list_.try_emplace(defs[i].Name, qualifier + "." + defs[i].Name);
    }
  };
  // The result points into tables, which must not change while the pointer is in use.
  const auto table_named = [&tables](const std::string& name) -> const std::pair<std::string, std::string>* {
    for (const auto& t : tables)
      if (SameText(t.second, name) || SameText(t.first, name)) return &t;
    return nullptr;
  };

  for (const std::string& item : SplitList(list)) {
    const auto [expression, alias] = SplitAlias(item);
    // Items with an alias are skipped, and a bare star is left to the loop over all tables at the
    // end.
    if (!alias.empty() || expression == "*") continue;
    // The last point separates the column, so "dbo.orders.id" gives the owner "dbo.orders" and the
    // column "id".
    const std::size_t point = expression.rfind('.');
    if (point == std::string::npos) continue;
    const std::string owner = expression.substr(0, point);
    const std::string column = expression.substr(point + 1);
    const auto* table = table_named(owner);
    if (column == "*") {
      if (table) expand(table->first, table->second);
      continue;
    }
    // SQL expects a table with an alias to be addressed by that alias. With "orders o" in the FROM
    // part, "orders.id" is stored as "id" -> "o.id". An owner that matches no table is kept as
    // written.
    const std::string qualifier = table && !table->second.empty() ? table->second : owner;
    select_list_.try_emplace(column, qualifier + "." + column);
  }
  // Runs last so that it only adds names still absent. When two tables share a column, the one
  // listed first in FROM supplies the qualifier.
  for (const auto& [table, alias] : tables) expand(table, alias);
}

// Builds the map on first need, which may run probe queries on the session's connection. A name
// that isn't in the map comes back unchanged.
std::string TDBServer::QualifyColumnName(const std::string& name) {
  if (!select_list_valid_) BuildSelectList();
  const auto found = select_list_.find(name);
  return found == select_list_.end() ? name : found->second;
}

// Keeps the pointer, not a copy, so the vector must outlive its use here. Both setters resolve
// again, so they may be called in either order, but changing a vector in place doesn't refresh the
// expressions.
void TDBServer::SetColumns(const std::vector<const IColumnSearchName*>* columns) {
  columns_ = columns;
  ResolvePrimaryKeyExpressions();
}

void TDBServer::SetPrimaryKeys(const std::vector<std::string>* names) {
  primary_keys_ = names;
  ResolvePrimaryKeyExpressions();
}

// Produces one expression for each key name, in the same order. While columns or field definitions
// are lacking, the plain names stand in; a name outside the field definitions is also kept as it
// is.
void TDBServer::ResolvePrimaryKeyExpressions() {
  primary_key_expressions_.clear();
  if (!primary_keys_) return;
  if (!columns_ || field_defs_.Count() == 0) {
    primary_key_expressions_ = *primary_keys_;
    return;
  }
  for (const std::string& name : *primary_keys_) {
    if (field_defs_.IndexOf(name) < 0) {
      primary_key_expressions_.push_back(name);
      continue;
    }
    std::string expression;
    // The first column with the name decides. If it has no search expression, or no column
    // matches, the name is qualified through the select-list map.
    for (const IColumnSearchName* column : *columns_)
      if (column && SameText(column->ColumnName(), name)) {
        expression = column->FindColumnName();
        break;
      }
    primary_key_expressions_.push_back(expression.empty() ? QualifyColumnName(name) : expression);
  }
}

// --- State dump.

namespace {

// Indexed by the number of a cell's query kind, so the order matters. DumpState tests against 8
// before indexing; a longer table needs that bound raised too.
const char* const kQueryKindNames[] = {"bqIgnore", "bqEqual",   "bqNotEqual", "bqCustom",
                                       "bqNull",   "bqNotNull", "bqLookup",   "bqTrack"};

// Makes text fit for a quoted script literal: O'Brien becomes O''Brien.
std::string DoubledQuotes(std::string_view text) {
  std::string result;
  for (char c : text) {
    result += c;
    if (c == '\'') result += '\'';
  }
  return result;
}

void Write(TMemoryStream& stream, const std::string& text) {
  stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
}

}  // namespace

std::vector<std::string> TDBServer::ColumnNames() const {
  std::vector<std::string> names;
  for (int column = 0; column < column_count_; ++column) names.push_back(field_defs_[column].Name);
  return names;
}

std::vector<TDBServer::TDumpRow> TDBServer::ReadDumpRows() {
  // The query rows are read also while query mode shows the browse rows, or outside it; the
  // mode is switched only then (a switch announces changed record counts).
  struct TRestore {
    // Holds the state from before the switch; the destructor puts it back even when reading a cell
    // throws.
    TDBServer& server;
    TDBServerMode mode;
    bool show_browse;
    bool switched;
    ~TRestore() {
      if (!switched) return;
      // The flag is assigned directly and before the mode, so the current set is chosen once, with
      // both old values in place.
      server.show_browse_rows_ = show_browse;
      server.SetModeOverride(mode);
    }
  } restore{*this, mode_, show_browse_rows_, mode_ != smQuery || show_browse_rows_};
  if (restore.switched) {
    show_browse_rows_ = false;
    SetModeOverride(smQuery);
  }
  std::vector<TDumpRow> rows(static_cast<std::size_t>(query_.count));
  for (int row = 0; row < query_.count; ++row) {
    TDumpRow& dump = rows[static_cast<std::size_t>(row)];
    // Column -1 addresses the information of the row itself. A row without it counts as bqOr, and
    // a cell without it as bqEqual.
    IDrawCellInfo* row_info = GetCellInfo(-1, row);
    dump.flags = row_info ? row_info->GetQueryRowFlags() : bqOr;
    for (int column = 0; column < column_count_; ++column) {
      IDrawCellInfo* info = GetCellInfo(column, row);
      TDumpCell cell;
      cell.kind = info ? info->GetQueryKind() : bqEqual;
      cell.is_null = GetIsNull(column, row);
      if (!cell.is_null) cell.text = GetAsPChar(column, row);
      dump.cells.push_back(std::move(cell));
    }
  }
  return rows;
}

// Writes the query rows as script assignments. Live rows take precedence; the kept criteria of a
// find stand in only outside query mode, when there are no live rows and the column names are
// still identical, because dumped cells are matched to columns by position.
void TDBServer::DumpState(TMemoryStream& stream, unsigned options, const IDumpComponent* component) {
  const auto escape = [this](const std::string& text) {
    return session_ ? session_->EscapeScriptIdentifiers(text) : text;
  };
  const std::vector<TDumpRow> live = ReadDumpRows();
  const bool use_found =
      mode_ != smQuery && live.empty() && found_criteria_ && found_criteria_->columns == ColumnNames();
  const std::vector<TDumpRow>& rows = use_found ? found_criteria_->rows : live;
  int count = static_cast<int>(rows.size());
  // With option 64 an empty dump still announces one record, though no row lines follow.
  if ((options & 64) && count == 0) count = 1;
  Write(stream, "        with DataSet do\r\n");
  Write(stream, "        begin\r\n");
  Write(stream, "          RecordCount := " + std::to_string(count) + ";\r\n");
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const TDumpRow& dump = rows[index];
    const std::string row = std::to_string(index);
    // Option 32 leaves out the row mode lines; the cell lines are written regardless.
    if (!(options & 32)) {
      std::string names;
      const std::pair<TQueryRowFlag, const char*> order[] = {{bqAnd, "bqAnd"},
                                                             {bqOr, "bqOr"},
                                                             {bqFilter, "bqFilter"},
                                                             {bqFilterAndFind, "bqFilterAndFind"},
                                                             {bqNot, "bqNot"},
                                                             {bqNoRecords, "bqNoRecords"},
                                                             {bqTerminate, "bqTerminate"}};
      // Set flags are joined in table order, so bqAnd with bqNot gives "bqAnd + bqNot".
      for (const auto& [flag, name] : order)
        if (dump.flags & flag) names += (names.empty() ? "" : " + ") + escape(name);
      Write(stream, "          RecordQueryMode[" + row + "] := " + names + ";\r\n");
    }
    for (int column = 0; column < column_count_ && column < static_cast<int>(dump.cells.size()); ++column) {
      const std::string& field = field_defs_[column].Name;
      // The test for an empty prefix is needed because an empty prefix would match each field and
      // hide them all.
      if (!hidden_prefix_.empty() && field.compare(0, hidden_prefix_.size(), hidden_prefix_) == 0) continue;
      const TDumpCell& cell = dump.cells[static_cast<std::size_t>(column)];
      const char* kind_name = cell.kind >= 0 && cell.kind < 8 ? kQueryKindNames[cell.kind] : "bqEqual";
      // The component may know the column under another name, which is used for QueryMode only.
      // The value line uses the field name as an identifier, so it goes through the session's
      // escaping.
      const std::string definition = component ? component->ColumnDefinitionName(column) : field;
      Write(stream, "          QueryMode['" + definition + "', " + row + "] := " + kind_name + ";\r\n");
      if (cell.is_null)
        Write(stream, "          " + escape(field) + "[" + row + "] := Null;\r\n");
      else
        Write(stream, "          " + escape(field) + "[" + row + "] := '" + DoubledQuotes(cell.text) + "';\r\n");
    }
  }
  Write(stream, "        end;\r\n");
}

// Current() depends on the mode, so the set is chosen again with each change.
void TDBServer::SetModeOverride(TDBServerMode mode) {
  mode_ = mode;
  ChooseCurrentSet();
}

// An unchanged value returns early, which avoids choosing the set again and announcing record
// counts for nothing.
void TDBServer::SetShowBrowseRows(bool on) {
  if (on == show_browse_rows_) return;
  show_browse_rows_ = on;
  ChooseCurrentSet();
}

// --- Row errors.

void TDBServer::ClearRecordErrors() { record_errors_.clear(); }

// A single text is returned bare; several are numbered in the order they were added, as "[1]
// first", a line break and "[2] second". A row without errors gives an empty string.
std::string TDBServer::GetRecordErrors(int row) const {
  std::vector<const std::string*> texts;
  for (const auto& [error_row, text] : record_errors_)
    if (error_row == row) texts.push_back(&text);
  if (texts.empty()) return {};
  if (texts.size() == 1) return *texts.front();
  std::string result = "[1] " + *texts.front();
  for (std::size_t i = 1; i < texts.size(); ++i) result += "\r\n[" + std::to_string(i + 1) + "] " + *texts[i];
  return result;
}

// Status flag 7 marks a row that has errors. The text is stored even when the row lies outside the
// status list; the range test guards just the flag.
void TDBServer::AddRecordError(int row, const std::string& text) {
  if (row >= 0 && row < static_cast<int>(Current().status.size())) SetStatusFlag(Current().status, row, true, 7);
  record_errors_.emplace_back(row, text);
}

// Removes all texts of the row together with its flag, so the two stay in step.
void TDBServer::ClearRecordError(int row) {
  if (row >= 0 && row < static_cast<int>(Current().status.size())) SetStatusFlag(Current().status, row, false, 7);
  std::erase_if(record_errors_, [row](const auto& entry) { return entry.first == row; });
}

// --- Cell information.

IDrawCellInfo* TDBServer::GetCellInfo(int column, int row) const {
  // Slot 0 of a row's vector belongs to the row itself and column n sits in slot n + 1, so column
  // 2 is read from slot 3. A row equal to the count is accepted if storage exists for it. The set
  // keeps ownership of the returned object; null means that no information was created.
  const TRowSet& set = Current();
  if (row < 0 || row > set.count || row >= static_cast<int>(set.info.size())) return nullptr;
  const auto& info = set.info[static_cast<std::size_t>(row)];
  if (!info || column < -1 || column + 1 >= static_cast<int>(info->size())) return nullptr;
  return (*info)[static_cast<std::size_t>(column + 1)].Get();
}

// Tells whether the row has a vector of slots, not whether one of them is filled.
bool TDBServer::HasCellInfo(int row) const {
  const TRowSet& set = Current();
  if (row < 0 || row > set.count || row >= static_cast<int>(set.info.size())) return false;
  return set.info[static_cast<std::size_t>(row)] != nullptr;
}

IDrawCellInfo* TDBServer::GetOrCreateCellInfo(int column, int row) {
  TRowSet& set = Current();
  if (row < 0 || row > set.count || column < -1 || column >= column_count_) return nullptr;
  // Storage is extended before the reference below is taken, so growing it can't leave that
  // reference dangling. A row equal to the count is allowed, which lets information be attached
  // just past the last row.
  EnsureRows(set, row + 1);
  auto& info = set.info[static_cast<std::size_t>(row)];
  // One slot more than there are columns, for the row's own information; the slots start empty and
  // are filled on request.
  if (!info) info = std::make_unique<std::vector<ComPtr<IDrawCellInfo>>>(static_cast<std::size_t>(column_count_ + 1));
  ComPtr<IDrawCellInfo>& slot = (*info)[static_cast<std::size_t>(column + 1)];
  if (!slot) slot = ComPtr<IDrawCellInfo>(MakeComObject<TDrawCellInfoObject>(true));
  return slot.Get();
}

}  // namespace qv
