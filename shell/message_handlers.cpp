/*
 * Routes window messages to handlers registered by message number, with one default handler for
 * the rest. Post wraps a message in a Qt event for the receiver, and DeliverPosted unwraps such an
 * event and sends it through the same Dispatch. Exceptions from posted messages stop in
 * DeliverPosted, while those from a direct Dispatch reach its caller.
 */
#include "shell/message_handlers.h"

#include <exception>

#include "foundation/trace_service.h"
#include "shell/window_message.h"

namespace qv {

TWindowMessages::TWindowMessages(QObject* receiver, IMessageTarget* sender, THandler default_handler)
    : receiver_(receiver), sender_(sender), default_handler_(std::move(default_handler)) {}

void TWindowMessages::SetHandler(std::uint32_t msg, THandler handler) {
  // An empty handler removes the entry, so the message falls to the default handler again instead
  // of calling an empty function.
  if (handler)
    handlers_[msg] = std::move(handler);
  else
    handlers_.erase(msg);
}

void TWindowMessages::Dispatch(TMessage& message) {
  auto own = handlers_.find(message.msg);
  if (own != handlers_.end()) {
    // A copy: the handler may replace itself.
    THandler handler = own->second;
    handler(message);
  } else if (default_handler_) {
    default_handler_(message);
  }
}

void TWindowMessages::Post(const TMessage& message) {
  PostWindowMessage(receiver_.data(), new TWindowMessageEvent(message.msg, message.wparam, message.lparam));
}

bool TWindowMessages::DeliverPosted(QEvent* event) {
  TWindowMessageEvent* posted = TWindowMessageEvent::Of(event);
  if (!posted) return false;
  TMessage message{posted->Msg(), posted->WParam(), posted->LParam()};
  try {
    Dispatch(message);
  } catch (...) {
    // Reported unless debugging without an installed exception handler; then the text is just
    // traced.
    if (HasMessageExceptionHandler() || !Debugging()) {
      ReportMessageException(sender_, std::current_exception());
    } else {
      try {
        // Rethrows the current exception to learn its type, as catch (...) gives no access to
        // what().
        throw;
      } catch (const std::exception& e) {
        TraceException(e.what());
      } catch (...) {
        TraceException("Unknown error.");
      }
    }
  }
  // Also true after an exception: the event was a posted message and counts as handled.
  return true;
}

}  // namespace qv
