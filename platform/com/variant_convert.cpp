#include "platform/com/variant_convert.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/com/date_text.h"
#include "platform/com/decimal_math.h"
#include "platform/com/number_text.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_access.h"
#include "platform/com/variant_object.h"
#include "platform/rtl/text.h"

namespace qv {

using number_text::DecimalDigits;

namespace {

// ---------------------------------------------------------------------------------------------
// A number read from any numeric kind, without loss.

struct Num {
  enum Kind { kInt, kUInt, kReal, kCy, kDec } kind = kInt;
  std::int64_t i = 0;   // kInt, and kCy as the scaled amount
  std::uint64_t u = 0;  // kUInt (only values above INT64_MAX)
  double r = 0;         // kReal
  Decimal d;            // kDec
  bool single = false;  // kReal that came from a VT_R4 (7 significant digits as text and Decimal)
};

bool IsUnsignedKind(VARTYPE vt) {
  return vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UINT || vt == VT_UI8;
}

// The width in bytes of an integer kind.
int WidthOf(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2: return 2;
    case VT_I8:
    case VT_UI8: return 8;
    default: return 4;
  }
}

// The range of an integer kind.
void RangeOf(VARTYPE vt, std::int64_t& min, std::uint64_t& max) {
  switch (vt) {
    case VT_I1: min = INT8_MIN, max = INT8_MAX; return;
    case VT_UI1: min = 0, max = UINT8_MAX; return;
    case VT_I2: min = INT16_MIN, max = INT16_MAX; return;
    case VT_UI2: min = 0, max = UINT16_MAX; return;
    case VT_I4:
    case VT_INT: min = INT32_MIN, max = INT32_MAX; return;
    case VT_UI4:
    case VT_UINT: min = 0, max = UINT32_MAX; return;
    case VT_I8: min = INT64_MIN, max = INT64_MAX; return;
    default: min = 0, max = UINT64_MAX; return;
  }
}

// A Variant of integer kind `vt` from an exact integer value; DISP_E_OVERFLOW outside its range.
HRESULT MakeInteger(VARTYPE vt, bool negative_big, std::int64_t value, std::uint64_t big, Variant& out) {
  std::int64_t min;
  std::uint64_t max;
  RangeOf(vt, min, max);
  if (negative_big) return DISP_E_OVERFLOW;
  if (big != 0) {  // above INT64_MAX
    if (big > max) return DISP_E_OVERFLOW;
    out = Variant::FromInt(vt, static_cast<std::int64_t>(big));
    return S_OK;
  }
  if (value < min || (value >= 0 && static_cast<std::uint64_t>(value) > max)) return DISP_E_OVERFLOW;
  out = Variant::FromInt(vt, value);
  return S_OK;
}

HRESULT NumToInteger(const Num& n, VARTYPE vt, Variant& out) {
  switch (n.kind) {
    case Num::kInt: return MakeInteger(vt, false, n.i, 0, out);
    case Num::kUInt: return MakeInteger(vt, false, 0, n.u, out);
    case Num::kReal: {
      if (vt == VT_UI8 && n.r >= 9223372036854775808.0) {
        const double r = std::nearbyint(n.r);
        if (!(r < 18446744073709551616.0)) return DISP_E_OVERFLOW;
        return MakeInteger(vt, false, 0, static_cast<std::uint64_t>(r), out);
      }
      std::int64_t v;
      if (!number_text::RoundHalfEven(n.r, v)) return DISP_E_OVERFLOW;
      return MakeInteger(vt, false, v, 0, out);
    }
    case Num::kCy: {
      const bool negative = n.i < 0;
      const unsigned __int128 magnitude = negative ? -static_cast<__int128>(n.i) : n.i;
      auto whole = static_cast<std::int64_t>(magnitude / Currency::kScale);
      const auto rest = static_cast<std::int64_t>(magnitude % Currency::kScale);
      if (rest > Currency::kScale / 2 || (rest == Currency::kScale / 2 && (whole & 1) != 0)) ++whole;
      return MakeInteger(vt, false, negative ? -whole : whole, 0, out);
    }
    case Num::kDec: {
      __int128 whole;
      const HRESULT hr = decimal_math::ToScaled(n.d, 0, whole);
      if (FAILED(hr)) return hr;
      if (whole > INT64_MAX) {
        if (whole > static_cast<__int128>(UINT64_MAX)) return DISP_E_OVERFLOW;
        return MakeInteger(vt, false, 0, static_cast<std::uint64_t>(whole), out);
      }
      if (whole < INT64_MIN) return DISP_E_OVERFLOW;
      return MakeInteger(vt, false, static_cast<std::int64_t>(whole), 0, out);
    }
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT NumToDouble(const Num& n, double& out) {
  switch (n.kind) {
    case Num::kInt: out = static_cast<double>(n.i); return S_OK;
    case Num::kUInt: out = static_cast<double>(n.u); return S_OK;
    case Num::kReal: out = n.r; return S_OK;
    case Num::kCy: return VarR8FromCy(Currency::FromScaled(n.i), out);
    case Num::kDec: return VarR8FromDec(n.d, out);
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT NumToCurrency(const Num& n, Currency& out) {
  switch (n.kind) {
    case Num::kInt: return VarCyFromI8(n.i, out);
    case Num::kUInt: return DISP_E_OVERFLOW;
    case Num::kReal: return VarCyFromR8(n.r, out);
    case Num::kCy: out = Currency::FromScaled(n.i); return S_OK;
    case Num::kDec: return VarCyFromDec(n.d, out);
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT NumToDecimal(const Num& n, Decimal& out) {
  switch (n.kind) {
    case Num::kInt: return VarDecFromI8(n.i, out);
    case Num::kUInt: return VarDecFromUI8(n.u, out);
    case Num::kReal: {
      if (!std::isfinite(n.r)) return DISP_E_OVERFLOW;
      const DecimalDigits digits = number_text::FromDouble(n.r, n.single ? 7 : 15);
      return decimal_math::FromDigits(digits, out);
    }
    case Num::kCy: return VarDecFromCy(Currency::FromScaled(n.i), out);
    case Num::kDec: out = n.d; return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

bool NumIsZero(const Num& n) {
  switch (n.kind) {
    case Num::kInt:
    case Num::kCy: return n.i == 0;
    case Num::kUInt: return n.u == 0;
    case Num::kReal: return n.r == 0;
    case Num::kDec: return n.d.IsZero();
  }
  return true;
}

HRESULT NumToText(const Num& n, const TFormatSettings& fs, std::string& out) {
  switch (n.kind) {
    case Num::kInt: out = std::to_string(n.i); return S_OK;
    case Num::kUInt: out = std::to_string(n.u); return S_OK;
    case Num::kReal: out = number_text::FormatGeneral(n.r, n.single ? 7 : 15, fs.DecimalSeparator); return S_OK;
    case Num::kCy: {
      BStr text;
      const HRESULT hr = VarBstrFromCy(Currency::FromScaled(n.i), fs, text);
      out = text.str();
      return hr;
    }
    case Num::kDec: {
      BStr text;
      const HRESULT hr = VarBstrFromDec(n.d, fs, text);
      out = text.str();
      return hr;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

// Exact numbers from text: integers, Currency and Decimal round the digits themselves.
HRESULT DigitsToNum(const DecimalDigits& digits, VARTYPE target, Num& n) {
  if (IsIntegerVarType(target)) {
    if (target == VT_UI8 && !digits.negative) {
      // Beyond INT64_MAX through a Decimal, which holds every 64-bit value.
      n.kind = Num::kDec;
      return decimal_math::FromDigits(digits, n.d);
    }
    n.kind = Num::kInt;
    return number_text::ToInt64(digits, 0, n.i);
  }
  if (target == VT_CY) {
    n.kind = Num::kCy;
    return number_text::ToInt64(digits, 4, n.i);
  }
  if (target == VT_DECIMAL) {
    n.kind = Num::kDec;
    return decimal_math::FromDigits(digits, n.d);
  }
  n.kind = Num::kReal;
  return number_text::ToDouble(digits, n.r);
}

// The number a scalar of numeric kind holds; false for a kind that is not numeric.
bool ReadNum(const Variant& v, Num& n) {
  const auto& p = VariantAccess::Payload(v);
  switch (v.vt()) {
    case VT_I1: n.kind = Num::kInt, n.i = p.cVal; return true;
    case VT_UI1: n.kind = Num::kInt, n.i = p.bVal; return true;
    case VT_I2: n.kind = Num::kInt, n.i = p.iVal; return true;
    case VT_UI2: n.kind = Num::kInt, n.i = p.uiVal; return true;
    case VT_I4:
    case VT_INT: n.kind = Num::kInt, n.i = p.lVal; return true;
    case VT_UI4:
    case VT_UINT: n.kind = Num::kInt, n.i = p.ulVal; return true;
    case VT_I8: n.kind = Num::kInt, n.i = p.llVal; return true;
    case VT_UI8:
      if (p.ullVal > static_cast<std::uint64_t>(INT64_MAX)) {
        n.kind = Num::kUInt, n.u = p.ullVal;
      } else {
        n.kind = Num::kInt, n.i = static_cast<std::int64_t>(p.ullVal);
      }
      return true;
    case VT_R4: n.kind = Num::kReal, n.r = p.fltVal, n.single = true; return true;
    case VT_R8: n.kind = Num::kReal, n.r = p.dblVal; return true;
    case VT_DATE: n.kind = Num::kReal, n.r = p.date; return true;
    case VT_CY: n.kind = Num::kCy, n.i = p.cyVal; return true;
    case VT_DECIMAL: n.kind = Num::kDec, n.d = v.decVal(); return true;
    default: return false;
  }
}

HRESULT MakeFromNum(const Num& n, VARTYPE vt, const TFormatSettings& fs, Variant& out) {
  if (IsIntegerVarType(vt)) return NumToInteger(n, vt, out);
  switch (vt) {
    case VT_R8: {
      double d;
      const HRESULT hr = NumToDouble(n, d);
      if (SUCCEEDED(hr)) out = Variant(d);
      return hr;
    }
    case VT_R4: {
      double d;
      const HRESULT hr = NumToDouble(n, d);
      if (FAILED(hr)) return hr;
      if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
        // Values that round to FLT_MAX still fit.
        if (std::fabs(d) >= static_cast<double>(FLT_MAX) * (1 + FLT_EPSILON / 2)) return DISP_E_OVERFLOW;
      }
      out = Variant(static_cast<float>(d));
      return S_OK;
    }
    case VT_DATE: {
      double d;
      const HRESULT hr = NumToDouble(n, d);
      if (FAILED(hr)) return hr;
      if (!(d >= date_text::kMinDate && d <= date_text::kMaxDate)) return DISP_E_OVERFLOW;
      out = Variant::FromDate(d);
      return S_OK;
    }
    case VT_CY: {
      Currency c;
      const HRESULT hr = NumToCurrency(n, c);
      if (SUCCEEDED(hr)) out = Variant(c);
      return hr;
    }
    case VT_DECIMAL: {
      Decimal d;
      const HRESULT hr = NumToDecimal(n, d);
      if (SUCCEEDED(hr)) out = Variant(d);
      return hr;
    }
    case VT_BOOL: out = Variant(!NumIsZero(n)); return S_OK;
    case VT_BSTR:
    case VT_STRING: {
      std::string text;
      const HRESULT hr = NumToText(n, fs, text);
      if (FAILED(hr)) return hr;
      out = vt == VT_BSTR ? Variant(text) : Variant::FromNativeString(text);
      return S_OK;
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

Variant MakeText(VARTYPE vt, std::string_view text) {
  return vt == VT_STRING ? Variant::FromNativeString(text) : Variant(BStr(text));
}

bool IsKnownScalar(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_STRING: return true;
    default: return false;
  }
}

HRESULT ChangeArray(const Variant& v, const TFormatSettings& fs, std::uint16_t flags, VARTYPE vt, Variant& out);

// The conversion of a value that is not by reference; `out` is a fresh Empty value.
HRESULT Convert(const Variant& v, const TFormatSettings& fs, std::uint16_t flags, VARTYPE vt, Variant& out, int depth) {
  const VARTYPE from = v.vt();
  if (from == VT_DECIMAL && vt != VT_VARIANT && !v.decVal().IsValid()) return E_INVALIDARG;
  if (from == vt) {
    out = v;
    return S_OK;
  }
  if (vt == VT_VARIANT) {
    out = v;
    return S_OK;
  }
  if ((vt & VT_BYREF) != 0 || (!IsKnownScalar(vt & VT_TYPEMASK))) return DISP_E_BADVARTYPE;
  if ((from & VT_ARRAY) || (vt & VT_ARRAY)) return ChangeArray(v, fs, flags, vt, out);
  if (!IsKnownScalar(from)) return DISP_E_BADVARTYPE;

  // Objects: their own kinds, else their default value.
  if (from == VT_DISPATCH || from == VT_UNKNOWN) {
    IUnknown* object = VariantAccess::Payload(v).punkVal;
    if (vt == VT_UNKNOWN) {
      out = Variant(object);
      return S_OK;
    }
    if (vt == VT_DISPATCH) {
      IDispatch* dispatch = nullptr;
      const HRESULT hr = QueryDispatch(object, dispatch);
      if (FAILED(hr)) return hr;
      out = Variant(dispatch);
      ReleaseDispatch(dispatch);
      return S_OK;
    }
    if ((flags & VARIANT_NOVALUEPROP) != 0 || object == nullptr || depth > 8) return DISP_E_TYPEMISMATCH;
    Variant value;
    if (FAILED(ObjectDefaultValue(object, value))) return DISP_E_TYPEMISMATCH;
    const Variant& inner = value.Deref();
    if (inner.vt() == vt) {
      out = inner;
      return S_OK;
    }
    return Convert(inner, fs, flags, vt, out, depth + 1);
  }

  // Any value but an Error becomes Null or Empty; an Error converts to nothing but Error.
  switch (vt) {
    case VT_NULL:
    case VT_EMPTY:
      if (from == VT_ERROR) return DISP_E_TYPEMISMATCH;
      out = vt == VT_NULL ? Variant::Null() : Variant();
      return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_ERROR: return DISP_E_TYPEMISMATCH;
    default: break;
  }

  switch (from) {
    case VT_NULL: return DISP_E_TYPEMISMATCH;
    case VT_EMPTY:
      if (vt == VT_BSTR || vt == VT_STRING) {
        out = MakeText(vt, "");
        return S_OK;
      }
      return MakeFromNum(Num{}, vt, fs, out);
    case VT_ERROR: return DISP_E_TYPEMISMATCH;
    case VT_BOOL: {
      // A Boolean is a 16-bit integer: True is -1, but any other value is kept as it is.
      const VARIANT_BOOL value = VariantAccess::Payload(v).boolVal;
      if (vt == VT_BSTR || vt == VT_STRING) {
        if (flags & VARIANT_ALPHABOOL) {
          out = MakeText(vt, value != 0 ? "True" : "False");
        } else {
          out = MakeText(vt, std::to_string(value));
        }
        return S_OK;
      }
      if (IsUnsignedKind(vt) && value < 0) {
        // The bits as the target's width sees them: True is all bits set.
        out = Variant::FromInt(vt, value);
        return S_OK;
      }
      Num n;
      // A Decimal knows only True and False: any other value is True, -1.
      n.i = vt == VT_DECIMAL && value != 0 ? -1 : value;
      return MakeFromNum(n, vt, fs, out);
    }
    case VT_BSTR:
    case VT_STRING: {
      const std::string_view text = v.StrView();
      if (vt == VT_BSTR || vt == VT_STRING) {
        out = MakeText(vt, text);
        return S_OK;
      }
      if (vt == VT_BOOL) {
        VARIANT_BOOL b;
        const HRESULT hr = VarBoolFromStr(text, fs, b);
        if (SUCCEEDED(hr)) out = Variant(b != 0);
        return hr;
      }
      if (vt == VT_DATE) {
        DATE d;
        const HRESULT hr = VarDateFromStr(text, fs, 0, d);
        if (SUCCEEDED(hr)) out = Variant::FromDate(d);
        return hr;
      }
      DecimalDigits digits;
      HRESULT hr = number_text::Parse(text, fs, digits);
      if (FAILED(hr)) return hr;
      Num n;
      hr = DigitsToNum(digits, vt, n);
      if (FAILED(hr)) return hr;
      return MakeFromNum(n, vt, fs, out);
    }
    case VT_DATE:
      if (vt == VT_BSTR || vt == VT_STRING) {
        BStr text;
        const HRESULT hr = VarBstrFromDate(VariantAccess::Payload(v).date, fs, 0, text);
        if (SUCCEEDED(hr)) out = MakeText(vt, text.view());
        return hr;
      }
      break;
    default: break;
  }
  if (IsIntegerVarType(from) && IsIntegerVarType(vt) && WidthOf(from) == WidthOf(vt)) {
    // Signed and unsigned kinds of one width share their bits: I1 -1 is UI1 255.
    out = Variant::FromInt(vt, static_cast<std::int64_t>(VariantAccess::Payload(v).ullVal));
    return S_OK;
  }
  Num n;
  if (!ReadNum(v, n)) return DISP_E_TYPEMISMATCH;
  return MakeFromNum(n, vt, fs, out);
}

HRESULT ChangeArray(const Variant& v, const TFormatSettings& fs, std::uint16_t flags, VARTYPE vt, Variant& out) {
  const VARTYPE from = v.vt();
  // Byte arrays and strings convert into each other byte for byte.
  if (from == (VT_ARRAY | VT_UI1) && (vt == VT_BSTR || vt == VT_STRING)) {
    const SafeArray* a = v.parray();
    if (a == nullptr) {
      out = MakeText(vt, "");
      return S_OK;
    }
    if (a->Dims() != 1) return DISP_E_TYPEMISMATCH;
    out = MakeText(vt, std::string_view(static_cast<const char*>(a->Data()), a->ElementCount()));
    return S_OK;
  }
  if ((from == VT_BSTR || from == VT_STRING) && vt == (VT_ARRAY | VT_UI1)) {
    const std::string_view text = v.StrView();
    std::unique_ptr<SafeArray> a = SafeArray::CreateVector(VT_UI1, 0, static_cast<ULONG>(text.size()));
    if (!text.empty()) std::memcpy(a->Data(), text.data(), text.size());
    out = Variant::FromArray(std::move(a));
    return S_OK;
  }
  if (!(from & VT_ARRAY) || !(vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  const VARTYPE element = vt & VT_TYPEMASK;
  if (SafeArrayElementSize(element) == 0) return DISP_E_BADVARTYPE;
  const SafeArray* a = v.parray();
  if (a == nullptr) {
    Variant empty;
    VariantAccess::Set(empty, vt).parray = nullptr;
    out = std::move(empty);
    return S_OK;
  }
  std::vector<SAFEARRAYBOUND> bounds(a->Dims());
  for (unsigned d = 1; d <= a->Dims(); ++d) bounds[d - 1] = a->Bound(d);
  std::unique_ptr<SafeArray> result;
  HRESULT hr = SafeArray::Create(element, bounds, result);
  if (FAILED(hr)) return hr;
  const auto* from_bytes = static_cast<const unsigned char*>(a->Data());
  auto* to_bytes = static_cast<unsigned char*>(result->Data());
  for (std::size_t i = 0; i < a->ElementCount(); ++i) {
    Variant item;
    hr = VariantAccess::Load(a->ElementType(), from_bytes + i * a->ElementSize(), item);
    if (FAILED(hr)) return hr;
    Variant converted;
    hr = Convert(item.Deref(), fs, flags, element, converted, 0);
    if (FAILED(hr)) return hr;
    hr = VariantAccess::Store(element, to_bytes + i * result->ElementSize(), std::move(converted));
    if (FAILED(hr)) return hr;
  }
  out = Variant::FromArray(std::move(result));
  return S_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

HRESULT VariantChangeTypeEx(Variant& dest, const Variant& source, const TFormatSettings& locale, std::uint16_t flags,
                            VARTYPE vt) {
  try {
    const Variant* v = &source;
    Variant loaded;
    if (source.IsByRef()) {
      if (source.byref() == nullptr) return E_INVALIDARG;
      v = &source.Deref();
      if (v->IsByRef()) {
        const HRESULT hr = VariantCopyInd(loaded, *v);
        if (FAILED(hr)) return hr;
        v = &loaded;
      }
    }
    Variant result;
    const HRESULT hr = Convert(*v, locale, flags, vt, result, 0);
    if (FAILED(hr)) return hr;
    dest = std::move(result);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const EVariantError& e) {
    return e.ErrorCode();
  }
}

HRESULT VariantChangeType(Variant& dest, const Variant& source, std::uint16_t flags, VARTYPE vt) {
  return VariantChangeTypeEx(dest, source, FormatSettings(), flags, vt);
}

Variant ChangeType(const Variant& source, VARTYPE vt, const TFormatSettings& locale, std::uint16_t flags) {
  Variant result;
  const HRESULT hr = VariantChangeTypeEx(result, source, locale, flags, vt);
  if (SUCCEEDED(hr)) return result;
  const std::string from = VarTypeAsText(source.Deref().vt());
  const std::string to = VarTypeAsText(vt);
  if (hr == DISP_E_TYPEMISMATCH)
    throw EVariantError(hr, "Could not convert variant of type (" + from + ") into type (" + to + ")");
  if (hr == DISP_E_OVERFLOW)
    throw EVariantError(hr, "Overflow while converting variant of type (" + from + ") into type (" + to + ")");
  throw EVariantError(hr);
}

Variant ChangeType(const Variant& source, VARTYPE vt) { return ChangeType(source, vt, FormatSettings()); }

// ---------------------------------------------------------------------------------------------
// Scalar conversions.

HRESULT VarR8FromStr(std::string_view text, const TFormatSettings& locale, double& result) {
  DecimalDigits digits;
  const HRESULT hr = number_text::Parse(text, locale, digits);
  if (FAILED(hr)) return hr;
  return number_text::ToDouble(digits, result);
}

HRESULT VarI8FromStr(std::string_view text, const TFormatSettings& locale, std::int64_t& result) {
  DecimalDigits digits;
  const HRESULT hr = number_text::Parse(text, locale, digits);
  if (FAILED(hr)) return hr;
  return number_text::ToInt64(digits, 0, result);
}

HRESULT VarI4FromStr(std::string_view text, const TFormatSettings& locale, std::int32_t& result) {
  std::int64_t v;
  const HRESULT hr = VarI8FromStr(text, locale, v);
  if (FAILED(hr)) return hr;
  if (v < INT32_MIN || v > INT32_MAX) return DISP_E_OVERFLOW;
  result = static_cast<std::int32_t>(v);
  return S_OK;
}

HRESULT VarCyFromStr(std::string_view text, const TFormatSettings& locale, Currency& result) {
  DecimalDigits digits;
  HRESULT hr = number_text::Parse(text, locale, digits);
  if (FAILED(hr)) return hr;
  std::int64_t scaled;
  hr = number_text::ToInt64(digits, 4, scaled);
  if (SUCCEEDED(hr)) result = Currency::FromScaled(scaled);
  return hr;
}

HRESULT VarDecFromStr(std::string_view text, const TFormatSettings& locale, Decimal& result) {
  DecimalDigits digits;
  const HRESULT hr = number_text::Parse(text, locale, digits);
  if (FAILED(hr)) return hr;
  return decimal_math::FromDigits(digits, result);
}

HRESULT VarBoolFromStr(std::string_view text, const TFormatSettings& locale, VARIANT_BOOL& result) {
  const std::string trimmed = Trim(text);
  // "#TRUE#" and "#FALSE#" are read too, in exactly this spelling.
  if (trimmed == "#TRUE#") {
    result = VARIANT_TRUE;
    return S_OK;
  }
  if (trimmed == "#FALSE#") {
    result = VARIANT_FALSE;
    return S_OK;
  }
  if (SameText(trimmed, "True")) {
    result = VARIANT_TRUE;
    return S_OK;
  }
  if (SameText(trimmed, "False")) {
    result = VARIANT_FALSE;
    return S_OK;
  }
  DecimalDigits digits;
  const HRESULT hr = number_text::Parse(trimmed, locale, digits);
  if (FAILED(hr)) return hr;
  result = digits.digits.empty() ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT VarDateFromStr(std::string_view text, const TFormatSettings& locale, ULONG flags, DATE& result) {
  return date_text::Parse(text, locale, (flags & VAR_TIMEVALUEONLY) != 0, (flags & VAR_DATEVALUEONLY) != 0, result);
}

HRESULT VarBstrFromR8(double value, const TFormatSettings& locale, BStr& result) {
  result = BStr(number_text::FormatGeneral(value, 15, locale.DecimalSeparator));
  return S_OK;
}

HRESULT VarBstrFromR4(float value, const TFormatSettings& locale, BStr& result) {
  result = BStr(number_text::FormatGeneral(value, 7, locale.DecimalSeparator));
  return S_OK;
}

HRESULT VarBstrFromCy(Currency value, const TFormatSettings& locale, BStr& result) {
  const bool negative = value.int64 < 0;
  const unsigned __int128 magnitude = negative ? -static_cast<__int128>(value.int64) : value.int64;
  result = BStr(number_text::FormatScaled(negative, magnitude, 4, locale.DecimalSeparator));
  return S_OK;
}

HRESULT VarBstrFromDec(const Decimal& value, const TFormatSettings& locale, BStr& result) {
  if (!value.IsValid()) return E_INVALIDARG;
  result = BStr(number_text::FormatScaled(value.IsNegative(), decimal_math::Mantissa(value), value.scale,
                                          locale.DecimalSeparator));
  return S_OK;
}

HRESULT VarBstrFromDate(DATE value, const TFormatSettings& locale, ULONG flags, BStr& result) {
  std::string text;
  const HRESULT hr =
      date_text::Format(value, locale, (flags & VAR_TIMEVALUEONLY) != 0, (flags & VAR_DATEVALUEONLY) != 0, text);
  if (SUCCEEDED(hr)) result = BStr(text);
  return hr;
}

HRESULT VarBstrFromBool(VARIANT_BOOL value, std::uint16_t, BStr& result) {
  result = BStr(value != 0 ? "True" : "False");
  return S_OK;
}

HRESULT VarCyFromR8(double value, Currency& result) {
  std::int64_t scaled;
  if (!number_text::RoundHalfEven(value * Currency::kScale, scaled)) return DISP_E_OVERFLOW;
  result = Currency::FromScaled(scaled);
  return S_OK;
}

HRESULT VarR8FromCy(Currency value, double& result) {
  result = static_cast<double>(value.int64) / Currency::kScale;
  return S_OK;
}

HRESULT VarCyFromI8(std::int64_t value, Currency& result) {
  if (value > INT64_MAX / Currency::kScale || value < INT64_MIN / Currency::kScale) return DISP_E_OVERFLOW;
  result = Currency::FromScaled(value * Currency::kScale);
  return S_OK;
}

HRESULT VarDecFromR8(double value, Decimal& result) {
  if (!std::isfinite(value)) return DISP_E_OVERFLOW;
  return decimal_math::FromDigits(number_text::FromDouble(value, 15), result);
}

HRESULT VarR8FromDec(const Decimal& value, double& result) {
  if (!value.IsValid()) return E_INVALIDARG;
  DecimalDigits digits;
  digits.negative = value.IsNegative();
  unsigned __int128 m = decimal_math::Mantissa(value);
  while (m != 0) {
    digits.digits.insert(digits.digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  }
  digits.exponent = -value.scale;
  number_text::Normalize(digits);
  return number_text::ToDouble(digits, result);
}

HRESULT VarDecFromI8(std::int64_t value, Decimal& result) {
  result = Decimal{};
  const bool negative = value < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  result.Lo64 = magnitude;
  result.sign = negative ? Decimal::kNegative : 0;
  return S_OK;
}

HRESULT VarDecFromUI8(std::uint64_t value, Decimal& result) {
  result = Decimal{};
  result.Lo64 = value;
  return S_OK;
}

HRESULT VarDecFromCy(Currency value, Decimal& result) {
  HRESULT hr = VarDecFromI8(value.int64, result);
  result.scale = 4;
  return hr;
}

HRESULT VarCyFromDec(const Decimal& value, Currency& result) {
  if (!value.IsValid()) return E_INVALIDARG;
  __int128 scaled;
  const HRESULT hr = decimal_math::ToScaled(value, 4, scaled);
  if (FAILED(hr)) return hr;
  if (scaled > INT64_MAX || scaled < INT64_MIN) return DISP_E_OVERFLOW;
  result = Currency::FromScaled(static_cast<std::int64_t>(scaled));
  return S_OK;
}

HRESULT VarI8FromDec(const Decimal& value, std::int64_t& result) {
  if (!value.IsValid()) return E_INVALIDARG;
  __int128 whole;
  const HRESULT hr = decimal_math::ToScaled(value, 0, whole);
  if (FAILED(hr)) return hr;
  if (whole > INT64_MAX || whole < INT64_MIN) return DISP_E_OVERFLOW;
  result = static_cast<std::int64_t>(whole);
  return S_OK;
}

HRESULT VariantStoreByRef(const Variant& ref, const Variant& value, const TFormatSettings& locale) {
  if (!ref.IsByRef() || ref.byref() == nullptr) return E_INVALIDARG;
  const VARTYPE vt = ref.vt() & ~VT_BYREF;
  try {
    Variant converted;
    HRESULT hr = vt == VT_VARIANT ? VariantCopyInd(converted, value.Deref())
                                  : VariantChangeTypeEx(converted, value, locale, 0, vt);
    if (FAILED(hr)) return hr;
    return VariantAccess::Store(vt, ref.byref(), std::move(converted));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// ---------------------------------------------------------------------------------------------
// Conversions offered as members of Variant.

bool Variant::ToBool() const {
  const Variant& v = Deref();
  if (v.vt() == VT_BOOL) return v.u_.boolVal != 0;
  return ChangeType(v, VT_BOOL).u_.boolVal != 0;
}

std::int32_t Variant::ToInt() const {
  const Variant& v = Deref();
  if (v.vt() == VT_I4) return v.u_.lVal;
  return ChangeType(v, VT_I4).u_.lVal;
}

std::int64_t Variant::ToInt64() const {
  const Variant& v = Deref();
  if (v.vt() == VT_I8) return v.u_.llVal;
  return ChangeType(v, VT_I8).u_.llVal;
}

double Variant::ToDouble() const {
  const Variant& v = Deref();
  if (v.vt() == VT_R8) return v.u_.dblVal;
  return ChangeType(v, VT_R8).u_.dblVal;
}

Currency Variant::ToCurrency() const { return ChangeType(Deref(), VT_CY).cyVal(); }

TDateTime Variant::ToDate() const {
  const Variant& v = Deref();
  if (v.vt() == VT_DATE) return v.u_.date;
  return ChangeType(v, VT_DATE).u_.date;
}

std::string Variant::ToString() const {
  const Variant& v = Deref();
  if (v.IsString()) return v.u_.bstrVal.str();
  return ChangeType(v, VT_BSTR, FormatSettings(), VARIANT_ALPHABOOL).u_.bstrVal.str();
}

}  // namespace qv
