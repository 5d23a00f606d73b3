// The program's start, from spawning qvdesk to its first show done, on the demo database with a
// silent automatic-start login; the anchor is a bare Qt program that opens the same SQLite file,
// reads one row and shows an empty window. Both are spawned in one run, in a scratch home made
// for the run (the demo set-up step writes the database, alias and login defaults there), with
// the offscreen platform. Each program writes the real-time clock at its first show into the
// state report; an iteration's time is that moment less the moment of the spawn.

#include <benchmark/benchmark.h>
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
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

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

  // Runs `arguments` in the scratch home to its end; its exit status.
  int Run(std::vector<std::string> arguments) const {
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = variables_;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

private:
  std::string root_;
  std::vector<std::string> variables_;
};

const TScratchHome& Home() {
  static const TScratchHome home = [] {
    TScratchHome made;
    if (made.Run({QV_DEMO_SETUP_PATH, QV_DEMO_DATA_DIR "/demo_config_sqlite.sql", "--auto-start"}) != 0 ||
        made.Run({QV_QVDESK_PATH, "/regserver"}) != 0)
      throw std::runtime_error("the demo set-up step failed");
    return made;
  }();
  return home;
}

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Spawns the program and answers the seconds from the spawn to the first show it reported.
void TimeFirstShow(benchmark::State& state, const std::vector<std::string>& arguments) {
  const TScratchHome& home = Home();
  for (auto _ : state) {
    fs::remove(home.Report());
    const std::int64_t spawned = NowUs();
    if (home.Run(arguments) != 0) {
      state.SkipWithError("the program did not end with status 0");
      return;
    }
    std::ifstream file(home.Report());
    std::stringstream text;
    text << file.rdbuf();
    const nlohmann::json report = nlohmann::json::parse(text.str(), nullptr, false);
    if (report.is_discarded() || !report.contains("reported_at_us")) {
      state.SkipWithError("no state report");
      return;
    }
    state.SetIterationTime(static_cast<double>(report["reported_at_us"].get<std::int64_t>() - spawned) / 1e6);
  }
}

void BM_QvdeskToFirstShow(benchmark::State& state) { TimeFirstShow(state, {QV_QVDESK_PATH}); }
void BM_BareQtAnchor(benchmark::State& state) { TimeFirstShow(state, {QV_ANCHOR_PATH, Home().Database()}); }

BENCHMARK(BM_BareQtAnchor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_QvdeskToFirstShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
