/*
 * Implements the wrapper operations and the IDispatch side as templates over the wrapped
 * interface. JavaObjectFor finds the Java object or builds a new stub for a collected one, and
 * ObjectBehind goes the other way, from a stub to the COM object it stands for. Name lookups,
 * calls and interface queries the wrapper cannot answer itself go to that object, unless it is the
 * wrapper, which would recurse. C++ exceptions caught at these entry points become HRESULTs,
 * usually through HandleWrapperException.
 */
#pragma once
// The member definitions of the wrapper templates of java_wrapper.h, for the translation units
// that instantiate a wrapper of their own interface (the generated wrapper units).

#include "javabridge/core/com_handles.h"
#include "javabridge/core/debug_out.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_wrapper.h"
#include "javabridge/core/jni_env.h"

namespace qv {

namespace wrapper_detail {
// The handle in the Java object's ownerIntf, and whether it holds `wrapper`.
bool OwnerIsWrapper(JNIEnv* env, jobject java_object, IUnknown* wrapper, TComHandle* handle);
// Releases the owner link's handle (0 holds nothing).
void ReleaseOwnerHandle(TComHandle handle);
}  // namespace wrapper_detail

// TJavaWrapperBase

template <class... Interfaces>
jobject TJavaWrapperBase<Interfaces...>::JavaObjectFor(JNIEnv* env, REFIID iid) {
  // An IID the wrapper does not answer gives null, not an error, so QueryJavaObject returns S_OK
  // with a null object and its caller has to test the pointer.
  if (!refs_.Matches(iid)) return nullptr;
  if (jobject java_object = refs_.GetJavaObject(env, true)) return java_object;
  jobject stub = MakeOrphanStub(env);
  if (!stub) throw COMException("Unable to construct Java stub object");
  // The stub becomes the wrapped object, held weakly, so while it lives the next query returns it
  // instead of building another.
  refs_.SetJavaRef(env, stub);
  return stub;
}

template <class... Interfaces>
ComPtr<IUnknown> TJavaWrapperBase<Interfaces...>::ObjectBehind(JNIEnv* env) {
  // The frame frees the local reference GetJavaObject returns, which matters on native threads
  // that do not soon return to Java.
  TLocalFrame frame(env, 5);
  return IdentityOf(GetStubInterface(env, refs_.GetJavaObject(env, true)).Get());
}

template <class... Interfaces>
HRESULT TJavaWrapperBase<Interfaces...>::QueryOtherInterface(REFIID iid, void** object) {
  try {
    JNIEnv* env = GetJNIEnv();
    if (!env) return E_NOINTERFACE;
    const ComPtr<IUnknown> behind = ObjectBehind(env);
    // A stub made for an orphan stands for this very wrapper. Asking it again would come straight
    // back here for the same unknown IID and never end.
    if (!behind || behind.Get() == Identity()) return E_NOINTERFACE;
    return behind->QueryInterface(iid, object);
  } catch (...) {
    return E_NOINTERFACE;
  }
}

template <class... Interfaces>
HRESULT TJavaWrapperBase<Interfaces...>::QueryJavaObject(JNIEnv* env, REFIID iid, jobject* java_object) {
  if (!java_object) return E_POINTER;
  *java_object = nullptr;
  try {
    env = WrapperEnv(env);
    *java_object = JavaObjectFor(env, iid);
    return S_OK;
  } catch (...) {
    // HandleWrapperException rethrows the exception in flight to classify it, so it has to be
    // called from inside a catch block.
    return HandleWrapperException(refs_.Iid());
  }
}

template <class... Interfaces>
HRESULT TJavaWrapperBase<Interfaces...>::LinkObject(JNIEnv* env) {
  try {
    env = WrapperEnv(env);
    // A collected object is replaced by a new stub here, so it is that stub which gets linked.
    jobject java_object = JavaObjectFor(env, refs_.Iid());
    if (!java_object) throw COMException("This COM object has no Java interface");
    refs_.TakeStrong(env, java_object);
    env->DeleteLocalRef(java_object);
    return S_OK;
  } catch (...) {
    return HandleWrapperException(refs_.Iid());
  }
}

template <class... Interfaces>
HRESULT TJavaWrapperBase<Interfaces...>::UnlinkObject(JNIEnv* env) {
  try {
    env = WrapperEnv(env);
    refs_.DropStrong(env);
    return S_OK;
  } catch (...) {
    return HandleWrapperException(refs_.Iid());
  }
}

template <class... Interfaces>
HRESULT TJavaWrapperBase<Interfaces...>::MakeStrong(JNIEnv* env) {
  try {
    env = WrapperEnv(env);
    // LinkObject reports by HRESULT and OleCheck turns a failure into an exception, so past this
    // line Strong() is not null.
    OleCheck(LinkObject(env));
    jobject java_object = refs_.Strong();
    if (!env->IsInstanceOf(java_object, StubIds().unknown)) return S_OK;  // no field to hold the link
    TComHandle previous = 0;
    // A repeated call stops here; a second handle would need a second release, and MakeWeak does
    // just one.
    if (wrapper_detail::OwnerIsWrapper(env, java_object, Identity(), &previous)) return S_OK;
    const TComHandle link = MakeComHandle(Identity());
    // The new handle is stored before the old one is released, so the field never holds a released
    // handle. If ownerIntf held 7 for another object and the new link is 12, the field goes from 7
    // to 12 and then 7 is released.
    env->SetIntField(java_object, StubIds().owner_intf, link);
    wrapper_detail::ReleaseOwnerHandle(previous);
    return S_OK;
  } catch (...) {
    return HandleWrapperException(refs_.Iid());
  }
}

template <class... Interfaces>
HRESULT TJavaWrapperBase<Interfaces...>::MakeWeak(JNIEnv* env) {
  try {
    env = WrapperEnv(env);
    // The caller's reference keeps the wrapper alive through the release of the owner link.
    const ComPtr<IUnknown> self(Identity());
    jobject java_object = refs_.Strong();
    TComHandle link = 0;
    // The link is cut only if it is this wrapper's; an owner set by someone else stays in the
    // field.
    if (java_object && env->IsInstanceOf(java_object, StubIds().unknown) &&
        wrapper_detail::OwnerIsWrapper(env, java_object, Identity(), &link)) {
      env->SetIntField(java_object, StubIds().owner_intf, 0);
      wrapper_detail::ReleaseOwnerHandle(link);
    }
    // This comes last because `java_object` is the strong reference itself and must stay valid
    // until the field has been written.
    refs_.DropStrong(env);
    return S_OK;
  } catch (...) {
    return HandleWrapperException(refs_.Iid());
  }
}

template <class... Interfaces>
HRESULT TJavaWrapperBase<Interfaces...>::SetJavaObject(JNIEnv* env, jobject java_object) {
  try {
    env = WrapperEnv(env);
    VARIANT_BOOL same = VARIANT_FALSE;
    // Binding the same object again keeps the present reference. A failed comparison counts as a
    // different object and rebinds.
    if (java_object && SUCCEEDED(IsJavaObject(env, java_object, &same)) && same) return S_OK;
    refs_.DropWeak(env);
    if (java_object) refs_.SetJavaRef(env, java_object);
    return S_OK;
  } catch (...) {
    return HandleWrapperException(refs_.Iid());
  }
}

template <class... Interfaces>
HRESULT TJavaWrapperBase<Interfaces...>::HasJavaObject(JNIEnv* env, VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  *has = VARIANT_FALSE;
  try {
    env = WrapperEnv(env);
    if (!refs_.HasWeak()) return S_OK;
    // This only asks: unlike QueryJavaObject it builds no stub for a collected object.
    jobject java_object = refs_.GetJavaObject(env, true);
    if (java_object) {
      *has = VARIANT_TRUE;
      env->DeleteLocalRef(java_object);
    }
    return S_OK;
  } catch (...) {
    return HandleWrapperException(refs_.Iid());
  }
}

template <class... Interfaces>
HRESULT TJavaWrapperBase<Interfaces...>::IsJavaObject(JNIEnv* env, jobject java_object, VARIANT_BOOL* is) {
  if (!is) return E_POINTER;
  *is = VARIANT_FALSE;
  try {
    if (!java_object) return S_OK;
    env = WrapperEnv(env);
    jobject own = refs_.GetJavaObject(env, true);
    // Two JNI references to one object can differ as pointers, so IsSameObject has to decide.
    if (own && env->IsSameObject(own, java_object)) *is = VARIANT_TRUE;
    if (own) env->DeleteLocalRef(own);
    return S_OK;
  } catch (...) {
    return HandleWrapperException(refs_.Iid());
  }
}

// TJavaWrapperImpl

template <class Itf>
TJavaWrapperImpl<Itf>::TJavaWrapperImpl(REFIID iid, ComPtr<ITypeInfo> type_info)
    : TJavaDispatchBase<Itf>(iid, IsComponentInterface(iid)), type_info_(std::move(type_info)) {}

template <class Itf>
TJavaWrapperImpl<Itf>::~TJavaWrapperImpl() {
  // The Java references go before the listener is told, so the wrapper no longer holds its Java
  // object when WrapperDestroyed runs.
  this->Refs().ReleaseAll();
  if (ComPtr<IJavaWrapperListener> listener;
      this->listener_ && SUCCEEDED(this->listener_->QueryInterface(IJavaWrapperListener::kIID, listener.PutVoid())))
    listener->WrapperDestroyed();
  this->listener_ = nullptr;
}

template <class Itf>
jobject TJavaWrapperImpl<Itf>::MakeOrphanStub(JNIEnv* env) {
  return DispatchToJava(env, static_cast<IDispatch*>(this), true);
}

template <class Itf>
HRESULT TJavaWrapperImpl<Itf>::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

template <class Itf>
HRESULT TJavaWrapperImpl<Itf>::GetTypeInfo(UINT index, LCID /*lcid*/, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return ComPtr<ITypeInfo>(type_info_).CopyTo(info);
}

template <class Itf>
HRESULT TJavaWrapperImpl<Itf>::GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) {
  // The wrapper's own names win. If the lookup fails, the whole set of names goes to the object
  // behind, and this first result is returned when there is no other IDispatch to ask.
  const HRESULT own = type_info_->GetIDsOfNames(names, count, ids);
  if (SUCCEEDED(own)) return own;
  try {
    JNIEnv* env = GetJNIEnv();
    if (!env) return own;
    const ComPtr<IUnknown> behind = this->ObjectBehind(env);
    if (!behind) return own;
    if (behind.Get() == this->Identity()) {
      DebugOut("This makes no sense");
      return own;
    }
    ComPtr<IDispatch> dispatch;
    if (FAILED(behind->QueryInterface(IDispatch::kIID, dispatch.PutVoid()))) return own;
    return dispatch->GetIDsOfNames(iid, names, count, lcid, ids);
  } catch (...) {
    return HandleWrapperException(this->Refs().Iid());
  }
}

template <class Itf>
HRESULT TJavaWrapperImpl<Itf>::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                                      EXCEPINFO* excep_info, UINT* arg_err) {
  try {
    // The id alone picks the target: 3 runs against the wrapper's own interface, 0x600000 goes to
    // the object behind.
    if (id < kFirstForwardedDispid) {
      // The wrapper's own members, through the interface the type information describes.
      void* face = nullptr;
      if (FAILED(this->QueryInterface(this->Refs().Iid(), &face))) return DISP_E_MEMBERNOTFOUND;
      // QueryInterface has already counted a reference for `face`, so it is adopted, not added
      // again. It keeps the object alive through the call.
      const ComPtr<IUnknown> held = ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(face));
      return type_info_->Invoke(face, id, flags, params, result, excep_info, arg_err);
    }
    JNIEnv* env = GetJNIEnv();
    if (!env) return E_UNEXPECTED;
    const ComPtr<IUnknown> behind = this->ObjectBehind(env);
    if (!behind || behind.Get() == this->Identity()) return DISP_E_MEMBERNOTFOUND;
    ComPtr<IDispatch> dispatch;
    const HRESULT hr = behind->QueryInterface(IDispatch::kIID, dispatch.PutVoid());
    if (FAILED(hr)) return hr;
    return dispatch->Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  } catch (...) {
    return HandleWrapperException(this->Refs().Iid());
  }
}

template <class Itf>
HRESULT TJavaWrapperImpl<Itf>::InterfaceSupportsErrorInfo(REFIID iid) {
  // This is the IID HandleWrapperException records as the source of an error, so error information
  // is promised for that interface alone.
  return iid == this->Refs().Iid() ? S_OK : S_FALSE;
}

}  // namespace qv
