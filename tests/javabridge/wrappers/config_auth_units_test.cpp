// The alias, authentication and middle-tier configuration units against the real VM: every member
// once in each direction, failures both ways, the boxes of the authentication members, the binding
// host and the stored passwords that never enter the VM.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "tests/javabridge/wrappers/generated_units.h"

namespace qv {
namespace {

using qvconfig::IQvAliases;
using qvconfig::IQvAuthenticator;

// TBindHostLike compares against this IID and nothing else; the double needs no declaration of the
// interface, because no host method is ever called on it here.
constexpr GUID kBindHostIid = MakeGuid("{FC4801A1-2BA9-11CF-A229-00AA003D7352}");

// An object that is a binding host only by its IID.
class TBindHostLike : public TComObject<IUnknown> {
protected:
  // Hands out the object's plain IUnknown under the host IID. A receiver can query, count and
  // compare that pointer, but must not call a slot beyond the three of IUnknown, since the object
  // implements no host methods.
  HRESULT QueryOtherInterface(REFIID iid, void** object) override {
    if (!(iid == kBindHostIid)) return E_NOINTERFACE;
    *object = static_cast<IUnknown*>(this);
    // COM's rule for a pointer handed out: it carries a reference of its own, which the receiver
    // releases. Without it the Release after get_BindHost would take away a reference that someone
    // else holds.
    AddRef();
    return S_OK;
  }
};

// The setters write fields of a recorder, a Java object of one of the Rec classes. The fields
// decide what its methods answer, so they are set before the COM call that is to see them, and
// they keep their value until they are written again.
class ConfigAuthWrappers : public test::GeneratedUnits {
protected:
  // Arms a recorder to throw with this message: after Throw(rec, "account locked") a call through
  // its wrapper gives E_UNEXPECTED, with the message as the error text. A null text stores Java
  // null in the field.
  void Throw(jobject rec, const char* text) {
    jvalue v;
    v.l = text ? StringToJava(env_, text) : nullptr;
    SetField(rec, "throwText", "Ljava/lang/String;", v);
  }
  // Null is stored as Java null, not as an empty string. The two must stay apart, since one case
  // below checks what a null result turns into on the COM side.
  void SetText(jobject rec, const char* text) {
    SetObject(rec, "textResult", text ? StringToJava(env_, text) : nullptr);
  }
  // The field is declared as a plain Object, so a value of the wrong kind can be stored too. The
  // bind host cases rely on this to make a getter answer with an object that is no host.
  void SetInterface(jobject rec, jobject value) {
    jvalue v;
    v.l = value;
    SetField(rec, "interfaceResult", "Ljava/lang/Object;", v);
  }
  // Writes null as "(null)", so that a null result cannot pass for the empty text. The cast is not
  // checked: the value must be a java.lang.String.
  std::string Text(jobject value) {
    if (!value) return "(null)";
    return test::JavaText(env_, static_cast<jstring>(value));
  }
};

// Each Sweep gets a unit, its member count, some one-based positions with the Java name expected
// there, COM members treated apart, both converters and a function calling the members. The last
// position named is the count itself, as in {17, "findAlias"} for 17 members, so a table that
// grows or shrinks needs both numbers changed.
TEST_F(ConfigAuthWrappers, EveryMemberCrossesOnceInEachDirectionInTableOrder) {
  using namespace java_units;
  // The fourth argument names get_DatabasePassword because its native answers without calling COM;
  // get_Password of IAliases is listed for the same reason. StoredPasswordsNeverEnterTheVm checks
  // these two by themselves.
  Sweep<test::TFakeIAliasConnection>(kIAliasConnectionUnit, 8,
                                     {{1, "getServer"}, {7, "getDatabasePassword"}, {8, "getAuthentication"}},
                                     {"get_DatabasePassword"}, &IAliasConnectionFromJava, &IAliasConnectionToJava,
                                     &test::CallEveryIAliasConnectionMember);
  Sweep<test::TFakeIAlias>(kIAliasUnit, 9, {{1, "getName"}, {4, "addConnection"}, {9, "setHidden"}}, {},
                           &IAliasFromJava, &IAliasToJava, &test::CallEveryIAliasMember);
  Sweep<test::TFakeIAliases>(
      kIAliasesUnit, 17,
      {{1, "getConfigURLs"}, {4, "getBindHost"}, {11, "addAlias"}, {14, "getPassword"}, {17, "findAlias"}},
      {"get_Password"}, &IAliasesFromJava, &IAliasesToJava, &test::CallEveryIAliasesMember);
  // The display name's write sits in slot 12, its read in 13.
  Sweep<test::TFakeIAuthenticator>(kIAuthenticatorUnit, 8,
                                   {{1, "getName"},
                                    {2, "authenticate"},
                                    {5, "setConfigString"},
                                    {6, "setDisplayName"},
                                    {7, "getDisplayName"},
                                    {8, "authenticateCommit"}},
                                   {}, &IAuthenticatorFromJava, &IAuthenticatorToJava,
                                   &test::CallEveryIAuthenticatorMember);
  Sweep<test::TFakeIAuthenticatorActivator>(
      kIAuthenticatorActivatorUnit, 6, {{1, "getDisplayName"}, {2, "activate"}, {6, "getAutoCreateGroupCount"}}, {},
      &IAuthenticatorActivatorFromJava, &IAuthenticatorActivatorToJava, &test::CallEveryIAuthenticatorActivatorMember);
  Sweep<test::TFakeIAuthenticateAction>(kIAuthenticateActionUnit, 4, {{1, "complete"}, {4, "getActivator"}}, {},
                                        &IAuthenticateActionFromJava, &IAuthenticateActionToJava,
                                        &test::CallEveryIAuthenticateActionMember);
  Sweep<test::TFakeIMIDASGetConfig>(
      kIMIDASGetConfigUnit, 8, {{1, "authenticate"}, {5, "endTransaction"}, {8, "releaseSharedConfig"}}, {},
      &IMIDASGetConfigFromJava, &IMIDASGetConfigToJava, &test::CallEveryIMIDASGetConfigMember);
}

// Write and read of the display name are neighbours, with the write first. If the two natives were
// exchanged, the number of members would still be right, so the fake's record of which COM member
// was reached is what tells them apart.
TEST_F(ConfigAuthWrappers, DisplayNameNativesCallTheirOwnSlots) {
  const ComPtr<test::TFakeIAuthenticator> fake = MakeComObject<test::TFakeIAuthenticator>();
  // The text read differs from the text written ("Corp"), so the getter's result must come from
  // the COM member and cannot be an echo of the setter's argument.
  fake->text_result = BStr("Directory");
  // The last argument asks for a new stub even where the COM object is a wrapper of a Java object.
  // A plain COM fake has no Java object behind it, so false yields a stub here as well.
  jobject stub = IAuthenticatorToJava(env_, fake.Get(), false);
  env_->CallVoidMethod(stub, Method(stub, "setDisplayName", "(Ljava/lang/String;)V"), StringToJava(env_, "Corp"));
  Checked();
  jobject name = Checked(env_->CallObjectMethod(stub, Method(stub, "getDisplayName", "()Ljava/lang/String;")));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(Text(name), "Directory");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"set_DisplayName(Corp)", "get_DisplayName()"}));
}

// Each row pairs a stub over a new fake, for Java calling COM, with a lambda that wraps a recorder
// and calls the same member from COM. The last two entries are that member's Java name and JNI
// signature, for example get_DBType beside getDBType with "()I".
TEST_F(ConfigAuthWrappers, FailuresCrossBothWaysAndAReleasedStubIsRefused) {
  // These two take the out values of all the lambdas, which capture them by reference. Their
  // contents are not examined; the failure codes and texts are what counts.
  std::int32_t number = 0;
  BStr text;
  ExpectFailuresCrossBothWays(
      {{"IAliasConnection", StubOfNewFake<test::TFakeIAliasConnection>(&IAliasConnectionToJava),
        [&](jobject rec) { return IAliasConnectionFromJava(env_, rec)->get_DBType(&number); }, "getDBType", "()I"},
       {"IAlias", StubOfNewFake<test::TFakeIAlias>(&IAliasToJava),
        [&](jobject rec) { return IAliasFromJava(env_, rec)->get_ConnectionCount(&number); }, "getConnectionCount",
        "()I"},
       {"IAliases", StubOfNewFake<test::TFakeIAliases>(&IAliasesToJava),
        [&](jobject rec) { return IAliasesFromJava(env_, rec)->FindAliasIndex(BStr("main"), &number); },
        "findAliasIndex", "(Ljava/lang/String;)I"},
       {"IAuthenticator", StubOfNewFake<test::TFakeIAuthenticator>(&IAuthenticatorToJava),
        [&](jobject rec) { return IAuthenticatorFromJava(env_, rec)->get_DisplayName(&text); }, "getDisplayName",
        "()Ljava/lang/String;"},
       {"IAuthenticatorActivator", StubOfNewFake<test::TFakeIAuthenticatorActivator>(&IAuthenticatorActivatorToJava),
        [&](jobject rec) { return IAuthenticatorActivatorFromJava(env_, rec)->get_AutoCreateGroups(1, &number); },
        "getAutoCreateGroups", "(I)I"},
       {"IAuthenticateAction", StubOfNewFake<test::TFakeIAuthenticateAction>(&IAuthenticateActionToJava),
        [&](jobject rec) { return IAuthenticateActionFromJava(env_, rec)->get_alias(&text); }, "getAlias",
        "()Ljava/lang/String;"},
       {"IMIDASGetConfig", StubOfNewFake<test::TFakeIMIDASGetConfig>(&IMIDASGetConfigToJava),
        [&](jobject rec) {
          // The COM member has two texts and an out pointer, the Java signature two strings and
          // the result I: the trailing out parameter of COM becomes Java's return value.
          return IMIDASGetConfigFromJava(env_, rec)->StartTransaction(BStr("alice"), BStr("main"), &number);
        },
        "startTransaction", "(Ljava/lang/String;Ljava/lang/String;)I"}},
      "the directory is gone");
}

TEST_F(ConfigAuthWrappers, AJavaAuthenticatorSeesItsArgumentsAndFillsTheCallersVariables) {
  // Real COM objects are passed rather than nil, so that the record can show Java receiving them
  // under their own interfaces, IConfiguration and IQuery.
  const ComPtr<test::TFakeIConfiguration> config = MakeComObject<test::TFakeIConfiguration>();
  const ComPtr<test::TFakeIQuery> query = MakeComObject<test::TFakeIQuery>();
  jobject rec = New("com/qvi/qvConfig/RecIAuthenticator");
  ComPtr<IQvAuthenticator> authenticator;
  {
    // Made from Java as the report engine makes it: the stub of the wrapper of the Java object.
    jobject built =
        Checked(env_->CallObjectMethod(rec, Method(rec, "buildInterface", "()Lcom/qvi/qvConfig/IAuthenticator;")));
    ASSERT_EQ(TakeJavaFailure(), "");
    const ComPtr<IUnknown> wrapper = GetStubInterface(env_, built);
    ASSERT_TRUE(wrapper);
    // GetStubInterface gives a bare IUnknown, so the typed interface has to be asked for. The
    // pointer obtained holds its own reference, which lets `wrapper` go at the end of the block.
    ASSERT_EQ(wrapper->QueryInterface(IQvAuthenticator::kIID, authenticator.PutVoid()), S_OK);
  }
  ASSERT_TRUE(authenticator);
  // The recorder answers the data box from objectResult, and both the boolean box and the return
  // value from boolResult. That is why changed and ok turn true together below.
  SetObject(rec, "objectResult", StringToJava(env_, "ticket"));
  SetField(rec, "boolResult", "Z", jvalue{.z = JNI_TRUE});

  // Both are in-out values: they start with something recognisable, so that the record shows what
  // Java was given and the later checks show what it left.
  Variant data(BStr("cookie"));
  VARIANT_BOOL changed = VARIANT_FALSE;
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(authenticator->Authenticate(config.Get(), query.Get(), BStr("alice"), BStr(""), &data, &changed, &ok),
            S_OK);
  // A box is written in brackets. Java found 'cookie' and false in them, the values the caller's
  // variables had before the call, while the empty password stayed '' and did not become null.
  EXPECT_EQ(Calls(rec), "[authenticate(IConfiguration, IQuery, 'alice', '', ['cookie'], [false])]");
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(changed, VARIANT_TRUE);
  // Fatal on purpose: the text may be read from the variant only if it holds a string, so the case
  // stops here when the type is wrong.
  ASSERT_EQ(data.vt(), VT_BSTR);
  EXPECT_EQ(data.bstrVal().str(), "ticket");

  // A throwing authenticator leaves both variables as the caller passed them.
  Throw(rec, "account locked");
  // Fresh variables, because the successful call already changed data and changed. With "cookie"
  // and false going in, a write back of the recorder's still armed "ticket" and true would be
  // seen.
  Variant kept(BStr("cookie"));
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(authenticator->Authenticate(config.Get(), query.Get(), BStr("alice"), BStr("pw"), &kept, &flag, &ok),
            E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "account locked");
  ASSERT_EQ(kept.vt(), VT_BSTR);
  EXPECT_EQ(kept.bstrVal().str(), "cookie");
  EXPECT_EQ(flag, VARIANT_FALSE);
}

// Java has no by-reference int, so an int array of one element stands for it. The 3 in the array
// goes to COM as the starting count, and the 11 that the fake leaves comes back in the same
// element.
TEST_F(ConfigAuthWrappers, ResolveGroupsCarriesTheCountBothWaysThroughAStub) {
  const ComPtr<test::TFakeIAuthenticator> fake = MakeComObject<test::TFakeIAuthenticator>();
  fake->long_result = 11;
  jobject stub = IAuthenticatorToJava(env_, fake.Get(), false);
  jintArray count = env_->NewIntArray(1);
  const jint three = 3;
  env_->SetIntArrayRegion(count, 0, 1, &three);
  // The configuration, the query and the data are null, and the call still succeeds. A null is
  // refused for the count's array, as the resolveUser call in the last case shows.
  Checked(env_->CallObjectMethod(
      stub,
      Method(stub, "resolveGroups",
             "(Lcom/qvi/qvConfig/IConfiguration;Lcom/qvi/qvConfig/IQuery;Ljava/lang/String;Ljava/lang/Object;[I)"
             "Ljava/lang/Object;"),
      nullptr, nullptr, StringToJava(env_, "alice"), nullptr, count));
  EXPECT_EQ(TakeJavaFailure(), "");
  jint after = 0;
  env_->GetIntArrayRegion(count, 0, 1, &after);
  EXPECT_EQ(after, 11);
  ASSERT_EQ(fake->calls.size(), 1u);
  // The count is the last argument recorded, so ", 3)" shows that COM received 3 and not 0 or the
  // later 11. Looking for the ending alone keeps the check free of how null objects are written.
  EXPECT_NE(fake->calls[0].find(", 3)"), std::string::npos) << fake->calls[0];
}

// The two empty texts among the arguments must arrive as '' and in their places. A nil or a
// shifted argument would change the recorded line, which lists all eight values in order.
TEST_F(ConfigAuthWrappers, AddConnectionPassesItsTextsAsTheyAre) {
  jobject rec = New("com/qvi/qvConfig/RecIAlias");
  const ComPtr<qvconfig::IQvAlias> alias = IAliasFromJava(env_, rec);
  qvconfig::IQvAliasConnection* made = nullptr;
  EXPECT_EQ(
      alias->AddConnection(BStr("srv"), BStr(""), 3, BStr("HKCU"), BStr(""), BStr("sa"), BStr("secret"), 1, &made),
      S_OK);
  // No interfaceResult was stored, so the recorder answers null. For COM that is a nil pointer
  // together with S_OK, not a failure.
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(Calls(rec), "[addConnection('srv', '', 3, 'HKCU', '', 'sa', 'secret', 1)]");

  // A null text from Java is the empty text.
  SetText(rec, nullptr);
  // Starts with a text of its own, so that the empty result shows the getter wrote the variable
  // and did not leave it alone.
  BStr name("before");
  EXPECT_EQ(alias->get_name(&name), S_OK);
  EXPECT_EQ(name.str(), "");
}

// The first call succeeds and replaces the array's text; the second fails and must not touch it.
// One stub and one array serve both, so the two calls differ in the fake's outcome alone.
TEST_F(ConfigAuthWrappers, MiddleTierAuthenticateFillsItsOutTextOnlyOnSuccess) {
  const ComPtr<test::TFakeIMIDASGetConfig> fake = MakeComObject<test::TFakeIMIDASGetConfig>();
  jobject stub = IMIDASGetConfigToJava(env_, fake.Get(), false);
  jmethodID authenticate =
      Method(stub, "authenticate",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;)Lcom/qvi/qvConfig/"
             "IConfiguration;");
  jobjectArray box = env_->NewObjectArray(1, env_->FindClass("java/lang/String"), StringToJava(env_, "from java"));
  fake->text_result = BStr("session-7");
  Checked(env_->CallObjectMethod(stub, authenticate, StringToJava(env_, "alice"), StringToJava(env_, "pw"),
                                 StringToJava(env_, "main"), box));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(Text(env_->GetObjectArrayElement(box, 0)), "session-7");

  // The first call left "session-7" in the array. Its old text is put back, otherwise an untouched
  // array could not be told from one written again.
  env_->SetObjectArrayElement(box, 0, StringToJava(env_, "from java"));
  fake->fail = E_ACCESSDENIED;
  Checked(env_->CallObjectMethod(stub, authenticate, StringToJava(env_, "alice"), StringToJava(env_, "pw"),
                                 StringToJava(env_, "main"), box));
  HRESULT hr = S_OK;
  // The fake's own error text and its HRESULT both travel in the Java exception, so Java code can
  // read the code E_ACCESSDENIED and not just a message.
  EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
  EXPECT_EQ(hr, E_ACCESSDENIED);
  EXPECT_EQ(Text(env_->GetObjectArrayElement(box, 0)), "from java");
}

// A getter typed as a host can be answered by Java with anything. Null and a Java object without a
// COM object behind it count as nil with S_OK; a stub of some other COM object is an error.
TEST_F(ConfigAuthWrappers, TheBindHostIsAHostOrNil) {
  jobject rec = New("com/qvi/qvConfig/RecIAliases");
  const ComPtr<IQvAliases> aliases = IAliasesFromJava(env_, rec);
  const ComPtr<TBindHostLike> host = MakeComObject<TBindHostLike>();
  const ComPtr<test::TFakeIAlias> not_a_host = MakeComObject<test::TFakeIAlias>();
  struct Case {
    const char* name;
    std::function<jobject()> java;
    HRESULT hr;
    // Borrowed pointer: the table takes no reference, so the ComPtr declared above must hold the
    // object for as long as the cases run.
    IUnknown* expected;
  };
  const std::vector<Case> cases = {
      {"null", [] { return jobject{}; }, S_OK, nullptr},
      {"a Java object standing for no COM object", [&] { return New("com/qvi/qvConfig/RecIAlias"); }, S_OK, nullptr},
      {"a stub of an object that is no host",
       [&] { return UnknownToJava(env_, static_cast<IUnknown*>(static_cast<IDispatch*>(not_a_host.Get())), true); },
       E_NOINTERFACE, nullptr},
      {"a stub of a host", [&] { return UnknownToJava(env_, host.Get(), true); }, S_OK, host.Get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetInterface(rec, c.java());
    IUnknown* got = nullptr;
    EXPECT_EQ(aliases->get_BindHost(&got), c.hr);
    if (FAILED(c.hr)) {
      EXPECT_EQ(ErrorText(), "Interface not supported");
    }
    // COM promises equal pointers for one object only where IUnknown itself was queried. Both
    // sides are therefore brought to their identity before they are compared.
    EXPECT_EQ(got ? IdentityOf(got).Get() : nullptr, c.expected ? IdentityOf(c.expected).Get() : nullptr);
    // The getter gave the caller a reference, which must be returned in each round that produced a
    // host.
    if (got) got->Release();
  }
}

TEST_F(ConfigAuthWrappers, StoredPasswordsNeverEnterTheVm) {
  struct Case {
    const char* unit;
    // Makes a stub and gives back, through its argument, the state of the fake behind it. The loop
    // can so set up and inspect fakes of different classes through the one type TFakeState.
    std::function<jobject(test::TFakeState**)> stub;
    const char* method;
  };
  std::vector<ComPtr<IUnknown>> keep;
  // Generic because each fake and each converter has its own type. The std::function it returns
  // hides them, so rows for different units fit into one vector.
  const auto stub_of = [&](auto fake, auto to_java) {
    // Going by way of IDispatch names the base whose IUnknown is meant. The reference kept here
    // lasts to the end of the case, and with it the bare state pointers used in the loop.
    keep.emplace_back(static_cast<IUnknown*>(static_cast<IDispatch*>(fake.Get())));
    return std::function<jobject(test::TFakeState**)>([this, fake, to_java](test::TFakeState** state) {
      *state = fake.Get();
      return to_java(env_, fake.Get(), false);
    });
  };
  const std::vector<Case> cases = {
      {"IAliasConnection", stub_of(MakeComObject<test::TFakeIAliasConnection>(), &IAliasConnectionToJava),
       "getDatabasePassword"},
      {"IAliases", stub_of(MakeComObject<test::TFakeIAliases>(), &IAliasesToJava), "getPassword"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    test::TFakeState* fake = nullptr;
    jobject stub = c.stub(&fake);
    // If the native did ask COM, this is the text it would bring back, and the check for "" would
    // fail.
    fake->text_result = BStr("hunter2");
    jobject got = Checked(env_->CallObjectMethod(stub, Method(stub, c.method, "()Ljava/lang/String;")));
    EXPECT_EQ(TakeJavaFailure(), "");
    EXPECT_EQ(Text(got), "");
    // The empty answer alone would not be enough: no member may have been called at all. The
    // native answers by itself, so the stored text never leaves COM.
    EXPECT_TRUE(fake->calls.empty());
  }

  // A password handed to a failing member reaches it but not the error Java sees.
  const ComPtr<test::TFakeIAliases> fake = MakeComObject<test::TFakeIAliases>();
  jobject stub = IAliasesToJava(env_, fake.Get(), false);
  fake->fail = E_ACCESSDENIED;
  env_->CallVoidMethod(stub, Method(stub, "setPassword", "(Ljava/lang/String;)V"), StringToJava(env_, "hunter2"));
  Checked();
  const std::string message = TakeJavaFailure();
  EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
  // Shows that the missing password in the message is no accident of a lost argument: the member
  // did receive "hunter2" before it failed.
  EXPECT_EQ(fake->calls, std::vector<std::string>{"set_Password(hunter2)"});
}

TEST_F(ConfigAuthWrappers, ActivatorsAndSystemsCrossAsTheirJavaObjects) {
  // A COM action handing out a wrapper of a Java activator gives Java that activator.
  jobject activator = New("com/qvi/qvConfig/RecIAuthenticatorActivator");
  const ComPtr<test::TFakeIAuthenticateAction> action = MakeComObject<test::TFakeIAuthenticateAction>();
  action->object_result = ComPtr<IUnknown>(
      static_cast<IUnknown*>(static_cast<IDispatch*>(IAuthenticatorActivatorFromJava(env_, activator).Get())));
  jobject stub = IAuthenticateActionToJava(env_, action.Get(), false);
  jobject got = Checked(
      env_->CallObjectMethod(stub, Method(stub, "getActivator", "()Lcom/qvi/qvConfig/IAuthenticatorActivator;")));
  EXPECT_EQ(TakeJavaFailure(), "");
  // The wrapper is unpacked on its way into Java. The result is the very object it was made from,
  // not a stub around the wrapper, which would be a second Java object for the same activator.
  EXPECT_TRUE(env_->IsSameObject(got, activator));

  // A Java action loading a Java system gives COM a wrapper of that system.
  jobject rec = New("com/qvi/qvConfig/RecIAuthenticateAction");
  jobject system = New("com/qvi/qvConfig/RecISystem");
  SetInterface(rec, system);
  qvconfig::IQvSystem* loaded = nullptr;
  EXPECT_EQ(IAuthenticateActionFromJava(env_, rec)->LoadSystemComponent(nullptr, &loaded), S_OK);
  // Fatal, since the pointer is converted and released right after. The reference belongs to this
  // caller, hence the Release at the end.
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(env_->IsSameObject(ISystemToJava(env_, loaded, false), system));
  loaded->Release();
}

TEST_F(ConfigAuthWrappers, BadInputIsRefusedWithTheUnitsTexts) {
  // The first table gives each Java class its COM name and member count, the second some exact
  // texts. Getter and setter of a property share one text, as with DisplayName, while a method
  // such as GetSharedConfig keeps its full COM name.
  SweepStubsOfNothing({{"com.qvi.qvConfig.IAliasConnection", {"IQvAliasConnection", 8}},
                       {"com.qvi.qvConfig.IAlias", {"IQvAlias", 9}},
                       {"com.qvi.qvConfig.IAliases", {"IQvAliases", 17}},
                       {"com.qvi.qvConfig.IAuthenticator", {"IQvAuthenticator", 8}},
                       {"com.qvi.qvConfig.IAuthenticatorActivator", {"IQvAuthenticatorActivator", 6}},
                       {"com.qvi.qvConfig.IAuthenticateAction", {"IQvAuthenticateAction", 4}},
                       {"com.qvi.qvConfig.IMIDASGetConfig", {"IQvMIDASGetConfig", 8}}},
                      {{"IAlias.getName", "calling abstract IQvAlias.name"},
                       {"IAuthenticator.getDisplayName", "calling abstract IQvAuthenticator.DisplayName"},
                       {"IAuthenticator.setDisplayName", "calling abstract IQvAuthenticator.DisplayName"},
                       {"IAliases.getBindHost", "calling abstract IQvAliases.BindHost"},
                       {"IAuthenticateAction.getAlias", "calling abstract IQvAuthenticateAction.alias"},
                       {"IMIDASGetConfig.getSharedConfig", "calling abstract IQvMIDASGetConfig.GetSharedConfig"}});

  std::vector<bool> taken;
  EXPECT_EQ(InitIdsLacking(java_units::kIAliasesUnit, {"getBindHost"}, &taken),
            "Invalid signature IAliases.getBindHost");
  // getBindHost is the fourth of 17 members. The lookup stops there, so the three ids before it
  // are filled and the other fourteen are not.
  EXPECT_EQ(taken, (std::vector<bool>{true, true, true, false, false, false, false, false, false, false, false, false,
                                      false, false, false, false, false}));
  ExpectFailure([&] { IAliasFromJava(env_, New("com/qvi/qvConfig/RecIAliases")); },
                "Java class must be subclass of com.qvi.qvConfig.IAlias");

  // A null box is refused before COM is called.
  const ComPtr<test::TFakeIAuthenticator> fake = MakeComObject<test::TFakeIAuthenticator>();
  jobject stub = IAuthenticatorToJava(env_, fake.Get(), false);
  Checked(env_->CallObjectMethod(
      stub,
      Method(stub, "resolveUser",
             "(Lcom/qvi/qvConfig/IConfiguration;Lcom/qvi/qvConfig/IQuery;Ljava/lang/String;Ljava/lang/Object;[I)"
             "Ljava/lang/Object;"),
      nullptr, nullptr, nullptr, nullptr, nullptr));
  HRESULT hr = S_OK;
  EXPECT_NE(TakeJavaFailure(&hr), "");
  EXPECT_NE(hr, S_OK);  // a COMException
  EXPECT_TRUE(fake->calls.empty());
}

}  // namespace
}  // namespace qv
