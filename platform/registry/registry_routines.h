#pragma once
// Routines that copy and delete whole key trees, on keys named by a root and a path. A key
// "opens" here when it exists: the hive files have no access rights of their own beyond their
// file's, so opening for all access and opening for reading succeed alike; writes that the
// file refuses fail when they are made. A damaged hive raises EHiveDamaged from every routine
// that touches it (and is never written), as the rest of the registry does.

#include <optional>
#include <string>

#include "platform/registry/registry.h"

namespace qv {

// An open key: its root and its path below the root (names joined by "\").
struct TRegistryKey {
  HKEY Root = HKEY_CURRENT_USER;
  std::string Path;
};

// Whether the key exists.
bool KeyExists(HKEY root, const std::string& path);
// True when the key has neither sub-keys nor values; a key that does not exist counts as empty.
bool KeyIsEmpty(HKEY root, const std::string& path);
// Creates the key (with its missing parents) or opens it; false when it cannot be created
// (a name that cannot be a key name, a path too deep, a hive that cannot be written).
bool CreateRegistryKey(HKEY root, const std::string& path, TRegistryKey& key);
// Copies the value `name` of `source` with its kind and data into `target`; raises the
// registry error (RaiseRegistryError) when the value cannot be read or written.
void CopyRegistryValue(const TRegistryKey& source, const TRegistryKey& target, const std::string& name);
// Copies every value of `source` into `target` (nothing when the source does not exist).
void CopyRegistryValues(const TRegistryKey& source, const TRegistryKey& target);
// The key at `path` (one leading "\" is dropped), or nothing when it does not exist.
std::optional<TRegistryKey> OpenRegistryKey(HKEY root, const std::string& path);
// Copies every sub-key of `source`, with its values and its sub-keys, into `target`; a
// sub-key that cannot be created in the target is skipped. Raises the registry error when
// the source does not exist.
void CopyRegistrySubKeys(const TRegistryKey& source, const TRegistryKey& target);
// Copies the key at `path` (up to two leading "\" are dropped) with its tree from one root to
// another when it exists under the source root and is missing or empty under the target
// root; a target key with values or sub-keys is left as it is.
void CopyRegistryKey(const std::string& path, HKEY source_root, HKEY target_root);

// Deletes the key at `path` (relative to the registry object's current key unless it begins
// with "\") with all its sub-keys, the deepest first; nothing when the key does not exist.
// The object's current key stays as it was. Raises what the hive raises.
void DeleteRegistryTree(const TRegistry& registry, const std::string& path);
// The same below `root` for a path from the root, for callers that go on whatever happens:
// failures are ignored.
void DeleteRegistryTree(HKEY root, const std::string& key_path);

// Raises ERegistryException "There was an error getting/setting the registry.".
[[noreturn]] void RaiseRegistryError();

}  // namespace qv
