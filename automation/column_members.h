#pragma once
// The run-time column members of the Row and Grid objects: every display column of the grid
// they view is a member of its own, named by its source column, with dispatch id
// kColumnMemberBase + display index. A get without arguments answers the column's object (a
// Row's Cell, a Grid's Column); a put, or a call with arguments, goes to that object's default
// member (dispatch id 0).

#include <functional>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

class TGridManager;

constexpr DISPID kColumnMemberBase = 0x600000;

bool IsColumnMemberId(DISPID id);

// GetIDsOfNames over run-time members numbered from `base`: a name `index_of` answers with an
// index (not below 0) gets base + index, any other name the id `others` gives it (its failure
// ends the lookup).
HRESULT RunTimeMemberIds(DISPID base, REFIID iid, const std::string* names, UINT count, DISPID* ids,
                         const std::function<int(const std::string& name)>& index_of,
                         const std::function<HRESULT(const std::string& name, DISPID* id)>& others);

// GetIDsOfNames over the column members of `grid` (none when it is null): a column name gets
// its member id, any other name the id `others` gives it (its failure ends the lookup).
HRESULT ColumnMemberIds(TGridManager* grid, REFIID iid, const std::string* names, UINT count, DISPID* ids,
                        const std::function<HRESULT(const std::string& name, DISPID* id)>& others);

// Invoke of column member `id`: `target` makes the object of a display index, `after_call` (when
// given) runs after a put or call that succeeded. A failure becomes the exception information
// named after `source`, its text followed by " Method get value of object.".
HRESULT InvokeColumnMember(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                           EXCEPINFO* excep_info, UINT* arg_err, const char* source,
                           const std::function<ComPtr<IDispatch>(int index)>& target,
                           const std::function<void()>& after_call = {});

// The column members of `grid` as dynamic members, through `add` (name, dispatch id).
void AddColumnMembers(TGridManager& grid, const std::function<void(const std::string& name, DISPID id)>& add);

// Whether `name` is free of the column members of `grid` (always, when it is null).
bool IsFreeOfColumnMembers(TGridManager* grid, const std::string& name);

}  // namespace qv
