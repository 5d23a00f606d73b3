#pragma once
// The page layout of a report, written to PDF with QPdfWriter: the header lines, the column
// captions and the footer lines on every page; group captions and group totals as the group
// fields change (a group with a page break starts a new page); the linked rows of each
// subreport under its main row; the report's totals at the end. Rows are sorted by the group
// fields (stably) before they are laid out. Needs a QGuiApplication (the fonts).

#include <map>
#include <string>

#include "platform/reportengine/report_file.h"
#include "platform/reportengine/report_formula.h"
#include "platform/rtl/text.h"

namespace qv {

struct TReportRun {
  const TReportDefinition* Definition = nullptr;
  TReportRows Rows;                                         // the main report's rows, selected
  std::map<std::string, TReportRows, TextLess> Subreports;  // by name
  std::string ReportTitle;
  // The text a header or footer shows for {@name}; empty for a formula not given.
  std::map<std::string, std::string, TextLess> FormulaTexts;
  std::string PrintDate;  // "yyyy-mm-dd"
};

// Checks that every field the definition names (columns, groups, totals, links) is one of the
// rows'; raises ECrpeError naming the file, the member and the field.
void CheckReportFields(const TReportRun& run, const std::string& file_name);

// Writes the report to `pdf_path` and answers the number of pages; raises ECrpeError when the
// file cannot be written.
int RenderReport(const TReportRun& run, const std::string& pdf_path);

}  // namespace qv
