#pragma once
// The signals that ask the program to end (SIGTERM, SIGINT, SIGHUP). The first one is taken
// over by the event loop, which ends the program as File > Exit does: every session released,
// the registry and the files written whole, the usual exit status. A second signal while that
// runs ends the process at once (status 128 + the signal's number).

#include <functional>

namespace qv::app {

// Installs the handlers; `end` runs in the event loop (of the main thread) at the first signal.
// Call once, after the application object exists.
void InstallEndSignals(std::function<void()> end);
// Puts the default handlers back and stops listening.
void RemoveEndSignals();

// The program's end at a signal: closes the modal windows that are open (as cancelled), then
// runs `exit` (File > Exit), cancelling each question it raises (the exit's own "altered
// information" question among them), and ends the event loop. A modal window that does not
// close is tried again for a while; then the request is dropped and only a second signal ends
// the process.
void EndAsFileExit(std::function<void()> exit);

}  // namespace qv::app
