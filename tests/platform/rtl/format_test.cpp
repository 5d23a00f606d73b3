// Format directives and the float formats.

#include "platform/rtl/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

using Arg = TFormatArg;

// US settings with German separators. Currency form 3 and negative form 8 place the text after the
// amount, as in "-3,25 EUR".
TFormatSettings German() {
  TFormatSettings de = TFormatSettings::UsEnglish();
  de.DecimalSeparator = ',';
  de.ThousandSeparator = '.';
  de.CurrencyString = "EUR";
  de.CurrencyFormat = 3;
  de.NegCurrFormat = 8;
  return de;
}

TEST(Format, DirectivesByType) {
  const TFormatSettings us = TFormatSettings::UsEnglish();
  const int anchor = 0;
  // Precision counts digits without the sign, so "%.3d" turns -5 into "-005". "%u" and "%X" show a
  // negative number at its own width, so -1 becomes 4294967295 as Integer but the 64-bit maximum
  // as Int64. A "*" takes its number from the arguments ahead of the value: "%-*.*f" uses 6, 1 and
  // 2.25 to give "2.3" padded to six places. Halves round away from zero on the decimal form,
  // hence 2.675 to "2.68".
  const struct {
    const char* format;
    std::vector<Arg> args;
    const char* expected;
  } cases[] = {
      {"plain text", {}, "plain text"},
      {"100%%", {}, "100%"},
      {"%d|%5d|%-5d|%.3d",
       {Arg::Integer(-7), Arg::Integer(42), Arg::Integer(42), Arg::Integer(-5)},
       "-7|   42|42   |-005"},
      {"%d", {Arg::Int64(-9000000000LL)}, "-9000000000"},
      {"%u %u", {Arg::Integer(-1), Arg::Int64(-1)}, "4294967295 18446744073709551615"},
      {"%x %.4x %X", {Arg::Integer(255), Arg::Integer(10), Arg::Integer(-1)}, "FF 000A FFFFFFFF"},
      {"%s|%6s|%-6s|%.2s",
       {Arg::Text("abc"), Arg::Text("abc"), Arg::Text("abc"), Arg::Text("abc")},
       "abc|   abc|abc   |ab"},
      {"%f %.0f %.3f", {Arg::Float(2.675), Arg::Float(0.5), Arg::Float(-0.0004)}, "2.68 1 0.000"},
      {"%.1f", {Arg::Float(-0.04)}, "0.0"},
      {"%n", {Arg::Float(1234567.891)}, "1,234,567.89"},
      {"%m %.0m", {Arg::Float(-1234.5), Arg::Float(2.5)}, "($1,234.50) $3"},
      {"%e", {Arg::Float(1234.5)}, "1.23450000000000E+003"},
      {"%.3e", {Arg::Float(-0.00012345)}, "-1.23E-004"},
      {"%g %g %g %g",
       {Arg::Float(0.1), Arg::Float(1e20), Arg::Float(0.0001), Arg::Float(0.00001)},
       "0.1 1E020 0.0001 1E-005"},
      {"%.3g", {Arg::Float(1234.5)}, "1.23E003"},
      // Indexes choose the argument; the directives after one go on from there.
      {"%1:s %0:s %s", {Arg::Text("a"), Arg::Text("b")}, "b a b"},
      {"%*d|%-*.*f",
       {Arg::Integer(4), Arg::Integer(7), Arg::Integer(6), Arg::Integer(1), Arg::Float(2.25)},
       "   7|2.3   "},
      {"%p", {Arg::Pointer(&anchor)}, nullptr},
  };
  for (const auto& c : cases) {
    const std::string text = Format(c.format, c.args, us);
    // The text of a pointer differs from run to run, so that case has no expected text and only a
    // minimum length is checked.
    if (c.expected)
      EXPECT_EQ(text, c.expected) << c.format;
    else
      EXPECT_GE(text.size(), 8u) << c.format;
  }
}

TEST(Format, LocaleSeparatorsAndCharacterCounts) {
  const TFormatSettings de = German();
  const std::vector<Arg> numbers{Arg::Float(1234.5), Arg::Float(1234.5), Arg::Float(-3.25)};
  EXPECT_EQ(Format("%n|%.1f|%m", numbers, de), "1.234,50|1234,5|-3,25 EUR");
  // Widths and precisions count characters: "é" is two bytes and one character.
  const std::vector<Arg> text{Arg::Text("\xc3\xa9t\xc3\xa9"), Arg::Text("\xc3\xa9t\xc3\xa9")};
  // The text has three characters in five bytes. Width 5 therefore adds two spaces, where counting
  // bytes would add none.
  EXPECT_EQ(Format("[%5s][%.1s]", text, de), "[  \xc3\xa9t\xc3\xa9][\xc3\xa9]");
}

TEST(Format, BadDirectivesNameTheFormat) {
  const TFormatSettings us = TFormatSettings::UsEnglish();
  const char* const invalid = " invalid or incompatible with argument";
  // Arguments are not converted to suit a directive: "%f" refuses an Integer and "%s" refuses a
  // Float or Boolean. An index past the end counts as a missing argument. Widths and precisions
  // have an upper limit, whether written in the format or passed through "*". The message quotes
  // the whole format, not only the directive that failed.
  const struct {
    const char* format;
    std::vector<Arg> args;
    std::string message;
  } cases[] = {
      {"%s %s", {Arg::Text("one")}, "No argument for format '%s %s'"},
      {"%d", {}, "No argument for format '%d'"},
      {"%5:d", {Arg::Integer(1)}, "No argument for format '%5:d'"},
      {"%d", {Arg::Text("1")}, std::string("Format '%d'") + invalid},
      {"%f", {Arg::Integer(1)}, std::string("Format '%f'") + invalid},
      {"%s", {Arg::Float(1)}, std::string("Format '%s'") + invalid},
      {"%s", {Arg::Boolean(true)}, std::string("Format '%s'") + invalid},
      {"%p", {Arg::Integer(1)}, std::string("Format '%p'") + invalid},
      {"%*d", {Arg::Text("4"), Arg::Integer(1)}, std::string("Format '%*d'") + invalid},
      {"%q", {Arg::Integer(1)}, std::string("Format '%q'") + invalid},
      {"trailing %", {}, std::string("Format 'trailing %'") + invalid},
      {"%5.", {Arg::Integer(1)}, std::string("Format '%5.'") + invalid},
      {"%99999999999d", {Arg::Integer(1)}, std::string("Format '%99999999999d'") + invalid},
      {"%.*s", {Arg::Integer(2000000), Arg::Text("a")}, std::string("Format '%.*s'") + invalid},
  };
  for (const auto& c : cases) {
    try {
      Format(c.format, c.args, us);
      ADD_FAILURE() << c.format << " did not fail";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(FloatToStrF, FiveKinds) {
  const TFormatSettings us = TFormatSettings::UsEnglish();
  // Precision is the number of significant digits and is applied first. With precision 4 and two
  // decimals, 123.456 becomes 123.5 and is then shown as "123.50". 12345.6 has more integer digits
  // than precision 4 allows, so it changes to the exponent form "1.235E4". For the general and
  // exponent kinds, digits is the least number of exponent digits. A carry can move the exponent:
  // 9.99 at two digits becomes "1.0E+1". A value that rounds to zero loses its sign.
  const struct {
    double value;
    TFloatFormat format;
    int precision;
    int digits;
    const char* expected;
  } cases[] = {
      {1.5, ffGeneral, 15, 0, "1.5"},
      {100, ffGeneral, 15, 0, "100"},
      {1e20, ffGeneral, 15, 0, "1E20"},
      {1.5e-7, ffGeneral, 15, 0, "1.5E-7"},
      {123456, ffGeneral, 4, 2, "1.235E05"},
      {0.1 + 0.2, ffGeneral, 15, 0, "0.3"},
      {0, ffGeneral, 15, 0, "0"},
      {-2.5, ffExponent, 4, 2, "-2.500E+00"},
      {0, ffExponent, 3, 0, "0.00E+0"},
      {9.99, ffExponent, 2, 1, "1.0E+1"},
      {1234.567, ffFixed, 15, 2, "1234.57"},
      {123.456, ffFixed, 4, 2, "123.50"},
      {12345.6, ffFixed, 4, 2, "1.235E4"},
      {-0.001, ffFixed, 15, 2, "0.00"},
      {999.996, ffFixed, 15, 2, "1000.00"},
      {-1234567.5, ffNumber, 15, 1, "-1,234,567.5"},
      {123, ffNumber, 15, 0, "123"},
      {1234.5, ffCurrency, 15, 2, "$1,234.50"},
      {-7, ffCurrency, 15, 0, "($7)"},
      {std::numeric_limits<double>::quiet_NaN(), ffFixed, 15, 2, "NaN"},
      {-INFINITY, ffGeneral, 15, 0, "-INF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, us), c.expected)
        << c.value << " kind " << int(c.format) << " " << c.precision << "/" << c.digits;
  EXPECT_EQ(FloatToStrF(-1234.5, ffNumber, 15, 2, German()), "-1.234,50");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(FormatFloat, PatternTable) {
  const TFormatSettings us = TFormatSettings::UsEnglish();
  // Sections are for positive, negative and zero values. An empty one falls back to the first, so
  // -5 under "0.00;;zero" is "-5.00". The zero section is chosen after rounding, which is why
  // -0.001 gives "nil". A comma in the number part turns on grouping wherever it stands, as in
  // "0,". Literals may split the digits: 5551234 under "000-0000" is "555-1234". In "00.0E+0" the
  // two integer places are filled, so 12345 is "12.3E+3". "E-" shows a sign only for negative
  // exponents.
  const struct {
    double value;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {1234.5, "#,##0.00", "1,234.50"},
      {1234567.891, "#,##0.00", "1,234,567.89"},
      {0.5, "#,##0.00", "0.50"},
      {1234.5, "0", "1235"},
      {0.5, "#.##", ".5"},
      {5, "0.##", "5"},
      {12, "0000", "0012"},
      {1234, "#,#", "1,234"},
      {1234567, "0,", "1,234,567"},
      // Rounding at the last shown digit, as FloatToStrF rounds.
      {2.675, "0.00", "2.68"},
      {-2.675, "0.00", "-2.68"},
      {999.996, "0.00", "1000.00"},
      {0.1 + 0.2, "0.################", "0.3"},
      // Negative values: "-" under the first section, the negative section as written.
      {-5, "0.00", "-5.00"},
      {-5, "#,##0;(#,##0)", "(5)"},
      {-1234.5, "$#,##0.00;($#,##0.00)", "($1,234.50)"},
      {-5, "0.00;;zero", "-5.00"},
      // Zero: its own section, also for a value that rounds to zero.
      {0, "0.00;(0.00);\"nil\"", "nil"},
      {-0.001, "0.00;(0.00);\"nil\"", "nil"},
      {-0.001, "0.00;(0.00)", "0.00"},
      {0, "#.##", ""},
      {0, "0.00;-0.00;", "0.00"},
      // Exponents.
      {12345, "0.00E+00", "1.23E+04"},
      {0.00012345, "0.00E+00", "1.23E-04"},
      {12345, "0.00e-0", "1.23e4"},
      {0.00012345, "0.0E-0", "1.2E-4"},
      {0, "0.00E+00", "0.00E+00"},
      {99999, "0.0E+0", "1.0E+5"},
      {12345, "00.0E+0", "12.3E+3"},
      // Quoted text and other literal characters; the pattern's ";" inside quotes stays text.
      {5, "\"a;b\" 0", "a;b 5"},
      {5, "'#0' 0 'x'", "#0 5 x"},
      {5551234, "000-0000", "555-1234"},
      {12.5, "$.00", "$12.50"},
      {7, "abc", "abc"},
      {-7, "abc", "-abc"},
      // The general form for no pattern, no number and numbers beyond 18 integer digits.
      {1.5, "", "1.5"},
      {1e20, "#,##0.00", "1E20"},
      {std::numeric_limits<double>::quiet_NaN(), "0.00", "NaN"},
      {-INFINITY, "0.00", "-INF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFloat(c.value, c.pattern, us), c.expected) << c.value << " with " << c.pattern;
  // The pattern is written with "," and "." under any settings; only the output takes the German
  // separators.
  TFormatSettings de = German();
  EXPECT_EQ(FormatFloat(-1234.5, "#,##0.00", de), "-1.234,50");
}

TEST(FormatFloat, AnUnterminatedQuoteIsRefused) {
  // The value 1 uses the first section, yet the open quote in the negative section of the third
  // pattern is refused as well, so the whole pattern is checked and not just the section in use.
  for (const char* pattern : {"0.00 \"USD", "'x", "0;\"neg"}) {
    try {
      FormatFloat(1, pattern, TFormatSettings::UsEnglish());
      ADD_FAILURE() << pattern;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("The format '") + pattern + "' has an unterminated quote");
    }
  }
}

}  // namespace
}  // namespace qv
