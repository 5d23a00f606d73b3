#include "platform/com/com_object.h"

namespace qv::com_module {
namespace {
// Internal linkage: every module that links the object layer counts for itself.
std::atomic<ULONG> g_active{0};
}  // namespace

void ObjectCreated() noexcept { g_active.fetch_add(1, std::memory_order_relaxed); }
void ObjectDestroyed() noexcept { g_active.fetch_sub(1, std::memory_order_acq_rel); }
void Lock() noexcept { g_active.fetch_add(1, std::memory_order_relaxed); }
void Unlock() noexcept { g_active.fetch_sub(1, std::memory_order_acq_rel); }
ULONG ActiveCount() noexcept { return g_active.load(std::memory_order_acquire); }

}  // namespace qv::com_module
