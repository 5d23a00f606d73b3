/*
 * Exercises the memory stream, the general size query of the stream base class and the file stream
 * with Google Test. The memory checks run as a chain on one object: the position and size left by
 * one step feed the next, so inserting or reordering a step changes the numbers after it. The file
 * tests share a fixture that gives a test its own directory holding one small file. Whether an
 * open succeeds there depends on which streams are still alive, so the nested blocks that end
 * their lifetimes are part of the checks.
 */
#include "platform/rtl/streams.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_stream.h"

namespace qv {
namespace {

// Passes the size explicitly, so zero bytes inside the stream reach the string instead of ending
// it.
std::string Contents(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

TEST(MemoryStream, SeeksWritesAndSizes) {
  TMemoryStream stream;
  stream.WriteBuffer("hello", 5);
  struct Step {
    std::int64_t offset;
    TSeekOrigin origin;
    std::int64_t position;
  };
  // The steps build on each other, starting at 5 where the write ended: 0, 0+2=2, 5-1=4, 4-3=1,
  // 5+3=8 and 8-9=-1. Seek accepts positions past the end and before the beginning.
  const Step steps[] = {
      {0, soFromBeginning, 0}, {2, soFromCurrent, 2}, {-1, soFromEnd, 4},
      {-3, soFromCurrent, 1},  {3, soFromEnd, 8},     {-9, soFromCurrent, -1},
  };
  for (const Step& step : steps) EXPECT_EQ(stream.Seek(step.offset, step.origin), step.position);
  char byte = 0;
  EXPECT_EQ(stream.Read(&byte, 1), 0);  // nothing before the beginning
  EXPECT_EQ(stream.Write("x", 1), 0);
  EXPECT_EQ(stream.Size(), 5);

  stream.SetPosition(7);  // beyond the end: the gap is zero
  stream.WriteBuffer("!", 1);
  EXPECT_EQ(Contents(stream), std::string("hello\0\0!", 8));
  EXPECT_EQ(stream.Position(), 8);
  stream.SetSize(3);  // the position follows a shrinking end
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(Contents(stream), "hel");
  stream.SetPosition(1);
  stream.SetSize(6);
  EXPECT_EQ(stream.Position(), 1);
  EXPECT_EQ(Contents(stream), std::string("hel\0\0\0", 6));
  // The refused size must leave size 6 and position 1 alone, which is why the next read of 8 bytes
  // returns 6-1=5.
  EXPECT_THROW(stream.SetSize(-1), EInvalidArgument);

  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 8), 5);
  EXPECT_EQ(stream.Read(buffer, 8), 0);
  // Two bytes remain from position 4 of 6. Read would return a short count here, while ReadBuffer
  // raises unless it gets the full 3.
  stream.SetPosition(4);
  try {
    stream.ReadBuffer(buffer, 3);
    ADD_FAILURE() << "short read accepted";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
}

// A stream that knows only Read, Write and Seek, so that Size takes the general path.
class TSeekOnlyStream : public TStream {
public:
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  // Acts as a stream of 12 bytes without data: an offset from the end counts from 12.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    position_ = (origin == soFromBeginning ? 0 : origin == soFromCurrent ? position_ : 12) + offset;
    return position_;
  }

private:
  std::int64_t position_ = 0;
};

TEST(Stream, SizeOfAStreamThatOnlySeeksKeepsItsPosition) {
  TSeekOnlyStream stream;
  stream.SetPosition(5);
  // The general size query has to seek to the end to learn 12 and then seek back; without the
  // second seek the position would be 12, not 5.
  const TStream& asked = stream;
  EXPECT_EQ(asked.Size(), 12);
  EXPECT_EQ(stream.Position(), 5);
}

TEST(MemoryStream, CopyFromAndFilesRoundTrip) {
  TMemoryStream source;
  std::string data(200000, '\0');
  // 7 shares no factor with 256, so the pattern passes through all 256 byte values, zero and line
  // breaks included. A text conversion or a stop at a zero byte would show up.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  source.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));

  TMemoryStream copy;
  // The source stands at its end after the write, so a copy from its current position would find
  // nothing.
  EXPECT_EQ(copy.CopyFrom(source, 0), static_cast<std::int64_t>(data.size()));  // 0: all, from the start
  EXPECT_EQ(Contents(copy), data);
  source.SetPosition(10);
  TMemoryStream part;
  part.CopyFrom(source, 5);
  EXPECT_EQ(Contents(part), data.substr(10, 5));
  source.SetPosition(source.Size() - 2);
  EXPECT_THROW(part.CopyFrom(source, 5), EReadError);

  const std::string path = testing::TempDir() + "memory_stream_round_trip.bin";
  copy.SaveToFile(path);
  TMemoryStream loaded;
  // Content already in the stream must be replaced; if loading appended, these five bytes would
  // come first.
  loaded.WriteBuffer("stale", 5);
  loaded.LoadFromFile(path);
  EXPECT_EQ(Contents(loaded), data);
  std::filesystem::remove(path);
  EXPECT_THROW(loaded.LoadFromFile(path), EFOpenError);
}

class FileStreamTest : public testing::Test {
protected:
  void SetUp() override {
    // The process id and test name keep runs in parallel from sharing a directory.
    dir_ = testing::TempDir() + "file_stream_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = dir_ + "/data.txt";
    // The temporary is destroyed at the end of the statement, which closes the file before a test
    // opens it.
    std::ofstream(path_) << "original";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string ReadAll() {
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_;
  std::string path_;
};

TEST_F(FileStreamTest, ShareModesOfTwoOpenersDecideTheSecond) {
  // These must be constants: | yields an int, and the braces below would reject narrowing a
  // non-constant int to 16 bits.
  constexpr std::uint16_t R = fmOpenRead, W = fmOpenWrite, RW = fmOpenReadWrite;
  struct Case {
    std::uint16_t first;
    std::uint16_t second;
    bool allowed;
  };
  // The second opener is refused if the first denies its access, or if it denies an access the
  // first already has. For example, R with DenyNone followed by W with DenyRead fails because the
  // first is reading, while W followed by W with DenyRead passes because nobody reads. Exclusive,
  // compat and create tolerate no other opener in these rows.
  const Case cases[] = {
      {R | fmShareDenyNone, R | fmShareDenyNone, true},
      {R | fmShareDenyNone, RW | fmShareDenyNone, true},
      {RW | fmShareDenyNone, W | fmShareDenyNone, true},
      {R | fmShareDenyWrite, R | fmShareDenyWrite, true},
      {R | fmShareDenyWrite, R | fmShareDenyNone, true},
      {R | fmShareDenyWrite, W | fmShareDenyNone, false},
      {R | fmShareDenyWrite, RW | fmShareDenyNone, false},
      {RW | fmShareDenyWrite, R | fmShareDenyWrite, false},  // the second denies what the first does
      {RW | fmShareDenyNone, R | fmShareDenyWrite, false},
      {W | fmShareDenyWrite, R | fmShareDenyNone, true},
      {W | fmShareDenyRead, R | fmShareDenyNone, false},
      {W | fmShareDenyRead, W | fmShareDenyNone, true},
      {R | fmShareDenyNone, W | fmShareDenyRead, false},
      {W | fmShareDenyNone, W | fmShareDenyRead, true},
      {R | fmShareExclusive, R | fmShareDenyNone, false},
      {R | fmShareDenyNone, R | fmShareExclusive, false},
      {R | fmShareCompat, R | fmShareCompat, false},
      {R | fmShareDenyNone, fmCreate, false},
      {fmCreate, R | fmShareDenyNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "first 0x" << c.first << " second 0x" << c.second);
    {
      TFileStream first(path_, c.first);
      // Creating empties the file, so the text is put back for the ReadAll check after the block.
      if (c.first == fmCreate) first.WriteBuffer("original", 8);
      bool allowed = true;
      try {
        TFileStream second(path_, c.second);
      } catch (const EStreamError& e) {
        allowed = false;
        const std::string prefix = c.second == fmCreate ? "Cannot create file \"" : "Cannot open file \"";
        EXPECT_EQ(e.Message(), prefix + path_ +
                                   "\". The process cannot access the file because it is being used by "
                                   "another process");
        // Both failures arrive as EStreamError; the cast shows that EFCreateError is raised for a
        // create and not for an open.
        EXPECT_EQ(c.second == fmCreate, dynamic_cast<const EFCreateError*>(&e) != nullptr);
      }
      EXPECT_EQ(allowed, c.allowed);
    }
    EXPECT_EQ(ReadAll(), "original");    // a refused create empties nothing
    TFileStream again(path_, c.second);  // once the first is gone, the second may open
    // SetUp runs once for the whole table, so the file must hold its text again for whichever case
    // follows.
    if (c.second == fmCreate) again.WriteBuffer("original", 8);
  }
}

TEST_F(FileStreamTest, SharesHoldAcrossProcesses) {
  TFileStream holder(path_, fmOpenRead | fmShareDenyWrite);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports through bits: 1 for the reader, 2 for the writer. The holder denies writing,
  // so the second open throws before its bit is set and the code stays 1.
  if (child == 0) {
    int code = 0;
    try {
      TFileStream reader(path_, fmOpenRead | fmShareDenyNone);
      code |= 1;
      TFileStream writer(path_, fmOpenWrite | fmShareDenyNone);
      code |= 2;
    } catch (const EFOpenError&) {}
    // Ends the child at once; returning would let it carry on with the test run as a second copy
    // of the parent.
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // reading was allowed, writing was not
}

TEST_F(FileStreamTest, ReadsWritesSeeksAndReportsFailures) {
  {
    // A created file admits no second opener, so the block must close it before ReadAll and the
    // reopening below.
    TFileStream out(path_, fmCreate);
    out.WriteBuffer("0123456789", 10);
    EXPECT_EQ(out.Size(), 10);
    EXPECT_EQ(out.Seek(-4, soFromEnd), 6);
    const TStream& asked = out;
    EXPECT_EQ(asked.Size(), 10);
    EXPECT_EQ(out.Position(), 6);  // asking the size keeps the position
    out.WriteBuffer("ab", 2);
    // The file now holds 012345ab89 and the position is 8. Cutting it to 9 bytes drops the last
    // digit and moves the position to the new end, although 8 was still inside.
    out.SetSize(9);
    EXPECT_EQ(out.Position(), 9);
  }
  EXPECT_EQ(ReadAll(), "012345ab8");
  {
    TFileStream in(path_, fmOpenRead);
    char buffer[16] = {};
    EXPECT_EQ(in.Read(buffer, 16), 9);
    EXPECT_THROW(in.WriteBuffer("x", 1), EWriteError);
    in.SetPosition(8);
    EXPECT_THROW(in.ReadBuffer(buffer, 2), EReadError);
  }
  const std::pair<std::string, std::uint16_t> failures[] = {
      {dir_ + "/missing.txt", fmOpenRead},
      {dir_, fmOpenRead},
      {dir_ + "/no/such/dir.txt", fmCreate},
      {path_, 0x0003},  // no such access mode
  };
  for (const auto& [name, mode] : failures) {
    try {
      TFileStream stream(name, mode);
      ADD_FAILURE() << name << " opened";
    } catch (const EStreamError& e) {
      // Only the start of the message is compared, since the reason after it differs by failure;
      // the size check then demands that some reason follows.
      const std::string expected = (mode == fmCreate ? "Cannot create file \"" : "Cannot open file \"") + name + "\". ";
      EXPECT_EQ(e.Message().substr(0, expected.size()), expected);
      EXPECT_GT(e.Message().size(), expected.size()) << "no reason given";
    }
  }
}

}  // namespace
}  // namespace qv
