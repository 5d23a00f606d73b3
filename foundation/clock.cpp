#include "foundation/clock.h"

#include <mutex>

namespace qv {
namespace {

std::mutex& ClockMutex() {
  static std::mutex m;
  return m;
}

TClockFunction& InstalledClock() {
  static TClockFunction clock;
  return clock;
}

}  // namespace

TDateTime ClockNow() {
  TClockFunction clock;
  {
    std::lock_guard lock(ClockMutex());
    clock = InstalledClock();
  }
  return clock ? clock() : Now();
}

int ClockYear() { return DecodeDate(ClockNow()).Year; }

TClockFunction SetClock(TClockFunction clock) {
  std::lock_guard lock(ClockMutex());
  TClockFunction previous = std::move(InstalledClock());
  InstalledClock() = std::move(clock);
  return previous;
}

}  // namespace qv
