// The diagnostic built-ins: the error report, the trace's exception trail and the debugger.

#include "script/ovra/diagnostic_builtins.h"

#include <gtest/gtest.h>

#include "builtin_test_support.h"
#include "config/qv_configuration.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "platform/com/safearray.h"
#include "platform/rtl/format_settings.h"

namespace qv::ovra::test {
namespace {

class TTrailDouble : public ITraceService {
public:
  int NewTimer(std::string_view, TTraceArgs) override { return 1; }
  void StopTimer(int, std::string_view, TTraceArgs) override {}
  void AddException(const std::string& message) override { trail.push_back(message); }
  void ClearException() override {}
  bool ExceptionPending() const override { return false; }
  std::vector<std::string> trail;
};

class TSinkDouble : public IProgramErrorSink {
public:
  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string& message) override { lines.push_back(message); }
  std::vector<std::string> lines;
};

class DiagnosticBuiltins : public ::testing::Test {
protected:
  void SetUp() override {
    previous_trace_ = SetDebugging(&trail_);
    previous_sink_ = SetProgramErrorSink(&sink_);
    host_.session = &session_;
  }
  void TearDown() override {
    SetDebugging(previous_trace_);
    SetProgramErrorSink(previous_sink_);
  }

  const TFormatSettingsOverride locale_{TFormatSettings::UsEnglish()};
  TQvConfiguration session_;
  THostDouble host_;
  TTrailDouble trail_;
  TSinkDouble sink_;
  ITraceService* previous_trace_ = nullptr;
  IProgramErrorSink* previous_sink_ = nullptr;
};

TEST_F(DiagnosticBuiltins, MessagesJoinTheArgumentsPassed) {
  CheckTable(qv::ovra::DiagnosticBuiltins());
  const auto rows = qv::ovra::DiagnosticBuiltins();
  CallRow(rows, "LogError", {Variant("A"), Variant::Missing(), Variant("B")}, host_);
  EXPECT_EQ(trail_.trail, std::vector<std::string>{"Error: AB"});
  EXPECT_EQ(host_.processed_messages, 1);
  EXPECT_TRUE(sink_.lines.empty());

  CallRow(rows, "Print", {Variant(12.5), Variant("abc"), Variant(true)}, host_);
  ASSERT_EQ(sink_.lines.size(), 1u);
  EXPECT_EQ(sink_.lines[0], "12.5abcTrue");
  EXPECT_EQ(trail_.trail.size(), 1u);

  // A text conversion that fails is the member's failure, and nothing is reported.
  EXPECT_THROW(CallRow(rows, "Print", {Variant("x"), Variant::Null()}, host_), Exception);
  EXPECT_EQ(sink_.lines.size(), 1u);

  // Without a session the reports go nowhere.
  host_.session = nullptr;
  CallRow(rows, "Print", {Variant("lost")}, host_);
  EXPECT_EQ(sink_.lines.size(), 1u);
}

TEST_F(DiagnosticBuiltins, DebuggerMembersWithoutADebugger) {
  const auto rows = qv::ovra::DiagnosticBuiltins();
  EXPECT_TRUE(CallRow(rows, "Trace", {Variant("a"), Variant(1)}, host_).IsEmpty());
  EXPECT_TRUE(CallRow(rows, "DebugStop", {}, host_).IsEmpty());
  EXPECT_TRUE(sink_.lines.empty());
  EXPECT_TRUE(trail_.trail.empty());
}

TEST_F(DiagnosticBuiltins, DebugEvalShowsNestedValues) {
  const auto rows = qv::ovra::DiagnosticBuiltins();
  EXPECT_EQ(Describe(CallRow(rows, "DebugEval", {Variant(5)}, host_)), "'Integer(5)'");
  Variant array = Variant::FromArray(SafeArray::CreateVector(VT_VARIANT, 0, 2));
  array.parray()->Put({0}, Variant("ab"));
  array.parray()->Put({1}, Variant(7));
  const Variant text = CallRow(rows, "DebugEval", {array}, host_);
  ASSERT_TRUE(text.IsString());
  const std::string shown(text.StrView());
  EXPECT_EQ(shown.rfind("Array[0..1] of Variant", 0), 0u) << shown;
  EXPECT_NE(shown.find("Str('ab')"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Integer(7)"), std::string::npos) << shown;
}

}  // namespace
}  // namespace qv::ovra::test
