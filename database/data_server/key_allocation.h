#pragma once
// New primary keys. The stored procedure GetNextNNumbers of every database reserves a block of
// consecutive numbers for a named key field; GetNextKey asks for a block at a time and hands the
// numbers out one by one from a cache that each connection keeps per field name, so that most
// new keys need no call to the database. The cache belongs to the connection: data servers on
// the same connection share blocks, and a rollback on the connection drops them.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "platform/dbengine/params.h"
#include "platform/rtl/object.h"

namespace qv {

class TDBServer;
class TQvDatabase;

// One cached block of a field: Next is the last key handed out, Last the last key reserved.
class TKeyBlock : public TObject {
public:
  std::int32_t Next = 0;
  std::int32_t Last = 0;
};

// Runs the procedure GetNextNNumbers (FieldName, KeyCount, NextNum, bound by position) on the
// server's database for `count` keys (-1: the session's KeyCount); NextNum is declared
// `next_num_type`. Returns NextNum; `reserved` is the KeyCount it answers. Raises what the
// procedure raises.
int CallGetNextNNumbers(TDBServer& server, const std::string& field_name, int& reserved, int count,
                        TParamType next_num_type);

// The connection of the server's database in its session (the main one for an empty name).
// Raises "There is no database!" when there is none and "This is not an QvDatabase" for an
// engine database of another class.
TQvDatabase& ServerDatabase(TDBServer& server);

// "The stored procedure did not return the requested number of keys"
extern const char* const kShortKeyBlock;

// The status codes of GetNextKey.
enum : std::int32_t { keyOk = 0, keyFailed = 1 };

// A key for `field_name` (trailing "+" signs are ignored) on the connection of `server`'s
// database. `count` is the size of a block to reserve (-1: the session's KeyCount). With `force`
// a new block of exactly `count` keys is reserved and its first key returned, the cache left
// alone (the caller owns the whole block). Returns keyOk, or keyFailed with the failure's text in
// `message`: no connection, a procedure error, or a procedure that reserved fewer keys than
// asked for (with `force`) or none at all.
std::int32_t GetNextKey(TDBServer& server, const std::string& field_name, std::int32_t count, bool force,
                        std::int32_t& key, std::string& message);

// GetNextKey, raising the failure's text as an exception.
std::int32_t NextKey(TDBServer& server, const std::string& field_name, std::int32_t count = -1, bool force = false);

}  // namespace qv
