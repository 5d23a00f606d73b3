/*
 * Reads one named keyboard indicator from the X server.
 */
#include "database/data_server/gui/x11_scroll_lock.h"

#include <X11/XKBlib.h>

namespace qv {

bool ScrollLockIndicatorOn(_XDisplay* display) {
  if (!display) return false;
  // True looks the name up without creating it, so an unknown name gives None.
  const Atom indicator = XInternAtom(display, "Scroll Lock", True);
  if (indicator == None) return false;
  Bool on = False;
  if (!XkbGetNamedIndicator(display, indicator, nullptr, &on, nullptr, nullptr)) return false;
  return on != False;
}

}  // namespace qv
