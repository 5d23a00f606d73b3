#pragma once
// The interface between the engine and its drivers, and the table of driver facts.
//
// A driver is known by the driver name that aliases and databases give ("STANDARD"). Each
// name has a row of facts (the table in driver.cpp): which implementation serves it and what
// differs between names served by the same implementation. An implementation turns
// parameters into a connection; a connection prepares statements and runs transactions.
// Everything a driver hands out belongs to the caller and must be released before the
// connection that made it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"
#include "platform/dbengine/fields.h"
#include "platform/dbengine/params.h"
#include "platform/rtl/strings.h"

namespace qv {

class TDatabase;
class IDBDriver;

enum TTransIsolation : std::uint8_t { tiDirtyRead, tiReadCommitted, tiRepeatableRead };

// Where a result column comes from; empty table for an expression.
struct TColumnOrigin {
  std::string database;
  std::string table;
  std::string column;
  bool primary_key = false;
};

// What a driver's Bind writes for parameter `slot` (from 0) of a statement with `slots`
// parameters: the value converted by the parameter's data type, or by the value's own kind when
// it has none (that type goes to `type`). Raises EDBEngineError DBIERR_OUTOFRANGE "There is no
// parameter n." for a slot outside the statement, DBIERR_INVALIDPARAM for a value of the
// wrong type.
Variant ParameterValueToBind(int slot, int slots, const TParam& param, TFieldType& type);
// How errors name parameter `slot` (from 0): "Parameter 'name'", or "Parameter n" unnamed.
std::string ParameterLabel(int slot, const TParam& param);

class IDriverStatement {
public:
  virtual ~IDriverStatement() = default;
  // The text as the driver got it.
  virtual const std::string& SQL() const = 0;
  // Parameter slots of the statement; Bind numbers them from 0.
  virtual int ParamCount() const = 0;
  // Binds the parameter's value, converted by its data type (the value's kind when it has
  // none); raises EDBEngineError DBIERR_INVALIDPARAM for a value of the wrong type.
  virtual void Bind(int slot, const TParam& param) = 0;
  // Columns of the result; 0 for a statement without one.
  virtual int ColumnCount() const = 0;
  // Runs the statement from the start; a statement with a result is then on its first row.
  virtual void Execute() = 0;
  // After Execute: what column `column` is.
  virtual void DescribeColumn(int column, TFieldDef& def) const = 0;
  virtual TColumnOrigin ColumnOrigin(int column) const = 0;
  // How many table references the statement reads (a table joined to itself counts twice);
  // -1 when the driver cannot tell. Only a result of one table can be live.
  virtual int SourceTableCount() const { return -1; }
  // Reads the next row into `values` (ColumnCount of them, overwritten in place), each as
  // the kind of its type in `types`; false after the last row.
  virtual bool Fetch(Variant* values, const TFieldType* types) = 0;
  // Rows changed by the last Execute.
  virtual std::int64_t RowsAffected() const = 0;
  // Whether running it again reads the same rows without changing anything.
  virtual bool CanRewind() const = 0;
  // Ends a run early; the bindings stay.
  virtual void Reset() = 0;
};

class IDriverConnection;

struct TProcedureParamInfo {
  std::string name;
  TFieldType type = ftUnknown;
  TParamType direction = ptInput;
};

struct TProcedureInfo {
  std::string name;
  std::vector<TProcedureParamInfo> params;
};

// A procedure the program supplies for a database whose server has none. The body gets one
// parameter per declared parameter, in declaration order, with the inputs set; it sets the
// outputs. With `want_rows` it returns the executed statement whose rows are the result.
struct TNativeProcedure {
  TProcedureInfo info;
  std::function<std::unique_ptr<IDriverStatement>(TDatabase& database, TParams& params, bool want_rows)> body;
};

class IDriverConnection {
public:
  virtual ~IDriverConnection() = default;
  // Compiles the text (it may hold more than one statement; they run in order and the last
  // one gives the result). Raises EDBEngineError with the database's message.
  virtual std::unique_ptr<IDriverStatement> Prepare(const std::string& sql) = 0;
  virtual void StartTransaction(TTransIsolation isolation) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;
  // Savepoints inside a transaction.
  virtual void Savepoint(const std::string& name) = 0;
  virtual void ReleaseSavepoint(const std::string& name) = 0;
  virtual void RollbackToSavepoint(const std::string& name) = 0;
  // The parameters of a procedure of the server; false when the server has none of that name.
  virtual bool DescribeProcedure(const std::string& /*name*/, TProcedureInfo& /*info*/) { return false; }
  // Runs a procedure of the server (DescribeProcedure found it); same contract as a native body.
  virtual std::unique_ptr<IDriverStatement> CallProcedure(const TProcedureInfo& info, TParams& params, bool want_rows);
};

// Runs `work` all or none: in a transaction of its own (with `isolation`) when `connection`
// has none open, else inside the savepoint `savepoint` of the caller's transaction. A failure
// of `work` undoes what it did and is raised again; a failure of the undo itself is dropped so
// that the first one is the one reported.
void RunAtomically(IDriverConnection& connection, TTransIsolation isolation, const std::string& savepoint,
                   const std::function<void()>& work);

// Facts of one driver name.
struct TDriverFacts {
  std::string_view name;            // as aliases and databases give it, compared without regard to case
  std::string_view implementation;  // which implementation serves it
  std::string_view description;
  TMarkerStyle markers;             // how parameter markers are written
  char identifier_quote;            // quotes table and column names in generated statements
  bool needs_login;                 // LoginPrompt asks for a user name and password
  std::string_view default_params;  // the parameters a new alias of the driver starts with, one per line
};

class IDBDriver {
public:
  virtual ~IDBDriver() = default;
  virtual const TDriverFacts& Facts() const = 0;
  // Connects with the parameters (name=value lines, names without regard to case).
  virtual std::unique_ptr<IDriverConnection> Connect(const TStrings& params, bool read_only) = 0;
  // The procedures the driver supplies natively to every database it connects.
  virtual std::vector<TNativeProcedure> NativeProcedures() const { return {}; }
};

// Makes the drivers of an implementation: the factory gets the facts row of the name.
using TDriverFactory = std::function<std::unique_ptr<IDBDriver>(const TDriverFacts& facts)>;
// Registers (or replaces) an implementation; the built-in ones are registered on first use.
void RegisterDriverImplementation(std::string_view implementation, TDriverFactory factory);

// The facts of a driver name, null when the table has none.
const TDriverFacts* FindDriverFacts(std::string_view driver_name);
// The driver of a name, made on first use and kept for the process; null when the name has
// no facts or its implementation is not installed.
IDBDriver* FindDBDriver(std::string_view driver_name);
// The names of the installed drivers, in the order of the table.
std::vector<std::string> DriverNames();

// `name` between two `quote` characters, a quote inside doubled: a table or column name for generated SQL.
std::string QuoteIdentifier(std::string_view name, char quote);

}  // namespace qv
