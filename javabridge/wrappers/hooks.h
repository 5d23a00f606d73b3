#pragma once
// Hand-written members that replace the generated code where a member table marks them with
// `hook = "<name>"` (tools/qvjavagen.py). Each hook is the whole body of the forwarder
// (Hook<Name>) or of the native (NativeHook<Name>).

#include <jni.h>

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

}  // namespace qv::java_wrappers
