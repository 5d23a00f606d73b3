// The rich button edits, the search-phrase helpers, the memo field editor with its window and
// the spelling dialogs: helpers on bare rich edits, the field editor on columns of the grid
// fixture in an active window driven by keys and the mouse, and the word processor round trip
// with a test program whose path holds a blank.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <fstream>
#include <functional>

#include "controls/beep.h"
#include "controls/memo_form.h"
#include "controls/qv_rmemo.h"
#include "controls/rich_edit_with_btn.h"
#include "controls/spell_rich_edit.h"
#include "platform/rtl/exceptions.h"
#include "tests/controls/field_editor_fixture.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::FieldEditorFixture;
using testing_support::OnEveryBackend;

// SetUp calls GuiApplication() before the test body, because Qt needs a QApplication before the
// first widget is built. The aliases below share this one fixture class and only give the tests
// separate suite names.
class GuiTest : public ::testing::Test {
protected:
  void SetUp() override { testing_support::GuiApplication(); }
};
using SearchPhraseTest = GuiTest;
using RichEditWithBtnTest = GuiTest;
using MemoWindowTest = GuiTest;

// Each phrase gets yellow, the same colour the callers pass to HighlightPhrases, so these lists
// cannot tell the two colour sources apart. The test of per-phrase colours builds its own list for
// that reason.
TSearchPhrases Phrases(std::initializer_list<const char*> texts) {
  TSearchPhrases phrases;
  for (const char* text : texts) phrases.push_back({text, Qt::yellow});
  return phrases;
}

// The positions of `edit` whose background is `colour`.
std::vector<int> Coloured(QTextEdit& edit, const QColor& colour) {
  std::vector<int> at;
  const QString text = edit.toPlainText();
  for (int i = 0; i < text.size(); ++i) {
    QTextCursor cursor(edit.document());
    // A cursor's charFormat() describes the character before it, so position i + 1 reads the
    // format of character i.
    cursor.setPosition(i + 1);
    // A format without a background still answers a default colour, so the property is checked
    // too. Only a background that was really set counts as a hit.
    if (cursor.charFormat().background().color() == colour &&
        cursor.charFormat().hasProperty(QTextFormat::BackgroundBrush))
      at.push_back(i);
  }
  return at;
}

// The range is half-open: Range(4, 7) gives 4, 5, 6. A hit is therefore written as its start and
// the position after its last character.
std::vector<int> Range(int from, int to) {
  std::vector<int> at;
  for (int i = from; i < to; ++i) at.push_back(i);
  return at;
}

// --- Search-phrase helpers ----------------------------------------------------------------------

TEST_F(SearchPhraseTest, HighlightingColoursHitsAndRestoresSelectionModifiedFlagAndSignals) {
  struct Case {
    const char* name;
    TSearchPhrases phrases;
    QTextDocument::FindFlags options;
    std::vector<int> coloured;
  };
  // "Cat cat concat cat"
  const Case cases[] = {
      {"no phrases", {}, {}, {}},
      {"wildcards only", Phrases({"%", "%%"}), {}, {}},
      {"every hit, any case",
       Phrases({"c%at"}),
       {},
       [] {
         // The hits start at 0, 4, 11 (inside "concat") and 15, each three characters long. "c%at"
         // finds "cat", so the percent sign needs no character of its own in the text.
         std::vector<int> v = Range(0, 3);
         for (int i : Range(4, 7)) v.push_back(i);
         for (int i : Range(11, 14)) v.push_back(i);
         for (int i : Range(15, 18)) v.push_back(i);
         return v;
       }()},
      {"whole words, match case", Phrases({"cat"}), QTextDocument::FindWholeWords | QTextDocument::FindCaseSensitively,
       [] {
         // "Cat" at 0 drops out by its case and the hit at 11 because it is only the tail of
         // "concat", which leaves the words at 4 and 15.
         std::vector<int> v = Range(4, 7);
         for (int i : Range(15, 18)) v.push_back(i);
         return v;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTextEdit edit;
    edit.setPlainText("Cat cat concat cat");
    QTextCursor selection(edit.document());
    // The selection 2 to 5 starts inside the first hit and ends inside the second, so highlighting
    // that works through the edit's own cursor or touches the selection would show up below.
    selection.setPosition(2);
    selection.setPosition(5, QTextCursor::KeepAnchor);
    edit.setTextCursor(selection);
    // The flag is cleared after the text is loaded, so a set flag further down could only come
    // from the highlighting.
    edit.document()->setModified(false);
    int changes = 0;
    // Connected after setPlainText, so the load itself is not counted. The count must stay 0
    // although changing formats in a document normally makes the edit emit textChanged.
    QObject::connect(&edit, &QTextEdit::textChanged, [&] { ++changes; });
    HighlightPhrases(&edit, c.phrases, Qt::yellow, false, c.options);
    EXPECT_EQ(Coloured(edit, Qt::yellow), c.coloured);
    EXPECT_FALSE(edit.document()->isModified());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(edit.textCursor().selectionStart(), 2);
    EXPECT_EQ(edit.textCursor().selectionEnd(), 5);
    // White is the colour put back. The check after it looks for yellow, so it holds whether the
    // background is painted white or removed.
    ClearHighlight(&edit, Qt::white);
    EXPECT_TRUE(Coloured(edit, Qt::yellow).empty());
    EXPECT_FALSE(edit.document()->isModified());
  }
  // A null edit has to be accepted without a crash; there is nothing else to check here.
  HighlightPhrases(nullptr, Phrases({"cat"}), Qt::yellow, false, {});
}

TEST_F(SearchPhraseTest, ColourPerPhraseTakesEachPhrasesColour) {
  QTextEdit edit;
  edit.setPlainText("red blue");
  TSearchPhrases phrases{{"red", Qt::red}, {"blue", Qt::blue}};
  // With the fourth argument true, the colour stored in the phrase is used. Yellow is still
  // passed, and if it won, both expectations below would find nothing.
  HighlightPhrases(&edit, phrases, Qt::yellow, true, {});
  EXPECT_EQ(Coloured(edit, Qt::red), Range(0, 3));
  EXPECT_EQ(Coloured(edit, Qt::blue), Range(4, 8));
}

// The two directions differ when nothing is found. SelectNextPhrase answers true and leaves the
// selection alone, while SelectPreviousPhrase answers false and puts the caret at 0. An empty
// phrase list makes both answer false without moving, which a list of wildcards only does not.
TEST_F(SearchPhraseTest, NextAndPreviousPhrase) {
  struct Case {
    const char* name;
    TSearchPhrases phrases;
    int caret;  // the selection before (empty)
    bool next;  // SelectNextPhrase, else SelectPreviousPhrase
    bool answer;
    int start, end;  // the selection after
  };
  // "the theory of the thesis"
  //  0123456789012345678901234
  const Case cases[] = {
      {"next: the nearest hit", Phrases({"thesis", "theory"}), 1, true, true, 4, 10},
      {"next: at one position the first listed wins", Phrases({"theo", "the"}), 1, true, true, 4, 8},
      {"next: wildcard-only phrases are skipped", Phrases({"%", "of"}), 0, true, true, 11, 13},
      {"next: only wildcards, nothing moves", Phrases({"%"}), 3, true, true, 3, 3},
      {"next: no hit keeps the selection", Phrases({"xyz"}), 3, true, true, 3, 3},
      {"next: no phrases", {}, 3, true, false, 3, 3},
      {"previous: the last hit before", Phrases({"the"}), 20, false, true, 14, 17},
      {"previous: of several phrases the latest", Phrases({"of", "theory"}), 24, false, true, 11, 13},
      {"previous: at the start nothing", Phrases({"the"}), 0, false, false, 0, 0},
      {"previous: a hit reaching past the caret does not count", Phrases({"theory"}), 6, false, false, 0, 0},
      {"previous: only wildcards ends", Phrases({"%"}), 24, false, false, 0, 0},
      {"previous: no phrases", {}, 5, false, false, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTextEdit edit;
    edit.setPlainText("the theory of the thesis");
    QTextCursor caret(edit.document());
    caret.setPosition(c.caret);
    edit.setTextCursor(caret);
    const bool answer = c.next ? SelectNextPhrase(&edit, c.phrases) : SelectPreviousPhrase(&edit, c.phrases);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(edit.textCursor().selectionStart(), c.start);
    EXPECT_EQ(edit.textCursor().selectionEnd(), c.end);
  }
}

TEST_F(SearchPhraseTest, SettingTheSameTextKeepsTheUndoHistoryALongerOneIsCutWithABeep) {
  int beeps = 0;
  // The hook captures a local counter by reference, so the previous hook has to be put back before
  // the test returns.
  const auto previous = SetBeepHook([&] { ++beeps; });
  TSpellRichEdit edit(nullptr, nullptr);
  edit.setPlainText("abc");
  QTextCursor end(edit.document());
  end.movePosition(QTextCursor::End);
  // setPlainText leaves no undo history, so this insertion through a cursor creates the step whose
  // survival is checked next.
  end.insertText("d");
  ASSERT_TRUE(edit.document()->isUndoAvailable());
  SetRichEditText(&edit, "abcd");
  EXPECT_TRUE(edit.document()->isUndoAvailable()) << "an equal text changes nothing";
  // Seven characters against a limit of 5 leave "12345" and sound one beep. Replacing the text
  // also drops the undo history, unlike the equal text above.
  edit.MaxLength = 5;
  SetRichEditText(&edit, "1234567");
  EXPECT_EQ(GetRichEditText(&edit), "12345");
  EXPECT_EQ(beeps, 1);
  EXPECT_FALSE(edit.document()->isUndoAvailable());
  // Four characters, the line break included, fit into 5, so the beep count stays at 1.
  SetRichEditText(&edit, "xy\nz");
  EXPECT_EQ(GetRichEditText(&edit), "xy\nz");
  EXPECT_EQ(beeps, 1);
  SetBeepHook(previous);
}

// --- The rich button edit -----------------------------------------------------------------------

class TTestREditWithBtn : public TREditWithBtn {
public:
  // Records the drop-down points instead of opening anything, so a test can check both how often
  // and where the edit would have dropped down.
  TTestREditWithBtn() : TREditWithBtn(nullptr, nullptr) {}
  void DropDown(const QPoint& point) override { drops.push_back(point); }
  std::vector<QPoint> drops;
};

TEST_F(RichEditWithBtnTest, AReadOnlyEditWithAFreeButtonIgnoresClicksInItsTextAndDropsDownOnADoubleClick) {
  QWidget window;
  window.resize(300, 120);
  auto* parent = new QWidget(&window);
  parent->setGeometry(20, 20, 220, 60);
  auto* edit = new TTestREditWithBtn;
  // The parent owns the edit from here on, and the window on the stack owns the parent, so nothing
  // is deleted by hand.
  edit->setParent(parent);
  edit->setGeometry(0, 0, 220, 60);
  edit->setPlainText("one two three");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // Set before SetReadOnly, since that call is where the button's enabled state is expected to
  // follow or not.
  edit->ButtonFollowsState = false;
  edit->SetReadOnly(true);
  EXPECT_TRUE(edit->Button()->isEnabled()) << "a free button stays enabled on a read-only edit";
  QTextCursor start(edit->document());
  edit->setTextCursor(start);
  // The point lies 40 pixels right of the caret at position 0. A click that was honoured would
  // move the caret into the text, so a position of 0 afterwards proves it was ignored.
  const QPoint in_text = edit->cursorRect(QTextCursor(edit->document()->findBlockByNumber(0))).center() + QPoint(40, 0);
  QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, in_text);
  EXPECT_EQ(edit->textCursor().position(), 0) << "a click in a read-only text moves nothing";
  QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, in_text);
  ASSERT_EQ(edit->drops.size(), 1u);
  // The drop point is taken from the parent, not from the edit: one pixel left of the parent's
  // edge and directly below it, in screen coordinates.
  EXPECT_EQ(edit->drops[0], parent->mapToGlobal(QPoint(-1, parent->height())));

  // The button press drops down as well; a following button is disabled by read-only.
  QTest::mouseClick(edit->Button(), Qt::LeftButton);
  EXPECT_EQ(edit->drops.size(), 2u);
  edit->ButtonFollowsState = true;
  // The edit is read-only already, but ButtonFollowsState has just changed, so the state is set
  // again before the button is checked.
  edit->SetReadOnly(true);
  EXPECT_FALSE(edit->Button()->isEnabled());
  edit->SetReadOnly(false);
  EXPECT_TRUE(edit->Button()->isEnabled());
}

TEST_F(RichEditWithBtnTest, TheButtonFollowsTheFrameButtonRules) {
  // The button's size depends on the style's small icon size, so all heights are given relative to
  // it and the test holds under different styles.
  const int side = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
  TTestREditWithBtn edit;
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  // The heights lie on both sides of the low-field case, including one smaller than the icon
  // itself. The expected rectangle comes from the shared FrameButtonGeometry, so the edit must
  // place its button as that function does.
  for (const int height : {side + 4, side + 9, side + 10, side + 30, side - 6}) {
    SCOPED_TRACE(height);
    edit.resize(150, height);
    EXPECT_EQ(edit.Button()->geometry(), FrameButtonGeometry(150, height, edit.ButtonSize()));
  }
  // A low field: 2 pixels from the top, the client height - 4 high.
  edit.resize(150, side + 6);
  EXPECT_EQ(edit.Button()->geometry().top(), 2);
  EXPECT_EQ(edit.Button()->geometry().height(), side + 2);
  EXPECT_EQ(edit.viewport()->width(), 150 - side - 1);
}

// --- The memo window's facts --------------------------------------------------------------------

TEST_F(MemoWindowTest, CaptionsForLongAndShortMemos) {
  TVdRMemoFrm form(nullptr, nullptr);
  EXPECT_EQ(form.windowTitle(), "Memo Editor (Memo)");
  // A maximum of 0 means no limit and gives the long caption; a positive one gives the short
  // caption with the number in it.
  form.SetMaxLength(0);
  EXPECT_EQ(form.MemoCaption(), "Long Memo");
  form.SetMaxLength(255);
  EXPECT_EQ(form.MemoCaption(), "Short Memo ( 255 Chars Max )");
  struct Command {
    const char* name;
    const char* caption;
    const char* hint;
    const char* shortcut;
  };
  // Commands are looked up by name, and the name can differ from the caption. An empty shortcut in
  // the table means the command must have none.
  for (const Command& c : {Command{"Undo1", "&Undo", "Undo the last action.", "Ctrl+Z"},
                           Command{"Clear1", "C&lear", "Delete the currently hilighted text.", "Del"},
                           Command{"Prev", "Prev", "Previous search phrase", ""},
                           Command{"OpenWordprocessor1", "Open Wordprocessor...", "OpenWordprocessor", ""}}) {
    QAction* action = form.Command(c.name);
    ASSERT_NE(action, nullptr) << c.name;
    EXPECT_EQ(action->text(), c.caption);
    EXPECT_EQ(action->toolTip(), c.hint);
    EXPECT_EQ(action->shortcut().toString(), c.shortcut);
  }
  // The search commands stay disabled until there are phrases to walk through.
  EXPECT_FALSE(form.Command("Prev")->isEnabled());
  form.SetPhrases(Phrases({"x"}));
  EXPECT_TRUE(form.Command("Next")->isEnabled());
  for (const char* bar : {"Toolbar", "Edit", "SpellCheck"}) EXPECT_NE(form.ToolBar(bar), nullptr) << bar;
}

// The height is the text's own height, kept within bounds, and the rectangle is then placed from
// the cell and fitted to the screen. The tables spell the sums out so that each term can be
// matched to an input.
TEST_F(MemoWindowTest, SizeAndPlaceUnderTheCell) {
  TMemoPlacementInput base;
  base.Screen = QRect(0, 0, 1000, 800);
  base.FontHeight = 16;
  base.ExternalLeading = 1;
  base.EditorOffset = 50;
  base.Cell = QSize(120, 20);
  base.ScreenPoint = QPoint(100, 300);
  struct Case {
    const char* name;
    int lines;
    QSize cell;
    int text_height;
  };
  // The text is treated as at least 5 and at most 30 lines, with the leading counted between lines
  // only, plus 4 pixels. Two lines give 4 + 80 + 4 = 88, and 100 lines give 29 + 480 + 4 = 513
  // like 30 do. A 100-pixel cell raises 88 to 100 + 4 = 104.
  const Case heights[] = {
      {"2 lines in a 20-pixel cell", 2, {120, 20}, 4 * 1 + 5 * 16 + 4},
      {"2 lines in a tall cell", 2, {120, 100}, 104},
      {"5 lines", 5, {120, 20}, 4 * 1 + 5 * 16 + 4},
      {"30 lines", 30, {120, 20}, 29 * 1 + 30 * 16 + 4},
      {"100 lines as 30", 100, {120, 20}, 29 * 1 + 30 * 16 + 4},
  };
  for (const Case& c : heights) {
    SCOPED_TRACE(c.name);
    TMemoPlacementInput in = base;
    in.Lines = c.lines;
    in.Cell = c.cell;
    EXPECT_EQ(MemoTextHeight(in), c.text_height);
    EXPECT_GE(MemoTextHeight(in), c.cell.height() + 4);
  }
  TMemoPlacementInput in = base;
  in.Lines = 2;
  const QRect normal = MemoWindowRect(in);
  // ScreenPoint lies at the cell's bottom left. Going up 20 reaches the cell's top, and 50 more
  // makes room for what stands above the text, so the window starts at 230 and is 88 + 50 = 138
  // high.
  EXPECT_EQ(normal, QRect(100, 300 - 20 - 50, 300, 88 + 50)) << "the text starts where the cell starts";
  in.ScreenPoint = QPoint(900, 300);
  // Starting at 900, a window 300 wide would run to 1200 on a screen of 1000. It is moved left
  // until its right edge meets the cell's, which puts it at 720.
  EXPECT_EQ(MemoWindowRect(in).left(), 900 + 120 - 300) << "right-aligned with the cell at the right edge";
  in.ScreenPoint = QPoint(100, 790);
  // The normal top would be 790 - 70 = 720 and the end 858, past the screen's 800. QRect::bottom()
  // is the last row inside the rectangle, hence 799.
  EXPECT_EQ(MemoWindowRect(in).bottom(), 799) << "flush with the bottom of the screen";
  // The wanted size is 300 by 513 + 50 = 563, so both the width and the height have to shrink to
  // this small screen.
  in.Lines = 100;
  in.Screen = QRect(0, 0, 250, 300);
  EXPECT_EQ(MemoWindowRect(in).size(), QSize(250, 300)) << "never larger than the screen";
}

TEST_F(MemoWindowTest, WordCountAndFilesAndPrinting) {
  EXPECT_EQ(WordCountText(1), "This document has 1 word.");
  EXPECT_EQ(WordCountText(2), "This document has 2 words.");
  // Only exactly one takes the singular; zero takes the plural.
  EXPECT_EQ(WordCountText(0), "This document has 0 words.");
  EXPECT_EQ(CountTextWords("One"), 1u);
  // The leading blank, the line break and the full stop must not add words of their own.
  EXPECT_EQ(CountTextWords(" two\nwords. "), 2u);

  TVdRMemoFrm form(nullptr, nullptr);
  const QString folder = QDir::tempPath() + "/memo form test";
  QDir().mkpath(folder);
  const std::string file = (folder + "/memo.txt").toStdString();
  form.SetText("first line\nsecond line");
  form.SaveFile(file);
  // The text is emptied first, so what is read below can only have come from the file.
  form.SetText("");
  form.OpenFile(file);
  EXPECT_EQ(form.GetText(), "first line\nsecond line");
  // An opened file counts as a change to the memo, so it is marked modified even though the text
  // equals what was saved.
  EXPECT_TRUE(form.GetModified());

  const QString pdf = folder + "/memo.pdf";
  // Printing to a PDF file needs no printer on the machine, and the file's size shows that
  // something was written.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  form.PrintTo(printer);
  EXPECT_EQ(printer.docName(), "Long Memo");
  EXPECT_GT(QFile(pdf).size(), 0);
  QDir(folder).removeRecursively();
}

// --- The memo field editor ----------------------------------------------------------------------

class MemoFieldTest : public OnEveryBackend<FieldEditorFixture> {
protected:
  TColumnComponent& NewColumn(const std::string& source = "matter_name") {
    // components_ keeps the component alive for the rest of the test. Its running count is passed
    // on as well, so a second column in the same test gets a different number.
    components_.push_back(NewGridComponent());
    return AddColumn(*components_.back(), source, static_cast<int>(components_.size()));
  }
  // A memo editor of `column` on a window of its own (shown, active).
  TQvRMemo& NewMemo(TColumnComponent& column, const QRect& geometry = QRect(10, 10, 220, 24)) {
    memos_.push_back(std::make_unique<TQvRMemo>(&column, &Session()));
    TQvRMemo& memo = *memos_.back();
    // The host window is made once and shared by later memos. It must be active, because a widget
    // only gets keyboard focus in an active window. EXPECT is used since ASSERT cannot return from
    // a function that answers a value.
    if (!host_) {
      host_ = std::make_unique<QWidget>();
      host_->resize(500, 300);
      host_->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
      host_->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(host_.get()));
    }
    memo.setParent(host_.get());
    memo.setGeometry(geometry);
    // Called before the memo is handed out, so that a test can use InnerControl() and InnerRich()
    // straight away.
    memo.EnsureInnerControl();
    memo.show();
    return memo;
  }
  // Runs `step` with the memo window once it is open and answers whether it opened.
  static void WhenWindowOpens(std::function<void(TVdRMemoFrm&)> step) {
    // Opening the window blocks the caller, so this must be called before the action that opens
    // it; the timer then fires inside the window's own event loop. Nothing is returned: a step
    // that never ran shows only in a flag the test sets inside it.
    QTimer::singleShot(0, [step] {
      auto* form = dynamic_cast<TVdRMemoFrm*>(QApplication::activeModalWidget());
      if (!form) return;
      if (!QTest::qWaitForWindowExposed(form)) return;
      step(*form);
    });
  }
  void TearDown() override {
    // The memos are children of host_ but owned by memos_. They go first, because the host would
    // otherwise delete them as its children and the unique pointers would delete them again. The
    // fixture's own objects, which the memos were built on, go last.
    memos_.clear();
    host_.reset();
    FieldEditorFixture::TearDown();
  }

  std::vector<std::unique_ptr<TGridComponent>> components_;
  std::vector<std::unique_ptr<TQvRMemo>> memos_;
  std::unique_ptr<QWidget> host_;
};
// The fixture could run on every backend, but only the first configured one is used here, so the
// list must not be empty.
INSTANTIATE_TEST_SUITE_P(Demo, MemoFieldTest, ::testing::ValuesIn({testing_support::ConfigBackends().front()}),
                         testing_support::BackendName);

TEST_P(MemoFieldTest, TheDemoMemoColumnGetsTheMemoEditor) {
  TGridManager& grid = MakeGrid(BuildGridComponent(testing_support::kMatterCalendarGrid));
  int memos = 0;
  for (int c = 0; c < grid.DisplayColumnListCount(); ++c) {
    TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
    // Columns with another editor are skipped, so the count after the loop is what fails if no
    // memo column is found at all.
    if (!SameText(column->EditControl(), "memo")) continue;
    auto* memo = dynamic_cast<TQvRMemo*>(column->GetInternalControl());
    ASSERT_NE(memo, nullptr) << column->ComponentName();
    EXPECT_TRUE(memo->ShowCellButton);
    ++memos;
  }
  EXPECT_EQ(memos, 1);
  // Both kinds share one editor class; long and short memos differ by their maximum length, not by
  // their class.
  for (const char* kind : {"memo", "longmemo"})
    EXPECT_EQ(TColumnComponent::ChooseEditor(kind).class_name, "TQvRMemo") << kind;
}

// The person's way: Alt+Enter in the focused field opens the window, the text is typed, a
// misspelling is corrected from its context menu, Enter starts a new line and Escape closes
// the window with the text back in the field.
TEST_P(MemoFieldTest, AltEnterOpensTheWindowWhereASuggestionIsChosenAndEscapeBringsTheTextBack) {
  TQvRMemo& memo = NewMemo(NewColumn());
  memo.LoadText("Notes:");
  QWidget* inner = memo.InnerControl();
  inner->setFocus();
  ASSERT_TRUE(inner->hasFocus());
  bool opened = false, corrected = false;
  std::string caption, shown_text;
  // The step captures locals by reference. That works because the key press below returns only
  // after the window has closed.
  WhenWindowOpens([&](TVdRMemoFrm& form) {
    opened = true;
    caption = form.windowTitle().toStdString();
    TSpellRichEdit* editor = form.Editor();
    EXPECT_TRUE(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, " I saw teh cat");
    TEditMisspelling misspelt;
    const int at = static_cast<int>(QString("Notes: I saw t").size());
    ASSERT_TRUE(editor->MisspellingAt(at, misspelt));
    EXPECT_EQ(misspelt.Word, "teh");
    QTextCursor there(editor->document());
    there.setPosition(at);
    const QPoint point = editor->cursorRect(there).center();
    // The context menu runs its own event loop inside sendEvent, so the keys for it have to be
    // queued before the event is sent.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      EXPECT_EQ(menu->actions().first()->text(), "the");
      // A menu opened by the mouse has no current entry. Down selects the first one, the
      // suggestion "the", and Return chooses it.
      QTest::keyClick(menu, Qt::Key_Down);
      QTest::keyClick(menu, Qt::Key_Return);
      corrected = true;
    });
    QContextMenuEvent menu_event(QContextMenuEvent::Mouse, point, editor->viewport()->mapToGlobal(point));
    QApplication::sendEvent(editor->viewport(), &menu_event);
    // The correction took place in the middle of the text, so the caret is sent to the end again
    // before typing goes on.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "Done");
    shown_text = form.GetText();
    QTest::keyClick(editor, Qt::Key_Escape);
  });
  // Blocks until Escape in the step has closed the window, so the checks below see the text
  // already copied back.
  QTest::keyClick(inner, Qt::Key_Return, Qt::AltModifier);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(corrected);
  EXPECT_EQ(caption, "Long Memo");
  EXPECT_EQ(shown_text, "Notes: I saw the cat\nDone");
  EXPECT_EQ(memo.GetDataValue(), "Notes: I saw the cat\nDone");
  EXPECT_TRUE(memo.GetModified());
  // The window is only hidden after closing; the memo keeps the form.
  ASSERT_NE(memo.MemoForm(), nullptr);
  EXPECT_FALSE(memo.MemoForm()->isVisible());
  EXPECT_FALSE(memo.InnerRich()->isReadOnly()) << "the field is writable again";
}

TEST_P(MemoFieldTest, AReadOnlyFieldOpensReadOnlyAndCopiesNothingBack) {
  TColumnComponent& column = NewColumn();
  TQvRMemo& memo = NewMemo(column);
  memo.SetMaxLength(255);
  memo.LoadText("kept");
  memo.SetReadOnly(true);
  bool opened = false;
  WhenWindowOpens([&](TVdRMemoFrm& form) {
    opened = true;
    EXPECT_EQ(form.windowTitle(), "Short Memo ( 255 Chars Max )");
    EXPECT_TRUE(form.Editor()->isReadOnly());
    EXPECT_FALSE(form.Command("OpenWordprocessor1")->isEnabled());
    EXPECT_FALSE(form.Command("Open1")->isEnabled());
    // The window's editor is made writable and changed by force. The field must still keep its
    // text, so copying back has to depend on the field being read-only and not on what happened in
    // the window.
    form.Editor()->setReadOnly(false);
    form.SetText("changed");
    form.SetModified(true);
    QTest::keyClick(form.Editor(), Qt::Key_Escape);
  });
  memo.InnerRich()->ButtonClick();
  EXPECT_TRUE(opened) << "the free button opens a read-only memo";
  EXPECT_EQ(memo.GetDataValue(), "kept");
  EXPECT_FALSE(memo.GetModified());
}

// The colouring belongs to a load in browse state: each LoadText paints it, the first key takes it
// away, and the next load brings it back. The phrases and the grid are therefore set before the
// first load.
TEST_P(MemoFieldTest, SearchPhrasesShowInBrowseStateUntilTheFirstKeyAndAfterTheNextLoad) {
  TGridManager& grid = ShownGrid();
  TQvRMemo& memo = NewMemo(NewColumn());
  memo.SetSearchHighLightStrings({"cat"});
  memo.SetGridManager(&grid);
  ASSERT_EQ(grid.State(), gmBrowse);
  memo.LoadText("a cat and a dog");
  QTextEdit& inner = *memo.InnerRich();
  const QColor aqua(0, 255, 255);
  EXPECT_EQ(Coloured(inner, aqua), Range(2, 5));
  EXPECT_TRUE(memo.HighlightPending());
  inner.setFocus();
  // End changes no text, so the key itself must remove the colouring, not an edit.
  QTest::keyClick(&inner, Qt::Key_End);
  EXPECT_TRUE(Coloured(inner, aqua).empty()) << "the first key removes the colouring";
  EXPECT_FALSE(memo.HighlightPending());
  memo.LoadText("the cat again");
  EXPECT_EQ(Coloured(inner, aqua), Range(4, 7));
  grid.SetState(gmQuery);
  memo.LoadText("the cat in query state");
  EXPECT_TRUE(Coloured(inner, aqua).empty()) << "only in browse state";
  // The memo lets go of the grid before either of them is torn down.
  memo.SetGridManager(nullptr);
}

TEST_P(MemoFieldTest, TabularAndDetailPlacementKeepTextAndModifiedFlag) {
  TGridManager& grid = ShownGrid();
  TQvRMemo& memo = NewMemo(NewColumn());
  memo.SetGridManager(&grid);
  memo.LoadText("line one\nline two");
  QTextCursor typing(memo.InnerRich()->document());
  typing.movePosition(QTextCursor::End);
  // Typed through a cursor, since a load would not count as the user's change. This is the state
  // both placements below must preserve.
  typing.insertText(" changed");
  ASSERT_TRUE(memo.GetModified());
  grid.SetDisplayMode(dmTabular);
  TRect extent{};
  memo.PlaceInSection(host_.get(), true, extent);
  // The tabular row shows the memo without multiple lines, yet the line break must stay in the
  // data, as the value read after the switch back shows.
  EXPECT_FALSE(memo.InnerMemo()->AllowMultipleLines());
  EXPECT_TRUE(memo.InnerMemo()->IsTabular);
  grid.SetDisplayMode(dmDetail);
  memo.PlaceInSection(host_.get(), true, extent);
  EXPECT_TRUE(memo.InnerMemo()->AllowMultipleLines());
  EXPECT_EQ(memo.InnerMemo()->lineWrapMode(), QTextEdit::WidgetWidth);
  EXPECT_EQ(memo.GetDataValue(), "line one\nline two changed");
  EXPECT_TRUE(memo.GetModified());
  memo.SetGridManager(nullptr);
}

TEST_P(MemoFieldTest, TheEllipsisShowsOnlyWhereTheTextDoesNotFit) {
  TGridManager& grid = ShownGrid();
  TQvRMemo& memo = NewMemo(NewColumn());
  // The image is wider than the widest case, so one image serves all of them and is only filled
  // with white again in between.
  QImage cell(400, 24, QImage::Format_ARGB32_Premultiplied);
  struct Case {
    const char* name;
    const char* text;
    int width;
    bool ellipsis;
  };
  const Case cases[] = {
      {"two short lines in a wide cell", "ab\ncd", 300, false},
      {"a long line in a narrow cell", "a text far longer than its cell", 60, true},
      {"two lines wider together than the cell", "abcdefgh\nijklmnop", 70, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cell.fill(Qt::white);
    QPainter painter(&cell);
    painter.setFont(QFont("DejaVu Sans", 9));
    painter.setBrush(Qt::white);
    // The text is passed for measuring and is not drawn here. The first case relies on that, as it
    // expects no dark pixel although it has text.
    memo.PaintEllipsis(painter, grid, TRect{0, 0, c.width, 24}, c.text, c.text, TRect{0, 0, c.width, 24});
    // Painting has to be finished before the image's pixels are read.
    painter.end();
    bool dark = false;
    // The marker is drawn near the cell's right end.
    for (int x = 0; x < c.width; ++x)
      for (int y = 0; y < 24; ++y) dark = dark || qGray(cell.pixel(x, y)) < 128;
    EXPECT_EQ(dark, c.ellipsis);
  }
}

// --- The spelling dialogs -----------------------------------------------------------------------

using SpellDialogTest = GuiTest;

// Runs `step` with the modal window named `name` once it is open.
void WhenDialogOpens(const char* name, std::function<void(QWidget&)> step) {
  QTimer::singleShot(0, [name, step] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || dialog->objectName() != name) return;
    if (!QTest::qWaitForWindowExposed(dialog)) return;
    step(*dialog);
  });
}

// The mnemonic ampersand is removed before comparing, so callers write the caption as the user
// reads it. Without a match the answer is null.
QPushButton* ButtonOf(QWidget& dialog, const QString& caption) {
  for (QPushButton* button : dialog.findChildren<QPushButton*>())
    if (button->text().remove('&') == caption) return button;
  return nullptr;
}

TEST_F(SpellDialogTest, TheCheckWalksTheMisspellingsWithChangeAllAndChange) {
  QWidget window;
  auto* edit = new TSpellRichEdit(&window, nullptr);
  edit->setPlainText("teh cat and teh dog recieve it");
  window.resize(300, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  std::vector<std::string> words;
  std::string status;
  WhenDialogOpens(kSpellDialogName, [&](QWidget& dialog) {
    auto* word = dialog.findChild<QLineEdit*>("NotInDictionary");
    // The same field is read twice: first it holds "teh", and after Change All, which settles both
    // places at once, the check has moved on to "recieve".
    words.push_back(word->text().toStdString());
    QTest::mouseClick(ButtonOf(dialog, "Change All"), Qt::LeftButton);
    words.push_back(word->text().toStdString());
    QTest::keyClick(&dialog, Qt::Key_Return);  // Change, the default
    status = dialog.findChild<QLabel*>("Status")->text().toStdString();
    QTest::mouseClick(ButtonOf(dialog, "Close"), Qt::LeftButton);
  });
  // Returns only when the step has pressed Close; if the dialog never opened, the word list would
  // be empty and the comparison would fail.
  RunSpellCheckDialog(*edit);
  EXPECT_EQ(words, (std::vector<std::string>{"teh", "recieve"}));
  EXPECT_EQ(status, "The spelling check is complete.");
  EXPECT_EQ(edit->toPlainText(), "the cat and the dog receive it");
}

TEST_F(SpellDialogTest, TheThesaurusReplacesTheWordAtTheCaretAndTheWordCountTells) {
  QWidget window;
  auto* edit = new TSpellRichEdit(&window, nullptr);
  edit->setPlainText("a happy day");
  QTextCursor caret(edit->document());
  // Position 4 lies inside "happy", which covers 2 to 7, so the whole word must be replaced
  // although the caret stands in its middle.
  caret.setPosition(4);
  edit->setTextCursor(caret);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int meanings = 0;
  std::string chosen;
  WhenDialogOpens(kThesaurusDialogName, [&](QWidget& dialog) {
    meanings = dialog.findChild<QListWidget*>("Meanings")->count();
    // The word offered by the dialog is read instead of being fixed here, so the test does not
    // depend on which synonym comes first.
    chosen = dialog.findChild<QLineEdit*>("ReplaceWith")->text().toStdString();
    QTest::mouseClick(ButtonOf(dialog, "Replace"), Qt::LeftButton);
  });
  RunThesaurusDialog(*edit);
  EXPECT_EQ(meanings, 4);
  ASSERT_FALSE(chosen.empty());
  EXPECT_EQ(edit->toPlainText().toStdString(), "a " + chosen + " day");

  TVdRMemoFrm form(nullptr, nullptr);
  form.SetText("two words");
  std::string box_text, box_caption;
  WhenDialogOpens("WordCountBox", [&](QWidget& box) {
    // The cast relies on the object name checked by WhenDialogOpens, which the word count gives to
    // its message box.
    box_text = static_cast<QMessageBox&>(box).text().toStdString();
    box_caption = box.windowTitle().toStdString();
    QTest::keyClick(&box, Qt::Key_Return);
  });
  form.Command("dxbWordCount")->trigger();
  EXPECT_EQ(box_text, "This document has 2 words.");
  EXPECT_EQ(box_caption, "Word Count");
}

// --- The word processor round trip --------------------------------------------------------------

class WordProcessorTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    // The process number keeps test programs running at the same time out of each other's folder,
    // and the blank in the name tests the quoting of the program's path.
    folder_ = QDir::tempPath() + "/word processor " + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(folder_);
    // The pause is static and outlives the test, so TearDown sets it back to 1000 for the tests
    // that follow.
    TVdRMemoFrm::ReloadPauseMs = 1;
  }
  void TearDown() override {
    TVdRMemoFrm::ReloadPauseMs = 1000;
    QDir(folder_).removeRecursively();
  }
  // A word processor script at a path with blanks; its body gets the file as "$1".
  std::string Program(const std::string& body) {
    const std::string path = (folder_ + "/fake word processor.sh").toStdString();
    std::ofstream script(path);
    // The first line overwrites the side file and the second appends to it, so it holds the name
    // and then the mode of the latest run. The body comes last, so even a script that deletes the
    // file has recorded both. The quotes are needed because the paths can hold blanks.
    script << "#!/bin/sh\n"
           << "echo \"$1\" > '" << Side() << "'\n"
           << "stat -c %a \"$1\" >> '" << Side() << "'\n"
           << body << "\n";
    // Closed before it is run: the text must be on disk, and Linux refuses to execute a file that
    // is still open for writing. The mode set next makes it executable.
    script.close();
    ::chmod(path.c_str(), 0700);
    return path;
  }
  // What the script saw: the file's name and its mode.
  std::string Side() const { return (folder_ + "/seen.txt").toStdString(); }
  // A script that never ran leaves no side file, and the answer is then an empty list.
  std::vector<std::string> Seen() const {
    std::ifstream file(Side());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  QString folder_;
};

TEST_F(WordProcessorTest, TheProgramsLineComesBackMarkedModifiedAndThePrivateFileIsGone) {
  TVdRMemoFrm form(nullptr, nullptr);
  form.SetText("first");
  // Cleared so that the flag found set later can only come from reading the file back.
  form.SetModified(false);
  form.WordProcessorPath = Program("echo 'added by the word processor' >> \"$1\"");
  form.OpenWordProcessor();
  // The added text stands on a line of its own, so the file handed to the program ended its last
  // line with a line break. The break that echo puts at the very end does not come back as an
  // empty line.
  EXPECT_EQ(form.GetText(), "first\nadded by the word processor");
  EXPECT_TRUE(form.GetModified());
  EXPECT_FALSE(form.Editor()->isReadOnly());
  EXPECT_TRUE(form.isEnabled());
  const auto seen = Seen();
  // Stops the test here if the script did not run, since the two entries are used by index below.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find("MemoContent"), std::string::npos);
  EXPECT_EQ(seen[1], "600") << "the memo's text is private to the user";
  EXPECT_FALSE(QFile::exists(QString::fromStdString(seen[0])));
  EXPECT_TRUE(form.TempFileName().empty());
}

TEST_F(WordProcessorTest, FailuresEndTheWaitWithAClearErrorAndKeepTheText) {
  struct Case {
    const char* name;
    std::function<std::string()> program;
    const char* error_start;
  };
  // The programs are functions, so the script is written only when its own case runs. The first
  // two cases fail before any program starts, the third after a program has run and deleted the
  // file.
  const Case cases[] = {
      {"a missing program", [this] { return (folder_ + "/no such program").toStdString(); },
       "Unable to start the word processor "},
      {"no program", [] { return std::string(); }, "No word processor is configured."},
      {"a file not read back", [this] { return Program("rm -f \"$1\""); }, "Unable to read word processor file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVdRMemoFrm form(nullptr, nullptr);
    form.SetText("kept text");
    form.SetModified(false);
    form.WordProcessorPath = c.program();
    // Stays empty if nothing is thrown, which then fails the comparison with the expected start.
    std::string error;
    try {
      form.OpenWordProcessor();
    } catch (const Exception& e) {
      error = e.what();
    }
    // Only the start is compared, because the rest of the message can vary with the paths.
    EXPECT_EQ(error.substr(0, std::string(c.error_start).size()), c.error_start) << error;
    EXPECT_EQ(form.GetText(), "kept text");
    // A failure must leave the form as usable as before: writable, enabled, with its commands back
    // and no temporary file remembered.
    EXPECT_FALSE(form.Editor()->isReadOnly());
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(form.TempFileName().empty());
    EXPECT_TRUE(form.Command("Open1")->isEnabled());
  }
  // Every round-trip file went again.
  QDir temp(QString::fromStdString(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp")));
  // Looks through the folders under TMPDIR, or /tmp without it, for memo files left behind. A
  // folder that remains is accepted as long as no such file is in it.
  for (const QString& entry : temp.entryList({"quorvia-*"}, QDir::Dirs))
    EXPECT_TRUE(QDir(temp.filePath(entry)).entryList({"MemoContent*"}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace qv
