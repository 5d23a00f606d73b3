#include "shell/app/start_up.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/session_list.h"
#include "platform/registry/registry.h"
#include "platform/shell/desktop_registration.h"
#include "shell/app/connections_form.h"
#include "tests/shell/app/app_doubles.h"
#include "tests/support/gui_application.h"
#include "tests/support/scratch_folder.h"

namespace qv::app {
namespace {

// The start-up made the connections window: it goes with the test, its end leaves the process
// as it was.
void EndConnectionsWindow() {
  ASSERT_NE(TConnectionsForm::Instance(), nullptr);
  ConnectionsServices().Terminate = [] {};
  delete TConnectionsForm::Instance();
  ConnectionsServices() = {};
}

namespace fs = std::filesystem;
using testing_support::TBoxRecorder;
using testing_support::TFakeRunner;
using testing_support::TRecordingWindows;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The keys below `key` of HKEY_CLASSES_ROOT with their values, one line each, in name order.
void DumpKey(TRegistry& registry, const std::string& key, std::string& out) {
  if (!registry.OpenKeyReadOnly(key)) return;
  out += key + "\n";
  for (const std::string& name : registry.GetValueNames()) {
    out += "  " + (name.empty() ? std::string("@") : name) + "=";
    out += registry.GetDataType(name) == rdInteger ? "dword:" + std::to_string(registry.ReadInteger(name))
                                                   : "\"" + registry.ReadString(name) + "\"";
    out += "\n";
  }
  const std::vector<std::string> children = registry.GetKeyNames();
  registry.CloseKey();
  for (const std::string& child : children) DumpKey(registry, key + "\\" + child, out);
}

std::string DumpShellTypes() {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  std::string out;
  for (const char* key : {".qrp", "QuickReportFile", ".ocf", ".qvs", "OvraCodeFile", "qvi", "qvid"})
    DumpKey(registry, key, out);
  return out;
}

struct TArgumentCase {
  std::vector<std::string> arguments;
  TStartMode mode;
  bool standalone;
  bool created;
  std::vector<std::string> pending;
  std::string alias;
};

TEST(StartArguments, TheSwitchesAndLinksGiveModeFlagPendingArgumentsAndAlias) {
  const TArgumentCase cases[] = {
      {{}, TStartMode::kNormal, true, false, {}, ""},
      {{"/home/u/t.qvs"}, TStartMode::kNormal, true, true, {"/home/u/t.qvs"}, ""},
      {{"-Embedding"}, TStartMode::kAutomation, true, true, {}, ""},
      {{"/automation"}, TStartMode::kAutomation, false, true, {}, ""},
      {{"-AUTOMATION", "/standalone"}, TStartMode::kAutomation, true, true, {}, ""},
      {{"/Standalone", "-AUTOMATION"}, TStartMode::kAutomation, true, true, {}, ""},
      {{"/automation", "t.qvs"}, TStartMode::kAutomation, false, true, {"t.qvs"}, ""},
      {{"qvi://server/alias", "t.qvs"}, TStartMode::kNormal, true, true, {"t.qvs"}, "qvi://server/alias"},
      {{"QVI://server/alias"}, TStartMode::kNormal, true, true, {}, "QVI://server/alias"},
      {{"t.qvs", "qvi://server/alias"}, TStartMode::kNormal, true, true, {"t.qvs"}, ""},
      {{"qvid://record/1", "", "-unknown", "/STANDALONE"}, TStartMode::kNormal, true, true, {"qvid://record/1"}, ""},
      // An absolute path is no switch, even one that looks like a name.
      {{"/t.qvs", "/unknown"}, TStartMode::kNormal, true, true, {"/t.qvs", "/unknown"}, ""},
      {{""}, TStartMode::kNormal, true, true, {}, ""},
  };
  for (const TArgumentCase& c : cases) {
    std::string label;
    for (const std::string& a : c.arguments) label += "[" + a + "]";
    SetProgramArguments(c.arguments);
    ResetStandaloneStart();
    SetPendingArguments(nullptr);
    const TStartArguments read = ReadStartArguments();
    EXPECT_EQ(StartMode(), c.mode) << label;
    EXPECT_EQ(IsStandaloneStart(), c.standalone) << label;
    ASSERT_EQ(PendingArguments() != nullptr, c.created) << label;
    if (c.created) {
      EXPECT_EQ(*PendingArguments(), c.pending) << label;
    }
    EXPECT_EQ(read.alias_link, c.alias) << label;
  }
  SetProgramArguments({});
  ResetStandaloneStart();
  SetPendingArguments(nullptr);
}

TEST(StartArguments, TheFlagIsFixedAtItsFirstUse) {
  SetProgramArguments({"/automation"});
  ResetStandaloneStart();
  EXPECT_FALSE(IsStandaloneStart());
  SetProgramArguments({});
  EXPECT_FALSE(IsStandaloneStart()) << "the flag is worked out once";
  ResetStandaloneStart();
  EXPECT_TRUE(IsStandaloneStart());
}

constexpr const char* kProgram = "/opt/quorvia/bin/qvdesk";

constexpr const char* kGoldenShellTypes =
    ".qrp\n"
    "  @=\"QuickReportFile\"\n"
    "  Content Type=\"application/x-quickreport\"\n"
    "QuickReportFile\n"
    "  @=\"Quick Report File\"\n"
    "QuickReportFile\\DefaultIcon\n"
    "  @=\"/opt/quorvia/bin/qvdesk,4\"\n"
    "QuickReportFile\\shell\n"
    "QuickReportFile\\shell\\open\n"
    "QuickReportFile\\shell\\open\\command\n"
    "  @=\"\"/opt/quorvia/bin/qvdesk\" \"%1\"\"\n"
    "QuickReportFile\\shell\\open\\ddeexec\n"
    "  @=\"[open \"%1\"]\"\n"
    "QuickReportFile\\shell\\open\\ddeexec\\Application\n"
    "  @=\"qvdesk\"\n"
    "QuickReportFile\\shell\\open\\ddeexec\\ifexec\n"
    "  @=\"[SHELLNOOP]\"\n"
    "QuickReportFile\\shell\\open\\ddeexec\\Topic\n"
    "  @=\"ShellSystem\"\n"
    ".ocf\n"
    "  @=\"OvraCodeFile\"\n"
    "  Content Type=\"application/x-ovra\"\n"
    ".qvs\n"
    "  @=\"OvraCodeFile\"\n"
    "  Content Type=\"application/x-qvs\"\n"
    "OvraCodeFile\n"
    "  @=\"Quorvia Script\"\n"
    "OvraCodeFile\\DefaultIcon\n"
    "  @=\"/opt/quorvia/bin/qvdesk,3\"\n"
    "OvraCodeFile\\shell\n"
    "OvraCodeFile\\shell\\open\n"
    "OvraCodeFile\\shell\\open\\command\n"
    "  @=\"\"/opt/quorvia/bin/qvdesk\" \"%1\"\"\n"
    "OvraCodeFile\\shell\\open\\ddeexec\n"
    "  @=\"[open \"%1\"]\"\n"
    "OvraCodeFile\\shell\\open\\ddeexec\\Application\n"
    "  @=\"qvdesk\"\n"
    "OvraCodeFile\\shell\\open\\ddeexec\\ifexec\n"
    "  @=\"[SHELLNOOP]\"\n"
    "OvraCodeFile\\shell\\open\\ddeexec\\Topic\n"
    "  @=\"ShellSystem\"\n"
    "qvi\n"
    "  URL Protocol=\"\"\n"
    "  EditFlags=dword:2\n"
    "  @=\"URL:Quorvia Database Alias\"\n"
    "qvi\\DefaultIcon\n"
    "  @=\"/opt/quorvia/bin/qvdesk,3\"\n"
    "qvi\\shell\n"
    "qvi\\shell\\open\n"
    "qvi\\shell\\open\\command\n"
    "  @=\"\"/opt/quorvia/bin/qvdesk\" \"%1\"\"\n"
    "qvi\\shell\\open\\ddeexec\n"
    "  @=\"[open \"%1\"]\"\n"
    "qvi\\shell\\open\\ddeexec\\Application\n"
    "  @=\"qvdesk\"\n"
    "qvi\\shell\\open\\ddeexec\\ifexec\n"
    "  @=\"[SHELLNOOP]\"\n"
    "qvi\\shell\\open\\ddeexec\\Topic\n"
    "  @=\"ShellSystem\"\n"
    "qvid\n"
    "  URL Protocol=\"\"\n"
    "  EditFlags=dword:2\n"
    "  @=\"URL:Quorvia Data URI\"\n"
    "qvid\\DefaultIcon\n"
    "  @=\"/opt/quorvia/bin/qvdesk,3\"\n"
    "qvid\\shell\n"
    "qvid\\shell\\open\n"
    "qvid\\shell\\open\\command\n"
    "  @=\"\"/opt/quorvia/bin/qvdesk\" \"%1\"\"\n"
    "qvid\\shell\\open\\ddeexec\n"
    "  @=\"[open \"%1\"]\"\n"
    "qvid\\shell\\open\\ddeexec\\Application\n"
    "  @=\"qvdesk\"\n"
    "qvid\\shell\\open\\ddeexec\\ifexec\n"
    "  @=\"[SHELLNOOP]\"\n"
    "qvid\\shell\\open\\ddeexec\\Topic\n"
    "  @=\"ShellSystem\"\n";

TEST(ShellTypes, RegisteringWritesTheClassesAndTheDesktopFilesAndRemovingTakesThemAway) {
  TFakeRunner runner;
  RegisterShellTypes(TStartMode::kRegister, kProgram, runner);
  EXPECT_EQ(DumpShellTypes(), kGoldenShellTypes);
  const std::string data_home = desktop::DataHome();
  EXPECT_EQ(ReadText(desktop::DesktopEntryPath(data_home)), desktop::DesktopEntryText(kProgram, desktop::kAllGroups));
  EXPECT_EQ(ReadText(desktop::MimePackagePath(data_home)), desktop::MimePackageText(desktop::kAllGroups));

  RegisterShellTypes(TStartMode::kUnregister, kProgram, runner);
  EXPECT_EQ(DumpShellTypes(), "");
  EXPECT_FALSE(desktop::DesktopFilesPresent(data_home));
}

TEST(ShellTypes, ANormalStartRegistersAgainOnlyWhenSomethingIsMissing) {
  TFakeRunner runner;
  RegisterShellTypes(TStartMode::kRegister, kProgram, runner);
  const std::size_t runs = runner.runs.size();
  RegisterShellTypes(TStartMode::kNormal, kProgram, runner);
  EXPECT_EQ(runner.runs.size(), runs) << "nothing missing: nothing done";

  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(registry.DeleteKey(".qrp"));
  RegisterShellTypes(TStartMode::kAutomation, kProgram, runner);
  EXPECT_EQ(DumpShellTypes(), kGoldenShellTypes);

  fs::remove(desktop::MimePackagePath(desktop::DataHome()));
  RegisterShellTypes(TStartMode::kNormal, kProgram, runner);
  EXPECT_TRUE(desktop::DesktopFilesPresent(desktop::DataHome()));
}

TEST(ShellTypes, AnUnwritableUserHiveGivesTheAbortBoxAndEndsTheStart) {
  testing_support::TScratchFolder scratch;
  const std::string blocker = scratch.Path() + "/file";
  std::ofstream(blocker) << "x";
  const char* old = std::getenv("QUORVIA_REGISTRY_DIR");
  const std::string saved = old ? old : "";
  ::setenv("QUORVIA_REGISTRY_DIR", (blocker + "/registry").c_str(), 1);
  TBoxRecorder boxes;
  EXPECT_TRUE(CheckRegistrationRights(TStartMode::kNormal)) << "only registering needs the right";
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_FALSE(CheckRegistrationRights(TStartMode::kRegister));
  EXPECT_FALSE(CheckRegistrationRights(TStartMode::kUnregister));
  ::setenv("QUORVIA_REGISTRY_DIR", saved.c_str(), 1);
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[0],
            "You must be an administrator to register/unregister this application. The application will now quit.");
  EXPECT_EQ(boxes.button_sets[0], MsgDlgButton(mbAbort));
}

TEST(StartUp, AnUnregisteredTypeLibraryRunsTheRegistrationWhichMayTimeOut) {
  testing_support::GuiApplication();
  TRecordingWindows windows;
  TBoxRecorder boxes;
  TFakeRunner runner;
  runner.answer = {desktop::TRunOutcome::kTimedOut, -1};
  SetProgramArguments({"qvi://server/alias"});
  ResetStandaloneStart();
  ASSERT_FALSE(ProgramTypeLibraryRegistered());
  EXPECT_TRUE(StartApplication({&runner}));
  ASSERT_EQ(runner.runs.size(), 1u);
  EXPECT_EQ(runner.runs[0].size(), 2u);
  EXPECT_EQ(runner.runs[0][1], "/regserver");
  EXPECT_EQ(runner.timeouts[0], kRegistrationRunSeconds);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find("In order to properly register this application"), std::string::npos);
  // Start-up went on: the first main window is opened for the alias link.
  ASSERT_EQ(windows.created.size(), 1u);
  EXPECT_EQ(windows.created[0].first, nullptr);
  EXPECT_EQ(windows.created[0].second, "qvi://server/alias");
  ASSERT_NE(TConnectionsForm::Instance(), nullptr) << "the connections window is the first form";
  EXPECT_FALSE(TConnectionsForm::Instance()->isVisible()) << "the tray window shows when it is asked for";

  ASSERT_EQ(RegisterProgramServer("/opt/quorvia/bin/qvdesk", ""), S_OK);
  EXPECT_TRUE(ProgramTypeLibraryRegistered());
  ASSERT_EQ(UnregisterProgramServer(), S_OK);
  EXPECT_FALSE(ProgramTypeLibraryRegistered());
  EndConnectionsWindow();
  SetProgramArguments({});
  ResetStandaloneStart();
  SetPendingArguments(nullptr);
}

TEST(StartUp, AnAutomationStartOpensNoMainWindow) {
  testing_support::GuiApplication();
  ASSERT_EQ(RegisterProgramServer("/opt/quorvia/bin/qvdesk", ""), S_OK);
  TRecordingWindows windows;
  TFakeRunner runner;
  SetProgramArguments({"-Embedding"});
  ResetStandaloneStart();
  EXPECT_TRUE(StartApplication({&runner}));
  EXPECT_TRUE(runner.runs.empty());
  EXPECT_TRUE(windows.created.empty());
  ASSERT_NE(TConnectionsForm::Instance(), nullptr);
  EXPECT_FALSE(TConnectionsForm::Instance()->isVisible()) << "an automation start stays in the tray";
  EndConnectionsWindow();
  SetProgramArguments({});
  ResetStandaloneStart();
  SetPendingArguments(nullptr);
}

class TRecordingHelp final : public IHelpOpener {
public:
  bool Open(const std::string& file, int context) override {
    opened.emplace_back(file, context);
    return true;
  }
  std::vector<std::pair<std::string, int>> opened;
};

TEST(HelpRouter, SmallContextsGoToTheMainFileLargeOnesToTheCustomFileWhenThereIsOne) {
  testing_support::TScratchFolder prefix;
  const std::string bin = prefix.Path() + "/bin";
  const std::string share = prefix.Path() + "/share/quorvia/help";
  fs::create_directories(bin);
  fs::create_directories(share);
  std::ofstream(share + "/qvdesk.chm") << "main";

  THelpFiles files = FindHelpFiles(bin);
  EXPECT_EQ(files.main, share + "/qvdesk.chm");
  EXPECT_EQ(files.custom, "");
  EXPECT_EQ(HelpFileOfContext(files, 999999), share + "/qvdesk.chm");
  EXPECT_EQ(HelpFileOfContext(files, 1000000), "");

  std::ofstream(share + "/qvCustom.hlp") << "old";
  EXPECT_EQ(FindHelpFiles(bin).custom, share + "/qvCustom.hlp");
  std::ofstream(bin + "/qvCustom.chm") << "custom";
  files = FindHelpFiles(bin);
  EXPECT_EQ(files.custom, bin + "/qvCustom.chm") << "the program's folder first, .chm before .hlp";
  EXPECT_EQ(HelpFileOfContext(files, 1000000), bin + "/qvCustom.chm");
  EXPECT_EQ(HelpFileOfContext(files, 2147483647), bin + "/qvCustom.chm");

  TRecordingHelp help;
  TFakeRunner runner;
  InitializeHelpAndShell(TStartMode::kNormal, bin + "/qvdesk", runner, &help);
  EXPECT_TRUE(ShowHelpContext(12));
  EXPECT_TRUE(ShowHelpContext(1000001));
  const std::vector<std::pair<std::string, int>> expected = {{share + "/qvdesk.chm", 12},
                                                             {bin + "/qvCustom.chm", 1000001}};
  EXPECT_EQ(help.opened, expected);
}

}  // namespace
}  // namespace qv::app
