/*
 * Loads the PDF viewer module on demand through one shared library object and finds its entries by
 * name.
 */
#include "platform/reportengine/gui/pdf_viewer_module.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/lazy_library.h"

namespace qv {

namespace {

TLazyLibrary& Module() {
  static TLazyLibrary module(kPdfViewerModuleFile, "PDF viewer module", TLazyLibrary::TPlace::BesideProgram);
  return module;
}

}  // namespace

bool PdfViewerModuleLoaded() { return Module().InProcess(); }

void* PdfViewerModuleEntry(const char* name) {
  // Must come before the symbol lookup, so that a module that cannot be loaded is reported as
  // such.
  Module().Require();
  void* entry = Module().Symbol(name);
  if (!entry) throw Exception(std::string("The PDF viewer module (") + kPdfViewerModuleFile + ") has no " + name + ".");
  return entry;
}

}  // namespace qv
