// The engine library libOvraEngine.so: the in-process server of the engine's classes. Loading
// it makes the five class factories; its exports hand them out and register the classes that
// are not internal, with the library's type library.

#include <vector>

#include "platform/com/com_server.h"
#include "script/engine/ovra_engine_classes.h"

namespace {

const std::vector<qv::ComPtr<qv::TEngineTypedComObjectFactory>>& Factories() {
  static const std::vector<qv::ComPtr<qv::TEngineTypedComObjectFactory>> factories = [] {
    auto made = qv::MakeOvraEngineFactories(false);
    for (const auto& factory : made) qv::ComServer().AddFactory(qv::ComPtr<qv::TComObjectFactory>(factory.Get()));
    return made;
  }();
  return factories;
}

// The factories exist from the library's start-up to its unload.
[[maybe_unused]] const bool kStarted = (Factories(), true);

}  // namespace

QV_COM_EXPORT qv::HRESULT DllGetClassObject(qv::REFCLSID clsid, qv::REFIID iid, void** object) {
  Factories();
  return qv::ComServer().GetClassObject(clsid, iid, object);
}

QV_COM_EXPORT qv::HRESULT DllCanUnloadNow() { return qv::ComServer().CanUnloadNow(); }

QV_COM_EXPORT qv::HRESULT DllRegisterServer() {
  return qv::RegisterOvraEngineServer(Factories(), qv::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

QV_COM_EXPORT qv::HRESULT DllUnregisterServer() { return qv::UnregisterOvraEngineServer(Factories()); }

QV_COM_EXPORT qv::HRESULT DllGetTypeLibImage(std::uint32_t index, const std::uint8_t** data, std::size_t* size) {
  return qv::ModuleTypeLibImage(index, data, size);
}
