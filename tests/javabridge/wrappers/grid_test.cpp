// The grid unit against the real VM: every slot of a grid wrapper (the automation object's, the
// component's and the grid's 376) and every grid native lands on its member; the entries the
// grid is known by; the byte state; failures both ways.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "tests/javabridge/wrappers/qvconfig_test_fakes.h"
#include "tests/javabridge/wrappers/unit_test_fixture.h"

namespace qv {
namespace {

using qvconfig::IQvComponent;
using qvconfig::IQvGrid;

class GridWrapper : public test::TJavaUnitTest {
protected:
  // What a com.qvi.jnitest.BoxGrid was handed since the last time asked.
  std::string Seen(jobject box_grid) {
    // The list is turned into text before it is cleared, and the text is a Java string of its own,
    // so the clearing can't change it. The result has the form a Java list prints, such as "[a,
    // b]", which the expectations below spell out in full.
    jobject list =
        env_->GetObjectField(box_grid, env_->GetFieldID(env_->GetObjectClass(box_grid), "seen", "Ljava/util/List;"));
    auto text = static_cast<jstring>(Checked(env_->CallObjectMethod(
        list, env_->GetMethodID(env_->FindClass("java/lang/Object"), "toString", "()Ljava/lang/String;"))));
    // CallVoidMethod gives no value that could be passed to Checked, so the comma runs Checked()
    // as a second step.
    env_->CallVoidMethod(list, env_->GetMethodID(env_->FindClass("java/util/List"), "clear", "()V")), Checked();
    return test::JavaText(env_, text);
  }
};

TEST_F(GridWrapper, EverySlotAndNativeLandsOnItsMember) {
  jobject rec = New("com/qvi/qvConfig/RecIGrid");
  const ComPtr<IQvGrid> grid = IGridFromJava(env_, rec);
  ASSERT_TRUE(grid);
  // The three sweeps run in the order of the units in the loop below. Methods(rec) is compared as
  // an ordered list, so swapping two sweeps would fail the test even with the right members
  // called.
  EXPECT_EQ(test::SweepIAutoObject(grid.Get()).size(), 10u);
  EXPECT_EQ(test::SweepIComponent(grid.Get()).size(), 53u);
  EXPECT_EQ(test::SweepIGrid(grid.Get()).size(), 376u);
  std::vector<std::string> expected;
  for (const java_units::TJavaUnit* unit :
       {&java_units::kIAutoObjectUnit, &java_units::kIComponentUnit, &java_units::kIGridUnit})
    for (const std::string& name : JavaNames(*unit))
      if (name != "aggregate") expected.push_back(name);  // crosses in neither direction
  EXPECT_EQ(Methods(rec), expected);

  // The entries the grid is known by.
  const java_units::TJavaUnit& unit = java_units::kIGridUnit;
  // The numbers are entries in the wrapper's whole function table, while unit.members holds the
  // grid's own part, which begins at entry 70. Entry 142 is therefore members[72], and entry 445
  // is members[375], the last of the 376.
  for (const auto& [entry, method] : std::vector<std::pair<int, const char*>>{{70, "getItem"},
                                                                              {93, "getIndexedColumn"},
                                                                              {142, "getState"},
                                                                              {205, "setPseudoFontID"},
                                                                              {445, "setClientRefresh"}})
    EXPECT_STREQ(unit.members[entry - 70].java, method) << entry;
  // Entry 142 by number: the byte state, its eight bits unchanged.
  jobject second = New("com/qvi/qvConfig/RecIGrid");
  const ComPtr<IQvGrid> by_entry = IGridFromJava(env_, second);
  // A Java byte is signed, so 200 is stored there as -56. The caller must still read 200, which
  // shows that the value is neither clipped nor refused on its way through.
  SetByte(second, "byteResult", static_cast<jbyte>(200));
  // A COM interface pointer points at the pointer to its function table. Reading the table
  // directly tests the position of the entry, which a call by name would not; the object then has
  // to be passed by hand as the first argument.
  void** slots = *reinterpret_cast<void***>(by_entry.Get());
  std::uint8_t state = 0;
  EXPECT_EQ(reinterpret_cast<HRESULT (*)(void*, std::uint8_t*)>(slots[142])(by_entry.Get(), &state), S_OK);
  EXPECT_EQ(state, 200);
  EXPECT_EQ(Calls(second), "[getState()]");

  // Java to COM: every grid native calls its own member.
  const ComPtr<test::TFakeIGrid> fake = MakeComObject<test::TFakeIGrid>();
  jobject stub = IGridToJava(env_, fake.Get(), false);
  jclass sweep = env_->FindClass("com/qvi/jnitest/Sweep");
  ASSERT_NE(sweep, nullptr);
  const jint called = Checked(
      env_->CallStaticIntMethod(sweep, env_->GetStaticMethodID(sweep, "callAll", "(Ljava/lang/Object;)I"), stub));
  EXPECT_EQ(called, 376);
  // Sets are compared because the order in which Sweep makes its calls doesn't matter here. A set
  // hides a member reached twice, so the count of 376 above is checked separately. The fake logs
  // calls such as "AddFindKeys(null, NAME, ...)", and the part before the bracket is the COM name.
  std::set<std::string> reached, members;
  for (const std::string& call : fake->calls) reached.insert(call.substr(0, call.find('(')));
  for (std::size_t i = 0; i < unit.member_count; ++i) members.insert(unit.members[i].com);
  EXPECT_EQ(reached, members);

  // A component: its wrapper gives its own Java object as IQvComponent too.
  ComPtr<IQvComponent> component;
  ASSERT_EQ(grid->QueryInterface(IQvComponent::kIID, component.PutVoid()), S_OK);
  // Two JNI references to one object may have different values, so IsSameObject does the
  // comparison. The way back must give rec itself and not a new stub around its wrapper.
  EXPECT_TRUE(env_->IsSameObject(IComponentToJava(env_, component.Get(), false), rec));
}

TEST_F(GridWrapper, FailuresCrossBothWaysAndStubsStandingForNothingSaySo) {
  jobject rec = New("com/qvi/qvConfig/RecIGrid");
  const ComPtr<IQvGrid> grid = IGridFromJava(env_, rec);
  // Once throwText is set, the Java object throws with that text. The COM caller gets E_UNEXPECTED
  // as the result, and the message travels separately, through ErrorText.
  SetObject(rec, "throwText", "Ljava/lang/String;", StringToJava(env_, "grid gone"));
  std::int32_t count = 4;
  EXPECT_EQ(grid->get_RecordCount(&count), E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "grid gone");

  const ComPtr<test::TFakeIGrid> fake = MakeComObject<test::TFakeIGrid>();
  fake->fail = static_cast<HRESULT>(0x80070057);
  jobject stub = IGridToJava(env_, fake.Get(), false);
  // The number returned is dropped, since a failed call has none to give. What counts is the
  // failure that TakeJavaFailure then hands over, with both the fake's text and its exact code.
  Checked(env_->CallIntMethod(stub, Method(stub, "getRecordCount", "()I")));
  HRESULT hr = 0;
  EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80070057));

  // This stub has no COM object behind it. The failure names the interface and the member by its
  // COM name, so the Java method getRecordCount is reported as the property RecordCount.
  jobject empty = Stub("com/qvi/qvConfig/IGrid");
  env_->CallVoidMethod(empty, Method(empty, "clearRecord", "(Ljava/lang/Object;)V"), nullptr), Checked();
  EXPECT_EQ(TakeJavaFailure(), "calling abstract IQvGrid.clearRecord");
  Checked(env_->CallIntMethod(empty, Method(empty, "getRecordCount", "()I")));
  EXPECT_EQ(TakeJavaFailure(), "calling abstract IQvGrid.RecordCount");

  const ComPtr<test::TFakeIGrid> gone = MakeComObject<test::TFakeIGrid>();
  jobject gone_stub = IGridToJava(env_, gone.Get(), false);
  // The handle is released here by hand while the stub still holds its number, so the next call
  // comes through a handle that no longer stands for anything. It must end in a failure without
  // reaching the fake, whose call list stays empty.
  ReleaseComHandle(IntfOf(gone_stub));
  Checked(env_->CallIntMethod(gone_stub, Method(gone_stub, "getRecordCount", "()I")));
  // hr still holds 0x80070057 from the earlier failure, so the check below passes only if a new
  // code is written to it.
  TakeJavaFailure(&hr);
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80070006));
  EXPECT_TRUE(gone->calls.empty());
  // The stub's handle is already released, so its number is set to zero to keep anything later
  // from using it again.
  SetInt(gone_stub, "intf", 0);
}

// An object that is a font only by its IID, as the grid's font values are asked for.
class TFontLike : public TComObject<IUnknown> {
protected:
  HRESULT QueryOtherInterface(REFIID iid, void** object) override {
    if (!(iid == MakeGuid("{BEF6E002-A874-101A-8BBA-00AA00300CAB}"))) return E_NOINTERFACE;
    *object = static_cast<IUnknown*>(this);
    // The pointer handed out carries a reference that the caller must release. Without this AddRef
    // that release would take away a reference belonging to someone else.
    AddRef();
    return S_OK;
  }
};

TEST_F(GridWrapper, FontsAreFontsOrNilAndOutTextsStartEmpty) {
  jobject rec = New("com/qvi/qvConfig/RecIGrid");
  const ComPtr<IQvGrid> grid = IGridFromJava(env_, rec);
  const ComPtr<TFontLike> font = MakeComObject<TFontLike>();
  const ComPtr<test::TFakeIRow> not_a_font = MakeComObject<test::TFakeIRow>();
  struct Case {
    const char* name;
    jobject answer;
    bool font;
    HRESULT answered;
  };
  // A null result has two meanings here. A COM object that doesn't answer to the font IID is an
  // error, while a plain Java object or null counts as having no font and succeeds.
  const Case cases[] = {
      {"a stub of a font gives the font", UnknownToJava(env_, font.Get(), true), true, S_OK},
      {"a stub of another object is refused", UnknownToJava(env_, static_cast<IUnknown*>(not_a_font.Get()), true),
       false, E_NOINTERFACE},
      {"a Java object gives nil", Stub("com/qvi/jni/COMIUnknown"), false, S_OK},
      {"null gives nil", nullptr, false, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetObject(rec, "interfaceResult", "Ljava/lang/Object;", c.answer);
    IUnknown* got = nullptr;
    EXPECT_EQ(grid->get_DataFont(&got), c.answered);
    EXPECT_EQ(got != nullptr, c.font);
    if (got) {
      // One COM object may give different pointers for different interfaces, so the identities are
      // compared and not the raw pointers. The getter passed a reference to the caller, hence the
      // Release that follows.
      EXPECT_EQ(IdentityOf(got).Get(), IdentityOf(font.Get()).Get());
      got->Release();
    }
  }

  // An out text: what the caller held never reaches Java, and stays empty when Java throws.
  SetObject(rec, "textResult", "Ljava/lang/String;", StringToJava(env_, "{}"));
  BStr json("old");
  EXPECT_EQ(grid->GetJson(1, 2, &json), S_OK);
  EXPECT_EQ(json.str(), "{}");
  SetObject(rec, "throwText", "Ljava/lang/String;", StringToJava(env_, "no json"));
  // The successful call left "{}" in the text, so "old" is put back. The empty text found after
  // the throw then shows that the old one was cleared.
  json = BStr("old");
  EXPECT_EQ(grid->GetJson(1, 2, &json), E_UNEXPECTED);
  EXPECT_EQ(json.str(), "");
  EXPECT_EQ(Calls(rec).find("old"), std::string::npos);
}

// A COM grid whose record reads show what they were handed and fill every box with true five
// times, then 1, "xyz", 2, 3.
class TBoxGridFake : public test::TFakeIGrid {
public:
  // Both reads share Fill, so their log lines differ just in the beginning: "GetAll 4" with the
  // row, or "CurrentGetAll" without one.
  HRESULT GetAll(std::int32_t row, VARIANT_BOOL* a, VARIANT_BOOL* b, VARIANT_BOOL* c, VARIANT_BOOL* d, VARIANT_BOOL* e,
                 std::int32_t* first, BStr* text, std::int32_t* second, std::int32_t* third) override {
    return Fill("GetAll " + std::to_string(row), {a, b, c, d, e}, first, text, second, third);
  }
  HRESULT CurrentGetAll(VARIANT_BOOL* a, VARIANT_BOOL* b, VARIANT_BOOL* c, VARIANT_BOOL* d, VARIANT_BOOL* e,
                        std::int32_t* first, BStr* text, std::int32_t* second, std::int32_t* third) override {
    return Fill("CurrentGetAll", {a, b, c, d, e}, first, text, second, third);
  }

private:
  // The values passed in are logged before anything is overwritten. Flags of false, the numbers 7,
  // 8, 9 and an empty text for row 4 give "GetAll 4:FFFFF:7,8,9:''".
  HRESULT Fill(std::string line, std::initializer_list<VARIANT_BOOL*> flags, std::int32_t* first, BStr* text,
               std::int32_t* second, std::int32_t* third) {
    line += ":";
    // VARIANT_TRUE is -1, not 1. A flag carried over as a bare 1 would show up as '?' and fail the
    // comparison.
    for (VARIANT_BOOL* flag : flags) line += *flag == VARIANT_FALSE ? 'F' : (*flag == VARIANT_TRUE ? 'T' : '?');
    line += ":" + std::to_string(*first) + "," + std::to_string(*second) + "," + std::to_string(*third) + ":'" +
            text->str() + "'";
    calls.push_back(line);
    // A failure leaves before the first write, so the boxes keep what they were passed. The line
    // is already logged by then, and a failing call can be checked for its input too.
    if (FAILED(fail)) return Answer();
    for (VARIANT_BOOL* flag : flags) *flag = VARIANT_TRUE;
    *first = 1;
    *text = BStr("xyz");
    *second = 2;
    *third = 3;
    return S_OK;
  }
};

// The values a record read's boxes hold in order: five flags, a number, the text, two numbers.
struct TRecordBoxes {
  // The tests fill this struct by position, so the order of the fields matters: the text stands
  // between the first number and the other two.
  VARIANT_BOOL flags[5];
  std::int32_t first;
  BStr text;
  std::int32_t second, third;
};

TEST_F(GridWrapper, RecordReadsFillEveryBoxBothWaysAndKeepThemWhenJavaThrows) {
  jobject java = New("com/qvi/jnitest/BoxGrid");
  const ComPtr<IQvGrid> grid = IGridFromJava(env_, java);
  using TRead = HRESULT (*)(IQvGrid*, TRecordBoxes&);
  // The two members take different arguments. Lambdas without captures convert to the plain
  // function pointer TRead, which lets one table of cases run against both; GetAll's row is fixed
  // at 4.
  const std::pair<const char*, TRead> reads[] = {
      {"GetAll",
       [](IQvGrid* g, TRecordBoxes& v) {
         return g->GetAll(4, &v.flags[0], &v.flags[1], &v.flags[2], &v.flags[3], &v.flags[4], &v.first, &v.text,
                          &v.second, &v.third);
       }},
      {"CurrentGetAll",
       [](IQvGrid* g, TRecordBoxes& v) {
         return g->CurrentGetAll(&v.flags[0], &v.flags[1], &v.flags[2], &v.flags[3], &v.flags[4], &v.first, &v.text,
                                 &v.second, &v.third);
       }},
  };
  struct Case {
    const char* name;
    const char* thrown;
    HRESULT hr;
    VARIANT_BOOL flag;
    std::int32_t first, second, third;
    const char* text;
  };
  const Case cases[] = {
      {"Java fills every box", nullptr, S_OK, VARIANT_TRUE, 1, 2, 3, "xyz"},
      {"Java throws: flags and numbers as passed, the text empty", "no record", E_UNEXPECTED, VARIANT_FALSE, 7, 8, 9,
       ""},
  };
  for (const auto& [member, read] : reads) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(member) + ": " + c.name);
      // The Java object is shared by all the cases, so throwText is set back to null when nothing
      // is to be thrown. Otherwise the throw of GetAll's last case would carry over into
      // CurrentGetAll's first.
      SetObject(java, "throwText", "Ljava/lang/String;", c.thrown ? StringToJava(env_, c.thrown) : nullptr);
      // The starting values differ from those Java stores (false and true, 7, 8, 9 and 1, 2, 3,
      // "abc" and "xyz"), so a box that was skipped can be told from one that was filled.
      TRecordBoxes boxes{
          {VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE}, 7, BStr("abc"), 8, 9};
      EXPECT_EQ(read(grid.Get(), boxes), c.hr);
      for (VARIANT_BOOL flag : boxes.flags) EXPECT_EQ(flag, c.flag);
      EXPECT_EQ(boxes.first, c.first);
      EXPECT_EQ(boxes.text.str(), c.text);
      EXPECT_EQ(boxes.second, c.second);
      EXPECT_EQ(boxes.third, c.third);
      if (c.thrown) {
        EXPECT_EQ(ErrorText(), c.thrown);
      }
      // Java saw the caller's flags and numbers, and of the out text nothing but an empty one.
      EXPECT_EQ(Seen(java), std::string("[") + (std::string(member) == "GetAll" ? "getAll 4" : "currentGetAll") +
                                ", FFFFF:7,8,9:'']");
    }
  }

  // Java to COM: the COM member sees the flags and numbers of the arrays and an empty text; the
  // arrays take what it stored, and keep theirs when it fails.
  const ComPtr<TBoxGridFake> fake = MakeComObject<TBoxGridFake>();
  jobject stub = IGridToJava(env_, fake.Get(), false);
  jclass string_class = env_->FindClass("java/lang/String");
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the COM member fails" : "the COM member fills every box");
    fake->calls.clear();
    fake->fail = fails ? static_cast<HRESULT>(0x80004005) : S_OK;
    // GetAll goes first and CurrentGetAll second; the list of calls expected at the end of the
    // pass relies on this order.
    for (const bool current : {false, true}) {
      // Java has no out parameters, so arrays of one element serve as the boxes. They are made
      // anew for each read, because a successful one overwrites them.
      jbooleanArray flags[5];
      for (jbooleanArray& flag : flags) {
        flag = env_->NewBooleanArray(1);
        const jboolean no = JNI_FALSE;
        env_->SetBooleanArrayRegion(flag, 0, 1, &no);
      }
      jintArray numbers[3];
      const jint values[3] = {7, 8, 9};
      for (int i = 0; i < 3; ++i) {
        numbers[i] = env_->NewIntArray(1);
        env_->SetIntArrayRegion(numbers[i], 0, 1, &values[i]);
      }
      // The element holds "abc", yet the fake must log an empty text: the box is for output, and
      // its old content doesn't cross.
      jobjectArray text = env_->NewObjectArray(1, string_class, StringToJava(env_, "abc"));
      if (current)
        env_->CallVoidMethod(stub, Method(stub, "currentGetAll", "([Z[Z[Z[Z[Z[I[Ljava/lang/String;[I[I)V"), flags[0],
                             flags[1], flags[2], flags[3], flags[4], numbers[0], text, numbers[1], numbers[2]);
      else
        env_->CallVoidMethod(stub, Method(stub, "getAll", "(I[Z[Z[Z[Z[Z[I[Ljava/lang/String;[I[I)V"), 4, flags[0],
                             flags[1], flags[2], flags[3], flags[4], numbers[0], text, numbers[1], numbers[2]);
      // The failure is taken before the arrays are read, as JNI permits few calls while an
      // exception is pending.
      EXPECT_EQ(TakeJavaFailure(), fails ? "fake failure" : "");
      for (jbooleanArray flag : flags) {
        // The start value 2 is neither JNI_FALSE nor JNI_TRUE, so a read that stored nothing would
        // be noticed.
        jboolean value = 2;
        env_->GetBooleanArrayRegion(flag, 0, 1, &value);
        EXPECT_EQ(value, fails ? JNI_FALSE : JNI_TRUE);
      }
      for (int i = 0; i < 3; ++i) {
        jint value = 0;
        env_->GetIntArrayRegion(numbers[i], 0, 1, &value);
        EXPECT_EQ(value, fails ? values[i] : i + 1);
      }
      EXPECT_EQ(test::JavaText(env_, static_cast<jstring>(env_->GetObjectArrayElement(text, 0))),
                fails ? "abc" : "xyz");
    }
    // The lines are the same in the failing pass, since Fill logs its input before it looks at the
    // failure.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"GetAll 4:FFFFF:7,8,9:''", "CurrentGetAll:FFFFF:7,8,9:''"}));
  }
}

TEST_F(GridWrapper, JsonAndFindKeyTextsCrossAsOutAndInOutBoxes) {
  jobject java = New("com/qvi/jnitest/BoxGrid");
  const ComPtr<IQvGrid> grid = IGridFromJava(env_, java);
  struct Case {
    const char* name;
    const char* stored;  // what Java stores into the box (null: null)
    bool leaves;         // Java does not touch the box
    const char* thrown;
    HRESULT hr;
    const char* json;  // what the caller of GetJson gets
    const char* keys;  // what the caller of AddFindKeys gets
  };
  // The third case tells the two kinds of box apart. GetJson offers Java an empty box, so leaving
  // it alone gives "" and not "old"; AddFindKeys offers the caller's own text, so leaving it alone
  // gives "abc" back.
  const Case cases[] = {
      {"Java stores a text", "xyz", false, nullptr, S_OK, "xyz", "xyz"},
      {"Java stores null: empty", nullptr, false, nullptr, S_OK, "", ""},
      {"Java leaves the box: the out text empty, the in-out one as passed", "xyz", true, nullptr, S_OK, "", "abc"},
      {"Java throws: the out text empty, the in-out one as passed", "xyz", false, "no keys", E_UNEXPECTED, "", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetObject(java, "text", "Ljava/lang/String;", c.stored ? StringToJava(env_, c.stored) : nullptr);
    SetBool(java, "leaveText", c.leaves);
    SetObject(java, "throwText", "Ljava/lang/String;", c.thrown ? StringToJava(env_, c.thrown) : nullptr);
    BStr json("old");
    EXPECT_EQ(grid->GetJson(5, 6, &json), c.hr);
    EXPECT_EQ(json.str(), c.json);
    BStr current("old");
    EXPECT_EQ(grid->CurrentGetJson(6, &current), c.hr);
    EXPECT_EQ(current.str(), c.json);
    BStr keys("abc");
    // The value 5 is neither VARIANT_TRUE nor VARIANT_FALSE, so the wrapper has to write the
    // result itself, even when Java throws and the answer is false.
    VARIANT_BOOL added = 5;
    EXPECT_EQ(grid->AddFindKeys(nullptr, BStr("NAME"), &keys, nullptr, nullptr, &added), c.hr);
    EXPECT_EQ(keys.str(), c.keys);
    EXPECT_EQ(added, c.thrown ? VARIANT_FALSE : VARIANT_TRUE);
    // The caller's json text never reaches Java; its find keys do.
    EXPECT_EQ(Seen(java), "[getJson 5,6:'', currentGetJson 6:'', addFindKeys NAME:'abc']");
  }

  // Java to COM: the find keys the COM member sees and what the array holds afterwards.
  const ComPtr<test::TFakeIGrid> fake = MakeComObject<test::TFakeIGrid>();
  // This is the text the fake stores into the find keys when it succeeds, so "xyz" in the array
  // afterwards came from the COM side.
  fake->text_result = BStr("xyz");
  jobject stub = IGridToJava(env_, fake.Get(), false);
  jmethodID add_find_keys = Method(stub, "addFindKeys",
                                   "(Lcom/qvi/qvConfig/ITab;Ljava/lang/String;[Ljava/lang/String;"
                                   "Lcom/qvi/qvConfig/IOvraStrings;Lcom/qvi/qvConfig/IColumnInfo;)Z");
  jclass string_class = env_->FindClass("java/lang/String");
  struct Native {
    const char* name;
    const char* passed;
    HRESULT fail;
    const char* seen;
    const char* after;
  };
  const Native natives[] = {
      {"the COM member's text comes back", "abc", S_OK, "abc", "xyz"},
      {"a null element is the empty text", nullptr, S_OK, "", "xyz"},
      {"a failing member leaves the array", "abc", static_cast<HRESULT>(0x80004005), "abc", "abc"},
  };
  // For the null element the fake sees "" and its "xyz" replaces the null. In the failing case the
  // call is still logged with "abc", which shows that the failure came from the member itself, and
  // the array keeps "abc".
  for (const Native& n : natives) {
    SCOPED_TRACE(n.name);
    fake->calls.clear();
    fake->fail = n.fail;
    jobjectArray keys = env_->NewObjectArray(1, string_class, n.passed ? StringToJava(env_, n.passed) : nullptr);
    Checked(env_->CallBooleanMethod(stub, add_find_keys, nullptr, StringToJava(env_, "NAME"), keys, nullptr, nullptr));
    EXPECT_EQ(TakeJavaFailure(), FAILED(n.fail) ? "fake failure" : "");
    EXPECT_EQ(fake->calls,
              std::vector<std::string>{std::string("AddFindKeys(null, NAME, ") + n.seen + ", null, null)"});
    EXPECT_EQ(test::JavaText(env_, static_cast<jstring>(env_->GetObjectArrayElement(keys, 0))), n.after);
  }
}

}  // namespace
}  // namespace qv
