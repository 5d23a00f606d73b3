#pragma once
// A database with a parent table (matter) and a child table (party) whose row versions change
// with every write, a data server over their join with the rows read into it, and the grid's
// inputs of a save: the update order (source tables "m" and "p") and the update columns.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/data_server/db_server.h"
#include "database/data_server/server_factory.h"
#include "tests/database/connection/connection_fixture.h"
#include "tests/database/data_server/save_support.h"
#include "tests/database/data_server/server_doubles.h"

namespace qv::testing_support {

class SaveDatabaseTest : public OnEveryBackend<ConnectionTest> {
protected:
  static constexpr const char* kSelect =
      "select m.id, m.title, m.notes, m.fee, m.row_version, p.id party_id, p.name party_name, "
      "p.row_version party_version from matter m left join party p on p.matter_id = m.id order by m.id";

  void SetUp() override {
    ConnectionTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!OnSqlite()) RunScript("next_numbers_firebird.sql");
    const std::string version = OnSqlite() ? "binary(8)" : "char(8) character set octets";
    Exec("create table matter (id integer not null primary key, title varchar(40), notes " + Backend().memo_type +
         ", fee integer, row_version " + version + ")");
    Exec(
        "create table party (id integer not null primary key, matter_id integer references matter (id), "
        "name varchar(20), row_version " +
        version + ")");
    for (const char* table : {"matter", "party"}) {
      const std::string t = table;
      if (OnSqlite()) {
        Exec("create trigger " + t + "_version_insert after insert on " + t + " for each row begin update " + t +
             " set row_version = randomblob(8) where id = NEW.id; end");
        Exec("create trigger " + t + "_version_update after update on " + t +
             " for each row when NEW.row_version is OLD.row_version begin update " + t +
             " set row_version = randomblob(8) where id = NEW.id; end");
      } else {
        Exec("create trigger " + t + "_version for " + t +
             " before insert or update as begin NEW.row_version = substring(gen_uuid() from 1 for 8); end");
      }
    }
    Exec("insert into matter (id, title, fee) values (1, 'Estate', 100)");
    Exec("insert into matter (id, title, fee) values (2, 'Lease', 200)");
    Exec("insert into party (id, matter_id, name) values (11, 1, 'Ames')");
    Exec("insert into party (id, matter_id, name) values (21, 2, 'Brook')");
    database_ = Connect("data", session_.connection);
    if (OnSqlite()) database_->Execute("PRAGMA foreign_keys = ON");
    session_.connection.active = database_.get();
    session_.connection.options = &options_;

    order_ = {{"m", 1, "data", "matter"}, {"p", 2, "data", "party"}};
    for (TUpdateColumn column :
         {Column("m", "id", "id", true), Column("m", "title", "title"), Column("m", "notes", "notes"),
          Column("m", "fee", "fee", false, false, "0"), Column("m", "row_version", "row_version", false, true),
          Column("p", "party_id", "id", true), Column("p", "id", "matter_id"), Column("p", "party_name", "name"),
          Column("p", "party_version", "row_version", false, true)})
      AddUpdateColumn(columns_, column);
  }
  void TearDown() override {
    server_.reset();
    session_.connection.active = nullptr;
    session_.connection.options = nullptr;
    database_.reset();
    ConnectionTest::TearDown();
  }

  // A dialect server over `sql` with the rows of the statement read into it as stored rows.
  std::unique_ptr<TDBServer> Retrieved(const std::string& sql = kSelect, std::unique_ptr<TDBServer> server = {}) {
    if (!server) server = NewBrowseServer(&session_, "data", "");
    server->SetDatabaseName("data");
    server->SetModeOverride(smBrowse);
    ComPtr<IQvQuery> query = NewQuery(session_.connection, "data");
    query->GetSQL().SetText(sql);
    query->Open();
    server->SetFieldDefs(query->GetFieldDefs());
    server->Open();
    for (int row = 0; !query->GetEOF(); ++row, query->Next()) {
      server->AppendRecord();
      for (int column = 0; column < server->ColumnCount(); ++column)
        server->RetrieveColumnData(&query->GetField(column), column, false, row);
      server->SetRecordStatus(row, rsStored);
    }
    query->Close();
    // The statement comes last: a server with one retrieves it when it opens.
    server->SQL().SetText(sql);
    server->SetGridManager(&grid_);
    return server;
  }

  // The first field of the first row as another connection sees it ("<none>" for no row).
  std::string Seen(const std::string& sql) {
    Variant value = Scalar(sql);
    if (value.IsEmpty()) return "<none>";
    return value.IsNull() ? "<null>" : value.ToString();
  }

  void Set(TDBServer& server, const std::string& column, int row, const char* text) {
    server.SetAsPChar(server.ColumnIndex(column), row, text);
  }

  TTestServerSession session_;
  TTestOptions options_;
  TTestCommitGrid grid_;
  std::unique_ptr<TQvDatabase> database_;
  std::unique_ptr<TDBServer> server_;
  TUpdateOrder order_;
  TUpdateColumns columns_;
};

}  // namespace qv::testing_support
