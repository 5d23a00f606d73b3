#include "platform/com/remote_objects.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/com/class_factory.h"
#include "platform/com/com_frames.h"
#include "platform/com/com_runtime.h"
#include "platform/com/com_socket.h"
#include "platform/com/connection_point.h"
#include "platform/com/dual_forwarder.h"
#include "platform/com/error_info.h"
#include "platform/com/main_thread.h"
#include "platform/com/moniker.h"
#include "platform/com/value_wire.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/format_settings.h"

namespace qv::remote_objects {

namespace {

using com_frames::TKind;
using value_wire::GetLE;
using value_wire::GetText;
using value_wire::PutLE;
using value_wire::PutText;

constexpr const char* kSource = "Remote call";
// How long a frame may take to leave before its peer counts as stuck.
constexpr int kSendTimeoutMs = 30000;
// How often a waiting main thread looks at the calls other threads queued for it.
constexpr int kPollSliceMs = 20;
// How long a look-up in another process's running objects waits for its answer: a process that
// serves objects but is busy (or hung) is passed over, instead of holding every look-up of the
// user's other processes (a start's hand-over among them) until it answers.
constexpr int kRunningLookupMs = 5000;
// The call was given up before its answer came (RPC_E_TIMEOUT).
constexpr HRESULT kCallTimedOut = MakeHResult(0x8001011F);

// A proxy's own question, never answered by another object: "are you a proxy?".
constexpr GUID kProxyIID = MakeGuid("{5B0F8D0E-3C2A-4E57-9A61-2F4C7E1D9B03}");

// An object id the owner does not know (any more): the call answers RPC_E_DISCONNECTED.
QV_DECLARE_EXCEPTION(EUnknownObject, Exception);

class TProxy;

struct TExport {
  ComPtr<IUnknown> object;  // the object's identity
  std::uint64_t count = 0;  // references the peer holds
};

struct TConnection {
  int fd = -1;
  int pid = 0;
  bool accepted = false;  // made by the peer: the peer is an outside client
  bool dead = false;
  std::string reason;  // why it was closed
  std::string in;      // bytes read that do not make a whole frame yet
  std::map<std::uint64_t, TExport> exports;
  std::map<IUnknown*, std::uint64_t> export_ids;
  std::uint64_t next_export = 1;
  std::map<std::uint64_t, TProxy*> proxies;
  // The sinks of the peer connected to points of this process: undone when the peer goes.
  struct TAdvised {
    ComPtr<IConnectionPoint> point;
    DWORD cookie;
  };
  std::vector<TAdvised> advised;
  // Answers by call number: kind, then body.
  std::map<std::uint32_t, std::optional<std::pair<TKind, std::string>>> answers;
  // Calls given up before their answer came: what a late answer still needs (the objects it
  // names released), or nothing.
  std::map<std::uint32_t, std::function<void(const std::shared_ptr<TConnection>&, TKind, std::string_view)>> abandoned;
  std::uint32_t next_call = 1;
};
using TConnectionPtr = std::shared_ptr<TConnection>;

struct TRuntime {
  int listener = -1;
  std::string path;
  pid_t serving_pid = 0;  // the process that listens on `path`
  std::vector<TConnectionPtr> connections;
  std::function<void()> last_client_gone;
  std::function<void(int, const std::string&)> trace;
  bool had_clients = false;
};

TRuntime& Runtime() {
  static TRuntime* runtime = new TRuntime;  // proxies may still be released at exit
  return *runtime;
}

void Drop(const TConnectionPtr& c, const std::string& reason);
bool Send(const TConnectionPtr& c, TKind kind, std::uint32_t call, const std::string& body);
void Pump(const TConnectionPtr& c);
void CheckLastClient();

HRESULT Disconnected(const TConnection& c) {
  return SetComError(RPC_E_DISCONNECTED, kSource,
                     "The object's process " + std::to_string(c.pid) + " is not reachable: " +
                         (c.reason.empty() ? std::string("the connection was closed") : c.reason));
}

// Runs an interface call on the main thread (at once when there is no application object).
template <class F>
HRESULT OnMain(F&& f) {
  if (!main_thread_port::HasApplication() || IsMainThread()) {
    try {
      return f();
    } catch (...) {
      return HandleSafeCallException(kSource);
    }
  }
  return CallOnMainThread(std::forward<F>(f));
}

// ---- proxies --------------------------------------------------------------------------------

class TProxy final : public IDispatch {
public:
  TProxy(TConnectionPtr connection, std::uint64_t id, bool dispatch)
      : connection_(std::move(connection)), id_(id), dispatch_(dispatch) {}

  const TConnectionPtr& Connection() const { return connection_; }
  std::uint64_t Id() const { return id_; }
  bool Dying() const { return refs_.load() == 0; }
  void AddMarshalled(std::uint64_t n) { marshalled_ += n; }
  std::uint64_t TakeMarshalled() { return std::exchange(marshalled_, 0); }
  void KnowDispatch() { dispatch_ = true; }
  // A sink of the peer connected to a point of this process answers the point's outgoing
  // interface with this proxy's IDispatch (main thread).
  void AnswerAs(REFIID iid) {
    if (std::find(answered_.begin(), answered_.end(), iid) == answered_.end()) answered_.push_back(iid);
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == kProxyIID) {
      *object = this;  // no reference: only this file asks
      return S_OK;
    }
    if (iid == IUnknown::kIID) {
      AddRef();
      *object = static_cast<IUnknown*>(this);
      return S_OK;
    }
    if (iid == IDispatch::kIID) {
      if (!dispatch_) {
        const HRESULT hr = OnMain([&] { return RemoteQueryInterface(iid); });
        if (FAILED(hr)) return hr;
        dispatch_ = true;
      }
      AddRef();
      *object = static_cast<IDispatch*>(this);
      return S_OK;
    }
    if (std::find(answered_.begin(), answered_.end(), iid) != answered_.end()) {
      AddRef();
      *object = static_cast<IDispatch*>(this);
      return S_OK;
    }
    if (iid == IConnectionPointContainer::kIID) return QueryContainer(object);
    // The object model's identity interface never crosses. A dual interface the other object
    // answers and this process has a forwarder for is served over this proxy's Invoke.
    if (iid == IID_QvAutoObjectImpl || !HasDualForwarder(iid)) return E_NOINTERFACE;
    const HRESULT hr = OnMain([&] { return RemoteQueryInterface(iid); });
    if (FAILED(hr)) return hr;
    return CreateDualForwarder(iid, static_cast<IDispatch*>(this), object);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      const HRESULT hr = OnMain([this] {
        Destroy();
        return S_OK;
      });
      // The main thread has ended: the process is going, and its peers see the connection end.
      (void)hr;
    }
    return left;
  }

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

private:
  HRESULT RemoteQueryInterface(REFIID iid);
  HRESULT QueryContainer(void** object);
  // On the main thread, once no reference is left (unless it was handed out again meanwhile).
  void Destroy() {
    if (refs_.load() != 0) return;
    TConnection& c = *connection_;
    auto it = c.proxies.find(id_);
    if (it != c.proxies.end() && it->second == this) c.proxies.erase(it);
    if (const std::uint64_t n = TakeMarshalled(); n > 0 && !c.dead) {
      std::string body;
      PutLE(body, id_, 8);
      PutLE(body, static_cast<std::uint32_t>(n), 4);
      Send(connection_, TKind::Release, 0, body);
    }
    delete this;
  }

  ~TProxy() = default;

  TConnectionPtr connection_;
  std::uint64_t id_;
  std::atomic<bool> dispatch_;
  std::atomic<ULONG> refs_{0};
  std::uint64_t marshalled_ = 0;  // references the owner counts for this process
  std::vector<GUID> answered_;
};

TProxy* ProxyOf(IUnknown* object) {
  if (!object) return nullptr;
  void* p = nullptr;
  if (object->QueryInterface(kProxyIID, &p) != S_OK) return nullptr;
  return static_cast<TProxy*>(p);
}

// The proxy of the peer's object `id`, counting one more reference the owner keeps for us.
ComPtr<IUnknown> ProxyFor(const TConnectionPtr& c, std::uint64_t id, bool dispatch) {
  TProxy* proxy = nullptr;
  auto it = c->proxies.find(id);
  if (it != c->proxies.end()) {
    proxy = it->second;
    if (proxy->Dying()) {
      // Its last reference went on another thread and its end is queued: a new proxy takes
      // over the owner's count, so the old one ends without a word to the owner.
      const std::uint64_t carried = proxy->TakeMarshalled();
      proxy = new TProxy(c, id, dispatch);
      proxy->AddMarshalled(carried);
      it->second = proxy;
    } else if (dispatch) {
      proxy->KnowDispatch();
    }
  } else {
    proxy = new TProxy(c, id, dispatch);
    c->proxies.emplace(id, proxy);
  }
  proxy->AddMarshalled(1);
  return ComPtr<IUnknown>(static_cast<IUnknown*>(proxy));
}

// ---- exported objects -----------------------------------------------------------------------

std::uint64_t Export(TConnection& c, IUnknown* object) {
  // Nothing leaves on a closed connection, so nothing is kept for its peer.
  if (c.dead) return 0;
  ComPtr<IUnknown> identity;
  if (FAILED(object->QueryInterface(IUnknown::kIID, identity.PutVoid())) || !identity)
    throw EValueWireError("an object without an identity cannot be sent");
  std::uint64_t id;
  if (auto it = c.export_ids.find(identity.Get()); it != c.export_ids.end()) {
    id = it->second;
  } else {
    id = c.next_export++;
    c.export_ids.emplace(identity.Get(), id);
    c.exports[id].object = identity;
  }
  ++c.exports[id].count;
  return id;
}

ComPtr<IUnknown> Exported(const TConnection& c, std::uint64_t id) {
  auto it = c.exports.find(id);
  if (it == c.exports.end()) throw EUnknownObject("object " + std::to_string(id) + " is not known here");
  return it->second.object;
}

void ReleaseExport(TConnection& c, std::uint64_t id, std::uint64_t count) {
  auto it = c.exports.find(id);
  if (it == c.exports.end()) return;  // released twice by a confused peer: nothing of ours to undo
  if (count >= it->second.count) {
    ComPtr<IUnknown> released = std::move(it->second.object);
    c.export_ids.erase(released.Get());
    c.exports.erase(it);
    released = nullptr;  // may call back into this file
  } else {
    it->second.count -= count;
  }
}

// How object references travel on one connection: tag:u8 (0 null, 1 the writer's object,
// 2 the reader's own object) then id:u64.
class TObjectWire final : public value_wire::IObjectWire {
public:
  explicit TObjectWire(TConnectionPtr c) : c_(std::move(c)) {}

  void Encode(std::string& out, IUnknown* object, VARTYPE) override {
    if (!object) return PutLE(out, 0, 1);
    if (TProxy* proxy = ProxyOf(object); proxy && proxy->Connection() == c_) {
      PutLE(out, 2, 1);
      return PutLE(out, proxy->Id(), 8);
    }
    const std::uint64_t id = Export(*c_, object);
    sent_.push_back(id);
    PutLE(out, 1, 1);
    PutLE(out, id, 8);
  }
  // Gives back the references counted for objects written into a frame that is not sent after
  // all: the peer never learns of them, so it would never release them.
  void Unsend() {
    for (const std::uint64_t id : std::exchange(sent_, {})) ReleaseExport(*c_, id, 1);
  }
  Variant Decode(std::string_view data, std::size_t& pos, VARTYPE vt) override {
    const auto tag = GetLE(data, pos, 1);
    const bool dispatch = vt == VT_DISPATCH;
    if (tag == 0)
      return dispatch ? Variant(static_cast<IDispatch*>(nullptr)) : Variant(static_cast<IUnknown*>(nullptr));
    const std::uint64_t id = GetLE(data, pos, 8);
    ComPtr<IUnknown> object;
    if (tag == 1) {
      object = ProxyFor(c_, id, dispatch);
    } else if (tag == 2) {
      object = Exported(*c_, id);
    } else {
      throw EValueWireError("bad object reference");
    }
    if (!dispatch) return Variant(object.Get());
    ComPtr<IDispatch> as_dispatch;
    if (FAILED(object->QueryInterface(IDispatch::kIID, as_dispatch.PutVoid())))
      throw EValueWireError("an object sent as IDispatch has none");
    return Variant(as_dispatch.Get());
  }

private:
  TConnectionPtr c_;
  std::vector<std::uint64_t> sent_;  // the ids Encode counted, once per reference
};

// ---- the connections ------------------------------------------------------------------------

bool Send(const TConnectionPtr& c, TKind kind, std::uint32_t call, const std::string& body) {
  if (c->dead) return false;
  std::string frame;
  try {
    frame = com_frames::Frame(kind, call, body);
  } catch (const EValueWireError& e) {
    Drop(c, e.Message());
    return false;
  }
  std::size_t sent = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
  while (sent < frame.size()) {
    const ssize_t n = ::send(c->fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd p{c->fd, POLLOUT, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) {
        Drop(c, "a frame could not be sent within " + std::to_string(kSendTimeoutMs / 1000) + " s");
        return false;
      }
      continue;
    }
    Drop(c, std::string("sending failed: ") + std::strerror(errno));
    return false;
  }
  return true;
}

void Drop(const TConnectionPtr& c, const std::string& reason) {
  if (c->dead) return;
  c->dead = true;
  c->reason = reason;
  main_thread_port::UnwatchSocket(c->fd);
  ::close(c->fd);
  auto& all = Runtime().connections;
  std::erase(all, c);
  // The peer's references end with it; the objects are released after the tables are clear,
  // since a release may call back into this file.
  std::map<std::uint64_t, TExport> released;
  released.swap(c->exports);
  c->export_ids.clear();
  c->in.clear();
  // Its sinks leave the points of this process, so events no longer go to a process that ended.
  for (auto& advised : std::exchange(c->advised, {})) advised.point->Unadvise(advised.cookie);
  released.clear();
  if (auto trace = Runtime().trace) trace(c->pid, reason);
  CheckLastClient();
}

void CheckLastClient() {
  TRuntime& r = Runtime();
  const int clients = OutsideClients();
  if (clients > 0) {
    r.had_clients = true;
  } else if (r.had_clients) {
    r.had_clients = false;
    if (r.last_client_gone) {
      auto handler = r.last_client_gone;
      handler();
    }
  }
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

TConnectionPtr Adopt(int fd, int pid, bool accepted) {
  SetNonBlocking(fd);
  auto c = std::make_shared<TConnection>();
  c->fd = fd;
  c->pid = pid;
  c->accepted = accepted;
  Runtime().connections.push_back(c);
  std::weak_ptr<TConnection> weak = c;
  main_thread_port::WatchSocket(fd, [weak] {
    if (TConnectionPtr held = weak.lock()) Pump(held);
  });
  return c;
}

int PeerPid(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return 0;
  return cred.pid;
}

void AcceptPending() {
  TRuntime& r = Runtime();
  if (r.listener < 0) return;
  for (;;) {
    pollfd p{r.listener, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    std::string error;
    const int fd = com_socket::Accept(r.listener, &error);
    if (fd < 0) return;  // a peer of another user, or one that gave up: refused, nothing kept
    Adopt(fd, PeerPid(fd), true);
  }
}

TConnectionPtr ConnectTo(int pid, HRESULT* hr) {
  for (const TConnectionPtr& c : Runtime().connections)
    if (c->pid == pid && !c->dead) return c;
  std::string folder, error;
  *hr = com_socket::PrivateFolder(&folder, &error);
  if (FAILED(*hr)) {
    *hr = SetComError(*hr, kSource, error);
    return nullptr;
  }
  const int fd = com_socket::Connect(folder + "/" + std::to_string(pid), &error);
  if (fd < 0) {
    *hr = SetComError(RPC_E_DISCONNECTED, kSource, "Process " + std::to_string(pid) + " cannot be reached: " + error);
    return nullptr;
  }
  *hr = S_OK;
  return Adopt(fd, pid, false);
}

// Serving a request: the answer's kind and body.
struct TAnswer {
  TKind kind = TKind::Reply;
  std::string body;
};

TAnswer Fault(HRESULT hr, UINT arg_err = 0, const EXCEPINFO* excep = nullptr) {
  TAnswer a{TKind::Fault, {}};
  PutLE(a.body, static_cast<std::uint32_t>(hr), 4);
  PutLE(a.body, arg_err, 4);
  std::string source, description, help_file;
  WORD code = 0;
  SCODE scode = 0;
  DWORD help_context = 0;
  if (excep) {
    code = excep->wCode;
    scode = excep->scode;
    source = excep->bstrSource.str();
    description = excep->bstrDescription.str();
    help_file = excep->bstrHelpFile.str();
    help_context = excep->dwHelpContext;
  } else {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) == S_OK && info) {
      info->GetSource(&source);
      info->GetDescription(&description);
    }
  }
  PutLE(a.body, code, 2);
  PutLE(a.body, static_cast<std::uint32_t>(scode), 4);
  PutText(a.body, source);
  PutText(a.body, description);
  PutText(a.body, help_file);
  PutLE(a.body, help_context, 4);
  return a;
}

TAnswer Reply(HRESULT hr) {
  TAnswer a;
  PutLE(a.body, static_cast<std::uint32_t>(hr), 4);
  return a;
}

// A reply of `hr` with what `put` appends. A value of this process that cannot be sent fails the
// call, not the connection: the peer's frame was sound.
template <class Put>
TAnswer Answered(TObjectWire& wire, HRESULT hr, Put&& put) {
  TAnswer a = Reply(hr);
  try {
    put(a.body);
  } catch (const EValueWireError& e) {
    wire.Unsend();
    return Fault(SetComError(DISP_E_BADVARTYPE, kSource, "The answer cannot be sent: " + e.Message()));
  }
  return a;
}

// A reply of `hr` carrying one object.
TAnswer ObjectReply(TObjectWire& wire, HRESULT hr, IUnknown* object) {
  return Answered(wire, hr, [&](std::string& out) {
    std::uint64_t elements = 0;
    value_wire::Encode(out, Variant(object), elements, &wire);
  });
}

ComPtr<IDispatch> DispatchOf(const ComPtr<IUnknown>& object) {
  ComPtr<IDispatch> dispatch;
  if (FAILED(object->QueryInterface(IDispatch::kIID, dispatch.PutVoid()))) return nullptr;
  return dispatch;
}

TAnswer ServeInvoke(const TConnectionPtr& c, std::string_view body, TObjectWire& wire) {
  std::size_t pos = 0;
  value_wire::TElementBudget budget{body.size()};
  const ComPtr<IUnknown> target = Exported(*c, GetLE(body, pos, 8));
  const auto dispid = static_cast<DISPID>(static_cast<std::uint32_t>(GetLE(body, pos, 4)));
  const auto lcid = static_cast<LCID>(GetLE(body, pos, 4));
  const auto flags = static_cast<WORD>(GetLE(body, pos, 2));
  const std::size_t count = GetLE(body, pos, 4);
  if (count > body.size() - pos) throw EValueWireError("more arguments than bytes");
  std::vector<Variant> values(count);
  std::vector<bool> by_ref(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto flag = GetLE(body, pos, 1);
    if (flag > 1) throw EValueWireError("bad argument flags");
    by_ref[i] = flag == 1;
    values[i] = value_wire::Decode(body, pos, budget, &wire);
  }
  const std::size_t named = GetLE(body, pos, 4);
  if (named > count || named > (body.size() - pos) / 4) throw EValueWireError("more named arguments than arguments");
  std::vector<DISPID> named_ids(named);
  for (auto& id : named_ids) id = static_cast<DISPID>(static_cast<std::uint32_t>(GetLE(body, pos, 4)));
  com_frames::CheckEnd(body, pos);

  ComPtr<IDispatch> dispatch = DispatchOf(target);
  if (!dispatch) return Fault(SetComError(E_NOINTERFACE, kSource, "The object has no IDispatch"));
  std::vector<Variant> args(count);
  for (std::size_t i = 0; i < count; ++i) args[i] = by_ref[i] ? Variant::ByRef(&values[i]) : values[i];
  DISPPARAMS params{args.data(), named_ids.data(), static_cast<UINT>(count), static_cast<UINT>(named)};
  Variant result;
  EXCEPINFO excep;
  UINT arg_err = 0;
  SetErrorInfo(0, nullptr);
  const HRESULT hr = dispatch->Invoke(dispid, GUID_NULL, lcid, flags, &params, &result, &excep, &arg_err);
  if (FAILED(hr)) {
    if (hr == DISP_E_EXCEPTION) {
      if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
      return Fault(hr, arg_err, &excep);
    }
    return Fault(hr, arg_err);
  }
  return Answered(wire, hr, [&](std::string& out) {
    std::uint64_t elements = 0;
    value_wire::Encode(out, result, elements, &wire);
    std::uint32_t written = 0;
    for (std::size_t i = 0; i < count; ++i) written += by_ref[i] ? 1 : 0;
    PutLE(out, written, 4);
    for (std::size_t i = 0; i < count; ++i) {
      if (!by_ref[i]) continue;
      PutLE(out, i, 4);
      value_wire::Encode(out, values[i], elements, &wire);
    }
    value_wire::CheckElements(elements, out.size());
  });
}

TAnswer ServeRequest(const TConnectionPtr& c, TKind kind, std::string_view body) {
  std::size_t pos = 0;
  TObjectWire wire(c);
  switch (kind) {
    case TKind::QueryInterface: {
      const ComPtr<IUnknown> target = Exported(*c, GetLE(body, pos, 8));
      const GUID iid = com_frames::GetGuid(body, pos);
      com_frames::CheckEnd(body, pos);
      if (iid == IID_QvAutoObjectImpl || iid == kProxyIID) return Fault(E_NOINTERFACE);
      ComPtr<IUnknown> asked;
      const HRESULT hr = target->QueryInterface(iid, asked.PutVoid());
      return FAILED(hr) ? Fault(hr) : Reply(S_OK);
    }
    case TKind::GetIDsOfNames: {
      const ComPtr<IUnknown> target = Exported(*c, GetLE(body, pos, 8));
      const auto lcid = static_cast<LCID>(GetLE(body, pos, 4));
      const std::size_t count = GetLE(body, pos, 4);
      if (count == 0 || count > (body.size() - pos) / 4) throw EValueWireError("bad name count");
      std::vector<std::string> names;
      for (std::size_t i = 0; i < count; ++i) names.emplace_back(GetText(body, pos));
      com_frames::CheckEnd(body, pos);
      ComPtr<IDispatch> dispatch = DispatchOf(target);
      if (!dispatch) return Fault(E_NOINTERFACE);
      std::vector<DISPID> ids(count, DISPID_UNKNOWN);
      const HRESULT hr = dispatch->GetIDsOfNames(GUID_NULL, names.data(), static_cast<UINT>(count), lcid, ids.data());
      TAnswer a = Reply(hr);
      PutLE(a.body, count, 4);
      for (DISPID id : ids) PutLE(a.body, static_cast<std::uint32_t>(id), 4);
      return a;
    }
    case TKind::Invoke: return ServeInvoke(c, body, wire);
    case TKind::GetClassObject: {
      const GUID clsid = com_frames::GetGuid(body, pos);
      com_frames::CheckEnd(body, pos);
      ComPtr<IUnknown> object =
          ComPtr<IUnknown>::Adopt(com_runtime::FindRegisteredClassObject(clsid, CLSCTX_LOCAL_SERVER));
      if (!object) return Fault(CLASS_E_CLASSNOTAVAILABLE);
      return ObjectReply(wire, S_OK, object.Get());
    }
    case TKind::CreateInstance: {
      const ComPtr<IUnknown> target = Exported(*c, GetLE(body, pos, 8));
      const GUID iid = com_frames::GetGuid(body, pos);
      com_frames::CheckEnd(body, pos);
      ComPtr<IClassFactory> factory;
      if (FAILED(target->QueryInterface(IClassFactory::kIID, factory.PutVoid())))
        return Fault(SetComError(E_NOINTERFACE, kSource, "The class object is no factory"));
      ComPtr<IUnknown> object;
      const HRESULT hr = factory->CreateInstance(nullptr, iid, object.PutVoid());
      if (FAILED(hr)) return Fault(hr);
      return ObjectReply(wire, hr, object.Get());
    }
    case TKind::ListRunning: {
      com_frames::CheckEnd(body, pos);
      TAnswer a = Reply(S_OK);
      std::vector<std::pair<std::string, std::int64_t>> names;
      for (const auto& entry : com_runtime::RunningEntries()) {
        ComPtr<IUnknown> held = ComPtr<IUnknown>::Adopt(entry.name);
        ComPtr<IMoniker> moniker = held.As<IMoniker>();
        std::string display;
        DWORD system = MKSYS_NONE;
        if (!moniker || FAILED(moniker->GetDisplayName(nullptr, nullptr, &display))) continue;
        if (moniker->IsSystemMoniker(&system) != S_OK) continue;
        if (system != MKSYS_ITEMMONIKER && system != MKSYS_FILEMONIKER) continue;
        names.emplace_back((system == MKSYS_ITEMMONIKER ? "i" : "f") + display, entry.registered);
      }
      PutLE(a.body, names.size(), 4);
      for (const auto& [display, registered] : names) {
        PutText(a.body, display);
        PutLE(a.body, static_cast<std::uint64_t>(registered), 8);
      }
      return a;
    }
    case TKind::GetRunning: {
      const std::string key(GetText(body, pos));
      com_frames::CheckEnd(body, pos);
      std::int64_t registered = 0;
      ComPtr<IUnknown> object = ComPtr<IUnknown>::Adopt(com_runtime::FindRunningStamped(key, &registered));
      if (!object) return Fault(MK_E_UNAVAILABLE);
      return Answered(wire, S_OK, [&](std::string& out) {
        PutLE(out, static_cast<std::uint64_t>(registered), 8);
        std::uint64_t elements = 0;
        value_wire::Encode(out, Variant(object.Get()), elements, &wire);
      });
    }
    case TKind::FindConnectionPoint: {
      const ComPtr<IUnknown> target = Exported(*c, GetLE(body, pos, 8));
      const GUID iid = com_frames::GetGuid(body, pos);
      com_frames::CheckEnd(body, pos);
      ComPtr<IConnectionPointContainer> container;
      if (FAILED(target->QueryInterface(IConnectionPointContainer::kIID, container.PutVoid())) || !container)
        return Fault(E_NOINTERFACE);
      ComPtr<IConnectionPoint> point;
      const HRESULT hr = container->FindConnectionPoint(iid, point.Put());
      if (FAILED(hr) || !point) return Fault(FAILED(hr) ? hr : CONNECT_E_NOCONNECTION);
      return ObjectReply(wire, S_OK, point.Get());
    }
    case TKind::Advise: {
      // The whole body is read before anything is looked up: a malformed one closes the
      // connection whatever it names.
      value_wire::TElementBudget budget{body.size()};
      const std::uint64_t id = GetLE(body, pos, 8);
      Variant sink = value_wire::Decode(body, pos, budget, &wire);
      com_frames::CheckEnd(body, pos);
      if (sink.vt() != VT_DISPATCH || !sink.pdispVal()) throw EValueWireError("a sink must be an object");
      const ComPtr<IUnknown> target = Exported(*c, id);
      ComPtr<IConnectionPoint> point;
      if (FAILED(target->QueryInterface(IConnectionPoint::kIID, point.PutVoid())) || !point)
        return Fault(E_NOINTERFACE);
      IID events{};
      if (FAILED(point->GetConnectionInterface(&events))) return Fault(E_UNEXPECTED);
      // The sink is the peer's object: its proxy stands for the outgoing interface, which
      // travels as IDispatch.
      if (TProxy* proxy = ProxyOf(sink.pdispVal()); proxy && proxy->Connection() == c) proxy->AnswerAs(events);
      DWORD cookie = 0;
      const HRESULT hr = point->Advise(sink.pdispVal(), &cookie);
      if (FAILED(hr)) return Fault(hr);
      c->advised.push_back({point, cookie});
      TAnswer a = Reply(hr);
      PutLE(a.body, cookie, 4);
      return a;
    }
    case TKind::Unadvise: {
      const std::uint64_t id = GetLE(body, pos, 8);
      const auto cookie = static_cast<DWORD>(GetLE(body, pos, 4));
      com_frames::CheckEnd(body, pos);
      const ComPtr<IUnknown> target = Exported(*c, id);
      ComPtr<IConnectionPoint> point;
      if (FAILED(target->QueryInterface(IConnectionPoint::kIID, point.PutVoid())) || !point)
        return Fault(E_NOINTERFACE);
      // Only the peer's own connections: a cookie of another process's sink is not this one's.
      auto it = std::find_if(c->advised.begin(), c->advised.end(), [&](const TConnection::TAdvised& a) {
        return a.cookie == cookie && a.point.Get() == point.Get();
      });
      if (it == c->advised.end()) return Fault(CONNECT_E_NOCONNECTION);
      c->advised.erase(it);
      const HRESULT hr = point->Unadvise(cookie);
      return FAILED(hr) ? Fault(hr) : Reply(hr);
    }
    default: throw EValueWireError("not a request");
  }
}

void Handle(const TConnectionPtr& c, const com_frames::THeader& header, std::string body) {
  switch (header.kind) {
    case TKind::Reply:
    case TKind::Fault: {
      if (auto late = c->abandoned.find(header.call); late != c->abandoned.end()) {
        const auto settle = std::move(late->second);
        c->abandoned.erase(late);
        try {
          if (settle) settle(c, header.kind, body);
        } catch (const EValueWireError& e) {
          return Drop(c, "malformed frame: " + e.Message());
        } catch (const EUnknownObject& e) {
          return Drop(c, "malformed frame: " + e.Message());
        }
        return;
      }
      auto it = c->answers.find(header.call);
      if (it == c->answers.end() || it->second) return Drop(c, "malformed frame: an answer to no call");
      it->second.emplace(header.kind, std::move(body));
      return;
    }
    case TKind::Release: {
      std::size_t pos = 0;
      try {
        const std::uint64_t id = GetLE(body, pos, 8);
        const std::uint64_t count = GetLE(body, pos, 4);
        com_frames::CheckEnd(body, pos);
        ReleaseExport(*c, id, count);
      } catch (const EValueWireError& e) {
        return Drop(c, "malformed frame: " + e.Message());
      }
      return CheckLastClient();
    }
    default: break;
  }
  TAnswer answer;
  try {
    answer = ServeRequest(c, header.kind, body);
  } catch (const EValueWireError& e) {
    return Drop(c, "malformed frame: " + e.Message());
  } catch (const EUnknownObject& e) {
    SetComError(RPC_E_DISCONNECTED, kSource, e.Message());
    answer = Fault(RPC_E_DISCONNECTED);
  } catch (...) {
    answer = Fault(HandleSafeCallException(kSource));
  }
  Send(c, answer.kind, header.call, answer.body);
  CheckLastClient();
}

// Reads what the peer has sent and handles every whole frame.
void Pump(const TConnectionPtr& c) {
  char buffer[64 * 1024];
  while (!c->dead) {
    const ssize_t n = ::recv(c->fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      c->in.append(buffer, static_cast<std::size_t>(n));
      // An oversized or malformed header is refused before its body is waited for.
      if (c->in.size() >= com_frames::kHeaderSize) {
        try {
          com_frames::DecodeHeader(c->in);
        } catch (const EValueWireError& e) {
          return Drop(c, "malformed frame: " + e.Message());
        }
      }
      if (static_cast<std::size_t>(n) < sizeof buffer) break;
      continue;
    }
    if (n == 0) return Drop(c, "the peer closed the connection");
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    return Drop(c, std::string("reading failed: ") + std::strerror(errno));
  }
  while (!c->dead && c->in.size() >= com_frames::kHeaderSize) {
    com_frames::THeader header;
    try {
      header = com_frames::DecodeHeader(c->in);
    } catch (const EValueWireError& e) {
      return Drop(c, "malformed frame: " + e.Message());
    }
    if (c->in.size() - com_frames::kHeaderSize < header.body_length) break;
    std::string body = c->in.substr(com_frames::kHeaderSize, header.body_length);
    c->in.erase(0, com_frames::kHeaderSize + header.body_length);
    Handle(c, header, std::move(body));
  }
}

// One round of serving: accepts connections, reads every connection that has bytes, and runs
// the calls other threads queued for the main thread. Waits up to `timeout_ms` for a socket.
void ServeOnce(int timeout_ms) {
  TRuntime& r = Runtime();
  std::vector<TConnectionPtr> connections = r.connections;
  std::vector<pollfd> fds;
  for (const auto& c : connections) fds.push_back({c->fd, POLLIN, 0});
  if (r.listener >= 0) fds.push_back({r.listener, POLLIN, 0});
  const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
  if (ready > 0) {
    for (std::size_t i = 0; i < connections.size(); ++i)
      if (fds[i].revents != 0) Pump(connections[i]);
    if (r.listener >= 0 && fds.back().revents != 0) AcceptPending();
  }
  main_thread_port::ServePosted();
}

// A limit on how long a call waits for its answer, and what a late answer needs.
struct TWaitLimit {
  int milliseconds;
  std::function<void(const TConnectionPtr&, TKind, std::string_view)> settle_late;
};

// Sends a request and serves whatever comes until its answer has come, the peer has gone, or
// the limit (when given) has passed.
HRESULT Call(const TConnectionPtr& c, TKind kind, const std::string& body, TKind* answer_kind, std::string* answer,
             const TWaitLimit* limit = nullptr) {
  if (c->dead) return Disconnected(*c);
  std::uint32_t call = c->next_call++;
  if (call == 0) call = c->next_call++;
  c->answers[call];
  if (!Send(c, kind, call, body)) {
    c->answers.erase(call);
    return Disconnected(*c);
  }
  const auto deadline = limit ? std::chrono::steady_clock::now() + std::chrono::milliseconds(limit->milliseconds)
                              : std::chrono::steady_clock::time_point::max();
  for (;;) {
    auto it = c->answers.find(call);
    if (it != c->answers.end() && it->second) {
      *answer_kind = it->second->first;
      *answer = std::move(it->second->second);
      c->answers.erase(it);
      return S_OK;
    }
    if (c->dead) {
      c->answers.erase(call);
      return Disconnected(*c);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      c->answers.erase(call);
      c->abandoned[call] = limit->settle_late;
      return SetComError(kCallTimedOut, kSource,
                         "Process " + std::to_string(c->pid) + " did not answer within " +
                             std::to_string(limit->milliseconds / 1000) + " s.");
    }
    ServeOnce(kPollSliceMs);
  }
}

// A fault's failure, with its texts as error info (or in `excep` for DISP_E_EXCEPTION).
HRESULT ReadFault(std::string_view body, EXCEPINFO* excep, UINT* arg_err) {
  std::size_t pos = 0;
  const auto hr = static_cast<HRESULT>(static_cast<std::uint32_t>(GetLE(body, pos, 4)));
  const auto err = static_cast<UINT>(GetLE(body, pos, 4));
  const auto code = static_cast<WORD>(GetLE(body, pos, 2));
  const auto scode = static_cast<SCODE>(static_cast<std::uint32_t>(GetLE(body, pos, 4)));
  const std::string source(GetText(body, pos));
  const std::string description(GetText(body, pos));
  const std::string help_file(GetText(body, pos));
  const auto help_context = static_cast<DWORD>(GetLE(body, pos, 4));
  com_frames::CheckEnd(body, pos);
  if (!FAILED(hr)) throw EValueWireError("a fault without a failure");
  if (arg_err) *arg_err = err;
  if (hr == DISP_E_EXCEPTION && excep) {
    excep->wCode = code;
    excep->scode = scode;
    excep->bstrSource = BStr(source);
    excep->bstrDescription = BStr(description);
    excep->bstrHelpFile = BStr(help_file);
    excep->dwHelpContext = help_context;
    return hr;
  }
  if (!description.empty()) return SetComError(hr, source.empty() ? kSource : source, description);
  return hr;
}

// Makes a request of process `c` and reads its answer: `read` gets the body after the HRESULT
// of a reply. A malformed answer closes the connection.
template <class Read>
HRESULT Request(const TConnectionPtr& c, TKind kind, const std::string& body, Read&& read, EXCEPINFO* excep = nullptr,
                UINT* arg_err = nullptr, const TWaitLimit* limit = nullptr) {
  TKind answer_kind;
  std::string answer;
  if (const HRESULT hr = Call(c, kind, body, &answer_kind, &answer, limit); FAILED(hr)) return hr;
  try {
    if (answer_kind == TKind::Fault) return ReadFault(answer, excep, arg_err);
    std::size_t pos = 0;
    const auto hr = static_cast<HRESULT>(static_cast<std::uint32_t>(GetLE(answer, pos, 4)));
    TObjectWire wire(c);
    read(std::string_view(answer), pos, wire, hr);
    com_frames::CheckEnd(answer, pos);
    return hr;
  } catch (const EValueWireError& e) {
    Drop(c, "malformed frame: " + e.Message());
    return Disconnected(*c);
  } catch (const EUnknownObject& e) {
    // Only a confused peer answers with an object of ours that it was never given.
    Drop(c, "malformed frame: " + e.Message());
    return Disconnected(*c);
  }
}

void NoMore(std::string_view, std::size_t&, TObjectWire&, HRESULT) {}

HRESULT TProxy::RemoteQueryInterface(REFIID iid) {
  std::string body;
  PutLE(body, id_, 8);
  com_frames::PutGuid(body, iid);
  return Request(connection_, TKind::QueryInterface, body, NoMore);
}

HRESULT TProxy::GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID lcid, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  return OnMain([&] {
    std::string body;
    PutLE(body, id_, 8);
    PutLE(body, lcid, 4);
    PutLE(body, count, 4);
    for (UINT i = 0; i < count; ++i) PutText(body, names[i]);
    return Request(connection_, TKind::GetIDsOfNames, body,
                   [&](std::string_view answer, std::size_t& pos, TObjectWire&, HRESULT) {
                     if (GetLE(answer, pos, 4) != count) throw EValueWireError("wrong number of ids");
                     for (UINT i = 0; i < count; ++i)
                       ids[i] = static_cast<DISPID>(static_cast<std::uint32_t>(GetLE(answer, pos, 4)));
                   });
  });
}

HRESULT TProxy::Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                       EXCEPINFO* excep_info, UINT* arg_err) {
  DISPPARAMS none;
  if (!params) params = &none;
  if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
  if (params->cNamedArgs > params->cArgs || (params->cNamedArgs > 0 && !params->rgdispidNamedArgs)) return E_INVALIDARG;
  return OnMain([&]() -> HRESULT {
    TObjectWire wire(connection_);
    std::string body;
    try {
      PutLE(body, id_, 8);
      PutLE(body, static_cast<std::uint32_t>(id), 4);
      PutLE(body, lcid, 4);
      PutLE(body, flags, 2);
      PutLE(body, params->cArgs, 4);
      std::uint64_t elements = 0;
      for (UINT i = 0; i < params->cArgs; ++i) {
        PutLE(body, params->rgvarg[i].IsByRef() ? 1 : 0, 1);
        value_wire::Encode(body, params->rgvarg[i], elements, &wire);
      }
      PutLE(body, params->cNamedArgs, 4);
      for (UINT i = 0; i < params->cNamedArgs; ++i)
        PutLE(body, static_cast<std::uint32_t>(params->rgdispidNamedArgs[i]), 4);
      value_wire::CheckElements(elements, body.size());
    } catch (const EValueWireError& e) {
      wire.Unsend();
      return SetComError(DISP_E_BADVARTYPE, kSource, "The arguments cannot be sent: " + e.Message());
    }
    Variant answered;
    std::vector<std::pair<std::uint32_t, Variant>> written;
    const HRESULT hr = Request(
        connection_, TKind::Invoke, body,
        [&](std::string_view answer, std::size_t& pos, TObjectWire& reader, HRESULT) {
          value_wire::TElementBudget budget{answer.size()};
          answered = value_wire::Decode(answer, pos, budget, &reader);
          const std::size_t count = GetLE(answer, pos, 4);
          if (count > params->cArgs) throw EValueWireError("more by-reference values than arguments");
          for (std::size_t i = 0; i < count; ++i) {
            const auto index = static_cast<std::uint32_t>(GetLE(answer, pos, 4));
            if (index >= params->cArgs || !params->rgvarg[index].IsByRef())
              throw EValueWireError("a by-reference value for an argument passed by value");
            written.emplace_back(index, value_wire::Decode(answer, pos, budget, &reader));
          }
        },
        excep_info, arg_err);
    if (FAILED(hr)) return hr;
    for (const auto& [index, value] : written) {
      const HRESULT stored = VariantStoreByRef(params->rgvarg[index], value, FormatSettings());
      if (FAILED(stored)) {
        if (arg_err) *arg_err = index;
        return stored;
      }
    }
    if (result) *result = std::move(answered);
    return hr;
  });
}

// The connection point of an object of another process: Advise sends the sink, which must
// answer IDispatch (events travel as Invoke frames), and the owner keeps it as that process's
// object; the cookie is the owner's point's.
class TProxyPoint final : public TComObject<IConnectionPoint> {
public:
  TProxyPoint(ComPtr<IUnknown> point, REFIID iid, ComPtr<IConnectionPointContainer> container)
      : point_(std::move(point)), iid_(iid), container_(std::move(container)) {}

  HRESULT GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
  }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
    if (!container) return E_POINTER;
    *container = container_.Get();
    (*container)->AddRef();
    return S_OK;
  }
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    if (cookie) *cookie = 0;
    if (!sink || !cookie) return E_POINTER;
    ComPtr<IDispatch> dispatch;
    if (FAILED(sink->QueryInterface(IDispatch::kIID, dispatch.PutVoid())) || !dispatch)
      return SetComError(CONNECT_E_CANNOTCONNECT, kSource, "A sink of another process's events needs IDispatch");
    TProxy* proxy = ProxyOf(point_.Get());
    return OnMain([&]() -> HRESULT {
      TObjectWire wire(proxy->Connection());
      std::string body;
      try {
        PutLE(body, proxy->Id(), 8);
        std::uint64_t elements = 0;
        value_wire::Encode(body, Variant(dispatch.Get()), elements, &wire);
      } catch (const EValueWireError& e) {
        wire.Unsend();
        return SetComError(CONNECT_E_CANNOTCONNECT, kSource, "The sink cannot be sent: " + e.Message());
      }
      return Request(proxy->Connection(), TKind::Advise, body,
                     [&](std::string_view answer, std::size_t& pos, TObjectWire&, HRESULT) {
                       *cookie = static_cast<DWORD>(GetLE(answer, pos, 4));
                     });
    });
  }
  HRESULT Unadvise(DWORD cookie) override {
    TProxy* proxy = ProxyOf(point_.Get());
    return OnMain([&] {
      std::string body;
      PutLE(body, proxy->Id(), 8);
      PutLE(body, cookie, 4);
      return Request(proxy->Connection(), TKind::Unadvise, body, NoMore);
    });
  }
  HRESULT EnumConnections(IEnumConnections** enumerator) override {
    if (enumerator) *enumerator = nullptr;
    return E_NOTIMPL;
  }

private:
  ComPtr<IUnknown> point_;  // the proxy of the owner's point
  IID iid_;
  ComPtr<IConnectionPointContainer> container_;
};

// The IConnectionPointContainer of an object of another process; every other interface is the
// proxy's.
class TProxyContainer final : public TComObject<IConnectionPointContainer> {
public:
  explicit TProxyContainer(TProxy* proxy) : proxy_(static_cast<IDispatch*>(proxy)) {}

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** enumerator) override {
    if (enumerator) *enumerator = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    TProxy* proxy = ProxyOf(proxy_.Get());
    ComPtr<IUnknown> remote;
    const HRESULT hr = OnMain([&] {
      std::string body;
      PutLE(body, proxy->Id(), 8);
      com_frames::PutGuid(body, iid);
      return Request(proxy->Connection(), TKind::FindConnectionPoint, body,
                     [&](std::string_view answer, std::size_t& pos, TObjectWire& wire, HRESULT) {
                       value_wire::TElementBudget budget{answer.size()};
                       Variant v = value_wire::Decode(answer, pos, budget, &wire);
                       if (v.vt() != VT_UNKNOWN || !v.punkVal() || !ProxyOf(v.punkVal()))
                         throw EValueWireError("no connection point in the answer");
                       remote = ComPtr<IUnknown>(v.punkVal());
                     });
    });
    if (FAILED(hr)) return hr;
    *point = MakeComObject<TProxyPoint>(std::move(remote), iid, ComPtr<IConnectionPointContainer>(this)).Detach();
    return S_OK;
  }

protected:
  HRESULT QueryOtherInterface(REFIID iid, void** object) override { return proxy_->QueryInterface(iid, object); }

private:
  ComPtr<IDispatch> proxy_;
};

HRESULT TProxy::QueryContainer(void** object) {
  const HRESULT hr = OnMain([&] { return RemoteQueryInterface(IConnectionPointContainer::kIID); });
  if (FAILED(hr)) return hr;
  *object = static_cast<IConnectionPointContainer*>(MakeComObject<TProxyContainer>(this).Detach());
  return S_OK;
}

}  // namespace

namespace {

// Closes the listener and removes its socket; a child forked from the process leaves them to
// its parent.
void StopServingAtExit() {
  TRuntime& runtime = Runtime();
  if (runtime.serving_pid != ::getpid()) return;
  com_socket::StopListening(runtime.listener, runtime.path);
  runtime.listener = -1;
  runtime.path.clear();
}

}  // namespace

HRESULT Serve() {
  TRuntime& r = Runtime();
  if (r.listener >= 0) return S_OK;
  std::string path, error;
  // The sockets of earlier processes that did not end normally go first.
  com_socket::RemoveStaleSockets();
  const int fd = com_socket::ListenInPrivateFolder(&path, &error);
  if (fd < 0) return SetComError(E_ACCESSDENIED, "Serve", error);
  SetNonBlocking(fd);
  r.listener = fd;
  r.path = path;
  r.serving_pid = ::getpid();
  // A normal end of the process (a return from main, exit) takes the socket away with it.
  static const bool removed_at_exit = std::atexit(StopServingAtExit) == 0;
  (void)removed_at_exit;
  main_thread_port::WatchSocket(fd, AcceptPending);
  return S_OK;
}

bool Serving() { return Runtime().listener >= 0; }

std::vector<int> ServingProcesses() {
  std::vector<int> pids = com_socket::LiveProcesses();
  std::erase(pids, static_cast<int>(::getpid()));
  return pids;
}

HRESULT GetClassObjectOf(int pid, REFCLSID clsid, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return OnMain([&] {
    HRESULT hr;
    TConnectionPtr c = ConnectTo(pid, &hr);
    if (!c) return hr;
    std::string body;
    com_frames::PutGuid(body, clsid);
    return Request(c, TKind::GetClassObject, body,
                   [&](std::string_view answer, std::size_t& pos, TObjectWire& wire, HRESULT) {
                     value_wire::TElementBudget budget{answer.size()};
                     Variant v = value_wire::Decode(answer, pos, budget, &wire);
                     if (v.vt() != VT_UNKNOWN || !v.punkVal()) throw EValueWireError("no class object in the answer");
                     *object = v.punkVal();
                     (*object)->AddRef();
                   });
  });
}

HRESULT CreateInstanceThrough(IUnknown* factory, REFIID iid, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  TProxy* proxy = ProxyOf(factory);
  if (!proxy) return E_INVALIDARG;
  return OnMain([&] {
    std::string body;
    PutLE(body, proxy->Id(), 8);
    com_frames::PutGuid(body, iid);
    return Request(proxy->Connection(), TKind::CreateInstance, body,
                   [&](std::string_view answer, std::size_t& pos, TObjectWire& wire, HRESULT) {
                     value_wire::TElementBudget budget{answer.size()};
                     Variant v = value_wire::Decode(answer, pos, budget, &wire);
                     if (v.vt() != VT_UNKNOWN || !v.punkVal()) throw EValueWireError("no object in the answer");
                     *object = v.punkVal();
                     (*object)->AddRef();
                   });
  });
}

HRESULT RunningObjectOf(int pid, const std::string& key, IUnknown** object, std::int64_t* registered) {
  if (!object || !registered) return E_POINTER;
  *object = nullptr;
  return OnMain([&] {
    HRESULT hr;
    TConnectionPtr c = ConnectTo(pid, &hr);
    if (!c) return hr;
    std::string body;
    PutText(body, key);
    // An answer that comes after the look-up gave up still names an object: its proxy is made
    // and let go at once, so the peer's reference ends.
    static const TWaitLimit limit{kRunningLookupMs,
                                  [](const TConnectionPtr& late, TKind kind, std::string_view answer) {
                                    if (kind != TKind::Reply) return;
                                    std::size_t pos = 4 + 8;  // the HRESULT, the registration stamp
                                    TObjectWire wire(late);
                                    value_wire::TElementBudget budget{answer.size()};
                                    value_wire::Decode(answer, pos, budget, &wire);
                                  }};
    return Request(
        c, TKind::GetRunning, body,
        [&](std::string_view answer, std::size_t& pos, TObjectWire& wire, HRESULT) {
          *registered = static_cast<std::int64_t>(GetLE(answer, pos, 8));
          value_wire::TElementBudget budget{answer.size()};
          Variant v = value_wire::Decode(answer, pos, budget, &wire);
          if (v.vt() != VT_UNKNOWN || !v.punkVal()) throw EValueWireError("no object in the answer");
          *object = v.punkVal();
          (*object)->AddRef();
        },
        nullptr, nullptr, &limit);
  });
}

HRESULT RunningNamesOf(int pid, std::vector<TRunningName>* names) {
  if (!names) return E_POINTER;
  names->clear();
  return OnMain([&] {
    HRESULT hr;
    TConnectionPtr c = ConnectTo(pid, &hr);
    if (!c) return hr;
    // Names only: a late answer needs nothing.
    static const TWaitLimit limit{kRunningLookupMs, {}};
    return Request(
        c, TKind::ListRunning, {},
        [&](std::string_view answer, std::size_t& pos, TObjectWire&, HRESULT) {
          const std::size_t count = GetLE(answer, pos, 4);
          if (count > answer.size() - pos) throw EValueWireError("more names than bytes");
          for (std::size_t i = 0; i < count; ++i) {
            std::string_view text = GetText(answer, pos);
            const auto registered = static_cast<std::int64_t>(GetLE(answer, pos, 8));
            if (text.empty() || (text[0] != 'i' && text[0] != 'f')) throw EValueWireError("bad running name");
            names->push_back({std::string(text.substr(1)), text[0] == 'i', registered});
          }
        },
        nullptr, nullptr, &limit);
  });
}

void ServeFor(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    if (main_thread_port::HasApplication() && !IsMainThread()) {
      ::usleep(static_cast<useconds_t>(left) * 1000);
      return;
    }
    ServeOnce(static_cast<int>(std::min<long long>(left, kPollSliceMs)));
  }
}

void SetTraceHook(std::function<void(int pid, const std::string& reason)> hook) { Runtime().trace = std::move(hook); }

bool IsProxy(IUnknown* object) { return ProxyOf(object) != nullptr; }

void SetLastClientGoneHandler(std::function<void()> handler) { Runtime().last_client_gone = std::move(handler); }

HRESULT DisconnectObject(IUnknown* object) {
  if (!object) return E_INVALIDARG;
  ComPtr<IUnknown> identity;
  if (FAILED(object->QueryInterface(IUnknown::kIID, identity.PutVoid())) || !identity) return E_INVALIDARG;
  return OnMain([&] {
    std::vector<ComPtr<IUnknown>> released;  // let go after the tables are clear
    for (const TConnectionPtr& c : std::vector<TConnectionPtr>(Runtime().connections)) {
      auto id = c->export_ids.find(identity.Get());
      if (id == c->export_ids.end()) continue;
      auto it = c->exports.find(id->second);
      if (it != c->exports.end()) {
        released.push_back(std::move(it->second.object));
        c->exports.erase(it);
      }
      c->export_ids.erase(id);
    }
    released.clear();
    CheckLastClient();
    return S_OK;
  });
}

int OutsideClients() {
  int clients = 0;
  for (const auto& c : Runtime().connections)
    if (c->accepted && !c->dead && !c->exports.empty()) ++clients;
  return clients;
}

}  // namespace qv::remote_objects

namespace qv {

HRESULT CoDisconnectObject(IUnknown* object, DWORD /*reserved*/) { return remote_objects::DisconnectObject(object); }

}  // namespace qv
