#include "script/host/error_report.h"

#include <QApplication>
#include <QThread>
#include <atomic>
#include <mutex>

#include "foundation/gui/debug_log.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"

namespace qv {
namespace {

std::atomic<bool> g_application_ended{false};
std::atomic<QCoreApplication*> g_watched{nullptr};

void MarkApplicationEnded() {
  g_watched = nullptr;
  g_application_ended = true;
}

// True once the application object that the program ran with has been destroyed.
bool ApplicationGone() { return g_application_ended && !QCoreApplication::instance(); }

QApplication* GuiApplicationOnThisThread() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || QCoreApplication::closingDown() || QThread::currentThread() != app->thread()) return nullptr;
  return app;
}

class TErrorReport : public IProgramErrorSink {
public:
  ~TErrorReport() override { Uninstall(); }

  void Install() {
    if (QCoreApplication::instance()) WatchApplication();
    SetProgramErrorSink(this);
  }

  void Uninstall() {
    IProgramErrorSink* current = SetProgramErrorSink(nullptr);
    if (current != this) SetProgramErrorSink(current);
    if (GuiApplicationOnThisThread()) TDebugLog::DestroyInstance();
  }

  void SetClosingQuery(std::function<bool(TQvConfiguration*)> query) {
    std::lock_guard lock(mutex_);
    closing_query_ = std::move(query);
  }

  bool AcceptsReport(TQvConfiguration* session) override {
    if (ApplicationGone()) return false;
    std::function<bool(TQvConfiguration*)> query;
    {
      std::lock_guard lock(mutex_);
      query = closing_query_;
    }
    return !(query && query(session));
  }

  void Display(const std::string& message) override {
    if (!GuiApplicationOnThisThread()) {
      WriteProgramErrorToStderr(message);
      return;
    }
    WatchApplication();
    const ITraceService* trace = Debugging();
    const bool may_show = !(trace && trace->DontShowDebugLog());
    TDebugLog* window = TDebugLog::CreateInstance();
    if (!may_show) return;
    window->ShowInactive();
    window->AddLine(message);
    window->Flash();
  }

private:
  void WatchApplication() {
    // Registered again for every application object, since each runs its own routines once.
    if (QCoreApplication* app = QCoreApplication::instance(); app && app != g_watched) {
      g_watched = app;
      g_application_ended = false;
      qAddPostRoutine(&MarkApplicationEnded);
    }
  }

  std::mutex mutex_;
  std::function<bool(TQvConfiguration*)> closing_query_;
};

TErrorReport g_report;

}  // namespace

void InstallErrorReport() { g_report.Install(); }

void UninstallErrorReport() { g_report.Uninstall(); }

void SetSessionClosingQuery(std::function<bool(TQvConfiguration*)> query) {
  g_report.SetClosingQuery(std::move(query));
}

}  // namespace qv
