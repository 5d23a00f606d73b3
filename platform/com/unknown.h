#pragma once
// The root interface of every object that crosses a deliverable or reaches scripts.
//
// Interfaces are structs of pure virtual functions in their declared order, derived singly,
// with a protected non-virtual destructor: the vtable layout is then the same in every
// deliverable that our toolchain builds, and only Release may end an object's life.
// Each interface names its identity as `static constexpr GUID kIID`.

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace qv {

struct IUnknown {
  static constexpr GUID kIID = MakeGuid("{00000000-0000-0000-C000-000000000046}");

  // S_OK with an added reference in *object when the object has the interface `iid`;
  // E_NOINTERFACE with *object null otherwise, E_POINTER when object is null. Asking any
  // interface for IUnknown yields the same pointer (the object's identity).
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  // Return the new reference count, for diagnostics only.
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

protected:
  ~IUnknown() = default;
};

// The identity of an interface type.
template <class I>
constexpr const GUID& IidOf() {
  return I::kIID;
}

}  // namespace qv
