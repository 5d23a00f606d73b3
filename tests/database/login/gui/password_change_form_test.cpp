/*
 * Runs the password change form and its dialog through real widgets and checks the refusals, the
 * forced mode, the login field, the layout and the stored result. A form's Execute is modal, so
 * each test queues its answer with AnswerNextModal beforehand; the callback then inspects or fills
 * the form and the named button ends it. Results travel out of the callbacks through captured
 * locals, which are checked once Execute has returned. Most tests work on a fake session alone,
 * while the last one writes to the demo database.
 */
#include "database/login/gui/password_change_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "database/login/login_errors.h"
#include "platform/rtl/date_time.h"
#include "tests/database/login/gui/login_gui_support.h"
#include "tests/database/login/login_test_support.h"
#include "tests/support/gui_application.h"
#include "tests/support/modal_answer.h"

namespace qv {
namespace {

using testing_support::AnswerNextModal;
using testing_support::TFakeLoginContext;
using testing_support::TModalAnswer;
using testing_support::TScriptedBoxes;

// Finds the edit by its Qt object name, so the names passed in must match those set in the form. A
// failed ASSERT_NE returns from this helper only; the calling callback carries on.
void Type(QWidget* widget, const char* name, const QString& text) {
  auto* edit = widget->findChild<QLineEdit*>(name);
  ASSERT_NE(edit, nullptr) << name;
  edit->setText(text);
}

class PasswordChangeFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is constructed, so this comes ahead
    // of everything else.
    testing_support::GuiApplication();
    session_.user_name = "mharlow";
    session_.password = "Brief$Case7";
  }
  // Google Test builds a new fixture for each test, so policy or administrator changes made in one
  // test don't reach the next.
  TFakeLoginContext session_;
};

TEST_F(PasswordChangeFormTest, CancellingAForcedChangeRefusesTheLogin) {
  TPasswordChangeDialog dialog;
  bool info_shown = false;
  AnswerNextModal(TModalAnswer{"CancelButton", [&](QWidget* widget) {
                                 auto* form = dynamic_cast<TPasswordChangeForm*>(widget);
                                 ASSERT_NE(form, nullptr);
                                 // The text is compared as well as the panel's state, which proves
                                 // that the message given to Execute arrived in the form.
                                 info_shown = !form->InfoPanel->isHidden() &&
                                              form->InfoLabel->text() == "Change it now, please.";
                               }});
  try {
    dialog.Execute(session_, {}, true, "Change it now, please.");
    // Reached only if Execute returns normally, which would mean that the cancelled change let the
    // login continue.
    ADD_FAILURE() << "a cancelled forced change must end the login";
  } catch (const EDBLoginCancelled& e) {
    EXPECT_STREQ(e.what(), kMustChangePassword);
  }
  EXPECT_TRUE(info_shown);

  // Not forced: Cancel is only a refusal to change.
  AnswerNextModal("CancelButton");
  EXPECT_FALSE(dialog.Execute(session_, {}, false, {}));

  // The login's forced change without a dialog to show cannot let the login go on.
  IPasswordChangeDialog* before = SetPasswordChangeDialog(nullptr);
  // EXPECT rather than ASSERT, so a failure here still reaches the next line, which puts the
  // earlier dialog back for later tests.
  EXPECT_THROW(ForcePasswordChange(session_, {}, "x"), EDBLoginCancelled);
  SetPasswordChangeDialog(before);
}

TEST_F(PasswordChangeFormTest, EveryRefusalShowsInOneBoxAndTheFormComesBack) {
  // The new password "harlowm" breaks all three rules at once: it has 7 characters instead of 10,
  // no digit or special character instead of 2, and is "mharlow" with its first letter moved to
  // the end.
  session_.policy.MinimumLength = 10;
  session_.policy.MinimumSpecialChars = 2;
  session_.policy.CheckShift = true;
  // No answers are queued, so the error box gets its default button. It goes to the scripted
  // handler and doesn't use up the answer queued for the form's second showing.
  TScriptedBoxes boxes;
  int shown = 0;
  AnswerNextModal(TModalAnswer{"OKButton",
                               [&](QWidget* form) {
                                 ++shown;
                                 // The old password is the session's own, so the refusals come
                                 // from the new password alone.
                                 Type(form, "eOldPassword", "Brief$Case7");
                                 Type(form, "eNewPassword", "harlowm");
                                 Type(form, "eReenterPassword", "harlowm");
                                 // The form shows again after the box: then Cancel.
                                 AnswerNextModal(TModalAnswer{"CancelButton", [&](QWidget*) { ++shown; }, 5000, false});
                               },
                               5000});
  TPasswordChangeForm form(nullptr, session_, {});
  EXPECT_FALSE(form.Execute());
  EXPECT_EQ(shown, 2);
  // An ASSERT, because the lines below index the first entry.
  ASSERT_EQ(boxes.shown.size(), 1u) << "one box for all refusals";
  const std::string& text = boxes.shown[0].text;
  EXPECT_EQ(boxes.shown[0].type, mtError);
  for (const char* part : {"Length of new password must be at least 10 characters.\r\n",
                           "Password must contain at least 2 numeric or special character(s).\r\n",
                           "Password must differ from the login name or any reverse or circular shift"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  // Compares the tail of the text, so the request to try again has to come after all the refusals.
  EXPECT_EQ(text.substr(text.size() - std::string(kPleaseTryAgain).size()), kPleaseTryAgain);
  EXPECT_EQ(session_.password, "Brief$Case7") << "nothing was stored";
}

TEST_F(PasswordChangeFormTest, OnlyAnAdministratorMayNameAnotherLogin) {
  // The login can be edited only by an administrator whose change isn't forced; being forced locks
  // the field even for an administrator.
  struct {
    bool administrator, forced, read_only;
  } cases[] = {{false, false, true}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "administrator " << c.administrator << " forced " << c.forced);
    session_.administrator = c.administrator;
    // Declared inside the loop, so that each case starts from these values and not from what the
    // previous callback left.
    bool read_only = false, enabled = true, panel_after_typing = false;
    QString login;
    AnswerNextModal(TModalAnswer{"CancelButton", [&](QWidget* widget) {
                                   auto* form = dynamic_cast<TPasswordChangeForm*>(widget);
                                   ASSERT_NE(form, nullptr);
                                   login = form->eLogin->text();
                                   read_only = form->eLogin->isReadOnly();
                                   enabled = form->eLogin->isEnabled();
                                   if (!read_only) {
                                     // Typed in capitals to show the conversion: "JBOWEN" must
                                     // read back as "jbowen". The panel is examined after the text
                                     // is set, since it is expected to react to the typed login.
                                     form->eLogin->setText("JBOWEN");
                                     panel_after_typing = !form->RequirePasswordChangePanel->isHidden();
                                     login = form->eLogin->text();
                                   }
                                 }});
    TPasswordChangeForm form(nullptr, session_, {});
    form.SetForced(c.forced);
    try {
      form.Execute();
    } catch (const EDBLoginCancelled&) {
      // Cancel throws only in the forced case; in the other two Execute returns and this handler
      // isn't entered.
      EXPECT_TRUE(c.forced);
    }
    EXPECT_EQ(read_only, c.read_only);
    EXPECT_EQ(enabled, !c.read_only);
    if (c.read_only) {
      EXPECT_EQ(login, "mharlow");
    } else {
      EXPECT_EQ(login, "jbowen") << "the login takes lower case";
      EXPECT_TRUE(panel_after_typing) << "the administrator's options show for a typed login";
    }
  }
}

TEST_F(PasswordChangeFormTest, TheDaysLabelAndTheLoginWithinBoxFollowTheNumber) {
  // The form is never executed here. Its controls are set directly, and isHidden is used because
  // isVisible would be false for any child of a window that isn't shown.
  TPasswordChangeForm form(nullptr, session_, {});
  struct {
    int days;
    const char* label;
  } cases[] = {{1, "&day"}, {2, "&days"}, {30, "&days"}};
  // Only 1 takes the singular; the 2 catches a label that changes at the wrong boundary.
  for (const auto& c : cases) {
    form.udLoginWithin->setValue(c.days);
    EXPECT_EQ(form.DaysLabel->text().toStdString(), c.label) << c.days;
  }
  form.cbLoginWithin->setChecked(false);
  EXPECT_FALSE(form.udLoginWithin->isEnabled());
  form.cbLoginWithin->setChecked(true);
  EXPECT_TRUE(form.udLoginWithin->isEnabled());
  // Measured before any info text is set, so it serves both as the lower bound with the panel open
  // and as the exact height to return to once the text is cleared.
  const int empty_height = form.height();
  form.SetInfoText("It has been 95 days since you last changed your password. You are required to change it now.");
  EXPECT_FALSE(form.InfoPanel->isHidden());
  EXPECT_GT(form.height(), empty_height) << "the height fits the info panel";
  form.SetInfoText({});
  EXPECT_TRUE(form.InfoPanel->isHidden());
  EXPECT_EQ(form.height(), empty_height);
}

// The change stored in the demo database's Personnel table.
class PasswordChangeStoreTest : public testing_support::DemoDatabaseTest {};

TEST_F(PasswordChangeStoreTest, AValidChangeIsStoredAndBecomesTheSessionsPassword) {
  if (!OnSqlite()) GTEST_SKIP() << "the demo rows are checked on SQLite";
  testing_support::GuiApplication();
  testing_support::TServerTimeOverride clock(Now() + 1);  // a day after the demo rows were written
  TFakeLoginContext session;
  session.user_name = "mharlow";
  session.password = "Brief$Case7";
  // Matches the store's ActiveAuthentication below, so the session and the store agree on the
  // method in use.
  session.authentication = 3;
  TPasswordChangeTarget target;
  // The target and its store each hold their own database pointer, and both are set to the
  // fixture's connection.
  target.Database = db_.get();
  target.Store.Database = db_.get();
  target.Store.ActiveAuthentication = 3;
  std::vector<std::string> told;
  // Keeps the login only and drops the second argument; the list later shows that the callback ran
  // exactly once, for this user.
  target.Store.UpdateConnections = [&](const std::string& login, const std::string&) { told.push_back(login); };
  // Read before the form runs, as the stored value is overwritten by the change.
  const std::string before = PersonnelText("password", "mharlow");

  bool shown_again = false;
  AnswerNextModal(
      TModalAnswer{"OKButton", [&](QWidget* form) {
                     Type(form, "eOldPassword", "Brief$Case7");
                     Type(form, "eNewPassword", "Tort!Reform42");
                     Type(form, "eReenterPassword", "Tort!Reform42");
                     // Should the store fail, the form comes back: end it there.
                     AnswerNextModal(TModalAnswer{"CancelButton", [&](QWidget*) { shown_again = true; }, 3000, false});
                   }});
  TPasswordChangeForm form(nullptr, session, target);
  EXPECT_TRUE(form.Execute());
  EXPECT_FALSE(shown_again);
  // Turns each error the session collected into a test failure, so a failed store shows its own
  // message beside the failed expectations.
  for (const std::string& error : session.errors) ADD_FAILURE() << error;
  EXPECT_EQ(session.password, "Tort!Reform42");
  EXPECT_EQ(told, std::vector<std::string>{"mharlow"});
  const std::string after = PersonnelText("password", "mharlow");
  // The two checks work together: the column must have changed, and the new value must not contain
  // the typed password.
  EXPECT_NE(after, before);
  EXPECT_EQ(after.find("Tort!Reform42"), std::string::npos) << "never stored in plain text";
}

}  // namespace
}  // namespace qv
