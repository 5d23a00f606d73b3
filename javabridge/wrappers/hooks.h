#pragma once
// Hand-written members that replace the generated code where a member table marks them with
// `hook = "<name>"` (tools/qvjavagen.py). Each hook is the whole body of the forwarder
// (Hook<Name>) or of the native (NativeHook<Name>).

#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "javabridge/core/java_units.h"
#include "platform/com/enum_variant.h"

namespace qv::java_wrappers {

// "noop": the member crosses in neither direction. The forwarder takes the env, pushes its frame,
// checks for a pending Java exception, pops the frame and succeeds without calling Java.
inline HRESULT HookNoop(TJavaRefs& refs, jint capacity) noexcept {
  JNIEnv* env = nullptr;
  try {
    env = GetJNIEnv();
    if (!env) throw COMException("Unable to access Java VM");
    TLocalFrame frame(env, capacity);
    CheckJavaException(env, true);
    frame.Pop();
    return S_OK;
  } catch (...) {
    if (env && env->ExceptionCheck()) env->ExceptionClear();
    return HandleWrapperException(refs.Iid());
  }
}

// The native of "noop": checks that the stub stands for an object of the unit's interface
// ("calling abstract ..." otherwise) and returns without calling COM.
inline void NativeHookNoop(JNIEnv* env, jobject self, const java_units::TJavaUnit& unit, int index,
                           jint capacity) noexcept {
  StoreJNIEnv(env);
  try {
    TLocalFrame frame(env, capacity);
    const ComPtr<IUnknown> object = java_units::StubObject(env, self, unit, index);
    frame.Pop();
  } catch (...) {
    java_units::ThrowMemberException(env, unit, index);
  }
}

// The native of a `secret` member: the COM member's value never reaches the VM. The stub is checked
// as for any member; the answer is the empty value of the Java type.
template <class Answer>
Answer NativeSecret(JNIEnv* env, jobject self, const java_units::TJavaUnit& unit, int index, jint capacity) noexcept {
  StoreJNIEnv(env);
  try {
    TLocalFrame frame(env, capacity);
    const ComPtr<IUnknown> object = java_units::StubObject(env, self, unit, index);
    if constexpr (std::is_same_v<Answer, jstring>) {
      return static_cast<jstring>(frame.Pop(WideStringToJava(env, BStr())));
    } else {
      frame.Pop();
      if constexpr (!std::is_void_v<Answer>) return Answer{};
    }
  } catch (...) {
    java_units::ThrowMemberException(env, unit, index);
    if constexpr (!std::is_void_v<Answer>) return Answer{};
  }
}

// "enum_next", the forwarder of IEnumVARIANT.Next: asks Java for one element a call (a box of one
// element and a fetched count of one), up to `count`, writing each into the caller's array; stops
// at Java's S_FALSE or when Java fetched none, and reports exactly the elements written. On a
// failure the elements written so far are cleared and nothing is reported fetched.
inline HRESULT HookEnumNext(TJavaRefs& refs, const java_units::TJavaUnit& unit, int index, jint capacity, ULONG count,
                            Variant* items, ULONG* fetched) noexcept {
  JNIEnv* env = nullptr;
  ULONG got = 0;
  try {
    if (fetched) *fetched = 0;
    if (count == 0) return S_OK;
    if (!items) return E_POINTER;
    if (count > 1 && !fetched) return E_INVALIDARG;
    env = GetJNIEnv();
    if (!env) throw COMException("Unable to access Java VM");
    const jmethodID id = java_units::MemberId(unit, index);
    HRESULT hr = S_OK;
    while (got < count) {
      TLocalFrame frame(env, capacity);
      jobject element = java_units::TVariant::NewBox(env, items[got]);
      jobject one = java_units::TULong::NewBox(env, 0);
      jobject self = refs.GetJavaObject(env, false);
      jvalue args[3];
      args[0].i = 1;
      args[1].l = element;
      args[2].l = one;
      hr = static_cast<HRESULT>(env->CallIntMethodA(self, id, args));
      CheckJavaException(env, true);
      if (FAILED(hr)) break;
      ULONG delivered = 0;
      java_units::TULong::ReadBox(env, one, delivered);
      if (delivered >= 1) {
        java_units::TVariant::ReadBox(env, element, items[got]);
        ++got;
      }
      frame.Pop();
      if (hr != S_OK || delivered < 1) break;
    }
    if (FAILED(hr)) {
      for (ULONG i = 0; i < got; ++i) items[i].Clear();
      return hr;
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  } catch (...) {
    for (ULONG i = 0; i < got; ++i) items[i].Clear();
    if (fetched) *fetched = 0;
    if (env && env->ExceptionCheck()) env->ExceptionClear();
    return java_units::ForwardFailure({refs, unit, index, capacity});
  }
}

// The native of "enum_next": the count asked, up to the length of the Java array (a count of 0 or
// less is E_INVALIDARG), is what the COM enumerator gets room for; every element it fetched is
// written into the array and the count into the fetched box. Arrays of no element are refused.
inline jint NativeHookEnumNext(JNIEnv* env, jobject self, const java_units::TJavaUnit& unit, int index, jint capacity,
                               jint count, jobjectArray items, jintArray fetched) noexcept {
  StoreJNIEnv(env);
  try {
    TLocalFrame frame(env, capacity);
    const ComPtr<IUnknown> object = java_units::StubObject(env, self, unit, index);
    auto* enumerator = static_cast<IEnumVARIANT*>(static_cast<void*>(object.Get()));
    java_units::CheckBox(env, items);
    java_units::CheckBox(env, fetched);
    if (count <= 0) {
      frame.Pop();
      return static_cast<jint>(E_INVALIDARG);
    }
    const ULONG room = static_cast<ULONG>(std::min<jint>(count, env->GetArrayLength(items)));
    std::vector<Variant> values(room);
    ULONG got = 0;
    const HRESULT hr = enumerator->Next(room, values.data(), &got);
    if (SUCCEEDED(hr)) {
      got = std::min(got, room);
      for (ULONG i = 0; i < got; ++i) {
        jobject value = VariantToJava(env, values[i]);
        env->SetObjectArrayElement(items, static_cast<jsize>(i), value);
        if (value) env->DeleteLocalRef(value);
        java_units::CheckJni(env);
      }
      java_units::TULong::WriteBox(env, fetched, got);
    }
    frame.Pop();
    return static_cast<jint>(hr);
  } catch (...) {
    java_units::ThrowMemberException(env, unit, index);
    return 0;
  }
}
// "bytes": a byte buffer, a `var unsigned char` at the start of `size` bytes followed by the size.
// The whole buffer crosses as a Java byte[size] in both directions (not only its first byte).
//
// Forwarder: the Java method gets a new byte[size] holding the caller's bytes and the size; after
// a normal return the array is copied back over the caller's bytes.
struct FByteBuffer {
  std::uint8_t* target;
  std::int32_t size;
  jobject box = nullptr;
  void Begin() {
    if (!target) throw EOleSysError("The byte buffer is null", E_POINTER);
    if (size < 0) throw EOleSysError("The byte buffer's size is negative", E_INVALIDARG);
  }
  jvalue ToJava(JNIEnv* env) {
    jbyteArray bytes = env->NewByteArray(size);
    java_units::CheckJni(env);
    env->SetByteArrayRegion(bytes, 0, size, reinterpret_cast<const jbyte*>(target));
    java_units::CheckJni(env);
    box = bytes;
    jvalue j;
    j.l = box;
    return j;
  }
  void ReadBack(JNIEnv* env) {
    if (!box || env->ExceptionCheck()) return;
    env->GetByteArrayRegion(static_cast<jbyteArray>(box), 0, size, reinterpret_cast<jbyte*>(target));
    java_units::CheckJni(env);
  }
  void Release(JNIEnv* env) {
    if (box) env->DeleteLocalRef(box);
  }
  void ReleaseArgument(JNIEnv*) {}
};

// Native: the Java array must hold at least `size` bytes (E_INVALIDARG for a null array, a
// negative size or a shorter array, before COM is called); COM gets a copy of the first `size`
// bytes, which go back into the array after a successful call.
struct NByteBuffer {
  jbyteArray box;
  jint size;
  std::vector<std::uint8_t> bytes{};
  void Open(JNIEnv* env) {
    if (!box) throw EOleSysError("The byte array is null", E_INVALIDARG);
    if (size < 0) throw EOleSysError("The byte array's size is negative", E_INVALIDARG);
    if (env->GetArrayLength(box) < size) throw EOleSysError("The byte array is shorter than its size", E_INVALIDARG);
    bytes.resize(static_cast<std::size_t>(size) + 1);  // never empty: COM gets a valid address
    env->GetByteArrayRegion(box, 0, size, reinterpret_cast<jbyte*>(bytes.data()));
    java_units::CheckJni(env);
  }
  std::uint8_t* Com() { return bytes.data(); }
  void WriteBack(JNIEnv* env) {
    env->SetByteArrayRegion(box, 0, size, reinterpret_cast<const jbyte*>(bytes.data()));
    java_units::CheckJni(env);
  }
};

}  // namespace qv::java_wrappers

// The hooks of the script units, which build on the ones above.
#include "javabridge/wrappers/script_hooks.h"  // IWYU pragma: export
