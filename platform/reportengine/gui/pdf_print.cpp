/*
 * Forwards printing to the PDF viewer module and turns its negative result and error text back
 * into ECrpeError.
 */
#include "platform/reportengine/gui/pdf_print.h"

#include "platform/reportengine/crpe.h"
#include "platform/reportengine/gui/pdf_viewer_module.h"

namespace qv {

namespace {

int Printed(int pages, const std::string& error) {
  if (pages < 0) throw ECrpeError(error);
  return pages;
}

}  // namespace

int PrintPdfFile(const QString& pdf_path, QPrinter& printer) {
  // Looked up once and kept; if the lookup throws, the next call tries again. The function type
  // must match the entry's name, as the cast checks nothing.
  static const auto print = reinterpret_cast<TPdfPrintFileFn>(PdfViewerModuleEntry(kPdfPrintFileEntry));
  std::string error;
  return Printed(print(pdf_path, printer, error), error);
}

int PrintPdfFileWithDialog(const QString& pdf_path, QWidget* parent) {
  static const auto print =
      reinterpret_cast<TPdfPrintFileWithDialogFn>(PdfViewerModuleEntry(kPdfPrintFileWithDialogEntry));
  std::string error;
  return Printed(print(pdf_path, parent, error), error);
}

}  // namespace qv
