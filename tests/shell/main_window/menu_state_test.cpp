/*
 * Checks how the main window's menu state is computed and how it reaches the real items. The first
 * tests call ComputeMenuState on a plain TMenuContext, mostly a browsing notebook with a change or
 * two, and read the resulting maps of enabled flags and captions. The later ones put the same
 * inputs behind a fake notebook, run UpdateMenus or dispatch messages and commands to a window,
 * and read back its actions and status panels. The database tests add callbacks for the lists and
 * the switch, and follow a choice through the event queue to the checked name, including the
 * fallback after a failure.
 */
#include "shell/main_window/menu_state.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/shell/main_window/command_doubles.h"

namespace qv {
namespace {

using testing_support::TCommandWindow;
using testing_support::TFakeFormSource;
using testing_support::TFakeNotebook;
using testing_support::TRecordedBoxes;

// A browsing notebook that allows everything, on record 3 of 10, with an edit focused.
TMenuContext BrowsingNotebook() {
  TMenuContext c;
  c.has_window = true;
  c.kind = TRoutedFormKind::Notebook;
  // These belong together: a notebook for which has_header_grid is cleared makes ComputeMenuState
  // skip the whole update.
  c.in.has_section_set = c.in.has_active_section = c.in.has_header_grid = true;
  c.in.visible = true;
  c.in.has_grid = true;
  c.in.has_tab_components = true;
  // Two sections and tab 1 are what the section items need: with one section Next Section goes
  // off, and on tab 0 the binder toggle does.
  c.in.section_count = 2;
  c.in.binder_count = 1;
  c.in.tab_number = 1;
  // Both masks start full because different items read them: Data Entry goes off when allowed
  // loses the add right, New Record when grid_allowed does.
  c.in.allowed = c.in.grid_allowed = oaFindAllowed | oaAddAllowed | oaUpdateAllowed | oaDeleteAllowed;
  // The current record counts from 0, so 2 is shown as record 3; -1 stands for the new row and 9
  // is the last of 10.
  c.in.record = {true, 2, 10, 10};
  c.in.record_can_delete = true;
  c.in.dirty = true;
  c.in.focused.kind = TFocusKind::Edit;
  c.in.focused.has_text = true;
  c.in.focused.has_selection = true;
  // MenuUpdateTest copies only the "in" part, so this flag and the two below count only where
  // ComputeMenuState is called directly.
  c.reporting_available = true;
  c.clipboard_has_data = true;
  c.design_mode_possible = true;
  return c;
}

// Each row makes at most one change to the baseline and looks at one item. The record rows mark
// the edges: current 0 disables Previous and 9 of 10 disables Next, while -1 disables Delete and
// Refresh Row but leaves Previous enabled.
TEST(MenuStateTest, TheItemsFollowTheActiveNotebook) {
  using TChange = std::function<void(TMenuContext&)>;
  // Calling an empty std::function throws, so rows that keep the baseline need a callable that
  // does nothing.
  const TChange none = [](TMenuContext&) {};
  const struct {
    const char* what;
    TChange change;
    int code;
    bool enabled;
  } rows[] = {
      {"open always", [](TMenuContext& c) { c = TMenuContext{}; }, cmd::FileOpen, true},
      {"close without a window", [](TMenuContext& c) { c = TMenuContext{}; }, cmd::FileClose, false},
      {"close", none, cmd::FileClose, true},
      {"close while designing", [](TMenuContext& c) { c.in.designing = true; }, cmd::FileClose, false},
      {"close hidden", [](TMenuContext& c) { c.in.visible = false; }, cmd::FileClose, false},
      {"import without a grid", [](TMenuContext& c) { c.in.has_grid = false; }, cmd::FileImport, false},
      {"print", none, cmd::FilePrint, true},
      {"print in find mode", [](TMenuContext& c) { c.in.find_mode = true; }, cmd::FilePrint, false},
      {"print without reports", [](TMenuContext& c) { c.reporting_available = false; }, cmd::FilePrint, false},
      {"exit embedded", [](TMenuContext& c) { c.desktop = false; }, cmd::FileExit, false},
      {"exit refused", [](TMenuContext& c) { c.can_close_application = false; }, cmd::FileExit, false},
      {"design mode", none, cmd::ToolsDesignMode, true},
      {"design mode, editor open", [](TMenuContext& c) { c.design_mode_possible = false; }, cmd::ToolsDesignMode,
       false},
      {"design mode on stays enabled",
       [](TMenuContext& c) {
         // Entering design mode is impossible here, but the item must stay enabled because it is
         // also the way out.
         c.design_mode_possible = false;
         c.in_design_mode = true;
       },
       cmd::ToolsDesignMode, true},
      {"new binder without tabs", [](TMenuContext& c) { c.in.has_tab_components = false; }, cmd::WindowNewBinder,
       false},
      {"next section with one", [](TMenuContext& c) { c.in.section_count = 1; }, cmd::WindowNextSection, false},
      {"binder toggle on tab 0", [](TMenuContext& c) { c.in.tab_number = 0; }, cmd::ToggleBinderSection, false},
      {"cut", none, cmd::EditCut, true},
      {"cut from a disabled edit", [](TMenuContext& c) { c.in.focused.enabled = false; }, cmd::EditCut, false},
      {"paste with an empty clipboard", [](TMenuContext& c) { c.clipboard_has_data = false; }, cmd::EditPaste, false},
      {"copy from a grid that refuses",
       [](TMenuContext& c) {
         c.in.focused.kind = TFocusKind::Grid;
         // The baseline's has_selection is still true, so this row shows that for a grid its own
         // refusal decides.
         c.in.focused.grid_can_copy = false;
       },
       cmd::EditCopy, false},
      {"clear in a detail grid",
       [](TMenuContext& c) {
         // The row sets both grid flags at once: it shows that together they suffice, not that
         // either one is required.
         c.in.focused.kind = TFocusKind::Grid;
         c.in.focused.grid_can_modify = true;
         c.in.focused.grid_detail_display = true;
       },
       cmd::EditClear, true},
      {"select all in an empty edit", [](TMenuContext& c) { c.in.focused.has_text = false; }, cmd::EditSelectAll,
       false},
      {"ole cut with an object",
       [](TMenuContext& c) {
         c.in.focused.kind = TFocusKind::OleContainer;
         c.in.focused.ole_has_object = true;
       },
       cmd::EditCut, true},
      {"find", none, cmd::RecordsFind, true},
      {"find while fetching", [](TMenuContext& c) { c.in.fetching = true; }, cmd::RecordsFind, false},
      {"data entry without add", [](TMenuContext& c) { c.in.allowed = oaFindAllowed; }, cmd::RecordsDataEntry, false},
      {"delete", none, cmd::RecordsDelete, true},
      {"delete without the right", [](TMenuContext& c) { c.in.record_can_delete = false; }, cmd::RecordsDelete, false},
      {"delete on the new row", [](TMenuContext& c) { c.in.record.current = -1; }, cmd::RecordsDelete, false},
      {"clear criteria in browse mode", none, cmd::RecordsClearFind, false},
      {"clear criteria with a filter", [](TMenuContext& c) { c.in.grid_user_filter = true; }, cmd::RecordsClearFind,
       true},
      {"save", none, cmd::RecordsSaveData, true},
      {"save clean", [](TMenuContext& c) { c.in.dirty = false; }, cmd::RecordsSaveData, false},
      {"save with only dirty footers", [](TMenuContext& c) { c.in.header_record_missing_with_dirty_footers = true; },
       cmd::RecordsSaveData, false},
      {"refresh row on the new row", [](TMenuContext& c) { c.in.record.current = -1; }, cmd::RecordsRefreshRow, false},
      {"previous on the first record", [](TMenuContext& c) { c.in.record.current = 0; }, cmd::GotoPrevious, false},
      {"previous without a current record", [](TMenuContext& c) { c.in.record.current = -1; }, cmd::GotoPrevious, true},
      {"next on the last record", [](TMenuContext& c) { c.in.record.current = 9; }, cmd::GotoNext, false},
      {"next", none, cmd::GotoNext, true},
      {"first in find mode", [](TMenuContext& c) { c.in.find_mode = true; }, cmd::GotoFirst, false},
      {"first without a notebook", [](TMenuContext& c) { c = TMenuContext{}; }, cmd::GotoFirst, false},
      {"new record without add", [](TMenuContext& c) { c.in.grid_allowed = oaFindAllowed; }, cmd::GotoNewRecord, false},
      {"report wizard while designing", [](TMenuContext& c) { c.in.designing = true; }, cmd::ReportWizard, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Built anew for each row, so no change leaks into the next one.
    TMenuContext context = BrowsingNotebook();
    row.change(context);
    const TMenuState state = ComputeMenuState(context);
    // A missing entry is different from a disabled one, and at() below would throw on it, so
    // presence is asserted first.
    ASSERT_TRUE(state.enabled.count(row.code));
    EXPECT_EQ(state.enabled.at(row.code), row.enabled);
  }
}

TEST(MenuStateTest, ANotebookWithoutItsSectionsChangesNothingAndAPendingRefreshKeepsEditAndRecords) {
  TMenuContext context = BrowsingNotebook();
  context.in.has_header_grid = false;
  const TMenuState skipped = ComputeMenuState(context);
  // The skipped flag comes with an empty map, so there is no entry that could switch an item on or
  // off.
  EXPECT_TRUE(skipped.skipped);
  EXPECT_TRUE(skipped.enabled.empty());

  context = BrowsingNotebook();
  context.in.binder_refresh_pending = true;
  const TMenuState state = ComputeMenuState(context);
  // While the refresh is pending the File items are still decided, but the Edit and Records items
  // have no entry at all, neither true nor false.
  EXPECT_TRUE(state.enabled.count(cmd::FileOpen));
  EXPECT_FALSE(state.enabled.count(cmd::EditCopy));
  EXPECT_FALSE(state.enabled.count(cmd::RecordsDelete));
}

TEST(MenuStateTest, TheClearItemsNameFiltersWhileBrowsing) {
  TMenuContext context = BrowsingNotebook();
  // The same command clears filters while browsing and find criteria in find mode, so its caption
  // has to follow the mode.
  EXPECT_EQ(ComputeMenuState(context).captions.at(cmd::RecordsClearFind), "Clear Filter Cri&teria");
  context.in.find_mode = true;
  const TMenuState state = ComputeMenuState(context);
  EXPECT_EQ(state.captions.at(cmd::RecordsClearFind), "Clear Find Cri&teria");
  EXPECT_EQ(state.captions.at(cmd::RecordsClearAllFind), "Cl&ear All Find Criteria");
}

// Puts the baseline behind a window's real command object. Tests edit notebook.Inputs and call
// UpdateMenus, or dispatch a message, and then compare the items and panels.
class MenuUpdateTest : public ::testing::Test {
protected:
  void SetUp() override {
    notebook.FormSession = &window.Configuration;
    notebook.Inputs = BrowsingNotebook().in;
    // This makes the notebook the active form; setting it to null later plays the part of closing
    // the notebook.
    source.Active = &notebook;
  }
  // Panel 0 holds the "MOD" mark, panel 1 the record or find text, and panel 2 the hint.
  std::string Panel(int i) { return window.Commands->StatusTexts().Panel(i); }

  TRecordedBoxes boxes;
  TCommandWindow window;
  TFakeNotebook notebook;
  TFakeFormSource source;
};

TEST_F(MenuUpdateTest, TheUpdateSetsTheItemsFindDisplayAndRecordStatus) {
  window.Commands->UpdateMenus();
  EXPECT_TRUE(window.Item(cmd::RecordsDelete)->isEnabled());
  // Disabled because the baseline has no user filter on the grid and is not in find mode.
  EXPECT_FALSE(window.Item(cmd::RecordsClearFind)->isEnabled());
  // The Find item has two roles: while browsing it offers to clear for a find, and in find mode it
  // is checked and runs the search.
  EXPECT_EQ(window.Item(cmd::RecordsFind)->text().toStdString(), "Clear to &Find");
  EXPECT_FALSE(window.Item(cmd::RecordsFind)->isChecked());
  EXPECT_EQ(Panel(0), "MOD");
  EXPECT_EQ(Panel(1), "Record 3 of 10");

  // In find mode the grid holds the query row.
  notebook.Inputs.find_mode = true;
  notebook.Inputs.grid_in_query_state = true;
  // Changed inputs reach the items and panels only through this call.
  window.Commands->UpdateMenus();
  EXPECT_EQ(window.Item(cmd::RecordsFind)->text().toStdString(), "&Find");
  EXPECT_TRUE(window.Item(cmd::RecordsFind)->isChecked());
  EXPECT_EQ(window.Item(cmd::RecordsFind)->statusTip().toStdString(),
            "Search the database using the criteria specified.");
  EXPECT_FALSE(window.Item(cmd::RecordsDelete)->isEnabled());
  EXPECT_EQ(Panel(1), "FIND MODE");

  // The notebook closed: the record status goes.
  source.Active = nullptr;
  // With no active form the record text is emptied as well, not left over from the closed
  // notebook.
  window.Commands->UpdateMenus();
  EXPECT_EQ(Panel(1), "");
  EXPECT_FALSE(window.Item(cmd::FileClose)->isEnabled());
}

// For a record status, wparam is the record counted from 0, lparam the number fetched and result
// the total. With 4, 3 and 10 the record is number 5; the fetched count of 3 is below that and is
// raised to 5, and as this differs from the total the text is "5/10". With 10 fetched of 10 a
// single number is enough. A wparam of -1 means the new row, and a negative total means find mode.
TEST_F(MenuUpdateTest, StatusMessagesWriteTheRecordAndFindTexts) {
  const struct {
    std::uint32_t msg;
    std::intptr_t wparam, lparam, result;
    const char* panel1;
  } cases[] = {
      {kMsgRecordStatus, 4, 3, 10, "Record 5 of 5/10"},
      {kMsgRecordStatus, 4, 10, 10, "Record 5 of 10"},
      {kMsgRecordStatus, -1, 0, 10, "New Record"},
      {kMsgRecordStatus, 0, 0, -1, "FIND MODE"},
      {kMsgFindProgress, 0, 7, 7, "Finding 7"},
      {kMsgFindProgress, 0, 7, 20, "Finding 7/20"},
      // The retrieval's progress carries only its count.
      {kMsgFindProgress, 30, 0, 0, "Finding 30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.panel1);
    // Written again for each case, so that a cleared mark can only come from the message just
    // dispatched.
    window.Commands->StatusTexts().SetPanel(0, "MOD");
    // The result field carries input here: the total is passed in it.
    TMessage message{c.msg, c.wparam, c.lparam, c.result};
    window.Dispatch(message);
    EXPECT_EQ(Panel(1), c.panel1);
    if (c.msg == kMsgRecordStatus) {
      // The handler changes the message itself, leaving the record number counted from 1: 4
      // becomes 5 and -1 becomes 0.
      EXPECT_EQ(message.wparam, c.wparam + 1);
      // Find mode, signalled by the negative total, also clears the modified mark; other record
      // statuses leave it alone.
      EXPECT_EQ(Panel(0), c.result < 0 ? "" : "MOD");
    }
  }
}

// Two sources compete for panel 2: hints passed to StatusHintHandler and the window's own hint
// from SetStatusHint. The own hint wins until a later text releases it, and the panel shows either
// one with a leading space.
TEST_F(MenuUpdateTest, TheWindowsOwnHintHoldsThePanelUntilReleased) {
  TStatusTexts& texts = window.Commands->StatusTexts();
  texts.StatusHintHandler("Opens a notebook");
  EXPECT_EQ(Panel(2), " Opens a notebook");
  window.Commands->SetStatusHint("Saving...");
  // The hint "Keep" does not replace the own text, unlike "Closes the window" further down.
  texts.StatusHintHandler("Keep");
  EXPECT_EQ(Panel(2), " Saving...");
  // An empty application hint does not take the panel; a text releases the own hint.
  texts.StatusHintHandler("");
  EXPECT_EQ(Panel(2), " Saving...");
  texts.StatusHintHandler("Closes the window");
  EXPECT_FALSE(texts.HoldsOwnHint());
  EXPECT_EQ(Panel(2), " Closes the window");
  window.Commands->SetStatusHint("Busy");
  // Clearing the own hint brings back the last application text, not an empty panel.
  window.Commands->SetStatusHint("");
  EXPECT_EQ(window.Commands->GetStatusHint(), " Closes the window");
}

TEST_F(MenuUpdateTest, ARetrievalEnablesOnlyStopFinding) {
  // A wparam of 1 reports that a retrieval has started and 0 that it has ended. The message alone
  // updates the items; no UpdateMenus call is needed.
  TMessage running{kMsgRetrievalRunning, 1, 0, 0};
  window.Dispatch(running);
  EXPECT_TRUE(window.Item(cmd::RecordsStopFinding)->isEnabled());
  EXPECT_FALSE(window.Item(cmd::RecordsFind)->isEnabled());
  // The notebook is still dirty, so it is the running retrieval that disables saving.
  EXPECT_FALSE(window.Item(cmd::RecordsSaveData)->isEnabled());
  TMessage done{kMsgRetrievalRunning, 0, 0, 0};
  window.Dispatch(done);
  EXPECT_FALSE(window.Item(cmd::RecordsStopFinding)->isEnabled());
  // The inputs did not change meanwhile, so the items return to what the baseline gives.
  EXPECT_TRUE(window.Item(cmd::RecordsFind)->isEnabled());
}

TEST_F(MenuUpdateTest, DesignModeTogglesAndAFailureLeavesItOff) {
  // One command both enters and leaves design mode, and the item's check mark has to agree with
  // InDesignMode after each call.
  window.Commands->DispatchCommand(cmd::ToolsDesignMode);
  EXPECT_TRUE(notebook.Designing);
  EXPECT_TRUE(window.Commands->InDesignMode());
  EXPECT_TRUE(window.Item(cmd::ToolsDesignMode)->isChecked());
  window.Commands->DispatchCommand(cmd::ToolsDesignMode);
  EXPECT_FALSE(notebook.Designing);
  EXPECT_FALSE(window.Item(cmd::ToolsDesignMode)->isChecked());

  notebook.DesignFails = true;
  // The failure does not escape from DispatchCommand: an exception here would end the test before
  // the checks.
  window.Commands->DispatchCommand(cmd::ToolsDesignMode);
  EXPECT_FALSE(window.Commands->InDesignMode());
  EXPECT_FALSE(window.Item(cmd::ToolsDesignMode)->isChecked());
}

// Replaces the database layer with callbacks over the members below, so a test controls the lists
// and sees the names asked for, in order.
class DatabasesMenuTest : public MenuUpdateTest {
protected:
  void SetUp() override {
    MenuUpdateTest::SetUp();
    // The lists are read from the members at the time of the call, so a test can change them and
    // rebuild the menu.
    window.Commands->SetDatabaseLists([this](TQvConfiguration&) { return std::make_pair(registered, middle_tier); });
    // The first callback names the main database and the second tries to switch to a given one. It
    // can succeed, refuse by returning false, or throw; only success changes main, so after a
    // failure the previous name is still there to fall back to.
    window.Commands->SetDatabaseSwitch({[this](TQvConfiguration&) { return main; },
                                        [this](TQvConfiguration&, const std::string& name) {
                                          selected.push_back(name);
                                          if (name == "Broken") throw Exception("cannot connect");
                                          if (name == "Offline") return false;
                                          main = name;
                                          return true;
                                        }});
  }
  QList<QAction*> Items() { return window.Commands->Items().InCategory("Databases"); }
  // Reads the menu itself, not the item list, so that the position of the separators is checked
  // too.
  std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (QAction* action : window.DatabaseMenu->actions())
      captions.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return captions;
  }

  std::vector<std::string> registered{"Demo", "Sales"};
  std::vector<std::string> middle_tier{"Remote"};
  std::string main = "Sales";
  std::vector<std::string> selected;
};

TEST_F(DatabasesMenuTest, TheMenuListsBothListsAndChecksTheMainDatabase) {
  window.Configuration.SystemComponentObject()->expertMode_ = true;
  window.Commands->RebuildDatabasesMenu();
  // Separators stand only between groups that have entries; the rebuild below leaves one group and
  // therefore no separator.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Demo", "Sales", "-", "Remote", "-", "Other..."}));
  EXPECT_EQ(window.Commands->GetCheckedDatabaseName(), "Sales");
  EXPECT_EQ(Items()[0]->statusTip().toStdString(), "Connect to the Demo database.");

  // A rebuild replaces the items; without expert mode there is no "Other...".
  window.Configuration.SystemComponentObject()->expertMode_ = false;
  // Emptying the list while expert mode is off leaves only the middle-tier group.
  registered.clear();
  window.Commands->RebuildDatabasesMenu();
  EXPECT_EQ(Captions(), std::vector<std::string>{"Remote"});
}

TEST_F(DatabasesMenuTest, ChoosingAnItemSwitchesAndAFailedSwitchFallsBack) {
  window.Configuration.SystemComponentObject()->expertMode_ = true;
  window.Commands->RebuildDatabasesMenu();
  // "Other..." asks the database layer for "?".
  Items().last()->trigger();
  // The switch may wait in the event queue, as the posted ones below do, so events are processed
  // before the checks.
  QCoreApplication::processEvents();
  EXPECT_EQ(selected, std::vector<std::string>{"?"});
  EXPECT_EQ(window.CaptionRefreshes, 1);

  // The order of the rows matters: the first makes Demo the main database, and the two failures
  // then fall back to it. Offline calls the switch with "Offline" and then "Demo"; Broken does the
  // same but also shows a box, because it throws where Offline only returns false.
  const struct {
    const char* caption;
    std::vector<std::string> calls;
    const char* checked;
    bool box;
  } cases[] = {
      {"&Demo", {"Demo"}, "Demo", false},
      {"Offline", {"Offline", "Demo"}, "Demo", false},
      {"Broken", {"Broken", "Demo"}, "Demo", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // Calls and boxes are cleared for each row, while main is kept on purpose as the fallback.
    selected.clear();
    boxes.Boxes.clear();
    // The name travels as a menu caption, so the mnemonic mark has to go: "&Demo" reaches the
    // switch as "Demo".
    PostWindowMessage(&window, new TWindowMessageEvent(kMsgSwitchDatabase, 0, 0, nullptr, c.caption));
    QCoreApplication::processEvents();
    EXPECT_EQ(selected, c.calls);
    EXPECT_EQ(window.Commands->GetCheckedDatabaseName(), c.checked);
    EXPECT_EQ(boxes.Boxes.size(), c.box ? 1u : 0u);
  }
}

}  // namespace
}  // namespace qv
