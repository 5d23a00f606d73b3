#pragma once
// The private interfaces by which the bridge recognises and steers a COM object that stands for
// a Java object (a wrapper).

#include <jni.h>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

struct IJavaWrapper : IUnknown {
  static constexpr GUID kIID = MakeGuid("{0C4070BD-955B-4E43-A5B3-7E8AC6C9A50A}");
  using Inherited = IUnknown;

  // The Java object for `iid` (a new local reference in *java_object), null when the wrapper
  // does not answer `iid`; a wrapper whose object was collected gets a new stub of itself.
  virtual HRESULT QueryJavaObject(JNIEnv* env, REFIID iid, jobject* java_object) = 0;
  // A strong reference, and the Java object's ownerIntf holding the wrapper.
  virtual HRESULT MakeStrong(JNIEnv* env) = 0;
  // Drops the owner link and the strong reference.
  virtual HRESULT MakeWeak(JNIEnv* env) = 0;
  // Takes a strong reference on the Java object.
  virtual HRESULT LinkObject(JNIEnv* env) = 0;
  // Drops the strong reference.
  virtual HRESULT UnlinkObject(JNIEnv* env) = 0;
  // Binds the weak reference to `java_object` (null unbinds it).
  virtual HRESULT SetJavaObject(JNIEnv* env, jobject java_object) = 0;
  // Whether the Java object is still reachable.
  virtual HRESULT HasJavaObject(JNIEnv* env, VARIANT_BOOL* has) = 0;
  // Whether `java_object` is the wrapped object.
  virtual HRESULT IsJavaObject(JNIEnv* env, jobject java_object, VARIANT_BOOL* is) = 0;

protected:
  ~IJavaWrapper() = default;
};

// Called when a wrapper is destroyed.
struct IJavaWrapperListener : IUnknown {
  static constexpr GUID kIID = MakeGuid("{D26E1B8E-624F-4745-A678-413E8DAE4FAA}");
  using Inherited = IUnknown;

  virtual void WrapperDestroyed() = 0;

protected:
  ~IJavaWrapperListener() = default;
};

struct IJavaWrapperNotify : IUnknown {
  static constexpr GUID kIID = MakeGuid("{5DB494DE-B0C3-4108-B2D5-180A17F177E7}");
  using Inherited = IUnknown;

  virtual void SetListener(IUnknown* listener) = 0;
  virtual void GetListener(IUnknown** listener) = 0;

protected:
  ~IJavaWrapperNotify() = default;
};

}  // namespace qv
