/*
 * Stores integers and optional object references in two parallel vectors, where an empty object
 * vector means that no entry has an object. A change such as Put, Delete or Exchange announces
 * itself through the core, checks its indexes, edits the storage and then reports completion, so a
 * refused call can fire OnChanging without OnChange. Move and InsertObject are built from these
 * operations. AddObject takes the insertion point of a sorted list from FindEx.
 */
#include "foundation/integer_list.h"

#include "foundation/trace_service.h"
#include "platform/rtl/exceptions.h"

namespace qv {

using namespace integer_list_detail;

TIntegerList::~TIntegerList() {
  // A handler that fails must not stop the list from freeing what it owns.
  IgnoreFailure("a change handler that fails must not stop the list from freeing what it owns",
                [&] { TIntegerList::Clear(); });
  DropHandlers();
  // If OnChanging throws, Clear stops before emptying anything, so the owned objects are still
  // here and are deleted now, with no handler left to call.
  std::vector<TObject*> objects;
  objects.swap(objects_);
  if (owns_objects_) DeleteOwnedObjects(objects);
}

void TIntegerList::SetObjectAt(int index, TObject* object) {
  if (objects_.empty()) {
    // Storing null in a list without objects allocates nothing; the first real object creates a
    // null slot for every value.
    if (!object) return;
    objects_.assign(values_.size(), nullptr);
  }
  objects_[index] = object;
}

void TIntegerList::InsertEntry(int index, std::int32_t value, TObject* object) {
  if (objects_.empty() && !object) {
    values_.insert(values_.begin() + index, value);
    return;
  }
  // The object goes in first and comes out again when the value cannot follow, so that
  // running out of memory leaves the two lists parallel.
  if (objects_.empty()) objects_.assign(values_.size(), nullptr);
  // With three values and no objects, an object inserted at 1 makes this null, object, null, null
  // before values_ grows to four.
  objects_.insert(objects_.begin() + index, object);
  try {
    values_.insert(values_.begin() + index, value);
  } catch (...) {
    objects_.erase(objects_.begin() + index);
    throw;
  }
}

void TIntegerList::EraseEntry(int index) {
  values_.erase(values_.begin() + index);
  if (!objects_.empty()) objects_.erase(objects_.begin() + index);
}

void TIntegerList::DeleteOwnedObjects(std::vector<TObject*>& objects) {
  // Each slot is deleted separately, so an owning list must not hold the same object in two
  // entries.
  for (TObject* object : objects) delete object;
  objects.clear();
}

int TIntegerList::Compare(const TIntegerEntry& a, const TIntegerEntry& b) const {
  return CompareIntegers(a.Value, b.Value);
}

std::int32_t TIntegerList::Get(int index) const {
  CheckIndex(index);
  return values_[index];
}

TObject* TIntegerList::GetObject(int index) const {
  CheckIndex(index);
  return ObjectAt(index);
}

void TIntegerList::Put(int index, std::int32_t value) {
  ChangingUnsorted("Put");
  CheckIndex(index);
  values_[index] = value;
  Changed();
}

void TIntegerList::PutObject(int index, TObject* object) {
  Changing();
  CheckIndex(index);
  SetObjectAt(index, object);
  Changed();
}

int TIntegerList::Add(std::int32_t value) { return AddObject(value, nullptr); }

int TIntegerList::AddObject(std::int32_t value, TObject* object) {
  // An unsorted list appends at this index; on a sorted one FindEx overwrites it. With dupAccept,
  // adding 5 to 3, 5, 5 finds index 1 and inserts there. An ignored or refused duplicate leaves
  // before Changing, so nothing is notified.
  int index = GetCount();
  if (sorted_ && FindEx(value, index, object)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) DuplicateError(typeid(*this), value);
  }
  Changing();
  InsertEntry(index, value, object);
  Changed();
  return index;
}

void TIntegerList::AddIntegers(const TIntegerList& source) {
  // A copy of the entries first, so that adding a list to itself sees its entries as they were.
  std::vector<TIntegerEntry> entries;
  entries.reserve(static_cast<std::size_t>(source.GetCount()));
  for (int i = 0; i < source.GetCount(); ++i) entries.push_back({source.GetObject(i), source.Get(i)});
  // If an entry is refused part way, those already added stay, and the update is still closed.
  WithinUpdate([&] {
    for (const TIntegerEntry& e : entries) AddObject(e.Value, e.Object);
  });
}

void TIntegerList::Clear() {
  Changing();
  std::vector<TObject*> objects;
  // Both vectors are emptied before any object is deleted, so a destructor that looks at the list
  // finds no dying entries.
  objects.swap(objects_);
  values_.clear();
  if (owns_objects_) DeleteOwnedObjects(objects);
  Changed();
}

void TIntegerList::Delete(int index) {
  Changing();
  CheckIndex(index);
  TObject* object = ObjectAt(index);
  EraseEntry(index);
  if (owns_objects_) delete object;
  Changed();
}

void TIntegerList::Exchange(int index1, int index2) {
  Changing();
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(values_[index1], values_[index2]);
  if (!objects_.empty()) std::swap(objects_[index1], objects_[index2]);
  Changed();
}

int TIntegerList::IndexOf(std::int32_t value) const {
  if (sorted_) {
    int index = 0;
    return Find(value, index) ? index : -1;
  }
  for (int i = 0; i < GetCount(); ++i)
    if (values_[i] == value) return i;
  return -1;
}

void TIntegerList::Insert(int index, std::int32_t value) {
  ChangingUnsorted("Insert");
  if (index < 0 || index > GetCount()) IndexError(index);
  InsertEntry(index, value, nullptr);
  Changed();
}

void TIntegerList::InsertObject(int index, std::int32_t value, TObject* object) {
  // On a sorted list this throws before the object is stored, so the object stays with the caller.
  Insert(index, value);
  PutObject(index, object);
}

void TIntegerList::Move(int cur_index, int new_index) {
  if (!CheckMove(cur_index, new_index)) return;
  const std::int32_t value = values_[cur_index];
  TObject* object = ObjectAt(cur_index);
  PutObject(cur_index, nullptr);  // so that an owned object survives the Delete
  // new_index counts positions after the removal: moving 0 to 2 in 10, 20, 30, 40 leaves 20, 30,
  // 40, then gives 20, 30, 10, 40.
  Delete(cur_index);
  InsertObject(new_index, value, object);
}

bool TIntegerList::Find(std::int32_t value, int& index) const { return FindEx(value, index, nullptr); }

bool TIntegerList::FindEx(std::int32_t value, int& index, TObject* object) const {
  // A list of this very class orders by integer only: searched without the virtual call.
  if (typeid(*this) == typeid(TIntegerList)) {
    return SortedFind(
        GetCount(), duplicates_, [&](int i) { return CompareIntegers(values_[i], value); }, index);
  }
  // A subclass may order by object too, so its Compare must cope with the null object that Find
  // passes here.
  const TIntegerEntry probe{object, value};
  return SortedFind(
      GetCount(), duplicates_, [&](int i) { return Compare(EntryAt(i), probe); }, index);
}

void TIntegerList::QuickSort(int low, int high) {
  integer_list_detail::QuickSort(
      low, high, [&](int i) { return EntryAt(i); },
      [&](int i, const TIntegerEntry& pivot) { return Compare(EntryAt(i), pivot); },
      [&](int i, int j) {
        std::swap(values_[i], values_[j]);
        if (!objects_.empty()) std::swap(objects_[i], objects_[j]);
      });
}

void TIntegerList::Assign(const TObject& source) { AssignList<TIntegerList>(source); }

int TIntegerList::IndexOfObject(const TObject* object) const {
  // Searching for null gives the first entry without an object.
  for (int i = 0; i < GetCount(); ++i)
    if (ObjectAt(i) == object) return i;
  return -1;
}

}  // namespace qv
