#pragma once
// What the demo-database tests and the build's demo template maker share: the statement split
// of the SQL scripts of data/, the connection facts of the test Firebird server, and the copy
// of a template database into a test's own folder. Free of GoogleTest, so that the template
// maker (tests/platform/dbengine/demo_template_maker.cpp) runs the scripts exactly as the
// fixtures would.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <iterator>
#include <string>

#include "platform/rtl/text.h"

namespace qv::testing_support {

// Calls `run` with each statement of the SQL script `in`, in order; "SET TERM x ;" changes the
// terminator as in isql, "--" comments are dropped and COMMIT statements are left out (every
// statement commits on its own).
inline void ForEachScriptStatement(std::istream& in, const std::function<void(const std::string&)>& run) {
  std::string terminator = ";", statement, line;
  while (std::getline(in, line)) {
    std::size_t comment = line.find("--");
    if (comment != std::string::npos && line.find('\'') > comment) line.erase(comment);
    statement += line + "\n";
    std::size_t end;
    while ((end = statement.find(terminator)) != std::string::npos) {
      std::string text = Trim(statement.substr(0, end));
      statement.erase(0, end + terminator.size());
      if (text.empty()) continue;
      if (SameText(text.substr(0, 9), "SET TERM ")) {
        terminator = Trim(text.substr(9));
        continue;
      }
      if (SameText(text, "COMMIT")) continue;
      run(text);
    }
  }
}

// The connection facts scripts/start-firebird wrote ("HOST=", "USER=", "PASSWORD=" lines) at
// `path`; empty with `skip` set when no server was started for the tests or it does not answer.
inline std::string FirebirdFactsAt(const std::string& path, std::string& skip) {
  std::ifstream file(path);
  if (!file) {
    skip = "no Firebird server was started for the tests (" + path +
           " is missing or unreadable: run scripts/start-firebird as root)";
    return {};
  }
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  TStringList facts;
  facts.SetText(text);
  std::string host = facts.Values("HOST");
  std::string port = host.find('/') == std::string::npos ? "3050" : host.substr(host.find('/') + 1);
  std::string address = host.substr(0, host.find('/'));
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<std::uint16_t>(std::atoi(port.c_str())));
  bool listening = ::inet_pton(AF_INET, address.c_str(), &where.sin_addr) == 1 &&
                   ::connect(socket, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
  ::close(socket);
  if (!listening) {
    skip = "the Firebird server of " + path + " is not running on " + host + " (run scripts/start-firebird as root)";
    return {};
  }
  return text;
}

// The parameters of the Firebird database `file` on the server of `facts`, made on first connect.
inline std::string FirebirdParams(const std::string& facts_text, const std::string& file) {
  TStringList facts;
  facts.SetText(facts_text);
  return "SERVER NAME=" + facts.Values("HOST") + ":" + file + "\nUSER NAME=" + facts.Values("USER") +
         "\nPASSWORD=" + facts.Values("PASSWORD") + "\nCREATE DATABASE=TRUE";
}

// Copies the closed template database `from` to `to`, open to every user (the Firebird server
// runs as a user of its own and must write the copy). False when there is no template or the
// copy failed; nothing is left at `to` then.
inline bool CopyTemplateDatabase(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (from.empty() || !fs::is_regular_file(from, error)) return false;
  bool copied = fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) && !error;
  if (copied) {
    using fs::perms;
    fs::permissions(to,
                    perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
                        perms::others_read | perms::others_write,
                    error);
    copied = !error;
  }
  if (!copied) fs::remove(to, error);
  return copied;
}

}  // namespace qv::testing_support
