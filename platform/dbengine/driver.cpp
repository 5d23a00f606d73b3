/*
 * Keeps the table of driver names and the registry that turns a name into a driver object, and
 * holds helpers shared by the drivers. A lookup goes from the name to its row of facts, from there
 * to the factory of the row's implementation, and the driver made is cached under the name. The
 * registry's mutex guards both of its maps. RunAtomically gives callers all-or-nothing work on a
 * connection, whether or not a transaction is already open.
 */
#include "platform/dbengine/driver.h"

#include <map>
#include <mutex>

#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/field_values.h"
#include "platform/dbengine/firebird_driver.h"
#include "platform/dbengine/odbc_driver.h"
#include "platform/dbengine/sqlite_driver.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

// Slots count from 0 but messages count from 1: slot 3 of a statement with 3 slots raises "There
// is no parameter 4." The type is stored before the conversion, so the caller binds by the same
// type the value was converted to.
Variant ParameterValueToBind(int slot, int slots, const TParam& param, TFieldType& type) {
  if (slot < 0 || slot >= slots)
    RaiseEngineError(DBIERR_OUTOFRANGE, "There is no parameter " + std::to_string(slot + 1) + ".");
  type = param.DataType() != ftUnknown ? param.DataType() : FieldTypeOfVariant(param.Value());
  return ConvertToFieldType(param.Value(), type, ParameterLabel(slot, param));
}

std::string ParameterLabel(int slot, const TParam& param) {
  return param.Name().empty() ? "Parameter " + std::to_string(slot + 1) : "Parameter '" + param.Name() + "'";
}

namespace {

// One row per driver name. Names served by the same implementation differ only here.
constexpr TDriverFacts kDriverFacts[] = {
    {"STANDARD", "sqlite", "Local database file (SQLite)", TMarkerStyle::Numbered, '"', false,
     "PATH=\nOPEN MODE=READ/WRITE\nCREATE DATABASE=FALSE\nBUSY TIMEOUT=10000"},
    {"INTRBASE", "firebird", "Firebird / InterBase server", TMarkerStyle::Positional, '"', true,
     "SERVER NAME=\nUSER NAME=\nPASSWORD=\nLOCK TIMEOUT=10"},
    {"ODBC", "odbc", "ODBC data source (unixODBC)", TMarkerStyle::Positional, '"', true,
     "ODBC DSN=\nDATABASE NAME=\nUSER NAME=\nPASSWORD="},
    {"MSSQL", "odbc", "MS SQL Server (through ODBC)", TMarkerStyle::Positional, '"', true,
     "SERVER NAME=\nDATABASE NAME=\nODBC DRIVER=FreeTDS\nUSER NAME=\nPASSWORD="},
    {"SYBASE", "odbc", "Sybase Adaptive Server (through ODBC)", TMarkerStyle::Positional, '"', true,
     "SERVER NAME=\nDATABASE NAME=\nODBC DRIVER=FreeTDS\nUSER NAME=\nPASSWORD="},
};

// Factories are keyed by implementation, drivers by driver name. ODBC and MSSQL therefore share a
// factory but get separate driver objects, each made with its own facts.
struct TDriverRegistry {
  std::mutex mutex;
  std::map<std::string, TDriverFactory, TextLess> factories;
  std::map<std::string, std::unique_ptr<IDBDriver>, TextLess> drivers;

  TDriverRegistry() {
    factories["sqlite"] = [](const TDriverFacts& facts) { return CreateSqliteDriver(facts); };
    factories["firebird"] = [](const TDriverFacts& facts) { return CreateFirebirdDriver(facts); };
    factories["odbc"] = [](const TDriverFacts& facts) { return CreateOdbcDriver(facts); };
  }
};

TDriverRegistry& Registry() {
  // Built on the first call, so a registration made during static initialization of another source
  // file finds it ready.
  static TDriverRegistry registry;
  return registry;
}

}  // namespace

// The default for drivers without server procedures; it matches DescribeProcedure, which by
// default finds none.
std::unique_ptr<IDriverStatement> IDriverConnection::CallProcedure(const TProcedureInfo& info, TParams& /*params*/,
                                                                   bool /*want_rows*/) {
  RaiseEngineError(DBIERR_OBJNOTFOUND, "Stored procedure '" + info.name + "' not found.");
}

void RunAtomically(IDriverConnection& connection, TTransIsolation isolation, const std::string& savepoint,
                   const std::function<void()>& work) {
  // Decided once, before anything is started, because InTransaction would be true afterwards in
  // both cases.
  const bool own = !connection.InTransaction();
  if (own)
    connection.StartTransaction(isolation);
  else
    connection.Savepoint(savepoint);
  try {
    work();
    // Inside the try, so a failed commit is rolled back like a failure of the work.
    if (own)
      connection.Commit();
    else
      connection.ReleaseSavepoint(savepoint);
  } catch (...) {
    IgnoreFailure("the work's own failure is the one to report", [&] {
      if (own) {
        connection.Rollback();
      } else {
        connection.RollbackToSavepoint(savepoint);
        // Rolling back to a savepoint undoes the changes but leaves the savepoint itself in place,
        // so it has to be released as well.
        connection.ReleaseSavepoint(savepoint);
      }
    });
    throw;
  }
}

void RegisterDriverImplementation(std::string_view implementation, TDriverFactory factory) {
  TDriverRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.factories[std::string(implementation)] = std::move(factory);
  // Drops the cached drivers of this implementation, so the next FindDBDriver makes them with the
  // new factory.
  for (auto it = r.drivers.begin(); it != r.drivers.end();) {
    if (SameText(it->second->Facts().implementation, implementation))
      it = r.drivers.erase(it);
    else
      ++it;
  }
}

// Points into the constant table, so the result stays valid for the life of the program.
const TDriverFacts* FindDriverFacts(std::string_view driver_name) {
  for (const TDriverFacts& facts : kDriverFacts)
    if (SameText(facts.name, driver_name)) return &facts;
  return nullptr;
}

IDBDriver* FindDBDriver(std::string_view driver_name) {
  const TDriverFacts* facts = FindDriverFacts(driver_name);
  if (!facts) return nullptr;
  TDriverRegistry& r = Registry();
  // Held while the factory runs, so two threads cannot both make the driver. A factory must not
  // call back into the registry, since this mutex is not recursive.
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.drivers.find(facts->name);
  if (found != r.drivers.end()) return found->second.get();
  auto factory = r.factories.find(facts->implementation);
  if (factory == r.factories.end()) return nullptr;
  std::unique_ptr<IDBDriver> driver = factory->second(*facts);
  // A factory that returns null leaves nothing in the cache, so the next call tries again.
  if (!driver) return nullptr;
  IDBDriver* result = driver.get();
  r.drivers[std::string(facts->name)] = std::move(driver);
  return result;
}

// Goes through the table, not the factories: an implementation that no row names is not listed.
std::vector<std::string> DriverNames() {
  std::vector<std::string> names;
  TDriverRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const TDriverFacts& facts : kDriverFacts)
    if (r.factories.count(facts.implementation)) names.emplace_back(facts.name);
  return names;
}

// With a double quote as `quote`, the name a"b becomes "a""b", so a quote inside the name cannot
// end the identifier early.
std::string QuoteIdentifier(std::string_view name, char quote) {
  std::string result(1, quote);
  for (char c : name) {
    result += c;
    if (c == quote) result += c;
  }
  result += quote;
  return result;
}

}  // namespace qv
