#pragma once
// What a save of a data server's rows is given and what it reports: the tables a grid writes
// its rows into, in which order and on which database (the update order); which data column
// goes into which database column, which columns are primary keys or row versions (the update
// columns); the grid whose scripts frame the transaction; and the result codes of failures.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "database/connection/qv_query.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace qv {

class TQvDatabase;

// The result code of the last failure of a save.
enum TqvDBError {
  qvdbNoError = 0,
  qvdbAborted,
  qvdbInsertProblem,
  qvdbUpdateProblem,
  qvdbDeleteProblem,
  qvdbBlobProblem,
  qvdbSomeoneElseUpdatedRecord,
  qvdbRecordDeleted,
};

// One table of a save: the data columns of source table SourceTableName are written into table
// TargetTableName of database Database.
struct TUpdateOrderEntry {
  std::string SourceTableName;
  int SortOrder = 0;
  std::string Database;
  std::string TargetTableName;
};

// The entries in ascending SortOrder.
using TUpdateOrder = std::vector<TUpdateOrderEntry>;

// One column of a save: data column SourceColumnName of source table SourceTableName is
// database column TargetColumnName. NullValue replaces a null in an UPDATE; Written is set while
// a save finds the column among the server's columns.
struct TUpdateColumn {
  std::string SourceTableName;
  std::string SourceColumnName;
  std::string TargetColumnName;
  bool PrimaryKey = false;
  bool Timestamp = false;
  std::string NullValue;
  // Names the column's component in configuration reports: its name and component key.
  std::string ComponentName;
  std::string ComponentKey;
  bool Written = false;
};

// The update columns, sorted by the lower-case text SourceTableName + "." + TargetColumnName.
using TUpdateColumns = std::vector<TUpdateColumn>;

// The sort key of an update column.
std::string UpdateColumnKey(const TUpdateColumn& column);
// Inserts `column` at its sorted place; false (and nothing inserted) when its key is taken.
bool AddUpdateColumn(TUpdateColumns& columns, TUpdateColumn column);

// Lower-case source table + "." + lower-case data column name -> position in the update
// columns (-1: no update column), filled as one save matches columns.
using TColumnCache = std::map<std::string, int>;

// What a data server and its data set need of the grid that shows and saves its rows.
class ICommitGrid {
public:
  virtual ~ICommitGrid() = default;
  // Runs the grid's during-transaction script; its result (Empty when there is none). A result
  // that converts to true cancels the save. Raises what the script raises.
  virtual Variant DuringTransaction() = 0;
  // Run after every database committed; these never raise.
  virtual void AfterCommit() = 0;
  virtual void BeforeFind() = 0;
  virtual bool IsHeaderGrid() const = 0;
  // Leaves query state for browse state (after a successful retrieval).
  virtual void SetBrowseState() = 0;
};

// The state a data server keeps for its saves.
struct TSaveState {
  const TUpdateOrder* update_order = nullptr;
  TUpdateColumns* update_columns = nullptr;
  // The distinct lower-case database names of the update order, sorted, each with its
  // connection (null when it could not be opened); present from BeginCommit to the end.
  std::vector<std::pair<std::string, TQvDatabase*>> update_databases;
  bool databases_built = false;
  TqvDBError last_error_code = qvdbNoError;
  int blob_counter = 0;
  ICommitGrid* grid = nullptr;
  // The query objects of the save's inserts and updates, one per lower-case database name,
  // made on first use and reused for every row; they go with the update databases.
  std::map<std::string, ComPtr<IQvQuery>> statement_queries;
  // (1, row) before each row is saved; (2, count) while the rows are refreshed after a commit.
  std::function<void(int phase, int number)> on_save_progress;
};

}  // namespace qv
