// Feeds the sectioned date edit without a window: a format code, a short date format, a value
// text, a pasted text and then keys. The first byte chooses the settings (bit 0: the input's
// short date format instead of the US one) and the focus. Nothing may crash, the current
// section stays inside the section list, the selection inside the text, a value text reads
// back as a number, and under the US settings a copied value pastes back as the same value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "controls/calendar_sections.h"
#include "foundation/clock.h"
#include "foundation/fixed_format.h"
#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

// Bytes from 0xF0 are the navigation keys; the others are characters.
int KeyOf(std::uint8_t byte) {
  static const int kNavigation[] = {qv::ckEnd, qv::ckHome, qv::ckLeft, qv::ckUp, qv::ckRight, qv::ckDown};
  if (byte >= 0xF0) return kNavigation[(byte - 0xF0) % 6];
  return byte;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::TInput input(data, size);
  const std::uint8_t choice = input.Byte();
  const std::string code(input.Text());
  const std::string short_date(input.Text());
  const std::string value_text(input.Text());
  const std::string pasted(input.Text());
  if (code.size() > 64 || short_date.size() > 64) return 0;
  TFormatSettings settings = TFormatSettings::UsEnglish();
  const bool us = (choice & 1) == 0;
  if (!us && !short_date.empty()) settings.ShortDateFormat = short_date;
  const TFormatSettingsOverride pinned(settings);
  const TClockOverride clock(EncodeDate(2024, 3, 15) + EncodeTime(10, 20, 30, 0));

  TCalendarSections sections(nullptr);
  try {
    sections.SetFormat(code);
  } catch (const Exception&) {}
  if ((choice & 2) == 0) sections.FocusChanged(true);
  if (choice & 4) sections.SpaceUsesDefaultTime = false;
  if (choice & 8) sections.ResetTimeOnDateChange = true;
  try {
    sections.SetValueText(value_text);
  } catch (const Exception&) {}
  try {
    sections.Paste(pasted);
  } catch (const Exception&) {}
  const std::string_view keys = input.Rest();
  for (const char key : keys) {
    sections.StartSection = sections.CurrentSection;
    try {
      sections.ProcessKey(KeyOf(static_cast<std::uint8_t>(key)));
    } catch (const Exception&) {}
    const int count = static_cast<int>(sections.Sections().size());
    fuzz::Check(count == 0 || (sections.CurrentSection >= 0 && sections.CurrentSection < count),
                "the current section is outside the list");
    fuzz::Check(sections.SelStart() >= 0 && sections.SelStart() + sections.SelLength() <= sections.Text().size(),
                "the selection is outside the text");
  }
  const std::string text = sections.GetValueText();
  bool failed = false;
  const double value = text.empty() ? 0 : StrToFloatSep(text, failed, ".");
  fuzz::Check(!failed, "the value text is no number");
  if (us && !text.empty() && IsEncodableDate(value) && YearOfDate(value) >= 1000 && YearOfDate(value) <= 9900) {
    const std::string copied = sections.CopyText();
    TCalendarSections other(nullptr);
    other.SetFormat("DCT");
    other.FocusChanged(true);
    fuzz::Check(other.Paste(copied), "a copied value does not paste");
    // The same moment to the second (before day 0 the fraction still runs forwards: -1.25 is
    // 06:00 on the day before day 0).
    auto moment = [](double v) { return DateOf(v) + TimeOf(v); };
    const double pasted_value = StrToFloatDot(other.GetValueText());
    fuzz::Check(std::fabs(moment(pasted_value) - moment(value)) < 1.5 / 86400, "a pasted copy differs");
  }
  return 0;
}
