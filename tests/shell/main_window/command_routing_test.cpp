/*
 * Sends commands and messages through TMainWindowCommands and checks where each ends: at the
 * active notebook, in the window's own handling, or with the default handling. The fixture joins
 * the doubles into one session, with the notebook as the active form, and a test sets that form to
 * null to see what happens without one. DispatchCommand and Dispatch act at once, while menu
 * updates and the application's end are posted and need processEvents before they can be checked.
 * Boxes and configuration errors are recorded instead of shown, so a failing command can be judged
 * by its text.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>

#include "database/connection/qv_query.h"
#include "database/login/password_change.h"
#include "database/query_language/parse_node.h"
#include "foundation/quiet_exceptions.h"
#include "tests/shell/main_window/command_doubles.h"

namespace qv {
namespace {

using testing_support::TCommandWindow;
using testing_support::TFakeFormSource;
using testing_support::TFakeNotebook;
using testing_support::TRecordedBoxes;

class CommandRoutingTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Ties the notebook to the window's session, which the session-wide commands compare against.
    notebook.FormSession = &window.Configuration;
    source.Active = &notebook;
  }

  // Members are destroyed in reverse order: the source goes first, before the notebook it points
  // to, and the boxes last, so a box raised while the window closes is still recorded.
  TRecordedBoxes boxes;
  TCommandWindow window;
  TFakeNotebook notebook;
  TFakeFormSource source;
};

TEST_F(CommandRoutingTest, AnItemSendsItsTagAsCommandAndATagOfZeroOrLessSendsNothing) {
  window.Commands->DispatchCommand(0);
  window.Commands->DispatchCommand(-1);
  EXPECT_TRUE(notebook.Received.empty());
  EXPECT_TRUE(window.DefaultHandled.empty());

  // Find (201) is the notebook's: it arrives as $48B0.
  window.Commands->DispatchCommand(cmd::RecordsFind);
  ASSERT_EQ(notebook.Received.size(), 1u);
  EXPECT_EQ(notebook.Received[0], 0x48B0u);
}

TEST_F(CommandRoutingTest, OnlyTheForwardingRangeReachesTheActiveForm) {
  // The first four rows test both edges of the range: 0x4400 and 0x4C34 belong to it, and their
  // outer neighbours 0x43FF and 0x4C35 do not.
  const struct {
    std::uint32_t msg;
    bool forwarded;
  } cases[] = {
      {0x43FF, false},
      {0x4400, true},
      {0x4C34, true},
      {0x4C35, false},
      // The window's own messages stay with it.
      {kMsgRecordStatus, false},
      {CommandMessage(cmd::FileClose), false},
      // Commands it does not handle itself go on.
      {CommandMessage(cmd::ToolsNotebook), true},
      {CommandMessage(cmd::GotoNext), true},
  };
  // A message that isn't forwarded may have been handled by the window or left to the default
  // handling, so the loop checks the default list for forwarded ones only. FileClose sets a flag
  // on the fake notebook without destroying it, so the later rows still have an active form.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msg);
    notebook.Received.clear();
    window.DefaultHandled.clear();
    TMessage message{c.msg, 0, 0, 0};
    window.Dispatch(message);
    EXPECT_EQ(notebook.Received.size(), c.forwarded ? 1u : 0u);
    if (c.forwarded) {
      EXPECT_TRUE(window.DefaultHandled.empty());
    }
  }
  // Outside the range the form's own handling gets it.
  window.DefaultHandled.clear();
  TMessage outside{0x4C35, 0, 0, 0};
  window.Dispatch(outside);
  EXPECT_EQ(window.DefaultHandled, std::vector<std::uint32_t>{0x4C35});
}

TEST_F(CommandRoutingTest, ANotebookCommandWithoutANotebookIsAConfigurationError) {
  source.Active = nullptr;
  window.Commands->DispatchCommand(cmd::ToolsNotebook);
  // The failure goes to the error sink, not to a message box, and the message still reaches the
  // default handling afterwards.
  ASSERT_EQ(boxes.Errors.size(), 1u);
  EXPECT_NE(boxes.Errors[0].find("TQuorvia.DefaultHandler: No window to perform action"), std::string::npos);
  EXPECT_EQ(window.DefaultHandled, std::vector<std::uint32_t>{CommandMessage(cmd::ToolsNotebook)});
  EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(CommandRoutingTest, AFailingCommandIsShownByItsKindAndTheCursorIsReset) {
  // Each function throws from inside the notebook's handler, as a real command would. The first
  // three kinds must stay silent, and the thrown int is no exception class, so it tests the
  // handling of unknown errors.
  const struct {
    std::function<void()> raise;
    const char* box;  // null: nothing is shown
    TMsgDlgType type;
  } cases[] = {
      {[] { throw EFindCancelled("cancelled"); }, nullptr, mtError},
      {[] { throw EMissingColException("no column"); }, nullptr, mtError},
      {[] { throw EParseException("bad criteria"); }, nullptr, mtError},
      {[] { throw EQueryAbort(); }, "The operation was aborted by the user.", mtWarning},
      {[] { throw Exception("Table is busy"); }, "Error: Table is busy", mtError},
      {[] { throw 42; }, "An unknown type of error has occurred.", mtError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box ? c.box : "quiet");
    boxes.Boxes.clear();
    boxes.Types.clear();
    notebook.OnDispatch = [&](TMessage&) {
      // Override cursors form a stack, so one set just before the throw stays in force unless the
      // routing takes it off again.
      QApplication::setOverrideCursor(Qt::WaitCursor);
      c.raise();
    };
    window.Commands->DispatchCommand(cmd::RecordsSaveData);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // For the silent kinds the type in the table is a mere filler and isn't compared.
    if (!c.box) {
      EXPECT_TRUE(boxes.Boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0], c.box);
    EXPECT_EQ(boxes.Types[0], c.type);
  }
}

TEST_F(CommandRoutingTest, EditCommandsGoToTheBaseFormsOwnOperations) {
  window.Commands->DispatchCommand(cmd::EditCopy);
  window.Commands->DispatchCommand(cmd::EditSelectAll);
  // Edit commands arrive as RunEditCommand calls, so nothing shows up in Received.
  EXPECT_EQ(notebook.Edits, (std::vector<TEditCommand>{TEditCommand::Copy, TEditCommand::SelectAll}));
  EXPECT_TRUE(notebook.Received.empty());

  // Without a base form the form's own handling has them.
  source.Active = nullptr;
  window.Commands->DispatchCommand(cmd::EditPaste);
  EXPECT_EQ(window.DefaultHandled, std::vector<std::uint32_t>{CommandMessage(cmd::EditPaste)});
}

TEST_F(CommandRoutingTest, ABurstOfUpdateRequestsRunsOneUpdate) {
  notebook.InputQueries = 0;
  // Half of the hundred requests are posted as raw events and half go through PostUpdateMenus, so
  // both ways in have to be merged into one update.
  for (int i = 0; i < 50; ++i) PostWindowMessage(&window, new TWindowMessageEvent(kMsgUpdateMenus));
  for (int i = 0; i < 50; ++i) window.Commands->PostUpdateMenus();
  EXPECT_TRUE(window.Commands->MenusDirty());
  QCoreApplication::processEvents();
  // A second pass runs whatever the first may have posted, so an update that requested another
  // would raise the count above 1.
  QCoreApplication::processEvents();
  EXPECT_EQ(notebook.InputQueries, 1);
  EXPECT_FALSE(window.Commands->MenusDirty());
}

TEST_F(CommandRoutingTest, FileCommandsActOnTheActiveWindow) {
  window.Commands->DispatchCommand(cmd::FileClose);
  EXPECT_TRUE(notebook.Closed);

  // Print sends the report wizard's command to the window.
  notebook.Received.clear();
  window.Commands->DispatchCommand(cmd::FilePrint);
  EXPECT_EQ(notebook.Received, std::vector<std::uint32_t>{CommandMessage(cmd::ReportWizard)});

  // Exit posts the application's end in desktop mode only.
  auto posted_exits = [&] {
    // Starts from zero at each call, so the two results below are separate counts and not a
    // running total.
    int n = 0;
    struct TCount : QObject {
      int& n;
      explicit TCount(int& count) : n(count) {}
      bool eventFilter(QObject*, QEvent* event) override {
        // An event filter sees the event before the window does. Returning true stops it there, so
        // the end of the application is counted but not carried out.
        if (TWindowMessageEvent* m = TWindowMessageEvent::Of(event); m && m->Msg() == kMsgTerminateApplication) {
          ++n;
          return true;
        }
        return false;
      }
    } counter(n);
    window.installEventFilter(&counter);
    window.Commands->DispatchCommand(cmd::FileExit);
    QCoreApplication::processEvents();
    // Removed before the local counter goes out of scope with the lambda.
    window.removeEventFilter(&counter);
    return n;
  };
  EXPECT_EQ(posted_exits(), 1);
  window.IsDesktop = false;
  EXPECT_EQ(posted_exits(), 0);
}

TEST_F(CommandRoutingTest, TheLogOffMinimisesTheSessionsNotebooksAndTheLogOnRestoresThem) {
  // Its FormSession stays null, so it belongs to no session of the window, yet the source lists it
  // with the other. It must keep its state, which shows that the routing sorts the notebooks by
  // session.
  TFakeNotebook other_session;
  source.All = {&notebook, &other_session};
  notebook.show();
  other_session.show();
  TMessage minimize{kMsgPrivateBase + kSessionMinimizeNotebooks, 0, 0, 0};
  window.Dispatch(minimize);
  EXPECT_TRUE(notebook.isMinimized());
  EXPECT_FALSE(other_session.isMinimized());
  TMessage restore{kMsgPrivateBase + kSessionRestoreNotebooks, 0, 0, 0};
  window.Dispatch(restore);
  EXPECT_FALSE(notebook.isMinimized());
}

TEST_F(CommandRoutingTest, ThePasswordChangeNeedsTheCheckedDatabase) {
  struct TDialog : IPasswordChangeDialog {
    int shown = 0;
    bool Execute(ILoginContext&, const TPasswordChangeTarget&, bool, const std::string&) override {
      ++shown;
      return true;
    }
  } dialog;
  // The dialog is a local object behind a global pointer, so the earlier one is put back right
  // after the command.
  IPasswordChangeDialog* before = SetPasswordChangeDialog(&dialog);
  window.Commands->DispatchCommand(cmd::ToolsChangePassword);
  SetPasswordChangeDialog(before);
  EXPECT_EQ(dialog.shown, 0);
  // The configuration has no active database, so the command must stop with this text before the
  // dialog is shown.
  EXPECT_EQ(boxes.Boxes, std::vector<std::string>{"Current database unavailable. Cannot change password"});
  EXPECT_EQ(window.Configuration.ActiveDatabase(), nullptr);
}

TEST_F(CommandRoutingTest, SaveQueryWritesTheScriptAndAsksBeforeReplacing) {
  // The process id in the name keeps test runs at the same time from sharing a file, and removing
  // the file first makes the first save find nothing to replace.
  const QString path =
      QDir::temp().filePath(QStringLiteral("qv-save-query-%1.qvs").arg(QCoreApplication::applicationPid()));
  QFile::remove(path);
  window.Commands->SetFileChoices({},
                                  [&](QWidget*, const std::string&, const std::string&) { return path.toStdString(); });
  window.Commands->DispatchCommand(cmd::FileSaveQuery);
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // The text comes from TFakeNotebook::CreateScript.
  EXPECT_EQ(written.readAll().toStdString(), "script text");
  written.close();
  EXPECT_TRUE(boxes.Boxes.empty());

  // An existing file: No keeps it as it was.
  ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
  written.write("older");
  // Closing writes "older" to disk before the command looks at the file.
  written.close();
  boxes.Answer = mrNo;
  window.Commands->DispatchCommand(cmd::FileSaveQuery);
  // The first save raised no box, so this single one belongs to the second save.
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0], path.toStdString() + " already exists. Do you want to replace it?");
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll().toStdString(), "older");
  written.close();
  QFile::remove(path);
}

}  // namespace
}  // namespace qv
