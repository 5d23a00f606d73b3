#pragma once
// The fixture of the generated units' tests: the VM with the family's natives bound to this
// process, a local frame per test, and helpers to make Java objects, set the recording classes'
// fields, read what they recorded and take pending Java failures.
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "javabridge/core/java_string.h"
#include "javabridge/core/jni_env.h"
#include "javabridge/wrappers/qvconfig_manifest.h"
#include "platform/com/error_info.h"
#include "tests/javabridge/core/java_test_vm.h"
#include "tests/javabridge/wrappers/family_natives.h"

namespace qv {

class GeneratedUnits : public ::testing::Test {
protected:
  void SetUp() override {
    test::BindBridgeNativesHere();
    test::BindFamilyNativesHere();
    env_ = test::TestEnv();
    StoreJNIEnv(env_);
    ASSERT_EQ(env_->PushLocalFrame(256), 0);
  }
  void TearDown() override {
    if (env_->ExceptionCheck()) {
      env_->ExceptionDescribe();
      env_->ExceptionClear();
      ADD_FAILURE() << "a Java exception was left pending";
    }
    env_->PopLocalFrame(nullptr);
  }

  // A new object of class `name` ("com/qvi/qvConfig/RecITestKinds") made with its () constructor.
  jobject New(const char* name) {
    jclass cls = env_->FindClass(name);
    EXPECT_NE(cls, nullptr) << name;
    jobject made = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
    EXPECT_FALSE(env_->ExceptionCheck());
    return made;
  }
  // A stub of class `name` standing for nothing (intf 0).
  jobject Empty(const char* name) {
    jclass cls = env_->FindClass(name);
    EXPECT_NE(cls, nullptr) << name;
    return env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "(I)V"), 0);
  }
  jobject Rec() { return New("com/qvi/qvConfig/RecITestKinds"); }

  void SetField(jobject rec, const char* field, const char* signature, jvalue value) {
    jclass cls = env_->GetObjectClass(rec);
    jfieldID id = env_->GetFieldID(cls, field, signature);
    ASSERT_NE(id, nullptr) << field;
    switch (signature[0]) {
      case 'I': env_->SetIntField(rec, id, value.i); break;
      case 'Z': env_->SetBooleanField(rec, id, value.z); break;
      case 'D': env_->SetDoubleField(rec, id, value.d); break;
      case 'B': env_->SetByteField(rec, id, value.b); break;
      default: env_->SetObjectField(rec, id, value.l); break;
    }
  }
  void SetObject(jobject rec, const char* field, jobject value) {
    jvalue v;
    v.l = value;
    SetField(rec, field,
             field == std::string("textResult")   ? "Ljava/lang/String;"
             : field == std::string("guidResult") ? "Lcom/qvi/jni/GUID;"
                                                  : "Ljava/lang/Object;",
             v);
  }
  // Every member native of each class of `units` ({dotted class, {COM interface, member count}})
  // called with zero and null arguments on a stub standing for nothing: each class has the count
  // of natives, each native throws "calling abstract <COM interface>.<member>" with E_FAIL, and
  // each of `anchors` ({"<class>.<method>", message}) says exactly its message.
  void SweepStubsOfNothing(const std::map<std::string, std::pair<std::string, std::size_t>>& units,
                           const std::map<std::string, std::string>& anchors) {
    const std::vector<std::string> fixed = {"initIds",        "buildInterface", "connectTo",
                                            "disconnectFrom", "setInterface",   "createInterface"};
    std::size_t seen = 0;
    std::size_t anchored = 0;
    for (const java_units::TNativeClass& cls : java_units::QvConfigNativeClasses()) {
      const auto unit = units.find(cls.name);
      if (unit == units.end()) continue;
      ++seen;
      SCOPED_TRACE(cls.name);
      EXPECT_EQ(cls.count, fixed.size() + unit->second.second);
      const std::string java = std::string(cls.name).substr(std::strlen("com.qvi.qvConfig."));
      const std::string slash = "com/qvi/qvConfig/" + java;
      jobject empty = Empty(slash.c_str());
      for (std::size_t i = 0; i < cls.count; ++i) {
        const std::string method = cls.natives[i].name;
        if (std::find(fixed.begin(), fixed.end(), method) != fixed.end()) continue;
        SCOPED_TRACE(method);
        ASSERT_EQ(env_->PushLocalFrame(16), 0);
        CallWithZeros(empty, cls.natives[i].name, cls.natives[i].signature);
        HRESULT hr = 0;
        const std::string message = TakeJavaFailure(&hr);
        env_->PopLocalFrame(nullptr);
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(message.rfind("calling abstract " + unit->second.first + ".", 0), 0u) << message;
        if (const auto anchor = anchors.find(java + "." + method); anchor != anchors.end()) {
          EXPECT_EQ(message, anchor->second);
          ++anchored;
        }
      }
      env_->DeleteLocalRef(empty);
    }
    EXPECT_EQ(seen, units.size());
    EXPECT_EQ(anchored, anchors.size());
  }
  // A Java call of `name`/`signature` on `self` with every argument zero or null.
  void CallWithZeros(jobject self, const char* name, const char* signature) {
    jmethodID id = env_->GetMethodID(env_->GetObjectClass(self), name, signature);
    ASSERT_NE(id, nullptr) << name;
    jvalue args[16] = {};
    switch (*(std::strchr(signature, ')') + 1)) {
      case 'V': env_->CallVoidMethodA(self, id, args); break;
      case 'I': env_->CallIntMethodA(self, id, args); break;
      case 'Z': env_->CallBooleanMethodA(self, id, args); break;
      case 'D': env_->CallDoubleMethodA(self, id, args); break;
      case 'B': env_->CallByteMethodA(self, id, args); break;
      default: env_->CallObjectMethodA(self, id, args); break;
    }
  }
  // Runs the collector (System.gc()).
  void CollectGarbage() {
    jclass system = env_->FindClass("java/lang/System");
    env_->CallStaticVoidMethod(system, env_->GetStaticMethodID(system, "gc", "()V"));
    env_->ExceptionCheck();
  }
  // What the Rec object recorded: "[getLong(), take(1, ...)]".
  std::string Calls(jobject rec) {
    jclass cls = env_->GetObjectClass(rec);
    jobject list = env_->GetObjectField(rec, env_->GetFieldID(cls, "calls", "Ljava/util/List;"));
    jclass object_class = env_->FindClass("java/lang/Object");
    auto text = static_cast<jstring>(
        env_->CallObjectMethod(list, env_->GetMethodID(object_class, "toString", "()Ljava/lang/String;")));
    if (env_->ExceptionCheck()) return "(toString failed)";
    return test::JavaText(env_, text);
  }
  jobject Guid(const char* text) {
    jclass cls = env_->FindClass("com/qvi/jni/GUID");
    return env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V"), StringToJava(env_, text));
  }
  jmethodID Method(jobject object, const char* name, const char* signature) {
    jmethodID id = env_->GetMethodID(env_->GetObjectClass(object), name, signature);
    EXPECT_NE(id, nullptr) << name;
    return id;
  }
  // The pending Java exception's message ("" with none), cleared; its HRESULT in `hr`.
  std::string TakeJavaFailure(HRESULT* hr = nullptr) {
    jthrowable thrown = env_->ExceptionOccurred();
    if (!thrown) return "";
    env_->ExceptionClear();
    jclass cls = env_->GetObjectClass(thrown);
    auto message = static_cast<jstring>(
        env_->CallObjectMethod(thrown, env_->GetMethodID(cls, "getMessage", "()Ljava/lang/String;")));
    if (env_->ExceptionCheck()) env_->ExceptionClear();
    if (hr) {
      jclass com_exception = env_->FindClass("com/qvi/jni/COMException");
      *hr = env_->IsInstanceOf(thrown, com_exception)
                ? env_->CallIntMethod(thrown, env_->GetMethodID(com_exception, "getHResult", "()I"))
                : 0;
      env_->ExceptionClear();
    }
    return message ? test::JavaText(env_, message) : "";
  }
  // This thread's error description, cleared.
  static std::string ErrorText() {
    ComPtr<IErrorInfo> info;
    std::string text;
    if (GetErrorInfo(0, info.Put()) == S_OK && info) info->GetDescription(&text);
    return text;
  }

  // A Java call whose result the test takes: the exception check JNI asks for after the call (a
  // pending exception stays for TakeJavaFailure or TearDown).
  template <class T>
  T Checked(T value) {
    env_->ExceptionCheck();
    return value;
  }
  void Checked() { env_->ExceptionCheck(); }

  JNIEnv* env_ = nullptr;
};

}  // namespace qv
