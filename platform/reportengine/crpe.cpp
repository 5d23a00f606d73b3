/*
 * Renders a report to PDF and hands the file to a window. RenderToFile loads the definition,
 * fetches the rows of the main report and its subreports, checks them, evaluates the formulas,
 * filters the main rows and gives the gathered run to the renderer. Execute does this into a
 * temporary file and then calls the window hook. The row source must be installed first;
 * open_mutex guards the list of components that wait for their window to close.
 */
#include "platform/reportengine/crpe.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/reportengine/report_renderer.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/installed_hook.h"
#include "platform/rtl/text.h"

namespace qv {

QV_PUBLISH(TCrpe) {
  p.Property("ReportName", &TCrpe::ReportName, &TCrpe::SetReportName);
  p.Property("Connect", &TCrpe::Connect, &TCrpe::SetConnect);
  p.Property("WindowTitle", &TCrpe::WindowTitle, &TCrpe::SetWindowTitle);
  p.Property("ReportTitle", &TCrpe::ReportTitle, &TCrpe::SetReportTitle);
  p.Property("WindowState", &TCrpe::WindowState);
  p.Property("WindowTop", &TCrpe::WindowTop);
  p.Property("WindowLeft", &TCrpe::WindowLeft);
  p.Property("WindowWidth", &TCrpe::WindowWidth);
  p.Property("WindowHeight", &TCrpe::WindowHeight);
  p.Property("PreviewZoom", &TCrpe::PreviewZoom);
  p.Method("Execute", &TCrpe::Execute);
}

namespace {

TInstalledHook<IReportRowSource*>& RowSourceHook() {
  static TInstalledHook<IReportRowSource*> hook;
  return hook;
}

TInstalledHook<TReportWindowHook>& WindowHook() {
  static TInstalledHook<TReportWindowHook> hook;
  return hook;
}

// The components whose report window is open, so that a closing window can reach its own.
std::mutex open_mutex;
// Use only with open_mutex held. The pointers are not owned; a component is listed at most once.
std::vector<TCrpe*>& OpenComponents() {
  static std::vector<TCrpe*> components;
  return components;
}

// The formulas of a run, compiled on first use against the main report's fields.
class TRunScope : public IFormulaScope {
public:
  TRunScope(const TStringList& lines, const std::vector<std::string>& fields) : fields_(fields) {
    for (int i = 0; i < lines.Count(); ++i) {
      const std::string line = lines.Strings(i);
      // Only the first '=' separates: "Late={days} = 3" gives the name "Late" and the text "{days}
      // = 3". A name given twice keeps its last text.
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos || Trim(line.substr(0, equals)).empty())
        throw ECrpeError("The formula line '" + line + "' has no name (Name=formula).");
      texts_[Trim(line.substr(0, equals))] = line.substr(equals + 1);
    }
  }

  int FieldIndex(std::string_view name) const override { return FindReportField(fields_, name); }

  // Compiling passes this scope on, so a formula that refers to another comes back here and has
  // that one compiled first. Null means that no formula has the name.
  const TReportFormula* Formula(std::string_view name) const override {
    const auto compiled = compiled_.find(name);
    if (compiled != compiled_.end()) return compiled->second.get();
    const auto text = texts_.find(name);
    if (text == texts_.end()) return nullptr;
    // If A uses B and B uses A, the second request for A finds A still marked and throws, where it
    // would otherwise recurse without end.
    if (compiling_.count(std::string(name)))
      throw ECrpeError("The formula '" + std::string(name) + "' refers to itself.");
    compiling_.insert(std::string(name));
    auto formula = std::make_unique<TReportFormula>(text->second, *this);
    compiling_.erase(std::string(name));
    return (compiled_[std::string(name)] = std::move(formula)).get();
  }

  const std::map<std::string, std::string, TextLess>& Texts() const { return texts_; }

private:
  // Held by reference: the field list must outlive the scope, and its order must not change, since
  // FieldIndex answers positions in it.
  const std::vector<std::string>& fields_;
  std::map<std::string, std::string, TextLess> texts_;
  mutable std::map<std::string, std::unique_ptr<TReportFormula>, TextLess> compiled_;
  mutable std::set<std::string, TextLess> compiling_;
};

const std::vector<std::string> kNoParameters;

TReportRows Fetch(IReportRowSource& source, const std::string& connect, const TReportDataSpec& data,
                  const std::vector<std::string>& params) {
  try {
    return source.Fetch(connect, data, params);
  } catch (const ECrpeError&) {
    // Passed on as it is; other standard exceptions become ECrpeError with their text, so callers
    // catch one type.
    throw;
  } catch (const std::exception& e) {
    throw ECrpeError(e.what());
  }
}

std::string TodayText() { return TReportValue::Date(Date()).ToText(); }

// A new private file for the PDF (mode 0600), its path.
std::string PrivateTemporaryPdf() {
  std::string pattern = QDir::tempPath().toStdString() + "/qvreport-XXXXXX.pdf";
  // The 4 is the length of ".pdf", which must directly follow the six X. The empty file stays
  // after close and keeps the name taken.
  const int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) throw ECrpeError("No temporary file for the report could be made.");
  close(fd);
  return pattern;
}

}  // namespace

IReportRowSource* SetReportRowSource(IReportRowSource* source) { return RowSourceHook().Set(source); }
TReportWindowHook SetReportWindowHook(TReportWindowHook hook) { return WindowHook().Set(std::move(hook)); }

TCrpe::TCrpe() = default;

TCrpe::~TCrpe() {
  // Without this, a window that closes later would reach a destroyed component.
  std::lock_guard lock(open_mutex);
  auto& open = OpenComponents();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

void TCrpe::SetParameter(const std::string& subreport, int index, std::string value) {
  if (index < 0 || index > 1000) throw ECrpeError("Parameter index " + std::to_string(index) + " is out of range.");
  std::vector<std::string>& list = parameters_[subreport];
  // Setting index 2 in an empty list makes three entries, the first two empty. The limit above
  // keeps a list to 1001 entries.
  if (static_cast<int>(list.size()) <= index) list.resize(static_cast<std::size_t>(index) + 1);
  list[static_cast<std::size_t>(index)] = std::move(value);
}

const std::vector<std::string>& TCrpe::Parameters(const std::string& subreport) const {
  const auto found = parameters_.find(subreport);
  return found == parameters_.end() ? kNoParameters : found->second;
}

int TCrpe::RenderToFile(const std::string& pdf_path) const {
  if (report_name_.empty()) throw ECrpeError("No report file is named.");
  const TReportDefinition definition = LoadReportDefinition(report_name_);
  IReportRowSource* source = RowSourceHook().Get();
  if (!source) throw ECrpeError("Reports have no data source in this program.");

  TReportRun run;
  run.Definition = &definition;
  run.Rows = Fetch(*source, connect_, definition.Data, Parameters(""));
  for (const TSubreportDefinition& sub : definition.Subreports)
    run.Subreports[sub.Name] = Fetch(*source, connect_, sub.Data, Parameters(sub.Name));
  // A misspelt subreport name stops the run here, as its values would otherwise go unused without
  // notice.
  for (const auto& [name, list] : parameters_)
    if (!name.empty() && !run.Subreports.count(name))
      throw ECrpeError("The report '" + report_name_ + "' has no subreport '" + name + "'.");
  CheckReportFields(run, report_name_);
  for (const std::vector<TReportValue>& row : run.Rows.Rows)
    if (row.size() != run.Rows.Fields.size()) throw ECrpeError("The report's data gave a row of the wrong width.");
  for (const auto& [name, rows] : run.Subreports)
    for (const std::vector<TReportValue>& row : rows.Rows)
      if (row.size() != rows.Fields.size()) throw ECrpeError("The report's data gave a row of the wrong width.");

  const TRunScope scope(formulas_, run.Rows.Fields);
  // Formula texts are worked out once per run, not per row: fields read as default values from a
  // row of full width, so field positions stay in range.
  const std::vector<TReportValue> no_row(run.Rows.Fields.size());
  for (const auto& [name, text] : scope.Texts())
    run.FormulaTexts[name] = scope.Formula(name)->Evaluate(no_row).ToText();

  // A single line, even a blank one, replaces the report's own selection; a blank selection keeps
  // all rows.
  const std::string selection = selection_.Count() > 0 ? Trim(selection_.Text()) : definition.Selection;
  if (!Trim(selection).empty()) {
    const TReportFormula formula(selection, scope);
    std::vector<std::vector<TReportValue>> kept;
    // Kept rows are moved out in their order, so the old list must be replaced as a whole
    // afterwards. Subreport rows are not filtered.
    for (std::vector<TReportValue>& row : run.Rows.Rows)
      if (formula.Selects(row)) kept.push_back(std::move(row));
    run.Rows.Rows = std::move(kept);
  }
  run.ReportTitle = report_title_.empty() ? definition.Title : report_title_;
  run.PrintDate = TodayText();
  return RenderReport(run, pdf_path);
}

void TCrpe::Execute() {
  const std::string pdf = PrivateTemporaryPdf();
  try {
    RenderToFile(pdf);
  } catch (...) {
    std::remove(pdf.c_str());
    throw;
  }
  // Looked up after rendering, so a program without a hook still gets the report's errors.
  const TReportWindowHook hook = WindowHook().Get();
  if (!hook) {
    std::remove(pdf.c_str());
    return;
  }
  TReportWindowRequest request;
  request.PdfPath = pdf;
  request.Title = window_title_;
  request.Top = WindowTop;
  request.Left = WindowLeft;
  request.Width = WindowWidth;
  request.Height = WindowHeight;
  request.State = WindowState;
  request.Zoom = PreviewZoom;
  std::intptr_t window = 0;
  try {
    // Called without open_mutex, because ReportWindowClosed locks it and it is not recursive.
    // Until a handle comes back, the file is this method's to remove.
    window = hook(request);
  } catch (const ECrpeError&) {
    std::remove(pdf.c_str());
    throw;
  } catch (const std::exception& e) {
    std::remove(pdf.c_str());
    throw ECrpeError(e.what());
  }
  if (!window) {
    std::remove(pdf.c_str());
    return;
  }
  std::lock_guard lock(open_mutex);
  // A second Execute replaces the first window's handle, so closing that earlier window no longer
  // changes this component.
  window_ = window;
  auto& open = OpenComponents();
  if (std::find(open.begin(), open.end(), this) == open.end()) open.push_back(this);
}

void TCrpe::ReportWindowClosed(std::intptr_t window) {
  // Zero marks a component without a window, so it can never name one.
  if (!window) return;
  std::lock_guard lock(open_mutex);
  auto& open = OpenComponents();
  for (TCrpe* component : open)
    if (component->window_ == window) component->window_ = 0;
  open.erase(std::remove_if(open.begin(), open.end(), [](TCrpe* c) { return c->window_ == 0; }), open.end());
}

}  // namespace qv
