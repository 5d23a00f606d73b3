#include "embedding/qvdeskax.h"

#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/com/activation.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/text.h"

namespace qv::plug {
namespace {

using namespace qvdeskplug_tlb;

// The embedding's members this control calls itself.
constexpr DISPID kDatabase = 0x14;
constexpr DISPID kAutoLogin = 0x15;
constexpr DISPID kLogin = 0x16;
constexpr DISPID kApplication = 0x21;
constexpr DISPID kShutdownControl = 0x2a;
constexpr DISPID kExternalActivate = 0x2b;

// IqvdeskaxEvents.
enum : DISPID {
  kOnActivate = 1,
  kOnClick = 2,
  kOnCreate = 3,
  kOnDblClick = 5,
  kOnDestroy = 6,
  kOnDeactivate = 7,
  kOnKeyPress = 11,
  kOnPaint = 16,
  kOnLoginSucceeded = 17,
  kOnLoginFailed = 18,
  kOnLoginState = 19,
  kOnCanResize = 20,
  kOnConstrainedResize = 21,
  kOnResize = 22,
};

// The mail client's application object and the add-in that shares one host per process.
constexpr CLSID kMailApplication = MakeGuid("{0006F03A-0000-0000-C000-000000000046}");
constexpr const char* kAddInProgID = "qvOLAddIn.qvOLAddInImpl";
constexpr const char* kSharedItemName = "s36y";

VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

template <class Body>
HRESULT Guarded(Body&& body) {
  try {
    body();
    return S_OK;
  } catch (...) {
    return HandleSafeCallException(kWebControlProgID, Iqvdeskax::kIID);
  }
}

// Calls `object`'s member `id`; a DISP_E_EXCEPTION becomes its code with its texts as error info.
HRESULT InvokeMember(IDispatch* object, DISPID id, WORD flags, std::vector<Variant> args, Variant* result) {
  std::vector<Variant> reversed(args.rbegin(), args.rend());
  DISPID named = DISPID_PROPERTYPUT;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  DISPPARAMS params{reversed.data(), put ? &named : nullptr, static_cast<UINT>(reversed.size()), put ? 1u : 0u};
  EXCEPINFO excep;
  Variant ignored;
  const HRESULT hr =
      object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result ? result : &ignored, &excep, nullptr);
  if (hr == DISP_E_EXCEPTION) {
    if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
    return SetComError(excep.scode ? excep.scode : E_FAIL, excep.bstrSource.str(), excep.bstrDescription.str());
  }
  return hr;
}

// Calls `object`'s member named `name` (late bound); raises on failure.
Variant CallByName(IDispatch* object, const std::string& name, WORD flags, std::vector<Variant> args = {}) {
  DISPID id = DISPID_UNKNOWN;
  OleCheck(object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
  Variant result;
  OleCheck(InvokeMember(object, id, flags, std::move(args), &result));
  return result;
}

std::string TextOf(const Variant& value) {
  Variant text;
  OleCheck(VariantChangeType(text, value, 0, VT_BSTR));
  return std::string(text.StrView());
}

// The mail client's add-in: its application object, its list of add-ins, the item of the
// add-in's ProgID, that item's object.
ComPtr<IDispatch> FindMailAddIn() {
  ComPtr<IDispatch> application;
  if (FAILED(CoCreateInstance(kMailApplication, nullptr, CLSCTX_ALL, IDispatch::kIID, application.PutVoid())) ||
      !application)
    OleCheck(E_NOINTERFACE);
  Variant add_ins = CallByName(application.Get(), "COMAddIns", DISPATCH_PROPERTYGET);
  if (add_ins.vt() != VT_DISPATCH || !add_ins.pdispVal()) OleCheck(E_FAIL);
  Variant item = CallByName(add_ins.pdispVal(), "Item", DISPATCH_METHOD, {Variant(kAddInProgID)});
  if (item.vt() != VT_DISPATCH || !item.pdispVal()) OleCheck(E_FAIL);
  Variant object = CallByName(item.pdispVal(), "Object", DISPATCH_PROPERTYGET);
  if (object.vt() != VT_DISPATCH || !object.pdispVal()) OleCheck(E_FAIL);
  return ComPtr<IDispatch>(object.pdispVal());
}

}  // namespace

// ---- the foreground sink -----------------------------------------------------------------

TAllowSetForegroundWindowEvent::~TAllowSetForegroundWindowEvent() {
  if (owner_) owner_->ForgetForegroundSink();
}

HRESULT TAllowSetForegroundWindowEvent::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!owner_) return E_NOINTERFACE;
  if (iid == IUnknown::kIID || iid == IDispatch::kIID || iid == qvdeskapp::IAllowSetForegroundWindow::kIID) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}
HRESULT TAllowSetForegroundWindowEvent::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
HRESULT TAllowSetForegroundWindowEvent::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}
HRESULT TAllowSetForegroundWindowEvent::GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}
HRESULT TAllowSetForegroundWindowEvent::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*,
                                               UINT*) {
  if (!owner_ || id != qvdeskapp::IAllowSetForegroundWindow::DISPID_AllowSetForegroundWindow) return E_NOTIMPL;
  // The program's process id: X11 has no call that lets another process come to the front, so
  // nothing is done with it.
  if (params && params->cArgs > 0) {
    Variant pid;
    (void)VariantChangeType(pid, params->rgvarg[params->cArgs - 1], 0, VT_I4);
  }
  return S_OK;
}

// ---- the form's events -------------------------------------------------------------------

class TqvdeskaxFilter final : public QObject {
public:
  explicit TqvdeskaxFilter(Tqvdeskax& owner) : owner_(owner) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != owner_.Form()) return false;
    switch (event->type()) {
      // Only the form's own visibility counts: the window system's (a minimised or restored
      // container) leaves the desktop alone.
      case QEvent::Show:
        if (!event->spontaneous()) owner_.VisibleChanged(true);
        break;
      case QEvent::Hide:
        if (!event->spontaneous()) owner_.VisibleChanged(false);
        break;
      case QEvent::Resize: {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        owner_.Control().SetBounds(size.width(), size.height());
        break;
      }
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->text().isEmpty()) owner_.FormKeyPress(key->text().at(0).unicode());
        break;
      }
      default: break;
    }
    return false;
  }

private:
  Tqvdeskax& owner_;
};

// ---- the active-form control -------------------------------------------------------------

TqvdeskActiveFormControl::~TqvdeskActiveFormControl() {
  form_.destroying_ = true;
  ShutdownEmbedding();
}

ComPtr<IBindHost> TqvdeskActiveFormControl::BindHost() { return GetBindHost(form_.site_.Get()); }

void TqvdeskActiveFormControl::ShutdownEmbedding() {
  if (embedding_) {
    if (sink_cookie_ != 0) {
      IgnoreFailure("disconnecting the foreground sink", [&] {
        ComPtr<IConnectionPointContainer> container;
        OleCheck(embedding_->QueryInterface(IConnectionPointContainer::kIID, container.PutVoid()));
        ComPtr<IConnectionPoint> point;
        OleCheck(container->FindConnectionPoint(qvdeskapp::IAllowSetForegroundWindow::kIID, point.Put()));
        OleCheck(point->Unadvise(std::exchange(sink_cookie_, 0)));
      });
      sink_cookie_ = 0;
    }
    IgnoreFailure("shutting the embedding down", [&] {
      if (add_in_ && host_) {
        // The shared host and its embedding live on, parked, in the add-in (freed below when the
        // add-in no longer holds it).
        host_->SetUIActive(false);
        host_->Park();
        host_->setParent(nullptr);
      } else if (!add_in_) {
        ComPtr<IDispatch> dispatch;
        OleCheck(embedding_->QueryInterface(IDispatch::kIID, dispatch.PutVoid()));
        OleCheck(InvokeMember(dispatch.Get(), kShutdownControl, DISPATCH_METHOD, {}, nullptr));
      }
    });
    IgnoreFailure("releasing the embedding", [&] { embedding_ = nullptr; });
  }
  if (host_) {
    IgnoreFailure("hiding the host", [&] { host_->hide(); });
    // A host the add-in has let go of belongs to nobody once it is parked.
    if (add_in_ ? !host_->Shared() : owns_host_) IgnoreFailure("freeing the host", [&] { delete host_.data(); });
    host_ = nullptr;
    owns_host_ = false;
  }
}

void TqvdeskActiveFormControl::Show() {
  bool created = false;
  ComPtr<qvdeskapp::IEmbedding> embedding = form_.GetEmbedding();
  if (!add_in_) {
    Variant database;
    OleCheck(InvokeMember(embedding.Get(), kDatabase, DISPATCH_PROPERTYGET, {}, &database));
    if (SameText(TextOf(database), "outlook")) {
      OleCheck(InvokeMember(embedding.Get(), kAutoLogin, DISPATCH_PROPERTYPUT, {Variant(false)}, nullptr));
      add_in_ = FindMailAddIn();
    }
  }
  if (add_in_) {
    // A host another control of this process stored: only one of the live-host table is taken.
    IgnoreFailure("taking the shared host", [&] {
      Variant item;
      Variant name(kSharedItemName);
      Variant out;
      CallByName(add_in_.Get(), "GetSharedItem", DISPATCH_METHOD, {name, Variant::ByRef(&out)});
      if (out.vt() != VT_UNKNOWN && out.vt() != VT_DISPATCH) return;
      IUnknown* stored = out.vt() == VT_UNKNOWN ? out.punkVal() : static_cast<IUnknown*>(out.pdispVal());
      if (!stored) return;
      ComPtr<IEmbeddingInstance> instance;
      OleCheck(stored->QueryInterface(IEmbeddingInstance::kIID, instance.PutVoid()));
      TqvdeskaxEmbedding* host = TqvdeskaxEmbedding::FindInstance(instance->Instance());
      if (!host) return;
      host->TakeOver(this);
      host_ = host;
      owns_host_ = false;
    });
  }
  if (!host_) {
    created = true;
    auto* host = new TqvdeskaxEmbedding(embedding, this, nullptr);
    host_ = host;
    owns_host_ = true;
    if (add_in_) CallByName(add_in_.Get(), "StoreSharedItem", DISPATCH_METHOD, {Variant(host->SharedItem().Get())});
  }
  form_.BindHostHandlers(*host_);
  QWidget* form = form_.Form();
  host_->setParent(form);
  host_->setGeometry(0, 0, form->width(), form->height());
  host_->SetUIActive(true);
  host_->hide();
  host_->show();
  Variant application;
  OleCheck(InvokeMember(embedding.Get(), kApplication, DISPATCH_PROPERTYGET, {}, &application));
  if (application.vt() == VT_DISPATCH) application_ = ComPtr<IDispatch>(application.pdispVal());
  if (form_.web_control_) form_.web_control_->hide();
  form_.created_handlers_ = true;
  form_.Fire(kOnCreate);
  if (add_in_ && created) {
    Variant database, user_name, password;
    CallByName(add_in_.Get(), "GetDatabase", DISPATCH_METHOD, {Variant::ByRef(&database)});
    CallByName(add_in_.Get(), "GetUserName", DISPATCH_METHOD, {Variant::ByRef(&user_name)});
    CallByName(add_in_.Get(), "GetPassword", DISPATCH_METHOD, {Variant::ByRef(&password)});
    OleCheck(InvokeMember(embedding.Get(), kLogin, DISPATCH_METHOD,
                          {Variant(TextOf(database)), Variant(TextOf(user_name)), Variant(TextOf(password))}, nullptr));
  }
}

void TqvdeskActiveFormControl::PostActivate(bool active) {
  if (host_) host_->PostActivate(active);
}

void TqvdeskActiveFormControl::Close(DWORD) {
  if (!add_in_) {
    form_.Destroyed();
    if (form_.Form()) form_.Form()->hide();
    return;
  }
  if (host_) IgnoreFailure("deactivating the host", [&] { host_->SetUIActive(false); });
}

void TqvdeskActiveFormControl::SetBounds(int width, int height) {
  if (host_) IgnoreFailure("resizing the host", [&] { host_->setGeometry(0, 0, width, height); });
}

// ---- the form ----------------------------------------------------------------------------

Tqvdeskax::Tqvdeskax()
    : control_(std::make_unique<TqvdeskActiveFormControl>(*this)),
      events_(*this, IqvdeskaxEvents::kIID, 1),
      version_{ReadFileVersion()} {
  auto* form = new QWidget;
  form->setWindowTitle(QStringLiteral("Quorvia"));
  form->setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QLabel(QStringLiteral("Quorvia Web Control..."), form);
  panel->setObjectName(QStringLiteral("WebControl"));
  panel->setAlignment(Qt::AlignCenter);
  layout->addWidget(panel);
  form_ = form;
  web_control_ = panel;
  filter_ = new TqvdeskaxFilter(*this);
  form->installEventFilter(filter_);
}

Tqvdeskax::~Tqvdeskax() {
  if (form_) form_->removeEventFilter(filter_);
  control_.reset();
  if (foreground_) foreground_->ForgetOwner();
  delete filter_;
  delete form_.data();
}

ComPtr<qvdeskapp::IEmbedding> Tqvdeskax::GetEmbedding() {
  TqvdeskActiveFormControl& c = *control_;
  if (!c.embedding_) {
    ComPtr<IConnectionApp> app;
    OleCheck(FindRunningConnectionApp(app.Put()));
    ComPtr<IUnknown> object;
    OleCheck(app->CreateControl(0, nullptr, object.Put()));
    if (!object) OleCheck(E_NOINTERFACE);
    c.embedding_ = object;
    if (!foreground_) {
      ComPtr<TAllowSetForegroundWindowEvent> sink = MakeComObject<TAllowSetForegroundWindowEvent>(this);
      ComPtr<IConnectionPointContainer> container;
      ComPtr<IConnectionPoint> point;
      if (SUCCEEDED(object->QueryInterface(IConnectionPointContainer::kIID, container.PutVoid())) && container &&
          SUCCEEDED(container->FindConnectionPoint(qvdeskapp::IAllowSetForegroundWindow::kIID, point.Put())) && point &&
          SUCCEEDED(point->Advise(static_cast<IDispatch*>(sink.Get()), &c.sink_cookie_)))
        foreground_ = sink.Get();  // the embedding holds it; the form does not
    }
  }
  ComPtr<qvdeskapp::IEmbedding> embedding;
  const HRESULT hr = c.embedding_->QueryInterface(qvdeskapp::IEmbedding::kIID, embedding.PutVoid());
  if (FAILED(hr) || !embedding)
    throw EOleSysError("Tqvdeskax.GetEmbedding: the embedding object does not answer IEmbedding", E_NOINTERFACE);
  return embedding;
}

void Tqvdeskax::VisibleChanged(bool visible) {
  if (!visible) {
    control_->ShutdownEmbedding();
    return;
  }
  if (control_->host_) return;
  try {
    control_->Show();
    show_error_.clear();
  } catch (...) {
    // The control stays without a host; the failure is reported once.
    const HRESULT hr = HandleSafeCallException(kWebControlProgID, Iqvdeskax::kIID);
    ComPtr<IErrorInfo> info;
    std::string text;
    if (GetErrorInfo(0, info.Put()) == S_OK && info) info->GetDescription(&text);
    show_error_ = text.empty() ? HResultText(hr) : text;
    qWarning().noquote() << "qvdesk.AXControl:" << QString::fromStdString(show_error_);
    if (control_->host_) {
      if (control_->owns_host_ && (!control_->add_in_ || !control_->host_->Shared())) delete control_->host_.data();
      control_->host_ = nullptr;
    }
  }
}

void Tqvdeskax::Destroyed() {
  if (!created_handlers_) return;
  created_handlers_ = false;
  control_->ShutdownEmbedding();
  Fire(kOnDestroy);
}

char16_t Tqvdeskax::FormKeyPress(char16_t key) {
  Variant code(static_cast<std::int16_t>(key));
  Fire(kOnKeyPress, {Variant::ByRef(&code)});
  Variant answer;
  const std::int32_t value = SUCCEEDED(VariantChangeType(answer, code, 0, VT_I4)) ? answer.lVal() : key;
  return static_cast<char16_t>(value & 0xFF);
}

void Tqvdeskax::Fire(DISPID id, const std::vector<Variant>& args) { events_.FireDispatch(id, args); }

void Tqvdeskax::BindHostHandlers(TqvdeskaxEmbedding& host) {
  host.OnActivate = [this] {
    if (!destroying_)
      IgnoreFailure("activating", [&] { OleCheck(Forward(kExternalActivate, DISPATCH_METHOD, {Variant(true)})); });
    Fire(kOnActivate);
  };
  host.OnDeactivate = [this] {
    if (!destroying_)
      IgnoreFailure("deactivating", [&] { OleCheck(Forward(kExternalActivate, DISPATCH_METHOD, {Variant(false)})); });
    Fire(kOnDeactivate);
  };
  host.OnClick = [this] { Fire(kOnClick); };
  host.OnDblClick = [this] { Fire(kOnDblClick); };
  host.OnPaint = [this] { Fire(kOnPaint); };
  host.OnResize = [this] { Fire(kOnResize); };
  host.OnKeyPress = [this](std::int16_t& key) {
    Variant value(key);
    Fire(kOnKeyPress, {Variant::ByRef(&value)});
    Variant answer;
    if (SUCCEEDED(VariantChangeType(answer, value, 0, VT_I2))) key = answer.iVal();
  };
  host.OnCanResize = [this](std::int32_t& width, std::int32_t& height, bool& resize) {
    Variant w(width), h(height), r(resize);
    Fire(kOnCanResize, {Variant::ByRef(&w), Variant::ByRef(&h), Variant::ByRef(&r)});
    width = w.ToInt();
    height = h.ToInt();
    Variant b;
    if (SUCCEEDED(VariantChangeType(b, r, 0, VT_BOOL))) resize = b.boolVal() != VARIANT_FALSE;
  };
  host.OnConstrainedResize = [this](std::int32_t& a, std::int32_t& b, std::int32_t& c, std::int32_t& d) {
    Variant v[4] = {Variant(a), Variant(b), Variant(c), Variant(d)};
    Fire(kOnConstrainedResize,
         {Variant::ByRef(&v[0]), Variant::ByRef(&v[1]), Variant::ByRef(&v[2]), Variant::ByRef(&v[3])});
    a = v[0].ToInt();
    b = v[1].ToInt();
    c = v[2].ToInt();
    d = v[3].ToInt();
  };
  host.OnLoginSucceeded = [this](const std::string&) {
    login_status_ = "OK";
    login_error_ = 0;
    Fire(kOnLoginSucceeded);
  };
  host.OnLoginFailed = [this](const std::string& error) {
    login_status_ = error;
    login_error_ = E_FAIL;
    Fire(kOnLoginFailed);
  };
  host.OnLoginState = [this](const std::string& status, bool) {
    login_status_ = status;
    Fire(kOnLoginState);
  };
  // The host's own create and destroy events stay unset.
  host.OnCreate = nullptr;
  host.OnDestroy = nullptr;
}

// ---- forwarding --------------------------------------------------------------------------

HRESULT Tqvdeskax::Forward(DISPID id, WORD flags, std::vector<Variant> args, Variant* result) {
  ComPtr<qvdeskapp::IEmbedding> embedding;
  const HRESULT found = Guarded([&] { embedding = GetEmbedding(); });
  if (FAILED(found)) return found;
  return InvokeMember(embedding.Get(), id, flags, std::move(args), result);
}

template <class T>
HRESULT Tqvdeskax::ForwardGet(DISPID id, T* value) {
  if (!value) return E_POINTER;
  Variant result;
  const HRESULT hr = Forward(id, DISPATCH_PROPERTYGET, {}, &result);
  if (FAILED(hr)) return hr;
  return Guarded([&] {
    if constexpr (std::is_same_v<T, BStr>) {
      *value = BStr(TextOf(result));
    } else if constexpr (std::is_same_v<T, VARIANT_BOOL>) {
      Variant b;
      OleCheck(VariantChangeType(b, result, 0, VT_BOOL));
      *value = b.boolVal();
    } else if constexpr (std::is_same_v<T, IDispatch*>) {
      *value = nullptr;
      if (result.vt() == VT_DISPATCH && result.pdispVal()) {
        *value = result.pdispVal();
        (*value)->AddRef();
      }
    } else if constexpr (std::is_same_v<T, std::int16_t>) {
      *value = static_cast<std::int16_t>(result.ToInt());
    } else {
      *value = static_cast<T>(result.ToInt64());
    }
  });
}

HRESULT Tqvdeskax::ForwardPut(DISPID id, Variant value) {
  return Forward(id, DISPATCH_PROPERTYPUT, {std::move(value)});
}

// Colour travels as a 32-bit integer, the font as a dispatch pointer, the cursor as a 16-bit
// integer and Booleans as VARIANT_BOOL.
HRESULT Tqvdeskax::get_Color(std::uint32_t* Value) { return ForwardGet(-501, Value); }
HRESULT Tqvdeskax::put_Color(std::uint32_t Value) { return ForwardPut(-501, Variant(static_cast<int>(Value))); }
HRESULT Tqvdeskax::get_Font(IDispatch** Value) { return ForwardGet(-512, Value); }
HRESULT Tqvdeskax::put_Font(IDispatch* Value) { return ForwardPut(-512, Variant(Value)); }
HRESULT Tqvdeskax::putref_Font(IDispatch* Value) { return ForwardPut(-512, Variant(Value)); }
HRESULT Tqvdeskax::get_KeyPreview(VARIANT_BOOL* Value) { return ForwardGet(0x5, Value); }
HRESULT Tqvdeskax::put_KeyPreview(VARIANT_BOOL Value) { return ForwardPut(0x5, Variant(Value != VARIANT_FALSE)); }
HRESULT Tqvdeskax::get_PixelsPerInch(std::int32_t* Value) { return ForwardGet(0x6, Value); }
HRESULT Tqvdeskax::put_PixelsPerInch(std::int32_t Value) { return ForwardPut(0x6, Variant(Value)); }
HRESULT Tqvdeskax::get_PrintScale(TxPrintScale* Value) { return ForwardGet(0x7, Value); }
HRESULT Tqvdeskax::put_PrintScale(TxPrintScale Value) { return ForwardPut(0x7, Variant(static_cast<int>(Value))); }
HRESULT Tqvdeskax::get_Scaled(VARIANT_BOOL* Value) { return ForwardGet(0x8, Value); }
HRESULT Tqvdeskax::put_Scaled(VARIANT_BOOL Value) { return ForwardPut(0x8, Variant(Value != VARIANT_FALSE)); }
HRESULT Tqvdeskax::get_Active(VARIANT_BOOL* Value) { return ForwardGet(0x9, Value); }
HRESULT Tqvdeskax::get_DropTarget(VARIANT_BOOL* Value) { return ForwardGet(0xa, Value); }
HRESULT Tqvdeskax::put_DropTarget(VARIANT_BOOL Value) { return ForwardPut(0xa, Variant(Value != VARIANT_FALSE)); }
HRESULT Tqvdeskax::get_HelpFile(BStr* Value) { return ForwardGet(0xb, Value); }
HRESULT Tqvdeskax::put_HelpFile(const BStr& Value) { return ForwardPut(0xb, Variant(Value)); }
HRESULT Tqvdeskax::get_Enabled(VARIANT_BOOL* Value) {
  return Guarded([&] {
    if (!Value) OleCheck(E_POINTER);
    *Value = Bool(form_ && form_->isEnabled());
  });
}
HRESULT Tqvdeskax::put_Enabled(VARIANT_BOOL Value) {
  return Guarded([&] {
    if (form_) form_->setEnabled(Value != VARIANT_FALSE);
  });
}
HRESULT Tqvdeskax::get_Cursor(std::int16_t* Value) { return ForwardGet(0xe, Value); }
HRESULT Tqvdeskax::put_Cursor(std::int16_t Value) { return ForwardPut(0xe, Variant(Value)); }
HRESULT Tqvdeskax::get_URL(BStr* Value) { return ForwardGet(0xf, Value); }
HRESULT Tqvdeskax::put_URL(const BStr& Value) { return ForwardPut(0xf, Variant(Value)); }
HRESULT Tqvdeskax::get_OCFURL(BStr* Value) { return ForwardGet(0x10, Value); }
HRESULT Tqvdeskax::put_OCFURL(const BStr& Value) { return ForwardPut(0x10, Variant(Value)); }
HRESULT Tqvdeskax::get_ShowFlags(std::int32_t* Value) { return ForwardGet(0x11, Value); }
HRESULT Tqvdeskax::put_ShowFlags(std::int32_t Value) { return ForwardPut(0x11, Variant(Value)); }
HRESULT Tqvdeskax::get_Username(BStr* Value) { return ForwardGet(0x12, Value); }
HRESULT Tqvdeskax::put_Username(const BStr& Value) { return ForwardPut(0x12, Variant(Value)); }
// The embedding keeps the password write-only: a read answers what it answers (an empty text).
HRESULT Tqvdeskax::get_Password(BStr* Value) { return ForwardGet(0x13, Value); }
HRESULT Tqvdeskax::put_Password(const BStr& Value) { return ForwardPut(0x13, Variant(Value)); }
HRESULT Tqvdeskax::get_Database(BStr* Value) { return ForwardGet(kDatabase, Value); }
HRESULT Tqvdeskax::put_Database(const BStr& Value) { return ForwardPut(kDatabase, Variant(Value)); }
HRESULT Tqvdeskax::get_AutoLogin(VARIANT_BOOL* Value) { return ForwardGet(kAutoLogin, Value); }
HRESULT Tqvdeskax::put_AutoLogin(VARIANT_BOOL Value) { return ForwardPut(kAutoLogin, Variant(Value != VARIANT_FALSE)); }
HRESULT Tqvdeskax::Login(const BStr& Database, const BStr& Username, const BStr& Password) {
  return Forward(kLogin, DISPATCH_METHOD, {Variant(Database), Variant(Username), Variant(Password)});
}
HRESULT Tqvdeskax::get_ShowSplash(VARIANT_BOOL* Value) { return ForwardGet(0x17, Value); }
HRESULT Tqvdeskax::put_ShowSplash(VARIANT_BOOL Value) { return ForwardPut(0x17, Variant(Value != VARIANT_FALSE)); }
HRESULT Tqvdeskax::get_GuaranteeLoad(VARIANT_BOOL* Value) { return ForwardGet(0x18, Value); }
HRESULT Tqvdeskax::put_GuaranteeLoad(VARIANT_BOOL Value) { return ForwardPut(0x18, Variant(Value != VARIANT_FALSE)); }
HRESULT Tqvdeskax::DisplayArrow(TxArrowDirection WhichArrow, const Variant& xPos, const Variant& yPos) {
  return Forward(0x19, DISPATCH_METHOD, {Variant(static_cast<int>(WhichArrow)), xPos, yPos});
}
#define QV_CONTROL_MEMBER(name, id)                                                   \
  HRESULT Tqvdeskax::name(const BStr& ControlName, std::int32_t* aValue) {            \
    if (!aValue) return E_POINTER;                                                    \
    Variant result;                                                                   \
    const HRESULT hr = Forward(id, DISPATCH_METHOD, {Variant(ControlName)}, &result); \
    if (FAILED(hr)) return hr;                                                        \
    return Guarded([&] { *aValue = result.ToInt(); });                                \
  }
QV_CONTROL_MEMBER(ControlLeft, 0x1a)
QV_CONTROL_MEMBER(ControlTop, 0x1b)
QV_CONTROL_MEMBER(ControlRight, 0x1c)
QV_CONTROL_MEMBER(ControlBottom, 0x1d)
QV_CONTROL_MEMBER(ControlWidth, 0x1e)
QV_CONTROL_MEMBER(ControlHeight, 0x1f)
#undef QV_CONTROL_MEMBER
HRESULT Tqvdeskax::ControlPlacement(const BStr& ControlName, Variant* aValue) {
  if (!aValue) return E_POINTER;
  // The embedding answers the placement through its out argument.
  Variant placement;
  const HRESULT hr = Forward(0x20, DISPATCH_METHOD, {Variant(ControlName), Variant::ByRef(&placement)});
  if (SUCCEEDED(hr)) *aValue = std::move(placement);
  return hr;
}
HRESULT Tqvdeskax::get_Application(IDispatch** aValue) { return ForwardGet(kApplication, aValue); }
HRESULT Tqvdeskax::get_Ovra(IDispatch** aValue) { return ForwardGet(0x22, aValue); }
HRESULT Tqvdeskax::get_ConnectionsApp(IDispatch** aValue) { return ForwardGet(0x23, aValue); }
HRESULT Tqvdeskax::get_ShowDialog(VARIANT_BOOL* Value) { return ForwardGet(0x25, Value); }
HRESULT Tqvdeskax::put_ShowDialog(VARIANT_BOOL Value) { return ForwardPut(0x25, Variant(Value != VARIANT_FALSE)); }
HRESULT Tqvdeskax::get_ErrorMessage(BStr* aError) { return ForwardGet(0x26, aError); }
HRESULT Tqvdeskax::get_ConfigName(BStr* aConfigName) { return ForwardGet(0x27, aConfigName); }
HRESULT Tqvdeskax::put_ConfigName(const BStr& aConfigName) { return ForwardPut(0x27, Variant(aConfigName)); }
HRESULT Tqvdeskax::get_LoginState(BStr* aLoginState) { return ForwardGet(0x28, aLoginState); }
HRESULT Tqvdeskax::get_LoginDone(VARIANT_BOOL* aLoginDone) { return ForwardGet(0x29, aLoginDone); }

HRESULT Tqvdeskax::get_LoginError(std::int32_t* Value) {
  if (!Value) return E_POINTER;
  *Value = login_error_;
  return S_OK;
}
HRESULT Tqvdeskax::get_LoginStatus(BStr* Value) {
  if (!Value) return E_POINTER;
  *Value = BStr(login_status_);
  return S_OK;
}
HRESULT Tqvdeskax::IsVersionAtLeast(std::int32_t Major, std::int32_t Minor, std::int32_t Release, std::int32_t Build,
                                    VARIANT_BOOL* Result) {
  if (!Result) return E_POINTER;
  *Result = Bool(version_.IsVersionAtLeast(Major, Minor, Release, Build));
  return S_OK;
}
HRESULT Tqvdeskax::get_VersionString(BStr* Value) {
  if (!Value) return E_POINTER;
  *Value = BStr(FileVersionString(version_, false));
  return S_OK;
}
HRESULT Tqvdeskax::get_VersionMajor(std::int32_t* Value) {
  if (!Value) return E_POINTER;
  *Value = version_.Major();
  return S_OK;
}
HRESULT Tqvdeskax::get_VersionMinor(std::int32_t* Value) {
  if (!Value) return E_POINTER;
  *Value = version_.Minor();
  return S_OK;
}
HRESULT Tqvdeskax::get_VersionRelease(std::int32_t* Value) {
  if (!Value) return E_POINTER;
  *Value = version_.Release();
  return S_OK;
}
HRESULT Tqvdeskax::get_VersionBuild(std::int32_t* Value) {
  if (!Value) return E_POINTER;
  *Value = version_.Build();
  return S_OK;
}

// ---- container interfaces ----------------------------------------------------------------

HRESULT Tqvdeskax::EnumConnectionPoints(IEnumConnectionPoints** enumerator) {
  return MakeConnectionPointEnumerator({&events_}, enumerator);
}
HRESULT Tqvdeskax::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (!(iid == IqvdeskaxEvents::kIID)) return CONNECT_E_NOCONNECTION;
  *point = &events_;
  events_.AddRef();
  return S_OK;
}

HRESULT Tqvdeskax::Close(DWORD option) {
  return Guarded([&] { control_->Close(option); });
}

HRESULT Tqvdeskax::DoVerb(std::int32_t verb, std::int64_t parent) {
  return Guarded([&] {
    if (!form_) OleCheck(E_UNEXPECTED);
    if (verb == OLEIVERB_HIDE) {
      form_->hide();
      return;
    }
    if (parent != 0) {
      QWidget* container = QWidget::find(static_cast<WId>(parent));
      if (!container)
        throw EOleSysError("Tqvdeskax.DoVerb: window " + std::to_string(parent) + " is not a window of this process",
                           E_INVALIDARG);
      form_->setParent(container);
      if (container->layout()) container->layout()->addWidget(form_);
    }
    form_->show();
  });
}

HRESULT Tqvdeskax::OnFrameWindowActivate(bool activate) {
  control_->PostActivate(activate);
  return S_OK;
}
HRESULT Tqvdeskax::OnDocWindowActivate(bool activate) {
  control_->PostActivate(activate);
  return S_OK;
}
HRESULT Tqvdeskax::EnableModeless(bool) { return S_OK; }

HRESULT Tqvdeskax::SetSite(IUnknown* site) {
  site_ = ComPtr<IUnknown>(site);
  return S_OK;
}
HRESULT Tqvdeskax::GetSite(REFIID iid, void** site) {
  if (!site) return E_POINTER;
  *site = nullptr;
  if (!site_) return E_FAIL;
  return site_->QueryInterface(iid, site);
}
HRESULT Tqvdeskax::InterfaceSupportsErrorInfo(REFIID iid) { return iid == Iqvdeskax::kIID ? S_OK : S_FALSE; }

}  // namespace qv::plug
