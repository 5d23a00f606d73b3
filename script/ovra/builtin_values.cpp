#include "script/ovra/builtin_values.h"

#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"

namespace qv::ovra {

Variant Plain(const Variant& value) {
  const Variant& v = value.Deref();
  if (!v.IsByRef()) return v;
  Variant plain;
  CheckVariantResult(VariantCopyInd(plain, v));
  return plain;
}

Variant Resolved(const Variant& value, bool nil_as_null) {
  Variant v = Plain(value);
  ResolveDefaultProperty(v, nil_as_null);
  return v;
}

std::string TextArg(const Variant& value) { return value.Deref().ToString(); }
std::int32_t IntArg(const Variant& value) { return value.Deref().ToInt(); }
double DoubleArg(const Variant& value) { return value.Deref().ToDouble(); }

std::int64_t CharLength(std::string_view text) { return static_cast<std::int64_t>(Utf8CharCount(text)); }

namespace {

std::size_t OffsetOf(std::string_view text, std::int64_t chars) {
  return chars <= 0 ? 0 : Utf8ByteOffset(text, static_cast<std::size_t>(chars));
}

}  // namespace

std::string CopyChars(std::string_view text, std::int64_t from, std::int64_t count) {
  if (from < 1) from = 1;
  if (count < 1) return {};
  const std::size_t begin = OffsetOf(text, from - 1);
  const std::string_view rest = text.substr(begin);
  return std::string(rest.substr(0, OffsetOf(rest, count)));
}

std::string DeleteChars(std::string_view text, std::int64_t from, std::int64_t count) {
  if (from < 1 || from > CharLength(text) || count < 1) return std::string(text);
  const std::size_t begin = OffsetOf(text, from - 1);
  const std::size_t end = begin + OffsetOf(text.substr(begin), count);
  return std::string(text.substr(0, begin)) + std::string(text.substr(end));
}

std::string InsertChars(std::string_view what, std::string_view source, std::int64_t where) {
  const std::size_t at = OffsetOf(source, where - 1);
  return std::string(source.substr(0, at)) + std::string(what) + std::string(source.substr(at));
}

std::int64_t PosOfText(std::string_view what, std::string_view text) {
  if (what.empty()) return 0;
  const std::size_t at = text.find(what);
  return at == std::string_view::npos ? 0 : CharLength(text.substr(0, at)) + 1;
}

std::string Cp1252Char(std::uint8_t code) {
  // Code points of 0x80 .. 0x9F; the page's free codes keep their own number.
  static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                         0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  const char32_t cp = code >= 0x80 && code < 0xA0 ? kHigh[code - 0x80] : code;
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace qv::ovra
