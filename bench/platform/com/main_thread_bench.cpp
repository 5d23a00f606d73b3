// A call posted to the main thread from another thread (RunOnMainThread) against Qt's own
// blocking queued call of the same functor.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <future>
#include <thread>

#include "platform/com/main_thread.h"

namespace qv {
namespace {

// The "main" thread of these benchmarks runs an application's event loop; the benchmark's own
// thread is the caller.
class TServingThread {
public:
  TServingThread() {
    std::promise<QCoreApplication*> started;
    auto app_ready = started.get_future();
    thread_ = std::thread([&started] {
      int argc = 1;
      char name[] = "bench";
      char* argv[] = {name, nullptr};
      QCoreApplication app(argc, argv);
      started.set_value(&app);
      QCoreApplication::exec();
    });
    app_ = app_ready.get();
  }
  TServingThread(const TServingThread&) = delete;
  TServingThread& operator=(const TServingThread&) = delete;
  ~TServingThread() {
    QMetaObject::invokeMethod(app_, &QCoreApplication::quit, Qt::QueuedConnection);
    thread_.join();
  }
  QCoreApplication* App() const { return app_; }

private:
  std::thread thread_;
  QCoreApplication* app_ = nullptr;
};

void BM_MainThreadCall_RunOnMainThread(benchmark::State& state) {
  TServingThread serving;
  int counter = 0;
  for (auto _ : state) RunOnMainThread([&] { ++counter; });
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_MainThreadCall_RunOnMainThread)->UseRealTime();

void BM_MainThreadCall_BlockingQueuedConnection(benchmark::State& state) {
  TServingThread serving;
  int counter = 0;
  for (auto _ : state)
    QMetaObject::invokeMethod(
        serving.App(), [&] { ++counter; }, Qt::BlockingQueuedConnection);
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_MainThreadCall_BlockingQueuedConnection)->UseRealTime();

}  // namespace
}  // namespace qv
