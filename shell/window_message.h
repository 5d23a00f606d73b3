#pragma once
// Numbered window messages posted through the Qt event loop. A posted message is an event of
// type QEvent::User + its number that carries its arguments by value: the two numbers, a
// widget as a QPointer (null once the widget is gone) and a text, so the receiver frees
// nothing. A message posted to a target that is destroyed before it is delivered is dropped
// with the target's events.

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/messages/messages.h"

namespace qv {

class TWindowMessageEvent : public QEvent {
public:
  explicit TWindowMessageEvent(std::uint32_t msg, std::intptr_t wparam = 0, std::intptr_t lparam = 0,
                               QWidget* widget = nullptr, std::string text = {});

  // The event type of message number `msg`.
  static QEvent::Type TypeOf(std::uint32_t msg);
  // `event` as a window message; null for other events.
  static TWindowMessageEvent* Of(QEvent* event);

  std::uint32_t Msg() const { return msg_; }
  std::intptr_t WParam() const { return wparam_; }
  std::intptr_t LParam() const { return lparam_; }
  // The widget argument; null when none was given or it has been destroyed meanwhile.
  QWidget* Widget() const { return widget_.data(); }
  const std::string& Text() const { return text_; }

private:
  std::uint32_t msg_;
  std::intptr_t wparam_;
  std::intptr_t lparam_;
  QPointer<QWidget> widget_;
  std::string text_;
};

// Queues `event` for `target` (the event loop delivers and frees it); nothing but freeing the
// event when `target` is null.
void PostWindowMessage(QObject* target, TWindowMessageEvent* event);
// The same after removing the copies of the same message still queued for `target`, so a
// burst of posts is delivered once.
void PostWindowMessageOnce(QObject* target, TWindowMessageEvent* event);

// Delivers `event` to `target` when it is a posted window message: its message is dispatched,
// and an exception the handler raises goes to the application's handler with `target` as the
// sender. True for a window message, false for any other event (left to the caller).
bool DeliverPostedMessage(QEvent* event, IMessageTarget& target);

}  // namespace qv
