// Feeds arbitrary texts to the report file reader. A text is either a definition or refused
// with ECrpeError and nothing else; a definition it takes has at least one column, and each
// data source names exactly one of a SELECT and a procedure.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/reportengine/crpe.h"
#include "platform/reportengine/report_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::TReportDefinition report;
  try {
    report = qv::ParseReportDefinition(text, "fuzz.qvr");
  } catch (const qv::ECrpeError&) {
    return 0;
  }
  qv::fuzz::Check(!report.Columns.empty(), "a report without columns is taken");
  qv::fuzz::Check(report.Data.Select.empty() != report.Data.Procedure.empty(), "a report's data names both or none");
  for (const qv::TSubreportDefinition& sub : report.Subreports) {
    qv::fuzz::Check(!sub.Columns.empty(), "a subreport without columns is taken");
    qv::fuzz::Check(sub.Data.Select.empty() != sub.Data.Procedure.empty(), "a subreport's data names both or none");
  }
  double width = 0, height = 0;
  qv::fuzz::Check(qv::PaperSizeMm(report.Page.Paper, width, height), "an unknown paper is taken");
  return 0;
}
