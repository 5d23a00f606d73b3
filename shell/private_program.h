#pragma once
// Programs that configuration names (the file components of menu items) run from a copy of the
// user's own, never from the shared place they were fetched to, and without a shell: the main
// window's and the grids' menu items start them the same way.

#include <string>

namespace qv {

// Where a file component's local copy is written before it runs: a folder of the user's cache
// folder that only the user may read (made 0700 when missing).
std::string PrivateProgramFolder();
// Copies the program `source` into PrivateProgramFolder (replacing a copy of the same name; a
// link in its place is replaced, never followed), readable, writable and runnable by the user
// only, and answers the copy's path. Raises when the source cannot be read or the copy written.
std::string WritePrivateProgramCopy(const std::string& source);
// Writes the private copy of `source` and starts it as one word, without a shell; the process
// is reaped in the background. Raises when the copy cannot be made or the start fails.
void RunPrivateProgramCopy(const std::string& source);

}  // namespace qv
