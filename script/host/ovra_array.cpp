#include "script/host/ovra_array.h"

#include <array>
#include <vector>

#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

constexpr DISPID kItem = 0;
constexpr DISPID kDimCount = 1;
constexpr DISPID kLo = 2;
constexpr DISPID kHi = 3;
constexpr DISPID kVariantArray = 4;

constexpr std::array<std::pair<const char*, DISPID>, 5> kMembers = {{
    {"Item", kItem},
    {"DimCount", kDimCount},
    {"lo", kLo},
    {"hi", kHi},
    {"VariantArray", kVariantArray},
}};

const char* const kMustBeArray = "Must assign an Array to an array wrapper!";

// The arguments first to last, by-reference values followed; the put value (named
// DISPID_PROPERTYPUT, rgvarg[0]) apart.
std::vector<Variant> Arguments(const DISPPARAMS& params, bool put, Variant& value) {
  std::vector<Variant> args;
  UINT first = 0;
  if (put && params.cArgs > 0) {
    value = Variant(params.rgvarg[0].Deref());
    first = 1;
  }
  for (UINT i = params.cArgs; i > first; --i) args.push_back(Variant(params.rgvarg[i - 1].Deref()));
  while (!args.empty() && args.back().IsMissing()) args.pop_back();
  return args;
}

LONG IndexOf(const Variant& index) { return ChangeType(index, VT_I4).lVal(); }

unsigned DimensionOf(const std::vector<Variant>& args) {
  const LONG dim = args.empty() ? 0 : IndexOf(args[0]);
  return dim == 0 ? 1u : static_cast<unsigned>(dim);
}

}  // namespace

TOvraArray::TOvraArray(const Variant& array) : array_(array) {}

HRESULT TOvraArray::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TOvraArray::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT TOvraArray::GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) {
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    if (i > 0) {
      hr = DISP_E_UNKNOWNNAME;
      continue;
    }
    for (const auto& [name, id] : kMembers)
      if (SameText(names[i], name)) ids[i] = id;
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT TOvraArray::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result,
                           EXCEPINFO* excep_info, UINT*) {
  DISPPARAMS none;
  const DISPPARAMS& p = params ? *params : none;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  try {
    Variant value;
    const std::vector<Variant> args = Arguments(p, put, value);
    Variant answer;
    SafeArray& array = *array_.parray();
    switch (id) {
      case kItem: {
        if (args.empty()) {
          if (!put) {
            answer = array_;
          } else {
            if (!value.IsArray()) throw Exception(kMustBeArray);
            array_ = value;
          }
        } else {
          std::vector<LONG> indexes;
          for (const Variant& arg : args) indexes.push_back(IndexOf(arg));
          if (put)
            OleCheck(array.PutElement(indexes, value));
          else
            OleCheck(array.GetElement(indexes, answer));
        }
        break;
      }
      case kDimCount:
        if (put) return DISP_E_MEMBERNOTFOUND;
        answer = Variant(static_cast<int>(array.Dims()));
        break;
      case kLo:
      case kHi: {
        if (put) return DISP_E_MEMBERNOTFOUND;
        LONG bound = 0;
        const unsigned dim = DimensionOf(args);
        OleCheck(id == kLo ? array.GetLBound(dim, bound) : array.GetUBound(dim, bound));
        answer = Variant(static_cast<int>(bound));
        break;
      }
      case kVariantArray:
        if (put) {
          if (!value.IsArray()) throw Exception(kMustBeArray);
          array_ = value;
        } else {
          answer = array_;
        }
        break;
      default: return DISP_E_MEMBERNOTFOUND;
    }
    if (result && !put) *result = std::move(answer);
    return S_OK;
  } catch (...) {
    return ExceptionToExcepInfo("OvraArray", excep_info);
  }
}

Variant VariantArrayToDispatch(const Variant& value) {
  if (!value.IsArray()) return value;
  ComPtr<TOvraArray> array = MakeComObject<TOvraArray>(value);
  return Variant(static_cast<IDispatch*>(array.Get()));
}

}  // namespace qv
