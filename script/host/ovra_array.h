#pragma once
// TOvraArray: an array handed to scripts as an object (IOvraArray). It holds a copy of the
// array it was made from and answers, by name or dispatch id:
//   Item (0, default)   get/put; (x, y) element [x, y], (x) element [x], () the whole array
//   DimCount (1)        get; the number of dimensions
//   lo (2), hi (3)      get; the bounds of dimension aDim (0 or omitted: 1)
//   VariantArray (4)    get: a copy of the array; put: must be an array ("Must assign an Array
//                       to an array wrapper!")
// Index errors are the array's own.

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

struct IOvraArray : IDispatch {
  static constexpr GUID kIID = MakeGuid("{1E010BA7-E7A8-47A5-8DCB-0F8B8858B150}");
  using Inherited = IDispatch;

protected:
  ~IOvraArray() = default;
};

class TOvraArray : public TComObject<IOvraArray> {
public:
  // `array` must hold an array (copied).
  explicit TOvraArray(const Variant& array);

  const Variant& Array() const { return array_; }

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

private:
  Variant array_;
};

// An array becomes a new TOvraArray over a copy of it (as IDispatch); any other value is
// returned unchanged.
Variant VariantArrayToDispatch(const Variant& value);

}  // namespace qv
