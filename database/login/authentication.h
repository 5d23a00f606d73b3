#pragma once
// Application authentication: the check of a user against the Personnel table with its
// failed-attempt limit, expiry, inactivity and disabled rules.

#include <string>

#include "database/connection/connection_kinds.h"

namespace qv {

class ILoginContext;
class TDatabase;

// The texts written as a locked user's password, and shown by the password change.
extern const char* const kLockTooManyAttempts;  // "*Too Many Attempts*"
extern const char* const kLockLoginExpired;     // "*Login Expired*"
extern const char* const kLockLoginInactive;    // "*Login Inactive*"
extern const char* const kLockAccountDisabled;  // "*Account Disabled*"

// The configuration error's text before the message of a failed Personnel access.
extern const char* const kPersonnelFailurePrefix;

// What the Personnel check needs of the connection that has just opened.
struct TApplicationLogin {
  std::string Username;  // as the user typed it; compared in lower case
  std::string Password;
  TAuthentication Authentication = authQuorviaDES;
  // The data database holding Personnel and ComponentProperty, connected.
  TDatabase* DataDatabase = nullptr;
  // The data database's dialect writes table and column names in upper case (Oracle).
  bool UpperCaseNames = false;
};

// The Personnel check of a direct connection in the modes authQuorvia, authQuorviaDES and
// authQuorviaNetwork: true when the user may go on. authQuorviaNetwork passes without
// reading anything. Otherwise the password is compared with the stored value (in constant
// time), the failed-attempt count is kept, and a lock condition (too many attempts, expired,
// inactive, disabled) fails the check and replaces the stored password by the lock's text.
// In authQuorviaDES the session's login name becomes the user name. Dates are the server's.
// Never raises: a database failure fails the check and is reported as a configuration error
// of the session; `failure` (when given) then gets the database's own text of it, and stays
// empty when the check refused the user.
bool CheckApplicationLogin(const TApplicationLogin& login, ILoginContext& session, std::string* failure = nullptr);

// Personnel table and column names as the dialect writes them.
std::string PersonnelName(const char* name, bool upper_case);

}  // namespace qv
