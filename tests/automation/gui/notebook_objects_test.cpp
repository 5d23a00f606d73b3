// The Notebook, Tabs, Tab, NotebookSection and Worksheet objects over the demo Matters notebook
// (header, Parties and Calendar tabs), called by name as scripts call them: on a section set in
// a plain form, and on notebook windows for what needs the window.

#include <gtest/gtest.h>

#include <QPointer>
#include <thread>

#include "automation/gui/grid_object.h"
#include "automation/gui/notebook_object.h"
#include "automation/gui/report_grid.h"
#include "automation/gui/report_notebook.h"
#include "automation/wrapper_cache.h"
#include "database/data_server/db_server.h"
#include "database/data_server/retrieval_services.h"
#include "notebook/data_explorer.h"
#include "notebook/data_section.h"
#include "platform/com/enum_variant.h"
#include "platform/com/main_thread.h"
#include "tests/automation/dispatch_calls.h"
#include "tests/notebook/notebook_fixture.h"
#include "tests/support/modal_answer.h"

namespace qv {
namespace {

using test::Call;
using test::CallId;
using test::TCall;

// Both flags together let one constant serve members that are properties and members that are
// methods, so a call such as Tab with an argument need not know which it is. A put is sent on its
// own.
constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;

// The pointer returned is borrowed from the variant, so a caller that needs it past the statement
// puts it in a ComPtr. A variant holding anything but an object gives null, which the tests check
// for or compare against.
IDispatch* Dispatch(const Variant& value) { return value.vt() == VT_DISPATCH ? value.pdispVal() : nullptr; }
std::string ClassNameOf(IDispatch* object) { return Call(object, "ClassName", kGet).result.ToString(); }
// The tab name a Tab object's description carries (",Comp=<name>)").
std::string TabNameOf(IDispatch* tab) {
  const std::string text = ClassNameOf(tab);
  const std::size_t at = text.rfind(",Comp=");
  // Six characters skip ",Comp=" and the seventh taken off the length is the closing bracket. For
  // "Tab(x,Comp=Explorer)" the size is 20 and at is 5, so the name starts at 11 and runs 20 - 5 -
  // 7 = 8 characters, "Explorer". A text without the mark gives "?", which matches no expected tab
  // name.
  return at == std::string::npos ? "?" : text.substr(at + 6, text.size() - at - 7);
}

// Opens a section set in a plain form with four matters found, and keeps the Notebook object over
// it. The tests change things through that object and check them on set_, or the other way round,
// so an object that kept its own copy of the state would be caught.
class NotebookObjectsTest : public testing_support::NotebookFixture {
protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    // A fatal failure or skip in the base SetUp returns only from that function, so it has to be
    // looked for here before anything uses the missing set-up.
    if (IsSkipped() || HasFatalFailure()) return;
    InstallNotebookAutomation();
    Worksheet();
    Open(false);
    FindMatters({2, 3, 4, 6});
    // The wrapper is asked for after InstallNotebookAutomation and after the set is open and
    // filled, so every test starts with a notebook object over live data.
    notebook_ = ObjectToDispatch(set_);
    ASSERT_TRUE(notebook_);
    parties_ = set_->GetTabIndex("Parties Tab");
    calendar_ = set_->GetTabIndex("Calendar Tab");
    // Above 0 also rules out Explorer, which is tab number 0. The report interface needs this too,
    // since GridByIndex takes 0 as the header grid.
    ASSERT_GT(parties_, 0);
    ASSERT_GT(calendar_, 0);
  }
  void TearDown() override {
    notebook_.Reset();
    ReleaseDeferredAutoObjects(true);
    NotebookFixture::TearDown();
  }
  // The interface is queried on first use and then kept in report_, so later calls in the same
  // test return the same pointer. The check is an EXPECT because the ASSERT macros cannot be used
  // in a function that returns a value.
  IQvReportNotebook& Report() {
    if (!report_) {
      EXPECT_EQ(notebook_->QueryInterface(IQvReportNotebook::kIID, report_.PutVoid()), S_OK);
    }
    return *report_;
  }

  ComPtr<IDispatch> notebook_;
  ComPtr<IQvReportNotebook> report_;
  int parties_ = -1;
  int calendar_ = -1;
};

// Each TEST_P of this fixture runs once for every backend that ConfigBackends lists.
INSTANTIATE_TEST_SUITE_P(Demo, NotebookObjectsTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(NotebookObjectsTest, TabSelectsByNumberNameOrTheCurrentTabAndTabsRefusesOtherTypes) {
  // Calendar is made current so that the case without arguments has an answer of its own, which
  // none of the cases with an argument expects.
  set_->SetTabNumber(calendar_);
  ComPtr<IDispatch> tabs(Dispatch(Call(notebook_.Get(), "Tabs", kGet).result));
  ASSERT_TRUE(tabs);
  EXPECT_EQ(Call(tabs.Get(), "Count", kGet).result.ToInt(), set_->GetTabCount());

  struct TCase {
    std::vector<Variant> args;
    std::string notebook_tab;  // what Notebook.Tab gives
    std::string tabs_tab;      // what Tabs.Tab gives ("" : refused)
  };
  // Names match whatever their case. The last row is where the two objects part: Notebook.Tab
  // takes a tab number held in a double, while Tabs.Tab refuses that type, which the empty
  // tabs_tab marks.
  const std::vector<TCase> cases = {
      {{}, "Calendar Tab", "Calendar Tab"},
      {{Variant("explorer")}, "Explorer", "Explorer"},
      {{Variant("PARTIES TAB")}, "Parties Tab", "Parties Tab"},
      {{Variant(parties_)}, "Parties Tab", "Parties Tab"},
      {{Variant(static_cast<double>(parties_))}, "Parties Tab", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.notebook_tab + " from " + std::to_string(c.args.size()) + " argument(s)");
    TCall from_notebook = Call(notebook_.Get(), "Tab", kGet, c.args);
    ASSERT_EQ(from_notebook.hr, S_OK) << from_notebook.description;
    EXPECT_EQ(TabNameOf(Dispatch(from_notebook.result)), c.notebook_tab);
    TCall from_tabs = Call(tabs.Get(), "Tab", kGet, c.args);
    if (c.tabs_tab.empty()) {
      EXPECT_NE(from_tabs.hr, S_OK);
      EXPECT_EQ(from_tabs.description, "Invalid tab specification.");
    } else {
      ASSERT_EQ(from_tabs.hr, S_OK) << from_tabs.description;
      EXPECT_EQ(TabNameOf(Dispatch(from_tabs.result)), c.tabs_tab);
    }
  }

  // A name that is no tab gives a Tab numbered -1, whose members fail in the section set.
  TCall unknown = Call(notebook_.Get(), "Tab", kGet, {Variant("NoSuchTab")});
  ASSERT_EQ(unknown.hr, S_OK) << unknown.description;
  EXPECT_FALSE(Call(Dispatch(unknown.result), "IsActive", kGet).result.ToBool());
  EXPECT_NE(Call(Dispatch(unknown.result), "Grid", kGet).hr, S_OK);
  // Looking tabs up, the unknown name included, must not select anything, so the tab set at the
  // start is still the active one.
  EXPECT_EQ(TabNameOf(Dispatch(Call(notebook_.Get(), "ActiveTab", kGet).result)), "Calendar Tab");
}

TEST_P(NotebookObjectsTest, TabNamesAreMembersOfTheNotebookHidingItsOwnMembers) {
  TCall parties = Call(notebook_.Get(), "parties tab", kGet);
  ASSERT_EQ(parties.hr, S_OK) << parties.description;
  // A tab's member id is kNotebookTabBase plus its number. Explorer is number 0 and so has the
  // base itself, and Parties has the base plus parties_, the id called directly below.
  EXPECT_EQ(test::IdOf(notebook_.Get(), "Explorer"), kNotebookTabBase);
  EXPECT_EQ(TabNameOf(Dispatch(parties.result)), "Parties Tab");
  EXPECT_EQ(Call(Dispatch(parties.result), "Caption", kGet).result.ToString(), set_->GetIndTabCaption(parties_));
  // With an argument the call goes to the Tab's member 0, which it does not have.
  EXPECT_EQ(CallId(notebook_.Get(), kNotebookTabBase + parties_, kGet, {Variant(1)}).hr, DISP_E_MEMBERNOTFOUND);

  // A tab named like a Notebook member takes the name.
  const int visible_before = test::IdOf(notebook_.Get(), "Visible");
  // This is the id of the notebook's own Visible member. The rename below hides it from lookup by
  // name only; the window tests put to Visible by this number.
  EXPECT_EQ(visible_before, 0x27);
  // The name is changed on the live set after the Notebook object was made, so the lookup that
  // follows must read the current tab names rather than a list taken earlier.
  set_->Binders().front()->TabInfo(calendar_)->Name = "Visible";
  EXPECT_EQ(test::IdOf(notebook_.Get(), "visible"), kNotebookTabBase + calendar_);
}

TEST_P(NotebookObjectsTest, TheTabEnumeratorServesTheCountAskedAndClonesWhereItIs) {
  ComPtr<IDispatch> tabs(Dispatch(Call(notebook_.Get(), "Tabs", kGet).result));
  // This is the reserved id through which a For Each loop gets its enumerator. It comes back as a
  // plain IUnknown, so IEnumVARIANT still has to be asked for.
  TCall made = CallId(tabs.Get(), DISPID_NEWENUM, kGet, {});
  ASSERT_EQ(made.hr, S_OK) << made.description;
  ComPtr<IEnumVARIANT> walk;
  ASSERT_EQ(made.result.punkVal()->QueryInterface(IEnumVARIANT::kIID, walk.PutVoid()), S_OK);

  const int count = set_->GetTabCount();
  // Two tabs are taken first and the clone then reads a third, so fewer than three would leave the
  // clone nothing to give.
  ASSERT_GE(count, 3);
  Variant two[2];
  ULONG fetched = 0;
  ASSERT_EQ(walk->Next(2, two, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(TabNameOf(Dispatch(two[0])), set_->GetIndTabName(0));
  EXPECT_EQ(TabNameOf(Dispatch(two[1])), set_->GetIndTabName(1));

  // The clone goes on from the third tab, independently of the original.
  ComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(walk->Clone(clone.Put()), S_OK);
  Variant third;
  // The fetched count may be null only when a single element is asked for.
  ASSERT_EQ(clone->Next(1, &third, nullptr), S_OK);
  EXPECT_EQ(TabNameOf(Dispatch(third)), set_->GetIndTabName(2));

  // Asked for more than are left: the rest, S_FALSE.
  std::vector<Variant> rest(static_cast<std::size_t>(count) + 2);
  EXPECT_EQ(walk->Next(static_cast<ULONG>(rest.size()), rest.data(), &fetched), S_FALSE);
  // The clone's read must not have moved the original, so count - 2 tabs are left and not count -
  // 3. With 3 tabs, 5 are asked for, 1 is fetched and the answer is S_FALSE because the request
  // was not filled.
  EXPECT_EQ(fetched, static_cast<ULONG>(count - 2));
}

TEST_P(NotebookObjectsTest, TheReportInterfaceCountsRecordsAndHandsOutGrids) {
  IQvReportNotebook& report = Report();
  // The counts start at 7, a value no check expects, so an output the call leaves unwritten fails
  // the test.
  std::int32_t count = 7, raw = 7, more = 7;
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(report.GetRealRecordCount(&count, &raw, &more, &ok), S_OK);
  EXPECT_TRUE(ok);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(raw, 4);
  // A find that ran to its end gives -1 here; one stopped at the record limit gives 1, as the next
  // test shows.
  EXPECT_EQ(more, -1);

  // The header grid is index 0 and the empty name; a tab's grid by its number or name.
  ComPtr<IDispatch> header;
  ASSERT_EQ(report.GridByName(BStr(""), header.Put()), S_OK);
  EXPECT_EQ(AutoObjectOfDispatch(header.Get()), FindWrapper(set_->GetHeaderGrid()));
  ComPtr<IDispatch> by_index, by_name;
  ASSERT_EQ(report.GridByIndex(parties_, by_index.Put()), S_OK);
  ASSERT_EQ(report.GridByName(BStr("parties tab"), by_name.Put()), S_OK);
  ASSERT_TRUE(by_index);
  // The interface pointers themselves are compared: both ways of asking must lead to the one
  // wrapper the grid already has, not to a new object for each call.
  EXPECT_EQ(by_index.Get(), by_name.Get());
  void* as_report_grid = nullptr;
  // A successful QueryInterface adds a reference, and as the result sits in a bare void pointer it
  // has to be released by hand below.
  EXPECT_EQ(by_index->QueryInterface(IQvReportGrid::kIID, &as_report_grid), S_OK);
  if (as_report_grid) static_cast<IQvReportGrid*>(as_report_grid)->Release();

  // The query text is the record link's (which names one binder only).
  ASSERT_EQ(CallId(notebook_.Get(), 0x22, kPut, {Variant(1)}).hr, S_OK);
  BStr query, id;
  ASSERT_EQ(report.get_NotebookQueryString(VARIANT_FALSE, &query), S_OK);
  TCall uri = Call(notebook_.Get(), "URI", kGet);
  ASSERT_EQ(uri.hr, S_OK) << uri.description;
  EXPECT_EQ(query.str(), Call(Dispatch(uri.result), "Query", kGet).result.ToString());
  ASSERT_EQ(report.get_NotebookID(&id), S_OK);
  EXPECT_EQ(id.str(), worksheet_->ComponentName());
  EXPECT_EQ(report.AssignQuery(BStr("anything"), 1, Variant("anything")), S_OK);

  // In query mode every count is -1.
  TCall find = Call(notebook_.Get(), "ClearToFind", DISPATCH_METHOD);
  ASSERT_EQ(find.hr, S_OK) << find.description;
  ASSERT_TRUE(set_->FindMode());
  EXPECT_EQ(Call(notebook_.Get(), "ClearToFind", DISPATCH_METHOD).description, "Already in query mode.");
  ASSERT_EQ(report.GetRealRecordCount(&count, &raw, &more, &ok), S_OK);
  EXPECT_TRUE(ok);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(raw, -1);
  EXPECT_EQ(more, -1);
}

TEST_P(NotebookObjectsTest, AFindStoppedAtTheRecordLimitCountsMoreRowsLeft) {
  // The user stops the find at the record limit, keeping the rows read so far.
  struct TDialogs : IRetrievalDialogs {
    TRecordLimitChoice Ask(const TRecordLimitRequest&) override { return TRecordLimitChoice::StopFinding; }
    void Inform(const std::string&) override {}
  } dialogs;
  // SetRetrievalDialogs returns the handler it replaces, and the destructor puts that one back
  // even when an ASSERT leaves the test early. As restore is declared after dialogs it is
  // destroyed first, so the installed handler never outlives its object.
  struct TRestore {
    IRetrievalDialogs* dialogs;
    ~TRestore() { SetRetrievalDialogs(dialogs); }
  } restore{SetRetrievalDialogs(&dialogs)};
  TDataGrid& header = *set_->GetHeaderGrid();
  // SetUp has already found all four matters, so the find has to run again for the limit of 2 to
  // stop it.
  header.Dataset()->SetMaxRecords(2);
  FindMatters({2, 3, 4, 6});
  TDBServer* server = header.Dataset()->Server();
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(server->MoreRowsLeft()) << "the limit did not stop the find";
  std::int32_t count = 0, raw = 0, more = 0;
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(Report().GetRealRecordCount(&count, &raw, &more, &ok), S_OK);
  EXPECT_TRUE(ok);
  // The count is held to what the server has read and to being under 4, without fixing how many
  // rows were read by the time the find stopped.
  EXPECT_EQ(count, server->GetRecordCount());
  EXPECT_LT(count, 4);
  EXPECT_EQ(more, 1);
}

TEST_P(NotebookObjectsTest, ATabNeverShownHasNoGridAndHidingTheCurrentTabMovesTheSelection) {
  ComPtr<IDispatch> calendar(Dispatch(Call(notebook_.Get(), "Tab", kGet, {Variant("Calendar Tab")}).result));
  // The Calendar tab has not been shown, so it has no grid yet. Reading GridModified and
  // GridExists must answer false from that state; making the grid in order to answer would change
  // what is being asked about.
  ASSERT_EQ(set_->GetTabGrid(calendar_), nullptr);
  EXPECT_FALSE(Call(calendar.Get(), "GridModified", kGet).result.ToBool());
  EXPECT_FALSE(Call(calendar.Get(), "GridExists", kGet).result.ToBool());
  EXPECT_EQ(set_->GetTabGrid(calendar_), nullptr) << "GridModified made the grid";

  ComPtr<IDispatch> parties(Dispatch(Call(notebook_.Get(), "Tab", kGet, {Variant("Parties Tab")}).result));
  ASSERT_EQ(Call(parties.Get(), "Activate", DISPATCH_METHOD).hr, S_OK);
  EXPECT_TRUE(Call(parties.Get(), "IsActive", kGet).result.ToBool());
  EXPECT_TRUE(Call(parties.Get(), "GridExists", kGet).result.ToBool());
  ASSERT_EQ(Call(parties.Get(), "Hide", DISPATCH_METHOD).hr, S_OK);
  EXPECT_FALSE(Call(parties.Get(), "Visible", kGet).result.ToBool());
  // IsActive is checked against the set's own tab number, so the test holds whichever tab the
  // selection moved to.
  EXPECT_EQ(Call(parties.Get(), "IsActive", kGet).result.ToBool(), set_->GetTabNumber() == parties_);
  // 0x12 is the tab's hint, and the put has to reach the section set itself.
  ASSERT_EQ(CallId(parties.Get(), 0x12, kPut, {Variant("The parties of the matter")}).hr, S_OK);
  EXPECT_EQ(set_->GetTabHint(parties_), "The parties of the matter");
}

TEST_P(NotebookObjectsTest, BindersOpenAndCloseAndASectionClosesThroughItsMessage) {
  ASSERT_EQ(set_->GetBinderCount(), 2);
  TCall opened = Call(notebook_.Get(), "NewBinder", DISPATCH_METHOD);
  ASSERT_EQ(opened.hr, S_OK) << opened.description;
  EXPECT_EQ(Call(notebook_.Get(), "BinderCount", kGet).result.ToInt(), 3);
  ComPtr<IDispatch> section(Dispatch(opened.result));
  ASSERT_TRUE(section);
  EXPECT_EQ(ClassNameOf(section.Get()).rfind("NotebookSection(", 0), 0u) << ClassNameOf(section.Get());
  // The objects behind the two dispatch pointers are compared, which shows that the section leads
  // back to this very notebook.
  EXPECT_EQ(AutoObjectOfDispatch(Dispatch(Call(section.Get(), "Notebook", kGet).result)),
            AutoObjectOfDispatch(notebook_.Get()));

  ASSERT_EQ(Call(section.Get(), "Close", DISPATCH_METHOD).hr, S_OK);
  EXPECT_EQ(set_->GetBinderCount(), 3) << "the close waits for its message";
  // The close was only queued, which lets the Close call return before its section is destroyed.
  // Handling the events here carries it out.
  testing_support::FlushEvents();
  EXPECT_EQ(set_->GetBinderCount(), 2);
  // The closed section's object stays, cut loose from it.
  EXPECT_NE(Call(section.Get(), "Notebook", kGet).hr, S_OK);

  EXPECT_EQ(Call(notebook_.Get(), "CloseBinder", DISPATCH_METHOD, {Variant(0)}).description,
            "You can not close the header section.");
  // Number 0 is the header, so binders count from 1 and 2 is the last of the two open.
  ASSERT_EQ(Call(notebook_.Get(), "CloseBinder", DISPATCH_METHOD, {Variant(2)}).hr, S_OK);
  EXPECT_EQ(set_->GetBinderCount(), 1);
  // Putting a larger count opens binders to reach it, here from 1 to 2.
  ASSERT_EQ(CallId(notebook_.Get(), 0x22, kPut, {Variant(2)}).hr, S_OK);
  EXPECT_EQ(set_->GetBinderCount(), 2);
}

TEST_P(NotebookObjectsTest, AGridHandsOutItsTabAndNotebook) {
  // GetTabByNumber has to give a grid although this test never activates the tab, whereas
  // GetTabGrid answers null for a tab never shown.
  TDataGrid* parties = set_->GetTabByNumber(parties_);
  ASSERT_NE(parties, nullptr);
  ComPtr<IDispatch> grid = ObjectToDispatch(parties);
  TCall tab = Call(grid.Get(), "Tab", kGet);
  ASSERT_EQ(tab.hr, S_OK) << tab.description;
  EXPECT_EQ(TabNameOf(Dispatch(tab.result)), "Parties Tab");
  TCall header_tab = Call(ObjectToDispatch(set_->GetHeaderGrid()).Get(), "Tab", kGet);
  ASSERT_EQ(header_tab.hr, S_OK) << header_tab.description;
  // The header grid belongs to no tab, and that is not an error: the call succeeds and hands back
  // no object.
  EXPECT_EQ(Dispatch(header_tab.result), nullptr);

  for (TDataGrid* each : {parties, set_->GetHeaderGrid()}) {
    SCOPED_TRACE(each->GridName());
    ComPtr<IQvReportGrid> report;
    ASSERT_EQ(ObjectToDispatch(each)->QueryInterface(IQvReportGrid::kIID, report.PutVoid()), S_OK);
    BStr name;
    ASSERT_EQ(report->get_tabName(&name), S_OK);
    EXPECT_EQ(name.str(), each == parties ? set_->GetIndTabCaption(parties_) : std::string());
    ComPtr<IDispatch> notebook;
    ASSERT_EQ(report->get_ReportNotebook(notebook.Put()), S_OK);
    EXPECT_EQ(AutoObjectOfDispatch(notebook.Get()), AutoObjectOfDispatch(notebook_.Get()));
  }
}

TEST_P(NotebookObjectsTest, TheReportEnginesThreadWalksTheNotebookOnTheMainThread) {
  // The forwarder is made here on the main thread, and the engine thread calls the notebook
  // through nothing else.
  ComPtr<IQvReportNotebook> forwarder = MakeMainThreadReportNotebook(&Report());
  TDataGrid& header = *set_->GetHeaderGrid();
  header.SetCurrentRecord(0);
  HRESULT grid_hr = E_FAIL, next_hr = E_FAIL;
  bool got_grid = false;
  TMainThreadWait wait;
  std::thread engine([&] {
    ComPtr<IDispatch> grid;
    grid_hr = forwarder->GridByIndex(parties_, grid.Put());
    got_grid = grid != nullptr;
    // The grid is let go inside the thread, before Next and before Finish, so its release also
    // happens while the main thread is still waiting to serve calls.
    grid.Reset();
    next_hr = forwarder->Next();
    wait.Finish();
  });
  // The main thread has to be in this wait while the engine works, since the forwarded calls run
  // on it. Joining straight away would leave both threads waiting for each other. After the join
  // the results can be read without a lock.
  wait.Wait();
  engine.join();
  EXPECT_EQ(grid_hr, S_OK);
  EXPECT_TRUE(got_grid);
  EXPECT_EQ(next_hr, S_OK);
  // Next moves the header grid itself, from record 0 to 1, and not some cursor private to the
  // report.
  EXPECT_EQ(header.GetCurrentRecord(), 1);
}

TEST_P(NotebookObjectsTest, ANotebookOrTabHeldAfterItsSetWentFailsClearly) {
  ComPtr<IDispatch> tab(Dispatch(Call(notebook_.Get(), "Tab", kGet, {Variant("Parties Tab")}).result));
  ComPtr<IDispatch> tabs(Dispatch(Call(notebook_.Get(), "Tabs", kGet).result));
  // set_ is emptied before the delete runs, so TearDown does not find a pointer to a destroyed
  // set. The three objects were fetched beforehand and outlive it, and each must report the loss
  // with the same message.
  delete std::exchange(set_, nullptr);
  const std::pair<IDispatch*, const char*> calls[] = {
      {notebook_.Get(), "Tab"}, {tab.Get(), "Caption"}, {tabs.Get(), "Count"}};
  for (const auto& [held, member] : calls) {
    TCall call = Call(held, member, kGet);
    EXPECT_NE(call.hr, S_OK) << member;
    EXPECT_EQ(call.description, "Missing Data Section Set") << member;
  }
}

TEST_P(NotebookObjectsTest, ScriptsReachTabsByNameThroughTheNotebookTheyAreHanded) {
  TDataGrid& header = *set_->GetHeaderGrid();
  // Tab names that are names a script can write stand for their tabs.
  set_->Binders().front()->TabInfo(parties_)->Name = "Parties";
  set_->Binders().front()->TabInfo(calendar_)->Name = "Calendar";
  struct TCase {
    const char* code;
    std::string result;
  };
  // @1 is the first entry of call.args, the notebook. The cases reach a tab as a member, through
  // Tab with a name in another case, through Tabs, and by activating it and reading ActiveTab
  // back.
  const TCase cases[] = {
      {"Result := @1.Parties.Caption", set_->GetIndTabCaption(parties_)},
      {"Result := @1.Tab('calendar').Caption", set_->GetIndTabCaption(calendar_)},
      {"Result := @1.Tabs.Count", std::to_string(set_->GetTabCount())},
      {"begin @1.Calendar.Activate; Result := @1.ActiveTab.Caption end", set_->GetIndTabCaption(calendar_)},
  };
  for (const TCase& c : cases) {
    TScriptCall call;
    call.self = header.GridComponent();
    call.event_name = "NotebookScript";
    call.grid = &header;
    call.sender = &header;
    call.script_name = "notebook script";
    Variant result;
    call.result = &result;
    call.args.push_back(Variant(notebook_.Get()));
    environment_->ExecuteCode(c.code, call);
    // A script that set no result counts as empty text, so its failure shows as a mismatch beside
    // its code.
    EXPECT_EQ(result.IsEmpty() ? std::string() : result.ToString(), c.result) << c.code;
  }
}

// ---------------------------------------------------------------- notebook windows

class NotebookWindowObjectsTest : public testing_support::NotebookWindowsFixture {
protected:
  void SetUp() override {
    NotebookWindowsFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallNotebookAutomation();
  }
  void TearDown() override {
    ReleaseDeferredAutoObjects(true);
    NotebookWindowsFixture::TearDown();
  }
  TWorksheet* OpenMatters() {
    TWorksheet* window = TWorksheet::CreateNormal(Session(), testing_support::kMattersWorksheet, 0);
    EXPECT_NE(window, nullptr);
    // Work queued by the opening is finished here, so the tests start from a settled window.
    testing_support::FlushEvents();
    return window;
  }
};

INSTANTIATE_TEST_SUITE_P(Demo, NotebookWindowObjectsTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(NotebookWindowObjectsTest, TheWindowsObjectIsAWorksheetAndItsComponentGivesTheNotebook) {
  // A QPointer turns null when the window is destroyed, which lets the end of the test ask whether
  // it is gone without touching a dead object.
  QPointer<TWorksheet> window = OpenMatters();
  ASSERT_TRUE(window);
  ComPtr<IDispatch> worksheet = ObjectToDispatch(window.data());
  EXPECT_EQ(AutoObjectOfDispatch(worksheet.Get()), window->AutomationObject());
  const std::string name = window->WorksheetComponent()->ComponentName();
  EXPECT_EQ(ClassNameOf(worksheet.Get()).rfind("Worksheet("), 0u) << ClassNameOf(worksheet.Get());
  EXPECT_NE(ClassNameOf(worksheet.Get()).find(",Comp=" + name + ")"), std::string::npos);

  // The component with its notebook open is handed out as that notebook.
  ComPtr<IDispatch> notebook = NotebookOfWindow(*window);
  EXPECT_EQ(ObjectToDispatch(window->WorksheetComponent()).Get(), notebook.Get());
  EXPECT_NE(ClassNameOf(notebook.Get()).find(",Worksheet=" + name + ")"), std::string::npos);
  TCall alias = Call(notebook.Get(), "Worksheet", kGet);
  ASSERT_EQ(alias.hr, S_OK) << alias.description;
  EXPECT_EQ(AutoObjectOfDispatch(Dispatch(alias.result)), window->AutomationObject());
  // Worksheet.Notebook is a new Notebook object over the same set.
  TCall fresh = Call(worksheet.Get(), "Notebook", kGet);
  ASSERT_EQ(fresh.hr, S_OK) << fresh.description;
  EXPECT_NE(AutoObjectOfDispatch(Dispatch(fresh.result)), AutoObjectOfDispatch(notebook.Get()));
  EXPECT_EQ(AutoObjectOfDispatch(Dispatch(fresh.result))->Object(), window->SectionSet());

  // Close closes it as a user would.
  fresh = {};
  alias = {};
  notebook.Reset();
  ASSERT_EQ(Call(worksheet.Get(), "Close", DISPATCH_METHOD).hr, S_OK);
  worksheet.Reset();
  ReleaseDeferredAutoObjects(true);
  testing_support::FlushEvents();
  EXPECT_TRUE(window.isNull());
}

TEST_P(NotebookWindowObjectsTest, HidingANotebookLeavesItsLifeToTheScriptThatHoldsIt) {
  QPointer<TWorksheet> window = OpenMatters();
  ASSERT_TRUE(window);
  ComPtr<IDispatch> notebook = NotebookOfWindow(*window);
  EXPECT_TRUE(Call(notebook.Get(), "Visible", kGet).result.ToBool());

  ASSERT_EQ(CallId(notebook.Get(), 0x27, kPut, {Variant(false)}).hr, S_OK);
  EXPECT_FALSE(Call(notebook.Get(), "Visible", kGet).result.ToBool());
  // A visible window holds a reference to itself. Hiding gives that up, which leaves the script's
  // notebook as the holder, and showing it again takes the reference back.
  EXPECT_FALSE(window->HasSelfReference());
  // Deferred releases and queued events are both run while the notebook is held, so that a
  // deletion merely waiting its turn would show up here.
  ReleaseDeferredAutoObjects(true);
  testing_support::FlushEvents();
  ASSERT_TRUE(window) << "the script still holds the notebook";
  EXPECT_TRUE(window->isHidden());

  TCall shown = CallId(notebook.Get(), 0x27, kPut, {Variant(true)});
  ASSERT_EQ(shown.hr, S_OK) << shown.description;
  EXPECT_TRUE(window->HasSelfReference());
  EXPECT_TRUE(Call(notebook.Get(), "Visible", kGet).result.ToBool());

  // Hidden again and let go: the window goes with the script's reference.
  ASSERT_EQ(CallId(notebook.Get(), 0x27, kPut, {Variant(false)}).hr, S_OK);
  notebook.Reset();
  ReleaseDeferredAutoObjects(true);
  testing_support::FlushEvents();
  EXPECT_TRUE(window.isNull());
}

TEST_P(NotebookWindowObjectsTest, AScriptDrivingAHiddenNotebookRefreshesItsExplorerWhenItSaysSo) {
  QPointer<TWorksheet> window = TWorksheet::CreateFind(Session(), testing_support::kMattersWorksheet, 0);
  ASSERT_TRUE(window);
  TDataSectionSet& set = *window->SectionSet();
  ASSERT_FALSE(set.Binders().empty());
  TDataExplorer& explorer = *set.Binders().front()->Explorer();
  const auto roots = [&explorer] {
    std::vector<std::string> texts;
    for (int i = 0; i < explorer.Tree()->topLevelItemCount(); ++i)
      texts.push_back(explorer.Tree()->topLevelItem(i)->text(0).toStdString());
    return texts;
  };
  const std::vector<std::string> open_matter{"Parties", "Calendar", "Documents"};
  const std::vector<std::string> closed_matter{"Parties"};
  // The flush runs the binder refresh at once, so roots() can be compared straight after the call.
  const auto find = [&set](int matter) {
    set.SetHeaderObjectKey(matter, 0);
    set.FlushBinderRefresh();
  };
  find(2);
  ASSERT_EQ(roots(), open_matter);

  // Hidden, the notebook is the script's: a new header record leaves the explorer alone until
  // the script asks for it.
  ComPtr<IDispatch> notebook = NotebookOfWindow(*window);
  ASSERT_EQ(CallId(notebook.Get(), 0x27, kPut, {Variant(false)}).hr, S_OK);
  find(3);
  EXPECT_EQ(roots(), open_matter) << "still matter 2";
  TCall configured = Call(notebook.Get(), "ConfigureExplorer", DISPATCH_METHOD);
  ASSERT_EQ(configured.hr, S_OK) << configured.description;
  EXPECT_EQ(roots(), closed_matter) << "matter 3 is closed";

  // Shown again, the explorer follows the header record by itself.
  ASSERT_EQ(CallId(notebook.Get(), 0x27, kPut, {Variant(true)}).hr, S_OK);
  // The tree shows matter 3's single root at this point, so the three roots of matter 2 can only
  // come from the refresh this find sets off.
  find(2);
  EXPECT_EQ(roots(), open_matter);
}

TEST_P(NotebookWindowObjectsTest, ShowModalAnswersTheDialogsResultAndAModalNotebookKeepsItsVisibility) {
  QPointer<TWorksheet> window = TWorksheet::CreateNormal(Session(), testing_support::kMattersWorksheet, 2);
  ASSERT_TRUE(window);
  ComPtr<IDispatch> worksheet = ObjectToDispatch(window.data());
  ComPtr<IDispatch> notebook = NotebookOfWindow(*window);
  std::string refused;
  // The answer has to be set up first because ShowModal does not return until the dialog ends. The
  // callback tries to hide the notebook while it is modal and keeps the error text, which is read
  // once ShowModal is back.
  testing_support::AnswerNextModal(
      {"OKButton", [&](QWidget*) { refused = CallId(notebook.Get(), 0x27, kPut, {Variant(false)}).description; }});
  TCall shown = Call(worksheet.Get(), "ShowModal", DISPATCH_METHOD);
  ASSERT_EQ(shown.hr, S_OK) << shown.description;
  EXPECT_TRUE(shown.result.ToBool());
  EXPECT_EQ(refused, "Can't change the visibility of a modal notebook");
}

}  // namespace
}  // namespace qv
