/*
 * Gives the suites a session, a server and a parser that are steered through plain public fields.
 * The session's overrides read those fields at each call, so a test can change an answer while a
 * server is already using the session. What the code under test sends back, such as reports,
 * messages and the last column parsed, is kept for the test to inspect. MakeDefs turns a short
 * column list into field definitions, and MakeServer opens a server on them.
 */
#pragma once
// Doubles for data server suites: the session the server asks for the login identity, a server
// with the three operations every dialect provides, a criterion parser, and servers with
// synthetic columns.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/data_server/db_server.h"
#include "database/data_server/server_factory.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/database/data_server/error_capture.h"

namespace qv::testing_support {

// The identity of a logged-in user: entry 0 of `access` is the user, the others its groups.
class TTestServerSession : public IDataServerSession {
public:
  TTestSession connection;
  bool has_system = true;
  // The user and group keys appear again in `access`: 11 is its entry 0 and 21 its first group. A
  // test that changes one of them has to change the other too if the identity is to stay
  // consistent.
  int user_key = 11, user_entity_key = 500, group_key = 21, permissions_mask = 448, admin_group_key = 4;
  std::string user_name = "alice";
  std::vector<std::pair<int, int>> access = {{11, 1}, {21, 100}, {22, 101}};
  bool case_insensitive = false;
  bool find_only_starting_caps = false;
  // Held by pointer so that a test can drop the tables before it closes the database. After such a
  // reset ServerTables() returns null.
  std::unique_ptr<TDataServerTables> tables = std::make_unique<TDataServerTables>();
  int key_count = 10;
  std::vector<std::string> reports;
  std::vector<int> messages;

  IConfigurationSession& Connection() override { return connection; }
  bool HasSystemComponent() const override { return has_system; }
  int UserKey() const override { return user_key; }
  int UserEntityKey() const override { return user_entity_key; }
  int GroupKey() const override { return group_key; }
  std::string UserName() const override { return user_name; }
  int PermissionsMask() const override { return permissions_mask; }
  int AdminGroupKey() const override { return admin_group_key; }
  int AccessCount() const override { return static_cast<int>(access.size()); }
  // at() raises std::out_of_range for a bad index. A negative index becomes a very large unsigned
  // number in the cast and is caught in the same way.
  int AccessKeys(int index) const override { return access.at(static_cast<std::size_t>(index)).first; }
  int AccessKinds(int index) const override { return access.at(static_cast<std::size_t>(index)).second; }
  bool MemberOf(int key) const override {
    // Starts at 1 because entry 0 is the user and not a group. With the default list MemberOf(21)
    // is true and MemberOf(11) is false, and an empty list gives false for any key.
    for (std::size_t i = 1; i < access.size(); ++i)
      if (access[i].first == key) return true;
    return false;
  }
  bool CaseInsensitive() const override { return case_insensitive; }
  bool FindOnlyStartingCaps() const override { return find_only_starting_caps; }
  TDataServerTables* ServerTables() override { return tables.get(); }
  int KeyCount() const override { return key_count; }
  int max_records = 0, max_records_limit = 0;
  bool administrator = false;
  int MaxRecords() const override { return max_records; }
  int MaxRecordsLimit() const override { return max_records_limit; }
  bool IsAdministrator() const override { return administrator; }
  // Escapes the one reserved word the dump tests use.
  std::string EscapeScriptIdentifiers(const std::string& text) const override {
    // Compares the whole text and its case: "begin" becomes "&begin", while "Begin" or "begin x"
    // comes back unchanged.
    return text == "begin" ? "&begin" : text;
  }
  void ReportConfigurationError(const std::string& message) override { reports.push_back(message); }
  void DispatchSessionMessage(int message) override { messages.push_back(message); }

  // Hands over the reports and leaves the list empty, so a later call returns only what was
  // reported in between.
  std::vector<std::string> TakeReports() {
    std::vector<std::string> taken;
    taken.swap(reports);
    return taken;
  }
};

// A server with the operations every dialect provides, doing nothing.
class TTestServer : public TDBServer {
public:
  using TDBServer::TDBServer;
  void BeforeOpen() override { ++before_open; }
  // Clears the name to say that no table was made, so a caller's old value cannot pass for a new
  // table.
  void CreateTable(const std::string&, const TFieldDefs&, std::string& created, int) override { created.clear(); }
  void CreateTempTable(const std::string&, const TFieldDefs&, std::string& created) override { created.clear(); }
  int before_open = 0;
};

// A criterion that keeps its text; "bad" texts raise, "invalid" ones parse as not valid.
class TTextCriterion : public IQueryCriterion {
public:
  explicit TTextCriterion(std::string text) : text_(std::move(text)) {}
  const std::string& Text() const override { return text_; }
  bool Valid() const override { return text_ != "invalid"; }

private:
  std::string text_;
};

class TTestCriterionParser : public ICriterionParser {
public:
  // Installs itself for as long as the object lives and remembers the parser it replaced. Nested
  // instances must be destroyed in reverse order, or an outer parser that is already gone could be
  // installed again.
  TTestCriterionParser() : previous_(SetCriterionParser(this)) {}
  ~TTestCriterionParser() override { SetCriterionParser(previous_); }
  std::unique_ptr<IQueryCriterion> Parse(IDataServerSession*, const TCriterionColumn& column,
                                         std::string_view text) override {
    // Stored before the text is examined, so the column is known even when "bad" raises.
    last_column = column;
    if (text == "bad") throw Exception("Syntax error in criterion");
    return std::make_unique<TTextCriterion>(std::string(text));
  }
  TCriterionColumn last_column;

private:
  // Not owned: it is only put back by the destructor and must still exist then.
  ICriterionParser* previous_;
};

// An aggregate, so tests can write {"id", ftInteger} or {"name", ftString, 30}. A size that is
// left out is 0.
struct TColumn {
  std::string name;
  TFieldType type;
  int size = 0;
};

// Keeps the order of the list, which matters because tests address cells by column index: the
// first entry is column 0.
inline TFieldDefs MakeDefs(const std::vector<TColumn>& columns) {
  TFieldDefs defs;
  for (const TColumn& c : columns) {
    TFieldDef def;
    def.Name = c.name;
    def.DataType = c.type;
    def.Size = c.size;
    defs.Add(def);
  }
  return defs;
}

// An active server in `mode` with the columns and `rows` rows.
inline std::unique_ptr<TTestServer> MakeServer(IDataServerSession* session, const std::vector<TColumn>& columns,
                                               int rows, TDBServerMode mode = smBrowse) {
  auto server = std::make_unique<TTestServer>(session);
  // The mode and the columns are set before Open and the row count after it. Only the number of
  // rows is set here; filling the cells is left to the test.
  server->SetModeOverride(mode);
  server->SetFieldDefs(MakeDefs(columns));
  server->Open();
  server->SetRecordCount(rows);
  return server;
}

}  // namespace qv::testing_support
