#pragma once
// TStringList: the class library's list of texts with objects, sorted or in insertion order.
//
// Comparison is case-insensitive (CompareText) unless CaseSensitive is set (CompareStr).
// A sorted list keeps its entries in that order: Add puts a text in its place and the
// Duplicates rule decides what happens to a text already present; Insert, SetStrings and
// Move are refused ("Operation not allowed on sorted list"), Find and IndexOf search by
// halving.
//
// Objects: with OwnsObjects the list deletes an entry's object when the entry is deleted,
// on Clear and when the list is destroyed; each owned object must then be held by one
// entry of one owning list only. SetObjects never deletes the object it replaces. An
// object that a sorted Add does not store (a duplicate ignored or refused) stays the
// caller's; the unique_ptr overload of AddObject frees it instead.
//
// Events: OnChanging fires before and OnChange after every change, but only outside an
// update: BeginUpdate at the outermost level fires OnChanging once and the matching
// EndUpdate fires OnChange once, whatever happened in between.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/strings.h"

namespace qv {

// What a sorted Add does with a text that is already present.
enum TDuplicates {
  dupIgnore,  // nothing is stored; the index of the entry present is returned
  dupAccept,  // stored in front of the equal entries
  dupError,   // EStringListError "String list does not allow duplicates"
};

class TStringList : public TStrings {
public:
  // <0, 0, >0 as entry index1 sorts before, with or after entry index2.
  using TStringListSortCompare = std::function<int(const TStringList& list, int index1, int index2)>;

  TStringList() = default;
  explicit TStringList(bool owns_objects) : owns_objects_(owns_objects) {}
  // Deletes the objects when the list owns them; fires no event.
  ~TStringList() override;

  int Count() const override { return static_cast<int>(items_.size()); }
  using TStrings::AddObject;
  int Add(const std::string& s) override;
  int AddObject(const std::string& s, TObject* object) override;
  // Adds an object to a list that owns its objects (EInvalidOperation otherwise); an object
  // that is not stored (an ignored or refused duplicate) is deleted.
  int AddObject(const std::string& s, std::unique_ptr<TObject> object);
  // AddObject taking the text over (the same rules; no descendant overrides AddObject).
  int AddObject(std::string&& s, TObject* object);
  // Room for `count` entries without growing again.
  void SetCapacity(int count) { items_.reserve(static_cast<std::size_t>(count < 0 ? 0 : count)); }
  void Insert(int index, const std::string& s) override;
  void InsertObject(int index, const std::string& s, TObject* object) override;
  void Delete(int index) override;
  void Clear() override;
  void Exchange(int index1, int index2) override;
  void Move(int cur_index, int new_index) override;
  int IndexOf(const std::string& s) const override;
  // On a sorted list an existing entry is replaced by deleting it and adding the new text.
  void SetValues(const std::string& name, const std::string& value) override;

  // Searches a sorted list by halving. True when s is present; `index` is then its
  // position (the first of the equal entries when duplicates are accepted), otherwise the
  // position where s would be inserted.
  bool Find(const std::string& s, int& index) const;
  // Sorts an unsorted list with CompareStrings; a sorted list is already in order. Entries
  // already in strictly ascending order are left as they are without sorting.
  void Sort();
  // Sorts an unsorted list with `compare`; does nothing on a sorted list.
  void CustomSort(const TStringListSortCompare& compare);

  bool Sorted() const { return sorted_; }
  // Switching on sorts the entries.
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  // Applies to later additions only; entries already present stay.
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
  bool CaseSensitive() const { return case_sensitive_; }
  // A sorted list is sorted again under the new comparison.
  void SetCaseSensitive(bool case_sensitive);
  bool OwnsObjects() const { return owns_objects_; }
  void SetOwnsObjects(bool owns_objects) { owns_objects_ = owns_objects; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  std::string Get(int index) const override;
  void Put(int index, const std::string& s) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* object) override;
  void SetUpdateState(bool updating) override;
  int CompareStrings(std::string_view a, std::string_view b) const override;
  // Fire OnChange / OnChanging unless an update is open.
  virtual void Changed();
  virtual void Changing();

private:
  struct Item {
    std::string text;
    TObject* object = nullptr;
  };

  void CheckIndex(int index, int limit) const;
  [[noreturn]] static void SortedListError();
  void InsertItem(int index, std::string s, TObject* object);
  void QuickSort(int left, int right, const TStringListSortCompare& compare);

  std::vector<Item> items_;
  bool sorted_ = false;
  bool case_sensitive_ = false;
  bool owns_objects_ = false;
  TDuplicates duplicates_ = dupIgnore;
};

// The order in which a list comparing by CompareText sorts `texts`: indexes into `texts`,
// equal texts in their given order. Entries appended to an unsorted list in this order need
// no sorting when the list is then switched to sorted (unless some texts are equal).
std::vector<std::size_t> CompareTextOrder(const std::vector<std::string>& texts);
std::vector<std::size_t> CompareTextOrder(const std::vector<std::string_view>& texts);

}  // namespace qv
