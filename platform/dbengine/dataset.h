#pragma once
// TDataSet: the engine's base of everything that shows rows, with the record buffer, the
// cursor movements, the edit states and the cache of updates. Descendants supply the rows
// (FetchRecord), the field definitions (OpenCursor) and the writing of updates
// (DoApplyUpdates).
//
// Records. A read-only data set keeps the current record and at most LookBack records behind
// it; its record buffers are reused from row to row, so walking a result allocates nothing
// but the texts and blobs of the values. Prior, First and GotoBookmark beyond the kept
// records read the rows again from the start when the cursor can do that without side
// effects, and raise otherwise. A data set that can be changed (CanModify) keeps every record
// it has read, for its updates.
//
// States: after Open the current record is the first one (Bof; Eof too when there is none).
// Next past the last record leaves it current and sets Eof. Edit and Insert work on a copy of
// the record until Post or Cancel.
//
// Updates. Post and Delete either write at once or, with CachedUpdates, keep the change in
// the cache until ApplyUpdates. ApplyUpdates writes every cached change or none: when it
// fails, the database and the cache are as they were before the call.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"
#include "platform/dbengine/fields.h"
#include "platform/reflect/component.h"

namespace qv {

enum TDataSetState : std::uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };
enum TUpdateMode : std::uint8_t { upWhereAll, upWhereChanged, upWhereKeyOnly };
enum TUpdateStatus : std::uint8_t { usUnmodified, usModified, usInserted, usDeleted };

// Identifies a record while the data set stays open; 0 is no record.
using TBookmark = std::int64_t;

// One cached change, as DoApplyUpdates gets it.
struct TRecordUpdate {
  TUpdateStatus kind = usUnmodified;                 // usModified, usInserted or usDeleted
  const std::vector<Variant>* values = nullptr;      // the new values (modified, inserted)
  const std::vector<Variant>* old_values = nullptr;  // the values as read (modified, deleted)
};

class TDataSet : public TComponent {
public:
  explicit TDataSet(TComponent* owner = nullptr);
  // Descendants close the data set in their own destructor, while their cursor still exists.
  ~TDataSet() override;

  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active);
  // Opens the result: fields from the definitions, the first record current.
  void Open();
  // Closes; a pending edit is cancelled and cached updates not applied are dropped.
  void Close();
  TDataSetState State() const { return state_; }

  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return count_ == 0; }
  // Position of the current record from 1; 0 when there is none.
  std::int64_t RecNo() const { return count_ ? base_ + cur_ : 0; }

  TBookmark GetBookmark() const;
  // Makes the bookmarked record current; raises EDatabaseError "Record not found" when it is gone.
  void GotoBookmark(TBookmark bookmark);
  void FreeBookmark(TBookmark) {}

  // A forward-only data set keeps no record behind the current one.
  bool UniDirectional() const { return unidirectional_; }
  void SetUniDirectional(bool value);
  // Records kept behind the current one in a read-only data set (default 64).
  int LookBack() const { return look_back_; }
  void SetLookBack(int records);

  TFields& Fields() { return fields_; }
  const TFields& Fields() const { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TFieldDefs& FieldDefs() { return field_defs_; }
  const TFieldDefs& FieldDefs() const { return field_defs_; }
  TField& FieldByName(std::string_view name) const { return fields_.FieldByName(name); }
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  Variant FieldValues(std::string_view name) const { return FieldByName(name).Value(); }
  void SetFieldValues(std::string_view name, const Variant& value) { FieldByName(name).SetValue(value); }
  // Reads the field definitions of the result without keeping it open.
  virtual void InitFieldDefs();

  // Whether records can be edited, inserted and deleted.
  bool CanModify() const { return Active() && IsLive(); }
  void Edit();
  // A new record before the current one (Insert) or after the last one (Append), all Null.
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  // Insert with the fields set in order from `values` (fewer values leave the rest Null), then Post.
  void InsertRecord(const std::vector<Variant>& values);

  bool CachedUpdates() const { return cached_updates_; }
  // Switching off raises EDatabaseError while updates are pending.
  void SetCachedUpdates(bool value);
  TUpdateMode UpdateMode() const { return update_mode_; }
  void SetUpdateMode(TUpdateMode mode) { update_mode_ = mode; }
  bool UpdatesPending() const;
  TUpdateStatus UpdateStatus() const;
  // Writes the cached updates (a pending edit is posted first). Raises EDatabaseError
  // "Not in cached update mode" without cached updates.
  void ApplyUpdates();
  // Throws the cached updates away: records come back as they were read.
  void CancelUpdates();

  TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;

protected:
  friend class TField;

  // Builds FieldDefs and gets the rows ready; `info_query` only needs the definitions.
  virtual void OpenCursor(bool info_query) = 0;
  virtual void CloseCursor() = 0;
  // The next row into `values` (one per field definition); false after the last row.
  virtual bool FetchRecord(Variant* values) = 0;
  // Back before the first row; false when the cursor cannot read its rows again.
  virtual bool RewindCursor() { return false; }
  // Whether the rows can be changed.
  virtual bool IsLive() const { return false; }
  // Writes the changes, all or none; raises when any fails.
  virtual void DoApplyUpdates(const std::vector<TRecordUpdate>& updates);

  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();

  void SetFieldData(int index, Variant value);
  const Variant& OldFieldValue(int index) const;
  void CheckActive() const;
  void CheckInactive() const;
  void CheckBrowseMode();

private:
  struct TRecord {
    std::vector<Variant> values;
    std::vector<Variant> old_values;
    TUpdateStatus status = usUnmodified;
    TBookmark id = 0;
  };

  TRecord& Rec(std::int64_t index) {
    std::size_t i = head_ + static_cast<std::size_t>(index);
    if (i >= records_.size()) i -= records_.size();
    return records_[i];
  }
  const TRecord& Rec(std::int64_t index) const { return const_cast<TDataSet*>(this)->Rec(index); }
  void ResetBuffer();
  bool FetchNext();
  void Reposition(std::int64_t rec_no);
  void SetCurrent(std::int64_t index);
  void CreateFields();
  void ApplyAll(std::vector<TRecordUpdate>& updates);
  void CommitCache();
  void PostEdit();
  void PostInsert();

  TDataSetState state_ = dsInactive;
  TFields fields_;
  TFieldDefs field_defs_;
  const Variant* active_ = nullptr;  // the values the fields show
  // The record buffer: a ring of records_.size() slots from head_ (read-only data sets), or
  // every record read in order with head_ 0 (KeepsAll).
  std::vector<TRecord> records_;
  std::size_t head_ = 0;
  std::int64_t count_ = 0;  // records in the buffer
  std::int64_t cur_ = 0;    // index of the current record in the buffer
  std::int64_t base_ = 1;   // record number of the buffer's first record
  TBookmark next_id_ = 1;
  bool keep_all_ = false;
  bool fetched_all_ = false;
  bool eof_ = true;
  bool bof_ = true;
  bool unidirectional_ = false;
  int look_back_ = 64;
  bool cached_updates_ = false;
  TUpdateMode update_mode_ = upWhereAll;
  // Edit and insert.
  std::vector<Variant> edit_buffer_;
  bool append_ = false;
  // Deleted records waiting in the cache, with the index they had.
  struct TDeleted {
    TRecord record;
    std::int64_t index;
  };
  std::vector<TDeleted> deleted_;
};

// Whether two field values are the same value of the same kind (Null equals Null).
bool SameFieldValue(const Variant& a, const Variant& b);

}  // namespace qv
