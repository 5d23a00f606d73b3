// The hand-over between two real processes: this test process plays the running instance (its
// connection application object and shell service are the program's own), and the qvdesk
// program is started beside it with the arguments the desktop or a user would give.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "config/session_list.h"
#include "platform/com/activation.h"
#include "platform/com/moniker.h"
#include "platform/com/remote_objects.h"
#include "platform/com/start_mode.h"
#include "platform/registry/registry.h"
#include "platform/shell/desktop_registration.h"
#include "platform/shell/program_runner.h"
#include "shell/app/connection_app.h"
#include "shell/app/qvdesk_shell.h"
#include "shell/app/shell_system.h"
#include "shell/app/start_up.h"
#include "tests/shell/app/app_doubles.h"
#include "tests/support/gui_application.h"

extern char** environ;

namespace qv::app {
namespace {

using testing_support::TRecordingWindows;

constexpr const char* kQvdesk = QV_QVDESK_PATH;

class Handover : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    // The program is registered once, as an installation does.
    const desktop::TRunResult registered = desktop::SystemProgramRunner().Run({kQvdesk, "/regserver"}, 60);
    ASSERT_EQ(registered.outcome, desktop::TRunOutcome::kExited);
    ASSERT_EQ(registered.exit_code, 0);
  }
  void TearDown() override {
    for (pid_t pid : started_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    RevokeShellSystem();
    RevokeConnectionApp();
    SetProgramArguments({});
    ResetStandaloneStart();
  }

  // This process as the running instance, reachable by the others.
  void BecomeRunningInstance() {
    SetProgramArguments({"/automation"});
    ResetStandaloneStart();
    GetConnectionApp();
    ASSERT_EQ(RegisterShellSystem(), S_OK);
  }

  pid_t Start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), kQvdesk);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, kQvdesk, nullptr, nullptr, argv.data(), environ), 0);
    started_.push_back(pid);
    return pid;
  }

  // Serves this process's objects until `pid` ends; its exit status, or -1 after 30 seconds.
  int ServeUntilExit(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(started_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      remote_objects::ServeFor(20);
    }
    return -1;
  }

  std::vector<pid_t> started_;
};

TEST_F(Handover, AnAutomationStartHandsItsArgumentsToTheRunningInstance) {
  BecomeRunningInstance();
  TRecordingWindows windows(1);
  EXPECT_EQ(ServeUntilExit(Start({"/automation", "t.qvs"})), 0);
  ASSERT_EQ(windows.opened.size(), 1u);
  EXPECT_EQ(windows.opened[0].second, std::vector<std::string>{"t.qvs"});

  EXPECT_EQ(ServeUntilExit(Start({"/automation"})), 0);
  EXPECT_EQ(ServeUntilExit(Start({"qvi://server/alias", "/automation"})), 0);
  ASSERT_EQ(windows.created.size(), 2u);
  EXPECT_EQ(windows.created[0].second, "");
  EXPECT_EQ(windows.created[1].second, "") << "the alias link is not passed on";
}

TEST_F(Handover, TheDesktopsOpenCommandReachesTheShellServiceOfTheRunningInstance) {
  BecomeRunningInstance();
  TRecordingWindows windows;
  // The desktop hands local files over as file URLs (%U); empty arguments are dropped.
  EXPECT_EQ(ServeUntilExit(Start({"--shell-open", "t.qvs", "", "file:///home/u/a%20b.ocf", "qvi://server/alias"})), 0);
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"open", {"t.qvs"}}, {"open", {"/home/u/a b.ocf"}}, {"open", {"qvi://server/alias"}}};
  EXPECT_EQ(windows.commands, expected);
}

TEST_F(Handover, WithoutARunningInstanceTheOpenCommandStartsAPlainInstance) {
  const pid_t pid = Start({"--shell-open", "t.qvs"});
  // The new instance offers the shell service itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool serving = false;
  while (!serving && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    ASSERT_NE(::waitpid(pid, &status, WNOHANG), pid) << "the instance ended with " << status;
    ComPtr<IUnknown> service;
    serving = SUCCEEDED(GetActiveObject(CLSID_ShellSystem, nullptr, service.Put()));
    if (!serving) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(serving);
  // A plain (stand-alone) instance publishes no connection application object.
  ComPtr<IUnknown> app;
  EXPECT_EQ(GetActiveObject(CLSID_ConnectionApp, nullptr, app.Put()), MK_E_UNAVAILABLE);
}

TEST_F(Handover, ATableEntryWithoutTheConnectionInterfaceLeavesTheStartOnItsOwn) {
  // Only the shell service runs here: the started program finds no connection application
  // object and runs as an instance of its own, which then publishes its own.
  ASSERT_EQ(RegisterShellSystem(), S_OK);
  TRecordingWindows windows(1);
  const pid_t pid = Start({"/automation", "t.qvs"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool own = false;
  while (!own && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    ASSERT_NE(::waitpid(pid, &status, WNOHANG), pid) << "the program ended with " << status;
    ComPtr<IUnknown> app;
    own = SUCCEEDED(GetActiveObject(CLSID_ConnectionApp, nullptr, app.Put()));
    remote_objects::ServeFor(20);
  }
  EXPECT_TRUE(own);
  EXPECT_TRUE(windows.opened.empty());
}

std::string ReadDefault(const std::string& key) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  if (!registry.OpenKeyReadOnly(key)) return "<none>";
  return registry.ReadString("");
}

TEST_F(Handover, RegisteringAndUnregisteringTheProgramInAScratchHome) {
  // SetUp registered the program.
  const std::string clsid = GuidToString(CLSID_ConnectionApp);
  EXPECT_EQ(ReadDefault("CLSID\\" + clsid + "\\LocalServer32"), kQvdesk);
  EXPECT_EQ(ReadDefault("qvdesk.ConnectionsApp\\CLSID"), clsid);
  EXPECT_EQ(ReadDefault(".qvs"), "OvraCodeFile");
  EXPECT_EQ(ReadDefault("qvi\\shell\\open\\command"), "\"" + std::string(kQvdesk) + "\" \"%1\"");
  EXPECT_TRUE(desktop::DesktopFilesPresent(desktop::DataHome()));
  EXPECT_TRUE(ProgramTypeLibraryRegistered());

  const desktop::TRunResult removed = desktop::SystemProgramRunner().Run({kQvdesk, "/unregserver"}, 60);
  ASSERT_EQ(removed.outcome, desktop::TRunOutcome::kExited);
  EXPECT_EQ(removed.exit_code, 0);
  for (const char* key :
       {".qrp", "QuickReportFile", ".ocf", ".qvs", "OvraCodeFile", "qvi", "qvid", "qvdesk.ConnectionsApp"})
    EXPECT_EQ(ReadDefault(key), "<none>") << key;
  EXPECT_EQ(ReadDefault("CLSID\\" + clsid), "<none>");
  EXPECT_FALSE(desktop::DesktopFilesPresent(desktop::DataHome()));
  EXPECT_FALSE(ProgramTypeLibraryRegistered());
}

TEST_F(Handover, ActivationStartsTheProgramAsALocalServer) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(CoCreateInstance(CLSID_ConnectionApp, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIID, object.PutVoid()),
            S_OK);
  for (int pid : remote_objects::ServingProcesses()) started_.push_back(pid);
  ComPtr<IConnectionApp> app;
  ASSERT_EQ(object->QueryInterface(IConnectionApp::kIID, app.PutVoid()), S_OK);
  ComPtr<IConnections> connections;
  ASSERT_EQ(app->get_Connections(connections.Put()), S_OK);
  std::int32_t count = -1;
  EXPECT_EQ(connections->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  // Started with "-Embedding" the server is stand-alone: it is not in the running object table.
  ComPtr<IUnknown> active;
  EXPECT_EQ(GetActiveObject(CLSID_ConnectionApp, nullptr, active.Put()), MK_E_UNAVAILABLE);
}

}  // namespace
}  // namespace qv::app
