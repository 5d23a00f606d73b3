#pragma once
// The settings of a connection kept in the registry, and what the login builds from them:
// the connection kinds offered, the proxy defaults, the per-connection settings and stored
// credentials, the database credentials of the program-level modes (with the program's
// ".ini" file), and the administrators' "BDE Settings" overrides of the engine parameters.
//
// Registry keys (HKEY_CURRENT_USER): the types key "...\Quorvia 2000\Database Types"; a type
// key is the types key + "\" + a kind's display name; a server key is a type key + "\" +
// Server; a database key is a server key + "\Databases\" + Database; the connection key
// (RegKey) is the database key when a database is chosen, else the server key (SRegKey).
//
// Credentials are written in their stored forms (stored_credentials.h); the hive file is
// private to the user. No password goes to the trace or the log.

#include <string>
#include <utility>
#include <vector>

#include "database/connection/connection_kinds.h"

namespace qv {

class ILoginSession;
class TQvDatabase;

// The kinds offered at login: display name and kind code.
using TOfferedKinds = std::vector<std::pair<std::string, int>>;

// Reconciles the types key of both hives with the display-name table (renamed and unknown
// values put right, an empty hive filled from the other or from the table), keeps the user's
// kinds as the offered ones (without the engine only the local-alias and middle-tier kinds)
// and reads the login options. Run by every new configuration session. Failures of the machine's
// hive are passed over (it is often not the user's to write). A user's hive that has no kinds
// and cannot take them is shown as a program error (the hive file and the reason), and the
// table's kinds are offered.
void LoadDatabaseTypes();
// The kinds the last LoadDatabaseTypes offered.
const TOfferedKinds& OfferedDatabaseTypes();
// Whether the database engine is available (set by the start-up; true until then).
bool DatabaseEngineAvailable();
void SetDatabaseEngineAvailable(bool available);

// The process-wide proxy defaults of the middle tier.
struct TProxyDefaults {
  std::string Proxy;
  std::string ProxyBypass;
  std::string ProxyUsername;
  std::string ProxyPassword;  // deciphered
};
// Reads the proxy defaults and the default server GUID from the options key; run once at
// program start. An empty or missing GUID keeps the built-in one.
void ReadProxyDefaults();
const TProxyDefaults& ProxyDefaults();
// The stored form of a proxy password (the proxy dialog writes it) and its inverse; the key
// is made of the account's user name, the proxy user name and the proxy key word.
std::string EncryptProxyPassword(const std::string& proxy_username, const std::string& password);
std::string DecryptProxyPassword(const std::string& proxy_username, const std::string& stored_value);

// The registry keys of a connection.
std::string TypeKey(const std::string& type_name);
std::string ServerKey(const std::string& type_name, const std::string& server);
std::string ConnectionKey(const std::string& type_name, const std::string& server, const std::string& database);

// The display name of the kind the connection was chosen as (SelectedDatabaseType, else
// DatabaseType).
std::string SelectedTypeName(const TQvDatabase& database);

// Preselects kind, server and database: the session's first automatic-start alias when
// allowed (and there is one), else the option DefaultDBType when it is offered, with its
// "DefaultServer" and "DefaultDatabase".
void SelectDefaultConnection(TQvDatabase& database, ILoginSession* session, bool allow_auto_start_alias);

// Loads the connection's settings from its alias entry and its connection key: server GUID
// and proxy (falling back to the process defaults), and with credentials the local
// configuration, the trusted-connection flag, user name and password (deciphered).
void LoadConnectionSettings(TQvDatabase& database, ILoginSession* session, bool with_credentials);

// The authentication mode, DatabaseUsername and DatabasePassword: from the alias entry, else
// the connection key, then the program's ".ini" file; both empty on any failure.
void LoadDatabaseCredentials(TQvDatabase& database, ILoginSession* session);

// Stores the settings after a successful login (with `write_defaults` also the kind's default
// server and database): user name and, when it is to be remembered, password in their stored
// forms, the local configuration, the mode and the trusted-connection flag.
void SaveConnectionSettings(TQvDatabase& database, ILoginSession* session, bool write_defaults);

// Copies every value of the registry key `key` into the engine parameters of the same names;
// a value that cannot be read is reported to the session and the rest go on.
void ApplyBDESettings(TQvDatabase& database, ILoginSession* session, const std::string& key);
// The four "BDE Settings" keys of a connection, shallowest first.
std::vector<std::string> BDESettingsKeys(const std::string& type_name, const std::string& server,
                                         const std::string& database);

// The "HOST NAME" parameter: computer name + " (" + account name + ")", cut to 30 characters
// for MS SQL Server; nothing when the computer name cannot be read.
void SetHostName(TQvDatabase& database, TDBType kind);

// The program's ".ini" file: the program file's path with ".ini" for its extension.
std::string ProgramIniPath();
// Puts another file in its place (tests; empty: the program's own again).
void SetProgramIniPath(const std::string& path);
// The value `name` of the section `section` of an ".ini" file; `default_value` when the file,
// the section or the value is missing. Sections and names without regard to case.
std::string ReadIniValue(const std::string& path, const std::string& section, const std::string& name,
                         const std::string& default_value);

}  // namespace qv
