#pragma once
// The Firebird driver, serving the driver name "INTRBASE" (the InterBase dialect), on the
// Firebird client library.
//
// Parameters (names without regard to case):
// | SERVER NAME     | the database: "host:path", "host/port:path", or an alias of the server     |
// | USER NAME       | the login                                                                  |
// | PASSWORD        | the login's password                                                       |
// | CREATE DATABASE | "TRUE" makes the database (UTF8, page size 8192) when it does not exist    |
// | LOCK TIMEOUT    | seconds a statement waits for another transaction's lock (default 10)      |
//
// Texts travel as UTF-8. Without an explicit transaction each statement runs in one of its own
// (committed when the statement ends; a result's when its cursor closes). Isolation levels:
// tiDirtyRead and tiReadCommitted read committed, tiRepeatableRead a snapshot. Stored
// procedures of the server are called with EXECUTE PROCEDURE: their inputs are the parameters
// in order, and their outputs, returned as one row, fill the last parameters by position (an
// output takes the place of an input of the same position from the end, which makes that
// parameter input-output; outputs beyond the inputs are output parameters).

#include <memory>

#include "platform/dbengine/driver.h"

namespace qv {

std::unique_ptr<IDBDriver> CreateFirebirdDriver(const TDriverFacts& facts);

}  // namespace qv
