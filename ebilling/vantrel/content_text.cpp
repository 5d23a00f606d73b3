#include "ebilling/vantrel/content_text.h"

#include <iconv.h>

#include <cerrno>

#include "platform/rtl/text.h"

namespace qv::vantrel {

namespace {

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Utf16Text(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t count = bytes.size() / 2;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(bytes[2 * i]), b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Code page 1250 through the C library's converter; a byte it cannot map becomes U+FFFD.
std::string Cp1250Text(std::string_view bytes) {
  iconv_t converter = iconv_open("UTF-8", "CP1250");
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

bool IsUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    int more;
    std::uint32_t value;
    if (c < 0x80) {
      ++p;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1;
      value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
      value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3;
      value = c & 0x07;
    } else {
      return false;
    }
    if (end - p < more + 1) return false;
    for (int i = 1; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      value = value << 6 | (p[i] & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (value < kMin[more] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    p += more + 1;
  }
  return true;
}

TContentEncoding DetectEncoding(std::string_view declared, std::string_view bytes, std::size_t& mark_length) {
  mark_length = 0;
  TContentEncoding encoding = TContentEncoding::None;
  if (SameText(declared, "UTF-8") || SameText(declared, "UTF8"))
    encoding = TContentEncoding::Utf8;
  else if (SameText(declared, "UTF-16") || SameText(declared, "UTF16"))
    encoding = TContentEncoding::Utf16LE;
  if (bytes.size() >= 4) {
    auto zero = [&](std::size_t i) { return bytes[i] == '\0'; };
    if (!zero(0) && !zero(2) && zero(1) && zero(3))
      encoding = TContentEncoding::Utf16LE;
    else if (zero(0) && zero(2) && !zero(1) && !zero(3))
      encoding = TContentEncoding::Utf16BE;
  }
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
    case TContentEncoding::Utf8: return IsUtf8(bytes) ? std::string(bytes) : Cp1250Text(bytes);
    case TContentEncoding::Utf16LE: return Utf16Text(bytes, false);
    case TContentEncoding::Utf16BE: return Utf16Text(bytes, true);
    default: return AnsiText(bytes);
  }
}

std::string AnsiText(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  if (IsUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) out += Cp1252Char(static_cast<std::uint8_t>(c));
  return out;
}

}  // namespace qv::vantrel
