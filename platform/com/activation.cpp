/*
 * Finds class objects by CLSID, makes instances from them, and translates between ProgIDs and
 * CLSIDs. Both instance functions end in CoGetClassObject, which asks the class objects registered
 * in this process, then the built-in classes, then the library named in the registry, and turns to
 * the local server when no library is named. Registry reads go through ReadClassesValue, which
 * turns an Exception into an HRESULT. CreateComObject and CreateOleObject go the other way and
 * raise on a failed HRESULT.
 */
#include "platform/com/activation.h"

#include "platform/com/cat_register.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registration.h"
#include "platform/com/class_registry_access.h"
#include "platform/com/com_runtime.h"
#include "platform/com/error_info.h"
#include "platform/com/local_server.h"
#include "platform/com/remote_objects.h"

namespace qv {
namespace {

// Reads a default value for activation; registry failures become REGDB_E_READREGDB.
HRESULT ReadClassesValue(const std::string& path, std::optional<std::string>& value, const char* source) {
  try {
    // S_OK says only that the read worked; callers must still test whether `value` holds anything.
    value = class_registry::ReadDefault(path);
    return S_OK;
  } catch (const Exception& e) {
    return SetComError(REGDB_E_READREGDB, source, e.Message());
  }
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* class_object, DWORD context, DWORD flags, DWORD* cookie) {
  HRESULT hr = com_runtime::RegisterClassObject(clsid, class_object, context, flags, cookie);
  if (FAILED(hr) || !(context & CLSCTX_LOCAL_SERVER)) return hr;
  hr = remote_objects::Serve();
  if (FAILED(hr)) {
    // A registration that other processes cannot reach is taken back, so a failed call leaves
    // neither a class object nor a usable cookie behind.
    CoRevokeClassObject(*cookie);
    *cookie = 0;
  }
  return hr;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object) {
  constexpr const char* kSource = "CoGetClassObject";
  if (!object) return E_POINTER;
  *object = nullptr;
  if (IUnknown* registered = com_runtime::FindRegisteredClassObject(clsid, context)) {
    // The lookup hands over a reference, which is released once QueryInterface has answered. A
    // registered class object that lacks `iid` ends the search with its own error; the registry is
    // not asked.
    const HRESULT hr = registered->QueryInterface(iid, object);
    registered->Release();
    return hr;
  }
  // Classes the object layer makes itself need no registration.
  if (context & CLSCTX_INPROC_SERVER) {
    const HRESULT built_in = GetBuiltInClassObject(clsid, iid, object);
    // Only "not registered" moves on to the registry. Any other answer is final, including a
    // failure of a built-in class.
    if (built_in != REGDB_E_CLASSNOTREG) return built_in;
  }
  const std::string clsid_text = GuidToString(clsid);
  std::optional<std::string> path;
  if (context & CLSCTX_INPROC_SERVER) {
    if (const HRESULT hr = ReadClassesValue("CLSID\\" + clsid_text + "\\InprocServer32", path, kSource); FAILED(hr))
      return hr;
  }
  // Without a library the context decides. For CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER (0x1 |
  // 0x4 = 0x5) a class with no InprocServer32 value goes to the local server. Once a library is
  // named, its failure is returned and the local server is not tried.
  if (!path || path->empty()) {
    if (context & CLSCTX_LOCAL_SERVER) return local_server::GetClassObject(clsid, iid, object);
    if (context & CLSCTX_REMOTE_SERVER)
      return SetComError(RPC_E_REMOTE_DISABLED, kSource, "Objects of other machines are not reachable");
    if (!(context & CLSCTX_INPROC_SERVER))
      return SetComError(REGDB_E_CLASSNOTREG, kSource, "Class " + clsid_text + " has no server for the asked context");
    return SetComError(REGDB_E_CLASSNOTREG, kSource, "Class " + clsid_text + " is not registered");
  }
  // Only absolute paths: a relative one would let the working folder choose the library.
  if (path->front() != '/')
    return SetComError(REGDB_E_INVALIDVALUE, kSource,
                       "The server library of class " + clsid_text + " is not an absolute path: '" + *path + "'");
  std::string error_text;
  const HRESULT hr = com_runtime::GetServerClassObject(*path, clsid, iid, object, &error_text);
  // Error info is set here only when there is text for it; otherwise the result passes through as
  // it came.
  if (!error_text.empty()) return SetComError(hr, kSource, "Class " + clsid_text + ": " + error_text);
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, context, IClassFactory::kIID, factory.PutVoid());
  if (FAILED(hr)) return hr;
  // A class object may report success and still leave the pointer null, so this is tested before
  // the call through it.
  if (!factory)
    return SetComError(E_NOINTERFACE, "CoCreateInstance",
                       "The class object of " + GuidToString(clsid) + " is no factory");
  return factory->CreateInstance(outer, iid, object);
}

HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD context, COSERVERINFO* server, DWORD count,
                           MULTI_QI* results) {
  constexpr const char* kSource = "CoCreateInstanceEx";
  if (count == 0 || !results) return E_INVALIDARG;
  // Entries get a defined state before anything can fail, so a refused machine name leaves null
  // pointers and E_NOINTERFACE. A null pIID stops the loop, and the entries after it stay as the
  // caller left them.
  for (DWORD i = 0; i < count; ++i) {
    if (!results[i].pIID) return E_INVALIDARG;
    results[i].pItf = nullptr;
    results[i].hr = E_NOINTERFACE;
  }
  if (server && !local_server::IsLocalMachine(server->pwszName))
    return SetComError(RPC_E_REMOTE_DISABLED, kSource,
                       "Objects of other machines are not reachable: '" + server->pwszName + "'");
  // One object is made through IUnknown and then asked for each interface. This pointer drops its
  // reference on return, so the object lives on only through the interfaces handed out.
  ComPtr<IUnknown> object;
  const HRESULT hr = CoCreateInstance(clsid, outer, context, IUnknown::kIID, object.PutVoid());
  if (FAILED(hr)) {
    for (DWORD i = 0; i < count; ++i) results[i].hr = hr;
    return hr;
  }
  DWORD answered = 0;
  for (DWORD i = 0; i < count; ++i) {
    results[i].hr = object->QueryInterface(*results[i].pIID, reinterpret_cast<void**>(&results[i].pItf));
    if (SUCCEEDED(results[i].hr)) ++answered;
  }
  // With 2 of 3 answered the result is CO_S_NOTALLINTERFACES, which is a success code; callers
  // must look at each entry's hr before using its pItf.
  if (answered == count) return S_OK;
  return answered == 0 ? E_NOINTERFACE : CO_S_NOTALLINTERFACES;
}

HRESULT CLSIDFromProgID(std::string_view prog_id, CLSID* clsid) {
  constexpr const char* kSource = "CLSIDFromProgID";
  if (!clsid) return E_POINTER;
  *clsid = GUID_NULL;
  const std::string invalid = "Invalid class string '" + std::string(prog_id) + "'";
  // The name becomes part of a registry path below, so it is checked first, as a CurVer answer is
  // before it is followed.
  if (!IsValidProgID(prog_id)) return SetComError(CO_E_CLASSSTRING, kSource, invalid);
  std::string name(prog_id);
  // A version-independent ProgID without a CLSID of its own names its current version; the
  // bound keeps a CurVer loop from running forever.
  for (int hop = 0; hop < 4; ++hop) {
    std::optional<std::string> text;
    if (const HRESULT hr = ReadClassesValue(name + "\\CLSID", text, kSource); FAILED(hr)) return hr;
    if (text) {
      // A CLSID that is present but malformed ends the search; CurVer is followed only when the
      // value is absent.
      const auto parsed = ParseGuid(*text);
      if (!parsed) return SetComError(CO_E_CLASSSTRING, kSource, invalid + ": its CLSID '" + *text + "' is malformed");
      *clsid = *parsed;
      return S_OK;
    }
    std::optional<std::string> current;
    if (const HRESULT hr = ReadClassesValue(name + "\\CurVer", current, kSource); FAILED(hr)) return hr;
    if (!current || !IsValidProgID(*current)) break;
    // If "App.Doc" has no CLSID and its CurVer is "App.Doc.2", the next pass reads
    // "App.Doc.2\CLSID". Four passes read the given name and at most three successors.
    name = *current;
  }
  return SetComError(CO_E_CLASSSTRING, kSource, invalid);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* prog_id) {
  constexpr const char* kSource = "ProgIDFromCLSID";
  if (!prog_id) return E_POINTER;
  prog_id->clear();
  std::optional<std::string> text;
  if (const HRESULT hr = ReadClassesValue("CLSID\\" + GuidToString(clsid) + "\\ProgID", text, kSource); FAILED(hr))
    return hr;
  if (!text || text->empty())
    return SetComError(REGDB_E_CLASSNOTREG, kSource, "Class " + GuidToString(clsid) + " has no ProgID");
  *prog_id = *text;
  return S_OK;
}

HRESULT CLSIDFromString(std::string_view text, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = GUID_NULL;
  // The first character picks the form: text that starts with a brace but does not parse is an
  // error and is not tried as a ProgID.
  if (!text.empty() && text.front() == '{') {
    const auto parsed = ParseGuid(text);
    if (!parsed)
      return SetComError(CO_E_CLASSSTRING, "CLSIDFromString", "Invalid class string '" + std::string(text) + "'");
    *clsid = *parsed;
    return S_OK;
  }
  return CLSIDFromProgID(text, clsid);
}

ComPtr<IUnknown> CreateComObject(REFCLSID clsid) {
  ComPtr<IUnknown> object;
  // With both contexts asked, a class that names a library and a server program gets the library.
  OleCheck(
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IUnknown::kIID, object.PutVoid()));
  return object;
}

ComPtr<IDispatch> CreateOleObject(std::string_view class_name) {
  CLSID clsid;
  OleCheck(CLSIDFromString(class_name, &clsid));
  ComPtr<IDispatch> object;
  OleCheck(
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IDispatch::kIID, object.PutVoid()));
  return object;
}

}  // namespace qv
