// The merge through the office's headless word processor, and what the program makes of the
// merge script's answers. The tests that need the office share one start of it and skip
// cleanly where it is not installed.

#include "reports/office/office_merge.h"

#include <gtest/gtest.h>

#include <QPdfDocument>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/gui_application.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

// Checks the office merge at three depths: ParseOfficeMergeAnswer on fixed texts, RunOfficeMerges
// with a script path that does not exist, and real merges through the office. For the last, the
// suite's setup runs the merges once and keeps the answers in static members and the output in a
// scratch folder. The RealOfficeTest cases only read those results, so they can run in any order
// or alone. They find their answer by its place in the merge list, which ties the list's order to
// the tests.
const std::string kData = std::string(QV_SOURCE_DIR) + "/tests/reports/office/data/";

std::string PdfText(const std::string& path) {
  testing_support::GuiApplication();
  QPdfDocument pdf;
  // A load failure comes back as text, so the caller's search misses and its message shows which
  // file could not be read.
  if (pdf.load(QString::fromStdString(path)) != QPdfDocument::Error::None) return "(unreadable " + path + ")";
  QString text;
  for (int page = 0; page < pdf.pageCount(); ++page) text += pdf.getAllText(page).text() + "\n";
  // Layout may break a sentence over two lines; collapsing each run of white space to one blank
  // lets the tests search for whole sentences.
  return text.simplified().toStdString();
}

TEST(OfficeMergeAnswerTest, AnswersThatAreNoResultFailEveryMerge) {
  // The count is the number of merges asked for, and one answer is expected for each. A single
  // merge is answered by a bare object, several by a "results" list. If that list is too short, as
  // with one result for two merges, even the merge reported as ok counts as failed.
  struct Case {
    std::string text;
    std::size_t count;
    std::vector<TOfficeMergeAnswer> answers;
  };
  const std::vector<Case> cases = {
      {R"({"ok": true})", 1, {{true, ""}}},
      {R"({"ok": false, "error": "The main document '/x' does not exist."})",
       1,
       {{false, "The main document '/x' does not exist."}}},
      {R"({"ok": false})", 1, {{false, "The merge script failed without saying why."}}},
      {"", 1, {{false, "The merge script answered nothing."}}},
      {"Traceback (most recent call last):", 1, {{false, "The merge script's answer is not JSON."}}},
      {R"({"ok": "yes"})", 1, {{false, "The merge script answered something else than a merge's result."}}},
      {R"({"results": [{"ok": true}, {"ok": false, "error": "e"}]})", 2, {{true, ""}, {false, "e"}}},
      {R"({"results": [{"ok": true}]})",
       2,
       {{false, "The merge script did not answer every merge."},
        {false, "The merge script did not answer every merge."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<TOfficeMergeAnswer> answers = ParseOfficeMergeAnswer(c.text, c.count);
    ASSERT_EQ(answers.size(), c.answers.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
      EXPECT_EQ(answers[i].ok, c.answers[i].ok);
      EXPECT_EQ(answers[i].error, c.answers[i].error);
    }
  }
}

TEST(OfficeMergeScriptTest, AMissingScriptFailsEveryMergeWithoutStartingAnything) {
  const std::string before = SetOfficeMergeScript("/nonexistent/qvofficemerge.py");
  const std::vector<TOfficeMergeAnswer> answers =
      RunOfficeMerges({{"/a.odt", "/b.txt", "/c.pdf"}, {"/a.odt", "/b.txt", "/d.pdf"}}, 5);
  // Put back before the first ASSERT, which would leave the test on failure and keep the wrong
  // path for the tests that follow.
  SetOfficeMergeScript(before);
  // Without this check an empty answer list would pass, since the loop below would have nothing to
  // compare.
  ASSERT_EQ(answers.size(), 2u);
  for (const TOfficeMergeAnswer& answer : answers)
    EXPECT_EQ(answer.error, "The merge script /nonexistent/qvofficemerge.py is missing.");
}

// One start of the office merges everything the tests below read.
class RealOfficeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Leaves folder_ null and answers_ empty. SetUp then skips each test before its body can use
    // them.
    if (!OfficeAvailable()) return;
    // Has to exist before the first call of Out, which reads folder_.
    folder_ = new testing_support::TScratchFolder;
    // The data file's folder holds nothing else the office could take for a table.
    const std::string data_folder = folder_->Path() + "/data folder";
    std::filesystem::create_directory(data_folder);
    std::filesystem::copy_file(kData + "letters.txt", data_folder + "/letters.txt");
    const std::string data = data_folder + "/letters.txt";
    SetOfficeMergeScript(std::string(QV_SOURCE_DIR) + "/reports/office/qvofficemerge.py");
    // The tests index answers_ by this order: 0 is the PDF, 1 the Word file, 2 the PDF from a Word
    // main document, 3 the missing one. Add new merges at the end.
    merges_ = {
        {kData + "letter.fodt", data, Out("letters.pdf")},
        {kData + "letter.fodt", data, Out("letters.docx")},
        {kData + "letter.docx", data, Out("from docx.pdf")},
        {kData + "missing.odt", data, Out("missing.pdf")},
    };
    // The merged .docx is read back by merging it once more, into a PDF.
    answers_ = RunOfficeMerges(merges_, kOfficeStartSeconds + kOfficeMergeSeconds * 4);
    // Merged again only if the first run produced the Word file. Otherwise docx_answer_ keeps its
    // initial value, and the test that reads it stops earlier, at its check of answers_[1].
    if (answers_.size() == 4 && answers_[1].ok)
      docx_answer_ = RunOfficeMerges({{Out("letters.docx"), data, Out("docx again.pdf")}}, 120).front();
    SetOfficeMergeScript({});
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    // The skip returns from SetUp, and the test body is then not run.
    if (!OfficeAvailable()) GTEST_SKIP() << "the office's word processor (libreoffice-writer-nogui) is not installed";
    ASSERT_EQ(answers_.size(), merges_.size());
  }
  static std::string Out(const std::string& name) { return folder_->Path() + "/" + name; }

  // Static because googletest builds a new fixture object for each test, while these results are
  // made once for the suite.
  static inline testing_support::TScratchFolder* folder_ = nullptr;
  static inline std::vector<TOfficeMerge> merges_;
  static inline std::vector<TOfficeMergeAnswer> answers_;
  static inline TOfficeMergeAnswer docx_answer_;
};

TEST_F(RealOfficeTest, AnOpenDocumentTemplateMergesEveryRecordIntoOnePdf) {
  ASSERT_TRUE(answers_[0].ok) << answers_[0].error;
  const std::string text = PdfText(Out("letters.pdf"));
  EXPECT_NE(text.find("Dear Bo \"Q\" Ray, Matter M-1."), std::string::npos) << text;
  EXPECT_NE(text.find("Dear /tmp/a folder/with blanks.txt, Matter M-2."), std::string::npos) << text;
  EXPECT_NE(text.find("Dear Ann, Matter M-3."), std::string::npos) << text;
  // If M-3 were absent, find would give npos and this comparison would still hold; the searches
  // above rule that out.
  EXPECT_LT(text.find("M-1"), text.find("M-3")) << "the records in the file's order";
}

// Covers Word in both directions: answers_[1] wrote a .docx, which docx_answer_ took as main
// document to make it readable as a PDF, and answers_[2] started from a .docx template.
TEST_F(RealOfficeTest, TheMergedDocumentIsSavedAsWordAndAWordMainDocumentMerges) {
  ASSERT_TRUE(answers_[1].ok) << answers_[1].error;
  ASSERT_TRUE(docx_answer_.ok) << docx_answer_.error;
  const std::string again = PdfText(Out("docx again.pdf"));
  EXPECT_NE(again.find("Dear Bo \"Q\" Ray, Matter M-1."), std::string::npos) << again;
  EXPECT_NE(again.find("Dear Ann, Matter M-3."), std::string::npos) << again;
  ASSERT_TRUE(answers_[2].ok) << answers_[2].error;
  const std::string text = PdfText(Out("from docx.pdf"));
  EXPECT_NE(text.find("Dear Bo \"Q\" Ray, Matter M-1."), std::string::npos) << text;
  EXPECT_NE(text.find("Dear Ann, Matter M-3."), std::string::npos) << text;
}

// The failing merge ran in the same call as the other three, whose success the tests above assert.
TEST_F(RealOfficeTest, AMissingMainDocumentFailsNamingItAndTheOthersStillMerge) {
  EXPECT_FALSE(answers_[3].ok);
  EXPECT_EQ(answers_[3].error, "The main document '" + kData + "missing.odt' does not exist.");
  EXPECT_FALSE(std::filesystem::exists(Out("missing.pdf")));
}

}  // namespace
}  // namespace qv
