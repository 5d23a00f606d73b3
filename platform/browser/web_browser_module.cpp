// The entry of "libqvwebbrowser.so", the module the program loads for its first browser.

#include "platform/browser/browser_module.h"
#include "platform/browser/web_engine_browser.h"

extern "C" __attribute__((visibility("default"))) qv::IBrowserView* QvMakeWebBrowser(QWidget* parent) {
  static_assert(std::is_same_v<decltype(&QvMakeWebBrowser), qv::TMakeWebBrowserFn>);
  try {
    return qv::MakeWebEngineBrowser(parent).release();
  } catch (...) {
    return nullptr;
  }
}
