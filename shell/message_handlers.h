#pragma once
// TWindowMessages: the numbered messages of one shell window. A message sent to the window is
// answered synchronously by the window's own handler for its number, else by the window's
// default handler; a posted message travels as a TWindowMessageEvent through the window's
// event loop and is then answered the same way. An exception out of a posted message's handler
// goes to the application's message exception handler, or, until one is installed, to the
// trace's exception trail (standard error without a trace service): it never unwinds through
// the event loop.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/messages/messages.h"

namespace qv {

class TWindowMessages {
public:
  using THandler = std::function<void(TMessage& message)>;

  // `receiver` is the window whose event() passes its events to DeliverPosted; `sender` is the
  // window as message target (what the exception handler is told); `default_handler` answers
  // the messages the window has no handler for (none: they are ignored).
  TWindowMessages(QObject* receiver, IMessageTarget* sender, THandler default_handler = {});

  // Sets (empty: removes) the window's own handler of message `msg`.
  void SetHandler(std::uint32_t msg, THandler handler);
  // The window's handler of the message, else the default handler.
  void Dispatch(TMessage& message);
  // Queues the message for the receiver.
  void Post(const TMessage& message);
  // For the receiver's event(): dispatches a posted window message and answers true; false for
  // other events.
  bool DeliverPosted(QEvent* event);

private:
  QPointer<QObject> receiver_;
  IMessageTarget* sender_;
  THandler default_handler_;
  std::unordered_map<std::uint32_t, THandler> handlers_;
};

}  // namespace qv
