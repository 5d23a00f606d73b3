#pragma once
// What the program's start-up, its connection application object and its shell service need of
// the main windows: opening a new one, opening files in one, running a shell command. The main
// window unit installs itself here; until it does, none of these has an effect (no window is
// opened, no window takes files or commands).

#include <cstddef>
#include <string>
#include <vector>

namespace qv {

class TQvConfiguration;

class IShellMainWindows {
public:
  virtual ~IShellMainWindows() = default;
  // Opens a main window for `session` (null: the window logs a session in itself), with the
  // alias link `alias` (empty: none). The window opens the pending arguments on its first tick.
  virtual void CreateEmbeddingWindow(TQvConfiguration* session, const std::string& alias) = 0;
  // The number of sessions in the session list that have a main window.
  virtual std::size_t WindowCount() = 0;
  // Opens in the main window of the `index`-th such session the values that name existing
  // files; raises when the window fails.
  virtual void OpenExistingFiles(std::size_t index, const std::vector<std::string>& values) = 0;
  // Runs the shell command `name` (only "open" has an effect) with its arguments in the first
  // main window whose session is logged in.
  virtual void ExecuteShellCommand(const std::string& name, const std::vector<std::string>& arguments) = 0;
};

// The installed main windows; null until the main window unit installs itself.
IShellMainWindows* ShellMainWindows();
// Installs `windows` (null removes them) and answers the ones installed before.
IShellMainWindows* SetShellMainWindows(IShellMainWindows* windows);

}  // namespace qv
