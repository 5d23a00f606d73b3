#pragma once
// The database server's clock, by which login dates (last login, password changes, expiry)
// are written and judged, so that workstations with wrong clocks agree.

#include <functional>
#include <string>

#include "platform/rtl/date_time.h"

namespace qv {

class TDatabase;

// The server's local date and time as the database reports it, read in the database's dialect
// (a browse server of the connection's database when it belongs to a configuration session);
// the workstation's clock (ClockNow) for a dialect without a clock query. Raises the engine's
// error when the query fails.
TDateTime DatabaseServerTime(TDatabase& database);

using TServerTimeSource = std::function<TDateTime(TDatabase& database)>;
// Installs another source of server time (null puts DatabaseServerTime's own back) and
// returns the one it replaces; for tests that need a fixed "now".
TServerTimeSource SetServerTimeSource(TServerTimeSource source);

}  // namespace qv
