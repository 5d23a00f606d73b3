#pragma once
// The program's message boxes for code below the shell. The shell installs the real dialogs
// (which put every main window into the modal state while a box is open); until it does, and in
// headless runs, a box writes its text to standard error and answers its default button.

#include <functional>
#include <string>

namespace qv {

// The dialog types, in the framework's order.
enum TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// The buttons, in the bit order of a button set.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };

// A set of buttons: bit `1 << TMsgDlgBtn` for each button offered.
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons MsgDlgButton(TMsgDlgBtn button) { return 1u << button; }
constexpr TMsgDlgButtons mbOKCancel = MsgDlgButton(mbOK) | MsgDlgButton(mbCancel);
constexpr TMsgDlgButtons mbYesNo = MsgDlgButton(mbYes) | MsgDlgButton(mbNo);
constexpr TMsgDlgButtons mbYesNoCancel = mbYesNo | MsgDlgButton(mbCancel);

// The modal results a box answers.
enum TModalResult {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10
};

// The result a button gives (Help gives mrNone: it does not close a box).
int ModalResultOf(TMsgDlgBtn button);

// The button a box has focused when it opens: OK when offered, else Yes, else Retry, else the
// first button in bit order. A box without buttons gets OK.
TMsgDlgBtn DefaultButtonOf(TMsgDlgButtons buttons);

// Shows `text` as a box of `type` with `buttons` and answers the modal result of the button
// pressed. Closing a box without a button answers Cancel when it offers Cancel; the shell
// decides the rest.
int ModalMessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int help_context = 0);
// A plain box with an OK button.
void ModalShowMessage(const std::string& text);

// What the shell installs. Empty handlers stand for none: then a box answers the result of its
// default button.
struct TModalMessageHandlers {
  std::function<int(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int help_context)> MessageDlg;
  std::function<void(const std::string& text)> ShowMessage;
};
// Installs `handlers` process-wide and returns the ones before.
TModalMessageHandlers SetModalMessageHandlers(TModalMessageHandlers handlers);

}  // namespace qv
