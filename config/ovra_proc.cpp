#include "config/ovra_proc.h"

#include "platform/rtl/installed_hook.h"

namespace qv {

namespace {
TInstalledHook<TOvraProcRunner>& Runner() {
  static TInstalledHook<TOvraProcRunner> hook;
  return hook;
}
}  // namespace

QV_PUBLISH(TOvraProc) {
  p.ReadOnly("Name", &TOvraProc::Name);
  p.ReadOnly("Source", &TOvraProc::Source);
}

void TOvraProc::Execute() {
  TOvraProcRunner runner = Runner().Get();
  if (!runner) throw EOvraNotAvailable("The script procedure " + name_ + " is not available.");
  runner(*this);
}

TOvraProcRunner SetOvraProcRunner(TOvraProcRunner runner) { return Runner().Set(std::move(runner)); }

}  // namespace qv
