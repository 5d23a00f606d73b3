#pragma once
// TOleControl: the site that hosts one control object inside a widget. A descendant says which
// events and standard properties the object has (InitControlData) and where the object comes
// from (CreateOleObject); the site connects its event dispatcher to the object's events, calls
// the object's properties by dispatch id, and shows the object when its widget is first shown.
//
// Only what crosses processes reaches the object: its IDispatch, the events point of its
// IConnectionPointContainer and the site's own IDispatch and IPropertyNotifySink. Construction
// and destruction run virtual steps, so a descendant calls Construct() at the end of its
// constructor and Destroy() first in its destructor. GUI thread only.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv::plug {

// How a hosted object tells its site about changed properties.
struct IPropertyNotifySink : IUnknown {
  static constexpr GUID kIID = MakeGuid("{9BFBBC02-EFF1-101A-84ED-00AA00341D07}");
  using Inherited = IUnknown;
  virtual HRESULT OnChanged(DISPID id) = 0;
  virtual HRESULT OnRequestEdit(DISPID id) = 0;

protected:
  ~IPropertyNotifySink() = default;
};

// What a descendant's class tells the site about the control it hosts.
struct TControlData {
  CLSID class_id{};
  IID event_iid{};
  std::vector<DISPID> events;  // one handler per event, in this order
  DWORD flags = 0;             // kCdBackColor, kCdFont, ... of the standard properties it has
  int version = 0;
  DISPID font_dispid = 0;
  int instance_count = 0;
};
inline constexpr DWORD kCdBackColor = 0x01;
inline constexpr DWORD kCdForeColor = 0x02;
inline constexpr DWORD kCdFont = 0x04;
inline constexpr DWORD kCdEnabled = 0x08;
inline constexpr DWORD kCdCaption = 0x10;
inline constexpr DWORD kCdText = 0x20;

// The handler of one event: the event's arguments as the object sent them (last first);
// by-reference arguments written here go back to the object.
using TEventHandler = std::function<void(DISPPARAMS& params)>;

class TOleSite;

class TOleControl : public QWidget {
public:
  explicit TOleControl(QWidget* parent = nullptr);
  ~TOleControl() override;

  const TControlData* ControlData() const { return control_data_; }
  // The hosted object's default dispatch (null before construction or after destruction).
  IDispatch* ControlDispatch() const { return dispatch_.Get(); }
  // The site the hosted object may call (IDispatch for ambient properties, IPropertyNotifySink).
  IUnknown* Site() const;
  // The references other holders have on the site.
  ULONG SiteRefs() const;
  // Whether the object's events reach the site.
  bool EventsConnected() const { return event_cookie_ != 0; }

  // Property access by dispatch id on the hosted object; failures raise EOleSysError with the
  // object's text.
  Variant GetProperty(DISPID id) const;
  void SetProperty(DISPID id, const Variant& value);
  std::string GetWideStringProp(DISPID id) const;
  void SetWideStringProp(DISPID id, const std::string& value);
  std::int32_t GetIntegerProp(DISPID id) const;
  void SetIntegerProp(DISPID id, std::int32_t value);
  bool GetBoolProp(DISPID id) const;
  void SetBoolProp(DISPID id, bool value);

  // --- the steps a descendant may replace, in this order
  // Connects the object: takes its IDispatch, connects the events (when it has the point) and
  // reads the standard properties the record names. On failure DestroyOleControl runs and the
  // error is raised again. Runs once, when the widget is first shown.
  virtual void CreateOleControl();
  // The object to host (the base has nothing to create it from here: E_NOTIMPL).
  virtual ComPtr<IUnknown> CreateOleObject();
  // Disconnects the events and lets go of the object's interfaces.
  virtual void DestroyOleControl();
  // The site becomes the active control of its form (true) or stops being it (false).
  virtual void SetUIActive(bool active);
  // The hosted object shows or hides its window.
  virtual HRESULT OnShowWindow(bool show);
  // Sets the record of the class and the handlers.
  virtual void InitControlData() = 0;
  // Shows the object inside this widget ("in-place activation").
  virtual void ActivateInPlace() {}
  // A property the object reports as changed (IPropertyNotifySink).
  virtual HRESULT OnChanged(DISPID id);
  virtual HRESULT OnRequestEdit(DISPID id);
  // Further interfaces the site answers for the object (S_OK with a reference, or E_NOINTERFACE).
  virtual HRESULT QuerySiteInterface(REFIID iid, void** object);

  // Routes one event of the object: the dispatch id's position in the record's event list picks
  // the handler; an unknown id or an unset handler does nothing.
  void RouteEvent(DISPID id, DISPPARAMS& params);

protected:
  // The second half of construction (virtual steps): InitControlData, CreateOleObject.
  void Construct();
  // The first half of destruction: SetUIActive(false) first, then the object is let go.
  void Destroy();
  void showEvent(QShowEvent* event) override;

  TControlData* control_data_ = nullptr;
  std::vector<TEventHandler> handlers_;  // by position in control_data_->events

private:
  ComPtr<IUnknown> object_;
  ComPtr<IDispatch> dispatch_;
  ComPtr<IConnectionPoint> event_point_;
  DWORD event_cookie_ = 0;
  TOleSite* site_ = nullptr;  // lives as long as this widget, whatever its count
  bool created_ = false;
  bool destroyed_ = false;
};

// Runs `step` and swallows what it raises: for the steps whose failure must not stop a tear-down
// (disconnecting, shutting down, hiding, freeing, resizing). `what` names the step in the trace.
void IgnoreFailure(const char* what, const std::function<void()>& step);

}  // namespace qv::plug
