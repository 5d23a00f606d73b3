// Dates of import files: month names and weekdays in English and Spanish, digits with "/",
// "-" and "." between them, and digits written together at the start of the text. Every digit
// is a token of its own; the grammar gathers runs of them and the actions decide which
// reading a run allows, so that one rule holds each way of writing a date.
%class TImportDateParser
%value TImportDateValue
%header {
#include <cstdint>
#include <string>

namespace qv {

struct TImportDateValue {
  int Number = 0;      // month names: 1..12; compact tokens: their layout 1..4
  std::string Digits;  // runs of digits
};

}  // namespace qv
}
%members {
  // The date the parse found; month and day may still be out of range (EncodeDate checks).
  int Year = 0;
  int Month = 0;
  int Day = 0;
  // Whether an ambiguous month and day take the month first.
  bool MonthFirst = true;
  // The whole text, for the fixed positions of compact tokens.
  std::string_view Text;

 private:
  int Token(int code);
  int Digit();
  int Word();
  int Compact(int layout);
  void Fail();
  void NamedDate(int month, const std::string& day, const std::string& year);
  void DayAndYear(int month, const std::string& digits);
  void Separated(bool dots, const std::string& a, const std::string& b, const std::string& c);
  void CompactDate(int layout, std::size_t length);
  int Position(int first) const;

  // Only the first token of the text may be a compact one.
  bool first_ = true;
}
%code {
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/rtl/text.h"
#include "reports/import/import_date_rules.h"
}
%token T_DIGIT 257 T_DOT 258 T_SEP 259 T_COMMA 260 T_COMPACT 261 T_ERROR 262
%token T_JAN 263 T_FEB 264 T_MAR 265 T_APR 266 T_MAY 267 T_JUN 268 T_JUL 269 T_AUG 270
%token T_SEPT 271 T_OCT 272 T_NOV 273 T_DEC 274
%token T_MON 275 T_TUE 276 T_WED 277 T_THU 278 T_FRI 279 T_SAT 280 T_SUN 281 T_OF 282 T_THE 283
D [0-9]
YEAR ([3-9]{D}|19{D}{D}|2{D}{D}{D})
MON ({D}|0{D}|1[0-2])
DAY ({D}|[0-2]{D}|3[01])
DAY13 (1[3-9]|2{D}|3[01])
%%
date      : lead monthname run                        { DayAndYear($2.Number, $3.Digits); }
          | lead monthname run T_COMMA run            { NamedDate($2.Number, $3.Digits, $5.Digits); }
          | lead T_THE run T_OF monthname run         { NamedDate($5.Number, $3.Digits, $6.Digits); }
          | lead T_THE run T_OF monthname T_COMMA run { NamedDate($5.Number, $3.Digits, $7.Digits); }
          | run T_SEP run T_SEP run                   { Separated(false, $1.Digits, $3.Digits, $5.Digits); }
          | run T_DOT run T_DOT run                   { Separated(true, $1.Digits, $3.Digits, $5.Digits); }
          | T_COMPACT                                 { CompactDate($1.Number, $1.Digits.size()); }
          ;
lead      : %empty
          | weekday
          | weekday T_COMMA
          | T_COMMA
          ;
weekday   : T_MON | T_TUE | T_WED | T_THU | T_FRI | T_SAT | T_SUN ;
monthname : T_JAN  { $$.Number = 1; }
          | T_FEB  { $$.Number = 2; }
          | T_MAR  { $$.Number = 3; }
          | T_APR  { $$.Number = 4; }
          | T_MAY  { $$.Number = 5; }
          | T_JUN  { $$.Number = 6; }
          | T_JUL  { $$.Number = 7; }
          | T_AUG  { $$.Number = 8; }
          | T_SEPT { $$.Number = 9; }
          | T_OCT  { $$.Number = 10; }
          | T_NOV  { $$.Number = 11; }
          | T_DEC  { $$.Number = 12; }
          ;
run       : T_DIGIT
          | run T_DIGIT  { $$.Digits += $2.Digits; }
          ;
%%
{YEAR}{MON}{DAY}     { return Compact(1); }
{YEAR}{DAY13}{MON}   { return Compact(2); }
{MON}{DAY}{YEAR}     { return Compact(3); }
{DAY13}{MON}{YEAR}   { return Compact(4); }
{D}                  { return Digit(); }
[A-Za-z]+"."?        { return Word(); }
"."                  { return Token(T_DOT); }
"/"|"-"              { return Token(T_SEP); }
","                  { return Token(T_COMMA); }
[ \t\f\n():;'\\]     { first_ = false; }
.                    { return Token(T_ERROR); }
%%
namespace qv {

using namespace import_date;

namespace {

struct TDateWord {
  const char* Text;
  int Code;
};

// Sorted by byte value for the binary search.
constexpr std::array<TDateWord, 64> kDateWords{{
    {"abril", TImportDateParser::T_APR},        {"apr", TImportDateParser::T_APR},
    {"april", TImportDateParser::T_APR},        {"aug", TImportDateParser::T_AUG},
    {"august", TImportDateParser::T_AUG},       {"augusto", TImportDateParser::T_AUG},
    {"de", TImportDateParser::T_OF},            {"dec", TImportDateParser::T_DEC},
    {"december", TImportDateParser::T_DEC},     {"deciembre", TImportDateParser::T_DEC},
    {"domingo", TImportDateParser::T_SUN},      {"el", TImportDateParser::T_THE},
    {"enero", TImportDateParser::T_JAN},        {"feb", TImportDateParser::T_FEB},
    {"febrero", TImportDateParser::T_FEB},      {"february", TImportDateParser::T_FEB},
    {"febuary", TImportDateParser::T_FEB},      {"fri", TImportDateParser::T_FRI},
    {"friday", TImportDateParser::T_FRI},       {"jan", TImportDateParser::T_JAN},
    {"january", TImportDateParser::T_JAN},      {"jueves", TImportDateParser::T_THU},
    {"jul", TImportDateParser::T_JUL},          {"julio", TImportDateParser::T_JUL},
    {"july", TImportDateParser::T_JUL},         {"jun", TImportDateParser::T_JUN},
    {"june", TImportDateParser::T_JUN},         {"junio", TImportDateParser::T_JUN},
    {"lunes", TImportDateParser::T_MON},        {"mar", TImportDateParser::T_MAR},
    {"march", TImportDateParser::T_MAR},        {"martes", TImportDateParser::T_TUE},
    {"marzo", TImportDateParser::T_MAR},        {"may", TImportDateParser::T_MAY},
    {"mayo", TImportDateParser::T_MAY},         {"miercoles", TImportDateParser::T_WED},
    {"mon", TImportDateParser::T_MON},          {"monday", TImportDateParser::T_MON},
    {"nov", TImportDateParser::T_NOV},          {"november", TImportDateParser::T_NOV},
    {"noviembre", TImportDateParser::T_NOV},    {"oct", TImportDateParser::T_OCT},
    {"october", TImportDateParser::T_OCT},      {"octubre", TImportDateParser::T_OCT},
    {"of", TImportDateParser::T_OF},            {"sabado", TImportDateParser::T_SAT},
    {"sat", TImportDateParser::T_SAT},          {"saturday", TImportDateParser::T_SAT},
    {"sep", TImportDateParser::T_SEPT},         {"sept", TImportDateParser::T_SEPT},
    {"september", TImportDateParser::T_SEPT},   {"septiembre", TImportDateParser::T_SEPT},
    {"sun", TImportDateParser::T_SUN},          {"sunday", TImportDateParser::T_SUN},
    {"the", TImportDateParser::T_THE},          {"thu", TImportDateParser::T_THU},
    {"thurs", TImportDateParser::T_THU},        {"thursday", TImportDateParser::T_THU},
    {"tue", TImportDateParser::T_TUE},          {"tues", TImportDateParser::T_TUE},
    {"tuesday", TImportDateParser::T_TUE},      {"viernes", TImportDateParser::T_FRI},
    {"wed", TImportDateParser::T_WED},          {"wednesday", TImportDateParser::T_WED},
}};

}  // namespace

int TImportDateParser::Token(int code) {
  first_ = false;
  return code;
}

int TImportDateParser::Digit() {
  yylval.Digits = Lib.MatchText;
  return Token(T_DIGIT);
}

int TImportDateParser::Word() {
  std::string word = LowerCase(Lib.MatchText);
  if (word.back() == '.') word.pop_back();
  const auto* found = std::lower_bound(kDateWords.begin(), kDateWords.end(), word,
                                       [](const TDateWord& w, const std::string& key) { return key.compare(w.Text) > 0; });
  if (found == kDateWords.end() || word != found->Text) return Token(T_ERROR);
  return Token(found->Code);
}

int TImportDateParser::Compact(int layout) {
  // A run of digits is one compact token only at the very start of the text, and only when
  // it is the whole run: digits followed by another digit or a separator are the first
  // number of a separated date (1999/12/31), read digit by digit.
  const std::size_t end = Lib.MatchText.size();
  const char next = end < Text.size() ? Text[end] : '\0';
  const bool whole = next < '0' || next > '9';
  if (!first_ || !whole || next == '/' || next == '-' || next == '.') {
    Lib.yyless(1);
    return Digit();
  }
  yylval.Number = layout;
  yylval.Digits = Lib.MatchText;
  return Token(T_COMPACT);
}

void TImportDateParser::Fail() { Lib.yyerror("syntax error"); }

void TImportDateParser::NamedDate(int month, const std::string& day, const std::string& year) {
  if (!IsDay(day) || !IsYear(year)) Fail();
  Year = YearOf(year);
  Month = month;
  Day = Value(day);
}

void TImportDateParser::DayAndYear(int month, const std::string& digits) {
  // Day and year written without a comma form one run; its length tells where it splits
  // (one or two day digits, two or four year digits).
  std::size_t day_digits = 0;
  switch (digits.size()) {
    case 3:
    case 5: day_digits = 1; break;
    case 4:
    case 6: day_digits = 2; break;
    default: Fail();
  }
  NamedDate(month, digits.substr(0, day_digits), digits.substr(day_digits));
}

void TImportDateParser::Separated(bool dots, const std::string& a, const std::string& b, const std::string& c) {
  if (!SeparatedDate(dots, a, b, c, MonthFirst, Year, Month, Day)) Fail();
}

int TImportDateParser::Position(int first) const {
  // Two characters from the 1-based position `first` of the whole text; fewer where the
  // text ends. A part that is no number raises the conversion error.
  const std::size_t from = static_cast<std::size_t>(first - 1);
  return StrToInt(from < Text.size() ? Text.substr(from, 2) : std::string_view());
}

void TImportDateParser::CompactDate(int layout, std::size_t length) {
  const auto year4 = [this, length](int first) {
    const std::size_t from = static_cast<std::size_t>(first - 1);
    // Six digits with the year last (MMDDYY, DDMMYY) end in a two-digit year, which falls in
    // the grammar's window like every other two-digit year.
    if (first == 5 && length == 6) return YearOf(Text.substr(4, 2));
    return StrToInt(from < Text.size() ? Text.substr(from, 4) : std::string_view());
  };
  switch (layout) {
    case 1: {
      Year = year4(1);
      const int x = Position(5);
      const int y = Position(7);
      const bool month_first = x > 12 || y > 12 || MonthFirst;
      Month = month_first ? x : y;
      Day = month_first ? y : x;
      break;
    }
    case 2:
      Year = year4(1);
      Day = Position(5);
      Month = Position(7);
      break;
    case 3: {
      const int x = Position(1);
      const int y = Position(3);
      const bool month_first = x > 12 || y > 12 || MonthFirst;
      Month = month_first ? x : y;
      Day = month_first ? y : x;
      Year = year4(5);
      break;
    }
    default:
      Day = Position(1);
      Month = Position(3);
      Year = year4(5);
      break;
  }
}

}  // namespace qv
