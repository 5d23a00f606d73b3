/*
 * Fills the program's browser maker slot with a function that takes its entry from a shared
 * library, looking the entry up when the function first runs.
 */
#include "platform/browser/browser_module.h"

#include <QtGlobal>

#include "platform/rtl/lazy_library.h"

namespace qv {

namespace {

TLazyLibrary& Module() {
  static TLazyLibrary module(kBrowserModuleFile, "web browser module", TLazyLibrary::TPlace::BesideProgram);
  return module;
}

std::unique_ptr<IBrowserView> MakeModuleBrowser(QWidget* parent) {
  // The static keeps the first lookup's result for the life of the process, so a failed lookup is
  // not tried again and later calls answer null too.
  static const auto make = reinterpret_cast<TMakeWebBrowserFn>(Module().Symbol(kBrowserModuleEntry));
  if (!make) {
    static bool told = false;
    if (!told) {
      told = true;
      const std::string reason =
          Module().Error().empty() ? std::string("it has no ") + kBrowserModuleEntry : Module().Error();
      qWarning("The web browser module (%s) cannot be loaded: %s", kBrowserModuleFile, reason.c_str());
    }
    return nullptr;
  }
  return std::unique_ptr<IBrowserView>(make(parent));
}

}  // namespace

void InstallBrowserModule() { SetBrowserMaker(MakeModuleBrowser); }

bool BrowserModuleLoaded() { return Module().InProcess(); }

}  // namespace qv
