#include "script/ovra/ovra_builtins.h"

#include "platform/rtl/exceptions.h"

namespace qv::ovra {

bool TOvraCall::Has(std::size_t i) const { return i < args.size() && !args[i].IsMissing(); }

const Variant& TOvraCall::Arg(std::size_t i) const {
  static const Variant missing = Variant::Missing();
  return i < args.size() ? args[i] : missing;
}

Variant IOvraBuiltinHost::ExecuteOvraCode(const std::string&, std::span<const Variant>) {
  throw Exception("There is no script environment to run the code in.");
}

}  // namespace qv::ovra
