/*
 * Serves the automation object through which callers log in, list the open sessions and pass
 * arguments to the main windows. GetConnectionApp makes the object on first use and
 * RevokeConnectionApp gives it up. A login with a loader is queued and run later from the event
 * loop, and its outcome goes to the loader; a login without one runs inside the call. Both kinds
 * open the session through one replaceable opener, then hand it to a new main window or release
 * it.
 */
#include "shell/app/connection_app.h"

#include <QCoreApplication>
#include <QObject>
#include <deque>
#include <exception>

#include "automation/auto_object.h"
#include "automation/auto_object_factory.h"
#include "automation/auto_object_view.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "foundation/modal_message.h"
#include "platform/com/activation.h"
#include "platform/com/com_server.h"
#include "platform/com/error_info.h"
#include "platform/com/moniker.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/exceptions.h"
#include "shell/app/embedding_ax.h"
#include "shell/shell_main_windows.h"
#include "shell/window_message.h"

namespace qv::app {

namespace {

// Sent to the loader when opening a session throws before any outcome was reported.
constexpr HRESULT kLoginFailed = static_cast<HRESULT>(0x80004005);

// Fills in the OpenSession arguments that are the same for each login here, so that the function
// fits TLoginSessionOpener.
TQvConfiguration* OpenForLogin(ILoginRequester* requester, const std::string& url, const std::string& alias,
                               const std::string& user_name, const std::string& password) {
  return OpenSession(requester, url, alias, nullptr, user_name, password, false, false);
}

// Returned by reference so that SetLoginSessionOpener can assign to it. The opener is looked up
// when a login runs, not when it is queued, so a replacement also applies to requests already
// waiting.
TLoginSessionOpener& SessionOpener() {
  static TLoginSessionOpener opener = &OpenForLogin;
  return opener;
}

// Hands the login's outcome to the loader's "_LoginComplete" (by name), and remembers that it
// did, so a failure after it is not reported twice.
class TLoaderRequester final : public ILoginRequester {
public:
  // Keeps a plain pointer without a reference: the TLoginInfo that holds the loader must outlive
  // this object, as it does in ProcessLoginInfo.
  explicit TLoaderRequester(IDispatch* loader) : loader_(loader) {}
  void LoginComplete(std::int32_t result, const std::string& text) override {
    // Set before anything can go wrong below, so a loader without the method, or one whose Invoke
    // fails, still counts as told and is not called a second time.
    called_ = true;
    if (!loader_) return;
    const std::string name = "_LoginComplete";
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(loader_->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id))) return;
    Variant args[2] = {Variant(text), Variant(static_cast<int>(result))};  // last first
    DISPPARAMS params{args, nullptr, 2, 0};
    Variant ignored;
    loader_->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &ignored, nullptr, nullptr);
  }
  bool Called() const { return called_; }

private:
  IDispatch* loader_;
  bool called_ = false;
};

// Rethrowing is how the type of a stored exception is found out; `error` must not be null.
std::string ExceptionText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown Error.";
  }
}

// The queue of logins with a loader: each post is one event for the receiver, which runs the
// oldest request; a request is freed when it has run, and with the queue at process end.
class TLoginQueue final : public QObject {
public:
  void Post(std::unique_ptr<TLoginInfo> info) {
    // Queued before the event is posted, so the event finds its request.
    pending_.push_back(std::move(info));
    PostWindowMessage(this, new TWindowMessageEvent(WM_LOGININFO));
  }
  bool RunOne() {
    if (pending_.empty()) return false;
    // The request leaves the queue before it runs. If the login processes events itself, a nested
    // WM_LOGININFO then takes the next request instead of running this one again; `info` keeps
    // this one alive until it is done.
    std::unique_ptr<TLoginInfo> info = std::move(pending_.front());
    pending_.pop_front();
    ProcessLoginInfo(*info);
    return true;
  }
  std::size_t Count() const { return pending_.size(); }

  // An event may find the queue empty because ProcessQueuedLogins has already run its request;
  // RunOne then does nothing and the event still counts as handled.
  bool event(QEvent* event) override {
    if (TWindowMessageEvent* message = TWindowMessageEvent::Of(event); message && message->Msg() == WM_LOGININFO) {
      RunOne();
      return true;
    }
    return QObject::event(event);
  }

private:
  std::deque<std::unique_ptr<TLoginInfo>> pending_;
};

TLoginQueue& LoginQueue() {
  static TLoginQueue* queue = new TLoginQueue;  // lives with the process, as its event receiver
  return *queue;
}

// The login of a caller without loader: at once, and the session stays open without keep time
// unless a main window is opened for it.
void LoginAtOnce(const std::string& url, const std::string& alias, const std::string& user_name,
                 const std::string& password, bool show_desktop) {
  // There is no requester to report to: an exception passes up to DoLogin, which turns it into the
  // result of the caller's call.
  TQvConfiguration* session = SessionOpener()(nullptr, url, alias, user_name, password);
  if (!session) return;
  if (show_desktop) {
    // Without a shell no window can take the session, so the code goes on to the release below, as
    // if no desktop had been asked for.
    if (IShellMainWindows* windows = ShellMainWindows()) {
      windows->CreateEmbeddingWindow(session, "");
      return;
    }
  }
  TQvConfiguration::Release(session, false);
}

// The marker interface, answered by the connection application object.
class TGlobalAppView : public IGlobalApp {
public:
  // Holds no count of its own: the three IUnknown methods go to the owner, so a pointer to this
  // view and one to the object share one lifetime and one identity.
  explicit TGlobalAppView(TQvAutoObject& owner) : owner_(owner) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return owner_.QueryInterface(iid, object); }
  ULONG AddRef() override { return owner_.AddRef(); }
  ULONG Release() override { return owner_.Release(); }

protected:
  // Protected and not virtual, so nobody can delete the object through the view; it goes only when
  // the owner's count does.
  ~TGlobalAppView() = default;

private:
  TQvAutoObject& owner_;
};

// Answers `view` for `iid` with a reference of `owner`.
template <class View>
HRESULT AnswerView(TQvAutoObject& owner, View* view, void** object) {
  // QueryInterface hands out a reference that the caller releases. `view` must already be cast to
  // the requested interface: the bases of one object lie at different addresses, and the void
  // pointer is read back as exactly that interface.
  owner.AddRef();
  *object = view;
  return S_OK;
}

class TConnections final : public TQvAutoObject, public TAutoObjectView<IConnections> {
public:
  explicit TConnections(TAutoObjectFactory* factory)
      : TQvAutoObject(factory), TAutoObjectView(static_cast<TQvAutoObject&>(*this)) {}
  using TQvAutoObject::AddRef;
  using TQvAutoObject::QueryInterface;
  using TQvAutoObject::Release;

  HRESULT get_Connection(std::int32_t aIndex, IDispatch** aResult) override {
    if (!aResult) return E_POINTER;
    *aResult = nullptr;
    try {
      // Indexes start at 0: with two sessions, 0 and 1 are valid, and 2 raises the error that the
      // handler below turns into a result.
      if (aIndex < 0 || aIndex >= SessionList().Count())
        throw Exception("List index out of bounds (" + std::to_string(aIndex) + ")");
      // The session's Application object (made on first use).
      ISessionAppConfig* config = SessionList().Session(aIndex)->AppConfig();
      // A session without an Application object gives S_OK with a null result, so callers have to
      // check the pointer too.
      if (IDispatch* application = config ? config->ApplicationDispatch() : nullptr) {
        application->AddRef();
        *aResult = application;
      }
      return S_OK;
    } catch (...) {
      return HandleSafeCallException("Connections", IConnections::kIID);
    }
  }
  HRESULT get_Count(std::int32_t* aResult) override {
    if (!aResult) return E_POINTER;
    *aResult = SessionList().Count();
    return S_OK;
  }
  HRESULT New(const Variant& aQVIAlias, IDispatch** aResult) override {
    if (aResult) *aResult = nullptr;
    try {
      std::string alias;
      // A missing, empty or null argument means no alias. Other values are converted to text, so
      // the number 5 asks for the alias "5".
      if (!aQVIAlias.IsMissing() && aQVIAlias.vt() != VT_EMPTY && aQVIAlias.vt() != VT_NULL)
        alias = ChangeType(aQVIAlias, VT_BSTR).bstrVal().str();
      if (IShellMainWindows* windows = ShellMainWindows()) windows->CreateEmbeddingWindow(nullptr, alias);
      return S_OK;
    } catch (...) {
      return HandleSafeCallException("Connections", IConnections::kIID);
    }
  }
  HRESULT SendParams(const Variant& aValue) override {
    try {
      const std::vector<std::string> values = ArgumentsOfArray(aValue);
      IShellMainWindows* windows = ShellMainWindows();
      if (!windows) return S_OK;
      const std::size_t count = windows->WindowCount();
      // The windows are tried in order until one takes the values. If the first of three throws,
      // its error is shown, the second gets the whole list and, if that works, the third is not
      // asked. With no window open the values are dropped and the call still succeeds.
      for (std::size_t i = 0; i < count; ++i) {
        try {
          windows->OpenExistingFiles(i, values);
          break;
        } catch (...) {
          ModalShowMessage("Error: " + ExceptionText(std::current_exception()));
        }
      }
      return S_OK;
    } catch (...) {
      return HandleSafeCallException("Connections", IConnections::kIID);
    }
  }

protected:
  // The list lives as long as its application object: it goes with its last reference instead
  // of waiting in the deferred-release list of the script wrappers.
  ULONG ObjRelease() override { return TAutoObject::ObjRelease(); }
  HRESULT ObjQueryInterface(REFIID iid, void** object) override {
    if (object && iid == IConnections::kIID) return AnswerView(*this, static_cast<IConnections*>(this), object);
    return TQvAutoObject::ObjQueryInterface(iid, object);
  }
};

ComPtr<IConnections> NewConnections();

class TConnectionApp final : public TQvAutoObject, public TAutoObjectView<IConnectionApp>, public TGlobalAppView {
public:
  // The list is made together with the application object and held as long as it lives, so
  // get_Connections gives the same list each time.
  explicit TConnectionApp(TAutoObjectFactory* factory)
      : TQvAutoObject(factory),
        TAutoObjectView(static_cast<TQvAutoObject&>(*this)),
        TGlobalAppView(static_cast<TQvAutoObject&>(*this)),
        connections_(NewConnections()) {}
  using TQvAutoObject::AddRef;
  using TQvAutoObject::QueryInterface;
  using TQvAutoObject::Release;

  HRESULT get_Connections(IConnections** aResult) override {
    if (!aResult) return E_POINTER;
    *aResult = connections_.Get();
    (*aResult)->AddRef();
    return S_OK;
  }
  // A new embedding control from its factory. Our objects do not aggregate: the controller
  // gets the control's own identity.
  HRESULT CreateControl(std::int32_t, IUnknown*, IUnknown** aResult) override {
    if (!aResult) return E_POINTER;
    *aResult = nullptr;
    // Detach passes the control's reference on to the caller, so no AddRef follows.
    try {
      *aResult = CreateEmbeddingControl().Detach();
      return S_OK;
    } catch (...) {
      return HandleSafeCallException("ConnectionApp", IConnectionApp::kIID);
    }
  }
  HRESULT Login(IDispatch* aLoader, IUnknown* aBindHost, const BStr& configURL, const BStr& connectionName,
                const BStr& userName, const BStr& password) override {
    return DoLogin(aLoader, aBindHost, configURL, connectionName, userName, password, false);
  }
  HRESULT LoginEx(IDispatch* aLoader, IUnknown* aBindHost, const BStr& configURL, const BStr& connectionName,
                  const BStr& userName, const BStr& password, VARIANT_BOOL showDesktop) override {
    // Any value but VARIANT_FALSE counts as true, so a caller that passes 1 instead of -1 is
    // understood as well.
    return DoLogin(aLoader, aBindHost, configURL, connectionName, userName, password, showDesktop != VARIANT_FALSE);
  }

protected:
  // The object lives for the whole process and is released once, by RevokeConnectionApp: it goes
  // then instead of waiting in the deferred-release list of the script wrappers.
  ULONG ObjRelease() override { return TAutoObject::ObjRelease(); }
  HRESULT ObjQueryInterface(REFIID iid, void** object) override {
    if (object && iid == IConnectionApp::kIID) return AnswerView(*this, static_cast<IConnectionApp*>(this), object);
    if (object && iid == IGlobalApp::kIID) return AnswerView(*this, static_cast<IGlobalApp*>(this), object);
    return TQvAutoObject::ObjQueryInterface(iid, object);
  }

private:
  HRESULT DoLogin(IDispatch* loader, IUnknown* bind_host, const BStr& url, const BStr& alias, const BStr& user_name,
                  const BStr& password, bool show_desktop) {
    // With a loader S_OK only means that the request is queued, and the outcome comes later
    // through "_LoginComplete". Without one the call lasts as long as the login and returns its
    // failure.
    try {
      if (loader) {
        auto info = std::make_unique<TLoginInfo>();
        info->ShowDesktop = show_desktop;
        // The request holds its own references and copies of the strings, because the caller's
        // arguments may be gone when the queue gets to it.
        info->Loader = ComPtr<IDispatch>(loader);
        info->BindHost = ComPtr<IUnknown>(bind_host);
        info->ConfigURL = url.str();
        info->ConnectionName = alias.str();
        info->UserName = user_name.str();
        info->Password = password.str();
        LoginQueue().Post(std::move(info));
        return S_OK;
      }
      LoginAtOnce(url.str(), alias.str(), user_name.str(), password.str(), show_desktop);
      return S_OK;
    } catch (...) {
      return HandleSafeCallException("ConnectionApp", IConnectionApp::kIID);
    }
  }

  ComPtr<IConnections> connections_;
};

// The factory must be registered before this runs, since it is looked up by class;
// GetConnectionApp sees to that. The returned pointer takes its reference before the local one
// lets go, so the new object survives the return.
ComPtr<IConnections> NewConnections() {
  ComPtr<TConnections> connections = MakeComObject<TConnections>(FindAutoObjectFactory(CLSID_Connections));
  return ComPtr<IConnections>(static_cast<IConnections*>(connections.Get()));
}

// `cookie` has a meaning only while `registered` is true.
struct TConnectionAppState {
  ComPtr<IConnectionApp> app;
  DWORD cookie = 0;
  bool registered = false;
};

TConnectionAppState& State() {
  static TConnectionAppState state;
  return state;
}

// Gives the factory of the application class the one shared object, so creating that class from
// outside does not make a second one.
ComPtr<IUnknown> UnknownOfApp() {
  ComPtr<IUnknown> unknown;
  GetConnectionApp()->QueryInterface(IUnknown::kIID, unknown.PutVoid());
  return unknown;
}

}  // namespace

ComPtr<IConnectionApp> GetConnectionApp() {
  TConnectionAppState& state = State();
  if (!state.app) {
    // Has to come first: the constructors of both objects below need factories that
    // FindAutoObjectFactory can find.
    AddConnectionFactories();
    // Revoked and released with the application object at the latest, while the layers it
    // reaches still exist.
    if (QCoreApplication::instance()) qAddPostRoutine(&RevokeConnectionApp);
    ComPtr<TConnectionApp> app = MakeComObject<TConnectionApp>(FindAutoObjectFactory(CLSID_ConnectionApp));
    state.app = ComPtr<IConnectionApp>(static_cast<IConnectionApp*>(app.Get()));
    // A stand-alone start stays out of the table of running objects, so other programs do not
    // reach this instance through it. If registering fails, the object still works and there is
    // just nothing to revoke later.
    if (!IsStandaloneStart()) {
      ComPtr<IUnknown> unknown;
      state.app->QueryInterface(IUnknown::kIID, unknown.PutVoid());
      state.registered =
          SUCCEEDED(RegisterActiveObject(unknown.Get(), CLSID_ConnectionApp, ACTIVEOBJECT_STRONG, &state.cookie));
    }
  }
  return state.app;
}

// May be called more than once, for instance by hand and then by Qt's post routine: after the
// first time nothing is left to undo. The strong registration holds a reference of its own, so it
// must be revoked too before the object can go. A later GetConnectionApp makes a new object.
void RevokeConnectionApp() {
  TConnectionAppState& state = State();
  if (state.registered) RevokeActiveObject(state.cookie, nullptr);
  state.registered = false;
  state.cookie = 0;
  state.app = nullptr;
}

void ProcessLoginInfo(const TLoginInfo& info) {
  TLoaderRequester requester(info.Loader.Get());
  // The catch below takes every exception of the opener and the window, because this runs from a
  // Qt event handler and Qt does not support exceptions passing through its event loop.
  try {
    TQvConfiguration* session =
        SessionOpener()(&requester, info.ConfigURL, info.ConnectionName, info.UserName, info.Password);
    if (!session) return;
    if (info.ShowDesktop) {
      if (IShellMainWindows* windows = ShellMainWindows()) {
        // The session now goes with the new window, so the release below must be skipped.
        windows->CreateEmbeddingWindow(session, "");
        return;
      }
    }
    TQvConfiguration::Release(session, false);
  } catch (...) {
    // A login that fails before it reached the loader must still tell it, or the loader waits
    // for ever.
    if (!requester.Called()) requester.LoginComplete(kLoginFailed, ExceptionText(std::current_exception()));
  }
}

void ProcessQueuedLogins() {
  // Also runs requests that are added while the loop is working, and returns only when the queue
  // is empty.
  while (LoginQueue().RunOne()) {}
}

std::size_t QueuedLoginCount() { return LoginQueue().Count(); }

void SetLoginSessionOpener(TLoginSessionOpener opener) {
  // An empty function brings back the normal opener, so SessionOpener always has something to
  // call.
  SessionOpener() = opener ? std::move(opener) : TLoginSessionOpener(&OpenForLogin);
}

void ProcessPendingMessages() {
  // Delivers what is already posted, queued logins included, before the event loop handles the
  // rest; neither step waits for new events.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::vector<std::string> ArgumentsOfArray(const Variant& value) {
  const Variant* array = &value;
  // Callers may pass the array inside a variant by reference; one such level is unwrapped.
  if (value.vt() == (VT_BYREF | VT_VARIANT) && value.pvarVal()) array = value.pvarVal();
  std::vector<std::string> values;
  // A single value counts as a list of one: the text "a.qvs" gives {"a.qvs"}, while an empty or
  // missing value gives no arguments.
  if (!array->IsArray()) {
    if (array->vt() == VT_EMPTY || array->IsMissing()) return values;
    values.push_back(ChangeType(*array, VT_BSTR).bstrVal().str());
    return values;
  }
  const SafeArray* items = array->parray();
  // An array with more than one dimension has no plain order of arguments and gives an empty list.
  if (!items || items->Dims() != 1) return values;
  // Both bounds belong to the array and the lower one need not be 0: bounds 1 to 3 give three
  // strings. In an array without elements the upper bound is below the lower one, so the loop does
  // not run.
  for (LONG i = items->LBound(1); i <= items->UBound(1); ++i)
    values.push_back(ChangeType(items->Get({i}), VT_BSTR).bstrVal().str());
  return values;
}

// Builds the form that ArgumentsOfArray reads back: {"a", "b"} becomes a vector of variants with
// "a" at 0 and "b" at 1. The returned variant owns the array.
Variant ArrayOfArguments(const std::vector<std::string>& values) {
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) array->Put({static_cast<LONG>(i)}, Variant(values[i]));
  return Variant::FromArray(std::move(array));
}

void AddConnectionFactories() {
  static bool added = false;
  if (added) return;
  // Set before the factories are added, so a call that comes in meanwhile does not add them twice.
  added = true;
  ComServer().AddFactory(MakeComObject<TQvAppAutoObjectFactory>(
      CLSID_ConnectionApp, [] { return UnknownOfApp(); }, ciSingleInstance, "ConnectionsApp"));
  ComServer().AddFactory(MakeComObject<TQvAutoObjectFactory>(
      CLSID_Connections,
      [](TAutoObjectFactory& factory) {
        ComPtr<IUnknown> unknown;
        // The new list is held only by a temporary that ends with this statement; the reference
        // taken by QueryInterface keeps it alive for the return.
        MakeComObject<TConnections>(&factory)->QueryInterface(IUnknown::kIID, unknown.PutVoid());
        return unknown;
      },
      ciInternal, "Connections", std::vector<const TClassInfo*>{}));
}

}  // namespace qv::app
