// The program runner's output and the children it leaves, and the MIME type of an extension
// from the shared MIME database's glob files.

#include "platform/shell/desktop_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/shell/program_runner.h"
#include "tests/support/child_processes.h"
#include "tests/support/scratch_folder.h"

namespace qv::desktop {
namespace {

TEST(ProgramRunner, CollectsTheOutputAndReapsAChildItStoppedWaitingFor) {
  std::string output;
  const TRunResult echoed = SystemProgramRunner().RunForOutput({"echo", "x-handler.desktop"}, 10, output);
  EXPECT_EQ(echoed.outcome, TRunOutcome::kExited);
  EXPECT_EQ(echoed.exit_code, 0);
  EXPECT_EQ(output, "x-handler.desktop\n");

  EXPECT_EQ(SystemProgramRunner().RunForOutput({"no-such-program-here"}, 10, output).outcome, TRunOutcome::kNotStarted);
  EXPECT_EQ(output, "");

  const TRunResult waited = SystemProgramRunner().Run({"sleep", "0.2"}, 0);
  EXPECT_EQ(waited.outcome, TRunOutcome::kTimedOut);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(testing_support::ZombieChildren(), 0);
}

TEST(MimeGlobs, TheHeaviestGlobOfTheFirstFileThatKnowsTheExtension) {
  testing_support::TScratchFolder folder;
  const std::string user = folder.Path() + "/user-globs2";
  const std::string system = folder.Path() + "/system-globs2";
  std::ofstream(user) << "# user\n50:text/x-mine:*.mine\n";
  std::ofstream(system) << "# system\n"
                           "50:text/html:*.htm\n"
                           "80:application/xhtml+xml:*.HTM\n"
                           "50:text/x-upper:*.Up:cs\n"
                           "40:text/x-other:*.mine\n"
                           "broken line\n";
  const std::vector<std::string> files = {folder.Path() + "/missing", user, system};
  const struct {
    const char* extension;
    const char* expected;
  } cases[] = {
      {".htm", "application/xhtml+xml"},
      {".HtM", "application/xhtml+xml"},
      {".mine", "text/x-mine"},
      {".Up", "text/x-upper"},
      {".up", ""},
      {".none", ""},
      {"htm", ""},
      {".", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MimeTypeOfExtension(c.extension, files), c.expected) << c.extension;
}

}  // namespace
}  // namespace qv::desktop
