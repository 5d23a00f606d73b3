#include "platform/rtl/text.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

TEST(StrToFloat, DecimalTextsWithEitherSeparator) {
  const std::vector<std::tuple<std::string, char, double>> good = {
      {"125.50", '.', 125.5}, {" -7 ", '.', -7},   {"+1e3", '.', 1000},
      {"3,25", ',', 3.25},    {"3.25", ',', 3.25}, {"0.000001", '.', 1e-6},
  };
  for (const auto& [text, separator, value] : good) EXPECT_DOUBLE_EQ(StrToFloat(text, separator), value) << text;
  for (const char* bad : {"", "x", "1.2.3", "1,5", "+-1", "1e", "--1", "nan", "inf", "1 2"}) {
    try {
      StrToFloat(bad);
      ADD_FAILURE() << "taken: " << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid floating point value");
    }
  }
}

}  // namespace
}  // namespace qv
