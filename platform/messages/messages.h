#pragma once
// The program's private window messages, numbered from $4400 (1024 above the platform's first
// user message), and the routines that send or post them. A message goes to a target (a
// control or a session's main window) with two arguments; the GUI layer implements the
// targets on its windows.

#include <cstdint>
#include <exception>
#include <functional>

namespace qv {

constexpr std::uint32_t kMsgPrivateBase = 0x4400;
// The connection-status change of a session window.
constexpr std::uint32_t kMsgConnectionStatus = kMsgPrivateBase + 5;
// Session messages (n of $4400 + n): minimise and restore every notebook window of the main
// window.
constexpr int kSessionMinimizeNotebooks = 30;
constexpr int kSessionRestoreNotebooks = 31;
// Posted to a main window when a modal state ends: give the focus back to a control.
constexpr std::uint32_t kMsgModalFocus = kMsgPrivateBase + 0x24;
// Posted to a main window: end the application.
constexpr std::uint32_t kMsgTerminateApplication = kMsgPrivateBase + 0x25;
// The first message of coded menu and toolbar commands (Tag + this number).
constexpr std::uint32_t kMsgCodedBase = 0x47E7;

struct TMessage {
  std::uint32_t msg = 0;
  std::intptr_t wparam = 0;
  std::intptr_t lparam = 0;
  std::intptr_t result = 0;
};

// What receives a message: a control, or a session's main window.
class IMessageTarget {
public:
  virtual ~IMessageTarget() = default;
  // Delivers the message now (its handler may set the result).
  virtual void Dispatch(TMessage& message) = 0;
  // Queues the message for later delivery.
  virtual void Post(const TMessage& message) = 0;
};

// The application's handler of exceptions the guarded routines catch. Installed by the GUI
// layer; none: the message goes to standard error.
using TMessageExceptionHandler = std::function<void(IMessageTarget* sender, const std::exception_ptr&)>;
TMessageExceptionHandler SetMessageExceptionHandler(TMessageExceptionHandler handler);
// Whether the application has installed its handler.
bool HasMessageExceptionHandler();
// Hands an exception a message handler raised to the application's handler (standard error
// while none is installed); for code that delivers messages outside the routines below.
void ReportMessageException(IMessageTarget* sender, const std::exception_ptr& exception);

// group * 100 + item + 1.
int EncodeMessageOffset(int group, int item);
// $4400 + n (n 0 to 255), dispatched; exceptions go to the application's handler.
void DispatchControlMessage(IMessageTarget& control, int n);
// $4400 + (n AND $7F), dispatched; exceptions pass to the caller.
void DispatchControlMessageUnguarded(IMessageTarget& control, int n);
// $4400 + n written into the record, dispatched to the main window when there is one.
void DispatchSessionMessage(IMessageTarget* main_window, int n, TMessage& message);
// $4400 + n with the value in the low byte of WParam, to the main window when there is one.
void DispatchSessionByteMessage(IMessageTarget* main_window, int n, std::uint8_t value);
// $4400 + n written into the record, posted to the main window when there is one.
void PostSessionMessage(IMessageTarget* main_window, int n, TMessage& message);
// $47E7 + EncodeMessageOffset(group, item); for group 4 an item above 1 counts as 1.
void DispatchCodedMessage(IMessageTarget& control, int group, int item);

}  // namespace qv
