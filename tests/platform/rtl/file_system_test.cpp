/*
 * Exercises the file helpers on a real folder tree under the test temp directory, and the hex
 * helpers on plain strings. MakeFolders returns 0 or an errno value, while WriteAll returns a
 * bool. The fixture gives its tests a root path that does not exist yet and removes the tree
 * afterwards.
 */
#include "platform/rtl/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/rtl/hex.h"

namespace qv {
namespace {

class FileSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name keep runs in parallel from sharing a folder.
    root_ = testing::TempDir() + "file_system_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string root_;
};

TEST_F(FileSystemTest, MakeFoldersCreatesTheMissingParentsAndRefusesAFileInTheWay) {
  const std::string deep = root_ + "/a/b/c";
  EXPECT_EQ(MakeFolders(deep, 0700), 0);
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_EQ(MakeFolders(deep, 0700), 0);  // already there
  EXPECT_EQ(MakeFolders(deep + "/", 0700), 0);

  // The parent folder "a" exists only because MakeFolders created it above.
  const std::string file = root_ + "/a/plain";
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(WriteAll(fd, "contents"));
  ::close(fd);
  EXPECT_EQ(std::filesystem::file_size(file), 8u);
  EXPECT_EQ(MakeFolders(file, 0700), ENOTDIR);
  // A plain file blocks the path as a parent too, not just as the last part.
  EXPECT_EQ(MakeFolders(file + "/below", 0700), ENOTDIR);
}

TEST_F(FileSystemTest, WriteAllReportsAWriteThatFails) {
  EXPECT_FALSE(WriteAll(-1, "x"));
  // Empty data succeeds even on an invalid descriptor.
  EXPECT_TRUE(WriteAll(-1, ""));  // nothing to write
}

TEST(Hex, DigitsBothWays) {
  std::string out;
  AppendHexByte(out, 0xA5);
  AppendHexByte(out, 0x0F, false);
  // The 6 is a minimum number of digits, so BEEF is padded to 00BEEF.
  AppendHex(out, 0xBEEF, 6);
  EXPECT_EQ(out, "A50f00BEEF");
  for (const char c : std::string("09afAF")) EXPECT_GE(HexDigitValue(c), 0) << c;
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('C'), 12);
  for (const char c : std::string("gG/:@` ")) EXPECT_EQ(HexDigitValue(c), -1) << c;
}

}  // namespace
}  // namespace qv
