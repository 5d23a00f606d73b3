/*
 * Drives the login dialog and its helper dialogs as a user would and checks the widgets, the
 * registry and the connection afterwards. Small helpers choose a kind, fill the server box and
 * type a user name; modal dialogs are answered by a script that is queued before the call that
 * opens them, because that call does not return until the dialog closes. The first fixture works
 * without a database and passes a fake session where aliases are needed. The second one logs in to
 * the demo database and installs its own dialog object for the length of each test.
 */
#include "database/login/gui/login_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "database/aliases/alias_registry.h"
#include "database/connection/option_value.h"
#include "database/connection/qv_database.h"
#include "database/login/connection_settings.h"
#include "database/login/gui/login_dialogs.h"
#include "platform/registry/registry.h"
#include "tests/database/login/gui/login_gui_support.h"
#include "tests/database/login/login_session_double.h"
#include "tests/support/gui_application.h"
#include "tests/support/modal_answer.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

using testing_support::AnswerNextModal;
using testing_support::DemoDatabaseTest;
using testing_support::TFakeLoginSession;
using testing_support::TModalAnswer;
using testing_support::TScriptedBoxes;

// Looks the kind up by the number stored with the item, not by its label. Choosing the kind that
// is already current changes no index, so Qt sends no change signal and the dialog does not
// rearrange itself.
void ChooseKind(TDatabaseLoginDlg& dialog, TDBType kind) {
  const int index = dialog.cbDBType->findData(static_cast<int>(kind));
  ASSERT_GE(index, 0) << "kind " << int(kind) << " is not offered";
  dialog.cbDBType->setCurrentIndex(index);
}

// Types into the server box as a user does (an editable box) or picks the item (a list).
void TypeServer(TDatabaseLoginDlg& dialog, const std::string& text) {
  if (dialog.cbServer->isEditable()) {
    dialog.cbServer->setEditText(QString::fromStdString(text));
  } else {
    // A text that is not in the list gives index -1, which clears the selection, so tests that
    // depend on the choice check ServerText afterwards.
    dialog.cbServer->setCurrentIndex(dialog.cbServer->findText(QString::fromStdString(text)));
  }
}

// setText does not emit textEdited as real typing does, so DefaultItems is called by hand to let
// the dialog update its buttons.
void TypeUser(TDatabaseLoginDlg& dialog, const QString& text) {
  dialog.UserName->setText(text);
  dialog.DefaultItems(dialog.UserName);
}

// The fallback of -1 stands for a missing key or value, and so differs from a stored 0.
int ReadInteger(const std::string& key, const std::string& name, int fallback = -1) {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name)) return fallback;
  return registry.ReadInteger(name);
}

std::string ReadString(const std::string& key, const std::string& name) {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name)) return "<none>";
  return registry.ReadString(name);
}

// The option "Authentication" for the life of the object; removed again afterwards.
class TAuthenticationOption {
public:
  // The value is in place as soon as the object exists, so it has to be declared before the dialog
  // that reads it.
  explicit TAuthenticationOption(TAuthentication mode) { Set(mode); }
  ~TAuthenticationOption() {
    TRegistry options;
    // Opened without creating the key: if there is no options key, there is nothing to remove. The
    // value is deleted, not set back to an earlier one.
    if (options.OpenKey(kOptionsRegistryKey, false)) options.DeleteValue("Authentication");
  }
  // A copy would delete the value when it ended, while the first object still relied on it.
  TAuthenticationOption(const TAuthenticationOption&) = delete;
  TAuthenticationOption& operator=(const TAuthenticationOption&) = delete;
  // May be called repeatedly, so one object can serve a loop that changes the mode for each row.
  void Set(TAuthentication mode) {
    TRegistry options;
    if (options.OpenKey(kOptionsRegistryKey, true)) options.WriteInteger("Authentication", mode);
  }
};

class LoginDialogTest : public ::testing::Test {
protected:
  // Qt needs its application object before the first widget is made.
  void SetUp() override { testing_support::GuiApplication(); }

  // The dialog is shown because isVisible on a child widget is true only when its window is
  // visible as well. Without a session there are no aliases to offer.
  std::unique_ptr<TDatabaseLoginDlg> MakeDialog(ILoginSession* session = nullptr) {
    auto dialog = std::make_unique<TDatabaseLoginDlg>(session, connection_);
    dialog->InitializeFromDatabase();
    dialog->show();
    return dialog;
  }

  // The dialogs are built on this connection. As a member it outlives the dialogs that tests hold
  // as locals.
  TQvDatabase connection_{nullptr, nullptr, nullptr};
};

// Labels, editability and enabled states are compared for one kind after another in the same
// dialog, so a state left over from the previous kind shows up as a failure.
TEST_F(LoginDialogTest, TheArrangementFollowsTheKind) {
  struct TRow {
    TDBType kind;
    const char* server_label;
    const char* database_label;
    bool server_editable;
    bool database_enabled;
    bool login_enabled;
    bool security;
    bool directory_button;
  } rows[] = {
      {dbtMsSqlServer, "&Server:", "&Database:", true, true, true, true, false},
      {dbtODBC, "Data &Source:", "&Database:", false, true, true, false, false},
      {dbtOracle, "&Server:", "&Users:", true, true, true, true, false},
      {dbtSqlAnywhere, "&Alias:", "&Database:", false, false, true, false, false},
      {dbtSybase, "&Server:", "&Database:", true, true, true, false, false},
      {dbtParadox, "&Directory:", "Database:", true, false, false, false, true},
      {dbtdBase, "&Directory:", "Database:", true, false, false, false, true},
      {dbtMIDASHTTP, "&Server:", "&Alias:", true, true, true, true, false},
      {dbtMIDASDCOM, "&Server:", "&Alias:", true, true, true, true, false},
  };
  auto dialog = MakeDialog();
  for (const TRow& row : rows) {
    SCOPED_TRACE(int(row.kind));
    // Goes through another kind first, so that choosing the row's kind is a real change even when
    // it is already current. MS SQL Server goes by way of Oracle, the others by way of MS SQL
    // Server.
    ChooseKind(*dialog, dbtMsSqlServer == row.kind ? dbtOracle : dbtMsSqlServer);
    ChooseKind(*dialog, row.kind);
    EXPECT_EQ(dialog->lbServer->text().toStdString(), row.server_label);
    EXPECT_EQ(dialog->lbDatabase->text().toStdString(), row.database_label);
    EXPECT_EQ(dialog->cbServer->isEditable(), row.server_editable);
    EXPECT_EQ(dialog->cbDatabase->isEnabled(), row.database_enabled);
    // With a trusted connection the user name box is disabled although the kind does have a login,
    // so a checked trusted button counts as well.
    EXPECT_EQ(dialog->UserName->isEnabled() || dialog->rbTrustedConnection->isChecked(), row.login_enabled);
    EXPECT_EQ(dialog->rbStandardSecurity->isEnabled(), row.security);
    EXPECT_EQ(dialog->bChooseDirectory->isVisible(), row.directory_button);
  }
}

TEST_F(LoginDialogTest, ParadoxClearsTheLoginFieldsAndNeedsOnlyADirectory) {
  auto dialog = MakeDialog();
  ChooseKind(*dialog, dbtMsSqlServer);
  TypeServer(*dialog, "srv-paradox");
  TypeUser(*dialog, "ann");
  // Typed under a kind with a login, so that the change to Paradox has a secret to remove.
  dialog->Password->setText("typed secret");
  ASSERT_TRUE(dialog->ConnectButton->isEnabled());

  ChooseKind(*dialog, dbtParadox);
  EXPECT_TRUE(dialog->UserName->text().isEmpty());
  EXPECT_TRUE(dialog->Password->text().isEmpty());
  EXPECT_FALSE(dialog->UserName->isEnabled());
  EXPECT_FALSE(dialog->Password->isEnabled());
  // The server typed for the previous kind might still be in the box, so it is emptied before the
  // button is checked.
  TypeServer(*dialog, "");
  EXPECT_FALSE(dialog->ConnectButton->isEnabled()) << "no directory yet";
  TypeServer(*dialog, "/srv/firm data");
  EXPECT_TRUE(dialog->ConnectButton->isEnabled()) << "a directory is all Paradox needs";
  EXPECT_EQ(dialog->ServerText(), "/srv/firm data");
  EXPECT_TRUE(dialog->SaveAliasButton->isEnabled());
  EXPECT_FALSE(dialog->LocalizeButton->isEnabled()) << "only a configuration login makes a local copy";

  // Queued before the click, which blocks while the chooser is open.
  AnswerNextModal("Cancel");  // the directory chooser
  dialog->bChooseDirectoryClick();
  EXPECT_EQ(dialog->ServerText(), "/srv/firm data") << "a cancelled choice changes nothing";
}

// The embedded database's directory kinds have no login of their own: under the program's
// own authentication their user name and password are the program's login, enabled and
// needed, directly and through a local alias; in a mode without that check they stay disabled
// and empty, and a directory is all Connect needs.
TEST_F(LoginDialogTest, TheEmbeddedDatabaseKeepsTheProgramsLogin) {
  TFakeLoginSession session;
  // Each alias is entered twice, under its registry key with its settings and in the session's
  // list, which supplies the names to choose from.
  for (const auto& [name, mode] : {std::pair{"firm", authQuorviaDES}, std::pair{"plain", authNetwork}}) {
    TRegistry alias;
    ASSERT_TRUE(alias.OpenKey(LocalAliasListKey() + "\\" + name, true));
    alias.WriteInteger("DBType", dbtParadox);
    alias.WriteInteger("Authentication", mode);
    alias.WriteString("Server", "/srv/firm");
    TLoginAlias entry;
    entry.Name = name;
    entry.Authentication = mode;
    session.aliases.aliases.push_back(entry);
  }
  // The alias rows set the option to the opposite of the alias's own mode. "firm" asks for a login
  // although the option says network, and "plain" does not although the option says otherwise, so
  // the alias's mode is the one that counts.
  struct TRow {
    const char* name;
    TAuthentication option_mode;  // the option "Authentication"
    TDBType kind;
    const char* server;
    bool login;
  } rows[] = {
      {"Paradox under the program's login", authQuorviaDES, dbtParadox, "/srv/firm", true},
      {"dBase under the crypt(3) login", authQuorvia, dbtdBase, "/srv/firm", true},
      {"a local alias whose database is the embedded kind", authNetwork, dbtLocalAlias, "firm", true},
      {"such a local alias under the network login", authQuorviaDES, dbtLocalAlias, "plain", false},
      {"Paradox under the network login", authNetwork, dbtParadox, "/srv/firm", false},
      {"Paradox under the database login", authDatabase, dbtParadox, "/srv/firm", false},
  };
  TAuthenticationOption option(authNetwork);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Set before the dialog is made, so the dialog sees the row's mode from its start.
    option.Set(row.option_mode);
    auto dialog = MakeDialog(&session);
    ChooseKind(*dialog, dbtMsSqlServer);
    ChooseKind(*dialog, row.kind);
    TypeServer(*dialog, row.server);
    // Guards against a name that is missing from the alias list: the box would be empty and the
    // checks below would fail for the wrong reason.
    ASSERT_EQ(dialog->ServerText(), row.server);
    EXPECT_EQ(dialog->UserName->isEnabled(), row.login);
    EXPECT_EQ(dialog->Password->isEnabled(), row.login);
    EXPECT_EQ(dialog->cbRememberPassword->isEnabled(), row.login);
    EXPECT_TRUE(dialog->UserName->text().isEmpty());
    EXPECT_EQ(dialog->ConnectButton->isEnabled(), !row.login) << "a user name is needed only for a login";
    // The remaining steps type a user name, which makes sense only where the box is enabled.
    if (!row.login) continue;
    TypeUser(*dialog, "ann");
    EXPECT_TRUE(dialog->ConnectButton->isEnabled()) << "Connect follows the typed user name";
    // Emptying the box must disable Connect again, so the button follows the text both ways.
    TypeUser(*dialog, "");
    EXPECT_FALSE(dialog->ConnectButton->isEnabled());
  }
}

// The focus on showing is in the first empty box of user name and password; Enter does nothing
// while the dialog is incomplete, and Escape cancels.
TEST_F(LoginDialogTest, TheFocusStartsInTheFirstEmptyLoginBoxAndEscapeCancels) {
  const TAuthenticationOption option(authQuorviaDES);
  TFakeLoginSession session;
  for (const char* name : {"firm", "branch"}) {
    TRegistry alias;
    ASSERT_TRUE(alias.OpenKey(LocalAliasListKey() + "\\" + name, true));
    alias.WriteInteger("DBType", dbtParadox);
    alias.WriteInteger("Authentication", authQuorviaDES);
    alias.WriteString("Server", std::string("/srv/") + name);
    // The entry the alias list makes of that key.
    TLoginAlias entry;
    entry.Name = name;
    entry.Local = true;
    entry.Server = std::string("/srv/") + name;
    entry.AliasKey = LocalAliasListKey() + "\\" + name;
    entry.Kind = dbtParadox;
    entry.Authentication = authQuorviaDES;
    session.aliases.aliases.push_back(entry);
  }
  {
    // Only "branch" gets a user name, so its first empty box is the password. "firm" has neither
    // and starts at the user name.
    TRegistry alias;
    ASSERT_TRUE(alias.OpenKey(LocalAliasListKey() + "\\branch", true));
    alias.WriteString("Username", "ann");  // remembered, without a password
  }
  struct TRow {
    const char* alias;
    const char* focus;
  } rows[] = {{"firm", "UserName"}, {"branch", "Password"}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.alias);
    // The alias is chosen on the connection, before InitializeFromDatabase carries it into the
    // dialog.
    connection_.SetSelectedDatabaseType(dbtLocalAlias);
    connection_.SetLocalAliasName(row.alias);
    TDatabaseLoginDlg dialog(&session, connection_);
    dialog.InitializeFromDatabase();
    dialog.show();
    // Qt gives keyboard focus only within an active window, so the test waits for activation
    // before it asks where the focus is.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_EQ(dialog.ServerText(), row.alias);
    // Fatal on purpose, as the pointer is used right below.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), row.focus);
    // Enter is tried just in the row without a user name. In the other row the name is filled in,
    // so Enter could start a login.
    if (std::string(row.focus) == "UserName") {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      EXPECT_TRUE(dialog.isVisible()) << "Enter does nothing without a user name";
      EXPECT_EQ(connection_.Username(), "") << "no login was tried";
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
}

// A "#" in the typed server splits it: the part before is the server and the part after is the
// alias. "apps.example.test#Sales" gives "apps.example.test" and "Sales"; without a "#" the alias
// is "Default".
TEST_F(LoginDialogTest, TheHttpServerTextCarriesTheMiddleTierAlias) {
  struct {
    TDBType kind;
    const char* typed;
    const char* server;
    const char* database;
  } cases[] = {
      {dbtMIDASHTTP, "apps.example.test#Sales", "apps.example.test", "Sales"},
      {dbtMIDASHTTP, "apps.example.test", "apps.example.test", "Default"},
      {dbtMIDASHTTPS, "secure.example.test#Billing", "secure.example.test", "Billing"},
  };
  auto dialog = MakeDialog();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ChooseKind(*dialog, c.kind);
    TypeServer(*dialog, c.typed);
    // Emptied so that the alias can only come from the server text or from the default, not from a
    // value in the database box.
    dialog->cbDatabase->setEditText("");
    EXPECT_EQ(dialog->ServerText(), c.server);
    EXPECT_EQ(dialog->DatabaseText(), c.database);
    EXPECT_TRUE(dialog->btProxy->isVisible()) << "the proxy settings are reachable for HTTP";
  }
  ChooseKind(*dialog, dbtMsSqlServer);
  EXPECT_FALSE(dialog->btProxy->isVisible());
  ChooseKind(*dialog, dbtMIDASHTTP);
  TypeServer(*dialog, "apps.example.test");
  dialog->SimpleMode();  // no local alias: stays expert
  EXPECT_TRUE(dialog->btProxy->isVisible());
}

TEST_F(LoginDialogTest, TheProxyDialogShowsAndTakesTheConnectionsValues) {
  connection_.SetProxy("proxy.example.test:3128");
  connection_.SetProxyUser("pat");
  connection_.SetProxyPassword("old");
  // The function runs inside the open dialog, before OKButton is pressed, so what it types is what
  // the dialog takes over.
  AnswerNextModal(TModalAnswer{"OKButton", [](QWidget* widget) {
                                 auto* dialog = dynamic_cast<TProxySettingsDlg*>(widget);
                                 // ASSERT leaves only this function. It protects the uses of the
                                 // pointer below if another kind of dialog came up.
                                 ASSERT_NE(dialog, nullptr);
                                 EXPECT_EQ(dialog->proxyURL->text(), "proxy.example.test:3128");
                                 EXPECT_EQ(dialog->Password->echoMode(), QLineEdit::Password);
                                 dialog->Username->setText("quinn");
                                 dialog->Password->setText("n3w-proxy");
                               }});
  EXPECT_TRUE(EditProxySettings(connection_));
  EXPECT_EQ(connection_.ProxyUser(), "quinn");
  EXPECT_EQ(connection_.ProxyPassword(), "n3w-proxy");
  const std::string stored = ReadString("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options", "Proxy Password");
  EXPECT_NE(stored, "n3w-proxy") << "the proxy password is stored enciphered";
  // Deciphered with the new user name: changing the user means that the password has to be
  // enciphered again under that name.
  EXPECT_EQ(DecryptProxyPassword("quinn", stored), "n3w-proxy");

  // The second run is cancelled, so the connection has to keep what the first run gave it.
  AnswerNextModal("CancelButton");
  EXPECT_FALSE(EditProxySettings(connection_));
  EXPECT_EQ(connection_.ProxyUser(), "quinn");
}

TEST_F(LoginDialogTest, SaveAliasAsksAgainForATakenNameUntilReplaced) {
  TFakeLoginSession session;
  TLoginAlias taken;
  taken.Name = "firm";
  // The name counts as taken because it is in the session's list. The registry has no such alias
  // yet, which is why the check after the cancelled prompt can expect nothing there.
  session.aliases.aliases.push_back(taken);
  auto dialog = MakeDialog(&session);
  ChooseKind(*dialog, dbtMsSqlServer);
  TypeServer(*dialog, "srv-alias");
  dialog->cbDatabase->setEditText("lawdb");
  TypeUser(*dialog, "ann");
  dialog->cbRememberPassword->setChecked(false);

  // Stands in for the text prompts and message boxes: it hands out the queued texts and answers
  // and records what was asked.
  TScriptedBoxes boxes;
  // A cancelled prompt changes nothing.
  boxes.typed = {std::nullopt};
  dialog->SaveAliasButtonClick();
  EXPECT_EQ(ReadInteger(LocalAliasListKey(), "firm"), -1);
  EXPECT_EQ(dialog->ChosenKind(), dbtMsSqlServer);

  // Taken: No asks again; a name that would reach another key is refused; Yes replaces.
  boxes.prompts.clear();
  // The first "firm" is taken and answered with No, the second name is refused, and the last
  // "firm" is answered with Yes. That makes three prompts.
  boxes.typed = {"firm", "bad\\name", "firm"};
  boxes.answers = {mrNo, mrYes};
  dialog->SaveAliasButtonClick();
  ASSERT_EQ(boxes.prompts.size(), 3u);
  EXPECT_EQ(boxes.prompts[0], "Please enter a name for the new local alias:");
  // Two boxes for three names: the refused name leads straight back to the prompt, without a
  // question about replacing.
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "This local alias name is already taken, would you like to replace it?");
  EXPECT_EQ(boxes.shown[0].buttons, mbYesNo);

  const std::string key = LocalAliasListKey() + "\\firm";
  // The alias shows up in two places: as a value named after it in the list key, holding 0, and as
  // a subkey with its settings.
  EXPECT_EQ(ReadInteger(LocalAliasListKey(), "firm"), 0);
  EXPECT_EQ(ReadInteger(key, "DBType"), dbtMsSqlServer);
  EXPECT_EQ(ReadString(key, "Server"), "srv-alias");
  EXPECT_EQ(ReadString(key, "Database"), "lawdb");
  EXPECT_EQ(ReadString(key, "Username"), "ann");
  EXPECT_EQ(ReadInteger(key, "TrustedConnection"), 0);
  EXPECT_EQ(ReadString(key, "Password"), "<none>") << "not asked to remember it";
  // A backslash separates registry levels, so this name would have created a key below another
  // one.
  EXPECT_FALSE(TRegistry().KeyExists(LocalAliasListKey() + "\\bad\\name"));
  EXPECT_EQ(session.aliases.added, std::vector<std::string>{"firm"});
  // After saving, the dialog changes over to the new alias, so that Connect would use it.
  EXPECT_EQ(dialog->ChosenKind(), dbtLocalAlias);
  EXPECT_EQ(dialog->ServerText(), "firm");
}

TEST_F(LoginDialogTest, CtrlDoubleClickTogglesTheLayoutsAndSimpleNeedsALocalAlias) {
  // Sends the event straight to the banner, with the modifiers given in the event itself, so no
  // real keyboard or mouse state is involved. sendEvent returns after the handler has run.
  const auto double_click = [](QWidget* banner, Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), banner->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
    QApplication::sendEvent(banner, &event);
  };
  {
    // Lives in its own block so that this dialog, made without a session, is gone before the one
    // with aliases is opened.
    auto dialog = MakeDialog();
    ChooseKind(*dialog, dbtMsSqlServer);
    double_click(dialog->qvExpertImage, Qt::ControlModifier);
    EXPECT_TRUE(dialog->IsExpertLayout()) << "no local alias: the simple layout falls back";
    EXPECT_EQ(dialog->ChosenKind(), dbtMsSqlServer) << "the previous kind comes back";
  }
  TFakeLoginSession session;
  // Two aliases are needed here, because the box checked further down is there to choose between
  // them.
  for (const char* name : {"firm", "branch"}) {
    TLoginAlias alias;
    alias.Name = name;
    session.aliases.aliases.push_back(alias);
  }
  // The same connection, but now with a session that lists aliases, so the simple layout has
  // something to show.
  auto dialog = MakeDialog(&session);
  ChooseKind(*dialog, dbtMsSqlServer);
  double_click(dialog->qvExpertImage, Qt::NoModifier);
  EXPECT_TRUE(dialog->IsExpertLayout()) << "a double-click without Ctrl keeps the layout";
  double_click(dialog->qvExpertImage, Qt::ControlModifier);
  EXPECT_FALSE(dialog->IsExpertLayout());
  EXPECT_EQ(dialog->ChosenKind(), dbtLocalAlias);
  EXPECT_TRUE(dialog->cbServer->isVisible()) << "two aliases: the alias box shows";
  // Kind and database are fixed by the alias, so the simple layout hides their boxes.
  EXPECT_FALSE(dialog->cbDBType->isVisible());
  EXPECT_FALSE(dialog->cbDatabase->isVisible());
  double_click(dialog->qvSimpleImage, Qt::ControlModifier);
  EXPECT_TRUE(dialog->IsExpertLayout());
  EXPECT_TRUE(dialog->cbDBType->isVisible());
}

// The counters are values named after what they count: the server's name under the kind's key, the
// database's name under the server's Databases key.
TEST_F(LoginDialogTest, SavingTheSettingsCountsUsesOfTypedServersAndDatabases) {
  auto dialog = MakeDialog();
  ChooseKind(*dialog, dbtMsSqlServer);
  TypeServer(*dialog, "srv-count");
  dialog->cbDatabase->setEditText("lawdb");
  TypeUser(*dialog, "ann");
  const std::string type_key = TypeKey("MS SQL Server");
  const std::string server_key = ServerKey("MS SQL Server", "srv-count");
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(server_key + "\\Databases", true));
    registry.WriteString("lawdb", "not a number");  // an unreadable counter starts again
  }
  // Two saves in a row must give 2 and not 1, which tells counting from merely marking a server as
  // used.
  dialog->SaveLoginSettings(true);
  dialog->SaveLoginSettings(true);
  EXPECT_EQ(ReadInteger(type_key, "srv-count"), 2);
  EXPECT_EQ(ReadString(type_key, "DefaultServer"), "srv-count");
  EXPECT_EQ(ReadString(server_key, "DefaultDatabase"), "lawdb");
  // The unreadable text counted as zero, so the two saves bring it to 2.
  EXPECT_EQ(ReadInteger(server_key + "\\Databases", "lawdb"), 2);
  const std::string options = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options";
  EXPECT_EQ(ReadInteger(options, "DefaultDBType"), dbtMsSqlServer);
  EXPECT_EQ(ReadInteger(options, "LoginExpertMode"), 1);
  EXPECT_NE(dialog->cbServer->findText("srv-count"), -1) << "the typed server joins its list";

  // Without the options only the database counts (Shift + double-click on the banner).
  dialog->SaveLoginSettings(false);
  EXPECT_EQ(ReadInteger(type_key, "srv-count"), 2);
  // Three saves have counted the database but only two have counted the server, as the last one
  // left the options out.
  EXPECT_EQ(ReadInteger(server_key + "\\Databases", "lawdb"), 3);

  // A new dialog lists the counted server and selects the default.
  auto again = MakeDialog();
  // Leaving the kind and coming back makes the dialog fill the lists and select the defaults anew.
  ChooseKind(*again, dbtOracle);
  ChooseKind(*again, dbtMsSqlServer);
  EXPECT_EQ(again->ServerText(), "srv-count");
  EXPECT_EQ(again->DatabaseText(), "lawdb");
}

// A scratch odbc.ini with two sources takes the place of the user's own file, by way of the
// ODBCINI variable that unixODBC reads.
TEST_F(LoginDialogTest, OdbcDataSourcesComeFromUnixOdbcAndAreNotCounted) {
  testing_support::TScratchFolder folder;
  const std::string ini = folder.Path() + "/odbc.ini";
  std::ofstream(ini) << "[QvFirmDsn]\nDriver=SQLite3\nDatabase=/tmp/none.db\n\n"
                     << "[QvAnywhereDsn]\nDriver=Adaptive Server Anywhere 6.0\n";
  ::setenv("ODBCINI", ini.c_str(), 1);
  // Made after the variable is set, so that the list of sources comes from the scratch file.
  auto dialog = MakeDialog();
  ChooseKind(*dialog, dbtODBC);
  EXPECT_NE(dialog->cbServer->findText("QvFirmDsn"), -1);
  EXPECT_NE(dialog->cbServer->findText("QvAnywhereDsn"), -1);
  ChooseKind(*dialog, dbtSqlAnywhere);
  // The filter goes by the Driver line of each source, not by its name: SQLite3 is left out and
  // the Anywhere driver stays.
  EXPECT_EQ(dialog->cbServer->findText("QvFirmDsn"), -1) << "kind 7 lists only the Anywhere drivers";
  EXPECT_NE(dialog->cbServer->findText("QvAnywhereDsn"), -1);

  ChooseKind(*dialog, dbtODBC);
  // The box is a plain list for this kind, so TypeServer picks the item instead of typing.
  TypeServer(*dialog, "QvFirmDsn");
  dialog->SaveLoginSettings(true);
  EXPECT_EQ(ReadString(TypeKey("ODBC Data Source"), "DefaultServer"), "QvFirmDsn");
  EXPECT_EQ(ReadInteger(TypeKey("ODBC Data Source"), "QvFirmDsn"), -1) << "data sources are not counted";
  ::unsetenv("ODBCINI");
}

// The alias name contains markup on purpose. It must appear in the text exactly as given, tags
// included.
TEST(ServerConfirmation, TheBoxNamesTheServerAndAnswersYesOrNo) {
  TLoginAlias alias;
  alias.Name = "<b>firm</b>";
  alias.Source = "qvi://links.example.test/firm";
  alias.Server = "db.example.test";
  alias.Database = "lawdb";
  const std::string text = ServerConfirmationText(alias);
  for (const char* part : {"db.example.test", "lawdb", "qvi://links.example.test/firm", "<b>firm</b>"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;

  TScriptedBoxes boxes;
  TServerConfirmationBox box;
  // One answer for each of the two calls below, in that order.
  boxes.answers = {mrYes, mrNo};
  EXPECT_TRUE(box.ConfirmServer(alias));
  EXPECT_FALSE(box.ConfirmServer(alias));
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].type, mtConfirmation);
  EXPECT_EQ(boxes.shown[0].buttons, mbYesNo);
}

// Logins through the dialog to the demo database (a directory connection on SQLite).
class LoginThroughDialogTest : public DemoDatabaseTest {
protected:
  void SetUp() override {
    DemoDatabaseTest::SetUp();
    // A skip or fatal failure in the base SetUp returns here like any other call, so it has to be
    // asked for. Without the demo database there is no point in going on.
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::GuiApplication();
    // The dialogs in use before are remembered, to be put back by TearDown.
    before_ = SetLoginDialogs(&dialogs_);
  }
  void TearDown() override {
    // dialogs_ is a member and ends with the fixture, so the installed pointer must be withdrawn
    // first.
    SetLoginDialogs(before_);
    DemoDatabaseTest::TearDown();
  }

  // Answers the next login dialog: Paradox on the test's folder, then Connect (or Cancel).
  void AnswerWithTheDemoFolder(bool connect, std::function<void(TDatabaseLoginDlg&)> look = {}) {
    const std::string folder = folder_.Path();
    // Captures by copy, since the dialog opens after this function has returned and its locals are
    // gone. The look callback runs first, while the dialog is still as it was opened.
    AnswerNextModal(TModalAnswer{connect ? "ConnectButton" : "CancelButton", [=](QWidget* widget) {
                                   auto* dialog = dynamic_cast<TDatabaseLoginDlg*>(widget);
                                   ASSERT_NE(dialog, nullptr);
                                   if (look) look(*dialog);
                                   ChooseKind(*dialog, dbtParadox);
                                   TypeServer(*dialog, folder);
                                 }});
  }

  testing_support::TServerTimeOverride clock_{46000.5};
  TLoginDialogs dialogs_;
  ILoginDialogs* before_ = nullptr;
  TFakeLoginSession session_;
  TQvDatabase connection_{nullptr, nullptr, nullptr};
};

TEST_F(LoginThroughDialogTest, ConnectLogsInAndCancelLeavesTheConnectionClosed) {
  if (!OnSqlite()) GTEST_SKIP() << "the directory connection is the SQLite backend's";
  // The cancelled dialog is filled in just like the accepted one, so the button alone makes the
  // difference.
  AnswerWithTheDemoFolder(false);
  EXPECT_EQ(dialogs_.RunLoginDialog(connection_, &session_, false, false), nullptr);
  EXPECT_FALSE(connection_.Connected());

  AnswerWithTheDemoFolder(true);
  // Success is reported by returning the connection that was passed in, a cancelled login by null.
  EXPECT_EQ(dialogs_.RunLoginDialog(connection_, &session_, false, false), &connection_);
  EXPECT_TRUE(connection_.Connected()) << connection_.LastLoginError();
  EXPECT_TRUE(connection_.Authenticated());
  EXPECT_EQ(session_.initialized, 0) << "not the configuration database";
}

// Under the program's own login a wrong password is refused with the login's text; the dialog
// stays open with the password box emptied and focused, and Enter with the right one logs in.
TEST_F(LoginThroughDialogTest, ARefusedPasswordIsTypedAgainInTheOpenDialog) {
  if (!OnSqlite()) GTEST_SKIP() << "the directory connection is the SQLite backend's";
  const TAuthenticationOption option(authQuorviaDES);
  // Run as an ordinary window and driven by key presses, not by a queued answer, because the same
  // dialog has to be looked at between two attempts.
  TDatabaseLoginDlg dialog(&session_, connection_);
  dialog.InitializeFromDatabase();
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  ChooseKind(dialog, dbtParadox);
  TypeServer(dialog, folder_.Path());
  dialog.UserName->setFocus();
  QTest::keyClicks(dialog.UserName, "MHarlow");
  QTest::keyClick(dialog.UserName, Qt::Key_Tab);
  // Tab has to land on the password box, or the keys below would go elsewhere.
  ASSERT_EQ(QApplication::focusWidget(), dialog.Password);
  QTest::keyClicks(dialog.Password, "not-it");
  QTest::keyClick(dialog.Password, Qt::Key_Return);
  // The refusal reaches the user through the session, which records the text, so no message box
  // has to be answered.
  EXPECT_EQ(session_.shown, std::vector<std::string>{"Invalid login credentials. Unable to log in. (19)"});
  EXPECT_FALSE(connection_.Connected());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.Password->text().isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), dialog.Password);
  EXPECT_EQ(dialog.UserName->text(), "MHarlow") << "the user name stays";

  // Typed into whatever has the focus, without a click, as a user would after the refusal.
  QTest::keyClicks(QApplication::focusWidget(), "Brief$Case7");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(connection_.Connected()) << connection_.LastLoginError();
  EXPECT_TRUE(connection_.Authenticated());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(LoginThroughDialogTest, TheConfigurationLoginShowsThePendingDialogAndStartsTheConfiguration) {
  if (!OnSqlite()) GTEST_SKIP() << "the directory connection is the SQLite backend's";
  // Makes this connection the configuration database. The previous test logs in without it and
  // sees no initialization.
  session_.configuration_database = &connection_;
  bool pending_while_shown = false, make_local_offered = false;
  // These two can only be observed while the dialog is open, so they are noted from inside it.
  // Capturing by reference works because the dialog opens and closes within the call below, while
  // the locals still exist.
  AnswerWithTheDemoFolder(true, [&](TDatabaseLoginDlg& dialog) {
    pending_while_shown = session_.pending_dialog == &dialog;
    make_local_offered = dialog.ConfigurationLogin();
  });
  TQvDatabase* result = LoginConfigurationDatabase(connection_, &session_, {}, {}, {}, true);
  EXPECT_EQ(result, &connection_);
  EXPECT_TRUE(pending_while_shown);
  EXPECT_TRUE(make_local_offered);
  EXPECT_EQ(session_.pending_dialog, nullptr) << "cleared when the dialog ends";
  EXPECT_EQ(session_.initialized, 1);
  EXPECT_EQ(ReadString(TypeKey("Paradox"), "DefaultServer"), folder_.Path()) << "the dialog saved its settings";

  // Not interactive: no dialog.
  TQvDatabase other(nullptr, nullptr, nullptr);
  // The session now points to the other connection, so the null result is due to the call not
  // being interactive.
  session_.configuration_database = &other;
  // No answer is queued for this call, as no dialog may open.
  EXPECT_EQ(LoginConfigurationDatabase(other, &session_, {}, {}, {}, false), nullptr);
}

TEST_F(LoginThroughDialogTest, MakeLocalProposesAFolderRemovesItWhenCancelledAndLogsInWithTheChosenOne) {
  if (!OnSqlite()) GTEST_SKIP() << "the directory connection is the SQLite backend's";
  namespace fs = std::filesystem;
  session_.configuration_database = &connection_;
  TDatabaseLoginDlg dialog(&session_, connection_);
  // Set before initialization: Make Local is meant for a configuration login alone.
  dialog.SetConfigurationLogin(true);
  dialog.InitializeFromDatabase();
  dialog.show();
  ChooseKind(dialog, dbtParadox);
  TypeServer(dialog, folder_.Path());
  ASSERT_TRUE(dialog.LocalizeButton->isEnabled());
  ASSERT_EQ(dialog.LocalizeButton->text(), "Make Local");

  const fs::path data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
  std::string server_part = folder_.Path();
  // Slashes become blanks, so the whole path turns into a single folder name: "/tmp/abc" becomes "
  // tmp abc", with a leading blank.
  std::replace(server_part.begin(), server_part.end(), '/', ' ');
  const fs::path proposed = data / "LocalConfig" / "Paradox" / server_part;
  // Nothing may be there beforehand, or the check that the proposal's folders are removed would
  // prove nothing.
  ASSERT_FALSE(fs::exists(data / "LocalConfig"));

  std::string started_at;
  // The starting folder is read while the chooser is open. It is compared later, outside the
  // callback.
  AnswerNextModal(TModalAnswer{"Cancel", [&](QWidget* chooser) {
                                 started_at =
                                     static_cast<QFileDialog*>(chooser)->directory().absolutePath().toStdString();
                               }});
  dialog.LocalizeButtonClick();
  EXPECT_EQ(started_at, proposed.string());
  // The whole branch from LocalConfig down must go, not just the innermost folder.
  EXPECT_FALSE(fs::exists(data / "LocalConfig")) << "the folders made for the proposal go again";
  EXPECT_FALSE(connection_.Connected());
  EXPECT_EQ(session_.local_cache_writes, 0);

  // Accepts the proposal as it stands, so the folder used must equal the one proposed at the
  // cancelled attempt.
  AnswerNextModal("Choose");
  dialog.LocalizeButtonClick();
  EXPECT_TRUE(connection_.Connected()) << connection_.LastLoginError();
  EXPECT_EQ(session_.initialized, 1);
  // The cache is written once in the whole test: the cancelled attempt had left this counter at
  // zero.
  EXPECT_EQ(session_.local_cache_writes, 1);
  EXPECT_EQ(connection_.LocalConfigPath(), proposed.string());
  EXPECT_TRUE(connection_.UseLocalConfig());
  EXPECT_TRUE(fs::is_directory(proposed));
  // The folder keeps this user's cached configuration and scripts: no one else may look in.
  for (fs::path folder = proposed; folder != data; folder = folder.parent_path())
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  // The choice is kept under the server's key, as a flag and a path, and so belongs to this server
  // and not to the program as a whole.
  const std::string key = ServerKey("Paradox", folder_.Path());
  EXPECT_EQ(ReadInteger(key, "Use Local Config"), 1);
  EXPECT_EQ(ReadString(key, "Local Config"), proposed.string());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace qv
