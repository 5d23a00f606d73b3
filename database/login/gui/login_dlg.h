#pragma once
// TDatabaseLoginDlg: the "Login" dialog. The user picks a connection kind, a server (alias,
// data source, directory or URL) and a database, the security, user name and password, and
// connects. The dialog edits its connection directly: every change of a choice loads that
// connection's stored settings and shows them. It can also save the choice as a local alias
// and make the configuration a local one.
//
// TProxySettingsDlg: the "Proxy Server Settings" of a middle-tier connection over HTTP,
// reached through "Proxy Server Settings" in the expert layout of the HTTP kinds.
//
// Texts from outside (server and alias names, stored values) are shown as plain text. No
// password typed here is traced or logged.

#include <QDialog>
#include <string>

#include "database/connection/connection_kinds.h"
#include "database/login/login.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace qv {

class IConfigurationSession;
class ILoginSession;
class TQvDatabase;

class TDatabaseLoginDlg : public QDialog, public ILoginDialog {
public:
  // A dialog for `database` (which outlives it) of `session` (may be null); nothing is filled
  // until InitializeFromDatabase.
  TDatabaseLoginDlg(ILoginSession* session, TQvDatabase& database, QWidget* parent = nullptr);
  ~TDatabaseLoginDlg() override;

  // Fills the dialog from its connection: options, kinds, server, database, security and the
  // layout (expert when LoginExpertMode is set or no default kind is chosen).
  void InitializeFromDatabase();
  // Shows the dialog modally inside the modal state of every main window; true for OK.
  bool Execute();
  // Stores the choices: the typed names in their lists and, with `write_options`, the options,
  // the kind's default server and the use counters.
  void SaveLoginSettings(bool write_options);
  void SimpleMode();
  void ExpertMode();
  // Whether the expert layout shows (the login group box has a caption).
  bool IsExpertLayout() const;

  // The change handler of the kind, server and database boxes, the security buttons and the
  // user name and password fields.
  void DefaultItems(QObject* sender);

  void ConnectButtonClick(Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void LocalizeButtonClick();
  void SaveAliasButtonClick();
  void bChooseDirectoryClick();
  void btProxyClick();
  // Ctrl toggles the layout; Shift stores the settings without the options.
  void qvImageDblClick(Qt::KeyboardModifiers modifiers);
  void TrustedChoicePanelEnter();
  void cbUseLocalConfigClick();

  // The configuration database's login: "Make Local" is offered and the login writes the
  // defaults.
  void SetConfigurationLogin(bool value) { configuration_login_ = value; }
  bool ConfigurationLogin() const { return configuration_login_; }
  // The host that shows the dialog (kept with a reference); null: none.
  void SetHost(IDispatch* host);
  IDispatch* Host() const { return host_; }
  // The connection the dialog edits now: its own, or the one a login adopted.
  TQvDatabase& Connection() const { return *database_; }
  ILoginSession* Session() const { return session_; }

  // --- ILoginDialog
  void AcceptAndHide() override;
  void ShowAgain() override;
  void SessionGone() override;

  // The values derived from the controls.
  TDBType ChosenKind() const;
  std::string RawServerText() const;
  std::string ServerText() const;
  std::string DatabaseText() const;
  TDBType EffectiveKind() const;

  // The directory chooser: a non-native folder dialog that may create folders, starting at
  // `start`; the chosen folder, empty when cancelled.
  static std::string ChooseDirectory(QWidget* parent, const std::string& caption, const std::string& start);

  QPushButton* ConnectButton;
  QPushButton* LocalizeButton;
  QPushButton* SaveAliasButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;
  QCheckBox* cbAutoStart;
  QLabel* lbDBType;
  QComboBox* cbDBType;
  QLabel* lbServer;
  QComboBox* cbServer;
  QToolButton* bChooseDirectory;
  QLabel* lbDatabase;
  QComboBox* cbDatabase;
  QPushButton* btProxy;
  QGroupBox* gbLogin;
  QRadioButton* rbTrustedConnection;
  QRadioButton* rbStandardSecurity;
  QLabel* lbUserName;
  QLineEdit* UserName;
  QLabel* lbPassword;
  QLineEdit* Password;
  QCheckBox* cbRememberPassword;
  QCheckBox* cbUseLocalConfig;
  QLabel* qvExpertImage;
  QLabel* qvSimpleImage;

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Kind, server box style and labels of the effective kind; `chosen` decides whether typing
  // is allowed in the server box.
  void Arrange(TDBType effective, TDBType chosen);
  void RebuildServerList(TDBType kind);
  void RebuildDatabaseList(TDBType kind);
  void UpdateConnectionFromDialog(QObject* sender);
  void SetButtons();
  void FollowLocalConfiguration();
  void FocusFirstControl();
  // Selects the item `text` of `box` (exact text first, then without regard to case) or, for
  // an editable box, types it; false when a drop-down list does not hold it.
  static bool SelectText(QComboBox* box, const std::string& text);
  bool TrustedChecked() const;
  bool ProgramNetworkMode() const;
  void SetModalOk(bool ok) { modal_ok_ = ok; }

  ILoginSession* session_;
  TQvDatabase* database_;
  IDispatch* host_ = nullptr;
  bool updating_ = false;
  bool configuration_login_ = false;
  bool modal_ok_ = false;
  bool expert_ = true;
};

class TProxySettingsDlg : public QDialog {
public:
  explicit TProxySettingsDlg(QWidget* parent = nullptr);

  // Stores the four values as the process's proxy defaults in the options key (the password
  // in its stored form) and closes with OK; nothing is stored when the key cannot be opened.
  void OKClick();

  QLineEdit* proxyURL;
  QPlainTextEdit* proxyBypassTx;
  QLineEdit* Username;
  QLineEdit* Password;
  QPushButton* OKButton;
  QPushButton* CancelButton;
};

// The proxy dialog for `database`, inside the modal state of every main window: after OK the
// connection takes the proxy, bypass list, user and password. True after OK.
bool EditProxySettings(TQvDatabase& database, QWidget* parent = nullptr);

}  // namespace qv
