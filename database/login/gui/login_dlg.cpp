/*
 * Lets the user pick a connection kind, server, database and credentials, logs in with them and
 * stores the choices in the registry. Changes of the kind, server, database, security choice, user
 * name and password go to DefaultItems, which refills the dependent boxes in the order kind,
 * server, database, copies the choice into the TQvDatabase and loads its stored settings back into
 * the fields. updating_ keeps signals caused by the dialog's own changes from re-entering that
 * path. After a login database_ may point to another connection, so it has to be read again then.
 * A second small dialog edits the proxy settings.
 */
#include "database/login/gui/login_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "database/aliases/alias_registry.h"
#include "database/connection/configuration_session.h"
#include "database/connection/option_value.h"
#include "database/connection/qv_database.h"
#include "database/login/connection_settings.h"
#include "database/login/login_aliases.h"
#include "database/login/login_context.h"
#include "database/login/login_errors.h"
#include "database/login/login_options.h"
#include "database/login/stored_credentials.h"
#include "foundation/login_name.h"
#include "foundation/modal_message.h"
#include "foundation/modal_prompt.h"
#include "foundation/program_errors.h"
#include "foundation/pw_crypt.h"
#include "foundation/trace_service.h"
#include "platform/com/dispatch.h"
#include "platform/dbengine/odbc_driver.h"
#include "platform/dbengine/session.h"
#include "platform/registry/registry.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

namespace fs = std::filesystem;

// Item data of the server box: the item is not counted in the use counters.
constexpr int kNotCountedRole = Qt::UserRole + 1;

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The display name of any kind with one (the kinds the dialog does not offer included).
std::string KindName(TDBType kind) {
  // A kind without facts or without a name gives an empty string; SaveLoginSettings writes no type
  // or server key for such a kind.
  const TConnectionKindFacts* facts = ConnectionKindFacts(kind);
  return facts && facts->Name ? facts->Name : "";
}

// The range tests here and in HasSecurityChoice rest on the order of the enumerators: a kind
// inserted between dbtDCOM and dbtMIDASHTTPS becomes a middle-tier kind without further change.
bool IsMiddleTierKind(TDBType kind) { return kind >= dbtDCOM && kind <= dbtMIDASHTTPS; }
bool HasSecurityChoice(TDBType kind) {
  return kind == dbtMsSqlServer || kind == dbtOracle || (kind >= dbtMIDASHTTP && kind <= dbtMIDASHTTPS);
}
bool IsDirectoryKind(TDBType kind) { return kind == dbtParadox || kind == dbtdBase; }
// Whether the user name and password of `kind` are a login at all. A directory kind opens a
// database file of the embedded engine, which has no login of its own: its user name and
// password are the program's login when `mode` checks the user's Personnel row, and are of no
// use in any other mode.
bool HasLoginFields(TDBType kind, TAuthentication mode) {
  return !IsDirectoryKind(kind) || mode == authQuorvia || mode == authQuorviaDES;
}
// A refused login's text begins so (the database's and the middle tier's refusals alike).
constexpr std::string_view kRefusedLoginText = "Invalid login credentials.";
bool IsProxyKind(TDBType kind) { return kind == dbtHTTP || kind == dbtMIDASHTTP || kind == dbtMIDASHTTPS; }

// The kind of an engine alias's driver; kind 2 for any other driver.
TDBType KindOfDriver(const std::string& driver) {
  // Names are compared without regard to case, and the first match wins. "mssql" gives
  // dbtMsSqlServer; an empty driver name matches no entry and gives dbtBDEAlias, which is what
  // EffectiveKind gets when the driver could not be read.
  static const std::pair<const char*, TDBType> kDrivers[] = {
      {"MSSQL", dbtMsSqlServer},
      {"ORACLE", dbtOracle},
      {"ODBC", dbtODBC},
      {"SYBASE", dbtSybase},
      {"IBM DB2 ODBC DRIVER", dbtODBC},
      {"Sybase Sql Anywhere 5.0", dbtSqlAnywhere},
      {"Adaptive Server Anywhere 6.0", dbtSqlAnywhere},
  };
  for (const auto& [name, kind] : kDrivers)
    if (SameText(driver, name)) return kind;
  return dbtBDEAlias;
}

// Every value name of `key` (none when it does not open).
std::vector<std::string> ValueNames(const std::string& key) {
  std::vector<std::string> names;
  IgnoreFailure("a key that cannot be read lists nothing", [&] {
    TRegistry registry;
    if (registry.OpenKeyReadOnly(key)) names = registry.GetValueNames();
  });
  return names;
}

std::vector<std::string> KeyNames(const std::string& key) {
  std::vector<std::string> names;
  IgnoreFailure("a key that cannot be read lists nothing", [&] {
    TRegistry registry;
    if (registry.OpenKeyReadOnly(key)) names = registry.GetKeyNames();
  });
  return names;
}

std::string ReadText(const std::string& key, const std::string& name) {
  std::string value;
  IgnoreFailure("a value that cannot be read is empty", [&] {
    TRegistry registry;
    if (registry.OpenKeyReadOnly(key) && registry.ValueExists(name)) value = registry.ReadString(name);
  });
  return value;
}

// Used for the "Hidden" flag of a server, so a flag that is missing or unreadable leaves the
// server in the list.
bool ReadFlag(const std::string& key, const std::string& name) {
  bool value = false;
  IgnoreFailure("a value that cannot be read is false", [&] {
    TRegistry registry;
    if (registry.OpenKeyReadOnly(key) && registry.ValueExists(name)) value = registry.ReadBool(name);
  });
  return value;
}

// Adds 1 to the integer value `name` of the open key (from 0 when absent or unreadable).
void CountUse(TRegistry& registry, const std::string& name) {
  // A stored 4 becomes 5. A value of another type than integer is not read, so it is replaced by
  // 1. The two steps fail separately: an unreadable counter is still written anew.
  int count = 0;
  IgnoreFailure("a counter that cannot be read starts again", [&] {
    if (registry.ValueExists(name) && registry.GetDataType(name) == rdInteger) count = registry.ReadInteger(name);
  });
  IgnoreFailure("a counter that cannot be written is left as it is", [&] { registry.WriteInteger(name, count + 1); });
}

// The text of a combo box: the selected item of a drop-down list, else what is typed.
std::string BoxText(const QComboBox* box) {
  // A drop-down list without a selection gives an empty text. An editable box gives its edit text
  // even when that is no item of the list, so a newly typed server or database is used like a
  // listed one.
  if (!box->isEditable()) return box->currentIndex() >= 0 ? S(box->currentText()) : std::string();
  return S(box->currentText());
}

// The proposed folder name of a local configuration: the characters a file name cannot hold
// become blanks.
std::string FolderPart(std::string text) {
  // Both slashes are replaced too, so one server or database name stays one folder level:
  // "C:/data" becomes "C  data", with a blank for the colon and one for the slash.
  for (char& c : text)
    if (std::string_view("*/:<>?\\|").find(c) != std::string_view::npos) c = ' ';
  return text;
}

std::string ApplicationDataFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
  return S(folder);
}

// The folders of `path` that do not exist yet, outermost first.
std::vector<fs::path> MissingFolders(const fs::path& path) {
  // Walks from the full path up to the first folder that exists and puts each step in front. With
  // "/a" existing, "/a/b/c" gives "/a/b" and "/a/b/c". The test against the parent ends the walk
  // at a root, which is its own parent and would otherwise repeat for ever when it does not exist.
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path p = path; !p.empty() && !fs::exists(p, error); p = p.parent_path()) {
    missing.insert(missing.begin(), p);
    if (p == p.parent_path()) break;
  }
  return missing;
}

void RemoveFolders(const std::vector<fs::path>& made) {
  std::error_code error;
  // Runs from the innermost folder outwards, since a parent can go only after its children. The
  // overload with the error code does not throw, so a folder that holds something is left and the
  // loop goes on.
  for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, error);  // only when empty
}

QLabel* PlainLabel(const QString& text, QWidget* parent, const char* name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// --- TDatabaseLoginDlg ----------------------------------------------------------------------

TDatabaseLoginDlg::TDatabaseLoginDlg(ILoginSession* session, TQvDatabase& database, QWidget* parent)
    : QDialog(parent), session_(session), database_(&database) {
  setObjectName("DatabaseLoginDlg");
  setWindowTitle("Login");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  qvExpertImage = PlainLabel("Quorvia", this, "qvExpertImage");
  qvExpertImage->setAlignment(Qt::AlignCenter);
  qvExpertImage->setGeometry(0, 0, 425, 60);
  qvSimpleImage = PlainLabel("Quorvia", this, "qvSimpleImage");
  qvSimpleImage->setAlignment(Qt::AlignCenter);
  qvSimpleImage->setGeometry(0, 0, 370, 60);
  qvSimpleImage->hide();
  // A QLabel has no double-click signal, so the hidden gestures on the two images come in through
  // eventFilter.
  qvExpertImage->installEventFilter(this);
  qvSimpleImage->installEventFilter(this);

  lbDBType = PlainLabel("D&B Type:", this, "lbDBType");
  lbDBType->setTextFormat(Qt::PlainText);
  cbDBType = new QComboBox(this);
  cbDBType->setObjectName("cbDBType");
  cbDBType->setToolTip("Select a database in which to login");
  lbDBType->setBuddy(cbDBType);

  lbServer = PlainLabel("&Server:", this, "lbServer");
  cbServer = new QComboBox(this);
  cbServer->setObjectName("cbServer");
  cbServer->setToolTip("Select a database in which to login");
  // Pressing Enter must not add the typed text to the list by itself; SaveLoginSettings does that
  // when the settings are stored. The database box is set up in the same way.
  cbServer->setInsertPolicy(QComboBox::NoInsert);
  lbServer->setBuddy(cbServer);
  bChooseDirectory = new QToolButton(this);
  bChooseDirectory->setObjectName("bChooseDirectory");
  bChooseDirectory->setText("...");

  lbDatabase = PlainLabel("&Database:", this, "lbDatabase");
  cbDatabase = new QComboBox(this);
  cbDatabase->setObjectName("cbDatabase");
  cbDatabase->setToolTip("Select a database in which to login");
  cbDatabase->setInsertPolicy(QComboBox::NoInsert);
  lbDatabase->setBuddy(cbDatabase);

  btProxy = new QPushButton("Proxy Server Settings", this);
  btProxy->setObjectName("btProxy");

  gbLogin = new QGroupBox("&Login Information", this);
  gbLogin->setObjectName("gbLogin");
  rbTrustedConnection = new QRadioButton("Use &Trusted Connection", gbLogin);
  rbTrustedConnection->setObjectName("rbTrustedConnection");
  rbTrustedConnection->setToolTip("Utilize trusted connections for logon");
  // Qt does not let the checked button of an auto-exclusive group be unchecked, but DefaultItems
  // clears both buttons when the kind changes. Exclusivity is therefore kept by hand: code that
  // checks one button must uncheck the other.
  rbTrustedConnection->setAutoExclusive(false);
  rbStandardSecurity = new QRadioButton("Use Standard S&ecurity", gbLogin);
  rbStandardSecurity->setObjectName("rbStandardSecurity");
  rbStandardSecurity->setToolTip("Utilize the standard login/password securty");
  rbStandardSecurity->setAutoExclusive(false);
  lbUserName = PlainLabel("User &Name:", gbLogin, "lbUserName");
  UserName = new QLineEdit(gbLogin);
  UserName->setObjectName("UserName");
  UserName->setToolTip("Enter your user name into the database");
  lbUserName->setBuddy(UserName);
  lbPassword = PlainLabel("&Password:", gbLogin, "lbPassword");
  Password = new QLineEdit(gbLogin);
  Password->setObjectName("Password");
  Password->setEchoMode(QLineEdit::Password);
  Password->setToolTip("Enter your password for the database");
  lbPassword->setBuddy(Password);
  cbRememberPassword = new QCheckBox("&Remember Password", gbLogin);
  cbRememberPassword->setObjectName("cbRememberPassword");
  cbRememberPassword->setToolTip("Check this if you want your login credentials saved");
  cbUseLocalConfig = new QCheckBox("Use Local Config", gbLogin);
  cbUseLocalConfig->setObjectName("cbUseLocalConfig");
  cbUseLocalConfig->setToolTip("Check this if you want your login credentials saved");

  cbAutoStart = new QCheckBox("&Auto Start", this);
  cbAutoStart->setObjectName("cbAutoStart");
  cbAutoStart->setToolTip("Check this if you want this database to always be your inital onfiguration database");

  ConnectButton = new QPushButton("Connect", this);
  ConnectButton->setObjectName("ConnectButton");
  ConnectButton->setDefault(true);
  ConnectButton->setToolTip("Connect to the selected database in the fashion chosen");
  LocalizeButton = new QPushButton("Make Local", this);
  LocalizeButton->setObjectName("LocalizeButton");
  LocalizeButton->setToolTip("Create a local configuration with the database specified");
  SaveAliasButton = new QPushButton("Save Alias", this);
  SaveAliasButton->setObjectName("SaveAliasButton");
  SaveAliasButton->setToolTip("Create a local configuration with the database specified");
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setToolTip("Don't connect to the database at this time");
  HelpButton = new QPushButton("Help", this);
  HelpButton->setObjectName("HelpButton");

  // Makes a handler that passes the control along, because DefaultItems decides by the sender what
  // has to be refreshed.
  const auto changed = [this](QObject* sender) { return [this, sender] { DefaultItems(sender); }; };
  // The signals of the three boxes also fire when code changes them, which is why such changes are
  // made with updating_ set. The clicked and textEdited signals below come only from the user, so
  // setText on the user name or password starts nothing.
  connect(cbDBType, &QComboBox::currentIndexChanged, this, changed(cbDBType));
  connect(cbServer, &QComboBox::currentTextChanged, this, changed(cbServer));
  connect(cbDatabase, &QComboBox::currentTextChanged, this, changed(cbDatabase));
  connect(rbTrustedConnection, &QRadioButton::clicked, this, changed(rbTrustedConnection));
  connect(rbStandardSecurity, &QRadioButton::clicked, this, changed(rbStandardSecurity));
  connect(UserName, &QLineEdit::textEdited, this, changed(UserName));
  connect(Password, &QLineEdit::textEdited, this, changed(Password));
  // The clicked signal carries no modifiers, so the keyboard is asked at the moment of the click.
  connect(ConnectButton, &QPushButton::clicked, this,
          [this] { ConnectButtonClick(QGuiApplication::queryKeyboardModifiers()); });
  connect(LocalizeButton, &QPushButton::clicked, this, [this] { LocalizeButtonClick(); });
  connect(SaveAliasButton, &QPushButton::clicked, this, [this] { SaveAliasButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(bChooseDirectory, &QToolButton::clicked, this, [this] { bChooseDirectoryClick(); });
  connect(btProxy, &QPushButton::clicked, this, [this] { btProxyClick(); });
  connect(cbUseLocalConfig, &QCheckBox::clicked, this, [this] { cbUseLocalConfigClick(); });

  // The kind box is still empty here, so this only places and shows controls; the part of
  // ExpertMode that depends on the kind runs when InitializeFromDatabase calls it again or calls
  // SimpleMode.
  ExpertMode();
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

TDatabaseLoginDlg::~TDatabaseLoginDlg() {
  // The session must not keep a pointer to a destroyed dialog. It is cleared only when it is this
  // one, since another dialog may have taken the place. SetHost(nullptr) then gives back the
  // reference held on the host.
  if (session_ && session_->PendingLoginDialog() == this) session_->SetPendingLoginDialog(nullptr);
  SetHost(nullptr);
}

void TDatabaseLoginDlg::SetHost(IDispatch* host) {
  // The new reference is taken before the old one is released, so that setting the same host again
  // cannot drop its count to zero in between.
  if (host) host->AddRef();
  if (host_) host_->Release();
  host_ = host;
}

TDBType TDatabaseLoginDlg::ChosenKind() const {
  // The item data is the kind code that InitializeFromDatabase stored with each name. No selection
  // gives dbtNone, which the callers treat as "nothing chosen yet".
  return cbDBType->currentIndex() >= 0 ? static_cast<TDBType>(cbDBType->currentData().toInt()) : dbtNone;
}

std::string TDatabaseLoginDlg::RawServerText() const {
  // Backslashes become slashes, so "C:\data" reads as "C:/data". Directory kinds use this text as
  // the server and so as part of the registry key, where a backslash would start a further key
  // level.
  std::string text = BoxText(cbServer);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string TDatabaseLoginDlg::ServerText() const {
  // The server as the connection and the registry keys use it, which can differ from the box. The
  // three HTTP kinds give the URL part of the typed address, and four other middle-tier kinds take
  // an empty box as the local machine. Code that builds keys or compares servers must use this
  // text and not the box.
  const TDBType kind = ChosenKind();
  if (IsDirectoryKind(kind)) return RawServerText();
  std::string text = BoxText(cbServer);
  if (kind == dbtHTTP || kind == dbtMIDASHTTP || kind == dbtMIDASHTTPS)
    text = MiddleTierURL(kind, text, TMiddleTierURLPart::URL, false);
  if (text.empty() && (kind == dbtDCOM || kind == dbtMIDASDCOM || kind == dbtMIDASCorba || kind == dbtMIDASSocket))
    text = "127.0.0.1";
  return text;
}

std::string TDatabaseLoginDlg::DatabaseText() const {
  const TDBType kind = ChosenKind();
  // This kind has no database of its own, whatever the box shows. For the two MIDAS HTTP kinds an
  // empty box falls back first to the alias part of the typed address and then to "Default". The
  // raw server text is needed for that, because ServerText returns the URL part only.
  if (kind == dbtSqlAnywhere) return {};
  std::string text = BoxText(cbDatabase);
  if (text.empty() && (kind == dbtMIDASHTTP || kind == dbtMIDASHTTPS)) {
    text = MiddleTierURL(kind, RawServerText(), TMiddleTierURLPart::Alias, false);
    if (text.empty()) text = "Default";
  }
  return text;
}

TDBType TDatabaseLoginDlg::EffectiveKind() const {
  // Resolves the two alias kinds to the kind of the database behind them; other kinds stand for
  // themselves. Layout, login fields and security choice follow this kind, while registry keys
  // follow the chosen one.
  const TDBType kind = ChosenKind();
  if (kind == dbtLocalAlias) {
    int value = dbtLocalAlias;
    IgnoreFailure("an alias whose kind cannot be read counts as a local alias", [&] {
      TRegistry registry;
      // Only an integer value is accepted, of which the low byte is kept: 259 counts as 3. A
      // result of dbtNone or outside the known kinds leaves the alias a plain local alias, so the
      // cast cannot yield an unknown kind.
      if (registry.OpenKeyReadOnly(LocalAliasListKey() + "\\" + ServerText()) && registry.ValueExists("DBType") &&
          registry.GetDataType("DBType") == rdInteger)
        value = registry.ReadInteger("DBType") & 0xFF;
    });
    return value > dbtNone && value < dbtCount ? static_cast<TDBType>(value) : dbtLocalAlias;
  }
  // Without a configuration session, or when the lookup throws, the driver stays empty and
  // KindOfDriver returns dbtBDEAlias.
  if (kind == dbtBDEAlias) {
    IConfigurationSession* configuration = database_->Configuration();
    std::string driver;
    if (configuration)
      IgnoreFailure("an alias whose driver is unknown stays an engine alias",
                    [&] { driver = configuration->BDESession().GetAliasDriverName(ServerText()); });
    return KindOfDriver(driver);
  }
  return kind;
}

// The group title doubles as the mark of the layout: ExpertMode sets it and SimpleMode clears it.
// Clearing or setting the title anywhere else would change which controls Arrange shows and which
// mode SaveLoginSettings stores.
bool TDatabaseLoginDlg::IsExpertLayout() const { return !gbLogin->title().isEmpty(); }

bool TDatabaseLoginDlg::TrustedChecked() const {
  // A button that is checked but disabled does not count, so a choice left from an earlier kind
  // has no effect on a kind without the security choice.
  return rbTrustedConnection->isEnabled() && rbTrustedConnection->isChecked();
}

bool TDatabaseLoginDlg::ProgramNetworkMode() const { return database_->Authentication() == authQuorviaNetwork; }

bool TDatabaseLoginDlg::SelectText(QComboBox* box, const std::string& text) {
  // An exact match is preferred, so that with "Main" and "MAIN" both listed the right one is
  // taken; the second search ignores case.
  int index = box->findText(Q(text), Qt::MatchExactly);
  if (index < 0) index = box->findText(Q(text), Qt::MatchFixedString);
  if (index >= 0) {
    box->setCurrentIndex(index);
    if (box->isEditable()) box->setEditText(box->itemText(index));
    return true;
  }
  // An unknown text can only be shown in an editable box. A drop-down list keeps its present
  // selection, and the result false tells that the text was not found.
  if (box->isEditable()) {
    box->setCurrentIndex(-1);
    box->setEditText(Q(text));
  }
  return false;
}

void TDatabaseLoginDlg::InitializeFromDatabase() {
  const TLoginOptions& options = LoginOptions();
  {
    // The previous value is kept and put back, here and in the other places of this form, so that
    // a nested stretch does not switch the signals on again for the one around it.
    const bool before = std::exchange(updating_, true);
    cbAutoStart->setChecked(options.AutoStart != 0);
    cbRememberPassword->setChecked(options.RememberPassword != 0);
    cbDBType->clear();
    TOfferedKinds kinds = OfferedDatabaseTypes();
    // Nothing offered yet: the names of the display-name table stand in, so the box is not empty.
    if (kinds.empty())
      for (const auto& [name, kind] : DatabaseTypeNames()) kinds.emplace_back(name, kind);
    std::sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, code] : kinds) cbDBType->addItem(Q(name), code);
    // A kind that is not offered gives index -1. DefaultItems then finds dbtNone and disables the
    // action buttons.
    const int index = cbDBType->findData(static_cast<int>(database_->SelectedDatabaseType()));
    cbDBType->setCurrentIndex(index);
    updating_ = before;
  }
  // These values are copied before the first DefaultItems call. That call goes through to
  // UpdateConnectionFromDialog, which overwrites the connection's server, database and trusted
  // flag with what the freshly filled boxes propose.
  const bool local_alias = database_->SelectedDatabaseType() == dbtLocalAlias;
  const std::string server = local_alias ? database_->LocalAliasName() : database_->Server();
  const std::string database = database_->Database();
  const bool trusted = database_->TrustedConnection();
  // The steps run from the outside in: the kind fills the server list, the server fills the
  // database list, and the connection's own value is selected after each filling. Each selection
  // is made with updating_ set and followed by one explicit call, so the settings are loaded from
  // a consistent state.
  DefaultItems(cbDBType);
  {
    const bool before = std::exchange(updating_, true);
    SelectText(cbServer, server);
    updating_ = before;
  }
  DefaultItems(cbServer);
  // A local alias brings its database with it, and the box is hidden for it.
  if (!local_alias) {
    const bool before = std::exchange(updating_, true);
    SelectText(cbDatabase, database);
    updating_ = before;
    DefaultItems(cbDatabase);
  }
  // The security choice is applied as if it had been clicked, so that the enabled state and the
  // content of the user name and password match it. This has to follow the selections above, which
  // set the buttons from the stored settings.
  if (rbTrustedConnection->isEnabled() && (trusted || rbTrustedConnection->isChecked()))
    DefaultItems(rbTrustedConnection);
  else if (rbStandardSecurity->isChecked())
    DefaultItems(rbStandardSecurity);
  // The layout comes last, because SimpleMode depends on the filled alias list. With no default
  // kind stored (-1) the full layout is shown.
  if (options.LoginExpertMode != 0 || options.DefaultDBType == -1)
    ExpertMode();
  else
    SimpleMode();
}

bool TDatabaseLoginDlg::Execute() {
  // The scope object covers the whole modal run and ends it on an exception too.
  TModalScope modal;
  modal_ok_ = false;
  return exec() == QDialog::Accepted;
}

void TDatabaseLoginDlg::Arrange(TDBType effective, TDBType chosen) {
  struct TRow {
    const char* server_label;
    const char* database_label;
    bool server_editable;
    bool database_visible;
    bool database_enabled;
    bool login_enabled;
  };
  // The default row, for kinds such as MS SQL Server: everything visible, editable and with a
  // login. The switch replaces it where a kind differs in captions or in what can be typed.
  TRow row{"&Server:", "&Database:", true, true, true, true};
  switch (effective) {
    case dbtLocalAlias: row = {"Alia&s:", "&Database:", false, false, false, true}; break;
    case dbtBDEAlias: row = {"Alia&s:", "&Database:", false, true, true, true}; break;
    case dbtODBC: row = {"Data &Source:", "&Database:", false, true, true, true}; break;
    case dbtOracle: row = {"&Server:", "&Users:", true, true, true, true}; break;
    case dbtSqlAnywhere: row = {"&Alias:", "&Database:", false, true, false, true}; break;
    case dbtParadox:
    case dbtdBase:
      row = {"&Directory:", "Database:", true, true, false, HasLoginFields(effective, database_->Authentication())};
      break;
    default:
      if (IsMiddleTierKind(effective)) row = {"&Server:", "&Alias:", true, true, true, true};
      break;
  }
  const bool before = std::exchange(updating_, true);
  lbServer->setText(row.server_label);
  lbDatabase->setText(row.database_label);
  // With an alias chosen, the effective kind differs from the chosen one and the box lists alias
  // names. It then stays a drop-down list even when the database behind it would allow a typed
  // server: a local alias to an MS SQL Server database is picked, not typed.
  const bool editable = row.server_editable && effective == chosen;
  // The mode is switched only on a difference, since making the box editable gives it a new edit
  // field; the text shown before is carried over into it.
  if (cbServer->isEditable() != editable) {
    const QString text = cbServer->currentText();
    cbServer->setEditable(editable);
    if (editable) cbServer->setEditText(text);
  }
  const bool directory = IsDirectoryKind(effective);
  bChooseDirectory->setVisible(directory && IsExpertLayout());
  const QRect kind_box = cbDBType->geometry();
  // The narrower box makes room for the browse button of the directory kinds: in the full layout
  // the box starts at 105 and ends at 255, and the button stands at 260.
  cbServer->setFixedWidth(directory ? 150 : kind_box.width());
  cbDatabase->setVisible(row.database_visible && IsExpertLayout());
  lbDatabase->setVisible(row.database_visible && IsExpertLayout());
  cbDatabase->setEnabled(row.database_visible && row.database_enabled);
  cbDatabase->setEditable(row.database_enabled);
  // In network mode the program's own login takes the place of typed credentials, so the fields
  // are disabled and emptied, and the security choice is disabled with them.
  const bool network = ProgramNetworkMode();
  UserName->setEnabled(row.login_enabled && !network);
  Password->setEnabled(row.login_enabled && !network);
  cbRememberPassword->setEnabled(row.login_enabled && !network);
  if (!row.login_enabled || network) {
    UserName->clear();
    Password->clear();
  }
  rbTrustedConnection->setEnabled(HasSecurityChoice(effective) && !network);
  rbStandardSecurity->setEnabled(HasSecurityChoice(effective) && !network);
  // Asks the chosen kind and not the effective one: an alias that leads to an HTTP kind shows no
  // proxy button.
  btProxy->setVisible(IsProxyKind(chosen) && IsExpertLayout());
  updating_ = before;
}

void TDatabaseLoginDlg::RebuildServerList(TDBType kind) {
  cbServer->clear();
  std::vector<std::string> listed;
  // The first mention of a name wins, without regard to case. Names from the engine or from ODBC
  // are added first and keep their "not counted" mark even when the type key lists the same name
  // again.
  const auto listed_already = [&listed](const std::string& name) {
    return std::any_of(listed.begin(), listed.end(), [&](const std::string& n) { return SameText(n, name); });
  };
  const auto add = [&](const std::string& name, bool not_counted) {
    if (name.empty() || listed_already(name)) return;
    listed.push_back(name);
    cbServer->addItem(Q(name));
    if (not_counted) cbServer->setItemData(cbServer->count() - 1, true, kNotCountedRole);
  };
  if (kind == dbtBDEAlias) {
    if (IConfigurationSession* configuration = database_->Configuration()) {
      auto names = DatabaseAliasList(*configuration, alfQvPersistentAliases);
      for (int i = 0; i < names->Count(); ++i) add(names->Strings(i), true);
    }
  } else if (kind == dbtODBC || kind == dbtSqlAnywhere) {
    // Both sets of data sources are listed; a name found in both appears once. For SQL Anywhere
    // only sources of the two named drivers are taken, while the ODBC kind takes all of them.
    for (const bool user : {true, false})
      for (const TOdbcDataSource& source : OdbcDataSources(user)) {
        if (kind == dbtSqlAnywhere && !SameText(source.Driver, "Sybase SQL Anywhere 5.0") &&
            !SameText(source.Driver, "Adaptive Server Anywhere 6.0"))
          continue;
        add(source.Name, true);
      }
  }
  // Standard security is the starting point; the stored flag replaces it when
  // UpdateConnectionFromDialog runs for the selected server.
  if (HasSecurityChoice(kind) || IsMiddleTierKind(kind)) {
    rbStandardSecurity->setChecked(true);
    rbTrustedConnection->setChecked(false);
  }
  const std::string type_key = TypeKey(KindName(kind));
  std::string default_server;
  if (kind == dbtLocalAlias) {
    if (session_ && session_->Aliases())
      for (const std::string& name : session_->Aliases()->VisibleNames()) add(name, false);
    default_server = ReadText(LocalAliasListKey(), "DefaultServer");
  } else {
    // The value names of the type key are the servers used so far, each with its use counter as
    // written by SaveLoginSettings. "DefaultServer" lies among them and is no server. Hidden
    // servers are left out here but keep their key.
    for (const std::string& name : ValueNames(type_key)) {
      if (SameText(name, "DefaultServer")) continue;
      if (ReadFlag(ServerKey(KindName(kind), name), "Hidden")) continue;
      add(name, false);
    }
    default_server = ReadText(type_key, "DefaultServer");
  }
  // Sorting comes before the search, because it moves the items and an index found earlier would
  // point to another one. The item data moves with its item.
  cbServer->model()->sort(0);
  // The default server is selected when it is in the list, else the first entry, else nothing.
  int index = default_server.empty() ? -1 : cbServer->findText(Q(default_server), Qt::MatchFixedString);
  if (index < 0 && cbServer->count() > 0) index = 0;
  cbServer->setCurrentIndex(index);
  // The edit text is set explicitly so that it is also emptied when the new list has no entry;
  // otherwise the server of the previous kind could stay in the field.
  if (cbServer->isEditable()) cbServer->setEditText(index >= 0 ? cbServer->itemText(index) : QString());
}

void TDatabaseLoginDlg::RebuildDatabaseList(TDBType kind) {
  cbDatabase->clear();
  // The key is built from the server selected at this moment, so the server box has to be settled
  // first. Where the names lie depends on the kind and must match what SaveLoginSettings writes:
  // ODBC has just the default database, Oracle one subkey per database, and the others one counter
  // value per database.
  const std::string server_key = ServerKey(KindName(kind), ServerText());
  std::vector<std::string> names;
  if (kind == dbtODBC) {
    const std::string value = ReadText(server_key, "DefaultDatabase");
    if (!value.empty()) names.push_back(value);
  } else if (kind == dbtOracle) {
    names = KeyNames(server_key + "\\Databases");
  } else {
    names = ValueNames(server_key + "\\Databases");
  }
  for (const std::string& name : names)
    if (cbDatabase->findText(Q(name), Qt::MatchFixedString) < 0) cbDatabase->addItem(Q(name));
  cbDatabase->model()->sort(0);
  int index = cbDatabase->count() > 0 ? 0 : -1;
  // SaveLoginSettings stores the server's name as the default when no database was given. Such a
  // value is usually not in the list, and the first entry stays selected.
  const std::string default_database = ReadText(server_key, "DefaultDatabase");
  if (!default_database.empty()) {
    const int found = cbDatabase->findText(Q(default_database), Qt::MatchFixedString);
    if (found >= 0) index = found;
  }
  cbDatabase->setCurrentIndex(index);
  if (cbDatabase->isEditable()) cbDatabase->setEditText(index >= 0 ? cbDatabase->itemText(index) : QString());
}

void TDatabaseLoginDlg::FollowLocalConfiguration() {
  std::string path, ovra_path;
  const bool uses = session_ && session_->UsesLocalConfiguration(path, ovra_path);
  // The session must report both that a local configuration is in use and where it lies; an empty
  // path leaves the box unchecked.
  cbUseLocalConfig->setChecked(!path.empty() && uses);
}

// The centre of the dialog: brings the controls and the connection into line after a change of the
// given control. The kind branch runs on into the server branch, and the server branch refills the
// databases. A call that arrives while another one is working returns at once.
void TDatabaseLoginDlg::DefaultItems(QObject* sender) {
  if (updating_) return;
  updating_ = true;
  // Lowers the flag on each way out, the early returns and exceptions included. False is the right
  // value to return to, because the function gets this far only when the flag was down.
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{updating_};

  const TDBType kind = ChosenKind();
  if (sender == rbTrustedConnection) {
    rbTrustedConnection->setChecked(true);
    rbStandardSecurity->setChecked(false);
    // No credentials are typed with a trusted connection. Oracle still shows the Windows user
    // name, because its user also names the database; for other kinds the field is emptied.
    UserName->setEnabled(false);
    Password->setEnabled(false);
    Password->clear();
    UserName->setText(kind == dbtOracle ? Q(GetWindowsUserName()) : QString());
  } else if (sender == rbStandardSecurity) {
    rbStandardSecurity->setChecked(true);
    rbTrustedConnection->setChecked(false);
    UserName->setEnabled(!ProgramNetworkMode());
    Password->setEnabled(!ProgramNetworkMode());
    // For Oracle the database box lists users, so its text is proposed as the user name.
    if (kind == dbtOracle) UserName->setText(Q(DatabaseText()));
  } else if (sender == cbDBType) {
    // Without a kind there is nothing to connect to, localize or save, and the rest of the refresh
    // is skipped.
    if (kind == dbtNone) {
      ConnectButton->setEnabled(false);
      LocalizeButton->setEnabled(false);
      SaveAliasButton->setEnabled(false);
      return;
    }
    rbTrustedConnection->setChecked(false);
    rbStandardSecurity->setChecked(false);
    // The server box still shows the entries of the previous kind here, so an alias kind may not
    // resolve properly yet. The server branch, called below, resolves it again with the new list.
    const TDBType effective = EffectiveKind();
    updating_ = false;
    Arrange(effective == dbtBDEAlias ? dbtBDEAlias : effective, kind);
    updating_ = true;
    // Arrange has to come first: it decides whether the server box is editable, and the rebuild
    // fills the edit text only then. updating_ is up during the rebuild, so the many changes of
    // the list start nothing.
    RebuildServerList(kind);
    // The flag must be down before the nested call, which would otherwise return at its first line
    // and leave the databases and the connection as they were.
    updating_ = false;
    DefaultItems(cbServer);
    return;
  } else if (sender == cbServer) {
    RebuildDatabaseList(kind);
    const TDBType effective = EffectiveKind();
    updating_ = false;
    Arrange(effective, kind);
    updating_ = true;
    // Arrange has worked with the kind behind the alias and may have shown the database box and a
    // server caption. For a local alias these are put back, since its database is fixed.
    if (kind == dbtLocalAlias) {
      cbDatabase->setVisible(false);
      lbDatabase->setVisible(false);
      lbServer->setText("Alia&s:");
    }
    FollowLocalConfiguration();
  } else if (sender == cbDatabase) {
    FollowLocalConfiguration();
  } else if (sender == UserName && kind == dbtOracle) {
    // With Oracle a typed user name selects the database of the same name, so the connection and
    // the box follow each keystroke.
    database_->SetDatabase(S(UserName->text()));
    SelectText(cbDatabase, S(UserName->text()));
  }
  // Password and the security buttons are left out: loading the stored settings on their change
  // would overwrite what the user has just typed or clicked.
  if (sender == cbServer || sender == cbDatabase || sender == UserName) UpdateConnectionFromDialog(sender);
  if (kind != dbtNone) SetButtons();
}

void TDatabaseLoginDlg::UpdateConnectionFromDialog(QObject* sender) {
  TQvDatabase& database = *database_;
  // Copies the choice into the connection, then loads the stored settings of that choice and shows
  // them in the fields. Called only from DefaultItems, which has updating_ set at that time.
  const TDBType kind = ChosenKind();
  database.SetSelectedDatabaseType(kind);
  // With a local alias the connection carries just the alias name; server and database are emptied
  // so that nothing of an earlier choice remains. For other kinds the alias name is emptied
  // instead.
  if (kind == dbtLocalAlias) {
    database.SetDatabaseType(dbtLocalAlias);
    database.SetServer({});
    database.SetDatabase({});
    database.SetLocalAliasName(ServerText());
  } else {
    database.SetDatabaseType(kind);
    database.SetServer(ServerText());
    database.SetDatabase(DatabaseText());
    database.SetLocalAliasName({});
  }
  const std::string type_name = KindName(kind);
  // Both keys must be set before LoadConnectionSettings, which reads the settings of the
  // connection they describe. A local alias has no database level, so its two keys are equal.
  database.SetSRegKey(ServerKey(type_name, ServerText()));
  database.SetRegKey(kind == dbtLocalAlias ? ServerKey(type_name, ServerText())
                                           : ConnectionKey(type_name, database.Server(), database.Database()));
  IgnoreFailure("settings that cannot be read leave the fields empty",
                [&] { LoadConnectionSettings(database, session_, true); });
  // While the user name is being typed it is not written back, since the stored name would replace
  // the text after each keystroke.
  if (sender != UserName) UserName->setText(Q(database.Username()));
  Password->setText(Q(database.Password()));
  // A stored password shows that it was to be remembered, so the box is checked for it even when
  // the flag is not set.
  cbRememberPassword->setChecked(!database.Password().empty() || database.RememberPassword());
  cbUseLocalConfig->setChecked(database.UseLocalConfig());
  cbUseLocalConfig->setEnabled(!database.LocalConfigPath().empty());
  const TDBType effective = EffectiveKind();
  const bool security = HasSecurityChoice(effective) && !ProgramNetworkMode();
  rbTrustedConnection->setEnabled(security);
  rbStandardSecurity->setEnabled(security);
  if (security) {
    rbTrustedConnection->setChecked(database.TrustedConnection());
    rbStandardSecurity->setChecked(!database.TrustedConnection());
  }
  // Two conditions: has_login says that the kind and mode use credentials at all, login_fields
  // that they are also typed and not taken from a trusted connection. "Remember Password" needs
  // only the first, the two fields need both.
  const bool has_login = HasLoginFields(effective, database.Authentication()) && !ProgramNetworkMode();
  const bool login_fields = has_login && !TrustedChecked();
  UserName->setEnabled(login_fields);
  Password->setEnabled(login_fields);
  cbRememberPassword->setEnabled(has_login);
  if (!has_login) {
    UserName->clear();
    Password->clear();
  }
}

void TDatabaseLoginDlg::SetButtons() {
  const TDBType kind = ChosenKind();
  // Works on what the boxes show now and is called after each refresh. Connecting needs an
  // identity and a choice of target; the other buttons build on the same test.
  const bool typed_server = !cbServer->currentText().isEmpty();
  const bool typed_database = !cbDatabase->currentText().isEmpty();
  // A local alias follows the kind of its database: one without a login needs no user name.
  const bool identity = !HasLoginFields(kind == dbtLocalAlias ? EffectiveKind() : kind, database_->Authentication()) ||
                        TrustedChecked() || !UserName->text().isEmpty() || ProgramNetworkMode();
  // How much must be filled in depends on the kind. For the first group ServerText puts in the
  // local machine for an empty box, so it is the database that decides. The two MIDAS HTTP kinds
  // get at least "Default" as database, so there the server decides. The remaining kinds outside
  // both groups are content with either box.
  bool choice = false;
  if (kind == dbtDCOM || kind == dbtMIDASDCOM || kind == dbtMIDASCorba)
    choice = !ServerText().empty() && typed_database;
  else if (kind == dbtHTTP || kind == dbtMIDASHTTP || kind == dbtMIDASSocket || kind == dbtMIDASHTTPS)
    choice = !ServerText().empty() && !DatabaseText().empty();
  else
    choice = typed_database || typed_server;
  const bool complete = identity && choice;
  ConnectButton->setEnabled(complete);
  // A local configuration can be made only in a configuration login, and a local alias cannot be
  // saved as an alias again.
  LocalizeButton->setEnabled(complete && configuration_login_);
  SaveAliasButton->setEnabled(complete && kind != dbtLocalAlias);
  const bool has_local = !database_->LocalConfigPath().empty();
  LocalizeButton->setText(has_local ? "Update Local" : "Make Local");
  cbUseLocalConfig->setEnabled(has_local);
}

void TDatabaseLoginDlg::ConnectButtonClick(Qt::KeyboardModifiers modifiers) {
  if ((modifiers & Qt::ShiftModifier) && Debugging()) Debugging()->ShowWindows();
  TQvDatabase& database = *database_;
  // The fields are taken over only now: typing a password does not change the connection until the
  // user connects.
  database.SetUsername(S(UserName->text()));
  database.SetPassword(S(Password->text()));
  database.SetUseLocalConfig(cbUseLocalConfig->isChecked());
  database.SetRememberPassword(cbRememberPassword->isChecked());
  database.SetTrustedConnection(TrustedChecked());
  modal_ok_ = false;
  // Starts as the dialog's own connection, so that a cancelled or failed login leaves database_
  // pointing to a valid object.
  TQvDatabase* result = &database;
  try {
    result = Login(database, session_, true, configuration_login_, this);
  } catch (const EDBLoginCancelled&) {
    result = &database;
  } catch (const std::exception& e) {
    // The login reports its own failures; anything else leaves the dialog open for another try.
    TraceException(std::string("TDatabaseLoginDlg.ConnectButtonClick: ") + e.what());
  }
  if (!result) result = &database;
  // A login that adopted an equivalent session's connection goes on with that one.
  database_ = result;
  // Both conditions are needed: a connection that is open but not authenticated leaves the dialog
  // up. The flag is set in any case, while done is called only for a dialog on screen.
  if (result->Connected() && result->Authenticated()) {
    modal_ok_ = true;
    if (isVisible()) done(QDialog::Accepted);
    return;
  }
  // Refused credentials (the login has said why): the user types the password again.
  if (result == &database && database.LastLoginError().starts_with(kRefusedLoginText) && Password->isEnabled()) {
    Password->clear();
    // The box that said why has closed: the dialog takes the keyboard back.
    activateWindow();
    Password->setFocus();
  }
}

void TDatabaseLoginDlg::AcceptAndHide() { modal_ok_ = true; }

void TDatabaseLoginDlg::ShowAgain() {
  modal_ok_ = false;
  if (!isVisible()) show();
}

void TDatabaseLoginDlg::SessionGone() {
  // Cleared before done, whose finished signal can run handlers that ask for the session; they and
  // the destructor then find null and leave it alone.
  session_ = nullptr;
  if (isVisible())
    done(QDialog::Rejected);
  else if (testAttribute(Qt::WA_DeleteOnClose))
    deleteLater();  // a host's dialog that was never shown
}

// With write_options it stores the login options, the default server and the default database as
// well; without it only the data of the connection itself and its database counter. Registry
// failures may throw, so the callers shown wrap it in IgnoreFailure.
void TDatabaseLoginDlg::SaveLoginSettings(bool write_options) {
  TQvDatabase& database = *database_;
  const TDBType kind = ChosenKind();
  const bool before = std::exchange(updating_, true);
  // Adds a typed server or database to its list, so that it can be chosen again while the dialog
  // lives. Texts that are empty or already listed, ignoring case, are skipped.
  const auto keep_typed = [](QComboBox* box) {
    const QString text = box->currentText();
    if (!box->isEditable() || text.isEmpty() || box->findText(text, Qt::MatchFixedString) >= 0) return;
    box->addItem(text);
    box->setCurrentIndex(box->findText(text));
  };
  keep_typed(cbServer);
  keep_typed(cbDatabase);
  updating_ = before;

  const std::string server = ServerText();
  const std::string database_text = DatabaseText();
  const std::string type_name = KindName(kind);
  if (write_options) {
    TRegistry options;
    if (options.OpenKey(kOptionsRegistryKey, true)) {
      options.WriteInteger("AutoStart", cbAutoStart->isChecked() ? 1 : 0);
      options.WriteInteger("DefaultDBType", kind);
      options.WriteInteger("LoginExpertMode", IsExpertLayout() ? 1 : 0);
      options.WriteInteger("RememberPassword", cbRememberPassword->isChecked() ? 1 : 0);
    }
    TRegistry type_key;
    if (!type_name.empty() && type_key.OpenKey(TypeKey(type_name), true)) {
      type_key.WriteString("DefaultServer", server);
      // Counting a server writes a value with its name into the type key, and that is what puts it
      // into the list next time. Names that come from the engine or from ODBC are listed anyway
      // and are not counted. A text that is not found in the box is counted.
      const int index = cbServer->findText(Q(server), Qt::MatchFixedString);
      const bool not_counted = index >= 0 && cbServer->itemData(index, kNotCountedRole).toBool();
      if (!server.empty() && !not_counted) CountUse(type_key, server);
    }
  }
  if (server.empty() || type_name.empty()) return;
  const std::string server_key = ServerKey(type_name, server);
  TRegistry server_registry;
  if (!server_registry.OpenKey(server_key, true)) return;
  if (write_options && kind != dbtLocalAlias)
    server_registry.WriteString("DefaultDatabase", database_text.empty() ? server : database_text);
  const TDBType effective = EffectiveKind();
  // With Oracle the password and the local configuration belong to the database key, because the
  // database stands for the user. The other kinds reach the branch below, which keeps just the
  // trusted flag at the server.
  if (kind == dbtOracle && !database_text.empty()) {
    TRegistry database_key;
    // Opening comes first and creates the key if needed. The credentials are then left alone for a
    // connection that was started automatically, unless that start failed and the user had to log
    // in here.
    if (database_key.OpenKey(server_key + "\\Databases\\" + database_text, true) &&
        !(database.AutoStarted() && !database.AutoStartFailed())) {
      if (cbRememberPassword->isChecked()) {
        const std::string user = S(UserName->text());
        if (session_) session_->SetLoginName(user);
        // User, database, server and kind name go into the stored form along with the password, so
        // a reader has to supply the same texts.
        database_key.WriteString("Password",
                                 EncryptStoredCredential(database.Authentication(), user, S(Password->text()), user,
                                                         database_text, server, type_name));
      } else {
        // Removes a password kept by an earlier login once the user no longer wants it remembered.
        database_key.DeleteValue("Password");
      }
      std::string path, ovra_path;
      if (session_ && session_->UsesLocalConfiguration(path, ovra_path)) {
        database_key.WriteInteger("Use Local Config", 1);
        database_key.WriteString("Local Config", path);
        database_key.WriteString("Local Config Ovra", ovra_path);
      } else {
        database_key.WriteInteger("Use Local Config", 0);
      }
    }
  } else if (effective == dbtMsSqlServer || effective == dbtOracle) {
    // Goes by the effective kind, so the flag is also stored for an alias whose database is MS SQL
    // Server or Oracle.
    server_registry.WriteInteger("TrustedConnection", TrustedChecked() ? 1 : 0);
  }
  // Use counters in the two shapes that RebuildDatabaseList reads: for Oracle a value "Count"
  // inside the database's own subkey, otherwise one value per database, named after it, in
  // "Databases". Writing the counter also makes a new database appear in the list.
  if (!database_text.empty()) {
    if (kind == dbtOracle) {
      TRegistry database_key;
      if (database_key.OpenKey(server_key + "\\Databases\\" + database_text, true)) CountUse(database_key, "Count");
    } else {
      TRegistry databases;
      if (databases.OpenKey(server_key + "\\Databases", true)) CountUse(databases, database_text);
    }
  }
}

std::string TDatabaseLoginDlg::ChooseDirectory(QWidget* parent, const std::string& caption, const std::string& start) {
  QFileDialog chooser(parent, Q(caption), Q(start));
  chooser.setObjectName("DirectoryChooser");
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setOption(QFileDialog::ShowDirsOnly, true);
  chooser.setOption(QFileDialog::DontUseNativeDialog, true);
  // An empty result means that nothing was chosen; the callers then change nothing.
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
  return S(chooser.selectedFiles().front());
}

void TDatabaseLoginDlg::LocalizeButtonClick() {
  modal_ok_ = false;
  TQvDatabase& database = *database_;
  // Logs in against the server itself, then records a local configuration folder for the
  // connection and has the session write its files there. A folder already known is used again
  // without asking.
  std::string path = database.LocalConfigPath();
  std::string ovra_path = database.LocalOvraConfigPath();
  if (path.empty()) {
    // Gives a path of kind, server and, if present, database. Each name passes through FolderPart,
    // so only the slashes added here separate folders.
    std::string name = KindName(ChosenKind()) + "/" + FolderPart(ServerText());
    if (!DatabaseText().empty()) name += "/" + FolderPart(DatabaseText());
    const fs::path proposed = fs::path(ApplicationDataFolder()) / "LocalConfig" / name;
    // Must be taken before the folders are made; afterwards none would be missing and nothing
    // could be cleaned up.
    const std::vector<fs::path> made = MissingFolders(proposed);
    // Private to the user like the files kept in it. A folder that cannot be made is no error
    // here: the chooser then starts at the nearest folder that exists.
    static_cast<void>(MakeFolders(proposed.string(), 0700));
    const std::string chosen = ChooseDirectory(this, "Local configuration folder", proposed.string());
    if (chosen.empty()) {
      RemoveFolders(made);
      return;
    }
    // Folders made for the proposal that the choice did not keep go again.
    std::vector<fs::path> unused;
    // A folder is kept when its path is the beginning of the chosen one. With "/l/A" and "/l/A/S"
    // made and "/l/A" chosen, "/l/A/S" is removed again and "/l/A" stays.
    for (const fs::path& folder : made) {
      const std::string text = folder.string();
      if (chosen.compare(0, text.size(), text) != 0) unused.push_back(folder);
    }
    RemoveFolders(unused);
    path = ovra_path = chosen;
  }
  // The login below has to read from the server, so local use is switched off first.
  // ConnectButtonClick copies this check box into the connection; the session has its own switch,
  // which is lowered here while its present paths are kept.
  cbUseLocalConfig->setChecked(false);
  std::string current, current_ovra;
  if (session_) {
    session_->UsesLocalConfiguration(current, current_ovra);
    session_->SetLocalConfiguration(current, current_ovra, false);
  }
  // On success this already closes a dialog that is on screen, and the rest runs with it hidden.
  // The done at the end then finds nothing visible to close.
  ConnectButtonClick();
  cbUseLocalConfig->setChecked(true);
  // Read again through the pointer, because the login may have gone on with another connection
  // than the one referred to above.
  TQvDatabase& logged_in = *database_;
  if (!(logged_in.Connected() || logged_in.Authenticated())) return;
  if (session_) session_->SetLocalConfiguration(path, ovra_path, true);
  logged_in.SetLocalConfigPath(path);
  logged_in.SetLocalOvraConfigPath(ovra_path);
  logged_in.SetUseLocalConfig(true);
  IgnoreFailure("a key that cannot be opened keeps no local configuration", [&] {
    TRegistry registry;
    const std::string type_name = KindName(ChosenKind());
    // Only keys that exist are opened, none is created. The key of the database is preferred; the
    // server's key serves when no database is given or its key does not open.
    const bool opened =
        (!DatabaseText().empty() && registry.OpenKey(ConnectionKey(type_name, ServerText(), DatabaseText()), false)) ||
        registry.OpenKey(ServerKey(type_name, ServerText()), false);
    if (!opened) return;
    registry.WriteInteger("Use Local Config", 1);
    registry.WriteString("Local Config", path);
    registry.WriteString("Local Config Ovra", ovra_path);
  });
  if (session_) {
    // Comes after the paths were set at the session, which needs to know where to write.
    try {
      session_->WriteLocalCacheFiles();
    } catch (const std::exception& e) {
      ModalMessageDlg(e.what(), mtError, MsgDlgButton(mbOK));
      return;
    }
  }
  modal_ok_ = true;
  if (isVisible()) done(QDialog::Accepted);
}

void TDatabaseLoginDlg::SaveAliasButtonClick() {
  modal_ok_ = false;
  std::string name;
  // Asks until a usable name is given or the prompt is cancelled. The name becomes a registry key
  // below the alias list, and a backslash in it would make two levels. Refusing to replace an
  // existing alias leads back to the prompt.
  for (;;) {
    std::string text;
    if (!InputPrompt("Please enter a name for the new local alias:", text)) return;
    text = Trim(text);
    if (text.empty() || text.find('\\') != std::string::npos) continue;
    TLoginAlias existing;
    const bool taken = session_ && session_->Aliases() && session_->Aliases()->Find(text, existing);
    if (taken && ModalMessageDlg("This local alias name is already taken, would you like to replace it?",
                                 mtConfirmation, mbYesNo) != mrYes)
      continue;
    name = text;
    break;
  }

  TQvDatabase& database = *database_;
  const TDBType kind = ChosenKind();
  const std::string server = ServerText();
  const std::string database_text = DatabaseText();
  // The database credentials are enciphered with a key made of kind name, server and database; the
  // password's key has the database user name in front as well. Changing one of these parts, or
  // their order, makes stored values unreadable.
  const std::string key_text = KindName(kind) + server + database_text;
  std::string database_user, database_password;
  if (!database.DatabaseUsername().empty()) {
    database_user = EncryptText(database.DatabaseUsername(), key_text);
    database_password = EncryptText(database.DatabasePassword(), database.DatabaseUsername() + key_text);
  }
  IConfigurationSession* configuration = database.Configuration();
  // The mode of the configuration database goes before that of the connection being edited, when
  // there is one.
  const TQvDatabase* config_database = configuration ? configuration->ConfigDatabase() : nullptr;
  const int mode = config_database ? config_database->Authentication() : database.Authentication();

  TRegistry list;
  if (!list.OpenKey(LocalAliasListKey(), true)) {
    ModalMessageDlg("The local alias could not be saved.", mtError, MsgDlgButton(mbOK));
    return;
  }
  // An alias lives in two places: a value with its name in the list key, and a subkey of the same
  // name that holds its settings.
  list.WriteInteger(name, 0);
  TRegistry alias;
  if (!alias.OpenKey(LocalAliasListKey() + "\\" + name, true)) {
    ModalMessageDlg("The local alias could not be saved.", mtError, MsgDlgButton(mbOK));
    return;
  }
  // The chosen kind is stored as an integer, the only type EffectiveKind accepts when it resolves
  // the alias later.
  alias.WriteInteger("DBType", kind);
  alias.WriteInteger("Authentication", mode);
  alias.WriteString("Server", server);
  alias.WriteString("Database", database_text);
  if (HasSecurityChoice(kind)) alias.WriteInteger("TrustedConnection", TrustedChecked() ? 1 : 0);
  const std::string user = S(UserName->text());
  alias.WriteString("Username", user);
  if (cbRememberPassword->isChecked()) {
    if (session_) session_->SetLoginName(user);
    // Here the alias name takes the place of the server, the database is empty and the kind is the
    // local alias, other than in SaveLoginSettings. Reading the password back needs the same
    // arguments.
    alias.WriteString(
        "Password", EncryptStoredCredential(mode, user, S(Password->text()), user, {}, name, KindName(dbtLocalAlias)));
  } else {
    alias.DeleteValue("Password");
  }
  // When an alias is replaced, its key may hold credentials from before; values that do not apply
  // now are deleted and not left standing.
  if (database_user.empty()) {
    alias.DeleteValue("DatabaseUsername");
  } else {
    alias.WriteString("DatabaseUsername", database_user);
  }
  if (database_password.empty()) {
    alias.DeleteValue("DatabasePassword");
  } else {
    alias.WriteString("DatabasePassword", database_password);
  }

  // The session's list must know the name before the kind is switched below, since
  // RebuildServerList takes the aliases from there.
  if (session_ && session_->Aliases()) session_->Aliases()->AddLocalAlias(name);
  const int local_index = cbDBType->findData(static_cast<int>(dbtLocalAlias));
  if (local_index < 0) return;
  // Setting the index that is already current emits no signal, so in that case the refresh has to
  // be called directly.
  if (cbDBType->currentIndex() == local_index)
    DefaultItems(cbDBType);
  else
    cbDBType->setCurrentIndex(local_index);
  {
    // Selects the new alias instead of the default one the rebuild has proposed, and then loads
    // its settings with one call.
    const bool before = std::exchange(updating_, true);
    SelectText(cbServer, name);
    updating_ = before;
  }
  DefaultItems(cbServer);
}

void TDatabaseLoginDlg::bChooseDirectoryClick() {
  std::string start = RawServerText();
  std::error_code error;
  // A typed text that is no existing directory is not used as the starting point.
  if (!start.empty() && !fs::is_directory(start, error)) start.clear();
  const std::string chosen = ChooseDirectory(this, "Directory", start);
  if (chosen.empty()) return;
  // updating_ is down here, so the changed text runs through DefaultItems like typing does and
  // loads the settings of that directory.
  SelectText(cbServer, chosen);
  SetButtons();
}

void TDatabaseLoginDlg::btProxyClick() {
  IConfigurationSession* configuration = database_->Configuration();
  // The proxy belongs to the configuration database when there is one; else the connection of this
  // dialog is edited.
  TQvDatabase* target = configuration && configuration->ConfigDatabase() ? configuration->ConfigDatabase() : database_;
  EditProxySettings(*target, this);
}

void TDatabaseLoginDlg::qvImageDblClick(Qt::KeyboardModifiers modifiers) {
  // Ctrl switches the layout and Shift stores the settings without the login options. The tests
  // are independent, so both keys together do both.
  if (modifiers & Qt::ControlModifier) {
    if (IsExpertLayout())
      SimpleMode();
    else
      ExpertMode();
  }
  if (modifiers & Qt::ShiftModifier)
    IgnoreFailure("settings stored on request may fail without harm", [&] { SaveLoginSettings(false); });
}

void TDatabaseLoginDlg::TrustedChoicePanelEnter() {
  if (rbTrustedConnection->isEnabled() && rbTrustedConnection->isChecked())
    rbTrustedConnection->setFocus();
  else
    rbStandardSecurity->setFocus();
}

void TDatabaseLoginDlg::cbUseLocalConfigClick() {
  IConfigurationSession* configuration = database_->Configuration();
  // Changes just the configuration database; the dialog's own connection gets the state of the box
  // when the user connects.
  if (TQvDatabase* config = configuration ? configuration->ConfigDatabase() : nullptr)
    config->SetUseLocalConfig(cbUseLocalConfig->isChecked());
}

void TDatabaseLoginDlg::SimpleMode() {
  const int previous = cbDBType->currentIndex();
  const int local_index = cbDBType->findData(static_cast<int>(dbtLocalAlias));
  // Switching the kind fills the server box with the aliases, so only afterwards can it be told
  // whether there are any. If not, the previous kind is selected again and the full layout is
  // used.
  if (ChosenKind() != dbtLocalAlias && local_index >= 0) cbDBType->setCurrentIndex(local_index);
  if (ChosenKind() != dbtLocalAlias || cbServer->count() == 0) {
    if (cbDBType->currentIndex() != previous) cbDBType->setCurrentIndex(previous);
    ExpertMode();
    return;
  }
  expert_ = false;
  // From here on IsExpertLayout is false, so later calls of Arrange keep the database box, the
  // browse button and the proxy button hidden.
  gbLogin->setTitle({});
  setFixedSize(370, 250);
  qvExpertImage->hide();
  qvSimpleImage->show();
  for (QWidget* widget : std::initializer_list<QWidget*>{
           lbDBType, cbDBType, lbDatabase, cbDatabase, bChooseDirectory, rbTrustedConnection, rbStandardSecurity,
           cbRememberPassword, cbUseLocalConfig, cbAutoStart, LocalizeButton, SaveAliasButton, HelpButton, btProxy})
    widget->hide();
  // With a single alias there is nothing to choose, so the box is hidden; it stays selected and is
  // used for the login.
  const bool alias_box = cbServer->count() > 1;
  lbServer->setVisible(alias_box);
  cbServer->setVisible(alias_box);
  lbServer->setText("Alia&s:");
  lbServer->setGeometry(20, 72, 80, 21);
  cbServer->setGeometry(110, 72, 225, 21);
  gbLogin->setGeometry(10, 100, 350, 100);
  lbUserName->setGeometry(10, 12, 80, 21);
  UserName->setGeometry(100, 12, 225, 21);
  lbPassword->setGeometry(10, 42, 80, 21);
  Password->setGeometry(100, 42, 225, 21);
  // Placed from the right edge with gaps of 10: Cancel begins at 285 and Connect at 200.
  CancelButton->setGeometry(370 - 10 - 75, 210, 75, 25);
  ConnectButton->setGeometry(370 - 10 - 75 - 10 - 75, 210, 75, 25);
  SetButtons();
}

void TDatabaseLoginDlg::ExpertMode() {
  expert_ = true;
  // Set before Arrange is called below, which shows the database, browse and proxy controls only
  // when the title is there.
  gbLogin->setTitle("&Login Information");
  setFixedSize(425, 378);
  qvSimpleImage->hide();
  qvExpertImage->show();
  // The database box, the browse button and the proxy button are missing from this list on
  // purpose: whether they show depends on the kind, and Arrange decides it.
  for (QWidget* widget : std::initializer_list<QWidget*>{lbDBType, cbDBType, lbServer, cbServer, rbTrustedConnection,
                                                         rbStandardSecurity, cbRememberPassword, cbUseLocalConfig,
                                                         cbAutoStart, LocalizeButton, SaveAliasButton, HelpButton})
    widget->show();
  lbDBType->setGeometry(10, 70, 90, 21);
  cbDBType->setGeometry(105, 70, 225, 21);
  lbServer->setGeometry(10, 98, 90, 21);
  cbServer->move(105, 98);
  // The width is kept, because Arrange fixes it by kind; 225 only serves when there is none yet.
  cbServer->resize(cbServer->width() > 0 ? cbServer->width() : 225, 21);
  bChooseDirectory->setGeometry(260, 98, 24, 21);
  lbDatabase->setGeometry(10, 126, 90, 21);
  cbDatabase->setGeometry(105, 126, 225, 21);
  btProxy->setGeometry(105, 152, 225, 23);
  gbLogin->setGeometry(10, 180, 320, 150);
  rbTrustedConnection->setGeometry(10, 20, 200, 19);
  rbStandardSecurity->setGeometry(10, 40, 200, 19);
  lbUserName->setGeometry(10, 64, 80, 21);
  UserName->setGeometry(95, 64, 210, 21);
  lbPassword->setGeometry(10, 90, 80, 21);
  Password->setGeometry(95, 90, 210, 21);
  cbRememberPassword->setGeometry(10, 118, 150, 19);
  cbUseLocalConfig->setGeometry(165, 118, 150, 19);
  cbAutoStart->setGeometry(10, 340, 150, 19);
  ConnectButton->setGeometry(340, 70, 75, 25);
  LocalizeButton->setGeometry(340, 100, 75, 25);
  SaveAliasButton->setGeometry(340, 130, 75, 25);
  CancelButton->setGeometry(340, 160, 75, 25);
  HelpButton->setGeometry(340, 190, 75, 25);
  const TDBType kind = ChosenKind();
  if (kind != dbtNone) {
    const bool before = std::exchange(updating_, true);
    const TDBType effective = EffectiveKind();
    updating_ = before;
    Arrange(effective, kind);
    // Same correction as in DefaultItems: Arrange has laid out the kind behind the alias.
    if (kind == dbtLocalAlias) {
      cbDatabase->hide();
      lbDatabase->hide();
      lbServer->setText("Alia&s:");
    }
    SetButtons();
  }
}

void TDatabaseLoginDlg::FocusFirstControl() {
  const auto showing = [](QWidget* widget) { return widget->isVisible() && widget->isEnabled(); };
  const auto empty_box = [](QComboBox* box) { return box->currentText().isEmpty(); };
  QWidget* focus = nullptr;
  // The user's own part comes first: the first empty box of the user name and the password.
  const bool login_boxes = ChosenKind() != dbtNone && !TrustedChecked();
  // With remembered credentials both boxes are filled and the focus goes to Connect, so Enter logs
  // in at once. When Connect is disabled, the tests below look for the choice that is still
  // missing; Cancel is the last resort.
  if (login_boxes && showing(UserName) && UserName->text().isEmpty())
    focus = UserName;
  else if (login_boxes && showing(Password) && Password->text().isEmpty())
    focus = Password;
  else if (ConnectButton->isEnabled())
    focus = ConnectButton;
  else if (ChosenKind() == dbtNone)
    focus = cbDBType;
  else if (showing(cbServer) && empty_box(cbServer))
    focus = cbServer;
  else if (rbTrustedConnection->isChecked())
    focus = ConnectButton;
  else if (showing(cbDatabase) && empty_box(cbDatabase))
    focus = cbDatabase;
  else if (showing(UserName) && UserName->text().isEmpty())
    focus = UserName;
  else if (showing(Password) && Password->text().isEmpty())
    focus = Password;
  else if (!Password->text().isEmpty())
    focus = ConnectButton;
  else if (showing(cbDBType))
    focus = cbDBType;
  else
    focus = CancelButton;
  focus->setFocus();
}

void TDatabaseLoginDlg::showEvent(QShowEvent* event) {
  // The visibility tests of FocusFirstControl are true only for controls on screen, so the focus
  // is set here and not in the constructor.
  QDialog::showEvent(event);
  FocusFirstControl();
  raise();
  activateWindow();
}

bool TDatabaseLoginDlg::eventFilter(QObject* watched, QEvent* event) {
  // The double click is consumed; other events take their normal way to the images.
  if ((watched == qvExpertImage || watched == qvSimpleImage) && event->type() == QEvent::MouseButtonDblClick) {
    qvImageDblClick(static_cast<QMouseEvent*>(event)->modifiers());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// --- TProxySettingsDlg ----------------------------------------------------------------------

TProxySettingsDlg::TProxySettingsDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("ProxySettingsDlg");
  setWindowTitle("Proxy Server Settings");
  setFixedSize(330, 230);
  auto* label = PlainLabel("Proxy Server:", this, "lbProxy");
  label->setGeometry(10, 10, 90, 21);
  proxyURL = new QLineEdit(this);
  proxyURL->setObjectName("proxyURL");
  proxyURL->setGeometry(105, 10, 215, 21);
  label = PlainLabel("Proxy Bypass:", this, "lbProxyBypass");
  label->setGeometry(10, 38, 90, 21);
  proxyBypassTx = new QPlainTextEdit(this);
  proxyBypassTx->setObjectName("proxyBypassTx");
  proxyBypassTx->setGeometry(105, 38, 215, 80);
  label = PlainLabel("Username:", this, "lbUsername");
  label->setGeometry(10, 126, 90, 21);
  Username = new QLineEdit(this);
  Username->setObjectName("Username");
  Username->setGeometry(105, 126, 215, 21);
  label = PlainLabel("Password:", this, "lbPassword");
  label->setGeometry(10, 154, 90, 21);
  Password = new QLineEdit(this);
  Password->setObjectName("Password");
  Password->setEchoMode(QLineEdit::Password);
  Password->setGeometry(105, 154, 215, 21);
  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  OKButton->setGeometry(160, 192, 75, 25);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(245, 192, 75, 25);
  connect(OKButton, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  if (parent) move(parent->geometry().center() - rect().center());
}

// Stores the values as the proxy defaults in the options key, with the password in its enciphered
// form bound to the proxy user name. The return inside leaves only the lambda, so the dialog is
// accepted even when nothing could be stored, and EditProxySettings still applies the values to
// the connection.
void TProxySettingsDlg::OKClick() {
  IgnoreFailure("proxy defaults that cannot be stored are not kept", [&] {
    TRegistry registry;
    if (!registry.OpenKey(kOptionsRegistryKey, true)) return;
    registry.WriteString("Proxy", S(proxyURL->text()));
    registry.WriteString("Proxy Bypass", S(proxyBypassTx->toPlainText()));
    registry.WriteString("Proxy Username", S(Username->text()));
    registry.WriteString("Proxy Password", EncryptProxyPassword(S(Username->text()), S(Password->text())));
  });
  done(QDialog::Accepted);
}

bool EditProxySettings(TQvDatabase& database, QWidget* parent) {
  TModalScope modal;
  TProxySettingsDlg dialog(parent);
  dialog.proxyURL->setText(Q(database.Proxy()));
  dialog.proxyBypassTx->setPlainText(Q(database.ProxyBypass()));
  dialog.Username->setText(Q(database.ProxyUser()));
  dialog.Password->setText(Q(database.ProxyPassword()));
  // The connection is changed only after OK; on Cancel it keeps its earlier proxy settings, and
  // false tells the caller so.
  if (dialog.exec() != QDialog::Accepted) return false;
  database.SetProxy(S(dialog.proxyURL->text()));
  database.SetProxyBypass(S(dialog.proxyBypassTx->toPlainText()));
  database.SetProxyUser(S(dialog.Username->text()));
  database.SetProxyPassword(S(dialog.Password->text()));
  return true;
}

}  // namespace qv
