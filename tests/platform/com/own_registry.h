#pragma once
// Tests of one executable run as parallel processes over the same scratch home: each test that
// writes the classes root gets a registry folder of its own (the registry reads its folder
// from the environment at every call).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv::testing_support {

inline void UseOwnRegistry() {
  static const std::string base = [] {
    const char* dir = std::getenv("QUORVIA_REGISTRY_DIR");
    return std::string(dir ? dir : "/tmp/qv-registry");
  }();
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string dir = base + "/" + test->test_suite_name() + "." + test->name();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  setenv("QUORVIA_REGISTRY_DIR", dir.c_str(), 1);
}

}  // namespace qv::testing_support
