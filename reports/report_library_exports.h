#pragma once
// The entry points of the report library (libqvsuiteReport.so), as the library exports them
// and the program binds them by name. Texts are UTF-8; an entry point that can fail returns its
// failure's message (valid until the next call into the library) and null on success.

#include <cstdint>

namespace qv {
struct ITypeLib;
struct IDispatch;
class BStr;
}  // namespace qv

extern "C" {

// Hands over the program's own type library.
void SetQvReportingTypeLib(qv::ITypeLib* type_lib);
// Starts the report engine with the Java home folder; the stand-alone flag is passed, unused.
const char* InitReporting(const char* java_home, int standalone);
// Whether the report engine is ready (non-zero).
int ReportingAvailable();
// Hands over the custom logo file and its size in pixels.
const char* SetLogoInfo(const char* logo_file, int width, int height);
// Designs and runs the report that `options` (JSON) describe; `application` is the session's
// IQvReportApplication; writes `output_file` in `format` ("PDF", "HTML" or "DOC").
const char* GenerateDesignAndRunReport(const char* options, qv::IDispatch* application, const char* output_file,
                                       const char* format, const char* user_name);
// Runs a saved report text, with the same arguments otherwise.
const char* GenerateReport(const char* report, qv::IDispatch* application, const char* output_file, const char* format,
                           const char* user_name);
// The design that `options` describe, into `design`.
const char* GenerateDesign(const char* options, qv::IDispatch* application, qv::BStr* design);
// Asks a running report to stop at its next record.
void CancelReport();
}

namespace qv {

// The entry points' types, as the program keeps them.
using TSetQvReportingTypeLibFn = decltype(&::SetQvReportingTypeLib);
using TInitReportingFn = decltype(&::InitReporting);
using TReportingAvailableFn = decltype(&::ReportingAvailable);
using TSetLogoInfoFn = decltype(&::SetLogoInfo);
using TGenerateDesignAndRunReportFn = decltype(&::GenerateDesignAndRunReport);
using TGenerateReportFn = decltype(&::GenerateReport);
using TGenerateDesignFn = decltype(&::GenerateDesign);
using TCancelReportFn = decltype(&::CancelReport);

}  // namespace qv
