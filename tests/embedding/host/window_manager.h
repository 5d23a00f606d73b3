#pragma once
// Whether a window manager runs on an X server. Kept apart because the X headers' macros clash
// with GoogleTest's names.

#include <string>

namespace qv::testing_support {

// True once a window manager has announced itself on the root window of `display` (":N").
bool WindowManagerRunning(const std::string& display);

}  // namespace qv::testing_support
