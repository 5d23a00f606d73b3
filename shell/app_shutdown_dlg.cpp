/*
 * Runs a modal countdown that either ends the application or is stopped by Cancel. Execute starts
 * the timer and enters the modal loop; TimerTick fills the bar and then calls QuitBtnClick, while
 * the button, the keys and a window close all lead to CancelBtnClick. Both endings stop the timer
 * before they close the dialog. HideCancel shuts the cancel paths as well as the button, because
 * the key and close handlers test whether the button is hidden.
 */
#include "shell/app_shutdown_dlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "foundation/modal_message.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

constexpr int kCountdownSeconds = 15;

}  // namespace

TAppShutdownDlg::TAppShutdownDlg(IIdleDialogSession& session) : QDialog(nullptr), session_(session) {
  setObjectName(QStringLiteral("AppShutdownDlg"));
  setWindowTitle(QStringLiteral("Application is about to terminate"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
  setWindowModality(Qt::ApplicationModal);

  InfoLabel = new QLabel(this);
  InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
  InfoLabel->setTextFormat(Qt::PlainText);
  InfoLabel->setWordWrap(true);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, kCountdownSeconds);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(InfoLabel);
  layout->addWidget(ProgressBar);
  layout->addWidget(CancelBtn, 0, Qt::AlignHCenter);
  const QFontMetrics metrics(font());
  setMinimumWidth(metrics.averageCharWidth() * 60);

  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, [this] { TimerTick(); });

  SetText("The application is about to terminate because the session has been inactive for a period of " +
          MinutesPhrase(session_.IdleTimeoutShutdown()) +
          ". You have 15 seconds to press the cancel button to abort the termination process without any harm to "
          "your information.");
}

int TAppShutdownDlg::Execute() {
  timer_.start();
  QApplication::beep();
  TModalStateGuard modal(session_.MainWindow());
  // The text may have been replaced since construction, so the size is settled before the dialog
  // is placed.
  adjustSize();
  PlaceOverModalForm(this);
  return exec();
}

void TAppShutdownDlg::HideCancel() {
  CancelBtn->setDefault(false);
  CancelBtn->hide();
}

void TAppShutdownDlg::SetText(const std::string& text) { InfoLabel->setText(QString::fromStdString(text)); }

// With one tick a second the bar goes from 0 to 15 in 15 ticks; the sixteenth finds it full and
// quits.
void TAppShutdownDlg::TimerTick() {
  if (ProgressBar->value() >= ProgressBar->maximum())
    QuitBtnClick();
  else
    ProgressBar->setValue(ProgressBar->value() + 1);
}

void TAppShutdownDlg::QuitBtnClick() {
  timer_.stop();
  // This ends the modal loop, but Execute returns only after this handler has finished, so the
  // quit request goes out first.
  done(mrOk);
  QuitFromSessionWindow(session_.MainWindow());
}

void TAppShutdownDlg::CancelBtnClick() {
  timer_.stop();
  done(mrCancel);
}

void TAppShutdownDlg::keyPressEvent(QKeyEvent* event) {
  // Enter on the numeric keypad carries KeypadModifier, so that counts as unmodified too.
  const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
  const int key = event->key();
  if (plain && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
    if (!CancelBtn->isHidden()) CancelBtn->click();
    // Accepted even while Cancel is hidden, so that QDialog does not handle the key itself.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// QDialog calls this when the window is asked to close; with Cancel hidden nothing happens and the
// dialog stays open.
void TAppShutdownDlg::reject() {
  if (!CancelBtn->isHidden()) CancelBtn->click();
}

}  // namespace qv
