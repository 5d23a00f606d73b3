// An event hook as the program runs it: ExecuteProcProtected of a one-line procedure (trace
// section, run context, modal state, the engine call), against Invoke of the procedure's
// script dispatch alone. Each is measured with no main window and with two main windows of
// about 200 widgets each, which every run disables and enables again.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

#include "script/host/ovra_environment.h"
#include "shell/modal_state.h"
#include "tests/shell/main_window_doubles.h"
#include "tests/support/offscreen_application.h"

namespace qv {
namespace {

constexpr int kRuns = 100000;

struct TWindows {
  testing_support::TTestMainWindowList list;
  std::vector<std::unique_ptr<testing_support::TTestMainWindow>> windows;
  explicit TWindows(bool with_windows) {
    if (!with_windows) return;
    testing_support::OffscreenApplication<QApplication>();
    for (int w = 0; w < 2; ++w) {
      auto window = std::make_unique<testing_support::TTestMainWindow>();
      QLayout* layout = window->layout() ? window->layout() : new QVBoxLayout(window.get());
      for (int i = 0; i < 200; ++i) layout->addWidget(new QLineEdit(window.get()));
      window->show();
      list.Windows.push_back(window.get());
      windows.push_back(std::move(window));
    }
    QCoreApplication::processEvents();
  }
};

struct TProcFixture {
  TOvraEnvironment* environment = new TOvraEnvironment(nullptr);
  TOvraProcObj* proc = NewOvraProc(environment, "Result := @1 + 1", "FieldCode", "", "", "", "");
  TProcFixture() { TOvraProcObj::Compile(proc); }
  ~TProcFixture() {
    TOvraProcObj::ReleaseProc(proc);
    environment->ReleaseEnvironment();
  }
};

void ExecuteProcProtectedRuns(benchmark::State& state) {
  TWindows windows(state.range(0) != 0);
  TProcFixture f;
  Variant result;
  TScriptCall call;
  call.event_name = "FieldCode";
  call.script_name = "field";
  call.args = {Variant(41)};
  call.result = &result;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) f.environment->ExecuteProcProtected(f.proc, call);
    benchmark::DoNotOptimize(result);
  }
  state.counters["runs"] = kRuns;
}

void ScriptDispatchInvokes(benchmark::State& state) {
  TWindows windows(state.range(0) != 0);
  TProcFixture f;
  IDispatch* dispatch = f.proc->Snippet()->GetDispatch();
  Variant arg(41);
  DISPPARAMS params;
  params.rgvarg = &arg;
  params.cArgs = 1;
  Variant result;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      EXCEPINFO info;
      dispatch->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &info, nullptr);
    }
    benchmark::DoNotOptimize(result);
  }
  state.counters["runs"] = kRuns;
}

BENCHMARK(ExecuteProcProtectedRuns)->Arg(0)->Arg(1)->ArgName("windows")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ScriptDispatchInvokes)->Arg(0)->Arg(1)->ArgName("windows")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qv
