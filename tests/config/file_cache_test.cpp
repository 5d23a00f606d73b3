// The disk cache of configuration files, file checksums, and file components resolved to a
// local path (blobs of PropertyFile on each backend).

#include "config/file_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/checksum.h"
#include "config/component_classes.h"
#include "database/connection/option_value.h"
#include "platform/registry/registry.h"
#include "tests/config/config_test_support.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

using testing_support::TScratchFolder;

std::string ZlibCrc(const std::string& bytes) {
  const uLong crc =
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  char text[9];
  std::snprintf(text, sizeof text, "%08lX", crc);
  return text;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Bytes that are not all alike, so that a CRC over the wrong range shows.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return bytes;
}

// The user's registry and cache folder of the test's own.
class FileCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    std::filesystem::create_directories(folder_.Path() + "/registry");
    setenv("QUORVIA_REGISTRY_DIR", (folder_.Path() + "/registry").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder_.Path() + "/cache").c_str(), 1);
  }
  std::string CacheFolder() const { return folder_.Path() + "/cache/Quorvia/Cache/"; }
  // A cache folder holding the files of `sizes` in that order and an index listing them.
  void Prepare(const std::vector<std::pair<std::string, std::size_t>>& files) {
    std::filesystem::create_directories(CacheFolder());
    std::string index;
    for (const auto& [name, size] : files) {
      WriteFile(CacheFolder() + name, std::string(size, 'x'));
      index += name + "\n";
    }
    WriteFile(CacheFolder() + "fat.db", index);
  }
  void StoreSettings(const std::string& directory, int size) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(std::string(kQuorviaRegistryKey) + "\\FileCache", true));
    if (!directory.empty()) registry.WriteString("CacheDir", directory);
    registry.WriteInteger("Size", size);
  }

  TScratchFolder folder_;
};

TEST(ChecksumTest, MatchesTheIeeeCrcOfTheFile) {
  TScratchFolder folder;
  struct Case {
    std::string bytes;
    std::string expected;  // empty: zlib's
  };
  const std::vector<Case> cases = {
      {"abc", "352441C2"},
      {"", "00000000"},
      {Pattern(32768), ""},   // exactly one block
      {Pattern(100000), ""},  // several blocks and a part
  };
  for (const Case& c : cases) {
    const std::string path = folder.Path() + "/file";
    WriteFile(path, c.bytes);
    const std::string expected = c.expected.empty() ? ZlibCrc(c.bytes) : c.expected;
    EXPECT_EQ(ZlibCrc(c.bytes), expected) << c.bytes.size();
    TChecksum checksum;
    EXPECT_EQ(checksum.CalculateChecksum(path), expected) << c.bytes.size();
    // The running value continues over pieces; the caller adds the start and the complement.
    const std::size_t half = c.bytes.size() / 2;
    std::uint32_t crc = CrcUpdate(c.bytes.data(), half, 0xFFFFFFFFu);
    crc = ~CrcUpdate(c.bytes.data() + half, c.bytes.size() - half, crc);
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    EXPECT_EQ(text, expected) << c.bytes.size();
  }
}

TEST(ChecksumTest, AFileThatCannotBeOpenedGivesTheErrorResult) {
  TChecksum checksum;
  EXPECT_EQ(checksum.ErrorResult(), "********");
  int opened = 0;
  checksum.OnFileOpenError = [&](TChecksum&) { ++opened; };
  checksum.SetErrorResult("bad");
  EXPECT_EQ(checksum.CalculateChecksum("/nonexistent/qv/file"), "bad");
  EXPECT_EQ(opened, 1);
}

TEST(AppendPathPartTest, JoinsWithOneSeparator) {
  struct Case {
    std::string path, part, expected;
  };
  const std::vector<Case> cases = {
      {"/srv/files", "tools", "/srv/files/tools"},
      {"/srv/files/", "/tools", "/srv/files/tools"},
      {"\\\\server\\share\\", "\\tools", "\\\\server\\share/tools"},
      {"/srv/files/", "tools", "/srv/files/tools"},
      {"/srv/files", "/tools", "/srv/files/tools"},
      {"", "report.exe", "report.exe"},
      {"/srv/files", "", "/srv/files"},
      {"/", "tools", "/tools"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    AppendPathPart(path, c.part);
    EXPECT_EQ(path, c.expected) << c.path << " + " << c.part;
  }
  std::string path = "/srv/files/";
  AppendPathPart(path, "/tools");
  AppendPathPart(path, "report.exe");
  EXPECT_EQ(path, "/srv/files/tools/report.exe");
}

TEST_F(FileCacheTest, SizesAreWholeStepsOf64000FromOneStepUp) {
  TFileCache cache;
  EXPECT_EQ(cache.Size(), 64000);
  struct Case {
    std::int32_t bytes;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {128000, ""},
      {100000, "The size must be specified in increments of 64k."},
      {63999, "The size of the disk cache can not be less than 64000 bytes."},
      {0, "The size of the disk cache can not be less than 64000 bytes."},
      {64000, ""},
  };
  for (const Case& c : cases) {
    const std::int32_t before = cache.Size();
    try {
      cache.SetSize(c.bytes);
      EXPECT_TRUE(c.error.empty()) << c.bytes;
      EXPECT_EQ(cache.Size(), c.bytes);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.error) << c.bytes;
      EXPECT_EQ(cache.Size(), before);
    }
  }
}

TEST_F(FileCacheTest, MakesRoomForTheIncomingFileLeastRecentlyUsedFirst) {
  struct Case {
    std::int64_t incoming;
    std::vector<std::string> names_after;
    std::int32_t used_after;
  };
  const std::vector<Case> cases = {
      {0, {"b", "c"}, 40000},
      {20000, {"b", "c"}, 60000},
      {40000, {"c"}, 40000},  // the older listed file goes first, then the newer
  };
  for (const Case& c : cases) {
    Prepare({{"a", 40000}, {"b", 40000}});
    TFileCache cache;
    ASSERT_EQ(cache.Used(), 80000);
    ASSERT_EQ(cache.Size(), 64000);
    const std::string path = cache.GetFile("c", c.incoming);
    EXPECT_EQ(path, CacheFolder() + "c");
    EXPECT_EQ(cache.Names(), c.names_after) << c.incoming;
    EXPECT_EQ(cache.Used(), c.used_after) << c.incoming;
    EXPECT_FALSE(Exists(CacheFolder() + "a"));
    EXPECT_EQ(Exists(CacheFolder() + "b"), c.names_after.front() == "b");
    cache.Clear();
  }
}

TEST_F(FileCacheTest, AFileAlreadyAtTheNewPathIsNotWhatIsMeasured) {
  Prepare({{"a", 40000}, {"b", 40000}});
  WriteFile(CacheFolder() + "c", std::string(40000, 'y'));
  TFileCache cache;
  cache.GetFile("c", 10);
  EXPECT_EQ(cache.Names(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(cache.Used(), 40010);
}

TEST_F(FileCacheTest, AListedNameMovesToTheEndWithoutEvicting) {
  StoreSettings("", 128000);
  Prepare({{"a", 40000}, {"b", 40000}});
  TFileCache cache;
  ASSERT_EQ(cache.Size(), 128000);
  EXPECT_EQ(cache.IndexOf("a"), 0);
  EXPECT_TRUE(cache.Contains("a"));
  cache.GetFile("a", 40000);
  EXPECT_EQ(cache.Names(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(cache.Used(), 80000);
  EXPECT_TRUE(Exists(CacheFolder() + "a"));
  EXPECT_TRUE(Exists(CacheFolder() + "b"));
  // A listed name whose file is gone is not contained.
  std::filesystem::remove(CacheFolder() + "b");
  EXPECT_FALSE(cache.Contains("b"));
  EXPECT_FALSE(cache.Contains("A"));
  EXPECT_EQ(cache.IndexOf("A"), -1);
}

TEST_F(FileCacheTest, ANewCacheKeepsItsIndexAndSettings) {
  {
    TFileCache cache;
    cache.SetSize(128000);
    WriteFile(cache.GetFile("report.txt", 5), "hello");
    WriteFile(cache.GetFile("letter.txt", 3), "abc");
  }
  EXPECT_EQ(ReadFile(CacheFolder() + "fat.db"), "report.txt\nletter.txt\n");
  struct stat info {};
  ASSERT_EQ(::stat(CacheFolder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  TFileCache again;
  EXPECT_EQ(again.Size(), 128000);
  EXPECT_EQ(again.Directory(), CacheFolder());
  EXPECT_EQ(again.Names(), (std::vector<std::string>{"report.txt", "letter.txt"}));
  EXPECT_EQ(again.Used(), 8);
  again.Clear();
  EXPECT_TRUE(again.Names().empty());
  EXPECT_EQ(again.Used(), 0);
  EXPECT_FALSE(Exists(CacheFolder() + "report.txt"));
}

TEST_F(FileCacheTest, TheIndexIsNeverWrittenThroughALinkInItsPlace) {
  {
    TFileCache cache;
    WriteFile(cache.GetFile("report.txt", 5), "hello");
  }
  // Another file of the user, linked where the index is.
  const std::string victim = folder_.Path() + "/victim.txt";
  WriteFile(victim, "keep/me");
  std::filesystem::remove(CacheFolder() + "fat.db");
  std::filesystem::create_hard_link(victim, CacheFolder() + "fat.db");
  {
    TFileCache cache;
    WriteFile(cache.GetFile("letter.txt", 3), "abc");
  }
  EXPECT_EQ(ReadFile(victim), "keep/me");
  EXPECT_EQ(ReadFile(CacheFolder() + "fat.db"), "letter.txt\n");
}

TEST_F(FileCacheTest, BadSettingsAndADamagedIndexLoadSafely) {
  const std::string other = folder_.Path() + "/elsewhere";
  StoreSettings(other, 100000);
  std::filesystem::create_directories(other);
  WriteFile(folder_.Path() + "/victim", "keep");
  WriteFile(other + "/fat.db", "ok.txt\r\n../victim\n/etc/passwd\nsub\\x\n\nfat.db\n");
  WriteFile(other + "/ok.txt", "1234");
  TFileCache cache;
  EXPECT_EQ(cache.Directory(), other + "/");
  EXPECT_EQ(cache.Size(), 64000);
  EXPECT_EQ(cache.Names(), (std::vector<std::string>{"ok.txt"}));
  EXPECT_EQ(cache.Used(), 4);
  cache.Clear();
  EXPECT_EQ(ReadFile(folder_.Path() + "/victim"), "keep");
}

TEST_F(FileCacheTest, OnlyPlainFileNamesAreCached) {
  TFileCache cache;
  for (const std::string name : {"", "../x", "a/b", "a\\b", "..", "fat.db", "x..y"}) {
    EXPECT_THROW(cache.GetFile(name, 1), Exception) << name;
  }
  EXPECT_TRUE(cache.Names().empty());
  EXPECT_EQ(cache.GetFile("report.v2.txt", 1), CacheFolder() + "report.v2.txt");
}

TEST_F(FileCacheTest, TheDefaultFolderIsTheUsersCacheFolder) {
  EXPECT_EQ(DefaultFileCacheFolder(), CacheFolder());
  unsetenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (home) {
    EXPECT_EQ(DefaultFileCacheFolder(), std::string(home) + "/.cache/Quorvia/Cache/");
  }
}

// PropertyFile blobs fetched into the disk cache on each backend.
class PropertyFileTest : public testing_support::ConfigTest {
protected:
  void SetUp() override {
    ConfigTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    setenv("QUORVIA_REGISTRY_DIR", (folder_.Path() + "/registry").c_str(), 1);
    std::filesystem::create_directories(folder_.Path() + "/registry");
    setenv("XDG_CACHE_HOME", (folder_.Path() + "/cache").c_str(), 1);
    Exec(std::string("create table PropertyFile (file_name varchar(128) not null primary key, ") +
         "file_checksum varchar(32), file_blob " + (OnSqlite() ? "blob" : "blob sub_type 0") +
         ", file_date timestamp)");
    Exec("insert into PropertyFile values ('report.txt', '" + ZlibCrc("hello") + "0000', 'hello', null)");
    build_.session = &Session();
    build_.key_list = &keys_;
    file_ = std::make_unique<TFileComponent>();
    file_->CreateFromTemplate(build_);
    file_->fileName_ = "report.txt";
    file_->fileType_ = "B";
  }
  void TearDown() override {
    file_.reset();
    ConfigTest::TearDown();
  }
  void SetStoredChecksum(const std::string& checksum) {
    Exec("update PropertyFile set file_checksum = '" + checksum + "' where file_name = 'report.txt'");
  }

  std::vector<std::int32_t> keys_;
  TComponentBuild build_;
  std::unique_ptr<TFileComponent> file_;
};

using PropertyFileOnBackends = testing_support::OnEveryBackend<PropertyFileTest>;
INSTANTIATE_TEST_SUITE_P(Files, PropertyFileOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(PropertyFileOnBackends, ABlobIsFetchedAgainOnlyWhenItsChecksumDiffers) {
  TFileCache cache;
  const std::string local = FetchPropertyFile(*file_, "report.txt", &cache);
  EXPECT_EQ(local, cache.Directory() + "report.txt");
  EXPECT_EQ(ReadFile(local), "hello");
  EXPECT_EQ(cache.Used(), 5);

  // The copy is changed; while the stored checksum is the copy's, the copy is used.
  WriteFile(local, "changed");
  struct Case {
    std::string stored;
    std::string content_after;
  };
  const std::vector<Case> cases = {
      {ZlibCrc("changed") + "trailing", "changed"}, {"00000000", "hello"},  // stale: fetched again
  };
  for (const Case& c : cases) {
    SetStoredChecksum(c.stored);
    EXPECT_EQ(FetchPropertyFile(*file_, "report.txt", &cache), local);
    EXPECT_EQ(ReadFile(local), c.content_after) << c.stored;
  }
  // A checksum stored in lower case never matches the one computed.
  WriteFile(local, "changed");
  std::string lower = ZlibCrc("changed");
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  ASSERT_NE(lower, ZlibCrc("changed"));
  SetStoredChecksum(lower);
  FetchPropertyFile(*file_, "report.txt", &cache);
  EXPECT_EQ(ReadFile(local), "hello");
  EXPECT_EQ(cache.Names(), (std::vector<std::string>{"report.txt"}));
}

TEST_P(PropertyFileOnBackends, AMissingRowOrAnUnsafeNameIsRefused) {
  TFileCache cache;
  file_->fileName_ = "other.txt";
  try {
    FetchPropertyFile(*file_, "other.txt", &cache);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "File not found : other.txt.");
  }
  // The name is a bound value, not SQL.
  file_->fileName_ = "x' or '1'='1";
  EXPECT_THROW(FetchPropertyFile(*file_, file_->FileName(), &cache), Exception);
  file_->fileName_ = "../report.txt";
  EXPECT_THROW(FetchPropertyFile(*file_, "report.txt", &cache), Exception);
  EXPECT_TRUE(cache.Names().empty());
}

TEST_P(PropertyFileOnBackends, AFileComponentResolvesByItsLocation) {
  const std::string first = file_->GetLocalFileName();
  EXPECT_EQ(first, GlobalFileCache().Directory() + "report.txt");
  EXPECT_EQ(ReadFile(first), "hello");
  // The path found last is kept while its file exists.
  file_->fileType_ = "F";
  EXPECT_EQ(file_->GetLocalFileName(), first);
  std::filesystem::remove(first);
  file_->remoteName_ = "/srv/files/";
  file_->path_ = "/tools";
  file_->fileName_ = "report.exe";
  EXPECT_EQ(file_->GetLocalFileName(), "/srv/files/tools/report.exe");
  GlobalFileCache().Clear();
  TFileComponent other;
  other.CreateFromTemplate(build_);
  other.fileType_ = "X";
  try {
    other.GetLocalFileName();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "The FileLocation is set to an invalid value.  The proper values are B for BLOB and F for FILESERVER");
  }
}

}  // namespace
}  // namespace qv
