#pragma once
// Running a helper program of the desktop (the association tools, the program's own
// registration run) as a child process without a shell, and waiting for it a bounded time.

#include <string>
#include <vector>

namespace qv::desktop {

enum class TRunOutcome { kExited, kNotStarted, kTimedOut };

struct TRunResult {
  TRunOutcome outcome = TRunOutcome::kNotStarted;
  int exit_code = -1;  // the exit status when kExited (128 + signal number for a killed child)
};

class IProgramRunner {
public:
  virtual ~IProgramRunner() = default;
  // Runs arguments[0] (an absolute path, or a name looked up on PATH) with the rest as its
  // arguments, with standard input from /dev/null, and waits at most `timeout_seconds` for it.
  // A child that is still running then is left running (kTimedOut) and is reaped when it ends.
  virtual TRunResult Run(const std::vector<std::string>& arguments, int timeout_seconds) = 0;
  // Run, with what the child writes to its standard output collected into `output` (at most
  // 64 KiB; the rest is read and dropped). A runner that cannot collect output answers
  // kNotStarted.
  virtual TRunResult RunForOutput(const std::vector<std::string>& arguments, int timeout_seconds, std::string& output) {
    (void)arguments;
    (void)timeout_seconds;
    output.clear();
    return {};
  }
};

// The runner that starts real processes.
IProgramRunner& SystemProgramRunner();

// Reaps the child `pid` when it ends, so that a child nobody waits for leaves no zombie; returns
// at once.
void ReapWhenDone(int pid);

// The absolute path of the executable `name` on PATH (or `name` itself when it holds a "/" and
// is executable); empty when there is none.
std::string FindProgram(const std::string& name);

}  // namespace qv::desktop
