#include "foundation/program_errors.h"

#include <unistd.h>

#include <atomic>

#include "foundation/trace_service.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_system.h"

namespace qv {
namespace {

std::atomic<IProgramErrorSink*> g_sink{nullptr};

}  // namespace

void WriteProgramErrorToStderr(const std::string& message) {
  // Line breaks of the window's text (CR LF) become plain line feeds on a terminal.
  std::string text;
  text.reserve(message.size() + 1);
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    text += message[i];
  }
  if (text.empty() || text.back() != '\n') text += '\n';
  // One write call, so that lines of different threads do not interleave.
  WriteAll(STDERR_FILENO, text);
}

IProgramErrorSink* SetProgramErrorSink(IProgramErrorSink* sink) { return g_sink.exchange(sink); }

void ShowProgramError(const std::string& message, bool route_to_trace) {
  IgnoreFailure("a report must never turn into a new failure of the caller", [&] {
    if (route_to_trace) {
      if (ITraceService* trace = Debugging()) {
        trace->AddException("Error: " + message);
        return;
      }
    }
    if (IProgramErrorSink* sink = g_sink.load())
      sink->Display(message);
    else
      WriteProgramErrorToStderr(message);
  });
}

void ReportLoggedError(TQvConfiguration* session, const std::string& message) {
  if (session == nullptr) return;
  try {
    if (IProgramErrorSink* sink = g_sink.load(); sink && !sink->AcceptsReport(session)) return;
  } catch (...) {
    return;
  }
  IgnoreFailure("a report must never turn into a new failure of the caller", [&] {
    if (ITraceService* trace = Debugging()) {
      trace->AddLoggedError("Error: " + message);
    } else if (IProgramErrorSink* sink = g_sink.load()) {
      sink->Display(message);
    } else {
      WriteProgramErrorToStderr(message);
    }
  });
}

void ReportConfigurationError(TQvConfiguration* session, const std::string& message, bool route_to_trace) {
  if (session == nullptr) return;
  try {
    if (IProgramErrorSink* sink = g_sink.load(); sink && !sink->AcceptsReport(session)) return;
  } catch (...) {
    return;
  }
  ShowProgramError(message, route_to_trace);
}

}  // namespace qv
