// The query-by-form criterion language: what a user types into a cell of a query row. The
// lexer reads the text in the mode of the column's type (a start condition per mode), so
// that 2004 is a year in a date column and a number in a numeric one; the grammar turns the
// tokens into the tree that the criteria builder reads.
//
// An amount runs over digits, blanks and punctuation but stops at the operator characters
// - < = > ! and at those of braces + * / { }, so that 100 - 200 in a currency column is a range
// and not the amount 100200, and {100 + 5} is 105 and not 1005.
%class TQueryByFormParser
%value TQbfValue
%header {
#include <string>

#include "database/query_language/parse_node.h"
#include "database/query_language/query_session.h"
#include "platform/rtl/date_time.h"

namespace qv {

// The kinds of value a criterion compares with.
enum class TQbfKind { Number, Date, ComputedDate, Text };

struct TQbfValue {
  int Code = 0;          // operator tokens: their code
  double Number = 0;     // numbers; dates; the first day of a period; years as written
  double Last = 0;       // the last day of a period
  std::string Text;      // texts
  TQbfKind Kind = TQbfKind::Number;
  bool TwoDigitYear = false;
  TYaccNode* Node = nullptr;
};
}  // namespace qv
}
%members {
  // Every node of the parse; the caller releases the chain when the parse succeeds.
  TYaccNodeChain Nodes{&Lib};
  // The tree of the criterion; nil for an empty text.
  TYaccNode* Root = nullptr;
  // The column's lexer mode (a start condition), set before the parse.
  int Mode = INITIAL;
  bool PercentColumn = false;
  bool TimeColumn = false;
  // The session's system component: the century cut-off and the fiscal year; may be nil.
  const IQuerySystemInfo* System = nullptr;

 private:
  int Token(int code);
  int SignToken(int code);
  int Number();
  int Currency();
  int QuotedText();
  int LineText();
  int DateValue(int kind);
  int MonthOfYear();
  int Year();
  int Word();
  int MonthNameYear();
  int Quarter();
  int FiscalYearNumber();
  int TimeValue();
  int Invalid();
  std::int32_t Cutoff() const;
  [[noreturn]] void Fail();
  TYaccNode* Const(const TQbfValue& v);
  TYaccNode* DayConst(double day);
  TYaccNode* Op(int code, TYaccNode* first, TYaccNode* second);
  TYaccNode* Range(int code, const TQbfValue& a, const TQbfValue& b);
  TYaccNode* PeriodTest(int code, const TQbfValue& period);
  TQbfValue YearPeriod(const TQbfValue& first, const TQbfValue* last);
  TQbfValue MonthPeriod(const TQbfValue& first, const TQbfValue* last);
  TQbfValue FiscalPeriod(const TQbfValue& first, const TQbfValue* last);
  TQbfValue RelativePeriod(int which, int unit);
  TQbfValue RelativeDay(int which, int unit);
  TQbfValue DateValueOf(double day, TQbfKind kind);
  TQbfValue Arithmetic(const TQbfValue& a, int op, const TQbfValue& b);
  double FiscalStart(int calendar_year) const;

  int brace_depth_ = 0;
  bool restore_mode_ = false;
}
%code {
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "database/query_language/query_dates.h"
#include "foundation/clock.h"
#include "foundation/fixed_format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
}
%token T_INVALID 257 T_NUMBER 258 T_DATE 259 T_QUARTER 260 T_YEAR 261 T_MONTHYEAR 262 T_TEXT 263
%token T_NOTLIKE 265 T_LIKE 266 T_EQ 267 T_GE 268 T_GT 269 T_LE 270 T_LT 271 T_NE 272 T_NE2 273
%token T_NOT 274 T_OUTSIDE 275 T_MINUS 276 T_PLUS 277 T_LPAREN 278 T_RPAREN 279 T_LBRACE 280
%token T_RBRACE 281 T_DIVIDE 282 T_TIMES 283 T_NULL 284 T_SEMI 285 T_COMMA 286 T_NEXT 287
%token T_LAST 288 T_THIS 289 T_DAY 290 T_WEEKDAY 291 T_WEEKEND 292 T_WEEK 293 T_MONTH 294
%token T_QUARTERW 295 T_YEARW 296 T_NOW 297 T_TODAY 298 T_TOMORROW 299 T_YESTERDAY 300
%token T_FISCAL 302 T_FY 303
%x M_TEXT M_NUMBER M_CURRENCY M_DATE M_TIME
D [0-9]
L [A-Za-z]
BL [ \t]
NSEP [^0-9 \t\n\-<}'"]
NUM {D}({D}|{NSEP})*
CUR [^0-9 \t\n'"!<=>\-+*/{}]?{D}[0-9 \t\x22-\x29\x2c\x2e\x3a\x3b\x3f\x40\x5b-\x60\x7c\x7e]*
CURQ [^0-9 \t\n'"!<=>\-+*/{}]?{D}[0-9 \t\x23-\x26\x28\x29\x2c\x2e\x3a\x3b\x3f\x40\x5b-\x60\x7c\x7e]*
SEP [^0-9 \t\n\-<}AaPp'"]
YR ({D}{D}|{D}{D}{D}{D})
AMPM ([AaPp][Mm])
DATEF {D}{D}?{SEP}{D}{D}?{SEP}{YR}
TIMEF {D}{D}?{SEP}{D}{D}({SEP}{D}{D})?({BL}*{AMPM})?
HOURF {D}{D}?({BL}*{AMPM})?
DTF {DATEF}{BL}+{TIMEF}
MYF {D}{D}?{SEP}{YR}
YEARF {D}{D}?{D}?{D}?
YEARAP {YEARF}{BL}*{AMPM}
MNAME {L}+[.,]?
MNAMEY {L}+[.,]?{BL}+{D}+
QF [Qq][1-4]{BL}+{YR}
FYF [Ff][Yy]{BL}*{YR}
%%
criterion : %empty                        { Root = nullptr; }
          | test                          { Root = $1.Node; }
          ;
test      : T_NULL                        { $$.Node = Op(T_NULL, nullptr, nullptr); }
          | T_NOT T_NULL                  { $$.Node = Op(T_NULL, MarkerNode(), nullptr); }
          | value                         { $$.Node = Const($1); }
          | value T_MINUS value           { $$.Node = Range(T_MINUS, $1, $3); }
          | value T_OUTSIDE value         { $$.Node = Range(T_OUTSIDE, $1, $3); }
          | compare value                 { $$.Node = Op($1.Code, Const($2), nullptr); }
          | T_NOT value                   { $$.Node = Op(T_NE, Const($2), nullptr); }
          | T_LIKE T_TEXT                 { $$.Node = Op(T_LIKE, Const($2), nullptr); }
          | T_NOTLIKE T_TEXT              { $$.Node = Op(T_NOTLIKE, Const($2), nullptr); }
          | period                        { $$.Node = PeriodTest(T_EQ, $1); }
          | compare period                { $$.Node = PeriodTest($1.Code, $2); }
          | T_NOT period                  { $$.Node = PeriodTest(T_NE, $2); }
          ;
compare   : T_EQ | T_GE | T_GT | T_LE | T_LT | T_NE | T_NE2 ;
value     : number
          | date
          | T_TEXT
          ;
number    : T_NUMBER
          | T_MINUS T_NUMBER              { $$ = $2; $$.Number = -$2.Number; }
          | T_LBRACE number T_PLUS number T_RBRACE    { $$ = Arithmetic($2, T_PLUS, $4); }
          | T_LBRACE number T_MINUS number T_RBRACE   { $$ = Arithmetic($2, T_MINUS, $4); }
          | T_LBRACE number T_TIMES number T_RBRACE   { $$ = Arithmetic($2, T_TIMES, $4); }
          | T_LBRACE number T_DIVIDE number T_RBRACE  { $$ = Arithmetic($2, T_DIVIDE, $4); }
          ;
date      : T_DATE
          | T_NOW                         { $$ = DateValueOf(ClockNow(), TQbfKind::Date); }
          | T_TODAY                       { $$ = RelativeDay(T_THIS, T_DAY); }
          | T_TOMORROW                    { $$ = RelativeDay(T_NEXT, T_DAY); }
          | T_YESTERDAY                   { $$ = RelativeDay(T_LAST, T_DAY); }
          | relative T_DAY                { $$ = RelativeDay($1.Code, T_DAY); }
          | T_NEXT T_WEEKDAY              { $$ = RelativeDay(T_NEXT, T_WEEKDAY); }
          | T_LAST T_WEEKDAY              { $$ = RelativeDay(T_LAST, T_WEEKDAY); }
          | T_LBRACE date T_PLUS number T_RBRACE      { $$ = Arithmetic($2, T_PLUS, $4); }
          | T_LBRACE date T_MINUS number T_RBRACE     { $$ = Arithmetic($2, T_MINUS, $4); }
          ;
relative  : T_THIS | T_NEXT | T_LAST ;
period    : T_YEAR                        { $$ = YearPeriod($1, nullptr); }
          | T_YEAR T_MINUS T_YEAR         { $$ = YearPeriod($1, &$3); }
          | T_MONTHYEAR                   { $$ = MonthPeriod($1, nullptr); }
          | T_MONTHYEAR T_MINUS T_MONTHYEAR  { $$ = MonthPeriod($1, &$3); }
          | T_QUARTER
          | T_FY                          { $$ = FiscalPeriod($1, nullptr); }
          | T_FY T_MINUS T_FY             { $$ = FiscalPeriod($1, &$3); }
          | relative T_WEEK               { $$ = RelativePeriod($1.Code, T_WEEK); }
          | relative T_WEEKEND            { $$ = RelativePeriod($1.Code, T_WEEKEND); }
          | relative T_MONTH              { $$ = RelativePeriod($1.Code, T_MONTH); }
          | relative T_QUARTERW           { $$ = RelativePeriod($1.Code, T_QUARTERW); }
          | relative T_YEARW              { $$ = RelativePeriod($1.Code, T_YEARW); }
          | relative T_FISCAL             { $$ = RelativePeriod($1.Code, T_FISCAL); }
          ;
%%
<*>"!=~"                                  { return Token(T_NOTLIKE); }
<*>"=~"                                   { return Token(T_LIKE); }
<*>"!=="                                  { return Token(T_NE2); }
<*>"!="|"<>"                              { return Token(T_NE); }
<*>"<->"                                  { return Token(T_OUTSIDE); }
<*>"<="                                   { return Token(T_LE); }
<*>">="                                   { return Token(T_GE); }
<*>"<"                                    { return Token(T_LT); }
<*>">"                                    { return Token(T_GT); }
<*>"="                                    { return Token(T_EQ); }
<*>"!"                                    { return Token(T_NOT); }
<*>"NULL"|"**""*"*                        { return Token(T_NULL); }
<*>[ \t\f\r\n]+                           ;
<*>"-"                                    { return SignToken(T_MINUS); }
<*>"*"                                    { return Token(T_TIMES); }
<INITIAL,M_NUMBER,M_CURRENCY,M_DATE,M_TIME>"+"   { return SignToken(T_PLUS); }
<INITIAL,M_NUMBER,M_CURRENCY,M_DATE,M_TIME>";"   { return Token(T_SEMI); }
<INITIAL,M_NUMBER,M_CURRENCY,M_DATE,M_TIME>"{"   { ++brace_depth_; return Token(T_LBRACE); }
<INITIAL,M_NUMBER,M_CURRENCY,M_DATE,M_TIME>"}"   { --brace_depth_; return Token(T_RBRACE); }
<INITIAL,M_NUMBER,M_CURRENCY,M_DATE,M_TIME>"/"   { return Token(T_DIVIDE); }
<INITIAL,M_NUMBER,M_CURRENCY,M_DATE,M_TIME>"("   { return Token(T_LPAREN); }
<INITIAL,M_NUMBER,M_CURRENCY,M_DATE,M_TIME>")"   { return Token(T_RPAREN); }
<INITIAL,M_NUMBER,M_CURRENCY,M_DATE,M_TIME>","   { return Token(T_COMMA); }
<M_TEXT>"'"([^'\n]|"''")*"'"              { return QuotedText(); }
<M_TEXT>\"([^\"\n]|\"\")*\"               { return QuotedText(); }
<M_TEXT>[^ \t\f\r\n'"!<=>\-*][^\n]*        { return LineText(); }
<M_NUMBER>{NUM}|"'"{NUM}"'"|\"{NUM}\"     { return Number(); }
<M_CURRENCY>{CUR}|"'"{CURQ}"'"|\"{CURQ}\"  { return Currency(); }
<M_DATE>{FYF}|"'"{FYF}"'"|\"{FYF}\"       { return FiscalYearNumber(); }
<M_DATE>{QF}|"'"{QF}"'"|\"{QF}\"          { return Quarter(); }
<M_DATE>{DATEF}|"'"{DATEF}"'"|\"{DATEF}\"  { return DateValue(0); }
<M_DATE>{DTF}|"'"{DTF}"'"|\"{DTF}\"       { return DateValue(1); }
<M_DATE>{MYF}|"'"{MYF}"'"|\"{MYF}\"       { return MonthOfYear(); }
<M_DATE>{YEARF}|"'"{YEARF}"'"|\"{YEARF}\"  { return Year(); }
<M_DATE>{YEARAP}|"'"{YEARAP}"'"|\"{YEARAP}\"  { return TimeColumn ? TimeValue() : Invalid(); }
<M_DATE>{MNAME}|"'"{MNAME}"'"|\"{MNAME}\"  { return Word(); }
<M_DATE>{MNAMEY}|"'"{MNAMEY}"'"|\"{MNAMEY}\"  { return MonthNameYear(); }
<M_TIME>{TIMEF}|"'"{TIMEF}"'"|\"{TIMEF}\"  { return TimeValue(); }
<M_TIME>{HOURF}|"'"{HOURF}"'"|\"{HOURF}\"  { return TimeValue(); }
<*>.                                      { return Invalid(); }
%%
namespace qv {

namespace {

// The text of a value token without the quotes around it.
std::string Unquoted(const std::string& text) {
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front()) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// The text between quotes with the doubled quotes undone.
std::string Undoubled(const std::string& text) {
  const char quote = text.front();
  std::string out;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == quote) ++i;
  }
  return out;
}

// The words of date columns, sorted for the lookup.
struct TWord {
  const char* Text;
  int Code;
};
constexpr std::array<TWord, 20> kWords{{
    {"after", TQueryByFormParser::T_GT},
    {"before", TQueryByFormParser::T_LT},
    {"day", TQueryByFormParser::T_DAY},
    {"fiscal", TQueryByFormParser::T_FISCAL},
    // "fy" alone is a synonym of "fiscal": "this fy".
    {"fy", TQueryByFormParser::T_FISCAL},
    {"last", TQueryByFormParser::T_LAST},
    {"month", TQueryByFormParser::T_MONTH},
    {"next", TQueryByFormParser::T_NEXT},
    {"not", TQueryByFormParser::T_NE},
    {"now", TQueryByFormParser::T_NOW},
    {"previous", TQueryByFormParser::T_LAST},
    {"quarter", TQueryByFormParser::T_QUARTERW},
    {"this", TQueryByFormParser::T_THIS},
    {"today", TQueryByFormParser::T_TODAY},
    {"tomorrow", TQueryByFormParser::T_TOMORROW},
    {"week", TQueryByFormParser::T_WEEK},
    {"weekday", TQueryByFormParser::T_WEEKDAY},
    {"weekend", TQueryByFormParser::T_WEEKEND},
    {"year", TQueryByFormParser::T_YEARW},
    {"yesterday", TQueryByFormParser::T_YESTERDAY},
}};

// The month (1..12) of a short or long month name of the locale, any case; 0 for none.
int MonthOfName(std::string_view name) {
  const TFormatSettings& settings = FormatSettings();
  for (int m = 0; m < 12; ++m) {
    if (SameText(name, settings.ShortMonthNames[static_cast<std::size_t>(m)]) ||
        SameText(name, settings.LongMonthNames[static_cast<std::size_t>(m)])) {
      return m + 1;
    }
  }
  return 0;
}

std::string WithoutPunctuation(std::string word) {
  while (!word.empty() && (word.back() == '.' || word.back() == ',')) word.pop_back();
  return word;
}

}  // namespace

std::int32_t TQueryByFormParser::Cutoff() const { return CenturyCutoffOf(System); }

void TQueryByFormParser::Fail() { Lib.yyerror("Invalid criteria"); }

int TQueryByFormParser::Token(int code) {
  if (restore_mode_) {
    restore_mode_ = false;
    Lib.LexSetStart(Mode);
  }
  yylval = TQbfValue{};
  yylval.Code = code;
  return code;
}

int TQueryByFormParser::SignToken(int code) {
  const int token = Token(code);
  // The number after a sign inside date braces is read as a number, not as a year.
  if (brace_depth_ > 0 && (Mode == M_DATE || Mode == M_TIME)) {
    Lib.LexSetStart(M_NUMBER);
    restore_mode_ = true;
  }
  return token;
}

int TQueryByFormParser::Invalid() { return Token(T_INVALID); }

int TQueryByFormParser::Number() {
  const bool in_column_mode = !restore_mode_;
  const std::string text = Unquoted(Lib.MatchText);
  bool failed = false;
  const double value = StrToFloatLenient(text, failed, std::string(1, FormatSettings().DecimalSeparator), false);
  if (failed || !std::isfinite(value)) return Invalid();
  Token(T_NUMBER);
  yylval.Number = PercentColumn && in_column_mode ? value / 100 : value;
  return T_NUMBER;
}

int TQueryByFormParser::Currency() {
  bool failed = false;
  const double value =
      StrToFloatLenient(Unquoted(Lib.MatchText), failed, std::string(1, FormatSettings().DecimalSeparator), false);
  if (failed || !std::isfinite(value)) return Invalid();
  Token(T_NUMBER);
  yylval.Number = value;
  return T_NUMBER;
}

int TQueryByFormParser::QuotedText() {
  Token(T_TEXT);
  yylval.Text = Undoubled(Lib.MatchText);
  yylval.Kind = TQbfKind::Text;
  return T_TEXT;
}

int TQueryByFormParser::LineText() {
  Token(T_TEXT);
  yylval.Text = Lib.MatchText;
  yylval.Kind = TQbfKind::Text;
  return T_TEXT;
}

int TQueryByFormParser::DateValue(int kind) {
  const std::string text = Unquoted(Lib.MatchText);
  double day = kInvalidDateText;
  if (kind == 1) {
    day = ParseDateText(TDateTextKind::DateAndTime, text, Cutoff());
    if (TimeColumn && day != kInvalidDateText) day = TimeOf(day);
  } else {
    day = ParseDateText(TimeColumn ? TDateTextKind::Time : TDateTextKind::Date, text, Cutoff());
  }
  if (day == kInvalidDateText) return Invalid();
  Token(T_DATE);
  yylval.Number = day;
  yylval.Kind = TQbfKind::Date;
  return T_DATE;
}

int TQueryByFormParser::TimeValue() {
  const double time = ParseDateText(TDateTextKind::Time, Unquoted(Lib.MatchText), Cutoff());
  if (time == kInvalidDateText) return Invalid();
  Token(T_DATE);
  yylval.Number = time;
  yylval.Kind = TQbfKind::Date;
  return T_DATE;
}

int TQueryByFormParser::MonthOfYear() {
  if (TimeColumn) return TimeValue();
  const double first = ParseDateText(TDateTextKind::MonthOfYear, Unquoted(Lib.MatchText), Cutoff());
  if (first == kInvalidDateText) return Invalid();
  const TDateParts parts = DecodeDate(first);
  Token(T_MONTHYEAR);
  yylval.Number = parts.Year * 16 + parts.Month;
  return T_MONTHYEAR;
}

int TQueryByFormParser::Year() {
  if (TimeColumn) return TimeValue();
  const std::string text = Unquoted(Lib.MatchText);
  Token(T_YEAR);
  yylval.Number = std::stoi(text);
  yylval.TwoDigitYear = yylval.Number < 100;
  return T_YEAR;
}

int TQueryByFormParser::Word() {
  const std::string word = LowerCase(WithoutPunctuation(Unquoted(Lib.MatchText)));
  const auto* found = std::lower_bound(kWords.begin(), kWords.end(), word,
                                       [](const TWord& w, const std::string& key) { return key.compare(w.Text) > 0; });
  if (found != kWords.end() && word == found->Text) return Token(found->Code);
  const int month = MonthOfName(word);
  if (month == 0) return Invalid();
  Token(T_MONTHYEAR);
  yylval.Number = DecodeDate(ClockNow()).Year * 16 + month;
  return T_MONTHYEAR;
}

int TQueryByFormParser::MonthNameYear() {
  const std::string text = Unquoted(Lib.MatchText);
  const std::size_t blank = text.find_first_of(" \t");
  const int month = MonthOfName(WithoutPunctuation(text.substr(0, blank)));
  const std::string digits = Trim(text.substr(blank));
  if (month == 0 || digits.size() > 4) return Invalid();
  Token(T_MONTHYEAR);
  yylval.Number = ExpandYear(std::stoi(digits), Cutoff()) * 16 + month;
  return T_MONTHYEAR;
}

int TQueryByFormParser::Quarter() {
  const std::string text = Unquoted(Lib.MatchText);
  const int quarter = text[1] - '0';
  const int year = std::stoi(Trim(text.substr(2)));
  Token(T_QUARTER);
  yylval.Number = QuarterStartDate(Cutoff(), quarter, year);
  yylval.Last = QuarterEndDate(Cutoff(), quarter, year);
  return T_QUARTER;
}

int TQueryByFormParser::FiscalYearNumber() {
  const std::string text = Unquoted(Lib.MatchText);
  Token(T_FY);
  yylval.Number = ExpandYear(std::stoi(Trim(text.substr(2))), Cutoff());
  return T_FY;
}

TYaccNode* TQueryByFormParser::Const(const TQbfValue& v) {
  switch (v.Kind) {
    case TQbfKind::Text: return NewNode(Nodes, 6, {NODE_CONST_TEXT, v.Text});
    case TQbfKind::Date: return NewNode(Nodes, 6, {NODE_CONST_DATE, v.Number});
    case TQbfKind::ComputedDate:
    case TQbfKind::Number: break;
  }
  return NewNode(Nodes, 6, {NODE_CONST_NUMBER, v.Number});
}

TYaccNode* TQueryByFormParser::DayConst(double day) { return NewNode(Nodes, 6, {NODE_CONST_DATE, day}); }

TYaccNode* TQueryByFormParser::Op(int code, TYaccNode* first, TYaccNode* second) {
  return NewNode(Nodes, 10, {code, first, second});
}

TYaccNode* TQueryByFormParser::Range(int code, const TQbfValue& a, const TQbfValue& b) {
  const bool a_text = a.Kind == TQbfKind::Text;
  const bool a_date = a.Kind == TQbfKind::Date || a.Kind == TQbfKind::ComputedDate;
  const bool b_date = b.Kind == TQbfKind::Date || b.Kind == TQbfKind::ComputedDate;
  if (a_text != (b.Kind == TQbfKind::Text) || a_date != b_date) Fail();
  int order = 0;
  if (a_text) {
    order = CompareText(a.Text, b.Text);
  } else {
    order = a.Number < b.Number ? -1 : (a.Number > b.Number ? 1 : 0);
  }
  // "Date Range Search Error: The start date must be earlier than the end date"
  if (a_date && order > 0) Fail();
  // Equal ends make a single value; outside a single value is every other value.
  if (order == 0 && code == T_MINUS) return Const(a);
  if (order > 0) return Op(code, Const(b), Const(a));
  return Op(code, Const(a), Const(b));
}

TYaccNode* TQueryByFormParser::PeriodTest(int code, const TQbfValue& period) {
  switch (code) {
    case T_EQ: return Op(T_MINUS, DayConst(period.Number), DayConst(period.Last));
    case T_GT:
    case T_LE: return Op(code, DayConst(period.Last), DayConst(period.Number));
    case T_LT:
    case T_GE: return Op(code, DayConst(period.Number), DayConst(period.Last));
    default: return Op(T_OUTSIDE, DayConst(period.Number), DayConst(period.Last));
  }
}

TQbfValue TQueryByFormParser::YearPeriod(const TQbfValue& first, const TQbfValue* last) {
  int y1 = static_cast<int>(first.Number);
  int y2 = last != nullptr ? static_cast<int>(last->Number) : y1;
  if (last != nullptr && first.TwoDigitYear && last->TwoDigitYear && y1 < y2) {
    // A range of two two-digit years stays in the first one's century: 15 - 25 is 2015 - 2025.
    const int century = ExpandYear(y1, Cutoff()) - y1;
    y1 += century;
    y2 += century;
  } else {
    y1 = ExpandYear(y1, Cutoff());
    y2 = ExpandYear(y2, Cutoff());
  }
  if (y1 > y2 || y1 < 1 || y2 > 9999) Fail();
  TQbfValue v;
  v.Number = EncodeDate(y1, 1, 1);
  v.Last = EncodeDate(y2, 12, 31);
  return v;
}

TQbfValue TQueryByFormParser::MonthPeriod(const TQbfValue& first, const TQbfValue* last) {
  const int a = static_cast<int>(first.Number);
  const int b = last != nullptr ? static_cast<int>(last->Number) : a;
  if (a > b) Fail();
  TDateTime start = 0;
  if (!TryEncodeDate(a / 16, a % 16, 1, start)) Fail();
  const int year = b / 16;
  const int month = b % 16;
  TQbfValue v;
  v.Number = start;
  if (!TryEncodeDate(year, month, DaysInAMonth(year, month), v.Last)) Fail();
  return v;
}

double TQueryByFormParser::FiscalStart(int calendar_year) const {
  int month = System != nullptr ? System->FiscalStartMonth() : 1;
  int day = System != nullptr ? System->FiscalStartDay() : 1;
  if (month < 1 || month > 12) month = 1;
  if (calendar_year < 1 || calendar_year > 9998) return kInvalidDateText;
  day = std::clamp(day, 1, DaysInAMonth(calendar_year, month));
  return EncodeDate(calendar_year, month, day);
}

TQbfValue TQueryByFormParser::FiscalPeriod(const TQbfValue& first, const TQbfValue* last) {
  const int offset = System != nullptr ? System->FiscalYearOffset() : 0;
  const int a = static_cast<int>(first.Number) - offset;
  const int b = (last != nullptr ? static_cast<int>(last->Number) : static_cast<int>(first.Number)) - offset;
  if (a > b) Fail();
  TQbfValue v;
  v.Number = FiscalStart(a);
  const double next = FiscalStart(b + 1);
  if (v.Number == kInvalidDateText || next == kInvalidDateText) Fail();
  v.Last = next - 1;
  return v;
}

TQbfValue TQueryByFormParser::RelativeDay(int which, int unit) {
  const double today = DateOf(ClockNow());
  double day = today;
  if (unit == T_DAY) {
    day = today + (which == T_NEXT ? 1 : (which == T_LAST ? -1 : 0));
  } else {
    const int step = which == T_NEXT ? 1 : -1;
    do {
      day += step;
    } while (DayOfWeek(day) == 1 || DayOfWeek(day) == 7);
  }
  return DateValueOf(day, TQbfKind::Date);
}

TQbfValue TQueryByFormParser::RelativePeriod(int which, int unit) {
  const double today = DateOf(ClockNow());
  const int step = which == T_NEXT ? 1 : (which == T_LAST ? -1 : 0);
  const TDateParts parts = DecodeDate(today);
  TQbfValue v;
  switch (unit) {
    case T_WEEK: {
      const double sunday = today - (DayOfWeek(today) - 1) + 7 * step;
      v.Number = sunday;
      v.Last = sunday + 6;
      break;
    }
    case T_WEEKEND: {
      // This weekend starts on the first Saturday on or after today.
      const double saturday = step < 0 ? today - DayOfWeek(today) : today + (7 - DayOfWeek(today)) + 7 * step;
      v.Number = saturday;
      v.Last = saturday + 1;
      break;
    }
    case T_MONTH: {
      const int index = parts.Year * 12 + (parts.Month - 1) + step;
      const int year = index / 12;
      const int month = index % 12 + 1;
      v.Number = EncodeDate(year, month, 1);
      v.Last = EncodeDate(year, month, DaysInAMonth(year, month));
      break;
    }
    case T_QUARTERW: {
      double start = QuarterStartDate(Cutoff(), QuarterOfDate(today), parts.Year);
      if (step > 0) start = NextQuarterStartDate(Cutoff(), today);
      if (step < 0) start = PreviousQuarterStartDate(Cutoff(), today);
      v.Number = start;
      v.Last = QuarterEndDate(Cutoff(), QuarterOfDate(start), YearOfDate(start));
      break;
    }
    case T_YEARW:
      v.Number = EncodeDate(parts.Year + step, 1, 1);
      v.Last = EncodeDate(parts.Year + step, 12, 31);
      break;
    default: {
      // The fiscal year whose start is on or before today, and its neighbours.
      int year = parts.Year;
      if (FiscalStart(year) > today) --year;
      year += step;
      v.Number = FiscalStart(year);
      v.Last = FiscalStart(year + 1) - 1;
      break;
    }
  }
  return v;
}

TQbfValue TQueryByFormParser::DateValueOf(double day, TQbfKind kind) {
  TQbfValue v;
  v.Number = day;
  v.Kind = kind;
  return v;
}

TQbfValue TQueryByFormParser::Arithmetic(const TQbfValue& a, int op, const TQbfValue& b) {
  TQbfValue v;
  v.Kind = a.Kind == TQbfKind::Number ? TQbfKind::Number : TQbfKind::ComputedDate;
  switch (op) {
    case T_PLUS: v.Number = a.Number + b.Number; break;
    case T_MINUS: v.Number = a.Number - b.Number; break;
    case T_TIMES: v.Number = a.Number * b.Number; break;
    default:
      if (b.Number == 0) Fail();
      v.Number = a.Number / b.Number;
      break;
  }
  if (!std::isfinite(v.Number)) Fail();
  return v;
}

}  // namespace qv
