// The diagnostic built-ins: the error report, the trace's exception trail and the debugger.

#include "script/ovra/diagnostic_builtins.h"

#include <gtest/gtest.h>

#include "builtin_test_support.h"
#include "config/qv_configuration.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "platform/activescript/active_debug.h"
#include "platform/com/safearray.h"
#include "platform/rtl/format_settings.h"

namespace qv::ovra::test {
namespace {

// Checks where the diagnostic members send their output, with recording doubles in place of the
// trace, the error sink and the debug application. The fixture installs the first two for the
// whole program before a test and puts the former ones back afterwards; a test hands over a
// debugger through the host only when it needs one. A member called through the table leaves its
// mark in one of these lists, and the tests also check that the others stayed untouched. Showing a
// value as text is checked by the returned string.
class TTrailDouble : public ITraceService {
public:
  int NewTimer(std::string_view, TTraceArgs) override { return 1; }
  void StopTimer(int, std::string_view, TTraceArgs) override {}
  void AddException(const std::string& message) override { trail.push_back(message); }
  // The prefix keeps the two ways into the trail apart; without it a LogError sent through
  // AddException would look the same.
  void AddLoggedError(const std::string& message) override { trail.push_back("logged " + message); }
  void ClearException() override {}
  bool ExceptionPending() const override { return false; }
  std::vector<std::string> trail;
};

class TSinkDouble : public IProgramErrorSink {
public:
  // The sink refuses nothing, so an empty list means that no report reached it, not that it turned
  // one away.
  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string& message) override { lines.push_back(message); }
  std::vector<std::string> lines;
};

// A debug application that records what the diagnostic members ask of it.
class TDebugApplicationDouble : public TComObject<IDebugApplication> {
public:
  // One list in call order, unexpected calls included, so a single comparison checks what was
  // called, with what text and in which order.
  std::vector<std::string> calls;

  HRESULT CauseBreak() override { return Record("CauseBreak"); }
  HRESULT StartDebugSession() override { return Record("StartDebugSession"); }
  HRESULT DebugOutput(const BSTR& text) override { return Record("DebugOutput " + text.str()); }
  // Nothing else is asked for.
  HRESULT ResumeFromBreakPoint(IRemoteDebugApplicationThread*, BREAKRESUMEACTION, ERRORRESUMEACTION) override {
    return Unexpected();
  }
  HRESULT ConnectDebugger(IApplicationDebugger*) override { return Unexpected(); }
  HRESULT DisconnectDebugger() override { return Unexpected(); }
  HRESULT GetDebugger(IApplicationDebugger**) override { return Unexpected(); }
  HRESULT CreateInstanceAtApplication(REFCLSID, IUnknown*, DWORD, REFIID, IUnknown**) override { return Unexpected(); }
  HRESULT QueryAlive() override { return Unexpected(); }
  HRESULT EnumThreads(IEnumRemoteDebugApplicationThreads**) override { return Unexpected(); }
  HRESULT GetName(BSTR*) override { return Unexpected(); }
  HRESULT GetRootNode(IDebugApplicationNode**) override { return Unexpected(); }
  HRESULT EnumGlobalExpressionContexts(IEnumDebugExpressionContexts**) override { return Unexpected(); }
  HRESULT SetName(const BSTR&) override { return Unexpected(); }
  HRESULT StepOutComplete() override { return Unexpected(); }
  HRESULT HandleBreakPoint(BREAKREASON, BREAKRESUMEACTION*) override { return Unexpected(); }
  HRESULT Close() override { return Unexpected(); }
  HRESULT GetBreakFlags(APPBREAKFLAGS*, IRemoteDebugApplicationThread**) override { return Unexpected(); }
  HRESULT GetCurrentThread(IDebugApplicationThread**) override { return Unexpected(); }
  HRESULT CreateAsyncDebugOperation(IDebugSyncOperation*, IDebugAsyncOperation**) override { return Unexpected(); }
  HRESULT AddStackFrameSniffer(IDebugStackFrameSniffer*, DWORD*) override { return Unexpected(); }
  HRESULT RemoveStackFrameSniffer(DWORD) override { return Unexpected(); }
  HRESULT QueryCurrentThreadIsDebuggerThread() override { return Unexpected(); }
  HRESULT SynchronousCallInDebuggerThread(IDebugThreadCall*, DWORD, DWORD, DWORD) override { return Unexpected(); }
  HRESULT CreateApplicationNode(IDebugApplicationNode**) override { return Unexpected(); }
  HRESULT FireDebuggerEvent(REFGUID, IUnknown*) override { return Unexpected(); }
  HRESULT HandleRuntimeError(IActiveScriptErrorDebug*, IActiveScriptSite*, BREAKRESUMEACTION*, ERRORRESUMEACTION*,
                             bool*) override {
    return Unexpected();
  }
  bool FCanJitDebug() override { return false; }
  bool FIsAutoJitDebugEnabled() override { return false; }
  HRESULT AddGlobalExpressionContextProvider(IProvideExpressionContexts*, DWORD*) override { return Unexpected(); }
  HRESULT RemoveGlobalExpressionContextProvider(DWORD) override { return Unexpected(); }

private:
  HRESULT Record(std::string call) {
    calls.push_back(std::move(call));
    return S_OK;
  }
  // The call is recorded besides being refused, so it shows up in the comparison even if the
  // caller ignores the E_NOTIMPL.
  HRESULT Unexpected() {
    calls.push_back("unexpected");
    return E_NOTIMPL;
  }
};

class DiagnosticBuiltins : public ::testing::Test {
protected:
  void SetUp() override {
    // Both setters return what was installed before; it is kept because the replacements are
    // members of this fixture and must be withdrawn before they are destroyed.
    previous_trace_ = SetDebugging(&trail_);
    previous_sink_ = SetProgramErrorSink(&sink_);
    host_.session = &session_;
  }
  void TearDown() override {
    SetDebugging(previous_trace_);
    SetProgramErrorSink(previous_sink_);
  }

  // US settings make 12.5 come out with a decimal point, as the expected Print text has it.
  const TFormatSettingsOverride locale_{TFormatSettings::UsEnglish()};
  TQvConfiguration session_;
  THostDouble host_;
  TTrailDouble trail_;
  TSinkDouble sink_;
  ITraceService* previous_trace_ = nullptr;
  IProgramErrorSink* previous_sink_ = nullptr;
};

TEST_F(DiagnosticBuiltins, MessagesJoinTheArgumentsPassed) {
  // The fixture has the same name as the table function and hides it here, hence the qualified
  // name.
  CheckTable(qv::ovra::DiagnosticBuiltins());
  const auto rows = qv::ovra::DiagnosticBuiltins();
  // The missing argument is skipped without leaving a gap, so A and B join to AB behind the
  // prefix.
  CallRow(rows, "LogError", {Variant("A"), Variant::Missing(), Variant("B")}, host_);
  // Logged on purpose: the trail keeps it when a run that ends well clears it.
  EXPECT_EQ(trail_.trail, std::vector<std::string>{"logged Error: AB"});
  // LogError makes the host process its messages once, and its text goes to the trail alone.
  EXPECT_EQ(host_.processed_messages, 1);
  EXPECT_TRUE(sink_.lines.empty());

  // Print goes the other way, to the sink and not the trail, and joins number, text and boolean
  // with nothing between them.
  CallRow(rows, "Print", {Variant(12.5), Variant("abc"), Variant(true)}, host_);
  ASSERT_EQ(sink_.lines.size(), 1u);
  EXPECT_EQ(sink_.lines[0], "12.5abcTrue");
  EXPECT_EQ(trail_.trail.size(), 1u);

  // A text conversion that fails is the member's failure, and nothing is reported.
  EXPECT_THROW(CallRow(rows, "Print", {Variant("x"), Variant::Null()}, host_), Exception);
  // Still one line: the x before the Null was not displayed on its own, so a failed conversion
  // leaves no partial report.
  EXPECT_EQ(sink_.lines.size(), 1u);

  // Without a session the reports go nowhere.
  host_.session = nullptr;
  CallRow(rows, "Print", {Variant("lost")}, host_);
  EXPECT_EQ(sink_.lines.size(), 1u);
}

TEST_F(DiagnosticBuiltins, DebuggerMembersWithoutADebugger) {
  const auto rows = qv::ovra::DiagnosticBuiltins();
  // With no debug application on the host both members do nothing and answer Empty rather than
  // fail.
  EXPECT_TRUE(CallRow(rows, "Trace", {Variant("a"), Variant(1)}, host_).IsEmpty());
  EXPECT_TRUE(CallRow(rows, "DebugStop", {}, host_).IsEmpty());
  EXPECT_TRUE(sink_.lines.empty());
  EXPECT_TRUE(trail_.trail.empty());
}

TEST_F(DiagnosticBuiltins, DebuggerMembersWithADebugger) {
  const auto rows = qv::ovra::DiagnosticBuiltins();
  const ComPtr<TDebugApplicationDouble> debugger = MakeComObject<TDebugApplicationDouble>();
  host_.debug_application = debugger.Get();
  CallRow(rows, "Trace", {Variant("step "), Variant::Missing(), Variant(3)}, host_);
  CallRow(rows, "DebugStop", {}, host_);
  // Trace starts the session before it writes, and DebugStop then asks for the break without
  // starting another.
  EXPECT_EQ(debugger->calls, (std::vector<std::string>{"StartDebugSession", "DebugOutput step 3", "CauseBreak"}));
  EXPECT_TRUE(sink_.lines.empty());
}

TEST_F(DiagnosticBuiltins, DebugEvalShowsNestedValues) {
  const auto rows = qv::ovra::DiagnosticBuiltins();
  EXPECT_EQ(Describe(CallRow(rows, "DebugEval", {Variant(5)}, host_)), "'Integer(5)'");
  // Lower bound 0 and two elements, which the text below shows as 0..1.
  Variant array = Variant::FromArray(SafeArray::CreateVector(VT_VARIANT, 0, 2));
  array.parray()->Put({0}, Variant("ab"));
  array.parray()->Put({1}, Variant(7));
  const Variant text = CallRow(rows, "DebugEval", {array}, host_);
  ASSERT_TRUE(text.IsString());
  const std::string shown(text.StrView());
  // Only the heading is compared at the start and the elements are searched for, so the layout
  // between them is left open.
  EXPECT_EQ(shown.rfind("Array[0..1] of Variant", 0), 0u) << shown;
  EXPECT_NE(shown.find("Str('ab')"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Integer(7)"), std::string::npos) << shown;
}

}  // namespace
}  // namespace qv::ovra::test
