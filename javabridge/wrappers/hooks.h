#pragma once
// Hand-written members that replace the generated code where a member table marks them with
// `hook = "<name>"` (tools/qvjavagen.py). Each hook is the whole body of the forwarder
// (Hook<Name>) or of the native (NativeHook<Name>).

#include <jni.h>

#include <cstdint>
#include <vector>

#include "javabridge/core/java_units.h"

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
