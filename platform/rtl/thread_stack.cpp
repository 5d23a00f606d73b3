#include "platform/rtl/thread_stack.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qv {

bool ThisThreadStack(TThreadStack& stack) noexcept {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return false;
  void* address = nullptr;
  std::size_t size = 0;
  const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0 && size > 0;
  pthread_attr_destroy(&attributes);
  if (!known) return false;
  const auto low = reinterpret_cast<std::uintptr_t>(address);
  stack.High = low + size;
  // Only the main thread's stack follows the limit; other threads have the size they were made with.
  struct rlimit limit {};
  if (::getpid() == ::gettid() && ::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY &&
      size > kUnlimitedStackBudget)
    size = kUnlimitedStackBudget;
  stack.Low = stack.High - size;
  return true;
}

}  // namespace qv
