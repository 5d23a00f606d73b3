#pragma once
// The hand-written half of the wrapper units of the com.qvi.qvConfig family. A unit binds one COM
// interface IQv<X> to the Java class com.qvi.qvConfig.I<X> in both directions; tools/qvjavagen.py
// writes each unit from its member table as short calls of the templates here, so that every rule
// of the crossing lives in this file once:
//
// - TJavaUnit: what a unit knows of itself (names, IID, the Java identifiers its initIds caches).
// - Marshalling traits, one per COM type: how a value crosses as an argument, as a result, and in
//   a one-element array (a "box") for a by-reference parameter, in each direction.
// - Forward: the steps of a COM member of a wrapper (COM to Java). Native: the steps of a member
//   native (Java to COM). The fixed natives (buildInterface, initIds, connectTo, disconnectFrom,
//   setInterface, createInterface) and the converters I<X>ToJava / I<X>FromJava.
//
// Rules that hold for every unit:
// - An interface result or box element that is a Java object standing for no COM object is
//   wrapped strongly: by its type's FromJava, or for IUnknown/IDispatch by the FromJava of the
//   generated class it is an instance of (TUnitDirectory), so a wrapper the caller holds never
//   loses its Java object to the collector.
// - A native writes its boxes back only when the COM member succeeded; on failure every Java array
//   keeps what it held. A forwarder reads its boxes back right after the Java call, before it
//   looks for a Java exception, unless its unit reads them only after a normal return
//   (kBoxesAfterReturn). A null box is refused with E_POINTER, an empty one with a COMException,
//   both before COM is called.
// - A GUID crosses as com.qvi.jni.GUID in both directions: null is GUID_NULL, malformed text is
//   E_INVALIDARG.
// - A member with an HRESULT of its own answers Java's int; a failure of the bridge itself
//   answers a failure HRESULT with error info, never S_OK and never an exception through the
//   vtable.
// - No address crosses into Java: stubs, makeStub and setInterface take handles (com_handles.h).

#include <jni.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_streams.h"
#include "javabridge/core/java_string.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_variant.h"
#include "javabridge/core/java_wrapper.h"
#include "javabridge/core/jni_env.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace qv::java_units {

// The rules a unit may take instead of the family's defaults (TJavaUnit::rules).
enum TUnitRule : unsigned {
  // The forwarders store a primitive result at once, and read the boxes back only after the Java
  // method returned normally: when it throws, the caller's by-reference values stay as they were.
  kBoxesAfterReturn = 1u << 0,
  // The natives pass a failing member's description to Java without its trailing blanks, control
  // characters and full stops.
  kTrimmedErrors = 1u << 1,
  // A failing forwarder answers E_UNEXPECTED and leaves the thread's error info alone (an
  // IUnknown-only interface, whose callers have no ISupportErrorInfo to ask).
  kBareFailures = 1u << 2,
};

// One member as the Java class knows it.
struct TMemberSpec {
  const char* com;          // "get_ClassName_": the COM member, in failure contexts
  const char* java;         // "getClassName_"
  const char* signature;    // "()Ljava/lang/String;"
  const char* abstract_as;  // "ClassName_": the member in "calling abstract IQvAutoObject.ClassName_"
};

// A unit's facts and the identifiers its initIds caches. One object per unit, made by the
// generated code; the identifiers are written once, under the VM's class initialisation.
struct TJavaUnit {
  const char* java;   // "IAutoObject"
  const char* com;    // "IQvAutoObject"
  GUID iid;           // the interface's IID
  GUID registry_iid;  // the IID the Java class is filed under
  const TMemberSpec* members;
  std::size_t member_count;
  const char* const* loads;  // dotted names of the classes initIds loads first
  std::size_t load_count;
  jmethodID* ids;               // member_count method ids, in member order
  const unsigned short* order;  // the members in the order initIds looks them up
  unsigned rules = 0;           // TUnitRule flags

  std::atomic<jclass> java_class{nullptr};  // global reference
  jmethodID init = nullptr;                 // <init>(I)V
  jmethodID make_stub = nullptr;            // static makeStub(I)L<class>;
  int init_counter = 0;

  // "com/qvi/qvConfig/IAutoObject" and "com.qvi.qvConfig.IAutoObject".
  std::string SlashName() const { return std::string("com/qvi/qvConfig/") + java; }
  std::string DottedName() const { return std::string("com.qvi.qvConfig.") + java; }
  // The class, loaded (and so initialised) by name when its initIds has not run yet.
  jclass Class(JNIEnv* env);
};

// One native of a generated class, as RegisterNatives takes it, with its exported name.
struct TNativeSpec {
  const char* name;
  const char* signature;
  void* function;
  const char* symbol;
};

// A generated class (dotted name) with its natives: what a generated manifest lists.
struct TNativeClass {
  const char* name;
  const TNativeSpec* natives;
  std::size_t count;
};

// Unit initialisation: files the class name under the registry IID (once per unit).
void InitializeUnit(TJavaUnit& unit);

// The FromJava of each generated class by slash name, so that an IUnknown or IDispatch value that
// is a pure Java object is wrapped by the class it is an instance of.
using TUnknownFromJava = ComPtr<IUnknown> (*)(JNIEnv* env, jobject java_object);
void RegisterUnitFromJava(TJavaUnit& unit, TUnknownFromJava from_java);

// A pure Java object (no stub standing for a COM object) as a strong wrapper: the FromJava of the
// nearest generated class it is an instance of; else a linked wrapper of `iid` (IUnknown: an
// IUnknown-only wrapper; IDispatch: one with the standard OLE description).
ComPtr<IUnknown> PureJavaToCom(JNIEnv* env, jobject java_object, REFIID iid);

// QueryInterface for `iid` that raises EOleSysError "Interface not supported" (E_NOINTERFACE);
// null casts to null.
ComPtr<IUnknown> CastTo(IUnknown* object, REFIID iid);

// The generic converters every unit's I<X>ToJava / I<X>FromJava call.
jobject UnitToJava(JNIEnv* env, TJavaUnit& unit, IUnknown* object, bool no_unwrap);
// Checks that `java_object` is an instance of the unit's class ("Java class must be subclass of
// com.qvi.qvConfig.I<X>"); null is false.
bool CheckUnitInstance(JNIEnv* env, TJavaUnit& unit, jobject java_object);

// The type information of a unit's interface: WrapperTypeInfo, else the standard OLE library's
// (the standard enumerator is described there only).
ComPtr<ITypeInfo> UnitTypeInfo(REFIID iid);

// The wrapper of a generated class: weakly, or also strongly when `linked`, bound to the Java
// object; the type information of `iid` as for every wrapper.
template <class Wrapper>
ComPtr<Wrapper> MakeUnitWrapper(REFIID iid, jobject java_object, JNIEnv* env, bool linked) {
  env = WrapperEnv(env);
  StoreJNIEnv(env);
  ComPtr<Wrapper> wrapper = MakeComObject<Wrapper>(iid, UnitTypeInfo(iid));
  BindWrapper(wrapper->Refs(), env, java_object, linked);
  return wrapper;
}

// I<X>FromJava: null for null; a new linked wrapper of the unit's IID otherwise.
template <class Wrapper, class Itf>
ComPtr<Itf> UnitFromJava(JNIEnv* env, TJavaUnit& unit, jobject java_object) {
  StoreJNIEnv(env);
  if (!CheckUnitInstance(env, unit, java_object)) return {};
  const ComPtr<Wrapper> wrapper = Wrapper::CreateLinked(unit.iid, java_object, env);
  return ComPtr<Itf>(static_cast<Itf*>(wrapper.Get()));
}

// ---------------------------------------------------------------------------------------------
// Marshalling traits. Each trait T of a COM type gives:
//   In        the C++ type of an argument of the interface's members
//   J         the JNI type of the value on the Java side
//   ToJava    COM value -> J (a new local reference for objects)
//   FromJava  J -> COM value (into a holder that owns it)
//   Call      the Call<Type>MethodA of that Java result type
//   kObject   whether J is a local reference to delete after a call
// and boxes: NewBox (COM value -> one-element array), ReadBox (element 0 -> COM value),
// WriteBox (COM value -> element 0 of an existing array).

// The class com.qvi.jni.IStream (the element class of a stream box).
jclass StreamClass(JNIEnv* env);
// The class java.lang.String (the element class of a text box).
jclass StringClass(JNIEnv* env);

// Checks a box handed to a native: a non-null array (E_POINTER) of at least one element.
void CheckBox(JNIEnv* env, jarray box);
// Raises a pending Java exception (after a JNI call that may have left one).
inline void CheckJni(JNIEnv* env) {
  if (env->ExceptionCheck()) CheckJavaException(env, true);
}

template <class JType, char kLetter>
struct TPrimitiveBox;

#define QV_JAVA_PRIMITIVE_BOX(JType, Letter, ArrayType, New, Get, Set) \
  template <>                                                          \
  struct TPrimitiveBox<JType, Letter> {                                \
    using Array = ArrayType;                                           \
    static Array Make(JNIEnv* env, JType value) {                      \
      Array box = env->New(1);                                         \
      CheckJni(env);                                                   \
      env->Set(box, 0, 1, &value);                                     \
      CheckJni(env);                                                   \
      return box;                                                      \
    }                                                                  \
    static JType Read(JNIEnv* env, jobject box) {                      \
      JType value{};                                                   \
      env->Get(static_cast<Array>(box), 0, 1, &value);                 \
      CheckJni(env);                                                   \
      return value;                                                    \
    }                                                                  \
    static void Write(JNIEnv* env, jobject box, JType value) {         \
      env->Set(static_cast<Array>(box), 0, 1, &value);                 \
      CheckJni(env);                                                   \
    }                                                                  \
  };
QV_JAVA_PRIMITIVE_BOX(jint, 'I', jintArray, NewIntArray, GetIntArrayRegion, SetIntArrayRegion)
QV_JAVA_PRIMITIVE_BOX(jboolean, 'Z', jbooleanArray, NewBooleanArray, GetBooleanArrayRegion, SetBooleanArrayRegion)
QV_JAVA_PRIMITIVE_BOX(jbyte, 'B', jbyteArray, NewByteArray, GetByteArrayRegion, SetByteArrayRegion)
QV_JAVA_PRIMITIVE_BOX(jdouble, 'D', jdoubleArray, NewDoubleArray, GetDoubleArrayRegion, SetDoubleArrayRegion)
#undef QV_JAVA_PRIMITIVE_BOX

// A primitive kind: the COM value `Com` crosses as `JType` through Convert.
template <class Com, class JType, char kLetter>
struct TPrimitive {
  using In = Com;
  using Value = Com;  // what a native holds
  using J = JType;
  static constexpr bool kObject = false;
  static J ToJava(JNIEnv*, Com value) { return static_cast<J>(value); }
  static void FromJava(JNIEnv*, J value, Com& out) { out = static_cast<Com>(value); }
  static Com Pass(const Com& value) { return value; }
  static jobject NewBox(JNIEnv* env, const Com& value) {
    return TPrimitiveBox<J, kLetter>::Make(env, ToJava(env, value));
  }
  static void ReadBox(JNIEnv* env, jobject box, Com& out) {
    FromJava(env, TPrimitiveBox<J, kLetter>::Read(env, box), out);
  }
  static void WriteBox(JNIEnv* env, jobject box, const Com& value) {
    TPrimitiveBox<J, kLetter>::Write(env, box, ToJava(env, value));
  }
  static void Clear(Com&) {}
};

struct TLong : TPrimitive<std::int32_t, jint, 'I'> {
  static jvalue Arg(jint v) {
    jvalue j;
    j.i = v;
    return j;
  }
  static J Call(JNIEnv* env, jobject self, jmethodID id, const jvalue* args) {
    return env->CallIntMethodA(self, id, args);
  }
};

// ULONG (the counts of the standard enumerator) crosses as int, bit for bit.
struct TULong : TPrimitive<ULONG, jint, 'I'> {
  static jvalue Arg(jint v) {
    jvalue j;
    j.i = v;
    return j;
  }
  static J Call(JNIEnv* env, jobject self, jmethodID id, const jvalue* args) {
    return env->CallIntMethodA(self, id, args);
  }
};

struct TDouble : TPrimitive<double, jdouble, 'D'> {
  static jvalue Arg(jdouble v) {
    jvalue j;
    j.d = v;
    return j;
  }
  static J Call(JNIEnv* env, jobject self, jmethodID id, const jvalue* args) {
    return env->CallDoubleMethodA(self, id, args);
  }
};
using TDate = TDouble;

struct TByte : TPrimitive<std::uint8_t, jbyte, 'B'> {
  static jvalue Arg(jbyte v) {
    jvalue j;
    j.b = v;
    return j;
  }
  static J Call(JNIEnv* env, jobject self, jmethodID id, const jvalue* args) {
    return env->CallByteMethodA(self, id, args);
  }
};

// VARIANT_BOOL: nonzero is true; true is VARIANT_TRUE (-1) on the COM side, whatever it held.
struct TBool {
  using In = VARIANT_BOOL;
  using Value = VARIANT_BOOL;
  using J = jboolean;
  static constexpr bool kObject = false;
  static J ToJava(JNIEnv*, VARIANT_BOOL value) { return value != VARIANT_FALSE ? JNI_TRUE : JNI_FALSE; }
  static void FromJava(JNIEnv*, J value, VARIANT_BOOL& out) { out = value ? VARIANT_TRUE : VARIANT_FALSE; }
  static VARIANT_BOOL Pass(const VARIANT_BOOL& value) { return value; }
  static jvalue Arg(jboolean v) {
    jvalue j;
    j.z = v;
    return j;
  }
  static J Call(JNIEnv* env, jobject self, jmethodID id, const jvalue* args) {
    return env->CallBooleanMethodA(self, id, args);
  }
  static jobject NewBox(JNIEnv* env, VARIANT_BOOL value) {
    return TPrimitiveBox<jboolean, 'Z'>::Make(env, ToJava(env, value));
  }
  static void ReadBox(JNIEnv* env, jobject box, VARIANT_BOOL& out) {
    FromJava(env, TPrimitiveBox<jboolean, 'Z'>::Read(env, box), out);
  }
  static void WriteBox(JNIEnv* env, jobject box, VARIANT_BOOL value) {
    TPrimitiveBox<jboolean, 'Z'>::Write(env, box, ToJava(env, value));
  }
  static void Clear(VARIANT_BOOL&) {}
};

// Object kinds share the call, the argument and the object-array boxes.
template <class Self>
struct TObjectKind {
  using J = jobject;
  static constexpr bool kObject = true;
  static jvalue Arg(jobject v) {
    jvalue j;
    j.l = v;
    return j;
  }
  static J Call(JNIEnv* env, jobject self, jmethodID id, const jvalue* args) {
    return env->CallObjectMethodA(self, id, args);
  }
  // Element 0 of a checked box, converted.
  template <class Value>
  static void ReadBox(JNIEnv* env, jobject box, Value& out) {
    jobject element = env->GetObjectArrayElement(static_cast<jobjectArray>(box), 0);
    CheckJni(env);
    Self::FromJava(env, element, out);
    if (element) env->DeleteLocalRef(element);
  }
  template <class Value>
  static void WriteBox(JNIEnv* env, jobject box, const Value& value) {
    jobject element = Self::ToJava(env, value);
    env->SetObjectArrayElement(static_cast<jobjectArray>(box), 0, element);
    if (element) env->DeleteLocalRef(element);
    CheckJni(env);
  }
};

// BSTR: an empty text is an empty String, null is the empty text.
struct TBStr : TObjectKind<TBStr> {
  using In = const BStr&;
  using Value = BStr;
  static jobject ToJava(JNIEnv* env, const BStr& value) { return WideStringToJava(env, value); }
  static void FromJava(JNIEnv* env, jobject value, BStr& out) {
    out = BStr();
    WideStringFromJava(env, static_cast<jstring>(value), out);
  }
  static const BStr& Pass(const BStr& value) { return value; }
  static jobject NewBox(JNIEnv* env, const BStr& value) { return WideStringToJavaBox(env, value); }
  static void Clear(BStr& value) { value = BStr(); }
};

// A text of an interface the program declares itself (std::string, UTF-8): crosses as BSTR does,
// cut at an embedded NUL towards Java, null as the empty text.
struct TStdString : TObjectKind<TStdString> {
  using In = const std::string&;
  using Value = std::string;
  static jobject ToJava(JNIEnv* env, const std::string& value) {
    std::string_view view = value;
    if (const auto nul = view.find('\0'); nul != std::string_view::npos) view = view.substr(0, nul);
    return StringToJava(env, view);
  }
  static void FromJava(JNIEnv* env, jobject value, std::string& out) {
    out = StringFromJava(env, static_cast<jstring>(value));
  }
  static const std::string& Pass(const std::string& value) { return value; }
  static jobject NewBox(JNIEnv* env, const std::string& value) {
    jobject element = ToJava(env, value);
    jobjectArray box = NewObjectBox(env, element, StringClass(env));
    env->DeleteLocalRef(element);
    return box;
  }
  static void Clear(std::string& value) { value.clear(); }
};

// VARIANT: the conversion only reads a by-value argument, so the caller's value is neither kept
// nor freed; a by-reference one is converted from a copy.
struct TVariant : TObjectKind<TVariant> {
  using In = const Variant&;
  using Value = Variant;
  static jobject ToJava(JNIEnv* env, const Variant& value) {
    if (value.vt() & VT_BYREF) {
      const Variant copy = value;
      return VariantToJava(env, copy);
    }
    return VariantToJava(env, value);
  }
  static void FromJava(JNIEnv* env, jobject value, Variant& out) {
    Variant converted;
    VariantFromJava(env, converted, value);
    out = std::move(converted);
  }
  // A value the bridge owns (a native's result): converted in place as any by-value one, so a
  // packet of megabytes is not copied first.
  static jobject OwnedToJava(JNIEnv* env, const Variant& value) { return ToJava(env, value); }
  static const Variant& Pass(const Variant& value) { return value; }
  static jobject NewBox(JNIEnv* env, const Variant& value) { return VariantToJavaBox(env, value); }
  static void Clear(Variant& value) { value.Clear(); }
};

// GUID as com.qvi.jni.GUID: GUID_NULL and null stand for each other.
struct TGuid : TObjectKind<TGuid> {
  using In = GUID;
  using Value = GUID;
  static jobject ToJava(JNIEnv* env, const GUID& value);
  static void FromJava(JNIEnv* env, jobject value, GUID& out);
  static GUID Pass(const GUID& value) { return value; }
  static jobject NewBox(JNIEnv* env, const GUID& value);
  static void Clear(GUID& value) { value = GUID_NULL; }
};

// SAFEARRAY(long) as int[]: a one-dimensional array of VT_I4 (any lower bound) both ways, its
// elements in order; a nil array is null and null is nil. An array of another element kind or
// shape is refused (DISP_E_TYPEMISMATCH "The array does not hold long values").
struct TLongArray {
  using In = const std::unique_ptr<SafeArray>&;
  using Value = std::unique_ptr<SafeArray>;
  using J = jintArray;
  static constexpr bool kObject = true;
  static jintArray ToJava(JNIEnv* env, const std::unique_ptr<SafeArray>& value);
  static void FromJava(JNIEnv* env, jobject value, std::unique_ptr<SafeArray>& out);
  static const std::unique_ptr<SafeArray>& Pass(const std::unique_ptr<SafeArray>& value) { return value; }
  static jvalue Arg(jobject v) {
    jvalue j;
    j.l = v;
    return j;
  }
  static jobject Call(JNIEnv* env, jobject self, jmethodID id, const jvalue* args) {
    return env->CallObjectMethodA(self, id, args);
  }
  static void Clear(std::unique_ptr<SafeArray>& value) { value.reset(); }
};

// The ways an interface crosses, by the kind of its Java class.
enum TInterfaceKind {
  ikUnit,      // a unit of the family: its I<Y>ToJava / I<Y>FromJava
  ikUnknown,   // IUnknown as com.qvi.jni.COMIUnknown
  ikDispatch,  // IDispatch as com.qvi.jni.COMIDispatch
  ikStream,    // IStream as com.qvi.jni.IStream
  ikOpaque,    // a standard interface with no Java class: COMIUnknown, cast to its IID, nil
               // when the Java object stands for no COM object (or "Interface not supported"
               // when Unit::kRefusesJava); a stub of an object without the interface is nil, or
               // "Interface not supported" when Unit::kRefusesOther
};

// An interface pointer of C++ type `Itf*`; `Unit` (for ikUnit) gives ToJava (env, Itf*, no
// unwrap), FromJava (env, object) -> ComPtr<Itf>, Class (env) and kIID. The pointer the members
// take may be declared as a base (IDispatch, IUnknown) of the interface it stands for.
template <class Itf, TInterfaceKind kKind, class Unit = void>
struct TInterface : TObjectKind<TInterface<Itf, kKind, Unit>> {
  using In = Itf*;
  using Value = ComPtr<Itf>;

  static GUID Iid() {
    if constexpr (kKind == ikUnit || kKind == ikOpaque)
      return Unit::kIID;
    else if constexpr (kKind == ikStream)
      return IStream::kIID;
    else
      return Itf::kIID;
  }

  static jobject ToJava(JNIEnv* env, IUnknown* value) {
    if constexpr (kKind == ikUnit) {
      if constexpr (std::is_same_v<Itf, typename Unit::Com>) {
        return Unit::ToJava(env, static_cast<Itf*>(static_cast<void*>(value)), false);
      } else {
        // Declared as a base of the unit's interface: the unit's own interface of the object.
        const ComPtr<IUnknown> own = CastTo(value, Unit::kIID);
        return Unit::ToJava(env, static_cast<typename Unit::Com*>(static_cast<void*>(own.Get())), false);
      }
    } else if constexpr (kKind == ikDispatch) {
      return DispatchToJava(env, static_cast<IDispatch*>(static_cast<void*>(value)), false);
    } else if constexpr (kKind == ikStream) {
      if (!value) return nullptr;
      const ComPtr<IUnknown> stream = CastTo(value, IStream::kIID);
      return IStreamToJava(env, static_cast<IStream*>(static_cast<void*>(stream.Get())));
    } else {
      return UnknownToJava(env, value, false);
    }
  }
  static jobject ToJava(JNIEnv* env, const ComPtr<Itf>& value) {
    return ToJava(env, static_cast<IUnknown*>(value.Get()));
  }

  // A stub gives its COM object cast to the interface ("Interface not supported" when it does not
  // answer it); a pure Java object a strong wrapper (the opaque kinds: nil); null nil.
  static void FromJava(JNIEnv* env, jobject value, ComPtr<Itf>& out) {
    out = nullptr;
    if (!value) return;
    const ComPtr<IUnknown> behind = GetStubInterface(env, value);
    if (behind) {
      if constexpr (kKind == ikOpaque) {
        if constexpr (!Unit::kRefusesOther) {
          ComPtr<IUnknown> cast;
          if (SUCCEEDED(behind->QueryInterface(Iid(), cast.PutVoid())))
            out = ComPtr<Itf>::Adopt(static_cast<Itf*>(static_cast<IUnknown*>(cast.Detach())));
          return;
        }
      }
      out = Adopt(CastTo(behind.Get(), Iid()));
      return;
    }
    if constexpr (kKind == ikOpaque) {
      // A Java object cannot be one of these: refused, or nil.
      if constexpr (Unit::kRefusesJava) throw EOleSysError("Interface not supported", E_NOINTERFACE);
    } else if constexpr (kKind == ikUnit) {
      out = ComPtr<Itf>(static_cast<Itf*>(Unit::FromJava(env, value).Get()));
    } else if constexpr (kKind == ikStream) {
      // Held strongly, as every value a COM caller receives: a weak wrapper would fail once Java
      // dropped the stream.
      out = Adopt(ComPtr<IUnknown>(IStreamFromJavaHeld(env, value).Get()));
    } else if constexpr (kKind == ikUnknown || kKind == ikDispatch) {
      out = Adopt(CastTo(PureJavaToCom(env, value, Iid()).Get(), Iid()));
    }
  }

  static Itf* Pass(const ComPtr<Itf>& value) { return value.Get(); }
  static jobject NewBox(JNIEnv* env, IUnknown* value) {
    jobject element = ToJava(env, value);
    jobjectArray box = NewObjectBox(env, element, ElementClass(env));
    if (element) env->DeleteLocalRef(element);
    return box;
  }
  static void Clear(ComPtr<Itf>& value) { value = nullptr; }

private:
  static ComPtr<Itf> Adopt(const ComPtr<IUnknown>& cast) {
    return ComPtr<Itf>(static_cast<Itf*>(static_cast<void*>(cast.Get())));
  }
  static jclass ElementClass(JNIEnv* env) {
    if constexpr (kKind == ikUnit)
      return Unit::Class(env);
    else if constexpr (kKind == ikDispatch)
      return StubIds().dispatch;
    else if constexpr (kKind == ikStream)
      return StreamClass(env);
    else
      return StubIds().unknown;
  }
};

// ---------------------------------------------------------------------------------------------
// COM to Java: the steps of a wrapper's member. Each argument object has Begin (before anything
// else: out values are cleared), ToJava (the jvalue), ReadBack (boxes into the COM variable) and
// Release (the argument's local reference).

// A value argument of a forwarder.
template <class T>
struct FIn {
  typename T::In value;
  jobject made = nullptr;
  void Begin() {}
  jvalue ToJava(JNIEnv* env) {
    if constexpr (T::kObject) {
      made = T::ToJava(env, value);
      return T::Arg(made);
    } else {
      return T::Arg(T::ToJava(env, value));
    }
  }
  void ReadBack(JNIEnv*) {}
  void Release(JNIEnv* env) {
    if (made) env->DeleteLocalRef(made);
  }
  void ReleaseArgument(JNIEnv* env) { Release(env); }
};

// A by-reference argument of a forwarder: a box of the current value (var) or of the cleared value
// (out), read back into the COM variable right after the call.
template <class T, bool kOut>
struct FBox {
  typename T::Value* target;
  jobject box = nullptr;
  void Begin() {
    if (!target) throw EOleSysError("A by-reference argument is null", E_POINTER);
    if constexpr (kOut) T::Clear(*target);
  }
  jvalue ToJava(JNIEnv* env) {
    box = T::NewBox(env, *target);
    jvalue j;
    j.l = box;
    return j;
  }
  void ReadBack(JNIEnv* env) {
    if (box) T::ReadBox(env, box, *target);
  }
  void Release(JNIEnv* env) {
    if (box) env->DeleteLocalRef(box);
  }
  // Boxes outlive the exception check; the frame frees them.
  void ReleaseArgument(JNIEnv*) {}
};

// The interface boxes: the COM variable is a raw `Itf*` holding a reference.
template <class T, bool kOut>
struct FInterfaceBox {
  using Itf = std::remove_pointer_t<typename T::In>;
  Itf** target;
  jobject box = nullptr;
  void Begin() {
    if (!target) throw EOleSysError("A by-reference argument is null", E_POINTER);
    // An out value is the callee's to set: what the caller left there is not a reference.
    if (kOut) *target = nullptr;
  }
  jvalue ToJava(JNIEnv* env) {
    box = T::NewBox(env, *target);
    jvalue j;
    j.l = box;
    return j;
  }
  void ReadBack(JNIEnv* env) {
    if (!box) return;
    ComPtr<Itf> value;
    T::ReadBox(env, box, value);
    if (*target) (*target)->Release();
    *target = value.Detach();
  }
  void Release(JNIEnv* env) {
    if (box) env->DeleteLocalRef(box);
  }
  // Boxes outlive the exception check; the frame frees them.
  void ReleaseArgument(JNIEnv*) {}
};

// What becomes of the Java result: nothing (RVoid), the member's HRESULT (RHResult), the COM out
// parameter (FResult, FInterfaceResult; reference kinds cleared first).
struct RVoid {
  void Begin() {}
};
struct RHResult {
  void Begin() {}
};

template <class T>
struct FResult {
  using Trait = T;
  typename T::Value* out;
  void Begin() {
    if (!out) throw EOleSysError("The result pointer is null", E_POINTER);
    T::Clear(*out);
  }
  template <class J>
  void Store(JNIEnv* env, J value) {
    T::FromJava(env, value, *out);
    if constexpr (T::kObject) {
      if (value) env->DeleteLocalRef(value);
    }
  }
};

template <class T>
struct FInterfaceResult {
  using Trait = T;
  using Itf = std::remove_pointer_t<typename T::In>;
  Itf** out;
  void Begin() {
    if (!out) throw EOleSysError("The result pointer is null", E_POINTER);
    *out = nullptr;
  }
  void Store(JNIEnv* env, jobject value) {
    ComPtr<Itf> converted;
    T::FromJava(env, value, converted);
    if (value) env->DeleteLocalRef(value);
    *out = converted.Detach();
  }
};

// The wrapper's Java object and the member, for the steps below.
struct TForwardTarget {
  TJavaRefs& refs;
  const TJavaUnit& unit;
  int index;
  jint capacity;
  bool error_info = true;  // false for IUnknown-only wrappers: a failure is E_UNEXPECTED, undescribed
};

// The answer of a failed forwarder (call only in a catch block): the failure HRESULT with error
// info under the wrapper's IID, or for an IUnknown-only wrapper E_UNEXPECTED with none.
HRESULT ForwardFailure(const TForwardTarget& target) noexcept;

// The method id of a member; raises when initIds could not look it up.
jmethodID MemberId(const TJavaUnit& unit, int index);

// Reads the boxes back into the caller's values right after the Java call. A Java exception the
// method left is set aside meanwhile (JNI reads no array while one is pending) and raised again
// for the exception check that follows.
template <class... Args>
void ReadBoxesBack(JNIEnv* env, Args&... args) {
  if constexpr (sizeof...(Args) > 0) {
    const jthrowable pending = env->ExceptionOccurred();
    if (pending) env->ExceptionClear();
    (args.ReadBack(env), ...);
    if (pending) {
      env->Throw(pending);
      env->DeleteLocalRef(pending);
    }
  }
}

// Runs a member: clears the out values, takes the env, pushes the frame, converts the arguments,
// takes the Java object, calls the Java method, reads the boxes back (also when Java threw),
// stores a primitive result, deletes the arguments' references, checks for a Java exception,
// converts an object result, pops the frame. Any failure on the way answers ForwardFailure (the
// frame popped, nothing left pending on the thread).
template <class Result, class... Args>
HRESULT Forward(TForwardTarget target, Result result, Args... args) noexcept {
  JNIEnv* env = nullptr;
  try {
    result.Begin();
    (args.Begin(), ...);
    // A member initIds could not look up fails before anything reaches the VM.
    const jmethodID id = MemberId(target.unit, target.index);
    env = GetJNIEnv();
    if (!env) throw COMException("Unable to access Java VM");
    TLocalFrame frame(env, target.capacity);
    jvalue values[sizeof...(Args) + 1] = {};
    [[maybe_unused]] std::size_t i = 0;
    ((values[i++] = args.ToJava(env)), ...);
    jobject self = target.refs.GetJavaObject(env, false);
    HRESULT answer = S_OK;
    if (target.unit.rules & kBoxesAfterReturn) {
      // A primitive result is the caller's at once; the boxes only after a normal return.
      if constexpr (std::is_same_v<Result, RVoid>) {
        env->CallVoidMethodA(self, id, values);
      } else if constexpr (std::is_same_v<Result, RHResult>) {
        answer = static_cast<HRESULT>(env->CallIntMethodA(self, id, values));
      } else {
        auto value = Result::Trait::Call(env, self, id, values);
        if constexpr (!Result::Trait::kObject) result.Store(env, value);
        (args.ReleaseArgument(env), ...);
        CheckJavaException(env, true);
        (args.ReadBack(env), ...);
        if constexpr (Result::Trait::kObject) result.Store(env, value);
      }
      if constexpr (std::is_same_v<Result, RVoid> || std::is_same_v<Result, RHResult>) {
        (args.ReleaseArgument(env), ...);
        CheckJavaException(env, true);
        (args.ReadBack(env), ...);
      }
    } else if constexpr (std::is_same_v<Result, RVoid>) {
      env->CallVoidMethodA(self, id, values);
      ReadBoxesBack(env, args...);
      (args.Release(env), ...);
      CheckJavaException(env, true);
    } else if constexpr (std::is_same_v<Result, RHResult>) {
      const jint hr = env->CallIntMethodA(self, id, values);
      ReadBoxesBack(env, args...);
      (args.Release(env), ...);
      CheckJavaException(env, true);
      answer = static_cast<HRESULT>(hr);
    } else {
      // A primitive result and the boxes are the caller's at once, also when the method threw.
      auto value = Result::Trait::Call(env, self, id, values);
      if constexpr (!Result::Trait::kObject) result.Store(env, value);
      ReadBoxesBack(env, args...);
      (args.Release(env), ...);
      CheckJavaException(env, true);
      if constexpr (Result::Trait::kObject) result.Store(env, value);
    }
    // `self` and whatever else the call left go with the frame.
    frame.Pop();
    return answer;
  } catch (...) {
    if (env && env->ExceptionCheck()) env->ExceptionClear();
    return ForwardFailure(target);
  }
}

// ---------------------------------------------------------------------------------------------
// Java to COM: the steps of a member native. Each argument object has Open (the Java value into a
// COM holder), Com (what the COM member is passed) and WriteBack (boxes, after success).

// A value argument of a native.
template <class T>
struct NIn {
  typename T::J java;
  typename T::Value value{};
  void Open(JNIEnv* env) { T::FromJava(env, java, value); }
  decltype(auto) Com() const { return T::Pass(value); }
  void WriteBack(JNIEnv*) {}
};

// A by-reference argument of a native: element 0 of the Java array (var) or the cleared value
// (out) in a holder whose address the COM member gets.
template <class T, bool kOut>
struct NBox {
  jarray box;
  typename T::Value value{};
  void Open(JNIEnv* env) {
    CheckBox(env, box);
    if constexpr (!kOut) T::ReadBox(env, box, value);
  }
  typename T::Value* Com() { return &value; }
  void WriteBack(JNIEnv* env) { T::WriteBox(env, box, value); }
};

template <class T, bool kOut>
struct NInterfaceBox {
  using Itf = std::remove_pointer_t<typename T::In>;
  jarray box;
  Itf* value = nullptr;
  explicit NInterfaceBox(jarray b) : box(b) {}
  NInterfaceBox(const NInterfaceBox&) = delete;
  NInterfaceBox& operator=(const NInterfaceBox&) = delete;
  NInterfaceBox(NInterfaceBox&& other) noexcept : box(other.box), value(std::exchange(other.value, nullptr)) {}
  ~NInterfaceBox() {
    if (value) value->Release();
  }
  void Open(JNIEnv* env) {
    CheckBox(env, box);
    if constexpr (!kOut) {
      ComPtr<Itf> held;
      T::ReadBox(env, box, held);
      value = held.Detach();
    }
  }
  Itf** Com() { return &value; }
  void WriteBack(JNIEnv* env) { T::WriteBox(env, box, static_cast<IUnknown*>(value)); }
};

// The COM result of a native, held until it is converted.
template <class T>
struct NResult {
  using J = typename T::J;
  typename T::Value value{};
  typename T::Value* Com() { return &value; }
  template <class Frame>
  J Give(JNIEnv* env, Frame& frame) {
    if constexpr (std::is_same_v<T, TVariant>) {
      return static_cast<J>(frame.Pop(T::OwnedToJava(env, value)));
    } else if constexpr (T::kObject) {
      return static_cast<J>(frame.Pop(T::ToJava(env, value)));
    } else {
      frame.Pop();
      return T::ToJava(env, value);
    }
  }
};
template <class T>
struct NInterfaceResult {
  using J = jobject;
  using Itf = std::remove_pointer_t<typename T::In>;
  ComPtr<Itf> value;
  Itf** Com() { return value.Put(); }
  template <class Frame>
  J Give(JNIEnv* env, Frame& frame) {
    return frame.Pop(T::ToJava(env, static_cast<IUnknown*>(value.Get())));
  }
};
struct NVoid {
  using J = void;
  template <class Frame>
  void Give(JNIEnv*, Frame& frame) {
    frame.Pop();
  }
};
struct NHResult {
  using J = jint;
};

// Whether a step of a native may make local references: a native whose arguments and result all
// cross as primitives makes none (a failure's exception goes to the native's own frame), so it
// pushes no frame of its own.
template <class Step>
inline constexpr bool kMakesLocalReferences = true;
template <class T>
inline constexpr bool kMakesLocalReferences<NIn<T>> = T::kObject;
template <class T>
inline constexpr bool kMakesLocalReferences<NResult<T>> = T::kObject;
template <>
inline constexpr bool kMakesLocalReferences<NVoid> = false;
template <>
inline constexpr bool kMakesLocalReferences<NHResult> = false;

// The frame of a native that makes no local reference.
struct TNoLocalFrame {
  TNoLocalFrame(JNIEnv*, jint) noexcept {}
  jobject Pop(jobject result = nullptr) noexcept { return result; }
};

// The COM object a member native runs on, cast to the unit's interface ("Interface not
// supported"); COMException "calling abstract IQv<X>.<member>" when the stub stands for none. A
// handle made for the unit's own interface is borrowed for the call as it is; any other object is
// cast and held.
class TStubTarget {
public:
  TStubTarget(JNIEnv* env, jobject self, const TJavaUnit& unit, int index);
  IUnknown* Get() const noexcept { return object_; }

private:
  std::optional<TComHandleBorrow> borrow_;
  ComPtr<IUnknown> held_;
  IUnknown* object_ = nullptr;
};

// TStubTarget's object with a reference of the caller's.
ComPtr<IUnknown> StubObject(JNIEnv* env, jobject self, const TJavaUnit& unit, int index);

// OleCheck of a member's HRESULT, its description trimmed for a unit with kTrimmedErrors.
void CheckMemberResult(const TJavaUnit& unit, HRESULT hr);
// `text` without its trailing blanks, control characters and full stops.
std::string TrimmedErrorText(std::string_view text);

// Throws the exception being handled to Java as a COMException (call only in a catch block).
void ThrowMemberException(JNIEnv* env, const TJavaUnit& unit, int index) noexcept;

// Runs a member native: stores the env, pushes the frame (when it may make local references),
// takes the COM object, converts the arguments, calls `call` (interface, result, arguments...),
// raises a failure HRESULT with the callee's error info, writes the boxes back, gives the result
// through the frame.
// A failure becomes a Java COMException and the zero value; every Java array keeps what it held.
// A member with an HRESULT of its own answers it as an int and writes its boxes back only when it
// succeeded.
template <class Itf, class Result, class Call, class... Args>
typename Result::J Native(JNIEnv* env, jobject self, const TJavaUnit& unit, int index, jint capacity, Result result,
                          Call&& call, Args... args) noexcept {
  StoreJNIEnv(env);
  try {
    using Frame = std::conditional_t<(kMakesLocalReferences<Result> || ... || kMakesLocalReferences<Args>), TLocalFrame,
                                     TNoLocalFrame>;
    Frame frame(env, capacity);
    const TStubTarget object(env, self, unit, index);
    Itf* com = static_cast<Itf*>(static_cast<void*>(object.Get()));
    (args.Open(env), ...);
    if constexpr (std::is_same_v<Result, NHResult>) {
      const HRESULT hr = call(com, result, args...);
      if (SUCCEEDED(hr)) (args.WriteBack(env), ...);
      frame.Pop();
      return static_cast<jint>(hr);
    } else {
      CheckMemberResult(unit, call(com, result, args...));
      (args.WriteBack(env), ...);
      return result.Give(env, frame);
    }
  } catch (...) {
    ThrowMemberException(env, unit, index);
    if constexpr (!std::is_void_v<typename Result::J>) return typename Result::J{};
  }
}

// ---------------------------------------------------------------------------------------------
// The six fixed natives of every unit, and its initialisation.

// initIds: the unit's class, the classes its members name, <init>, makeStub, the registry entry
// and every member's method id ("Invalid signature I<X>.<method>" for a missing one).
void InitIds(JNIEnv* env, jclass java_class, TJavaUnit& unit) noexcept;
// buildInterface: a new linked wrapper of `self` and a new stub bound to it.
jobject BuildInterface(JNIEnv* env, jobject self, TJavaUnit& unit, TUnknownFromJava from_java) noexcept;
// connectTo: advises the sink (self) to the source's connection point for the unit's IID; 0 when
// the source has none.
jint ConnectTo(JNIEnv* env, jobject self, jobject source, TJavaUnit& unit, TUnknownFromJava from_java) noexcept;
void DisconnectFrom(JNIEnv* env, jobject source, jint cookie, TJavaUnit& unit) noexcept;
// setInterface: 0 on a stub of a wrapper makes the wrapper weak; else the stub stands for the
// handle's object cast to the unit's IID (false, and nothing, when it does not answer it).
jboolean SetInterface(JNIEnv* env, jobject self, jint handle, TJavaUnit& unit) noexcept;
// createInterface: the creation back-end (which tells the developer and makes nothing).
void CreateInterface(JNIEnv* env, jobject self, TJavaUnit& unit) noexcept;

}  // namespace qv::java_units
