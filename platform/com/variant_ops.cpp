#include "platform/com/variant_ops.h"

#include <cfloat>
#include <cmath>

#include "platform/com/date_text.h"
#include "platform/com/decimal_math.h"
#include "platform/com/variant_access.h"
#include "platform/com/variant_convert.h"
#include "platform/com/variant_object.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

using i128 = __int128;

// The precision order of operand kinds in arithmetic.
enum Rank { kUI1, kI2, kI4, kI8, kR4, kR8, kCY, kDate, kDec, kNone };

// Indexed by kind; kinds from 32 up have no rank except the narrow string.
constexpr Rank kRanks[32] = {
    kI2, kNone, kI2, kI4, kR4, kR8, kCY, kDate, kR8,   kNone, kNone, kI2,   kNone, kNone, kDec,  kNone,
    kI2, kUI1,  kI4, kI8, kI8, kI8, kI4, kI8,   kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
};

Rank RankOf(VARTYPE vt) {
  if (vt < 32) return kRanks[vt];
  return vt == VT_STRING ? kR8 : kNone;
}

// An exact integer for the comparison of integer kinds (VT_UI8 beyond INT64_MAX included).
i128 IntegerOf(const Variant& v) {
  switch (v.vt()) {
    case VT_EMPTY: return 0;
    case VT_BOOL: return v.boolVal();  // all 16 bits: True is -1, other values stay
    case VT_I1: return v.cVal();
    case VT_UI1: return v.bVal();
    case VT_I2: return v.iVal();
    case VT_UI2: return v.uiVal();
    case VT_I4:
    case VT_INT: return v.lVal();
    case VT_UI4:
    case VT_UINT: return v.ulVal();
    case VT_I8: return v.llVal();
    case VT_UI8: return v.ullVal();
    default: return 0;
  }
}

bool IsIntegerRank(Rank r) { return r <= kI8; }

VARTYPE KindOfRank(Rank r) {
  switch (r) {
    case kUI1: return VT_UI1;
    case kI2: return VT_I2;
    case kI4: return VT_I4;
    case kI8: return VT_I8;
    case kR4: return VT_R4;
    case kR8: return VT_R8;
    case kCY: return VT_CY;
    case kDate: return VT_DATE;
    default: return VT_DECIMAL;
  }
}

// An operand after following references and reading objects' default values.
class Operand {
public:
  HRESULT Load(const Variant& in) {
    p_ = &in.Deref();
    // A bare VT_VARIANT, or a reference to a Variant that points nowhere, holds no value.
    if (p_->vt() == VT_VARIANT || p_->vt() == (VT_BYREF | VT_VARIANT)) return DISP_E_TYPEMISMATCH;
    if (p_->IsByRef()) {
      const HRESULT hr = VariantCopyInd(storage_, *p_);
      if (FAILED(hr)) return hr;
      p_ = &storage_;
    }
    for (int depth = 0; p_->vt() == VT_DISPATCH || p_->vt() == VT_UNKNOWN; ++depth) {
      Variant value;
      if (depth > 8 || FAILED(ObjectDefaultValue(p_->punkVal(), value))) return DISP_E_TYPEMISMATCH;
      Variant copy;
      const HRESULT hr = VariantCopyInd(copy, value.Deref());
      if (FAILED(hr)) return hr;
      storage_ = std::move(copy);
      p_ = &storage_;
    }
    if (p_->IsArray() || p_->vt() == VT_ERROR) return DISP_E_TYPEMISMATCH;
    if (p_->vt() != VT_NULL && RankOf(p_->vt()) == kNone) return DISP_E_BADVARTYPE;
    return S_OK;
  }
  const Variant& value() const { return *p_; }
  VARTYPE vt() const { return p_->vt(); }
  bool IsNull() const { return p_->vt() == VT_NULL; }

private:
  Variant storage_;
  const Variant* p_ = nullptr;
};

HRESULT LoadBoth(const Variant& left, const Variant& right, Operand& a, Operand& b) {
  HRESULT hr = a.Load(left);
  if (FAILED(hr)) return hr;
  return b.Load(right);
}

bool IsText(VARTYPE vt) { return vt == VT_BSTR || vt == VT_STRING; }

// Only texts need the format settings, whose lookup takes a lock.
HRESULT As(const Operand& op, VARTYPE vt, Variant& out) {
  static const TFormatSettings kUnused;
  return VariantChangeTypeEx(out, op.value(), IsText(op.vt()) ? FormatSettings() : kUnused, 0, vt);
}

HRESULT AsInt64(const Operand& op, std::int64_t& out) {
  const Variant& v = op.value();
  if (v.vt() != VT_UI8 && RankOf(v.vt()) <= kI8) {
    out = static_cast<std::int64_t>(IntegerOf(v));
    return S_OK;
  }
  Variant converted;
  const HRESULT hr = As(op, VT_I8, converted);
  if (SUCCEEDED(hr)) out = converted.llVal();
  return hr;
}

HRESULT AsDouble(const Operand& op, double& out) {
  const Variant& v = op.value();
  switch (v.vt()) {
    case VT_R8: out = v.dblVal(); return S_OK;
    case VT_R4: out = v.fltVal(); return S_OK;
    case VT_DATE: out = v.date(); return S_OK;
    default:
      if (RankOf(v.vt()) <= kI8) {
        out = static_cast<double>(IntegerOf(v));
        return S_OK;
      }
      break;
  }
  Variant converted;
  const HRESULT hr = As(op, VT_R8, converted);
  if (SUCCEEDED(hr)) out = converted.dblVal();
  return hr;
}

HRESULT AsCurrency(const Operand& op, std::int64_t& out) {
  Variant v;
  const HRESULT hr = As(op, VT_CY, v);
  if (SUCCEEDED(hr)) out = v.cyVal().int64;
  return hr;
}

HRESULT AsDecimal(const Operand& op, Decimal& out) {
  Variant v;
  const HRESULT hr = As(op, VT_DECIMAL, v);
  if (SUCCEEDED(hr)) out = v.decVal();
  return hr;
}

// An integer result in the smallest kind from `rank` upward that holds it; past Long a Double
// when `to_double`, else DISP_E_OVERFLOW.
HRESULT FitInteger(i128 v, Rank rank, bool to_double, Variant& out) {
  if (rank == kUI1 && v >= 0 && v <= UINT8_MAX) {
    out = Variant(static_cast<unsigned char>(v));
    return S_OK;
  }
  if (rank <= kI2 && v >= INT16_MIN && v <= INT16_MAX) {
    out = Variant(static_cast<short>(v));
    return S_OK;
  }
  if (rank <= kI4 && v >= INT32_MIN && v <= INT32_MAX) {
    out = Variant(static_cast<int>(v));
    return S_OK;
  }
  if (rank == kI8) {
    if (v < INT64_MIN || v > INT64_MAX) return DISP_E_OVERFLOW;
    out = Variant(static_cast<std::int64_t>(v));
    return S_OK;
  }
  if (!to_double) return DISP_E_OVERFLOW;
  out = Variant(static_cast<double>(v));
  return S_OK;
}

HRESULT FitReal(double v, bool single, Variant& out) {
  if (!std::isfinite(v)) return DISP_E_OVERFLOW;
  if (single && std::fabs(v) <= FLT_MAX)
    out = Variant(static_cast<float>(v));
  else
    out = Variant(v);
  return S_OK;
}

// n / d rounded half to even (d > 0).
i128 RoundDiv(i128 n, i128 d) {
  const bool negative = n < 0;
  const i128 m = negative ? -n : n;
  i128 q = m / d;
  const i128 r = m % d;
  if (r * 2 > d || (r * 2 == d && (q & 1) != 0)) ++q;
  return negative ? -q : q;
}

enum class Op { kAdd, kSub, kMul };

// The kind of a sum, difference or product. + and - take the more precise kind (Decimal,
// Date, Currency, Double, Single, ...), Date - Date being a Double. * ranks Double (also text
// and Date) above Currency, so that a Double times a Currency is a Double.
Rank ResultRank(Op op, Rank ra, Rank rb) {
  if (ra == kDec || rb == kDec) return kDec;
  Rank rank;
  if (op == Op::kMul) {
    if (ra == kDate) ra = kR8;
    if (rb == kDate) rb = kR8;
    if (ra == kR8 || rb == kR8) return kR8;
    if (ra == kR4 || rb == kR4)
      return (ra == kI4 || ra == kI8 || ra == kCY || rb == kI4 || rb == kI8 || rb == kCY) ? kR8 : kR4;
    rank = ra > rb ? ra : rb;
  } else if (ra == kDate || rb == kDate) {
    return (op == Op::kSub && ra == kDate && rb == kDate) ? kR8 : kDate;
  } else {
    rank = ra > rb ? ra : rb;
  }
  if (rank == kR4 && (ra == kI4 || ra == kI8 || rb == kI4 || rb == kI8)) rank = kR8;
  return rank;
}

HRESULT Arithmetic(Op op, const Operand& a, const Operand& b, Variant& result) {
  Rank rank = ResultRank(op, RankOf(a.vt()), RankOf(b.vt()));
  // Empty beside a Byte is a Byte 0 in - and * (+ gives the other operand itself).
  if ((a.vt() == VT_EMPTY && b.vt() == VT_UI1) || (a.vt() == VT_UI1 && b.vt() == VT_EMPTY)) rank = kUI1;
  HRESULT hr;
  if (IsIntegerRank(rank)) {
    std::int64_t x, y;
    if (FAILED(hr = AsInt64(a, x)) || FAILED(hr = AsInt64(b, y))) return hr;
    const i128 v = op == Op::kAdd ? i128(x) + y : op == Op::kSub ? i128(x) - y : i128(x) * y;
    return FitInteger(v, rank, true, result);
  }
  if (rank == kR4 || rank == kR8 || rank == kDate) {
    double x, y;
    if (FAILED(hr = AsDouble(a, x)) || FAILED(hr = AsDouble(b, y))) return hr;
    const double v = op == Op::kAdd ? x + y : op == Op::kSub ? x - y : x * y;
    if (rank == kDate) {
      if (!(v >= date_text::kMinDate && v <= date_text::kMaxDate)) return DISP_E_OVERFLOW;
      result = Variant::FromDate(v);
      return S_OK;
    }
    return FitReal(v, rank == kR4, result);
  }
  if (rank == kCY) {
    std::int64_t x, y;
    if (FAILED(hr = AsCurrency(a, x)) || FAILED(hr = AsCurrency(b, y))) return hr;
    const i128 v = op == Op::kAdd   ? i128(x) + y
                   : op == Op::kSub ? i128(x) - y
                                    : RoundDiv(i128(x) * y, Currency::kScale);
    if (v < INT64_MIN || v > INT64_MAX) return DISP_E_OVERFLOW;
    result = Variant(Currency::FromScaled(static_cast<std::int64_t>(v)));
    return S_OK;
  }
  Decimal x, y, v;
  if (FAILED(hr = AsDecimal(a, x)) || FAILED(hr = AsDecimal(b, y))) return hr;
  hr = op == Op::kAdd ? VarDecAdd(x, y, v) : op == Op::kSub ? VarDecSub(x, y, v) : VarDecMul(x, y, v);
  if (SUCCEEDED(hr)) result = Variant(v);
  return hr;
}

HRESULT Concatenate(std::string_view a, std::string_view b, Variant& result) {
  result = Variant(BStr::Concat(a, b));
  return S_OK;
}

// The integer kind \, Mod and the logical operations work in for an operand: Byte, Integer
// (also Boolean and Empty), Int64, and Long for every other kind (the other integer kinds
// included).
Rank IntegerRankOf(VARTYPE vt) {
  switch (vt) {
    case VT_UI1: return kUI1;
    case VT_EMPTY:
    case VT_I2:
    case VT_BOOL: return kI2;
    case VT_I8: return kI8;
    default: return kI4;
  }
}

// Both operands rounded to integers of the kind \ and Mod work in.
HRESULT IntegerOperands(const Operand& a, const Operand& b, Rank& rank, std::int64_t& x, std::int64_t& y) {
  const Rank ra = IntegerRankOf(a.vt()), rb = IntegerRankOf(b.vt());
  rank = ra > rb ? ra : rb;
  const VARTYPE vt = KindOfRank(rank);
  Variant va, vb;
  HRESULT hr;
  if (FAILED(hr = As(a, vt, va)) || FAILED(hr = As(b, vt, vb))) return hr;
  x = static_cast<std::int64_t>(IntegerOf(va));
  y = static_cast<std::int64_t>(IntegerOf(vb));
  return S_OK;
}

// Logical operations: the operand as a Boolean or as an integer of a rank.
struct Logical {
  bool null = false;
  bool boolean = false;
  bool unsigned32 = false;  // a UI4 or UINT, read bit for bit as a Long
  Rank rank = kI2;
  std::int64_t value = 0;
};

HRESULT ReadLogical(const Operand& op, Logical& out) {
  out = Logical{};
  const VARTYPE vt = op.vt();
  if (vt == VT_NULL) {
    out.null = true;
    return S_OK;
  }
  if (vt == VT_BOOL) {
    out.boolean = true;
    out.value = op.value().boolVal();
    return S_OK;
  }
  if (IsText(vt)) {
    double d;
    if (SUCCEEDED(VarR8FromStr(op.value().StrView(), FormatSettings(), d))) {
      out.rank = kI4;
      Variant v;
      const HRESULT hr = As(op, VT_I4, v);
      if (FAILED(hr)) return hr;
      out.value = v.lVal();
      return S_OK;
    }
    VARIANT_BOOL b;
    const HRESULT hr = VarBoolFromStr(op.value().StrView(), FormatSettings(), b);
    if (FAILED(hr)) return hr;
    out.boolean = true;
    out.value = b != 0 ? -1 : 0;
    return S_OK;
  }
  const Rank rank = IntegerRankOf(vt);
  out.rank = rank;
  if (vt == VT_UI4 || vt == VT_UINT) {
    // Bit for bit: 0xFFFFFFFF is the Long -1 (beside an Int64 it is widened without its sign).
    out.value = static_cast<std::int32_t>(op.value().ulVal());
    out.unsigned32 = true;
    return S_OK;
  }
  Variant v;
  const HRESULT hr = As(op, KindOfRank(rank), v);
  if (FAILED(hr)) return hr;
  out.value = static_cast<std::int64_t>(IntegerOf(v));
  return S_OK;
}

Variant MakeLogical(bool boolean, Rank rank, std::int64_t value) {
  if (boolean) return Variant::FromInt(VT_BOOL, value);
  switch (rank) {
    case kUI1: return Variant(static_cast<unsigned char>(value));
    case kI2: return Variant(static_cast<short>(value));
    case kI4: return Variant(static_cast<int>(value));
    default: return Variant(value);
  }
}

// All bits set in the operand's own kind (True, 255, -1).
bool AllOnes(const Logical& l) {
  if (l.rank == kUI1 && !l.boolean) return (l.value & 0xFF) == 0xFF;
  return l.value == -1;
}

// The complement in the operand's own kind (Not True is False, Not 0 as a Byte is 255).
std::int64_t Complement(const Logical& l) {
  if (l.rank == kUI1 && !l.boolean) return ~l.value & 0xFF;
  return ~l.value;
}

enum class LogicOp { kAnd, kOr, kXor, kEqv, kImp };

HRESULT LogicalOperation(LogicOp op, const Variant& left, const Variant& right, Variant& result) {
  Operand a, b;
  HRESULT hr = LoadBoth(left, right, a, b);
  if (FAILED(hr)) return hr;
  Logical x, y;
  if (FAILED(hr = ReadLogical(a, x)) || FAILED(hr = ReadLogical(b, y))) return hr;
  Variant out = Variant::Null();
  if (x.null || y.null) {
    // Null is "unknown": the result is known only where the other operand decides it.
    const Logical& known = x.null ? y : x;
    if (!(x.null && y.null)) {
      switch (op) {
        case LogicOp::kAnd:
          if (known.value == 0) out = MakeLogical(known.boolean, known.rank, 0);
          break;
        case LogicOp::kOr:
          // Null Or n is n unless n is 0: Null Or 1 is 1.
          if (known.value != 0) out = MakeLogical(known.boolean, known.rank, known.value);
          break;
        case LogicOp::kImp:
          if (x.null && AllOnes(y)) out = MakeLogical(y.boolean, y.rank, y.value);
          // x Imp Null is Not x unless that is 0: 2 Imp Null is -3, True Imp Null is Null.
          if (y.null && Complement(x) != 0) out = MakeLogical(x.boolean, x.rank, Complement(x));
          break;
        default: break;
      }
    }
    result = std::move(out);
    return S_OK;
  }
  const bool boolean = x.boolean && y.boolean;
  Rank rank = kI2;
  if (!boolean) {
    const Rank rx = x.boolean ? kI2 : x.rank, ry = y.boolean ? kI2 : y.rank;
    rank = rx > ry ? rx : ry;
    if (rank == kI8) {
      if (x.unsigned32) x.value = static_cast<std::uint32_t>(x.value);
      if (y.unsigned32) y.value = static_cast<std::uint32_t>(y.value);
    }
  }
  std::int64_t v = 0;
  switch (op) {
    case LogicOp::kAnd: v = x.value & y.value; break;
    case LogicOp::kOr: v = x.value | y.value; break;
    case LogicOp::kXor: v = x.value ^ y.value; break;
    case LogicOp::kEqv: v = ~(x.value ^ y.value); break;
    case LogicOp::kImp: v = ~x.value | y.value; break;
  }
  result = MakeLogical(boolean, rank, v);
  return S_OK;
}

HRESULT ShiftOperation(bool left_shift, const Variant& left, const Variant& right, Variant& result) {
  Operand a, b;
  HRESULT hr = LoadBoth(left, right, a, b);
  if (FAILED(hr)) return hr;
  if (a.IsNull() || b.IsNull()) {
    result = Variant::Null();
    return S_OK;
  }
  const bool wide = RankOf(a.vt()) == kI8 || RankOf(b.vt()) == kI8;
  Variant va, vb;
  if (FAILED(hr = As(a, wide ? VT_I8 : VT_I4, va)) || FAILED(hr = As(b, VT_I4, vb))) return hr;
  const unsigned count = static_cast<unsigned>(vb.lVal()) & (wide ? 63u : 31u);
  if (wide) {
    const auto x = static_cast<std::uint64_t>(va.llVal());
    result = Variant(static_cast<std::int64_t>(left_shift ? x << count : x >> count));
  } else {
    const auto x = static_cast<std::uint32_t>(va.lVal());
    result = Variant(static_cast<int>(left_shift ? x << count : x >> count));
  }
  return S_OK;
}

HRESULT TextOf(const Operand& op, std::string& out) {
  switch (op.vt()) {
    case VT_NULL:
    case VT_EMPTY: out.clear(); return S_OK;
    case VT_BSTR:
    case VT_STRING: out = op.value().StrView(); return S_OK;
    default: break;
  }
  Variant v;
  const HRESULT hr = VariantChangeTypeEx(v, op.value(), FormatSettings(), VARIANT_ALPHABOOL, VT_BSTR);
  if (SUCCEEDED(hr)) out = v.StrView();
  return hr;
}

HRESULT CompareTexts(std::string_view a, std::string_view b, ULONG flags) {
  const int c = (flags & NORM_IGNORECASE) ? CompareText(a, b) : CompareStr(a, b);
  return c < 0 ? VARCMP_LT : c == 0 ? VARCMP_EQ : VARCMP_GT;
}

template <class T>
HRESULT CompareValues(T a, T b) {
  return a < b ? VARCMP_LT : a == b ? VARCMP_EQ : VARCMP_GT;
}

HRESULT CompareDoubles(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return VARCMP_NULL;
  return CompareValues(a, b);
}

// Integers below 64 bits, Booleans, Singles, Doubles and dates: compared without conversions.
bool IsPlainNumber(VARTYPE vt) {
  if (IsIntegerVarType(vt)) return vt != VT_UI8;
  switch (vt) {
    case VT_BOOL:
    case VT_R4:
    case VT_R8:
    case VT_DATE: return true;
    default: return false;
  }
}

double PlainDouble(const Variant& v) {
  switch (v.vt()) {
    case VT_R8: return v.dblVal();
    case VT_R4: return v.fltVal();
    case VT_DATE: return v.date();
    default: return static_cast<double>(IntegerOf(v));
  }
}

// Two plain numbers of which one is real. A Single beside a Double or a Date compares in
// single precision (1.0F equals 1.00000001), as the automation comparison does.
HRESULT CompareReals(const Variant& a, const Variant& b) {
  const double x = PlainDouble(a), y = PlainDouble(b);
  const auto wide = [](VARTYPE vt) { return vt == VT_R8 || vt == VT_DATE; };
  const bool single = (a.vt() == VT_R4 && wide(b.vt())) || (b.vt() == VT_R4 && wide(a.vt()));
  if (single && std::fabs(x) <= FLT_MAX && std::fabs(y) <= FLT_MAX)
    return CompareDoubles(static_cast<float>(x), static_cast<float>(y));
  return CompareDoubles(x, y);
}

// A Decimal against a Double or Date, exactly: 1 + 1e-20 as a Decimal is greater than 1.0.
// Both are (a multiple of) an integer over a power of ten or of two, compared in 256 bits.
HRESULT CompareDecimalWithReal(const Decimal& dec, double d) {
  if (!dec.IsValid()) return E_INVALIDARG;
  if (std::isnan(d)) return VARCMP_NULL;
  using decimal_math::U256;
  const unsigned __int128 n = decimal_math::Mantissa(dec);
  const int sign_dec = n == 0 ? 0 : dec.IsNegative() ? -1 : 1;
  const int sign_real = d == 0 ? 0 : d < 0 ? -1 : 1;
  if (sign_dec != sign_real) return sign_dec < sign_real ? VARCMP_LT : VARCMP_GT;
  if (sign_dec == 0) return VARCMP_EQ;
  const double m = std::fabs(d);
  int c;  // the Decimal's magnitude against the real's
  if (m >= 0x1p96) {
    c = -1;  // beyond every Decimal
  } else if (m < 1e-29) {
    c = 1;  // below the smallest Decimal that is not 0, 1E-28
  } else {
    int e;
    const double fraction = std::frexp(m, &e);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    e -= 53;  // m = mantissa * 2^e, -150 < e < 44
    U256 a = U256::FromU128(n), b = U256::FromU128(mantissa);
    U256& shifted = e < 0 ? a : b;
    for (int bits = e < 0 ? -e : e; bits > 0; bits -= 32) shifted.MulSmall(std::uint64_t{1} << (bits < 32 ? bits : 32));
    for (int i = 0; i < dec.scale; ++i) b.MulSmall(10);
    c = decimal_math::Compare(a, b);
  }
  if (sign_dec < 0) c = -c;
  return c < 0 ? VARCMP_LT : c == 0 ? VARCMP_EQ : VARCMP_GT;
}

// The fast paths write the result in place (results are often the operands' own variables).
HRESULT SumOfLongs(std::int64_t v, Variant& result) {
  result.Clear();
  if (v >= INT32_MIN && v <= INT32_MAX)
    VariantAccess::Set(result, VT_I4).lVal = static_cast<std::int32_t>(v);
  else
    VariantAccess::Set(result, VT_R8).dblVal = static_cast<double>(v);
  return S_OK;
}

HRESULT SetDouble(double v, Variant& result) {
  if (!std::isfinite(v)) return DISP_E_OVERFLOW;
  result.Clear();
  VariantAccess::Set(result, VT_R8).dblVal = v;
  return S_OK;
}

// The frame of the binary operations: operands loaded, Null in either gives Null, `body`
// computes into a temporary that replaces the result only on success.
template <class Body>
HRESULT BinaryFrame(const Variant& left, const Variant& right, Variant& result, Body&& body) {
  try {
    Operand a, b;
    HRESULT hr = LoadBoth(left, right, a, b);
    if (FAILED(hr)) return hr;
    if (a.IsNull() || b.IsNull()) {
      result = Variant::Null();
      return S_OK;
    }
    Variant out;
    hr = body(a, b, out);
    if (SUCCEEDED(hr)) result = std::move(out);
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
}  // namespace

HRESULT VarAdd(const Variant& left, const Variant& right, Variant& result) {
  const VARTYPE lt = left.vt(), rt = right.vt();
  if (lt == VT_I4 && rt == VT_I4) return SumOfLongs(std::int64_t{left.lVal()} + right.lVal(), result);
  if (lt == VT_R8 && rt == VT_R8) return SetDouble(left.dblVal() + right.dblVal(), result);
  if (IsText(lt) && IsText(rt)) return Concatenate(left.StrView(), right.StrView(), result);
  return BinaryFrame(left, right, result, [](const Operand& a, const Operand& b, Variant& out) {
    if (IsText(a.vt()) && IsText(b.vt())) return Concatenate(a.value().StrView(), b.value().StrView(), out);
    if (a.vt() == VT_EMPTY && b.vt() == VT_EMPTY) {
      out = Variant(short{0});
      return S_OK;
    }
    if (a.vt() == VT_EMPTY || b.vt() == VT_EMPTY) {
      const Variant& other = a.vt() == VT_EMPTY ? b.value() : a.value();
      // The other operand as it is, except that a Boolean counts as an Integer.
      if (other.vt() == VT_BOOL)
        out = Variant(static_cast<short>(other.boolVal()));
      else
        out = other;
      return S_OK;
    }
    return Arithmetic(Op::kAdd, a, b, out);
  });
}

namespace {
HRESULT SimpleArithmetic(Op op, const Variant& left, const Variant& right, Variant& result) {
  return BinaryFrame(left, right, result,
                     [op](const Operand& a, const Operand& b, Variant& out) { return Arithmetic(op, a, b, out); });
}
}  // namespace

HRESULT VarSub(const Variant& left, const Variant& right, Variant& result) {
  if (left.vt() == VT_I4 && right.vt() == VT_I4) return SumOfLongs(std::int64_t{left.lVal()} - right.lVal(), result);
  if (left.vt() == VT_R8 && right.vt() == VT_R8) return SetDouble(left.dblVal() - right.dblVal(), result);
  return SimpleArithmetic(Op::kSub, left, right, result);
}

HRESULT VarMul(const Variant& left, const Variant& right, Variant& result) {
  if (left.vt() == VT_I4 && right.vt() == VT_I4) return SumOfLongs(std::int64_t{left.lVal()} * right.lVal(), result);
  if (left.vt() == VT_R8 && right.vt() == VT_R8) return SetDouble(left.dblVal() * right.dblVal(), result);
  return SimpleArithmetic(Op::kMul, left, right, result);
}

HRESULT VarDiv(const Variant& left, const Variant& right, Variant& result) {
  return BinaryFrame(left, right, result, [](const Operand& a, const Operand& b, Variant& out) {
    HRESULT hr;
    const Rank ra = RankOf(a.vt()), rb = RankOf(b.vt());
    if (ra == kDec || rb == kDec) {
      Decimal x, y, q;
      if (FAILED(hr = AsDecimal(a, x)) || FAILED(hr = AsDecimal(b, y))) return hr;
      if (y.IsZero()) return x.IsZero() ? DISP_E_OVERFLOW : DISP_E_DIVBYZERO;
      if (FAILED(hr = VarDecDiv(x, y, q))) return hr;
      out = Variant(q);
      return S_OK;
    }
    double x, y;
    if (FAILED(hr = AsDouble(a, x)) || FAILED(hr = AsDouble(b, y))) return hr;
    if (y == 0) return x == 0 ? DISP_E_OVERFLOW : DISP_E_DIVBYZERO;
    // A Single only when a Single meets a Single, Integer, Byte or Boolean: 1 / 2 of two
    // Integers is a Double.
    const bool single = (ra == kR4 || rb == kR4) && (ra <= kI2 || ra == kR4) && (rb <= kI2 || rb == kR4);
    return FitReal(x / y, single, out);
  });
}

namespace {
HRESULT IntegerDivision(bool remainder, const Variant& left, const Variant& right, Variant& result) {
  return BinaryFrame(left, right, result, [remainder](const Operand& a, const Operand& b, Variant& out) {
    Rank rank = kI4;
    std::int64_t x = 0, y = 0;
    const HRESULT hr = IntegerOperands(a, b, rank, x, y);
    if (FAILED(hr)) return hr;
    if (y == 0) return DISP_E_DIVBYZERO;
    return FitInteger(remainder ? i128(x) % y : i128(x) / y, rank, false, out);
  });
}
}  // namespace

HRESULT VarIdiv(const Variant& left, const Variant& right, Variant& result) {
  return IntegerDivision(false, left, right, result);
}

HRESULT VarMod(const Variant& left, const Variant& right, Variant& result) {
  return IntegerDivision(true, left, right, result);
}

HRESULT VarPow(const Variant& left, const Variant& right, Variant& result) {
  return BinaryFrame(left, right, result, [](const Operand& a, const Operand& b, Variant& out) {
    double x, y;
    HRESULT hr;
    if (FAILED(hr = AsDouble(a, x)) || FAILED(hr = AsDouble(b, y))) return hr;
    if (x == 0 && y < 0) return DISP_E_DIVBYZERO;
    const double v = std::pow(x, y);
    if (std::isnan(v)) return E_INVALIDARG;
    if (!std::isfinite(v)) return DISP_E_OVERFLOW;
    out = Variant(v);
    return S_OK;
  });
}

HRESULT VarNeg(const Variant& value, Variant& result) {
  try {
    Operand a;
    HRESULT hr = a.Load(value);
    if (FAILED(hr)) return hr;
    Variant out;
    switch (a.vt()) {
      case VT_NULL: out = Variant::Null(); break;
      case VT_EMPTY: out = Variant(short{0}); break;
      case VT_R4: out = Variant(-a.value().fltVal()); break;
      case VT_R8: out = Variant(-a.value().dblVal()); break;
      case VT_BSTR:
      case VT_STRING: {
        double x;
        if (FAILED(hr = AsDouble(a, x))) return hr;
        out = Variant(-x);
        break;
      }
      case VT_DATE: {
        const double v = -a.value().date();
        if (!(v >= date_text::kMinDate && v <= date_text::kMaxDate)) return DISP_E_OVERFLOW;
        out = Variant::FromDate(v);
        break;
      }
      case VT_CY: {
        const std::int64_t x = a.value().cyVal().int64;
        if (x == INT64_MIN) return DISP_E_OVERFLOW;
        out = Variant(Currency::FromScaled(-x));
        break;
      }
      case VT_DECIMAL: {
        Decimal d;
        VarDecNeg(a.value().decVal(), d);
        out = Variant(d);
        break;
      }
      default: {
        const Rank rank = RankOf(a.vt());
        std::int64_t x;
        if (FAILED(hr = AsInt64(a, x))) return hr;
        if (FAILED(hr = FitInteger(-i128(x), rank == kUI1 ? kI2 : rank, true, out))) return hr;
        break;
      }
    }
    result = std::move(out);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

namespace {

enum class TWhole { kAbs, kFix, kInt, kRound };

i128 PowerOfTen(int n) {
  i128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// m / unit with the remainder dropped as `how` says (m >= 0, unit > 0): toward zero, toward
// minus infinity (for a negative value) or halves to even.
i128 DropDigits(i128 m, i128 unit, bool negative, TWhole how) {
  i128 q = m / unit;
  const i128 r = m % unit;
  if (how == TWhole::kInt && negative && r != 0) ++q;
  if (how == TWhole::kRound && (2 * r > unit || (2 * r == unit && (q & 1) != 0))) ++q;
  return q;
}

HRESULT WholeDecimal(const Decimal& d, int places, TWhole how, Decimal& out) {
  if (how == TWhole::kAbs) {
    out = d;
    out.sign = 0;
    return S_OK;
  }
  if (d.scale <= places) {
    out = d;
    return S_OK;
  }
  const i128 m = static_cast<i128>(decimal_math::Mantissa(d));
  const auto q = static_cast<unsigned __int128>(DropDigits(m, PowerOfTen(d.scale - places), d.IsNegative(), how));
  out = Decimal{};
  out.Lo64 = static_cast<std::uint64_t>(q);
  out.Hi32 = static_cast<std::uint32_t>(q >> 64);
  out.scale = static_cast<std::uint8_t>(places);
  out.sign = q != 0 ? d.sign : std::uint8_t{0};
  return S_OK;
}

HRESULT WholeCurrency(std::int64_t scaled, int places, TWhole how, Variant& out) {
  i128 v = scaled;
  if (how == TWhole::kAbs) {
    if (v < 0) v = -v;
  } else if (places < 4) {
    const i128 unit = PowerOfTen(4 - places);
    const bool negative = v < 0;
    const i128 q = DropDigits(negative ? -v : v, unit, negative, how);
    v = (negative ? -q : q) * unit;
  }
  if (v < INT64_MIN || v > INT64_MAX) return DISP_E_OVERFLOW;
  out = Variant(Currency::FromScaled(static_cast<std::int64_t>(v)));
  return S_OK;
}

double WholeDouble(double x, int places, TWhole how) {
  switch (how) {
    case TWhole::kAbs: return std::fabs(x);
    case TWhole::kFix: return std::trunc(x);
    case TWhole::kInt: return std::floor(x);
    case TWhole::kRound: break;
  }
  // Beyond 2^52 a double has no fraction; the scaled value must stay finite.
  if (!std::isfinite(x) || std::fabs(x) >= 4503599627370496.0) return x;
  const double factor = std::pow(10.0, places);
  const double scaled = x * factor;
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return x;
  return std::nearbyint(scaled) / factor;  // halves to even in the default rounding mode
}

HRESULT Whole(const Variant& value, int places, TWhole how, Variant& result) {
  try {
    if (places < 0) return E_INVALIDARG;
    Operand a;
    HRESULT hr = a.Load(value);
    if (FAILED(hr)) return hr;
    const Variant& v = a.value();
    Variant out;
    switch (v.vt()) {
      case VT_NULL: out = Variant::Null(); break;
      case VT_EMPTY: out = Variant(short{0}); break;
      case VT_R4: out = Variant(static_cast<float>(WholeDouble(v.fltVal(), places, how))); break;
      case VT_R8: out = Variant(WholeDouble(v.dblVal(), places, how)); break;
      case VT_DATE: out = Variant::FromDate(WholeDouble(v.date(), places, how)); break;
      case VT_BSTR:
      case VT_STRING: {
        double x;
        if (FAILED(hr = AsDouble(a, x))) return hr;
        out = Variant(WholeDouble(x, places, how));
        break;
      }
      case VT_CY:
        if (FAILED(hr = WholeCurrency(v.cyVal().int64, places, how, out))) return hr;
        break;
      case VT_DECIMAL: {
        Decimal d;
        if (FAILED(hr = WholeDecimal(v.decVal(), places, how, d))) return hr;
        out = Variant(d);
        break;
      }
      default: {
        // Integers are whole already; a Boolean gives its 16 bits as an Integer.
        const VARTYPE kind = v.vt() == VT_BOOL ? VARTYPE{VT_I2} : v.vt();
        i128 x = IntegerOf(v);
        if (how == TWhole::kAbs && x < 0) {
          x = -x;
          const bool fits = kind == VT_I1                       ? x <= INT8_MAX
                            : kind == VT_I2                     ? x <= INT16_MAX
                            : (kind == VT_I4 || kind == VT_INT) ? x <= INT32_MAX
                                                                : x <= INT64_MAX;
          if (!fits) return DISP_E_OVERFLOW;
        }
        out = Variant::FromInt(kind, static_cast<std::int64_t>(x));
        break;
      }
    }
    result = std::move(out);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

HRESULT VarAbs(const Variant& value, Variant& result) { return Whole(value, 0, TWhole::kAbs, result); }
HRESULT VarFix(const Variant& value, Variant& result) { return Whole(value, 0, TWhole::kFix, result); }
HRESULT VarInt(const Variant& value, Variant& result) { return Whole(value, 0, TWhole::kInt, result); }
HRESULT VarRound(const Variant& value, int decimals, Variant& result) {
  return Whole(value, decimals, TWhole::kRound, result);
}

HRESULT VarNot(const Variant& value, Variant& result) {
  try {
    Operand a;
    HRESULT hr = a.Load(value);
    if (FAILED(hr)) return hr;
    Logical x;
    if (FAILED(hr = ReadLogical(a, x))) return hr;
    if (x.null) {
      result = Variant::Null();
      return S_OK;
    }
    result = MakeLogical(x.boolean, x.rank, Complement(x));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

#define QV_LOGICAL(Name, Kind)                                               \
  HRESULT Name(const Variant& left, const Variant& right, Variant& result) { \
    try {                                                                    \
      return LogicalOperation(Kind, left, right, result);                    \
    } catch (const std::bad_alloc&) {                                        \
      return E_OUTOFMEMORY;                                                  \
    }                                                                        \
  }
QV_LOGICAL(VarAnd, LogicOp::kAnd)
QV_LOGICAL(VarOr, LogicOp::kOr)
QV_LOGICAL(VarXor, LogicOp::kXor)
QV_LOGICAL(VarEqv, LogicOp::kEqv)
QV_LOGICAL(VarImp, LogicOp::kImp)
#undef QV_LOGICAL

HRESULT VarShl(const Variant& left, const Variant& right, Variant& result) {
  try {
    return ShiftOperation(true, left, right, result);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT VarShr(const Variant& left, const Variant& right, Variant& result) {
  try {
    return ShiftOperation(false, left, right, result);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT VarCat(const Variant& left, const Variant& right, Variant& result) {
  try {
    if (IsText(left.vt()) && IsText(right.vt())) return Concatenate(left.StrView(), right.StrView(), result);
    Operand a, b;
    HRESULT hr = LoadBoth(left, right, a, b);
    if (FAILED(hr)) return hr;
    if (a.IsNull() && b.IsNull()) {
      result = Variant::Null();
      return S_OK;
    }
    std::string x, y;
    if (FAILED(hr = TextOf(a, x)) || FAILED(hr = TextOf(b, y))) return hr;
    return Concatenate(x, y, result);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT VarCmp(const Variant& left, const Variant& right, ULONG flags) {
  const VARTYPE lt = left.vt(), rt = right.vt();
  if (lt == VT_I4 && rt == VT_I4) return CompareValues(left.lVal(), right.lVal());
  if (lt == VT_R8 && rt == VT_R8) return CompareDoubles(left.dblVal(), right.dblVal());
  if (IsText(lt) && IsText(rt)) return CompareTexts(left.StrView(), right.StrView(), flags);
  if (IsPlainNumber(lt) && IsPlainNumber(rt)) {
    if (lt == VT_R8 || rt == VT_R8 || lt == VT_R4 || rt == VT_R4 || lt == VT_DATE || rt == VT_DATE)
      return CompareReals(left, right);
    return CompareValues(IntegerOf(left), IntegerOf(right));
  }
  try {
    Operand a, b;
    HRESULT hr = LoadBoth(left, right, a, b);
    if (FAILED(hr)) return hr;
    if (a.IsNull() || b.IsNull()) return VARCMP_NULL;
    const VARTYPE x = a.vt(), y = b.vt();
    if (x == VT_EMPTY && y == VT_EMPTY) return VARCMP_EQ;
    if (IsText(x) || IsText(y)) {
      if (IsText(x) && IsText(y)) return CompareTexts(a.value().StrView(), b.value().StrView(), flags);
      if (x == VT_EMPTY) return CompareTexts("", b.value().StrView(), flags);
      if (y == VT_EMPTY) return CompareTexts(a.value().StrView(), "", flags);
      // A text is greater than any number, whatever it reads as.
      return IsText(x) ? VARCMP_GT : VARCMP_LT;
    }
    const Rank ra = RankOf(x), rb = RankOf(y);
    const bool real = ra == kR4 || ra == kR8 || ra == kDate || rb == kR4 || rb == kR8 || rb == kDate;
    const auto wide_real = [](Rank r) { return r == kR8 || r == kDate; };
    if (ra == kDec && wide_real(rb)) return CompareDecimalWithReal(a.value().decVal(), PlainDouble(b.value()));
    if (rb == kDec && wide_real(ra)) {
      const HRESULT c = CompareDecimalWithReal(b.value().decVal(), PlainDouble(a.value()));
      return c == VARCMP_LT ? VARCMP_GT : c == VARCMP_GT ? VARCMP_LT : c;
    }
    if ((ra == kDec || rb == kDec) && !real) {
      Decimal dx, dy;
      if (FAILED(hr = AsDecimal(a, dx)) || FAILED(hr = AsDecimal(b, dy))) return hr;
      return VarDecCmp(dx, dy);
    }
    if (real && IsPlainNumber(x) && IsPlainNumber(y)) return CompareReals(a.value(), b.value());
    if (real || ra == kDec || rb == kDec) {
      double dx, dy;
      if (FAILED(hr = AsDouble(a, dx)) || FAILED(hr = AsDouble(b, dy))) return hr;
      return CompareDoubles(dx, dy);
    }
    if (ra == kCY || rb == kCY) {
      const i128 cx = ra == kCY ? i128(a.value().cyVal().int64) : IntegerOf(a.value()) * Currency::kScale;
      const i128 cy = rb == kCY ? i128(b.value().cyVal().int64) : IntegerOf(b.value()) * Currency::kScale;
      return CompareValues(cx, cy);
    }
    return CompareValues(IntegerOf(a.value()), IntegerOf(b.value()));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// ---------------------------------------------------------------------------------------------

namespace {
Variant Checked(HRESULT hr, Variant&& value) {
  CheckVariantResult(hr);
  return std::move(value);
}
}  // namespace

#define QV_BINARY(Operator, Function)                                 \
  Variant Operator(const Variant& left, const Variant& right) {       \
    Variant result;                                                   \
    return Checked(Function(left, right, result), std::move(result)); \
  }
QV_BINARY(operator+, VarAdd)
QV_BINARY(operator-, VarSub)
QV_BINARY(operator*, VarMul)
QV_BINARY(operator/, VarDiv)
QV_BINARY(operator%, VarMod)
QV_BINARY(operator&, VarAnd)
QV_BINARY(operator|, VarOr)
QV_BINARY(operator^, VarXor)
#undef QV_BINARY

Variant operator-(const Variant& value) {
  Variant result;
  return Checked(VarNeg(value, result), std::move(result));
}

Variant operator~(const Variant& value) {
  Variant result;
  return Checked(VarNot(value, result), std::move(result));
}

HRESULT VariantCompare(const Variant& left, const Variant& right, ULONG flags) {
  const HRESULT hr = VarCmp(left, right, flags);
  CheckVariantResult(hr);
  return hr;
}

#define QV_MEMBER(Name, Function)                                      \
  Variant Variant::Name(const Variant& right) const {                  \
    Variant result;                                                    \
    return Checked(Function(*this, right, result), std::move(result)); \
  }
QV_MEMBER(Idiv, VarIdiv)
QV_MEMBER(Pow, VarPow)
QV_MEMBER(Eqv, VarEqv)
QV_MEMBER(Imp, VarImp)
QV_MEMBER(Cat, VarCat)
QV_MEMBER(Shl, VarShl)
QV_MEMBER(Shr, VarShr)
#undef QV_MEMBER

}  // namespace qv
