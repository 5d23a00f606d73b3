#pragma once
// The connection kinds of the system and the facts that go with them: display names (the
// registry sub-keys under "...\Quorvia 2000\Database Types\" and the items of the login
// dialog), short names (for alias names given on the command line), the transport of each
// kind, and the middle-tier URL rule. The enumerations that cross subsystems with the
// connection are declared here with their values.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

// The connection kind.
enum TDBType : std::uint8_t {
  dbtNone = 0,
  dbtLocalAlias = 1,
  dbtBDEAlias = 2,
  dbtLocalConfiguration = 3,
  dbtMsSqlServer = 4,
  dbtODBC = 5,
  dbtOracle = 6,
  dbtSqlAnywhere = 7,
  dbtSybase = 8,
  dbtParadox = 9,
  dbtdBase = 10,
  dbtDCOM = 11,
  dbtHTTP = 12,
  dbtMIDASHTTP = 13,
  dbtMIDASDCOM = 14,
  dbtMIDASCorba = 15,
  dbtMIDASSocket = 16,
  dbtMIDASHTTPS = 17,
  dbtCount = 18,
};

// The transport of a middle-tier connection; midasNone is a direct engine connection.
enum TMIDASType : std::uint8_t {
  midasNone = 0,
  midasHTTP = 1,
  midasHTTPS = 2,
  midasDCOM = 3,
  midasCORBA = 4,
  midasSocket = 5,
};

// The login authentication mode of a connection.
enum TAuthentication : std::uint8_t {
  authNetwork = 0,
  authDatabase = 1,
  authQuorvia = 2,
  authQuorviaDES = 3,
  authQuorviaNetwork = 4,
  authUnknown = 5,
};

// The SQL dialect of the database behind a connection.
enum TDatabaseServerType : std::uint8_t {
  dbsUnknown = 0,
  dbsInterbase = 1,
  dbsSqlAnywhere = 2,
  dbsMSSqlServer = 3,
  dbsSybase = 4,
  dbsOracle = 5,
  dbsStandard = 6,
  dbsDB2 = 7,
  dbsOther = 8,
};

// What the system knows of one connection kind, in one row per kind.
struct TConnectionKindFacts {
  TDBType Kind;
  // The display name: the registry sub-key and the login dialog's item; empty for none.
  const char* Name;
  // Whether the login dialog offers the kind (only offered kinds answer DatabaseTypeName).
  bool Offered;
  // The short name for alias names given on the command line; empty for none.
  const char* ShortName;
  // The transport of a middle-tier kind; midasNone for a direct engine connection.
  TMIDASType MiddleTier;
  // The driver name reported for a local alias of the kind; empty for none.
  const char* Driver;
};

// Every kind but dbtNone, the offered ones first in the order the login dialog offers them.
const std::vector<TConnectionKindFacts>& ConnectionKinds();
// The row of a kind; null for dbtNone or a value outside the enumeration.
const TConnectionKindFacts* ConnectionKindFacts(TDBType kind);

// The display name of an offered kind; empty for any other kind.
std::string DatabaseTypeName(TDBType kind);
// The offered kind of a display name (exact text); dbtNone when no offered kind has it.
TDBType DatabaseTypeOfName(std::string_view name);
// The short name of a kind ("MSSQL", "MHTTPS"...); empty for a kind without one.
std::string DatabaseTypeShortName(TDBType kind);
// The kind of a short name (without regard to case); dbtNone when no kind has it.
TDBType DatabaseTypeOfShortName(std::string_view name);
// The names of the offered kinds in the order the login dialog offers them.
const std::vector<std::pair<std::string, TDBType>>& DatabaseTypeNames();
// The short names in the order of ConnectionKinds().
const std::vector<std::pair<std::string, TDBType>>& DatabaseTypeShortNames();

// The transport a kind connects through (midasNone for the direct kinds).
TMIDASType MIDASTypeOfKind(TDBType kind);

// Which part of a middle-tier server text MiddleTierURL gives.
enum class TMiddleTierURLPart : std::uint8_t { URL, Alias };

// The server text of the HTTP kinds is a host (or URL), optionally followed by "#" and the
// middle-tier alias. URL part: the text before the first "#"; with `with_path` it gets the
// scheme ("https://" for kind 17, "http://" otherwise) and, unless it already holds it (in any
// case), the path ("/httpsrvr.dll" for kinds 13 and 17, "/qvsrv.dll" otherwise) after one
// trailing "/" is dropped. Alias part: everything after the first "#", empty without one.
// An empty text gives an empty result.
std::string MiddleTierURL(TDBType kind, std::string_view server, TMiddleTierURLPart part, bool with_path);

}  // namespace qv
