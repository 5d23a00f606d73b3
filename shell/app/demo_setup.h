#pragma once
// The set-up of the demo: the demo configuration database (SQLite) in the user's data folder,
// the local alias "demo" that names it, and the login defaults that offer it. The one command
// of the README runs it before it starts the program; the end-to-end tests run it alone in a
// scratch home.

#include <string>
#include <vector>

namespace qv::app {

// The demo user and password that the silent start remembers.
inline constexpr const char* kDemoUser = "MHarlow";
inline constexpr const char* kDemoPassword = "Brief$Case7";
inline constexpr const char* kDemoAlias = "demo";
// Where the database test utility keeps its stored connections (below HKEY_CURRENT_USER).
inline constexpr const char* kTestUtilityConnectionsKey = "Software\\Quorvia, Inc.\\DBUtils";
// The database name the demo configuration's data sets use.
inline constexpr const char* kDemoDataAlias = "main";

struct TDemoSetup {
  std::string script;       // the SQLite demo script the build writes (demo_config_sqlite.sql)
  std::string folder;       // the database folder; empty: the user's data folder's "quorvia/demo"
  bool auto_start = false;  // also "AutoStart" and the demo user's remembered password
};

// The folder the demo database lives in when none is given: $XDG_DATA_HOME/quorvia/demo
// (~/.local/share/quorvia/demo).
std::string DefaultDemoFolder();

// Makes the database when the folder holds none (built under another name and renamed into
// place, so a failed run leaves no half-made database), then writes the alias and the login
// defaults. Answers whether the database was made now; raises Exception with the reason when
// the script cannot be read or a statement fails.
bool SetUpDemo(const TDemoSetup& setup);

// The statements of an SQL script: "--" comments dropped, ";" ending a statement unless
// "SET TERM x ;" chose another terminator (as in isql), COMMIT left out.
std::vector<std::string> ScriptStatements(const std::string& text);

}  // namespace qv::app
