#pragma once
// The process's view of the registry: the three root keys over two hive files.
//
// Where the hives live:
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/quorvia/user.reg ($XDG_CONFIG_HOME: ~/.config when unset)
//   HKEY_LOCAL_MACHINE  $QUORVIA_MACHINE_REGISTRY_DIR/machine.reg (default /etc/xdg/quorvia)
//   QUORVIA_REGISTRY_DIR, when set, holds both files instead (user.reg and machine.reg), so
//   that tests and experiments never touch a real user's or machine's settings.
// The variables are read at each call, so a change of them takes effect at once.
//
// HKEY_CLASSES_ROOT is the merge of HKLM\Software\Classes and HKCU\Software\Classes: a key
// exists when either has it, sub-keys and values are the union, and where both have a value
// the user's wins. Changes through HKEY_CLASSES_ROOT always go to the user's
// Software\Classes (creating the key there), so that registering a class needs no root
// rights; the original platform wrote to the machine when the key already existed there.
// Deleting through HKEY_CLASSES_ROOT deletes the user's entry only.
//
// Paths are names joined by "\" below the root; empty names (leading, trailing or doubled
// "\") are ignored. Every change is on disk when the call returns (see THiveFile), and every
// read sees what other processes wrote before it. Failures: EHiveDamaged for a hive whose
// file cannot be parsed (the file is never replaced then), ERegistryException when a file
// cannot be read or written. Safe to call from several threads.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/hive_file.h"
#include "platform/registry/registry.h"

namespace qv {

enum class THive { hvUser, hvMachine };

class TRegistryStore {
public:
  // The store of this process.
  static TRegistryStore& Instance();

  // The file that holds the hive now (see the top of this header).
  static std::string HivePath(THive hive);

  bool KeyExists(HKEY root, std::string_view path);
  // Creates the key and its missing parents; true when it exists afterwards (the root always
  // does). False for a path with a name that cannot be a key name (control characters);
  // ERegistryException for a path of more than kMaxKeyDepth names below the hive's root.
  bool CreateKey(HKEY root, std::string_view path);
  // Deletes the key with its whole tree; false when it did not exist or is the root.
  bool DeleteKey(HKEY root, std::string_view path);
  // Names of the key's sub-keys in order without regard to case; empty for a missing key.
  std::vector<std::string> GetKeyNames(HKEY root, std::string_view path);
  // Names of the key's values in the order they were first set; empty for a missing key.
  std::vector<std::string> GetValueNames(HKEY root, std::string_view path);

  // The value, or nothing when the key or the value does not exist.
  std::optional<TRegValue> ReadValue(HKEY root, std::string_view path, std::string_view name);
  // Sets the value of an existing key; false when the key does not exist.
  bool WriteValue(HKEY root, std::string_view path, std::string_view name, const TRegValue& value);
  // False when the key or the value does not exist.
  bool DeleteValue(HKEY root, std::string_view path, std::string_view name);

  // Reads the user's and the machine's hive as any access would, and raises EHiveDamaged (the
  // file and line) for a damaged one and ERegistryException (the file and the reason) for one
  // that exists but cannot be read; a missing hive is an empty one. A program calls it as it
  // starts, so that such a hive stops it with the file's own text before its settings are
  // relied on; nothing is written.
  void CheckHives();

private:
  TRegistryStore() = default;
  THiveFile& Hive(THive hive);

  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<THiveFile>> hives_;  // by file path
};

// Splits a registry path at "\", dropping empty names.
std::vector<std::string> SplitRegistryPath(std::string_view path);
// Joins names with "\".
std::string JoinRegistryPath(const std::vector<std::string>& names);

}  // namespace qv
