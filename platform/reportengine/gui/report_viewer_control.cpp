/*
 * Offers the report viewer class to COM while the PDF viewer module makes the objects. One shared
 * class factory calls MakeModuleControl for each new control, and that goes through a module entry
 * looked up at first use. The same class ID and program IDs serve the registration within this
 * process and the registry entries.
 */
#include "platform/reportengine/gui/report_viewer_control.h"

#include "platform/com/activation.h"
#include "platform/com/class_registration.h"
#include "platform/com/com_server.h"
#include "platform/com/error_info.h"
#include "platform/reportengine/gui/pdf_viewer_module.h"

namespace qv {

namespace {

// A new control made by the module, which is loaded now when it is not yet.
ComPtr<IUnknown> MakeModuleControl() {
  // Looked up once and kept. When the lookup throws, the static stays unset and the next call
  // tries again.
  static const auto make = reinterpret_cast<TMakeReportViewerFn>(PdfViewerModuleEntry(kMakeReportViewerEntry));
  ComPtr<IUnknown> control;
  if (const HRESULT hr = make(control.Put()); FAILED(hr))
    throw EOleSysError("The PDF viewer module made no report viewer.", hr);
  return control;
}

}  // namespace

ComPtr<IClassFactory> ReportViewerClassFactory() {
  // The static reference keeps the one factory alive between calls; callers get references of
  // their own.
  static const ComPtr<TComObjectFactory> factory =
      MakeComObject<TComObjectFactory>(kReportViewerClsid, kReportViewerProgId, "Quorvia desk report viewer",
                                       MakeModuleControl, tmApartment, kReportViewerVersionIndependentProgId);
  return ComPtr<IClassFactory>(factory.Get());
}

HRESULT RegisterReportViewerClass() {
  static DWORD cookie = 0;
  // A set cookie marks the class as registered, so a repeated call changes nothing.
  if (cookie) return S_OK;
  return CoRegisterClassObject(kReportViewerClsid, ReportViewerClassFactory().Get(), CLSCTX_INPROC_SERVER,
                               REGCLS_MULTIPLEUSE, &cookie);
}

HRESULT UpdateReportViewerRegistry(bool do_register, const std::string& program_path) {
  // Removal needs just the class ID; program_path is not read then.
  if (!do_register) return UnregisterInprocServer(kReportViewerClsid);
  TInprocServerEntry entry;
  entry.clsid = kReportViewerClsid;
  entry.description = "Quorvia desk report viewer";
  entry.library_path = program_path;
  entry.threading_model = tmApartment;
  entry.prog_id = kReportViewerProgId;
  entry.version_independent_prog_id = kReportViewerVersionIndependentProgId;
  return RegisterInprocServer(entry);
}

}  // namespace qv
