#pragma once
// The report formula language, evaluated in memory over a report's rows (no formula ever
// becomes SQL text):
//
//   formula    := ["StringVar" name ":="] expression
//   expression := or;  or := and {"OR" and};  and := not {"AND" not};  not := "NOT" not | compare
//   compare    := concat [("=" | "<>" | "<" | "<=" | ">" | ">=") concat]
//   concat     := primary {"&" primary}
//   primary    := "{" field "}" | "{" table "." field "}" | "{@" formula "}" | text | number
//               | "DATE" "(" number "," number "," number ")" | "TRUE" | "FALSE"
//               | "(" expression ")"
//   text       := "..." or '...', the quote doubled inside
//
// Keywords and names compare without regard to case. Comparisons take two numbers, two texts,
// two dates (a text in the form yyyy-mm-dd compares as that date) or two Booleans; a comparison
// with a null value is false. Anything else fails with ECrpeError naming the formula and the
// 1-based character position: "Error in formula '<text>' at position <n>: <reason>".

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reportengine/report_value.h"

namespace qv {

class TFormulaNode;

// Resolves names while a formula is compiled: a field name to its index in the row (-1:
// unknown), a formula name to its compiled formula (null: unknown).
class IFormulaScope {
public:
  virtual ~IFormulaScope() = default;
  virtual int FieldIndex(std::string_view name) const = 0;
  virtual const class TReportFormula* Formula(std::string_view name) const = 0;
};

class TReportFormula {
public:
  // Compiles `text`; raises ECrpeError with the formula and position when it does not read or
  // names a field or formula `scope` does not know.
  TReportFormula(std::string text, const IFormulaScope& scope);
  ~TReportFormula();
  TReportFormula(TReportFormula&&) noexcept;
  TReportFormula& operator=(TReportFormula&&) noexcept;

  // The value over `row` (indices as the scope gave them). Raises ECrpeError with the formula
  // and position when operands do not match.
  TReportValue Evaluate(const std::vector<TReportValue>& row) const;
  // Evaluate as a selection: true keeps the row; a value that is no Boolean raises ECrpeError.
  bool Selects(const std::vector<TReportValue>& row) const;

  const std::string& Text() const { return text_; }
  // The variable of a "StringVar name := ..." formula; empty otherwise.
  const std::string& VariableName() const { return variable_; }

private:
  std::string text_;
  std::string variable_;
  std::unique_ptr<TFormulaNode> root_;
};

// Whether `text` names a field of `fields`: "{field}" or "{table.field}" against a field list
// that holds either form. The index, or -1.
int FindReportField(const std::vector<std::string>& fields, std::string_view name);

}  // namespace qv
