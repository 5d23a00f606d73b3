#include "platform/rtl/format_settings.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(FormatSettings, PosixFormatsBecomePictures) {
  const std::pair<const char*, const char*> cases[] = {
      {"%m/%d/%y", "mm/dd/yy"},   {"%d.%m.%Y", "dd.mm.yyyy"}, {"%Y-%m-%d", "yyyy-mm-dd"},
      {"%I:%M:%S %p", "hh:nn:ss ampm"}, {"%H:%M:%S", "hh:nn:ss"}, {"%e %B %Y", "d mmmm yyyy"},
      {"%-d/%-m/%Y", "d/m/yyyy"},  {"%D", "mm/dd/yy"},
  };
  for (const auto& [posix, picture] : cases) EXPECT_EQ(PosixToPictureFormat(posix), picture) << posix;
}

TEST(FormatSettings, CLocaleIsUsEnglishAndOverrideRestores) {
  const TFormatSettings us = TFormatSettings::FromLocale("C");
  EXPECT_EQ(us.DecimalSeparator, '.');
  EXPECT_EQ(us.ShortDateFormat, "m/d/yyyy");
  EXPECT_EQ(us.LongMonthNames[11], "December");

  const TFormatSettings before = FormatSettings();
  {
    TFormatSettings german = us;
    german.DecimalSeparator = ',';
    german.ThousandSeparator = '.';
    TFormatSettingsOverride guard(german);
    EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
  }
  EXPECT_EQ(FormatSettings().DecimalSeparator, before.DecimalSeparator);
}

TEST(FormatSettings, UnknownLocaleFallsBackToUsEnglish) {
  EXPECT_EQ(TFormatSettings::FromLocale("xx_NOWHERE.UTF-8").ShortDateFormat, "m/d/yyyy");
}

}  // namespace
}  // namespace qv
