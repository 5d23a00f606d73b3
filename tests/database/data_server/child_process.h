#pragma once
// Runs one test of this test program in a process of its own: the program is started again
// with a filter for that test and the given environment variables, which tell the child test
// what to do (a child test skips itself when they are missing).

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace qv::testing_support {

// Starts the child; returns its process id (-1 when it could not be started).
inline pid_t StartChildTest(const std::string& test, const std::vector<std::pair<std::string, std::string>>& env) {
  char program[4096];
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) return -1;
  program[length] = '\0';
  const std::string filter = "--gtest_filter=" + test;
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
  char* args[] = {program, const_cast<char*>(filter.c_str()), nullptr};
  ::execv(program, args);
  ::_exit(127);
}

// The wait status of a child.
inline int WaitForChild(pid_t pid) {
  int status = 0;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

// The value of an environment variable of a child test; empty when it is not set.
inline std::string ChildSetting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace qv::testing_support
