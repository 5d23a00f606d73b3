// The database clock and the dialect by which the login judges dates and names.

#include "database/login/server_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "database/data_server/server_factory.h"
#include "foundation/clock.h"
#include "tests/database/connection/connection_fixture.h"

namespace qv {
namespace {

// Runs on SQLite and Firebird, whose expected dialects are dbsStandard and dbsInterbase.
class ServerTimeTest : public testing_support::OnEveryBackend<testing_support::ConnectionTest> {};

TEST_P(ServerTimeTest, TheDatabaseClockIsReadInTheConnectionsDialect) {
  // With a configuration session the time comes from a browse server; without one from the
  // dialect's clock statement on the connection itself.
  std::unique_ptr<TQvDatabase> in_session = Connect("data", session_);
  // This connection is built by hand because Connect ties it to the session. It gets the backend's
  // driver and parameters, so both connections read the clock of the same kind of server.
  auto alone = std::make_unique<TQvDatabase>(nullptr, &session_.bde, nullptr);
  alone->SetDatabaseName("alone");
  alone->SetDriverName(Backend().driver);
  TStringList base;
  base.SetText(backend_params_);
  for (int i = 0; i < base.Count(); ++i) alone->Params().Add(base.Strings(i));
  alone->Open();
  for (TQvDatabase* database : {in_session.get(), alone.get()}) {
    const TDateTime now = ClockNow();
    // The allowance is two seconds, written as a fraction of a day.
    EXPECT_LT(std::fabs(DatabaseServerTime(*database) - now), 2.0 / 86400) << database->DatabaseName();
    EXPECT_EQ(database->RemoteServerType(), OnSqlite() ? dbsStandard : dbsInterbase) << database->DatabaseName();
  }
}

TEST_P(ServerTimeTest, AnInstalledSourceGivesTheTimeInstead) {
  std::unique_ptr<TQvDatabase> database = Connect("data", session_);
  const TDateTime fixed = EncodeDate(2001, 2, 3);
  // Installing a source returns the previous one, which must be kept and put back, as the source
  // is shared beyond this database. The final comparison shows that the real clock answers again.
  TServerTimeSource saved = SetServerTimeSource([fixed](TDatabase&) { return fixed; });
  EXPECT_EQ(DatabaseServerTime(*database), fixed);
  SetServerTimeSource(std::move(saved));
  EXPECT_NE(DatabaseServerTime(*database), fixed);
}

TEST_P(ServerTimeTest, ACachedDialectDecidesOverTheDriver) {
  std::unique_ptr<TQvDatabase> database = Connect("data", session_);
  // Oracle contradicts the actual driver, so the answer can come only from the cached value.
  // Setting dbsUnknown empties the cache, and the driver decides again.
  database->SetRemoteServerType(dbsOracle);
  EXPECT_EQ(DatabaseServerTypeOf(*database), dbsOracle);
  database->SetRemoteServerType(dbsUnknown);
  EXPECT_EQ(DatabaseServerTypeOf(*database), OnSqlite() ? dbsStandard : dbsInterbase);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerTimeTest, ::testing::ValuesIn(testing_support::SqliteAndFirebird()),
                         testing_support::BackendName);

}  // namespace
}  // namespace qv
