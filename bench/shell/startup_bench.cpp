// The program's start, from spawning qvdesk to its first show done, on the demo database with a
// silent automatic-start login; the anchor is a bare Qt program that opens the same SQLite file,
// reads one row and shows an empty window. Both are spawned in one run, in a scratch home made
// for the run (the demo set-up step writes the database, alias and login defaults there), with
// the offscreen platform. Each program writes the real-time clock at its first show into the
// state report; an iteration's time is that moment less the moment of the spawn.
// BM_QvdeskToFirstShow times the program and the anchor in turns and reports the ratio of their
// medians (ratio_bare_qt). The run is unattended: the scratch home turns the Tip of the Day off,
// and a program that has not ended within kRunLimitSeconds is killed and the benchmark fails
// with a message saying so.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/support/interleaved_times.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Where the program keeps its Tip of the Day setting ("ShowTips"), as shell/app names it.
constexpr const char* kTipOfTheDayKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Tip of the Day";

// How long one run of a program may take before it is taken as hanging.
constexpr int kRunLimitSeconds = 60;

// How a spawned program ended.
struct TRunEnd {
  int status = -1;         // the exit status, 128 + the signal's number, or -1: not started
  bool timed_out = false;  // killed after kRunLimitSeconds
};

// The scratch home of the run, removed at exit.
class TScratchHome {
public:
  TScratchHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvbench.XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
    root_ = pattern;
    for (const char* folder : {"config", "data", "run", "registry", "tmp"})
      fs::create_directories(root_ + "/" + folder);
    fs::permissions(root_ + "/run", fs::perms::owner_all);
    variables_ = {"HOME=" + root_,
                  "XDG_CONFIG_HOME=" + root_ + "/config",
                  "XDG_DATA_HOME=" + root_ + "/data",
                  "XDG_RUNTIME_DIR=" + root_ + "/run",
                  "QUORVIA_REGISTRY_DIR=" + root_ + "/registry",
                  "TMPDIR=" + root_ + "/tmp",
                  "QT_QPA_PLATFORM=offscreen",
                  "QV_STATE_REPORT=" + Report(),
                  "QV_STATE_REPORT_EXIT=1"};
    if (const char* path = std::getenv("PATH")) variables_.push_back(std::string("PATH=") + path);
  }
  ~TScratchHome() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string Report() const { return root_ + "/tmp/report.json"; }
  std::string Database() const { return root_ + "/data/quorvia/demo/quorvia.db"; }

  // The demo home's settings for a run nobody watches: no Tip of the Day waiting for a reader.
  void TurnTipsOff() const {
    ::setenv("QUORVIA_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);
    qv::TRegistry registry;
    if (!registry.OpenKey(kTipOfTheDayKey, true)) throw std::runtime_error("the registry cannot be written");
    registry.WriteBool("ShowTips", false);
  }

  // Runs `arguments` in the scratch home to its end, killing it after kRunLimitSeconds.
  TRunEnd Run(std::vector<std::string> arguments) const {
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = variables_;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunLimitSeconds);
    TRunEnd end;
    int status = 0;
    for (;;) {
      const pid_t ended = ::waitpid(pid, &status, WNOHANG);
      if (ended == pid) break;
      if (ended < 0) return end;
      if (std::chrono::steady_clock::now() >= deadline) {
        end.timed_out = true;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return end;
  }

private:
  std::string root_;
  std::vector<std::string> variables_;
};

const TScratchHome& Home() {
  static const TScratchHome home = [] {
    TScratchHome made;
    if (made.Run({QV_DEMO_SETUP_PATH, QV_DEMO_DATA_DIR "/demo_config_sqlite.sql", "--auto-start"}).status != 0 ||
        made.Run({QV_QVDESK_PATH, "/regserver"}).status != 0)
      throw std::runtime_error("the demo set-up step failed");
    made.TurnTipsOff();
    return made;
  }();
  return home;
}

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Spawns the program and answers the milliseconds from the spawn to the first show it reported;
// a failure is set on `state` and answers a negative time.
double TimeFirstShow(benchmark::State& state, const std::vector<std::string>& arguments) {
  const TScratchHome& home = Home();
  fs::remove(home.Report());
  const std::int64_t spawned = NowUs();
  const TRunEnd end = home.Run(arguments);
  if (end.timed_out) {
    state.SkipWithError((arguments.front() + " did not end within " + std::to_string(kRunLimitSeconds) +
                         " s and was killed: a window waiting for a person, or a hang")
                            .c_str());
    return -1;
  }
  if (end.status != 0) {
    state.SkipWithError((arguments.front() + " ended with status " + std::to_string(end.status)).c_str());
    return -1;
  }
  std::ifstream file(home.Report());
  std::stringstream text;
  text << file.rdbuf();
  const nlohmann::json report = nlohmann::json::parse(text.str(), nullptr, false);
  if (report.is_discarded() || !report.contains("reported_at_us")) {
    state.SkipWithError((arguments.front() + " wrote no state report").c_str());
    return -1;
  }
  return static_cast<double>(report["reported_at_us"].get<std::int64_t>() - spawned) / 1e3;
}

std::vector<std::string> Qvdesk() { return {QV_QVDESK_PATH}; }
std::vector<std::string> Anchor() { return {QV_ANCHOR_PATH, Home().Database()}; }

void BM_BareQtAnchor(benchmark::State& state) {
  for (auto _ : state) {
    const double ms = TimeFirstShow(state, Anchor());
    if (ms < 0) return;
    state.SetIterationTime(ms / 1e3);
  }
}

// The program and the anchor in turns, so that a busy machine slows both alike.
void BM_QvdeskToFirstShow(benchmark::State& state) {
  qv::testing_support::TInterleavedTimes times;
  for (auto _ : state) {
    const double anchor = TimeFirstShow(state, Anchor());
    if (anchor < 0) return;
    const double qvdesk = TimeFirstShow(state, Qvdesk());
    if (qvdesk < 0) return;
    times.Add("bare_qt", anchor);
    times.Add("qvdesk", qvdesk);
    state.SetIterationTime(qvdesk / 1e3);
  }
  times.Report(state, "qvdesk", {"bare_qt"});
}

BENCHMARK(BM_BareQtAnchor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_QvdeskToFirstShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
