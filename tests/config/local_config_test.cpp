// The local cache files "qvdesk.dat" and "qvdeskovra.dat": writing, reading back, falling back
// from damaged files, and the switches of LocalConfigMode.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "config/checksum.h"
#include "config/config_stream.h"
#include "tests/config/config_test_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing_support::ConfigTest;

// A file that cannot be opened gives no characters, so a missing file reads as an empty string and
// no error is raised. Tests that compare against a saved copy therefore first check that the copy
// is not empty. Binary mode keeps the bytes as they are on disk.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next login opens it. Truncating a file that exists keeps its mode, so an overwritten cache
// file stays at 0600 and is not passed over for its permissions.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The unsigned char matters: as a signed char a byte such as 0x89 would be negative and index
  // before the digits. Here it gives "89", high half first.
  for (unsigned char c : bytes) (out += digits[c >> 4]) += digits[c & 15];
  return out;
}

// The bytes of a local file without its seal, and sealed again after a change.
std::string Content(const std::string& file) { return file.substr(0, file.size() - 8); }
// Ends the content as the cache files end: four bytes of CRC and the mark "QVCK", the eight bytes
// that Content takes off. The CRC starts at 0xFFFFFFFF and is inverted at the end. Changed content
// sealed this way passes the checksum, so that the checks behind it are the ones tested.
std::string Sealed(const std::string& content) {
  const std::uint32_t crc = ~CrcUpdate(content.data(), content.size(), 0xFFFFFFFFu);
  std::string out = content;
  // Low byte first: a CRC of 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  return out + "QVCK";
}

// The u-umlaut is the two UTF-8 bytes C3 BC, so the name has 11 characters but 12 bytes. The
// letter after \xBC must not be a hex digit, or the compiler would read it as part of the escape.
const std::string kUmlautName = "Akte M\xC3\xBCller";

// A configuration with a non-ASCII component name, a 300-character value, relations, a picture
// and compiled scripts.
class LocalConfigTest : public ConfigTest {
protected:
  void SetUp() override {
    ConfigTest::SetUp();
    // A skip in the base class does not end this method by itself; without the return the inserts
    // below would run on a fixture that was not set up.
    if (IsSkipped()) return;
    AddPropertyName(1, "Caption");
    AddPropertyName(2, "SQLText");
    AddComponent(10, "Main", 0, 3);
    AddComponent(20, kUmlautName, 10, 1);
    // The second component named "Main", needed for the check that a lookup by a duplicate name is
    // reported.
    AddComponent(30, "Main");
    AddRelation(10, 20, 1);
    AddRelation(10, 30, 1, 5, 1);
    AddProperty(100, 10, 1, "Matters");
    AddProperty(101, 20, 2, long_value_);
    // Component 20 has its own Caption here, yet the tests expect "Matters", the value of
    // component 10 above it: a row with 5 and 1 at the end does not apply to the test's session.
    AddProperty(102, 20, 1, "Mine", 5, 1);
    Exec("insert into PropertyIcon values ('Open', X'" + Hex("\x89PNG picture bytes") + "')");
    scripts_.Add("Startup", "begin end;");
    scripts_.Add("OnSave", "begin Save; end;");
    scripts_.procs.push_back({{true, "", {}}, true});
  }

  std::string Local() const { return folder_.Path() + "/local"; }
  std::string Ovra() const { return folder_.Path() + "/ovra"; }
  std::string LocalFile() const { return Local() + "/qvdesk.dat"; }
  std::string OvraFile() const { return Ovra() + "/qvdeskovra.dat"; }

  // A new session using the local files, its templates loaded.
  TQvConfiguration& Login(std::int32_t local_config_mode = -1) {
    // Each login is a new session, so nothing is carried over in memory and what the second one
    // knows comes from the files or the tables. Loading the templates also writes the files when
    // they have to be made, so both exist after a plain login.
    TQvConfiguration& session = NewSession();
    session.SetLocalConfiguration(Local(), Ovra(), true);
    // The mode has to be set before the load, which already reads and writes the files. The
    // default of -1 leaves the session's mode untouched, while 0 is a mode that is applied.
    if (local_config_mode >= 0) session.ComponentsConfig().ApplyLocalConfigMode(local_config_mode);
    session.ComponentsConfig().LoadComponentTemplates(session, false);
    return session;
  }
  // Entries stay in the trace from one login to the next, so a test clears trace_.calls before the
  // login it asks about.
  bool ReadTheTables() const { return trace_.Count("new Loading component list") > 0; }
  // The trace comments that name `path` as moved aside.
  std::vector<std::string> MovedAside(const std::string& path) const {
    // A line counts only if it holds both the complaint about the path and the new name with
    // ".damaged", so a comment that merely mentions the file is not collected.
    std::vector<std::string> lines;
    for (const std::string& line : trace_.comments)
      if (line.find(path + " cannot be used") != std::string::npos &&
          line.find("moved to " + path + ".damaged") != std::string::npos)
        lines.push_back(line);
    return lines;
  }

  const std::string long_value_ = std::string(300, 'q');
};

// Three steps: a login from the tables writes the files, a second one must get everything back
// from them, and a forced write from that second session must give identical bytes. The last step
// shows that reading loses nothing and that the order of writing is stable.
TEST_F(LocalConfigTest, TheSnapshotIsWrittenReadAndWrittenAgainByteForByte) {
  Login();
  const std::string written = ReadFile(LocalFile());
  ASSERT_FALSE(written.empty());
  EXPECT_TRUE(fs::exists(OvraFile()));
  // The name outside ASCII goes as UTF-8 (tag 20), the long value as a long string (tag 12).
  EXPECT_NE(written.find(std::string("\x14\x0C\x00\x00\x00", 5) + kUmlautName), std::string::npos);
  // The length follows the tag in four bytes, low byte first: 300 is 0x012C, hence 2C 01 00 00,
  // and the name above has 0C for its 12 bytes, not its 11 characters. The explicit 5 is needed
  // because the zero bytes would otherwise end the literal.
  EXPECT_NE(written.find(std::string("\x0C\x2C\x01\x00\x00", 5) + long_value_), std::string::npos);

  trace_.calls.clear();
  scripts_.calls.clear();
  TQvConfiguration& again = Login();
  EXPECT_FALSE(ReadTheTables());
  EXPECT_EQ(trace_.Count("new Reading local config"), 1);
  TQvComponentTemplateList& list = *again.Templates();
  EXPECT_EQ(list.TemplateCount(), 3);
  EXPECT_EQ(list.GetComponentKeyByName(kUmlautName), 20);
  EXPECT_EQ(list.GetTemplate(20).GetPropertyValue(&again, "SQLText"), long_value_);
  // Component 20 takes this from component 10, so the links between the templates must have
  // survived the file as well.
  EXPECT_EQ(list.GetTemplate(20).GetPropertyValue(&again, "Caption"), "Matters");
  // Component 10 has two relations, but only one child is resolved for this session.
  list.GetTemplate(10).ResolveChildren(&again);
  EXPECT_EQ(list.GetTemplate(10).ResolvedChildren().Count(), 1);
  // The row was inserted as 'Open'; the picture is found under the name in upper case.
  EXPECT_EQ(testing_support::BytesGraphics(again).pictures.count("OPEN"), 1u);
  // Duplicate names are counted again after reading.
  errors_.shown.clear();
  // A lookup by a duplicate name still returns a component, here 10 and not 30, and reports the
  // count as an error.
  EXPECT_EQ(list.FindByName("Main").ComponentKey(), 10);
  EXPECT_EQ(errors_.CountPrefix("Component Main(10) was requested by name, but there are 2"), 1);
  // The compiled scripts came back from their file, not from the database.
  EXPECT_EQ(scripts_.calls, (std::vector<std::string>{"load Startup", "load OnSave", "populate false"}));

  // Nothing changed: nothing is rewritten; marked changed, the same bytes are written.
  again.ComponentsConfig().MarkChanged();
  // The mark is needed because a session that has just read its files has nothing to write. The
  // new folder keeps the first pair of files out of the comparison.
  again.SetLocalConfiguration(folder_.Path() + "/copy", folder_.Path() + "/copy", true);
  again.ComponentsConfig().WriteLocalConfig(again);
  EXPECT_EQ(ReadFile(folder_.Path() + "/copy/qvdesk.dat"), written);
  EXPECT_TRUE(fs::exists(folder_.Path() + "/copy/qvdeskovra.dat"));
}

TEST_F(LocalConfigTest, ASnapshotOfAnotherVersionIsRebuiltAndBothFilesRewritten) {
  Login();
  const std::string good = ReadFile(LocalFile());
  std::string older = Content(good);
  // Byte 0 is the tag and bytes 1 to 4 are the version, low byte first, so this changes only the
  // lowest byte. Without the new seal the file would be refused for its checksum and the version
  // check would not be reached.
  older[1] = '\x03';  // version $10000003
  older = Sealed(older);
  WriteFile(LocalFile(), older);
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  // Dating the script cache back a year makes a rewrite visible even if it falls within the same
  // clock tick as the first write. The file itself is intact; it is rewritten because the snapshot
  // was rebuilt.
  fs::last_write_time(OvraFile(), long_ago);
  trace_.calls.clear();
  Login();
  EXPECT_TRUE(ReadTheTables());
  EXPECT_EQ(ReadFile(LocalFile()), good);
  EXPECT_GT(fs::last_write_time(OvraFile()), long_ago);
  EXPECT_TRUE(errors_.shown.empty());
  EXPECT_EQ(ReadFile(LocalFile() + ".damaged"), older);
  ASSERT_EQ(MovedAside(LocalFile()).size(), 1u);
  EXPECT_NE(MovedAside(LocalFile())[0].find("another version"), std::string::npos);
}

TEST_F(LocalConfigTest, DamagedSnapshotsFallBackToTheTablesAndAreRewritten) {
  Login();
  const std::string good = ReadFile(LocalFile());
  // Damage behind a seal that matches it reaches the reader, which must refuse it too.
  const std::string content = Content(good);
  std::string huge_count = content;
  // The first five bytes are the version, so the count starts at 5. Its two bytes, a tag and a
  // small number, become tag 4 with a four-byte number, 0x7FFFFFFF or 2147483647. A reader must
  // not reserve room for that many entries on the file's word.
  huge_count.replace(5, 2, std::string("\x04\xff\xff\xff\x7f", 5));  // the catalogue count
  std::string inverted = content;
  // Starting at 5 leaves the version readable, so the refusal has to come from the values behind
  // it.
  for (std::size_t i = 5; i < inverted.size(); ++i) inverted[i] = static_cast<char>(~inverted[i]);
  struct TCase {
    const char* what;
    std::string bytes;
  };
  const TCase cases[] = {
      {"empty", ""},
      {"only a tag", good.substr(0, 1)},
      {"the last byte missing", good.substr(0, good.size() - 1)},
      {"a foreign file", "<?xml version=\"1.0\"?><qvi/>"},
      {"sealed: empty", Sealed("")},
      {"sealed: only a tag", Sealed(content.substr(0, 1))},
      {"sealed: only the version", Sealed(content.substr(0, 5))},
      {"sealed: cut in half", Sealed(content.substr(0, content.size() / 2))},
      {"sealed: the last byte missing", Sealed(content.substr(0, content.size() - 1))},
      {"sealed: a count larger than the file", Sealed(huge_count)},
      {"sealed: every value damaged", Sealed(inverted)},
  };
  // The cases need no cleaning up between them: each login writes a good snapshot again, and the
  // next case overwrites it.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(LocalFile(), c.bytes);
    trace_.calls.clear();
    TQvConfiguration& session = Login();
    EXPECT_TRUE(ReadTheTables());
    EXPECT_EQ(session.Templates()->TemplateCount(), 3);
    EXPECT_EQ(ReadFile(LocalFile()), good);
    // The copy moved aside is that of the current case, so an older ".damaged" file is replaced.
    EXPECT_EQ(ReadFile(LocalFile() + ".damaged"), c.bytes);
  }
  EXPECT_TRUE(errors_.shown.empty());
}

TEST_F(LocalConfigTest, ADamagedCacheFileIsMovedAsideAndTheLoginGoesOn) {
  Login();
  const std::string good_local = ReadFile(LocalFile());
  const std::string good_ovra = ReadFile(OvraFile());
  ASSERT_GT(good_ovra.size(), 16u);
  // Flipping this one bit always changes the byte and never the length: 'q' (0x71) becomes 'Q'
  // (0x51). The seal's mark stays in place, so only the checksum can notice.
  auto flipped = [](std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    return bytes;
  };
  // Flips the lowest bit of the version and seals the result again, so the file is sound in every
  // respect but its version.
  auto other_version = [](const std::string& bytes) {
    std::string content = Content(bytes);
    content[1] = static_cast<char>(content[1] ^ 0x01);
    return Sealed(content);
  };
  struct TCase {
    const char* what;
    bool script_cache;
    std::string bytes;
    // A piece of the reason that the trace comment must give, so that a file refused for some
    // other reason fails the test.
    const char* why;
  };
  const std::size_t script = good_ovra.find("begin Save;");
  // Without this check a missing script would go unnoticed: npos + 2 wraps round to 1, and the
  // flipped byte would be in the version instead of in a script.
  ASSERT_NE(script, std::string::npos);
  const TCase cases[] = {
      {"snapshot cut short", false, good_local.substr(0, good_local.size() * 2 / 3), "no seal"},
      {"snapshot with a flipped byte in a value", false, flipped(good_local, good_local.find(long_value_) + 7),
       "checksum"},
      {"snapshot of garbage", false, std::string(4000, '\x5a'), "no seal"},
      {"snapshot of another version", false, other_version(good_local), "another version"},
      {"script cache cut short", true, good_ovra.substr(0, good_ovra.size() / 2), "no seal"},
      {"script cache with a flipped byte in a script", true, flipped(good_ovra, script + 2), "checksum"},
      {"script cache of garbage", true, "\x01\x02\x03 not a cache at all", "no seal"},
      {"script cache of another version", true, other_version(good_ovra), "another version"},
      {"script cache sealed but not one", true, Sealed("\x04\x10\x00\x00\x10\x04\xff\xff\xff\x7f"), ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = c.script_cache ? OvraFile() : LocalFile();
    // Removes the copy of the case before, so the one compared below was made by this login.
    fs::remove(file + ".damaged");
    WriteFile(file, c.bytes);
    trace_.calls.clear();
    trace_.comments.clear();
    scripts_.calls.clear();
    // A pointer, because the login runs inside the macro's own block and the session is still
    // needed after it.
    TQvConfiguration* session = nullptr;
    ASSERT_NO_THROW(session = &Login());
    EXPECT_EQ(session->Templates()->TemplateCount(), 3);
    EXPECT_EQ(session->Templates()->GetTemplate(20).GetPropertyValue(session, "SQLText"), long_value_);
    // The two files fail separately. A damaged snapshot sends the login to the tables, while a
    // damaged script cache leaves the snapshot in use and costs only the reading of the scripts.
    EXPECT_EQ(ReadTheTables(), !c.script_cache);
    if (c.script_cache) {
      // "populate true" stands for scripts taken from the database. After a good cache the log has
      // the "load" entries followed by "populate false".
      EXPECT_EQ(scripts_.calls, std::vector<std::string>{"populate true"});
    }
    // The mark that the cache is being read must be taken back when the reading breaks off too, or
    // the session would go on as if still inside the file.
    EXPECT_FALSE(session->ComponentsConfig().ReadingScriptCache());
    // The damaged file is kept aside, one copy, and a new one written.
    EXPECT_EQ(ReadFile(file + ".damaged"), c.bytes);
    const std::vector<std::string> lines = MovedAside(file);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
    EXPECT_TRUE(errors_.shown.empty());
    // The file written anew is read by the next login.
    trace_.calls.clear();
    trace_.comments.clear();
    scripts_.calls.clear();
    Login();
    EXPECT_FALSE(ReadTheTables());
    EXPECT_EQ(std::count(scripts_.calls.begin(), scripts_.calls.end(), "populate true"), 0);
    EXPECT_TRUE(MovedAside(file).empty());
  }
}

// A script cache that cannot even be looked at (here a link to itself) does not lock the person
// out: it is moved aside with the reason, the scripts come from the database and a new file is
// written.
TEST_F(LocalConfigTest, AScriptCacheThatCannotBeReadIsMovedAsideAndTheLoginGoesOn) {
  Login();
  // The file has to go first, since a link cannot be created under a name that exists. Opening the
  // link then fails with ELOOP, whatever the rights of the user running the test.
  fs::remove(OvraFile());
  fs::create_symlink(OvraFile(), OvraFile());
  trace_.comments.clear();
  scripts_.calls.clear();
  ASSERT_NO_THROW(Login());
  EXPECT_EQ(scripts_.calls, std::vector<std::string>{"populate true"});
  const std::vector<std::string> lines = MovedAside(OvraFile());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("it cannot be read: " + std::string(std::strerror(ELOOP))), std::string::npos) << lines[0];
  // is_symlink asks about the link itself and does not follow it. Moved aside, the link still
  // names the cache file, which is by now the newly written one.
  EXPECT_TRUE(fs::is_symlink(OvraFile() + ".damaged"));
  EXPECT_TRUE(fs::is_regular_file(OvraFile()));
  EXPECT_TRUE(errors_.shown.empty());
}

// In the table below a mode containing 2 switches both files off, 0x10 without 2 switches off only
// the script cache, and 1 alone changes nothing. So 0x11 writes the snapshot but no scripts, and
// 0x12 writes neither.
TEST_F(LocalConfigTest, LocalConfigModeSwitchesTheFilesOff) {
  struct TCase {
    std::int32_t mode;
    bool templates, scripts;
  };
  const TCase cases[] = {{0, true, true},     {2, false, false},   {3, false, false}, {0x12, false, false},
                         {0x11, true, false}, {0x10, true, false}, {1, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mode);
    // Both folders are removed so that a file found afterwards was written under this mode and not
    // under the one before.
    fs::remove_all(Local());
    fs::remove_all(Ovra());
    Login(c.mode);
    EXPECT_EQ(fs::exists(LocalFile()), c.templates);
    EXPECT_EQ(fs::exists(OvraFile()), c.scripts);
  }
  // The login reads the mode from the system component's row.
  AddComponent(900000, "System", 0, 9);
  // The value is text, with "$" for hexadecimal: "$11" is 0x11, which allows the snapshot and
  // forbids the script cache, as in the table above.
  AddProperty(200, 900000, 9037, "$11");
  fs::remove_all(Local());
  fs::remove_all(Ovra());
  // Not Login, which would load the templates: HandleLocalConfig has to find the mode by itself.
  TQvConfiguration& session = NewSession();
  session.SetLocalConfiguration(Local(), Ovra(), true);
  session.ComponentsConfig().HandleLocalConfig(session);
  EXPECT_TRUE(session.ComponentsConfig().LocalConfigWritingAllowed());
  EXPECT_FALSE(session.ComponentsConfig().ScriptCacheWritingAllowed());
  EXPECT_EQ(trace_.Count("new Handling local config"), 1);
}

TEST_F(LocalConfigTest, TheScriptCacheIsPrivateToTheUser) {
  // Several levels are missing, so the write has to create the whole path.
  const std::string nested = folder_.Path() + "/a/b/ovra";
  TQvConfiguration& session = NewSession();
  session.SetLocalConfiguration(Local(), nested, true);
  session.ComponentsConfig().LoadComponentTemplates(session, false);
  const std::string file = nested + "/qvdeskovra.dat";
  struct stat st {};
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  // The mask drops the bits for the kind of file and leaves the permissions; 0700 and 0600 give
  // nothing to the group or to others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& entry : fs::directory_iterator(nested))
    EXPECT_EQ(entry.path().filename(), "qvdeskovra.dat");  // no temporary file left behind

  // A file others may write is not run: the scripts come from the database and it is rewritten.
  ::chmod(file.c_str(), 0666);
  scripts_.calls.clear();
  TQvConfiguration& next = NewSession();
  next.SetLocalConfiguration(Local(), nested, true);
  next.ComponentsConfig().LoadComponentTemplates(next, false);
  EXPECT_EQ(scripts_.calls, std::vector<std::string>{"populate true"});
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LocalConfigTest, TheSnapshotFolderIsPrivateToTheUser) {
  const std::string nested = folder_.Path() + "/c/d/local";
  TQvConfiguration& session = NewSession();
  session.SetLocalConfiguration(nested, Ovra(), true);
  session.ComponentsConfig().LoadComponentTemplates(session, false);
  session.ComponentsConfig().WriteLocalConfig(session);
  struct stat st {};
  // The folders created on the way are checked too, not just the last one, since each is made by
  // the program.
  for (const std::string& made : {folder_.Path() + "/c", folder_.Path() + "/c/d", nested}) {
    ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  ASSERT_EQ(::stat((nested + "/qvdesk.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LocalConfigTest, AnExistingScriptCacheFolderKeepsItsMode) {
  // A folder of the user's own choosing (a home or a shared folder) is not made private: the
  // file in it is.
  fs::create_directories(Ovra());
  // Set explicitly, because the mode that create_directories gives depends on the umask of the
  // process.
  ASSERT_EQ(::chmod(Ovra().c_str(), 0755), 0);
  Login();
  struct stat st {};
  ASSERT_EQ(::stat(Ovra().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat(OvraFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LocalConfigTest, ASnapshotOthersCouldWriteIsNotRead) {
  Login();
  const std::string good = ReadFile(LocalFile());
  struct stat st {};
  ASSERT_EQ(::stat(LocalFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Its property values become SQL and scripts of this user: a file others may write counts as
  // missing, silently, and the tables are read.
  ASSERT_EQ(::chmod(LocalFile().c_str(), 0666), 0);
  trace_.calls.clear();
  Login();
  EXPECT_TRUE(ReadTheTables());
  EXPECT_TRUE(errors_.shown.empty());
  // The tables have not changed, so the rebuilt snapshot equals the old one, and the mode below
  // shows that the file was replaced or closed again.
  EXPECT_EQ(ReadFile(LocalFile()), good);
  ASSERT_EQ(::stat(LocalFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LocalConfigTest, AWriteFailureRaisesAndKeepsTheMarks) {
  // A plain file where a folder is needed makes the write fail for root as well, which missing
  // permissions would not do.
  WriteFile(folder_.Path() + "/plain", "a file, not a folder");
  TQvConfiguration& session = NewSession();
  session.SetLocalConfiguration(folder_.Path() + "/plain/sub", Ovra(), true);
  EXPECT_ANY_THROW(session.ComponentsConfig().LoadComponentTemplates(session, false));
  // The marks must outlast the failure, or a later write would take the files for up to date. The
  // script cache keeps its mark although its own folder could have been written.
  EXPECT_TRUE(session.ComponentsConfig().LocalConfigChanged());
  EXPECT_TRUE(session.ComponentsConfig().ScriptCacheChanged());
  // The templates loaded before the write failed are kept.
  ASSERT_NE(session.Templates(), nullptr);
  EXPECT_EQ(session.Templates()->TemplateCount(), 3);
}

TEST_F(LocalConfigTest, WithoutLocalConfigurationNoFileIsReadOrWritten) {
  TQvConfiguration& session = NewSession();
  // The last argument switches the local files off as a whole, whatever folders are given; not
  // even the folders are created.
  session.SetLocalConfiguration(Local(), Ovra(), false);
  session.ComponentsConfig().LoadComponentTemplates(session, false);
  EXPECT_EQ(session.Templates()->TemplateCount(), 3);
  EXPECT_FALSE(fs::exists(Local()));
  EXPECT_FALSE(fs::exists(Ovra()));
  EXPECT_EQ(scripts_.calls, std::vector<std::string>{"populate true"});
  EXPECT_EQ(system_.loads, 1);
}

}  // namespace
}  // namespace qv
