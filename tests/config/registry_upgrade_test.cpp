/*
 * Seeds a user's registry the way older versions left it, runs UpgradeRegistryLayout and checks
 * what was moved, renamed, deleted or enciphered anew. The steps that run hang on the recorded
 * RegistryVersion, so the tests that loop over cases delete the whole Software key first; the 2
 * recorded by one pass would otherwise skip the steps in the next. The password test goes further
 * and reads the result as a login does, through LoadConnectionSettings. Two tests block or damage
 * the hive file itself and look at the trace or the file's bytes.
 */
#include "config/registry_upgrade.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "database/aliases/alias_registry.h"
#include "database/connection/connection_kinds.h"
#include "database/connection/qv_database.h"
#include "database/login/connection_settings.h"
#include "database/login/stored_credentials.h"
#include "foundation/trace_service.h"
#include "platform/dbengine/session.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/platform/registry/registry_fixture.h"

namespace qv {
namespace {

const std::string kProduct = "\\Software\\Quorvia, Inc.\\Quorvia 2000";
const std::string kOptions = kProduct + "\\Options";
const std::string kTypes = kProduct + "\\Database Types";

using RegistryUpgrade = Registry;

// The overload picks the registry type: "3" becomes a string value and 3 an integer, a difference
// the authentication test depends on. A failed ASSERT leaves this helper alone, so the calling
// test goes on without the value.
void Write(const std::string& key, const std::string& name, const std::string& text) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(key, true));
  registry.WriteString(name, text);
}

void Write(const std::string& key, const std::string& name, int number) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(key, true));
  registry.WriteInteger(name, number);
}

bool Exists(const std::string& key) { return TRegistry().KeyExists(key); }

// The value as text ("<none>" when missing; integers in decimal).
std::string Read(const std::string& key, const std::string& name) {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name)) return "<none>";
  return registry.GetDataType(name) == rdInteger ? std::to_string(registry.ReadInteger(name))
                                                 : registry.ReadString(name);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST_F(RegistryUpgrade, EachStepRunsOnlyBelowItsVersionAndTwoIsRecorded) {
  struct Case {
    std::optional<int> recorded;
    bool first_steps;  // versions 0 and 1
    bool last_step;    // version 2
  };
  // No record and a negative one count as 0 and run everything; 1 skips the first steps; 2 and 7
  // run nothing.
  const Case cases[] = {
      {std::nullopt, true, true}, {0, true, true},   {-3, true, true},
      {1, false, true},           {2, false, false}, {7, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded ? std::to_string(*c.recorded) : "none");
    TRegistryStore::Instance().DeleteKey(HKEY_CURRENT_USER, "Software");
    Write("\\Software\\Quorvia, Inc.\\Quorvia 96\\Options", "AutoStart", 1);
    Write(kProduct, "AutoStart", 1);
    Write(kOptions + "\\Software\\Quorvia, Inc.", "Stray", "x");
    Write(kOptions, "DatabaseLoginAuthentication", 3);
    Write(kTypes + "\\Oracle 7.x\\ledger", "DefaultDatabase", "books");
    if (c.recorded) Write(kOptions, "RegistryVersion", *c.recorded);

    EXPECT_EQ(ReadRegistryVersion(), c.recorded.value_or(0));
    EXPECT_EQ(Read(kOptions, "RegistryVersion"), std::to_string(c.recorded.value_or(0)));
    UpgradeRegistryLayout();

    // Holds for each case, so -3 is raised to 2 and 7 is set back to 2 although no step ran for
    // it.
    EXPECT_EQ(Read(kOptions, "RegistryVersion"), "2");
    EXPECT_EQ(Exists("\\Software\\Quorvia, Inc.\\Quorvia 96"), !c.first_steps);
    EXPECT_EQ(Read(kProduct, "AutoStart"), c.first_steps ? "<none>" : "1");
    EXPECT_EQ(Exists(kOptions + "\\Software"), !c.first_steps);
    EXPECT_EQ(Read(kOptions, "DatabaseLoginAuthentication"), c.first_steps ? "<none>" : "3");
    // The old and new names take turns: a recorded 0 turns the old 3 into Authentication 1, a
    // recorded 1 keeps the 3 and writes no Authentication.
    EXPECT_EQ(Read(kOptions, "Authentication"), c.first_steps ? "1" : "<none>");
    EXPECT_EQ(Exists(kTypes + "\\Oracle 7.x"), !c.last_step);
    EXPECT_EQ(Read(kTypes + "\\Oracle\\ledger", "DefaultDatabase"), c.last_step ? "books" : "<none>");
  }
}

// A hive whose lock is a folder takes no change but can be read, as on a full disk (and for
// root too, whom permissions do not stop).
TEST_F(RegistryUpgrade, AnUpgradeThatCannotBeWrittenSaysWhyInTheTrace) {
  struct TCommentTrace : testing_support::TRecordingTrace {
    std::vector<std::string> comments;
    void AddComment(const std::string& text) override { comments.push_back(text); }
  } trace;
  ITraceService* previous = SetDebugging(&trace);
  std::filesystem::create_directories(UserFile() + ".lock");
  EXPECT_NO_THROW(UpgradeRegistryLayout());
  // Put back before the first ASSERT, which could leave the test early while the global service
  // still pointed at the local trace.
  SetDebugging(previous);
  ASSERT_EQ(trace.comments.size(), 1u);
  EXPECT_NE(trace.comments[0].find("The registry layout was not upgraded"), std::string::npos) << trace.comments[0];
  EXPECT_NE(trace.comments[0].find(UserFile()), std::string::npos) << trace.comments[0];
  EXPECT_NE(trace.comments[0].find(std::strerror(EISDIR)), std::string::npos) << trace.comments[0];
  // Nothing was recorded, so a later run would count from 0 and try each step again.
  EXPECT_EQ(Read(kOptions, "RegistryVersion"), "<none>");
}

TEST_F(RegistryUpgrade, TheOldLoginAuthenticationBecomesZeroOrOne) {
  struct Case {
    const char* name;
    void (*write)();
    const char* authentication;
  };
  // Integers other than 0, here 3 and -1, become 1. A text "3" has the wrong type and gives no
  // Authentication, but the old value is removed all the same.
  const Case cases[] = {
      {"3", [] { Write(kOptions, "DatabaseLoginAuthentication", 3); }, "1"},
      {"-1", [] { Write(kOptions, "DatabaseLoginAuthentication", -1); }, "1"},
      {"0", [] { Write(kOptions, "DatabaseLoginAuthentication", 0); }, "0"},
      {"text", [] { Write(kOptions, "DatabaseLoginAuthentication", "3"); }, "<none>"},
      {"missing", [] { Write(kOptions, "Other", 1); }, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRegistryStore::Instance().DeleteKey(HKEY_CURRENT_USER, "Software");
    c.write();
    UpgradeRegistryLayout();
    EXPECT_EQ(Read(kOptions, "Authentication"), c.authentication);
    EXPECT_EQ(Read(kOptions, "DatabaseLoginAuthentication"), "<none>");
  }
}

TEST_F(RegistryUpgrade, OldKindNamesAreRenamedUnlessTheNewNameIsTaken) {
  // Values: renamed when the new name is free; both kept when it is taken.
  Write(kTypes, "MS SQL Server 6.x", "lawsrv");
  Write(kTypes, "Oracle 7.x", "old");
  Write(kTypes, "Oracle", "new");
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kTypes, true));
    registry.WriteBinaryData("Sybase System 10", "", 0);  // no data: stays
  }
  // Keys: moved with their tree when the new name is free; the old one dropped when taken.
  Write(kTypes + "\\Sybase SQL Anywhere 5.0\\court\\Databases\\docket", "Use Local Config", 1);
  Write(kTypes + "\\Sybase SQL Anywhere 5.0", "DefaultServer", "court");
  // Both kind names have a ledger key, with different data. The values above survive side by side,
  // but of the two keys the new one wins and the old tree goes.
  Write(kTypes + "\\Oracle 7.x\\ledger", "DefaultDatabase", "old");
  Write(kTypes + "\\Oracle\\ledger", "DefaultDatabase", "new");
  Write(kTypes + "\\Informix", "DefaultServer", "kept");

  UpgradeRegistryLayout();

  EXPECT_EQ(Read(kTypes, "MS SQL Server"), "lawsrv");
  EXPECT_EQ(Read(kTypes, "MS SQL Server 6.x"), "<none>");
  EXPECT_EQ(Read(kTypes, "Oracle 7.x"), "old");
  EXPECT_EQ(Read(kTypes, "Oracle"), "new");
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(kTypes));
    EXPECT_TRUE(registry.ValueExists("Sybase System 10"));
    EXPECT_FALSE(registry.ValueExists("Sybase Adaptive Server"));
  }
  EXPECT_FALSE(Exists(kTypes + "\\Sybase SQL Anywhere 5.0"));
  EXPECT_EQ(Read(kTypes + "\\Sybase SQL Anywhere", "DefaultServer"), "court");
  EXPECT_EQ(Read(kTypes + "\\Sybase SQL Anywhere\\court\\Databases\\docket", "Use Local Config"), "1");
  EXPECT_FALSE(Exists(kTypes + "\\Oracle 7.x"));
  EXPECT_EQ(Read(kTypes + "\\Oracle\\ledger", "DefaultDatabase"), "new");
  EXPECT_EQ(Read(kTypes + "\\Informix", "DefaultServer"), "kept");

  EXPECT_EQ(ToNewKindName("Sybase System 10"), "Sybase Adaptive Server");
  EXPECT_EQ(ToOldKindName("Sybase Adaptive Server"), "Sybase System 10");
  EXPECT_EQ(ToNewKindName("oracle 7.x"), "oracle 7.x");  // exact text only
  EXPECT_EQ(ToOldKindName("Oracle 7.x"), "Oracle 7.x");
}

TEST_F(RegistryUpgrade, StoredPasswordsAreReencipheredForTheLogin) {
  for (const bool prevent_aes : {false, true}) {
    SCOPED_TRACE(prevent_aes ? "DES" : "AES");
    TRegistryStore::Instance().DeleteKey(HKEY_CURRENT_USER, "Software");
    // Written before any password is enciphered: EncryptStoredCredential has no parameter for the
    // cipher, and the stored form checked at the end follows this option.
    Write(kOptions, "PreventAES", prevent_aes ? 1 : 0);
    // As an older version stored them: under the old kind name, which the DES form mixes in.
    const std::string old_key = kTypes + "\\MS SQL Server 6.x\\lawsrv\\Databases\\matters";
    Write(old_key, "Username", "mharlow");
    Write(old_key, "Authentication", 1);
    // Enciphered with the old kind name, while the login below asks with "MS SQL Server". In the
    // DES form a ciphertext that was merely moved with its key would not decipher there, so the
    // upgrade has to encipher it again.
    Write(old_key, "Password",
          EncryptStoredCredential(authDatabase, "mharlow", "Brief$Case7", "mharlow", "matters", "lawsrv",
                                  "MS SQL Server 6.x"));
    // Without a "Username", older versions took the key's name for the user name.
    const std::string archive_key = kTypes + "\\MS SQL Server 6.x\\lawsrv\\Databases\\archive";
    Write(archive_key, "Authentication", 1);
    // Here the key's name, "archive", stands in for the user. After the upgrade the login finds an
    // empty user name and must still get Old&Files2 back.
    Write(archive_key, "Password",
          EncryptStoredCredential(authDatabase, "archive", "Old&Files2", "archive", "archive", "lawsrv",
                                  "MS SQL Server 6.x"));
    // Not a stored password at all, and one that deciphers to a control character.
    const std::string garbage_key = kTypes + "\\Oracle\\ledger";
    Write(garbage_key, "Password", "not a cipher");
    const std::string control_key = kTypes + "\\Oracle\\ledger\\Databases\\books";
    const TAuthentication books_mode = AuthenticationModeFromRegistry(authUnknown, dbtOracle, "ledger", "books");
    const std::string control =
        EncryptStoredCredential(books_mode, "books", "bell\x07", "books", "books", "ledger", "Oracle");
    Write(control_key, "Password", control);
    // Proves the seed before the upgrade: it really deciphers, to text ending in character 7, so
    // this case differs from the garbage one, which is no cipher at all.
    ASSERT_EQ(DecryptStoredCredential(books_mode, "books", control, "books", "books", "ledger", "Oracle"), "bell\x07");

    UpgradeRegistryLayout();

    TSession session(nullptr, "upgrade");
    auto login = [&session](const std::string& database) {
      auto loaded = std::make_unique<TQvDatabase>(nullptr, &session, nullptr);
      loaded->SetDatabaseType(dbtMsSqlServer);
      loaded->SetSelectedDatabaseType(dbtMsSqlServer);
      loaded->SetServer("lawsrv");
      loaded->SetDatabase(database);
      loaded->SetAuthentication(authDatabase);
      loaded->SetRegKey(ConnectionKey("MS SQL Server", "lawsrv", database));
      LoadConnectionSettings(*loaded, nullptr, true);
      return loaded;
    };
    const auto matters = login("matters");
    EXPECT_EQ(matters->Username(), "mharlow");
    EXPECT_EQ(matters->Password(), "Brief$Case7");
    EXPECT_EQ(IsAESStoredValue(Read(kTypes + "\\MS SQL Server\\lawsrv\\Databases\\matters", "Password")), !prevent_aes);
    const auto archive = login("archive");
    EXPECT_EQ(archive->Username(), "");
    EXPECT_EQ(archive->Password(), "Old&Files2");

    // Both become the enciphered empty text, in the form the login reads.
    struct Enciphered {
      std::string key, original, user, database;
    };
    // Each entry carries the user and database that go with its key: the server-level key has
    // neither, the books key uses its own name for both.
    for (const Enciphered& e :
         {Enciphered{garbage_key, "not a cipher", "", ""}, Enciphered{control_key, control, "books", "books"}}) {
      SCOPED_TRACE(e.key);
      const std::string stored = Read(e.key, "Password");
      EXPECT_NE(stored, e.original);
      EXPECT_EQ(IsAESStoredValue(stored), !prevent_aes);
      const TAuthentication mode = AuthenticationModeFromRegistry(authUnknown, dbtOracle, "ledger", e.database);
      EXPECT_EQ(DecryptStoredCredential(mode, e.user, stored, e.user, e.database, "ledger", "Oracle"), "");
    }
  }
}

TEST_F(RegistryUpgrade, ADamagedHiveFailsQuietlyAndIsLeftAsItIs) {
  Write(kTypes + "\\Oracle 7.x\\ledger", "Password", "x");
  // The hive gets a line whose quote is left open. It also holds an Oracle 7.x key, so an upgrade
  // that did go through would have something to change.
  const std::string damaged = FileText(UserFile()) + "\"Broken\"=\"no closing quote\n";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the upgrade reads it.
  std::ofstream(UserFile(), std::ios::binary | std::ios::trunc) << damaged;
  UpgradeRegistryLayout();
  EXPECT_EQ(FileText(UserFile()), damaged);
}

}  // namespace
}  // namespace qv
