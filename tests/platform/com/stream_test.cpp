// Streams over memory and over files.

#include "platform/com/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "platform/com/error_info.h"

namespace qv {
namespace {

std::string ScratchPath(const char* name) { return std::string(std::getenv("HOME")) + "/" + name; }

// The same checks for both kinds: reading, writing past the end, seeking, sizes, clones.
void ExerciseStream(IStream* stream) {
  ULONG n = 0;
  ASSERT_EQ(stream->Write("hello", 5, &n), S_OK);
  EXPECT_EQ(n, 5u);
  ULARGE_INTEGER position = 0;
  ASSERT_EQ(stream->Seek(2, STREAM_SEEK_END, &position), S_OK);  // past the end
  EXPECT_EQ(position, 7u);
  ASSERT_EQ(stream->Write("!", 1, &n), S_OK);
  STATSTG stat;
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize, 8u);
  EXPECT_EQ(stat.pwcsName, "");
  EXPECT_EQ(ReadAllBytes(stream), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', 0, 0, '!'}));

  char buffer[16];
  ASSERT_EQ(stream->Read(buffer, sizeof buffer, &n), S_OK);  // at the end: S_OK, nothing read
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(stream->Seek(-9, STREAM_SEEK_CUR, &position), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->Seek(0, 7, &position), STG_E_INVALIDFUNCTION);

  ASSERT_EQ(stream->Seek(1, STREAM_SEEK_SET, nullptr), S_OK);
  ComPtr<IStream> clone;
  ASSERT_EQ(stream->Clone(clone.Put()), S_OK);
  ASSERT_EQ(clone->Read(buffer, 4, &n), S_OK);
  EXPECT_EQ(std::string(buffer, n), "ello");
  ASSERT_EQ(stream->Read(buffer, 1, &n), S_OK);  // its own position did not move
  EXPECT_EQ(buffer[0], 'e');

  ASSERT_EQ(stream->SetSize(3), S_OK);
  EXPECT_EQ(ReadAllBytes(clone.Get()), (std::vector<std::uint8_t>{'h', 'e', 'l'}));  // same bytes

  ComPtr<IStream> copy;
  ASSERT_EQ(CreateMemoryStream({}, copy.Put()), S_OK);
  ULARGE_INTEGER read = 0, written = 0;
  ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(stream->CopyTo(copy.Get(), 100, &read, &written), S_OK);
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(stream->LockRegion(0, 1, 0), STG_E_INVALIDFUNCTION);
}

TEST(Stream, OverMemory) {
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateMemoryStream({}, stream.Put()), S_OK);
  ExerciseStream(stream.Get());
  ComPtr<ISequentialStream> sequential = stream.As<ISequentialStream>();
  EXPECT_TRUE(sequential);
}

TEST(Stream, OverFiles) {
  const std::string path = ScratchPath("stream-test.bin");
  {
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnFile(path, STGM_READWRITE | STGM_CREATE, stream.Put()), S_OK);
    ExerciseStream(stream.Get());
    STATSTG stat;
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.pwcsName, path);
    ASSERT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
  }
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hel");

  ComPtr<IStream> read_only;
  ASSERT_EQ(CreateStreamOnFile(path, STGM_READ, read_only.Put()), S_OK);
  ULONG n = 0;
  EXPECT_EQ(read_only->Write("x", 1, &n), STG_E_ACCESSDENIED);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(read_only->SetSize(0), STG_E_ACCESSDENIED);

  // The file's times come back as dates: 2001-02-03 04:05:06 UTC, before 1970 too.
  for (const auto& [unix_seconds, expected] :
       {std::pair{std::int64_t{981173106}, EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 0)},
        std::pair{std::int64_t{-86400 + 43200}, EncodeDate(1969, 12, 31) + EncodeTime(12, 0, 0, 0)}}) {
    const timespec times[2] = {{static_cast<time_t>(unix_seconds), 0}, {static_cast<time_t>(unix_seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    STATSTG stat;
    ASSERT_EQ(read_only->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_NEAR(stat.mtime, expected, 1e-9);
    EXPECT_NEAR(stat.atime, expected, 1e-9);
  }
}

TEST(Stream, FilesThatCannotBeOpened) {
  ComPtr<IStream> stream;
  EXPECT_EQ(CreateStreamOnFile(ScratchPath("missing/file.bin"), STGM_READ, stream.Put()), STG_E_FILENOTFOUND);
  EXPECT_FALSE(stream);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  std::string text;
  info->GetDescription(&text);
  EXPECT_NE(text.find("missing/file.bin"), std::string::npos);
  EXPECT_EQ(CreateStreamOnFile(std::getenv("HOME"), STGM_READ, stream.Put()), STG_E_ACCESSDENIED);  // a folder
  EXPECT_EQ(CreateStreamOnFile(ScratchPath("x.bin"), STGM_READ | STGM_CREATE, stream.Put()), E_INVALIDARG);
}

}  // namespace
}  // namespace qv
