#pragma once
// Lists of interface references that hold one counted reference per stored interface, from
// the moment it is stored until its entry is removed or the list is destroyed. Identity is
// that of the object: two interfaces of one object are the same entry for IndexOf, compared
// through their IUnknown.
//
// - TComList: a plain positional list (the script host's list of loaded type libraries,
//   the registry of script environments).
// - TIntegerComList: TIntegerList (integer_list.h) with an interface in place of each
//   entry's object: the same sorted insertion, duplicates rules, search, sort, batched
//   notifications and errors. Readers get their own counted copy of an entry's interface.

#include <cstdint>
#include <vector>

#include "foundation/integer_list_core.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/rtl/object.h"
#include "platform/rtl/string_list.h"

namespace qv {

class TComList : public TObject {
public:
  TComList() = default;
  // Gives back every entry's reference.
  ~TComList() override;

  // Appends the interface (null allowed) and takes one reference on it; returns its index.
  int Add(IUnknown* item);
  // Removes the first entry that is the same object as `item`, giving its reference back;
  // nothing when there is none.
  void Remove(IUnknown* item);
  // Removes entry `index`, giving its reference back.
  void Delete(int index);
  // Removes every entry, giving each reference back.
  void Clear();
  // The first index whose entry is the same object as `item` (IUnknown identity), -1 when none.
  int IndexOf(IUnknown* item) const;
  // A counted copy of entry `index`'s interface.
  ComPtr<IUnknown> GetItem(int index) const;
  // The number of entries.
  int Count() const { return static_cast<int>(items_.size()); }

private:
  std::vector<ComPtr<IUnknown>> items_;
};

// One entry of TIntegerComList: a counted reference (may be null) and the integer.
struct TIntComItem {
  ComPtr<IUnknown> Interface;
  std::int32_t Value = 0;
};

class TIntegerComList : public TIntegerListCore {
public:
  // Unsorted, duplicates ignored, no handlers.
  TIntegerComList() = default;
  // Gives back every entry's reference without notifying.
  ~TIntegerComList() override;

  // The integer of entry `index`; EListError "List index out of bounds (%d)" outside the entries.
  virtual std::int32_t Get(int index) const;
  // The number of entries.
  int GetCount() const override { return static_cast<int>(items_.size()); }
  // A counted copy of entry `index`'s interface (empty when it has none).
  virtual ComPtr<IUnknown> GetObject(int index) const;
  // Gives entry `index` the new integer, keeping its interface; EListError on a sorted list.
  virtual void Put(int index, std::int32_t value);
  // Replaces entry `index`'s interface: the new one gains a reference, the old one loses one.
  virtual void PutObject(int index, IUnknown* item);

  // Adds the value with no interface; returns its index (see TIntegerList::Add).
  virtual int Add(std::int32_t value);
  // Adds the value with a counted reference to `item`; returns its index. A duplicate that a
  // sorted list ignores takes no reference.
  virtual int AddObject(std::int32_t value, IUnknown* item);
  // AddObject for every entry of `source` in index order, inside one update.
  virtual void AddIntegers(const TIntegerComList& source);
  // Removes every entry, giving each reference back.
  void Clear() override;
  // Removes entry `index`, giving its reference back.
  virtual void Delete(int index);
  // Swaps two entries, integer and interface.
  virtual void Exchange(int index1, int index2);
  // The first index holding `value`, -1 when none (by binary search when sorted).
  virtual int IndexOf(std::int32_t value) const;
  // Inserts the value with no interface at `index` (0..Count); EListError on a sorted list.
  virtual void Insert(int index, std::int32_t value);
  // Moves entry cur_index to new_index. Refused on a sorted list (EListError after
  // OnChanging) and for an index outside the entries, before anything changed.
  virtual void Move(int cur_index, int new_index);
  // Binary search of a sorted list, as TIntegerList::Find.
  virtual bool Find(std::int32_t value, int& index) const;
  // Clear and AddIntegers(source) inside one update for another TIntegerComList; any other
  // source raises EConvertError "Cannot assign a <source class> to a <this class>".
  virtual void Assign(const TObject& source);

  // Insert(index, value), then PutObject(index, item).
  void InsertObject(int index, std::int32_t value, IUnknown* item);
  // The binary-search core with the probe (item, value).
  bool FindEx(std::int32_t value, int& index, IUnknown* item) const;
  // Sorts entries low..high in place by Compare, without notifications.
  void QuickSort(int low, int high) override;
  // The first index whose interface is the same object as `item`, -1 when none.
  int IndexOfInterface(IUnknown* item) const;

  // The indexed properties over Get and GetObject (Count is the core's).
  std::int32_t Integers(int index) const { return Get(index); }
  ComPtr<IUnknown> Objects(int index) const { return GetObject(index); }

protected:
  // The order of two entries: a true signed comparison of their integers.
  virtual int Compare(const TIntComItem& a, const TIntComItem& b) const;

private:
  std::vector<TIntComItem> items_;
};

}  // namespace qv
