#pragma once
// Bringing one of the program's own windows to the front, or starting a program instead.

#include <string>

namespace qv {

// When a top-level window of this program has that class and title (an empty class or
// title matches any; names compare without regard to case, classes without their
// namespace), it is restored and activated; otherwise the command line is started with
// RunProgram, and its process is waited for when it ends. True when a window was activated
// or the program started.
bool ActivateOrRun(const std::string& window_class, const std::string& window_title, const std::string& command_line);

}  // namespace qv
