#pragma once
// IQvReportGrid: the report engine's view of a data grid, vtable only (it is not in the type
// library): 31 members after the seven IDispatch slots, in the order below. The engine may call
// it from its own threads; MakeMainThreadReportGrid gives a forwarder that carries out every
// call on the main thread while the caller waits.

#include <cstdint>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

class IQvReportGrid : public IDispatch {
public:
  static constexpr GUID kIID = MakeGuid("{501226A4-4340-11DF-82C8-524A56D89593}");

  // A column by index or by its source column name; the IQvReportColumn.
  virtual HRESULT get_columns(const Variant& column, IDispatch** value) = 0;
  virtual HRESULT get_RecordCount(std::int32_t* value) = 0;
  virtual HRESULT get_CurrentRecord(std::int32_t* value) = 0;
  virtual HRESULT put_CurrentRecord(std::int32_t value) = 0;
  virtual HRESULT get_DetailBackgroundColor(std::int32_t* value) = 0;
  virtual HRESULT get_DataFontName(BStr* value) = 0;
  virtual HRESULT get_ReadOnlyFontName(BStr* value) = 0;
  virtual HRESULT get_LabelFontName(BStr* value) = 0;
  // Only the low byte is written: the display mode's ordinal.
  virtual HRESULT get_DisplayMode(std::int32_t* value) = 0;
  virtual HRESULT get_MoreRecordsAvailable(VARIANT_BOOL* value) = 0;
  virtual HRESULT get_RecordQueryString(std::int32_t record, VARIANT_BOOL flag1, VARIANT_BOOL flag2, BStr* value) = 0;
  virtual HRESULT get_CurrentRecordQueryString(VARIANT_BOOL flag1, VARIANT_BOOL flag2, BStr* value) = 0;
  virtual HRESULT get_ColCount(std::int32_t* value) = 0;
  virtual HRESULT Next() = 0;
  virtual HRESULT Previous() = 0;
  virtual HRESULT First() = 0;
  virtual HRESULT Last() = 0;
  virtual HRESULT get_IsHeaderGrid(VARIANT_BOOL* value) = 0;
  virtual HRESULT get_ReportNotebook(IDispatch** value) = 0;  // the IQvReportNotebook
  virtual HRESULT get_tabName(BStr* value) = 0;
  virtual HRESULT FocusOnRecordQuery(const BStr& query, VARIANT_BOOL flag1, VARIANT_BOOL flag2) = 0;
  virtual HRESULT get_PrimaryKeyCount(std::int32_t* value) = 0;
  virtual HRESULT get_PrimaryKey(std::int32_t index, IDispatch** value) = 0;  // the IQvReportColumn
  virtual HRESULT get_DatasetDataType(const BStr& name, std::int32_t* value) = 0;
  virtual HRESULT get_ReportSortDescription(BStr* value) = 0;
  // A record index, or an error value (an omitted argument) for the current record.
  virtual HRESULT get_RecordBookmarked(const Variant& record, VARIANT_BOOL* value) = 0;
  virtual HRESULT put_RecordBookmarked(const Variant& record, VARIANT_BOOL value) = 0;
  virtual HRESULT get_HasBookmarks(VARIANT_BOOL* value) = 0;
  virtual HRESULT get_OnInsertRow(VARIANT_BOOL* value) = 0;
  virtual HRESULT get_CurrentGroupByUri(IDispatch** value) = 0;
  virtual HRESULT get_GroupByUri(std::int32_t index, IDispatch** value) = 0;

protected:
  ~IQvReportGrid() = default;
};

// A forwarder of `target` (an object of the main thread) callable from any thread: each call
// runs on the main thread, its failure and error info come back to the caller. Null for null.
ComPtr<IQvReportGrid> MakeMainThreadReportGrid(IQvReportGrid* target);

}  // namespace qv
