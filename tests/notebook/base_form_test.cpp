// The base form: placement in a docked and a desktop main window, the Edit commands by kind of
// the focused control (also as a main window's command), the Find and Replace dialogs driven
// from the keyboard and the mouse, zoom and closing.

#include "notebook/base_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/qv_configuration.h"
#include "controls/ole_container_edit.h"
#include "foundation/modal_message.h"
#include "grids/base/btm_ctrl.h"
#include "notebook/find_dialogs.h"
#include "shell/main_window/command_numbers.h"
#include "shell/main_window/embedding.h"
#include "tests/notebook/notebook_doubles.h"
#include "tests/notebook/notebook_fixture.h"
#include "tests/shell/main_window/command_doubles.h"
#include "tests/shell/main_window/recording_steps.h"

namespace qv {
namespace {

using testing_support::TTestForm;

// Each test drives real Qt widgets and then compares widget state, the clipboard or a recorded log
// with worked-out values. The placement tests put forms into a TMainWindowFixture. The Edit tests
// share one shown form with six kinds of control: they give one the focus, send a command to the
// form and read the result back from the control. The find and replace tests type into the dialog
// that the form opened, while the search itself runs in the form's control. Activation, layout and
// freeing go through the event loop, so tests flush or wait before they check.
void Flush() { testing_support::FlushEvents(1); }

using TBoxes = testing_support::TMessageBoxes;

// Waits until the Find or Replace dialog is the active window.
bool WaitActive(QWidget* dialog) {
  // Activation is a request to the window system and takes effect later, so the event loop runs
  // until it has happened or the wait times out with false. The key tests need it, because
  // QApplication::focusWidget() lies in the active window.
  dialog->activateWindow();
  return QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; });
}

// A main window for `screen`, desktop or embedded, and its session.
class TMainWindowFixture {
public:
  // `screen` is handed to the main window as the size of the screen, while the window itself is
  // 1000 by 800 for any screen. Desktop mode is chosen before the window is first shown.
  TMainWindowFixture(QSize screen, bool desktop) : window(screen) {
    window.AutoLogin = false;
    if (desktop) window.SetDesktop(true);
    window.resize(1000, 800);
    window.show();
    session.SetMainWindow(&window);
  }
  // Runs before any member is destroyed, so the session drops its pointer while the window still
  // exists.
  ~TMainWindowFixture() { session.SetMainWindow(nullptr); }
  // Declared first, so it is there before the window is constructed and outlives it; members are
  // destroyed in reverse order.
  testing_support::TRecordingStepsFactory steps;
  TEmbedding window;
  TQvConfiguration session;
};

TEST(BaseFormPlacement, AnEmbeddedMainWindowDocksTheFormFillingItsPanel) {
  testing_support::GuiApplication();
  TMainWindowFixture main(QSize(1280, 1024), false);
  auto* form = new TTestForm(&main.session);
  // Nothing in this test frees the form through a frame, since a docked form has none; it is
  // deleted by hand at the end, before the main window goes.
  form->PlaceInMainWindow(300, 200, 0);
  form->ShowInMainWindow(300, 200, 0);
  Flush();
  EXPECT_EQ(form->parentWidget(), main.window.NotebooksPanel);
  EXPECT_FALSE(form->isWindow()) << "a docked form is a child window without caption or frame";
  EXPECT_EQ(form->Frame(), nullptr);
  QRect area = main.window.NotebooksPanel->rect();
  // The form gets the panel less the title strip. QRect::bottom() is the last row inside the
  // rectangle, so a strip 24 high at the top ends at row 23 and the form starts at row 24.
  area.setTop(main.window.NotebookTitlePanel->geometry().bottom() + 1);
  EXPECT_EQ(form->geometry(), area);
  main.window.resize(900, 700);
  Flush();
  EXPECT_EQ(form->width(), main.window.NotebooksPanel->width()) << "it follows the panel";
  delete form;
}

TEST(BaseFormPlacement, DesktopFormsCascadeBy16AndRestartWhenNoneIsOpen) {
  testing_support::GuiApplication();
  TMainWindowFixture main(QSize(1280, 1024), true);
  // QPointer turns null when its form is destroyed, which is how the freeing is checked further
  // down.
  std::vector<QPointer<TTestForm>> forms;
  for (int n = 0; n < 3; ++n) {
    forms.push_back(new TTestForm(&main.session));
    forms.back()->PlaceInMainWindow(300, 200, 0);
    forms.back()->ShowInMainWindow(300, 200, 0);
    Flush();
  }
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    ASSERT_NE(forms[n]->Frame(), nullptr);
    EXPECT_EQ(forms[n]->Frame()->parentWidget(), main.window.MdiArea->viewport());
    // All three forms stay open, so each opens one step further: (0, 0), (16, 16), (32, 32),
    // measured in the viewport of the MDI area.
    EXPECT_EQ(forms[n]->Frame()->pos(), QPoint(16 * n, 16 * n));
    EXPECT_EQ(forms[n]->size(), QSize(300, 200)) << "the frame is sized for the client size";
    EXPECT_FALSE(forms[n]->Frame()->isMaximized());
  }
  // A form that would reach below the real estate less 80 starts again at the top.
  auto* tall = new TTestForm(&main.session);
  // The next top would be 48. With a real estate height H the form would reach 48 + H - 120 = H -
  // 72, which is below the limit of H - 80, so the top goes back to 0. The left edge is not reset
  // and goes on to 48.
  tall->PlaceInMainWindow(300, main.window.RealEstateHeight() - 120, 0);
  EXPECT_EQ(main.window.CascadeTop, 0);
  EXPECT_EQ(tall->Frame()->pos(), QPoint(48, 0));
  // This form has to go as well, because the cascade restarts only when no form is left open.
  delete tall->Frame();

  for (auto& form : forms) form->close();
  // Closing leaves the freeing to the event loop; without the flush the pointers could still be
  // set.
  Flush();
  for (auto& form : forms) EXPECT_TRUE(form.isNull()) << "a closed form is freed with its frame";
  auto* again = new TTestForm(&main.session);
  again->PlaceInMainWindow(300, 200, 0);
  again->ShowInMainWindow(300, 200, kShowModeHidden);
  // Both coordinates restart here, whereas the tall form had reset the top alone.
  EXPECT_EQ(again->Frame()->pos(), QPoint(0, 0));
  EXPECT_FALSE(again->Frame()->isVisible()) << "show mode 2 leaves the window hidden";
  delete again->Frame();
}

TEST(BaseFormPlacement, ASmallScreenMaximisesEveryNewForm) {
  testing_support::GuiApplication();
  // The two sizes lie on either side of the limit: 800 by 600 still counts as small, 801 by 601
  // does not. The main window measures 1000 by 800 both times, so the screen size decides and not
  // the window size.
  for (const QSize screen : {QSize(800, 600), QSize(801, 601)}) {
    SCOPED_TRACE(screen.width());
    TMainWindowFixture main(screen, true);
    auto* form = new TTestForm(&main.session);
    form->PlaceInMainWindow(300, 200, 0);
    form->ShowInMainWindow(300, 200, 0);
    Flush();
    EXPECT_EQ(form->Frame()->isMaximized(), screen.width() == 800);
    delete form->Frame();
  }
}

// --- Edit commands ------------------------------------------------------------------------------

class TOleDouble : public QWidget, public IOleContainerEdit {
public:
  bool HasObject() const override { return has_object; }
  void CopyObject() override { log.push_back("copy"); }
  // Forgets the object as well as logging, so that the form's inputs report an empty container
  // after a cut.
  void ReleaseObject() override {
    log.push_back("release");
    has_object = false;
  }
  bool CanPasteObject() const override { return can_paste; }
  void PasteSpecialDialog() override { log.push_back("paste special"); }
  // The tests set these directly: the container starts with an object in it and refuses a paste
  // until can_paste is set.
  bool has_object = true;
  bool can_paste = false;
  std::vector<std::string> log;
};

// One form with a control for each kind that the Edit commands tell apart. It is shown and active
// before a test body starts, since a control receives the application's focus only in an active
// window.
class BaseFormEdit : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    form = std::make_unique<TTestForm>();
    auto* layout = new QVBoxLayout(form.get());
    line = new QLineEdit(form.get());
    memo = new QPlainTextEdit(form.get());
    rich = new QTextEdit(form.get());
    combo = new QComboBox(form.get());
    combo->setEditable(true);
    widget = new TFocusControl(form.get());
    widget->setFocusPolicy(Qt::StrongFocus);
    // The control has no text of its own here: the two callbacks read and write widget_text, so a
    // command's effect shows up in that string.
    widget->OnGetText = [this] { return widget_text; };
    widget->OnSetText = [this](const std::string& text) { widget_text = text; };
    ole = new TOleDouble;
    // TOleDouble takes no parent in its constructor; from here on the form owns it.
    ole->setParent(form.get());
    ole->setFocusPolicy(Qt::StrongFocus);
    for (QWidget* w : std::initializer_list<QWidget*>{line, memo, rich, combo, widget, ole}) layout->addWidget(w);
    form->show();
    form->activateWindow();
    // A failed assertion in SetUp keeps the test body from running, so no test works on an
    // inactive form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void Focus(QWidget* w) {
    // With this reason a QLineEdit keeps its caret and selection; arriving by Tab would select the
    // whole text and spoil what a case prepared.
    w->setFocus(Qt::OtherFocusReason);
    // The comparison is with the application's focus widget and not with `w`, because a focus
    // proxy may take the focus instead: an editable QComboBox is the proxy of its own line edit.
    ASSERT_EQ(form->GetFocusedControl(), QApplication::focusWidget());
  }

  // Owns the controls below through Qt's parent relation; the plain pointers are for access and
  // are not deleted.
  std::unique_ptr<TTestForm> form;
  QLineEdit* line = nullptr;
  QPlainTextEdit* memo = nullptr;
  QTextEdit* rich = nullptr;
  QComboBox* combo = nullptr;
  TFocusControl* widget = nullptr;
  TOleDouble* ole = nullptr;
  std::string widget_text = "widget text";
};

TEST_F(BaseFormEdit, CommandsActOnTheFocusedControlByItsKind) {
  // `prepare` fills a control and returns the one to focus, the command runs, and `result` reads
  // the outcome afterwards. The cases run in order on the same controls, so a case sets up the
  // state it relies on.
  struct TCase {
    const char* name;
    std::function<QWidget*()> prepare;
    TEditCommand command;
    std::function<std::string()> result;
    const char* expected;
    const char* clipboard;  // null: not looked at
  };
  const TCase cases[] = {
      {"clear before CR LF",
       [&] {
         line->setText("ab\r\ncd");
         // The caret stands just before the CR. Clear removes CR and LF as one unit, six
         // characters becoming four; deleting a single character would leave the LF behind.
         line->setCursorPosition(2);
         return line;
       },
       TEditCommand::Clear, [&] { return line->text().toStdString(); }, "abcd", nullptr},
      {"clear at the end",
       [&] {
         line->setText("abc");
         // Behind the last character there is nothing to delete, and Clear must not fall back on
         // the character before the caret.
         line->setCursorPosition(3);
         return line;
       },
       TEditCommand::Clear, [&] { return line->text().toStdString(); }, "abc", nullptr},
      {"clear a selection",
       [&] {
         line->setText("abcd");
         // The arguments are start and length: "bc" is selected and goes, and nothing beyond it is
         // deleted.
         line->setSelection(1, 2);
         return line;
       },
       TEditCommand::Clear, [&] { return line->text().toStdString(); }, "ad", nullptr},
      {"cut",
       [&] {
         line->setText("abc");
         line->setSelection(1, 1);
         return line;
       },
       TEditCommand::Cut, [&] { return line->text().toStdString(); }, "ac", "b"},
      {"paste",
       [&] {
         QApplication::clipboard()->setText("X");
         line->setText("abc");
         line->setCursorPosition(1);
         return line;
       },
       TEditCommand::Paste, [&] { return line->text().toStdString(); }, "aXbc", nullptr},
      {"undo",
       [&] {
         line->setText("abc");
         line->setCursorPosition(3);
         // setText clears the undo history, so the insertion is the one step to undo and the text
         // returns to "abc".
         line->insert("d");
         return line;
       },
       TEditCommand::Undo, [&] { return line->text().toStdString(); }, "abc", nullptr},
      {"memo select all",
       [&] {
         memo->setPlainText("one\ntwo");
         // QTextCursor gives a paragraph break in a selection as U+2029, not as a line feed, hence
         // the expected text.
         return memo;
       },
       TEditCommand::SelectAll, [&] { return memo->textCursor().selectedText().toStdString(); }, "one\u2029two",
       nullptr},
      {"memo clear",
       [&] {
         memo->setPlainText("xyz");
         QTextCursor c = memo->textCursor();
         // With no selection, Clear deletes the character after the caret, here the "x" at
         // position 0.
         c.setPosition(0);
         memo->setTextCursor(c);
         return memo;
       },
       TEditCommand::Clear, [&] { return memo->toPlainText().toStdString(); }, "yz", nullptr},
      {"rich copy",
       [&] {
         rich->setPlainText("rich");
         rich->selectAll();
         return rich;
       },
       TEditCommand::Copy, [&] { return rich->toPlainText().toStdString(); }, "rich", "rich"},
      {"combo box clear",
       [&] {
         combo->setEditText("abc");
         combo->lineEdit()->selectAll();
         return combo->lineEdit();
       },
       TEditCommand::Clear, [&] { return combo->currentText().toStdString(); }, "", nullptr},
      {"bitmap widget cut", [&] { return widget; }, TEditCommand::Cut, [&] { return widget_text; }, "", "widget text"},
      {"bitmap widget select all does nothing",
       [&] {
         // The cut case before this one emptied the text, so it is filled again.
         widget_text = "widget text";
         return widget;
       },
       TEditCommand::SelectAll, [&] { return widget_text; }, "widget text", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A known text that no case expects: a cut or copy that did not reach the clipboard would
    // leave "before" there and fail.
    QApplication::clipboard()->setText("before");
    QWidget* target = c.prepare();
    Focus(target);
    if (std::string(c.name) == "paste") QApplication::clipboard()->setText("X");
    form->RunEditCommand(c.command);
    EXPECT_EQ(c.result(), c.expected);
    if (c.clipboard) {
      EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.clipboard);
    }
  }
}

TEST_F(BaseFormEdit, TheOleRowCopiesReleasesAndPastesOnlyWhatCanBePasted) {
  Focus(ole);
  EXPECT_EQ(form->FocusedControlInputs().kind, TFocusKind::OleContainer);
  EXPECT_TRUE(form->FocusedControlInputs().ole_has_object);
  // Cut logs "copy" and then "release". The paste that follows logs nothing, as can_paste is still
  // false; the second one opens the paste dialog. Select All has no meaning for a container and
  // logs nothing, and Delete logs the last "release".
  form->EditCut();
  form->EditPaste();
  ole->can_paste = true;
  form->EditPaste();
  form->EditSelectAll();
  form->EditDelete();
  EXPECT_EQ(ole->log, (std::vector<std::string>{"copy", "release", "paste special", "release"}));
  EXPECT_FALSE(form->FocusedControlInputs().ole_has_object);
}

TEST_F(BaseFormEdit, TheMainWindowsCopyCommandReachesTheActiveForm) {
  testing_support::TCommandWindow window;
  testing_support::TFakeFormSource source;
  source.Active = form.get();
  line->setText("copied text");
  line->setSelection(0, 6);
  Focus(line);
  // Emptied first, so the text found afterwards can come only from the dispatched command.
  QApplication::clipboard()->clear();
  window.Commands->DispatchCommand(cmd::EditCopy);
  EXPECT_EQ(QApplication::clipboard()->text(), "copied");
  // The same command as a coded message of the form itself.
  line->setSelection(7, 4);
  // A coded message carries the command number added to kMsgCodedBase. Dispatched to the form
  // directly, it copies the new selection, characters 7 to 10, without the main window.
  TMessage copy{static_cast<std::uint32_t>(kMsgCodedBase + cmd::EditCopy)};
  form->Dispatch(copy);
  EXPECT_EQ(QApplication::clipboard()->text(), "text");
}

TEST_F(BaseFormEdit, TheFindDialogSearchesFromTheKeyboardAndClosesOnEscape) {
  TBoxes boxes;
  line->setText("one two one");
  line->setCursorPosition(0);
  Focus(line);
  form->EditFind();
  QPointer<TFindDialog> dialog = form->FindDialog();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(WaitActive(dialog.data()));
  ASSERT_EQ(QApplication::focusWidget(), dialog->FindEdit);
  EXPECT_FALSE(dialog->WholeWordBox->isVisible()) << "the Edit menu's Find hides the whole-word box";
  QTest::keyClicks(QApplication::focusWidget(), "one");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // The first "one" starts at 0, where the caret is, so the search passes it over and finds the
  // one at 8.
  EXPECT_EQ(line->selectionStart(), 8) << "the character at the caret is not examined";
  EXPECT_EQ(line->selectedText(), "one");
  // The search goes on behind the match at 8 and does not wrap round to the start, so it ends in
  // the message and the selection is dropped.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(boxes.shown, std::vector<std::string>{"Text not found: one"});
  EXPECT_FALSE(line->hasSelectedText());

  // Find Next repeats the remembered search from the caret.
  line->setCursorPosition(1);
  // No text is passed: the form searches for "one" again. From caret 1 the word at 0 lies behind,
  // so 8 is the next match.
  form->EditFindNext();
  EXPECT_EQ(line->selectionStart(), 8);

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  Flush();
  EXPECT_TRUE(dialog.isNull()) << "Escape closes and frees the dialog";
}

TEST_F(BaseFormEdit, ReplaceAllOfATextHoldingTheFindTextEnds) {
  TBoxes boxes;
  line->setText("banana");
  Focus(line);
  form->EditReplace();
  QPointer<TFindDialog> dialog = form->FindDialog();
  ASSERT_TRUE(WaitActive(dialog.data()));
  QTest::keyClicks(QApplication::focusWidget(), "a");
  dialog->ReplaceEdit->setFocus();
  QTest::keyClicks(QApplication::focusWidget(), "aa");
  QTest::mouseClick(dialog->ReplaceAllButton, Qt::LeftButton);
  // Each of the three letters of "banana" is replaced once and the search goes on behind the
  // inserted "aa". Looking into the inserted text would find a new "a" every time and never end.
  // The caret ends after the last replacement, at 9.
  EXPECT_EQ(line->text(), "baanaanaa");
  EXPECT_EQ(line->cursorPosition(), 9);
  EXPECT_FALSE(line->hasSelectedText());

  // Replace without the find text selected replaces the next occurrence from the caret.
  line->setText("a cat a cat");
  // The caret stands exactly on the first "cat". Replace takes the match at the caret itself,
  // unlike Find, and leaves the one at 8 alone.
  line->setCursorPosition(2);
  dialog->FindEdit->setText("cat");
  dialog->ReplaceEdit->setText("dog");
  QTest::mouseClick(dialog->ReplaceButton, Qt::LeftButton);
  EXPECT_EQ(line->text(), "a dog a cat");
  // A memo takes the replacement too.
  memo->setPlainText("cat\ncat");
  // The dialog remains the active window, so this changes the form's own focus control and not the
  // application's; the next replacement goes to the memo.
  memo->setFocus();
  EXPECT_EQ(form->GetFocusedControl(), memo) << "while its dialog is active, the form's last focused control";
  QTest::mouseClick(dialog->ReplaceAllButton, Qt::LeftButton);
  EXPECT_EQ(memo->toPlainText(), "dog\ndog");
  dialog->FindEdit->setText("bird");
  QTest::mouseClick(dialog->ReplaceAllButton, Qt::LeftButton);
  // The list holds this one message, so the replacements that found something reported nothing.
  EXPECT_EQ(boxes.shown, std::vector<std::string>{"Text not found: bird"});
  EXPECT_EQ(memo->toPlainText(), "dog\ndog");
  dialog->close();
}

TEST(BaseFormZoom, ClampsAndRestoresTheSizes) {
  testing_support::GuiApplication();
  TTestForm form;
  form.resize(400, 300);
  auto* child = new QWidget(&form);
  child->setGeometry(10, 10, 100, 50);
  struct TStep {
    int asked;
    int percent;
    QSize size;
    QRect child;
  };
  // Requests are held between 20 and 500 percent. Sizes follow from the unzoomed ones: 20 percent
  // of 400 by 300 is 80 by 60, and the child's offset of 10 becomes 2. Coming back to 100 after a
  // very small, a very large and a doubled size must give the first geometry exactly.
  const TStep steps[] = {
      {10, 20, {80, 60}, {2, 2, 20, 10}},        {900, 500, {2000, 1500}, {50, 50, 500, 250}},
      {100, 100, {400, 300}, {10, 10, 100, 50}}, {200, 200, {800, 600}, {20, 20, 200, 100}},
      {100, 100, {400, 300}, {10, 10, 100, 50}},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.asked);
    form.SetZoom(s.asked);
    EXPECT_EQ(form.ZoomPercent(), s.percent);
    EXPECT_EQ(form.size(), s.size);
    EXPECT_EQ(child->geometry(), s.child);
    // SetZoom must leave painting switched on when it returns.
    EXPECT_TRUE(form.PaintingEnabled());
  }
  form.StopPaint();
  EXPECT_FALSE(form.updatesEnabled()) << "painting is suspended until StartPaint";
  form.StartPaint();
  EXPECT_TRUE(form.updatesEnabled());
}

}  // namespace
}  // namespace qv
