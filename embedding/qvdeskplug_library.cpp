// libqvdeskplug.so: the in-process server of the web control ("qvdesk.AXControl"), the loader
// control ("qvdesk.Loader"), the global
// application object ("qvdesk.GlobalApp", which hands out the running program's object) and the
// empty proxy ("qvdeskplug.EmptyProxy"), carrying the library's type library. Programs of the
// user create them by ProgID; the controls are Qt widgets shown inside the host's window.

#include "embedding/empty_proxy.h"
#include "embedding/plug_shared.h"
#include "embedding/qvdesk_loader.h"
#include "embedding/qvdeskax.h"
#include "platform/com/class_registry_access.h"
#include "platform/com/com_server.h"
#include "platform/com/error_info.h"

namespace qv::plug {
namespace {

// OLEMISC_SIMPLEFRAME | OLEMISC_ACTSLIKELABEL, and the control's picture in the toolbox.
constexpr const char* kMiscStatus = "73728";
constexpr const char* kToolboxBitmap = "2";

TComFactoryRegistration loader(TComObjectFactory::For<TqvdeskLoader>(qvdeskplug_tlb::CLSID_qvdeskLoader, kLoaderProgID,
                                                                     "Quorvia 2000 Web Loader Control", tmApartment,
                                                                     kLoaderProgID));
TComFactoryRegistration web_control(TComObjectFactory::For<Tqvdeskax>(qvdeskplug_tlb::CLSID_qvdeskax, kWebControlProgID,
                                                                      "Quorvia 2000 Web Control", tmApartment,
                                                                      kWebControlProgID));
TComFactoryRegistration global_app(MakeComObject<TMyTypedComObjectFactory>());
TComFactoryRegistration empty_proxy(TComObjectFactory::For<TEmptyProxy>(qvdeskplug_tlb::CLSID_EmptyProxy,
                                                                        kEmptyProxyProgID, "EmptyProxy Object",
                                                                        tmApartment, kEmptyProxyProgID));

// The control entries of the controls' classes.
HRESULT RegisterControls(const std::string& library_path) {
  try {
    for (const CLSID& clsid : {qvdeskplug_tlb::CLSID_qvdeskLoader, qvdeskplug_tlb::CLSID_qvdeskax}) {
      const std::string key = "CLSID\\" + GuidToString(clsid);
      class_registry::WriteValue(key + "\\Control", "", "");
      class_registry::WriteValue(key + "\\MiscStatus", "", "0");
      class_registry::WriteValue(key + "\\MiscStatus\\1", "", kMiscStatus);
      class_registry::WriteValue(key + "\\ToolboxBitmap32", "", library_path + ", " + kToolboxBitmap);
    }
    return S_OK;
  } catch (...) {
    return HandleSafeCallException("qvdeskplug");
  }
}

}  // namespace
}  // namespace qv::plug

QV_COM_EXPORT qv::HRESULT DllGetClassObject(qv::REFCLSID clsid, qv::REFIID iid, void** object) {
  return qv::ComServer().GetClassObject(clsid, iid, object);
}
QV_COM_EXPORT qv::HRESULT DllCanUnloadNow() { return qv::ComServer().CanUnloadNow(); }
QV_COM_EXPORT qv::HRESULT DllRegisterServer() {
  const std::string path = qv::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  const qv::HRESULT hr = qv::ComServer().RegisterServer(path);
  if (qv::FAILED(hr)) return hr;
  return qv::plug::RegisterControls(path);
}
QV_COM_EXPORT qv::HRESULT DllUnregisterServer() { return qv::ComServer().UnregisterServer(); }
QV_COM_EXPORT qv::HRESULT DllGetTypeLibImage(std::uint32_t index, const std::uint8_t** data, std::size_t* size) {
  return qv::ModuleTypeLibImage(index, data, size);
}
