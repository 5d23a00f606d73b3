/*
 * Renders small report definitions through TCrpe to PDF files and reads the text back from the
 * pages to see which rows, captions and totals came out, and in what order. The fixture writes
 * each definition to a temporary folder and puts TFakeRows in place as the row source, so no
 * database is needed and the parameters passed to it can be inspected. A test sets up the report,
 * renders it and looks at the pages or at the recorded calls. The row source and the window hook
 * are shared by the whole process, which is why both are put back after use.
 */
#include "platform/reportengine/crpe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QGuiApplication>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

namespace qv {
namespace {

// Rows of an in-memory "database": a matter table and a parties table, answered by the SELECT
// or procedure a report names, with the parameters each call was given kept for the test.
class TFakeRows : public IReportRowSource {
public:
  // Records the call before anything else, so that a failing one is kept too. The answer depends
  // only on the name of the source: parameters are recorded but filter nothing, and any name not
  // listed here gives the 90 matters. Rows missing from a report were therefore dropped by the
  // engine itself.
  TReportRows Fetch(const std::string& connect, const TReportDataSpec& data,
                    const std::vector<std::string>& params) override {
    calls.push_back({connect, data.Select.empty() ? data.Procedure : data.Select, params});
    if (data.Select == "fail") throw Exception("no such table: nothing");
    if (data.Procedure == "parties_of" || data.Select == "parties") return parties;
    return matters;
  }

  struct TCall {
    // The source is the text of the SELECT or, where that is empty, the name of the procedure.
    std::string connect, source;
    std::vector<std::string> params;
  };
  std::vector<TCall> calls;
  TReportRows matters;
  TReportRows parties;
};

TReportValue T(const char* text) { return TReportValue::Text(text); }
TReportValue N(double number) { return TReportValue::Number(number); }

class CrpeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Static because QGuiApplication keeps a reference to argc and the argv pointer for as long as
    // it lives, which is longer than this function runs.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object in a process, so one that is already there is used as it
    // is.
    if (!QGuiApplication::instance()) app_ = new QGuiApplication(argc, argv);
  }

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The field names carry their table, while the reports and formulas mostly say just "name" or
    // "k"; both forms have to find the field.
    rows_.matters.Fields = {"matter.k", "matter.name", "matter.status", "matter.fees", "matter.opened"};
    for (int i = 1; i <= 90; ++i) {
      // Gives 40 closed matters (1 to 40), 40 open (41 to 80) and 10 pending (81 to 90). Fees are
      // ten times the number, and odd numbers were opened in 2024, even ones in 2023. The expected
      // totals and selections below rest on these figures.
      const char* status = i <= 40 ? "Closed" : (i <= 80 ? "Open" : "Pending");
      rows_.matters.Rows.push_back({N(i), TReportValue::Text("Matter " + std::to_string(i)), T(status), N(i * 10),
                                    TReportValue::Text(i % 2 ? "2024-01-10" : "2023-06-01")});
    }
    // Matter 41 has two parties and 42 has one; the others have none, so a subreport can be told
    // to be under the right matter.
    rows_.parties.Fields = {"matter_k", "party"};
    rows_.parties.Rows = {{N(41), T("Acme Ltd")}, {N(41), T("O'Brien")}, {N(42), T("Zenith plc")}};
    // The earlier source is kept for TearDown. The engine holds a pointer to a member of this
    // fixture, which must not stay in place once the fixture is gone.
    previous_ = SetReportRowSource(&rows_);
  }
  void TearDown() override { SetReportRowSource(previous_); }

  // The stream is closed at the end of its statement, so the definition is complete on disk when
  // the path is handed to a report. The same name used again overwrites the file.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path) << text;
    return path;
  }

  // The text of each page of a PDF.
  static std::vector<std::string> PageTexts(const std::string& pdf) {
    QPdfDocument document;
    EXPECT_EQ(document.load(QString::fromStdString(pdf)), QPdfDocument::Error::None);
    std::vector<std::string> pages;
    // Carriage returns are taken out so that tests can look for a text followed by a plain line
    // feed, whichever line end the PDF library gives.
    for (int i = 0; i < document.pageCount(); ++i)
      pages.push_back(document.getAllText(i).text().remove('\r').toStdString());
    return pages;
  }

  // The path is the same for each call in a test, so the pages have to be read before the next
  // report is rendered.
  std::string Render(TCrpe& report) {
    const std::string pdf = dir_.filePath("out.pdf").toStdString();
    report.RenderToFile(pdf);
    return pdf;
  }

  // The SELECT is never run, and its :low and :gone need no values here: the fake source does not
  // know this text and answers with all 90 matters.
  static constexpr const char* kMatterList = R"({
    "title": "Matter list",
    "data": {"select": "SELECT k, name, status, fees, opened FROM matter WHERE k > :low AND status <> :gone"},
    "header": ["{ReportTitle}", "{@By} / {@Firm}"],
    "footer": ["Page {Page}"],
    "columns": [{"field": "name", "caption": "Matter"}, {"field": "status", "caption": "Status"},
                {"field": "fees", "caption": "Fees", "format": "#,##0.00", "align": "right"}],
    "groups": [{"field": "status", "totals": ["fees"]}],
    "totals": ["fees"]
  })";

  static inline QGuiApplication* app_ = nullptr;
  QTemporaryDir dir_;
  TFakeRows rows_;
  IReportRowSource* previous_ = nullptr;
};

TEST_F(CrpeTest, PagesCarryTitlesFormulasCaptionsGroupsAndTotals) {
  TCrpe report;
  report.SetReportName(Write("list.qvr", kMatterList));
  report.SetReportTitle("Matters by status");
  // Each line is a name, an equals sign and a formula whose result is the text assigned. The
  // header of the definition refers to them as {@By} and {@Firm}.
  report.Formulas().Add("By=StringVar User := \"BY: Ann Smith\"");
  report.Formulas().Add("Firm=StringVar Firm := \"Smith & Jones\"");
  const std::vector<std::string> pages = PageTexts(Render(report));
  // With two pages or more the loop below really shows that headers, captions and page numbers are
  // repeated.
  ASSERT_GE(pages.size(), 2u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(pages[i].find("Matters by status"), std::string::npos);
    EXPECT_NE(pages[i].find("BY: Ann Smith / Smith & Jones"), std::string::npos);
    EXPECT_NE(pages[i].find("Matter"), std::string::npos);  // column captions on every page
    EXPECT_NE(pages[i].find("Fees"), std::string::npos);
    EXPECT_NE(pages[i].find("Page " + std::to_string(i + 1)), std::string::npos);
  }
  // The pages are joined because a group may begin on one page and have its total on another.
  std::string all;
  for (const std::string& page : pages) all += page;
  // Groups in order of their values, each with its total (Closed: 10 + ... + 400 = 8,200).
  const std::size_t closed = all.find("Status: Closed");
  const std::size_t open = all.find("Status: Open");
  const std::size_t pending = all.find("Status: Pending");
  ASSERT_NE(closed, std::string::npos);
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(pending, std::string::npos);
  EXPECT_LT(closed, open);
  EXPECT_LT(open, pending);
  EXPECT_NE(all.find("8,200.00"), std::string::npos);
  EXPECT_NE(all.find("Total Closed"), std::string::npos);
  EXPECT_NE(all.find("Grand total"), std::string::npos);
  // Ten times the sum of 1 to 90, that is 10 * 4,095. It also checks the thousands separator of
  // the column's format.
  EXPECT_NE(all.find("40,950.00"), std::string::npos);  // 10 + ... + 900
}

TEST_F(CrpeTest, GroupWithPageBreakStartsNewPages) {
  TCrpe report;
  // The selection leaves matters 39 and 40 as closed, then all the open and pending ones. That
  // makes three groups, hence at least three pages when each begins a new one.
  report.SetReportName(Write("breaks.qvr", R"({"data": {"select": "m"}, "columns": [{"field": "name"}],
    "groups": [{"field": "status", "pageBreak": true}], "selection": "{k} > 38"})"));
  const std::vector<std::string> pages = PageTexts(Render(report));
  ASSERT_GE(pages.size(), 3u);
  // Without a column of the group's field its caption is the field's name.
  EXPECT_NE(pages.front().find("status: Closed"), std::string::npos) << pages.front();
  // The two closed matters fill very little of the first page, so the open group would show up on
  // it if the break were missing.
  EXPECT_EQ(pages.front().find("status: Open"), std::string::npos);
  EXPECT_NE(pages.back().find("status: Pending"), std::string::npos);
}

TEST_F(CrpeTest, SelectionFormulaKeepsOnlyItsRows) {
  struct Case {
    // The lines are joined into one formula, so a single condition may be spread over several of
    // them, with " AND " on a line of its own.
    std::vector<std::string> lines;
    std::vector<std::string> kept;
    std::vector<std::string> dropped;
  };
  // The rows trace like this: pending matters are 81 to 90, and {k} <= 82 leaves 81 and 82. NOT
  // ({k} > 2) leaves 1 and 2, of which only 1 was opened in 2024. The doubled quote in the last
  // row stands for one quote inside the text and must not end it.
  const Case cases[] = {
      {{"{matter.name} = 'Matter 7'"}, {"Matter 7"}, {"Matter 8", "Matter 70"}},
      {{"{status} = 'Pending'", " AND ", "{k} <= 82"}, {"Matter 81", "Matter 82"}, {"Matter 83", "Matter 80"}},
      {{"{k} = 3 OR {k} = 5"}, {"Matter 3", "Matter 5"}, {"Matter 4"}},
      {{"NOT ({k} > 2)", " AND ", "{opened} >= DATE(2024, 1, 1)"}, {"Matter 1"}, {"Matter 2", "Matter 3"}},
      {{"{name} = 'O''Brien' OR {k} = 9"}, {"Matter 9"}, {"Matter 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    TCrpe report;
    // The definition has a selection of its own, {k} = 1, which the lines added below must
    // replace. Were the two joined with AND, Matter 7 could not appear; with OR, Matter 1 would
    // show up in the last case, where it must not.
    report.SetReportName(Write("sel.qvr", R"({"data": {"select": "m"}, "columns": [{"field": "name"}],
      "selection": "{k} = 1"})"));
    for (const std::string& line : c.lines) report.SelectionFormula().Add(line);
    std::string all;
    for (const std::string& page : PageTexts(Render(report))) all += page + "\n";
    // The line feed ends the name, so "Matter 7" is not found inside "Matter 70". It is also added
    // after each page above, for a name that stands last on its page.
    for (const std::string& kept : c.kept) EXPECT_NE(all.find(kept + "\n"), std::string::npos) << kept;
    for (const std::string& dropped : c.dropped) EXPECT_EQ(all.find(dropped + "\n"), std::string::npos) << dropped;
  }
}

TEST_F(CrpeTest, ParametersGoInOrderToTheMainReportAndNamedSubreports) {
  TCrpe report;
  // The link joins a party to the matter whose k equals the party's matter_k.
  report.SetReportName(Write("sum.qvr", R"({"data": {"procedure": "matters_from"},
    "columns": [{"field": "name"}],
    "subreports": [{"name": "Parties", "data": {"procedure": "parties_of"}, "columns": [{"field": "party"}],
                    "links": [{"field": "k", "subfield": "matter_k"}]}]})"));
  report.SetConnect("DSN=demo;UID=ann;PWD=secret;DSQ=demo");
  // Set in the wrong order on purpose: the index decides the place, so the call must receive "40"
  // first and "Closed" second. An empty name means the main report, and "parties" has to find the
  // subreport "Parties" regardless of case.
  report.SetParameter("", 1, "Closed");
  report.SetParameter("", 0, "40");
  report.SetParameter("parties", 0, "41");
  report.SelectionFormula().Add("{k} > 40 AND {k} < 44");
  const std::vector<std::string> pages = PageTexts(Render(report));
  // Three matters pass the selection, 41 to 43, yet the subreport's rows are fetched once and
  // shared out by the link. One fetch for each matter would make four calls.
  ASSERT_EQ(rows_.calls.size(), 2u);
  EXPECT_EQ(rows_.calls[0].source, "matters_from");
  EXPECT_EQ(rows_.calls[0].params, (std::vector<std::string>{"40", "Closed"}));
  EXPECT_EQ(rows_.calls[1].source, "parties_of");
  EXPECT_EQ(rows_.calls[1].params, std::vector<std::string>{"41"});
  EXPECT_EQ(rows_.calls[0].connect, "DSN=demo;UID=ann;PWD=secret;DSQ=demo");
  // Each party under its own matter.
  const std::string& text = pages.at(0);
  const std::size_t m41 = text.find("Matter 41"), acme = text.find("Acme Ltd"), m42 = text.find("Matter 42"),
                    zenith = text.find("Zenith plc"), m43 = text.find("Matter 43");
  ASSERT_NE(acme, std::string::npos);
  // The positions in the page's text show the nesting: a party has to come after its own matter
  // and before the next one.
  EXPECT_LT(m41, acme);
  EXPECT_LT(acme, m42);
  EXPECT_LT(m42, zenith);
  EXPECT_LT(zenith, m43);
  EXPECT_NE(text.find("O'Brien"), std::string::npos);
}

TEST_F(CrpeTest, FailuresAreEngineErrorsNamingWhatIsWrong) {
  // An empty member leaves out its step, so a row states just what is needed to cause its failure.
  // The message is the part the error text must contain, not the whole of it.
  struct Case {
    std::string file;
    std::vector<std::string> formulas;
    std::string selection;
    std::string subreport_parameter;
    std::string message;
  };
  // Positions in formulas count from 1. "{k} =" has five characters once its trailing blank is
  // dropped, so the missing value is reported at 6.
  const Case cases[] = {
      {R"({"data": {"select": "m"}, "columns": [{"field": "nope"}]})",
       {},
       {},
       {},
       "member 'columns[0].field': unknown field 'nope'."},
      {R"({"data": {"select": "m"}, "columns": [{"field": "name"}], "groups": [{"field": "kind"}]})",
       {},
       {},
       {},
       "member 'groups[0].field': unknown field 'kind'."},
      {R"({"data": {"select": "fail"}, "columns": [{"field": "name"}]})", {}, {}, {}, "no such table: nothing"},
      {R"({"data": {"select": "m"}, "columns": [{"field": "name"}]})",
       {},
       "{k} = ",
       {},
       "Error in formula '{k} =' at position 6: value expected"},
      {R"({"data": {"select": "m"}, "columns": [{"field": "name"}]})",
       {"Bad={x}"},
       {},
       {},
       "Error in formula '{x}' at position 1: unknown field 'x'"},
      {R"({"data": {"select": "m"}, "columns": [{"field": "name"}]})",
       {"Loop={@Loop}"},
       {},
       {},
       "The formula 'Loop' refers to itself."},
      {R"({"data": {"select": "m"}, "columns": [{"field": "name"}]})",
       {"no name"},
       {},
       {},
       "The formula line 'no name' has no name (Name=formula)."},
      {R"({"data": {"select": "m"}, "columns": [{"field": "name"}]})", {}, {}, "Other", "has no subreport 'Other'."},
      {"not json", {}, {}, {}, "is no JSON text"},
  };
  // Only ECrpeError is caught, so any other exception fails the test. That matters for the "fail"
  // row, where the source throws a plain Exception that the engine has to turn into its own kind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TCrpe report;
    report.SetReportName(Write("bad.qvr", c.file));
    for (const std::string& formula : c.formulas) report.Formulas().Add(formula);
    if (!c.selection.empty()) report.SelectionFormula().Add(c.selection);
    if (!c.subreport_parameter.empty()) report.SetParameter(c.subreport_parameter, 0, "1");
    try {
      Render(report);
      ADD_FAILURE() << "rendered";
    } catch (const ECrpeError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

TEST_F(CrpeTest, ExecuteHandsAPrivatePdfToTheWindowAndCleansUpWithoutOne) {
  TCrpe report;
  report.SetReportName(Write("list.qvr", kMatterList));
  report.SetWindowTitle("Matter list");
  report.WindowWidth = 640;
  report.PreviewZoom = 100;
  TReportWindowRequest seen;
  const TReportWindowHook before = SetReportWindowHook([&](const TReportWindowRequest& request) {
    // Copied because the request is passed by reference and is looked at after Execute has
    // returned. The 77 stands for the handle of a window.
    seen = request;
    return std::intptr_t{77};
  });
  report.Execute();
  // The hook refers to a local variable, so it is taken out at once, before a failing assertion
  // could leave the test with it still in place.
  SetReportWindowHook(before);
  EXPECT_EQ(seen.Title, "Matter list");
  EXPECT_EQ(seen.Width, 640);
  EXPECT_EQ(seen.Zoom, 100);
  struct stat info {};
  ASSERT_EQ(stat(seen.PdfPath.c_str(), &info), 0);
  // The report may hold confidential rows and lies in a shared temporary folder, so its owner
  // alone may read or write it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(report.ReportWindow(), 77);
  // Tells the class, not this object, that the window is gone; the report that opened it must then
  // give 0 as its window.
  TCrpe::ReportWindowClosed(77);
  EXPECT_EQ(report.ReportWindow(), 0);
  // The hook merely noted the request and never deletes the PDF, so the test does.
  std::filesystem::remove(seen.PdfPath);

  // A failing run and a run without a window leave no file behind.
  const auto reports_in_temp = [] { return QDir(QDir::tempPath()).entryList({"qvreport-*.pdf"}, QDir::Files).size(); };
  // Counts instead of expecting none, since the folder is shared and may hold reports from
  // elsewhere.
  const auto before_count = reports_in_temp();
  report.Execute();
  // "{}" is proper JSON but describes no report, so this run fails after the file has been read.
  report.SetReportName(Write("bad.qvr", "{}"));
  EXPECT_THROW(report.Execute(), ECrpeError);
  EXPECT_EQ(reports_in_temp(), before_count);
}

}  // namespace
}  // namespace qv
