// The configuration units of the family (the system, regional settings, main view, application and
// its configuration, report, menus, hash table, cycler and unresolved property interfaces) against
// the real VM: every member once in each direction, and the members whose handling goes beyond the
// type rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "tests/javabridge/wrappers/generated_units.h"
#include "tests/javabridge/wrappers/qvconfig_test_fakes.h"

namespace qv {
namespace {

using java_units::TJavaUnit;

// Stands for an OLE client site: answers its IID and nothing of its own.
struct IClientSiteProbe : IUnknown {
  using Inherited = IUnknown;
  // This is the IID of IOleClientSite, so a query for that interface succeeds on the probe. The
  // struct declares no methods of that interface, so only the IUnknown methods may be called
  // through a pointer to it.
  static constexpr GUID kIID = MakeGuid("{00000118-0000-0000-C000-000000000046}");
};
class TClientSite : public TComObject<IClientSiteProbe> {};

// The empty subclass gives these tests a suite name of their own, while the environment and the
// helpers come from the shared fixture.
class ConfigurationUnits : public test::GeneratedUnits {};

// ------------------------------------------------------------------------------------------ sweeps

TEST_F(ConfigurationUnits, EveryMemberCrossesOnceInEachDirectionInTableOrder) {
  using namespace java_units;
  // The number after the unit is its count of members. The pairs pin single slots counted from
  // one, so 229 is the last slot here and has index 228 in the member table. The names in the next
  // list are the getters of secrets, which CredentialsNeverEnterTheVm shows to be answered without
  // a call to the COM object.
  Sweep<test::TFakeISystem>(kISystemUnit, 229,
                            {{1, "getFirmName"},
                             {126, "getAuthentication"},
                             {157, "retrieveAccessKeys"},
                             {179, "setAuthenticationScriptName"},
                             {219, "saveReport"},
                             {227, "auditEvent"},
                             {229, "setWoxUpload"}},
                            {"get_Password", "get_DatabasePassword", "get_ImpersonationToken"}, &ISystemFromJava,
                            &ISystemToJava, &test::CallEveryISystemMember);
  Sweep<test::TFakeIRegionalInfo>(kIRegionalInfoUnit, 32,
                                  {{1, "getDateFormat"}, {17, "getAMPMPos"}, {32, "getNumPosSym"}}, {},
                                  &IRegionalInfoFromJava, &IRegionalInfoToJava, &test::CallEveryIRegionalInfoMember);
  // The main view has a secret too, so its password getter is listed just as those of the system
  // are.
  Sweep<test::TFakeIMainView>(kIMainViewUnit, 23,
                              {{1, "getClientSite"}, {7, "getPassword"}, {21, "addHistory"}, {23, "updateTimers"}},
                              {"get_Password"}, &IMainViewFromJava, &IMainViewToJava, &test::CallEveryIMainViewMember);
  Sweep<test::TFakeIUnresolvedProperty>(kIUnresolvedPropertyUnit, 8, {{1, "getName"}, {4, "setExternalVariableValue"}},
                                        {}, &IUnresolvedPropertyFromJava, &IUnresolvedPropertyToJava,
                                        &test::CallEveryIUnresolvedPropertyMember);
  Sweep<test::TFakeIReport>(kIReportUnit, 20,
                            {{1, "getHelpContext"}, {7, "getBeforeReportCode"}, {20, "setWebVisible"}}, {},
                            &IReportFromJava, &IReportToJava, &test::CallEveryIReportMember);
  // Slots 13 and 14 pin the neighbours executeScript and executeProc.
  // ScriptsCarryTheirTextAndEightValuesInOrder exercises one of them in each direction.
  Sweep<test::TFakeIApplication>(
      kIApplicationUnit, 20, {{1, "getName"}, {13, "executeScript"}, {14, "executeProc"}, {20, "generateReportDesign"}},
      {}, &IApplicationFromJava, &IApplicationToJava, &test::CallEveryIApplicationMember);
  Sweep<test::TFakeIAppConfig>(kIAppConfigUnit, 8,
                               {{1, "getNotebooks"}, {5, "getNotebookByIndex"}, {8, "notebookByName"}}, {},
                               &IAppConfigFromJava, &IAppConfigToJava, &test::CallEveryIAppConfigMember);
  Sweep<test::TFakeIHashTable>(kIHashTableUnit, 11, {{1, "add"}, {8, "getValues"}, {11, "setValuesQuiet"}}, {},
                               &IHashTableFromJava, &IHashTableToJava, &test::CallEveryIHashTableMember);
  Sweep<test::TFakeICycler>(kICyclerUnit, 3, {{1, "getComponents"}, {3, "extractComponent"}}, {}, &ICyclerFromJava,
                            &ICyclerToJava, &test::CallEveryICyclerMember);
  Sweep<test::TFakeIMenu>(kIMenuUnit, 28, {{1, "getItems"}, {15, "getLargeToolbarImageName"}, {28, "setWebVisible"}},
                          {}, &IMenuFromJava, &IMenuToJava, &test::CallEveryIMenuMember);
  Sweep<test::TFakeIMenuItem>(kIMenuItemUnit, 11, {{1, "getMessageNumber"}, {7, "getCode"}, {11, "executeClick"}}, {},
                              &IMenuItemFromJava, &IMenuItemToJava, &test::CallEveryIMenuItemMember);
}

// Each call hides some Java methods from the lookup and reads back which members had been found by
// then. The text must name the first missing method in lookup order, which can differ from the
// order of the member table.
TEST_F(ConfigurationUnits, InitIdsStopsAtTheFirstMissingMethodInItsLookupOrder) {
  using namespace java_units;
  std::vector<bool> taken;
  EXPECT_EQ(InitIdsLacking(kISystemUnit, {"setWoxUpload"}, &taken), "Invalid signature ISystem.setWoxUpload");
  // The missing method is the last of 229, so the 228 before it are found and index 228 stays
  // unset.
  EXPECT_EQ(std::count(taken.begin(), taken.end(), true), 228);
  EXPECT_FALSE(taken[228]);
  // The put of AuthenticationScriptName comes before its get in the table; the get is looked up
  // first.
  const auto at = [&](const char* java) {
    // A name that is not in the table yields member_count. If both names were absent, the
    // assertion below would compare member_count + 1 with member_count and stop the test before
    // that value is used as an index into taken.
    for (std::size_t i = 0; i < kISystemUnit.member_count; ++i)
      if (std::string(kISystemUnit.members[i].java) == java) return i;
    return kISystemUnit.member_count;
  };
  // The two neighbours sit in the table as put, then get. The next check relies on this, since
  // with both missing a lookup in table order would report the put.
  ASSERT_EQ(at("setAuthenticationScriptName") + 1, at("getAuthenticationScriptName"));
  EXPECT_EQ(InitIdsLacking(kISystemUnit, {"setAuthenticationScriptName", "getAuthenticationScriptName"}, &taken),
            "Invalid signature ISystem.getAuthenticationScriptName");
  // The lookup ended at the get, so the put after it was never tried, while the member just before
  // the pair in the table had already been found.
  EXPECT_FALSE(taken[at("setAuthenticationScriptName")]);
  EXPECT_TRUE(taken[at("setAuthenticationScriptName") - 1]);
  EXPECT_EQ(InitIdsLacking(kIRegionalInfoUnit, {"getAMPMPos"}, &taken), "Invalid signature IRegionalInfo.getAMPMPos");
  // getAMPMPos is slot 17 of this unit, so exactly 16 members are found before the lookup stops.
  EXPECT_EQ(std::count(taken.begin(), taken.end(), true), 16);
}

// ------------------------------------------------------------------------------------------ system

TEST_F(ConfigurationUnits, TheAuthenticationModeCrossesAsItsOrdinalByte) {
  jobject rec = New("com/qvi/qvConfig/RecISystem");
  const ComPtr<qvconfig::IQvSystem> wrapper = ISystemFromJava(env_, rec);
  const ComPtr<test::TFakeISystem> fake = MakeComObject<test::TFakeISystem>();
  jobject stub = ISystemToJava(env_, fake.Get(), false);
  // Zero is tested beside 2 because a mode of 0 must arrive as a real value and not be mistaken
  // for an output that was left unset.
  for (const std::uint8_t ordinal : {0, 2}) {
    SCOPED_TRACE(static_cast<int>(ordinal));
    SetField(rec, "byteResult", "B", jvalue{.b = static_cast<jbyte>(ordinal)});
    // The start value 77 is neither of the ordinals, so a getter that returned S_OK without
    // writing its output would be noticed.
    std::uint8_t mode = 77;
    EXPECT_EQ(wrapper->get_Authentication(&mode), S_OK);
    EXPECT_EQ(mode, ordinal);
    fake->byte_result = ordinal;
    EXPECT_EQ(Checked(env_->CallByteMethod(stub, Method(stub, "getAuthentication", "()B"))), ordinal);
  }
}

TEST_F(ConfigurationUnits, RetrieveAccessKeysPassesTheKeyInAndTheOutputOutOnly) {
  // COM to Java: the long goes in its box, the output VARIANT as the empty marker whatever it held.
  jobject rec = New("com/qvi/qvConfig/RecISystem");
  const ComPtr<qvconfig::IQvSystem> wrapper = ISystemFromJava(env_, rec);
  // The int result is what the Java method leaves in the key's box, and the object result serves
  // both the output slot and the return value. That is why the key turns from 7 into 11 and both
  // variants end up as 'keys'.
  SetField(rec, "intResult", "I", jvalue{.i = 11});
  SetObject(rec, "objectResult", StringToJava(env_, "keys"));
  std::int32_t key = 7;
  Variant output(BStr("old"));
  Variant result;
  EXPECT_EQ(wrapper->RetrieveAccessKeys(&key, &output, &result), S_OK);
  // The brackets show one-element arrays, which carry the in-out and out parameters. The caller's
  // 'old' does not appear, so a stale output value is not shown to Java.
  EXPECT_EQ(Calls(rec), "[retrieveAccessKeys([7], [COMVariant.UNINITIALIZED])]");
  EXPECT_EQ(key, 11);
  EXPECT_EQ(output.bstrVal().str(), "keys");
  EXPECT_EQ(result.bstrVal().str(), "keys");

  // Java to COM: the member sees 5 and an empty output; the arrays take what it left, and keep
  // their values when it fails.
  struct TSite : test::TFakeISystem {
    // The start value is a type other than VT_EMPTY, so finding VT_EMPTY later proves that the
    // member ran and was handed an empty variant.
    VARTYPE output_at_entry = VT_ERROR;
    HRESULT RetrieveAccessKeys(std::int32_t* keys, Variant* out, Variant* answer) override {
      // The type has to be read before the base method runs, because that call may write the
      // output.
      output_at_entry = out->vt();
      return test::TFakeISystem::RetrieveAccessKeys(keys, out, answer);
    }
  };
  const ComPtr<TSite> fake = MakeComObject<TSite>();
  jobject stub = ISystemToJava(env_, fake.Get(), false);
  jmethodID retrieve = Method(stub, "retrieveAccessKeys", "([I[Ljava/lang/Object;)Ljava/lang/Object;");
  fake->long_result = 9;
  fake->variant_result = Variant(BStr("granted"));
  // The same fake and stub serve both rounds, and only the result code changes. The arrays are
  // created anew in each round, so values written back by the successful call cannot leak into the
  // failing one.
  for (const HRESULT fail : {S_OK, E_ACCESSDENIED}) {
    SCOPED_TRACE(fail);
    fake->fail = fail;
    jintArray keys = env_->NewIntArray(1);
    const jint five = 5;
    env_->SetIntArrayRegion(keys, 0, 1, &five);
    jobjectArray outputs = env_->NewObjectArray(1, env_->FindClass("java/lang/Object"), StringToJava(env_, "caller's"));
    auto answer = static_cast<jstring>(Checked(env_->CallObjectMethod(stub, retrieve, keys, outputs)));
    HRESULT hr = S_OK;
    // The failure is taken before the arrays are read, because JNI allows only a few functions to
    // be called while an exception is pending, and reading array elements is not among them.
    const std::string failure = TakeJavaFailure(&hr);
    jint back = 0;
    env_->GetIntArrayRegion(keys, 0, 1, &back);
    const std::string element =
        test::JavaText(env_, static_cast<jstring>(Checked(env_->GetObjectArrayElement(outputs, 0))));
    EXPECT_EQ(fake->calls.back(), "RetrieveAccessKeys(5, out)");
    // The element held "caller's" before the call, yet the member must see an empty variant, in
    // the failing round as well.
    EXPECT_EQ(fake->output_at_entry, VT_EMPTY);
    if (fail == S_OK) {
      // On success both arrays are written back: 5 becomes 9 in the key array, and "caller's"
      // becomes "granted".
      EXPECT_EQ(failure, "");
      EXPECT_EQ(back, 9);
      EXPECT_EQ(element, "granted");
      EXPECT_EQ(test::JavaText(env_, answer), "granted");
    } else {
      // On failure the result code and the text both cross, and neither array is touched, so the
      // caller still finds 5 and "caller's".
      EXPECT_EQ(hr, E_ACCESSDENIED);
      EXPECT_EQ(failure, "fake failure");
      EXPECT_EQ(back, 5);
      EXPECT_EQ(element, "caller's");
    }
  }
}

TEST_F(ConfigurationUnits, SaveReportTakesBackTheTextTheMemberLeftEvenWhenEmptied) {
  jobject rec = New("com/qvi/qvConfig/RecISystem");
  const ComPtr<qvconfig::IQvSystem> wrapper = ISystemFromJava(env_, rec);
  // The text the Java method leaves is empty on purpose. Code that took an empty string for
  // "unchanged" would leave 'design' in the caller's BStr.
  SetObject(rec, "textResult", StringToJava(env_, ""));
  SetField(rec, "intResult", "I", jvalue{.i = 31});
  BStr text("design");
  std::int32_t saved = 0;
  EXPECT_EQ(wrapper->SaveReport(1, &text, BStr("a"), BStr("b"), BStr("c"), 2, 3, &saved), S_OK);
  // The in-out text travels as a one-element array and the plain texts as bare strings, so the
  // second argument is the only one in brackets.
  EXPECT_EQ(Calls(rec), "[saveReport(1, ['design'], 'a', 'b', 'c', 2, 3)]");
  EXPECT_EQ(text.str(), "");
  EXPECT_EQ(saved, 31);

  const ComPtr<test::TFakeISystem> fake = MakeComObject<test::TFakeISystem>();
  jobject stub = ISystemToJava(env_, fake.Get(), false);
  // Only the long result is set. The fake's text result keeps its default, which is what replaces
  // "design" in the array.
  fake->long_result = 4;
  jobjectArray texts = env_->NewObjectArray(1, env_->FindClass("java/lang/String"), StringToJava(env_, "design"));
  EXPECT_EQ(
      Checked(env_->CallIntMethod(
          stub,
          Method(stub, "saveReport", "(I[Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;II)I"),
          1, texts, nullptr, StringToJava(env_, "b"), nullptr, 2, 3)),
      4);
  EXPECT_EQ(TakeJavaFailure(), "");
  // The two null strings, the third and the fifth argument, reach the COM member as empty texts,
  // and the arguments around them keep their places.
  EXPECT_EQ(fake->calls.back(), "SaveReport(1, design, , b, , 2, 3)");
  auto element = static_cast<jstring>(Checked(env_->GetObjectArrayElement(texts, 0)));
  // The element must be a real, empty Java string. A null BSTR and an empty one mean the same in
  // COM, so a conversion could easily yield null here, and the Java caller would then fail on it.
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(test::JavaText(env_, element), "");
}

// The argument is an input only, so it must keep its type and its text after the call, unlike the
// output variant of RetrieveAccessKeys.
TEST_F(ConfigurationUnits, AuditEventLeavesTheCallersVariantAsItWas) {
  jobject rec = New("com/qvi/qvConfig/RecISystem");
  const ComPtr<qvconfig::IQvSystem> wrapper = ISystemFromJava(env_, rec);
  const Variant text(BStr("login"));
  EXPECT_EQ(wrapper->AuditEvent(text), S_OK);
  EXPECT_EQ(text.vt(), VT_BSTR);
  EXPECT_EQ(text.bstrVal().str(), "login");
  EXPECT_EQ(Calls(rec), "[auditEvent('login')]");

  const ComPtr<test::TFakeISystem> fake = MakeComObject<test::TFakeISystem>();
  jobject stub = ISystemToJava(env_, fake.Get(), false);
  // CallVoidMethod returns nothing that could be passed to Checked, so the check follows it
  // through the comma operator. The other void calls in these tests use the same form.
  env_->CallVoidMethod(stub, Method(stub, "auditEvent", "(Ljava/lang/Object;)V"), StringToJava(env_, "logout")),
      Checked();
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->calls, std::vector<std::string>{"AuditEvent('logout')"});
}

// The fakes hold values that are not empty, so an empty answer cannot have come from them. A
// change that forwarded one of these getters to COM would put the secret into a Java string, which
// nobody can wipe.
TEST_F(ConfigurationUnits, CredentialsNeverEnterTheVm) {
  const ComPtr<test::TFakeISystem> system = MakeComObject<test::TFakeISystem>();
  system->text_result = BStr("hunter2");
  system->long_result = 0x5EC7E7;
  jobject stub = ISystemToJava(env_, system.Get(), false);
  const ComPtr<test::TFakeIMainView> view = MakeComObject<test::TFakeIMainView>();
  view->text_result = BStr("hunter2");
  jobject view_stub = IMainViewToJava(env_, view.Get(), false);
  // Null is turned into a visible marker, so the checks for "" also prove that the getter returns
  // an empty string and not null.
  const auto text = [&](jobject on, const char* method) {
    auto got = static_cast<jstring>(Checked(env_->CallObjectMethod(on, Method(on, method, "()Ljava/lang/String;"))));
    EXPECT_EQ(TakeJavaFailure(), "") << method;
    return got ? test::JavaText(env_, got) : std::string("(null)");
  };
  EXPECT_EQ(text(stub, "getPassword"), "");
  EXPECT_EQ(text(stub, "getDatabasePassword"), "");
  // A numeric secret has no empty form, so the token is answered as 0 although the fake holds
  // another value.
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, Method(stub, "getImpersonationToken", "()I"))), 0);
  EXPECT_EQ(text(view_stub, "getPassword"), "");
  // These checks must come before getUsername, which does reach the fake and is recorded in its
  // list of calls.
  EXPECT_TRUE(system->calls.empty());
  EXPECT_TRUE(view->calls.empty());
  // The user name next to them still crosses.
  EXPECT_EQ(text(stub, "getUsername"), "hunter2");
}

TEST_F(ConfigurationUnits, SystemValuesCrossByTheTypeRules) {
  const ComPtr<test::TFakeISystem> fake = MakeComObject<test::TFakeISystem>();
  jobject stub = ISystemToJava(env_, fake.Get(), false);
  // A script procedure that is the wrapper of a Java object comes back as that object.
  jobject procedure = New("com/qvi/qvConfig/RecIOvraProc");
  const ComPtr<qvconfig::IQvOvraProc> wrapped = IOvraProcFromJava(env_, procedure);
  // The COM member hands out the wrapper of a Java object. Crossing back must unwrap it, because a
  // stub around the wrapper would give Java a second object with a different identity.
  fake->object_result = ComPtr<IUnknown>(static_cast<IUnknown*>(wrapped.Get()));
  jobject code =
      Checked(env_->CallObjectMethod(stub, Method(stub, "getStartupCode", "()Lcom/qvi/qvConfig/IOvraProc;")));
  EXPECT_TRUE(env_->IsSameObject(code, procedure));
  // null is the empty text; any non-zero VARIANT_BOOL is true.
  env_->CallVoidMethod(stub, Method(stub, "setFirmName", "(Ljava/lang/String;)V"), nullptr), Checked();
  // VARIANT_TRUE is -1, so 1 tells a test against zero from a comparison with VARIANT_TRUE.
  fake->bool_result = 1;
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, Method(stub, "getAutoUpdate", "()Z"))), JNI_TRUE);
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"get_StartupCode()", "set_FirmName()", "get_AutoUpdate()"}));
  // An inherited member of a system wrapper reaches the same Java object.
  jobject rec = New("com/qvi/qvConfig/RecISystem");
  const ComPtr<qvconfig::IQvSystem> wrapper = ISystemFromJava(env_, rec);
  BStr name;
  EXPECT_EQ(wrapper->get_ComponentName(&name), S_OK);
  EXPECT_EQ(Calls(rec), "[getComponentName()]");
  // Asking through the base interface must still find the Java object behind the wrapper and
  // return that very object, not a new stub.
  EXPECT_TRUE(env_->IsSameObject(IComponentToJava(env_, wrapper.Get(), false), rec));
}

// The getter must yield a pointer to a client site or null. The table covers a stub that fits, a
// stub whose COM object lacks the interface, a Java object with no COM object behind it, and null.
// Only the second is an error; the last two succeed with a null pointer.
TEST_F(ConfigurationUnits, ClientSiteIsAClientSiteOrNothing) {
  jobject rec = New("com/qvi/qvConfig/RecIMainView");
  const ComPtr<qvconfig::IQvMainView> view = IMainViewFromJava(env_, rec);
  const ComPtr<TClientSite> site = MakeComObject<TClientSite>();
  const ComPtr<test::TFakeIAutoObject> not_site = MakeComObject<test::TFakeIAutoObject>();
  struct Case {
    const char* name;
    jobject result;
    HRESULT hr;
    // This pointer is only compared and holds no reference. The objects it refers to are kept
    // alive by the ComPtr variables above.
    IUnknown* expected;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a stub of a client site", UnknownToJava(env_, static_cast<IUnknown*>(site.Get()), true), S_OK,
       static_cast<IUnknown*>(site.Get()), ""},
      {"a stub of an object without the interface",
       UnknownToJava(env_, static_cast<IUnknown*>(static_cast<IDispatch*>(not_site.Get())), true), E_NOINTERFACE,
       nullptr, "Interface not supported"},
      {"a Java object standing for no COM object", New("com/qvi/qvConfig/RecIAutoObject"), S_OK, nullptr, ""},
      {"null", nullptr, S_OK, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetObject(rec, "interfaceResult", c.result);
    // The output starts as a pointer that is not null and must never be followed. A getter that
    // left its output alone, above all on failure, would then differ from the expected null.
    IUnknown* got = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(view->get_ClientSite(&got), c.hr);
    EXPECT_EQ(got, c.expected);
    // A COM getter returns a pointer with a reference that the caller owns, so each successful
    // round has to release it.
    if (got) got->Release();
    EXPECT_EQ(ErrorText(), c.error);
  }

  const ComPtr<test::TFakeIMainView> fake = MakeComObject<test::TFakeIMainView>();
  jobject stub = IMainViewToJava(env_, fake.Get(), false);
  jmethodID get = Method(stub, "getClientSite", "()Lcom/qvi/jni/COMIUnknown;");
  fake->object_result = ComPtr<IUnknown>(static_cast<IUnknown*>(site.Get()));
  jobject java_site = Checked(env_->CallObjectMethod(stub, get));
  ASSERT_NE(java_site, nullptr);
  // COM guarantees equal pointers for one object only for its IUnknown, so both sides are brought
  // to that identity before they are compared.
  EXPECT_EQ(IdentityOf(GetStubInterface(env_, java_site).Get()).Get(), static_cast<IUnknown*>(site.Get()));
  // A null COM pointer must arrive as Java null and not as a stub that stands for nothing.
  fake->object_result = nullptr;
  EXPECT_EQ(Checked(env_->CallObjectMethod(stub, get)), nullptr);
  EXPECT_EQ(TakeJavaFailure(), "");
}

// Each case keeps its call in a lambda, so nothing fails while the table is built. The calls run
// one at a time inside ExpectFailure, which compares the message. The texts use the COM names of
// interface and member, not the Java ones: getMaxRecords is reported as IQvSystem.MaxRecords.
TEST_F(ConfigurationUnits, BadInputIsRefusedWithTheUnitsTexts) {
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a property of a system standing for nothing",
       [&] {
         jobject empty = Empty("com/qvi/qvConfig/ISystem");
         Checked(env_->CallIntMethod(empty, Method(empty, "getMaxRecords", "()I")));
       },
       "calling abstract IQvSystem.MaxRecords"},
      {"a method written in lower case",
       [&] {
         // The message keeps the spelling of the COM name, so clearKeys stays in lower case while
         // AddHistory further down starts with a capital.
         jobject empty = Empty("com/qvi/qvConfig/ISystem");
         env_->CallVoidMethod(empty, Method(empty, "clearKeys", "()V")), Checked();
       },
       "calling abstract IQvSystem.clearKeys"},
      {"a secret of a system standing for nothing",
       [&] {
         // The secret getters answer without calling COM, but not without an object. A stub that
         // stands for nothing fails here like one for an ordinary property and does not return the
         // empty text.
         jobject empty = Empty("com/qvi/qvConfig/ISystem");
         Checked(env_->CallObjectMethod(empty, Method(empty, "getPassword", "()Ljava/lang/String;")));
       },
       "calling abstract IQvSystem.Password"},
      {"a regional setting of a stub standing for nothing",
       [&] {
         jobject empty = Empty("com/qvi/qvConfig/IRegionalInfo");
         Checked(env_->CallIntMethod(empty, Method(empty, "getYearPos", "()I")));
       },
       "calling abstract IQvRegionalInfo.YearPos"},
      {"a main view method of a stub standing for nothing",
       [&] {
         jobject empty = Empty("com/qvi/qvConfig/IMainView");
         env_->CallVoidMethod(empty, Method(empty, "addHistory", "(Ljava/lang/String;Ljava/lang/String;)V"), nullptr,
                              nullptr),
             Checked();
       },
       "calling abstract IQvMainView.AddHistory"},
      {"a stub of an object that is no system",
       [&] {
         const ComPtr<test::TFakeIMainView> view = MakeComObject<test::TFakeIMainView>();
         jobject system = Empty("com/qvi/qvConfig/ISystem");
         // The Java class of a stub says nothing about the COM object in its handle. Here an
         // ISystem stub holds a main view, and it must fail with an error, since calling through
         // the wrong interface would run an unrelated method.
         SetStubHandle(env_, system, MakeComHandle(static_cast<IUnknown*>(view.Get())));
         Checked(env_->CallIntMethod(system, Method(system, "getMaxRecords", "()I")));
       },
       "Interface not supported"},
      {"a Java object of another class", [&] { ISystemFromJava(env_, New("com/qvi/qvConfig/RecIComponent")); },
       "Java class must be subclass of com.qvi.qvConfig.ISystem"},
      {"a report standing for nothing",
       [&] {
         jobject empty = Empty("com/qvi/qvConfig/IReport");
         Checked(env_->CallIntMethod(empty, Method(empty, "getHelpContext", "()I")));
       },
       "calling abstract IQvReport.HelpContext"},
      {"a property whose COM name is in lower case",
       [&] {
         jobject empty = Empty("com/qvi/qvConfig/IUnresolvedProperty");
         Checked(env_->CallObjectMethod(empty, Method(empty, "getName", "()Ljava/lang/String;")));
       },
       "calling abstract IQvUnresolvedProperty.name"},
      {"a menu that is no menu item", [&] { IMenuItemFromJava(env_, New("com/qvi/qvConfig/RecIMenu")); },
       "Java class must be subclass of com.qvi.qvConfig.IMenuItem"},
      {"a stub of the program's own hash table",
       [&] {
         const ComPtr<test::TFakeIAutoObject> other = MakeComObject<test::TFakeIAutoObject>();
         jobject table = Empty("com/qvi/qvConfig/IHashTable");
         // The inner cast picks one base first, because a direct cast to IUnknown is ambiguous
         // when a class inherits it along several paths.
         SetStubHandle(env_, table, MakeComHandle(static_cast<IUnknown*>(static_cast<IDispatch*>(other.Get()))));
         Checked(env_->CallIntMethod(table, Method(table, "getCount", "()I")));
       },
       "Interface not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailure(c.call, c.message);
  }
}

// ------------------------------------------------------------------------------------------ application and menus

TEST_F(ConfigurationUnits, ScriptsCarryTheirTextAndEightValuesInOrder) {
  jobject rec = New("com/qvi/qvConfig/RecIApplication");
  const ComPtr<qvconfig::IQvApplication> application = IApplicationFromJava(env_, rec);
  SetObject(rec, "objectResult", StringToJava(env_, "done"));
  Variant result;
  // The values differ from each other and the third is empty, so a swapped, dropped or shifted
  // argument changes the recorded call. Ending on a text shows that the last slot takes types
  // other than numbers.
  EXPECT_EQ(application->ExecuteScript(BStr("Beep"), Variant(1), Variant(2), Variant(), Variant(4), Variant(5),
                                       Variant(6), Variant(7), Variant(BStr("h")), &result),
            S_OK);
  EXPECT_EQ(Calls(rec), "[executeScript('Beep', 1, 2, COMVariant.UNINITIALIZED, 4, 5, 6, 7, 'h')]");
  EXPECT_EQ(result.bstrVal().str(), "done");

  const ComPtr<test::TFakeIApplication> fake = MakeComObject<test::TFakeIApplication>();
  jobject stub = IApplicationToJava(env_, fake.Get(), false);
  fake->variant_result = Variant(9);
  // Nine slots hold the name of the procedure and its eight values, in the order of the Java
  // signature. CallObjectMethodA takes them as one array.
  std::vector<jvalue> args(9);
  args[0].l = StringToJava(env_, "Proc");
  jclass integer = env_->FindClass("java/lang/Integer");
  // Value i is i * 10, except that the third is null, so the member must see 10, 20, null, 40 and
  // so on up to 80. Null has to keep its place and not move the later values forward.
  for (int i = 1; i < 9; ++i)
    args[i].l = i == 3 ? nullptr
                       : Checked(env_->CallStaticObjectMethod(
                             integer, env_->GetStaticMethodID(integer, "valueOf", "(I)Ljava/lang/Integer;"), i * 10));
  jobject answer = Checked(env_->CallObjectMethodA(
      stub,
      Method(stub, "executeProc",
             "(Ljava/lang/String;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/"
             "Object;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;"),
      args.data()));
  EXPECT_EQ(TakeJavaFailure(), "");
  // The numeric variant must come back boxed as a java.lang.Integer, the type in which the
  // arguments went in.
  EXPECT_TRUE(env_->IsInstanceOf(answer, integer));
  EXPECT_EQ(fake->calls, std::vector<std::string>{"ExecuteProc(Proc, 10, 20, null, 40, 50, 60, 70, 80)"});
}

TEST_F(ConfigurationUnits, AMenuItemReachesItsBasesThroughTheirOwnUnits) {
  // Java to COM: the inherited natives of IMenu and IComponent cast the item to their interfaces.
  const ComPtr<test::TFakeIMenuItem> fake = MakeComObject<test::TFakeIMenuItem>();
  fake->text_result = BStr("&Reports");
  jobject stub = IMenuItemToJava(env_, fake.Get(), false);
  EXPECT_EQ(test::JavaText(env_, static_cast<jstring>(Checked(env_->CallObjectMethod(
                                     stub, Method(stub, "getCaption", "()Ljava/lang/String;"))))),
            "&Reports");
  // The result is not needed here. The call matters for the entry it adds to the list, which shows
  // that a member of the component interface also reaches the menu item.
  Checked(env_->CallObjectMethod(stub, Method(stub, "getComponentName", "()Ljava/lang/String;")));
  Checked(env_->CallObjectMethod(stub, Method(stub, "executeClick", "(Lcom/qvi/qvConfig/INotebook;)Ljava/lang/Object;"),
                                 nullptr));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"get_Caption()", "get_ComponentName()", "ExecuteClick(null)"}));

  // COM to Java: a COM caller of a Java menu item reaches the automation object's method, and the
  // item answers for IQvComponent with its Java object.
  jobject rec = New("com/qvi/qvConfig/RecIMenuItem");
  const ComPtr<qvconfig::IQvMenuItem> item = IMenuItemFromJava(env_, rec);
  BStr name;
  EXPECT_EQ(item->get_ClassName_(&name), S_OK);
  std::int32_t count = -1;
  EXPECT_EQ(item->get_Count(&count), S_OK);
  // Both getters belong to inherited interfaces, yet they arrive at the one Java menu item, in the
  // order of the calls.
  EXPECT_EQ(Calls(rec), "[getClassName_(), getCount()]");
  EXPECT_TRUE(env_->IsSameObject(IComponentToJava(env_, item.Get(), false), rec));
}

// Each wrapper is passed on as an IQvComponent pointer and converted back to Java. The menu and
// the application return the original object. The report does not, although its pointer converts
// to the same type, so the C++ inheritance alone does not decide the answer.
TEST_F(ConfigurationUnits, OnlyComponentInterfacesOfTheListAnswerForIQvComponent) {
  struct Case {
    const char* java;
    std::function<ComPtr<qvconfig::IQvComponent>(jobject)> wrap;
    bool answers;
  };
  const std::vector<Case> cases = {
      {"RecIReport", [&](jobject o) { return ComPtr<qvconfig::IQvComponent>(IReportFromJava(env_, o).Get()); }, false},
      {"RecIMenu", [&](jobject o) { return ComPtr<qvconfig::IQvComponent>(IMenuFromJava(env_, o).Get()); }, true},
      {"RecIApplication",
       [&](jobject o) { return ComPtr<qvconfig::IQvComponent>(IApplicationFromJava(env_, o).Get()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.java);
    jobject rec = New((std::string("com/qvi/qvConfig/") + c.java).c_str());
    const ComPtr<qvconfig::IQvComponent> wrapper = c.wrap(rec);
    EXPECT_EQ(env_->IsSameObject(IComponentToJava(env_, wrapper.Get(), false), rec), c.answers);
  }
}

TEST_F(ConfigurationUnits, AReportsProceduresCrossAsTheObjectsTheyStandFor) {
  struct TReport : test::TFakeIReport {
    ComPtr<qvconfig::IQvOvraProc> before;
    HRESULT put_BeforeReportCode(qvconfig::IQvOvraProc* code) override {
      // An interface pointer passed as an argument is only borrowed for the length of the call, so
      // it is kept in a ComPtr for the checks that follow.
      before = ComPtr<qvconfig::IQvOvraProc>(code);
      return test::TFakeIReport::put_BeforeReportCode(code);
    }
  };
  const ComPtr<TReport> fake = MakeComObject<TReport>();
  jobject stub = IReportToJava(env_, fake.Get(), false);
  jmethodID set = Method(stub, "setBeforeReportCode", "(Lcom/qvi/qvConfig/IOvraProc;)V");
  const ComPtr<test::TFakeIOvraProc> procedure = MakeComObject<test::TFakeIOvraProc>();
  jobject java_procedure = New("com/qvi/qvConfig/RecIOvraProc");

  // The three calls cover the kinds of argument in turn: null becomes a null pointer, a stub gives
  // back the COM object it stands for, and a plain Java object gets a wrapper.
  env_->CallVoidMethod(stub, set, nullptr), Checked();
  EXPECT_FALSE(fake->before);
  env_->CallVoidMethod(stub, set, IOvraProcToJava(env_, procedure.Get(), false)), Checked();
  // The stub must be unwrapped to the very procedure it was made from, with no wrapper in between.
  EXPECT_EQ(static_cast<IUnknown*>(fake->before.Get()), static_cast<IUnknown*>(procedure.Get()));
  env_->CallVoidMethod(stub, set, java_procedure), Checked();
  ASSERT_TRUE(fake->before);
  // This shows that the third call replaced the earlier procedure. The line after it then proves
  // that the new pointer leads back to the Java object.
  EXPECT_NE(static_cast<IUnknown*>(fake->before.Get()), static_cast<IUnknown*>(procedure.Get()));
  EXPECT_TRUE(env_->IsSameObject(IOvraProcToJava(env_, fake->before.Get(), false), java_procedure));
  EXPECT_EQ(TakeJavaFailure(), "");
  // An empty caption reaches a Java report as the empty text.
  jobject rec = New("com/qvi/qvConfig/RecIReport");
  EXPECT_EQ(IReportFromJava(env_, rec)->put_Caption(BStr()), S_OK);
  EXPECT_EQ(Calls(rec), "[setCaption('')]");
}

// ------------------------------------------------------------------------------------------ properties and tables

TEST_F(ConfigurationUnits, AnUnresolvedPropertyCarriesItsValuesAndFailures) {
  jobject rec = New("com/qvi/qvConfig/RecIUnresolvedProperty");
  const ComPtr<qvconfig::IQvUnresolvedProperty> property = IUnresolvedPropertyFromJava(env_, rec);
  EXPECT_EQ(property->put_Value(Variant()), S_OK);
  EXPECT_EQ(Calls(rec), "[setValue(COMVariant.UNINITIALIZED)]");
  // With this field set, the recorder's methods throw an exception with the given text, so it is
  // set only after the successful put above.
  SetField(rec, "throwText", "Ljava/lang/String;",
           jvalue{.l = StringToJava(env_, "Index 3 out of bounds for length 2")});
  BStr name("old");
  // A plain Java exception carries no result code of its own, so the COM caller gets E_UNEXPECTED,
  // and the text travels separately as error information.
  EXPECT_EQ(property->get_ExternalVariable(3, &name), E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "Index 3 out of bounds for length 2");
  // The output is cleared on failure, so the caller does not mistake the earlier "old" for a
  // result.
  EXPECT_EQ(name.str(), "");

  const ComPtr<test::TFakeIUnresolvedProperty> fake = MakeComObject<test::TFakeIUnresolvedProperty>();
  jobject stub = IUnresolvedPropertyToJava(env_, fake.Get(), false);
  env_->CallVoidMethod(stub, Method(stub, "setRawValue", "(Ljava/lang/String;)V"), nullptr), Checked();
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->calls, std::vector<std::string>{"set_RawValue()"});
}

TEST_F(ConfigurationUnits, TheHashTableKeepsItsSlotsAndLooksUpValuesFirst) {
  using namespace java_units;
  EXPECT_STREQ(kIHashTableUnit.members[0].java, "add");
  // Each entry of order is the table index of the member to look up at that step. The first lookup
  // is index 7, getValues, and the third is index 0, add, although add comes first in the table.
  EXPECT_EQ(kIHashTableUnit.order[2], 0);
  EXPECT_EQ(kIHashTableUnit.order[0], 7);
  std::vector<bool> taken;
  EXPECT_EQ(InitIdsLacking(kIHashTableUnit, {"add", "getValues"}, &taken), "Invalid signature IHashTable.getValues");
  // With both missing, the lookup stops at its very first step, so nothing has been found yet.
  EXPECT_EQ(std::count(taken.begin(), taken.end(), true), 0);
  EXPECT_EQ(InitIdsLacking(kIHashTableUnit, {"add"}, &taken), "Invalid signature IHashTable.add");
  // With only add missing, the two steps before it succeed. They fill indexes 7 and 8, so the
  // members found are not the ones at the start of the table.
  EXPECT_TRUE(taken[7] && taken[8]);
  EXPECT_EQ(std::count(taken.begin(), taken.end(), true), 2);
  // It is not the automation hash table of the program.
  EXPECT_NE(qvconfig::IHashTable::kIID, MakeGuid("{60881F28-3BAF-437B-AB42-609FB5D1C252}"));
  // A key the caller passed stays as it was when the Java method fails.
  jobject rec = New("com/qvi/qvConfig/RecIHashTable");
  const ComPtr<qvconfig::IHashTable> table = IHashTableFromJava(env_, rec);
  SetField(rec, "throwText", "Ljava/lang/String;", jvalue{.l = StringToJava(env_, "no such key")});
  const Variant key(BStr("k"));
  Variant value(5);
  EXPECT_EQ(table->get_Values(key, &value), E_UNEXPECTED);
  // The failing getter empties its output, so the 5 is gone, while the key, which is an input,
  // keeps its text.
  EXPECT_EQ(value.vt(), VT_EMPTY);
  EXPECT_EQ(key.bstrVal().str(), "k");
}

}  // namespace
}  // namespace qv
