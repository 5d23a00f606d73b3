// What the text editor windows share: status texts, the caption, the file dialogs, the
// questions before losing changes or overwriting, dropped files and Paste.

#include "controls/text_window_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <string>
#include <vector>

#include "foundation/modal_message.h"
#include "tests/support/file_dialog_choice.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

class TextWindowSupportTest : public ::testing::Test {
protected:
  void SetUp() override { testing_support::GuiApplication(); }
};

// Answers the program's boxes with `answer` and keeps their texts.
class TAnsweringBoxes {
public:
  explicit TAnsweringBoxes(int answer) {
    TModalMessageHandlers handlers;
    handlers.MessageDlg = [this, answer](const std::string& text, TMsgDlgType, TMsgDlgButtons buttons, int) {
      texts.push_back(text);
      offered.push_back(buttons);
      return answer;
    };
    saved_ = SetModalMessageHandlers(handlers);
  }
  ~TAnsweringBoxes() { SetModalMessageHandlers(saved_); }
  std::vector<std::string> texts;
  std::vector<TMsgDlgButtons> offered;

private:
  TModalMessageHandlers saved_;
};

TEST_F(TextWindowSupportTest, StatusTextsAndCaption) {
  EXPECT_EQ(LineColText(1, 1), "Line:   1   Col:   1");
  EXPECT_EQ(LineColText(12, 1234), "Line:  12   Col: 1234");
  EXPECT_EQ(ModifiedText(true), "Modified");
  EXPECT_EQ(ModifiedText(false), "");
  EXPECT_EQ(FileWindowCaption("/tmp/some folder/Notes.rtf"), "Notes.rtf - Quorvia");
  EXPECT_EQ(FileWindowCaption("Untitled"), "Untitled - Quorvia");
}

TEST_F(TextWindowSupportTest, PositionsCountTheLinesAsLaidOut) {
  QTextEdit edit;
  edit.setLineWrapMode(QTextEdit::FixedColumnWidth);
  edit.setLineWrapColumnOrWidth(10);
  edit.setPlainText(QStringLiteral("first\nsecond\nword word word word"));
  edit.resize(400, 300);
  edit.show();
  QApplication::processEvents();
  struct Case {
    int position;
    int selection_end;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "Line:   1   Col:   1"},
      {9, 9, "Line:   2   Col:   4"},
      {2, 9, "Line:   1   Col:   3"},
      // The third paragraph wraps after "word word ": its third word starts the next line.
      {23, 23, "Line:   4   Col:   1"},
      {26, 26, "Line:   4   Col:   4"},
      {13, 26, "Line:   3   Col:   1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    QTextCursor cursor(edit.document());
    cursor.setPosition(c.position);
    cursor.setPosition(c.selection_end, QTextCursor::KeepAnchor);
    EXPECT_EQ(CursorPositionText(cursor), c.text);
  }
}

TEST_F(TextWindowSupportTest, DialogFiltersMatchEitherCase) {
  EXPECT_EQ(FileDialogFilters("Rich Text Files (*.RTF)|*.RTF|Text Files (*.TXT)|*.TXT"),
            QStringList({"Rich Text Files (*.RTF *.rtf)", "Text Files (*.TXT *.txt)"}));
  EXPECT_EQ(FileDialogFilters("Scripts|*.ovr;*.txt|All|*"), QStringList({"Scripts (*.ovr *.txt)", "All (*)"}));
}

TEST_F(TextWindowSupportTest, SaveChangesAsksOnlyForModifiedTextAndCancelStops) {
  struct Case {
    bool modified;
    int answer;
    bool goes_on;
    bool saved;
  };
  const Case cases[] = {
      {true, mrYes, true, true},
      {true, mrNo, true, false},
      {true, mrCancel, false, false},
      {false, mrCancel, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    TAnsweringBoxes boxes(c.answer);
    bool saved = false;
    EXPECT_EQ(CheckFileSave(c.modified, "Untitled", [&] { saved = true; }), c.goes_on);
    EXPECT_EQ(saved, c.saved);
    if (c.modified) {
      ASSERT_EQ(boxes.texts, std::vector<std::string>{"Save changes to Untitled?"});
      EXPECT_EQ(boxes.offered.front(), mbYesNoCancel);
    } else {
      EXPECT_TRUE(boxes.texts.empty());
    }
  }
}

TEST_F(TextWindowSupportTest, OverwritingAnExistingFileNeedsYes) {
  QTemporaryDir folder;
  const QString existing = folder.filePath("existing.rtf");
  QFile file(existing);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  {
    TAnsweringBoxes boxes(mrNo);
    EXPECT_FALSE(ConfirmOverwrite(existing));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"OK to overwrite " + existing.toStdString()});
    EXPECT_TRUE(ConfirmOverwrite(folder.filePath("new.rtf")));
    EXPECT_EQ(boxes.texts.size(), 1u);
  }
  TAnsweringBoxes yes(mrYes);
  EXPECT_TRUE(ConfirmOverwrite(existing));
}

// Runs `step` on the file dialog once it is the active modal window.
void OnFileDialog(const std::function<void(QFileDialog&)>& step) {
  QTimer::singleShot(0, [step] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return OnFileDialog(step);
    step(*dialog);
  });
}

TEST_F(TextWindowSupportTest, OpenDialogReportsTheFileAndTheReadOnlyBox) {
  QTemporaryDir folder;
  const QString path = folder.filePath("letter.rtf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  OnFileDialog([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), kOpenDialogName);
    EXPECT_EQ(dialog.nameFilters().first(), "Rich Text Files (*.RTF *.rtf)");
    dialog.findChild<QCheckBox*>(kOpenReadOnlyName)->setChecked(true);
    testing_support::ChooseFile(dialog, path);
  });
  const TOpenChoice choice = ChooseFileToOpen(nullptr, "Rich Text Files (*.RTF)|*.RTF", folder.path());
  EXPECT_EQ(choice.Path, path);
  EXPECT_TRUE(choice.ReadOnly);

  OnFileDialog([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_TRUE(ChooseFileToOpen(nullptr, "Rich Text Files (*.RTF)|*.RTF", folder.path()).Path.isEmpty());

  OnFileDialog([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), kSaveDialogName);
    testing_support::ChooseFile(dialog, folder.filePath("copy"));
  });
  EXPECT_EQ(ChooseFileToSave(nullptr, "Rich Text Files (*.RTF)|*.RTF", folder.path(), "Untitled", "RTF"),
            folder.filePath("copy.RTF"));
}

TEST_F(TextWindowSupportTest, DropsOfFilesGoToTheHandlerAndOtherDropsToTheWidget) {
  QTextEdit edit;
  QStringList dropped;
  auto* filter = new TFileDropFilter(&edit, [&](const QStringList& files) { dropped = files; });
  filter->Watch(&edit);
  edit.show();
  QApplication::processEvents();

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/tmp/one.rtf"), QUrl::fromLocalFile("/tmp/two.txt"),
                 QUrl(QStringLiteral("https://example.com/x.rtf"))});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit.viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit.viewport(), &drop);
  EXPECT_EQ(dropped, QStringList({"/tmp/one.rtf", "/tmp/two.txt"}));
  EXPECT_TRUE(edit.toPlainText().isEmpty());

  dropped.clear();
  QMimeData text;
  text.setText(QStringLiteral("typed"));
  QDragEnterEvent text_enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit.viewport(), &text_enter);
  QDropEvent text_drop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit.viewport(), &text_drop);
  EXPECT_TRUE(dropped.isEmpty());
  EXPECT_EQ(edit.toPlainText(), "typed");
}

TEST_F(TextWindowSupportTest, PasteFollowsTheClipboard) {
  QTextEdit edit;
  QAction paste(QStringLiteral("&Paste"));
  QApplication::clipboard()->clear();
  KeepPasteCurrent(&paste, [&] { return edit.canPaste(); });
  EXPECT_FALSE(paste.isEnabled());
  QApplication::clipboard()->setText(QStringLiteral("some text"));
  EXPECT_TRUE(paste.isEnabled());
  QApplication::clipboard()->clear();
  EXPECT_FALSE(paste.isEnabled());
  edit.setReadOnly(true);
  QApplication::clipboard()->setText(QStringLiteral("again"));
  EXPECT_FALSE(paste.isEnabled());
}

}  // namespace
}  // namespace qv
