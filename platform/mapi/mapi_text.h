#pragma once
// The text encodings of message files: PT_UNICODE values as UTF-16LE, PT_STRING8 values as the
// program's UTF-8, or Windows-1252 in files written on Windows.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// UTF-16LE bytes as UTF-8, up to the first zero unit; an odd last byte and unpaired
// surrogates become U+FFFD.
std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes);
// UTF-8 as UTF-16LE bytes, without a terminator.
std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view text);
// 8-bit text up to the first zero byte: as it is when it is well-formed UTF-8, else read as
// Windows-1252.
std::string EightBitToUtf8(std::span<const std::uint8_t> bytes);

}  // namespace qv
