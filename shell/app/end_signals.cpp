#include "shell/app/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <memory>

namespace qv::app {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
// How often a modal window that stays open is asked again, 100 ms apart.
constexpr int kModalCloseTries = 50;

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_requested{false};

struct TEndListener {
  std::unique_ptr<QSocketNotifier> notifier;
  std::function<void()> end;
};

TEndListener& Listener() {
  static TEndListener listener;
  return listener;
}

// Async-signal-safe: a byte into the pipe at the first signal, the end of the process at the
// second.
void OnEndSignal(int number) {
  if (g_requested.exchange(true)) _exit(128 + number);
  const int saved = errno;
  const char byte = static_cast<char>(number);
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

// Cancels the modal window that is open, a dialog by rejecting it.
void CancelModal(QWidget& modal) {
  if (auto* dialog = qobject_cast<QDialog*>(&modal))
    dialog->reject();
  else
    modal.close();
}

// Runs the exit with every question it raises cancelled as it shows, then ends the event loop:
// a signal ends the program whatever the exit's questions would have kept open.
void ExitCancellingItsQuestions(const std::function<void()>& exit) {
  QTimer canceller;
  canceller.setInterval(100);
  QObject::connect(&canceller, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) CancelModal(*modal);
  });
  canceller.start();
  exit();
  canceller.stop();
  QCoreApplication::exit(0);
}

void CloseModalsThenExit(std::function<void()> exit, int tries_left) {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (tries_left <= 0) return;  // it will not close: a second signal ends the process
    CancelModal(*modal);
    // The modal window's own loop returns first; then the next one, or the exit.
    QTimer::singleShot(tries_left == kModalCloseTries ? 0 : 100,
                       [exit = std::move(exit), tries_left] { CloseModalsThenExit(exit, tries_left - 1); });
    return;
  }
  ExitCancellingItsQuestions(exit);
}

}  // namespace

void InstallEndSignals(std::function<void()> end) {
  TEndListener& listener = Listener();
  if (listener.notifier) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
  listener.end = std::move(end);
  listener.notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(listener.notifier.get(), &QSocketNotifier::activated, [] {
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {}
    if (Listener().end) Listener().end();
  });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : kEndSignals) ::sigaction(number, &action, nullptr);
}

void RemoveEndSignals() {
  TEndListener& listener = Listener();
  if (!listener.notifier) return;
  for (const int number : kEndSignals) ::signal(number, SIG_DFL);
  listener.notifier.reset();
  listener.end = nullptr;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
  g_requested = false;
}

void EndAsFileExit(std::function<void()> exit) { CloseModalsThenExit(std::move(exit), kModalCloseTries); }

}  // namespace qv::app
