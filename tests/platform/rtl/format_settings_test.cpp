/*
 * Checks how TFormatSettings is derived from the system's locale data and how the current settings
 * are replaced for a while. PosixToPictureFormat turns strftime-style formats into pictures,
 * FromLocale builds whole settings, and FormatSettings() returns those in force. Results for real
 * locales depend on what the machine has installed, so that test may skip.
 */
#include "platform/rtl/format_settings.h"

#include <gtest/gtest.h>
#include <locale.h>

namespace qv {
namespace {

TEST(FormatSettings, PosixFormatsBecomePictures) {
  // Minutes become "nn" because "mm" already means the month. "%e" and the "%-" forms give the
  // short "d" and "m", without a leading zero.
  const std::pair<const char*, const char*> cases[] = {
      {"%m/%d/%y", "mm/dd/yy"},         {"%d.%m.%Y", "dd.mm.yyyy"}, {"%Y-%m-%d", "yyyy-mm-dd"},
      {"%I:%M:%S %p", "hh:nn:ss ampm"}, {"%H:%M:%S", "hh:nn:ss"},   {"%e %B %Y", "d mmmm yyyy"},
      {"%-d/%-m/%Y", "d/m/yyyy"},       {"%D", "mm/dd/yy"},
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
    // The guard puts the German settings in force until the inner block ends; the check after the
    // block needs that scope.
    TFormatSettingsOverride guard(german);
    EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
  }
  EXPECT_EQ(FormatSettings().DecimalSeparator, before.DecimalSeparator);
}

TEST(FormatSettings, UnknownLocaleFallsBackToUsEnglish) {
  EXPECT_EQ(TFormatSettings::FromLocale("xx_NOWHERE.UTF-8").ShortDateFormat, "m/d/yyyy");
}

TEST(FormatSettings, CurrencyLayoutComesFromTheLocale) {
  const TFormatSettings us = TFormatSettings::FromLocale("C");
  EXPECT_EQ(us.CurrencyFormat, 0);
  EXPECT_EQ(us.NegCurrFormat, 0);
  EXPECT_EQ(us.CurrencyDecimals, 2);
  // Only where the machine has the locales installed.
  const struct {
    const char* locale;
    int format, negative, decimals;
  } cases[] = {{"de_DE.UTF-8", 3, 8, 2}, {"en_US.UTF-8", 0, 1, 2}};
  int checked = 0;
  for (const auto& c : cases) {
    locale_t loc = newlocale(LC_ALL_MASK, c.locale, static_cast<locale_t>(0));
    // A missing locale must be passed over: FromLocale would fall back to US English and the
    // German expectations would fail.
    if (loc == static_cast<locale_t>(0)) continue;
    // The handle was only a probe for the locale, and FromLocale takes the name.
    freelocale(loc);
    const TFormatSettings fs = TFormatSettings::FromLocale(c.locale);
    EXPECT_EQ(fs.CurrencyFormat, c.format) << c.locale;
    EXPECT_EQ(fs.NegCurrFormat, c.negative) << c.locale;
    EXPECT_EQ(fs.CurrencyDecimals, c.decimals) << c.locale;
    ++checked;
  }
  // With nothing checked the test reports a skip, so that it does not look like a pass.
  if (checked == 0) GTEST_SKIP() << "no locale with currency conventions is installed";
}

}  // namespace
}  // namespace qv
