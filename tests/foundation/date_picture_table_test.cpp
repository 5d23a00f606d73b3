// Picture formats of dates and times as the class library (FormatDateTime, under settings of
// its own) and the fixed machine format (FormatDateTimeFixed) write them today, for one table
// of pictures and five values: each row holds the five texts joined by " | ", "<error>" where
// the value is refused. The two differ on purpose where a row shows it (named formats c, t,
// aaa; the 12-hour clock; am/pm letter case; padding; when an "m" means minutes).

#include <gtest/gtest.h>

#include <string>

#include "foundation/fixed_format.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

struct PictureRow {
  const char* picture;
  const char* class_library;
  const char* fixed;
};

// Settings that differ from the fixed ones in every field a picture can show.
TFormatSettings OwnSettings() {
  TFormatSettings fs = TFormatSettings::UsEnglish();
  fs.DateSeparator = '-';
  fs.TimeSeparator = '.';
  fs.TimeAMString = "vm";
  fs.TimePMString = "nm";
  fs.ShortDateFormat = "dd/mm/yy";
  fs.LongDateFormat = "dddd d mmmm yyyy";
  fs.ShortTimeFormat = "hh:nn";
  fs.LongTimeFormat = "hh:nn:ss";
  return fs;
}

// A morning, an afternoon, a midnight, noon of a year below 1000, and a value before year 1.
const TDateTime kValues[] = {
    ComposeDateTime(EncodeDate(2026, 3, 5), EncodeTime(9, 7, 3, 4)),
    ComposeDateTime(EncodeDate(2026, 11, 23), EncodeTime(17, 45, 30, 250)),
    EncodeDate(2026, 1, 1),
    ComposeDateTime(EncodeDate(5, 2, 3), EncodeTime(12, 0, 0, 45)),
    -700000.0,
};

template <class Format>
std::string Texts(Format format) {
  std::string texts;
  for (const TDateTime value : kValues) {
    if (value != kValues[0]) texts += " | ";
    try {
      texts += format(value);
    } catch (const EConvertError&) {
      texts += "<error>";
    }
  }
  return texts;
}

const PictureRow kRows[] = {
    {"", " |  |  |  | <error>", "3/5/26 9:07:03 am | 11/23/26 5:45:30 pm | 1/1/26 | 2/3/05 12:00:00 pm | <error>"},
    {"c", "c | c | c | c | <error>", "3/5/26 9:07:03 am | 11/23/26 5:45:30 pm | 1/1/26 | 2/3/05 12:00:00 pm | <error>"},
    {"C", "C | C | C | C | <error>", "3/5/26 9:07:03 am | 11/23/26 5:45:30 pm | 1/1/26 | 2/3/05 12:00:00 pm | <error>"},
    {"t", "t | t | t | t | <error>", "9:07 am | 5:45 pm | 12:00 am | 12:00 pm | <error>"},
    {"tt", "tt | tt | tt | tt | <error>", "9:07:03 am | 5:45:30 pm | 12:00:00 am | 12:00:00 pm | <error>"},
    {"T TT", "T TT | T TT | T TT | T TT | <error>",
     "9:07 am 9:07:03 am | 5:45 pm 5:45:30 pm | 12:00 am 12:00:00 am | 12:00 pm 12:00:00 pm | <error>"},
    {"aa", "aa | aa | aa | aa | <error>", "aa | aa | aa | aa | aa"},
    {"aaa", "aaa | aaa | aaa | aaa | <error>", "Thu | Mon | Thu | Thu | <error>"},
    {"aaaa", "aaaa | aaaa | aaaa | aaaa | <error>", "Thursday | Monday | Thursday | Thursday | <error>"},
    {"aaaaa", "aaaaa | aaaaa | aaaaa | aaaaa | <error>", "Thursdaya | Mondaya | Thursdaya | Thursdaya | <error>"},
    {"AAAA", "AAAA | AAAA | AAAA | AAAA | <error>", "Thursday | Monday | Thursday | Thursday | <error>"},
    {"ddddd", "05-03-26 | 23-11-26 | 01-01-26 | 03-02-05 | <error>", "3/5/26 | 11/23/26 | 1/1/26 | 2/3/05 | <error>"},
    {"dddddd",
     "Thursday 5 March 2026 | Monday 23 November 2026 | Thursday 1 January 2026 | Thursday 3 February 5 | <error>",
     "March 5, 2026 | November 23, 2026 | January 1, 2026 | February 3, 0005 | <error>"},
    {"ddddddd",
     "Thursday 5 March 2026 | Monday 23 November 2026 | Thursday 1 January 2026 | Thursday 3 February 5 | <error>",
     "March 5, 2026 | November 23, 2026 | January 1, 2026 | February 3, 0005 | <error>"},
    {"d dd ddd dddd", "5 05 Thu Thursday | 23 23 Mon Monday | 1 01 Thu Thursday | 3 03 Thu Thursday | <error>",
     "5 05 Thu Thursday | 23 23 Mon Monday | 1 01 Thu Thursday | 3 03 Thu Thursday | <error>"},
    {"D DD DDD DDDD", "5 05 Thu Thursday | 23 23 Mon Monday | 1 01 Thu Thursday | 3 03 Thu Thursday | <error>",
     "5 05 Thu Thursday | 23 23 Mon Monday | 1 01 Thu Thursday | 3 03 Thu Thursday | <error>"},
    {"m mm mmm mmmm mmmmm",
     "3 03 Mar March March | 11 11 Nov November November | 1 01 Jan January January | 2 02 Feb February February | "
     "<error>",
     "3 03 Mar March March | 11 11 Nov November November | 1 01 Jan January January | 2 02 Feb February February | "
     "<error>"},
    {"M/D/Y", "3-5-26 | 11-23-26 | 1-1-26 | 2-3-05 | <error>", "3/5/26 | 11/23/26 | 1/1/26 | 2/3/05 | <error>"},
    {"y yy yyy yyyy yyyyy",
     "26 26 2026 2026 2026 | 26 26 2026 2026 2026 | 26 26 2026 2026 2026 | 05 05 5 5 5 | <error>",
     "26 26 2026 2026 2026 | 26 26 2026 2026 2026 | 26 26 2026 2026 2026 | 05 05 0005 0005 0005 | <error>"},
    {"h hh hhh", "9 09 09 | 17 17 17 | 0 00 00 | 12 12 12 | <error>",
     "9 09 09 | 17 17 17 | 0 00 00 | 12 12 12 | <error>"},
    {"H:N:S", "9.7.3 | 17.45.30 | 0.0.0 | 12.0.0 | <error>", "9:7:3 | 17:45:30 | 0:0:0 | 12:0:0 | <error>"},
    {"n nn nnn", "7 07 07 | 45 45 45 | 0 00 00 | 0 00 00 | <error>",
     "7 07 07 | 45 45 45 | 0 00 00 | 0 00 00 | <error>"},
    {"s ss sss", "3 03 03 | 30 30 30 | 0 00 00 | 0 00 00 | <error>",
     "3 03 03 | 30 30 30 | 0 00 00 | 0 00 00 | <error>"},
    {"z zz zzz zzzz", "4 4 004 004 | 250 250 250 250 | 0 0 000 000 | 45 45 045 045 | <error>",
     "4 04 004 004 | 250 250 250 250 | 0 00 000 000 | 45 45 045 045 | <error>"},
    {"hh:mm", "09.07 | 17.45 | 00.00 | 12.00 | <error>", "09:07 | 17:45 | 00:00 | 12:00 | <error>"},
    {"h:m", "9.7 | 17.45 | 0.0 | 12.0 | <error>", "9:7 | 17:45 | 0:0 | 12:0 | <error>"},
    {"hh:mmm", "09.Mar | 17.Nov | 00.Jan | 12.Feb | <error>", "09:07 | 17:45 | 00:00 | 12:00 | <error>"},
    {"hh mmmm", "09 March | 17 November | 00 January | 12 February | <error>",
     "09 07 | 17 45 | 00 00 | 12 00 | <error>"},
    {"h x m", "9 x 7 | 17 x 45 | 0 x 0 | 12 x 0 | <error>", "9 x 3 | 17 x 11 | 0 x 1 | 12 x 2 | <error>"},
    {"h 'q' m", "9 q 7 | 17 q 45 | 0 q 0 | 12 q 0 | <error>", "9 q 7 | 17 q 45 | 0 q 0 | 12 q 0 | <error>"},
    {"h ampm m", "9 vm 7 | 5 nm 45 | 12 vm 0 | 12 nm 0 | <error>", "9 am 3 | 5 pm 11 | 12 am 1 | 12 pm 2 | <error>"},
    {"h \xc3"
     "\xa9"
     " m",
     "9 \xc3"
     "\xa9"
     " 7 | 17 \xc3"
     "\xa9"
     " 45 | 0 \xc3"
     "\xa9"
     " 0 | 12 \xc3"
     "\xa9"
     " 0 | <error>",
     "9 \xc3"
     "\xa9"
     " 3 | 17 \xc3"
     "\xa9"
     " 11 | 0 \xc3"
     "\xa9"
     " 1 | 12 \xc3"
     "\xa9"
     " 2 | <error>"},
    {"h / m", "9 - 7 | 17 - 45 | 0 - 0 | 12 - 0 | <error>", "9 / 7 | 17 / 45 | 0 / 0 | 12 / 0 | <error>"},
    {"h d m", "9 5 3 | 17 23 11 | 0 1 1 | 12 3 2 | <error>", "9 5 3 | 17 23 11 | 0 1 1 | 12 3 2 | <error>"},
    {"h n m", "9 7 3 | 17 45 11 | 0 0 1 | 12 0 2 | <error>", "9 7 3 | 17 45 11 | 0 0 1 | 12 0 2 | <error>"},
    {"hh:nn ampm", "09.07 vm | 05.45 nm | 12.00 vm | 12.00 nm | <error>",
     "09:07 am | 05:45 pm | 12:00 am | 12:00 pm | <error>"},
    {"hh:nn AMPM", "09.07 vm | 05.45 nm | 12.00 vm | 12.00 nm | <error>",
     "09:07 am | 05:45 pm | 12:00 am | 12:00 pm | <error>"},
    {"h:nn am/pm", "9.07 am | 5.45 pm | 12.00 am | 12.00 pm | <error>",
     "9:07 am | 5:45 pm | 12:00 am | 12:00 pm | <error>"},
    {"h:nn AM/PM", "9.07 AM | 5.45 PM | 12.00 AM | 12.00 PM | <error>",
     "9:07 AM | 5:45 PM | 12:00 AM | 12:00 PM | <error>"},
    {"h:nn Am/Pm", "9.07 AM | 5.45 PM | 12.00 AM | 12.00 PM | <error>",
     "9:07 Am | 5:45 Pm | 12:00 Am | 12:00 Pm | <error>"},
    {"h:nn aM/pM", "9.07 am | 5.45 pm | 12.00 am | 12.00 pm | <error>",
     "9:07 aM | 5:45 pM | 12:00 aM | 12:00 pM | <error>"},
    {"h:nn a/p", "9.07 a | 5.45 p | 12.00 a | 12.00 p | <error>", "9:07 a | 5:45 p | 12:00 a | 12:00 p | <error>"},
    {"h:nn A/P", "9.07 A | 5.45 P | 12.00 A | 12.00 P | <error>", "9:07 A | 5:45 P | 12:00 A | 12:00 P | <error>"},
    {"h:nn a/P", "9.07 a | 5.45 p | 12.00 a | 12.00 p | <error>", "9:07 a | 5:45 P | 12:00 a | 12:00 P | <error>"},
    {"ampm h", "vm 9 | nm 5 | vm 12 | nm 12 | <error>", "am 9 | pm 5 | am 12 | pm 12 | <error>"},
    {"am/pm hh", "am 09 | pm 05 | am 12 | pm 12 | <error>", "am 09 | pm 05 | am 12 | pm 12 | <error>"},
    {"a/p h", "a 9 | p 5 | a 12 | p 12 | <error>", "a 9 | p 5 | a 12 | p 12 | <error>"},
    {"h 'am/pm'", "9 am/pm | 5 am/pm | 12 am/pm | 12 am/pm | <error>",
     "9 am/pm | 17 am/pm | 0 am/pm | 12 am/pm | <error>"},
    {"h \"a/p\"", "9 a/p | 5 a/p | 12 a/p | 12 a/p | <error>", "9 a/p | 17 a/p | 0 a/p | 12 a/p | <error>"},
    {"h 'x' a/p", "9 x a | 5 x p | 12 x a | 12 x p | <error>", "9 x a | 5 x p | 12 x a | 12 x p | <error>"},
    {"h h am/pm", "9 9 am | 5 5 pm | 12 12 am | 12 12 pm | <error>", "9 9 am | 17 5 pm | 0 12 am | 12 12 pm | <error>"},
    {"h:nn am/pm h", "9.07 am 9 | 5.45 pm 5 | 12.00 am 12 | 12.00 pm 12 | <error>",
     "9:07 am 9 | 5:45 pm 5 | 12:00 am 12 | 12:00 pm 12 | <error>"},
    {"am/pm h h", "am 9 9 | pm 5 5 | am 12 12 | pm 12 12 | <error>", "am 9 9 | pm 5 5 | am 12 12 | pm 12 12 | <error>"},
    {"h am", "9 a7 | 17 a45 | 0 a0 | 12 a0 | <error>", "9 a3 | 17 a11 | 0 a1 | 12 a2 | <error>"},
    {"h amp", "9 a7p | 17 a45p | 0 a0p | 12 a0p | <error>", "9 a3p | 17 a11p | 0 a1p | 12 a2p | <error>"},
    {"h AP", "9 AP | 17 AP | 0 AP | 12 AP | <error>", "9 AP | 17 AP | 0 AP | 12 AP | <error>"},
    {"hh 'it''s' mm", "09 its 07 | 17 its 45 | 00 its 00 | 12 its 00 | <error>",
     "09 its 07 | 17 its 45 | 00 its 00 | 12 its 00 | <error>"},
    {"'unclosed", "unclosed | unclosed | unclosed | unclosed | <error>",
     "unclosed | unclosed | unclosed | unclosed | unclosed"},
    {"\"unclosed d", "unclosed d | unclosed d | unclosed d | unclosed d | <error>",
     "unclosed d | unclosed d | unclosed d | unclosed d | unclosed d"},
    {"\"x\" 'y'", "x y | x y | x y | x y | <error>", "x y | x y | x y | x y | x y"},
    {"yyyy-mm-dd\"T\"hh:nn:ss.zzz",
     "2026-03-05T09.07.03.004 | 2026-11-23T17.45.30.250 | 2026-01-01T00.00.00.000 | 5-02-03T12.00.00.045 | <error>",
     "2026-03-05T09:07:03.004 | 2026-11-23T17:45:30.250 | 2026-01-01T00:00:00.000 | 0005-02-03T12:00:00.045 | <error>"},
    {"/ : - .", "- . - . | - . - . | - . - . | - . - . | <error>", "/ : - . | / : - . | / : - . | / : - . | / : - ."},
    {"mm/dd/yyyy hh:nn:ss",
     "03-05-2026 09.07.03 | 11-23-2026 17.45.30 | 01-01-2026 00.00.00 | 02-03-5 12.00.00 | <error>",
     "03/05/2026 09:07:03 | 11/23/2026 17:45:30 | 01/01/2026 00:00:00 | 02/03/0005 12:00:00 | <error>"},
    {"dddd, mmmm d, yyyy",
     "Thursday, March 5, 2026 | Monday, November 23, 2026 | Thursday, January 1, 2026 | Thursday, February 3, 5 | "
     "<error>",
     "Thursday, March 5, 2026 | Monday, November 23, 2026 | Thursday, January 1, 2026 | Thursday, February 3, 0005 | "
     "<error>"},
    {"xyz XYZ", "x264 X264 | x26250 X26250 | x260 X260 | x0545 X0545 | <error>",
     "x264 X264 | x26250 X26250 | x260 X260 | x0545 X0545 | <error>"},
    {"h\xc3"
     "\xa9"
     "llo d",
     "9\xc3"
     "\xa9"
     "llo 5 | 17\xc3"
     "\xa9"
     "llo 23 | 0\xc3"
     "\xa9"
     "llo 1 | 12\xc3"
     "\xa9"
     "llo 3 | <error>",
     "9\xc3"
     "\xa9"
     "llo 5 | 17\xc3"
     "\xa9"
     "llo 23 | 0\xc3"
     "\xa9"
     "llo 1 | 12\xc3"
     "\xa9"
     "llo 3 | <error>"},
    {"t c", "t c | t c | t c | t c | <error>",
     "9:07 am 3/5/26 9:07:03 am | 5:45 pm 11/23/26 5:45:30 pm | 12:00 am 1/1/26 | 12:00 pm 2/3/05 12:00:00 pm | "
     "<error>"},
    {"h t m", "9 t 7 | 17 t 45 | 0 t 0 | 12 t 0 | <error>",
     "9 9:07 am 3 | 17 5:45 pm 11 | 0 12:00 am 1 | 12 12:00 pm 2 | <error>"},
    {"h c m", "9 c 7 | 17 c 45 | 0 c 0 | 12 c 0 | <error>",
     "9 3/5/26 9:07:03 am 3 | 17 11/23/26 5:45:30 pm 11 | 0 1/1/26 1 | 12 2/3/05 12:00:00 pm 2 | <error>"},
    {"c h", "c 9 | c 17 | c 0 | c 12 | <error>",
     "3/5/26 9:07:03 am 9 | 11/23/26 5:45:30 pm 17 | 1/1/26 0 | 2/3/05 12:00:00 pm 12 | <error>"},
    {"d/m/y t", "5-3-26 t | 23-11-26 t | 1-1-26 t | 3-2-05 t | <error>",
     "5/3/26 9:07 am | 23/11/26 5:45 pm | 1/1/26 12:00 am | 3/2/05 12:00 pm | <error>"},
    {"hampm", "9vm | 5nm | 12vm | 12nm | <error>", "9am | 5pm | 12am | 12pm | <error>"},
    {"hhmm", "0907 | 1745 | 0000 | 1200 | <error>", "0907 | 1745 | 0000 | 1200 | <error>"},
    {"mmhh", "0309 | 1117 | 0100 | 0212 | <error>", "0309 | 1117 | 0100 | 0212 | <error>"},
    {"ddddd t", "05-03-26 t | 23-11-26 t | 01-01-26 t | 03-02-05 t | <error>",
     "3/5/26 9:07 am | 11/23/26 5:45 pm | 1/1/26 12:00 am | 2/3/05 12:00 pm | <error>"},
    {"dddddd c",
     "Thursday 5 March 2026 c | Monday 23 November 2026 c | Thursday 1 January 2026 c | Thursday 3 February 5 c | "
     "<error>",
     "March 5, 2026 3/5/26 9:07:03 am | November 23, 2026 11/23/26 5:45:30 pm | January 1, 2026 1/1/26 | February 3, "
     "0005 2/3/05 12:00:00 pm | <error>"},

};

TEST(DatePictureTable, BothFormattersKeepTheirTexts) {
  const TFormatSettings own = OwnSettings();
  for (const PictureRow& row : kRows) {
    EXPECT_EQ(Texts([&](TDateTime v) { return FormatDateTime(row.picture, v, own); }), row.class_library)
        << "FormatDateTime \"" << row.picture << "\"";
    EXPECT_EQ(Texts([&](TDateTime v) { return FormatDateTimeFixed(row.picture, v); }), row.fixed)
        << "FormatDateTimeFixed \"" << row.picture << "\"";
  }
}

}  // namespace
}  // namespace qv
