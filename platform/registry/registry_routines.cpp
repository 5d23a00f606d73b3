#include "platform/registry/registry_routines.h"

#include <string_view>
#include <vector>

#include "platform/registry/registry_store.h"
#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

std::string_view DropLeadingBackslashes(std::string_view path, std::size_t at_most) {
  for (std::size_t i = 0; i < at_most && !path.empty() && path.front() == '\\'; ++i) path.remove_prefix(1);
  return path;
}

std::string Child(const std::string& path, const std::string& name) { return path.empty() ? name : path + "\\" + name; }

}  // namespace

bool KeyExists(HKEY root, const std::string& path) { return TRegistryStore::Instance().KeyExists(root, path); }

bool KeyIsEmpty(HKEY root, const std::string& path) {
  auto& store = TRegistryStore::Instance();
  return store.GetKeyNames(root, path).empty() && store.GetValueNames(root, path).empty();
}

bool CreateRegistryKey(HKEY root, const std::string& path, TRegistryKey& key) {
  try {
    if (!TRegistryStore::Instance().CreateKey(root, path)) return false;
  } catch (const EHiveDamaged&) {
    throw;
  } catch (const ERegistryException&) {
    return false;
  }
  key = {root, JoinRegistryPath(SplitRegistryPath(path))};
  return true;
}

void CopyRegistryValue(const TRegistryKey& source, const TRegistryKey& target, const std::string& name) {
  auto& store = TRegistryStore::Instance();
  bool copied = false;
  try {
    const auto value = store.ReadValue(source.Root, source.Path, name);
    copied = value && store.WriteValue(target.Root, target.Path, name, *value);
  } catch (const EHiveDamaged&) {
    throw;
  } catch (const ERegistryException&) {
    copied = false;
  }
  if (!copied) RaiseRegistryError();
}

void CopyRegistryValues(const TRegistryKey& source, const TRegistryKey& target) {
  for (const std::string& name : TRegistryStore::Instance().GetValueNames(source.Root, source.Path))
    CopyRegistryValue(source, target, name);
}

std::optional<TRegistryKey> OpenRegistryKey(HKEY root, const std::string& path) {
  const std::string relative(DropLeadingBackslashes(path, 1));
  if (!KeyExists(root, relative)) return std::nullopt;
  return TRegistryKey{root, JoinRegistryPath(SplitRegistryPath(relative))};
}

void CopyRegistrySubKeys(const TRegistryKey& source, const TRegistryKey& target) {
  auto& store = TRegistryStore::Instance();
  if (!store.KeyExists(source.Root, source.Path)) RaiseRegistryError();
  for (const std::string& name : store.GetKeyNames(source.Root, source.Path)) {
    const auto from = OpenRegistryKey(source.Root, Child(source.Path, name));
    TRegistryKey to;
    if (!from || !CreateRegistryKey(target.Root, Child(target.Path, name), to)) continue;
    CopyRegistryValues(*from, to);
    // Key paths are at most kMaxKeyDepth names deep, which bounds the recursion; a copy into
    // the source's own tree ends where the target can no longer be created.
    CopyRegistrySubKeys(*from, to);
  }
}

void CopyRegistryKey(const std::string& path, HKEY source_root, HKEY target_root) {
  const std::string relative(DropLeadingBackslashes(path, 2));
  if (!KeyExists(source_root, relative)) return;
  if (KeyExists(target_root, relative) && !KeyIsEmpty(target_root, relative)) return;
  const auto source = OpenRegistryKey(source_root, relative);
  TRegistryKey target;
  if (!source || !CreateRegistryKey(target_root, relative, target)) return;
  CopyRegistryValues(*source, target);
  CopyRegistrySubKeys(*source, target);
}

void DeleteRegistryTree(const TRegistry& registry, const std::string& path) {
  const HKEY root = registry.RootKey();
  const std::string current = registry.CurrentPath();
  const bool absolute = !path.empty() && path.front() == '\\';
  const std::string top =
      JoinRegistryPath(SplitRegistryPath(absolute || current.empty() ? path : current + "\\" + path));
  auto& store = TRegistryStore::Instance();
  if (top.empty() || !store.KeyExists(root, top)) return;
  // Depth first without recursion: go down the first remaining sub-key until a key has none,
  // delete it and go back up to its parent.
  std::vector<std::string> stack{top};
  while (!stack.empty()) {
    const std::vector<std::string> names = store.GetKeyNames(root, stack.back());
    if (!names.empty()) {
      stack.push_back(stack.back() + "\\" + names.front());
      continue;
    }
    // A key that does not go leaves its parents too; going on would find it again forever.
    if (!store.DeleteKey(root, stack.back())) return;
    stack.pop_back();
  }
}

void DeleteRegistryTree(HKEY root, const std::string& key_path) {
  IgnoreFailure("clean-up that cannot be done is left for another time", [&] {
    TRegistry registry;
    registry.SetRootKey(root);
    DeleteRegistryTree(registry, !key_path.empty() && key_path.front() == '\\' ? key_path : "\\" + key_path);
  });
}

void RaiseRegistryError() { throw ERegistryException("There was an error getting/setting the registry."); }

}  // namespace qv
