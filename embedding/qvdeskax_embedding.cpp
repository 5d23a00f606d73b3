#include "embedding/qvdeskax_embedding.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <map>
#include <mutex>
#include <utility>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/format_settings.h"

namespace qv::plug {
namespace {

constexpr DISPID kVisible = 0x1;
constexpr DISPID kExternalActivate = 0x2b;
constexpr DISPID kWindow = 0x2c;

// The record every host shares: the program's Embedding class (never created from), its events
// in the handlers' order, back colour, font, enabled and caption.
TControlData& HostControlData() {
  static TControlData data{MakeGuid("{7C881754-BD4E-11D3-8976-00C04F68D1E8}"),
                           qvdeskapp::IEmbeddingEvents::kIID,
                           {1, 2, 3, 5, 6, 7, 11, 16, 17, 18, 19, 20, 21, 22},
                           0x1D,
                           401,
                           -512,
                           0};
  return data;
}

std::map<std::uint32_t, TqvdeskaxEmbedding*>& LiveHosts() {
  static std::map<std::uint32_t, TqvdeskaxEmbedding*> hosts;
  return hosts;
}
std::uint32_t next_host_id = 0;

// Argument `n` of an event, counted from the first (DISPPARAMS keeps them last first).
Variant Arg(const DISPPARAMS& params, UINT n) {
  Variant value;
  if (n < params.cArgs) VariantCopyInd(value, params.rgvarg[params.cArgs - 1 - n]);
  return value;
}
std::int32_t IntArg(const DISPPARAMS& params, UINT n) {
  Variant v;
  return SUCCEEDED(VariantChangeType(v, Arg(params, n), 0, VT_I4)) ? v.lVal() : 0;
}
std::string TextArg(const DISPPARAMS& params, UINT n) {
  Variant v;
  return SUCCEEDED(VariantChangeType(v, Arg(params, n), 0, VT_BSTR)) ? std::string(v.StrView()) : std::string();
}
bool BoolArg(const DISPPARAMS& params, UINT n) {
  Variant v;
  return SUCCEEDED(VariantChangeType(v, Arg(params, n), 0, VT_BOOL)) && v.boolVal() != VARIANT_FALSE;
}
// Writes a by-reference argument back to the raiser (nothing for one passed by value).
void Store(const DISPPARAMS& params, UINT n, const Variant& value) {
  if (n >= params.cArgs) return;
  const Variant& target = params.rgvarg[params.cArgs - 1 - n];
  if (target.IsByRef()) VariantStoreByRef(target, value, FormatSettings());
}

}  // namespace

int RegisteredEventType(const std::string& name) {
  static std::mutex lock;
  static std::map<std::string, int> types;
  std::lock_guard guard(lock);
  auto it = types.find(name);
  if (it == types.end()) it = types.emplace(name, QEvent::registerEventType()).first;
  return it->second;
}

// The filter on the hooked top-level widget.
class TReleaseHookFilter final : public QObject {
public:
  explicit TReleaseHookFilter(TqvdeskaxEmbedding& host) : host_(host) {}
  bool eventFilter(QObject* watched, QEvent* event) override { return host_.HookEvent(watched, event); }

private:
  TqvdeskaxEmbedding& host_;
};

// IEmbeddingInstance of a host: its id, counted with the site.
class TqvdeskaxEmbedding::TInstance final : public IEmbeddingInstance {
public:
  explicit TInstance(TqvdeskaxEmbedding& host) : host_(host) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IEmbeddingInstance::kIID) {
      *object = static_cast<IEmbeddingInstance*>(this);
      AddRef();
      return S_OK;
    }
    return host_.Site()->QueryInterface(iid, object);
  }
  ULONG AddRef() override { return host_.Site()->AddRef(); }
  ULONG Release() override { return host_.Site()->Release(); }
  std::uint32_t Instance() override { return host_.InstanceId(); }

private:
  TqvdeskaxEmbedding& host_;
};

// The shared item of a host, with a count of its own: the add-in's references. It forgets its host
// when the host goes first; at its last release it frees a parked host and then itself, and stays
// with a shown one (whose destruction frees it).
class TqvdeskaxEmbedding::TSharedItem final : public IEmbeddingInstance {
public:
  explicit TSharedItem(TqvdeskaxEmbedding& host) : host_(&host) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IUnknown::kIID || iid == IEmbeddingInstance::kIID)) return E_NOINTERFACE;
    *object = static_cast<IEmbeddingInstance*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) LastReleased();
    return left;
  }
  std::uint32_t Instance() override { return host_ ? host_->InstanceId() : 0; }

  ULONG Refs() const { return refs_; }
  void Forget() { host_ = nullptr; }

private:
  void LastReleased() {
    if (host_ && !host_->Parked()) return;
    if (TqvdeskaxEmbedding* host = std::exchange(host_, nullptr)) {
      host->shared_item_ = nullptr;
      delete host;
    }
    delete this;
  }

  TqvdeskaxEmbedding* host_;
  ULONG refs_ = 0;
};

TqvdeskaxEmbedding::TqvdeskaxEmbedding(ComPtr<qvdeskapp::IEmbedding> embedding, IEmbeddingOwner* owner, QWidget* parent)
    : TOleControl(parent), embedding_(std::move(embedding)), owner_(owner) {
  if (!embedding_) throw EOleSysError("TqvdeskaxEmbedding.Create: no embedding", E_POINTER);
  std::int32_t window = 0;
  OleCheck(embedding_->get_Window(&window));
  window_ = static_cast<std::uint32_t>(window);
  instance_ = new TInstance(*this);
  Construct();
  instance_id_ = ++next_host_id;
  LiveHosts().emplace(instance_id_, this);
}

TqvdeskaxEmbedding::~TqvdeskaxEmbedding() {
  LiveHosts().erase(instance_id_);
  Destroy();
  ReleaseHook();
  embedding_ = nullptr;
  delete instance_;
  instance_ = nullptr;
  if (TSharedItem* item = std::exchange(shared_item_, nullptr)) {
    if (item->Refs() == 0)
      delete item;
    else
      item->Forget();
  }
}

ComPtr<IUnknown> TqvdeskaxEmbedding::SharedItem() {
  if (!shared_item_) shared_item_ = new TSharedItem(*this);
  return ComPtr<IUnknown>(static_cast<IEmbeddingInstance*>(shared_item_));
}

bool TqvdeskaxEmbedding::Shared() const { return shared_item_ && shared_item_->Refs() > 0; }

TqvdeskaxEmbedding* TqvdeskaxEmbedding::FindInstance(std::uint32_t id) {
  auto it = LiveHosts().find(id);
  return it == LiveHosts().end() ? nullptr : it->second;
}

void TqvdeskaxEmbedding::InitControlData() {
  control_data_ = &HostControlData();
  auto fire = [](const std::function<void()>& handler) {
    return [&handler](DISPPARAMS&) {
      if (handler) handler();
    };
  };
  handlers_ = {
      fire(OnActivate),
      fire(OnClick),
      fire(OnCreate),
      fire(OnDblClick),
      fire(OnDestroy),
      fire(OnDeactivate),
      [this](DISPPARAMS& p) {
        if (!OnKeyPress) return;
        auto key = static_cast<std::int16_t>(IntArg(p, 0));
        OnKeyPress(key);
        Store(p, 0, Variant(key));
      },
      fire(OnPaint),
      [this](DISPPARAMS& p) {
        if (OnLoginSucceeded) OnLoginSucceeded(TextArg(p, 0));
      },
      [this](DISPPARAMS& p) {
        if (OnLoginFailed) OnLoginFailed(TextArg(p, 0));
      },
      [this](DISPPARAMS& p) {
        if (OnLoginState) OnLoginState(TextArg(p, 0), BoolArg(p, 1));
      },
      [this](DISPPARAMS& p) {
        if (!OnCanResize) return;
        std::int32_t width = IntArg(p, 0), height = IntArg(p, 1);
        bool resize = BoolArg(p, 2);
        OnCanResize(width, height, resize);
        Store(p, 0, Variant(width));
        Store(p, 1, Variant(height));
        Store(p, 2, Variant(resize));
      },
      [this](DISPPARAMS& p) {
        if (!OnConstrainedResize) return;
        std::int32_t v[4] = {IntArg(p, 0), IntArg(p, 1), IntArg(p, 2), IntArg(p, 3)};
        OnConstrainedResize(v[0], v[1], v[2], v[3]);
        for (UINT i = 0; i < 4; ++i) Store(p, i, Variant(v[i]));
      },
      fire(OnResize),
  };
}

ComPtr<IUnknown> TqvdeskaxEmbedding::CreateOleObject() {
  ComPtr<IUnknown> object;
  OleCheck(embedding_->QueryInterface(IUnknown::kIID, object.PutVoid()));
  return object;
}

HRESULT TqvdeskaxEmbedding::QuerySiteInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == qvdeskapp::IEmbedding::kIID) {
    if (!embedding_) return E_NOINTERFACE;
    return embedding_->QueryInterface(iid, object);
  }
  if (iid == IEmbeddingInstance::kIID) return instance_->QueryInterface(iid, object);
  if (iid == IBindHost::kIID) {
    // A parked host belongs to no page.
    ComPtr<IBindHost> bind_host = owner_ ? owner_->BindHost() : nullptr;
    if (!bind_host) return E_NOINTERFACE;
    *object = bind_host.Detach();
    return S_OK;
  }
  return E_NOINTERFACE;
}

void TqvdeskaxEmbedding::ActivateInPlace() {
  if (!embedding_) return;
  OleCheck(embedding_->put_Visible(VARIANT_TRUE));
  // X11 reparents a foreign window under ours; elsewhere (offscreen, Wayland) it stays apart.
  if (window_ == 0 || foreign_ || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  QWindow* window = QWindow::fromWinId(static_cast<WId>(window_));
  if (!window) return;
  foreign_ = QWidget::createWindowContainer(window, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(foreign_);
  foreign_->show();
}

void TqvdeskaxEmbedding::PostActivate(bool active) {
  QPointer<TqvdeskaxEmbedding> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, active] {
        if (!self || !self->embedding_) return;
        IgnoreFailure("posting the activation",
                      [&] { OleCheck(self->embedding_->ExternalActivate(active ? VARIANT_TRUE : VARIANT_FALSE)); });
      },
      Qt::QueuedConnection);
}

void TqvdeskaxEmbedding::Park() {
  parked_ = true;
  owner_ = nullptr;
  OnActivate = OnClick = OnCreate = OnDblClick = OnDestroy = OnDeactivate = OnPaint = OnResize = nullptr;
  OnKeyPress = nullptr;
  OnLoginSucceeded = nullptr;
  OnLoginFailed = nullptr;
  OnLoginState = nullptr;
  OnCanResize = nullptr;
  OnConstrainedResize = nullptr;
}

void TqvdeskaxEmbedding::TakeOver(IEmbeddingOwner* owner) {
  parked_ = false;
  owner_ = owner;
}

void TqvdeskaxEmbedding::SetUIActive(bool active) {
  if (active) {
    InstallHook();
  } else {
    SendReleaseMessage();
  }
}

void TqvdeskaxEmbedding::InstallHook() {
  QWidget* top = window();
  if (!top || top == hooked_.data()) return;
  SendReleaseMessage();
  hooked_ = top;
  RegisteredEventType("QV RELEASE HOOK");
  filter_ = new TReleaseHookFilter(*this);
  top->installEventFilter(filter_);
  hooked_gone_ = QObject::connect(top, &QObject::destroyed, filter_, [this] { ReleaseHook(); });
}

void TqvdeskaxEmbedding::SendReleaseMessage() {
  if (!hooked_) return;
  QEvent release(static_cast<QEvent::Type>(RegisteredEventType("QV RELEASE HOOK")));
  QCoreApplication::sendEvent(hooked_.data(), &release);
}

void TqvdeskaxEmbedding::ReleaseHook() {
  QObject::disconnect(hooked_gone_);
  if (filter_) {
    if (hooked_) hooked_->removeEventFilter(filter_);
    delete filter_;
    filter_ = nullptr;
  }
  hooked_ = nullptr;
}

bool TqvdeskaxEmbedding::HookEvent(QObject* watched, QEvent* event) {
  if (watched != hooked_.data()) return false;
  const int type = event->type();
  if (type == RegisteredEventType("QV RELEASE HOOK")) {
    // Consumed here: a hook below this one keeps its own.
    ReleaseHook();
    return true;
  }
  switch (type) {
    case QEvent::MouseButtonPress: {
      const auto button = static_cast<QMouseEvent*>(event)->button();
      if (button == Qt::LeftButton || button == Qt::RightButton) PostActivate(false);
      break;
    }
    case QEvent::Close:
    case QEvent::Move:
    case QEvent::Resize: PostActivate(false); break;
    default: break;
  }
  return false;
}

}  // namespace qv::plug
