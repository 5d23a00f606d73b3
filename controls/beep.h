#pragma once
// The beep of a refused key. Tests count beeps through the hook.

#include <functional>

namespace qv {

// Sounds the refusal beep (QApplication::beep, or the hook when one is set).
void Beep();
// Sets (empty: removes) the hook that replaces the beep; answers the one before.
std::function<void()> SetBeepHook(std::function<void()> hook);

}  // namespace qv
