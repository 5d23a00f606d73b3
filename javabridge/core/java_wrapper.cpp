/*
 * Wraps a Java object as a COM object and decides how firmly the wrapper holds it. The factories
 * create the COM object, with type information where it answers IDispatch, and bind it through
 * TJavaRefs, which keeps a global reference to a Reference object (weak) and, while linked, one to
 * the Java object itself (strong). Reads prefer the strong reference and fall back to the weak
 * one. TJavaRefs has no destructor of its own, so the wrapper destructors must call ReleaseAll.
 */
#include "javabridge/core/java_wrapper.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/debug_out.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_wrapper_impl.h"
#include "javabridge/core/jni_env.h"
#include "javabridge/core/server_type_lib.h"
#include "platform/com/stream.h"
#include "platform/com/typelib/type_lib.h"
#include "platform/com/typelib/type_lib_data.h"

namespace qv {

namespace {

// TJavaWrapperImpl's constructor looks its IID up here; a hit makes TJavaRefs::Matches accept
// kIQvComponentIID as well. A wrapper of the first entry thus answers two IIDs, a wrapper of an
// unlisted interface just its own.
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

// The libraries this module carries, loaded once.
const std::vector<ComPtr<ITypeLib>>& ModuleLibraries() {
  // The static is initialised by one thread even if several arrive together. An image that fails
  // to load is skipped, so its interfaces are simply not found here.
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

}  // namespace

namespace wrapper_detail {

// `*handle` is filled in even when the answer is false, because MakeStrong releases that previous
// handle after replacing it. The comparison is by raw pointer, so `wrapper` has to be the
// Identity() pointer.
bool OwnerIsWrapper(JNIEnv* env, jobject java_object, IUnknown* wrapper, TComHandle* handle) {
  *handle = env->GetIntField(java_object, StubIds().owner_intf);
  ComPtr<IUnknown> owner;
  IgnoreFailure("a stale owner handle stands for no owner", [&] { owner = ComHandleObjectOrNull(*handle); });
  return owner.Get() == wrapper;
}

void ReleaseOwnerHandle(TComHandle handle) {
  if (handle != 0) IgnoreFailure("a stale owner handle holds nothing", [&] { ReleaseComHandle(handle); });
}

}  // namespace wrapper_detail

JNIEnv* WrapperEnv(JNIEnv* env) {
  if (!env) env = GetJNIEnv();
  if (!env) throw COMException("Unable to access Java VM");
  return env;
}

void BindWrapper(TJavaRefs& refs, JNIEnv* env, jobject java_object, bool linked) {
  refs.SetJavaRef(env, java_object);
  if (linked && java_object) refs.TakeStrong(env, java_object);
}

// COM requires QueryInterface for IUnknown to give the same pointer whichever interface of an
// object it starts from. That is what lets the callers of ObjectBehind compare its result with
// Identity() by ==.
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
  // The server library is asked first, so its description wins when a module library describes the
  // same interface.
  if (const ComPtr<ITypeLib> server = ServerTypeLib(); server && SUCCEEDED(server->GetTypeInfoOfGuid(iid, info.Put())))
    return info;
  for (const ComPtr<ITypeLib>& library : ModuleLibraries())
    if (SUCCEEDED(library->GetTypeInfoOfGuid(iid, info.Put()))) return info;
  throw EOleSysError("Element not found: the type libraries do not describe " + GuidToString(iid),
                     TYPE_E_ELEMENTNOTFOUND);
}

// TJavaRefs

void TJavaRefs::SetJavaRef(JNIEnv* env, jobject java_object) {
  // The old reference goes first, so a failure further down leaves the weak reference unset rather
  // than on the previous object. Null merely unbinds.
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
  // The local reference dies with the frame, so the field needs a global one. It pins just the
  // Reference object; the Java object stays collectable.
  weak_ = env->NewGlobalRef(reference);
}

jobject TJavaRefs::DerefJavaRef(JNIEnv* env) {
  if (!weak_) return nullptr;
  const TStubIds& ids = StubIds();
  TLocalFrame frame(env, 5);
  jobject reference = env->NewLocalRef(weak_);
  jobject referent = reference ? env->CallObjectMethod(reference, ids.reference_get) : nullptr;
  CheckJavaException(env, true);
  // A cleared Reference never regains its referent, so it is dropped and later calls return at the
  // first test.
  if (!referent) DropWeak(env);
  // Pop carries the referent out as a local reference of the caller's frame and frees the other
  // locals.
  return frame.Pop(referent);
}

jobject TJavaRefs::GetJavaObject(JNIEnv* env, bool allow_nil) {
  jobject result = strong_ ? env->NewLocalRef(strong_) : DerefJavaRef(env);
  if (!result && !allow_nil) throw COMException("JavaObject is null");
  return result;
}

void TJavaRefs::TakeStrong(JNIEnv* env, jobject java_object) {
  // A strong reference already held stays, even when `java_object` is another object; DropStrong
  // has to come first to change it.
  if (!strong_) strong_ = env->NewGlobalRef(java_object);
}

void TJavaRefs::DropStrong(JNIEnv* env) {
  if (strong_) env->DeleteGlobalRef(std::exchange(strong_, nullptr));
}

void TJavaRefs::DropWeak(JNIEnv* env) {
  if (!weak_) return;
  // The field is emptied before Java is called, so no failure can leave it pointing at a deleted
  // reference.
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
      // True only when this call attached the thread. A thread that was attached before, such as
      // one running Java code, must not be detached here.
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

// The header declares these instantiations extern, so their code has to be generated in this unit;
// units that use the classes would otherwise fail to link.
template class TJavaWrapperBase<IDispatch, ISupportErrorInfo>;
template class TJavaWrapperBase<>;
template class TJavaWrapperBase<ISequentialStream>;
template class TJavaWrapperBase<IStream>;
template class TJavaWrapperImpl<IDispatch>;

// TJavaWrapper

ComPtr<TJavaWrapper> TJavaWrapper::Make(REFIID iid, ComPtr<ITypeInfo> type_info, jobject java_object, JNIEnv* env,
                                        bool linked) {
  env = WrapperEnv(env);
  ComPtr<TJavaWrapper> wrapper = MakeComObject<TJavaWrapper>(iid, std::move(type_info));
  wrapper->Refs().SetJavaRef(env, java_object);
  if (linked && java_object) wrapper->Refs().TakeStrong(env, java_object);
  return wrapper;
}

ComPtr<TJavaWrapper> TJavaWrapper::Create(REFIID iid, jobject java_object, JNIEnv* env) {
  // The type information is looked up before Make runs, so an undescribed interface raises before
  // any COM object exists.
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

// TJavaIWrapper

TJavaIWrapper::~TJavaIWrapper() {
  // The global references would otherwise outlive the wrapper, and a strong one would keep the
  // Java object from being collected.
  Refs().ReleaseAll();
  listener_ = nullptr;
}

ComPtr<TJavaIWrapper> TJavaIWrapper::Create(REFIID iid, jobject java_object, JNIEnv* env) {
  env = WrapperEnv(env);
  ComPtr<TJavaIWrapper> wrapper = MakeComObject<TJavaIWrapper>(iid);
  wrapper->Refs().SetJavaRef(env, java_object);
  return wrapper;
}

ComPtr<TJavaIWrapper> TJavaIWrapper::CreateLinked(REFIID iid, jobject java_object, JNIEnv* env) {
  ComPtr<TJavaIWrapper> wrapper = Create(iid, java_object, env);
  // Create resolves a null `env` in its own copy, so it has to be resolved again here.
  if (java_object) wrapper->Refs().TakeStrong(WrapperEnv(env), java_object);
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
  // The wrapper has several bases derived from IUnknown, so the cast names the interface to hand
  // out.
  return ComPtr<IDispatch>(static_cast<IDispatch*>(wrapper.Get()));
}

}  // namespace qv
