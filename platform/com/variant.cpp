#include "platform/com/variant.h"

#include <cassert>
#include <utility>

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_access.h"

namespace qv {

namespace {

std::string BaseTypeName(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: return "Empty";
    case VT_NULL: return "Null";
    case VT_I2: return "Smallint";
    case VT_I4: return "Integer";
    case VT_R4: return "Single";
    case VT_R8: return "Double";
    case VT_CY: return "Currency";
    case VT_DATE: return "Date";
    case VT_BSTR: return "OleStr";
    case VT_DISPATCH: return "Dispatch";
    case VT_ERROR: return "Error";
    case VT_BOOL: return "Boolean";
    case VT_VARIANT: return "Variant";
    case VT_UNKNOWN: return "Unknown";
    case VT_DECIMAL: return "Decimal";
    case VT_I1: return "ShortInt";
    case VT_UI1: return "Byte";
    case VT_UI2: return "Word";
    case VT_UI4: return "LongWord";
    case VT_I8: return "Int64";
    case VT_UI8: return "UInt64";
    case VT_INT: return "Int";
    case VT_UINT: return "UInt";
    case VT_STRING: return "String";
    default: return "$" + std::to_string(vt);
  }
}

}  // namespace

EVariantError::EVariantError(HRESULT code) : Exception(VariantErrorText(code)), code_(code) {}

std::string VariantErrorText(HRESULT code) {
  switch (code) {
    case DISP_E_TYPEMISMATCH: return "Invalid variant type conversion";
    case DISP_E_OVERFLOW: return "Arithmetic overflow";
    case DISP_E_BADINDEX: return "Variant or safe array index out of bounds";
    case DISP_E_ARRAYISLOCKED: return "Variant or safe array is locked";
    case DISP_E_DIVBYZERO: return "Division by zero";
    case DISP_E_BADVARTYPE: return "Invalid variant type";
    case E_INVALIDARG: return "Invalid argument";
    case E_OUTOFMEMORY: return "Out of memory";
    case E_NOTIMPL: return "Operation not supported";
    default: return "Unexpected variant error";
  }
}

void CheckVariantResult(HRESULT code) {
  if (FAILED(code)) throw EVariantError(code);
}

std::string VarTypeAsText(VARTYPE vt) {
  std::string text;
  if (vt & VT_BYREF) text += "ByRef ";
  if (vt & VT_ARRAY) text += "Array of ";
  return text + BaseTypeName(vt & VT_TYPEMASK);
}

IUnknown* VariantAccess::AsUnknown(IDispatch* object) noexcept { return object; }

Variant::Variant(const Decimal& value) noexcept : Variant() {
  vt_ = VT_DECIMAL;
  dec_scale_ = value.scale;
  dec_sign_ = value.sign;
  dec_hi32_ = value.Hi32;
  u_.ullVal = value.Lo64;
}

Variant::Variant(const BStr& text) noexcept : Variant() {
  new (&u_.bstrVal) BStr(text);
  vt_ = VT_BSTR;
}

Variant::Variant(IUnknown* object) noexcept : Variant() {
  vt_ = VT_UNKNOWN;
  u_.punkVal = object;
  if (object) object->AddRef();
}

Variant::Variant(IDispatch* object) noexcept : Variant() {
  vt_ = VT_DISPATCH;
  u_.pdispVal = object;
  if (object) VariantAccess::AsUnknown(object)->AddRef();
}

void Variant::AssignText(std::string_view text) {
  if (vt_ == VT_BSTR) {
    u_.bstrVal.Assign(text);
    return;
  }
  Clear();
  new (&u_.bstrVal) BStr(text);
  vt_ = VT_BSTR;
}

Variant Variant::Null() noexcept {
  Variant v;
  v.vt_ = VT_NULL;
  return v;
}

Variant Variant::FromDate(TDateTime value) noexcept {
  Variant v;
  v.Set(VT_DATE).date = value;
  return v;
}

Variant Variant::FromError(SCODE code) noexcept {
  Variant v;
  v.Set(VT_ERROR).scode = code;
  return v;
}

Variant Variant::FromInt(VARTYPE vt, std::int64_t value) {
  Variant v;
  switch (vt) {
    case VT_I1: v.Set(vt).cVal = static_cast<std::int8_t>(value); break;
    case VT_UI1: v.Set(vt).bVal = static_cast<std::uint8_t>(value); break;
    case VT_I2: v.Set(vt).iVal = static_cast<std::int16_t>(value); break;
    case VT_UI2: v.Set(vt).uiVal = static_cast<std::uint16_t>(value); break;
    case VT_I4:
    case VT_INT: v.Set(vt).lVal = static_cast<std::int32_t>(value); break;
    case VT_UI4:
    case VT_UINT: v.Set(vt).ulVal = static_cast<std::uint32_t>(value); break;
    case VT_I8: v.Set(vt).llVal = value; break;
    case VT_UI8: v.Set(vt).ullVal = static_cast<std::uint64_t>(value); break;
    case VT_BOOL: v.Set(vt).boolVal = static_cast<VARIANT_BOOL>(value); break;
    case VT_ERROR: v.Set(vt).scode = static_cast<SCODE>(value); break;
    default: throw EVariantError(DISP_E_BADVARTYPE);
  }
  return v;
}

Variant Variant::FromNativeString(std::string_view text) {
  Variant v{BStr(text)};
  v.vt_ = VT_STRING;
  return v;
}

Variant Variant::FromArray(std::unique_ptr<SafeArray> array) noexcept {
  Variant v;
  if (!array) return v;
  v.vt_ = VT_ARRAY | array->ElementType();
  v.u_.parray = array.release();
  return v;
}

Variant Variant::ByRef(VARTYPE vt, void* target) noexcept {
  Variant v;
  v.vt_ = static_cast<VARTYPE>(vt | VT_BYREF);
  v.u_.byref = target;
  return v;
}

Variant& Variant::AssignOwning(const Variant& other) {
  if (this != &other) {
    Variant copy(other);
    Swap(copy);
  }
  return *this;
}

void Variant::CopyFrom(const Variant& other) {
  // Called on an Empty value only.
  switch (other.vt_) {
    case VT_BSTR:
    case VT_STRING:
      new (&u_.bstrVal) BStr(other.u_.bstrVal);
      vt_ = other.vt_;
      return;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      u_.punkVal = other.u_.punkVal;
      if (u_.punkVal) u_.punkVal->AddRef();
      vt_ = other.vt_;
      return;
    default: break;
  }
  if ((other.vt_ & (VT_ARRAY | VT_BYREF)) == VT_ARRAY) {
    std::unique_ptr<SafeArray> copy = other.u_.parray ? other.u_.parray->Copy() : nullptr;
    u_.parray = copy.release();
    vt_ = other.vt_;
    return;
  }
  vt_ = other.vt_;
  dec_scale_ = other.dec_scale_;
  dec_sign_ = other.dec_sign_;
  dec_hi32_ = other.dec_hi32_;
  u_.llVal = other.u_.llVal;
}

void Variant::Release() noexcept {
  switch (vt_) {
    case VT_BSTR:
    case VT_STRING: u_.bstrVal.~BStr(); break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (u_.punkVal) u_.punkVal->Release();
      break;
    default:
      // An owned array.
      delete u_.parray;
      break;
  }
  vt_ = VT_EMPTY;
  dec_scale_ = 0;
  dec_sign_ = 0;
  dec_hi32_ = 0;
  u_.llVal = 0;
}

const Variant& Variant::Deref() const noexcept {
  const Variant* v = this;
  while (v->vt_ == (VT_BYREF | VT_VARIANT) && v->u_.byref != nullptr) v = static_cast<const Variant*>(v->u_.byref);
  return *v;
}

Variant& Variant::Deref() noexcept {
  Variant* v = this;
  while (v->vt_ == (VT_BYREF | VT_VARIANT) && v->u_.byref != nullptr) v = static_cast<Variant*>(v->u_.byref);
  return *v;
}

HRESULT VariantCopy(Variant& dest, const Variant& source) noexcept {
  try {
    dest = source;
    return S_OK;
  } catch (const EVariantError& e) {
    return e.ErrorCode();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT VariantCopyInd(Variant& dest, const Variant& source) noexcept {
  try {
    if (!source.IsByRef()) {
      dest = source;
      return S_OK;
    }
    if (source.byref() == nullptr) return E_INVALIDARG;
    const VARTYPE vt = source.vt() & ~VT_BYREF;
    if (vt == VT_VARIANT) {
      const Variant& target = *source.pvarVal();
      if (target.vt() == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
      dest = target;
      return S_OK;
    }
    Variant value;
    const HRESULT hr = VariantAccess::Load(vt, source.byref(), value);
    if (FAILED(hr)) return hr;
    dest = std::move(value);
    return S_OK;
  } catch (const EVariantError& e) {
    return e.ErrorCode();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT VariantAccess::Load(VARTYPE vt, const void* p, Variant& result) {
  Variant v;
  if (vt & VT_ARRAY) {
    const SafeArray* array = *static_cast<SafeArray* const*>(p);
    if (array) {
      v = Variant::FromArray(array->Copy());
    } else {
      v.vt_ = vt;
      v.u_.parray = nullptr;
    }
    result = std::move(v);
    return S_OK;
  }
  switch (vt) {
    case VT_I1: v.Set(vt).cVal = *static_cast<const std::int8_t*>(p); break;
    case VT_UI1: v.Set(vt).bVal = *static_cast<const std::uint8_t*>(p); break;
    case VT_I2: v.Set(vt).iVal = *static_cast<const std::int16_t*>(p); break;
    case VT_UI2: v.Set(vt).uiVal = *static_cast<const std::uint16_t*>(p); break;
    case VT_I4:
    case VT_INT: v.Set(vt).lVal = *static_cast<const std::int32_t*>(p); break;
    case VT_UI4:
    case VT_UINT: v.Set(vt).ulVal = *static_cast<const std::uint32_t*>(p); break;
    case VT_I8: v.Set(vt).llVal = *static_cast<const std::int64_t*>(p); break;
    case VT_UI8: v.Set(vt).ullVal = *static_cast<const std::uint64_t*>(p); break;
    case VT_R4: v.Set(vt).fltVal = *static_cast<const float*>(p); break;
    case VT_R8: v.Set(vt).dblVal = *static_cast<const double*>(p); break;
    case VT_CY: v.Set(vt).cyVal = static_cast<const Currency*>(p)->int64; break;
    case VT_DATE: v.Set(vt).date = *static_cast<const double*>(p); break;
    case VT_BOOL: v.Set(vt).boolVal = *static_cast<const VARIANT_BOOL*>(p); break;
    case VT_ERROR: v.Set(vt).scode = *static_cast<const SCODE*>(p); break;
    case VT_DECIMAL: v = Variant(*static_cast<const Decimal*>(p)); break;
    case VT_BSTR: v = Variant(*static_cast<const BStr*>(p)); break;
    case VT_STRING: v = Variant::FromNativeString(static_cast<const BStr*>(p)->view()); break;
    case VT_UNKNOWN: v = Variant(*static_cast<IUnknown* const*>(p)); break;
    case VT_DISPATCH: v = Variant(*static_cast<IDispatch* const*>(p)); break;
    case VT_VARIANT: v = *static_cast<const Variant*>(p); break;
    default: return DISP_E_BADVARTYPE;
  }
  result = std::move(v);
  return S_OK;
}

HRESULT VariantAccess::Store(VARTYPE vt, void* p, Variant&& value) {
  // `value` already has kind `vt` (VT_VARIANT takes any value).
  if (vt == VT_VARIANT) {
    *static_cast<Variant*>(p) = std::move(value);
    return S_OK;
  }
  if (vt & VT_ARRAY) {
    SafeArray*& slot = *static_cast<SafeArray**>(p);
    SafeArray* old = slot;
    slot = value.IsArray() ? value.u_.parray : nullptr;
    value.vt_ = VT_EMPTY;
    value.u_.llVal = 0;
    delete old;
    return S_OK;
  }
  if (value.vt() != vt) return DISP_E_TYPEMISMATCH;
  switch (vt) {
    case VT_I1: *static_cast<std::int8_t*>(p) = value.u_.cVal; break;
    case VT_UI1: *static_cast<std::uint8_t*>(p) = value.u_.bVal; break;
    case VT_I2: *static_cast<std::int16_t*>(p) = value.u_.iVal; break;
    case VT_UI2: *static_cast<std::uint16_t*>(p) = value.u_.uiVal; break;
    case VT_I4:
    case VT_INT: *static_cast<std::int32_t*>(p) = value.u_.lVal; break;
    case VT_UI4:
    case VT_UINT: *static_cast<std::uint32_t*>(p) = value.u_.ulVal; break;
    case VT_I8: *static_cast<std::int64_t*>(p) = value.u_.llVal; break;
    case VT_UI8: *static_cast<std::uint64_t*>(p) = value.u_.ullVal; break;
    case VT_R4: *static_cast<float*>(p) = value.u_.fltVal; break;
    case VT_R8: *static_cast<double*>(p) = value.u_.dblVal; break;
    case VT_CY: static_cast<Currency*>(p)->int64 = value.u_.cyVal; break;
    case VT_DATE: *static_cast<double*>(p) = value.u_.date; break;
    case VT_BOOL: *static_cast<VARIANT_BOOL*>(p) = value.u_.boolVal; break;
    case VT_ERROR: *static_cast<SCODE*>(p) = value.u_.scode; break;
    case VT_DECIMAL: *static_cast<Decimal*>(p) = value.decVal(); break;
    case VT_BSTR:
    case VT_STRING: *static_cast<BStr*>(p) = value.u_.bstrVal; break;
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown*& slot = *static_cast<IUnknown**>(p);
      IUnknown* old = slot;
      slot = value.u_.punkVal;
      value.vt_ = VT_EMPTY;  // the reference moves into the slot
      value.u_.llVal = 0;
      if (old) old->Release();
      break;
    }
    default: return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

}  // namespace qv
