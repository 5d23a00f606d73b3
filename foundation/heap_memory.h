#pragma once
// The program's memory-manager table and the process-heap memory manager.
//
// Code that manages raw blocks itself (buffers handed across deliverables, blocks that one
// side allocates and another frees) calls GetMem, FreeMem and ReallocMem, which go through the
// current memory manager. The process-heap manager (HeapMemory) puts a 16-byte header with a
// tag in front of every block it hands out and keeps a table of those blocks, so that it
// recognises its own blocks without reading the memory in front of anyone else's, and passes
// any other block on to the manager that was current before it was installed.
//
// It does not replace malloc or the global operator new/delete: the C++ run time, Qt and the
// libraries of the program allocate and free through the C library directly, and a deliverable
// loaded into a foreign host (the Java VM, a scripting host) cannot take over that host's
// allocation functions without freeing blocks across two heaps.
//
// Safe from any thread, except that the manager table is changed only at start-up.

#include <cstddef>
#include <cstdint>

#include "platform/rtl/exceptions.h"

namespace qv {

// Raised for a block that no memory manager accepts back.
class EInvalidPointer : public Exception {
public:
  EInvalidPointer() : Exception("Invalid pointer operation") {}
  using Exception::Exception;
};

// The three entry points of a memory manager.
struct TMemoryManager {
  // A block of at least `size` bytes, or null when there is no room.
  void* (*GetMem)(std::size_t size) = nullptr;
  // 0 when the block was released, anything else when it was refused.
  int (*FreeMem)(void* block) = nullptr;
  // The block resized (possibly moved, content kept), or null when there is no room.
  void* (*ReallocMem)(void* block, std::size_t size) = nullptr;
};

// The current manager; until another is set, the C run time's.
TMemoryManager GetMemoryManager();
// Replaces the current manager (at start-up, before other threads run).
void SetMemoryManager(const TMemoryManager& manager);
// True once SetMemoryManager has been called.
bool IsMemoryManagerSet();

// A block of `size` bytes from the current manager; raises EOutOfMemory when it has no room.
// A size of 0 gives null.
void* GetMem(std::size_t size);
// Returns a block to the current manager; null is ignored; raises EInvalidPointer when refused.
void FreeMem(void* block);
// Resizes a block: null grows into a new block, size 0 frees it and gives null. Raises
// EOutOfMemory when there is no room (the block is then unchanged).
void* ReallocMem(void* block, std::size_t size);

namespace HeapMemory {

// The tag that marks this manager's blocks, at offset 12 of the header.
constexpr std::uint32_t kBlockTag = 0x16374859;
constexpr std::size_t kHeaderSize = 16;

// Installs the process-heap manager unless another manager has been set already; the
// current one becomes the previous manager. True when it is (now) installed. Every program
// and library that carries this unit runs it once as it is loaded, before main.
bool Install();
bool Installed();

// The manager's entry points. Blocks are zero-filled; the largest block is 4 GiB less the
// header. A block this manager did not hand out (or took back already) goes to the previous
// manager, whatever the bytes in front of it hold.
void* HeapGetMem(std::size_t size);
int HeapFreeMem(void* block);
void* HeapReallocMem(void* block, std::size_t size);

// Statistics of the process heap, for the support information. Byte counts.
struct THeapStatus {
  std::uint64_t TotalAddrSpace = 0;  // address space the heap holds (arena and mapped blocks)
  std::uint64_t TotalUncommitted = 0;
  std::uint64_t TotalCommitted = 0;
  std::uint64_t TotalAllocated = 0;  // in use by the program
  std::uint64_t TotalFree = 0;       // held by the heap for reuse
  std::uint64_t FreeSmall = 0;       // free in the small-block caches
  std::uint64_t FreeBig = 0;         // free in larger chunks
  std::uint64_t ManagerBlocks = 0;   // blocks of this manager now in use
  std::uint64_t ManagerBytes = 0;    // their sizes, headers included
};
THeapStatus GetHeapStatus();

namespace detail {
// Replaces the manager that foreign blocks go to and returns the one before; lets tests
// chain a recording manager behind this one.
TMemoryManager ExchangePrevious(const TMemoryManager& previous);
}  // namespace detail

}  // namespace HeapMemory

// Other memory-manager units that this build compiles only as stubs: they are never in use,
// so the memory status shows no pool statistics for them.
namespace SmartHeapMM {
constexpr bool InUse() { return false; }
}  // namespace SmartHeapMM
namespace QMemory {
constexpr bool Active() { return false; }
inline void RefreshStatistics() {}
}  // namespace QMemory

}  // namespace qv
