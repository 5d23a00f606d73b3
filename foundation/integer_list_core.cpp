/*
 * Handles notifications, nested updates, the sorted setting and the list errors, while the derived
 * list supplies storage and ordering through GetCount, Clear and QuickSort. Changing and Changed
 * reach the handlers only while the update count is zero, which is why BeginUpdate and EndUpdate
 * are careful about when they alter it.
 */
#include "foundation/integer_list_core.h"

#include <cassert>
#include <string>

#include "foundation/trace_service.h"
#include "platform/rtl/exceptions.h"

namespace qv {

namespace integer_list_detail {

void IndexError(int index) { throw EListError("List index out of bounds (" + std::to_string(index) + ")"); }

void DuplicateError(const std::type_info& list_type, std::int32_t value) {
  throw EListError(ClassNameOf(list_type) + ".AddObject: duplicate value " + std::to_string(value) +
                   " refused, the list does not allow duplicates");
}

void SortedError(const std::type_info& list_type, const char* operation) {
  throw EListError(ClassNameOf(list_type) + "." + operation + ": operation not allowed on a sorted list");
}

void AssignError(const std::type_info& source_type, const std::type_info& target_type) {
  throw EConvertError("Cannot assign a " + ClassNameOf(source_type) + " to a " + ClassNameOf(target_type));
}

}  // namespace integer_list_detail

void TIntegerListCore::Changed() {
  if (update_count_ == 0 && on_change_) on_change_(this);
}

void TIntegerListCore::Changing() {
  if (update_count_ == 0 && on_changing_) on_changing_(this);
}

void TIntegerListCore::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

void TIntegerListCore::CheckIndex(int index) const {
  if (index < 0 || index >= GetCount()) integer_list_detail::IndexError(index);
}

void TIntegerListCore::ChangingUnsorted(const char* operation) {
  Changing();
  if (sorted_) integer_list_detail::SortedError(typeid(*this), operation);
}

bool TIntegerListCore::CheckMove(int cur_index, int new_index) {
  if (cur_index == new_index) return false;
  CheckIndex(cur_index);
  CheckIndex(new_index);
  // Only a sorted list gets here, so an allowed move does not fire an extra OnChanging before its
  // own steps notify.
  if (sorted_) ChangingUnsorted("Move");
  return true;
}

void TIntegerListCore::DropHandlers() {
  on_change_ = nullptr;
  on_changing_ = nullptr;
}

void TIntegerListCore::Sort() {
  if (sorted_ || GetCount() < 2) return;
  Changing();
  QuickSort(0, GetCount() - 1);
  Changed();
}

void TIntegerListCore::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  // The flag must still be false here, because Sort returns at once on a sorted list. If sorting
  // throws, the list stays marked unsorted.
  if (sorted) Sort();
  sorted_ = sorted;
}

void TIntegerListCore::BeginUpdate() {
  // Notifies before counting, since Changing is silent once the count is above zero; a handler
  // that throws leaves no update open.
  if (update_count_ == 0) SetUpdateState(true);
  ++update_count_;
}

void TIntegerListCore::EndUpdate() {
  assert(update_count_ > 0 && "EndUpdate without BeginUpdate");
  if (update_count_ == 0) return;
  // Two nested updates count 1, 2, 1, 0, and only the step to 0 lets Changed through.
  --update_count_;
  if (update_count_ == 0) SetUpdateState(false);
}

}  // namespace qv
