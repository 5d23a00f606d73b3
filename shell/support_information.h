#pragma once
// The support information: a plain-text report of the program's state (sessions with their
// databases and connections, open notebooks, the script environment's active objects, memory
// status, operating system, program version, user and printers), shown in the About box,
// returned by the system component and appended to the exception log.
//
// Indentation is part of the format: headers at column 1, items after "   | ", nested items
// after "      | " and "         | ".
//
// A session tells what the report needs as a TSupportSession, gathered on request by its
// owner; the report only formats it, so that the session classes keep their own state.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// What DescribeDatabase prints of a database.
struct TSupportDatabaseDescription {
  std::string Name;
  std::string Username;
  bool Odbc = false;
  std::string Server;
  std::string Hostname;
};

// The part a database plays in its session.
enum class TSupportDatabaseRole { sdrConfig, sdrConfigAndData, sdrActive, sdrData, sdrOpen };

// One open database of a session.
struct TSupportDatabase {
  TSupportDatabaseRole Role = TSupportDatabaseRole::sdrOpen;
  std::string Name;
  // Only for the configuration database: the local configuration files.
  bool UsingLocalConfig = false;
  std::string LocalConfigPath;
  std::string LocalOvraConfigPath;
  bool LocalConfigNeedsRewrite = false;
  bool LocalOvraConfigNeedsRewrite = false;
  std::string DatabaseUsername;
  // 0 for a direct connection; 1 to 5 for a middle tier over HTTP, HTTPS, DCOM, CORBA, SOCKET.
  int MiddleTierKind = 0;
  std::string MiddleTierVersion;  // empty when not known
  // The database server type, numbered as TDatabaseServerType (0 unknown .. 8 other).
  int ServerType = 0;
  // The name registered for the database's type in the list of database types; empty when none.
  std::string ConnectionName;
};

struct TSupportNotebook {
  bool Visible = false;
  std::string Caption;
};

// The active objects of the session's built-in function object; class names, empty when
// the object does not exist.
struct TSupportActiveObjects {
  bool HasApplication = false;
  std::string Self, ActiveWindow, ActiveNotebook, ActiveGrid, ActiveColumn, ActiveControl, ActiveReport;
  std::optional<TSupportDatabaseDescription> ActiveDatabase, ConfigDatabase, DataDatabase;
};

// What a configuration session tells the support information.
struct TSupportSession {
  std::string CurrentDatabaseName;  // empty when not logged in
  bool HasSystemComponent = false;
  std::string UserName;
  std::string ConfigurationVersion;
  bool HasDatabaseSession = false;
  std::vector<TSupportDatabase> Databases;
  bool HasAppConfig = false;
  std::vector<TSupportNotebook> Notebooks;
  std::optional<TSupportActiveObjects> ActiveObjects;  // none without a built-in function object
};

// Gathers a session's facts when the report is made; may raise.
using TSupportSessionGatherer = std::function<TSupportSession()>;

// The report for one session; with_headers adds the "--- Configuration Information ---"
// header and the system sections. An exception while gathering or composing ends the lines
// with "Exception completing SupportInformation... " + its message.
std::vector<std::string> SupportInformation(const TSupportSessionGatherer& session, bool with_headers);
// The report for the whole process: every session that the session list names, numbered
// from 1, then the system sections.
std::vector<std::string> SupportInformation();

// Names the process's configuration sessions for the process-wide report (installed by the
// owner of the sessions; none until then).
void SetSupportSessionList(std::function<std::vector<TSupportSessionGatherer>()> list);

// A byte count in Bytes, KBytes, MBytes or GBytes with two decimals ("1.00 KBytes").
std::string FormatSizeText(std::uint64_t bytes);
// "Name: ...; Username: ...; ODBC: Yes|No; Server: ...; Hostname: ...".
std::string DescribeDatabase(const TSupportDatabaseDescription& database);
// Adds the memory, operating-system, program and printer sections.
void AppendSystemInformation(std::vector<std::string>& lines);

}  // namespace qv
