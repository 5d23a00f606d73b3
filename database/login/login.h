#pragma once
// The login sequence of a connection and the entry points that log a connection in by alias,
// automatically at start, and as the configuration database of a new session; the lists of
// alias names the login dialog and the "Databases" menu offer.
//
// A login never frees the connection it is running on: a session that gives up its own
// connection while a login runs on it (when it attaches to an equivalent open session) hands
// it to ReleaseAfterLogin, which keeps it until the outermost login call has returned.

#include <memory>
#include <string>

#include "database/connection/open_database.h"
#include "platform/rtl/string_list.h"

namespace qv {

struct IDispatch;
class ILoginSession;
class TQvDatabase;

// The login dialog as the login sequence drives it.
class ILoginDialog {
public:
  virtual ~ILoginDialog() = default;
  // The login succeeded: the dialog closes with OK.
  virtual void AcceptAndHide() = 0;
  // The configuration could not start: the dialog stays for another try.
  virtual void ShowAgain() = 0;
  // The session the dialog works for is going: the dialog closes without touching it.
  virtual void SessionGone() {}
};

// The login dialog as the GUI offers it to the login (installed with SetLoginDialogs).
class ILoginDialogs {
public:
  virtual ~ILoginDialogs() = default;
  // Shows the login dialog for `database` modally, filled from it; the expert layout when
  // `expert`. A `configuration_login` offers "Make Local", writes the defaults and makes the
  // dialog the session's pending login dialog while it runs; after OK it saves its settings.
  // Answers the connection logged in (`database`, or the configuration database of an
  // equivalent session the login adopted); null when cancelled.
  virtual TQvDatabase* RunLoginDialog(TQvDatabase& database, ILoginSession* session, bool expert,
                                      bool configuration_login) = 0;
  // Prepares the configuration login's dialog for `host` (kept as the dialog's dispatch
  // object) and leaves it as the session's pending login dialog for the host to show.
  virtual void PrepareHostedLoginDialog(TQvDatabase& database, ILoginSession& session, IDispatch* host) = 0;
};

// The installed dialogs; null when the program has none.
ILoginDialogs* LoginDialogs();
// Installs (or, with null, removes) the dialogs; returns the ones before.
ILoginDialogs* SetLoginDialogs(ILoginDialogs* dialogs);

// The texts of the login's failures.
extern const char* const kInvalidLoginCredentials19;  // "Invalid login credentials. Unable to log in. (19)"
extern const char* const kServerNotConfirmed;         // "The server of this alias was not confirmed."

// Logs `database` in: builds its engine parameters (credentials by mode, trusted connection,
// the "BDE Settings" overrides), connects, runs the Personnel check in the program's own
// modes, stores the settings and, for the configuration database, initialises the session.
// Returns the connection to use: `database`, or the configuration database of an equivalent
// session the session attached to. A failure leaves `database` closed and not authenticated
// with LastLoginError set; with `show_messages` it is shown (EDBLoginCancelled never is).
TQvDatabase* Login(TQvDatabase& database, ILoginSession* session, bool show_messages, bool write_defaults,
                   ILoginDialog* dialog = nullptr);

// Selects the local alias `alias` for `database` (DatabaseType and SelectedDatabaseType
// dbtLocalAlias, its settings with credentials loaded); false when neither the session's
// alias list nor the registry knows it.
bool SelectLocalAlias(TQvDatabase& database, ILoginSession* session, const std::string& alias);

// Logs in through the local alias `alias`, silently, with the given credentials unless the
// stored ones are to be used. Raises EDatabaseError "Alias <alias> was not found." for an
// unknown alias. Returns the connection to use.
TQvDatabase* LoginByAlias(TQvDatabase& database, ILoginSession* session, const std::string& alias,
                          const std::string& user_name, const std::string& password, bool write_defaults,
                          bool use_stored_credentials);

// With the option "AutoStart" set: logs the default (or automatic-start alias) connection in
// without the dialog; when that fails the connection is set back to the registry defaults
// for the dialog that follows. Never follows an alias from outside to an unconfirmed server.
TQvDatabase* AutoStartLogin(TQvDatabase& database, ILoginSession* session, bool show_messages, bool write_defaults);

// The configuration database's login of a new session: by alias when one is given, else the
// automatic start; when that did not log in and the login is `interactive`, the installed
// login dialog (the alias preselected). With a `host` the dialog is only prepared and left
// pending on the session for the host, and the answer is null. The connection logged in when
// it is connected and authenticated, else null.
TQvDatabase* LoginConfigurationDatabase(TQvDatabase& config_database, ILoginSession* session, const std::string& alias,
                                        const std::string& user_name, const std::string& password, bool interactive,
                                        IDispatch* host = nullptr);

// Frees `database` now, or, while a login runs on it, when the outermost login call returns.
void ReleaseAfterLogin(std::unique_ptr<TQvDatabase> database);
// Whether a login is running on `database`.
bool LoginRunning(const TQvDatabase& database);

// The registry local aliases (value names of the "Local Alias" type key) without
// "DefaultServer" and without those whose key says they are local configurations (DBType 3)
// or has no DBType; names whose key does not open stay. Owned by the caller.
std::unique_ptr<TStringList> LocalAliasNames();

// What DatabaseAliasList lists: one or more of these, combined with |.
enum TAliasListFlag : int {
  alfQvAliases = 1,            // the "qv" engine aliases and the local aliases
  alfQvPersistentAliases = 2,  // the "qv" persistent engine aliases
  alfOpenDatabases = 4,        // the databases opened in this session that are no local, persistent or
                               // standard-driver aliases (takes the place of 1 and 2 for the engine's)
  alfLocalAliases = 8,         // the local aliases
};

// Sorted alias names without duplicates, owned by the caller; `flags` combines TAliasListFlag.
std::unique_ptr<TStringList> DatabaseAliasList(IConfigurationSession& session, int flags);

// Whether the engine reports the alias's driver as "STANDARD".
bool IsStandardAlias(IConfigurationSession& session, const std::string& alias);

// The login service the connection layer calls (installed with SetDatabaseLogin): it gives
// new connections the registry defaults and logs connections in by alias. `login_session`
// gives the login sequence what it needs of a session; may return null.
class TDatabaseLogin : public IDatabaseLogin {
public:
  using TSessionLookup = ILoginSession* (*)(IConfigurationSession* session);
  explicit TDatabaseLogin(TSessionLookup login_session) : login_session_(login_session) {}
  void SelectDefaultConnection(TQvDatabase& database) override;
  void LoginByAlias(IConfigurationSession& session, TQvDatabase& database, const std::string& alias) override;
  // Through the installed login dialogs; false without them.
  bool ShowLoginDialog(IConfigurationSession& session, TQvDatabase& database, bool expert) override;

private:
  TSessionLookup login_session_;
};

}  // namespace qv
