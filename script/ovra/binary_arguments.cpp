/*
 * Converts script arguments to bytes, text or flags, and bytes back to script values. The argument
 * readers work on a copy of the Variant and resolve an object's default property first, so an
 * object can stand in for the value it holds. On the way out, IsWellFormedUtf8 decides whether
 * bytes can be returned as text or need a byte array. CheckKeyAllowed stands apart and guards the
 * use of an empty key.
 */
#include "script/ovra/binary_arguments.h"

#include <cstring>
#include <limits>
#include <memory>

#include "foundation/array_stream.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/stream.h"
#include "script/engine/late_binding.h"

namespace qv::ovra {
namespace {

// The tests run from left to right, so the element type is read only once the array pointer is
// known not to be null.
bool IsByteArray(const Variant& value) {
  return value.IsArray() && !value.IsByRef() && value.parray() != nullptr && value.parray()->ElementType() == VT_UI1;
}

}  // namespace

// The array_like flag tells the caller which form came in: false for text, true for a byte array
// or a stream. A value of an unsupported kind raises `refusal` as the message.
TBinaryValue BinaryArgument(const Variant& argument, TBinaryInput input, const char* refusal) {
  Variant value = argument;
  const GUID stream_iid = IStream::kIID;
  // IStream is named here so that a stream object can still be recognised as one below.
  ResolveDefaultPropertyUntil(value, std::span<const GUID>(&stream_iid, 1));
  TBinaryValue result;
  if (value.IsString()) {
    result.bytes = std::string(value.StrView());
    return result;
  }
  if (IsByteArray(value)) {
    const SafeArray& array = *value.parray();
    result.bytes.assign(static_cast<const char*>(array.Data()), array.ElementCount());
    result.array_like = true;
    return result;
  }
  if (input == TBinaryInput::kTextBytesOrStream) {
    // Empty and Null count as no bytes in this mode only; in other modes they end in the refusal.
    if (value.IsEmpty() || value.IsNull()) return result;
    if (value.IsObject() && value.punkVal() != nullptr && AnswersInterface(value, IStream::kIID)) {
      result.bytes = TArrayStream(value).AsString();
      result.array_like = true;
      return result;
    }
  }
  throw Exception(refusal);
}

std::string TextArgument(const TOvraCall& call, std::size_t i) {
  if (!call.Has(i)) return {};
  Variant value = call.Arg(i);
  ResolveDefaultProperty(value, true);
  // An Empty value reads the same as an argument that was not passed.
  if (value.IsEmpty()) return {};
  if (value.IsString()) return std::string(value.StrView());
  return value.ToString();
}

bool BooleanArgument(const TOvraCall& call, std::size_t i, bool absent) {
  // `absent` stands in only for an argument not passed; one that is passed goes through ToBool,
  // even when Empty.
  if (!call.Has(i)) return absent;
  Variant value = call.Arg(i);
  ResolveDefaultProperty(value, true);
  return value.ToBool();
}

Variant ByteArrayResult(std::string_view bytes) {
  // The element count is a ULONG, so a larger size would be cut short by the cast below.
  if (bytes.size() > std::numeric_limits<ULONG>::max()) throw EVariantError(E_OUTOFMEMORY);
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!bytes.empty()) std::memcpy(array->Data(), bytes.data(), bytes.size());
  return Variant::FromArray(std::move(array));
}

Variant TextOrByteArrayResult(std::string_view text_bytes, std::string_view all_bytes) {
  // The two views may differ: `text_bytes` is tested and returned as text, while the fallback
  // array holds `all_bytes`.
  if (IsWellFormedUtf8(text_bytes)) return Variant(text_bytes);
  return ByteArrayResult(all_bytes);
}

bool IsWellFormedUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The first following byte's range depends on the lead byte; the others lie in 80-BF.
    std::size_t length;
    // The narrower limits refuse forms that UTF-8 forbids: E0 80 80 fails because 80 is below A0,
    // and ED A0 80 because A0 is above 9F.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 could only start overlong forms, and 80 to BF are continuation bytes, so none of
    // them may lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
      return false;
    }
    // A character cut off at the end is refused: E2 82 leaves 2 bytes where 3 are needed. This
    // check also keeps the reads below within the text.
    if (n - i < length) return false;
    if (p[i + 1] < low || p[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    i += length;
  }
  return true;
}

// Raises access denied for an empty key while a sandboxed script runs; in other cases it does
// nothing.
void CheckKeyAllowed(const TOvraCall& call, std::string_view key) {
  if (key.empty() && call.host.RunningSandboxedScript())
    throw EOleSysError(HResultText(E_ACCESSDENIED), E_ACCESSDENIED);
}

}  // namespace qv::ovra
