#pragma once
// Memory of the data servers' row stores and value pools in slabs of one size. A slab given back
// is kept for the next store that asks, up to a bound for the whole process, so that a retrieval
// after a retrieval reuses memory instead of returning it to the system and faulting it in again
// page by page. Safe to use from any thread.

#include <cstddef>

namespace qv::slab_cache {

// The bytes of every slab.
constexpr std::size_t kSlabBytes = std::size_t{256} * 1024;
// The bytes of given-back slabs the process keeps at most.
constexpr std::size_t kKeptBytes = std::size_t{64} * 1024 * 1024;

// A slab of kSlabBytes, zero-filled when `zeroed`; null when memory runs out.
unsigned char* Take(bool zeroed);
// Gives back a slab made by Take; nothing for null. Slabs above the bound are freed.
void Give(unsigned char* slab);
// The slabs kept for reuse now.
std::size_t KeptCount();

// Gives back the slab it is called for, as a unique_ptr's deleter.
struct TGive {
  void operator()(unsigned char* slab) const { Give(slab); }
};

}  // namespace qv::slab_cache
