#pragma once
// TTextTable: texts with one value each, found in any ASCII case as SameText compares them. The
// table holds views: the texts themselves live elsewhere and must outlive their entries (texts
// under 4 GB).
//
// Open addressing over a power-of-two table at most half full, the hash kept beside each entry:
// for lists of many thousand rows this costs one allocation in all and few cache misses, where a
// node-based map costs one allocation and a miss or two per entry.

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
  std::size_t Size() const { return count_; }
  void Clear() {
    slots_.clear();
    count_ = 0;
  }
  // Room for `count` texts: until the table holds that many, an insertion moves no value.
  void Reserve(std::size_t count) {
    if (count * 2 > slots_.size()) Rehash(count * 2);
  }
  // The value of `text`; null when it is not listed. Valid until the next insertion.
  V* Find(std::string_view text) {
    if (slots_.empty()) return nullptr;
    Slot& slot = slots_[Probe(text, Hash(text))];
    return slot.data ? &slot.value : nullptr;
  }
  const V* Find(std::string_view text) const { return const_cast<TTextTable*>(this)->Find(text); }
  bool Contains(std::string_view text) const { return Find(text) != nullptr; }
  // Lists `text` with `value` unless it is listed: its value, and whether it was listed now.
  std::pair<V*, bool> TryEmplace(std::string_view text, V value) {
    if ((count_ + 1) * 2 > slots_.size()) Rehash((count_ + 1) * 2);
    const std::uint32_t hash = Hash(text);
    Slot& slot = slots_[Probe(text, hash)];
    if (slot.data) return {&slot.value, false};
    slot = Slot{text.data() ? text.data() : "", static_cast<std::uint32_t>(text.size()), hash, std::move(value)};
    ++count_;
    return {&slot.value, true};
  }
  // Lists `text` with `value`, replacing the value it has.
  void InsertOrAssign(std::string_view text, V value) {
    auto [at, fresh] = TryEmplace(text, value);
    if (!fresh) *at = std::move(value);
  }

private:
  // A free slot has no text; an empty text points at a literal.
  struct Slot {
    const char* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t hash = 0;
    V value{};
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
      if (!slot.data || (slot.hash == hash && SameText(std::string_view(slot.data, slot.size), text))) return i;
    }
  }
  void Rehash(std::size_t wanted) {
    std::size_t capacity = 16;
    while (capacity < wanted) capacity *= 2;
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    for (Slot& slot : old)
      if (slot.data) slots_[Probe(std::string_view(slot.data, slot.size), slot.hash)] = std::move(slot);
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace qv
