#pragma once
// The handles that stand for COM references on the Java side. No address of a COM object ever
// reaches Java: an int field or argument that holds a COM object holds a handle into this one
// process-wide table instead. A handle is a slot index with a generation tag; a freed slot's
// next handle differs from every earlier one, and 0 is never a handle.
//
// An entry owns its references on the object: its count (1 when made) is the number of
// references it holds. The Java field that holds a handle owns the entry's references; a native
// that takes a handle argument only borrows them. A stale, forged or freed handle is refused
// with EOleSysError E_HANDLE "Invalid COM handle" and never dereferenced.
//
// Reading a handle (ComHandleObject, TComHandleBorrow, IsLiveComHandle) takes no lock: entries
// never move, and a reader pins the entry it reads so that the entry's last reference outlives
// the read even when another thread frees the handle meanwhile.

#include <jni.h>

#include <cstdint>

#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"

namespace qv {

using TComHandle = jint;

// A new entry holding one reference on `object` (which must not be null). `iid` names the
// interface `object` is a pointer of, when the caller knows it (TComHandleBorrow::Iid).
TComHandle MakeComHandle(IUnknown* object, REFIID iid = GUID_NULL);

// The object of `handle`, with a reference for the caller; raises for a handle that stands for
// nothing.
ComPtr<IUnknown> ComHandleObject(TComHandle handle);

// Like ComHandleObject, null for 0 instead of raising.
ComPtr<IUnknown> ComHandleObjectOrNull(TComHandle handle);

// One more reference held by the entry (one AddRef on the object); answers what AddRef answered.
ULONG AddRefComHandle(TComHandle handle);

// One reference less (one Release on the object); the entry goes when it holds none. Answers
// what Release answered; when the entry's last reference is borrowed at that moment, it is given
// back when the last borrow ends, and 1 is answered (the borrower's).
ULONG ReleaseComHandle(TComHandle handle);

// Frees the entry and hands its references to the caller: the object with one reference (the
// entry's others are released).
ComPtr<IUnknown> TakeComHandle(TComHandle handle);

// Whether `handle` stands for an object now.
bool IsLiveComHandle(TComHandle handle);

// The object of a handle for the length of one call, without a reference of the caller's own:
// while the borrow lasts, the object keeps the entry's reference, also when the handle is
// released or taken meanwhile, on this thread or another (the last borrow of a freed entry then
// gives that reference back). Raises for a handle that stands for nothing, as ComHandleObject
// does.
class TComHandleBorrow {
public:
  explicit TComHandleBorrow(TComHandle handle);
  ~TComHandleBorrow();
  TComHandleBorrow(const TComHandleBorrow&) = delete;
  TComHandleBorrow& operator=(const TComHandleBorrow&) = delete;

  IUnknown* Object() const noexcept { return object_; }
  // The interface the handle was made for (MakeComHandle's iid); GUID_NULL when not told.
  const GUID& Iid() const noexcept { return *iid_; }

private:
  void* entry_;
  IUnknown* object_;
  const GUID* iid_;
};

// Raw values: an entry that holds a pointer-sized value a COM member passes and that stands for no
// object Java may touch. It is never dereferenced, counted or released as COM: the functions above
// refuse its handle, and those below refuse every handle that is not a live raw-value entry
// (EOleSysError E_HANDLE "Invalid COM handle"), so Java can neither forge nor keep one.
TComHandle MakeRawValueHandle(std::int64_t value);
std::int64_t RawValueOfHandle(TComHandle handle);
void FreeRawValueHandle(TComHandle handle);

}  // namespace qv
