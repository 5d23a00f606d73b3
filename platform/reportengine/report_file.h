#pragma once
// The report file: a JSON text of our own that says what a report reads and how its pages
// look. TCrpe (crpe.h) renders one to PDF.
//
//   {
//     "title": "Matters by status",               optional; the ReportTitle default
//     "page": {                                    optional
//       "paper": "Letter",                         "Letter" (default), "Legal", "Executive", "A4"
//       "orientation": "Portrait",                 "Portrait" (default) or "Landscape"
//       "margins": [15, 15, 15, 15]                top, left, bottom, right in millimetres
//     },
//     "data": {"select": "SELECT ... WHERE k = :key"}   or   {"procedure": "name"}
//     "header": ["{ReportTitle}", "{@By}"],        lines at the top of every page
//     "footer": ["Page {Page}", "{PrintDate}"],    lines at the bottom of every page
//     "columns": [                                 at least one
//       {"field": "matter.status", "caption": "Status", "width": 30,
//        "format": "#,##0.00", "align": "right"}   width in millimetres (default 30), format
//     ],                                           a number or date picture, align "left"
//                                                  (default), "center" or "right"
//     "groups": [{"field": "status", "caption": "Status", "pageBreak": true, "totals": ["fees"]}],
//     "totals": ["fees"],                          sums at the end of the report
//     "selection": "{status} <> 'Closed'",         default selection formula
//     "subreports": [{"name": "Parties", "data": {...}, "columns": [...],
//                     "links": [{"field": "matter_key", "subfield": "matter_key"}]}]
//   }
//
// Texts of "header" and "footer" may hold {@Formula} (a formula's value), {ReportTitle},
// {Page} (the page number) and {PrintDate} (today, "yyyy-mm-dd"); a {@Formula} the report
// component was not given shows nothing. A group's caption is its own "caption", else the
// caption of its field's column, else the field. A field is named as the row
// source gives it or as "table.field"; names compare without regard to case. Member names are
// case-sensitive; members not listed here are refused, so that a misspelt member never passes
// unnoticed.

#include <string>
#include <string_view>
#include <vector>

#include "platform/reportengine/report_data.h"

namespace qv {

enum TReportAlign { raLeft, raCenter, raRight };

struct TReportColumn {
  std::string Field;
  std::string Caption;  // the field when not given
  double WidthMm = 30;
  std::string Format;
  TReportAlign Align = raLeft;
};

struct TReportGroup {
  std::string Field;
  std::string Caption;  // empty: the caption of the field's column, else the field
  bool PageBreak = false;
  std::vector<std::string> Totals;  // fields summed per group
};

struct TReportLink {
  std::string Field;     // of the main report's row
  std::string SubField;  // of the subreport's row
};

struct TSubreportDefinition {
  std::string Name;
  TReportDataSpec Data;
  std::vector<TReportColumn> Columns;
  std::vector<TReportLink> Links;
};

struct TReportPage {
  std::string Paper = "Letter";
  bool Landscape = false;
  double MarginsMm[4] = {15, 15, 15, 15};  // top, left, bottom, right
};

struct TReportDefinition {
  std::string Title;
  TReportPage Page;
  TReportDataSpec Data;
  std::vector<std::string> Header;
  std::vector<std::string> Footer;
  std::vector<TReportColumn> Columns;
  std::vector<TReportGroup> Groups;
  std::vector<std::string> Totals;
  std::string Selection;
  std::vector<TSubreportDefinition> Subreports;
};

// The definition in `text`; `file_name` names the file in errors. Raises ECrpeError
// ("<file>: ..." naming the member) for a text that is no JSON, a missing or misspelt member
// or a value of the wrong kind.
TReportDefinition ParseReportDefinition(std::string_view text, const std::string& file_name);
// The definition in the file `path`; raises ECrpeError when it cannot be read.
TReportDefinition LoadReportDefinition(const std::string& path);

// The page size in millimetres of a paper name ("Letter", "Legal", "Executive", "A4", any
// case), portrait; false for an unknown name.
bool PaperSizeMm(std::string_view paper, double& width, double& height);

}  // namespace qv
