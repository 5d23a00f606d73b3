#pragma once
// What the login needs of a session's alias list: finding an alias and its first connection,
// the alias marked for automatic start, and whether the user confirmed the server of an
// alias that came from outside (a "qvi://" link or a downloaded alias file).
//
// The alias list of the session implements ILoginAliases; the GUI implements
// IServerConfirmation (a question to the user naming the server).

#include <string>
#include <vector>

#include "database/connection/connection_kinds.h"

namespace qv {

// An alias with the facts of its first connection.
struct TLoginAlias {
  std::string Name;
  std::string Source;        // URL of the alias file or link it came from; empty for a local alias
  bool Local = false;        // kept in the registry
  bool Auto = false;         // logged in at start without the dialog
  bool FromOutside = false;  // came from a "qvi://" link or a downloaded file
  std::string Server;
  std::string Database;
  std::string AliasKey;  // registry key of the alias's settings (the connection key)
  std::string KindKey;   // registry key of its kind or server (where defaults go)
  TDBType Kind = dbtNone;
  TAuthentication Authentication = authNetwork;
  std::string DatabaseUsername;  // plain text in memory
  std::string DatabasePassword;
};

class ILoginAliases {
public:
  virtual ~ILoginAliases() = default;
  // Brings the list up to date (pending downloads done, local aliases read).
  virtual void Refresh() = 0;
  // The alias of that name (without regard to case); false when there is none.
  virtual bool Find(const std::string& name, TLoginAlias& alias) = 0;
  // The first alias marked for automatic start; false when there is none.
  virtual bool FirstAutoStart(TLoginAlias& alias) = 0;
  // Gives the alias `name` the name `new_name`.
  virtual void Rename(const std::string& name, const std::string& new_name) = 0;
  // The names the login dialog offers: every alias that has a connection and is not hidden.
  virtual std::vector<std::string> VisibleNames() = 0;
  // Takes the registry local alias `name` (just written) into the list, in place of a local
  // alias of that name.
  virtual void AddLocalAlias(const std::string& name) = 0;
};

class IServerConfirmation {
public:
  virtual ~IServerConfirmation() = default;
  // Asks the user whether to connect to the alias's server; true when confirmed. Called
  // only for aliases that came from outside, before their first connection in the process.
  virtual bool ConfirmServer(const TLoginAlias& alias) = 0;
};

}  // namespace qv
