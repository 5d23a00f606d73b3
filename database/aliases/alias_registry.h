#pragma once
// What the registry says about local aliases and about the authentication mode of a
// connection. Keys lie in the current user's hive below "\Software\Quorvia, Inc.\Quorvia
// 2000\"; a key or value that cannot be read gives its default and is never reported.

#include <string>

#include "database/connection/connection_kinds.h"

namespace qv {

// "...\Database Types\Local Alias": one value per local alias, a sub-key per alias.
std::string LocalAliasListKey();

// The "Server" value of the local alias; the alias name itself when the alias has no key;
// empty when the key has no such value.
std::string ReadAliasServerName(const std::string& alias);

// The driver of the local alias by the low 7 bits of its "DBType": 1 "LOCAL", 2 "BDE",
// 3 "LOCALCFG", 4 "MSSQL", 5 "ODBC", 6 "ORACLE", 7 "Sybase SQL Anywhere 5.0", 8 "SYBASE",
// 9 and 10 "STANDARD", "???" for any other value or one that cannot be read; empty when the
// alias has no key.
std::string ReadAliasDriverName(const std::string& alias);

// The authentication mode of a connection of `kind` to `server` and `database`: with a kind
// or server, the "Options" default overridden by the kind's, the server's and the database's
// keys (the most specific wins; authNetwork for a kind without a display name), remembered as
// the last mode. Without either: `mode` (remembered) unless it is authUnknown, in which case
// the last mode.
TAuthentication AuthenticationModeFromRegistry(TAuthentication mode, TDBType kind, const std::string& server,
                                               const std::string& database);

}  // namespace qv
