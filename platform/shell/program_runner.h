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
  // A child that is still running then is left running (kTimedOut).
  virtual TRunResult Run(const std::vector<std::string>& arguments, int timeout_seconds) = 0;
};

// The runner that starts real processes.
IProgramRunner& SystemProgramRunner();

// The absolute path of the executable `name` on PATH (or `name` itself when it holds a "/" and
// is executable); empty when there is none.
std::string FindProgram(const std::string& name);

}  // namespace qv::desktop
