// Saving a notebook over the demo Matters worksheet: the save prompt's rules, texts, buttons
// and answers, the save of header and binders in one command with the binder rows taking the
// header's key, the required-fields check across the tabs, the data-entry navigation and the
// optional-fields check.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "config/column_component.h"
#include "database/data_server/db_server.h"
#include "foundation/modal_message.h"
#include "foundation/quiet_exceptions.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/optional_fields_form.h"
#include "shell/main_window/command_numbers.h"
#include "shell/modal_messages.h"
#include "tests/notebook/notebook_fixture.h"
#include "tests/support/modal_answer.h"

namespace qv {
namespace {

using testing_support::AnswerNextModal;
using testing_support::kCalendarWorksheet;
using testing_support::kMattersWorksheet;

// Every message box a test causes, with its text and buttons; each answers `answer`.
class TPromptRecorder {
public:
  // The earlier handlers are kept in before_ so that recorders can be nested or follow one
  // another. The handler captures this, so the recorder has to stay where it was built for as long
  // as it is installed.
  TPromptRecorder() {
    before_ = SetModalMessageHandlers({[this](const std::string& text, TMsgDlgType, TMsgDlgButtons buttons, int) {
                                         // The button set is kept beside the text because several
                                         // tests tell the prompts apart by it, such as a lone
                                         // Cancel against Yes, No and Cancel.
                                         shown.push_back({text, buttons});
                                         return answer;
                                       },
                                       {}});
  }
  // Ends the recording with the scope, so a recorder made inside a loop or a block counts the
  // boxes of that round only.
  ~TPromptRecorder() { SetModalMessageHandlers(before_); }
  struct TShown {
    std::string text;
    TMsgDlgButtons buttons;
  };
  std::vector<TShown> shown;
  // Read anew for each box, so a test can change it between two prompts. The default Cancel makes
  // a box that nobody expected show up as a refused save as well.
  int answer = mrCancel;

private:
  TModalMessageHandlers before_;
};

// The common start of the texts for closing and for leaving with changed binders; the text for a
// record that is saved at once has a wording of its own.
constexpr char kAlteredIntro[] =
    "There is altered information which is about to be lost.\r\nPressing [Yes] will cause the modified information "
    "to be saved.";
// Begins with the full stop of the sentence before it, so that a plural can still be put in
// between: "the binder" + "s" + this gives "the binders." and then the Cancel line.
constexpr char kCancelSentence[] = ".\r\nPressing [Cancel] will abort the current operation.";

// Works on one section set at a time, held in set_. A test that needs a second one deletes the
// first before it builds the next worksheet, because the set was created over the worksheet that
// Worksheet() replaces.
class NotebookSavingTest : public testing_support::NotebookFixture {
protected:
  // Looks the grid up through set_ at each call, so it needs an open set and follows set_ when a
  // test opens another.
  TDataGrid& Header() { return *set_->GetHeaderGrid(); }
  int Col(TGridManager& grid, const char* name) {
    const int col = grid.GetColumnIndex(name);
    // A missing column is reported by name but does not stop the test; the negative index is still
    // returned to the caller.
    EXPECT_GE(col, 0) << name;
    return col;
  }
  // Opens Matters with `binders` binders on matters 2 and 3, matter 2 current.
  TDataSectionSet& OpenOnMatters(int binders, bool commit_immediately = false) {
    // The number of binders and the commit setting are properties of the worksheet, so they are
    // set before Open creates the set from it.
    Worksheet(kMattersWorksheet, binders);
    worksheet_->SetCommitImmediately(commit_immediately);
    Open();
    // Leaves the header with two records: record 0 is matter 2 and record 1 is matter 3. The tests
    // use these indexes and keys directly.
    FindMatters({2, 3});
    Header().SetCurrentRecord(0);
    return *set_;
  }
  void ChangeHeaderName(const std::string& text) {
    Header().SetCell(Col(Header(), "matter_name"), Header().GetCurrentRecord(), text.c_str());
  }
  // The parties of the current matter on tab 1 of the active binder.
  TDataGrid& Parties() {
    // Selecting the tab comes first, because a tab's grid exists only once the tab has been
    // entered. The call therefore also moves the set: afterwards tab 1 is shown and the binder is
    // the active section, so tests that need the header active switch back.
    set_->SetTabNumber(1);
    TDataSection* binder = set_->GetActiveDataSection();
    TDataGrid* grid = binder ? binder->GetTabGrid(1) : nullptr;
    // The result is a reference, so a missing grid has to end the test here; there is nothing to
    // return.
    if (!grid) throw Exception("the Parties tab has no grid");
    return *grid;
  }
  // The matter_party rows are keyed by the grid.
  void KeyParties(TDataGrid& parties) {
    // Called before a row is added: the tests never type matter_party_key, and the new row gets
    // its key through this setting.
    SetPropValue(*parties.GetColumnByName("matter_party_key"), "Identity", Variant(true));
  }
  // Asks the database and not the grid, so it shows what was really saved. A row that no longer
  // exists gives an empty text, which the deleted-elsewhere case counts on.
  std::string Stored(const std::string& sql) { return Scalar(sql).ToString(); }
};

INSTANTIATE_TEST_SUITE_P(Demo, NotebookSavingTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

// The save prompt's rules as a table: which question (none: an empty text), its buttons, and
// what the prompt answers for No and for closing the box.
TEST_P(NotebookSavingTest, TheSavePromptAsksByItsRulesAndAnswersNoAndCancelAsTheyMean) {
  // The reason is the number handed to CheckSaveChanges: in these cases 0 is leaving a record, 1
  // is closing (also used for the deleted records) and 2 is switching tabs.
  struct TCase {
    const char* name;
    int reason;
    bool commit_immediately;
    bool deleted;
    bool binder_modified;
    int binders;
    std::string text;
    TMsgDlgButtons buttons;
    // The expected result of CheckSaveChanges, where true lets the caller go on. For a deleted
    // record both are false, since not confirming the delete also stops what was under way.
    bool no_answer, cancel_answer;
  };
  const std::string all_lost =
      std::string(kAlteredIntro) + "\r\nIf you press [No] you will lose all modified information" + kCancelSentence;
  // Left without its ending, because the case with two binders adds an "s" before the Cancel
  // sentence.
  const std::string binder_lost =
      std::string(kAlteredIntro) + "\r\nIf you press [No] you will lose the information modified in the binder";
  const std::string deleted = "This record is about to be deleted.\r\nPressing [Yes] will remove this record";
  // The first and the sixth case differ only in commit_immediately: a changed header left with
  // reason 0 passes without a box, but is asked about when the record is to be saved at once. With
  // reason 1 the same header change asks in either event.
  const std::vector<TCase> cases = {
      {"leaving a record changed only in the header", 0, false, false, false, 1, "", 0, true, true},
      {"closing with the header changed", 1, false, false, false, 1, all_lost, mbYesNoCancel, true, false},
      {"closing with a binder changed", 1, false, false, true, 1, all_lost, mbYesNoCancel, true, false},
      {"leaving with one binder changed", 0, false, false, true, 1, binder_lost + kCancelSentence, mbYesNoCancel, true,
       false},
      {"leaving with two binders", 0, false, false, true, 2, binder_lost + "s" + kCancelSentence, mbYesNoCancel, true,
       false},
      {"leaving a record that is saved at once", 0, true, false, false, 1,
       "This record has altered information which is about to be lost.\r\nPressing [Yes] will cause all of the "
       "modified information to be saved.\r\nIf you press [No] you will lose your modified information.\r\n"
       "Pressing [Cancel] will abort the current operation.",
       mbYesNoCancel, true, false},
      {"a deleted record saved at once", 1, true, true, false, 1, deleted + ".\r\nPressing [No] will abort the delete.",
       mbYesNo, false, false},
      {"a deleted record with changed binders", 1, true, true, true, 2,
       deleted + " and any changes made in the binders.\r\nPressing [No] will abort the delete.", mbYesNo, false,
       false},
      {"switching tabs", 2, false, false, false, 1,
       "You must save your changes before switching tabs. Would you like to have the changes saved before switching?",
       mbYesNo, false, true},
  };
  for (const TCase& c : cases) {
    // No and Cancel each get a set of their own, since an answer changes the state: it can
    // undelete the record, drop the changes or be remembered. Nine cases with two answers make 18
    // rounds.
    for (int answer : {mrNo, mrCancel}) {
      SCOPED_TRACE(std::string(c.name) + (answer == mrNo ? ", No" : ", Cancel"));
      TDataSectionSet& set = OpenOnMatters(c.binders, c.commit_immediately);
      TDataGrid& header = Header();
      if (c.binder_modified) {
        TDataGrid& parties = Parties();
        ASSERT_GT(parties.GetRecordCount(), 0);
        parties.SetCell(Col(parties, "party_role"), 0, "Witness");
        // Shows that the binder itself counts as changed before the header is touched; the binder
        // texts depend on this and not on the header's state.
        ASSERT_TRUE(set.GetFooterSectionsDirty());
      }
      if (c.deleted) {
        // The record is deleted in the data set, underneath the grid, so the grid is then told to
        // work out its modified state from the records.
        header.Dataset()->DeleteRecord(0);
        header.UpdateModifiedFromRecords(true);
      } else {
        // Runs for the binder cases too, so there both header and binder are changed. When leaving
        // with reason 0 the prompt still speaks of the binder alone.
        ChangeHeaderName("Changed");
      }
      ASSERT_TRUE(set.GetDirty());
      // Made after the edits, so every box it holds comes from the one CheckSaveChanges call
      // below.
      TPromptRecorder prompt;
      prompt.answer = answer;
      const bool result = set.CheckSaveChanges(c.reason);
      // Without a box the answer is never asked for, so both rounds of such a case must give the
      // same result.
      if (c.text.empty()) {
        EXPECT_TRUE(prompt.shown.empty());
        EXPECT_TRUE(result);
        EXPECT_FALSE(set.GetDialogAppeared());
      } else {
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, c.text);
        EXPECT_EQ(prompt.shown[0].buttons, c.buttons);
        EXPECT_EQ(result, answer == mrNo ? c.no_answer : c.cancel_answer);
        EXPECT_TRUE(set.GetDialogAppeared());
        EXPECT_FALSE(set.GetDialogAppeared()) << "the read clears it";
      }
      if (c.deleted) {
        EXPECT_FALSE(header.GetRecordDeleted(0)) << "No, and closing the box, undelete the record";
        EXPECT_EQ(header.GetCurrentRecord(), 0);
      }
      // Only a record that is saved at once loses its changes on No. In the other cases this test
      // makes no claim about the header's modified flag.
      if (c.commit_immediately && !c.deleted && answer == mrNo) {
        EXPECT_FALSE(header.GetRecordModified(0)) << "the changes were dropped: the record was read again";
      }
      // The form owns the set, but it has to go now: the next round replaces the worksheet it was
      // created over. Clearing set_ keeps the helpers from using the deleted set.
      delete set_;
      set_ = nullptr;
    }
  }
}

// Presses `key` in the next modal box, as a person would: into its focused control.
void PressInNextModal(Qt::Key key) {
  // Has to be called before the code that opens the box. That code does not return until the box
  // is closed, so the key can only come from a timer that fires inside the box's own event loop.
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, key] {
    QWidget* modal = QApplication::activeModalWidget();
    // The box may not be up yet at this tick; the timer then simply tries again 10 ms later.
    if (!modal || !modal->isVisible()) return;
    // Stopped before the key is sent, because the key closes the box and may run further events,
    // in which a second tick would press again. The timer is running its own slot here, hence
    // deleteLater and not delete.
    timer->stop();
    timer->deleteLater();
    QWidget* target = QApplication::focusWidget();
    // A focused control outside the box is passed over and the box itself gets the key.
    QTest::keyClick(target && modal->isAncestorOf(target) ? target : modal, key);
  });
  timer->start();
}

TEST_P(NotebookSavingTest, ThePromptAnsweredWithEnterSavesAndWithEscapeCancels) {
  // This test needs real boxes that take keys, so the program's own handlers are installed and no
  // recorder is used.
  InstallModalMessages();
  struct TRestore {
    // A destructor does the reset so that the handlers are removed however the test ends, also
    // when a helper throws.
    ~TRestore() { SetModalMessageHandlers({}); }
  } restore;
  TDataSectionSet& set = OpenOnMatters(1);
  // The key goes to the focused control, so the form has to be really shown and active before the
  // box opens over it.
  ShowActive();
  ChangeHeaderName("Kept by Escape");
  PressInNextModal(Qt::Key_Escape);
  EXPECT_FALSE(set.CheckSaveChanges(1)) << "Escape closes the box: Cancel";
  EXPECT_TRUE(set.GetDirty());
  EXPECT_NE(Stored("select matter_name from matter where matter_key = 2"), "Kept by Escape");
  // The change left pending by Escape is the one saved here; nothing is typed in between, so this
  // also shows that Cancel kept the value.
  PressInNextModal(Qt::Key_Return);
  EXPECT_TRUE(set.CheckSaveChanges(1)) << "Enter presses Yes";
  EXPECT_EQ(Stored("select matter_name from matter where matter_key = 2"), "Kept by Escape");
  EXPECT_FALSE(set.GetDirty());
}

TEST_P(NotebookSavingTest, TheHeaderGridAsksBeforeItLeavesARecordWithAChangedBinder) {
  TDataSectionSet& set = OpenOnMatters(1);
  TDataGrid& parties = Parties();
  ASSERT_GT(parties.GetRecordCount(), 0);
  parties.SetCell(Col(parties, "party_role"), 0, "Witness");
  TDataGrid& header = Header();
  ASSERT_TRUE(header.RecordConsistency);
  TPromptRecorder prompt;
  prompt.answer = mrCancel;
  // The test moves the grid itself and never calls CheckSaveChanges: the question has to come from
  // the grid asking its section set before it leaves the record.
  header.Next();
  EXPECT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(header.GetCurrentRecord(), 0) << "Cancel keeps the record";
  EXPECT_TRUE(header.DialogAppeared);
  EXPECT_TRUE(set.GetFooterSectionsDirty());
  // Cancel is not remembered as an answer, so the same move asks again and the running count of
  // boxes reaches 2.
  prompt.answer = mrNo;
  header.Next();
  EXPECT_EQ(header.GetCurrentRecord(), 1) << "No lets it go";
  EXPECT_EQ(prompt.shown.size(), 2u);
}

TEST_P(NotebookSavingTest, GoToNewAndTheToggles) {
  TDataSectionSet& set = OpenOnMatters(1);
  TDataGrid& parties = Parties();
  const int parties_before = parties.GetRecordCount();
  // Parties() has made the binder active, and the new-record command acts on the active section.
  // The same message is sent again later with the header active.
  ASSERT_EQ(set.ActiveSection(), set.GetSection(1));
  TMessage go_new{CommandMessage(cmd::GotoNewRecord), 0, 0};
  set.Dispatch(go_new);
  // Index -1 stands for the empty new row, which is not a record yet; that is why the record count
  // stays as it was while the last grid row is selected.
  EXPECT_EQ(parties.GetCurrentRecord(), -1) << "in a binder: its grid's new row";
  EXPECT_EQ(parties.Row(), parties.RowCount() - 1);
  EXPECT_EQ(parties.GetRecordCount(), parties_before);
  EXPECT_EQ(Header().GetRecordCount(), 2);
  set.ActivateHeaderSection();
  set.Dispatch(go_new);
  // Unlike in the binder, the header gets a real record at once, so its count goes from 2 to 3
  // while the record is still marked as not stored.
  EXPECT_EQ(Header().GetRecordCount(), 3) << "from the header: data entry of a new header record";
  EXPECT_FALSE(Header().GetRecordStored(Header().GetCurrentRecord()));

  const TGMDisplayMode header_mode = Header().GetDisplayMode();
  TMessage main_view{CommandMessage(cmd::ToggleMainSection), 0, 0};
  set.Dispatch(main_view);
  EXPECT_NE(Header().GetDisplayMode(), header_mode);
  // The second toggle has to lead back to the first display mode, so the command switches between
  // two modes and does not step through more.
  set.Dispatch(main_view);
  EXPECT_EQ(Header().GetDisplayMode(), header_mode);
  const TGMDisplayMode parties_mode = parties.GetDisplayMode();
  TMessage binder_view{CommandMessage(cmd::ToggleBinderSection), 0, 0};
  set.Dispatch(binder_view);
  // One command does both things: it activates the binder and changes its display mode, as the
  // next check shows.
  EXPECT_EQ(set.ActiveSection(), set.GetSection(1)) << "from the header the binder becomes active";
  EXPECT_NE(parties.GetDisplayMode(), parties_mode);
  set.Dispatch(binder_view);
  EXPECT_EQ(parties.GetDisplayMode(), parties_mode);
}

TEST_P(NotebookSavingTest, AfterNoForARecordItIsNotAskedAgainUntilAnotherRecordIsCurrent) {
  TDataSectionSet& set = OpenOnMatters(1);
  ChangeHeaderName("Changed once");
  TPromptRecorder prompt;
  prompt.answer = mrNo;
  EXPECT_TRUE(set.CheckSaveChanges(1));
  EXPECT_TRUE(set.CheckSaveChanges(1));
  EXPECT_EQ(prompt.shown.size(), 1u) << "the No is remembered for the record";
  // Holds the index of the record the No was given for, here matter 2 at index 0.
  EXPECT_EQ(set.AnsweredRecord(), 0);
  Header().SetCurrentRecord(1);
  // The value for no answered record is -2, because -1 is already the index of the grid's new row.
  EXPECT_EQ(set.AnsweredRecord(), -2) << "a header change forgets it";
  ChangeHeaderName("Changed too");
  prompt.answer = mrCancel;
  EXPECT_FALSE(set.CheckSaveChanges(1));
  // The count was 1 before the second matter was changed, so exactly one new question was asked
  // for it.
  EXPECT_EQ(prompt.shown.size(), 2u);
}

TEST_P(NotebookSavingTest, AutoUpdateSavesWithoutAsking) {
  // Either switch is enough by itself: the first round sets only the notebook's, the second only
  // the system component's.
  for (bool of_system : {false, true}) {
    SCOPED_TRACE(of_system ? "the system component's" : "the notebook's");
    TDataSectionSet& set = OpenOnMatters(1);
    if (of_system)
      SetPropValue(*Session().SystemComponentObject(), "AutoUpdate", Variant(true));
    else
      set.AutoUpdate = true;
    // A different name for each round, so the second cannot pass on the value the first one
    // stored.
    const std::string name = of_system ? "Saved by the system" : "Saved by the notebook";
    ChangeHeaderName(name);
    // The recorder would answer Cancel, so a box shown here by mistake would also make the check
    // below return false.
    TPromptRecorder prompt;
    EXPECT_TRUE(set.CheckSaveChanges(1));
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_EQ(Stored("select matter_name from matter where matter_key = 2"), name);
    EXPECT_FALSE(set.GetDirty());
    // The system component belongs to the session and outlives the set, so its switch is turned
    // off by hand; the notebook's own switch goes with the set.
    SetPropValue(*Session().SystemComponentObject(), "AutoUpdate", Variant(false));
    delete set_;
    set_ = nullptr;
  }
}

TEST_P(NotebookSavingTest, SwitchingTabsWithoutAHeaderRecordOffersCancelOnlyAndTheSwitchGoesOn) {
  TDataSectionSet& set = OpenOnMatters(1);
  // With this setting a tab switch asks for pending changes to be saved first; it is turned off
  // again at the end because it belongs to the session's system component.
  SetPropValue(*Session().SystemComponentObject(), "CommitBetweenTabs", Variant(true));
  TDataGrid& parties = Parties();
  ASSERT_EQ(set.GetTabNumber(), 1);
  ChangeHeaderName("Not saved");
  // Moves to the new row without creating a record. The name typed into matter 2 is still unsaved,
  // so the set is dirty while there is no current header record to save with.
  Header().New();
  ASSERT_EQ(Header().GetCurrentRecord(), -1);
  set.SetActiveSection(set.GetSection(1));
  ASSERT_TRUE(set.GetDirty());
  (void)parties;
  TPromptRecorder prompt;
  set.SetTabNumber(2);
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(
      prompt.shown[0].text,
      "You must save your changes before switching tabs, but you cannot do this because there is no main record.");
  // Cancel is the only button and does not stop the switch, unlike the Cancel of the closing
  // prompt, which makes CheckSaveChanges return false.
  EXPECT_EQ(prompt.shown[0].buttons, MsgDlgButton(mbCancel));
  EXPECT_EQ(set.GetTabNumber(), 2) << "closing the box lets the switch go on";
  SetPropValue(*Session().SystemComponentObject(), "CommitBetweenTabs", Variant(false));
}

TEST_P(NotebookSavingTest, SaveDataSavesTheHeaderAndANewPartyThatTakesTheMattersKey) {
  TDataSectionSet& set = OpenOnMatters(1);
  TDataGrid& parties = Parties();
  KeyParties(parties);
  const int before = parties.GetRecordCount();
  ChangeHeaderName("Saved with a party");
  parties.AddRow();
  // A new row is added at the end, so its index equals the count before: with three parties it
  // would be record 3.
  const int added = parties.GetRecordCount() - 1;
  ASSERT_EQ(added, before);
  // Only the person and the role are typed. The matter_key is deliberately not filled in, so the 2
  // found in the row after the save can only come from the header.
  parties.SetCell(Col(parties, "person_key"), added, "14");
  parties.SetCell(Col(parties, "party_role"), added, "Witness");
  ASSERT_TRUE(set.GetDirty());
  TPromptRecorder prompt;
  // Sends the Save Data command to the set as a message, so the command's handling is tested along
  // with the save itself.
  TMessage save{CommandMessage(cmd::RecordsSaveData), 0, 0};
  set.Dispatch(save);
  EXPECT_TRUE(prompt.shown.empty()) << (prompt.shown.empty() ? "" : prompt.shown[0].text);
  EXPECT_FALSE(set.GetDirty());
  EXPECT_EQ(Stored("select matter_name from matter where matter_key = 2"), "Saved with a party");
  EXPECT_EQ(Stored("select count(*) from matter_party where matter_key = 2 and party_role = 'Witness' and "
                   "person_key = 14"),
            "1");
  EXPECT_TRUE(set.GetTabGrid(1)->GetRecordStored(added));
  EXPECT_EQ(set.GetTabGrid(1)->GetCellText(Col(parties, "matter_key"), added), "2");
  EXPECT_TRUE(Header().Dataset()->Server()->RereadRows().empty());
}

TEST_P(NotebookSavingTest, ANewMatterAndItsNewPartyAreSavedTogetherThePartyWithTheNewKey) {
  Worksheet(kMattersWorksheet, 1);
  // Data entry, not find: the header starts with a record ready to be typed into, which the check
  // on its index confirms.
  TDataSectionSet& set = Open(false);
  TDataGrid& header = Header();
  // The matter's key is made up during the save and not known beforehand, so the test later looks
  // it up by the matter number.
  SetPropValue(*header.GetColumnByName("matter_key"), "Identity", Variant(true));
  const int record = header.GetCurrentRecord();
  ASSERT_GE(record, 0);
  header.SetCell(Col(header, "matter_number"), record, "M-NB-0001");
  header.SetCell(Col(header, "matter_name"), record, "Entered with its client");
  header.SetCell(Col(header, "client_key"), record, "14");
  header.SetCell(Col(header, "status"), record, "Open");
  TDataGrid& parties = Parties();
  KeyParties(parties);
  parties.AddRow();
  const int added = parties.GetRecordCount() - 1;
  ASSERT_GE(added, 0);
  parties.SetCell(Col(parties, "person_key"), added, "14");
  parties.SetCell(Col(parties, "party_role"), added, "Client");
  TPromptRecorder prompt;
  // Saves header and binder in one call. The header has to be written first, since the party row
  // can only take a key that exists.
  ASSERT_TRUE(set.Commit()) << (prompt.shown.empty() ? "" : prompt.shown[0].text);
  const std::string key = Stored("select matter_key from matter where matter_number = 'M-NB-0001'");
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(Stored("select count(*) from matter_party where party_role = 'Client' and matter_key = " + key), "1");
  EXPECT_FALSE(set.GetDirty());
}

// A party typed for a new matter nothing was entered into yet has no matter to belong to: the
// save says so (Save Data and a script's save alike), writes nothing and keeps the row; once the
// matter is entered both are saved.
TEST_P(NotebookSavingTest, TabRowsOfANewMatterNothingWasEnteredIntoAreRefusedWithTheReason) {
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open(false);
  TDataGrid& header = Header();
  SetPropValue(*header.GetColumnByName("matter_key"), "Identity", Variant(true));
  const int record = header.GetCurrentRecord();
  ASSERT_GE(record, 0);
  TDataGrid& parties = Parties();
  KeyParties(parties);
  parties.AddRow();
  const int added = parties.GetRecordCount() - 1;
  ASSERT_GE(added, 0);
  parties.SetCell(Col(parties, "person_key"), added, "14");
  parties.SetCell(Col(parties, "party_role"), added, "Client");
  // Counts the whole table, because the refused row has no matter key by which it could be looked
  // for.
  const std::string parties_before = Stored("select count(*) from matter_party");
  const std::string refusal =
      "The changes in the tabs cannot be saved because there is no main record. Please enter the main record first.";
  {
    TPromptRecorder prompt;
    prompt.answer = mrOk;
    // Commit reports the refusal by its result as well as by the box; RecordsCommit returns
    // nothing here, so its refusal is seen only in the second box.
    EXPECT_FALSE(set.Commit());
    set.RecordsCommit();
    ASSERT_EQ(prompt.shown.size(), 2u) << "once for each save, and nothing else";
    for (const auto& shown : prompt.shown) {
      EXPECT_EQ(shown.text, refusal);
      EXPECT_EQ(shown.buttons, MsgDlgButton(mbOK));
    }
  }
  EXPECT_EQ(Stored("select count(*) from matter_party"), parties_before);
  EXPECT_TRUE(set.GetDirty());
  // The index of the added row plus one is the full count, so the row was neither removed nor
  // doubled by the two refused saves.
  ASSERT_EQ(parties.GetRecordCount(), added + 1) << "the typed row is kept";
  EXPECT_FALSE(parties.GetRecordStored(added));
  EXPECT_EQ(parties.GetCellText(Col(parties, "party_role"), added), "Client");

  // The header record was there from the start, only empty, so the index taken before the refusal
  // is still the one to type into.
  header.SetCell(Col(header, "matter_number"), record, "M-NB-0002");
  header.SetCell(Col(header, "matter_name"), record, "Entered after the refusal");
  header.SetCell(Col(header, "client_key"), record, "14");
  header.SetCell(Col(header, "status"), record, "Open");
  TPromptRecorder prompt;
  ASSERT_TRUE(set.Commit()) << (prompt.shown.empty() ? "" : prompt.shown[0].text);
  const std::string key = Stored("select matter_key from matter where matter_number = 'M-NB-0002'");
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(Stored("select count(*) from matter_party where party_role = 'Client' and matter_key = " + key), "1");
  EXPECT_FALSE(set.GetDirty());
}

TEST_P(NotebookSavingTest, AFailingBinderSaveKeepsTheNotebookDirtyAndSaysSo) {
  TDataSectionSet& set = OpenOnMatters(1);
  TDataGrid& parties = Parties();
  KeyParties(parties);
  parties.AddRow();
  const int added = parties.GetRecordCount() - 1;
  parties.SetCell(Col(parties, "person_key"), added, "14");  // no role: the database refuses the row
  TPromptRecorder prompt;
  prompt.answer = mrOk;
  set.RecordsCommit();
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].text, "Not all records were saved to the database. Please check for errors.");
  EXPECT_EQ(prompt.shown[0].buttons, MsgDlgButton(mbOK));
  // A flag of its own for a save that did not get through completely, beside the dirty state that
  // any unsaved change causes.
  EXPECT_TRUE(set.SaveIncomplete());
  EXPECT_TRUE(set.GetDirty());
  EXPECT_FALSE(parties.GetRecordStored(added)) << "the row is kept as it was typed";
  EXPECT_EQ(parties.GetCellText(Col(parties, "person_key"), added), "14");
  EXPECT_EQ(Stored("select count(*) from matter_party where matter_key = 2 and person_key = 14"), "0");
}

// Another session changed or deleted a row between the read and Save Data: the save is refused
// with the reason, what the person typed stays in the grid, the other session's row is left as
// it is, and once the row is read again the typed value saves.
TEST_P(NotebookSavingTest, ARowChangedOrDeletedElsewhereFailsSaveDataAndKeepsWhatWasTyped) {
  struct Case {
    // Each case is one row read by this notebook and then changed behind its back by plain SQL.
    const char* name;
    bool party;             // typed into the first party of matter 2, else its name
    const char* elsewhere;  // what the other session does meanwhile; $ is the row's key
    const char* left;       // what the other session's row holds afterwards
    const char* reason;     // the record's error
  };
  const Case cases[] = {
      {"the matter changed elsewhere", false, "update matter set matter_name = 'Theirs' where matter_key = $", "Theirs",
       "Someone else has modified this record."},
      {"a party changed elsewhere", true, "update matter_party set party_role = 'Theirs' where matter_party_key = $",
       "Theirs", "Someone else has modified this record."},
      {"a party deleted elsewhere", true, "delete from matter_party where matter_party_key = $", "",
       "This record has been deleted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case types a value of its own: an earlier case may have stored its own.
    const std::string mine = "Mine " + std::to_string(&c - cases + 1);
    // Done at the start of the round because the round can end early with continue. In the first
    // round set_ is null and the delete does nothing.
    delete set_;
    set_ = nullptr;
    TDataSectionSet& set = OpenOnMatters(1);
    TDataGrid& grid = c.party ? Parties() : Header();
    const char* table = c.party ? "matter_party" : "matter";
    const char* key_column = c.party ? "matter_party_key" : "matter_key";
    const char* column = c.party ? "party_role" : "matter_name";
    // A tab grid may have no current record, shown by -1; the first row is then used, and the next
    // line makes sure that it exists.
    const int record = grid.GetCurrentRecord() < 0 ? 0 : grid.GetCurrentRecord();
    ASSERT_LT(record, grid.GetRecordCount());
    const std::string key = grid.GetCellText(Col(grid, key_column), record);
    ASSERT_FALSE(key.empty());
    // The order is the point of the test: the row was read on opening, is typed into here and only
    // then changed by the other statement, so the save meets a row that differs from the one read.
    grid.SetCell(Col(grid, column), record, mine.c_str());
    std::string elsewhere = c.elsewhere;
    // Puts the key in place of the single $; for matter 2 the statement ends in "where matter_key
    // = 2".
    elsewhere.replace(elsewhere.find('$'), 1, key);
    Exec(elsewhere);
    const std::string read_back =
        std::string("select ") + column + " from " + table + " where " + key_column + " = " + key;
    // The box says only that something failed. The reason for each record is kept by the server
    // object, so it is read there.
    TDBServer& server = *grid.Dataset()->Server();
    // A row changed elsewhere is refused at every save, not quietly dropped at the second; a row
    // deleted elsewhere turns into a deleted row of the grid that keeps its values (undeleted,
    // it is inserted again).
    const bool deleted = c.left[0] == '\0';
    for (int save = 0; save < (deleted ? 1 : 2); ++save) {
      SCOPED_TRACE(save == 0 ? "Save Data" : "Save Data again");
      TPromptRecorder prompt;
      prompt.answer = mrOk;
      set.RecordsCommit();
      ASSERT_EQ(prompt.shown.size(), 1u);
      EXPECT_EQ(prompt.shown[0].text, "Not all records were saved to the database. Please check for errors.");
      // Gathers the errors of all rows, so the comparison also proves that no other row was marked
      // as failed.
      std::vector<std::string> reasons;
      for (int row = 0; row < server.GetRecordCount(); ++row)
        if (!server.GetRecordErrors(row).empty()) reasons.push_back(server.GetRecordErrors(row));
      EXPECT_EQ(reasons, std::vector<std::string>{c.reason});
      EXPECT_TRUE(set.GetDirty());
      EXPECT_EQ(grid.GetCellText(Col(grid, column), record), mine) << "the typed value stays";
      EXPECT_EQ(Stored(read_back), c.left);
      // When the row was deleted elsewhere, the grid's record is flagged as deleted and yet its
      // typed text can still be read.
      EXPECT_EQ(grid.GetRecordDeleted(record), deleted);
    }
    if (!deleted) {
      // Refresh Row reads the row as the other session left it and keeps what was typed on top;
      // the next Save Data stores it over the fresh row.
      auto* section = dynamic_cast<TDataSection*>(grid.GetDataSection());
      // The refresh command goes to the section the grid belongs to, the header for a matter and
      // the binder for a party.
      ASSERT_NE(section, nullptr);
      // The message carries no row number, so the row to refresh is made the current one first.
      grid.SetCurrentRecord(record);
      TMessage refresh{CommandMessage(cmd::RecordsRefreshRow), 0, 0};
      section->Dispatch(refresh);
      EXPECT_EQ(grid.GetCellText(Col(grid, column), record), mine) << "the typed value survives the refresh";
      EXPECT_TRUE(set.GetDirty());
      EXPECT_TRUE(server.GetRecordErrors(record).empty()) << "the refreshed row is judged afresh";
      TPromptRecorder prompt;
      prompt.answer = mrOk;
      set.RecordsCommit();
      // The text after the check is evaluated only when the check fails, so front() is not called
      // on an empty list.
      EXPECT_TRUE(prompt.shown.empty()) << prompt.shown.front().text;
      EXPECT_FALSE(set.GetDirty());
      EXPECT_EQ(Stored(read_back), mine) << "the second save after the refresh stores it";
      continue;
    }
    // Saved again while it is still deleted, the row goes as a deleted new row does: the save
    // ends, nothing is written and the notebook is clean, not dirty without a word.
    TPromptRecorder prompt;
    prompt.answer = mrOk;
    // Taken while the deleted row is still in the grid, so the save has to bring the count down by
    // exactly one.
    const int rows_before = grid.GetRecordCount();
    set.RecordsCommit();
    EXPECT_TRUE(prompt.shown.empty()) << prompt.shown.front().text;
    EXPECT_FALSE(set.GetDirty());
    EXPECT_EQ(grid.GetRecordCount(), rows_before - 1);
    EXPECT_EQ(Stored(read_back), c.left);
  }
}

TEST_P(NotebookSavingTest, SavingInFindModeIsAConfigurationErrorThatChangesNothing) {
  Worksheet(kMattersWorksheet, 1);
  // No matters are looked up after opening, so the set stays in find mode; OpenOnMatters would
  // have left it with records.
  TDataSectionSet& set = Open();
  ASSERT_TRUE(set.FindMode());
  // Commit returns true although nothing was saved: a caller is not held back, and the mistake
  // shows only in the recorded errors.
  EXPECT_TRUE(set.Commit());
  EXPECT_EQ(errors_.CountPrefix("TDataSectionSet.Commit: Called when in find mode."), 1);
  EXPECT_TRUE(set.FindMode());
}

TEST_P(NotebookSavingTest, AMissingRequiredValueInATabShowsTheBinderTheTabAndTheRecord) {
  TDataSectionSet& set = OpenOnMatters(1);
  TDataGrid& parties = Parties();
  // Starts from another tab with the header active, so that the tab, the section and the record
  // found below must all have been set by the check.
  set.SetTabNumber(2);
  set.ActivateHeaderSection();
  TColumnComponent& role = *parties.GetColumnByName("party_role");
  SetPropValue(role, "Required", Variant("Y"));
  // The last row is emptied, so in a grid with several parties the check has to reach past the
  // first record to find it.
  const int last = parties.GetRecordCount() - 1;
  ASSERT_GE(last, 0);
  parties.SetCell(Col(parties, "party_role"), last, "");
  TPromptRecorder prompt;
  // The check shows a box of its own, and the recorder has to answer it before the exception comes
  // out.
  prompt.answer = mrRetry;
  EXPECT_THROW(set.CheckRequiredFields(), EMissingColException);
  EXPECT_EQ(set.GetTabNumber(), 1);
  EXPECT_EQ(set.ActiveSection(), set.GetSection(1));
  EXPECT_EQ(parties.GetCurrentRecord(), last);
  // The save stops there and keeps every change.
  EXPECT_FALSE(set.Commit());
  EXPECT_TRUE(set.GetDirty());
}

// The entry order of the list, read from its end: Matters, its number and name, the Parties
// tab and its role column.
TEST_P(NotebookSavingTest, DataEntryNavigationMovesAlongTheListAndReportsABrokenOne) {
  constexpr std::int32_t kNumber = 2001, kName = 2002, kClient = 2003, kPartiesTab = 1120, kRole = 2016,
                         kCalendarTab = 1130;
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open(false);
  set.SetDetailMode(false);
  ShowActive();
  // Read from the end this is 1100, 2001, 2002, 1120, 2016: the worksheet followed by its fields,
  // then a tab followed by its field.
  set.SetNavigationList({kRole, kPartiesTab, kName, kNumber, kMattersWorksheet});
  TDataGrid& header = Header();
  auto at = [](TGridManager& grid, std::int32_t key) {
    // SelectColumn counts the grid's leading indicator columns, the column index does not, hence
    // the offset. The result is the key of the column actually reached, or 0 if there is none.
    grid.SelectColumn(grid.GetColumnIndexOfKey(key) + grid.IndicatorOffset);
    return grid.GetCurrentColComponent() ? grid.GetCurrentColComponent()->ComponentKey() : 0;
  };
  ASSERT_EQ(at(header, kName), kName);
  set.NavigateDataEntry(true, header);
  EXPECT_EQ(set.GetTabNumber(), 1) << "forward from the header's last field: the Parties tab";
  TDataGrid* parties = set.GetTabGrid(1);
  ASSERT_NE(parties, nullptr);
  EXPECT_EQ(parties->OnExitLast != nullptr, true) << "a tab grid made later follows the list too";
  ASSERT_EQ(at(*parties, kRole), kRole);
  set.NavigateDataEntry(true, *parties);
  EXPECT_EQ(set.ActiveSection(), set.HeaderSection()) << "forward from the last tab: the header again";
  EXPECT_EQ(header.GetCurrentColComponent()->ComponentKey(), kNumber);
  // The grid passed in says where the move starts. The header is already active here, yet the step
  // is taken from the Parties grid.
  set.NavigateDataEntry(false, *parties);
  EXPECT_EQ(set.ActiveSection(), set.HeaderSection()) << "backward from the first tab: the header";
  EXPECT_EQ(header.GetCurrentColComponent()->ComponentKey(), kName) << "at its last field";
  // Tab 2 is shown first, so that arriving on tab 1 is a visible change.
  set.SetTabNumber(2);
  ASSERT_EQ(at(header, kNumber), kNumber);
  set.NavigateDataEntry(false, header);
  EXPECT_EQ(set.GetTabNumber(), 1) << "backward from the first field wraps to the last tab";
  EXPECT_EQ(errors_.CountPrefix("TDataSectionSet.NavigateDataEntry"), 0);

  struct TBroken {
    std::vector<std::int32_t> list;
    std::int32_t at;
    bool forward;
    const char* error;
  };
  // From kName forward the next entry must be a tab: the second list has kClient there. The third
  // list has the Parties tab but then another tab where its first field should be. In the first
  // the starting field kClient is not listed, and in the last kRole has no tab entry in front of
  // it.
  const std::vector<TBroken> broken = {
      {{kRole, kPartiesTab, kName, kNumber, kMattersWorksheet}, kClient, true, "Control is not in data entry order"},
      {{kRole, kClient, kName, kNumber, kMattersWorksheet}, kName, true, "Component is not a Tab Component"},
      {{kCalendarTab, kPartiesTab, kName, kNumber, kMattersWorksheet},
       kName,
       true,
       "Component is not a Column Component"},
      {{kRole, kName, kNumber, kMattersWorksheet}, kName, false, "Component is not a Tab Component"},
  };
  for (const TBroken& b : broken) {
    SCOPED_TRACE(b.error);
    set.SetNavigationList(b.list);
    set.ActivateHeaderSection();
    header.SelectColumn(header.GetColumnIndexOfKey(b.at) + header.IndicatorOffset);
    const std::string text = std::string("TDataSectionSet.NavigateDataEntry: ") + b.error;
    // Errors add up over the test and two of the cases report the same text, so the check is for
    // one more than before and not for exactly one.
    const int before = errors_.CountPrefix(text);
    set.NavigateDataEntry(b.forward, header);
    EXPECT_EQ(errors_.CountPrefix(text), before + 1);
  }
  auto* binder = dynamic_cast<TDataSection*>(set.GetSection(1));
  // The list still names tab 1120, but no tab of the binder carries that key any longer, so the
  // move finds no place to go. Done last because it leaves the binder altered.
  binder->TabInfo(1)->TabKey = 0;
  set.SetNavigationList({kRole, kPartiesTab, kName, kNumber, kMattersWorksheet});
  ASSERT_EQ(at(header, kName), kName);
  set.NavigateDataEntry(true, header);
  EXPECT_EQ(errors_.CountPrefix("TDataSectionSet.NavigateDataEntry: New Tab not on Worksheet"), 1);
}

TEST_P(NotebookSavingTest, TheOptionalFieldsListTheHeaderAndEveryTabEntered) {
  QStringList shown;
  // Runs while the dialog is open and copies its lines out, since the list is gone once the dialog
  // has closed.
  auto capture = [&shown](QWidget* dialog) {
    shown.clear();
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("OptionalFieldList"));
    for (int i = 0; list && i < list->count(); ++i) shown << list->item(i)->text();
  };
  // Without binders: only the header's texts.
  Worksheet(kCalendarWorksheet, 0);
  Open(false);
  TDataGrid& calendar = Header();
  // "O" marks a column as one to be reminded of; "Y", used further down, makes the value
  // compulsory. Every displayed column is marked.
  for (int col = 0; col < calendar.DisplayColumnListCount(); ++col)
    SetPropValue(*calendar.DisplayColumnEntry(col).Column, "Required", Variant("O"));
  // Has to be set up before the call that opens the dialog, because that call waits until the
  // dialog is closed.
  AnswerNextModal({QStringLiteral("OKBtn"), capture, 5000, false});
  set_->CheckNotebook();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_TRUE(shown.front().startsWith(QStringLiteral("Current Record "))) << shown.front().toStdString();
  EXPECT_TRUE(shown.back().startsWith(QStringLiteral("  Important - "))) << shown.back().toStdString();
  delete set_;
  set_ = nullptr;

  // Every tab is entered; a tab with something missing adds its caption and its lines.
  TDataSectionSet& set = OpenOnMatters(1);
  TDataGrid& parties = Parties();
  // A tab other than the one with the marked record, so that the return to tab 3 after all tabs
  // were entered can be seen.
  set.SetTabNumber(3);
  TDataSetComponent& data = *parties.Dataset();
  // The mark is added to the existing status bits, so whatever else is recorded for the row stays.
  data.SetRecordStatus(0, data.GetRecordStatus(0) | rsMark1);
  // Cleared here as well as in the capture, so that lines of the first dialog cannot stand in for
  // a second one that never opened.
  shown.clear();
  AnswerNextModal({QStringLiteral("OKBtn"), capture, 5000, false});
  set.ShowOptionalFields();
  // The whole list is compared: neither the header nor another tab may add a line. A caption
  // stands at the margin, its lines are indented by two spaces.
  EXPECT_EQ(shown, (QStringList{QStringLiteral("Parties"), QStringLiteral("  Requried - Record")}));
  EXPECT_NE(set.GetTabGrid(2), nullptr) << "the Calendar tab was entered";
  EXPECT_EQ(set.GetTabNumber(), 3) << "the tab shown before is shown again";

  // A header record that misses a required value does not lead into the tabs.
  SetPropValue(*Header().GetColumnByName("matter_name"), "Required", Variant("Y"));
  ChangeHeaderName("");
  {
    // Two kinds of window come up in this step: the message box about the missing value is
    // answered by the recorder, the list dialog by AnswerNextModal.
    TPromptRecorder prompt;
    prompt.answer = mrRetry;
    AnswerNextModal({QStringLiteral("OKBtn"), capture, 5000, false});
    set.ShowOptionalFields();
  }
  // Stops the test when there are fewer than two lines, as the line before the last is read by its
  // index.
  ASSERT_GE(shown.size(), 2);
  EXPECT_EQ(shown.back(), QStringLiteral("Unable to leave header, can not check tabs"));
  EXPECT_EQ(shown[shown.size() - 2], QString());

  // A tab that refuses to be entered empties the list: no dialog opens.
  ChangeHeaderName("Named again");
  // The tab's script hook returns False and so refuses entry. The matter has its name again by
  // now, so the required value no longer keeps the check in the header.
  Tab(2).SetEnterTabCode(Hook("EnterTabCode", "Result := False", &Tab(2)));
  TPromptRecorder quiet;
  // No answer is prepared for a dialog this time, so one that opened would not be closed by the
  // test.
  set.ShowOptionalFields();
  EXPECT_TRUE(quiet.shown.empty());
}

}  // namespace
}  // namespace qv
