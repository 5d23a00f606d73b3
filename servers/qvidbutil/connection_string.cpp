#include "servers/qvidbutil/connection_string.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv::qvidbutil {

namespace {

constexpr const char* kUserNames[] = {"User Id", "UID", "User", "User Name"};
constexpr const char* kPasswordNames[] = {"Password", "PWD"};

bool IsOneOf(std::string_view name, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return SameText(name, n); });
}

bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return false;
  if (value.find_first_of(";'\"") != std::string_view::npos) return true;
  // Blanks and control characters at either end would be trimmed away when the text is read.
  return static_cast<unsigned char>(value.front()) <= ' ' || static_cast<unsigned char>(value.back()) <= ' ';
}

std::string Quoted(std::string_view value) {
  const char quote = value.find('"') == std::string_view::npos ? '"' : '\'';
  std::string text(1, quote);
  for (char c : value) {
    text += c;
    if (c == quote) text += c;
  }
  text += quote;
  return text;
}

std::string Value(const std::vector<TConnectionEntry>& entries, std::initializer_list<const char*> names) {
  for (const TConnectionEntry& entry : entries)
    if (IsOneOf(entry.name, names)) return entry.value;
  return {};
}

// Which engine driver serves a provider.
enum class TProviderKind { Sqlite, Firebird, Odbc, SqlServer };

struct TProviderFacts {
  const char* provider;  // compared without regard to case, up to a version suffix (".1")
  bool prefix;           // matches every provider that starts with it
  TProviderKind kind;
};

constexpr TProviderFacts kProviders[] = {
    {"SQLite", false, TProviderKind::Sqlite},        {"Firebird", false, TProviderKind::Firebird},
    {"IBProvider", false, TProviderKind::Firebird},  {"MSDASQL", false, TProviderKind::Odbc},
    {"SQLOLEDB", false, TProviderKind::SqlServer},   {"SQLNCLI", true, TProviderKind::SqlServer},
    {"MSOLEDBSQL", false, TProviderKind::SqlServer},
};

bool ProviderKind(std::string provider, TProviderKind& kind) {
  // "SQLOLEDB.1", "IBProvider.5": the version suffix names the same provider.
  if (std::size_t dot = provider.find('.'); dot != std::string::npos) provider.resize(dot);
  provider = Trim(provider);
  for (const TProviderFacts& facts : kProviders) {
    const std::string_view name(facts.provider);
    if (SameText(provider, name) || (facts.prefix && provider.size() > name.size() &&
                                     SameText(std::string_view(provider).substr(0, name.size()), name))) {
      kind = facts.kind;
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<TConnectionEntry> ParseConnectionString(std::string_view text) {
  std::vector<TConnectionEntry> entries;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end_of_name = text.find_first_of("=;", at);
    if (end_of_name == std::string_view::npos || text[end_of_name] == ';') {
      const std::size_t end = end_of_name == std::string_view::npos ? text.size() : end_of_name;
      std::string name = Trim(text.substr(at, end - at));
      if (!name.empty()) entries.push_back({std::move(name), {}});
      at = end + 1;
      continue;
    }
    TConnectionEntry entry{Trim(text.substr(at, end_of_name - at)), {}};
    at = end_of_name + 1;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at < text.size() && (text[at] == '\'' || text[at] == '"')) {
      const char quote = text[at++];
      for (; at < text.size(); ++at) {
        if (text[at] == quote) {
          if (at + 1 < text.size() && text[at + 1] == quote) {
            entry.value += quote;
            ++at;
            continue;
          }
          ++at;
          break;
        }
        entry.value += text[at];
      }
      // Whatever follows the closing quote up to the next ";" does not belong to the value.
      const std::size_t end = text.find(';', at);
      at = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      const std::size_t end = std::min(text.find(';', at), text.size());
      entry.value = Trim(text.substr(at, end - at));
      at = end + 1;
    }
    if (!entry.name.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

std::string JoinConnectionString(const std::vector<TConnectionEntry>& entries) {
  std::string text;
  for (const TConnectionEntry& entry : entries) {
    if (entry.name.empty() || entry.value.empty()) continue;
    if (!text.empty()) text += ';';
    text += entry.name + "=" + (NeedsQuotes(entry.value) ? Quoted(entry.value) : entry.value);
  }
  return text;
}

void TakeCredentials(std::vector<TConnectionEntry>& entries, std::string& user, std::string& password) {
  bool have_user = false;
  bool have_password = false;
  std::vector<TConnectionEntry> kept;
  for (TConnectionEntry& entry : entries) {
    if (IsOneOf(entry.name, {kUserNames[0], kUserNames[1], kUserNames[2], kUserNames[3]})) {
      if (!have_user) user = entry.value;
      have_user = true;
    } else if (IsOneOf(entry.name, {kPasswordNames[0], kPasswordNames[1]})) {
      if (!have_password) password = entry.value;
      have_password = true;
    } else {
      kept.push_back(std::move(entry));
    }
  }
  entries = std::move(kept);
}

TEngineTarget EngineTargetOf(std::string_view connection_string, const std::string& user, const std::string& password) {
  std::vector<TConnectionEntry> entries = ParseConnectionString(connection_string);
  std::string given_user;
  std::string given_password;
  TakeCredentials(entries, given_user, given_password);
  const std::string& login_user = user.empty() ? given_user : user;
  const std::string& login_password = password.empty() ? given_password : password;

  const std::string provider = Value(entries, {"Provider"});
  const std::string source = Value(entries, {"Data Source", "Server", "Address"});
  const std::string database = Value(entries, {"Initial Catalog", "Database"});
  const std::string dsn = Value(entries, {"DSN"});
  const std::string odbc_driver = Value(entries, {"Driver"});
  TProviderKind kind = TProviderKind::Odbc;
  if (!provider.empty()) {
    if (!ProviderKind(provider, kind))
      throw Exception("The connection's provider \"" + provider +
                      "\" is not known here: use SQLite, Firebird, MSDASQL or SQLOLEDB.");
  } else if (dsn.empty() && odbc_driver.empty()) {
    throw Exception("The connection names no provider: give Provider=SQLite, Firebird, MSDASQL or SQLOLEDB.");
  }

  TEngineTarget target;
  auto& params = target.params;
  auto Line = [&params](const char* name, const std::string& value) { params.emplace_back(name, value); };
  switch (kind) {
    case TProviderKind::Sqlite:
      if (source.empty()) throw Exception("The SQLite connection names no database file (Data Source).");
      target.driver = "STANDARD";
      Line("PATH", source);
      break;
    case TProviderKind::Firebird:
      if (source.empty()) throw Exception("The Firebird connection names no database (Data Source = host:path).");
      target.driver = "INTRBASE";
      Line("SERVER NAME", source);
      break;
    case TProviderKind::Odbc:
      if (!dsn.empty() || odbc_driver.empty()) {
        const std::string name = dsn.empty() ? source : dsn;
        if (name.empty()) throw Exception("The ODBC connection names no data source (DSN).");
        target.driver = "ODBC";
        Line("ODBC DSN", name);
      } else {
        target.driver = "MSSQL";
        Line("ODBC DRIVER", odbc_driver);
        Line("SERVER NAME", source);
      }
      if (!database.empty()) Line("DATABASE NAME", database);
      break;
    case TProviderKind::SqlServer:
      if (source.empty()) throw Exception("The SQL Server connection names no server (Data Source).");
      target.driver = "MSSQL";
      Line("SERVER NAME", source);
      if (!database.empty()) Line("DATABASE NAME", database);
      break;
  }
  Line("USER NAME", login_user);
  Line("PASSWORD", login_password);
  return target;
}

}  // namespace qv::qvidbutil
