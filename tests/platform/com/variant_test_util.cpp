/*
 * Turns Variants and result codes into short, stable text for test expectations, and supplies the
 * locales and the counted object the tests use. Describe picks the kind name first, then appends a
 * value formatted by Shortest, Hr or the US English conversions, so its text doesn't depend on the
 * locale under test. The locale builders start from the US English settings and replace selected
 * fields. DefaultValueObject answers Invoke from the one value it was built with.
 */
#include "variant_test_util.h"

#include <charconv>
#include <cstdio>

#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"

namespace qv::testing {

namespace {
// Gives the fewest digits that read back as the same double. Zero and magnitudes from 1e-5 up to,
// but not including, 1e17 are written plainly, as in 38352.5; others get an exponent, which keeps
// the text well within the buffer.
std::string Shortest(double d) {
  char buffer[64];
  const double m = d < 0 ? -d : d;
  const auto format = m == 0 || (m >= 1e-5 && m < 1e17) ? std::chars_format::fixed : std::chars_format::scientific;
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, d, format);
  // to_chars writes no terminating zero, so the end pointer sets the length.
  return std::string(buffer, r.ptr);
}

// The mask drops the array and by-reference flags, which Describe reports as a prefix. An unlisted
// kind prints its full number, flags included.
std::string KindName(VARTYPE vt) {
  switch (vt & VT_TYPEMASK) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I2: return "I2";
    case VT_I4: return "I4";
    case VT_R4: return "R4";
    case VT_R8: return "R8";
    case VT_CY: return "CY";
    case VT_DATE: return "DATE";
    case VT_BSTR: return "BSTR";
    case VT_DISPATCH: return "DISPATCH";
    case VT_ERROR: return "ERROR";
    case VT_BOOL: return "BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_UNKNOWN: return "UNKNOWN";
    case VT_DECIMAL: return "DECIMAL";
    case VT_I1: return "I1";
    case VT_UI1: return "UI1";
    case VT_UI2: return "UI2";
    case VT_UI4: return "UI4";
    case VT_I8: return "I8";
    case VT_UI8: return "UI8";
    case VT_INT: return "INT";
    case VT_UINT: return "UINT";
    case VT_STRING: return "STRING";
    default: return "VT" + std::to_string(vt);
  }
}
}  // namespace

// Only S_OK gets a name; another success code such as 1 prints as "00000001". The cast makes a
// negative code print as its eight hex digits.
std::string Hr(HRESULT hr) {
  if (hr == S_OK) return "S_OK";
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(hr));
  return buffer;
}

std::string Describe(const Variant& v) {
  const std::string kind = KindName(v.vt());
  // References and arrays stop here, with neither pointer followed. The reference test comes
  // first, so a by-reference array of VT_I4 reads "BYREF I4".
  if (v.IsByRef()) return "BYREF " + kind;
  if (v.IsArray()) return "ARRAY " + kind;
  const TFormatSettings us = TFormatSettings::UsEnglish();
  switch (v.vt()) {
    case VT_EMPTY:
    case VT_NULL: return kind;
    case VT_I1: return kind + " " + std::to_string(v.cVal());
    case VT_UI1: return kind + " " + std::to_string(v.bVal());
    case VT_I2: return kind + " " + std::to_string(v.iVal());
    case VT_UI2: return kind + " " + std::to_string(v.uiVal());
    case VT_I4:
    case VT_INT: return kind + " " + std::to_string(v.lVal());
    case VT_UI4:
    case VT_UINT: return kind + " " + std::to_string(v.ulVal());
    case VT_I8: return kind + " " + std::to_string(v.llVal());
    case VT_UI8: return kind + " " + std::to_string(v.ullVal());
    // The float is widened to double first, so 2.5f prints as 2.5 but 0.1f as 0.10000000149011612.
    case VT_R4: return kind + " " + Shortest(v.fltVal());
    case VT_R8: return kind + " " + Shortest(v.dblVal());
    case VT_DATE: return kind + " " + Shortest(v.date());
    case VT_BOOL:
      return kind + (v.boolVal() == VARIANT_TRUE ? " True"
                     : v.boolVal() == 0          ? " False"
                                                 : " " + std::to_string(v.boolVal()));
    case VT_ERROR: return kind + " " + Hr(v.scode());
    case VT_BSTR:
    case VT_STRING: return kind + " '" + v.bstrVal().str() + "'";
    case VT_CY: {
      BStr text;
      VarBstrFromCy(v.cyVal(), us, text);
      return kind + " " + text.str();
    }
    case VT_DECIMAL: {
      BStr text;
      VarBstrFromDec(v.decVal(), us, text);
      return kind + " " + text.str();
    }
    default: return kind;
  }
}

// Fields not set here keep their US English values. The month names are UTF-8, with the a-umlaut
// as two bytes.
TFormatSettings German() {
  TFormatSettings fs = TFormatSettings::UsEnglish();
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  fs.DateSeparator = '.';
  fs.ShortDateFormat = "dd.mm.yyyy";
  fs.LongTimeFormat = "hh:nn:ss";
  fs.ShortTimeFormat = "hh:nn";
  fs.TimeAMString = "";
  fs.TimePMString = "";
  fs.CurrencyString = "EUR";
  fs.LongMonthNames = {"Januar", "Februar", "M\xC3\xA4rz", "April",   "Mai",      "Juni",
                       "Juli",   "August",  "September",   "Oktober", "November", "Dezember"};
  fs.ShortMonthNames = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  return fs;
}

TFormatSettings British() {
  // The date separator isn't replaced, so it stays as UsEnglish sets it.
  TFormatSettings fs = TFormatSettings::UsEnglish();
  fs.ShortDateFormat = "dd/mm/yyyy";
  fs.LongTimeFormat = "hh:nn:ss";
  fs.ShortTimeFormat = "hh:nn";
  fs.CurrencyString = "\xC2\xA3";
  return fs;
}

// Both interface ids yield the same IDispatch pointer. Success adds a reference that the caller
// must release; refusal stores null and leaves the count alone.
HRESULT DefaultValueObject::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IUnknown::kIID || iid == IDispatch::kIID) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT DefaultValueObject::GetTypeInfoCount(UINT* count) {
  // Zero matches GetTypeInfo, which answers E_NOTIMPL.
  if (count) *count = 0;
  return S_OK;
}

HRESULT DefaultValueObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO*,
                                   UINT*) {
  if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
  // The flag is tested as a bit, so a property get combined with a method call passes, while a
  // method call alone is refused. A null params counts as no arguments.
  if (!(flags & DISPATCH_PROPERTYGET) || (params && params->cArgs != 0)) return DISP_E_BADPARAMCOUNT;
  // An object built with an Empty value acts as one without a default member.
  if (value_.IsEmpty()) return DISP_E_MEMBERNOTFOUND;
  if (result) *result = value_;
  return S_OK;
}

}  // namespace qv::testing
