/*
 * Describes automation classes through their type information and publishes them to the registry
 * and to other processes. A factory works out its default interface from the coclass once, at
 * construction, and TAutoObjectCore resolves member names through it. UpdateServerRegistry handles
 * the factories' entries first and the module's type libraries after them.
 * RegisterAutomationClassObjects and RevokeAutomationClassObjects work as a pair over one shared
 * list of cookies.
 */
#include "platform/com/auto_object.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/class_registry_access.h"
#include "platform/com/typelib/module_section.h"
#include "platform/com/typelib/type_lib.h"

namespace qv {

namespace {

// The implemented interface of `coclass` that `accept` (its type flags, its impl flags) picks first.
template <class Accept>
ComPtr<ITypeInfo> ImplementedInterface(ITypeInfo* coclass, Accept accept) {
  if (!coclass) return {};
  const TYPEATTR* attr = nullptr;
  if (FAILED(coclass->GetTypeAttr(&attr))) return {};
  // The count is copied because `attr` may not be read after its release. A type that is no
  // coclass counts 0 interfaces and so gives an empty answer.
  const WORD count = attr->typekind == TKIND_COCLASS ? attr->cImplTypes : 0;
  coclass->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < count; ++i) {
    HREFTYPE ref = 0;
    int impl_flags = 0;
    ComPtr<ITypeInfo> info;
    // An interface that cannot be resolved is passed over, so a later one can still be picked.
    if (FAILED(coclass->GetRefTypeOfImplType(i, &ref)) || FAILED(coclass->GetImplTypeFlags(i, &impl_flags)) ||
        FAILED(coclass->GetRefTypeInfo(ref, info.Put())))
      continue;
    const TYPEATTR* iattr = nullptr;
    if (FAILED(info->GetTypeAttr(&iattr))) continue;
    const WORD type_flags = iattr->wTypeFlags;
    info->ReleaseTypeAttr(iattr);
    if (accept(type_flags, impl_flags)) return info;
  }
  return {};
}

// Every failure gives an empty text, which UpdateRegistry takes to mean that there is no TypeLib
// entry to write.
std::string LibraryIdOf(ITypeInfo* info) {
  if (!info) return {};
  ComPtr<ITypeLib> library;
  UINT index = 0;
  const TLIBATTR* attr = nullptr;
  if (FAILED(info->GetContainingTypeLib(library.Put(), &index)) || FAILED(library->GetLibAttr(&attr))) return {};
  std::string text = GuidToString(attr->guid);
  library->ReleaseTLibAttr(attr);
  return text;
}

// Holds only the cookies gained by RegisterAutomationClassObjects, so revoking them leaves the
// process's other registrations alone.
std::vector<DWORD>& AutomationCookies() {
  static std::vector<DWORD> cookies;
  return cookies;
}

}  // namespace

ComPtr<ITypeInfo> DualInterfaceOf(ITypeInfo* coclass) {
  // The impl flags are ignored here: the first dual interface wins, whether or not it is the
  // default or a source.
  return ImplementedInterface(coclass, [](WORD type_flags, int) { return (type_flags & TYPEFLAG_FDUAL) != 0; });
}

ComPtr<ITypeInfo> DefaultInterfaceOf(ITypeInfo* coclass) {
  ComPtr<ITypeInfo> info = ImplementedInterface(coclass, [](WORD, int impl_flags) {
    return (impl_flags & IMPLTYPEFLAG_FDEFAULT) != 0 && (impl_flags & IMPLTYPEFLAG_FSOURCE) == 0;
  });
  // Falls back to the first interface that is no source. If a coclass lists an events interface
  // marked default and source, then an unmarked one, the first search rejects both and this one
  // answers the second.
  if (!info)
    info = ImplementedInterface(coclass, [](WORD, int impl_flags) { return (impl_flags & IMPLTYPEFLAG_FSOURCE) == 0; });
  return info;
}

// The function given to the base calls back into this object and needs maker_, so it must not run
// before construction ends. disp_info_ is computed from class_info_, so class_info_ must stay
// declared before it: members are initialised in declaration order, whatever this list says.
TAutoObjectFactory::TAutoObjectFactory(REFCLSID clsid, std::string prog_id, std::string description, Maker maker,
                                       TClassInstancing instancing, ComPtr<ITypeInfo> class_info,
                                       TThreadingModel threading_model)
    : TComObjectFactory(
          clsid, std::move(prog_id), std::move(description), [this] { return CreateComObject(nullptr); },
          threading_model),
      class_info_(std::move(class_info)),
      disp_info_(DefaultInterfaceOf(class_info_.Get())),
      maker_(std::move(maker)),
      instancing_(instancing) {}

// The outer object is ignored, so nothing is aggregated here. Without a maker the call raises
// instead of returning null.
ComPtr<IUnknown> TAutoObjectFactory::CreateComObject(IUnknown*) {
  if (!maker_) OleCheck(CLASS_E_CLASSNOTAVAILABLE);
  return maker_(*this);
}

std::optional<IID> TAutoObjectFactory::GetIntfEntry(REFIID iid) const { return iid; }

std::string TAutoObjectFactory::ServerPath() {
  std::error_code error;
  // The link names the running program whatever the working folder is. The error_code overload
  // reports a failed read without throwing, and the path is then empty.
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

void TAutoObjectFactory::UpdateRegistry(bool do_register) {
  // Internal classes are neither written nor deleted, in both directions.
  if (instancing_ == ciInternal) return;
  const std::string class_key = "CLSID\\" + GuidToString(ClassID());
  const std::string prog_id = GetProgID();
  if (!do_register) {
    class_registry::DeleteKey(class_key);
    if (!prog_id.empty()) class_registry::DeleteKey(prog_id);
    return;
  }
  class_registry::WriteValue(class_key, "", Description());
  class_registry::WriteValue(class_key + "\\LocalServer32", "", ServerPath());
  // The class key and the ProgID key name each other, so that ProgIDFromCLSID and CLSIDFromProgID
  // can both find their answer. A class without a ProgID gets neither link.
  if (!prog_id.empty()) {
    class_registry::WriteValue(class_key + "\\ProgID", "", prog_id);
    class_registry::WriteValue(prog_id, "", Description());
    class_registry::WriteValue(prog_id + "\\CLSID", "", GuidToString(ClassID()));
  }
  const std::string libid = LibraryIdOf(class_info_.Get());
  if (!libid.empty()) class_registry::WriteValue(class_key + "\\TypeLib", "", libid);
}

TAutoObjectFactory* FindAutoObjectFactory(REFCLSID clsid) {
  // The cast gives null for a factory of another kind, so callers must test the result.
  return dynamic_cast<TAutoObjectFactory*>(ComServer().FindFactory(clsid));
}

HRESULT UpdateServerRegistry(TStartMode mode) {
  if (mode != TStartMode::kRegister && mode != TStartMode::kUnregister) return S_OK;
  const bool do_register = mode == TStartMode::kRegister;
  try {
    for (const auto& factory : ComServer().Factories())
      if (auto* automation = dynamic_cast<TAutoObjectFactory*>(factory.Get())) automation->UpdateRegistry(do_register);
  } catch (...) {
    // An exception becomes an HRESULT here and the type libraries are not reached. Entries already
    // written for earlier factories stay.
    return HandleSafeCallException("UpdateRegistry");
  }
  const std::string path = TAutoObjectFactory::ServerPath();
  for (const TTypeLibImage& image : ModuleTypeLibs()) {
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLibFromImage({image.data, image.size}, do_register ? path : image.name, library.Put());
    if (SUCCEEDED(hr) && do_register) {
      hr = RegisterTypeLib(library.Get(), ModuleTypeLibPath(path, library.Get()));
    } else if (SUCCEEDED(hr)) {
      const TLIBATTR* attr = nullptr;
      if (SUCCEEDED(library->GetLibAttr(&attr))) {
        // A library that was never registered is no failure of unregistering.
        UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid);
        // Fetching the error info also clears it, so a failed unregistration leaves nothing that a
        // later caller could take for its own error.
        ComPtr<IErrorInfo> ignored;
        GetErrorInfo(0, ignored.Put());
        library->ReleaseTLibAttr(attr);
      }
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT RegisterAutomationClassObjects() {
  for (const auto& factory : ComServer().Factories()) {
    auto* automation = dynamic_cast<TAutoObjectFactory*>(factory.Get());
    if (!automation || !automation->OfferedToClients()) continue;
    DWORD cookie = 0;
    // A single-instance class answers one request for its class object and then no more; the
    // others keep answering until revoked.
    const DWORD flags = automation->Instancing() == ciSingleInstance ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE;
    const HRESULT hr = CoRegisterClassObject(automation->ClassID(), static_cast<IClassFactory*>(automation),
                                             CLSCTX_LOCAL_SERVER, flags, &cookie);
    if (FAILED(hr)) {
      // It is all or nothing: the class objects registered so far are withdrawn. The failed one
      // has no cookie in the list.
      RevokeAutomationClassObjects();
      return hr;
    }
    AutomationCookies().push_back(cookie);
  }
  return S_OK;
}

void RevokeAutomationClassObjects() {
  for (DWORD cookie : AutomationCookies()) CoRevokeClassObject(cookie);
  // Emptied so that a second call revokes nothing twice.
  AutomationCookies().clear();
}

HRESULT TAutoObjectCore::TypeInfoGetIDsOfNames(const std::string* names, UINT count, DISPID* ids) const {
  ITypeInfo* disp = factory_ ? factory_->DispTypeInfo() : nullptr;
  // Without type information no name is known, and each id is still set so that the caller reads
  // no stale value.
  if (!disp) {
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  return disp->GetIDsOfNames(names, count, ids);
}

HRESULT TAutoObjectCore::TypeInfoInvoke(ITypeInfo* dual, void* instance, DISPID id, WORD flags, DISPPARAMS* params,
                                        Variant* result, EXCEPINFO* excep_info, UINT* arg_err) {
  // Stands in for null `params`, so Invoke receives an empty argument list and not a null pointer.
  DISPPARAMS none;
  return dual->Invoke(instance, id, flags, params ? params : &none, result, excep_info, arg_err);
}

}  // namespace qv
