#pragma once
// A dispatch interface answered from a fixed table of member names: no type information, and
// names found one at a time (the first of a call), as the small stock objects (font, picture)
// need.

#include <span>
#include <string>

#include "platform/com/com_object.h"
#include "platform/rtl/text.h"

namespace qv {

struct TDispatchMember {
  const char* name;
  DISPID id;
};

template <class I, class... More>
class TMemberTableDispatch : public TComObject<I, More...> {
public:
  explicit TMemberTableDispatch(std::span<const TDispatchMember> members) : members_(members) {}

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID, DISPID* ids) override {
    if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      if (i == 0)
        for (const TDispatchMember& member : members_)
          if (SameText(names[0], member.name)) ids[0] = member.id;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

protected:
  bool Known(DISPID id) const {
    for (const TDispatchMember& member : members_)
      if (member.id == id) return true;
    return false;
  }

private:
  std::span<const TDispatchMember> members_;
};

}  // namespace qv
