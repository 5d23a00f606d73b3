// The in-process server of the JScript engine (libqvjscript.so).
#include "platform/com/com_server.h"
#include "platform/jscript/jscript_engine.h"

namespace {

// Built during the library's static initialisation, so the factory is registered by the time a
// host can call the exports below.
const qv::TComFactoryRegistration jscript(qv::MakeJScriptFactory());

}  // namespace

QV_COM_EXPORT qv::HRESULT DllGetClassObject(qv::REFCLSID clsid, qv::REFIID iid, void** object) {
  return qv::ComServer().GetClassObject(clsid, iid, object);
}

QV_COM_EXPORT qv::HRESULT DllCanUnloadNow() { return qv::ComServer().CanUnloadNow(); }

QV_COM_EXPORT qv::HRESULT DllRegisterServer() {
  // The address of a function inside this library picks the module whose path is registered,
  // rather than that of the host program.
  return qv::RegisterJScriptServer(qv::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

QV_COM_EXPORT qv::HRESULT DllUnregisterServer() { return qv::UnregisterJScriptServer(); }

QV_COM_EXPORT qv::HRESULT DllGetTypeLibImage(std::uint32_t index, const std::uint8_t** data, std::size_t* size) {
  return qv::ModuleTypeLibImage(index, data, size);
}
