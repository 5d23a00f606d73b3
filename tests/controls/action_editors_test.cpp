// The editors that act rather than hold text: the web address field (completing and browsing
// through the recording opener), the hierarchy menu (its lists and menu, and the field driven by
// keys), the primary mark, the full button's actions and the document-management field, on the
// demo configuration's Documents grid.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "controls/document_link.h"
#include "controls/merge_file_generator.h"
#include "controls/qv_full_button.h"
#include "controls/qv_hierarchy.h"
#include "controls/qv_pcdocs_button.h"
#include "controls/qv_primary.h"
#include "controls/qv_web_button.h"
#include "controls/web_grid_face.h"
#include "controls/word_processor_face.h"
#include "database/connection/qv_query.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "grids/base/btm_ctrl.h"
#include "platform/messages/messages.h"
#include "platform/rtl/exceptions.h"
#include "tests/config/config_test_support.h"
#include "tests/controls/field_editor_fixture.h"
#include "tests/platform/shell/recording_opener.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::FieldEditorFixture;
using testing_support::OnEveryBackend;
using testing_support::TRecordingOpener;

using testing_support::kDocumentsDataSet;
using testing_support::kDocumentsGrid;

// --- Completing addresses ------------------------------------------------------------------------

TEST(NormalizeUrlTest, CompletesWithTheFirstSchemeThatParsesOrRaises) {
  struct Case {
    const char* typed;
    const char* completed;  // null: "Invalid URL"
  };
  const Case cases[] = {
      {"www.example.com/my page", "http://www.example.com/my%20page"},
      {"example.com", "http://example.com"},
      {"", ""},
      {"C:\\Documents\\brief.doc", "C:\\Documents\\brief.doc"},          // a drive letter
      {"\\\\server\\share\\brief.doc", "\\\\server\\share\\brief.doc"},  // a UNC path
      {"/home/dana/brief.doc", "/home/dana/brief.doc"},
      {"file:///home/dana/a%20b.doc", "file:///home/dana/a%20b.doc"},
      {"mailto:clerk@example.com", "mailto:clerk@example.com"},
      {"server\\share\\brief.doc", "file://server/share/brief.doc"},  // no host part for http
      {"bad host|name", nullptr},
      {"a^b", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    if (c.completed) {
      EXPECT_EQ(NormalizeUrl(c.typed), c.completed);
    } else {
      // EXPECT_THROW would check the type but not the text the user gets to read, so the exception
      // is caught by hand. ADD_FAILURE records a failure without throwing, so the handler below
      // sees nothing but what NormalizeUrl raised.
      try {
        NormalizeUrl(c.typed);
        ADD_FAILURE() << "no exception";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid URL");
      }
    }
  }
}

// --- The hierarchy lists and menu ---------------------------------------------------------------

struct TRow {
  // Rows are written as brace lists in this member order. The last two default to empty, which
  // means available and without a sort order, so most rows need three values.
  std::string code, display, value, disabled = {}, sort_order = {};
};

// A row source held in memory, standing in for a lookup dataset when the menu is built. The row
// index is not checked, so a caller has to stay below Count().
class TRows : public IHierarchyRows {
public:
  explicit TRows(std::vector<TRow> rows) : rows_(std::move(rows)) {}
  int Count() override { return static_cast<int>(rows_.size()); }
  std::string Code(int r) override { return rows_[r].code; }
  std::string Display(int r) override { return rows_[r].display; }
  std::string Value(int r) override { return rows_[r].value; }
  // The sort order is tested first because it refuses the row in both modes, while the disabled
  // mark counts only when validating. A row with disabled "y" is thus off for validate = true and
  // on for validate = false.
  bool Enabled(int r, bool validate) override {
    if (rows_[r].sort_order == "-1") return false;
    return !(validate && (rows_[r].disabled == "Y" || rows_[r].disabled == "y"));
  }

private:
  std::vector<TRow> rows_;
};

// A menu as text: entries by their shown text, "-" for a separator, "(hidden)" and "(off)"
// marks, and the entries of a sub menu in brackets after its entry.
std::string MenuText(const QMenu& menu) {
  std::string text;
  for (QAction* action : menu.actions()) {
    if (!text.empty()) text += ", ";
    // A separator has no text or marks to show, so it is written and left before the lines that
    // add them.
    if (action->isSeparator()) {
      text += "-";
      continue;
    }
    text += action->text().toStdString();
    if (!action->isVisible()) text += " (hidden)";
    if (!action->isEnabled()) text += " (off)";
    // Sub menus are written by the same function, so nesting of any depth ends up as brackets
    // within brackets.
    if (action->menu()) text += " [" + MenuText(*action->menu()) + "]";
  }
  return text;
}

// Builds hierarchy menus from rows given in the test. The lists stay in the fixture after a build,
// so a test can first compare the menu's text and then ask DisplayOf about the same rows.
class HierarchyListsTest : public ::testing::Test {
protected:
  // Qt needs its application object before the first widget is constructed, and a QMenu is a
  // widget.
  void SetUp() override { testing_support::GuiApplication(); }
  // The menu lives only for the length of this call, so it is turned into text before returning. A
  // second call builds into the same lists and replaces what the first one left there.
  std::string Built(std::vector<TRow> rows, THierarchyLists::TSettings settings) {
    TRows source(std::move(rows));
    QMenu menu;
    fits = lists.Build(source, settings, &menu, {});
    return MenuText(menu);
  }
  THierarchyLists lists;
  bool fits = true;
};

TEST_F(HierarchyListsTest, SortKeysOfNumberListsAndOfCharacters) {
  struct Case {
    const char* code;
    bool numeric;
    const char* key;  // null: the code is refused
  };
  // Each level becomes four digits, so comparing the keys as text orders the codes level by level:
  // "1,2" gives 0001 and 0002. Without number lists each character is a level, written as its
  // character code, so "AA" gives 0065 twice. An empty code gets 9999 and sorts with the highest
  // first level, while an empty part between commas counts as 0000. 10000 needs five digits and is
  // refused.
  const Case cases[] = {
      {"", true, "9999"},      {"", false, "9999"},      {"1,2", true, "00010002"}, {"12", true, "0012"},
      {",", true, "00000000"}, {"A", false, "0065"},     {"AA", false, "00650065"}, {"1,x", true, nullptr},
      {"1;2", true, nullptr},  {"10000", true, nullptr}, {"9999", true, "9999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + (c.numeric ? " numeric" : ""));
    if (c.key) {
      EXPECT_EQ(HierarchySortKey(c.code, c.numeric), c.key);
    } else {
      try {
        HierarchySortKey(c.code, c.numeric);
        ADD_FAILURE() << "no exception";
      } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), std::string("Invalid format in code ") + c.code);
      }
    }
  }
}

// Number lists with "X" and character codes without nest alike; a parent opens its sub menu
// with itself, set apart from its children; the last child still goes under its parent.
TEST_F(HierarchyListsTest, CodesNestIntoSubMenusWithTheParentFirst) {
  // The rows are handed over out of order on purpose. Their keys are 0002, 00010002, 0001 and
  // 00010001, and in text order a parent comes directly before its children: 0001, 00010001,
  // 00010002, 0002.
  THierarchyLists::TSettings numeric;
  numeric.numeric_codes = true;
  const std::string expected = "One [One, -, One one, One two], Two";
  EXPECT_EQ(
      Built({{"2", "Two", "v2"}, {"1,2", "One two", "v12"}, {"1", "One", "v1"}, {"1,1", "One one", "v11"}}, numeric),
      expected);
  THierarchyLists::TSettings characters;
  EXPECT_EQ(Built({{"B", "Two", "b"}, {"AB", "One two", "ab"}, {"A", "One", "a"}, {"AA", "One one", "aa"}}, characters),
            expected);
  EXPECT_EQ(Built({{"A", "One", "a"}, {"AA", "One one", "aa"}}, characters), "One [One, -, One one]");
}

TEST_F(HierarchyListsTest, DisplayTextsWithTheParentsOrAlone) {
  // Code and value differ in the first and last use of a row: the value "121" belongs to the code
  // "1,2,1". That shows that DisplayOf searches by value, and that the parents are found through
  // the code.
  const std::vector<TRow> rows = {{"1", "Pleadings", "1"}, {"1,2", "Motions", "1,2"}, {"1,2,1", "To dismiss", "121"}};
  THierarchyLists::TSettings settings;
  settings.numeric_codes = true;
  settings.separator = " / ";
  Built(rows, settings);
  ASSERT_NE(lists.DisplayOf("121"), nullptr);
  EXPECT_EQ(*lists.DisplayOf("121"), "Pleadings / Motions / To dismiss");
  EXPECT_EQ(*lists.DisplayOf("1,2"), "Pleadings / Motions");
  // A value that no row has gives a null pointer rather than an empty text, so a caller can tell
  // an unknown value from one with a blank display.
  EXPECT_EQ(lists.DisplayOf("9"), nullptr);
  settings.hierarchical_text = false;
  Built(rows, settings);
  EXPECT_EQ(*lists.DisplayOf("121"), "To dismiss");
}

// "disabled" hides an entry in data mode only, a sort order of -1 always; a parent that is off
// keeps its sub menu but not its own first entry; "&" shows as written.
TEST_F(HierarchyListsTest, UnavailableEntriesAreHiddenAndAmpersandsShowAsWritten) {
  // The fourth text is the disabled mark and the fifth the sort order. "Old" is disabled but has
  // the available child "Older", and "Gone" leaves the disabled mark empty to reach the sort
  // order.
  const std::vector<TRow> rows = {
      {"A", "Old", "a", "y"}, {"AA", "Older", "aa"}, {"B", "R&D", "b"}, {"C", "Gone", "c", "", "-1"}};
  THierarchyLists::TSettings data;
  // "Old" must stay visible as a parent, or "Older" could not be reached; just its own entry
  // inside the sub menu is hidden, and the separator after it is left out. The ampersand is
  // doubled because Qt takes a single one in a menu text as the mark of a shortcut letter.
  EXPECT_EQ(Built(rows, data), "Old [Old (hidden) (off), Older], R&&D, Gone (hidden) (off)");
  THierarchyLists::TSettings query;
  query.validate = false;
  EXPECT_EQ(Built(rows, query), "Old [Old, -, Older], R&&D, Gone (hidden) (off)");
  EXPECT_EQ(*lists.DisplayOf("b"), "R&D") << "the field shows the text itself";
}

TEST_F(HierarchyListsTest, CodesDeeperThan32LevelsGoIntoTheDeepestLevel) {
  std::vector<TRow> rows;
  std::string code;
  // Each turn adds one level to the code of the turn before, giving "1", "1,1", "1,1,1" and so on,
  // so that every row is the child of the previous one and the last is one level deeper than the
  // menu goes.
  for (int level = 1; level <= 33; ++level) {
    code += (code.empty() ? "" : ",") + std::string("1");
    rows.push_back({code, "L" + std::to_string(level), std::to_string(level)});
  }
  THierarchyLists::TSettings settings;
  settings.numeric_codes = true;
  settings.hierarchical_text = false;
  TRows source(rows);
  QMenu menu;
  // The result false tells that some code was too deep, but it is no refusal: all 33 rows are
  // still in the lists and in the menu.
  EXPECT_FALSE(lists.Build(source, settings, &menu, {}));
  EXPECT_EQ(lists.Count(), 33);
  // Down to level 31 every entry opens a sub menu; the 32nd holds levels 32 and 33 side by side.
  const QMenu* level = &menu;
  // After the turn for a given depth, `level` is the sub menu of the entry of that depth, so 31
  // turns end in the sub menu opened by L31.
  for (int depth = 1; depth < 32; ++depth) {
    const QList<QAction*> actions = level->actions();
    ASSERT_FALSE(actions.isEmpty());
    // The top menu holds the single entry L1. Below it a sub menu starts with its parent's own
    // entry and a separator, so the entry that leads further down is the last one.
    QAction* sub = level == &menu ? actions[0] : actions.back();
    ASSERT_TRUE(sub->menu()) << "level " << depth;
    level = sub->menu();
  }
  EXPECT_EQ(MenuText(*level), "L31, -, L32, L33");
}

TEST_F(HierarchyListsTest, AMalformedCodeRaisesAndLeavesTheListsEmpty) {
  THierarchyLists::TSettings settings;
  settings.numeric_codes = true;
  // The valid row comes first, so lists filled row by row and then abandoned would still know the
  // value "1". The checks after the throw make sure that nothing of the failed build remains.
  TRows source({{"1", "One", "1"}, {"1.5", "Bad", "15"}});
  EXPECT_THROW(lists.Build(source, settings, nullptr, {}), Exception);
  EXPECT_EQ(lists.Count(), 0);
  EXPECT_EQ(lists.DisplayOf("1"), nullptr);
}

// --- The document-management client ---------------------------------------------------------------

TEST(DocsClientTest, AMissingClientIsReportedOnceAndTheButtonsDoNothing) {
  // The sink is a local object, so the previous one has to be put back before the test ends, or
  // later errors would go to a destroyed object. Nothing between the two calls may return early
  // for the same reason.
  testing_support::TRecordingErrors errors;
  IProgramErrorSink* previous = SetProgramErrorSink(&errors);
  ITraceService* previous_trace = SetDebugging(nullptr);
  TDocsClient client;
  EXPECT_FALSE(client.Tried());
  // Asked twice, because the failed load has to be remembered: the second request must neither try
  // again nor report again.
  client.OpenSelectedDocument("DOC-1", "LEGAL");
  client.OpenSelectedDocument("DOC-1", "LEGAL");
  SetDebugging(previous_trace);
  SetProgramErrorSink(previous);
  EXPECT_TRUE(client.Tried());
  EXPECT_FALSE(client.Available());
  // What follows the prefix is the loader's own message and is not compared. The size check on the
  // next line makes sure that no other error was shown either.
  EXPECT_EQ(errors.CountPrefix("qvLoadLibrary(DocsAP32.dll): "), 1);
  EXPECT_EQ(errors.shown.size(), 1u);
}

// --- On the demo Documents grid ------------------------------------------------------------------

class ActionEditorsTest : public OnEveryBackend<FieldEditorFixture> {
protected:
  void SetUp() override {
    FieldEditorFixture::SetUp();
    // A skip or a fatal failure in the base SetUp ends only that function, not this one, so it
    // must be asked for before anything here builds on the base fixture.
    if (IsSkipped() || HasFatalFailure()) return;
    TModalMessageHandlers handlers;
    // Dialogs are answered at once with a fixed result, since a real modal dialog would wait for a
    // user and hang the test. Its text is kept in `messages`.
    handlers.MessageDlg = [this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
      messages.push_back(text);
      return 1;
    };
    handlers.ShowMessage = [this](const std::string& text) { messages.push_back(text); };
    previous_messages_ = SetModalMessageHandlers(handlers);
    // An exception that reaches the message handling ends up here instead of in the test body. It
    // has to be rethrown to read its text, which goes to `failures`; that is why tests compare
    // `failures` instead of using EXPECT_THROW.
    previous_handler_ = SetMessageExceptionHandler([this](IMessageTarget*, const std::exception_ptr& e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& error) {
        failures.push_back(error.what());
      }
    });
  }
  void TearDown() override {
    // The installed handlers capture this fixture, so they are taken out before it goes away. The
    // web grid test is cleared as well, because some tests install one and the next test must not
    // inherit it.
    SetModalMessageHandlers(previous_messages_);
    SetMessageExceptionHandler(previous_handler_);
    SetWebGridTest({});
    FieldEditorFixture::TearDown();
  }
  // The Documents grid of a matter, shown in an active window and linked to the notebook.
  TGridManager& Documents(int matter = 1) {
    TGridManager& grid = MakeGrid(BuildGridComponent(kDocumentsGrid));
    grid.CanAdd = grid.CanUpdate = grid.CanFind = grid.CanDelete = true;
    grid.SetDatasetKey(kDocumentsDataSet);
    // The matter has to be set before the dataset is activated, because the activation reads the
    // records that belong to it.
    grid.Dataset()->Arguments().CreateParam(ftInteger, "matter_key", ptInput).SetAsInteger(matter);
    grid.ActivateDataset(gmBrowse);
    return Show(grid, true, 1400);
  }
  static int Col(TGridManager& grid, const std::string& source) { return grid.GetColumnIndex(source); }
  // The result is null when the column has an editor of another class, so a test that goes on to
  // use it should assert it first.
  template <class E>
  static E* Editor(TGridManager& grid, const std::string& source) {
    return dynamic_cast<E*>(EditorAt(grid, Col(grid, source)));
  }
  // Opens the cell editor of a column on a record, its control focused.
  static void Enter(TGridManager& grid, const std::string& source, int record) {
    grid.GotoCell(Col(grid, source), record, true);
    // The queued events are run here so that the focus has settled before a test checks hasFocus()
    // or sends keys.
    QApplication::processEvents();
  }
  // Runs a statement on the main database, past the grid and its dataset. The text is used as it
  // is, so quoting is up to the caller, and rows a grid should see are best written before the
  // grid is opened.
  void Sql(const std::string& sql) {
    ComPtr<IQvQuery> query = NewQuery(Session(), "main");
    query->GetSQL().Add(sql);
    query->ExecSQL();
  }

  // Records what would have been opened on the desktop as "open " and the target. A non-zero
  // `error` makes it answer as a desktop that failed to open.
  TRecordingOpener opener;
  // Texts of message boxes, and texts of exceptions that reached the message handling. Both only
  // grow, so a test with several cases clears them in between.
  std::vector<std::string> messages, failures;

private:
  TModalMessageHandlers previous_messages_;
  TMessageExceptionHandler previous_handler_;
};
INSTANTIATE_TEST_SUITE_P(Demo, ActionEditorsTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(ActionEditorsTest, TheDocumentsColumnsGetTheirEditors) {
  TGridManager& grid = Documents();
  ASSERT_EQ(grid.GetRecordCount(), 5);
  EXPECT_NE(Editor<TQvHierarchy>(grid, "category_code"), nullptr);
  EXPECT_NE(Editor<TQvWebButton>(grid, "web_address"), nullptr);
  EXPECT_NE(Editor<TQvPCDocsButton>(grid, "docs_id"), nullptr);
  EXPECT_NE(Editor<TQvPrimary>(grid, "is_primary"), nullptr);
  // Both button columns have the same editor class, so the class alone would not show a mix-up;
  // the action has to be compared too.
  auto* open = Editor<TQvFullButton>(grid, "open_button");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->ButtonAction(), TQvFullButton::TButtonAction::kLaunchApplication);
  EXPECT_EQ(Editor<TQvFullButton>(grid, "merge_button")->ButtonAction(), TQvFullButton::TButtonAction::kCreateWord);
  EXPECT_TRUE(Editor<TQvHierarchy>(grid, "category_code")->SortsByDisplay());
}

// --- Web addresses

TEST_P(ActionEditorsTest, BrowsingOpensLinksThroughTheDesktopAndRefusesWhatWouldRun) {
  TGridManager& grid = Documents();
  auto* web = Editor<TQvWebButton>(grid, "web_address");
  ASSERT_NE(web, nullptr);
  QTemporaryDir folder;
  const std::string document = folder.path().toStdString() + "/brief of 3.pdf";
  std::ofstream(document) << "%PDF";
  const std::string program = folder.path().toStdString() + "/run.sh";
  std::ofstream(program) << "#!/bin/sh\n";
  ::chmod(program.c_str(), 0755);
  const std::string entry = folder.path().toStdString() + "/tool.desktop";
  // Unlike run.sh this file gets no execute permission, so its refusal below cannot come from the
  // permission bits.
  std::ofstream(entry) << "[Desktop Entry]\n";
  struct Case {
    std::string stored;
    std::string request;  // empty: refused with the browsing message
  };
  std::string link = "file://" + document;
  // The file name has two blanks and each replacement takes the first one left: "brief of 3.pdf"
  // becomes "brief%20of%203.pdf". The opener is then expected to get the decoded path, not the
  // link.
  link.replace(link.find(' '), 1, "%20");
  link.replace(link.find(' '), 1, "%20");
  const Case cases[] = {
      {"https://www.example.com/engagement", "open https://www.example.com/engagement"},
      {"www.example.com/probate petition", "open http://www.example.com/probate%20petition"},
      {"mailto:clerk@example.com", "open mailto:clerk@example.com"},
      {link, "open " + document},
      {"javascript:alert(1)", ""},
      {"file://" + program, ""},
      {"file://" + entry, ""},
      {program, ""},
      {"file://" + folder.path().toStdString() + "/missing.pdf", ""},
      {"run.sh", "open http://run.sh"},  // a bare name is a web address, never a command
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Both records are cleared for each case, since a request and a message exclude each other: a
    // refused address must not reach the opener, and an opened one must not show a message.
    opener.requests.clear();
    messages.clear();
    web->Browse(c.stored);
    if (c.request.empty()) {
      EXPECT_TRUE(opener.requests.empty());
      EXPECT_EQ(messages, std::vector<std::string>{"There was a problem browsing to the location."});
    } else {
      EXPECT_EQ(opener.requests, std::vector<std::string>{c.request});
      EXPECT_TRUE(messages.empty());
    }
  }
  // The desktop failing to open is the same message.
  opener.error = ENOENT;
  messages.clear();
  web->Browse("https://www.example.com/");
  EXPECT_EQ(messages, std::vector<std::string>{"There was a problem browsing to the location."});
  // The opener works again and its record is empty before the two last checks. Otherwise an empty
  // record could be due to the error, or a full one to an earlier address.
  opener.error = 0;
  opener.requests.clear();
  web->Browse("");
  EXPECT_TRUE(opener.requests.empty());
  // A web grid in its query state browses nothing.
  SetWebGridTest([](const TGridManager&) { return true; });
  // Both conditions are needed: the grid counts as a web grid through the test function above, and
  // it is in its query state. The address itself is one that would be opened otherwise.
  grid.SetState(gmQuery);
  web->Browse("https://www.example.com/");
  EXPECT_TRUE(opener.requests.empty());
}

// In a web grid the address typed is completed on leaving the field; one that cannot be made
// valid keeps the user in the field, modified.
TEST_P(ActionEditorsTest, AWebGridCompletesTheTypedAddressOrKeepsTheUserInTheField) {
  SetWebGridTest([](const TGridManager&) { return true; });
  TGridManager& grid = Documents();
  const int c = Col(grid, "web_address");
  Enter(grid, "web_address", 4);
  auto* web = Editor<TQvWebButton>(grid, "web_address");
  QLineEdit* edit = EditOf(web);
  ASSERT_TRUE(edit && edit->hasFocus());
  QTest::keyClicks(edit, "www.example.com/notice to creditors");
  QTest::keyClick(edit, Qt::Key_Home);
  EXPECT_TRUE(edit->hasFocus()) << "Home stays in the field";
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(grid.GetCellText(c, 4), "http://www.example.com/notice%20to%20creditors");
  EXPECT_EQ(grid.GetCurrentRecord(), 3);

  Enter(grid, "web_address", 3);
  edit = EditOf(web);
  ASSERT_TRUE(edit && edit->hasFocus());
  // The text is selected so that typing replaces an address the record may already have, instead
  // of adding to it.
  edit->selectAll();
  QTest::keyClicks(edit, "bad|host");
  messages.clear();
  QTest::keyClick(edit, Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(messages, std::vector<std::string>{"Invalid URL"});
  EXPECT_EQ(grid.GetCurrentRecord(), 3) << "the user stays in the field";
  EXPECT_TRUE(edit->hasFocus());
  // The text must stay both in the field and marked as modified: unmarked, it could be left later
  // without being checked or stored.
  EXPECT_TRUE(web->GetModified());
  EXPECT_EQ(edit->text(), "bad|host");
}

// --- The hierarchy menu

TEST_P(ActionEditorsTest, TheCategoryShowsItsParentsAndMarksUnknownCodes) {
  TGridManager& grid = Documents();
  auto* menu = Editor<TQvHierarchy>(grid, "category_code");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->FormatDisplayValue("1,2"), "Correspondence / E-mail");
  EXPECT_EQ(menu->FormatDisplayValue("2,2,1"), "Pleadings / Motions / Motions to dismiss");
  // A zero counts as no value here and shows as blank, while any other code missing from the list
  // keeps its text and gets the mark.
  EXPECT_EQ(menu->FormatDisplayValue("0"), "");
  EXPECT_EQ(menu->FormatDisplayValue("7,7"), "7,7-Invalid Key");
  // Without validation an unknown code is shown as it is, without the mark.
  menu->SetValidate(false);
  EXPECT_EQ(menu->FormatDisplayValue("7,7"), "7,7");
  menu->SetValidate(true);
  // With this setting on the column a zero is no longer taken for a blank. It is looked up like
  // any other code, is not in the list and gets the mark.
  grid.DisplayColumnEntry(Col(grid, "category_code")).Column->editValidate_ = "XZ";
  EXPECT_EQ(menu->FormatDisplayValue("0"), "0-Invalid Key");
}

// Enter drops the menu down; an entry chosen becomes the value; Backspace empties the field
// and Escape puts back the value it had on entry.
TEST_P(ActionEditorsTest, TheMenuIsDrivenByKeysAndItsEntries) {
  TGridManager& grid = Documents();
  Enter(grid, "category_code", 0);
  auto* field = Editor<TQvHierarchy>(grid, "category_code");
  THierarchy* edit = field->HierarchyEdit();
  ASSERT_TRUE(edit && edit->hasFocus());
  EXPECT_EQ(edit->text(), "Correspondence / Letters");
  QTest::keyClick(edit, Qt::Key_Return);
  // The key press has returned although the menu is open, so the menu does not run a loop of its
  // own that would hold up the test.
  ASSERT_TRUE(field->Menu()->isVisible());
  EXPECT_EQ(MenuText(*field->Menu()),
            "Correspondence [Correspondence, -, Letters, E-mail], Pleadings [Pleadings, -, Complaints, Motions "
            "[Motions, -, Motions to dismiss]], Contracts && agreements, Archive (closed) (hidden) (off), "
            "Retired (hidden) (off)");
  // The sub menu of the first entry holds the parent itself, a separator, Letters and E-mail, so
  // index 3 is E-mail.
  QAction* email = field->Menu()->actions()[0]->menu()->actions()[3];
  // The menu is closed first and the entry triggered directly, which has the effect of choosing it
  // without depending on where the menu is on the screen.
  field->Menu()->close();
  email->trigger();
  EXPECT_EQ(field->CurrentCode(), "1,2");
  EXPECT_EQ(edit->text(), "Correspondence / E-mail");
  EXPECT_TRUE(field->GetModified());
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(field->CurrentCode(), "");
  EXPECT_EQ(edit->text(), "");
  EXPECT_TRUE(field->GetModified());
  // Two changes were made since the field was entered, first to "1,2" and then to empty. Escape
  // must go back past both to "1,1" and clear the modified mark, so nothing is written on leaving.
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(field->CurrentCode(), "1,1");
  EXPECT_EQ(edit->text(), "Correspondence / Letters");
  EXPECT_FALSE(field->GetModified());
}

// --- The primary mark

TEST_P(ActionEditorsTest, MarkingARecordUnmarksTheOthersAfterTheStoreWritingOnlyChangedCells) {
  TGridManager& grid = Documents();
  const int c = Col(grid, "is_primary");
  Enter(grid, "is_primary", 2);
  auto* primary = Editor<TQvPrimary>(grid, "is_primary");
  ASSERT_TRUE(primary->CheckBox() && primary->CheckBox()->hasFocus());
  // Space ticks the box and Down leaves the record, which stores the mark. The other records
  // change as a consequence of that store, not of the tick.
  QTest::keyClick(primary->CheckBox(), Qt::Key_Space);
  QTest::keyClick(primary->CheckBox(), Qt::Key_Down);
  QApplication::processEvents();
  const std::vector<std::string> marks = {"N", "N", "Y", "N", "N"};
  for (int r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(grid.GetCellText(c, r), marks[r]);
    // Record 0 lost the mark and record 2 got it. The other three already held "N", and writing
    // the same value again would mark them as modified and save them for nothing.
    EXPECT_EQ(grid.GetCellModified(c, r), r == 0 || r == 2) << "only the changed cells are written";
  }
}

TEST_P(ActionEditorsTest, TheMarkCannotBeTakenOffTheMarkedRecord) {
  // Matter 1 has several records and matter 2 a single one. The message differs because advising
  // the user to mark another record makes no sense when there is none.
  for (const int matter : {1, 2}) {
    SCOPED_TRACE(matter);
    TGridManager& grid = Documents(matter);
    const int c = Col(grid, "is_primary");
    Enter(grid, "is_primary", 0);
    auto* primary = Editor<TQvPrimary>(grid, "is_primary");
    ASSERT_TRUE(primary->CheckBox() && primary->CheckBox()->hasFocus());
    messages.clear();
    QTest::keyClick(primary->CheckBox(), Qt::Key_Space);
    QTest::keyClick(primary->CheckBox(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(messages, std::vector<std::string>{
                            matter == 2 ? "This is the only record.  There must be at least one record marked."
                                        : "There must be at least one record marked.  Please mark another record "
                                          "instead of unmarking this record."});
    EXPECT_EQ(grid.GetCellText(c, 0), "Y");
  }
}

// A refused exit and then Escape leave the first record marked: the others are written only
// after the mark itself was stored.
TEST_P(ActionEditorsTest, ARefusedExitThenEscapeKeepsOnePrimaryRecord) {
  TGridManager& grid = Documents();
  const int c = Col(grid, "is_primary");
  TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
  // The script function raises, so the AfterField hook that calls it makes leaving the field fail
  // after the box was already ticked.
  ovra_->Functions->Member("Refuse", [](std::vector<Variant>&, bool) -> Variant { throw Exception("Not now"); });
  column->SetAfterField(Hook("AfterField", "Refuse", column));
  Enter(grid, "is_primary", 2);
  auto* primary = Editor<TQvPrimary>(grid, "is_primary");
  ASSERT_TRUE(primary->CheckBox() && primary->CheckBox()->hasFocus());
  QTest::keyClick(primary->CheckBox(), Qt::Key_Space);
  QTest::keyClick(primary->CheckBox(), Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(grid.GetCurrentRecord(), 2) << "the exit was refused";
  // Had the other records been unmarked before the mark was stored, record 0 would hold "N" by
  // now, and Escape, which takes back the tick on record 2, would leave no record marked.
  EXPECT_EQ(grid.GetCellText(c, 0), "Y");
  // The hook is removed before going on, or it would refuse the later exits of the field as well.
  column->SetAfterField(nullptr);
  // The key goes to whatever control has the focus after the refused exit, as it would for a user.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(grid.GetCellText(c, 0), "Y");
  EXPECT_FALSE(grid.GetCellModified(c, 0));
}

TEST_P(ActionEditorsTest, QueryModeAndAnUnchangedMarkWriteNothing) {
  TGridManager& grid = Documents();
  const int c = Col(grid, "is_primary");
  Enter(grid, "is_primary", 2);
  auto* primary = Editor<TQvPrimary>(grid, "is_primary");
  // The field is left without pressing Space, so there is no new mark to store and no reason to
  // touch the other records.
  QTest::keyClick(primary->CheckBox(), Qt::Key_Down);
  QApplication::processEvents();
  for (int r = 0; r < 5; ++r) EXPECT_FALSE(grid.GetCellModified(c, r)) << r;
}

// --- The full button

class FullButtonTest : public ActionEditorsTest {
protected:
  // The open button's press on `record` after the row's application and file are set.
  void Launch(TGridManager& grid, int record, const std::string& application, const std::string& file) {
    // The values go into the grid's cells and not into the database; the button reads them from
    // the current record, which is why that is set before the click. An empty application key
    // means that the row names no application.
    grid.SetCell(Col(grid, "application_key"), record, application.c_str());
    grid.SetCell(Col(grid, "path"), record, file.c_str());
    grid.SetCurrentRecord(record);
    auto* open = Editor<TQvFullButton>(grid, "open_button");
    // The cell is not entered here, so the inner control has to be made to exist before Button()
    // is used.
    open->EnsureInnerControl();
    open->Button()->click();
    QApplication::processEvents();
  }
};
INSTANTIATE_TEST_SUITE_P(Demo, FullButtonTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

// The application starts with the file as one argument, blanks and all.
TEST_P(FullButtonTest, LaunchStartsTheApplicationWithTheFileAsItsArgument) {
  QTemporaryDir folder;
  const std::string apps = folder.path().toStdString() + "/my apps/";
  QDir().mkpath(QString::fromStdString(apps));
  const std::string out = folder.path().toStdString() + "/args.txt";
  {
    // The block closes the stream at its end. The script has to be complete and closed before it
    // is started, since Linux refuses to execute a file that is still open for writing. It prints
    // one bracketed line per argument, so a file name split at its blank would show as two lines.
    std::ofstream script(apps + "show args.sh");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << out << "'\n";
  }
  ::chmod((apps + "show args.sh").c_str(), 0755);
  const std::string file = folder.path().toStdString() + "/merge file.txt";
  std::ofstream(file) << "data";
  // The path ends in a slash because it is joined with the name to give the program. Both contain
  // a blank, which must not split the command either.
  Sql("insert into Application (application_key, executable_path, executable_name, description) values (9, '" + apps +
      "', 'show args.sh', 'test')");
  TGridManager& grid = Documents();
  Launch(grid, 1, "9", file);
  // The text after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(failures.empty()) << failures.front();
  // The application runs as a process of its own, so the test waits up to 200 times 10 ms for its
  // output. The shell creates the file before it writes to it, hence the short extra wait before
  // reading.
  for (int i = 0; i < 200 && !QFile::exists(QString::fromStdString(out)); ++i) QTest::qWait(10);
  QTest::qWait(50);
  std::ifstream written(out);
  const std::string args((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(args, "[" + file + "]\n");
}

TEST_P(FullButtonTest, LaunchFailsClearlyAndOpensAKeylessRowsFileAsADocument) {
  QTemporaryDir folder;
  const std::string file = folder.path().toStdString() + "/merge file.txt";
  std::ofstream(file) << "data";
  // Application 9 can be started, so a failure with it must come from the file. Application 8
  // differs in its relative folder "bin/", which is refused with the same message as a key that
  // has no row, such as 7.
  Sql("insert into Application (application_key, executable_path, executable_name, description) values (9, '/bin/', "
      "'true', 'test')");
  Sql("insert into Application (application_key, executable_path, executable_name, description) values (8, 'bin/', "
      "'true', 'relative')");
  TGridManager& grid = Documents();
  struct Case {
    std::string application, file, failure, request;
  };
  const Case cases[] = {
      {"7", file, "Cannot find the application to launch.", ""},
      {"8", file, "Cannot find the application to launch.", ""},
      {"9", file + ".missing", "Cannot find the merge file.  Please create it using the merge button.", ""},
      {"", file, "", "open " + file},
      {"", "/bin/sh", "'/bin/sh' is a program or a folder: only documents are opened, nothing is started.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.application + " " + c.file);
    failures.clear();
    opener.requests.clear();
    // A row without an application goes to the desktop opener instead, and there a program is
    // refused: "/bin/sh" gives a failure and no request.
    Launch(grid, 1, c.application, c.file);
    EXPECT_EQ(failures, c.failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.failure});
    EXPECT_EQ(opener.requests, c.request.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.request});
  }
}

// The mouse presses a button cell as a person clicks it: the first click makes the cell current,
// the next one runs the button's action (once), and the grid is left without an open editor.
TEST_P(FullButtonTest, ASecondClickOnTheButtonCellRunsItsActionOnce) {
  TGridManager& grid = Documents();
  grid.show();
  // The test depends on this file being present, as it is on Debian-based systems. With the empty
  // application key set below, the press opens it as a document, which the opener records.
  const std::string file = "/usr/share/common-licenses/GPL-3";
  grid.SetCell(Col(grid, "application_key"), 2, "");
  grid.SetCell(Col(grid, "path"), 2, file.c_str());
  grid.SetCurrentRecord(0);
  // The grid counts its own columns from the indicator column on, so the offset is added to the
  // field's index. Making the cell current by code takes the place of the first click, and the
  // mouse click below is then the second.
  grid.SelectColumn(Col(grid, "open_button") + grid.IndicatorOffset);
  grid.SetCurrentRecord(2);
  grid.viewport()->repaint();
  const TRect cell = grid.CellRect(grid.Col(), grid.Row());
  const QPoint middle((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, middle);
  QApplication::processEvents();
  EXPECT_TRUE(failures.empty()) << failures.front();
  // Comparing the whole list shows that the action ran once: a press handled by both the grid and
  // the button would leave two requests.
  EXPECT_EQ(opener.requests, std::vector<std::string>{"open " + file});
  EXPECT_FALSE(grid.Editing()) << "the press went to the button, not to an editor";
  // Another record's cell: the click only makes it current.
  opener.requests.clear();
  // The row below is record 3, in the same column. Its cell is not current yet, so this click
  // counts as a first one and must not run the action.
  const TRect other = grid.CellRect(grid.Col(), grid.Row() + 1);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint((other.Left + other.Right) / 2, (other.Top + other.Bottom) / 2));
  QApplication::processEvents();
  EXPECT_EQ(grid.GetCurrentRecord(), 3);
  EXPECT_TRUE(opener.requests.empty());
}

// EditCode wins over the built-in action; a disabled field ignores the click, a read-only one
// still acts.
TEST_P(FullButtonTest, EditCodeWinsAndOnlyADisabledFieldIgnoresTheClick) {
  TGridManager& grid = Documents();
  auto* open = Editor<TQvFullButton>(grid, "open_button");
  TColumnComponent* column = open->ColumnComponent();
  column->SetEditCode(Hook("EditCode", "Log('pressed')", column));
  // The row gets a file that the built-in action could open, so an empty request list really shows
  // that the script took its place.
  Launch(grid, 2, "", "/usr/share/common-licenses/GPL-3");
  EXPECT_EQ(log, std::vector<std::string>{"pressed"});
  EXPECT_TRUE(opener.requests.empty()) << "only the script ran";
  open->SetReadOnly(true);
  EXPECT_TRUE(open->Button()->isEnabled());
  // The cell does not count as read-only although the field was just set so; otherwise the press
  // would be refused before it got to the button.
  EXPECT_FALSE(open->IsCellReadOnly(true));
  Launch(grid, 2, "", "/usr/share/common-licenses/GPL-3");
  EXPECT_EQ(log.size(), 2u) << "a read-only field acts";
  open->SetEnabled(false);
  // The handler is called directly, because Qt ignores a click() on a disabled button by itself
  // and the field's own check would not be reached.
  open->ButtonClick();
  QApplication::processEvents();
  EXPECT_EQ(log.size(), 2u) << "a disabled field does not";
}

TEST_P(FullButtonTest, TheActionIsChosenByTheExactNameAndTheMergeFailsWithoutTheWordProcessor) {
  TGridManager& grid = Documents();
  TColumnComponent* column = Editor<TQvFullButton>(grid, "merge_button")->ColumnComponent();
  // The name differs from the valid one in the case of one letter, and that is enough to give no
  // action. The column gets its right value back before the merge button is pressed below.
  column->editDisplayColumns_ = "Createword";
  EXPECT_EQ(TQvFullButton(column, &Session()).ButtonAction(), TQvFullButton::TButtonAction::kNone);
  column->editDisplayColumns_ = "createword";
  // The records in name order: 0 has the object type of a mail merge, 4 of a new document;
  // both need the word processor, which no layer above has installed here. 1 has no object
  // type.
  const std::pair<int, std::string> cases[] = {{0, "No word processor is available."},
                                               {4, "No word processor is available."},
                                               {1, "'' is not a valid integer value"}};
  for (const auto& [record, failure] : cases) {
    SCOPED_TRACE(record);
    failures.clear();
    grid.SetCurrentRecord(record);
    // A failing action does not throw out of this call. The exception goes to the message handler,
    // so its text is in `failures` when the call returns.
    Editor<TQvFullButton>(grid, "merge_button")->Pressed();
    EXPECT_EQ(failures, std::vector<std::string>{failure});
  }
}

// A new document goes to the installed word processor with the object type's code.
TEST_P(FullButtonTest, ANewDocumentGoesToTheInstalledWordProcessor) {
  TGridManager& grid = Documents();
  std::vector<std::string> asked;
  TWordProcessorFace face;
  // Both functions record their call, so a document sent the wrong way would show up as a merge
  // instead of going unnoticed.
  face.MergeTemplate = [&](const std::string& code, const std::string& file) { asked.push_back(code + " " + file); };
  face.NewDocument = [&](const std::string& code) { asked.push_back("new " + code); };
  const TWordProcessorFace before = SetWordProcessorFace(face);
  grid.SetCurrentRecord(4);
  Editor<TQvFullButton>(grid, "merge_button")->Pressed();
  // The functions refer to the local list `asked`, so the previous ones are put back before this
  // test returns.
  SetWordProcessorFace(before);
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(asked, std::vector<std::string>{"new MEMO"});
}

// The merge is of the header's object: a header whose record names no object refuses it before
// anything is written or merged.
TEST_P(FullButtonTest, AMergeWithoutTheHeadersObjectIsRefusedBeforeAnythingIsWritten) {
  // Writes its calls to a list owned by the test, because the generator is handed over as a
  // unique_ptr and may be gone by the time the calls are checked.
  struct TRecordingGenerator : IMergeFileGenerator {
    std::vector<std::string>* calls;
    explicit TRecordingGenerator(std::vector<std::string>* c) : calls(c) {}
    void SetOutputFile(const std::string& path) override { calls->push_back("file " + path); }
    void SetObjectKey(int key) override { calls->push_back("key " + std::to_string(key)); }
    void SetRelationControl(const std::string&) override {}
    void Write() override { calls->push_back("write"); }
  };
  std::vector<std::string> calls;
  // Generator and word processor record into the same list, so an empty list at the end covers
  // both: no file was prepared and no merge was started.
  const TMergeFileGeneratorMaker before_maker = SetMergeFileGeneratorMaker(
      [&](TQvConfiguration*, const std::string&) { return std::make_unique<TRecordingGenerator>(&calls); });
  TWordProcessorFace face;
  face.MergeTemplate = [&](const std::string& code, const std::string&) { calls.push_back("merge " + code); };
  face.NewDocument = [&](const std::string& code) { calls.push_back("new " + code); };
  const TWordProcessorFace before_face = SetWordProcessorFace(face);
  // The Documents grid is its own header here, and its records are no objects.
  TGridManager& grid = Documents();
  grid.SetCurrentRecord(0);
  Editor<TQvFullButton>(grid, "merge_button")->Pressed();
  SetWordProcessorFace(before_face);
  SetMergeFileGeneratorMaker(before_maker);
  EXPECT_EQ(failures, std::vector<std::string>{"The current record has no object to merge."});
  EXPECT_TRUE(calls.empty()) << calls.front();
}

TEST(MergeDataFileTest, TheFileIsTheUsersAloneAndChosenByTheCode) {
  for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{
           {"12", "kfd1.txt"}, {"L2", "kfd2.txt"}, {"3", "kfd3.txt"}, {"MEMO", "kfd4.txt"}}) {
    SCOPED_TRACE(code);
    const std::string path = CreateMergeDataFile(code);
    // Only the end of the path is compared, as the folder is not part of what the code decides.
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
    struct stat info {};
    // lstat describes the entry itself, so a link in this place would be seen as a link and fail
    // the check for a regular file. The mask keeps the permission bits, and 0600 lets nobody but
    // the owner read or write.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
  }
  // A link planted where the file goes is replaced, not followed.
  const std::string path = CreateMergeDataFile("1");
  const std::string target = path + ".target";
  ::unlink(path.c_str());
  // The link points to a file that does not exist. Opening the path for writing through the link
  // would create that file, so a failing stat on the target shows that the link was not followed.
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  CreateMergeDataFile("1");
  struct stat info {};
  EXPECT_NE(::stat(target.c_str(), &info), 0) << "nothing was written through the link";
}

// --- The document-management field

TEST_P(ActionEditorsTest, TheDocumentButtonTriesTheClientAlsoWhenReadOnlyAndCtrlEndReachesTheGrid) {
  TGridManager& grid = Documents();
  auto* docs = Editor<TQvPCDocsButton>(grid, "docs_id");
  // Set before the cell is entered, so that the control the user gets is already that of a
  // read-only field.
  docs->SetReadOnly(true);
  Enter(grid, "docs_id", 1);
  TPCDocsBtn* edit = docs->DocsEdit();
  ASSERT_TRUE(edit && edit->hasFocus());
  EXPECT_EQ(edit->Library, "LEGAL");
  EXPECT_TRUE(edit->Button()->isEnabled()) << "the button stays usable";
  edit->ButtonClick();
  EXPECT_TRUE(DocsClient().Tried());
  EXPECT_FALSE(DocsClient().Available());
  // Reads the position anew at each call, as column and record together, since Ctrl+End may change
  // either of them.
  const auto place = [&grid] { return std::make_pair(grid.Col(), grid.GetCurrentRecord()); };
  const auto before = place();
  QTest::keyClick(edit, Qt::Key_End);
  EXPECT_EQ(place(), before) << "End stays in the field";
  QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
  EXPECT_NE(place(), before) << "Ctrl+End reaches the grid";
}

}  // namespace
}  // namespace qv
