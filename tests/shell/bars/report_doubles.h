#pragma once
// Doubles of the reporting side for the saved-report tests: an Application object whose report
// operation answers a prepared notebook, a section set with grids that record what they are
// told, and a report wizard that keeps its options and records its runs. Every call of note goes
// to one shared log, so tests can check the order of StartReporting, the run and StopReporting.

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/bars/report_services.h"

namespace qv::testing_support {

using TCallLog = std::vector<std::string>;

class TFakeReportGrid : public IReportGrid {
public:
  bool query_mode = false;
  bool bookmarks = false;
  // The source names of the columns visible when the grid was set up, in display order.
  std::vector<std::string> columns;
  int indicator_offset = 1;
  std::vector<std::pair<int, int>> widths;  // (grid column, width) as set
  bool displayed_set = false;
  std::vector<std::string> displayed;

  bool InQueryMode() const override { return query_mode; }
  bool HasBookmarks() const override { return bookmarks; }
  bool ColumnVisibleAtSetup(const std::string& name) const override {
    return std::find(columns.begin(), columns.end(), name) != columns.end();
  }
  int GetColumnIndex(const std::string& name) const override {
    const auto found = std::find(columns.begin(), columns.end(), name);
    return found == columns.end() ? -1 : static_cast<int>(found - columns.begin());
  }
  int IndicatorOffset() const override { return indicator_offset; }
  void SetColWidth(int grid_column, int width) override { widths.emplace_back(grid_column, width); }
  void SetDisplayedColumns(const std::vector<std::string>& names) override {
    displayed_set = true;
    displayed = names;
  }
};

class TFakeReportWizard : public INBReportWizard {
public:
  explicit TFakeReportWizard(TCallLog& log) : log_(log) {}
  ~TFakeReportWizard() override { log_.push_back("wizard freed"); }

  TNBReportGridOptions header;
  std::map<std::string, TNBReportGridOptions> tabs;
  TNBReportOptions report;
  bool fail_generate = false;

  TNBReportGridOptions* Options(const std::string& id) override {
    const auto found = tabs.find(id);
    return found == tabs.end() ? nullptr : &found->second;
  }
  TNBReportGridOptions& HeaderOptions() override { return header; }
  TNBReportOptions& ReportOptions() override { return report; }
  void Execute(bool interactive) override { log_.push_back(interactive ? "execute interactive" : "execute"); }
  void GenerateReport(const std::string& design) override {
    log_.push_back("generate " + design);
    if (fail_generate) throw std::runtime_error("generate failed");
  }

private:
  TCallLog& log_;
};

class TFakeReportSectionSet : public IReportSectionSet {
public:
  explicit TFakeReportSectionSet(TCallLog& log) : wizard(log), log_(log) {}

  TFakeReportGrid header;
  std::map<std::string, TFakeReportGrid> tabs;
  bool find_answer = true;
  TFakeReportWizard wizard;

  IReportGrid* HeaderGrid() override { return &header; }
  IReportGrid* GetTabByName(const std::string& id) override {
    const auto found = tabs.find(id);
    return found == tabs.end() ? nullptr : &found->second;
  }
  bool Find() override {
    log_.push_back("find");
    return find_answer;
  }
  INBReportWizard& StartNBReport(bool show) override {
    log_.push_back(show ? "wizard shown" : "wizard");
    return wizard;
  }

private:
  TCallLog& log_;
};

class TFakeReportApplication : public IReportApplication {
public:
  explicit TFakeReportApplication(TCallLog& log) : set(log), log_(log) { answer.set = &set; }

  TFakeReportSectionSet set;
  TReportNotebook answer{TReportNotebook::rnSectionSet, nullptr, true};
  bool fail_start = false;
  std::string notebook, query;
  int flags = 0;

  void StartReporting() override {
    log_.push_back("start");
    if (fail_start) throw std::runtime_error("Could not initialize the report engine: no engine");
  }
  void StopReporting() override { log_.push_back("stop"); }
  TReportNotebook ReportNotebook(const std::string& nb, const std::string& q, int f) override {
    log_.push_back("open");
    notebook = nb;
    query = q;
    flags = f;
    return answer;
  }

private:
  TCallLog& log_;
};

}  // namespace qv::testing_support
