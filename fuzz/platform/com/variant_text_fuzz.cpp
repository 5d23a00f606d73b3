// Feeds arbitrary texts to the Variant conversions from text, under several locales, into
// every scalar kind. A text that converts must give a text that converts to the same value
// again (its text converted once more is the same text; a Single, written with seven digits,
// only stays within a millionth).
//
// Input: a choice byte (locale and flags), then the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/com/variant.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/format_settings.h"

namespace {

using qv::TFormatSettings;
using qv::Variant;
using qv::fuzz::Check;

const TFormatSettings& Locale(int index) {
  static const TFormatSettings us = TFormatSettings::UsEnglish();
  static const TFormatSettings day_first = [] {
    TFormatSettings settings = TFormatSettings::UsEnglish();
    settings.DecimalSeparator = ',';
    settings.ThousandSeparator = '.';
    settings.DateSeparator = '.';
    settings.ShortDateFormat = "dd.mm.yyyy";
    settings.LongTimeFormat = "hh:nn:ss";
    settings.CurrencyString = "EUR";
    settings.CurrencyFormat = 3;
    settings.NegCurrFormat = 8;
    return settings;
  }();
  static const TFormatSettings blank_groups = [] {
    TFormatSettings settings = TFormatSettings::UsEnglish();
    settings.ThousandSeparator = ' ';
    settings.TimeAMString = "vorm.";
    settings.TimePMString = "nachm.";
    return settings;
  }();
  switch (index % 3) {
    case 0: return us;
    case 1: return day_first;
    default: return blank_groups;
  }
}

constexpr qv::VARTYPE kKinds[] = {qv::VT_I1,  qv::VT_UI1,  qv::VT_I2,   qv::VT_UI2,     qv::VT_I4,   qv::VT_UI4,
                                  qv::VT_INT, qv::VT_UINT, qv::VT_I8,   qv::VT_UI8,     qv::VT_R4,   qv::VT_R8,
                                  qv::VT_CY,  qv::VT_DATE, qv::VT_BOOL, qv::VT_DECIMAL, qv::VT_ERROR};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::TInput input(data, size);
  const std::uint8_t choice = input.Byte();
  const TFormatSettings& locale = Locale(choice & 3);
  const std::uint16_t flags = (choice & 4) ? qv::VARIANT_ALPHABOOL : 0;
  const Variant source(input.Rest());
  for (qv::VARTYPE vt : kKinds) {
    Variant value;
    if (qv::VariantChangeTypeEx(value, source, locale, flags, vt) != qv::S_OK) continue;
    Check(value.vt() == vt, "a conversion gives another kind than asked for");
    Variant text;
    if (qv::VariantChangeTypeEx(text, value, locale, flags, qv::VT_BSTR) != qv::S_OK) continue;
    Variant again;
    Check(qv::VariantChangeTypeEx(again, text, locale, flags, vt) == qv::S_OK,
          "the text of a converted value does not convert back");
    Variant text_again;
    Check(qv::VariantChangeTypeEx(text_again, again, locale, flags, qv::VT_BSTR) == qv::S_OK,
          "a value converted back has no text");
    if (vt == qv::VT_R4) {
      // Seven digits do not tell every Single from its neighbours: the value only stays close.
      const double a = value.fltVal(), b = again.fltVal();
      Check(a == b || std::fabs(a - b) <= 1e-6 * std::fabs(a), "a Single moves through its text");
    } else {
      Check(text.StrView() == text_again.StrView(), "a value changes through its text");
    }
  }
  return 0;
}
