#pragma once
// The members of the host object "Ovra" that reach report forms, report viewer windows and the
// document-management searches:
//
//   ActiveReport, Report       the run's Sender when it is a report form, else the report form
//                              of the session's active report dialog (IReport); nil for none
//   CreateCRViewer(classID)    a new report viewer window over the control of that ProgID or
//                              class ID, shown without waiting; the current report (as Report
//                              gives it) follows it. Its IReportViewer, or 0 without a control.
//                              A failure is shown ("Error creating Crystal Report Viewer: ...")
//                              and the member returns normally.
//   PCDocsQBESearch(aSearch)   the documents a query-by-example search finds, an array object
//   PCDocsQuickSearch(aSearch) the same with the quick search
//
// The viewer window and the searches live in the reports unit, which installs them here.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "script/ovra/ovra_builtins.h"

namespace qv {
class TQvConfiguration;
}

namespace qv::ovra {

std::span<const TOvraBuiltin> ReportBuiltins();

// The Report object of `host`'s run (see above), as IReport; null when there is none.
ComPtr<IDispatch> ReportObject(IOvraBuiltinHost& host);

// A report viewer window just made and shown: its IReportViewer (or the integer 0) and the
// window's handle.
struct TReportViewerWindow {
  Variant viewer;
  std::int32_t handle = 0;
};

struct TReportBuiltinHooks {
  // Makes and shows a viewer window of `session` over the control `class_id` names; raises what
  // making it raises.
  std::function<TReportViewerWindow(TQvConfiguration* session, const Variant& class_id)> CreateViewer;
  // Runs the document-management search (by example or quick) and answers its result.
  std::function<Variant(bool by_example, const std::string& text)> DocsSearch;
};
// Installs the hooks (empty members: none) and answers the ones before.
TReportBuiltinHooks SetReportBuiltinHooks(TReportBuiltinHooks hooks);

}  // namespace qv::ovra
