#include "platform/rtl/date_format.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(DateFormat, PicturesUnderUsAndGermanSettings) {
  const TFormatSettings us = TFormatSettings::UsEnglish();
  TFormatSettings german = us;
  german.DateSeparator = '.';
  german.ShortDateFormat = "dd/mm/yyyy";
  german.LongMonthNames[2] = "März";
  const TDateTime value = EncodeDate(2004, 3, 7) + EncodeTime(15, 4, 9, 25);
  struct Case {
    const TFormatSettings* settings;
    const char* picture;
    const char* expected;
  } cases[] = {
      {&us, "m/d/yyyy", "3/7/2004"},
      {&us, "mm/dd/yy", "03/07/04"},
      {&us, "h:nn:ss ampm", "3:04:09 PM"},
      {&us, "hh:mm", "15:04"},  // "m" after an hour is minutes
      {&us, "dddd, mmmm d", "Sunday, March 7"},
      {&us, "ddd mmm", "Sun Mar"},
      {&us, "s.zzz", "9.025"},
      {&us, "\"at\" h a/p", "at 3 p"},
      {&us, "ddddd", "3/7/2004"},
      {&german, "dd/mm/yyyy", "07.03.2004"},
      {&german, "d mmmm", "7 März"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.picture, value, *c.settings), c.expected) << c.picture;
  EXPECT_EQ(FormatDateTime("h:nn ampm", EncodeTime(0, 5, 0, 0), us), "12:05 AM");
}

// Settings whose date formats name each other once recursed without end; a named format is
// now expanded two levels deep and no further.
TEST(DateFormat, FormatsThatNameEachOtherStopAtTwoLevels) {
  TFormatSettings fs = TFormatSettings::UsEnglish();
  fs.ShortDateFormat = "dd dddddd";
  fs.LongDateFormat = "mmm ddddd";
  const TDateTime value = EncodeDate(2004, 3, 7);
  EXPECT_EQ(FormatDateTime("ddddd", value, fs), "07 ");
  EXPECT_EQ(FormatDateTime("yyyy dddddd!", value, fs), "2004 Mar !");
}

}  // namespace
}  // namespace qv
