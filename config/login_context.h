#pragma once
// What the database login, the application login check and the password change need of a
// configuration session and of its system component: the password policy, the logged-in
// identity, the administrator test, the session's login name and its error report.
//
// The configuration session implements this; the database layer reads it and never keeps
// the reference past the call it was given to.

#include <string>

namespace qv {

// The password policy of the system component. A negative count switches its rule off
// where the rule says so (MinimumUpperChars < 0 with MinimumLowerChars > 0 counts letters of
// either case together).
struct TPasswordPolicy {
  int MinimumLength = 0;
  int MinimumLowerChars = 0;
  int MinimumUpperChars = 0;
  int MinimumSpecialChars = 0;
  bool CheckShift = false;      // refuse rotations of the login name and of its reverse
  int MinimumDifference = 0;    // positions in which the new password differs from the old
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

}  // namespace qv
