/*
 * Feeds JSON texts to ParseReportDefinition and checks what comes back. A full text has to fill a
 * TReportDefinition member by member, defaults included, while a faulty one has to raise
 * ECrpeError with a message that names the file and the path of the offending member. The second
 * argument of the parser is the name those messages quote, so no file is needed for the parsing
 * tests. LoadReportDefinition is run here only on a path that does not exist.
 */
#include "platform/reportengine/report_file.h"

#include <gtest/gtest.h>

#include "platform/reportengine/crpe.h"

namespace qv {
namespace {

TEST(ReportFile, ReadsEveryMember) {
  const TReportDefinition report = ParseReportDefinition(R"({
    "title": "Matters",
    "page": {"paper": "a4", "orientation": "Landscape", "margins": [10, 12, 14, 16]},
    "data": {"select": "SELECT * FROM matter WHERE k > :low"},
    "header": ["{ReportTitle}", "{@By}"], "footer": ["Page {Page}"],
    "columns": [{"field": "name"}, {"field": "fees", "caption": "Fees", "width": 25, "format": "0.00",
                 "align": "right"}],
    "groups": [{"field": "status", "caption": "State", "pageBreak": true, "totals": ["fees"]}],
    "totals": ["fees"], "selection": "{fees} > 0",
    "subreports": [{"name": "Parties", "data": {"procedure": "parties_of"}, "columns": [{"field": "party"}],
                    "links": [{"field": "k", "subfield": "matter_k"}]}]
  })",
                                                         "m.qvr");
  EXPECT_EQ(report.Title, "Matters");
  // The paper name stays as the text wrote it. The lower-case "a4" is accepted although the error
  // for an unknown paper lists 'A4', so the comparison ignores case.
  EXPECT_EQ(report.Page.Paper, "a4");
  EXPECT_TRUE(report.Page.Landscape);
  EXPECT_EQ(report.Page.MarginsMm[3], 16);
  EXPECT_EQ(report.Data.Select, "SELECT * FROM matter WHERE k > :low");
  // ASSERT rather than EXPECT: with fewer columns the test must stop here, because the lines below
  // index the vector.
  ASSERT_EQ(report.Columns.size(), 2u);
  // The first column gives only its field, so this line and the next check the defaults: the field
  // name as caption and a width of 30.
  EXPECT_EQ(report.Columns[0].Caption, "name");
  EXPECT_EQ(report.Columns[0].WidthMm, 30);
  EXPECT_EQ(report.Columns[1].Align, raRight);
  EXPECT_TRUE(report.Groups[0].PageBreak);
  EXPECT_EQ(report.Groups[0].Caption, "State");
  EXPECT_EQ(report.Groups[0].Totals, std::vector<std::string>{"fees"});
  EXPECT_EQ(report.Selection, "{fees} > 0");
  ASSERT_EQ(report.Subreports.size(), 1u);
  EXPECT_EQ(report.Subreports[0].Data.Procedure, "parties_of");
  EXPECT_EQ(report.Subreports[0].Links[0].SubField, "matter_k");
}

TEST(ReportFile, BadFilesNameFileAndMember) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Apart from the first two texts, each one has a single fault, so the expected message does not
  // depend on the order in which the parser checks members. Nested members are named by a path
  // with indexes from zero, as in 'subreports[0].links[0].subfield'.
  const Case cases[] = {
      {"{", "Report file 'r.qvr' is no JSON text"},
      {"[]", "Report file 'r.qvr', member '': an object is expected."},
      {R"({"columns": [{"field": "a"}]})", "Report file 'r.qvr', member 'data': missing."},
      {R"({"data": {"select": "x"}})", "Report file 'r.qvr', member 'columns': missing."},
      {R"({"data": {"select": "x"}, "columns": []})",
       "Report file 'r.qvr', member 'columns': at least one column is expected."},
      {R"({"data": {"select": "x", "procedure": "p"}, "columns": [{"field": "a"}]})",
       "Report file 'r.qvr', member 'data': exactly one of 'select' and 'procedure' is expected."},
      {R"({"data": {"select": "x"}, "columns": [{"caption": "a"}]})",
       "Report file 'r.qvr', member 'columns[0].field': missing."},
      {R"({"data": {"select": "x"}, "columns": [{"field": "a", "width": "wide"}]})",
       "Report file 'r.qvr', member 'columns[0].width': a number is expected."},
      {R"({"data": {"select": "x"}, "columns": [{"field": "a", "align": "middle"}]})",
       "Report file 'r.qvr', member 'columns[0].align': 'left', 'center' or 'right' is expected."},
      {R"({"data": {"select": "x"}, "columns": [{"field": "a"}], "colums": []})",
       "Report file 'r.qvr', member 'colums': unknown member."},
      {R"({"data": {"select": "x"}, "columns": [{"field": "a"}], "page": {"paper": "Tabloid"}})",
       "Report file 'r.qvr', member 'page.paper': 'Letter', 'Legal', 'Executive' or 'A4' is expected."},
      {R"({"data": {"select": "x"}, "columns": [{"field": "a"}], "page": {"margins": [1, 2]}})",
       "Report file 'r.qvr', member 'page.margins': four numbers are expected."},
      {R"({"data": {"select": "x"}, "columns": [{"field": "a"}], "subreports": [{"name": "S",
          "data": {"select": "y"}, "columns": [{"field": "b"}], "links": [{"field": "a"}]}]})",
       "Report file 'r.qvr', member 'subreports[0].links[0].subfield': missing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseReportDefinition(c.text, "r.qvr");
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "parsed";
    } catch (const ECrpeError& e) {
      // Only the start of the message is compared, which leaves room for further detail after the
      // expected text. A message shorter than expected still fails.
      EXPECT_EQ(e.Message().substr(0, std::string(c.message).size()), c.message);
    }
  }
}

TEST(ReportFile, MissingFileIsAnError) { EXPECT_THROW(LoadReportDefinition("/nonexistent/report.qvr"), ECrpeError); }

}  // namespace
}  // namespace qv
