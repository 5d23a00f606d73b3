#pragma once
// What the database login, the application login check and the password change need of a
// configuration session and of its system component: the password policy, the logged-in
// identity, the administrator test, the session's login name and its error report.
//
// The configuration session implements this; the database layer reads it and never keeps
// the reference past the call it was given to.

#include <string>
#include <vector>

namespace qv {

class ILoginAliases;
class ILoginDialog;
class IServerConfirmation;
class TQvDatabase;

// The password policy of the system component. A negative count switches its rule off
// where the rule says so (MinimumUpperChars < 0 with MinimumLowerChars > 0 counts letters of
// either case together).
struct TPasswordPolicy {
  int MinimumLength = 0;
  int MinimumLowerChars = 0;
  int MinimumUpperChars = 0;
  int MinimumSpecialChars = 0;
  bool CheckShift = false;    // refuse rotations of the login name and of its reverse
  int MinimumDifference = 0;  // positions in which the new password differs from the old
  double MinDaysBeforeChange = 0;
  double MaxDaysPasswordValid = 0;
  double MaxDaysInactive = 0;
};

class ILoginContext {
public:
  virtual ~ILoginContext() = default;

  // Whether the session has its system component yet (it is built after the first login);
  // without one the policy, identity and administrator answers below are not to be used.
  virtual bool HasSystemComponent() const = 0;
  // The system component's password policy.
  virtual TPasswordPolicy PasswordPolicy() const = 0;
  // The system component's logged-in user (lower case) and that user's password.
  virtual std::string UserName() const = 0;
  virtual void SetUserName(const std::string& name) = 0;
  virtual std::string Password() const = 0;
  virtual void SetPassword(const std::string& password) = 0;
  // The system component's authentication mode (the numbers of TAuthentication).
  virtual int Authentication() const = 0;
  // Whether the logged-in user belongs to the administrators' group.
  virtual bool IsAdministrator() const = 0;

  // The login name of the session, which keys its settings and names its sessions.
  virtual std::string LoginName() const = 0;
  virtual void SetLoginName(const std::string& name) = 0;

  // Reports a configuration problem of the session (ReportConfigurationError); never raises.
  virtual void ReportConfigurationError(const std::string& message) = 0;
};

// What the login sequence needs besides: the session's databases and alias list, the places
// the login writes to, and the user interface it reports through.
class ILoginSession : public ILoginContext {
public:
  // Whether `database` is the session's configuration database.
  virtual bool IsConfigurationDatabase(const TQvDatabase& database) const = 0;
  // The session's alias list; null when it has none.
  virtual ILoginAliases* Aliases() = 0;
  // Asks the user to confirm the server of an alias from outside; null: no one can confirm
  // (such aliases are then never connected).
  virtual IServerConfirmation* ServerConfirmation() = 0;

  // The components configuration takes the local configuration of the connection.
  virtual void SetLocalConfiguration(const std::string& path, const std::string& ovra_path, bool use) = 0;
  // The local cache paths the session uses now, and whether it uses them.
  virtual bool UsesLocalConfiguration(std::string& path, std::string& ovra_path) const = 0;
  // The session's registry key, and its URL and alias (configuration database only).
  virtual void SetRegistryKey(const std::string& key) = 0;
  virtual void SetURLAndAlias(const std::string& url, const std::string& alias) = 0;
  // The configuration database of an equivalent open session (same URL, alias and user) the
  // session attached to; null when there is none.
  virtual TQvDatabase* AttachEquivalentSession() = 0;
  // Loads the templates and builds the system component after the configuration
  // database logged in; raises on failure.
  virtual void InitializeConfigurationDB() = 0;
  // Tells the application to end (a configuration that cannot start).
  virtual void TerminateApplication() = 0;
  // Writes the session's local configuration cache files from what it loaded (the login
  // dialog's "Make Local").
  virtual void WriteLocalCacheFiles() = 0;

  // The configuration login's dialog while it is prepared or shown; null when none. Not owned:
  // the dialog clears it before it goes.
  virtual ILoginDialog* PendingLoginDialog() const = 0;
  virtual void SetPendingLoginDialog(ILoginDialog* dialog) = 0;

  // The program's error box with `text`.
  virtual void ShowLoginError(const std::string& text) = 0;
  // The engine error dialog: a heading line and one line per engine error message.
  virtual void ShowEngineErrors(const std::vector<std::string>& lines) = 0;
};

}  // namespace qv
