#include "platform/com/variant_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/com/safearray.h"
#include "platform/com/variant_ops.h"
#include "variant_test_util.h"

namespace qv {
namespace {

using testing::British;
using testing::Describe;
using testing::German;
using testing::Hr;

struct ConvertCase {
  const char* name;
  Variant input;
  VARTYPE to;
  TFormatSettings locale;
  std::string expected;  // Describe() of the result, or the failure code
  std::uint16_t flags = 0;
};

std::string Convert(const ConvertCase& c) {
  Variant out;
  const HRESULT hr = VariantChangeTypeEx(out, c.input, c.locale, c.flags, c.to);
  return FAILED(hr) ? Hr(hr) : Describe(out);
}

const std::string kMismatch = Hr(DISP_E_TYPEMISMATCH);
const std::string kOverflow = Hr(DISP_E_OVERFLOW);

void RunTable(const std::vector<ConvertCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(Convert(c), c.expected) << c.name;
}

TEST(VariantConvert, NumbersFromTextUseTheLocaleSeparators) {
  const auto us = TFormatSettings::UsEnglish();
  RunTable({
      {"German decimal comma", Variant("1,5"), VT_R8, German(), "R8 1.5"},
      {"US reads the comma as a thousand separator", Variant("1,5"), VT_R8, us, "R8 15"},
      {"German reads the point as a thousand separator", Variant("1.5"), VT_R8, German(), "R8 15"},
      {"German grouped amount", Variant("1.234.567,25"), VT_R8, German(), "R8 1234567.25"},
      {"blanks, sign and exponent", Variant("  -1.5e3 "), VT_R8, us, "R8 -1500"},
      {"trailing minus", Variant("12-"), VT_I4, us, "I4 -12"},
      {"parentheses are negative", Variant("(12)"), VT_I4, us, "I4 -12"},
      {"currency symbol", Variant("$12.50"), VT_CY, us, "CY 12.5"},
      {"hexadecimal", Variant("&HFF"), VT_I4, us, "I4 255"},
      {"octal", Variant("&O17"), VT_I4, us, "I4 15"},
      {"not a number", Variant("12abc"), VT_R8, us, kMismatch},
      {"empty text is no number", Variant(""), VT_I4, us, kMismatch},
      {"lone separator", Variant("."), VT_R8, us, kMismatch},
      {"exponent without digits", Variant("1e"), VT_R8, us, kMismatch},
      {"double overflow", Variant("1e400"), VT_R8, us, kOverflow},
      {"tiny is zero", Variant("1e-400"), VT_R8, us, "R8 0"},
      {"integers round halves to even", Variant("2.5"), VT_I4, us, "I4 2"},
      {"and up from odd", Variant("3.5"), VT_I4, us, "I4 4"},
      {"exact Int64 maximum", Variant("9223372036854775807"), VT_I8, us, "I8 9223372036854775807"},
      {"past Int64", Variant("9223372036854775808"), VT_I8, us, kOverflow},
      {"UInt64 maximum", Variant("18446744073709551615"), VT_UI8, us, "UI8 18446744073709551615"},
      {"negative to a byte", Variant("-1"), VT_UI1, us, kOverflow},
      {"narrow string kind reads like text", Variant::FromNativeString("42"), VT_I4, us, "I4 42"},
  });
}

TEST(VariantConvert, IntegerRangesOverflow) {
  const auto us = TFormatSettings::UsEnglish();
  RunTable({
      {"I2 maximum", Variant(32767), VT_I2, us, "I2 32767"},
      {"I2 overflow", Variant(32768), VT_I2, us, kOverflow},
      {"I2 underflow", Variant(-32769), VT_I2, us, kOverflow},
      {"I2 from text overflow", Variant("40000"), VT_I2, us, kOverflow},
      {"double rounding up past the range", Variant(32767.5), VT_I2, us, kOverflow},
      {"double rounds half to even", Variant(-2.5), VT_I2, us, "I2 -2"},
      {"I4 from a huge double", Variant(1e10), VT_I4, us, kOverflow},
      {"NaN is no integer", Variant(std::nan("")), VT_I4, us, kOverflow},
      {"byte from 255", Variant(255), VT_UI1, us, "UI1 255"},
      {"byte from 256", Variant(256), VT_UI1, us, kOverflow},
      {"I1 from -128", Variant(-128), VT_I1, us, "I1 -128"},
      {"Currency to integer rounds half to even", Variant(Currency::FromScaled(25000)), VT_I4, us, "I4 2"},
      {"R4 overflow", Variant(1e39), VT_R4, us, kOverflow},
      {"date past 9999", Variant(3e6), VT_DATE, us, kOverflow},
  });
}

TEST(VariantConvert, BooleansFromAndToText) {
  const auto us = TFormatSettings::UsEnglish();
  RunTable({
      {"True", Variant("True"), VT_BOOL, us, "BOOL True"},
      {"any case and blanks", Variant(" fALSE "), VT_BOOL, us, "BOOL False"},
      {"zero", Variant("0"), VT_BOOL, us, "BOOL False"},
      {"minus one", Variant("-1"), VT_BOOL, us, "BOOL True"},
      {"any other number", Variant("0.5"), VT_BOOL, us, "BOOL True"},
      {"other words", Variant("yes"), VT_BOOL, us, kMismatch},
      {"to text without flags", Variant(true), VT_BSTR, us, "BSTR '-1'"},
      {"to text with ALPHABOOL", Variant(true), VT_BSTR, us, "BSTR 'True'", VARIANT_ALPHABOOL},
      {"false with ALPHABOOL", Variant(false), VT_BSTR, us, "BSTR 'False'", VARIANT_ALPHABOOL},
      {"to Integer", Variant(true), VT_I4, us, "I4 -1"},
      {"to Byte sets every bit", Variant(true), VT_UI1, us, "UI1 255"},
      {"to Double", Variant(true), VT_R8, us, "R8 -1"},
      {"number to Boolean", Variant(7), VT_BOOL, us, "BOOL True"},
  });
}

TEST(VariantConvert, CurrencyRoundsHalvesToEven) {
  const auto us = TFormatSettings::UsEnglish();
  RunTable({
      {"2.50005 is a half: to even", Variant(2.50005), VT_CY, us, "CY 2.5"},
      {"2.00005 to even (down)", Variant(2.00005), VT_CY, us, "CY 2"},
      {"2.00015 to even (up)", Variant(2.00015), VT_CY, us, "CY 2.0002"},
      {"2.50015 to even (up)", Variant(2.50015), VT_CY, us, "CY 2.5002"},
      {"negative half", Variant(-2.50005), VT_CY, us, "CY -2.5"},
      {"from text exactly", Variant("2.50005"), VT_CY, us, "CY 2.5"},
      {"from text past the half", Variant("2.500051"), VT_CY, us, "CY 2.5001"},
      {"German text", Variant("1.234,5678"), VT_CY, German(), "CY 1234.5678"},
      {"overflow", Variant(1e15), VT_CY, us, kOverflow},
      {"largest amount", Variant("922337203685477.5807"), VT_CY, us, "CY 922337203685477.5807"},
      {"to text", Variant(Currency::FromScaled(12345)), VT_BSTR, us, "BSTR '1.2345'"},
      {"to German text", Variant(Currency::FromScaled(25000)), VT_BSTR, German(), "BSTR '2,5'"},
      {"to double", Variant(Currency::FromScaled(-5)), VT_R8, us, "R8 -0.0005"},
  });
}

TEST(VariantConvert, DatesFromTextUnderUsAndDayFirstLocales) {
  const auto us = TFormatSettings::UsEnglish();
  RunTable({
      {"US month-first", Variant("12/31/2004"), VT_DATE, us, "DATE 38352"},
      // 31 is no month: day-first locales fall back to month-first.
      {"British falls back to month-first", Variant("12/31/2004"), VT_DATE, British(), "DATE 38352"},
      {"British day-first", Variant("31/12/2004"), VT_DATE, British(), "DATE 38352"},
      {"British reads 01/02 day-first", Variant("01/02/2004"), VT_DATE, British(), "DATE 38018"},
      {"US reads 01/02 month-first", Variant("01/02/2004"), VT_DATE, us, "DATE 37988"},
      {"US falls back to day-first", Variant("31/12/2004"), VT_DATE, us, "DATE 38352"},
      {"German points", Variant("31.12.2004"), VT_DATE, German(), "DATE 38352"},
      {"ISO order", Variant("2004-12-31"), VT_DATE, British(), "DATE 38352"},
      {"month name", Variant("31 December 2004"), VT_DATE, us, "DATE 38352"},
      {"month name first", Variant("Dec 31, 2004"), VT_DATE, us, "DATE 38352"},
      {"German month name", Variant("31. Dezember 2004"), VT_DATE, German(), "DATE 38352"},
      {"English names also read in German", Variant("Friday, Dec 31, 2004"), VT_DATE, German(), "DATE 38352"},
      {"with time of day", Variant("12/31/2004 6:00 PM"), VT_DATE, us, "DATE 38352.75"},
      {"24-hour time", Variant("31.12.2004 18:00:00"), VT_DATE, German(), "DATE 38352.75"},
      {"time alone", Variant("6:00:00 AM"), VT_DATE, us, "DATE 0.25"},
      {"12 AM is midnight", Variant("12:00 AM"), VT_DATE, us, "DATE 0"},
      {"no such day in either order", Variant("13/13/2004"), VT_DATE, us, kMismatch},
      {"February 30", Variant("2/30/2004"), VT_DATE, us, kMismatch},
      {"hour 25", Variant("25:00"), VT_DATE, us, kMismatch},
      {"words", Variant("tomorrow"), VT_DATE, us, kMismatch},
      {"a lone number", Variant("5"), VT_DATE, us, kMismatch},
      {"before 1899-12-30 the time still runs forward", Variant("12/29/1899 6:00 AM"), VT_DATE, us, "DATE -1.25"},
  });
}

TEST(VariantConvert, MorningAndAfternoonTextsWithPointsReadBack) {
  TFormatSettings dotted = TFormatSettings::UsEnglish();
  dotted.TimeAMString = "a.m.";
  dotted.TimePMString = "p.m.";
  TFormatSettings abbreviated = TFormatSettings::UsEnglish();
  abbreviated.TimeAMString = "vorm.";
  abbreviated.TimePMString = "nachm.";
  RunTable({
      {"dotted afternoon", Variant("12/31/2004 6:00:00 p.m."), VT_DATE, dotted, "DATE 38352.75"},
      {"dotted morning in capitals", Variant("6:00 A.M."), VT_DATE, dotted, "DATE 0.25"},
      {"abbreviated morning", Variant("10:30:00 vorm."), VT_DATE, abbreviated, "DATE 0.4375"},
      {"abbreviated afternoon", Variant("6:00 nachm."), VT_DATE, abbreviated, "DATE 0.75"},
      {"the plain markers still read", Variant("6:00 PM"), VT_DATE, abbreviated, "DATE 0.75"},
  });
  // What the conversion to text writes under such a locale reads back as the same value.
  for (const TFormatSettings& locale : {dotted, abbreviated}) {
    for (double value : {38352.75, 0.4375, -1.25}) {
      Variant text, back;
      ASSERT_EQ(VariantChangeTypeEx(text, Variant::FromDate(value), locale, 0, VT_BSTR), S_OK);
      ASSERT_EQ(VariantChangeTypeEx(back, text, locale, 0, VT_DATE), S_OK) << text.StrView();
      EXPECT_EQ(back.date(), value) << text.StrView();
    }
  }
}

TEST(VariantConvert, DatesFromTextUnderUsSettings) {
  // Each text read as a date and written back under US settings, or the failure code.
  struct DateCase {
    const char* text;
    TFormatSettings locale;
    std::string expected;
  };
  const auto us = TFormatSettings::UsEnglish();
  const std::vector<DateCase> cases = {
      {"2.5", us, "2:05:00 AM"},  // the point separates hours and minutes
      {"2.05.30", us, "2:05:30 AM"},
      {"12/31/2004 18.00", us, "12/31/2004 6:00:00 PM"},
      {"00:00 pm", us, "12:00:00 PM"},  // hour 0 reads with AM and PM
      {"0:00 AM", us, "12:00:00 AM"},
      {"0 PM", us, "12:00:00 PM"},
      {"13:00 PM", us, "1:00:00 PM"},  // AM / PM after an hour past 12 are ignored
      {"18:30 AM", us, "6:30:00 PM"},
      {"24:00 PM", us, kMismatch},
      {"-1.1", us, kMismatch},  // malformed texts are refused
      {"/1/2/2004", us, kMismatch},
      {"1.5 2", us, kMismatch},
      {"1 2 am 3", us, kMismatch},
      {"02.01.1970 00:00:00", us, kMismatch},
      // Dotted texts that read as no date: four parts, two times, a trailing separator.
      {"1.2.3.4", us, kMismatch},
      {"1.2 3.4", us, kMismatch},
      {"1.1-", us, kMismatch},
      {"1:1-", us, kMismatch},
      {"12/31/2004/", us, kMismatch},
      {"1:02:03.4", us, "1:02:03 AM"},  // a fraction of a second after colons stays
      {"12/31/2004 6:00 PM", us, "12/31/2004 6:00:00 PM"},
      {"6:00 PM 12/31/2004", us, "12/31/2004 6:00:00 PM"},
      // Where the point separates the parts of a date it stays a date separator.
      {"02.01.1970 00:00:00", German(), "1/2/1970"},
      {"2.5.2004", German(), "5/2/2004"},
  };
  for (const auto& c : cases) {
    DATE date = 0;
    const HRESULT hr = VarDateFromStr(c.text, c.locale, 0, date);
    BStr text;
    if (SUCCEEDED(hr)) VarBstrFromDate(date, us, 0, text);
    EXPECT_EQ(FAILED(hr) ? Hr(hr) : text.str(), c.expected) << c.text;
  }
}

TEST(VariantConvert, TwoNumbersThatAreNoDayAndMonthAreAMonthAndAYear) {
  const auto us = TFormatSettings::UsEnglish();
  for (const char* text : {"30 2", "2 30"}) {
    Variant out;
    ASSERT_EQ(VariantChangeTypeEx(out, Variant(text), us, 0, VT_DATE), S_OK) << text;
    const TDateParts parts = DecodeDate(out.date());
    EXPECT_EQ(parts.Month, 2) << text;
    EXPECT_EQ(parts.Day, 1) << text;
    EXPECT_EQ(parts.Year % 100, 30) << text;  // the century from the settings' window
  }
  TFormatSettings fs = us;
  fs.TwoDigitYearCenturyWindow = 0;
  Variant out;
  ASSERT_EQ(VariantChangeTypeEx(out, Variant("30 2"), fs, 0, VT_DATE), S_OK);
  EXPECT_EQ(DecodeDate(out.date()).Year, DecodeDate(Date()).Year / 100 * 100 + 30);
}

TEST(VariantConvert, TwoDigitYearsFollowTheLocaleWindow) {
  TFormatSettings fs = TFormatSettings::UsEnglish();
  fs.TwoDigitYearCenturyWindow = 0;  // the current century
  Variant out;
  ASSERT_EQ(VariantChangeTypeEx(out, Variant("1/2/03"), fs, 0, VT_DATE), S_OK);
  EXPECT_EQ(DecodeDate(out.date()).Year, DecodeDate(Date()).Year / 100 * 100 + 3);
}

TEST(VariantConvert, DatesToText) {
  const auto us = TFormatSettings::UsEnglish();
  RunTable({
      {"date only", Variant::FromDate(38352), VT_BSTR, us, "BSTR '12/31/2004'"},
      {"date and time", Variant::FromDate(38352.5), VT_BSTR, us, "BSTR '12/31/2004 12:00:00 PM'"},
      {"time only", Variant::FromDate(0.75), VT_BSTR, us, "BSTR '6:00:00 PM'"},
      {"day zero at midnight shows the time", Variant::FromDate(0), VT_BSTR, us, "BSTR '12:00:00 AM'"},
      {"German", Variant::FromDate(38352.75), VT_BSTR, German(), "BSTR '31.12.2004 18:00:00'"},
      {"rounds to the second", Variant::FromDate(38352 + 59.6 / 86400), VT_BSTR, us, "BSTR '12/31/2004 12:01:00 AM'"},
      {"before day zero", Variant::FromDate(-1.25), VT_BSTR, us, "BSTR '12/29/1899 6:00:00 AM'"},
      {"date to number", Variant::FromDate(38352.5), VT_R8, us, "R8 38352.5"},
      {"date to integer rounds", Variant::FromDate(38352.5), VT_I4, us, "I4 38352"},
  });
  BStr text;
  EXPECT_EQ(VarBstrFromDate(38352.75, us, VAR_DATEVALUEONLY, text), S_OK);
  EXPECT_EQ(text, "12/31/2004");
  EXPECT_EQ(VarBstrFromDate(38352.75, us, VAR_TIMEVALUEONLY, text), S_OK);
  EXPECT_EQ(text, "6:00:00 PM");
  EXPECT_EQ(VarBstrFromDate(1e9, us, 0, text), E_INVALIDARG);
}

TEST(VariantConvert, DoublesToTextWithFifteenDigits) {
  const auto us = TFormatSettings::UsEnglish();
  RunTable({
      {"0.1 + 0.2", Variant(0.1 + 0.2), VT_BSTR, us, "BSTR '0.3'"},
      {"a third", Variant(1.0 / 3), VT_BSTR, us, "BSTR '0.333333333333333'"},
      {"whole", Variant(100.0), VT_BSTR, us, "BSTR '100'"},
      {"fifteen digits stay plain", Variant(123456789012345.0), VT_BSTR, us, "BSTR '123456789012345'"},
      {"large", Variant(1e20), VT_BSTR, us, "BSTR '1E+20'"},
      {"small", Variant(1.5e-7), VT_BSTR, us, "BSTR '1.5E-07'"},
      {"0.0001 stays plain", Variant(0.0001), VT_BSTR, us, "BSTR '0.0001'"},
      {"0.00001 has an exponent", Variant(0.00001), VT_BSTR, us, "BSTR '1E-05'"},
      {"negative", Variant(-2.5), VT_BSTR, us, "BSTR '-2.5'"},
      {"German", Variant(1234.5), VT_BSTR, German(), "BSTR '1234,5'"},
      {"single precision", Variant(0.1f), VT_BSTR, us, "BSTR '0.1'"},
      {"integer", Variant(-42), VT_BSTR, us, "BSTR '-42'"},
      {"narrow string kind", Variant(42), VT_STRING, us, "STRING '42'"},
      {"and back through text", Variant("0.1"), VT_R8, us, "R8 0.1"},
  });
}

TEST(VariantConvert, EmptyNullAndErrors) {
  const auto us = TFormatSettings::UsEnglish();
  RunTable({
      {"Empty to number", Variant(), VT_I4, us, "I4 0"},
      {"Empty to text", Variant(), VT_BSTR, us, "BSTR ''"},
      {"Empty to Boolean", Variant(), VT_BOOL, us, "BOOL False"},
      {"Empty to Null", Variant(), VT_NULL, us, "NULL"},
      {"Null to number", Variant::Null(), VT_I4, us, kMismatch},
      {"Null to text", Variant::Null(), VT_BSTR, us, kMismatch},
      {"Null to Null", Variant::Null(), VT_NULL, us, "NULL"},
      {"missing argument to number", Variant::Missing(), VT_R8, us, kMismatch},
      {"number to an object", Variant(1), VT_DISPATCH, us, kMismatch},
      {"unknown kind", Variant(1), 99, us, Hr(DISP_E_BADVARTYPE)},
      {"to a by-reference kind", Variant(1), VT_BYREF | VT_I4, us, Hr(DISP_E_BADVARTYPE)},
  });
}

TEST(VariantConvert, NullErrorAndObjectTargets) {
  const auto us = TFormatSettings::UsEnglish();
  const Variant error = Variant::FromError(DISP_E_PARAMNOTFOUND);
  RunTable({
      // Any value converts to Null.
      {"number to Null", Variant(1), VT_NULL, us, "NULL"},
      {"text to Null", Variant("x"), VT_NULL, us, "NULL"},
      {"Boolean to Null", Variant(true), VT_NULL, us, "NULL"},
      {"Error to Null", error, VT_NULL, us, kMismatch},
      {"date to Null", Variant::FromDate(1), VT_NULL, us, "NULL"},
      // An Error converts only to an Error.
      {"Error to Error", error, VT_ERROR, us, "ERROR 80020004"},
      {"Error to Long", error, VT_I4, us, kMismatch},
      {"Error to INT", error, VT_INT, us, kMismatch},
      {"Error to Double", error, VT_R8, us, kMismatch},
      {"Error to text", error, VT_BSTR, us, kMismatch},
      {"Error to Empty", error, VT_EMPTY, us, kMismatch},
      {"Long to Error", Variant(5), VT_ERROR, us, kMismatch},
      {"Double to Error", Variant(5.0), VT_ERROR, us, kMismatch},
      {"Empty to Error", Variant(), VT_ERROR, us, kMismatch},
      {"text to Error", Variant("5"), VT_ERROR, us, kMismatch},
      // Only objects are objects.
      {"Empty to Dispatch", Variant(), VT_DISPATCH, us, kMismatch},
      {"Empty to Unknown", Variant(), VT_UNKNOWN, us, kMismatch},
      {"Null to Unknown", Variant::Null(), VT_UNKNOWN, us, kMismatch},
  });
}

TEST(VariantConvert, BooleansKeepTheirSixteenBits) {
  const auto us = TFormatSettings::UsEnglish();
  const Variant one = Variant::FromInt(VT_BOOL, 1);
  const Variant hundred = Variant::FromInt(VT_BOOL, 100);
  const Variant minus_two = Variant::FromInt(VT_BOOL, -2);
  RunTable({
      {"1 to Long", one, VT_I4, us, "I4 1"},
      {"100 to Integer", hundred, VT_I2, us, "I2 100"},
      {"100 to Byte", hundred, VT_UI1, us, "UI1 100"},
      {"100 to Double", hundred, VT_R8, us, "R8 100"},
      {"100 to Currency", hundred, VT_CY, us, "CY 100"},
      // A Decimal takes every Boolean but False as True.
      {"100 to Decimal", hundred, VT_DECIMAL, us, "DECIMAL -1"},
      {"1 to Decimal", one, VT_DECIMAL, us, "DECIMAL -1"},
      {"True to Decimal", Variant(true), VT_DECIMAL, us, "DECIMAL -1"},
      {"False to Decimal", Variant(false), VT_DECIMAL, us, "DECIMAL 0"},
      {"100 to ShortInt", hundred, VT_I1, us, "I1 100"},
      {"-2 to Int64", minus_two, VT_I8, us, "I8 -2"},
      {"-2 to Word is its bits", minus_two, VT_UI2, us, "UI2 65534"},
      {"True to Word", Variant(true), VT_UI2, us, "UI2 65535"},
      {"True to LongWord", Variant(true), VT_UI4, us, "UI4 4294967295"},
      {"1 to text", one, VT_BSTR, us, "BSTR '1'"},
      {"1 to text with ALPHABOOL", one, VT_BSTR, us, "BSTR 'True'", VARIANT_ALPHABOOL},
      {"1 stays 1 as a Boolean", one, VT_BOOL, us, "BOOL 1"},
      {"#TRUE#", Variant("#TRUE#"), VT_BOOL, us, "BOOL True"},
      {"#FALSE#", Variant("#FALSE#"), VT_BOOL, us, "BOOL False"},
      {"#FALSE# with blanks", Variant(" #FALSE# "), VT_BOOL, us, "BOOL False"},
      {"#true# is not so written", Variant("#true#"), VT_BOOL, us, kMismatch},
      {"#TRUE# is no number", Variant("#TRUE#"), VT_I4, us, kMismatch},
  });
}

TEST(VariantConvert, SignedAndUnsignedOfOneWidthShareTheirBits) {
  const auto us = TFormatSettings::UsEnglish();
  RunTable({
      {"I1 -1 to UI1", Variant(static_cast<signed char>(-1)), VT_UI1, us, "UI1 255"},
      {"UI1 200 to I1", Variant(static_cast<unsigned char>(200)), VT_I1, us, "I1 -56"},
      {"I2 -2 to UI2", Variant(short{-2}), VT_UI2, us, "UI2 65534"},
      {"UI2 65535 to I2", Variant(static_cast<unsigned short>(65535)), VT_I2, us, "I2 -1"},
      {"UINT 0xFFFFFFFF to I4", Variant::FromInt(VT_UINT, 0xFFFFFFFF), VT_I4, us, "I4 -1"},
      {"UI4 0x80000000 to INT", Variant(0x80000000u), VT_INT, us, "INT -2147483648"},
      {"I4 -1 to UI4", Variant(-1), VT_UI4, us, "UI4 4294967295"},
      {"INT -1 to UINT", Variant::FromInt(VT_INT, -1), VT_UINT, us, "UINT 4294967295"},
      {"I8 -1 to UI8", Variant(std::int64_t{-1}), VT_UI8, us, "UI8 18446744073709551615"},
      {"UI8 maximum to I8", Variant(UINT64_MAX), VT_I8, us, "I8 -1"},
      // Other widths still check the range.
      {"I2 -1 to UI1", Variant(short{-1}), VT_UI1, us, kOverflow},
      {"I1 -1 to UI2", Variant(static_cast<signed char>(-1)), VT_UI2, us, kOverflow},
      {"UI4 0xFFFFFFFF to I2", Variant(0xFFFFFFFFu), VT_I2, us, kOverflow},
      {"I4 -1 to UI8", Variant(-1), VT_UI8, us, kOverflow},
      {"UI1 200 to I2", Variant(static_cast<unsigned char>(200)), VT_I2, us, "I2 200"},
  });
}

TEST(VariantConvert, InvalidDecimalsConvertToNothing) {
  const auto us = TFormatSettings::UsEnglish();
  Decimal bad_sign;
  bad_sign.Lo64 = 5;
  bad_sign.sign = 0x01;
  Decimal bad_scale;
  bad_scale.Lo64 = 5;
  bad_scale.scale = 29;
  Decimal negative;
  negative.Lo64 = 5;
  negative.sign = Decimal::kNegative;
  negative.scale = 28;
  const std::string kInvalid = Hr(E_INVALIDARG);
  RunTable({
      {"sign byte 1 to Long", Variant(bad_sign), VT_I4, us, kInvalid},
      {"sign byte 1 to Double", Variant(bad_sign), VT_R8, us, kInvalid},
      {"sign byte 1 to text", Variant(bad_sign), VT_BSTR, us, kInvalid},
      {"sign byte 1 to Decimal", Variant(bad_sign), VT_DECIMAL, us, kInvalid},
      {"sign byte 1 to Boolean", Variant(bad_sign), VT_BOOL, us, kInvalid},
      {"scale 29 to Currency", Variant(bad_scale), VT_CY, us, kInvalid},
      {"scale 29 to Int64", Variant(bad_scale), VT_I8, us, kInvalid},
      {"scale 29 to Empty", Variant(bad_scale), VT_EMPTY, us, kInvalid},
      {"negative at scale 28 is valid", Variant(negative), VT_BSTR, us, "BSTR '-0.0000000000000000000000000005'"},
  });
  Variant sum;
  EXPECT_EQ(Hr(VarAdd(Variant(bad_sign), Variant(1), sum)), kInvalid);

  // The conversion functions of one kind refuse them as well.
  struct DirectCase {
    const char* name;
    Decimal input;
    std::string expected;
  };
  const auto convert_all = [&](const Decimal& d) {
    double r8 = 0;
    Currency cy;
    std::int64_t i8 = 0;
    BStr text;
    return Hr(VarR8FromDec(d, r8)) + " " + Hr(VarCyFromDec(d, cy)) + " " + Hr(VarI8FromDec(d, i8)) + " " +
           Hr(VarBstrFromDec(d, us, text));
  };
  const std::string all_invalid = kInvalid + " " + kInvalid + " " + kInvalid + " " + kInvalid;
  const std::vector<DirectCase> direct = {
      {"sign byte 1", bad_sign, all_invalid},
      {"scale 29", bad_scale, all_invalid},
      {"negative at scale 28", negative, "S_OK S_OK S_OK S_OK"},
  };
  for (const auto& c : direct) EXPECT_EQ(convert_all(c.input), c.expected) << c.name;
}

TEST(VariantConvert, Decimals) {
  const auto us = TFormatSettings::UsEnglish();
  RunTable({
      {"largest", Variant("79228162514264337593543950335"), VT_DECIMAL, us, "DECIMAL 79228162514264337593543950335"},
      {"past the largest", Variant("79228162514264337593543950336"), VT_DECIMAL, us, kOverflow},
      {"28 places", Variant("0.1234567890123456789012345678"), VT_DECIMAL, us,
       "DECIMAL 0.1234567890123456789012345678"},
      {"more places round half to even", Variant("0.12345678901234567890123456785"), VT_DECIMAL, us,
       "DECIMAL 0.1234567890123456789012345678"},
      {"German", Variant("-1.000,25"), VT_DECIMAL, German(), "DECIMAL -1000.25"},
      {"from double with fifteen digits", Variant(0.1 + 0.2), VT_DECIMAL, us, "DECIMAL 0.3"},
      {"to double", ChangeType(Variant("0.1"), VT_DECIMAL), VT_R8, us, "R8 0.1"},
      {"to Currency", ChangeType(Variant("2.50005"), VT_DECIMAL), VT_CY, us, "CY 2.5"},
      {"from Currency", Variant(Currency::FromScaled(-12345)), VT_DECIMAL, us, "DECIMAL -1.2345"},
      {"to integer", ChangeType(Variant("3.5"), VT_DECIMAL), VT_I4, us, "I4 4"},
      {"to text", ChangeType(Variant("1.50"), VT_DECIMAL), VT_BSTR, German(), "BSTR '1,5'"},
      {"UInt64 maximum", Variant(UINT64_MAX), VT_DECIMAL, us, "DECIMAL 18446744073709551615"},
      {"and back", ChangeType(Variant(UINT64_MAX), VT_DECIMAL), VT_UI8, us, "UI8 18446744073709551615"},
  });
}

TEST(VariantConvert, ByteArraysAndTextConvertByteForByte) {
  Variant bytes = ChangeType(Variant("h\xC3\xA9"), VT_ARRAY | VT_UI1);
  ASSERT_EQ(bytes.vt(), VT_ARRAY | VT_UI1);
  ASSERT_EQ(bytes.parray()->ElementCount(), 3u);
  EXPECT_EQ(std::memcmp(bytes.parray()->Data(), "h\xC3\xA9", 3), 0);
  EXPECT_EQ(ChangeType(bytes, VT_BSTR).StrView(), "h\xC3\xA9");

  // Arrays convert element by element; an element that cannot convert fails the whole.
  auto a = SafeArray::CreateVector(VT_VARIANT, 1, 2);
  a->Put({1}, Variant("12"));
  a->Put({2}, Variant(2.5));
  Variant ints = ChangeType(Variant::FromArray(std::move(a)), VT_ARRAY | VT_I4);
  EXPECT_EQ(ints.vt(), VT_ARRAY | VT_I4);
  EXPECT_EQ(ints.parray()->LBound(1), 1);
  EXPECT_EQ(Describe(ints.parray()->Get({1})), "I4 12");
  EXPECT_EQ(Describe(ints.parray()->Get({2})), "I4 2");
  EXPECT_EQ(Convert({"array to scalar", ints, VT_I4, TFormatSettings::UsEnglish(), ""}), kMismatch);
}

TEST(VariantConvert, ByReferenceValuesAreFollowedAndWritten) {
  std::int32_t slot = 7;
  const Variant ref = Variant::ByRef(VT_I4, &slot);
  EXPECT_EQ(Describe(ChangeType(ref, VT_BSTR)), "BSTR '7'");
  EXPECT_EQ(VariantStoreByRef(ref, Variant("42"), TFormatSettings::UsEnglish()), S_OK);
  EXPECT_EQ(slot, 42);
  EXPECT_EQ(VariantStoreByRef(ref, Variant("x"), TFormatSettings::UsEnglish()), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(slot, 42);
  EXPECT_EQ(VariantStoreByRef(Variant(1), Variant(2), TFormatSettings::UsEnglish()), E_INVALIDARG);

  Variant target("old");
  const Variant vref = Variant::ByRef(&target);
  EXPECT_EQ(VariantStoreByRef(vref, Variant(2.5), TFormatSettings::UsEnglish()), S_OK);
  EXPECT_EQ(Describe(target), "R8 2.5");

  BStr text("abc");
  Variant copy;
  EXPECT_EQ(VariantCopyInd(copy, Variant::ByRef(VT_BSTR, &text)), S_OK);
  EXPECT_EQ(Describe(copy), "BSTR 'abc'");
}

TEST(VariantConvert, ObjectsConvertThroughTheirDefaultValue) {
  testing::DefaultValueObject object(Variant("41"));
  {
    const Variant v(static_cast<IDispatch*>(&object));
    EXPECT_EQ(Describe(ChangeType(v, VT_I4)), "I4 41");
    Variant out;
    EXPECT_EQ(VariantChangeTypeEx(out, v, TFormatSettings::UsEnglish(), VARIANT_NOVALUEPROP, VT_I4),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Describe(ChangeType(v, VT_UNKNOWN)), "UNKNOWN");
    EXPECT_EQ(Describe(ChangeType(ChangeType(v, VT_UNKNOWN), VT_DISPATCH)), "DISPATCH");
  }
  EXPECT_EQ(object.refs(), 0u);

  testing::DefaultValueObject no_value{Variant()};
  EXPECT_EQ(Convert({"no default member", Variant(static_cast<IDispatch*>(&no_value)), VT_I4,
                     TFormatSettings::UsEnglish(), ""}),
            kMismatch);
  EXPECT_EQ(
      Convert({"null object", Variant(static_cast<IDispatch*>(nullptr)), VT_I4, TFormatSettings::UsEnglish(), ""}),
      kMismatch);
}

TEST(VariantConvert, RaisingFormCarriesTheCodeAndTheKinds) {
  try {
    ChangeType(Variant("abc"), VT_R8, TFormatSettings::UsEnglish());
    FAIL() << "no exception";
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.ErrorCode(), DISP_E_TYPEMISMATCH);
    EXPECT_STREQ(e.what(), "Could not convert variant of type (OleStr) into type (Double)");
  }
  EXPECT_THROW((void)ChangeType(Variant(40000), VT_I2), EVariantError);
  TFormatSettingsOverride german(German());
  EXPECT_DOUBLE_EQ(Variant("1,5").ToDouble(), 1.5);
  EXPECT_EQ(Variant(2.5).ToString(), "2,5");
  EXPECT_EQ(Variant(true).ToString(), "True");
}

}  // namespace
}  // namespace qv
