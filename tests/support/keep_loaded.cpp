// Preloaded (after the ASan runtime) into a test's child under the sanitizers: loads the
// libraries named in QV_KEEP_LOADED (separated by ':') for the whole life of the process, so
// that a library the program loads and unloads again (the GL driver that Qt's first GL context
// pulls in) is still mapped at the leak check. What it keeps in its globals then stays reachable,
// and the frames of what it leaks stay named. The program's own children start as before: the
// preload and QV_KEEP_LOADED leave the environment again before the program's main.

#include <dlfcn.h>

#include <cstdlib>
#include <sstream>
#include <string>

extern "C" void __asan_init();

namespace {

std::string FileOf(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) && info.dli_fname ? info.dli_fname : "";
}

void Keep(const char* libraries) {
  std::istringstream names(libraries);
  for (std::string name; std::getline(names, name, ':');)
    if (!name.empty()) dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

// LD_PRELOAD without this library and the ASan runtime that comes before it.
void Unpreload() {
  const char* preload = std::getenv("LD_PRELOAD");
  if (!preload) return;
  const std::string self = FileOf(reinterpret_cast<const void*>(&Unpreload));
  const std::string runtime = FileOf(reinterpret_cast<const void*>(&__asan_init));
  std::istringstream entries(preload);
  std::string rest;
  for (std::string entry; std::getline(entries, entry, ':');)
    if (!entry.empty() && entry != self && entry != runtime) rest += (rest.empty() ? "" : ":") + entry;
  if (rest.empty())
    unsetenv("LD_PRELOAD");
  else
    setenv("LD_PRELOAD", rest.c_str(), 1);
}

__attribute__((constructor)) void KeepLoaded() {
  if (const char* libraries = std::getenv("QV_KEEP_LOADED")) Keep(libraries);
  unsetenv("QV_KEEP_LOADED");
  Unpreload();
}

}  // namespace
