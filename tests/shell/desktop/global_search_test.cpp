// The Search box and the results window on a logged-in main window: the demo's search
// definitions searched over notebooks that a test double of the Application object's search
// face opens, the hits listed and drawn, a double click opening the notebook on a hit.

#include "config/global_search.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeWidget>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "config/saved_query.h"
#include "shell/bars/embedding_bars.h"
#include "shell/bars/global_search_edit.h"
#include "shell/desktop/global_search_results.h"
#include "tests/shell/desktop/desktop_fixture.h"

namespace qv {
namespace {

// The bytes FF and FE never occur in valid UTF-8, so splitting on them first is unambiguous;
// decoding first would turn them into replacement characters and lose the marks.
TEST(MarkedStretches, TheMarksSplitTheBytesBeforeTheyAreDecoded) {
  // An empty display gives no stretches at all, and a mark at the very start or end adds no empty
  // one. The literals are broken after \xBF because the "a" that follows is a hex digit and would
  // be read as part of the escape.
  const struct {
    std::string display;
    std::vector<std::pair<QString, bool>> stretches;
  } cases[] = {
      {"Smith \xFFHarlow\xFE estate", {{"Smith ", false}, {"Harlow", true}, {" estate", false}}},
      // "þ" is C3 BE and "ÿ" C3 BF in UTF-8: their last bytes are no marks.
      {"\xC3\xBE"
       "ing \xFF\xC3\xBF"
       "a\xFE",
       {{QString::fromUtf8("\xC3\xBE"
                           "ing "),
         false},
        {QString::fromUtf8("\xC3\xBF"
                           "a"),
         true}}},
      {"\xFFwhole\xFE", {{"whole", true}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkedStretches(c.display), c.stretches) << c.display;
}

// The notebook a search opens: `records` records whose names and values hold "Harlow".
class TFakeNotebook : public ISearchNotebook {
public:
  explicit TFakeNotebook(int records) : records_(records) {}
  bool WorksheetVisible() const override { return true; }
  bool AllowFind() const override { return true; }
  void SetSearching(bool) override {}
  Variant RunAssignSearchCode(TOvraProc&, const std::string&) override { return Variant(); }
  // With 0 records the search finds nothing, which is how the test without hits reaches its
  // message.
  bool Find() override { return records_ > 0; }
  bool HeaderInBrowseMode() const override { return true; }
  void ShowHeaderTabular() override {}
  std::string SimplifiedName() const override { return "Matters"; }
  int HeaderRecordCount() const override { return records_; }
  // The index counts from 0 but the texts count from 1: index 1 gives "matter_key=2" and "Harlow
  // 2".
  void SetCurrentRecord(int index) override { current_ = index; }
  std::string RecordKeyText() override { return "matter_key=" + std::to_string(current_ + 1); }
  std::string RecordName() override { return "Harlow " + std::to_string(current_ + 1); }
  // Places every column in the header, so the values come from HeaderDisplayValue and the empty
  // tab list plays no part.
  TSearchColumnPlace FindColumn(const std::string&, const std::string&) override { return TSearchColumnPlace::Header; }
  // Contains a character whose last UTF-8 byte is BE and carries no marks itself; the marks seen
  // in the results are added by the search.
  std::string HeaderDisplayValue(const std::string&) override { return "Harlow \xC3\xBE estate"; }
  std::vector<std::string> TabDisplayValues(const std::string&, const std::string&) override { return {}; }
  void Shutdown() override {}

private:
  int records_;
  int current_ = 0;
};

// The Application object's search face over the session's application component; the
// notebooks it opens are fakes; what it shows is recorded.
class TSearchApplicationDouble : public ISearchApplication {
public:
  explicit TSearchApplicationDouble(TEmbedding& window) : window_(window) {}
  // Hands out the window's present component and renews nothing.
  TQvComponent* RenewApplicationComponents() override { return window_.ApplicationComponent(); }
  std::unique_ptr<ISearchNotebook> OpenNotebookForSearch(std::int32_t, const std::string&) override {
    // The count is read when a notebook is opened, so a test can change `records` between two
    // searches.
    return std::make_unique<TFakeNotebook>(records);
  }
  void OpenNotebookWithQuery(std::int32_t key, const std::string& query) override {
    // Key and query are joined into one string so that a test can compare both at once, as in
    // "1100 matter_key=2".
    shown.push_back(std::to_string(key) + " " + query);
  }
  // More than the ten hits listed for a notebook, so the number found and the number displayed
  // differ.
  int records = 25;
  std::vector<std::string> shown;

private:
  TEmbedding& window_;
};

class GlobalSearchTest : public testing_support::DesktopFixture {
protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallGlobalSearch();
    previous_queries_ = InstallSavedQueries();
    application_ = std::make_unique<TSearchApplicationDouble>(*window_);
    // The configuration receives a raw pointer while application_ remains the owner, so the
    // pointer has to be withdrawn before the double is destroyed.
    window_->Configuration()->SetSearchApplication(application_.get());
  }
  void TearDown() override {
    // Done before the base TearDown deletes the window that leads to the configuration. Either
    // pointer may be null after a set-up that stopped early.
    if (window_ && window_->Configuration()) window_->Configuration()->SetSearchApplication(nullptr);
    SetSavedQueryFactory(previous_queries_);
    DesktopFixture::TearDown();
  }
  TGlobalSearchEdit* Box() { return window_->findChild<TGlobalSearchEdit*>("GlobalSearch"); }
  // Looked up by object name on each call, because the results window comes and goes; null means
  // that none is open.
  TGlobalSearchResults* Results() { return window_->findChild<TGlobalSearchResults*>("GlobalSearchResults"); }
  // Clicks into the box and types `text`, as a person does.
  void TypeIntoBox(const QString& text) {
    TGlobalSearchEdit* box = Box();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    // The focus elsewhere first: leaving the box shows "Search" again.
    window_->MdiArea->setFocus();
    // Focus changes arrive through the event loop, so the state is waited for and not read
    // straight away.
    ASSERT_TRUE(QTest::qWaitFor([box] { return !box->hasFocus(); }));
    EXPECT_EQ(box->text(), "Search");
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([box] { return box->hasFocus(); }));
    EXPECT_EQ(box->text(), "") << "entering the box clears it";
    QTest::keyClicks(box, text);
  }
  std::unique_ptr<TSearchApplicationDouble> application_;
  TSavedQueryFactory previous_queries_;
};

TEST_F(GlobalSearchTest, ANameTypedIntoTheBoxListsTheHitsAndADoubleClickOpensTheNotebookOnOne) {
  TypeIntoBox("Harlow");
  EXPECT_TRUE(Box()->Typing());
  QTest::keyClick(Box(), Qt::Key_Return);
  // Lets events posted by the key press finish before the box and the results are read.
  testing_support::FlushDesktop();
  EXPECT_EQ(Box()->text(), "Search");
  EXPECT_FALSE(Box()->Typing());
  TGlobalSearchResults* results = Results();
  ASSERT_NE(results, nullptr) << ::testing::PrintToString(boxes_);
  EXPECT_EQ(results->windowTitle(), "Global Search Results: Harlow");
  ASSERT_NE(window_->MdiArea, nullptr);
  // With no active subwindow this compares null with results and fails, where calling widget()
  // directly would crash.
  EXPECT_EQ(window_->MdiArea->activeSubWindow() ? window_->MdiArea->activeSubWindow()->widget() : nullptr, results);
  ASSERT_EQ(window_->WindowList().size(), 1u);
  EXPECT_FALSE(window_->WindowList().front().notebook);

  QTreeWidget* tree = results->HitsTree();
  // Each definition opens a fake of its own; the first node is the one examined below.
  ASSERT_EQ(tree->topLevelItemCount(), 2) << "matters and people, both definitions";
  QTreeWidgetItem* matters = tree->topLevelItem(0);
  EXPECT_EQ(matters->text(0).toStdString(), "Matters: found 25 records matching (displaying 10).");
  EXPECT_EQ(matters->childCount(), 10);
  EXPECT_TRUE(matters->isExpanded());
  EXPECT_EQ(tree->currentItem(), matters);
  EXPECT_EQ(matters->child(0)->text(0), "Harlow 1");
  ASSERT_NE(results->HitOf(matters->child(0)), nullptr);
  // The search has put FF and FE around the found text, while the BE byte inside the later
  // character is left alone.
  EXPECT_EQ(results->HitOf(matters->child(0))->DisplayValue, "\xFFHarlow\xFE \xC3\xBE estate");
  EXPECT_EQ(MarkedStretches(results->HitOf(matters->child(0))->DisplayValue).back().first,
            QString::fromUtf8(" \xC3\xBE estate"));

  // A double click on the second hit, then on the notebook node.
  results->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([tree] { return tree->isVisible(); }));
  // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to the
  // tree. The check below makes sure the hit is in view.
  const QRect hit = tree->visualItemRect(matters->child(1));
  ASSERT_TRUE(tree->viewport()->rect().contains(hit.center())) << hit.x() << "," << hit.y();
  // Qt's item views act on a double click only if the same item was pressed before, so a single
  // click goes first.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, hit.center());
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, hit.center());
  ASSERT_EQ(application_->shown.size(), 1u);
  // The second child is index 1 in the fake, which names its key 2.
  EXPECT_EQ(application_->shown.front(), "1100 matter_key=2");
  // Collapsed first, so that the last expectation shows the handler expanding the node and not
  // merely finding it open.
  matters->setExpanded(false);
  results->HitsTreeDblClick(matters);
  ASSERT_EQ(application_->shown.size(), 2u);
  EXPECT_EQ(application_->shown.back(), "1100 |matter_name=%Harlow")
      << "the query of every hit, the name holding the text";
  EXPECT_TRUE(matters->isExpanded());

  // Closing the window takes it off the window list.
  results->close();
  // Closing may leave the deletion to the event loop, so the lookup is made only after a flush.
  // From here on `results`, `tree` and `matters` must not be used.
  testing_support::FlushDesktop();
  EXPECT_EQ(Results(), nullptr);
  EXPECT_TRUE(window_->WindowList().empty());
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

TEST_F(GlobalSearchTest, EscapeRestoresTheBoxWithoutSearchingAndNoHitsSayNoRecordsWereFound) {
  TypeIntoBox("Harlow");
  QTest::keyClick(Box(), Qt::Key_Escape);
  testing_support::FlushDesktop();
  EXPECT_EQ(Box()->text(), "Search");
  EXPECT_EQ(Results(), nullptr);
  EXPECT_TRUE(boxes_.empty());

  // Makes Find return false for the notebook of each definition.
  application_->records = 0;
  TypeIntoBox("Nobody");
  // This is the keypad's Enter; the other test sends Return, so both keys are seen to start a
  // search.
  QTest::keyClick(Box(), Qt::Key_Enter);
  testing_support::FlushDesktop();
  EXPECT_EQ(Results(), nullptr);
  // Comparing the whole list proves that one box speaks for the entire search, not one for each
  // definition, and that the earlier Escape added none.
  EXPECT_EQ(boxes_, std::vector<std::string>{"There were no records found matching your criteria."});
  EXPECT_EQ(Box()->text(), "Search");
}

}  // namespace
}  // namespace qv
