#pragma once
// The exceptions of the login sequence.

#include "platform/rtl/exceptions.h"

namespace qv {

// The user cancelled a login or a password change the login demanded; ends the login
// without a message.
class EDBLoginCancelled : public Exception {
public:
  using Exception::Exception;
};

// The program's own login check refused the user; its text is shown as it stands.
class EQvAuthenticationProblem : public Exception {
public:
  using Exception::Exception;
};

// A refused user name or password of another authenticator.
class EAuthenticationProblem : public Exception {
public:
  using Exception::Exception;
};

}  // namespace qv
