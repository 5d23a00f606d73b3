// The session, database and interceptor units against the real VM: every member once in each
// direction, failures both ways, the one-byte enumerations, the by-reference values of the login
// members, doubles, the interface results that stand for their objects, and the stored secrets
// that never enter the VM.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "javabridge/core/java_wrapper_intf.h"
#include "tests/javabridge/wrappers/generated_units.h"

namespace qv {
namespace {

using qvconfig::IQvConfigSession;
using qvconfig::IQvDatabase;
using qvconfig::IQvIntercepterCommand;
using qvconfig::IQvIntercepterConnection;
using qvconfig::IQvIntercepterResult;
using qvconfig::IQvIntercepterRow;

// The literal has its top bit set and so is unsigned, which is why the conversion to the signed
// HRESULT is spelled out. This is the value a stub must report once its Java holder has released
// it. It differs from the E_ACCESSDENIED used in the same test, so a leftover result cannot pass
// for it.
constexpr HRESULT kReleased = static_cast<HRESULT>(0x80070006);

// Fixture for the six units. Its helpers script a Java Rec object through its fields before a
// call, and the tests then read back what the object recorded. They work through env_, so they
// need an attached thread and no pending Java exception when they start.
class DatabaseWrappers : public test::GeneratedUnits {
protected:
  // Arms the Rec object so that its methods throw an exception with this text. The setting stays
  // in force for later calls; a null text disarms it, which lets one test go on using the same
  // object after its failure case.
  void Throw(jobject rec, const char* text) {
    jvalue v;
    v.l = text ? StringToJava(env_, text) : nullptr;
    SetField(rec, "throwText", "Ljava/lang/String;", v);
  }
  // The field is typed Object, so the same slot takes a stub, a Java implementation or null. The
  // value stays until it is replaced, so a test that needs another result must set it again before
  // the next call.
  void SetInterface(jobject rec, jobject value) {
    jvalue v;
    v.l = value;
    SetField(rec, "interfaceResult", "Ljava/lang/Object;", v);
  }
  // Keeps a null String apart from an empty one: a comparison with "" fails on null because the
  // text is then "(null)". The cast is unchecked, so the value must be a String.
  std::string Text(jobject value) {
    if (!value) return "(null)";
    return test::JavaText(env_, static_cast<jstring>(value));
  }
  // The COM pointer of a wrapper as a fake's interface result holds it.
  template <class Itf>
  static ComPtr<IUnknown> AsResult(const ComPtr<Itf>& itf) {
    // Goes through IDispatch to say which IUnknown base is meant. The fakes' interface results are
    // held as plain IUnknown, so sessions and commands can share one field.
    return ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IDispatch*>(itf.Get())));
  }
  // Vtable slot `slot` of `object`.
  template <class Fn, class Itf>
  static Fn Slot(Itf* object, std::size_t slot) {
    // Reads the first word of the object as its vtable pointer and indexes that table, so a test
    // pins the binary layout and not just the C++ declaration. Nothing checks Fn: it must match
    // the member's real signature, with the object itself as first argument. With 7 slots for
    // IUnknown and IDispatch, own member n of a plain unit sits at slot 6 + n.
    return reinterpret_cast<Fn>((*reinterpret_cast<void***>(object))[slot]);
  }
  // What `throwable.printStackTrace()` prints.
  std::string StackTrace(jthrowable thrown) {
    // Builds a PrintWriter over a StringWriter, lets the throwable print into it and reads the
    // collected text. The caller must have cleared the pending exception first, because JNI does
    // not allow these lookups and calls while one is pending.
    jclass writer_class = env_->FindClass("java/io/StringWriter");
    jobject writer = env_->NewObject(writer_class, env_->GetMethodID(writer_class, "<init>", "()V"));
    jclass print_class = env_->FindClass("java/io/PrintWriter");
    jobject print =
        env_->NewObject(print_class, env_->GetMethodID(print_class, "<init>", "(Ljava/io/Writer;)V"), writer);
    jclass throwable_class = env_->FindClass("java/lang/Throwable");
    env_->CallVoidMethod(thrown, env_->GetMethodID(throwable_class, "printStackTrace", "(Ljava/io/PrintWriter;)V"),
                         print);
    // A failure returns a marker text instead of going on with JNI calls. The marker does not
    // contain "COMException", so the secrets test, which looks for that word first, fails here and
    // does not pass merely because the trace holds no password.
    if (env_->ExceptionCheck()) return "(printStackTrace failed)";
    // Pushes anything the PrintWriter still holds into the StringWriter before its text is read.
    env_->CallVoidMethod(print, env_->GetMethodID(print_class, "flush", "()V"));
    if (env_->ExceptionCheck()) return "(flush failed)";
    auto text = static_cast<jstring>(
        env_->CallObjectMethod(writer, env_->GetMethodID(writer_class, "toString", "()Ljava/lang/String;")));
    if (env_->ExceptionCheck()) return "(printStackTrace failed)";
    return test::JavaText(env_, text);
  }
};

// Each Sweep names a unit, its member count and a few members at fixed positions, counted from 1.
// The positions tie names to places in the table, so a member inserted or moved shows up even when
// the total still fits. The two conversion functions supply the two directions, and the last
// argument is the routine that calls the COM side.
TEST_F(DatabaseWrappers, EveryMemberCrossesOnceInEachDirectionInTableOrder) {
  using namespace java_units;
  Sweep<test::TFakeIConfigSession>(kIConfigSessionUnit, 50,
                                   {{1, "sessionName"},
                                    {9, "setConfigMode"},
                                    {35, "clone_"},
                                    {42, "getDatabase"},
                                    {50, "unassureDatabaseConnections"}},
                                   {}, &IConfigSessionFromJava, &IConfigSessionToJava,
                                   &test::CallEveryIConfigSessionMember);
  // The three getters in the set are the ones whose natives answer without calling COM, so they
  // are not expected in the fake's log. The exemption concerns the Java to COM direction; a COM
  // caller of the same members still reaches the Java methods.
  Sweep<test::TFakeIDatabase>(kIDatabaseUnit, 103,
                              {{1, "getDatabaseName"},
                               {4, "getPassword"},
                               {35, "getTransIsolation"},
                               {51, "getTSDSalt"},
                               {71, "setTrustedConnection"},
                               {72, "beginTransaction"},
                               {93, "stdAuthenticate"},
                               {103, "registerIdentityCol"}},
                              {"get_Password", "get_DatabasePassword", "get_TSDSalt"}, &IDatabaseFromJava,
                              &IDatabaseToJava, &test::CallEveryIDatabaseMember);
  Sweep<test::TFakeIIntercepterConnection>(
      kIIntercepterConnectionUnit, 14, {{1, "beginTransaction"}, {6, "getIsConnected"}, {14, "resolveUserName"}}, {},
      &IIntercepterConnectionFromJava, &IIntercepterConnectionToJava, &test::CallEveryIIntercepterConnectionMember);
  // The parameter value's put is member 7, its get member 8.
  Sweep<test::TFakeIIntercepterCommand>(
      kIIntercepterCommandUnit, 20,
      {{1, "execute"}, {7, "setParamByIndexValue"}, {8, "getParamByIndexValue"}, {20, "registerParam"}}, {},
      &IIntercepterCommandFromJava, &IIntercepterCommandToJava, &test::CallEveryIIntercepterCommandMember);
  Sweep<test::TFakeIIntercepterResult>(
      kIIntercepterResultUnit, 28,
      {{1, "closeResult"}, {2, "getBOF"}, {18, "getFieldByIndexDouble"}, {28, "setRecord"}}, {},
      &IIntercepterResultFromJava, &IIntercepterResultToJava, &test::CallEveryIIntercepterResultMember);
  Sweep<test::TFakeIIntercepterRow>(kIIntercepterRowUnit, 9, {{1, "getFieldByIndexInt"}, {9, "getWasNull"}}, {},
                                    &IIntercepterRowFromJava, &IIntercepterRowToJava,
                                    &test::CallEveryIIntercepterRowMember);
}

TEST_F(DatabaseWrappers, TheDatabaseServesTheAutomationSlotsBeforeItsOwn) {
  // COM to Java: slots 7-16 reach the automation object's Java methods, 17-119 the database's.
  jobject rec = New("com/qvi/qvConfig/RecIDatabase");
  const ComPtr<IQvDatabase> database = IDatabaseFromJava(env_, rec);
  ASSERT_TRUE(database);
  // The automation members are called before the database's own, and the log must show that order.
  // Ten calls from slots 7-16 and 103 from slots 17-119 make 113 recorded names.
  EXPECT_EQ(test::SweepIAutoObject(database.Get()).size(), java_units::kIAutoObjectUnit.member_count);
  EXPECT_EQ(test::SweepIDatabase(database.Get()).size(), 103u);
  std::vector<std::string> expected = JavaNames(java_units::kIAutoObjectUnit);
  const std::vector<std::string> own = JavaNames(java_units::kIDatabaseUnit);
  // Appends the database's names after the automation ones, giving one list in vtable order. A
  // slot that reached the wrong half would change the sequence even if the number of calls stayed
  // the same.
  expected.insert(expected.end(), own.begin(), own.end());
  EXPECT_EQ(RecordedJava(rec), expected);

  // The first and last own slots by number.
  jobject second = New("com/qvi/qvConfig/RecIDatabase");
  // A fresh Rec object starts with an empty log, so the two calls by number can be compared
  // exactly, without the 113 calls of the sweep before them.
  const ComPtr<IQvDatabase> by_slot = IDatabaseFromJava(env_, second);
  BStr name;
  // Seven slots for IUnknown and IDispatch plus ten automation slots put the first own member at
  // 17. Member n is at 16 + n, so member 103 is at 119.
  EXPECT_EQ(Slot<HRESULT (*)(void*, BStr*)>(by_slot.Get(), 17)(by_slot.Get(), &name), S_OK);
  EXPECT_EQ(
      Slot<HRESULT (*)(void*, const BStr&, const BStr&)>(by_slot.Get(), 119)(by_slot.Get(), BStr("ORDERS"), BStr("ID")),
      S_OK);
  EXPECT_EQ(Calls(second), "[getDatabaseName(), registerIdentityCol('ORDERS', 'ID')]");

  // Java to COM: the automation natives on a database stub reach the automation members.
  const ComPtr<test::TFakeIDatabase> fake = MakeComObject<test::TFakeIDatabase>();
  // Only the automation natives are called here, on a stub typed as a database. The fake's log
  // must equal the automation names alone, so a native that landed on one of the database's own
  // members would be seen.
  CallEveryNative(IDatabaseToJava(env_, fake.Get(), false), java_units::kIAutoObjectUnit);
  EXPECT_EQ(RecordedCom(*fake), ComNames(java_units::kIAutoObjectUnit));
}

TEST_F(DatabaseWrappers, TheParameterValuesPutComesBeforeItsGetInBothDirections) {
  // COM to Java by slot number: slot 13 (member 7) is the put, slot 14 (member 8) the get.
  jobject rec = New("com/qvi/qvConfig/RecIIntercepterCommand");
  const ComPtr<IQvIntercepterCommand> command = IIntercepterCommandFromJava(env_, rec);
  // The text the get is to return. It differs from the "Jones" given to the put, so a get that
  // merely echoed the stored argument would be noticed.
  SetObject(rec, "objectResult", StringToJava(env_, "Smith"));
  EXPECT_EQ(Slot<HRESULT (*)(void*, std::int32_t, const Variant&)>(command.Get(), 13)(command.Get(), 4,
                                                                                      Variant(BStr("Jones"))),
            S_OK);
  // Starts as an integer, so the checks below prove that the get replaced both the type and the
  // value of the caller's VARIANT.
  Variant value(7);
  EXPECT_EQ(Slot<HRESULT (*)(void*, std::int32_t, Variant*)>(command.Get(), 14)(command.Get(), 4, &value), S_OK);
  EXPECT_EQ(Calls(rec), "[setParamByIndexValue(4, 'Jones'), getParamByIndexValue(4)]");
  ASSERT_EQ(value.vt(), VT_BSTR);
  EXPECT_EQ(value.bstrVal().str(), "Smith");

  // Java to COM: each native calls its own member.
  const ComPtr<test::TFakeIIntercepterCommand> fake = MakeComObject<test::TFakeIIntercepterCommand>();
  // An integer result, unlike the text handed to the put. It has to survive the trip to a Java
  // object and back through TVariant with its type VT_I4 intact.
  fake->variant_result = Variant(42);
  jobject stub = IIntercepterCommandToJava(env_, fake.Get(), false);
  env_->CallVoidMethod(stub, Method(stub, "setParamByIndexValue", "(ILjava/lang/Object;)V"), 4,
                       StringToJava(env_, "Jones"));
  Checked();
  jobject got = Checked(env_->CallObjectMethod(stub, Method(stub, "getParamByIndexValue", "(I)Ljava/lang/Object;"), 4));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"set_paramByIndexValue(4, 'Jones')", "get_paramByIndexValue(4)"}));
  Variant back;
  java_units::TVariant::FromJava(env_, got, back);
  EXPECT_EQ(back.vt(), VT_I4);
  EXPECT_EQ(back.lVal(), 42);

  // initIds looks the get up before the put: a class lacking the get keeps the six ids before
  // the put and takes neither.
  std::vector<bool> taken;
  EXPECT_EQ(InitIdsLacking(java_units::kIIntercepterCommandUnit, {"getParamByIndexValue"}, &taken),
            "Invalid signature IIntercepterCommand.getParamByIndexValue");
  std::vector<bool> expected(20, false);
  // The true entries are members 1 to 6. The put is member 7, at index 6, and the class does have
  // it; it stays unset because the failing lookup of member 8 comes first. Lookups in plain table
  // order would leave seven entries true.
  std::fill(expected.begin(), expected.begin() + 6, true);
  EXPECT_EQ(taken, expected);
}

// Runs one member of each unit through three stages: a Java method that throws, a COM member that
// fails, and a call on a stub already released. The members differ in result type (int, boolean
// and String), so the failure path is not tied to one kind of return value.
TEST_F(DatabaseWrappers, FailuresCrossBothWaysAndAReleasedStubIsRefused) {
  struct Case {
    const char* unit;
    std::function<test::TFakeState*(jobject*)> make_stub;  // a stub of a fake, the fake's state
    std::function<HRESULT(jobject rec)> call_wrapper;      // one member of a wrapper of a Rec
    const char* method;
    const char* signature;
  };
  std::vector<ComPtr<IUnknown>> keep;
  const auto stub_of = [&](auto fake, auto to_java) {
    keep.emplace_back(static_cast<IUnknown*>(static_cast<IDispatch*>(fake.Get())));
    // The stub is made when the case runs, not when the table is built. The closure holds its own
    // ComPtr to the fake, so the raw state pointer it returns stays valid as long as the case
    // exists. TFakeState is the common base through which one loop can set fail and read calls for
    // six different fakes.
    return std::function<test::TFakeState*(jobject*)>([this, fake, to_java](jobject* stub) {
      *stub = to_java(env_, fake.Get(), false);
      return static_cast<test::TFakeState*>(fake.Get());
    });
  };
  // Targets for the out parameters. The closures below capture them by reference, so they must be
  // declared before the table and outlive the loop. Their contents are not checked; this test is
  // about results and error texts.
  std::int32_t number = 0;
  BStr text;
  VARIANT_BOOL flag = VARIANT_FALSE;
  // Each call_wrapper makes its wrapper as a temporary, which is gone when the closure returns.
  // The error text is read after that, so the description has to outlive the ComPtr through which
  // the call was made.
  const std::vector<Case> cases = {
      {"IConfigSession", stub_of(MakeComObject<test::TFakeIConfigSession>(), &IConfigSessionToJava),
       [&](jobject rec) { return IConfigSessionFromJava(env_, rec)->get_DatabaseCount(&number); }, "getDatabaseCount",
       "()I"},
      {"IDatabase", stub_of(MakeComObject<test::TFakeIDatabase>(), &IDatabaseToJava),
       [&](jobject rec) { return IDatabaseFromJava(env_, rec)->ExecuteSQL(BStr("delete from T"), &flag); },
       "executeSQL", "(Ljava/lang/String;)Z"},
      {"IIntercepterConnection",
       stub_of(MakeComObject<test::TFakeIIntercepterConnection>(), &IIntercepterConnectionToJava),
       [&](jobject rec) { return IIntercepterConnectionFromJava(env_, rec)->getSpid(&number); }, "getSpid", "()I"},
      {"IIntercepterCommand", stub_of(MakeComObject<test::TFakeIIntercepterCommand>(), &IIntercepterCommandToJava),
       [&](jobject rec) { return IIntercepterCommandFromJava(env_, rec)->Execute(&number); }, "execute", "()I"},
      {"IIntercepterResult", stub_of(MakeComObject<test::TFakeIIntercepterResult>(), &IIntercepterResultToJava),
       [&](jobject rec) { return IIntercepterResultFromJava(env_, rec)->get_fieldName(2, &text); }, "getFieldName",
       "(I)Ljava/lang/String;"},
      {"IIntercepterRow", stub_of(MakeComObject<test::TFakeIIntercepterRow>(), &IIntercepterRowToJava),
       [&](jobject rec) { return IIntercepterRowFromJava(env_, rec)->getWasNull(&flag); }, "getWasNull", "()Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    // COM to Java: a throwing Java method is E_UNEXPECTED with its message.
    jobject rec = New((std::string("com/qvi/qvConfig/Rec") + c.unit).c_str());
    Throw(rec, "the server went away");
    EXPECT_EQ(c.call_wrapper(rec), E_UNEXPECTED);
    EXPECT_EQ(ErrorText(), "the server went away");

    // Java to COM: the member's HRESULT and description.
    jobject stub = nullptr;
    test::TFakeState* fake = c.make_stub(&stub);
    // The fake returns this code from its member. The stub must turn it into a Java exception
    // carrying both the code and the fake's description, and TakeJavaFailure gives back both.
    fake->fail = E_ACCESSDENIED;
    CallWithZeros(stub, c.method, c.signature);
    HRESULT hr = S_OK;
    EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
    EXPECT_EQ(hr, E_ACCESSDENIED);

    // A stub released by its Java holder and called again.
    fake->fail = S_OK;
    fake->calls.clear();
    // The release method is looked up on COMIUnknown and called on the stub of each unit, so the
    // same lookup serves all six cases.
    jclass unknown = env_->FindClass("com/qvi/jni/COMIUnknown");
    Checked(env_->CallIntMethod(stub, env_->GetMethodID(unknown, "release", "()I")));
    EXPECT_EQ(TakeJavaFailure(), "");
    CallWithZeros(stub, c.method, c.signature);
    // Only the code matters here, so the text is dropped. hr still holds E_ACCESSDENIED from the
    // previous stage and therefore cannot match kReleased unless this call wrote it.
    TakeJavaFailure(&hr);
    EXPECT_EQ(hr, kReleased);
    EXPECT_TRUE(fake->calls.empty());
  }
}

TEST_F(DatabaseWrappers, OneByteEnumerationsKeepTheirEightBitsBothWays) {
  // One row per property, so getter and setter run through the same checks. Pointers to virtual
  // members dispatch through the object's own vtable, so these calls reach the Java wrapper.
  struct Property {
    const char* name;  // the Java property name: get<name>, set<name>
    HRESULT (IQvDatabase::*get)(std::uint8_t*);
    HRESULT (IQvDatabase::*put)(std::uint8_t);
  };
  const std::vector<Property> properties = {
      {"TransIsolation", &IQvDatabase::get_TransIsolation, &IQvDatabase::put_TransIsolation},
      {"DatabaseType", &IQvDatabase::get_DatabaseType, &IQvDatabase::put_DatabaseType},
      {"SelectedDatabaseType", &IQvDatabase::get_SelectedDatabaseType, &IQvDatabase::put_SelectedDatabaseType},
      {"Authentication", &IQvDatabase::get_Authentication, &IQvDatabase::put_Authentication},
  };
  // Pairs of the unsigned COM byte and the signed Java byte with the same bits. 0xC8 is 200, and
  // 200 - 256 gives -56; 0xFF gives -1; 2 is below 128 and stays 2. The two high values catch a
  // conversion that clamps or sign-extends.
  const std::vector<std::pair<std::uint8_t, jbyte>> values = {{2, 2}, {0xFF, -1}, {0xC8, -56}};
  jobject rec = New("com/qvi/qvConfig/RecIDatabase");
  const ComPtr<IQvDatabase> database = IDatabaseFromJava(env_, rec);
  const ComPtr<test::TFakeIDatabase> fake = MakeComObject<test::TFakeIDatabase>();
  jobject stub = IDatabaseToJava(env_, fake.Get(), false);
  for (const Property& p : properties) {
    const std::string getter = std::string("get") + p.name;
    const std::string setter = std::string("set") + p.name;
    for (const auto& [com, java] : values) {
      SCOPED_TRACE(std::string(p.name) + " " + std::to_string(com));
      // COM to Java: only the one byte of the caller's out value is written.
      SetField(rec, "byteResult", "B", jvalue{.b = java});
      // The getter is pointed at the second of four marked bytes. A write wider than one byte, as
      // for a normal 32-bit enumeration, would spoil the markers after it, and out[0] guards the
      // byte before.
      std::uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
      EXPECT_EQ(((*database).*p.get)(&out[1]), S_OK);
      EXPECT_EQ(out[0], 0xAA);
      EXPECT_EQ(out[1], com);
      EXPECT_EQ(out[2], 0xAA);
      EXPECT_EQ(out[3], 0xAA);
      EXPECT_EQ(((*database).*p.put)(com), S_OK);
      // Java to COM.
      fake->byte_result = com;
      EXPECT_EQ(Checked(env_->CallByteMethod(stub, Method(stub, getter.c_str(), "()B"))), java);
      env_->CallVoidMethod(stub, Method(stub, setter.c_str(), "(B)V"), java);
      Checked();
      EXPECT_EQ(TakeJavaFailure(), "");
    }
  }
  // Builds both expected logs in the same nested order as the calls above: 4 properties, 3 values,
  // a get and a set each, so 24 entries per side. The size test leaves out the comma while the
  // text is still just the bracket. The same value appears as setTransIsolation(-56) in the Java
  // log and set_TransIsolation(200) in the COM log.
  std::string java_calls = "[";
  std::vector<std::string> com_calls;
  for (const Property& p : properties) {
    for (const auto& [com, java] : values) {
      java_calls += std::string(java_calls.size() > 1 ? ", " : "") + "get" + p.name + "(), set" + p.name + "(" +
                    std::to_string(java) + ")";
      com_calls.push_back(std::string("get_") + p.name + "()");
      com_calls.push_back(std::string("set_") + p.name + "(" + std::to_string(com) + ")");
    }
  }
  EXPECT_EQ(Calls(rec), java_calls + "]");
  EXPECT_EQ(fake->calls, com_calls);
}

TEST_F(DatabaseWrappers, AComCallerGetsTheLoginBoxesBackOnlyAfterANormalReturn) {
  jobject rec = New("com/qvi/qvConfig/RecIDatabase");
  const ComPtr<IQvDatabase> database = IDatabaseFromJava(env_, rec);
  const ComPtr<test::TFakeIConfiguration> config = MakeComObject<test::TFakeIConfiguration>();
  const ComPtr<test::TFakeIQuery> query = MakeComObject<test::TFakeIQuery>();

  // StdAuthenticate: Java replaces both elements; the caller sees them after the call.
  SetObject(rec, "objectResult", StringToJava(env_, "ticket"));
  SetField(rec, "boolResult", "Z", jvalue{.z = JNI_TRUE});
  Variant data(BStr("cookie"));
  VARIANT_BOOL changed = VARIANT_FALSE;
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(database->StdAuthenticate(config.Get(), query.Get(), BStr("alice"), BStr(""), 3, &data, &changed, &ok),
            S_OK);
  // The log shows the two by-reference values as one-element arrays with what the caller passed
  // in: 'cookie' and false, not the replacements made during the call.
  EXPECT_EQ(Calls(rec), "[stdAuthenticate(IConfiguration, IQuery, 'alice', '', 3, ['cookie'], [false])]");
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(changed, VARIANT_TRUE);
  ASSERT_EQ(data.vt(), VT_BSTR);
  EXPECT_EQ(data.bstrVal().str(), "ticket");

  // A throwing Java method leaves both as passed; the flag result is the call's (false).
  Throw(rec, "account locked");
  Variant kept(BStr("cookie"));
  VARIANT_BOOL flag = VARIANT_FALSE;
  // Preset to true so that the false expected afterwards must have been written by the failing
  // call. The by-reference values follow the opposite rule: data and flag keep what the caller
  // passed.
  ok = VARIANT_TRUE;
  EXPECT_EQ(database->StdAuthenticate(config.Get(), query.Get(), BStr("alice"), BStr("pw"), 3, &kept, &flag, &ok),
            E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "account locked");
  ASSERT_EQ(kept.vt(), VT_BSTR);
  EXPECT_EQ(kept.bstrVal().str(), "cookie");
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(ok, VARIANT_FALSE);
  // Disarms the exception; the remaining calls on the same object are expected to return normally.
  Throw(rec, nullptr);

  // RetrieveAccessKeys: whatever the caller left in the out VARIANT never reaches Java; the LONG
  // goes in and comes back.
  SetObject(rec, "objectResult", StringToJava(env_, "keys"));
  SetField(rec, "intResult", "I", jvalue{.i = 9});
  // The first argument is out only, the second in and out. Java therefore sees an uninitialized
  // variant in place of "left over", but does see the 5, and the caller gets 9 back.
  Variant keys(BStr("left over"));
  std::int32_t count = 5;
  EXPECT_EQ(database->RetrieveAccessKeys(&keys, &count, &ok), S_OK);
  ASSERT_EQ(keys.vt(), VT_BSTR);
  EXPECT_EQ(keys.bstrVal().str(), "keys");
  EXPECT_EQ(count, 9);

  // GetIdentityCol: the out text starts empty.
  SetObject(rec, "textResult", StringToJava(env_, "ORDER_ID"));
  BStr column("left over");
  EXPECT_EQ(database->GetIdentityCol(BStr("ORDERS"), &column, &ok), S_OK);
  EXPECT_EQ(column.str(), "ORDER_ID");
  // The log still holds the two stdAuthenticate calls, so the new entries are searched for instead
  // of comparing the whole text.
  const std::string calls = Calls(rec);
  EXPECT_NE(calls.find("retrieveAccessKeys([COMVariant.UNINITIALIZED], [5])"), std::string::npos) << calls;
  EXPECT_NE(calls.find("getIdentityCol('ORDERS', [''])"), std::string::npos) << calls;
}

TEST_F(DatabaseWrappers, AJavaCallerFindsTheLoginBoxesFilledOnlyAfterSuccess) {
  const ComPtr<test::TFakeIDatabase> fake = MakeComObject<test::TFakeIDatabase>();
  jobject stub = IDatabaseToJava(env_, fake.Get(), false);
  // By-reference parameters are one-element Java arrays: Object[] for the VARIANT, boolean[] for
  // the flag, and further down int[] for the LONG and String[] for the text. The native reads
  // element 0 on the way in, where the value goes in at all, and writes it after success.
  jmethodID authenticate = Method(stub, "stdAuthenticate",
                                  "(Lcom/qvi/qvConfig/IConfiguration;Lcom/qvi/qvConfig/IQuery;Ljava/lang/String;"
                                  "Ljava/lang/String;I[Ljava/lang/Object;[Z)Z");
  jclass object_class = env_->FindClass("java/lang/Object");
  jobjectArray data = env_->NewObjectArray(1, object_class, StringToJava(env_, "cookie"));
  jbooleanArray changed = env_->NewBooleanArray(1);
  const jboolean no = JNI_FALSE;
  env_->SetBooleanArrayRegion(changed, 0, 1, &no);

  // A failing member leaves both boxes as they were and answers false.
  fake->variant_result = Variant(42);
  fake->bool_result = VARIANT_TRUE;
  fake->fail = E_ACCESSDENIED;
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, authenticate, nullptr, nullptr, nullptr, StringToJava(env_, "pw"), 3,
                                            data, changed)),
            JNI_FALSE);
  HRESULT hr = S_OK;
  EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
  EXPECT_EQ(hr, E_ACCESSDENIED);
  EXPECT_EQ(Text(env_->GetObjectArrayElement(data, 0)), "cookie");
  // Starts as true, so the false expected next must come from the array and not from the
  // variable's own initial value.
  jboolean after = JNI_TRUE;
  env_->GetBooleanArrayRegion(changed, 0, 1, &after);
  EXPECT_EQ(after, JNI_FALSE);

  // After success both carry the member's values; a null configuration and texts arrive as nil
  // and empty texts.
  fake->fail = S_OK;
  fake->calls.clear();
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, authenticate, nullptr, nullptr, nullptr, StringToJava(env_, "pw"), 3,
                                            data, changed)),
            JNI_TRUE);
  EXPECT_EQ(TakeJavaFailure(), "");
  // The null user name arrives as an empty text between the commas. 'cookie' and false are the
  // boxes' original contents, which shows again that the failed call before did not change what is
  // passed in now.
  EXPECT_EQ(fake->calls, std::vector<std::string>{"StdAuthenticate(null, null, , pw, 3, 'cookie', false)"});
  Variant back;
  java_units::TVariant::FromJava(env_, env_->GetObjectArrayElement(data, 0), back);
  EXPECT_EQ(back.vt(), VT_I4);
  EXPECT_EQ(back.lVal(), 42);
  env_->GetBooleanArrayRegion(changed, 0, 1, &after);
  EXPECT_EQ(after, JNI_TRUE);

  // RetrieveAccessKeys: the LONG the member writes is in element 0 afterwards.
  fake->calls.clear();
  // Differs from the 5 placed in the array, so the check tells a value written by the member from
  // one left in the box.
  fake->long_result = 17;
  fake->variant_result = Variant(BStr("keys"));
  jobjectArray keys = env_->NewObjectArray(1, object_class, StringToJava(env_, "from java"));
  jintArray count = env_->NewIntArray(1);
  const jint five = 5;
  env_->SetIntArrayRegion(count, 0, 1, &five);
  Checked(env_->CallBooleanMethod(stub, Method(stub, "retrieveAccessKeys", "([Ljava/lang/Object;[I)Z"), keys, count));
  EXPECT_EQ(TakeJavaFailure(), "");
  jint got = 0;
  env_->GetIntArrayRegion(count, 0, 1, &got);
  EXPECT_EQ(got, 17);
  EXPECT_EQ(Text(env_->GetObjectArrayElement(keys, 0)), "keys");

  // GetIdentityCol: the returned text replaces element 0.
  fake->text_result = BStr("ORDER_ID");
  jobjectArray column = env_->NewObjectArray(1, env_->FindClass("java/lang/String"), StringToJava(env_, "from java"));
  Checked(env_->CallBooleanMethod(stub, Method(stub, "getIdentityCol", "(Ljava/lang/String;[Ljava/lang/String;)Z"),
                                  StringToJava(env_, "ORDERS"), column));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(Text(env_->GetObjectArrayElement(column, 0)), "ORDER_ID");
  // The log prints "out" for the VARIANT and the text, where Java had put "from java", while the
  // LONG shows its incoming 5.
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"RetrieveAccessKeys(out, 5)", "GetIdentityCol(ORDERS, out)"}));

  // A null or empty box is refused before COM is called, and the other box is left alone.
  fake->calls.clear();
  // The array holds 17 from the successful call, so it is set back to 5. Finding 5 at the end then
  // proves that the refused calls wrote nothing into it.
  env_->SetIntArrayRegion(count, 0, 1, &five);
  Checked(
      env_->CallBooleanMethod(stub, Method(stub, "retrieveAccessKeys", "([Ljava/lang/Object;[I)Z"), nullptr, count));
  EXPECT_EQ(TakeJavaFailure(&hr), "The by-reference array is null");
  EXPECT_EQ(hr, E_POINTER);
  // Here the first box is good and the second has length zero. Both must be checked before the COM
  // call, or the member would run and its result would have nowhere to go. A null array gives
  // E_POINTER, an empty one E_FAIL.
  Checked(env_->CallBooleanMethod(stub, Method(stub, "retrieveAccessKeys", "([Ljava/lang/Object;[I)Z"), keys,
                                  env_->NewIntArray(0)));
  EXPECT_EQ(TakeJavaFailure(&hr), "The by-reference array holds no element");
  EXPECT_EQ(hr, E_FAIL);
  env_->GetIntArrayRegion(count, 0, 1, &got);
  EXPECT_EQ(got, 5);
  EXPECT_TRUE(fake->calls.empty());
}

TEST_F(DatabaseWrappers, DoublesKeepEveryBitAndAFailingReadGivesZero) {
  // A quiet NaN with payload 0x123, negative zero, the smallest positive subnormal and negative
  // infinity. Each loses something if it passes through text, through float or through arithmetic
  // that rewrites NaNs or flushes small values.
  const std::vector<double> values = {std::bit_cast<double>(std::uint64_t{0x7FF8000000000123}), -0.0,
                                      std::numeric_limits<double>::denorm_min(),
                                      -std::numeric_limits<double>::infinity()};
  jobject rec = New("com/qvi/qvConfig/RecIIntercepterResult");
  const ComPtr<IQvIntercepterResult> result = IIntercepterResultFromJava(env_, rec);
  const ComPtr<test::TFakeIIntercepterRow> fake = MakeComObject<test::TFakeIIntercepterRow>();
  jobject stub = IIntercepterRowToJava(env_, fake.Get(), false);
  for (const double value : values) {
    SCOPED_TRACE(std::bit_cast<std::uint64_t>(value));
    SetField(rec, "doubleResult", "D", jvalue{.d = value});
    // None of the tested values, so the getter must have written the variable.
    double got = 1.5;
    EXPECT_EQ(result->getFieldByIndexDouble(3, &got), S_OK);
    // Compared as bit patterns because == will not do: a NaN is unequal even to itself, and -0.0
    // equals 0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(value));

    fake->double_result = value;
    const jdouble java = Checked(env_->CallDoubleMethod(stub, Method(stub, "getFieldByIndexDouble", "(I)D"), 3));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(java), std::bit_cast<std::uint64_t>(value));
  }

  // The values a COM caller writes reach Java unchanged (Java sees -0.0 as such).
  EXPECT_EQ(result->setFieldByIndexDouble(1, -0.0), S_OK);
  EXPECT_NE(Calls(rec).find("setFieldByIndexDouble(1, -0.0)"), std::string::npos) << Calls(rec);

  // A failing member: COMException, and the native answers 0.0 whatever the member held.
  fake->double_result = 7.5;
  fake->fail = static_cast<HRESULT>(0x80004005);
  const jdouble failed = Checked(env_->CallDoubleMethod(stub, Method(stub, "getFieldByIndexDouble", "(I)D"), 3));
  HRESULT hr = S_OK;
  EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80004005));
  // All bits zero means positive zero exactly; -0.0 would fail here although it compares equal to
  // 0.0.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(failed), 0u);
}

TEST_F(DatabaseWrappers, CursorTextsAndFlagsCrossAsTheirValues) {
  jobject rec = New("com/qvi/qvConfig/RecIIntercepterResult");
  const ComPtr<IQvIntercepterResult> result = IIntercepterResultFromJava(env_, rec);
  // A null Java text is the empty BSTR.
  SetObject(rec, "textResult", nullptr);
  // Holds a text beforehand, so the empty result shows that the null from Java was written as an
  // empty BSTR and the old text was not left in place.
  BStr text("before");
  EXPECT_EQ(result->getFieldByIndexString(0, &text), S_OK);
  EXPECT_EQ(text.str(), "");
  // A throwing next: E_UNEXPECTED with its message, and the flag written (false).
  Throw(rec, "cursor closed");
  // Starts as true, so the false checked below must have been written. A caller that loops on the
  // flag without looking at the HRESULT then stops.
  VARIANT_BOOL more = VARIANT_TRUE;
  EXPECT_EQ(result->Next(&more), E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "cursor closed");
  EXPECT_EQ(more, VARIANT_FALSE);

  // Java to COM: an empty field text is an empty String, never null; a nonzero flag is true.
  const ComPtr<test::TFakeIIntercepterResult> fake = MakeComObject<test::TFakeIIntercepterResult>();
  jobject stub = IIntercepterResultToJava(env_, fake.Get(), false);
  jobject empty =
      Checked(env_->CallObjectMethod(stub, Method(stub, "getFieldByIndexString", "(I)Ljava/lang/String;"), 0));
  EXPECT_EQ(Text(empty), "");
  // Neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, which is 0. Comparing the flag with
  // VARIANT_TRUE would wrongly answer false; the native has to test for nonzero.
  fake->bool_result = 1;
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, Method(stub, "next", "()Z"))), JNI_TRUE);
  env_->CallVoidMethod(stub, Method(stub, "setFieldByIndexString", "(ILjava/lang/String;)V"), 2, nullptr);
  Checked();
  env_->CallVoidMethod(stub, Method(stub, "setFieldByIndexValue", "(ILjava/lang/Object;)V"), 2, nullptr);
  Checked();
  EXPECT_EQ(TakeJavaFailure(), "");
  // Null is treated by parameter type: as a String it reaches COM as an empty text, seen as
  // nothing after the comma, while as an Object it stays a null value.
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"getFieldByIndexString(0)", "Next()", "setFieldByIndexString(2, )",
                                                   "setFieldByIndexValue(2, null)"}));
}

TEST_F(DatabaseWrappers, InterfaceResultsAndArgumentsStandForTheirObjects) {
  // COM to Java: Clone passes the configuration as a stub; a stub result is its COM session, a
  // Java session a new wrapper of it, null nil.
  jobject rec = New("com/qvi/qvConfig/RecIConfigSession");
  const ComPtr<IQvConfigSession> session = IConfigSessionFromJava(env_, rec);
  const ComPtr<test::TFakeIConfiguration> config = MakeComObject<test::TFakeIConfiguration>();
  const ComPtr<test::TFakeIConfigSession> other = MakeComObject<test::TFakeIConfigSession>();
  jobject java_session = New("com/qvi/qvConfig/RecIConfigSession");
  SetInterface(rec, IConfigSessionToJava(env_, other.Get(), false));
  ComPtr<IQvConfigSession> cloned;
  EXPECT_EQ(session->Clone(config.Get(), cloned.Put()), S_OK);
  // Compares identities instead of the raw pointers, since under the COM rules only the IUnknown
  // pointer of an object identifies it. Equality shows that the stub was unwrapped and no second
  // wrapper was put around it.
  EXPECT_EQ(IdentityOf(cloned.Get()).Get(), IdentityOf(other.Get()).Get());
  SetInterface(rec, java_session);
  EXPECT_EQ(session->Clone(config.Get(), cloned.Put()), S_OK);
  ASSERT_TRUE(cloned);
  // Turns the wrapper back into Java and expects the original object. IsSameObject is needed
  // because two JNI references to one object need not have equal values.
  EXPECT_TRUE(env_->IsSameObject(IConfigSessionToJava(env_, cloned.Get(), false), java_session));
  SetInterface(rec, nullptr);
  EXPECT_EQ(session->Clone(nullptr, cloned.Put()), S_OK);
  EXPECT_FALSE(cloned);
  // A nil interceptor is a Java null; an index passes unchanged.
  EXPECT_EQ(session->put_Intercepter(nullptr), S_OK);
  ComPtr<IQvDatabase> database;
  EXPECT_EQ(session->get_Database(-5, database.Put()), S_OK);
  EXPECT_EQ(Calls(rec),
            "[clone_(IConfiguration), clone_(IConfiguration), clone_(null), setIntercepter(null), "
            "getDatabase(-5)]");

  // Java to COM: clone_ binds to its export; a COM result that wraps a Java session gives that
  // Java object back, not a new stub.
  const ComPtr<test::TFakeIConfigSession> fake = MakeComObject<test::TFakeIConfigSession>();
  // The COM result is itself a wrapper around java_session, so the native has to recognize it and
  // hand out the Java object inside.
  fake->object_result = AsResult(IConfigSessionFromJava(env_, java_session));
  jobject stub = IConfigSessionToJava(env_, fake.Get(), false);
  jobject got = Checked(env_->CallObjectMethod(
      stub, Method(stub, "clone_", "(Lcom/qvi/qvConfig/IConfiguration;)Lcom/qvi/qvConfig/IConfigSession;"), nullptr));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_TRUE(env_->IsSameObject(got, java_session));
  env_->CallVoidMethod(stub, Method(stub, "setIntercepter", "(Lcom/qvi/qvConfig/IConfigSessionIntercepter;)V"),
                       nullptr);
  Checked();
  Checked(env_->CallObjectMethod(stub, Method(stub, "getDatabase", "(I)Lcom/qvi/qvConfig/IDatabase;"), 99));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"Clone(null)", "set_Intercepter(null)", "get_Database(99)"}));

  // A command from getQuery: a stub gives its COM command, a Java one a new wrapper, null nil.
  jobject connection_rec = New("com/qvi/qvConfig/RecIIntercepterConnection");
  const ComPtr<IQvIntercepterConnection> connection = IIntercepterConnectionFromJava(env_, connection_rec);
  const ComPtr<test::TFakeIIntercepterCommand> com_command = MakeComObject<test::TFakeIIntercepterCommand>();
  jobject java_command = New("com/qvi/qvConfig/RecIIntercepterCommand");
  // Each case sets what the Java getQuery returns and checks the COM command that comes out, so
  // the three kinds of result share one call.
  struct Case {
    const char* name;
    jobject result;
    std::function<void(IQvIntercepterCommand*)> check;
  };
  const std::vector<Case> cases = {
      {"a stub of a COM command", IIntercepterCommandToJava(env_, com_command.Get(), false),
       [&](IQvIntercepterCommand* got) { EXPECT_EQ(IdentityOf(got).Get(), IdentityOf(com_command.Get()).Get()); }},
      {"a Java command", java_command,
       [&](IQvIntercepterCommand* got) {
         // A failing ASSERT returns from this closure only, which is enough to avoid passing a
         // null command to the conversion below; the loop goes on with the next case.
         ASSERT_NE(got, nullptr);
         EXPECT_TRUE(env_->IsSameObject(IIntercepterCommandToJava(env_, got, false), java_command));
       }},
      {"null", nullptr, [](IQvIntercepterCommand* got) { EXPECT_EQ(got, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetInterface(connection_rec, c.result);
    ComPtr<IQvIntercepterCommand> command;
    EXPECT_EQ(connection->getQuery(BStr("select 1"), VARIANT_TRUE, command.Put()), S_OK);
    c.check(command.Get());
  }

  // Java to COM: getProcedure of a COM connection whose command wraps a Java one gives that
  // Java command; a plain COM command a new stub bound to it. Open giving nil is null.
  const ComPtr<test::TFakeIIntercepterConnection> com_connection = MakeComObject<test::TFakeIIntercepterConnection>();
  jobject connection_stub = IIntercepterConnectionToJava(env_, com_connection.Get(), false);
  jmethodID procedure =
      Method(connection_stub, "getProcedure", "(Ljava/lang/String;I)Lcom/qvi/qvConfig/IIntercepterCommand;");
  com_connection->object_result = AsResult(IIntercepterCommandFromJava(env_, java_command));
  EXPECT_TRUE(env_->IsSameObject(
      Checked(env_->CallObjectMethod(connection_stub, procedure, StringToJava(env_, "NEXT_ID"), 2)), java_command));
  // Replaces the Java-backed command with a plain COM one. The same native now has no Java object
  // to give back and must make a stub, whose COM pointer is compared by identity below.
  com_connection->object_result = AsResult(com_command);
  jobject command_stub = Checked(env_->CallObjectMethod(connection_stub, procedure, nullptr, 2));
  ASSERT_NE(command_stub, nullptr);
  EXPECT_EQ(IdentityOf(GetStubInterface(env_, command_stub).Get()).Get(), IdentityOf(com_command.Get()).Get());
  EXPECT_EQ(Checked(env_->CallObjectMethod(command_stub,
                                           Method(command_stub, "open", "()Lcom/qvi/qvConfig/IIntercepterResult;"))),
            nullptr);
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(com_connection->calls, (std::vector<std::string>{"getProcedure(NEXT_ID, 2)", "getProcedure(, 2)"}));

  // A Java row given to a COM result's getRecord reaches COM as a wrapper of that row.
  const ComPtr<test::TFakeIIntercepterResult> com_result = MakeComObject<test::TFakeIIntercepterResult>();
  jobject result_stub = IIntercepterResultToJava(env_, com_result.Get(), false);
  jobject java_row = New("com/qvi/qvConfig/RecIIntercepterRow");
  env_->CallVoidMethod(result_stub, Method(result_stub, "getRecord", "(Lcom/qvi/qvConfig/IIntercepterRow;)V"),
                       java_row);
  Checked();
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(com_result->calls, std::vector<std::string>{"getRecord(object)"});
}

TEST_F(DatabaseWrappers, EveryNativeOfTheSixUnitsIsExportedUnderItsJniName) {
  // RTLD_NOW resolves the library's undefined symbols at once, so a missing dependency is reported
  // here and not at some later call. RTLD_LOCAL keeps its symbols out of the global scope; the
  // lookups below go through the handle.
  void* library = dlopen(QV_BRIDGE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // Selects the six classes from the full native table. A name here that matched no table entry
  // would simply be skipped, which is why the total is checked after the loop.
  const std::set<std::string> units = {
      "com.qvi.qvConfig.IConfigSession",         "com.qvi.qvConfig.IDatabase",
      "com.qvi.qvConfig.IIntercepterConnection", "com.qvi.qvConfig.IIntercepterCommand",
      "com.qvi.qvConfig.IIntercepterResult",     "com.qvi.qvConfig.IIntercepterRow"};
  std::size_t exports = 0;
  std::string clone_symbol;
  for (const java_units::TNativeClass& cls : java_units::QvConfigNativeClasses()) {
    if (!units.count(cls.name)) continue;
    for (std::size_t i = 0; i < cls.count; ++i) {
      ++exports;
      // Looks up each symbol the table lists, so a native that is registered but not exported is
      // reported by its symbol. The VM finds natives by these names when it binds them itself.
      EXPECT_NE(dlsym(library, cls.natives[i].symbol), nullptr) << cls.natives[i].symbol;
      if (std::string(cls.name) == "com.qvi.qvConfig.IConfigSession" && std::string(cls.natives[i].name) == "clone_")
        clone_symbol = cls.natives[i].symbol;
    }
  }
  // The member counts add up to 224 (50 + 103 + 14 + 20 + 28 + 9), so the total includes 36
  // natives beyond one per member. It must be updated when a member is added to one of these
  // units.
  EXPECT_EQ(exports, 260u);
  // The only underscore of the six units' Java names.
  EXPECT_EQ(clone_symbol, "Java_com_qvi_qvConfig_IConfigSession_clone_1");
  dlclose(library);
}

TEST_F(DatabaseWrappers, StoredSecretsNeverEnterTheVm) {
  // The getters of the password, the database password and the salt answer "" without COM.
  const ComPtr<test::TFakeIDatabase> fake = MakeComObject<test::TFakeIDatabase>();
  // The fake would return this text from any text getter. An empty answer together with an empty
  // log shows that the native did not ask COM at all, as opposed to asking and discarding the
  // answer.
  fake->text_result = BStr("hunter2");
  jobject stub = IDatabaseToJava(env_, fake.Get(), false);
  for (const char* getter : {"getPassword", "getDatabasePassword", "getTSDSalt"}) {
    SCOPED_TRACE(getter);
    jobject got = Checked(env_->CallObjectMethod(stub, Method(stub, getter, "()Ljava/lang/String;")));
    EXPECT_EQ(TakeJavaFailure(), "");
    EXPECT_EQ(Text(got), "");
  }
  EXPECT_TRUE(fake->calls.empty());

  // A password handed to a failing put reaches COM but neither the exception's text nor its
  // printed trace.
  fake->fail = E_ACCESSDENIED;
  env_->CallVoidMethod(stub, Method(stub, "setPassword", "(Ljava/lang/String;)V"), StringToJava(env_, "hunter2"));
  // The local reference keeps the exception usable after ExceptionClear. It has to be cleared
  // before StackTrace, whose JNI calls must not run with an exception pending.
  jthrowable thrown = env_->ExceptionOccurred();
  ASSERT_NE(thrown, nullptr);
  env_->ExceptionClear();
  const std::string trace = StackTrace(thrown);
  EXPECT_NE(trace.find("COMException"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("hunter2"), std::string::npos) << trace;
  // Makes the exception pending again, because TakeJavaFailure reads its message from the pending
  // one.
  env_->Throw(thrown);
  const std::string message = TakeJavaFailure();
  EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
  // Shows that the put really carried the password to COM. Without this the checks above would
  // also pass if the native had dropped its argument.
  EXPECT_EQ(fake->calls, std::vector<std::string>{"set_Password(hunter2)"});

  // COM to Java: a Java put that throws prints its own trace; the password passed stays out of
  // the error text and of what the bridge prints.
  jobject rec = New("com/qvi/qvConfig/RecIDatabase");
  const ComPtr<IQvDatabase> database = IDatabaseFromJava(env_, rec);
  Throw(rec, "read-only connection");
  // gtest redirects the stderr descriptor itself, so output the VM prints is caught along with
  // that of the C++ side. It must be active before the three failing puts and be ended by
  // GetCapturedStderr.
  testing::internal::CaptureStderr();
  EXPECT_EQ(database->put_Password(BStr("hunter2")), E_UNEXPECTED);
  EXPECT_EQ(database->put_DatabasePassword(BStr("hunter2")), E_UNEXPECTED);
  EXPECT_EQ(database->put_TSDSalt(BStr("hunter2")), E_UNEXPECTED);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.find("hunter2"), std::string::npos) << printed;
  EXPECT_EQ(ErrorText(), "read-only connection");
}

TEST_F(DatabaseWrappers, BadInputIsRefusedWithTheUnitsTexts) {
  // The first table gives each unit's COM interface name and member count, the second the expected
  // texts for stubs with no COM object behind them. The texts use the COM member's name, so a
  // property's get and put share one, as with paramByIndexValue. getPassword is refused here too,
  // although on a live stub it answers without calling COM.
  SweepStubsOfNothing(
      {{"com.qvi.qvConfig.IConfigSession", {"IQvConfigSession", 50}},
       {"com.qvi.qvConfig.IDatabase", {"IQvDatabase", 103}},
       {"com.qvi.qvConfig.IIntercepterConnection", {"IQvIntercepterConnection", 14}},
       {"com.qvi.qvConfig.IIntercepterCommand", {"IQvIntercepterCommand", 20}},
       {"com.qvi.qvConfig.IIntercepterResult", {"IQvIntercepterResult", 28}},
       {"com.qvi.qvConfig.IIntercepterRow", {"IQvIntercepterRow", 9}}},
      {{"IConfigSession.getDatabases", "calling abstract IQvConfigSession.Databases"},
       {"IConfigSession.setConfigMode", "calling abstract IQvConfigSession.ConfigMode"},
       {"IConfigSession.getQuorvia", "calling abstract IQvConfigSession.Quorvia"},
       {"IConfigSession.clone_", "calling abstract IQvConfigSession.Clone"},
       {"IDatabase.getDatabaseName", "calling abstract IQvDatabase.DatabaseName"},
       {"IDatabase.setUsername", "calling abstract IQvDatabase.Username"},
       {"IDatabase.getPassword", "calling abstract IQvDatabase.Password"},
       {"IDatabase.open", "calling abstract IQvDatabase.Open"},
       {"IDatabase.getParams", "calling abstract IQvDatabase.Params"},
       {"IDatabase.getLocalOvraConfigPath", "calling abstract IQvDatabase.LocalOvraConfigPath"},
       {"IDatabase.stdAuthenticate", "calling abstract IQvDatabase.StdAuthenticate"},
       {"IDatabase.getNextNumTable", "calling abstract IQvDatabase.NextNumTable"},
       {"IDatabase.setAllowedAuthenticators", "calling abstract IQvDatabase.AllowedAuthenticators"},
       {"IDatabase.getSpid", "calling abstract IQvDatabase.spid"},
       {"IDatabase.setTransLog", "calling abstract IQvDatabase.TransLog"},
       {"IIntercepterConnection.close", "calling abstract IQvIntercepterConnection.Close"},
       {"IIntercepterConnection.getQuery", "calling abstract IQvIntercepterConnection.getQuery"},
       {"IIntercepterConnection.getIsConnected", "calling abstract IQvIntercepterConnection.isConnected"},
       {"IIntercepterCommand.getParamByIndexValue", "calling abstract IQvIntercepterCommand.paramByIndexValue"},
       {"IIntercepterCommand.setParamByIndexValue", "calling abstract IQvIntercepterCommand.paramByIndexValue"},
       {"IIntercepterCommand.setLiveConnection", "calling abstract IQvIntercepterCommand.LiveConnection"},
       {"IIntercepterResult.closeResult", "calling abstract IQvIntercepterResult.closeResult"},
       {"IIntercepterResult.first", "calling abstract IQvIntercepterResult.First"},
       {"IIntercepterResult.getFieldName", "calling abstract IQvIntercepterResult.fieldName"},
       {"IIntercepterRow.getWasNull", "calling abstract IQvIntercepterRow.getWasNull"}});

  // initIds stops at the first method the class lacks and keeps the ids before it.
  struct Lacking {
    const java_units::TJavaUnit& unit;
    const char* method;
    const char* message;
    // How many ids are set before the missing method, so one less than its position. getTSDSalt is
    // member 51 of the database, which leaves 50; getFieldByIndexInt is the first member of its
    // unit, which leaves none.
    std::size_t kept;
  };
  for (const Lacking& c : std::vector<Lacking>{
           {java_units::kIConfigSessionUnit, "getQuorvia", "Invalid signature IConfigSession.getQuorvia", 33},
           {java_units::kIDatabaseUnit, "getTSDSalt", "Invalid signature IDatabase.getTSDSalt", 50},
           {java_units::kIIntercepterResultUnit, "getBOF", "Invalid signature IIntercepterResult.getBOF", 1},
           {java_units::kIIntercepterRowUnit, "getFieldByIndexInt",
            "Invalid signature IIntercepterRow.getFieldByIndexInt", 0}}) {
    SCOPED_TRACE(c.method);
    std::vector<bool> taken;
    EXPECT_EQ(InitIdsLacking(c.unit, {c.method}, &taken), c.message);
    std::vector<bool> expected(c.unit.member_count, false);
    std::fill(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(c.kept), true);
    EXPECT_EQ(taken, expected);
  }

  // Objects of another class are refused by name.
  ExpectFailure([&] { IIntercepterCommandFromJava(env_, New("com/qvi/qvConfig/RecIIntercepterRow")); },
                "Java class must be subclass of com.qvi.qvConfig.IIntercepterCommand");
  ExpectFailure([&] { IDatabaseFromJava(env_, New("com/qvi/qvConfig/RecIConfigSession")); },
                "Java class must be subclass of com.qvi.qvConfig.IDatabase");

  // A database stub whose handle stands for an object of another interface.
  const ComPtr<test::TFakeIIntercepterRow> row = MakeComObject<test::TFakeIIntercepterRow>();
  jobject wrong = Empty("com/qvi/qvConfig/IDatabase");
  // The stub keeps its COM object as an int handle in this field, not as a pointer. Writing the
  // field directly makes a database stub that stands for a row, which the typed conversions would
  // not produce.
  jfieldID intf = env_->GetFieldID(env_->GetObjectClass(wrong), "intf", "I");
  const TComHandle handle = MakeComHandle(static_cast<IUnknown*>(static_cast<IDispatch*>(row.Get())));
  env_->SetIntField(wrong, intf, handle);
  // getPassword is included because its native does not call the COM member. It must still check
  // the interface and fail with E_NOINTERFACE instead of answering with an empty text.
  for (const auto& [method, signature] : std::vector<std::pair<const char*, const char*>>{
           {"getDatabaseName", "()Ljava/lang/String;"}, {"getPassword", "()Ljava/lang/String;"}}) {
    SCOPED_TRACE(method);
    CallWithZeros(wrong, method, signature);
    HRESULT hr = S_OK;
    EXPECT_EQ(TakeJavaFailure(&hr), "Interface not supported");
    EXPECT_EQ(hr, E_NOINTERFACE);
  }
  // The field is cleared before the handle is released, so the Java object does not go on holding
  // a handle that no longer stands for anything.
  env_->SetIntField(wrong, intf, 0);
  ReleaseComHandle(handle);
  EXPECT_TRUE(row->calls.empty());
}

}  // namespace
}  // namespace qv
