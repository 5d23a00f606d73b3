#pragma once
// Named counters of the database test utility: a list sorted by name (names compared without
// regard to case) that scripts increase, decrease, set and read, shown live in the counters
// window when one is attached, and handed between script processes as a counters token.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/variant.h"

namespace qv::qvidbutil {

struct TCounterItem {
  std::string name;
  std::int32_t count = 0;
  // The window row that shows the counter; null while none does.
  void* row = nullptr;
};

// What shows a counter list: told of every added or removed counter (rebuild all rows and link
// them) and of each changed count (rewrite the linked row).
class ICounterView {
public:
  virtual void CountersChanged() = 0;
  virtual void CountChanged(TCounterItem& item) = 0;

protected:
  ~ICounterView() = default;
};

class TCounterList {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  TCounterItem& Items(int index) { return items_.at(static_cast<std::size_t>(index)); }
  const TCounterItem& Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  // The counter of `name`; null when there is none.
  TCounterItem* Find(const std::string& name);

  // Adds `delta` to the counter of `name`, making it (from 0) when missing.
  void Add(const std::string& name, std::int32_t delta);
  // Sets the counter of `name`, making it when missing.
  void Set(const std::string& name, std::int32_t count);
  // The count of `name`; 0 for a name not in the list (none is made).
  std::int32_t Get(const std::string& name) const;
  void Clear();

  // The counters token: a [0..1, 0..N-1] array of names and counts in list order.
  Variant Token() const;
  // Adds the counts of a counters token; raises for a value that is no two-dimensional array.
  void Merge(const Variant& token);

  void SetView(ICounterView* view) { view_ = view; }
  ICounterView* View() const { return view_; }
  // Unlinks every counter from its row (the window that showed them goes away).
  void UnlinkRows();

private:
  TCounterItem& Insert(const std::string& name, std::int32_t count);

  std::vector<TCounterItem> items_;
  ICounterView* view_ = nullptr;
};

}  // namespace qv::qvidbutil
