#pragma once
// The value of the object layer: an automation VARIANT with the standard kinds by their
// numbers, plus the system's own narrow string kind (VT_STRING, 256). A Variant is 16 bytes;
// strings are shared immutable BStr texts, interfaces are counted references, arrays are owned
// SafeArrays (copied with the value), by-reference values point at storage they do not own.
//
// Conversions are in variant_convert.h, operations in variant_ops.h.

#include <bit>
#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/currency.h"
#include "platform/com/decimal.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"

namespace qv {

struct IDispatch;
class SafeArray;
struct TFormatSettings;

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_CY = 6;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_DECIMAL = 14;
constexpr VARTYPE VT_I1 = 16;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI2 = 18;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_UI8 = 21;
constexpr VARTYPE VT_INT = 22;
constexpr VARTYPE VT_UINT = 23;
constexpr VARTYPE VT_VOID = 24;
constexpr VARTYPE VT_HRESULT = 25;
// The program's own narrow text; holds UTF-8 like VT_BSTR and converts to it wherever a value
// leaves for an automation argument.
constexpr VARTYPE VT_STRING = 0x0100;
constexpr VARTYPE VT_ARRAY = 0x2000;
constexpr VARTYPE VT_BYREF = 0x4000;
constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

// Whether `vt` is one of the integer kinds: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4,
// VT_INT, VT_UINT, VT_I8 and VT_UI8 (the only one whose values may not fit in 64 signed bits).
constexpr bool IsIntegerVarType(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8: return true;
    default: return false;
  }
}

// A failure of a Variant conversion or operation, carrying its HRESULT (DISP_E_TYPEMISMATCH,
// DISP_E_OVERFLOW, DISP_E_DIVBYZERO, DISP_E_BADINDEX, DISP_E_BADVARTYPE, ...).
class EVariantError : public Exception {
public:
  // The class library's standard text for `code`.
  explicit EVariantError(HRESULT code);
  EVariantError(HRESULT code, std::string message) : Exception(std::move(message)), code_(code) {}
  HRESULT ErrorCode() const noexcept { return code_; }

private:
  HRESULT code_;
};

// The class library's standard text for a Variant failure code ("Invalid variant type conversion").
std::string VariantErrorText(HRESULT code);

// Raises EVariantError for a failed `code`; does nothing for success.
void CheckVariantResult(HRESULT code);

// The kind's name as the class library shows it ("Integer", "OleStr", "String", "Array of Variant").
std::string VarTypeAsText(VARTYPE vt);

class Variant {
public:
  Variant() noexcept { u_.llVal = 0; }
  Variant(bool value) noexcept { SetWhole(VT_BOOL, static_cast<std::uint16_t>(value ? VARIANT_TRUE : VARIANT_FALSE)); }
  Variant(signed char value) noexcept { SetWhole(VT_I1, static_cast<std::uint8_t>(value)); }
  Variant(unsigned char value) noexcept { SetWhole(VT_UI1, value); }
  Variant(short value) noexcept { SetWhole(VT_I2, static_cast<std::uint16_t>(value)); }
  Variant(unsigned short value) noexcept { SetWhole(VT_UI2, value); }
  Variant(int value) noexcept { SetWhole(VT_I4, static_cast<std::uint32_t>(value)); }
  Variant(unsigned value) noexcept { SetWhole(VT_UI4, value); }
  Variant(long value) noexcept { SetWhole(VT_I8, static_cast<std::uint64_t>(value)); }
  Variant(unsigned long value) noexcept { SetWhole(VT_UI8, value); }
  Variant(long long value) noexcept { SetWhole(VT_I8, static_cast<std::uint64_t>(value)); }
  Variant(unsigned long long value) noexcept { SetWhole(VT_UI8, value); }
  Variant(float value) noexcept : Variant() { Set(VT_R4).fltVal = value; }
  Variant(double value) noexcept : Variant() { Set(VT_R8).dblVal = value; }
  Variant(Currency value) noexcept : Variant() { Set(VT_CY).cyVal = value.int64; }
  Variant(const Decimal& value) noexcept;
  // VT_BSTR text.
  Variant(const BStr& text) noexcept;
  Variant(BStr&& text) noexcept : Variant() {
    new (&u_.bstrVal) BStr(std::move(text));
    vt_ = VT_BSTR;
  }
  Variant(std::string_view text) : Variant(BStr(text)) {}
  Variant(const std::string& text) : Variant(BStr(text)) {}
  Variant(const char* text) : Variant(BStr(text)) {}
  // A counted reference (null is allowed and stays a null VT_UNKNOWN / VT_DISPATCH).
  Variant(IUnknown* object) noexcept;
  Variant(IDispatch* object) noexcept;
  // Other pointers would silently become Booleans.
  Variant(const void*) = delete;

  // Named constructors for the kinds that share a C++ type with another one.
  static Variant Null() noexcept;
  static Variant FromDate(TDateTime value) noexcept;
  static Variant FromError(SCODE code) noexcept;
  // The value a caller passes for an omitted optional argument: VT_ERROR DISP_E_PARAMNOTFOUND.
  static Variant Missing() noexcept { return FromError(DISP_E_PARAMNOTFOUND); }
  // VT_I1..VT_UINT, VT_BOOL, VT_ERROR; the value is cut to the kind's width (a Boolean keeps its
  // 16 bits: FromInt(VT_BOOL, 1) is a Boolean 1, not True).
  static Variant FromInt(VARTYPE vt, std::int64_t value);
  // VT_STRING text (the program's own narrow string kind).
  static Variant FromNativeString(std::string_view text);
  // Takes ownership of `array`; the kind is VT_ARRAY | its element kind (Empty for no array).
  static Variant FromArray(std::unique_ptr<SafeArray> array) noexcept;
  // A by-reference value: `vt` without VT_BYREF names the kind at `target` (Variant* for
  // VT_VARIANT, BStr* for VT_BSTR, SafeArray** for VT_ARRAY | ..., the interface pointer's
  // address for VT_UNKNOWN / VT_DISPATCH, the scalar's address otherwise). The target must
  // outlive the value.
  static Variant ByRef(VARTYPE vt, void* target) noexcept;
  static Variant ByRef(Variant* target) noexcept { return ByRef(VT_VARIANT, target); }

  // Values that own nothing are copied here, inline; texts, objects and arrays out of line.
  Variant(const Variant& other)
      : vt_(other.vt_), dec_scale_(other.dec_scale_), dec_sign_(other.dec_sign_), dec_hi32_(other.dec_hi32_) {
    u_.llVal = other.u_.llVal;
    if (other.NeedsRelease()) {
      vt_ = VT_EMPTY;
      dec_scale_ = 0;
      dec_sign_ = 0;
      dec_hi32_ = 0;
      u_.llVal = 0;
      CopyFrom(other);
    }
  }
  Variant(Variant&& other) noexcept
      : vt_(other.vt_), dec_scale_(other.dec_scale_), dec_sign_(other.dec_sign_), dec_hi32_(other.dec_hi32_) {
    u_.llVal = other.u_.llVal;
    other.vt_ = VT_EMPTY;
  }
  Variant& operator=(const Variant& other) {
    if (other.NeedsRelease()) return AssignOwning(other);
    // Read first: `other` may live inside what this value releases.
    const VARTYPE vt = other.vt_;
    const std::uint8_t scale = other.dec_scale_;
    const std::uint8_t sign = other.dec_sign_;
    const std::uint32_t hi32 = other.dec_hi32_;
    const std::uint64_t low = other.u_.ullVal;
    if (NeedsRelease()) Release();
    vt_ = vt;
    dec_scale_ = scale;
    dec_sign_ = sign;
    dec_hi32_ = hi32;
    u_.ullVal = low;
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      if (NeedsRelease()) Release();
      vt_ = other.vt_;
      dec_scale_ = other.dec_scale_;
      dec_sign_ = other.dec_sign_;
      dec_hi32_ = other.dec_hi32_;
      u_.llVal = other.u_.llVal;
      other.vt_ = VT_EMPTY;
    }
    return *this;
  }
  ~Variant() {
    if (NeedsRelease()) Release();
  }

  // Releases what the value owns and makes it Empty.
  [[gnu::always_inline]] void Clear() noexcept {
    if (NeedsRelease()) Release();
    vt_ = VT_EMPTY;
    u_.llVal = 0;
  }
  // Makes the value the VT_BSTR text `text`; a text value whose characters no copy shares is
  // rewritten in place (BStr::Assign).
  void AssignText(std::string_view text);
  void Swap(Variant& other) noexcept {
    std::swap(vt_, other.vt_);
    std::swap(dec_scale_, other.dec_scale_);
    std::swap(dec_sign_, other.dec_sign_);
    std::swap(dec_hi32_, other.dec_hi32_);
    std::swap(u_.llVal, other.u_.llVal);
  }

  VARTYPE vt() const noexcept { return vt_; }
  // The kind without VT_ARRAY and VT_BYREF.
  VARTYPE BaseType() const noexcept { return vt_ & VT_TYPEMASK; }
  bool IsEmpty() const noexcept { return vt_ == VT_EMPTY; }
  bool IsNull() const noexcept { return vt_ == VT_NULL; }
  bool IsArray() const noexcept { return (vt_ & VT_ARRAY) != 0; }
  bool IsByRef() const noexcept { return (vt_ & VT_BYREF) != 0; }
  bool IsMissing() const noexcept { return vt_ == VT_ERROR && u_.scode == DISP_E_PARAMNOTFOUND; }
  // VT_BSTR or VT_STRING.
  bool IsString() const noexcept { return vt_ == VT_BSTR || vt_ == VT_STRING; }
  bool IsObject() const noexcept { return vt_ == VT_DISPATCH || vt_ == VT_UNKNOWN; }

  // The payload of the current kind. Reading a field of another kind is a programming error
  // (asserted); use the conversions for values of unknown kind.
  std::int8_t cVal() const noexcept;
  std::uint8_t bVal() const noexcept;
  std::int16_t iVal() const noexcept;
  std::uint16_t uiVal() const noexcept;
  std::int32_t lVal() const noexcept;    // VT_I4 and VT_INT
  std::uint32_t ulVal() const noexcept;  // VT_UI4 and VT_UINT
  std::int64_t llVal() const noexcept;
  std::uint64_t ullVal() const noexcept;
  float fltVal() const noexcept;
  double dblVal() const noexcept;
  Currency cyVal() const noexcept;
  DATE date() const noexcept;
  VARIANT_BOOL boolVal() const noexcept;
  SCODE scode() const noexcept;
  Decimal decVal() const noexcept;
  // The text of VT_BSTR or VT_STRING.
  const BStr& bstrVal() const noexcept;
  IUnknown* punkVal() const noexcept;
  IDispatch* pdispVal() const noexcept;
  SafeArray* parray() const noexcept;
  // The target of a by-reference value.
  void* byref() const noexcept;
  Variant* pvarVal() const noexcept;  // VT_BYREF | VT_VARIANT

  // The text of a string value as a view (empty for another kind).
  std::string_view StrView() const noexcept { return IsString() ? bstrVal().view() : std::string_view(); }

  // The Variant a chain of VT_BYREF | VT_VARIANT values ends at (this one when not by reference).
  const Variant& Deref() const noexcept;
  Variant& Deref() noexcept;

  // Conversions under the process's format settings, raising EVariantError on failure
  // (the VariantChangeType rules of variant_convert.h).
  bool ToBool() const;
  std::int32_t ToInt() const;
  std::int64_t ToInt64() const;
  double ToDouble() const;
  Currency ToCurrency() const;
  TDateTime ToDate() const;
  std::string ToString() const;

  // Operations with the rules of variant_ops.h that have no C++ operator; raise EVariantError.
  Variant Idiv(const Variant& right) const;
  Variant Pow(const Variant& right) const;
  Variant Eqv(const Variant& right) const;
  Variant Imp(const Variant& right) const;
  Variant Cat(const Variant& right) const;
  Variant Shl(const Variant& right) const;
  Variant Shr(const Variant& right) const;

private:
  friend struct VariantAccess;

  union Payload {
    std::int8_t cVal;
    std::uint8_t bVal;
    std::int16_t iVal;
    std::uint16_t uiVal;
    std::int32_t lVal;
    std::uint32_t ulVal;
    std::int64_t llVal;
    std::uint64_t ullVal;
    float fltVal;
    double dblVal;
    std::int64_t cyVal;
    double date;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BStr bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SafeArray* parray;
    void* byref;
    Payload() : llVal(0) {}
    ~Payload() {}
  };

  Payload& Set(VARTYPE vt) noexcept {
    vt_ = vt;
    return u_;
  }
  // Stores a value of up to eight bytes in one write of the whole payload, its unused high
  // bytes zero: writing eight zero bytes and then four value bytes makes the next eight-byte
  // read of the payload (a copy or a move) wait for both stores.
  void SetWhole(VARTYPE vt, std::uint64_t low_bytes) noexcept {
    static_assert(std::endian::native == std::endian::little, "the payload's small members lie in its low bytes");
    vt_ = vt;
    u_.ullVal = low_bytes;
  }
  // Texts, objects and owned arrays; the small kinds are told by one bit test.
  bool NeedsRelease() const noexcept {
    constexpr std::uint64_t owning = (1ull << VT_BSTR) | (1ull << VT_DISPATCH) | (1ull << VT_UNKNOWN);
    if (vt_ < 64) return ((owning >> vt_) & 1u) != 0;
    return vt_ == VT_STRING || (vt_ & (VT_ARRAY | VT_BYREF)) == VT_ARRAY;
  }
  void Release() noexcept;
  void CopyFrom(const Variant& other);
  Variant& AssignOwning(const Variant& other);

  VARTYPE vt_ = VT_EMPTY;
  // The Decimal kind keeps its scale, sign and high 32 bits here and its low 64 bits in the
  // payload, where the automation layout has them too.
  std::uint8_t dec_scale_ = 0;
  std::uint8_t dec_sign_ = 0;
  std::uint32_t dec_hi32_ = 0;
  Payload u_;
};

static_assert(sizeof(Variant) == 16, "Variant must stay a 16-byte value");

// The payload accessors are inline: the operations' fast paths read them.
inline std::int8_t Variant::cVal() const noexcept {
  assert(vt_ == VT_I1);
  return u_.cVal;
}
inline std::uint8_t Variant::bVal() const noexcept {
  assert(vt_ == VT_UI1);
  return u_.bVal;
}
inline std::int16_t Variant::iVal() const noexcept {
  assert(vt_ == VT_I2);
  return u_.iVal;
}
inline std::uint16_t Variant::uiVal() const noexcept {
  assert(vt_ == VT_UI2);
  return u_.uiVal;
}
inline std::int32_t Variant::lVal() const noexcept {
  assert(vt_ == VT_I4 || vt_ == VT_INT);
  return u_.lVal;
}
inline std::uint32_t Variant::ulVal() const noexcept {
  assert(vt_ == VT_UI4 || vt_ == VT_UINT);
  return u_.ulVal;
}
inline std::int64_t Variant::llVal() const noexcept {
  assert(vt_ == VT_I8);
  return u_.llVal;
}
inline std::uint64_t Variant::ullVal() const noexcept {
  assert(vt_ == VT_UI8);
  return u_.ullVal;
}
inline float Variant::fltVal() const noexcept {
  assert(vt_ == VT_R4);
  return u_.fltVal;
}
inline double Variant::dblVal() const noexcept {
  assert(vt_ == VT_R8);
  return u_.dblVal;
}
inline Currency Variant::cyVal() const noexcept {
  assert(vt_ == VT_CY);
  return Currency::FromScaled(u_.cyVal);
}
inline DATE Variant::date() const noexcept {
  assert(vt_ == VT_DATE);
  return u_.date;
}
inline VARIANT_BOOL Variant::boolVal() const noexcept {
  assert(vt_ == VT_BOOL);
  return u_.boolVal;
}
inline SCODE Variant::scode() const noexcept {
  assert(vt_ == VT_ERROR);
  return u_.scode;
}
inline Decimal Variant::decVal() const noexcept {
  assert(vt_ == VT_DECIMAL);
  Decimal d;
  d.scale = dec_scale_;
  d.sign = dec_sign_;
  d.Hi32 = dec_hi32_;
  d.Lo64 = u_.ullVal;
  return d;
}
inline const BStr& Variant::bstrVal() const noexcept {
  assert(IsString());
  return u_.bstrVal;
}
inline IUnknown* Variant::punkVal() const noexcept {
  assert(vt_ == VT_UNKNOWN || vt_ == VT_DISPATCH);
  return u_.punkVal;
}
inline IDispatch* Variant::pdispVal() const noexcept {
  assert(vt_ == VT_DISPATCH);
  return u_.pdispVal;
}
inline SafeArray* Variant::parray() const noexcept {
  assert((vt_ & (VT_ARRAY | VT_BYREF)) == VT_ARRAY);
  return u_.parray;
}
inline void* Variant::byref() const noexcept {
  assert(IsByRef());
  return u_.byref;
}
inline Variant* Variant::pvarVal() const noexcept {
  assert(vt_ == (VT_BYREF | VT_VARIANT));
  return static_cast<Variant*>(u_.byref);
}

// VariantInit, VariantClear and VariantCopy in the automation manner.
inline void VariantInit(Variant& v) noexcept { v.Clear(); }
inline HRESULT VariantClear(Variant& v) noexcept {
  v.Clear();
  return S_OK;
}
HRESULT VariantCopy(Variant& dest, const Variant& source) noexcept;
// A copy of what `source` refers to when it is by reference (one level, as VariantCopyInd),
// else a copy of `source`.
HRESULT VariantCopyInd(Variant& dest, const Variant& source) noexcept;

}  // namespace qv
