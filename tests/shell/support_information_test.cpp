#include "shell/support_information.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace qv {
namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(FormatSizeText, UnitsAndPlural) {
  TFormatSettingsOverride us(TFormatSettings::UsEnglish());
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0.00 Bytes"},           {1, "1.00 Byte"},
      {1024, "1024.00 Bytes"},     {1025, "1.00 KBytes"},  // slightly above 1: still plural
      {2048, "2.00 KBytes"},       {1048576, "1024.00 KBytes"},
      {1048577, "1.00 MBytes"},    {1072693248, "1023.00 MBytes"},
      {1072693249, "1.00 GBytes"}, {1073741824, "1.00 GByte"},
      {5ULL << 30, "5.00 GBytes"},  // beyond 32 bits: no wrap-around
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSizeText(bytes), text) << bytes;
}

TEST(SupportInformation, SessionNotLoggedIn) {
  const std::vector<std::string> lines = SupportInformation([] { return TSupportSession{}; }, false);
  const std::vector<std::string> expected{
      "   | Not logged in", "   | No session defined", "", "   | No AppConfig defined", "", "   | Active Information:"};
  EXPECT_EQ(lines, expected);
}

TEST(SupportInformation, LoggedInSessionWithDatabasesNotebooksAndActiveObjects) {
  TSupportSession s;
  s.CurrentDatabaseName = "qvconfig";
  s.HasSystemComponent = true;
  s.UserName = "jdoe";
  s.ConfigurationVersion = "2026.3";
  s.HasDatabaseSession = true;
  TSupportDatabase config;
  config.Role = TSupportDatabaseRole::sdrConfigAndData;
  config.Name = "qvconfig";
  config.UsingLocalConfig = true;
  config.LocalConfigPath = "/home/jdoe/.local/share/Quorvia/LocalConfig/qvdesk.dat";
  config.LocalOvraConfigPath = "/home/jdoe/.local/share/Quorvia/LocalConfig/qvdeskovra.dat";
  config.LocalOvraConfigNeedsRewrite = true;
  config.DatabaseUsername = "qvuser";
  config.MiddleTierKind = 2;
  config.MiddleTierVersion = "5.1";
  config.ServerType = 3;
  config.ConnectionName = "MS SQL Server";
  TSupportDatabase other;
  other.Name = "archive";
  other.ServerType = 6;
  s.Databases = {config, other};
  s.HasAppConfig = true;
  s.Notebooks = {{true, "Matters"}, {false, "Contacts"}};
  TSupportActiveObjects active;
  active.HasApplication = true;
  active.ActiveNotebook = "TNotebookForm";
  active.ActiveGrid = "TDataGrid";
  active.ConfigDatabase = TSupportDatabaseDescription{"qvconfig", "qvuser", true, "sql1", "ws17"};
  s.ActiveObjects = active;

  const std::vector<std::string> expected{
      "   | Logged on to: qvconfig",
      "   | Logged on as: jdoe",
      "   | Config Version: 2026.3",
      "   | Databases open: 2",
      "      | Config & Data: qvconfig",
      "         | Using local configuration",
      "         | Local Config Path: /home/jdoe/.local/share/Quorvia/LocalConfig/qvdesk.dat",
      "         | Local Ovra Config Path: /home/jdoe/.local/share/Quorvia/LocalConfig/qvdeskovra.dat",
      "         | Local Ovra Config needs to be rewritten",
      "         | DatabaseUsername: qvuser",
      "         | MiddleTier Connection: HTTPS",
      "         | MiddleTier Version: 5.1",
      "         | DBType: MS SQL Server",
      "         | Connection: MS SQL Server",
      "      | Open: archive",
      "         | DatabaseUsername: ",
      "         | DBType: <standard>",
      "         | Connection: <unknown>",
      "",
      "   | Notebooks open: 2",
      "      | Visible notebook: Matters",
      "      | Invisible notebook: Contacts",
      "",
      "   | Active Information:",
      "      | Application Name: Quorvia",
      "      | Active Notebook: TNotebookForm",
      "      | Active Grid: TDataGrid",
      "      | Config Database: Name: qvconfig; Username: qvuser; ODBC: Yes; Server: sql1; Hostname: ws17",
  };
  EXPECT_EQ(SupportInformation([&] { return s; }, false), expected);

  const std::vector<std::string> with_headers = SupportInformation([&] { return s; }, true);
  EXPECT_EQ(with_headers.front(), "--- Configuration Information ---");
  EXPECT_TRUE(Contains(with_headers, "--- Memory Status ---"));
  EXPECT_TRUE(Contains(with_headers, "--- Printer Information ---"));
}

TEST(SupportInformation, AFailureWhileGatheringEndsTheList) {
  const std::vector<std::string> lines =
      SupportInformation([]() -> TSupportSession { throw Exception("session already freed"); }, true);
  const std::vector<std::string> expected{"--- Configuration Information ---",
                                          "Exception completing SupportInformation... session already freed"};
  EXPECT_EQ(lines, expected);
}

TEST(SupportInformation, ProcessReportNumbersEverySession) {
  SetSupportSessionList([] {
    TSupportSession first;
    first.CurrentDatabaseName = "one";
    return std::vector<TSupportSessionGatherer>{[first] { return first; }, [] { return TSupportSession{}; }};
  });
  const std::vector<std::string> lines = SupportInformation();
  SetSupportSessionList(nullptr);

  const std::vector<std::string> head{"--- Configuration Information ---",
                                      "   |",
                                      "   |--- Configuration 1 ---",
                                      "   |",
                                      "      | Logged on to: one",
                                      "      | No session defined",
                                      "   ",
                                      "      | No AppConfig defined",
                                      "   ",
                                      "      | Active Information:",
                                      "   |" + std::string(53, '-'),
                                      "   |",
                                      "   |",
                                      "   |--- Configuration 2 ---",
                                      "   |",
                                      "      | Not logged in"};
  ASSERT_GT(lines.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(head.size())), head);
  EXPECT_EQ(lines.back(), std::string(35, '-'));
}

TEST(SupportInformation, SystemSections) {
  std::vector<std::string> lines;
  AppendSystemInformation(lines);
  const char* const headers[] = {"--- Memory Status ---", "--- Windows Information ---", "--- qvsuite Information ---",
                                 "--- Printer Information ---"};
  std::size_t at = 0;
  for (const char* header : headers) {
    const auto found = std::find(lines.begin() + static_cast<long>(at), lines.end(), header);
    ASSERT_NE(found, lines.end()) << header;  // present, in this order
    at = static_cast<std::size_t>(found - lines.begin());
  }
  auto starts = [&](const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  for (const char* prefix :
       {"   | Total Heap: ", "   | Free in big heap: ", "   | Major Version: ", "   | PlatformID: Linux",
        "   | Version: ", "   | Compilation Flags: ", "   | Network User: "})
    EXPECT_TRUE(starts(prefix)) << prefix;
}

}  // namespace
}  // namespace qv
