#pragma once
// EmptyProxy ("qvdeskplug.EmptyProxy"): the rows of a notebook grid from the middle tier without
// the program. Each object creates the middle tier's query object "Empty.mtQuery" and forwards
// GetGridData to it; the answer is the grid's XML text, or a read-only row cursor (TData, IqvData)
// over a client data set loaded from the data packet the middle tier returned.

#include <memory>

#include "embedding/qvdeskplug_tlb.h"
#include "platform/com/error_info.h"
#include "platform/com/typelib/dual_dispatch.h"
#include "platform/midas/client_data_set.h"

namespace qv::plug {

class TEmptyProxy final : public TDualDispatch<qvdeskplug_tlb::IEmptyProxy, ISupportErrorInfo> {
public:
  // Creates the middle tier's object; raises when its class is not registered or it has no
  // IDispatch.
  TEmptyProxy();

  HRESULT get_Empty(IDispatch** Value) override;
  HRESULT get_GetGridData(std::int32_t Cookie, std::int32_t NotebookID, std::int32_t GridID,
                          const Variant& SearchCriteria, VARIANT_BOOL DataXML, Variant* DataOut) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

private:
  ComPtr<IDispatch> query_;
};

class TData final : public TDualDispatch<qvdeskplug_tlb::IqvData, ISupportErrorInfo> {
public:
  // Loads the packet as the data set's rows; raises for a value that is no data packet.
  explicit TData(const Variant& packet);

  HRESULT get_ColumnCount(std::int32_t* Value) override;
  HRESULT get_Column(const Variant& Column, Variant* Value) override;
  HRESULT First() override;
  HRESULT Last() override;
  HRESULT Next() override;
  HRESULT get_EOF(VARIANT_BOOL* Value) override;
  HRESULT get_ColumnName(std::int32_t aIndex, BStr* Value) override;
  HRESULT get_ColumnType(const Variant& Column, std::int32_t* Value) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

private:
  std::unique_ptr<TClientDataSet> data_set_;
};

// The text of an XML answer: the bytes of a one-dimensional byte array, lower to upper bound.
// Raises for any other value.
std::string XmlTextOf(const Variant& value);

}  // namespace qv::plug
