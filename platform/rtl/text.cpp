/*
 * Compares, folds, trims, converts and hashes byte strings by fixed ASCII rules. Comparison,
 * lower-casing and hashing share one folding step, which keeps HashText in agreement with
 * SameText. Integer parsing runs through TryStrToInt64: the narrower, throwing and defaulting
 * forms wrap it and differ in range and in how they report failure. The UTF-8 counters walk a text
 * with Utf8CharLength, so they agree on where each character begins.
 */
#include "platform/rtl/text.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/hex.h"
#include "platform/rtl/unicode_text.h"

namespace qv {
namespace {

// Folding goes to lower case, which also decides the order: "_" (95) sorts before "a" (97), though
// it would sort after "A" (65).
inline unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

// The cast matters where char is signed: bytes of 0x80 and up would be negative there, and
// trimming would eat UTF-8 characters at the ends.
inline bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

int CompareText(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const int d = static_cast<int>(Fold(a[i])) - static_cast<int>(Fold(b[i]));
    if (d != 0) return d;
  }
  // With the common part equal, the shorter text sorts first: "ab" before "ABC".
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int CompareStr(std::string_view a, std::string_view b) {
  const int r = a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Folding never changes a length, so texts of unequal size are told apart without reading a byte.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(Fold(c));
  return out;
}

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlankOrControl(s[i])) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsBlankOrControl(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

std::size_t Utf8CharLength(std::string_view s, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // A sequence cut short by the end of the text counts just the bytes that are there, so a caller
  // adding the result to pos never passes s.size().
  if (length > s.size() - pos) length = s.size() - pos;
  // Stops before the first byte that is no continuation byte, so a broken sequence does not
  // swallow what follows: C3 41 gives 1 and the "A" is stepped to next.
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(s[pos + k]) & 0xC0) != 0x80) return k;
  return length;
}

std::size_t Utf8CharCount(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < s.size(); pos += Utf8CharLength(s, pos)) ++count;
  return count;
}

std::size_t Utf8ByteOffset(std::string_view s, std::size_t chars) {
  std::size_t pos = 0;
  // For "aéb" and chars = 2 this adds 1 for "a" and 2 for "é", giving offset 3, where "b" begins.
  for (; chars > 0 && pos < s.size(); --chars) pos += Utf8CharLength(s, pos);
  return pos;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

// The sign comes before the base prefix, so "-$10" gives -16. `value` is written only on success.
bool TryStrToInt64(std::string_view s, std::int64_t& value) {
  std::string text = Trim(s);
  if (text.empty()) return false;
  size_t pos = 0;
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') negative = text[pos++] == '-';
  int base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    ++pos;
  } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  // Catches a sign or prefix with no digits after it, such as "-", "$" or "0x".
  if (pos >= text.size()) return false;
  std::uint64_t magnitude = 0;
  // The negative range reaches one further than the positive one, so the magnitude is gathered
  // unsigned and the lowest value still parses.
  const std::uint64_t limit = negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                                       : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    const int digit = base == 16 ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    // Tests before multiplying, so the sum cannot overflow. With limit 9223372036854775807 and
    // magnitude 922337203685477580, a digit 7 passes, but 8 lowers the quotient to
    // 922337203685477579 and fails.
    if (magnitude > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) return false;
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

bool TryStrToInt(std::string_view s, int& value) {
  std::int64_t wide = 0;
  // Parsing in 64 bits first lets a number too wide for int be refused instead of truncated.
  if (!TryStrToInt64(s, wide) || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(wide);
  return true;
}

int StrToInt(std::string_view s) {
  int value = 0;
  if (!TryStrToInt(s, value)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return value;
}

double StrToFloat(std::string_view s, char decimal_separator) {
  std::string text = Trim(s);
  bool valid = !text.empty();
  int separators = 0;
  // Turns either separator into the "." that from_chars expects. The character filter also keeps
  // out "inf" and "nan", which from_chars would accept. Two separators are refused, so "1.234,5"
  // with "," fails instead of dropping a thousands mark.
  for (char& c : text) {
    if (c == decimal_separator || c == '.') {
      c = '.';
      ++separators;
    } else if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E')) {
      valid = false;
    }
  }
  double value = 0;
  if (valid && separators <= 1) {
    // Not strtod: it reads the C library's locale, which a program may have changed.
    std::string_view digits = text;
    // from_chars takes a leading minus but no plus, so the plus is removed here.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Without this check "+-5" would lose its plus and be read as -5.
    const bool two_signs = text.front() == '+' && !digits.empty() && digits.front() == '-';
    // Requiring `end` at the last byte refuses trailing leftovers such as "1e5-"; a value out of
    // double's range arrives as an error.
    valid = !two_signs && error == std::errc() && end == digits.data() + digits.size();
  }
  if (!valid || separators > 1) throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
  return value;
}

std::int64_t StrToInt64(std::string_view s) {
  std::int64_t value = 0;
  if (!TryStrToInt64(s, value)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return value;
}

// The default also stands in for numbers outside int's range, not just for malformed text.
int StrToIntDef(std::string_view s, int default_value) {
  int value = 0;
  return TryStrToInt(s, value) ? value : default_value;
}

bool IsValidIdent(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!alpha && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

std::size_t HashText(std::string_view s) {
  // FNV-1a over the folded bytes.
  std::uint64_t h = 1469598103934665603ULL;
  for (char c : s) {
    // Must use the same folding as CompareText; otherwise equal names could land in different hash
    // buckets.
    h ^= Fold(c);
    h *= 1099511628211ULL;
  }
  return static_cast<std::size_t>(h);
}

std::string Cp1252Char(std::uint8_t code) {
  // Code points of 0x80 .. 0x9F; the page's free codes keep their own number.
  static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                         0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  // Codes outside the table equal their code point: 0xE9 becomes U+00E9. Code 0x80 takes kHigh[0],
  // U+20AC, and is appended as E2 82 AC.
  AppendUtf8(out, code >= 0x80 && code < 0xA0 ? kHigh[code - 0x80] : code);
  return out;
}

}  // namespace qv
