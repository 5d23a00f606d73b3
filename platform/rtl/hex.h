#pragma once
// Hexadecimal digits, written once for every unit that reads or writes them (registry files,
// GUIDs, URL escapes, cipher texts, number literals).

#include <cstdint>
#include <string>

namespace qv {

inline constexpr char kHexDigitsUpper[] = "0123456789ABCDEF";
inline constexpr char kHexDigitsLower[] = "0123456789abcdef";

// The value of a hexadecimal digit in either case; -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the low `digits` hexadecimal digits of `number`, most significant first.
inline void AppendHex(std::string& out, std::uint64_t number, int digits, bool upper = true) {
  const char* alphabet = upper ? kHexDigitsUpper : kHexDigitsLower;
  for (int i = digits - 1; i >= 0; --i) out.push_back(alphabet[(number >> (4 * i)) & 0xF]);
}

// Appends the two hexadecimal digits of a byte.
inline void AppendHexByte(std::string& out, unsigned char byte, bool upper = true) { AppendHex(out, byte, 2, upper); }

}  // namespace qv
