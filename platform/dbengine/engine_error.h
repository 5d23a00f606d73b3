#pragma once
// Errors of the database engine.
//
// EDatabaseError is every failure of this layer that a caller's own mistake causes (a field
// or parameter name that does not exist, an operation in the wrong state). EDBEngineError is a
// failure reported by the engine or its database: it carries a list of entries, the engine's
// own entry first and, when the database said something, the database's message after it,
// each with the engine's error code, its category and sub-code, and the database's native code.
// It also carries the SQL text it happened on, for the trace of the layer above.
//
// Error codes are category * 256 + sub-code. The codes and the driver results they stand for
// (SQLite's mapping is in sqlite_driver.cpp):
//
// | code  | hex   | constant                 | engine message                                   | SQLite result |
// |-------|-------|--------------------------|--------------------------------------------------|---------------------------------------|
// |  8712 | $2208 | DBIERR_OBJNOTFOUND       | Object not found.                                | (unknown stored
// procedure)            | |  8961 | $2301 | DBIERR_HEADERCORRUPT     | The database file is damaged. | CORRUPT, NOTADB
// | |  9217 | $2401 | DBIERR_READERR           | Read failure.                                    | IOERR_READ,
// IOERR_SHORT_READ          | |  9218 | $2402 | DBIERR_WRITEERR          | Write failure. | other IOERR | |  9221 |
// $2405 | DBIERR_FILENOACCESS      | Cannot open the database file.                   | CANTOPEN | |  9473 | $2501 |
// DBIERR_NOMEMORY          | Insufficient memory for this operation.          | NOMEM                                 |
// |  9475 | $2503 | DBIERR_NODISKSPACE       | Insufficient disk space.                         | FULL | |  9729 |
// $2601 | DBIERR_KEYVIOL           | Key violation.                                   | CONSTRAINT_PRIMARYKEY, _UNIQUE
// | |  9730 | $2602 | DBIERR_VALIDITYCHECK     | Validity check failed.                           | CONSTRAINT_CHECK |
// |  9732 | $2604 | DBIERR_REQDERR           | Field value required.                            | CONSTRAINT_NOTNULL |
// |  9733 | $2605 | DBIERR_FORIEGNKEYERR     | Master record missing.                           | CONSTRAINT_FOREIGNKEY
// | |  9985 | $2701 | DBIERR_OUTOFRANGE        | Number is out of range.                          | RANGE | |  9986 |
// $2702 | DBIERR_INVALIDPARAM      | Invalid parameter.                               | MISMATCH, MISUSE, TOOBIG | |
// 9988 | $2704 | DBIERR_NOSUCHFILE        | Database file not found.                         | (file missing, not asked
// to create)   | | 10036 | $2734 | DBIERR_INVALIDUSRPASS    | Invalid user name or password.                   | AUTH |
// | 10241 | $2801 | DBIERR_LOCKED            | Table locked by another connection.              | LOCKED | | 10243 |
// $2803 | DBIERR_FILEBUSY          | The database is busy: another user holds its lock. | BUSY (after the busy timeout)
// | | 10259 | $2813 | DBIERR_OPTRECLOCKFAILED  | Couldn't perform the edit because another user changed the record. |
// (live update hit no row) | | 10498 | $2902 | DBIERR_NOTSUFFTABLERIGHTS| Insufficient rights for operation. | PERM |
// | 10501 | $2905 | DBIERR_READONLYDB        | The database is read only.                       | READONLY | | 12289 |
// $3001 | DBIERR_NOTSUPPORTED      | Capability not supported.                        | (operation the result cannot
// do)      | | 12546 | $3102 | DBIERR_UNKNOWNDB         | Unknown database.                                | (no
// database or alias of that name)   | | 12547 | $3103 | DBIERR_UNKNOWNDRIVER     | Unknown driver. | (no driver of that
// name)              | | 13059 | $3303 | DBIERR_UNKNOWNSQL        | General SQL error.                               |
// ERROR and every other result          |

#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace qv {

QV_DECLARE_EXCEPTION(EDatabaseError, Exception);

constexpr int DBIERR_OBJNOTFOUND = 0x2208;
constexpr int DBIERR_HEADERCORRUPT = 0x2301;
constexpr int DBIERR_READERR = 0x2401;
constexpr int DBIERR_WRITEERR = 0x2402;
constexpr int DBIERR_FILENOACCESS = 0x2405;
constexpr int DBIERR_NOMEMORY = 0x2501;
constexpr int DBIERR_NODISKSPACE = 0x2503;
constexpr int DBIERR_KEYVIOL = 0x2601;
constexpr int DBIERR_VALIDITYCHECK = 0x2602;
constexpr int DBIERR_REQDERR = 0x2604;
constexpr int DBIERR_FORIEGNKEYERR = 0x2605;
constexpr int DBIERR_OUTOFRANGE = 0x2701;
constexpr int DBIERR_INVALIDPARAM = 0x2702;
constexpr int DBIERR_NOSUCHFILE = 0x2704;
constexpr int DBIERR_INVALIDUSRPASS = 0x2734;
constexpr int DBIERR_LOCKED = 0x2801;
constexpr int DBIERR_FILEBUSY = 0x2803;
constexpr int DBIERR_OPTRECLOCKFAILED = 0x2813;
constexpr int DBIERR_NOTSUFFTABLERIGHTS = 0x2902;
constexpr int DBIERR_READONLYDB = 0x2905;
constexpr int DBIERR_NOTSUPPORTED = 0x3001;
constexpr int DBIERR_UNKNOWNDB = 0x3102;
constexpr int DBIERR_UNKNOWNDRIVER = 0x3103;
constexpr int DBIERR_UNKNOWNSQL = 0x3303;

// One entry of an engine error.
struct TDBError {
  int ErrorCode = 0;
  int Category = 0;     // ErrorCode / 256
  int SubCode = 0;      // ErrorCode % 256
  int NativeError = 0;  // the database's own code; 0 for the engine's entry
  std::string Message;
};

class EDBEngineError : public EDatabaseError {
public:
  // The message is the entries' messages joined by CR LF.
  explicit EDBEngineError(std::vector<TDBError> errors, std::string sql = {});

  int ErrorCount() const { return static_cast<int>(errors_.size()); }
  // Entry `index` (0 is the engine's own); raises EListError outside 0..ErrorCount-1.
  const TDBError& Errors(int index) const;
  // The code of the first entry.
  int ErrorCode() const { return errors_.empty() ? 0 : errors_.front().ErrorCode; }
  // The SQL text the error happened on; empty when it happened outside a statement.
  const std::string& SQL() const { return sql_; }
  void SetSQL(std::string sql) { sql_ = std::move(sql); }

private:
  std::vector<TDBError> errors_;
  std::string sql_;
};

// The engine's message for a code of the table above ("General SQL error."); "" for another code.
const char* EngineErrorMessage(int code);

// An engine error with the engine's entry for `code` and, when `detail` is not empty, a
// second entry with the same code, `native` and the detail text.
[[noreturn]] void RaiseEngineError(int code, const std::string& detail, int native = 0, const std::string& sql = {});

// EDatabaseError with the text; with a component name, "<name>: <text>" as the class library does.
[[noreturn]] void DatabaseError(const std::string& message, const std::string& component_name = {});

}  // namespace qv
