/*
 * Builds the notice as one string, so that a single write puts it out, flushes it at once and
 * answers null whether or not that worked.
 */
#include "javabridge/core/not_implemented.h"

#include <cstdio>
#include <string>

#include "platform/rtl/exceptions.h"

namespace qv {

void* CreateNotImplemented(std::string_view java_class, JNIEnv* /*env*/, jobject /*java_object*/) noexcept {
  IgnoreFailure("the notice is for developers; its loss changes nothing", [&] {
    std::string line(java_class);
    line += " is not implemented yet. Please implement.\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  });
  return nullptr;
}

}  // namespace qv
