/*
 * Runs an editing window for formatted or plain text, with a ruler of draggable indent markers
 * above the editor, and menus, toolbars and a status bar around it. Commands and boxes write
 * formats into the editor, and SelectionChange reads the caret's format back into the markers,
 * buttons and boxes; updating_ keeps that second path from setting off the first. EditorChanged
 * likewise refreshes the modified panel and the undo and edit commands from the document. Actions
 * are looked up by name, so they must exist before any handler or bar uses them. rich_mode_
 * decides whether content is read and written as RTF or as UTF-8 text, so it has to be set before
 * loading.
 */
#include "controls/rich_text_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

#include "controls/rtf_codec.h"
#include "controls/text_window_support.h"
#include "foundation/program_errors.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_system.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

// Converts at 96 pixels to 72 points an inch: 36 points are 48 pixels. Indents are held in points,
// while marker positions and block margins are in pixels.
constexpr double kPixelsPerPoint = 4.0 / 3.0;
const char* const kFileFilter = "Rich Text Files (*.RTF)|*.RTF|Text Files (*.TXT)|*.TXT";

// The first string is the key by which Command, the handlers and the menu and toolbar tables find
// an action, so a renamed key must change in all of them. The entries ending in true are the ones
// whose checked state is read or set below.
constexpr TTextCommandFacts kCommands[] = {
    {"Open1", "Open", "Open", "", false},
    {"Save1", "Save As...", "Save As...", "", false},
    {"Print1", "Print", "Print", "", false},
    {"Undo1", "&Undo", "Undo the last action.", "Ctrl+Z", false},
    {"Redo1", "&Redo", "Redo the last action.", "Ctrl+Shift+Z", false},
    {"Cut1", "Cu&t", "Delete selected item.", "Ctrl+X", false},
    {"Copy1", "&Copy", "Copy selected item to clipboard.", "Ctrl+C", false},
    {"Paste1", "&Paste", "Paste contents of clipboard.", "Ctrl+V", false},
    {"Clear1", "C&lear", "Delete the currently hilighted text.", "Del", false},
    {"SelectAll1", "&Select All", "Select all of the text.", "Ctrl+A", false},
    {"BoldButton", "BoldButton", "BoldButton", "", true},
    {"ItalicButton", "ItalicButton", "ItalicButton", "", true},
    {"UnderlineButton", "UnderlineButton", "UnderlineButton", "", true},
    {"LeftAlign", "LeftAlign", "LeftAlign", "", true},
    {"CenterAlign", "CenterAlign", "CenterAlign", "", true},
    {"RightAlign", "RightAlign", "RightAlign", "", true},
    {"BulletsButton", "BulletsButton", "BulletsButton", "", true},
    {"SpellCheck", "Spell Check", "Spell Check", "", false},
    {"dxbThesaurus", "Thesaurus", "Thesaurus", "", false},
    {"dxbWordCount", "Word Count", "Word Count", "", false},
    {"dxbConfigure", "Configure", "Configure", "", false},
    {"Prev", "Pred", "Previous search phrase", "Ctrl+,", false},
    {"Next", "Next", "Next search phrase", "Ctrl+.", false},
};

// The alignment buttons and their tags.
struct TAlignFacts {
  const char* name;
  int tag;
};
// The tags do not follow the button order: 1 is right and 2 is centre. AlignmentOfTag and
// TagOfAlignment must agree with these numbers.
constexpr TAlignFacts kAlignments[] = {{"LeftAlign", 0}, {"CenterAlign", 2}, {"RightAlign", 1}};

Qt::Alignment AlignmentOfTag(int tag) {
  switch (tag) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// Tests single bits, since a Qt alignment may also carry vertical flags. Anything neither centred
// nor right, justified text included, gives 0 and so shows as left.
int TagOfAlignment(Qt::Alignment alignment) {
  if (alignment & Qt::AlignHCenter) return 2;
  if (alignment & (Qt::AlignRight | Qt::AlignTrailing)) return 1;
  return 0;
}

const TTextBarFacts kMenus[] = {
    {"File", {"Open1", "Save1", "Print1"}},
    {"Edit",
     {"Undo1", "Redo1", "|", "Cut1", "Copy1", "Paste1", "|", "SelectAll1", "Clear1", "|", "SpellCheck", "dxbThesaurus",
      "dxbWordCount", "dxbConfigure"}},
    {"Format",
     {"BoldButton", "ItalicButton", "UnderlineButton", "|", "FontSize", "FontName", "FontColor", "|", "LeftAlign",
      "CenterAlign", "RightAlign", "|", "BulletsButton"}},
};
// Each entry becomes one toolbar whose caption is also its object name. A name may be a command or
// one of the three font boxes.
const TTextBarFacts kToolbars[] = {
    {"File", {"Open1", "Save1", "Print1"}},
    {"Edit", {"Undo1", "Redo1", "Cut1", "Copy1", "Paste1"}},
    {"Format", {"LeftAlign", "CenterAlign", "RightAlign", "BulletsButton"}},
    {"Style", {"BoldButton", "ItalicButton", "UnderlineButton"}},
    {"Font", {"FontSize", "FontName", "FontColor"}},
    {"Find", {"Prev", "Next"}},
    {"Speller", {"SpellCheck"}},
};

// These are suggestions; the size box is editable and takes other whole numbers too.
const char* const kFontSizes[] = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                                  "20", "22", "24", "26", "28", "36", "48", "72"};

// The colour box's colours; the last entry asks for a colour of the user's own.
struct TColourFacts {
  const char* name;
  QRgb rgb;
};
// Each colour is stored as item data in the box, and SelectionChange finds the entry to show by
// comparing that data with the text's colour.
constexpr TColourFacts kColours[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
};
constexpr const char* kCustomColour = "Custom...";

// The ruler owns the marker as its child. adjustSize shrinks the label to its glyph, which matters
// because half its width becomes the drag offset in MarkerPressed.
QLabel* MakeMarker(QWidget* ruler, const char* name, const QString& glyph, const QColor& colour) {
  auto* marker = new QLabel(glyph, ruler);
  marker->setObjectName(QString::fromLatin1(name));
  QPalette palette = marker->palette();
  palette.setColor(QPalette::WindowText, colour);
  marker->setPalette(palette);
  marker->adjustSize();
  marker->move(0, 2);
  return marker;
}

}  // namespace

// --- Conversions ----------------------------------------------------------------------------------

int FirstIndentMarkerLeft(int first_indent) { return static_cast<int>(std::trunc(first_indent * kPixelsPerPoint)) + 3; }

// The left indent counts from the first-line indent, so the two are added before scaling. With
// first 36 and left 18, 54 points are 72 pixels and the marker's left edge is at 75; the
// first-line marker is at 48 + 3 = 51.
int LeftIndentMarkerLeft(int left_indent, int first_indent) {
  return static_cast<int>(std::trunc((left_indent + first_indent) * kPixelsPerPoint)) + 3;
}

// Measured back from the ruler's right end, so the marker has to be placed again whenever the
// width changes. On a 700 pixel ruler an indent of 30 gives 37 points, cut to 49 pixels, and the
// marker goes to 700 - 49 - 5 = 646.
int RightIndentMarkerLeft(int ruler_width, int right_indent) {
  return ruler_width - static_cast<int>(std::trunc((right_indent + 7) * kPixelsPerPoint)) - 5;
}

// Turns a marker's left edge back into points; drag_offset is half the marker's width. For a
// marker at 51 with offset 4, 49 pixels are 36.75 points, cut to 36. A marker near the left end
// can give a negative value, which SetIndents raises to 0.
int FirstIndentFromMarker(int marker_left, int drag_offset) {
  return static_cast<int>(std::trunc((marker_left + drag_offset - 6) / kPixelsPerPoint));
}

// Takes the marker's distance from the page edge and subtracts the first-line indent, as the
// result is relative to it. A marker at 75 with offset 4 is at 54 points, so with a first indent
// of 36 the result is 18. It is negative when the marker lies left of the first-line one.
int LeftIndentFromMarker(int marker_left, int drag_offset, int first_indent) {
  return FirstIndentFromMarker(marker_left, drag_offset) - first_indent;
}

// The reverse of RightIndentMarkerLeft: on a 700 pixel ruler a marker at 646 with offset 4 leaves
// 56 pixels, or 42 points, and 42 - 12 = 30. Close to the right end the result goes below 0, and
// SetIndents limits it.
int RightIndentFromMarker(int ruler_width, int marker_left, int drag_offset) {
  return static_cast<int>(std::trunc((ruler_width + drag_offset - marker_left - 2) / kPixelsPerPoint)) - 12;
}

// --- TRichTextRuler -------------------------------------------------------------------------------

TRichTextRuler::TRichTextRuler(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Ruler"));
  setFixedHeight(20);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
  setPalette(palette);
  RulerLine = new QWidget(this);
  RulerLine->setObjectName(QStringLiteral("RulerLine"));
  RulerLine->setAutoFillBackground(true);
  QPalette line = RulerLine->palette();
  line.setColor(QPalette::Window, Qt::black);
  RulerLine->setPalette(line);
  RulerLine->setGeometry(4, 12, 100, 1);
  FirstInd = MakeMarker(this, "FirstInd", QString(QChar(0x25BC)), palette.color(QPalette::ToolTipText));
  LeftInd = MakeMarker(this, "LeftInd", QString(QChar(0x25B2)), palette.color(QPalette::ToolTipText));
  RightInd = MakeMarker(this, "RightInd", QString(QChar(0x25B2)), QColor(0x80, 0x00, 0x00));
  // The two upward markers sit lower than the downward one, so the first-line and left markers
  // stay apart when they share a horizontal position.
  LeftInd->move(0, 8);
  RightInd->move(0, 8);
}

void TRichTextRuler::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // No marks are drawn until the form's showEvent sets Ticks.
  if (!Ticks) return;
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::ToolTipText));
  const int top = height() / 4;
  const int length = height() / 2;
  for (int i = 1; i <= 32; ++i) {
    // Marks are 26 points apart, the same as the editor's tab stops. Each position is rounded from
    // the full product, so no error builds up: the first is at 35 + 7 = 42 and the third at 104 +
    // 7 = 111.
    const int x = static_cast<int>(std::lround(26.0 * i * kPixelsPerPoint)) + 7;
    painter.drawLine(x, top, x, top + length - 1);
  }
}

void TRichTextRuler::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The line keeps the ruler's width less twice its left offset.
  RulerLine->setFixedWidth(std::max(0, width() - 2 * RulerLine->x()));
}

// --- TRichTextForm --------------------------------------------------------------------------------

TRichTextForm::TRichTextForm(QWidget* owner, TQvConfiguration* configuration)
    : QMainWindow(nullptr), owner_(owner), configuration_(configuration) {
  setObjectName(QStringLiteral("RichTextForm"));
  // The window deletes itself once closed, so a pointer to it is not valid after that. It has no
  // Qt parent; owner_ only remembers the widget passed in.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Memo Editor (Rich Text)"));
  auto* centre = new QWidget(this);
  auto* layout = new QVBoxLayout(centre);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ruler_ = new TRichTextRuler(centre);
  layout->addWidget(ruler_);
  editor_ = new TSpellRichEdit(centre, configuration);
  editor_->setObjectName(QStringLiteral("Editor"));
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab types a tab character in the editor instead of moving the focus to the next widget.
  editor_->setTabChangesFocus(false);
  editor_->setTabStopDistance(26 * kPixelsPerPoint);
  layout->addWidget(editor_, 1);
  setCentralWidget(centre);
  // The markers are plain labels, so their mouse events are taken in eventFilter, which does the
  // dragging.
  for (QLabel* marker : {ruler_->FirstInd, ruler_->LeftInd, ruler_->RightInd}) marker->installEventFilter(this);

  position_panel_ = AddStatusPanel(*statusBar(), 120);
  position_panel_->setObjectName(QStringLiteral("PositionPanel"));
  modified_panel_ = AddStatusPanel(*statusBar(), 60, Qt::AlignCenter);
  modified_panel_->setObjectName(QStringLiteral("ModifiedPanel"));
  third_panel_ = AddStatusPanel(*statusBar(), 50);
  statusBar()->setSizeGripEnabled(false);

  // The commands come first because BuildBars puts the actions into the menus and toolbars by
  // name.
  BuildCommands();
  BuildBars();
  folder_ = ProgramFolder();
  SetFileName(QStringLiteral("Untitled"));
  drops_ = new TFileDropFilter(this, [this](const QStringList& files) { RunCommand([&] { FilesDropped(files); }); });
  KeepPasteCurrent(Command("Paste1"), [this] { return editor_->canPaste() && editor_->isEnabled(); });
  resize(717, 400);

  // Connected after the commands, boxes and panels exist, because both handlers use them without
  // checking.
  QObject::connect(editor_, &QTextEdit::textChanged, this, [this] { EditorChanged(); });
  // This is bound to the present document object. Loading therefore fills that document; giving
  // the editor another one would lose this connection.
  QObject::connect(editor_->document(), &QTextDocument::modificationChanged, this, [this] { EditorChanged(); });
  QObject::connect(editor_, &QTextEdit::undoAvailable, this, [this] { EditorChanged(); });
  QObject::connect(editor_, &QTextEdit::redoAvailable, this, [this] { EditorChanged(); });
  QObject::connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] { SelectionChange(); });
  QObject::connect(editor_, &QTextEdit::selectionChanged, this, [this] { SelectionChange(); });
  // Queued: the editor reports a new format while it is still replacing its document.
  QObject::connect(
      editor_, &QTextEdit::currentCharFormatChanged, this, [this] { SelectionChange(); }, Qt::QueuedConnection);
  // No signal has come yet, so the starting states are set by hand: Prev and Next off, and the
  // edit commands as the empty document requires.
  SetPhrases({});
  EditorChanged();
}

TRichTextForm::~TRichTextForm() = default;

void TRichTextForm::BuildCommands() {
  MakeCommands(*this, kCommands);
  // The shortcuts work wherever the focus is in the window.
  for (const TTextCommandFacts& facts : kCommands) addAction(Command(facts.name));
  // The group is exclusive, as Qt's action groups are by default, so checking one alignment
  // unchecks the others.
  auto* alignments = new QActionGroup(this);
  for (const TAlignFacts& facts : kAlignments) {
    QAction* action = Command(facts.name);
    action->setData(facts.tag);
    alignments->addAction(action);
  }
  auto on = [this](const char* name, std::function<void()> step) { OnCommand(*this, name, std::move(step)); };
  on("Open1", [this] {
    // Asked before the file dialog, so refusing here leaves the present text and name untouched.
    if (!CheckFileSave()) return;
    const TOpenChoice choice = ChooseFileToOpen(this, QString::fromLatin1(kFileFilter), folder_);
    if (!choice.Path.isEmpty()) OpenFile(choice.Path, choice.ReadOnly);
  });
  on("Save1", [this] { SaveAs(); });
  OnEditCommands(*this, *editor_, [this](QPrinter& printer) { PrintTo(printer); });
  on("BoldButton", [this] {
    // SelectionChange sets the buttons to match the caret. Without this check, showing a format
    // could write it back into the text.
    if (updating_) return;
    // Only the weight is set in this format, so merging it leaves the font, size and colour of the
    // selection alone. The other character commands work the same way.
    QTextCharFormat format;
    format.setFontWeight(Command("BoldButton")->isChecked() ? QFont::Bold : QFont::Normal);
    MergeFormat(format);
  });
  on("ItalicButton", [this] {
    if (updating_) return;
    QTextCharFormat format;
    format.setFontItalic(Command("ItalicButton")->isChecked());
    MergeFormat(format);
  });
  on("UnderlineButton", [this] {
    if (updating_) return;
    QTextCharFormat format;
    format.setFontUnderline(Command("UnderlineButton")->isChecked());
    MergeFormat(format);
  });
  for (const TAlignFacts& facts : kAlignments) {
    const int tag = facts.tag;
    on(facts.name, [this, tag] {
      if (!updating_) SetAlignment(tag);
    });
  }
  on("BulletsButton", [this] {
    if (!updating_) SetBullets(Command("BulletsButton")->isChecked());
  });
  on("SpellCheck", [this] { RunSpellCheckDialog(*editor_); });
  on("dxbThesaurus", [this] { RunThesaurusDialog(*editor_); });
  on("dxbWordCount", [this] { ShowWordCount(); });
  on("dxbConfigure", [this] { RunSpellOptionsDialog(*editor_); });
  // With no earlier occurrence the caret goes to 0, while Next then leaves the selection as it is.
  // phrases_ is read at each press, so a later SetPhrases takes effect without binding again.
  on("Prev", [this] { SelectPreviousPhrase(editor_, phrases_); });
  on("Next", [this] { SelectNextPhrase(editor_, phrases_); });
}

void TRichTextForm::BuildBars() {
  font_size_ = new QComboBox(this);
  font_size_->setObjectName(QStringLiteral("FontSize"));
  font_size_->setEditable(true);
  // A typed size is applied without being added to the list.
  font_size_->setInsertPolicy(QComboBox::NoInsert);
  for (const char* size : kFontSizes) font_size_->addItem(QString::fromLatin1(size));
  font_size_->setFixedWidth(47);
  QObject::connect(font_size_, &QComboBox::textActivated, this, [this] { RunCommand([this] { FontSizeChosen(); }); });
  // Covers a size typed and then left with Tab or the mouse. Enter may reach FontSizeChosen
  // through both signals; the second call merges the same size again.
  QObject::connect(font_size_->lineEdit(), &QLineEdit::editingFinished, this,
                   [this] { RunCommand([this] { FontSizeChosen(); }); });

  font_name_ = new QComboBox(this);
  font_name_->setObjectName(QStringLiteral("FontName"));
  QStringList families = QFontDatabase::families();
  families.sort(Qt::CaseInsensitive);
  font_name_->addItems(families);
  font_name_->setFixedWidth(159);
  QObject::connect(font_name_, &QComboBox::textActivated, this, [this](const QString& family) {
    if (updating_) return;
    QTextCharFormat format;
    format.setFontFamilies({family});
    MergeFormat(format);
  });

  font_color_ = new QComboBox(this);
  font_color_->setObjectName(QStringLiteral("FontColor"));
  font_color_->setToolTip(QStringLiteral("Font Color"));
  for (const TColourFacts& facts : kColours) {
    QPixmap swatch(12, 12);
    swatch.fill(QColor::fromRgb(facts.rgb));
    font_color_->addItem(QIcon(swatch), QString::fromLatin1(facts.name), QColor::fromRgb(facts.rgb));
  }
  font_color_->addItem(QString::fromLatin1(kCustomColour));
  font_color_->setFixedWidth(96);
  QObject::connect(font_color_, &QComboBox::activated, this, [this](int index) {
    if (updating_) return;
    // The "Custom..." entry carries no data, so its colour is invalid here and the colour dialog
    // opens.
    QColor colour = font_color_->itemData(index).value<QColor>();
    if (!colour.isValid()) {
      colour = QColorDialog::getColor(editor_->currentCharFormat().foreground().color(), this);
      // Cancelling puts the box back to the selection's colour, since it would otherwise keep
      // showing "Custom...".
      if (!colour.isValid()) return SelectionChange();
    }
    SetFontColour(colour);
  });

  std::map<std::string, QWidget*> boxes = {
      {"FontSize", font_size_}, {"FontName", font_name_}, {"FontColor", font_color_}};
  AddMenus(*this, *menuBar(), kMenus, [this] { UpdateEditMenu(); });
  for (const TTextBarFacts& facts : kToolbars) {
    QToolBar* bar = addToolBar(QString::fromUtf8(facts.caption));
    bar->setObjectName(QString::fromUtf8(facts.caption));
    for (const char* name : facts.commands) {
      // Command gives null for a name that is no action, and the name is then tried as a box. A
      // name found in neither adds nothing to the bar.
      if (QAction* action = Command(name))
        bar->addAction(action);
      else if (auto it = boxes.find(name); it != boxes.end())
        bar->addWidget(it->second);
    }
    KeepToolBar(facts.caption, bar);
  }
}

void TRichTextForm::SetFileName(const QString& name) {
  file_name_ = name;
  setWindowTitle(FileWindowCaption(name));
}

// Sets how later loads, saves and file names are treated, and whether pasted formatting is
// accepted. Content already in the editor is not converted.
void TRichTextForm::SetRichMode(bool rich) {
  rich_mode_ = rich;
  editor_->setAcceptRichText(rich);
}

void TRichTextForm::LoadFromStream(const QByteArray& bytes) {
  {
    // Holds back the editor's own signals while its content is half replaced. The document's
    // signals are not blocked, so a change of its modified state can still reach EditorChanged.
    const QSignalBlocker blocker(editor_);
    read_report_ = {};
    if (rich_mode_) {
      read_report_ = ReadRtf(bytes, *editor_->document());
    } else {
      editor_->setPlainText(QString::fromUtf8(bytes));
    }
    // The margins are set before the undo history is emptied; the other way round, Undo could take
    // back the margin change.
    ApplyFormattingRect();
    editor_->document()->clearUndoRedoStacks();
    editor_->setTextCursor(QTextCursor(editor_->document()));
  }
  // Called by hand because the editor's signals were blocked during the load.
  EditorChanged();
  SelectionChange();
}

QByteArray TRichTextForm::SaveToStream() const {
  if (rich_mode_) return WriteRtf(*editor_->document());
  return editor_->toPlainText().toUtf8();
}

// A negative length is stored as 0.
void TRichTextForm::SetMaxLength(int length) { editor_->MaxLength = std::max(0, length); }

int TRichTextForm::MaxLength() const { return editor_->MaxLength; }

bool TRichTextForm::GetModified() const { return editor_->document()->isModified(); }

void TRichTextForm::SetModified(bool modified) { editor_->document()->setModified(modified); }

void TRichTextForm::SetReadOnlyMode(bool read_only) {
  read_only_mode_ = read_only;
  editor_->setReadOnly(read_only);
  // Switching read-only changes no text and so raises none of the connected signals; the edit
  // commands are refreshed here.
  EditorChanged();
}

void TRichTextForm::SetPhrases(const TSearchPhrases& phrases) {
  phrases_ = phrases;
  Command("Prev")->setEnabled(!phrases_.empty());
  Command("Next")->setEnabled(!phrases_.empty());
}

// Moves the window so that the editor's top left corner, not the window's, lands on screen_point.
// With the editor at (0, 60) inside the window and a frame of (8, 31), the point (300, 200) moves
// the window to (292, 109). The frame is subtracted because move places the outer frame.
void TRichTextForm::MoveEditorTo(const QPoint& screen_point) {
  // Before the first showing the layout has not placed the editor yet.
  if (layout()) layout()->activate();
  if (centralWidget()->layout()) centralWidget()->layout()->activate();
  const QPoint client = editor_->mapTo(this, QPoint(0, 0));
  const QPoint frame = geometry().topLeft() - frameGeometry().topLeft();
  move(screen_point - client - frame);
}

// Qt keeps a left margin for the whole paragraph and a text indent for its first line; here First
// is the first line's distance from the page and Left is how far the other lines stand right of
// it. A margin of 72 pixels with an indent of -24 gives First 36 and Left 18. The values come from
// the caret's paragraph, even when several are selected.
TParaIndents TRichTextForm::Indents() const {
  const QTextBlockFormat format = editor_->textCursor().blockFormat();
  TParaIndents indents;
  indents.First = static_cast<int>(std::lround((format.leftMargin() + format.textIndent()) / kPixelsPerPoint));
  indents.Left = static_cast<int>(std::lround(-format.textIndent() / kPixelsPerPoint));
  indents.Right = static_cast<int>(std::lround(format.rightMargin() / kPixelsPerPoint));
  return indents;
}

void TRichTextForm::SetIndents(const TParaIndents& indents) {
  // A paragraph starts no further left than the page.
  const int first = std::max(0, indents.First);
  // Keeps first + left, the paragraph's margin, from going below 0. First 10 with Left -20 becomes
  // Left -10, which gives a margin of 0 and an indented first line.
  const int left = std::max(-first, indents.Left);
  QTextBlockFormat format;
  format.setLeftMargin((first + left) * kPixelsPerPoint);
  format.setTextIndent(-left * kPixelsPerPoint);
  format.setRightMargin(std::max(0, indents.Right) * kPixelsPerPoint);
  // Merging changes the three indents in every selected paragraph and leaves their alignment and
  // lists as they are.
  editor_->textCursor().mergeBlockFormat(format);
}

// Shows the caret's indents, character format and alignment in the ruler and the bars. Setting
// these controls can raise signals that lead back here or to the format handlers, so updating_ is
// held throughout.
void TRichTextForm::SelectionChange() {
  if (updating_) return;
  updating_ = true;
  // Clears the flag on every way out, also when a step throws; left set, it would stop all later
  // updates and format commands.
  struct TEnd {
    bool& flag;
    ~TEnd() { flag = false; }
  } end{updating_};
  const TParaIndents indents = Indents();
  ruler_->FirstInd->move(FirstIndentMarkerLeft(indents.First), ruler_->FirstInd->y());
  ruler_->LeftInd->move(LeftIndentMarkerLeft(indents.Left, indents.First), ruler_->LeftInd->y());
  ruler_->RightInd->move(RightIndentMarkerLeft(ruler_->width(), indents.Right), ruler_->RightInd->y());
  const QTextCharFormat format = editor_->currentCharFormat();
  // Counts every weight above medium as bold, so semi-bold text shows the button pressed.
  Command("BoldButton")->setChecked(format.fontWeight() > QFont::Medium);
  Command("ItalicButton")->setChecked(format.fontItalic());
  Command("UnderlineButton")->setChecked(format.fontUnderline());
  Command("BulletsButton")->setChecked(editor_->textCursor().currentList() != nullptr);
  // Text without a size of its own shows the document's default font size. The family below falls
  // back in the same way.
  const double points = format.hasProperty(QTextFormat::FontPointSize)
                            ? format.fontPointSize()
                            : editor_->document()->defaultFont().pointSizeF();
  font_size_->setEditText(QString::number(points));
  QString family = format.fontFamilies().toStringList().value(0);
  if (family.isEmpty()) family = editor_->document()->defaultFont().family();
  // MatchFixedString ignores case. A family that is not installed gives -1, and the box then shows
  // no entry.
  font_name_->setCurrentIndex(font_name_->findText(family, Qt::MatchFixedString));
  const QColor colour = format.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : format.foreground().color();
  // A colour outside the table leaves -1, so the box is blank for custom colours. "Custom..."
  // never matches, because its missing data reads as an invalid colour.
  int colour_index = -1;
  for (int i = 0; i < font_color_->count(); ++i)
    if (font_color_->itemData(i).value<QColor>() == colour) colour_index = i;
  font_color_->setCurrentIndex(colour_index);
  const int tag = TagOfAlignment(editor_->alignment());
  for (const TAlignFacts& facts : kAlignments) Command(facts.name)->setChecked(facts.tag == tag);
  ShowCursorPosition();
}

void TRichTextForm::ShowCursorPosition() {
  position_panel_->setText(CursorPositionText(editor_->textCursor()));
  const bool selected = editor_->textCursor().hasSelection();
  Command("Copy1")->setEnabled(selected);
  Command("Cut1")->setEnabled(selected && !editor_->isReadOnly());
}

// Reads everything afresh from the document, so it does not matter which of the connected signals
// called it or how often.
void TRichTextForm::EditorChanged() {
  modified_panel_->setText(ModifiedText(GetModified()));
  Command("Undo1")->setEnabled(editor_->document()->isUndoAvailable());
  Command("Redo1")->setEnabled(editor_->document()->isRedoAvailable());
  Command("SpellCheck")->setEnabled(!editor_->document()->isEmpty());
  UpdateEditMenu();
}

// Also handed to AddMenus. Whether pasting is possible depends on the clipboard, which can change
// without any signal from the editor.
void TRichTextForm::UpdateEditMenu() {
  const bool selected = editor_->textCursor().hasSelection();
  const bool writable = editor_->isEnabled() && !editor_->isReadOnly();
  Command("Cut1")->setEnabled(selected && writable);
  Command("Copy1")->setEnabled(selected);
  Command("Clear1")->setEnabled(selected && writable);
  Command("Paste1")->setEnabled(writable && editor_->canPaste());
  Command("SelectAll1")->setEnabled(true);
}

void TRichTextForm::MergeFormat(const QTextCharFormat& format) {
  // With a selection this changes the selected text; without one it applies to what is typed next
  // at the caret.
  editor_->mergeCurrentCharFormat(format);
  // Returns the focus from a toolbar box to the text, so typing goes on there.
  editor_->setFocus();
}

void TRichTextForm::SetAlignment(int tag) {
  editor_->setAlignment(AlignmentOfTag(tag));
  // An alignment change moves neither caret nor selection, so the buttons are brought up to date
  // here.
  SelectionChange();
}

void TRichTextForm::SetBullets(bool on) {
  QTextCursor cursor = editor_->textCursor();
  // Joins all the paragraph changes below into a single undo step.
  cursor.beginEditBlock();
  if (on) {
    // If the caret's paragraph is already in a list, nothing changes, which avoids splitting it
    // off into a new one.
    if (!cursor.currentList()) {
      QTextListFormat bullets;
      bullets.setStyle(QTextListFormat::ListDisc);
      bullets.setIndent(1);
      cursor.createList(bullets);
    }
  } else {
    // Without a selection both ends are the caret, so just its paragraph is handled. Paragraphs
    // that are in no list are passed over and keep their indent.
    const QTextBlock first = editor_->document()->findBlock(cursor.selectionStart());
    const QTextBlock last = editor_->document()->findBlock(cursor.selectionEnd());
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
      if (QTextList* list = block.textList()) {
        list->remove(block);
        // The list's indent stays with the list.
        QTextCursor at(block);
        // Read after the removal, so the format written back is that of a paragraph outside the
        // list.
        QTextBlockFormat format = block.blockFormat();
        format.setIndent(0);
        at.setBlockFormat(format);
      }
      if (block == last) break;
    }
  }
  cursor.endEditBlock();
  SelectionChange();
}

void TRichTextForm::SetFontColour(const QColor& colour) {
  QTextCharFormat format;
  format.setForeground(colour);
  MergeFormat(format);
}

void TRichTextForm::FontSizeChosen() {
  if (updating_) return;
  bool number = false;
  // Takes whole numbers alone: "10.5" or "abc" fails here, and 0 or a negative number is refused
  // by the next test.
  const int size = font_size_->currentText().trimmed().toInt(&number);
  if (!number || size <= 0) {
    // Not a size: the selection's size shows again.
    SelectionChange();
    return;
  }
  QTextCharFormat format;
  // Larger sizes are cut to 1638, so 2000 becomes 1638.
  format.setFontPointSize(std::min(size, 1638));
  MergeFormat(format);
}

void TRichTextForm::ApplyFormattingRect() {
  // The text stays 6 pixels in from the editor's left and right.
  QTextFrameFormat frame = editor_->document()->rootFrame()->frameFormat();
  // Runs after every load and on each window resize, so it returns early when the margins already
  // hold and the document is not changed again.
  if (frame.leftMargin() == 6 && frame.rightMargin() == 6) return;
  frame.setLeftMargin(6);
  frame.setRightMargin(6);
  const QSignalBlocker blocker(editor_);
  // Setting the frame format counts as an edit of the document. The flag is saved and restored so
  // that a margin change does not make the text look modified.
  const bool modified = GetModified();
  editor_->document()->rootFrame()->setFrameFormat(frame);
  SetModified(modified);
}

bool TRichTextForm::CheckFileSave() {
  // The qv:: is needed: inside this class the plain name means this method, which takes no
  // arguments.
  return qv::CheckFileSave(GetModified(), file_name_, [this] { SaveAs(); });
}

void TRichTextForm::OpenFile(const QString& path, bool read_only) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception("Unable to read " + path.toStdString() + ": " + file.errorString().toStdString());
  // The file is opened and read before the editor is touched, so when it cannot be opened the
  // present text and file name stay.
  const QByteArray bytes = file.readAll();
  read_report_ = {};
  if (rich_mode_) {
    read_report_ = ReadRtf(bytes, *editor_->document());
  } else {
    editor_->setPlainText(QString::fromUtf8(bytes));
  }
  ApplyFormattingRect();
  SetFileName(path);
  editor_->setFocus();
  // Text from a file counts as modified from the start, so CheckFileSave passes true for it before
  // another file replaces it.
  SetModified(true);
  if (read_only) editor_->setReadOnly(true);
  EditorChanged();
  SelectionChange();
}

void TRichTextForm::SaveAs() {
  const QString path =
      ChooseFileToSave(this, QString::fromLatin1(kFileFilter), folder_, file_name_, rich_mode_ ? "RTF" : "TXT");
  // A cancelled dialog or a refused overwrite ends here with nothing written and the name kept.
  if (path.isEmpty() || !ConfirmOverwrite(path)) return;
  SaveFile(path);
  // Comes after the write, because SaveFile throws on failure and the window must then keep its
  // former file name.
  SetFileName(path);
}

void TRichTextForm::SaveFile(const QString& path) {
  const QByteArray bytes = SaveToStream();
  const std::string name = path.toStdString();
  // A result other than 0 is an error number, whose text goes into the exception.
  if (const int error = ReplaceFileByPath(name, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0644);
      error != 0)
    throw Exception("Unable to write " + name + ": " + std::strerror(error));
}

void TRichTextForm::PrintTo(QPrinter& printer) {
  printer.setDocName(file_name_);
  editor_->print(&printer);
}

void TRichTextForm::ShowWordCount() {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Word Count"),
                  QString::fromStdString(WordCountText(CountTextWords(editor_->toPlainText()))), QMessageBox::Ok, this);
  box.setObjectName("WordCountBox");
  box.exec();
}

void TRichTextForm::FilesDropped(const QStringList& files) {
  if (files.isEmpty() || !CheckFileSave()) return;
  // Only the first of several dropped files is opened; the others are ignored.
  OpenFile(files.first());
}

void TRichTextForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  ruler_->Ticks = true;
  ruler_->update();
  SelectionChange();
  drops_->Watch(this);
  drops_->Watch(editor_);
  EditorChanged();
  editor_->setFocus();
}

void TRichTextForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The right marker is measured from the ruler's right end, so SelectionChange places it again
  // after each resize.
  ApplyFormattingRect();
  SelectionChange();
}

void TRichTextForm::closeEvent(QCloseEvent* event) {
  // Closing is always allowed; the hook runs once.
  if (!closing_) {
    // Set before the hook runs, so a close made from inside the hook does not call it a second
    // time.
    closing_ = true;
    if (OnClose) {
      try {
        OnClose(this);
      } catch (...) {
        // An error in the hook is reported here instead of leaving a Qt event handler, and the
        // window still closes.
        ReportMessageException(nullptr, std::current_exception());
      }
    }
  }
  event->accept();
  QMainWindow::closeEvent(event);
}

bool TRichTextForm::eventFilter(QObject* watched, QEvent* event) {
  auto* marker = qobject_cast<QLabel*>(watched);
  if (marker && (marker == ruler_->FirstInd || marker == ruler_->LeftInd || marker == ruler_->RightInd)) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        // The positions are relative to the marker, not the ruler; the marker methods add
        // marker->x() themselves. Returning true keeps the events from the label.
        MarkerPressed(marker, static_cast<QMouseEvent*>(event)->position().toPoint().x());
        return true;
      case QEvent::MouseMove:
        MarkerMoved(marker, static_cast<QMouseEvent*>(event)->position().toPoint().x());
        return true;
      case QEvent::MouseButtonRelease:
        MarkerReleased(marker, static_cast<QMouseEvent*>(event)->modifiers());
        return true;
      default: break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TRichTextForm::MarkerPressed(QLabel* marker, int x) {
  drag_offset_ = marker->width() / 2;
  // Centres the marker on the pointer. For a marker at 51, 8 pixels wide and pressed at 6, the
  // pointer is at 57 on the ruler and the marker moves to 53.
  marker->move(x + marker->x() - drag_offset_, marker->y());
  dragging_ = true;
}

void TRichTextForm::MarkerMoved(QLabel* marker, int x) {
  // Only the marker moves during a drag, with no limit at the ruler's ends. The paragraph changes
  // on release, which makes one change of the whole drag.
  if (dragging_) marker->move(x + marker->x() - drag_offset_, marker->y());
}

void TRichTextForm::MarkerReleased(QLabel* marker, Qt::KeyboardModifiers modifiers) {
  if (!dragging_) return;
  // Starts from the paragraph's present indents, so the ones not being dragged keep their values.
  TParaIndents indents = Indents();
  if (marker == ruler_->FirstInd) {
    indents.First = FirstIndentFromMarker(marker->x(), drag_offset_);
    // Left is relative to First, so a plain drag carries the left marker along, while Shift alone
    // holds it in place. From First 36 and Left 18, dragging to 63 with offset 4 gives First 45:
    // without Shift the left edge moves from 54 to 63 points, and with Shift Left becomes 9 and
    // the edge stays at 54.
    if (modifiers == Qt::ShiftModifier)
      indents.Left = LeftIndentFromMarker(ruler_->LeftInd->x(), drag_offset_, indents.First);
  } else if (marker == ruler_->LeftInd) {
    indents.Left = LeftIndentFromMarker(marker->x(), drag_offset_, indents.First);
  } else {
    indents.Right = RightIndentFromMarker(ruler_->width(), marker->x(), drag_offset_);
  }
  dragging_ = false;
  SetIndents(indents);
  // Moves the markers to where the stored indents put them, since cutting to whole points and the
  // limits in SetIndents may differ from where the marker was dropped.
  SelectionChange();
}

}  // namespace qv
