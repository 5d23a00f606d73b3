#include "database/login/gui/password_change_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QValidator>
#include <algorithm>

#include "database/login/login_context.h"
#include "database/login/login_errors.h"
#include "foundation/modal_message.h"
#include "foundation/modal_prompt.h"
#include "foundation/trace_service.h"

namespace qv {

namespace {

constexpr int kWidth = 279;

// Turns what is typed into lower case, as the login field takes only lower-case characters.
class TLowerCaseValidator : public QValidator {
public:
  using QValidator::QValidator;
  State validate(QString& input, int& /*position*/) const override {
    input = input.toLower();
    return Acceptable;
  }
};

QLabel* BoldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QLineEdit* Edit(QWidget* parent, const char* name, bool masked) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  if (masked) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

}  // namespace

TPasswordChangeForm::TPasswordChangeForm(QWidget* owner, ILoginContext& session, TPasswordChangeTarget target)
    : QDialog(owner), session_(session), target_(std::move(target)) {
  setObjectName("PasswordChangeForm");
  setWindowTitle("Change Password");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

  InfoPanel = new QWidget(this);
  InfoPanel->setObjectName("InfoPanel");
  InfoLabel = new QLabel(
      "It has been ??? days since you last changed your password. You are required to change it now.", InfoPanel);
  InfoLabel->setObjectName("InfoLabel");
  InfoLabel->setTextFormat(Qt::PlainText);
  InfoLabel->setWordWrap(true);
  InfoLabel->setGeometry(8, 6, kWidth - 16, 40);
  InfoPanel->resize(kWidth, 52);

  LoginPanel = new QWidget(this);
  LoginPanel->setObjectName("LoginPanel");
  const char* captions[] = {"&Login:", "&Old Password:", "&New Password:", "&Re-Enter Password:"};
  eLogin = Edit(LoginPanel, "eLogin", false);
  eLogin->setValidator(new TLowerCaseValidator(eLogin));
  eLogin->setReadOnly(true);
  eOldPassword = Edit(LoginPanel, "eOldPassword", true);
  eNewPassword = Edit(LoginPanel, "eNewPassword", true);
  eReenterPassword = Edit(LoginPanel, "eReenterPassword", true);
  QLineEdit* edits[] = {eLogin, eOldPassword, eNewPassword, eReenterPassword};
  // The labels' column is as wide as the widest caption needs in the font shown (at least 125).
  QLabel* labels[4] = {};
  int label_width = 125;
  for (int i = 0; i < 4; ++i) {
    labels[i] = BoldLabel(captions[i], LoginPanel);
    label_width = std::max(label_width, labels[i]->sizeHint().width());
  }
  for (int i = 0; i < 4; ++i) {
    labels[i]->setGeometry(8, 8 + i * 28, label_width, 21);
    labels[i]->setBuddy(edits[i]);
    edits[i]->setGeometry(13 + label_width, 8 + i * 28, kWidth - 21 - label_width, 21);
  }
  LoginPanel->resize(kWidth, 120);

  RequirePasswordChangePanel = new QWidget(this);
  RequirePasswordChangePanel->setObjectName("RequirePasswordChangePanel");
  cbRequirePasswordChange = new QCheckBox("Require &password change at next login", RequirePasswordChangePanel);
  cbRequirePasswordChange->setObjectName("cbRequirePasswordChange");
  cbRequirePasswordChange->setChecked(true);
  cbRequirePasswordChange->setGeometry(8, 4, kWidth - 16, 19);
  cbLoginWithin = new QCheckBox("&User must login within", RequirePasswordChangePanel);
  cbLoginWithin->setObjectName("cbLoginWithin");
  cbLoginWithin->setChecked(true);
  cbLoginWithin->setGeometry(8, 30, 150, 19);
  udLoginWithin = new QSpinBox(RequirePasswordChangePanel);
  udLoginWithin->setObjectName("udLoginWithin");
  udLoginWithin->setRange(1, 99);
  udLoginWithin->setValue(3);
  udLoginWithin->setGeometry(160, 28, 50, 22);
  DaysLabel = new QLabel("&day", RequirePasswordChangePanel);
  DaysLabel->setObjectName("DaysLabel");
  DaysLabel->setTextFormat(Qt::PlainText);
  DaysLabel->setBuddy(udLoginWithin);
  DaysLabel->setGeometry(216, 30, 55, 19);
  RequirePasswordChangePanel->resize(kWidth, 56);
  RequirePasswordChangePanel->hide();

  ButtonPanel = new QWidget(this);
  ButtonPanel->setObjectName("ButtonPanel");
  OKButton = new QPushButton("OK", ButtonPanel);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  OKButton->setGeometry(kWidth - 170, 8, 75, 25);
  CancelButton = new QPushButton("Cancel", ButtonPanel);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(kWidth - 87, 8, 75, 25);
  ButtonPanel->resize(kWidth, 41);

  connect(OKButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(eLogin, &QLineEdit::textChanged, this, [this] { eLoginChange(); });
  connect(udLoginWithin, &QSpinBox::textChanged, this, [this] { eLoginWithinChange(); });
  connect(cbLoginWithin, &QCheckBox::toggled, this, [this] { cbLoginWithinClick(); });

  FormCreate();
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

void TPasswordChangeForm::FormCreate() { SetInfoText({}); }

void TPasswordChangeForm::SetInfoText(const std::string& text) {
  InfoLabel->setText(QString::fromStdString(text));
  InfoPanel->setVisible(!text.empty());
  FitHeight();
}

void TPasswordChangeForm::FitHeight() {
  int top = 0;
  for (QWidget* panel : {InfoPanel, LoginPanel, RequirePasswordChangePanel, ButtonPanel}) {
    if (panel->isHidden()) continue;
    panel->move(0, top);
    top += panel->height();
  }
  setFixedSize(kWidth, top);
}

void TPasswordChangeForm::eLoginChange() {
  if (eLogin->isReadOnly()) return;
  RequirePasswordChangePanel->setVisible(!eLogin->text().isEmpty());
  FitHeight();
}

void TPasswordChangeForm::eLoginWithinChange() {
  const QString text = udLoginWithin->cleanText();
  DaysLabel->setText(text.isEmpty() ? "&day(s)" : text == "1" ? "&day" : "&days");
}

void TPasswordChangeForm::cbLoginWithinClick() { udLoginWithin->setEnabled(cbLoginWithin->isChecked()); }

bool TPasswordChangeForm::SavePassword(const std::string& login, const std::string& password) {
  // Asked of the panel itself: the form is hidden again once its loop has ended.
  const bool panel = !RequirePasswordChangePanel->isHidden();
  int days = 0;
  if (panel && cbLoginWithin->isEnabled() && cbLoginWithin->isChecked()) {
    bool number = false;
    days = udLoginWithin->cleanText().toInt(&number);
    if (!number) days = 0;
  }
  const bool require_change = panel && cbRequirePasswordChange->isChecked();
  return StoreUserPassword(session_, login, password, days, require_change, target_.Store, true);
}

bool TPasswordChangeForm::Execute() {
  const bool fixed_login = forced_ || !session_.HasSystemComponent() || !session_.IsAdministrator();
  eLogin->setText(QString::fromStdString(session_.UserName()));
  eLogin->setReadOnly(fixed_login);
  eLogin->setEnabled(!fixed_login);
  try {
    for (;;) {
      int result = QDialog::Rejected;
      {
        TModalScope modal;
        result = exec();
      }
      if (result != QDialog::Accepted) {
        if (forced_) throw EDBLoginCancelled(kMustChangePassword);
        return false;
      }
      TPasswordEntries entries;
      entries.Login = eLogin->text().toStdString();
      entries.OldPassword = eOldPassword->text().toStdString();
      entries.NewPassword = eNewPassword->text().toStdString();
      entries.ReenteredPassword = eReenterPassword->text().toStdString();
      std::string message;
      if (!CheckEntries(session_, target_.Database, entries, message) ||
          !CheckPasswordRules(session_, entries.OldPassword, entries.NewPassword, entries.Login, message)) {
        if (!message.empty()) ModalMessageDlg(message, mtError, MsgDlgButton(mbOK));
        continue;
      }
      if (SavePassword(entries.Login, entries.NewPassword)) return true;
    }
  } catch (const EDBLoginCancelled&) {
    throw;
  } catch (const std::exception& e) {
    TraceException(std::string("TPasswordChangeForm.Execute: ") + e.what());
    return false;
  }
}

bool TPasswordChangeDialog::Execute(ILoginContext& session, const TPasswordChangeTarget& target, bool forced,
                                    const std::string& info_text) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    if (forced) throw EDBLoginCancelled(kMustChangePassword);
    return false;
  }
  TPasswordChangeForm form(QApplication::activeWindow(), session, target);
  form.SetForced(forced);
  form.SetInfoText(info_text);
  return form.Execute();
}

void InstallPasswordChangeForm() {
  static TPasswordChangeDialog dialog;
  SetPasswordChangeDialog(&dialog);
}

}  // namespace qv
