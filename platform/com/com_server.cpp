/*
 * Lets a module offer its classes for creation by CLSID. One TComServer gathers the factories; a
 * class object request looks a factory up by CLSID, and the factory then runs its creator function
 * and asks the new object for the wanted interface. The same factory list drives registration on
 * disk and in-process, and the type libraries the module carries are registered alongside the
 * classes. Factories therefore have to be added before any of these calls can see them.
 */
#include "platform/com/com_server.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/com/typelib/module_section.h"
#include "platform/com/typelib/type_lib.h"

namespace qv {

TComObjectFactory::TComObjectFactory(REFCLSID clsid, std::string prog_id, std::string description, Creator creator,
                                     TThreadingModel threading_model, std::string version_independent_prog_id)
    : clsid_(clsid),
      prog_id_(std::move(prog_id)),
      version_independent_prog_id_(std::move(version_independent_prog_id)),
      description_(std::move(description)),
      creator_(std::move(creator)),
      threading_model_(threading_model) {}

HRESULT TComObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Errors name the ProgID as their source, or the CLSID's text for a factory that has none.
  const std::string source = prog_id_.empty() ? GuidToString(clsid_) : prog_id_;
  if (outer) return SetComError(CLASS_E_NOAGGREGATION, source, HResultText(CLASS_E_NOAGGREGATION), IClassFactory::kIID);
  // The creator may throw; catching here turns that into an HRESULT, so no exception crosses the
  // interface call.
  try {
    ComPtr<IUnknown> instance = creator_();
    if (!instance) return SetComError(E_OUTOFMEMORY, source, "The object could not be created", IClassFactory::kIID);
    // The local reference ends with this return: the caller's reference keeps the object alive on
    // success, and a refused interface lets the new object go.
    return instance->QueryInterface(iid, object);
  } catch (...) {
    return HandleSafeCallException(source, IClassFactory::kIID);
  }
}

HRESULT TComObjectFactory::LockServer(bool lock) {
  if (lock)
    com_module::Lock();
  else
    com_module::Unlock();
  return S_OK;
}

void TComServer::AddFactory(ComPtr<TComObjectFactory> factory) {
  // Null factories are dropped here because every loop over the list dereferences its entries
  // untested.
  if (factory) factories_.push_back(std::move(factory));
}

// The pointer is borrowed: the list keeps the reference. If two factories share a CLSID, the one
// added first is found.
TComObjectFactory* TComServer::FindFactory(REFCLSID clsid) const {
  for (const auto& factory : factories_)
    if (factory->ClassID() == clsid) return factory.Get();
  return nullptr;
}

HRESULT TComServer::GetClassObject(REFCLSID clsid, REFIID iid, void** object) const {
  if (!object) return E_POINTER;
  *object = nullptr;
  TComObjectFactory* factory = FindFactory(clsid);
  if (!factory)
    return SetComError(CLASS_E_CLASSNOTAVAILABLE, "DllGetClassObject",
                       "The class " + GuidToString(clsid) + " is not offered by this server");
  // Hands out the stored factory itself, so repeated requests for a CLSID reach the same object.
  return factory->QueryInterface(iid, object);
}

HRESULT TComServer::CanUnloadNow() const { return com_module::ActiveCount() == 0 ? S_OK : S_FALSE; }

HRESULT TComServer::RegisterServer(const std::string& library_path) const {
  for (const auto& factory : factories_) {
    TInprocServerEntry entry;
    entry.clsid = factory->ClassID();
    entry.description = factory->Description();
    entry.library_path = library_path;
    entry.threading_model = factory->ThreadingModel();
    entry.prog_id = factory->ProgID();
    entry.version_independent_prog_id = factory->VersionIndependentProgID();
    const HRESULT hr = RegisterInprocServer(entry);
    // The first failure ends registration; classes registered before it stay registered.
    if (FAILED(hr)) return hr;
  }
  // The libraries the module carries, registered with the module as their file (and their place
  // in it).
  for (const TTypeLibImage& image : ModuleTypeLibs()) {
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLibFromImage({image.data, image.size}, library_path, library.Put());
    // Skipped when loading failed, since there is then no library to register; hr carries either
    // failure to the test below.
    if (SUCCEEDED(hr)) hr = RegisterTypeLib(library.Get(), ModuleTypeLibPath(library_path, library.Get()));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT TComServer::UnregisterServer() const {
  HRESULT result = S_OK;
  for (const auto& factory : factories_) {
    const HRESULT hr = UnregisterInprocServer(factory->ClassID());
    // Goes on after a failure so the remaining classes are still unregistered. The last failure is
    // the one returned: if the first and second of three fail, the second's code is the result.
    if (FAILED(hr)) result = hr;
  }
  for (const TTypeLibImage& image : ModuleTypeLibs()) {
    ComPtr<ITypeLib> library;
    const TLIBATTR* attr = nullptr;
    if (FAILED(LoadTypeLibFromImage({image.data, image.size}, image.name, library.Put())) ||
        FAILED(library->GetLibAttr(&attr)))
      continue;
    // A library that was not registered is no failure of unregistering.
    ComPtr<IErrorInfo> ignored;
    if (FAILED(UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid)))
      GetErrorInfo(0, ignored.Put());
  }
  return result;
}

HRESULT TComServer::RegisterClassObjects() {
  for (const auto& factory : factories_) {
    DWORD cookie = 0;
    const HRESULT hr = CoRegisterClassObject(factory->ClassID(), static_cast<IClassFactory*>(factory.Get()),
                                             CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    if (FAILED(hr)) {
      // Withdraws the factories already registered, so a failure leaves none of them on offer.
      RevokeClassObjects();
      return hr;
    }
    cookies_.push_back(cookie);
  }
  return S_OK;
}

void TComServer::RevokeClassObjects() {
  for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
  cookies_.clear();
}

TComServer& ComServer() {
  // Built on the first call, so registration objects constructed during static initialization can
  // add factories whatever order their source files are initialized in.
  static TComServer server;
  return server;
}

HRESULT ModuleTypeLibImage(std::uint32_t index, const std::uint8_t** data, std::size_t* size) {
  if (!data || !size) return E_POINTER;
  const auto images = ModuleTypeLibs();
  // With two libraries, indexes 0 and 1 succeed and 2 is answered with this code, leaving the
  // outputs untouched.
  if (index >= images.size()) return TYPE_E_ELEMENTNOTFOUND;
  *data = images[index].data;
  *size = images[index].size;
  return S_OK;
}

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  // dladdr answers 0 when no loaded module holds the address.
  if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
  char resolved[PATH_MAX];
  // The loader's name may be relative or a link; realpath makes it absolute and fails if the file
  // is no longer there.
  if (!realpath(info.dli_fname, resolved)) return {};
  return resolved;
}

}  // namespace qv
