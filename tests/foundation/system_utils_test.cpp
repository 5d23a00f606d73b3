#include "foundation/system_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/rtl/date_time.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

int WaitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Soundex, Codes) {
  const std::pair<const char*, const char*> cases[] = {
      {"Robert", "R163"}, {"Rupert", "R163"}, {"Pfister", "P123"}, {"", "Z000"},
      {" Smith", "2530"}, {"smith", "S530"},  {"Lee", "L000"},     {"Tymczak", "T522"},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(Soundex(text), code) << '"' << text << '"';
}

TEST(Version, TextWithAndWithoutServicePackAndRelease) {
  EXPECT_EQ(FormatVersionString({7, 2, 1005, 3}, false), "7.2 sp3");
  EXPECT_EQ(FormatVersionString({7, 2, 1005, 3}, true), "7.2 sp3 (1005)");
  EXPECT_EQ(FormatVersionString({7, 2, 0, 0}, false), "7.2");
  EXPECT_EQ(FormatVersionString({7, 2, 0, 0}, true), "7.2 (0)");

  // The program's own numbers come from the build.
  const TFileVersion v = ProgramVersion();
  EXPECT_EQ(GetVersionString(true), FormatVersionString(v, true));
  EXPECT_GE(GetVersionMajor(), 1);
  EXPECT_FALSE(CompilationFlags().empty());
}

TEST(SplitCommandLine, QuotingRulesAndNoShellCharacters) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"echo a; touch /tmp/x", {"echo", "a;", "touch", "/tmp/x"}},
      {"  prog   one\ttwo  ", {"prog", "one", "two"}},
      {"prog 'a b' \"c d\"", {"prog", "a b", "c d"}},
      {"prog 'it'\"'\"'s'", {"prog", "it's"}},
      {"prog \"say \\\"hi\\\" \\n\"", {"prog", "say \"hi\" \\n"}},
      {"prog a\\ b \"\" ''", {"prog", "a b", "", ""}},
      {"prog $(rm -rf x) `id` a|b&&c", {"prog", "$(rm", "-rf", "x)", "`id`", "a|b&&c"}},
      {"", {}},
  };
  for (const auto& [line, words] : cases) EXPECT_EQ(SplitCommandLine(line), words) << line;
  EXPECT_THROW(SplitCommandLine("prog 'open"), EConvertError);
  EXPECT_THROW(SplitCommandLine("prog \"open"), EConvertError);
}

TEST(RunProgram, StartsOneProgramAndNeverASecondCommand) {
  const testing_support::TScratchFolder scratch;
  const std::string& folder = scratch.Path();
  ASSERT_FALSE(folder.empty());
  const std::string injected = folder + "/injected";
  for (const std::string& line :
       {"echo a; touch " + injected, "echo a && touch " + injected, "echo a | touch " + injected,
        "echo $(touch " + injected + ")", "echo a\ntouch " + injected}) {
    const pid_t pid = RunProgram(line);
    ASSERT_NE(pid, 0) << line << ": " << ShellErrorText();
    EXPECT_EQ(WaitFor(pid), 0) << line;
    EXPECT_FALSE(Exists(injected)) << line;
  }

  const std::string made = folder + "/made by touch";
  const pid_t pid = RunProgram("touch '" + made + "'");
  ASSERT_NE(pid, 0);
  EXPECT_EQ(WaitFor(pid), 0);
  EXPECT_TRUE(Exists(made));
}

TEST(RunProgram, FailedStartsGiveZeroAndTheirText) {
  EXPECT_EQ(RunProgram("/nonexistent/qv-no-such-program --flag"), 0);
  EXPECT_EQ(ShellErrorText(), "File was not found.");
  EXPECT_EQ(RunProgram(""), 0);
  EXPECT_EQ(ShellErrorText(), "File was not found.");
  EXPECT_EQ(RunProgram("prog 'unclosed"), 0);
  EXPECT_EQ(ShellErrorText(), "An error occurred.  The result code is 22.");
  EXPECT_EQ(ShellErrorTextOf(8), "There was insufficient memory to start the application.");
}

TEST(RunProgram, TheNewProcessInheritsNoOpenFiles) {
  const testing_support::TScratchFolder scratch;
  const std::string& folder = scratch.Path();
  const std::string listing = folder + "/fds";
  FILE* kept_open = std::fopen((folder + "/kept-open").c_str(), "w");  // not close-on-exec
  ASSERT_NE(kept_open, nullptr);
  const pid_t pid = RunProgram("sh -c 'ls -l /proc/$$/fd/ > \"$0\"' '" + listing + "'");
  ASSERT_NE(pid, 0);
  EXPECT_EQ(WaitFor(pid), 0);
  std::fclose(kept_open);
  std::ifstream in(listing);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("fds"), std::string::npos) << text;  // the listing saw its own output
  EXPECT_EQ(text.find("kept-open"), std::string::npos) << text;
}

TEST(Files, SizeOfTheFirstMatchAndModificationTime) {
  const testing_support::TScratchFolder scratch;
  const std::string& folder = scratch.Path();
  { std::ofstream(folder + "/report.txt") << "12345"; }
  EXPECT_EQ(FileSizeOf(folder + "/report.txt"), 5);
  EXPECT_EQ(FileSizeOf(folder + "/rep*.t?t"), 5);
  EXPECT_EQ(FileSizeOf(folder + "/*.doc"), 0);
  EXPECT_EQ(FileSizeOf(folder + "/missing.txt"), 0);
  EXPECT_EQ(FileSizeOf("/nonexistent/folder/*"), 0);

  const TDateTime when = EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 0);
  SetFileDateTime(folder + "/report.txt", when);
  struct stat info;
  ASSERT_EQ(::stat((folder + "/report.txt").c_str(), &info), 0);
  std::tm local{};
  const std::time_t mtime = info.st_mtime;
  localtime_r(&mtime, &local);
  EXPECT_EQ(local.tm_year + 1900, 2021);
  EXPECT_EQ(local.tm_mon + 1, 3);
  EXPECT_EQ(local.tm_mday, 4);
  EXPECT_EQ(local.tm_hour, 5);
  EXPECT_EQ(local.tm_min, 6);
  EXPECT_EQ(local.tm_sec, 7);
  SetFileDateTime(folder + "/missing.txt", when);  // silent
}

TEST(NetworkDrives, NoDriveIsConnectedHere) {
  EXPECT_EQ(GetNetworkPath("G:"), "G:");
  EXPECT_THROW(GetNetworkPath("not a drive"), Exception);
  try {
    GetNetworkPath("");
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "The string pointed to by the lpszLocalName parameter is invalid.");
  }
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\data", "C:\\data"}, {"\\\\server\\share", "\\\\server\\share"}, {"x", "x"}, {"/srv/share", "/srv/share"}};
  for (const auto& [path, result] : cases) EXPECT_EQ(UncToDriveLetter(path), result) << path;
  EXPECT_FALSE(IsWindowsNT3() || IsWindowsNT4() || IsWindows95());
}

}  // namespace
}  // namespace qv
