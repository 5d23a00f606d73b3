/*
 * Runs the routines that copy, open, inspect and delete whole keys against hive files in the
 * folder the fixture sets up for each test. Trees are written through TRegistry, handed to a
 * routine, and read back through Dump, KeyExists or KeyIsEmpty. Where whole trees are copied, the
 * machine root is the source and the user root the target, so dumps of both can be compared.
 */
#include "platform/registry/registry_routines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/rtl/exceptions.h"
#include "tests/platform/registry/registry_fixture.h"

namespace qv {
namespace {

using RegistryRoutines = Registry;

// Writes a small tree below `path`: a text, an integer and a binary value, and two levels of
// sub-keys with values of their own.
void WriteTree(HKEY root, const std::string& path) {
  TRegistry registry;
  registry.SetRootKey(root);
  ASSERT_TRUE(registry.OpenKey("\\" + path, true));
  registry.WriteString("Server", "srv");
  registry.WriteInteger("Authentication", 3);
  registry.WriteBinaryData("Blob", "\x01\x00\x02", 3);
  // The leading backslash starts from the root again, not from the key opened above. The levels
  // srv and Databases are created on the way and hold no values.
  ASSERT_TRUE(registry.OpenKey("\\" + path + "\\srv\\Databases\\firm", true));
  registry.WriteExpandString("Local Config", "%HOME%/cfg");
  ASSERT_TRUE(registry.OpenKey("\\" + path + "\\other", true));
}

// Every key below `path` with its values, as "key|name=kind:bytes" lines, for comparing trees.
std::vector<std::string> Dump(HKEY root, const std::string& path) {
  std::vector<std::string> lines;
  auto& store = TRegistryStore::Instance();
  // The empty string stands for the start key itself. Names are kept relative to it, so trees
  // below different roots can compare equal.
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    const std::string relative = pending.back();
    pending.pop_back();
    const std::string full = relative.empty() ? path : path + "\\" + relative;
    // Added even for a key without values, so that a lost empty key shows up as a missing line.
    // The start key gets its line without a check that it exists.
    lines.push_back(relative + "|");
    for (const auto& name : store.GetValueNames(root, full)) {
      const auto value = store.ReadValue(root, full, name);
      lines.push_back(relative + "|" + name + "=" + std::to_string(static_cast<int>(value->Kind)) + ":" +
                      value->RawBytes());
    }
    for (const auto& name : store.GetKeyNames(root, full))
      pending.push_back(relative.empty() ? name : relative + "\\" + name);
  }
  // The lines are not sorted: they follow the order in which the store lists names, so equal dumps
  // also mean equal listing order.
  return lines;
}

TEST_F(RegistryRoutines, CopyRegistryKeyFillsOnlyAMissingOrEmptyTarget) {
  const std::string path = "Software\\Quorvia Test\\Database Types";
  struct Case {
    const char* name;
    void (*prepare_target)(const std::string& path);
    bool copied;
  };
  const Case cases[] = {
      {"missing target", [](const std::string&) {}, true},
      {"empty target",
       [](const std::string& p) {
         // No root key is set; the case relies on this writing below HKEY_CURRENT_USER, where the
         // copy will go.
         TRegistry r;
         ASSERT_TRUE(r.OpenKey("\\" + p, true));
       },
       true},
      {"target with a value",
       [](const std::string& p) {
         TRegistry r;
         ASSERT_TRUE(r.OpenKey("\\" + p, true));
         r.WriteString("Mine", "keep");
       },
       false},
      {"target with a sub-key only",
       [](const std::string& p) {
         TRegistry r;
         ASSERT_TRUE(r.OpenKey("\\" + p + "\\Mine", true));
       },
       false},
  };
  WriteTree(HKEY_LOCAL_MACHINE, path);
  const std::vector<std::string> source = Dump(HKEY_LOCAL_MACHINE, path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left behind; otherwise the target meant to be empty would
    // already hold a copy.
    TRegistryStore::Instance().DeleteKey(HKEY_CURRENT_USER, "Software");
    c.prepare_target(path);
    const std::vector<std::string> before = Dump(HKEY_CURRENT_USER, path);
    // Two leading backslashes reach the routine, which has to find the same key as without them.
    CopyRegistryKey("\\\\" + path, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER);
    EXPECT_EQ(Dump(HKEY_CURRENT_USER, path), c.copied ? source : before);
  }
  // A source that does not exist creates nothing.
  TRegistryStore::Instance().DeleteKey(HKEY_CURRENT_USER, "Software");
  CopyRegistryKey("Software\\Absent", HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER);
  // Checks the topmost key, so even a parent created on the way to the target would be noticed.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software"));
}

TEST_F(RegistryRoutines, KeysOpenWhenTheyExistAndCountAsEmptyWithoutSubKeysAndValues) {
  WriteTree(HKEY_CURRENT_USER, "Software\\T");
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\Empty", true));
  }
  struct Case {
    std::string path;
    bool exists;
    bool empty;
  };
  // A missing key counts as empty, so KeyIsEmpty alone does not tell whether a key exists.
  const Case cases[] = {
      {"Software\\T", true, false},                        // values and sub-keys
      {"Software\\T\\srv", true, false},                   // a sub-key only
      {"Software\\T\\srv\\Databases\\firm", true, false},  // a value only
      {"Software\\T\\other", true, true},
      {"Software\\Empty", true, true},
      {"Software\\Missing", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, c.path), c.exists);
    EXPECT_EQ(KeyIsEmpty(HKEY_CURRENT_USER, c.path), c.empty);
    const auto key = OpenRegistryKey(HKEY_CURRENT_USER, "\\" + c.path);
    ASSERT_EQ(key.has_value(), c.exists);
    if (key) {
      // The path went in with a leading backslash and must come back without it.
      EXPECT_EQ(key->Path, c.path);
    }
  }
}

TEST_F(RegistryRoutines, CopyFailuresRaiseTheRegistryErrorAndCopiesIntoTheirOwnTreeEnd) {
  WriteTree(HKEY_CURRENT_USER, "Software\\T");
  TRegistryKey target;
  ASSERT_TRUE(CreateRegistryKey(HKEY_CURRENT_USER, "Software\\Copy", target));
  const TRegistryKey source{HKEY_CURRENT_USER, "Software\\T"};
  const TRegistryKey missing{HKEY_CURRENT_USER, "Software\\Missing"};
  const char* const text = "There was an error getting/setting the registry.";
  try {
    CopyRegistryValue(source, target, "No such value");
    ADD_FAILURE() << "a missing value was copied";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), text);
  }
  EXPECT_THROW(CopyRegistryValue(source, missing, "Server"), ERegistryException);  // target gone
  // A missing source is an error when copying sub-keys, while the call below treats it as a key
  // without values.
  EXPECT_THROW(CopyRegistrySubKeys(missing, target), ERegistryException);
  CopyRegistryValues(missing, target);  // nothing to copy
  EXPECT_TRUE(KeyIsEmpty(HKEY_CURRENT_USER, "Software\\Copy"));

  // Copying a key's sub-keys into one of its own sub-keys stops where keys get too deep.
  CopyRegistrySubKeys(source, TRegistryKey{HKEY_CURRENT_USER, "Software\\T\\other"});
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\T\\other\\srv\\Databases\\firm"));
  // Copying "other" into itself makes T\other\other, which then has a sub-key "other" of its own;
  // this third level shows that the copy went on into keys it had just made.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\T\\other\\other\\other"));
}

TEST_F(RegistryRoutines, DeleteRegistryTreeRemovesEveryLevelAndNothingBeside) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\Software\\Q\\Toolbars\\Bar1\\Items\\A\\B\\C", true));
  registry.WriteString("Caption", "x");
  ASSERT_TRUE(registry.OpenKey("\\Software\\Q\\Toolbars\\Bar2", true));
  registry.WriteInteger("Top", 1);
  // Begins with the name of the deleted key, so a deletion that matched by prefix would take it
  // too.
  ASSERT_TRUE(registry.OpenKey("\\Software\\Q\\Toolbars Kept", true));
  // Makes Q the current key, which the relative names in the next two calls depend on.
  ASSERT_TRUE(registry.OpenKey("\\Software\\Q", false));

  DeleteRegistryTree(registry, "Toolbars");  // relative to the current key
  DeleteRegistryTree(registry, "Absent");    // nothing to do
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Q\\Toolbars"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Q\\Toolbars Kept"));
  EXPECT_EQ(registry.CurrentPath(), "Software\\Q");

  // The form for scripts takes a path from the root, with or without its leading "\".
  ASSERT_TRUE(registry.OpenKey("\\Software\\R\\S", true));
  DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\R");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\R"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Q"));
}

TEST_F(RegistryRoutines, ADamagedHiveIsNeitherDeletedFromNorCopiedInto) {
  // Goes to the machine hive, so the copy below has a readable source and can fail only on the
  // damaged user file.
  WriteTree(HKEY_LOCAL_MACHINE, "Software\\T");
  { std::ofstream(UserFile(), std::ios::trunc) << "[Software\\T]\n\"Broken\"=\"no closing quote\n"; }
  auto content = [this] {
    std::ifstream in(UserFile());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  };
  const std::string damaged = content();
  TRegistry registry;
  EXPECT_THROW(DeleteRegistryTree(registry, "\\Software\\T"), EHiveDamaged);
  EXPECT_THROW(CopyRegistryKey("Software\\T", HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER), EHiveDamaged);
  // Unlike the form above, this one must not throw; the comparison after it shows that the file
  // was not rewritten either.
  DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\T");  // ignores the failure
  EXPECT_EQ(content(), damaged);
}

}  // namespace
}  // namespace qv
