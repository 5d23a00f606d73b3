#pragma once
// TDBDataSet: a data set whose rows come from a statement of a database of a session, found
// by DatabaseName when the data set prepares or opens. A result whose columns are all plain
// columns of one table can be live (RequestLive of a query): its changes are written back to
// that table with statements built from the column names and bound values, the record found by
// UpdateMode (its key columns, the key and the changed columns, or every column but blobs).

#include <memory>
#include <string>
#include <vector>

#include "platform/dbengine/dataset.h"
#include "platform/dbengine/driver.h"

namespace qv {

class TDatabase;
class TSession;

class TDBDataSet : public TDataSet {
public:
  explicit TDBDataSet(TComponent* owner = nullptr);
  ~TDBDataSet() override;

  const std::string& DatabaseName() const { return database_name_; }
  // Raises EDatabaseError while the data set is open or prepared.
  void SetDatabaseName(const std::string& name);
  // The session the data set runs in: the one of that name, the current one for "".
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(const std::string& name);
  // Raises EDatabaseError "Session '<name>' not found".
  TSession& DBSession() const;
  // The database while the data set holds it (open or prepared); null otherwise.
  TDatabase* Database() const { return database_; }

protected:
  friend class TDatabase;

  // The database of DatabaseName, opened and held until ReleaseDatabase.
  TDatabase& AcquireDatabase();
  void ReleaseDatabase();
  // The statement the data set reads or runs; owned here.
  IDriverStatement* Statement() const { return statement_.get(); }
  void SetStatement(std::unique_ptr<IDriverStatement> statement) { statement_ = std::move(statement); }
  void ReleaseStatement() { statement_.reset(); }
  // Takes the executed Statement() as the rows: field definitions from its columns, and
  // with `want_live`, live when the columns allow it.
  void AttachCursor(bool want_live);
  // The text shown in errors and traces for the statement (the SQL as the caller wrote it).
  virtual std::string StatementText() const;

  void CloseCursor() override;
  bool FetchRecord(Variant* values) override;
  bool RewindCursor() override;
  bool IsLive() const override { return live_; }
  void DoApplyUpdates(const std::vector<TRecordUpdate>& updates) override;
  // The database is disconnecting: close, drop the statement, let go of it.
  virtual void DatabaseClosing();

private:
  void ApplyUpdate(IDriverConnection& connection, const TRecordUpdate& update);
  std::string WhereClause(const std::vector<Variant>& old_values, const std::vector<Variant>* new_values,
                          TParams& params) const;

  std::string database_name_;
  std::string session_name_;
  TDatabase* database_ = nullptr;
  std::unique_ptr<IDriverStatement> statement_;
  std::vector<TFieldType> types_;
  // Live results.
  bool live_ = false;
  std::string live_table_;                 // quoted, qualified by its database when not "main"
  std::vector<std::string> live_columns_;  // quoted column names
  std::vector<bool> key_columns_;
};

}  // namespace qv
