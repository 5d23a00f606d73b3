/*
 * Keeps one process-wide hook in a function-local static; Beep calls it when set, and otherwise
 * lets QApplication sound the beep.
 */
#include "controls/beep.h"

#include <QApplication>

namespace qv {

namespace {

std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void Beep() {
  if (Hook()) {
    Hook()();
    return;
  }
  QApplication::beep();
}

std::function<void()> SetBeepHook(std::function<void()> hook) {
  std::function<void()> previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

}  // namespace qv
