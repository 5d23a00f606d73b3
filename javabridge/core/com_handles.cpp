#include "javabridge/core/com_handles.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/com/error_info.h"

namespace qv {

namespace {

// A handle's low 20 bits are the slot index plus one, the upper bits (below the sign) the slot's
// generation: a million live handles, and 2047 reuses of a slot before a tag comes round again.
constexpr std::uint32_t kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kGenerationMask = (1u << (31 - kIndexBits)) - 1;

struct TEntry {
  IUnknown* object = nullptr;
  ULONG count = 0;
  bool raw = false;  // a raw-value entry: `object` stays null, `value` holds it
  std::int64_t value = 0;
  std::uint32_t generation = 1;
  std::uint32_t next_free = 0;  // index + 1 of the next free slot, 0 for none
};

class TComHandleTable {
public:
  TComHandle Make(IUnknown* object) {
    std::lock_guard lock(mutex_);
    std::uint32_t index;
    if (first_free_ != 0) {
      index = first_free_ - 1;
      first_free_ = entries_[index].next_free;
    } else {
      if (entries_.size() >= kIndexMask) throw EOleSysError("Too many COM handles", E_OUTOFMEMORY);
      index = static_cast<std::uint32_t>(entries_.size());
      entries_.emplace_back();
    }
    TEntry& entry = entries_[index];
    object->AddRef();
    entry.object = object;
    entry.count = 1;
    entry.next_free = 0;
    return HandleOf(index, entry.generation);
  }

  // The entry of a live handle, under the lock; raises otherwise.
  TEntry& Find(TComHandle handle) {
    const auto bits = static_cast<std::uint32_t>(handle);
    const std::uint32_t index = (bits & kIndexMask);
    if (handle <= 0 || index == 0 || index > entries_.size()) Refuse();
    TEntry& entry = entries_[index - 1];
    if (!entry.object || entry.generation != (bits >> kIndexBits)) Refuse();
    return entry;
  }

  ComPtr<IUnknown> Object(TComHandle handle) {
    std::lock_guard lock(mutex_);
    return ComPtr<IUnknown>(Find(handle).object);
  }

  bool IsLive(TComHandle handle) {
    std::lock_guard lock(mutex_);
    try {
      Find(handle);
      return true;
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
      if (--entry.count == 0) Free(entry);
    }
    // Released outside the lock: the object's destructor may make or free handles itself.
    return object->Release();
  }

  ComPtr<IUnknown> Take(TComHandle handle) {
    IUnknown* object;
    ULONG count;
    {
      std::lock_guard lock(mutex_);
      TEntry& entry = Find(handle);
      object = entry.object;
      count = entry.count;
      Free(entry);
    }
    ComPtr<IUnknown> taken = ComPtr<IUnknown>::Adopt(object);
    for (ULONG i = 1; i < count; ++i) object->Release();
    return taken;
  }

  TComHandle MakeRaw(std::int64_t value) {
    std::lock_guard lock(mutex_);
    const std::uint32_t index = FreeSlot();
    TEntry& entry = entries_[index];
    entry.raw = true;
    entry.value = value;
    entry.next_free = 0;
    return HandleOf(index, entry.generation);
  }

  // The entry of a live raw-value handle, under the lock; raises otherwise.
  TEntry& FindRaw(TComHandle handle) {
    const auto bits = static_cast<std::uint32_t>(handle);
    const std::uint32_t index = (bits & kIndexMask);
    if (handle <= 0 || index == 0 || index > entries_.size()) Refuse();
    TEntry& entry = entries_[index - 1];
    if (!entry.raw || entry.generation != (bits >> kIndexBits)) Refuse();
    return entry;
  }

  std::int64_t RawValue(TComHandle handle) {
    std::lock_guard lock(mutex_);
    return FindRaw(handle).value;
  }

  void FreeRaw(TComHandle handle) {
    std::lock_guard lock(mutex_);
    Free(FindRaw(handle));
  }

private:
  // A free slot's index (the table grows by one when none is free).
  std::uint32_t FreeSlot() {
    if (first_free_ != 0) {
      const std::uint32_t index = first_free_ - 1;
      first_free_ = entries_[index].next_free;
      return index;
    }
    if (entries_.size() >= kIndexMask) throw EOleSysError("Too many COM handles", E_OUTOFMEMORY);
    entries_.emplace_back();
    return static_cast<std::uint32_t>(entries_.size() - 1);
  }

  [[noreturn]] static void Refuse() { throw EOleSysError("Invalid COM handle", E_HANDLE); }

  static TComHandle HandleOf(std::uint32_t index, std::uint32_t generation) {
    return static_cast<TComHandle>((generation << kIndexBits) | (index + 1));
  }

  void Free(TEntry& entry) {
    const auto index = static_cast<std::uint32_t>(&entry - entries_.data());
    entry.object = nullptr;
    entry.count = 0;
    entry.raw = false;
    entry.value = 0;
    entry.generation = entry.generation == kGenerationMask ? 1 : entry.generation + 1;
    entry.next_free = first_free_;
    first_free_ = index + 1;
  }

  std::mutex mutex_;
  std::vector<TEntry> entries_;
  std::uint32_t first_free_ = 0;
};

TComHandleTable& Table() {
  static TComHandleTable table;
  return table;
}

}  // namespace

TComHandle MakeComHandle(IUnknown* object) { return Table().Make(object); }

ComPtr<IUnknown> ComHandleObject(TComHandle handle) { return Table().Object(handle); }

ComPtr<IUnknown> ComHandleObjectOrNull(TComHandle handle) {
  return handle == 0 ? ComPtr<IUnknown>() : Table().Object(handle);
}

ULONG AddRefComHandle(TComHandle handle) { return Table().AddRef(handle); }

ULONG ReleaseComHandle(TComHandle handle) { return Table().Release(handle); }

ComPtr<IUnknown> TakeComHandle(TComHandle handle) { return Table().Take(handle); }

bool IsLiveComHandle(TComHandle handle) { return Table().IsLive(handle); }

TComHandle MakeRawValueHandle(std::int64_t value) { return Table().MakeRaw(value); }

std::int64_t RawValueOfHandle(TComHandle handle) { return Table().RawValue(handle); }

void FreeRawValueHandle(TComHandle handle) { Table().FreeRaw(handle); }

}  // namespace qv
