/*
 * Gives an idle user the choice to keep the session, log on again or quit, in one modal dialog
 * with two pages. Execute starts a one-second timer whose ticks fill the bar; once it is full, the
 * next tick calls ShowLogonPage, which stops the timer and minimises the notebook windows. From
 * there an accepted OK or a Quit ends the dialog, and Enter, Esc and close requests become clicks
 * on the current page's buttons. no_password_needed_, read once in the constructor, decides the
 * texts, the visible fields and how OK is checked, while locked_ leaves Quit as the way out.
 */
#include "shell/login_timeout_dlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "foundation/modal_message.h"
#include "platform/crypto/crypto.h"
#include "platform/messages/messages.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

constexpr int kCountdownSeconds = 15;
constexpr int kDefaultMaxFailedAttempts = 5;

QLabel* WrappedLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  // Plain text keeps Qt from reading markup into the composed texts, which include the
  // application's name.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QString ApplicationTitle() { return QGuiApplication::applicationDisplayName(); }

// The fresh TMessage only serves the call; whatever a handler writes into it is dropped.
void SendSessionMessage(IModalMainWindow* window, int n) {
  TMessage message;
  DispatchSessionMessage(window, n, message);
}

}  // namespace

TLoginTimeoutDlg::TLoginTimeoutDlg(IIdleDialogSession& session) : QDialog(nullptr), session_(session) {
  setObjectName(QStringLiteral("LoginTimeoutDlg"));
  setWindowTitle(QStringLiteral("About to logoff"));
  // CustomizeWindowHint with just the title hint leaves out the close button, so the page's own
  // buttons are the visible ways out.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
  setWindowModality(Qt::ApplicationModal);

  PageControl = new QStackedWidget(this);
  tsAboutToClose = new QWidget(PageControl);
  tsAboutToClose->setObjectName(QStringLiteral("tsAboutToClose"));
  tsLogonPlease = new QWidget(PageControl);
  tsLogonPlease->setObjectName(QStringLiteral("tsLogonPlease"));
  PageControl->addWidget(tsAboutToClose);
  PageControl->addWidget(tsLogonPlease);

  InfoLabel = WrappedLabel(tsAboutToClose, "InfoLabel");
  ProgressBar = new QProgressBar(tsAboutToClose);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, kCountdownSeconds);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), tsAboutToClose);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setDefault(true);
  auto* info_layout = new QVBoxLayout(tsAboutToClose);
  info_layout->addWidget(InfoLabel);
  info_layout->addWidget(ProgressBar);
  info_layout->addWidget(CancelBtn, 0, Qt::AlignHCenter);

  LogonLabel = WrappedLabel(tsLogonPlease, "LogonLabel");
  lPassword = new QLabel(QStringLiteral("Enter your &password:"), tsLogonPlease);
  lPassword->setObjectName(QStringLiteral("lPassword"));
  ePassword = new QLineEdit(tsLogonPlease);
  ePassword->setObjectName(QStringLiteral("ePassword"));
  ePassword->setEchoMode(QLineEdit::Password);
  UseAsteriskPasswordCharacter(ePassword);
  lPassword->setBuddy(ePassword);
  OkayBtn = new QPushButton(QStringLiteral("OK"), tsLogonPlease);
  OkayBtn->setObjectName(QStringLiteral("OkayBtn"));
  QuitBtn = new QPushButton(QStringLiteral("Quit"), tsLogonPlease);
  QuitBtn->setObjectName(QStringLiteral("QuitBtn"));
  ErrorLabel = WrappedLabel(tsLogonPlease, "ErrorLabel");
  QPalette error_palette = ErrorLabel->palette();
  error_palette.setColor(QPalette::WindowText, Qt::red);
  ErrorLabel->setPalette(error_palette);
  auto* password_row = new QHBoxLayout;
  password_row->addWidget(lPassword);
  password_row->addWidget(ePassword, 1);
  logon_buttons_ = new QHBoxLayout;
  logon_buttons_->addStretch(1);
  logon_buttons_->addWidget(OkayBtn);
  logon_buttons_->addWidget(QuitBtn);
  auto* logon_layout = new QVBoxLayout(tsLogonPlease);
  logon_layout->addWidget(LogonLabel);
  logon_layout->addLayout(password_row);
  logon_layout->addWidget(ErrorLabel);
  logon_layout->addLayout(logon_buttons_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl);
  const QFontMetrics metrics(font());
  setMinimumWidth(metrics.averageCharWidth() * 60);

  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(OkayBtn, &QPushButton::clicked, this, [this] { OkayBtnClick(); });
  connect(QuitBtn, &QPushButton::clicked, this, [this] { QuitBtnClick(); });
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, [this] { TimerTick(); });

  PageControl->setCurrentWidget(tsAboutToClose);
  // The log-on text depends on whether a password is needed, so ask before composing it.
  no_password_needed_ = session_.OpenConfigurationAutoStarted();
  UpdateTexts(false);
}

// Only the quoted period changes; the countdown and the log-on steps are the same in both
// variants.
void TLoginTimeoutDlg::SetShutdownVariant() { UpdateTexts(true); }

// Rebuilds both labels from scratch, so it may run again, but no_password_needed_ must be set
// first. A timeout of 1 reads "1 minute", one of 10 reads "10 minutes".
void TLoginTimeoutDlg::UpdateTexts(bool shutdown_variant) {
  const int n = shutdown_variant ? session_.IdleTimeoutShutdown() : session_.IdleTimeoutLogin();
  const std::string period = MinutesPhrase(n);
  InfoLabel->setText(QString::fromStdString(
      "The application will log off from all open databases because the session has been inactive for a period of " +
      period + " unless the cancel button is pressed."));
  LogonLabel->setText(
      QString::fromStdString(
          "The application has logged off from all open databases because the session has been inactive for a "
          "period of " +
          period +
          (no_password_needed_ ? ". Please press the okay button to continue using "
                               : ". Please enter your password to continue using ")) +
      ApplicationTitle() + QStringLiteral(" or press Quit to exit the application."));
}

// The bar, the failure count and the lock get their starting values only at construction, so each
// showing needs a new dialog.
int TLoginTimeoutDlg::Execute() {
  timer_.start();
  QApplication::beep();
  // The guard lives until exec returns, so the window's modal state spans the whole nested event
  // loop, which also delivers the timer's ticks.
  TModalStateGuard modal(session_.MainWindow());
  adjustSize();
  PlaceOverModalForm(this);
  raise();
  activateWindow();
  return exec();
}

void TLoginTimeoutDlg::TimerTick() {
  // With a maximum of 15, the fifteenth tick fills the bar and the sixteenth turns the page, so
  // the full bar stays visible for a second.
  if (ProgressBar->value() >= ProgressBar->maximum())
    ShowLogonPage();
  else
    ProgressBar->setValue(ProgressBar->value() + 1);
}

void TLoginTimeoutDlg::ShowLogonPage() {
  // Without this stop the bar would stay full and each further tick would come back here and
  // minimise the notebooks again.
  timer_.stop();
  if (no_password_needed_) {
    lPassword->hide();
    ePassword->hide();
  }
  PageControl->setCurrentWidget(tsLogonPlease);
  // Keeps the highlighted default button in step with PageDefaultButton, which decides what Enter
  // presses.
  CancelBtn->setDefault(false);
  OkayBtn->setDefault(true);
  setWindowTitle(QStringLiteral("Please logon..."));
  if (!no_password_needed_) ePassword->setFocus(Qt::OtherFocusReason);
  SendSessionMessage(session_.MainWindow(), kSessionMinimizeNotebooks);
}

// Sends no restore message, because the notebooks are minimised only once the log-on page appears.
void TLoginTimeoutDlg::CancelBtnClick() {
  timer_.stop();
  done(mrCancel);
}

// Returns the same mrCancel as the Cancel button, so the result alone does not tell the two apart;
// the window's quitting mark does. The terminate message is only posted, so it is handled after
// this click has returned.
void TLoginTimeoutDlg::QuitBtnClick() {
  timer_.stop();
  done(mrCancel);
  QuitFromSessionWindow(session_.MainWindow());
}

void TLoginTimeoutDlg::OkayBtnClick() {
  // The button is hidden once locked, but this method is public and can still be called directly.
  if (locked_) return;
  // Here the click itself is the log-on: no attempt is counted and the shutdown check, which
  // belongs to the password path, is not run.
  if (no_password_needed_) {
    done(mrOk);
    SendSessionMessage(session_.MainWindow(), kSessionRestoreNotebooks);
    return;
  }
  int allowed = session_.MaxFailedAttempts();
  if (allowed == 0) allowed = kDefaultMaxFailedAttempts;
  const std::string typed = ePassword->text().toStdString();
  // An empty entry never matches, also when the login left the password empty.
  if (!typed.empty() && SameSecret(typed, session_.Password())) {
    done(mrOk);
    SendSessionMessage(session_.MainWindow(), kSessionRestoreNotebooks);
    CheckSystemShutdown(session_);
    return;
  }
  ++failed_attempts_;
  const QString count = QStringLiteral(" (%1)").arg(failed_attempts_);
  // The count already includes this failure. With a limit of 5, failures 1 to 4 show the plain
  // error and the fifth locks the dialog; with -1 it never locks.
  if (allowed == -1 || failed_attempts_ < allowed) {
    ErrorLabel->setText(QStringLiteral("The password you have entered was incorrect.") + count);
  } else {
    locked_ = true;
    OkayBtn->setDefault(false);
    // Taking the button out of the layout does not hide it, hence the separate hide. The second
    // stretch then centres Quit between two equal ones.
    logon_buttons_->removeWidget(OkayBtn);
    OkayBtn->hide();
    logon_buttons_->addStretch(1);
    QuitBtn->setDefault(true);
    ePassword->setEnabled(false);
    lPassword->setEnabled(false);
    ErrorLabel->setText(QStringLiteral("There have been excessive attempts to log on again. Please press quit to "
                                       "terminate ") +
                        ApplicationTitle() + QLatin1Char('.') + count);
    // Together with the beep below, locking sounds three times and an ordinary mistake once.
    QApplication::beep();
    QApplication::beep();
  }
  QApplication::beep();
}

QPushButton* TLoginTimeoutDlg::PageDefaultButton() const {
  if (PageControl->currentWidget() == tsAboutToClose) return CancelBtn;
  return locked_ ? QuitBtn : OkayBtn;
}

QPushButton* TLoginTimeoutDlg::PageCancelButton() const {
  return PageControl->currentWidget() == tsAboutToClose ? CancelBtn : QuitBtn;
}

void TLoginTimeoutDlg::keyPressEvent(QKeyEvent* event) {
  // Enter on the numeric keypad arrives with KeypadModifier, so that one is let through; other
  // combinations, such as Ctrl+Enter, go to QDialog.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Escape) {
      PageCancelButton()->click();
      event->accept();
      return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      PageDefaultButton()->click();
      event->accept();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

// QDialog calls this for a close request too, so closing takes the same path as the button: Cancel
// on the first page, Quit on the second.
void TLoginTimeoutDlg::reject() { PageCancelButton()->click(); }

}  // namespace qv
