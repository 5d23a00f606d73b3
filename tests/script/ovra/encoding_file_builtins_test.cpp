/*
 * Checks the encoding members and the file members by the same route: a fixture calls a row of its
 * table with a host double, and the result is read back as text or as bytes. Expected failures are
 * compared by their message. Files are also prepared and inspected directly, not only through the
 * members under test, and the folder is listed to show that nothing was left behind. The file
 * cases work in the fixture's scratch folder, except the one for temporary names, which uses the
 * user's temp folder and cleans up itself.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/stream.h"
#include "platform/rtl/file_stream.h"
#include "script/engine/temp_files.h"
#include "script/ovra/encoding_builtins.h"
#include "script/ovra/file_builtins.h"
#include "tests/platform/com/variant_test_util.h"
#include "tests/script/ovra/builtin_call.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

using testing_support::ByteArray;
using testing_support::BytesOf;
using testing_support::FailureText;
using testing_support::TextOf;

class EncodingBuiltins : public ::testing::Test {
protected:
  Variant Call(std::string_view name, std::vector<Variant> args) {
    return testing_support::CallBuiltin(ovra::EncodingBuiltins(), host_, name, std::move(args));
  }
  testing_support::TBuiltinHostDouble host_;
};

TEST_F(EncodingBuiltins, URLAndXMLWorkOnUTF8Bytes) {
  // Letters, digits and a few marks stay as they are, and other bytes become %XX in upper case, so
  // a two-byte UTF-8 letter gives %C3%A9. Decoding also takes lower-case hex and leaves a plus
  // sign alone. XML entity names match regardless of case, and an unknown entity is dropped.
  const struct {
    const char* member;
    const char* in;
    const char* out;
  } cases[] = {
      {"URLEncode", "a b/c", "a%20b%2Fc"},
      {"URLEncode", "!'()*-._~AZaz09", "!'()*-._~AZaz09"},
      {"URLEncode", "caf\xC3\xA9?&=+", "caf%C3%A9%3F%26%3D%2B"},
      {"URLDecode", "caf%C3%A9%20%2f+", "caf\xC3\xA9 /+"},
      {"XMLEncode", "\"a\" & 'b' <c>", "&quot;a&quot; &amp; &apos;b&apos; &lt;c&gt;"},
      {"XMLDecode", "&LT;b&gt; &Amp; &unknown;x", "<b> & x"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOf(Call(c.member, {Variant(c.in)})), c.out) << c.member << " " << c.in;
  // An object stands for its default value.
  testing::DefaultValueObject object(Variant("a b"));
  EXPECT_EQ(TextOf(Call("URLEncode", {Variant(static_cast<IDispatch*>(&object))})), "a%20b");
}

TEST_F(EncodingBuiltins, Base64KeepsTheKindOfItsInput) {
  EXPECT_EQ(TextOf(Call("EncodeBase64", {Variant("hello")})), "aGVsbG8=");
  EXPECT_EQ(BytesOf(Call("EncodeBase64", {ByteArray("hello")})), "aGVsbG8=");
  EXPECT_EQ(TextOf(Call("DecodeBase64", {Variant("aGVsbG8=")})), "hello");
  EXPECT_EQ(BytesOf(Call("DecodeBase64", {ByteArray("aGVsbG8=")})), "hello");
  // Long texts come in lines of 76 characters.
  EXPECT_EQ(TextOf(Call("EncodeBase64", {Variant(std::string(60, 'x'))})).find("\r\n"), 76u);

  // Bytes with NUL keep their full length; bytes that are no UTF-8 text come back as the array.
  const Variant with_nul = Call("DecodeBase64", {Variant("YQBi")});
  // The length is given because a plain literal would end at the NUL; YQBi decodes to the bytes 61
  // 00 62.
  EXPECT_EQ(TextOf(with_nul), std::string("a\0b", 3));
  EXPECT_EQ(BytesOf(Call("DecodeBase64", {Variant("//7/")})), "\xFF\xFE\xFF");
  // Only well-formed UTF-8 becomes a text.
  const struct {
    // The value counts as well as the shape: F4 90 80 80 would be U+110000, one past the last code
    // point, and ED A0 80 would be the surrogate U+D800, so both stay arrays.
    std::string bytes;
    bool text;
  } utf8[] = {
      {"\xC3\xA9", true},          {"\xE2\x82\xAC", true},  {"\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},         {"\xE0\x80\xAF", false}, {"\xED\xA0\x80", false},  // overlong, surrogate
      {"\xF4\x90\x80\x80", false}, {"\xE2\x82", false},     {"\x80", false},          // too big, cut short
  };
  for (const auto& row : utf8) {
    const Variant decoded = Call("DecodeBase64", {Call("EncodeBase64", {Variant(row.bytes)})});
    if (row.text) {
      EXPECT_EQ(TextOf(decoded), row.bytes);
    } else {
      EXPECT_EQ(BytesOf(decoded), row.bytes);
    }
  }

  // A stream object is read whole and answered with an array.
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateMemoryStream({'h', 'i'}, stream.Put()), S_OK);
  EXPECT_EQ(BytesOf(Call("EncodeBase64", {Variant(static_cast<IUnknown*>(stream.Get()))})), "aGk=");
  EXPECT_EQ(TextOf(Call("EncodeBase64", {Variant()})), "");
}

TEST_F(EncodingBuiltins, BadBase64InputIsRefused) {
  // The first text has a full group of four but a character outside the alphabet; the second has
  // only three characters and no padding.
  EXPECT_EQ(FailureText([&] { Call("DecodeBase64", {Variant("a!bc")}); }), "Invalid data");
  EXPECT_EQ(FailureText([&] { Call("DecodeBase64", {Variant("abc")}); }), "Invalid data");
  // A number is not turned into text first, so a script must convert it before the call.
  EXPECT_EQ(FailureText([&] { Call("EncodeBase64", {Variant(12345)}); }),
            "Only byte arrays, strings or streams can be encoded");
}

// The file members over a scratch folder of the test's own.
class FileBuiltins : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running; with an empty folder path the names
  // would be built as /name, in the root folder.
  void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }

  Variant Call(std::string_view name, std::vector<Variant> args) {
    return testing_support::CallBuiltin(ovra::FileBuiltins(), host_, name, std::move(args));
  }
  std::string Path(const std::string& name) const { return folder_.Path() + "/" + name; }
  static void Put(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // The names in the scratch folder, hidden ones included.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
      names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted to compare with a list written in
    // order.
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_support::TBuiltinHostDouble host_;
  testing_support::TScratchFolder folder_;
};

TEST_F(FileBuiltins, ReadAndWriteWholeFilesOfBytes) {
  std::string every_byte;
  // The full range of 256 values, so a conversion of NUL, line ends or bytes above 127 on the way
  // would show.
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  const std::string path = Path("data.bin");
  EXPECT_TRUE(Call("WriteFile", {Variant(path), ByteArray(every_byte)}).IsEmpty());
  EXPECT_EQ(BytesOf(Call("ReadFile", {Variant(path)})), every_byte);

  // Replacing: a shorter text leaves nothing of the old content, and the file keeps its
  // permissions.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  Call("WriteFile", {Variant(path), Variant("caf\xC3\xA9")});
  EXPECT_EQ(Content(path), "caf\xC3\xA9");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits, leaving the permission bits to compare with the 0640 set
  // above.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(BytesOf(Call("ReadFile", {Variant(path)})), "caf\xC3\xA9");
  // Empty text is valid content: the file is cut to zero bytes, not removed, and reading it gives
  // no bytes.
  Call("WriteFile", {Variant(path), Variant("")});
  EXPECT_EQ(BytesOf(Call("ReadFile", {Variant(path)})), "");

  // Through a link the file it names gets the content; the link stays.
  const std::string link = Path("link.bin");
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  Call("WriteFile", {Variant(link), Variant("through the link")});
  // Replacing the path itself would turn the link into a plain file and leave data.bin with its
  // old content.
  EXPECT_EQ(Content(path), "through the link");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Names(), (std::vector<std::string>{"data.bin", "link.bin"}));
}

// A write that fails (here: past the process's file size limit, as on a full disk) leaves the
// old content and no half-written file.
TEST_F(FileBuiltins, FailedWriteKeepsTheOldFile) {
  const std::string path = Path("keep.txt");
  Put(path, "old content");
  const std::string new_path = Path("new.txt");

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the limit raises SIGXFSZ, which ends the process by default; with the signal ignored,
  // the write fails with EFBIG, code 27, instead.
  const auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, since an ordinary process could not raise the hard one again.
  // At 4096 bytes, a text of 65536 bytes cannot be written whole.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The messages are kept and compared only after the limit is back, so that the test's own output
  // is not cut by it.
  const std::string replaced = FailureText([&] {
    Call("WriteFile", {Variant(path), Variant(std::string(65536, 'n'))});
  });
  const std::string created = FailureText([&] {
    Call("WriteFile", {Variant(new_path), Variant(std::string(65536, 'n'))});
  });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(replaced, "System Error.  Code: 27.\r\nFile too large");
  EXPECT_EQ(created, "System Error.  Code: 27.\r\nFile too large");
  EXPECT_EQ(Content(path), "old content");
  EXPECT_EQ(Names(), std::vector<std::string>{"keep.txt"});
}

TEST_F(FileBuiltins, WritesThatMayNotHappenLeaveTheFileAlone) {
  const std::string path = Path("in-use.txt");
  Put(path, "kept");
  {
    // Another opener that denies writing holds the file.
    TFileStream reader(path, fmOpenRead | fmShareDenyWrite);
    // The reader must still be open during this call; it closes at the end of the block, before
    // the content is read back.
    EXPECT_EQ(FailureText([&] {
                Call("WriteFile", {Variant(path), Variant("new")});
              }),
              "Cannot open file \"" + path +
                  "\". The process cannot access the file because it is being used by another "
                  "process");
  }
  EXPECT_EQ(Content(path), "kept");
  if (::geteuid() != 0) {  // root may write read-only files
    // The folder stays writable, so the system would let a new file take this name; the refusal
    // has to come from the file's own permissions.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(FailureText([&] {
                Call("WriteFile", {Variant(path), Variant("new")});
              }),
              "Cannot open file \"" + path + "\". Permission denied");
    EXPECT_EQ(Content(path), "kept");
  }
  EXPECT_EQ(FailureText([&] {
              Call("WriteFile", {Variant(folder_.Path()), Variant("new")});
            }),
            "Cannot create file \"" + folder_.Path() + "\". Is a directory");
  EXPECT_EQ(FailureText([&] {
              Call("WriteFile", {Variant(Path("x.txt")), Variant(3.5)});
            }),
            "Only byte arrays, strings or streams can be written");
  // The refused number left no x.txt, and no temporary file of the other attempts remains either.
  EXPECT_EQ(Names(), std::vector<std::string>{"in-use.txt"});
}

TEST_F(FileBuiltins, FilesAndFolders) {
  const std::string file = Path("file.txt");
  Put(file, "x");
  EXPECT_TRUE(Call("FileExists", {Variant(file)}).ToBool());
  EXPECT_FALSE(Call("FileExists", {Variant(folder_.Path())}).ToBool()) << "a folder is no file";
  EXPECT_FALSE(Call("FileExists", {Variant(Path("missing.txt"))}).ToBool());
  EXPECT_FALSE(Call("FileExists", {Variant("")}).ToBool());

  EXPECT_EQ(FailureText([&] { Call("ReadFile", {Variant(Path("missing.txt"))}); }),
            "Cannot open file \"" + Path("missing.txt") + "\". No such file or directory");
  Call("FileDelete", {Variant(file)});
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(FailureText([&] { Call("FileDelete", {Variant(file)}); }),
            "System Error.  Code: 2.\r\nNo such file or directory");

  const std::string nested = Path("a/b");
  // One call makes one level: a/b fails while a is absent, succeeds once a exists, and fails again
  // with code 17 when a/b is already there.
  EXPECT_EQ(FailureText([&] { Call("CreateDirectory", {Variant(nested)}); }),
            "System Error.  Code: 2.\r\nNo such file or directory");
  Call("CreateDirectory", {Variant(Path("a"))});
  Call("CreateDirectory", {Variant(nested)});
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_EQ(FailureText([&] { Call("CreateDirectory", {Variant(nested)}); }),
            "System Error.  Code: 17.\r\nFile exists");
}

TEST_F(FileBuiltins, TemporaryNamesAreNeverHandedOutTwice) {
  // No file is made by these calls, so the second name differs because the first is remembered,
  // not because it is found on disk. The third comes from NewTempFileName directly, which avoids
  // the names the member gave out.
  const std::string first = TextOf(Call("TempFilePath", {Variant("report"), Variant(".txt"), Variant(true)}));
  const std::string second = TextOf(Call("TempFilePath", {Variant("report"), Variant(".txt"), Variant(false)}));
  const std::string third = NewTempFileName("report", ".txt", true);
  EXPECT_EQ(first, UserTempFolder() + "/report.txt");
  EXPECT_NE(second, first);
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
  EXPECT_EQ(second.rfind(UserTempFolder() + "/report_", 0), 0u) << second;
  EXPECT_FALSE(std::filesystem::exists(first)) << "the name is only chosen, not made";

  // When the host stops, the files flagged for deletion go and the others stay.
  Put(first, "1");
  Put(second, "2");
  Put(third, "3");
  // The third argument decides: the first and third names were taken with true and are deleted,
  // the second with false.
  DeleteHostTempFiles();
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(third));
  EXPECT_TRUE(std::filesystem::exists(second));
  std::filesystem::remove(second);
}

}  // namespace
}  // namespace qv
