/*
 * Runs the login dialog modally for a login, or prepares one unshown for a host that shows it
 * later. A configuration login goes through PrepareConfigurationDialog and EndConfigurationDialog,
 * which set and clear the session's pending dialog and tell the hook of the current form, so the
 * two must stay paired on failure paths too. Without a QApplication neither entry point creates a
 * dialog.
 */
#include "database/login/gui/login_dialogs.h"

#include <QApplication>
#include <QPointer>

#include "database/connection/qv_database.h"
#include "database/login/gui/login_dlg.h"
#include "database/login/login_context.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "platform/rtl/installed_hook.h"

namespace qv {

namespace {

TInstalledHook<TCurrentLoginFormHook>& CurrentLoginForm() {
  static TInstalledHook<TCurrentLoginFormHook> hook;
  return hook;
}

// The hook is called through a local copy, so a hook that installs another one while it runs does
// not destroy itself.
void TellCurrentLoginForm(QWidget* form) {
  if (TCurrentLoginFormHook hook = CurrentLoginForm().Get()) hook(form);
}

bool HasGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// A dialog of the configuration login: the current login form and the session's pending
// dialog from its preparation until it ends.
void PrepareConfigurationDialog(TDatabaseLoginDlg& dialog, ILoginSession* session, IDispatch* host) {
  // InitializeFromDatabase comes after the hook was told and may throw, so a caller that catches
  // must still run EndConfigurationDialog.
  dialog.SetHost(host);
  TellCurrentLoginForm(&dialog);
  dialog.SetConfigurationLogin(true);
  dialog.InitializeFromDatabase();
  if (session) session->SetPendingLoginDialog(&dialog);
}

void EndConfigurationDialog(TDatabaseLoginDlg& dialog) {
  // The dialog's session is null once SessionGone ran, and the session may hold another dialog by
  // now; only this dialog's own entry is cleared.
  if (ILoginSession* session = dialog.Session(); session && session->PendingLoginDialog() == &dialog)
    session->SetPendingLoginDialog(nullptr);
  TellCurrentLoginForm(nullptr);
}

}  // namespace

std::string ServerConfirmationText(const TLoginAlias& alias) {
  std::string text = "The alias \"" + alias.Name + "\"";
  if (!alias.Source.empty()) text += " from " + alias.Source;
  text += " connects to the server \"" + alias.Server + "\"";
  if (!alias.Database.empty()) text += ", database \"" + alias.Database + "\"";
  return text + ".\r\nConnect to this server?";
}

bool TServerConfirmationBox::ConfirmServer(const TLoginAlias& alias) {
  return ModalMessageDlg(ServerConfirmationText(alias), mtConfirmation, mbYesNo) == mrYes;
}

TQvDatabase* TLoginDialogs::RunLoginDialog(TQvDatabase& database, ILoginSession* session, bool expert,
                                           bool configuration_login) {
  if (!HasGui()) return nullptr;
  TDatabaseLoginDlg dialog(session, database);
  TQvDatabase* result = nullptr;
  try {
    if (configuration_login) {
      PrepareConfigurationDialog(dialog, session, nullptr);
    } else {
      dialog.InitializeFromDatabase();
    }
    if (expert) dialog.ExpertMode();
    if (dialog.Execute()) {
      result = &dialog.Connection();
      if (configuration_login)
        IgnoreFailure("settings that cannot be stored leave the login as it is",
                      [&] { dialog.SaveLoginSettings(true); });
    }
  } catch (const std::exception&) {
    // The result reached so far stands.
    if (dialog.Connection().Connected() && dialog.Connection().Authenticated()) result = &dialog.Connection();
  }
  // Reached after an exception as well, because the handler above swallows it.
  if (configuration_login) EndConfigurationDialog(dialog);
  return result;
}

void TLoginDialogs::PrepareHostedLoginDialog(TQvDatabase& database, ILoginSession& session, IDispatch* host) {
  if (!HasGui()) return;
  auto* dialog = new TDatabaseLoginDlg(&session, database);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  try {
    PrepareConfigurationDialog(*dialog, &session, host);
  } catch (const std::exception&) {
    // The failure may have come before the pending dialog was set; the comparison in
    // EndConfigurationDialog covers that case.
    EndConfigurationDialog(*dialog);
    delete dialog;
    return;
  }
  // The dialog is also the context object of the connection, so the handler goes away with it.
  // Settings are stored only while the session still exists.
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog](int result) {
    if (result == QDialog::Accepted && dialog->Session())
      IgnoreFailure("settings that cannot be stored leave the login as it is",
                    [&] { dialog->SaveLoginSettings(true); });
    EndConfigurationDialog(*dialog);
  });
}

TCurrentLoginFormHook SetCurrentLoginFormHook(TCurrentLoginFormHook hook) {
  return CurrentLoginForm().Set(std::move(hook));
}

// Both objects are function-local statics, so the pointers given out stay valid after the return.
IServerConfirmation* InstallLoginDialogs() {
  static TLoginDialogs dialogs;
  static TServerConfirmationBox confirmation;
  SetLoginDialogs(&dialogs);
  return &confirmation;
}

}  // namespace qv
