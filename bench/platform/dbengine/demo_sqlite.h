#pragma once
// The demo configuration in a benchmark's SQLite file: the generated demo script run statement
// by statement, as the demo set-up runs it.

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/rtl/text.h"

namespace qv::bench_support {

// Runs one statement; a failure is printed with its text.
inline void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", error ? error : "sqlite error");
    sqlite3_free(error);
  }
}

// Runs the SQL script at `path` statement by statement; "SET TERM x ;" changes the terminator as
// in isql, "--" comments are dropped and COMMIT is left out.
inline void RunScriptFile(sqlite3* db, const std::string& path) {
  std::ifstream file(path);
  if (!file) std::fprintf(stderr, "cannot read %s\n", path.c_str());
  std::string terminator = ";", statement, line;
  while (std::getline(file, line)) {
    const std::size_t comment = line.find("--");
    if (comment != std::string::npos && line.find('\'') > comment) line.erase(comment);
    statement += line + "\n";
    std::size_t end;
    while ((end = statement.find(terminator)) != std::string::npos) {
      const std::string text = Trim(statement.substr(0, end));
      statement.erase(0, end + terminator.size());
      if (text.empty() || SameText(text, "COMMIT")) continue;
      if (SameText(text.substr(0, 9), "SET TERM ")) {
        terminator = Trim(text.substr(9));
        continue;
      }
      Exec(db, text);
    }
  }
}

}  // namespace qv::bench_support
