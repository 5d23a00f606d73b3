// The Matter Summary Report's procedure format on every backend: SQLite's declared procedure and
// Firebird's stored procedure give the same rows for the parameters the format passes, and the
// demo's report file renders them.

#include <gtest/gtest.h>

#include <QPdfDocument>
#include <QString>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "config/qv_configuration.h"
#include "database/connection/qv_query.h"
#include "platform/reportengine/crpe.h"
#include "reports/report_rows.h"
#include "tests/config/config_test_support.h"
#include "tests/support/gui_application.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class ReportProcedureTest : public testing_support::OnEveryBackend<testing_support::DemoConfigurationTest> {
protected:
  // The numbers of the first `count` matters of `status`, read with a plain query.
  std::vector<std::string> FirstMatters(const std::string& status, int count) {
    ComPtr<IQvQuery> query = NewQuery(Session(), "");
    query->GetSQL().Add("select matter_number from matter where status = :status order by matter_number");
    query->ParamByName("status").SetAsString(status);
    query->Open();
    std::vector<std::string> numbers;
    for (; !query->GetEOF() && static_cast<int>(numbers.size()) < count; query->Next())
      numbers.push_back(query->FieldByName("matter_number").AsString());
    query->Close();
    return numbers;
  }
  // The demo's report file `name`, written where the renderer reads it.
  std::string ReportFile(const std::string& name) {
    ComPtr<IQvQuery> query = NewQuery(Session(), "");
    query->GetSQL().Add("select file_blob from PropertyFile where file_name = :name");
    query->ParamByName("name").SetAsString(name);
    query->Open();
    EXPECT_FALSE(query->GetEOF()) << name;
    const std::string text = query->GetEOF() ? std::string() : query->FieldByName("file_blob").AsString();
    query->Close();
    const std::string path = scratch_.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  testing_support::TScratchFolder scratch_;
};
INSTANTIATE_TEST_SUITE_P(Demo, ReportProcedureTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(ReportProcedureTest, TheStatusProcedureGivesTheFirstMattersWithTheMarkAndRenders) {
  TSessionReportRows rows([this]() -> IConfigurationSession* { return &Session().Connection(); });
  const std::vector<std::string> closed = FirstMatters("Closed", 2);
  ASSERT_EQ(closed.size(), 2u) << "the demo has closed matters";

  // The parameters in the order the procedure declares them: status, most rows, mark.
  const TReportRows two = rows.Fetch("", {"", "MattersOfStatus"}, {"Closed", "2", "x"});
  std::vector<std::string> fields;
  for (const std::string& field : two.Fields) fields.push_back(Lower(field));
  ASSERT_EQ(fields, (std::vector<std::string>{"matter_number", "matter_name", "matter_status", "mark"}));
  ASSERT_EQ(two.Rows.size(), 2u);
  for (std::size_t i = 0; i < two.Rows.size(); ++i) {
    EXPECT_EQ(two.Rows[i][0].ToText(), closed[i]);
    EXPECT_EQ(two.Rows[i][2].ToText(), "Closed");
    EXPECT_EQ(two.Rows[i][3].ToText(), "x");
  }
  // A quote in a value is only a value.
  const TReportRows quoted = rows.Fetch("", {"", "MattersOfStatus"}, {"Closed' OR 'a' = 'a", "5", "x"});
  EXPECT_TRUE(quoted.Rows.empty());

  // The demo's report file on that procedure, rendered and read back.
  testing_support::GuiApplication();
  IReportRowSource* before = SetReportRowSource(&rows);
  TCrpe report;
  report.SetReportName(ReportFile("matters_of_status.qvr"));
  report.SetParameter("", 0, "Closed");
  report.SetParameter("", 1, "2");
  report.SetParameter("", 2, "x");
  const std::string pdf = scratch_.Path() + "/matters.pdf";
  int pages = 0;
  try {
    pages = report.RenderToFile(pdf);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  SetReportRowSource(before);
  ASSERT_EQ(pages, 1);
  QPdfDocument document;
  ASSERT_EQ(document.load(QString::fromStdString(pdf)), QPdfDocument::Error::None);
  const std::string text = document.getAllText(0).text().toStdString();
  EXPECT_NE(text.find("Matters of a status"), std::string::npos) << text;
  for (const std::string& number : closed) EXPECT_NE(text.find(number), std::string::npos) << text;
  const std::vector<std::string> three = FirstMatters("Closed", 3);
  if (three.size() == 3) {
    EXPECT_EQ(text.find(three[2]), std::string::npos) << "only the first two: " << text;
  }
}

}  // namespace
}  // namespace qv
