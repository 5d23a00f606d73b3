#pragma once
// The two kinds of saved report that are designs rather than scripts: a report design in JSON
// text, run through the notebook report wizard on the notebook it names, and a report-designer
// text, which a new report wizard of the session generates on its own.
//
// A JSON design has the form
//   {"report": {"NB": "<notebook>",
//               "options": {"QRY": "...", "SORT": "...", "run": "Y", "title": "...", ...},
//               "grids": [{"id": "<tab>", "layout": {"type": "vertical",
//                                                   "columns": [{"name": "...", "colWidth": 80}]},
//                          "options": {"CNT": 100}, "sort": [...], "total": [...]}]}}
// Keys are matched exactly; "Y" values and the words of layout, paper and column choices are
// compared without regard to case.

#include <string>

namespace qv {

class IReportApplication;
class INBReportWizard;

// The flags saved reports give the Application object's report operation.
constexpr int kSavedReportNotebookFlags = 16;

extern const char* const kCouldNotOpenNotebook;  // "Could not open the notebook."
extern const char* const kNotASectionSet;        // "The notebook's object was not a TQvDataSectionSet!"
extern const char* const kNoRecordsForReport;    // "No records were found to create a report."
extern const char* const kInvalidReportDesign;   // "The saved report is not a valid report design: "

// Runs the JSON design `design` on its notebook: the notebook is opened for the report (or the
// user's active one taken), its grids get the design's columns and widths, a pending find runs,
// and the notebook's report wizard gets the design's options and runs, interactively when
// `ctrl_held` or when the design's "run" option is present and is not "Y". The application's
// reporting is started first and stopped at the end in every case. An unopened notebook and an
// empty find end with a message box; a text that is not a JSON design, and a notebook object of
// another class, raise.
void RunJsonReport(IReportApplication& application, const std::string& design, bool ctrl_held);

// Generates the report-designer text `design` with `wizard` (a new wizard of the session),
// with the application's reporting started around it and stopped in every case.
void RunDesignReport(IReportApplication& application, INBReportWizard& wizard, const std::string& design);

}  // namespace qv
