#pragma once
// The binary search and sort shared by TIntegerList and TIntegerComList, written once over
// "compare the entry at an index with a probe" so that both lists order and find alike.
// Internal to the two lists; not part of their contract.

#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"

namespace qv::integer_list_detail {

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

// Binary search over `count` entries; `compare_at(i)` gives the order of entry i against the
// probe. With duplicates accepted it narrows to the first of several equal entries, otherwise
// it stops at the first equal entry it probes. `index` is the entry found or the insertion
// point.
template <class CompareAt>
bool FindEx(int count, TDuplicates duplicates, CompareAt compare_at, int& index) {
  int low = 0;
  int high = count - 1;
  bool found = false;
  while (low <= high) {
    const int middle = static_cast<int>((static_cast<unsigned>(low) + static_cast<unsigned>(high)) >> 1);
    const int c = compare_at(middle);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        if (duplicates != dupAccept) low = middle;
      }
    }
  }
  index = low;
  return found;
}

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

}  // namespace qv::integer_list_detail
