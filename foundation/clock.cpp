#include "foundation/clock.h"

#include <utility>

#include "platform/rtl/installed_hook.h"

namespace qv {
namespace {

TInstalledHook<TClockFunction>& InstalledClock() {
  static TInstalledHook<TClockFunction> clock;
  return clock;
}

}  // namespace

TDateTime ClockNow() {
  const TClockFunction clock = InstalledClock().Get();
  return clock ? clock() : Now();
}

int ClockYear() { return DecodeDate(ClockNow()).Year; }

TClockFunction SetClock(TClockFunction clock) { return InstalledClock().Set(std::move(clock)); }

}  // namespace qv
