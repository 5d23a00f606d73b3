// The wrapper units that carry every box and special value kind of the grid, column, data-set and
// database families: int, boolean, byte-buffer, string, VARIANT and interface boxes, out
// parameters, doubles, streams, enumerators, mangled names and the IUnknown-only base, in both
// directions against the real VM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_streams.h"
#include "javabridge/core/java_units.h"
#include "platform/com/stream.h"
#include "tests/javabridge/wrappers/qvconfig_test_fakes.h"
#include "tests/javabridge/wrappers/unit_test_fixture.h"

namespace qv {
namespace {

using qvconfig::IQvColumnInfo;
using qvconfig::IQvColumnInfoItem;
using qvconfig::IQvConfigSessionIntercepter;
using qvconfig::IQvDataConfig;
using qvconfig::IQvDBServer;
using qvconfig::IQvDrawCellInfo;
using qvconfig::IQvProvider;
using qvconfig::IQvTransLog;

constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057);

class WrapperBoxes : public test::TJavaUnitTest {
protected:
  jintArray Ints(jint value) {
    jintArray box = env_->NewIntArray(1);
    env_->SetIntArrayRegion(box, 0, 1, &value);
    return box;
  }
  jint Int(jintArray box) {
    jint value = 0;
    env_->GetIntArrayRegion(box, 0, 1, &value);
    return value;
  }
  jbooleanArray Bools(jboolean value) {
    jbooleanArray box = env_->NewBooleanArray(1);
    env_->SetBooleanArrayRegion(box, 0, 1, &value);
    return box;
  }
  jboolean Bool(jbooleanArray box) {
    jboolean value = 0;
    env_->GetBooleanArrayRegion(box, 0, 1, &value);
    return value;
  }
  jobjectArray Objects(const char* element_class, jobject value) {
    return env_->NewObjectArray(1, env_->FindClass(element_class), value);
  }
  std::string Text(jobjectArray box) {
    auto text = static_cast<jstring>(env_->GetObjectArrayElement(box, 0));
    return text ? test::JavaText(env_, text) : "(null)";
  }
  Variant Value(jobjectArray box) {
    Variant value;
    VariantFromJava(env_, value, env_->GetObjectArrayElement(box, 0));
    return value;
  }
  std::vector<ComPtr<IUnknown>> fakes_;
};

// ------------------------------------------------------------------------------------------ int and boolean

TEST_F(WrapperBoxes, IntAndBooleanBoxesCarryJavasValuesOnlyAfterANormalReturn) {
  jobject rec = New("com/qvi/qvConfig/RecIDrawCellInfo");
  const ComPtr<IQvDrawCellInfo> info = IDrawCellInfoFromJava(env_, rec);
  jobject list_rec = New("com/qvi/qvConfig/RecIColumnInfo");
  const ComPtr<IQvColumnInfo> list = IColumnInfoFromJava(env_, list_rec);
  jobject provider_rec = New("com/qvi/qvConfig/RecIProvider");
  const ComPtr<IQvProvider> provider = IProviderFromJava(env_, provider_rec);
  struct Case {
    const char* name;
    bool java_answer;
    bool fail;
    std::int32_t ints;
    VARIANT_BOOL flags;
    HRESULT hr;
  };
  const Case cases[] = {
      {"Java sets false", false, false, 25, VARIANT_FALSE, S_OK},
      {"Java sets true: -1 in all 16 bits", true, false, 25, VARIANT_TRUE, S_OK},
      {"Java throws: as passed", true, true, 1, 1, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (jobject r : {rec, list_rec, provider_rec}) {
      SetInt(r, "intResult", 25);
      SetBool(r, "boolResult", c.java_answer);
      SetObject(r, "throwText", "Ljava/lang/String;", c.fail ? StringToJava(env_, "thrown") : nullptr);
    }
    std::int32_t a = 1, b = 1;
    VARIANT_BOOL f1 = 1, f2 = 1, f3 = 1, f4 = 1;
    EXPECT_EQ(info->GetAll(&a, &b, &f1, &f2, &f3, &f4), c.hr);
    EXPECT_EQ(a, c.ints);
    EXPECT_EQ(b, c.ints);
    for (VARIANT_BOOL f : {f1, f2, f3, f4}) EXPECT_EQ(f, c.flags);
    std::int32_t index = 1;
    VARIANT_BOOL found = 5;
    EXPECT_EQ(list->Find(BStr("name"), &index, &found), c.hr);
    EXPECT_EQ(index, c.ints);
    std::int32_t count = 1;
    Variant packet;
    EXPECT_EQ(provider->GetRecords(10, &count, 0, &packet), c.hr);
    EXPECT_EQ(count, c.ints);
  }
  EXPECT_EQ(Calls(list_rec), "[find('name', [1]), find('name', [1]), find('name', [1])]");

  // Java to COM: the arrays are the COM member's by-reference values; on failure they keep theirs.
  const ComPtr<test::TFakeIDrawCellInfo> fake = MakeComObject<test::TFakeIDrawCellInfo>();
  fake->long_result = 7;
  fake->bool_result = 1;
  jobject stub = IDrawCellInfoToJava(env_, fake.Get(), false);
  jmethodID get_all = Method(stub, "getAll", "([I[I[Z[Z[Z[Z)V");
  jintArray i1 = Ints(3), i2 = Ints(4);
  jbooleanArray z[4] = {Bools(JNI_FALSE), Bools(JNI_TRUE), Bools(JNI_FALSE), Bools(JNI_TRUE)};
  env_->CallVoidMethod(stub, get_all, i1, i2, z[0], z[1], z[2], z[3]), Checked();
  EXPECT_EQ(fake->calls, std::vector<std::string>{"GetAll(3, 4, false, true, false, true)"});
  EXPECT_EQ(Int(i1), 7);
  EXPECT_EQ(Int(i2), 7);
  for (jbooleanArray box : z) EXPECT_EQ(Bool(box), JNI_TRUE);
  fake->fail = kInvalidArg;
  jintArray i3 = Ints(3);
  jbooleanArray z3 = Bools(JNI_FALSE);
  env_->CallVoidMethod(stub, get_all, i3, i3, z3, z3, z3, z3), Checked();
  HRESULT hr = 0;
  EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
  EXPECT_EQ(hr, kInvalidArg);
  EXPECT_EQ(Int(i3), 3);
  EXPECT_EQ(Bool(z3), JNI_FALSE);
  jobject empty = Stub("com/qvi/qvConfig/IDrawCellInfo");
  env_->CallVoidMethod(empty, get_all, i3, i3, z3, z3, z3, z3), Checked();
  EXPECT_EQ(TakeJavaFailure(), "calling abstract IQvDrawCellInfo.GetAll");
  EXPECT_EQ(Int(i3), 3);
}

// ------------------------------------------------------------------------------------------ VARIANT and text boxes

TEST_F(WrapperBoxes, VariantAndOutTextBoxesCrossBothWays) {
  // Java to COM: 7 and null in; the COM member's values out.
  const ComPtr<test::TFakeIProvider> fake = MakeComObject<test::TFakeIProvider>();
  fake->long_result = 2;
  fake->variant_result = Variant(BStr("owner"));
  jobject stub = IProviderToJava(env_, fake.Get(), false);
  jintArray errors = Ints(7);
  jobjectArray owner = Objects("java/lang/Object", nullptr);
  Checked(env_->CallObjectMethod(
      stub, Method(stub, "applyUpdatesOD", "(Ljava/lang/Object;I[I[Ljava/lang/Object;)Ljava/lang/Object;"), nullptr, 0,
      errors, owner));
  EXPECT_EQ(fake->calls, std::vector<std::string>{"ApplyUpdatesOD(null, 0, 7, null)"});
  EXPECT_EQ(Int(errors), 2);
  EXPECT_EQ(Value(owner).bstrVal().str(), "owner");
  // A failing member leaves both boxes as Java filled them.
  fake->fail = kInvalidArg;
  jobjectArray a = Objects("java/lang/Object", StringToJava(env_, "a"));
  jobjectArray b = Objects("java/lang/Object", nullptr);
  env_->CallVoidMethod(stub, Method(stub, "execute", "(Ljava/lang/String;[Ljava/lang/Object;[Ljava/lang/Object;)V"),
                       nullptr, a, b),
      Checked();
  HRESULT hr = 0;
  EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
  EXPECT_EQ(hr, kInvalidArg);
  EXPECT_EQ(Text(a), "a");
  EXPECT_EQ(Text(b), "(null)");

  // COM to Java: a throwing Java method leaves the datum as passed and the result empty.
  jobject rec = New("com/qvi/qvConfig/RecIProvider");
  const ComPtr<IQvProvider> provider = IProviderFromJava(env_, rec);
  SetObject(rec, "throwText", "Ljava/lang/String;", StringToJava(env_, "no params"));
  Variant datum(5);
  Variant result(9);
  EXPECT_EQ(provider->GetParams(&datum, &result), E_UNEXPECTED);
  EXPECT_EQ(datum.vt(), VT_I4);
  EXPECT_EQ(datum.lVal(), 5);
  EXPECT_EQ(result.vt(), VT_EMPTY);

  // Out texts: what the caller held never reaches Java; Java's texts (null: empty) come back.
  jobject intercepter = New("com/qvi/qvConfig/RecIConfigSessionIntercepter");
  const ComPtr<IQvConfigSessionIntercepter> session = IConfigSessionIntercepterFromJava(env_, intercepter);
  for (const char* answer : {"back", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(answer ? answer : "null");
    SetObject(intercepter, "textResult", "Ljava/lang/String;", answer ? StringToJava(env_, answer) : nullptr);
    BStr provider_name("secret"), connection("secret"), user("secret");
    VARIANT_BOOL ok = 0;
    EXPECT_EQ(session->getConnectionADOInfo(BStr("main"), &provider_name, &connection, &user, &ok), S_OK);
    for (const BStr* out : {&provider_name, &connection, &user}) EXPECT_EQ(out->str(), answer ? answer : "");
  }
  EXPECT_EQ(Calls(intercepter).find("secret"), std::string::npos);
  // Java to COM: the boxes' texts do not reach COM; COM's texts fill them.
  const ComPtr<test::TFakeIConfigSessionIntercepter> session_fake =
      MakeComObject<test::TFakeIConfigSessionIntercepter>();
  session_fake->text_result = BStr("from COM");
  session_fake->bool_result = 3;
  jobject session_stub = IConfigSessionIntercepterToJava(env_, session_fake.Get(), false);
  jobjectArray t1 = Objects("java/lang/String", StringToJava(env_, "x"));
  jobjectArray t2 = Objects("java/lang/String", nullptr);
  jobjectArray t3 = Objects("java/lang/String", StringToJava(env_, "y"));
  EXPECT_EQ(Checked(env_->CallBooleanMethod(
                session_stub,
                Method(session_stub, "getConnectionADOInfo",
                       "(Ljava/lang/String;[Ljava/lang/String;[Ljava/lang/String;[Ljava/lang/String;)Z"),
                StringToJava(env_, "main"), t1, t2, t3)),
            JNI_TRUE);
  EXPECT_EQ(session_fake->calls, std::vector<std::string>{"getConnectionADOInfo(main, out, out, out)"});
  for (jobjectArray box : {t1, t2, t3}) EXPECT_EQ(Text(box), "from COM");
}

// ------------------------------------------------------------------------------------------ byte buffers

class TWritingItem : public test::TFakeIColumnInfoItem {
public:
  HRESULT GetStrValue(std::uint8_t* buffer, std::int32_t size, std::int32_t* result) override {
    calls.push_back("GetStrValue(" + std::to_string(size) + ")");
    if (FAILED(fail)) return Answer();
    std::memcpy(buffer, "abc", 3);
    *result = 3;
    return S_OK;
  }
};

TEST_F(WrapperBoxes, ByteBuffersCrossWholeAndBadArraysAreRefused) {
  // COM to Java: all `size` bytes reach Java and come back after a normal return.
  jobject item_object = New("com/qvi/jnitest/BufferItem");
  const ComPtr<IQvColumnInfoItem> item = IColumnInfoItemFromJava(env_, item_object);
  std::uint8_t buffer[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::int32_t got = 0;
  EXPECT_EQ(item->GetStrValue(buffer, 10, &got), S_OK);
  EXPECT_EQ(got, 10);
  const std::uint8_t expected[10] = {65, 1, 2, 3, 4, 5, 6, 7, 8, 90};
  EXPECT_EQ(std::memcmp(buffer, expected, 10), 0);
  jfieldID seen = env_->GetFieldID(env_->GetObjectClass(item_object), "seen", "Ljava/lang/String;");
  EXPECT_EQ(test::JavaText(env_, static_cast<jstring>(env_->GetObjectField(item_object, seen))),
            "10:[0, 1, 2, 3, 4, 5, 6, 7, 8, 9]");
  SetBool(item_object, "fail", true);
  std::uint8_t kept[4] = {1, 2, 3, 4};
  EXPECT_EQ(item->GetStrValue(kept, 4, &got), E_UNEXPECTED);
  EXPECT_EQ(kept[0], 1);
  EXPECT_EQ(kept[3], 4);
  EXPECT_EQ(item->GetStrValue(nullptr, 4, &got), E_POINTER);
  EXPECT_EQ(item->SetStrValue(kept, -1), E_INVALIDARG);

  // Java to COM: the member writes into a copy of the array, which goes back after success.
  const ComPtr<TWritingItem> fake = MakeComObject<TWritingItem>();
  jobject stub = IColumnInfoItemToJava(env_, fake.Get(), false);
  jmethodID get = Method(stub, "getStrValue", "([BI)I");
  jbyteArray bytes = env_->NewByteArray(8);
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, get, bytes, 8)), 3);
  jbyte written[8] = {};
  env_->GetByteArrayRegion(bytes, 0, 8, written);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(written), 3), "abc");
  EXPECT_EQ(written[3], 0);
  struct Bad {
    const char* name;
    jbyteArray array;
    jint size;
  };
  const Bad bad[] = {{"shorter than its size", env_->NewByteArray(4), 8},
                     {"null", nullptr, 8},
                     {"negative size", env_->NewByteArray(4), -1}};
  fake->calls.clear();
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(Checked(env_->CallIntMethod(stub, get, b.array, b.size)), 0);
    HRESULT hr = 0;
    TakeJavaFailure(&hr);
    EXPECT_EQ(hr, E_INVALIDARG);
  }
  EXPECT_TRUE(fake->calls.empty());
  // A failing member leaves the array as it was.
  fake->fail = kInvalidArg;
  jbyteArray untouched = env_->NewByteArray(4);
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, get, untouched, 4)), 0);
  HRESULT hr = 0;
  TakeJavaFailure(&hr);
  EXPECT_EQ(hr, kInvalidArg);
  jbyte first = 1;
  env_->GetByteArrayRegion(untouched, 0, 1, &first);
  EXPECT_EQ(first, 0);
}

// ------------------------------------------------------------------------------------------ interface boxes

TEST_F(WrapperBoxes, InterfaceBoxesGiveStubsTheirObjectsAndWrapJavaImplementations) {
  jobject rec = New("com/qvi/qvConfig/RecIDataConfig");
  const ComPtr<IQvDataConfig> config = IDataConfigFromJava(env_, rec);
  const ComPtr<test::TFakeIDBServer> server = MakeComObject<test::TFakeIDBServer>();
  jobject java_server = New("com/qvi/qvConfig/RecIDBServer");
  struct Case {
    const char* name;
    jobject element;
    std::function<void(IQvDBServer*)> check;
  };
  const std::vector<Case> cases = {
      {"null", nullptr, [](IQvDBServer* s) { EXPECT_EQ(s, nullptr); }},
      {"a stub", IDBServerToJava(env_, server.Get(), false),
       [&](IQvDBServer* s) { EXPECT_EQ(IdentityOf(s).Get(), IdentityOf(server.Get()).Get()); }},
      {"a Java implementation", java_server,
       [&](IQvDBServer* s) {
         ASSERT_NE(s, nullptr);
         EXPECT_TRUE(env_->IsSameObject(IDBServerToJava(env_, s, false), java_server));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetObject(rec, "interfaceResult", "Ljava/lang/Object;", c.element);
    SetBool(rec, "boolResult", true);
    IQvDBServer* found = nullptr;
    VARIANT_BOOL ok = 0;
    EXPECT_EQ(config->FindSharedDBServer(BStr("key"), &found, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    c.check(found);
    if (found) found->Release();
  }

  // Java to COM: a null element passes nil, and the COM member's server fills the element.
  const ComPtr<test::TFakeIDataConfig> fake = MakeComObject<test::TFakeIDataConfig>();
  fake->object_result = ComPtr<IUnknown>(static_cast<IUnknown*>(server.Get()));
  jobject stub = IDataConfigToJava(env_, fake.Get(), false);
  jobjectArray box = Objects("com/qvi/qvConfig/IDBServer", nullptr);
  Checked(env_->CallBooleanMethod(
      stub, Method(stub, "findSharedDBServer", "(Ljava/lang/String;[Lcom/qvi/qvConfig/IDBServer;)Z"), nullptr, box));
  EXPECT_EQ(fake->calls, std::vector<std::string>{"FindSharedDBServer(, null)"});
  jobject element = env_->GetObjectArrayElement(box, 0);
  EXPECT_EQ(IdentityOf(GetStubInterface(env_, element).Get()).Get(), IdentityOf(server.Get()).Get());
}

// ------------------------------------------------------------------------------------------ special members

TEST_F(WrapperBoxes, CustomParameterKeepsItsSetterBeforeItsGetter) {
  jobject rec = New("com/qvi/qvConfig/RecIColumnInfoItem");
  const ComPtr<IQvColumnInfoItem> item = IColumnInfoItemFromJava(env_, rec);
  SetObject(rec, "objectResult", "Ljava/lang/Object;", StringToJava(env_, "p"));
  void** slots = *reinterpret_cast<void***>(item.Get());
  Variant value;
  EXPECT_EQ(reinterpret_cast<HRESULT (*)(void*, const Variant&)>(slots[33])(item.Get(), Variant(3)), S_OK);
  EXPECT_EQ(reinterpret_cast<HRESULT (*)(void*, Variant*)>(slots[34])(item.Get(), &value), S_OK);
  EXPECT_EQ(value.bstrVal().str(), "p");
  EXPECT_EQ(Calls(rec), "[setCustomParameter(3), getCustomParameter()]");

  const ComPtr<test::TFakeIColumnInfoItem> fake = MakeComObject<test::TFakeIColumnInfoItem>();
  fake->variant_result = Variant(8);
  jobject stub = IColumnInfoItemToJava(env_, fake.Get(), false);
  env_->CallVoidMethod(stub, Method(stub, "setCustomParameter", "(Ljava/lang/Object;)V"), nullptr), Checked();
  Checked(env_->CallObjectMethod(stub, Method(stub, "getCustomParameter", "()Ljava/lang/Object;")));
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"set_CustomParameter(null)", "get_CustomParameter()"}));

  // The getter is looked up first: a class lacking both is told about the getter.
  const java_units::TJavaUnit& real = java_units::kIColumnInfoItemUnit;
  std::vector<java_units::TMemberSpec> members(real.members, real.members + real.member_count);
  members[26].signature = "(I)V";
  members[27].signature = "(I)V";
  std::vector<jmethodID> ids(real.member_count);
  java_units::TJavaUnit unit{real.java,      real.com, real.iid, real.registry_iid, members.data(),
                             members.size(), nullptr,  0,        ids.data(),        real.order};
  java_units::InitIds(env_, env_->FindClass("com/qvi/qvConfig/IColumnInfoItem"), unit);
  EXPECT_EQ(TakeJavaFailure(), "Invalid signature IColumnInfoItem.getCustomParameter");
}

TEST_F(WrapperBoxes, DoublesKeepEveryBitAndStreamsCrossAsStreams) {
  jobject rec = New("com/qvi/qvConfig/RecIColumnInfoItem");
  const ComPtr<IQvColumnInfoItem> item = IColumnInfoItemFromJava(env_, rec);
  const ComPtr<test::TFakeIColumnInfoItem> fake = MakeComObject<test::TFakeIColumnInfoItem>();
  jobject stub = IColumnInfoItemToJava(env_, fake.Get(), false);
  jmethodID get = Method(stub, "getDoubleValue", "()D");
  jfieldID field = env_->GetFieldID(env_->GetObjectClass(rec), "doubleResult", "D");
  for (double x : {std::numeric_limits<double>::quiet_NaN(), -0.0, std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), 1e-310}) {
    SCOPED_TRACE(x);
    env_->SetDoubleField(rec, field, x);
    double from_java = 0;
    EXPECT_EQ(item->get_DoubleValue(&from_java), S_OK);
    EXPECT_EQ(std::memcmp(&from_java, &x, sizeof x), 0);
    fake->double_result = x;
    const double from_com = Checked(env_->CallDoubleMethod(stub, get));
    EXPECT_EQ(std::memcmp(&from_com, &x, sizeof x), 0);
  }

  // A stub of a COM stream passes that stream itself; a Java stream a new wrapper of it.
  class TStreamItem : public test::TFakeIColumnInfoItem {
  public:
    HRESULT SaveToStream(IUnknown* stream) override {
      saved = ComPtr<IUnknown>(stream);
      return S_OK;
    }
    ComPtr<IUnknown> saved;
  };
  const ComPtr<TStreamItem> saver = MakeComObject<TStreamItem>();
  jobject saver_stub = IColumnInfoItemToJava(env_, saver.Get(), false);
  jmethodID save = Method(saver_stub, "saveToStream", "(Lcom/qvi/jni/IStream;)V");
  ComPtr<IStream> memory;
  ASSERT_EQ(CreateMemoryStream({}, memory.Put()), S_OK);
  env_->CallVoidMethod(saver_stub, save, IStreamToJava(env_, memory.Get())), Checked();
  EXPECT_EQ(IdentityOf(saver->saved.Get()).Get(), IdentityOf(memory.Get()).Get());
  jobject java_stream = New("com/qvi/jnitest/JavaStream");
  env_->CallVoidMethod(saver_stub, save, java_stream), Checked();
  ASSERT_TRUE(saver->saved);
  EXPECT_NE(IdentityOf(saver->saved.Get()).Get(), IdentityOf(memory.Get()).Get());
  ComPtr<IStream> as_stream;
  EXPECT_EQ(saver->saved->QueryInterface(IStream::kIID, as_stream.PutVoid()), S_OK);
}

TEST_F(WrapperBoxes, TheTransactionLogIsAnIUnknownThatFailsBare) {
  jobject rec = New("com/qvi/qvConfig/RecITransLog");
  const ComPtr<IQvTransLog> log = ITransLogFromJava(env_, rec);
  ASSERT_TRUE(log);
  ComPtr<IDispatch> dispatch;
  EXPECT_EQ(log->QueryInterface(IDispatch::kIID, dispatch.PutVoid()), E_NOINTERFACE);
  EXPECT_EQ(log->Log(BStr("line")), S_OK);
  EXPECT_EQ(Calls(rec), "[log('line')]");
  SetObject(rec, "throwText", "Ljava/lang/String;", StringToJava(env_, "disk full"));
  SetComError(E_FAIL, "test", "before");
  EXPECT_EQ(log->Log(BStr("line")), E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "before");
}

// ------------------------------------------------------------------------------------------ per unit

TEST_F(WrapperBoxes, EveryNativeReachesItsMemberAndFailuresCrossEachWay) {
  struct Unit {
    const char* name;
    const java_units::TJavaUnit& unit;
    std::function<std::pair<test::TFakeState*, jobject>()> stub;  // a stub over a fresh fake
    std::function<HRESULT()> throwing;                            // one member of a wrapper of a throwing recorder
    bool error_info;
    int plain = 0;  // a member without boxes
  };
#define QV_UNIT_STUB(X)                                                     \
  [this]() -> std::pair<test::TFakeState*, jobject> {                       \
    auto fake = MakeComObject<test::TFake##X>();                            \
    fakes_.push_back(ComPtr<IUnknown>(static_cast<IUnknown*>(fake.Get()))); \
    return {fake.Get(), X##ToJava(env_, fake.Get(), false)};                \
  }
  auto throwing = [this](const char* rec_class) {
    jobject rec = New(rec_class);
    SetObject(rec, "throwText", "Ljava/lang/String;", StringToJava(env_, "thrown"));
    return rec;
  };
  const std::vector<Unit> units = {
      {"IDrawCellInfo", java_units::kIDrawCellInfoUnit, QV_UNIT_STUB(IDrawCellInfo),
       [&] {
         std::int32_t v = 0;
         return IDrawCellInfoFromJava(env_, throwing("com/qvi/qvConfig/RecIDrawCellInfo"))->get_Col(&v);
       },
       true},
      {"IColumnInfoItem", java_units::kIColumnInfoItemUnit, QV_UNIT_STUB(IColumnInfoItem),
       [&] { return IColumnInfoItemFromJava(env_, throwing("com/qvi/qvConfig/RecIColumnInfoItem"))->Clear(); }, true},
      {"IColumnInfo", java_units::kIColumnInfoUnit, QV_UNIT_STUB(IColumnInfo),
       [&] { return IColumnInfoFromJava(env_, throwing("com/qvi/qvConfig/RecIColumnInfo"))->ClearCache(); }, true},
      {"IColumnInfoCache", java_units::kIColumnInfoCacheUnit, QV_UNIT_STUB(IColumnInfoCache),
       [&] {
         return IColumnInfoCacheFromJava(env_, throwing("com/qvi/qvConfig/RecIColumnInfoCache"))->Add(BStr("a"), 1);
       },
       true, 1},
      {"IProvider", java_units::kIProviderUnit, QV_UNIT_STUB(IProvider),
       [&] {
         Variant v;
         return IProviderFromJava(env_, throwing("com/qvi/qvConfig/RecIProvider"))->get_Data(&v);
       },
       true},
      {"IDatabases", java_units::kIDatabasesUnit, QV_UNIT_STUB(IDatabases),
       [&] {
         std::int32_t v = 0;
         return IDatabasesFromJava(env_, throwing("com/qvi/qvConfig/RecIDatabases"))->get_Count(&v);
       },
       true},
      {"ITransLog", java_units::kITransLogUnit, QV_UNIT_STUB(ITransLog),
       [&] { return ITransLogFromJava(env_, throwing("com/qvi/qvConfig/RecITransLog"))->Log(BStr("x")); }, false},
      {"IDataConfig", java_units::kIDataConfigUnit, QV_UNIT_STUB(IDataConfig),
       [&] { return IDataConfigFromJava(env_, throwing("com/qvi/qvConfig/RecIDataConfig"))->Shutdown(); }, true},
      {"IConfigSessionIntercepter", java_units::kIConfigSessionIntercepterUnit, QV_UNIT_STUB(IConfigSessionIntercepter),
       [&] {
         IQvConfigSessionIntercepter* shared = nullptr;
         return IConfigSessionIntercepterFromJava(env_, throwing("com/qvi/qvConfig/RecIConfigSessionIntercepter"))
             ->createSharedIntercepter(&shared);
       },
       true},
  };
#undef QV_UNIT_STUB
  jclass sweep = env_->FindClass("com/qvi/jnitest/Sweep");
  ASSERT_NE(sweep, nullptr);
  jmethodID call_all = env_->GetStaticMethodID(sweep, "callAll", "(Ljava/lang/Object;)I");
  for (const Unit& u : units) {
    SCOPED_TRACE(u.name);
    // Every native reaches its own COM member.
    auto [fake, stub] = u.stub();
    const jint called = Checked(env_->CallStaticIntMethod(sweep, call_all, stub));
    EXPECT_EQ(TakeJavaFailure(), "");
    std::set<std::string> reached, members;
    for (const std::string& call : fake->calls) reached.insert(call.substr(0, call.find('(')));
    for (std::size_t i = 0; i < u.unit.member_count; ++i) members.insert(u.unit.members[i].com);
    EXPECT_EQ(static_cast<std::size_t>(called), u.unit.member_count);
    EXPECT_EQ(reached, members);

    // A failing COM member reaches Java with its HRESULT and text.
    fake->fail = kInvalidArg;
    CallMember(stub, u.unit, u.plain);
    HRESULT hr = 0;
    EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
    EXPECT_EQ(hr, kInvalidArg);

    // A throwing Java method reaches COM as E_UNEXPECTED with its message (bare: without).
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(u.throwing(), E_UNEXPECTED);
    EXPECT_EQ(ErrorText(), u.error_info ? "thrown" : "");

    // A released stub's handle is refused.
    auto [gone, gone_stub] = u.stub();
    ReleaseComHandle(IntfOf(gone_stub));
    CallMember(gone_stub, u.unit, u.plain);
    TakeJavaFailure(&hr);
    EXPECT_EQ(hr, static_cast<HRESULT>(0x80070006));
    EXPECT_TRUE(gone->calls.empty());
    SetInt(gone_stub, "intf", 0);
  }
}

// Every slot of each wrapper reaches its own Java method (a recorder's calls name each once).
#define QV_SWEEP(X)                                                               \
  {                                                                               \
#X, java_units::k##X##Unit, [this] {                                            \
     jobject rec = New("com/qvi/qvConfig/Rec" #X);                                 \
     const auto wrapper = X##FromJava(env_, rec);                                  \
     EXPECT_EQ(test::Sweep##X(wrapper.Get()).size(), java_units::k##X##Unit.member_count); \
     return rec;                                                                   \
   } \
  }

TEST_F(WrapperBoxes, EveryWrapperSlotReachesItsJavaMethod) {
  struct Unit {
    const char* name;
    const java_units::TJavaUnit& unit;
    std::function<jobject()> sweep;
  };
  const std::vector<Unit> units = {
      QV_SWEEP(IDrawCellInfo),    QV_SWEEP(IColumnInfoItem), QV_SWEEP(IColumnInfo),
      QV_SWEEP(IColumnInfoCache), QV_SWEEP(IProvider),       QV_SWEEP(IDatabases),
      QV_SWEEP(ITransLog),        QV_SWEEP(IDataConfig),     QV_SWEEP(IConfigSessionIntercepter),
  };
  for (const Unit& u : units) {
    SCOPED_TRACE(u.name);
    jobject rec = u.sweep();
    const std::string calls = Calls(rec);
    std::vector<std::string> reached, members;
    for (std::size_t at = 1; at < calls.size();) {
      const std::size_t open = calls.find('(', at);
      if (open == std::string::npos) break;
      reached.push_back(calls.substr(at, open - at));
      at = calls.find("), ", open);
      at = at == std::string::npos ? calls.size() : at + 3;
    }
    for (std::size_t i = 0; i < u.unit.member_count; ++i) members.push_back(u.unit.members[i].java);
    EXPECT_EQ(reached, members);
  }
}
#undef QV_SWEEP

}  // namespace
}  // namespace qv
