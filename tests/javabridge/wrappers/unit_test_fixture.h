#pragma once
// The fixture of the wrapper-unit tests: the test VM with the bridge's and the family's natives
// bound, a local frame per test, and helpers to make Java objects and read what they recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "javabridge/core/java_string.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "javabridge/core/jni_env.h"
#include "platform/com/error_info.h"
#include "tests/javabridge/core/java_test_vm.h"
#include "tests/javabridge/wrappers/family_natives.h"

namespace qv::test {

class TJavaUnitTest : public ::testing::Test {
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

  // A new object of class `name` made with its () constructor ("com/qvi/qvConfig/RecIGrid").
  jobject New(const std::string& name) {
    jclass cls = env_->FindClass(name.c_str());
    EXPECT_NE(cls, nullptr) << name;
    if (!cls) return nullptr;
    jobject made = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
    EXPECT_FALSE(env_->ExceptionCheck()) << name;
    return made;
  }
  // A stub of class `name` whose intf field holds `handle` as it is (its constructor would
  // refuse a handle of another interface).
  jobject Stub(const char* name, jint handle = 0) {
    jclass cls = env_->FindClass(name);
    EXPECT_NE(cls, nullptr) << name;
    jobject made = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "(I)V"), 0);
    EXPECT_FALSE(env_->ExceptionCheck()) << name;
    env_->SetIntField(made, StubIds().intf, handle);
    return made;
  }
  jmethodID Method(jobject object, const char* name, const char* signature) {
    jmethodID id = env_->GetMethodID(env_->GetObjectClass(object), name, signature);
    EXPECT_NE(id, nullptr) << name;
    return id;
  }
  void SetByte(jobject object, const char* field, jbyte value) {
    env_->SetByteField(object, env_->GetFieldID(env_->GetObjectClass(object), field, "B"), value);
  }
  void SetInt(jobject object, const char* field, jint value) {
    env_->SetIntField(object, env_->GetFieldID(env_->GetObjectClass(object), field, "I"), value);
  }
  void SetBool(jobject object, const char* field, bool value) {
    env_->SetBooleanField(object, env_->GetFieldID(env_->GetObjectClass(object), field, "Z"), value);
  }
  void SetObject(jobject object, const char* field, const char* signature, jobject value) {
    env_->SetObjectField(object, env_->GetFieldID(env_->GetObjectClass(object), field, signature), value);
  }
  std::string Calls(jobject rec) {
    jobject list = env_->GetObjectField(rec, env_->GetFieldID(env_->GetObjectClass(rec), "calls", "Ljava/util/List;"));
    jclass object_class = env_->FindClass("java/lang/Object");
    auto text = static_cast<jstring>(
        env_->CallObjectMethod(list, env_->GetMethodID(object_class, "toString", "()Ljava/lang/String;")));
    if (env_->ExceptionCheck()) return "(toString failed)";
    return test::JavaText(env_, text);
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
    }
    env_->ExceptionClear();
    return message ? test::JavaText(env_, message) : "";
  }
  static std::string ErrorText() {
    ComPtr<IErrorInfo> info;
    std::string text;
    if (GetErrorInfo(0, info.Put()) == S_OK && info) info->GetDescription(&text);
    return text;
  }
  jint IntfOf(jobject stub) { return env_->GetIntField(stub, StubIds().intf); }
  // A Java call whose result the test takes: the exception check JNI asks for after it.
  template <class T>
  T Checked(T value) {
    env_->ExceptionCheck();
    return value;
  }
  void Checked() { env_->ExceptionCheck(); }

  // Calls member `index` of `unit` on `stub` with zero and null arguments.
  void CallMember(jobject stub, const java_units::TJavaUnit& unit, int index) {
    const java_units::TMemberSpec& member = unit.members[index];
    jmethodID id = env_->GetMethodID(env_->GetObjectClass(stub), member.java, member.signature);
    ASSERT_NE(id, nullptr) << member.java;
    jvalue args[12];
    for (jvalue& a : args) a.j = 0;
    switch (*(std::strchr(member.signature, ')') + 1)) {
      case 'V': env_->CallVoidMethodA(stub, id, args); break;
      case 'Z': env_->CallBooleanMethodA(stub, id, args); break;
      case 'I': env_->CallIntMethodA(stub, id, args); break;
      case 'D': env_->CallDoubleMethodA(stub, id, args); break;
      default: env_->CallObjectMethodA(stub, id, args); break;
    }
  }

  // The Java methods a recorder was called with, in order ("getCellValue", ...).
  std::vector<std::string> Methods(jobject rec) {
    const std::string calls = Calls(rec);
    std::vector<std::string> names;
    for (std::size_t at = 1; at < calls.size();) {
      const std::size_t open = calls.find('(', at);
      if (open == std::string::npos) break;
      names.push_back(calls.substr(at, open - at));
      at = calls.find("), ", open);
      at = at == std::string::npos ? calls.size() : at + 3;
    }
    return names;
  }
  static std::vector<std::string> JavaNames(const java_units::TJavaUnit& unit) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < unit.member_count; ++i) names.push_back(unit.members[i].java);
    return names;
  }
  JNIEnv* env_ = nullptr;
};

}  // namespace qv::test
