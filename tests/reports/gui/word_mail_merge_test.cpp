// The mail merge's option bits, its save and print dialogs driven by keys, Ovra.MergeDoc and the
// templates of the merge button, with the office replaced by a runner that writes what the
// office would (a PDF of the letters for printing).

#include "reports/gui/word_mail_merge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "controls/word_processor_face.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "reports/office/office_merge.h"
#include "script/ovra/office_builtins.h"
#include "script/ovra/ovra_intf.h"
#include "tests/platform/shell/recording_opener.h"
#include "tests/support/gui_application.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

// Gives -1 for a file that does not load, so a check for one page fails for a missing or broken
// PDF as well as for a wrong count.
int PdfPages(const std::string& path) {
  QPdfDocument pdf;
  if (pdf.load(QString::fromStdString(path)) != QPdfDocument::Error::None) return -1;
  return pdf.pageCount();
}

// Gives 0 for a path that cannot be read, which no expected mode equals. The mask drops the file
// type: a regular file's 0100600 comes back as 0600.
mode_t Mode(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Runs `act` on the modal dialog once it shows.
void WhenModal(std::function<void(QWidget*)> act) {
  // The timer has to be armed before the call that opens the dialog: that call blocks in the
  // dialog's own event loop, and the timer fires inside it. If no modal widget is up after the 150
  // ms, `act` is not run, so a test has to check an effect of `act` to know that the dialog came.
  QTimer::singleShot(150, [act] {
    if (QWidget* dialog = QApplication::activeModalWidget()) act(dialog);
  });
}

// Types `path` into the dialog's name box and presses Enter.
void TypePathAndEnter(QWidget* dialog, const char* box, const std::string& path) {
  // `box` is the Qt object name of the line edit inside the dialog. A dialog without such a child
  // gets no keys at all and stays open.
  if (auto* name = dialog->findChild<QLineEdit*>(box)) {
    name->setFocus();
    // Selected text is replaced by the first key typed, so a suggested file name does not end up
    // in front of `path`.
    name->selectAll();
    QTest::keyClicks(name, QString::fromStdString(path));
    QTest::keyClick(name, Qt::Key_Return);
  }
}

// Every test gets its own scratch folder with a main document and a data file, and a runner that
// notes each output path in `outputs_` and writes something there. `outputs_` and
// `opener_.requests` only grow, so a test that merges more than once clears them between its
// steps.
class WordMailMergeTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    ASSERT_FALSE(folder_.Path().empty());
    // Private copies go below the cache folder, so pointing it into the scratch folder keeps the
    // user's own cache untouched and makes the paths built by Private() predictable.
    setenv("XDG_CACHE_HOME", (folder_.Path() + "/cache").c_str(), 1);
    main_ = folder_.Path() + "/letter.odt";
    data_ = folder_.Path() + "/kfd1.txt";
    std::ofstream(main_) << "main";
    // One header line and one record, quoted and ended by CR LF: the data of a single letter.
    std::ofstream(data_) << "\"f1\"\r\n\"Ann\"\r\n";
    // The former runner is kept for TearDown, because this one captures the fixture and must not
    // be called after the fixture is gone.
    before_ = SetOfficeMergeRunner([this](const std::vector<TOfficeMerge>& merges) {
      // `failure_` is read when the merge runs, so a test can set it at any time before the merge
      // that shall fail.
      if (!failure_.empty()) throw Exception(failure_);
      for (const TOfficeMerge& merge : merges) {
        outputs_.push_back(merge.output);
        // Only a PDF needs real content, since the print test sends it through the print dialog
        // and counts the pages that come out. For other outputs it is enough that the file exists.
        if (merge.output.ends_with(".pdf")) {
          QPdfWriter pdf(QString::fromStdString(merge.output));
          // The painter is destroyed before the writer, which ends the page and completes the file
          // before the runner returns.
          QPainter painter(&pdf);
          painter.drawText(QPointF(200, 400), QStringLiteral("Dear Ann"));
        } else {
          std::ofstream(merge.output) << "merged";
        }
      }
    });
  }
  void TearDown() override {
    SetOfficeMergeRunner(before_);
    unsetenv("XDG_CACHE_HOME");
  }
  std::string Private(const std::string& name) const { return folder_.Path() + "/cache/quorvia/merged/" + name; }

  testing_support::TScratchFolder folder_;
  testing_support::TRecordingOpener opener_;
  std::string main_, data_, failure_;
  std::vector<std::string> outputs_;
  TOfficeMergeRunner before_;
};

// Each row gives the option bits, the files the office is asked to write and the requests that
// reach the desktop. 0x21 is 0x01 with 0x20 and expects the same as 0x01 alone: 0x20 holds back
// the private copy only where nothing is to be shown.
TEST_F(WordMailMergeTest, TheBitsChooseWhatIsSavedKeptAndShown) {
  const std::string destination = folder_.Path() + "/out/letters.docx";
  // An ofstream creates no folders, so `out` is made here for the runner to write into.
  std::filesystem::create_directory(folder_.Path() + "/out");
  struct Case {
    int bits;
    std::vector<std::string> outputs;
    std::vector<std::string> opened;
  };
  const std::vector<Case> cases = {
      // Shown unsaved: a private copy goes to the desktop's word processor.
      {0x01, {Private("letter.odt")}, {"open " + Private("letter.odt")}},
      {0x21, {Private("letter.odt")}, {"open " + Private("letter.odt")}},
      // Saved: the destination, shown when asked.
      {0x02, {destination}, {}},
      {0x03, {destination}, {"open " + destination}},
      // Neither: a private copy is kept, unless 0x20 keeps none.
      {0x00, {Private("letter.odt")}, {}},
      {0x20, {}, {}},
      {0x40, {Private("letter.odt")}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    outputs_.clear();
    opener_.requests.clear();
    EXPECT_TRUE(WordMailMerge(main_, data_, destination, c.bits));
    EXPECT_EQ(outputs_, c.outputs);
    EXPECT_EQ(opener_.requests, c.opened);
  }
  // The private copy can be read and written by its owner alone, and its folder entered by its
  // owner alone. The runner sets no mode itself, so these bits have to come from the merge.
  EXPECT_EQ(Mode(Private("letter.odt")), 0600u);
  EXPECT_EQ(Mode(folder_.Path() + "/cache/quorvia/merged"), 0700u);
}

TEST_F(WordMailMergeTest, FailuresRaiseWithTheirText) {
  const std::string missing = folder_.Path() + "/none.odt";
  // The inner catch checks the text and throws again, so that EXPECT_THROW still sees the
  // exception and its type.
  EXPECT_THROW(
      {
        try {
          WordMailMerge(missing, data_, {}, 0x01);
        } catch (const Exception& error) {
          EXPECT_EQ(std::string(error.what()), "The main document '" + missing + "' does not exist.");
          throw;
        }
      },
      Exception);
  EXPECT_THROW(WordMailMerge(main_, data_, {}, 0x02), Exception) << "saving needs a destination";
  failure_ = "The office failed to merge: no fields";
  try {
    WordMailMerge(main_, data_, {}, 0x01);
    // FAIL() returns from the test and throws nothing, so it cannot land in the catch below.
    FAIL() << "the office's failure is raised";
  } catch (const Exception& error) {
    EXPECT_EQ(std::string(error.what()), failure_);
  }
  EXPECT_TRUE(opener_.requests.empty()) << "nothing is shown after a failure";
}

// 0x26 is 0x20, 0x04 and 0x02 together. 0x02 alone saves straight to the destination, so it is
// 0x04 that brings up the dialog, and the destination then only serves as a suggestion: the typed
// path wins.
TEST_F(WordMailMergeTest, TheSaveDialogTakesATypedPathAndEscapeSavesNothing) {
  const std::string chosen = folder_.Path() + "/chosen.odt";
  WhenModal([&](QWidget* dialog) { TypePathAndEnter(dialog, "fileNameEdit", chosen); });
  EXPECT_TRUE(WordMailMerge(main_, data_, folder_.Path() + "/suggested.odt", 0x26));
  EXPECT_EQ(outputs_, std::vector<std::string>{chosen});
  outputs_.clear();
  WhenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  // Cancelling is not a failure: the merge still returns true, and only the empty `outputs_` tells
  // that nothing was written.
  EXPECT_TRUE(WordMailMerge(main_, data_, folder_.Path() + "/suggested.odt", 0x26));
  EXPECT_TRUE(outputs_.empty()) << "Cancel saves nothing";
}

TEST_F(WordMailMergeTest, ThePrintDialogPrintsTheLettersToATypedFileAndEscapePrintsNothing) {
  const std::string printed = folder_.Path() + "/printed.pdf";
  bool seen = false;
  WhenModal([&](QWidget* dialog) {
    // Noted here and checked after the merge, so the test fails if another dialog, or none, was
    // up.
    seen = qobject_cast<QPrintDialog*>(dialog) != nullptr;
    TypePathAndEnter(dialog, "filename", printed);
    // Enter in the file name box may or may not accept the dialog. The second Enter is sent only
    // while the same dialog is still the active one.
    if (QApplication::activeModalWidget() == dialog) QTest::keyClick(dialog, Qt::Key_Return);
  });
  EXPECT_TRUE(WordMailMerge(main_, data_, {}, 0x18 | 0x20));
  EXPECT_TRUE(seen);
  EXPECT_EQ(PdfPages(printed), 1) << "the letters' page is printed into the file";
  ASSERT_EQ(outputs_.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(outputs_[0])) << "the office's PDF goes once printed";
  // Without this the file of the first print would still be there, and the check after Escape
  // would fail.
  std::filesystem::remove(printed);
  outputs_.clear();
  WhenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_TRUE(WordMailMerge(main_, data_, {}, 0x18 | 0x20));
  EXPECT_FALSE(std::filesystem::exists(printed)) << "Escape prints nothing";
}

// The narrowest host Ovra's rows need.
class THost final : public ovra::IOvraBuiltinHost {
public:
  // A row that asks this host for its environment, session or debug application gets null, so only
  // rows that do without them can be run on it.
  bool RunningSandboxedScript() const override { return false; }
  TOvraEnvironment* Environment() const override { return nullptr; }
  TQvConfiguration* Session() const override { return nullptr; }
  void ProcessMessages() override {}
  IDebugApplication* DebugApplication() const override { return nullptr; }
};

// Calls the MergeDoc row directly, as a script's call would, with the main document, the data
// file, a destination and the option text. The installed handler and word-processor face outlive
// the test, so both are taken out at its end.
TEST_F(WordMailMergeTest, MergeDocShowsOrPrintsAndFailsForAnotherOption) {
  InstallWordMailMerge();
  const ovra::TOvraBuiltin* row = FindOvraBuiltin(0xFE);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->name, "MergeDoc");
  THost host;
  const auto merge_doc = [&](std::vector<Variant> args) {
    ovra::TOvraCall call{host, args, DISPATCH_METHOD};
    return row->fn(call);
  };
  // Without options, and with "D": shown, neither saved nor printed.
  for (const Variant& options : {Variant::Missing(), Variant("D")}) {
    outputs_.clear();
    opener_.requests.clear();
    // The third argument names x.odt, yet the output is the private copy: showing alone does not
    // use the destination.
    EXPECT_TRUE(merge_doc({Variant(main_), Variant(data_), Variant(folder_.Path() + "/x.odt"), options}).ToBool());
    EXPECT_EQ(outputs_, std::vector<std::string>{Private("letter.odt")});
    EXPECT_EQ(opener_.requests, std::vector<std::string>{"open " + Private("letter.odt")});
  }
  // "P": through the print dialog (cancelled here), nothing shown.
  outputs_.clear();
  opener_.requests.clear();
  bool print_dialog = false;
  WhenModal([&](QWidget* dialog) {
    print_dialog = qobject_cast<QPrintDialog*>(dialog) != nullptr;
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  EXPECT_TRUE(merge_doc({Variant(main_), Variant(data_), Variant(""), Variant("P")}).ToBool());
  EXPECT_TRUE(print_dialog);
  EXPECT_TRUE(opener_.requests.empty());
  // The option is matched as a whole and by case: "d" is not "D", and "DP" is not read as two
  // options.
  for (const char* other : {"X", "d", "DP"}) {
    SCOPED_TRACE(other);
    outputs_.clear();
    try {
      merge_doc({Variant(main_), Variant(data_), Variant(""), Variant(other)});
      FAIL() << "an unknown option fails";
    } catch (const Exception& error) {
      // The message has to quote the option as it was given, for example 'DP'.
      EXPECT_NE(std::string(error.what()).find(std::string("'") + other + "'"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(outputs_.empty()) << "nothing was merged";
  }
  ovra::SetMailMergeHandler({});
  SetWordProcessorFace({});
}

// Templates are found by code in the folder named by the registry's Templates value. Merging
// writes a private copy named after the template, and a new document gets a name of its own,
// L1-new.docx, so it does not overwrite the merged L1.docx.
TEST_F(WordMailMergeTest, TheButtonsWordProcessorMergesIntoTheTemplateOfTheCode) {
  InstallWordMailMerge();
  const std::string templates = folder_.Path() + "/templates";
  std::filesystem::create_directory(templates);
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\File Locations", true));
  registry.WriteString("Templates", templates);
  std::ofstream(templates + "/L1.fodt") << "template";
  std::ofstream(templates + "/L1.docx") << "template";
  EXPECT_EQ(WordTemplateOf("L1"), templates + "/L1.docx") << ".docx is looked for before .fodt";
  const TWordProcessorFace face = WordProcessorFace();
  face.MergeTemplate("L1", data_);
  EXPECT_EQ(outputs_, std::vector<std::string>{Private("L1.docx")});
  EXPECT_EQ(opener_.requests, std::vector<std::string>{"open " + Private("L1.docx")});
  opener_.requests.clear();
  face.NewDocument("L1");
  EXPECT_EQ(opener_.requests, std::vector<std::string>{"open " + Private("L1-new.docx")});
  // A code without a template, one with a path in it and an empty one give the same message, with
  // the code quoted unchanged; the empty one shows as ''.
  for (const char* code : {"MEMO", "../L1", ""}) {
    SCOPED_TRACE(code);
    try {
      face.MergeTemplate(code, data_);
      FAIL() << "no template";
    } catch (const Exception& error) {
      EXPECT_EQ(std::string(error.what()),
                "No word-processor template for '" + std::string(code) + "' in " + templates + ".");
    }
  }
  // The registry value and the two installed handlers outlast the fixture, so they are taken back
  // for the tests that follow.
  registry.DeleteValue("Templates");
  ovra::SetMailMergeHandler({});
  SetWordProcessorFace({});
}

}  // namespace
}  // namespace qv
