#include "database/connection/connection_kinds.h"

#include "platform/rtl/text.h"

namespace qv {

const std::vector<std::pair<std::string, TDBType>>& DatabaseTypeNames() {
  static const std::vector<std::pair<std::string, TDBType>> table = {
      {"Local Alias", dbtLocalAlias},
      {"MS SQL Server", dbtMsSqlServer},
      {"ODBC Data Source", dbtODBC},
      {"Oracle", dbtOracle},
      {"Sybase SQL Anywhere", dbtSqlAnywhere},
      {"Sybase Adaptive Server", dbtSybase},
      {"Paradox", dbtParadox},
      {"dBase", dbtdBase},
      {"MIDAS HTTPS", dbtMIDASHTTPS},
      {"MIDAS HTTP", dbtMIDASHTTP},
      {"MIDAS DCOM", dbtMIDASDCOM},
  };
  return table;
}

const std::vector<std::pair<std::string, TDBType>>& DatabaseTypeShortNames() {
  static const std::vector<std::pair<std::string, TDBType>> table = {
      {"Local", dbtLocalAlias},   {"MSSQL", dbtMsSqlServer}, {"ODBC", dbtODBC},       {"Oracle", dbtOracle},
      {"SQLAny", dbtSqlAnywhere}, {"Sybase", dbtSybase},     {"Paradox", dbtParadox}, {"dBase", dbtdBase},
      {"MHTTP", dbtMIDASHTTP},    {"MHTTPS", dbtMIDASHTTPS}, {"MDCOM", dbtMIDASDCOM},
  };
  return table;
}

std::string DatabaseTypeName(TDBType kind) {
  for (const auto& [name, k] : DatabaseTypeNames())
    if (k == kind) return name;
  return {};
}

TDBType DatabaseTypeOfName(std::string_view name) {
  for (const auto& [n, kind] : DatabaseTypeNames())
    if (n == name) return kind;
  return dbtNone;
}

std::string DatabaseTypeShortName(TDBType kind) {
  for (const auto& [name, k] : DatabaseTypeShortNames())
    if (k == kind) return name;
  return {};
}

TDBType DatabaseTypeOfShortName(std::string_view name) {
  for (const auto& [n, kind] : DatabaseTypeShortNames())
    if (SameText(n, name)) return kind;
  return dbtNone;
}

TMIDASType MIDASTypeOfKind(TDBType kind) {
  switch (kind) {
    case dbtMIDASHTTP: return midasHTTP;
    case dbtMIDASHTTPS: return midasHTTPS;
    case dbtMIDASDCOM: return midasDCOM;
    case dbtMIDASCorba: return midasCORBA;
    case dbtMIDASSocket: return midasSocket;
    default: return midasNone;
  }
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
