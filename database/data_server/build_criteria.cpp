// One criterion text of a query cell as the right-hand side of an SQL condition: plain and
// wildcard matches, "^" (the first letter in either case), "~" (sounds like) and the
// case-insensitive two-step form that lets an index on the column narrow the rows first.

#include <cctype>
#include <cmath>

#include "database/data_server/db_server.h"
#include "foundation/fixed_format.h"
#include "foundation/standard_helpers.h"
#include "foundation/string_utils.h"
#include "foundation/system_utils.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

bool IsPlainText(TFieldType type) { return type == ftString || type == ftFixedChar; }

// The first character of `text`, or its first two when it starts with a doubled quote.
std::string FirstPart(const std::string& text) {
  // Cutting a doubled quote in half would leave an unbalanced quote in the literal, so the pair
  // counts as one character.
  if (text.size() >= 2 && text[0] == '\'' && text[1] == '\'') return text.substr(0, 2);
  return text.substr(0, 1);
}

}  // namespace

// The caller writes "(", the column and the operator before `result`, and ")" after it; the
// two-part forms close and reopen that parenthesis themselves. `uses_like` tells it to use like
// instead of equality. `value` goes between quotes as it stands, so quotes inside it must arrive
// doubled.
void TDBServer::BuildCriteria(const char* value, std::string& column, std::string& result, bool positive,
                              bool& uses_like, int /*column_size*/, TFieldType type, bool single_character,
                              bool no_wildcard) {
  const std::string eq = positive ? " = " : " <> ";
  const std::string like = positive ? " like " : " not like ";
  uses_like = false;
  std::string suffix;
  if (!no_wildcard && !single_character) {
    suffix = "%";
    uses_like = true;
  }
  if (!value) {
    // A null value gives '%' when wildcards are on, otherwise a bare pair of quotes.
    result = "'" + suffix + "'";
    return;
  }
  const std::string v = value;
  const bool starting_caps = session_ && session_->HasSystemComponent() && session_->FindOnlyStartingCaps();
  const bool case_insensitive = session_ && session_->HasSystemComponent() && session_->CaseInsensitive();

  // The two-step forms shared by "^" and the case-insensitive search: `f` the first part, `s`
  // the whole value compared on Upper() of the column.
  const auto two_step = [&](const std::string& f, const std::string& s) {
    // The parenthesis opened here is left for the caller to close. For "smith" with wildcards and
    // no starting caps, the whole condition reads (col like 'S%' or col like 's%') and (Upper(col)
    // like 'SMITH%').
    const std::string upper_column = "(Upper(" + column + ")";
    if (starting_caps && no_wildcard) {
      result = "'" + UpperCase(f) + "%') and " + upper_column + eq + "'" + UpperCase(s) + "'";
      uses_like = true;
    } else if (starting_caps) {
      result = "'" + UpperCase(f) + "%') and " + upper_column + like + "'" + UpperCase(s) + "%'";
    } else if (no_wildcard) {
      result = "'" + UpperCase(f) + "%' or " + column + like + "'" + LowerCase(f) + "%') and " + upper_column + eq +
               "'" + UpperCase(s) + "'";
      // Even an exact match begins with a prefix pattern, so the caller's operator must be like
      // although no wildcard was asked for; the equality sits in the second part.
      uses_like = true;
    } else {
      result = "'" + UpperCase(f) + "%' or " + column + like + "'" + LowerCase(f) + "%') and " + upper_column + like +
               "'" + UpperCase(s) + "%'";
    }
  };
  const auto single = [&](const std::string& f) {
    result = "'" + UpperCase(f) + "') or (" + column + eq + "'" + LowerCase(f) + "'";
  };

  // A lone "^" has nothing to search for and falls through to the later branches as ordinary text.
  if (v.size() > 1 && v[0] == '^') {
    const std::string s = v.substr(1);
    if (!HasLetter(s) || !IsPlainText(type)) {
      result = "'" + v + suffix + "'";
    } else if (single_character) {
      single(FirstPart(s));
    } else {
      two_step(FirstPart(s), s);
    }
    return;
  }
  if (!v.empty() && v[0] == '~') {
    const std::string r = v.substr(1);
    if (IsPlainText(type) || type == ftWideString) {
      // Zeros pad a short Soundex code; as "_" they match any digit, so S530 becomes S53_% and
      // also finds S532.
      std::string code = Soundex(r).substr(0, 4) + "%";
      for (char& c : code)
        if (c == '0') c = '_';
      result = "'" + code + "'";
      // `column` is changed for the caller, which must build the left side from it after this
      // call.
      column = "Soundex(" + column + ")";
    } else {
      result = "'" + r + suffix + "'";
    }
    return;
  }
  if (case_insensitive && HasLetter(v)) {
    // Types other than plain text skip the Upper() forms, except a memo on Oracle when more than a
    // single character is matched.
    if (!IsPlainText(type) && !(IsOracleDialect() && type == ftMemo && !single_character)) {
      result = "'" + v + suffix + "'";
    } else if (single_character) {
      single(v.substr(0, 1));
    } else if (starting_caps || no_wildcard || v[0] == '\'') {
      // A leading quote also comes here, because FirstPart keeps the doubled pair whole.
      two_step(FirstPart(v), v);
    } else {
      const std::string p = PrefixThroughFirstLetter(v);
      // Negation swaps "or" with "and" as well as the operators. With "smith" and prefix "s",
      // excluding gives (col not like 'S%' and col not like 's%') or (Upper(col) not like
      // 'SMITH%'): "Sam" passes by the second part, "Smith" fails both.
      if (positive)
        result = "'" + UpperCase(p) + "%' or " + column + like + "'" + LowerCase(p) + "%') and (Upper(" + column + ")" +
                 like + "'" + UpperCase(v) + "%'";
      else
        result = "'" + UpperCase(p) + "%' and " + column + like + "'" + LowerCase(p) + "%') or (Upper(" + column + ")" +
                 like + "'" + UpperCase(v) + "%'";
    }
    return;
  }
  result = "'" + v + suffix + "'";
}

namespace {

const IColumnSearchName* MatchingComponent(const TFieldDefs& defs, int column,
                                           const std::vector<const IColumnSearchName*>* columns) {
  if (!columns || column < 0 || column >= defs.Count()) return nullptr;
  // Only the field's name is lowered, so ColumnName() has to be lower case to match. Null entries
  // are skipped and the first match wins.
  const std::string name = LowerCase(defs[column].Name);
  for (const IColumnSearchName* component : *columns)
    if (component && component->ColumnName() == name) return component;
  return nullptr;
}

}  // namespace

bool TDBServer::GetUseInSearch(int column, const std::vector<const IColumnSearchName*>* columns) const {
  const IColumnSearchName* component = MatchingComponent(field_defs_, column, columns);
  // Without a matching component a column still takes part in the search, while exact matching and
  // full-text search below default to off.
  return component ? component->UseInSearch() : true;
}

bool TDBServer::GetExactMatching(int column, const std::vector<const IColumnSearchName*>* columns) const {
  const IColumnSearchName* component = MatchingComponent(field_defs_, column, columns);
  return component ? component->ExactMatching() : false;
}

bool TDBServer::GetFullTextSearch(int column, const std::vector<const IColumnSearchName*>* columns) const {
  const IColumnSearchName* component = MatchingComponent(field_defs_, column, columns);
  return component ? component->FullTextSearch() : false;
}

void TDBServer::GetSearchColumnExpression(int column, const std::vector<const IColumnSearchName*>* columns,
                                          std::string& expression) {
  const IColumnSearchName* component = MatchingComponent(field_defs_, column, columns);
  // A component's own find expression is used unqualified and wins over the field name; an index
  // out of range ends in an empty expression.
  if (component && !component->FindColumnName().empty()) {
    expression = component->FindColumnName();
    return;
  }
  expression = column >= 0 && column < field_defs_.Count() ? QualifyColumnName(field_defs_[column].Name) : "";
}

int TDBServer::GetCharacterSize(const TFieldDef& def) {
  // These types report 0 instead of their defined size; ftMemo is not among them and keeps its
  // size.
  switch (def.DataType) {
    case ftBlob:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob: return 0;
    default: return def.Size;
  }
}

// Quotes are doubled here, so `text` must arrive with single ones, unlike the value given to
// BuildCriteria. Date and time columns expect a day number as text: for 45000.75 a date column
// uses 45000, a time column 0.75 and a date-time column the whole number.
std::string TDBServer::GetCriterionLiteral(const std::string& text, int column) {
  switch (TypeOf(column)) {
    case ftString:
    case ftFixedChar:
    case ftMemo:
    case ftOraClob: return "'" + EscapeQuotes(text) + "'";
    case ftDate: return DateToSQL(std::floor(StrToFloatDot(text)));
    case ftTime: {
      const double value = StrToFloatDot(text);
      return TimeToSQL(value - std::floor(value));
    }
    case ftDateTime: return DateTimeToSQL(StrToFloatDot(text));
    default: return text;
  }
}

}  // namespace qv
