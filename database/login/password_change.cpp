/*
 * Checks a new password, stores it in Personnel and decides after a login whether it has expired.
 * CheckEntries and CheckPasswordRules touch no stored data and collect their refusals in one
 * message; StoreUserPassword then writes the value, reads it back and updates the dates that
 * CheckPasswordExpiry and the waiting rule later read. An expired password reaches the user
 * through the ForceChange callback, for which ForcePasswordChange runs the installed dialog. Dates
 * are compared in days against the database server's clock.
 */
#include "database/login/password_change.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "database/connection/configuration_session.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "database/login/authentication.h"
#include "database/login/login_context.h"
#include "database/login/login_errors.h"
#include "database/login/login_options.h"
#include "database/login/personnel_query.h"
#include "database/login/server_time.h"
#include "database/login/stored_credentials.h"
#include "foundation/des_crypt.h"
#include "foundation/modal_message.h"
#include "platform/crypto/crypto.h"
#include "platform/dbengine/database.h"
#include "platform/dbengine/query.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

const char* const kPleaseTryAgain = "Please try again.";
const char* const kMustChangePassword = "You must change your password before continuing.";

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr std::string_view kSpecialCharacters = "`-=~!@#$%^&*()_+[]\\{}|;':\",./<>?";

// The system component is tested first because the identity and administrator answers may not be
// used without it. Names are compared without regard to case, so an administrator typing their own
// login in capitals still counts as changing their own password.
bool ChangesAnotherUser(ILoginContext& session, const std::string& login) {
  return session.HasSystemComponent() && session.IsAdministrator() && !SameText(login, session.UserName());
}

std::string Plural(std::int64_t count, const char* word) {
  return IntToStr(count) + " " + word + (count > 1 ? "s" : "");
}

// date_passwd_changed of the login's row: false when there is no row; `value` Null-like
// (`has_value` false) when the column is empty.
bool PasswordChanged(TDatabase& database, const std::string& login, bool& has_value, TDateTime& value) {
  // The login is lowered before the search, as in StoreUserPassword, so both address the same row.
  auto query = PersonnelQuery(database, "select date_passwd_changed from Personnel where login_name = :login",
                              {{"login", Variant(LowerCase(login))}});
  query->Open();
  const bool found = !query->IsEmpty();
  // A NULL and an empty text both count as no date; the callers then put in a date of their own,
  // and `value` keeps what it held.
  has_value = found && !query->Fields()[0].IsNull() && !query->Fields()[0].AsString().empty();
  if (has_value) value = query->Fields()[0].AsDateTime();
  query->Close();
  return found;
}

// Runs `work` in a transaction of `database`: committed when it returns, rolled back when it
// raises (and the exception goes on).
template <class Work>
auto InTransaction(TDatabase& database, Work work) {
  database.StartTransaction();
  try {
    // Work without a result needs its own branch, since a void value cannot be held across the
    // commit. With a result, the value is kept until Commit has succeeded, so a caller does not
    // get a row count for a change that failed to commit.
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      database.Commit();
    } else {
      auto result = work();
      database.Commit();
      return result;
    }
  } catch (...) {
    // A failing rollback must not replace the exception in flight, so its failure is swallowed and
    // the first one is rethrown below. The InTransaction test skips the rollback when no
    // transaction is open any more.
    IgnoreFailure("the change's own failure is the one to report", [&] {
      if (database.InTransaction()) database.Rollback();
    });
    throw;
  }
}

std::string RandomSalt() {
  static std::random_device device;
  std::uniform_int_distribution<int> code(33, 124);  // 33..125 without ':'
  std::string salt;
  for (int i = 0; i < 2; ++i) {
    int c = code(device);
    // Codes from 58 up move by one: 57 stays '9', 58 becomes ';' and 124 becomes '}', so ':'
    // cannot occur and the other characters stay equally likely.
    if (c >= ':') ++c;
    salt += static_cast<char>(c);
  }
  return salt;
}

// Turns the collected refusals into the result shared by both checks: no refusal clears the
// message and passes, otherwise the closing line is added. Each refusal must already end with its
// line break.
bool Finish(std::string& message, const std::string& refusals) {
  if (refusals.empty()) {
    message.clear();
    return true;
  }
  message = refusals + kPleaseTryAgain;
  return false;
}

}  // namespace

std::string HoursAndMinutes(double days) {
  // Rounded to the second first, so that 0.75 of a day is 18 hours and not 17 hours, 59 minutes.
  const std::int64_t seconds = std::llround(days * 86400.0);
  // Hours are not wrapped at a day: 1.5 days is 129600 seconds and gives "36 hours, 0 minutes".
  // Callers that want days split them off first.
  return IntToStr(seconds / 3600) + " hours, " + IntToStr((seconds % 3600) / 60) + " minutes";
}

bool CheckEntries(ILoginContext& session, TDatabase* database, const TPasswordEntries& entries, std::string& message) {
  const bool has_system = session.HasSystemComponent();
  // This exit comes before the waiting rule and the comparison of old passwords, so neither
  // applies to it. If the new entries differ, the checks below run and produce the message.
  if (ChangesAnotherUser(session, entries.Login) &&
      (entries.OldPassword.empty() || SameSecret(entries.OldPassword, session.Password())) &&
      entries.NewPassword == entries.ReenteredPassword)
    return Finish(message, {});

  std::string refusals;
  if (has_system && database) {
    const double min_days = session.PasswordPolicy().MinDaysBeforeChange;
    const TDateTime now = DatabaseServerTime(*database);
    bool has_value = false;
    TDateTime changed = 0;
    PasswordChanged(*database, entries.Login, has_value, changed);
    // Without a recorded change the date is set exactly the minimum back, which makes the wait
    // zero.
    if (!has_value) changed = now - min_days;
    // With a minimum of 2 days and a change half a day ago, 1.5 days remain, and the text reads
    // "You must wait 1 day and 12 hours, 0 minutes before changing the password."
    const double wait = min_days - (now - changed);
    if (wait > 0 && !session.IsAdministrator()) {
      const std::int64_t days = static_cast<std::int64_t>(std::floor(wait));
      const double fraction = wait - static_cast<double>(days);
      std::string text = "You must wait ";
      if (days > 0) text += Plural(days, "day");
      // The fraction is judged in whole seconds, as HoursAndMinutes rounds it, so floating-point
      // residue after a whole number of days adds no "0 hours, 0 minutes".
      if (std::llround(fraction * 86400.0) > 0) {
        if (days > 0) text += " and ";
        text += HoursAndMinutes(fraction);
      }
      refusals += text + " before changing the password." + kCrLf;
    }
  }
  if (entries.NewPassword != entries.ReenteredPassword)
    refusals += std::string("The new password was not reentered correctly.") + kCrLf;
  // Without a system component there is no password to compare with, so the old one goes unchecked
  // here.
  if (has_system && !SameSecret(entries.OldPassword, session.Password()))
    refusals += std::string("The old password is not correct.") + kCrLf;
  return Finish(message, refusals);
}

bool CheckPasswordRules(ILoginContext& session, const std::string& old_password, const std::string& new_password,
                        const std::string& login, std::string& message) {
  message.clear();
  // This refusal leaves the message empty, so a caller cannot take an empty message as success and
  // must use the result.
  if (!session.HasSystemComponent()) return false;
  if (old_password.empty() && ChangesAnotherUser(session, login)) return true;
  const TPasswordPolicy policy = session.PasswordPolicy();
  std::string refusals;
  auto refuse = [&refusals](const std::string& text) { refusals += text + kCrLf; };

  // The size is cast to int to keep the comparison signed; against an unsigned size a negative
  // minimum would turn into a huge one and refuse every password.
  if (static_cast<int>(new_password.size()) < policy.MinimumLength)
    refuse("Length of new password must be at least " + IntToStr(policy.MinimumLength) + " characters.");

  const auto lower =
      std::count_if(new_password.begin(), new_password.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  const auto upper =
      std::count_if(new_password.begin(), new_password.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  // With a lower minimum of 3 and an upper one of -1, "abC" passes, because its 2 small letters
  // and 1 capital are added together. In the other branch a negative minimum refuses nothing,
  // since a count is at least 0.
  if (policy.MinimumLowerChars > 0 && policy.MinimumUpperChars < 0) {
    if (lower + upper < policy.MinimumLowerChars)
      refuse("Password must contain at least " + IntToStr(policy.MinimumLowerChars) + " alphabetic character(s).");
  } else {
    if (lower < policy.MinimumLowerChars)
      refuse("Password must contain at least " + IntToStr(policy.MinimumLowerChars) +
             " lower case alphabetic character(s).");
    if (upper < policy.MinimumUpperChars)
      refuse("Password must contain at least " + IntToStr(policy.MinimumUpperChars) +
             " upper case alphabetic character(s).");
  }

  // Digits and the listed ASCII characters share one count. A space or a byte outside ASCII counts
  // neither here nor as a letter, though it does count towards the length.
  const auto special = std::count_if(new_password.begin(), new_password.end(), [](char c) {
    return (c >= '0' && c <= '9') || kSpecialCharacters.find(c) != std::string_view::npos;
  });
  if (special < policy.MinimumSpecialChars)
    refuse("Password must contain at least " + IntToStr(policy.MinimumSpecialChars) +
           " numeric or special character(s).");

  if (policy.CheckShift) {
    const std::string forward = LowerCase(login);
    const std::string backward(forward.rbegin(), forward.rend());
    // An empty login has no rotations for the loop to try, so the equal case of two empty texts is
    // settled here.
    bool matches = forward.empty() && new_password.empty();
    for (std::size_t i = 0; i < forward.size() && !matches; ++i) {
      // For the login "abc" the loop refuses "abc", "bca" and "cab", and from the reverse "cba",
      // "bac" and "acb". Step 0 covers the unrotated forms.
      matches = new_password == forward.substr(i) + forward.substr(0, i) ||
                new_password == backward.substr(i) + backward.substr(0, i);
    }
    if (matches)
      refuse("Password must differ from the login name or any reverse or circular shift of that login name.");
  }

  // An administrator who gave no old password has nothing to compare with and skips this rule; for
  // anyone else an empty old password makes each new character a difference.
  if ((!old_password.empty() || !session.IsAdministrator()) && policy.MinimumDifference > 0) {
    const std::size_t longest = std::max(old_password.size(), new_password.size());
    int differences = 0;
    // Positions beyond the shorter password count as different: "abcd" against "abXdef" gives 3,
    // one for the X and two for the added characters. The comparison is by position, so inserting
    // one character at the front can change many positions.
    for (std::size_t i = 0; i < longest; ++i)
      if (i >= old_password.size() || i >= new_password.size() || old_password[i] != new_password[i]) ++differences;
    if (differences < policy.MinimumDifference)
      refuse("New password must differ from the old by at least " + IntToStr(policy.MinimumDifference) +
             " character(s).");
  }
  return Finish(message, refusals);
}

bool StoreUserPassword(ILoginContext& session, const std::string& login_text, const std::string& password,
                       int login_within_days, bool require_change, const TPasswordStore& target, bool update_dates) {
  const std::string login = LowerCase(login_text);
  try {
    // Thrown inside the try, so a missing database is reported like a database error and gives
    // false.
    if (!target.Database) throw Exception("no database for the Personnel table");
    TDatabase& database = *target.Database;
    const bool upper = target.UpperCaseNames;
    auto name = [upper](const char* text) { return PersonnelName(text, upper); };
    const TDateTime now = DatabaseServerTime(database);
    const bool another_user = ChangesAnotherUser(session, login);

    const int mode = target.ActiveAuthentication;
    // In other modes a user's own password is not kept in this form, so nothing is written; an
    // administrator's change for another user goes on in any mode.
    if (mode != authQuorvia && mode != authQuorviaDES && !another_user) return false;
    std::string stored;
    if (!update_dates) {
      stored = password;
    } else if (another_user || mode == authQuorviaDES) {
      // This test comes before the hash, so a password set for another user takes the "aes:" or
      // DES form even when the active mode is authQuorvia. The login goes into both forms, which
      // is why it was lowered first.
      stored = LoginPasswordsUseAES() ? PersonnelAESPassword(login, password)
                                      : PersonnelDESPassword(authQuorviaDES, login, password);
    } else {
      stored = CryptPasswordHash(password, RandomSalt());
    }

    Variant previous;
    {
      auto query = PersonnelQuery(database, "select password from Personnel where login_name = :login",
                                  {{"login", Variant(login)}});
      query->Open();
      // The old value is kept before the update because the update is committed before it can be
      // verified; undoing it takes a second write.
      previous = query->IsEmpty() ? Variant::Null() : query->Fields()[0].Value();
      query->Close();
    }
    const std::int64_t updated = InTransaction(database, [&] {
      return PersonnelExec(database, "update Personnel set password = :password where login_name = :login",
                           {{"password", Variant(stored)}, {"login", Variant(login)}});
    });
    // No row matched, so there is nothing to restore.
    if (updated == 0) {
      session.ReportConfigurationError("No personnel record for login = '" + login + "'");
      return false;
    }

    std::string read_back;
    {
      auto query = PersonnelQuery(database, "select password from Personnel where login_name = :login",
                                  {{"login", Variant(login)}});
      query->Open();
      if (!query->IsEmpty() && !query->Fields()[0].IsNull()) read_back = query->Fields()[0].AsString();
      query->Close();
    }
    // A column too short for the value may cut it without an error, which shows only when the text
    // is read back. The former value then returns in its own transaction, with an empty one
    // written as NULL.
    if (read_back != stored) {
      InTransaction(database, [&] {
        PersonnelExec(database, "update Personnel set password = :password where login_name = :login",
                      {{"password", previous.IsNull() || previous.IsEmpty() ? Variant::Null() : previous},
                       {"login", Variant(login)}});
      });
      if (target.ShowMessage) target.ShowMessage("The new password you selected is too long. Please try again.");
      return false;
    }

    if (update_dates) {
      const TPasswordPolicy policy = session.PasswordPolicy();
      InTransaction(database, [&] {
        auto query = PersonnelQuery(database,
                                    "select " + name("DATE_PASSWD_CHANGED") + ", " + name("FAILED_ATTEMPTS") + ", " +
                                        name("DATE_LAST_LOGIN") + ", " + name("LOGIN_NAME") + " from " +
                                        name("Personnel") + " where " + name("login_name") + " = :login",
                                    {{"login", Variant(login)}});
        query->Open();
        const bool exists = !query->IsEmpty();
        query->Close();
        if (!exists) return;
        // A forced change is dated so that the expiry check finds it one day over: with a maximum
        // of 90 days the date lies 91 days back, and 91 - 90 = 1 makes CheckPasswordExpiry demand
        // a new password.
        const TDateTime changed = require_change ? now - policy.MaxDaysPasswordValid - 1 : now;
        // With 60 days of allowed inactivity and 7 days to log in, the last login is set 53 days
        // back, so the 60 days are reached after 7 more.
        const TDateTime last_login = login_within_days > 0 ? now - policy.MaxDaysInactive + login_within_days : now;
        PersonnelExec(database,
                      "update " + name("Personnel") + " set " + name("FAILED_ATTEMPTS") + " = 0, " +
                          name("DATE_PASSWD_CHANGED") + " = :changed, " + name("DATE_LAST_LOGIN") +
                          " = :last_login where " + name("login_name") + " = :login",
                      {{"changed", Variant::FromDate(changed)},
                       {"last_login", Variant::FromDate(last_login)},
                       {"login", Variant(login)}});
      });
      // A lock reason is no password: the session and the connections keep theirs.
      if (session.HasSystemComponent() && SameText(login, session.UserName())) session.SetPassword(password);
      // The connections, like the session, take the password as typed and not its stored form.
      if (target.UpdateConnections) target.UpdateConnections(login, password);
    }
    return true;
  } catch (const std::exception& e) {
    session.ReportConfigurationError(std::string(kPersonnelFailurePrefix) + e.what());
    return false;
  }
}

void CheckPasswordExpiry(ILoginContext& session, const TPasswordExpiry& expiry) {
  if (!session.HasSystemComponent()) return;
  const int mode = session.Authentication();
  if (mode != authQuorvia && mode != authQuorviaDES) return;
  // The expiry date applies to a password held in Personnel, so trusted connections and other
  // authenticators leave here.
  if (expiry.TrustedConnection || !SameText(expiry.AuthenticatorName, "StdAuthenticator")) return;
  try {
    if (!expiry.Database) throw Exception("no database for the Personnel table");
    const double max_days = session.PasswordPolicy().MaxDaysPasswordValid;
    const TDateTime now = DatabaseServerTime(*expiry.Database);
    bool has_value = false;
    TDateTime changed = 0;
    const bool found = PasswordChanged(*expiry.Database, session.UserName(), has_value, changed);
    const bool never_changed = found && !has_value;
    // Without a date the password is treated as one day past its maximum, which makes `over` 1 and
    // forces the change.
    if (!has_value) changed = now - max_days - 1;
    // Negative while days remain: with a maximum of 90, a change 86.5 days ago gives -3.5 and the
    // text "3 days left", the fraction being dropped; one 89.75 days ago gives -0.25 and "6 hours,
    // 0 minutes".
    const double over = now - changed - max_days;
    if (over >= 0) {
      std::string info = never_changed
                             ? std::string("You are required to change your password before using this application.")
                             : "It has been " + IntToStr(static_cast<std::int64_t>(now - changed)) +
                                   " days since you last changed your password. You are required to change it now.";
      if (expiry.ForceChange) expiry.ForceChange(info);
    } else if (over > -6 && over < -1) {
      if (expiry.ShowInformation)
        expiry.ShowInformation("You have " + IntToStr(static_cast<std::int64_t>(-over)) +
                               " days left to change your password before being required to do so.");
    } else if (over > -1 && over < 0) {
      if (expiry.ShowInformation)
        expiry.ShowInformation("You have " + HoursAndMinutes(-over) +
                               " to change your password before being required to do so.");
    }
  } catch (const EDBLoginCancelled&) {
    throw;
  } catch (const std::exception& e) {
    session.ReportConfigurationError(std::string(kPersonnelFailurePrefix) + e.what());
  }
}

namespace {
// Returns a reference to the pointer itself, so that SetPasswordChangeDialog can assign through
// it. The dialog is not owned and has to be removed before it is destroyed.
IPasswordChangeDialog*& InstalledPasswordChange() {
  static IPasswordChangeDialog* dialog = nullptr;
  return dialog;
}
}  // namespace

TPasswordChangeTarget SessionPasswordChangeTarget(IConfigurationSession& session) {
  TPasswordChangeTarget target;
  TQvDatabase* active = session.ActiveDatabase();
  target.Database = active;
  target.Store.Database = active;
  target.Store.UpperCaseNames = active && active->RemoteServerType() == dbsOracle;
  // Without an active database the store falls back to the DES mode and upper-case names stay off,
  // but StoreUserPassword still refuses for lack of a database.
  target.Store.ActiveAuthentication = active ? active->Authentication() : authQuorviaDES;
  IConfigurationSession* owner = &session;
  // The callback holds a plain pointer to the session, so the target must not be used after the
  // session is gone. The main database is looked up at each call and not fixed when the target is
  // built.
  target.Store.UpdateConnections = [owner](const std::string& /*login*/, const std::string& password) {
    TQvDatabase* main = owner->ActiveDatabase();
    // The main database is told first, with no source; the others then receive it as the source.
    // Engine databases of another class are skipped by the cast.
    if (main) main->UpdatePassword(nullptr, password);
    TSession& engine = owner->BDESession();
    for (int i = 0; i < engine.DatabaseCount(); ++i)
      if (auto* other = dynamic_cast<TQvDatabase*>(engine.Databases(i)); other && other != main)
        other->UpdatePassword(main, password);
  };
  target.Store.ShowMessage = [](const std::string& text) { ModalShowMessage(text); };
  return target;
}

IPasswordChangeDialog* PasswordChangeDialog() { return InstalledPasswordChange(); }

IPasswordChangeDialog* SetPasswordChangeDialog(IPasswordChangeDialog* dialog) {
  IPasswordChangeDialog* before = InstalledPasswordChange();
  InstalledPasswordChange() = dialog;
  return before;
}

void ForcePasswordChange(ILoginContext& session, const TPasswordChangeTarget& target, const std::string& info_text) {
  IPasswordChangeDialog* dialog = PasswordChangeDialog();
  if (!dialog) throw EDBLoginCancelled(kMustChangePassword);
  // The result is ignored on purpose: a cancelled forced change arrives as an exception from the
  // dialog, and a plain false lets the login go on.
  dialog->Execute(session, target, true, info_text);
}

}  // namespace qv
