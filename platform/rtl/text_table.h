#pragma once
// TTextTable: texts with one value each, found in any ASCII case as SameText compares them. The
// table holds views: the texts themselves live elsewhere and must outlive their entries (texts
// under 4 GB, fewer than 4 G entries).
//
// Open addressing over a power-of-two table of 8-byte slots at most half full, each slot the
// text's hash and the number of its entry; the entries (view and value) lie in insertion order
// beside it. For lists of many thousand rows this costs few allocations in all, and a probe reads
// a compact table (eight slots a cache line) and an entry only where the hashes agree, where a
// node-based map costs one allocation and a miss or two per entry.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/text.h"

namespace qv {

template <class V>
class TTextTable {
public:
  std::size_t Size() const { return entries_.size(); }
  void Clear() {
    slots_.clear();
    entries_.clear();
  }
  // Room for `count` texts: until the table holds that many, an insertion moves no value.
  void Reserve(std::size_t count) {
    if (count * 2 > slots_.size()) Rehash(count * 2);
    if (count > entries_.capacity()) entries_.reserve(std::max(count, entries_.capacity() * 2));
  }
  // The value of `text`; null when it is not listed. Valid until the next insertion.
  V* Find(std::string_view text) {
    if (slots_.empty()) return nullptr;
    const Slot& slot = slots_[Probe(text, Hash(text))];
    return slot.entry ? &entries_[slot.entry - 1].value : nullptr;
  }
  const V* Find(std::string_view text) const { return const_cast<TTextTable*>(this)->Find(text); }
  bool Contains(std::string_view text) const { return Find(text) != nullptr; }
  // Lists `text` with `value` unless it is listed: its value, and whether it was listed now.
  std::pair<V*, bool> TryEmplace(std::string_view text, V value) {
    if ((entries_.size() + 1) * 2 > slots_.size()) Rehash((entries_.size() + 1) * 2);
    const std::uint32_t hash = Hash(text);
    Slot& slot = slots_[Probe(text, hash)];
    if (slot.entry) return {&entries_[slot.entry - 1].value, false};
    if (entries_.size() == entries_.capacity()) entries_.reserve(std::max<std::size_t>(16, entries_.size() * 2));
    entries_.push_back(
        Entry{text.data() ? text.data() : "", static_cast<std::uint32_t>(text.size()), std::move(value)});
    slot = Slot{hash, static_cast<std::uint32_t>(entries_.size())};
    return {&entries_.back().value, true};
  }
  // Lists `text` with `value`, replacing the value it has.
  void InsertOrAssign(std::string_view text, V value) {
    auto [at, fresh] = TryEmplace(text, value);
    if (!fresh) *at = std::move(value);
  }

private:
  // A free slot has entry 0; entry n is entries_[n - 1]. An empty text points at a literal.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = 0;
  };
  struct Entry {
    const char* data;
    std::uint32_t size;
    V value;
  };
  static std::uint32_t Hash(std::string_view text) {
    // HashText's low bits depend only on the texts' low bits: mixed, so that the table's index
    // bits spread over it.
    std::uint64_t h = HashText(text);
    h ^= h >> 31;
    h *= 0x9E3779B97F4A7C15ULL;
    return static_cast<std::uint32_t>(h >> 32);
  }
  // The slot holding `text`, or the free slot where it would go.
  std::size_t Probe(std::string_view text, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (!slot.entry) return i;
      if (slot.hash == hash) {
        const Entry& entry = entries_[slot.entry - 1];
        if (SameText(std::string_view(entry.data, entry.size), text)) return i;
      }
    }
  }
  void Rehash(std::size_t wanted) {
    std::size_t capacity = 16;
    while (capacity < wanted) capacity *= 2;
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    // The texts are distinct: each goes to the first free slot from its hash.
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (!slot.entry) continue;
      std::size_t i = slot.hash & mask;
      while (slots_[i].entry) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
};

}  // namespace qv
