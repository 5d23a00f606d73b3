#include "platform/com/font_object.h"

#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "platform/com/member_table_dispatch.h"
#include "platform/com/variant_convert.h"

namespace qv {
namespace {

constexpr std::array<TDispatchMember, 8> kFontMembers = {{{"Name", DISPID_FONT_NAME},
                                                          {"Size", DISPID_FONT_SIZE},
                                                          {"Bold", DISPID_FONT_BOLD},
                                                          {"Italic", DISPID_FONT_ITALIC},
                                                          {"Underline", DISPID_FONT_UNDER},
                                                          {"Strikethrough", DISPID_FONT_STRIKE},
                                                          {"Weight", DISPID_FONT_WEIGHT},
                                                          {"Charset", DISPID_FONT_CHARSET}}};

Variant Get(const TFontDesc& desc, DISPID id) {
  switch (id) {
    case DISPID_FONT_NAME: return Variant(desc.name);
    case DISPID_FONT_SIZE: return Variant(Currency::FromScaled(std::llround(desc.size * Currency::kScale)));
    case DISPID_FONT_BOLD: return Variant(desc.Bold());
    case DISPID_FONT_ITALIC: return Variant(desc.italic);
    case DISPID_FONT_UNDER: return Variant(desc.underline);
    case DISPID_FONT_STRIKE: return Variant(desc.strikethrough);
    case DISPID_FONT_WEIGHT: return Variant(static_cast<short>(desc.weight));
    case DISPID_FONT_CHARSET: return Variant(desc.charset);
    default: return Variant();
  }
}

// Raises EVariantError when `value` does not convert.
void Put(TFontDesc& desc, DISPID id, const Variant& value) {
  switch (id) {
    case DISPID_FONT_NAME: desc.name = ChangeType(value, VT_BSTR).bstrVal().str(); break;
    case DISPID_FONT_SIZE: desc.size = ChangeType(value, VT_R8).dblVal(); break;
    case DISPID_FONT_BOLD: desc.weight = ChangeType(value, VT_BOOL).boolVal() != VARIANT_FALSE ? 700 : 400; break;
    case DISPID_FONT_ITALIC: desc.italic = ChangeType(value, VT_BOOL).boolVal() != VARIANT_FALSE; break;
    case DISPID_FONT_UNDER: desc.underline = ChangeType(value, VT_BOOL).boolVal() != VARIANT_FALSE; break;
    case DISPID_FONT_STRIKE: desc.strikethrough = ChangeType(value, VT_BOOL).boolVal() != VARIANT_FALSE; break;
    case DISPID_FONT_WEIGHT: desc.weight = ChangeType(value, VT_I4).lVal(); break;
    case DISPID_FONT_CHARSET: desc.charset = ChangeType(value, VT_I2).iVal(); break;
    default: break;
  }
}

class TFontObject final : public TMemberTableDispatch<IFontDisp> {
public:
  TFontObject(std::shared_ptr<TFontDesc> desc, std::function<void(const TFontDesc&)> changed)
      : TMemberTableDispatch(kFontMembers), desc_(std::move(desc)), changed_(std::move(changed)) {}

  HRESULT Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO*,
                 UINT* arg_err) override {
    if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!Known(id)) return DISP_E_MEMBERNOTFOUND;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
      try {
        Put(*desc_, id, params->rgvarg[0].Deref());
      } catch (const EVariantError& failure) {
        if (arg_err) *arg_err = 0;
        return failure.ErrorCode();
      }
      if (changed_) changed_(*desc_);
      return S_OK;
    }
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (params && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    if (result) *result = Get(*desc_, id);
    return S_OK;
  }

private:
  std::shared_ptr<TFontDesc> desc_;
  std::function<void(const TFontDesc&)> changed_;
};

}  // namespace

ComPtr<IFontDisp> CreateFontObject(const TFontDesc& desc, std::function<void(const TFontDesc&)> changed) {
  return CreateSharedFontObject(std::make_shared<TFontDesc>(desc), std::move(changed));
}

ComPtr<IFontDisp> CreateSharedFontObject(std::shared_ptr<TFontDesc> desc,
                                         std::function<void(const TFontDesc&)> changed) {
  if (!desc) desc = std::make_shared<TFontDesc>();
  ComPtr<TFontObject> font = MakeComObject<TFontObject>(std::move(desc), std::move(changed));
  return ComPtr<IFontDisp>(static_cast<IFontDisp*>(font.Get()));
}

HRESULT ReadFontObject(IDispatch* font, TFontDesc& desc) {
  if (!font) return E_POINTER;
  TFontDesc read = desc;
  for (const TDispatchMember& member : kFontMembers) {
    if (member.id == DISPID_FONT_BOLD) continue;  // Weight carries it
    DISPPARAMS none;
    Variant value;
    const HRESULT hr = font->Invoke(member.id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    if (hr == DISP_E_MEMBERNOTFOUND) continue;
    if (FAILED(hr)) return hr;
    try {
      Put(read, member.id, value);
    } catch (const EVariantError& failure) {
      return failure.ErrorCode();
    }
  }
  desc = read;
  return S_OK;
}

}  // namespace qv
