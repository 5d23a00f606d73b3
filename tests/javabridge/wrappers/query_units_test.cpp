// The query, quick-query and user-query units against the real VM: every member once in each
// direction, the user query's inherited slots, failures both ways, the write-only RawInitial,
// the quick-query list's index, columns and streams, the query's boolean answers, its SQL list
// and interface results, and the user query's texts and unwrapping.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "database/connection/qv_query.h"
#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_streams.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "platform/com/stream.h"
#include "tests/javabridge/wrappers/generated_units.h"

namespace qv {
namespace {

using qvconfig::IQvComponent;
using qvconfig::IQvQuery;
using qvconfig::IQvQuickQueryColumn;
using qvconfig::IQvQuickQueryList;
using qvconfig::IQvUserQuery;

// The program's own query interface and the bridged one share a name in different namespaces.
static_assert(!std::is_same_v<qv::IQvQuery, qvconfig::IQvQuery>);

// Whether an interface offers a way to read RawInitial back.
template <class T>
constexpr bool kReadsRawInitial = requires(T* column, BStr* value) {
  // The constraint holds when this call compiles for T, so the constant is false for an interface
  // with no get_RawInitial taking a BStr*. That lets the absence of a reader be asserted at
  // compile time.
  column->get_RawInitial(value);
};

// A member of IQvQuery that answers an interface, as a call giving it as IUnknown.
template <class Itf>
std::function<HRESULT(IQvQuery*, IUnknown**)> ResultOf(HRESULT (IQvQuery::*member)(Itf**)) {
  // The member pointer is captured by value, so the returned function does not depend on this
  // call's frame. It fits members whose one parameter is the out pointer; one with a further
  // argument, such as get_Field, needs its own lambda.
  return [member](IQvQuery* query, IUnknown** out) {
    // A local of the exact interface type is needed because an Itf** does not convert to an
    // IUnknown**. The pointer itself is converted to its base after the call, and it stays null if
    // the member writes nothing.
    Itf* got = nullptr;
    const HRESULT hr = (query->*member)(&got);
    *out = got;
    return hr;
  };
}

// The setters below fill result fields of a recording Java object before a call is made through
// its COM wrapper. A field is shared by the methods answering that kind of value: one textResult
// serves both getComponentName and getQuery. Set the field again when the next call should answer
// something else.
class QueryWrappers : public test::GeneratedUnits {
protected:
  // A null pointer stores a Java null, which is a different answer from an empty String; the
  // composeQuery test depends on the difference.
  void SetText(jobject rec, const char* text) {
    SetObject(rec, "textResult", text ? StringToJava(env_, text) : nullptr);
  }
  // The field is declared as Object, so one field can hold a stub of any interface. The signature
  // passed here must match that declaration, not the class of the value.
  void SetInterface(jobject rec, jobject value) {
    jvalue v;
    v.l = value;
    SetField(rec, "interfaceResult", "Ljava/lang/Object;", v);
  }
  void SetBool(jobject rec, bool value) {
    jvalue v;
    v.z = value ? JNI_TRUE : JNI_FALSE;
    SetField(rec, "boolResult", "Z", v);
  }
  // Null gets a text of its own, so an expectation of "" cannot be met by a null reference. The
  // cast is unchecked: the object must be a java.lang.String.
  std::string Text(jobject value) {
    if (!value) return "(null)";
    return test::JavaText(env_, static_cast<jstring>(value));
  }
  // A stub of class `name` standing for `object` as it is, whatever interfaces it answers.
  jobject StubOf(const char* name, IUnknown* object) {
    // The handle goes straight into the stub's field without asking the object for the interface
    // the class name promises. That allows a stub whose Java type and COM object disagree, which
    // the refused field at the end of the SQL list test needs.
    jobject stub = Empty(name);
    env_->SetIntField(stub, StubIds().intf, MakeComHandle(object));
    return stub;
  }
  // Going through IDispatch names one base path to IUnknown. No QueryInterface takes place, so the
  // result need not be the object's COM identity; comparisons therefore pass both sides through
  // IdentityOf.
  static IUnknown* AsUnknown(IDispatch* object) { return static_cast<IUnknown*>(object); }
  // A new fake and a stub of it made by its unit's ToJava.
  template <class Fake, class Itf>
  std::pair<ComPtr<IUnknown>, jobject> StubOfFake(jobject (*to_java)(JNIEnv*, Itf*, bool)) {
    // The local reference ends with this function. The first half of the returned pair carries the
    // fake onward, so a caller can still compare against it after the stub has been used.
    const ComPtr<Fake> fake = MakeComObject<Fake>();
    return {ComPtr<IUnknown>(AsUnknown(fake.Get())), to_java(env_, fake.Get(), false)};
  }
};

TEST_F(QueryWrappers, EveryMemberCrossesOnceInEachDirectionInTableOrder) {
  using namespace java_units;
  // Positions count from 1 and the number after the unit is its member count. In all five sweeps
  // the first and last members are pinned, here getSQL at 1 and partialClose at 70, so a member
  // added, dropped or moved in the table shows up as a wrong count or a name at the wrong place.
  Sweep<test::TFakeIQuery>(kIQueryUnit, 70,
                           {{1, "getSQL"},
                            {2, "setSQL"},
                            {34, "paramByName"},
                            {50, "commitTransaction"},
                            {57, "getProvider"},
                            {62, "getSession"},
                            {67, "getJavaConnection"},
                            {69, "getJavaCommand"},
                            {70, "partialClose"}},
                           {}, &IQueryFromJava, &IQueryToJava, &test::CallEveryIQueryMember);
  Sweep<test::TFakeIQuickQueryColumn>(
      kIQuickQueryColumnUnit, 21, {{1, "getItem"}, {6, "getName"}, {15, "setRawInitial"}, {21, "getMode"}}, {},
      &IQuickQueryColumnFromJava, &IQuickQueryColumnToJava, &test::CallEveryIQuickQueryColumnMember);
  Sweep<test::TFakeIQuickQueryList>(
      kIQuickQueryListUnit, 12,
      {{1, "getItem"}, {4, "add"}, {9, "addUserQuery"}, {11, "done"}, {12, "getIsPopulating"}}, {},
      &IQuickQueryListFromJava, &IQuickQueryListToJava, &test::CallEveryIQuickQueryListMember);
  Sweep<test::TFakeIQuickQueryItem>(kIQuickQueryItemUnit, 7, {{1, "getCaption"}, {7, "fillXML"}}, {},
                                    &IQuickQueryItemFromJava, &IQuickQueryItemToJava,
                                    &test::CallEveryIQuickQueryItemMember);
  Sweep<test::TFakeIUserQuery>(kIUserQueryUnit, 27,
                               {{1, "getQuery"}, {7, "composeQuery"}, {16, "getIsUserQuery"}, {27, "setSearchType"}},
                               {}, &IUserQueryFromJava, &IUserQueryToJava, &test::CallEveryIUserQueryMember);
}

TEST_F(QueryWrappers, AUserQuerysSlotsReachTheComponentsJavaMethodsAndThenItsOwn) {
  jobject rec = New("com/qvi/qvConfig/RecIUserQuery");
  const ComPtr<IQvUserQuery> query = IUserQueryFromJava(env_, rec);
  ASSERT_TRUE(query);
  // The three sweeps run base first, because the recorded Java calls are later compared with one
  // list built in the same order. Swapping two of them would break that comparison even if every
  // call arrived.
  EXPECT_EQ(test::SweepIAutoObject(query.Get()).size(), 10u);
  EXPECT_EQ(test::SweepIComponent(query.Get()).size(), 53u);
  EXPECT_EQ(test::SweepIUserQuery(query.Get()).size(), 27u);
  // The expected names come from the units' own tables rather than from a list written here, so a
  // change to a base unit carries over to this check.
  std::vector<std::string> expected;
  for (const java_units::TJavaUnit* unit :
       {&java_units::kIAutoObjectUnit, &java_units::kIComponentUnit, &java_units::kIUserQueryUnit})
    for (const std::string& name : JavaNames(*unit))
      if (name != "aggregate") expected.push_back(name);  // crosses in neither direction
  EXPECT_EQ(RecordedJava(rec), expected);

  // By slot number: 18 is the component's name, 70 the first of the user query's own.
  jobject second = New("com/qvi/qvConfig/RecIUserQuery");
  // A second recorder starts with an empty call log, so the log checked below holds just the two
  // calls made by slot number.
  const ComPtr<IQvUserQuery> by_slot = IUserQueryFromJava(env_, second);
  SetText(second, "Open matters");
  // The first word of a COM object is the pointer to its table of methods. Reading slots from it
  // bypasses the C++ declarations, so a declaration order that differs from the binary layout
  // would be noticed.
  void** slots = *reinterpret_cast<void***>(by_slot.Get());
  using Text = HRESULT (*)(void*, BStr*);
  // IUnknown takes slots 0 to 2 and IDispatch 3 to 6. The 10 automation members then fill 7 to 16
  // and the 53 component members 17 to 69, so the user query's own begin at 7 + 10 + 53 = 70. Slot
  // 18 is the second component member. Both slots called here take a single BStr*, as the cast
  // requires.
  for (int slot : {18, 70}) {
    BStr text;
    EXPECT_EQ(reinterpret_cast<Text>(slots[slot])(by_slot.Get(), &text), S_OK) << slot;
    EXPECT_EQ(text.str(), "Open matters") << slot;
  }
  EXPECT_EQ(Calls(second), "[getComponentName(), getQuery()]");

  // A component: the wrapper gives its Java object also when asked for as IQvComponent.
  ComPtr<IQvComponent> component;
  ASSERT_EQ(by_slot->QueryInterface(IQvComponent::kIID, component.PutVoid()), S_OK);
  // JNI may hand out different references to one object, so identity is tested with IsSameObject
  // and not by comparing jobject values.
  EXPECT_TRUE(env_->IsSameObject(IComponentToJava(env_, component.Get(), false), second));
}

TEST_F(QueryWrappers, FailuresCrossBothWaysAndAReleasedStubIsRefused) {
  // The lambdas below write to these two variables by reference, so they must outlive the call.
  // Their contents are not examined; the rows are about the failure.
  std::int32_t number = 0;
  BStr text;
  // Each row names one member twice, as a COM call on a wrapper of the Java object and as a Java
  // method name with its signature. The two must denote the same member, since a failure is sent
  // through it in both directions. The IUserQuery row is the one whose member also takes an
  // argument.
  ExpectFailuresCrossBothWays(
      {{"IQuery", StubOfNewFake<test::TFakeIQuery>(&IQueryToJava),
        [&](jobject rec) { return IQueryFromJava(env_, rec)->get_RowsAffected(&number); }, "getRowsAffected", "()I"},
       {"IQuickQueryColumn", StubOfNewFake<test::TFakeIQuickQueryColumn>(&IQuickQueryColumnToJava),
        [&](jobject rec) { return IQuickQueryColumnFromJava(env_, rec)->get_Count(&number); }, "getCount", "()I"},
       {"IQuickQueryList", StubOfNewFake<test::TFakeIQuickQueryList>(&IQuickQueryListToJava),
        [&](jobject rec) { return IQuickQueryListFromJava(env_, rec)->get_NotebookID(&number); }, "getNotebookID",
        "()I"},
       {"IQuickQueryItem", StubOfNewFake<test::TFakeIQuickQueryItem>(&IQuickQueryItemToJava),
        [&](jobject rec) { return IQuickQueryItemFromJava(env_, rec)->get_Value(&text); }, "getValue",
        "()Ljava/lang/String;"},
       {"IUserQuery", StubOfNewFake<test::TFakeIUserQuery>(&IUserQueryToJava),
        [&](jobject rec) { return IUserQueryFromJava(env_, rec)->ComposeQuery(BStr("CLIENT = 7"), &text); },
        "composeQuery", "(Ljava/lang/String;)Ljava/lang/String;"}},
      "the query was cancelled");
}

TEST_F(QueryWrappers, RawInitialIsWrittenThroughAMethodAndNeverRead) {
  // COM to Java, early and late bound: the method set_RawInitial; there is no property RawInitial.
  jobject rec = New("com/qvi/qvConfig/RecIQuickQueryColumn");
  const ComPtr<IQvQuickQueryColumn> column = IQuickQueryColumnFromJava(env_, rec);
  EXPECT_EQ(column->set_RawInitial(BStr("2024-01-31")), S_OK);
  const std::string method = "set_RawInitial";
  DISPID id = 0;
  // Late-bound callers find the member by this lookup, so the name must be the method's full name
  // with its set_ prefix.
  ASSERT_EQ(column->GetIDsOfNames(GUID_NULL, &method, 1, 0, &id), S_OK);
  EXPECT_LT(id, kFirstForwardedDispid);
  Variant value(BStr("today"));
  // Zero initialisation leaves no named arguments. That fits a plain method call; a property put
  // would need its value named with DISPID_PROPERTYPUT. The argument is held by pointer, so value
  // must live until Invoke returns.
  DISPPARAMS params{};
  params.rgvarg = &value;
  params.cArgs = 1;
  Variant result;
  EXCEPINFO excep{};
  UINT arg_err = 0;
  EXPECT_EQ(column->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &excep, &arg_err), S_OK);
  const std::string property = "RawInitial";
  DISPID none = 0;
  EXPECT_NE(column->GetIDsOfNames(GUID_NULL, &property, 1, 0, &none), S_OK);
  // Both bindings end in the same Java method, in call order. The Java recorder puts texts in
  // quotes, while the C++ fakes log them bare, as in set_RawInitial(last week) below.
  EXPECT_EQ(Calls(rec), "[setRawInitial('2024-01-31'), setRawInitial('today')]");

  // Java to COM: the native reaches the COM method.
  const ComPtr<test::TFakeIQuickQueryColumn> fake = MakeComObject<test::TFakeIQuickQueryColumn>();
  jobject stub = IQuickQueryColumnToJava(env_, fake.Get(), false);
  env_->CallVoidMethod(stub, Method(stub, "setRawInitial", "(Ljava/lang/String;)V"), StringToJava(env_, "last week"));
  // A void call returns nothing to inspect, so a Java exception would be the sign of failure on
  // this side.
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->calls, std::vector<std::string>{"set_RawInitial(last week)"});

  // Neither side reads it back.
  static_assert(!kReadsRawInitial<IQvQuickQueryColumn>);
  EXPECT_EQ(
      env_->GetMethodID(env_->FindClass("com/qvi/qvConfig/IQuickQueryColumn"), "getRawInitial", "()Ljava/lang/String;"),
      nullptr);
  // A failed GetMethodID leaves a NoSuchMethodError pending. It is expected here and has to be
  // cleared, since most JNI functions may not be called while an exception is pending.
  env_->ExceptionClear();
}

TEST_F(QueryWrappers, QuickQueryListsCarryTheirIndexesColumnsStreamsAndAnswers) {
  const ComPtr<test::TFakeIQuickQueryList> fake = MakeComObject<test::TFakeIQuickQueryList>();
  jobject stub = IQuickQueryListToJava(env_, fake.Get(), false);
  jmethodID get_item = Method(stub, "getItem", "(Ljava/lang/Object;)Lcom/qvi/qvConfig/IQuickQueryColumn;");

  // A null index is a VT_NULL; a column that wraps a Java column is that Java column.
  jobject java_column = New("com/qvi/qvConfig/RecIQuickQueryColumn");
  // The wrapper made here is a temporary that ends with this statement, so object_result must hold
  // a reference of its own for the getItem call that follows.
  fake->object_result = ComPtr<IUnknown>(AsUnknown(IQuickQueryColumnFromJava(env_, java_column).Get()));
  jobject got = Checked(env_->CallObjectMethod(stub, get_item, nullptr));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_TRUE(env_->IsSameObject(got, java_column));
  EXPECT_EQ(fake->calls, std::vector<std::string>{"get_Item(null)"});

  // add with a null user query and null texts: nil and empty texts, in parameter order.
  fake->calls.clear();
  // Without this reset the fake would still hold the column from the previous step, and add could
  // not answer null.
  fake->object_result = nullptr;
  jmethodID add = Method(stub, "add",
                         "(Lcom/qvi/qvConfig/IUserQuery;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
                         "Ljava/lang/String;ILjava/lang/String;Ljava/lang/Object;ZLjava/lang/String;Ljava/lang/"
                         "String;)Lcom/qvi/qvConfig/IQuickQueryColumn;");
  // The array is zeroed, so everything not set below is null. The positions follow the signature:
  // 0 is the user query, 1 to 4 are texts, 5 the int, 6 a text, 7 the Object, 8 the boolean, 9 and
  // 10 texts. The logged call shows the nulls apart: the user query and the Object as null, the
  // seven texts as nothing between commas.
  jvalue args[11] = {};
  args[5].i = 4;
  args[8].z = JNI_TRUE;
  got = Checked(env_->CallObjectMethodA(stub, add, args));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(fake->calls, std::vector<std::string>{"Add(null, , , , , 4, , null, true, , )"});

  // COM to Java: each fillXML hands Java a new stream object for the caller's stream.
  jobject keeper = New("com/qvi/jnitest/KeepingQuickQueryList");
  const ComPtr<IQvQuickQueryList> list = IQuickQueryListFromJava(env_, keeper);
  ComPtr<IStream> memory;
  ASSERT_EQ(CreateMemoryStream({}, memory.Put()), S_OK);
  EXPECT_EQ(list->FillXML(memory.Get()), S_OK);
  EXPECT_EQ(list->FillXML(memory.Get()), S_OK);
  jobject streams =
      env_->GetObjectField(keeper, env_->GetFieldID(env_->GetObjectClass(keeper), "streams", "Ljava/util/List;"));
  jclass list_class = env_->FindClass("java/util/List");
  jmethodID element = env_->GetMethodID(list_class, "get", "(I)Ljava/lang/Object;");
  // This stops the test on a wrong count, because get(0) or get(1) on a shorter list would throw
  // instead of giving a stream to compare.
  ASSERT_EQ(Checked(env_->CallIntMethod(streams, env_->GetMethodID(list_class, "size", "()I"))), 2);
  jobject first = Checked(env_->CallObjectMethod(streams, element, 0));
  jobject second = Checked(env_->CallObjectMethod(streams, element, 1));
  EXPECT_FALSE(env_->IsSameObject(first, second));
  for (jobject stream : {first, second}) {
    EXPECT_TRUE(env_->IsInstanceOf(stream, env_->FindClass("com/qvi/jni/IStream")));
    // The two Java objects differ but stand for one COM stream. COM promises equal pointers only
    // for an object's IUnknown, hence IdentityOf on both sides.
    EXPECT_EQ(IdentityOf(GetStubInterface(env_, stream).Get()).Get(), IdentityOf(memory.Get()).Get());
  }

  // A Java true from waitForDone is -1 to COM, its false 0.
  VARIANT_BOOL done = VARIANT_FALSE;
  SetBool(keeper, true);
  EXPECT_EQ(list->WaitForDone(250, &done), S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);
  SetBool(keeper, false);
  EXPECT_EQ(list->WaitForDone(250, &done), S_OK);
  EXPECT_EQ(done, VARIANT_FALSE);
  EXPECT_EQ(Calls(keeper), "[fillXML(IStream), fillXML(IStream), waitForDone(250), waitForDone(250)]");
}

TEST_F(QueryWrappers, TransactionsMarksAndFlagsAreTrueExactlyForANonzeroWordBool) {
  const ComPtr<test::TFakeIQuery> fake = MakeComObject<test::TFakeIQuery>();
  jobject stub = IQueryToJava(env_, fake.Get(), false);
  struct Member {
    const char* method;
    const char* signature;
  };
  const std::vector<Member> members = {
      {"commitTransaction", "(Ljava/lang/Object;)Z"},
      {"rollbackTransaction", "(Ljava/lang/Object;)Z"},
      {"beginTransaction", "(Ljava/lang/Object;)Z"},
      {"mark", "(Ljava/lang/String;Ljava/lang/Object;)Z"},
      {"rollbackToMark", "(Ljava/lang/String;Ljava/lang/Object;)Z"},
      {"getActive", "()Z"},
      {"getEOF", "()Z"},
      {"getRequestLive", "()Z"},
  };
  for (const Member& m : members) {
    SCOPED_TRACE(m.method);
    jmethodID id = Method(stub, m.method, m.signature);
    // 0x100 and the lowest short have no bit in the low byte.
    for (int answer : {0, 1, -1, 0x100, -32768}) {
      SCOPED_TRACE(answer);
      fake->bool_result = static_cast<VARIANT_BOOL>(answer);
      // Two null arguments cover the longest signature in the table. The array form of the call
      // reads as many as the method declares, so the getters without parameters ignore them.
      jvalue args[2] = {};
      const jboolean got = Checked(env_->CallBooleanMethodA(stub, id, args));
      EXPECT_EQ(TakeJavaFailure(), "");
      // The comparison is with JNI_TRUE itself, not with any nonzero byte. An answer of -1 cast to
      // a byte would be 255, which is nonzero but not 1, so the conversion must normalise the
      // value.
      EXPECT_EQ(got == JNI_TRUE, answer != 0);
    }
  }
  // A null mark name and value reach COM as the empty text and VT_NULL.
  fake->calls.clear();
  Checked(
      env_->CallBooleanMethod(stub, Method(stub, "mark", "(Ljava/lang/String;Ljava/lang/Object;)Z"), nullptr, nullptr));
  EXPECT_EQ(fake->calls, std::vector<std::string>{"Mark(, null)"});

  // COM to Java: a Java true is -1.
  jobject rec = New("com/qvi/qvConfig/RecIQuery");
  const ComPtr<IQvQuery> query = IQueryFromJava(env_, rec);
  SetBool(rec, true);
  // Both start false, so a true result must have been written by the call. One boolResult answers
  // for both methods.
  VARIANT_BOOL committed = VARIANT_FALSE;
  VARIANT_BOOL marked = VARIANT_FALSE;
  EXPECT_EQ(query->CommitTransaction(Variant(7), &committed), S_OK);
  EXPECT_EQ(query->Mark(BStr("before post"), Variant(BStr("x")), &marked), S_OK);
  EXPECT_EQ(committed, VARIANT_TRUE);
  EXPECT_EQ(marked, VARIANT_TRUE);
  EXPECT_EQ(Calls(rec), "[commitTransaction(7), mark('before post', 'x')]");
}

TEST_F(QueryWrappers, TheSqlListAndTheInterfaceResultsAreTheObjectsTheyStandFor) {
  const ComPtr<test::TFakeIQuery> fake = MakeComObject<test::TFakeIQuery>();
  jobject stub = IQueryToJava(env_, fake.Get(), false);
  jmethodID get_sql = Method(stub, "getSQL", "()Lcom/qvi/qvConfig/IOvraStrings;");

  // A string list that wraps a Java list is that list; nil is null; a null list is nil.
  jobject lines = New("com/qvi/qvConfig/RecIOvraStrings");
  fake->object_result = ComPtr<IUnknown>(AsUnknown(IOvraStringsFromJava(env_, lines).Get()));
  EXPECT_TRUE(env_->IsSameObject(Checked(env_->CallObjectMethod(stub, get_sql)), lines));
  fake->object_result = nullptr;
  EXPECT_EQ(Checked(env_->CallObjectMethod(stub, get_sql)), nullptr);
  // A void method with a null list: the fake's log shows set_SQL was still called, with nil,
  // rather than the call being dropped on the Java side.
  env_->CallVoidMethod(stub, Method(stub, "setSQL", "(Lcom/qvi/qvConfig/IOvraStrings;)V"), nullptr);
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"get_SQL()", "get_SQL()", "set_SQL(null)"}));

  // COM to Java: each interface result of a Java query is the COM object its stub stands for.
  struct Case {
    const char* name;
    std::pair<ComPtr<IUnknown>, jobject> stub;  // a fake and a stub of it
    std::function<HRESULT(IQvQuery*, IUnknown**)> call;
  };
  const std::vector<Case> cases = {
      {"field", StubOfFake<test::TFakeIColumnInfoItem>(&IColumnInfoItemToJava),
       [](IQvQuery* query, IUnknown** out) {
         qvconfig::IQvColumnInfoItem* got = nullptr;
         const HRESULT hr = query->get_Field(2, &got);
         *out = got;
         return hr;
       }},
      {"field definitions", StubOfFake<test::TFakeIColumnInfo>(&IColumnInfoToJava), ResultOf(&IQvQuery::get_FieldDefs)},
      {"parameters", StubOfFake<test::TFakeIColumnInfo>(&IColumnInfoToJava), ResultOf(&IQvQuery::get_Params)},
      {"database", StubOfFake<test::TFakeIDatabase>(&IDatabaseToJava), ResultOf(&IQvQuery::get_Database)},
      {"provider", StubOfFake<test::TFakeIProvider>(&IProviderToJava), ResultOf(&IQvQuery::GetProvider)},
      {"session", StubOfFake<test::TFakeIConfigSession>(&IConfigSessionToJava), ResultOf(&IQvQuery::get_Session)},
      {"connection", StubOfFake<test::TFakeIIntercepterConnection>(&IIntercepterConnectionToJava),
       ResultOf(&IQvQuery::get_JavaConnection)},
      {"result", StubOfFake<test::TFakeIIntercepterResult>(&IIntercepterResultToJava),
       ResultOf(&IQvQuery::get_JavaResult)},
      {"command", StubOfFake<test::TFakeIIntercepterCommand>(&IIntercepterCommandToJava),
       ResultOf(&IQvQuery::get_JavaCommand)},
  };
  jobject rec = New("com/qvi/qvConfig/RecIQuery");
  const ComPtr<IQvQuery> query = IQueryFromJava(env_, rec);
  // The nine cases share one recorder and one wrapper. The field is overwritten at the start of
  // each round, so a result left from an earlier case would fail the identity check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetInterface(rec, c.stub.second);
    IUnknown* got = nullptr;
    EXPECT_EQ(c.call(query.Get(), &got), S_OK);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(IdentityOf(got).Get(), IdentityOf(c.stub.first.Get()).Get());
    // The out pointer carries a reference owned by the caller. It is held in a raw pointer here,
    // so it has to be released by hand.
    got->Release();
  }

  // A field stub standing for something that is no column-information item is refused.
  const ComPtr<test::TFakeIQuickQueryItem> not_an_item = MakeComObject<test::TFakeIQuickQueryItem>();
  // The stub's Java class is the expected one, so the refusal must come from the COM object behind
  // it. StubOf is used because IColumnInfoItemToJava takes a typed pointer and would not accept
  // this fake.
  SetInterface(rec, StubOf("com/qvi/qvConfig/IColumnInfoItem", AsUnknown(not_an_item.Get())));
  qvconfig::IQvColumnInfoItem* field = nullptr;
  EXPECT_EQ(query->get_Field(0, &field), E_NOINTERFACE);
  EXPECT_EQ(ErrorText(), "Interface not supported");
  // A failing call must leave the out pointer null, so that a caller has nothing to release.
  EXPECT_EQ(field, nullptr);
}

TEST_F(QueryWrappers, AUserQueryComposesItsTextsAndCrossesAsItsJavaObject) {
  // Java to COM: a null text is the empty text, an empty answer the empty String; flags -1 / 0.
  class TVisibleQuery : public test::TFakeIUserQuery {
  public:
    // The raw word is kept because the exact value matters: a Java true passed on as 1 would be
    // nonzero but not VARIANT_TRUE, which is -1. The override does not call the base, so nothing
    // is added to the calls log.
    HRESULT put_Visible(VARIANT_BOOL value) override {
      seen.push_back(value);
      return S_OK;
    }
    std::vector<VARIANT_BOOL> seen;
  };
  const ComPtr<TVisibleQuery> fake = MakeComObject<TVisibleQuery>();
  jobject stub = IUserQueryToJava(env_, fake.Get(), false);
  jmethodID compose = Method(stub, "composeQuery", "(Ljava/lang/String;)Ljava/lang/String;");
  // The fake's text_result has not been set yet, so this call covers both edges at once: a null
  // argument going in and an empty text coming back.
  jobject composed = Checked(env_->CallObjectMethod(stub, compose, nullptr));
  EXPECT_EQ(TakeJavaFailure(), "");
  ASSERT_NE(composed, nullptr);
  EXPECT_EQ(Text(composed), "");
  fake->text_result = BStr("CLIENT = 7 and OPEN = 1");
  EXPECT_EQ(Text(Checked(env_->CallObjectMethod(stub, compose, StringToJava(env_, "CLIENT = 7")))),
            "CLIENT = 7 and OPEN = 1");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"ComposeQuery()", "ComposeQuery(CLIENT = 7)"}));
  jmethodID set_visible = Method(stub, "setVisible", "(Z)V");
  env_->CallVoidMethod(stub, set_visible, JNI_TRUE);
  // The first call is checked before the second is made, since calling Java again with an
  // exception pending is not allowed.
  Checked();
  env_->CallVoidMethod(stub, set_visible, JNI_FALSE);
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->seen, (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_FALSE}));

  // COM to Java: a null answer of the Java method is the empty text with S_OK.
  jobject rec = New("com/qvi/qvConfig/RecIUserQuery");
  const ComPtr<IQvUserQuery> query = IUserQueryFromJava(env_, rec);
  SetText(rec, nullptr);
  // The variable starts with a text, so the empty result proves that the wrapper overwrote it
  // instead of leaving it alone on a null answer.
  BStr text("before");
  EXPECT_EQ(query->ComposeQuery(BStr(""), &text), S_OK);
  EXPECT_EQ(text.str(), "");
  EXPECT_EQ(Calls(rec), "[composeQuery('')]");

  // The wrapper gives its Java object; with unwrapping suppressed, a new stub over the wrapper.
  EXPECT_TRUE(env_->IsSameObject(IUserQueryToJava(env_, query.Get(), false), rec));
  // The last argument is what separates this from the call above: false gives back the wrapped
  // Java object, true builds a stub even though the COM object is a wrapper.
  jobject over = IUserQueryToJava(env_, query.Get(), true);
  ASSERT_NE(over, nullptr);
  EXPECT_FALSE(env_->IsSameObject(over, rec));
  EXPECT_TRUE(env_->IsInstanceOf(over, env_->FindClass("com/qvi/qvConfig/IUserQuery")));
  EXPECT_EQ(IdentityOf(GetStubInterface(env_, over).Get()).Get(), IdentityOf(query.Get()).Get());
  SetText(rec, "MATTER_STATUS");
  // This call goes from Java through the stub to the COM wrapper and back into rec, whose field
  // supplies the text. The log checked next still contains the earlier composeQuery call, because
  // nothing has emptied it.
  EXPECT_EQ(Text(Checked(env_->CallObjectMethod(over, Method(over, "getColumnName", "()Ljava/lang/String;")))),
            "MATTER_STATUS");
  EXPECT_EQ(Calls(rec), "[composeQuery(''), getColumnName()]");

  // A quick-query column handing out the wrapper gives Java the user query itself.
  const ComPtr<test::TFakeIQuickQueryColumn> column = MakeComObject<test::TFakeIQuickQueryColumn>();
  column->object_result = ComPtr<IUnknown>(AsUnknown(query.Get()));
  jobject column_stub = IQuickQueryColumnToJava(env_, column.Get(), false);
  EXPECT_TRUE(
      env_->IsSameObject(Checked(env_->CallObjectMethod(
                             column_stub, Method(column_stub, "getUserQuery", "()Lcom/qvi/qvConfig/IUserQuery;"))),
                         rec));
}

TEST_F(QueryWrappers, BadInputIsRefusedWithTheUnitsTexts) {
  // The counts match those given to Sweep, so a unit that gains a member needs both places
  // changed. In the second table the text is built from the COM names: a getter and setter share
  // the property's name, as getSQL and setSQL both give IQvQuery.SQL, and spelling follows the
  // interface, so name and done are lower case but IsPopulating is not.
  SweepStubsOfNothing({{"com.qvi.qvConfig.IQuery", {"IQvQuery", 70}},
                       {"com.qvi.qvConfig.IQuickQueryColumn", {"IQvQuickQueryColumn", 21}},
                       {"com.qvi.qvConfig.IQuickQueryList", {"IQvQuickQueryList", 12}},
                       {"com.qvi.qvConfig.IQuickQueryItem", {"IQvQuickQueryItem", 7}},
                       {"com.qvi.qvConfig.IUserQuery", {"IQvUserQuery", 27}}},
                      {{"IQuery.getSQL", "calling abstract IQvQuery.SQL"},
                       {"IQuery.setSQL", "calling abstract IQvQuery.SQL"},
                       {"IQuery.getProvider", "calling abstract IQvQuery.GetProvider"},
                       {"IQuery.rollbackToMark", "calling abstract IQvQuery.RollbackToMark"},
                       {"IQuickQueryColumn.getName", "calling abstract IQvQuickQueryColumn.name"},
                       {"IQuickQueryColumn.setName", "calling abstract IQvQuickQueryColumn.name"},
                       {"IQuickQueryColumn.getQuery", "calling abstract IQvQuickQueryColumn.query"},
                       {"IQuickQueryColumn.setRawInitial", "calling abstract IQvQuickQueryColumn.RawInitial"},
                       {"IQuickQueryList.done", "calling abstract IQvQuickQueryList.done"},
                       {"IQuickQueryList.getIsPopulating", "calling abstract IQvQuickQueryList.IsPopulating"},
                       {"IQuickQueryList.waitForDone", "calling abstract IQvQuickQueryList.WaitForDone"},
                       {"IQuickQueryItem.setCount", "calling abstract IQvQuickQueryItem.Count"},
                       {"IUserQuery.getQuery", "calling abstract IQvUserQuery.query"},
                       {"IUserQuery.composeQuery", "calling abstract IQvUserQuery.ComposeQuery"}});

  std::vector<bool> taken;
  EXPECT_EQ(InitIdsLacking(java_units::kIQuickQueryColumnUnit, {"getItem"}, &taken),
            "Invalid signature IQuickQueryColumn.getItem");
  // getItem is the column's first member, so the lookup stops before any of the 21 ids is taken.
  EXPECT_EQ(taken, std::vector<bool>(21, false));
  EXPECT_EQ(InitIdsLacking(java_units::kIQueryUnit, {"getJavaResult"}, &taken),
            "Invalid signature IQuery.getJavaResult");
  std::vector<bool> expected(70, false);
  // getJavaResult lies between getJavaConnection at 67 and getJavaCommand at 69, so it is member
  // 68. The 67 before it, indexes 0 to 66, are taken; its own index 67 and the two after it are
  // not.
  for (int i = 0; i < 67; ++i) expected[i] = true;
  EXPECT_EQ(taken, expected);

  // Both objects are valid recorders, but of another interface. The message names the class that
  // was required, not the one that was passed.
  ExpectFailure([&] { IQueryFromJava(env_, New("com/qvi/qvConfig/RecIUserQuery")); },
                "Java class must be subclass of com.qvi.qvConfig.IQuery");
  ExpectFailure([&] { IUserQueryFromJava(env_, New("com/qvi/qvConfig/RecIQuickQueryItem")); },
                "Java class must be subclass of com.qvi.qvConfig.IUserQuery");
}

}  // namespace
}  // namespace qv
