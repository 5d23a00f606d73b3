// The connections object and the configuration with its private and apartment parts against the
// real VM: every slot and native lands on its member, failures cross both ways, the out and in-out
// boxes, the binding host, control and foreign stream, GUIDs, doubles and the units' bad-input
// texts.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_streams.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "platform/com/stream.h"
#include "tests/javabridge/wrappers/generated_units.h"
#include "tests/javabridge/wrappers/qvconfig_test_numbered.h"

namespace qv {
namespace {

using qvconfig::IQvApartmentConfig;
using qvconfig::IQvAuthenticateAction;
using qvconfig::IQvConfiguration;
using qvconfig::IQvConnections;
using qvconfig::IQvMIDASGetConfig;
using qvconfig::IQvPrivateConfig;
using qvconfig::IQvSystem;

constexpr GUID kBindHostIid = MakeGuid("{FC4801A1-2BA9-11CF-A229-00AA003D7352}");

// An object that is a binding host only by its IID.
class TBindHostLike : public TComObject<IUnknown> {
protected:
  // Answers one IID with the object's plain IUnknown, which is enough for a check by
  // QueryInterface and for comparing identities. Host methods do not exist on it and must not be
  // called.
  HRESULT QueryOtherInterface(REFIID iid, void** object) override {
    if (!(iid == kBindHostIid)) return E_NOINTERFACE;
    *object = static_cast<IUnknown*>(this);
    // The pointer handed out needs its own reference, because the receiver will release it.
    AddRef();
    return S_OK;
  }
};

// A system that stops answering for IQvSystem once `refuse` is set.
class TFickleSystem : public test::TFakeISystem {
public:
  // Starts false, so that a stub of the system can first be made in the normal way. Setting it
  // afterwards gives a Java object typed as a system whose COM object denies being one.
  bool refuse = false;
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (refuse && iid == IQvSystem::kIID) {
      *object = nullptr;
      // Refusing follows COM's rule: the out pointer is nulled along with the error code, so a
      // caller that looks at the pointer anyway finds nil. Other IIDs are still answered by the
      // base.
      return E_NOINTERFACE;
    }
    return test::TFakeISystem::QueryInterface(iid, object);
  }
};

// The reference count of `object` as it stands.
template <class Itf>
ULONG RefsOf(Itf* object) {
  // The pair leaves the count as it was, and Release returns what remains. With one holder the
  // count goes from 1 to 2 and back, and the result is 1. The object must be alive when this is
  // called.
  object->AddRef();
  return object->Release();
}

// GetBlobData's three out texts as the COM member sees them, which it then fills.
template <class Fake>
class TBlobFake : public Fake {
public:
  std::string seen;
  HRESULT GetBlobData(const BStr&, const Variant&, const BStr&, const BStr&, const Variant&, std::int32_t, std::int32_t,
                      std::int32_t, BStr* a, BStr* b, BStr* c, Variant* result) override {
    // Must come before the assignments below, which overwrite the same three variables. Three
    // empty texts give "[||]", so a stale text in any of them would show up in its place.
    seen = "[" + a->str() + "|" + b->str() + "|" + c->str() + "]";
    *a = BStr("first");
    *b = BStr("");
    *c = BStr("third");
    *result = Variant(7);
    return S_OK;
  }
};

// initIds of a second version of com.qvi.qvConfig.IConfiguration, run against a copy of the unit's
// cache (filed under an IID of its own), so that the family's unit stays as it is.
java_units::TJavaUnit* g_variant_unit = nullptr;
// A static native receives just the environment and the class, so the unit to fill has to come
// from the global. It must point to a live unit before the class's static initialiser runs and
// calls this.
void JNICALL VariantInitIds(JNIEnv* env, jclass cls) { java_units::InitIds(env, cls, *g_variant_unit); }

// Adds to the generated units' fixture the helpers for boxes, recorder fields and streams. A box
// is a Java array of one element, which plays the part of a COM out or in-out parameter.
class ConfigHubWrappers : public test::GeneratedUnits {
protected:
  // Every native of each unit, called on one stub of a new `Numbered` object, reaches its own
  // slot: the unit's member k slot first + k, in table order. Nothing keeps the object past its
  // stub.
  template <class Numbered, class Itf>
  void ExpectEveryNativeCallsItsSlot(jobject (*to_java)(JNIEnv*, Itf*, bool),
                                     const std::vector<std::pair<const java_units::TJavaUnit*, int>>& units) {
    // Takes the name of the first unit, so the list of units must not be empty.
    SCOPED_TRACE(units.front().first->java);
    const ComPtr<Numbered> object = MakeComObject<Numbered>();
    jobject stub = to_java(env_, object.Get(), false);
    ASSERT_NE(stub, nullptr);
    for (const auto& [unit, first] : units) {
      SCOPED_TRACE(unit->java);
      // One object serves all the units in turn, so the slots reached by the previous unit have to
      // be dropped before the next one is compared.
      object->reached.clear();
      CallEveryNative(stub, *unit);
      std::vector<int> expected;
      // With first = 17 and 82 members the expected list runs from 17 to 98. Comparing whole lists
      // catches a wrong slot, a missing call, a doubled call and a wrong order alike.
      for (std::size_t k = 0; k < unit->member_count; ++k) expected.push_back(first + static_cast<int>(k));
      EXPECT_EQ(object->reached, expected);
    }
    // Gives up the stub's COM reference at once. Otherwise it would last until the Java object is
    // collected, and the count below would depend on when that happens.
    env_->CallIntMethod(stub, env_->GetMethodID(env_->FindClass("com/qvi/jni/COMIUnknown"), "release", "()I"));
    EXPECT_EQ(TakeJavaFailure(), "");
    env_->DeleteLocalRef(stub);
    // The one reference left is that of `object`. A native that kept the stub's object after its
    // call would leave the count higher.
    EXPECT_EQ(RefsOf(object.Get()), 1u);
  }

  // Arms a recorder or hub object to throw with this message. The field keeps its value, so a call
  // that is to succeed needs an object that was not armed.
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
  void SetBool(jobject rec, const char* field, bool value) {
    jvalue v;
    v.z = value ? JNI_TRUE : JNI_FALSE;
    SetField(rec, field, "Z", v);
  }
  // The signature has to be the declared type of the field and not the type of the value: "system"
  // is an Object in HubApartment but an ISystem in HubConfiguration.
  void SetObjectField(jobject object, const char* field, const char* signature, jobject value) {
    jvalue v;
    v.l = value;
    SetField(object, field, signature, v);
  }
  // Returns a new local reference, or null if the field holds null. The signature must again match
  // the declaration, because JNI finds a field by name and type together.
  jobject GetObjectField(jobject object, const char* field, const char* signature) {
    return env_->GetObjectField(object, env_->GetFieldID(env_->GetObjectClass(object), field, signature));
  }
  bool GetBoolField(jobject object, const char* field) {
    return env_->GetBooleanField(object, env_->GetFieldID(env_->GetObjectClass(object), field, "Z")) != JNI_FALSE;
  }
  std::string Text(jobject value) {
    if (!value) return "(null)";
    return test::JavaText(env_, static_cast<jstring>(value));
  }
  // The element class fixes what may later be stored in the array, and it must match the array
  // type in the signature of the method called. The element may be null.
  jobjectArray Box(const char* element_class, jobject element) {
    return env_->NewObjectArray(1, env_->FindClass(element_class), element);
  }
  jbooleanArray BoolBox(bool value) {
    jbooleanArray box = env_->NewBooleanArray(1);
    const jboolean z = value ? JNI_TRUE : JNI_FALSE;
    env_->SetBooleanArrayRegion(box, 0, 1, &z);
    return box;
  }
  // Reads the element back into a variable that starts false, then compares with JNI_FALSE, so any
  // nonzero byte would count as true.
  bool BoolAt(jbooleanArray box) {
    jboolean z = JNI_FALSE;
    env_->GetBooleanArrayRegion(box, 0, 1, &z);
    return z != JNI_FALSE;
  }
  // The identity of the COM object a Java object stands for (null for none).
  IUnknown* Behind(jobject java_object) {
    // The pointer returned is borrowed from behind_, which keeps the reference until the fixture
    // goes. Callers can therefore compare it without releasing it.
    behind_.push_back(IdentityOf(GetStubInterface(env_, java_object).Get()));
    return behind_.back().Get();
  }
  // What a stream holds from its start.
  static std::string StreamText(IUnknown* object) {
    ComPtr<IStream> stream;
    if (!object || FAILED(object->QueryInterface(IStream::kIID, stream.PutVoid())) || !stream) return "(no stream)";
    // The position may stand anywhere after earlier use, so it goes back to the start. This is
    // also the first call that needs the stream's source: for a Java stream already collected it
    // fails, and the result is "(seek failed)".
    if (FAILED(stream->Seek(0, STREAM_SEEK_SET, nullptr))) return "(seek failed)";
    // One read of at most 64 bytes. That is enough for the short texts used here; a longer stream
    // would be cut off at that length.
    std::string text(64, '\0');
    ULONG read = 0;
    if (FAILED(stream->Read(text.data(), static_cast<ULONG>(text.size()), &read))) return "(read failed)";
    text.resize(read);
    return text;
  }

  std::vector<ComPtr<IUnknown>> behind_;
};

TEST_F(ConfigHubWrappers, EveryMemberCrossesOnceInEachDirectionInTableOrder) {
  using namespace java_units;
  // The empty list says that none of the 82 members is treated apart, unlike the stored passwords
  // of the alias units. The named positions include both halves of one put-before-get pair, 34 and
  // 35, where an exchange is easy to overlook.
  Sweep<test::TFakeIConnections>(kIConnectionsUnit, 82,
                                 {{1, "getCount"},
                                  {34, "setAuthenticatorsConfig"},
                                  {35, "getAuthenticatorsConfig"},
                                  {39, "setLogExceptions"},
                                  {44, "getLogExceptionPath"},
                                  {60, "executeMIDAS"},
                                  {67, "setCheckTransactionCount"},
                                  {72, "getLogAllSQL"},
                                  {82, "setDebugFlags"}},
                                 {}, &IConnectionsFromJava, &IConnectionsToJava, &test::CallEveryIConnectionsMember);
  Sweep<test::TFakeIPrivateConfig>(
      kIPrivateConfigUnit, 24, {{1, "setLogginIn"}, {18, "resolveCustomParams"}, {24, "getGroupName"}}, {},
      &IPrivateConfigFromJava, &IPrivateConfigToJava, &test::CallEveryIPrivateConfigMember);
  Sweep<test::TFakeIApartmentConfig>(
      kIApartmentConfigUnit, 31, {{1, "login"}, {7, "lock"}, {23, "getBlobData"}, {31, "search3"}}, {},
      &IApartmentConfigFromJava, &IApartmentConfigToJava, &test::CallEveryIApartmentConfigMember);
  // Positions 43 and 44 are again a put followed by its get, and 104 is the last member. The first
  // position and the last together fix where the table begins and ends.
  Sweep<test::TFakeIConfiguration>(kIConfigurationUnit, 104,
                                   {{1, "getBindHost"},
                                    {43, "setRootWindow"},
                                    {44, "getRootWindow"},
                                    {57, "getResolvedUsername"},
                                    {95, "getForeignStream"},
                                    {101, "getGroupName"},
                                    {104, "getScriptSnippet"}},
                                   {}, &IConfigurationFromJava, &IConfigurationToJava,
                                   &test::CallEveryIConfigurationMember);
}

// The figures follow from the member counts: 8 members of IAliasConnection and 6 fixed natives
// make 14, 104 of IConfiguration make 110. Adding a member to a unit means raising its figure and
// the total by one.
TEST_F(ConfigHubWrappers, TheFamilysConfigurationClassesExportTheirNatives) {
  // The six fixed natives and one per member of each class of the configuration family.
  const std::map<std::string, std::size_t> expected = {{"com.qvi.qvConfig.IAliasConnection", 14},
                                                       {"com.qvi.qvConfig.IAlias", 15},
                                                       {"com.qvi.qvConfig.IAliases", 23},
                                                       {"com.qvi.qvConfig.IAuthenticator", 14},
                                                       {"com.qvi.qvConfig.IAuthenticatorActivator", 12},
                                                       {"com.qvi.qvConfig.IAuthenticateAction", 10},
                                                       {"com.qvi.qvConfig.IMIDASGetConfig", 14},
                                                       {"com.qvi.qvConfig.IConnections", 88},
                                                       {"com.qvi.qvConfig.IPrivateConfig", 30},
                                                       {"com.qvi.qvConfig.IApartmentConfig", 37},
                                                       {"com.qvi.qvConfig.IConfiguration", 110}};
  std::map<std::string, std::size_t> found;
  std::size_t total = 0;
  for (const java_units::TNativeClass& cls : java_units::QvConfigNativeClasses()) {
    // The list also holds classes that are not part of this check. They are passed over, while a
    // listed class that is absent leaves a gap in `found` and fails the comparison.
    if (!expected.count(cls.name)) continue;
    found[cls.name] = cls.count;
    total += cls.count;
  }
  EXPECT_EQ(found, expected);
  // The eleven classes have 301 members and 66 fixed natives, 367 together. The sum also notices a
  // class that appears twice, because the map keeps one entry for it while the total counts both.
  EXPECT_EQ(total, 367u);
}

TEST_F(ConfigHubWrappers, EveryNativeCallsItsOwnSlot) {
  // A stub of an object that answers each slot by its number: own member k of the connections
  // object is slot 16 + k (after the automation object's 7-16, called on the same stub: 99 slots
  // in all), of the others 6 + k.
  ExpectEveryNativeCallsItsSlot<test::TNumberedIConnections>(
      &IConnectionsToJava, {{&java_units::kIConnectionsUnit, 17}, {&java_units::kIAutoObjectUnit, 7}});
  // Slots 0 to 6 belong to IUnknown and IDispatch, three and four methods, so a unit's own members
  // begin at 7. For the 24 members here that means slots 7 to 30.
  ExpectEveryNativeCallsItsSlot<test::TNumberedIPrivateConfig>(&IPrivateConfigToJava,
                                                               {{&java_units::kIPrivateConfigUnit, 7}});
  ExpectEveryNativeCallsItsSlot<test::TNumberedIApartmentConfig>(&IApartmentConfigToJava,
                                                                 {{&java_units::kIApartmentConfigUnit, 7}});
  ExpectEveryNativeCallsItsSlot<test::TNumberedIConfiguration>(&IConfigurationToJava,
                                                               {{&java_units::kIConfigurationUnit, 7}});
}

// The C++ compiler would pick the right slot by name, whatever the order of declaration. Calling
// by number is what tells whether the wrapper's slots stand in the order that outside COM callers
// count on.
TEST_F(ConfigHubWrappers, PutBeforeGetSlotsReachTheirJavaMethods) {
  // COM callers reach the wrapper by slot number only; each pair is put then get.
  jobject rec = New("com/qvi/qvConfig/RecIConnections");
  const ComPtr<IQvConnections> connections = IConnectionsFromJava(env_, rec);
  // The first word of a COM object points to its table of slots. Each entry is called as a
  // function that takes the object itself as its first argument.
  void** slots = *reinterpret_cast<void***>(connections.Get());
  using PutText = HRESULT (*)(void*, const BStr&);
  using GetText = HRESULT (*)(void*, BStr*);
  using PutBool = HRESULT (*)(void*, VARIANT_BOOL);
  using GetBool = HRESULT (*)(void*, VARIANT_BOOL*);
  BStr text;
  VARIANT_BOOL flag = VARIANT_FALSE;
  // The slot is 16 plus the position in the unit's table: setAuthenticatorsConfig is at 34 and so
  // in slot 50, setLogExceptionPath at 43 and so in slot 59. The get follows in the next slot.
  for (const int slot : {50, 59}) {
    EXPECT_EQ(reinterpret_cast<PutText>(slots[slot])(connections.Get(), BStr("x")), S_OK) << slot;
    EXPECT_EQ(reinterpret_cast<GetText>(slots[slot + 1])(connections.Get(), &text), S_OK) << slot;
  }
  // Same rule for the flags: 55 is position 39, setLogExceptions, and 87 is position 71,
  // setLogAllSQL. The function type has to fit the slot, since a get called as a put would take
  // the flag's value for an address to write to.
  for (const int slot : {55, 57, 83, 85, 87}) {
    EXPECT_EQ(reinterpret_cast<PutBool>(slots[slot])(connections.Get(), VARIANT_TRUE), S_OK) << slot;
    EXPECT_EQ(reinterpret_cast<GetBool>(slots[slot + 1])(connections.Get(), &flag), S_OK) << slot;
  }
  // The record is in calling order, the two texts first and then the flags. Each set must stand
  // before its get; exchanged slots would turn a pair around or break the call.
  EXPECT_EQ(Calls(rec),
            "[setAuthenticatorsConfig('x'), getAuthenticatorsConfig(), setLogExceptionPath('x'), "
            "getLogExceptionPath(), setLogExceptions(true), getLogExceptions(), setShowExceptions(true), "
            "getShowExceptions(), setCheckTransactionCount(true), getCheckTransactionCount(), "
            "setAnalyzeIdleConnections(true), getAnalyzeIdleConnections(), setLogAllSQL(true), getLogAllSQL()]");

  jobject config_rec = New("com/qvi/qvConfig/RecIConfiguration");
  const ComPtr<IQvConfiguration> config = IConfigurationFromJava(env_, config_rec);
  void** config_slots = *reinterpret_cast<void***>(config.Get());
  using PutLong = HRESULT (*)(void*, std::int32_t);
  using GetLong = HRESULT (*)(void*, std::int32_t*);
  std::int32_t window = 0;
  // A number unlike the 12 that is written, so the get is known to return Java's answer. The slots
  // are 6 plus the positions 43 and 44 here, as this interface has no automation members in front.
  SetField(config_rec, "intResult", "I", jvalue{.i = 4711});
  EXPECT_EQ(reinterpret_cast<PutLong>(config_slots[49])(config.Get(), 12), S_OK);
  EXPECT_EQ(reinterpret_cast<GetLong>(config_slots[50])(config.Get(), &window), S_OK);
  EXPECT_EQ(window, 4711);
  EXPECT_EQ(Calls(config_rec), "[setRootWindow(12), getRootWindow()]");
}

TEST_F(ConfigHubWrappers, FailuresCrossBothWaysAndAReleasedStubIsRefused) {
  // Holds the fakes behind the stubs for the whole case, because the table passes the stubs alone.
  std::vector<ComPtr<IUnknown>> keep;
  std::int32_t number = 0;
  BStr text;
  ExpectFailuresCrossBothWays(
      {
          {"IConnections", StubOf(keep, MakeComObject<test::TFakeIConnections>(), &IConnectionsToJava),
           [&](jobject rec) { return IConnectionsFromJava(env_, rec)->get_Count(&number); }, "getCount", "()I"},
          {"IPrivateConfig", StubOf(keep, MakeComObject<test::TFakeIPrivateConfig>(), &IPrivateConfigToJava),
           [&](jobject rec) { return IPrivateConfigFromJava(env_, rec)->get_groupName(2, &text); }, "getGroupName",
           "(I)Ljava/lang/String;"},
          {"IApartmentConfig", StubOf(keep, MakeComObject<test::TFakeIApartmentConfig>(), &IApartmentConfigToJava),
           [&](jobject rec) { return IApartmentConfigFromJava(env_, rec)->get_ThreadId(&number); }, "getThreadId",
           "()I"},
          {"IConfiguration", StubOf(keep, MakeComObject<test::TFakeIConfiguration>(), &IConfigurationToJava),
           [&](jobject rec) { return IConfigurationFromJava(env_, rec)->get_URL(&text); }, "getURL",
           "()Ljava/lang/String;"},
      },
      "the configuration is closing");
}

TEST_F(ConfigHubWrappers, PasswordsAndKeysReachTheirMembersButNoErrorText) {
  // Java to COM: the values cross, a failing member's text holds none of them.
  struct Case {
    const char* name;
    std::function<jobject(test::TFakeState**)> stub;
    const char* method;
    const char* signature;
    // The first secret is "hunter2" in every row and a new password is "hunter3". Both checks in
    // the loop rest on this shared beginning.
    std::vector<const char*> texts;  // the Java arguments, a secret among them
    bool flag_box;                   // a trailing boolean box
  };
  std::vector<ComPtr<IUnknown>> keep;
  // Erases the types of fake and converter, so that rows for different units share one table. The
  // function returned makes the stub and reports the fake's state, through which the loop sets the
  // failure and reads the calls.
  const auto stub_of = [&](auto fake, auto to_java) {
    keep.emplace_back(static_cast<IUnknown*>(static_cast<IDispatch*>(fake.Get())));
    return std::function<jobject(test::TFakeState**)>([this, fake, to_java](test::TFakeState** state) {
      *state = fake.Get();
      return to_java(env_, fake.Get(), false);
    });
  };
  const std::vector<Case> cases = {
      {"apartment password",
       stub_of(MakeComObject<test::TFakeIApartmentConfig>(), &IApartmentConfigToJava),
       "changePassword",
       "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[Z)Ljava/lang/String;",
       {"alice", "hunter2", "hunter3"},
       true},
      {"configuration password",
       stub_of(MakeComObject<test::TFakeIConfiguration>(), &IConfigurationToJava),
       "changePassword",
       "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[Z)Ljava/lang/String;",
       {"alice", "hunter2", "hunter3"},
       true},
      {"AES key",
       stub_of(MakeComObject<test::TFakeIConnections>(), &IConnectionsToJava),
       "encryptAES",
       "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
       {"plain text", "hunter2"},
       false},
      {"derived key",
       stub_of(MakeComObject<test::TFakeIConnections>(), &IConnectionsToJava),
       "deriveAESKey",
       "(Ljava/lang/String;)Ljava/lang/String;",
       {"hunter2"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TFakeState* fake = nullptr;
    jobject stub = c.stub(&fake);
    fake->fail = E_ACCESSDENIED;
    // The rows have one to three texts and some have a box besides, so the arguments are collected
    // in an array for the JNI call that takes one. Their order must be that of the signature.
    std::vector<jvalue> args;
    for (const char* text : c.texts) args.push_back(jvalue{.l = StringToJava(env_, text)});
    if (c.flag_box) args.push_back(jvalue{.l = BoolBox(false)});
    env_->DeleteLocalRef(Checked(env_->CallObjectMethodA(stub, Method(stub, c.method, c.signature), args.data())));
    HRESULT hr = S_OK;
    const std::string message = TakeJavaFailure(&hr);
    EXPECT_EQ(hr, E_ACCESSDENIED);
    // Looks for "hunter", which finds either password. The check is on the text Java sees, after
    // the COM error has become an exception.
    EXPECT_EQ(message.find("hunter"), std::string::npos) << message;
    ASSERT_EQ(fake->calls.size(), 1u);
    // The proof that the secret really crossed. Without it the message could be free of it simply
    // because the argument was lost on the way.
    EXPECT_NE(fake->calls[0].find("hunter2"), std::string::npos) << fake->calls[0];
  }
}

TEST_F(ConfigHubWrappers, OutBoxesStartEmptyOnBothSidesAndLeaveTheCallersObjectAlone) {
  // COM to Java: what the caller left in the out values never reaches Java (an out text is the
  // empty text, which reaches Java as "").
  jobject rec = New("com/qvi/qvConfig/RecIConnections");
  const ComPtr<IQvConnections> connections = IConnectionsFromJava(env_, rec);
  const ComPtr<test::TFakeIAuthenticateAction> left = MakeComObject<test::TFakeIAuthenticateAction>();
  const ComPtr<test::TFakeISystem> system = MakeComObject<test::TFakeISystem>();
  // Each variable starts with something that must be noticed if it gets through: a text, two live
  // objects and a true flag. The pure out values must lose it before Java looks, the in-out ones
  // must keep it.
  BStr message("left by the caller");
  IQvAuthenticateAction* action = left.Get();
  action->AddRef();  // the caller's reference, which an out value does not take over
  // Taken after the caller's own AddRef, so it includes that reference. The count has to be the
  // same after the call.
  const ULONG before = RefsOf(left.Get());
  IQvSystem* system_box = system.Get();
  // This parameter goes both ways. By COM's rule its reference passes along with the pointer when
  // the callee replaces it, so no Release for it follows below, in contrast to `left`.
  system_box->AddRef();
  VARIANT_BOOL changed = VARIANT_TRUE;
  IQvConfiguration* result = nullptr;
  EXPECT_EQ(connections->InitializeConfig(nullptr, BStr("alice"), BStr(""), BStr("main"), VARIANT_TRUE, &message,
                                          &system_box, &action, &changed, &result),
            S_OK);
  // The four boxes at the end tell the kinds apart: text and action arrive empty, as out values,
  // while the system and the true flag arrive as the caller left them.
  EXPECT_EQ(Calls(rec), "[initializeConfig(null, 'alice', '', 'main', true, [''], [ISystem], [null], [true])]");
  // The recorder answers null and false in every box.
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(action, nullptr);
  EXPECT_EQ(system_box, nullptr);
  EXPECT_EQ(changed, VARIANT_FALSE);
  EXPECT_EQ(result, nullptr);
  // The old pointer in an out value is overwritten and not released. Had the wrapper released it,
  // the count would be one lower, and the caller's own Release would then be one too many.
  EXPECT_EQ(RefsOf(left.Get()), before);
  left->Release();  // the caller's own reference

  // Java to COM: the member gets empty out values whatever the arrays hold.
  class TSeeingConnections : public test::TFakeIConnections {
  public:
    std::string seen;
    HRESULT InitializeConfig(qvconfig::IOvraStrings*, const BStr&, const BStr&, const BStr&, VARIANT_BOOL, BStr* text,
                             IQvSystem** sys, IQvAuthenticateAction** act, VARIANT_BOOL* flag,
                             IQvConfiguration** config) override {
      // Notes the incoming values before the lines below replace them. The flag is written as a
      // number, so that -1 can be told from any other true value.
      seen = "'" + text->str() + "' " + (*sys ? "system" : "nil") + " " + (*act ? "action" : "nil") + " " +
             std::to_string(*flag);
      *text = BStr("from com");
      *act = static_cast<IQvAuthenticateAction*>(static_cast<void*>(object_result.Get()));
      (*act)->AddRef();
      *flag = 7;
      *config = nullptr;
      return S_OK;
    }
  };
  const ComPtr<TSeeingConnections> fake = MakeComObject<TSeeingConnections>();
  const ComPtr<test::TFakeIAuthenticateAction> made = MakeComObject<test::TFakeIAuthenticateAction>();
  fake->object_result = ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IDispatch*>(made.Get())));
  jobject stub = IConnectionsToJava(env_, fake.Get(), false);
  // All four arrays are filled beforehand. Two of those values must not get through to COM, and
  // the other two must.
  jobjectArray text_box = Box("java/lang/String", StringToJava(env_, "junk"));
  jobjectArray system_array = Box("com/qvi/qvConfig/ISystem", ISystemToJava(env_, system.Get(), false));
  jobjectArray action_box = Box("com/qvi/qvConfig/IAuthenticateAction", New("com/qvi/qvConfig/RecIAuthenticateAction"));
  jbooleanArray flag_box = BoolBox(true);
  Checked(env_->CallObjectMethod(
      stub,
      Method(stub, "initializeConfig",
             "(Lcom/qvi/qvConfig/IOvraStrings;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z[Ljava/lang/"
             "String;[Lcom/qvi/qvConfig/ISystem;[Lcom/qvi/qvConfig/IAuthenticateAction;[Z)Lcom/qvi/qvConfig/"
             "IConfiguration;"),
      nullptr, StringToJava(env_, "alice"), StringToJava(env_, "pw"), StringToJava(env_, "main"), JNI_TRUE, text_box,
      system_array, action_box, flag_box));
  EXPECT_EQ(TakeJavaFailure(), "");
  // Text and action came in empty in spite of the filled arrays, the system came through, and
  // Java's true became -1, the value COM uses for true.
  EXPECT_EQ(fake->seen, "'' system nil -1");
  EXPECT_EQ(Text(env_->GetObjectArrayElement(text_box, 0)), "from com");
  EXPECT_EQ(Behind(env_->GetObjectArrayElement(action_box, 0)), IdentityOf(made.Get()).Get());
  // The member left 7 in the flag. Any nonzero value has to read as true in Java, not just -1.
  EXPECT_TRUE(BoolAt(flag_box));
}

TEST_F(ConfigHubWrappers, BlobDataOutTextsStartEmptyAndComeBackAsLeft) {
  // COM to Java, both units: three arrays holding the empty text, whatever the caller passed; a
  // null Java left comes back empty.
  struct Case {
    const char* unit;
    // Takes a recorder and the caller's four variables, so that the same loop can drive both
    // interfaces, which share the member's parameters but no common type.
    std::function<HRESULT(jobject, BStr*, BStr*, BStr*, Variant*)> call;
  };
  const std::vector<Case> cases = {
      {"IApartmentConfig",
       [&](jobject rec, BStr* a, BStr* b, BStr* c, Variant* r) {
         return IApartmentConfigFromJava(env_, rec)->GetBlobData(BStr("T"), Variant(1), BStr("F"), BStr(""), Variant(),
                                                                 2, 3, 4, a, b, c, r);
       }},
      {"IConfiguration",
       [&](jobject rec, BStr* a, BStr* b, BStr* c, Variant* r) {
         return IConfigurationFromJava(env_, rec)->GetBlobData(BStr("T"), Variant(1), BStr("F"), BStr(""), Variant(), 2,
                                                               3, 4, a, b, c, r);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    // Two rounds, one in which Java leaves null in the boxes and one in which it leaves a text.
    // The cast gives both entries the same type, which the list needs.
    for (const char* answer : {static_cast<const char*>(nullptr), "chunk"}) {
      jobject rec = New((std::string("com/qvi/qvConfig/Rec") + c.unit).c_str());
      SetObject(rec, "textResult", answer ? StringToJava(env_, answer) : nullptr);
      BStr a("one"), b("two"), kept("three");
      // A copy made before the call. The member must give `third` a new text and not alter
      // characters that a copy could be looking at.
      BStr third = kept;
      Variant result(5);
      EXPECT_EQ(c.call(rec, &a, &b, &third, &result), S_OK);
      // Inputs and boxes in one line: the 1 is the variant's content, the empty variant is Java's
      // UNINITIALIZED constant, and the boxes hold '' although the caller's variables said one,
      // two and three.
      EXPECT_EQ(Calls(rec), "[getBlobData('T', 1, 'F', '', COMVariant.UNINITIALIZED, 2, 3, 4, [''], [''], [''])]");
      const std::string expected = answer ? answer : "";
      // The recorder fills all three boxes from its single textResult, so they agree: three empty
      // texts in the null round and chunk|chunk|chunk in the other.
      EXPECT_EQ(a.str() + "|" + b.str() + "|" + third.str(), expected + "|" + expected + "|" + expected);
      EXPECT_EQ(kept.str(), "three");   // a copy the caller kept is untouched
      EXPECT_EQ(result.vt(), VT_NULL);  // the recorder's null object
    }
  }

  // Java to COM: the member sees empty texts whatever the arrays hold, and fills them.
  const ComPtr<TBlobFake<test::TFakeIConfiguration>> fake = MakeComObject<TBlobFake<test::TFakeIConfiguration>>();
  jobject stub = IConfigurationToJava(env_, fake.Get(), false);
  std::array<jobjectArray, 3> boxes;
  // Each parameter gets an array of its own. With one shared array the last text written would
  // hide the other two.
  for (jobjectArray& box : boxes) box = Box("java/lang/String", StringToJava(env_, "stale"));
  jobject value = Checked(env_->CallObjectMethod(
      stub,
      Method(stub, "getBlobData",
             "(Ljava/lang/String;Ljava/lang/Object;Ljava/lang/String;Ljava/lang/String;Ljava/lang/Object;III[Ljava/"
             "lang/String;[Ljava/lang/String;[Ljava/lang/String;)Ljava/lang/Object;"),
      StringToJava(env_, "T"), nullptr, StringToJava(env_, "F"), StringToJava(env_, "K"), nullptr, 1, 2, 3, boxes[0],
      boxes[1], boxes[2]));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_NE(value, nullptr);
  EXPECT_EQ(fake->seen, "[||]");
  EXPECT_EQ(Text(env_->GetObjectArrayElement(boxes[0], 0)), "first");
  // Three different answers show that no two boxes are exchanged. The empty one in the middle must
  // replace "stale" with "", neither leaving the old text nor turning into null.
  EXPECT_EQ(Text(env_->GetObjectArrayElement(boxes[1], 0)), "");
  EXPECT_EQ(Text(env_->GetObjectArrayElement(boxes[2], 0)), "third");
}

TEST_F(ConfigHubWrappers, SystemAndBooleanBoxesOfLockAndTheChecksumCrossFromCom) {
  // A Java lock that leaves the system box alone gives the caller's COM system back; one that
  // stores a Java system gives a wrapper of it; the boolean box true is Java's true.
  const ComPtr<test::TFakeISystem> system = MakeComObject<test::TFakeISystem>();
  const ComPtr<test::TFakeIAuthenticateAction> action = MakeComObject<test::TFakeIAuthenticateAction>();
  jobject java_system = New("com/qvi/qvConfig/RecISystem");
  struct Case {
    const char* name;
    // The two store switches say whether the Java method writes to a box at all. That separates a
    // box left alone from one in which null or false was stored.
    bool store;
    jobject stored;
    bool store_flag;
    VARIANT_BOOL flag_after;
  };
  const std::vector<Case> cases = {
      {"untouched", false, nullptr, false, VARIANT_TRUE},
      {"a Java system and false", true, java_system, true, VARIANT_FALSE},
      {"null", true, nullptr, true, VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new hub for each row, so that no field set for an earlier row can influence this one.
    jobject hub = New("com/qvi/jnitest/HubApartment");
    const ComPtr<IQvApartmentConfig> apartment = IApartmentConfigFromJava(env_, hub);
    SetBool(hub, "storeSystem", c.store);
    SetObjectField(hub, "system", "Ljava/lang/Object;", c.stored);
    SetBool(hub, "storeFlag", c.store_flag);
    SetBool(hub, "flag", c.flag_after == VARIANT_TRUE);
    SetObjectField(hub, "action", "Lcom/qvi/qvConfig/IAuthenticateAction;",
                   IAuthenticateActionToJava(env_, action.Get(), false));
    IQvSystem* box = system.Get();
    // The reference the caller gives along with an in-out pointer. Whatever the pointer is after
    // the call is released at the end of the round, be it the old system or a new wrapper.
    box->AddRef();
    // Deliberately not VARIANT_TRUE, which is -1. In the "untouched" row the flag is expected to
    // be -1 afterwards: the 1 becomes Java's true, and true is written back as -1 although Java
    // never stored anything.
    VARIANT_BOOL flag = 1;  // any nonzero is true
    IQvAuthenticateAction* got = nullptr;
    EXPECT_EQ(apartment->Lock(BStr("alice"), BStr("pw"), &box, &flag, &got), S_OK);
    // What Java found in the box before storing anything: a stub that leads to the caller's own
    // COM system.
    EXPECT_EQ(Behind(GetObjectField(hub, "seenSystem", "Ljava/lang/Object;")), IdentityOf(system.Get()).Get());
    EXPECT_TRUE(GetBoolField(hub, "seenFlag"));
    EXPECT_EQ(flag, c.flag_after);
    if (!c.store) {
      EXPECT_EQ(IdentityOf(box).Get(), IdentityOf(system.Get()).Get());
    } else if (c.stored) {
      ASSERT_NE(box, nullptr);
      // Converting the new wrapper to Java must lead to the object the hub stored, not to another
      // stub.
      EXPECT_TRUE(env_->IsSameObject(ISystemToJava(env_, box, false), java_system));
    } else {
      EXPECT_EQ(box, nullptr);
    }
    EXPECT_EQ(IdentityOf(got).Get(), IdentityOf(action.Get()).Get());
    if (box) box->Release();
    if (got) got->Release();
  }

  // The system box is read back first: a stub of an object that no longer answers for a system
  // fails the call with "Interface not supported" and leaves the boolean and the result alone.
  const ComPtr<TFickleSystem> fickle = MakeComObject<TFickleSystem>();
  jobject hub = New("com/qvi/jnitest/HubApartment");
  const ComPtr<IQvApartmentConfig> apartment = IApartmentConfigFromJava(env_, hub);
  SetBool(hub, "storeSystem", true);
  // The stub is made while the object still answers for a system, because the converter needs that
  // interface. The refusal is switched on after this, so that it is met when the box is read back.
  SetObjectField(hub, "system", "Ljava/lang/Object;", ISystemToJava(env_, fickle.Get(), false));
  SetBool(hub, "storeFlag", true);
  // True is stored while the caller's flag starts false. If the flag were written back before the
  // system had been checked, it would come out as true.
  SetBool(hub, "flag", true);
  fickle->refuse = true;
  IQvSystem* box = nullptr;
  VARIANT_BOOL flag = VARIANT_FALSE;
  IQvAuthenticateAction* got = nullptr;
  // The Java method itself ran without an exception; converting its box is what fails. The caller
  // must then see none of the results, not a mixture of old and new ones.
  EXPECT_EQ(apartment->Lock(BStr("alice"), BStr("pw"), &box, &flag, &got), E_NOINTERFACE);
  EXPECT_EQ(ErrorText(), "Interface not supported");
  EXPECT_EQ(box, nullptr);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(got, nullptr);

  // The checksum and the prepared lock of the configuration follow the same rules.
  jobject config_hub = New("com/qvi/jnitest/HubConfiguration");
  const ComPtr<IQvConfiguration> config = IConfigurationFromJava(env_, config_hub);
  IQvSystem* crc_box = system.Get();
  crc_box->AddRef();
  std::int32_t crc = 0;
  EXPECT_EQ(config->GetCRCForUser(BStr("alice"), BStr(""), &crc_box, &crc), S_OK);
  EXPECT_EQ(crc, 17);
  // The hub's store switch is not set yet, so the box is left alone and the caller's system comes
  // back.
  EXPECT_EQ(IdentityOf(crc_box).Get(), IdentityOf(system.Get()).Get());
  crc_box->Release();

  SetBool(config_hub, "storeSystem", true);
  SetObjectField(config_hub, "system", "Lcom/qvi/qvConfig/ISystem;", java_system);
  SetBool(config_hub, "storeFlag", true);
  // A Java system and a write to the flag are armed first and the exception last. Had either been
  // carried back in spite of the exception, the box would hold another system or the flag would no
  // longer be true.
  Throw(config_hub, "locked elsewhere");
  IQvSystem* lock_box = system.Get();
  lock_box->AddRef();
  VARIANT_BOOL lock_flag = VARIANT_TRUE;
  IQvAuthenticateAction* prepared = nullptr;
  // A throwing Java method leaves both by-reference values as the caller passed them.
  EXPECT_EQ(config->PrepareLock(BStr("alice"), BStr("pw"), &lock_box, &lock_flag, &prepared), E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "locked elsewhere");
  EXPECT_EQ(IdentityOf(lock_box).Get(), IdentityOf(system.Get()).Get());
  EXPECT_EQ(lock_flag, VARIANT_TRUE);
  EXPECT_EQ(prepared, nullptr);
  // After the failed call the pointer and its reference are still the caller's, and so it is
  // released here.
  lock_box->Release();
}

TEST_F(ConfigHubWrappers, LockFromJavaPassesTrueAsMinusOneAndBringsBackWhatComLeft) {
  class TLockingApartment : public test::TFakeIApartmentConfig {
  public:
    VARIANT_BOOL seen_flag = 0;
    ComPtr<IUnknown> seen_system;
    // Any nonzero value is true for Java. With 5 the check fails if the native compares with -1
    // instead of with zero.
    VARIANT_BOOL leave = 5;  // nonzero, not -1
    HRESULT Lock(const BStr&, const BStr&, IQvSystem** system, VARIANT_BOOL* flag,
                 IQvAuthenticateAction** result) override {
      // Keeps a counted reference to the identity. The pointer in the parameter is good for the
      // length of the call only, and the check happens after it.
      seen_system = IdentityOf(*system);
      seen_flag = *flag;
      *flag = leave;
      *result = nullptr;
      return S_OK;
    }
  };
  const ComPtr<TLockingApartment> fake = MakeComObject<TLockingApartment>();
  const ComPtr<test::TFakeISystem> system = MakeComObject<test::TFakeISystem>();
  jobject stub = IApartmentConfigToJava(env_, fake.Get(), false);
  jmethodID lock = Method(stub, "lock",
                          "(Ljava/lang/String;Ljava/lang/String;[Lcom/qvi/qvConfig/ISystem;[Z)Lcom/qvi/qvConfig/"
                          "IAuthenticateAction;");
  jobject java_system = New("com/qvi/qvConfig/RecISystem");
  struct Case {
    const char* name;
    jobject element;
    IUnknown* com_sees;  // null: a wrapper of the Java system
  };
  // The bare identity in the first row outlives the temporary that produced it because `system`
  // holds the object to the end of the case.
  const std::vector<Case> cases = {
      {"a stub of a COM system", ISystemToJava(env_, system.Get(), false), IdentityOf(system.Get()).Get()},
      {"a Java system", java_system, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jobjectArray system_box = Box("com/qvi/qvConfig/ISystem", c.element);
    jbooleanArray flag_box = BoolBox(true);
    jobject action = Checked(
        env_->CallObjectMethod(stub, lock, StringToJava(env_, "alice"), StringToJava(env_, ""), system_box, flag_box));
    EXPECT_EQ(TakeJavaFailure(), "");
    EXPECT_EQ(action, nullptr);
    // Java's true must reach COM as exactly -1, since COM code may compare a flag with
    // VARIANT_TRUE instead of testing it for nonzero.
    EXPECT_EQ(fake->seen_flag, VARIANT_TRUE);
    EXPECT_TRUE(BoolAt(flag_box));
    ASSERT_TRUE(fake->seen_system);
    // The member did not touch the system parameter, so the array has to hold the same system
    // afterwards, whichever side it came from.
    jobject back = env_->GetObjectArrayElement(system_box, 0);
    if (c.com_sees) {
      EXPECT_EQ(fake->seen_system.Get(), c.com_sees);
      EXPECT_EQ(Behind(back), c.com_sees);
    } else {
      // COM got a wrapper of the Java system, which comes back as that very object.
      ComPtr<IQvSystem> wrapper;
      // The identity kept is a bare IUnknown, and the converter wants the typed interface, so it
      // is queried for first.
      ASSERT_EQ(fake->seen_system->QueryInterface(IQvSystem::kIID, wrapper.PutVoid()), S_OK);
      EXPECT_TRUE(env_->IsSameObject(ISystemToJava(env_, wrapper.Get(), false), java_system));
      EXPECT_TRUE(env_->IsSameObject(back, java_system));
    }
  }
}

TEST_F(ConfigHubWrappers, BindHostControlAndForeignStreamCrossAsTheirKinds) {
  const ComPtr<TBindHostLike> host = MakeComObject<TBindHostLike>();
  const ComPtr<test::TFakeIAlias> plain = MakeComObject<test::TFakeIAlias>();
  // Borrowed from `plain`, which must outlive its uses in the table and in the last part of the
  // case.
  IUnknown* plain_unknown = static_cast<IUnknown*>(static_cast<IDispatch*>(plain.Get()));
  ComPtr<IStream> memory;
  ASSERT_EQ(CreateMemoryStream({'m', 'e', 'm'}, memory.Put()), S_OK);

  // COM to Java, the puts: each value reaches Java as a stub of its kind, nil as null.
  jobject rec = New("com/qvi/qvConfig/RecIConfiguration");
  const ComPtr<IQvConfiguration> config = IConfigurationFromJava(env_, rec);
  EXPECT_EQ(config->put_BindHost(host.Get()), S_OK);
  EXPECT_EQ(config->put_Control(plain_unknown), S_OK);
  EXPECT_EQ(config->put_ForeignStream(memory.Get()), S_OK);
  EXPECT_EQ(config->put_Control(nullptr), S_OK);
  // The record names the Java type each value arrived as. Host and control come as the general
  // COMIUnknown, the stream as IStream, and nil as null.
  EXPECT_EQ(Calls(rec),
            "[setBindHost(COMIUnknown), setControl(COMIUnknown), setForeignStream(IStream), setControl(null)]");

  // COM to Java, the gets: what each Java value gives the COM caller.
  struct Case {
    const char* name;
    std::function<jobject()> java;
    // The same Java value is tried on both getters because their rules differ: the bind host
    // accepts hosts and otherwise fails or gives nil, while the control accepts any object and
    // wraps a Java one.
    HRESULT bind_host;
    IUnknown* bind_host_is;  // compared by identity; null for nil
    HRESULT control;
    bool control_wraps;  // a new IUnknown wrapper of the Java object
    IUnknown* control_is;
  };
  const std::vector<Case> cases = {
      {"null", [] { return jobject{}; }, S_OK, nullptr, S_OK, false, nullptr},
      {"a Java object standing for no COM object", [&] { return New("com/qvi/qvConfig/RecIAlias"); }, S_OK, nullptr,
       S_OK, true, nullptr},
      {"a stub of an object that is no host", [&] { return UnknownToJava(env_, plain_unknown, true); }, E_NOINTERFACE,
       nullptr, S_OK, false, IdentityOf(plain_unknown).Get()},
      {"a stub of a host", [&] { return UnknownToJava(env_, host.Get(), true); }, S_OK, host.Get(), S_OK, false,
       IdentityOf(host.Get()).Get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jobject value = c.java();
    SetInterface(rec, value);
    IUnknown* got = nullptr;
    EXPECT_EQ(config->get_BindHost(&got), c.bind_host);
    if (FAILED(c.bind_host)) {
      EXPECT_EQ(ErrorText(), "Interface not supported");
    }
    // The expected host is reduced to its identity here, whereas control_is already is one. A nil
    // result stays null through IdentityOf.
    EXPECT_EQ(IdentityOf(got).Get(), c.bind_host_is ? IdentityOf(c.bind_host_is).Get() : nullptr);
    if (got) got->Release();
    // After the Release the old pointer must not remain, or a control getter that wrote nothing
    // would seem to have returned it.
    got = nullptr;
    EXPECT_EQ(config->get_Control(&got), c.control);
    if (c.control_wraps) {
      // A wrapper of the Java object by its own class.
      ASSERT_NE(got, nullptr);
      // Asking for the alias interface shows that the wrapper was built for the object's own
      // class, RecIAlias, although the getter's result is a plain IUnknown.
      ComPtr<qvconfig::IQvAlias> alias;
      ASSERT_EQ(got->QueryInterface(qvconfig::IQvAlias::kIID, alias.PutVoid()), S_OK);
      EXPECT_TRUE(env_->IsSameObject(IAliasToJava(env_, alias.Get(), false), value));
    } else {
      EXPECT_EQ(IdentityOf(got).Get(), c.control_is);
    }
    if (got) got->Release();
  }

  // Java to COM, the natives: a host stub or nil for the bind host, the control's own object.
  const ComPtr<test::TFakeIConfiguration> fake = MakeComObject<test::TFakeIConfiguration>();
  jobject stub = IConfigurationToJava(env_, fake.Get(), false);
  fake->object_result = ComPtr<IUnknown>(host.Get());
  jobject bind_host = Checked(env_->CallObjectMethod(stub, Method(stub, "getBindHost", "()Lcom/qvi/jni/COMIUnknown;")));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(Behind(bind_host), IdentityOf(host.Get()).Get());
  fake->object_result = ComPtr<IUnknown>(memory.Get());
  jobject stream = Checked(env_->CallObjectMethod(stub, Method(stub, "getForeignStream", "()Lcom/qvi/jni/IStream;")));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_TRUE(env_->IsInstanceOf(stream, env_->FindClass("com/qvi/jni/IStream")));
  // Reading the bytes back through the Java stub's COM object shows that the stub leads to the
  // stream and does not merely have the right Java type.
  EXPECT_EQ(StreamText(Behind(stream)), "mem");
  fake->object_result = nullptr;
  EXPECT_EQ(Checked(env_->CallObjectMethod(stub, Method(stub, "getControl", "()Lcom/qvi/jni/COMIUnknown;"))), nullptr);
  EXPECT_EQ(TakeJavaFailure(), "");

  // A bind host stub of an object that is no host is refused before COM is called.
  fake->calls.clear();
  env_->CallVoidMethod(stub, Method(stub, "setBindHost", "(Lcom/qvi/jni/COMIUnknown;)V"),
                       UnknownToJava(env_, plain_unknown, true));
  HRESULT hr = S_OK;
  EXPECT_EQ(TakeJavaFailure(&hr), "Interface not supported");
  EXPECT_EQ(hr, E_NOINTERFACE);
  EXPECT_TRUE(fake->calls.empty());
}

TEST_F(ConfigHubWrappers, JavaStreamsTheComSideReceivesOutliveACollection) {
  // get_ForeignStream: the Java method makes a stream nothing on the Java side keeps.
  jobject hub = New("com/qvi/jnitest/HubConfiguration");
  SetObjectField(hub, "streamText", "Ljava/lang/String;", StringToJava(env_, "foreign"));
  const ComPtr<IQvConfiguration> config = IConfigurationFromJava(env_, hub);
  ComPtr<IUnknown> foreign;
  // The COM pointer is now the sole holder of a stream made inside the Java method. If the wrapper
  // held its Java object weakly, the collections that follow would take it away.
  ASSERT_EQ(config->get_ForeignStream(foreign.Put()), S_OK);
  ASSERT_TRUE(foreign);
  CollectGarbage();
  CollectGarbage();
  EXPECT_EQ(StreamText(foreign.Get()), "foreign");

  // ExecuteMIDAS from Java: the COM member keeps both streams past the call.
  class TKeepingConnections : public test::TFakeIConnections {
  public:
    // Counted references that outlast the call. The streams are examined through them after Java
    // has let go of its own.
    ComPtr<IUnknown> request, reply;
    std::int32_t seen = 0;
    HRESULT ExecuteMIDAS(IUnknown* in, IQvMIDASGetConfig*, std::int32_t* count, IUnknown* out) override {
      request = ComPtr<IUnknown>(in);
      reply = ComPtr<IUnknown>(out);
      // The count is an in-out value: 41 goes in, the member adds one, and Java finds 42 in its
      // array.
      seen = *count;
      *count = seen + 1;
      return S_OK;
    }
  };
  const ComPtr<TKeepingConnections> fake = MakeComObject<TKeepingConnections>();
  jobject stub = IConnectionsToJava(env_, fake.Get(), false);
  jclass stream_class = env_->FindClass("com/qvi/jnitest/JavaStream");
  jmethodID make = env_->GetMethodID(stream_class, "<init>", "(Ljava/lang/String;)V");
  jobject request = env_->NewObject(stream_class, make, StringToJava(env_, "request"));
  jobject reply = env_->NewObject(stream_class, make, StringToJava(env_, "reply"));
  jintArray count = env_->NewIntArray(1);
  const jint forty_one = 41;
  env_->SetIntArrayRegion(count, 0, 1, &forty_one);
  env_->CallVoidMethod(
      stub,
      Method(stub, "executeMIDAS", "(Lcom/qvi/jni/IStream;Lcom/qvi/qvConfig/IMIDASGetConfig;[ILcom/qvi/jni/IStream;)V"),
      request, nullptr, count, reply);
  Checked();
  EXPECT_EQ(TakeJavaFailure(), "");
  jint after = 0;
  env_->GetIntArrayRegion(count, 0, 1, &after);
  EXPECT_EQ(fake->seen, 41);
  EXPECT_EQ(after, 42);
  // Local references keep objects alive just as Java variables do. While these two exist the
  // streams would survive any collection, and the check would say nothing about the wrappers.
  env_->DeleteLocalRef(request);
  env_->DeleteLocalRef(reply);
  CollectGarbage();
  CollectGarbage();
  EXPECT_EQ(StreamText(fake->request.Get()), "request");
  EXPECT_EQ(StreamText(fake->reply.Get()), "reply");

  // The collections above do reclaim a stream that only a weak wrapper holds.
  jobject dropped = env_->NewObject(stream_class, make, StringToJava(env_, "dropped"));
  // The counterpart to the two checks above: a direct conversion gives a wrapper that does not
  // hold the Java stream. Its failing seek shows that collections do reclaim streams here, so the
  // survivals above are the work of stronger wrappers.
  const ComPtr<IStream> weak = IStreamFromJava(env_, dropped);
  env_->DeleteLocalRef(dropped);
  CollectGarbage();
  CollectGarbage();
  EXPECT_EQ(StreamText(weak.Get()), "(seek failed)");
}

TEST_F(ConfigHubWrappers, FindAndRegisterCarryGuidsAndConnectionsBothWays) {
  constexpr GUID kKey = MakeGuid("{0C4070BD-955B-4E43-A5B3-7E8AC6C9A50A}");
  // COM to Java: the GUID as its registry text; a stub result is its COM object, a Java one a
  // new wrapper of it.
  jobject rec = New("com/qvi/qvConfig/RecIConnections");
  const ComPtr<IQvConnections> connections = IConnectionsFromJava(env_, rec);
  EXPECT_EQ(connections->Register(kKey), S_OK);
  const ComPtr<test::TFakeIConnections> other = MakeComObject<test::TFakeIConnections>();
  // The first answer is a stub of a COM object. The COM caller must get that object itself and not
  // a wrapper around its stub.
  SetInterface(rec, IConnectionsToJava(env_, other.Get(), false));
  ComPtr<IQvConnections> found;
  // The null GUID is passed to Java as null, which the record shows as find(null). The reverse
  // holds below, where a null from Java reaches COM as the GUID of zeros.
  EXPECT_EQ(connections->Find(GUID_NULL, found.Put()), S_OK);
  EXPECT_EQ(IdentityOf(found.Get()).Get(), IdentityOf(other.Get()).Get());
  jobject java_connections = New("com/qvi/qvConfig/RecIConnections");
  SetInterface(rec, java_connections);
  EXPECT_EQ(connections->Find(kKey, found.Put()), S_OK);
  ASSERT_TRUE(found);
  // `found` is used twice, so this makes sure that it no longer stands for the first answer. The
  // line after shows that it now wraps the Java object.
  EXPECT_NE(IdentityOf(found.Get()).Get(), IdentityOf(other.Get()).Get());
  EXPECT_TRUE(env_->IsSameObject(IConnectionsToJava(env_, found.Get(), false), java_connections));
  EXPECT_EQ(Calls(rec),
            "[register({0C4070BD-955B-4E43-A5B3-7E8AC6C9A50A}), find(null), "
            "find({0C4070BD-955B-4E43-A5B3-7E8AC6C9A50A})]");

  // Java to COM: the GUID object as the GUID, the COM result as a stub of it.
  const ComPtr<test::TFakeIConnections> fake = MakeComObject<test::TFakeIConnections>();
  fake->object_result = ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IDispatch*>(other.Get())));
  jobject stub = IConnectionsToJava(env_, fake.Get(), false);
  // The text is in small letters here, while the record below shows capitals: the GUID crosses as
  // its value and not as the text it was made from.
  env_->CallVoidMethod(stub, Method(stub, "register", "(Lcom/qvi/jni/GUID;)V"),
                       Guid("{0c4070bd-955b-4e43-a5b3-7e8ac6c9a50a}"));
  Checked();
  jobject got = Checked(env_->CallObjectMethod(
      stub, Method(stub, "find", "(Lcom/qvi/jni/GUID;)Lcom/qvi/qvConfig/IConnections;"), nullptr));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(Behind(got), IdentityOf(other.Get()).Get());
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"Register({0C4070BD-955B-4E43-A5B3-7E8AC6C9A50A})",
                                                   "Find({00000000-0000-0000-0000-000000000000})"}));
}

TEST_F(ConfigHubWrappers, IsoDatesKeepEveryBitAndEmptyTextsReachJavaEmpty) {
  const double kWhen = 45291.52083333333;  // not exact in binary: every bit counts
  jobject rec = New("com/qvi/qvConfig/RecIConfiguration");
  const ComPtr<IQvConfiguration> config = IConfigurationFromJava(env_, rec);
  SetField(rec, "doubleResult", "D", jvalue{.d = kWhen});
  double decoded = 0;
  EXPECT_EQ(config->DecodeISODate(BStr(""), VARIANT_TRUE, &decoded), S_OK);
  // Compares the bytes of both doubles, so a loss in the last bit, such as a detour through text
  // might cause, is noticed.
  EXPECT_EQ(std::memcmp(&decoded, &kWhen, sizeof decoded), 0);
  BStr encoded("before");
  // The negative value checks the sign on the way to Java. The text prepared in the variable must
  // be gone afterwards, since a null from Java becomes the empty text.
  EXPECT_EQ(config->EncodeISODate(-kWhen, VARIANT_FALSE, &encoded), S_OK);
  EXPECT_TRUE(encoded.empty());  // the recorder answers null
  const std::string calls = Calls(rec);
  // Cuts the record after the first call: the 7 is the length of ", true)", so the piece ends with
  // its closing bracket. An empty text that had become null would read decodeISODate(null, true).
  EXPECT_EQ(calls.substr(0, calls.find(", true)") + 7), "[decodeISODate('', true)");
  // Java prints as many digits as it needs to tell this double from its neighbours, so the full
  // number in the record shows that the argument arrived unrounded.
  EXPECT_NE(calls.find("encodeISODate(-45291.52083333333, false)"), std::string::npos) << calls;

  const ComPtr<test::TFakeIConfiguration> fake = MakeComObject<test::TFakeIConfiguration>();
  fake->double_result = kWhen;
  jobject stub = IConfigurationToJava(env_, fake.Get(), false);
  const jdouble back = Checked(env_->CallDoubleMethod(stub, Method(stub, "decodeISODate", "(Ljava/lang/String;Z)D"),
                                                      StringToJava(env_, "2024-01-01T12:30:00"), JNI_TRUE));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(std::memcmp(&back, &kWhen, sizeof back), 0);
  env_->DeleteLocalRef(
      Checked(env_->CallObjectMethod(stub, Method(stub, "encodeISODate", "(DZ)Ljava/lang/String;"), kWhen, JNI_FALSE)));
  EXPECT_EQ(TakeJavaFailure(), "");
  // The fake writes doubles with six significant digits, hence 45291.5. This line checks names,
  // order and flags; the exact value is checked above by its bytes.
  EXPECT_EQ(fake->calls,
            (std::vector<std::string>{"DecodeISODate(2024-01-01T12:30:00, true)", "EncodeISODate(45291.5, false)"}));
}

TEST_F(ConfigHubWrappers, BadInputIsRefusedWithTheUnitsTexts) {
  // Counts and names as in the unit tables. The sample texts use the COM spelling, which differs
  // from the Java one: getGroupName belongs to groupName, and setDebugFlags to DebugFlags without
  // a prefix.
  SweepStubsOfNothing({{"com.qvi.qvConfig.IConnections", {"IQvConnections", 82}},
                       {"com.qvi.qvConfig.IPrivateConfig", {"IQvPrivateConfig", 24}},
                       {"com.qvi.qvConfig.IApartmentConfig", {"IQvApartmentConfig", 31}},
                       {"com.qvi.qvConfig.IConfiguration", {"IQvConfiguration", 104}}},
                      {{"IConnections.getCount", "calling abstract IQvConnections.Count"},
                       {"IConnections.setDebugFlags", "calling abstract IQvConnections.DebugFlags"},
                       {"IConnections.findConfig", "calling abstract IQvConnections.FindConfig"},
                       {"IPrivateConfig.getGroupName", "calling abstract IQvPrivateConfig.groupName"},
                       {"IPrivateConfig.setExecutedWebStartup", "calling abstract IQvPrivateConfig.ExecutedWebStartup"},
                       {"IApartmentConfig.getThreadId", "calling abstract IQvApartmentConfig.ThreadId"},
                       {"IApartmentConfig.login", "calling abstract IQvApartmentConfig.Login"},
                       {"IConfiguration.getURL", "calling abstract IQvConfiguration.URL"},
                       {"IConfiguration.setTimeout", "calling abstract IQvConfiguration.Timeout"},
                       {"IConfiguration.getResolvedUsername", "calling abstract IQvConfiguration.resolvedUsername"},
                       {"IConfiguration.close", "calling abstract IQvConfiguration.Close"}});

  // initIds stops at the first method it cannot find, in its lookup order, keeping the ids before.
  struct Lacking {
    const java_units::TJavaUnit& unit;
    std::set<std::string> missing;
    const char* message;
    // For a member outside a pair this is its position less one: getScriptSnippet is number 104,
    // so 103 ids are there. With a whole pair missing it is the number of members before the pair,
    // 33 for positions 34 and 35.
    std::size_t taken;  // the ids looked up before the missing one (table order but for the pairs)
  };
  // The first row fails at the very end and the second at once, which covers both extremes. In the
  // last two rows the message names the get although the put stands first in the table, and this
  // reveals the lookup order.
  const std::vector<Lacking> lacking = {
      {java_units::kIConfigurationUnit, {"getScriptSnippet"}, "Invalid signature IConfiguration.getScriptSnippet", 103},
      {java_units::kIConfigurationUnit, {"getBindHost"}, "Invalid signature IConfiguration.getBindHost", 0},
      {java_units::kIPrivateConfigUnit, {"getGroupName"}, "Invalid signature IPrivateConfig.getGroupName", 23},
      {java_units::kIApartmentConfigUnit, {"search3"}, "Invalid signature IApartmentConfig.search3", 30},
      // Both halves of a put-before-get pair missing: the get is looked up first.
      {java_units::kIConnectionsUnit,
       {"setAuthenticatorsConfig", "getAuthenticatorsConfig"},
       "Invalid signature IConnections.getAuthenticatorsConfig",
       33},
      {java_units::kIConfigurationUnit,
       {"setRootWindow", "getRootWindow"},
       "Invalid signature IConfiguration.getRootWindow",
       42},
  };
  for (const Lacking& l : lacking) {
    SCOPED_TRACE(l.message);
    std::vector<bool> taken;
    EXPECT_EQ(InitIdsLacking(l.unit, l.missing, &taken), l.message);
    std::vector<bool> expected(l.unit.member_count, false);
    // The ids that were found form an unbroken run from the start of the table. Everything after
    // it must still be empty, so a lookup that went on past the missing method would be noticed.
    std::fill(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(l.taken), true);
    EXPECT_EQ(taken, expected);
  }

  // The converters: another class is refused, null is nil; a wrapper's own Java object comes
  // back unless the caller asks for a new stub.
  ExpectFailure([&] { IConfigurationFromJava(env_, New("com/qvi/qvConfig/RecIConnections")); },
                "Java class must be subclass of com.qvi.qvConfig.IConfiguration");
  ExpectFailure([&] { IConnectionsFromJava(env_, New("com/qvi/qvConfig/RecIConfiguration")); },
                "Java class must be subclass of com.qvi.qvConfig.IConnections");
  EXPECT_FALSE(IConfigurationFromJava(env_, nullptr));
  jobject rec = New("com/qvi/qvConfig/RecIConfiguration");
  const ComPtr<IQvConfiguration> wrapper = IConfigurationFromJava(env_, rec);
  // The last argument decides: with false the wrapper leads back to its own Java object, with true
  // a new stub is made. That stub is a different Java object but stands for the same COM wrapper.
  EXPECT_TRUE(env_->IsSameObject(IConfigurationToJava(env_, wrapper.Get(), false), rec));
  jobject fresh = IConfigurationToJava(env_, wrapper.Get(), true);
  EXPECT_FALSE(env_->IsSameObject(fresh, rec));
  EXPECT_EQ(Behind(fresh), IdentityOf(wrapper.Get()).Get());
}

TEST_F(ConfigHubWrappers, AClassVersionLackingAMethodKeepsTheIdsBeforeItAndCannotBeUsed) {
  const java_units::TJavaUnit& unit = java_units::kIConfigurationUnit;
  // The copy's own cache, with null meaning that an id was not found or not looked up. The
  // family's ids stay untouched, and the case can read these afterwards.
  std::vector<jmethodID> ids(unit.member_count, nullptr);
  java_units::TJavaUnit copy{
      unit.java,    unit.com,          unit.iid, MakeGuid("{5E1F2C7A-3B84-4D19-9A60-7C2E8F41B0D3}"),
      unit.members, unit.member_count, nullptr,  0,
      ids.data(),   unit.order};
  // Has to be set before the class is initialised, since VariantInitIds reads it. It points to a
  // local, which is why it is cleared at the end of the case.
  g_variant_unit = &copy;
  jclass loader_class = env_->FindClass("com/qvi/jnitest/ChildFirstLoader");
  ASSERT_NE(loader_class, nullptr);
  jstring name = StringToJava(env_, "com.qvi.qvConfig.IConfiguration");
  // The loader gets the archive with the variant and the name of the class to be taken from it, so
  // that the family's class of the same name is not used in its place.
  jobject loader = env_->NewObject(loader_class,
                                   env_->GetMethodID(loader_class, "<init>", "(Ljava/lang/String;Ljava/lang/String;)V"),
                                   StringToJava(env_, QV_CONFIG_VARIANT_JAR), name);
  ASSERT_EQ(TakeJavaFailure(), "");
  jmethodID find = env_->GetMethodID(loader_class, "find", "(Ljava/lang/String;)Ljava/lang/Class;");
  jmethodID initialise = env_->GetMethodID(loader_class, "initialise", "(Ljava/lang/String;)Ljava/lang/Class;");
  // Finds the class without running its static initialiser yet. That leaves room to bind initIds
  // first; the initialiser calls it and would otherwise find no native to run.
  auto variant = static_cast<jclass>(Checked(env_->CallObjectMethod(loader, find, name)));
  ASSERT_EQ(TakeJavaFailure(), "");
  ASSERT_NE(variant, nullptr);
  // For the VM a class is its name together with its loader. The two classes share the name and
  // must be distinct, or the native below would be bound to the family's own class.
  EXPECT_FALSE(env_->IsSameObject(variant, env_->FindClass("com/qvi/qvConfig/IConfiguration")));
  JNINativeMethod init{const_cast<char*>("initIds"), const_cast<char*>("()V"),
                       reinterpret_cast<void*>(&VariantInitIds)};
  ASSERT_EQ(env_->RegisterNatives(variant, &init, 1), JNI_OK);

  // Its static initialisation fails with initIds' text, after the ids before the missing method
  // were cached ...
  Checked(env_->CallObjectMethod(loader, initialise, name));
  jthrowable thrown = env_->ExceptionOccurred();
  // The exception is fetched and then cleared, because JNI allows hardly any calls while one is
  // pending, and the checks that follow make several.
  env_->ExceptionClear();
  ASSERT_NE(thrown, nullptr);
  EXPECT_TRUE(env_->IsInstanceOf(thrown, env_->FindClass("java/lang/ExceptionInInitializerError")));
  // The VM wraps an exception that leaves a static initialiser in an ExceptionInInitializerError.
  // The COMException from initIds is found as its cause.
  jthrowable cause = static_cast<jthrowable>(Checked(env_->CallObjectMethod(
      thrown, env_->GetMethodID(env_->FindClass("java/lang/Throwable"), "getCause", "()Ljava/lang/Throwable;"))));
  ASSERT_NE(cause, nullptr);
  EXPECT_TRUE(env_->IsInstanceOf(cause, env_->FindClass("com/qvi/jni/COMException")));
  // Makes the cause the pending exception again, so that TakeJavaFailure can take its text as it
  // does after an ordinary failed call.
  env_->Throw(cause);
  EXPECT_EQ(TakeJavaFailure(), "Invalid signature IConfiguration.getScriptSnippet");
  std::vector<bool> taken;
  for (jmethodID id : ids) taken.push_back(id != nullptr);
  std::vector<bool> expected(unit.member_count, true);
  // The missing method is the last of the table, so 103 of the 104 ids are filled and just the
  // final one is null.
  expected.back() = false;
  EXPECT_EQ(taken, expected);

  // ... and the class cannot be used afterwards.
  Checked(env_->CallObjectMethod(loader, initialise, name));
  thrown = env_->ExceptionOccurred();
  env_->ExceptionClear();
  ASSERT_NE(thrown, nullptr);
  EXPECT_TRUE(env_->IsInstanceOf(thrown, env_->FindClass("java/lang/NoClassDefFoundError")));
  g_variant_unit = nullptr;
}

}  // namespace
}  // namespace qv
