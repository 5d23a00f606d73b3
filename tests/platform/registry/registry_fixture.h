#pragma once
// The fixture of the registry tests: every test gets hives of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv {

// Points the registry to a fresh folder of the test's own, below the scratch folder the test
// launcher gives (or a temporary one when the binary is run by hand).
class Registry : public testing::Test {
protected:
  void SetUp() override {
    const char* given = std::getenv("QUORVIA_REGISTRY_DIR");
    if (given && *given) {
      saved_ = given;
    } else {
      char pattern[] = "/tmp/qvregistry.XXXXXX";
      ASSERT_NE(::mkdtemp(pattern), nullptr);
      saved_ = pattern;
      owned_ = true;
    }
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = saved_ + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ::setenv("QUORVIA_REGISTRY_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (owned_) {
      std::filesystem::remove_all(saved_);
      ::unsetenv("QUORVIA_REGISTRY_DIR");
    } else {
      ::setenv("QUORVIA_REGISTRY_DIR", saved_.c_str(), 1);
    }
  }

  std::string UserFile() const { return dir_ + "/user.reg"; }
  std::string MachineFile() const { return dir_ + "/machine.reg"; }

  std::string saved_;
  std::string dir_;
  bool owned_ = false;
};

}  // namespace qv
