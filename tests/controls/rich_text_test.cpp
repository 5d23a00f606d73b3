// The rich-text field editor and its window: the ruler, the status texts, the format commands,
// files opened, dropped and saved with their questions, and the field on columns of the grid
// fixture, driven by the mouse and keys in active windows.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "controls/qv_rich_text.h"
#include "controls/rich_text_form.h"
#include "controls/rtf_codec.h"
#include "controls/text_window_support.h"
#include "foundation/modal_message.h"
#include "shell/modal_messages.h"
#include "tests/controls/field_editor_fixture.h"
#include "tests/support/file_dialog_choice.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::FieldEditorFixture;
using testing_support::OnEveryBackend;

// Answers the program's boxes with the answers given, in turn, and keeps their texts.
class TAnswers {
public:
  // Answers are used up in the order given. Once they run out the handler returns mrCancel, so
  // {mrYes} answers a first question with Yes and a second with Cancel. The text is stored before
  // that test, so an unexpected question still shows up in texts. The lambda holds this, so the
  // object must live as long as its handlers are installed.
  explicit TAnswers(std::vector<int> answers) : answers_(std::move(answers)) {
    TModalMessageHandlers handlers;
    handlers.MessageDlg = [this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
      texts.push_back(text);
      if (next_ >= answers_.size()) return static_cast<int>(mrCancel);
      return answers_[next_++];
    };
    saved_ = SetModalMessageHandlers(handlers);
  }
  // Puts back the handlers that were current at construction. Nested objects must therefore end in
  // reverse order, which block scope ensures.
  ~TAnswers() { SetModalMessageHandlers(saved_); }
  std::vector<std::string> texts;

private:
  std::vector<int> answers_;
  std::size_t next_ = 0;
  TModalMessageHandlers saved_;
};

// The shell's real boxes for the length of a test.
class TRealBoxes {
public:
  // SetModalMessageHandlers returns the handlers it replaces, so one call both installs the
  // shell's functions and yields what the destructor needs to restore.
  TRealBoxes() : saved_(SetModalMessageHandlers({shell::ModalMessageDlg, shell::ModalShowMessage})) {}
  ~TRealBoxes() { SetModalMessageHandlers(saved_); }

private:
  TModalMessageHandlers saved_;
};

// Runs `step` on the modal window once it is the active one.
void OnModal(std::function<void(QWidget&)> step, int tries = 200) {
  // Call this before the action that opens the modal window: that action blocks in its own event
  // loop, and the timer fires inside it. With 200 tries at 10 ms each the wait is about two
  // seconds, after which it gives up without running the step. The step is copied into the lambda,
  // but locals it captures by reference must still be alive when it runs.
  QTimer::singleShot(10, [step, tries] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
      if (tries > 0) OnModal(step, tries - 1);
      return;
    }
    step(*modal);
  });
}

// The file is closed by the QFile destructor on return, so the bytes are on disk before the caller
// uses the path.
QString WriteFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
  const QString path = folder.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A shown, active window.
class RichTextFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The application object has to exist before the first widget is built. The two waits below
    // matter as well: keyboard focus and shortcuts work only in a window that is shown and active.
    testing_support::GuiApplication();
    form_ = new TRichTextForm(nullptr, nullptr);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
  }
  // The QPointer turns null if the form was deleted earlier, and deleting null does nothing, so a
  // test may end with or without a live window.
  void TearDown() override { delete form_.data(); }
  TRichTextForm& Form() { return *form_; }
  QPointer<TRichTextForm> form_;
};

TEST_F(RichTextFormTest, TheWindowStartsUntitledWithItsCommands) {
  TRichTextForm& form = Form();
  EXPECT_EQ(form.FileName(), "Untitled");
  EXPECT_EQ(form.windowTitle(), "Untitled - Quorvia");
  // Command finds an action by its name, here "Prev", which is separate from the caption it shows,
  // "Pred".
  EXPECT_EQ(form.Command("Prev")->text(), "Pred");
  EXPECT_EQ(form.Command("Prev")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  EXPECT_EQ(form.Command("Next")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Period));
  EXPECT_EQ(form.Command("Redo1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
  EXPECT_FALSE(form.Command("Prev")->isEnabled()) << "no phrases";
  EXPECT_EQ(form.FontSize()->count(), 16);
  EXPECT_EQ(form.FontSize()->width(), 47);
  EXPECT_GT(form.FontName()->count(), 0);
  for (const char* bar : {"File", "Edit", "Format", "Style", "Font", "Find", "Speller"})
    EXPECT_NE(form.ToolBar(bar), nullptr) << bar;
  EXPECT_TRUE(form.Editor()->hasFocus());
}

// The markers sit where the paragraph's indents put them, and a marker dragged with the mouse
// gives the paragraph the indent of where it was let go.
TEST_F(RichTextFormTest, RulerMarkersFollowIndentsAndDraggedMarkersSetThem) {
  struct Conversion {
    int first, left, right, width;
    int first_x, left_x, right_x;
  };
  // The rows fit a scale of four pixels to three units of indent after a margin of 3. First indent
  // 36 gives 48 + 3 = 51. The left marker stands at the sum of both indents: 36 + 18 = 54 gives 72
  // + 3 = 75. On the right, 9 gives 12, which with the constant 9 makes the 21 taken off the
  // width. A left indent of -10 cancels a first indent of 10, so that marker is back at 3.
  const Conversion conversions[] = {
      {0, 0, 0, 700, 3, 3, 700 - 9 - 5},
      {36, 18, 9, 700, 51, 75, 700 - 21 - 5},
      {10, -10, 0, 500, 16, 3, 500 - 9 - 5},
  };
  for (const Conversion& c : conversions) {
    EXPECT_EQ(FirstIndentMarkerLeft(c.first), c.first_x);
    EXPECT_EQ(LeftIndentMarkerLeft(c.left, c.first), c.left_x);
    EXPECT_EQ(RightIndentMarkerLeft(c.width, c.right), c.right_x);
  }
  // The way back is not an exact inverse: first indent 36 is drawn at 51, but 51 read with a drag
  // offset of 5 gives 37, and left 18 comes back as 19. Right 9 does come back as 9. This is why
  // the drag checks below compute their expected indents with these functions instead of expecting
  // the starting values.
  EXPECT_EQ(FirstIndentFromMarker(51, 5), 37);
  EXPECT_EQ(LeftIndentFromMarker(75, 5, 36), 19);
  EXPECT_EQ(RightIndentFromMarker(700, 674, 5), 9);

  TRichTextForm& form = Form();
  // Two paragraphs, with the caret left in the first one by setPlainText. The second serves as the
  // control for the last check of this test.
  form.Editor()->setPlainText("one paragraph\nanother");
  form.SetIndents({36, 18, 9});
  form.SelectionChange();
  TRichTextRuler& ruler = *form.Ruler();
  // The same indents as the table's second row, so the same positions: 51 and 75, and for the
  // right marker 21 + 5 pixels from the edge, measured from the ruler's real width.
  EXPECT_EQ(ruler.FirstInd->x(), 51);
  EXPECT_EQ(ruler.LeftInd->x(), 75);
  EXPECT_EQ(ruler.RightInd->x(), ruler.width() - 21 - 5);

  // The left marker dragged 40 pixels to the right.
  QLabel* left = ruler.LeftInd;
  // The grip is in the marker's own coordinates. Pressing at its middle makes the drag offset half
  // its width, as checked after the press.
  const QPoint grip(left->width() / 2, left->height() / 2);
  QTest::mousePress(left, Qt::LeftButton, Qt::NoModifier, grip);
  EXPECT_TRUE(form.Dragging());
  EXPECT_EQ(form.DragOffset(), left->width() / 2);
  // The move is built by hand so that it carries the left button as held down, as in a real drag,
  // while the button that changed is none. sendEvent delivers it before returning, so the marker's
  // new place can be read on the next line.
  QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(40, 0)), left->mapToGlobal(QPointF(grip + QPoint(40, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(left, &move);
  EXPECT_EQ(left->x(), 75 + 40);
  // The marker has moved along with the pointer, so the same grip in its own coordinates is again
  // the spot under the mouse, and the release happens at x = 115.
  QTest::mouseRelease(left, Qt::LeftButton, Qt::NoModifier, grip);
  EXPECT_FALSE(form.Dragging());
  // The drag offset can still be read after the release. The left indent counts from the first
  // one, so the first indent of 36 goes into the conversion and must itself stay unchanged.
  const int expected_left = LeftIndentFromMarker(115, form.DragOffset(), 36);
  EXPECT_EQ(form.Indents().Left, expected_left);
  EXPECT_EQ(form.Indents().First, 36);

  // The first-indent marker with Shift takes the left one along.
  QLabel* first = ruler.FirstInd;
  const QPoint first_grip(first->width() / 2, first->height() / 2);
  // Pressed and released without a move, and with Shift held at the release only. The first indent
  // is still worked out anew from position 51, so the expected value comes from the conversion and
  // not from the old 36.
  QTest::mousePress(first, Qt::LeftButton, Qt::NoModifier, first_grip);
  QTest::mouseRelease(first, Qt::LeftButton, Qt::ShiftModifier, first_grip);
  EXPECT_EQ(form.Indents().First, FirstIndentFromMarker(51, form.DragOffset()));
  // The other lines start where the left marker stands.
  const int left_x = form.Ruler()->LeftInd->x();
  // The left indent is stored relative to the first, so changing the first alone would shift the
  // left marker. Converting the stored pair back must give the position the marker has on screen.
  EXPECT_EQ(LeftIndentMarkerLeft(form.Indents().Left, form.Indents().First), left_x);

  // The right marker: only the paragraph at the caret changes.
  QLabel* right = ruler.RightInd;
  const QPoint right_grip(right->width() / 2, right->height() / 2);
  QTest::mousePress(right, Qt::LeftButton, Qt::NoModifier, right_grip);
  QMouseEvent right_move(QEvent::MouseMove, QPointF(right_grip - QPoint(30, 0)),
                         right->mapToGlobal(QPointF(right_grip - QPoint(30, 0))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
  QApplication::sendEvent(right, &right_move);
  // Read before the release, so that the expected indent comes from where the marker was let go,
  // whatever is done to the marker afterwards.
  const int right_x = right->x();
  QTest::mouseRelease(right, Qt::LeftButton, Qt::NoModifier, right_grip);
  EXPECT_EQ(form.Indents().Right, RightIndentFromMarker(ruler.width(), right_x, form.DragOffset()));
  // The caret is still in the first paragraph, so the last one keeps a right margin of 0.
  EXPECT_EQ(form.Editor()->document()->lastBlock().blockFormat().rightMargin(), 0);
}

TEST_F(RichTextFormTest, StatusPanelsShowTheCaretAndTheModifiedState) {
  TRichTextForm& form = Form();
  TSpellRichEdit* editor = form.Editor();
  EXPECT_EQ(form.PositionPanel()->text(), "Line:   1   Col:   1");
  EXPECT_EQ(form.ModifiedPanel()->text(), "");
  QTest::keyClicks(editor, "first");
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, "ab");
  // Lines and columns count from 1 and the column is that of the caret, not of the last character:
  // after "ab" the caret stands in column 3.
  EXPECT_EQ(form.PositionPanel()->text(), "Line:   2   Col:   3");
  EXPECT_EQ(form.ModifiedPanel()->text(), "Modified");
  EXPECT_TRUE(form.Command("Undo1")->isEnabled());
  EXPECT_FALSE(form.Command("Copy1")->isEnabled());
  // Shift+Left selects the "b". Copy and Cut become available with the selection, while Undo was
  // already enabled by the typing alone.
  QTest::keyClick(editor, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_TRUE(form.Command("Copy1")->isEnabled());
  EXPECT_TRUE(form.Command("Cut1")->isEnabled());
  form.SetModified(false);
  EXPECT_EQ(form.ModifiedPanel()->text(), "");
}

// Bold, italic and underline follow their buttons; the font size box takes numbers only; the
// alignment buttons set their tag's alignment; Bullets switches the list on and off.
TEST_F(RichTextFormTest, FormatCommandsChangeTheSelection) {
  TRichTextForm& form = Form();
  TSpellRichEdit* editor = form.Editor();
  editor->setPlainText("plain words\nsecond");
  // Both paragraphs are selected, so the commands below apply to the two blocks; the list check
  // looks at the first and the last.
  editor->selectAll();
  form.Command("ItalicButton")->trigger();
  form.Command("UnderlineButton")->trigger();
  // setEditText only fills the box. FontSizeChosen is the step that takes the text over into the
  // selection, so the test calls it itself.
  form.FontSize()->setEditText("14");
  form.FontSizeChosen();
  QTextCursor first(editor->document());
  // charFormat describes the character before the cursor, so position 3 reads the "a" of "plain".
  first.setPosition(3);
  EXPECT_TRUE(first.charFormat().fontItalic());
  EXPECT_TRUE(first.charFormat().fontUnderline());
  EXPECT_EQ(first.charFormat().fontPointSize(), 14);
  form.FontSize()->setEditText("large");
  form.FontSizeChosen();
  EXPECT_EQ(form.FontSize()->currentText(), "14") << "not a number: the selection's size again";

  struct Alignment {
    const char* command;
    Qt::Alignment alignment;
  };
  for (const Alignment& a : {Alignment{"CenterAlign", Qt::AlignHCenter}, Alignment{"RightAlign", Qt::AlignRight},
                             Alignment{"LeftAlign", Qt::AlignLeft}}) {
    form.Command(a.command)->trigger();
    // The mask drops vertical alignment flags, leaving just the horizontal part for the
    // comparison.
    EXPECT_EQ(editor->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, a.alignment)
        << a.command;
    EXPECT_TRUE(form.Command(a.command)->isChecked());
  }
  form.Command("BulletsButton")->trigger();
  EXPECT_NE(editor->document()->firstBlock().textList(), nullptr);
  EXPECT_NE(editor->document()->lastBlock().textList(), nullptr);
  const QByteArray rtf = form.SaveToStream();
  // Checks the written RTF as well as the document: the bullet control word must be there, and
  // italic must stand directly before underline.
  EXPECT_NE(rtf.indexOf("\\pnlvlblt"), -1);
  EXPECT_NE(rtf.indexOf("\\i\\ul"), -1);
  form.Command("BulletsButton")->trigger();
  EXPECT_EQ(editor->document()->firstBlock().textList(), nullptr);
  // Switching bullets off has to remove the block indent too; otherwise the paragraph would leave
  // the list but stay shifted.
  EXPECT_EQ(editor->document()->firstBlock().blockFormat().indent(), 0);
}

// Open, a drop and Save As: "Save changes to …?" first (Cancel ends the operation, Yes saves
// first), "OK to overwrite …" for an existing file.
TEST_F(RichTextFormTest, FilesOpenDropAndSaveWithTheirQuestions) {
  QTemporaryDir folder;
  const QString one = WriteFile(folder, "one.rtf", "{\\rtf1 {\\b first} file}");
  const QString two = WriteFile(folder, "two.txt", "second file");
  TRichTextForm& form = Form();
  QTest::keyClicks(form.Editor(), "typed");
  ASSERT_TRUE(form.GetModified());
  {
    // One question with one answer. Cancel must leave the typed text in place and open neither of
    // the two files.
    TAnswers answers({mrCancel});
    form.FilesDropped({one, two});
    EXPECT_EQ(answers.texts, std::vector<std::string>{"Save changes to Untitled?"});
    EXPECT_EQ(form.Editor()->toPlainText(), "typed") << "Cancel ends the drop";
  }
  {
    TAnswers answers({mrNo});
    form.FilesDropped({one, two});
    EXPECT_EQ(form.Editor()->toPlainText(), "first file") << "the first dropped file opens";
    EXPECT_EQ(form.FileName(), one);
    EXPECT_EQ(form.windowTitle(), "one.rtf - Quorvia");
    // A dropped file leaves the window modified. That is why the next drop asks about saving again
    // although nothing was typed in between.
    EXPECT_TRUE(form.GetModified());
    EXPECT_TRUE(form.Editor()->hasFocus());
  }
  {
    // Yes saves under a name chosen in the dialog; the existing file needs "OK to overwrite".
    TAnswers answers({mrYes, mrYes});
    // Queued before the drop because FilesDropped does not return until its dialogs are closed.
    // The first Yes leads to the save dialog, where two.txt is chosen, and the second Yes allows
    // it to be overwritten.
    OnModal([&](QWidget& dialog) {
      auto& files = static_cast<QFileDialog&>(dialog);
      EXPECT_EQ(files.objectName(), kSaveDialogName);
      testing_support::ChooseFile(files, two);
    });
    form.FilesDropped({two});
    ASSERT_EQ(answers.texts.size(), 2u);
    EXPECT_EQ(answers.texts[1], "OK to overwrite " + two.toStdString());
    QTextDocument saved;
    // two.txt began as the plain text "second file" and now holds RTF of "first file". The drop
    // then opens this very file, so the editor shows "first file" as well; "second file" there
    // would mean the drop had read it before the save.
    ReadRtf(ReadFile(two), saved);
    EXPECT_EQ(saved.toPlainText(), "first file") << "saved as RTF before the drop replaced it";
    EXPECT_EQ(form.Editor()->toPlainText(), "first file");
  }
  {
    // Not overwritten on No.
    TAnswers answers({mrNo});
    // The comparison is byte for byte, so even rewriting the same text in another RTF form would
    // fail. SaveAs asks nothing about changes, so the single answer goes to the overwrite
    // question.
    const QByteArray before = ReadFile(one);
    OnModal([&](QWidget& dialog) { testing_support::ChooseFile(static_cast<QFileDialog&>(dialog), one); });
    form.SaveAs();
    EXPECT_EQ(ReadFile(one), before);
  }
}

TEST_F(RichTextFormTest, PrintsToPdfWithTheFileNameAsTitle) {
  QTemporaryDir folder;
  TRichTextForm& form = Form();
  form.LoadFromStream("{\\rtf1 {\\b Printed} text\\par}");
  QPrinter printer(QPrinter::HighResolution);
  // PDF output to a file lets the test run without a printer.
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(folder.filePath("out.pdf"));
  form.PrintTo(printer);
  // LoadFromStream gives the window no file name, so the title of the print job is still the
  // starting name.
  EXPECT_EQ(printer.docName(), "Untitled");
  EXPECT_GT(QFile(folder.filePath("out.pdf")).size(), 0);
}

// --- The field ------------------------------------------------------------------------------------

class RichTextFieldTest : public OnEveryBackend<FieldEditorFixture> {
protected:
  TColumnComponent& NewColumn(const std::string& source = "matter_name") {
    // Each column gets a grid component of its own, kept alive in components_. The column number
    // is the size after the push, so it counts 1, 2, 3 and stays distinct.
    components_.push_back(NewGridComponent());
    return AddColumn(*components_.back(), source, static_cast<int>(components_.size()));
  }
  TQvRichText& NewField(TColumnComponent& column, const QRect& geometry = QRect(10, 10, 220, 24)) {
    fields_.push_back(std::make_unique<TQvRichText>(&column, &Session()));
    return Place(*fields_.back(), geometry);
  }
  // `field` on the window of the fields (shown, active).
  TQvRichText& Place(TQvRichText& field, const QRect& geometry = QRect(10, 10, 220, 24)) {
    // The window is made with the first field and shared by later ones. It must be active before a
    // test sends keys, since the fields rely on keyboard focus.
    if (!host_) {
      host_ = std::make_unique<QWidget>();
      host_->resize(500, 300);
      host_->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
      host_->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(host_.get()));
    }
    // setParent hides a widget, so show has to come after it. The inner control is created before
    // that, so tests can use InnerMemo straight away.
    field.setParent(host_.get());
    field.setGeometry(geometry);
    field.EnsureInnerControl();
    field.show();
    return field;
  }
  void TearDown() override {
    // The fields are children of host_ and also owned by fields_. Clearing fields_ first takes
    // them off the window; the other way round the window would delete them and the unique_ptrs
    // would delete them a second time.
    fields_.clear();
    host_.reset();
    FieldEditorFixture::TearDown();
  }
  std::vector<std::unique_ptr<TGridComponent>> components_;
  std::vector<std::unique_ptr<TQvRichText>> fields_;
  std::unique_ptr<QWidget> host_;
};
INSTANTIATE_TEST_SUITE_P(Demo, RichTextFieldTest, ::testing::ValuesIn({testing_support::ConfigBackends().front()}),
                         testing_support::BackendName);

// The plain text is "The client agreed", a line break and "second line"; the closing \par adds no
// further line. Tests rely on the offsets: the bold "client" starts at 4 and "agreed" at 11.
const char* const kStored =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 The {\\b client} agreed\\par second line\\par}";

TEST_P(RichTextFieldTest, TheRichTextColumnGetsTheEditorAndCellsShowThePlainText) {
  EXPECT_EQ(TColumnComponent::ChooseEditor("richtext").class_name, "TQvRichText");
  TQvRichText& field = NewField(NewColumn());
  EXPECT_TRUE(field.FormatsValues());
  EXPECT_EQ(field.GetDisplayValue(std::string(kStored)), "The client agreed\nsecond line");
  // Text without an RTF header is passed through as it is, so its braces are not taken for groups.
  EXPECT_EQ(field.GetDisplayValue(std::string("plain {text}")), "plain {text}");
  EXPECT_EQ(field.GetDisplayValue(std::string()), "");
}

// The demo's People grid: its notes column gets the rich-text editor, colours "agreed", and two
// people's cells paint the plain text of their RTF notes.
TEST_P(RichTextFieldTest, TheDemoPeopleGridHasRichTextNotes) {
  TGridManager& grid = Show(OpenGrid(1210, 1211));
  int notes = 0;
  for (int c = 0; c < grid.DisplayColumnListCount(); ++c) {
    TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
    if (!SameText(column->EditControl(), "richtext")) continue;
    auto* field = dynamic_cast<TQvRichText*>(EditorAt(grid, c));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->ShowCellButton);
    ASSERT_NE(column->HighlightPhrase(), nullptr);
    ASSERT_EQ(column->HighlightPhrase()->Count(), 1);
    EXPECT_EQ(column->HighlightPhrase()->Strings(0), "agreed");
    for (int r = 0; r < grid.GetRecordCount(); ++r) {
      const std::string value = grid.Dataset()->GetAsString(grid.DisplayColumnEntry(c).DataIndex, r);
      // Notes that are not RTF are skipped, not failed.
      if (!IsRtfText(QByteArray::fromStdString(value))) continue;
      EXPECT_EQ(field->GetDisplayValue(value),
                "Client has agreed to the terms.\nNext meeting: after the hearing.\nSend the engagement "
                "letter\nCollect the signed copy");
      ++notes;
    }
  }
  // Without this count the test would pass with nothing checked if no column used the editor or no
  // note were RTF.
  EXPECT_EQ(notes, 2);
}

// Data mode shows the value read-only and hands back its bytes; query mode takes typed text.
TEST_P(RichTextFieldTest, DataModeKeepsTheStoredBytesAndQueryModeTakesTypedText) {
  TQvRichText& field = NewField(NewColumn());
  field.LoadText(kStored);
  TVdRMemo& inner = *field.InnerMemo();
  EXPECT_TRUE(inner.isReadOnly());
  EXPECT_EQ(inner.toPlainText(), "The client agreed\nsecond line");
  QTextCursor bold(inner.document());
  bold.setPosition(6);
  EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
  // The value must be the loaded bytes and not RTF written anew from the document, which could
  // differ even where the text looks the same.
  EXPECT_EQ(field.GetDataValue(), kStored) << "the bytes as loaded";
  EXPECT_FALSE(field.GetModified());

  field.LoadText("plain text value");
  EXPECT_EQ(inner.toPlainText(), "plain text value");
  EXPECT_EQ(field.GetDataValue(), "plain text value");

  field.SetValidate(false);
  EXPECT_FALSE(inner.isReadOnly());
  inner.setFocus();
  inner.selectAll();
  QTest::keyClicks(&inner, "agreed%");
  // In query mode the value is the typed text itself, with no RTF around it, so it can serve as a
  // criterion.
  EXPECT_EQ(field.GetDataValue(), "agreed%");
  field.SetValidate(true);
  EXPECT_TRUE(inner.isReadOnly());
  // Going back to data mode shows the loaded value again; the typed criterion does not leak into
  // it.
  EXPECT_EQ(inner.toPlainText(), "plain text value");
}

// The person's way: the cell button opens the window over the cell; text typed, Bold clicked,
// Ctrl+comma and Ctrl+period step through the search phrases; "Save changes to …?" answered
// with Escape (the open ends) and with Enter (Yes: Save As); the edited text comes back.
TEST_P(RichTextFieldTest, TheCellButtonOpensTheWindowWhereTextIsTypedAndMadeBold) {
  TGridManager& grid = ShownGrid();
  TColumnComponent& column = NewColumn();
  column.editMenuDisplayType_ = "Y";
  TQvRichText& field = NewField(column);
  ASSERT_TRUE(field.ShowCellButton);
  field.SetSearchHighLightStrings({"client"});
  field.LoadText(kStored);
  const TRect cell{100, 40, 300, 60};
  // The point 290, 50 lies inside the cell near its right end, so the click falls where the button
  // appears.
  field.ClickInCell(grid, cell, 290, 50, kStored, false);
  ASSERT_NE(field.ClickButton(), nullptr);
  QTest::mouseRelease(field.ClickButton(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  TRichTextForm* form = field.RichForm();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  EXPECT_EQ(form->windowTitle(), "Long Memo");
  const QPoint offset = form->Editor()->mapToGlobal(QPoint(0, 0)) - grid.mapToGlobal(QPoint(100, 40));
  EXPECT_LE(offset.manhattanLength(), 4) << "the text area opens over the cell";
  TSpellRichEdit* editor = form->Editor();
  ASSERT_TRUE(editor->hasFocus());
  EXPECT_FALSE(form->GetModified());

  // Ctrl+End and the typing append a word, and Ctrl+Shift+Left selects just "Done". Bold is then
  // clicked on the tool bar's own widget, so the selection also has to survive a real mouse click.
  QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(editor, " Done");
  QTest::keyClick(editor, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
  QWidget* bold = form->ToolBar("Style")->widgetForAction(form->Command("BoldButton"));
  QTest::mouseClick(bold, Qt::LeftButton);
  EXPECT_TRUE(form->Command("BoldButton")->isChecked());
  QTextCursor last_word(editor->document());
  last_word.movePosition(QTextCursor::End);
  EXPECT_EQ(last_word.charFormat().fontWeight(), QFont::Bold);

  QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
  // From the start, Ctrl+period finds "client" at 4, right after "The ". From the end, Ctrl+comma
  // searches backwards and must reach the same place, as the phrase occurs once.
  QTest::keyClick(editor, Qt::Key_Period, Qt::ControlModifier);
  EXPECT_EQ(editor->textCursor().selectedText(), "client");
  EXPECT_EQ(editor->textCursor().selectionStart(), 4);
  QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(editor->textCursor().selectionStart(), 4);

  QTemporaryDir folder;
  const QString other = WriteFile(folder, "other.rtf", "{\\rtf1 other}");
  const QString copy = folder.filePath("copy.rtf");
  {
    TRealBoxes boxes;
    std::string question;
    // The captured locals stay valid because trigger returns only after the box is closed. The
    // question names the file, "Untitled", and not the window title, "Long Memo".
    OnModal([&](QWidget& box) {
      question = box.findChild<QLabel*>("Message")->text().toStdString();
      QTest::keyClick(&box, Qt::Key_Escape);
    });
    form->Command("Open1")->trigger();
    EXPECT_EQ(question, "Save changes to Untitled?");
    EXPECT_TRUE(editor->toPlainText().endsWith("Done")) << "Escape: the open ended";

    // Enter: Yes, the Save As dialog, then the open dialog.
    OnModal([&](QWidget& box) {
      QTest::keyClick(&box, Qt::Key_Return);
      OnModal([&](QWidget& save) {
        EXPECT_EQ(save.objectName(), kSaveDialogName);
        testing_support::ChooseFile(static_cast<QFileDialog&>(save), copy);
        OnModal([&](QWidget& open) {
          EXPECT_EQ(open.objectName(), kOpenDialogName);
          static_cast<QDialog&>(open).reject();
        });
      });
    });
    form->Command("Open1")->trigger();
  }
  QTextDocument saved;
  ReadRtf(ReadFile(copy), saved);
  EXPECT_EQ(saved.toPlainText(), "The client agreed\nsecond line Done");
  // The open dialog was rejected, so the text stays, but the window has already taken the name it
  // was saved under.
  EXPECT_EQ(form->FileName(), copy);

  form->close();
  // Runs the event queue once, so that whatever closing has posted is done before the field is
  // checked.
  QApplication::processEvents();
  EXPECT_EQ(field.RichForm(), nullptr);
  EXPECT_TRUE(field.GetModified());
  QTextDocument value;
  ReadRtf(QByteArray::fromStdString(field.GetDataValue()), value);
  EXPECT_EQ(value.toPlainText(), "The client agreed\nsecond line Done");
  QTextCursor done(&value);
  // characterCount includes the final paragraph separator. The text has 34 characters, so the
  // count is 35 and the position 33, where charFormat reads the "n" of "Done".
  done.setPosition(value.characterCount() - 2);
  EXPECT_EQ(done.charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(field.InnerMemo()->toPlainText(), "The client agreed\nsecond line Done");
}

TEST_P(RichTextFieldTest, ClosingAnUnchangedWindowKeepsTheFlagAndTheBytes) {
  TQvRichText& field = NewField(NewColumn());
  for (const bool modified_before : {false, true}) {
    SCOPED_TRACE(modified_before);
    field.LoadText(kStored);
    // Marks the field modified without an edit. The window has to take this flag over on opening
    // and hand it back on closing, while the bytes stay as stored.
    if (modified_before) field.SetModified(true);
    // The button, and Alt+Enter in the field, open the window.
    if (modified_before) {
      field.InnerMemo()->setFocus();
      QTest::keyClick(field.InnerMemo(), Qt::Key_Return, Qt::AltModifier);
    } else {
      field.InnerMemo()->ButtonClick();
    }
    ASSERT_NE(field.RichForm(), nullptr);
    EXPECT_EQ(field.RichForm()->GetModified(), modified_before);
    EXPECT_EQ(field.GetModified(), modified_before) << "while open the window's flag counts";
    field.RichForm()->close();
    QApplication::processEvents();
    EXPECT_EQ(field.GetModified(), modified_before);
    EXPECT_EQ(field.GetDataValue(), kStored);
  }
}

// Whatever a stored value holds, opening and closing its window without an edit keeps it byte
// for byte, and asks nothing.
TEST_P(RichTextFieldTest, OpeningAndClosingWithoutAnEditKeepsEveryStoredValue) {
  TQvRichText& field = NewField(NewColumn());
  // Values that are hard to write back exactly: an escape whose digits are not hexadecimal, \bin
  // without a length, a number too large for an int, very deep nesting, and footnotes, pictures,
  // tables and hidden text.
  const char* const values[] = {
      "{\\rtf1 a\\'zzb and the rest}",
      "{\\rtf1 ab\\bin cd\\fs99999999999 ef}",
      "{\\rtf1 deep{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{ "
      "x}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}",
      "{\\rtf1 a{\\footnote note}{\\pict\\pngblip 00}\\trowd a\\cell\\row{\\v hidden}}",
  };
  for (const char* value : values) {
    SCOPED_TRACE(value);
    // With no answers given, a question would be recorded and answered with Cancel, so the check
    // for empty texts at the end catches it.
    TAnswers answers({});
    field.LoadText(value);
    field.InnerMemo()->ButtonClick();
    ASSERT_NE(field.RichForm(), nullptr);
    field.RichForm()->close();
    QApplication::processEvents();
    EXPECT_EQ(field.GetDataValue(), value);
    EXPECT_FALSE(field.GetModified());
    EXPECT_TRUE(answers.texts.empty());
  }
}

// An edit of a stored text that holds what the editor cannot keep asks before it drops it; a
// "No" keeps the stored bytes, a text without such parts is stored without a question.
TEST_P(RichTextFieldTest, AnEditThatWouldDropFootnotesAsksFirst) {
  TQvRichText& field = NewField(NewColumn());
  const std::string with_footnote =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Claim{\\super\\chftn{\\footnote\\pard see the file}} "
      "filed\\par}";
  struct Case {
    std::string stored;
    int answer;  // mrNone: no question expected
    bool kept;
  };
  // The same footnote text is answered once with No and once with Yes. The third value has no
  // footnote, so its mrNone must stay unused.
  const Case cases[] = {{with_footnote, mrNo, true}, {with_footnote, mrYes, false}, {kStored, mrNone, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + " / " + std::to_string(c.answer));
    field.LoadText(c.stored.c_str());
    TAnswers answers({c.answer});
    field.InnerMemo()->ButtonClick();
    TRichTextForm* form = field.RichForm();
    ASSERT_NE(form, nullptr);
    QTextCursor end(form->Editor()->document());
    end.movePosition(QTextCursor::End);
    end.insertText(" today");
    form->close();
    QApplication::processEvents();
    if (c.answer == mrNone) {
      EXPECT_TRUE(answers.texts.empty());
    } else {
      ASSERT_EQ(answers.texts.size(), 1u);
      EXPECT_EQ(answers.texts[0],
                "The stored text holds footnotes, which this editor cannot keep. Saving your change drops them.\n\n"
                "Save the change?");
    }
    // Compared in both directions: after No the bytes must equal the stored ones, and after an
    // accepted edit they must differ. The modified flag has to agree with this.
    EXPECT_EQ(field.GetDataValue() == c.stored, c.kept);
    EXPECT_EQ(field.GetModified(), !c.kept);
    if (!c.kept) {
      EXPECT_NE(field.GetDisplayValue(field.GetDataValue()).find("today"), std::string::npos);
    }
  }
}

// Hiding the field closes its window; an edited text comes back all the same.
TEST_P(RichTextFieldTest, HidingTheFieldClosesTheWindowWithItsText) {
  TQvRichText& field = NewField(NewColumn());
  field.LoadText(kStored);
  field.InnerMemo()->ButtonClick();
  TRichTextForm* form = field.RichForm();
  ASSERT_NE(form, nullptr);
  QTextCursor end(form->Editor()->document());
  end.movePosition(QTextCursor::End);
  end.insertText(" added");
  // The window is not closed by the test itself. Hiding the field must close it and still bring
  // the edited text back.
  field.HideControl();
  QApplication::processEvents();
  EXPECT_EQ(field.RichForm(), nullptr);
  EXPECT_TRUE(field.GetModified());
  EXPECT_EQ(QString::fromStdString(field.GetDisplayValue(field.GetDataValue())),
            "The client agreed\nsecond line added");
}

// The field itself is read-only in data mode: a character typed there opens the window, where it
// goes after the text and the rest of the typing follows; closing the window stores the edit as
// RTF with the formatting kept. A read-only field and shortcut keys open nothing.
TEST_P(RichTextFieldTest, KeysTypedIntoTheFieldGoToTheWindowAfterTheText) {
  struct TCase {
    const char* name;
    bool read_only;
    Qt::KeyboardModifiers modifiers;
    bool opens;
  };
  const TCase cases[] = {{"typed", false, Qt::NoModifier, true},
                         {"read-only field", true, Qt::NoModifier, false},
                         {"shortcut", false, Qt::ControlModifier, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQvRichText& field = NewField(NewColumn());
    field.LoadText(kStored);
    field.SetReadOnly(c.read_only);
    TVdRMemo& inner = *field.InnerMemo();
    inner.setFocus();
    QTest::keyClick(&inner, Qt::Key_O, c.modifiers);
    // A window that exists but is hidden counts as not opened, so both conditions are combined
    // before the comparison.
    ASSERT_EQ(field.RichForm() != nullptr && field.RichForm()->isVisible(), c.opens);
    if (!c.opens) {
      EXPECT_EQ(field.GetDataValue(), kStored);
      EXPECT_FALSE(field.GetModified());
      continue;
    }
    TRichTextForm* form = field.RichForm();
    // Keys typed on in the field follow the first one.
    QTest::keyClicks(&inner, "k!");
    EXPECT_EQ(form->Editor()->toPlainText(), "The client agreed\nsecond lineok!");
    form->close();
    QApplication::processEvents();
    EXPECT_TRUE(field.GetModified());
    const QByteArray stored = QByteArray::fromStdString(field.GetDataValue());
    ASSERT_TRUE(IsRtfText(stored));
    EXPECT_EQ(RtfPlainText(stored), "The client agreed\nsecond lineok!");
    QTextDocument document;
    ReadRtf(stored, document);
    QTextCursor bold(&document);
    // Position 6 lies inside "client", which was bold before the edit and must still be bold in
    // the newly written RTF.
    bold.setPosition(6);
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold) << "the formatting is kept";
  }
}

TEST_P(RichTextFieldTest, AReadOnlyFieldOpensAReadOnlyWindowAndCopiesNothingBack) {
  TQvRichText& field = NewField(NewColumn());
  field.LoadText(kStored);
  field.SetReadOnly(true);
  field.InnerMemo()->ButtonClick();
  TRichTextForm* form = field.RichForm();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->Editor()->isReadOnly());
  EXPECT_TRUE(form->ReadOnlyMode());
  // The editor is unlocked by hand and changed, so the window really is modified when it closes.
  // The stored value must then be kept because the field is read-only, not merely because there
  // was no edit.
  form->Editor()->setReadOnly(false);
  form->Editor()->selectAll();
  form->Editor()->insertPlainText("changed");
  ASSERT_TRUE(form->GetModified());
  form->close();
  QApplication::processEvents();
  EXPECT_EQ(field.GetDataValue(), kStored);
  EXPECT_FALSE(field.GetModified());
}

// The column's phrases (with match case and whole word) and the search phrases are coloured in
// browse state only, renewed when the column's settings change, gone at the first change.
TEST_P(RichTextFieldTest, HighlightPhrasesShowInBrowseStateAndFollowTheColumn) {
  TGridManager& grid = ShownGrid();
  TColumnComponent& column = NewColumn();
  column.editControl_ = "richtext";
  // The test keeps this pointer and edits the list directly further down. Such an edit goes past
  // the column's setters, which is why RefreshHighlight is called there explicitly.
  auto* phrases = new TReflectedStringList;
  phrases->Add("Agreed");
  column.SetHighlightPhrase(phrases);
  column.SetHighlightColor(0x0000FF);  // red, as the column stores colours
  // The column's own editor, which hears of changes to its highlight settings.
  auto* own = dynamic_cast<TQvRichText*>(column.GetInternalControl());
  ASSERT_NE(own, nullptr);
  TQvRichText& field = Place(*own);
  field.SetSearchHighLightStrings({"client"});
  field.SetGridManager(&grid);
  ASSERT_EQ(grid.State(), gmBrowse);
  field.LoadText(kStored);
  TVdRMemo& inner = *field.InnerMemo();
  // Reads the background of the character at the given position: charFormat looks at the one
  // before the cursor, hence the + 1. Without a background it returns an invalid colour, which
  // differs from each colour tested.
  auto background = [&](int position) {
    QTextCursor cursor(inner.document());
    cursor.setPosition(position + 1);
    const QTextCharFormat format = cursor.charFormat();
    return format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color() : QColor();
  };
  EXPECT_EQ(background(4), QColor(0, 255, 255)) << "the search phrase";
  EXPECT_EQ(background(12), QColor(255, 0, 0)) << "the column's phrase, case ignored";
  column.SetHighlightMatchCase(true);
  // The phrase is "Agreed" and the text has "agreed", so with match case on it no longer matches.
  // No refresh is called here: the setter alone must renew the colouring.
  EXPECT_FALSE(background(12).isValid() && background(12) == QColor(255, 0, 0)) << "renewed on the change";
  column.SetHighlightMatchCase(false);
  column.SetHighlightWholeWord(true);
  phrases->Clear();
  // "agree" is the beginning of "agreed", so it would match as a part but not as a whole word.
  // Match case was switched off again, leaving the word rule as the one thing tested.
  phrases->Add("agree");
  field.RefreshHighlight();
  EXPECT_NE(background(12), QColor(255, 0, 0)) << "whole words only";
  EXPECT_EQ(field.GetDataValue(), kStored) << "the colouring never reaches the value";

  grid.SetState(gmQuery);
  field.LoadText(kStored);
  EXPECT_NE(background(4), QColor(0, 255, 255)) << "only in browse state";
  // This field is not in fields_, so its ties are undone by hand. Left on host_, it would be
  // deleted with the window while the column still holds it.
  field.SetGridManager(nullptr);
  // The column owns its editor.
  field.setParent(nullptr);
}

TEST_P(RichTextFieldTest, AValueOfTenLinesShowsItsFirstLineAndTheMarkerLeftOfTheButton) {
  TColumnComponent& column = NewColumn();
  column.editMenuDisplayType_ = "Y";
  TQvRichText& field = NewField(column);
  TGridManager& grid = ShownGrid();
  QByteArray ten = "{\\rtf1 ";
  // Each line ends in \par, the tenth too, yet the display text must split into 10 lines and not
  // 11.
  for (int i = 1; i <= 10; ++i) ten += "line " + QByteArray::number(i) + "\\par ";
  ten += "}";
  const std::string display = field.GetDisplayValue(ten.toStdString());
  EXPECT_EQ(QString::fromStdString(display).split('\n').size(), 10);
  // The rightmost dark column of the cell painted with `shown` (-1: none).
  auto rightmost_ink = [&](const std::string& shown, const std::string& stored) {
    QImage cell(300, 20, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::white);
    QPainter painter(&cell);
    painter.setFont(QFont("DejaVu Sans", 9));
    painter.setBrush(Qt::white);
    painter.setPen(Qt::black);
    const TRect rect{0, 0, 300, 20};
    // Text that fits gives -1 below, so the ink found is that of the marker alone and not of the
    // value's text.
    field.PaintEllipsis(painter, grid, rect, shown, stored, rect);
    painter.end();
    int rightmost = -1;
    for (int x = 0; x < 300; ++x)
      for (int y = 0; y < 20; ++y)
        if (qGray(cell.pixel(x, y)) < 128) rightmost = std::max(rightmost, x);
    return rightmost;
  };
  // The marker follows the first line's text ...
  const int after_first_line = rightmost_ink(display, ten.toStdString());
  EXPECT_GT(after_first_line, 0) << "the marker is drawn";
  EXPECT_LT(after_first_line, 100);
  // ... and, where the first line fills the cell, stays clear of the button at its right end.
  const std::string wide(80, 'w');
  const int at_the_end = rightmost_ink(wide, wide);
  EXPECT_LT(at_the_end, 300 - 20);
  EXPECT_GT(at_the_end, 300 - 20 - 30);
  EXPECT_EQ(rightmost_ink("short", "short"), -1) << "a value that fits has no marker";
  EXPECT_FALSE(field.EllipsisBitmap().isNull());
}

}  // namespace
}  // namespace qv
