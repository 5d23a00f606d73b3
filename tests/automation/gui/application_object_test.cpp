// The Application object of a logged-in session on the demo configuration: notebooks opened
// with saved searches applied as criteria, its Notebooks collection, the report engine's
// notebook list, called by name as scripts and clients call them.

#include "automation/gui/application_object.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "automation/auto_object.h"
#include "automation/automation_unit.h"
#include "automation/column_object.h"
#include "automation/gui/grid_object.h"
#include "automation/gui/notebook_object.h"
#include "automation/gui/report_application.h"
#include "automation/gui/report_grid.h"
#include "automation/gui/report_notebook.h"
#include "automation/report_column.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "config/ovra_proc.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "database/connection/qv_database.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "grids/data_grid.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_windows.h"
#include "notebook/worksheet.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/com/main_thread.h"
#include "platform/messages/messages.h"
#include "platform/rtl/text.h"
#include "script/engine/type_lib_list.h"
#include "script/ovra/ovra_host_unit.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"
#include "tests/automation/dispatch_calls.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/database/data_server/error_capture.h"
#include "tests/notebook/configured_properties.h"
#include "tests/notebook/notebook_fixture.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

using test::Call;
using test::TCall;

// Both flags together let one call by name reach a member whether it is a property or a function,
// as script clients ask when they can't tell which it is.
constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;
// The key of the notebook whose name is Matters. The tests use key and name in turn, since the
// members accept either.
constexpr int kMatters = 1100;

// A report library that starts its engine without doing anything.
class TFakeLibrary : public IReportingLibrary {
public:
  bool Loaded() const override { return true; }
  bool ReportingAvailable() override { return true; }
  void InitReportingEngine(TQvConfiguration&) override { ++starts; }
  // Answers with its input, so a test can tell that the options reached the library and that the
  // answer came back unchanged.
  std::string GenerateDesign(const std::string& options, IDispatch*) override { return "design of " + options; }
  int starts = 0;
};

class ApplicationObjectTest : public testing_support::ConfiguredProperties<testing_support::MainWindowFixture> {
protected:
  bool Desktop() const override { return true; }
  // Installed before SetUp looks for the Application object. The library is handed over as a plain
  // pointer to a member of this fixture, so UninstallMore has to take it back before the fixture
  // goes.
  void InstallMore() override {
    InstallNotebookAutomation();  // with the grid objects
    InstallApplicationAutomation();
    StartOvraHostUnit();
    InstallProgramTypeLib();
    SetProcessReportingLibrary(&library_);
  }
  // Releases of automation objects can be postponed. Once the windows are closed the waiting ones
  // are carried out here, before UninstallMore takes the services away.
  void WindowsClosed() override { ReleaseDeferredAutoObjects(true); }
  void UninstallMore() override {
    SetProcessReportingLibrary(nullptr);
    InstallOwnTypeLib({});
    // Started host units count: one left started keeps its host object for the later cases.
    StopOvraHostUnit();
  }
  // When the base skipped or failed there may be no window to ask, so this stops before touching
  // it. app_ is borrowed from the session's configuration and is not released by the fixture.
  void SetUp() override {
    ConfiguredProperties::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    TQvAppConfig* config = AppConfigOf(*window_->Configuration());
    ASSERT_NE(config, nullptr);
    app_ = config->GetApplication();
    ASSERT_NE(app_, nullptr);
  }

  // Goes by way of IAutoObject to get one definite IDispatch pointer. The Notebooks test compares
  // the collection's Application with it by address, so the route matters.
  IDispatch* App() const { return static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(app_)); }
  // Gives an empty pointer when the call answers no object; a caller that goes on to use the
  // collection for long checks it first.
  ComPtr<IDispatch> Notebooks() {
    TCall got = Call(App(), "Notebooks", kGet);
    EXPECT_EQ(got.hr, S_OK) << got.description;
    return ComPtr<IDispatch>(got.result.vt() == VT_DISPATCH ? got.result.pdispVal() : nullptr);
  }
  // Borrowed, without a reference of its own: the pointer is good only as long as the Variant it
  // came from. Anything that is not an object, an empty answer included, becomes null, which the
  // tests use as "nothing found".
  static IDispatch* Dispatch(const Variant& value) { return value.vt() == VT_DISPATCH ? value.pdispVal() : nullptr; }
  // The temporary reference ends on return, so this is for comparing addresses and for calls while
  // the window keeps its object.
  static IDispatch* Of(TWorksheet* window) { return NotebookDispatch(window).Get(); }
  TDataGrid& Header(TWorksheet& window) { return *window.SectionSet()->GetHeaderGrid(); }

  TQvApplication* app_ = nullptr;
  TFakeLibrary library_;
};

INSTANTIATE_TEST_SUITE_P(Demo, ApplicationObjectTest, ::testing::ValuesIn(testing_support::MainWindowCases()),
                         testing_support::MainWindowName);

TEST_P(ApplicationObjectTest, ASavedSearchBecomesCriteriaOfTheHeaderAndTabGrids) {
  // Two header criteria, the second on query row 2 (rows are added up to it), and one of the
  // Parties tab, which opens a binder for it.
  TWorksheet& window = app_->OpenNotebookWithQuery(Variant(kMatters), 0, false, true,
                                                   "matter_key=2,matter_key[2]=4,Parties Tab.party_role=Client");
  TDataGrid& header = Header(window);
  ASSERT_TRUE(window.SectionSet()->FindMode());
  // Rows count from 0, so a criterion for [2] needs rows 0, 1 and 2. A criterion without brackets
  // goes to row 0, and row 1 stays blank.
  ASSERT_EQ(header.Dataset()->GetRecordCount(), 3);
  const int key = header.GetColumnIndex("matter_key");
  EXPECT_EQ(header.GetCellText(key, 0), "2");
  EXPECT_EQ(header.GetCellText(key, 2), "4");
  // The criterion with the tab's name in front can only be placed once that tab has a binder, so
  // the search opens one.
  ASSERT_GE(window.SectionSet()->GetBinderCount(), 1);

  // The find then finds the two matters the criteria name.
  window.SectionSet()->RecordsFind();
  EXPECT_EQ(header.GetRecordCount(), 2) << ::testing::PrintToString(boxes_);
}

TEST_P(ApplicationObjectTest, ShowNotebookRunsTheFindAndHostileValuesStayCriteria) {
  // Counted before the searches run, to compare with the count after them.
  const int matters = Scalar("select count(*) from matter").ToInt();
  TCall shown = Call(App(), "ShowNotebook", DISPATCH_METHOD, {Variant("Matters"), Variant(), Variant("matter_key=6")});
  ASSERT_EQ(shown.hr, S_OK) << shown.description;
  ASSERT_EQ(OpenNotebooks().size(), 1u);
  // The caller gets the object of the very notebook that was opened, not a new object for it.
  EXPECT_EQ(Dispatch(shown.result), Of(OpenNotebooks().back()));
  EXPECT_EQ(Header(*OpenNotebooks().back()).GetRecordCount(), 1);

  // A value from outside is a value to compare with, whatever it holds.
  const char* hostile[] = {"matter_name=\"O'Brien\"", "matter_name=\"x' or 1=1 --\"",
                           "matter_name=\"x'; drop table matter; --\""};
  for (const char* query : hostile) {
    SCOPED_TRACE(query);
    TCall call = Call(App(), "ShowNotebook", DISPATCH_METHOD, {Variant(kMatters), Variant(), Variant(query)});
    EXPECT_EQ(call.hr, S_OK) << call.description;
    EXPECT_EQ(Header(*OpenNotebooks().back()).GetRecordCount(), 0) << "nothing matches the text";
  }
  EXPECT_EQ(Scalar("select count(*) from matter").ToInt(), matters) << "the table is there with its rows";
}

TEST_P(ApplicationObjectTest, AFailingSearchClosesTheNotebookItOpenedWithItsText) {
  struct Case {
    Variant key;
    const char* query;
    const char* text;
  };
  // The first two rows fail alike and show that the message repeats the notebook as the caller
  // gave it, 1100 or Matters. Next come an unknown column in the header and one in a tab that
  // exists. The last two fail on the notebook itself: a fraction is neither key nor name, and the
  // name is not known.
  const Case cases[] = {
      {Variant(kMatters), "Nope Tab.party_role=x",
       "Invalid Search Criteria: Nope Tab.party_role not valid for this notebook 1100"},
      {Variant("Matters"), "Nope.party_role=x",
       "Invalid Search Criteria: Nope.party_role not valid for this notebook Matters"},
      {Variant(kMatters), "no_column=1", "Unable to find column no_column for searching"},
      {Variant(kMatters), "Parties Tab.no_column=1", "Unable to find column no_column"},
      {Variant(1.5), "", "Invalid argument type for componentKey in New function."},
      {Variant("NoSuchNotebook"), "", "Invalid component name NoSuchNotebook"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    TCall call = Call(App(), "ShowNotebook", DISPATCH_METHOD, {c.key, Variant(), Variant(c.query)});
    EXPECT_NE(call.hr, S_OK);
    EXPECT_EQ(call.description, c.text);
    // Closing a window is finished by the event loop, so events are served before counting. The
    // check inside the loop also makes sure that the next case starts with no notebook open.
    testing_support::FlushEvents();
    EXPECT_TRUE(OpenNotebooks().empty()) << "the window opened for the search is closed again";
  }
}

TEST_P(ApplicationObjectTest, RecordLinksOpenTheirNotebookWithTheirSearch) {
  // EncodeURI answers an object, and its URI property holds the link as text.
  TCall encoded = Call(App(), "EncodeURI", DISPATCH_METHOD, {Variant(kMatters), Variant(), Variant("matter_key=3")});
  ASSERT_EQ(encoded.hr, S_OK) << encoded.description;
  TCall uri = Call(Dispatch(encoded.result), "URI", kGet);
  ASSERT_EQ(uri.hr, S_OK);
  // Text and object both open it.
  for (const Variant& link : {uri.result, encoded.result}) {
    // The newest notebook is the last in the list. Each form of the link opens one with the single
    // matter that was searched for. A number is neither form and has to fail.
    const TCall executed = Call(App(), "ExecuteURI", DISPATCH_METHOD, {link});
    ASSERT_EQ(executed.hr, S_OK) << executed.description << " " << uri.result.ToString();
    EXPECT_EQ(Header(*OpenNotebooks().back()).GetRecordCount(), 1);
  }
  EXPECT_NE(Call(App(), "ExecuteURI", DISPATCH_METHOD, {Variant(3)}).hr, S_OK);
}

TEST_P(ApplicationObjectTest, NotebooksListsCountsWalksAndFindsTheOpenNotebooks) {
  ComPtr<IDispatch> notebooks = Notebooks();
  ASSERT_TRUE(notebooks);
  // All three show the same matters notebook, so name and key fit each of them and only the index
  // can tell them apart.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Call(notebooks.Get(), "New", DISPATCH_METHOD, {Variant(kMatters)}).hr, S_OK);
  const std::vector<TWorksheet*> open = OpenNotebooks();
  ASSERT_EQ(open.size(), 3u);
  EXPECT_EQ(Call(notebooks.Get(), "Count", kGet).result.ToInt(), 3);

  struct Case {
    std::vector<Variant> args;
    IDispatch* expected;
  };
  // The index counts from 0 among the notebooks that pass the second argument, which may be the
  // name in any case, the key as text or the key as number. A key that no open notebook has, or an
  // index past the last one, gives no object.
  const Case cases[] = {
      {{Variant(1)}, Of(open[1])},
      {{Variant(0), Variant("MATTERS")}, Of(open[0])},
      {{Variant(2), Variant("1100")}, Of(open[2])},
      {{Variant(1), Variant(kMatters)}, Of(open[1])},
      {{Variant(0), Variant(512)}, nullptr},
      {{Variant(3)}, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(Dispatch(Call(notebooks.Get(), "Item", kGet, c.args).result), c.expected);
  // Negative ids are places counted from 1: -1 is the first open notebook, so -4 would be the
  // fourth of three and finds nothing. Other ids are the section set's own, passed as a 32-bit
  // integer.
  EXPECT_EQ(Dispatch(Call(notebooks.Get(), "NotebookByID", kGet, {Variant(-1)}).result), Of(open[0]));
  EXPECT_EQ(Dispatch(Call(notebooks.Get(), "NotebookByID", kGet, {Variant(-4)}).result), nullptr);
  const auto id = static_cast<std::int32_t>(open[2]->SectionSet()->UniqueID());
  EXPECT_EQ(Dispatch(Call(notebooks.Get(), "NotebookByID", kGet, {Variant(id)}).result), Of(open[2]));
  EXPECT_EQ(Dispatch(Call(notebooks.Get(), "Application", kGet).result), App());

  // For-each: one Next may ask for several items and gets as many as there are.
  TCall walk = Call(notebooks.Get(), "_NewEnum", kGet);
  ASSERT_EQ(walk.hr, S_OK) << walk.description;
  ComPtr<IEnumVARIANT> items;
  ASSERT_EQ(walk.result.punkVal()->QueryInterface(IEnumVARIANT::kIID, items.PutVoid()), S_OK);
  // Four places although three notebooks are open: the second call asks for two again, starting at
  // got + 2, and must have room for both. It fills one and says with S_FALSE that there are no
  // more.
  Variant got[4];
  ULONG fetched = 0;
  EXPECT_EQ(items->Next(2, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(items->Next(2, got + 2, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Dispatch(got[i]), Of(open[static_cast<std::size_t>(i)]));
}

TEST_P(ApplicationObjectTest, ANotebookOpenedInModeTwoLivesAsLongAsTheCallersReference) {
  ComPtr<IDispatch> notebooks = Notebooks();
  // A QPointer becomes null by itself when the window is destroyed, so it can be tested afterwards
  // without touching freed memory.
  QPointer<TWorksheet> window;
  {
    // The result in `made` is the caller's reference. The block around it ends that reference at a
    // known place, between the two checks.
    TCall made = Call(notebooks.Get(), "New", DISPATCH_METHOD, {Variant(kMatters), Variant(2)});
    ASSERT_EQ(made.hr, S_OK) << made.description;
    ASSERT_EQ(OpenNotebooks().size(), 1u);
    window = OpenNotebooks().front();
    // Carries out postponed releases while the reference is still held, to show that this alone
    // does not close the window.
    ReleaseDeferredAutoObjects(true);
    testing_support::FlushEvents();
    EXPECT_TRUE(window) << "the caller still holds it";
  }
  // The last release may itself be postponed, so it is carried out first; the events served after
  // it then finish the window's closing. In the other order the window could still be there at the
  // check.
  ReleaseDeferredAutoObjects(true);
  testing_support::FlushEvents();
  EXPECT_FALSE(window) << "the last reference went";
}

TEST_P(ApplicationObjectTest, GetNotebookTakesListedNotebooksByWholeKeyOrByName) {
  // Before StartReporting nothing is listed.
  EXPECT_THROW(
      {
        try {
          app_->GetNotebook("Matters", 1, "", 0x10);
        } catch (const std::exception& e) {
          EXPECT_STREQ(e.what(), "StartReporting has not been called");
          throw;
        }
      },
      std::exception);
  app_->StartReporting();
  EXPECT_EQ(library_.starts, 1);

  TWorksheet* listed = app_->GetNotebook("Matters", 1, "matter_key=2", 0x10);
  ASSERT_NE(listed, nullptr);
  EXPECT_TRUE(listed->SectionSet()->FindMode()) << "0x10: opened without a find";
  // By name alone (0x10, no query) the listed notebook is taken without a find.
  EXPECT_EQ(app_->GetNotebook("Matters", 1, "", 0x10), listed);
  EXPECT_TRUE(listed->SectionSet()->FindMode());
  // The whole key with a find: the same notebook, found now.
  EXPECT_EQ(app_->GetNotebook("Matters", 1, "matter_key=2", 0), listed);
  EXPECT_FALSE(listed->SectionSet()->FindMode());
  EXPECT_EQ(Header(*listed).GetRecordCount(), 1);
  // A name that is only the start of a listed one is not that notebook.
  EXPECT_THROW(app_->GetNotebook("Matter", 1, "", 0x10), std::exception);
  // All the calls above shared one window, and the refused name did not leave another one behind.
  EXPECT_EQ(OpenNotebooks().size(), 1u);

  app_->StopReporting();
  EXPECT_FALSE(app_->Reporting());
}

TEST_P(ApplicationObjectTest, GetNotebookOffersTheActiveNotebookAndAnswersFromOtherThreads) {
  ASSERT_EQ(Call(Notebooks().Get(), "New", DISPATCH_METHOD, {Variant(kMatters)}).hr, S_OK);
  TWorksheet* active = OpenNotebooks().front();
  app_->StartReporting();
  // The answer the test gives to the box. Here the second argument is 0 and the question about the
  // active notebook is asked; the name matches although it is written in small letters.
  answer_ = mrYes;
  EXPECT_EQ(app_->GetNotebook("matters", 0, "", 0x10), active);
  EXPECT_EQ(boxes_, std::vector<std::string>{"Would you like to run the report on the active notebook?"});
  // Saying yes sets this flag and StopReporting clears it, so that the next report doesn't take
  // the active notebook unasked.
  EXPECT_TRUE(app_->ReportOnActiveNotebook());
  app_->StopReporting();
  EXPECT_FALSE(app_->ReportOnActiveNotebook());

  // The report engine's thread: its call runs on the main thread while this one waits.
  ComPtr<report::IQvReportApplication> reporting = MainThreadReportApplication(*app_);
  ASSERT_TRUE(reporting);
  // The one variable both threads use at the same time, hence atomic. The results are plain
  // variables: the engine's thread writes them and this thread reads them only after join.
  std::atomic<bool> done{false};
  HRESULT started = E_FAIL;
  HRESULT got = E_FAIL;
  IDispatch* notebook = nullptr;
  // The calls are carried out on the main thread, so this thread has to go on serving events until
  // `done`. Joining at once would leave both waiting, the engine for an answer and the main thread
  // for the engine.
  std::thread engine([&] {
    VARIANT_BOOL ok = VARIANT_FALSE;
    started = reporting->StartReporting(&ok);
    got = reporting->GetNotebook(BStr("Matters"), 1, BStr("matter_key=4"), 0, &notebook);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  engine.join();
  EXPECT_EQ(started, S_OK);
  ASSERT_EQ(got, S_OK);
  ASSERT_NE(notebook, nullptr);
  // The active notebook from the start of the test and a new one for matter 4.
  EXPECT_EQ(OpenNotebooks().size(), 2u);
  // The notebook came back through a plain pointer with a reference that belongs to the caller, so
  // it is released by hand.
  notebook->Release();
  app_->FinishReporting();
}

TEST_P(ApplicationObjectTest, EveryHopOfTheReportModelReachesAnotherThreadForwarded) {
  // The engine's own thread walks application, notebook, header grid and column while the main
  // thread serves its calls; each object it is handed must be a forwarder, never the main
  // thread's own object (whose members would then run on the engine's thread).
  InstallColumnObjects();  // the columns' automation objects, as the program installs them
  ComPtr<report::IQvReportApplication> reporting = MainThreadReportApplication(*app_);
  ASSERT_TRUE(reporting);
  ComPtr<IDispatch> notebook;
  ComPtr<IQvReportNotebook> report_notebook;
  ComPtr<IDispatch> grid;
  ComPtr<IQvReportGrid> report_grid;
  ComPtr<IDispatch> column;
  ComPtr<report::IQvReportColumn> report_column;
  BStr caption;
  std::int32_t count = -1;
  std::string failed;
  // The body runs on the other thread while this one serves its calls. All variables are captured
  // by reference and are looked at here only after the run has ended.
  RunServingCalls([&] {
    // Keeps the first failure only, with its error text. Error information belongs to the thread
    // and the last call, so it must be fetched right here, before another call is made.
    const auto step = [&](const char* name, HRESULT hr) {
      if (FAILED(hr) && failed.empty()) {
        failed = name;
        ComPtr<IErrorInfo> info;
        std::string text;
        if (GetErrorInfo(0, info.Put()) == S_OK && info) info->GetDescription(&text);
        failed += ": " + text;
      }
      return SUCCEEDED(hr);
    };
    VARIANT_BOOL ok = VARIANT_FALSE;
    // The order and the && matter: each step uses the pointer that the one before filled in, and
    // stopping at the first failure keeps an empty pointer from being called.
    step("StartReporting", reporting->StartReporting(&ok)) &&
        step("GetNotebook", reporting->GetNotebook(BStr("Matters"), 1, BStr("matter_key=4"), 0x10, notebook.Put())) &&
        step("notebook", notebook->QueryInterface(IQvReportNotebook::kIID, report_notebook.PutVoid())) &&
        step("GridByIndex", report_notebook->GridByIndex(0, grid.Put())) &&
        step("grid", grid->QueryInterface(IQvReportGrid::kIID, report_grid.PutVoid())) &&
        step("get_RecordCount", report_grid->get_RecordCount(&count)) &&
        step("get_columns", report_grid->get_columns(Variant(0), column.Put())) &&
        step("column", column->QueryInterface(report::IQvReportColumn::kIID, report_column.PutVoid())) &&
        step("Caption", report_column->Caption(&caption));
  });
  ASSERT_EQ(failed, "");
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(caption.str().empty());
  // The same hops taken on the main thread give the objects themselves: the engine's differ.
  ASSERT_EQ(OpenNotebooks().size(), 1u);
  ComPtr<IQvReportNotebook> own_notebook;
  ASSERT_EQ(NotebookOfWindow(*OpenNotebooks().front())->QueryInterface(IQvReportNotebook::kIID, own_notebook.PutVoid()),
            S_OK);
  ComPtr<IDispatch> own_grid;
  ASSERT_EQ(own_notebook->GridByIndex(0, own_grid.Put()), S_OK);
  ComPtr<IQvReportGrid> own_report_grid;
  ASSERT_EQ(own_grid->QueryInterface(IQvReportGrid::kIID, own_report_grid.PutVoid()), S_OK);
  ComPtr<IDispatch> own_column;
  ASSERT_EQ(own_report_grid->get_columns(Variant(0), own_column.Put()), S_OK);
  // Both sides were asked for the same interface, so different addresses mean different objects.
  // Equal ones would mean that the engine had received the main thread's own object.
  EXPECT_NE(static_cast<void*>(report_notebook.Get()), static_cast<void*>(own_notebook.Get()));
  EXPECT_NE(static_cast<void*>(report_grid.Get()), static_cast<void*>(own_report_grid.Get()));
  ComPtr<report::IQvReportColumn> own_report_column;
  ASSERT_EQ(own_column->QueryInterface(report::IQvReportColumn::kIID, own_report_column.PutVoid()), S_OK);
  EXPECT_NE(static_cast<void*>(report_column.Get()), static_cast<void*>(own_report_column.Get()));
  // Let go from the innermost object outwards, and all of it before FinishReporting. Left to the
  // end of the test, the pointers would be released only after reporting had finished.
  report_column = nullptr;
  column = nullptr;
  report_grid = nullptr;
  grid = nullptr;
  report_notebook = nullptr;
  notebook = nullptr;
  app_->FinishReporting();
}

TEST_P(ApplicationObjectTest, APartysOnLaunchNotebookMayOpenTheNotebookItselfAndAnyOtherResultOpensNothing) {
  TQvConfiguration& session = *window_->Configuration();
  // The templates are loaded again right after the property changes and before the notebook opens,
  // so that the notebook is built with the new value. 1200 is the key of People.
  SetComponentProperty(1120, "Worksheet2", "1200");
  session.ComponentsConfig().LoadComponentTemplates(session, true);
  TCall shown = Call(App(), "ShowNotebook", DISPATCH_METHOD, {Variant("Matters"), Variant(), Variant("matter_key=3")});
  ASSERT_EQ(shown.hr, S_OK) << shown.description;
  ASSERT_EQ(OpenNotebooks().size(), 1u);
  TDataSectionSet& set = *OpenNotebooks().front()->SectionSet();
  ASSERT_EQ(Header(*OpenNotebooks().front()).GetRecordCount(), 1);
  set.SetTabName("Parties Tab");
  TDataGrid* parties = set.GetTabByName("Parties Tab");
  ASSERT_NE(parties, nullptr);
  // The tab's records may arrive after it is shown, and the test needs a second party to click on,
  // hence the wait for more than one.
  ASSERT_TRUE(QTest::qWaitFor([parties] { return parties->isVisible() && parties->GetRecordCount() > 1; }));
  TTabComponent* tab = set.TabOfGrid(*parties);
  ASSERT_NE(tab, nullptr);
  // The right click on the second party's indicator, then Open Notebook in the cell menu.
  const auto open_notebook_on_the_second_party = [&] {
    // Grid rows include the title rows, so the second party, record 1, lies at 1 plus the title
    // offset: row 2 when there is one title row. The rectangle is in the viewport's coordinates,
    // and so the click goes to the viewport.
    const TRect cell = parties->CellRect(0, 1 + parties->TitleOffset);
    QTest::mouseClick(parties->viewport(), Qt::RightButton, {},
                      QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
    QMenu* menu = parties->CellMenu();
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); })) return false;
    QAction* open = FindAction(menu->actions(), "Open Notebook");
    if (!open || !open->isVisible()) return false;
    // Moves onto the item before clicking, as a user would, so that the menu has it active when
    // the button goes down.
    QTest::mouseMove(menu, menu->actionGeometry(open).center());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(open).center());
    testing_support::FlushEvents();
    return true;
  };

  // A text is neither a worksheet key nor a notebook: nothing opens and nothing is remembered.
  tab->SetOnLaunchNotebook(new TOvraProc("OnLaunchNotebook", "Result := 'People'", tab));
  ASSERT_TRUE(open_notebook_on_the_second_party());
  EXPECT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  EXPECT_TRUE(window_->RecentItems().empty());

  // The script opens People itself and hands it back: that notebook is the Recent Item.
  tab->SetOnLaunchNotebook(
      new TOvraProc("OnLaunchNotebook", "Result := Application.Notebooks.New('People', QV_VisibleNormal)", tab));
  ASSERT_TRUE(open_notebook_on_the_second_party());
  ASSERT_EQ(OpenNotebooks().size(), 2u) << ::testing::PrintToString(boxes_) << ::testing::PrintToString(failures_);
  TWorksheet& people = *OpenNotebooks().back();
  EXPECT_EQ(people.ComponentKey(), 1200);
  ASSERT_EQ(window_->RecentItems().size(), 1u);
  // The entry must hold the same script the notebook writes about itself with the option 16, which
  // is what makes it possible to open it again.
  EXPECT_EQ(window_->RecentItems().front().Script, people.SectionSet()->CreateScript(16u));
  tab->SetOnLaunchNotebook(nullptr);
  // The notebook's script sets its header section's height, as a script may.
  TCall header = Call(Of(&people), "HeaderSection", kGet);
  ASSERT_EQ(header.hr, S_OK) << header.description;
  // 20 more than now, so the new height surely differs from the old one and a put without effect
  // would be noticed. It is then checked both through the script member and on the section itself.
  const int height = people.SectionSet()->HeaderSection()->height() + 20;
  TCall put = Call(Dispatch(header.result), "Height", DISPATCH_PROPERTYPUT, {Variant(height)});
  ASSERT_EQ(put.hr, S_OK) << put.description;
  EXPECT_EQ(Call(Dispatch(header.result), "Height", kGet).result.ToInt(), height);
  EXPECT_EQ(people.SectionSet()->HeaderSection()->height(), height);

  // The entry opens People again.
  window_->dxRecentItemsClick(0);
  testing_support::FlushEvents();
  ASSERT_EQ(OpenNotebooks().size(), 3u) << ::testing::PrintToString(boxes_) << ::testing::PrintToString(failures_);
  EXPECT_EQ(OpenNotebooks().back()->ComponentKey(), 1200);
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

// Copies the names in their order, so that a comparison catches a changed order as well as a
// missing column.
std::vector<std::string> Names(const TStrings& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.Strings(i));
  return names;
}

// A notebook left with its header's columns reordered and thinned, in detail display, found by
// criteria: its Recent Items entry, and the same script saved as a query file and opened, give a
// notebook with the same columns in the same order, the same display and the same records. A
// replay that names a column the grid no longer has reports it and opens the rest.
TEST_P(ApplicationObjectTest, RecentItemsReplayTheNotebookAsItWas) {
  TWorksheet& matters = app_->OpenNotebookWithQuery(Variant(kMatters), 0, false, true, "");
  TDataSectionSet& set = *matters.SectionSet();
  TDataGrid& header = Header(matters);
  const std::vector<std::string> shown = Names(header.DisplayColumns());
  ASSERT_GE(shown.size(), 3u);
  // The third column and then the first: this differs from the original list both in order and in
  // length, so a replay that falls back to the default columns can't pass.
  const std::vector<std::string> wanted = {shown[2], shown[0]};
  header.SetDisplayColumns(wanted);
  ASSERT_EQ(Names(header.DisplayColumns()), wanted);
  testing_support::FindMattersIn(set, {2, 3});
  ASSERT_FALSE(set.FindMode());
  header.SetDisplayMode(dmDetail);
  ASSERT_EQ(header.GetDisplayMode(), dmDetail);
  // Taken last, when columns, find and display are all as wanted, because the script records the
  // state at this moment.
  const std::string script = set.CreateScript(16u);

  testing_support::TErrorCapture errors;
  // Runs one way of replaying and gives the header grid of the notebook it opened, or null unless
  // exactly one was added.
  const auto replayed = [&](const std::function<void()>& replay) -> TDataGrid* {
    const std::size_t before = OpenNotebooks().size();
    replay();
    testing_support::FlushEvents();
    if (OpenNotebooks().size() != before + 1) return nullptr;
    return OpenNotebooks().back()->SectionSet()->GetHeaderGrid();
  };
  // The keys in the order of the rows, to compare the records themselves and not only their
  // number.
  const auto keys = [](TDataGrid& grid) {
    std::vector<int> found;
    const int key = grid.GetColumnIndex("matter_key");
    for (int r = 0; r < grid.GetRecordCount(); ++r) found.push_back(grid.GetAsInteger(key, r));
    return found;
  };
  testing_support::TScratchFolder folder;
  const std::string file = folder.Path() + "/matters.qvs";
  const struct {
    const char* name;
    std::function<void()> replay;
  } ways[] = {
      {"Recent Items",
       [&] {
         window_->AddHistory("Matters", script);
         // The entry just added is the last one, so its place is the count less 1.
         window_->dxRecentItemsClick(static_cast<int>(window_->RecentItems().size()) - 1);
       }},
      {"a saved query opened",
       [&] {
         // The stream is a temporary and closes at the end of this statement. The script is
         // therefore completely written before the next line reads the file.
         std::ofstream(file, std::ios::binary) << script;
         qv::RunScriptFile(*window_, file);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    TDataGrid* grid = replayed(way.replay);
    ASSERT_NE(grid, nullptr) << ::testing::PrintToString(errors.messages) << ::testing::PrintToString(failures_);
    EXPECT_EQ(Names(grid->DisplayColumns()), wanted);
    EXPECT_EQ(grid->GetDisplayMode(), dmDetail);
    EXPECT_EQ(keys(*grid), (std::vector<int>{2, 3}));
    const std::vector<std::string> shown_errors = errors.Take();
    EXPECT_TRUE(shown_errors.empty()) << ::testing::PrintToString(shown_errors);
  }

  // The first wanted column is gone from the grid by the time the entry is replayed.
  std::string stale = script;
  const std::string entry = "'" + wanted[0] + "'";
  // The search starts at the list of display columns, since the same name may stand earlier in the
  // script. The quotes are part of what is looked for, so a longer name that contains this one
  // doesn't match. If either text is missing the result is npos, which the next line catches.
  const std::size_t at = stale.find(entry, stale.find("DisplayColumns := ["));
  ASSERT_NE(at, std::string::npos) << script;
  stale.replace(at, entry.size(), "'no_such_column'");
  TDataGrid* grid = replayed([&] {
    window_->AddHistory("Matters", stale);
    window_->dxRecentItemsClick(static_cast<int>(window_->RecentItems().size()) - 1);
  });
  ASSERT_NE(grid, nullptr);
  // The second wanted column is still shown and the find still ran, so one bad name costs neither
  // the rest of the list nor the records. It is reported exactly once.
  EXPECT_EQ(Names(grid->DisplayColumns()), (std::vector<std::string>{wanted[1]}));
  EXPECT_EQ(keys(*grid), (std::vector<int>{2, 3}));
  const std::vector<std::string> shown_errors = errors.Take();
  ASSERT_EQ(shown_errors.size(), 1u) << ::testing::PrintToString(shown_errors);
  EXPECT_NE(shown_errors.front().find("The column 'no_such_column' is not a valid column name."), std::string::npos)
      << shown_errors.front();
}

TEST_P(ApplicationObjectTest, ScriptsRunSandboxedAndTheWindowMembersFollowTheMainWindow) {
  // @1 and @2 stand for the arguments after the script, here 2 and 3, which gives 5.
  TCall sum = Call(App(), "ExecuteScript", DISPATCH_METHOD, {Variant("Result := @1 + @2"), Variant(2), Variant(3)});
  ASSERT_EQ(sum.hr, S_OK) << sum.description;
  EXPECT_EQ(sum.result.ToInt(), 5);
  // The sandbox refuses the program's own key, which protects the stored passwords.
  TCall refused = Call(App(), "ExecuteScript", DISPATCH_METHOD, {Variant("Result := EncryptDES('abc')")});
  EXPECT_EQ(refused.hr, S_OK) << "the run is protected: its failure goes to the error log";
  EXPECT_EQ(refused.result.ToString(), "") << "sandboxed code used the program's key";

  EXPECT_TRUE(Call(App(), "Visible", kGet).result.ToBool());
  // Written through the script member, then checked on the window itself and read back through the
  // member, so both must go by the same state.
  ASSERT_EQ(Call(App(), "Visible", DISPATCH_PROPERTYPUT, {Variant(false)}).hr, S_OK);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(Call(App(), "Visible", kGet).result.ToBool());
  ASSERT_EQ(Call(App(), "StatusLine", DISPATCH_PROPERTYPUT, {Variant("Working")}).hr, S_OK);
  // Trimmed because only the words matter here, not blanks the status line may put around them.
  EXPECT_EQ(Trim(Call(App(), "StatusLine", kGet).result.ToString()), "Working");
  EXPECT_TRUE(Call(App(), "IsLoggedIn", DISPATCH_METHOD).result.ToBool());
  TCall menu = Call(App(), "Menu", kGet);
  ASSERT_EQ(menu.hr, S_OK) << menu.description;
  EXPECT_GT(Call(Dispatch(menu.result), "Count", kGet).result.ToInt(), 0);
  EXPECT_EQ(Call(App(), "NewReport", DISPATCH_METHOD, {Variant(kMatters)}).hr != S_OK, true);
  EXPECT_EQ(Call(App(), "GenerateReportDesign", DISPATCH_METHOD, {Variant("{}")}).result.ToString(), "design of {}");
  EXPECT_FALSE(app_->Reporting()) << "the design run finishes reporting";
}

}  // namespace
}  // namespace qv
