#pragma once
// What a data server's modes, criteria and retrieval need of the layers above it: the data set
// component that owns the server, the grid that shows its rows with the notebook section set
// that grid works for, the data set's find script and the too-many-records dialog. Each is a
// narrow face the higher layer implements; a server without one behaves as the comments say.

#include <string>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/rtl/strings.h"

namespace qv {

class IDataServerSession;
class TQvDatabase;
struct IQvQuery;

// The data set component that owns a server.
class IServerDataSet {
public:
  virtual ~IServerDataSet() = default;
  // The component's name and key, naming the data set in trace lines.
  virtual std::string ComponentName() const = 0;
  virtual int ComponentKey() const = 0;
  // The columns that hold a row's owner, group and permission mask (empty: none).
  virtual std::string OwnerKeyColumn() const = 0;
  virtual std::string GroupKeyColumn() const = 0;
  virtual std::string PermissionsColumn() const = 0;
  // True when the record limits must not be written into the SQL.
  virtual bool DisableSQLRecordLimit() const = 0;
  // True when rows without read right are fetched and counted instead of filtered in the SQL.
  virtual bool CountRejectedRecords() const = 0;
  // The condition no row meets, for statements that only give field definitions (empty: none).
  virtual std::string FalseClause() const = 0;
};

// The grid that shows a server's rows, with the notebook section set its data section works for.
class IServerGrid {
public:
  virtual ~IServerGrid() = default;
  // Whether the grid is the header grid of its section.
  virtual bool GetIsHeaderGrid() const = 0;
  // The grid's flag that a find script is running.
  virtual bool FindScriptRunning() const = 0;
  virtual void SetFindScriptRunning(bool running) = 0;
  // Whether a section set is attached (to the server or to the data section of the grid); the
  // remaining answers are that section set's.
  virtual bool HasSectionSet() const = 0;
  virtual bool GuaranteeAllFinds() const = 0;
  // The database the section set's own queries run on.
  virtual TQvDatabase* DefaultDB() const = 0;
  virtual void SetDefaultDB(TQvDatabase* database) = 0;
};

// The data set's find script, run once for every fetched row while the row is current.
class IFindScript {
public:
  virtual ~IFindScript() = default;
  // Runs the script with the row's rights (4 read + 2 write + 1 delete); `header_grid` runs it
  // as the header grid's find hook with `grid`, otherwise as the data set's. Its result:
  // an integer decides the rights, false rejects the row, anything else keeps it. Raises what
  // the script raises.
  virtual Variant Run(int rights, bool header_grid, IServerGrid* grid) = 0;
};

// The user's answer at the record limit.
enum class TRecordLimitChoice { AbortFind, StopFinding, ContinueFinding };

// What the too-many-records dialog shows.
struct TRecordLimitRequest {
  int found = 0;        // rows read so far
  std::string visible;  // "(n visible)" when fewer rows were kept, else empty
  // The third choice: -1 removed, 0 its own text, n > 0 its text with "(up to n)".
  int third_choice_limit = 0;
  // The statement as the data set wrote it, before any record limit was written into it.
  const TStrings* sql = nullptr;
  std::string database_name;
  IQvQuery* query = nullptr;  // closed; its parameters fill the statement that counts the records
  // The session the server works for; its engine session holds the connection the count runs on.
  IDataServerSession* session = nullptr;
};

// The data set a script feeds (not SQL), as it answers besides its query interface: the rows
// the script gave, counted without the database. The data server recognises a script-fed query
// by it, and the record-limit dialog's count asks it.
struct IOvraDataset : IUnknown {
  static constexpr GUID kIID = MakeGuid("{CDF812A6-FA11-4E28-B68C-5CB46EEFDDB5}");
  using Inherited = IUnknown;
  virtual int RowCount() = 0;

protected:
  ~IOvraDataset() = default;
};

// One column of a script-fed data set, as its column-info script or its column list describes
// it: a field type number, a size and whether a value is required.
struct TColumnInfoObject {
  int data_type = 1;
  int size = 0;
  bool required = false;
};
struct TScriptColumnInfo {
  std::string name;
  TColumnInfoObject info;
};

// The statement that counts the rows of `select`: the statement without its top-level
// ORDER BY (and trailing semicolons) as a derived table, "select count(*) from (...) t", so
// that unions, DISTINCT and GROUP BY count the rows the statement returns. A statement that
// limits its own rows (a top-level LIMIT, ROWS, TOP or FIRST) keeps its ORDER BY, so that the
// limit stays inside the derived table and picks the same rows.
std::string CountRecordsStatement(const std::string& select);

// The dialogs of a retrieval; the GUI implements them.
class IRetrievalDialogs {
public:
  virtual ~IRetrievalDialogs() = default;
  // The too-many-records dialog, modal with the main windows disabled; any answer but OK is
  // AbortFind.
  virtual TRecordLimitChoice Ask(const TRecordLimitRequest& request) = 0;
  // An information box.
  virtual void Inform(const std::string& text) = 0;
};

// The installed dialogs; null when the program has none (a record limit then ends the fetch).
IRetrievalDialogs* RetrievalDialogs();
// Installs (or, with null, removes) the dialogs; returns the ones before.
IRetrievalDialogs* SetRetrievalDialogs(IRetrievalDialogs* dialogs);

}  // namespace qv
