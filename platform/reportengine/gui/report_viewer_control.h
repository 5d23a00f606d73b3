#pragma once
// The report viewer control: an in-process class of the program ("QuorviaReports.Viewer",
// class ID kReportViewerClsid) whose objects hold a TReportPageView. Scripts reach it as a
// dispatch object with the members
//   FileName (read, write)  the PDF shown; writing loads it ("" empties the view)
//   PageCount (read)        its pages
//   Page (read, write)      the page shown, from 1
//   Zoom (read, write)      percent of full size; 0 fits the page width
//   PrintOut([file])        prints with the print dialog, or without one into the PDF `file`;
//                           answers the pages printed
// The window that hosts the control takes its widget through IReportViewerWidget.

#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"

class QWidget;

namespace qv {

inline constexpr GUID kReportViewerClsid = MakeGuid("{6F0D5E2A-93C4-4B1E-9D27-5A8C41E7B3F0}");
inline constexpr const char* kReportViewerProgId = "QuorviaReports.Viewer.1";
inline constexpr const char* kReportViewerVersionIndependentProgId = "QuorviaReports.Viewer";

// How a host window reaches the control's widget (only within this program).
struct IReportViewerWidget : IUnknown {
  static constexpr GUID kIID = MakeGuid("{0B7C3E51-2D8A-4F69-A1E4-7C95D2B08F13}");
  using Inherited = IUnknown;
  // The view; the host may reparent it (the control then no longer deletes it).
  virtual QWidget* ViewerWidget() = 0;

protected:
  ~IReportViewerWidget() = default;
};

// The class object of the control.
ComPtr<IClassFactory> ReportViewerClassFactory();
// Makes the class creatable in this process (ahead of the registry), once; S_OK or the
// failure of CoRegisterClassObject.
HRESULT RegisterReportViewerClass();
// Writes (true) or removes (false) the class's entries under HKEY_CLASSES_ROOT, naming
// `program_path` (absolute) as its server; S_OK or the registry's failure with error info.
HRESULT UpdateReportViewerRegistry(bool do_register, const std::string& program_path);

}  // namespace qv
