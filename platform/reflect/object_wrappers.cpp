/*
 * Keeps one process-wide hook in an atomic pointer and calls it for a dying object just when that
 * object's link is set; objects with a null link cost a single test.
 */
#include "platform/reflect/object_wrappers.h"

#include <atomic>

#include "platform/reflect/reflected.h"

namespace qv {

namespace {
std::atomic<TObjectWrappersHook> g_hook{nullptr};
}  // namespace

TObjectWrappersHook SetObjectWrappersHook(TObjectWrappersHook hook) { return g_hook.exchange(hook); }

void ReleaseObjectWrappersOf(const TReflected* object) {
  if (!object || !ObjectWrappersLink(*object)) return;
  if (TObjectWrappersHook hook = g_hook.load(std::memory_order_acquire)) hook(object);
}

void*& ObjectWrappersLink(const TReflected& object) { return object.wrappers_link_; }

TReflected::~TReflected() { ReleaseObjectWrappersOf(this); }

}  // namespace qv
