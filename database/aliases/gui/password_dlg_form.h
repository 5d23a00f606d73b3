#pragma once
// TPasswordDlgForm: the "Login Required" prompt in which the user types the credentials a web
// server asks for while a file downloads. The downloader (database/aliases/downloader.h) has no
// GUI of its own: a GUI process installs this form as its default prompt at start-up.

#include <QDialog>

#include "database/aliases/downloader.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class TPasswordDlgForm : public QDialog {
public:
  explicit TPasswordDlgForm(QWidget* parent = nullptr);

  QLabel* Label1;
  QLineEdit* UserName;
  QLabel* Label2;
  QLineEdit* Password;
  QCheckBox* SavePassword;
  QPushButton* Button1;
  QPushButton* Button2;
};

// Shows the prompt modally over `window`; true with the typed answer after OK, false after
// Cancel, and false without showing anything in a process that has no GUI application.
bool ShowPasswordPrompt(QWidget* window, TCredentialAnswer& answer);

// Makes ShowPasswordPrompt the prompt of every downloader that has none of its own
// (SetDefaultCredentialPrompt).
void InstallPasswordPrompt();

}  // namespace qv
