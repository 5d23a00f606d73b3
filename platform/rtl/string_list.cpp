#include "platform/rtl/string_list.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sorted_search.h"
#include "platform/rtl/text.h"

namespace qv {

TStringList::~TStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
  if (owns_objects_)
    for (Item& item : items_) delete item.object;
}

void TStringList::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit) ListIndexError(index);
}

void TStringList::SortedListError() { throw EStringListError("Operation not allowed on sorted list"); }

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, TObject* object) { return AddObject(std::string(s), object); }

int TStringList::AddObject(std::string&& s, TObject* object) {
  int index = Count();
  if (sorted_ && Find(s, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw EStringListError("String list does not allow duplicates");
  }
  InsertItem(index, std::move(s), object);
  return index;
}

int TStringList::AddObject(const std::string& s, std::unique_ptr<TObject> object) {
  if (!owns_objects_) throw EInvalidOperation("TStringList.AddObject: the list does not own its objects");
  TObject* raw = object.get();
  const int index = AddObject(s, raw);
  const bool stored = (index >= 0 && index < Count() && items_[index].object == raw) || IndexOfObject(raw) >= 0;
  if (stored) object.release();
  return index;
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
  if (sorted_) SortedListError();
  CheckIndex(index, Count() + 1);
  InsertItem(index, s, object);
}

void TStringList::InsertItem(int index, std::string s, TObject* object) {
  Changing();
  items_.insert(items_.begin() + index, Item{std::move(s), object});
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count());
  Changing();
  TObject* object = items_[index].object;
  items_.erase(items_.begin() + index);
  if (owns_objects_) delete object;
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  std::vector<Item> old;
  old.swap(items_);
  if (owns_objects_)
    for (Item& item : old) delete item.object;
  Changed();
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1, Count());
  CheckIndex(index2, Count());
  Changing();
  std::swap(items_[index1], items_[index2]);
  Changed();
}

void TStringList::Move(int cur_index, int new_index) {
  if (cur_index == new_index) return;
  // Checked before anything moves, so that a refused move loses no entry.
  if (sorted_) SortedListError();
  CheckIndex(cur_index, Count());
  CheckIndex(new_index, Count());
  Changing();
  Item item = std::move(items_[cur_index]);
  items_.erase(items_.begin() + cur_index);
  items_.insert(items_.begin() + new_index, std::move(item));
  Changed();
}

int TStringList::IndexOf(const std::string& s) const {
  if (sorted_) {
    int index = 0;
    return Find(s, index) ? index : -1;
  }
  for (size_t i = 0; i < items_.size(); ++i)
    if (CompareStrings(items_[i].text, s) == 0) return static_cast<int>(i);
  return -1;
}

void TStringList::SetValues(const std::string& name, const std::string& value) {
  const int index = sorted_ && !value.empty() ? IndexOfName(name) : -1;
  if (index < 0) {
    TStrings::SetValues(name, value);
    return;
  }
  // A sorted list cannot change a text in place: the entry, object included, moves to the
  // place of its new text.
  const std::string text = name + "=" + value;
  if (items_[index].text == text) return;
  Changing();
  Item item = std::move(items_[index]);
  items_.erase(items_.begin() + index);
  item.text = text;
  int at = 0;
  Find(text, at);
  items_.insert(items_.begin() + at, std::move(item));
  Changed();
}

bool TStringList::Find(const std::string& s, int& index) const {
  return SortedFind(
      Count(), duplicates_, [&](int i) { return CompareStrings(items_[i].text, s); }, index);
}

void TStringList::Sort() {
  if (sorted_ || items_.size() < 2) return;
  bool ascending = true;
  for (std::size_t i = 1; ascending && i < items_.size(); ++i)
    ascending = CompareStrings(items_[i - 1].text, items_[i].text) < 0;
  if (ascending) {
    Changing();
    Changed();
    return;
  }
  CustomSort([](const TStringList& list, int a, int b) {
    return list.CompareStrings(list.items_[a].text, list.items_[b].text);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  if (sorted_ || items_.size() < 2) return;
  Changing();
  QuickSort(0, Count() - 1, compare);
  Changed();
}

// Hoare's partition around the middle entry. The scans are bounded, so that a comparison
// that is not a consistent order cannot run them off the list; recursing into the smaller
// part keeps the stack depth logarithmic.
void TStringList::QuickSort(int left, int right, const TStringListSortCompare& compare) {
  while (left < right) {
    int i = left;
    int j = right;
    int pivot = left + (right - left) / 2;
    do {
      while (i < right && compare(*this, i, pivot) < 0) ++i;
      while (j > left && compare(*this, j, pivot) > 0) --j;
      if (i <= j) {
        if (i != j) std::swap(items_[i], items_[j]);
        if (pivot == i)
          pivot = j;
        else if (pivot == j)
          pivot = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - left < right - i) {
      if (left < j) QuickSort(left, j, compare);
      left = i;
    } else {
      if (i < right) QuickSort(i, right, compare);
      right = j;
    }
  }
}

void TStringList::SetSorted(bool sorted) {
  if (sorted_ == sorted) return;
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool case_sensitive) {
  if (case_sensitive_ == case_sensitive) return;
  case_sensitive_ = case_sensitive;
  if (sorted_) {
    sorted_ = false;
    Sort();
    sorted_ = true;
  }
}

std::string TStringList::Get(int index) const {
  CheckIndex(index, Count());
  return items_[index].text;
}

void TStringList::Put(int index, const std::string& s) {
  if (sorted_) SortedListError();
  CheckIndex(index, Count());
  Changing();
  items_[index].text = s;
  Changed();
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index, Count());
  return items_[index].object;
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index, Count());
  Changing();
  items_[index].object = object;
  Changed();
}

void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return case_sensitive_ ? CompareStr(a, b) : CompareText(a, b);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

std::vector<std::size_t> CompareTextOrder(const std::vector<std::string>& texts) {
  return CompareTextOrder(std::vector<std::string_view>(texts.begin(), texts.end()));
}

std::vector<std::size_t> CompareTextOrder(const std::vector<std::string_view>& texts) {
  // Each text's first 16 folded bytes, as two numbers that compare as the bytes do; only texts
  // equal that far are compared further, as CompareText compares them.
  struct TKey {
    std::uint64_t high, low;
    std::size_t index;
  };
  const auto fold = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return static_cast<std::uint64_t>((u >= 'A' && u <= 'Z') ? u + 32 : u);
  };
  std::vector<TKey> keys(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string_view text = texts[i];
    std::uint64_t part[2] = {0, 0};
    for (std::size_t b = 0; b < 16 && b < text.size(); ++b) part[b / 8] |= fold(text[b]) << (8 * (7 - b % 8));
    keys[i] = TKey{part[0], part[1], i};
  }
  std::stable_sort(keys.begin(), keys.end(), [&texts](const TKey& a, const TKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return CompareText(texts[a.index], texts[b.index]) < 0;
  });
  std::vector<std::size_t> order(texts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = keys[i].index;
  return order;
}

}  // namespace qv
