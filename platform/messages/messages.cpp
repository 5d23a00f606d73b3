#include "platform/messages/messages.h"

#include <cstdio>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/installed_hook.h"

namespace qv {

namespace {

TInstalledHook<TMessageExceptionHandler>& Handler() {
  static TInstalledHook<TMessageExceptionHandler> hook;
  return hook;
}

void Guarded(IMessageTarget* target, TMessage& message) {
  try {
    target->Dispatch(message);
  } catch (...) {
    ReportMessageException(target, std::current_exception());
  }
}

}  // namespace

TMessageExceptionHandler SetMessageExceptionHandler(TMessageExceptionHandler handler) {
  return Handler().Set(std::move(handler));
}

bool HasMessageExceptionHandler() { return static_cast<bool>(Handler().Get()); }

void ReportMessageException(IMessageTarget* sender, const std::exception_ptr& exception) {
  TMessageExceptionHandler handler = Handler().Get();
  if (handler) {
    handler(sender, exception);
    return;
  }
  IgnoreFailure("the message's failure is already being reported", [&] {
    try {
      std::rethrow_exception(exception);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "Unknown error.\n");
    }
  });
}

int EncodeMessageOffset(int group, int item) { return group * 100 + item + 1; }

void DispatchControlMessage(IMessageTarget& control, int n) {
  TMessage message{kMsgPrivateBase + static_cast<std::uint32_t>(n & 0xFF)};
  Guarded(&control, message);
}

void DispatchControlMessageUnguarded(IMessageTarget& control, int n) {
  TMessage message{kMsgPrivateBase + static_cast<std::uint32_t>(n & 0x7F)};
  control.Dispatch(message);
}

void DispatchSessionMessage(IMessageTarget* main_window, int n, TMessage& message) {
  message.msg = kMsgPrivateBase + static_cast<std::uint32_t>(n);
  if (main_window) Guarded(main_window, message);
}

void DispatchSessionByteMessage(IMessageTarget* main_window, int n, std::uint8_t value) {
  TMessage message{kMsgPrivateBase + static_cast<std::uint32_t>(n), value};
  if (main_window) Guarded(main_window, message);
}

void PostSessionMessage(IMessageTarget* main_window, int n, TMessage& message) {
  message.msg = kMsgPrivateBase + static_cast<std::uint32_t>(n);
  if (main_window) main_window->Post(message);
}

void DispatchCodedMessage(IMessageTarget& control, int group, int item) {
  if (group == 4 && item > 1) item = 1;
  TMessage message{kMsgCodedBase + static_cast<std::uint32_t>(EncodeMessageOffset(group, item))};
  Guarded(&control, message);
}

}  // namespace qv
