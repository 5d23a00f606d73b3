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

#include <jni.h>

#include <cstdint>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace qv {

using TComHandle = jint;

// A new entry holding one reference on `object` (which must not be null).
TComHandle MakeComHandle(IUnknown* object);

// The object of `handle`, with a reference for the caller; raises for a handle that stands for
// nothing.
ComPtr<IUnknown> ComHandleObject(TComHandle handle);

// Like ComHandleObject, null for 0 instead of raising.
ComPtr<IUnknown> ComHandleObjectOrNull(TComHandle handle);

// One more reference held by the entry (one AddRef on the object); answers what AddRef answered.
ULONG AddRefComHandle(TComHandle handle);

// One reference less (one Release on the object); the entry goes when it holds none. Answers
// what Release answered.
ULONG ReleaseComHandle(TComHandle handle);

// Frees the entry and hands its references to the caller: the object with one reference (the
// entry's others are released).
ComPtr<IUnknown> TakeComHandle(TComHandle handle);

// Whether `handle` stands for an object now.
bool IsLiveComHandle(TComHandle handle);

// Raw values: an entry that holds a pointer-sized value a COM member passes and that stands for no
// object Java may touch. It is never dereferenced, counted or released as COM: the functions above
// refuse its handle, and those below refuse every handle that is not a live raw-value entry
// (EOleSysError E_HANDLE "Invalid COM handle"), so Java can neither forge nor keep one.
TComHandle MakeRawValueHandle(std::int64_t value);
std::int64_t RawValueOfHandle(TComHandle handle);
void FreeRawValueHandle(TComHandle handle);

}  // namespace qv
