#pragma once
// The logic of the password change: the checks of what the user typed, the password rules of
// the system component's policy, storing a password in Personnel in the form of the
// connection's authentication mode, and the expiry check after a login. The dialog calls
// these; it shows the messages they give.

#include <functional>
#include <string>

namespace qv {

class IConfigurationSession;
class ILoginContext;
class TDatabase;

// The texts typed into the password change.
struct TPasswordEntries {
  std::string Login;
  std::string OldPassword;
  std::string NewPassword;
  std::string ReenteredPassword;
};

// The text that closes every list of refusals shown to the user.
extern const char* const kPleaseTryAgain;  // "Please try again."

// "5 hours, 30 minutes": the hours and minutes of a fraction of a day, seconds dropped.
std::string HoursAndMinutes(double days);

// The checks of the typed texts before the rules: the waiting time since the last change
// (MinDaysBeforeChange, by `database`'s server time; administrators need not wait), the
// re-entered password and the old password. An administrator changing another user's
// password passes at once with an empty or own old password and matching new entries.
// True when all pass; else `message` is every refusal (each ended by CR LF) followed by
// "Please try again.". `database` is the main database holding Personnel (null: no wait rule).
bool CheckEntries(ILoginContext& session, TDatabase* database, const TPasswordEntries& entries, std::string& message);

// The rules of the password policy for the new password; false without a system component.
// An administrator setting another user's password with an empty old password is subject to
// none. `message` as for CheckEntries.
bool CheckPasswordRules(ILoginContext& session, const std::string& old_password, const std::string& new_password,
                        const std::string& login, std::string& message);

// Where StoreUserPassword writes.
struct TPasswordStore {
  TDatabase* Database = nullptr;  // the database holding Personnel, connected
  bool UpperCaseNames = false;    // its dialect writes names in upper case (Oracle)
  int ActiveAuthentication = 3;   // the active database's mode (authQuorviaDES without one)
  // Gives the new password to the open connections of the session (each takes it when it
  // logs in as that user); may be empty.
  std::function<void(const std::string& login, const std::string& password)> UpdateConnections;
  // Tells the user a message box text (the too-long password); may be empty.
  std::function<void(const std::string& text)> ShowMessage;
};

// Stores `password` as the Personnel password of `login` in the form of the mode (crypt(3)
// hash for authQuorvia; "aes:" or DES form for authQuorviaDES and for an administrator
// storing another user's password), or as given without `update_dates` (lock reasons).
// With `update_dates` it also resets the failed attempts and sets the change and last-login
// dates (to force a change at the next login with `require_change`; to make the account
// inactive unless used within `login_within_days` days when that is above 0). True when the
// password was stored. A missing Personnel row, a value too long for the column or a
// database error leave the stored password and the session's as they were, report the
// problem and give false.
bool StoreUserPassword(ILoginContext& session, const std::string& login, const std::string& password,
                       int login_within_days, bool require_change, const TPasswordStore& target, bool update_dates);

// What the expiry check needs besides the session.
struct TPasswordExpiry {
  TDatabase* Database = nullptr;   // the main database holding Personnel
  bool TrustedConnection = false;  // of the configuration database
  std::string AuthenticatorName = "StdAuthenticator";
  // Shows the forced password change with its info text; raises EDBLoginCancelled when the
  // user cancels it.
  std::function<void(const std::string& info_text)> ForceChange;
  // Shows an information box.
  std::function<void(const std::string& text)> ShowInformation;
};

// The expiry check after a login of the modes authQuorvia and authQuorviaDES through the
// standard authenticator: forces a change when the password is older than
// MaxDaysPasswordValid (or was never changed), and warns in the last days before that.
// EDBLoginCancelled from the forced change propagates; other failures are reported as
// configuration errors and do not stop the login.
void CheckPasswordExpiry(ILoginContext& session, const TPasswordExpiry& expiry);

// The text of a forced change the user cancelled (raised as EDBLoginCancelled).
extern const char* const kMustChangePassword;  // "You must change your password before continuing."

// What the password change dialog works on besides the session.
struct TPasswordChangeTarget {
  TDatabase* Database = nullptr;  // the main database holding Personnel (the wait rule's clock)
  TPasswordStore Store;           // where the new password goes
};

// The target of a session's own password change: its main database in its dialect and mode,
// the other open databases of its engine session told the new password (UpdatePassword), and
// the program's message box for the too-long password.
TPasswordChangeTarget SessionPasswordChangeTarget(IConfigurationSession& session);

// The "Change Password" dialog as the GUI installs it.
class IPasswordChangeDialog {
public:
  virtual ~IPasswordChangeDialog() = default;
  // Shows the dialog until a valid new password is stored (true) or it is cancelled (false).
  // A `forced` change keeps the login fixed, shows `info_text` and raises EDBLoginCancelled
  // kMustChangePassword when cancelled.
  virtual bool Execute(ILoginContext& session, const TPasswordChangeTarget& target, bool forced,
                       const std::string& info_text) = 0;
};

// The installed dialog; null when the program has none.
IPasswordChangeDialog* PasswordChangeDialog();
// Installs (or, with null, removes) the dialog; returns the one before.
IPasswordChangeDialog* SetPasswordChangeDialog(IPasswordChangeDialog* dialog);

// The forced change of CheckPasswordExpiry (its ForceChange): the installed dialog, forced,
// with `info_text`. Raises EDBLoginCancelled kMustChangePassword when it is cancelled and
// when there is no dialog to show (the login cannot go on without the change); a change that
// failed otherwise (reported by the dialog) lets the login go on.
void ForcePasswordChange(ILoginContext& session, const TPasswordChangeTarget& target, const std::string& info_text);

}  // namespace qv
