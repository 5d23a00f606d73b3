#include "javabridge/core/com_handles.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "platform/com/error_info.h"

namespace qv {

namespace {

// A handle's low 20 bits are the slot index plus one, the upper bits (below the sign) the slot's
// generation: a million live handles, and 2047 reuses of a slot before a tag comes round again.
constexpr std::uint32_t kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kGenerationMask = (1u << (31 - kIndexBits)) - 1;

// Slots live in segments that are made on demand and never move, so a reader without the lock
// never sees an entry go away under it.
constexpr std::uint32_t kSegmentBits = 12;
constexpr std::uint32_t kSegmentSize = 1u << kSegmentBits;
constexpr std::uint32_t kSegmentCount = (kIndexMask + 1) >> kSegmentBits;

// An entry's state word: its generation in the upper half; in the lower half whether it stands
// for an object (kLive), whether it was freed while readers held it pinned (kDying), whether it
// holds a raw value instead (kRaw: never pinned, read under the lock only), and the number of
// those readers.
constexpr std::uint64_t kLive = 1u << 31;
constexpr std::uint64_t kDying = 1u << 30;
constexpr std::uint64_t kRaw = 1u << 29;
constexpr std::uint64_t kPins = kRaw - 1;

constexpr std::uint64_t StateOf(std::uint32_t generation) { return std::uint64_t{generation} << 32; }
constexpr std::uint32_t GenerationOf(std::uint64_t state) { return static_cast<std::uint32_t>(state >> 32); }

struct TEntry {
  // Changed only by atomic operations; the fields below it are written under the table's lock
  // while the entry stands for nothing, and read by pinned readers while it does.
  std::atomic<std::uint64_t> state{StateOf(1)};
  IUnknown* object = nullptr;
  GUID iid{};
  // Under the lock only.
  ULONG count = 0;
  std::int64_t value = 0;       // a raw-value entry's value (`object` stays null)
  std::uint32_t index = 0;      // the entry's own slot
  std::uint32_t next_free = 0;  // index + 1 of the next free slot, 0 for none
};

[[noreturn]] void Refuse() { throw EOleSysError("Invalid COM handle", E_HANDLE); }

class TComHandleTable {
public:
  TComHandle Make(IUnknown* object, REFIID iid) {
    std::lock_guard lock(mutex_);
    const std::uint32_t index = TakeSlot();
    TEntry& entry = At(index);
    object->AddRef();
    entry.object = object;
    entry.iid = iid;
    entry.count = 1;
    entry.index = index;
    entry.next_free = 0;
    const std::uint32_t generation = GenerationOf(entry.state.load(std::memory_order_relaxed));
    entry.state.store(StateOf(generation) | kLive, std::memory_order_release);
    return HandleOf(index, generation);
  }

  // The entry a handle names, live or not; raises for a number that names no slot.
  TEntry& Locate(TComHandle handle) const {
    const auto bits = static_cast<std::uint32_t>(handle);
    const std::uint32_t index = bits & kIndexMask;
    if (handle <= 0 || index == 0) Refuse();
    TEntry* segment = segments_[(index - 1) >> kSegmentBits].load(std::memory_order_acquire);
    if (!segment) Refuse();
    return segment[(index - 1) & (kSegmentSize - 1)];
  }

  static bool Names(std::uint64_t state, TComHandle handle) {
    return (state & kLive) && GenerationOf(state) == (static_cast<std::uint32_t>(handle) >> kIndexBits);
  }

  // The live entry of a handle, pinned: until Unpin it is not recycled.
  TEntry& Pin(TComHandle handle) const {
    TEntry& entry = Locate(handle);
    std::uint64_t state = entry.state.load(std::memory_order_acquire);
    do {
      if (!Names(state, handle) || (state & kPins) == kPins) Refuse();
    } while (!entry.state.compare_exchange_weak(state, state + 1, std::memory_order_acquire));
    return entry;
  }

  void Unpin(TEntry& entry) noexcept {
    const std::uint64_t before = entry.state.fetch_sub(1, std::memory_order_acq_rel);
    if ((before & kPins) != 1 || !(before & kDying)) return;
    // The last reader of a freed entry: the entry's last reference was kept for it.
    IUnknown* object;
    {
      std::lock_guard lock(mutex_);
      object = Recycle(entry);
    }
    object->Release();
  }

  bool IsLive(TComHandle handle) const {
    try {
      return Names(Locate(handle).state.load(std::memory_order_acquire), handle);
    } catch (const EOleSysError&) {
      return false;
    }
  }

  ULONG AddRef(TComHandle handle) {
    std::lock_guard lock(mutex_);
    TEntry& entry = Find(handle);
    ++entry.count;
    return entry.object->AddRef();
  }

  ULONG Release(TComHandle handle) {
    IUnknown* object;
    {
      std::lock_guard lock(mutex_);
      TEntry& entry = Find(handle);
      object = entry.object;
      if (--entry.count == 0 && !Free(entry)) return 1;
    }
    // Released outside the lock: the object's destructor may make or free handles itself.
    return object->Release();
  }

  TComHandle MakeRaw(std::int64_t value) {
    std::lock_guard lock(mutex_);
    const std::uint32_t index = TakeSlot();
    TEntry& entry = At(index);
    entry.value = value;
    entry.index = index;
    entry.next_free = 0;
    const std::uint32_t generation = GenerationOf(entry.state.load(std::memory_order_relaxed));
    entry.state.store(StateOf(generation) | kRaw, std::memory_order_release);
    return HandleOf(index, generation);
  }

  std::int64_t RawValue(TComHandle handle) {
    std::lock_guard lock(mutex_);
    return FindRaw(handle).value;
  }

  void FreeRaw(TComHandle handle) {
    std::lock_guard lock(mutex_);
    Recycle(FindRaw(handle));
  }

  ComPtr<IUnknown> Take(TComHandle handle) {
    IUnknown* object;
    ULONG count;
    bool kept;
    {
      std::lock_guard lock(mutex_);
      TEntry& entry = Find(handle);
      object = entry.object;
      count = entry.count;
      // One reference more for a reader that may hold the entry pinned; taken before the entry
      // goes, since that reader may release it as soon as it does.
      object->AddRef();
      kept = !Free(entry);
    }
    ComPtr<IUnknown> taken = ComPtr<IUnknown>::Adopt(object);
    // The entry's references and the one more, less the taken one and the one kept for a reader.
    for (ULONG i = kept ? 1 : 0; i < count; ++i) object->Release();
    return taken;
  }

private:
  // Under the lock: a free slot's index (a new one at the end when none is free).
  std::uint32_t TakeSlot() {
    if (first_free_ != 0) {
      const std::uint32_t index = first_free_ - 1;
      first_free_ = At(index).next_free;
      return index;
    }
    if (size_ >= kIndexMask) throw EOleSysError("Too many COM handles", E_OUTOFMEMORY);
    const std::uint32_t index = size_;
    std::atomic<TEntry*>& segment = segments_[index >> kSegmentBits];
    // Segments are kept for the life of the process (so a late reader never meets a freed one).
    if (!segment.load(std::memory_order_relaxed)) segment.store(new TEntry[kSegmentSize], std::memory_order_release);
    ++size_;
    return index;
  }

  TEntry& At(std::uint32_t index) const {
    return segments_[index >> kSegmentBits].load(std::memory_order_relaxed)[index & (kSegmentSize - 1)];
  }

  static TComHandle HandleOf(std::uint32_t index, std::uint32_t generation) {
    return static_cast<TComHandle>((generation << kIndexBits) | (index + 1));
  }

  // The live entry of a handle, under the lock; raises otherwise.
  TEntry& Find(TComHandle handle) const {
    TEntry& entry = Locate(handle);
    if (!Names(entry.state.load(std::memory_order_acquire), handle)) Refuse();
    return entry;
  }

  // The live raw-value entry of a handle, under the lock; raises otherwise.
  TEntry& FindRaw(TComHandle handle) const {
    TEntry& entry = Locate(handle);
    const std::uint64_t state = entry.state.load(std::memory_order_acquire);
    if (!(state & kRaw) || GenerationOf(state) != (static_cast<std::uint32_t>(handle) >> kIndexBits)) Refuse();
    return entry;
  }

  // Under the lock: the entry stands for nothing from now on. True when it was recycled at once;
  // false when readers hold it pinned, and the last of them recycles it and releases the object
  // (the caller leaves one reference for that).
  bool Free(TEntry& entry) {
    std::uint64_t state = entry.state.load(std::memory_order_relaxed);
    while (!entry.state.compare_exchange_weak(state, (state & ~kLive) | kDying, std::memory_order_acq_rel)) {}
    if ((state & kPins) != 0) return false;
    Recycle(entry);
    return true;
  }

  // Under the lock, with no reader left: the slot gets its next generation and joins the free
  // list. Answers the object it held.
  IUnknown* Recycle(TEntry& entry) {
    IUnknown* object = entry.object;
    const std::uint32_t generation = GenerationOf(entry.state.load(std::memory_order_relaxed));
    entry.object = nullptr;
    entry.iid = GUID_NULL;
    entry.count = 0;
    entry.value = 0;
    entry.next_free = first_free_;
    first_free_ = entry.index + 1;
    entry.state.store(StateOf(generation == kGenerationMask ? 1 : generation + 1), std::memory_order_release);
    return object;
  }

  mutable std::mutex mutex_;
  std::array<std::atomic<TEntry*>, kSegmentCount> segments_{};
  std::uint32_t size_ = 0;
  std::uint32_t first_free_ = 0;
};

// Constant-initialised and never destroyed: handles are read and freed until the very end of the
// process (the VM's threads, exit-time destructors).
static_assert(std::is_trivially_destructible_v<TComHandleTable>);
constinit TComHandleTable g_table;

TComHandleTable& Table() { return g_table; }

}  // namespace

TComHandle MakeComHandle(IUnknown* object, REFIID iid) { return Table().Make(object, iid); }

ComPtr<IUnknown> ComHandleObject(TComHandle handle) {
  const TComHandleBorrow borrow(handle);
  return ComPtr<IUnknown>(borrow.Object());
}

ComPtr<IUnknown> ComHandleObjectOrNull(TComHandle handle) {
  return handle == 0 ? ComPtr<IUnknown>() : ComHandleObject(handle);
}

ULONG AddRefComHandle(TComHandle handle) { return Table().AddRef(handle); }

ULONG ReleaseComHandle(TComHandle handle) { return Table().Release(handle); }

ComPtr<IUnknown> TakeComHandle(TComHandle handle) { return Table().Take(handle); }

bool IsLiveComHandle(TComHandle handle) { return Table().IsLive(handle); }

TComHandle MakeRawValueHandle(std::int64_t value) { return Table().MakeRaw(value); }

std::int64_t RawValueOfHandle(TComHandle handle) { return Table().RawValue(handle); }

void FreeRawValueHandle(TComHandle handle) { Table().FreeRaw(handle); }

TComHandleBorrow::TComHandleBorrow(TComHandle handle) {
  TEntry& entry = Table().Pin(handle);
  entry_ = &entry;
  object_ = entry.object;
  iid_ = &entry.iid;
}

TComHandleBorrow::~TComHandleBorrow() { Table().Unpin(*static_cast<TEntry*>(entry_)); }

}  // namespace qv
