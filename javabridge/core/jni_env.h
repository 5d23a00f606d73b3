#pragma once
// The JNI run time of the bridge: the process-wide Java VM, the JNIEnv of each thread, the
// temporary attachment of threads the VM does not know, and the protocol by which a failure
// crosses between the native side and Java in either direction.
//
// Who finds the env how: a JNI native that the generated units export stores the env it was
// called with (StoreJNIEnv); code reached from the COM side takes it with GetJNIEnv, which never
// attaches a thread; destructors, which may run on any thread, use AttachJNIEnv and detach
// again with DetachJNIEnv when that call attached. A stored env is removed only by
// DetachJNIEnv.
//
// Failures: every JNI native turns a native exception into a Java com.qvi.jni.COMException
// (JniNative, ThrowCOMException); every COM member of a wrapper turns one into a failure HRESULT
// with error info (HandleWrapperException); a Java exception seen by native code becomes a native
// exception (CheckJavaException).

#include <jni.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/rtl/exceptions.h"

namespace qv {

// The JNI version the bridge asks for and answers everywhere (JNI 1.2).
inline constexpr jint kBridgeJniVersion = JNI_VERSION_1_2;

// A failure of the bridge itself: a message and no code of its own (it reaches Java and COM
// callers as E_FAIL).
QV_DECLARE_EXCEPTION(COMException, Exception);

// The VM of this process, or null while none is known. Set once, by JNI_OnLoad or by the code
// that creates the VM in this process; never cleared.
JavaVM* GetJavaVM() noexcept;
void SetJavaVM(JavaVM* vm) noexcept;

// The env of the calling thread, or null when no VM is known. Never attaches the thread: a thread
// the VM does not know raises COMException "Unable to get JNI Env.".
JNIEnv* GetJNIEnv();

// The env of the calling thread in `env`, attaching the thread under the name "Temporary" when
// the VM does not know it. True only when this call attached (the caller then detaches with
// DetachJNIEnv before it returns). Without a VM: false, and `env` is left as it was.
bool AttachJNIEnv(JNIEnv*& env);

// Detaches the calling thread from the VM and forgets its env.
void DetachJNIEnv() noexcept;

// Remembers `env` as the calling thread's env: what the JNI natives of the generated units do
// first with the env they were called with.
void StoreJNIEnv(JNIEnv* env) noexcept;

// Collects a Java exception pending on `env`: clears it, prints its stack trace (to the VM's
// standard error) and gives its message in `text` ("" when it has none, or when nothing was
// pending). With `raise`, a pending exception is raised as a native Exception with that message.
void CheckJavaException(JNIEnv* env, bool raise, std::string* text = nullptr);

// Call only inside a catch block of a JNI native: throws the exception being handled to the
// Java caller as com.qvi.jni.COMException(hresult, message). The hresult is the code of a COM
// system error (EOleSysError) with a failure code, E_FAIL for everything else. `context` names
// the failing operation for readers of the code. The native then returns its zero value.
void ThrowCOMException(JNIEnv* env, std::string_view context) noexcept;

// The body of a JNI native with the one failure handler every native has: runs `body` and
// answers its result; a native exception becomes a pending Java COMException and the zero value
// of the result (null, 0, false) is answered.
template <class Body>
auto JniNative(JNIEnv* env, std::string_view context, Body&& body) noexcept -> decltype(body()) {
  using Result = decltype(body());
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    ThrowCOMException(env, context);
    if constexpr (!std::is_void_v<Result>) return Result{};
  }
}

// Call only inside a catch block of a COM member of a wrapper: sets this thread's error info
// (interface `iid`, the message as description, the help context of an EOleException) and
// answers the failure HRESULT: the code of a COM system error with a negative code, else
// E_UNEXPECTED.
HRESULT HandleWrapperException(REFIID iid) noexcept;

// A local reference frame for the scope: pushed at construction (COMException "Out of memory"
// when the VM refuses), popped by Pop with the one reference that survives it, or at the end of
// the scope, also while an exception unwinds it, so that a failure handler outside the frame
// makes its Java exception in the caller's frame.
class TLocalFrame {
public:
  TLocalFrame(JNIEnv* env, jint capacity);
  ~TLocalFrame();
  TLocalFrame(const TLocalFrame&) = delete;
  TLocalFrame& operator=(const TLocalFrame&) = delete;

  // Pops the frame; `result` (a local reference of the frame, or null) comes back as a local
  // reference of the enclosing frame.
  jobject Pop(jobject result = nullptr) noexcept;

private:
  JNIEnv* env_;
};

// Cache the Java identifiers of the failure protocol (the COMException class and constructor,
// Throwable's getMessage and printStackTrace). Run by COMIUnknown.initIds; without it they are
// looked up on first use.
void CacheExceptionIds(JNIEnv* env);

}  // namespace qv
