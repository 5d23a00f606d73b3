/*
 * Turns script values into plain values and texts, and cuts, joins and searches UTF-8 texts by
 * character position. The text functions first turn a character count into a byte offset and then
 * work on bytes, so each cut falls between two characters.
 */
#include "script/ovra/builtin_values.h"

#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"

namespace qv::ovra {

Variant Plain(const Variant& value) {
  const Variant& v = value.Deref();
  // Deref can still leave a by-reference value; VariantCopyInd then fetches what it refers to.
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
  // Moving the start does not shorten the count: from -2 with count 3 still gives the first three
  // characters.
  if (from < 1) from = 1;
  if (count < 1) return {};
  const std::size_t begin = OffsetOf(text, from - 1);
  const std::string_view rest = text.substr(begin);
  return std::string(rest.substr(0, OffsetOf(rest, count)));
}

std::string DeleteChars(std::string_view text, std::int64_t from, std::int64_t count) {
  if (from < 1 || from > CharLength(text) || count < 1) return std::string(text);
  const std::size_t begin = OffsetOf(text, from - 1);
  // The count is measured from begin, not from the start of the text.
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
  // The byte offset becomes a character position: "b" in "añb" lies at byte 3, after two
  // characters, so the answer is 3.
  return at == std::string_view::npos ? 0 : CharLength(text.substr(0, at)) + 1;
}

}  // namespace qv::ovra
