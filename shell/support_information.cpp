#include "shell/support_information.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QPrinterInfo>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "foundation/heap_memory.h"
#include "foundation/system_utils.h"
#include "platform/rtl/format_settings.h"

namespace qv {
namespace {

std::mutex g_list_mutex;
std::function<std::vector<TSupportSessionGatherer>()> g_session_list;

const char* const kMiddleTierKinds[] = {"HTTP", "HTTPS", "DCOM", "CORBA", "SOCKET"};
const char* const kServerTypes[] = {"<unknown>", "Interbase",  "SQL Anywhere", "MS SQL Server", "Sybase",
                                    "Oracle",    "<standard>", "DB2",          "<other>"};

void AppendDatabase(std::vector<std::string>& lines, const TSupportDatabase& db) {
  switch (db.Role) {
    case TSupportDatabaseRole::sdrConfigAndData:
    case TSupportDatabaseRole::sdrConfig:
      lines.push_back(std::string(db.Role == TSupportDatabaseRole::sdrConfigAndData ? "      | Config & Data: "
                                                                                    : "      | Config: ") +
                      db.Name);
      if (db.UsingLocalConfig) {
        lines.push_back("         | Using local configuration");
        lines.push_back("         | Local Config Path: " + db.LocalConfigPath);
        lines.push_back("         | Local Ovra Config Path: " + db.LocalOvraConfigPath);
        if (db.LocalConfigNeedsRewrite)
          lines.push_back("         | Local Config needs to be rewritten");
        else if (db.LocalOvraConfigNeedsRewrite)
          lines.push_back("         | Local Ovra Config needs to be rewritten");
      }
      break;
    case TSupportDatabaseRole::sdrActive: lines.push_back("      | Active: " + db.Name); break;
    case TSupportDatabaseRole::sdrData: lines.push_back("      | Data: " + db.Name); break;
    case TSupportDatabaseRole::sdrOpen: lines.push_back("      | Open: " + db.Name); break;
  }
  lines.push_back("         | DatabaseUsername: " + db.DatabaseUsername);
  if (db.MiddleTierKind >= 1 && db.MiddleTierKind <= 5) {
    lines.push_back(std::string("         | MiddleTier Connection: ") + kMiddleTierKinds[db.MiddleTierKind - 1]);
    if (!db.MiddleTierVersion.empty()) lines.push_back("         | MiddleTier Version: " + db.MiddleTierVersion);
  }
  const int type = db.ServerType >= 0 && db.ServerType <= 8 ? db.ServerType : 8;
  lines.push_back(std::string("         | DBType: ") + kServerTypes[type]);
  lines.push_back("         | Connection: " +
                  (db.ConnectionName.empty() ? std::string("<unknown>") : db.ConnectionName));
}

void AppendSession(std::vector<std::string>& lines, const TSupportSession& s) {
  lines.push_back(s.CurrentDatabaseName.empty() ? "   | Not logged in" : "   | Logged on to: " + s.CurrentDatabaseName);
  if (s.HasSystemComponent) {
    lines.push_back("   | Logged on as: " + s.UserName);
    if (!s.ConfigurationVersion.empty()) lines.push_back("   | Config Version: " + s.ConfigurationVersion);
  }
  if (s.HasDatabaseSession) {
    lines.push_back("   | Databases open: " + std::to_string(s.Databases.size()));
    for (const TSupportDatabase& db : s.Databases) AppendDatabase(lines, db);
  } else {
    lines.push_back("   | No session defined");
  }

  lines.emplace_back();
  if (s.HasAppConfig) {
    lines.push_back("   | Notebooks open: " + std::to_string(s.Notebooks.size()));
    for (const TSupportNotebook& nb : s.Notebooks)
      lines.push_back((nb.Visible ? "      | Visible notebook: " : "      | Invisible notebook: ") + nb.Caption);
  } else {
    lines.push_back("   | No AppConfig defined");
  }

  lines.emplace_back();
  lines.push_back("   | Active Information:");
  if (s.ActiveObjects) {
    const TSupportActiveObjects& a = *s.ActiveObjects;
    if (a.HasApplication) lines.push_back("      | Application Name: Quorvia");
    const std::pair<const char*, const std::string*> classes[] = {
        {"Self", &a.Self},
        {"Active Window", &a.ActiveWindow},
        {"Active Notebook", &a.ActiveNotebook},
        {"Active Grid", &a.ActiveGrid},
        {"Active Column", &a.ActiveColumn},
        {"Active Control", &a.ActiveControl},
        {"Active Report", &a.ActiveReport},
    };
    for (const auto& [label, name] : classes)
      if (!name->empty()) lines.push_back(std::string("      | ") + label + ": " + *name);
    const std::pair<const char*, const std::optional<TSupportDatabaseDescription>*> databases[] = {
        {"Active Database", &a.ActiveDatabase},
        {"Config Database", &a.ConfigDatabase},
        {"Data Database", &a.DataDatabase}};
    for (const auto& [label, db] : databases)
      if (*db) lines.push_back(std::string("      | ") + label + ": " + DescribeDatabase(**db));
  }
}

std::string NetworkUser() {
  std::string name;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) name = pw->pw_name;
  if (name.empty())
    if (const char* user = std::getenv("USER")) name = user;
  if (name.size() > 1024) name.resize(1024);
  return name;
}

// The kernel's version numbers: "6.1.0-18-amd64" gives 6, 1 and 0.
void KernelVersion(int& major, int& minor, int& build, std::string& system) {
  major = minor = build = 0;
  utsname info;
  if (::uname(&info) != 0) return;
  system = info.sysname;
  std::sscanf(info.release, "%d.%d.%d", &major, &minor, &build);
}

}  // namespace

std::string FormatSizeText(std::uint64_t n) {
  double value;
  const char* unit;
  if (n >= 1072693249ULL) {
    value = static_cast<double>(n) / (1024.0 * 1024.0 * 1024.0);
    unit = "GByte";
  } else if (n >= 1048577ULL) {
    value = static_cast<double>(n) / (1024.0 * 1024.0);
    unit = "MByte";
  } else if (n <= 1024ULL) {
    value = static_cast<double>(n);
    unit = "Byte";
  } else {
    value = static_cast<double>(n) / 1024.0;
    unit = "KByte";
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f ", value);
  std::string text = buffer;
  for (char& c : text)
    if (c == '.') c = FormatSettings().DecimalSeparator;
  text += unit;
  if (value != 1.0) text += 's';
  return text;
}

std::string DescribeDatabase(const TSupportDatabaseDescription& db) {
  return "Name: " + db.Name + "; Username: " + db.Username + "; ODBC: " + (db.Odbc ? "Yes" : "No") +
         "; Server: " + db.Server + "; Hostname: " + db.Hostname;
}

void AppendSystemInformation(std::vector<std::string>& lines) {
  const HeapMemory::THeapStatus heap = HeapMemory::GetHeapStatus();
  lines.push_back("--- Memory Status ---");
  lines.push_back("   | Total Heap: " + FormatSizeText(heap.TotalAddrSpace));
  lines.push_back("   | Total Uncommited: " + FormatSizeText(heap.TotalUncommitted));
  lines.push_back("   | Total Commited: " + FormatSizeText(heap.TotalCommitted));
  lines.push_back("   | Total Allocated: " + FormatSizeText(heap.TotalAllocated));
  lines.push_back("   | Total Free: " + FormatSizeText(heap.TotalFree));
  lines.push_back("   | Free in small heap: " + FormatSizeText(heap.FreeSmall));
  lines.push_back("   | Free in big heap: " + FormatSizeText(heap.FreeBig));
  lines.emplace_back();

  int major, minor, build;
  std::string system;
  KernelVersion(major, minor, build, system);
  lines.push_back("--- Windows Information ---");
  lines.push_back("   | Major Version: " + std::to_string(major));
  lines.push_back("   | Minor Version: " + std::to_string(minor));
  lines.push_back("   | Build Number: " + std::to_string(build));
  // There is no Windows platform id here; the line names the operating system instead.
  lines.push_back("   | PlatformID: " + system);

  lines.push_back("--- qvsuite Information ---");
  lines.push_back("   | Version: " + GetVersionString(true));
  lines.push_back("   | Compilation Flags: " + CompilationFlags());
  lines.push_back("   | Network User: " + NetworkUser());
  lines.emplace_back();

  lines.push_back("--- Printer Information ---");
  const QStringList printers = QPrinterInfo::availablePrinterNames();
  for (qsizetype i = 0; i < printers.size(); ++i)
    lines.push_back("   | Printers[" + std::to_string(i) + "]: " + printers[i].toStdString());
}

std::vector<std::string> SupportInformation(const TSupportSessionGatherer& session, bool with_headers) {
  std::vector<std::string> lines;
  try {
    if (with_headers) lines.push_back("--- Configuration Information ---");
    AppendSession(lines, session());
    if (with_headers) {
      lines.emplace_back();
      AppendSystemInformation(lines);
    }
  } catch (const std::exception& e) {
    lines.push_back(std::string("Exception completing SupportInformation... ") + e.what());
  }
  return lines;
}

std::vector<std::string> SupportInformation() {
  std::vector<std::string> lines{"--- Configuration Information ---"};
  std::function<std::vector<TSupportSessionGatherer>()> list;
  {
    std::lock_guard lock(g_list_mutex);
    list = g_session_list;
  }
  std::vector<TSupportSessionGatherer> sessions;
  if (list) {
    try {
      sessions = list();
    } catch (const std::exception& e) {
      lines.push_back(std::string("Exception completing SupportInformation... ") + e.what());
    }
  }
  int number = 0;
  for (const TSupportSessionGatherer& session : sessions) {
    lines.push_back("   |");
    lines.push_back("   |--- Configuration " + std::to_string(++number) + " ---");
    lines.push_back("   |");
    for (const std::string& line : SupportInformation(session, false)) lines.push_back("   " + line);
    lines.push_back("   |" + std::string(53, '-'));
    lines.push_back("   |");
  }
  try {
    AppendSystemInformation(lines);
  } catch (const std::exception& e) {
    lines.push_back(std::string("Exception completing SupportInformation... ") + e.what());
  }
  lines.push_back(std::string(35, '-'));
  return lines;
}

void SetSupportSessionList(std::function<std::vector<TSupportSessionGatherer>()> list) {
  std::lock_guard lock(g_list_mutex);
  g_session_list = std::move(list);
}

}  // namespace qv
