#include "javabridge/core/java_stubs.h"

#include <mutex>
#include <vector>

#include "javabridge/core/java_class_registry.h"
#include "javabridge/core/java_string.h"
#include "javabridge/core/java_wrapper_intf.h"
#include "javabridge/core/jni_env.h"
#include "platform/com/class_info.h"
#include "platform/com/error_info.h"
#include "platform/com/main_thread.h"
#include "platform/com/typelib/type_info.h"

namespace qv {

namespace {

std::mutex g_ids_mutex;
TStubIds g_ids;
std::atomic<bool> g_unknown_known{false};
std::atomic<bool> g_dispatch_known{false};

jclass GlobalClass(JNIEnv* env, const char* name) {
  jclass local = env->FindClass(name);
  CheckJavaException(env, true);
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

// A lookup that must succeed: the bridge classes and this library are built together.
template <class Id>
Id Required(JNIEnv* env, Id id) {
  CheckJavaException(env, true);
  if (!id) throw COMException("The bridge classes do not match the bridge library");
  return id;
}

std::mutex g_queue_mutex;
std::vector<TComHandle> g_queue;
std::atomic<std::size_t> g_queued{0};

// Releases a handle whose owner is gone; a handle freed already is no failure there.
void ReleaseOwnedHandle(TComHandle handle) noexcept {
  IgnoreFailure("a stale handle has nothing left to release", [&] { ReleaseComHandle(handle); });
}

// The attributes of a type, released with the holder.
class TTypeAttrHold {
public:
  explicit TTypeAttrHold(ITypeInfo* info) : info_(info) {
    if (!info_ || FAILED(info_->GetTypeAttr(&attr_))) attr_ = nullptr;
  }
  ~TTypeAttrHold() {
    if (attr_) info_->ReleaseTypeAttr(attr_);
  }
  TTypeAttrHold(const TTypeAttrHold&) = delete;
  TTypeAttrHold& operator=(const TTypeAttrHold&) = delete;
  explicit operator bool() const { return attr_ != nullptr; }
  const TYPEATTR* operator->() const { return attr_; }

private:
  ITypeInfo* info_;
  const TYPEATTR* attr_ = nullptr;
};

ComPtr<IJavaWrapper> AsWrapper(IUnknown* object) {
  ComPtr<IJavaWrapper> wrapper;
  if (object) object->QueryInterface(IJavaWrapper::kIID, wrapper.PutVoid());
  return wrapper;
}

// A new stub of the class of `make_stub`, for `object`: makeStub borrows a handle made for the
// call, and the stub takes a handle of its own through setInterface.
jobject MakeStub(JNIEnv* env, jclass java_class, jmethodID make_stub, IUnknown* object) {
  const TComHandle borrowed = MakeComHandle(object);
  jobject stub = env->CallStaticObjectMethod(java_class, make_stub, borrowed);
  ReleaseComHandle(borrowed);
  CheckJavaException(env, true);
  return stub;
}

// The wrapper's own Java object for `iid`, or null.
jobject UnwrappedJavaObject(JNIEnv* env, IUnknown* object, REFIID iid) {
  const ComPtr<IJavaWrapper> wrapper = AsWrapper(object);
  if (!wrapper) return nullptr;
  jobject java_object = nullptr;
  OleCheck(wrapper->QueryJavaObject(env, iid, &java_object));
  return java_object;
}

void EnsureBaseClasses(JNIEnv* env, bool with_dispatch) {
  if (!g_unknown_known.load() || (with_dispatch && !g_dispatch_known.load()))
    env->DeleteLocalRef(LoadJavaClass(env, with_dispatch ? "com.qvi.jni.COMIDispatch" : "com.qvi.jni.COMIUnknown"));
}

}  // namespace

void CacheUnknownIds(JNIEnv* env) {
  std::lock_guard lock(g_ids_mutex);
  if (g_unknown_known.load()) return;
  TStubIds& ids = g_ids;
  ids.reference = GlobalClass(env, "java/lang/ref/Reference");
  ids.reference_clear = Required(env, env->GetMethodID(ids.reference, "clear", "()V"));
  ids.reference_get = Required(env, env->GetMethodID(ids.reference, "get", "()Ljava/lang/Object;"));
  ids.unknown = GlobalClass(env, "com/qvi/jni/COMIUnknown");
  ids.intf = Required(env, env->GetFieldID(ids.unknown, "intf", "I"));
  ids.owner_intf = Required(env, env->GetFieldID(ids.unknown, "ownerIntf", "I"));
  ids.auto_release = Required(env, env->GetFieldID(ids.unknown, "autoRelease", "Z"));
  ids.tracked = Required(env, env->GetFieldID(ids.unknown, "tracked", "Lcom/qvi/jni/COMIUnknown$Tracked;"));
  jclass tracked = env->FindClass("com/qvi/jni/COMIUnknown$Tracked");
  CheckJavaException(env, true);
  ids.tracked_handle = Required(env, env->GetFieldID(tracked, "handle", "I"));
  env->DeleteLocalRef(tracked);
  ids.set_interface = Required(env, env->GetMethodID(ids.unknown, "setInterface", "(I)Z"));
  ids.make_ref = Required(env, env->GetMethodID(ids.unknown, "makeRef", "()Ljava/lang/ref/Reference;"));
  ids.get_ref = Required(
      env, env->GetStaticMethodID(ids.unknown, "getRef", "(Ljava/lang/ref/Reference;)Lcom/qvi/jni/COMIUnknown;"));
  ids.make_stub = Required(env, env->GetStaticMethodID(ids.unknown, "makeStub", "(I)Lcom/qvi/jni/COMIUnknown;"));
  g_unknown_known.store(true);
  MarkBridgeClassKnown(bcUnknown);
}

void CacheDispatchIds(JNIEnv* env) {
  jclass dispatch = nullptr;
  jmethodID make_stub = nullptr;
  {
    std::lock_guard lock(g_ids_mutex);
    if (!g_dispatch_known.load()) {
      g_ids.dispatch = GlobalClass(env, "com/qvi/jni/COMIDispatch");
      g_ids.dispatch_make_stub =
          Required(env, env->GetStaticMethodID(g_ids.dispatch, "makeStub", "(I)Lcom/qvi/jni/COMIDispatch;"));
      g_dispatch_known.store(true);
    }
    dispatch = g_ids.dispatch;
    make_stub = g_ids.dispatch_make_stub;
  }
  MarkBridgeClassKnown(bcDispatch);
  RegisterJavaClass(env, IDispatch::kIID, "com/qvi/jni/COMIDispatch", dispatch, make_stub);
}

const TStubIds& StubIds() {
  if (!g_unknown_known.load()) throw COMException("The bridge classes are not initialised");
  return g_ids;
}

void SetStubHandle(JNIEnv* env, jobject stub, TComHandle handle) {
  const TStubIds& ids = StubIds();
  env->SetIntField(stub, ids.intf, handle);
  if (jobject tracked = env->GetObjectField(stub, ids.tracked)) {
    env->SetIntField(tracked, ids.tracked_handle, handle);
    env->DeleteLocalRef(tracked);
  }
}

ComPtr<IUnknown> GetStubInterface(JNIEnv* env, jobject java_object) {
  if (!java_object) return {};
  try {
    const TStubIds& ids = StubIds();
    jobject local = env->NewLocalRef(java_object);
    CheckJavaException(env, true);
    if (!local || env->IsSameObject(local, nullptr)) return {};
    ComPtr<IUnknown> object;
    if (env->IsInstanceOf(local, ids.unknown)) {
      const TComHandle handle = env->GetIntField(local, ids.intf);
      CheckJavaException(env, true);
      if (handle != 0) {
        if (env->GetBooleanField(local, ids.auto_release)) {
          object = TakeComHandle(handle);
          SetStubHandle(env, local, 0);
          env->SetBooleanField(local, ids.auto_release, JNI_FALSE);
        } else {
          object = ComHandleObject(handle);
        }
      }
    }
    env->DeleteLocalRef(local);
    return object;
  } catch (const EOleSysError& error) {
    throw EOleSysError("Object probably already freed. " + error.Message(), error.ErrorCode());
  } catch (const std::exception& error) {
    throw COMException(std::string("Object probably already freed. ") + error.what());
  }
}

jobject UnknownToJavaEx(JNIEnv* env, IUnknown* object, REFIID iid, bool no_unwrap) {
  EnsureBaseClasses(env, false);
  if (!object) return nullptr;
  if (!no_unwrap)
    if (jobject own = UnwrappedJavaObject(env, object, iid)) return own;
  const TStubIds& ids = StubIds();
  return MakeStub(env, ids.unknown, ids.make_stub, object);
}

jobject UnknownToJava(JNIEnv* env, IUnknown* object, bool no_unwrap) {
  return UnknownToJavaEx(env, object, IUnknown::kIID, no_unwrap);
}

jobject DispatchToJavaEx(JNIEnv* env, IDispatch* object, REFIID iid, bool no_unwrap) {
  EnsureBaseClasses(env, true);
  if (!object) return nullptr;
  if (!no_unwrap)
    if (jobject own = UnwrappedJavaObject(env, object, iid)) return own;
  ComPtr<IProvideClassInfo> provider;
  ComPtr<ITypeInfo> coclass;
  if (SUCCEEDED(object->QueryInterface(IProvideClassInfo::kIID, provider.PutVoid())) &&
      SUCCEEDED(provider->GetClassInfo(coclass.Put())) && coclass) {
    if (const TTypeAttrHold attr(coclass.Get()); attr) {
      const GUID clsid = attr->guid;
      const UINT implemented = attr->cImplTypes;
      jclass java_class = nullptr;
      jmethodID make_stub = nullptr;
      if (FindRegisteredClass(env, clsid, &java_class, &make_stub) && java_class && make_stub)
        return MakeStub(env, java_class, make_stub, object);
      HREFTYPE ref = 0;
      ComPtr<ITypeInfo> last;
      if (implemented > 0 && SUCCEEDED(coclass->GetRefTypeOfImplType(implemented - 1, &ref)) &&
          SUCCEEDED(coclass->GetRefTypeInfo(ref, last.Put())) && last) {
        if (const TTypeAttrHold last_attr(last.Get()); last_attr) {
          const GUID last_iid = last_attr->guid;
          if (FindRegisteredClass(env, last_iid, &java_class, &make_stub) && java_class && make_stub) {
            RegisterJavaClassAlias(clsid, last_iid);
            return MakeStub(env, java_class, make_stub, object);
          }
        }
      }
    }
  }
  const TStubIds& ids = StubIds();
  return MakeStub(env, ids.dispatch, ids.dispatch_make_stub, object);
}

jobject DispatchToJava(JNIEnv* env, IDispatch* object, bool no_unwrap) {
  return DispatchToJavaEx(env, object, IDispatch::kIID, no_unwrap);
}

void ReleaseStubHandle(TComHandle handle) {
  if (handle == 0) return;
  if (main_thread_port::HasApplication() && !IsMainThread()) {
    std::lock_guard lock(g_queue_mutex);
    g_queue.push_back(handle);
    g_queued.store(g_queue.size());
    return;
  }
  RunQueuedReleases();
  ReleaseComHandle(handle);
}

void RunQueuedReleases() noexcept {
  if (g_queued.load() == 0) return;
  if (main_thread_port::HasApplication() && !IsMainThread()) return;
  std::vector<TComHandle> queued;
  {
    std::lock_guard lock(g_queue_mutex);
    queued.swap(g_queue);
    g_queued.store(0);
  }
  for (TComHandle handle : queued) ReleaseOwnedHandle(handle);
}

std::size_t QueuedReleaseCount() noexcept { return g_queued.load(); }

jint StubAddRef(JNIEnv* env, jobject self) {
  const TComHandle handle = env->GetIntField(self, StubIds().intf);
  if (handle == 0) throw COMException("The stub stands for no COM object");
  const ComPtr<IUnknown> held = ComHandleObject(handle);  // the temporary reference of the call
  return static_cast<jint>(AddRefComHandle(handle));
}

jint StubRelease(JNIEnv* env, jobject self) {
  const TComHandle handle = env->GetIntField(self, StubIds().intf);
  if (handle == 0) throw COMException("The stub stands for no COM object");
  const ComPtr<IUnknown> held = ComHandleObject(handle);
  return static_cast<jint>(ReleaseComHandle(handle));
}

jstring StubGetComClass(JNIEnv* env, jobject self) {
  const ComPtr<IUnknown> object = GetStubInterface(env, self);
  if (!object) return nullptr;
  ComPtr<IDispatch> dispatch;
  ComPtr<ITypeInfo> info;
  if (SUCCEEDED(object->QueryInterface(IDispatch::kIID, dispatch.PutVoid())) &&
      SUCCEEDED(dispatch->GetTypeInfo(0, 0, info.Put())) && info) {
    if (const TTypeAttrHold attr(info.Get()); attr) return StringToJava(env, GuidToString(attr->guid));
  }
  ComPtr<IProvideClassInfo> provider;
  ComPtr<ITypeInfo> coclass;
  if (FAILED(object->QueryInterface(IProvideClassInfo::kIID, provider.PutVoid())) ||
      FAILED(provider->GetClassInfo(coclass.Put())) || !coclass)
    return nullptr;
  const TTypeAttrHold attr(coclass.Get());
  if (!attr) return nullptr;
  std::string found;
  const UINT count = attr->cImplTypes;
  for (UINT i = 0; i < count; ++i) {
    int flags = 0;
    if (FAILED(coclass->GetImplTypeFlags(i, &flags))) continue;
    if (flags != IMPLTYPEFLAG_FDEFAULT && count != 1) continue;
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> listed;
    if (SUCCEEDED(coclass->GetRefTypeOfImplType(i, &ref)) && SUCCEEDED(coclass->GetRefTypeInfo(ref, listed.Put())) &&
        listed) {
      if (const TTypeAttrHold listed_attr(listed.Get()); listed_attr) found = GuidToString(listed_attr->guid);
    }
  }
  return found.empty() ? nullptr : StringToJava(env, found);
}

jboolean StubSetInterface(JNIEnv* env, jobject self, TComHandle handle, bool as_dispatch) {
  const TStubIds& ids = StubIds();
  const TComHandle old_handle = env->GetIntField(self, ids.intf);
  ComPtr<IUnknown> old_object;
  IgnoreFailure("a stale handle in the field stands for nothing",
                [&] { old_object = ComHandleObjectOrNull(old_handle); });
  if (const ComPtr<IJavaWrapper> wrapper = AsWrapper(old_object.Get())) {
    if (!as_dispatch && handle == 0) {
      OleCheck(wrapper->MakeWeak(env));
      return JNI_TRUE;
    }
    VARIANT_BOOL same = VARIANT_FALSE;
    if (as_dispatch && SUCCEEDED(wrapper->IsJavaObject(env, self, &same)) && same) return JNI_TRUE;
  }
  jboolean result = JNI_TRUE;
  TComHandle new_handle = 0;
  if (handle != 0) {
    const ComPtr<IUnknown> given = ComHandleObject(handle);
    ComPtr<IUnknown> face;
    if (SUCCEEDED(given->QueryInterface(as_dispatch ? IDispatch::kIID : IUnknown::kIID, face.PutVoid())) && face)
      new_handle = MakeComHandle(face.Get());
    else
      result = JNI_FALSE;
  }
  SetStubHandle(env, self, new_handle);
  if (old_handle != 0) ReleaseOwnedHandle(old_handle);
  return result;
}

void StubClearReference(JNIEnv* env, TComHandle handle) {
  TLocalFrame frame(env, 10);
  if (handle == 0) return;
  const ComPtr<IUnknown> object = ComHandleObject(handle);
  if (const ComPtr<IJavaWrapper> wrapper = AsWrapper(object.Get())) {
    OleCheck(wrapper->UnlinkObject(env));
    OleCheck(wrapper->SetJavaObject(env, nullptr));
  }
  ReleaseComHandle(handle);
}

void StubWrapperStep(JNIEnv* env, jobject self, TWrapperStep step) {
  const TComHandle handle = env->GetIntField(self, StubIds().intf);
  if (handle == 0) return;
  const ComPtr<IJavaWrapper> wrapper = AsWrapper(ComHandleObject(handle).Get());
  if (!wrapper) return;
  switch (step) {
    case wsMakeStrong:
      OleCheck(wrapper->SetJavaObject(env, self));
      OleCheck(wrapper->MakeStrong(env));
      break;
    case wsMakeWeak:
      OleCheck(wrapper->SetJavaObject(env, self));
      OleCheck(wrapper->MakeWeak(env));
      break;
    case wsLinkObject: OleCheck(wrapper->LinkObject(env)); break;
    case wsUnlinkObject: OleCheck(wrapper->UnlinkObject(env)); break;
  }
}

}  // namespace qv
