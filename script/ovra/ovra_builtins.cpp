/*
 * Gives the built-in rows access to their arguments and the host interface its default behaviour.
 */
#include "script/ovra/ovra_builtins.h"

#include "foundation/system_utils.h"
#include "platform/rtl/exceptions.h"
#include "script/ovra/session_builtins.h"

namespace qv::ovra {

bool TOvraCall::Has(std::size_t i) const { return i < args.size() && !args[i].IsMissing(); }

// The missing value is a static, so the returned reference stays valid after the call for an index
// past the end too.
const Variant& TOvraCall::Arg(std::size_t i) const {
  static const Variant missing = Variant::Missing();
  return i < args.size() ? args[i] : missing;
}

Variant IOvraBuiltinHost::ExecuteOvraCode(const std::string&, std::span<const Variant>) {
  throw Exception("There is no script environment to run the code in.");
}

std::uint32_t IOvraBuiltinHost::ProgramVersionMS() const {
  const TFileVersion version = ProgramVersion();
  // The minor number is cut to 16 bits so that it cannot spill into the major half: 3 and 7 give
  // 0x00030007.
  return (static_cast<std::uint32_t>(version.Major) << 16) | static_cast<std::uint16_t>(version.Minor);
}

std::uint32_t IOvraBuiltinHost::ProgramVersionLS() const {
  const TFileVersion version = ProgramVersion();
  return (static_cast<std::uint32_t>(version.Release) << 16) | static_cast<std::uint16_t>(version.Build);
}

TOvraHostState& IOvraBuiltinHost::HostState() {
  if (!host_state_) host_state_ = std::make_shared<TOvraHostState>();
  return *host_state_;
}

}  // namespace qv::ovra
