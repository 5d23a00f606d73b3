#include "automation/gui/report_grid.h"

#include "platform/com/main_thread.h"

namespace qv {

namespace {

// Each call of the report engine's thread runs on the main thread; the target is let go there.
class TMainThreadReportGrid final : public IQvReportGrid {
public:
  explicit TMainThreadReportGrid(IQvReportGrid* target) : target_(target) {}
  TMainThreadReportGrid(const TMainThreadReportGrid&) = delete;
  TMainThreadReportGrid& operator=(const TMainThreadReportGrid&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IQvReportGrid::kIID || iid == IDispatch::kIID || iid == IUnknown::kIID) {
      AddRef();
      *object = static_cast<IQvReportGrid*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) {
      try {
        RunOnMainThread([this] { target_.Reset(); });
      } catch (...) {
        // The main thread no longer runs calls: the target goes with the process.
        static_cast<void>(target_.Detach());
      }
      delete this;
    }
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    return CallOnMainThread([&] { return target_->GetTypeInfoCount(count); });
  }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return CallOnMainThread([&] { return target_->GetTypeInfo(index, lcid, info); });
  }
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override {
    return CallOnMainThread([&] { return target_->GetIDsOfNames(iid, names, count, lcid, ids); });
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override {
    return CallOnMainThread([&] { return target_->Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err); });
  }

  HRESULT get_columns(std::int32_t index, IDispatch** value) override {
    return CallOnMainThread([&] { return target_->get_columns(index, value); });
  }
  HRESULT get_RecordCount(std::int32_t* value) override {
    return CallOnMainThread([&] { return target_->get_RecordCount(value); });
  }
  HRESULT get_CurrentRecord(std::int32_t* value) override {
    return CallOnMainThread([&] { return target_->get_CurrentRecord(value); });
  }
  HRESULT put_CurrentRecord(std::int32_t value) override {
    return CallOnMainThread([&] { return target_->put_CurrentRecord(value); });
  }
  HRESULT get_DetailBackgroundColor(std::int32_t* value) override {
    return CallOnMainThread([&] { return target_->get_DetailBackgroundColor(value); });
  }
  HRESULT get_DataFontName(BStr* value) override {
    return CallOnMainThread([&] { return target_->get_DataFontName(value); });
  }
  HRESULT get_ReadOnlyFontName(BStr* value) override {
    return CallOnMainThread([&] { return target_->get_ReadOnlyFontName(value); });
  }
  HRESULT get_LabelFontName(BStr* value) override {
    return CallOnMainThread([&] { return target_->get_LabelFontName(value); });
  }
  HRESULT get_DisplayMode(std::uint8_t* value) override {
    return CallOnMainThread([&] { return target_->get_DisplayMode(value); });
  }
  HRESULT get_MoreRecordsAvailable(VARIANT_BOOL* value) override {
    return CallOnMainThread([&] { return target_->get_MoreRecordsAvailable(value); });
  }
  HRESULT get_RecordQueryString(std::int32_t record, VARIANT_BOOL flag1, VARIANT_BOOL flag2, BStr* value) override {
    return CallOnMainThread([&] { return target_->get_RecordQueryString(record, flag1, flag2, value); });
  }
  HRESULT get_CurrentRecordQueryString(VARIANT_BOOL flag1, VARIANT_BOOL flag2, BStr* value) override {
    return CallOnMainThread([&] { return target_->get_CurrentRecordQueryString(flag1, flag2, value); });
  }
  HRESULT get_ColCount(std::int32_t* value) override {
    return CallOnMainThread([&] { return target_->get_ColCount(value); });
  }
  HRESULT Next() override {
    return CallOnMainThread([&] { return target_->Next(); });
  }
  HRESULT Previous() override {
    return CallOnMainThread([&] { return target_->Previous(); });
  }
  HRESULT First() override {
    return CallOnMainThread([&] { return target_->First(); });
  }
  HRESULT Last() override {
    return CallOnMainThread([&] { return target_->Last(); });
  }
  HRESULT get_IsHeaderGrid(VARIANT_BOOL* value) override {
    return CallOnMainThread([&] { return target_->get_IsHeaderGrid(value); });
  }
  HRESULT get_ReportNotebook(IDispatch** value) override {
    return CallOnMainThread([&] { return target_->get_ReportNotebook(value); });
  }
  HRESULT get_tabName(BStr* value) override {
    return CallOnMainThread([&] { return target_->get_tabName(value); });
  }
  HRESULT FocusOnRecordQuery(const BStr& query, VARIANT_BOOL flag1, VARIANT_BOOL flag2) override {
    return CallOnMainThread([&] { return target_->FocusOnRecordQuery(query, flag1, flag2); });
  }
  HRESULT get_PrimaryKeyCount(std::int32_t* value) override {
    return CallOnMainThread([&] { return target_->get_PrimaryKeyCount(value); });
  }
  HRESULT get_PrimaryKey(std::int32_t index, IDispatch** value) override {
    return CallOnMainThread([&] { return target_->get_PrimaryKey(index, value); });
  }
  HRESULT get_DatasetDataType(const BStr& name, std::int32_t* value) override {
    return CallOnMainThread([&] { return target_->get_DatasetDataType(name, value); });
  }
  HRESULT get_ReportSortDescription(BStr* value) override {
    return CallOnMainThread([&] { return target_->get_ReportSortDescription(value); });
  }
  HRESULT get_RecordBookmarked(std::int32_t record, VARIANT_BOOL* value) override {
    return CallOnMainThread([&] { return target_->get_RecordBookmarked(record, value); });
  }
  HRESULT put_RecordBookmarked(std::int32_t record, VARIANT_BOOL value) override {
    return CallOnMainThread([&] { return target_->put_RecordBookmarked(record, value); });
  }
  HRESULT get_HasBookmarks(VARIANT_BOOL* value) override {
    return CallOnMainThread([&] { return target_->get_HasBookmarks(value); });
  }
  HRESULT get_OnInsertRow(VARIANT_BOOL* value) override {
    return CallOnMainThread([&] { return target_->get_OnInsertRow(value); });
  }
  HRESULT get_CurrentGroupByUri(IDispatch** value) override {
    return CallOnMainThread([&] { return target_->get_CurrentGroupByUri(value); });
  }
  HRESULT get_GroupByUri(std::int32_t index, IDispatch** value) override {
    return CallOnMainThread([&] { return target_->get_GroupByUri(index, value); });
  }

private:
  ~TMainThreadReportGrid() = default;

  ComPtr<IQvReportGrid> target_;
  std::atomic<ULONG> count_{0};
};

}  // namespace

ComPtr<IQvReportGrid> MakeMainThreadReportGrid(IQvReportGrid* target) {
  if (!target) return {};
  return ComPtr<IQvReportGrid>(new TMainThreadReportGrid(target));
}

}  // namespace qv
