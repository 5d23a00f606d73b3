// The global search: the marks and snippets of matching values, and the walk over the
// notebooks that the search informations of the application name.

#include "config/global_search.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "config/ovra_proc.h"
#include "config/saved_query.h"
#include "foundation/trace_service.h"
#include "tests/database/connection/session_doubles.h"

namespace qv {
namespace {

using testing_support::TTraceScope;

// Marks shown as brackets, to keep the expectations readable.
std::string Shown(std::string text) {
  for (char& c : text) {
    if (c == '\xFF') c = '[';
    if (c == '\xFE') c = ']';
  }
  return text;
}

TEST(SearchSnippet, MarksEveryMatchAsItStood) {
  struct Case {
    std::string value, pattern, marked;
  } cases[] = {
      {"Smith v. smith", "SMITH", "[Smith] v. [smith]"},
      {"no match here", "xyz", "no match here"},
      {"aaa", "aa", "[aa]a"},  // matches do not overlap
      {"anything", "", "anything"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(MarkSearchMatches(c.value, c.pattern)), c.marked) << c.value;
}

TEST(SearchSnippet, AWindowOfWordsAroundTheFirstMatch) {
  const std::string words = "one two three four five six seven eight nine ten eleven twelve";
  struct Case {
    std::string value, pattern, snippet;
  } cases[] = {
      // Nine blanks after the match, then " ...".
      {"Harlow " + words, "harlow", "[Harlow] one two three four five six seven eight nine ..."},
      // Eleven blanks before it, then "... " in front.
      {words + " Harlow", "harlow", "... three four five six seven eight nine ten eleven twelve [Harlow]"},
      // Tabs and line breaks count as blanks and become blanks; double blanks become one.
      {"a\tb\r\nMatch", "match", "a b [Match]"},
      {"short", "nothing", "short"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(MakeSearchSnippet(c.value, c.pattern)), c.snippet) << c.value;
}

TEST(SearchSnippet, ALongTextIsCutTo124AndEndsInDots) {
  const std::string plain(200, 'x');
  const std::string snippet = MakeSearchSnippet(plain, "nomatch");
  EXPECT_EQ(snippet, std::string(124, 'x') + " ...");
  // The window around a match is cut the same way.
  const std::string long_words = std::string(150, 'y') + " match " + std::string(150, 'z') + " a b c d e f g h i j";
  const std::string windowed = MakeSearchSnippet(long_words, "match");
  EXPECT_EQ(windowed, std::string(124, 'y') + " ...");
  // A cut never splits a character of more than one byte.
  std::string accented;
  for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";  // é
  const std::string cut = MakeSearchSnippet(accented, "q");
  EXPECT_EQ(cut, accented.substr(0, 124) + " ...");
  const std::string odd = "x" + accented;
  const std::string odd_cut = MakeSearchSnippet(odd, "q");
  EXPECT_EQ(odd_cut, odd.substr(0, 123) + " ...") << "the character across the cut goes whole";
}

TEST(SearchInfo, AQualifiedColumnNameSplitsAtTheFirstDot) {
  TGlobalSearchInfo info;
  info.SetColumnName("Parties.person.last_name");
  EXPECT_TRUE(info.TabQualified);
  EXPECT_EQ(info.TabName, "Parties");
  EXPECT_EQ(info.ColumnName, "person.last_name");
  info.SetColumnName("matter_name");
  EXPECT_FALSE(info.TabQualified);
  EXPECT_EQ(info.TabName, "");
  EXPECT_EQ(info.ColumnName, "matter_name");
}

// --- The search over notebooks ---------------------------------------------------------------

// The notebooks as the test sets them up; each records what the search did with it.
struct TNotebookFacts {
  bool visible = true, allow_find = true, browse = true;
  bool find_result = true, find_raises = false;
  int records = 0;
  TSearchColumnPlace place = TSearchColumnPlace::Header;
  std::vector<std::string> tab_values;
  bool display_raises = false;
  Variant search_code_answer;
  std::vector<std::string> calls;
};

class TTestNotebook : public ISearchNotebook {
public:
  explicit TTestNotebook(TNotebookFacts& facts) : f_(facts) {}
  bool WorksheetVisible() const override { return f_.visible; }
  bool AllowFind() const override { return f_.allow_find; }
  void SetSearching(bool searching) override { f_.calls.push_back(searching ? "searching" : "not searching"); }
  Variant RunAssignSearchCode(TOvraProc& code, const std::string& text) override {
    f_.calls.push_back("code " + code.Name() + " " + text);
    return f_.search_code_answer;
  }
  bool Find() override {
    f_.calls.push_back("find");
    if (f_.find_raises) throw Exception("find failed");
    return f_.find_result;
  }
  bool HeaderInBrowseMode() const override { return f_.browse; }
  void ShowHeaderTabular() override { f_.calls.push_back("tabular"); }
  std::string SimplifiedName() const override { return "Matters"; }
  int HeaderRecordCount() const override { return f_.records; }
  void SetCurrentRecord(int index) override { current_ = index; }
  std::string RecordKeyText() override { return "matter_key=" + std::to_string(current_ + 1); }
  std::string RecordName() override { return "Matter " + std::to_string(current_ + 1); }
  TSearchColumnPlace FindColumn(const std::string&, const std::string&) override { return f_.place; }
  std::string HeaderDisplayValue(const std::string&) override {
    if (f_.display_raises) throw Exception("no such field");
    return "The Harlow estate, record " + std::to_string(current_ + 1);
  }
  std::vector<std::string> TabDisplayValues(const std::string&, const std::string&) override { return f_.tab_values; }
  void Shutdown() override { f_.calls.push_back("shutdown"); }

private:
  TNotebookFacts& f_;
  int current_ = 0;
};

class TTestApplication : public ISearchApplication {
public:
  std::unique_ptr<TQvComponent> root = Build<TQvComponent>("Application");
  std::map<int, TNotebookFacts> notebooks;
  std::vector<std::string> opened;  // "<key> <query>"
  bool open_raises = false;

  template <class T>
  static std::unique_ptr<T> Build(const std::string& name) {
    auto c = std::make_unique<T>();
    std::vector<std::int32_t> keys;
    TComponentBuild build;
    build.name = name;
    build.key_list = &keys;
    c->CreateFromTemplate(build);
    return c;
  }
  TCustomSearchInfoComponent& AddInfo(const std::string& name, int notebook_key, int sort_order,
                                      const std::string& column = "matter_name") {
    auto info = Build<TCustomSearchInfoComponent>(name);
    info->notebookKey_ = notebook_key;
    info->sortOrder_ = sort_order;
    info->columnName_ = column;
    info->own_caption_ = name + " caption";
    TCustomSearchInfoComponent& result = *info;
    root->AddChild(std::move(info));
    return result;
  }

  TQvComponent* RenewApplicationComponents() override { return root.get(); }
  std::unique_ptr<ISearchNotebook> OpenNotebookForSearch(std::int32_t key, const std::string& query) override {
    opened.push_back(std::to_string(key) + " " + query);
    if (open_raises) throw Exception("notebook missing");
    return std::make_unique<TTestNotebook>(notebooks[key]);
  }
  void OpenNotebookWithQuery(std::int32_t, const std::string&) override {}
};

class ExecuteSearchTest : public ::testing::Test {
protected:
  void SetUp() override { before_ = InstallSavedQueries(); }
  void TearDown() override { SetSavedQueryFactory(before_); }
  TTraceScope trace_;
  TTestApplication app_;

private:
  TSavedQueryFactory before_;
};

TEST_F(ExecuteSearchTest, TenResultsANotebookRecordCountAndSnippetsWithoutThePercentSigns) {
  app_.AddInfo("Matters", 7, 1);
  app_.notebooks[7].records = 25;
  TGlobalSearchInfos results = ExecuteSearch(app_, "%harlow%");
  ASSERT_EQ(results.size(), 1u);
  const TGlobalSearchInfo& info = *results[0];
  EXPECT_EQ(info.NotebookName, "Matters");
  EXPECT_EQ(info.NotebookKey, 7);
  EXPECT_EQ(info.Caption, "Matters caption");
  EXPECT_EQ(info.RecordCount, 25);
  ASSERT_EQ(info.Results.size(), 10u);
  EXPECT_EQ(info.Results[0]->RecordName, "Matter 1");
  EXPECT_EQ(info.Results[9]->RecordKey, "matter_key=10");
  EXPECT_EQ(Shown(info.Results[0]->DisplayValue), "The [Harlow] estate, record 1");
  // The notebook's query searches with the full text.
  EXPECT_EQ(app_.opened, std::vector<std::string>{"7 |matter_name=%harlow%"});
  EXPECT_EQ(app_.notebooks[7].calls,
            (std::vector<std::string>{"searching", "find", "tabular", "not searching", "shutdown"}));
  EXPECT_EQ(trace_.trace.Count("new Executing Search %harlow%"), 1);
  EXPECT_EQ(trace_.trace.Count("new Searching on Notebook 7"), 1);
  EXPECT_EQ(trace_.trace.depth, 0);
}

TEST_F(ExecuteSearchTest, ForcedExpressionsWinThenTheOthersInSortOrder) {
  TCustomSearchInfoComponent& numbers = app_.AddInfo("Numbers", 1, 3);
  numbers.regularExpression_ = "[0-9]+$";
  numbers.forcedRegularExpression_ = true;
  app_.AddInfo("Zebra", 2, 1);
  app_.AddInfo("Alpha", 3, 2);
  TCustomSearchInfoComponent& hidden = app_.AddInfo("Hidden", 4, 0);
  hidden.SetVisible(false);
  ExecuteSearch(app_, "2024");
  ASSERT_EQ(app_.opened.size(), 1u);
  EXPECT_EQ(app_.opened[0].substr(0, 2), "1 ");

  app_.opened.clear();
  ExecuteSearch(app_, "smith");  // the forced one does not match: every visible one, by sort order
  ASSERT_EQ(app_.opened.size(), 2u);
  EXPECT_EQ(app_.opened[0].substr(0, 2), "2 ");
  EXPECT_EQ(app_.opened[1].substr(0, 2), "3 ");
}

TEST_F(ExecuteSearchTest, NotebooksThatCannotSearchAreSkippedAndClosed) {
  struct Case {
    const char* name;
    void (*set)(TNotebookFacts&);
    std::vector<std::string> calls;
  } cases[] = {
      {"hidden worksheet", [](TNotebookFacts& f) { f.visible = false; }, {"shutdown"}},
      {"no find", [](TNotebookFacts& f) { f.allow_find = false; }, {"shutdown"}},
      {"nothing found",
       [](TNotebookFacts& f) { f.find_result = false; },
       {"searching", "find", "not searching", "shutdown"}},
      {"find raises",
       [](TNotebookFacts& f) { f.find_raises = true; },
       {"searching", "find", "not searching", "shutdown"}},
      {"not browsing", [](TNotebookFacts& f) { f.browse = false; }, {"searching", "find", "not searching", "shutdown"}},
  };
  for (const Case& c : cases) {
    TTestApplication app;
    app.AddInfo("Matters", 7, 1);
    app.notebooks[7].records = 3;
    c.set(app.notebooks[7]);
    EXPECT_TRUE(ExecuteSearch(app, "harlow").empty()) << c.name;
    EXPECT_EQ(app.notebooks[7].calls, c.calls) << c.name;
  }
  app_.AddInfo("Matters", 7, 1);
  app_.open_raises = true;
  EXPECT_TRUE(ExecuteSearch(app_, "harlow").empty()) << "a notebook that does not open is passed over";
}

TEST_F(ExecuteSearchTest, SearchCodeDecidesInsteadOfTheFind) {
  for (const Variant& answer : {Variant(false), Variant(true), Variant()}) {
    TTestApplication app;
    TCustomSearchInfoComponent& info = app.AddInfo("Matters", 7, 1);
    info.SetAssignSearchCode(new TOvraProc("AssignSearchCode", "", &info));
    app.notebooks[7].records = 1;
    app.notebooks[7].search_code_answer = answer;
    const bool refused = answer.vt() == VT_BOOL && !answer.ToBool();
    EXPECT_EQ(ExecuteSearch(app, "harlow").size(), refused ? 0u : 1u);
    EXPECT_EQ(app.notebooks[7].calls[1], "code AssignSearchCode harlow");
    EXPECT_EQ(std::count(app.notebooks[7].calls.begin(), app.notebooks[7].calls.end(), "find"), 0);
  }
}

TEST_F(ExecuteSearchTest, TabValuesJoinAndAFailingValueIsReported) {
  app_.AddInfo("Matters", 7, 1, "Parties.last_name");
  app_.notebooks[7].records = 2;
  app_.notebooks[7].place = TSearchColumnPlace::Tab;
  app_.notebooks[7].tab_values = {"Harlow", "Whitfield-Harlow"};
  TGlobalSearchInfos results = ExecuteSearch(app_, "harlow");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0]->TabQualified);
  EXPECT_EQ(results[0]->TabName, "Parties");
  EXPECT_EQ(Shown(results[0]->Results[0]->DisplayValue), "Matter 1  ...  [Harlow]  ...  Whitfield-[Harlow]");

  TTestApplication failing;
  failing.AddInfo("Matters", 7, 1);
  failing.notebooks[7].records = 1;
  failing.notebooks[7].display_raises = true;
  results = ExecuteSearch(failing, "harlow");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->Results[0]->DisplayValue, "Error retrieving search display value");
}

}  // namespace
}  // namespace qv
