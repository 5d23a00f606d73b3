#include "database/login/session_aliases.h"

#include "database/aliases/db_aliases.h"
#include "platform/rtl/text.h"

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

// A name that is an entry's whole name finds that entry first: the name a link's alias is
// given after its server ("MSSQL/host:1433/db") holds a ":" that the list's own lookup reads
// as the end of a file prefix. Then an entry's key: a link's alias keeps the key
// "<commandline>" after the login renamed it.
TAliasEntry* Lookup(TDBAliases& aliases, const std::string& name) {
  for (int i = 0; i < aliases.Count(); ++i)
    if (SameText(aliases.Entry(i).Name, name)) return &aliases.Entry(i);
  for (int i = 0; i < aliases.Count(); ++i)
    if (SameText(aliases.Key(i), name)) return &aliases.Entry(i);
  return aliases.FindAlias(name);
}

}  // namespace

void TSessionAliases::Refresh() {
  aliases_.StartAliasDownloads();
  aliases_.WaitForAliases();
}

bool TSessionAliases::Find(const std::string& name, TLoginAlias& alias) {
  const TAliasEntry* entry = Lookup(aliases_, name);
  return entry && ToLoginAlias(*entry, alias);
}

bool TSessionAliases::FirstAutoStart(TLoginAlias& alias) {
  for (int i = 0; i < aliases_.Count(); ++i)
    if (aliases_.Entry(i).Auto && ToLoginAlias(aliases_.Entry(i), alias)) return true;
  return false;
}

void TSessionAliases::Rename(const std::string& name, const std::string& new_name) {
  if (TAliasEntry* entry = Lookup(aliases_, name)) entry->Name = new_name;
}

std::vector<std::string> TSessionAliases::VisibleNames() {
  std::vector<std::string> names;
  for (int i = 0; i < aliases_.Count(); ++i) {
    const TAliasEntry& entry = aliases_.Entry(i);
    if (!entry.Hidden && entry.ConnectionCount() > 0) names.push_back(entry.Name);
  }
  return names;
}

void TSessionAliases::AddLocalAlias(const std::string& name) { aliases_.AddLocalAlias(name); }

}  // namespace qv
