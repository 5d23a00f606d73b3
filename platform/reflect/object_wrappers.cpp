#include "platform/reflect/object_wrappers.h"

#include <atomic>

namespace qv {

namespace {
std::atomic<TObjectWrappersHook> g_hook{nullptr};
}  // namespace

TObjectWrappersHook SetObjectWrappersHook(TObjectWrappersHook hook) { return g_hook.exchange(hook); }

void ReleaseObjectWrappersOf(const TReflected* object) {
  if (TObjectWrappersHook hook = g_hook.load(std::memory_order_acquire)) hook(object);
}

}  // namespace qv
