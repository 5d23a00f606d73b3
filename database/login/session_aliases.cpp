#include "database/login/session_aliases.h"

#include "database/aliases/db_aliases.h"

namespace qv {
namespace {

// An alias without a connection cannot be logged in to and is not offered to the login.
bool ToLoginAlias(const TAliasEntry& entry, TLoginAlias& alias) {
  if (entry.ConnectionCount() == 0) return false;
  const TAliasConnectionEntry& connection = entry.Connection(0);
  alias.Name = entry.Name;
  alias.Source = entry.Source;
  alias.Local = entry.Local;
  alias.Auto = entry.Auto;
  alias.FromOutside = entry.Origin() != TAliasOrigin::Local;
  alias.Server = connection.Server;
  alias.Database = connection.Database;
  alias.AliasKey = connection.AliasKey;
  alias.KindKey = connection.KindKey;
  alias.Kind = connection.Kind;
  alias.Authentication = connection.Authentication;
  alias.DatabaseUsername = connection.DatabaseUsername;
  alias.DatabasePassword = connection.DatabasePassword;
  return true;
}

}  // namespace

void TSessionAliases::Refresh() {
  aliases_.StartAliasDownloads();
  aliases_.WaitForAliases();
}

bool TSessionAliases::Find(const std::string& name, TLoginAlias& alias) {
  const TAliasEntry* entry = aliases_.FindAlias(name);
  return entry && ToLoginAlias(*entry, alias);
}

bool TSessionAliases::FirstAutoStart(TLoginAlias& alias) {
  for (int i = 0; i < aliases_.Count(); ++i)
    if (aliases_.Entry(i).Auto && ToLoginAlias(aliases_.Entry(i), alias)) return true;
  return false;
}

void TSessionAliases::Rename(const std::string& name, const std::string& new_name) {
  if (TAliasEntry* entry = aliases_.FindAlias(name)) entry->Name = new_name;
}

}  // namespace qv
