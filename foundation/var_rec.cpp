#include "foundation/var_rec.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/fixed_format.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/reflect/reflected_strings.h"
#include "platform/rtl/currency_text.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

template <class T>
int Sign(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// A text of the record's kind, as the program's narrow string or as an automation string.
Variant TextVariant(std::string_view text, bool ole) { return ole ? Variant(text) : Variant::FromNativeString(text); }

// A pointer-sized value as an integer Variant: 32 bits when it fits.
Variant AddressVariant(const void* pointer) {
  const auto value = reinterpret_cast<std::intptr_t>(pointer);
  if (value >= INT32_MIN && value <= INT32_MAX) return Variant(static_cast<int>(value));
  return Variant(static_cast<long long>(value));
}

Variant StreamBytes(TObject* object) {
  auto* stream = dynamic_cast<TMemoryStream*>(object);
  if (stream == nullptr) return Variant::Null();
  const auto size = static_cast<ULONG>(stream->Size());
  auto array = SafeArray::CreateVector(VT_UI1, 0, size);
  if (size > 0) std::memcpy(array->Data(), stream->Memory(), size);
  return Variant::FromArray(std::move(array));
}

// The Variant in OLE form: narrow strings become automation strings.
Variant OleForm(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.vt() == VT_STRING) return Variant(v.StrView());
  Variant copy;
  VariantCopyInd(copy, v);
  return copy;
}

Variant ToVariant(const TVarRec& r, bool ole) {
  switch (r.VType) {
    case vtInteger: return Variant(static_cast<int>(r.VInteger));
    case vtBoolean: return Variant(r.VBoolean);
    case vtChar: return TextVariant(std::string_view(&r.VChar, 1), ole);
    case vtExtended: return r.VExtended ? Variant(static_cast<double>(*r.VExtended)) : Variant::Null();
    case vtString: return r.VString ? TextVariant(*r.VString, ole) : Variant::Null();
    case vtPointer: return r.VPointer ? AddressVariant(r.VPointer) : Variant::Null();
    case vtPChar: return TextVariant(r.VPChar ? std::string_view(r.VPChar) : std::string_view(), ole);
    case vtObject: return StreamBytes(r.VObject);
    case vtClass: return AddressVariant(r.VClass);
    case vtWideChar: return Variant(static_cast<unsigned short>(r.VWideChar));
    case vtPWideChar: return r.VPWideChar ? Variant(static_cast<unsigned short>(r.VPWideChar[0])) : Variant::Null();
    // An empty long text has no pointer, so both give Null.
    case vtAnsiString:
      return r.VAnsiString && !r.VAnsiString->empty() ? TextVariant(*r.VAnsiString, ole) : Variant::Null();
    case vtCurrency: return r.VCurrency ? Variant(*r.VCurrency) : Variant::Null();
    case vtQvBytes8: {
      if (!r.VBytes) return Variant::Null();
      double value;
      std::memcpy(&value, r.VBytes, sizeof value);
      return Variant(value);
    }
    case vtVariant:
      if (!r.VVariant) return Variant::Null();
      if (ole) return OleForm(*r.VVariant);
      return Variant(r.VVariant->Deref());
    case vtQvNumber: {
      if (!r.VDouble) return Variant::Null();
      const double value = *r.VDouble;
      if (value == std::trunc(value) && value >= -2147483648.0 && value <= 2147483647.0)
        return Variant(static_cast<int>(value));
      return Variant(value);
    }
    case vtQvDateTime: return r.VDouble ? Variant::FromDate(*r.VDouble) : Variant::Null();
    default: return Variant::Null();
  }
}

std::string HexAddress(const void* pointer) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "$%08llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
  return buffer;
}

std::string VariantText(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.IsEmpty() || v.IsNull()) return "";
  if (v.vt() == VT_DATE) return FloatToStrDot(v.date());
  return v.ToString();
}

// An operand of the comparison: the record, with a Variant's content taken as its record kind.
struct TOperand {
  int kind = vtPointer;
  TVarRec record;
  std::int64_t integer = 0;  // kind 0
  long double extended = 0;  // kind 3 from a Variant
  bool from_variant = false;
};

TOperand Normalise(const TVarRec& r) {
  TOperand op;
  op.kind = r.VType;
  op.record = r;
  if (r.VType == vtInteger) op.integer = r.VInteger;
  if (r.VType != vtVariant || r.VVariant == nullptr) return op;
  const Variant& v = r.VVariant->Deref();
  auto as_integer = [&](std::int64_t value) {
    op.kind = vtInteger;
    op.integer = value;
    op.from_variant = true;
  };
  auto as_extended = [&](long double value) {
    op.kind = vtExtended;
    op.extended = value;
    op.from_variant = true;
  };
  switch (v.vt()) {
    case VT_I1: as_integer(v.cVal()); break;
    case VT_I2: as_integer(v.iVal()); break;
    case VT_I4:
    case VT_INT: as_integer(v.lVal()); break;
    case VT_UI2: as_integer(v.uiVal()); break;
    case VT_UI4:
    case VT_UINT: as_integer(v.ulVal()); break;
    case VT_R4: as_extended(v.fltVal()); break;
    case VT_R8: as_extended(v.dblVal()); break;
    case VT_CY: as_extended(static_cast<long double>(v.cyVal().int64) / 10000.0L); break;
    case VT_DATE: as_extended(v.date()); break;
    case VT_BSTR: op.kind = vtWideString; break;
    case VT_DISPATCH:
    case VT_UNKNOWN: op.kind = vtInterface; break;
    case VT_BOOL:
      op.kind = vtBoolean;
      op.record.VBoolean = v.boolVal() != 0;
      op.from_variant = true;
      break;
    case VT_UI1:
      op.kind = vtChar;
      op.record.VChar = static_cast<char>(v.bVal());
      op.from_variant = true;
      break;
    case VT_I8: op.kind = vtInt64; break;
    default: break;  // Empty, Null, narrow strings, arrays and the rest stay Variants.
  }
  return op;
}

// Whether the operand carries no value: a pointer kind without its pointer (an empty long
// string has none either).
bool HasNoPayload(const TOperand& op) {
  if (op.from_variant) return false;
  const TVarRec& r = op.record;
  switch (op.kind) {
    case vtInteger:
    case vtBoolean:
    case vtChar:
    case vtWideChar: return false;
    case vtExtended: return r.VExtended == nullptr;
    case vtString: return r.VString == nullptr;
    case vtPointer: return r.VPointer == nullptr;
    case vtPChar: return r.VPChar == nullptr;
    case vtObject: return r.VObject == nullptr;
    case vtClass: return r.VClass == nullptr;
    case vtPWideChar: return r.VPWideChar == nullptr;
    case vtAnsiString: return r.VAnsiString == nullptr || r.VAnsiString->empty();
    case vtCurrency: return r.VCurrency == nullptr;
    case vtVariant: return r.VVariant == nullptr;
    case vtInterface: return r.VInterface == nullptr;
    case vtWideString: return r.VWideString == nullptr;
    case vtInt64: return r.VInt64 == nullptr;
    case vtQvBytes8: return r.VBytes == nullptr;
    default: return r.VDouble == nullptr;  // 100, 101
  }
}

bool OrdersNullFirst(int kind) {
  return (kind >= vtExtended && kind <= vtClass) || kind == vtAnsiString || kind == vtCurrency || kind == vtQvNumber ||
         kind == vtQvDateTime;
}

std::string_view TextOf(const TOperand& op) {
  if (op.kind == vtString) return op.record.VString ? std::string_view(*op.record.VString) : std::string_view();
  return op.record.VAnsiString ? std::string_view(*op.record.VAnsiString) : std::string_view();
}

long double ExtendedOf(const TOperand& op) { return op.from_variant ? op.extended : *op.record.VExtended; }

std::intptr_t AddressOf(const TOperand& op) {
  switch (op.kind) {
    case vtPointer: return reinterpret_cast<std::intptr_t>(op.record.VPointer);
    case vtObject: return reinterpret_cast<std::intptr_t>(op.record.VObject);
    default: return reinterpret_cast<std::intptr_t>(op.record.VClass);
  }
}

int CompareSign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

}  // namespace

Variant VarRecToVariant(const TVarRec& record) { return ToVariant(record, false); }

Variant VarRecToOleVariant(const TVarRec& record) { return ToVariant(record, true); }

std::string VarRecToStr(const TVarRec& r) {
  switch (r.VType) {
    case vtInteger: return std::to_string(r.VInteger);
    case vtBoolean: return r.VBoolean ? "True" : "False";
    case vtChar: return std::string(1, r.VChar);
    case vtExtended: return r.VExtended ? FloatToStrDot(static_cast<double>(*r.VExtended)) : "";
    case vtQvNumber:
    case vtQvDateTime: return r.VDouble ? FloatToStrDot(*r.VDouble) : "";
    case vtString: return r.VString ? *r.VString : "";
    case vtPChar: return r.VPChar ? r.VPChar : "";
    case vtAnsiString: return r.VAnsiString ? *r.VAnsiString : "";
    case vtPointer: return HexAddress(r.VPointer);
    case vtObject: return HexAddress(r.VObject);
    case vtClass: return HexAddress(r.VClass);
    case vtCurrency: return r.VCurrency ? CurrencyText(*r.VCurrency, FormatSettings()) : "";
    case vtVariant: return r.VVariant ? VariantText(*r.VVariant) : "";
    case vtInt64: return r.VInt64 ? std::to_string(*r.VInt64) : "";
    case vtQvBytes8: {
      if (!r.VBytes) return "";
      char buffer[24];
      std::snprintf(buffer, sizeof buffer, "0x%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x", r.VBytes[0], r.VBytes[1],
                    r.VBytes[2], r.VBytes[3], r.VBytes[4], r.VBytes[5], r.VBytes[6], r.VBytes[7]);
      return buffer;
    }
    default: return "(\?\?\? " + std::to_string(r.VType) + " \?\?\?)";
  }
}

int VarRecCompare(const TVarRec& record_a, const TVarRec& record_b) {
  const TOperand a = Normalise(record_a);
  const TOperand b = Normalise(record_b);
  if (OrdersNullFirst(a.kind)) {
    const bool a_none = HasNoPayload(a);
    const bool b_none = HasNoPayload(b);
    if (a_none && b_none) return 0;
    if (a_none) return -1;
    if (b_none) return 1;
  }
  const auto is_text = [](int kind) { return kind == vtString || kind == vtAnsiString; };
  if (a.kind != b.kind && is_text(a.kind) && is_text(b.kind)) return CompareSign(CompareText(TextOf(a), TextOf(b)));
  if (a.kind == vtQvNumber && b.kind == vtInteger) {
    if (!a.record.VDouble) return -1;
    return Sign(*a.record.VDouble, static_cast<double>(b.integer));
  }
  if (a.kind == vtInteger && b.kind == vtQvNumber) {
    if (!b.record.VDouble) return 1;  // a number without value sorts first, as a null cell does
    return Sign(static_cast<double>(a.integer), *b.record.VDouble);
  }
  if (a.kind != b.kind) throw Exception("Invalid types to compare.");
  switch (a.kind) {
    case vtInteger: return Sign(a.integer, b.integer);
    case vtPointer:
    case vtObject:
    case vtClass: return Sign(AddressOf(a), AddressOf(b));
    case vtBoolean: return Sign(a.record.VBoolean, b.record.VBoolean);
    case vtChar: return Sign(static_cast<unsigned char>(a.record.VChar), static_cast<unsigned char>(b.record.VChar));
    case vtExtended: return Sign(ExtendedOf(a), ExtendedOf(b));
    case vtCurrency: return Sign(*a.record.VCurrency, *b.record.VCurrency);
    case vtQvNumber:
    case vtQvDateTime: return Sign(*a.record.VDouble, *b.record.VDouble);
    case vtString:
    case vtAnsiString: return CompareSign(CompareText(TextOf(a), TextOf(b)));
    case vtPChar: {
      const char* x = a.record.VPChar;
      const char* y = b.record.VPChar;
      if (!x || !y) return Sign(x != nullptr, y != nullptr);
      return CompareSign(CompareText(x, y));
    }
    default: throw Exception("VarRecCompare: Don't know about type " + std::to_string(a.kind) + " in VarRecCompare!");
  }
}

void SetPropertyFromVariant(TReflected& object, std::string_view name, const Variant& value) {
  const TPropInfo* info = object.ClassType().FindProperty(name);
  if (info == nullptr)
    throw Exception("Property '" + std::string(name) + "' of object type '" + object.ClassType().Name() +
                    "' does not exist.");
  switch (info->Kind()) {
    case tkInteger:
    case tkInt64: info->SetValue(object, Variant(static_cast<long long>(value.ToInt64()))); break;
    case tkChar: {
      const std::string text = value.ToString();
      info->SetValue(object, Variant(text.substr(0, text.empty() ? 0 : 1)));
      break;
    }
    case tkEnumeration:
      if (info->EnumInfo() != nullptr && info->EnumInfo()->Count() == 2)
        info->SetValue(object, Variant(ChangeType(value, VT_BOOL).boolVal() != 0 ? 1 : 0));
      else
        info->SetValue(object, Variant(value.ToInt()));
      break;
    case tkFloat: info->SetValue(object, Variant(value.ToDouble())); break;
    case tkString: info->SetValue(object, Variant(value.ToString())); break;
    case tkClass:
      // A list of texts takes a text as its lines (a list is made when none is held).
      if (info->PropClass() && info->PropClass()->InheritsFrom(TReflectedStringList::StaticClassInfo()) &&
          value.Deref().vt() == VT_BSTR) {
        auto* list = static_cast<TReflectedStringList*>(info->GetObject(object));
        if (!list) {
          info->SetObject(object, new TReflectedStringList());
          list = static_cast<TReflectedStringList*>(info->GetObject(object));
        }
        list->SetText(value.ToString());
        break;
      }
      // A number is no object; only 0, the empty reference, can be stored.
      if (value.ToInt64() != 0)
        throw EPropertyError("Property '" + info->Name() + "' of object type '" + object.ClassType().Name() +
                             "' holds an object and cannot be set from a number.");
      info->SetObject(object, nullptr);
      break;
    default: break;  // Sets, Variants and procedures keep their value.
  }
}

}  // namespace qv
