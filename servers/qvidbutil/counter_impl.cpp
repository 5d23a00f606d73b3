#include "servers/qvidbutil/counter_impl.h"

#include <algorithm>

#include "platform/com/safearray.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv::qvidbutil {

namespace {

bool NameBefore(const TCounterItem& item, const std::string& name) { return CompareText(item.name, name) < 0; }

}  // namespace

TCounterItem* TCounterList::Find(const std::string& name) {
  auto it = std::lower_bound(items_.begin(), items_.end(), name, NameBefore);
  return it != items_.end() && SameText(it->name, name) ? &*it : nullptr;
}

std::int32_t TCounterList::Get(const std::string& name) const {
  auto it = std::lower_bound(items_.begin(), items_.end(), name, NameBefore);
  return it != items_.end() && SameText(it->name, name) ? it->count : 0;
}

TCounterItem& TCounterList::Insert(const std::string& name, std::int32_t count) {
  auto it = std::lower_bound(items_.begin(), items_.end(), name, NameBefore);
  it = items_.insert(it, TCounterItem{name, count, nullptr});
  const std::ptrdiff_t index = it - items_.begin();
  if (view_) view_->CountersChanged();
  return items_[static_cast<std::size_t>(index)];
}

void TCounterList::Add(const std::string& name, std::int32_t delta) {
  if (TCounterItem* item = Find(name)) {
    // Counts wrap as 32-bit integers do rather than overflow.
    item->count =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(item->count) + static_cast<std::uint32_t>(delta));
    if (view_) view_->CountChanged(*item);
    return;
  }
  Insert(name, delta);
}

void TCounterList::Set(const std::string& name, std::int32_t count) {
  if (TCounterItem* item = Find(name)) {
    item->count = count;
    if (view_) view_->CountChanged(*item);
    return;
  }
  Insert(name, count);
}

void TCounterList::Clear() {
  if (items_.empty()) return;
  items_.clear();
  if (view_) view_->CountersChanged();
}

void TCounterList::UnlinkRows() {
  for (TCounterItem& item : items_) item.row = nullptr;
}

Variant TCounterList::Token() const {
  // An array of no counters still has its two dimensions; the second is empty.
  auto array =
      SafeArray::Create(VT_VARIANT, {SAFEARRAYBOUND{2, 0}, SAFEARRAYBOUND{static_cast<ULONG>(items_.size()), 0}});
  for (std::size_t i = 0; i < items_.size(); ++i) {
    array->Put({0, static_cast<LONG>(i)}, Variant(items_[i].name));
    array->Put({1, static_cast<LONG>(i)}, Variant(items_[i].count));
  }
  return Variant::FromArray(std::move(array));
}

void TCounterList::Merge(const Variant& token) {
  const Variant& value = token.Deref();
  if (!value.IsArray() || !value.parray() || value.parray()->Dims() != 2)
    throw Exception("The counters token is not a two-dimensional array of names and counts.");
  const SafeArray& array = *value.parray();
  const LONG first = array.LBound(1);
  for (LONG j = array.LBound(2); j <= array.UBound(2); ++j)
    Add(array.Get({first, j}).ToString(), array.Get({first + 1, j}).ToInt());
}

}  // namespace qv::qvidbutil
