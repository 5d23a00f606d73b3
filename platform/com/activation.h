#pragma once
// Finding and creating objects by class: the class objects a program registers itself, then
// in-process servers (shared libraries) found through HKEY_CLASSES_ROOT:
//
//   CLSID\{clsid}                          default: description
//   CLSID\{clsid}\InprocServer32           default: absolute library path; ThreadingModel
//   CLSID\{clsid}\ProgID                   default: ProgID
//   CLSID\{clsid}\VersionIndependentProgID default: version-independent ProgID
//   <ProgID>\CLSID                         default: {clsid}
//   <VersionIndependentProgID>\CurVer      default: the current ProgID
//
//   CLSID\{clsid}\LocalServer32           default: absolute program path and arguments
//
// A server library is loaded on first use and stays loaded until CoFreeUnusedLibraries finds
// that its DllCanUnloadNow answers S_OK. With CLSCTX_LOCAL_SERVER a class object that another
// process of the user registered is used, else the class's local server program is started
// (local_server.h). The running object table is in moniker.h.

#include <string>
#include <string_view>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace qv {

// Where a class may run.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// How a registered class object may be used.
constexpr DWORD REGCLS_SINGLEUSE = 0;    // answers one CoGetClassObject, then no more
constexpr DWORD REGCLS_MULTIPLEUSE = 1;  // answers every request until revoked
constexpr DWORD REGCLS_MULTI_SEPARATE = 2;

// The exports of an in-process server library (extern "C").
using DllGetClassObjectProc = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowProc = HRESULT (*)();
using DllRegisterServerProc = HRESULT (*)();
using DllUnregisterServerProc = HRESULT (*)();

// Makes `class_object` the class object of `clsid` for this process, ahead of the registry;
// *cookie identifies the registration for CoRevokeClassObject. Takes a reference. With
// CLSCTX_LOCAL_SERVER the other processes of the user may use it too (remote_objects::Serve).
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* class_object, DWORD context, DWORD flags, DWORD* cookie);
// Ends a registration; E_INVALIDARG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD cookie);

// The class object of `clsid` asked for `iid`: a registered class object first, then the
// in-process server of the registry. REGDB_E_CLASSNOTREG when the class is not registered,
// CO_E_DLLNOTFOUND when its library is missing, CO_E_ERRORINDLL when it is no server
// library, REGDB_E_INVALIDVALUE for a library path that is not absolute (so that the working
// folder can never choose what is loaded). Failures set error info.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object);
// A new instance of `clsid` asked for `iid`, through its class object's CreateInstance.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// The machine an object is made on: only this one is served (an empty name, "localhost", a
// loopback address or this machine's host name); any other is refused with
// RPC_E_REMOTE_DISABLED.
struct COSERVERINFO {
  DWORD dwReserved1 = 0;
  std::string pwszName;
  void* pAuthInfo = nullptr;
  DWORD dwReserved2 = 0;
};
// One interface asked of a new object: pItf gets it (with a reference) and hr the outcome.
struct MULTI_QI {
  const IID* pIID = nullptr;
  IUnknown* pItf = nullptr;
  HRESULT hr = S_OK;
};
// A new instance asked for several interfaces at once. S_OK when every one was answered,
// CO_S_NOTALLINTERFACES when some, E_NOINTERFACE when none.
HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD context, COSERVERINFO* server, DWORD count,
                           MULTI_QI* results);
// Unloads every server library whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// The class of a ProgID (HKCR\<ProgID>\CLSID, following CurVer for a version-independent
// ProgID that has none). CO_E_CLASSSTRING for an unknown or malformed ProgID.
HRESULT CLSIDFromProgID(std::string_view prog_id, CLSID* clsid);
// The ProgID of a class (HKCR\CLSID\{clsid}\ProgID); REGDB_E_CLASSNOTREG when it has none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* prog_id);
// A class from its braced text form or, failing that, from a ProgID; CO_E_CLASSSTRING
// when neither.
HRESULT CLSIDFromString(std::string_view text, CLSID* clsid);

// A new instance of `clsid` through its IUnknown; raises EOleSysError on failure.
ComPtr<IUnknown> CreateComObject(REFCLSID clsid);
// A new instance of the class named by ProgID or braced CLSID, through its IDispatch;
// raises EOleSysError (or EOleException with the server's error info) on failure.
ComPtr<IDispatch> CreateOleObject(std::string_view class_name);

}  // namespace qv
