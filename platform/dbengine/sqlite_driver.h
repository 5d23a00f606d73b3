#pragma once
// The SQLite driver, serving the driver name "STANDARD": the system's embedded default, one
// database in one file.
//
// Parameters (names without regard to case):
// | PATH            | a folder: the database is the file "quorvia.db" in it; anything else: the file itself |
// | OPEN MODE       | "READ/WRITE" (default) or "READ ONLY"                                                    |
// | CREATE DATABASE | "TRUE" makes the file when it does not exist; otherwise a missing file is an error      |
// | BUSY TIMEOUT    | milliseconds to wait for another connection's lock before failing (default 10000)        |
// Other parameters (USER NAME, PASSWORD, the login's own) are accepted and ignored.
//
// A connection uses the WAL journal (readers do not wait for a writer), foreign keys are
// enforced, and a connection that meets another's lock waits up to the busy timeout. A
// transaction takes the write lock when it begins (BEGIN IMMEDIATE), so two processes that
// save at the same time queue up instead of failing halfway; every isolation level gets
// SQLite's serialisable snapshot.
//
// Values: texts as UTF-8, integers, doubles, blobs as stored; dates, times and date-times as
// ISO texts ("2024-05-01 13:45:00", with ".mmm" when there are milliseconds), read back also
// from numbers (days since 1899-12-30). Booleans are 0 and 1. A column's field type comes from
// its declared type (VARCHAR(n) ftString, TEXT ftMemo, INTEGER ftInteger, BIGINT ftLargeint,
// DATE ftDate, BLOB ftBlob, ...: the table in sqlite_driver.cpp); an expression's from the
// kind of its first value. A value that does not fit its field type arrives as it is stored.
//
// Native procedure GetNextNNumbers (FieldName string input, KeyCount integer input-output,
// NextNum integer input-output; bound by position): reserves KeyCount consecutive numbers for
// the field name in one transaction of its own (a savepoint inside the caller's transaction)
// and returns the first in NextNum. Its counters are in the table
//     NextNumbers (FieldName VARCHAR(128) NOT NULL COLLATE NOCASE PRIMARY KEY,
//                  NextNum INTEGER NOT NULL)   -- the next number to hand out; starts at 1
// made when it does not exist.
//
// Other procedures are declared by the database itself, one row each in the table
//     DeclaredProcedure (procedure_name VARCHAR(64) NOT NULL PRIMARY KEY,  -- any case
//                        parameters VARCHAR(255),   -- "Name type direction", comma-separated
//                        select_text TEXT NOT NULL) -- one SELECT
// The types are string, smallint, integer, largeint, float, date, time, datetime, boolean,
// memo and blob; the directions in, out and inout. A call binds each input to the select's
// marker of its name (":Name"), and the columns of the first row fill the outputs of the same
// names (an output without a column, or every output when there is no row, gets no value). A database without
// the table, or without a row for the name, has no such procedure.

#include <memory>
#include <string>
#include <vector>

#include "platform/dbengine/driver.h"

namespace qv {

// The database file's name in a PATH folder.
inline constexpr const char* kSqliteDatabaseFileName = "quorvia.db";
// The counters table of GetNextNNumbers.
inline constexpr const char* kNextNumbersTable = "NextNumbers";
// The table of the procedures a database declares.
inline constexpr const char* kDeclaredProceduresTable = "DeclaredProcedure";

std::unique_ptr<IDBDriver> CreateSqliteDriver(const TDriverFacts& facts);

// The parameters of a declared procedure from their text; an empty text declares none. Raises
// EDBEngineError DBIERR_INVALIDPARAM naming the entry that is not "name type direction".
std::vector<TProcedureParamInfo> ParseDeclaredProcedureParams(const std::string& procedure, const std::string& text);

}  // namespace qv
