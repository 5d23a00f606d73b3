#pragma once
// The key script: when QV_KEY_SCRIPT names a file, the program types what the file says into
// whatever has the keyboard focus, as a person at the keyboard would, and writes what it saw to
// the file QV_KEY_SCRIPT_LOG names. The end-to-end tests use it on platforms without a window
// system (offscreen); it is inert when the variable is unset.
//
// One step per line, run in order from the event loop (also while a modal window runs):
//   wait TITLE   waits until the active window has that title and the keyboard focus, then logs
//                "window TITLE focus=NAME" and one "text: ..." line per label it shows
//   type TEXT    a key press and release per character of TEXT (the rest of the line)
//   key NAME     one key: Return, Enter, Escape, Tab or Backtab
//   gone TITLE   waits until no window with that title shows, then logs "gone TITLE"
// A wait that lasts longer than 30 seconds logs "timeout ..." and ends the script. Nothing a
// field holds is logged, only the names of widgets and the texts of labels.

#include <string>
#include <vector>

namespace qv::app {

inline constexpr const char* kKeyScriptVariable = "QV_KEY_SCRIPT";
inline constexpr const char* kKeyScriptLogVariable = "QV_KEY_SCRIPT_LOG";

// The steps of a script text: blank lines and lines beginning with "#" left out.
std::vector<std::string> KeyScriptSteps(const std::string& text);

// Starts the script QV_KEY_SCRIPT names; does nothing when it is unset or cannot be read.
void StartKeyScript();

}  // namespace qv::app
