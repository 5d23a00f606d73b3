#pragma once
// The whole content of a file as bytes (empty when it cannot be read), for tests that compare
// what the program wrote.

#include <fstream>
#include <sstream>
#include <string>

namespace qv::testing_support {

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace qv::testing_support
