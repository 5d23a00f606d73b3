#include "platform/com/class_registration.h"

#include "platform/com/class_registry_access.h"
#include "platform/com/error_info.h"
#include "platform/registry/registry.h"
#include "platform/rtl/text.h"

namespace qv {

namespace class_registry {

std::optional<std::string> ReadDefault(const std::string& path) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  if (!registry.OpenKeyReadOnly(path) || !registry.ValueExists("")) return std::nullopt;
  return registry.ReadString("");
}

void WriteValue(const std::string& path, const std::string& name, const std::string& value) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  if (!registry.OpenKey(path, true)) throw ERegistryException("Failed to create key '" + path + "'");
  registry.WriteString(name, value);
}

void DeleteValue(const std::string& path, const std::string& name) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  if (registry.OpenKey(path, false)) registry.DeleteValue(name);
}

bool DeleteKey(const std::string& path) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  return registry.DeleteKey(path);
}

}  // namespace class_registry

std::string ThreadingModelText(TThreadingModel model) {
  switch (model) {
    case tmApartment: return "Apartment";
    case tmFree: return "Free";
    case tmBoth: return "Both";
    case tmNeutral: return "Neutral";
    case tmSingle: break;
  }
  return {};
}

bool IsValidProgID(std::string_view prog_id) {
  if (prog_id.empty() || prog_id.size() > 255 || prog_id.front() == '{') return false;
  for (const char c : prog_id)
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  // Names of the classes root's own trees never name a class.
  for (const char* reserved : {"CLSID", "Interface", "TypeLib", "AppID"})
    if (SameText(prog_id, reserved)) return false;
  return true;
}

namespace {

constexpr const char* kSource = "RegisterInprocServer";

void RegisterProgID(const std::string& prog_id, const std::string& description, const std::string& clsid_text,
                    const std::string& current_version) {
  class_registry::WriteValue(prog_id, "", description);
  class_registry::WriteValue(prog_id + "\\CLSID", "", clsid_text);
  if (!current_version.empty()) class_registry::WriteValue(prog_id + "\\CurVer", "", current_version);
}

}  // namespace

HRESULT RegisterInprocServer(const TInprocServerEntry& entry) {
  if (entry.library_path.empty() || entry.library_path.front() != '/')
    return SetComError(E_INVALIDARG, kSource, "The server library path '" + entry.library_path + "' is not absolute");
  for (const std::string* prog_id : {&entry.prog_id, &entry.version_independent_prog_id})
    if (!prog_id->empty() && !IsValidProgID(*prog_id))
      return SetComError(E_INVALIDARG, kSource, "Invalid ProgID '" + *prog_id + "'");
  const std::string clsid_text = GuidToString(entry.clsid);
  const std::string class_key = "CLSID\\" + clsid_text;
  try {
    class_registry::WriteValue(class_key, "", entry.description);
    class_registry::WriteValue(class_key + "\\InprocServer32", "", entry.library_path);
    if (entry.threading_model == tmSingle)
      class_registry::DeleteValue(class_key + "\\InprocServer32", "ThreadingModel");
    else
      class_registry::WriteValue(class_key + "\\InprocServer32", "ThreadingModel",
                                 ThreadingModelText(entry.threading_model));
    if (!entry.prog_id.empty()) {
      class_registry::WriteValue(class_key + "\\ProgID", "", entry.prog_id);
      RegisterProgID(entry.prog_id, entry.description, clsid_text, {});
    }
    if (!entry.version_independent_prog_id.empty()) {
      class_registry::WriteValue(class_key + "\\VersionIndependentProgID", "", entry.version_independent_prog_id);
      RegisterProgID(entry.version_independent_prog_id, entry.description, clsid_text, entry.prog_id);
    }
  } catch (const Exception& e) {
    return SetComError(SELFREG_E_CLASS, kSource, e.Message());
  }
  return S_OK;
}

HRESULT UnregisterInprocServer(REFCLSID clsid) {
  const std::string clsid_text = GuidToString(clsid);
  const std::string class_key = "CLSID\\" + clsid_text;
  try {
    for (const char* sub_key : {"\\ProgID", "\\VersionIndependentProgID"}) {
      const auto prog_id = class_registry::ReadDefault(class_key + sub_key);
      if (!prog_id || !IsValidProgID(*prog_id)) continue;
      const auto owner = class_registry::ReadDefault(*prog_id + "\\CLSID");
      if (owner && SameText(*owner, clsid_text)) class_registry::DeleteKey(*prog_id);
    }
    class_registry::DeleteKey(class_key);
  } catch (const Exception& e) {
    return SetComError(SELFREG_E_CLASS, "UnregisterInprocServer", e.Message());
  }
  return S_OK;
}

}  // namespace qv
