// Feeds arbitrary formulas to the report formula compiler and evaluates what compiles over a
// row of each value kind. Compiling and evaluating either succeed or fail with ECrpeError; a
// formula that refers to another formula reaches only the fixed ones of the scope.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/reportengine/crpe.h"
#include "platform/reportengine/report_formula.h"
#include "platform/rtl/text.h"

namespace {

class TScope : public qv::IFormulaScope {
public:
  TScope() { by_ = std::make_unique<qv::TReportFormula>("StringVar User := \"BY: x\"", *this); }
  int FieldIndex(std::string_view name) const override { return qv::FindReportField(fields_, name); }
  const qv::TReportFormula* Formula(std::string_view name) const override {
    return qv::SameText(name, "By") ? by_.get() : nullptr;
  }

private:
  std::vector<std::string> fields_ = {"m.name", "m.fees", "m.opened", "m.open", "m.none"};
  std::unique_ptr<qv::TReportFormula> by_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TScope scope;
  static const std::vector<qv::TReportValue> row = {qv::TReportValue::Text("O'Brien"), qv::TReportValue::Number(12.5),
                                                    qv::TReportValue::Date(45000), qv::TReportValue::Boolean(true),
                                                    qv::TReportValue::Null()};
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<qv::TReportFormula> formula;
  try {
    formula = std::make_unique<qv::TReportFormula>(text, scope);
  } catch (const qv::ECrpeError& e) {
    qv::fuzz::Check(e.Message().rfind("Error in formula '", 0) == 0, "a compile error does not name the formula");
    return 0;
  }
  try {
    formula->Evaluate(row).ToText();
    formula->Selects(row);
  } catch (const qv::ECrpeError&) {}
  return 0;
}
