#pragma once
// libcurl, loaded when the program first makes a transfer or reads a URL through it.

#include "platform/rtl/lazy_library.h"

namespace qv {

TLazyLibrary& CurlLibrary();

}  // namespace qv
