#pragma once
// The ODBC driver manager and its installer library, loaded when ODBC is first used.

#include "platform/rtl/lazy_library.h"

namespace qv {

TLazyLibrary& OdbcManagerLibrary();
TLazyLibrary& OdbcInstallerLibrary();

}  // namespace qv
