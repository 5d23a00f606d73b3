#pragma once
// Children that run under LeakSanitizer with the whole stack of each allocation recorded.

#include <cstdlib>
#include <string>

namespace qv::testing_support {

// What a child under an X server adds to its environment in the sanitizer build (empty in other
// builds): the GL driver that Qt's first GL context loads is unloaded again before the leak
// check, and what it keeps until the process ends can only be told apart from our leaks (and
// suppressed by the library that loaded it) when the allocation's stack is unwound in full, as
// the frame-pointer unwinder stops inside the driver.
inline std::string FullAllocationStacksVariable() {
#if defined(__SANITIZE_ADDRESS__)
  const char* options = std::getenv("LSAN_OPTIONS");
  std::string value = options && *options ? std::string(options) + ":" : std::string();
  return "LSAN_OPTIONS=" + value + "fast_unwind_on_malloc=0";
#else
  return {};
#endif
}

}  // namespace qv::testing_support
