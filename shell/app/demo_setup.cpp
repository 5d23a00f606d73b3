/*
 * Turns an SQL script into a SQLite database file and writes the registry entries through which
 * that database is found and logged in to. SetUpDemo drives it: it reads the script, splits it
 * with ScriptStatements, has BuildDatabase run the statements, then writes the aliases, the login
 * defaults and the test utility connection. The database is built only when its file is absent,
 * while the registry entries are written again on later runs. WriteLoginDefaults adds the user to
 * the alias key that WriteAlias filled, and an Exception ends the set-up at the step that raised
 * it.
 */
#include "shell/app/demo_setup.h"

#include <sqlite3.h>

#include <QStandardPaths>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "database/aliases/alias_registry.h"
#include "database/connection/connection_kinds.h"
#include "database/connection/option_value.h"
#include "database/login/stored_credentials.h"
#include "platform/dbengine/sqlite_driver.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/text.h"
#include "servers/qvidbutil/connection_string.h"

namespace qv::app {

namespace fs = std::filesystem;

namespace {

// Runs every statement of the script on a new database file at `path`.
void BuildDatabase(const std::string& path, const std::vector<std::string>& statements) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // A failed open can still give a handle, which holds the error text and has to be closed, so
    // the text is copied first. A null handle means that SQLite could not allocate one; closing
    // null does nothing.
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw Exception("The demo database " + path + " cannot be made: " + message);
  }
  // The first failure is kept as text instead of being thrown at once, so that db is closed on the
  // failing paths too. One transaction spans the whole script.
  std::string failure;
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) failure = sqlite3_errmsg(db);
  for (const std::string& statement : statements) {
    if (!failure.empty()) break;
    if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      failure = std::string(sqlite3_errmsg(db)) + " in: " + statement.substr(0, 200);
  }
  if (failure.empty() && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    failure = sqlite3_errmsg(db);
  // Closing while the transaction is still open rolls it back, so a failed script commits nothing.
  sqlite3_close_v2(db);
  if (!failure.empty()) throw Exception("The demo database could not be filled: " + failure);
}

void WriteAlias(const std::string& folder, const std::string& name = kDemoAlias) {
  TRegistry list;
  if (!list.OpenKey(LocalAliasListKey(), true)) throw Exception("The demo alias cannot be written.");
  list.WriteInteger(name, 0);
  TRegistry alias;
  if (!alias.OpenKey(LocalAliasListKey() + "\\" + name, true)) throw Exception("The demo alias cannot be written.");
  alias.WriteInteger("Authentication", authQuorviaDES);
  alias.WriteInteger("DBType", dbtParadox);
  alias.WriteString("Server", folder);
  alias.WriteString("Database", "");
}

// The database the demo's data sets name: the same folder, which a notebook logs in to
// silently as the demo user when it first reads its data.
void WriteDataAlias(const std::string& folder) {
  WriteAlias(folder, kDemoDataAlias);
  TRegistry alias;
  if (!alias.OpenKey(LocalAliasListKey() + "\\" + kDemoDataAlias, true))
    throw Exception("The demo alias cannot be written.");
  alias.WriteString("Username", kDemoUser);
  // The alias name goes into the encryption, so this text belongs to kDemoDataAlias and cannot be
  // copied to the key of kDemoAlias.
  alias.WriteString("Password", EncryptStoredCredential(authQuorviaDES, kDemoUser, kDemoPassword, kDemoUser, {},
                                                        kDemoDataAlias, DatabaseTypeName(dbtLocalAlias)));
  alias.WriteInteger("Use Local Config", 0);
}

// The login dialog opens on the demo alias with the demo user; with `auto_start` the login
// runs without it, with the remembered password.
void WriteLoginDefaults(bool auto_start) {
  TRegistry options;
  if (!options.OpenKey(kOptionsRegistryKey, true)) throw Exception("The login defaults cannot be written.");
  options.WriteInteger("DefaultDBType", dbtLocalAlias);
  options.WriteInteger("Authentication", authQuorviaDES);
  options.WriteInteger("AutoStart", auto_start ? 1 : 0);
  options.WriteInteger("RememberPassword", auto_start ? 1 : 0);
  const std::string alias_key = LocalAliasListKey() + "\\" + kDemoAlias;
  TRegistry type_key;
  // Unlike the other keys here, this one may fail to open without ending the set-up; only
  // DefaultServer then stays unwritten.
  if (type_key.OpenKey(LocalAliasListKey(), true)) type_key.WriteString("DefaultServer", kDemoAlias);
  TRegistry alias;
  if (!alias.OpenKey(alias_key, true)) throw Exception("The login defaults cannot be written.");
  alias.WriteString("Username", kDemoUser);
  if (auto_start) {
    // The form the login reads back: keyed by the alias, the user and the login's mode.
    alias.WriteString("Password", EncryptStoredCredential(authQuorviaDES, kDemoUser, kDemoPassword, kDemoUser, {},
                                                          kDemoAlias, DatabaseTypeName(dbtLocalAlias)));
  } else {
    // Takes back the password that an earlier run with auto_start stored.
    alias.DeleteValue("Password");
  }
  alias.WriteInteger("Use Local Config", 0);
}

// The database test utility's stored connection "Demo database": the demo database file, no
// credentials (SQLite asks for none), in the user's own hive.
void WriteTestUtilityConnection(const std::string& file) {
  TRegistry connection;
  if (!connection.OpenKey(std::string(kTestUtilityConnectionsKey) + "\\Demo database", true))
    throw Exception("The demo's test utility connection cannot be written.");
  connection.WriteString("Connection",
                         qvidbutil::JoinConnectionString({{"Provider", "SQLite"}, {"Data Source", file}}));
}

}  // namespace

std::string DefaultDemoFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() + "/quorvia/demo";
}

// Collects lines in `statement` and cuts off a piece at each terminator; what follows the last one
// waits for the next line. Statements may thus span lines or share one.
std::vector<std::string> ScriptStatements(const std::string& text) {
  std::vector<std::string> statements;
  std::istringstream lines(text);
  std::string terminator = ";", statement, line;
  while (std::getline(lines, line)) {
    // SetUpDemo reads the script in binary mode, so CRLF line ends still carry their '\r' here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t comment = line.find("--");
    // Dashes are a comment only when no quote stands before them. In "VALUES ('a--b')" the quote
    // is at 8 and the dashes at 10, so the line stays whole; without a quote, find gives npos,
    // which is greater than any position.
    if (comment != std::string::npos && line.find('\'') > comment) line.erase(comment);
    statement += line + "\n";
    std::size_t end;
    while ((end = statement.find(terminator)) != std::string::npos) {
      const std::string one = Trim(statement.substr(0, end));
      statement.erase(0, end + terminator.size());
      if (one.empty()) continue;
      // "SET TERM ^ ;" arrives as "SET TERM ^", whose text after the first 9 characters makes "^"
      // the terminator; "SET TERM ; ^" later restores ";". The rest of the buffer is searched with
      // the new one at once.
      if (one.size() > 9 && SameText(one.substr(0, 9), "SET TERM ")) {
        terminator = Trim(one.substr(9));
        if (terminator.empty()) throw Exception("SET TERM without a terminator.");
        continue;
      }
      // BuildDatabase wraps the script in its own transaction, which a COMMIT from the script
      // would end early, making the final COMMIT fail.
      if (SameText(one, "COMMIT")) continue;
      statements.push_back(one);
    }
  }
  // A last statement without a terminator still counts.
  if (!Trim(statement).empty()) statements.push_back(Trim(statement));
  return statements;
}

bool SetUpDemo(const TDemoSetup& setup) {
  const std::string folder = setup.folder.empty() ? DefaultDemoFolder() : setup.folder;
  const std::string file = folder + "/" + kSqliteDatabaseFileName;
  bool made = false;
  // An existing file is taken as complete, since only the rename below gives it this name. A
  // changed script therefore has no effect until the file is gone.
  if (!fs::exists(file)) {
    // Read and split before the folder is made, so an unreadable script leaves nothing on disk.
    std::ifstream script(setup.script, std::ios::binary);
    if (!script) throw Exception("The demo script " + setup.script + " cannot be read.");
    std::ostringstream text;
    text << script.rdbuf();
    const std::vector<std::string> statements = ScriptStatements(text.str());
    std::error_code error;
    if (const int failed = MakeFolders(folder, 0700); failed != 0)
      throw Exception("The demo folder " + folder + " cannot be made: " + std::strerror(failed));
    // In the same folder, so that the rename stays within one file system. A leftover of an
    // interrupted run is removed first, as its tables would collide with the script's.
    const std::string partial = file + ".partial";
    fs::remove(partial, error);
    try {
      BuildDatabase(partial, statements);
    } catch (...) {
      fs::remove(partial, error);
      throw;
    }
    fs::rename(partial, file, error);
    if (error) throw Exception("The demo database cannot be put in place: " + error.message());
    made = true;
  }
  // The database holds every demo user's stored password text: it and its folder are the
  // owner's alone, also where an earlier set-up made them readable to others.
  std::error_code ignored;
  fs::permissions(folder, fs::perms::owner_all, ignored);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ignored);
  // Also done when the database was already there, so a repeated run can switch auto_start on or
  // off.
  WriteAlias(folder);
  WriteDataAlias(folder);
  WriteLoginDefaults(setup.auto_start);
  WriteTestUtilityConnection(file);
  return made;
}

}  // namespace qv::app
