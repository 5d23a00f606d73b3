#include "database/connection/connection_kinds.h"

#include "platform/rtl/text.h"

namespace qv {

const std::vector<TConnectionKindFacts>& ConnectionKinds() {
  // kind, display name, offered, short name, middle-tier transport, alias driver
  static const std::vector<TConnectionKindFacts> table = {
      {dbtLocalAlias, "Local Alias", true, "Local", midasNone, "LOCAL"},
      {dbtMsSqlServer, "MS SQL Server", true, "MSSQL", midasNone, "MSSQL"},
      {dbtODBC, "ODBC Data Source", true, "ODBC", midasNone, "ODBC"},
      {dbtOracle, "Oracle", true, "Oracle", midasNone, "ORACLE"},
      {dbtSqlAnywhere, "Sybase SQL Anywhere", true, "SQLAny", midasNone, "Sybase SQL Anywhere 5.0"},
      {dbtSybase, "Sybase Adaptive Server", true, "Sybase", midasNone, "SYBASE"},
      {dbtParadox, "Paradox", true, "Paradox", midasNone, "STANDARD"},
      {dbtdBase, "dBase", true, "dBase", midasNone, "STANDARD"},
      {dbtMIDASHTTPS, "MIDAS HTTPS", true, "MHTTPS", midasHTTPS, ""},  // HTTPS is offered before HTTP
      {dbtMIDASHTTP, "MIDAS HTTP", true, "MHTTP", midasHTTP, ""},
      {dbtMIDASDCOM, "MIDAS DCOM", true, "MDCOM", midasDCOM, ""},
      {dbtBDEAlias, "BDE Alias", false, "", midasNone, "BDE"},
      {dbtLocalConfiguration, "Local Configuration", false, "", midasNone, "LOCALCFG"},
      {dbtDCOM, "DCOM", false, "", midasNone, ""},
      {dbtHTTP, "HTTP", false, "", midasNone, ""},
      {dbtMIDASCorba, "", false, "", midasCORBA, ""},
      {dbtMIDASSocket, "", false, "", midasSocket, ""},
  };
  return table;
}

const TConnectionKindFacts* ConnectionKindFacts(TDBType kind) {
  for (const TConnectionKindFacts& facts : ConnectionKinds())
    if (facts.Kind == kind) return &facts;
  return nullptr;
}

namespace {

// The (name, kind) pairs of the rows that `keep` accepts, in table order.
template <class Keep>
std::vector<std::pair<std::string, TDBType>> NamesOf(const char* TConnectionKindFacts::*name, Keep keep) {
  std::vector<std::pair<std::string, TDBType>> names;
  for (const TConnectionKindFacts& facts : ConnectionKinds())
    if (keep(facts)) names.emplace_back(facts.*name, facts.Kind);
  return names;
}

}  // namespace

const std::vector<std::pair<std::string, TDBType>>& DatabaseTypeNames() {
  static const auto table = NamesOf(&TConnectionKindFacts::Name, [](const auto& facts) { return facts.Offered; });
  return table;
}

const std::vector<std::pair<std::string, TDBType>>& DatabaseTypeShortNames() {
  static const auto table =
      NamesOf(&TConnectionKindFacts::ShortName, [](const auto& facts) { return *facts.ShortName != 0; });
  return table;
}

std::string DatabaseTypeName(TDBType kind) {
  const TConnectionKindFacts* facts = ConnectionKindFacts(kind);
  return facts && facts->Offered ? facts->Name : std::string();
}

TDBType DatabaseTypeOfName(std::string_view name) {
  for (const auto& [n, kind] : DatabaseTypeNames())
    if (n == name) return kind;
  return dbtNone;
}

std::string DatabaseTypeShortName(TDBType kind) {
  const TConnectionKindFacts* facts = ConnectionKindFacts(kind);
  return facts ? facts->ShortName : std::string();
}

TDBType DatabaseTypeOfShortName(std::string_view name) {
  for (const auto& [n, kind] : DatabaseTypeShortNames())
    if (SameText(n, name)) return kind;
  return dbtNone;
}

TMIDASType MIDASTypeOfKind(TDBType kind) {
  const TConnectionKindFacts* facts = ConnectionKindFacts(kind);
  return facts ? facts->MiddleTier : midasNone;
}

std::string MiddleTierURL(TDBType kind, std::string_view server, TMiddleTierURLPart part, bool with_path) {
  if (server.empty()) return {};
  const std::size_t hash = server.find('#');
  if (part == TMiddleTierURLPart::Alias)
    return hash == std::string_view::npos ? std::string() : std::string(server.substr(hash + 1));
  std::string url(server.substr(0, hash));
  if (!with_path) return url;
  url = (kind == dbtMIDASHTTPS ? "https://" : "http://") + url;
  const std::string path = kind == dbtMIDASHTTP || kind == dbtMIDASHTTPS ? "/httpsrvr.dll" : "/qvsrv.dll";
  if (UpperCase(url).find(UpperCase(path)) == std::string::npos) {
    if (!url.empty() && url.back() == '/') url.pop_back();
    url += path;
  }
  return url;
}

}  // namespace qv
