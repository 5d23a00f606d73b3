#include "platform/dbengine/dataset.h"

#include <algorithm>

#include "platform/com/safearray.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/field_values.h"
#include "platform/rtl/exceptions.h"

namespace qv {

namespace {

void Notify(const TNotifyEvent& event, TObject* sender) {
  if (event) event(sender);
}

}  // namespace

bool SameFieldValue(const Variant& a, const Variant& b) {
  bool a_null = a.IsNull() || a.IsEmpty();
  bool b_null = b.IsNull() || b.IsEmpty();
  if (a_null || b_null) return a_null && b_null;
  if (a.vt() != b.vt()) return false;
  switch (a.vt()) {
    case VT_BSTR:
    case VT_STRING: return a.StrView() == b.StrView();
    case VT_I2: return a.iVal() == b.iVal();
    case VT_I4: return a.lVal() == b.lVal();
    case VT_I8: return a.llVal() == b.llVal();
    case VT_R8: return a.dblVal() == b.dblVal();
    case VT_CY: return a.cyVal().int64 == b.cyVal().int64;
    case VT_DATE: return a.date() == b.date();
    case VT_BOOL: return a.boolVal() == b.boolVal();
    case VT_ARRAY | VT_UI1: {
      std::string_view x, y;
      return VariantBytes(a, x) && VariantBytes(b, y) && x == y;
    }
    default: return a.ToString() == b.ToString();
  }
}

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() = default;

void TDataSet::SetActive(bool active) {
  if (active)
    Open();
  else
    Close();
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset", Name());
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset", Name());
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) Post();
}

void TDataSet::DoBeforeOpen() { Notify(BeforeOpen, this); }
void TDataSet::DoAfterOpen() { Notify(AfterOpen, this); }
void TDataSet::DoBeforeClose() { Notify(BeforeClose, this); }
void TDataSet::DoAfterClose() { Notify(AfterClose, this); }

void TDataSet::DoApplyUpdates(const std::vector<TRecordUpdate>&) {
  DatabaseError("Cannot modify a read-only dataset", Name());
}

void TDataSet::CreateFields() {
  fields_.Clear();
  for (int i = 0; i < field_defs_.Count(); ++i)
    fields_.Add(std::make_unique<TField>(*this, field_defs_[i], i, &active_));
}

void TDataSet::ResetBuffer() {
  std::size_t columns = static_cast<std::size_t>(field_defs_.Count());
  if (keep_all_) {
    records_.clear();
  } else {
    // Two slots at least: the next row is read into a slot other than the current record's.
    std::size_t capacity = unidirectional_ ? 2 : static_cast<std::size_t>(look_back_) + 2;
    records_.resize(capacity);
    for (TRecord& r : records_) {
      r.values.resize(columns);
      r.old_values.clear();
      r.status = usUnmodified;
    }
  }
  head_ = 0;
  count_ = 0;
  cur_ = 0;
  base_ = 1;
  fetched_all_ = false;
  deleted_.clear();
  active_ = nullptr;
}

bool TDataSet::FetchNext() {
  if (fetched_all_) return false;
  if (keep_all_) {
    TRecord record;
    record.values.resize(static_cast<std::size_t>(field_defs_.Count()));
    if (!FetchRecord(record.values.data())) {
      fetched_all_ = true;
      return false;
    }
    record.id = next_id_++;
    records_.push_back(std::move(record));
    ++count_;
    return true;
  }
  std::size_t capacity = records_.size();
  bool full = static_cast<std::size_t>(count_) == capacity;
  TRecord& slot = full ? records_[head_] : Rec(count_);
  if (!FetchRecord(slot.values.data())) {
    fetched_all_ = true;
    return false;
  }
  if (full) {
    head_ = head_ + 1 == capacity ? 0 : head_ + 1;
    ++base_;
    if (cur_ > 0) --cur_;
  } else {
    ++count_;
  }
  slot.id = base_ + count_ - 1;
  return true;
}

void TDataSet::SetCurrent(std::int64_t index) {
  cur_ = index;
  if (state_ == dsEdit || state_ == dsInsert)
    active_ = edit_buffer_.data();
  else
    active_ = count_ ? Rec(cur_).values.data() : nullptr;
}

void TDataSet::Open() {
  if (Active()) return;
  DoBeforeOpen();
  try {
    OpenCursor(false);
    CreateFields();
    keep_all_ = IsLive();
    ResetBuffer();
    state_ = dsBrowse;
    FetchNext();
    SetCurrent(0);
    bof_ = true;
    eof_ = count_ == 0;
  } catch (...) {
    state_ = dsInactive;
    active_ = nullptr;
    fields_.Clear();
    records_.clear();
    IgnoreFailure("the open's own failure is the one to report", [&] { CloseCursor(); });
    throw;
  }
  DoAfterOpen();
}

void TDataSet::Close() {
  if (!Active()) return;
  DoBeforeClose();
  state_ = dsInactive;
  active_ = nullptr;
  edit_buffer_.clear();
  fields_.Clear();
  records_.clear();
  deleted_.clear();
  count_ = 0;
  eof_ = bof_ = true;
  CloseCursor();
  DoAfterClose();
}

void TDataSet::InitFieldDefs() {
  if (Active()) return;
  try {
    OpenCursor(true);
  } catch (...) {
    IgnoreFailure("the open's own failure is the one to report", [&] { CloseCursor(); });
    throw;
  }
  CloseCursor();
}

void TDataSet::SetUniDirectional(bool value) {
  CheckInactive();
  unidirectional_ = value;
}

void TDataSet::SetLookBack(int records) {
  CheckInactive();
  look_back_ = std::max(0, records);
}

void TDataSet::Reposition(std::int64_t rec_no) {
  if (!RewindCursor()) DatabaseError("Operation not allowed on a unidirectional dataset", Name());
  ResetBuffer();
  while (FetchNext()) {
    cur_ = count_ - 1;
    if (base_ + cur_ >= rec_no) break;
  }
  SetCurrent(count_ ? count_ - 1 : 0);
}

void TDataSet::First() {
  CheckBrowseMode();
  if (count_ && base_ != 1) Reposition(1);
  SetCurrent(0);
  bof_ = true;
  eof_ = count_ == 0;
}

void TDataSet::Next() {
  CheckBrowseMode();
  if (count_ == 0) {
    eof_ = true;
    return;
  }
  bof_ = false;
  if (cur_ + 1 < count_) {
    SetCurrent(cur_ + 1);
    eof_ = false;
    return;
  }
  cur_ = count_ - 1;
  if (FetchNext()) {
    SetCurrent(count_ - 1);
    eof_ = false;
  } else {
    SetCurrent(cur_);
    eof_ = true;
  }
}

void TDataSet::Prior() {
  CheckBrowseMode();
  if (count_ == 0 || RecNo() == 1) {
    bof_ = true;
    return;
  }
  if (unidirectional_) DatabaseError("Operation not allowed on a unidirectional dataset", Name());
  eof_ = false;
  bof_ = false;
  if (cur_ > 0) {
    SetCurrent(cur_ - 1);
    return;
  }
  Reposition(RecNo() - 1);
}

void TDataSet::Last() {
  CheckBrowseMode();
  if (count_) {
    cur_ = count_ - 1;
    while (FetchNext()) cur_ = count_ - 1;
    SetCurrent(count_ - 1);
  }
  eof_ = true;
  bof_ = count_ == 0;
}

TBookmark TDataSet::GetBookmark() const { return Active() && count_ ? Rec(cur_).id : 0; }

void TDataSet::GotoBookmark(TBookmark bookmark) {
  CheckBrowseMode();
  for (std::int64_t i = 0; i < count_; ++i) {
    if (Rec(i).id == bookmark) {
      SetCurrent(i);
      bof_ = eof_ = false;
      return;
    }
  }
  if (!keep_all_ && bookmark >= 1 && !unidirectional_) {
    if (count_ && bookmark > base_ + count_ - 1) {
      cur_ = count_ - 1;
      while (FetchNext()) {
        cur_ = count_ - 1;
        if (Rec(cur_).id == bookmark) break;
      }
    } else {
      Reposition(bookmark);
    }
    SetCurrent(count_ ? cur_ : 0);
    if (count_ && Rec(cur_).id == bookmark) {
      bof_ = eof_ = false;
      return;
    }
  }
  DatabaseError("Record not found", Name());
}

void TDataSet::Edit() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (!IsLive()) DatabaseError("Cannot modify a read-only dataset", Name());
  if (count_ == 0) {
    Insert();
    return;
  }
  edit_buffer_ = Rec(cur_).values;
  state_ = dsEdit;
  SetCurrent(cur_);
}

void TDataSet::Insert() {
  CheckBrowseMode();
  if (!IsLive()) DatabaseError("Cannot modify a read-only dataset", Name());
  edit_buffer_.assign(static_cast<std::size_t>(field_defs_.Count()), Variant::Null());
  append_ = false;
  state_ = dsInsert;
  SetCurrent(cur_);
}

void TDataSet::Append() {
  Insert();
  append_ = true;
}

void TDataSet::SetFieldData(int index, Variant value) {
  if (state_ != dsEdit && state_ != dsInsert) DatabaseError("Dataset not in edit or insert mode", Name());
  edit_buffer_[static_cast<std::size_t>(index)] = std::move(value);
}

const Variant& TDataSet::OldFieldValue(int index) const {
  if (!Active() || count_ == 0 || state_ == dsInsert) return TField::NullValue();
  const TRecord& record = Rec(cur_);
  const std::vector<Variant>& values = record.status == usModified ? record.old_values : record.values;
  return values[static_cast<std::size_t>(index)];
}

void TDataSet::Post() {
  CheckActive();
  if (state_ == dsEdit)
    PostEdit();
  else if (state_ == dsInsert)
    PostInsert();
  else
    DatabaseError("Dataset not in edit or insert mode", Name());
}

void TDataSet::PostEdit() {
  TRecord& record = Rec(cur_);
  bool changed = false;
  for (std::size_t i = 0; i < edit_buffer_.size() && !changed; ++i)
    changed = !SameFieldValue(edit_buffer_[i], record.values[i]);
  if (changed) {
    if (cached_updates_) {
      if (record.status == usUnmodified) {
        record.old_values = record.values;
        record.status = usModified;
      }
    } else {
      std::vector<TRecordUpdate> updates{{usModified, &edit_buffer_, &record.values}};
      DoApplyUpdates(updates);
    }
    record.values.swap(edit_buffer_);
  }
  edit_buffer_.clear();
  state_ = dsBrowse;
  SetCurrent(cur_);
}

void TDataSet::PostInsert() {
  if (!cached_updates_) {
    std::vector<TRecordUpdate> updates{{usInserted, &edit_buffer_, nullptr}};
    DoApplyUpdates(updates);
  }
  if (append_) {
    state_ = dsBrowse;
    cur_ = count_ ? count_ - 1 : 0;
    while (count_ && FetchNext()) cur_ = count_ - 1;
  }
  TRecord record;
  record.values = std::move(edit_buffer_);
  record.status = cached_updates_ ? usInserted : usUnmodified;
  record.id = next_id_++;
  std::int64_t position = append_ ? count_ : std::min(cur_, count_);
  records_.insert(records_.begin() + position, std::move(record));
  ++count_;
  edit_buffer_.clear();
  state_ = dsBrowse;
  SetCurrent(position);
  bof_ = eof_ = false;
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  edit_buffer_.clear();
  state_ = dsBrowse;
  SetCurrent(std::min(cur_, count_ ? count_ - 1 : 0));
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  Cancel();
  if (!IsLive()) DatabaseError("Cannot modify a read-only dataset", Name());
  if (count_ == 0) DatabaseError("Cannot perform this operation on an empty dataset", Name());
  TRecord& record = Rec(cur_);
  if (!cached_updates_) {
    std::vector<TRecordUpdate> updates{{usDeleted, nullptr, &record.values}};
    DoApplyUpdates(updates);
  } else if (record.status != usInserted) {
    TDeleted deleted{std::move(record), cur_};
    if (deleted.record.status == usUnmodified) deleted.record.old_values = deleted.record.values;
    deleted.record.status = usDeleted;
    deleted_.push_back(std::move(deleted));
  }
  records_.erase(records_.begin() + cur_);
  --count_;
  if (cur_ >= count_) cur_ = count_ ? count_ - 1 : 0;
  SetCurrent(cur_);
  eof_ = count_ == 0;
  bof_ = count_ == 0;
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
  Insert();
  try {
    for (std::size_t i = 0; i < values.size() && i < static_cast<std::size_t>(fields_.Count()); ++i)
      fields_[static_cast<int>(i)].SetValue(values[i]);
    Post();
  } catch (...) {
    Cancel();
    throw;
  }
}

void TDataSet::SetCachedUpdates(bool value) {
  if (value == cached_updates_) return;
  if (!value && UpdatesPending()) DatabaseError("Cached updates are pending: apply or cancel them first", Name());
  cached_updates_ = value;
}

bool TDataSet::UpdatesPending() const {
  if (!Active()) return false;
  if (!deleted_.empty()) return true;
  if (!keep_all_) return false;
  for (std::int64_t i = 0; i < count_; ++i)
    if (Rec(i).status != usUnmodified) return true;
  return false;
}

TUpdateStatus TDataSet::UpdateStatus() const {
  if (!Active() || count_ == 0 || state_ == dsInsert) return state_ == dsInsert ? usInserted : usUnmodified;
  return Rec(cur_).status;
}

void TDataSet::ApplyUpdates() {
  CheckActive();
  if (!cached_updates_) DatabaseError("Not in cached update mode", Name());
  CheckBrowseMode();
  std::vector<TRecordUpdate> updates;
  for (const TDeleted& d : deleted_) updates.push_back({usDeleted, nullptr, &d.record.old_values});
  for (std::int64_t i = 0; i < count_; ++i) {
    const TRecord& r = Rec(i);
    if (r.status == usModified) updates.push_back({usModified, &r.values, &r.old_values});
  }
  for (std::int64_t i = 0; i < count_; ++i) {
    const TRecord& r = Rec(i);
    if (r.status == usInserted) updates.push_back({usInserted, &r.values, nullptr});
  }
  if (updates.empty()) return;
  DoApplyUpdates(updates);
  CommitCache();
}

void TDataSet::CommitCache() {
  deleted_.clear();
  for (std::int64_t i = 0; i < count_; ++i) {
    TRecord& r = Rec(i);
    r.status = usUnmodified;
    r.old_values.clear();
  }
}

void TDataSet::CancelUpdates() {
  CheckActive();
  Cancel();
  for (std::int64_t i = count_ - 1; i >= 0; --i) {
    TRecord& r = Rec(i);
    if (r.status == usModified) {
      r.values = std::move(r.old_values);
      r.old_values.clear();
      r.status = usUnmodified;
    } else if (r.status == usInserted) {
      records_.erase(records_.begin() + i);
      --count_;
    }
  }
  for (auto it = deleted_.rbegin(); it != deleted_.rend(); ++it) {
    TRecord record = std::move(it->record);
    record.values = std::move(record.old_values);
    record.old_values.clear();
    record.status = usUnmodified;
    std::int64_t position = std::min(it->index, count_);
    records_.insert(records_.begin() + position, std::move(record));
    ++count_;
  }
  deleted_.clear();
  cur_ = std::min(cur_, count_ ? count_ - 1 : 0);
  SetCurrent(cur_);
  eof_ = bof_ = count_ == 0;
}

}  // namespace qv
