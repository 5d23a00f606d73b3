#pragma once
// The Firebird client library, loaded when the first Firebird connection is made.

#include "platform/rtl/lazy_library.h"

namespace qv {

TLazyLibrary& FirebirdClientLibrary();

}  // namespace qv
