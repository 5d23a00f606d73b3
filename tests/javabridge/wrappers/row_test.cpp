// The row unit against the real VM: every slot and native of IQvRow, its inherited automation
// members, its interface results and its failures in both directions.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "tests/javabridge/wrappers/qvconfig_test_fakes.h"
#include "tests/javabridge/wrappers/unit_test_fixture.h"

namespace qv {
namespace {

using qvconfig::IQvAutoObject;
using qvconfig::IQvRow;

class RowWrapper : public test::TJavaUnitTest {};

TEST_F(RowWrapper, EverySlotAndNativeLandsOnItsMember) {
  // COM to Java: slots 17-54 reach the row's Java methods in table order, slots 7-16 the
  // automation object's.
  jobject rec = New("com/qvi/qvConfig/RecIRow");
  const ComPtr<IQvRow> row = IRowFromJava(env_, rec);
  ASSERT_TRUE(row);
  EXPECT_EQ(test::SweepIAutoObject(row.Get()).size(), java_units::kIAutoObjectUnit.member_count);
  EXPECT_EQ(test::SweepIRow(row.Get()).size(), 38u);
  std::vector<std::string> expected = JavaNames(java_units::kIAutoObjectUnit);
  const std::vector<std::string> own = JavaNames(java_units::kIRowUnit);
  expected.insert(expected.end(), own.begin(), own.end());
  EXPECT_EQ(Methods(rec), expected);

  // The slots by number: 18 is setCellValue, column first, then the value.
  jobject second = New("com/qvi/qvConfig/RecIRow");
  const ComPtr<IQvRow> by_slot = IRowFromJava(env_, second);
  void** slots = *reinterpret_cast<void***>(by_slot.Get());
  using PutCell = HRESULT (*)(void*, const Variant&, const Variant&);
  EXPECT_EQ(reinterpret_cast<PutCell>(slots[18])(by_slot.Get(), Variant(BStr("NAME")), Variant(5)), S_OK);
  using Call = HRESULT (*)(void*);
  EXPECT_EQ(reinterpret_cast<Call>(slots[54])(by_slot.Get()), S_OK);
  EXPECT_EQ(Calls(second), "[setCellValue('NAME', 5), clearRecord()]");

  // Java to COM: every native of IRow calls its own COM member.
  const ComPtr<test::TFakeIRow> fake = MakeComObject<test::TFakeIRow>();
  jobject stub = IRowToJava(env_, fake.Get(), false);
  jclass sweep = env_->FindClass("com/qvi/jnitest/Sweep");
  ASSERT_NE(sweep, nullptr);
  const jint called = Checked(
      env_->CallStaticIntMethod(sweep, env_->GetStaticMethodID(sweep, "callAll", "(Ljava/lang/Object;)I"), stub));
  EXPECT_EQ(called, 38);
  std::set<std::string> reached, members;
  for (const std::string& call : fake->calls) reached.insert(call.substr(0, call.find('(')));
  for (std::size_t i = 0; i < java_units::kIRowUnit.member_count; ++i)
    members.insert(java_units::kIRowUnit.members[i].com);
  EXPECT_EQ(reached, members);
  fake->calls.clear();
  env_->CallVoidMethod(stub, Method(stub, "setCellValue", "(Ljava/lang/Object;Ljava/lang/Object;)V"),
                       StringToJava(env_, "NAME"), nullptr),
      Checked();
  EXPECT_EQ(fake->calls, std::vector<std::string>{"set_CellValue('NAME', null)"});
}

TEST_F(RowWrapper, ValuesResultsAndFailuresCrossBothWays) {
  jobject rec = New("com/qvi/qvConfig/RecIRow");
  const ComPtr<IQvRow> row = IRowFromJava(env_, rec);
  SetBool(rec, "boolResult", true);
  VARIANT_BOOL stored = 0;
  EXPECT_EQ(row->get_RecordStored(&stored), S_OK);
  EXPECT_EQ(stored, VARIANT_TRUE);
  // The parent record: a stub gives its COM row, a Java row a new wrapper of it.
  const ComPtr<test::TFakeIRow> parent = MakeComObject<test::TFakeIRow>();
  SetObject(rec, "interfaceResult", "Ljava/lang/Object;", IRowToJava(env_, parent.Get(), false));
  ComPtr<IQvRow> got;
  EXPECT_EQ(row->get_ParentRecord(got.Put()), S_OK);
  EXPECT_EQ(IdentityOf(got.Get()).Get(), IdentityOf(parent.Get()).Get());
  jobject java_parent = New("com/qvi/qvConfig/RecIRow");
  SetObject(rec, "interfaceResult", "Ljava/lang/Object;", java_parent);
  EXPECT_EQ(row->get_ParentRecord(got.Put()), S_OK);
  ASSERT_TRUE(got);
  EXPECT_TRUE(env_->IsSameObject(IRowToJava(env_, got.Get(), false), java_parent));
  // A throwing Java method: E_UNEXPECTED with its message.
  SetObject(rec, "throwText", "Ljava/lang/String;", StringToJava(env_, "row gone"));
  BStr problems("kept");
  EXPECT_EQ(row->get_Problems(&problems), E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "row gone");

  // Java to COM: a nonzero VARIANT_BOOL is true; a failing member a COMException; the texts of
  // a stub standing for nothing; a released handle.
  const ComPtr<test::TFakeIRow> fake = MakeComObject<test::TFakeIRow>();
  fake->bool_result = 2;
  jobject stub = IRowToJava(env_, fake.Get(), false);
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, Method(stub, "getRecordStored", "()Z"))), JNI_TRUE);
  fake->fail = static_cast<HRESULT>(0x80070057);
  Checked(env_->CallObjectMethod(stub, Method(stub, "getProblems", "()Ljava/lang/String;")));
  HRESULT hr = 0;
  EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80070057));
  jobject empty = Stub("com/qvi/qvConfig/IRow");
  for (const auto& [method, text] :
       std::vector<std::pair<const char*, const char*>>{{"clearRecord", "calling abstract IQvRow.clearRecord"},
                                                        {"removeProblems", "calling abstract IQvRow.RemoveProblems"}}) {
    env_->CallVoidMethod(empty, Method(empty, method, "()V")), Checked();
    EXPECT_EQ(TakeJavaFailure(), text);
  }
  const ComPtr<test::TFakeIRow> gone = MakeComObject<test::TFakeIRow>();
  jobject gone_stub = IRowToJava(env_, gone.Get(), false);
  ReleaseComHandle(IntfOf(gone_stub));
  env_->CallVoidMethod(gone_stub, Method(gone_stub, "clearRecord", "()V")), Checked();
  TakeJavaFailure(&hr);
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80070006));
  EXPECT_TRUE(gone->calls.empty());
  SetInt(gone_stub, "intf", 0);
}

}  // namespace
}  // namespace qv
