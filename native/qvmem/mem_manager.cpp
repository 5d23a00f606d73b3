#include "native/qvmem/mem_manager.h"

#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <string>

#include "native/qvmem/qvmem.h"
#include "platform/com/com_server.h"
#include "platform/registry/registry.h"

namespace qv::qvmem {
namespace {

constexpr std::size_t kMapGranule = kPageSize * 8;  // 512 KB: one map byte per 8 pages
constexpr std::size_t kLargestRegion = std::size_t{1} << 31;
constexpr std::size_t kDecommitMinimum = 131072;
constexpr const char* kRegistryKey = "\\Software\\Quorvia, Inc.\\Memory";

// The region and its lists. Everything but the installed flag and the three addresses (set
// once by Install) is guarded by `lock`; the lock is re-entrant because reallocation allocates
// and frees while it holds it.
struct TState {
  std::atomic<bool> installed{false};
  std::uint8_t* base = nullptr;
  std::uint8_t* first = nullptr;
  std::uint8_t* end = nullptr;
  std::size_t reserved = 0;  // bytes of the whole reservation (region and descriptors)
  std::uint32_t* map = nullptr;
  std::size_t pages = 0;
  QMemRange* head = nullptr;
  QMemRange* tail = nullptr;
  QMemRange* classes[31] = {};
  QMemRange** spare = nullptr;  // the spare-descriptor stack, at region end
  std::uint32_t spare_count = 0;
  std::recursive_mutex lock;
};

TState& State() {
  static TState state;
  return state;
}

void Clear(TState& s) {
  s.base = s.first = s.end = nullptr;
  s.reserved = s.pages = 0;
  s.map = nullptr;
  s.head = s.tail = nullptr;
  for (QMemRange*& head : s.classes) head = nullptr;
  s.spare = nullptr;
  s.spare_count = 0;
}

int Log2(std::size_t power) { return std::countr_zero(power); }

// --- The commit map ------------------------------------------------------------------------------

bool TestBit(const TState& s, std::size_t i) { return (s.map[i / 32] >> (i % 32)) & 1u; }

void SetBits(TState& s, std::size_t i, std::size_t j) {
  for (std::size_t k = i; k <= j;) {
    if (k % 32 == 0 && k + 31 <= j) {
      s.map[k / 32] = ~0u;
      k += 32;
    } else {
      s.map[k / 32] |= 1u << (k % 32);
      ++k;
    }
  }
}

void ClearBits(TState& s, std::size_t i, std::size_t j) {
  for (std::size_t k = i; k <= j;) {
    if (k % 32 == 0 && k + 31 <= j) {
      s.map[k / 32] = 0;
      k += 32;
    } else {
      s.map[k / 32] &= ~(1u << (k % 32));
      ++k;
    }
  }
}

// The first or last bit of [i, j] that is `set`; −1 when there is none. Short ranges go bit by
// bit, longer ones skip whole words that cannot hold one.
std::ptrdiff_t FindBit(const TState& s, std::size_t i, std::size_t j, bool set, bool last) {
  if (i > j) return -1;
  const std::uint32_t skip = set ? 0u : ~0u;
  const bool by_word = j - i + 1 >= 8;
  if (!last) {
    for (std::size_t k = i; k <= j;) {
      if (by_word && k % 32 == 0 && k + 31 <= j && s.map[k / 32] == skip) {
        k += 32;
        continue;
      }
      if (TestBit(s, k) == set) return static_cast<std::ptrdiff_t>(k);
      ++k;
    }
    return -1;
  }
  for (std::size_t k = j + 1; k > i;) {
    if (by_word && k % 32 == 0 && k >= i + 32 && s.map[k / 32 - 1] == skip) {
      k -= 32;
      continue;
    }
    --k;
    if (TestBit(s, k) == set) return static_cast<std::ptrdiff_t>(k);
  }
  return -1;
}

std::size_t CountSetBits(const TState& s) {
  std::size_t count = 0;
  for (std::size_t w = 0; w < s.pages / 32; ++w) count += std::popcount(s.map[w]);
  return count;
}

bool CommitPages(TState& s, std::size_t first, std::size_t last) {
  std::uint8_t* at = s.base + first * kPageSize;
  if (::mprotect(at, (last - first + 1) * kPageSize, PROT_READ | PROT_WRITE) != 0) return false;
  SetBits(s, first, last);
  return true;
}

// Commits the pages of [address, address + size).
bool CommitSpan(TState& s, std::uint8_t* address, std::size_t size) {
  const std::size_t p0 = static_cast<std::size_t>(address - s.base) / kPageSize;
  const std::size_t p1 = static_cast<std::size_t>(address + size - 1 - s.base) / kPageSize;
  if (p0 == p1) return TestBit(s, p0) || CommitPages(s, p0, p0);
  const std::ptrdiff_t c = FindBit(s, p0, p1, false, false);
  if (c < 0) return true;
  const std::ptrdiff_t e = FindBit(s, static_cast<std::size_t>(c), p1, false, true);
  return CommitPages(s, static_cast<std::size_t>(c), static_cast<std::size_t>(e));
}

// --- The lists ------------------------------------------------------------------------------

void PushSpare(TState& s, QMemRange* range) { s.spare[s.spare_count++] = range; }

QMemRange* PopSpare(TState& s) { return s.spare_count ? s.spare[--s.spare_count] : nullptr; }

void TakeOutOfClass(TState& s, QMemRange* range) {
  if (range->class_prev) {
    range->class_prev->class_next = range->class_next;
    if (range->class_next) range->class_next->class_prev = range->class_prev;
  } else {
    // The head of the list of its lowest set bit, or in no list.
    const int k = range->size ? Log2(range->size) : 31;
    if (k >= 31 || s.classes[k] != range) return;
    s.classes[k] = range->class_next;
    if (range->class_next) range->class_next->class_prev = nullptr;
  }
  range->class_prev = nullptr;
  range->class_next = nullptr;
}

void PutIntoClass(TState& s, QMemRange* range, int k) {
  range->class_prev = nullptr;
  range->class_next = s.classes[k];
  if (s.classes[k]) s.classes[k]->class_prev = range;
  s.classes[k] = range;
}

void Unlink(TState& s, QMemRange* range) {
  if (range->address_prev)
    range->address_prev->address_next = range->address_next;
  else
    s.head = range->address_next;
  if (range->address_next)
    range->address_next->address_prev = range->address_prev;
  else
    s.tail = range->address_prev;
  range->address_prev = range->address_next = nullptr;
}

// Links `range` between `lower` (or the head) and `upper` (or the tail).
void LinkBetween(TState& s, QMemRange* range, QMemRange* lower, QMemRange* upper) {
  range->address_prev = lower;
  range->address_next = upper;
  if (lower)
    lower->address_next = range;
  else
    s.head = range;
  if (upper)
    upper->address_prev = range;
  else
    s.tail = range;
}

// The last free range at or below `header` and the one after it.
void Neighbours(TState& s, std::uint8_t* header, QMemRange*& lower, QMemRange*& upper) {
  lower = s.tail;
  while (lower && lower->address > header) lower = lower->address_prev;
  upper = lower ? lower->address_next : s.head;
}

// The block size in the header of `pointer` when it lies in the block area, else 0. The header
// is read only from a committed page of the area, and must hold a block size: a pointer that
// is not a block's never makes the allocator read outside its committed memory.
enum class TBlockCheck { bcOutside, bcMalformed, bcBlock };

TBlockCheck CheckBlock(TState& s, void* pointer, std::uint8_t*& header, std::size_t& size) {
  if (!s.installed.load(std::memory_order_acquire)) return TBlockCheck::bcOutside;
  const auto p = reinterpret_cast<std::uintptr_t>(pointer);
  const auto first = reinterpret_cast<std::uintptr_t>(s.first);
  const auto end = reinterpret_cast<std::uintptr_t>(s.end);
  if (p < 4 || p - 4 < first || p - 4 > end - 4) return TBlockCheck::bcOutside;
  header = reinterpret_cast<std::uint8_t*>(p - 4);
  {
    std::lock_guard guard(s.lock);
    if (!TestBit(s, static_cast<std::size_t>(header - s.base) / kPageSize)) return TBlockCheck::bcMalformed;
  }
  std::uint32_t value;
  std::memcpy(&value, header, 4);
  size = value;
  if (size > end - (p - 4)) return TBlockCheck::bcOutside;
  if (size < 32 || !std::has_single_bit(size)) return TBlockCheck::bcMalformed;
  return TBlockCheck::bcBlock;
}

void WriteHeader(std::uint8_t* header, std::size_t size) {
  const auto value = static_cast<std::uint32_t>(size);
  std::memcpy(header, &value, 4);
}

}  // namespace

std::size_t BlockSize(std::size_t size) {
  if (size > (std::size_t{1} << 30) - 4) return 0;
  if (size + 3 < 32) return 32;
  return std::bit_floor(size + 3) * 2;
}

bool Install(std::size_t region_size) {
  TState& s = State();
  std::lock_guard guard(s.lock);
  if (s.installed) return false;
  region_size = (region_size + kMapGranule - 1) / kMapGranule * kMapGranule;
  if (region_size == 0 || region_size >= kLargestRegion) return false;
  const std::size_t descriptors = kDescriptorCount * (sizeof(QMemRange) + sizeof(QMemRange*));
  const std::size_t reserved = region_size + (descriptors + kPageSize - 1) / kPageSize * kPageSize;
  void* region = ::mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) return false;
  s.base = static_cast<std::uint8_t*>(region);
  s.end = s.base + region_size;
  s.reserved = reserved;
  s.pages = region_size / kPageSize;
  const std::size_t map_bytes = region_size / kMapGranule;
  // The descriptor storage after the block area: the stack slots, then the descriptors.
  if (::mprotect(s.end, reserved - region_size, PROT_READ | PROT_WRITE) != 0 ||
      ::mprotect(s.base, kPageSize, PROT_READ | PROT_WRITE) != 0) {
    ::munmap(region, reserved);
    Clear(s);
    return false;
  }
  s.map = reinterpret_cast<std::uint32_t*>(s.base);
  SetBits(s, 0, (map_bytes - 1) / kPageSize);
  s.first = s.base + (map_bytes + 15) / 16 * 16;
  s.spare = reinterpret_cast<QMemRange**>(s.end);
  auto* storage = reinterpret_cast<QMemRange*>(s.end + kDescriptorCount * sizeof(QMemRange*));
  s.head = s.tail = nullptr;
  for (QMemRange*& head : s.classes) head = nullptr;
  s.spare_count = 0;
  for (std::uint32_t i = kDescriptorCount; i-- > 1;) PushSpare(s, &storage[i]);
  QMemRange* whole = &storage[0];
  *whole = QMemRange{s.first, static_cast<std::size_t>(s.end - s.first), nullptr, nullptr, nullptr, nullptr};
  LinkBetween(s, whole, nullptr, nullptr);
  s.installed.store(true, std::memory_order_release);
  return true;
}

void ReleaseRegion() {
  TState& s = State();
  std::lock_guard guard(s.lock);
  if (!s.installed) return;
  s.installed.store(false, std::memory_order_release);
  ::munmap(s.base, s.reserved);
  Clear(s);
}

std::uint8_t* RegionBase() { return State().base; }
std::uint8_t* FirstBlock() { return State().first; }
std::uint8_t* RegionEnd() { return State().end; }
bool PageCommitted(std::size_t index) {
  TState& s = State();
  std::lock_guard guard(s.lock);
  return s.installed && index < s.pages && TestBit(s, index);
}

namespace {

void* GetMem(TState& s, std::size_t requested) {
  std::lock_guard guard(s.lock);
  const std::size_t size = BlockSize(requested);
  if (size == 0) return nullptr;
  const int k = Log2(size);
  QMemRange* range = s.classes[k];
  if (!range) {
    for (range = s.head; range && range->size < size;) range = range->address_next;
    if (!range) return nullptr;
  }
  if (!CommitSpan(s, range->address, size)) return nullptr;
  if (range == s.classes[k]) TakeOutOfClass(s, range);
  std::uint8_t* header = range->address;
  WriteHeader(header, size);
  if (range->size == size) {
    Unlink(s, range);
    PushSpare(s, range);
  } else {
    TakeOutOfClass(s, range);
    range->address += size;
    range->size -= size;
  }
  return header + 4;
}

std::int32_t FreeMem(TState& s, void* pointer) {
  std::uint8_t* h = nullptr;
  std::size_t b = 0;
  switch (CheckBlock(s, pointer, h, b)) {
    case TBlockCheck::bcOutside: return 1;
    case TBlockCheck::bcMalformed: return -1;
    case TBlockCheck::bcBlock: break;
  }
  std::lock_guard guard(s.lock);
  QMemRange *lower, *upper;
  Neighbours(s, h, lower, upper);
  if (lower && lower->address + lower->size > h) return -1;
  if (lower && lower->address + lower->size == h) {
    if (upper && h + b == upper->address) {
      TakeOutOfClass(s, upper);
      TakeOutOfClass(s, lower);
      upper->address -= b + lower->size;
      upper->size += b + lower->size;
      Unlink(s, lower);
      PushSpare(s, lower);
      return 0;
    }
    if (upper && h + b > upper->address) return -1;
    TakeOutOfClass(s, lower);
    lower->size += b;
    return 0;
  }
  if (upper && h + b >= upper->address) {
    if (h + b > upper->address) return -1;
    TakeOutOfClass(s, upper);
    upper->address = h;
    upper->size += b;
    return 0;
  }
  QMemRange* range = PopSpare(s);
  if (!range) return -1;
  *range = QMemRange{h, b, nullptr, nullptr, nullptr, nullptr};
  LinkBetween(s, range, lower, upper);
  PutIntoClass(s, range, Log2(b));
  return 0;
}

void* Move(TState& s, void* pointer, std::size_t old_size, std::size_t new_size) {
  void* moved = GetMem(s, new_size - 4);
  if (!moved) return nullptr;
  std::memcpy(moved, pointer, old_size - 4);
  FreeMem(s, pointer);
  return moved;
}

void* ReallocMem(TState& s, void* pointer, std::size_t requested) {
  std::uint8_t* h = nullptr;
  std::size_t c = 0;
  switch (CheckBlock(s, pointer, h, c)) {
    case TBlockCheck::bcOutside: return reinterpret_cast<void*>(~std::uintptr_t{0});
    case TBlockCheck::bcMalformed: return nullptr;
    case TBlockCheck::bcBlock: break;
  }
  const std::size_t b = BlockSize(requested);
  if (b == 0) return nullptr;
  if (b == c) return pointer;
  std::lock_guard guard(s.lock);
  QMemRange *lower, *upper;
  Neighbours(s, h, lower, upper);
  if (lower && h < lower->address + lower->size) return nullptr;
  if (upper && h + c >= upper->address) {
    if (h + c > upper->address) return nullptr;
    if (c + upper->size < b) return Move(s, pointer, c, b);
    if (c < b && !CommitSpan(s, upper->address, static_cast<std::size_t>(h + b - upper->address))) return nullptr;
    TakeOutOfClass(s, upper);
    upper->size = upper->size + c - b;
    WriteHeader(h, b);
    if (upper->size == 0) {
      Unlink(s, upper);
      PushSpare(s, upper);
    } else {
      upper->address = h + b;
    }
    return pointer;
  }
  if (c < b) return Move(s, pointer, c, b);
  QMemRange* range = PopSpare(s);
  if (!range) return nullptr;
  *range = QMemRange{h + b, c - b, nullptr, nullptr, nullptr, nullptr};
  LinkBetween(s, range, lower, upper);
  WriteHeader(h, b);
  return pointer;
}

std::int32_t DecommitOverstock(TState& s) {
  std::lock_guard guard(s.lock);
  for (QMemRange* range = s.head; range; range = range->address_next) {
    if (range->size / kDecommitMinimum == 0) continue;
    const std::size_t offset = static_cast<std::size_t>(range->address - s.base);
    const std::size_t p0 = (offset + kPageSize - 1) / kPageSize;
    const std::size_t p1 = (offset + range->size - kPageSize) / kPageSize;
    const std::ptrdiff_t c = FindBit(s, p0, p1, true, false);
    if (c < 0) continue;
    const std::ptrdiff_t e = FindBit(s, static_cast<std::size_t>(c), p1, true, true);
    std::uint8_t* at = s.base + static_cast<std::size_t>(c) * kPageSize;
    const std::size_t length = static_cast<std::size_t>(e - c + 1) * kPageSize;
    if (::madvise(at, length, MADV_DONTNEED) != 0 || ::mprotect(at, length, PROT_NONE) != 0) return -1;
    ClearBits(s, static_cast<std::size_t>(c), static_cast<std::size_t>(e));
  }
  return 0;
}

std::size_t FreeSum(const TState& s) {
  std::size_t sum = 0;
  for (const QMemRange* range = s.head; range; range = range->address_next) sum += range->size;
  return sum;
}

std::size_t LargestFree(const TState& s) {
  std::size_t largest = 0;
  for (const QMemRange* range = s.head; range; range = range->address_next) largest = std::max(largest, range->size);
  return largest;
}

std::int32_t Figure(std::size_t value) { return static_cast<std::int32_t>(value); }

constexpr std::int32_t kOverhead =
    static_cast<std::int32_t>(kDescriptorCount * (sizeof(QMemRange) + sizeof(QMemRange*)));

// Runs `figure` under the lock when installed; −1 otherwise.
template <class F>
std::int32_t Locked(F figure) {
  TState& s = State();
  if (!s.installed) return -1;
  std::lock_guard guard(s.lock);
  if (!s.installed) return -1;
  return Figure(figure(s));
}

}  // namespace
}  // namespace qv::qvmem

using namespace qv::qvmem;

QV_MEM_EXPORT void* ExtGetMem(std::size_t size) {
  TState& s = State();
  if (!s.installed) return nullptr;
  return GetMem(s, size);
}

QV_MEM_EXPORT std::int32_t ExtFreeMem(void* pointer) { return FreeMem(State(), pointer); }

QV_MEM_EXPORT void* ExtReallocMem(void* pointer, std::size_t size) { return ReallocMem(State(), pointer, size); }

QV_MEM_EXPORT std::int32_t QMemDecommitOverstock() {
  TState& s = State();
  if (!s.installed) return -1;
  return DecommitOverstock(s);
}

QV_MEM_EXPORT std::int32_t QMemSize(void* pointer) {
  std::uint8_t* header = nullptr;
  std::size_t size = 0;
  if (CheckBlock(State(), pointer, header, size) != TBlockCheck::bcBlock) return -1;
  return Figure(size - 4);
}

QV_MEM_EXPORT std::int32_t QMemTotalAddrSpace() {
  const TState& s = State();
  return s.installed ? Figure(static_cast<std::size_t>(s.end - s.base)) : -1;
}

QV_MEM_EXPORT std::int32_t QMemTotalCommitted() {
  return Locked([](TState& s) { return CountSetBits(s) * kPageSize; });
}

QV_MEM_EXPORT std::int32_t QMemTotalUncommitted() {
  return Locked([](TState& s) { return (s.pages - CountSetBits(s)) * kPageSize; });
}

QV_MEM_EXPORT std::int32_t QMemTotalAllocated() {
  return Locked([](TState& s) { return static_cast<std::size_t>(s.end - s.first) - FreeSum(s); });
}

QV_MEM_EXPORT std::int32_t QMemTotalFree() {
  return Locked([](TState& s) { return FreeSum(s); });
}

QV_MEM_EXPORT std::int32_t QMemMaxFreeBlock() {
  return Locked([](TState& s) { return LargestFree(s); });
}

QV_MEM_EXPORT std::int32_t QMemCountOfFreeBlocks() {
  return Locked([](TState& s) { return std::size_t{kDescriptorCount} - s.spare_count; });
}

QV_MEM_EXPORT std::int32_t QMemOverhead() { return State().installed ? kOverhead : -1; }

QV_MEM_EXPORT void QMemGetHeapStatus(QMemHeapStatus* status) {
  if (!status) return;
  *status = QMemHeapStatus{};
  TState& s = State();
  if (!s.installed) return;
  std::lock_guard guard(s.lock);
  if (!s.installed) return;
  const std::size_t space = static_cast<std::size_t>(s.end - s.base);
  const std::size_t committed = CountSetBits(s) * kPageSize;
  const std::size_t free = FreeSum(s);
  status->TotalAddrSpace = static_cast<std::uint32_t>(space);
  status->TotalCommitted = static_cast<std::uint32_t>(committed);
  status->TotalUncommitted = static_cast<std::uint32_t>(space - committed);
  status->TotalAllocated = static_cast<std::uint32_t>(static_cast<std::size_t>(s.end - s.first) - free);
  status->TotalFree = static_cast<std::uint32_t>(free);
  status->MaxFreeBlock = static_cast<std::uint32_t>(LargestFree(s));
  status->CountOfFreeBlocks = kDescriptorCount - s.spare_count;
  status->Overhead = static_cast<std::uint32_t>(kOverhead);
}

QV_MEM_EXPORT bool QMemIsInstalled() { return State().installed; }

QV_MEM_EXPORT qv::HRESULT DllRegisterServer() {
  const std::string path = qv::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  for (qv::HKEY root : {qv::HKEY_LOCAL_MACHINE, qv::HKEY_CURRENT_USER}) {
    try {
      qv::TRegistry registry;
      registry.SetRootKey(root);
      if (!registry.OpenKey(kRegistryKey, true)) continue;
      registry.WriteString("Path", path);
      return qv::S_OK;
    } catch (const std::exception&) {
      // A hive that cannot be written: the next root, as a key that does not open.
    }
  }
  return qv::S_OK;
}

QV_MEM_EXPORT qv::HRESULT DllUnregisterServer() {
  for (qv::HKEY root : {qv::HKEY_LOCAL_MACHINE, qv::HKEY_CURRENT_USER}) {
    try {
      qv::TRegistry registry;
      registry.SetRootKey(root);
      if (!registry.OpenKey(kRegistryKey, false)) continue;
      registry.DeleteValue("Path");
      registry.CloseKey();
      registry.DeleteKey(kRegistryKey);
      return qv::S_OK;
    } catch (const std::exception&) {
      // A hive that cannot be written: the next root.
    }
  }
  return qv::S_OK;
}
