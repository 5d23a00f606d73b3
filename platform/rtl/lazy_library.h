#pragma once
// A shared library loaded when it is first used, not at the program's start: the client
// libraries of the database servers and of HTTP (each bringing dozens of libraries of its own)
// cost a start that never reaches them nothing. The library's own functions are called through
// forwarding definitions of the same names (see QV_FORWARD_LAZY), so callers keep calling the
// declared API.

#include <atomic>
#include <mutex>
#include <string>
#include <type_traits>

namespace qv {

class TLazyLibrary {
public:
  // Where the library is looked for: where dlopen looks for a SONAME, or (a module of the
  // program) first in the program's own folder.
  enum class TPlace { System, BesideProgram };
  // `file` is the name dlopen is given (its SONAME); `what` names it in messages.
  TLazyLibrary(const char* file, const char* what, TPlace place = TPlace::System)
      : file_(file), what_(what), place_(place) {}
  TLazyLibrary(const TLazyLibrary&) = delete;
  TLazyLibrary& operator=(const TLazyLibrary&) = delete;

  // Loads the library at the first call; false when it cannot be loaded (Error() says why).
  // Thread-safe; a failed load is not tried again.
  bool Load();
  // Load(), throwing Exception("The <what> (<file>) cannot be loaded: <reason>") on failure.
  void Require();
  // Whether the library is loaded in this process (by this object or by anything else).
  bool InProcess() const;
  // The address of `name` in the library, loading it first; null when it or the name is missing.
  void* Symbol(const char* name);
  std::string Error() const;
  const char* File() const { return file_; }

private:
  const char* file_;
  const char* what_;
  TPlace place_;
  std::once_flag once_;
  std::atomic<void*> handle_{nullptr};
  std::string error_;
};

// True once the process has begun to end after a lazy library was loaded. A library loaded
// late tears itself down at exit before the objects made earlier are destroyed (its exit
// handlers were registered after theirs), so from then on the forwarding definitions answer
// their failure instead of calling into it: a connection closed by a static destructor is
// simply dropped, as the server sees of any process that ends.
bool LazyLibrariesEnded();

// `file` in the folder of the running program when it is there; `file` itself otherwise.
std::string BesideProgram(const char* file);

// The address of `name` in `library` as a pointer of `Function`'s type, resolved once per
// call site.
template <class Function>
Function* LazySymbol(TLazyLibrary& library, const char* name) {
  return reinterpret_cast<Function*>(library.Symbol(name));
}

}  // namespace qv

// Defines `name` (declared by the library's header) to forward to the library's own definition:
// `failure` is answered when the library or the name is missing. `params` lists the parameters
// with their names, `args` the names alone.
#define QV_FORWARD_LAZY(library, ret, name, params, args, failure)                  \
  extern "C" ret name params {                                                      \
    static decltype(&::name) const forwarded =                                      \
        ::qv::LazySymbol<std::remove_pointer_t<decltype(&::name)>>(library, #name); \
    if (!forwarded || ::qv::LazyLibrariesEnded()) return failure;                   \
    return forwarded args;                                                          \
  }
