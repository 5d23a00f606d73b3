// The data-server unit against the real VM: every vtable entry of a server wrapper reaches its
// Java method and every native its vtable entry, counted by number; the natives whose Java names
// begin with underscores bind by their JNI names; failures both ways; the SQL-change tokens; the
// by-reference flags, texts and counts; doubles; VARIANT results; the kept script stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_streams.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "javabridge/core/java_variant.h"
#include "javabridge/core/java_wrapper.h"
#include "javabridge/core/java_wrapper_intf.h"
#include "platform/com/safearray.h"
#include "platform/com/stream.h"
#include "tests/javabridge/wrappers/generated_units.h"
#include "tests/javabridge/wrappers/qvconfig_test_numbered.h"
#include "tests/javabridge/wrappers/vtable_entries.h"

#ifndef QV_BRIDGE_LIBRARY
#error "QV_BRIDGE_LIBRARY names the report library"
#endif

namespace qv {
namespace {

using qvconfig::IQvColumnInfo;
using qvconfig::IQvColumnInfoCache;
using qvconfig::IQvDataSet;
using qvconfig::IQvDBServer;
using qvconfig::IQvUpdateList;

constexpr int kEntries = 245;  // IUnknown 3, IDispatch 4, own 238

// A recording server that also notes what reached it exactly where the recording cannot tell:
// doubles bit for bit, the raw by-reference flags, the objects it was handed.
class TServerProbe : public test::TFakeIDBServer {
public:
  HRESULT SqlDateString(double p1, BStr* result) override {
    doubles.push_back(p1);
    return TFakeIDBServer::SqlDateString(p1, result);
  }
  HRESULT SqlTimeString(double p1, BStr* result) override {
    doubles.push_back(p1);
    return TFakeIDBServer::SqlTimeString(p1, result);
  }
  HRESULT SqlDateTimeString(double p1, BStr* result) override {
    doubles.push_back(p1);
    return TFakeIDBServer::SqlDateTimeString(p1, result);
  }
  HRESULT MakeChange(std::int32_t p1, IQvUpdateList* p2, IQvColumnInfo* p3, IQvColumnInfoCache* p4, VARIANT_BOOL* p5,
                     VARIANT_BOOL* result) override {
    flags.push_back(*p5);
    return TFakeIDBServer::MakeChange(p1, p2, p3, p4, p5, result);
  }
  HRESULT SqlStringQueryStr(const BStr& p1, BStr* p2, std::int32_t p3, VARIANT_BOOL p4, std::int32_t p5,
                            VARIANT_BOOL* p6, BStr* result) override {
    flags.push_back(*p6);
    return TFakeIDBServer::SqlStringQueryStr(p1, p2, p3, p4, p5, p6, result);
  }
  HRESULT AppendPermissionSQL(qvconfig::IOvraStrings* p1, const BStr& p2, const BStr& p3, const BStr& p4,
                              VARIANT_BOOL* p5) override {
    flags.push_back(*p5);
    return TFakeIDBServer::AppendPermissionSQL(p1, p2, p3, p4, p5);
  }
  HRESULT RestoreSQL(IUnknown* p1) override {
    restored = ComPtr<IUnknown>(p1);
    return TFakeIDBServer::RestoreSQL(p1);
  }
  HRESULT CreateScriptOp(IUnknown* p1, std::int32_t p2, IQvDataSet* p3) override {
    script_stream = ComPtr<IUnknown>(p1);
    return TFakeIDBServer::CreateScriptOp(p1, p2, p3);
  }
  std::vector<double> doubles;
  std::vector<VARIANT_BOOL> flags;
  ComPtr<IUnknown> restored;
  ComPtr<IUnknown> script_stream;
};

class DBServerWrapper : public test::GeneratedUnits {
protected:
  jobject NewRec() { return New("com/qvi/qvConfig/RecIDBServer"); }
  void Throw(jobject rec, const char* text) {
    jvalue v;
    v.l = text ? StringToJava(env_, text) : nullptr;
    SetField(rec, "throwText", "Ljava/lang/String;", v);
  }
  void SetInterface(jobject rec, jobject value) {
    jvalue v;
    v.l = value;
    SetField(rec, "interfaceResult", "Ljava/lang/Object;", v);
  }
  void SetInt(jobject rec, jint value) { SetField(rec, "intResult", "I", jvalue{.i = value}); }
  void SetBool(jobject rec, bool value) {
    SetField(rec, "boolResult", "Z", jvalue{.z = static_cast<jboolean>(value ? JNI_TRUE : JNI_FALSE)});
  }
  void SetDouble(jobject rec, double value) { SetField(rec, "doubleResult", "D", jvalue{.d = value}); }
  void ClearCalls(jobject rec) {
    env_->CallVoidMethod(
        env_->GetObjectField(rec, env_->GetFieldID(env_->GetObjectClass(rec), "calls", "Ljava/util/List;")),
        env_->GetMethodID(env_->FindClass("java/util/List"), "clear", "()V"));
    Checked();
  }
  std::string Text(jobject value) {
    if (!value) return "(null)";
    return test::JavaText(env_, static_cast<jstring>(value));
  }
  jobjectArray Texts(const char* first) {
    return env_->NewObjectArray(1, env_->FindClass("java/lang/String"), first ? StringToJava(env_, first) : nullptr);
  }
  jbooleanArray Flag(bool value) {
    jbooleanArray box = env_->NewBooleanArray(1);
    const jboolean v = value ? JNI_TRUE : JNI_FALSE;
    env_->SetBooleanArrayRegion(box, 0, 1, &v);
    return box;
  }
  bool FlagOf(jbooleanArray box) {
    jboolean v = JNI_FALSE;
    env_->GetBooleanArrayRegion(box, 0, 1, &v);
    return v != JNI_FALSE;
  }
  jintArray Count(jint value) {
    jintArray box = env_->NewIntArray(1);
    env_->SetIntArrayRegion(box, 0, 1, &value);
    return box;
  }
  jint CountOf(jintArray box) {
    jint v = 0;
    env_->GetIntArrayRegion(box, 0, 1, &v);
    return v;
  }
  // Whether a wrapper still holds a Java object.
  static bool HasJava(IUnknown* wrapper) {
    ComPtr<IJavaWrapper> java;
    if (FAILED(wrapper->QueryInterface(IJavaWrapper::kIID, java.PutVoid()))) return false;
    VARIANT_BOOL has = VARIANT_FALSE;
    java->HasJavaObject(test::TestEnv(), &has);
    return has != VARIANT_FALSE;
  }
  // Collects until the weak wrapper `control` has lost its Java object (so a collection that could
  // have taken any unreachable object has run).
  void CollectUntilGone(IUnknown* control) {
    for (int i = 0; i < 50 && HasJava(control); ++i) CollectGarbage();
    EXPECT_FALSE(HasJava(control)) << "the collector did not run";
  }
  // A weak wrapper of a new Java object no one else holds.
  ComPtr<IDispatch> WeakControl() {
    jobject other = Empty("com/qvi/jni/COMIDispatch");
    const ComPtr<TJavaWrapper> weak = TJavaWrapper::CreateStdOle(IDispatch::kIID, other, env_);
    env_->DeleteLocalRef(other);
    return ComPtr<IDispatch>(static_cast<IDispatch*>(weak.Get()));
  }
};

TEST_F(DBServerWrapper, EveryEntryAndEveryNativeLandsOnItsMemberByNumber) {
  using java_units::kIDBServerUnit;
  ASSERT_EQ(kIDBServerUnit.member_count + 7, static_cast<std::size_t>(kEntries));

  // COM to Java: entries 7 to 244 of a wrapper, called by number, in order.
  jobject rec = NewRec();
  const ComPtr<IQvDBServer> server = IDBServerFromJava(env_, rec);
  ASSERT_TRUE(server);
  for (std::size_t i = 0; i < kIDBServerUnit.member_count; ++i) {
    SCOPED_TRACE(kIDBServerUnit.members[i].com);
    test::TEntryCall call;
    EXPECT_EQ(call.Call(server.Get(), 7 + static_cast<int>(i), kIDBServerUnit.members[i].signature), S_OK);
  }
  const std::vector<std::string> reached = RecordedJava(rec);
  EXPECT_EQ(reached, JavaNames(kIDBServerUnit));
  // The entries a COM caller knows the server by, counted apart from the table.
  for (const auto& [entry, method] : std::vector<std::pair<int, const char*>>{{7, "getValue"},
                                                                              {8, "setValue"},
                                                                              {23, "sqlResult"},
                                                                              {159, "makeChange"},
                                                                              {171, "sqlDateString"},
                                                                              {182, "getColumns"},
                                                                              {193, "getServerNow"},
                                                                              {198, "__Mark"},
                                                                              {208, "__Rollback"},
                                                                              {212, "changeSQL"},
                                                                              {213, "restoreSQL"},
                                                                              {227, "getRealRecordCount"},
                                                                              {244, "setOffsetRecords"}}) {
    ASSERT_LT(static_cast<std::size_t>(entry - 7), reached.size());
    EXPECT_EQ(reached[static_cast<std::size_t>(entry - 7)], method) << "entry " << entry;
  }

  // Java to COM: every native of a server stub, in table order, reaches the entry of its member.
  const ComPtr<test::TNumberedIDBServer> numbered = MakeComObject<test::TNumberedIDBServer>();
  jobject stub = IDBServerToJava(env_, numbered.Get(), true);
  numbered->reached.clear();
  CallEveryNative(stub, kIDBServerUnit);
  std::vector<int> entries;
  for (int n = 1; n <= 238; ++n) entries.push_back(6 + n);
  EXPECT_EQ(numbered->reached, entries);
  for (const auto& [method, signature, entry] : std::vector<std::tuple<const char*, const char*, int>>{
           {"getValue", "(Ljava/lang/Object;I)Ljava/lang/Object;", 7},
           {"getColumns", "()Lcom/qvi/qvConfig/IColumnInfo;", 182},
           {"__Mark", "(Lcom/qvi/qvConfig/IDatabase;Ljava/lang/String;)V", 198},
           {"__RollbackToMark", "(Lcom/qvi/qvConfig/IDatabase;Ljava/lang/String;)V", 199},
           {"__Commit", "(Lcom/qvi/qvConfig/IDatabase;)V", 206},
           {"__StartTransaction", "(Lcom/qvi/qvConfig/IDatabase;)V", 207},
           {"__Rollback", "(Lcom/qvi/qvConfig/IDatabase;)V", 208},
           {"setOffsetRecords", "(I)V", 244}}) {
    SCOPED_TRACE(method);
    numbered->reached.clear();
    CallWithZeros(stub, method, signature);
    EXPECT_EQ(TakeJavaFailure(), "");
    EXPECT_EQ(numbered->reached, std::vector<int>{entry});
  }
  ReleaseComHandle(env_->GetIntField(stub, StubIds().intf));
  env_->SetIntField(stub, StubIds().intf, 0);

  // By name both ways with the recording fakes, and the class's exports: six fixed and one a member.
  Sweep<test::TFakeIDBServer>(kIDBServerUnit, 238, {{1, "getValue"}, {170, "sqlStringQueryStr"}, {176, "getColumns"}},
                              {}, &IDBServerFromJava, &IDBServerToJava, &test::CallEveryIDBServerMember);
  std::size_t exports = 0;
  for (const java_units::TNativeClass& cls : java_units::QvConfigNativeClasses())
    if (std::string(cls.name) == "com.qvi.qvConfig.IDBServer") exports = cls.count;
  EXPECT_EQ(exports, 244u);
}

// The VM binds a native it was not told of by the JNI short name of its method in the libraries
// of the class's loader. With the registrations dropped and the report library loaded, every
// member native of the class, the five whose names begin with underscores among them, must reach
// that library's own export: its bridge copy, whose classes are not set up, answers a COMException
// of its own, where a wrong export name would be an UnsatisfiedLinkError.
TEST_F(DBServerWrapper, EveryNativeBindsByItsJniNameInTheReportLibrary) {
  jclass loader = env_->FindClass("com/qvi/jnitest/LibraryLoader");
  ASSERT_NE(loader, nullptr);
  env_->CallStaticVoidMethod(loader, env_->GetStaticMethodID(loader, "load", "(Ljava/lang/String;)V"),
                             StringToJava(env_, QV_BRIDGE_LIBRARY));
  ASSERT_EQ(TakeJavaFailure(), "");
  jclass server_class = env_->FindClass("com/qvi/qvConfig/IDBServer");
  jobject nothing = Empty("com/qvi/qvConfig/IDBServer");
  ASSERT_EQ(env_->UnregisterNatives(server_class), JNI_OK);
  jclass unsatisfied = env_->FindClass("java/lang/UnsatisfiedLinkError");
  jclass com_exception = env_->FindClass("com/qvi/jni/COMException");
  const java_units::TJavaUnit& unit = java_units::kIDBServerUnit;
  std::size_t underscored = 0;
  for (std::size_t i = 0; i < unit.member_count; ++i) {
    SCOPED_TRACE(unit.members[i].java);
    ASSERT_EQ(env_->PushLocalFrame(16), 0);
    CallWithZeros(nothing, unit.members[i].java, unit.members[i].signature);
    jthrowable thrown = env_->ExceptionOccurred();
    env_->ExceptionClear();
    ASSERT_NE(thrown, nullptr);
    EXPECT_FALSE(env_->IsInstanceOf(thrown, unsatisfied));
    EXPECT_TRUE(env_->IsInstanceOf(thrown, com_exception));
    env_->PopLocalFrame(nullptr);
    if (std::strncmp(unit.members[i].java, "__", 2) == 0) ++underscored;
  }
  EXPECT_EQ(underscored, 5u);

  // This process's natives again, for what follows in the process.
  for (const java_units::TNativeClass& cls : java_units::QvConfigNativeClasses()) {
    if (std::string(cls.name) != "com.qvi.qvConfig.IDBServer") continue;
    std::vector<JNINativeMethod> methods;
    for (std::size_t i = 0; i < cls.count; ++i)
      methods.push_back({const_cast<char*>(cls.natives[i].name), const_cast<char*>(cls.natives[i].signature),
                         cls.natives[i].function});
    EXPECT_EQ(env_->RegisterNatives(server_class, methods.data(), static_cast<jint>(methods.size())), JNI_OK);
  }
  CallWithZeros(nothing, "__Mark", "(Lcom/qvi/qvConfig/IDatabase;Ljava/lang/String;)V");
  EXPECT_EQ(TakeJavaFailure(), "calling abstract IQvDBServer.__Mark");
}

TEST_F(DBServerWrapper, FailuresCrossBothWaysAndStubsOfNothingSaySo) {
  // A throwing Java method leaves the out value empty.
  ExpectFailuresCrossBothWays({{"IDBServer", StubOfNewFake<test::TFakeIDBServer>(&IDBServerToJava),
                                [&](jobject rec) {
                                  BStr text("kept");
                                  const HRESULT hr = IDBServerFromJava(env_, rec)->get_DatabaseName(&text);
                                  EXPECT_EQ(text.str(), "");
                                  return hr;
                                },
                                "getRecordCount", "()I"}},
                              "server gone", static_cast<HRESULT>(0x80070057));

  // Java to COM: the member's description without the trailing full stop and blanks (the
  // database units' rule).
  class TFailingServer : public test::TFakeIDBServer {
  public:
    HRESULT get_DatabaseName(BStr* result) override {
      calls.push_back("get_DatabaseName");
      *result = BStr();
      return fail == S_OK ? S_OK : SetComError(fail, "server", "Database is offline.  ");
    }
  };
  const ComPtr<TFailingServer> fake = MakeComObject<TFailingServer>();
  fake->fail = static_cast<HRESULT>(0x80004005);
  jobject stub = IDBServerToJava(env_, fake.Get(), false);
  CallWithZeros(stub, "getDatabaseName", "()Ljava/lang/String;");
  HRESULT hr = S_OK;
  EXPECT_EQ(TakeJavaFailure(&hr), "Database is offline");
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80004005));

  // A stub standing for no server: every native says which member it could not call.
  SweepStubsOfNothing({{"com.qvi.qvConfig.IDBServer", {"IQvDBServer", 238}}},
                      {{"IDBServer.getValue", "calling abstract IQvDBServer.Value"},
                       {"IDBServer.setValue", "calling abstract IQvDBServer.Value"},
                       {"IDBServer.removeRowProblemsRecord", "calling abstract IQvDBServer.RemoveRowProblemsRecord"},
                       {"IDBServer.getRecordOptional", "calling abstract IQvDBServer.RecordOptional"},
                       {"IDBServer.setRecordOptional", "calling abstract IQvDBServer.RecordOptional"},
                       {"IDBServer.open", "calling abstract IQvDBServer.Open"},
                       {"IDBServer.getColumns", "calling abstract IQvDBServer.columns"},
                       {"IDBServer.makeChange", "calling abstract IQvDBServer.MakeChange"},
                       {"IDBServer.__Mark", "calling abstract IQvDBServer.__Mark"},
                       {"IDBServer.getOldValue", "calling abstract IQvDBServer.OldValue"},
                       {"IDBServer.setOldValue", "calling abstract IQvDBServer.OldValue"}});

  // A Java object of another class is no server.
  ExpectFailure([&] { IDBServerFromJava(env_, New("com/qvi/qvConfig/RecIDatabase")); },
                "Java class must be subclass of com.qvi.qvConfig.IDBServer");
}

TEST_F(DBServerWrapper, InitIdsStopsAtTheFirstMethodTheClassLacks) {
  const java_units::TJavaUnit& unit = java_units::kIDBServerUnit;
  std::vector<bool> taken;
  EXPECT_EQ(InitIdsLacking(unit, {"makeChange", "getColumns"}, &taken), "Invalid signature IDBServer.makeChange");
  ASSERT_EQ(taken.size(), 238u);
  for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i < 152) << unit.members[i].java;
  EXPECT_EQ(InitIdsLacking(unit, {"getValue"}, &taken), "Invalid signature IDBServer.getValue");
  EXPECT_EQ(std::count(taken.begin(), taken.end(), true), 0);
  EXPECT_EQ(InitIdsLacking(unit, {"__Commit"}, &taken), "Invalid signature IDBServer.__Commit");
}

TEST_F(DBServerWrapper, ChangeSqlTokensComeBackAsTheObjectsTheyStandFor) {
  jclass token_server = env_->FindClass("com/qvi/jnitest/TokenServer");
  jobject java = New("com/qvi/jnitest/TokenServer");
  const ComPtr<IQvDBServer> server = IDBServerFromJava(env_, java);
  jfieldID restored = env_->GetFieldID(token_server, "restored", "Lcom/qvi/jni/COMIUnknown;");

  // A Java token: the COM caller's token holds it, across a collection that the Java side would
  // not have survived on its own, and hands the same object back to restoreSQL.
  jclass weak_class = env_->FindClass("java/lang/ref/WeakReference");
  jmethodID weak_get = env_->GetMethodID(weak_class, "get", "()Ljava/lang/Object;");
  ComPtr<IUnknown> token;
  jobject weak_token = nullptr;
  {
    jobject java_token = Empty("com/qvi/jni/COMIUnknown");
    weak_token =
        env_->NewObject(weak_class, env_->GetMethodID(weak_class, "<init>", "(Ljava/lang/Object;)V"), java_token);
    SetInterface(java, java_token);
    EXPECT_EQ(server->ChangeSQL(BStr("select 1"), token.Put()), S_OK);
    SetInterface(java, nullptr);
    env_->DeleteLocalRef(java_token);
  }
  ASSERT_TRUE(token);
  const ComPtr<IDispatch> control = WeakControl();
  CollectUntilGone(control.Get());
  EXPECT_EQ(server->RestoreSQL(token.Get()), S_OK);
  jobject alive = Checked(env_->CallObjectMethod(weak_token, weak_get));
  ASSERT_NE(alive, nullptr);
  jobject handed = env_->GetObjectField(java, restored);
  EXPECT_TRUE(env_->IsSameObject(handed, alive));
  env_->DeleteLocalRef(handed);
  EXPECT_EQ(Calls(java), "[changeSQL('select 1'), restoreSQL(COMIUnknown)]");
  // Once COM lets go of the token, so does the bridge.
  env_->DeleteLocalRef(alive);
  env_->SetObjectField(java, restored, nullptr);
  token = nullptr;
  for (int i = 0; i < 50; ++i) {
    CollectGarbage();
    jobject still = Checked(env_->CallObjectMethod(weak_token, weak_get));
    if (!still) break;
    env_->DeleteLocalRef(still);
  }
  EXPECT_EQ(Checked(env_->CallObjectMethod(weak_token, weak_get)), nullptr);

  // Null is nil both ways; a stub's token is the COM object it stands for.
  ComPtr<IUnknown> nil_token;
  EXPECT_EQ(server->ChangeSQL(BStr("select 2"), nil_token.Put()), S_OK);
  EXPECT_FALSE(nil_token);
  EXPECT_EQ(server->RestoreSQL(nullptr), S_OK);
  EXPECT_EQ(env_->GetObjectField(java, restored), nullptr);
  const ComPtr<test::TFakeIDataSet> state = MakeComObject<test::TFakeIDataSet>();
  IUnknown* const state_identity = IdentityOf(static_cast<IDispatch*>(state.Get())).Get();
  SetInterface(java, UnknownToJava(env_, state_identity, false));
  ComPtr<IUnknown> stub_token;
  EXPECT_EQ(server->ChangeSQL(BStr("select 3"), stub_token.Put()), S_OK);
  EXPECT_EQ(IdentityOf(stub_token.Get()).Get(), state_identity);

  // Java to COM: a COM token reaches Java as a stub that restoreSQL turns back into it; nil is null.
  const ComPtr<TServerProbe> probe = MakeComObject<TServerProbe>();
  jobject stub = IDBServerToJava(env_, probe.Get(), false);
  jmethodID change = Method(stub, "changeSQL", "(Ljava/lang/String;)Lcom/qvi/jni/COMIUnknown;");
  jmethodID restore = Method(stub, "restoreSQL", "(Lcom/qvi/jni/COMIUnknown;)V");
  EXPECT_EQ(Checked(env_->CallObjectMethod(stub, change, static_cast<jobject>(nullptr))), nullptr);
  EXPECT_EQ(TakeJavaFailure(), "");
  probe->object_result = ComPtr<IUnknown>(state_identity);
  jobject com_token = Checked(env_->CallObjectMethod(stub, change, StringToJava(env_, "select 4")));
  ASSERT_NE(com_token, nullptr);
  env_->CallVoidMethod(stub, restore, com_token);
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(IdentityOf(probe->restored.Get()).Get(), state_identity);
  env_->CallVoidMethod(stub, restore, static_cast<jobject>(nullptr));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_FALSE(probe->restored);
  // A Java token handed to COM is held until COM lets go, and reaches Java again as itself.
  jobject java_token = Empty("com/qvi/jni/COMIUnknown");
  env_->CallVoidMethod(stub, restore, java_token);
  EXPECT_EQ(TakeJavaFailure(), "");
  ASSERT_TRUE(probe->restored);
  EXPECT_TRUE(HasJava(probe->restored.Get()));
  EXPECT_TRUE(env_->IsSameObject(UnknownToJava(env_, probe->restored.Get(), false), java_token));
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"ChangeSQL()", "ChangeSQL(select 4)", "RestoreSQL(object)",
                                                    "RestoreSQL(null)", "RestoreSQL(object)"}));
}

TEST_F(DBServerWrapper, ByReferenceValuesCrossBothWaysAndOnlyAfterANormalReturn) {
  // COM to Java: Java sees the caller's values and its own come back; when it throws, the caller
  // keeps what it passed.
  jobject rec = NewRec();
  const ComPtr<IQvDBServer> server = IDBServerFromJava(env_, rec);
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "Java throws" : "Java returns");
    Throw(rec, throws ? "no change" : nullptr);
    for (const bool stored : {false, true}) {
      ClearCalls(rec);
      SetBool(rec, stored);
      SetInt(rec, -7);
      SetObject(rec, "textResult", stored ? StringToJava(env_, "NAME like ?") : nullptr);
      const HRESULT expected = throws ? E_UNEXPECTED : S_OK;
      const VARIANT_BOOL flag_after = throws ? VARIANT_TRUE : (stored ? VARIANT_TRUE : VARIANT_FALSE);
      const std::string text_after = throws ? "O'Brien" : (stored ? "NAME like ?" : "");

      VARIANT_BOOL flag = VARIANT_TRUE, changed = VARIANT_FALSE;
      EXPECT_EQ(server->MakeChange(4, nullptr, nullptr, nullptr, &flag, &changed), expected);
      EXPECT_EQ(flag, flag_after);

      BStr text("O'Brien"), result;
      flag = VARIANT_TRUE;
      EXPECT_EQ(server->SqlStringQueryStr(BStr("NAME"), &text, -1, VARIANT_TRUE, 2, &flag, &result), expected);
      EXPECT_EQ(text.str(), text_after);
      EXPECT_EQ(flag, flag_after);

      text = BStr("O'Brien");
      EXPECT_EQ(server->SqlNullQuery(VARIANT_FALSE, &text, 3, &result), expected);
      EXPECT_EQ(text.str(), text_after);

      flag = VARIANT_TRUE;
      EXPECT_EQ(server->AppendPermissionSQL(nullptr, BStr("T"), BStr(""), BStr("K"), &flag), expected);
      EXPECT_EQ(flag, flag_after);

      std::int32_t a = 10, b = 20, c = 30;
      EXPECT_EQ(server->GetRealRecordCount(&a, &b, &c, &changed), expected);
      EXPECT_EQ(std::vector<std::int32_t>({a, b, c}),
                throws ? std::vector<std::int32_t>({10, 20, 30}) : std::vector<std::int32_t>({-7, -7, -7}));

      EXPECT_EQ(Calls(rec),
                "[makeChange(4, null, null, null, [true]), "
                "sqlStringQueryStr('NAME', ['O'Brien'], -1, true, 2, [true]), "
                "sqlNullQuery(false, ['O'Brien'], 3), appendPermissionSQL(null, 'T', '', 'K', [true]), "
                "getRealRecordCount([10], [20], [30])]");
    }
  }
  Throw(rec, nullptr);
  // A nil by-reference pointer is refused before Java is called.
  ClearCalls(rec);
  VARIANT_BOOL changed = VARIANT_FALSE;
  EXPECT_EQ(server->MakeChange(4, nullptr, nullptr, nullptr, nullptr, &changed), E_POINTER);
  BStr result;
  EXPECT_EQ(server->SqlNullQuery(VARIANT_FALSE, nullptr, 3, &result), E_POINTER);
  EXPECT_EQ(Calls(rec), "[]");

  // Java to COM: COM reads element 0 (a null text as the empty text, true as -1) and its values
  // come back after success (an empty text as "", not null); after a failure, or a refused box,
  // every array keeps what it held.
  const ComPtr<TServerProbe> probe = MakeComObject<TServerProbe>();
  jobject stub = IDBServerToJava(env_, probe.Get(), false);
  const jobject null = nullptr;
  jmethodID make_change = Method(stub, "makeChange",
                                 "(ILcom/qvi/qvConfig/IUpdateList;Lcom/qvi/qvConfig/IColumnInfo;"
                                 "Lcom/qvi/qvConfig/IColumnInfoCache;[Z)Z");
  jmethodID query_str =
      Method(stub, "sqlStringQueryStr", "(Ljava/lang/String;[Ljava/lang/String;IZI[Z)Ljava/lang/String;");
  jmethodID null_query = Method(stub, "sqlNullQuery", "(Z[Ljava/lang/String;I)Ljava/lang/String;");
  jmethodID permission =
      Method(stub, "appendPermissionSQL",
             "(Lcom/qvi/qvConfig/IOvraStrings;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[Z)V");
  jmethodID real_count = Method(stub, "getRealRecordCount", "([I[I[I)Z");
  for (const HRESULT fail : {S_OK, E_ACCESSDENIED}) {
    SCOPED_TRACE(fail == S_OK ? "COM succeeds" : "COM fails");
    probe->fail = fail;
    probe->calls.clear();
    probe->flags.clear();
    probe->bool_result = VARIANT_FALSE;
    probe->long_result = -3;
    probe->text_result = BStr();
    const bool done = fail == S_OK;

    jbooleanArray flag = Flag(true);
    const jboolean answer = Checked(env_->CallBooleanMethod(stub, make_change, 4, null, null, null, flag));
    EXPECT_EQ(TakeJavaFailure(), done ? "" : "fake failure");
    EXPECT_EQ(answer, JNI_FALSE);
    EXPECT_EQ(FlagOf(flag), !done);

    jobjectArray texts = Texts(nullptr);
    jbooleanArray flag2 = Flag(true);
    env_->DeleteLocalRef(
        Checked(env_->CallObjectMethod(stub, query_str, StringToJava(env_, "NAME"), texts, -1, JNI_TRUE, 2, flag2)));
    EXPECT_EQ(TakeJavaFailure(), done ? "" : "fake failure");
    EXPECT_EQ(Text(env_->GetObjectArrayElement(texts, 0)), done ? "" : "(null)");
    EXPECT_EQ(FlagOf(flag2), !done);

    probe->text_result = BStr("is null");
    jobjectArray texts2 = Texts("held");
    env_->DeleteLocalRef(Checked(env_->CallObjectMethod(stub, null_query, JNI_TRUE, texts2, 3)));
    EXPECT_EQ(TakeJavaFailure(), done ? "" : "fake failure");
    EXPECT_EQ(Text(env_->GetObjectArrayElement(texts2, 0)), done ? "is null" : "held");

    jbooleanArray flag3 = Flag(true);
    env_->CallVoidMethod(stub, permission, null, StringToJava(env_, "T"), null, StringToJava(env_, "K"), flag3);
    EXPECT_EQ(TakeJavaFailure(), done ? "" : "fake failure");
    EXPECT_EQ(FlagOf(flag3), !done);

    jintArray a = Count(10), b = Count(20), c = Count(30);
    Checked(env_->CallBooleanMethod(stub, real_count, a, b, c));
    EXPECT_EQ(TakeJavaFailure(), done ? "" : "fake failure");
    EXPECT_EQ(std::vector<jint>({CountOf(a), CountOf(b), CountOf(c)}),
              done ? std::vector<jint>({-3, -3, -3}) : std::vector<jint>({10, 20, 30}));

    EXPECT_EQ(probe->flags, (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE}));
    EXPECT_EQ(probe->calls,
              (std::vector<std::string>{"MakeChange(4, null, null, null, true)",
                                        "SqlStringQueryStr(NAME, , -1, true, 2, true)", "SqlNullQuery(true, held, 3)",
                                        "AppendPermissionSQL(null, T, , K, true)", "GetRealRecordCount(10, 20, 30)"}));
  }
  probe->fail = S_OK;
  // A null or empty box is refused before COM; the other boxes keep what they held.
  probe->calls.clear();
  jintArray a = Count(10), c = Count(30);
  Checked(env_->CallBooleanMethod(stub, real_count, a, null, c));
  HRESULT hr = S_OK;
  EXPECT_EQ(TakeJavaFailure(&hr), "The by-reference array is null");
  EXPECT_EQ(hr, E_POINTER);
  Checked(env_->CallBooleanMethod(stub, real_count, a, env_->NewIntArray(0), c));
  EXPECT_EQ(TakeJavaFailure(&hr), "The by-reference array holds no element");
  EXPECT_EQ(hr, E_FAIL);
  env_->DeleteLocalRef(Checked(env_->CallObjectMethod(
      stub, null_query, JNI_TRUE, env_->NewObjectArray(0, env_->FindClass("java/lang/String"), nullptr), 3)));
  EXPECT_EQ(TakeJavaFailure(), "The by-reference array holds no element");
  EXPECT_EQ(std::vector<jint>({CountOf(a), CountOf(c)}), std::vector<jint>({10, 30}));
  EXPECT_TRUE(probe->calls.empty());
}

TEST_F(DBServerWrapper, DoublesAndLongsPassUnchanged) {
  const double values[] = {46022.7512345678901, -0.0, 1e-310, -2.5, std::numeric_limits<double>::max()};
  // COM to Java: the date helpers hand Java the caller's number; ServerNow gives Java's.
  jobject rec = NewRec();
  const ComPtr<IQvDBServer> server = IDBServerFromJava(env_, rec);
  jclass double_class = env_->FindClass("java/lang/Double");
  jmethodID to_bits = env_->GetStaticMethodID(double_class, "doubleToRawLongBits", "(D)J");
  for (const double value : values) {
    SCOPED_TRACE(value);
    SetDouble(rec, value);
    double now = 0;
    EXPECT_EQ(server->get_ServerNow(&now), S_OK);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(now), std::bit_cast<std::uint64_t>(value));
    BStr text;
    ClearCalls(rec);
    EXPECT_EQ(server->SqlDateString(value, &text), S_OK);
    EXPECT_EQ(server->SqlTimeString(value, &text), S_OK);
    EXPECT_EQ(server->SqlDateTimeString(value, &text), S_OK);
    // The recording names each number as Java's own text of it, which tells every double apart.
    const std::string java_text = Text(Checked(env_->CallStaticObjectMethod(
        double_class, env_->GetStaticMethodID(double_class, "toString", "(D)Ljava/lang/String;"), value)));
    EXPECT_EQ(Calls(rec), "[sqlDateString(" + java_text + "), sqlTimeString(" + java_text + "), sqlDateTimeString(" +
                              java_text + ")]");
  }

  // Java to COM: the same numbers bit for bit; 7 is a mode like any other; negative LONGs as they are.
  const ComPtr<TServerProbe> probe = MakeComObject<TServerProbe>();
  jobject stub = IDBServerToJava(env_, probe.Get(), false);
  for (const double value : values) {
    SCOPED_TRACE(value);
    probe->double_result = value;
    probe->doubles.clear();
    const jdouble now = Checked(env_->CallDoubleMethod(stub, Method(stub, "getServerNow", "()D")));
    EXPECT_EQ(TakeJavaFailure(), "");
    EXPECT_EQ(Checked(env_->CallStaticLongMethod(double_class, to_bits, now)),
              Checked(env_->CallStaticLongMethod(double_class, to_bits, value)));
    for (const char* helper : {"sqlDateString", "sqlTimeString", "sqlDateTimeString"})
      env_->DeleteLocalRef(Checked(env_->CallObjectMethod(stub, Method(stub, helper, "(D)Ljava/lang/String;"), value)));
    EXPECT_EQ(TakeJavaFailure(), "");
    ASSERT_EQ(probe->doubles.size(), 3u);
    for (const double seen : probe->doubles)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(seen), std::bit_cast<std::uint64_t>(value));
  }
  probe->calls.clear();
  env_->CallVoidMethod(stub, Method(stub, "setMode", "(I)V"), 7);
  Checked();
  env_->CallVoidMethod(stub, Method(stub, "releaseCell", "(IIZZZI)V"), -1, -2, JNI_TRUE, JNI_FALSE, JNI_TRUE,
                       -2147483647 - 1);
  Checked();
  env_->CallVoidMethod(stub, Method(stub, "setRecordStatus", "(II)V"), -5, -6);
  Checked();
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(probe->calls,
            (std::vector<std::string>{"set_Mode(7)", "ReleaseCell(-1, -2, true, false, true, -2.14748e+09)",
                                      "set_RecordStatus(-5, -6)"}));
  ClearCalls(rec);
  EXPECT_EQ(server->put_Mode(7), S_OK);
  EXPECT_EQ(server->ReleaseCell(-1, -2, VARIANT_TRUE, 1, VARIANT_FALSE, std::numeric_limits<std::int32_t>::min()),
            S_OK);
  EXPECT_EQ(Calls(rec), "[setMode(7), releaseCell(-1, -2, true, true, false, -2147483648)]");
}

TEST_F(DBServerWrapper, VariantResultsStartEmptyAndSqlResultsKeepTheirShape) {
  // A server wrapper whose Java object is gone fails before Java, leaving its VARIANT results empty.
  ComPtr<IQvDBServer> gone;
  {
    jobject java = NewRec();
    const ComPtr<TWrapIDBServer> weak = TWrapIDBServer::Create(IQvDBServer::kIID, java, env_);
    gone = ComPtr<IQvDBServer>(static_cast<IQvDBServer*>(weak.Get()));
    env_->DeleteLocalRef(java);
  }
  CollectUntilGone(gone.Get());
  Variant value(BStr("before"));
  EXPECT_TRUE(FAILED(gone->DropAllConstraints(BStr("MATTERS"), &value)));
  EXPECT_EQ(ErrorText(), "JavaObject is null");
  EXPECT_EQ(value.vt(), VT_EMPTY);
  value = Variant(3);
  EXPECT_TRUE(FAILED(gone->get_OldValue(Variant(BStr("NAME")), 2, &value)));
  EXPECT_EQ(ErrorText(), "JavaObject is null");
  EXPECT_EQ(value.vt(), VT_EMPTY);

  // Java to COM: a two-dimensional result is an Object[][] of rows; three dimensions are refused.
  const ComPtr<test::TFakeIDBServer> fake = MakeComObject<test::TFakeIDBServer>();
  jobject stub = IDBServerToJava(env_, fake.Get(), false);
  jmethodID sql_result = Method(stub, "sqlResult", "(Ljava/lang/String;)Ljava/lang/Object;");
  std::unique_ptr<SafeArray> table = SafeArray::Create(VT_VARIANT, {SAFEARRAYBOUND{3, 0}, SAFEARRAYBOUND{2, 0}});
  for (LONG row = 0; row < 3; ++row) {
    table->Put({row, 0}, Variant(static_cast<std::int32_t>(row)));
    table->Put({row, 1}, Variant(BStr(("row " + std::to_string(row)).c_str())));
  }
  fake->variant_result = Variant::FromArray(std::move(table));
  auto rows =
      static_cast<jobjectArray>(Checked(env_->CallObjectMethod(stub, sql_result, StringToJava(env_, "select"))));
  EXPECT_EQ(TakeJavaFailure(), "");
  ASSERT_TRUE(rows);
  EXPECT_TRUE(env_->IsInstanceOf(rows, env_->FindClass("[[Ljava/lang/Object;")));
  ASSERT_EQ(env_->GetArrayLength(rows), 3);
  auto last = static_cast<jobjectArray>(env_->GetObjectArrayElement(rows, 2));
  ASSERT_EQ(env_->GetArrayLength(last), 2);
  Variant cell;
  VariantFromJava(env_, cell, env_->GetObjectArrayElement(last, 1));
  EXPECT_EQ(std::string(cell.bstrVal().view()), "row 2");
  fake->variant_result = Variant::FromArray(
      SafeArray::Create(VT_VARIANT, {SAFEARRAYBOUND{2, 0}, SAFEARRAYBOUND{2, 0}, SAFEARRAYBOUND{2, 0}}));
  jclass com_exception = env_->FindClass("com/qvi/jni/COMException");
  for (const char* method : {"sqlResult", "sqlList", "sqlValue", "getConstraints", "getPrimaryKey"}) {
    SCOPED_TRACE(method);
    jmethodID id = Method(stub, method, "(Ljava/lang/String;)Ljava/lang/Object;");
    EXPECT_EQ(Checked(env_->CallObjectMethod(stub, id, StringToJava(env_, "select"))), nullptr);
    jthrowable thrown = env_->ExceptionOccurred();
    ASSERT_NE(thrown, nullptr);
    env_->ExceptionClear();
    EXPECT_TRUE(env_->IsInstanceOf(thrown, com_exception));
    env_->Throw(thrown);
    EXPECT_EQ(TakeJavaFailure(), "Only one and two dimensional arrays are supported");
  }

  // COM to Java: a Java table of rows is a two-dimensional VARIANT array for the COM caller.
  jobject rec = NewRec();
  const ComPtr<IQvDBServer> server = IDBServerFromJava(env_, rec);
  {
    std::unique_ptr<SafeArray> rows_in = SafeArray::Create(VT_VARIANT, {SAFEARRAYBOUND{2, 0}, SAFEARRAYBOUND{3, 0}});
    rows_in->Put({1, 2}, Variant(BStr("last")));
    SetObject(rec, "objectResult", VariantToJava(env_, Variant::FromArray(std::move(rows_in))));
  }
  Variant got;
  EXPECT_EQ(server->SqlResult(BStr("select"), &got), S_OK);
  ASSERT_TRUE(got.vt() & VT_ARRAY);
  ASSERT_EQ(got.parray()->Dims(), 2u);
  EXPECT_EQ(got.parray()->Bound(1).cElements, 2u);
  EXPECT_EQ(got.parray()->Bound(2).cElements, 3u);
  EXPECT_EQ(std::string(got.parray()->Get({1, 2}).bstrVal().view()), "last");
}

TEST_F(DBServerWrapper, AScriptStreamFromJavaIsHeldUntilComLetsGo) {
  ComPtr<IStream> memory;
  ASSERT_EQ(CreateMemoryStream({}, memory.Put()), S_OK);
  const ComPtr<TServerProbe> probe = MakeComObject<TServerProbe>();
  jobject stub = IDBServerToJava(env_, probe.Get(), false);
  jmethodID create = Method(stub, "createScriptOp", "(Lcom/qvi/jni/IStream;ILcom/qvi/qvConfig/IDataSet;)V");

  // A Java stream: the stream COM keeps still writes into it after Java dropped it and the
  // collector ran.
  {
    jobject java_stream = New("com/qvi/jnitest/JavaStream");
    env_->CallVoidMethod(stub, create, java_stream, -4, static_cast<jobject>(nullptr));
    EXPECT_EQ(TakeJavaFailure(), "");
    env_->DeleteLocalRef(java_stream);
  }
  ASSERT_TRUE(probe->script_stream);
  const ComPtr<IDispatch> control = WeakControl();
  CollectUntilGone(control.Get());
  ComPtr<IStream> kept;
  ASSERT_EQ(probe->script_stream->QueryInterface(IStream::kIID, kept.PutVoid()), S_OK);
  ULONG written = 0;
  EXPECT_EQ(kept->Write("op", 2, &written), S_OK);
  EXPECT_EQ(written, 2u);

  // A stub gives the COM stream behind it; null nil.
  env_->CallVoidMethod(stub, create, IStreamToJava(env_, memory.Get()), 1, static_cast<jobject>(nullptr));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(IdentityOf(probe->script_stream.Get()).Get(), IdentityOf(memory.Get()).Get());
  env_->CallVoidMethod(stub, create, static_cast<jobject>(nullptr), 1, static_cast<jobject>(nullptr));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_FALSE(probe->script_stream);
  EXPECT_EQ(probe->calls,
            (std::vector<std::string>{"CreateScriptOp(object, -4, null)", "CreateScriptOp(object, 1, null)",
                                      "CreateScriptOp(null, 1, null)"}));

  // COM to Java: a stream reaches Java as a stream stub, nil as null.
  jobject rec = NewRec();
  const ComPtr<IQvDBServer> server = IDBServerFromJava(env_, rec);
  EXPECT_EQ(server->CreateScriptOp(memory.Get(), 5, nullptr), S_OK);
  EXPECT_EQ(server->CreateScriptOp(nullptr, 5, nullptr), S_OK);
  EXPECT_EQ(Calls(rec), "[createScriptOp(IStream, 5, null), createScriptOp(null, 5, null)]");
}

TEST_F(DBServerWrapper, InterfaceValuesAreTheirOwnObjectsNilOrWrappers) {
  using qvconfig::IOvraStrings;
  // COM to Java: the SQL list Java answers is the COM list behind a stub, a new wrapper of a Java
  // list, nil for null, and refused when the stub's object is no list.
  jobject rec = NewRec();
  const ComPtr<IQvDBServer> server = IDBServerFromJava(env_, rec);
  const ComPtr<test::TFakeIOvraStrings> list = MakeComObject<test::TFakeIOvraStrings>();
  IUnknown* const list_identity = IdentityOf(static_cast<IDispatch*>(list.Get())).Get();
  SetInterface(rec, IOvraStringsToJava(env_, list.Get(), false));
  ComPtr<IOvraStrings> got;
  EXPECT_EQ(server->get_SQL(got.Put()), S_OK);
  EXPECT_EQ(IdentityOf(got.Get()).Get(), list_identity);
  jobject java_list = New("com/qvi/qvConfig/RecIOvraStrings");
  SetInterface(rec, java_list);
  EXPECT_EQ(server->get_SQL(got.Put()), S_OK);
  ASSERT_TRUE(got);
  EXPECT_TRUE(env_->IsSameObject(IOvraStringsToJava(env_, got.Get(), false), java_list));
  // A list that wraps a Java list reaches Java as that list, a COM list as a new stub, nil as null.
  ClearCalls(rec);
  EXPECT_EQ(server->put_Criteria(got.Get()), S_OK);
  EXPECT_EQ(server->put_Criteria(list.Get()), S_OK);
  EXPECT_EQ(server->put_Criteria(nullptr), S_OK);
  EXPECT_EQ(Calls(rec), "[setCriteria(RecIOvraStrings), setCriteria(IOvraStrings), setCriteria(null)]");
  SetInterface(rec, nullptr);
  EXPECT_EQ(server->get_SQL(got.Put()), S_OK);
  EXPECT_FALSE(got);
  const ComPtr<test::TFakeIDataSet> data_set = MakeComObject<test::TFakeIDataSet>();
  jobject not_a_list = Empty("com/qvi/qvConfig/IOvraStrings");
  SetStubHandle(env_, not_a_list, MakeComHandle(static_cast<IDispatch*>(data_set.Get())));
  SetInterface(rec, not_a_list);
  EXPECT_EQ(server->get_SQL(got.Put()), E_NOINTERFACE);
  EXPECT_EQ(ErrorText(), "Interface not supported");
  EXPECT_FALSE(got);

  // Java to COM: null arguments are nil, a nil result is null.
  const ComPtr<test::TFakeIDBServer> fake = MakeComObject<test::TFakeIDBServer>();
  jobject stub = IDBServerToJava(env_, fake.Get(), false);
  const jobject null = nullptr;
  env_->CallVoidMethod(stub, Method(stub, "setSQL", "(Lcom/qvi/qvConfig/IOvraStrings;)V"), null);
  Checked();
  env_->CallVoidMethod(stub, Method(stub, "dropTables", "(Lcom/qvi/qvConfig/IOvraStrings;)V"), null);
  Checked();
  Checked(env_->CallBooleanMethod(stub, Method(stub, "applySearchCriteria", "(Lcom/qvi/qvConfig/IColumnInfo;IIZ)Z"),
                                  null, 0, 0, JNI_FALSE));
  EXPECT_EQ(Checked(env_->CallObjectMethod(stub, Method(stub, "getOnFindCode", "()Lcom/qvi/qvConfig/IOvraProc;"))),
            nullptr);
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"set_SQL(null)", "DropTables(null)",
                                                   "ApplySearchCriteria(null, 0, 0, false)", "get_OnFindCode()"}));
}

}  // namespace
}  // namespace qv
