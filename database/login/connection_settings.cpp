/*
 * Moves connection settings between the registry, the program's INI file, local aliases and a
 * TQvDatabase. LoadDatabaseTypes and ReadProxyDefaults fill process-wide values that the later
 * steps read, so they come first. SelectDefaultConnection then picks kind, server, database and
 * registry keys, LoadConnectionSettings fills in credentials, proxy and login from those keys, and
 * SaveConnectionSettings writes the login back under the same key. Stored secrets are encrypted
 * with parts of the connection's identity, so load and save must agree on those parts.
 */
#include "database/login/connection_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>

#include "database/aliases/alias_link.h"
#include "database/connection/option_value.h"
#include "database/connection/qv_database.h"
#include "database/login/login_aliases.h"
#include "database/login/login_context.h"
#include "database/login/login_options.h"
#include "database/login/stored_credentials.h"
#include "foundation/login_name.h"
#include "foundation/program_errors.h"
#include "foundation/pw_crypt.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_routines.h"
#include "platform/registry/registry_store.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

// This and the next three accessors hold process-wide state, made on first use so that the order
// of static initialization does not matter. They add no locking of their own.
TOfferedKinds& Offered() {
  static TOfferedKinds kinds;
  return kinds;
}

bool& EngineAvailable() {
  static bool available = true;
  return available;
}

TProxyDefaults& Proxies() {
  static TProxyDefaults proxies;
  return proxies;
}

// An empty path means that no override is set, and ProgramIniPath then derives the path from the
// executable.
std::string& IniOverride() {
  static std::string path;
  return path;
}

bool MiddleTierKind(TDBType kind) { return MIDASTypeOfKind(kind) != midasNone; }
// The kinds whose "TrustedConnection" value counts: for other kinds the load sets false and the
// save deletes the value.
bool TrustedKind(TDBType kind) { return kind == dbtMsSqlServer || kind == dbtOracle || MiddleTierKind(kind); }

// A value of the open key as text ("" when it is missing or of a kind that is no text).
std::string ReadText(const TRegistry& registry, const std::string& name) {
  if (!registry.ValueExists(name)) return {};
  switch (registry.GetDataType(name)) {
    case rdString:
    case rdExpandString: return registry.ReadString(name);
    case rdInteger: return IntToStr(registry.ReadInteger(name));
    default: return {};
  }
}

// Accepts a number stored as an integer or as text such as " 3 ". A missing value, or one of
// another kind, gives false.
bool ReadInt(const TRegistry& registry, const std::string& name, int& value) {
  if (!registry.ValueExists(name)) return false;
  if (registry.GetDataType(name) == rdInteger) {
    value = registry.ReadInteger(name);
    return true;
  }
  return TryStrToInt(Trim(ReadText(registry, name)), value);
}

// Reconciles the types key of one hive with the display-name table; true when it has values.
bool ReconcileTypes(HKEY root, bool create) {
  TRegistry registry;
  registry.SetRootKey(root);
  const bool opened =
      create ? registry.OpenKey(kDatabaseTypesRegistryKey, true) : registry.OpenKeyReadOnly(kDatabaseTypesRegistryKey);
  if (!opened) return false;
  // Without `create` the key is only opened for reading and nothing is repaired; the call then
  // just tells whether the key has values.
  if (create) {
    // The names are a snapshot, so writing and deleting values inside the loop does not disturb
    // the walk.
    std::vector<std::string> names = registry.GetValueNames();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      int code = 0;
      if (!ReadInt(registry, *it, code)) continue;
      // A code outside 0 to dbtCount - 1 is looked up as kind 0, which keeps the cast within the
      // table. A kind without a name in the table loses its entry.
      const std::string table_name = DatabaseTypeName(static_cast<TDBType>(code >= 0 && code < dbtCount ? code : 0));
      if (table_name.empty()) {
        registry.DeleteValue(*it);
      } else if (table_name != *it) {
        // The new name is written before the old one is deleted, so a write that raises leaves the
        // old entry in place.
        registry.WriteInteger(table_name, code);
        registry.DeleteValue(*it);
      }
    }
  }
  return !registry.GetValueNames().empty();
}

// Copies integer and text values and then walks the subkeys. Values of other kinds are skipped,
// expandable text arrives as plain text, and what exists only in the target stays. A key that
// cannot be opened on either side ends just that branch.
void CopyTree(HKEY from, HKEY to, const std::string& key) {
  TRegistry source;
  source.SetRootKey(from);
  if (!source.OpenKeyReadOnly(key)) return;
  TRegistry target;
  target.SetRootKey(to);
  if (!target.OpenKey(key, true)) return;
  for (const std::string& name : source.GetValueNames()) {
    switch (source.GetDataType(name)) {
      case rdInteger: target.WriteInteger(name, source.ReadInteger(name)); break;
      case rdString:
      case rdExpandString: target.WriteString(name, source.ReadString(name)); break;
      default: break;
    }
  }
  for (const std::string& sub : source.GetKeyNames()) CopyTree(from, to, key + "\\" + sub);
}

// Writes every entry of the display-name table into the types key of `root`. A hive that
// cannot take them raises with its file and the reason (a full disk, a folder without rights).
void WriteTable(HKEY root) {
  auto& store = TRegistryStore::Instance();
  try {
    if (!store.CreateKey(root, kDatabaseTypesRegistryKey)) RaiseRegistryError();
    for (const auto& [name, kind] : DatabaseTypeNames())
      if (!store.WriteValue(root, kDatabaseTypesRegistryKey, name, TRegValue::Dword(static_cast<std::uint32_t>(kind))))
        RaiseRegistryError();
  } catch (const EHiveDamaged&) {
    // Handlers are tried in order, so this one lets a damaged hive pass with its own message
    // before the next one can reword it.
    throw;
  } catch (const ERegistryException& e) {
    throw ERegistryException(std::string("The connection kinds cannot be stored in the settings: ") + e.what());
  }
}

// Runs `work` and ignores a failure: the machine hive is often not writable for the user.
template <class Work>
void Tolerant(Work work) {
  IgnoreFailure("the machine hive is often not writable for the user", work);
}

// The parts of the stored credentials' keys.
struct TCredentialParts {
  std::string server;
  std::string database;
  std::string type_name;
};

// These parts go into both the encryption and the decryption of the login, so changing them makes
// stored credentials unreadable. For a local alias named "Main" they are "Main", an empty database
// and the alias kind's name, not the server behind the alias.
TCredentialParts CredentialParts(const TQvDatabase& database) {
  if (database.SelectedDatabaseType() == dbtLocalAlias)
    return {database.LocalAliasName(), {}, DatabaseTypeName(dbtLocalAlias)};
  return {database.Server(), database.Database(), DatabaseTypeName(database.DatabaseType())};
}

// Shared by the load and the save of the password, so that both pass the same source. The load
// must therefore set the user name before it calls this.
std::string LoginSource(const TQvDatabase& database) { return database.Username(); }

// Stored credentials stay in a hive file that only the user can read, even when someone
// opened up the file's permissions since it was made.
void KeepCredentialsPrivate() {
  const std::string path = TRegistryStore::HivePath(THive::hvUser);
  struct stat info {};
  // Mode 0644 has 044 in the group and other bits, so it becomes 0600. The owner's own bits stay
  // as they are.
  if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0) ::chmod(path.c_str(), info.st_mode & 0700);
}

// False for a null session, a session without aliases and an empty name, so callers need not test
// for these.
bool FindAlias(ILoginSession* session, const std::string& name, TLoginAlias& alias) {
  ILoginAliases* aliases = session ? session->Aliases() : nullptr;
  return aliases && !name.empty() && aliases->Find(name, alias);
}

}  // namespace

bool DatabaseEngineAvailable() { return EngineAvailable(); }
void SetDatabaseEngineAvailable(bool available) { EngineAvailable() = available; }

const TOfferedKinds& OfferedDatabaseTypes() { return Offered(); }

// Repairs the types key in both hives, fills a hive without values from the other one or from the
// built-in table, and then builds the list of offered kinds. The machine hive may fail at each
// step without stopping the load.
void LoadDatabaseTypes() {
  bool user_has = false;
  Tolerant([&] { user_has = ReconcileTypes(HKEY_CURRENT_USER, true); });
  bool machine_has = false;
  Tolerant([&] { machine_has = ReconcileTypes(HKEY_LOCAL_MACHINE, true); });
  // The machine hive is seeded first, from the user's entries or else from the table, because an
  // empty user hive is filled from it next.
  if (!machine_has) {
    if (user_has)
      Tolerant([] { CopyTree(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, kDatabaseTypesRegistryKey); });
    else
      Tolerant([] { WriteTable(HKEY_LOCAL_MACHINE); });
  }
  bool stored = true;
  if (!user_has) {
    Tolerant([] { CopyTree(HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, kDatabaseTypesRegistryKey); });
    // Checks what the copy really brought over. If the machine hive could not be written or read,
    // the user hive is still empty here and gets the table directly.
    Tolerant([&] { user_has = ReconcileTypes(HKEY_CURRENT_USER, false); });
    if (!user_has) {
      try {
        WriteTable(HKEY_CURRENT_USER);
      } catch (const ERegistryException& e) {
        // The user's own settings cannot keep the kinds (a full disk, a folder without rights):
        // the person is told, and the login offers the table's kinds all the same rather than
        // none, which would leave the connection without a driver.
        ShowProgramError(e.what());
        stored = false;
      }
    }
  }
  TOfferedKinds kinds;
  auto offer = [&](const std::string& name, int code) {
    // Without the database engine only local aliases and middle-tier kinds are offered. The range
    // test comes before the cast because the code is whatever the registry holds.
    if (!DatabaseEngineAvailable() && code != dbtLocalAlias &&
        !(code >= 0 && code < dbtCount && MiddleTierKind(static_cast<TDBType>(code))))
      return;
    kinds.emplace_back(name, code);
  };
  if (!stored) {
    for (const auto& [name, kind] : DatabaseTypeNames()) offer(name, kind);
  } else {
    Tolerant([&] {
      TRegistry registry;
      if (!registry.OpenKeyReadOnly(kDatabaseTypesRegistryKey)) return;
      for (const std::string& name : registry.GetValueNames()) {
        int code = 0;
        if (ReadInt(registry, name, code)) offer(name, code);
      }
    });
  }
  // The list is replaced inside the same object, so a reference from OfferedDatabaseTypes stays
  // valid and shows the new kinds, but a loop running over it would break.
  Offered() = std::move(kinds);
  ReadLoginOptions();
}

// The Windows user and the proxy user name both take part, so a stored proxy password can be read
// back only with the same two. Callers must know the proxy user name before they decrypt.
std::string EncryptProxyPassword(const std::string& proxy_username, const std::string& password) {
  return EncryptPassword(authNetwork, GetWindowsUserName(), password, proxy_username + ProxyPasswordKeyWord(),
                         proxy_username);
}

std::string DecryptProxyPassword(const std::string& proxy_username, const std::string& stored_value) {
  return DecryptPassword(authNetwork, GetWindowsUserName(), stored_value, proxy_username + ProxyPasswordKeyWord(),
                         proxy_username);
}

void ReadProxyDefaults() {
  TProxyDefaults proxies;
  std::string guid;
  Tolerant([&] {
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(kOptionsRegistryKey)) return;
    proxies.Proxy = ReadText(registry, "Proxy");
    proxies.ProxyBypass = ReadText(registry, "Proxy Bypass");
    proxies.ProxyUsername = ReadText(registry, "Proxy Username");
    if (registry.ValueExists("Proxy Password"))
      proxies.ProxyPassword = DecryptProxyPassword(proxies.ProxyUsername, ReadText(registry, "Proxy Password"));
    guid = ReadText(registry, "Server GUID");
  });
  // A blank GUID leaves the current default alone, while the proxy defaults below are replaced
  // even when the key could not be opened, and are then empty.
  if (!Trim(guid).empty()) SetDefaultServerGUID(Trim(guid));
  Proxies() = std::move(proxies);
}

const TProxyDefaults& ProxyDefaults() { return Proxies(); }

std::string TypeKey(const std::string& type_name) { return std::string(kDatabaseTypesRegistryKey) + "\\" + type_name; }

std::string ServerKey(const std::string& type_name, const std::string& server) {
  return TypeKey(type_name) + "\\" + server;
}

// For type T, server S and database D the key ends in T\S\Databases\D. Without a database it is
// T\S, the same as the server's key.
std::string ConnectionKey(const std::string& type_name, const std::string& server, const std::string& database) {
  return database.empty() ? ServerKey(type_name, server) : ServerKey(type_name, server) + "\\Databases\\" + database;
}

// The selected kind goes first because a resolved alias has its real kind in DatabaseType, while
// its settings are filed under the local-alias kind.
std::string SelectedTypeName(const TQvDatabase& database) {
  const TDBType kind =
      database.SelectedDatabaseType() != dbtNone ? database.SelectedDatabaseType() : database.DatabaseType();
  return DatabaseTypeName(kind);
}

// An auto-start alias wins over the stored default, and its settings are loaded at once. The
// default path sets only kind, server, database and keys, and leaves loading the settings to the
// caller.
void SelectDefaultConnection(TQvDatabase& database, ILoginSession* session, bool allow_auto_start_alias) {
  if (session && allow_auto_start_alias && session->Aliases()) {
    ILoginAliases& aliases = *session->Aliases();
    aliases.Refresh();
    TLoginAlias alias;
    if (aliases.FirstAutoStart(alias)) {
      database.SetLocalAliasName(alias.Name);
      database.SetDatabaseType(dbtLocalAlias);
      database.SetSelectedDatabaseType(dbtLocalAlias);
      LoadConnectionSettings(database, session, true);
      return;
    }
  }
  const int kind = ReadLoginOption("DefaultDBType", -1);
  bool offered = false;
  for (const auto& entry : OfferedDatabaseTypes()) offered = offered || entry.second == kind;
  // A default that is missing (-1), not offered or out of range leaves the connection as it was.
  if (!offered || kind <= 0 || kind >= dbtCount) return;
  const auto type = static_cast<TDBType>(kind);
  database.SetDatabaseType(type);
  database.SetSelectedDatabaseType(type);
  const std::string type_name = DatabaseTypeName(type);
  Tolerant([&] {
    TRegistry registry;
    database.SetServer(registry.OpenKeyReadOnly(TypeKey(type_name)) ? ReadText(registry, "DefaultServer")
                                                                    : std::string());
    TRegistry server_key;
    // The server must be set before this line, since its key is where the default database is
    // looked up.
    database.SetDatabase(server_key.OpenKeyReadOnly(ServerKey(type_name, database.Server()))
                             ? ReadText(server_key, "DefaultDatabase")
                             : std::string());
  });
  // A connection without a database of its own (a directory kind: the server is the folder) has
  // its folder written as the default database; its settings and credentials are kept under the
  // key of the folder alone, so the next start finds them there.
  if (!database.Server().empty() && database.Database() == database.Server()) {
    TRegistry registry;
    if (!registry.KeyExists(ConnectionKey(type_name, database.Server(), database.Database())) &&
        registry.KeyExists(ConnectionKey(type_name, database.Server(), std::string())))
      database.SetDatabase(std::string());
  }
  // Built after the check above, because clearing the database there changes the key from the
  // database's to the server's.
  database.SetRegKey(ConnectionKey(type_name, database.Server(), database.Database()));
  database.SetSRegKey(ServerKey(type_name, database.Server()));
  // A local alias is remembered by its name (the login writes it as the kind's default server):
  // the settings load then finds the alias, instead of taking the name for a connection of the
  // local-alias kind itself.
  if (type == dbtLocalAlias) database.SetLocalAliasName(database.Server());
}

// Fills the database login from the alias or, without one, from the connection's key; entries of
// the INI file then replace either. LoadConnectionSettings resolves the alias first, since kind,
// server and database form the lookup key and the decryption key here.
void LoadDatabaseCredentials(TQvDatabase& database, ILoginSession* session) {
  database.SetDatabaseUsername({});
  database.SetDatabasePassword({});
  const TDBType kind = database.DatabaseType();
  // This is the starting mode only; an alias or an "Authentication" value in the connection's key
  // replaces it below.
  database.SetAuthentication(MiddleTierKind(kind) ? authQuorviaDES
                                                  : static_cast<TAuthentication>(ReadLoginOption("Authentication", 0)));
  try {
    std::string user, password;
    bool user_from_alias = false, password_from_alias = false;
    TLoginAlias alias;
    const bool local_alias = database.SelectedDatabaseType() == dbtLocalAlias;
    const bool has_alias = local_alias && FindAlias(session, database.LocalAliasName(), alias);
    const std::string type_name = SelectedTypeName(database);
    if (has_alias) {
      user = alias.DatabaseUsername;
      password = alias.DatabasePassword;
      // Alias credentials are used as they are. The two flags keep them away from the decryption
      // at the end.
      user_from_alias = password_from_alias = true;
      database.SetAuthentication(alias.Authentication);
    } else {
      TRegistry registry;
      if (registry.OpenKeyReadOnly(ConnectionKey(type_name, database.Server(), database.Database()))) {
        user = ReadText(registry, "DatabaseUsername");
        password = ReadText(registry, "DatabasePassword");
        int mode = 0;
        if (ReadInt(registry, "Authentication", mode)) database.SetAuthentication(static_cast<TAuthentication>(mode));
      }
    }
    // An alias that is not local keeps its own credentials: the INI file is not consulted for it.
    if (!has_alias || alias.Local) {
      const std::string ini = ProgramIniPath();
      if (!ini.empty() && std::ifstream(ini).good()) {
        // The section reads "kind/server/database", "kind/server" without a database, or
        // "kind/alias name" for a local alias.
        std::string section = type_name + "/";
        if (local_alias) {
          section += database.LocalAliasName();
        } else {
          section += database.Server();
          if (!database.Database().empty()) section += "/" + database.Database();
        }
        // The control character as the default tells a missing entry from an empty one: an entry
        // left empty on purpose still replaces the user or password found so far.
        const std::string ini_user = ReadIniValue(ini, section, "DatabaseUsername", "\x01");
        const std::string ini_password = ReadIniValue(ini, section, "DatabasePassword", "\x01");
        // INI values are stored encrypted, so the flag is cleared and the value is decrypted below
        // even if the alias had supplied the earlier one.
        if (ini_user != "\x01") user = ini_user, user_from_alias = false;
        if (ini_password != "\x01") password = ini_password, password_from_alias = false;
      }
    }
    const std::string key_text = DatabaseTypeName(kind) + database.Server() + database.Database();
    // The user comes first, because the password's key begins with the user name in clear.
    if (!user_from_alias) user = DecryptText(user, key_text);
    if (!password_from_alias) password = DecryptText(password, user + key_text);
    database.SetDatabaseUsername(user);
    database.SetDatabasePassword(password);
  } catch (const std::exception&) {
    // A failure clears both, so a user is not left without the matching password. The
    // authentication mode set so far remains.
    database.SetDatabaseUsername({});
    database.SetDatabasePassword({});
  }
}

// Resolves a local alias, loads the database login, then reads proxy, local configuration and
// application login from the connection's key. `with_credentials` governs the application login;
// the database login is loaded either way.
void LoadConnectionSettings(TQvDatabase& database, ILoginSession* session, bool with_credentials) {
  if (database.SelectedDatabaseType() != dbtLocalAlias) database.SetLocalAliasName({});
  TLoginAlias alias;
  if (database.DatabaseType() == dbtLocalAlias && FindAlias(session, database.LocalAliasName(), alias)) {
    if (alias.Name == "<commandline>") {
      // The placeholder name becomes one built from the target: short name x, server srv and
      // database main give "x/srv/main", or "x/srv" without a database. A kind without a short
      // name keeps the placeholder.
      const std::string short_name = DatabaseTypeShortName(alias.Kind);
      if (!short_name.empty()) {
        std::string name = short_name + "/" + alias.Server;
        if (!alias.Database.empty()) name += "/" + alias.Database;
        session->Aliases()->Rename(alias.Name, name);
        alias.Name = name;
        database.SetLocalAliasName(name);
      }
    } else if (database.LocalAliasName() == "<commandline>") {
      database.SetLocalAliasName(alias.Name);  // the link's alias, renamed by an earlier login
    }
    // DatabaseType becomes the alias's real kind here, while SelectedDatabaseType is not set. The
    // code after this tells an alias connection by the selected kind.
    database.SetAliasURL(alias.Source);
    database.SetServer(alias.Server);
    database.SetDatabase(alias.Database);
    database.SetDatabaseType(alias.Kind);
    database.SetRegKey(alias.AliasKey);
    database.SetSRegKey(alias.KindKey);
  }
  // Must follow the alias step, which sets the server, database, kind and key it reads. It also
  // sets the authentication mode that the login below is decrypted with.
  LoadDatabaseCredentials(database, session);

  const TProxyDefaults& proxies = ProxyDefaults();
  TRegistry registry;
  bool opened = false;
  Tolerant([&] { opened = !database.RegKey().empty() && registry.OpenKeyReadOnly(database.RegKey()); });
  // A connection without stored settings gets the process-wide defaults, so nothing from a
  // connection chosen before remains in these fields.
  if (!opened) {
    database.SetUseLocalConfig(false);
    database.SetLocalConfigPath({});
    database.SetLocalOvraConfigPath({});
    database.SetServerGUID(DefaultServerGUID());
    database.SetProxy(proxies.Proxy);
    database.SetProxyBypass(proxies.ProxyBypass);
    database.SetProxyUser(proxies.ProxyUsername);
    database.SetProxyPassword(proxies.ProxyPassword);
    if (with_credentials) {
      database.SetTrustedConnection(false);
      database.SetUsername({});
      database.SetPassword({});
    }
    return;
  }
  // Falls back only when the value is missing. A stored empty proxy stays empty and is not
  // replaced by the default.
  auto value_or = [&registry](const char* name, const std::string& fallback) {
    return registry.ValueExists(name) ? ReadText(registry, name) : fallback;
  };
  database.SetServerGUID(value_or("Server GUID", DefaultServerGUID()));
  database.SetProxy(value_or("Proxy", proxies.Proxy));
  database.SetProxyBypass(value_or("Proxy Bypass", proxies.ProxyBypass));
  database.SetProxyUser(value_or("Proxy Username", proxies.ProxyUsername));
  // Needs the proxy user set on the line above as part of its key. The default password is already
  // in clear and is taken as it is.
  database.SetProxyPassword(registry.ValueExists("Proxy Password")
                                ? DecryptProxyPassword(database.ProxyUser(), ReadText(registry, "Proxy Password"))
                                : proxies.ProxyPassword);
  if (!with_credentials) return;

  int flag = 0;
  database.SetUseLocalConfig(ReadInt(registry, "Use Local Config", flag) && flag != 0);
  database.SetLocalConfigPath(ReadText(registry, "Local Config"));
  // Without a value of its own the second path takes the first one, so the first must be set
  // before it.
  database.SetLocalOvraConfigPath(value_or("Local Config Ovra", database.LocalConfigPath()));
  flag = 0;
  database.SetTrustedConnection(TrustedKind(database.DatabaseType()) && ReadInt(registry, "TrustedConnection", flag) &&
                                flag != 0);
  // In these cases no user name or password of the application is needed, so stored ones are not
  // even read.
  if (database.Authentication() == authQuorviaNetwork || database.TrustedConnection()) {
    database.SetUsername({});
    database.SetPassword({});
    return;
  }
  const TCredentialParts parts = CredentialParts(database);
  // With no stored user an Oracle connection proposes its database name as the user; other kinds
  // start empty.
  std::string user = registry.ValueExists("Username")       ? ReadText(registry, "Username")
                     : database.DatabaseType() == dbtOracle ? database.Database()
                                                            : std::string();
  // The user name may be stored in clear or encrypted, depending on the setting at the time of the
  // save, so its form decides.
  if (IsAESStoredValue(user))
    user =
        DecryptStoredCredential(database.Authentication(), {}, user, {}, parts.database, parts.server, parts.type_name);
  database.SetUsername(user);
  if (registry.ValueExists("Password")) {
    // There is no separate flag for remembering: the presence of the "Password" value is the flag,
    // which is why the save deletes the value when the password is not to be kept.
    database.SetRememberPassword(true);
    database.SetPassword(DecryptStoredCredential(database.Authentication(), user, ReadText(registry, "Password"),
                                                 LoginSource(database), parts.database, parts.server, parts.type_name));
  } else {
    database.SetPassword({});
  }
}

// Writes what the two load functions read back. The defaults are written first and apart from the
// rest, so they are stored even for a connection without a key of its own.
void SaveConnectionSettings(TQvDatabase& database, ILoginSession* session, bool write_defaults) {
  const bool local_alias = database.SelectedDatabaseType() == dbtLocalAlias;
  if (write_defaults) {
    if (!local_alias && !database.SRegKey().empty()) {
      TRegistry registry;
      // A connection without a database writes its server here. SelectDefaultConnection recognises
      // the equal names and clears the database again.
      if (registry.OpenKey(database.SRegKey(), true))
        registry.WriteString("DefaultDatabase", database.Database().empty() ? database.Server() : database.Database());
    }
    TRegistry registry;
    // For an alias its name takes the place of the server, under the local-alias kind;
    // SelectDefaultConnection turns it back into the alias name.
    if (registry.OpenKey(TypeKey(SelectedTypeName(database)), true))
      registry.WriteString("DefaultServer", local_alias ? database.LocalAliasName() : database.Server());
  }
  if (database.RegKey().empty()) return;
  TRegistry registry;
  if (!registry.OpenKey(database.RegKey(), true)) return;
  const TCredentialParts parts = CredentialParts(database);
  const TAuthentication mode = database.Authentication();
  if (database.Username().empty()) {
    registry.DeleteValue("Username");
  } else {
    registry.WriteString("Username", StoredCredentialsUseAES()
                                         ? EncryptStoredCredential(mode, {}, database.Username(), {}, parts.database,
                                                                   parts.server, parts.type_name)
                                         : database.Username());
  }
  // After a successful automatic start the stored password is neither rewritten nor deleted. It is
  // updated when the person logged in by hand, or when the automatic start had failed.
  if (!(database.AutoStarted() && !database.AutoStartFailed())) {
    if (database.RememberPassword()) {
      if (session) session->SetLoginName(database.Username());
      registry.WriteString(
          "Password", EncryptStoredCredential(mode, database.Username(), database.Password(), LoginSource(database),
                                              parts.database, parts.server, parts.type_name));
    } else {
      registry.DeleteValue("Password");
    }
  }
  // Runs after the writes, so that the hive file exists by the time its permissions are tightened.
  if (registry.ValueExists("Username") || registry.ValueExists("Password")) KeepCredentialsPrivate();
  std::string path, ovra_path;
  if (session && session->UsesLocalConfiguration(path, ovra_path)) {
    registry.WriteInteger("Use Local Config", 1);
    registry.WriteString("Local Config", path);
    registry.WriteString("Local Config Ovra", ovra_path);
  } else {
    registry.WriteInteger("Use Local Config", 0);
  }
  // LoadDatabaseCredentials reads this back, and the stored password is decrypted in that mode, so
  // it must be the mode used for encrypting above.
  registry.WriteInteger("Authentication", mode);
  if (TrustedKind(database.DatabaseType()) && mode != authQuorviaNetwork)
    registry.WriteInteger("TrustedConnection", database.TrustedConnection() ? 1 : 0);
  else
    registry.DeleteValue("TrustedConnection");
}

// Copies each value of one settings key into the connection's parameters. A value that is neither
// text nor integer, or that the parameters refuse, is reported by name and the rest still apply.
void ApplyBDESettings(TQvDatabase& database, ILoginSession* session, const std::string& key) {
  TRegistry registry;
  bool opened = false;
  Tolerant([&] { opened = registry.OpenKeyReadOnly(key); });
  if (!opened) return;
  for (const std::string& name : registry.GetValueNames()) {
    try {
      const TRegDataType type = registry.GetDataType(name);
      if (type != rdString && type != rdExpandString && type != rdInteger) throw Exception("not a text");
      database.Params().SetValues(name, ReadText(registry, name));
    } catch (const std::exception&) {
      if (session) session->ReportConfigurationError("Could not read string/assign value for " + name);
    }
  }
}

// Ordered from general to specific: all kinds, the kind, the server, the database. Applying the
// keys in this order lets a later value replace an earlier one of the same name.
std::vector<std::string> BDESettingsKeys(const std::string& type_name, const std::string& server,
                                         const std::string& database) {
  const std::string types = kDatabaseTypesRegistryKey;
  return {types + "\\BDE Settings", types + "\\" + type_name + "\\BDE Settings",
          types + "\\" + type_name + "\\" + server + "\\BDE Settings",
          types + "\\" + type_name + "\\" + server + "\\Databases\\" + database + "\\BDE Settings"};
}

void SetHostName(TQvDatabase& database, TDBType kind) {
  // The zeroed buffer and the size less one keep the name terminated even when it fills the space.
  char computer[HOST_NAME_MAX + 1] = {};
  if (::gethostname(computer, sizeof computer - 1) != 0 || computer[0] == 0) return;
  std::string host = std::string(computer) + " (" + GetWindowsUserName() + ")";
  // For SQL Server the text is cut to 30 bytes: "workstation-0123456789 (someone)" has 32 and ends
  // in "(someon".
  if (kind == dbtMsSqlServer && host.size() > 30) host.resize(30);
  database.Params().SetValues("HOST NAME", host);
}

std::string ProgramIniPath() {
  if (!IniOverride().empty()) return IniOverride();
  char path[4096] = {};
  // readlink does not terminate the text, so the string is built from the returned length. When
  // the link cannot be read the path is empty, and the credentials load then skips the INI file.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.rfind('/');
  const std::size_t dot = program.rfind('.');
  // A dot counts only in the file name: "/opt/tool.bin" gives "/opt/tool.ini", while
  // "/opt/app.d/tool" keeps its folder and gives "/opt/app.d/tool.ini".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) program.erase(dot);
  return program + ".ini";
}

void SetProgramIniPath(const std::string& path) { IniOverride() = path; }

// Returns the first match, comparing section and name without regard to case. A file that cannot
// be opened yields no lines and so gives the default.
std::string ReadIniValue(const std::string& path, const std::string& section, const std::string& name,
                         const std::string& default_value) {
  std::ifstream file(path);
  std::string line;
  bool in_section = false;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string text = Trim(line);
    if (text.empty() || text[0] == ';') continue;
    if (text.front() == '[' && text.back() == ']') {
      in_section = SameText(Trim(text.substr(1, text.size() - 2)), section);
      continue;
    }
    // Splits at the first equals sign, so a value may contain more of them: "name = a=b" gives
    // "a=b".
    const std::size_t equals = text.find('=');
    if (in_section && equals != std::string::npos && SameText(Trim(text.substr(0, equals)), name))
      return Trim(text.substr(equals + 1));
  }
  return default_value;
}

}  // namespace qv
