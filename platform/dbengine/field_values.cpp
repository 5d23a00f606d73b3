#include "platform/dbengine/field_values.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/dbengine/engine_error.h"

namespace qv {

Variant BytesToVariant(std::string_view bytes) {
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!bytes.empty()) std::memcpy(array->Data(), bytes.data(), bytes.size());
  return Variant::FromArray(std::move(array));
}

bool VariantBytes(const Variant& value, std::string_view& bytes) {
  const Variant& v = value.Deref();
  if (v.IsString()) {
    bytes = v.StrView();
    return true;
  }
  if (v.vt() == (VT_ARRAY | VT_UI1) && v.parray() && v.parray()->Dims() == 1) {
    bytes = std::string_view(static_cast<const char*>(v.parray()->Data()), v.parray()->ElementCount());
    return true;
  }
  return false;
}

VARTYPE FieldValueKind(TFieldType type) {
  switch (type) {
    case ftSmallint: return VT_I2;
    case ftInteger:
    case ftWord:
    case ftAutoInc: return VT_I4;
    case ftLargeint: return VT_I8;
    case ftBoolean: return VT_BOOL;
    case ftFloat:
    case ftCurrency: return VT_R8;
    case ftBCD: return VT_CY;
    case ftDate:
    case ftTime:
    case ftDateTime: return VT_DATE;
    case ftVariant:
    case ftUnknown: return VT_VARIANT;
    default:
      if (IsBinaryType(type)) return VT_ARRAY | VT_UI1;
      return VT_BSTR;
  }
}

TFieldType FieldTypeOfVariant(const Variant& value) {
  const Variant& v = value.Deref();
  switch (v.vt()) {
    case VT_I1:
    case VT_UI1:
    case VT_I2: return ftSmallint;
    case VT_UI2:
    case VT_I4:
    case VT_INT: return ftInteger;
    case VT_UI4:
    case VT_UINT:
    case VT_I8:
    case VT_UI8: return ftLargeint;
    case VT_R4:
    case VT_R8: return ftFloat;
    case VT_CY: return ftCurrency;
    case VT_DECIMAL: return ftBCD;
    case VT_DATE: return ftDateTime;
    case VT_BOOL: return ftBoolean;
    case VT_BSTR:
    case VT_STRING: return ftString;
    case VT_ARRAY | VT_UI1: return ftBlob;
    default: return ftUnknown;
  }
}

Variant ConvertToFieldType(const Variant& value, TFieldType type, const std::string& what) {
  const Variant& v = value.Deref();
  if (v.IsNull() || v.IsEmpty()) return Variant::Null();
  VARTYPE kind = FieldValueKind(type);
  if (kind == VT_VARIANT || v.vt() == kind) return v;
  if (kind == (VT_ARRAY | VT_UI1)) {
    std::string_view bytes;
    if (VariantBytes(v, bytes)) return BytesToVariant(bytes);
  } else if (kind == VT_BSTR && v.vt() == (VT_ARRAY | VT_UI1)) {
    std::string_view bytes;
    if (VariantBytes(v, bytes)) return Variant(BStr(bytes));
  } else if (kind == VT_DATE && v.IsString()) {
    TDateTime date;
    if (TryIsoTextToDateTime(v.StrView(), date)) return Variant::FromDate(date);
  } else {
    Variant result;
    if (SUCCEEDED(VariantChangeType(result, v, 0, kind))) return result;
  }
  RaiseEngineError(DBIERR_INVALIDPARAM, what + ": the value " +
                                            (v.IsString() ? "'" + v.ToString() + "'" : VarTypeAsText(v.vt())) +
                                            " cannot be converted to " + std::string(FieldTypeName(type)) + ".");
}

std::string DateTimeToIsoText(TDateTime value, TFieldType type) {
  TDateParts d{};
  TTimeParts t{};
  DecodeDateTime(value, d, t);
  char buffer[40];
  if (type == ftDate) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
  } else if (type == ftTime) {
    if (t.MSec)
      std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", t.Hour, t.Minute, t.Second, t.MSec);
    else
      std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
  } else if (t.MSec) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.Year, d.Month, d.Day, t.Hour, t.Minute,
                  t.Second, t.MSec);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day, t.Hour, t.Minute,
                  t.Second);
  }
  return buffer;
}

namespace {

bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool ReadTime(std::string_view text, std::size_t& pos, TDateTime& time) {
  int hour = 0, minute = 0, second = 0, msec = 0;
  if (!ReadDigits(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' || !ReadDigits(text, pos, 2, minute))
    return false;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!ReadDigits(text, pos, 2, second)) return false;
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      int digits = 0, fraction = 0;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (digits < 3) fraction = fraction * 10 + (text[pos] - '0');
        ++digits;
        ++pos;
      }
      if (digits == 0) return false;
      for (int i = digits; i < 3; ++i) fraction *= 10;
      msec = fraction;
    }
  }
  return TryEncodeTime(hour, minute, second, msec, time);
}

}  // namespace

bool TryIsoTextToDateTime(std::string_view text, TDateTime& value) {
  std::size_t pos = 0;
  TDateTime time = 0;
  if (text.size() >= 5 && text[2] == ':') {
    if (!ReadTime(text, pos, time) || pos != text.size()) return false;
    value = time;
    return true;
  }
  int year = 0, month = 0, day = 0;
  if (!ReadDigits(text, pos, 4, year) || pos >= text.size() || text[pos++] != '-' || !ReadDigits(text, pos, 2, month) ||
      pos >= text.size() || text[pos++] != '-' || !ReadDigits(text, pos, 2, day))
    return false;
  TDateTime date;
  if (!TryEncodeDate(year, month, day, date)) return false;
  if (pos < text.size()) {
    if (text[pos] != ' ' && text[pos] != 'T') return false;
    ++pos;
    if (!ReadTime(text, pos, time) || pos != text.size()) return false;
  }
  value = ComposeDateTime(date, time);
  return true;
}

}  // namespace qv
