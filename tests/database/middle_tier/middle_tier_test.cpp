/*
 * Runs a database connection against the reference middle tier and checks both ends of each
 * exchange: the state the connection keeps, such as its session elements and its list of remote
 * transactions, and what the server saw, through its call log and its counts of open sessions and
 * transactions. What the server can do is mostly arranged before Open, since opening is when the
 * connection authenticates and probes for the newer members. Tests that compare the whole call log
 * clear it just before the step they examine, so the login's own calls don't show up in it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "database/connection/qv_stored_proc.h"
#include "database/data_server/connection_server_session.h"
#include "database/data_server/dialects.h"
#include "database/login/login.h"
#include "database/middle_tier/midas_client.h"
#include "database/middle_tier/middle_tier_stub.h"
#include "platform/com/safearray.h"
#include "platform/midas/data_packet.h"
#include "tests/database/middle_tier/middle_tier_fixture.h"

namespace qv {
namespace {

using testing_support::TMiddleTierConnectionFixture;
using testing_support::TTransport;

// Matches whole names, so "MiddleTierLoad" and "MiddleTierLoad2" are counted apart.
int Count(const std::vector<std::string>& log, const std::string& member) {
  return static_cast<int>(std::count(log.begin(), log.end(), member));
}

// Runs the same login tests once for each transport, so the outcome can't depend on how the calls
// travel.
class LoginTest : public ::testing::TestWithParam<TTransport>, public TMiddleTierConnectionFixture {
protected:
  // A skip in SetUp keeps the test body from running at all, so the bodies can take a working
  // HTTPS server for granted.
  void SetUp() override {
    if (GetParam() == TTransport::Https) {
      if (HttpsURL().empty()) GTEST_SKIP() << "no certificate could be made";
      // The test's certificate is self-signed: only the administrator's option lets it through.
      SetOption("AllowBadCert", 1);
    }
  }
};

// Follows one session from opening to closing. Element 0 of the session data is the cookie that
// Authenticate gave, 32 characters long, and element 1 names the database.
TEST_P(LoginTest, AuthenticateGivesTheCookieAndTheServerFacts) {
  Server().SetDatabaseType(dbsStandard);
  TQvDatabase& db = NewDatabase(GetParam());
  db.Open();
  ASSERT_TRUE(db.Connected());
  EXPECT_EQ(SessionElement(db, 0).ToString().size(), 32u);
  EXPECT_EQ(SessionElement(db, 1).ToString(), "Default");
  EXPECT_TRUE(db.HasEndTransaction2());
  EXPECT_TRUE(db.HasMiddleTierLoad2());
  EXPECT_EQ(db.RemoteServerType(), dbsStandard);
  EXPECT_EQ(db.MiddleTierVersion(), "Reference middle tier 1.0");
  // Credentials travel only as arguments of Authenticate.
  EXPECT_EQ(db.Params().IndexOfName("PASSWORD"), -1);
  // NewDatabase puts both values into the parameters before opening, so an index of -1 means that
  // opening took them out again.
  EXPECT_EQ(db.Params().IndexOfName("USER NAME"), -1);
  // Searching the whole text also catches the password if it was left there under another name.
  EXPECT_EQ(db.Params().Text().find("secret"), std::string::npos);
  db.Close();
  EXPECT_EQ(Server().OpenSessions(), 0);
  // Closing clears the cookie on this side too, so a later call can't present a session that the
  // server has already ended.
  EXPECT_EQ(SessionElement(db, 0).ToString(), "");
}

TEST_P(LoginTest, RefusedCredentialsFailTheConnection) {
  TQvDatabase& db = NewDatabase(GetParam(), "wrong");
  // FAIL returns from the test instead of throwing, so the handler can't swallow it. An exception
  // of another type passes the handler and fails the test as well.
  try {
    db.Open();
    FAIL() << "no error";
  } catch (const EQvAuthenticationProblem& e) {
    EXPECT_STREQ(e.what(), "Invalid login credentials. Unable to log in. (18)");
  }
  EXPECT_FALSE(db.Connected());
}

INSTANTIATE_TEST_SUITE_P(Transports, LoginTest,
                         ::testing::Values(TTransport::Socket, TTransport::Http, TTransport::Https));

class MiddleTierTest : public ::testing::Test, public TMiddleTierConnectionFixture {};

// Any program running as the user can write the user's hive, so "AllowBadCert" there turns no
// certificate check off: only the machine's value does.
TEST_F(MiddleTierTest, OnlyTheMachinesAllowBadCertAcceptsABadCertificate) {
  // The refusal is tried first, with the value in the user's hive alone. Once the machine's value
  // is written below, a refusal could no longer be seen.
  if (HttpsURL().empty()) GTEST_SKIP() << "no certificate could be made";
  SetOption("AllowBadCert", 1, HKEY_CURRENT_USER);
  TQvDatabase& refused = NewDatabase(TTransport::Https);
  EXPECT_ANY_THROW(refused.Open());
  EXPECT_FALSE(refused.Connected());
  // No call to Authenticate arrived, so the connection was dropped before the name and password
  // were sent.
  EXPECT_EQ(Count(Server().CallLog(), "Authenticate"), 0);
  SetOption("AllowBadCert", 1);
  // A new connection is used, while the value in the user's hive stays set; the machine's value is
  // the one thing that has changed.
  TQvDatabase& accepted = NewDatabase(TTransport::Https);
  accepted.Open();
  EXPECT_TRUE(accepted.Connected());
}

// The program's login sequence reaches the middle tier through this client.
TEST_F(MiddleTierTest, TheLoginConnectsAndAuthenticatesThroughTheMiddleTier) {
  // Built by hand rather than with NewDatabase, which would fill in the MIDAS type and the alias
  // parameters. Here Login has to arrive at a working connection from the fields a login form has.
  TQvDatabase db(nullptr, &EngineSession(), &Configuration());
  db.SetSelectedDatabaseType(dbtMIDASSocket);
  db.SetDatabaseType(dbtMIDASSocket);
  db.SetServer("127.0.0.1:" + std::to_string(Server().SocketPort()));
  db.SetDatabase("Default");
  db.SetUsername("alice");
  db.SetPassword("secret");
  db.SetAuthentication(authDatabase);
  TQvDatabase* result = Login(db, nullptr, false, false);
  // Login answers with the connection it was given. The check is fatal because the rest of the
  // test reads from that connection.
  ASSERT_EQ(result, &db) << db.LastLoginError();
  ASSERT_TRUE(db.Connected()) << db.LastLoginError();
  // The test sets the database type but no MIDAS type, so this value has to be right without its
  // help.
  EXPECT_EQ(db.MIDASType(), midasSocket);
  EXPECT_EQ(SessionElement(db, 0).ToString().size(), 32u);
  EXPECT_EQ(Server().OpenSessions(), 1);
  db.Close();
  EXPECT_EQ(Server().OpenSessions(), 0);
}

// Both members are removed before Open, so the probe misses them and the two flags stay false for
// this connection. Each later call then has to pick the first form by itself.
TEST_F(MiddleTierTest, AnOlderServerWithoutTheSecondFormsIsProbedAsSuch) {
  Server().RemoveMember("EndTransaction2");
  Server().RemoveMember("MiddleTierLoad2");
  TQvDatabase& db = NewDatabase(TTransport::Socket);
  db.Open();
  EXPECT_FALSE(db.HasEndTransaction2());
  EXPECT_FALSE(db.HasMiddleTierLoad2());
  // Load scripts then go by the cookie, through the first form.
  Variant args[8] = {Variant("first")};
  Variant result;
  Server().ClearCallLog();
  ASSERT_TRUE(InvokeMiddleTierLoad(db, "Script", args, result));
  // The log holds one entry: the first form is called straight away, without trying the second
  // form and falling back.
  EXPECT_EQ(Server().CallLog(), (std::vector<std::string>{"MiddleTierLoad"}));
  std::vector<Variant> echo;
  ASSERT_TRUE(VariantArrayItems(result, echo));
  // The reference server echoes the script name as element 0 and the arguments after it, so
  // args[0] comes back as echo[1].
  EXPECT_EQ(echo[1].ToString(), "first");
  // Transactions end through the first form too.
  db.BeginRemote();
  db.CommitRemote();
  EXPECT_EQ(Server().OpenTransactions(), 0);
}

// The script host double: answers whether the user chose the server, records the runs.
class TScriptHost : public IAuthenticationScriptHost {
public:
  bool ServerChosenByUser(const TQvDatabase&) override { return chosen; }
  Variant RunAuthenticationScript(TQvDatabase&, const std::string& script, const std::string& user,
                                  const std::string& password) override {
    // Name, user and password go into one string, such as "AuthScript(alice,secret)", so one
    // comparison checks the number of runs and what each was given.
    runs.push_back(script + "(" + user + "," + password + ")");
    return answer;
  }
  bool chosen = true;
  Variant answer;
  std::vector<std::string> runs;
};

// Puts a script host double in front of the login and has the server ask for an authentication
// script. The host pointer is global and points at a member of the test, so TearDown has to put
// the old one back before host_ goes away.
class AuthenticationScriptTest : public MiddleTierTest {
protected:
  void SetUp() override {
    before_ = SetAuthenticationScriptHost(&host_);
    Server().SetAuthenticationScript("AuthScript");
    // The server has to know bob, since the script's answer replaces alice's credentials with his
    // for the login itself.
    Server().AddUser("bob", "token");
    // Four elements: the first two go to the server, the last two stay with the connection.
    host_.answer = VariantArrayOf({Variant("bob"), Variant("token"), Variant("alice.kept"), Variant("kept secret")});
  }
  void TearDown() override { SetAuthenticationScriptHost(before_); }
  TScriptHost host_;
  IAuthenticationScriptHost* before_ = nullptr;
};

// The script is given what the user typed. The server gets bob and his token, while the connection
// ends up with the third and fourth elements as its user name and password.
TEST_F(AuthenticationScriptTest, TheScriptRewritesTheCredentialsOverAServerTheUserChose) {
  TQvDatabase& db = NewDatabase(TTransport::Socket);
  db.Open();
  EXPECT_EQ(host_.runs, (std::vector<std::string>{"AuthScript(alice,secret)"}));
  EXPECT_EQ(db.Username(), "alice.kept");
  EXPECT_EQ(db.Password(), "kept secret");
  EXPECT_FALSE(SessionElement(db, 0).ToString().empty());
}

// Each case changes what the script's run depends on: who chose the server, how the connection is
// protected, or whether a host exists. A refusal must come before the script sees the password.
TEST_F(AuthenticationScriptTest, TheScriptIsRefusedWhereTheServerIsNotTrusted) {
  struct TCase {
    const char* name;
    TTransport transport;
    bool chosen;
    bool host;
    const char* error;
  } cases[] = {
      {"a server the user did not choose", TTransport::Socket, false, true, kScriptServerNotChosen},
      {"plain HTTP", TTransport::Http, true, true, kScriptServerNotVerified},
      {"an unverified certificate", TTransport::Https, true, true, kScriptServerNotVerified},
      {"no script host", TTransport::Socket, true, false, kScriptHostMissing},
  };
  // Lets the HTTPS case get past the certificate check, so that it reaches the script's own rule:
  // a certificate that is merely tolerated doesn't count as a verified server.
  SetOption("AllowBadCert", 1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves out the HTTPS case alone when there is no certificate; the other cases still run.
    if (c.transport == TTransport::Https && HttpsURL().empty()) continue;
    host_.chosen = c.chosen;
    SetAuthenticationScriptHost(c.host ? &host_ : nullptr);
    host_.runs.clear();
    TQvDatabase& db = NewDatabase(c.transport);
    try {
      db.Open();
      ADD_FAILURE() << "no error";
    } catch (const EQvAuthenticationProblem& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_TRUE(host_.runs.empty());
    EXPECT_FALSE(db.Connected());
  }
  // Counted once over all the cases: after a refused script the login doesn't carry on with the
  // credentials the user typed.
  EXPECT_EQ(Count(Server().CallLog(), "Authenticate"), 0);
}

TEST_F(MiddleTierTest, ConfigDataArrivesAsAByteStream) {
  // The length is given because the second byte is zero, where a plain C string would end. It is 3
  // leading bytes and the 9 letters of "templates", 12 in all.
  const std::string bytes("\x01\x00\xfftemplates", 12);
  Server().SetConfigData(bytes);
  TQvDatabase& db = NewDatabase(TTransport::Socket);
  db.Open();
  std::unique_ptr<TArrayStream> stream = MiddleTierGetConfigData(db);
  ASSERT_TRUE(stream);
  std::string got(static_cast<std::size_t>(stream->Size()), '\0');
  // Goes back to the start before reading, so the test doesn't depend on where the client left the
  // stream's position.
  stream->SetPosition(0);
  stream->Read(got.data(), static_cast<std::int64_t>(got.size()));
  EXPECT_EQ(got, bytes);
  // A failing server gives none, without an error.
  Server().RemoveMember("GetConfigData");
  EXPECT_FALSE(MiddleTierGetConfigData(db));
}

// The client tries the newest member first and steps down as members disappear. The entity 99
// comes with the third form alone, the mask 7 with the third and second, and the first form gives
// the keys with the default mask 511. With none left the answer is false.
TEST_F(MiddleTierTest, AccessKeysFallBackToOlderMembersDownToTheDefaultMask) {
  Server().SetAccessKeys({{10, 1}, {20, 100}}, 7, 99, "Custom");
  struct TCase {
    std::vector<std::string> removed;
    bool found;
    int mask;
    int entity;
    std::string user;
  } cases[] = {
      {{}, true, 7, 99, "alice"},
      {{"GetAccessKeys3"}, true, 7, 0, "alice"},
      {{"GetAccessKeys3", "GetAccessKeys2"}, true, 511, 0, "alice"},
      {{"GetAccessKeys3", "GetAccessKeys2", "GetAccessKeys"}, false, -1, 0, "alice"},
  };
  TQvDatabase& db = NewDatabase(TTransport::Socket);
  db.Open();
  // A removed member doesn't come back, so the cases build on each other and have to run in this
  // order, from the newest server to the oldest.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.removed.size());
    for (const std::string& member : c.removed) Server().RemoveMember(member);
    TIntegerList keys, kinds;
    std::string user;
    // The entity starts at a value that no case expects, which shows that it is set to 0 even when
    // nothing is found. The mask starts at -1 and is still -1 in that last case.
    std::int32_t entity = -5, mask = -1;
    EXPECT_EQ(MiddleTierGetAccessKeys(db, keys, kinds, user, entity, mask), c.found);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(entity, c.entity);
    EXPECT_EQ(user, c.user);
    if (c.found) {
      ASSERT_EQ(keys.GetCount(), 2);
      // Index 1 is the second pair the server was given, {20, 100}: the key goes to one list and
      // its kind to the other, at the same position.
      EXPECT_EQ(keys.Get(1), 20);
      EXPECT_EQ(kinds.Get(1), 100);
    }
  }
  // The last case got no answer from the server, yet the connection still knows the
  // authenticator's name.
  EXPECT_EQ(db.AuthenticatorName(), "Custom");
}

// While a remote transaction is open, element 1 reads "id|Default", with the id of the newest one.
// Each commit takes that id away and shows the one below it, until the plain database name is
// back.
TEST_F(MiddleTierTest, NestedRemoteTransactionsShowTheNewestIdAndUnwind) {
  TQvDatabase& db = NewDatabase(TTransport::Socket);
  db.Open();
  db.BeginRemote();
  const std::string first = SessionElement(db, 1).ToString();
  db.BeginRemote();
  const std::string second = SessionElement(db, 1).ToString();
  ASSERT_EQ(db.RemoteTransactions().GetCount(), 2);
  // The list keeps the newest transaction at index 0, so the first one has moved to index 1.
  EXPECT_EQ(second, std::to_string(db.RemoteTransactions().Get(0)) + "|Default");
  EXPECT_EQ(first, std::to_string(db.RemoteTransactions().Get(1)) + "|Default");
  EXPECT_NE(first, second);
  EXPECT_EQ(Server().OpenTransactions(), 2);
  db.CommitRemote();
  EXPECT_EQ(SessionElement(db, 1).ToString(), first);
  db.CommitRemote();
  EXPECT_EQ(SessionElement(db, 1).ToString(), "Default");
  EXPECT_EQ(Server().OpenTransactions(), 0);
}

// The error reaches the caller, but the id is dropped all the same. If it stayed, later calls
// would name a transaction that this connection has already given up.
TEST_F(MiddleTierTest, AFailedEndStillUnwindsTheIdAndIsRaised) {
  TQvDatabase& db = NewDatabase(TTransport::Socket);
  db.Open();
  db.BeginRemote();
  Server().FailNextCommit();
  EXPECT_THROW(db.CommitRemote(), Exception);
  EXPECT_EQ(db.RemoteTransactions().GetCount(), 0);
  EXPECT_EQ(SessionElement(db, 1).ToString(), "Default");
}

// A connection that closes under open remote transactions rolls each of them back on the
// server, newest first, through whichever form of the end call the server has, before the
// session ends.
TEST_F(MiddleTierTest, ClosingTheConnectionRollsBackTheOpenRemoteTransactions) {
  Server().Exec("create table t (v integer)");
  // The current server goes first, because removing EndTransaction2 lasts for the rest of the
  // test.
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "older server" : "current server");
    if (older) Server().RemoveMember("EndTransaction2");
    TQvDatabase& db = NewDatabase(TTransport::Socket);
    // NewDatabase makes a connection the active one when none is set yet. In the second round the
    // first connection would still be active, and the query below would run on it.
    Configuration().active = &db;
    db.Open();
    ASSERT_EQ(db.HasEndTransaction2(), !older);
    ASSERT_TRUE(db.BeginTransaction(Variant(true)));
    {
      // The inner block releases the query before the connection is closed underneath it.
      ComPtr<IQvQuery> query = NewQuery(Configuration(), "");
      query->GetSQL().SetText("insert into t values (1)");
      query->ExecSQL();
    }
    // A second transaction on top of the one from BeginTransaction, so closing has two to undo.
    db.BeginRemote();
    ASSERT_EQ(Server().OpenTransactions(), 2);
    Server().ClearCallLog();
    // Closes the remote connection itself rather than calling Close on the database, so the
    // rollbacks have to come from there.
    RemoteServerOf(db).Close();
    const std::string end = older ? "EndTransaction" : "EndTransaction2";
    EXPECT_EQ(Server().CallLog(), (std::vector<std::string>{end, end, "Disconnect"}));
    EXPECT_EQ(Server().OpenTransactions(), 0);
    EXPECT_EQ(Server().OpenSessions(), 0);
    // The older form's end keeps what the statements left, so only the current one undoes the row.
    if (!older) {
      EXPECT_EQ(Server().Value("select count(*) from t").ToInt(), 0);
    }
    EXPECT_FALSE(db.RemoteInTransaction());
    // The connection's own list is emptied too, not just the server's transactions.
    EXPECT_EQ(db.RemoteTransactions().GetCount(), 0);
  }
}

TEST_F(MiddleTierTest, PublishedTransactionsRunRemotely) {
  Server().Exec("create table t (v integer)");
  TQvDatabase& db = NewDatabase(TTransport::Socket);
  db.Open();
  // The rollback round runs first and the commit round second. Each inserts a row, so the final
  // count of 1 means that exactly one of the two inserts was kept.
  for (bool commit : {false, true}) {
    ASSERT_TRUE(db.BeginTransaction(Variant(true)));
    EXPECT_TRUE(db.InTransaction());
    ComPtr<IQvQuery> query = NewQuery(Configuration(), "");
    query->GetSQL().SetText("insert into t values (1)");
    query->ExecSQL();
    EXPECT_TRUE(commit ? db.CommitTransaction(Variant(true)) : db.RollbackTransaction(Variant(true)));
    EXPECT_FALSE(db.InTransaction());
  }
  EXPECT_EQ(Server().Value("select count(*) from t").ToInt(), 1);
  EXPECT_EQ(Server().OpenTransactions(), 0);
}

TEST_F(MiddleTierTest, SavepointsRunInTheDialectBehindTheMiddleTier) {
  Server().Exec("create table t (v integer)");
  TQvDatabase& db = NewDatabase(TTransport::Socket);
  db.Open();
  db.SetRemoteServerType(dbsStandard);  // as the login learns it from the middle tier
  ASSERT_TRUE(db.BeginTransaction(Variant(true)));
  ComPtr<IQvQuery> query = NewQuery(Configuration(), "");
  query->GetSQL().SetText("insert into t values (1)");
  query->ExecSQL();
  EXPECT_TRUE(db.Mark("second"));
  query->GetSQL().SetText("insert into t values (2)");
  query->ExecSQL();
  EXPECT_TRUE(db.RollbackToMark("second"));
  // A mark that was never set gives false and leaves the transaction usable: the commit after it
  // still succeeds.
  EXPECT_FALSE(db.RollbackToMark("never_set"));
  EXPECT_TRUE(db.CommitTransaction(Variant(true)));
  // The row inserted before the mark is kept and the one after it is undone.
  EXPECT_EQ(Server().Value("select count(*) from t").ToInt(), 1);
}

TEST_F(MiddleTierTest, MiddleTierTransactionsSendTheDialectsTexts) {
  Server().Exec("create table t (v integer)");
  TQvDatabase& db = NewDatabase(TTransport::Socket);
  db.Open();
  TConnectionServerSession session(Configuration());
  TStandardServer server(&session);
  // The data server gets the connection by name and not as an object, so its calls must find db
  // through the session's configuration.
  const std::string name = db.DatabaseName();
  for (bool commit : {false, true}) {
    ASSERT_TRUE(server.BeginMiddleTierTransaction(name));
    // The transaction was begun through the data server, but the connection has to know of it as
    // well, or later statements would not be treated as part of it.
    EXPECT_TRUE(db.InTransaction());
    ComPtr<IQvQuery> query = NewQuery(Configuration(), "");
    query->GetSQL().SetText("insert into t values (1)");
    query->ExecSQL();
    EXPECT_TRUE(commit ? server.CommitMiddleTierTransaction(name) : server.RollbackMiddleTierTransaction(name))
        << server.LastError();
    EXPECT_FALSE(db.InTransaction());
  }
  EXPECT_EQ(Server().Value("select count(*) from t").ToInt(), 1);
  EXPECT_EQ(Server().OpenTransactions(), 0);
}

TEST_F(MiddleTierTest, TheScriptsMiddleTierObjectIsKeptAndForwardsCalls) {
  TQvDatabase& db = NewDatabase(TTransport::Socket);
  db.Open();
  ComPtr<IMiddleTier> stub = GetMiddleTierStub(db);
  ASSERT_TRUE(stub);
  // Asking twice gives the same object, so a script that fetches it again keeps working with one
  // instance.
  EXPECT_EQ(GetMiddleTierStub(db).Get(), stub.Get());
  Variant args[8] = {Variant(1), Variant("two")};
  Variant result;
  ASSERT_EQ(stub->MiddleTierLoad("LoadScript", args, &result), S_OK);
  std::vector<Variant> echo;
  ASSERT_TRUE(VariantArrayItems(result, echo));
  EXPECT_EQ(echo[0].ToString(), "LoadScript");
  EXPECT_EQ(echo[2].ToString(), "two");
  // A failing call is a failure result, not an exception.
  bool has = true;
  // The reference server doesn't know this member, which makes it a handy failing call.
  EXPECT_TRUE(FAILED(stub->HasXSLTPerUser("x", &has)));

  TQvDatabase direct(nullptr, &EngineSession(), &Configuration());
  // This connection was never set up for a middle tier, so there is no object to give.
  EXPECT_FALSE(GetMiddleTierStub(direct));
}

// Late-bound scripts look up a member's number by its name and then call by that number. Names are
// matched without regard to case, and the numbers 31 and 27 are the ones passed to Invoke further
// down.
TEST_F(MiddleTierTest, ScriptsReachTheMiddleTierObjectByDispatch) {
  TQvDatabase& db = NewDatabase(TTransport::Socket);
  db.Open();
  ComPtr<IMiddleTier> stub = GetMiddleTierStub(db);
  const std::string names[] = {"middletierload", "HasXSLTPerUser", "NoSuchMember"};
  DISPID ids[3];
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(stub->GetIDsOfNames(GUID_NULL, &names[i], 1, 0, &ids[i]), i < 2 ? S_OK : DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 31);
  EXPECT_EQ(ids[1], 27);

  // MiddleTierLoad("Load", 1, ..., 8): DISPPARAMS hold the arguments last first.
  Variant args[9];
  // Fills the array backwards: args[0] is 8 and args[7] is 1, with the script name last in
  // args[8]. Read from the end this is the call's natural order, so echo[1] is 1 and echo[8] is 8.
  for (int i = 0; i < 8; ++i) args[i] = Variant(8 - i);
  args[8] = Variant("Load");
  DISPPARAMS params{args, nullptr, 9, 0};
  Variant result;
  ASSERT_EQ(stub->Invoke(31, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  std::vector<Variant> echo;
  ASSERT_TRUE(VariantArrayItems(result, echo));
  EXPECT_EQ(echo[0].ToString(), "Load");
  EXPECT_EQ(echo[1].ToInt(), 1);
  EXPECT_EQ(echo[8].ToInt(), 8);

  // One argument is the right number for member 27 but too few for member 31, which takes nine.
  // The same parameters therefore give a server error in one call and a bad count in the other.
  DISPPARAMS one{args, nullptr, 1, 0};
  EXCEPINFO info;
  // The server's own message travels in the EXCEPINFO, since Invoke itself can report no more than
  // that an exception happened.
  EXPECT_EQ(stub->Invoke(27, GUID_NULL, 0, DISPATCH_METHOD, &one, &result, &info, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(info.bstrDescription.view(), "Unknown name.");
  EXPECT_EQ(info.bstrSource.view(), "TMiddleTierStub");
  EXPECT_TRUE(FAILED(info.scode));
  EXPECT_EQ(stub->Invoke(31, GUID_NULL, 0, DISPATCH_METHOD, &one, &result, &info, nullptr), DISP_E_BADPARAMCOUNT);
}

// NewDatabase covers the socket and HTTP transports, so this connection is set up by hand. It must
// fail with a readable message and not be left half open.
TEST_F(MiddleTierTest, ADCOMConnectionFailsWithAClearError) {
  TQvDatabase db(nullptr, &EngineSession(), &Configuration());
  db.SetDatabaseType(dbtMIDASDCOM);
  db.SetMIDASType(midasDCOM);
  db.SetServer("server");
  db.SetDatabase("Default");
  db.BuildAliasParams();
  try {
    db.Open();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "DCOM connection not available on this platform.");
  }
  EXPECT_FALSE(db.Connected());
}

class MiddleTierStoredProcTest : public MiddleTierTest {
protected:
  void SetUp() override {
    db_ = &NewDatabase(TTransport::Socket);
    db_->Open();
    proc_ = std::make_unique<TqvStoredProc>(nullptr, &Configuration());
    proc_->SetDatabaseName(db_->DatabaseName());
    proc_->SetStoredProcName("GetNextNNumbers");
    proc_->Params().CreateParam(ftString, "FieldName", ptInput).SetAsString("matter_key");
    proc_->Params().CreateParam(ftInteger, "KeyCount", ptInputOutput).SetAsInteger(5);
    proc_->Params().CreateParam(ftInteger, "NextNum", ptInputOutput).SetAsInteger(0);
    // Drops the login's calls from the log, so each test sees what the procedure call itself
    // caused.
    Server().ClearCallLog();
  }
  int NextNum() { return proc_->ParamByName("NextNum").AsInteger(); }
  TQvDatabase* db_ = nullptr;
  std::unique_ptr<TqvStoredProc> proc_;
};

// With no transaction open, the call is wrapped in one of its own that is ended at once. Each call
// reserves KeyCount numbers, so after a first result of 1 the next one is 6.
TEST_F(MiddleTierStoredProcTest, OutsideATransactionTheCallGetsOneOfItsOwn) {
  proc_->ExecSQL();
  const int first = NextNum();
  EXPECT_GT(first, 0);
  std::vector<std::string> log = Server().CallLog();
  EXPECT_EQ(log, (std::vector<std::string>{"StartTransaction", "AS_Execute", "EndTransaction2"}));
  proc_->ExecSQL();
  EXPECT_EQ(NextNum(), first + 5);
  EXPECT_FALSE(db_->InTransaction());
}

TEST_F(MiddleTierStoredProcTest, InsideATransactionOrWhenTransactionLessItRunsAsItIs) {
  ASSERT_TRUE(db_->BeginTransaction(Variant(true)));
  // Cleared after the transaction has begun, so its StartTransaction isn't taken for one made by
  // the procedure call.
  Server().ClearCallLog();
  proc_->ExecSQL();
  EXPECT_EQ(Server().CallLog(), (std::vector<std::string>{"AS_Execute"}));
  EXPECT_TRUE(db_->CommitTransaction(Variant(true)));
  // Set after the commit above, so no transaction is open and the option alone explains why the
  // call isn't wrapped.
  Options().transaction_less = true;
  Server().ClearCallLog();
  proc_->ExecSQL();
  EXPECT_EQ(Server().CallLog(), (std::vector<std::string>{"AS_Execute"}));
}

// The keys a failed commit rolled back on the server must not be handed out: the call raises
// and the output parameters keep what they were.
TEST_F(MiddleTierStoredProcTest, AFailedCommitRaisesAndHandsOutNoKeys) {
  proc_->ExecSQL();
  const int before = NextNum();
  // The commit that fails is the one the procedure call makes for its own transaction, after the
  // server has already worked out the new numbers.
  Server().FailNextCommit();
  EXPECT_THROW(proc_->ExecSQL(), Exception);
  EXPECT_EQ(NextNum(), before);
  EXPECT_FALSE(db_->InTransaction());
  // The server never kept the reservation: the next call gets the keys the failed one had.
  proc_->ExecSQL();
  // The result is 5 further on and not 10, because the failed call used up nothing.
  EXPECT_EQ(NextNum(), before + 5);
}

TEST_F(MiddleTierStoredProcTest, ProvidersFollowTheBindingMode) {
  proc_->SetParamBindMode(pbByNumber);
  proc_->ExecSQL();
  EXPECT_GT(NextNum(), 0);
  // By position the server takes the parameters in the procedure's order, whatever their names.
  proc_->Params().Items(0).SetName("Anything");
  proc_->ExecSQL();
  // The first call gave at least 1 and reserved five numbers, so a second successful call gives at
  // least 6. NextNum can still be read by name, as only the first parameter was renamed.
  EXPECT_GT(NextNum(), 5);
}

}  // namespace
}  // namespace qv
