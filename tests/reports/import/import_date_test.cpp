/*
 * Checks ParseImportDate on separated, compact and worded dates under all four date orders, and
 * checks the order the program starts with. Outcome turns each call into a short text, so that a
 * date, the invalid marker and a raised EConvertError can be compared alike. The order is a global
 * setting, which Outcome sets for one call and then puts back; the tests therefore do not depend
 * on one another's order.
 */
#include "reports/import/import_date.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

// The outcome of one text: a date as "yyyy-mm-dd", "invalid" (the invalid marker) or
// "error" (EConvertError).
std::string Outcome(const std::string& text, TImportDateOrder order) {
  // Saved before the change and restored after the try block; a conversion error is caught inside,
  // so that path gets to the restore as well.
  const TImportDateOrder saved = ImportDateOrder();
  SetImportDateOrder(order);
  std::string outcome;
  try {
    const TDateTime value = ParseImportDate(text);
    // Tested before decoding, because the marker is an ordinary TDateTime value and DecodeDate
    // would be given a number that stands for no date.
    if (value == kInvalidImportDate) {
      outcome = "invalid";
    } else {
      const TDateParts parts = DecodeDate(value);
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.Year, parts.Month, parts.Day);
      outcome = buffer;
      // The whole part of a TDateTime counts days and the fraction is the time of day. Any
      // fraction adds a suffix that makes the comparison with the plain expected date fail.
      if (value != static_cast<double>(static_cast<long long>(value))) outcome += " with a time";
    }
  } catch (const EConvertError&) {
    outcome = "error";
  }
  SetImportDateOrder(saved);
  return outcome;
}

struct TDateCase {
  const char* Text;
  // Under YMD, YDM, MDY and DMY.
  std::array<const char*, 4> Expected;
};

// The order decides only between month and day; where the year stands comes from the text, so
// "2004-01-05" keeps its year under DMY and becomes 1 May. A part above 12 can only be the day,
// whatever the order: "13/1/2004" is 13 January in all four columns. Two-digit years turn at 30,
// with 29 read as 2029 and 30 as 1930. Seven digits such as "1999123" split into 1999, 12 and 3.
// "invalid" is a returned marker, while "error" is an exception for a text that has the form of a
// date but names no real day.
const TDateCase kDateCases[] = {
    // Separated forms; an ambiguous month and day follow the order.
    {"1/5/2004", {"2004-01-05", "2004-05-01", "2004-01-05", "2004-05-01"}},
    {"13/1/2004", {"2004-01-13", "2004-01-13", "2004-01-13", "2004-01-13"}},
    {"1/13/2004", {"2004-01-13", "2004-01-13", "2004-01-13", "2004-01-13"}},
    {"2004.13.1", {"2004-01-13", "2004-01-13", "2004-01-13", "2004-01-13"}},
    {"2004.1.13", {"invalid", "invalid", "invalid", "invalid"}},
    {"5.1.2004", {"2004-05-01", "2004-01-05", "2004-05-01", "2004-01-05"}},
    {"05.01.29", {"2029-05-01", "2029-01-05", "2029-05-01", "2029-01-05"}},
    {"05.01.30", {"1930-05-01", "1930-01-05", "1930-05-01", "1930-01-05"}},
    {"2004/12/31", {"2004-12-31", "2004-12-31", "2004-12-31", "2004-12-31"}},
    {"2004-01-05", {"2004-01-05", "2004-05-01", "2004-01-05", "2004-05-01"}},
    // Two two-digit ends: the year is read last.
    {"12/01/05", {"2005-12-01", "2005-01-12", "2005-12-01", "2005-01-12"}},
    // ISO dates of the last century: their first four digits are no compact token.
    {"1999/12/31", {"1999-12-31", "1999-12-31", "1999-12-31", "1999-12-31"}},
    {"1930-01-05", {"1930-01-05", "1930-05-01", "1930-01-05", "1930-05-01"}},
    {"1965-03-02", {"1965-03-02", "1965-02-03", "1965-03-02", "1965-02-03"}},
    {"1999.31.12", {"1999-12-31", "1999-12-31", "1999-12-31", "1999-12-31"}},
    {"1999/12/31 ", {"1999-12-31", "1999-12-31", "1999-12-31", "1999-12-31"}},
    {"1930-01-05\t", {"1930-01-05", "1930-05-01", "1930-01-05", "1930-05-01"}},
    // Digits written together.
    {"20040105", {"2004-01-05", "2004-05-01", "2004-01-05", "2004-05-01"}},
    {"20041305", {"2004-05-13", "2004-05-13", "2004-05-13", "2004-05-13"}},
    {"13052004", {"2004-05-13", "2004-05-13", "2004-05-13", "2004-05-13"}},
    {"01052004", {"2004-01-05", "2004-05-01", "2004-01-05", "2004-05-01"}},
    {"19991231", {"1999-12-31", "1999-12-31", "1999-12-31", "1999-12-31"}},
    {"1999123", {"1999-12-03", "1999-03-12", "1999-12-03", "1999-03-12"}},
    {"200401051", {"invalid", "invalid", "invalid", "invalid"}},
    // Names of months and weekdays.
    {"Monday, January 5, 2004", {"2004-01-05", "2004-01-05", "2004-01-05", "2004-01-05"}},
    {"thursday, January 5, 2004", {"2004-01-05", "2004-01-05", "2004-01-05", "2004-01-05"}},
    {"Thurs January 5, 2004", {"2004-01-05", "2004-01-05", "2004-01-05", "2004-01-05"}},
    {"thu jan 5 2004", {"2004-01-05", "2004-01-05", "2004-01-05", "2004-01-05"}},
    {"jueves, el 5 de enero 2004", {"2004-01-05", "2004-01-05", "2004-01-05", "2004-01-05"}},
    {"the 5 of January, 2004", {"2004-01-05", "2004-01-05", "2004-01-05", "2004-01-05"}},
    {"Jan. 5, 2004", {"2004-01-05", "2004-01-05", "2004-01-05", "2004-01-05"}},
    {"SEPT 30, 99", {"1999-09-30", "1999-09-30", "1999-09-30", "1999-09-30"}},
    {"January 5th, 2004", {"invalid", "invalid", "invalid", "invalid"}},
    {"Janvier 5, 2004", {"invalid", "invalid", "invalid", "invalid"}},
    // Skipped characters, and what may not follow.
    {"(2004-01-05)", {"2004-01-05", "2004-05-01", "2004-01-05", "2004-05-01"}},
    {"2004-01-05 10:30", {"invalid", "invalid", "invalid", "invalid"}},
    {"2004-01-05x", {"invalid", "invalid", "invalid", "invalid"}},
    {"", {"invalid", "invalid", "invalid", "invalid"}},
    {"1/5/204", {"invalid", "invalid", "invalid", "invalid"}},
    {"1/5/2104", {"invalid", "invalid", "invalid", "invalid"}},
    // Dates that parse but cannot be.
    {"2004/02/30", {"error", "error", "error", "error"}},
    {"2003/02/29", {"error", "error", "error", "error"}},
    {"2004/00/05", {"error", "error", "error", "error"}},
    {"April 31, 2004", {"error", "error", "error", "error"}},
};

TEST(ImportDateTest, ParsesEachFormUnderEachOrder) {
  // Must list the orders in the same sequence as the columns of TDateCase::Expected, since one
  // index picks from both.
  const TImportDateOrder orders[] = {TImportDateOrder::YMD, TImportDateOrder::YDM, TImportDateOrder::MDY,
                                     TImportDateOrder::DMY};
  for (const TDateCase& c : kDateCases) {
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(Outcome(c.Text, orders[i]), c.Expected[i]) << "text \"" << c.Text << "\" under order " << i;
    }
  }
}

// Texts of digits and separators alone take a quick path; wrapped in parentheses (which the
// scanner skips) they go through the grammar, which must read them alike.
TEST(ImportDateTest, QuickPathReadsAsTheGrammar) {
  const TImportDateOrder orders[] = {TImportDateOrder::YMD, TImportDateOrder::YDM, TImportDateOrder::MDY,
                                     TImportDateOrder::DMY};
  for (const char* text : {"1/5/2004", "13/1/2004", "2004.13.1", "2004.1.13", "05.01.29", "12/01/05", "1999/12/31",
                           "2004-1-5", "2004/02/30", "1/5/204", "31.12.1999", "1/2.2004", "123/1/2004"}) {
    for (const TImportDateOrder order : orders) {
      // Compares the two paths with each other, not with a fixed date. "2004-1-5", "31.12.1999",
      // "1/2.2004" and "123/1/2004" are not in the table above, so for them only the agreement is
      // checked.
      EXPECT_EQ(Outcome(text, order), Outcome(std::string("(") + text + ")", order)) << text;
    }
  }
}

TEST(ImportDateTest, TextWithNulIsNoDate) {
  // The length of 12 counts ten date characters, the NUL and the x. Without it the string would
  // end at the NUL and hold a valid date.
  EXPECT_EQ(ParseImportDate(std::string("2004-01-05\0x", 12)), kInvalidImportDate);
}

// Holds only while each test that changes the order in the same process puts it back.
TEST(ImportDateTest, OrderStartsAtYmd) { EXPECT_EQ(ImportDateOrder(), TImportDateOrder::YMD); }

}  // namespace
}  // namespace qv
