#pragma once
// The busy cursor for code below the GUI: a scope during which the mouse cursor shows that the
// program is working. The GUI installs what changes the cursor (foundation/gui/wait_cursor_gui.h);
// without it, and in headless runs, a scope does nothing. Scopes nest: the cursor of the
// outermost one stays until the innermost has ended, then the one before comes back.

#include <functional>

namespace qv {

// Which busy cursor a scope shows.
enum class TWaitCursorKind {
  HourGlass,  // the program is working (a login, counting records)
  SQLWait,    // a statement runs on a database
};

// Shows the busy cursor from construction to destruction, on every path out of the scope.
// Main thread only.
class TWaitCursor {
public:
  explicit TWaitCursor(TWaitCursorKind kind = TWaitCursorKind::HourGlass);
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
  std::function<void()> restore_;  // undoes what this scope showed
};

// What the GUI installs. Empty members stand for none.
struct TWaitCursorHandlers {
  // Shows the cursor of `kind` over the one shown now; answers what puts the one before back
  // (empty when nothing was shown), which must not raise.
  std::function<std::function<void()>(TWaitCursorKind kind)> Show;
};
// Installs `handlers` process-wide and returns the ones before.
TWaitCursorHandlers SetWaitCursorHandlers(TWaitCursorHandlers handlers);

}  // namespace qv
