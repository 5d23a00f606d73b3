#pragma once
// TPasswordChangeForm: the "Change Password" dialog of users whose passwords the program keeps
// itself. It checks what was typed and the password policy (database/login/password_change.h),
// shows every refusal in one box and stores the new password. An administrator may set
// another user's password and ask for a change at that user's next login.

#include <QDialog>
#include <string>

#include "database/login/password_change.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace qv {

class ILoginContext;

class TPasswordChangeForm : public QDialog {
public:
  // A form for `session`'s user that stores into `target`; the session outlives it.
  TPasswordChangeForm(QWidget* owner, ILoginContext& session, TPasswordChangeTarget target);

  // Shows the dialog, inside the modal state of every main window, until it is confirmed with
  // valid entries that were stored (true) or cancelled (false). Cancelling a forced change
  // raises EDBLoginCancelled kMustChangePassword; any other failure ends with false.
  bool Execute();
  // The info text above the fields; the info panel shows only for a non-empty text.
  void SetInfoText(const std::string& text);
  // The change is demanded by the login: the login stays fixed and Cancel refuses the login.
  void SetForced(bool forced) { forced_ = forced; }
  bool Forced() const { return forced_; }
  // Stores `password` for `login` with the options of the administrator's panel.
  bool SavePassword(const std::string& login, const std::string& password);

  QWidget* InfoPanel;
  QLabel* InfoLabel;
  QWidget* LoginPanel;
  QLineEdit* eLogin;
  QLineEdit* eOldPassword;
  QLineEdit* eNewPassword;
  QLineEdit* eReenterPassword;
  QWidget* RequirePasswordChangePanel;
  QCheckBox* cbRequirePasswordChange;
  QCheckBox* cbLoginWithin;
  QSpinBox* udLoginWithin;
  QLabel* DaysLabel;
  QWidget* ButtonPanel;
  QPushButton* OKButton;
  QPushButton* CancelButton;

private:
  void FormCreate();
  void eLoginChange();
  void eLoginWithinChange();
  void cbLoginWithinClick();
  // Stacks the visible panels from the top and fits the client height to the button panel.
  void FitHeight();

  ILoginContext& session_;
  TPasswordChangeTarget target_;
  bool forced_ = false;
};

// The form behind IPasswordChangeDialog; InstallPasswordChangeForm makes it the program's.
class TPasswordChangeDialog : public IPasswordChangeDialog {
public:
  bool Execute(ILoginContext& session, const TPasswordChangeTarget& target, bool forced,
               const std::string& info_text) override;
};
void InstallPasswordChangeForm();

}  // namespace qv
