#pragma once
// TQvRefOf: the reference @x makes of an object (for a variable: of its symbol). Reading
// RefValue gives the object; assigning RefValue assigns through the object's default member,
// which for a variable assigns the variable.

#include "platform/com/com_object.h"
#include "script/engine/symbol_interfaces.h"

namespace qv {

class TQvRefOf : public TComObject<IQvRefOf> {
public:
  // Holds a reference to `object` (not nil).
  explicit TQvRefOf(IDispatch* object) : object_(object) {}

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  // "RefValue" is DISPID 0, read and write.
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;
  HRESULT Get_RefValue(Variant* result) override;
  HRESULT Set_RefValue(const Variant& value) override;
  // The object referred to.
  IDispatch* Object() const noexcept { return object_.Get(); }

private:
  ComPtr<IDispatch> object_;
};

// A new reference to the object `value` holds, as a dispatch value; Empty for any value that
// is not a non-nil dispatch object.
Variant MakeRefOf(const Variant& value);

}  // namespace qv
