/*
 * Decides whether a user may log in by comparing the typed password with the stored Personnel
 * value and then applying the lock rules. CheckApplicationLogin reads the limits, the password and
 * the user's row, works out the new failure count and a lock reason, and writes them back in one
 * transaction. A lock reason is then stored a second time through StoreUserPassword, after that
 * transaction has ended. An exception on the way is reported to the session and refuses the login.
 */
#include "database/login/authentication.h"

#include "database/login/login_context.h"
#include "database/login/password_change.h"
#include "database/login/personnel_query.h"
#include "database/login/server_time.h"
#include "database/login/stored_credentials.h"
#include "foundation/des_crypt.h"
#include "platform/crypto/crypto.h"
#include "platform/dbengine/database.h"
#include "platform/dbengine/query.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

const char* const kLockTooManyAttempts = "*Too Many Attempts*";
const char* const kLockLoginExpired = "*Login Expired*";
const char* const kLockLoginInactive = "*Login Inactive*";
const char* const kLockAccountDisabled = "*Account Disabled*";
const char* const kPersonnelFailurePrefix =
    "DoAuthentication failed (possibly missing columns from Personnel table?). Msg: ";

namespace {

constexpr int kSystemComponentKey = 900000;
constexpr int kMaxFailedAttemptsProperty = 9019;
constexpr int kMaxDaysInactiveProperty = 9022;

// A system property of the system component, or `missing` when it has no row (or no number).
int SystemProperty(TDatabase& database, int property_key, int missing) {
  auto query = PersonnelQuery(
      database, "select property_value from ComponentProperty where component_key = " + IntToStr(kSystemComponentKey) +
                    " and property_key = " + IntToStr(property_key));
  query->Open();
  int value = missing;
  if (!query->IsEmpty() && !query->Fields()[0].IsNull())
    value = StrToIntDef(Trim(query->Fields()[0].AsString()), missing);
  query->Close();
  return value;
}

// Derives a value from the typed password in the stored value's own scheme and compares the two;
// the stored value is not decrypted. A mode without a case here does not match.
bool PasswordMatches(const TApplicationLogin& login, const std::string& stored) {
  const std::string lower = LowerCase(login.Username);
  switch (login.Authentication) {
    case authQuorvia: {
      // The salt is the stored hash's first two characters, padded when it is shorter.
      std::string salt = stored.substr(0, std::min<std::size_t>(2, stored.size())) + "XX";
      // A stored value starting with "ab" gives the salt "abXX", an empty one gives "XX". An empty
      // hash is refused first, because it would equal an empty stored value.
      std::string hash = CryptPasswordHash(login.Password, salt);
      return !hash.empty() && SameSecret(hash, stored);
    }
    case authQuorviaDES:
      if (IsAESStoredValue(stored)) {
        std::string made = PersonnelAESPassword(lower, login.Password);
        return SameSecret(made.substr(4), stored.substr(4));
      } else {
        std::string made = PersonnelDESPassword(login.Authentication, lower, login.Password);
        return !made.empty() && SameSecret(made, stored);
      }
    default: return false;
  }
}

}  // namespace

std::string PersonnelName(const char* name, bool upper_case) { return upper_case ? UpperCase(name) : LowerCase(name); }

bool CheckApplicationLogin(const TApplicationLogin& login, ILoginContext& session, std::string* failure) {
  if (failure) failure->clear();
  // Stands before the database test, so this mode passes even with a null DataDatabase.
  if (login.Authentication == authQuorviaNetwork) return true;
  if (!login.DataDatabase) {
    session.ReportConfigurationError(std::string(kPersonnelFailurePrefix) + "no data database");
    return false;
  }
  TDatabase& database = *login.DataDatabase;
  const bool upper = login.UpperCaseNames;
  auto name = [upper](const char* text) { return PersonnelName(text, upper); };
  const std::string lower_user = LowerCase(login.Username);

  bool passed = false;
  try {
    const TDateTime now = DatabaseServerTime(database);
    // Without a stored number the limits are 5 failures and 30 days. A stored -1 switches the rule
    // off in the tests below.
    const int max_attempts = SystemProperty(database, kMaxFailedAttemptsProperty, 5);
    const int max_days_inactive = SystemProperty(database, kMaxDaysInactiveProperty, 30);

    std::string stored;
    {
      auto query = PersonnelQuery(database, "select password, login_name from Personnel where login_name = :login",
                                  {{"login", Variant(lower_user)}});
      query->Open();
      // A missing row and a NULL password both leave `stored` empty, so an unknown user goes
      // through the same comparison as a known one.
      if (!query->IsEmpty() && !query->Fields()[0].IsNull()) stored = query->Fields()[0].AsString();
      query->Close();
    }

    bool has_row = false;
    int failed = 0;
    // Without a row the expiry stays equal to `now`, which the expiry test below counts as
    // expired.
    TDateTime expiry = now;
    TDateTime last_login = now;
    bool disabled = false;
    {
      auto query =
          PersonnelQuery(database, "select * from " + name("Personnel") + " where " + name("login_name") + " = :login",
                         {{"login", Variant(lower_user)}});
      query->Open();
      if (!query->IsEmpty()) {
        has_row = true;
        const TField& attempts = query->FieldByName(name("FAILED_ATTEMPTS"));
        failed = attempts.IsNull() ? 0 : attempts.AsInteger();
        const TField& expires = query->FieldByName(name("LOGIN_EXPIRES"));
        // A NULL expiry means the login does not expire: dates count in days, so now + 1 lies a
        // day ahead. A NULL last login likewise counts as zero days of inactivity.
        expiry = expires.IsNull() ? now + 1 : expires.AsDateTime();
        const TField& last = query->FieldByName(name("DATE_LAST_LOGIN"));
        last_login = last.IsNull() ? now : last.AsDateTime();
        const TField& flag = query->FieldByName(name("DISABLED"));
        disabled = !flag.IsNull() && SameText(Trim(flag.AsString()), "Y");
      }
      query->Close();
    }

    // Happens before the outcome is known, so the session gets the name of a refused user too.
    if (login.Authentication == authQuorviaDES) session.SetLoginName(login.Username);
    passed = PasswordMatches(login, stored);
    failed = passed ? 0 : failed + 1;

    std::string lock;
    // With a limit of 5 the sixth failure in a row locks, since 6 > 5. The tests run from weakest
    // to strongest and each overwrites the reason before it, so a disabled account is reported as
    // disabled even when it has also expired.
    if (max_attempts != -1 && failed > max_attempts) lock = kLockTooManyAttempts;
    if (!(expiry > now)) lock = kLockLoginExpired;
    if (max_days_inactive != -1 && now - last_login > max_days_inactive) lock = kLockLoginInactive;
    if (disabled) lock = kLockAccountDisabled;
    // A lock overrides a correct password. The failure count keeps the value worked out above, so
    // it is still 0 in that case.
    if (!lock.empty()) passed = false;

    if (has_row) {
      std::string sql = "update " + name("Personnel") + " set " + name("FAILED_ATTEMPTS") + " = :failed";
      TQueryArgs args = {{"failed", Variant(failed)}};
      // Only a passed check moves the last-login date, so refused attempts do not hold off the
      // inactivity rule.
      if (passed) {
        sql += ", " + name("DATE_LAST_LOGIN") + " = :last_login";
        args.emplace_back("last_login", Variant::FromDate(now));
      }
      if (!lock.empty()) {
        sql += ", " + name("password") + " = :lock";
        args.emplace_back("lock", Variant(lock));
      }
      sql += " where " + name("login_name") + " = :login";
      args.emplace_back("login", Variant(lower_user));
      database.StartTransaction();
      try {
        PersonnelExec(database, sql, args);
      } catch (...) {
        IgnoreFailure("the update's own failure is the one to report", [&] {
          if (database.InTransaction()) database.Rollback();
        });
        // Goes on to the outer handler, which reports it and refuses the login.
        throw;
      }
      // A commit that fails does not change the check's answer (a lock reason is stored again
      // below), but it must not leave the transaction open on the data connection.
      if (!IgnoreFailure("the check's answer stands without the stored count and date", [&] { database.Commit(); }))
        IgnoreFailure("a transaction the server cannot end is dropped with the connection", [&] {
          if (database.InTransaction()) database.Rollback();
        });
    }

    if (!lock.empty()) {
      TPasswordStore target;
      target.Database = &database;
      target.UpperCaseNames = upper;
      target.ActiveAuthentication = login.Authentication;
      StoreUserPassword(session, lower_user, lock, 0, false, target, false);
    }
  } catch (const std::exception& e) {
    // A failure after the password matched still refuses the login, because this path does not
    // return `passed`.
    session.ReportConfigurationError(std::string(kPersonnelFailurePrefix) + e.what());
    if (failure) *failure = e.what();
    return false;
  }
  return passed;
}

}  // namespace qv
