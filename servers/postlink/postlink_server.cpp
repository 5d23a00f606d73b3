// The in-process server libPostlink.so: its classes, their registration and the exports.
#include "platform/com/class_registry_access.h"
#include "platform/com/com_server.h"
#include "platform/registry/registry.h"
#include "servers/postlink/email.h"
#include "servers/postlink/msg_on_stg.h"

namespace qv {
namespace {

constexpr char kAppId[] = "{9BB919BA-649E-439B-8341-2003E518B963}";

const TComFactoryRegistration attachment(TComObjectFactory::For<CAttachment>(
    qvpostlink::CLSID_CAttachment, "Postlink.Attachment.1", "CAttachment Object", tmBoth, "Postlink.Attachment"));
const TComFactoryRegistration message(TComObjectFactory::For<CMsgOnStg>(qvpostlink::CLSID_CMsgOnStg,
                                                                        "Postlink.MsgOnStg.2", "CMsgOnStg Object",
                                                                        tmBoth, "Postlink.MsgOnStg"));
// Scripts create the mail object by its ProgID: CreateObject('Postlink.EMail').
const TComFactoryRegistration email(TComObjectFactory::For<CEMail>(qvpostlink::CLSID_CEMail, "Postlink.EMail.1",
                                                                   "CEMail Object", tmBoth, "Postlink.EMail"));

}  // namespace

HRESULT RegisterPostlinkServer(const std::string& library_path) {
  HRESULT hr = ComServer().RegisterServer(library_path);
  if (FAILED(hr)) return hr;
  try {
    class_registry::WriteValue(std::string("AppID\\") + kAppId, "", "Postlink");
    class_registry::WriteValue("AppID\\Postlink.DLL", "AppID", kAppId);
    for (const auto& factory : ComServer().Factories()) {
      const std::string key = "CLSID\\" + GuidToString(factory->ClassID());
      class_registry::WriteValue(key, "AppID", kAppId);
      class_registry::WriteValue(key + "\\Programmable", "", "");
      class_registry::WriteValue(key + "\\TypeLib", "", kAppId);
    }
  } catch (const Exception& e) {
    return SetComError(SELFREG_E_CLASS, "Postlink", e.Message());
  }
  return S_OK;
}

HRESULT UnregisterPostlinkServer() {
  const HRESULT hr = ComServer().UnregisterServer();
  try {
    class_registry::DeleteKey(std::string("AppID\\") + kAppId);
    class_registry::DeleteKey("AppID\\Postlink.DLL");
  } catch (const Exception& e) {
    return SetComError(SELFREG_E_CLASS, "Postlink", e.Message());
  }
  return hr;
}

}  // namespace qv

QV_COM_EXPORT qv::HRESULT DllGetClassObject(qv::REFCLSID clsid, qv::REFIID iid, void** object) {
  return qv::ComServer().GetClassObject(clsid, iid, object);
}

QV_COM_EXPORT qv::HRESULT DllCanUnloadNow() { return qv::ComServer().CanUnloadNow(); }

QV_COM_EXPORT qv::HRESULT DllRegisterServer() {
  return qv::RegisterPostlinkServer(qv::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

QV_COM_EXPORT qv::HRESULT DllUnregisterServer() { return qv::UnregisterPostlinkServer(); }

QV_COM_EXPORT qv::HRESULT DllGetTypeLibImage(std::uint32_t index, const std::uint8_t** data, std::size_t* size) {
  return qv::ModuleTypeLibImage(index, data, size);
}
