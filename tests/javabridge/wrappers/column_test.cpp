// The column unit against the real VM: every vtable entry of a column wrapper reaches its Java
// method and every native its vtable entry, both counted by number (two properties of the
// interface have their put before their get); failures both ways; the out values, the boxes of
// GetAll, CurrentGetAll and WriteLookupData; the object results the COM caller keeps.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_streams.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "javabridge/core/java_wrapper.h"
#include "javabridge/core/java_wrapper_intf.h"
#include "platform/com/stream.h"
#include "tests/javabridge/wrappers/generated_units.h"
#include "tests/javabridge/wrappers/qvconfig_test_numbered.h"
#include "tests/javabridge/wrappers/vtable_entries.h"

namespace qv {
namespace {

using qvconfig::IQvColumn;
using qvconfig::IQvDataSet;
using qvconfig::IQvGrid;

// This total is checked against the unit tables at the start of the first test, so a member added
// to or dropped from a table shows there before entries are called by number.
constexpr int kEntries = 398;  // IUnknown 3, IDispatch 4, IQvAutoObject 10, IQvComponent 53, own 328

// The helpers here steer a recording Java column: its fields say what its methods return or throw,
// and the calls it noted are read back as text. The values stay set until they are replaced, so a
// test that reuses one recorder has to undo a throw or a result before its next step. The array
// readers serve the opposite direction, where Java calls a stub over a COM fake.
class ColumnWrapper : public test::GeneratedUnits {
protected:
  jobject NewRec() { return New("com/qvi/qvConfig/RecIColumn"); }
  // Null text clears the field, which ends the throwing. Tests that go on using the same recorder
  // call it again that way, otherwise the later calls would fail as well.
  void Throw(jobject rec, const char* text) {
    jvalue v;
    v.l = text ? StringToJava(env_, text) : nullptr;
    SetField(rec, "throwText", "Ljava/lang/String;", v);
  }
  // One field serves whichever object getter is called next, so the reference set here must be of
  // a class that suits that getter, or null for a nil result.
  void SetInterface(jobject rec, jobject value) {
    jvalue v;
    v.l = value;
    SetField(rec, "interfaceResult", "Ljava/lang/Object;", v);
  }
  // The same number goes into all the int boxes of a call: with 99 set, the nine int boxes of
  // GetAll come back as 99.
  void SetInt(jobject rec, jint value) { SetField(rec, "intResult", "I", jvalue{.i = value}); }
  void SetBool(jobject rec, bool value) {
    SetField(rec, "boolResult", "Z", jvalue{.z = static_cast<jboolean>(value ? JNI_TRUE : JNI_FALSE)});
  }
  // A stub of class `name` holding `handle` as it is.
  jobject StubWithHandle(const char* name, TComHandle handle) {
    // The handle goes straight into the stub's field, so nothing checks that the object behind it
    // fits the stub's class. That lets a test put a row behind a grid stub and see the mismatch
    // found later, when the interface is asked for.
    jobject stub = Empty(name);
    env_->SetIntField(stub, StubIds().intf, handle);
    return stub;
  }
  // A null reference becomes a visible "(null)", so a comparison with "" fails if Java was given
  // null where an empty string is due.
  std::string Text(jobject value) {
    if (!value) return "(null)";
    return test::JavaText(env_, static_cast<jstring>(value));
  }
  // Reads element 0 of each array, in the order given. The arrays need at least one element: on an
  // empty one GetIntArrayRegion raises a Java exception that would stay pending and spoil the next
  // JNI calls.
  std::vector<jint> Ints(const std::vector<jintArray>& arrays) {
    std::vector<jint> out;
    for (jintArray a : arrays) {
      jint v = 0;
      env_->GetIntArrayRegion(a, 0, 1, &v);
      out.push_back(v);
    }
    return out;
  }
  std::vector<bool> Bools(const std::vector<jbooleanArray>& arrays) {
    std::vector<bool> out;
    for (jbooleanArray a : arrays) {
      jboolean v = 0;
      env_->GetBooleanArrayRegion(a, 0, 1, &v);
      out.push_back(v != JNI_FALSE);
    }
    return out;
  }
};

// Which vtable entry a member of the column's chain is (entry 0 being QueryInterface), by table.
int EntryOf(const java_units::TJavaUnit& unit, std::size_t index) {
  // The inherited interfaces come first in the vtable: 3 + 4 = 7 entries precede IQvAutoObject,
  // its 10 members put IQvComponent at 17, and the 53 there put the column's own members at 70.
  // Index 199 of the column table is thus entry 269, and the last index, 327, is entry 397. A unit
  // that is neither of the first two is taken to be the column's.
  const int first = &unit == &java_units::kIAutoObjectUnit ? 7 : &unit == &java_units::kIComponentUnit ? 17 : 70;
  return first + static_cast<int>(index);
}

TEST_F(ColumnWrapper, EveryEntryAndEveryNativeLandsOnItsMemberByNumber) {
  using namespace java_units;
  const TJavaUnit* const chain[] = {&kIAutoObjectUnit, &kIComponentUnit, &kIColumnUnit};
  // The 7 stands for the entries of IUnknown and IDispatch, which have no row in these tables. If
  // the sum were off, the numbers worked out by EntryOf would point at the wrong entries, so the
  // test stops here.
  ASSERT_EQ(kIAutoObjectUnit.member_count + kIComponentUnit.member_count + kIColumnUnit.member_count + 7,
            static_cast<std::size_t>(kEntries));

  // COM to Java: entries 7 to 397 of a wrapper, called by number, in order.
  jobject rec = NewRec();
  const ComPtr<IQvColumn> column = IColumnFromJava(env_, rec);
  ASSERT_TRUE(column);
  std::vector<std::string> expected;
  for (const TJavaUnit* unit : chain) {
    for (std::size_t i = 0; i < unit->member_count; ++i) {
      SCOPED_TRACE(unit->members[i].com);
      test::TEntryCall call;
      EXPECT_EQ(call.Call(column.Get(), EntryOf(*unit, i), unit->members[i].signature), S_OK);
      // A member whose Java name is "aggregate" is called like the rest and must return S_OK, but
      // the recorder is not expected to list it. Leaving it out here keeps the two lists in step.
      if (std::string(unit->members[i].java) != "aggregate") expected.push_back(unit->members[i].java);
    }
  }
  const std::vector<std::string> reached = RecordedJava(rec);
  EXPECT_EQ(reached, expected);
  // The entries a COM caller knows the column by, counted apart from the table.
  const std::size_t own = expected.size() - kIColumnUnit.member_count;  // where entry 70 landed
  // The loop above takes both the entry and the expected name from the same table, so a table with
  // two rows swapped could still agree with itself. These literal numbers pin down the order. They
  // include both put-before-get pairs, 325/326 and 392/393, and the ordinary pair 117/118 for
  // contrast.
  for (const auto& [entry, method] : std::vector<std::pair<int, const char*>>{{70, "getItem"},
                                                                              {78, "getGrid"},
                                                                              {117, "getFormat"},
                                                                              {118, "setFormat"},
                                                                              {269, "getTotalValue"},
                                                                              {325, "setNullDisplayValue"},
                                                                              {326, "getNullDisplayValue"},
                                                                              {392, "setForceFieldEvents"},
                                                                              {393, "getForceFieldEvents"},
                                                                              {397, "getHasWebBeforeEvents"}}) {
    // Stops before the index is used if fewer calls were recorded than expected, since the check
    // of the two lists above reports a difference but lets the test run on.
    ASSERT_LT(own + entry - 70, reached.size());
    EXPECT_EQ(reached[own + entry - 70], method) << "entry " << entry;
  }

  // Java to COM: every native of a column stub, in table order, reaches the entry of its member.
  const ComPtr<test::TNumberedIColumn> numbered = MakeComObject<test::TNumberedIColumn>();
  jobject stub = IColumnToJava(env_, numbered.Get(), true);
  // Entries reached while the stub was being made are dropped, so the list holds what the natives
  // themselves cause.
  numbered->reached.clear();
  std::vector<int> entries;
  for (const TJavaUnit* unit : chain) {
    CallEveryNative(stub, *unit);
    for (std::size_t i = 0; i < unit->member_count; ++i)
      if (std::string(unit->members[i].java) != "aggregate") entries.push_back(EntryOf(*unit, i));
  }
  EXPECT_EQ(numbered->reached, entries);
  for (const auto& [method, signature, entry] : std::vector<std::tuple<const char*, const char*, int>>{
           {"getNullDisplayValue", "()Ljava/lang/String;", 326},
           {"setNullDisplayValue", "(Ljava/lang/String;)V", 325},
           {"getForceFieldEvents", "()Z", 393},
           {"setForceFieldEvents", "(Z)V", 392},
           {"getFormat", "()Ljava/lang/String;", 117},
           {"setFormat", "(Ljava/lang/String;)V", 118},
           {"getItem", "(Ljava/lang/Object;)Ljava/lang/Object;", 70}}) {
    SCOPED_TRACE(method);
    // Cleared for each method, so the comparison with a one-element list also proves that the
    // native reached no second entry.
    numbered->reached.clear();
    CallWithZeros(stub, method, signature);
    EXPECT_EQ(TakeJavaFailure(), "");
    EXPECT_EQ(numbered->reached, std::vector<int>{entry});
  }
  // The stub's handle is given back by hand. The field is read first and then set to 0, so that
  // the stub does not go on carrying a handle that has been released.
  ReleaseComHandle(env_->GetIntField(stub, StubIds().intf));
  env_->SetIntField(stub, StubIds().intf, 0);

  // By name both ways with the recording fakes, and the class's exports: six fixed and one a member.
  Sweep<test::TFakeIColumn>(kIColumnUnit, 328, {{1, "getItem"}, {48, "getFormat"}, {256, "setNullDisplayValue"}}, {},
                            &IColumnFromJava, &IColumnToJava, &test::CallEveryIColumnMember);
  std::size_t exports = 0;
  for (const TNativeClass& cls : QvConfigNativeClasses())
    if (std::string(cls.name) == "com.qvi.qvConfig.IColumn") exports = cls.count;
  // 328 members and the 6 fixed exports make 334.
  EXPECT_EQ(exports, 334u);
}

TEST_F(ColumnWrapper, FailuresCrossBothWaysAndStubsOfNothingSaySo) {
  // A throwing Java method leaves the out value empty.
  ExpectFailuresCrossBothWays({{"IColumn", StubOfNewFake<test::TFakeIColumn>(&IColumnToJava),
                                [&](jobject rec) {
                                  // The text starts non-empty on purpose: an out value that was
                                  // merely left alone would still read "kept", so the check for ""
                                  // shows that it was emptied although the call failed.
                                  BStr text("kept");
                                  const HRESULT hr = IColumnFromJava(env_, rec)->get_Caption(&text);
                                  EXPECT_EQ(text.str(), "");
                                  return hr;
                                },
                                "getCaption", "()Ljava/lang/String;"}},
                              "column gone", static_cast<HRESULT>(0x80070057));

  // A stub standing for no column: every native says which member it could not call.
  SweepStubsOfNothing({{"com.qvi.qvConfig.IColumn", {"IQvColumn", 328}}},
                      {{"IColumn.getItem", "calling abstract IQvColumn.Item"},
                       {"IColumn.setItem", "calling abstract IQvColumn.Item"},
                       {"IColumn.saveToFile", "calling abstract IQvColumn.SaveToFile"},
                       {"IColumn.getFormat", "calling abstract IQvColumn.format"},
                       {"IColumn.setFormat", "calling abstract IQvColumn.format"},
                       {"IColumn.getEditSortColumn", "calling abstract IQvColumn.EditSortColumn"},
                       {"IColumn.setNullDisplayValue", "calling abstract IQvColumn.NullDisplayValue"},
                       {"IColumn.getAll", "calling abstract IQvColumn.GetAll"},
                       {"IColumn.getHasWebBeforeEvents", "calling abstract IQvColumn.HasWebBeforeEvents"}});

  // A Java object of another class is no column; a grid stub standing for a row is no grid.
  ExpectFailure([&] { IColumnFromJava(env_, New("com/qvi/qvConfig/RecIGrid")); },
                "Java class must be subclass of com.qvi.qvConfig.IColumn");
  jobject rec = NewRec();
  const ComPtr<IQvColumn> column = IColumnFromJava(env_, rec);
  const ComPtr<test::TFakeIRow> row = MakeComObject<test::TFakeIRow>();
  // The Java class of this stub is right for getGrid, so the Java side has no objection. The
  // mismatch appears when the object behind the handle, a row, is asked for IQvGrid, which is why
  // the result is E_NOINTERFACE and not a complaint about the class.
  SetInterface(rec, StubWithHandle("com/qvi/qvConfig/IGrid", MakeComHandle(static_cast<IDispatch*>(row.Get()))));
  IQvGrid* grid = nullptr;
  EXPECT_EQ(column->get_Grid(&grid), E_NOINTERFACE);
  EXPECT_EQ(ErrorText(), "Interface not supported");
  EXPECT_EQ(grid, nullptr);
}

TEST_F(ColumnWrapper, InitIdsStopsAtTheFirstMethodTheClassLacks) {
  std::vector<bool> taken;
  // Both methods are missing, but the message names the earlier one alone. getTotalValue is entry
  // 269, so its index is 269 - 70 = 199: the flags must be set for indices 0 to 198 and clear from
  // 199 on, including the members after it that the class does have.
  EXPECT_EQ(InitIdsLacking(java_units::kIColumnUnit, {"getTotalValue", "getHasWebBeforeEvents"}, &taken),
            "Invalid signature IColumn.getTotalValue");
  ASSERT_EQ(taken.size(), 328u);
  for (std::size_t i = 0; i < taken.size(); ++i)
    EXPECT_EQ(taken[i], i < 199) << java_units::kIColumnUnit.members[i].java;

  // The getter of a put-before-get pair is looked up first.
  EXPECT_EQ(InitIdsLacking(java_units::kIColumnUnit, {"getNullDisplayValue", "setNullDisplayValue"}, &taken),
            "Invalid signature IColumn.getNullDisplayValue");
  EXPECT_EQ(InitIdsLacking(java_units::kIColumnUnit, {"getForceFieldEvents", "setForceFieldEvents"}, &taken),
            "Invalid signature IColumn.getForceFieldEvents");
}

// A column that notes what its out parameters held when it was called.
class TOutProbe : public test::TFakeIColumn {
public:
  HRESULT GetDefaultValue(Variant* p1, std::int32_t p2, VARIANT_BOOL* result) override {
    seen.push_back(p1->vt() == VT_EMPTY ? "empty" : "not empty");
    return test::TFakeIColumn::GetDefaultValue(p1, p2, result);
  }
  HRESULT GetAutoValue(Variant* p1, VARIANT_BOOL* result) override {
    seen.push_back(p1->vt() == VT_EMPTY ? "empty" : "not empty");
    return test::TFakeIColumn::GetAutoValue(p1, result);
  }
  HRESULT GetJson(std::int32_t p1, std::int32_t p2, BStr* p3) override {
    // The quotes make an empty text show as '' in the list, so it can be told from an entry that
    // is missing.
    seen.push_back("'" + p3->str() + "'");
    return test::TFakeIColumn::GetJson(p1, p2, p3);
  }
  HRESULT CurrentGetJson(std::int32_t p1, BStr* p2) override {
    seen.push_back("'" + p2->str() + "'");
    return test::TFakeIColumn::CurrentGetJson(p1, p2);
  }
  HRESULT GetJson2(std::int32_t p1, std::int32_t p2, std::int32_t p3, std::int32_t p4, std::int32_t p5, std::int32_t p6,
                   BStr* p7) override {
    seen.push_back("'" + p7->str() + "'");
    return test::TFakeIColumn::GetJson2(p1, p2, p3, p4, p5, p6, p7);
  }
  HRESULT CurrentGetJson2(std::int32_t p1, std::int32_t p2, std::int32_t p3, std::int32_t p4, std::int32_t p5,
                          BStr* p6) override {
    seen.push_back("'" + p6->str() + "'");
    return test::TFakeIColumn::CurrentGetJson2(p1, p2, p3, p4, p5, p6);
  }
  std::vector<std::string> seen;
};

TEST_F(ColumnWrapper, OutValuesStartEmptyAndTakeOnlyTheCalleesValue) {
  // COM to Java: what the caller passed never reaches Java, which sees an uninitialised value.
  jobject rec = NewRec();
  const ComPtr<IQvColumn> column = IColumnFromJava(env_, rec);
  SetObject(rec, "objectResult", StringToJava(env_, "default"));
  SetBool(rec, true);
  // The variant goes in holding a string so that two mistakes would show: the string turning up
  // among the recorded arguments, or remaining as the result.
  Variant value(BStr("caller's"));
  VARIANT_BOOL found = VARIANT_FALSE;
  EXPECT_EQ(column->GetDefaultValue(&value, 3, &found), S_OK);
  EXPECT_EQ(found, VARIANT_TRUE);
  ASSERT_EQ(value.vt(), VT_BSTR);
  EXPECT_EQ(std::string(value.bstrVal().view()), "default");
  value = Variant(BStr("caller's"));
  SetBool(rec, false);
  EXPECT_EQ(column->GetAutoValue(&value, &found), S_OK);
  EXPECT_EQ(found, VARIANT_FALSE);
  EXPECT_EQ(Calls(rec), "[getDefaultValue([COMVariant.UNINITIALIZED], 3), getAutoValue([COMVariant.UNINITIALIZED])]");
  // When Java throws, the out value stays empty.
  Throw(rec, "no default");
  value = Variant(BStr("caller's"));
  // The bool result is still set to false in the recorder, but the throw comes first: the call
  // reports E_UNEXPECTED and the caller's string is gone from the variant.
  EXPECT_EQ(column->GetDefaultValue(&value, 3, &found), E_UNEXPECTED);
  EXPECT_EQ(value.vt(), VT_EMPTY);
  // The column is used again for the JSON forms below, which expect S_OK.
  Throw(rec, nullptr);

  // Java to COM: element 0 is not passed on and receives the COM value, only after success.
  const ComPtr<TOutProbe> probe = MakeComObject<TOutProbe>();
  probe->variant_result = Variant(42);
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0). Java must still receive exactly
  // JNI_TRUE, so the value has to be tested against zero and not passed on or compared with
  // VARIANT_TRUE.
  probe->bool_result = 7;
  jobject stub = IColumnToJava(env_, probe.Get(), false);
  // The array's only element starts as "held". The probe noting "empty" then proves that this
  // string was not handed to COM, and the 42 read back proves that the element was replaced.
  jobjectArray box = env_->NewObjectArray(1, env_->FindClass("java/lang/Object"), StringToJava(env_, "held"));
  const jboolean answer =
      Checked(env_->CallBooleanMethod(stub, Method(stub, "getDefaultValue", "([Ljava/lang/Object;I)Z"), box, 3));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(answer, JNI_TRUE);
  EXPECT_EQ(probe->seen, std::vector<std::string>{"empty"});
  EXPECT_EQ(probe->calls, std::vector<std::string>{"GetDefaultValue(out, 3)"});
  Variant element;
  VariantFromJava(env_, element, env_->GetObjectArrayElement(box, 0));
  EXPECT_EQ(element.vt(), VT_I4);
  EXPECT_EQ(element.lVal(), 42);
  // The failing half: the box is filled again, the member fails, and "held" must survive. This
  // differs from the COM to Java direction above, where a failed call empties the out value.
  probe->fail = E_ACCESSDENIED;
  env_->SetObjectArrayElement(box, 0, StringToJava(env_, "held"));
  Checked(env_->CallBooleanMethod(stub, Method(stub, "getAutoValue", "([Ljava/lang/Object;)Z"), box));
  EXPECT_EQ(TakeJavaFailure(), "fake failure");
  EXPECT_EQ(Text(env_->GetObjectArrayElement(box, 0)), "held");
  probe->fail = S_OK;

  // The four JSON forms, both ways.
  struct Json {
    const char* method;
    const char* signature;
    std::function<HRESULT(BStr*)> com;
  };
  const Json forms[] = {
      {"getJson", "(II[Ljava/lang/String;)V", [&](BStr* out) { return column->GetJson(1, 2, out); }},
      {"currentGetJson", "(I[Ljava/lang/String;)V", [&](BStr* out) { return column->CurrentGetJson(1, out); }},
      {"getJson2", "(IIIIII[Ljava/lang/String;)V", [&](BStr* out) { return column->GetJson2(1, 2, 3, 4, 5, 6, out); }},
      {"currentGetJson2", "(IIIII[Ljava/lang/String;)V",
       [&](BStr* out) { return column->CurrentGetJson2(1, 2, 3, 4, 5, out); }},
  };
  jclass string_class = env_->FindClass("java/lang/String");
  for (const Json& form : forms) {
    SCOPED_TRACE(form.method);
    // COM to Java: the caller's text never reaches Java; Java's text comes back, null as empty.
    for (const char* from_java : {"{\"a\":1}", static_cast<const char*>(nullptr)}) {
      // A null text result from Java is a valid answer and must arrive as an empty BStr, with
      // S_OK.
      SetObject(rec, "textResult", from_java ? StringToJava(env_, from_java) : nullptr);
      BStr json("caller's");
      EXPECT_EQ(form.com(&json), S_OK);
      EXPECT_EQ(json.str(), from_java ? from_java : "");
    }
    EXPECT_EQ(Calls(rec).find("caller's"), std::string::npos);

    // Java to COM: COM is handed an empty text whatever element 0 holds; an untouched out text
    // gives the empty string, not null and not what element 0 held.
    for (const char* from_com : {"[1,2]", ""}) {
      probe->seen.clear();
      probe->text_result = BStr(from_com);
      jobjectArray texts = env_->NewObjectArray(1, string_class, StringToJava(env_, "held"));
      jvalue args[7] = {};
      const int ints =
          static_cast<int>(std::strlen(form.signature)) - static_cast<int>(std::strlen("([Ljava/lang/String;)V"));
      for (int i = 0; i < ints; ++i) args[i].i = i + 1;
      args[ints].l = texts;
      env_->CallVoidMethodA(stub, Method(stub, form.method, form.signature), args);
      EXPECT_EQ(TakeJavaFailure(), "");
      EXPECT_EQ(probe->seen, std::vector<std::string>{"''"});
      // For the empty case Text tells the two outcomes apart: a null element would read "(null)"
      // and an untouched one "held".
      EXPECT_EQ(Text(env_->GetObjectArrayElement(texts, 0)), from_com);
    }
  }
}

TEST_F(ColumnWrapper, GetAllCarriesItsFourteenBoxesBothWays) {
  // The kinds of the fourteen boxes, in order: true for a VARIANT_BOOL.
  constexpr std::array<bool, 14> kFlag = {false, false, true,  true, true,  true,  false,
                                          false, false, false, true, false, false, false};

  // COM to Java: Java sees the caller's values, and its values come back; when Java throws, the
  // caller keeps its own.
  jobject rec = NewRec();
  const ComPtr<IQvColumn> column = IColumnFromJava(env_, rec);
  for (const bool current : {false, true}) {
    for (const bool throws : {false, true}) {
      SCOPED_TRACE(std::string(current ? "CurrentGetAll" : "GetAll") + (throws ? ", Java throws" : ""));
      std::array<std::int32_t, 14> ints{};
      std::array<VARIANT_BOOL, 14> flags{};
      // Both arrays are filled for all fourteen positions, and the call picks the one that fits
      // the kind. An int box k holds k + 1 and a flag box is true when k is odd, so neighbouring
      // boxes differ and a swap of two shows in the recorded call.
      for (std::size_t i = 0; i < 14; ++i) {
        ints[i] = static_cast<std::int32_t>(i + 1);
        flags[i] = i % 2 ? VARIANT_TRUE : VARIANT_FALSE;
      }
      SetInt(rec, 99);
      SetBool(rec, true);
      Throw(rec, throws ? "no values" : nullptr);
      // The recorder is shared by the four rounds and its list grows with each call. Emptying the
      // list here lets the round compare it with the text of a single call.
      env_->CallVoidMethod(
          env_->GetObjectField(rec, env_->GetFieldID(env_->GetObjectClass(rec), "calls", "Ljava/util/List;")),
          env_->GetMethodID(env_->FindClass("java/util/List"), "clear", "()V"));
      Checked();
      const auto i = [&](std::size_t k) { return &ints[k]; };
      const auto b = [&](std::size_t k) { return &flags[k]; };
      const HRESULT hr = current ? column->CurrentGetAll(i(0), i(1), b(2), b(3), b(4), b(5), i(6), i(7), i(8), i(9),
                                                         b(10), i(11), i(12), i(13))
                                 : column->GetAll(5, i(0), i(1), b(2), b(3), b(4), b(5), i(6), i(7), i(8), i(9), b(10),
                                                  i(11), i(12), i(13));
      EXPECT_EQ(hr, throws ? E_UNEXPECTED : S_OK);
      // Builds the text that Java should have noted. For GetAll it starts "[getAll(5, [1], [2],
      // [false], [true], [false], [true], [7]": box 2 is a flag at an even position and so false,
      // while box 6 is an int and shows 6 + 1.
      std::string seen = current ? "[currentGetAll(" : "[getAll(5, ";
      for (std::size_t k = 0; k < 14; ++k)
        seen += (k ? ", [" : "[") + (kFlag[k] ? std::string(k % 2 ? "true" : "false") : std::to_string(k + 1)) + "]";
      EXPECT_EQ(Calls(rec), seen + ")]");
      for (std::size_t k = 0; k < 14; ++k) {
        SCOPED_TRACE(k);
        if (kFlag[k]) {
          // Java answers true for every flag, so the boxes at even positions (2, 4 and 10) are the
          // ones that change on success. Boxes 3 and 5 were true already and read the same either
          // way.
          EXPECT_EQ(flags[k], throws ? (k % 2 ? VARIANT_TRUE : VARIANT_FALSE) : VARIANT_TRUE);
        } else {
          EXPECT_EQ(ints[k], throws ? static_cast<std::int32_t>(k + 1) : 99);
        }
      }
    }
  }
  Throw(rec, nullptr);

  // Java to COM: COM reads element 0 of each array; after success each holds COM's value (a
  // nonzero VARIANT_BOOL as true); after a failure, a stub of nothing, or a refused box, every
  // array keeps what it held.
  const ComPtr<test::TFakeIColumn> fake = MakeComObject<test::TFakeIColumn>();
  // -8 is none of the starting values 1 to 14, and 5 is a nonzero flag other than VARIANT_TRUE, so
  // a box that was skipped or converted wrongly stands out.
  fake->long_result = -8;
  fake->bool_result = 5;
  jobject stub = IColumnToJava(env_, fake.Get(), false);
  jobject nothing = Empty("com/qvi/qvConfig/IColumn");
  jmethodID get_all = Method(stub, "getAll", "(I[I[I[Z[Z[Z[Z[I[I[I[I[Z[I[I[I)V");
  struct Case {
    const char* name;
    jobject target;
    HRESULT fail;
    // The position counts the fourteen boxes from 0. The row number takes argument 0, so box 9 is
    // argument 10.
    int bad_box;  // -1: none; else the box passed null
    bool empty_box;
    const char* failure;
  };
  const Case cases[] = {
      {"success", stub, S_OK, -1, false, ""},
      {"the member fails", stub, E_ACCESSDENIED, -1, false, "fake failure"},
      {"a stub of nothing", nothing, S_OK, -1, false, "calling abstract IQvColumn.GetAll"},
      {"a null box", stub, S_OK, 9, false, "The by-reference array is null"},
      {"an empty box", stub, S_OK, 4, true, "The by-reference array holds no element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake->fail = c.fail;
    fake->calls.clear();
    // The boxes are kept in two lists in order of position, apart from the argument array. They
    // can therefore still be read after one argument has been replaced by a refused box.
    std::vector<jintArray> int_boxes;
    std::vector<jbooleanArray> flag_boxes;
    jvalue args[15] = {};
    args[0].i = 5;
    for (std::size_t k = 0; k < 14; ++k) {
      if (kFlag[k]) {
        jbooleanArray a = env_->NewBooleanArray(1);
        const jboolean v = k % 2 ? JNI_TRUE : JNI_FALSE;
        env_->SetBooleanArrayRegion(a, 0, 1, &v);
        flag_boxes.push_back(a);
        args[k + 1].l = a;
      } else {
        jintArray a = env_->NewIntArray(1);
        const jint v = static_cast<jint>(k + 1);
        env_->SetIntArrayRegion(a, 0, 1, &v);
        int_boxes.push_back(a);
        args[k + 1].l = a;
      }
    }
    // The replacement for an empty box is a boolean array, so a case with empty_box set must name
    // a flag position, as 4 does. A null fits either kind. The original array stays in its list
    // but is no longer passed, so the other thirteen are what show that nothing was written.
    if (c.bad_box >= 0) args[c.bad_box + 1].l = c.empty_box ? env_->NewBooleanArray(0) : nullptr;
    env_->CallVoidMethodA(c.target, get_all, args);
    HRESULT hr = S_OK;
    EXPECT_EQ(TakeJavaFailure(&hr), c.failure);
    const bool done = std::string(c.failure).empty();
    if (done) {
      EXPECT_EQ(fake->calls, std::vector<std::string>{"GetAll(5, 1, 2, false, true, false, true, 7, 8, 9, 10, "
                                                      "false, 12, 13, 14)"});
    } else {
      // A refused box or a stub of nothing stops before COM.
      EXPECT_EQ(fake->calls.size(), c.fail != S_OK ? 1u : 0u);
      if (c.bad_box >= 0) {
        EXPECT_EQ(hr, c.empty_box ? E_FAIL : E_POINTER);
      }
    }
    std::vector<jint> expected_ints;
    std::vector<bool> expected_flags;
    for (std::size_t k = 0; k < 14; ++k) {
      if (kFlag[k])
        expected_flags.push_back(done ? true : k % 2 == 1);
      else
        expected_ints.push_back(done ? -8 : static_cast<jint>(k + 1));
    }
    EXPECT_EQ(Ints(int_boxes), expected_ints);
    EXPECT_EQ(Bools(flag_boxes), expected_flags);
  }
  fake->fail = S_OK;
}

TEST_F(ColumnWrapper, WriteLookupDataTakesAStreamAndFourBoxes) {
  ComPtr<IStream> memory;
  ASSERT_EQ(CreateMemoryStream({}, memory.Put()), S_OK);

  // COM to Java: a stream reaches Java as a stub of it, nil as null; the boxes both ways, kept
  // when Java throws.
  jobject rec = NewRec();
  const ComPtr<IQvColumn> column = IColumnFromJava(env_, rec);
  SetInt(rec, 40);
  SetBool(rec, false);
  // The first int and the third value differ from what Java will write (40 and false), so a
  // missing copy back would show in them.
  std::int32_t first = 1, second = 2;
  VARIANT_BOOL third = VARIANT_TRUE, fourth = VARIANT_FALSE;
  EXPECT_EQ(column->WriteLookupData(7, memory.Get(), BStr("Code"), 3, 4, 5, &first, &second, &third, &fourth), S_OK);
  // The second call takes the variables as the first one left them, hence [40], [40], [false],
  // [false] in its recorded arguments.
  EXPECT_EQ(column->WriteLookupData(7, nullptr, BStr("Code"), 3, 4, 5, &first, &second, &third, &fourth), S_OK);
  EXPECT_EQ(Calls(rec),
            "[writeLookupData(7, IStream, 'Code', 3, 4, 5, [1], [2], [true], [false]), "
            "writeLookupData(7, null, 'Code', 3, 4, 5, [40], [40], [false], [false])]");
  EXPECT_EQ(std::vector<std::int32_t>({first, second}), std::vector<std::int32_t>({40, 40}));
  EXPECT_EQ(std::vector<VARIANT_BOOL>({third, fourth}), std::vector<VARIANT_BOOL>({VARIANT_FALSE, VARIANT_FALSE}));
  // The successful calls left these two equal to Java's results. They are set apart again,
  // otherwise a write made in spite of the throw could not be seen.
  first = 1;
  third = VARIANT_TRUE;
  Throw(rec, "no lookup");
  EXPECT_EQ(column->WriteLookupData(7, memory.Get(), BStr("Code"), 3, 4, 5, &first, &second, &third, &fourth),
            E_UNEXPECTED);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(third, VARIANT_TRUE);

  // Java to COM: a stub of a COM stream gives that stream, a Java stream a wrapper of it, null nil.
  class TLookupColumn : public test::TFakeIColumn {
  public:
    HRESULT WriteLookupData(std::int32_t p1, IUnknown* p2, const BStr& p3, std::int32_t p4, std::int32_t p5,
                            std::int32_t p6, std::int32_t* p7, std::int32_t* p8, VARIANT_BOOL* p9,
                            VARIANT_BOOL* p10) override {
      stream = ComPtr<IUnknown>(p2);
      return test::TFakeIColumn::WriteLookupData(p1, p2, p3, p4, p5, p6, p7, p8, p9, p10);
    }
    ComPtr<IUnknown> stream;
  };
  const ComPtr<TLookupColumn> fake = MakeComObject<TLookupColumn>();
  fake->long_result = 12;
  fake->bool_result = VARIANT_TRUE;
  jobject stub = IColumnToJava(env_, fake.Get(), false);
  jmethodID write = Method(stub, "writeLookupData", "(ILcom/qvi/jni/IStream;Ljava/lang/String;III[I[I[Z[Z)V");
  jobject java_stream = New("com/qvi/jnitest/JavaStream");
  struct Case {
    const char* name;
    jobject stream;
  };
  for (const Case& c : {Case{"a stream stub", IStreamToJava(env_, memory.Get())}, Case{"a Java stream", java_stream},
                        Case{"null", nullptr}}) {
    SCOPED_TRACE(c.name);
    // Without this the null case could find the stream of the case before it.
    fake->stream = nullptr;
    fake->calls.clear();
    jintArray a = env_->NewIntArray(1), b = env_->NewIntArray(1);
    jbooleanArray x = env_->NewBooleanArray(1), y = env_->NewBooleanArray(1);
    // One box is given a value and the others keep the zeros of a new Java array, so the recorded
    // call must end in 3, 0, false, false. That shows the boxes are read on the way in as well as
    // written.
    const jint three = 3;
    env_->SetIntArrayRegion(a, 0, 1, &three);
    env_->CallVoidMethod(stub, write, 7, c.stream, StringToJava(env_, "Code"), 1, 2, 3, a, b, x, y);
    EXPECT_EQ(TakeJavaFailure(), "");
    EXPECT_EQ(fake->calls,
              std::vector<std::string>{std::string("WriteLookupData(7, ") + (c.stream ? "object" : "null") +
                                       ", Code, 1, 2, 3, 3, 0, false, false)"});
    EXPECT_EQ(Ints({a, b}), (std::vector<jint>{12, 12}));
    EXPECT_EQ(Bools({x, y}), (std::vector<bool>{true, true}));
    if (!c.stream) {
      EXPECT_FALSE(fake->stream);
    } else if (c.stream == java_stream) {
      ASSERT_TRUE(fake->stream);
      // The identity must differ from the memory stream's, and the object must also answer to
      // IStream, since the COM side will use it as one.
      EXPECT_NE(IdentityOf(fake->stream.Get()).Get(), IdentityOf(memory.Get()).Get());
      ComPtr<IStream> as_stream;
      EXPECT_EQ(fake->stream->QueryInterface(IStream::kIID, as_stream.PutVoid()), S_OK);
    } else {
      EXPECT_EQ(IdentityOf(fake->stream.Get()).Get(), IdentityOf(memory.Get()).Get());
    }
  }
}

TEST_F(ColumnWrapper, ObjectResultsAreTheirOwnObjectsNilOrWrappersThatOutliveJavasReferences) {
  jobject rec = NewRec();
  const ComPtr<IQvColumn> column = IColumnFromJava(env_, rec);
  struct Dispatch {
    const char* name;
    std::function<HRESULT(IDispatch**)> get;
  };
  const Dispatch members[] = {
      {"InternalControl", [&](IDispatch** out) { return column->get_InternalControl(out); }},
      {"DetailLabel", [&](IDispatch** out) { return column->get_DetailLabel(out); }},
      {"OleInterface", [&](IDispatch** out) { return column->get_OleInterface(out); }},
  };
  const ComPtr<test::TFakeIGrid> grid = MakeComObject<test::TFakeIGrid>();
  for (const Dispatch& member : members) {
    SCOPED_TRACE(member.name);
    // Null gives nil; a stub its own object's IDispatch.
    SetInterface(rec, nullptr);
    // Starts as a non-null dummy, so the check for null proves that the getter wrote its out
    // value.
    IDispatch* got = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(member.get(&got), S_OK);
    EXPECT_EQ(got, nullptr);
    SetInterface(rec, DispatchToJava(env_, static_cast<IDispatch*>(grid.Get()), true));
    EXPECT_EQ(member.get(&got), S_OK);
    ASSERT_TRUE(got);
    // Compares COM identities and not the pointers as they are, because two interfaces of one
    // object may have different addresses.
    EXPECT_EQ(IdentityOf(got).Get(), IdentityOf(static_cast<IDispatch*>(grid.Get())).Get());
    // The getter hands a reference to its caller, and a raw pointer will not give it back by
    // itself.
    got->Release();

    // A Java object gives a wrapper the COM caller keeps: it still holds its Java object after
    // Java let go of it and the collector ran, while a weak wrapper of another one loses its own.
    ComPtr<IDispatch> kept;
    ComPtr<TJavaWrapper> weak;
    {
      jobject object = Empty("com/qvi/jni/COMIDispatch");
      jobject other = Empty("com/qvi/jni/COMIDispatch");
      SetInterface(rec, object);
      EXPECT_EQ(member.get(kept.Put()), S_OK);
      weak = TJavaWrapper::CreateStdOle(IDispatch::kIID, other, env_);
      // The recorder's field and the two local references are what the test itself holds on the
      // objects. Leaving the C++ block does not end a JNI local reference, so they are deleted
      // explicitly. If one were left, its object could not be collected and the check below would
      // prove nothing.
      SetInterface(rec, nullptr);
      env_->DeleteLocalRef(object);
      env_->DeleteLocalRef(other);
    }
    ASSERT_TRUE(kept);
    ComPtr<IJavaWrapper> kept_wrapper, weak_wrapper;
    ASSERT_EQ(kept->QueryInterface(IJavaWrapper::kIID, kept_wrapper.PutVoid()), S_OK);
    ASSERT_EQ(weak->QueryInterface(IJavaWrapper::kIID, weak_wrapper.PutVoid()), S_OK);
    VARIANT_BOOL weak_has = VARIANT_TRUE;
    // A single run of the collector is not certain to take a given object, so it is run up to 50
    // times, until the weak wrapper has lost its object. That wrapper is the control: once it is
    // empty, an object nobody held has been collected, and the kept wrapper still having its own
    // means that it holds it strongly.
    for (int i = 0; i < 50 && weak_has; ++i) {
      CollectGarbage();
      EXPECT_EQ(weak_wrapper->HasJavaObject(env_, &weak_has), S_OK);
    }
    EXPECT_EQ(weak_has, VARIANT_FALSE);
    // Starts as false, so the true expected below has to come from the wrapper.
    VARIANT_BOOL kept_has = VARIANT_FALSE;
    EXPECT_EQ(kept_wrapper->HasJavaObject(env_, &kept_has), S_OK);
    EXPECT_EQ(kept_has, VARIANT_TRUE);
  }

  // The grid: a stub gives the grid's own IQvGrid, null nil.
  SetInterface(rec, IGridToJava(env_, grid.Get(), false));
  IQvGrid* got_grid = nullptr;
  EXPECT_EQ(column->get_Grid(&got_grid), S_OK);
  EXPECT_EQ(IdentityOf(got_grid).Get(), IdentityOf(static_cast<IDispatch*>(grid.Get())).Get());
  got_grid->Release();
  SetInterface(rec, nullptr);
  EXPECT_EQ(column->get_Grid(&got_grid), S_OK);
  EXPECT_EQ(got_grid, nullptr);

  // The data sets, both ways: a stub gives the data set's own IQvDataSet, a Java data set a new
  // wrapper on every call; a COM result that wraps a Java data set reaches Java as that object.
  const ComPtr<test::TFakeIDataSet> data_set = MakeComObject<test::TFakeIDataSet>();
  jobject java_set = New("com/qvi/qvConfig/RecIDataSet");
  const ComPtr<test::TFakeIColumn> fake = MakeComObject<test::TFakeIColumn>();
  const ComPtr<IQvDataSet> wrapped = IDataSetFromJava(env_, java_set);
  // The fake now answers with a COM object that is itself a wrapper of the Java data set, which
  // sets up the round trip at the end of the loop.
  fake->object_result = ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IDispatch*>(wrapped.Get())));
  jobject stub = IColumnToJava(env_, fake.Get(), false);
  struct Sets {
    const char* method;
    std::function<HRESULT(IQvDataSet**)> get;
  };
  for (const Sets& s :
       {Sets{"getDataset", [&](IQvDataSet** out) { return column->get_Dataset(out); }},
        Sets{"getEditControlDataset", [&](IQvDataSet** out) { return column->get_EditControlDataset(out); }}}) {
    SCOPED_TRACE(s.method);
    SetInterface(rec, IDataSetToJava(env_, data_set.Get(), false));
    ComPtr<IQvDataSet> got;
    EXPECT_EQ(s.get(got.Put()), S_OK);
    EXPECT_EQ(IdentityOf(got.Get()).Get(), IdentityOf(static_cast<IDispatch*>(data_set.Get())).Get());
    SetInterface(rec, java_set);
    ComPtr<IQvDataSet> once, twice;
    EXPECT_EQ(s.get(once.Put()), S_OK);
    EXPECT_EQ(s.get(twice.Put()), S_OK);
    ASSERT_TRUE(once && twice);
    // Two calls give two COM objects for one Java data set, so a caller cannot use COM identity to
    // tell whether it is the same data set. Turning a wrapper back, as the next check does, leads
    // to the one Java object.
    EXPECT_NE(IdentityOf(once.Get()).Get(), IdentityOf(twice.Get()).Get());
    EXPECT_TRUE(env_->IsSameObject(IDataSetToJava(env_, once.Get(), false), java_set));

    jobject from_com = Checked(env_->CallObjectMethod(stub, Method(stub, s.method, "()Lcom/qvi/qvConfig/IDataSet;")));
    EXPECT_EQ(TakeJavaFailure(), "");
    // Java gets its own object back and not a stub around the wrapper, so its identity survives
    // the trip through COM.
    EXPECT_TRUE(env_->IsSameObject(from_com, java_set));
  }
}

TEST_F(ColumnWrapper, FileMembersPassTheirNamesAsTheyAreAndKeepThemOutOfErrors) {
  const ComPtr<test::TFakeIColumn> fake = MakeComObject<test::TFakeIColumn>();
  jobject stub = IColumnToJava(env_, fake.Get(), false);
  // Contains parent folders, a directory and a space, so that any tidying, resolving or quoting of
  // the name would change the recorded text.
  const char* const path = "../../private/ledger 2026.pdf";
  struct File {
    const char* method;
    const char* signature;
    const char* recorded;
  };
  for (const File& f : {File{"saveToFile", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/String;", "SaveToFile"},
                        File{"loadFromFile", "(Ljava/lang/Object;Ljava/lang/Object;)V", "LoadFromFile"},
                        File{"compareToFile", "(Ljava/lang/Object;Ljava/lang/Object;)Z", "CompareToFile"}}) {
    SCOPED_TRACE(f.method);
    for (const HRESULT fail : {S_OK, E_ACCESSDENIED}) {
      fake->fail = fail;
      fake->calls.clear();
      jvalue args[2];
      args[0].l = StringToJava(env_, "row 1");
      args[1].l = StringToJava(env_, path);
      jmethodID id = Method(stub, f.method, f.signature);
      // JNI has a separate call function for each kind of return type, and the character after the
      // closing parenthesis names it: V for loadFromFile, Z for compareToFile, and L for the
      // string that saveToFile returns, which falls to the default.
      switch (*(std::strchr(f.signature, ')') + 1)) {
        case 'V': env_->CallVoidMethodA(stub, id, args); break;
        case 'Z': env_->CallBooleanMethodA(stub, id, args); break;
        default: env_->CallObjectMethodA(stub, id, args); break;
      }
      const std::string failure = TakeJavaFailure();
      EXPECT_EQ(failure, fail == S_OK ? "" : "fake failure");
      // Matters in the failing round: the member received the full path, as the recorded call
      // shows, yet no part of the file's name may appear in the Java exception text.
      EXPECT_EQ(failure.find("ledger"), std::string::npos);
      EXPECT_EQ(fake->calls, std::vector<std::string>{std::string(f.recorded) + "('row 1', '" + path + "')"});
    }
  }
  fake->fail = S_OK;

  // COM to Java: the names reach the Java column unchanged.
  jobject rec = NewRec();
  const ComPtr<IQvColumn> column = IColumnFromJava(env_, rec);
  VARIANT_BOOL same = VARIANT_FALSE;
  // The first argument is a number and the second a string, so the recorded text also shows that
  // each variant keeps its own type on the way to Java.
  EXPECT_EQ(column->CompareToFile(Variant(1), Variant(BStr(path)), &same), S_OK);
  EXPECT_EQ(Calls(rec), std::string("[compareToFile(1, '") + path + "')]");
}

}  // namespace
}  // namespace qv
