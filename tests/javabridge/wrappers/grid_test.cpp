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

class GridWrapper : public test::TJavaUnitTest {};

TEST_F(GridWrapper, EverySlotAndNativeLandsOnItsMember) {
  jobject rec = New("com/qvi/qvConfig/RecIGrid");
  const ComPtr<IQvGrid> grid = IGridFromJava(env_, rec);
  ASSERT_TRUE(grid);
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
  for (const auto& [entry, method] : std::vector<std::pair<int, const char*>>{{70, "getItem"},
                                                                              {93, "getIndexedColumn"},
                                                                              {142, "getState"},
                                                                              {205, "setPseudoFontID"},
                                                                              {445, "setClientRefresh"}})
    EXPECT_STREQ(unit.members[entry - 70].java, method) << entry;
  // Entry 142 by number: the byte state, its eight bits unchanged.
  jobject second = New("com/qvi/qvConfig/RecIGrid");
  const ComPtr<IQvGrid> by_entry = IGridFromJava(env_, second);
  SetByte(second, "byteResult", static_cast<jbyte>(200));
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
  std::set<std::string> reached, members;
  for (const std::string& call : fake->calls) reached.insert(call.substr(0, call.find('(')));
  for (std::size_t i = 0; i < unit.member_count; ++i) members.insert(unit.members[i].com);
  EXPECT_EQ(reached, members);

  // A component: its wrapper gives its own Java object as IQvComponent too.
  ComPtr<IQvComponent> component;
  ASSERT_EQ(grid->QueryInterface(IQvComponent::kIID, component.PutVoid()), S_OK);
  EXPECT_TRUE(env_->IsSameObject(IComponentToJava(env_, component.Get(), false), rec));
}

TEST_F(GridWrapper, FailuresCrossBothWaysAndStubsStandingForNothingSaySo) {
  jobject rec = New("com/qvi/qvConfig/RecIGrid");
  const ComPtr<IQvGrid> grid = IGridFromJava(env_, rec);
  SetObject(rec, "throwText", "Ljava/lang/String;", StringToJava(env_, "grid gone"));
  std::int32_t count = 4;
  EXPECT_EQ(grid->get_RecordCount(&count), E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "grid gone");

  const ComPtr<test::TFakeIGrid> fake = MakeComObject<test::TFakeIGrid>();
  fake->fail = static_cast<HRESULT>(0x80070057);
  jobject stub = IGridToJava(env_, fake.Get(), false);
  Checked(env_->CallIntMethod(stub, Method(stub, "getRecordCount", "()I")));
  HRESULT hr = 0;
  EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80070057));

  jobject empty = Stub("com/qvi/qvConfig/IGrid");
  env_->CallVoidMethod(empty, Method(empty, "clearRecord", "(Ljava/lang/Object;)V"), nullptr), Checked();
  EXPECT_EQ(TakeJavaFailure(), "calling abstract IQvGrid.clearRecord");
  Checked(env_->CallIntMethod(empty, Method(empty, "getRecordCount", "()I")));
  EXPECT_EQ(TakeJavaFailure(), "calling abstract IQvGrid.RecordCount");

  const ComPtr<test::TFakeIGrid> gone = MakeComObject<test::TFakeIGrid>();
  jobject gone_stub = IGridToJava(env_, gone.Get(), false);
  ReleaseComHandle(IntfOf(gone_stub));
  Checked(env_->CallIntMethod(gone_stub, Method(gone_stub, "getRecordCount", "()I")));
  TakeJavaFailure(&hr);
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80070006));
  EXPECT_TRUE(gone->calls.empty());
  SetInt(gone_stub, "intf", 0);
}

// An object that is a font only by its IID, as the grid's font values are asked for.
class TFontLike : public TComObject<IUnknown> {
protected:
  HRESULT QueryOtherInterface(REFIID iid, void** object) override {
    if (!(iid == MakeGuid("{BEF6E002-A874-101A-8BBA-00AA00300CAB}"))) return E_NOINTERFACE;
    *object = static_cast<IUnknown*>(this);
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
  json = BStr("old");
  EXPECT_EQ(grid->GetJson(1, 2, &json), E_UNEXPECTED);
  EXPECT_EQ(json.str(), "");
  EXPECT_EQ(Calls(rec).find("old"), std::string::npos);
}

}  // namespace
}  // namespace qv
