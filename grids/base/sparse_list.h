#pragma once
// Sparse containers of the grids: a two-level pointer array whose sections exist only where an
// index was written, a list of pointers on top of it, and a list of texts with objects that
// the string grid keeps per row. None of them owns what its pointers point to, except the
// string list, which owns its items (a text and an object reference each; the object itself is
// not owned).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"
#include "platform/rtl/strings.h"

namespace qv {

// Sections of 16 (small) or 256 (large) pointers.
enum class TSPAQuantum { SPASmall, SPALarge };

// Called for every item present, in ascending index order; a non-zero answer stops the walk.
using TSPAApply = std::function<int(int index, void* item)>;

class TSparsePointerArray {
public:
  explicit TSparsePointerArray(TSPAQuantum quantum);
  ~TSparsePointerArray();
  TSparsePointerArray(const TSparsePointerArray&) = delete;
  TSparsePointerArray& operator=(const TSparsePointerArray&) = delete;

  // The item at `index`, null where nothing was stored (a negative index included). A repeated
  // read of the same index is answered from a one-entry cache.
  void* GetAt(int index) const;
  // The slot of `index`, creating its section (zero-filled) and raising the high bound to it.
  // Raises EListError "List index out of bounds (%d)" for a negative index or one beyond the
  // largest index the directory can address (65,535 sections).
  void** MakeAt(int index);
  // Stores `item`; a null item into an empty slot changes nothing. Storing null recomputes the
  // high bound.
  void PutAt(int index, void* item);
  // Calls `apply` for every non-null item in ascending index order; the first non-zero answer
  // stops the walk and is returned, 0 when every call answered 0.
  int ForAll(const TSPAApply& apply) const;

  // Highest index that holds an item, -1 when empty.
  int HighBound() const { return high_bound_; }
  // Number of directory entries and whether entry `slot` has a section.
  int SlotsInDirectory() const { return static_cast<int>(directory_.size()); }
  bool HasSection(int slot) const;
  // The largest index this array can address.
  int MaxIndex() const;

private:
  void RecomputeHighBound();

  std::vector<std::unique_ptr<void*[]>> directory_;
  std::uint16_t index_mask_;
  std::uint16_t sec_shift_;
  std::uint16_t section_size_;
  int high_bound_ = -1;
  mutable int cached_index_ = -1;
  mutable void* cached_item_ = nullptr;
};

// A list of pointers without an upper bound but the array's index limit; Count is one above
// the highest index in use.
class TSparseList : public TObject {
public:
  explicit TSparseList(TSPAQuantum quantum);
  ~TSparseList() override;

  int Count() const { return count_; }
  // Raises through Error for a negative index; null where nothing is stored.
  void* Items(int index) const;
  // Raises through Error for a negative index; Count follows the highest item (storing null at
  // the top shrinks it).
  void SetItems(int index, void* item);
  // Shifts the items from `index` up by one and stores `item` there.
  void Insert(int index, void* item);
  // Shifts the items above `index` down by one; an index outside 0..Count-1 is ignored.
  void Delete(int index);
  void Exchange(int index1, int index2);
  void Move(int cur_index, int new_index);
  // Forgets every item (the items themselves are the owner's business).
  void Clear();
  int ForAll(const TSPAApply& apply) const { return list_->ForAll(apply); }
  const TSparsePointerArray& Array() const { return *list_; }

protected:
  // Raises EListError "List index out of bounds (%d)" with `index`.
  [[noreturn]] virtual void Error(int index) const;

private:
  void Put(int index, void* item);

  TSPAQuantum quantum_;
  std::unique_ptr<TSparsePointerArray> list_;
  int count_ = 0;
};

QV_DECLARE_EXCEPTION(EStringSparseListError, Exception);

// A text list whose entries exist only where a text or an object was stored.
class TStringSparseList : public TStrings {
public:
  explicit TStringSparseList(TSPAQuantum quantum);
  ~TStringSparseList() override;

  int Count() const override { return list_.Count(); }
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Exchange(int index1, int index2) override;
  // Moves the entry within the sparse list, so that an empty entry stays empty.
  void Move(int cur_index, int new_index) override;
  void Clear() override;
  // Walks the present entries in ascending index order (text and object).
  void ForAll(const std::function<void(int index, const std::string& text, TObject* object)>& apply) const;

  TNotifyEvent OnChange;

protected:
  std::string Get(int index) const override;
  TObject* GetObject(int index) const override;
  void Put(int index, const std::string& s) override;
  void PutObject(int index, TObject* object) override;
  // Fires OnChange.
  virtual void Changed();
  // Raises EStringSparseListError "PutObject to undefined item".
  [[noreturn]] virtual void Error();

private:
  struct TStrItem {
    std::string FString;
    TObject* FObject = nullptr;
  };
  TStrItem* Item(int index) const { return static_cast<TStrItem*>(list_.Items(index)); }

  TSparseList list_;
};

}  // namespace qv
