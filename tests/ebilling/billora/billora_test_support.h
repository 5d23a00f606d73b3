#pragma once
// The situation of one billora test process: a scratch folder that is the current directory
// (where the bridge writes "logFile.txt") and the stand-in manager's control folder, the JDK the
// build used as JAVA_HOME, and client objects made through a server library's class factory.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ebilling/billora/billora.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/registry/registry.h"
#include "tests/support/scratch_folder.h"

namespace qv::test {

namespace fs = std::filesystem;

inline std::vector<std::string> LinesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class BilloraTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    fs::current_path(scratch_.Path());
    setenv("QV_FAKE_BILLORA_DIR", scratch_.Path().c_str(), 1);
    setenv("JAVA_HOME", QV_JDK_HOME, 1);
    unsetenv("CLASSPATH");
  }

  fs::path Folder() const { return scratch_.Path(); }
  // The bridge's log lines.
  std::vector<std::string> Log() const { return LinesOf(Folder() / "logFile.txt"); }
  // The stand-in manager's lines since the last ClearCalls.
  std::vector<std::string> Calls() const { return LinesOf(Folder() / "calls.txt"); }
  void ClearCalls() const { fs::remove(Folder() / "calls.txt"); }
  // What the manager's calls answer from now on.
  void ManagerAnswers(bool answer) const { std::ofstream(Folder() / "answer") << (answer ? "true" : "false"); }
  // The manager's next call of `method` throws.
  void ManagerThrowsIn(const std::string& method) const { std::ofstream(Folder() / "throw") << method; }

  // Names `runtime_lib` as the machine hive's Java runtime.
  static void SetRuntimeLib(const std::string& runtime_lib) {
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey("\\SOFTWARE\\JavaSoft\\Java Runtime Environment", true));
    machine.WriteString("CurrentVersion", "1.8");
    ASSERT_TRUE(machine.OpenKey("\\SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.8", true));
    machine.WriteString("RuntimeLib", runtime_lib);
  }

  // A new client object made by the class factory of the server library `library`.
  static ComPtr<::billora_tlb::IBilloraClient> NewClient(const char* library = QV_FAKE_BILLORA_LIBRARY) {
    void* module = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    ComPtr<::billora_tlb::IBilloraClient> client;
    if (!module) return client;
    auto get_class_object = reinterpret_cast<DllGetClassObjectProc>(dlsym(module, "DllGetClassObject"));
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(get_class_object(::billora_tlb::CLSID_BilloraClient, IClassFactory::kIID, factory.PutVoid()), S_OK);
    if (factory) {
      EXPECT_EQ(factory->CreateInstance(nullptr, ::billora_tlb::IBilloraClient::kIID, client.PutVoid()), S_OK);
    }
    return client;
  }

private:
  testing_support::TScratchFolder scratch_;
};

}  // namespace qv::test
