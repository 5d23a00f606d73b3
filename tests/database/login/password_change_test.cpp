/*
 * Checks the password rules, the entries of a change, storing and expiry by calling the login code
 * and looking at what it leaves behind. The rule tests need nothing but a fake session, while
 * PasswordChangeTest runs on the demo database with server time fixed at kNow. A case there sets
 * the age of a password by writing date_passwd_changed relative to kNow, then makes the call.
 * Results come back by four ways: the session's error list and password, the texts collected in
 * shown_, the logins collected in updated_, and Personnel columns read again. A stored password is
 * proved by logging in with it through a separate session.
 */
#include "database/login/password_change.h"

#include <gtest/gtest.h>

#include "database/login/authentication.h"
#include "database/login/login_errors.h"
#include "foundation/des_crypt.h"
#include "platform/registry/registry.h"
#include "tests/database/login/login_test_support.h"

namespace qv {
namespace {

using testing_support::DemoBackends;
using testing_support::DemoDatabaseTest;
using testing_support::OnEveryBackend;
using testing_support::TFakeLoginContext;
using testing_support::TServerTimeOverride;

// A TDateTime counts days, so the half is noon and offsets are fractions of a day: kNow - 0.25 is
// six hours earlier.
constexpr TDateTime kNow = 46000.5;

// A policy that switches every rule off; cases switch on the one they test.
TPasswordPolicy NoRules() {
  // Zero switches a character rule off, which is not the same as -1: in MinimumUpperChars that
  // value makes the lower-case minimum count letters of either case. The day limits are not set
  // here, so a test that depends on them sets them after this call.
  TPasswordPolicy policy;
  policy.MinimumLength = 0;
  policy.MinimumLowerChars = 0;
  policy.MinimumUpperChars = 0;
  policy.MinimumSpecialChars = 0;
  policy.CheckShift = false;
  policy.MinimumDifference = 0;
  return policy;
}

TEST(PasswordRulesTest, EachRuleRefusesWithItsMessage) {
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain function pointer, so a table entry can
    // carry its own change to the policy.
    void (*policy)(TPasswordPolicy&);
    const char* old_password;
    const char* new_password;
    const char* refusal;  // nullptr: passes
  };
  // Worked values: "a1234" has one letter where two are wanted, and "abc1 " has one character that
  // counts, because the space does not. The 34 are 32 punctuation characters plus the digits 0 and
  // 9. "lowmhar" is "mharlow" turned by four; "rahmwol" is its reverse "wolrahm" turned by three.
  // Differences are counted by position: "secret1" and "secreT2" differ in the last two, and
  // "secret12" has two positions that "secret" lacks.
  const Case cases[] = {
      {"length short", [](TPasswordPolicy& p) { p.MinimumLength = 6; }, "", "abcde",
       "Length of new password must be at least 6 characters."},
      {"length reached", [](TPasswordPolicy& p) { p.MinimumLength = 6; }, "", "abcdef", nullptr},
      {"letters of either case: one", [](TPasswordPolicy& p) { p.MinimumLowerChars = 2, p.MinimumUpperChars = -1; }, "",
       "a1234", "Password must contain at least 2 alphabetic character(s)."},
      {"letters of either case: three mixed",
       [](TPasswordPolicy& p) { p.MinimumLowerChars = 2, p.MinimumUpperChars = -1; }, "", "aB1C", nullptr},
      {"lower case", [](TPasswordPolicy& p) { p.MinimumLowerChars = 2; }, "", "aBCD",
       "Password must contain at least 2 lower case alphabetic character(s)."},
      {"upper case", [](TPasswordPolicy& p) { p.MinimumUpperChars = 1; }, "", "abcd",
       "Password must contain at least 1 upper case alphabetic character(s)."},
      {"non-ASCII letters do not count", [](TPasswordPolicy& p) { p.MinimumLowerChars = 1; }, "", "\xC3\xA9\xC3\xA9",
       "Password must contain at least 1 lower case alphabetic character(s)."},
      {"special: digits and the 32 others count", [](TPasswordPolicy& p) { p.MinimumSpecialChars = 34; }, "",
       "`-=~!@#$%^&*()_+[]\\{}|;':\",./<>?09", nullptr},
      {"special: too few", [](TPasswordPolicy& p) { p.MinimumSpecialChars = 2; }, "", "abc1 ",
       "Password must contain at least 2 numeric or special character(s)."},
      {"shift: the login", [](TPasswordPolicy& p) { p.CheckShift = true; }, "", "mharlow",
       "Password must differ from the login name or any reverse or circular shift of that login name."},
      {"shift: a rotation", [](TPasswordPolicy& p) { p.CheckShift = true; }, "", "lowmhar",
       "Password must differ from the login name or any reverse or circular shift of that login name."},
      {"shift: a rotation of the reverse", [](TPasswordPolicy& p) { p.CheckShift = true; }, "", "rahmwol",
       "Password must differ from the login name or any reverse or circular shift of that login name."},
      {"shift: case matters", [](TPasswordPolicy& p) { p.CheckShift = true; }, "", "Mharlow", nullptr},
      {"difference: one position", [](TPasswordPolicy& p) { p.MinimumDifference = 2; }, "secret1", "secret2",
       "New password must differ from the old by at least 2 character(s)."},
      {"difference: two positions", [](TPasswordPolicy& p) { p.MinimumDifference = 2; }, "secret1", "secreT2", nullptr},
      {"difference: extra characters count", [](TPasswordPolicy& p) { p.MinimumDifference = 2; }, "secret", "secret12",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeLoginContext session;
    session.user_name = "mharlow";
    // NoRules replaces the whole policy, so it must come before the case switches its own rule on.
    session.policy = NoRules();
    c.policy(session.policy);
    std::string message;
    EXPECT_EQ(CheckPasswordRules(session, c.old_password, c.new_password, "mharlow", message), c.refusal == nullptr);
    // A refusal ends with one closing request after a line break; a pass must leave the message
    // empty, not merely return true.
    EXPECT_EQ(message, c.refusal ? std::string(c.refusal) + "\r\n" + kPleaseTryAgain : std::string());
  }
}

TEST(PasswordRulesTest, AllRefusalsComeInOneMessage) {
  TFakeLoginContext session;
  session.user_name = "mharlow";
  session.policy = NoRules();
  session.policy.MinimumLength = 8;
  session.policy.MinimumSpecialChars = 1;
  std::string message;
  // "abc" is too short for 8 and has no digit or special character, so both rules refuse. The
  // sentences follow in rule order and the closing request appears once, at the end.
  EXPECT_FALSE(CheckPasswordRules(session, "", "abc", "mharlow", message));
  EXPECT_EQ(message,
            "Length of new password must be at least 8 characters.\r\n"
            "Password must contain at least 1 numeric or special character(s).\r\nPlease try again.");
}

// The exemption depends on three conditions together: a system component, an administrator, and a
// login other than the session's own. The first call meets them; the two that follow break one
// condition at a time and get a refusal for the same one-letter password.
TEST(PasswordRulesTest, AnAdministratorSettingAnotherUsersPasswordIsSubjectToNone) {
  TFakeLoginContext session;
  session.user_name = "admin";
  session.administrator = true;
  session.policy.MinimumLength = 20;
  session.policy.CheckShift = true;
  std::string message;
  EXPECT_TRUE(CheckPasswordRules(session, "", "x", "mharlow", message));
  EXPECT_FALSE(CheckPasswordRules(session, "", "x", "admin", message)) << "the administrator's own password";
  session.has_system = false;
  EXPECT_FALSE(CheckPasswordRules(session, "", "x", "mharlow", message)) << "no rules without a system component";
}

// 5.5 / 24 has no exact binary form, so cutting it straight to minutes could give 29; rounding
// first prevents that. The last value is 330.7 minutes, or 5:30:42, and still gives 30 minutes, so
// the rounding must be finer than a minute.
TEST(HoursAndMinutesTest, SecondsAreDroppedAfterRounding) {
  EXPECT_EQ(HoursAndMinutes(0.75), "18 hours, 0 minutes");
  EXPECT_EQ(HoursAndMinutes(5.5 / 24), "5 hours, 30 minutes");
  EXPECT_EQ(HoursAndMinutes((5.5 * 60 + 0.7) / 1440), "5 hours, 30 minutes");
}

// The session stands for mharlow with the password the demo data gives that login. Limits are 1
// day before a change, 60 days of validity and 30 days of inactivity, and the expected dates and
// messages below are worked out from these numbers.
class PasswordChangeTest : public OnEveryBackend<DemoDatabaseTest> {
protected:
  void SetUp() override {
    OnEveryBackend<DemoDatabaseTest>::SetUp();
    // A skip inside the base SetUp returns from that function alone, so without this check the
    // lines below would run with no database prepared.
    if (IsSkipped()) return;  // no such backend here: nothing to prepare
    session_.user_name = "mharlow";
    session_.password = "Brief$Case7";
    session_.policy = NoRules();
    session_.policy.MinDaysBeforeChange = 1;
    session_.policy.MaxDaysPasswordValid = 60;
    session_.policy.MaxDaysInactive = 30;
    // The store borrows the database, which the fixture keeps. The two callbacks capture this and
    // write to members, so they are valid as long as the test object lives.
    target_.Database = db_.get();
    target_.ShowMessage = [this](const std::string& text) { shown_.push_back(text); };
    target_.UpdateConnections = [this](const std::string& login, const std::string& password) {
      updated_.push_back(login + "=" + password);
    };
  }

  // The login runs with its own fake session, so that neither its outcome nor its errors can touch
  // session_, which the tests inspect afterwards. The mode has to match the form in which the
  // password was stored.
  bool LogsIn(const std::string& user, const std::string& password, TAuthentication mode = authQuorviaDES) {
    TApplicationLogin login;
    login.Username = user;
    login.Password = password;
    login.Authentication = mode;
    login.DataDatabase = db_.get();
    TFakeLoginContext other;
    return CheckApplicationLogin(login, other);
  }

  bool Store(const std::string& login, const std::string& password, int days = 0, bool require_change = false) {
    return StoreUserPassword(session_, login, password, days, require_change, target_, true);
  }

  // As a member, the override is in place before SetUp runs and is undone when the test object is
  // destroyed, also after a failed assertion.
  TServerTimeOverride clock_{kNow};
  TFakeLoginContext session_;
  TPasswordStore target_;
  std::vector<std::string> shown_;
  std::vector<std::string> updated_;
};

// The wait is min_days less the time since the last change. For 4 and 0.5 that is 3.5 days, given
// as 3 days and 12 hours; for 3 and 1 it is a whole 2 days, so the hours are left out; for 2 and
// 0.75 it is 1.25, with "day" in the singular. At exactly the minimum age the change is allowed.
TEST_P(PasswordChangeTest, TheWaitingMessageCountsDaysHoursAndMinutes) {
  struct Case {
    double min_days;
    double changed_ago;
    const char* refusal;
  };
  const Case cases[] = {
      {1, 0.25, "You must wait 18 hours, 0 minutes before changing the password."},
      {4, 0.5, "You must wait 3 days and 12 hours, 0 minutes before changing the password."},
      {3, 1, "You must wait 2 days before changing the password."},
      {2, 0.75, "You must wait 1 day and 6 hours, 0 minutes before changing the password."},
      {1, 1, nullptr},
      {1, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal ? c.refusal : "no wait");
    session_.policy.MinDaysBeforeChange = c.min_days;
    SetPersonnel("date_passwd_changed", "mharlow", Variant::FromDate(kNow - c.changed_ago));
    std::string message;
    // The old password is right and the new one is entered twice alike, which leaves the waiting
    // time as the only thing that can refuse.
    EXPECT_EQ(CheckEntries(session_, db_.get(), {"mharlow", "Brief$Case7", "n3w!Pass", "n3w!Pass"}, message),
              c.refusal == nullptr);
    EXPECT_EQ(message, c.refusal ? std::string(c.refusal) + "\r\n" + kPleaseTryAgain : std::string());
  }
}

TEST_P(PasswordChangeTest, EntriesAreCheckedAgainstEachOtherAndTheOldPassword) {
  // With no date of a last change there is no wait, although the policy asks for one day;
  // otherwise that refusal would join the messages below.
  SetPersonnel("date_passwd_changed", "mharlow", Variant::Null());
  std::string message;
  EXPECT_FALSE(CheckEntries(session_, db_.get(), {"mharlow", "wrong", "a", "b"}, message));
  EXPECT_EQ(message,
            "The new password was not reentered correctly.\r\nThe old password is not correct.\r\nPlease try again.");
  EXPECT_TRUE(CheckEntries(session_, db_.get(), {"mharlow", "Brief$Case7", "a", "a"}, message));

  session_.user_name = "admin";
  session_.password = "Admin#2026";
  session_.administrator = true;
  // An administrator need not know the other user's old password, so an empty one passes. The two
  // entries of the new password must still agree.
  EXPECT_TRUE(CheckEntries(session_, db_.get(), {"mharlow", "", "a", "a"}, message)) << "another user's password";
  EXPECT_FALSE(CheckEntries(session_, db_.get(), {"mharlow", "", "a", "b"}, message));
}

TEST_P(PasswordChangeTest, AStoredPasswordLogsInInEveryStoredForm) {
  // The login is given in mixed case but finds the row "mharlow", and the connections are updated
  // under the lower-case name.
  EXPECT_TRUE(Store("MHarlow", "Fresh#Start1"));
  EXPECT_EQ(PersonnelText("password", "mharlow").substr(0, 4), "aes:");
  EXPECT_TRUE(LogsIn("mharlow", "Fresh#Start1"));
  EXPECT_EQ(session_.password, "Fresh#Start1") << "the logged-in user's own password";
  EXPECT_EQ(updated_, std::vector<std::string>{"mharlow=Fresh#Start1"});

  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options", true));
  // With this option set, the stored value no longer carries the "aes:" prefix, yet the same login
  // mode still accepts it. Both forms must therefore stay readable under authQuorviaDES.
  registry.WriteInteger("PreventLoginAES", 1);
  EXPECT_TRUE(Store("mharlow", "Second#Go2"));
  EXPECT_NE(PersonnelText("password", "mharlow").substr(0, 4), "aes:");
  EXPECT_TRUE(LogsIn("mharlow", "Second#Go2"));

  // This mode stores a value of 13 characters, and the login check has to be told the same mode to
  // accept it.
  target_.ActiveAuthentication = authQuorvia;
  EXPECT_TRUE(Store("mharlow", "Third#Go3"));
  EXPECT_EQ(PersonnelText("password", "mharlow").size(), 13u);
  EXPECT_TRUE(LogsIn("mharlow", "Third#Go3", authQuorvia));

  target_.ActiveAuthentication = authNetwork;
  // The refusal happens before the row is touched: the third password still logs in, and nothing
  // is reported as a configuration error.
  EXPECT_FALSE(Store("mharlow", "Fourth#Go4")) << "no stored form in this mode";
  EXPECT_TRUE(LogsIn("mharlow", "Third#Go3", authQuorvia));
  EXPECT_TRUE(session_.errors.empty());
}

TEST_P(PasswordChangeTest, StoringResetsAttemptsAndSetsTheDates) {
  SetPersonnel("failed_attempts", "jokafor", Variant(4));
  EXPECT_TRUE(Store("jokafor", "Motion!Filed10"));
  EXPECT_EQ(PersonnelInt("failed_attempts", "jokafor"), 0);
  // The tolerance of 1e-5 days is a little under one second, enough for a backend that rounds the
  // time it stores.
  EXPECT_NEAR(PersonnelDate("date_passwd_changed", "jokafor"), kNow, 1e-5);
  EXPECT_NEAR(PersonnelDate("date_last_login", "jokafor"), kNow, 1e-5);

  // Requiring a change dates the last one 61 days back, one day past the 60 allowed, so the
  // password counts as expired at once. The 3 days move the last login to 27 days ago, which
  // leaves 3 of the 30 inactive days.
  EXPECT_TRUE(Store("jokafor", "Motion!Filed11", 3, true));
  EXPECT_NEAR(PersonnelDate("date_passwd_changed", "jokafor"), kNow - 60 - 1, 1e-5);
  EXPECT_NEAR(PersonnelDate("date_last_login", "jokafor"), kNow - 30 + 3, 1e-5);
  EXPECT_EQ(session_.password, "Brief$Case7") << "another user's password leaves the session's alone";
}

TEST_P(PasswordChangeTest, NoPersonnelRowStopsWithoutChangingAnything) {
  EXPECT_FALSE(Store("ghost", "Boo#12345"));
  EXPECT_EQ(session_.errors, std::vector<std::string>{"No personnel record for login = 'ghost'"});
  EXPECT_TRUE(updated_.empty());
  // Even when the missing login is the session's own, the session's password must not change,
  // because it may follow only a successful store.
  session_.user_name = "ghost";
  EXPECT_FALSE(Store("ghost", "Boo#12345"));
  EXPECT_EQ(session_.password, "Brief$Case7") << "the session keeps its password";
}

TEST_P(PasswordChangeTest, ADatabaseErrorIsReportedAndGivesFalse) {
  Exec("drop table Personnel");
  EXPECT_FALSE(Store("mharlow", "Fresh#Start1"));
  // Asserted rather than expected, since the next line indexes the list. The rfind with position 0
  // tests for a prefix, so the backend's own error text may follow it.
  ASSERT_EQ(session_.errors.size(), 1u);
  EXPECT_EQ(session_.errors[0].rfind(kPersonnelFailurePrefix, 0), 0u) << session_.errors[0];
  EXPECT_EQ(session_.password, "Brief$Case7");
}

// Age is measured against the 60 days of the fixture, and reaching the limit exactly already
// forces the change. At 57 days 3 are left and at 59.75 a quarter of a day, 6 hours, so a warning
// is shown; with 10 days left there is none. Checking both lists in every case shows that a forced
// change brings no warning with it.
TEST_P(PasswordChangeTest, ExpiryForcesOrWarns) {
  struct Case {
    const char* name;
    Variant changed;
    const char* forced;  // the info text of the forced change
    const char* information;
  };
  const Case cases[] = {
      {"never changed", Variant::Null(), "You are required to change your password before using this application.",
       nullptr},
      {"61 days ago", Variant::FromDate(kNow - 61),
       "It has been 61 days since you last changed your password. You are required to change it now.", nullptr},
      {"exactly 60 days ago", Variant::FromDate(kNow - 60),
       "It has been 60 days since you last changed your password. You are required to change it now.", nullptr},
      {"57 days ago", Variant::FromDate(kNow - 57), nullptr,
       "You have 3 days left to change your password before being required to do so."},
      {"59.75 days ago", Variant::FromDate(kNow - 59.75), nullptr,
       "You have 6 hours, 0 minutes to change your password before being required to do so."},
      {"50 days ago", Variant::FromDate(kNow - 50), nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPersonnel("date_passwd_changed", "mharlow", c.changed);
    std::vector<std::string> forced, informed;
    TPasswordExpiry expiry;
    expiry.Database = db_.get();
    expiry.ForceChange = [&](const std::string& text) { forced.push_back(text); };
    expiry.ShowInformation = [&](const std::string& text) { informed.push_back(text); };
    CheckPasswordExpiry(session_, expiry);
    EXPECT_EQ(forced, c.forced ? std::vector<std::string>{c.forced} : std::vector<std::string>{});
    EXPECT_EQ(informed, c.information ? std::vector<std::string>{c.information} : std::vector<std::string>{});
  }
}

// The Null date would force a change, so a count of zero shows that the check was left out. One
// obstacle is tried at a time: the authentication mode, a trusted connection, a foreign
// authenticator. Each is removed before the next, and the final call shows that the
// authenticator's name is matched without regard to case.
TEST_P(PasswordChangeTest, ExpiryIsCheckedOnlyForTheProgramsOwnPasswords) {
  SetPersonnel("date_passwd_changed", "mharlow", Variant::Null());
  int forced = 0;
  TPasswordExpiry expiry;
  expiry.Database = db_.get();
  expiry.ForceChange = [&](const std::string&) { ++forced; };
  session_.authentication = authQuorviaNetwork;
  CheckPasswordExpiry(session_, expiry);
  session_.authentication = authQuorvia;
  expiry.TrustedConnection = true;
  CheckPasswordExpiry(session_, expiry);
  expiry.TrustedConnection = false;
  expiry.AuthenticatorName = "OtherAuthenticator";
  CheckPasswordExpiry(session_, expiry);
  EXPECT_EQ(forced, 0);
  expiry.AuthenticatorName = "stdauthenticator";
  CheckPasswordExpiry(session_, expiry);
  EXPECT_EQ(forced, 1);
}

// The cancellation has to reach the caller, since it is what stops the login. A failure to read
// Personnel is put in the session's error list instead and the login goes on. The single error at
// the end also shows that the cancellation itself was not recorded.
TEST_P(PasswordChangeTest, ACancelledForcedChangeEndsTheLoginOtherFailuresDoNot) {
  SetPersonnel("date_passwd_changed", "mharlow", Variant::Null());
  TPasswordExpiry expiry;
  expiry.Database = db_.get();
  expiry.ForceChange = [](const std::string&) {
    throw EDBLoginCancelled("You must change your password before continuing.");
  };
  EXPECT_THROW(CheckPasswordExpiry(session_, expiry), EDBLoginCancelled);
  Exec("drop table Personnel");
  EXPECT_NO_THROW(CheckPasswordExpiry(session_, expiry));
  ASSERT_EQ(session_.errors.size(), 1u);
  EXPECT_EQ(session_.errors[0].rfind(kPersonnelFailurePrefix, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Demo, PasswordChangeTest, ::testing::ValuesIn(DemoBackends()), testing_support::BackendName);

// A password column that keeps only 13 characters, as a too short column of a server would.
class ShortPasswordColumnTest : public PasswordChangeTest {
protected:
  // A TEST_F case has no test parameter to take the backend from, so a fixed one is named here.
  const testing_support::TBackend& Backend() const override { return testing_support::AllBackends().front(); }
};

TEST_F(ShortPasswordColumnTest, ATooLongValueIsUndoneAndTheUserTold) {
  // The cut raises no database error, so the update itself looks successful. The length condition
  // lets the trigger's own update pass without cutting again.
  Exec(
      "create trigger cut_password after update of password on Personnel begin "
      "update Personnel set password = substr(new.password, 1, 13) where object_key = new.object_key "
      "and length(new.password) > 13; end");
  const std::string before = PersonnelText("password", "mharlow");
  EXPECT_FALSE(Store("mharlow", "Fresh#Start1"));
  // Putting the old value back fires the trigger as well, so at most its first 13 characters can
  // return.
  EXPECT_EQ(PersonnelText("password", "mharlow"), before.substr(0, 13))
      << "the previous value, through the same column";
  EXPECT_EQ(shown_, std::vector<std::string>{"The new password you selected is too long. Please try again."});
  EXPECT_EQ(session_.password, "Brief$Case7");
  // The length of Null is Null, which does not satisfy the trigger's condition, so a Null goes
  // through the column unchanged.
  SetPersonnel("password", "mharlow", Variant::Null());
  EXPECT_FALSE(Store("mharlow", "Fresh#Start1"));
  EXPECT_EQ(PersonnelText("password", "mharlow"), "") << "a Null password is put back as Null";
}

}  // namespace
}  // namespace qv
