#include "javabridge/core/java_wrapper.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/debug_out.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/jni_env.h"
#include "javabridge/core/server_type_lib.h"
#include "platform/com/stream.h"
#include "platform/com/typelib/type_lib.h"
#include "platform/com/typelib/type_lib_data.h"

namespace qv {

namespace {

constexpr GUID kComponentInterfaces[] = {
    MakeGuid("{B6E22038-F0A2-11D1-BC8D-00104B226CE4}"), MakeGuid("{B6E22040-F0A2-11D1-BC8D-00104B226CE4}"),
    MakeGuid("{B6E22020-F0A2-11D1-BC8D-00104B226CE4}"), MakeGuid("{B6E22028-F0A2-11D1-BC8D-00104B226CE4}"),
    MakeGuid("{B6E2300C-F0A2-11D1-BC8D-00104B226CE4}"), MakeGuid("{B6E23014-F0A2-11D1-BC8D-00104B226CE4}"),
    MakeGuid("{B6E22088-F0A2-11D1-BC8D-00104B226CE4}"), MakeGuid("{B6E22054-F0A2-11D1-BC8D-00104B226CE4}"),
    MakeGuid("{B6E23020-F0A2-11D1-BC8D-00104B226CE4}"), MakeGuid("{B6E23024-F0A2-11D1-BC8D-00104B226CE4}"),
    MakeGuid("{B6E22008-F0A2-11D1-BC8D-00104B226CE4}"), MakeGuid("{B6E2302C-F0A2-11D1-BC8D-00104B226CE4}"),
    MakeGuid("{B6E2203C-F0A2-11D1-BC8D-00104B226CE4}"), MakeGuid("{B6E22018-F0A2-11D1-BC8D-00104B226CE4}"),
    MakeGuid("{B6E22114-F0A2-11D1-BC8D-00104B226CE4}"), MakeGuid("{B6E2303C-F0A2-11D1-BC8D-00104B226CE4}"),
    MakeGuid("{B6E2213C-F0A2-11D1-BC8D-00104B226CE4}"), MakeGuid("{B6E22140-F0A2-11D1-BC8D-00104B226CE4}"),
};

constexpr DISPID kFirstForwardedDispid = 0x600000;

JNIEnv* EnvOrRaise(JNIEnv* env) {
  if (!env) env = GetJNIEnv();
  if (!env) throw COMException("Unable to access Java VM");
  return env;
}

// The libraries this module carries, loaded once.
const std::vector<ComPtr<ITypeLib>>& ModuleLibraries() {
  static const std::vector<ComPtr<ITypeLib>> libraries = [] {
    std::vector<ComPtr<ITypeLib>> loaded;
    for (const TTypeLibImage& image : ModuleTypeLibs()) {
      ComPtr<ITypeLib> library;
      if (SUCCEEDED(LoadTypeLibFromImage({image.data, image.size}, image.name ? image.name : "", library.Put())))
        loaded.push_back(library);
    }
    return loaded;
  }();
  return libraries;
}

ComPtr<ITypeInfo> StdOleTypeInfo(REFIID iid) {
  const ComPtr<ITypeLib> library = StdOleTypeLib();
  ComPtr<ITypeInfo> info;
  const HRESULT hr = library ? library->GetTypeInfoOfGuid(iid, info.Put()) : TYPE_E_ELEMENTNOTFOUND;
  if (FAILED(hr)) throw EOleSysError(HResultText(hr), hr);
  return info;
}

// The handle in the Java object's ownerIntf, and whether it holds `wrapper`.
bool OwnerIsWrapper(JNIEnv* env, jobject java_object, IUnknown* wrapper, TComHandle* handle) {
  *handle = env->GetIntField(java_object, StubIds().owner_intf);
  ComPtr<IUnknown> owner;
  IgnoreFailure("a stale owner handle stands for no owner", [&] { owner = ComHandleObjectOrNull(*handle); });
  return owner.Get() == wrapper;
}

void ReleaseOwnerHandle(TComHandle handle) {
  if (handle != 0) IgnoreFailure("a stale owner handle holds nothing", [&] { ReleaseComHandle(handle); });
}

}  // namespace

// The identity (IUnknown) of `object`, which may be any of its interfaces.
ComPtr<IUnknown> IdentityOf(IUnknown* object) {
  ComPtr<IUnknown> identity;
  if (object) object->QueryInterface(IUnknown::kIID, identity.PutVoid());
  return identity;
}

bool IsComponentInterface(REFIID iid) {
  return std::find(std::begin(kComponentInterfaces), std::end(kComponentInterfaces), iid) !=
         std::end(kComponentInterfaces);
}

ComPtr<ITypeInfo> WrapperTypeInfo(REFIID iid) {
  ComPtr<ITypeInfo> info;
  if (const ComPtr<ITypeLib> server = ServerTypeLib(); server && SUCCEEDED(server->GetTypeInfoOfGuid(iid, info.Put())))
    return info;
  for (const ComPtr<ITypeLib>& library : ModuleLibraries())
    if (SUCCEEDED(library->GetTypeInfoOfGuid(iid, info.Put()))) return info;
  throw EOleSysError("Element not found: the type libraries do not describe " + GuidToString(iid),
                     TYPE_E_ELEMENTNOTFOUND);
}

// TJavaRefs

void TJavaRefs::SetJavaRef(JNIEnv* env, jobject java_object) {
  DropWeak(env);
  if (!java_object) return;
  const TStubIds& ids = StubIds();
  TLocalFrame frame(env, 5);
  jobject reference;
  if (env->IsInstanceOf(java_object, ids.unknown)) {
    reference = env->CallObjectMethod(java_object, ids.make_ref);
  } else {
    // Not a stub: a plain weak reference serves the same.
    jclass weak_class = env->FindClass("java/lang/ref/WeakReference");
    CheckJavaException(env, true);
    jmethodID init = env->GetMethodID(weak_class, "<init>", "(Ljava/lang/Object;)V");
    CheckJavaException(env, true);
    reference = env->NewObject(weak_class, init, java_object);
  }
  CheckJavaException(env, true);
  if (!reference) throw COMException("JavaObject is null");
  weak_ = env->NewGlobalRef(reference);
}

jobject TJavaRefs::DerefJavaRef(JNIEnv* env) {
  if (!weak_) return nullptr;
  const TStubIds& ids = StubIds();
  TLocalFrame frame(env, 5);
  jobject reference = env->NewLocalRef(weak_);
  jobject referent = reference ? env->CallObjectMethod(reference, ids.reference_get) : nullptr;
  CheckJavaException(env, true);
  if (!referent) DropWeak(env);
  return frame.Pop(referent);
}

jobject TJavaRefs::GetJavaObject(JNIEnv* env, bool allow_nil) {
  jobject result = strong_ ? env->NewLocalRef(strong_) : DerefJavaRef(env);
  if (!result && !allow_nil) throw COMException("JavaObject is null");
  return result;
}

void TJavaRefs::TakeStrong(JNIEnv* env, jobject java_object) {
  if (!strong_) strong_ = env->NewGlobalRef(java_object);
}

void TJavaRefs::DropStrong(JNIEnv* env) {
  if (strong_) env->DeleteGlobalRef(std::exchange(strong_, nullptr));
}

void TJavaRefs::DropWeak(JNIEnv* env) {
  if (!weak_) return;
  jobject reference = std::exchange(weak_, nullptr);
  IgnoreFailure("a reference that cannot be cleared is dropped all the same", [&] {
    env->CallVoidMethod(reference, StubIds().reference_clear);
    if (env->ExceptionCheck()) env->ExceptionClear();
  });
  env->DeleteGlobalRef(reference);
}

void TJavaRefs::ReleaseAll() noexcept {
  if (!weak_ && !strong_) return;
  if (GetJavaVM()) {
    IgnoreFailure("a thread the VM refuses leaves the references to the end of the process", [&] {
      JNIEnv* env = nullptr;
      const bool attached = AttachJNIEnv(env);
      if (env) {
        DropWeak(env);
        DropStrong(env);
      }
      if (attached) DetachJNIEnv();
    });
  }
  weak_ = nullptr;
  strong_ = nullptr;
}

// TJavaWrapperBase

template <class... Interfaces>
jobject TJavaWrapperBase<Interfaces...>::JavaObjectFor(JNIEnv* env, REFIID iid) {
  if (!refs_.Matches(iid)) return nullptr;
  if (jobject java_object = refs_.GetJavaObject(env, true)) return java_object;
  jobject stub = MakeOrphanStub(env);
  if (!stub) throw COMException("Unable to construct Java stub object");
  refs_.SetJavaRef(env, stub);
  return stub;
}

template <class... Interfaces>
ComPtr<IUnknown> TJavaWrapperBase<Interfaces...>::ObjectBehind(JNIEnv* env) {
  TLocalFrame frame(env, 5);
  return IdentityOf(GetStubInterface(env, refs_.GetJavaObject(env, true)).Get());
}

template <class... Interfaces>
HRESULT TJavaWrapperBase<Interfaces...>::QueryOtherInterface(REFIID iid, void** object) {
  try {
    JNIEnv* env = GetJNIEnv();
    if (!env) return E_NOINTERFACE;
    const ComPtr<IUnknown> behind = ObjectBehind(env);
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
    env = EnvOrRaise(env);
    *java_object = JavaObjectFor(env, iid);
    return S_OK;
  } catch (...) {
    return HandleWrapperException(refs_.Iid());
  }
}

template <class... Interfaces>
HRESULT TJavaWrapperBase<Interfaces...>::LinkObject(JNIEnv* env) {
  try {
    env = EnvOrRaise(env);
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
    env = EnvOrRaise(env);
    refs_.DropStrong(env);
    return S_OK;
  } catch (...) {
    return HandleWrapperException(refs_.Iid());
  }
}

template <class... Interfaces>
HRESULT TJavaWrapperBase<Interfaces...>::MakeStrong(JNIEnv* env) {
  try {
    env = EnvOrRaise(env);
    OleCheck(LinkObject(env));
    jobject java_object = refs_.Strong();
    if (!env->IsInstanceOf(java_object, StubIds().unknown)) return S_OK;  // no field to hold the link
    TComHandle previous = 0;
    if (OwnerIsWrapper(env, java_object, Identity(), &previous)) return S_OK;
    const TComHandle link = MakeComHandle(Identity());
    env->SetIntField(java_object, StubIds().owner_intf, link);
    ReleaseOwnerHandle(previous);
    return S_OK;
  } catch (...) {
    return HandleWrapperException(refs_.Iid());
  }
}

template <class... Interfaces>
HRESULT TJavaWrapperBase<Interfaces...>::MakeWeak(JNIEnv* env) {
  try {
    env = EnvOrRaise(env);
    // The caller's reference keeps the wrapper alive through the release of the owner link.
    const ComPtr<IUnknown> self(Identity());
    jobject java_object = refs_.Strong();
    TComHandle link = 0;
    if (java_object && env->IsInstanceOf(java_object, StubIds().unknown) &&
        OwnerIsWrapper(env, java_object, Identity(), &link)) {
      env->SetIntField(java_object, StubIds().owner_intf, 0);
      ReleaseOwnerHandle(link);
    }
    refs_.DropStrong(env);
    return S_OK;
  } catch (...) {
    return HandleWrapperException(refs_.Iid());
  }
}

template <class... Interfaces>
HRESULT TJavaWrapperBase<Interfaces...>::SetJavaObject(JNIEnv* env, jobject java_object) {
  try {
    env = EnvOrRaise(env);
    VARIANT_BOOL same = VARIANT_FALSE;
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
    env = EnvOrRaise(env);
    if (!refs_.HasWeak()) return S_OK;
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
    env = EnvOrRaise(env);
    jobject own = refs_.GetJavaObject(env, true);
    if (own && env->IsSameObject(own, java_object)) *is = VARIANT_TRUE;
    if (own) env->DeleteLocalRef(own);
    return S_OK;
  } catch (...) {
    return HandleWrapperException(refs_.Iid());
  }
}

template class TJavaWrapperBase<IDispatch, ISupportErrorInfo>;
template class TJavaWrapperBase<>;
template class TJavaWrapperBase<ISequentialStream>;
template class TJavaWrapperBase<IStream>;

// TJavaWrapper

TJavaWrapper::TJavaWrapper(REFIID iid, ComPtr<ITypeInfo> type_info)
    : TJavaWrapperBase<IDispatch, ISupportErrorInfo>(iid, IsComponentInterface(iid)),
      type_info_(std::move(type_info)) {}

TJavaWrapper::~TJavaWrapper() {
  Refs().ReleaseAll();
  if (ComPtr<IJavaWrapperListener> listener;
      listener_ && SUCCEEDED(listener_->QueryInterface(IJavaWrapperListener::kIID, listener.PutVoid())))
    listener->WrapperDestroyed();
  listener_ = nullptr;
}

ComPtr<TJavaWrapper> TJavaWrapper::Make(REFIID iid, ComPtr<ITypeInfo> type_info, jobject java_object, JNIEnv* env,
                                        bool linked) {
  env = EnvOrRaise(env);
  ComPtr<TJavaWrapper> wrapper = MakeComObject<TJavaWrapper>(iid, std::move(type_info));
  wrapper->Refs().SetJavaRef(env, java_object);
  if (linked && java_object) wrapper->Refs().TakeStrong(env, java_object);
  return wrapper;
}

ComPtr<TJavaWrapper> TJavaWrapper::Create(REFIID iid, jobject java_object, JNIEnv* env) {
  return Make(iid, WrapperTypeInfo(iid), java_object, env, false);
}

ComPtr<TJavaWrapper> TJavaWrapper::CreateStdOle(REFIID iid, jobject java_object, JNIEnv* env) {
  return Make(iid, StdOleTypeInfo(iid), java_object, env, false);
}

ComPtr<TJavaWrapper> TJavaWrapper::CreateLinked(REFIID iid, jobject java_object, JNIEnv* env) {
  return Make(iid, WrapperTypeInfo(iid), java_object, env, true);
}

ComPtr<TJavaWrapper> TJavaWrapper::CreateLinkedStdOle(REFIID iid, jobject java_object, JNIEnv* env) {
  return Make(iid, StdOleTypeInfo(iid), java_object, env, true);
}

jobject TJavaWrapper::MakeOrphanStub(JNIEnv* env) { return DispatchToJava(env, static_cast<IDispatch*>(this), true); }

HRESULT TJavaWrapper::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT TJavaWrapper::GetTypeInfo(UINT index, LCID /*lcid*/, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return ComPtr<ITypeInfo>(type_info_).CopyTo(info);
}

HRESULT TJavaWrapper::GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) {
  const HRESULT own = type_info_->GetIDsOfNames(names, count, ids);
  if (SUCCEEDED(own)) return own;
  try {
    JNIEnv* env = GetJNIEnv();
    if (!env) return own;
    const ComPtr<IUnknown> behind = ObjectBehind(env);
    if (!behind) return own;
    if (behind.Get() == Identity()) {
      DebugOut("This makes no sense");
      return own;
    }
    ComPtr<IDispatch> dispatch;
    if (FAILED(behind->QueryInterface(IDispatch::kIID, dispatch.PutVoid()))) return own;
    return dispatch->GetIDsOfNames(iid, names, count, lcid, ids);
  } catch (...) {
    return HandleWrapperException(Refs().Iid());
  }
}

HRESULT TJavaWrapper::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                             EXCEPINFO* excep_info, UINT* arg_err) {
  try {
    if (id < kFirstForwardedDispid) {
      // The wrapper's own members, through the interface the type information describes.
      void* face = nullptr;
      if (FAILED(QueryInterface(Refs().Iid(), &face))) return DISP_E_MEMBERNOTFOUND;
      const ComPtr<IUnknown> held = ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(face));
      return type_info_->Invoke(face, id, flags, params, result, excep_info, arg_err);
    }
    JNIEnv* env = GetJNIEnv();
    if (!env) return E_UNEXPECTED;
    const ComPtr<IUnknown> behind = ObjectBehind(env);
    if (!behind || behind.Get() == Identity()) return DISP_E_MEMBERNOTFOUND;
    ComPtr<IDispatch> dispatch;
    const HRESULT hr = behind->QueryInterface(IDispatch::kIID, dispatch.PutVoid());
    if (FAILED(hr)) return hr;
    return dispatch->Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  } catch (...) {
    return HandleWrapperException(Refs().Iid());
  }
}

HRESULT TJavaWrapper::InterfaceSupportsErrorInfo(REFIID iid) { return iid == Refs().Iid() ? S_OK : S_FALSE; }

// TJavaIWrapper

TJavaIWrapper::~TJavaIWrapper() {
  Refs().ReleaseAll();
  listener_ = nullptr;
}

ComPtr<TJavaIWrapper> TJavaIWrapper::Create(REFIID iid, jobject java_object, JNIEnv* env) {
  env = EnvOrRaise(env);
  ComPtr<TJavaIWrapper> wrapper = MakeComObject<TJavaIWrapper>(iid);
  wrapper->Refs().SetJavaRef(env, java_object);
  return wrapper;
}

ComPtr<TJavaIWrapper> TJavaIWrapper::CreateLinked(REFIID iid, jobject java_object, JNIEnv* env) {
  ComPtr<TJavaIWrapper> wrapper = Create(iid, java_object, env);
  if (java_object) wrapper->Refs().TakeStrong(EnvOrRaise(env), java_object);
  return wrapper;
}

jobject TJavaIWrapper::MakeOrphanStub(JNIEnv* env) { return UnknownToJavaEx(env, Identity(), Refs().Iid(), true); }

ComPtr<IUnknown> UnknownFromJava(JNIEnv* env, jobject java_object) {
  if (!java_object) return {};
  const ComPtr<TJavaIWrapper> wrapper = TJavaIWrapper::Create(IUnknown::kIID, java_object, env);
  return ComPtr<IUnknown>(wrapper->Identity());
}

ComPtr<IDispatch> DispatchFromJava(JNIEnv* env, jobject java_object) {
  if (!java_object) return {};
  const ComPtr<TJavaWrapper> wrapper = TJavaWrapper::CreateStdOle(IDispatch::kIID, java_object, env);
  return ComPtr<IDispatch>(static_cast<IDispatch*>(wrapper.Get()));
}

}  // namespace qv
