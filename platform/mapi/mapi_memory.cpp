// MAPI memory: each buffer carries a header that links the blocks allocated more on it.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/mapi/mapi.h"

namespace qv {
namespace {

// Hands out zeroed buffers that are released as a group. A root buffer heads a linked list of the
// blocks added to it by MAPIAllocateMore, and MAPIFreeBuffer on the root frees them all. The tag
// in each header tells roots from added blocks. The list is changed without a lock, so calls on
// one root must not overlap.
constexpr std::uint64_t kBufferTag = 0x4D41504942554631ull;  // "MAPIBUF1"
constexpr std::uint64_t kMoreTag = 0x4D4150494D4F5231ull;    // "MAPIMOR1"

// The alignment makes the header's size a multiple of 16, so the memory after it is aligned as the
// header is.
struct alignas(16) TBlockHeader {
  std::uint64_t tag;
  TBlockHeader* next;  // the next block linked to the same buffer
};

// Valid only for pointers that Allocate returned.
TBlockHeader* HeaderOf(void* buffer) { return static_cast<TBlockHeader*>(buffer) - 1; }

void* Allocate(ULONG size, std::uint64_t tag) {
  void* raw = std::calloc(1, sizeof(TBlockHeader) + size);
  if (!raw) return nullptr;
  auto* header = static_cast<TBlockHeader*>(raw);
  header->tag = tag;
  header->next = nullptr;
  return header + 1;
}

std::atomic<int> initialized{0};

}  // namespace

HRESULT MAPIAllocateBuffer(ULONG size, void** buffer) {
  if (!buffer) return MAPI_E_INVALID_PARAMETER;
  *buffer = Allocate(size, kBufferTag);
  return *buffer ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
}

HRESULT MAPIAllocateMore(ULONG size, void* parent, void** buffer) {
  if (!buffer || !parent) return MAPI_E_INVALID_PARAMETER;
  *buffer = nullptr;
  TBlockHeader* root = HeaderOf(parent);
  // Blocks hang on roots only; an added block is refused as a parent.
  if (root->tag != kBufferTag) return MAPI_E_INVALID_PARAMETER;
  void* more = Allocate(size, kMoreTag);
  if (!more) return MAPI_E_NOT_ENOUGH_MEMORY;
  HeaderOf(more)->next = root->next;
  root->next = HeaderOf(more);
  *buffer = more;
  return S_OK;
}

ULONG MAPIFreeBuffer(void* buffer) {
  if (!buffer) return 0;
  TBlockHeader* root = HeaderOf(buffer);
  // An added block is left alone here, as it goes with its root.
  if (root->tag != kBufferTag) return 0;
  TBlockHeader* block = root->next;
  while (block) {
    // The link is read before the block that holds it is freed.
    TBlockHeader* next = block->next;
    block->tag = 0;
    std::free(block);
    block = next;
  }
  root->tag = 0;
  std::free(root);
  return 0;
}

void FreeProws(SRowSet* rows) {
  if (!rows) return;
  // Each row's values are a separate root buffer, not linked to the set.
  for (ULONG i = 0; i < rows->cRows; ++i) MAPIFreeBuffer(rows->aRow[i].lpProps);
  MAPIFreeBuffer(rows);
}

HRESULT AllocateTagArray(ULONG count, SPropTagArray** tags) {
  if (!tags) return MAPI_E_INVALID_PARAMETER;
  void* buffer = nullptr;
  const HRESULT hr = MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropTagArray) + count * sizeof(ULONG)), &buffer);
  if (FAILED(hr)) return hr;
  *tags = static_cast<SPropTagArray*>(buffer);
  (*tags)->cValues = count;
  return S_OK;
}

HRESULT MAPIInitialize(const void*) {
  initialized.fetch_add(1);
  return S_OK;
}

void MAPIUninitialize() {
  int now = initialized.load();
  // A failed exchange reloads the count, and the loop stops at zero, so surplus calls never make
  // it negative.
  while (now > 0 && !initialized.compare_exchange_weak(now, now - 1)) {}
}

}  // namespace qv
