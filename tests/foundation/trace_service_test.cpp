#include "foundation/trace_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace qv {
namespace {

// Records every call in the order it arrives.
class TRecordingTrace : public ITraceService {
public:
  std::vector<std::string> calls;

  static std::string Join(std::string_view format, TTraceArgs args) {
    std::string s(format);
    for (const TTraceArg& a : args) s += "|" + a.Text();
    return s;
  }
  int NewTimer(std::string_view format, TTraceArgs args) override {
    calls.push_back("new " + Join(format, args));
    return 7;
  }
  void StopTimer(int id, std::string_view format, TTraceArgs args) override {
    calls.push_back("stop " + std::to_string(id) + " " + Join(format, args));
  }
  void AddException(const std::string& message) override { calls.push_back("exception " + message); }
  void ClearException() override { calls.push_back("clear"); }
  bool ExceptionPending() const override { return false; }
};

class TraceServiceTest : public ::testing::Test {
protected:
  void SetUp() override { previous_ = SetDebugging(&trace_); }
  void TearDown() override { SetDebugging(previous_); }
  TRecordingTrace trace_;
  ITraceService* previous_ = nullptr;
};

struct TSomeGrid {
  virtual ~TSomeGrid() = default;
};
struct TDerivedGrid : TSomeGrid {};

TEST(TraceArg, PrintsEachKindAsTheTraceDoes) {
  TFormatSettingsOverride us(TFormatSettings::UsEnglish());
  const TDerivedGrid grid;
  const TSomeGrid& base = grid;
  const std::pair<TTraceArg, std::string> cases[] = {
      {TTraceArg(42), "42"},
      {TTraceArg(static_cast<std::int64_t>(-9000000000)), "-9000000000"},
      {TTraceArg(true), "True"},
      {TTraceArg(false), "False"},
      {TTraceArg('x'), "x"},
      {TTraceArg(2.5), "2.5"},
      {TTraceArg("Notebook"), "Notebook"},
      {TTraceArg(std::string("Contacts")), "Contacts"},
      {TTraceArg::ClassOf(base), "TDerivedGrid"},  // the object's own class, without namespace
  };
  for (const auto& [arg, text] : cases) EXPECT_EQ(arg.Text(), text);

  TFormatSettings german = TFormatSettings::UsEnglish();
  german.DecimalSeparator = ',';
  TFormatSettingsOverride guard(german);
  EXPECT_EQ(TTraceArg(2.5).Text(), "2,5");

  // A Variant: its plain text until a display text is installed; never a failure.
  EXPECT_EQ(TTraceArg(Variant("Contacts")).Text(), "Contacts");
  EXPECT_EQ(TTraceArg(Variant(2.5)).Text(), "2,5");
  EXPECT_EQ(TTraceArg(Variant::Missing()).Text(), "?");
  TTraceVariantText before = SetTraceVariantText([](const Variant& v) { return "<" + v.ToString() + ">"; });
  EXPECT_EQ(TTraceArg(Variant(3)).Text(), "<3>");
  SetTraceVariantText(before);
}

TEST_F(TraceServiceTest, SectionStopsWithTheTextAndArgumentsItStartedWith) {
  {
    TTraceSection section("Opening Notebook %1(%2)", {"Contacts", 17});
    EXPECT_EQ(trace_.calls.size(), 1u);
  }
  const std::vector<std::string> expected{"new Opening Notebook %1(%2)|Contacts|17",
                                          "stop 7 Opening Notebook %1(%2)|Contacts|17"};
  EXPECT_EQ(trace_.calls, expected);
}

TEST_F(TraceServiceTest, TracedRecordsTheMessageBeforeTheSectionEndsAndRaisesAgain) {
  EXPECT_THROW(Traced("Executing SQL on %1", {"main"}, [] { throw EConvertError("bad value"); }), EConvertError);
  const std::vector<std::string> expected{"new Executing SQL on %1|main", "exception bad value",
                                          "stop 7 Executing SQL on %1|main"};
  EXPECT_EQ(trace_.calls, expected);

  trace_.calls.clear();
  EXPECT_EQ(Traced("Counting", {}, [] { return 5; }), 5);
  EXPECT_EQ(trace_.calls.size(), 2u);
}

TEST(TraceServiceAbsent, HelpersDoNothingWithoutAService) {
  ASSERT_EQ(Debugging(), nullptr);
  TraceException("lost");
  TraceClearException();
  EXPECT_THROW(Traced("Loading %1", {"x"}, [] { throw Exception("failed"); }), Exception);
  EXPECT_EQ(Traced("Loading", {}, [] { return std::string("ok"); }), "ok");
}

TEST(TraceServiceAbsent, SectionOpenedOnAServiceRemovedMeanwhileIsNotClosedOnTheNextOne) {
  TRecordingTrace first, second;
  SetDebugging(&first);
  {
    TTraceSection section("Work");
    SetDebugging(&second);
  }
  SetDebugging(nullptr);
  EXPECT_EQ(first.calls.size(), 1u);
  EXPECT_TRUE(second.calls.empty());
}

}  // namespace
}  // namespace qv
