#pragma once
// The Scroll Lock state, which Qt does not report, read from the X keyboard extension. Kept in
// a unit of its own: the X headers' macros must not meet Qt's headers.

struct _XDisplay;

namespace qv {

// Whether the "Scroll Lock" indicator of `display` is lit; false for a null display or one
// without the indicator.
bool ScrollLockIndicatorOn(_XDisplay* display);

}  // namespace qv
