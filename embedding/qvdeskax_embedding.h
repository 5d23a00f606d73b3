#pragma once
// TqvdeskaxEmbedding: the site in which the web control shows the running program's embedding
// object. It hosts the object it is handed, routes the 14 events of IEmbeddingEvents to its
// handlers, fills itself with the program's window (X11: the window of the id the embedding's
// Window property answers, reparented under this widget; where no foreign window can be
// embedded the program's window stays a window of its own), posts activation changes to the
// embedding, and while it is UI-active watches its top-level widget: a press, a close, a move or
// a resize of that widget posts a deactivation.
//
// The watch is an event filter on the top-level widget. It ends on the release event (an event
// type registered once under "QV RELEASE HOOK", sent synchronously; the filter installed last
// sees it first and consumes it), when the top-level widget is destroyed, or with the host.
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "embedding/ole_control.h"
#include "embedding/qvdesk_app.h"
#include "platform/net/url_moniker.h"

namespace qv::plug {

// How a host stored somewhere is found again in this process: Instance answers the host's id in
// the process's table of live hosts (never an address).
struct IEmbeddingInstance : IUnknown {
  static constexpr GUID kIID = MakeGuid("{22F1F3C3-FC13-4461-B37F-B618CC531C8E}");
  using Inherited = IUnknown;
  virtual std::uint32_t Instance() = 0;

protected:
  ~IEmbeddingInstance() = default;
};

// The event type registered under `name`, the same for every caller of the process.
int RegisteredEventType(const std::string& name);

// What the host asks of the web control that shows it.
class IEmbeddingOwner {
public:
  // The bind host of the page around the control, or null.
  virtual ComPtr<IBindHost> BindHost() = 0;

protected:
  ~IEmbeddingOwner() = default;
};

class TReleaseHookFilter;

class TqvdeskaxEmbedding final : public TOleControl {
public:
  // Keeps `embedding` and reads its Window (a failure raises).
  TqvdeskaxEmbedding(ComPtr<qvdeskapp::IEmbedding> embedding, IEmbeddingOwner* owner, QWidget* parent = nullptr);
  ~TqvdeskaxEmbedding() override;

  // The host of id `id` in this process's table; null for an id of no live host.
  static TqvdeskaxEmbedding* FindInstance(std::uint32_t id);
  std::uint32_t InstanceId() const { return instance_id_; }

  qvdeskapp::IEmbedding* Embedding() const { return embedding_.Get(); }
  std::int64_t EmbeddingWindow() const { return window_; }
  QWidget* HookedWindow() const { return hooked_.data(); }
  IEmbeddingOwner* Owner() const { return owner_; }
  bool Parked() const { return parked_; }

  // Posts ExternalActivate(active) to the embedding through the event loop; never waits.
  void PostActivate(bool active);
  // A parked host belongs to no control: its handlers and owner are cleared, so it raises
  // nothing and answers no bind host. TakeOver gives it its new owner (the handlers are set by
  // the new owner afterwards).
  void Park();
  void TakeOver(IEmbeddingOwner* owner);

  // The item the mail client's add-in keeps for this host (the same object on every call): it
  // answers IEmbeddingInstance with this host's id, and no id once the host has gone. The add-in's
  // references keep a parked host alive: when the last one goes, a parked host is freed at once;
  // a host shown by a control stays that control's until the control lets go of it.
  ComPtr<IUnknown> SharedItem();
  // Whether anyone (the add-in) still holds the shared item.
  bool Shared() const;

  // The handlers, in the order of the record's events.
  std::function<void()> OnActivate, OnClick, OnCreate, OnDblClick, OnDestroy, OnDeactivate;
  std::function<void(std::int16_t& key)> OnKeyPress;
  std::function<void()> OnPaint;
  std::function<void(const std::string& config_name)> OnLoginSucceeded;
  std::function<void(const std::string& error)> OnLoginFailed;
  std::function<void(const std::string& status, bool done)> OnLoginState;
  std::function<void(std::int32_t& width, std::int32_t& height, bool& resize)> OnCanResize;
  std::function<void(std::int32_t& min_width, std::int32_t& min_height, std::int32_t& max_width,
                     std::int32_t& max_height)>
      OnConstrainedResize;
  std::function<void()> OnResize;

  // --- host steps
  void InitControlData() override;
  ComPtr<IUnknown> CreateOleObject() override;
  void SetUIActive(bool active) override;
  void ActivateInPlace() override;
  HRESULT QuerySiteInterface(REFIID iid, void** object) override;

  // The hook's steps.
  void InstallHook();
  void ReleaseHook();
  void SendReleaseMessage();
  // Called by the filter on the hooked widget.
  bool HookEvent(QObject* watched, QEvent* event);

private:
  class TInstance;
  class TSharedItem;

  ComPtr<qvdeskapp::IEmbedding> embedding_;
  IEmbeddingOwner* owner_;
  std::int64_t window_ = 0;
  std::uint32_t instance_id_ = 0;
  QPointer<QWidget> hooked_;
  TReleaseHookFilter* filter_ = nullptr;
  QMetaObject::Connection hooked_gone_;
  QWidget* foreign_ = nullptr;  // the container of the program's window
  TInstance* instance_ = nullptr;
  TSharedItem* shared_item_ = nullptr;  // made on first use; outlives the host while it is held
  bool parked_ = false;
};

}  // namespace qv::plug
