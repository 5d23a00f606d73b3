#include "config/config_object.h"

#include <atomic>
#include <new>

namespace qv {
namespace {
std::atomic<std::int64_t> storage_bytes{0};
}

void* TConfigObject::operator new(std::size_t size) {
  void* memory = ::operator new(size);
  storage_bytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
  return memory;
}

void TConfigObject::operator delete(void* memory, std::size_t size) noexcept {
  if (!memory) return;
  storage_bytes.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
  ::operator delete(memory);
}

std::int64_t ComponentStorageBytes() { return storage_bytes.load(std::memory_order_relaxed); }

}  // namespace qv
