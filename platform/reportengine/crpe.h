#pragma once
// TCrpe: the report component. It is given a report file (report_file.h), the connect text,
// formulas, a selection formula and parameter values; Execute reads the rows through the
// installed row source, renders the report to a private temporary PDF and shows it in the
// report window that the installed window hook makes.
//
// Typical use:
//   TCrpe report;
//   report.SetReportName("/path/matters.qvr");
//   report.Formulas().Add("By=StringVar User := \"BY: Ann\"");
//   report.SelectionFormula().Add("{status} = 'Open'");
//   report.SetParameter("", 0, "17");        // main report; SetParameter("Parties", 0, ...)
//   report.Execute();                        // raises ECrpeError with the engine's text
//
// The program installs the row source (SetReportRowSource) and the window hook
// (SetReportWindowHook) at start; without a hook Execute renders and keeps no window.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/reflect/published.h"
#include "platform/reportengine/report_data.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"

namespace qv {

// Every failure of the report engine: the report file, a formula, the data, the PDF.
QV_DECLARE_EXCEPTION(ECrpeError, Exception);

enum TCrWindowState { wsNormal, wsMinimized, wsMaximized };
QV_ENUM_INFO(TCrWindowState, wsNormal, wsMinimized, wsMaximized);

class TCrpe;

// What the report window needs of a run: the PDF (the window owns it from then on and removes
// it when it closes) and the window settings of the component.
struct TReportWindowRequest {
  std::string PdfPath;
  std::string Title;
  int Top = 0, Left = 0, Width = 0, Height = 0;
  TCrWindowState State = wsNormal;
  int Zoom = 0;  // percent; 0 shows the whole page width
};

// Makes and shows the report window of a run; answers the window's handle (0: none made). The
// window must call TCrpe::ReportWindowClosed(handle) when it closes.
using TReportWindowHook = std::function<std::intptr_t(const TReportWindowRequest& request)>;

// Installs the row source every TCrpe reads through (null: none; Execute then fails). The
// source must outlive its installation. Returns the one before.
IReportRowSource* SetReportRowSource(IReportRowSource* source);
// Installs the hook Execute shows its PDF with. Returns the one before.
TReportWindowHook SetReportWindowHook(TReportWindowHook hook);

class TCrpe : public TReflected {
  QV_PUBLISHED(TCrpe, TReflected)

public:
  TCrpe();
  ~TCrpe() override;

  const std::string& ReportName() const { return report_name_; }
  void SetReportName(const std::string& value) { report_name_ = value; }
  // The connect text ("DSN=...;UID=...;PWD=...;DSQ=<database>"); its password is never used or
  // logged.
  const std::string& Connect() const { return connect_; }
  void SetConnect(const std::string& value) { connect_ = value; }
  const std::string& WindowTitle() const { return window_title_; }
  void SetWindowTitle(const std::string& value) { window_title_ = value; }
  // The {ReportTitle} of the pages; the report file's title when empty.
  const std::string& ReportTitle() const { return report_title_; }
  void SetReportTitle(const std::string& value) { report_title_ = value; }

  TCrWindowState WindowState = wsNormal;
  int WindowTop = 0;
  int WindowLeft = 0;
  int WindowWidth = 808;
  int WindowHeight = 600;
  // Percent of the full page size; 0 fits the page width to the window.
  int PreviewZoom = 0;

  // Lines "Name=formula text"; a formula of the report file is referred to as {@Name}.
  TStringList& Formulas() { return formulas_; }
  const TStringList& Formulas() const { return formulas_; }
  // Lines of one selection formula (joined with line breaks); the report file's own selection
  // when empty.
  TStringList& SelectionFormula() { return selection_; }
  const TStringList& SelectionFormula() const { return selection_; }

  // The parameter `index` (0-based) of the main report (subreport "") or of the named
  // subreport (any case). Gaps are empty parameters.
  void SetParameter(const std::string& subreport, int index, std::string value);
  const std::vector<std::string>& Parameters(const std::string& subreport) const;
  void ClearParameters() { parameters_.clear(); }

  // Renders the report to `pdf_path`; answers the number of pages. Raises ECrpeError.
  int RenderToFile(const std::string& pdf_path) const;
  // Renders to a private temporary PDF (mode 0600) and opens the report window on it through
  // the hook. Raises ECrpeError with the engine's text; no file is left behind on failure.
  void Execute();

  // The window of the last Execute while it is open; 0 otherwise.
  std::intptr_t ReportWindow() const { return window_; }
  // Called by the report window as it closes: every component whose window it was forgets it.
  static void ReportWindowClosed(std::intptr_t window);

private:
  std::string report_name_;
  std::string connect_;
  std::string window_title_;
  std::string report_title_;
  TStringList formulas_;
  TStringList selection_;
  std::map<std::string, std::vector<std::string>, TextLess> parameters_;
  std::intptr_t window_ = 0;
};

}  // namespace qv
