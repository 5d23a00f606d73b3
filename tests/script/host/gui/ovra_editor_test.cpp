// The script column editor and its window on columns of the grid fixture, in an active window
// driven by keys and clicks: the captions of the column's size, the write-back and its absence
// for a read-only column, the files the window saves and opens, and the search.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "controls/rtf_codec.h"
#include "foundation/modal_message.h"
#include "script/host/gui/ovra_edit.h"
#include "script/host/gui/ovra_editor_form.h"
#include "tests/controls/field_editor_fixture.h"
#include "tests/support/file_dialog_choice.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::FieldEditorFixture;
using testing_support::OnEveryBackend;

// Answers every message box with `answer` and keeps the texts shown.
class TBoxes {
public:
  // The handlers capture `this`, so the object must stay where it is while they are installed.
  // They replace the process-wide ones, which lets code that would stop at a message box run on
  // with `answer`.
  explicit TBoxes(int answer) {
    TModalMessageHandlers handlers;
    handlers.MessageDlg = [this, answer](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
      shown.push_back(text);
      return answer;
    };
    handlers.ShowMessage = [this](const std::string& text) { shown.push_back(text); };
    previous_ = SetModalMessageHandlers(handlers);
  }
  // Puts the earlier handlers back, so none is left pointing at a destroyed object.
  ~TBoxes() { SetModalMessageHandlers(previous_); }
  std::vector<std::string> shown;

private:
  TModalMessageHandlers previous_;
};

// Runs `step` once `T` is the active modal window.
template <class T>
void WhenModal(std::function<void(T&)> step) {
  // Must be called before the call that opens the window, since that call blocks until the window
  // closes. The zero timer fires in the window's own event loop; while another window or none is
  // modal, it queues itself again. The step therefore has to close the window, or the blocked call
  // does not return.
  QTimer::singleShot(0, [step] {
    auto* window = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (!window) return WhenModal<T>(step);
    step(*window);
  });
}

// An unreadable file and an empty one both give an empty array. The file is opened without text
// mode, so line ends are compared exactly as stored.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class OvraEditorTest : public OnEveryBackend<FieldEditorFixture> {
protected:
  void SetUp() override {
    OnEveryBackend<FieldEditorFixture>::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    RegisterOvraEditor();
  }
  // The editors are children of host_ but owned by editors_. They must go first: a Qt parent
  // deletes its remaining children, and the unique_ptrs would then delete them a second time.
  void TearDown() override {
    editors_.clear();
    host_.reset();
    OnEveryBackend<FieldEditorFixture>::TearDown();
  }
  // Keeps each component in components_ so that the returned column stays valid during the test.
  // The size is taken after the push, so the first column gets number 1 and the second number 2.
  TColumnComponent& NewColumn() {
    components_.push_back(NewGridComponent());
    return AddColumn(*components_.back(), "matter_name", static_cast<int>(components_.size()));
  }
  // A script editor of a new column on a window of its own (shown, active).
  TqvOvraEditor& NewEditor() {
    editors_.push_back(std::make_unique<TqvOvraEditor>(&NewColumn(), &Session()));
    TqvOvraEditor& editor = *editors_.back();
    // The window is made for the first editor and shared by later ones.
    if (!host_) {
      host_ = std::make_unique<QWidget>();
      host_->resize(500, 300);
      host_->show();
      // EXPECT is used because the ASSERT macros return without a value, which does not compile in
      // a function returning a reference.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
      host_->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(host_.get()));
    }
    editor.setParent(host_.get());
    editor.setGeometry(10, 10, 220, 24);
    editor.EnsureInnerControl();
    editor.show();
    return editor;
  }
  // Finds the real button the tool bar made for the command, so a test can click it with the mouse
  // instead of triggering the action. The result is null if the action has no tool button on the
  // bar.
  static QToolButton* ToolButton(TOvraEditorForm& form, const char* name) {
    return qobject_cast<QToolButton*>(form.FileBar()->widgetForAction(form.Command(name)));
  }

  // Declared before editors_ and so destroyed after it: the editors are built on columns of these
  // components.
  std::vector<std::unique_ptr<TGridComponent>> components_;
  std::vector<std::unique_ptr<TqvOvraEditor>> editors_;
  std::unique_ptr<QWidget> host_;
  QTemporaryDir folder_;
};
// Takes the first backend alone, since these tests are about the editor and its window;
// OvraEditorOnBackends repeats on every backend what depends on the database.
INSTANTIATE_TEST_SUITE_P(Demo, OvraEditorTest, ::testing::ValuesIn({testing_support::ConfigBackends().front()}),
                         testing_support::BackendName);

TEST_P(OvraEditorTest, TheEditorKindOfAColumnIsTheScriptEditor) {
  EXPECT_EQ(TColumnComponent::ChooseEditor("editor").class_name, "TqvOvraEditor");
  EXPECT_TRUE(FieldEditorRegistered("TqvOvraEditor"));
  TColumnComponent& column = NewColumn();
  // Goes from the kind name to a finished control by way of the registration made in SetUp, so it
  // covers the lookup as well as the class name.
  std::unique_ptr<TQvBaseControl> made = MakeFieldEditor(TColumnComponent::ChooseEditor("editor"), column, &Session());
  EXPECT_NE(dynamic_cast<TqvOvraEditor*>(made.get()), nullptr);
}

TEST_P(OvraEditorTest, TheDemoMattersGridEditsItsIntakeScriptInTheScriptEditor) {
  TGridManager& grid = OpenGrid();
  TColumnComponent* column = grid.GetColumnByName("intake_script");
  ASSERT_NE(column, nullptr);
  // Here the grid's own configuration makes the editor, not the test.
  auto* editor = dynamic_cast<TqvOvraEditor*>(column->GetInternalControl());
  EXPECT_NE(editor, nullptr);
}

// Adds nothing to the fixture; a suite name of its own is what allows a second instantiation with
// a different list of backends.
class OvraEditorOnBackends : public OvraEditorTest {};
INSTANTIATE_TEST_SUITE_P(Demo, OvraEditorOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

// The intake script is declared 2000 characters long: on every database its editor takes that
// length from the grid, holds a script of that length whole, and its window says so.
TEST_P(OvraEditorOnBackends, TheIntakeScriptEditorTakesItsDeclaredLength) {
  TGridManager& grid = OpenGrid();
  TColumnComponent* column = grid.GetColumnByName("intake_script");
  ASSERT_NE(column, nullptr);
  auto* editor = dynamic_cast<TqvOvraEditor*>(column->GetInternalControl());
  ASSERT_NE(editor, nullptr);
  // The inner control has to exist before Layout, because the checks read the column's length from
  // the line edit inside it.
  editor->EnsureInnerControl();
  column->Layout();
  QLineEdit* edit = editor->InnerEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(editor->MaxSize(), 2000);
  EXPECT_EQ(edit->maxLength(), 2000);
  // The opening `Result := '` has 11 characters, so 11 + 1988 + 1 for the closing quote gives
  // exactly 2000; one character cut off would show in the comparison.
  const std::string script = "Result := '" + std::string(1988, 'x') + "'";
  ASSERT_EQ(script.size(), 2000u);
  editor->LoadText(script.c_str());
  EXPECT_EQ(editor->GetDataValue(), script);
  std::string caption;
  int window_limit = 0;
  // Capturing locals by reference works because the step runs while OpenEditor below is still
  // blocked. Escape then ends the window and lets it return.
  WhenModal<TOvraEditorForm>([&](TOvraEditorForm& form) {
    caption = form.windowTitle().toStdString();
    window_limit = form.MaxLength();
    QTest::keyClick(form.Editor(), Qt::Key_Escape);
  });
  editor->OpenEditor(nullptr, script);
  EXPECT_EQ(caption, "Short Memo ( 2000 Chars Max )");
  EXPECT_EQ(window_limit, 2000);
}

// The person's way: Alt+Enter in the focused field opens the window, the script is typed into
// the focused editor, the tool bar's Save asks for a file name although Shift is not held, the
// file is written, and Escape closes the window with the text back in the field.
TEST_P(OvraEditorTest, AltEnterOpensTheWindowWhereTypedTextIsSavedAndEscapeBringsItBack) {
  TqvOvraEditor& editor = NewEditor();
  editor.LoadText("Result := 1");
  QWidget* inner = editor.InnerControl();
  inner->setFocus();
  ASSERT_TRUE(inner->hasFocus());
  const QString path = folder_.filePath("Greeting.ocf");
  bool opened = false;
  std::string caption;
  bool field_locked = false;
  // Only schedules the step; it runs inside the key press further down, which does not return
  // until the window has closed.
  WhenModal<TOvraEditorForm>([&](TOvraEditorForm& form) {
    opened = true;
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    caption = form.windowTitle().toStdString();
    field_locked = static_cast<QLineEdit*>(inner)->isReadOnly();
    QTextEdit* text = form.Editor();
    text->setFocus();
    EXPECT_TRUE(text->hasFocus());
    // Moves to the end of the text first, so that the typing adds a second line instead of
    // changing the first.
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, "Result := Result + 1");
    EXPECT_EQ(form.StatusPanel(2)->text(), "Modified");
    // The typed line has 20 characters and columns count from 1, so the caret stands at column 21.
    EXPECT_EQ(form.StatusPanel(0)->text(), "Line:   2   Col:  21");
    // Scheduled before the click for the same reason as the outer step: Save blocks in the file
    // dialog until a file is chosen.
    WhenModal<QFileDialog>([&](QFileDialog& dialog) { testing_support::ChooseFile(dialog, path); });
    QTest::mouseClick(ToolButton(form, "Save"), Qt::LeftButton);
    EXPECT_EQ(form.FileName(), path);
    EXPECT_FALSE(form.GetModified());
    // Closes the window although the text was already saved to the file; bringing the text back to
    // the field is separate from saving.
    QTest::keyClick(text, Qt::Key_Escape);
  });
  QTest::keyClick(inner, Qt::Key_Return, Qt::AltModifier);
  EXPECT_TRUE(opened);
  EXPECT_EQ(caption, "Long Memo");
  EXPECT_TRUE(field_locked) << "the field is read-only while the window is open";
  EXPECT_EQ(FileBytes(path), "Result := 1\nResult := Result + 1") << "code files are plain text";
  ASSERT_NE(editor.EditorForm(), nullptr);
  // Closing hides the form and keeps it, so it can still be asked for its state here.
  EXPECT_FALSE(editor.EditorForm()->isVisible());
  EXPECT_EQ(editor.GetDataValue(), "Result := 1\nResult := Result + 1");
  EXPECT_FALSE(static_cast<QLineEdit*>(inner)->isReadOnly()) << "the field is writable again";
}

TEST_P(OvraEditorTest, AReadOnlyColumnShowsASilverWindowAndWritesNothingBack) {
  TqvOvraEditor& editor = NewEditor();
  // The limit is what makes the caption "Short Memo" with a number; the editor in the test above
  // sets none and gets "Long Memo".
  editor.SetMaxLength(2000);
  editor.LoadText("kept");
  editor.SetReadOnly(true);
  bool opened = false;
  WhenModal<TOvraEditorForm>([&](TOvraEditorForm& form) {
    opened = true;
    EXPECT_EQ(form.windowTitle(), "Short Memo ( 2000 Chars Max )");
    EXPECT_TRUE(form.Editor()->isReadOnly());
    EXPECT_EQ(form.Editor()->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    // Forces a change past the read-only text and marks it as modified, so the missing write-back
    // below comes from the column being read-only and not from there being nothing to write.
    form.Editor()->setReadOnly(false);
    form.SetText("changed");
    form.SetModified(true);
    form.close();
  });
  editor.InnerOvraEdit()->ButtonClick();
  EXPECT_TRUE(opened);
  EXPECT_EQ(editor.GetDataValue(), "kept");
  EXPECT_FALSE(editor.EditorForm()->isVisible());
  EXPECT_FALSE(editor.InnerOvraEdit()->isModified());
  EXPECT_FALSE(editor.GetModified());
}

TEST_P(OvraEditorTest, CodeAndTextFilesAreSavedPlainRichTextFilesAsRtfAndRtfOpensWhateverItsName) {
  testing_support::GuiApplication();
  TOvraEditorForm form;
  form.SetText("Result := 'Bold'");
  // Bold gives the document something that plain text cannot hold, so a lost format would be
  // noticed when the file is opened again.
  QTextCursor all(form.Editor()->document());
  all.select(QTextCursor::Document);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  all.mergeCharFormat(bold);
  struct TCase {
    const char* name;
    bool rich;
  };
  // The order matters: two plain saves come before Code.rtf, whose bold is checked later, so
  // saving plain must leave the document's formatting alone. CODE.RTF shows that the case of the
  // extension does not count.
  for (const TCase& c :
       {TCase{"Code.ocf", false}, TCase{"Code.txt", false}, TCase{"Code.rtf", true}, TCase{"CODE.RTF", true}}) {
    SCOPED_TRACE(c.name);
    const QString path = folder_.filePath(c.name);
    ASSERT_TRUE(form.SaveToFile(path));
    EXPECT_EQ(IsRtfText(FileBytes(path)), c.rich);
    // The form's plain state follows the kind of file last saved, switching from true to false at
    // the third case.
    EXPECT_EQ(form.PlainText(), !c.rich);
    if (!c.rich) {
      EXPECT_EQ(FileBytes(path), "Result := 'Bold'");
    }
    EXPECT_EQ(form.FileName(), path);
  }
  // An older code file holding rich text opens as rich text.
  const QString old = folder_.filePath("Old.ocf");
  QFile file(old);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(FileBytes(folder_.filePath("Code.rtf")));
  // Closing flushes the bytes to disk before the form reads the file.
  file.close();
  form.New();
  EXPECT_EQ(form.FileName(), "Untitled");
  // The second argument asks for read-only opening, checked two lines below. The content, not the
  // .ocf name, decides that the file is read as RTF.
  ASSERT_TRUE(form.OpenFile(old, true));
  EXPECT_EQ(form.GetText(), "Result := 'Bold'");
  EXPECT_TRUE(form.Editor()->isReadOnly());
  QTextCursor first(form.Editor()->document());
  // charFormat describes the character just before the cursor, so position 1 reads the format of
  // the first letter.
  first.setPosition(1);
  EXPECT_EQ(first.charFormat().fontWeight(), QFont::Bold);
  // A file that cannot be read or written says so and changes nothing.
  TBoxes boxes(mrOk);
  // Each failure shows one message, which gives the two texts counted below, and the form keeps
  // the name of the file opened before.
  EXPECT_FALSE(form.OpenFile(folder_.filePath("missing.ocf"), false));
  EXPECT_FALSE(form.SaveToFile(folder_.filePath("no/such/folder/x.ocf")));
  EXPECT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(form.FileName(), old);
}

TEST_P(OvraEditorTest, FindSelectsTheNextHitAndSaysWhenThereIsNone) {
  testing_support::GuiApplication();
  TOvraEditorForm form;
  form.SetText("Total := total + Total2");
  TBoxes boxes(mrOk);
  struct TCase {
    const char* text;
    bool whole_word, match_case;
    int start;  // -1: not found
  };
  // Each search goes on from the hit before it, so the cases depend on their order. In the text,
  // "total" starts at 0, 9 and 17, the last being the start of "Total2". The fourth search begins
  // behind that hit and finds nothing; it does not wrap round, or the whole word "Total" at 0
  // would match.
  for (const TCase& c : {TCase{"total", false, false, 0}, TCase{"total", false, false, 9},
                         TCase{"total", false, false, 17}, TCase{"Total", true, true, -1}}) {
    SCOPED_TRACE(c.text);
    const bool found = form.FindText(c.text, c.whole_word, c.match_case);
    EXPECT_EQ(found, c.start >= 0);
    if (found) {
      EXPECT_EQ(form.Editor()->textCursor().selectionStart(), c.start);
    }
  }
  // One message for four searches: the three hits show none, and the failed one names the text as
  // it was given.
  EXPECT_EQ(boxes.shown, std::vector<std::string>{"Total not found."});
}

}  // namespace
}  // namespace qv
