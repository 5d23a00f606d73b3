/*
 * Gives late-bound and direct callers read access to three values fixed when the object is
 * constructed. GetIDsOfNames turns a name into an id and Invoke turns that id into a copy of the
 * value, while the Get_ methods hand out the same fields without the detour. No method here
 * changes a field, so repeated reads agree.
 */
#include "script/engine/qv_exception.h"

#include "platform/rtl/text.h"

namespace qv {

namespace {
constexpr DISPID kMessage = 0;
constexpr DISPID kClassName = 1;
constexpr DISPID kLevel = 2;
}  // namespace

HRESULT TQvException::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TQvException::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT TQvException::GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr) return E_POINTER;
  if (count == 0) return DISP_E_UNKNOWNNAME;
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count; ++i) {
    hr = S_OK;
    if (SameText(names[i], "Message")) {
      ids[i] = kMessage;
    } else if (SameText(names[i], "ClassName_")) {
      ids[i] = kClassName;
    } else if (SameText(names[i], "Level")) {
      ids[i] = kLevel;
    } else {
      ids[i] = DISPID_UNKNOWN;
      hr = DISP_E_UNKNOWNNAME;
    }
  }
  return hr;
}

HRESULT TQvException::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO*,
                             UINT*) {
  // Writes are refused before the id is looked at, so a put to an unknown id fails with the same
  // code as a put to a known one.
  if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) return DISP_E_MEMBERNOTFOUND;
  if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
  Variant out;
  switch (id) {
    case kMessage: out = Variant(message_); break;
    case kClassName: out = Variant(class_name_); break;
    case kLevel: out = Variant(level_); break;
    default: return DISP_E_MEMBERNOTFOUND;
  }
  // A caller may pass no result and still get S_OK; on the error paths above, result is left as it
  // was.
  if (result != nullptr) *result = std::move(out);
  return S_OK;
}

HRESULT TQvException::Get_Message(std::string* result) {
  if (result == nullptr) return E_POINTER;
  *result = message_;
  return S_OK;
}

HRESULT TQvException::Get_ClassName_(std::string* result) {
  if (result == nullptr) return E_POINTER;
  *result = class_name_;
  return S_OK;
}

HRESULT TQvException::Get_Level(std::int32_t* result) {
  if (result == nullptr) return E_POINTER;
  *result = level_;
  return S_OK;
}

}  // namespace qv
