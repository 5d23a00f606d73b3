#include "shell/shutdown_warning_dlg.h"

#include <QApplication>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

constexpr int kShowSeconds = 15;
constexpr long long kMsPerDay = 24LL * 60 * 60 * 1000;

QPointer<TShutdownWarningDlg>& Instance() {
  static QPointer<TShutdownWarningDlg> instance;
  return instance;
}

void FreeInstance() { delete Instance().data(); }

}  // namespace

TShutdownWarningDlg::TShutdownWarningDlg() : QDialog(nullptr) {
  setObjectName(QStringLiteral("ShutdownWarningDlg"));
  setWindowTitle(QStringLiteral("Notice of intent to shutdown"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
  lWarning = new QLabel(this);
  lWarning->setObjectName(QStringLiteral("lWarning"));
  lWarning->setTextFormat(Qt::PlainText);
  lWarning->setWordWrap(true);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, kShowSeconds);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  CloseBtn = new QPushButton(QStringLiteral("Close"), this);
  CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
  CloseBtn->setDefault(true);
  connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lWarning);
  layout->addWidget(ProgressBar);
  layout->addWidget(CloseBtn, 0, Qt::AlignHCenter);
  const QFontMetrics metrics(font());
  setMinimumWidth(metrics.averageCharWidth() * 45);
}

void TShutdownWarningDlg::Schedule() {
  if (warning_running_) return;
  double d = ShutdownStart - CurrentTime;
  if (d < 0) d += 1;
  long long ms = std::llround((d - std::floor(d)) * kMsPerDay) % kMsPerDay;
  const int h = static_cast<int>(ms / 3600000);
  const int m = static_cast<int>(ms / 60000 % 60);
  const int s = static_cast<int>(ms / 1000 % 60);
  ms %= 1000;
  int a = 0;
  // Exactly 15 minutes (and some seconds) left still takes the 15-minute warning.
  if (h >= 1 || m >= 15)
    a = 15;
  else if (m >= 5)
    a = 5;
  else if (m >= 1)
    a = 1;
  else
    return;
  SetMinutes(a);
  if (!warning_timer_) {
    warning_timer_ = std::make_unique<QTimer>();
    warning_timer_->setTimerType(Qt::CoarseTimer);
    QObject::connect(warning_timer_.get(), &QTimer::timeout, this, [this] { WarningTimerFired(); });
  }
  warning_timer_->setInterval(static_cast<int>((h * 3600LL + m * 60LL + s - a * 60LL) * 1000 + ms));
  warning_timer_->start();
  warning_running_ = true;
}

void TShutdownWarningDlg::SetMinutes(int minutes) {
  Minutes = minutes;
  lWarning->setText(QStringLiteral("The system is going down in %1 minutes! Please save your work and log off "
                                   "now.\r\n\r\n You can press the close button to hide this dialog or allow the "
                                   "dialog to disappear quietly.")
                        .arg(minutes));
}

void TShutdownWarningDlg::WarningTimerFired() {
  if (warning_timer_) {
    if (Minutes == 15)
      warning_timer_->setInterval(600000);
    else if (Minutes == 5)
      warning_timer_->setInterval(240000);
    else
      warning_timer_->stop();  // the last warning: still counts as planned
  }
  show();
}

void TShutdownWarningDlg::TimerTick() {
  if (ProgressBar->value() >= ProgressBar->maximum())
    hide();
  else
    ProgressBar->setValue(ProgressBar->value() + 1);
}

void TShutdownWarningDlg::CloseBtnClick() { hide(); }

void TShutdownWarningDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  ProgressBar->setValue(0);
  show_timer_ = std::make_unique<QTimer>();
  show_timer_->setInterval(1000);
  QObject::connect(show_timer_.get(), &QTimer::timeout, this, [this] { TimerTick(); });
  show_timer_->start();
  QApplication::beep();
  raise();
  activateWindow();
}

void TShutdownWarningDlg::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (event->spontaneous() || !show_timer_) return;
  // The timer may be the one whose tick hides the window: let it go once the tick is over.
  show_timer_.release()->deleteLater();
  if (Minutes == 15)
    SetMinutes(5);
  else if (Minutes == 5)
    SetMinutes(1);
  else if (Minutes == 1)
    SetMinutes(0);
}

TShutdownWarningDlg& GetShutdownWarningDlg() {
  QPointer<TShutdownWarningDlg>& instance = Instance();
  if (!instance) {
    instance = new TShutdownWarningDlg;
    qAddPostRoutine(FreeInstance);
  }
  return *instance;
}

}  // namespace qv
