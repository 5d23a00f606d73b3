// Feeds arbitrary texts to the delimiters' notation: the answer is a text no longer than the
// notation (every form stands for at most as many characters as it is written with), or one
// of the notation's errors.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/exceptions.h"
#include "reports/import/delimiter_notation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const std::string decoded = qv::DecodeDelimiter(text);
    if (decoded.size() > text.size()) __builtin_trap();
    // A text without any of the notation's marks stands for itself.
    if (text.find_first_of("<\\#") == std::string_view::npos && decoded != text) __builtin_trap();
  } catch (const qv::Exception&) {}
  return 0;
}
