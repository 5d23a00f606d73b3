// The modes of a data server and query mode: the criteria typed into the query rows become the
// WHERE of the data set's select (or named parameters of a stored procedure), combined with the
// data set's additional and union criteria; the field definitions of a statement; joining a
// further table; a temporary statement for building criteria against another one.
//
// Every value a user typed reaches the SQL only as a literal written here or by the dialect
// (quotes doubled, numbers checked, dates and times in the dialect's fixed form) or as a bound
// parameter, so a criterion can add no SQL of its own.

#include <cmath>

#include "database/connection/configuration_session.h"
#include "database/data_server/db_server.h"
#include "database/data_server/query_by_form_criterion.h"
#include "database/query_language/parse_node.h"
#include "database/query_language/qbf.h"
#include "foundation/fixed_format.h"
#include "foundation/sql_text.h"
#include "foundation/standard_helpers.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

constexpr int kConstantNode = 6;
constexpr int kOperatorNode = 10;

bool IsCriterionText(TFieldType type) {
  return type == ftString || type == ftMemo || type == ftFixedChar || type == ftOraClob;
}

bool IsDateType(TFieldType type) { return type == ftDate || type == ftDateTime; }

bool HasTimePart(double value) { return value != std::floor(value); }

bool IsLastDate(double value) { return std::floor(value) == EncodeDate(9999, 12, 31); }

// Whether the text is a plain decimal number (sign, digits, one "." and an exponent).
bool IsNumberText(const std::string& text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  bool digits = false, dot = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !dot) {
      dot = true;
    } else if ((c == 'e' || c == 'E') && digits) {
      ++i;
      if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
      if (i == text.size()) return false;
      for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
      return true;
    } else {
      return false;
    }
  }
  return digits;
}

double NodeNumber(const TYaccNode* node) {
  if (!node) return 0;
  try {
    return node->Value.ToDouble();
  } catch (const std::exception&) {
    return StrToFloatDot(ConstNodeToString(node));
  }
}

// The criterion tree of a query cell; null when the cell holds none.
const TYaccNode* TreeOf(const IQueryCriterion* criterion) {
  const TQueryByFormObject* object = QueryByFormObjectOf(criterion);
  return object ? object->Root : nullptr;
}

}  // namespace

// --- Modes.

void TDBServer::SetMode(TDBServerMode mode) {
  if (mode == mode_) {
    Report("TDBServer.SetMode: Cannot change to mode which is already the current mode.");
    return;
  }
  mode_ = mode;
  // New criteria are typed from here: the last find's no longer describe the rows.
  if (mode == smQuery) found_criteria_.reset();
  ChooseCurrentSet();
  SetCountChanged();
  ++change_count_;
}

void TDBServer::ClearRows() {
  if (mode_ == smBrowse)
    ClearBrowseRows();
  else
    ClearQueryRows();
  retrieve_pending_ = true;
}

bool TDBServer::Find(const std::vector<const IColumnSearchName*>* columns, int first_row, int last_row) {
  found_criteria_.reset();
  if (mode_ == smQuery) {
    if (setup_.ApplyCriteria) {
      if (!BuildQueryCriteria(columns, first_row, false, last_row)) return false;
    } else {
      criteria_.Clear();
      criteria_rows_.clear();
    }
    // Kept before the retrieval prepares the statement's columns (which frees the query rows).
    found_criteria_ = TFoundCriteria{ColumnNames(), ReadDumpRows()};
  }
  return GetData();
}

// --- Criteria of the query rows.

// The condition one query cell makes, with the column expression in front where it needs one;
// empty when the cell adds nothing. `ok` turns false for a tree that cannot be written.
std::string TDBServer::BuildCellCriterion(int column, int row, const std::vector<const IColumnSearchName*>* columns,
                                          bool parameter_mode, bool& ok) {
  if (query_.flags->GetIsNull(column + 1, row)) return {};
  const auto* criterion = reinterpret_cast<const IQueryCriterion*>(query_.values->GetData(column, row));
  const TYaccNode* root = TreeOf(criterion);
  if (!root || !GetUseInSearch(column, columns)) return {};

  std::string e;
  GetSearchColumnExpression(column, columns, e);
  const TFieldDef& def = field_defs_[column];
  const TFieldType t = def.DataType;
  const int s = def.Size;
  const bool single = GetCharacterSize(def) == 1;
  const bool exact = GetExactMatching(column, columns);
  const bool full_text = GetFullTextSearch(column, columns);
  const bool oracle_clob = IsOracleDialect() && t == ftOraClob;
  // A number keeps its text; anything else in a numeric column is compared as a quoted text.
  const auto literal = [&](const std::string& text) {
    if (IsCriterionText(t) || t == ftDate || t == ftTime || t == ftDateTime) return GetCriterionLiteral(text, column);
    if (t == ftBoolean && (SameText(text, "true") || SameText(text, "false"))) return text;
    return IsNumberText(text) ? text : "'" + EscapeQuotes(text) + "'";
  };

  std::string c;
  bool complete = false;
  if (root->Kind == kConstantNode) {
    const std::string v = ConstNodeToString(root);
    if (IsCriterionText(t)) {
      if (parameter_mode) {
        criteria_params_.CreateParam(ftString, ParameterName(e), ptInput).SetAsString(v);
        return {};
      }
      const bool fuzzy = (columns && !exact) || IsSoundsLike(v);
      if (full_text) {
        c = ContainsExpression(e, v);
        complete = true;
      } else if (oracle_clob) {
        c = "dbms_lob.instr(" + e + ", '" + EscapeQuotes(v) + "') > 0";
        complete = true;
      } else {
        const std::string escaped = EscapeQuotes(v);
        std::string text;
        bool uses_like = false;
        BuildCriteria(escaped.c_str(), e, text, true, uses_like, s, t, single, !fuzzy);
        c = (fuzzy || uses_like ? "like " : "= ") + text;
      }
    } else if (IsDateType(t)) {
      const double value = NodeNumber(root);
      if (std::trunc(value) == 0) {
        const TTimeParts parts = DecodeTime(value);
        const int last_second = parts.Second == 0 ? 59 : parts.Second;
        c = ">= " + TimeToSQL(EncodeTime(parts.Hour, parts.Minute, parts.Second, 0)) + " and " + e + " < " +
            TimeToSQL(EncodeTime(parts.Hour, parts.Minute, last_second, 999));
      } else if (HasTimePart(value)) {
        c = "= " + DateTimeToSQL(value);
      } else if (IsLastDate(value)) {
        c = ">= " + DateToSQL(value) + " and " + e + " < " + DateTimeToSQL(value + EncodeTime(23, 59, 59, 0));
      } else {
        c = ">= " + DateToSQL(value) + " and " + e + " < " + DateToSQL(value + 1);
      }
    } else if (parameter_mode) {
      // The parameter takes the column's own type, so that 12.5 stays 12.5.
      TParam& param = criteria_params_.CreateParam(t == ftUnknown ? ftInteger : t, ParameterName(e), ptInput);
      switch (t) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc: param.SetAsInteger(static_cast<std::int32_t>(NodeNumber(root))); break;
        case ftLargeint: param.SetAsLargeInt(static_cast<std::int64_t>(NodeNumber(root))); break;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        default: param.SetValue(root->Value); break;
      }
      return {};
    } else {
      c = "= " + literal(v);
    }
  } else if (root->Kind == kOperatorNode) {
    const TYaccNode* a_node = root->Count > 0 ? root->Children[0] : nullptr;
    const TYaccNode* b_node = root->Count > 1 ? root->Children[1] : nullptr;
    const std::string a = a_node && a_node != MarkerNode() ? ConstNodeToString(a_node) : std::string();
    const std::string b = b_node ? ConstNodeToString(b_node) : std::string();
    switch (root->Op) {
      case QBF_NOT_LIKE: c = "not like '" + EscapeQuotes(a) + "'"; break;
      case QBF_LIKE: c = "like '" + EscapeQuotes(a) + "'"; break;
      case QBF_EQUAL: c = "= " + literal(a); break;
      case QBF_GREATER_EQUAL: c = ">= " + literal(a); break;
      case QBF_GREATER: c = "> " + literal(a); break;
      case QBF_LESS_EQUAL: c = "<= " + literal(a); break;
      case QBF_LESS: c = "< " + literal(a); break;
      case QBF_NOT_EQUAL:
        if (IsDateType(t)) {
          const double va = NodeNumber(a_node);
          if (HasTimePart(va))
            c = "<> " + DateTimeToSQL(va);
          else if (IsLastDate(va))
            c = "< " + DateToSQL(va);
          else
            c = "< " + DateToSQL(va) + " or " + e + " >= " + DateToSQL(va + 1);
        } else if (oracle_clob) {
          c = "dbms_lob.instr(" + e + ", '" + EscapeQuotes(a) + "') = 0";
          complete = true;
        } else if (IsCriterionText(t) || t == ftWideString) {
          const std::string escaped = EscapeQuotes(a);
          std::string text;
          bool uses_like = false;
          BuildCriteria(escaped.c_str(), e, text, false, uses_like, s, t, single, false);
          c = "not like " + text;
        } else {
          c = "<> " + literal(a);
        }
        break;
      case QBF_NOT_EQUAL2:
        if (oracle_clob) {
          c = "dbms_lob.instr(" + e + ", '" + EscapeQuotes(a) + "') = 0";
          complete = true;
        } else if (t == ftMemo) {
          c = "not like '" + EscapeQuotes(a) + "%'";
        } else {
          c = "<> " + literal(a);
        }
        break;
      case QBF_OUTSIDE: c = "< " + literal(a) + " or " + e + " > " + literal(b); break;
      case QBF_RANGE:
        if (t == ftDateTime) {
          double vb = NodeNumber(b_node);
          if (HasTimePart(vb)) {
            c = ">= " + literal(a) + " and " + e + " <= " + DateTimeToSQL(vb);
          } else if (IsLastDate(vb)) {
            vb += EncodeTime(23, 59, 59, 0);
            c = ">= " + literal(a) + " and " + e + " <= " + DateTimeToSQL(vb);
          } else {
            c = ">= " + literal(a) + " and " + e + " < " + DateTimeToSQL(vb + 1);
          }
        } else {
          c = ">= " + literal(a) + " and " + e + " <= " + literal(b);
        }
        break;
      case QBF_NULL: c = NullTest(a_node == nullptr, e, t); break;
      default: ok = false; return {};
    }
  } else {
    ok = false;
    return {};
  }
  if (complete) return "(" + c + ")";
  if (c.find('(') == std::string::npos) return "(" + e + " " + c + ")";
  return "((" + e + " " + c + "))";
}

bool TDBServer::BuildQueryCriteria(const std::vector<const IColumnSearchName*>* columns, int first_row, bool use_sql,
                                   int last_row) {
  const bool parameter_mode = !use_sql && (!IsSelect() || !setup_.StoredProc.empty());
  if (first_row == -1) first_row = 0;
  if (last_row == -1) last_row = query_.count - 1;
  criteria_.Clear();
  criteria_rows_.clear();
  criteria_params_.Clear();
  bool ok = true;
  if (!query_.values) return ok;
  for (int row = std::max(first_row, 0); row <= last_row && row < query_.count; ++row) {
    std::string line;
    for (int column = 0; column < DataColumnCount(); ++column) {
      const std::string piece = BuildCellCriterion(column, row, columns, parameter_mode, ok);
      if (piece.empty()) continue;
      line += (line.empty() ? "" : " and ") + piece;
    }
    if (!line.empty()) {
      criteria_.Add(line);
      criteria_rows_.push_back(row);
    }
  }
  return ok;
}

void TDBServer::ApplyCriteria(TStrings& statement) {
  // Trimmed, without empty lines; the row of each criteria line is kept beside it.
  const auto tidy = [](TStrings& lines, std::vector<int>* rows) {
    for (int i = lines.Count() - 1; i >= 0; --i) {
      const std::string line = Trim(lines.Strings(i));
      if (line.empty()) {
        lines.Delete(i);
        if (rows && i < static_cast<int>(rows->size())) rows->erase(rows->begin() + i);
      } else if (line != lines.Strings(i)) {
        lines.SetStrings(i, line);
      }
    }
  };
  tidy(criteria_, &criteria_rows_);
  tidy(additional_criteria_, nullptr);
  tidy(union_criteria_, nullptr);
  if ((criteria_.Count() == 0 && additional_criteria_.Count() == 0 && union_criteria_.Count() == 0) ||
      !IsSelect(&statement))
    return;

  const bool has_criteria = criteria_.Count() > 0;
  std::vector<std::string> w;
  for (int i = 0; i < additional_criteria_.Count(); ++i) {
    const std::string& line = additional_criteria_.Strings(i);
    if (i == 0)
      w.push_back((has_criteria ? "((" : "(") + line + ")");
    else
      w.push_back("      " + line);
  }
  if (has_criteria && !w.empty()) w.back() += ") and";
  const int count = criteria_.Count();
  for (int i = 0; i < count; ++i) {
    const std::string& line = criteria_.Strings(i);
    if (i == 0) {
      w.push_back(count == 1 ? "      (" + line + ")" : "     ((" + line + ")");
      continue;
    }
    const int row = i < static_cast<int>(criteria_rows_.size()) ? criteria_rows_[static_cast<std::size_t>(i)] : i;
    TQueryRowFlags flags = bqOr;
    if (row >= 0 && row < static_cast<int>(query_.info.size()) && query_.info[static_cast<std::size_t>(row)])
      if (const auto& info = (*query_.info[static_cast<std::size_t>(row)])[0]) flags = info->GetQueryRowFlags();
    w.push_back(std::string((flags & bqAnd) ? "   and (" : "   or (") + line + ")");
  }
  if (count > 1) w.back() += ")";
  if (!w.empty()) {
    std::string text;
    for (const std::string& line : w) text += (text.empty() ? "" : "\r\n") + line;
    AddWhereCondition(statement, text, true, false);
  }

  if (union_criteria_.Count() > 0) {
    // A union takes one ORDER BY, after its last part: the statement's own moves there.
    std::string kept = statement.Text();
    std::string order_by;
    if (const std::size_t at = FindSQLKeyword(kept, "order by"); at != kSqlNotFound) {
      order_by = Trim(kept.substr(at));
      kept.erase(at);
    }
    statement.Clear();
    for (int i = 0; i < union_criteria_.Count(); ++i) {
      if (i > 0) statement.Add("union");
      TStringList part;
      part.SetText(kept);
      AddWhereCondition(part, "(" + union_criteria_.Strings(i) + ")", true, false);
      statement.AddStrings(part);
    }
    if (!order_by.empty()) statement.Add(order_by);
  }
  criteria_.Clear();
  criteria_rows_.clear();
  additional_criteria_.Clear();
  union_criteria_.Clear();
}

// --- Field definitions, joined tables and swapped statements.

void TDBServer::PrepareFieldDefs() {
  if (field_defs_prepared_) return;
  ComPtr<IQvQuery> query;
  bool scripted = false;
  if (TScriptQueryMaker maker = ScriptQueryMaker()) scripted = static_cast<bool>(query = maker(*this, true));
  if (scripted) {
    // The select script's data set describes its columns.
  } else if (!IsSelect() || !setup_.StoredProc.empty()) {
    bool sql_based = false;
    CreateDataset(true, sql_based, query);
  } else {
    if (!session_) throw ESQLException("TDBServer.PrepareFieldDefs: the server has no session.");
    query = NewQuery(session_->Connection(), database_name_);
    query->SetHandleErrors(query_flag_);
    query->GetSQL().Assign(sql_);
    const std::string false_clause = setup_.DataSet ? setup_.DataSet->FalseClause() : std::string();
    AddWhereCondition(query->GetSQL(), false_clause.empty() ? "1=0" : false_clause, true, false);
    ApplyQueryParameters(session_, *query, &params_);
  }
  query->InitFieldDefs();
  const TFieldDefs& read = query->GetFieldDefs();
  TFieldDefs defs;
  for (int i = 0; i < read.Count(); ++i) {
    const TFieldDef& source = read[i];
    if (!hidden_prefix_.empty() && SameText(source.Name.substr(0, hidden_prefix_.size()), hidden_prefix_)) continue;
    TFieldDef def = source;
    def.Name = LowerCase(source.Name);
    if (def.DataType == ftMemo && def.Size >= 256 && def.Size <= 2000) def.DataType = ftString;
    if (def.DataType == ftAutoInc) def.DataType = ftInteger;
    defs.Add(def);
  }
  // The calculated columns follow (SetFieldDefs appends them).
  SetFieldDefs(defs);
  field_defs_prepared_ = true;
  ResolvePrimaryKeyExpressions();
}

void TDBServer::AddJoinedTable(const std::string& table, const TFieldDefs& key_fields) {
  std::string text = sql_.Text();
  if (FindFromClause(text) == kSqlNotFound) Report("TDBServer.AddJoinedTable: Oh no! No FROM Clause!");
  const std::size_t where = FindWhereClause(text);
  if (where == kSqlNotFound) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    text += ", " + table + " ";
  } else {
    text.insert(where, ", " + table + " ");
  }
  sql_.SetText(text);
  std::string condition;
  for (int i = 0; i < key_fields.Count(); ++i) {
    const std::string& name = key_fields[i].Name;
    if (!condition.empty()) condition += " and ";
    condition += "(" + QualifyColumnName(StripColumnPrefix(name)) + " = " + table + "." + name + ")";
  }
  if (!condition.empty()) AddWhereCondition(sql_, condition, true, false);
}

std::unique_ptr<TSaveObject> SwapSQL(TDBServer& server, const std::string& sql) {
  auto saved = std::make_unique<TSaveObject>();
  saved->SelectList = std::move(server.select_list_);
  saved->SelectListValid = server.select_list_valid_;
  saved->Text = server.sql_.Text();
  server.select_list_.clear();
  server.select_list_valid_ = false;
  server.sql_.Clear();
  server.sql_.Add(sql);
  return saved;
}

void RestoreSQL(TDBServer& server, std::unique_ptr<TSaveObject> saved) {
  if (!saved) return;
  server.sql_.SetText(saved->Text);
  server.select_list_ = std::move(saved->SelectList);
  server.select_list_valid_ = saved->SelectListValid;
}

}  // namespace qv
