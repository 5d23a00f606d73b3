#include "platform/com/main_thread_port.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QThread>
#include <map>
#include <mutex>
#include <utility>

namespace qv::main_thread_port {

namespace {

QEvent::Type CallEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// A posted call. Whether it runs or is dropped unrun (its receiver deleted, the queue cleared),
// its destruction releases the waiting caller.
class TCallEvent final : public QEvent {
public:
  TCallEvent(TCall* call, QSemaphore* done, bool* ran) : QEvent(CallEventType()), call_(call), done_(done), ran_(ran) {}
  TCallEvent(const TCallEvent&) = delete;
  TCallEvent& operator=(const TCallEvent&) = delete;
  ~TCallEvent() override { done_->release(); }
  void Run() {
    call_->Run();
    *ran_ = true;
  }

private:
  TCall* call_;
  QSemaphore* done_;
  bool* ran_;
};

// The receiver of posted calls, living on the main thread.
class TPort final : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() != CallEventType()) return QObject::event(e);
    static_cast<TCallEvent*>(e)->Run();
    return true;
  }
  std::map<int, QSocketNotifier*> watched;  // children of the port
};

struct TState {
  std::mutex mutex;
  const QCoreApplication* app = nullptr;  // the application the port serves
  TPort* port = nullptr;
  bool ended = false;
  // The descriptors to watch, kept across application objects: a socket opened while one
  // application object existed (or before any) is watched by every later one too.
  std::map<int, std::function<void()>> sockets;
};

TState& State() {
  static TState* state = new TState;  // outlives every static destructor that may still call
  return *state;
}

// Called on the main thread when the loop ends (gone false) or the application object goes
// (gone true): refuses new calls and deletes the port, which drops (and so releases) every call
// still queued.
void End(const QCoreApplication* app, bool gone) {
  TState& s = State();
  TPort* port = nullptr;
  {
    std::lock_guard lock(s.mutex);
    if (s.app != app) return;
    s.ended = true;
    port = std::exchange(s.port, nullptr);
    if (gone) s.app = nullptr;  // a later application object may be made at the same address
  }
  delete port;
}

// Watches `fd` through a notifier that is a child of `port` (main thread only).
void AddNotifier(TPort* port, int fd, std::function<void()> on_ready) {
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, port);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [on_ready = std::move(on_ready)] { on_ready(); });
  if (QSocketNotifier* replaced = std::exchange(port->watched[fd], notifier)) replaced->deleteLater();
}

// Every application object gets its port as it is made (or, for a library loaded later, as the
// library is loaded), so that the end of its loop is seen even when no call came before it.
// The port watches every socket still registered.
void StartPort() {
  QCoreApplication* app = QCoreApplication::instance();
  auto* port = new TPort;
  port->moveToThread(app->thread());
  TPort* replaced = nullptr;
  std::map<int, std::function<void()>> sockets;
  {
    TState& s = State();
    std::lock_guard lock(s.mutex);
    s.app = app;
    s.ended = false;
    replaced = std::exchange(s.port, port);
    sockets = s.sockets;
  }
  delete replaced;
  for (auto& [fd, on_ready] : sockets) AddNotifier(port, fd, std::move(on_ready));
  QObject::connect(app, &QCoreApplication::aboutToQuit, [app] { End(app, false); });
  QObject::connect(app, &QObject::destroyed, [app] { End(app, true); });
}

// The port of `app`; null once its loop has ended. Called under the lock.
TPort* PortOf(const QCoreApplication* app) {
  const TState& s = State();
  return s.app == app && !s.ended ? s.port : nullptr;
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartPort)

TDelivery RunOnMain(TCall& call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return TDelivery::kNoApplication;
  if (QThread::currentThread() == app->thread()) {
    call.Run();
    return TDelivery::kRan;
  }
  QSemaphore done;
  bool ran = false;  // written by the main thread before it releases `done`
  {
    TState& s = State();
    std::lock_guard lock(s.mutex);
    TPort* port = PortOf(app);
    if (!port) return TDelivery::kEnded;
    QCoreApplication::postEvent(port, new TCallEvent(&call, &done, &ran));
  }
  done.acquire();
  return ran ? TDelivery::kRan : TDelivery::kEnded;
}

bool IsMainThread() noexcept {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void WaitServing(const std::atomic<bool>& done, bool exclude_user_input) {
  if (!IsMainThread()) {
    done.wait(false, std::memory_order_acquire);
    return;
  }
  QEventLoop::ProcessEventsFlags flags = QEventLoop::WaitForMoreEvents;
  if (exclude_user_input) flags |= QEventLoop::ExcludeUserInputEvents;
  while (!done.load(std::memory_order_acquire)) QCoreApplication::processEvents(flags);
}

bool HasApplication() noexcept { return QCoreApplication::instance() != nullptr; }

void ServePosted() {
  if (!IsMainThread()) return;
  TPort* port = nullptr;
  {
    TState& s = State();
    std::lock_guard lock(s.mutex);
    port = PortOf(QCoreApplication::instance());
  }
  if (port) QCoreApplication::sendPostedEvents(port, CallEventType());
}

void WatchSocket(int fd, std::function<void()> on_ready) {
  const bool has_application = HasApplication();
  if (has_application && !IsMainThread()) return;
  TPort* port = nullptr;
  {
    TState& s = State();
    std::lock_guard lock(s.mutex);
    s.sockets[fd] = on_ready;
    if (has_application) port = PortOf(QCoreApplication::instance());
  }
  if (port) AddNotifier(port, fd, std::move(on_ready));
}

void UnwatchSocket(int fd) {
  const bool main_thread = IsMainThread();
  TPort* port = nullptr;
  {
    TState& s = State();
    std::lock_guard lock(s.mutex);
    s.sockets.erase(fd);
    if (main_thread) port = PortOf(QCoreApplication::instance());
  }
  if (!port) return;
  auto it = port->watched.find(fd);
  if (it == port->watched.end()) return;
  // The notifier may be the one whose signal is running now: it goes once that has returned.
  it->second->setEnabled(false);
  it->second->deleteLater();
  port->watched.erase(it);
}

void Wake(std::atomic<bool>& done) noexcept {
  done.store(true, std::memory_order_release);
  done.notify_all();
  if (const QCoreApplication* app = QCoreApplication::instance()) {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread())) dispatcher->wakeUp();
  }
}

}  // namespace qv::main_thread_port
