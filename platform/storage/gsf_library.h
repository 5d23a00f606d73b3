#pragma once
// libgsf, loaded at the first compound file (gsf_library.cpp forwards the storages' calls to it).

#include "platform/rtl/lazy_library.h"

namespace qv {

TLazyLibrary& GsfLibrary();

}  // namespace qv
