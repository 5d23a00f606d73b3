#pragma once
// TQvQueryFace<DataSet>: what every implementation of IQvQuery (the direct query, the stored
// procedure, the middle-tier query) writes alike, written once over the data set it derives
// from: the counted IUnknown (no identity beyond IUnknown; the last Release deletes the
// object), the members that only forward to the data set (fields, rows, bookmarks, editing),
// the HandleErrors flag and the configuration session. An implementation overrides what it
// does differently.

#include <atomic>
#include <string>
#include <vector>

#include "database/connection/qv_query.h"
#include "platform/dbengine/dataset.h"

namespace qv {

template <class DataSet>
class TQvQueryFace : public DataSet, public IQvQuery {
public:
  using DataSet::DataSet;

  // The session given to SetConfiguration (or at construction); null before.
  IConfigurationSession* Configuration() const { return configuration_; }

  // IUnknown: only IUnknown is answered.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IUnknown::kIID) {
      *object = static_cast<IUnknown*>(static_cast<IQvQuery*>(this));
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  // IQvQuery: the data set's own fields, rows, bookmarks and editing.
  TField& GetField(int index) override { return this->Fields()[index]; }
  TField& FieldByName(const std::string& name) override { return this->TDataSet::FieldByName(name); }
  TField* FindField(const std::string& name) override { return this->TDataSet::FindField(name); }
  Variant GetFieldValue(const std::string& name) override { return this->FieldValues(name); }
  void SetFieldValue(const std::string& name, const Variant& value) override { this->SetFieldValues(name, value); }
  bool GetActive() override { return this->Active(); }
  void SetActive(bool active) override { this->TDataSet::SetActive(active); }
  TFieldDefs& GetFieldDefs() override { return this->FieldDefs(); }
  void SetFieldDefs(const TFieldDefs& defs) override { this->FieldDefs().Assign(defs); }
  TParams& GetParams() override { return this->Params(); }
  bool GetEOF() override { return this->Eof(); }
  bool GetBOF() override { return this->Bof(); }
  int GetFieldCount() override { return this->FieldCount(); }
  TFields& GetFields() override { return this->Fields(); }
  void FreeBookmark(TBookmark bookmark) override { this->TDataSet::FreeBookmark(bookmark); }
  TBookmark GetBookmark() override { return this->TDataSet::GetBookmark(); }
  void GotoBookmark(TBookmark bookmark) override { this->TDataSet::GotoBookmark(bookmark); }
  bool GetHandleErrors() override { return handle_errors_; }
  void SetHandleErrors(bool value) override { handle_errors_ = value; }
  void InsertRecord(const std::vector<Variant>& values) override { this->TDataSet::InsertRecord(values); }
  void Open() override { this->TDataSet::Open(); }
  void Close() override { this->TDataSet::Close(); }
  void Edit() override { this->TDataSet::Edit(); }
  void Post() override { this->TDataSet::Post(); }
  void Delete() override { this->TDataSet::Delete(); }
  void Prior() override { this->TDataSet::Prior(); }
  void Next() override { this->TDataSet::Next(); }
  void First() override { this->TDataSet::First(); }
  void Last() override { this->TDataSet::Last(); }
  void Cancel() override { this->TDataSet::Cancel(); }
  void ApplyUpdates() override { this->TDataSet::ApplyUpdates(); }
  void InitFieldDefs() override { this->TDataSet::InitFieldDefs(); }

protected:
  // Interface references held now (freeing the object while any remain is a caller's fault).
  ULONG References() const { return refs_.load(); }

  bool handle_errors_ = true;
  IConfigurationSession* configuration_ = nullptr;

private:
  std::atomic<ULONG> refs_{0};
};

}  // namespace qv
