/*
 * Reads a named option from the registry, keeping a DWORD as an integer and anything else as text.
 * ReadOptionValue asks the machine's override key first, then lets the user's value replace the
 * machine's. ReadMachineOptionValue stays within the machine hive. Both fall back to the caller's
 * default when no key holds the name.
 */
#include "database/connection/option_value.h"

#include "platform/registry/registry.h"

namespace qv {

const char* const kQuorviaRegistryKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000";
const char* const kOptionsRegistryKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options";
const char* const kOptionsOverrideRegistryKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options\\Override";

namespace {

// The value `name` of the open key: an integer for a DWORD, text otherwise.
Variant ReadTyped(const TRegistry& registry, const std::string& name, bool& is_integer) {
  is_integer = registry.GetValueKind(name) == TRegValueKind::REG_DWORD;
  if (is_integer) return Variant(registry.ReadInteger(name));
  return Variant(registry.ReadString(name));
}

}  // namespace

Variant ReadOptionValue(const std::string& name, const Variant& default_value) {
  bool is_integer = false;
  {
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    if (machine.OpenKeyReadOnly(kOptionsOverrideRegistryKey) && machine.ValueExists(name)) {
      Variant value = ReadTyped(machine, name, is_integer);
      TRegistry user;
      // The copy is skipped when the user's key cannot be opened; the override is still returned.
      if (user.OpenKey(kOptionsRegistryKey, true)) {
        if (is_integer)
          user.WriteInteger(name, value.ToInt());
        else
          user.WriteString(name, value.ToString());
      }
      return value;
    }
  }
  Variant result = default_value;
  // The user hive comes last so that its value overwrites the machine's: machine 1 and user 0 give
  // 0.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    TRegistry registry;
    registry.SetRootKey(root);
    if (registry.OpenKeyReadOnly(kOptionsRegistryKey) && registry.ValueExists(name))
      result = ReadTyped(registry, name, is_integer);
  }
  return result;
}

Variant ReadMachineOptionValue(const std::string& name, const Variant& default_value) {
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  bool is_integer = false;
  // The first key that holds the name ends the search, so the override must stay first.
  for (const char* key : {kOptionsOverrideRegistryKey, kOptionsRegistryKey})
    if (machine.OpenKeyReadOnly(key) && machine.ValueExists(name)) return ReadTyped(machine, name, is_integer);
  return default_value;
}

}  // namespace qv
