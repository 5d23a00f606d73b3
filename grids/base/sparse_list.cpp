/*
 * Splits an index into a directory slot and an offset within a section, so that a section is
 * allocated only once an index in it is written. TSparseList puts a count and shifting insert and
 * delete on top of that array, and TStringSparseList keeps heap-allocated entries in such a list
 * and frees them itself. Writes go through MakeAt, which resets the read cache and raises the high
 * bound; storing null recomputes that bound. TSparseList::Put derives its count from it.
 */
#include "grids/base/sparse_list.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qv {

namespace {

constexpr int kMaxDirectorySlots = std::numeric_limits<std::uint16_t>::max();

[[noreturn]] void RaiseListIndex(int index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

// --- TSparsePointerArray ---

TSparsePointerArray::TSparsePointerArray(TSPAQuantum quantum)
    : index_mask_(quantum == TSPAQuantum::SPASmall ? 15 : 255),
      sec_shift_(quantum == TSPAQuantum::SPASmall ? 4 : 8),
      section_size_(static_cast<std::uint16_t>(index_mask_ + 1)) {}

TSparsePointerArray::~TSparsePointerArray() = default;

// With 16 pointers per section this is 65,535 * 16 - 1 = 1,048,559, with 256 it is 16,776,959.
int TSparsePointerArray::MaxIndex() const { return kMaxDirectorySlots * section_size_ - 1; }

bool TSparsePointerArray::HasSection(int slot) const {
  return slot >= 0 && slot < SlotsInDirectory() && directory_[static_cast<std::size_t>(slot)] != nullptr;
}

// With small sections, index 37 lies in slot 37 >> 4 = 2 at offset 37 & 15 = 5. A miss is cached
// as null too, so a write has to reset the cache, as MakeAt does. Although const, a read changes
// the cache, so concurrent readers need a lock.
void* TSparsePointerArray::GetAt(int index) const {
  if (index == cached_index_ && index >= 0) return cached_item_;
  void* item = nullptr;
  if (index >= 0) {
    const std::size_t slot = static_cast<std::size_t>(index) >> sec_shift_;
    if (slot < directory_.size() && directory_[slot]) item = directory_[slot][index & index_mask_];
  }
  cached_index_ = index;
  cached_item_ = item;
  return item;
}

void** TSparsePointerArray::MakeAt(int index) {
  // The directory counts its slots in 16 bits: an index beyond them has no slot at all.
  if (index < 0 || index > MaxIndex()) RaiseListIndex(index);
  const std::size_t slot = static_cast<std::size_t>(index) >> sec_shift_;
  if (slot >= directory_.size()) directory_.resize(slot + 1);
  auto& section = directory_[slot];
  if (!section) {
    section = std::make_unique<void*[]>(section_size_);
    std::fill_n(section.get(), section_size_, nullptr);
  }
  if (index > high_bound_) high_bound_ = index;
  // The caller writes through the returned slot after this, so a cached item for the index would
  // be stale.
  cached_index_ = -1;
  return &section[index & index_mask_];
}

void TSparsePointerArray::PutAt(int index, void* item) {
  // Clearing an unused index creates no section; a null for a negative index also returns here
  // without an error.
  if (item == nullptr && GetAt(index) == nullptr) return;
  *MakeAt(index) = item;
  if (item == nullptr) RecomputeHighBound();
}

// Walks down from the last slot, so the first pointer met is the highest. Emptied sections stay
// allocated.
void TSparsePointerArray::RecomputeHighBound() {
  high_bound_ = -1;
  for (std::size_t slot = directory_.size(); slot-- > 0;) {
    const auto& section = directory_[slot];
    if (!section) continue;
    for (int i = section_size_ - 1; i >= 0; --i) {
      if (section[static_cast<std::size_t>(i)]) {
        high_bound_ = static_cast<int>(slot << sec_shift_) + i;
        return;
      }
    }
  }
}

int TSparsePointerArray::ForAll(const TSPAApply& apply) const {
  for (std::size_t slot = 0; slot < directory_.size(); ++slot) {
    const auto& section = directory_[slot];
    if (!section) continue;
    for (int i = 0; i < section_size_; ++i) {
      void* item = section[static_cast<std::size_t>(i)];
      if (!item) continue;
      if (int answer = apply(static_cast<int>(slot << sec_shift_) + i, item); answer != 0) return answer;
    }
  }
  return 0;
}

// --- TSparseList ---

TSparseList::TSparseList(TSPAQuantum quantum)
    : quantum_(quantum), list_(std::make_unique<TSparsePointerArray>(quantum)) {}

TSparseList::~TSparseList() = default;

void TSparseList::Error(int index) const { RaiseListIndex(index); }

void* TSparseList::Items(int index) const {
  if (index < 0) Error(index);
  return list_->GetAt(index);
}

void TSparseList::Put(int index, void* item) {
  list_->PutAt(index, item);
  // Clearing the top item can lower the count by more than one: with items at 2 and 9, storing
  // null at 9 takes it from 10 to 3.
  count_ = list_->HighBound() + 1;
}

void TSparseList::SetItems(int index, void* item) {
  if (index < 0) Error(index);
  Put(index, item);
}

void TSparseList::Insert(int index, void* item) {
  if (index < 0) Error(index);
  // Room for the shifted top item first, so that a full directory fails before anything moves.
  if (std::max(count_, index) > list_->MaxIndex()) RaiseListIndex(std::max(count_, index));
  const int old_count = count_;
  // Runs from the top down, so that each item is copied before its slot is overwritten: with a
  // count of 3 and an insert at 1, item 2 goes to 3, then 1 to 2.
  for (int i = old_count - 1; i >= index; --i) Put(i + 1, list_->GetAt(i));
  Put(index, item);
  // Put set count_ from the high bound, which ignores nulls; this counts the inserted slot even
  // when item is null. Count 3 and index 10 give 11.
  count_ = std::max(old_count, index) + 1;
}

void TSparseList::Delete(int index) {
  if (index < 0 || index >= count_) return;
  // PutAt is used instead of Put, because Put could change count_, the limit of this loop, when a
  // null is moved.
  for (int i = index; i < count_ - 1; ++i) list_->PutAt(i, list_->GetAt(i + 1));
  list_->PutAt(count_ - 1, nullptr);
  --count_;
}

void TSparseList::Exchange(int index1, int index2) {
  void* item1 = Items(index1);
  void* item2 = Items(index2);
  SetItems(index1, item2);
  SetItems(index2, item1);
}

// new_index is the position after the removal: moving 1 to 3 in a, b, c, d gives a, c, d, b.
void TSparseList::Move(int cur_index, int new_index) {
  if (cur_index == new_index) return;
  void* item = Items(cur_index);
  Delete(cur_index);
  Insert(new_index, item);
}

void TSparseList::Clear() {
  list_ = std::make_unique<TSparsePointerArray>(quantum_);
  count_ = 0;
}

// --- TStringSparseList ---

TStringSparseList::TStringSparseList(TSPAQuantum quantum) : list_(quantum) {}

TStringSparseList::~TStringSparseList() {
  // No notification from a list that is going away.
  OnChange = nullptr;
  Clear();
}

std::string TStringSparseList::Get(int index) const {
  const TStrItem* item = Item(index);
  return item ? item->FString : std::string();
}

TObject* TStringSparseList::GetObject(int index) const {
  const TStrItem* item = Item(index);
  return item ? item->FObject : nullptr;
}

void TStringSparseList::Put(int index, const std::string& s) {
  TStrItem* old = Item(index);
  TObject* object = old ? old->FObject : nullptr;
  std::unique_ptr<TStrItem> fresh;
  // An empty text without an object leaves the slot null, so Count may shrink; an object already
  // there is carried over.
  if (!s.empty() || object) fresh = std::make_unique<TStrItem>(TStrItem{s, object});
  list_.SetItems(index, fresh.get());
  fresh.release();
  // The old entry goes only after the new one is stored. If SetItems raises, fresh frees itself
  // and the list still holds the old entry.
  delete old;
  Changed();
}

void TStringSparseList::PutObject(int index, TObject* object) {
  if (TStrItem* item = Item(index)) {
    // A null object leaves the entry in place even when its text is empty; a later Put of an empty
    // text removes it.
    item->FObject = object;
  } else if (object) {
    auto fresh = std::make_unique<TStrItem>(TStrItem{std::string(), object});
    list_.SetItems(index, fresh.get());
    fresh.release();
  }
  Changed();
}

void TStringSparseList::Insert(int index, const std::string& s) {
  auto fresh = std::make_unique<TStrItem>(TStrItem{s, nullptr});
  list_.Insert(index, fresh.get());
  fresh.release();
  Changed();
}

void TStringSparseList::Delete(int index) {
  if (index < 0 || index >= list_.Count()) return;
  delete Item(index);
  list_.Delete(index);
  Changed();
}

void TStringSparseList::Exchange(int index1, int index2) { list_.Exchange(index1, index2); }

void TStringSparseList::Move(int cur_index, int new_index) {
  if (cur_index == new_index) return;
  list_.Move(cur_index, new_index);
  Changed();
}

void TStringSparseList::Clear() {
  // The entries are freed first, since list_.Clear() drops only the pointers to them.
  list_.ForAll([](int, void* item) {
    delete static_cast<TStrItem*>(item);
    return 0;
  });
  list_.Clear();
  Changed();
}

void TStringSparseList::ForAll(
    const std::function<void(int index, const std::string& text, TObject* object)>& apply) const {
  list_.ForAll([&](int index, void* item) {
    const auto* entry = static_cast<const TStrItem*>(item);
    apply(index, entry->FString, entry->FObject);
    return 0;
  });
}

void TStringSparseList::Changed() {
  if (OnChange) OnChange(this);
}

void TStringSparseList::Error() { throw EStringSparseListError("PutObject to undefined item"); }

}  // namespace qv
