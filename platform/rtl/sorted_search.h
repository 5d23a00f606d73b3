#pragma once
// The binary search that every sorted list of the class library uses (TStringList, the
// integer lists), written once over "compare the entry at an index with the probe".

#include "platform/rtl/string_list.h"

namespace qv {

// Binary search over `count` entries in ascending order; `compare_at(i)` gives the order of
// entry i against the probe (<0, 0, >0). With duplicates accepted it narrows to the first of
// several equal entries, otherwise it stops at the first equal entry it probes. `index` is
// set to the entry found or to the insertion point; the result says whether one was found.
template <class CompareAt>
bool SortedFind(int count, TDuplicates duplicates, CompareAt compare_at, int& index) {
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

}  // namespace qv
