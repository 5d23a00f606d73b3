#include "shell/window_message.h"

#include <QCoreApplication>
#include <cassert>
#include <memory>
#include <utility>

namespace qv {

TWindowMessageEvent::TWindowMessageEvent(std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam, QWidget* widget,
                                         std::string text)
    : QEvent(TypeOf(msg)), msg_(msg), wparam_(wparam), lparam_(lparam), widget_(widget), text_(std::move(text)) {}

QEvent::Type TWindowMessageEvent::TypeOf(std::uint32_t msg) {
  assert(msg <= static_cast<std::uint32_t>(QEvent::MaxUser - QEvent::User));
  return static_cast<QEvent::Type>(QEvent::User + static_cast<int>(msg));
}

TWindowMessageEvent* TWindowMessageEvent::Of(QEvent* event) {
  if (!event || event->type() < QEvent::User || event->type() > QEvent::MaxUser) return nullptr;
  return dynamic_cast<TWindowMessageEvent*>(event);
}

void PostWindowMessage(QObject* target, TWindowMessageEvent* event) {
  std::unique_ptr<TWindowMessageEvent> owned(event);
  if (!target) return;
  QCoreApplication::postEvent(target, owned.release());
}

void PostWindowMessageOnce(QObject* target, TWindowMessageEvent* event) {
  std::unique_ptr<TWindowMessageEvent> owned(event);
  if (!target) return;
  QCoreApplication::removePostedEvents(target, owned->type());
  QCoreApplication::postEvent(target, owned.release());
}

bool DeliverPostedMessage(QEvent* event, IMessageTarget& target) {
  TWindowMessageEvent* posted = TWindowMessageEvent::Of(event);
  if (!posted) return false;
  TMessage message{posted->Msg(), posted->WParam(), posted->LParam()};
  try {
    target.Dispatch(message);
  } catch (...) {
    ReportMessageException(&target, std::current_exception());
  }
  return true;
}

}  // namespace qv
