// The script symbol, string list, type-library list and debugging utilities units against the
// real VM: symbols on the engine's own variables, every member once in each direction, and the
// members whose handling goes beyond the type rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "javabridge/core/server_type_lib.h"
#include "platform/com/safearray.h"
#include "platform/com/typelib/type_lib.h"
#include "script/engine/ovra_engine_tlb.h"
#include "script/engine/symbol.h"
#include "tests/javabridge/wrappers/generated_units.h"

namespace qv {
namespace {

// A dispatch object that answers one name, for the calls that pass a wrapper by.
class TNamedDispatch : public TComObject<IDispatch> {
public:
  // One log for both steps of a late-bound call, so that their order can be checked too: the names
  // asked for, then "Invoke" with the id in decimal.
  std::vector<std::string> seen;
  // Reports no type information, in line with GetTypeInfo below, which leaves callers only the way
  // through GetIDsOfNames and Invoke.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) override {
    // Logged before the name is judged, so names that are refused show up in the list as well.
    for (UINT i = 0; i < count; ++i) seen.push_back(names[i]);
    // Exactly one name is accepted, spelled exactly so. On refusal the ids are left as the caller
    // had them.
    if (count != 1 || names[0] != "Beep") return DISP_E_UNKNOWNNAME;
    ids[0] = 0x600010;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, Variant* result, EXCEPINFO*, UINT*) override {
    seen.push_back("Invoke " + std::to_string(id));
    // Callers may pass no result pointer, so it is tested first. The answer is the same for every
    // id; the log is what tells the ids apart.
    if (result) *result = Variant(BStr("beeped"));
    return S_OK;
  }
};

class ScriptCoreWrappers : public test::GeneratedUnits {
protected:
  // A fatal failure in here keeps the test body from running, so no test works without the
  // engine's library. TearDown is still called in that case.
  void SetUp() override {
    test::GeneratedUnits::SetUp();
    // The symbol's description is the engine's: the program hands that library to the bridge.
    ASSERT_EQ(ovra_typelib::LoadOvraEngineTypeLib(engine_.Put()), S_OK);
    // This setting lives outside the fixture and would carry over into the next test, which is why
    // TearDown takes it back.
    SetServerTypeLib(engine_.Get());
  }
  void TearDown() override {
    // Withdrawn while engine_ still holds the library; the member itself is destroyed only after
    // TearDown, with the fixture.
    SetServerTypeLib(nullptr);
    test::GeneratedUnits::TearDown();
  }

  // COMVariant.EMPTY: an index Java leaves out.
  jobject Omitted() {
    // The field is declared as Object, not as COMVariant, and its signature has to say so or the
    // lookup finds nothing. COM's counterpart is Variant::Missing(), which is different from a
    // default Variant: that one reaches Java as COMVariant.UNINITIALIZED.
    jclass cls = env_->FindClass("com/qvi/jni/COMVariant");
    return env_->GetStaticObjectField(cls, env_->GetStaticFieldID(cls, "EMPTY", "Ljava/lang/Object;"));
  }
  // The symbol methods take Object parameters, so a plain jint has to be boxed before it is passed
  // as an index or a step.
  jobject Integer(jint value) {
    jclass cls = env_->FindClass("java/lang/Integer");
    return Checked(
        env_->CallStaticObjectMethod(cls, env_->GetStaticMethodID(cls, "valueOf", "(I)Ljava/lang/Integer;"), value));
  }
  std::string Text(jobject value) {
    // JNI cannot call a method on a null reference. The brackets keep this case apart from an
    // object whose text is "null".
    if (!value) return "(null)";
    jclass object_class = env_->FindClass("java/lang/Object");
    // The method id comes from Object, but the call is virtual, so the toString of the value's own
    // class runs: an Integer of 5 gives "5".
    auto text = static_cast<jstring>(
        Checked(env_->CallObjectMethod(value, env_->GetMethodID(object_class, "toString", "()Ljava/lang/String;"))));
    return test::JavaText(env_, text);
  }

  // Only the parameter part, three indexes. The caller adds the return type, as is done for
  // getSymValue below.
  static constexpr const char* kThreeObjects = "(Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;)";
  // Three indexes and then the value, with no result: the complete signature of both setSymValue
  // and set_SymValue.
  static constexpr const char* kFourObjects =
      "(Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;)V";

  // Keeps the engine's type library alive for the whole test while the bridge is using it.
  ComPtr<ITypeLib> engine_;
};

// ------------------------------------------------------------------------------------------ symbols

TEST_F(ScriptCoreWrappers, AJavaStubReadsAndSetsARealScriptVariable) {
  TSymbolTable table;
  TSymbol* total = table.Add(0, "Total", "Integer");
  TSymbol* name = table.Add(0, "Name", "String");
  TSymbol* holder = table.Add(0, "Holder", "Variant");
  ASSERT_TRUE(total && name && holder);
  const Variant none = Variant::Missing();
  // A plain variable has no indexes, so all three are passed as missing and the fourth argument is
  // the value.
  ASSERT_EQ(total->Set_SymValue(none, none, none, Variant(5)), S_OK);
  ASSERT_EQ(name->Set_SymValue(none, none, none, Variant(BStr("Quorvia"))), S_OK);
  // A variable holding another variable: it reaches Java as that variable's value.
  ASSERT_EQ(holder->Set__SymValue(none, none, none, name->AsDispatch()), S_OK);

  jobject stub = ISymbolToJava(env_, total, false);
  jmethodID get = Method(stub, "getSymValue", (std::string(kThreeObjects) + "Ljava/lang/Object;").c_str());
  EXPECT_EQ(Text(Checked(env_->CallObjectMethod(stub, get, Omitted(), Omitted(), Omitted()))), "5");
  EXPECT_EQ(test::JavaText(env_, static_cast<jstring>(Checked(env_->CallObjectMethod(
                                     stub, Method(stub, "getSymName", "()Ljava/lang/String;"))))),
            "Total");
  // Java gets the value after the change: 5 + 3 is 8, and the next line takes 2 off to give 6. The
  // check on total then shows that the variable itself was changed and not a copy.
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, Method(stub, "inc", "(Ljava/lang/Object;)I"), Integer(3))), 8);
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, Method(stub, "dec", "(Ljava/lang/Object;)I"), Integer(2))), 6);
  EXPECT_EQ(total->SymValue().lVal(), 6);
  // An empty text means that no Java exception was left by the calls so far.
  EXPECT_EQ(TakeJavaFailure(), "");

  // With indexes: the element of an array variable, read and written.
  TSymbol* grid = table.Add(0, "Grid", "Variant");
  ASSERT_NE(grid, nullptr);
  // Each pair is an element count and a lower bound, so the indexes run from 0 to 1 and from 0 to
  // 2. The element (1, 2) used below is the last one, and swapped indexes (2, 1) would fall
  // outside the first dimension.
  grid->SetRawValue(Variant::FromArray(SafeArray::Create(VT_VARIANT, {{2, 0}, {3, 0}})));
  jobject grid_stub = ISymbolToJava(env_, grid, false);
  // The array has two dimensions, so the third index is left out; the text to store comes in the
  // fourth place.
  env_->CallVoidMethod(grid_stub, Method(grid_stub, "setSymValue", kFourObjects), Integer(1), Integer(2), Omitted(),
                       StringToJava(env_, "cell")),
      Checked();
  EXPECT_EQ(TakeJavaFailure(), "");
  // Read back on the engine's side first, without Java, so that a mistake made alike in Java's
  // setter and getter could not cancel itself out.
  const Variant at[] = {Variant(1), Variant(2)};
  EXPECT_EQ(grid->SymValue(at).ToString(), "cell");
  EXPECT_EQ(Text(Checked(env_->CallObjectMethod(grid_stub, get, Integer(1), Integer(2), Omitted()))), "cell");
  jobject holder_stub = ISymbolToJava(env_, holder, false);
  EXPECT_EQ(Text(Checked(env_->CallObjectMethod(holder_stub, get, Omitted(), Omitted(), Omitted()))), "Quorvia");

  // null is VT_NULL, through the converting and the raw assignment alike.
  for (const char* setter : {"setSymValue", "set_SymValue"}) {
    SCOPED_TRACE(setter);
    // Empties the variable before each setter. Without this the second round would find the
    // VT_NULL of the first and pass even if set_SymValue did nothing.
    ASSERT_EQ(holder->SetSymEmpty(), S_OK);
    env_->CallVoidMethod(holder_stub, Method(holder_stub, setter, kFourObjects), Omitted(), Omitted(), Omitted(),
                         nullptr),
        Checked();
    EXPECT_EQ(TakeJavaFailure(), "");
    EXPECT_EQ(holder->SymValue().vt(), VT_NULL);
    EXPECT_EQ(Checked(env_->CallBooleanMethod(holder_stub, Method(holder_stub, "isSymNull", "()Z"))), JNI_TRUE);
  }
  EXPECT_EQ(TakeJavaFailure(), "");
}

TEST_F(ScriptCoreWrappers, SymbolTestsAreTrueForAnyNonzeroAnswer) {
  const ComPtr<test::TFakeISymbol> fake = MakeComObject<test::TFakeISymbol>();
  jobject stub = ISymbolToJava(env_, fake.Get(), false);
  for (const char* test_name : {"isSymEmpty", "isSymGlobal", "isSymProperty", "isSymVariable", "isSymNull"}) {
    // The middle value matters most: 1 is not VARIANT_TRUE (-1), so a native that compared with -1
    // would answer false for it.
    for (const VARIANT_BOOL answer : {VARIANT_BOOL{0}, VARIANT_BOOL{1}, VARIANT_TRUE}) {
      SCOPED_TRACE(std::string(test_name) + " " + std::to_string(answer));
      fake->bool_result = answer;
      EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, Method(stub, test_name, "()Z"))),
                answer != 0 ? JNI_TRUE : JNI_FALSE);
    }
  }
  EXPECT_EQ(TakeJavaFailure(), "");
}

TEST_F(ScriptCoreWrappers, AComCallerOfAJavaSymbolGetsItsValues) {
  jobject rec = New("com/qvi/qvConfig/RecISymbol");
  const ComPtr<ISymbol> symbol = ISymbolFromJava(env_, rec);
  ASSERT_TRUE(symbol);
  const Variant none = Variant::Missing();
  SetObject(rec, "objectResult", StringToJava(env_, "seven"));
  Variant value;
  // The three indexes are different on purpose: a number, a missing argument and an uninitialised
  // Variant. The recorded call shows that Java can tell the last two apart, as EMPTY and
  // UNINITIALIZED.
  EXPECT_EQ(symbol->Get_SymValue(Variant(1), none, Variant(), &value), S_OK);
  EXPECT_EQ(value.bstrVal().str(), "seven");
  SetObject(rec, "objectResult", nullptr);
  // The Variant still holds "seven" from the call before. Java's null must replace it with
  // VT_NULL, not leave it or make it empty.
  EXPECT_EQ(symbol->Get_SymValue(none, none, none, &value), S_OK);
  EXPECT_EQ(value.vt(), VT_NULL);
  SetObject(rec, "textResult", StringToJava(env_, "TCounter"));
  std::string text = "old";
  EXPECT_EQ(symbol->Get_ClassName_(&text), S_OK);
  EXPECT_EQ(text, "TCounter");
  // A std::string has no null, so a null text from Java becomes an empty one. It must also
  // overwrite the "TCounter" left from the previous call.
  SetObject(rec, "textResult", nullptr);
  EXPECT_EQ(symbol->Get_SymName(&text), S_OK);
  EXPECT_EQ(text, "");
  SetField(rec, "intResult", "I", jvalue{.i = 12});
  std::int32_t number = 0;
  // The recorder answers its preset 12 whatever the step is; that the 2 arrived is seen only in
  // the recorded call.
  EXPECT_EQ(symbol->Inc(Variant(2), &number), S_OK);
  EXPECT_EQ(number, 12);
  // Has to land on Java's set_SymValue and not on setSymValue; the two differ by an underscore
  // only, and the last recorded entry tells which one was reached.
  EXPECT_EQ(symbol->Set__SymValue(none, none, none, Variant(BStr("raw"))), S_OK);
  EXPECT_EQ(Calls(rec),
            "[getSymValue(1, COMVariant.EMPTY, COMVariant.UNINITIALIZED), getSymValue(COMVariant.EMPTY, "
            "COMVariant.EMPTY, COMVariant.EMPTY), getClassName_(), getSymName(), inc(2), "
            "set_SymValue(COMVariant.EMPTY, COMVariant.EMPTY, COMVariant.EMPTY, 'raw')]");
  // The wrapper hands its own Java object back.
  EXPECT_TRUE(env_->IsSameObject(ISymbolToJava(env_, symbol.Get(), false), rec));
}

// ------------------------------------------------------------------------------------------ every unit

TEST_F(ScriptCoreWrappers, EveryMemberCrossesOnceInEachDirectionInTableOrder) {
  using namespace java_units;
  // 17 is the number of members, and the pairs fix some of them by position, counted from 1. The
  // first and last are among them, so a member added or dropped in the table shifts a name and is
  // noticed.
  Sweep<test::TFakeISymbol>(
      kISymbolUnit, 17,
      {{1, "getSymValue"}, {2, "setSymValue"}, {11, "set_SymValue"}, {16, "getClassName_"}, {17, "isSymNull"}}, {},
      &ISymbolFromJava, &ISymbolToJava, &test::CallEveryISymbolMember);
  // Positions 16 and 17 are pinned because Sorted has its write before its read, the reverse of
  // the usual order.
  Sweep<test::TFakeIOvraStrings>(kIOvraStringsUnit, 22,
                                 {{1, "getValue"},
                                  {10, "_NewEnum"},
                                  {11, "assign"},
                                  {14, "find"},
                                  {16, "setSorted"},
                                  {17, "getSorted"},
                                  {22, "setCommaText"}},
                                 {}, &IOvraStringsFromJava, &IOvraStringsToJava, &test::CallEveryIOvraStringsMember);
  Sweep<test::TFakeITypeLibList>(kITypeLibListUnit, 5, {{1, "getCount"}, {5, "getTypeLibGUID"}}, {},
                                 &ITypeLibListFromJava, &ITypeLibListToJava, &test::CallEveryITypeLibListMember);
  // This unit has no members of its own, so there is nothing to sweep. Should it get one, this
  // check fails and a sweep is due here.
  EXPECT_EQ(kIOvraDebugUtilsUnit.member_count, 0u);
}

TEST_F(ScriptCoreWrappers, FailuresCrossBothWaysAndAReleasedStubIsRefused) {
  // Each entry supplies both directions for one unit: a stub of a new fake with a Java method and
  // its signature, and a function that calls the same member over COM on a wrapper of the given
  // recorder. The text and the HRESULT at the end serve all three.
  ExpectFailuresCrossBothWays({{"ISymbol", StubOfNewFake<test::TFakeISymbol>(&ISymbolToJava),
                                [&](jobject rec) {
                                  std::int32_t type = 0;
                                  // The wrapper is a temporary. It lives until the whole
                                  // expression is done, which is long enough for this one call.
                                  return ISymbolFromJava(env_, rec)->Get_SymType(&type);
                                },
                                "getSymType", "()I"},
                               {"IOvraStrings", StubOfNewFake<test::TFakeIOvraStrings>(&IOvraStringsToJava),
                                [&](jobject rec) {
                                  std::int32_t count = 0;
                                  return IOvraStringsFromJava(env_, rec)->Count(&count);
                                },
                                "count", "()I"},
                               {"ITypeLibList", StubOfNewFake<test::TFakeITypeLibList>(&ITypeLibListToJava),
                                [&](jobject rec) {
                                  std::int32_t count = 0;
                                  return ITypeLibListFromJava(env_, rec)->get_Count(&count);
                                },
                                "getCount", "()I"}},
                              "the list is gone", TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(ScriptCoreWrappers, BadInputIsRefusedWithTheUnitsTexts) {
  // The calls fail in two ways, some through a Java exception raised by a native, some through a
  // C++ exception from a FromJava function. The table gives only the message and leaves the rest
  // to ExpectFailure.
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"the raw value of a symbol standing for nothing",
       [&] {
         // The message is built from the COM name of the member: Java's set_SymValue is reported
         // as _SymValue.
         jobject empty = Empty("com/qvi/qvConfig/ISymbol");
         env_->CallVoidMethod(empty, Method(empty, "set_SymValue", kFourObjects), nullptr, nullptr, nullptr, nullptr),
             Checked();
       },
       "calling abstract ISymbol._SymValue"},
      {"the class name of a symbol standing for nothing",
       [&] {
         jobject empty = Empty("com/qvi/qvConfig/ISymbol");
         Checked(env_->CallObjectMethod(empty, Method(empty, "getClassName_", "()Ljava/lang/String;")));
       },
       "calling abstract ISymbol.ClassName_"},
      {"assign of a list standing for nothing",
       [&] {
         jobject empty = Empty("com/qvi/qvConfig/IOvraStrings");
         env_->CallVoidMethod(empty, Method(empty, "assign", "(Lcom/qvi/qvConfig/IOvraStrings;)V"), nullptr), Checked();
       },
       "calling abstract IOvraStrings.Assign"},
      {"the GUID of a type-library list standing for nothing",
       [&] {
         // The text names the COM interface, IQvTypeLibList, although the Java class is called
         // ITypeLibList.
         jobject empty = Empty("com/qvi/qvConfig/ITypeLibList");
         Checked(env_->CallObjectMethod(empty, Method(empty, "getTypeLibGUID", "(I)Lcom/qvi/jni/GUID;"), 0));
       },
       "calling abstract IQvTypeLibList.TypeLibGUID"},
      {"a Java object of another class", [&] { ISymbolFromJava(env_, New("com/qvi/qvConfig/RecIOvraStrings")); },
       "Java class must be subclass of com.qvi.qvConfig.ISymbol"},
      {"a debugging object of another class",
       [&] { IOvraDebugUtilsFromJava(env_, New("com/qvi/qvConfig/RecITypeLibList")); },
       "Java class must be subclass of com.qvi.qvConfig.IOvraDebugUtils"},
      {"a symbol stub of an object that is no symbol",
       [&] {
         const ComPtr<test::TFakeIOvraStrings> list = MakeComObject<test::TFakeIOvraStrings>();
         jobject symbol = Empty("com/qvi/qvConfig/ISymbol");
         // This handle is valid and nonzero, so the stub does not count as empty. The call gets as
         // far as asking the string list for the symbol's interface, and that is what fails. The
         // inner cast to IDispatch settles which IUnknown of the fake is meant.
         SetStubHandle(env_, symbol, MakeComHandle(static_cast<IUnknown*>(static_cast<IDispatch*>(list.Get()))));
         Checked(env_->CallIntMethod(symbol, Method(symbol, "getSymType", "()I")));
       },
       "Interface not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailure(c.call, c.message);
  }
}

TEST_F(ScriptCoreWrappers, InitIdsKeepsTheIdsBeforeTheFirstMissingMethod) {
  using namespace java_units;
  std::vector<bool> taken;
  EXPECT_EQ(InitIdsLacking(kIOvraStringsUnit, {"indexOf"}, &taken), "Invalid signature IOvraStrings.indexOf");
  // indexOf is the 15th member, with index 14, so the 14 ids before it are taken and its own stays
  // empty.
  EXPECT_EQ(std::count(taken.begin(), taken.end(), true), 14);
  EXPECT_FALSE(taken[14]);
  // The read of Sorted is looked up before its write, whose slot comes first.
  EXPECT_EQ(InitIdsLacking(kIOvraStringsUnit, {"setSorted", "getSorted"}, &taken),
            "Invalid signature IOvraStrings.getSorted");
  // Index 15 is the write of Sorted, the 16th member. The lookup stopped at getSorted, so the
  // write was never tried, although its place in the table comes first.
  EXPECT_FALSE(taken[15]);
  // The first member of the table is missing here, so the lookup ends at once and not a single id
  // may be set.
  EXPECT_EQ(InitIdsLacking(kISymbolUnit, {"getSymValue"}, &taken), "Invalid signature ISymbol.getSymValue");
  EXPECT_EQ(std::count(taken.begin(), taken.end(), true), 0);

  // A member whose id is still empty fails before anything reaches the VM: even on a thread the
  // VM does not know, the answer names the missing method.
  std::vector<jmethodID> ids(kIOvraStringsUnit.member_count, nullptr);
  // Everything is taken from the real unit except the ids, which point to the empty vector above.
  // That vector must outlive this unit, and the real ids stay untouched.
  TJavaUnit stopped{kIOvraStringsUnit.java,
                    kIOvraStringsUnit.com,
                    kIOvraStringsUnit.iid,
                    kIOvraStringsUnit.registry_iid,
                    kIOvraStringsUnit.members,
                    kIOvraStringsUnit.member_count,
                    nullptr,
                    0,
                    ids.data(),
                    kIOvraStringsUnit.order};
  jobject rec = New("com/qvi/qvConfig/RecIOvraStrings");
  // The concrete wrapper class is needed here, not just the interface, because the test hands the
  // wrapper's Refs() to Forward itself.
  const ComPtr<TWrapIOvraStrings> wrapper = TWrapIOvraStrings::CreateLinked(UIOvraStrings::kIID, rec, env_);
  HRESULT hr = S_OK;
  std::string text;
  // The thread is not attached to the VM, so the answer tells the order of the checks: if the VM
  // were asked first, the failure would be about the missing JNI environment and not about
  // indexOf.
  std::thread([&] {
    std::int32_t found = 0;
    // 14 is the index of indexOf in the member table, the same as in the checks above. Its id is
    // null, so Forward must stop there, and the recorder has no call.
    hr = Forward(TForwardTarget{wrapper->Refs(), stopped, 14, 6}, FResult<TLong>{&found}, FIn<TBStr>{BStr("needle")});
    text = ErrorText();
  }).join();
  EXPECT_EQ(hr, E_UNEXPECTED);
  EXPECT_EQ(text, "Invalid signature IOvraStrings.indexOf");
  EXPECT_EQ(Calls(rec), "[]");
}

// ------------------------------------------------------------------------------------------ string lists

TEST_F(ScriptCoreWrappers, FindCarriesTheIndexBothWaysEvenWhenJavaThrows) {
  // Java to COM: element 0 holds the index the list wrote; true only for a nonzero answer.
  const ComPtr<test::TFakeIOvraStrings> fake = MakeComObject<test::TFakeIOvraStrings>();
  jobject stub = IOvraStringsToJava(env_, fake.Get(), false);
  jmethodID find = Method(stub, "find", "(Ljava/lang/String;[I)Z");
  fake->long_result = 4;
  // 0 and 2 leave out VARIANT_TRUE on purpose: 2 must count as true, and with 0 the index still
  // has to come back, because "not found" does not cancel the by-reference value.
  for (const VARIANT_BOOL answer : {VARIANT_BOOL{0}, VARIANT_BOOL{2}}) {
    SCOPED_TRACE(answer);
    fake->bool_result = answer;
    // A new box with 7 in it for each round. If the array were reused, the 4 from the first round
    // could stand in for a value that the second never wrote.
    jintArray box = env_->NewIntArray(1);
    const jint seven = 7;
    env_->SetIntArrayRegion(box, 0, 1, &seven);
    EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, find, StringToJava(env_, "b"), box)),
              answer ? JNI_TRUE : JNI_FALSE);
    jint back = 0;
    env_->GetIntArrayRegion(box, 0, 1, &back);
    EXPECT_EQ(back, 4);
    EXPECT_EQ(fake->calls.back(), "Find(b, 7)");
  }
  EXPECT_EQ(TakeJavaFailure(), "");

  // COM to Java: the box holds the caller's index, and what Java stored comes back although the
  // method then threw.
  jobject changing = New("com/qvi/jnitest/ChangingStrings");
  SetField(changing, "found", "I", jvalue{.i = 9});
  const ComPtr<qvconfig::IOvraStrings> list = IOvraStringsFromJava(env_, changing);
  // The three numbers follow the path of the index: 3 is what the caller passes and Java sees, 9
  // is what Java stores, and 9 is what the caller must find afterwards.
  std::int32_t index = 3;
  VARIANT_BOOL found = VARIANT_TRUE;
  EXPECT_EQ(list->Find(BStr("x"), &index, &found), E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "find failed after storing");
  // Find keeps Java's 9 although the call failed, so the box is copied back before the exception
  // is reported. A caller must not take a changed index as a sign of success.
  EXPECT_EQ(index, 9);
  // Set to VARIANT_TRUE before the call, so false here shows that the failing call resets its
  // result.
  EXPECT_EQ(found, VARIANT_FALSE);
  EXPECT_EQ(env_->GetIntField(changing, env_->GetFieldID(env_->GetObjectClass(changing), "seen", "I")), 3);
}

TEST_F(ScriptCoreWrappers, SortedEnumeratorsAndAssignedListsCrossAsTheirObjects) {
  // Slots 16 and 17 are the write and the read of Sorted.
  jobject rec = New("com/qvi/qvConfig/RecIOvraStrings");
  const ComPtr<qvconfig::IOvraStrings> list = IOvraStringsFromJava(env_, rec);
  SetField(rec, "boolResult", "Z", jvalue{.z = JNI_TRUE});
  EXPECT_EQ(list->put_Sorted(VARIANT_TRUE), S_OK);
  VARIANT_BOOL sorted = 0;
  EXPECT_EQ(list->get_Sorted(&sorted), S_OK);
  EXPECT_EQ(sorted, VARIANT_TRUE);
  EXPECT_EQ(Calls(rec), "[setSorted(true), getSorted()]");

  // Keeps the arguments that the fake's text log cannot show, the object itself and the exact
  // boolean, and passes each call on to the base so that it is logged as usual.
  struct TList : test::TFakeIOvraStrings {
    ComPtr<qvconfig::IOvraStrings> assigned;
    VARIANT_BOOL sorted_given = 0;
    HRESULT Assign_(qvconfig::IOvraStrings* other) override {
      // Held beyond the call, because the wrapper made for the Java list may have no other owner
      // once assign returns and the test still looks at it afterwards.
      assigned = ComPtr<qvconfig::IOvraStrings>(other);
      return test::TFakeIOvraStrings::Assign_(other);
    }
    HRESULT put_Sorted(VARIANT_BOOL value) override {
      sorted_given = value;
      return test::TFakeIOvraStrings::put_Sorted(value);
    }
  };
  const ComPtr<TList> fake = MakeComObject<TList>();
  jobject stub = IOvraStringsToJava(env_, fake.Get(), false);
  env_->CallVoidMethod(stub, Method(stub, "setSorted", "(Z)V"), JNI_TRUE), Checked();
  // Java's true must arrive as VARIANT_TRUE, which is -1; a plain 1 copied from the jboolean would
  // fail here.
  EXPECT_EQ(fake->sorted_given, VARIANT_TRUE);

  // _NewEnum: an enumerator that is a wrapper of a Java object reaches Java as that object.
  jobject enumerator = New("java/util/ArrayList");
  // An ArrayList has nothing to do with COM, so it has to be wrapped before the fake can answer
  // it. The way back must undo exactly this and not add a stub.
  fake->object_result = java_units::PureJavaToCom(env_, enumerator, IUnknown::kIID);
  jobject got = Checked(env_->CallObjectMethod(stub, Method(stub, "_NewEnum", "()Lcom/qvi/jni/COMIUnknown;")));
  EXPECT_TRUE(env_->IsSameObject(got, enumerator));

  // assign with a Java list hands COM a new wrapper of that list.
  jobject java_list = New("com/qvi/qvConfig/RecIOvraStrings");
  env_->CallVoidMethod(stub, Method(stub, "assign", "(Lcom/qvi/qvConfig/IOvraStrings;)V"), java_list), Checked();
  EXPECT_EQ(TakeJavaFailure(), "");
  ASSERT_TRUE(fake->assigned);
  EXPECT_TRUE(env_->IsSameObject(IOvraStringsToJava(env_, fake->assigned.Get(), false), java_list));
}

// ------------------------------------------------------------------------------------------ type libraries

TEST_F(ScriptCoreWrappers, TypeLibrariesAndTheirGuidsCrossBothWays) {
  const GUID engine_libid = ovra_typelib::LIBID_OvraEngine;
  // Java to COM.
  const ComPtr<test::TFakeITypeLibList> fake = MakeComObject<test::TFakeITypeLibList>();
  jobject stub = ITypeLibListToJava(env_, fake.Get(), false);
  jmethodID get_guid = Method(stub, "getTypeLibGUID", "(I)Lcom/qvi/jni/GUID;");
  fake->guid_result = engine_libid;
  jobject guid = Checked(env_->CallObjectMethod(stub, get_guid, 2));
  EXPECT_EQ(Text(guid), GuidToString(engine_libid));
  // The null GUID has no Java object: it becomes null in this direction, and the cases further
  // down show null becoming GUID_NULL in the other.
  fake->guid_result = GUID_NULL;
  EXPECT_EQ(Checked(env_->CallObjectMethod(stub, get_guid, 3)), nullptr);
  jmethodID get_lib = Method(stub, "getTypeLib", "(I)Lcom/qvi/jni/COMIUnknown;");
  fake->object_result = ComPtr<IUnknown>(static_cast<IUnknown*>(engine_.Get()));
  // A negative index is passed on as it is, which the log confirms with get_TypeLib(-5). Judging
  // the range is left to the COM object.
  jobject library = Checked(env_->CallObjectMethod(stub, get_lib, -5));
  EXPECT_EQ(IdentityOf(GetStubInterface(env_, library).Get()).Get(), IdentityOf(engine_.Get()).Get());
  env_->CallVoidMethod(stub, Method(stub, "addTypeLib", "(Lcom/qvi/jni/COMIUnknown;)V"), nullptr), Checked();
  EXPECT_EQ(TakeJavaFailure(), "");
  // Set only now, so that the calls above succeed and the next one alone fails. It still reaches
  // the fake, which is why index 99 is in the log as well.
  fake->fail = TYPE_E_ELEMENTNOTFOUND;
  EXPECT_EQ(Checked(env_->CallObjectMethod(stub, get_lib, 99)), nullptr);
  HRESULT hr = S_OK;
  EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
  EXPECT_EQ(hr, TYPE_E_ELEMENTNOTFOUND);
  // The extra parentheses are needed: the macro would otherwise split its arguments at the commas
  // inside the braces.
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"get_TypeLibGUID(2)", "get_TypeLibGUID(3)", "get_TypeLib(-5)",
                                                   "AddTypeLib(null)", "get_TypeLib(99)"}));

  // COM to Java: the GUID Java answers, null as GUID_NULL, a malformed text refused.
  jobject rec = New("com/qvi/qvConfig/RecITypeLibList");
  const ComPtr<qvconfig::IQvTypeLibList> list = ITypeLibListFromJava(env_, rec);
  struct GuidCase {
    const char* text;
    HRESULT hr;
    GUID expected;
  };
  for (const GuidCase& c : {GuidCase{"{075FE256-9E9C-11D3-8974-00C04F68D1E8}", S_OK, engine_libid},
                            GuidCase{nullptr, S_OK, GUID_NULL}, GuidCase{"{not a guid}", E_INVALIDARG, GUID_NULL}}) {
    SCOPED_TRACE(c.text ? c.text : "null");
    jobject guid_result = nullptr;
    if (c.text) {
      // The Java class checks its text; the field is what reaches the bridge.
      guid_result = Guid("{00000000-0000-0000-0000-000000000001}");
      // JNI ignores Java's access rules, so the field can be replaced after the constructor has
      // accepted a valid text. This is how a malformed text gets as far as the bridge.
      env_->SetObjectField(guid_result,
                           env_->GetFieldID(env_->GetObjectClass(guid_result), "value", "Ljava/lang/String;"),
                           StringToJava(env_, c.text));
    }
    SetObject(rec, "guidResult", guid_result);
    // Starts as a real GUID, so that in the null case GUID_NULL can only come from the wrapper
    // having written it.
    GUID got = engine_libid;
    EXPECT_EQ(list->get_TypeLibGUID(1, &got), c.hr);
    // After a failure only the error text is checked; the GUID left behind is not part of what
    // this test promises.
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(got, c.expected);
    } else {
      EXPECT_EQ(ErrorText(), "Malformed GUID '{not a guid}'");
    }
  }
  // A stub of a type library gives COM that library; a Java object that is none is refused.
  SetObject(rec, "interfaceResult", UnknownToJava(env_, engine_.Get(), true));
  IUnknown* got = nullptr;
  EXPECT_EQ(list->get_TypeLib(0, &got), S_OK);
  EXPECT_EQ(IdentityOf(got).Get(), IdentityOf(engine_.Get()).Get());
  // The reference from get_TypeLib belongs to the caller, so it is given back once the identity
  // has been compared.
  if (got) got->Release();
  SetObject(rec, "interfaceResult", New("com/qvi/qvConfig/RecITypeLibList"));
  // The pointer was just released and must not be carried into the next call, after which it is
  // expected to be null.
  got = nullptr;
  // The answer is a Java type-library list, which is an object of the wrong kind: it can be
  // wrapped, but its wrapper does not answer as a type library.
  EXPECT_EQ(list->get_TypeLib(0, &got), E_NOINTERFACE);
  EXPECT_EQ(ErrorText(), "Interface not supported");
  EXPECT_EQ(got, nullptr);
}

// ------------------------------------------------------------------------------------------ debugging utilities

TEST_F(ScriptCoreWrappers, DebugUtilitiesCrossAsAWholeObjectAndAnswerThroughIDispatch) {
  // The Java object stands for a COM dispatch object of its own: late-bound callers of its wrapper
  // reach that object.
  const ComPtr<TNamedDispatch> own = MakeComObject<TNamedDispatch>();
  jobject rec = New("com/qvi/qvConfig/RecIOvraDebugUtils");
  // The handle is set before the wrapper is made, so the Java object already stands for the COM
  // object when it is wrapped.
  SetStubHandle(env_, rec, MakeComHandle(static_cast<IUnknown*>(own.Get())));
  const ComPtr<qvconfig::IQvOvraDebugUtils> utils = IOvraDebugUtilsFromJava(env_, rec);
  ASSERT_TRUE(utils);
  // Having a COM object behind it does not change what the wrapper is to Java: it still gives back
  // rec and not a stub of the dispatch object.
  EXPECT_TRUE(env_->IsSameObject(IOvraDebugUtilsToJava(env_, utils.Get(), false), rec));
  const std::string name = "Beep";
  DISPID id = 0;
  // The debugging unit has no members of its own, so the id 0x600010 can only have come from the
  // dispatch object behind the Java one.
  EXPECT_EQ(utils->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 0x600010);
  DISPPARAMS none{};
  Variant result;
  EXPECT_EQ(utils->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.bstrVal().str(), "beeped");
  // 6291472 is 0x600010 in decimal. The name comes first and then the id it was given, and each
  // step reached the object exactly once.
  EXPECT_EQ(own->seen, (std::vector<std::string>{"Beep", "Invoke 6291472"}));
}

}  // namespace
}  // namespace qv
