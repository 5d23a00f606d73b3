#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/dbengine/engine_fixture.h"

namespace qv {
namespace {

using testing_support::EngineErrorCode;

class LiveResultTest : public testing_support::EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped()) return;  // no such backend here: nothing to prepare
    Exec("create table client (id integer primary key, name varchar(40) not null, city varchar(40), notes " +
         Backend().memo_type + ")");
    Exec("insert into client values (1, 'Ann', 'Boston', null)");
    Exec("insert into client values (2, 'Bob', 'Denver', 'x')");
    Exec("insert into client values (3, 'Cy', 'Austin', null)");
  }

  std::unique_ptr<TQuery> Live(TUpdateMode mode, bool cached,
                               const std::string& sql = "select id, name, city from client order by id") {
    auto q = Query(sql);
    q->SetRequestLive(true);
    q->SetCachedUpdates(cached);
    q->SetUpdateMode(mode);
    q->Open();
    return q;
  }

  std::string Names() {
    auto q = Query("select " + Backend().string_agg +
                   "(id || ':' || name || ':' || coalesce(city, '-'), ' ') from (select * from client order by id)");
    q->Open();
    return q->Fields()[0].AsString();
  }
};

using LiveResultOnBackends = testing_support::OnEveryBackend<LiveResultTest>;

TEST_P(LiveResultOnBackends, PostWritesAtOnceWithoutCachedUpdates) {
  auto q = Live(upWhereKeyOnly, false);
  ASSERT_TRUE(q->CanModify());
  q->Next();
  q->Edit();
  q->FieldByName("name").SetAsString("Robert");
  EXPECT_EQ(q->FieldByName("name").OldValue().ToString(), "Bob");
  q->Post();
  EXPECT_EQ(Names(), "1:Ann:Boston 2:Robert:Denver 3:Cy:Austin");
  q->Delete();
  q->Append();
  q->FieldByName("id").SetAsInteger(9);
  q->FieldByName("name").SetAsString("Di");
  q->Post();
  EXPECT_EQ(Names(), "1:Ann:Boston 3:Cy:Austin 9:Di:-");
}

struct ModeCase {
  TUpdateMode mode;
  const char* other_change;  // what another connection changes in record 2 meanwhile
  bool conflict;
};

class UpdateModeTest : public LiveResultTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(UpdateModeTest, CachedChangesApplyOrFailByTheUpdateMode) {
  const ModeCase& c = GetParam();
  auto q = Live(c.mode, true);
  q->Next();
  q->Edit();
  q->FieldByName("name").SetAsString("Robert");
  q->Post();
  q->Last();
  q->Delete();
  q->InsertRecord({Variant(4), Variant("Dee"), Variant::Null()});
  EXPECT_TRUE(q->UpdatesPending());
  EXPECT_EQ(Names(), "1:Ann:Boston 2:Bob:Denver 3:Cy:Austin");  // nothing written yet

  auto other = MakeDatabase("other");
  if (*c.other_change) other->Execute(std::string("update client set ") + c.other_change + " where id = 2");
  std::string after_other = Names();

  if (c.conflict) {
    EXPECT_EQ(EngineErrorCode([&] { q->ApplyUpdates(); }), DBIERR_OPTRECLOCKFAILED);
    EXPECT_EQ(Names(), after_other);  // the insert and the delete were rolled back too
    EXPECT_TRUE(q->UpdatesPending());
    q->CancelUpdates();
    EXPECT_FALSE(q->UpdatesPending());
    q->First();
    q->Next();
    EXPECT_EQ(q->FieldByName("name").AsString(), "Bob");
  } else {
    q->ApplyUpdates();
    EXPECT_FALSE(q->UpdatesPending());
    std::string city = std::string(c.other_change).find("city") != std::string::npos ? "Reno" : "Denver";
    EXPECT_EQ(Names(), "1:Ann:Boston 2:Robert:" + city + " 4:Dee:-");
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, UpdateModeTest,
                         ::testing::Values(ModeCase{upWhereKeyOnly, "", false},
                                           ModeCase{upWhereKeyOnly, "name = 'Bobby'", false},
                                           ModeCase{upWhereChanged, "city = 'Reno'", false},
                                           ModeCase{upWhereChanged, "name = 'Bobby'", true},
                                           ModeCase{upWhereAll, "", false}, ModeCase{upWhereAll, "city = 'Reno'", true},
                                           ModeCase{upWhereKeyOnly, "id = 20", true}));

TEST_P(LiveResultOnBackends, FailedApplyInsideATransactionKeepsTheTransactionAndTheCache) {
  db_->StartTransaction();
  Exec("update client set city = 'Salem' where id = 1");
  auto q = Live(upWhereKeyOnly, true);
  q->Edit();
  q->FieldByName("name").SetAsString("Annie");
  q->Post();
  q->Append();
  q->FieldByName("id").SetAsInteger(3);
  q->FieldByName("name").SetAsString("Duplicate key");
  q->Post();
  EXPECT_EQ(EngineErrorCode([&] { q->ApplyUpdates(); }), DBIERR_KEYVIOL);
  EXPECT_TRUE(db_->InTransaction());
  EXPECT_EQ(Names(), "1:Ann:Salem 2:Bob:Denver 3:Cy:Austin");
  EXPECT_TRUE(q->UpdatesPending());
  q->Last();
  q->Delete();  // drop the bad insert from the cache; the edit stays
  q->ApplyUpdates();
  db_->Commit();
  EXPECT_EQ(Names(), "1:Annie:Salem 2:Bob:Denver 3:Cy:Austin");
}

TEST_P(LiveResultOnBackends, ValuesOfTheWrongTypeAndMissingRequiredValuesAreRefused) {
  auto q = Live(upWhereKeyOnly, false);
  q->Edit();
  EXPECT_EQ(EngineErrorCode([&] { q->FieldByName("id").SetValue(Variant("one")); }), DBIERR_INVALIDPARAM);
  q->Cancel();
  q->Insert();
  q->FieldByName("id").SetAsInteger(8);
  EXPECT_EQ(EngineErrorCode([&] { q->Post(); }), DBIERR_REQDERR);
  EXPECT_EQ(q->State(), dsInsert);  // the record is still there to be corrected
  q->Cancel();
  EXPECT_EQ(Names(), "1:Ann:Boston 2:Bob:Denver 3:Cy:Austin");
}

TEST_P(LiveResultOnBackends, ResultsThatAreNotOneTablesColumnsAreReadOnly) {
  for (const char* sql : {"select a.id, b.name from client a, client b", "select id, upper(name) from client",
                          "select count(*) from client"}) {
    SCOPED_TRACE(sql);
    auto q = Live(upWhereKeyOnly, true, sql);
    EXPECT_FALSE(q->CanModify());
    EXPECT_THROW(q->Edit(), EDatabaseError);
  }
  auto plain = Query("select * from client");
  plain->Open();
  EXPECT_FALSE(plain->CanModify());
}

TEST_P(LiveResultOnBackends, KeyOnlyUpdatesNeedTheKeyInTheResult) {
  auto q = Live(upWhereKeyOnly, true, "select name from client where id = 1");
  ASSERT_TRUE(q->CanModify());
  q->Edit();
  q->Fields()[0].SetAsString("X");
  q->Post();
  EXPECT_EQ(EngineErrorCode([&] { q->ApplyUpdates(); }), DBIERR_NOTSUPPORTED);
  EXPECT_EQ(Names(), "1:Ann:Boston 2:Bob:Denver 3:Cy:Austin");
}

TEST_P(LiveResultOnBackends, BlobsAreSavedThroughALiveQueryByKey) {
  auto q = Query("select notes, id from client where id = :id");
  q->ParamByName("id").SetAsInteger(2);
  q->SetRequestLive(true);
  q->SetCachedUpdates(true);
  q->SetUpdateMode(upWhereKeyOnly);
  q->Open();
  q->Edit();
  const std::string text = "a\nb\n\xC3\xA9";
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  q->FieldByName("notes").LoadFromStream(stream);
  q->Post();
  q->ApplyUpdates();
  EXPECT_EQ(Scalar("select notes from client where id = 2").ToString(), text);
}

INSTANTIATE_TEST_SUITE_P(Backends, LiveResultOnBackends, ::testing::ValuesIn(testing_support::AllBackends()),
                         testing_support::BackendName);

}  // namespace
}  // namespace qv
