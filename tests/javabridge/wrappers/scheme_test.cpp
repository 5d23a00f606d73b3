// The wrapper units of the grid, data and database families against the real VM: the callback,
// query-token, update-order and next-number units in both directions, the rules these families
// take (boxes after a normal return, trimmed error texts), the fixed natives and the frame of
// every unit.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_string.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "javabridge/core/jni_env.h"
#include "platform/com/connection_point.h"
#include "platform/com/error_info.h"
#include "tests/javabridge/core/java_test_vm.h"
#include "tests/javabridge/wrappers/family_natives.h"
#include "tests/javabridge/wrappers/qvconfig_test_fakes.h"
#include "tests/javabridge/wrappers/unit_test_fixture.h"

namespace qv {
namespace {

using qvconfig::IQvAdjustCustomParams;
using qvconfig::IQvAllEmptyCheck;
using qvconfig::IQvComponent;
using qvconfig::IQvGrid;
using qvconfig::IQvNextNumTable;
using qvconfig::IQvNextNumTableEntry;
using qvconfig::IQvQueryToken;
using qvconfig::IQvTableUpdateOrder;
using qvconfig::IQvUpdateList;

// E_INVALIDARG by value. The literal has its top bit set, which marks a failure code, so it needs
// the cast to become a signed HRESULT.
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057);

// Adds nothing to its base. It gives the tests of this file their own suite name, and the VM's
// env_ reaches them through the base class.
class WrapperScheme : public test::TJavaUnitTest {};

// ------------------------------------------------------------------------------------------ values

TEST_F(WrapperScheme, ValuesCrossFromComToJavaAndBack) {
  jobject rec = New("com/qvi/qvConfig/RecIAllEmptyCheck");
  const ComPtr<IQvAllEmptyCheck> check = IAllEmptyCheckFromJava(env_, rec);
  ASSERT_TRUE(check);
  SetBool(rec, "boolResult", true);
  // Starts at 5, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check below
  // passes only if the wrapper stored a proper answer.
  VARIANT_BOOL answer = 5;
  EXPECT_EQ(check->ShouldCheck(BStr(), &answer), S_OK);
  EXPECT_EQ(answer, VARIANT_TRUE);
  // The explicit length 5 keeps the NUL and the two letters after it in the BStr; a plain literal
  // would already end at the NUL here. Java then sees only 'ab', so the text is cut at its first
  // NUL on the way across.
  EXPECT_EQ(check->ShouldCheck(BStr(std::string_view("ab\0cd", 5)), &answer), S_OK);
  // An empty BStr arrives in Java as an empty string, not as null: the first entry shows quotes
  // with nothing between them.
  EXPECT_EQ(Calls(rec), "[shouldCheck(''), shouldCheck('ab')]");

  // Java to COM on a stub of a fake.
  const ComPtr<test::TFakeIAllEmptyCheck> fake = MakeComObject<test::TFakeIAllEmptyCheck>();
  // 1 is nonzero but not VARIANT_TRUE (-1). The native has to test against zero; a comparison with
  // -1 would make this answer false.
  fake->bool_result = 1;
  jobject stub = IAllEmptyCheckToJava(env_, fake.Get(), false);
  jmethodID should = Method(stub, "shouldCheck", "(Ljava/lang/String;)Z");
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, should, nullptr)), JNI_TRUE);
  const ComPtr<test::TFakeIAdjustCustomParams> adjust_fake = MakeComObject<test::TFakeIAdjustCustomParams>();
  adjust_fake->variant_result = Variant(3);
  jobject adjust = IAdjustCustomParamsToJava(env_, adjust_fake.Get(), false);
  // A one-element Object array is Java's form of a by-reference VARIANT. Its element starts as
  // null, so the fake is given null and its own value, 3, has to come back in the same element.
  jobjectArray params = env_->NewObjectArray(1, env_->FindClass("java/lang/Object"), nullptr);
  // CallVoidMethod has no value that could be handed to Checked as an argument, so the comma
  // operator runs Checked() right after the call. The same form is used for void calls further
  // down.
  env_->CallVoidMethod(adjust, Method(adjust, "adjustCustomParams", "([Ljava/lang/Object;)V"), params), Checked();
  // The null string passed to shouldCheck shows up as an empty argument, while the null array
  // element of the next line shows up as null: a BSTR parameter drops the difference between null
  // and empty, a VARIANT keeps it.
  EXPECT_EQ(fake->calls, std::vector<std::string>{"ShouldCheck()"});
  EXPECT_EQ(adjust_fake->calls, std::vector<std::string>{"AdjustCustomParams(null)"});
  // Read only after the call, since the native writes into the caller's own array. The element is
  // turned back into a Variant so that its type can be checked too: the 3 must come back as VT_I4,
  // not as a text or a floating number.
  jobject element = env_->GetObjectArrayElement(params, 0);
  Variant back;
  VariantFromJava(env_, back, element);
  EXPECT_EQ(back.vt(), VT_I4);
  EXPECT_EQ(back.lVal(), 3);

  // VARIANT_BOOL 1 from COM is true in Java, Java's true -1 in COM.
  const ComPtr<test::TFakeIGridOperation> operation = MakeComObject<test::TFakeIGridOperation>();
  operation->bool_result = 1;
  jobject op_stub = IGridOperationToJava(env_, operation.Get(), false);
  jmethodID execute = Method(op_stub, "onExecuteGrid", "(Lcom/qvi/qvConfig/ITab;Lcom/qvi/qvConfig/IGrid;)Z");
  EXPECT_EQ(Checked(env_->CallBooleanMethod(op_stub, execute, nullptr, nullptr)), JNI_TRUE);
  EXPECT_EQ(operation->calls, std::vector<std::string>{"OnExecuteGrid(null, null)"});
  jobject op_rec = New("com/qvi/qvConfig/RecIGridOperation");
  SetBool(op_rec, "boolResult", true);
  const ComPtr<qvconfig::IQvGridOperation> op_wrapper = IGridOperationFromJava(env_, op_rec);
  EXPECT_EQ(op_wrapper->OnExecuteGrid(nullptr, nullptr, &answer), S_OK);
  EXPECT_EQ(answer, VARIANT_TRUE);
  EXPECT_EQ(Calls(op_rec), "[onExecuteGrid(null, null)]");
}

// Sets what getGrid answers in Java, case by case, and reads it through the COM getter. The
// outcomes are told apart by COM identity for stubs and by the Java object behind the wrapper for
// pure Java grids.
TEST_F(WrapperScheme, InterfaceResultsFromJavaBecomeComObjects) {
  jobject rec = New("com/qvi/qvConfig/RecIQueryToken");
  const ComPtr<IQvQueryToken> token = IQueryTokenFromJava(env_, rec);
  // Both fakes live in the test's scope because the lambdas of the table capture them by reference
  // and run later, in the loop.
  const ComPtr<test::TFakeIGrid> grid = MakeComObject<test::TFakeIGrid>();
  const ComPtr<test::TFakeIQueryToken> not_a_grid = MakeComObject<test::TFakeIQueryToken>();
  jobject pure_grid = New("com/qvi/qvConfig/RecIGrid");
  // The answer is a function, not a value, so each Java object is made when its case runs. An
  // empty error text means that no text is compared for that case.
  struct Case {
    const char* name;
    std::function<jobject()> answer;
    HRESULT hr;
    std::function<void(IQvGrid*)> check;
    const char* error;
  };
  // The last case has a stub of the right Java class, which satisfies getGrid's declared type, but
  // its handle stands for a query token. The mismatch therefore shows only when the object is
  // asked for the grid's IID.
  const std::vector<Case> cases = {
      {"null is nil", [] { return nullptr; }, S_OK, [](IQvGrid* g) { EXPECT_EQ(g, nullptr); }, ""},
      {"a stub gives its object", [&] { return IGridToJava(env_, grid.Get(), false); }, S_OK,
       [&](IQvGrid* g) { EXPECT_EQ(IdentityOf(g).Get(), IdentityOf(grid.Get()).Get()); }, ""},
      {"a Java grid gives a new wrapper of it", [&] { return pure_grid; }, S_OK,
       [&](IQvGrid* g) {
         // A fatal assertion leaves only this lambda, not the test, so the loop still goes on to
         // release the result and to run the next case.
         ASSERT_NE(g, nullptr);
         jobject back = IGridToJava(env_, g, false);
         // JNI references to one object can have different values, so the objects are compared
         // through the VM and not by comparing the two jobjects.
         EXPECT_TRUE(env_->IsSameObject(back, pure_grid));
       },
       ""},
      {"a stub of an object lacking the IID",
       [&] { return Stub("com/qvi/qvConfig/IGrid", MakeComHandle(not_a_grid.Get())); }, E_NOINTERFACE,
       [](IQvGrid* g) { EXPECT_EQ(g, nullptr); }, "Interface not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetObject(rec, "interfaceResult", "Ljava/lang/Object;", c.answer());
    // A value that is no object and not null. The getter must overwrite it in every case, also
    // when it answers nil or fails; otherwise the checks would see 0x1 and the Release below would
    // be called on it.
    IQvGrid* result = reinterpret_cast<IQvGrid*>(0x1);
    EXPECT_EQ(token->get_Grid(&result), c.hr);
    c.check(result);
    // The getter hands over a reference that the caller owns. The check function only looks at the
    // pointer, so the reference is given back here, after it.
    if (result) result->Release();
    if (*c.error) {
      EXPECT_EQ(ErrorText(), c.error);
    }
  }
  // A Java object of another class is no grid (Java's typing keeps it out of getGrid's answer).
  try {
    // The conversion itself reports a wrong class by throwing a C++ exception, not by an HRESULT,
    // so the line after it is reached only when the row was wrongly accepted.
    IGridFromJava(env_, New("com/qvi/qvConfig/RecIRow"));
    ADD_FAILURE() << "a row became a grid";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Java class must be subclass of com.qvi.qvConfig.IGrid");
  }
}

TEST_F(WrapperScheme, FailuresCrossBothWaysAndDatabaseUnitsTrimTheirTexts) {
  // A Java exception reaches COM as E_UNEXPECTED with its message.
  jobject rec = New("com/qvi/qvConfig/RecIUpdateList");
  const ComPtr<IQvUpdateList> list = IUpdateListFromJava(env_, rec);
  // The text ends in a full stop and a space on purpose: it must reach the COM caller unchanged.
  SetObject(rec, "throwText", "Ljava/lang/String;", StringToJava(env_, "no orders. "));
  std::int32_t count = 7;
  EXPECT_EQ(list->get_UpdateOrderCount(&count), E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "no orders. ");
  // The wrapper has to clear the Java exception after turning it into an HRESULT. One left pending
  // would make most later JNI calls on this thread invalid, including those of this test.
  EXPECT_FALSE(env_->ExceptionCheck());

  // A failing COM member reaches Java as a COMException with its HRESULT and description:
  // unchanged from a data unit, trimmed from a database unit.
  class TFailingList : public test::TFakeIUpdateList {
  public:
    // The tail of a full stop, a space and a line end is what trimming would remove. This list
    // belongs to a data unit, so the whole text has to arrive in Java.
    HRESULT get_UpdateOrderCount(std::int32_t*) override { return SetComError(kInvalidArg, "fake", "No orders. \r\n"); }
  };
  class TFailingTable : public test::TFakeINextNumTable {
  public:
    // Fails the way the list above does, with a text of the same shape, so that the only
    // difference between the two results is the family of the unit.
    HRESULT Find(const BStr&, IQvNextNumTableEntry**) override {
      return SetComError(kInvalidArg, "fake", "No entry. \r\n");
    }
  };
  // The ComPtr is a temporary that is gone at the end of this statement. The call on the next line
  // works only because the stub holds a reference of its own through its handle.
  jobject list_stub = IUpdateListToJava(env_, MakeComObject<TFailingList>().Get(), false);
  // The returned number means nothing here, as the call ends in a Java exception. TakeJavaFailure
  // reads that exception afterwards, giving its message and, through the pointer, its HRESULT.
  Checked(env_->CallIntMethod(list_stub, Method(list_stub, "getUpdateOrderCount", "()I")));
  HRESULT hr = 0;
  EXPECT_EQ(TakeJavaFailure(&hr), "No orders. \r\n");
  EXPECT_EQ(hr, kInvalidArg);
  jobject table_stub = INextNumTableToJava(env_, MakeComObject<TFailingTable>().Get(), false);
  Checked(env_->CallObjectMethod(
      table_stub, Method(table_stub, "find", "(Ljava/lang/String;)Lcom/qvi/qvConfig/INextNumTableEntry;"), nullptr));
  // From "No entry. \r\n" the line end, the space and the full stop are gone; the HRESULT beside
  // it is not touched by the trimming.
  EXPECT_EQ(TakeJavaFailure(&hr), "No entry");
  EXPECT_EQ(hr, kInvalidArg);

  // The texts themselves.
  const std::vector<std::pair<std::string, std::string>> texts = {{"Entry not found. \r\n", "Entry not found"},
                                                                  {"Locked...", "Locked"},
                                                                  {"v1.2 ok", "v1.2 ok"},
                                                                  {" . \t", ""},
                                                                  {"", ""}};
  // Only the end of a text is trimmed, of blanks, line ends and full stops in any mixture:
  // "Locked..." loses all three dots, "v1.2 ok" keeps the dot inside, and " . \t" has nothing else
  // and becomes empty.
  for (const auto& [text, trimmed] : texts) EXPECT_EQ(java_units::TrimmedErrorText(text), trimmed) << text;
}

// ------------------------------------------------------------------------------------------ boxes

TEST_F(WrapperScheme, ByReferenceValuesKeepTheCallersValueWhenJavaThrows) {
  // The two Java objects are steered through their fields: change makes them store a new value,
  // fail makes them throw, and given is the entry's boolean answer.
  jobject adjuster = New("com/qvi/jnitest/ChangingAdjuster");
  const ComPtr<IQvAdjustCustomParams> adjust = IAdjustCustomParamsFromJava(env_, adjuster);
  jobject entry_object = New("com/qvi/jnitest/ChangingNumberEntry");
  const ComPtr<IQvNextNumTableEntry> entry = INextNumTableEntryFromJava(env_, entry_object);
  ASSERT_TRUE(adjust && entry);
  // One row holds the three switches and what both calls must leave behind. The HRESULT is shared,
  // as the adjuster and the number entry get the same change and fail.
  struct Case {
    bool change, fail, given;
    HRESULT hr;
    std::int32_t number;  // NextNumber's by-reference value afterwards (7 passed)
    VARIANT_BOOL answer;  // its result (5 before)
    const char* params;   // AdjustCustomParams' VARIANT afterwards ("kept" passed)
  };
  // The fourth row is the telling one: Java is set both to change and to throw, yet 7 and "kept"
  // must remain. The result is treated differently from the by-reference value: on failure it
  // becomes VARIANT_FALSE instead of keeping its 5. The first row shows that a false answer does
  // not hold back the new number.
  const Case cases[] = {
      {true, false, false, S_OK, 41, VARIANT_FALSE, "changed"},
      {true, false, true, S_OK, 41, VARIANT_TRUE, "changed"},
      {false, false, true, S_OK, 7, VARIANT_TRUE, "kept"},
      {true, true, true, E_UNEXPECTED, 7, VARIANT_FALSE, "kept"},
      {false, true, false, E_UNEXPECTED, 7, VARIANT_FALSE, "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "change " << c.change << " fail " << c.fail << " given " << c.given);
    // Every case writes both switches, also the false ones, because the objects are shared by all
    // rows and would otherwise keep the settings of the row before.
    for (jobject object : {adjuster, entry_object}) {
      SetBool(object, "change", c.change);
      SetBool(object, "fail", c.fail);
    }
    SetBool(entry_object, "given", c.given);
    std::int32_t number = 7;
    VARIANT_BOOL answer = 5;
    EXPECT_EQ(entry->NextNumber(&number, &answer), c.hr);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(answer, c.answer);
    Variant params(BStr("kept"));
    EXPECT_EQ(adjust->AdjustCustomParams(&params), c.hr);
    // Both possible outcomes are texts, so the type is checked first, before the string member of
    // the VARIANT is read.
    EXPECT_EQ(params.vt(), VT_BSTR);
    EXPECT_EQ(params.bstrVal().str(), c.params);
    if (c.fail) {
      EXPECT_EQ(ErrorText(), "adjusting failed");
    }
  }

  // A nil by-reference or result pointer is refused before Java is called.
  VARIANT_BOOL answer = 0;
  std::int32_t number = 0;
  // The last row left fail set. It is cleared for the entry so that an exception cannot be behind
  // the results below. The adjuster still has it set, so a call that got through to it would give
  // E_UNEXPECTED instead of E_POINTER.
  SetBool(entry_object, "fail", false);
  EXPECT_EQ(entry->NextNumber(nullptr, &answer), E_POINTER);
  EXPECT_EQ(entry->NextNumber(&number, nullptr), E_POINTER);
  EXPECT_EQ(adjust->AdjustCustomParams(nullptr), E_POINTER);
}

TEST_F(WrapperScheme, NativeBoxesAreTheJavaArraysAndANullOneIsRefused) {
  const ComPtr<test::TFakeINextNumTableEntry> fake = MakeComObject<test::TFakeINextNumTableEntry>();
  // The fake has two separate outputs: 1001 goes into the by-reference number and the boolean is
  // the method's result. Different types and values keep one from passing for the other.
  fake->long_result = 1001;
  fake->bool_result = VARIANT_TRUE;
  jobject stub = INextNumTableEntryToJava(env_, fake.Get(), false);
  jmethodID next = Method(stub, "nextNumber", "([I)Z");
  // An int array of length 1 is the Java form of a by-reference long. It carries the 12 in, as the
  // fake's log shows, and the 1001 out.
  jintArray box = env_->NewIntArray(1);
  const jint start = 12;
  env_->SetIntArrayRegion(box, 0, 1, &start);
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, next, box)), JNI_TRUE);
  jint now = 0;
  env_->GetIntArrayRegion(box, 0, 1, &now);
  EXPECT_EQ(now, 1001);
  EXPECT_EQ(fake->calls, std::vector<std::string>{"NextNumber(12)"});

  // Emptied so that the last check of this test speaks only of the null call: the log must still
  // be empty after it.
  fake->calls.clear();
  // With an exception pending the native still has to return something, and that is false. The
  // failure itself is in the COMException read next, with E_POINTER as its code.
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, next, nullptr)), JNI_FALSE);
  HRESULT hr = 0;
  EXPECT_EQ(TakeJavaFailure(&hr), "The by-reference array is null");
  EXPECT_EQ(hr, E_POINTER);
  jobject adjust = IAdjustCustomParamsToJava(env_, MakeComObject<test::TFakeIAdjustCustomParams>().Get(), false);
  env_->CallVoidMethod(adjust, Method(adjust, "adjustCustomParams", "([Ljava/lang/Object;)V"), nullptr), Checked();
  EXPECT_EQ(TakeJavaFailure(&hr), "The by-reference array is null");
  EXPECT_EQ(hr, E_POINTER);
  EXPECT_TRUE(fake->calls.empty());
}

// ------------------------------------------------------------------------------------------ the update order

TEST_F(WrapperScheme, TheUpdateOrdersOwnSlotsFollowTheComponentsAndReachItsJavaMethods) {
  jobject rec = New("com/qvi/qvConfig/RecITableUpdateOrder");
  const ComPtr<IQvTableUpdateOrder> order = ITableUpdateOrderFromJava(env_, rec);
  ASSERT_TRUE(order);
  // All three text getters answer the same "MATTER", so the values alone cannot tell which method
  // a slot reached. The recorded calls at the end of this part do that.
  SetObject(rec, "textResult", "Ljava/lang/String;", StringToJava(env_, "MATTER"));
  SetInt(rec, "intResult", 3);
  // Called through the vtable by slot: 70 is the first after IQvAutoObject's and IQvComponent's.
  void** slots = *reinterpret_cast<void***>(order.Get());
  using Text = HRESULT (*)(void*, BStr*);
  using PutText = HRESULT (*)(void*, const BStr&);
  using Long = HRESULT (*)(void*, std::int32_t*);
  using PutLong = HRESULT (*)(void*, std::int32_t);
  // A method called straight from the table takes the object as its first argument, as the
  // function types above declare.
  void* self = order.Get();
  BStr text;
  std::int32_t number = 0;
  // The getters sit on even slots with the setter one above: 70/71 for the source table, 72/73 for
  // the sort order, 74/75 for the database, 76/77 for the target table. The sort order is a long
  // and needs another function type, so it is called apart.
  for (int slot : {70, 74, 76}) {
    EXPECT_EQ(reinterpret_cast<Text>(slots[slot])(self, &text), S_OK) << slot;
    EXPECT_EQ(text.str(), "MATTER");
  }
  EXPECT_EQ(reinterpret_cast<Long>(slots[72])(self, &number), S_OK);
  EXPECT_EQ(number, 3);
  for (int slot : {71, 75, 77}) EXPECT_EQ(reinterpret_cast<PutText>(slots[slot])(self, BStr("T")), S_OK) << slot;
  EXPECT_EQ(reinterpret_cast<PutLong>(slots[73])(self, 9), S_OK);
  // The list follows the order of the calls above, not that of the slots: 70, 74, 76, 72, then 71,
  // 75, 77, 73.
  EXPECT_EQ(Calls(rec),
            "[getSourceTableName(), getDatabase(), getTargetTableName(), getSortOrder(), setSourceTableName('T'), "
            "setDatabase('T'), setTargetTableName('T'), setSortOrder(9)]");

  // A component: its wrapper gives its Java object also as IQvComponent.
  ComPtr<IQvComponent> component;
  ASSERT_EQ(order->QueryInterface(IQvComponent::kIID, component.PutVoid()), S_OK);
  EXPECT_TRUE(env_->IsSameObject(IComponentToJava(env_, component.Get(), false), rec));

  // The update list hands a wrapped order back to Java as that Java object.
  const ComPtr<test::TFakeIUpdateList> list = MakeComObject<test::TFakeIUpdateList>();
  // The fake answers the wrapper made above, not a COM object of its own, so the conversion to
  // Java has to recognise it instead of putting a new stub around it.
  list->object_result = ComPtr<IUnknown>(static_cast<IUnknown*>(order.Get()));
  jobject list_stub = IUpdateListToJava(env_, list.Get(), false);
  jobject got = Checked(env_->CallObjectMethod(
      list_stub, Method(list_stub, "getUpdateOrders", "(I)Lcom/qvi/qvConfig/ITableUpdateOrder;"), 0));
  EXPECT_TRUE(env_->IsSameObject(got, rec));

  // A stub standing for nothing.
  jobject empty = Stub("com/qvi/qvConfig/ITableUpdateOrder");
  // With no handle there is nothing to call, so the native returns null and raises an exception.
  // Its text names the COM interface and property, not the Java method getSourceTableName.
  EXPECT_EQ(Checked(env_->CallObjectMethod(empty, Method(empty, "getSourceTableName", "()Ljava/lang/String;"))),
            nullptr);
  EXPECT_EQ(TakeJavaFailure(), "calling abstract IQvTableUpdateOrder.SourceTableName");
}

TEST_F(WrapperScheme, InitIdsNamesTheFirstMemberItCannotFindAndKeepsTheIdsBeforeIt) {
  const java_units::TJavaUnit& real = java_units::kITableUpdateOrderUnit;
  ASSERT_EQ(real.member_count, 8u);
  java_units::TMemberSpec members[8];
  // The entries are copied because one signature is about to be changed; the real unit's table
  // stays as it is for the other tests.
  for (int i = 0; i < 8; ++i) members[i] = real.members[i];
  members[7].signature = "(I)V";  // setTargetTableName is declared with a String
  // Zeroed and local, so an id that was not looked up stays null, and the ids of the real unit are
  // not overwritten.
  jmethodID ids[8] = {};
  java_units::TJavaUnit unit{real.java, real.com, real.iid, real.registry_iid, members, 8, nullptr, 0, ids, real.order};
  // The class is the real one; only the altered signature makes the last lookup fail. The table is
  // in slot order, so index 7 belongs to slot 77 and the seven entries before it must be filled.
  java_units::InitIds(env_, env_->FindClass("com/qvi/qvConfig/ITableUpdateOrder"), unit);
  EXPECT_EQ(TakeJavaFailure(), "Invalid signature ITableUpdateOrder.setTargetTableName");
  for (int i = 0; i < 7; ++i) EXPECT_NE(ids[i], nullptr) << i;
  EXPECT_EQ(ids[7], nullptr);
}

// ------------------------------------------------------------------------------------------ fixed natives

class TQueryTokenEvents : public TEventSource<> {
public:
  // Offers one connection point, for the query token's IID, and keeps its address so that the test
  // can count the sinks. The pointer is borrowed and good only as long as this object lives.
  TQueryTokenEvents() { point = &AddConnectionPoint(IQvQueryToken::kIID); }
  TConnectionPoint* point;
};

TEST_F(WrapperScheme, FixedNativesBindConnectAndRebindStubs) {
  jobject rec = New("com/qvi/qvConfig/RecIQueryToken");
  jmethodID build = Method(rec, "buildInterface", "()Lcom/qvi/qvConfig/IQueryToken;");
  jobject first = Checked(env_->CallObjectMethod(rec, build));
  jobject second = Checked(env_->CallObjectMethod(rec, build));
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(env_->IsSameObject(first, second));
  // Two COM pointers belong to one object exactly when their IUnknown pointers are equal, hence
  // the detour through the identity. Here they must differ: each buildInterface call makes a
  // wrapper of its own, though the Java object is the same.
  const ComPtr<IUnknown> a = IdentityOf(GetStubInterface(env_, first).Get());
  const ComPtr<IUnknown> b = IdentityOf(GetStubInterface(env_, second).Get());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.Get(), b.Get());

  // setInterface(0) on a wrapper's stub makes the wrapper weak and keeps the stub bound.
  jmethodID set = Method(first, "setInterface", "(I)Z");
  // Read before the call, to show afterwards that the stub has kept this very handle and was not
  // given a new one.
  const jint bound = IntfOf(first);
  EXPECT_EQ(Checked(env_->CallBooleanMethod(first, set, 0)), JNI_TRUE);
  EXPECT_EQ(IntfOf(first), bound);
  // A handle of an object lacking the IID: false, and the stub stands for nothing.
  const ComPtr<test::TFakeIGrid> grid = MakeComObject<test::TFakeIGrid>();
  // This handle stays the test's own. The refused setInterface does not take it over, so it is
  // released here after the call.
  const TComHandle grid_handle = MakeComHandle(grid.Get());
  EXPECT_EQ(Checked(env_->CallBooleanMethod(second, set, grid_handle)), JNI_FALSE);
  EXPECT_EQ(IntfOf(second), 0);
  ReleaseComHandle(grid_handle);

  // createInterface tells the developer, makes nothing and frees the handle the stub held.
  const ComPtr<test::TFakeIQueryToken> fake = MakeComObject<test::TFakeIQueryToken>();
  jobject stub = IQueryTokenToJava(env_, fake.Get(), false);
  const jint held = IntfOf(stub);
  // Without a handle to begin with, the later checks for 0 and for a freed handle would prove
  // nothing.
  ASSERT_NE(held, 0);
  // The capture has to start before the call and ends with GetCapturedStdout. The whole output is
  // compared, so an additional line would fail the test as well.
  testing::internal::CaptureStdout();
  env_->CallVoidMethod(stub, Method(stub, "createInterface", "()V")), Checked();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "IQueryToken is not implemented yet. Please implement.\n");
  EXPECT_EQ(IntfOf(stub), 0);
  // A stub field of 0 alone could hide a leaked handle. Looking up the old number must now throw,
  // which shows that its table entry was given up.
  EXPECT_ANY_THROW(ComHandleObject(held));

  // connectTo: 0 without a container; with one the sink is advised and its cookie answered.
  jmethodID connect = Method(rec, "connectTo", "(Lcom/qvi/jni/COMIUnknown;)I");
  jmethodID disconnect = Method(rec, "disconnectFrom", "(Lcom/qvi/jni/COMIUnknown;I)V");
  // The fake query token offers no connection points, so there is nothing to advise and the answer
  // is 0.
  jobject plain = UnknownToJava(env_, static_cast<IUnknown*>(fake.Get()), true);
  EXPECT_EQ(Checked(env_->CallIntMethod(rec, connect, plain)), 0);
  const ComPtr<TQueryTokenEvents> events = MakeComObject<TQueryTokenEvents>();
  jobject source =
      UnknownToJava(env_, static_cast<IUnknown*>(static_cast<IConnectionPointContainer*>(events.Get())), true);
  const jint cookie = Checked(env_->CallIntMethod(rec, connect, source));
  EXPECT_NE(cookie, 0);
  ASSERT_EQ(events->point->Sinks().size(), 1u);
  // Cookie 0 names no connection, so the sink must survive this call; only the cookie that
  // connectTo returned removes it.
  env_->CallVoidMethod(rec, disconnect, source, 0), Checked();
  EXPECT_EQ(events->point->Sinks().size(), 1u);
  env_->CallVoidMethod(rec, disconnect, source, cookie), Checked();
  EXPECT_TRUE(events->point->Sinks().empty());
}

// ------------------------------------------------------------------------------------------ life

TEST_F(WrapperScheme, GoneObjectsUnknownThreadsAndForgedHandlesAreRefused) {
  // A weakly held Java object that was collected.
  ComPtr<qvconfig::IQvAllEmptyCheck> weak;
  {
    jobject rec = New("com/qvi/qvConfig/RecIAllEmptyCheck");
    // Made by Create and not by the FromJava function, because this wrapper is to hold its Java
    // object only weakly.
    weak = ComPtr<IQvAllEmptyCheck>(TWrapIAllEmptyCheck::Create(IQvAllEmptyCheck::kIID, rec, env_).Get());
    // A JNI local reference keeps its object alive until it is deleted or its frame ends. While
    // this one exists the collector could not take the object, and the loop below would run out.
    env_->DeleteLocalRef(rec);
  }
  jclass system = env_->FindClass("java/lang/System");
  jmethodID gc = env_->GetStaticMethodID(system, "gc", "()V");
  VARIANT_BOOL answer = 0;
  HRESULT hr = S_OK;
  // System.gc is only a request, so it is repeated up to 50 times and stops at the first call that
  // fails. If the object is never collected, hr is still S_OK and the check after the loop fails.
  for (int i = 0; i < 50 && hr == S_OK; ++i) {
    env_->CallStaticVoidMethod(system, gc), Checked();
    hr = weak->ShouldCheck(BStr("x"), &answer);
  }
  EXPECT_EQ(hr, E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "JavaObject is null");

  // A thread the VM does not know.
  jobject rec = New("com/qvi/qvConfig/RecIAllEmptyCheck");
  const ComPtr<IQvAllEmptyCheck> check = IAllEmptyCheckFromJava(env_, rec);
  std::string text;
  // A new std::thread is not attached to the VM. The error text is fetched inside it because COM
  // error information belongs to the thread that set it; after the join both values can be read
  // here.
  std::thread([&] {
    hr = check->ShouldCheck(BStr("x"), &answer);
    text = ErrorText();
  }).join();
  EXPECT_EQ(hr, E_UNEXPECTED);
  EXPECT_EQ(text, "Unable to get JNI Env.");

  // Stale and forged handles in a stub are refused, never dereferenced.
  const ComPtr<test::TFakeINextNumTable> fake = MakeComObject<test::TFakeINextNumTable>();
  const TComHandle stale = MakeComHandle(fake.Get());
  ReleaseComHandle(stale);
  // Both numbers are nonzero, so the stub does not count as standing for nothing: the handle
  // lookup itself has to reject them, with E_HANDLE. The first was valid until its release, the
  // second was never issued.
  for (jint handle : {static_cast<jint>(stale), static_cast<jint>(0x5A5A5A5A)}) {
    SCOPED_TRACE(handle);
    jobject stub = Stub("com/qvi/qvConfig/INextNumTable", handle);
    Checked(env_->CallObjectMethod(
        stub, Method(stub, "find", "(Ljava/lang/String;)Lcom/qvi/qvConfig/INextNumTableEntry;"), nullptr));
    TakeJavaFailure(&hr);
    EXPECT_EQ(hr, static_cast<HRESULT>(0x80070006));
  }
  // The stale handle once stood for this fake, so an empty log shows that the released number no
  // longer leads to it.
  EXPECT_TRUE(fake->calls.empty());
}

// ------------------------------------------------------------------------------------------ frames

// Each unit of the grid, data, database, scripting and configuration families converts both ways
// from the start: ToJava of a COM object gives a stub of its class, FromJava of a Java
// implementation a wrapper answering its IID.
#define QV_FRAME(X)                                                                                 \
  {                                                                                                 \
#X, [this] {                                                                                      \
     const auto fake = MakeComObject<test::TFake##X>();                                              \
     jobject stub = X##ToJava(env_, fake.Get(), false);                                              \
     EXPECT_TRUE(env_->IsInstanceOf(stub, env_->FindClass("com/qvi/qvConfig/" #X)));                 \
     EXPECT_EQ(IdentityOf(GetStubInterface(env_, stub).Get()).Get(), IdentityOf(fake.Get()).Get());  \
     jobject rec = New("com/qvi/qvConfig/Rec" #X);                                                   \
     const auto wrapper = X##FromJava(env_, rec);                                                    \
     ASSERT_TRUE(wrapper);                                                                           \
     ComPtr<IUnknown> answered;                                                                      \
     EXPECT_EQ(wrapper->QueryInterface(java_units::U##X::kIID, answered.PutVoid()), S_OK);           \
     EXPECT_TRUE(env_->IsSameObject(X##ToJava(env_, wrapper.Get(), false), rec));                    \
   } \
  }

TEST_F(WrapperScheme, EveryUnitConvertsBothWays) {
  // Each entry builds its names from one word. For IGrid these are TFakeIGrid, IGridToJava,
  // IGridFromJava, java_units::UIGrid and the Java classes IGrid and RecIGrid, so a unit can be
  // added here only when all of them exist.
  const std::vector<std::pair<const char*, std::function<void()>>> frames = {
      QV_FRAME(IAllEmptyCheck),
      QV_FRAME(IAdjustCustomParams),
      QV_FRAME(IGridOperation),
      QV_FRAME(IQueryToken),
      QV_FRAME(IRow),
      QV_FRAME(IDrawCellInfo),
      QV_FRAME(IGrid),
      QV_FRAME(IColumn),
      QV_FRAME(IColumnInfoItem),
      QV_FRAME(IColumnInfo),
      QV_FRAME(IColumnInfoCache),
      QV_FRAME(ITableUpdateOrder),
      QV_FRAME(IUpdateList),
      QV_FRAME(IProvider),
      QV_FRAME(IDataSet),
      QV_FRAME(IQuery),
      QV_FRAME(IQuickQueryColumn),
      QV_FRAME(IQuickQueryList),
      QV_FRAME(IQuickQueryItem),
      QV_FRAME(IUserQuery),
      QV_FRAME(INextNumTableEntry),
      QV_FRAME(INextNumTable),
      QV_FRAME(IDatabases),
      QV_FRAME(ITransLog),
      QV_FRAME(IDataConfig),
      QV_FRAME(IConfigSession),
      QV_FRAME(IConfigSessionIntercepter),
      QV_FRAME(IDatabase),
      QV_FRAME(IIntercepterConnection),
      QV_FRAME(IIntercepterCommand),
      QV_FRAME(IIntercepterResult),
      QV_FRAME(IIntercepterRow),
      QV_FRAME(IDBServer),
      QV_FRAME(IOvraStrings),
      QV_FRAME(IOvraProcSite),
      QV_FRAME(IOvraSnippet),
      QV_FRAME(IOvraProc),
      QV_FRAME(ITypeLibList),
      QV_FRAME(IOvraDebugUtils),
      QV_FRAME(IConfigOvra),
      QV_FRAME(IOvra),
      QV_FRAME(IAliasConnection),
      QV_FRAME(IAlias),
      QV_FRAME(IAliases),
      QV_FRAME(IAuthenticator),
      QV_FRAME(IAuthenticatorActivator),
      QV_FRAME(IAuthenticateAction),
      QV_FRAME(IMIDASGetConfig),
      QV_FRAME(IConnections),
      QV_FRAME(IPrivateConfig),
      QV_FRAME(IApartmentConfig),
      QV_FRAME(IConfiguration),
  };
  // A fatal assertion inside a frame returns from that frame's lambda only. The remaining units
  // still run, and the trace gives the name of the one that failed.
  for (const auto& [name, check] : frames) {
    SCOPED_TRACE(name);
    check();
  }
  // ISymbol, the 53rd, is the program's own interface: no fake; its stub still carries its class.
  EXPECT_NE(env_->FindClass("com/qvi/qvConfig/ISymbol"), nullptr);
}
#undef QV_FRAME

}  // namespace
}  // namespace qv
