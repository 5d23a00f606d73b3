#include "automation/gui/report_grid.h"

#include "automation/gui/main_thread_forwarder.h"

namespace qv {

namespace {

// Each call of the report engine's thread runs on the main thread; the target is let go there.
class TMainThreadReportGrid final : public TMainThreadForwarder<IQvReportGrid> {
public:
  using TMainThreadForwarder::TMainThreadForwarder;

  // Results that are IDispatch pointers go through ForwardObject, which is given `value` as well
  // as the lambda and so can reach the pointer the target stored. Forward gets only the lambda and
  // knows of no object coming back. A new method with an IDispatch** result belongs on this route
  // too.
  HRESULT get_columns(const Variant& column, IDispatch** value) override {
    return ForwardObject(value, [&](IQvReportGrid& target) { return target.get_columns(column, value); });
  }
  // The lambda captures by reference, here and in the other methods, so it must have finished
  // before the method returns: `value` is a parameter in this frame and would be gone for a lambda
  // run later.
  HRESULT get_RecordCount(std::int32_t* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_RecordCount(value); });
  }
  HRESULT get_CurrentRecord(std::int32_t* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_CurrentRecord(value); });
  }
  HRESULT put_CurrentRecord(std::int32_t value) override {
    return Forward([&](IQvReportGrid& target) { return target.put_CurrentRecord(value); });
  }
  HRESULT get_DetailBackgroundColor(std::int32_t* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_DetailBackgroundColor(value); });
  }
  HRESULT get_DataFontName(BStr* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_DataFontName(value); });
  }
  HRESULT get_ReadOnlyFontName(BStr* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_ReadOnlyFontName(value); });
  }
  HRESULT get_LabelFontName(BStr* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_LabelFontName(value); });
  }
  HRESULT get_DisplayMode(std::int32_t* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_DisplayMode(value); });
  }
  HRESULT get_MoreRecordsAvailable(VARIANT_BOOL* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_MoreRecordsAvailable(value); });
  }
  // The record number and both flags reach the target as given; no range is checked on this side,
  // so the answer for a record outside the grid is the target's.
  HRESULT get_RecordQueryString(std::int32_t record, VARIANT_BOOL flag1, VARIANT_BOOL flag2, BStr* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_RecordQueryString(record, flag1, flag2, value); });
  }
  HRESULT get_CurrentRecordQueryString(VARIANT_BOOL flag1, VARIANT_BOOL flag2, BStr* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_CurrentRecordQueryString(flag1, flag2, value); });
  }
  HRESULT get_ColCount(std::int32_t* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_ColCount(value); });
  }
  // Each move is a trip of its own. Next followed by get_CurrentRecord makes two, and this class
  // does nothing to hold the grid still between them, so the record read need not be the one Next
  // reached.
  HRESULT Next() override {
    return Forward([&](IQvReportGrid& target) { return target.Next(); });
  }
  HRESULT Previous() override {
    return Forward([&](IQvReportGrid& target) { return target.Previous(); });
  }
  HRESULT First() override {
    return Forward([&](IQvReportGrid& target) { return target.First(); });
  }
  HRESULT Last() override {
    return Forward([&](IQvReportGrid& target) { return target.Last(); });
  }
  HRESULT get_IsHeaderGrid(VARIANT_BOOL* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_IsHeaderGrid(value); });
  }
  HRESULT get_ReportNotebook(IDispatch** value) override {
    return ForwardObject(value, [&](IQvReportGrid& target) { return target.get_ReportNotebook(value); });
  }
  HRESULT get_tabName(BStr* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_tabName(value); });
  }
  // `query` is not copied here: the target reads the caller's own string, which has to stay
  // unchanged until the call returns.
  HRESULT FocusOnRecordQuery(const BStr& query, VARIANT_BOOL flag1, VARIANT_BOOL flag2) override {
    return Forward([&](IQvReportGrid& target) { return target.FocusOnRecordQuery(query, flag1, flag2); });
  }
  HRESULT get_PrimaryKeyCount(std::int32_t* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_PrimaryKeyCount(value); });
  }
  HRESULT get_PrimaryKey(std::int32_t index, IDispatch** value) override {
    return ForwardObject(value, [&](IQvReportGrid& target) { return target.get_PrimaryKey(index, value); });
  }
  HRESULT get_DatasetDataType(const BStr& name, std::int32_t* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_DatasetDataType(name, value); });
  }
  HRESULT get_ReportSortDescription(BStr* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_ReportSortDescription(value); });
  }
  HRESULT get_RecordBookmarked(const Variant& record, VARIANT_BOOL* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_RecordBookmarked(record, value); });
  }
  // The VARIANT_BOOL is passed on unconverted, so VARIANT_TRUE arrives as -1, not 1.
  HRESULT put_RecordBookmarked(const Variant& record, VARIANT_BOOL value) override {
    return Forward([&](IQvReportGrid& target) { return target.put_RecordBookmarked(record, value); });
  }
  HRESULT get_HasBookmarks(VARIANT_BOOL* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_HasBookmarks(value); });
  }
  HRESULT get_OnInsertRow(VARIANT_BOOL* value) override {
    return Forward([&](IQvReportGrid& target) { return target.get_OnInsertRow(value); });
  }
  HRESULT get_CurrentGroupByUri(IDispatch** value) override {
    return ForwardObject(value, [&](IQvReportGrid& target) { return target.get_CurrentGroupByUri(value); });
  }
  HRESULT get_GroupByUri(std::int32_t index, IDispatch** value) override {
    return ForwardObject(value, [&](IQvReportGrid& target) { return target.get_GroupByUri(index, value); });
  }
};

}  // namespace

ComPtr<IQvReportGrid> MakeMainThreadReportGrid(IQvReportGrid* target) {
  if (!target) return {};
  return ComPtr<IQvReportGrid>(new TMainThreadReportGrid(target));
}

}  // namespace qv
