#pragma once
// The Qt-bound core of calls onto the main thread (main_thread.h is the face callers use). The
// main thread is the thread of the Qt application object; a call from another thread is posted
// to it as an event and the caller blocks until it has run, or until the main thread can no
// longer run it: after its event loop has ended (QCoreApplication::aboutToQuit) or once the
// application object is gone, what is queued is dropped and new calls are refused at once.
//
// This is a shared library of its own so that the program and every server library it loads
// share one queue and one notion of "ended".

#include <atomic>
#include <functional>

namespace qv::main_thread_port {

// One call to run on the main thread. Run must not throw.
struct TCall {
  virtual void Run() noexcept = 0;

protected:
  ~TCall() = default;
};

enum class TDelivery {
  kRan,            // the call ran (on the main thread)
  kNoApplication,  // there is no Qt application object, so no main thread to run it
  kEnded,          // the main thread's event loop has ended; the call did not run
};

// Runs `call` on the main thread: at once when the caller is the main thread, else through
// the main thread's event queue, blocking the caller until it has run or been dropped.
TDelivery RunOnMain(TCall& call);

// True on the thread of the Qt application object (false when there is none).
bool IsMainThread() noexcept;

// Waits until `done` is set (and Wake called): on the main thread in a nested event loop that
// keeps serving posted calls (and, unless exclude_user_input, input events); on other threads
// by blocking.
void WaitServing(const std::atomic<bool>& done, bool exclude_user_input);
// Wakes WaitServing after `done` was set; callable from any thread.
void Wake(std::atomic<bool>& done) noexcept;

// True while a Qt application object exists.
bool HasApplication() noexcept;

// Runs the calls other threads have queued for the main thread, without waiting and without
// any other event (main thread only; nothing elsewhere).
void ServePosted();

// Calls `on_ready` on the main thread, from its event loop, whenever the descriptor `fd` has
// bytes to read or has been closed by its peer, until UnwatchSocket(fd). The watch outlives the
// application object: a descriptor registered while one existed, or before any, is watched by
// the loop of every application object made later (a program that opens a connection under a
// short-lived application object keeps serving it). Main thread only, or any thread while
// there is no application object.
void WatchSocket(int fd, std::function<void()> on_ready);
void UnwatchSocket(int fd);

}  // namespace qv::main_thread_port
