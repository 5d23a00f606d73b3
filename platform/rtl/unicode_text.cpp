/*
 * Converts between UTF-8 and UTF-16 and decides whether unknown 8-bit text is UTF-8 or
 * Windows-1252. Decoding and validation both go through SequenceAt, so they accept exactly the
 * same sequences; encoding goes through AppendUtf8. Both converters copy the leading ASCII run
 * directly and start decoding at the first other unit.
 */
#include "platform/rtl/unicode_text.h"

#include <cstdint>
#include <cstring>

#include "platform/rtl/text.h"

namespace qv {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The length of the well-formed UTF-8 sequence at `i` (its code point in `value`), or 0.
std::size_t SequenceAt(std::string_view s, std::size_t i, char32_t& value) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t length = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    value = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop, which would otherwise read past the end on a truncated sequence.
  if (length > s.size() - i) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  // `least` is the smallest code point that needs this length, which rules out overlong forms: C0
  // 80 decodes to 0, below 0x80, and is refused.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  value = c;
  return length;
}

}  // namespace

// Encodes whatever it is given, surrogates included, so a caller must replace those first, as
// Utf16ToUtf8 does. U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsWellFormedUtf8(std::string_view bytes) {
  char32_t ignored = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    // Runs of ASCII, which most texts are, eight bytes at a time.
    std::uint64_t eight = 0;
    if (bytes.size() - i >= sizeof eight) {
      std::memcpy(&eight, bytes.data() + i, sizeof eight);
      // A set top bit in any of the eight bytes means non-ASCII; the code then falls through to
      // decode one sequence and tries the fast path again after it.
      if ((eight & 0x8080808080808080ull) == 0) {
        i += sizeof eight;
        continue;
      }
    }
    const std::size_t length = SequenceAt(bytes, i, ignored);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  // Most texts are ASCII: that leading run is narrowed without decoding.
  std::size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  std::string out(ascii, '\0');
  for (std::size_t k = 0; k < ascii; ++k) out[k] = static_cast<char>(text[k]);
  if (ascii == text.size()) return out;
  // Three bytes per unit is the upper bound: a single unit needs at most three, and a surrogate
  // pair needs four for two units.
  out.reserve(text.size() * 3);
  for (std::size_t i = ascii; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacement);  // a lone surrogate
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  std::u16string out(i, u'\0');
  for (std::size_t k = 0; k < i; ++k) out[k] = static_cast<char16_t>(text[k]);
  if (i == text.size()) return out;
  // Enough for any input, since no sequence yields more units than it has bytes.
  out.reserve(text.size());
  while (i < text.size()) {
    char32_t c = 0;
    const std::size_t length = SequenceAt(text, i, c);
    if (length == 0) {
      out += static_cast<char16_t>(kReplacement);
      // Advancing a single byte keeps valid text after the damage: E2 82 41 becomes two U+FFFD and
      // then "A".
      ++i;  // resynchronise at the next byte
      continue;
    }
    if (c >= 0x10000) {
      // The reverse of the pairing above: U+1F600 leaves 0xF600, whose upper bits give D83D and
      // lower ten bits DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}

// The choice is made for the whole text: one malformed sequence makes valid ones elsewhere in it
// read as Windows-1252 too. The lone byte E9 becomes "é", while C3 A9 is already UTF-8 and stays
// as it is.
std::string Utf8OrCp1252(std::string_view bytes) {
  if (IsWellFormedUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) out += Cp1252Char(static_cast<std::uint8_t>(c));
  return out;
}

}  // namespace qv
