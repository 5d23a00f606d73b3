#include "platform/com/picture_object.h"

#include <array>
#include <utility>

#include "platform/com/member_table_dispatch.h"
#include "platform/com/variant.h"

namespace qv {
namespace {

constexpr std::array<TDispatchMember, 5> kPictureMembers = {{{"Handle", DISPID_PICT_HANDLE},
                                                             {"hPal", DISPID_PICT_HPAL},
                                                             {"Type", DISPID_PICT_TYPE},
                                                             {"Width", DISPID_PICT_WIDTH},
                                                             {"Height", DISPID_PICT_HEIGHT}}};

class TPictureObject final : public TMemberTableDispatch<IPictureDisp> {
public:
  explicit TPictureObject(std::shared_ptr<const TPictureDesc> desc)
      : TMemberTableDispatch(kPictureMembers), desc_(std::move(desc)) {}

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
