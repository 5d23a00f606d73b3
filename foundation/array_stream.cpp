#include "foundation/array_stream.h"

#include <cstring>
#include <limits>
#include <optional>

#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/stream.h"
#include "platform/rtl/unicode_text.h"

namespace qv {
namespace {

constexpr char16_t kReplacementChar = 0xFFFD;

bool IsHighSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

std::string_view UpToNul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

void AppendUnit(std::u16string& out, std::uint32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (cp >> 10));
    out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
  }
}

// The code point of a well-formed four-byte sequence at `p` (at least four bytes there), or
// nothing when it is none.
std::optional<std::uint32_t> FourByteCodePoint(const unsigned char* p) {
  if (p[0] < 0xF0 || p[0] > 0xF4 || !IsContinuation(p[1]) || !IsContinuation(p[2]) || !IsContinuation(p[3]))
    return std::nullopt;
  const std::uint32_t cp = (std::uint32_t{p[0] & 0x07u} << 18) | (std::uint32_t{p[1] & 0x3Fu} << 12) |
                           (std::uint32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
  if (cp < 0x10000 || cp > 0x10FFFF) return std::nullopt;
  return cp;
}

// The text's own UTF-8 as UTF-16 for writing it out: the standard decoding, each byte that
// starts no valid sequence becoming U+FFFD.
std::u16string TextToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    std::uint32_t cp = kReplacementChar;
    std::size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && IsContinuation(p[i + 1])) {
      cp = (std::uint32_t{b & 0x1Fu} << 6) | (p[i + 1] & 0x3Fu);
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF && i + 2 < n && IsContinuation(p[i + 1]) && IsContinuation(p[i + 2])) {
      const std::uint32_t v =
          (std::uint32_t{b & 0x0Fu} << 12) | (std::uint32_t{p[i + 1] & 0x3Fu} << 6) | (p[i + 2] & 0x3Fu);
      if (v >= 0x800 && !IsHighSurrogate(v) && !IsLowSurrogate(v)) {
        cp = v;
        len = 3;
      }
    } else if (i + 3 < n) {
      if (const auto v = FourByteCodePoint(p + i)) {
        cp = *v;
        len = 4;
      }
    }
    AppendUnit(out, cp);
    i += len;
  }
  return out;
}

// UTF-16 units as the program's text: pairs become their character, a lone surrogate the
// default character "?"; with `stop_at_nul` the text ends at its first NUL.
std::string Utf16ToText(std::u16string_view units, bool stop_at_nul) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t u = units[i];
    if (u == 0 && stop_at_nul) break;
    if (IsHighSurrogate(u) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      out += '?';
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

// The strict decoder of DecodeText: bytes 00-7F are characters; a lead byte 80-EF and F8-FF
// takes one following byte, or two when its bit 0x20 is set; F0-F7 take three. Every
// following byte must be there and lie in 80-BF, else the whole input is refused. Overlong
// forms are accepted (the value is the low 16 bits of what the bytes assemble); a four-byte
// sequence gives its surrogate pair and is refused beyond U+10FFFF.
std::optional<std::u16string> DecodeUtf8Strict(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = p[i++];
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      continue;
    }
    const bool four = lead >= 0xF0 && lead <= 0xF7;
    const std::size_t following = four ? 3 : ((lead & 0x20) ? 2 : 1);
    if (n - i < following) return std::nullopt;
    std::uint32_t value = four ? (lead & 0x07u) : (lead & 0x3Fu);
    for (std::size_t k = 0; k < following; ++k) {
      const unsigned char b = p[i++];
      if (!IsContinuation(b)) return std::nullopt;
      value = (value << 6) | (b & 0x3Fu);
    }
    if (four && value >= 0x10000) {
      if (value > 0x10FFFF) return std::nullopt;
      AppendUnit(out, value);
    } else {
      out += static_cast<char16_t>(value & 0xFFFF);
    }
  }
  return out;
}

}  // namespace

std::u16string Utf8ToWideString(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = p[i];
    if (lead >= 0xF0 && lead <= 0xF4 && n - i >= 4) {
      if (const auto cp = FourByteCodePoint(p + i)) {
        AppendUnit(out, *cp);
        i += 4;
        continue;
      }
    }
    const std::size_t following = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : 4;
    std::uint32_t value = following == 0 ? lead : (lead & 0x3Fu);
    ++i;
    for (std::size_t k = 0; k < following; ++k) {
      const unsigned char b = i < n ? p[i] : 0;  // missing bytes count as zero
      ++i;
      value = (value << 6) | (b & 0x3Fu);
    }
    out += static_cast<char16_t>(value & 0xFFFF);
  }
  return out;
}

std::string WideStringToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t u = text[i];
    if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
      ++i;
    } else {
      AppendUtf8(out, u);  // a lone surrogate is encoded by itself, in three bytes
    }
  }
  return out;
}

// ---- TArrayStream ----

TArrayStream::TArrayStream(const Variant& value) { LoadFromVariant(value); }

void TArrayStream::LoadFromVariant(const Variant& value) {
  Clear();
  Variant target;
  const Variant* deref = &value.Deref();
  if (deref->IsByRef()) {
    CheckVariantResult(VariantCopyInd(target, *deref));
    deref = &target;
  }
  const Variant& v = *deref;
  if (v.IsArray()) {
    const SafeArray* array = v.parray();
    if (!array || array->Dims() == 0) return;
    switch (array->ElementType()) {
      case VT_VARIANT:
      case VT_BSTR:
      case VT_DISPATCH:
      case VT_UNKNOWN:
        // Their elements are references into memory: raw bytes of them mean nothing to a
        // reader and would hand out addresses of this process.
        throw EVariantError(DISP_E_TYPEMISMATCH);
      default: break;
    }
    const SAFEARRAYBOUND first = array->Bound(1);
    const std::size_t available = array->ElementCount() * array->ElementSize();
    const std::size_t count = std::min<std::size_t>(first.cElements, available);
    WriteBuffer(array->Data(), static_cast<std::int64_t>(count));
  } else if (v.vt() == VT_BSTR) {
    const std::string_view text = v.StrView();
    WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  } else if (v.vt() == VT_UNKNOWN || v.vt() == VT_DISPATCH) {
    IUnknown* object = v.punkVal();
    if (!object) return;
    ComPtr<IStream> stream;
    OleCheck(object->QueryInterface(IStream::kIID, stream.PutVoid()));
    const std::vector<std::uint8_t> bytes = ReadAllBytes(stream.Get());
    WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
}

Variant TArrayStream::ToVariant() const {
  const std::int64_t size = Size();
  if (size > std::numeric_limits<ULONG>::max()) throw EVariantError(E_OUTOFMEMORY);
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_UI1, 0, static_cast<ULONG>(size));
  if (size > 0) std::memcpy(array->Data(), Memory(), static_cast<std::size_t>(size));
  return Variant::FromArray(std::move(array));
}

std::string TArrayStream::AsString() const {
  return std::string(static_cast<const char*>(Memory()), static_cast<std::size_t>(Size()));
}

std::string TArrayStream::AsText() const { return std::string(UpToNul(AsString())); }

bool TArrayStream::EncodeText(std::string_view text, std::string& bytes) const {
  bytes.clear();
  if (text.empty()) return false;
  switch (encoding_) {
    case teAnsi: bytes.assign(text); break;
    case teUtf8:
      // The program's text is UTF-8 already: up to the first NUL it is written as it is.
      bytes.assign(UpToNul(text));
      break;
    case teUtf16LE: {
      const std::u16string units = TextToUtf16(UpToNul(text));
      bytes.reserve(units.size() * 2);
      for (const char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
      }
      break;
    }
    default: break;
  }
  return !bytes.empty();
}

void TArrayStream::WriteText(std::string_view text) {
  std::string bytes;
  if (EncodeText(text, bytes)) WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

std::string TArrayStream::DecodeText(std::string_view bytes) const {
  switch (encoding_) {
    case teUtf8: {
      const auto units = DecodeUtf8Strict(bytes);
      return units ? Utf16ToText(*units, true) : std::string();
    }
    case teUtf16LE: {
      std::u16string units;
      units.reserve((bytes.size() + 1) / 2);
      for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(bytes[i]);
        const auto hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
        units += static_cast<char16_t>(lo | (hi << 8));
      }
      return Utf16ToText(units, false);
    }
    default: return std::string(bytes);
  }
}

}  // namespace qv
