#include "platform/shell/desktop_registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/scratch_folder.h"

namespace qv::desktop {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TRecordingRunner final : public IProgramRunner {
public:
  TRunResult Run(const std::vector<std::string>& arguments, int timeout_seconds) override {
    runs.push_back(arguments);
    timeouts.push_back(timeout_seconds);
    return {TRunOutcome::kExited, 0};
  }
  std::vector<std::vector<std::string>> runs;
  std::vector<int> timeouts;
};

TEST(DesktopEntry, ExecArgumentsAreQuotedAndEscapedAsTheKeyNeeds) {
  const struct {
    const char* argument;
    const char* expected;
  } cases[] = {
      {"/usr/bin/qvdesk", "/usr/bin/qvdesk"},
      {"/opt/my apps/qvdesk", "\"/opt/my apps/qvdesk\""},
      // Inside quotes $ is escaped with a backslash, which the string value doubles again.
      {"/opt/a$b/qvdesk", "\"/opt/a\\\\$b/qvdesk\""},
      {"/opt/100%/qvdesk", "/opt/100%%/qvdesk"},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExecArgument(c.argument), c.expected) << c.argument;
}

TEST(DesktopEntry, ListsTheTypesOfTheRegisteredGroupsOnly) {
  const std::string all = DesktopEntryText("/usr/bin/qvdesk", kAllGroups);
  EXPECT_NE(all.find("Exec=/usr/bin/qvdesk --shell-open %U\n"), std::string::npos) << all;
  EXPECT_NE(all.find("MimeType=x-scheme-handler/qvi;x-scheme-handler/qvid;application/x-quickreport;"
                     "application/x-ovra;application/x-qvs;\n"),
            std::string::npos)
      << all;
  const std::string links = DesktopEntryText("/usr/bin/qvdesk", kGroupAliasLinks | kGroupRecordLinks);
  EXPECT_NE(links.find("MimeType=x-scheme-handler/qvi;x-scheme-handler/qvid;\n"), std::string::npos) << links;
  const std::string scripts = MimePackageText(kGroupScripts);
  EXPECT_NE(scripts.find("<glob pattern=\"*.ocf\"/>"), std::string::npos);
  EXPECT_NE(scripts.find("<glob pattern=\"*.qvs\"/>"), std::string::npos);
  EXPECT_EQ(scripts.find("*.qrp"), std::string::npos);
}

TEST(DesktopEntry, WrittenFilesValidateAndAreRemovedAgain) {
  testing_support::TScratchFolder home;
  const std::string program = "/opt/quorvia desk/bin/qvdesk";
  ASSERT_TRUE(WriteDesktopFiles(program, kAllGroups, home.Path()));
  EXPECT_TRUE(DesktopFilesPresent(home.Path()));
  EXPECT_EQ(ReadText(DesktopEntryPath(home.Path())), DesktopEntryText(program, kAllGroups));
  EXPECT_EQ(ReadText(MimePackagePath(home.Path())), MimePackageText(kAllGroups));
  if (!FindProgram("desktop-file-validate").empty()) {
    const std::string command = "desktop-file-validate '" + DesktopEntryPath(home.Path()) + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  ASSERT_TRUE(RemoveDesktopFiles(home.Path()));
  EXPECT_FALSE(fs::exists(DesktopEntryPath(home.Path())));
  EXPECT_FALSE(fs::exists(MimePackagePath(home.Path())));
  EXPECT_TRUE(RemoveDesktopFiles(home.Path())) << "removing what is not there is no failure";
}

TEST(DesktopEntry, AFolderThatCannotBeMadeFailsTheWrite) {
  testing_support::TScratchFolder scratch;
  const std::string blocker = scratch.Path() + "/file";
  std::ofstream(blocker) << "x";
  EXPECT_FALSE(WriteDesktopFiles("/usr/bin/qvdesk", kAllGroups, blocker + "/share"));
}

TEST(AssociationNotice, RunsTheInstalledToolsAndSkipsTheMissingOne) {
  testing_support::TScratchFolder tools;
  for (const char* tool : {"update-desktop-database", "xdg-mime"}) {
    const std::string path = tools.Path() + "/" + tool;
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), 0755);
  }
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", tools.Path().c_str(), 1);
  TRecordingRunner runner;
  NotifyAssociationsChanged("/home/u/.local/share", kGroupAliasLinks, true, runner);
  NotifyAssociationsChanged("/home/u/.local/share", kAllGroups, false, runner);
  ::setenv("PATH", saved.c_str(), 1);
  const std::vector<std::vector<std::string>> expected = {
      {"update-desktop-database", "/home/u/.local/share/applications"},
      {"xdg-mime", "default", "qvdesk.desktop", "x-scheme-handler/qvi"},
      {"update-desktop-database", "/home/u/.local/share/applications"},
  };
  EXPECT_EQ(runner.runs, expected);
}

TEST(ProgramRunner, ReportsExitTimeOutAndAProgramThatIsNotThere) {
  IProgramRunner& runner = SystemProgramRunner();
  const TRunResult exited = runner.Run({"sh", "-c", "exit 3"}, 10);
  EXPECT_EQ(exited.outcome, TRunOutcome::kExited);
  EXPECT_EQ(exited.exit_code, 3);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(runner.Run({"sleep", "2"}, 1).outcome, TRunOutcome::kTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1800));
  EXPECT_EQ(runner.Run({"qv-no-such-program"}, 1).outcome, TRunOutcome::kNotStarted);
  EXPECT_EQ(runner.Run({}, 1).outcome, TRunOutcome::kNotStarted);
}

}  // namespace
}  // namespace qv::desktop
