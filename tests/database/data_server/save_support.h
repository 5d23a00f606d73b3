#pragma once
// The grid side of a save for tests: a grid double, the data set's commit loop and update
// columns made in one call.

#include <string>

#include "database/data_server/db_server.h"

namespace qv::testing_support {

// A grid whose during-transaction script answers `cancel` (or raises with `raise`).
class TTestCommitGrid : public ICommitGrid {
public:
  Variant cancel;
  bool raise = false;
  bool header = false;
  int after_commit = 0, before_find = 0, browse_state = 0;
  Variant DuringTransaction() override {
    if (raise) throw Exception("script failed");
    return cancel;
  }
  void AfterCommit() override { ++after_commit; }
  void BeforeFind() override { ++before_find; }
  bool IsHeaderGrid() const override { return header; }
  void SetBrowseState() override { ++browse_state; }
};

// What the data set's commit does with a server: begin, every row, finish; roll back on failure.
inline bool SaveRows(TDBServer& server, const TUpdateOrder& order, TUpdateColumns& columns, bool refetch = false) {
  if (!server.BeginCommit(order, columns)) {
    server.RollbackCommit();
    return false;
  }
  bool first = true;
  TColumnCache cache;
  for (int row = 0; row < server.GetRecordCount(); ++row)
    if (!server.MakeChange(row, order, first, cache, columns)) {
      server.RollbackCommit();
      return false;
    }
  if (!server.FinishCommit(refetch)) {
    server.RollbackCommit();
    return false;
  }
  return true;
}

inline TUpdateColumn Column(const std::string& table, const std::string& source, const std::string& target,
                            bool key = false, bool version = false, const std::string& null_value = {}) {
  TUpdateColumn column;
  column.SourceTableName = table;
  column.SourceColumnName = source;
  column.TargetColumnName = target;
  column.PrimaryKey = key;
  column.Timestamp = version;
  column.NullValue = null_value;
  column.ComponentName = source + "Column";
  column.ComponentKey = "7";
  return column;
}

}  // namespace qv::testing_support
