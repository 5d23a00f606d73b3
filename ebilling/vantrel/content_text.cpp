/*
 * Works out the encoding of a block of content and converts it to UTF-8. DetectEncoding weighs the
 * declared name, the pattern of zero bytes and a byte order mark, and reports the mark's length
 * without removing it. ContentText decodes every byte pair or text it is handed, so a mark has to
 * be cut off before that call.
 */
#include "ebilling/vantrel/content_text.h"

#include <iconv.h>

#include <cerrno>

#include "platform/rtl/text.h"
#include "platform/rtl/unicode_text.h"

namespace qv::vantrel {

namespace {

std::string Utf16Text(std::string_view bytes, bool big_endian) {
  // An odd last byte is dropped: five bytes give two units.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]), b = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
  }
  return Utf16ToUtf8(units);
}

// Code page 1250 through the C library's converter; a byte it cannot map becomes U+FFFD.
std::string Cp1250Text(std::string_view bytes) {
  iconv_t converter = iconv_open("UTF-8", "CP1250");
  // Without a CP1250 converter, each byte is read as code page 1252 instead.
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    std::string out;
    for (char c : bytes) out += Cp1252Char(static_cast<std::uint8_t>(c));
    return out;
  }
  std::string out;
  out.reserve(bytes.size() * 2);
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* target = buffer;
    std::size_t target_left = sizeof buffer;
    const std::size_t rc = iconv(converter, &in, &in_left, &target, &target_left);
    out.append(buffer, static_cast<std::size_t>(target - buffer));
    // E2BIG only means the buffer is full, and the loop resumes where iconv stopped; after another
    // error one byte is replaced and skipped, so the loop still advances.
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";
      ++in;
      --in_left;
    }
  }
  iconv_close(converter);
  return out;
}

}  // namespace

TContentEncoding DetectEncoding(std::string_view declared, std::string_view bytes, std::size_t& mark_length) {
  mark_length = 0;
  TContentEncoding encoding = TContentEncoding::None;
  if (SameText(declared, "UTF-8") || SameText(declared, "UTF8"))
    encoding = TContentEncoding::Utf8;
  else if (SameText(declared, "UTF-16") || SameText(declared, "UTF16"))
    encoding = TContentEncoding::Utf16LE;
  // Zero bytes outrank the declared name: 41 00 42 00 declared as UTF-8 becomes Utf16LE.
  if (bytes.size() >= 4) {
    auto zero = [&](std::size_t i) { return bytes[i] == '\0'; };
    if (!zero(0) && !zero(2) && zero(1) && zero(3))
      encoding = TContentEncoding::Utf16LE;
    else if (zero(0) && zero(2) && !zero(1) && !zero(3))
      encoding = TContentEncoding::Utf16BE;
  }
  // A mark is tested last because it overrides both earlier guesses.
  if (bytes.substr(0, 2) == "\xFE\xFF") {
    encoding = TContentEncoding::Utf16BE;
    mark_length = 2;
  } else if (bytes.substr(0, 2) == "\xFF\xFE") {
    encoding = TContentEncoding::Utf16LE;
    mark_length = 2;
  } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding = TContentEncoding::Utf8;
    mark_length = 3;
  }
  return encoding;
}

std::string ContentText(TContentEncoding encoding, std::string_view bytes) {
  switch (encoding) {
    // A single malformed sequence makes the whole text read as code page 1250.
    case TContentEncoding::Utf8: return IsWellFormedUtf8(bytes) ? std::string(bytes) : Cp1250Text(bytes);
    case TContentEncoding::Utf16LE: return Utf16Text(bytes, false);
    case TContentEncoding::Utf16BE: return Utf16Text(bytes, true);
    default: return AnsiText(bytes);
  }
}

// Text ends at the first zero byte; without one, find gives npos and substr keeps everything.
std::string AnsiText(std::string_view bytes) { return Utf8OrCp1252(bytes.substr(0, bytes.find('\0'))); }

}  // namespace qv::vantrel
