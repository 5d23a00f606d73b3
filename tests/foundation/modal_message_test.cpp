#include "foundation/modal_message.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace qv
