// The data-set unit against the real VM: every entry of a data-set wrapper and every native lands
// on its member; the put-before-get pair of AllowRealRecordCount; failures both ways; the boxes of
// SetDataPacket and GetRealRecordCount; the hash table of FindRecord; pictures and streams that
// keep their Java objects while COM holds them; results that keep their kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_streams.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "javabridge/core/java_wrapper_intf.h"
#include "platform/com/stream.h"
#include "tests/javabridge/wrappers/generated_units.h"

namespace qv {
namespace {

using qvconfig::IHashTable;
using qvconfig::IQvComponent;
using qvconfig::IQvDataSet;

constexpr HRESULT kReleased = static_cast<HRESULT>(0x80070006);

// A fake data set that also keeps what its by-reference and interface members were given, as
// the COM object behind a stub sees it.
class TKeepingDataSet : public test::TFakeIDataSet {
public:
  VARIANT_BOOL allow_seen = 0;
  VARTYPE packet_seen = VT_I2;  // not yet called
  VARIANT_BOOL flag_seen = 0;
  std::array<std::int32_t, 3> counts_seen{};
  std::array<std::int32_t, 3> counts_answer{10, 20, 30};
  ComPtr<IUnknown> kept;  // the last stream, picture or hash table

  HRESULT put_AllowRealRecordCount(VARIANT_BOOL p1) override {
    allow_seen = p1;
    return TFakeIDataSet::put_AllowRealRecordCount(p1);
  }
  HRESULT SetDataPacket(qvconfig::IQvGrid* p1, std::int32_t p2, const Variant& p3, std::int32_t p4, const Variant& p5,
                        Variant* p6, VARIANT_BOOL* p7, Variant* result) override {
    packet_seen = p6->vt();
    flag_seen = *p7;
    return TFakeIDataSet::SetDataPacket(p1, p2, p3, p4, p5, p6, p7, result);
  }
  HRESULT GetRealRecordCount(std::int32_t* p1, std::int32_t* p2, std::int32_t* p3, VARIANT_BOOL* result) override {
    counts_seen = {*p1, *p2, *p3};
    const HRESULT hr = TFakeIDataSet::GetRealRecordCount(p1, p2, p3, result);
    if (SUCCEEDED(hr)) std::tie(*p1, *p2, *p3) = std::tuple(counts_answer[0], counts_answer[1], counts_answer[2]);
    return hr;
  }
  HRESULT FindRecord(const Variant& p1, const Variant& p2, IHashTable* p3, VARIANT_BOOL p4,
                     std::int32_t* result) override {
    kept = ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IDispatch*>(p3)));
    return TFakeIDataSet::FindRecord(p1, p2, p3, p4, result);
  }
  HRESULT CreateScriptOp(IUnknown* p1, std::int32_t p2) override {
    kept = ComPtr<IUnknown>(p1);
    return TFakeIDataSet::CreateScriptOp(p1, p2);
  }
  HRESULT put_Picture(std::int32_t p1, std::int32_t p2, IDispatch* p3) override {
    kept = ComPtr<IUnknown>(static_cast<IUnknown*>(p3));
    return TFakeIDataSet::put_Picture(p1, p2, p3);
  }
};

class DataSetWrapper : public test::GeneratedUnits {
protected:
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
  void SetBool(jobject object, const char* field, bool value) {
    jvalue v;
    v.z = value ? JNI_TRUE : JNI_FALSE;
    SetField(object, field, "Z", v);
  }
  jobject Field(jobject object, const char* field, const char* signature) {
    return env_->GetObjectField(object, env_->GetFieldID(env_->GetObjectClass(object), field, signature));
  }
  jintArray Ints(std::initializer_list<jint> values) {
    jintArray array = env_->NewIntArray(static_cast<jsize>(values.size()));
    env_->SetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.begin());
    return Checked(array);
  }
  std::vector<jint> Elements(jintArray array) {
    std::vector<jint> values(static_cast<std::size_t>(env_->GetArrayLength(array)));
    env_->GetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
    return Checked(values);
  }
  std::string Text(jobject value) {
    if (!value) return "(null)";
    return test::JavaText(env_, static_cast<jstring>(value));
  }
  jobject NewInteger(jint value) {
    jclass cls = env_->FindClass("java/lang/Integer");
    return Checked(
        env_->CallStaticObjectMethod(cls, env_->GetStaticMethodID(cls, "valueOf", "(I)Ljava/lang/Integer;"), value));
  }
  jobject NewBoolean(bool value) {
    jclass cls = env_->FindClass("java/lang/Boolean");
    return Checked(env_->CallStaticObjectMethod(cls, env_->GetStaticMethodID(cls, "valueOf", "(Z)Ljava/lang/Boolean;"),
                                                value ? JNI_TRUE : JNI_FALSE));
  }
  // The Java form of an empty VARIANT.
  jobject Uninitialized() {
    jclass cls = env_->FindClass("com/qvi/jni/COMVariant");
    return env_->GetStaticObjectField(cls, env_->GetStaticFieldID(cls, "UNINITIALIZED", "Ljava/lang/Object;"));
  }
  jint IntfOf(jobject stub) { return env_->GetIntField(stub, StubIds().intf); }
  // Whether the wrapper `object` still reaches a Java object after a few collections.
  bool KeepsItsJavaObject(IUnknown* object) {
    for (int i = 0; i < 5; ++i) CollectGarbage();
    ComPtr<IJavaWrapper> wrapper;
    if (FAILED(object->QueryInterface(IJavaWrapper::kIID, wrapper.PutVoid())) || !wrapper) return false;
    VARIANT_BOOL has = VARIANT_FALSE;
    return SUCCEEDED(wrapper->HasJavaObject(env_, &has)) && has != VARIANT_FALSE;
  }
};

// ------------------------------------------------------------------------------------------ members

TEST_F(DataSetWrapper, EveryEntryAndNativeLandsOnItsMember) {
  using namespace java_units;
  const TJavaUnit& unit = kIDataSetUnit;
  // Both directions over the own members, with anchors that catch a slip in the table.
  Sweep<TKeepingDataSet>(unit, 249,
                         {{1, "getValue"},
                          {3, "getFilter"},
                          {43, "fillArguments"},
                          {103, "commit"},
                          {129, "createScriptOp"},
                          {175, "getColumns"},
                          {181, "setDataPacket"},
                          {196, "findRecord"},
                          {240, "getRealRecordCount"},
                          {242, "setAllowRealRecordCount"},
                          {243, "getAllowRealRecordCount"},
                          {249, "setOffsetRecords"}},
                         {}, &IDataSetFromJava, &IDataSetToJava, &test::CallEveryIDataSetMember);

  // Entries 7-318 of a wrapper: the automation object's, the component's, then the data set's.
  jobject rec = New("com/qvi/qvConfig/RecIDataSet");
  const ComPtr<IQvDataSet> data_set = IDataSetFromJava(env_, rec);
  ASSERT_TRUE(data_set);
  EXPECT_EQ(test::SweepIAutoObject(data_set.Get()).size() + test::SweepIComponent(data_set.Get()).size() +
                test::SweepIDataSet(data_set.Get()).size(),
            318u - 7u + 1u);
  std::vector<std::string> expected;
  for (const TJavaUnit* chain : {&kIAutoObjectUnit, &kIComponentUnit, &kIDataSetUnit})
    for (const std::string& name : JavaNames(*chain))
      if (name != "aggregate") expected.push_back(name);  // crosses in neither direction
  EXPECT_EQ(RecordedJava(rec), expected);

  // By number: 311 writes, 312 reads AllowRealRecordCount; 18 is the component's name.
  jobject second = New("com/qvi/qvConfig/RecIDataSet");
  const ComPtr<IQvDataSet> by_entry = IDataSetFromJava(env_, second);
  void** slots = *reinterpret_cast<void***>(by_entry.Get());
  SetBool(second, "boolResult", true);
  EXPECT_EQ(reinterpret_cast<HRESULT (*)(void*, VARIANT_BOOL)>(slots[311])(by_entry.Get(), 1), S_OK);
  VARIANT_BOOL allowed = 0;
  EXPECT_EQ(reinterpret_cast<HRESULT (*)(void*, VARIANT_BOOL*)>(slots[312])(by_entry.Get(), &allowed), S_OK);
  EXPECT_EQ(allowed, VARIANT_TRUE);
  BStr name;
  EXPECT_EQ(reinterpret_cast<HRESULT (*)(void*, BStr*)>(slots[18])(by_entry.Get(), &name), S_OK);
  EXPECT_EQ(Calls(second), "[setAllowRealRecordCount(true), getAllowRealRecordCount(), getComponentName()]");

  // The natives of the pair call their own slots; a Java true reaches COM as -1.
  const ComPtr<TKeepingDataSet> fake = MakeComObject<TKeepingDataSet>();
  jobject stub = IDataSetToJava(env_, fake.Get(), false);
  env_->CallVoidMethod(stub, Method(stub, "setAllowRealRecordCount", "(Z)V"), JNI_TRUE), Checked();
  Checked(env_->CallBooleanMethod(stub, Method(stub, "getAllowRealRecordCount", "()Z")));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->allow_seen, VARIANT_TRUE);
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"set_AllowRealRecordCount(true)", "get_AllowRealRecordCount()"}));

  // initIds looks the pair's getter up first, and loads the classes the members name in the
  // order they are first named.
  const std::vector<unsigned short> order(unit.order, unit.order + unit.member_count);
  const auto at = [&](unsigned short index) { return std::find(order.begin(), order.end(), index) - order.begin(); };
  EXPECT_LT(at(242), at(241));
  EXPECT_EQ(std::vector<std::string>(unit.loads, unit.loads + unit.load_count),
            (std::vector<std::string>{
                "com.qvi.qvConfig.IDBServer", "com.qvi.qvConfig.IAllEmptyCheck", "com.qvi.qvConfig.IColumnInfo",
                "com.qvi.qvConfig.IOvraStrings", "com.qvi.qvConfig.IUpdateList", "com.qvi.qvConfig.IDrawCellInfo",
                "com.qvi.qvConfig.IColumn", "com.qvi.jni.IStream", "com.qvi.qvConfig.IOvraProc",
                "com.qvi.qvConfig.IColumnInfoItem", "com.qvi.qvConfig.IGrid", "com.qvi.qvConfig.IAdjustCustomParams",
                "com.qvi.qvConfig.ITab", "com.qvi.qvConfig.IHashTable"}));

  // A data set is a component: its wrapper gives its own Java object as IQvComponent too.
  ComPtr<IQvComponent> component;
  ASSERT_EQ(data_set->QueryInterface(IQvComponent::kIID, component.PutVoid()), S_OK);
  EXPECT_TRUE(env_->IsSameObject(IComponentToJava(env_, component.Get(), false), rec));
}

TEST_F(DataSetWrapper, FailuresCrossBothWaysAndBadStubsAndClassesAreRefused) {
  // COM to Java: a throwing Java method is E_UNEXPECTED with its message.
  jobject rec = New("com/qvi/qvConfig/RecIDataSet");
  const ComPtr<IQvDataSet> data_set = IDataSetFromJava(env_, rec);
  Throw(rec, "data set gone");
  std::int32_t count = 4;
  EXPECT_EQ(data_set->get_RecordCount(&count), E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "data set gone");

  // Java to COM: a failing member's HRESULT and description; a released handle, COM not called.
  const ComPtr<test::TFakeIDataSet> fake = MakeComObject<test::TFakeIDataSet>();
  fake->fail = static_cast<HRESULT>(0x80070057);
  jobject stub = IDataSetToJava(env_, fake.Get(), false);
  Checked(env_->CallIntMethod(stub, Method(stub, "getRecordCount", "()I")));
  HRESULT hr = 0;
  EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80070057));

  const ComPtr<test::TFakeIDataSet> gone = MakeComObject<test::TFakeIDataSet>();
  jobject gone_stub = IDataSetToJava(env_, gone.Get(), false);
  ReleaseComHandle(IntfOf(gone_stub));
  Checked(env_->CallIntMethod(gone_stub, Method(gone_stub, "getRecordCount", "()I")));
  TakeJavaFailure(&hr);
  EXPECT_EQ(hr, kReleased);
  EXPECT_TRUE(gone->calls.empty());
  SetStubHandle(env_, gone_stub, 0);

  // Every native of a stub standing for nothing names its member; the lower-case names keep
  // their case.
  SweepStubsOfNothing({{"com.qvi.qvConfig.IDataSet", {"IQvDataSet", 249}}},
                      {{"IDataSet.getRecordCount", "calling abstract IQvDataSet.RecordCount"},
                       {"IDataSet.setValue", "calling abstract IQvDataSet.Value"},
                       {"IDataSet.getFilter", "calling abstract IQvDataSet.filter"},
                       {"IDataSet.setFilter", "calling abstract IQvDataSet.filter"},
                       {"IDataSet.getColumns", "calling abstract IQvDataSet.columns"},
                       {"IDataSet.commitDataset", "calling abstract IQvDataSet.CommitDataset"},
                       {"IDataSet.setAllowRealRecordCount", "calling abstract IQvDataSet.AllowRealRecordCount"},
                       {"IDataSet.getRealRecordCount", "calling abstract IQvDataSet.GetRealRecordCount"},
                       {"IDataSet.setDataPacket", "calling abstract IQvDataSet.SetDataPacket"}});

  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  const ComPtr<test::TFakeIRow> row = MakeComObject<test::TFakeIRow>();
  const std::vector<Case> cases = {
      {"a stub of an object that is no data set",
       [&] {
         jobject other = Empty("com/qvi/qvConfig/IDataSet");
         SetStubHandle(env_, other, MakeComHandle(static_cast<IUnknown*>(static_cast<IDispatch*>(row.Get()))));
         Checked(env_->CallIntMethod(other, Method(other, "getRecordCount", "()I")));
       },
       "Interface not supported"},
      {"a Java object of another class", [&] { IDataSetFromJava(env_, New("com/qvi/qvConfig/RecIRow")); },
       "Java class must be subclass of com.qvi.qvConfig.IDataSet"},
      {"a null count array",
       [&] {
         jobject s = IDataSetToJava(env_, fake.Get(), false);
         Checked(
             env_->CallBooleanMethod(s, Method(s, "getRealRecordCount", "([I[I[I)Z"), Ints({1}), nullptr, Ints({3})));
       },
       "The by-reference array is null"},
      {"an empty count array",
       [&] {
         jobject s = IDataSetToJava(env_, fake.Get(), false);
         Checked(
             env_->CallBooleanMethod(s, Method(s, "getRealRecordCount", "([I[I[I)Z"), Ints({1}), Ints({2}), Ints({})));
       },
       "The by-reference array holds no element"},
  };
  fake->fail = S_OK;
  fake->calls.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailure(c.call, c.message);
  }
  EXPECT_TRUE(fake->calls.empty());  // bad arrays are refused before COM
}

TEST_F(DataSetWrapper, InitIdsNamesTheFirstMissingMethodAndKeepsTheIdsBeforeIt) {
  std::vector<bool> taken;
  EXPECT_EQ(InitIdsLacking(java_units::kIDataSetUnit, {"getFilter"}, &taken), "Invalid signature IDataSet.getFilter");
  ASSERT_EQ(taken.size(), 249u);
  EXPECT_TRUE(taken[0]);  // getValue
  EXPECT_TRUE(taken[1]);  // setValue
  EXPECT_EQ(std::count(taken.begin() + 2, taken.end(), true), 0);
}

// ------------------------------------------------------------------------------------------ boxes

TEST_F(DataSetWrapper, SetDataPacketsBoxesCrossAsOutAndInOut) {
  // COM to Java: Java never sees the caller's out VARIANT; what it stores comes back.
  jobject java = New("com/qvi/jnitest/PacketDataSet");
  const ComPtr<IQvDataSet> data_set = IDataSetFromJava(env_, java);
  struct Case {
    const char* name;
    VARIANT_BOOL flag_in;
    bool set_out;     // Java stores 7 into the object box
    int flag_answer;  // -1: Java leaves the boolean box alone
    const char* throws;
    bool flag_java_saw;
    VARTYPE out_vt;
    VARIANT_BOOL flag_out;
    HRESULT answered;
  };
  const Case cases[] = {
      {"Java leaves both boxes alone", VARIANT_TRUE, false, -1, nullptr, true, VT_EMPTY, VARIANT_TRUE, S_OK},
      {"Java stores a value and false", VARIANT_TRUE, true, 0, nullptr, true, VT_I4, VARIANT_FALSE, S_OK},
      {"Java stores true", VARIANT_FALSE, false, 1, nullptr, false, VT_EMPTY, VARIANT_TRUE, S_OK},
      {"a WordBool of 1 is true", 1, false, -1, nullptr, true, VT_EMPTY, VARIANT_TRUE, S_OK},
      {"Java throws after storing", 0, true, 1, "no packet", false, VT_EMPTY, 0, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBool(java, "setOut", c.set_out);
    SetObject(java, "outAnswer", NewInteger(7));
    jvalue answer;
    answer.l = c.flag_answer < 0 ? nullptr : NewBoolean(c.flag_answer != 0);
    SetField(java, "flagAnswer", "Ljava/lang/Boolean;", answer);
    Throw(java, c.throws);
    Variant out(BStr("held by the caller"));
    VARIANT_BOOL flag = c.flag_in;
    Variant result;
    EXPECT_EQ(data_set->SetDataPacket(nullptr, 1, Variant(2), 3, Variant(), &out, &flag, &result), c.answered);
    EXPECT_TRUE(env_->IsSameObject(Field(java, "packetSeen", "Ljava/lang/Object;"), Uninitialized()));
    EXPECT_EQ(env_->GetBooleanField(java, env_->GetFieldID(env_->GetObjectClass(java), "flagSeen", "Z")),
              c.flag_java_saw ? JNI_TRUE : JNI_FALSE);
    EXPECT_EQ(out.vt(), c.out_vt);
    if (c.out_vt == VT_I4) {
      EXPECT_EQ(out.lVal(), 7);
    }
    EXPECT_EQ(flag, c.flag_out);
  }

  // Java to COM: the member's out VARIANT starts empty whatever element 0 holds; both boxes are
  // written after success only.
  const ComPtr<TKeepingDataSet> fake = MakeComObject<TKeepingDataSet>();
  jobject stub = IDataSetToJava(env_, fake.Get(), false);
  jmethodID set_packet = Method(stub, "setDataPacket",
                                "(Lcom/qvi/qvConfig/IGrid;ILjava/lang/Object;ILjava/lang/Object;[Ljava/lang/"
                                "Object;[Z)Ljava/lang/Object;");
  for (const HRESULT fails : {S_OK, E_INVALIDARG}) {
    SCOPED_TRACE(fails);
    fake->fail = fails;
    fake->variant_result = Variant(BStr("written"));
    fake->bool_result = VARIANT_FALSE;
    jobjectArray packet = env_->NewObjectArray(1, env_->FindClass("java/lang/Object"), StringToJava(env_, "held"));
    jbooleanArray more = env_->NewBooleanArray(1);
    const jboolean yes = JNI_TRUE;
    env_->SetBooleanArrayRegion(more, 0, 1, &yes);
    Checked(env_->CallObjectMethod(stub, set_packet, nullptr, 1, nullptr, 2, nullptr, packet, more));
    HRESULT hr = S_OK;
    TakeJavaFailure(&hr);
    EXPECT_EQ(hr, fails);
    EXPECT_EQ(fake->packet_seen, VT_EMPTY);
    EXPECT_EQ(fake->flag_seen, VARIANT_TRUE);
    jboolean after = JNI_FALSE;
    env_->GetBooleanArrayRegion(more, 0, 1, &after);
    EXPECT_EQ(Text(env_->GetObjectArrayElement(packet, 0)), SUCCEEDED(fails) ? "written" : "held");
    EXPECT_EQ(after, SUCCEEDED(fails) ? JNI_FALSE : JNI_TRUE);
  }
}

TEST_F(DataSetWrapper, GetRealRecordCountCarriesThreeCountsBothWays) {
  // Java to COM: COM reads and writes the three elements; a failing member leaves them.
  const ComPtr<TKeepingDataSet> fake = MakeComObject<TKeepingDataSet>();
  jobject stub = IDataSetToJava(env_, fake.Get(), false);
  jmethodID get_counts = Method(stub, "getRealRecordCount", "([I[I[I)Z");
  fake->bool_result = VARIANT_TRUE;
  jintArray total = Ints({5}), fetched = Ints({0}), rejected = Ints({7});
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, get_counts, total, fetched, rejected)), JNI_TRUE);
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->counts_seen, (std::array<std::int32_t, 3>{5, 0, 7}));
  EXPECT_EQ(Elements(total), std::vector<jint>{10});
  EXPECT_EQ(Elements(fetched), std::vector<jint>{20});
  EXPECT_EQ(Elements(rejected), std::vector<jint>{30});
  fake->fail = E_FAIL;
  total = Ints({5}), fetched = Ints({0}), rejected = Ints({7});
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, get_counts, total, fetched, rejected)), JNI_FALSE);
  EXPECT_EQ(TakeJavaFailure(), "fake failure");
  EXPECT_EQ(Elements(total), std::vector<jint>{5});
  EXPECT_EQ(Elements(fetched), std::vector<jint>{0});
  EXPECT_EQ(Elements(rejected), std::vector<jint>{7});

  // COM to Java: Java finds the caller's values; what it stores is the caller's after a normal
  // return only.
  jobject java = New("com/qvi/jnitest/PacketDataSet");
  const ComPtr<IQvDataSet> data_set = IDataSetFromJava(env_, java);
  SetBool(java, "boolResult", true);
  std::int32_t a = 5, b = 0, c = 7;
  VARIANT_BOOL answer = 0;
  EXPECT_EQ(data_set->GetRealRecordCount(&a, &b, &c, &answer), S_OK);
  EXPECT_EQ(Elements(static_cast<jintArray>(Field(java, "countsSeen", "[I"))), (std::vector<jint>{5, 0, 7}));
  EXPECT_EQ(std::tuple(a, b, c, answer), std::tuple(10, 20, 30, VARIANT_TRUE));
  Throw(java, "no count");
  a = 5, b = 0, c = 7;
  EXPECT_EQ(data_set->GetRealRecordCount(&a, &b, &c, &answer), E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "no count");
  EXPECT_EQ(std::tuple(a, b, c), std::tuple(5, 0, 7));
}

// ------------------------------------------------------------------------------------------ objects

TEST_F(DataSetWrapper, FindRecordsHashTableIsItsOwnObjectInBothDirections) {
  // Java to COM: null is nil; a stub its COM object, asked for IHashTable; a Java table a new
  // wrapper of it. The two values precede the table, the flag follows it.
  const ComPtr<TKeepingDataSet> fake = MakeComObject<TKeepingDataSet>();
  jobject stub = IDataSetToJava(env_, fake.Get(), false);
  jmethodID find = Method(stub, "findRecord", "(Ljava/lang/Object;Ljava/lang/Object;Lcom/qvi/qvConfig/IHashTable;Z)I");
  const ComPtr<test::TFakeIHashTable> com_table = MakeComObject<test::TFakeIHashTable>();
  jobject java_table = New("com/qvi/qvConfig/RecIHashTable");
  fake->long_result = 12;
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, find, NewInteger(1), StringToJava(env_, "NAME"), nullptr, JNI_TRUE)), 12);
  EXPECT_FALSE(fake->kept);
  Checked(env_->CallIntMethod(stub, find, NewInteger(1), nullptr, IHashTableToJava(env_, com_table.Get(), false),
                              JNI_FALSE));
  EXPECT_EQ(IdentityOf(fake->kept.Get()).Get(), IdentityOf(static_cast<IDispatch*>(com_table.Get())).Get());
  ComPtr<IUnknown> asked;
  EXPECT_EQ(fake->kept->QueryInterface(IHashTable::kIID, asked.PutVoid()), S_OK);
  Checked(env_->CallIntMethod(stub, find, nullptr, nullptr, java_table, JNI_FALSE));
  EXPECT_EQ(TakeJavaFailure(), "");
  ASSERT_TRUE(fake->kept);
  ComPtr<IHashTable> wrapped;
  ASSERT_EQ(fake->kept->QueryInterface(IHashTable::kIID, wrapped.PutVoid()), S_OK);
  EXPECT_TRUE(env_->IsSameObject(IHashTableToJava(env_, wrapped.Get(), false), java_table));
  EXPECT_EQ(fake->calls,
            (std::vector<std::string>{"FindRecord(1, 'NAME', null, true)", "FindRecord(1, null, object, false)",
                                      "FindRecord(null, null, object, false)"}));

  // COM to Java: a wrapper of a Java table reaches Java as that table; nil as null.
  jobject java = New("com/qvi/jnitest/PacketDataSet");
  const ComPtr<IQvDataSet> data_set = IDataSetFromJava(env_, java);
  const ComPtr<IHashTable> table_of_java = IHashTableFromJava(env_, java_table);
  std::int32_t found = 0;
  EXPECT_EQ(data_set->FindRecord(Variant(3), Variant(BStr("ID")), table_of_java.Get(), VARIANT_TRUE, &found), S_OK);
  EXPECT_TRUE(env_->IsSameObject(Field(java, "lastTable", "Lcom/qvi/qvConfig/IHashTable;"), java_table));
  EXPECT_EQ(data_set->FindRecord(Variant(), Variant(), nullptr, VARIANT_FALSE, &found), S_OK);
  EXPECT_EQ(Field(java, "lastTable", "Lcom/qvi/qvConfig/IHashTable;"), nullptr);
  EXPECT_EQ(Calls(java),
            "[findRecord(3, 'ID', RecIHashTable, true), findRecord(COMVariant.UNINITIALIZED, "
            "COMVariant.UNINITIALIZED, null, false)]");
}

TEST_F(DataSetWrapper, PicturesAndStreamsKeepTheirJavaObjectsWhileComHoldsThem) {
  const ComPtr<test::TFakeIHashTable> com_picture = MakeComObject<test::TFakeIHashTable>();
  IDispatch* const com_dispatch = static_cast<IDispatch*>(com_picture.Get());

  // COM to Java, get_Picture: null is nil, a stub its own object, a Java object a wrapper that
  // survives a collection while COM holds it.
  jobject java = New("com/qvi/jnitest/PacketDataSet");
  const ComPtr<IQvDataSet> data_set = IDataSetFromJava(env_, java);
  IDispatch* picture = nullptr;
  SetInterface(java, nullptr);
  EXPECT_EQ(data_set->get_Picture(1, 2, &picture), S_OK);
  EXPECT_EQ(picture, nullptr);
  SetInterface(java, DispatchToJava(env_, com_dispatch, true));
  EXPECT_EQ(data_set->get_Picture(1, 2, &picture), S_OK);
  ASSERT_TRUE(picture);
  EXPECT_EQ(IdentityOf(picture).Get(), IdentityOf(com_dispatch).Get());
  picture->Release();
  {
    ASSERT_EQ(env_->PushLocalFrame(8), 0);
    SetInterface(java, Empty("com/qvi/jni/COMIDispatch"));
    EXPECT_EQ(data_set->get_Picture(1, 2, &picture), S_OK);
    SetInterface(java, nullptr);
    env_->PopLocalFrame(nullptr);
  }
  ASSERT_TRUE(picture);
  const ComPtr<IDispatch> java_picture = ComPtr<IDispatch>::Adopt(picture);
  EXPECT_TRUE(KeepsItsJavaObject(java_picture.Get()));

  // set_Picture: a wrapper of a Java picture reaches Java as that picture; nil as null.
  jobject own_picture = Empty("com/qvi/jni/COMIDispatch");
  const ComPtr<IDispatch> wrapped_picture = DispatchFromJava(env_, own_picture);
  EXPECT_EQ(data_set->put_Picture(3, 4, wrapped_picture.Get()), S_OK);
  EXPECT_TRUE(env_->IsSameObject(Field(java, "lastPicture", "Lcom/qvi/jni/COMIDispatch;"), own_picture));
  EXPECT_EQ(data_set->put_Picture(3, 4, nullptr), S_OK);
  EXPECT_EQ(Field(java, "lastPicture", "Lcom/qvi/jni/COMIDispatch;"), nullptr);

  // CreateScriptOp with a stream that stands for a Java stream: Java gets a new stream object.
  jobject java_stream = New("com/qvi/jnitest/JavaStream");
  const ComPtr<IStream> wrapped_stream = IStreamFromJava(env_, java_stream);
  EXPECT_EQ(data_set->CreateScriptOp(wrapped_stream.Get(), 5), S_OK);
  jobject given = Field(java, "lastStream", "Lcom/qvi/jni/IStream;");
  ASSERT_NE(given, nullptr);
  EXPECT_FALSE(env_->IsSameObject(given, java_stream));
  EXPECT_TRUE(env_->IsSameObject(env_->GetObjectClass(given), env_->FindClass("com/qvi/jni/IStream")));

  // Java to COM: null is nil; a stub its own object; a Java object a wrapper that survives a
  // collection while COM holds it.
  const ComPtr<TKeepingDataSet> fake = MakeComObject<TKeepingDataSet>();
  jobject stub = IDataSetToJava(env_, fake.Get(), false);
  jmethodID set_picture = Method(stub, "setPicture", "(IILcom/qvi/jni/COMIDispatch;)V");
  jmethodID create_op = Method(stub, "createScriptOp", "(Lcom/qvi/jni/IStream;I)V");
  env_->CallVoidMethod(stub, set_picture, 1, 2, nullptr), Checked();
  EXPECT_FALSE(fake->kept);
  env_->CallVoidMethod(stub, set_picture, 1, 2, DispatchToJava(env_, com_dispatch, true)), Checked();
  EXPECT_EQ(IdentityOf(fake->kept.Get()).Get(), IdentityOf(com_dispatch).Get());
  {
    ASSERT_EQ(env_->PushLocalFrame(8), 0);
    env_->CallVoidMethod(stub, set_picture, 1, 2, Empty("com/qvi/jni/COMIDispatch")), Checked();
    env_->PopLocalFrame(nullptr);
  }
  EXPECT_EQ(TakeJavaFailure(), "");
  ASSERT_TRUE(fake->kept);
  EXPECT_TRUE(KeepsItsJavaObject(fake->kept.Get()));

  env_->CallVoidMethod(stub, create_op, nullptr, 0), Checked();
  EXPECT_FALSE(fake->kept);
  ComPtr<IStream> memory;
  ASSERT_EQ(CreateMemoryStream({'x'}, memory.Put()), S_OK);
  env_->CallVoidMethod(stub, create_op, IStreamToJava(env_, memory.Get()), 1), Checked();
  EXPECT_EQ(IdentityOf(fake->kept.Get()).Get(), IdentityOf(memory.Get()).Get());
  {
    ASSERT_EQ(env_->PushLocalFrame(8), 0);
    jclass stream_class = env_->FindClass("com/qvi/jnitest/JavaStream");
    jobject text_stream = env_->NewObject(
        stream_class, env_->GetMethodID(stream_class, "<init>", "(Ljava/lang/String;)V"), StringToJava(env_, "abc"));
    env_->CallVoidMethod(stub, create_op, text_stream, 2), Checked();
    env_->PopLocalFrame(nullptr);
  }
  EXPECT_EQ(TakeJavaFailure(), "");
  ASSERT_TRUE(fake->kept);
  EXPECT_TRUE(KeepsItsJavaObject(fake->kept.Get()));
  // The collections above are real: a weakly held stream of a dropped Java object is gone.
  ComPtr<IStream> weak_stream;
  {
    ASSERT_EQ(env_->PushLocalFrame(8), 0);
    weak_stream = IStreamFromJava(env_, New("com/qvi/jnitest/JavaStream"));
    env_->PopLocalFrame(nullptr);
  }
  EXPECT_FALSE(KeepsItsJavaObject(weak_stream.Get()));
  ComPtr<IStream> kept_stream;
  ASSERT_EQ(fake->kept->QueryInterface(IStream::kIID, kept_stream.PutVoid()), S_OK);
  char bytes[4] = {};
  ULONG read = 0;
  EXPECT_EQ(kept_stream->Read(bytes, 3, &read), S_OK);
  EXPECT_EQ(std::string(bytes, read), "abc");
}

TEST_F(DataSetWrapper, DataSetsServersAndListsCrossAsTheirOwnObjectsInOrder) {
  // COM to Java: a data-set argument that stands for a Java data set is that Java object; nil is
  // null; the update list precedes the column information.
  jobject rec = New("com/qvi/qvConfig/RecIDataSet");
  const ComPtr<IQvDataSet> data_set = IDataSetFromJava(env_, rec);
  jobject other = New("com/qvi/qvConfig/RecIDataSet");
  const ComPtr<IQvDataSet> other_set = IDataSetFromJava(env_, other);
  EXPECT_EQ(data_set->FillArguments(other_set.Get(), 5), S_OK);
  EXPECT_EQ(data_set->FillArguments(nullptr, 6), S_OK);
  const ComPtr<qvconfig::IQvUpdateList> updates = IUpdateListFromJava(env_, New("com/qvi/qvConfig/RecIUpdateList"));
  const ComPtr<qvconfig::IQvColumnInfo> columns = IColumnInfoFromJava(env_, New("com/qvi/qvConfig/RecIColumnInfo"));
  VARIANT_BOOL committed = 0;
  EXPECT_EQ(data_set->Commit(updates.Get(), columns.Get(), &committed), S_OK);
  EXPECT_EQ(data_set->CommitRows(nullptr, columns.Get(), Variant(9), &committed), S_OK);
  EXPECT_EQ(Calls(rec),
            "[fillArguments(RecIDataSet, 5), fillArguments(null, 6), commit(RecIUpdateList, "
            "RecIColumnInfo), commitRows(null, RecIColumnInfo, 9)]");

  // The data server Java answers: a stub gives its COM object, a Java server a new wrapper of
  // it, null nil.
  const ComPtr<test::TFakeIDBServer> server = MakeComObject<test::TFakeIDBServer>();
  jobject java_server = New("com/qvi/qvConfig/RecIDBServer");
  struct Case {
    const char* name;
    jobject answer;
    std::function<void(qvconfig::IQvDBServer*)> check;
  };
  const Case cases[] = {
      {"a stub", IDBServerToJava(env_, server.Get(), false),
       [&](qvconfig::IQvDBServer* got) {
         EXPECT_EQ(IdentityOf(got).Get(), IdentityOf(static_cast<IDispatch*>(server.Get())).Get());
       }},
      {"a Java server", java_server,
       [&](qvconfig::IQvDBServer* got) {
         ASSERT_TRUE(got);
         EXPECT_TRUE(env_->IsSameObject(IDBServerToJava(env_, got, false), java_server));
       }},
      {"null", nullptr, [](qvconfig::IQvDBServer* got) { EXPECT_EQ(got, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetInterface(rec, c.answer);
    ComPtr<qvconfig::IQvDBServer> got;
    EXPECT_EQ(data_set->get_DBServer(got.Put()), S_OK);
    c.check(got.Get());
  }

  // Java to COM: the same orders; null is nil.
  const ComPtr<test::TFakeIDataSet> fake = MakeComObject<test::TFakeIDataSet>();
  jobject stub = IDataSetToJava(env_, fake.Get(), false);
  const ComPtr<test::TFakeIUpdateList> com_updates = MakeComObject<test::TFakeIUpdateList>();
  env_->CallVoidMethod(stub, Method(stub, "fillArguments", "(Lcom/qvi/qvConfig/IDataSet;I)V"), nullptr, 5), Checked();
  Checked(env_->CallBooleanMethod(
      stub, Method(stub, "commit", "(Lcom/qvi/qvConfig/IUpdateList;Lcom/qvi/qvConfig/IColumnInfo;)Z"),
      IUpdateListToJava(env_, com_updates.Get(), false), nullptr));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"FillArguments(null, 5)", "Commit(object, null)"}));
}

TEST_F(DataSetWrapper, ResultsKeepTheirKindsAcrossTheBridge) {
  // COM to Java: a null packet is VT_NULL; a null text an empty BSTR.
  jobject rec = New("com/qvi/qvConfig/RecIDataSet");
  const ComPtr<IQvDataSet> data_set = IDataSetFromJava(env_, rec);
  Variant packet(BStr("old"));
  EXPECT_EQ(data_set->GetDataPacket(nullptr, 1, 2, 3, 4, nullptr, &packet), S_OK);
  EXPECT_EQ(packet.vt(), VT_NULL);
  BStr name("old");
  EXPECT_EQ(data_set->get_ColumnName(Variant(1), &name), S_OK);
  EXPECT_EQ(name.str(), "");
  EXPECT_EQ(data_set->put_Updated(Variant(1), Variant(2), 1), S_OK);
  EXPECT_EQ(Calls(rec), "[getDataPacket(null, 1, 2, 3, 4, null), getColumnName(1), setUpdated(1, 2, true)]");

  // Java to COM: an empty BSTR is "", null text is an empty BSTR, a null object VT_NULL.
  const ComPtr<test::TFakeIDataSet> fake = MakeComObject<test::TFakeIDataSet>();
  jobject stub = IDataSetToJava(env_, fake.Get(), false);
  fake->text_result = BStr("");
  EXPECT_EQ(Text(Checked(env_->CallObjectMethod(stub, Method(stub, "getFilter", "()Ljava/lang/String;")))), "");
  env_->CallVoidMethod(stub, Method(stub, "setFilter", "(Ljava/lang/String;)V"), nullptr), Checked();
  Checked(env_->CallIntMethod(stub, Method(stub, "getColumnIndex", "(Ljava/lang/Object;)I"), nullptr));
  fake->variant_result = Variant::Null();
  EXPECT_EQ(Checked(env_->CallObjectMethod(
                stub, Method(stub, "getValueForceRetrieve", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;"),
                NewInteger(1), StringToJava(env_, "A"))),
            nullptr);
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"get_filter()", "set_filter()", "get_ColumnIndex(null)",
                                                   "get_ValueForceRetrieve(1, 'A')"}));
}

}  // namespace
}  // namespace qv
