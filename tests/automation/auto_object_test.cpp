// The automation object base: the deferred release and its timing, owning and worksheet
// wrappers, custom properties through IAutoObject (also from a script's PROPS), the class
// description, the private identity and the class information.

#include "automation/auto_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "automation/object_model_classes.h"
#include "automation/wrapper_cache.h"
#include "foundation/program_errors.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "script/engine/late_binding.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_script.h"
#include "script/host/ovra_array.h"
#include "script/host/ovra_snippet.h"
#include "tests/automation/automation_fixture.h"

namespace qv {
namespace {

using test::DispatchOf;
using test::TFoo;

// The fixture base starts automation, sets `now` to 1000 and flushes the deferred list when it is
// destroyed. Locals of a test body die before that, so the closing flush runs after the wrapped
// objects are gone.
class AutoObjectTest : public ::testing::Test, public test::TAutomationTest {};

// The message of a failed call by name, or "" when it succeeded.
std::string Failure(IDispatch* object, const std::string& name, WORD flags, std::initializer_list<Variant> args) {
  // CallByName reports a failed call by throwing, so the message is taken from the exception.
  // Anything thrown that is not an Exception passes through and fails the test.
  try {
    CallByName(object, name, flags, args);
    return "";
  } catch (const Exception& e) {
    return e.Message();
  }
}

// FindWrapper gives a raw pointer and takes no reference, so `dispatch` is the only outside holder
// and its Reset is the last release. The count of 1 seen afterwards is therefore the deferred
// list's own.
TEST_F(AutoObjectTest, LastReleaseDefersUntilTheScriptProcedureEnds) {
  TFoo foo;
  ComPtr<IDispatch> dispatch = ObjectToDispatch(&foo);
  TQvAutoObject* wrapper = FindWrapper(&foo);
  ASSERT_NE(wrapper, nullptr);
  dispatch.Reset();
  // Alive with the list's reference, still the object's wrapper.
  EXPECT_TRUE(wrapper->InDeferredList());
  EXPECT_EQ(wrapper->Count(), 1u);
  EXPECT_EQ(FindWrapper(&foo), wrapper);
  // The script procedure's clean-up (the host's call, wired to the flush of every wrapper).
  ReleaseDeferredAutoObjects();
  // From here `wrapper` points at a destroyed object, so the check goes through the lookup by
  // `foo` and must not touch the pointer.
  EXPECT_EQ(FindWrapper(&foo), nullptr);
  EXPECT_EQ(DeferredAutoObjectCount(), 0u);
}

TEST_F(AutoObjectTest, PeriodicPassReleasesOnlyAfterFiveSeconds) {
  struct TCase {
    std::uint32_t start;
    std::uint32_t elapsed;
    bool released;
  };
  // The limit is strict: an age of exactly 5000 ms stays, 5001 goes. In the wrapping rows
  // 0xFFFFF000 lies 4096 below the 32-bit wrap, so adding 5001 gives tick 905; only an unsigned
  // difference, 905 - 0xFFFFF000 = 5001, still yields the true age.
  const TCase cases[] = {
      {1000, 4999, false},
      {1000, 5000, false},
      {1000, 5001, true},
      // The tick count wraps between the deferral and the pass.
      {0xFFFFF000u, 4999, false},
      {0xFFFFF000u, 5001, true},
  };
  for (const TCase& c : cases) {
    TFoo foo;
    // The clock is set before the release, because the age counts from the moment of deferral.
    now = c.start;
    ObjectToDispatch(&foo).Reset();
    ASSERT_NE(FindWrapper(&foo), nullptr);
    now = c.start + c.elapsed;
    // With false the pass looks at the age, and its return value tells whether it released
    // something.
    EXPECT_EQ(ReleaseDeferredAutoObjects(false), c.released) << c.start << " + " << c.elapsed;
    EXPECT_EQ(FindWrapper(&foo) == nullptr, c.released) << c.start << " + " << c.elapsed;
    // The forced pass ignores the age and empties the list after the cases that kept their
    // wrapper. Otherwise a leftover could be released in the next case's pass and falsify its
    // return value.
    ReleaseDeferredAutoObjects(true);
  }
}

TEST_F(AutoObjectTest, HandingOutADeferredWrapperRevivesItWithOneReference) {
  TFoo foo;
  // The temporary ComPtr dies at the end of this statement, which is the last release and defers
  // the wrapper. `first` stays usable because the list still holds a reference.
  IDispatch* first = ObjectToDispatch(&foo).Get();
  TQvAutoObject* wrapper = FindWrapper(&foo);
  ASSERT_TRUE(wrapper->InDeferredList());
  ComPtr<IDispatch> again = ObjectToDispatch(&foo);
  EXPECT_EQ(again.Get(), first);
  EXPECT_FALSE(wrapper->InDeferredList());
  // One, not two: the list's reference does not stay behind next to the new holder's. If it did,
  // the wrapper would never reach zero once `again` lets go.
  EXPECT_EQ(wrapper->Count(), 1u);
  // The flush passes it by: the new holder keeps it.
  ReleaseDeferredAutoObjects(true);
  EXPECT_EQ(FindWrapper(&foo), wrapper);
}

TEST_F(AutoObjectTest, WrapperThatSurvivesItsFinalReleaseIsHandedOutWithItsOwnCount) {
  TFoo foo;
  ObjectToDispatch(&foo).Reset();
  TQvAutoObject* wrapper = FindWrapper(&foo);
  // Unlike ObjectToDispatch, a reference taken directly does not take the wrapper off the list.
  // The count is now 2, the list's and this one, and the flush drops only the first.
  ComPtr<TQvAutoObject> other_holder(wrapper);  // a holder that did not come through the cache
  ReleaseDeferredAutoObjects(true);
  ASSERT_EQ(FindWrapper(&foo), wrapper);
  EXPECT_EQ(wrapper->Count(), 1u);
  // Handed out again, the list holds nothing of it any more: no reference is dropped for it.
  ComPtr<IDispatch> again = ObjectToDispatch(&foo);
  // One reference for `other_holder` and one for `again`. Were the wrapper still treated as
  // deferred, the hand-out would drop one for the list and leave 1, and the next Reset would
  // destroy it under `again`.
  EXPECT_EQ(wrapper->Count(), 2u);
  other_holder.Reset();
  EXPECT_EQ(AutoObjectOfDispatch(again.Get()), wrapper);
}

TEST_F(AutoObjectTest, OwningWrapperFreesItsObjectAtOnceAfterTheOnFreeEvent) {
  // The counter is static and shared by the tests of this process, so each test that reads it sets
  // it to zero first.
  TFoo::destroyed = 0;
  ComPtr<TQvAutoObject> wrapper = TQvAutoObject::CreateOwning(std::make_unique<TFoo>());
  std::vector<std::string> events;
  // The callback writes to `events`, which is declared after `wrapper` and so would be destroyed
  // before it. The explicit Reset below makes the event fire while the vector still exists.
  wrapper->SetOnFree([&](TQvAutoObject& w) {
    events.push_back(w.Object() ? "on-free with the object" : "on-free without it");
    events.push_back(TFoo::destroyed == 0 ? "not freed yet" : "freed already");
  });
  wrapper.Reset();
  EXPECT_EQ(events, (std::vector<std::string>{"on-free with the object", "not freed yet"}));
  EXPECT_EQ(TFoo::destroyed, 1);
  // An owning wrapper skips the deferred list: its last release destroys wrapper and object within
  // the Reset.
  EXPECT_EQ(DeferredAutoObjectCount(), 0u);
}

TEST_F(AutoObjectTest, OwnedObjectDestroyedFirstIsNotFreedAgain) {
  TFoo::destroyed = 0;
  ComPtr<TQvAutoObject> wrapper = TQvAutoObject::CreateOwning(std::make_unique<TFoo>());
  bool on_free_called = false;
  wrapper->SetOnFree([&](TQvAutoObject&) { on_free_called = true; });
  // The destructor of TFoo calls ReleaseObjectWrappersOf, which clears the wrapper's object
  // pointer. That raises `destroyed` to 1; a wrapper that still believed it owned the object would
  // free it again on Reset and give 2.
  delete wrapper->Object();  // its owner went first: the wrapper is cut loose
  EXPECT_EQ(wrapper->Object(), nullptr);
  wrapper.Reset();
  EXPECT_EQ(TFoo::destroyed, 1);
  // The event announces that the wrapper is about to free its object, so with no object left it
  // stays silent.
  EXPECT_FALSE(on_free_called);
}

TEST_F(AutoObjectTest, WorksheetWrappersShareTheWorksheetsCount) {
  TFoo sheet;
  TFoo cell;
  ComPtr<TQvAutoObject> worksheet = TQvAutoObject::Create(&sheet);
  ComPtr<TQvAutoObject> member = TQvAutoObject::CreateForWorksheet(&cell, worksheet.Get());
  const ULONG sheet_count = worksheet->Count();
  const ULONG member_count = member->Count();
  // A reference on the member is counted on the worksheet: the worksheet goes from n to n + 1
  // while the member's own count does not move. Whoever holds a member thus keeps the whole
  // worksheet alive.
  member->AddRef();
  EXPECT_EQ(worksheet->Count(), sheet_count + 1);
  EXPECT_EQ(member->Count(), member_count);
  member->Release();
  EXPECT_EQ(worksheet->Count(), sheet_count);
  // Letting both go ends in neither being left: the worksheet takes its members with it.
  member.Reset();
  worksheet.Reset();
  ReleaseDeferredAutoObjects(true);
  // A second pass, so that a wrapper deferred by a release within the first pass is gone too
  // before the counts are read.
  ReleaseDeferredAutoObjects(true);
  EXPECT_EQ(DeferredAutoObjectCount(), 0u);
  // This count takes no object, so it is not limited to the two wrappers made here; one left
  // registered by something else would show up as well.
  EXPECT_EQ(RegisteredWrapperCount(), 0u);
}

TEST_F(AutoObjectTest, ClassNameDescribesTheWrapperAndItsObjects) {
  RegisterObjectModelClasses();
  TFoo foo;
  test::TCustomPropsHolder holder;
  ComPtr<TQvAutoObject> plain = TQvAutoObject::Create(&foo);
  // Create makes a new wrapper on each call instead of handing out an existing one, so the
  // relation added here does not show in the description of `plain`.
  ComPtr<TQvAutoObject> related = TQvAutoObject::Create(&foo);
  related->AddRelated(&holder);
  // Without an object the description falls back on the factory's name, and the parentheses stay
  // empty.
  ComPtr<TQvAutoObject> empty = TQvAutoObject::Make<TQvAutoObject>(ObjectModelFactory("Drop"), nullptr);
  struct TCase {
    TQvAutoObject* wrapper;
    const char* expected;
  };
  const TCase cases[] = {
      {plain.Get(), "AutoObj(TFoo)"},
      {related.Get(), "AutoObj(TFoo, TCustomPropsHolder)"},
      {empty.Get(), "Drop()"},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.wrapper->GetClassName(), c.expected);
  // By name through the type library's member.
  EXPECT_EQ(GetPropertyByName(DispatchOf(related.Get()), "ClassName").ToString(), "AutoObj(TFoo, TCustomPropsHolder)");
}

TEST_F(AutoObjectTest, CustomPropertiesThroughTheAutoObjectMembers) {
  test::TCustomPropsHolder holder;
  ComPtr<IDispatch> object = ObjectToDispatch(&holder);
  // This is the table the holder publishes as "__CustomProps", so the checks below look past the
  // wrapper at what was really stored.
  TSymbolTable& table = *holder.CustomProps();

  const Variant made = CallByName(object.Get(), "NewProperty", DISPATCH_METHOD, {Variant("Fee"), Variant("Integer")});
  EXPECT_EQ(made.vt(), VT_DISPATCH);
  // Names ignore case: the property is made as "Fee", looked for as "fee" and written as "FEE",
  // and all three reach one symbol.
  EXPECT_TRUE(CallByName(object.Get(), "PropertyExists", DISPATCH_PROPERTYGET, {Variant("fee")}).ToBool());
  CallByName(object.Get(), "Property", DISPATCH_PROPERTYPUT, {Variant("FEE"), Variant(42)});
  EXPECT_EQ(table.Lookup(0, "Fee")->Value().lVal(), 42);
  // Property answers the symbol, whose default member is the value.
  Variant symbol = CallByName(object.Get(), "Property", DISPATCH_PROPERTYGET, {Variant("Fee")});
  // Replaces the symbol object in `symbol` by its value in place, which is why lVal can be read
  // from the same variable afterwards.
  ResolveDefaultProperty(symbol, false);
  EXPECT_EQ(symbol.lVal(), 42);
  // An existing name without bounds gives the same symbol, value untouched.
  CallByName(object.Get(), "NewProperty", DISPATCH_METHOD, {Variant("fee"), Variant("String")});
  EXPECT_EQ(table.Count(), 1u);
  EXPECT_EQ(table.Lookup(0, "Fee")->Value().lVal(), 42);

  EXPECT_EQ(Failure(object.Get(), "Property", DISPATCH_PROPERTYGET, {Variant("Missing")}),
            "No custom property 'Missing' was found.");
  // Deleting an unknown name is no error, whereas reading one is; the table stays at one entry.
  EXPECT_EQ(Failure(object.Get(), "DeleteProperty", DISPATCH_METHOD, {Variant("Missing")}), "");
  EXPECT_EQ(table.Count(), 1u);
  EXPECT_EQ(Failure(object.Get(), "DeleteProperty", DISPATCH_METHOD, {Variant("fee")}), "");
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(Failure(object.Get(), "Describe", DISPATCH_METHOD, {Variant()}), "");
}

TEST_F(AutoObjectTest, NewPropertyBounds) {
  struct TCase {
    std::vector<Variant> bounds;
    const char* expected;  // "1..10" per dimension, or the failure
  };
  const TCase cases[] = {
      {{Variant(1), Variant(10)}, "1..10"},
      {{Variant(0), Variant(2), Variant(1), Variant(3)}, "0..2 1..3"},
      {{Variant(1), Variant(2), Variant(1), Variant(2), Variant(5), Variant(6)}, "1..2 1..2 5..6"},
      {{Variant(1)}, "Array limits must be specified in pairs."},
      {{Variant(1), Variant(2), Variant(1)}, "Array limits must be specified in pairs."},
      {{Variant(1), Variant(2), Variant(1), Variant(2), Variant(5)}, "Array limits must be specified in pairs."},
  };
  for (const TCase& c : cases) {
    test::TCustomPropsHolder holder;
    ComPtr<TQvAutoObject> wrapper = TQvAutoObject::Create(&holder);
    // The member takes six bounds, and those not given must be marked Missing, since an empty
    // Variant would count as a given value. For {1, 2, 1} the third bound is present and the
    // fourth Missing, which makes an incomplete pair.
    Variant b[6] = {Variant::Missing(), Variant::Missing(), Variant::Missing(),
                    Variant::Missing(), Variant::Missing(), Variant::Missing()};
    for (std::size_t i = 0; i < c.bounds.size(); ++i) b[i] = c.bounds[i];
    ComPtr<IDispatch> symbol;
    // Called directly and not by name, so a failure comes back as an HRESULT with its text in the
    // error info, not as an exception.
    const HRESULT hr = wrapper->NewProperty("Grid", "Variant", b[0], b[1], b[2], b[3], b[4], b[5], symbol.Put());
    std::string got;
    if (FAILED(hr)) {
      ComPtr<IErrorInfo> info;
      GetErrorInfo(0, info.Put());
      std::string description;
      if (info) info->GetDescription(&description);
      got = description;
    } else {
      TSymbol* made = holder.CustomProps()->Lookup(0, "Grid");
      EXPECT_NE(made->VarType() & SYM_ARRAY_FLAG, 0);
      // Dimensions are numbered from 1 here. The bounds 0, 2, 1, 3 make two dimensions, and the
      // loop writes them as "0..2 1..3".
      const SafeArray& array = *made->Value().parray();
      for (unsigned d = 1; d <= array.Dims(); ++d)
        got += (d > 1 ? " " : "") + std::to_string(array.LBound(d)) + ".." + std::to_string(array.UBound(d));
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(AutoObjectTest, ObjectsWithoutCustomPropertiesRefuseTheirMembers) {
  TFoo foo;
  ComPtr<IDispatch> object = ObjectToDispatch(&foo);
  // TFoo publishes no "__CustomProps", so the four members that need the table answer with this
  // text, while ClassName goes on working.
  const std::string refused = "This object does not allow custom properties.";
  EXPECT_EQ(Failure(object.Get(), "PropertyExists", DISPATCH_PROPERTYGET, {Variant("x")}), refused);
  EXPECT_EQ(Failure(object.Get(), "Property", DISPATCH_PROPERTYGET, {Variant("x")}), refused);
  EXPECT_EQ(Failure(object.Get(), "NewProperty", DISPATCH_METHOD, {Variant("x"), Variant("Integer")}), refused);
  EXPECT_EQ(Failure(object.Get(), "DeleteProperty", DISPATCH_METHOD, {Variant("x")}), refused);
  EXPECT_EQ(Failure(object.Get(), "ClassName", DISPATCH_PROPERTYGET, {}), "");
}

TEST_F(AutoObjectTest, ScriptDeclaresPropsOnTheWrappedObjectAndReadsThemBack) {
  test::TCustomPropsHolder holder;
  ComPtr<IDispatch> object = ObjectToDispatch(&holder);
  TOvraEngineCore engine;
  // `@1` names the first argument given to Execute, the object that receives the properties. On
  // the first run count starts from '3' converted to 3 and becomes 4, so the result is 10 + 4 =
  // 14. On the second run the initial value is not applied again: 4 becomes 5 and the result is
  // 15.
  const std::string text =
      "props (@1) count: Integer = '3'; title = 10; tags: ARRAY[1..2] OF String;\n"
      "begin count := count + 1; tags[2] := 'b'; Result := title + count end";
  // Each run compiles a new script object, so a value that survives between runs can only have
  // been kept by the holder.
  auto run = [&] {
    ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(engine, text);
    EXPECT_TRUE(script->Compile(0, "", false)) << script->SyntaxErrorText();
    const Variant args[] = {Variant(object.Get())};
    return script->Execute(args);
  };
  EXPECT_EQ(run().ToString(), "14");
  TSymbolTable& table = *holder.CustomProps();
  EXPECT_EQ(table.Count(), 3u);
  EXPECT_EQ(table.Lookup(0, "count")->Value().ToString(), "4");
  EXPECT_EQ(table.Lookup(0, "tags")->Value().parray()->Get({2}).ToString(), "b");
  // The properties live on the object: a second run finds them and their values.
  EXPECT_EQ(run().ToString(), "15");
}

TEST_F(AutoObjectTest, PrivateIdentityAndDispinterface) {
  TFoo foo;
  ComPtr<IDispatch> object = ObjectToDispatch(&foo);
  TQvAutoObject* wrapper = FindWrapper(&foo);
  const ULONG count = wrapper->Count();
  EXPECT_EQ(AutoObjectOfDispatch(object.Get()), wrapper);
  EXPECT_EQ(wrapper->Count(), count);  // no reference taken
  // An array object also offers IDispatch but is not an automation wrapper, so the lookup must
  // answer null instead of casting blindly.
  ComPtr<TOvraArray> array = MakeComObject<TOvraArray>(Variant::FromArray(SafeArray::CreateVector(VT_VARIANT, 0, 1)));
  EXPECT_EQ(AutoObjectOfDispatch(static_cast<IDispatch*>(array.Get())), nullptr);
  // The coclass's dispinterface (class ID minus one) is answered as IDispatch.
  EXPECT_EQ(GuidToString(wrapper->DispInterfaceIID()), "{B6D22002-F0A2-11D1-BC8D-00104B226CE4}");
  ComPtr<IUnknown> disp;
  ASSERT_EQ(object->QueryInterface(wrapper->DispInterfaceIID(), disp.PutVoid()), S_OK);
  // Compares the raw pointers: the answer is the very IDispatch the caller already holds, not a
  // separate interface.
  EXPECT_EQ(static_cast<void*>(disp.Get()), static_cast<void*>(object.Get()));
}

// A wrapper that adds a member while the program runs, as rows and grids add their columns.
class TWithColumn : public TQvAutoObject {
  QV_PUBLISHED(TWithColumn, TQvAutoObject)

public:
  using TQvAutoObject::TQvAutoObject;
  // The ID given here is the one GetIDsOfNames has to return for the name in the test below.
  void AddDynamicMembers() override { AddDynamicProperty("Amount", 0x600000, false, VT_I4); }
};
QV_PUBLISH(TWithColumn) {}

TEST_F(AutoObjectTest, TypeAndClassInformation) {
  TFoo foo;
  ComPtr<TQvAutoObject> plain = TQvAutoObject::Create(&foo);
  ComPtr<ITypeInfo> info;
  // Index 0 is the only valid one; others are refused with an error code.
  EXPECT_EQ(plain->GetTypeInfo(1, 0, info.Put()), DISP_E_BADINDEX);
  ASSERT_EQ(plain->GetTypeInfo(0, 0, info.Put()), S_OK);
  ULONG count = 0;
  ASSERT_EQ(plain->GetMultiTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(plain->GetInfoOfIndex(1, MULTICLASSINFO_GETTYPEINFO, info.Put(), nullptr, nullptr, nullptr, nullptr),
            E_FAIL);
  GUID source;
  ASSERT_EQ(plain->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  // For the default source interface the wrapper answers its class ID. Other kinds, such as 2
  // below, are not implemented.
  EXPECT_EQ(source, qv98::CLSID_AutoObject);
  EXPECT_EQ(plain->GetGUID(2, &source), E_NOTIMPL);

  ComPtr<TWithColumn> dynamic = TQvAutoObject::Make<TWithColumn>(&AutoObjectFactory(), &foo);
  ASSERT_EQ(dynamic->GetMultiTypeInfoCount(&count), S_OK);
  // A member added at run time brings a second type description with it. The factory's own moves
  // to index 1, while a wrapper without such members has just the one at index 0.
  EXPECT_EQ(count, 2u);
  ComPtr<ITypeInfo> second;
  ASSERT_EQ(dynamic->GetInfoOfIndex(1, MULTICLASSINFO_GETTYPEINFO, second.Put(), nullptr, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(second.Get(), AutoObjectFactory().DispTypeInfo());
  // The dynamic member resolves by name after the type library's.
  const std::string names[] = {"amount"};
  DISPID id = 0;
  ASSERT_EQ(dynamic->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 0x600000);
}

// A wrapper whose release raises once asked to (as a faulty subclass might).
class TRaisingRelease : public TQvAutoObject {
public:
  using TQvAutoObject::TQvAutoObject;
  bool fail_next = false;

protected:
  ULONG ObjRelease() override {
    // The exchange clears the flag before throwing, so only one release fails. The throw comes
    // before the inherited release, so the reference is not dropped and the object stays alive for
    // the test to release later.
    if (std::exchange(fail_next, false)) throw Exception("release failed");
    return TQvAutoObject::ObjRelease();
  }
};

class TCollectedErrors : public IProgramErrorSink {
public:
  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string& message) override { messages.push_back(message); }
  std::vector<std::string> messages;
};

TEST_F(AutoObjectTest, RaisingDeferredReleaseIsReportedAndTheFlushGoesOn) {
  TCollectedErrors errors;
  IProgramErrorSink* before = SetProgramErrorSink(&errors);
  TFoo a;
  TFoo b;
  ComPtr<TRaisingRelease> raising = TQvAutoObject::Make<TRaisingRelease>(&AutoObjectFactory(), &a);
  raising->AfterCreate();
  TRaisingRelease* kept = raising.Get();
  raising.Reset();  // deferred
  // Set only after the Reset, so that the flush's release is the one that raises and not the
  // release that deferred the wrapper.
  kept->fail_next = true;
  // A second, healthy wrapper is deferred after the raising one, so that its disappearance shows
  // that the flush did not stop at the exception.
  ObjectToDispatch(&b).Reset();
  ASSERT_EQ(DeferredAutoObjectCount(), 2u);
  EXPECT_TRUE(ReleaseDeferredAutoObjects(true));
  SetProgramErrorSink(before);
  EXPECT_EQ(
      errors.messages,
      (std::vector<std::string>{"Exception was thrown when releasing AutoObject 'AutoObj(TFoo)' release failed"}));
  // The failed wrapper has left the list as well: a flush drops its entry whether or not the
  // release succeeds, and does not try it again.
  EXPECT_EQ(DeferredAutoObjectCount(), 0u);
  EXPECT_EQ(FindWrapper(&b), nullptr);
  // The one whose release failed is still alive; its last release now destroys it.
  EXPECT_EQ(FindWrapper(&a), kept);
  kept->Release();
  EXPECT_EQ(FindWrapper(&a), nullptr);
}

}  // namespace
}  // namespace qv
