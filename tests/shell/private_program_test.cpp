// The private copies of configured programs: the user's own folder, copies only the user may
// run, links never followed, and a start without a shell.

#include "shell/private_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/rtl/exceptions.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(PrivateProgramFolder, TheCopyOfAProgramIsTheUsersOnly) {
  testing_support::TScratchFolder scratch;
  const std::string source = scratch.Path() + "/tool.sh";
  std::ofstream(source) << "#!/bin/sh\nexit 0\n";
  ASSERT_EQ(::chmod(source.c_str(), 0644), 0);
  const std::string copy = WritePrivateProgramCopy(source);
  EXPECT_EQ(fs::path(copy).parent_path().string(), PrivateProgramFolder());
  struct stat info {};
  ASSERT_EQ(::lstat(copy.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "the user's to read, write and run; nobody else's";
  std::ifstream in(copy);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "#!/bin/sh\nexit 0\n");
  // A link planted where the copy is written is replaced, never followed.
  const std::string victim = scratch.Path() + "/victim";
  std::ofstream(victim) << "keep";
  fs::remove(copy);
  fs::create_symlink(victim, copy + ".new");
  WritePrivateProgramCopy(source);
  std::ifstream kept(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
  EXPECT_THROW(WritePrivateProgramCopy(scratch.Path() + "/none"), Exception);
}

TEST(PrivateProgramFolder, IsTheUsersOwnAndClosedToOthers) {
  const std::string folder = PrivateProgramFolder();
  struct stat info {};
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_NE(folder.find("/quorvia/"), std::string::npos);
  EXPECT_EQ(folder,
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString() + "/quorvia/programs")
      << "in the user's cache folder, never a shared temporary path";
  // A folder another program opened up is closed again.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  PrivateProgramFolder();
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(PrivateProgramFolder, ACopyStartsAsOneWordWithoutAShell) {
  testing_support::TScratchFolder scratch;
  const std::string mark = scratch.Path() + "/ran";
  // A name a shell would split and expand: started without one, it is the program's own name.
  const std::string source = scratch.Path() + "/tool $(touch injected);x.sh";
  std::ofstream(source) << "#!/bin/sh\necho \"$0\" > '" << mark << "'\n";
  RunPrivateProgramCopy(source);
  for (int waited = 0; waited < 5000 && !fs::exists(mark); waited += 20) ::usleep(20000);
  std::ifstream ran(mark);
  std::string started;
  std::getline(ran, started);
  EXPECT_EQ(started, PrivateProgramFolder() + "/tool $(touch injected);x.sh");
  EXPECT_FALSE(fs::exists("injected"));
  EXPECT_THROW(RunPrivateProgramCopy(scratch.Path() + "/missing"), Exception);
}

}  // namespace
}  // namespace qv
