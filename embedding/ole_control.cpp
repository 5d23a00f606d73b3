#include "embedding/ole_control.h"

#include <QDebug>
#include <atomic>

#include "platform/com/error_info.h"
#include "platform/com/remote_objects.h"
#include "platform/com/variant_convert.h"

namespace qv::plug {

// The site's objects: its own IUnknown, IDispatch (ambient properties: none answered) and
// IPropertyNotifySink, and the event dispatcher, whose counts are the site's. Reaching a count
// of 0 frees nothing: the widget frees the site.
class TOleSite final : public IDispatch, public IPropertyNotifySink {
public:
  explicit TOleSite(TOleControl& owner) : owner_(&owner), events_(*this) {}

  void Forget() { owner_ = nullptr; }
  ULONG Refs() const { return refs_.load(); }
  IDispatch* EventDispatch() { return &events_; }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IUnknown::kIID || iid == IDispatch::kIID) {
      *object = static_cast<IDispatch*>(this);
    } else if (iid == IPropertyNotifySink::kIID) {
      *object = static_cast<IPropertyNotifySink*>(this);
    } else {
      return owner_ ? owner_->QuerySiteInterface(iid, object) : E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT OnChanged(DISPID id) override { return owner_ ? owner_->OnChanged(id) : S_OK; }
  HRESULT OnRequestEdit(DISPID id) override { return owner_ ? owner_->OnRequestEdit(id) : S_OK; }

private:
  // The object the hosted control's events are connected to: answers the record's event
  // interface with its IDispatch and hands every event to the site's owner.
  class TEventDispatch final : public IDispatch {
  public:
    explicit TEventDispatch(TOleSite& site) : site_(site) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
      if (!object) return E_POINTER;
      *object = nullptr;
      const TOleControl* owner = site_.owner_;
      const bool events = owner && owner->ControlData() && iid == owner->ControlData()->event_iid;
      if (!(iid == IUnknown::kIID || iid == IDispatch::kIID || events)) return E_NOINTERFACE;
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    ULONG AddRef() override { return site_.AddRef(); }
    ULONG Release() override { return site_.Release(); }
    HRESULT GetTypeInfoCount(UINT* count) override {
      if (!count) return E_POINTER;
      *count = 0;
      return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
      if (info) *info = nullptr;
      return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*, UINT*) override {
      // The standard mouse, key and click events (-607 to -600) have no handlers here.
      if (id >= -607 && id <= -600) return S_OK;
      DISPPARAMS none;
      if (site_.owner_) site_.owner_->RouteEvent(id, params ? *params : none);
      return S_OK;
    }

  private:
    TOleSite& site_;
  };

  TOleControl* owner_;
  TEventDispatch events_;
  std::atomic<ULONG> refs_{0};
};

void IgnoreFailure(const char* what, const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    qDebug().noquote() << "TOleControl:" << what << "failed:" << e.what();
  } catch (...) {
    qDebug().noquote() << "TOleControl:" << what << "failed";
  }
}

TOleControl::TOleControl(QWidget* parent) : QWidget(parent), site_(new TOleSite(*this)) {}

TOleControl::~TOleControl() {
  Destroy();
  if (site_) {
    site_->Forget();
    // The hosted object's process may still hold the site or its event dispatcher: those
    // references are cut, so its later calls find nothing.
    if (site_->Refs() > 0) {
      site_->AddRef();
      site_->AddRef();
      IgnoreFailure("disconnecting the site", [&] {
        CoDisconnectObject(static_cast<IDispatch*>(site_), 0);
        CoDisconnectObject(site_->EventDispatch(), 0);
      });
    }
    delete site_;
  }
}

IUnknown* TOleControl::Site() const { return static_cast<IDispatch*>(site_); }
ULONG TOleControl::SiteRefs() const { return site_ ? site_->Refs() : 0; }

void TOleControl::Construct() {
  InitControlData();
  if (!control_data_) throw EOleSysError("TOleControl.Construct: the class describes no control", E_UNEXPECTED);
  ++control_data_->instance_count;
  handlers_.resize(control_data_->events.size());
  object_ = CreateOleObject();
  if (!object_) throw EOleSysError("TOleControl.Construct: no object to host", E_NOINTERFACE);
}

void TOleControl::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // First, while everything is still in place: the descendant's hook goes.
  IgnoreFailure("leaving the active state", [&] { SetUIActive(false); });
  IgnoreFailure("letting go of the control", [&] { DestroyOleControl(); });
  object_ = nullptr;
  if (control_data_) --control_data_->instance_count;
}

ComPtr<IUnknown> TOleControl::CreateOleObject() {
  throw EOleSysError("TOleControl.CreateOleObject: no object can be created from a class id here", E_NOTIMPL);
}

void TOleControl::CreateOleControl() {
  if (dispatch_) return;
  try {
    ComPtr<IDispatch> dispatch;
    OleCheck(object_->QueryInterface(IDispatch::kIID, dispatch.PutVoid()));
    dispatch_ = dispatch;
    ComPtr<IConnectionPointContainer> container;
    if (SUCCEEDED(object_->QueryInterface(IConnectionPointContainer::kIID, container.PutVoid())) && container) {
      ComPtr<IConnectionPoint> point;
      if (SUCCEEDED(container->FindConnectionPoint(control_data_->event_iid, point.Put())) && point) {
        DWORD cookie = 0;
        OleCheck(point->Advise(site_->EventDispatch(), &cookie));
        event_point_ = point;
        event_cookie_ = cookie;
      }
    }
    // The standard properties the record names are taken as if the control had reported them.
    for (const auto& [flag, id] : {std::pair{kCdBackColor, DISPID(-501)}, std::pair{kCdEnabled, DISPID(-514)},
                                   std::pair{kCdFont, DISPID(-512)}, std::pair{kCdForeColor, DISPID(-513)}})
      if (control_data_->flags & flag) OnChanged(id);
  } catch (...) {
    DestroyOleControl();
    throw;
  }
}

void TOleControl::DestroyOleControl() {
  if (event_point_) {
    ComPtr<IConnectionPoint> point = std::move(event_point_);
    const DWORD cookie = std::exchange(event_cookie_, 0);
    IgnoreFailure("disconnecting the events", [&] { point->Unadvise(cookie); });
  }
  dispatch_ = nullptr;
}

void TOleControl::SetUIActive(bool) {}
HRESULT TOleControl::OnShowWindow(bool) { return S_OK; }
HRESULT TOleControl::OnChanged(DISPID) { return S_OK; }
HRESULT TOleControl::OnRequestEdit(DISPID) { return S_OK; }
HRESULT TOleControl::QuerySiteInterface(REFIID, void** object) {
  if (object) *object = nullptr;
  return E_NOINTERFACE;
}

void TOleControl::RouteEvent(DISPID id, DISPPARAMS& params) {
  if (!control_data_) return;
  for (std::size_t i = 0; i < control_data_->events.size() && i < handlers_.size(); ++i)
    if (control_data_->events[i] == id) {
      if (handlers_[i]) handlers_[i](params);
      return;
    }
}

void TOleControl::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (created_ || destroyed_) return;
  created_ = true;
  CreateOleControl();
  ActivateInPlace();
}

Variant TOleControl::GetProperty(DISPID id) const {
  if (!dispatch_) throw EOleSysError("TOleControl.GetProperty: the control is not connected", E_UNEXPECTED);
  DISPPARAMS none;
  Variant result;
  EXCEPINFO excep;
  const HRESULT hr =
      dispatch_->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, &excep, nullptr);
  if (hr == DISP_E_EXCEPTION)
    throw EOleException(excep.bstrDescription.str(), excep.scode ? excep.scode : E_FAIL, excep.bstrSource.str(), "", 0);
  OleCheck(hr);
  return result;
}

void TOleControl::SetProperty(DISPID id, const Variant& value) {
  if (!dispatch_) throw EOleSysError("TOleControl.SetProperty: the control is not connected", E_UNEXPECTED);
  Variant arg = value;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &named, 1, 1};
  EXCEPINFO excep;
  const HRESULT hr =
      dispatch_->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, &excep, nullptr);
  if (hr == DISP_E_EXCEPTION)
    throw EOleException(excep.bstrDescription.str(), excep.scode ? excep.scode : E_FAIL, excep.bstrSource.str(), "", 0);
  OleCheck(hr);
}

std::string TOleControl::GetWideStringProp(DISPID id) const {
  Variant v = GetProperty(id);
  Variant text;
  OleCheck(VariantChangeType(text, v, 0, VT_BSTR));
  return std::string(text.StrView());
}
void TOleControl::SetWideStringProp(DISPID id, const std::string& value) { SetProperty(id, Variant(value)); }
std::int32_t TOleControl::GetIntegerProp(DISPID id) const { return GetProperty(id).ToInt(); }
void TOleControl::SetIntegerProp(DISPID id, std::int32_t value) { SetProperty(id, Variant(value)); }
bool TOleControl::GetBoolProp(DISPID id) const {
  Variant v;
  OleCheck(VariantChangeType(v, GetProperty(id), 0, VT_BOOL));
  return v.boolVal() != VARIANT_FALSE;
}
void TOleControl::SetBoolProp(DISPID id, bool value) { SetProperty(id, Variant(value)); }

}  // namespace qv::plug
