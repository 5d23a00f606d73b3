#include "platform/com/picture_object.h"

#include <array>
#include <utility>

#include "platform/com/com_object.h"
#include "platform/com/variant.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

struct TPictureMember {
  const char* name;
  DISPID id;
};
constexpr std::array<TPictureMember, 5> kPictureMembers = {{{"Handle", DISPID_PICT_HANDLE},
                                                            {"hPal", DISPID_PICT_HPAL},
                                                            {"Type", DISPID_PICT_TYPE},
                                                            {"Width", DISPID_PICT_WIDTH},
                                                            {"Height", DISPID_PICT_HEIGHT}}};

class TPictureObject final : public TComObject<IPictureDisp> {
public:
  explicit TPictureObject(std::shared_ptr<const TPictureDesc> desc) : desc_(std::move(desc)) {}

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
        for (const TPictureMember& member : kPictureMembers)
          if (SameText(names[0], member.name)) ids[0] = member.id;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO*,
                 UINT*) override {
    if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    Variant value;
    const TPictureDesc& desc = *desc_;
    switch (id) {
      case DISPID_PICT_HANDLE: value = Variant(static_cast<std::int32_t>(desc.handle)); break;
      case DISPID_PICT_HPAL: value = Variant(std::int32_t{0}); break;
      case DISPID_PICT_TYPE: value = Variant(desc.type); break;
      case DISPID_PICT_WIDTH: value = Variant(desc.width); break;
      case DISPID_PICT_HEIGHT: value = Variant(desc.height); break;
      default: return DISP_E_MEMBERNOTFOUND;
    }
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (params && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    if (result) *result = std::move(value);
    return S_OK;
  }

private:
  std::shared_ptr<const TPictureDesc> desc_;
};

}  // namespace

ComPtr<IPictureDisp> CreatePictureObject(std::shared_ptr<const TPictureDesc> desc) {
  if (!desc) desc = std::make_shared<const TPictureDesc>();
  ComPtr<TPictureObject> picture = MakeComObject<TPictureObject>(std::move(desc));
  return ComPtr<IPictureDisp>(static_cast<IPictureDisp*>(picture.Get()));
}

}  // namespace qv
