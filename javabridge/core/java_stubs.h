#pragma once
// Java stubs of COM objects: objects of com.qvi.jni.COMIUnknown or a subclass whose int field
// intf holds a handle (com_handles.h) of the COM object they stand for. How the native side reads
// the object out of a stub, makes stubs for COM objects, and the bodies of the natives of
// COMIUnknown and COMIDispatch.

#include <jni.h>

#include "javabridge/core/com_handles.h"
#include "platform/com/dispatch.h"

namespace qv {

// The identifiers of the stub classes, filled by COMIUnknown.initIds and COMIDispatch.initIds.
struct TStubIds {
  jclass reference = nullptr;  // java/lang/ref/Reference
  jmethodID reference_clear = nullptr;
  jmethodID reference_get = nullptr;
  jclass unknown = nullptr;  // com/qvi/jni/COMIUnknown
  jfieldID intf = nullptr;
  jfieldID owner_intf = nullptr;
  jfieldID auto_release = nullptr;
  jfieldID tracked = nullptr;         // the stub's COMIUnknown.Tracked
  jfieldID tracked_handle = nullptr;  // its handle: what the stub's cleaner releases
  jmethodID set_interface = nullptr;
  jmethodID make_ref = nullptr;
  jmethodID get_ref = nullptr;    // static
  jmethodID make_stub = nullptr;  // static
  jclass dispatch = nullptr;      // com/qvi/jni/COMIDispatch
  jmethodID dispatch_make_stub = nullptr;
};

// The identifiers; raises COMException when the stub classes have not initialised.
const TStubIds& StubIds();
void CacheUnknownIds(JNIEnv* env);
void CacheDispatchIds(JNIEnv* env);

// The COM object that `java_object` stands for, with a reference for the caller; null for a null
// or collected object, an object that is no stub, and a stub standing for nothing. A stub with
// autoRelease hands its own reference over and stands for nothing afterwards. A stale handle
// raises "Object probably already freed. Invalid COM handle" (E_HANDLE).
ComPtr<IUnknown> GetStubInterface(JNIEnv* env, jobject java_object);

// Stores `handle` as the stub's intf (and as what its cleaner releases).
void SetStubHandle(JNIEnv* env, jobject stub, TComHandle handle);

// A Java object for `object` (a new local reference; null for null): unless `no_unwrap`, the Java
// object of a wrapper that answers `iid`; otherwise a new stub.
jobject UnknownToJavaEx(JNIEnv* env, IUnknown* object, REFIID iid, bool no_unwrap);
jobject UnknownToJava(JNIEnv* env, IUnknown* object, bool no_unwrap);
// As UnknownToJavaEx, the stub of the most specific registered class: the object's coclass, then
// the last interface the coclass lists, else COMIDispatch.
jobject DispatchToJavaEx(JNIEnv* env, IDispatch* object, REFIID iid, bool no_unwrap);
jobject DispatchToJava(JNIEnv* env, IDispatch* object, bool no_unwrap);

// Releases one reference of handle `handle`. Off the main thread of a running program (the
// cleaner's thread) the release is queued for the main thread, where the program's objects live.
void ReleaseStubHandle(TComHandle handle);
// Carries out the queued releases; does nothing off the main thread.
void RunQueuedReleases() noexcept;
// The number of queued releases.
std::size_t QueuedReleaseCount() noexcept;

// The bodies of the natives ("self" is the stub).
jint StubAddRef(JNIEnv* env, jobject self);
jint StubRelease(JNIEnv* env, jobject self);
jstring StubGetComClass(JNIEnv* env, jobject self);
jboolean StubSetInterface(JNIEnv* env, jobject self, TComHandle handle, bool as_dispatch);
void StubClearReference(JNIEnv* env, TComHandle handle);
enum TWrapperStep { wsMakeStrong, wsMakeWeak, wsLinkObject, wsUnlinkObject };
void StubWrapperStep(JNIEnv* env, jobject self, TWrapperStep step);

}  // namespace qv
