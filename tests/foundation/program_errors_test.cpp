#include "foundation/program_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/trace_service.h"

namespace qv {

class TQvConfiguration {};

namespace {

class TRecordingSink : public IProgramErrorSink {
public:
  bool accepts = true;
  std::vector<std::string> shown;
  std::vector<TQvConfiguration*> asked;
  bool AcceptsReport(TQvConfiguration* session) override {
    asked.push_back(session);
    return accepts;
  }
  void Display(const std::string& message) override { shown.push_back(message); }
};

class TExceptionTrace : public ITraceService {
public:
  std::vector<std::string> exceptions;
  int NewTimer(std::string_view, TTraceArgs) override { return 0; }
  void StopTimer(int, std::string_view, TTraceArgs) override {}
  void AddException(const std::string& message) override { exceptions.push_back(message); }
  void ClearException() override {}
  bool ExceptionPending() const override { return !exceptions.empty(); }
};

TEST(ProgramErrors, WithoutASinkTextsGoToStandardErrorLineByLine) {
  ASSERT_EQ(SetProgramErrorSink(nullptr), nullptr);
  testing::internal::CaptureStderr();
  ShowProgramError("TDBServer.Accessible: Record index is too big.");
  ShowProgramError("Exception has occurred:\r\nbad\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "TDBServer.Accessible: Record index is too big.\nException has occurred:\nbad\n");
}

TEST(ProgramErrors, RoutedTextsJoinTheTraceTrailAndNothingElse) {
  TRecordingSink sink;
  TExceptionTrace trace;
  SetProgramErrorSink(&sink);
  ShowProgramError("without trace", true);  // no trace service: shown like any other
  SetDebugging(&trace);
  ShowProgramError("routed", true);
  ShowProgramError("plain", false);
  SetDebugging(nullptr);
  SetProgramErrorSink(nullptr);
  EXPECT_EQ(trace.exceptions, std::vector<std::string>{"Error: routed"});
  EXPECT_EQ(sink.shown, (std::vector<std::string>{"without trace", "plain"}));
}

TEST(ProgramErrors, ConfigurationErrorsNeedASessionThatTheSinkAccepts) {
  TRecordingSink sink;
  TQvConfiguration session;
  SetProgramErrorSink(&sink);
  ReportConfigurationError(nullptr, "no session");
  ReportConfigurationError(&session, "accepted");
  sink.accepts = false;  // e.g. the session's main window is closing
  ReportConfigurationError(&session, "closing");
  SetProgramErrorSink(nullptr);
  EXPECT_EQ(sink.shown, std::vector<std::string>{"accepted"});
  EXPECT_EQ(sink.asked, (std::vector<TQvConfiguration*>{&session, &session}));

  testing::internal::CaptureStderr();
  ReportConfigurationError(nullptr, "still nothing");
  ReportConfigurationError(&session, "TQvComponent.SetProperty: unknown property");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "TQvComponent.SetProperty: unknown property\n");
}

TEST(ProgramErrors, ASinkThatRaisesDoesNotReachTheCaller) {
  class TThrowingSink : public IProgramErrorSink {
    bool AcceptsReport(TQvConfiguration*) override { throw std::runtime_error("sink broken"); }
    void Display(const std::string&) override { throw std::runtime_error("sink broken"); }
  } sink;
  TQvConfiguration session;
  SetProgramErrorSink(&sink);
  EXPECT_NO_THROW(ShowProgramError("x"));
  EXPECT_NO_THROW(ReportConfigurationError(&session, "x"));
  SetProgramErrorSink(nullptr);
}

}  // namespace
}  // namespace qv
