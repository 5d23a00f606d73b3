// Key blocks per connection and field name, drawn from GetNextNNumbers.

#include "database/data_server/key_allocation.h"

#include <memory>

#include "database/connection/configuration_session.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_stored_proc.h"
#include "database/data_server/db_server.h"
#include "platform/dbengine/session.h"

namespace qv {

const char* const kShortKeyBlock = "The stored procedure did not return the requested number of keys";

TQvDatabase& ServerDatabase(TDBServer& server) {
  if (!server.Session()) throw ESQLException("There is no database!");
  IConfigurationSession& session = server.Session()->Connection();
  TDatabase* database = server.DatabaseName().empty() ? session.ActiveDatabase()
                                                      : session.BDESession().FindDatabase(server.DatabaseName());
  if (!database) throw ESQLException("There is no database!");
  auto* connection = dynamic_cast<TQvDatabase*>(database);
  if (!connection) throw ESQLException("This is not an QvDatabase");
  return *connection;
}

int CallGetNextNNumbers(TDBServer& server, const std::string& field_name, int& reserved, int count,
                        TParamType next_num_type) {
  if (!server.Session()) throw ESQLException("TDBServer.GetNextNNumbers: the server has no session.");
  ComPtr<IQvQuery> held = server.NewStoredProc("GetNextNNumbers");
  TParams& params = held->GetParams();
  // The order of creation is the interface: the answers are read back below by index, 1 for
  // KeyCount and 2 for NextNum. KeyCount travels both ways, with the wanted size going in and the
  // reserved size coming out.
  params.CreateParam(ftString, "FieldName", ptInput).SetAsString(field_name);
  params.CreateParam(ftInteger, "KeyCount", ptInputOutput)
      .SetAsInteger(count == -1 ? server.Session()->KeyCount() : count);
  params.CreateParam(ftInteger, "NextNum", next_num_type);
  try {
    held->ExecSQL();
  } catch (...) {
    // The procedure is closed on failure too, before the exception goes on to the caller.
    held->Close();
    throw;
  }
  const int first = params[2].AsInteger();
  reserved = params[1].AsInteger();
  held->Close();
  return first;
}

namespace {

TKeyBlock& BlockOf(TQvDatabase& database, const std::string& name) {
  TStringList& cache = database.NextNumList();
  int index = -1;
  // A new block has Next and Last both 0, which reads as used up, so the first draw for a name
  // goes to the database. The list takes ownership of the block.
  if (!cache.Find(name, index)) index = cache.AddObject(name, std::make_unique<TKeyBlock>());
  return *static_cast<TKeyBlock*>(cache.Objects(index));
}

// Serves a key from the cached block or reserves a new one. If the procedure answers 101 with 10
// keys reserved, Next becomes 101 and Last 110: this call returns 101, the next nine return 102 to
// 110, and the one after that reserves again. While cached keys remain, `count` has no effect.
std::int32_t DrawKey(TDBServer& server, const std::string& field_name, std::int32_t count, bool force) {
  TQvDatabase& database = ServerDatabase(server);
  std::string name = field_name;
  while (!name.empty() && name.back() == '+') name.pop_back();
  TKeyBlock& block = BlockOf(database, name);
  // Strictly less, because Next has already been handed out: with Next equal to Last nothing is
  // left.
  if (!force && block.Next < block.Last) return ++block.Next;
  int reserved = 0;
  if (force) {
    // The -1 is resolved here because the reserved number must be compared with a real one; the
    // cached path below accepts a block of any size from 1 up.
    const std::int32_t wanted = count == -1 ? server.Session()->KeyCount() : count;
    const std::int32_t key = server.GetNextNNumbers(name, reserved, wanted);
    if (reserved != wanted) throw ESQLException(kShortKeyBlock);
    return key;
  }
  const std::int32_t key = server.GetNextNNumbers(name, reserved, count);
  // A block of no keys reserves nothing: its first number may be anybody's.
  if (reserved < 1) throw ESQLException(kShortKeyBlock);
  block.Next = key;
  block.Last = key + reserved - 1;
  return key;
}

}  // namespace

std::int32_t GetNextKey(TDBServer& server, const std::string& field_name, std::int32_t count, bool force,
                        std::int32_t& key, std::string& message) {
  // No exception leaves this function; `key` is written on success alone and `message` on failure
  // alone.
  try {
    key = DrawKey(server, field_name, count, force);
    return keyOk;
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
    message = "An unknown problem occurred.";
  }
  return keyFailed;
}

std::int32_t NextKey(TDBServer& server, const std::string& field_name, std::int32_t count, bool force) {
  std::int32_t key = 0;
  std::string message;
  // Whatever was raised first, callers see an ESQLException that carries its text.
  if (GetNextKey(server, field_name, count, force, key, message) != keyOk) throw ESQLException(message);
  return key;
}

}  // namespace qv
