// Feeds arbitrary texts to the parser of a declared procedure's parameters. It either raises
// the engine's invalid-parameter error or answers parameters that each have a name without
// blanks or commas, a known type and one of the three directions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/sqlite_driver.h"

using qv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    for (const qv::TProcedureParamInfo& param : qv::ParseDeclaredProcedureParams("P", text)) {
      Check(!param.name.empty(), "a parameter has no name");
      Check(param.name.find_first_of(" \t,") == std::string::npos, "a name holds a separator");
      Check(param.type != qv::ftUnknown, "a parameter has no type");
      Check(param.direction == qv::ptInput || param.direction == qv::ptOutput || param.direction == qv::ptInputOutput,
            "a parameter has another direction");
    }
  } catch (const qv::EDBEngineError& error) {
    Check(error.ErrorCode() == qv::DBIERR_INVALIDPARAM, "a bad declaration raised another error");
  }
  return 0;
}
