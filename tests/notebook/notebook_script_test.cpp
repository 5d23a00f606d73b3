// What a notebook tells of itself: the script that reopens it in its state (which must
// compile) and the record link of its search.

#include <gtest/gtest.h>

#include <QImage>
#include <QPointer>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "automation/uri_info.h"
#include "foundation/query_list.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/search_notebook.h"
#include "notebook/worksheet.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_script.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using testing_support::kCalendarWorksheet;
using testing_support::kMattersWorksheet;

// Each call builds its own engine, so one checked script can leave nothing behind that the next
// check would depend on. The result covers compiling alone, which is why the tests also compare
// the text.
bool Compiles(const std::string& text) {
  TOvraEngineCore engine;
  ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine, text);
  return script->Compile(0, "", false);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An empty vector gives an empty list, not null. The callers never keep or delete the returned
// pointer: each hands it straight to SetSortColumns.
TReflectedStringList* SortList(std::vector<std::string> entries) {
  auto* list = new TReflectedStringList;
  for (const std::string& entry : entries) list->Add(entry);
  return list;
}

class NotebookScriptTest : public testing_support::NotebookFixture {};

// Every test of the suite runs once for each configuration backend, so the expected script texts
// have to be the same on all of them.
INSTANTIATE_TEST_SUITE_P(Demo, NotebookScriptTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(NotebookScriptTest, AHeaderOnlyNotebookWritesItsHeaderBlockAndNoBinders) {
  Worksheet(kCalendarWorksheet, 2);
  TDataSectionSet& set = Open();
  const std::string script = set.CreateScript(Variant::Missing());
  // The whole text is compared, with its CRLF line ends and indentation, so any change to the
  // writer's layout shows up here. The header height is read from the open set because it is the
  // one part not fixed in the expected text.
  EXPECT_EQ(script,
            "var\r\n"
            "  aNotebook: Object;\r\n"
            "  aNewNotebook: Boolean;\r\n"
            "begin\r\n"
            "  aNewNotebook := True;\r\n"
            "  // ChangeDatabaseTo('Config');\r\n"
            "  aNotebook := Application.Notebooks.New('Calendar', QV_VisibleNormal);\r\n"
            "  with aNotebook do\r\n"
            "  begin\r\n"
            "    if not FindMode then\r\n"
            "      ClearToFind;\r\n"
            "    HeaderSection.Height := " +
                std::to_string(set.HeaderSection()->height()) +
                ";\r\n"
                "    with HeaderGrid do\r\n"
                "    begin\r\n"
                "      SortColumns := [];\r\n"
                "      DisplayColumns := ['event_date', 'event_time', 'event_text', 'responsible_key', 'done'];\r\n"
                "      event_date.ColumnWidth := 80;\r\n"
                "      event_time.ColumnWidth := 120;\r\n"
                "      event_text.ColumnWidth := 120;\r\n"
                "      responsible_key.ColumnWidth := 80;\r\n"
                "      done.ColumnWidth := 120;\r\n"
                "      DisplayMode := dmTabular;\r\n"
                "      if aNewNotebook then\r\n"
                "      begin\r\n"
                "        with DataSet do\r\n"
                "        begin\r\n"
                "          RecordCount := 0;\r\n"
                "        end;\r\n"
                "      end;\r\n"
                "    end;\r\n"
                "    BinderCount := 0;\r\n"
                "  end;\r\n"
                "end;\r\n");
  EXPECT_TRUE(Compiles(script));
  // An empty sort list is written as no list; flags come through an object's default value.
  set.GetHeaderGrid()->GridComponent()->SetSortColumns(SortList({}));
  EXPECT_EQ(set.CreateScript(Variant(16)), script);
}

// One notebook goes through two states. In find mode the script must restore sorts, criteria,
// display mode and the selected tab; after a find it must instead run the find and report when
// nothing matches.
TEST_P(NotebookScriptTest, FindModeCriteriaTabsSortsAndTheSelectedTab) {
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open();
  TDataGrid& header = *set.GetHeaderGrid();
  header.GridComponent()->SetSortColumns(SortList({"matter_name DG", "status"}));
  // The apostrophe is deliberate: the value t'1 has to come out as 't''1', or the script's string
  // literal would end too early.
  header.SetCell(header.GetColumnIndex("matter_number"), 0, "t'1");
  // The name is given in lower case while the script is expected to write 'Parties Tab', so the
  // lookup ignores case and the script takes the tab's own spelling.
  set.SetTabName("parties tab");
  TDataGrid& parties = *set.GetTabByNumber(1);
  parties.SetCell(1, 0, "x1");
  parties.SetDisplayMode(dmDetail);

  const std::string script = set.CreateScript(16u);
  EXPECT_TRUE(Compiles(script)) << script;
  // The last fragment runs through the closing "end;" lines, so it also proves that activating the
  // tab is the final statement, after the grids have been filled.
  for (const char* line :
       {"    BinderCount := 1;\r\n", "      SortColumns := ['matter_name DG', 'status'];\r\n",
        "          matter_number[0] := 't''1';\r\n", "    with Tabs['Parties Tab'].Grid do\r\n",
        "      DisplayMode := dmDetail;\r\n", "    Tabs['Parties Tab'].Activate;\r\n  end;\r\nend;\r\n"}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(Contains(script, line)) << script;
  }
  EXPECT_FALSE(Contains(script, "Calendar")) << "a tab never shown is left out";
  EXPECT_FALSE(Contains(script, "if not Find then")) << "a notebook in find mode is not found again";
  // The detail grid's criteria block counts at least one query row.
  const std::size_t tab_block = script.find("Tabs['Parties Tab'].Grid");
  // The search starts at the tab's block, so a RecordCount written for the header before it cannot
  // satisfy the check. If the block itself is absent, the start is npos and the second find gives
  // npos too, which fails the test.
  EXPECT_NE(script.find("RecordCount := 1;", tab_block), std::string::npos);

  // Found, on the explorer: the find runs in the new notebook, no tab is activated.
  FindMatters({2, 3});
  // Tab number 0 is the explorer page. Leaving the parties tab is what makes the Activate
  // statement disappear from the next script.
  set.SetTabNumber(0);
  const std::string found = set.CreateScript(16u);
  EXPECT_TRUE(Compiles(found));
  // This fragment also reaches the closing "end;" lines, so the find must come last: run any
  // earlier, it would miss criteria set by later statements.
  EXPECT_TRUE(Contains(found,
                       "    if not Find then\r\n    begin\r\n      dialog('No records were found.');\r\n"
                       "      exit;\r\n    end;\r\n  end;\r\nend;\r\n"));
  EXPECT_FALSE(Contains(found, ".Activate;"));
}

// A found notebook's script finds the same records again, also after the find prepared the
// header's columns anew: the criteria that found them are written. The next find mode still
// starts empty, so a new find is not widened by the old criteria.
TEST_P(NotebookScriptTest, AFoundNotebooksScriptCarriesTheCriteriaThatFoundIt) {
  // Each case holds a way to find, the number of records it must give, and the criteria lines the
  // script must then carry. The lines also stand for the criteria rows, one row each: keys 2 and 3
  // take rows 0 and 1 and find two records.
  const struct {
    const char* name;
    std::function<void(TDataSectionSet&)> find;
    int records;
    std::vector<std::string> lines;
  } cases[] = {
      {"header criteria",
       [](TDataSectionSet& set) {
         testing_support::FindMattersIn(set, {2, 3});
       },
       2,
       {"          matter_key[0] := '2';\r\n", "          matter_key[1] := '3';\r\n"}},
      {"a key typed in find mode",
       [](TDataSectionSet& set) {
         // The case before this one ends in find mode, so entering it is conditional; the case
         // then works from either state.
         if (!set.FindMode()) set.EnterFindMode();
         TDataGrid& header = *set.GetHeaderGrid();
         header.SetCell(header.GetColumnIndex("matter_key"), 0, "3");
         set.ExecuteFind();
       },
       1,
       {"          matter_key[0] := '3';\r\n"}},
  };
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open();
  TDataGrid& header = *set.GetHeaderGrid();
  // The index is looked up once and used after every find, so it relies on matter_key keeping its
  // position when the columns are prepared anew.
  const int key = header.GetColumnIndex("matter_key");
  // The cases share one open notebook and run in order, so criteria left over from the first would
  // show up in the second.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.find(set);
    ASSERT_FALSE(set.FindMode());
    ASSERT_EQ(header.GetRecordCount(), c.records);
    const std::string found = set.CreateScript(16u);
    EXPECT_TRUE(Compiles(found)) << found;
    // The count written is that of the criteria rows, not of the found records. The first case
    // expects "RecordCount := 2;" for its two key rows.
    EXPECT_TRUE(Contains(found, "          RecordCount := " + std::to_string(c.lines.size()) + ";\r\n")) << found;
    for (const std::string& line : c.lines) EXPECT_TRUE(Contains(found, line)) << found;

    // Find mode starts without them, and a new find gets only its own record.
    ASSERT_TRUE(set.EnterFindMode());
    EXPECT_EQ(header.GetCellText(key, 0), "");
    const std::string entered = set.CreateScript(16u);
    for (const std::string& line : c.lines) EXPECT_FALSE(Contains(entered, line)) << entered;
    // Only row 0 is filled. If row 1 still held key 3 from the first case, the find would give two
    // records and the script would contain matter_key[1]; both are checked below.
    header.SetCell(key, 0, "2");
    set.ExecuteFind();
    ASSERT_EQ(header.GetRecordCount(), 1);
    EXPECT_EQ(header.GetAsInteger(key, 0), 2);
    const std::string again = set.CreateScript(16u);
    EXPECT_TRUE(Contains(again, "          matter_key[0] := '2';\r\n")) << again;
    EXPECT_FALSE(Contains(again, "matter_key[1]")) << again;
    // Leaves the notebook in find mode for the next case.
    ASSERT_TRUE(set.EnterFindMode());
  }
}

TEST_P(NotebookScriptTest, ApostrophesInTheWorksheetAndTabNamesStillGiveAScriptThatCompiles) {
  // The doubled apostrophes are SQL quoting; the stored name has single ones. The script has to
  // double them again for its own string literal.
  Exec("update Component set component_name = 'O''Brien''s Matters' where component_key = " +
       std::to_string(kMattersWorksheet));
  // The update goes straight to the database, so the templates are loaded again before the
  // worksheet is made; otherwise it could still be built under the old name.
  Session().ComponentsConfig().LoadComponentTemplates(Session(), true);
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open();
  set.SetTabNumber(1);
  // The tab is selected by number first and renamed afterwards, so the script must read the name
  // at the time it is written.
  dynamic_cast<TDataSection*>(set.GetSection(1))->TabInfo(1)->Name = "Party's Tab";
  const std::string script = set.CreateScript(16u);
  EXPECT_TRUE(Contains(script, "Notebooks.New('O''Brien''s Matters', QV_VisibleNormal)")) << script;
  EXPECT_TRUE(Contains(script, "Tabs['Party''s Tab'].Activate;"));
  EXPECT_TRUE(Compiles(script)) << script;
}

TEST_P(NotebookScriptTest, TheRecordLinkCarriesSortsAndCriteriaOfTheHeaderAndTheMadeTabs) {
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open();
  TDataGrid& header = *set.GetHeaderGrid();
  // Read by position: "DG" is a descending grouping sort, "D G" a plain descending one.
  header.GridComponent()->SetSortColumns(SortList({"matter_name DG", "status D G", "open_date"}));
  header.SetCell(header.GetColumnIndex("matter_number"), 0, "t1");
  {
    // Taken before any tab is selected, while the explorer page is still showing, so the grid id
    // is "0". The same call further down gives the parties grid's name.
    ComPtr<TURIInfo> explorer = set.GetURI();
    Variant grid;
    explorer->get_GridID(&grid);
    EXPECT_EQ(grid.ToString(), "0") << "no active grid on the explorer page";
  }
  set.SetTabName("parties tab");
  TDataGrid& parties = *set.GetTabByNumber(1);
  parties.SetCell(1, 0, "x1");

  ComPtr<TURIInfo> info = set.GetURI();
  EXPECT_TRUE(info->Valid());
  Variant key, grid;
  BStr query;
  info->get_NotebookKey(&key);
  info->get_GridID(&grid);
  info->get_Query(&query);
  EXPECT_EQ(key.ToString(), "Matters");
  EXPECT_EQ(grid.ToString(), parties.GridComponent()->GetSimplifiedComponentName());
  std::unique_ptr<TQueryList> items = TQueryList::ParseText(query.str());
  // Three header sorts, one header criterion and one tab criterion make five items.
  ASSERT_EQ(items->Count(), 5) << query.str();
  struct Expected {
    bool sort, group, ascending;
    const char* column;
    const char* value;
  };
  // The order is part of the check: header sorts in their given order, then the header's
  // criterion, then the tab's. "matter_name DG" becomes sort and group, descending; "status D G"
  // becomes sort without group, descending; "open_date" has no suffix and sorts ascending.
  const Expected expected[] = {{true, true, false, "matter_name", ""},
                               {true, false, false, "status", ""},
                               {true, false, true, "open_date", ""},
                               {false, false, false, "matter_number", "t1"},
                               {false, false, false, "party_role", "x1"}};
  const std::string tab = dynamic_cast<TQvComponent*>(parties.TabComponent())->GetSimplifiedComponentName();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const TQueryItem& item = items->Items(i);
    EXPECT_EQ(item.Sort, expected[i].sort);
    EXPECT_EQ(item.GroupBy, expected[i].group);
    // The direction means something only for a sort, so it is not compared for the two criteria.
    if (item.Sort) {
      EXPECT_EQ(item.Ascending, expected[i].ascending);
    }
    EXPECT_EQ(item.Column, expected[i].column);
    EXPECT_EQ(item.Value, expected[i].value);
    // Header items carry an empty grid name; only the last item, from the parties tab, names its
    // tab.
    EXPECT_EQ(item.Grid, i == 4 ? tab : "");
  }
  // The link text gives the same parts back.
  BStr link;
  info->get_URI(&link);
  Variant parsed_key, parsed_grid;
  std::string suffix, parsed_query;
  ParseRecordUri(link.str(), parsed_key, parsed_grid, suffix, parsed_query);
  EXPECT_EQ(parsed_key.ToString(), "Matters");
  EXPECT_EQ(parsed_query, query.str());

  // A link has room for one binder's search, so with two binders GetURI must raise instead of
  // returning a partial link.
  set.SetBinderCount(2);
  try {
    set.GetURI();
    ADD_FAILURE() << "must raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "The notebook is too complicated for simple URI (multiple binders)");
  }
}

TEST_P(NotebookScriptTest, ThePictureIsOfTheSetsSizeAndAMailDropRunsTheWorksheetsCode) {
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open();
  ShowActive();
  const std::string file = testing::TempDir() + "notebook_picture.png";
  // A picture left by an earlier run would load just as well below and hide a failed write, so it
  // is removed first.
  std::remove(file.c_str());
  // Scripts reach it by name.
  const TMethodInfo* write = set.ClassType().FindMethod("WriteNotebookImage");
  ASSERT_NE(write, nullptr);
  write->Invoke(set, std::vector<Variant>{Variant(file)});
  QImage picture(QString::fromStdString(file));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), set.size());
  try {
    // The format is chosen by the file extension, so an unknown one has to raise and name itself
    // in the message.
    set.WriteNotebookImage(testing::TempDir() + "notebook_picture.xyz");
    ADD_FAILURE() << "must raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unknown picture file extension (.xyz)");
  }

  // The dropped item is the code's one argument.
  worksheet_->SetOutlookAddCode(Hook("OutlookAddCode", "Log('added', ArgCount)", worksheet_.get()));
  set.OutlookAdd(set.AutomationObject());
  // The log is compared as a whole, so the code must have run exactly once, with one argument.
  EXPECT_EQ(log, std::vector<std::string>{"added 1"});
}

TEST_P(NotebookScriptTest, TheAutomatedMethodsKeepTheirOrderAndAnswerByName) {
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open();
  // Their automation ids follow this order, CreateScript first.
  const std::vector<std::string> names{
      "CreateScript",    "TabKey",           "Worksheet2", "RelationWorksheet", "CheckNotebook", "CheckRequiredFields",
      "IsBeingDesigned", "CurrentlyFinding", "SetRefresh", "StartNBReport",     "StartImport",   "WriteNotebookImage"};
  const TMethodInfo* first = set.ClassType().FindMethod(names.front());
  ASSERT_NE(first, nullptr);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const TMethodInfo* method = set.ClassType().FindMethod(names[i]);
    ASSERT_NE(method, nullptr) << names[i];
    // Ordinals are compared relative to CreateScript, so methods registered ahead of the group do
    // no harm, but one inserted or moved inside it does. WriteNotebookImage, at index 11, must be
    // the first ordinal plus 11.
    EXPECT_EQ(method->Ordinal(), first->Ordinal() + static_cast<int>(i)) << names[i];
  }
  EXPECT_FALSE(set.ClassType().FindMethod("IsBeingDesigned")->Invoke(set, {}).ToBool());
  EXPECT_FALSE(set.ClassType().FindMethod("CurrentlyFinding")->Invoke(set, {}).ToBool());
}

class SearchNotebookTest : public testing_support::NotebookWindowsFixture {};

INSTANTIATE_TEST_SUITE_P(Demo, SearchNotebookTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(SearchNotebookTest, MattersOpenedForTheSearchFindsItsRecordsAndNamesTheirColumns) {
  // QPointer turns null when the window is destroyed, which lets the last check look at it after
  // the shutdown.
  QPointer<TWorksheet> window = TWorksheet::CreateFind(Session(), kMattersWorksheet, 2);
  ASSERT_NE(window, nullptr);
  std::unique_ptr<ISearchNotebook> notebook = MakeSearchNotebook(*window);
  EXPECT_TRUE(notebook->WorksheetVisible());
  EXPECT_TRUE(notebook->AllowFind());
  EXPECT_EQ(notebook->SimplifiedName(), "Matters");
  TDataGrid& header = *window->SectionSet()->GetHeaderGrid();
  EXPECT_FALSE(notebook->HeaderInBrowseMode()) << "in find mode";
  header.SetAsString(header.GetColumnIndex("matter_key"), 0, "3");
  // The searching flag is set around the find and read back through CurrentlyFinding, which stays
  // false for a notebook that is merely open.
  notebook->SetSearching(true);
  EXPECT_TRUE(window->SectionSet()->CurrentlyFinding());
  ASSERT_TRUE(notebook->Find());
  notebook->SetSearching(false);
  EXPECT_TRUE(notebook->HeaderInBrowseMode());
  ASSERT_EQ(notebook->HeaderRecordCount(), 1);
  // The current record is chosen before the key, name and display values are read, since those
  // calls take no record number themselves.
  notebook->SetCurrentRecord(0);
  EXPECT_EQ(notebook->RecordKeyText(), "matter_key=3");
  EXPECT_EQ(notebook->RecordName(), header.GetRecordName(0));
  EXPECT_EQ(notebook->HeaderDisplayValue("matter_name"), header.GetCellText(header.GetColumnIndex("matter_name"), 0));
  struct Place {
    const char* tab;
    const char* column;
    TSearchColumnPlace place;
  };
  // An empty tab name means the header. An unknown column and an unknown tab both answer None,
  // even though party_role does exist on another tab.
  for (const Place& p :
       {Place{"", "matter_name", TSearchColumnPlace::Header}, Place{"", "nothing", TSearchColumnPlace::None},
        Place{"Parties Tab", "party_role", TSearchColumnPlace::Tab},
        Place{"No Such Tab", "party_role", TSearchColumnPlace::None}}) {
    SCOPED_TRACE(std::string(p.tab) + "." + p.column);
    EXPECT_EQ(notebook->FindColumn(p.tab, p.column), p.place);
  }
  EXPECT_EQ(notebook->TabDisplayValues("Parties Tab", "party_role").size(), 4u) << "matter 3 has four parties";

  // Nothing found is no failure; the notebook goes with the search.
  window->SectionSet()->EnterFindMode();
  header.SetAsString(header.GetColumnIndex("matter_key"), 0, "987654");
  EXPECT_FALSE(notebook->Find());
  notebook->Shutdown();
  // Pending events are run first, because closing or deleting a window may be finished only from
  // the event loop. Either outcome passes, and the null test comes first so that isVisible is
  // never called on a destroyed window.
  testing_support::FlushEvents();
  EXPECT_TRUE(window.isNull() || !window->isVisible());
}

}  // namespace
}  // namespace qv
