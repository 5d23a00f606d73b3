// Text encodings of message files.
#include "platform/mapi/mapi_text.h"

#include "platform/rtl/unicode_text.h"

namespace qv {

// Converts between the program's UTF-8 and the byte forms of text in message files. Reading stops
// at the first zero unit or byte, while writing adds no terminator, so callers must account for it
// themselves.
std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (unit == 0) return Utf16ToUtf8(units);
    units += unit;
  }
  std::string out = Utf16ToUtf8(units);
  // Reached only when no zero unit ended the text: bytes 41 00 42 give "A" and U+FFFD.
  if (bytes.size() % 2) AppendUtf8(out, 0xFFFD);
  return out;
}

std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view text) {
  const std::u16string units = Utf8ToUtf16(text);
  std::vector<std::uint8_t> out;
  out.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

std::string EightBitToUtf8(std::span<const std::uint8_t> bytes) {
  std::size_t end = 0;
  while (end < bytes.size() && bytes[end] != 0) ++end;
  return Utf8OrCp1252(std::string_view(reinterpret_cast<const char*>(bytes.data()), end));
}

}  // namespace qv
