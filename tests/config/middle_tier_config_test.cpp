// Loading the templates from the middle tier's configuration data, and from the tables behind
// the middle tier when it has none.

#include <gtest/gtest.h>

#include <algorithm>

#include "config/system_component.h"
#include "database/middle_tier/midas_client.h"
#include "tests/config/config_test_support.h"
#include "tests/platform/midas/midas_test_support.h"

namespace qv {
namespace {

using namespace testing_support;

// Runs sessions against a test server over a real socket connection. The rows in its tables and
// the configuration data it serves carry different values, so a test can tell from a value which
// way it came.
class MiddleTierConfigTest : public ::testing::Test, public TMiddleTierFixture {
protected:
  void SetUp() override {
    // The error sink, the trace and the middle-tier client are shared by the whole program, so the
    // earlier sinks are kept here and put back in TearDown.
    previous_sink_ = SetProgramErrorSink(&errors_);
    previous_trace_ = SetDebugging(&trace_);
    // The client has to be in place before NewSession opens a connection.
    InstallMidasClient();
    CreateConfigTables([this](const std::string& sql) { Server().Exec(sql); }, false);
    Server().Exec("insert into Property values (1, 'Caption')");
    Server().Exec("insert into Component values (10, 'Main', 0, 3)");
    Server().Exec("insert into Component values (20, 'Grid', 10, 1)");
    Server().Exec("insert into ComponentRelation values (10, 20, 0, 0, 1)");
    // Component 20 has no Caption of its own and takes this one from 10 through the relation
    // above.
    Server().Exec("insert into ComponentProperty values (100, 10, 1, 'From the tables', 0, 0)");
  }
  void TearDown() override {
    // The order matters: the queries are released while their databases still exist, and the
    // databases go before the sessions they were built on. The sinks are put back because errors_
    // and trace_ end with the fixture and would leave dangling pointers behind.
    for (auto& s : sessions_) s->ComponentsConfig().ReleaseQuery();
    databases_.clear();
    sessions_.clear();
    SetMiddleTierClient(nullptr);
    SetProgramErrorSink(previous_sink_);
    SetDebugging(previous_trace_);
  }

  // A session whose configuration database is a socket connection of "alice" to the server.
  TQvConfiguration& NewSession() {
    auto session = std::make_unique<TQvConfiguration>(std::make_unique<TBytesGraphics>());
    // The database keeps to its session's BDE session and the session in turn gets the bare
    // pointer below, so neither may move. Both are on the heap, and the vectors can grow without
    // changing their addresses.
    auto db = std::make_unique<TQvDatabase>(nullptr, &session->BDESession(), session.get());
    db->SetDatabaseName("Config");
    db->SetDatabaseType(dbtMIDASSocket);
    db->SetMIDASType(midasSocket);
    db->SetServer("127.0.0.1:" + std::to_string(Server().SocketPort()));
    db->SetDatabase("Default");
    db->SetAuthentication(authQuorviaDES);
    db->SetUsername("alice");
    db->SetPassword("secret");
    db->Params().SetValues("USER NAME", "alice");
    db->Params().SetValues("PASSWORD", "secret");
    // Comes after the settings it builds from and before Open, which needs the result.
    db->BuildAliasParams();
    db->Open();
    session->SetLoginName("alice");
    // One connection serves as configuration, data and active database.
    session->SetConfigDatabase(db.get());
    session->SetDataDatabase(db.get());
    session->SetActiveDatabase(db.get());
    session->SetSystem(&system_);
    session->SetScriptCache(&scripts_);
    // Taken before the move, which leaves the local pointer null; the object itself stays where it
    // is.
    TQvConfiguration& result = *session;
    databases_.push_back(std::move(db));
    sessions_.push_back(std::move(session));
    return result;
  }

  TRecordingErrors errors_;
  TSqlTrace trace_;
  TTestSystem system_;
  TTestScriptCache scripts_;

private:
  // Declared before the databases and so destroyed after them, the same order as in TearDown.
  std::vector<std::unique_ptr<TQvConfiguration>> sessions_;
  std::vector<std::unique_ptr<TQvDatabase>> databases_;
  IProgramErrorSink* previous_sink_ = nullptr;
  ITraceService* previous_trace_ = nullptr;
};

TEST_F(MiddleTierConfigTest, TheConfigurationDataHoldsTemplatesAndScripts) {
  // The data the middle tier serves: a snapshot with other values, then the script cache.
  TQvConfiguration& source = NewSession();
  TQvComponentTemplateList snapshot(source);
  snapshot.AddPropertyName(1, "Caption");
  snapshot.AddTemplate(10, "Main", 0, 3);
  snapshot.AddTemplate(30, "Served", 10, 1);
  snapshot.GetTemplate(30).SetOwnPropertyValue(1, "From the middle tier", 0, 0);
  // A cache of its own for the served scripts, so that scripts_.calls shows only what the loading
  // session did.
  TTestScriptCache served;
  served.Add("Startup", "begin end;");
  source.SetScriptCache(&served);
  TMemoryStream bytes;
  // The snapshot comes first and the script cache directly behind it in the same stream; the
  // loading session reads them in that order.
  snapshot.SaveToStream(bytes);
  snapshot.SaveScriptCache(source, bytes);
  // The size is passed because the data is binary and may contain zero bytes.
  Server().SetConfigData(std::string(static_cast<const char*>(bytes.Memory()), static_cast<std::size_t>(bytes.Size())));

  trace_.calls.clear();
  TQvConfiguration& session = NewSession();
  session.ComponentsConfig().LoadComponentTemplates(session, false);
  TQvComponentTemplateList& list = *session.Templates();
  // The tables hold two components as well, so the count alone proves little; template 30 and its
  // value exist only in the served data.
  EXPECT_EQ(list.TemplateCount(), 2);
  EXPECT_EQ(list.GetTemplate(30).GetPropertyValue(&session, "Caption"), "From the middle tier");
  EXPECT_EQ(trace_.Count("new Loading component list"), 0);
  EXPECT_EQ(scripts_.calls, (std::vector<std::string>{"load Startup", "populate false"}));
  EXPECT_EQ(system_.loads, 1);
  EXPECT_TRUE(errors_.shown.empty());
}

TEST_F(MiddleTierConfigTest, WithoutConfigurationDataTheTablesAreReadThroughTheMiddleTier) {
  // The server no longer offers this call, and the login must take that as "no data" and go on to
  // the tables.
  Server().RemoveMember("GetConfigData");
  TQvConfiguration& session = NewSession();
  session.ComponentsConfig().LoadComponentTemplates(session, false);
  TQvComponentTemplateList& list = *session.Templates();
  EXPECT_EQ(list.TemplateCount(), 2);
  EXPECT_EQ(list.GetTemplate(20).GetPropertyValue(&session, "Caption"), "From the tables");
  EXPECT_EQ(trace_.Count("new Loading component list"), 1);
  EXPECT_EQ(scripts_.calls, std::vector<std::string>{"populate true"});
}

TEST_F(MiddleTierConfigTest, DataWithoutAScriptCacheRereadsTheScripts) {
  TQvConfiguration& source = NewSession();
  TQvComponentTemplateList snapshot(source);
  snapshot.AddTemplate(10, "Main", 0, 3);
  TMemoryStream bytes;
  // The stream ends after the snapshot, with no script cache behind it.
  snapshot.SaveToStream(bytes);
  Server().SetConfigData(std::string(static_cast<const char*>(bytes.Memory()), static_cast<std::size_t>(bytes.Size())));
  TQvConfiguration& session = NewSession();
  session.ComponentsConfig().LoadComponentTemplates(session, false);
  // One template, where the tables have two: the snapshot was used although the scripts had to
  // come from the database.
  EXPECT_EQ(session.Templates()->TemplateCount(), 1);
  EXPECT_EQ(scripts_.calls, std::vector<std::string>{"populate true"});
  // Scripts read anew are not in a cache file yet, so they stay marked for writing.
  EXPECT_TRUE(session.ComponentsConfig().ScriptCacheChanged());
}

// On a middle-tier connection the server's access keys are the identity; the tables are not
// asked.
TEST_F(MiddleTierConfigTest, TheSystemComponentTakesTheIdentityFromTheMiddleTier) {
  Server().RemoveMember("GetConfigData");  // the templates come from the tables behind it
  Server().Exec("insert into Component values (900000, 'System', 0, 9)");
  Server().SetAccessKeys({{10, 1}, {20, 100}, {30, 101}}, 7, 99, "Custom");
  TQvConfiguration& session = NewSession();
  session.ComponentsConfig().LoadComponentTemplates(session, false);
  // Drops the calls made while the templates were loaded, so that GetAccessKeys3 below must come
  // from LoadSystemComponent.
  Server().ClearCallLog();
  LoadSystemComponent(session);
  TSystemComponent* system = session.SystemComponentObject();
  ASSERT_TRUE(system);
  std::vector<std::pair<int, int>> identity;
  // Plain pairs of key and kind can be compared with a literal list, and the order counts.
  for (const TAccessEntry& e : system->LoginIdentity()) identity.emplace_back(e.key, e.kind);
  EXPECT_EQ(identity, (std::vector<std::pair<int, int>>{{10, 1}, {20, 100}, {30, 101}}));
  EXPECT_EQ(system->UserName(), "alice");
  EXPECT_EQ(system->userEntityKey_, 99);
  EXPECT_EQ(system->permissionsMask_, 7);
  // The group is the key that the server gave with kind 100, here {20, 100}.
  EXPECT_EQ(system->GetGroupKey(), 20);
  EXPECT_EQ(system->Password(), "secret");
  const std::vector<std::string> calls = Server().CallLog();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "GetAccessKeys3"), calls.end());
  // A statement naming Personnel would mean that the identity had been looked up in the tables
  // after all.
  for (const std::string& command : Server().CommandLog()) EXPECT_EQ(command.find("Personnel"), std::string::npos);
}

}  // namespace
}  // namespace qv
