#include "foundation/com_list.h"

#include <utility>

#include "foundation/integer_list_core.h"

namespace qv {

using namespace integer_list_detail;

// ---- TComList ----

TComList::~TComList() = default;

int TComList::Add(IUnknown* item) {
  items_.emplace_back(item);
  return Count() - 1;
}

void TComList::Remove(IUnknown* item) {
  const int index = IndexOf(item);
  if (index >= 0) Delete(index);
}

void TComList::Delete(int index) {
  if (index < 0 || index >= Count()) IndexError(index);
  // Out of the list before the release, which may end the object's life and call back.
  ComPtr<IUnknown> released = std::move(items_[index]);
  items_.erase(items_.begin() + index);
}

void TComList::Clear() {
  std::vector<ComPtr<IUnknown>> released;
  released.swap(items_);
}

int TComList::IndexOf(IUnknown* item) const {
  for (int i = 0; i < Count(); ++i)
    if (SameObject(items_[i].Get(), item)) return i;
  return -1;
}

ComPtr<IUnknown> TComList::GetItem(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return items_[index];
}

// ---- TIntegerComList ----

TIntegerComList::~TIntegerComList() {
  DropHandlers();
  std::vector<TIntComItem> released;
  released.swap(items_);
}

int TIntegerComList::Compare(const TIntComItem& a, const TIntComItem& b) const {
  return CompareIntegers(a.Value, b.Value);
}

std::int32_t TIntegerComList::Get(int index) const {
  CheckIndex(index);
  return items_[index].Value;
}

ComPtr<IUnknown> TIntegerComList::GetObject(int index) const {
  CheckIndex(index);
  return items_[index].Interface;
}

void TIntegerComList::Put(int index, std::int32_t value) {
  ChangingUnsorted("Put");
  CheckIndex(index);
  items_[index].Value = value;
  Changed();
}

void TIntegerComList::PutObject(int index, IUnknown* item) {
  Changing();
  CheckIndex(index);
  ComPtr<IUnknown> previous = std::exchange(items_[index].Interface, ComPtr<IUnknown>(item));
  previous.Reset();
  Changed();
}

int TIntegerComList::Add(std::int32_t value) { return AddObject(value, nullptr); }

int TIntegerComList::AddObject(std::int32_t value, IUnknown* item) {
  int index = GetCount();
  if (sorted_) {
    if (Find(value, index)) {
      if (duplicates_ == dupIgnore) return index;
      if (duplicates_ == dupError) DuplicateError(typeid(*this), value);
    }
    FindEx(value, index, item);
  }
  Changing();
  items_.insert(items_.begin() + index, TIntComItem{ComPtr<IUnknown>(item), value});
  Changed();
  return index;
}

void TIntegerComList::AddIntegers(const TIntegerComList& source) {
  // A copy of the entries first, so that adding a list to itself sees its entries as they were.
  std::vector<TIntComItem> entries;
  entries.reserve(static_cast<std::size_t>(source.GetCount()));
  for (int i = 0; i < source.GetCount(); ++i) entries.push_back({source.GetObject(i), source.Get(i)});
  WithinUpdate([&] {
    for (const TIntComItem& e : entries) AddObject(e.Value, e.Interface.Get());
  });
}

void TIntegerComList::Clear() {
  Changing();
  {
    std::vector<TIntComItem> released;
    released.swap(items_);
  }
  Changed();
}

void TIntegerComList::Delete(int index) {
  Changing();
  CheckIndex(index);
  {
    TIntComItem released = std::move(items_[index]);
    items_.erase(items_.begin() + index);
  }
  Changed();
}

void TIntegerComList::Exchange(int index1, int index2) {
  Changing();
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[index1], items_[index2]);
  Changed();
}

int TIntegerComList::IndexOf(std::int32_t value) const {
  if (sorted_) {
    int index = 0;
    return Find(value, index) ? index : -1;
  }
  for (int i = 0; i < GetCount(); ++i)
    if (items_[i].Value == value) return i;
  return -1;
}

void TIntegerComList::Insert(int index, std::int32_t value) {
  ChangingUnsorted("Insert");
  if (index < 0 || index > GetCount()) IndexError(index);
  items_.insert(items_.begin() + index, TIntComItem{nullptr, value});
  Changed();
}

void TIntegerComList::InsertObject(int index, std::int32_t value, IUnknown* item) {
  Insert(index, value);
  PutObject(index, item);
}

void TIntegerComList::Move(int cur_index, int new_index) {
  if (!CheckMove(cur_index, new_index)) return;
  const ComPtr<IUnknown> item = items_[cur_index].Interface;  // keeps the object alive meanwhile
  const std::int32_t value = items_[cur_index].Value;
  Delete(cur_index);
  InsertObject(new_index, value, item.Get());
}

bool TIntegerComList::Find(std::int32_t value, int& index) const { return FindEx(value, index, nullptr); }

bool TIntegerComList::FindEx(std::int32_t value, int& index, IUnknown* item) const {
  const TIntComItem probe{ComPtr<IUnknown>(item), value};
  return SortedFind(
      GetCount(), duplicates_, [&](int i) { return Compare(items_[i], probe); }, index);
}

void TIntegerComList::QuickSort(int low, int high) {
  integer_list_detail::QuickSort(
      low, high, [&](int i) { return items_[i]; },
      [&](int i, const TIntComItem& pivot) { return Compare(items_[i], pivot); },
      [&](int i, int j) { std::swap(items_[i], items_[j]); });
}

void TIntegerComList::Assign(const TObject& source) { AssignList<TIntegerComList>(source); }

int TIntegerComList::IndexOfInterface(IUnknown* item) const {
  for (int i = 0; i < GetCount(); ++i)
    if (SameObject(items_[i].Interface.Get(), item)) return i;
  return -1;
}

}  // namespace qv
