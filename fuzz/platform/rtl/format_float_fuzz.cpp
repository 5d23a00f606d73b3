// FormatFloat with a pattern and a value from the input: the first eight bytes are the value's
// bits, the rest is the pattern. Each pattern runs under the US and a comma settings. The
// formatter either answers a text or refuses an unterminated quote; the text never outgrows
// what the pattern can ask for (its own characters, the digits and separators of a double, an
// exponent, or the general form).

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::TInput input(data, size);
  const std::string_view bits = input.Bytes(8);
  double value = 0;
  if (bits.size() == 8) std::memcpy(&value, bits.data(), 8);
  const std::string pattern(input.Rest());
  qv::TFormatSettings us = qv::TFormatSettings::UsEnglish();
  qv::TFormatSettings comma = us;
  comma.DecimalSeparator = ',';
  comma.ThousandSeparator = '.';
  for (const qv::TFormatSettings* settings : {&us, &comma}) {
    try {
      const std::string text = qv::FormatFloat(value, pattern, *settings);
      // Every pattern character gives at most one digit and one separator; on top come the
      // integer digits of the first placeholder (18 with their separators), a sign, and an
      // exponent or the general form.
      qv::fuzz::Check(text.size() <= 2 * pattern.size() + 64, "the text outgrows its pattern");
    } catch (const qv::EConvertError&) {
      qv::fuzz::Check(pattern.find_first_of("\"'") != std::string::npos, "a refusal without a quote");
    }
  }
  return 0;
}
