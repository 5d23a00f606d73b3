#pragma once
// A benchmark grid on SQLite: the demo configuration with a table bench_row of generated rows,
// a grid component of its columns over a data set of the table, and a session on that database
// whose grids draw their cells through the benchmark editor double. The including target defines
// QV_DEMO_DATA_DIR and links SQLite.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/config/sqlite_session.h"
#include "bench/grids/bench_grid_editor.h"
#include "bench/platform/dbengine/demo_sqlite.h"
#include "config/column_editor.h"
#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "grids/grid_manager.h"

namespace qv::bench_support {

constexpr int kBenchGridKey = 9000;
constexpr int kBenchDataSetKey = 9100;

// Column c of bench_row is named "c<c>".
inline std::string BenchColumnName(int c) { return "c" + std::to_string(c); }

struct TBenchGridColumn {
  std::string sql_type;   // "varchar(12)"
  std::string data_type;  // the grid column's data type: "string"
};

// Binds the value of row `row`, column `column` to parameter column + 1 of `statement`.
using TBenchRowBinder = std::function<void(sqlite3_stmt* statement, int row, int column)>;

// Writes the demo configuration into the SQLite database at `path`, with a table bench_row of
// `rows` rows of `columns`, a grid (kBenchGridKey, its first column the key) of those columns
// and a data set of the table (kBenchDataSetKey).
inline void FillBenchGridDatabase(const std::string& path, const std::vector<TBenchGridColumn>& columns, int rows,
                                  const TBenchRowBinder& bind) {
  const int cols = static_cast<int>(columns.size());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  RunScriptFile(db, std::string(QV_DEMO_DATA_DIR) + "/demo_config_sqlite.sql");
  std::string create = "create table bench_row (";
  for (int c = 0; c < cols; ++c) create += (c ? ", " : "") + BenchColumnName(c) + " " + columns[c].sql_type;
  Exec(db, create + ")");
  Exec(db, "begin");
  std::string insert = "insert into bench_row values (";
  for (int c = 0; c < cols; ++c) insert += c ? ", ?" : "?";
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &statement, nullptr);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) bind(statement, r, c);
    sqlite3_step(statement);
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  int property_key = 90000, relation_key = 90000;
  auto property = [&](int component, int prop, const std::string& value) {
    Exec(db, "insert into ComponentProperty values (" + std::to_string(++property_key) + ", " +
                 std::to_string(component) + ", " + std::to_string(prop) + ", '" + value + "', 0, 0)");
  };
  Exec(db, "insert into Component values (" + std::to_string(kBenchGridKey) + ", 'Bench Grid', 0, 1)");
  Exec(db, "insert into Component values (" + std::to_string(kBenchDataSetKey) + ", 'Bench Data Set', 0, 14)");
  property(kBenchGridKey, 218, "bench_row");
  property(kBenchGridKey, 219, "main");
  property(kBenchDataSetKey, 235, "select * from bench_row");
  property(kBenchDataSetKey, 219, "main");
  for (int c = 0; c < cols; ++c) {
    const int key = kBenchGridKey + 1 + c;
    const std::string name = BenchColumnName(c);
    Exec(db, "insert into Component values (" + std::to_string(key) + ", 'Bench " + name + "', 0, 2)");
    Exec(db, "insert into ComponentRelation values (" + std::to_string(++relation_key) + ", " +
                 std::to_string(kBenchGridKey) + ", " + std::to_string(key) + ", 0, 0, " + std::to_string(c + 1) + ")");
    property(key, 221, name);
    property(key, 222, name);
    property(key, 223, "bench_row");
    property(key, 210, name);
    property(key, 211, std::to_string(c + 1));
    property(key, 224, columns[c].data_type);
    property(key, 225, c == 0 ? "Y" : "N");
  }
  Exec(db, "commit");
  sqlite3_close(db);
}

// A session on a database of its own folder (filled by `fill` with FillBenchGridDatabase) and
// the grid component built from it; MakeGrid puts a grid manager over the component. Everything
// goes with the session, the folder too.
class TBenchGridSession {
public:
  TBenchGridSession(const std::string& folder_prefix, const std::function<void(const std::string& path)>& fill) {
    folder = MakeBenchFolder(folder_prefix);
    fill(DatabaseFileIn(folder));
    previous_factory_ = SetColumnEditorFactory(
        [](const TEditorChoice& choice, TColumnComponent&, TQvConfiguration*) -> std::unique_ptr<IColumnEditor> {
          return std::make_unique<TBenchEditor>(choice);
        });
    database = OpenSqliteSession(session, folder);
    session.ComponentsConfig().LoadComponentTemplates(session, false);
    TQvComponent* built = session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, kBenchGridKey, 1);
    component_.reset(dynamic_cast<TGridComponent*>(built));
    if (!component_) {
      std::fprintf(stderr, "no grid component\n");
      std::abort();
    }
  }
  TBenchGridSession(const TBenchGridSession&) = delete;
  TBenchGridSession& operator=(const TBenchGridSession&) = delete;
  ~TBenchGridSession() {
    grid.reset();
    session.ComponentsConfig().ReleaseQuery();
    database.reset();
    SetColumnEditorFactory(previous_factory_);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // The grid over the component, on the data set, every row retrieved when it opens; the data
  // set is not opened yet.
  TGridManager& MakeGrid() {
    grid = std::make_unique<TGridManager>(std::move(component_));
    grid->InstanceID = 1;
    grid->SetDatasetKey(kBenchDataSetKey);
    grid->Dataset()->SetRetrieveAllData(true);
    return *grid;
  }

  std::string folder;
  TQvConfiguration session;
  std::unique_ptr<TQvDatabase> database;
  std::unique_ptr<TGridManager> grid;

private:
  std::unique_ptr<TGridComponent> component_;
  TColumnEditorFactory previous_factory_;
};

}  // namespace qv::bench_support
