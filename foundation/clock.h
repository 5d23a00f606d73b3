#pragma once
// The program's notion of "now" for rules that depend on the date, such as the century of a
// two-digit year. Normally the workstation's local clock; start-up code and tests may put
// another clock in its place, so that such rules give the same answer on every day.

#include <functional>

#include "platform/rtl/date_time.h"

namespace qv {

using TClockFunction = std::function<TDateTime()>;

// The current local date and time from the installed clock (the system clock by default).
TDateTime ClockNow();
// The year of ClockNow().
int ClockYear();

// Installs `clock` (null puts the system clock back) and returns the clock it replaces.
// Process-wide; safe to call while other threads read the clock.
TClockFunction SetClock(TClockFunction clock);

// Installs a clock for the lifetime of the guard and puts the previous one back after.
class TClockOverride {
public:
  explicit TClockOverride(TClockFunction clock) : saved_(SetClock(std::move(clock))) {}
  // A clock that stands still at `now`.
  explicit TClockOverride(TDateTime now) : TClockOverride(TClockFunction([now] { return now; })) {}
  ~TClockOverride() { SetClock(std::move(saved_)); }
  TClockOverride(const TClockOverride&) = delete;
  TClockOverride& operator=(const TClockOverride&) = delete;

private:
  TClockFunction saved_;
};

}  // namespace qv
