/*
 * Compiles report formulas against a small scope and evaluates them on one row of values. The
 * TReportFormula constructor resolves field and formula names through IFormulaScope and raises
 * syntax and name errors, so those tests need no row. Evaluate then reads the row, and mismatched
 * operand kinds come to light only at that point. The scope and Row() share one field order, which
 * must be kept in step. FindReportField, on which the scope relies, is also tested by itself.
 */
#include "platform/reportengine/report_formula.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/reportengine/crpe.h"
#include "platform/rtl/date_time.h"

namespace qv {
namespace {

// Fields "matter.name", "fees", "opened", "status" and two formulas By and Firm.
class TTestScope : public IFormulaScope {
public:
  // By has to be stored before Twice: compiling a formula looks up the names it uses, and an
  // unknown one raises ECrpeError.
  TTestScope() {
    formulas_.emplace("By", std::make_unique<TReportFormula>("StringVar User := \"BY: Ann\"", *this));
    formulas_.emplace("Twice", std::make_unique<TReportFormula>("{@By} & {@By}", *this));
  }
  int FieldIndex(std::string_view name) const override { return FindReportField(fields_, name); }
  const TReportFormula* Formula(std::string_view name) const override {
    // The map's own lookup is case-sensitive, so the entries are scanned with SameText instead.
    // That is how "{@twice}" finds "Twice".
    for (const auto& [key, formula] : formulas_)
      if (SameText(key, name)) return formula.get();
    // Null is what turns into the "unknown formula" error for "{@Nope}".
    return nullptr;
  }

  // The position of a name here is its index in Row(): "fees" is at 1, where the row holds 1250.5.
  std::vector<std::string> fields_ = {"matter.name", "fees", "opened", "status"};
  std::map<std::string, std::unique_ptr<TReportFormula>> formulas_;
};

// The values stand in the order of TTestScope::fields_. The last one, "status", is null so that
// comparisons with null can be tested.
std::vector<TReportValue> Row() {
  return {TReportValue::Text("O'Brien v. Smith"), TReportValue::Number(1250.5),
          TReportValue::Date(EncodeDate(2024, 3, 15)), TReportValue::Null()};
}

TEST(ReportFormula, TextsAndResults) {
  const TTestScope scope;
  struct Case {
    const char* formula;
    const char* expected;  // the value's text
  };
  // A doubled quote inside a text stands for one quote, so 'O''Brien' is O'Brien. NOT takes in the
  // whole comparison after it: "NOT {fees} = 1250.5" negates True to False, whereas NOT applied to
  // the number alone would be an error. An "&" inside quotes is plain text, but between values it
  // joins them, numbers included.
  const Case cases[] = {
      {"{matter.name} = 'O''Brien v. Smith'", "True"},
      {"{NAME} = \"O'Brien v. Smith\"", "True"},  // the field without its table, any case
      {"{Matter.Name} <> \"x\"\"y\"", "True"},
      {"{fees} > 1000 AND {fees} <= 1250.5", "True"},
      {"{fees} < 1000 OR NOT ({fees} >= 2000)", "True"},
      {"NOT {fees} = 1250.5", "False"},
      {"{opened} = DATE(2024, 3, 15)", "True"},
      {"{opened} < DATE(2024, 1, 1)", "False"},
      {"'2024-03-15' = {opened}", "True"},  // a date text compares as the date
      {"{status} = 'Open'", "False"},       // null compares false
      {"NOT ({status} = 'Open')", "True"},
      {"'a' & 1 & 'b'", "a1b"},
      {"StringVar Firm := \"Smith & Jones\"", "Smith & Jones"},
      {"{@By}", "BY: Ann"},
      {"{@twice}", "BY: AnnBY: Ann"},
      {"TRUE AND false", "False"},
      {"'b' > 'a'", "True"},
      {"(1 = 1) = TRUE", "True"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    const TReportFormula formula(c.formula, scope);
    EXPECT_EQ(formula.Evaluate(Row()).ToText(), c.expected);
  }
}

TEST(ReportFormula, ErrorsNameTheFormulaAndPosition) {
  const TTestScope scope;
  struct Case {
    const char* formula;
    const char* message;
  };
  // Positions count from 1 and may lie one past the end: "{fees} > " has 9 characters and its
  // missing value is reported at 10. A bad date is reported at its first argument, position 6 in
  // "DATE(2024, 2, 30)".
  const Case cases[] = {
      {"{fees} > ", "Error in formula '{fees} > ' at position 10: value expected"},
      {"{nofield} = 1", "Error in formula '{nofield} = 1' at position 1: unknown field 'nofield'"},
      {"{@Nope}", "Error in formula '{@Nope}' at position 1: unknown formula 'Nope'"},
      {"'open", "Error in formula ''open' at position 1: text not closed"},
      {"{fees", "Error in formula '{fees' at position 1: '}' expected"},
      {"1 + 2", "Error in formula '1 + 2' at position 3: unexpected character '+'"},
      {"DATE(2024, 2, 30)", "Error in formula 'DATE(2024, 2, 30)' at position 6: no such date"},
      {"DATE(2024, 2)", "Error in formula 'DATE(2024, 2)' at position 13: ',' expected"},
      {"(1 = 1", "Error in formula '(1 = 1' at position 7: ')' expected"},
      {"1 = 1 2", "Error in formula '1 = 1 2' at position 7: end of formula expected"},
      {"StringVar := 1", "Error in formula 'StringVar := 1' at position 11: variable name expected"},
      {"LIKE 'a'", "Error in formula 'LIKE 'a'' at position 1: unknown name 'LIKE'"},
      {"{ } = 1", "Error in formula '{ } = 1' at position 1: name expected inside braces"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    try {
      TReportFormula formula(c.formula, scope);
      ADD_FAILURE() << "compiled";
    } catch (const ECrpeError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(ReportFormula, MismatchedOperandsFailWhenEvaluated) {
  const TTestScope scope;
  struct Case {
    const char* formula;
    const char* message;
  };
  // The position is that of the operator, not of the wrong operand: the "=" in "{fees} = 'x'" is
  // the eighth character.
  const Case cases[] = {
      {"{fees} = 'x'", "Error in formula '{fees} = 'x'' at position 8: the values compared are not of one kind"},
      {"{fees} AND TRUE", "Error in formula '{fees} AND TRUE' at position 8: a Boolean value is needed here"},
      {"NOT 'x'", "Error in formula 'NOT 'x'' at position 1: a Boolean value is needed here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    // Construction stays outside the try block because these formulas must compile; an exception
    // here fails the test.
    const TReportFormula formula(c.formula, scope);
    try {
      formula.Evaluate(Row());
      ADD_FAILURE() << "evaluated";
    } catch (const ECrpeError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // A bare field compiles, but Selects needs a Boolean and this one yields the number 1250.5.
  const TReportFormula not_boolean("{fees}", scope);
  EXPECT_THROW(not_boolean.Selects(Row()), ECrpeError);
}

TEST(ReportFormula, FieldNamesWithAndWithoutTables) {
  const std::vector<std::string> plain = {"name", "fees"};
  const std::vector<std::string> tabled = {"matter.name", "party.name", "matter.fees"};
  // The column has no table name, so the table in the request does not prevent the match.
  EXPECT_EQ(FindReportField(plain, "matter.NAME"), 0);
  EXPECT_EQ(FindReportField(tabled, "party.name"), 1);
  EXPECT_EQ(FindReportField(tabled, "fees"), 2);
  EXPECT_EQ(FindReportField(tabled, "name"), -1);  // two tables have it: ambiguous
  EXPECT_EQ(FindReportField(plain, "nothing"), -1);
}

}  // namespace
}  // namespace qv
