/*
 * Hands out memory slabs of one size from a mutex-guarded stack of returned ones, and turns to the
 * C heap when the stack is empty. Heap calls for fresh slabs and for surplus ones run outside the
 * lock.
 */
#include "database/data_server/slab_cache.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace qv::slab_cache {

namespace {

struct TKept {
  std::mutex lock;
  std::vector<unsigned char*> slabs;
};

// Never destroyed: a server freed during the static destruction still gives its slabs back.
TKept& Kept() {
  static TKept& kept = *new TKept;
  return kept;
}

}  // namespace

unsigned char* Take(bool zeroed) {
  unsigned char* slab = nullptr;
  {
    TKept& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (!kept.slabs.empty()) {
      slab = kept.slabs.back();
      kept.slabs.pop_back();
    }
  }
  if (!slab) return static_cast<unsigned char*>(zeroed ? std::calloc(1, kSlabBytes) : std::malloc(kSlabBytes));
  // A reused slab still holds its last user's bytes, while a fresh one came zeroed from calloc.
  if (zeroed) std::memset(slab, 0, kSlabBytes);
  return slab;
}

void Give(unsigned char* slab) {
  if (!slab) return;
  {
    TKept& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    // With the header's sizes this allows 64 MiB / 256 KiB = 256 slabs; one given back beyond that
    // is freed.
    if (kept.slabs.size() < kKeptBytes / kSlabBytes) {
      try {
        kept.slabs.push_back(slab);
        return;
      } catch (const std::bad_alloc&) {
        // Not kept: freed below.
      }
    }
  }
  std::free(slab);
}

std::size_t KeptCount() {
  TKept& kept = Kept();
  std::lock_guard<std::mutex> guard(kept.lock);
  return kept.slabs.size();
}

}  // namespace qv::slab_cache
