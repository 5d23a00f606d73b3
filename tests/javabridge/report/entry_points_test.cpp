// The report library's entry points as the program calls them: the library loaded with dlopen,
// the VM started inside the test process from the JDK the build used. A VM can be started only
// once in a process; every test case runs in a process of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/com/bstr.h"
#include "report_fixture.h"
#include "report_test_support.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Failure hands back a failed call's reason as text, and the tests expect "" from a call that
// worked. This is the reason the three report calls give while no start has succeeded.
constexpr const char* kNotAvailable = "The reporting system is not available.";

// The engine's options, as the wizard writes them, with `grids` and extra `options` keys.
std::string Options(const std::string& notebook, const std::string& grids, const std::string& options = "") {
  // The arguments are pasted into the JSON without escaping, so a quote or backslash in them
  // breaks the document. `options` lands behind the last built-in key and must bring its own
  // leading comma, as in `,"bookmarks":"Y"`; `grids` is one object or several joined by commas,
  // without the brackets.
  return R"({"report":{"NB":")" + notebook + R"(","options":{"QRY":"status=Open","title":"Open Matters",)" +
         R"("include_firm_name":"Y","firm":"Harlow & Vance","include_search":"Y","include_sort":"Y")" + options +
         R"(},"grids":[)" + grids + "]}}";
}

// The empty id is the header grid's name: the fixture's GridByName answers "" with the header. Two
// columns carry a width and two leave it out, so both the given and the defaulted case pass
// through the engine.
const std::string kTable =
    R"({"id":"","layout":{"type":"horizontal","columns":[{"name":"matter_number","colWidth":"80"},)"
    R"({"name":"matter_name","colWidth":"240"},{"name":"status"},{"name":"amount"}]}})";

// The test's classes reach the VM through CLASSPATH, after the library's own jars.
void PutProbeOnClassPath() { setenv("CLASSPATH", QV_REPORT_TESTS_JAR, 1); }

// InitReporting is deliberately absent here. The checks after each call show that a refused call
// writes no file, leaves the output string alone and does not reach the application object.
TEST(ReportEntryPoints, WithoutAStartEveryReportFailsAndNothingElseHappens) {
  TReportLibrary library;
  EXPECT_EQ(library.ReportingAvailable(), 0);
  TReportFixture fixture;
  const fs::path out = ScratchFolder("unstarted") / "out.pdf";
  // "{}" names no notebook and would be refused as a design too. Getting the availability text
  // instead shows that the missing start is noticed before the JSON is judged.
  EXPECT_EQ(Failure(library.GenerateDesignAndRunReport("{}", fixture.Application(), out.c_str(), "PDF", "u")),
            kNotAvailable);
  EXPECT_EQ(Failure(library.GenerateReport("{}", fixture.Application(), out.c_str(), "PDF", "u")), kNotAvailable);
  // Filled beforehand so that a refused call that clears or overwrites its output parameter is
  // caught.
  BStr design("unchanged");
  EXPECT_EQ(Failure(library.GenerateDesign("{}", fixture.Application(), &design)), kNotAvailable);
  EXPECT_EQ(design.str(), "unchanged");
  // Setting the logo is accepted before a start, unlike the report calls, and a cancel with no run
  // in progress simply has to return.
  EXPECT_EQ(Failure(library.SetLogoInfo("/tmp/logo.gif", 10, 10)), "");
  library.CancelReport();
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(fixture.application->calls.empty());
}

TEST(ReportEntryPoints, HomesWithoutAUsableVmAreRefusedWithTheirReason) {
  TReportLibrary library;
  const fs::path empty = ScratchFolder("emptyhome");
  const fs::path old = ScratchFolder("oldhome");
  // The older folder layout, with the JVM under jre/lib/amd64/server. The link leads to a real
  // libjvm.so, so the search succeeds and the version in the release file alone decides the
  // refusal.
  fs::create_directories(old / "jre/lib/amd64/server");
  fs::create_symlink(fs::path(QV_JDK_HOME) / "lib/server/libjvm.so", old / "jre/lib/amd64/server/libjvm.so");
  // One update below the accepted minimum of 22, which pins the boundary: 1.6.0_21 has to be read
  // as 1.6.0 update 21 and refused.
  std::ofstream(old / "release") << "JAVA_VERSION=\"1.6.0_21\"\n";
  // This home has a JVM but no release file. Its version then counts as 1.0.0 update 0, which
  // fails the same minimum.
  const fs::path unreadable = ScratchFolder("noreleasehome");
  fs::create_directories(unreadable / "lib/server");
  fs::create_symlink(fs::path(QV_JDK_HOME) / "lib/server/libjvm.so", unreadable / "lib/server/libjvm.so");
  struct TCase {
    const char* home;
    std::string message;
  };
  const TCase cases[] = {
      {nullptr, "No Java home specified"},
      {"", "No Java home specified"},
      {empty.c_str(), "Could not find the JVM"},
      {old.c_str(), "JVM Product Version must be at least 1.6.0 update 22 and yours is 1.6.0 update 21"},
      {unreadable.c_str(), "JVM Product Version must be at least 1.6.0 update 22 and yours is 1.0.0 update 0"},
  };
  // One library object takes the refusals in turn, so each case also shows that the reason of the
  // case before is not reported again.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.home ? c.home : "(null)");
    EXPECT_EQ(Failure(library.InitReporting(c.home, 0)), c.message);
    EXPECT_EQ(library.ReportingAvailable(), 0);
  }
}

// JNI allows one VM per process, so the second InitReporting cannot succeed by creating another.
// It has to recognise the running one, even though its second argument differs from the first
// call's.
TEST(ReportEntryPoints, AStartIsReusedByASecondOne) {
  TReportLibrary library;
  ASSERT_EQ(Failure(library.InitReporting(QV_JDK_HOME, 0)), "");
  EXPECT_EQ(library.ReportingAvailable(), 1);
  // A second start (another session) finds reporting running.
  EXPECT_EQ(Failure(library.InitReporting(QV_JDK_HOME, 1)), "");
  EXPECT_EQ(library.ReportingAvailable(), 1);
}

TEST(ReportEntryPoints, AVmThatTheProcessAlreadyRunsIsReused) {
  // Another part of the process started a VM first (with the same library and classes).
  using TCreate = jint (*)(JavaVM**, void**, void*);
  // Loading the same file again in a process yields the copy already loaded, so the report
  // library, given the same JDK home, meets the VM created here.
  void* jvm = dlopen((std::string(QV_JDK_HOME) + "/lib/server/libjvm.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(jvm, nullptr);
  auto create = reinterpret_cast<TCreate>(dlsym(jvm, "JNI_CreateJavaVM"));
  const fs::path lib = fs::path(QV_SUITE_REPORT_LIBRARY).parent_path() / "lib";
  // The class path of a VM is fixed when it is created. Whoever starts it first must therefore
  // list the jars the report engine needs, because the library cannot add them through this option
  // afterwards.
  std::string class_path = "-Djava.class.path=";
  for (const char* jar : {"qvbridge.jar", "qvconfig.jar", "qvreport.jar", "pdfbox2.jar", "fontbox2.jar",
                          "commons-logging.jar", "com.android.json.jar"})
    class_path += (lib / jar).string() + ":";
  // Drops the colon after the last jar. Java reads an empty class path entry as the current
  // directory.
  class_path.pop_back();
  std::string bridge = std::string("-Dqv.bridge.lib=") + QV_SUITE_REPORT_LIBRARY;
  // JavaVMOption takes plain mutable pointers, hence data(). Both strings have to stay alive and
  // unchanged until the create call returns.
  JavaVMOption options[] = {{class_path.data(), nullptr}, {bridge.data(), nullptr}};
  // The 2 must match the number of entries in `options`. JNI_FALSE makes the VM refuse options it
  // does not recognise instead of skipping them, so a misspelt one fails the assertion below.
  JavaVMInitArgs args{JNI_VERSION_1_2, 2, options, JNI_FALSE};
  JavaVM* vm = nullptr;
  void* env = nullptr;
  ASSERT_EQ(create(&vm, &env, &args), JNI_OK);

  TReportLibrary library;
  EXPECT_EQ(Failure(library.InitReporting(QV_JDK_HOME, 0)), "");
  EXPECT_EQ(library.ReportingAvailable(), 1);
}

TEST(ReportEntryPoints, ALibraryFolderWithoutPdfBoxLeavesReportingOffWithTheEnginesReason) {
  // A copy of the library whose lib/ lacks PDFBox.
  const fs::path folder = ScratchFolder("nopdfbox");
  fs::copy_file(QV_SUITE_REPORT_LIBRARY, folder / "libqvsuiteReport.so");
  fs::create_directories(folder / "lib");
  const fs::path lib = fs::path(QV_SUITE_REPORT_LIBRARY).parent_path() / "lib";
  // Compared with the full jar list, pdfbox2.jar, fontbox2.jar and commons-logging.jar are left
  // out. The engine's own jars are there, so the VM can start and the engine itself can report
  // what it misses.
  for (const char* jar : {"qvbridge.jar", "qvconfig.jar", "qvreport.jar", "com.android.json.jar"})
    fs::create_symlink(lib / jar, folder / "lib" / jar);
  // Jars on CLASSPATH are added after the library's own, so an inherited value that contains
  // PDFBox would fill the gap and the start would succeed.
  unsetenv("CLASSPATH");
  TReportLibrary library((folder / "libqvsuiteReport.so").string());
  const std::string failure = Failure(library.InitReporting(QV_JDK_HOME, 0));
  // rfind with position 0 tests for a prefix: it gives 0 when the text starts with it and npos
  // otherwise. What follows the prefix is left open.
  EXPECT_EQ(failure.rfind("problem initializing the reporting engine: PDFBox is not on the class path", 0), 0u)
      << failure;
  EXPECT_EQ(library.ReportingAvailable(), 0);
}

// A started library with the fixture, for the runs.
class ReportRun : public ::testing::Test {
protected:
  // The probe has to be on CLASSPATH before InitReporting, as the VM takes its class path at
  // creation. A failed ASSERT here keeps the test body from running without a VM.
  void SetUp() override {
    PutProbeOnClassPath();
    ASSERT_EQ(Failure(library_.InitReporting(QV_JDK_HOME, 0)), "");
    folder_ = ScratchFolder("run");
  }
  // Returns "" for a finished report and the reason otherwise. The user name passed here is the
  // "mharlow" that the first test looks for in the PDF.
  std::string Run(const std::string& options, const fs::path& out, const char* format = "PDF") {
    return Failure(
        library_.GenerateDesignAndRunReport(options.c_str(), fixture_.Application(), out.c_str(), format, "mharlow"));
  }
  std::string PdfText(const fs::path& file) { return ProbeText("pdfText", file.c_str()); }

  // Members are destroyed in reverse order, so the fixture's objects are released while the
  // library is still loaded.
  TReportLibrary library_;
  TReportFixture fixture_;
  fs::path folder_;
};

TEST_F(ReportRun, TheNotebookBecomesAPdfWithTitleRecordsTotalAndFooter) {
  const fs::path out = folder_ / "matters.pdf";
  ASSERT_EQ(Run(Options("Matters", kTable), out), "");
  const std::string text = PdfText(out);
  // The texts come from different sides: firm and title from Options, the search and sort lines
  // from the fixture's SearchCriteriaDescription and ReportSortDescription, "Number" from its
  // captions, and the 4 from its row count.
  for (const char* expected :
       {"Harlow & Vance", "Open Matters", "Search: Status = Open", "Sort: Matter Number", "Number", "1001",
        "Harlow v. Brandt", "1002", "1003", "1004", "Total (4)", "mharlow", "Page 1 of 1"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  // A character the font has keeps itself.
  EXPECT_NE(text.find("Řezníček"), std::string::npos) << text;
  // The log keeps call order, so reporting is announced before the notebook is opened. The query
  // in the second entry is the QRY value of Options, passed through unchanged.
  EXPECT_EQ(fixture_.application->calls.at(0), "StartReporting");
  EXPECT_EQ(fixture_.application->calls.at(1), "GetNotebook(Matters, 1, status=Open, 16)");
  // Nothing but the report is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(ReportRun, BookmarkedRecordsOnlyAndGroupsWithTheirTotals) {
  // Bookmarks are zero-based record indexes, so 1 and 3 mark matters 1002 and 1004, and the total
  // counts two records.
  fixture_.matters->bookmarks = {1, 3};
  const fs::path marked = folder_ / "marked.pdf";
  ASSERT_EQ(Run(Options("Matters", kTable, R"(,"bookmarks":"Y")"), marked), "");
  const std::string only = PdfText(marked);
  EXPECT_NE(only.find("1002"), std::string::npos);
  EXPECT_NE(only.find("1004"), std::string::npos);
  EXPECT_EQ(only.find("1001"), std::string::npos);
  EXPECT_NE(only.find("Total (2)"), std::string::npos) << only;

  const std::string grouped =
      R"({"id":"","total":[{"name":"amount"}],"sort":[{"order":"^","name":"status","break":"N","type":"group"}],)"
      R"("layout":{"type":"horizontal","columns":[{"name":"matter_number"},{"name":"status"},{"name":"amount"}]}})";
  const fs::path groups = folder_ / "groups.pdf";
  ASSERT_EQ(Run(Options("Matters", grouped), groups), "");
  const std::string text = PdfText(groups);
  // The Open amounts are 1200.50 + 300 + 49.50 = 1,550 and the one Pending amount is 5,000,
  // together 6,550. The fixture's TotalString returns "", so these sums cannot come from the
  // column objects.
  for (const char* expected : {"Total Open (3)", "1,550", "Total Pending (1)", "5,000", "Total (4)", "6,550"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  // 1003 is the only Pending matter but stands before the Open 1004 in the table. The Open total
  // in front of it shows that the records were regrouped and not just printed in table order.
  EXPECT_LT(text.find("Total Open (3)"), text.find("1003"));  // Open before Pending
}

TEST_F(ReportRun, AHeaderWithItsPartiesTabInEveryFormat) {
  const std::string grids = R"({"id":"","layout":{"type":"vertical","include_columns":"all"}},)"
                            R"({"id":"Parties Tab","layout":{"type":"horizontal","include_columns":"all"}})";
  const fs::path pdf = folder_ / "parties.pdf";
  // With "pagebreak" on, the four matters fill four pages, hence "Page 4 of 4". The parties are
  // found because moving the header's current record refills the parties table.
  ASSERT_EQ(Run(Options("Matters", grids, R"(,"pagebreak":"Y")"), pdf), "");
  const std::string text = PdfText(pdf);
  for (const char* expected :
       {"Matter:", "Estate of Okafor", "Parties Tab", "Client of 1003", "Opposing counsel", "Page 4 of 4"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;

  const fs::path html = folder_ / "parties.html";
  ASSERT_EQ(Run(Options("Matters", grids), html, "HTML"), "");
  std::ifstream html_file(html);
  const std::string page((std::istreambuf_iterator<char>(html_file)), std::istreambuf_iterator<char>());
  EXPECT_NE(page.find("<h1>Open Matters</h1>"), std::string::npos);
  EXPECT_NE(page.find("Harlow &amp; Vance"), std::string::npos);
  EXPECT_NE(page.find("Counsel of 1004"), std::string::npos);

  const fs::path doc = folder_ / "parties.doc";
  ASSERT_EQ(Run(Options("Matters", grids), doc, "DOC"), "");
  std::ifstream doc_file(doc);
  const std::string rtf((std::istreambuf_iterator<char>(doc_file)), std::istreambuf_iterator<char>());
  // A DOC report is RTF text, recognised by its opening {\rtf1.
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(rtf.find("Client of 1002"), std::string::npos);
  // RTF writes a character outside ASCII as its decimal code: U+0158 is 344. The question mark is
  // the substitute for readers that do not know the code.
  EXPECT_NE(rtf.find("\\u344?"), std::string::npos);  // the "ř" of Řezníček
}

TEST_F(ReportRun, BadRequestsFailWithTheirReasonAndLeaveNoFile) {
  const fs::path out = folder_ / "bad.pdf";
  struct TCase {
    std::string options;
    fs::path file;
    std::string starts;
  };
  // The cases fail at successive stages: broken JSON, a missing notebook name, a value of the
  // wrong kind, a notebook the application answers with null, and a folder that does not exist.
  const TCase cases[] = {
      {"{not json", out, "The report design is not valid: "},
      {R"({"report":{"options":{}}})", out, "The report design is not valid: it names no notebook"},
      {R"({"report":{"NB":"Matters","options":{"CNT":"many"}}})", out, "The report design is not valid: "},
      {Options("Nowhere", kTable), out, "The notebook Nowhere could not be opened for the report."},
      {Options("Matters", kTable), folder_ / "no-such-folder" / "x.pdf", "The report cannot be written to "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string failure = Run(c.options, c.file);
    EXPECT_EQ(failure.rfind(c.starts, 0), 0u) << failure;
    EXPECT_FALSE(fs::exists(c.file));
  }
  // Repeats the last case to check the end of its message, since the loop compares beginnings
  // only: the system's own reason has to be included.
  EXPECT_NE(Run(Options("Matters", kTable), folder_ / "no-such-folder" / "x.pdf").find("No such file or directory"),
            std::string::npos);
  // An empty folder means that the failed runs left no partial or temporary file under another
  // name either.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 0);
}

TEST_F(ReportRun, DesignsCarryEveryDefaultAndRunAsTheirOptions) {
  BStr design;
  ASSERT_EQ(Failure(library_.GenerateDesign(Options("Matters", kTable).c_str(), fixture_.Application(), &design)), "");
  for (const char* key : {"\"NB\":\"Matters\"", "\"paper_size\":\"Letter\"", "\"one_page_header\":\"N\"",
                          "\"include_columns\":\"chosen\"", "\"colWidth\":\"240\"", "\"CNT\":\"-1\""})
    EXPECT_NE(design.str().find(key), std::string::npos) << key << " in " << design.str();
  const fs::path out = folder_ / "designed.pdf";
  // The generated design goes back in unedited, which shows that it is a complete input for
  // GenerateReport and not merely a description.
  ASSERT_EQ(Failure(library_.GenerateReport(design.c_str(), fixture_.Application(), out.c_str(), "PDF", "u")), "");
  EXPECT_NE(PdfText(out).find("Harlow v. Brandt"), std::string::npos);
  // "[]" is valid JSON but not an object. As in the run without a start, a failure must leave the
  // caller's string as it was.
  BStr bad("kept");
  EXPECT_EQ(
      Failure(library_.GenerateDesign("[]", fixture_.Application(), &bad)).rfind("The report design is not valid: ", 0),
      0u);
  EXPECT_EQ(bad.str(), "kept");
}

TEST_F(ReportRun, ACancelFromARecordMoveStopsTheRunAndADesignBetweenDoesNotRedirectIt) {
  // While the third record is read the wait window's Cancel arrives; a script asks for a design
  // in between, which must not take the cancel over.
  fixture_.matters->on_move = [this](int record) {
    if (record != 2) return;
    BStr design;
    // Runs inside the outer report's record move, so the library is entered again while Run is
    // still on the stack. The cancel that follows has to reach the outer run, not the design just
    // finished.
    library_.GenerateDesign(Options("Matters", kTable).c_str(), fixture_.Application(), &design);
    library_.CancelReport();
  };
  const fs::path out = folder_ / "cancelled.pdf";
  EXPECT_EQ(Run(Options("Matters", kTable), out), "The report was cancelled.");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 0);
  // The next run is not cancelled by the last one's request.
  fixture_.matters->on_move = nullptr;
  EXPECT_EQ(Run(Options("Matters", kTable), out), "");
  EXPECT_TRUE(fs::exists(out));
}

TEST_F(ReportRun, TheModelsSpecialValuesCrossAsTheEngineReadsThem) {
  fixture_.matters->display = 2;
  std::string specials;
  // The probe is asked in the middle of a run, while the engine is reading the fixture. The check
  // for empty takes the answer once even if record 0 is visited again. The lambda refers to a
  // local, so no move may follow the end of the test body.
  fixture_.matters->on_move = [&](int record) {
    if (record == 0 && specials.empty()) specials = ProbeText("specials");
  };
  ASSERT_EQ(Run(Options("Matters", kTable), folder_ / "specials.pdf"), "");
  // GetProcess adds 1 and 2 to what it is given, so 11 and 22 mean that 10 and 20 went in and the
  // sums came back. The "missing" line reflects the null that get_columns returns for an unknown
  // name, and 2.5 shows that the fraction survives.
  EXPECT_EQ(specials,
            "getProcess 11 22\n"
            "getRealRecordCount true 4 4 -1\n"
            "getDisplayMode 2\n"
            "getColumns name Matter\n"
            "getColumns missing true\n"
            "getAsDateTime 2.5\n"
            "getReportNotebook Matters\n"
            "abstract calling abstract IQvReportColumn.precision\n");
}

}  // namespace
}  // namespace qv::test
