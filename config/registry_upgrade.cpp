#include "config/registry_upgrade.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "database/aliases/alias_link.h"
#include "database/aliases/alias_registry.h"
#include "database/connection/connection_kinds.h"
#include "database/connection/option_value.h"
#include "database/login/stored_credentials.h"
#include "foundation/trace_service.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_routines.h"
#include "platform/registry/registry_store.h"
#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

constexpr int kLatestVersion = 2;
constexpr int kDeleteAttempts = 500;
constexpr const char* kRegistryVersionValue = "RegistryVersion";

struct TKindRename {
  std::string_view Old;
  std::string_view New;
};

// In the order the renaming goes through them.
constexpr std::array<TKindRename, 4> kKindRenames{{
    {"MS SQL Server 6.x", "MS SQL Server"},
    {"Oracle 7.x", "Oracle"},
    {"Sybase SQL Anywhere 5.0", "Sybase SQL Anywhere"},
    {"Sybase System 10", "Sybase Adaptive Server"},
}};

// Paths below the user's root, without the leading "\".
std::string ProductPath(std::string_view below = {}) {
  std::string path = std::string(kQuorviaRegistryKey).substr(1);
  if (!below.empty()) path += "\\" + std::string(below);
  return path;
}

const std::string& DatabaseTypesPath() {
  static const std::string path = ProductPath("Database Types");
  return path;
}

// Deletes the key when it exists, trying again as long as the delete fails.
void DeleteKeyPersistently(const std::string& path) {
  auto& store = TRegistryStore::Instance();
  for (int attempt = 0; attempt < kDeleteAttempts && store.KeyExists(HKEY_CURRENT_USER, path); ++attempt)
    if (store.DeleteKey(HKEY_CURRENT_USER, path)) return;
}

bool ValueExists(const std::string& path, std::string_view name) {
  return TRegistryStore::Instance().ReadValue(HKEY_CURRENT_USER, path, name).has_value();
}

// Renames the values and moves the sub-keys of the old kind names below "Database Types". A
// failure ends the renaming; false then.
bool RenameKinds(const std::string& types) {
  auto& store = TRegistryStore::Instance();
  try {
    for (const TKindRename& rename : kKindRenames) {
      const std::string old_name(rename.Old), new_name(rename.New);
      const auto value = store.ReadValue(HKEY_CURRENT_USER, types, old_name);
      if (!value || ValueExists(types, new_name) || value->RawBytes().empty()) continue;
      if (!store.WriteValue(HKEY_CURRENT_USER, types, new_name, *value)) RaiseRegistryError();
      store.DeleteValue(HKEY_CURRENT_USER, types, old_name);
    }
    for (const TKindRename& rename : kKindRenames) {
      const std::string from = types + "\\" + std::string(rename.Old), to = types + "\\" + std::string(rename.New);
      if (!KeyExists(HKEY_CURRENT_USER, from) || KeyExists(HKEY_CURRENT_USER, to)) continue;
      TRegistryKey target;
      if (!CreateRegistryKey(HKEY_CURRENT_USER, to, target)) RaiseRegistryError();
      const TRegistryKey source{HKEY_CURRENT_USER, from};
      CopyRegistryValues(source, target);
      CopyRegistrySubKeys(source, target);
      TRegistry registry;
      DeleteRegistryTree(registry, "\\" + from);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string LastName(const std::string& path) {
  const std::size_t at = path.rfind('\\');
  return at == std::string::npos ? path : path.substr(at + 1);
}

bool IsPrintable(std::string_view text) {
  for (const unsigned char c : text)
    if (c < 32 || c > 126) return false;
  return true;
}

std::optional<std::string> ReadText(const std::string& path, std::string_view name) {
  const auto value = TRegistryStore::Instance().ReadValue(HKEY_CURRENT_USER, path, name);
  if (!value || (value->Kind != TRegValueKind::REG_SZ && value->Kind != TRegValueKind::REG_EXPAND_SZ))
    return std::nullopt;
  return value->Data;
}

// What the walk knows on the way down: the connection kind, the server and the database, each
// the name of a key on the path.
struct TCredentialPlace {
  std::string Kind;
  std::string Server;
  std::string Database;
};

void ReencipherPassword(const std::string& path, const TCredentialPlace& place) {
  const std::string stored = ReadText(path, "Password").value_or(std::string());
  if (stored.empty()) return;
  const TAuthentication mode =
      AuthenticationModeFromRegistry(authUnknown, DatabaseTypeOfName(place.Kind), place.Server, place.Database);
  // The "Username" value, deciphered when it is stored enciphered, is the user name of both
  // forms. Without it, older versions took the name of the key, while the login takes the
  // database of an Oracle connection and no name for other kinds: the password is deciphered
  // as it was stored and enciphered as the login will read it.
  const std::optional<std::string> stored_user = ReadText(path, "Username");
  std::string user = stored_user.value_or(LastName(path));
  if (IsAESStoredValue(user))
    user = DecryptStoredCredential(mode, {}, user, {}, place.Database, place.Server, place.Kind);
  const std::string login_user = stored_user                                 ? user
                                 : ConnectionKindOf(place.Kind) == dbtOracle ? place.Database
                                                                             : std::string();
  // Older versions enciphered under the old kind name; a password saved since under the new
  // name deciphers with that.
  std::string password;
  for (const std::string& type_name : {ToOldKindName(place.Kind), place.Kind}) {
    password = DecryptStoredCredential(mode, user, stored, user, place.Database, place.Server, type_name);
    if (!password.empty() && IsPrintable(password)) break;
  }
  if (!IsPrintable(password)) password.clear();
  const std::string kind_name = DatabaseTypeName(ConnectionKindOf(place.Kind));
  const std::string reenciphered = EncryptStoredCredential(mode, login_user, password, login_user, place.Database,
                                                           place.Server, kind_name.empty() ? place.Kind : kind_name);
  if (!TRegistryStore::Instance().WriteValue(HKEY_CURRENT_USER, path, "Password", TRegValue::String(reenciphered)))
    RaiseRegistryError();
}

void ReencipherBelow(const std::string& path, TCredentialPlace place) {
  const std::string name = LastName(path);
  if (name != "Database Types" && name != "Databases") {
    for (std::string* slot : {&place.Kind, &place.Server, &place.Database}) {
      if (slot->empty()) {
        *slot = name;
        break;
      }
    }
  }
  for (const std::string& sub_key : TRegistryStore::Instance().GetKeyNames(HKEY_CURRENT_USER, path))
    ReencipherBelow(path + "\\" + sub_key, place);
  ReencipherPassword(path, place);
}

}  // namespace

std::string ToNewKindName(const std::string& name) {
  for (const TKindRename& rename : kKindRenames)
    if (rename.Old == name) return std::string(rename.New);
  return name;
}

std::string ToOldKindName(const std::string& name) {
  for (const TKindRename& rename : kKindRenames)
    if (rename.New == name) return std::string(rename.Old);
  return name;
}

int ReadRegistryVersion() {
  const std::string options = ProductPath("Options");
  auto& store = TRegistryStore::Instance();
  const auto value = store.ReadValue(HKEY_CURRENT_USER, options, kRegistryVersionValue);
  if (value && value->Kind == TRegValueKind::REG_DWORD) return static_cast<std::int32_t>(value->Number);
  if (!store.CreateKey(HKEY_CURRENT_USER, options) ||
      !store.WriteValue(HKEY_CURRENT_USER, options, kRegistryVersionValue, TRegValue::Dword(0)))
    RaiseRegistryError();
  return 0;
}

void UpgradeRegistryLayout() {
  try {
    TRegistryVersion2 upgrade(ReadRegistryVersion());
    upgrade.Commit();
  } catch (const std::exception& e) {
    // The program starts with the registry as it is; the trace keeps why (a hive file that
    // cannot be written names itself and the reason).
    if (ITraceService* trace = Debugging())
      trace->AddComment(std::string("The registry layout was not upgraded: ") + e.what());
  }
}

void ReencipherStoredPasswords() {
  if (!KeyExists(HKEY_CURRENT_USER, DatabaseTypesPath())) return;
  ReencipherBelow(DatabaseTypesPath(), {});
}

TRegistryVersion0::TRegistryVersion0(int recorded_version) : TRegistryVersion0(recorded_version, 0) {}

TRegistryVersion0::TRegistryVersion0(int recorded_version, int version) : version_(version) {
  if (recorded_version <= 0) Upgrade();
}

void TRegistryVersion0::Upgrade() {
  DeleteKeyPersistently("Software\\Quorvia, Inc.\\Quorvia 96");
  TRegistryStore::Instance().DeleteValue(HKEY_CURRENT_USER, ProductPath(), "AutoStart");
}

void TRegistryVersion0::Commit() {
  const std::string options = ProductPath("Options");
  auto& store = TRegistryStore::Instance();
  if (!store.CreateKey(HKEY_CURRENT_USER, options) ||
      !store.WriteValue(HKEY_CURRENT_USER, options, kRegistryVersionValue,
                        TRegValue::Dword(static_cast<std::uint32_t>(version_))))
    RaiseRegistryError();
}

TRegistryVersion1::TRegistryVersion1(int recorded_version) : TRegistryVersion1(recorded_version, 1) {}

TRegistryVersion1::TRegistryVersion1(int recorded_version, int version) : TRegistryVersion0(recorded_version, version) {
  if (recorded_version <= 0) Upgrade();
}

void TRegistryVersion1::Upgrade() {
  DeleteKeyPersistently(ProductPath("Options\\Software"));
  const std::string options = ProductPath("Options");
  auto& store = TRegistryStore::Instance();
  if (!store.KeyExists(HKEY_CURRENT_USER, options)) return;
  const auto old_mode = store.ReadValue(HKEY_CURRENT_USER, options, "DatabaseLoginAuthentication");
  store.DeleteValue(HKEY_CURRENT_USER, options, "DatabaseLoginAuthentication");
  if (!old_mode || old_mode->Kind != TRegValueKind::REG_DWORD) return;
  if (!store.WriteValue(HKEY_CURRENT_USER, options, "Authentication",
                        TRegValue::Dword(static_cast<std::uint32_t>(old_mode->Number) != 0 ? 1 : 0)))
    RaiseRegistryError();
}

TRegistryVersion2::TRegistryVersion2(int recorded_version) : TRegistryVersion1(recorded_version, kLatestVersion) {
  if (recorded_version < kLatestVersion) Upgrade();
}

void TRegistryVersion2::Upgrade() {
  const std::string& types = DatabaseTypesPath();
  if (!KeyExists(HKEY_CURRENT_USER, types)) return;
  // A renaming that failed half-way keeps the old keys: their content may not be below the
  // new names yet.
  if (RenameKinds(types)) {
    TRegistry registry;
    for (const TKindRename& rename : kKindRenames)
      DeleteRegistryTree(registry, "\\" + types + "\\" + std::string(rename.Old));
  }
  ReencipherStoredPasswords();
}

}  // namespace qv
