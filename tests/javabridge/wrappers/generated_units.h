#pragma once
// The fixture of the tests of the generated wrapper units: the real VM with the family's and the
// test unit's natives bound to this process, and helpers to make Java objects, read what a Rec<X>
// recorded, take a pending Java failure and sweep every native of a unit.
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "javabridge/core/java_string.h"
#include "javabridge/core/java_units.h"
#include "javabridge/core/jni_env.h"
#include "javabridge/wrappers/qvconfig_manifest.h"
#include "platform/com/error_info.h"
#include "tests/javabridge/core/java_test_vm.h"
#include "tests/javabridge/wrappers/family_natives.h"
#include "tests/javabridge/wrappers/qvconfig_test_fakes.h"

namespace qv::test {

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
  // One member of a unit whose failures cross both ways: `call_wrapper` calls it on a wrapper of
  // the recorder it is given; `method`/`signature` is its native on the stub `make_stub` makes of
  // a fake (whose state it answers).
  struct TFailureCase {
    const char* unit;  // "IConnections": the recorder is com.qvi.qvConfig.RecIConnections
    std::function<test::TFakeState*(jobject*)> make_stub;
    std::function<HRESULT(jobject rec)> call_wrapper;
    const char* method;
    const char* signature;
  };
  // A stub maker for TFailureCase of a fake `fake` and its unit's ToJava; `keep` holds the fakes.
  template <class Fake, class ToJava>
  std::function<test::TFakeState*(jobject*)> StubOf(std::vector<ComPtr<IUnknown>>& keep, ComPtr<Fake> fake,
                                                    ToJava to_java) {
    keep.emplace_back(static_cast<IUnknown*>(static_cast<IDispatch*>(fake.Get())));
    return [this, fake, to_java](jobject* stub) {
      *stub = to_java(env_, fake.Get(), false);
      return static_cast<test::TFakeState*>(fake.Get());
    };
  }
  // For each case: a throwing recorder answers E_UNEXPECTED with its text as the error
  // description; a fake failing with `fail` reaches Java as a COMException with that HRESULT and
  // its description, the native answering zero; a stub released by its Java holder is refused
  // with 0x80070006 and its fake is not called.
  void ExpectFailuresCrossBothWays(const std::vector<TFailureCase>& cases, const char* thrown,
                                   HRESULT fail = E_ACCESSDENIED) {
    for (const TFailureCase& c : cases) {
      SCOPED_TRACE(c.unit);
      jobject rec = New((std::string("com/qvi/qvConfig/Rec") + c.unit).c_str());
      jvalue text;
      text.l = StringToJava(env_, thrown);
      SetField(rec, "throwText", "Ljava/lang/String;", text);
      EXPECT_EQ(c.call_wrapper(rec), E_UNEXPECTED);
      EXPECT_EQ(ErrorText(), thrown);

      jobject stub = nullptr;
      test::TFakeState* fake = c.make_stub(&stub);
      fake->fail = fail;
      EXPECT_TRUE(CallWithZeros(stub, c.method, c.signature)) << "a failed call answers zero";
      HRESULT hr = S_OK;
      EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
      EXPECT_EQ(hr, fail);

      fake->fail = S_OK;
      fake->calls.clear();
      jclass unknown = env_->FindClass("com/qvi/jni/COMIUnknown");
      Checked(env_->CallIntMethod(stub, env_->GetMethodID(unknown, "release", "()I")));
      EXPECT_EQ(TakeJavaFailure(), "");
      CallWithZeros(stub, c.method, c.signature);
      TakeJavaFailure(&hr);
      EXPECT_EQ(hr, static_cast<HRESULT>(0x80070006));
      EXPECT_TRUE(fake->calls.empty());
    }
  }
  // A Java call of `name`/`signature` on `self` with every argument zero or null. Answers whether
  // its result is zero, false or null (a void method's: true).
  bool CallWithZeros(jobject self, const char* name, const char* signature) {
    jmethodID id = env_->GetMethodID(env_->GetObjectClass(self), name, signature);
    if (id == nullptr) {
      ADD_FAILURE() << "no method " << name;
      return false;
    }
    jvalue args[16] = {};
    switch (*(std::strchr(signature, ')') + 1)) {
      case 'V': env_->CallVoidMethodA(self, id, args); return true;
      case 'I': return env_->CallIntMethodA(self, id, args) == 0;
      case 'Z': return env_->CallBooleanMethodA(self, id, args) == JNI_FALSE;
      case 'D': return env_->CallDoubleMethodA(self, id, args) == 0.0;
      case 'B': return env_->CallByteMethodA(self, id, args) == 0;
      default: {
        jobject result = env_->CallObjectMethodA(self, id, args);
        if (result == nullptr) return true;
        env_->DeleteLocalRef(result);
        return false;
      }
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
  // Runs `call`, which is to fail with `message`: as a pending Java exception, or as a C++ one.
  void ExpectFailure(const std::function<void()>& call, const std::string& message) {
    try {
      call();
      EXPECT_EQ(TakeJavaFailure(), message);
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), message);
    }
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

  // ---------------------------------------------------------------------------------------- sweeps
  // The Java method names a Rec<X> recorded, in order.
  std::vector<std::string> RecordedJava(jobject rec) {
    jclass cls = env_->GetObjectClass(rec);
    jobject list = env_->GetObjectField(rec, env_->GetFieldID(cls, "calls", "Ljava/util/List;"));
    jclass list_class = env_->FindClass("java/util/List");
    const jint size = Checked(env_->CallIntMethod(list, env_->GetMethodID(list_class, "size", "()I")));
    std::vector<std::string> names;
    for (jint i = 0; i < size; ++i) {
      auto text = static_cast<jstring>(
          Checked(env_->CallObjectMethod(list, env_->GetMethodID(list_class, "get", "(I)Ljava/lang/Object;"), i)));
      const std::string call = test::JavaText(env_, text);
      env_->DeleteLocalRef(text);
      names.push_back(call.substr(0, call.find('(')));
    }
    return names;
  }
  // The COM member names a TFake<X> recorded, in order.
  static std::vector<std::string> RecordedCom(const test::TFakeState& fake) {
    std::vector<std::string> names;
    for (const std::string& call : fake.calls) names.push_back(call.substr(0, call.find('(')));
    return names;
  }

  // Calls every member of `unit` on `stub` as Java would, with empty values (a one-element array
  // for each by-reference parameter); each call must succeed.
  void CallEveryNative(jobject stub, const java_units::TJavaUnit& unit) {
    for (std::size_t i = 0; i < unit.member_count; ++i) {
      const java_units::TMemberSpec& member = unit.members[i];
      SCOPED_TRACE(member.java);
      ASSERT_EQ(env_->PushLocalFrame(32), 0);
      jmethodID id = Method(stub, member.java, member.signature);
      if (!id) {
        env_->PopLocalFrame(nullptr);
        continue;
      }
      std::vector<jvalue> args;
      const char* p = member.signature + 1;
      while (*p != ')') {
        jvalue v{};
        if (*p == '[') {
          ++p;
          switch (*p) {
            case 'I': v.l = env_->NewIntArray(1); break;
            case 'Z': v.l = env_->NewBooleanArray(1); break;
            case 'B': v.l = env_->NewByteArray(1); break;
            case 'D': v.l = env_->NewDoubleArray(1); break;
            default: {
              const char* end = std::strchr(p, ';');
              const std::string cls(p + 1, end);
              v.l = env_->NewObjectArray(1, env_->FindClass(cls.c_str()), nullptr);
              p = end;
            }
          }
        } else if (*p == 'L') {
          p = std::strchr(p, ';');
        }
        args.push_back(v);
        ++p;
      }
      switch (p[1]) {
        case 'V': env_->CallVoidMethodA(stub, id, args.data()); break;
        case 'I': env_->CallIntMethodA(stub, id, args.data()); break;
        case 'Z': env_->CallBooleanMethodA(stub, id, args.data()); break;
        case 'B': env_->CallByteMethodA(stub, id, args.data()); break;
        case 'D': env_->CallDoubleMethodA(stub, id, args.data()); break;
        default: env_->DeleteLocalRef(env_->CallObjectMethodA(stub, id, args.data())); break;
      }
      EXPECT_EQ(TakeJavaFailure(), "");
      env_->PopLocalFrame(nullptr);
    }
  }

  // The Java names of the unit's members in table order, and the COM names less `secret` ones.
  static std::vector<std::string> JavaNames(const java_units::TJavaUnit& unit) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < unit.member_count; ++i) names.push_back(unit.members[i].java);
    return names;
  }
  static std::vector<std::string> ComNames(const java_units::TJavaUnit& unit,
                                           const std::set<std::string>& secret = {}) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < unit.member_count; ++i)
      if (!secret.count(unit.members[i].com)) names.push_back(unit.members[i].com);
    return names;
  }

  // One unit both ways: a wrapper of a new Rec<X> called on every own member records the Java
  // methods in table order; a stub of a new TFake<X> called on every native records the COM
  // members (less the `secret` ones, which never reach COM). `anchors` are (slot from 1, Java
  // method) pairs that catch a slip in the table.
  template <class Fake, class Itf>
  void Sweep(const java_units::TJavaUnit& unit, std::size_t count,
             const std::vector<std::pair<std::size_t, const char*>>& anchors, const std::set<std::string>& secret,
             ComPtr<Itf> (*from_java)(JNIEnv*, jobject), jobject (*to_java)(JNIEnv*, Itf*, bool),
             std::vector<HRESULT> (*call_every)(Itf*)) {
    SCOPED_TRACE(unit.java);
    ASSERT_EQ(env_->PushLocalFrame(64), 0);
    EXPECT_EQ(unit.member_count, count);
    for (const auto& [slot, java] : anchors) EXPECT_EQ(JavaAt(unit, slot - 1), java) << "slot " << slot;

    jobject rec = New((std::string("com/qvi/qvConfig/Rec") + unit.java).c_str());
    EXPECT_EQ(call_every(from_java(env_, rec).Get()), std::vector<HRESULT>(count, S_OK));
    EXPECT_EQ(RecordedJava(rec), JavaNames(unit));

    const ComPtr<Fake> fake = MakeComObject<Fake>();
    CallEveryNative(to_java(env_, fake.Get(), false), unit);
    EXPECT_EQ(RecordedCom(*fake), ComNames(unit, secret));
    env_->PopLocalFrame(nullptr);
  }

  // Member `index` (0 first) of the unit's own, by table order.
  static std::string JavaAt(const java_units::TJavaUnit& unit, std::size_t index) {
    return index < unit.member_count ? unit.members[index].java : "(none)";
  }

  // initIds on a copy of `unit` whose members `missing` (Java names) the class lacks: the message,
  // and which members got their ids.
  std::string InitIdsLacking(const java_units::TJavaUnit& unit, const std::set<std::string>& missing,
                             std::vector<bool>* taken) {
    std::vector<java_units::TMemberSpec> members(unit.members, unit.members + unit.member_count);
    for (java_units::TMemberSpec& m : members)
      if (missing.count(m.java)) m.signature = "(Lcom/qvi/jnitest/NoSuchClass;)V";
    std::vector<jmethodID> ids(members.size(), nullptr);
    java_units::TJavaUnit copy{unit.java,      unit.com, unit.iid, unit.registry_iid, members.data(),
                               members.size(), nullptr,  0,        ids.data(),        unit.order};
    jclass cls = Checked(env_->FindClass(copy.SlashName().c_str()));
    java_units::InitIds(env_, cls, copy);
    taken->clear();
    for (jmethodID id : ids) taken->push_back(id != nullptr);
    return TakeJavaFailure();
  }

  // The stub maker of a TFailureCase: a new `Fake`, which the maker keeps, and its stub.
  template <class Fake, class Itf>
  std::function<test::TFakeState*(jobject*)> StubOfNewFake(jobject (*to_java)(JNIEnv*, Itf*, bool)) {
    const ComPtr<Fake> fake = MakeComObject<Fake>();
    return [this, fake, to_java](jobject* stub) {
      *stub = to_java(env_, fake.Get(), false);
      return static_cast<test::TFakeState*>(fake.Get());
    };
  }

  JNIEnv* env_ = nullptr;
};

}  // namespace qv::test
