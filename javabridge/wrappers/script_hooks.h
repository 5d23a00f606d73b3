#pragma once
// The hooks of the script procedure, script site and configuration script units (marked
// `hook = "raw_values"`, `"fill_exception"` and `"run_args"` in their tables): argument steps that
// take the place of a trait's in Forward and Native (java_units.h), and the two bodies of a
// member that crosses in neither direction.

#include <jni.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_units.h"
#include "javabridge/wrappers/hooks.h"
#include "platform/com/dispatch.h"
#include "platform/rtl/exceptions.h"

namespace qv::java_wrappers {

// ---------------------------------------------------------------------------------------------
// "raw_values": a pointer-sized value of a COM member that stands for no object. It never reaches
// the VM as a reference, and no Java reference reaches COM as a pointer: towards Java a non-zero
// value is entered in the bridge's table as a raw-value entry for the length of the call and
// passed as a java.lang.Integer holding its handle (0 is null); from Java null is 0, and only a
// live raw-value handle gives its value.

static_assert(sizeof(std::int64_t) >= sizeof(void*), "a raw value holds a pointer");

// The class java.lang.Integer and its two methods, looked up once.
struct TIntegerIds {
  jclass integer = nullptr;  // global reference
  jmethodID value_of = nullptr;
  jmethodID int_value = nullptr;
};
inline const TIntegerIds& IntegerIds(JNIEnv* env) {
  static const TIntegerIds ids = [env] {
    TIntegerIds made;
    jclass local = env->FindClass("java/lang/Integer");
    java_units::CheckJni(env);
    made.integer = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    made.value_of = env->GetStaticMethodID(made.integer, "valueOf", "(I)Ljava/lang/Integer;");
    java_units::CheckJni(env);
    made.int_value = env->GetMethodID(made.integer, "intValue", "()I");
    java_units::CheckJni(env);
    return made;
  }();
  return ids;
}

// The value a Java argument stands for: null is 0; a java.lang.Integer holding a live raw-value
// handle gives its value; anything else (another object, a number that is no such handle, one
// whose call has returned) raises E_HANDLE "Invalid COM handle".
inline std::int64_t RawValueFromJava(JNIEnv* env, jobject value) {
  if (!value) return 0;
  const TIntegerIds& ids = IntegerIds(env);
  if (!env->IsInstanceOf(value, ids.integer)) throw EOleSysError("Invalid COM handle", E_HANDLE);
  const jint handle = env->CallIntMethod(value, ids.int_value);
  java_units::CheckJni(env);
  return RawValueOfHandle(handle);
}

// A raw value argument of a forwarder: its handle lives until the forwarder returns.
struct FRawValue {
  std::int64_t value;
  TComHandle handle = 0;
  jobject made = nullptr;

  explicit FRawValue(std::int64_t v) : value(v) {}
  FRawValue(const FRawValue&) = delete;
  FRawValue& operator=(const FRawValue&) = delete;
  FRawValue(FRawValue&& other) noexcept
      : value(other.value), handle(std::exchange(other.handle, 0)), made(std::exchange(other.made, nullptr)) {}
  ~FRawValue() {
    if (handle != 0) IgnoreFailure("the raw value's handle is gone", [&] { FreeRawValueHandle(handle); });
  }

  void Begin() {}
  jvalue ToJava(JNIEnv* env) {
    jvalue j;
    j.l = nullptr;
    if (value != 0) {
      handle = MakeRawValueHandle(value);
      const TIntegerIds& ids = IntegerIds(env);
      made = env->CallStaticObjectMethod(ids.integer, ids.value_of, static_cast<jint>(handle));
      java_units::CheckJni(env);
      j.l = made;
    }
    return j;
  }
  void ReadBack(JNIEnv*) {}
  void Release(JNIEnv* env) {
    if (made) env->DeleteLocalRef(std::exchange(made, nullptr));
  }
  void ReleaseArgument(JNIEnv* env) { Release(env); }
};

// A raw value argument of a native: refused before the COM member runs unless it is null or a
// live raw-value handle.
struct NRawValue {
  jobject java;
  std::int64_t value = 0;
  void Open(JNIEnv* env) { value = RawValueFromJava(env, java); }
  std::int64_t Com() const { return value; }
  void WriteBack(JNIEnv*) {}
};

// ---------------------------------------------------------------------------------------------
// "fill_exception": the member (out EXCEPINFO -> VARIANT_BOOL) does no work in either direction.

// The forwarder: the record's texts are emptied and the answer is false; then the steps of a member
// that crosses in neither direction (the env, the frame, a pending Java exception), S_OK. The Java
// method is never called.
inline HRESULT HookFillException(TJavaRefs& refs, jint capacity, EXCEPINFO* info, VARIANT_BOOL* result) noexcept {
  if (info) {
    info->bstrSource = BStr();
    info->bstrDescription = BStr();
    info->bstrHelpFile = BStr();
  }
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  return HookNoop(refs, capacity);
}

// The native: the stub is checked as for every member ("calling abstract ..."); the answer is
// false, its int argument unread and the COM member never called.
inline jboolean NativeHookFillException(JNIEnv* env, jobject self, const java_units::TJavaUnit& unit, int index,
                                        jint capacity) noexcept {
  NativeHookNoop(env, self, unit, index, capacity);
  return JNI_FALSE;
}

// ---------------------------------------------------------------------------------------------
// "run_args": a var interface that Java takes as a plain argument, and a long by value that Java
// takes in a one-element int array.

// Forwarder: the interface's current value goes to Java; nothing comes back into it.
template <class T>
struct FVarAsIn {
  using Itf = std::remove_pointer_t<typename T::In>;
  Itf** target;
  jobject made = nullptr;
  void Begin() {
    if (!target) throw EOleSysError("A by-reference argument is null", E_POINTER);
  }
  jvalue ToJava(JNIEnv* env) {
    made = T::ToJava(env, static_cast<IUnknown*>(*target));
    jvalue j;
    j.l = made;
    return j;
  }
  void ReadBack(JNIEnv*) {}
  void Release(JNIEnv* env) {
    if (made) env->DeleteLocalRef(std::exchange(made, nullptr));
  }
  void ReleaseArgument(JNIEnv* env) { Release(env); }
};

// Native: the Java argument converted as an interface argument; the COM member gets the address
// of that value, and what it leaves there is released afterwards.
template <class T>
struct NVarAsIn {
  using Itf = std::remove_pointer_t<typename T::In>;
  jobject java;
  Itf* value = nullptr;
  explicit NVarAsIn(jobject j) : java(j) {}
  NVarAsIn(const NVarAsIn&) = delete;
  NVarAsIn& operator=(const NVarAsIn&) = delete;
  NVarAsIn(NVarAsIn&& other) noexcept : java(other.java), value(std::exchange(other.value, nullptr)) {}
  ~NVarAsIn() {
    if (value) value->Release();
  }
  void Open(JNIEnv* env) {
    ComPtr<Itf> held;
    T::FromJava(env, java, held);
    value = held.Detach();
  }
  Itf** Com() { return &value; }
  void WriteBack(JNIEnv*) {}
};

// Forwarder: a box of the long; read back into the forwarder's own copy (the caller passed it by
// value).
struct FLongInBox {
  std::int32_t value;
  jobject box = nullptr;
  void Begin() {}
  jvalue ToJava(JNIEnv* env) {
    box = java_units::TLong::NewBox(env, value);
    jvalue j;
    j.l = box;
    return j;
  }
  void ReadBack(JNIEnv* env) {
    if (box) java_units::TLong::ReadBox(env, box, value);
  }
  void Release(JNIEnv* env) {
    if (box) env->DeleteLocalRef(std::exchange(box, nullptr));
  }
  // The box outlives the exception check; the frame frees it.
  void ReleaseArgument(JNIEnv*) {}
};

// Native: element 0 of a checked box (null: E_POINTER, empty: a COMException) is the value the
// COM member gets; the box is left as it was.
struct NLongInBox {
  jintArray box;
  std::int32_t value = 0;
  void Open(JNIEnv* env) {
    java_units::CheckBox(env, box);
    java_units::TLong::ReadBox(env, box, value);
  }
  std::int32_t Com() const { return value; }
  void WriteBack(JNIEnv*) {}
};

}  // namespace qv::java_wrappers
