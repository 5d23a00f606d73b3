#pragma once
// Alias links ("qvi://server/database?c=MSSQL&db=..." and http or https links to a middle
// tier) and the names of the connection kinds used in aliases.

#include <string>

#include "database/connection/connection_kinds.h"

namespace qv {

// The registry key below which every connection kind, alias and server keeps its settings.
extern const char* const kDatabaseTypesRegistryKey;  // "\Software\Quorvia, Inc.\Quorvia 2000\Database Types"

// The display name of a kind ("MS SQL Server"); empty for a kind without one.
std::string ConnectionKindName(TDBType kind);

// The kind of a name: "Local Alias" 1, "BDE Alias" 2, "Local Configuration" 3,
// "MS SQL Server" 4, "ODBC Data Source" 5, "Oracle" 6, "Sybase SQL Anywhere" 7,
// "Sybase Adaptive Server" 8, "Paradox" 9, "dBase" 10, "DCOM" 11, "HTTP" 12 (exact text);
// else a display name without regard to case (the middle-tier kinds 13, 14, 17); else dbtNone.
TDBType ConnectionKindOf(const std::string& text);

// What an alias link names.
struct TAliasLink {
  TDBType kind = dbtNone;
  std::string password;
  std::string user_name;
  TAuthentication authentication = authNetwork;
  std::string alias_key;  // registry key of the alias's settings
  std::string kind_key;   // registry key of the kind and server
  std::string database;
  std::string server;
};

// Reads an alias link for the alias `alias_name`. http and https links name a middle tier
// (kind 12 when the link holds "/qvsrv.dll", else 13 or 17 by scheme); "qvi://" links give
// host and path as the server. The query's "c" (short code of the kind; it sets the kind only
// when the scheme gave none), "a" (authentication mode), "db" (database) and the enciphered
// "u1" (user name) and "u2" (password) fill the rest. False for a link of another scheme
// (every result empty) and for an unknown "c" (the rest still read).
bool ParseAliasLink(const std::string& alias_name, const std::string& link, TAliasLink& result);

}  // namespace qv
