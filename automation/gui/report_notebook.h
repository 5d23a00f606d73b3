#pragma once
// IQvReportNotebook: the report engine's view of a notebook, vtable only (it is not in the type
// library): 14 members after the seven IDispatch slots, in the order below. The engine may call
// it from its own threads; MakeMainThreadReportNotebook gives a forwarder that carries out every
// call on the main thread while the caller waits.

#include <cstdint>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

class IQvReportNotebook : public IDispatch {
public:
  static constexpr GUID kIID = MakeGuid("{FB0967C2-4343-11DF-A091-3F6956D89593}");

  // Index 0 is the header grid, else the grid of that tab; each the IQvReportGrid (null: none).
  virtual HRESULT GridByIndex(std::int32_t index, IDispatch** grid) = 0;
  // An empty name is index 0, else the tab of that name.
  virtual HRESULT GridByName(const BStr& name, IDispatch** grid) = 0;
  // The option goes to the builder of the query text, which takes none here.
  virtual HRESULT get_NotebookQueryString(VARIANT_BOOL option, BStr* value) = 0;
  virtual HRESULT get_NotebookID(BStr* value) = 0;
  virtual HRESULT Previous() = 0;
  virtual HRESULT Next() = 0;
  virtual HRESULT First() = 0;
  virtual HRESULT Last() = 0;
  virtual HRESULT get_HeaderReportGrid(IDispatch** grid) = 0;
  virtual HRESULT get_SearchCriteriaDescription(BStr* value) = 0;
  // Count -1, -1 in query mode; more 1 when the header's data server stopped at its record
  // limit with rows left, else -1. False (outputs untouched) without a data server.
  virtual HRESULT GetRealRecordCount(std::int32_t* count, std::int32_t* raw_count, std::int32_t* more,
                                     VARIANT_BOOL* result) = 0;
  virtual HRESULT get_UniqueID(std::int32_t* value) = 0;
  virtual HRESULT Find(VARIANT_BOOL* result) = 0;
  // Takes the engine's arguments and does nothing.
  virtual HRESULT AssignQuery(const BStr& query, std::int32_t kind, const Variant& value) = 0;

protected:
  ~IQvReportNotebook() = default;
};

// A forwarder of `target` (an object of the main thread) callable from any thread: each call
// runs on the main thread, its failure and error info come back to the caller. Null for null.
ComPtr<IQvReportNotebook> MakeMainThreadReportNotebook(IQvReportNotebook* target);

}  // namespace qv
