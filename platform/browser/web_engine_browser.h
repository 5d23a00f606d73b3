#pragma once
// The browser the program installs: Qt WebEngine in a private, off-the-record profile with no
// plugins, no windows opened by scripts, and local content that reaches neither remote nor file
// addresses. A page's own navigation to a scheme the browser may not open is refused as the
// address box's is. GUI thread only.

#include <memory>

#include "platform/browser/browser_view.h"

namespace qv {

// A WebEngine browser on `parent`.
std::unique_ptr<IBrowserView> MakeWebEngineBrowser(QWidget* parent);
// Installs MakeWebEngineBrowser as the program's browser maker.
void InstallWebEngineBrowser();

}  // namespace qv
