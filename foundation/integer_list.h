#pragma once
// TIntegerList: the program's ordered list of 32-bit integers, each entry carrying one object
// reference beside it (null when none was given). The integer counterpart of TStringList:
//
// - Sorted: the list is kept in ascending order of Compare; Add puts a value in its place and
//   the Duplicates rule decides about a value already present (dupIgnore: nothing is stored
//   and the index of the entry present is returned; dupAccept: the new entry goes in front of
//   the equal ones; dupError: EListError, nothing changed). Put, Insert and Move are refused.
// - OwnsObjects: Delete, Clear and destruction delete the entries' objects. PutObject never
//   deletes the object it replaces, and an object that AddObject does not store stays the
//   caller's. Objects are never copied: Assign and AddIntegers share them with the source,
//   so only one of two lists holding the same objects may own them.
// - Notifications: every change fires OnChanging before and OnChange after it, except inside
//   BeginUpdate / EndUpdate, where the outermost pair fires one OnChanging (at BeginUpdate)
//   and one OnChange (at EndUpdate). Operations that change nothing notify nothing.
//
// Subclasses may order entries differently by overriding Compare, which sees each entry's
// object and integer. The destructor calls TIntegerList::Clear (a subclass that overrides
// Clear and needs it at destruction calls it from its own destructor).
//
// Errors: an index outside the entries raises EListError "List index out of bounds (%d)".

#include <cstdint>
#include <vector>

#include "foundation/integer_list_core.h"
#include "platform/rtl/object.h"

namespace qv {

// One entry as Compare sees it.
struct TIntegerEntry {
  TObject* Object = nullptr;
  std::int32_t Value = 0;
};

class TIntegerList : public TIntegerListCore {
public:
  // Unsorted, objects not owned, duplicates ignored, no handlers.
  TIntegerList() = default;
  // Clears the list (notifying like any Clear), then drops the handlers.
  ~TIntegerList() override;

  // The integer of entry `index`.
  virtual std::int32_t Get(int index) const;
  // The number of entries.
  int GetCount() const override { return static_cast<int>(values_.size()); }
  // The object of entry `index` (null when it has none).
  virtual TObject* GetObject(int index) const;
  // Replaces the integer of entry `index`; EListError on a sorted list (after OnChanging).
  virtual void Put(int index, std::int32_t value);
  // Replaces the object of entry `index`; the previous object is not deleted.
  virtual void PutObject(int index, TObject* object);

  // Adds the value (with no object); returns its index. See the class comment for the
  // sorted case and its duplicates rule.
  virtual int Add(std::int32_t value);
  // Adds the value with an object; returns its index, the index of the equal entry when a
  // sorted list ignores the duplicate (the object is then not taken).
  virtual int AddObject(std::int32_t value, TObject* object);
  // Adds every entry of `source` in index order with AddObject, inside one update.
  virtual void AddIntegers(const TIntegerList& source);
  // Removes every entry (deleting owned objects).
  void Clear() override;
  // Removes entry `index` (deleting its object when owned).
  virtual void Delete(int index);
  // Swaps two entries, integer and object.
  virtual void Exchange(int index1, int index2);
  // The first index holding `value`, -1 when none (by binary search when sorted).
  virtual int IndexOf(std::int32_t value) const;
  // Inserts the value with no object at `index` (0..Count); EListError on a sorted list.
  virtual void Insert(int index, std::int32_t value);
  // Moves entry cur_index, integer and object, so that it ends up at new_index. Refused on a
  // sorted list (EListError after OnChanging) and for an index outside the entries, in both
  // cases before anything changed.
  virtual void Move(int cur_index, int new_index);
  // Binary search of a sorted list: whether the value is present, with `index` set to the
  // first equal entry (duplicates accepted) or an equal entry, else to the insertion point.
  virtual bool Find(std::int32_t value, int& index) const;

  // Replaces the entries by those of another TIntegerList (or subclass), inside one update;
  // Sorted, Duplicates and OwnsObjects stay as they are. Any other source raises
  // EConvertError "Cannot assign a <source class> to a <this class>".
  virtual void Assign(const TObject& source);

  // The first index whose object is that very reference, -1 when none.
  int IndexOfObject(const TObject* object) const;
  // Insert(index, value), then PutObject(index, object).
  void InsertObject(int index, std::int32_t value, TObject* object);
  // The binary-search core: the probe is (object, value), compared with Compare.
  bool FindEx(std::int32_t value, int& index, TObject* object) const;
  // Sorts entries low..high in place by Compare, without notifications.
  void QuickSort(int low, int high) override;

  // The indexed properties over Get and GetObject (Count is the core's).
  std::int32_t Integers(int index) const { return Get(index); }
  TObject* Objects(int index) const { return GetObject(index); }

  // Whether Delete, Clear and destruction delete the entries' objects.
  bool OwnsObjects() const { return owns_objects_; }
  void SetOwnsObjects(bool owns) { owns_objects_ = owns; }

protected:
  // The order of two entries: here a true signed comparison of their integers.
  virtual int Compare(const TIntegerEntry& a, const TIntegerEntry& b) const;

private:
  TObject* ObjectAt(int index) const { return objects_.empty() ? nullptr : objects_[index]; }
  void SetObjectAt(int index, TObject* object);
  void InsertEntry(int index, std::int32_t value, TObject* object);
  void EraseEntry(int index);
  TIntegerEntry EntryAt(int index) const { return {ObjectAt(index), values_[index]}; }
  void DeleteOwnedObjects(std::vector<TObject*>& objects);

  std::vector<std::int32_t> values_;
  // Parallel to values_, or empty while no entry has an object: lists of plain keys then move
  // only their integers.
  std::vector<TObject*> objects_;
  bool owns_objects_ = false;
};

}  // namespace qv
