#include "platform/registry/registry_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

namespace qv {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  throw ERegistryException("Cannot find the user's registry: neither HOME nor a home folder is set");
}

// Where one root's keys live: in which hive and below which key of it.
struct TView {
  THive Hive;
  std::vector<std::string> Prefix;
};

const std::vector<std::string> kClasses = {"Software", "Classes"};

void CheckRoot(HKEY root) {
  if (root != HKEY_CLASSES_ROOT && root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE)
    throw ERegistryException("Unknown registry root key " + std::to_string(static_cast<std::uint32_t>(root)));
}

// The views a read looks through, the user's first.
std::vector<TView> ReadViews(HKEY root) {
  switch (root) {
    case HKEY_CURRENT_USER: return {{THive::hvUser, {}}};
    case HKEY_LOCAL_MACHINE: return {{THive::hvMachine, {}}};
    case HKEY_CLASSES_ROOT: break;
  }
  CheckRoot(root);
  return {{THive::hvUser, kClasses}, {THive::hvMachine, kClasses}};
}

TView WriteView(HKEY root) {
  switch (root) {
    case HKEY_CURRENT_USER: return {THive::hvUser, {}};
    case HKEY_LOCAL_MACHINE: return {THive::hvMachine, {}};
    case HKEY_CLASSES_ROOT: break;
  }
  CheckRoot(root);
  return {THive::hvUser, kClasses};
}

std::vector<std::string> Under(const TView& view, std::string_view path) {
  std::vector<std::string> full = view.Prefix;
  for (auto& name : SplitRegistryPath(path)) full.push_back(std::move(name));
  return full;
}

}  // namespace

std::vector<std::string> SplitRegistryPath(std::string_view path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t sep = path.find('\\', start);
    if (sep == std::string_view::npos) sep = path.size();
    if (sep > start) names.emplace_back(path.substr(start, sep - start));
    start = sep + 1;
  }
  return names;
}

std::string JoinRegistryPath(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += '\\';
    out += name;
  }
  return out;
}

TRegistryStore& TRegistryStore::Instance() {
  static TRegistryStore store;
  return store;
}

std::string TRegistryStore::HivePath(THive hive) {
  const bool user = hive == THive::hvUser;
  const std::string file = user ? "user.reg" : "machine.reg";
  const std::string redirected = Env("QUORVIA_REGISTRY_DIR");
  if (!redirected.empty()) return redirected + "/" + file;
  if (!user) {
    const std::string folder = Env("QUORVIA_MACHINE_REGISTRY_DIR");
    return (folder.empty() ? std::string("/etc/xdg/quorvia") : folder) + "/" + file;
  }
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') config = HomeFolder() + "/.config";  // as XDG says
  return config + "/quorvia/" + file;
}

THiveFile& TRegistryStore::Hive(THive hive) {
  const std::string path = HivePath(hive);
  auto& slot = hives_[path];
  if (!slot) {
    if (hive == THive::hvUser)
      slot = std::make_unique<THiveFile>(path, "HKEY_CURRENT_USER", 0600, 0700);
    else
      slot = std::make_unique<THiveFile>(path, "HKEY_LOCAL_MACHINE", 0644, 0755);
  }
  return *slot;
}

void TRegistryStore::CheckHives() {
  std::lock_guard guard(mutex_);
  // A hive that cannot be read stops the start as a damaged one does, naming the file and
  // the reason; passed over, it would surface later as a setting that seems not to exist.
  for (THive hive : {THive::hvUser, THive::hvMachine}) Hive(hive).Read();
}

bool TRegistryStore::KeyExists(HKEY root, std::string_view path) {
  CheckRoot(root);
  if (SplitRegistryPath(path).empty()) return true;  // a root exists even in an empty hive
  std::lock_guard guard(mutex_);
  for (const auto& view : ReadViews(root))
    if (Hive(view.Hive).Read().FindPath(Under(view, path))) return true;
  return false;
}

bool TRegistryStore::CreateKey(HKEY root, std::string_view path) {
  const std::vector<std::string> names = SplitRegistryPath(path);
  for (const auto& name : names)
    if (!IsValidKeyName(name)) return false;
  const TView view = WriteView(root);
  if (view.Prefix.size() + names.size() > kMaxKeyDepth)
    throw ERegistryException("Cannot create a registry key " + std::to_string(view.Prefix.size() + names.size()) +
                             " names deep: a key path may hold at most " + std::to_string(kMaxKeyDepth) + " names");
  if (KeyExists(root, path)) return true;
  std::lock_guard guard(mutex_);
  const std::vector<std::string> full = Under(view, path);
  Hive(view.Hive).Modify([&](TRegKeyNode& hive_root) {
    bool created = false;
    hive_root.CreatePath(full, &created);
    return created;
  });
  return true;
}

bool TRegistryStore::DeleteKey(HKEY root, std::string_view path) {
  std::vector<std::string> names = SplitRegistryPath(path);
  if (names.empty()) return false;
  if (!KeyExists(root, path)) return false;  // spares a lock (and its file) for nothing to do
  const std::string last = names.back();
  names.pop_back();
  std::lock_guard guard(mutex_);
  const TView view = WriteView(root);
  const std::vector<std::string> parent_path = Under(view, JoinRegistryPath(names));
  return Hive(view.Hive).Modify([&](TRegKeyNode& hive_root) {
    TRegKeyNode* parent = hive_root.FindPath(parent_path);
    return parent && parent->DeleteKey(last);
  });
}

std::vector<std::string> TRegistryStore::GetKeyNames(HKEY root, std::string_view path) {
  std::lock_guard guard(mutex_);
  std::set<std::string, TextLess> names;  // the first spelling seen (the user's) is kept
  for (const auto& view : ReadViews(root)) {
    if (const TRegKeyNode* node = Hive(view.Hive).Read().FindPath(Under(view, path)))
      for (const auto& [name, child] : node->SubKeys()) names.insert(name);
  }
  return {names.begin(), names.end()};
}

std::vector<std::string> TRegistryStore::GetValueNames(HKEY root, std::string_view path) {
  std::lock_guard guard(mutex_);
  std::vector<std::string> out;
  std::set<std::string, TextLess> seen;
  for (const auto& view : ReadViews(root)) {
    if (const TRegKeyNode* node = Hive(view.Hive).Read().FindPath(Under(view, path)))
      for (const auto& [name, value] : node->Values())
        if (seen.insert(name).second) out.push_back(name);
  }
  return out;
}

std::optional<TRegValue> TRegistryStore::ReadValue(HKEY root, std::string_view path, std::string_view name) {
  std::lock_guard guard(mutex_);
  for (const auto& view : ReadViews(root)) {
    if (const TRegKeyNode* node = Hive(view.Hive).Read().FindPath(Under(view, path)))
      if (const TRegValue* value = node->FindValue(name)) return *value;
  }
  return std::nullopt;
}

bool TRegistryStore::WriteValue(HKEY root, std::string_view path, std::string_view name, const TRegValue& value) {
  const bool merged = root == HKEY_CLASSES_ROOT;
  // Through the merged root the key may exist in the machine's hive only; the user's copy is
  // then made on the first write.
  if (merged && !KeyExists(root, path)) return false;
  std::lock_guard guard(mutex_);
  const TView view = WriteView(root);
  const std::vector<std::string> full = Under(view, path);
  bool key_found = true;
  Hive(view.Hive).Modify([&](TRegKeyNode& hive_root) {
    TRegKeyNode* node = merged ? &hive_root.CreatePath(full) : hive_root.FindPath(full);
    if (!node) {
      key_found = false;
      return false;
    }
    return node->SetValue(name, value);
  });
  return key_found;
}

bool TRegistryStore::DeleteValue(HKEY root, std::string_view path, std::string_view name) {
  if (!ReadValue(root, path, name)) return false;
  std::lock_guard guard(mutex_);
  const TView view = WriteView(root);
  const std::vector<std::string> full = Under(view, path);
  return Hive(view.Hive).Modify([&](TRegKeyNode& hive_root) {
    TRegKeyNode* node = hive_root.FindPath(full);
    return node && node->DeleteValue(name);
  });
}

}  // namespace qv
