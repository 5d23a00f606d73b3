#pragma once
// TMethodList: the multicast event lists of data set components and data servers. Each
// registered method gets a handle, never 0, by which its owner removes it later; the methods
// stay in the order they were added.

#include <cstdint>
#include <vector>

namespace qv {

template <class TMethod>
class TMethodList {
public:
  using THandle = std::uint32_t;

  // Appends the method and returns its handle: the running counter plus one, skipping 0 (and,
  // once the counter has wrapped, the handles still in use).
  THandle Add(TMethod method) {
    THandle handle;
    do {
      handle = ++counter_;
      if (handle == 0) {
        wrapped_ = true;
        handle = ++counter_;
      }
    } while (wrapped_ && IndexOf(handle) >= 0);
    entries_.push_back(TEntry{std::move(method), handle});
    return handle;
  }

  // Removes the method registered under `handle` and sets the caller's handle to 0. A handle
  // of 0 or one that is not in the list changes nothing.
  void Remove(THandle& handle) {
    if (handle == 0) return;
    const int index = IndexOf(handle);
    if (index < 0) return;
    entries_.erase(entries_.begin() + index);
    handle = 0;
  }

  // Removes every method and frees the storage.
  void Clear() {
    entries_.clear();
    entries_.shrink_to_fit();
  }

  // The number of methods registered.
  int Count() const { return static_cast<int>(entries_.size()); }
  // The method at `index` (0 .. Count() - 1).
  const TMethod& GetItem(int index) const { return entries_.at(static_cast<std::size_t>(index)).method; }
  // The handle of the method at `index`.
  THandle GetHandle(int index) const { return entries_.at(static_cast<std::size_t>(index)).handle; }

private:
  struct TEntry {
    TMethod method;
    THandle handle;
  };

  int IndexOf(THandle handle) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].handle == handle) return static_cast<int>(i);
    return -1;
  }

  std::vector<TEntry> entries_;
  THandle counter_ = 0;
  bool wrapped_ = false;
};

}  // namespace qv
