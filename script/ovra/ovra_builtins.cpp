#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

bool TOvraCall::Has(std::size_t i) const { return i < args.size() && !args[i].IsMissing(); }

const Variant& TOvraCall::Arg(std::size_t i) const {
  static const Variant missing = Variant::Missing();
  return i < args.size() ? args[i] : missing;
}

}  // namespace qv::ovra
