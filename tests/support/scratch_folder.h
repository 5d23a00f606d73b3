#pragma once
// A folder of a test's own, removed with everything in it when the test ends.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace qv::testing_support {

class TScratchFolder {
public:
  TScratchFolder() {
    std::string pattern = ::testing::TempDir() + "qv_test_XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  // The folder's path; empty when it could not be made.
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

}  // namespace qv::testing_support
