#pragma once
// Objects shared between the processes of one user, over the Unix sockets of com_socket.h and
// the frames of com_frames.h (the layout is in README.md).
//
// A process that serves objects listens on its socket in the private folder (Serve). An object
// handed to another process (as an argument, a result, a class object or a running object)
// crosses as a reference: the owner keeps the object alive while the other process holds
// references to it, and the other process gets a proxy, one per remote object, that answers
// IUnknown and IDispatch and forwards GetIDsOfNames and Invoke; it answers a dual interface the
// object has, when this process registered a forwarder for it (dual_forwarder.h), with a
// forwarder whose vtable calls go through the proxy's Invoke. It answers
// IConnectionPointContainer when the object has one: a sink connected to its points must answer
// IDispatch, crosses as this process's object, and hears the events as Invoke calls; the sinks
// of a process that ends leave their points. Objects cross both ways, so a
// callback may be passed and called while its caller waits.
//
// Every call that crosses runs on the main thread of both processes: a proxy called from another
// thread makes its call through CallOnMainThread, and incoming calls are served from the main
// thread's event loop, or while the main thread waits for an answer of its own (so callbacks and
// calls of other threads are served then too). Without a Qt application object the calling
// thread makes the calls itself and incoming calls are served only while it waits.
//
// A peer that ends, or sends a malformed or oversized frame, is disconnected at once: the
// objects it held are released, and its proxies fail at once with RPC_E_DISCONNECTED (the error
// info gives the reason). A proxy for an id its owner does not know fails the same way.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace qv {

// The object model's private interface that leads from an automation object's IDispatch to the
// object behind it. It must never cross to another process: a proxy answers E_NOINTERFACE for
// it, and an owner refuses to be asked for it.
inline constexpr GUID IID_QvAutoObjectImpl = MakeGuid("{B6D21000-F0A2-11D1-BC8D-00104B226CE4}");

namespace remote_objects {

// Starts serving this process's objects to the other processes of the user (once; later calls
// answer S_OK at once). Fails with the reason in the error info when the private folder is
// refused.
HRESULT Serve();
// Whether Serve has succeeded.
bool Serving();

// The other processes of the user that serve objects, ascending.
std::vector<int> ServingProcesses();

// The class object that process `pid` registered for `clsid` with CLSCTX_LOCAL_SERVER.
// CLASS_E_CLASSNOTAVAILABLE when it has none (a single-use registration serves once).
HRESULT GetClassObjectOf(int pid, REFCLSID clsid, IUnknown** object);
// A new object through a class object of another process: `factory` must be a proxy.
HRESULT CreateInstanceThrough(IUnknown* factory, REFIID iid, IUnknown** object);

// The newest running object process `pid` has registered under the running object table key
// `key`, and when it was registered. MK_E_UNAVAILABLE when none.
HRESULT RunningObjectOf(int pid, const std::string& key, IUnknown** object, std::int64_t* registered);
// The display names of the running objects of process `pid`, oldest first.
struct TRunningName {
  std::string display_name;
  bool item;  // an item moniker's name ("!" + item), else a file path
  std::int64_t registered;
};
HRESULT RunningNamesOf(int pid, std::vector<TRunningName>* names);

// Serves incoming calls, and the calls other threads queued for the main thread, for about
// `milliseconds` (main thread; on other threads it only sleeps).
void ServeFor(int milliseconds);

// Told on the main thread of every connection this process closes, with the peer's process id
// and the reason (a malformed or oversized frame, a peer that ended or took no data). The
// program's trace installs it; an empty function removes it.
void SetTraceHook(std::function<void(int pid, const std::string& reason)> hook);

// True for a proxy of an object of another process.
bool IsProxy(IUnknown* object);

// Called on the main thread when the last outside client has gone: no connection that another
// process made to this one holds a reference to an object of this process any more, after one
// has. Replaces the earlier handler; an empty function removes it.
void SetLastClientGoneHandler(std::function<void()> handler);
// The connections made to this process that hold references to its objects.
int OutsideClients();

// Drops every reference other processes hold on `object` (compared by identity): their proxies
// of it answer RPC_E_DISCONNECTED from then on.
HRESULT DisconnectObject(IUnknown* object);

}  // namespace remote_objects

// DisconnectObject under the platform's name; `reserved` is ignored.
HRESULT CoDisconnectObject(IUnknown* object, DWORD reserved);
}  // namespace qv
