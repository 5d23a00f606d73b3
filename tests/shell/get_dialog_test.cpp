/*
 * Checks the value prompt in two ways: by calling the handlers of a TGetDialog directly, and
 * through AskValue, AskString and InputPrompt, which block until the dialog closes. For the
 * blocking calls the reply is queued with AnswerNextModal beforehand, and it names the button to
 * press and what to do first. The handlers for messages and prompts outlive a single test, so a
 * test that sets them puts them back or clears them at its end.
 */
#include "shell/get_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <string>

#include "foundation/modal_message.h"
#include "foundation/modal_prompt.h"
#include "shell/modal_messages.h"
#include "tests/shell/main_window_doubles.h"
#include "tests/support/gui_application.h"
#include "tests/support/modal_answer.h"

namespace qv {
namespace {

using testing_support::AnswerNextModal;
using testing_support::TModalAnswer;

auto TypeAnswer(const QString& text) {
  // The text is captured by value because the function runs later, when the dialog is open and the
  // argument may be gone.
  return [text](QWidget* dialog) { dialog->findChild<QLineEdit*>(QStringLiteral("eAnswer"))->setText(text); };
}

TEST(GetDialog, OkConvertsTheAnswerToTheAskedKindOrRefusesIt) {
  testing_support::GuiApplication();
  std::string shown;
  // Error texts land in `shown` and no message box opens, which would block bOKClick. The former
  // handlers are kept and put back at the end, since this one refers to a local.
  TModalMessageHandlers before = SetModalMessageHandlers({{}, [&](const std::string& text) { shown = text; }});
  // An empty text is refused for a number but is a valid string. "70000" is a number, yet exceeds
  // the 32767 that a VT_I2 can hold. The hidden flag affects only the display: VT_BSTR with the
  // flag gives a plain VT_BSTR answer. A refused answer stays VT_EMPTY.
  const struct {
    int type;
    const char* text;
    bool accepted;
    VARTYPE kind;
  } cases[] = {
      {VT_I4, "42", true, VT_I4},
      {VT_I4, "abc", false, VT_EMPTY},
      {VT_I4, "", false, VT_EMPTY},
      {VT_R8, "2.5", true, VT_R8},
      {VT_DATE, "no date", false, VT_EMPTY},
      {VT_STRING, "", true, VT_STRING},
      {VT_BSTR | kAskValueHidden, "pw", true, VT_BSTR},
      {VT_I2, "70000", false, VT_EMPTY},
      {VT_BOOL, "true", true, VT_BOOL},
  };
  for (const auto& c : cases) {
    shown.clear();
    TGetDialog dialog("Value?", Variant(), c.type);
    dialog.eAnswer->setText(QString::fromLatin1(c.text));
    dialog.bOKClick();
    // The dialog is never executed, and a new QDialog's result is not Accepted, so a refused
    // answer reads as not accepted.
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.text;
    EXPECT_EQ(shown, c.accepted ? "" : kInvalidInputFormat) << c.text;
    EXPECT_EQ(dialog.Answer().vt(), c.kind) << c.text;
  }
  SetModalMessageHandlers(before);
}

TEST(GetDialog, TheAnswerStartsWithTheValueAndHiddenAnswersShowAsterisks) {
  testing_support::GuiApplication();
  EXPECT_EQ(TGetDialog("q", Variant(12), VT_I4).eAnswer->text(), QStringLiteral("12"));
  // A null value starts as an empty field and not as some text for null.
  EXPECT_EQ(TGetDialog("q", Variant::Null(), VT_I4).eAnswer->text(), QString());
  EXPECT_EQ(TGetDialog("q", Variant(), VT_I4).eAnswer->echoMode(), QLineEdit::Normal);
  TGetDialog hidden("Secret?", Variant(), VT_BSTR | kAskValueHidden);
  EXPECT_EQ(hidden.eAnswer->echoMode(), QLineEdit::Password);
  hidden.eAnswer->setText(QStringLiteral("abc"));
  // displayText gives what the user sees, one mask character for each of the three letters, while
  // the field keeps the real text.
  EXPECT_EQ(hidden.eAnswer->displayText(), QStringLiteral("***"));
  EXPECT_EQ(hidden.TargetType(), VT_BSTR);
  EXPECT_EQ(hidden.lQuestion->text(), QStringLiteral("Secret?"));
  // Plain text keeps markup characters in a question from being interpreted.
  EXPECT_EQ(hidden.lQuestion->textFormat(), Qt::PlainText);
}

TEST(GetDialog, AnAnswerThatDoesNotConvertKeepsThePromptOpenInsideTheModalState) {
  testing_support::GuiApplication();
  InstallModalMessages();
  testing_support::TTestMainWindowList list;
  testing_support::TTestMainWindow window;
  list.Windows = {&window};
  window.show();
  std::string message;
  bool prompt_open = false, window_disabled = false;
  // Three replies are nested, each queued just before the button press that needs it. "abc" with
  // bOK brings up the message box, OK closes the box, and bCancel then ends the prompt.
  AnswerNextModal(TModalAnswer{"bOK", [&](QWidget* prompt) {
                                 TypeAnswer("abc")(prompt);
                                 window_disabled = !window.isEnabled();
                                 AnswerNextModal(TModalAnswer{
                                     "OK", [&, prompt](QWidget* box) {
                                       message =
                                           box->findChild<QLabel*>(QStringLiteral("Message"))->text().toStdString();
                                       prompt_open = prompt->isVisible();
                                       // The prompt is still waiting after the box closes. Without
                                       // this reply AskValue would not return.
                                       AnswerNextModal("bCancel");
                                     }});
                               }});
  Variant value(7);
  EXPECT_FALSE(AskValue("How many?", value, VT_I4));
  EXPECT_EQ(message, kInvalidInputFormat);
  EXPECT_TRUE(prompt_open);
  EXPECT_TRUE(window_disabled);
  EXPECT_TRUE(window.isEnabled());
  // Cancelling leaves the caller's variable as it was, in type and in value.
  EXPECT_EQ(value.vt(), VT_I4);
  EXPECT_EQ(value.lVal(), 7);
  SetModalMessageHandlers({});
  SetModalPromptHandlers({});
}

TEST(GetDialog, AskValueAskStringAndInputPromptAnswerWhatWasTyped) {
  testing_support::GuiApplication();
  Variant value;
  AnswerNextModal(TModalAnswer{"bOK", TypeAnswer("15")});
  EXPECT_TRUE(AskValue("How many?", value, VT_I4));
  EXPECT_EQ(value.lVal(), 15);

  std::string answer = "before";
  AnswerNextModal("bCancel");
  EXPECT_FALSE(AskString("Name?", answer));
  EXPECT_EQ(answer, "before");
  AnswerNextModal(TModalAnswer{"bOK", TypeAnswer("Smith & Co")});
  EXPECT_TRUE(AskString("Name?", answer));
  EXPECT_EQ(answer, "Smith & Co");

  AnswerNextModal(TModalAnswer{"bOK", [](QWidget* prompt) {
                                 auto* edit = prompt->findChild<QLineEdit*>(QStringLiteral("eAnswer"));
                                 // 300 letters go in and 256 come out: the answer is limited to
                                 // that length.
                                 edit->setText(QString(300, QLatin1Char('a')));
                               }});
  EXPECT_TRUE(shell::InputPrompt("Please enter a name for the new local alias:", answer));
  EXPECT_EQ(answer, std::string(256, 'a'));
}

TEST(GetDialog, CodeBelowTheShellReachesThePromptAndTheModalStateOnceInstalled) {
  testing_support::GuiApplication();
  testing_support::TTestMainWindowList list;
  testing_support::TTestMainWindow window;
  list.Windows = {&window};
  std::string answer;
  EXPECT_FALSE(InputPrompt("Alias?", answer));  // nothing installed: cancelled
  {
    // With no handlers installed the scope has nobody to tell, so the window's count stays at 0.
    TModalScope scope;
    EXPECT_EQ(window.ModalCount(), 0);
  }
  InstallModalMessages();
  bool disabled = false;
  AnswerNextModal(TModalAnswer{"bOK", [&](QWidget* prompt) {
                                 disabled = !window.isEnabled();
                                 TypeAnswer("Office")(prompt);
                               }});
  // The same call that was cancelled above now reaches the dialog, and the window is disabled
  // while it is open.
  EXPECT_TRUE(InputPrompt("Alias?", answer));
  EXPECT_EQ(answer, "Office");
  EXPECT_TRUE(disabled);
  {
    TModalScope scope;
    EXPECT_EQ(window.ModalCount(), 1);
  }
  // Leaving the block ends the scope, which takes the count from 1 back to 0 and enables the
  // window again.
  EXPECT_EQ(window.ModalCount(), 0);
  EXPECT_TRUE(window.isEnabled());
  SetModalMessageHandlers({});
  SetModalPromptHandlers({});
}

}  // namespace
}  // namespace qv
