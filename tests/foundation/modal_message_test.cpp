#include "foundation/modal_message.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/modal_prompt.h"

namespace qv {
namespace {

TEST(ModalMessage, WithoutAShellABoxAnswersItsDefaultButton) {
  struct TCase {
    TMsgDlgButtons Buttons;
    int Result;
  };
  const TCase cases[] = {
      {MsgDlgButton(mbOK), mrOk},
      {mbOKCancel, mrOk},
      {mbYesNo, mrYes},
      {mbYesNoCancel, mrYes},
      {MsgDlgButton(mbAbort), mrAbort},
      {MsgDlgButton(mbRetry) | MsgDlgButton(mbCancel), mrRetry},
      {MsgDlgButton(mbNo) | MsgDlgButton(mbCancel), mrNo},
      {0, mrOk},
  };
  for (const TCase& c : cases) EXPECT_EQ(ModalMessageDlg("text", mtConfirmation, c.Buttons), c.Result) << c.Buttons;
}

TEST(ModalMessage, AnInstalledShellAnswersAndTheOneBeforeComesBack) {
  std::string shown;
  TModalMessageHandlers before =
      SetModalMessageHandlers({[&](const std::string& text, TMsgDlgType type, TMsgDlgButtons, int help) {
                                 shown = text + "/" + std::to_string(type) + "/" + std::to_string(help);
                                 return static_cast<int>(mrNo);
                               },
                               [&](const std::string& text) { shown = "plain " + text; }});
  EXPECT_EQ(ModalMessageDlg("Update?", mtInformation, mbYesNoCancel, 89), mrNo);
  EXPECT_EQ(shown, "Update?/2/89");
  ModalShowMessage("hello");
  EXPECT_EQ(shown, "plain hello");
  TModalMessageHandlers mine = SetModalMessageHandlers(before);
  EXPECT_TRUE(mine.MessageDlg);
  EXPECT_EQ(ModalMessageDlg("x", mtError, mbYesNo), mrYes);
}

TEST(ModalPrompt, WithoutAShellThePromptIsCancelledAndAScopeEndsWhatItBegan) {
  std::string text = "kept";
  EXPECT_FALSE(InputPrompt("Name?", text));
  EXPECT_EQ(text, "kept");
  Variant value(7);
  EXPECT_FALSE(PromptTypedValue("Count?", value, VT_I4));
  EXPECT_EQ(value.lVal(), 7);
  EXPECT_EQ(ChooseOpenFile({std::string("Open"), {}, {}, {}}), "");
  ShowHelpTopic("help.html", 3);

  std::string calls;
  TModalPromptHandlers before = SetModalPromptHandlers({[&](const std::string& prompt, std::string& answer) {
                                                          answer = prompt + "!";
                                                          return true;
                                                        },
                                                        [&] { calls += "begin "; }, [&] { calls += "end "; }});
  EXPECT_TRUE(InputPrompt("Name?", text));
  EXPECT_EQ(text, "Name?!");
  {
    TModalScope scope;
    // Handlers that change meanwhile do not unbalance the state the scope began.
    SetModalPromptHandlers({});
  }
  EXPECT_EQ(calls, "begin end ");
  { TModalScope nothing_installed; }
  EXPECT_EQ(calls, "begin end ");
  SetModalPromptHandlers(before);
}

}  // namespace
}  // namespace qv
