// A report library for the tests: the report library's entry points over no Java engine. It
// records its calls, fails where a test asks it to, and its report runs walk the records of a
// notebook's header and tab grids through the report interfaces the program hands out.
//
// Options and report texts: "fail:<message>" fails with that message; a JSON text (the notebook
// report wizard's options) is kept for the tests and walks the notebook of its "NB" with its
// "QRY"; otherwise "<notebook>|<query>" names the notebook to walk. StubReportFailNext makes the
// next run fail.

#include <atomic>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "automation/gui/report_application.h"
#include "automation/gui/report_grid.h"
#include "automation/gui/report_notebook.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "reports/report_library_exports.h"

#define QV_STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct TState {
  std::mutex mutex;
  std::string log;
  std::string init_failure;
  std::string logo_failure;
  bool available = true;
  std::string failure;  // the text the last failing call returned
  std::string next_failure;
  std::string last_options;
};

TState& State() {
  static TState state;
  return state;
}

std::atomic<bool> g_cancelled{false};

void Log(const std::string& line) {
  std::lock_guard lock(State().mutex);
  State().log += line + "\n";
}

const char* Fail(const std::string& message) {
  State().failure = message;
  return State().failure.c_str();
}

template <class I>
qv::ComPtr<I> As(qv::IDispatch* object) {
  qv::ComPtr<I> result;
  if (object) object->QueryInterface(I::kIID, reinterpret_cast<void**>(result.Put()));
  return result;
}

// Walks every header record and, under each, every record of every tab; stops at the next
// record once the run is cancelled.
const char* Walk(const char* text, qv::IDispatch* application, const char* output_file) {
  g_cancelled = false;
  std::string options = text ? text : "";
  {
    std::lock_guard lock(State().mutex);
    if (!State().next_failure.empty()) {
      State().failure = std::exchange(State().next_failure, {});
      return State().failure.c_str();
    }
  }
  if (options.rfind("fail:", 0) == 0) return Fail(options.substr(5));
  if (!options.empty() && options.front() == '{') {
    {
      std::lock_guard lock(State().mutex);
      State().last_options = options;
    }
    const nlohmann::json parsed = nlohmann::json::parse(options, nullptr, false);
    if (parsed.is_discarded()) return Fail("The options are no JSON text.");
    const nlohmann::json& report = parsed.value("report", nlohmann::json::object());
    const nlohmann::json& settings = report.value("options", nlohmann::json::object());
    options = report.value("NB", std::string()) + "|" + settings.value("QRY", std::string());
  }
  const std::size_t bar = options.find('|');
  const std::string name = options.substr(0, bar);
  const std::string query = bar == std::string::npos ? "" : options.substr(bar + 1);
  const qv::ComPtr<qv::report::IQvReportApplication> app = As<qv::report::IQvReportApplication>(application);
  if (!app) return Fail("No report application.");
  qv::VARIANT_BOOL started = 0;
  if (qv::FAILED(app->StartReporting(&started))) return Fail("StartReporting failed.");
  qv::IDispatch* raw = nullptr;
  if (qv::FAILED(app->GetNotebook(qv::BStr(name), 1, qv::BStr(query), 0, &raw)) || !raw)
    return Fail("No notebook " + name);
  qv::ComPtr<qv::IDispatch> notebook_object;
  notebook_object.Attach(raw);
  const qv::ComPtr<qv::IQvReportNotebook> notebook = As<qv::IQvReportNotebook>(notebook_object.Get());
  if (!notebook) return Fail("Not a report notebook.");
  std::vector<qv::ComPtr<qv::IQvReportGrid>> grids;
  for (std::int32_t index = 0;; ++index) {
    qv::IDispatch* grid = nullptr;
    if (qv::FAILED(notebook->GridByIndex(index, &grid)) || !grid) break;
    qv::ComPtr<qv::IDispatch> owned;
    owned.Attach(grid);
    if (auto report_grid = As<qv::IQvReportGrid>(owned.Get())) grids.push_back(report_grid);
  }
  if (grids.empty()) return Fail("No header grid.");
  std::int32_t headers = 0;
  grids.front()->get_RecordCount(&headers);
  int moves = 0;
  for (std::int32_t h = 0; h < headers && !g_cancelled; ++h) {
    grids.front()->put_CurrentRecord(h);
    ++moves;
    for (std::size_t tab = 1; tab < grids.size() && !g_cancelled; ++tab) {
      std::int32_t records = 0;
      grids[tab]->get_RecordCount(&records);
      for (std::int32_t t = 0; t < records && !g_cancelled; ++t) {
        grids[tab]->put_CurrentRecord(t);
        ++moves;
      }
    }
  }
  Log("moves " + std::to_string(moves) + (g_cancelled ? " cancelled" : ""));
  // As the report library does: a cancelled run writes nothing and answers so.
  if (g_cancelled) {
    qv::VARIANT_BOOL stopped = 0;
    app->StopReporting(&stopped);
    return "The report was cancelled.";
  }
  std::ofstream(output_file) << name << ": " << headers << " header records, " << moves << " moves\n";
  qv::VARIANT_BOOL stopped = 0;
  app->StopReporting(&stopped);
  return nullptr;
}

}  // namespace

QV_STUB_EXPORT void SetQvReportingTypeLib(qv::ITypeLib* type_lib) {
  Log(std::string("SetQvReportingTypeLib ") + (type_lib ? "lib" : "null"));
}

QV_STUB_EXPORT const char* InitReporting(const char* java_home, int standalone) {
  Log(std::string("InitReporting ") + java_home + " " + std::to_string(standalone));
  if (!State().init_failure.empty()) return Fail(State().init_failure);
  return nullptr;
}

QV_STUB_EXPORT int ReportingAvailable() { return State().available ? 1 : 0; }

QV_STUB_EXPORT const char* SetLogoInfo(const char* logo_file, int width, int height) {
  Log(std::string("SetLogoInfo ") + logo_file + " " + std::to_string(width) + "x" + std::to_string(height));
  if (!State().logo_failure.empty()) return Fail(State().logo_failure);
  return nullptr;
}

QV_STUB_EXPORT const char* GenerateDesignAndRunReport(const char* options, qv::IDispatch* application,
                                                      const char* output_file, const char* format,
                                                      const char* user_name) {
  Log(std::string("GenerateDesignAndRunReport ") + format + " " + user_name);
  return Walk(options, application, output_file);
}

QV_STUB_EXPORT const char* GenerateReport(const char* report, qv::IDispatch* application, const char* output_file,
                                          const char* format, const char* user_name) {
  Log(std::string("GenerateReport ") + format + " " + user_name);
  return Walk(report, application, output_file);
}

QV_STUB_EXPORT const char* GenerateDesign(const char* options, qv::IDispatch*, qv::BStr* design) {
  Log("GenerateDesign");
  const std::string text = options ? options : "";
  if (text.rfind("fail:", 0) == 0) return Fail(text.substr(5));
  *design = qv::BStr("design of " + text);
  return nullptr;
}

#ifndef QV_STUB_WITHOUT_CANCEL
QV_STUB_EXPORT void CancelReport() {
  Log("CancelReport");
  g_cancelled = true;
}
#endif

// What the tests steer and read.
QV_STUB_EXPORT const char* StubReportLog() {
  static std::string copy;
  std::lock_guard lock(State().mutex);
  copy = State().log;
  return copy.c_str();
}
QV_STUB_EXPORT const char* StubReportLastOptions() {
  static std::string copy;
  std::lock_guard lock(State().mutex);
  copy = State().last_options;
  return copy.c_str();
}
QV_STUB_EXPORT void StubReportFailNext(const char* message) {
  std::lock_guard lock(State().mutex);
  State().next_failure = message ? message : "";
}
QV_STUB_EXPORT void StubReportReset(const char* init_failure, const char* logo_failure, int available) {
  std::lock_guard lock(State().mutex);
  State().log.clear();
  State().init_failure = init_failure ? init_failure : "";
  State().logo_failure = logo_failure ? logo_failure : "";
  State().available = available != 0;
  State().next_failure.clear();
  State().last_options.clear();
}
