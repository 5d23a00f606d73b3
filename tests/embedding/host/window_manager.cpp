/*
 * Opens a short-lived connection to the X server and looks on the root window for the property
 * with which an EWMH window manager announces itself.
 */
#include "tests/embedding/host/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qv::testing_support {

bool WindowManagerRunning(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* value = nullptr;
  // The call also succeeds when the property is absent, so the item count decides.
  const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                        &after, &value) == Success &&
                     count == 1;
  if (value) XFree(value);
  XCloseDisplay(x);
  return found;
}

}  // namespace qv::testing_support
