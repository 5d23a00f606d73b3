/*
 * Drives TRegistry and TRegistryStore against real hive files in a folder of the test's own and
 * checks what callers see as well as the text left on disk. Tests usually write through one
 * TRegistry, then read through the same or a fresh one; the file helpers below play the part of
 * another process or of a person with an editor. The hives are found through environment
 * variables, so a test that changes a path has to set the variable before the next access. The
 * last test forks real child processes to check that writers of one hive wait for each other.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/hive_file.h"
#include "platform/registry/registry_store.h"
#include "platform/rtl/exceptions.h"
#include "tests/platform/registry/registry_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, so that tests may compare a whole hive with an earlier
// snapshot. A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the caller's next line. An existing file is truncated in place and keeps its permissions; a
// missing folder is not created and the failure goes unreported.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Replaces the file by a copy of itself, as another process's write would, so that the
// next read has to go back to the disk.
void ReplaceWithCopy(const std::string& path) {
  // The copy lies beside the target because a rename works only within one file system. It
  // replaces the file in one step, so a reader finds the old file or the new one, never a
  // half-written one.
  const std::string copy = path + ".copy";
  WriteFile(copy, ReadFile(path));
  fs::rename(copy, path);
}

// One row of the round-trip table: how to write a value and what reading it back must give.
struct TypeCase {
  std::string name;
  std::function<void(TRegistry&, const std::string&)> write;
  // Runs the typed reads for the value and reports mismatches through gtest itself; the round-trip
  // test adds the value's name with a trace.
  std::function<void(const TRegistry&, const std::string&)> check;
  TRegDataType data_type;
  TRegValueKind kind;
  // Bytes as GetDataSize reports them: text counts its terminator, while binary data counts just
  // its own bytes.
  int size;
};

// The lambdas capture the value by copy because they run long after this call has returned. The
// size is the text's bytes plus one for the terminator: "the default value" has 17 characters and
// gives 18, an empty text gives 1.
TypeCase StringCase(const std::string& name, const std::string& value) {
  return {name,
          [value](TRegistry& r, const std::string& n) { r.WriteString(n, value); },
          [value](const TRegistry& r, const std::string& n) { EXPECT_EQ(r.ReadString(n), value); },
          rdString,
          TRegValueKind::REG_SZ,
          static_cast<int>(value.size() + 1)};
}

TypeCase IntegerCase(const std::string& name, int value) {
  return {name,
          [value](TRegistry& r, const std::string& n) { r.WriteInteger(n, value); },
          [value](const TRegistry& r, const std::string& n) {
            EXPECT_EQ(r.ReadInteger(n), value);
            // A bool has no kind of its own but is a dword read as zero or not zero, so -1 and
            // INT_MIN must read as true as well.
            EXPECT_EQ(r.ReadBool(n), value != 0);
          },
          rdInteger,
          TRegValueKind::REG_DWORD,
          4};
}

TypeCase BinaryCase(const std::string& name, const std::vector<std::uint8_t>& value) {
  return {name,
          [value](TRegistry& r, const std::string& n) {
            r.WriteBinaryData(n, value.data(), static_cast<int>(value.size()));
          },
          [value](const TRegistry& r, const std::string& n) {
            EXPECT_EQ(r.ReadBinary(n), value);
            // The buffer is three bytes longer than the data, so the returned count has to be the
            // stored size and not the buffer's. For the empty value the buffer still has three
            // bytes and the count must be 0.
            std::vector<std::uint8_t> buffer(value.size() + 3, 0xAA);
            ASSERT_EQ(r.ReadBinaryData(n, buffer.data(), static_cast<int>(buffer.size())),
                      static_cast<int>(value.size()));
            EXPECT_TRUE(std::equal(value.begin(), value.end(), buffer.begin()));
          },
          rdBinary,
          TRegValueKind::REG_BINARY,
          static_cast<int>(value.size())};
}

TypeCase MultiCase(const std::string& name, const std::vector<std::string>& value) {
  // Starts at 1 for the terminator that ends the list; each item then adds its bytes and its own
  // terminator. No items give 1, three empty items give 1 + 3 = 4, so the two lists stay
  // distinguishable by size.
  int size = 1;
  for (const auto& item : value) size += static_cast<int>(item.size()) + 1;
  return {name,
          [value](TRegistry& r, const std::string& n) { r.WriteMultiString(n, value); },
          [value](const TRegistry& r, const std::string& n) { EXPECT_EQ(r.ReadMultiString(n), value); },
          rdUnknown,
          TRegValueKind::REG_MULTI_SZ,
          size};
}

std::vector<TypeCase> TypeCases() {
  // Holds 0 to 255 once each, so that a byte the file's text form would mangle shows up in the
  // comparison.
  std::vector<std::uint8_t> all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<std::uint8_t>(b));
  // The order matters: the round-trip test expects GetValueNames to give the names back in this
  // sequence, and the names must differ even when case is ignored. The text with control
  // characters passes its length, 17, because the constructor without one would stop at the zero
  // byte inside. Names are as awkward as values, with quotes, line breaks and brackets, since both
  // have to survive the file's line format.
  return {
      StringCase("", "the default value"),
      StringCase("empty", ""),
      StringCase("quotes \"and\" \\backslashes\\", "say \"hi\" to C:\\Temp\\ and \\\\server"),
      StringCase("new\nline name", "line one\nline two\r\nline three\n"),
      StringCase("tabs", "\ta\tb\t"),
      StringCase("non-ASCII",
                 "Gr\xC3\xBC\xC3\x9F"
                 "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"),
      StringCase("invalid UTF-8", "\xFF\xC3(\x80"),
      StringCase("controls", std::string("\x01\x1b[0m\x7f and \0 zero", 17)),
      StringCase("[looks like a key]", "\"x\"=dword:00000001"),
      {"expand", [](TRegistry& r, const std::string& n) { r.WriteExpandString(n, "%HOME%\\files"); },
       [](const TRegistry& r, const std::string& n) {
         // The size of 13 in this row is the 12 characters as written plus the terminator, which
         // also shows that the unexpanded text is what is stored.
         EXPECT_EQ(r.ReadString(n), "%HOME%\\files");  // nothing is expanded
         EXPECT_EQ(r.ReadExpandString(n), "%HOME%\\files");
       },
       rdExpandString, TRegValueKind::REG_EXPAND_SZ, 13},
      IntegerCase("zero", 0),
      IntegerCase("one", 1),
      IntegerCase("minus one", -1),
      IntegerCase("min", INT_MIN),
      IntegerCase("max", INT_MAX),
      {"bool", [](TRegistry& r, const std::string& n) { r.WriteBool(n, true); },
       [](const TRegistry& r, const std::string& n) {
         EXPECT_TRUE(r.ReadBool(n));
         EXPECT_EQ(r.ReadInteger(n), 1);
       },
       rdInteger, TRegValueKind::REG_DWORD, 4},
      {"int64", [](TRegistry& r, const std::string& n) { r.WriteInt64(n, INT64_MIN); },
       [](const TRegistry& r, const std::string& n) { EXPECT_EQ(r.ReadInt64(n), INT64_MIN); }, rdUnknown,
       TRegValueKind::REG_QWORD, 8},
      {"float", [](TRegistry& r, const std::string& n) { r.WriteFloat(n, -1234.5e-300); },
       [](const TRegistry& r, const std::string& n) { EXPECT_EQ(r.ReadFloat(n), -1234.5e-300); }, rdBinary,
       TRegValueKind::REG_BINARY, 8},
      BinaryCase("binary empty", {}),
      BinaryCase("binary zeros", {0, 0, 0, 0}),
      BinaryCase("binary all bytes", all_bytes),
      MultiCase("multi none", {}),
      MultiCase("multi empty items", {"", "", ""}),
      MultiCase("multi mixed", {"first", "", "with \"quote\"\nand line", "\xC3\xBC"}),
  };
}

// The writer's TRegistry goes out of scope before the checks, so nothing can be answered from the
// object that wrote. The values are written under a path with a leading backslash and read under
// one without, which name the same key while no key is open.
TEST_F(Registry, EveryKindReadsBackAsWrittenAfterAFreshRead) {
  const auto cases = TypeCases();
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvia, Inc.\\Types", true));
    for (const auto& c : cases) c.write(reg, c.name);
  }
  // The first pass may be answered from what the store holds in memory. The replacement at the end
  // of that pass makes the second one parse the file, so an error in writing or parsing the text
  // form shows up there even if the first pass succeeds.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "as cached" : "read again from the file");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Quorvia, Inc.\\Types"));
    std::vector<std::string> names;
    for (const auto& c : cases) {
      SCOPED_TRACE("value \"" + c.name + "\"");
      // Asserted before the reads because ReadString gives an empty text for a missing value,
      // which would let the "empty" row pass without being stored.
      ASSERT_TRUE(reg.ValueExists(c.name));
      c.check(reg, c.name);
      EXPECT_EQ(reg.GetDataType(c.name), c.data_type);
      EXPECT_EQ(reg.GetValueKind(c.name), c.kind);
      EXPECT_EQ(reg.GetDataSize(c.name), c.size);
      names.push_back(c.name);
    }
    EXPECT_EQ(reg.GetValueNames(), names);  // in the order they were written
    ReplaceWithCopy(UserFile());
  }
}

// Pins the text form itself, which the round-trip test cannot: a writer and a parser with the same
// mistake would still agree with each other.
TEST_F(Registry, FileIsReadableAndHandEditsAreSeen) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quorvia, Inc.\\Quorvia 2000\\Options", true));
  reg.WriteInteger("Config Timeout", 30);
  reg.WriteString("Config URL", "http://server/config");
  const std::string text = ReadFile(UserFile());
  // The section is searched as one piece, so the key line, the order of the values and the line
  // ends all have to match. Dwords are written as eight hexadecimal digits: 30 is 0000001e.
  EXPECT_NE(text.find("[Software\\Quorvia, Inc.\\Quorvia 2000\\Options]\n"
                      "\"Config Timeout\"=dword:0000001e\n"
                      "\"Config URL\"=\"http://server/config\"\n"),
            std::string::npos)
      << text;
  // Someone edits the file (or another process writes it): the next read sees the change.
  WriteFile(UserFile(),
            "[Software\\Quorvia, Inc.\\Quorvia 2000\\Options]\n"
            "\"Config Timeout\"=dword:0000003c\n"
            "\"AutoStart\"=dword:1\n");
  // The same TRegistry, with its key still open, must notice the edit. 0x3c is 60, and the short
  // form dword:1 must be accepted too.
  EXPECT_EQ(reg.ReadInteger("Config Timeout"), 60);
  EXPECT_TRUE(reg.ReadBool("AutoStart"));
  EXPECT_FALSE(reg.ValueExists("Config URL"));
  // The edit above truncated the file in place, so these are still the permissions the registry's
  // own write gave it.
  EXPECT_EQ(fs::status(UserFile()).permissions() & fs::perms::others_read, fs::perms::none);
}

// A missing file must act as a hive with an empty root: opening or deleting a key answers false,
// and none of these calls throws.
TEST_F(Registry, MissingFilesAreEmptyHivesAndReadsCreateNothing) {
  TRegistry reg;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}) {
    reg.SetRootKey(root);
    EXPECT_FALSE(reg.KeyExists("Software"));
    EXPECT_FALSE(reg.OpenKeyReadOnly("Software"));
    EXPECT_FALSE(reg.OpenKey("Software", false));
    // The empty path names the root, which opens even without a file and without leave to create.
    // The calls below then run with a key open, so their empty answers come from the hive and not
    // from a lack of an open key.
    ASSERT_TRUE(reg.OpenKey("", false));  // the root itself
    EXPECT_TRUE(reg.GetKeyNames().empty());
    EXPECT_TRUE(reg.GetValueNames().empty());
    EXPECT_EQ(reg.ReadString("x"), "");
    EXPECT_FALSE(reg.DeleteValue("x"));
    EXPECT_FALSE(reg.DeleteKey("Software"));
  }
  // Looks at the folder and not just at the hive files, so a lock or temporary file left by a mere
  // read would fail the test as well.
  EXPECT_TRUE(fs::is_empty(dir_));
  // The first write makes the folder and the file.
  const std::string nested = dir_ + "/not/there/yet";
  ::setenv("QUORVIA_REGISTRY_DIR", nested.c_str(), 1);
  // The loop ended on the classes root, so the user's root is chosen again. The folder named now
  // lacks three levels, and the write has to make them all.
  reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey("Software", true));
  EXPECT_TRUE(fs::exists(nested + "/user.reg"));
}

// Walks through the order of precedence by taking variables away one after another. HivePath must
// look at the environment on each call, since the paths are expected to change within one process.
TEST_F(Registry, HiveLocationsFollowTheEnvironment) {
  EXPECT_EQ(TRegistryStore::HivePath(THive::hvUser), dir_ + "/user.reg");
  EXPECT_EQ(TRegistryStore::HivePath(THive::hvMachine), dir_ + "/machine.reg");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied into a string because the pointer from getenv may no longer hold the old text once the
  // variable is set anew. An unset variable is remembered as an empty one.
  const std::string saved_xdg = xdg ? xdg : "";
  ::unsetenv("QUORVIA_REGISTRY_DIR");
  ::setenv("XDG_CONFIG_HOME", "/config/home", 1);
  ::setenv("QUORVIA_MACHINE_REGISTRY_DIR", "/opt/site", 1);
  // The user's hive gets a subfolder of its own below the shared configuration folder, whereas the
  // machine folder is taken as given, with just the file name added.
  EXPECT_EQ(TRegistryStore::HivePath(THive::hvUser), "/config/home/quorvia/user.reg");
  EXPECT_EQ(TRegistryStore::HivePath(THive::hvMachine), "/opt/site/machine.reg");
  ::unsetenv("QUORVIA_MACHINE_REGISTRY_DIR");
  ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
  // HOME has to be set where this test runs, since a std::string cannot be built from a null
  // pointer. It serves as the fallback here because a relative XDG_CONFIG_HOME does not count.
  const std::string home = std::getenv("HOME");
  EXPECT_EQ(TRegistryStore::HivePath(THive::hvUser), home + "/.config/quorvia/user.reg");
  EXPECT_EQ(TRegistryStore::HivePath(THive::hvMachine), "/etc/xdg/quorvia/machine.reg");
  ::setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
  ::setenv("QUORVIA_REGISTRY_DIR", dir_.c_str(), 1);
}

// Lookup ignores case, while the spelling stored is that of whoever created the key or value.
// Later accesses in another case must neither add a second entry nor rename the first.
TEST_F(Registry, KeyAndValueNamesIgnoreCaseAndKeepTheirSpelling) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quorvia, Inc.", true));
  reg.WriteString("Name", "first");
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\quorvia, INC.", false));
  // The current path is echoed as the caller spelled it, without the leading backslash; it is not
  // replaced by the stored spelling.
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\quorvia, INC.");
  EXPECT_EQ(reg.ReadString("NAME"), "first");
  reg.WriteString("nAmE", "second");
  // Writing "nAmE" replaced the data of "Name" and left its spelling, so there is still one value.
  EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"Name"});
  EXPECT_EQ(reg.ReadString("name"), "second");
  ASSERT_TRUE(reg.OpenKey("\\software\\other", true));
  ASSERT_TRUE(reg.OpenKey("\\Software", false));
  // Subkeys come sorted without regard to case: "other" stands before "Quorvia, Inc." although it
  // was created later, and a comparison by bytes would put the capital Q first. Values, by
  // contrast, keep the order in which they were written.
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"other", "Quorvia, Inc."}));
  ASSERT_TRUE(reg.OpenKey("\\", false));
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Software"});
  EXPECT_TRUE(reg.KeyExists("SOFTWARE\\QUORVIA, INC."));
  EXPECT_NE(ReadFile(UserFile()).find("[Software\\Quorvia, Inc.]"), std::string::npos);
}

// A leading backslash decides where a path begins. Without one it goes on from the open key, or
// from the root when no key is open.
TEST_F(Registry, PathsAreRelativeToTheCurrentKeyUnlessTheyStartAtTheRoot) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quorvia, Inc.", true));
  ASSERT_TRUE(reg.OpenKey("Quorvia 2000\\Options", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Quorvia, Inc.\\Quorvia 2000\\Options");
  // A failed open must leave the earlier key open, or the caller's next write would land somewhere
  // else.
  EXPECT_FALSE(reg.OpenKey("Missing", false));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Quorvia, Inc.\\Quorvia 2000\\Options");  // unchanged
  // Looked up below the open Options key, where there is no "Software"; the backslash in the next
  // check makes it start at the root.
  EXPECT_FALSE(reg.KeyExists("Software"));
  EXPECT_TRUE(reg.KeyExists("\\Software"));
  ASSERT_TRUE(reg.OpenKey("\\\\Software\\\\Quorvia, Inc.\\", false));  // doubled and trailing "\"
  EXPECT_EQ(reg.CurrentPath(), "Software\\Quorvia, Inc.");
  EXPECT_TRUE(reg.HasSubKeys());
  // A control character in a name makes the open fail with false even though creating is allowed.
  EXPECT_FALSE(reg.OpenKey("bad\x01name", true));
  reg.CloseKey();
  EXPECT_EQ(reg.CurrentPath(), "");
  EXPECT_TRUE(reg.KeyExists("Software\\Quorvia, Inc.\\Quorvia 2000"));  // from the root again
}

// Deleting takes the subkeys along, but the match has to be by whole names: A\Bee begins with the
// same letters as A\B and must survive.
TEST_F(Registry, DeleteKeyRemovesTheWholeTreeAndNothingElse) {
  TRegistry reg;
  for (const char* key : {"A\\B\\C", "A\\B\\D\\E", "A\\Bee", "F"}) {
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + key, true));
    reg.WriteString("v", key);
  }
  // Given in lower case although the key was created as A\B, so deletion has to ignore case like
  // any lookup.
  EXPECT_TRUE(reg.DeleteKey("\\a\\b"));
  for (const char* gone : {"A\\B", "A\\B\\C", "A\\B\\D", "A\\B\\D\\E"})
    EXPECT_FALSE(reg.KeyExists(std::string("\\") + gone)) << gone;
  for (const char* kept : {"A", "A\\Bee", "F"}) EXPECT_TRUE(reg.KeyExists(std::string("\\") + kept)) << kept;
  // The key is already gone, so a second deletion answers false and does not throw.
  EXPECT_FALSE(reg.DeleteKey("\\A\\B"));
  EXPECT_FALSE(reg.DeleteKey("\\"));  // the root stays
  ASSERT_TRUE(reg.OpenKey("\\A", false));
  EXPECT_TRUE(reg.DeleteKey("Bee"));  // relative to the current key
  EXPECT_FALSE(reg.HasSubKeys());
  // Makes the following checks read the file, since a deletion that reached just the copy in
  // memory would pass without this.
  ReplaceWithCopy(UserFile());
  EXPECT_TRUE(reg.KeyExists("\\A"));  // now an empty key, still kept in the file
  EXPECT_FALSE(reg.KeyExists("\\A\\Bee"));
  // The unfinished bracket matches the start of A\B and of everything below it, and of A\Bee as
  // well, which has been deleted by now.
  EXPECT_EQ(ReadFile(UserFile()).find("[A\\B"), std::string::npos);
}

// Fixes which calls throw, with what text, and which report a missing value by their result.
// Callers may show or compare these messages, so they are checked as whole strings.
TEST_F(Registry, MissingOrMistypedValuesAndWritesWithoutAKeyFailAsTheOriginal) {
  TRegistry reg;
  // Turns an exception into its message so that one comparison covers both the throw and the text.
  // A call that does not throw gives "(no exception)", which equals none of the expected messages.
  auto message_of = [](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const ERegistryException& e) {
      return e.Message();
    }
    return "(no exception)";
  };
  // No key has been opened yet. A write is then refused instead of going to the root, and a typed
  // read fails just as for a missing value.
  EXPECT_EQ(message_of([&] { reg.WriteString("Alpha", "x"); }), "Failed to set data for 'Alpha'");
  EXPECT_EQ(message_of([&] { reg.ReadInteger("Alpha"); }), "Invalid data type for 'Alpha'");
  ASSERT_TRUE(reg.OpenKey("Software\\Errors", true));
  reg.WriteString("text", "12");
  reg.WriteInteger("number", 12);
  // Four bytes serve two rows of the table below: they are too few for a float, which takes 8, and
  // one too many for the buffer of 3.
  reg.WriteBinaryData("four", "abcd", 4);
  const struct {
    const char* label;
    std::function<void()> read;
    const char* message;
  } cases[] = {
      {"integer missing", [&] { reg.ReadInteger("missing"); }, "Invalid data type for 'missing'"},
      {"bool missing", [&] { reg.ReadBool("missing"); }, "Invalid data type for 'missing'"},
      {"int64 missing", [&] { reg.ReadInt64("missing"); }, "Invalid data type for 'missing'"},
      {"float missing", [&] { reg.ReadFloat("missing"); }, "Invalid data type for 'missing'"},
      {"multi missing", [&] { reg.ReadMultiString("missing"); }, "Invalid data type for 'missing'"},
      {"binary missing", [&] { reg.ReadBinary("missing"); }, "Invalid data type for 'missing'"},
      {"integer of text", [&] { reg.ReadInteger("text"); }, "Invalid data type for 'text'"},
      {"int64 of dword", [&] { reg.ReadInt64("number"); }, "Invalid data type for 'number'"},
      {"text of integer", [&] { reg.ReadString("number"); }, "Invalid data type for 'number'"},
      {"float of 4 bytes", [&] { reg.ReadFloat("four"); }, "Invalid data type for 'four'"},
      {"binary of text", [&] { reg.ReadBinary("text"); }, "Invalid data type for 'text'"},
      {"binary too big for buffer",
       [&] {
         char small[3];
         reg.ReadBinaryData("four", small, sizeof small);
       },
       "Invalid data type for 'four'"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(c.read), c.message) << c.label;
  // Text is the exception among the typed reads: a missing value gives an empty string, while a
  // value of another kind still throws.
  EXPECT_EQ(reg.ReadString("missing"), "");
  char buffer[8];
  EXPECT_EQ(reg.ReadBinaryData("missing", buffer, sizeof buffer), 0);  // as the original: no error
  // The size tells a missing value from an empty one: -1 here, but 0 for stored binary data
  // without bytes. The data type cannot, as rdUnknown is also the answer for multi-strings and
  // 64-bit integers.
  EXPECT_EQ(reg.GetDataSize("missing"), -1);
  EXPECT_EQ(reg.GetDataType("missing"), rdUnknown);

  // The same key opened for reading refuses changes in two ways: a write throws, a deletion
  // answers false. The value read afterwards shows that neither went through.
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Errors"));
  EXPECT_EQ(message_of([&] { reg.WriteInteger("number", 1); }), "Failed to set data for 'number'");
  EXPECT_FALSE(reg.DeleteValue("number"));
  EXPECT_EQ(reg.ReadInteger("number"), 12);

  // The open key is deleted by someone else: writes fail instead of bringing it back.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Errors", false));
  // A second object in the same process stands in for the other party. The first one keeps its key
  // open and has to find out at its next write that the key is gone.
  TRegistry other;
  ASSERT_TRUE(other.DeleteKey("Software\\Errors"));
  EXPECT_EQ(message_of([&] { reg.WriteString("text", "again"); }), "Failed to set data for 'text'");
  EXPECT_FALSE(other.KeyExists("Software\\Errors"));
}

// Sets up both hives through their own roots first, then looks at them through HKEY_CLASSES_ROOT,
// which shows Software\Classes of the two as one tree.
TEST_F(Registry, ClassesRootMergesUserOverMachineAndWritesForTheUser) {
  const std::string clsid = "CLSID\\{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey("Software\\Classes\\" + clsid + "\\InprocServer32", true));
  machine.WriteString("", "/usr/lib/quorvia/machine.so");
  machine.WriteString("ThreadingModel", "Both");
  ASSERT_TRUE(machine.OpenKey("\\Software\\Classes\\qvdesk.Application", true));
  machine.WriteString("", "machine application");
  ASSERT_TRUE(machine.OpenKey("\\Software\\Classes\\MachineOnly", true));
  TRegistry user;
  // Spelled in lower case on purpose: the merge has to recognise it as the machine's key of the
  // same name.
  ASSERT_TRUE(user.OpenKey("Software\\Classes\\clsid\\{3f2504e0-4f89-11d3-9a0c-0305e82c3301}\\InprocServer32", true));
  user.WriteString("", "/home/someone/user.so");
  ASSERT_TRUE(user.OpenKey("\\Software\\Classes\\UserOnly", true));
  // Taken after the last write to the machine's hive, so that any later difference must come from
  // a write through the classes root.
  const std::string machine_text = ReadFile(MachineFile());

  TRegistry classes;
  classes.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(classes.OpenKeyReadOnly(clsid + "\\InprocServer32"));
  EXPECT_EQ(classes.ReadString(""), "/home/someone/user.so");  // the user's entry wins
  EXPECT_EQ(classes.ReadString("ThreadingModel"), "Both");     // the machine's fills in
  // Both hives hold a default value for this key, yet the empty name is listed once.
  EXPECT_EQ(classes.GetValueNames(), (std::vector<std::string>{"", "ThreadingModel"}));
  ASSERT_TRUE(classes.OpenKey("\\", false));
  // A key in both hives is listed once, spelled as the user's.
  EXPECT_EQ(classes.GetKeyNames(),
            (std::vector<std::string>{"clsid", "MachineOnly", "qvdesk.Application", "UserOnly"}));

  // Writes go to the user's classes, whether the key is new or exists on the machine only.
  ASSERT_TRUE(classes.OpenKey("qvdesk.Application\\CurVer", true));
  classes.WriteString("", "qvdesk.Application.1");
  ASSERT_TRUE(classes.OpenKey("\\MachineOnly", false));
  // The open key exists on the machine alone, so this write has to create the user's key of that
  // name before it can store the value.
  classes.WriteInteger("Flag", 1);
  EXPECT_EQ(ReadFile(MachineFile()), machine_text);
  // Checked through the user's own root, which does not merge, so the value can have come from the
  // user's hive and no other.
  ASSERT_TRUE(user.OpenKey("\\Software\\Classes\\qvdesk.Application\\CurVer", false));
  EXPECT_EQ(user.ReadString(""), "qvdesk.Application.1");
  ASSERT_TRUE(user.OpenKey("\\Software\\Classes\\MachineOnly", false));
  EXPECT_EQ(user.ReadInteger("Flag"), 1);

  // Deleting removes the user's entry; the machine's shows through again.
  EXPECT_TRUE(classes.DeleteKey("\\" + clsid));
  // The key still opens because the machine's copy was never touched; the deletion took away just
  // what was covering it.
  ASSERT_TRUE(classes.OpenKeyReadOnly("\\" + clsid + "\\InprocServer32"));
  EXPECT_EQ(classes.ReadString(""), "/usr/lib/quorvia/machine.so");
  EXPECT_EQ(ReadFile(MachineFile()), machine_text);
}

// A hive that cannot be parsed must not be taken for an empty one, because the next write would
// then replace the user's settings with almost nothing.
TEST_F(Registry, DamagedFileIsRefusedForReadsAndWritesAndLeftAlone) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvia, Inc.", true));
    reg.WriteString("Kept", "yes");
  }
  const std::string damaged = ReadFile(UserFile()) + "\"Broken\"=\"no closing quote\n";
  WriteFile(UserFile(), damaged);
  // The broken line is the last one and ends in a line feed, so the number of line feeds is its
  // line number: two good lines and the broken one make 3.
  const int broken_line = static_cast<int>(std::count(damaged.begin(), damaged.end(), '\n'));

  TRegistry reg;
  // None of these may answer false, as they would for a missing key. They have to throw, including
  // those that would otherwise create or delete something.
  const std::function<void()> operations[] = {
      [&] { reg.KeyExists("Software"); },
      [&] { reg.OpenKey("Software\\Quorvia, Inc.", false); },
      [&] { reg.OpenKey("Software\\New", true); },
      [&] { reg.DeleteKey("Software"); },
  };
  for (const auto& operation : operations) {
    try {
      operation();
      ADD_FAILURE() << "a damaged file was used";
    } catch (const ERegistryException& e) {
      // The message must name the file and the line, so that someone can find the place and repair
      // it by hand.
      EXPECT_NE(e.Message().find(UserFile()), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("line " + std::to_string(broken_line)), std::string::npos) << e.Message();
    }
  }
  // A key opened before the damage: reads and writes refuse too.
  WriteFile(UserFile(), "[Software]\n");
  // The file is whole at this moment, so the key opens; the damage comes afterwards and has to be
  // noticed by an object that already has the key open.
  ASSERT_TRUE(reg.OpenKey("Software", false));
  WriteFile(UserFile(), damaged);
  EXPECT_THROW(reg.ReadString("Kept"), EHiveDamaged);
  EXPECT_THROW(reg.WriteString("Kept", "overwritten"), EHiveDamaged);
  EXPECT_THROW(reg.DeleteValue("Kept"), EHiveDamaged);
  // Compared byte for byte after the refused writes, so that whatever can be rescued by hand is
  // still there.
  EXPECT_EQ(ReadFile(UserFile()), damaged);

  // Other hives go on working; the machine's damage shows through the merged classes root.
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The user's hive is still damaged here. Creating a key in the machine's hive has to work
  // regardless, as each file is judged by itself.
  ASSERT_TRUE(reg.OpenKey("Software\\Classes\\Thing", true));
  WriteFile(UserFile(), "[Software\\Classes\\Thing]\n");
  // The value "x" is no hexadecimal number, which damages the machine's hive, while the line
  // before has made the user's hive whole again.
  WriteFile(MachineFile(), "[Software\\Classes\\Thing]\n\"x\"=dword:zz\n");
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Thing"));        // the user's copy answers
  EXPECT_THROW(reg.ReadString("x"), EHiveDamaged);  // the user has no "x": the machine is asked
  reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_TRUE(reg.KeyExists("Software\\Classes\\Thing"));
}

// A path of names "k1\k2\..." of that depth.
std::string DeepPath(int depth) {
  std::string path;
  // The first name goes without a separator: a depth of 3 gives k1\k2\k3, and 0 gives an empty
  // path.
  for (int i = 1; i <= depth; ++i) path += (i > 1 ? "\\k" : "k") + std::to_string(i);
  return path;
}

// Key paths may come from outside (a server name from a link ends up in one): a path deeper
// than the limit is refused, whether a program asks for it or a file holds it, and the hive
// goes on working afterwards.
TEST_F(Registry, KeyPathsDeeperThanTheLimitAreRefusedAndTheHiveGoesOn) {
  TRegistry reg;
  // The limit itself is still allowed, so the check must refuse from one name more and not from
  // this one.
  ASSERT_TRUE(reg.OpenKey(DeepPath(static_cast<int>(kMaxKeyDepth)), true));
  reg.WriteString("Deepest", "allowed");
  for (int depth : {static_cast<int>(kMaxKeyDepth) + 1, 100000}) {
    SCOPED_TRACE(depth);
    // The leading backslash is needed because the deepest key is open: a relative path would be
    // added to its 256 names and test another depth. TRegistry answers false, while the store
    // called directly throws with the reason.
    EXPECT_FALSE(reg.OpenKey("\\" + DeepPath(depth), true));
    try {
      TRegistryStore::Instance().CreateKey(HKEY_CURRENT_USER, DeepPath(depth));
      ADD_FAILURE() << "created";
    } catch (const ERegistryException& e) {
      EXPECT_NE(e.Message().find("at most 256 names"), std::string::npos) << e.Message();
    }
  }
  // Through the classes root the hive's own "Software\Classes" counts too.
  TRegistry classes;
  classes.SetRootKey(HKEY_CLASSES_ROOT);
  // 255 names would fit by themselves, but Software\Classes adds two and makes 257, one more than
  // the limit.
  EXPECT_FALSE(classes.OpenKey(DeepPath(static_cast<int>(kMaxKeyDepth) - 1), true));
  ASSERT_TRUE(reg.OpenKey("\\Software\\After", true));
  reg.WriteString("Written", "yes");
  // Forces a fresh parse, so the file with a key at exactly the limit has to be accepted when read
  // as well as when written.
  ReplaceWithCopy(UserFile());
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + DeepPath(static_cast<int>(kMaxKeyDepth))));
  EXPECT_EQ(reg.ReadString("Deepest"), "allowed");

  // A file holding a key line of 100,000 names is damaged at that line, not a crash.
  WriteFile(UserFile(), "[Software]\n\"Kept\"=\"yes\"\n[" + DeepPath(100000) + "]\n");
  try {
    reg.KeyExists("\\Software");
    ADD_FAILURE() << "the file was read";
  } catch (const EHiveDamaged& e) {
    // The key line is the third of the file just written. The output on failure is cut to 300
    // characters, since a message that quoted the path would be enormous.
    EXPECT_NE(e.Message().find("\"" + UserFile() + "\" is damaged at line 3: the key path holds more than 256 names"),
              std::string::npos)
        << e.Message().substr(0, 300);
  }
  // Repaired by hand, the hive takes writes again.
  WriteFile(UserFile(), "[Software]\n\"Kept\"=\"yes\"\n");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Later", true));
  reg.WriteString("Written", "yes");
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software"));
  EXPECT_EQ(reg.ReadString("Kept"), "yes");
}

// A hive that is there but cannot be read stops the start check with its file and the reason,
// for the user's hive and for the machine's alike; a missing hive is an empty one.
TEST_F(Registry, StartCheckNamesAHiveThatCannotBeRead) {
  // At this point the test has made no hive file, and that must pass the check.
  EXPECT_NO_THROW(TRegistryStore::Instance().CheckHives());
  struct TCase {
    std::string File;
    // Puts something unreadable where the hive file belongs. It is given the path as an argument,
    // so the same kind of lambda serves both hives.
    std::function<void(const std::string&)> Spoil;
    std::string Reason;
  };
  // The third row makes a symbolic link that points to itself. Opening it fails with ELOOP, so the
  // expected reason is the system's own text for that error, which may vary with the platform.
  const std::vector<TCase> cases = {
      {UserFile(), [](const std::string& file) { std::filesystem::create_directories(file); }, "is not a regular file"},
      {MachineFile(), [](const std::string& file) { std::filesystem::create_directories(file); },
       "is not a regular file"},
      {MachineFile(), [](const std::string& file) { std::filesystem::create_directory_symlink(file, file); },
       std::strerror(ELOOP)},
  };
  for (const TCase& c : cases) {
    c.Spoil(c.File);
    try {
      TRegistryStore::Instance().CheckHives();
      ADD_FAILURE() << c.File << " passed";
    } catch (const ERegistryException& e) {
      EXPECT_NE(e.Message().find("\"" + c.File + "\""), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.Reason), std::string::npos) << e.Message();
    }
    // Each row must start with no other hive spoiled, or the message could name the wrong file.
    // remove_all deletes the looping link itself and does not follow it.
    std::filesystem::remove_all(c.File);
  }
  EXPECT_NO_THROW(TRegistryStore::Instance().CheckHives());
}

// A writer killed between making its temporary file and renaming it over the hive leaves the
// temporary file behind; the next write of that hive removes it, and nothing else.
TEST_F(Registry, TemporaryFilesOfAKilledWriterAreRemovedByTheNextWrite) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software", true));
  // A leftover is known by its name: a dot, the hive's file name, another dot and six letters or
  // digits. Each of the other names misses this by one point: seven characters, a dash and an
  // underscore, no leading dot, another hive's name, five characters.
  const std::vector<std::string> stale = {".user.reg.Ab12Cd", ".user.reg.XXXXXX"};
  const std::vector<std::string> others = {".user.reg.toolong", ".user.reg.a-b_cd", "user.reg.bak",
                                           ".machine.reg.Qx81aZ", ".user.reg.12345"};
  for (const auto& name : stale) WriteFile(dir_ + "/" + name, "[Half]\n\"written\"=\"");
  for (const auto& name : others) WriteFile(dir_ + "/" + name, "kept");
  // The key was opened before the leftovers were made, so it is this write that has to clear them
  // away.
  reg.WriteString("Value", "1");
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir_ + "/" + name)) << name;
  for (const auto& name : others) EXPECT_EQ(ReadFile(dir_ + "/" + name), "kept") << name;
  EXPECT_EQ(reg.ReadString("Value"), "1");
}

// Child processes: each writes its own values into the same key of the same hive.
[[noreturn]] void WriteValuesAndExit(int child, int count, int start_fd) {
  // Runs in a forked child and leaves through _exit on each path, so that the child never returns
  // into gtest or runs the exit handlers copied from the parent. The exit code tells the parent
  // what went wrong: 1 an exception, 2 a key that did not open, 3 no start signal.
  int status = 0;
  try {
    char go;
    // Blocks until the parent writes. If the parent ends first and no one holds the writing end
    // any longer, read returns 0 and the child gives up instead of waiting forever.
    if (::read(start_fd, &go, 1) != 1) ::_exit(3);
    TRegistry reg;
    if (!reg.OpenKey("Software\\Concurrent", true)) ::_exit(2);
    // Names contain the child's number, so the two never write the same value, and any that is
    // missing later was lost to the other's write. Child 2 stores "6" under child2-3.
    for (int i = 0; i < count; ++i)
      reg.WriteString("child" + std::to_string(child) + "-" + std::to_string(i), std::to_string(i * child));
    if (!reg.OpenKey("\\Software\\Concurrent\\Child" + std::to_string(child), true)) ::_exit(2);
    reg.WriteInteger("done", 1);
  } catch (...) {
    status = 1;
  }
  ::_exit(status);
}

// Each write replaces the hive file as a whole, so without a lock around reading and writing, one
// process could put back a file that lacks the other's latest value.
TEST_F(Registry, TwoProcessesWritingTheSameHiveLoseNoWrite) {
  constexpr int kCount = 200;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int child = 1; child <= 2; ++child) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(start[1]);
      // The writing end was closed first; a child that kept it open would keep the pipe from ever
      // reporting its end. The call does not return, so the loop goes on in the parent alone.
      WriteValuesAndExit(child, kCount, start[0]);
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  // One byte for each child, which takes exactly one. Both children exist by now, so neither gets
  // a head start by being forked first.
  ASSERT_EQ(::write(start[1], "gg", 2), 2);  // both start at once
  ::close(start[1]);
  // Waits for both before looking at the hive, since the counts below hold only after the last
  // write. A child ended by a signal fails the check as well as one with a nonzero code.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Concurrent"));
  // 2 * 200 = 400 values. The loop below then checks their data, so a value that is there but
  // holds the wrong number is noticed too.
  EXPECT_EQ(reg.GetValueNames().size(), 2u * kCount);
  for (int child = 1; child <= 2; ++child)
    for (int i = 0; i < kCount; ++i)
      EXPECT_EQ(reg.ReadString("child" + std::to_string(child) + "-" + std::to_string(i)), std::to_string(i * child));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Child1", "Child2"}));
  // No temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_TRUE(entry.path().filename() == "user.reg" || entry.path().filename() == "user.reg.lock") << entry.path();
}

}  // namespace
}  // namespace qv
