// Amounts by the user's currency settings.

#include "platform/rtl/currency_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

TEST(CurrencyText, PlacesSymbolSignAndSeparators) {
  // This object is the base for the other two settings. The cases below keep pointers to all
  // three, so they have to live until the loop ends.
  TFormatSettings us = TFormatSettings::UsEnglish();
  TFormatSettings de = us;
  de.DecimalSeparator = ',';
  de.ThousandSeparator = '.';
  de.CurrencyString = "\xe2\x82\xac";
  // Positive form 3 puts the symbol after the amount with a space, and negative form 8 does the
  // same with a leading minus.
  de.CurrencyFormat = 3;
  de.NegCurrFormat = 8;
  TFormatSettings yen = us;
  yen.CurrencyString = "Y";
  // Without decimals the amount is rounded to a whole number, so 2.5 becomes "Y3".
  yen.CurrencyDecimals = 0;
  yen.NegCurrFormat = 1;
  // The double nearest to 1.005 lies slightly below it, so rounding the binary value would give
  // $1.00 instead of the expected $1.01.
  const struct {
    double amount;
    const TFormatSettings* settings;
    const char* expected;
  } cases[] = {
      {1234.5, &us, "$1,234.50"},
      {-1234.5, &us, "($1,234.50)"},
      {0, &us, "$0.00"},
      {0.125, &us, "$0.13"},   // halves away from zero
      {1.005, &us, "$1.01"},   // on the decimal form the amount was written in
      {-0.001, &us, "$0.00"},  // rounds to nothing: no sign
      {999.995, &us, "$1,000.00"},
      {1234567.891, &us, "$1,234,567.89"},
      {-1234.5, &de, "-1.234,50 \xe2\x82\xac"},
      {1234.5, &de, "1.234,50 \xe2\x82\xac"},
      {2.5, &yen, "Y3"},
      {-1234.4, &yen, "-Y1,234"},
      {NAN, &us, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(CurrencyText(c.amount, *c.settings), c.expected) << c.amount;
}

TEST(CurrencyText, EveryNegativeForm) {
  TFormatSettings s = TFormatSettings::UsEnglish();
  // The index of a text is its NegCurrFormat value, so the order matters and the loop bound must
  // match the number of entries.
  const char* forms[] = {"($1.00)", "-$1.00",  "$-1.00",  "$1.00-",  "(1.00$)", "-1.00$",  "1.00-$",   "1.00$-",
                         "-1.00 $", "-$ 1.00", "1.00 $-", "$ 1.00-", "$ -1.00", "1.00- $", "($ 1.00)", "(1.00 $)"};
  for (int form = 0; form < 16; ++form) {
    s.NegCurrFormat = form;
    EXPECT_EQ(CurrencyText(-1, s), forms[form]) << form;
  }
  const char* positive[] = {"$1.00", "1.00$", "$ 1.00", "1.00 $"};
  for (int form = 0; form < 4; ++form) {
    s.CurrencyFormat = form;
    EXPECT_EQ(CurrencyText(1, s), positive[form]) << form;
  }
}

}  // namespace
}  // namespace qv
