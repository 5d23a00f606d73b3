#include "platform/com/value_wire.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/com/safearray.h"

namespace qv::value_wire {

namespace {

[[noreturn]] void Bad(const std::string& what) { throw EValueWireError(what); }

void PutU8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }

// Bytes of the payload of a fixed-size kind; 0 for the kinds encoded otherwise.
int FixedSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    case VT_DECIMAL: return 14;
    default: return 0;
  }
}

// Whether arrays may hold elements of `vt`.
bool ArrayElementKind(VARTYPE vt) {
  return vt == VT_VARIANT || vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN || FixedSize(vt) > 0;
}

void PutDecimal(std::string& out, const Decimal& d) {
  PutU8(out, d.scale);
  PutU8(out, d.sign);
  PutLE(out, d.Hi32, 4);
  PutLE(out, d.Lo64, 8);
}
Decimal GetDecimal(std::string_view data, std::size_t& pos) {
  Decimal d;
  d.scale = static_cast<std::uint8_t>(GetLE(data, pos, 1));
  d.sign = static_cast<std::uint8_t>(GetLE(data, pos, 1));
  d.Hi32 = static_cast<std::uint32_t>(GetLE(data, pos, 4));
  d.Lo64 = GetLE(data, pos, 8);
  if (d.scale > Decimal::kMaxScale || (d.sign & ~Decimal::kNegative) != 0) Bad("bad decimal");
  return d;
}

// The payload of a scalar of kind `vt` held in memory at `p` (an array element).
void PutRawScalar(std::string& out, VARTYPE vt, const void* p) {
  if (vt == VT_DECIMAL) return PutDecimal(out, *static_cast<const Decimal*>(p));
  std::uint64_t v = 0;
  int size = FixedSize(vt);
  std::memcpy(&v, p, static_cast<std::size_t>(size));
  PutLE(out, v, size);
}
void GetRawScalar(std::string_view data, std::size_t& pos, VARTYPE vt, void* p) {
  if (vt == VT_DECIMAL) {
    Decimal d = GetDecimal(data, pos);
    std::memcpy(p, &d, sizeof d);
    return;
  }
  int size = FixedSize(vt);
  std::uint64_t v = GetLE(data, pos, size);
  std::memcpy(p, &v, static_cast<std::size_t>(size));
}

// `elements` adds up the element counts of every array written, which a reader charges
// against the size of the frame (see TElementBudget).
void EncodeAt(std::string& out, const Variant& in, int depth, std::uint64_t& elements, IObjectWire* objects);

void PutObject(std::string& out, IUnknown* object, VARTYPE vt, IObjectWire* objects) {
  if (objects) return objects->Encode(out, object, vt);
  if (object != nullptr) Bad("objects cannot be sent");
}

void EncodeArray(std::string& out, const SafeArray& array, int depth, std::uint64_t& elements, IObjectWire* objects) {
  VARTYPE vt = array.ElementType();
  if (!ArrayElementKind(vt)) Bad("array of kind " + std::to_string(vt) + " cannot be sent");
  elements += array.ElementCount();
  PutLE(out, array.Dims(), 2);
  for (unsigned d = 1; d <= array.Dims(); ++d) {
    SAFEARRAYBOUND b = array.Bound(d);
    PutLE(out, b.cElements, 4);
    PutLE(out, static_cast<std::uint32_t>(b.lLbound), 4);
  }
  const char* data = static_cast<const char*>(array.Data());
  for (std::size_t i = 0; i < array.ElementCount(); ++i) {
    const void* p = data + i * array.ElementSize();
    switch (vt) {
      case VT_VARIANT: EncodeAt(out, *static_cast<const Variant*>(p), depth + 1, elements, objects); break;
      case VT_BSTR: PutText(out, static_cast<const BStr*>(p)->view()); break;
      case VT_DISPATCH:
      case VT_UNKNOWN: PutObject(out, *static_cast<IUnknown* const*>(p), vt, objects); break;
      default: PutRawScalar(out, vt, p);
    }
  }
}

void EncodeAt(std::string& out, const Variant& in, int depth, std::uint64_t& elements, IObjectWire* objects) {
  if (depth > kMaxDepth) Bad("values nested too deeply");
  Variant copy;
  const Variant* value = &in;
  if (in.IsByRef()) {
    if (FAILED(VariantCopyInd(copy, in))) Bad("unreadable by-reference value");
    value = &copy;
    if (copy.IsByRef()) return EncodeAt(out, copy, depth + 1, elements, objects);
  }
  const Variant& v = *value;
  VARTYPE vt = v.vt();
  if (v.IsArray()) {
    PutLE(out, vt, 2);
    if (v.parray() == nullptr) Bad("array without elements");
    return EncodeArray(out, *v.parray(), depth, elements, objects);
  }
  // The narrow string kind travels as text: the other side may not have it.
  PutLE(out, vt == VT_STRING ? VT_BSTR : vt, 2);
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL: return;
    case VT_BSTR:
    case VT_STRING: return PutText(out, v.StrView());
    case VT_DISPATCH:
    case VT_UNKNOWN: return PutObject(out, v.punkVal(), vt, objects);
    case VT_I1: return PutLE(out, static_cast<std::uint8_t>(v.cVal()), 1);
    case VT_UI1: return PutLE(out, v.bVal(), 1);
    case VT_I2: return PutLE(out, static_cast<std::uint16_t>(v.iVal()), 2);
    case VT_UI2: return PutLE(out, v.uiVal(), 2);
    case VT_BOOL: return PutLE(out, static_cast<std::uint16_t>(v.boolVal()), 2);
    case VT_I4:
    case VT_INT: return PutLE(out, static_cast<std::uint32_t>(v.lVal()), 4);
    case VT_UI4:
    case VT_UINT: return PutLE(out, v.ulVal(), 4);
    case VT_ERROR: return PutLE(out, static_cast<std::uint32_t>(v.scode()), 4);
    case VT_R4: {
      float f = v.fltVal();
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      return PutLE(out, bits, 4);
    }
    case VT_R8:
    case VT_DATE: {
      double d = vt == VT_R8 ? v.dblVal() : v.date();
      std::uint64_t bits;
      std::memcpy(&bits, &d, 8);
      return PutLE(out, bits, 8);
    }
    case VT_I8: return PutLE(out, static_cast<std::uint64_t>(v.llVal()), 8);
    case VT_UI8: return PutLE(out, v.ullVal(), 8);
    case VT_CY: return PutLE(out, static_cast<std::uint64_t>(v.cyVal().Scaled()), 8);
    case VT_DECIMAL: return PutDecimal(out, v.decVal());
    default: Bad("values of kind " + std::to_string(vt) + " cannot be sent");
  }
}

Variant DecodeAt(std::string_view data, std::size_t& pos, int depth, TElementBudget& budget, IObjectWire* objects);

Variant DecodeArray(std::string_view data, std::size_t& pos, VARTYPE vt, int depth, TElementBudget& budget,
                    IObjectWire* objects) {
  VARTYPE element = vt & VT_TYPEMASK;
  if ((vt & ~(VT_ARRAY | VT_TYPEMASK)) != 0 || !ArrayElementKind(element)) Bad("bad array kind");
  unsigned dims = static_cast<unsigned>(GetLE(data, pos, 2));
  if (dims == 0 || dims > 60) Bad("bad array dimensions");
  std::vector<SAFEARRAYBOUND> bounds(dims);
  std::uint64_t count = 1;
  for (auto& b : bounds) {
    b.cElements = static_cast<ULONG>(GetLE(data, pos, 4));
    b.lLbound = static_cast<LONG>(static_cast<std::uint32_t>(GetLE(data, pos, 4)));
    count *= b.cElements;
    // Every element takes at least one byte of the frame (a Variant's kind takes two), so a
    // count beyond what is left is a lie to refuse before allocating. Null objects take none:
    // only the frame's budget bounds their arrays.
    if ((element == VT_DISPATCH || element == VT_UNKNOWN) && objects == nullptr) {
      if (count > budget.left) Bad("arrays claim more elements than the frame has bytes");
    } else if (count > data.size() - pos) {
      Bad("array larger than its frame");
    }
  }
  budget.Charge(count);
  std::unique_ptr<SafeArray> array;
  if (FAILED(SafeArray::Create(element, bounds, array))) Bad("array cannot be made");
  char* p = static_cast<char*>(array->Data());
  for (std::uint64_t i = 0; i < count; ++i, p += array->ElementSize()) {
    switch (element) {
      case VT_VARIANT: *reinterpret_cast<Variant*>(p) = DecodeAt(data, pos, depth + 1, budget, objects); break;
      case VT_BSTR: *reinterpret_cast<BStr*>(p) = BStr(GetText(data, pos)); break;
      case VT_DISPATCH:
      case VT_UNKNOWN:
        if (objects) {
          const Variant object = objects->Decode(data, pos, element);
          IUnknown* raw = object.punkVal();
          if (raw) raw->AddRef();
          *reinterpret_cast<IUnknown**>(p) = raw;
        }
        break;
      default: GetRawScalar(data, pos, element, p);
    }
  }
  return Variant::FromArray(std::move(array));
}

Variant DecodeAt(std::string_view data, std::size_t& pos, int depth, TElementBudget& budget, IObjectWire* objects) {
  if (depth > kMaxDepth) Bad("values nested too deeply");
  VARTYPE vt = static_cast<VARTYPE>(GetLE(data, pos, 2));
  if (vt & VT_ARRAY) return DecodeArray(data, pos, vt, depth, budget, objects);
  switch (vt) {
    case VT_EMPTY: return Variant();
    case VT_NULL: return Variant::Null();
    case VT_BSTR: return Variant(BStr(GetText(data, pos)));
    case VT_DISPATCH:
      if (objects) return objects->Decode(data, pos, vt);
      return Variant(static_cast<IDispatch*>(nullptr));
    case VT_UNKNOWN:
      if (objects) return objects->Decode(data, pos, vt);
      return Variant(static_cast<IUnknown*>(nullptr));
    case VT_I1: return Variant(static_cast<signed char>(GetLE(data, pos, 1)));
    case VT_UI1: return Variant(static_cast<unsigned char>(GetLE(data, pos, 1)));
    case VT_I2: return Variant(static_cast<short>(GetLE(data, pos, 2)));
    case VT_UI2: return Variant(static_cast<unsigned short>(GetLE(data, pos, 2)));
    case VT_BOOL: return Variant(GetLE(data, pos, 2) != 0);
    case VT_I4: return Variant(static_cast<int>(static_cast<std::uint32_t>(GetLE(data, pos, 4))));
    case VT_INT: return Variant::FromInt(VT_INT, static_cast<std::int32_t>(GetLE(data, pos, 4)));
    case VT_UI4: return Variant(static_cast<unsigned>(GetLE(data, pos, 4)));
    case VT_UINT: return Variant::FromInt(VT_UINT, static_cast<std::uint32_t>(GetLE(data, pos, 4)));
    case VT_ERROR: return Variant::FromError(static_cast<SCODE>(static_cast<std::uint32_t>(GetLE(data, pos, 4))));
    case VT_R4: {
      std::uint32_t bits = static_cast<std::uint32_t>(GetLE(data, pos, 4));
      float f;
      std::memcpy(&f, &bits, 4);
      return Variant(f);
    }
    case VT_R8:
    case VT_DATE: {
      std::uint64_t bits = GetLE(data, pos, 8);
      double d;
      std::memcpy(&d, &bits, 8);
      return vt == VT_R8 ? Variant(d) : Variant::FromDate(d);
    }
    case VT_I8: return Variant(static_cast<long long>(GetLE(data, pos, 8)));
    case VT_UI8: return Variant(static_cast<unsigned long long>(GetLE(data, pos, 8)));
    case VT_CY: return Variant(Currency::FromScaled(static_cast<std::int64_t>(GetLE(data, pos, 8))));
    case VT_DECIMAL: return Variant(GetDecimal(data, pos));
    // VT_HRESULT (25) names a return type, never a value: it is refused with the unknown kinds
    // rather than read as another kind (a failure code is not a missing argument).
    default: Bad("unknown value kind " + std::to_string(vt));
  }
}

}  // namespace

void TElementBudget::Charge(std::uint64_t count) {
  if (count > left) Bad("arrays claim more elements than the frame has bytes");
  left -= count;
}

void PutLE(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutText(std::string& out, std::string_view text) {
  if (text.size() > kMaxText) Bad("text too long");
  PutLE(out, text.size(), 4);
  out.append(text);
}

std::uint64_t GetLE(std::string_view data, std::size_t& pos, int bytes) {
  if (pos > data.size() || data.size() - pos < static_cast<std::size_t>(bytes)) Bad("truncated");
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[pos + i])) << (8 * i);
  pos += static_cast<std::size_t>(bytes);
  return v;
}

std::string_view GetText(std::string_view data, std::size_t& pos) {
  std::size_t length = GetLE(data, pos, 4);
  if (data.size() - pos < length) Bad("truncated text");
  std::string_view text = data.substr(pos, length);
  pos += length;
  return text;
}

void Encode(std::string& out, const Variant& value, std::uint64_t& elements, IObjectWire* objects) {
  EncodeAt(out, value, 0, elements, objects);
}

Variant Decode(std::string_view data, std::size_t& pos, TElementBudget& budget, IObjectWire* objects) {
  if (pos > data.size()) Bad("truncated");
  return DecodeAt(data, pos, 0, budget, objects);
}

void CheckElements(std::uint64_t elements, std::size_t bytes) {
  if (elements > bytes) Bad("arrays of null objects larger than their frame cannot be sent");
}

}  // namespace qv::value_wire
