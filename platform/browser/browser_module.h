#pragma once
// The web browser lives in a module of its own, "libqvwebbrowser.so" beside the program: the
// browser engine brings some forty libraries with it, which a start that never opens a web grid
// should not load. The module is loaded when the first browser is made. GUI thread only.

#include "platform/browser/browser_view.h"

namespace qv {

inline constexpr const char* kBrowserModuleFile = "libqvwebbrowser.so";
// The module's one entry: a new browser on `parent`, owned by the caller; null when none can be made.
inline constexpr const char* kBrowserModuleEntry = "QvMakeWebBrowser";
using TMakeWebBrowserFn = IBrowserView* (*)(QWidget* parent);

// Installs the program's browser maker: the module's browser, the module loaded at the first call.
// When the module cannot be loaded the maker says why once (on standard error) and makes none.
void InstallBrowserModule();
// Whether the module is loaded in this process.
bool BrowserModuleLoaded();

}  // namespace qv
