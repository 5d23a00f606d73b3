#include "database/aliases/gui/password_dlg_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace qv {

TPasswordDlgForm::TPasswordDlgForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Login Required");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(226, 132);

  Label1 = new QLabel("&Username:", this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label1->setGeometry(8, 12, 64, 21);
  UserName = new QLineEdit(this);
  UserName->setObjectName("UserName");
  UserName->setGeometry(80, 12, 136, 21);
  Label1->setBuddy(UserName);

  Label2 = new QLabel("&Password:", this);
  Label2->setObjectName("Label2");
  Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label2->setGeometry(8, 40, 64, 21);
  Password = new QLineEdit(this);
  Password->setObjectName("Password");
  Password->setEchoMode(QLineEdit::Password);
  Password->setGeometry(80, 40, 136, 21);
  Label2->setBuddy(Password);

  SavePassword = new QCheckBox("Remember password", this);
  SavePassword->setObjectName("SavePassword");
  SavePassword->setChecked(true);
  SavePassword->setGeometry(80, 68, 136, 17);

  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button1->setGeometry(60, 98, 75, 25);
  connect(Button1, &QPushButton::clicked, this, [this] { done(1); });
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(142, 98, 75, 25);
  connect(Button2, &QPushButton::clicked, this, [this] { done(2); });

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
  UserName->setFocus();
}

bool ShowPasswordPrompt(QWidget* window, TCredentialAnswer& answer) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
  TPasswordDlgForm form(window);
  if (form.exec() != 1) return false;
  answer.user_name = form.UserName->text().toStdString();
  answer.password = form.Password->text().toStdString();
  answer.remember = form.SavePassword->isChecked();
  return true;
}

void InstallPasswordPrompt() { SetDefaultCredentialPrompt(ShowPasswordPrompt); }

}  // namespace qv
