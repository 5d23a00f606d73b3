#pragma once
// Children under an X server whose leak check at exit sees the GL driver still loaded.

#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) && defined(QV_KEEP_LOADED_LIBRARY) && defined(QV_XVFB_GL_DRIVER)
#include <dlfcn.h>
extern "C" void __asan_init();
#endif

namespace qv::testing_support {

// What a child under an X server adds to its environment in the sanitizer build (nothing in other
// builds): Qt's first GL context loads the GL driver, which the X connection's end unloads again
// before the leak check; what the driver keeps in its globals until then would be reported as
// leaked, from frames of no module. The child preloads (after the ASan runtime, which must come
// first) a small library that keeps the driver loaded to the end and then leaves the environment
// of the child's own children as it was; `preload` is LD_PRELOAD as the child would have it
// otherwise.
inline std::vector<std::string> KeepGlDriverVariables(const std::string& preload = "") {
#if defined(__SANITIZE_ADDRESS__) && defined(QV_KEEP_LOADED_LIBRARY) && defined(QV_XVFB_GL_DRIVER)
  Dl_info runtime{};
  if (!dladdr(reinterpret_cast<const void*>(&__asan_init), &runtime) || !runtime.dli_fname) return {};
  std::string libraries = std::string(runtime.dli_fname) + ":" + QV_KEEP_LOADED_LIBRARY;
  if (!preload.empty()) libraries += ":" + preload;
  return {"LD_PRELOAD=" + libraries, std::string("QV_KEEP_LOADED=") + QV_XVFB_GL_DRIVER};
#else
  (void)preload;
  return {};
#endif
}

}  // namespace qv::testing_support
