// The notebook window over the demo Matters worksheet without a main window: the opening modes
// with the rights check, the caption and icon, the notebook scripts, the messages it handles
// and its life with its automation object.

#include "notebook/worksheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "automation/live_auto_objects.h"
#include "automation/wrapper_cache.h"
#include "config/components_config.h"
#include "foundation/modal_message.h"
#include "grids/data_grid.h"
#include "notebook/data_explorer.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_windows.h"
#include "platform/com/safearray.h"
#include "script/host/ovra_environment.h"
#include "shell/main_window/main_window_services.h"
#include "tests/grids/grid_fixture.h"
#include "tests/notebook/configured_properties.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using testing_support::kMattersWorksheet;

// The tests run this after a close, because the window is let go through the event loop and a
// QPointer checked earlier would still be set.
void Flush() { testing_support::FlushEvents(); }

using TBoxes = testing_support::TMessageBoxes;

// Runs over each configuration backend. Tests write the properties they need first and open the
// window afterwards, and each one deletes or closes the windows it opened, since several of them
// count what OpenNotebooks() lists.
class WorksheetTest : public testing_support::ConfiguredProperties<testing_support::NotebookWindowsFixture> {
protected:
  // Sets a property of the worksheet component's configuration (the Property row made when the
  // demo has none) and reads the templates again.
  void SetWorksheetProperty(const std::string& name, const std::string& value, int component = kMattersWorksheet) {
    // The write and the reload are separate steps: a test that changes several properties can
    // write them with SetComponentProperty and end with one SetWorksheetProperty, whose reload
    // then covers them all.
    SetComponentProperty(component, name, value);
    Session().ComponentsConfig().LoadComponentTemplates(Session(), true);
  }

  // A new Matters notebook on matter 3 with its tab `tab` shown; answers that tab's grid.
  TDataGrid* OpenMatterTab(QPointer<TWorksheet>& window, const std::string& tab) {
    // The window goes out through the QPointer because the caller has to delete it; the grid
    // answered is reached through that window's set, so it is not to be used once the window is
    // gone. The find comes before the tab is shown, so the tab's rows are those of matter 3.
    window = TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
    TDataSectionSet& set = *window->SectionSet();
    FindMatters(set, {3});
    set.SetTabName(tab);
    return set.GetTabByName(tab);
  }
  // Whether the cell menu on the first record shows Open Notebook and Open Relation Notebook.
  static std::pair<bool, bool> LaunchItems(TGridManager& grid) {
    // MenuRow counts displayed rows, the title rows included: the first record is row TitleOffset,
    // and record r is row r + TitleOffset. It is set before the popup because what the menu shows
    // depends on the row it is opened for.
    grid.MenuRow = grid.TitleOffset;
    grid.CellMenuPopup();
    return {grid.CellMenuItem(13)->isVisible(), grid.CellMenuItem(14)->isVisible()};
  }

  // Finds the matters of `keys` through the header criteria.
  static void FindMatters(TDataSectionSet& set, const std::vector<int>& keys) {
    // Two rows with one column for each key, both indexes starting at 0: row 0 holds the column
    // name, row 1 the value. For {2, 3} the array is 2 x 2, with matter_key twice above 2 and 3,
    // and the find answers both matters.
    auto array = SafeArray::Create(VT_VARIANT, {{2, 0}, {static_cast<ULONG>(keys.size()), 0}});
    for (std::size_t i = 0; i < keys.size(); ++i) {
      array->Put({0, static_cast<LONG>(i)}, Variant("matter_key"));
      array->Put({1, static_cast<LONG>(i)}, Variant(keys[i]));
    }
    set.SetHeaderCriteria(Variant::FromArray(std::move(array)));
  }
};

// Only the TEST_P tests are repeated for each backend; the WorksheetRules tests between them call
// free functions that need no session and run once.
INSTANTIATE_TEST_SUITE_P(Demo, WorksheetTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

// Follows one window from opening to release. The log is the witness: it holds one entry while the
// window is open and exactly two at the end, so an after script run both by the close and by the
// release would show as a third.
TEST_P(WorksheetTest, ANormalOpeningBuildsTheSetAndClosingFreesTheWindowAfterItsAfterNotebookCodeRanOnce) {
  SetWorksheetProperty("BeforeNotebookCode", "Log('before')");
  SetWorksheetProperty("AfterNotebookCode", "Log('after')");
  // A QPointer turns null when its object is destroyed, which is how the test sees the moment of
  // release without touching a freed window.
  QPointer<TWorksheet> window = TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->SectionSet(), nullptr);
  EXPECT_EQ(window->WorksheetComponent()->SectionSet(), window->SectionSet());
  EXPECT_EQ(window->ComponentKey(), kMattersWorksheet);
  EXPECT_TRUE(window->windowTitle().startsWith("Matters"));
  EXPECT_EQ(OpenNotebooks(), std::vector<TWorksheet*>{window.data()});
  EXPECT_EQ(log, std::vector<std::string>{"before"});
  EXPECT_TRUE(window->isVisible());

  window->close();
  EXPECT_FALSE(window.isNull()) << "the release comes through the event loop";
  Flush();
  EXPECT_TRUE(window.isNull()) << "the automation object frees the window once its own reference goes";
  EXPECT_TRUE(OpenNotebooks().empty());
  EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));
}

// A mode whose right is there comes back as it was written, so "find" stays in lower case. A mode
// without its right turns into the other one: FIND with only the add right gives ADD. With neither
// right the function raises.
TEST(WorksheetRules, TheRightsCheckKeepsOrTurnsTheStartingModeAndRefusesWithoutRights) {
  struct TCase {
    std::string mode;
    bool find, add;
    std::string result;  // empty: refused
  };
  const std::vector<TCase> cases = {
      {"FIND", true, false, "FIND"}, {"find", true, true, "find"}, {"FIND", false, true, "ADD"},
      {"ADD", true, true, "ADD"},    {"", false, true, ""},        {"ADD", true, false, "FIND"},
      {"FIND", false, false, "-"},   {"ADD", false, false, "-"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mode + (c.find ? " find" : "") + (c.add ? " add" : ""));
    // A "-" marks the refusals. An empty result is a real answer: the empty mode with only the add
    // right comes back empty.
    if (c.result == "-") {
      // Caught by hand instead of with EXPECT_THROW so that the text can be compared too;
      // ADD_FAILURE covers the case that nothing was raised.
      try {
        CheckedStartingMode(c.mode, c.find, c.add);
        ADD_FAILURE() << "must refuse";
      } catch (const EWorksheetException& e) {
        EXPECT_STREQ(e.what(), kRightsRefused);
      }
    } else {
      EXPECT_EQ(CheckedStartingMode(c.mode, c.find, c.add), c.result);
    }
  }
}

TEST(WorksheetRules, CaptionsShowTheDatabaseWithoutItsPrefixAndAddModesSayAddNew) {
  // The prefix counts in either case, but only at the start, so "xqv98_A" stays whole. A name that
  // is nothing but the prefix is kept as well, since cutting it would leave nothing to show.
  const std::vector<std::pair<std::string, std::string>> names = {{"qv98_Archive", "Archive"},
                                                                  {"QV96_Archive", "Archive"},
                                                                  {"qv98_", "qv98_"},
                                                                  {"Archive", "Archive"},
                                                                  {"xqv98_A", "xqv98_A"}};
  for (const auto& [name, shown] : names) EXPECT_EQ(DatabaseDisplayName(name), shown) << name;
  // The caption is cut at its first " Notebook", not at its last: "Matters Notebook of Firm
  // Notebook" leaves "Matters". A caption without that word is used whole.
  EXPECT_EQ(AddNewCaption("Matters Notebook of Firm Notebook"), "Add New Matters");
  EXPECT_EQ(AddNewCaption("Matters"), "Add New Matters");
}

TEST(WorksheetRules, TheIconIsHalfAsWideAsAWideToolbarImageAndTakesItsBottomLeftColourAsTransparent) {
  testing_support::GuiApplication();
  // 32 is more than one and a half times 16, so the image counts as wide and its left half, 16 x
  // 16, becomes the icon. The blue pixel at (3, 3) lies in that half and must survive, while the
  // magenta fill reaches the bottom-left corner and so becomes the transparent colour.
  QImage wide(32, 16, QImage::Format_RGB32);
  wide.fill(Qt::magenta);
  wide.setPixelColor(3, 3, Qt::blue);
  const QImage icon = WorksheetIconImage(wide);
  EXPECT_EQ(icon.size(), QSize(16, 16));
  EXPECT_EQ(icon.pixelColor(3, 3), QColor(Qt::blue));
  EXPECT_EQ(icon.pixelColor(0, 15).alpha(), 0) << "the bottom-left colour is the mask";
  // The two sizes that are left alone: a square one, and 24 x 16, which lies exactly on the limit
  // of 1.5 x 16 = 24.
  EXPECT_EQ(WorksheetIconImage(QImage(16, 16, QImage::Format_RGB32)).size(), QSize(16, 16));
  EXPECT_EQ(WorksheetIconImage(QImage(24, 16, QImage::Format_RGB32)).size(), QSize(24, 16))
      << "not wider than one and a half times its height";
}

// The steps build on each other: the configuration keeps what an earlier step wrote, so AllowAdd
// is still "N" when AllowFind is turned off, and only then are both rights missing.
TEST_P(WorksheetTest, StartingModeAndRightsDecideHowTheNotebookOpensOrThatItDoesNot) {
  // "find" in lower case passes the rights check, yet only exactly "FIND" starts a find.
  SetWorksheetProperty("StartingMode", "find");
  TWorksheet* lower = TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
  EXPECT_FALSE(lower->GetFindMode()) << "starts in data entry";
  delete lower;

  SetWorksheetProperty("StartingMode", "ADD");
  SetWorksheetProperty("AllowAdd", "N");
  TWorksheet* find_only = TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
  // The component answers the mode after the rights check, FIND, and not the configured ADD.
  EXPECT_EQ(find_only->WorksheetComponent()->StartingMode(), "FIND");
  EXPECT_TRUE(find_only->GetFindMode());
  delete find_only;

  SetWorksheetProperty("AllowFind", "N");
  try {
    TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
    ADD_FAILURE() << "must refuse";
  } catch (const EWorksheetException& e) {
    EXPECT_STREQ(e.what(), kRightsRefused);
  }
  Flush();
  EXPECT_TRUE(OpenNotebooks().empty()) << "nothing is left behind";

  try {
    // No component has this key, so the opening fails before any rights can be looked at; the
    // message names the key that was asked for.
    TWorksheet::CreateFind(Session(), 987654, 0);
    ADD_FAILURE() << "must raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Was not able to create the worksheet with key 987654.");
  }
}

// Each way of opening goes through the same checks: one run of BeforeNotebookCode, a section set
// that exists when the call returns, the caption's start, and whether the close asks first.
TEST_P(WorksheetTest, EveryModeRunsBeforeNotebookCodeOnceAndBuildsItsSet) {
  SetWorksheetProperty("BeforeNotebookCode", "Log('before')");
  struct TCase {
    const char* mode;
    // The opening is kept as a function so that it runs inside the loop, after the log was
    // cleared; opened while the table is built, all the scripts would have run before the first
    // check.
    std::function<TWorksheet*()> open;
    bool find;
    std::string caption;  // the caption's start
  };
  const std::vector<TCase> cases = {
      {"normal", [&] { return TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0); }, true, "Matters"},
      {"find", [&] { return TWorksheet::CreateFind(Session(), kMattersWorksheet, 0); }, true, "Matters"},
      {"object", [&] { return TWorksheet::CreateForObject(Session(), kMattersWorksheet, -2, 100, 0); }, false,
       "Matters"},
      {"relation", [&] { return TWorksheet::CreateForRelation(Session(), kMattersWorksheet, 1, 0); }, false, "Matters"},
      {"add", [&] { return TWorksheet::CreateAddObject(Session(), kMattersWorksheet, "Smith v. Jones", 0); }, false,
       "Add New Matters"},
      {"data entry", [&] { return TWorksheet::CreateDataEntry(Session(), 8300, 0); }, false, "Matters"},
      {"data entry named", [&] { return TWorksheet::CreateDataEntryNamed(Session(), 8300, "Smith v. Jones", 0); },
       false, "Add New New Matter"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mode);
    log.clear();
    QPointer<TWorksheet> window = c.open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"before"});
    ASSERT_NE(window->SectionSet(), nullptr);
    EXPECT_TRUE(window->windowTitle().startsWith(QString::fromStdString(c.caption)))
        << window->windowTitle().toStdString();
    // Only a true flag is checked. A false one leaves the window's find mode open, so the table
    // makes no claim about it for those modes.
    if (c.find) {
      EXPECT_TRUE(window->GetFindMode());
    }
    // Finding the text at position 0 means that the caption starts with it. The two add modes are
    // told by their captions: "Add New New Matter" is one, but the unnamed data entry is captioned
    // "Matters" and therefore expects the close query to be on.
    const bool add_mode = c.caption.rfind("Add New", 0) == 0;
    EXPECT_EQ(window->CloseQueryEnabled(), !add_mode);
    if (std::string(c.mode).rfind("data entry", 0) == 0) {
      // Compared as a whole, so the order of the keys counts as much as their presence; the named
      // and the unnamed data entry must give the same list.
      EXPECT_EQ(window->SectionSet()->NavigationList(), (std::vector<std::int32_t>{2016, 1120, 2002, 2001, 1100}));
    }
    delete window.data();
  }
  EXPECT_TRUE(OpenNotebooks().empty());
}

TEST_P(WorksheetTest, ADataEntryWithoutChildrenIsRefusedAndLeavesNothingBehind) {
  // The demo's Time Data Entry without its worksheet.
  Exec("delete from ComponentRelation where parent_component_key = 5212");
  Session().ComponentsConfig().LoadComponentTemplates(Session(), true);
  try {
    TWorksheet::CreateDataEntry(Session(), 5212, 0);
    ADD_FAILURE() << "must refuse";
  } catch (const EWorksheetException& e) {
    EXPECT_STREQ(e.what(), kNoDataEntryChildren);
  }
  // Checked without flushing events first: the refused window must be out of the list by the time
  // the exception arrives.
  EXPECT_TRUE(OpenNotebooks().empty());
}

TEST_P(WorksheetTest, AllowedOperationsComeFromTheHeaderAndWithTabsFromEveryMadeGrid) {
  TWorksheet* window = TWorksheet::CreateFind(Session(), kMattersWorksheet, 0);
  TDataSectionSet& set = *window->SectionSet();
  // HeaderPermissions() gives access to the set's own record, so these lines change what the
  // window answers next. Starting from an empty record leaves Find as the only permission, which
  // lets the first checks compare for equality.
  set.HeaderPermissions() = THeaderPermissions{};
  set.HeaderPermissions().Find = true;
  const TDataOperationsSet find = DataOperationBit(TDataOperations::oaFindAllowed);
  EXPECT_EQ(window->GetAllowedOperations(false), find);
  EXPECT_EQ(window->OperationsAllowed(), find);
  // With tabs the configured grids speak: the demo header and tab grids allow update and add.
  const TDataOperationsSet with_tabs = window->GetAllowedOperations(true);
  // With the tabs included the bits are tested one by one, because the grids may allow more than
  // the three named here.
  EXPECT_TRUE(with_tabs & find);
  EXPECT_TRUE(with_tabs & DataOperationBit(TDataOperations::oaUpdateAllowed));
  EXPECT_TRUE(with_tabs & DataOperationBit(TDataOperations::oaAddAllowed));
  set.HeaderPermissions().Delete = true;
  EXPECT_EQ(window->GetAllowedOperations(false), find | DataOperationBit(TDataOperations::oaDeleteAllowed));
  // The window's operations and the menus' ones are separate sets of flags; MenuOperations
  // translates between them, here for find and delete together.
  EXPECT_EQ(MenuOperations(window->GetAllowedOperations(false)), unsigned(oaFindAllowed | oaDeleteAllowed));
  delete window;
}

TEST_P(WorksheetTest, TheCaptionNamesTheDatabaseOnlyWhileAnotherIsOpenAndFollowsTheHeaderRecord) {
  TWorksheet* window = TWorksheet::CreateFind(Session(), kMattersWorksheet, 0);
  // The fixture's "main" is open besides the configuration database.
  const std::string with_database = window->BuildCaption();
  EXPECT_EQ(with_database.rfind("Matters for ", 0), 0u) << with_database;
  FindMatters(*window->SectionSet(), {2});
  window->RefreshCaption();
  TDataGrid& header = *window->SectionSet()->GetHeaderGrid();
  ASSERT_EQ(header.GetRecordCount(), 1);
  ASSERT_FALSE(header.GetRecordName(0).empty());
  EXPECT_EQ(window->windowTitle().toStdString(), with_database + " - " + header.GetRecordName(0));
  // With "main" closed the " for ..." part disappears. It is opened again afterwards so that the
  // fixture finds its database as it left it.
  main_->Close();
  EXPECT_EQ(window->BuildCaption(), "Matters") << "no database besides the standard ones";
  main_->Open();
  delete window;
}

TEST_P(WorksheetTest, ClosingIsRefusedInDesignModeAndWhileAFindRuns) {
  // Created before the first close so that it catches the refusals. Its list keeps growing, which
  // is why the second check names both messages.
  TBoxes boxes;
  QPointer<TWorksheet> window = TWorksheet::CreateFind(Session(), kMattersWorksheet, 0);
  TDataSectionSet& set = *window->SectionSet();
  set.SetBeingDesigned(true);
  window->close();
  Flush();
  ASSERT_FALSE(window.isNull());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(boxes.shown, std::vector<std::string>{kCloseRefusedDesigning});
  set.SetBeingDesigned(false);

  // A script of the header's find asks for the close (no data changed).
  ovra_->Functions->Member("CloseNotebook", [&](std::vector<Variant>&, bool) {
    if (window) window->close();
    return Variant();
  });
  TGridComponent& header = *set.GetHeaderGrid()->GridComponent();
  header.SetBeforeFindCode(Hook("BeforeFindCode", "CloseNotebook", &header));
  FindMatters(set, {2, 3});
  Flush();
  ASSERT_FALSE(window.isNull());
  EXPECT_EQ(boxes.shown, (std::vector<std::string>{kCloseRefusedDesigning, kCloseRefusedFinding}));
  // Taken off before the last close, so that no later find can call back into this test's
  // function.
  header.SetBeforeFindCode(nullptr);
  window->close();
  Flush();
  EXPECT_TRUE(window.isNull()) << "once the find is over the window closes";
}

// The notebook's wrappers (its window's, its section set's and sections', the explorer's rows)
// all go with the window, whether it closes or is deleted (as the session's end deletes it): a
// hundred notebooks opened on a matter, shown in the explorer binder and closed leave as many
// wrappers alive as there were before.
TEST_P(WorksheetTest, ANotebookOpenedAndClosedAHundredTimesLeavesNoWrapperAlive) {
  // An ASSERT in here leaves only this lambda, not the test; that is why the callers look at
  // HasFatalFailure() before they go on.
  const auto open_and_close = [&](bool deleted) {
    QPointer<TWorksheet> window = TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
    ASSERT_NE(window, nullptr);
    TDataSectionSet& set = *window->SectionSet();
    set.SetHeaderObjectKey(2, 0);
    // The binders refresh with a delay. Flushing does it now, so that the explorer, whose rows
    // have wrappers too, exists before the window goes.
    set.FlushBinderRefresh();
    ASSERT_FALSE(set.Binders().empty());
    ASSERT_NE(set.Binders().front()->Explorer(), nullptr);
    // A script's reference to the notebook, let go before the window goes.
    ASSERT_TRUE(ObjectToDispatch(window.data()));
    if (deleted)
      delete window.data();
    else
      window->close();
    Flush();
    ReleaseDeferredAutoObjects(true);
    EXPECT_TRUE(window.isNull());
  };
  // The first rounds make what lives as long as the session (the application's objects).
  open_and_close(false);
  open_and_close(true);
  ASSERT_FALSE(HasFatalFailure());
  const std::size_t before = LiveAutoObjectCount();
  // Even rounds close and odd rounds delete, fifty of each; the loop ends at the first fatal
  // failure instead of repeating it.
  for (int round = 0; round < 100 && !HasFatalFailure(); ++round) open_and_close(round % 2 == 1);
  EXPECT_EQ(LiveAutoObjectCount(), before);
  EXPECT_TRUE(OpenNotebooks().empty());
}

TEST_P(WorksheetTest, AnOutsideReferenceOutlivesTheWindowAndThenGetsAnError) {
  SetWorksheetProperty("AfterNotebookCode", "Log('after')");
  QPointer<TWorksheet> window = TWorksheet::CreateFind(Session(), kMattersWorksheet, 0);
  // This reference is what keeps the window: closing hides it and runs the after script, yet it
  // stays in the list of open notebooks until FreeNotebookWindows takes it regardless of who holds
  // it.
  ComPtr<IDispatch> held = ObjectToDispatch(window.data());
  ASSERT_TRUE(held);
  window->close();
  Flush();
  ASSERT_FALSE(window.isNull()) << "the held object keeps the closed window";
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(OpenNotebooks().size() == 1);
  MainWindowServices().ChildWindows->FreeNotebookWindows(Session());
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(OpenNotebooks().empty());
  EXPECT_EQ(log, std::vector<std::string>{"after"});

  // The script still holding it gets an error, not a crash.
  std::string name = "ComponentKey";
  DISPID id = 0;
  // An error may come at either step: the name may no longer be found, or it is found and the call
  // fails. Only a property that still answers would fail the test.
  const HRESULT found = held->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id);
  if (SUCCEEDED(found)) {
    DISPPARAMS none{};
    Variant result;
    EXCEPINFO info{};
    EXPECT_TRUE(FAILED(held->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, &info, nullptr)));
  }
  held.Reset();
  // Letting go of the last reference must not start the after script a second time, so the log is
  // compared once more after the deferred releases ran.
  ReleaseDeferredAutoObjects(true);
  EXPECT_EQ(log, std::vector<std::string>{"after"}) << "once";
}

TEST_P(WorksheetTest, NotebookProcMessagesRunTheStoredScriptAndWindowsAreFoundForScripts) {
  EXPECT_FALSE(environment_->GetActiveWindow());
  EXPECT_FALSE(environment_->GetFirstWorksheet());
  TWorksheet* first = TWorksheet::CreateFind(Session(), kMattersWorksheet, 0);
  TWorksheet* second = TWorksheet::CreateFind(Session(), kMattersWorksheet, 0);
  // Pointers are compared, so a window has to give the same automation object each time it is
  // asked for; an equal but new wrapper would fail here.
  EXPECT_EQ(environment_->GetFirstWorksheet().Get(), ObjectToDispatch(first).Get());
  EXPECT_EQ(environment_->GetActiveWindow().Get(), ObjectToDispatch(second).Get()) << "the last one shown";
  first->Activate();
  EXPECT_EQ(environment_->GetActiveWindow().Get(), ObjectToDispatch(first).Get());

  // The stored script runs protected: the test's built-ins have no Load, and the failure is
  // reported, never raised.
  TMessage proc{kMsgNotebookProc, (1 << 16) | 7, 42, 0};
  EXPECT_NO_THROW(first->Dispatch(proc));
  EXPECT_EQ(NotebookProcCode((1 << 16) | 7, 42), "load ('Notebook Proc 7', 42)") << "the high word is not part of it";
  // The number is read as unsigned and the argument as signed: 0xFFFF gives 65535, while -1 stays
  // -1.
  EXPECT_EQ(NotebookProcCode(0xFFFF, -1), "load ('Notebook Proc 65535', -1)");
  delete second;
  delete first;
  EXPECT_FALSE(environment_->GetActiveWindow());
}

constexpr int kPartiesTab = 1120;
constexpr int kCalendarTab = 1130;
constexpr int kPeopleWorksheet = 1200;

TEST_P(WorksheetTest, OpenNotebookAndOpenRelationNotebookShowOnlyWhereTheyCanOpenSomething) {
  struct TCase {
    const char* what;
    int tab;
    std::string worksheet2, relation_worksheet, launch, relation_launch;
    std::string people_visible;
    // In the order LaunchItems answers: first Open Notebook, then Open Relation Notebook.
    std::pair<bool, bool> shown;
  };
  const std::vector<TCase> cases = {
      {"nothing configured", kPartiesTab, "", "", "", "", "Y", {false, false}},
      {"People for the party", kPartiesTab, "1200", "", "", "", "Y", {true, false}},
      {"People switched invisible", kPartiesTab, "1200", "", "", "", "N", {false, false}},
      {"no such worksheet", kPartiesTab, "987654", "", "", "", "Y", {false, false}},
      {"a key that is no number", kPartiesTab, "abc", "abc", "", "", "Y", {false, false}},
      {"scripts", kPartiesTab, "", "", "Result := 0", "Result := 0", "Y", {true, true}},
      {"the relation in People", kPartiesTab, "", "1200", "", "", "Y", {false, true}},
      {"rows without object or relation", kCalendarTab, "1200", "1200", "", "", "Y", {false, false}},
      {"a script needs no column", kCalendarTab, "", "", "Result := 0", "Result := 0", "Y", {true, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // All five properties are written in every case, empty ones too, so that nothing carries over
    // from the case before. The reload comes with the last of them, SetWorksheetProperty, so the
    // order matters.
    SetComponentProperty(c.tab, "Worksheet2", c.worksheet2);
    SetComponentProperty(c.tab, "RelationWorksheet", c.relation_worksheet);
    SetComponentProperty(c.tab, "OnLaunchNotebook", c.launch);
    SetComponentProperty(c.tab, "OnLaunchRelationNotebook", c.relation_launch);
    SetWorksheetProperty("Visible", c.people_visible, kPeopleWorksheet);
    QPointer<TWorksheet> window;
    TDataGrid* grid = OpenMatterTab(window, c.tab == kPartiesTab ? "Parties Tab" : "Calendar Tab");
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->GetRecordCount(), 0);
    EXPECT_EQ(LaunchItems(*grid), c.shown);
    delete window;
  }

  // The header grid opens its own worksheet; Matters' rows are no objects, unless its script
  // answers for them. It has no relations to open.
  QPointer<TWorksheet> window;
  OpenMatterTab(window, "Parties Tab");
  TDataGrid& header = *window->SectionSet()->GetHeaderGrid();
  EXPECT_EQ(LaunchItems(header), std::make_pair(false, false));
  delete window;
  // The script answers only for Open Notebook, so the first item appears and the relation item
  // stays hidden. The window is opened anew after the change.
  SetWorksheetProperty("OnLaunchNotebook", "Result := 0");
  OpenMatterTab(window, "Parties Tab");
  EXPECT_EQ(LaunchItems(*window->SectionSet()->GetHeaderGrid()), std::make_pair(true, false));
  delete window;
}

TEST_P(WorksheetTest, OpenNotebookOpensTheRowsObjectInTheKeyTheTabOrItsScriptAnswers) {
  struct TCase {
    const char* what;
    std::string worksheet2, launch;
    bool opens;
  };
  // A script's answer takes the place of Worksheet2: with 1200 configured, a script that answers
  // an object, a text or zero still opens nothing. Only a whole number other than zero opens a
  // worksheet.
  const std::vector<TCase> cases = {
      {"the tab's Worksheet2", "1200", "", true},
      {"a script's integer", "", "begin Log('launch', @1.Item(0)); Result := 1200 end", true},
      {"a script's object is the notebook it opened", "1200", "begin Log('launch', @1.Item(0)); Result := @1 end",
       false},
      {"a script's text is no key", "1200", "begin Log('launch', @1.Item(0)); Result := '1200' end", false},
      {"a script's zero", "1200", "begin Log('launch', @1.Item(0)); Result := 0 end", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    SetComponentProperty(kPartiesTab, "Worksheet2", c.worksheet2);
    SetWorksheetProperty("OnLaunchNotebook", c.launch, kPartiesTab);
    QPointer<TWorksheet> window;
    TDataGrid* grid = OpenMatterTab(window, "Parties Tab");
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->GetRecordCount(), 1);
    // Record 1 and not 0, so that the logged "launch 1" proves the script was given the record's
    // index, without the title rows and without a default of zero.
    const int record = 1;
    grid->MenuRow = record + grid->TitleOffset;
    grid->LaunchNotebook();
    if (!c.launch.empty()) {
      EXPECT_EQ(log, std::vector<std::string>{"launch 1"}) << "the script gets the record";
    }
    const std::vector<TWorksheet*> open = OpenNotebooks();
    // The Matters window is itself one of the open notebooks, so two means that one was opened and
    // one means that none was.
    ASSERT_EQ(open.size(), c.opens ? 2u : 1u);
    if (c.opens) {
      TWorksheet& people = *open.back();
      // Which person it finds is checked in the main window's test: this fixture finds no people.
      EXPECT_EQ(people.ComponentKey(), kPeopleWorksheet);
      delete open.back();
    }
    delete window;
  }

  // A key that is no number raises its conversion error to the click.
  SetComponentProperty(kPartiesTab, "Worksheet2", "People");
  SetWorksheetProperty("OnLaunchNotebook", "", kPartiesTab);
  QPointer<TWorksheet> window;
  TDataGrid* grid = OpenMatterTab(window, "Parties Tab");
  grid->MenuRow = grid->TitleOffset;
  try {
    grid->LaunchNotebook();
    ADD_FAILURE() << "must raise";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'People' is not a valid integer value");
  }
  EXPECT_EQ(OpenNotebooks().size(), 1u);
  delete window;
}

TEST_P(WorksheetTest, OpenRelationNotebookOpensTheRowsRelationAndTheHeaderRunsTheWorksheetsScript) {
  // The script's key opens People on the party's relation (People has no relation_key column
  // to restrict its find by).
  SetComponentProperty(kPartiesTab, "RelationWorksheet", "1200");
  SetWorksheetProperty("OnLaunchRelationNotebook", "begin Log('relation', @1.Item(0)); Result := 1200 end",
                       kPartiesTab);
  QPointer<TWorksheet> window;
  TDataGrid* grid = OpenMatterTab(window, "Parties Tab");
  ASSERT_NE(grid, nullptr);
  grid->MenuRow = grid->TitleOffset;
  // The first record is the menu row, so the script logs 0.
  grid->LaunchRelationNotebook();
  EXPECT_EQ(log, std::vector<std::string>{"relation 0"});
  ASSERT_EQ(OpenNotebooks().size(), 2u) << "People opened for the relation";
  EXPECT_EQ(OpenNotebooks().back()->ComponentKey(), kPeopleWorksheet);
  delete OpenNotebooks().back();

  // The header grid runs the worksheet's own script; Matters' rows are no objects, so its key
  // opens nothing.
  log.clear();
  SetWorksheetProperty("OnLaunchNotebook", "begin Log('header', @1.Item(0)); Result := 1200 end");
  // The window is replaced after the property was changed, so the launch below runs in one opened
  // with the new script.
  delete window;
  OpenMatterTab(window, "Parties Tab");
  TDataGrid& header = *window->SectionSet()->GetHeaderGrid();
  header.MenuRow = header.TitleOffset;
  header.LaunchNotebook();
  EXPECT_EQ(log, std::vector<std::string>{"header 0"});
  EXPECT_EQ(OpenNotebooks().size(), 1u);
  delete window;
}

}  // namespace
}  // namespace qv
