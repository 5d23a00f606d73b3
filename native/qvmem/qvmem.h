#pragma once
// "libqvmem.so": an optional memory manager, power-of-two size classes over one reserved
// address region with 64 KB pages committed on demand, and its statistics. A client's memory
// hook would route its allocations, frees and reallocations through these exports; nothing in
// this system does, and nothing installs the allocator, so the library always answers in its
// not-installed state (every statistic −1, nil from ExtGetMem, 1 from ExtFreeMem).
//
// Blocks carry a 4-byte size header before the caller's pointer, so pointers are aligned to
// 4 bytes only. Statistics are signed 32-bit with −1 for "not installed"; an installation keeps
// its region below 2 GiB. All exports may be called from any thread.

#include <cstddef>
#include <cstdint>

#include "platform/com/hresult.h"

#define QV_MEM_EXPORT extern "C" __attribute__((visibility("default")))

// What QMemGetHeapStatus fills in, in this order.
struct QMemHeapStatus {
  std::uint32_t TotalAddrSpace;
  std::uint32_t TotalCommitted;
  std::uint32_t TotalUncommitted;
  std::uint32_t TotalAllocated;
  std::uint32_t TotalFree;
  std::uint32_t MaxFreeBlock;
  std::uint32_t CountOfFreeBlocks;
  std::uint32_t Overhead;
};

// A block of at least `size` usable bytes, or nil.
QV_MEM_EXPORT void* ExtGetMem(std::size_t size);
// 0 freed; 1 the pointer is not in the block area; −1 it lies in a free range (freed twice,
// forged) or no descriptor is left for the new free range.
QV_MEM_EXPORT std::int32_t ExtFreeMem(void* pointer);
// The block resized in place (same pointer) or moved (new pointer, old one freed); nil on
// failure with the old block intact; the all-ones pointer when it is not in the block area.
QV_MEM_EXPORT void* ExtReallocMem(void* pointer, std::size_t size);
// Decommits the committed whole pages inside every free range of at least 128 KB; 0 done, −1
// when a decommit failed or the allocator is not installed.
QV_MEM_EXPORT std::int32_t QMemDecommitOverstock();
// The usable bytes of a block, −1 when the pointer is not in the block area.
QV_MEM_EXPORT std::int32_t QMemSize(void* pointer);
QV_MEM_EXPORT std::int32_t QMemTotalAddrSpace();
QV_MEM_EXPORT std::int32_t QMemTotalCommitted();
QV_MEM_EXPORT std::int32_t QMemTotalUncommitted();
QV_MEM_EXPORT std::int32_t QMemTotalAllocated();
QV_MEM_EXPORT std::int32_t QMemTotalFree();
QV_MEM_EXPORT std::int32_t QMemMaxFreeBlock();
QV_MEM_EXPORT std::int32_t QMemCountOfFreeBlocks();
QV_MEM_EXPORT std::int32_t QMemOverhead();
// All eight fields in one locked pass; eight zeros when not installed.
QV_MEM_EXPORT void QMemGetHeapStatus(QMemHeapStatus* status);
QV_MEM_EXPORT bool QMemIsInstalled();
// Writes the library's own path as "Path" under "Software\Quorvia, Inc.\Memory" in the
// machine hive, else in the user's; 0 in every case.
QV_MEM_EXPORT qv::HRESULT DllRegisterServer();
// Removes that value and key from the first hive where the key opens; 0 in every case.
QV_MEM_EXPORT qv::HRESULT DllUnregisterServer();
