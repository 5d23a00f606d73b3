// The find of a notebook over the demo Matters worksheet: header criteria alone, a Parties
// criterion through the tab's footer SQL, tabs of one binder intersected, binders united, keys
// from FooterFindCode, the kinds and flags of a tab's query rows, nothing found; no key table
// outlives a find. Then the record commands' routing, column totals and the Find dialog's place.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <functional>
#include <set>

#include "config/dataset_component.h"
#include "database/connection/qv_query.h"
#include "database/data_server/retrieval_services.h"
#include "foundation/modal_message.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "platform/registry/registry.h"
#include "shell/main_window/command_numbers.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

class NotebookFindTest : public testing_support::NotebookFixture {
protected:
  // The set in find mode with the header's matter key as link column and both binders'
  // Parties (and Calendar) grids made, each Parties tab finding matters by its parties.
  TDataSectionSet& OpenForFind() {
    Worksheet();
    Tab(1).SetFooterFindSQL("select matter_key from matter_party");
    Tab(2).SetFooterFindSQL("SELECT matter_key FROM calendar_event");
    Tab(2).SetFooterFindCode(nullptr);
    TDataSectionSet& set = Open();
    TDataGrid* header = set.GetHeaderGrid();
    SetPropValue(*header->GetColumnByName("matter_key"), "LinkColumn", Variant("1"));
    return set;
  }
  TDataGrid& TabGrid(int binder, int tab) {
    TDataSection* section = set_->Binders().at(static_cast<std::size_t>(binder));
    TDataGrid* grid = section->EnsureTabGrid(tab);
    EXPECT_NE(grid, nullptr);
    return *grid;
  }
  void Criterion(TDataGrid& grid, const char* column, const std::string& value, int row = 0) {
    grid.SetAsString(grid.GetColumnIndex(column), row, value);
  }
  std::set<int> FoundMatters() {
    TDataGrid& header = *set_->GetHeaderGrid();
    std::set<int> keys;
    const int col = header.GetColumnIndex("matter_key");
    for (int r = 0; r < header.GetRecordCount(); ++r) keys.insert(header.GetAsInteger(col, r));
    return keys;
  }
  // The matters the demo user may read that `where` selects from matter_party.
  std::set<int> Expected(const std::string& table, const std::string& where) {
    std::set<int> keys;
    for (int key : readable_)
      if (Scalar("select count(*) from " + table + " where matter_key = " + std::to_string(key) + " and " + where)
              .ToInt() > 0)
        keys.insert(key);
    return keys;
  }
  // A fresh form for the next case of a table.
  void Reset() {
    form_.reset();
    worksheet_.reset();
    set_ = nullptr;
    form_ = std::make_unique<testing_support::TTestForm>(&Session());
    form_->resize(800, 600);
    form_->setLayout(new QVBoxLayout);
  }
  // The matters a find without criteria gives the demo user.
  void FindReadable() {
    Reset();
    Worksheet();
    Open().ExecuteFind();
    readable_ = FoundMatters();
    ASSERT_FALSE(readable_.empty());
    Reset();
  }
  std::set<int> readable_;
  int TableCount() {
    if (Backend().driver == std::string("INTRBASE"))
      return Scalar("select count(*) from rdb$relations where rdb$system_flag = 0").ToInt();
    return Scalar("select count(*) from sqlite_master where type in ('table', 'view')").ToInt() +
           Scalar("select count(*) from sqlite_temp_master").ToInt();
  }
};

INSTANTIATE_TEST_SUITE_P(Demo, NotebookFindTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(NotebookFindTest, FindsByHeaderAndFooterCriteriaAndLeavesNoKeyTable) {
  struct Case {
    const char* name;
    std::function<void()> criteria;
    std::function<std::set<int>()> expected;
  };
  const Case cases[] = {
      {"header only", [this] { Criterion(*set_->GetHeaderGrid(), "matter_key", "3"); },
       [] { return std::set<int>{3}; }},
      {"one tab", [this] { Criterion(TabGrid(0, 1), "party_role", "Counsel"); },
       [this] { return Expected("matter_party", "party_role = 'Counsel'"); }},
      {"two tabs of a binder intersect",
       [this] {
         Criterion(TabGrid(0, 1), "person_key", "53");
         Criterion(TabGrid(0, 2), "event_text", "Hearing");
       },
       [this] {
         std::set<int> both;
         for (int key : Expected("matter_party", "person_key = 53"))
           if (Expected("calendar_event", "event_text = 'Hearing'").count(key)) both.insert(key);
         return both;
       }},
      {"two binders unite",
       [this] {
         Criterion(TabGrid(0, 1), "party_role", "Counsel");
         Criterion(TabGrid(1, 2), "event_text", "Hearing");
       },
       [this] {
         std::set<int> keys = Expected("matter_party", "party_role = 'Counsel'");
         for (int key : Expected("calendar_event", "event_text = 'Hearing'")) keys.insert(key);
         return keys;
       }},
      {"a binder without matches keeps the other's",
       [this] {
         Criterion(TabGrid(0, 1), "party_role", "Counsel");
         Criterion(TabGrid(1, 2), "event_text", "Nobody");
       },
       [this] { return Expected("matter_party", "party_role = 'Counsel'"); }},
      {"a quote in a criterion stays a value", [this] { Criterion(TabGrid(0, 1), "party_role", "O'Brien"); },
       [] { return std::set<int>{}; }},
  };
  FindReadable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    TDataSectionSet& set = OpenForFind();
    const int tables = TableCount();
    c.criteria();
    const std::set<int> expected = c.expected();
    if (expected.empty()) {
      EXPECT_THROW(set.ExecuteFind(), ENoRecordsFound);
      EXPECT_TRUE(set.FindMode()) << "nothing found: find mode again";
    } else {
      set.ExecuteFind();
      EXPECT_FALSE(set.FindMode());
      EXPECT_EQ(FoundMatters(), expected);
    }
    EXPECT_EQ(TableCount(), tables) << "every key table was dropped";
  }
}

// Two binders showing the same tab keep their own criteria rows: each binder's grid has a data
// server of its own, so the second binder's criteria do not replace the first's.
TEST_P(NotebookFindTest, TwoBindersOfOneTabKeepTheirOwnCriteria) {
  FindReadable();
  const std::set<int> counsel = Expected("matter_party", "party_role = 'Counsel'");
  const std::set<int> person = Expected("matter_party", "person_key = 53");
  std::set<int> both = counsel;
  both.insert(person.begin(), person.end());
  ASSERT_NE(both, counsel);
  ASSERT_NE(both, person);
  TDataSectionSet& set = OpenForFind();
  TDataGrid& first = TabGrid(0, 1);
  TDataGrid& second = TabGrid(1, 1);
  EXPECT_NE(first.Dataset()->Server(), second.Dataset()->Server());
  Criterion(first, "party_role", "Counsel");
  Criterion(second, "person_key", "53");
  EXPECT_EQ(first.GetCellText(first.GetColumnIndex("party_role"), 0), "Counsel");
  EXPECT_EQ(first.GetCellText(first.GetColumnIndex("person_key"), 0), "");
  EXPECT_EQ(second.GetCellText(second.GetColumnIndex("party_role"), 0), "");
  set.ExecuteFind();
  EXPECT_EQ(FoundMatters(), both) << "the binders' finds are united";
}

TEST_P(NotebookFindTest, FooterFindCodeKeysAreIntegers) {
  struct Case {
    const char* code;
    std::set<int> expected;  // empty: every readable matter; {-1}: the find fails
  };
  const Case cases[] = {
      {"var a: array[0..1199] of Variant; i: Integer; begin for i := 0 to 1199 do a[i] := i + 1; Result := a end", {}},
      {"Result := '4'", {4}},
      {"Result := '4 or 1=1'", {-1}},
  };
  FindReadable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Reset();
    Worksheet();
    Tab(2).SetFooterFindCode(Hook("FooterFindCode", c.code, &Tab(2)));
    TDataSectionSet& set = Open();
    SetPropValue(*set.GetHeaderGrid()->GetColumnByName("matter_key"), "LinkColumn", Variant("1"));
    Criterion(TabGrid(0, 2), "event_text", "Hearing");
    const int tables = TableCount();
    if (c.expected == std::set<int>{-1}) {
      EXPECT_ANY_THROW(set.ExecuteFind());
    } else {
      set.ExecuteFind();
      EXPECT_EQ(FoundMatters(), c.expected.empty() ? readable_ : c.expected);
    }
    EXPECT_EQ(TableCount(), tables);
  }
}

// The query rows of the Parties tab: each row's kind and its or / and / new-expression flags
// decide how its keys combine.
TEST_P(NotebookFindTest, QueryRowKindsAndFlagsCombineTheTabsKeys) {
  struct Row {
    const char* column;
    const char* value;  // nullptr: no criterion
    int flags;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;
    std::function<std::set<int>()> expected;
    bool filtered;                     // the tab's user filter is set
    const char* footer_sql = nullptr;  // else the Parties tab's
  };
  auto in = [this](const char* where) { return Expected("matter_party", where); };
  auto unite = [](std::set<int> a, const std::set<int>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  auto meet = [](const std::set<int>& a, const std::set<int>& b) {
    std::set<int> both;
    for (int key : a)
      if (b.count(key)) both.insert(key);
    return both;
  };
  auto without = [](std::set<int> a, const std::set<int>& b) {
    for (int key : b) a.erase(key);
    return a;
  };
  const Case cases[] = {
      {"or",
       {{"person_key", "14", bqOr}, {"person_key", "27", bqOr}},
       [&] { return unite(in("person_key = 14"), in("person_key = 27")); },
       false},
      {"and",
       {{"party_role", "Client", bqOr}, {"person_key", "14", bqAnd}},
       [&] { return meet(in("party_role = 'Client'"), in("person_key = 14")); },
       false},
      {"a new expression groups the rows after it",
       {{"party_role", "Counsel", bqOr}, {"person_key", "14", bqAnd | bqTerminate}, {"person_key", "27", bqOr}},
       [&] { return meet(in("party_role = 'Counsel'"), unite(in("person_key = 14"), in("person_key = 27"))); },
       false},
      {"does not match",
       {{"party_role", "Counsel", bqNot}},
       [&] { return without(readable_, in("party_role = 'Counsel'")); },
       false},
      // The row's own criterion does not count: the tab's footer SQL alone names the matters.
      {"contains no records",
       {{"person_key", "14", bqNoRecords}},
       [&] { return without(readable_, in("party_role = 'Counsel'")); },
       false,
       "select matter_key from matter_party where party_role = 'Counsel'"},
      {"filter only", {{"party_role", "Counsel", bqFilter}}, [&] { return readable_; }, true},
      {"filter and find",
       {{"party_role", "Counsel", bqFilterAndFind}},
       [&] { return in("party_role = 'Counsel'"); },
       true},
  };
  FindReadable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    TDataSectionSet& set = OpenForFind();
    if (c.footer_sql) Tab(1).SetFooterFindSQL(c.footer_sql);
    TDataGrid& parties = TabGrid(0, 1);
    TDataSetComponent& data = *parties.Dataset();
    data.SetRecordCount(static_cast<int>(c.rows.size()));
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      const Row& row = c.rows[r];
      if (row.value) data.SetAsPChar(data.GetColumnIndex(row.column), static_cast<int>(r), row.value);
      data.Server()->GetOrCreateCellInfo(-1, static_cast<int>(r))->SetQueryRowFlags(row.flags);
    }
    const int tables = TableCount();
    const std::set<int> expected = c.expected();
    EXPECT_FALSE(expected.empty());
    set.ExecuteFind();
    EXPECT_EQ(FoundMatters(), expected);
    EXPECT_EQ(!parties.GetUserFilter().empty(), c.filtered) << parties.GetUserFilter();
    EXPECT_EQ(TableCount(), tables);
  }
}

// A new user filter and Refresh Binder read the tab's rows again, though the header record is
// the one they were read for; the filter the grid has already reads nothing.
TEST_P(NotebookFindTest, AUserFilterAndRefreshBinderReadTheRowsAgainUnlessTheFilterIsTheSame) {
  Worksheet(testing_support::kMattersWorksheet, 1);
  TDataSectionSet& set = Open();
  FindMatters({3});
  set.SetTabNumber(1);
  TDataGrid& parties = *set.GetTabGrid(1);
  TDBServer& server = *set.GetHeaderGrid()->Dataset()->Server();
  const int all = PartiesOf(*set.GetHeaderGrid());
  const int clients =
      Scalar("select count(*) from matter_party where matter_key = 3 and party_role = 'Client'").ToInt();
  ASSERT_GT(clients, 0);
  ASSERT_LT(clients, all);
  ASSERT_EQ(parties.GetRecordCount(), all);
  parties.SetUserFilter("party_role = 'Client'");
  EXPECT_EQ(parties.GetRecordCount(), clients);
  server.ExecStatement("update matter_party set party_role = 'Other' where matter_key = 3 and party_role = 'Client'");
  parties.SetUserFilter(parties.GetUserFilter());
  EXPECT_EQ(parties.GetRecordCount(), clients) << "the same filter reads nothing";
  set.SetActiveSection(set.Binders().front());
  set.Binders().front()->SetActiveGrid(&parties);
  TMessage refresh{CommandMessage(cmd::RecordsRefreshBinder), 0, 0};
  set.Dispatch(refresh);
  EXPECT_EQ(parties.GetRecordCount(), 0) << "Refresh Binder reads the rows again";
  parties.ClearUserFilter();
  EXPECT_EQ(parties.GetUserFilter(), "");
  EXPECT_EQ(parties.GetRecordCount(), all);
  server.ExecStatement("update matter_party set party_role = 'Client' where matter_key = 3 and party_role = 'Other'");
}

// The boxes of Find (command 201): none for a find that found, each failure its own with the
// find's help context, and find mode again.
TEST_P(NotebookFindTest, FindShowsTheBoxOfItsOutcome) {
  struct TBox {
    std::string text;
    TMsgDlgType type;
    int help;
  };
  std::vector<TBox> boxes;
  TModalMessageHandlers handlers;
  handlers.MessageDlg = [&](const std::string& text, TMsgDlgType type, TMsgDlgButtons, int help) {
    boxes.push_back({text, type, help});
    return static_cast<int>(mrOk);
  };
  const TModalMessageHandlers before = SetModalMessageHandlers(handlers);
  struct TRestore {
    const TModalMessageHandlers& before;
    ~TRestore() { SetModalMessageHandlers(before); }
  } restore{before};

  struct Case {
    const char* name;
    std::function<void()> setup;
    const char* box;  // the start of the box's text; nullptr: none
    TMsgDlgType type;
    bool find_mode;  // afterwards
  };
  const Case cases[] = {
      {"found", [this] { Criterion(*set_->GetHeaderGrid(), "matter_key", "3"); }, nullptr, mtInformation, false},
      {"nothing found", [this] { Criterion(*set_->GetHeaderGrid(), "matter_key", "99999"); },
       "There were no records found matching your criteria.", mtInformation, true},
      {"a footer statement that fails",
       [this] {
         Tab(1).SetFooterFindSQL("select matter_key from no_such_table");
         Criterion(TabGrid(0, 1), "party_role", "Counsel");
       },
       "The find could not be performed. Error: ", mtError, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    TDataSectionSet& set = OpenForFind();
    c.setup();
    boxes.clear();
    const int tables = TableCount();
    set.RecordsFind();
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text.rfind(c.box, 0), 0u) << boxes[0].text;
      EXPECT_EQ(boxes[0].type, c.type);
      EXPECT_EQ(boxes[0].help, 89);
    } else {
      EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    }
    EXPECT_EQ(set.FindMode(), c.find_mode);
    EXPECT_EQ(TableCount(), tables);
  }
}

TEST_P(NotebookFindTest, RecordCommandsReachTheActiveGridElseTheHeader) {
  Worksheet();
  TDataSectionSet& set = Open();
  FindMatters({2, 3, 4, 6});
  TDataGrid& header = *set.GetHeaderGrid();
  set.ActivateHeaderSection();
  struct Step {
    int command;
    int record;
  };
  const Step steps[] = {{cmd::GotoLast, 3},  {cmd::GotoNext, 3},     {cmd::GotoPrevious, 2},
                        {cmd::GotoFirst, 0}, {cmd::GotoPrevious, 0}, {cmd::GotoNext, 1}};
  for (const Step& step : steps) {
    TMessage message{CommandMessage(step.command), 0, 0};
    set.Dispatch(message);
    EXPECT_EQ(header.GetCurrentRecord(), step.record) << step.command;
  }
  // A binder without an active grid passes the command to the header section.
  set.SetActiveSection(set.Binders().front());
  TMessage first{CommandMessage(cmd::GotoFirst), 0, 0};
  set.Dispatch(first);
  EXPECT_EQ(header.GetCurrentRecord(), 0);

  // Refresh on the header finds again and comes back to the record by its key.
  set.ActivateHeaderSection();
  header.SetCurrentRecord(2);
  const int key = header.GetAsInteger(header.GetColumnIndex("matter_key"), 2);
  TMessage refresh{CommandMessage(cmd::RecordsRefreshBinder), 0, 0};
  set.Dispatch(refresh);
  EXPECT_EQ(header.GetAsInteger(header.GetColumnIndex("matter_key"), header.GetCurrentRecord()), key);

  const int name = header.GetColumnIndex("matter_name");
  const char* texts[] = {"1", "", "x", "3"};
  for (int r = 0; r < 4; ++r) header.SetAsString(name, r, texts[r]);
  EXPECT_EQ(header.TotalColumnRange(name, 0, 3), 4.0);
  EXPECT_EQ(header.TotalColumnRange(name, 3, 0), 0.0);
}

TEST_P(NotebookFindTest, TheFindDialogOffEveryScreenMovesTo30And30) {
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Properties\\FindDialog", true));
    registry.WriteInteger("LastPos.x", -20000);
    registry.WriteInteger("LastPos.y", -20000);
  }
  Worksheet();
  TDataSectionSet& set = Open();
  FindMatters({2, 3});
  ShowActive();
  set.ActivateHeaderSection();
  TMessage find{CommandMessage(cmd::EditFind), 0, 0};
  set.Dispatch(find);
  TFindDialog* dialog = set.HeaderSection()->FindDialog();
  ASSERT_NE(dialog, nullptr);
  QScreen* screen = QGuiApplication::screenAt(set.mapToGlobal(QPoint(0, 0)));
  if (!screen) screen = QGuiApplication::primaryScreen();
  EXPECT_EQ(dialog->pos(), screen->geometry().topLeft() + QPoint(30, 30));
  dialog->move(screen->geometry().topLeft() + QPoint(50, 60));
  QTest::keyClick(dialog, Qt::Key_Escape);
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Properties\\FindDialog"));
  EXPECT_EQ(registry.ReadInteger("LastPos.y"), screen->geometry().top() + 60);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The key definitions a find uses: the header's link columns in the data server's names.
TFieldDefs FindKeys(TDataGrid& header) {
  TFieldDefs keys = header.GetLinkColumnDefs();
  for (int i = 0; i < keys.Count(); ++i)
    keys.Items(i).Name = header.Dataset()->Server()->HiddenColumnPrefix() + keys[i].Name;
  return keys;
}

TEST_P(NotebookFindTest, AKeyTableThatCannotBeMovedOrCombinedEndsTheFind) {
  TDataSectionSet& set = OpenForFind();
  TDataGrid& header = *set.GetHeaderGrid();
  TDBServer& h = *header.Dataset()->Server();
  TDBServer& tab = *TabGrid(0, 1).Dataset()->Server();
  const TFieldDefs keys = FindKeys(header);
  ASSERT_EQ(keys.Count(), 1);
  const int tables = TableCount();

  // The copy binds every value; the source goes in both outcomes.
  std::string source;
  tab.CreateTempTable("Src", keys, source);
  tab.ExecStatement("insert into " + source + " values (3)");
  tab.ExecStatement("insert into " + source + " values (4)");
  std::string moved = "Dst";
  ASSERT_TRUE(TDataSectionSet::MoveKeyTable(tab, h, keys, moved, source));
  EXPECT_EQ(Scalar("select count(*) from " + moved).ToInt(), 2);
  std::string taken;
  h.CreateTempTable("Taken", keys, taken);
  tab.CreateTempTable("Src", keys, source);
  std::string again = "Taken";
  EXPECT_FALSE(TDataSectionSet::MoveKeyTable(tab, h, keys, again, source)) << "the name is in use";
  h.DropTables({moved});
  EXPECT_EQ(TableCount(), tables + 1) << "only the table made here is left";

  // Two binders whose union table cannot be made: the find ends instead of finding everything.
  h.DropTables({taken});
  std::string blocker;
  h.CreateTempTable("FooterFindKeys", keys, blocker);
  Criterion(TabGrid(0, 1), "party_role", "Counsel");
  Criterion(TabGrid(1, 2), "event_text", "Hearing");
  try {
    set.ExecuteFind();
    ADD_FAILURE() << "the find went on without the binders' keys";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("FooterFindKeys"), std::string::npos) << e.what();
  }
  h.DropTables({blocker});
  EXPECT_EQ(TableCount(), tables);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Abort Find at the record limit: no box, no rows, find mode again and no key table left; the
// next find, continued at the limit, finds every match. The demo user may not read every matter,
// so some limits fall on a row the fetch rejects: the question comes there too.
TEST_P(NotebookFindTest, AFindAbortedAtTheRecordLimitShowsNoBox) {
  struct TDialogs : IRetrievalDialogs {
    TRecordLimitChoice answer = TRecordLimitChoice::AbortFind;
    int asked = 0;
    TRecordLimitChoice Ask(const TRecordLimitRequest&) override {
      ++asked;
      return answer;
    }
    void Inform(const std::string&) override {}
  } dialogs;
  std::vector<std::string> boxes;
  TModalMessageHandlers handlers;
  handlers.MessageDlg = [&](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
    boxes.push_back(text);
    return static_cast<int>(mrOk);
  };
  struct TRestore {
    IRetrievalDialogs* dialogs;
    TModalMessageHandlers handlers;
    ~TRestore() {
      SetRetrievalDialogs(dialogs);
      SetModalMessageHandlers(handlers);
    }
  } restore{SetRetrievalDialogs(&dialogs), SetModalMessageHandlers(handlers)};

  FindReadable();
  ASSERT_GT(readable_.size(), 5u);
  for (bool parties : {false, true}) {
    for (int limit = 1; limit <= 5; ++limit) {
      SCOPED_TRACE(std::string(parties ? "Parties criterion" : "no criterion") + ", limit " + std::to_string(limit));
      Reset();
      TDataSectionSet& set = OpenForFind();
      TDataGrid& header = *set.GetHeaderGrid();
      header.Dataset()->SetMaxRecords(limit);
      if (parties) Criterion(TabGrid(0, 1), "party_role", "Counsel");
      const int tables = TableCount();
      dialogs.answer = TRecordLimitChoice::AbortFind;
      dialogs.asked = 0;
      boxes.clear();
      set.RecordsFind();
      EXPECT_EQ(dialogs.asked, 1);
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      EXPECT_TRUE(header.Dataset()->Server()->Cancelled());
      EXPECT_EQ(header.GetRecordCount() - (header.Dataset()->GetRecordStatus(0) & rsPseudo ? 1 : 0), 0);
      EXPECT_TRUE(set.FindMode());
      EXPECT_EQ(TableCount(), tables);

      // The criteria are still there: Find again and continue at the limit.
      dialogs.answer = TRecordLimitChoice::ContinueFinding;
      set.RecordsFind();
      EXPECT_EQ(dialogs.asked, 2);
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      EXPECT_FALSE(set.FindMode());
      EXPECT_EQ(FoundMatters(), parties ? Expected("matter_party", "party_role = 'Counsel'") : readable_);
      EXPECT_EQ(TableCount(), tables);
    }
  }
}

}  // namespace
}  // namespace qv
