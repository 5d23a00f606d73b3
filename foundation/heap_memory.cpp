#include "foundation/heap_memory.h"

#include <malloc.h>

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_set>

namespace qv {
namespace {

void* RuntimeGetMem(std::size_t size) { return std::malloc(size); }
int RuntimeFreeMem(void* block) {
  std::free(block);
  return 0;
}
void* RuntimeReallocMem(void* block, std::size_t size) { return std::realloc(block, size); }

constexpr TMemoryManager kRuntimeManager{RuntimeGetMem, RuntimeFreeMem, RuntimeReallocMem};

TMemoryManager g_current = kRuntimeManager;
bool g_set = false;

TMemoryManager g_previous = kRuntimeManager;
std::atomic<bool> g_installed{false};

std::atomic<std::uint64_t> g_blocks{0};
std::atomic<std::uint64_t> g_bytes{0};

struct BlockHeader {
  std::uint32_t size;  // requested size + header
  std::uint8_t reserved[8];
  std::uint32_t tag;
};
static_assert(sizeof(BlockHeader) == HeapMemory::kHeaderSize);

BlockHeader* HeaderOf(void* block) {
  return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - sizeof(BlockHeader));
}

// The blocks this manager handed out and has not taken back. A block is told to be ours by
// this table alone: the bytes in front of a foreign block belong to someone else, may not be
// readable, and may carry the tag by chance. The table is made once and never destroyed, so
// that blocks freed while the process ends still find it.
class TOwnBlocks {
public:
  static TOwnBlocks& Instance() {
    static TOwnBlocks* table = new TOwnBlocks;
    return *table;
  }
  void Add(const void* block) {
    std::lock_guard guard(mutex_);
    blocks_.insert(block);
  }
  // Removes the block; false when it is not ours.
  bool Remove(const void* block) {
    std::lock_guard guard(mutex_);
    return blocks_.erase(block) != 0;
  }
  bool Contains(const void* block) {
    std::lock_guard guard(mutex_);
    return blocks_.count(block) != 0;
  }
  // Resizes the own block `block` to `total` bytes with its header (std::realloc) and lets the
  // table follow a move; false, with nothing done, when the block is not ours. `old_total` is
  // the size before, `moved` realloc's answer. The table stays locked throughout: realloc may
  // hand the old address to another thread at once, and that thread's entry must not be taken
  // for this block's. The entry is reused, so following a move cannot run out of memory.
  bool Resize(void* block, std::size_t total, std::size_t& old_total, void*& moved) {
    std::lock_guard guard(mutex_);
    auto entry = blocks_.extract(block);
    if (entry.empty()) return false;
    BlockHeader* header = HeaderOf(block);
    old_total = header->size;
    moved = std::realloc(header, total);
    if (moved) entry.value() = static_cast<BlockHeader*>(moved) + 1;
    blocks_.insert(std::move(entry));
    return true;
  }

private:
  std::mutex mutex_;
  std::unordered_set<const void*> blocks_;
};

constexpr std::size_t kMaxRequest = std::numeric_limits<std::uint32_t>::max() - HeapMemory::kHeaderSize;

}  // namespace

TMemoryManager GetMemoryManager() { return g_current; }

void SetMemoryManager(const TMemoryManager& manager) {
  g_current = manager;
  g_set = true;
}

bool IsMemoryManagerSet() { return g_set; }

void* GetMem(std::size_t size) {
  if (size == 0) return nullptr;
  void* block = g_current.GetMem(size);
  if (!block) throw EOutOfMemory();
  return block;
}

void FreeMem(void* block) {
  if (!block) return;
  if (g_current.FreeMem(block) != 0) throw EInvalidPointer();
}

void* ReallocMem(void* block, std::size_t size) {
  if (!block) return GetMem(size);
  if (size == 0) {
    FreeMem(block);
    return nullptr;
  }
  void* moved = g_current.ReallocMem(block, size);
  if (!moved) throw EOutOfMemory();
  return moved;
}

namespace HeapMemory {

bool Install() {
  if (g_installed.load()) return true;
  if (IsMemoryManagerSet()) return false;
  g_previous = GetMemoryManager();
  // glibc's allocator already keeps per-thread caches for small blocks, which is what the
  // low-fragmentation heap gave the original platform; there is nothing to switch on.
  SetMemoryManager({HeapGetMem, HeapFreeMem, HeapReallocMem});
  g_installed.store(true);
  return true;
}

bool Installed() { return g_installed.load(); }

void* HeapGetMem(std::size_t size) {
  if (size > kMaxRequest) return nullptr;
  const std::size_t total = size + kHeaderSize;
  auto* header = static_cast<BlockHeader*>(std::calloc(1, total));
  if (!header) return nullptr;
  header->size = static_cast<std::uint32_t>(total);
  header->tag = kBlockTag;
  try {
    TOwnBlocks::Instance().Add(header + 1);
  } catch (const std::bad_alloc&) {
    std::free(header);
    return nullptr;
  }
  g_blocks.fetch_add(1, std::memory_order_relaxed);
  g_bytes.fetch_add(total, std::memory_order_relaxed);
  return header + 1;
}

int HeapFreeMem(void* block) {
  if (!block) return 0;
  // Leaving the table first makes a second free of the same block a foreign one.
  if (!TOwnBlocks::Instance().Remove(block)) return g_previous.FreeMem(block);
  BlockHeader* header = HeaderOf(block);
  assert(header->tag == kBlockTag);
  g_blocks.fetch_sub(1, std::memory_order_relaxed);
  g_bytes.fetch_sub(header->size, std::memory_order_relaxed);
  header->tag = 0;
  std::free(header);
  return 0;
}

void* HeapReallocMem(void* block, std::size_t size) {
  if (!block) return HeapGetMem(size);
  if (size > kMaxRequest) return TOwnBlocks::Instance().Contains(block) ? nullptr : g_previous.ReallocMem(block, size);
  const std::size_t total = size + kHeaderSize;
  std::size_t old_total = 0;
  void* result = nullptr;
  if (!TOwnBlocks::Instance().Resize(block, total, old_total, result)) return g_previous.ReallocMem(block, size);
  auto* moved = static_cast<BlockHeader*>(result);
  if (!moved) return nullptr;
  if (total > old_total) std::memset(reinterpret_cast<char*>(moved) + old_total, 0, total - old_total);
  moved->size = static_cast<std::uint32_t>(total);
  if (total >= old_total)
    g_bytes.fetch_add(total - old_total, std::memory_order_relaxed);
  else
    g_bytes.fetch_sub(old_total - total, std::memory_order_relaxed);
  return moved + 1;
}

THeapStatus GetHeapStatus() {
  const struct mallinfo2 info = ::mallinfo2();
  THeapStatus status;
  status.TotalAddrSpace = info.arena + info.hblkhd;
  // The C library's heap commits what it maps; nothing is reserved without being committed.
  status.TotalUncommitted = 0;
  status.TotalCommitted = status.TotalAddrSpace;
  status.TotalAllocated = info.uordblks + info.hblkhd;
  status.TotalFree = info.fordblks;
  status.FreeSmall = info.fsmblks;
  status.FreeBig = info.fordblks >= info.fsmblks ? info.fordblks - info.fsmblks : 0;
  status.ManagerBlocks = g_blocks.load(std::memory_order_relaxed);
  status.ManagerBytes = g_bytes.load(std::memory_order_relaxed);
  return status;
}

namespace detail {
TMemoryManager ExchangePrevious(const TMemoryManager& previous) {
  const TMemoryManager before = g_previous;
  g_previous = previous;
  return before;
}
}  // namespace detail

}  // namespace HeapMemory

namespace {
// In place as the unit is loaded, so that the program's blocks come from this manager from the
// start, also in a library loaded into a host whose start-up is not ours. A block handed out
// before, by the run time's manager, is recognised by its missing tag and goes back there.
[[maybe_unused]] const bool g_installed_at_load = HeapMemory::Install();
}  // namespace

}  // namespace qv
