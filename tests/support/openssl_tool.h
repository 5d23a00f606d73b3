#pragma once
// Runs the openssl command-line tool, so that tests can check our cipher and digest bytes
// against a separate program.

#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <string>

#include "tests/support/scratch_folder.h"

namespace qv::testing_support {

// The standard output of "openssl <arguments>" with `input` as its standard input; the
// arguments are the test's own fixed text. Fails the test (and gives "") when the tool cannot run or fails.
inline std::string RunOpenssl(const std::string& arguments, const std::string& input) {
  TScratchFolder folder;
  if (folder.Path().empty()) {
    ADD_FAILURE() << "no scratch folder";
    return {};
  }
  const std::string in = folder.Path() + "/input";
  std::ofstream(in, std::ios::binary) << input;
  const std::string command = "openssl " + arguments + " < '" + in + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run: " << command;
    return {};
  }
  std::string output;
  char buffer[4096];
  std::size_t count;
  while ((count = ::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  int status = ::pclose(pipe);
  if (status != 0) {
    ADD_FAILURE() << "failed (" << status << "): " << command;
    return {};
  }
  return output;
}

}  // namespace qv::testing_support
