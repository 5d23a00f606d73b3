#pragma once
// Getting a logged-in connection by database name: the special names, the databases already
// open in the session, then a silent login through a local alias, then the login dialog.
//
// The login itself (aliases, stored credentials, the dialog) belongs to the login module,
// which installs an IDatabaseLogin; without one a name that is not open is an unknown alias.

#include <string>

namespace qv {

class IConfigurationSession;
class TQvDatabase;

// "Alias <name> was not found."
std::string AliasNotFoundText(const std::string& alias);

class IDatabaseLogin {
public:
  virtual ~IDatabaseLogin() = default;
  // Preselects kind, server and database of a new connection from the registry defaults
  // (without a session and without the auto-start alias); called by its constructor.
  virtual void SelectDefaultConnection(TQvDatabase& /*database*/) {}
  // Logs `database` in silently through the local alias `alias` with the stored
  // credentials, no messages and no defaults written. Raises EDatabaseError
  // AliasNotFoundText(alias) when there is no local alias of that name; other failures show
  // only as the database not being connected afterwards.
  virtual void LoginByAlias(IConfigurationSession& session, TQvDatabase& database, const std::string& alias) = 0;
  // Shows the login dialog for `database` (the expert layout when `expert`); true when the
  // user logged in, false when cancelled or when the program has no dialog.
  virtual bool ShowLoginDialog(IConfigurationSession& /*session*/, TQvDatabase& /*database*/, bool /*expert*/) {
    return false;
  }
};

// The installed login; null when the program has none.
IDatabaseLogin* DatabaseLogin();
// Installs (or, with null, removes) the login; returns the one before.
IDatabaseLogin* SetDatabaseLogin(IDatabaseLogin* login);

// The database `name` names in `session` (names without regard to case): empty: the main
// database; "<config>", "<data>"; "<user>": the database checked in the main window's
// "Databases" menu, the data database without a main window; "?": always the login dialog,
// in its expert layout; any other: an open database of that name, else a new connection of
// the session logged in through the local alias of that name, else through the dialog.
// Null when nothing was opened (a cancelled dialog; the new connection is then freed).
// Raises AliasNotFoundText(name) when the silent login finds no such alias.
TQvDatabase* OpenDatabase(IConfigurationSession& session, const std::string& name);

// Makes the database `name` the session's main database unless the main database already has
// exactly that name; returns the main database from before.
TQvDatabase* SelectMainDatabase(IConfigurationSession& session, const std::string& name);

}  // namespace qv
