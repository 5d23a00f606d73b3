#include "platform/rtl/exceptions.h"

#include <cstring>

namespace qv {

void Abort() { throw EAbort(); }

void RaiseLastOSError(int error_number, const std::string& context) {
  std::string text = "System Error.  Code: " + std::to_string(error_number) + ".\r\n" + std::strerror(error_number);
  if (!context.empty()) text = context + ": " + text;
  throw EOSError(text);
}

}  // namespace qv
