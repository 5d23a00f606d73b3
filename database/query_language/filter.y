// The filter language: a boolean expression over the columns of the rows a data set holds.
// Names resolve to columns while scanning, so each column token carries its type; number and
// string expressions on the right of a comparison are computed while parsing, and the tree
// holds only columns, variables, constants and the logical and comparison operators.
%class TFilterParser
%value TFilterValue
%header {
#include <cstdint>
#include <functional>
#include <string>

#include "database/query_language/parse_node.h"

namespace qv {

struct TFilterValue {
  int Code = 0;         // operator tokens: their code
  double Number = 0;    // numbers and dates (day numbers)
  std::string Text;     // strings
  std::int32_t Index = 0;  // columns: the column index; variables: the variable code
  TYaccNode* Node = nullptr;
};
}  // namespace qv
}
%members {
  // Every node of the parse; the caller releases the chain when the parse succeeds.
  TYaccNodeChain Nodes{&Lib};
  // The condition of the last clause; nil for an empty filter or a clause of dashes.
  TYaccNode* Root = nullptr;
  // 293 when the last clause is a run of dashes (which hides every row), else 0.
  std::int32_t RootToken = 0;
  // The column of a name: its index and data type, false when the data set has none.
  std::function<bool(const std::string&, std::int32_t&, std::int32_t&)> ResolveColumn;
  // The century cut-off for two-digit years of dates.
  std::int32_t CenturyCutoff = 2020;

 private:
  int Token(int code);
  int Name();
  int Variable();
  int NumberToken();
  int DateToken();
  int StringToken();
  void SkipComment();
  void SetRoot(const TFilterValue& clause);
  TYaccNode* Column(const TFilterValue& column);
  TYaccNode* Op(int code, TYaccNode* first, TYaccNode* second);
  TYaccNode* NullTest(int code, TYaccNode* column);
  TYaccNode* Text(const std::string& text);
  TYaccNode* Integer(double value);
  TYaccNode* Number(double value);
  TYaccNode* Boolean(int code, double value);
  double Arithmetic(double a, int op, double b);
  double Compare(double a, int op, double b);
  static int Whole32(double value);

  std::int32_t clauses_ = 0;
}
%code {
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "database/query_language/query_dates.h"
#include "platform/dbengine/field_type.h"
#include "platform/rtl/text.h"
}
%token T_NUMBER 257 T_FCOL 259 T_ICOL 260 T_SCOL 261 T_BCOL 262 T_DCOL 263 T_VAR 264 T_DATE 265
%token T_STRING 266 T_FALSE 267 T_TRUE 268 T_AND 269 T_OR 270 T_NOT 271 T_DIV 272 T_MOD 273
%token T_BITAND 274 T_BITOR 275 T_EQ 276 T_GE 277 T_GT 278 T_LE 279 T_LIKE 280 T_LT 281 T_NE 282
%token T_MEMBER 283 T_OF 284 T_IS 285 T_NULL 286 T_MINUS 293 T_PLUS 294 T_LPAREN 295
%token T_RPAREN 296 T_LBRACKET 297 T_RBRACKET 298 T_SEMI 299 T_DIVIDE 300 T_TIMES 301 T_INVALID 302
D [0-9]
L [A-Za-z_]
MONTH ({D}|1[0-2])
DAY ({D}|[1-3]{D})
YEAR ({D}{D}|{D}{D}{D}{D})
%%
filter    : %empty                        { Root = nullptr; RootToken = 0; }
          | clause                        { clauses_ = 1; SetRoot($1); }
          | filter T_SEMI clause          {
                                            NewNode(Nodes, 11, {clauses_, $3.Node});
                                            ++clauses_;
                                            SetRoot($3);
                                          }
          ;
clause    : disjunction
          | dashes                        { $$.Node = nullptr; $$.Code = T_MINUS; }
          ;
dashes    : T_MINUS | dashes T_MINUS ;
disjunction : conjunction
          | disjunction T_OR conjunction  { $$.Node = Op(T_OR, $1.Node, $3.Node); $$.Code = 0; }
          ;
conjunction : condition
          | conjunction T_AND condition   { $$.Node = Op(T_AND, $1.Node, $3.Node); $$.Code = 0; }
          ;
condition : T_SCOL                        { $$.Node = Column($1); }
          | T_ICOL                        { $$.Node = Column($1); }
          | T_FCOL                        { $$.Node = Column($1); }
          | T_DCOL                        { $$.Node = Column($1); }
          | T_BCOL                        { $$.Node = Column($1); }
          | T_SCOL nulltest               { $$.Node = NullTest($2.Code, Column($1)); }
          | T_ICOL nulltest               { $$.Node = NullTest($2.Code, Column($1)); }
          | T_FCOL nulltest               { $$.Node = NullTest($2.Code, Column($1)); }
          | T_DCOL nulltest               { $$.Node = NullTest($2.Code, Column($1)); }
          | T_BCOL nulltest               { $$.Node = NullTest($2.Code, Column($1)); }
          | T_SCOL compare strings        { $$.Node = Op($2.Code, Column($1), Text($3.Text)); }
          | T_SCOL T_LIKE strings         { $$.Node = Op(T_LIKE, Column($1), Text($3.Text)); }
          | T_ICOL compare numbers        { $$.Node = Op($2.Code, Column($1), Integer($3.Number)); }
          | T_FCOL compare numbers        { $$.Node = Op($2.Code, Column($1), Number($3.Number)); }
          | T_DCOL compare numbers        { $$.Node = Op($2.Code, Column($1), Number($3.Number)); }
          | T_BCOL compare T_TRUE         { $$.Node = Op($2.Code, Column($1), Boolean($2.Code, 1)); }
          | T_BCOL compare T_FALSE        { $$.Node = Op($2.Code, Column($1), Boolean($2.Code, 0)); }
          | T_BCOL compare numbers        { $$.Node = Op($2.Code, Column($1), Boolean($2.Code, $3.Number)); }
          | T_LPAREN disjunction T_RPAREN { $$ = $2; }
          | T_NOT condition               { $$.Node = Op(T_NOT, $2.Node, nullptr); }
          | T_VAR compare strings         { $$.Node = Op($2.Code, NewNode(Nodes, 5, {$1.Index}), Text($3.Text)); }
          | T_VAR compare numbers         { $$.Node = Op($2.Code, NewNode(Nodes, 5, {$1.Index}), Integer($3.Number)); }
          | T_VAR compare T_TRUE          { $$.Node = Op($2.Code, NewNode(Nodes, 5, {$1.Index}), Boolean($2.Code, 1)); }
          | T_VAR compare T_FALSE         { $$.Node = Op($2.Code, NewNode(Nodes, 5, {$1.Index}), Boolean($2.Code, 0)); }
          | T_MEMBER T_OF T_NUMBER        { $$.Node = NewNode(Nodes, 17, {Whole32($3.Number)}); }
          ;
nulltest  : T_IS T_NULL                   { $$.Code = T_IS; }
          | T_NE T_NULL                   { $$.Code = T_NE; }
          | T_IS T_NOT T_NULL             { $$.Code = T_NE; }
          ;
compare   : T_EQ | T_NE | T_LT | T_GT | T_LE | T_GE ;
strings   : T_STRING
          | strings T_PLUS T_STRING       { $$.Text = $1.Text + $3.Text; }
          | strings T_MINUS T_STRING      { $$.Text = $1.Text; }
          ;
numbers   : sum
          | sum compare sum               { $$.Number = Compare($1.Number, $2.Code, $3.Number); }
          ;
sum       : product
          | sum T_PLUS product            { $$.Number = Arithmetic($1.Number, T_PLUS, $3.Number); }
          | sum T_MINUS product           { $$.Number = Arithmetic($1.Number, T_MINUS, $3.Number); }
          | sum T_BITOR product           { $$.Number = Arithmetic($1.Number, T_BITOR, $3.Number); }
          ;
product   : unary
          | product T_TIMES unary         { $$.Number = Arithmetic($1.Number, T_TIMES, $3.Number); }
          | product T_DIVIDE unary        { $$.Number = Arithmetic($1.Number, T_DIVIDE, $3.Number); }
          | product T_DIV unary           { $$.Number = Arithmetic($1.Number, T_DIV, $3.Number); }
          | product T_MOD unary           { $$.Number = Arithmetic($1.Number, T_MOD, $3.Number); }
          | product T_BITAND unary        { $$.Number = Arithmetic($1.Number, T_BITAND, $3.Number); }
          ;
unary     : T_MINUS unary                 { $$.Number = -$2.Number; }
          | T_PLUS unary                  { $$ = $2; }
          | term
          ;
term      : T_LPAREN numbers T_RPAREN     { $$ = $2; }
          | T_NOT term                    { $$.Number = Arithmetic($2.Number, T_NOT, 0); }
          | T_NUMBER
          | T_DATE
          ;
%%
{D}+("."{D}*)?([Ee][+-]?{D}+)?            { return NumberToken(); }
{MONTH}"/"{DAY}"/"{YEAR}|{MONTH}"-"{DAY}"-"{YEAR}|{MONTH}"."{DAY}"."{YEAR}  { return DateToken(); }
{L}({L}|{D})*                             { return Name(); }
"@"{L}({L}|{D})*                          { return Variable(); }
"'"([^'\x00]|"''")*"'"                    { return StringToken(); }
"(*"|"{"                                  { SkipComment(); }
"&&"                                      { return Token(T_AND); }
"||"                                      { return Token(T_OR); }
"%"                                       { return Token(T_MOD); }
"&"                                       { return Token(T_BITAND); }
"|"                                       { return Token(T_BITOR); }
"="                                       { return Token(T_EQ); }
">="                                      { return Token(T_GE); }
">"                                       { return Token(T_GT); }
"<="                                      { return Token(T_LE); }
"~"                                       { return Token(T_LIKE); }
"<"                                       { return Token(T_LT); }
"<>"|"!="                                 { return Token(T_NE); }
"-"                                       { return Token(T_MINUS); }
"+"                                       { return Token(T_PLUS); }
"("                                       { return Token(T_LPAREN); }
")"                                       { return Token(T_RPAREN); }
"["                                       { return Token(T_LBRACKET); }
"]"                                       { return Token(T_RBRACKET); }
";"                                       { return Token(T_SEMI); }
"/"                                       { return Token(T_DIVIDE); }
"*"                                       { return Token(T_TIMES); }
[ \t\f\r\n]+                              ;
.                                         { return Token(T_INVALID); }
%%
namespace qv {

namespace {

struct TKeyword {
  const char* Text;
  int Code;
};
// Sorted for the binary search.
constexpr std::array<TKeyword, 12> kKeywords{{
    {"AND", TFilterParser::T_AND},
    {"DIV", TFilterParser::T_DIV},
    {"FALSE", TFilterParser::T_FALSE},
    {"IS", TFilterParser::T_IS},
    {"LIKE", TFilterParser::T_LIKE},
    {"MEMBER", TFilterParser::T_MEMBER},
    {"MOD", TFilterParser::T_MOD},
    {"NOT", TFilterParser::T_NOT},
    {"NULL", TFilterParser::T_NULL},
    {"OF", TFilterParser::T_OF},
    {"OR", TFilterParser::T_OR},
    {"TRUE", TFilterParser::T_TRUE},
}};

struct TVariableName {
  const char* Text;
  int Code;
};
constexpr std::array<TVariableName, 6> kVariables{{
    {"@user_id", 287},
    {"@group_id", 288},
    {"@login", 289},
    {"@dbalias", 290},
    {"@server", 291},
    {"@dbname", 292},
}};

// A number cut to a 64-bit integer: the fraction dropped, out-of-range values held at the
// ends of the range and NaN as 0.
std::int64_t Cut(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace

int TFilterParser::Token(int code) {
  yylval = TFilterValue{};
  yylval.Code = code;
  return code;
}

int TFilterParser::Name() {
  const std::string upper = UpperCase(Lib.MatchText);
  const auto* found = std::lower_bound(kKeywords.begin(), kKeywords.end(), upper,
                                       [](const TKeyword& k, const std::string& key) { return key.compare(k.Text) > 0; });
  if (found != kKeywords.end() && upper == found->Text) return Token(found->Code);
  std::int32_t index = -1;
  std::int32_t type = -1;
  if (!ResolveColumn || !ResolveColumn(Lib.MatchText, index, type) || index < 0) return Token(T_INVALID);
  int code = T_INVALID;
  switch (type & 0x7F) {
    case ftFloat:
    case ftCurrency:
    case ftBCD: code = T_FCOL; break;
    case ftSmallint:
    case ftInteger:
    case ftWord: code = T_ICOL; break;
    case ftString:
    case ftFixedChar: code = T_SCOL; break;
    case ftBoolean: code = T_BCOL; break;
    case ftDate:
    case ftTime:
    case ftDateTime: code = T_DCOL; break;
    default: return Token(T_INVALID);
  }
  Token(code);
  yylval.Index = index;
  return code;
}

int TFilterParser::Variable() {
  for (const TVariableName& v : kVariables) {
    if (SameText(Lib.MatchText, v.Text)) {
      Token(T_VAR);
      yylval.Index = v.Code;
      return T_VAR;
    }
  }
  return Token(T_INVALID);
}

int TFilterParser::NumberToken() {
  double value = 0;
  const auto [end, error] = std::from_chars(Lib.MatchText.data(), Lib.MatchText.data() + Lib.MatchText.size(), value);
  if (error != std::errc() || end != Lib.MatchText.data() + Lib.MatchText.size()) return Token(T_INVALID);
  Token(T_NUMBER);
  yylval.Number = value;
  return T_NUMBER;
}

int TFilterParser::DateToken() {
  const double day = ParseDateText(TDateTextKind::Date, Lib.MatchText, CenturyCutoff);
  if (day == kInvalidDateText) return Token(T_INVALID);
  Token(T_DATE);
  yylval.Number = day;
  return T_DATE;
}

int TFilterParser::StringToken() {
  Token(T_STRING);
  for (std::size_t i = 1; i + 1 < Lib.MatchText.size(); ++i) {
    yylval.Text.push_back(Lib.MatchText[i]);
    if (Lib.MatchText[i] == '\'') ++i;
  }
  return T_STRING;
}

void TFilterParser::SkipComment() {
  for (;;) {
    const char c = Lib.LexGetChar();
    if (c == '\0') throw EParseException("Unexpected EOF inside comment at line " + std::to_string(Lib.LineCount()));
    if (c != '*') continue;
    const char next = Lib.LexGetChar();
    if (next == ')') return;
    if (next == '\0') throw EParseException("Unexpected EOF inside comment at line " + std::to_string(Lib.LineCount()));
    Lib.LexUngetChar(next);
  }
}

void TFilterParser::SetRoot(const TFilterValue& clause) {
  Root = clause.Node;
  RootToken = clause.Node == nullptr ? clause.Code : 0;
}

TYaccNode* TFilterParser::Column(const TFilterValue& column) { return NewNode(Nodes, 4, {column.Index}); }

TYaccNode* TFilterParser::Op(int code, TYaccNode* first, TYaccNode* second) {
  return NewNode(Nodes, 10, {code, first, second});
}

TYaccNode* TFilterParser::NullTest(int code, TYaccNode* column) {
  return Op(code, column, NewNode(Nodes, 6, {NODE_CONST_NULL, Variant::Null()}));
}

TYaccNode* TFilterParser::Text(const std::string& text) { return NewNode(Nodes, 6, {NODE_CONST_TEXT, text}); }

TYaccNode* TFilterParser::Integer(double value) {
  const std::int64_t whole = Cut(value);
  if (whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max()) {
    return NewNode(Nodes, 6, {NODE_CONST_INTEGER, static_cast<int>(whole)});
  }
  // Beyond the 32-bit range the whole number is kept as a floating value, so that it still
  // compares by its value.
  return NewNode(Nodes, 6, {NODE_CONST_INTEGER, Variant(static_cast<double>(whole))});
}

int TFilterParser::Whole32(double value) {
  return static_cast<int>(std::clamp<std::int64_t>(Cut(value), std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max()));
}

TYaccNode* TFilterParser::Number(double value) { return NewNode(Nodes, 6, {NODE_CONST_NUMBER, value}); }

TYaccNode* TFilterParser::Boolean(int code, double value) {
  if (code != T_EQ && code != T_NE) Lib.yyerror("syntax error");
  return NewNode(Nodes, 6, {NODE_CONST_BOOLEAN, value != 0});
}

double TFilterParser::Arithmetic(double a, int op, double b) {
  switch (op) {
    case T_PLUS: return a + b;
    case T_MINUS: return a - b;
    case T_TIMES: return a * b;
    case T_DIVIDE: return a / b;
    case T_BITOR: return static_cast<double>(Cut(a) | Cut(b));
    case T_BITAND: return static_cast<double>(Cut(a) & Cut(b));
    case T_NOT: return static_cast<double>(~Cut(a));
    default: break;
  }
  const std::int64_t x = Cut(a);
  const std::int64_t y = Cut(b);
  // An integer division by zero, or the one quotient that does not fit, is no number.
  if (y == 0 || (x == std::numeric_limits<std::int64_t>::min() && y == -1)) Lib.yyerror("syntax error");
  return static_cast<double>(op == T_DIV ? x / y : x % y);
}

double TFilterParser::Compare(double a, int op, double b) {
  switch (op) {
    case T_EQ: return a == b ? 1 : 0;
    case T_NE: return a != b ? 1 : 0;
    case T_LT: return a < b ? 1 : 0;
    case T_GT: return a > b ? 1 : 0;
    case T_LE: return a <= b ? 1 : 0;
    default: return a >= b ? 1 : 0;
  }
}

}  // namespace qv
