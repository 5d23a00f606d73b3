#pragma once
// Connection strings of stored test connections: "name=value" entries separated by ";", a value
// quoted with ' or " when it holds ";" or quotes (the quote doubled inside), as scripts and
// administrators write them. The provider entry decides which driver of the engine opens it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::qvidbutil {

struct TConnectionEntry {
  std::string name;
  std::string value;
};

// The entries of `text` in their order, names and unquoted values trimmed. An entry without "="
// becomes an entry with an empty value. Unbalanced quotes take the rest of the text as the value.
std::vector<TConnectionEntry> ParseConnectionString(std::string_view text);
// The entries joined with ";", a value quoted when it needs it; entries without a name, with an
// empty value, are left out.
std::string JoinConnectionString(const std::vector<TConnectionEntry>& entries);

// Takes every credential entry (User Id, UID, User, User Name, Password, PWD) out of `entries`;
// the first user and password entries give `user` and `password`.
void TakeCredentials(std::vector<TConnectionEntry>& entries, std::string& user, std::string& password);

// The engine's driver name and parameters (name, value) that open the
// connection string with `user` and `password`. Raises Exception for a provider the engine has
// no driver for, and for a connection string without what the driver needs.
struct TEngineTarget {
  std::string driver;
  std::vector<std::pair<std::string, std::string>> params;
};
TEngineTarget EngineTargetOf(std::string_view connection_string, const std::string& user, const std::string& password);

}  // namespace qv::qvidbutil
