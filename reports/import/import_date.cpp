#include "reports/import/import_date.h"

#include <atomic>

#include "foundation/parsing/yacc_lib.h"
#include "reports/import/import_date_parser.h"
#include "reports/import/import_date_rules.h"

namespace qv {

namespace {

std::atomic<TImportDateOrder> g_order{TImportDateOrder::YMD};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The quick path for the commonest texts: three runs of digits with "/" or "-" between them,
// or with "." between them, and nothing else. Such a text is never a compact token (its first
// run ends at a separator), so the grammar would read it by its separated forms alone; the
// readings are the grammar's own (import_date_rules.h). False when the text has another form.
bool QuickSeparated(std::string_view text, bool month_first, bool& parsed, int& year, int& month, int& day) {
  std::string_view runs[3];
  bool dots = false;
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    if (pos == start) return false;
    runs[i] = text.substr(start, pos - start);
    if (i == 2) break;
    if (pos == text.size()) return false;
    const char separator = text[pos];
    const bool dot = separator == '.';
    if (!dot && separator != '/' && separator != '-') return false;
    if (i == 0) {
      dots = dot;
    } else if (dot != dots) {
      return false;
    }
    ++pos;
  }
  if (pos != text.size()) return false;
  parsed = import_date::SeparatedDate(dots, runs[0], runs[1], runs[2], month_first, year, month, day);
  return true;
}

}  // namespace

TImportDateOrder ImportDateOrder() { return g_order.load(std::memory_order_relaxed); }

void SetImportDateOrder(TImportDateOrder order) { g_order.store(order, std::memory_order_relaxed); }

TDateTime ParseImportDate(std::string_view text) {
  // The scanner reads NUL as the end of its input; a text with one inside is no date.
  if (text.find('\0') != std::string_view::npos) return kInvalidImportDate;
  const TImportDateOrder order = ImportDateOrder();
  const bool month_first = order == TImportDateOrder::YMD || order == TImportDateOrder::MDY;
  int year = 0;
  int month = 0;
  int day = 0;
  bool parsed = false;
  if (QuickSeparated(text, month_first, parsed, year, month, day)) {
    return parsed ? EncodeDate(year, month, day) : kInvalidImportDate;
  }
  TYaccLib lib;
  lib.SetInput(text);
  lib.LexClear();
  TImportDateParser parser(lib);
  parser.Text = text;
  parser.MonthFirst = month_first;
  try {
    if (parser.yyparse() != 0) return kInvalidImportDate;
  } catch (const EYaccException& e) {
    if (e.Message() == "yyparse stack overflow") throw;
    return kInvalidImportDate;
  }
  return EncodeDate(parser.Year, parser.Month, parser.Day);
}

}  // namespace qv
