// New keys from GetNextNNumbers in blocks cached per connection: block sizes, short and empty
// blocks, forced blocks, field names with trailing plus signs, and two processes drawing keys
// from the same database.

#include "database/data_server/key_allocation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "database/data_server/dialects.h"
#include "tests/database/connection/connection_fixture.h"
#include "tests/database/data_server/child_process.h"
#include "tests/database/data_server/server_doubles.h"

namespace qv {
namespace {

using testing_support::ChildSetting;
using testing_support::TTestServerSession;

// The dialect server of the backend; with `fake_reserved` set, its procedure answers blocks of
// that many keys from `fake_next` on instead of asking the database.
class TKeyServer : public TDialectServer {
public:
  using TDialectServer::TDialectServer;
  // Counts the call and notes the requested size before choosing a path, so both are known for
  // real and faked blocks alike. With `fake_reserved` 3 the first call returns 100 and the next
  // one 103.
  int GetNextNNumbers(const std::string& field_name, int& reserved, int count) override {
    ++calls;
    asked.push_back(count);
    // Any negative value means no faking. Zero is a proper fake: it stands for a procedure that
    // reserves nothing.
    if (fake_reserved < 0) return TDialectServer::GetNextNNumbers(field_name, reserved, count);
    reserved = fake_reserved;
    const int first = fake_next;
    fake_next += fake_reserved;
    return first;
  }
  int calls = 0;
  std::vector<int> asked;
  int fake_reserved = -1;
  int fake_next = 100;
};

class KeyAllocationTest : public testing_support::OnEveryBackend<testing_support::ConnectionTest> {
protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The script runs before the connection is made, so the tests find its procedure in place; on
    // SQLite no script is needed here.
    if (!OnSqlite()) RunScript("next_numbers_firebird.sql");
    database_ = Connect("data", session_.connection);
    session_.connection.active = database_.get();
  }
  void TearDown() override {
    session_.connection.active = nullptr;
    database_.reset();
    ConnectionTest::TearDown();
  }

  // Each call makes a server with counters of its own on the one shared session, which lets a test
  // tell the connection's cache from anything kept in a server.
  std::unique_ptr<TKeyServer> Server() {
    auto server = std::make_unique<TKeyServer>(&session_, OnSqlite() ? dbsStandard : dbsInterbase);
    server->SetDatabaseName("data");
    return server;
  }

  // `n` keys of `field` in a row.
  std::vector<int> Draw(TDBServer& server, const std::string& field, int n, int count = -1) {
    // The default `count` of -1 names no size, which leaves the session's key_count to decide.
    std::vector<int> keys;
    for (int i = 0; i < n; ++i) keys.push_back(NextKey(server, field, count));
    return keys;
  }

  TTestServerSession session_;
  std::unique_ptr<TQvDatabase> database_;
};

TEST_P(KeyAllocationTest, BlocksOfTheProcedureAreHandedOutFromTheConnectionsCache) {
  auto server = Server();
  session_.key_count = 10;
  const std::vector<int> keys = Draw(*server, "matter_key", 11);
  EXPECT_EQ(server->calls, 2) << "one call for ten keys, the eleventh asks again";
  for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_EQ(keys[i], keys[0] + static_cast<int>(i));
  // A second server on the same connection shares the block; a name with plus signs is the same field.
  auto other = Server();
  // The eleventh key opened a second block of ten, so nine keys are left for `other`, which
  // therefore makes no call.
  EXPECT_EQ(NextKey(*other, "matter_key++"), keys.back() + 1);
  EXPECT_EQ(other->calls, 0);
  EXPECT_EQ(server->asked, (std::vector<int>{-1, -1})) << "the session's KeyCount is chosen below";
}

TEST_P(KeyAllocationTest, KeyCountOneCallsTheProcedureForEveryKey) {
  auto server = Server();
  session_.key_count = 1;
  const std::vector<int> keys = Draw(*server, "party_key", 3);
  EXPECT_EQ(server->calls, 3);
  // The first number depends on the database, so the expected keys are built from keys[0]; only
  // their sequence is fixed.
  EXPECT_EQ(keys, (std::vector<int>{keys[0], keys[0] + 1, keys[0] + 2}));
}

TEST_P(KeyAllocationTest, ShortEmptyAndForcedBlocks) {
  struct TCase {
    const char* name;
    int reserved;  // what the procedure reserves for a request of 10
    bool force;
    int draws;
    int calls;  // procedure calls for the draws
    bool fails;
  };
  // In the first case a block of 3 gives 100 to 102, and the fourth draw starts the next block at
  // 103: four draws, two calls. In the last case nothing is there to cache, so both draws call the
  // procedure.
  const TCase cases[] = {
      {"a short block hands out exactly its keys", 3, false, 4, 2, false},
      {"a full forced block", 10, true, 1, 1, false},
      {"a short forced block fails", 3, true, 1, 1, true},
      {"an empty block fails and asks again next time", 0, false, 2, 2, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cache belongs to the connection and outlives the server. Keys left by the case before
    // would otherwise be handed out without a call and spoil the counts.
    database_->NextNumList().Clear();
    auto server = Server();
    server->fake_reserved = c.reserved;
    std::vector<int> keys;
    std::string message;
    bool failed = false;
    for (int i = 0; i < c.draws; ++i) {
      std::int32_t key = 0;
      if (GetNextKey(*server, "client_key", 10, c.force, key, message) != keyOk)
        failed = true;
      else
        keys.push_back(key);
    }
    EXPECT_EQ(server->calls, c.calls);
    EXPECT_EQ(failed, c.fails);
    if (c.fails) {
      EXPECT_EQ(message, kShortKeyBlock);
    }
    if (c.reserved == 3 && !c.force) {
      EXPECT_EQ(keys, (std::vector<int>{100, 101, 102, 103}));
    }
    std::set<int> unique(keys.begin(), keys.end());
    EXPECT_EQ(unique.size(), keys.size()) << "no key twice";
  }
  // A forced block leaves the cache alone: the next key comes from the block before.
  database_->NextNumList().Clear();
  auto server = Server();
  server->fake_reserved = 10;
  // This draw caches 100 to 109. The forced draw reserves 110 to 119 and returns its first key,
  // and the third draw goes on with 101, since the forced block did not replace the cached one.
  EXPECT_EQ(NextKey(*server, "fee_key", 10), 100);
  EXPECT_EQ(NextKey(*server, "fee_key", 10, true), 110);
  EXPECT_EQ(NextKey(*server, "fee_key", 10), 101);
}

TEST_P(KeyAllocationTest, TheOracleProcedureGivesOneKeyPerCall) {
  // The Oracle dialect's call runs here against the backend's procedure.
  auto server = std::make_unique<TKeyServer>(&session_, dbsOracle);
  server->SetDatabaseName("data");
  session_.key_count = 10;
  const std::vector<int> keys = Draw(*server, "oracle_key", 3);
  // The key count of 10 has no effect with this dialect, as each call brings a single key.
  EXPECT_EQ(server->calls, 3) << "every key costs a call";
  EXPECT_EQ(std::set<int>(keys.begin(), keys.end()).size(), 3u);
  std::int32_t key = 0;
  std::string message;
  // A forced block must be complete: one key per call falls short of 5, while the request for 1
  // below is met.
  EXPECT_EQ(GetNextKey(*server, "oracle_key", 5, true, key, message), keyFailed);
  EXPECT_EQ(message, kShortKeyBlock);
  EXPECT_EQ(GetNextKey(*server, "oracle_key", 1, true, key, message), keyOk) << message;
}

TEST_P(KeyAllocationTest, AServerWithoutItsDatabaseGetsAClearError) {
  auto server = std::make_unique<TKeyServer>(&session_, dbsStandard);
  session_.connection.active = nullptr;  // no main database to stand for the empty name
  std::int32_t key = 0;
  std::string message;
  EXPECT_EQ(GetNextKey(*server, "x", 1, false, key, message), keyFailed);
  EXPECT_EQ(message, "There is no database!");
  // The missing database is noticed before the procedure is reached.
  EXPECT_EQ(server->calls, 0);
}

TEST_P(KeyAllocationTest, TwoProcessesNeverDrawTheSameKey) {
  const std::string out = folder_.Path() + "/keys";
  std::vector<pid_t> children;
  // Both children are started before either is waited for, so that their draws can overlap; each
  // writes to its own file.
  for (int i = 0; i < 2; ++i)
    children.push_back(
        testing_support::StartChildTest("KeyChild.DrawsKeysForItsParent", {{"QV_CHILD_DRIVER", Backend().driver},
                                                                           {"QV_CHILD_PARAMS", backend_params_},
                                                                           {"QV_CHILD_OUT", out + std::to_string(i)}}));
  std::set<int> keys;
  int drawn = 0;
  for (int i = 0; i < 2; ++i) {
    const int status = testing_support::WaitForChild(children[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << i << " failed: " << status;
    std::ifstream file(out + std::to_string(i));
    // `drawn` counts every number read while the set keeps each value once, so a key drawn twice
    // makes the two differ.
    for (int key; file >> key; ++drawn) keys.insert(key);
  }
  // Without this check, two children that wrote nothing would pass the comparison below with 0 and
  // 0.
  EXPECT_EQ(drawn, 2 * 60);
  EXPECT_EQ(keys.size(), static_cast<std::size_t>(drawn)) << "a key was handed out twice";
}

// The child of TwoProcessesNeverDrawTheSameKey: draws 60 keys in blocks of 4 and writes them out.
TEST(KeyChild, DrawsKeysForItsParent) {
  const std::string out = ChildSetting("QV_CHILD_OUT");
  // In an ordinary run the setting is absent and the test skips itself.
  if (out.empty()) GTEST_SKIP() << "runs only as the child of TwoProcessesNeverDrawTheSameKey";
  TTestServerSession session;
  auto database = std::make_unique<TQvDatabase>(nullptr, &session.connection.bde, &session.connection);
  database->SetDatabaseName("data");
  database->SetDriverName(ChildSetting("QV_CHILD_DRIVER"));
  TStringList params;
  params.SetText(ChildSetting("QV_CHILD_PARAMS"));
  // The creation parameter is left out, since the child has to open the database its parent
  // already made.
  for (int i = 0; i < params.Count(); ++i)
    if (params.Names(i) != "CREATE DATABASE") database->Params().Add(params.Strings(i));
  database->Open();
  session.connection.active = database.get();
  // Small blocks make the child go back to the database often: 60 keys in blocks of 4 take 15
  // calls.
  session.key_count = 4;
  TKeyServer server(&session, ChildSetting("QV_CHILD_DRIVER") == "STANDARD" ? dbsStandard : dbsInterbase);
  server.SetDatabaseName("data");
  std::ofstream file(out);
  for (int i = 0; i < 60; ++i) file << NextKey(server, "shared_key") << "\n";
  // `database` is declared after `session` and so destroyed before it; the pointer is cleared
  // first so that the session does not keep a dead address.
  session.connection.active = nullptr;
}

// Runs each TEST_P once per listed backend. KeyChild is a plain TEST outside this list and learns
// its backend from the settings its parent passes.
INSTANTIATE_TEST_SUITE_P(Backends, KeyAllocationTest, ::testing::ValuesIn(testing_support::BackendsWithNextNumbers()),
                         testing_support::BackendName);

}  // namespace
}  // namespace qv
