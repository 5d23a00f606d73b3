#pragma once
// The allocator behind the exports of qvmem.h. It starts not installed; Install reserves the
// region and prepares the lists (only tests do that), ReleaseRegion ends an installation, as
// unloading the library does.

#include <cstddef>
#include <cstdint>

namespace qv::qvmem {

// Descriptor slots in all, and the size of a commit page.
constexpr std::uint32_t kDescriptorCount = 65536;
constexpr std::size_t kPageSize = 65536;

// One free range: in the address list always, in a size-class list while it is exactly one
// freed block that was never merged or cut.
struct QMemRange {
  std::uint8_t* address;
  std::size_t size;
  QMemRange* address_prev;
  QMemRange* address_next;
  QMemRange* class_prev;
  QMemRange* class_next;
};

// Reserves a region of `region_size` bytes (rounded up to 512 KB, below 2 GiB) and installs
// the allocator over it; false when it is installed already, the size is out of range or the
// reservation fails.
bool Install(std::size_t region_size);
// Clears the installed flag and releases the region; nothing when not installed.
void ReleaseRegion();

// The block size for a request of `size` bytes (header included, a power of two, at least
// 32); 0 when no block of the region could hold it.
std::size_t BlockSize(std::size_t size);

// The region's addresses, for tests: base (where the commit map lies), first block, end.
std::uint8_t* RegionBase();
std::uint8_t* FirstBlock();
std::uint8_t* RegionEnd();
// Whether the page at `index` is committed.
bool PageCommitted(std::size_t index);

}  // namespace qv::qvmem
