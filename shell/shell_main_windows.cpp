#include "shell/shell_main_windows.h"

namespace qv {

namespace {
IShellMainWindows* g_windows = nullptr;
}  // namespace

IShellMainWindows* ShellMainWindows() { return g_windows; }

IShellMainWindows* SetShellMainWindows(IShellMainWindows* windows) {
  IShellMainWindows* previous = g_windows;
  g_windows = windows;
  return previous;
}

}  // namespace qv
