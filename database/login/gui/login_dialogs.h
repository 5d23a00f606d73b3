#pragma once
// The login's GUI as the program installs it at start-up: the login dialog behind the login
// (ILoginDialogs), the question that confirms the server of an alias from outside, and the
// login form the accessibility layer is told about.

#include <functional>

#include "database/login/login.h"
#include "database/login/login_aliases.h"

class QWidget;

namespace qv {

class TDatabaseLoginDlg;

// Asks "Connect to the server ...?" as a Yes/No box naming the alias, its server and database
// and where it came from (all as plain text); true for Yes.
class TServerConfirmationBox : public IServerConfirmation {
public:
  bool ConfirmServer(const TLoginAlias& alias) override;
};
// The question's text for `alias`.
std::string ServerConfirmationText(const TLoginAlias& alias);

class TLoginDialogs : public ILoginDialogs {
public:
  TQvDatabase* RunLoginDialog(TQvDatabase& database, ILoginSession* session, bool expert,
                              bool configuration_login) override;
  void PrepareHostedLoginDialog(TQvDatabase& database, ILoginSession& session, IDispatch* host) override;
};

// Told of the configuration login's dialog while it is the current login form (null when it
// ends); the accessibility layer installs one. A dialog handed to a host has its host set when
// it is told. Returns the one before.
using TCurrentLoginFormHook = std::function<void(QWidget* form)>;
TCurrentLoginFormHook SetCurrentLoginFormHook(TCurrentLoginFormHook hook);

// Installs the login dialogs behind the login (SetLoginDialogs) and returns the server
// confirmation the sessions are to use (owned by the installation; lives till the process
// ends).
IServerConfirmation* InstallLoginDialogs();

}  // namespace qv
