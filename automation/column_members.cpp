/*
 * Gives a grid's columns dispatch ids of their own and carries out calls on them. Name lookup
 * turns a column name into a base plus its index; the invoke step subtracts the base again and
 * forwards to the object that the caller's target function makes. Ids follow the display order at
 * lookup time, so a kept id can mean another column after a reorder.
 */
#include "automation/column_members.h"

#include "automation/dispatch_rules.h"
#include "config/column_component.h"
#include "grids/grid_manager.h"
#include "platform/com/error_info.h"
#include "platform/rtl/exceptions.h"

namespace qv {

bool IsColumnMemberId(DISPID id) { return id >= kColumnMemberBase && id < kColumnMemberBase + kAutoRangeSize; }

HRESULT RunTimeMemberIds(DISPID base, REFIID iid, const std::string* names, UINT count, DISPID* ids,
                         const std::function<int(const std::string& name)>& index_of,
                         const std::function<HRESULT(const std::string& name, DISPID* id)>& others) {
  if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!ids || (count && !names)) return E_POINTER;
  // Names are handled one by one; on a failure the ids before it are already filled in.
  for (UINT i = 0; i < count; ++i) {
    const int index = index_of(names[i]);
    if (index >= 0) {
      ids[i] = base + index;
      continue;
    }
    const HRESULT hr = others(names[i], &ids[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT ColumnMemberIds(TGridManager* grid, REFIID iid, const std::string* names, UINT count, DISPID* ids,
                        const std::function<HRESULT(const std::string& name, DISPID* id)>& others) {
  return RunTimeMemberIds(
      kColumnMemberBase, iid, names, count, ids,
      [grid](const std::string& name) { return grid ? grid->GetColumnIndex(name) : -1; }, others);
}

HRESULT InvokeColumnMember(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                           EXCEPINFO* excep_info, UINT* arg_err, const char* source,
                           const std::function<ComPtr<IDispatch>(int index)>& target,
                           const std::function<void()>& after_call) {
  if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  try {
    ComPtr<IDispatch> object = target(id - kColumnMemberBase);
    if (!object) throw Exception("The column has no automation object.");
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // A bare get falls through and returns the object itself; id 0x600002 with one argument calls
    // member 0 of column 2's object instead.
    if (put || (params && params->cArgs > 0)) {
      const HRESULT hr = object->Invoke(0, iid, lcid, flags, params, result, excep_info, arg_err);
      if (SUCCEEDED(hr) && after_call) after_call();
      return hr;
    }
    if (result) *result = Variant(object.Get());
    return S_OK;
  } catch (const std::exception& e) {
    // Rethrown so that ExceptionToExcepInfo can pick up the extended text from the exception in
    // flight.
    try {
      throw Exception(std::string(e.what()) + kObjectValueSuffix);
    } catch (...) {
      return ExceptionToExcepInfo(source, excep_info);
    }
  }
}

void AddColumnMembers(TGridManager& grid, const std::function<void(const std::string& name, DISPID id)>& add) {
  // A null component is skipped without renumbering: with column 1 missing, column 2 still gets
  // 0x600002.
  for (int column = 0; column < grid.GetColumnCount(); ++column)
    if (TColumnComponent* component = grid.GetColumnComponent(column))
      add(component->SourceColumnName(), kColumnMemberBase + column);
}

bool IsFreeOfColumnMembers(TGridManager* grid, const std::string& name) {
  return !grid || grid->GetColumnIndex(name) < 0;
}

}  // namespace qv
