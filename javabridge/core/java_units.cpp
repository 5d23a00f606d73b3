/*
 * Carries COM interface pointers, GUIDs and long arrays between COM and Java for the wrapper
 * units, and runs the fixed natives that tie a Java stub to a COM handle. InitIds must have filled
 * a unit before its members are called: the class, makeStub and the method ids it caches are what
 * MakeUnitStub, CheckUnitInstance and MemberId read. Towards Java, UnitToJava prefers the Java
 * object already behind a wrapper and otherwise makes a stub; towards COM, PureJavaToCom picks a
 * converter from a mutex-guarded directory that RegisterUnitFromJava fills. The natives turn C++
 * exceptions into Java ones at their own edge, while the helpers beneath them simply throw.
 */
#include "javabridge/core/java_units.h"

#include <cstring>
#include <map>
#include <mutex>

#include "javabridge/core/java_class_registry.h"
#include "javabridge/core/java_string.h"
#include "javabridge/core/java_wrapper_intf.h"
#include "javabridge/core/not_implemented.h"
#include "platform/com/connection_point.h"
#include "platform/com/typelib/type_lib_data.h"

namespace qv::java_units {

namespace {

std::mutex g_directory_mutex;
// The map is a function-local static, so it is constructed on first use and a registration made
// during static initialisation finds it ready. Hold g_directory_mutex around each access.
std::map<std::string, TUnknownFromJava, std::less<>>& Directory() {
  static std::map<std::string, TUnknownFromJava, std::less<>> directory;
  return directory;
}

// A global reference to a bridge class, found once.
jclass CachedClass(JNIEnv* env, std::atomic<jclass>& cache, const char* name) {
  if (jclass known = cache.load(std::memory_order_acquire)) return known;
  jclass local = env->FindClass(name);
  // Raising here leaves the cache empty, so a failed lookup is tried again at the next call.
  CheckJni(env);
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  jclass expected = nullptr;
  // Two threads may both find the class. The loser drops its own global reference and returns the
  // winner's, which the failed exchange has put into expected, so one reference stays cached.
  if (!cache.compare_exchange_strong(expected, global)) {
    env->DeleteGlobalRef(global);
    return expected;
  }
  return global;
}

std::atomic<jclass> g_guid_class{nullptr};
std::atomic<jclass> g_stream_class{nullptr};
std::atomic<jclass> g_string_class{nullptr};
std::atomic<jclass> g_class_class{nullptr};

jclass GuidClass(JNIEnv* env) { return CachedClass(env, g_guid_class, "com/qvi/jni/GUID"); }

// The dotted name of a class ("com.qvi.qvConfig.IGrid").
std::string ClassName(JNIEnv* env, jclass cls) {
  jclass class_class = CachedClass(env, g_class_class, "java/lang/Class");
  static jmethodID get_name = nullptr;
  if (!get_name) {
    get_name = env->GetMethodID(class_class, "getName", "()Ljava/lang/String;");
    CheckJni(env);
  }
  auto name = static_cast<jstring>(env->CallObjectMethod(cls, get_name));
  CheckJni(env);
  std::string text = StringFromJava(env, name);
  if (name) env->DeleteLocalRef(name);
  return text;
}

// A new stub of the unit's class for `object`: makeStub borrows a handle made for the call, the
// stub takes one of its own through setInterface.
jobject MakeUnitStub(JNIEnv* env, TJavaUnit& unit, IUnknown* object) {
  // Class comes first because loading the class is what runs initIds, and initIds fills make_stub.
  jclass cls = unit.Class(env);
  if (!unit.make_stub) throw COMException("The class " + unit.DottedName() + " did not initialise");
  const TComHandle borrowed = MakeComHandle(object);
  jobject stub = env->CallStaticObjectMethod(cls, unit.make_stub, borrowed);
  // The borrowed handle is released before the exception check, since that check raises and the
  // handle would otherwise leak whenever makeStub throws.
  ReleaseComHandle(borrowed);
  CheckJavaException(env, true);
  return stub;
}

void ReleaseFieldHandle(TComHandle handle) {
  if (handle != 0) IgnoreFailure("a stale handle in the field holds nothing", [&] { ReleaseComHandle(handle); });
}

}  // namespace

jclass TJavaUnit::Class(JNIEnv* env) {
  if (jclass known = java_class.load(std::memory_order_acquire)) return known;
  // Only the side effect of loading matters here: the class's initIds stores the global reference
  // in java_class, and the local one is dropped. If java_class is still null afterwards, initIds
  // did not get far enough to publish it.
  env->DeleteLocalRef(LoadJavaClass(env, DottedName()));
  jclass loaded = java_class.load(std::memory_order_acquire);
  if (!loaded) throw COMException("The class " + DottedName() + " did not initialise");
  return loaded;
}

void InitializeUnit(TJavaUnit& unit) {
  // Units are initialised once per module; a second initialisation files nothing new.
  if (unit.init_counter-- == 0) RegisterJavaClassName(unit.registry_iid, unit.SlashName());
}

void RegisterUnitFromJava(TJavaUnit& unit, TUnknownFromJava from_java) {
  std::lock_guard lock(g_directory_mutex);
  // The key is dotted because PureJavaToCom looks up what Class.getName returns. Registering the
  // same class again replaces the earlier converter.
  Directory()[unit.DottedName()] = from_java;
}

ComPtr<IUnknown> PureJavaToCom(JNIEnv* env, jobject java_object, REFIID iid) {
  if (!java_object) return {};
  jclass cls = env->GetObjectClass(java_object);
  // Climbs from the object's own class to its ancestors, so the nearest registered class wins. For
  // an application class extending com.qvi.qvConfig.IGrid, the first lookup misses and the second
  // finds the converter of IGrid, if registered. GetSuperclass gives null above java.lang.Object,
  // which ends the loop.
  while (cls) {
    const std::string name = ClassName(env, cls);
    TUnknownFromJava from_java = nullptr;
    {
      // The lock covers the lookup alone. The converter runs after it is released, because the
      // mutex is not recursive and a converter that came back to the directory would deadlock.
      std::lock_guard lock(g_directory_mutex);
      if (auto found = Directory().find(name); found != Directory().end()) from_java = found->second;
    }
    if (from_java) {
      env->DeleteLocalRef(cls);
      return from_java(env, java_object);
    }
    jclass super = env->GetSuperclass(cls);
    env->DeleteLocalRef(cls);
    cls = super;
  }
  // No generated class matched. Any IID other than IDispatch gets the IUnknown-only wrapper, so a
  // caller that needs a specific interface must still cast the result, as TInterface::FromJava
  // does.
  if (iid == IDispatch::kIID) {
    const ComPtr<TJavaWrapper> wrapper = TJavaWrapper::CreateLinkedStdOle(IDispatch::kIID, java_object, env);
    return ComPtr<IUnknown>(wrapper->Identity());
  }
  const ComPtr<TJavaIWrapper> wrapper = TJavaIWrapper::CreateLinked(IUnknown::kIID, java_object, env);
  return ComPtr<IUnknown>(wrapper->Identity());
}

ComPtr<IUnknown> CastTo(IUnknown* object, REFIID iid) {
  if (!object) return {};
  void* cast = nullptr;
  if (FAILED(object->QueryInterface(iid, &cast)) || !cast) throw EOleSysError("Interface not supported", E_NOINTERFACE);
  // The pointer is typed IUnknown but is the one QueryInterface gave for iid, so callers may cast
  // it through void* to that interface. Adopt takes over the reference QueryInterface added; a
  // further AddRef would leak it.
  return ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(cast));
}

ComPtr<ITypeInfo> UnitTypeInfo(REFIID iid) {
  try {
    return WrapperTypeInfo(iid);
  } catch (const EOleSysError& error) {
    // Only a missing description leads to the standard OLE library; other errors pass through. If
    // that library lacks the IID too, the bare throw below raises the original error again.
    if (error.ErrorCode() != TYPE_E_ELEMENTNOTFOUND) throw;
    ComPtr<ITypeInfo> info;
    const ComPtr<ITypeLib> standard = StdOleTypeLib();
    if (standard && SUCCEEDED(standard->GetTypeInfoOfGuid(iid, info.Put()))) return info;
    throw;
  }
}

// Three outcomes: a unit with kBareFailures leaves the error info untouched, a target with
// error_info describes the current exception under the wrapper's IID, and the rest clear the error
// info so that the caller cannot read a description left by an earlier call.
HRESULT ForwardFailure(const TForwardTarget& target) noexcept {
  // A unit of bare failures answers E_UNEXPECTED and leaves the error info as it is.
  if (target.unit.rules & kBareFailures) return E_UNEXPECTED;
  if (target.error_info) return HandleWrapperException(target.refs.Iid());
  SetErrorInfo(0, nullptr);
  return E_UNEXPECTED;
}

jobject UnitToJava(JNIEnv* env, TJavaUnit& unit, IUnknown* object, bool no_unwrap) {
  StoreJNIEnv(env);
  if (!object) return nullptr;
  if (!no_unwrap) {
    ComPtr<IJavaWrapper> wrapper;
    if (SUCCEEDED(object->QueryInterface(IJavaWrapper::kIID, wrapper.PutVoid())) && wrapper) {
      jobject own = nullptr;
      OleCheck(wrapper->QueryJavaObject(env, unit.iid, &own));
      // A wrapper may answer with no Java object for this IID; the code then falls through and
      // makes a stub.
      if (own) return own;
    }
  }
  return MakeUnitStub(env, unit, object);
}

bool CheckUnitInstance(JNIEnv* env, TJavaUnit& unit, jobject java_object) {
  if (!java_object) return false;
  if (!env->IsInstanceOf(java_object, unit.Class(env)))
    throw COMException("Java class must be subclass of " + unit.DottedName());
  return true;
}

jclass StreamClass(JNIEnv* env) { return CachedClass(env, g_stream_class, "com/qvi/jni/IStream"); }

jclass StringClass(JNIEnv* env) { return CachedClass(env, g_string_class, "java/lang/String"); }

void CheckBox(JNIEnv* env, jarray box) {
  if (!box) throw EOleSysError("The by-reference array is null", E_POINTER);
  if (env->GetArrayLength(box) < 1) throw COMException("The by-reference array holds no element");
}

std::string TrimmedErrorText(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // The unsigned cast keeps UTF-8 text intact: where char is signed, bytes from 0x80 up would
    // compare below the blank and be cut. "Disk full. \r\n" becomes "Disk full", and a text of
    // full stops alone becomes empty.
    const auto c = static_cast<unsigned char>(text[end - 1]);
    if (c > ' ' && c != 0x7f && c != '.') break;
    --end;
  }
  return std::string(text.substr(0, end));
}

void CheckMemberResult(const TJavaUnit& unit, HRESULT hr) {
  if (SUCCEEDED(hr)) return;
  if (!(unit.rules & kTrimmedErrors)) OleCheck(hr);
  try {
    OleCheck(hr);
  } catch (const EOleException& e) {
    throw EOleException(TrimmedErrorText(e.Message()), e.ErrorCode(), e.Source(), e.HelpFile(), e.HelpContext());
  } catch (const EOleSysError& e) {
    throw EOleSysError(TrimmedErrorText(e.Message()), e.ErrorCode());
  }
}

jobject TGuid::ToJava(JNIEnv* env, const GUID& value) {
  if (value == GUID_NULL) return nullptr;
  jclass cls = GuidClass(env);
  static jmethodID init = nullptr;
  if (!init) {
    init = env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V");
    CheckJni(env);
  }
  jstring text = StringToJava(env, GuidToString(value));
  jobject made = env->NewObject(cls, init, text);
  // DeleteLocalRef is among the few JNI calls allowed while an exception is pending, so the text
  // can go before the check.
  env->DeleteLocalRef(text);
  CheckJni(env);
  return made;
}

void TGuid::FromJava(JNIEnv* env, jobject value, GUID& out) {
  if (!value) {
    out = GUID_NULL;
    return;
  }
  jclass cls = GuidClass(env);
  if (!env->IsInstanceOf(value, cls)) throw EOleSysError("Not a com.qvi.jni.GUID", E_INVALIDARG);
  static jfieldID field = nullptr;
  if (!field) {
    field = env->GetFieldID(cls, "value", "Ljava/lang/String;");
    CheckJni(env);
  }
  auto text = static_cast<jstring>(env->GetObjectField(value, field));
  const std::string registry_text = StringFromJava(env, text);
  if (text) env->DeleteLocalRef(text);
  const std::optional<GUID> parsed = ParseGuid(registry_text);
  if (!parsed) throw EOleSysError("Malformed GUID '" + registry_text + "'", E_INVALIDARG);
  out = *parsed;
}

jobject TGuid::NewBox(JNIEnv* env, const GUID& value) {
  jobject element = ToJava(env, value);
  // The element class is passed explicitly because GUID_NULL gives a null element, which could not
  // tell the array its type.
  jobjectArray box = NewObjectBox(env, element, GuidClass(env));
  if (element) env->DeleteLocalRef(element);
  return box;
}

jintArray TLongArray::ToJava(JNIEnv* env, const std::unique_ptr<SafeArray>& value) {
  if (!value) return nullptr;
  // The elements are copied below as raw jint values, so type and shape must be settled first. The
  // lower bound does not cross: an array indexed 5 to 7 becomes an int[3] indexed 0 to 2.
  if (value->ElementType() != VT_I4 || value->Dims() != 1)
    throw EOleSysError("The array does not hold long values", DISP_E_TYPEMISMATCH);
  const auto count = static_cast<jsize>(value->ElementCount());
  jintArray made = env->NewIntArray(count);
  CheckJni(env);
  if (count > 0) env->SetIntArrayRegion(made, 0, count, static_cast<const jint*>(value->Data()));
  CheckJni(env);
  return made;
}

void TLongArray::FromJava(JNIEnv* env, jobject value, std::unique_ptr<SafeArray>& out) {
  out.reset();
  if (!value) return;
  auto array = static_cast<jintArray>(value);
  const jsize count = env->GetArrayLength(array);
  std::unique_ptr<SafeArray> made = SafeArray::CreateVector(VT_I4, 0, static_cast<ULONG>(count));
  if (count > 0) env->GetIntArrayRegion(array, 0, count, static_cast<jint*>(made->Data()));
  CheckJni(env);
  // The new array, with lower bound 0, is handed over only after the copy has succeeded; on
  // failure out stays null from the reset above.
  out = std::move(made);
}

jmethodID MemberId(const TJavaUnit& unit, int index) {
  // A slot is null when InitIds stopped before reaching this member, since one failed lookup ends
  // its loop.
  const jmethodID id = unit.ids[index];
  if (!id) throw COMException(std::string("Invalid signature ") + unit.java + "." + unit.members[index].java);
  return id;
}

TStubTarget::TStubTarget(JNIEnv* env, jobject self, const TJavaUnit& unit, int index) {
  // `self` is the receiver of a native of the unit's class: a live instance of a stub class, so
  // its fields are read directly; only a stub that hands its reference over takes the long way.
  const TStubIds& ids = StubIds();
  // With autoRelease set, GetStubInterface takes the stub's own reference, so the stub stands for
  // nothing after this call. Otherwise the handle is borrowed and the stub keeps it.
  if (env->GetBooleanField(self, ids.auto_release)) {
    held_ = GetStubInterface(env, self);
  } else if (const TComHandle handle = env->GetIntField(self, ids.intf); handle != 0) {
    try {
      borrow_.emplace(handle);
    } catch (const EOleSysError& error) {
      throw EOleSysError("Object probably already freed. " + error.Message(), error.ErrorCode());
    }
    // A handle made for the unit's own interface needs no cast (compared as 16 bytes: this is
    // the path of every call).
    if (std::memcmp(&borrow_->Iid(), &unit.iid, sizeof(GUID)) == 0) {
      // object_ carries no reference of its own here; borrow_ backs it, so the pointer from Get
      // must not outlive this target.
      object_ = borrow_->Object();
      return;
    }
    held_ = CastTo(borrow_->Object(), unit.iid);
    // The borrow ends only after the cast has taken its own reference in held_.
    borrow_.reset();
    object_ = held_.Get();
    return;
  }
  if (!held_) throw COMException(std::string("calling abstract ") + unit.com + "." + unit.members[index].abstract_as);
  held_ = CastTo(held_.Get(), unit.iid);
  object_ = held_.Get();
}

ComPtr<IUnknown> StubObject(JNIEnv* env, jobject self, const TJavaUnit& unit, int index) {
  const TStubTarget target(env, self, unit, index);
  // The returned pointer takes its reference before target is destroyed and gives up its borrow or
  // hold.
  return ComPtr<IUnknown>(target.Get());
}

void ThrowMemberException(JNIEnv* env, const TJavaUnit& unit, int index) noexcept {
  std::string context;
  // Building the string may throw, and an exception leaving this noexcept function would end the
  // process; on failure the context stays empty.
  IgnoreFailure("the context only names the member for readers",
                [&] { context = std::string(unit.java) + "." + unit.members[index].com; });
  ThrowCOMException(env, context);
}

void InitIds(JNIEnv* env, jclass java_class, TJavaUnit& unit) noexcept {
  StoreJNIEnv(env);
  try {
    const std::string slash = unit.SlashName();
    jclass found = env->FindClass(slash.c_str());
    CheckJni(env);
    for (std::size_t i = 0; i < unit.load_count; ++i) env->DeleteLocalRef(LoadJavaClass(env, unit.loads[i]));
    jclass cls = found ? found : java_class;
    auto global = static_cast<jclass>(env->NewGlobalRef(cls));
    if (found) env->DeleteLocalRef(found);
    unit.init = env->GetMethodID(global, "<init>", "(I)V");
    CheckJni(env);
    const std::string factory = "(I)L" + slash + ";";
    unit.make_stub = env->GetStaticMethodID(global, "makeStub", factory.c_str());
    CheckJni(env);
    RegisterJavaClass(env, unit.registry_iid, slash, global, unit.make_stub);
    jclass expected = nullptr;
    // Publishing comes after init and make_stub are set, so a thread that sees java_class also
    // finds the factory. The method ids follow later, so a failed member lookup leaves the class
    // usable for stubs while MemberId refuses the unfilled members.
    if (!unit.java_class.compare_exchange_strong(expected, global)) env->DeleteGlobalRef(global);
    jclass own = unit.java_class.load();
    for (std::size_t n = 0; n < unit.member_count; ++n) {
      // n counts lookups and i is the member's slot: with order {2, 0, 1} the first lookup fills
      // ids[2]. The ids therefore stay in member order whatever the lookup order.
      const std::size_t i = unit.order ? unit.order[n] : n;
      const TMemberSpec& member = unit.members[i];
      jmethodID id = env->GetMethodID(own, member.java, member.signature);
      if (!id) {
        // The failed lookup's NoSuchMethodError gives way to the bridge's own message.
        env->ExceptionClear();
        throw COMException(std::string("Invalid signature ") + unit.java + "." + member.java);
      }
      unit.ids[i] = id;
    }
  } catch (...) {
    ThrowCOMException(env, std::string(unit.java) + ".initIds");
  }
}

jobject BuildInterface(JNIEnv* env, jobject self, TJavaUnit& unit, TUnknownFromJava from_java) noexcept {
  StoreJNIEnv(env);
  try {
    const ComPtr<IUnknown> wrapper = from_java(env, self);
    // no_unwrap is true because the wrapper was just made around self; unwrapping would hand self
    // back instead of a new stub.
    return UnitToJava(env, unit, wrapper.Get(), true);
  } catch (...) {
    ThrowCOMException(env, std::string(unit.java) + ".buildInterface");
    return nullptr;
  }
}

jint ConnectTo(JNIEnv* env, jobject self, jobject source, TJavaUnit& unit, TUnknownFromJava from_java) noexcept {
  StoreJNIEnv(env);
  try {
    ComPtr<IUnknown> sink = GetStubInterface(env, self);
    // A stub passes its COM object on as the sink; a pure Java object is wrapped by the unit's
    // converter.
    sink = sink ? CastTo(sink.Get(), unit.iid) : from_java(env, self);
    const ComPtr<IUnknown> origin = GetStubInterface(env, source);
    if (!origin) throw COMException("The source stands for no COM object");
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(origin->QueryInterface(IConnectionPointContainer::kIID, container.PutVoid())) || !container) return 0;
    ComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(unit.iid, point.Put())) || !point) return 0;
    DWORD cookie = 0;
    OleCheck(point->Advise(sink.Get(), &cookie));
    // The cookie crosses bit for bit, so one above 0x7fffffff is negative in Java; DisconnectFrom
    // casts it back. 0 means no connection there, so only 0 is tested, not the sign.
    return static_cast<jint>(cookie);
  } catch (...) {
    ThrowCOMException(env, std::string(unit.java) + ".initIds");
    return 0;
  }
}

void DisconnectFrom(JNIEnv* env, jobject source, jint cookie, TJavaUnit& unit) noexcept {
  StoreJNIEnv(env);
  try {
    if (cookie == 0) return;
    const ComPtr<IUnknown> origin = GetStubInterface(env, source);
    if (!origin) return;
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(origin->QueryInterface(IConnectionPointContainer::kIID, container.PutVoid())) || !container) return;
    ComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(unit.iid, point.Put())) || !point) return;
    OleCheck(point->Unadvise(static_cast<DWORD>(cookie)));
  } catch (...) {
    ThrowCOMException(env, std::string(unit.java) + ".initIds");
  }
}

jboolean SetInterface(JNIEnv* env, jobject self, jint handle, TJavaUnit& unit) noexcept {
  StoreJNIEnv(env);
  try {
    const TStubIds& ids = StubIds();
    const TComHandle old_handle = env->GetIntField(self, ids.intf);
    ComPtr<IUnknown> old_object;
    IgnoreFailure("a stale handle in the field stands for nothing",
                  [&] { old_object = ComHandleObjectOrNull(old_handle); });
    old_object = CastTo(old_object.Get(), unit.iid);
    if (old_object && handle == 0) {
      ComPtr<IJavaWrapper> wrapper;
      if (SUCCEEDED(old_object->QueryInterface(IJavaWrapper::kIID, wrapper.PutVoid())) && wrapper) {
        // The wrapper is only made weak: the stub keeps its handle and still stands for the same
        // object, so nothing is stored or released.
        OleCheck(wrapper->MakeWeak(env));
        return JNI_TRUE;
      }
    }
    jboolean result = JNI_TRUE;
    TComHandle new_handle = 0;
    if (handle != 0) {
      const ComPtr<IUnknown> given = ComHandleObject(handle);
      void* cast = nullptr;
      if (SUCCEEDED(given->QueryInterface(unit.iid, &cast)) && cast) {
        const ComPtr<IUnknown> face = ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(cast));
        // The incoming handle stays the caller's. The stub gets a new one filed under the unit's
        // IID, which lets TStubTarget borrow it without a cast.
        new_handle = MakeComHandle(face.Get(), unit.iid);
      } else {
        result = JNI_FALSE;
      }
    }
    // The field is changed before the old handle is released, so it never names a released handle.
    // When the given object lacks the interface, 0 is stored and the old handle still goes.
    SetStubHandle(env, self, new_handle);
    ReleaseFieldHandle(old_handle);
    return result;
  } catch (...) {
    ThrowCOMException(env, std::string(unit.java) + ".setInterface");
    return JNI_FALSE;
  }
}

void CreateInterface(JNIEnv* env, jobject self, TJavaUnit& unit) noexcept {
  StoreJNIEnv(env);
  try {
    const ComPtr<IUnknown> made =
        ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(CreateNotImplemented(unit.java, env, self)));
    const ComPtr<IUnknown> cast = CastTo(made.Get(), unit.iid);
    const TComHandle old_handle = env->GetIntField(self, StubIds().intf);
    // A null result from the creation back-end casts to null, and the stub is then left with
    // handle 0.
    SetStubHandle(env, self, cast ? MakeComHandle(cast.Get(), unit.iid) : 0);
    ReleaseFieldHandle(old_handle);
  } catch (...) {
    ThrowCOMException(env, std::string(unit.java) + ".createInterface");
  }
}

}  // namespace qv::java_units
