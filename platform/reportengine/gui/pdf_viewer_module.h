#pragma once
// The PDF viewer lives in a module of its own, "libqvpdfviewer.so" beside the program: Qt PDF and
// the viewer's widgets are loaded when a report is first shown or a PDF first printed, not at the
// program's start. These are the module's entries; the program reaches them through PrintPdfFile,
// PrintPdfFileWithDialog and the report viewer control's class object. GUI thread only.

#include <string>

#include "platform/com/unknown.h"

class QPrinter;
class QString;
class QWidget;

namespace qv {

inline constexpr const char* kPdfViewerModuleFile = "libqvpdfviewer.so";

// The pages printed, or -1 with `error` set.
inline constexpr const char* kPdfPrintFileEntry = "QvPdfPrintFile";
using TPdfPrintFileFn = int (*)(const QString& pdf_path, QPrinter& printer, std::string& error);
inline constexpr const char* kPdfPrintFileWithDialogEntry = "QvPdfPrintFileWithDialog";
using TPdfPrintFileWithDialogFn = int (*)(const QString& pdf_path, QWidget* parent, std::string& error);
// A new report viewer control (its IUnknown, one reference) in `*object`.
inline constexpr const char* kMakeReportViewerEntry = "QvMakeReportViewer";
using TMakeReportViewerFn = HRESULT (*)(IUnknown** object);

// Whether the module is loaded in this process.
bool PdfViewerModuleLoaded();
// The address of the module's entry `name`, the module loaded first; raises Exception("The PDF
// viewer module (libqvpdfviewer.so) cannot be loaded: <reason>") when it cannot be, or names the
// entry it lacks.
void* PdfViewerModuleEntry(const char* name);

}  // namespace qv
