/*
 * Checks the login of an application user against the Personnel table: which passwords pass, how
 * wrong ones are counted and which rules lock an account. A typical test sets the columns or
 * properties that a rule reads, calls Login, which runs CheckApplicationLogin on the fixture's
 * database, and reads the row back. A lock overwrites the stored password with its reason, so the
 * password column shows whether an account was locked. Faults in the data or its setup arrive in
 * `session_.errors`, while a plain wrong password leaves that list empty. The server's time is
 * fixed, so the date rules give exact results.
 */
#include "database/login/authentication.h"

#include <gtest/gtest.h>

#include "foundation/des_crypt.h"
#include "tests/database/login/login_test_support.h"

namespace qv {
namespace {

using testing_support::DemoBackends;
using testing_support::DemoDatabaseTest;
using testing_support::OnEveryBackend;
using testing_support::TFakeLoginContext;
using testing_support::TServerTimeOverride;

// A day counts as 1.0, so kNow - 31 is noon 31 days earlier and kNow + 1 is noon on the next day.
constexpr TDateTime kNow = 46000.5;  // 2025-12-08 12:00, the server's clock in these tests

class ApplicationLoginTest : public OnEveryBackend<DemoDatabaseTest> {
protected:
  // Builds a new login for each call, but the session is shared: errors pile up in it over the
  // calls of one test, while the login name is overwritten.
  bool Login(const std::string& user, const std::string& password, TAuthentication mode = authQuorviaDES) {
    TApplicationLogin login;
    login.Username = user;
    login.Password = password;
    login.Authentication = mode;
    login.DataDatabase = db_.get();
    return CheckApplicationLogin(login, session_);
  }

  // Every Personnel row as one text, to see that nothing changed.
  std::string PersonnelSnapshot() {
    // The fixed order makes two snapshots comparable as plain text. Without it the backend could
    // return unchanged rows in another order.
    auto query = Query("select * from Personnel order by object_key");
    query->Open();
    std::string text;
    for (; !query->Eof(); query->Next()) {
      for (int i = 0; i < query->Fields().Count(); ++i) text += query->Fields()[i].AsString() + "|";
      text += "\n";
    }
    return text;
  }

  TServerTimeOverride clock_{kNow};
  TFakeLoginContext session_;
};

TEST_P(ApplicationLoginTest, DemoUsersLogInWithTheirPasswordsInEitherStoredForm) {
  struct Case {
    const char* user;
    const char* password;
    bool passes;
  };
  // Login names ignore case but passwords do not, so "admin#2026" fails. "Motion!Filed" lacks only
  // the last character, which shows that the whole password is compared in this mode.
  const Case cases[] = {
      {"admin", "Admin#2026", true},      {"ADMIN", "Admin#2026", true},       // login names in any case
      {"mharlow", "Brief$Case7", true},   {"jokafor", "Motion!Filed9", true},  // "aes:" and DES forms
      {"tbennett", "Docket&Day4", true},  {"admin", "admin#2026", false},
      {"jokafor", "Motion!Filed", false}, {"mharlow", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Login(c.user, c.password), c.passes) << c.user << " / " << c.password;
    // Checked for failed logins too: the name is stored as typed, so "ADMIN" is not changed to the
    // spelling in the table.
    EXPECT_EQ(session_.login_name, c.user) << "the session's login name is the user name in this mode";
  }
  EXPECT_TRUE(session_.errors.empty());
}

TEST_P(ApplicationLoginTest, ACorrectLoginResetsTheFailedCountAndTakesTheServersTime) {
  // Starts from a count above zero, so the 0 below must have been written by the login.
  SetPersonnel("failed_attempts", "mharlow", Variant(3));
  ASSERT_TRUE(Login("mharlow", "Brief$Case7"));
  EXPECT_EQ(PersonnelInt("failed_attempts", "mharlow"), 0);
  // Allows one second, because a backend may store the time less finely than a double holds it.
  EXPECT_NEAR(PersonnelDate("date_last_login", "mharlow"), kNow, 1.0 / 86400);
}

TEST_P(ApplicationLoginTest, TheSixthWrongPasswordLocksTheAccountAgainstTheRightOneToo) {
  // Kept so that each of the first five failures can be shown to leave the password alone.
  const std::string stored = PersonnelText("password", "tbennett");
  for (int attempt = 1; attempt <= 5; ++attempt) {
    EXPECT_FALSE(Login("tbennett", "wrong"));
    EXPECT_EQ(PersonnelInt("failed_attempts", "tbennett"), attempt);
    EXPECT_EQ(PersonnelText("password", "tbennett"), stored) << "attempt " << attempt << " locks too early";
  }
  // The demo database sets the limit to 5 in property 9019. Counts 1 to 5 stay within it, and the
  // sixth failure brings the count to 6 and locks the account.
  EXPECT_FALSE(Login("tbennett", "wrong"));
  EXPECT_EQ(PersonnelText("password", "tbennett"), kLockTooManyAttempts);
  EXPECT_EQ(PersonnelInt("failed_attempts", "tbennett"), 6);
  // The lock has replaced the stored password, so the right one no longer has anything to match.
  EXPECT_FALSE(Login("tbennett", "Docket&Day4"));
  EXPECT_TRUE(session_.errors.empty());
}

TEST_P(ApplicationLoginTest, NoLimitOnAttemptsWithMinusOne) {
  SetSystemProperty(9019, "-1");
  // Eight failures are more than the usual limit of 5, so the login after them passes only if -1
  // really turns the limit off.
  for (int attempt = 0; attempt < 8; ++attempt) EXPECT_FALSE(Login("tbennett", "wrong"));
  EXPECT_TRUE(Login("tbennett", "Docket&Day4"));
}

TEST_P(ApplicationLoginTest, AUserWithoutAPersonnelRowFailsAndNoRowChanges) {
  const std::string before = PersonnelSnapshot();
  EXPECT_FALSE(Login("ghost", "Admin#2026"));
  EXPECT_FALSE(Login("ghost", ""));
  // Names that would pick another user's row if they became part of the SQL text: they are
  // unknown users like the ghost, each locked by the expiry rule with no row to write to.
  EXPECT_FALSE(Login("admin' --", "Admin#2026"));
  EXPECT_FALSE(Login("x' or login_name <> '", "Admin#2026"));
  // Compares the whole table, because a lock or a failed count written to the wrong user would not
  // show in the results above.
  EXPECT_EQ(PersonnelSnapshot(), before);
  // The expiry rule locks an unknown user; storing that lock finds no row to write to.
  ASSERT_EQ(session_.errors.size(), 4u);
  EXPECT_EQ(session_.errors[0], "No personnel record for login = 'ghost'");
}

TEST_P(ApplicationLoginTest, ExpiryInactivityAndDisabledRules) {
  struct Case {
    const char* name;
    Variant expires;
    Variant last_login;
    const char* inactive_days;  // property 9022; nullptr: the row is missing (30 days)
    const char* disabled;
    const char* lock;  // nullptr: the login passes
  };
  // The cases sit on both sides of each limit. An expiry equal to the current time already locks,
  // 29 days without a login pass and 31 do not when 30 are allowed, and -1 turns the inactivity
  // rule off. The last case fixes the order of the rules: disabled is tested before expired.
  const Case cases[] = {
      {"Null expiry and last login", Variant::Null(), Variant::Null(), "30", "N", nullptr},
      {"expires tomorrow", Variant::FromDate(kNow + 1), Variant::Null(), "30", "N", nullptr},
      {"expired now", Variant::FromDate(kNow), Variant::Null(), "30", "N", kLockLoginExpired},
      {"expired yesterday", Variant::FromDate(kNow - 1), Variant::Null(), "30", "N", kLockLoginExpired},
      {"last login 29 days ago", Variant::Null(), Variant::FromDate(kNow - 29), "30", "N", nullptr},
      {"last login 31 days ago", Variant::Null(), Variant::FromDate(kNow - 31), "30", "N", kLockLoginInactive},
      {"no inactivity rule", Variant::Null(), Variant::FromDate(kNow - 400), "-1", "N", nullptr},
      {"property 9022 missing", Variant::Null(), Variant::FromDate(kNow - 31), nullptr, "N", kLockLoginInactive},
      {"disabled", Variant::Null(), Variant::Null(), "30", "y", kLockAccountDisabled},
      {"disabled wins over expired", Variant::FromDate(kNow - 1), Variant::Null(), "30", "Y", kLockAccountDisabled},
  };
  const std::string password = PersonnelText("password", "mharlow");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the original password, since a lock in the case before has overwritten
    // it. The last login is set again too, because a login that passes writes it.
    SetPersonnel("password", "mharlow", Variant(password));
    SetPersonnel("login_expires", "mharlow", c.expires);
    SetPersonnel("date_last_login", "mharlow", c.last_login);
    SetPersonnel("disabled", "mharlow", Variant(c.disabled));
    if (c.inactive_days) {
      // The old row is deleted before the new one is added, so that exactly one value of the
      // property exists.
      Exec("delete from ComponentProperty where property_key = 9022");
      Exec(std::string("insert into ComponentProperty (component_property_key, component_key, property_key, "
                       "property_value) values (2, 900000, 9022, '") +
           c.inactive_days + "')");
    } else {
      Exec("delete from ComponentProperty where property_key = 9022");
    }
    EXPECT_EQ(Login("mharlow", "Brief$Case7"), c.lock == nullptr);
    // A login that passes must leave the password as it was, and one that is refused must store
    // the reason of the rule that applied.
    EXPECT_EQ(PersonnelText("password", "mharlow"), c.lock ? std::string(c.lock) : password);
  }
}

// Storing a lock reason writes to the password column, but it is not a change of password by the
// user and must not count as one.
TEST_P(ApplicationLoginTest, ALockReasonLeavesTheChangeDateAlone) {
  const TDateTime changed = PersonnelDate("date_passwd_changed", "jokafor");
  SetPersonnel("login_expires", "jokafor", Variant::FromDate(kNow - 1));
  EXPECT_FALSE(Login("jokafor", "Motion!Filed9"));
  EXPECT_EQ(PersonnelText("password", "jokafor"), kLockLoginExpired);
  EXPECT_EQ(PersonnelDate("date_passwd_changed", "jokafor"), changed);
}

TEST_P(ApplicationLoginTest, NetworkModeSkipsThePersonnelCheck) {
  // No password is given and the user does not exist, so the login can pass only if Personnel is
  // never consulted.
  TApplicationLogin login;
  login.Username = "nobody";
  login.Authentication = authQuorviaNetwork;
  login.DataDatabase = nullptr;  // nothing may be read
  EXPECT_TRUE(CheckApplicationLogin(login, session_));
  EXPECT_TRUE(session_.errors.empty());
}

TEST_P(ApplicationLoginTest, CryptHashMode) {
  // Stores a crypt(3) hash, with "q7" as its salt, in place of the form that the DES mode reads.
  SetPersonnel("password", "mharlow", Variant(CryptPasswordHash("Brief$Case7", "q7")));
  EXPECT_TRUE(Login("mharlow", "Brief$Case7", authQuorvia));
  // Differs in the eighth character, the last one that counts: "Brief$Cx" against "Brief$Ca". The
  // next password shares all eight and differs only after them, so it passes.
  EXPECT_FALSE(Login("mharlow", "Brief$Cx", authQuorvia));
  EXPECT_TRUE(Login("mharlow", "Brief$Ca-anything", authQuorvia)) << "crypt(3) reads 8 characters";
  EXPECT_FALSE(Login("mharlow", "Brief$Case7", authQuorviaDES)) << "a hash is no DES text";
}

TEST_P(ApplicationLoginTest, AnEmptyStoredPasswordNeverMatches) {
  // An empty password would equal an empty stored value in a plain comparison, so both modes have
  // to refuse this case themselves.
  SetPersonnel("password", "mharlow", Variant::Null());
  EXPECT_FALSE(Login("mharlow", ""));
  EXPECT_FALSE(Login("mharlow", "", authQuorvia));
}

TEST_P(ApplicationLoginTest, MissingPersonnelColumnsAreAConfigurationErrorAndFail) {
  Exec("drop table Personnel");
  // Leaves only the name and the password, so the columns for expiry, failed attempts and the like
  // cannot be read.
  Exec("create table Personnel (login_name varchar(64), password varchar(255))");
  Exec("insert into Personnel values ('admin', 'x')");
  EXPECT_FALSE(Login("admin", "Admin#2026"));
  ASSERT_EQ(session_.errors.size(), 1u);
  // rfind with position 0 tests whether the text starts with the prefix. The rest of the message
  // is left open and is printed if the check fails.
  EXPECT_EQ(session_.errors[0].rfind(kPersonnelFailurePrefix, 0), 0u) << session_.errors[0];
}

TEST_P(ApplicationLoginTest, AnUpdateThatCannotBeCommittedKeepsTheAnswerAndLeavesNoTransactionOpen) {
  if (!OnSqlite()) GTEST_SKIP() << "only SQLite defers a constraint to the commit";
  // Every Personnel update adds a row whose constraint is checked at the commit, and fails it.
  Exec("create table login_audit_parent (id integer primary key)");
  // The deferred constraint lets the insert itself succeed and raises the error only at the
  // commit, which is the failure wanted here.
  Exec("create table login_audit (parent integer references login_audit_parent (id) deferrable initially deferred)");
  // The parent table stays empty, so the value 7 never has a match and any transaction that
  // updates Personnel fails to commit.
  Exec("create trigger personnel_audit after update on Personnel begin insert into login_audit values (7); end");
  const std::string before = PersonnelSnapshot();
  EXPECT_TRUE(Login("mharlow", "Brief$Case7")) << "the right password stays right";
  EXPECT_FALSE(db_->InTransaction());
  // The answer is false as usual, but this failed attempt is not counted, because its update is
  // rolled back with the rest.
  EXPECT_FALSE(Login("mharlow", "wrong"));
  EXPECT_FALSE(db_->InTransaction());
  EXPECT_EQ(PersonnelSnapshot(), before) << "what could not be committed is rolled back";
  EXPECT_TRUE(session_.errors.empty());
}

TEST_P(ApplicationLoginTest, TheDemoDatabaseHoldsTheFirmAndEveryConfigurationTable) {
  for (const char* table : {"Personnel", "RelationType", "Relation", "Property", "Component", "ComponentRelation",
                            "ComponentProperty", "PropertyIcon", "propertyfont", "PropertyFile", "PropertyScript",
                            "QvVariable", "QvVariableType", "NextNumbers"})
    EXPECT_NO_THROW(Scalar(std::string("select count(*) from ") + table)) << table;
  // The other tests rely on these demo rows, so a changed demo database shows up here first and
  // not as a puzzling login failure.
  EXPECT_EQ(Scalar("select count(*) from Personnel where object_kind = 1").ToInt(), 4);
  EXPECT_EQ(Scalar("select count(*) from Personnel where object_kind = 100").ToInt(), 3);
  EXPECT_EQ(Scalar("select count(*) from Relation r join RelationType t on t.relation_type_key = r.relation_type_key "
                   "where t.control = 'grp' and r.object2_key = 102")
                .ToInt(),
            2)
      << "two attorneys";
  // This is the limit behind the test in which the sixth wrong password locks the account; a
  // change to it moves that point.
  EXPECT_EQ(Scalar("select property_value from ComponentProperty where component_key = 900000 and property_key = 9019")
                .ToString(),
            "5");
}

INSTANTIATE_TEST_SUITE_P(Demo, ApplicationLoginTest, ::testing::ValuesIn(DemoBackends()), testing_support::BackendName);

}  // namespace
}  // namespace qv
