// The command line's own requests, decided before anything of the program runs.

#include "shell/app/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/app/key_script.h"

namespace qv::app {
namespace {

TEST(CommandLine, TheFirstRequestDecidesAndTheDesktopsFilesAreNoSwitches) {
  // Arguments are judged from left to right and the first request wins: "--version" before
  // "--help" gives the version. A file name or a "/" switch is passed over, so a later switch
  // still counts. An unknown one is reported whole, "=red" included. After "--shell-open" the rest
  // are file names, even "--help".
  struct TRow {
    std::vector<std::string> arguments;
    TCommandLineRequest request;
    std::string argument;
  } rows[] = {
      {{}, TCommandLineRequest::kStart, ""},
      {{"/regserver"}, TCommandLineRequest::kStart, ""},
      {{"-Embedding", "/standalone", "qvi://demo", "/home/ann/script.qvs"}, TCommandLineRequest::kStart, ""},
      {{"-x"}, TCommandLineRequest::kStart, ""},  // a single dash: ignored as before
      {{"--help"}, TCommandLineRequest::kHelp, ""},
      {{"/automation", "-h"}, TCommandLineRequest::kHelp, ""},
      {{"--version", "--help"}, TCommandLineRequest::kVersion, ""},
      {{"--regserver"}, TCommandLineRequest::kUnknownSwitch, "--regserver"},
      {{"file.qvs", "--colour=red"}, TCommandLineRequest::kUnknownSwitch, "--colour=red"},
      {{"--"}, TCommandLineRequest::kStart, ""},
      {{"--shell-open", "--odd name.qvs", "--help"}, TCommandLineRequest::kStart, ""},
  };
  for (const TRow& row : rows) {
    std::string joined;
    for (const std::string& argument : row.arguments) joined += argument + " ";
    SCOPED_TRACE(joined);
    const TCommandLineCheck check = CheckCommandLine(row.arguments);
    EXPECT_EQ(check.request, row.request);
    EXPECT_EQ(check.argument, row.argument);
  }
}

TEST(CommandLine, OnlyRegistrationRunsWithoutWindows) {
  EXPECT_TRUE(RunsWithoutWindows(TStartMode::kRegister));
  EXPECT_TRUE(RunsWithoutWindows(TStartMode::kUnregister));
  EXPECT_FALSE(RunsWithoutWindows(TStartMode::kNormal));
  EXPECT_FALSE(RunsWithoutWindows(TStartMode::kAutomation));
}

TEST(CommandLine, ANamedPlatformNeedsNoDisplayAndNoneEndsTheStartWithAReason) {
  // The values are copied into strings before the environment is changed, since a pointer from
  // getenv may not survive setenv or unsetenv.
  const std::string platform = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_EQ(MissingDisplayReason(), std::nullopt);
  ::unsetenv("QT_QPA_PLATFORM");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("DISPLAY");
  // With no platform named and neither kind of display set, the reason has to say which variable
  // is absent.
  const std::optional<std::string> none = MissingDisplayReason();
  ASSERT_TRUE(none.has_value());
  EXPECT_NE(none->find("DISPLAY is not set"), std::string::npos) << *none;
  EXPECT_EQ(none->find('\n'), std::string::npos) << "one line";
  // A display nobody serves.
  ::setenv("DISPLAY", ":4093", 1);
  // A display that is set but not served is a different failure, and its reason quotes the
  // display's name.
  const std::optional<std::string> silent = MissingDisplayReason();
  ASSERT_TRUE(silent.has_value());
  EXPECT_NE(silent->find(":4093 does not answer"), std::string::npos) << *silent;
  // Later tests in the same process need the former platform, so it is put back when there was
  // one.
  if (!platform.empty()) ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  if (display.empty())
    ::unsetenv("DISPLAY");
  else
    ::setenv("DISPLAY", display.c_str(), 1);
}

TEST(KeyScript, StepsAreTheLinesWithoutBlanksAndComments) {
  // Blank lines and lines that start with "#" give no step; the blanks and the "$" inside a step
  // are kept as written.
  EXPECT_EQ(KeyScriptSteps("wait Login\r\n\n# the password\ntype a b$c\nkey Return"),
            (std::vector<std::string>{"wait Login", "type a b$c", "key Return"}));
  EXPECT_TRUE(KeyScriptSteps("").empty());
}

}  // namespace
}  // namespace qv::app
