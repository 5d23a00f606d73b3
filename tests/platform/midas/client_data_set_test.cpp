/*
 * Runs a client data set against the reference middle tier over a socket connection: opening,
 * fetching in packets, editing, applying changes and executing commands. The fixture logs in,
 * fills a five-row table and gives the data set its connection, provider name and session array; a
 * test then sets the command text before it opens or executes. Results are checked from both ends,
 * through the data set and by queries run directly on the server, while the server's call log
 * shows which calls crossed the connection. The last test needs no server and feeds malformed
 * values to the packet decoders.
 */
#include "platform/midas/client_data_set.h"

#include <gtest/gtest.h>

#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/field_values.h"
#include "platform/midas/data_packet.h"
#include "tests/platform/midas/midas_test_support.h"

namespace qv {
namespace {

using testing_support::Login;
using testing_support::TMiddleTierFixture;
using testing_support::TTransport;

// A session array as the program sends it: cookie, alias, ..., element 6 for the rows changed
// and element 7 for the statement whose changes are applied.
Variant SessionArray(const std::string& cookie, const std::string& sql = {}) {
  // Without a statement element 7 is Null, which is enough for tests that only read or execute.
  return VariantArrayOf({Variant(cookie), Variant("Default"), Variant(), Variant(), Variant(""), Variant("Default"),
                         Variant(1), sql.empty() ? Variant::Null() : Variant(sql)});
}

// Gives -1 when the array does not have eight elements, so a damaged session array cannot pass for
// a count of zero rows.
int RowsChanged(const Variant& session) {
  std::vector<Variant> items;
  EXPECT_TRUE(VariantArrayItems(session, items));
  return items.size() == 8 ? items[6].ToInt() : -1;
}

class ClientDataSetTest : public ::testing::Test, public TMiddleTierFixture {
protected:
  // The login comes first because the session array handed to the data set at the end carries its
  // cookie. Tests rely on these rows: ids 1 to 5 in title order as listed, with a fee on every row
  // except id 2.
  void SetUp() override {
    connection_ = Connect(TTransport::Socket);
    cookie_ = Login(*connection_);
    Server().Exec(
        "create table matter (id integer primary key, title varchar(40), opened date, fee numeric(12,2), scan blob)");
    Server().Exec(
        "insert into matter values (1, 'Smith v. Jones', '2020-01-31', 12.5, x'00ff10'), (2, 'Estate of Doe', null, "
        "null, null),"
        " (3, 'In re Roe', '2021-06-01', 3, null), (4, 'Acme', null, 1, null), (5, 'Globex', null, 2, null)");
    data_.SetRemoteServer(connection_.get());
    data_.SetProviderName("QueryProvider");
    data_.OwnerData() = SessionArray(cookie_);
  }

  // Walks the cursor to the end, so with a packet size set this also pulls in the packets not yet
  // fetched.
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (data_.First(); !data_.Eof(); data_.Next()) titles.push_back(data_.FieldByName("title").AsString());
    return titles;
  }

  std::unique_ptr<TCustomRemoteServer> connection_;
  std::string cookie_;
  // Declared after the connection so that it is destroyed first: it was given only a raw pointer
  // to it.
  TClientDataSet data_;
};

TEST_F(ClientDataSetTest, RowsArriveWithTheEngineFieldTypesAndBlobs) {
  data_.SetCommandText("select id, title, opened, scan from matter where id = :id");
  data_.Params().CreateParam(ftInteger, "id", ptInput).SetAsInteger(1);
  data_.Open();
  ASSERT_EQ(data_.FieldCount(), 4);
  EXPECT_EQ(data_.FieldDefs()[1].DataType, ftString);
  EXPECT_EQ(data_.FieldDefs()[0].DataType, ftInteger);
  EXPECT_EQ(data_.FieldDefs()[3].DataType, ftBlob);
  EXPECT_EQ(data_.FieldByName("title").AsString(), "Smith v. Jones");
  std::string_view bytes;
  ASSERT_TRUE(VariantBytes(data_.FieldByName("scan").Value(), bytes));
  // The length is given explicitly because the blob starts with a zero byte, where a plain C
  // string would end.
  EXPECT_EQ(bytes, std::string("\x00\xff\x10", 3));
  data_.Next();
  EXPECT_TRUE(data_.Eof());
}

TEST_F(ClientDataSetTest, PacketsAreFetchedAsTheCursorReachesThem) {
  data_.SetCommandText("select id, title from matter order by id");
  data_.SetPacketRecords(2);
  data_.Open();
  // Clearing after Open leaves its own fetch out of the count. Five rows in packets of two make 2
  // + 2 + 1, so two fetches remain for the walk.
  Server().ClearCallLog();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Smith v. Jones", "Estate of Doe", "In re Roe", "Acme", "Globex"}));
  std::vector<std::string> log = Server().CallLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "AS_GetRecords"), 2);
}

TEST_F(ClientDataSetTest, ClosingBeforeTheLastPacketLetsTheProviderCursorGo) {
  data_.SetCommandText("select id from matter");
  data_.SetPacketRecords(2);
  data_.Open();
  Server().ClearCallLog();
  data_.Close();
  // Three of the five rows are still unread, so Close makes one more AS_GetRecords call to release
  // the cursor.
  EXPECT_EQ(Server().CallLog(), (std::vector<std::string>{"AS_GetRecords"}));
  // A result read to its end leaves nothing to let go.
  data_.SetPacketRecords(-1);
  data_.Open();
  Server().ClearCallLog();
  data_.Close();
  EXPECT_TRUE(Server().CallLog().empty());
}

TEST_F(ClientDataSetTest, ChangesTravelAsOneDeltaWithTheirOriginalValues) {
  const std::string sql = "select id, title, fee from matter order by id";
  data_.SetCommandText(sql);
  // Replaces the array from SetUp, which names no statement, with one that tells the server where
  // the delta belongs.
  data_.OwnerData() = SessionArray(cookie_, sql);
  data_.Open();
  data_.Edit();
  data_.FieldByName("title").SetAsString("Smith v. Jones (settled)");
  data_.Post();
  // Moves from id 1 to id 2, so the delete below removes 'Estate of Doe'.
  data_.Next();
  data_.Delete();
  data_.Append();
  data_.FieldByName("id").SetAsInteger(6);
  data_.FieldByName("title").SetAsString("Initech");
  data_.Post();
  Server().ClearCallLog();
  data_.ApplyUpdates(-1);
  EXPECT_EQ(Server().CallLog(), (std::vector<std::string>{"AS_ApplyUpdates"}));
  // One edit, one delete and one insert make three, though they went out in a single call.
  EXPECT_EQ(RowsChanged(data_.OwnerData()), 3);
  EXPECT_EQ(Server().Value("select title from matter where id = 1").ToString(), "Smith v. Jones (settled)");
  // The row had a title before, so a null here means that the query no longer finds it.
  EXPECT_TRUE(Server().Value("select title from matter where id = 2").IsNull());
  EXPECT_EQ(Server().Value("select title from matter where id = 6").ToString(), "Initech");
  EXPECT_FALSE(data_.UpdatesPending());
}

// The original values find the record: a row changed by someone else since it was read is
// not overwritten, nothing of the delta is applied, and the change log stays for another try.
TEST_F(ClientDataSetTest, AConflictingChangeFailsTheWholeDeltaAndKeepsTheChangeLog) {
  const std::string sql = "select id, title from matter order by id";
  data_.SetCommandText(sql);
  data_.OwnerData() = SessionArray(cookie_, sql);
  data_.Open();
  data_.Edit();
  data_.FieldByName("title").SetAsString("mine");
  data_.Post();
  data_.Next();
  data_.Edit();
  data_.FieldByName("title").SetAsString("also mine");
  data_.Post();
  // Changes the row behind the data set's back: its delta still carries 'Estate of Doe' as the
  // original title of id 2, which now matches no record.
  Server().Exec("update matter set title = 'theirs' where id = 2");
  try {
    data_.ApplyUpdates(-1);
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Record not found or changed by another user"), std::string::npos) << e.what();
  }
  // The edit of id 1 had no conflict of its own, so finding the old title here shows that it was
  // not kept either.
  EXPECT_EQ(Server().Value("select title from matter where id = 1").ToString(), "Smith v. Jones");
  EXPECT_TRUE(data_.UpdatesPending());
}

TEST_F(ClientDataSetTest, ExecuteRunsTheCommandAndReportsTheRowsChanged) {
  data_.SetCommandText("update matter set fee = fee + :amount where fee is not null");
  data_.Params().CreateParam(ftFloat, "amount", ptInput).SetAsFloat(1);
  data_.Execute();
  // Four of the five fees are not null; id 2 is left out by the where clause.
  EXPECT_EQ(RowsChanged(data_.OwnerData()), 4);
  EXPECT_EQ(Server().Value("select fee from matter where id = 3").ToDouble(), 4.0);
}

TEST_F(ClientDataSetTest, WithoutARemoteServerOpeningFails) {
  // A separate data set is needed because SetUp has already given the fixture's one a connection.
  TClientDataSet lonely;
  lonely.SetCommandText("select 1");
  EXPECT_THROW(lonely.Open(), EDatabaseError);
}

TEST(DataPacket, MalformedPacketsAndDeltasAreRefused) {
  TDataPacket packet;
  packet.field_defs.Add({"id", ftInteger});
  packet.rows.push_back({Variant(1)});
  Variant good = EncodeDataPacket(packet);
  EXPECT_EQ(DecodeDataPacket(good).rows.size(), 1u);
  std::vector<Variant> parts;
  ASSERT_TRUE(VariantArrayItems(good, parts));
  std::vector<Variant> wrong_row = parts;
  // Part 2 holds the rows. This row has two values where the packet defines a single field.
  wrong_row[2] = VariantArrayOf({VariantArrayOf({Variant(1), Variant(2)})});
  std::vector<Variant> bad_type = parts;
  // Part 1 holds the field definitions; this one is complete except that 200 is not an accepted
  // field type.
  bad_type[1] = VariantArrayOf({VariantArrayOf({Variant("id"), Variant(200), Variant(0), Variant(0), Variant(false)})});
  // The first three are not packets at all: an empty value, a plain number and an array without
  // parts. The other two differ from the good packet in one part each.
  for (const Variant& bad :
       {Variant(), Variant(5), VariantArrayOf({}), VariantArrayOf(wrong_row), VariantArrayOf(bad_type)}) {
    EXPECT_THROW(DecodeDataPacket(bad), EDatabaseError);
    EXPECT_THROW(DecodeDelta(bad), EDatabaseError);
  }
  TParams params;
  EXPECT_THROW(UnpackParams(Variant(3), params), EDatabaseError);
}

}  // namespace
}  // namespace qv
