/*
 * Checks the message boxes from the arguments they are built with to the answer they give back.
 * Some tests create a box with CreateCustomMessageDialog and inspect its child widgets directly;
 * others call functions that block until the box is answered, so AnswerNextModal has to be armed
 * before each such call. Widgets are looked up by object name ("Image", "Message" and the names of
 * the buttons), which makes those names part of what the shell code must keep. The help router and
 * the modal handlers are shared by the whole process, so a test that sets them also resets them.
 */
#include "shell/message_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <string>
#include <vector>

#include "foundation/modal_prompt.h"
#include "shell/modal_messages.h"
#include "tests/shell/main_window_doubles.h"
#include "tests/support/gui_application.h"
#include "tests/support/modal_answer.h"

namespace qv {
namespace {

using testing_support::AnswerNextModal;
using testing_support::TModalAnswer;

// Sorts by x, so the result is the row as the user sees it from left to right, whatever order the
// buttons were created in. A box without buttons gives an empty list.
std::vector<std::string> ButtonNames(const TMessageForm& box) {
  std::vector<QPushButton*> buttons;
  for (QPushButton* button : box.findChildren<QPushButton*>()) buttons.push_back(button);
  std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
  std::vector<std::string> names;
  for (QPushButton* button : buttons) names.push_back(button->objectName().toStdString());
  return names;
}

// A null button becomes "-", which lets a table row state that a box has no default or escape
// button.
std::string NameOf(const QPushButton* button) { return button ? button->objectName().toStdString() : "-"; }

// Mask order does not matter: Cancel | OK still gives OK, then Cancel. Yes, OK and Retry become
// the default in these rows, while a box of Abort, Ignore and Help has none. For Escape, Cancel
// goes before No, as Yes/No/Cancel shows, and a lone OK serves too.
TEST(CustomMessageBox, ButtonsComeInBitOrderThenExtrasWithTheirDefaultAndEscapeButtons) {
  testing_support::GuiApplication();
  const TMsgDlgButtons kAbortIgnore = MsgDlgButton(mbAbort) | MsgDlgButton(mbIgnore);
  struct TCase {
    TMsgDlgButtons buttons;
    std::vector<std::string> extras;
    std::vector<std::string> names;
    std::string default_button, escape_button;
  };
  // The last rows cover the extras. An empty caption ends the list, so {"", "Later"} adds nothing,
  // not even "Later". The mnemonic mark is left out of the object name, so "&Keep" is found as
  // "Keep".
  const TCase cases[] = {
      {MsgDlgButton(mbOK), {}, {"OK"}, "OK", "OK"},
      {mbYesNoCancel, {}, {"Yes", "No", "Cancel"}, "Yes", "Cancel"},
      {mbYesNo, {}, {"Yes", "No"}, "Yes", "No"},
      {MsgDlgButton(mbCancel) | MsgDlgButton(mbOK), {}, {"OK", "Cancel"}, "OK", "Cancel"},
      {MsgDlgButton(mbRetry), {"Clear"}, {"Retry", "Clear"}, "Retry", "-"},
      {kAbortIgnore | MsgDlgButton(mbHelp), {}, {"Abort", "Ignore", "Help"}, "-", "-"},
      {MsgDlgButton(mbAll) | MsgDlgButton(mbNoToAll) | MsgDlgButton(mbYesToAll),
       {},
       {"All", "NoToAll", "YesToAll"},
       "-",
       "-"},
      {0, {}, {}, "-", "-"},
      {MsgDlgButton(mbOK), {"", "Later"}, {"OK"}, "OK", "OK"},
      {0, {"&Keep", "Drop"}, {"Keep", "Drop"}, "-", "-"},
  };
  for (const TCase& c : cases) {
    std::unique_ptr<TMessageForm> box = CreateCustomMessageDialog("Text", mtWarning, c.buttons, c.extras);
    EXPECT_EQ(ButtonNames(*box), c.names) << c.buttons;
    EXPECT_EQ(NameOf(box->DefaultButton()), c.default_button) << c.buttons;
    EXPECT_EQ(NameOf(box->EscapeButton()), c.escape_button) << c.buttons;
    // DefaultButton() may be null, as in the Abort row. Where there is one, Qt's own default flag
    // must agree with it.
    if (box->DefaultButton()) {
      EXPECT_TRUE(box->DefaultButton()->isDefault());
    }
  }
}

// Runs three masks against three texts, nine boxes in all. The extra "Clear" gives even the box
// with mask 0 one button, so the loop over the buttons never runs empty.
TEST(CustomMessageBox, TheLayoutKeepsMarginsAroundTheTextAndCentresTheButtonRow) {
  testing_support::GuiApplication();
  std::string long_text;
  for (int i = 0; i < 80; ++i) long_text += "word ";
  for (TMsgDlgButtons buttons : {0u, MsgDlgButton(mbOK), mbYesNoCancel | MsgDlgButton(mbHelp)}) {
    for (const std::string& text : {std::string("Short"), long_text, std::string("Tab\tand\nlines\nof text")}) {
      std::unique_ptr<TMessageForm> box = CreateCustomMessageDialog(text, mtError, buttons, {"Clear"});
      const TMessageForm::TLayout& layout = box->Layout();
      const QFontMetrics metrics(box->font());
      EXPECT_GT(layout.ButtonWidth, metrics.horizontalAdvance(QStringLiteral("Cancel")));
      EXPECT_GT(layout.ButtonHeight, metrics.height());
      auto* image = box->findChild<QLabel*>(QStringLiteral("Image"));
      auto* message = box->findChild<QLabel*>(QStringLiteral("Message"));
      ASSERT_TRUE(image && message);
      EXPECT_EQ(message->textFormat(), Qt::PlainText);
      // QRect::right() is x + width - 1: an image at x 10 that is 32 wide has right() 41, though
      // the first free pixel is 42. This bound therefore allows a gap one pixel narrower than
      // HorzSpacing.
      EXPECT_GE(message->x(), image->geometry().right() + layout.HorzSpacing);
      EXPECT_LE(message->geometry().right(), box->width() - layout.HorzMargin);
      EXPECT_LE(message->width(), QGuiApplication::primaryScreen()->size().width() / 2);
      // The text fits its label.
      const QRect needed = metrics.boundingRect(QRect(0, 0, message->width(), 0), Qt::TextWordWrap | Qt::TextExpandTabs,
                                                message->text());
      EXPECT_LE(needed.height(), message->height());
      // Both start at the opposite edge, so the first button replaces them and the loop ends with
      // the outer edges of the row.
      int left = box->width(), right = 0;
      for (QPushButton* button : box->findChildren<QPushButton*>()) {
        EXPECT_EQ(button->size(), QSize(layout.ButtonWidth, layout.ButtonHeight));
        EXPECT_GE(button->y(), message->geometry().bottom() + layout.VertSpacing);
        // The + 1 turns bottom() into the first pixel below the button. With y 60, height 25 and a
        // margin of 8, the box must be 84 + 1 + 8 = 93 high.
        EXPECT_EQ(button->geometry().bottom() + 1 + layout.VertMargin, box->height());
        left = std::min(left, button->x());
        right = std::max(right, button->geometry().right() + 1);
      }
      // One pixel of difference is allowed because an odd remainder can't be halved: a row of 200
      // in a box of 301 leaves 50 on one side and 51 on the other.
      EXPECT_NEAR(left, box->width() - right, 1);
      EXPECT_GE(left, layout.HorzMargin);
    }
  }
}

// With mtCustom there is no icon column, and with mask 0 and no extras there is no button row, so
// only the text and its two side margins decide the width.
TEST(CustomMessageBox, WithoutButtonsTheBoxIsAsWideAsItsTextAndMargins) {
  testing_support::GuiApplication();
  std::unique_ptr<TMessageForm> box = CreateCustomMessageDialog("Only text", mtCustom, 0);
  auto* message = box->findChild<QLabel*>(QStringLiteral("Message"));
  ASSERT_TRUE(message);
  EXPECT_EQ(box->width(), message->width() + 2 * box->Layout().HorzMargin);
  EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("Image")), nullptr);
}

TEST(CustomMessageBox, CaptionAndIconFollowTheType) {
  testing_support::GuiApplication();
  // The mtCustom row takes its caption from this name, so it has to be set before the boxes are
  // created.
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvia"));
  const struct {
    TMsgDlgType type;
    const char* caption;
    bool icon;
  } cases[] = {{mtWarning, "Warning", true},
               {mtError, "Error", true},
               {mtInformation, "Information", true},
               {mtConfirmation, "Confirm", true},
               {mtCustom, "Quorvia", false}};
  for (const auto& c : cases) {
    std::unique_ptr<TMessageForm> box = CreateCustomMessageDialog("<b>plain</b>", c.type, MsgDlgButton(mbOK));
    EXPECT_EQ(box->windowTitle().toStdString(), c.caption);
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("Image")) != nullptr, c.icon) << c.caption;
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("Message"))->text(), QStringLiteral("<b>plain</b>"));
  }
}

TEST(CustomMessageBox, EachButtonAnswersItsResultAndExtrasCountFromOneHundred) {
  testing_support::GuiApplication();
  // Sets each bit from 0 up to mbHelp. If mbHelp were 3, this would be (1 << 4) - 1 = 15, bits 0
  // to 3. Help is in the box but has no row below, since pressing it does not close the box.
  const TMsgDlgButtons all = (1u << (mbHelp + 1)) - 1;
  const struct {
    const char* button;
    int result;
  } cases[] = {{"Yes", mrYes},           {"No", mrNo},       {"OK", mrOk},
               {"Cancel", mrCancel},     {"Abort", mrAbort}, {"Retry", mrRetry},
               {"Ignore", mrIgnore},     {"All", mrAll},     {"NoToAll", mrNoToAll},
               {"YesToAll", mrYesToAll}, {"Clear", 100},     {"Later", 101}};
  for (const auto& c : cases) {
    // Comes first because CustomMessageDlg returns only when the box has closed; armed afterwards,
    // it would never be reached. The extras answer by position, "Clear" with 100 and "Later" with
    // 101.
    AnswerNextModal(QString::fromLatin1(c.button));
    EXPECT_EQ(CustomMessageDlg("Which?", mtConfirmation, all, 0, {"Clear", "Later"}), c.result) << c.button;
  }
}

TEST(CustomMessageBox, HelpShowsTheTopicAndLeavesTheBoxOpen) {
  testing_support::GuiApplication();
  std::vector<std::pair<int, std::string>> asked;
  // The previous router is kept and put back at the end. The one installed here holds a reference
  // to asked, which is gone once the test returns.
  THelpRouter before =
      SetMessageHelpRouter([&](int context, const std::string& file) { asked.emplace_back(context, file); });
  bool open_after_help = false;
  // Two answers are chained on one box: the callback of the Help step arms the OK step. The inner
  // lambda copies box, since that parameter ends with the outer callback, and comparing again with
  // box shows that Help neither closed the box nor opened a second one.
  AnswerNextModal(TModalAnswer{
      "Help", [&](QWidget* box) {
        AnswerNextModal(TModalAnswer{
            "OK", [&, box](QWidget* again) { open_after_help = again == box && box->isVisible(); }, 5000, false});
      }});
  EXPECT_EQ(CustomMessageDlgPosHelp("Help?", mtInformation, MsgDlgButton(mbOK) | MsgDlgButton(mbHelp), 77, 10, 20,
                                    "other.hlp"),
            mrOk);
  EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>>{{77, "other.hlp"}}));
  EXPECT_TRUE(open_after_help);
  SetMessageHelpRouter(before);
}

TEST(CustomMessageBox, ABoxOfAMainWindowIsCentredOverItUnlessPlaced) {
  testing_support::GuiApplication();
  testing_support::TTestMainWindowList list;
  testing_support::TTestMainWindow window(testing_support::FakeSession(1));
  list.Windows = {&window};
  window.setGeometry(40, 60, 500, 400);
  window.show();
  window.activateWindow();
  // activateWindow only sends a request to the window system, so the test waits until the window
  // is really active before it opens a box over it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QPoint centre, placed;
  // The geometry is read in the callback, while the box exists; after CustomMessageDlg returns
  // there is only the result. The distance below is |dx| + |dy|, so being off by 3 and 6 counts as
  // 9 and passes.
  AnswerNextModal(TModalAnswer{"OK", [&](QWidget* box) { centre = box->frameGeometry().center(); }});
  CustomMessageDlg("Over the window", mtInformation, MsgDlgButton(mbOK), 0);
  EXPECT_LE((centre - window.frameGeometry().center()).manhattanLength(), 10);  // frame margins aside
  AnswerNextModal(TModalAnswer{"OK", [&](QWidget* box) { placed = box->pos(); }});
  // An explicit position wins over centring, even with the main window still active.
  CustomMessageDlgPosHelp("Placed", mtInformation, MsgDlgButton(mbOK), 0, 10, 20, {});
  EXPECT_EQ(placed, QPoint(10, 20));
}

TEST(CustomMessageBox, EscapePressesTheEscapeButtonOrNothing) {
  testing_support::GuiApplication();
  for (TMsgDlgButtons buttons : {mbYesNoCancel, mbYesNo, MsgDlgButton(mbOK)}) {
    std::unique_ptr<TMessageForm> box = CreateCustomMessageDialog("Esc?", mtConfirmation, buttons);
    QPushButton* escape = box->EscapeButton();
    ASSERT_TRUE(escape);
    // Stays -1 if the box never finishes, so an Escape that does nothing fails the comparison
    // below.
    int result = -1;
    QObject::connect(box.get(), &QDialog::finished, [&](int r) { result = r; });
    box->show();
    QTest::keyClick(box.get(), Qt::Key_Escape);
    // The three masks reach the three branches in turn: Cancel, then No, then OK.
    EXPECT_EQ(result, escape->objectName() == "Cancel" ? mrCancel : escape->objectName() == "No" ? mrNo : mrOk);
  }
  // Retry with an extra has no escape button. A plain QDialog would reject itself on Escape, so
  // the box has to swallow the key and stay open; the Enter check below goes on with this same
  // box.
  std::unique_ptr<TMessageForm> box = CreateCustomMessageDialog("Esc?", mtWarning, MsgDlgButton(mbRetry), {"Clear"});
  box->show();
  QTest::keyClick(box.get(), Qt::Key_Escape);
  EXPECT_TRUE(box->isVisible());
  // Enter presses the default button, also on another button.
  int result = -1;
  QObject::connect(box.get(), &QDialog::finished, [&](int r) { result = r; });
  // The key goes to "Clear", which in a Qt dialog would normally click itself on Enter. The
  // expected answer is Retry's and not 100, so the box must send Enter to its default button.
  QTest::keyClick(box->findChild<QPushButton*>(QStringLiteral("Clear")), Qt::Key_Return);
  EXPECT_EQ(result, mrRetry);
}

TEST(CustomMessageBox, TheShellsBoxesAnswerBehindTheProgramsMessageBox) {
  testing_support::GuiApplication();
  // Connects the program's general ModalMessageDlg and ModalShowMessage to the shell's boxes. The
  // handlers are emptied at the end, so later tests start without them.
  InstallModalMessages();
  QString title;
  AnswerNextModal(TModalAnswer{"No", [&](QWidget* box) { title = box->windowTitle(); }});
  EXPECT_EQ(ModalMessageDlg("Save?", mtConfirmation, mbYesNoCancel), mrNo);
  EXPECT_EQ(title, QStringLiteral("Confirm"));
  AnswerNextModal(TModalAnswer{"OK", [&](QWidget* box) { title = box->windowTitle(); }});
  ModalShowMessage("Done.");
  EXPECT_EQ(title, QGuiApplication::applicationDisplayName());
  SetModalMessageHandlers({});
  SetModalPromptHandlers({});
}

// Long texts, as a long qvi:// argument makes them: the box wraps them, never grows past the
// screen's available area (a text that still would not fit shows its beginning and end), and
// Ctrl+C in the box copies the whole text.
TEST(CustomMessageBox, LongLinksWrapAndTheBoxStaysOnTheScreen) {
  testing_support::GuiApplication();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Pads the 20 characters of the prefix with the alphabet, over and over, up to exactly the given
  // length: link(300) adds 280 letters. There is no space in it, so ordinary word wrapping finds
  // no place to break.
  const auto link = [](std::size_t length) {
    std::string text = "qvi://alias.example/";
    for (std::size_t i = 0; text.size() < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
  };
  std::string lines;
  // The opposite case to a link: short lines that need no wrapping, but far too many for the
  // height of the screen.
  for (int i = 0; i < 4000; ++i) lines += "Line " + std::to_string(i) + " of a long report.\n";
  const struct {
    std::string text;
    bool whole;  // the box shows the whole text
  } cases[] = {
      {"Open the alias " + link(300) + " in a new window?", true},
      {"Open the alias " + link(100 * 1024) + " in a new window?", false},
      {link(100 * 1024), false},
      {lines, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    std::unique_ptr<TMessageForm> box = CreateCustomMessageDialog(c.text, mtConfirmation, mbYesNo);
    auto* message = box->findChild<QLabel*>(QStringLiteral("Message"));
    ASSERT_TRUE(message);
    EXPECT_LE(box->width(), area.width());
    EXPECT_LE(box->height(), area.height());
    EXPECT_TRUE(area.contains(box->geometry())) << box->x() << "," << box->y();
    EXPECT_LE(message->width(), QGuiApplication::primaryScreen()->size().width() / 2);
    const QFontMetrics metrics(box->font());
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, message->width(), 0), Qt::TextWordWrap | Qt::TextExpandTabs, message->text());
    EXPECT_LE(needed.width(), message->width()) << "the link breaks within the label";
    EXPECT_LE(needed.height(), message->height());
    // U+200B is a zero-width space, an invisible place where a line may break. The label's text
    // may contain some, so they are taken out before it is compared with the original.
    QString shown = message->text();
    shown.remove(QChar(0x200B));
    EXPECT_EQ(shown == QString::fromStdString(c.text), c.whole);
    // U+2026 is the ellipsis that stands for the part left out. What comes before it must begin
    // the original and what follows must end it; the + 1 skips the ellipsis itself.
    if (!c.whole) {
      EXPECT_TRUE(shown.contains(QChar(0x2026)));
      EXPECT_TRUE(QString::fromStdString(c.text).startsWith(shown.left(shown.indexOf(QChar(0x2026)))));
      EXPECT_TRUE(QString::fromStdString(c.text).endsWith(shown.mid(shown.indexOf(QChar(0x2026)) + 1)));
    }
    EXPECT_TRUE(message->textInteractionFlags() & Qt::TextSelectableByMouse);
    box->show();
    // Emptied first, so that text copied in the previous row can't make this check pass.
    QApplication::clipboard()->clear();
    // The shortcut must work from whichever widget has the focus, and on the box itself when
    // nothing has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box.get(), Qt::Key_C,
                    Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.text);
    // Copy in the text itself gives what its selection stands for.
    message->setSelection(0, 15);
    QString part = message->text().left(15);
    part.remove(QChar(0x200B));
    QTest::keyClick(message, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), part);
    EXPECT_TRUE(QString::fromStdString(c.text).startsWith(part));
    // Selecting everything in a shortened label still has to copy the full original, not the
    // visible text with its ellipsis.
    message->setSelection(0, static_cast<int>(message->text().size()));
    QTest::keyClick(message, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.text);
  }
}

}  // namespace
}  // namespace qv
