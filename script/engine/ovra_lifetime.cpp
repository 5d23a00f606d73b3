#include "script/engine/ovra_lifetime.h"

#include <cassert>
#include <string>

#include "foundation/trace_service.h"

namespace qv {

void ReportDestroyedWhileReferenced(std::string_view message, std::uint32_t references) noexcept {
  try {
    if (ITraceService* trace = Debugging()) {
      trace->AddDebug(std::string(message) + " (" + std::to_string(references) + " references left)");
    }
  } catch (...) {
    // Out of memory while recording: nothing more can be done in a destructor.
  }
  assert(references == 0 && "destroyed while references remain");
}

}  // namespace qv
