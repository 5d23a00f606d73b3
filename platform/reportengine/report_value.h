#pragma once
// The values a report works with: the cells of its rows and the results of its formulas.

#include <string>
#include <vector>

namespace qv {

// One value of a row or of a formula. Dates are days since 1899-12-30 (the system's date).
struct TReportValue {
  enum Kind { rvNull, rvNumber, rvText, rvBoolean, rvDate };
  Kind kind = rvNull;
  double number = 0;  // rvNumber, rvDate
  std::string text;   // rvText
  bool boolean = false;

  static TReportValue Null() { return {}; }
  static TReportValue Number(double value) { return {rvNumber, value, {}, false}; }
  static TReportValue Text(std::string value) { return {rvText, 0, std::move(value), false}; }
  static TReportValue Boolean(bool value) { return {rvBoolean, 0, {}, value}; }
  static TReportValue Date(double value) { return {rvDate, value, {}, false}; }

  bool IsNull() const { return kind == rvNull; }
  // The value as a page shows it without a column format: numbers without trailing zeros,
  // dates as "yyyy-mm-dd", Booleans as "True" / "False", null as "".
  std::string ToText() const;
};

// The rows of one data source: field names (as the database gives them) and the rows, each
// with one value per field.
struct TReportRows {
  std::vector<std::string> Fields;
  std::vector<std::vector<TReportValue>> Rows;
};

}  // namespace qv
