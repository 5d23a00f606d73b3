#pragma once
// TReportingLibrary: the process's report library as the main windows, the Application object
// and the report wizard use it. It starts the report engine once per session (the flag is kept
// by the session's main window) with a progress form, hands over the program's type library,
// the Java home and the custom logo, and runs the library's report calls with the main windows
// in modal state.

#include <string>

#include "shell/bars/report_services.h"

class QImage;

namespace qv {

class TQvApplication;
class TQvConfiguration;

// The name of the configured picture handed to the engine as its logo.
inline constexpr const char* kReportCustomLogo = "ReportCustomLogo";

class TReportingLibrary : public IReportingLibrary {
public:
  // `program_folder` (trailing "/") is where the Java home search starts; empty: the
  // program's own folder.
  explicit TReportingLibrary(std::string program_folder = {});

  bool Loaded() const override;
  bool ReportingAvailable() override;
  // Raises "Reporting library not available" without the library, the library's failure of
  // InitReporting or SetLogoInfo, or the failure to write the logo; the flag then stays false.
  void InitReportingEngine(TQvConfiguration& session) override;
  std::string GenerateDesign(const std::string& options, IDispatch* application) override;

  // The report runs: the application goes in as its main-thread forwarder; meanwhile the main
  // windows are modal, so only the progress form and painting take messages. The library's
  // failure is raised with its text.
  void GenerateDesignAndRunReport(const std::string& options, TQvApplication& application,
                                  const std::string& output_file, const std::string& format,
                                  const std::string& user_name);
  void GenerateReport(const std::string& report, TQvApplication& application, const std::string& output_file,
                      const std::string& format, const std::string& user_name);
  // Asks the running report to stop (the progress form's Cancel).
  void CancelReport();

  // The file the custom logo is written to: "quorvia/ReportCustomLogo.gif" in the
  // application-data folder (created when missing), else in the program's folder.
  std::string LogoFile() const;

private:
  std::string program_folder_;
};

// Starts the process's report engine for `session`, raising "Could not initialize the report
// engine: " and the reason when it cannot start.
void StartReportEngine(TQvConfiguration& session);

// Until the notebook report wizard is installed, a notebook's report command starts the report
// engine as the wizard does first (its failure is what the user sees) and then answers that no
// wizard is there.
void InstallReportEngineStartForWizard();

// Writes `image` as a GIF to `file` through a temporary file in its folder renamed over it, so
// a reader holding the earlier file keeps its copy; raises when the file cannot be written.
void WriteGifFile(const QImage& image, const std::string& file);

}  // namespace qv
