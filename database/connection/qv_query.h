#pragma once
// IQvQuery: the query interface of the program's own code. Every piece that runs SQL of its
// own gets one from NewQuery, bound to a configuration session and to one of its databases,
// and never sees the implementing class: TQvDBQuery on a direct connection, the middle-tier
// query on a middle-tier connection, TqvStoredProc for stored procedures.
//
// The interface has no identity of its own: objects are handed out as IQvQuery and never
// asked for it by identifier. Usual use: NewQuery; set the SQL through GetSQL; optionally
// Prepare and fill parameters; Open and walk the rows, or ExecSQL; release.

#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/dbengine/dataset.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/fields.h"
#include "platform/dbengine/params.h"
#include "platform/rtl/strings.h"

namespace qv {

class IConfigurationSession;
class TDBDataSet;
class TQvDatabase;

// The user aborted in the SQL preview: "User aborted the operation".
class EQueryAbort : public EDatabaseError {
public:
  EQueryAbort() : EDatabaseError("User aborted the operation") {}
  using EDatabaseError::EDatabaseError;
};

// A find returned no rows: "There were no records found matching your criteria.".
class ENoRecordsFound : public EDatabaseError {
public:
  ENoRecordsFound() : EDatabaseError("There were no records found matching your criteria.") {}
  using EDatabaseError::EDatabaseError;
};

extern const char* const kDatabaseNotOpen;      // "Database not open"
extern const char* const kInvalidDatabaseName;  // "Invalid database name"

// The operations in their interface order. Failures are exceptions (EDatabaseError and its
// descendants for the engine's and the query's own errors).
struct IQvQuery : IUnknown {
  // Binds the query to a session.
  virtual void SetConfiguration(IConfigurationSession* session) = 0;
  // The SQL lines; callers change the text in place.
  virtual TStrings& GetSQL() = 0;
  virtual void SetSQL(const TStrings& sql) = 0;
  // Field by position; raises for a bad index.
  virtual TField& GetField(int index) = 0;
  // Field by name; raises EDatabaseError when there is none.
  virtual TField& FieldByName(const std::string& name) = 0;
  // Field by name; null when there is none.
  virtual TField* FindField(const std::string& name) = 0;
  virtual std::string GetDatabaseName() = 0;
  virtual void SetDatabaseName(const std::string& name) = 0;
  // Whether an updatable result is wanted.
  virtual bool GetRequestLive() = 0;
  virtual void SetRequestLive(bool live) = 0;
  // The value of a field of the current row.
  virtual Variant GetFieldValue(const std::string& name) = 0;
  virtual void SetFieldValue(const std::string& name, const Variant& value) = 0;
  virtual bool GetActive() = 0;
  virtual void SetActive(bool active) = 0;
  virtual TFieldDefs& GetFieldDefs() = 0;
  virtual void SetFieldDefs(const TFieldDefs& defs) = 0;
  // The parameters found in the SQL.
  virtual TParams& GetParams() = 0;
  // Takes over parameter values.
  virtual void SetParams(const TParams& params) = 0;
  // Forward-only cursor.
  virtual bool GetUniDirectional() = 0;
  virtual void SetUniDirectional(bool value) = 0;
  // Whether a change of the SQL rebuilds the parameters from its ":name" markers.
  virtual bool GetParamCheck() = 0;
  virtual void SetParamCheck(bool value) = 0;
  virtual bool GetEOF() = 0;
  virtual bool GetBOF() = 0;
  // Rows changed by the last ExecSQL.
  virtual std::int64_t GetRowsAffected() = 0;
  virtual int GetFieldCount() = 0;
  virtual TFields& GetFields() = 0;
  virtual bool GetCachedUpdates() = 0;
  virtual void SetCachedUpdates(bool value) = 0;
  virtual TUpdateMode GetUpdateMode() = 0;
  virtual void SetUpdateMode(TUpdateMode mode) = 0;
  virtual void FreeBookmark(TBookmark bookmark) = 0;
  virtual TBookmark GetBookmark() = 0;
  virtual void GotoBookmark(TBookmark bookmark) = 0;
  // Whether an engine error shows the error dialog (expert users) instead of only raising.
  virtual bool GetHandleErrors() = 0;
  virtual void SetHandleErrors(bool value) = 0;
  // Raises EDatabaseError when there is no parameter of that name.
  virtual TParam& ParamByName(const std::string& name) = 0;
  // Inserts and posts a row with the values in field order.
  virtual void InsertRecord(const std::vector<Variant>& values) = 0;
  // Runs a statement that returns no rows.
  virtual void ExecSQL() = 0;
  // Opens the query; the result is the query that holds the rows (for TQvDBQuery, itself).
  virtual ComPtr<IQvQuery> OpenSQL() = 0;
  // Reads the field definitions of the result without fetching rows.
  virtual void InitFieldDefs() = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void Edit() = 0;
  virtual void Post() = 0;
  virtual void Delete() = 0;
  virtual void Prior() = 0;
  virtual void Next() = 0;
  virtual void First() = 0;
  virtual void Last() = 0;
  // Prepares the statement on the server.
  virtual void Prepare() = 0;
  // Sends cached changes.
  virtual void ApplyUpdates() = 0;
  virtual void Cancel() = 0;
  // The transaction methods of the query's database (TQvDatabase), with `raise` passed on
  // unchanged; raise EDatabaseError kInvalidDatabaseName when the session has no database of
  // the query's name.
  virtual bool CommitTransaction(const Variant& raise) = 0;
  virtual bool RollbackTransaction(const Variant& raise) = 0;
  virtual bool BeginTransaction(const Variant& raise) = 0;
  // Whether the query runs through the middle tier.
  virtual bool IsMiddleTier() = 0;
  // Rows fetched per round trip (0: the implementation's default).
  virtual int GetPacketRecords() = 0;
  virtual void SetPacketRecords(int records) = 0;

protected:
  ~IQvQuery() = default;
};

// A new query bound to `session` and to the database `database_name` names: empty for the
// main database, "<config>", "<data>", "<user>" (any case), or a database of the session,
// opened by OpenDatabase when it is not open yet. Raises EDatabaseError kDatabaseNotOpen when
// no database is found or opened.
ComPtr<IQvQuery> NewQuery(IConfigurationSession& session, const std::string& database_name);

// The connection whose name `data_set` holds, found in `configuration`'s engine session (in the
// data set's own session when `configuration` is null). Raises EDatabaseError
// kInvalidDatabaseName when that session has no connection of the name.
TQvDatabase& NamedDatabase(const TDBDataSet& data_set, IConfigurationSession* configuration);

}  // namespace qv
