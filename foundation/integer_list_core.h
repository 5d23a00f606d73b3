#pragma once
// What TIntegerList (integer_list.h) and TIntegerComList (com_list.h) share, written once:
// the sorted and duplicates settings, batched change notifications (BeginUpdate / EndUpdate,
// OnChanging / OnChange), Sort and SetSorted, Assign's update around Clear and AddIntegers,
// the binary search and the quicksort over "the entry at an index", and the list errors.
// The two lists differ only in what an entry keeps beside its integer (a plain object
// reference or a counted interface), so each keeps its own storage and entry operations.

#include <cstdint>
#include <typeinfo>
#include <utility>

#include "platform/rtl/object.h"
#include "platform/rtl/sorted_search.h"
#include "platform/rtl/string_list.h"

namespace qv {

namespace integer_list_detail {

// Raises EListError "List index out of bounds (index)".
[[noreturn]] void IndexError(int index);
// Raises EListError for a duplicate that a dupError list refuses.
[[noreturn]] void DuplicateError(const std::type_info& list_type, std::int32_t value);
// Raises EListError for an operation that would change the order of a sorted list.
[[noreturn]] void SortedError(const std::type_info& list_type, const char* operation);
// Raises EConvertError "Cannot assign a <source> to a <target>".
[[noreturn]] void AssignError(const std::type_info& source_type, const std::type_info& target_type);

// The true signed order of two integers: -1, 0 or 1.
inline int CompareIntegers(std::int32_t a, std::int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Hoare quicksort of entries low..high with the middle entry as pivot (not stable).
// `take(i)` copies entry i, `compare(i, pivot)` orders entry i against the copy and
// `exchange(i, j)` swaps two entries. The smaller part is sorted by recursion and the larger
// one in the loop, which keeps the depth of recursion logarithmic whatever the input.
template <class Take, class Compare, class Exchange>
void QuickSort(int low, int high, Take take, Compare compare, Exchange exchange) {
  while (low < high) {
    const auto pivot = take(static_cast<int>((static_cast<unsigned>(low) + static_cast<unsigned>(high)) >> 1));
    int i = low;
    int j = high;
    do {
      while (compare(i, pivot) < 0) ++i;
      while (compare(j, pivot) > 0) --j;
      if (j >= i) {
        if (i != j) exchange(i, j);
        ++i;
        --j;
      }
    } while (j >= i);
    if (j - low < high - i) {
      if (low < j) QuickSort(low, j, take, compare, exchange);
      low = i;
    } else {
      if (i < high) QuickSort(i, high, take, compare, exchange);
      high = j;
    }
  }
}

}  // namespace integer_list_detail

class TIntegerListCore : public TObject {
public:
  // The number of entries.
  virtual int GetCount() const = 0;
  // Removes every entry.
  virtual void Clear() = 0;
  // Sorts entries low..high in place by the list's order, without notifications.
  virtual void QuickSort(int low, int high) = 0;
  // Sorts an unsorted list (not stable), inside one Changing / Changed pair; nothing for a
  // sorted list or one of fewer than two entries.
  virtual void Sort();

  // Opens an update: the outermost one fires OnChanging now, and notifications are held
  // until the matching EndUpdate, which fires OnChange once.
  void BeginUpdate();
  void EndUpdate();

  int Count() const { return GetCount(); }
  // Whether the list is kept in order. Switching on sorts the list first; switching off
  // leaves the order as it is.
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  // What a sorted Add does with a value already present.
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
  // Handlers fired after and before every change (outside updates).
  const TNotifyEvent& OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = std::move(handler); }
  const TNotifyEvent& OnChanging() const { return on_changing_; }
  void SetOnChanging(TNotifyEvent handler) { on_changing_ = std::move(handler); }

protected:
  // Fire OnChange / OnChanging with this list as sender, outside an update only.
  virtual void Changed();
  virtual void Changing();
  // Changing() when an update starts, Changed() when it ends.
  virtual void SetUpdateState(bool updating);

  // EListError "List index out of bounds (index)" unless 0 <= index < Count.
  void CheckIndex(int index) const;
  // Fires OnChanging, then refuses `operation` with EListError on a sorted list.
  void ChangingUnsorted(const char* operation);
  // What Move checks before it takes an entry out, so that a refused move loses nothing:
  // false for a move onto itself; EListError for an index outside the entries, then (after
  // OnChanging) for a sorted list.
  bool CheckMove(int cur_index, int new_index);
  // Runs `body` inside BeginUpdate / EndUpdate, closing the update when it throws.
  template <class Body>
  void WithinUpdate(Body body) {
    BeginUpdate();
    try {
      body();
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }
  // Assign for a list class List: another List (or subclass) replaces the entries through
  // Clear and List::AddIntegers inside one update; any other source raises EConvertError.
  template <class List>
  void AssignList(const TObject& source) {
    const auto* list = dynamic_cast<const List*>(&source);
    if (!list) integer_list_detail::AssignError(typeid(source), typeid(*this));
    if (list == this) return;  // clearing first would lose every entry
    WithinUpdate([&] {
      Clear();
      static_cast<List*>(this)->AddIntegers(*list);
    });
  }
  // Drops both handlers, so that a list being destroyed notifies nobody.
  void DropHandlers();

  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;

private:
  int update_count_ = 0;
  TNotifyEvent on_change_;
  TNotifyEvent on_changing_;
};

}  // namespace qv
