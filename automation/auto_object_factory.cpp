/*
 * Builds the COM class factories for the program's coclasses and writes their registry entries.
 * The type library lookup feeds the constructor, which hands the base factory its type information
 * and ProgID and keeps the dual interface found there. UpdateRegistry later works from the class
 * name and the AppID flag, so that flag must be set before registration runs. The application
 * factory replaces object creation with a call to a supplied function.
 */
#include "automation/auto_object_factory.h"

#include <filesystem>
#include <mutex>

#include "automation/qv98.h"
#include "config/session_list.h"
#include "platform/com/class_registry_access.h"
#include "platform/rtl/exceptions.h"

namespace qv {

// The unsigned sum wraps within Data1 and leaves the other fields alone: B6D2200B moved by -2
// becomes B6D22009.
GUID ShiftGuid(const GUID& guid, int delta) {
  GUID shifted = guid;
  shifted.Data1 = static_cast<std::uint32_t>(shifted.Data1 + static_cast<std::uint32_t>(delta));
  return shifted;
}

ComPtr<ITypeLib> QvTypeLib() {
  // Initialized once, also under concurrent first calls; a failed load stays null for the rest of
  // the process and is not retried.
  static const ComPtr<ITypeLib> library = [] {
    ComPtr<ITypeLib> loaded;
    if (FAILED(qv98::Loadqv98TypeLib(loaded.Put()))) loaded.Reset();
    return loaded;
  }();
  return library;
}

ComPtr<ITypeInfo> QvClassTypeInfo(REFCLSID clsid) {
  const ComPtr<ITypeLib> library = QvTypeLib();
  ComPtr<ITypeInfo> info;
  if (!library || FAILED(library->GetTypeInfoOfGuid(clsid, info.Put()))) return {};
  return info;
}

namespace {

std::vector<const TClassInfo*> NonNull(std::vector<const TClassInfo*> classes) {
  std::erase(classes, nullptr);
  return classes;
}

}  // namespace

// The base takes copies of class_name before the member initializer moves it; dual_info_ needs the
// base built first, since it reads ClassTypeInfo().
TQvAutoObjectFactory::TQvAutoObjectFactory(REFCLSID clsid, Maker maker, TClassInstancing instancing,
                                           std::string class_name, std::vector<const TClassInfo*> wrapped)
    : TAutoObjectFactory(clsid, kQvProgIDPrefix + class_name, class_name, std::move(maker), instancing,
                         QvClassTypeInfo(clsid), tmSingle),
      class_name_(std::move(class_name)),
      wrapped_(NonNull(std::move(wrapped))),
      dual_info_(DualInterfaceOf(ClassTypeInfo())) {}

ComPtr<TQvAutoObjectFactory> TQvAutoObjectFactory::CreateWithAppID(REFCLSID clsid, Maker maker,
                                                                   TClassInstancing instancing, std::string class_name,
                                                                   std::vector<const TClassInfo*> wrapped) {
  auto factory = MakeComObject<TQvAutoObjectFactory>(clsid, std::move(maker), instancing, std::move(class_name),
                                                     std::move(wrapped));
  factory->register_app_id_ = true;
  return factory;
}

std::string TQvAutoObjectFactory::GetProgID() const { return kQvProgIDPrefix + class_name_; }

bool TQvAutoObjectFactory::OfferedToClients() const {
  if (offered_only_for_automation_ && IsStandaloneStart()) return false;
  return TAutoObjectFactory::OfferedToClients();
}

// In a quartet whose first fields end in 08 to 0B, the dispinterface 0A maps to the dual interface
// 08. The IID is not checked against the quartet.
std::optional<IID> TQvAutoObjectFactory::GetIntfEntry(REFIID iid) const { return ShiftGuid(iid, -2); }

void TQvAutoObjectFactory::UpdateRegistry(bool do_register) {
  // Checked before any entry is written: a name already holding "qvdesk." would carry it twice in
  // the ProgID.
  if (class_name_.find(kQvProgIDPrefix) != std::string::npos) throw Exception("Invalid Name");
  TAutoObjectFactory::UpdateRegistry(do_register);
  const std::string app_id = GuidToString(kQvAppID);
  const std::string class_key = "CLSID\\" + GuidToString(ClassID());
  if (register_app_id_) {
    const std::string exe = std::filesystem::path(ServerPath()).filename().string();
    if (do_register) {
      class_registry::WriteValue("AppID\\" + app_id, "", exe);
      if (!exe.empty()) class_registry::WriteValue("AppID\\" + exe, "AppID", app_id);
      class_registry::WriteValue(class_key, "AppID", app_id);
      class_registry::WriteValue("AppID\\" + app_id, "RunAs", kQvRunAs);
    } else {
      class_registry::DeleteKey("AppID\\" + app_id);
      // With an empty exe the path would be the bare AppID key, the parent of other programs'
      // entries.
      if (!exe.empty()) class_registry::DeleteKey("AppID\\" + exe);
    }
  } else if (do_register && Instancing() != ciInternal) {
    class_registry::WriteValue(class_key, "AppID", app_id);
  }
}

TQvAppAutoObjectFactory::TQvAppAutoObjectFactory(REFCLSID clsid, TConnectionApp connection_app,
                                                 TClassInstancing instancing, std::string class_name)
    : TQvAutoObjectFactory(clsid, nullptr, instancing, std::move(class_name), {}),
      connection_app_(std::move(connection_app)) {
  register_app_id_ = true;
}

ComPtr<IUnknown> TQvAppAutoObjectFactory::CreateComObject(IUnknown*) {
  // OleCheck raises on this code, so an empty function is not called below.
  if (!connection_app_) OleCheck(CLASS_E_CLASSNOTAVAILABLE);
  ComPtr<IUnknown> app = connection_app_();
  if (!app) OleCheck(CLASS_E_CLASSNOTAVAILABLE);
  return app;
}

TNamedAutoObjectFactory::TNamedAutoObjectFactory(REFCLSID clsid, Maker maker, TClassInstancing instancing,
                                                 ComPtr<ITypeInfo> class_info)
    : TAutoObjectFactory(clsid, std::string(kQvProgIDPrefix) + "HashTable", "HashTable", std::move(maker), instancing,
                         std::move(class_info), tmSingle) {}

std::string TNamedAutoObjectFactory::GetProgID() const { return std::string(kQvProgIDPrefix) + "HashTable"; }

}  // namespace qv
