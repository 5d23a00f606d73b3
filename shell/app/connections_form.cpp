#include "shell/app/connections_form.h"

#include <cxxabi.h>

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "config/component_classes.h"
#include "config/gui/options_dialog.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "database/connection/qv_database.h"
#include "database/login/login.h"
#include "database/query_language/parse_node.h"
#include "foundation/gui/debug_log.h"
#include "foundation/modal_message.h"
#include "foundation/quiet_exceptions.h"
#include "platform/com/com_object.h"
#include "platform/com/start_mode.h"
#include "platform/messages/messages.h"
#include "platform/registry/registry_store.h"
#include "platform/rtl/exceptions.h"
#include "script/host/ovra_environment.h"
#include "script/host/ovra_proc_site.h"
#include "script/host/script_host_services.h"
#include "shell/app/connection_app.h"
#include "shell/app/start_up.h"
#include "shell/debugging.h"
#include "shell/modal_state.h"
#include "shell/shell_main_windows.h"

static void InitConnectionsIcons() { Q_INIT_RESOURCE(connections_icons); }

namespace qv::app {

namespace {

TConnectionsForm* g_form = nullptr;
IAboutBox* g_about_box = nullptr;
long g_service_objects = 0;
// The message layer's handler before the window's own.
TMessageExceptionHandler g_previous_handler;

constexpr std::size_t kTrayTipLength = 62;
constexpr int kSessionRole = Qt::UserRole;

QIcon TrayIconOf(bool active) {
  static const bool loaded = [] {
    InitConnectionsIcons();
    return true;
  }();
  (void)loaded;
  return QIcon(active ? QStringLiteral(":/TASKBARICONACTIVE") : QStringLiteral(":/TASKBARICON"));
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The sessions the list shows, in list order: those that do not share another session's
// databases, up to the first empty slot; sessions being freed are left out.
std::vector<TQvConfiguration*> ListedSessions() {
  std::vector<TQvConfiguration*> sessions;
  TConfigurationSessionList& list = SessionList();
  for (int i = 0; i < list.Count(); ++i) {
    TQvConfiguration* session = list.Session(i);
    if (!session) break;
    if (session->IsShared() || session->Destroying()) continue;
    sessions.push_back(session);
  }
  return sessions;
}

bool Listed(const TQvConfiguration* session) {
  if (!session) return false;
  const std::vector<TQvConfiguration*> sessions = ListedSessions();
  return std::find(sessions.begin(), sessions.end(), session) != sessions.end();
}

// "EConvertError" for qv::EConvertError: the class name without its namespaces.
std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  if (const std::size_t colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

void ShowErrorBox(const std::string& message) { ModalMessageDlg(message, mtError, MsgDlgButton(mbOK)); }

bool RunExceptionCodeOf(TQvConfiguration* session, const std::string& class_name, const std::string& message) {
  TSystemComponent* system = session ? session->SystemComponentObject() : nullptr;
  if (!system || !system->OnExceptionCode()) return false;
  TScriptCall call;
  call.args = {Variant(class_name), Variant(message)};
  call.script_name = "exception code";
  ScriptEnvironmentOf(*session).ExecuteProcProtected(system->OnExceptionCode(), call);
  return true;
}

void LoginDialogOf(TQvConfiguration& session) {
  if (!session.ConfigDatabase()) return;
  LoginConfigurationDatabase(*session.ConfigDatabase(), &session, session.Alias(), {}, {}, true);
}

void TerminateTheApplication() {
  SetApplicationTerminating(true);
  QCoreApplication::quit();
}

// The services with the real ones filled in where none was given.
TConnectionsServices Services() {
  TConnectionsServices services = ConnectionsServices();
  if (!services.ActiveFormModal) services.ActiveFormModal = [] { return QApplication::activeModalWidget() != nullptr; };
  if (!services.ScriptsRunning) services.ScriptsRunning = [] { return qv::ScriptsRunning(); };
  if (!services.LiveObjectCount)
    services.LiveObjectCount = [] { return static_cast<long>(com_module::ActiveCount()) - g_service_objects; };
  if (!services.Terminate) services.Terminate = &TerminateTheApplication;
  if (!services.RunExceptionCode) services.RunExceptionCode = &RunExceptionCodeOf;
  if (!services.ShowExceptionBox) services.ShowExceptionBox = &ShowErrorBox;
  if (!services.LoginDialog) services.LoginDialog = &LoginDialogOf;
  if (!services.DefaultOptionsDialog)
    services.DefaultOptionsDialog = [](QWidget* owner) { ShowDefaultOptionsDialog(owner); };
  return services;
}

// Disables `action` while it lives and enables it again unless the action has gone meanwhile.
class TDisabledWhile {
public:
  explicit TDisabledWhile(QAction* action) : action_(action) {
    if (action_) action_->setEnabled(false);
  }
  ~TDisabledWhile() {
    if (action_) action_->setEnabled(true);
  }
  TDisabledWhile(const TDisabledWhile&) = delete;
  TDisabledWhile& operator=(const TDisabledWhile&) = delete;

private:
  QPointer<QAction> action_;
};

}  // namespace

IAboutBox* AboutBox() { return g_about_box; }

IAboutBox* SetAboutBox(IAboutBox* box) {
  IAboutBox* previous = g_about_box;
  g_about_box = box;
  return previous;
}

TConnectionsServices& ConnectionsServices() {
  static TConnectionsServices services;
  return services;
}

void MarkServiceObjectBaseline() { g_service_objects = static_cast<long>(com_module::ActiveCount()); }

std::string TrayTipText(int sessions, bool standalone) {
  std::string tip = standalone ? "Quorvia (Standalone)" : "Quorvia";
  if (sessions > 0)
    tip += ": " + std::to_string(sessions) + " connection" + (sessions > 1 ? "s" : "");
  else
    tip += ": zero connections";
  if (tip.size() > kTrayTipLength) tip.resize(kTrayTipLength);
  return tip;
}

std::string UsageText(const TQvConfiguration& session) {
  if (session.UseCount() > 0) return "Used (" + std::to_string(session.UseCount()) + "conns)";
  if (session.IdleCountdown() < 0) return "Unused";
  return "Unused (" + std::to_string(session.IdleCountdown()) + "sec)";
}

bool SessionLoggedIn(const TQvConfiguration& session) {
  const TQvDatabase* database = session.ActiveDatabase();
  return database && database->Connected() && database->Authenticated();
}

// --- The window ------------------------------------------------------------------------------

TConnectionsForm::TConnectionsForm() : QMainWindow(nullptr) {
  setObjectName(QStringLiteral("ConnectionsForm"));
  auto* central = new QWidget(this);
  auto* layout = new QHBoxLayout(central);
  auto* left = new QVBoxLayout;
  Label1 = new QLabel(QStringLiteral("Active Connections:"), central);
  Connections = new QTreeWidget(central);
  Connections->setRootIsDecorated(false);
  Connections->setColumnCount(3);
  Connections->setHeaderLabels({QStringLiteral("URL"), QStringLiteral("Usage"), QStringLiteral("Database")});
  Connections->setColumnWidth(0, 120);
  Connections->setColumnWidth(1, 120);
  Connections->setColumnWidth(2, 200);
  Connections->setSelectionMode(QAbstractItemView::SingleSelection);
  left->addWidget(Label1);
  left->addWidget(Connections);
  auto* buttons = new QVBoxLayout;
  const auto button = [&](QPushButton*& field, const char* caption, void (TConnectionsForm::*handler)()) {
    field = new QPushButton(QString::fromLatin1(caption), central);
    buttons->addWidget(field);
    connect(field, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  button(New, "New...", &TConnectionsForm::NewClick);
  button(ReleaseButton, "Release", &TConnectionsForm::ReleaseButtonClick);
  button(Login, "Login...", &TConnectionsForm::LoginClick);
  button(Desktop, "Desktop", &TConnectionsForm::DesktopClick);
  button(Options, "Options...", &TConnectionsForm::OptionsClick);
  button(ExitBtn, "Exit", &TConnectionsForm::ExitBtnClick);
  buttons->addStretch();
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
  setCentralWidget(central);
  connect(Connections, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(Connections, &QTreeWidget::itemClicked, this, [this] { UpdateButtons(); });

  // The File menu: "Desktop" and "Options..." have no handler here, "Exit" is only enabled and
  // disabled.
  FileMenu = menuBar()->addMenu(QStringLiteral("File"));
  FileNew = FileMenu->addAction(QStringLiteral("New..."), this, [this] { NewClick(); });
  FileRelease = FileMenu->addAction(QStringLiteral("Release"), this, [this] { ReleaseButtonClick(); });
  FileLogin = FileMenu->addAction(QStringLiteral("Login..."), this, [this] { LoginClick(); });
  FileDesktop = FileMenu->addAction(QStringLiteral("Desktop"));
  FileOptions = FileMenu->addAction(QStringLiteral("Options..."));
  FileExit = FileMenu->addAction(QStringLiteral("Exit"));

  Popup = new QMenu(this);
  ShowConnections1 = Popup->addAction(QStringLiteral("Show Connections"), this, [this] { ShowConnections1Click(); });
  PopupNew = Popup->addAction(QStringLiteral("New..."), this, [this] { NewClick(); });
  DefaultOptions1 = Popup->addAction(QStringLiteral("Default Options..."), this, [this] { OptionsClick(); });
  PopupExit = Popup->addAction(QStringLiteral("Exit"), this, [this] { ExitBtnClick(); });
  About1 = Popup->addAction(QStringLiteral("About qvdesk..."), this, [this] { AboutClick(); });
  connect(Popup, &QMenu::aboutToShow, this, [this] { UpdateButtons(); });

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  FormCreate();
  Timer1->start();
}

void TConnectionsForm::FormCreate() {
  // The first settings the program reads: a damaged hive stops the start here, with its own
  // text, before anything relies on it.
  TRegistryStore::Instance().CheckHives();
  setWindowTitle(QStringLiteral("Quorvia Connections"));
  // The object layer never ends the program at the release of its last object; the automatic
  // exit of the timer does that.
  SessionList().OnChange = [this] { RefreshList(); };
  UpdateButtons();
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setContextMenu(Popup);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::DoubleClick) ShowConnections1Click();
    });
  }
  SetTray(TrayTipText(0, IsStandaloneStart()), false);
  if (TrayIcon) TrayIcon->show();
  SetSessionKeepTime(ConfigTimeoutTicks());
  g_previous_handler = SetMessageExceptionHandler(
      [](IMessageTarget*, const std::exception_ptr& exception) { HandleApplicationException(exception); });
  g_form = this;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    resize(sizeHint());
    move(area.center() - rect().center());
  }
}

TConnectionsForm::~TConnectionsForm() {
  // The window goes: the list notification, the tray icon and the global reference go with it.
  SessionList().OnChange = nullptr;
  if (TrayIcon) TrayIcon->hide();
  SetMessageExceptionHandler(std::move(g_previous_handler));
  g_previous_handler = nullptr;
  if (g_form == this) g_form = nullptr;
  IgnoreFailure("the window is going: a main window that stays open cannot stop the end", [] { SweepSessions(true); });
  const TConnectionsServices services = Services();
  IgnoreFailure("the application is ending anyway", [&] { services.Terminate(); });
}

TConnectionsForm* TConnectionsForm::Instance() { return g_form; }

void TConnectionsForm::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

void TConnectionsForm::SetTray(const std::string& tip, bool active) {
  tray_tip_ = tip;
  tray_active_ = active;
  if (!TrayIcon) return;
  TrayIcon->setIcon(TrayIconOf(active));
  TrayIcon->setToolTip(Q(tip));
}

TQvConfiguration* TConnectionsForm::SessionOfItem(const QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  auto* session = reinterpret_cast<TQvConfiguration*>(item->data(0, kSessionRole).value<quintptr>());
  // The row may outlive its session for a moment: only a session still in the list counts.
  return Listed(session) ? session : nullptr;
}

TQvConfiguration* TConnectionsForm::SelectedSession() const {
  const QList<QTreeWidgetItem*> selected = Connections->selectedItems();
  return selected.isEmpty() ? nullptr : SessionOfItem(selected.front());
}

bool TConnectionsForm::SelectSession(const TQvConfiguration* session) {
  for (int i = 0; i < Connections->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = Connections->topLevelItem(i);
    if (SessionOfItem(item) == session) {
      Connections->setCurrentItem(item);
      item->setSelected(true);
      UpdateButtons();
      return true;
    }
  }
  return false;
}

void TConnectionsForm::RefreshList() {
  const std::vector<TQvConfiguration*> sessions = ListedSessions();
  {
    Connections->setUpdatesEnabled(false);
    const auto has_item = [this](const TQvConfiguration* session) {
      for (int i = 0; i < Connections->topLevelItemCount(); ++i)
        if (Connections->topLevelItem(i)->data(0, kSessionRole).value<quintptr>() ==
            reinterpret_cast<quintptr>(session))
          return true;
      return false;
    };
    for (TQvConfiguration* session : sessions) {
      if (has_item(session)) continue;
      auto* item = new QTreeWidgetItem(Connections);
      item->setData(0, kSessionRole, QVariant::fromValue(reinterpret_cast<quintptr>(session)));
      item->setText(0, session->URL().empty() ? QStringLiteral("Untitled") : Q(session->URL()));
      item->setText(1, QStringLiteral("new"));
    }
    for (int i = Connections->topLevelItemCount() - 1; i >= 0; --i) {
      QTreeWidgetItem* item = Connections->topLevelItem(i);
      const auto key = item->data(0, kSessionRole).value<quintptr>();
      TQvConfiguration* session = nullptr;
      for (TQvConfiguration* candidate : sessions)
        if (reinterpret_cast<quintptr>(candidate) == key) session = candidate;
      if (!session) {
        delete item;
        continue;
      }
      const auto set = [item](int column, const QString& text) {
        if (item->text(column) != text) item->setText(column, text);
      };
      set(0, session->URL().empty() ? QStringLiteral("Untitled") : Q(session->URL()));
      set(1, Q(UsageText(*session)));
      set(2, SessionLoggedIn(*session) ? Q(session->ActiveDatabase()->AliasName()) : QStringLiteral("not logged in"));
    }
    Connections->setUpdatesEnabled(true);
  }
  UpdateButtons();
  const int count = SessionList().Count();
  SetTray(TrayTipText(count, IsStandaloneStart()), count > 0);
}

void TConnectionsForm::UpdateButtons() {
  const TQvConfiguration* session = SelectedSession();
  const bool logged_in = session && SessionLoggedIn(*session);
  const bool dialog = session && session->LoginDialogOpen();
  const bool login = session && !logged_in && !dialog;
  const bool desktop = session && logged_in && !dialog;
  const bool release = session && session->UseCount() == 0;
  Login->setEnabled(login);
  FileLogin->setEnabled(login);
  Desktop->setEnabled(desktop);
  FileDesktop->setEnabled(desktop);
  ReleaseButton->setEnabled(release);
  FileRelease->setEnabled(release);
  const bool exit = CanCloseApplication();
  ExitBtn->setEnabled(exit);
  FileExit->setEnabled(exit);
  PopupExit->setEnabled(exit);
  About1->setEnabled(AboutBox() != nullptr);
}

void TConnectionsForm::Timer1Timer() {
  try {
    SweepSessions(false);
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
  const TStartMode mode = StartMode();
  if (!SessionEverCreated() || (mode != TStartMode::kNormal && mode != TStartMode::kAutomation)) return;
  if (SessionList().Count() != 0 || SessionKeptOpen()) return;
  const TConnectionsServices services = Services();
  if (services.LiveObjectCount() > 0) return;
  QPointer<QTimer> timer(Timer1);
  timer->stop();
  try {
    ExitBtnClick();
  } catch (...) {
    if (timer && !ApplicationTerminating()) timer->start();
    HandleApplicationException(std::current_exception());
    return;
  }
  if (timer && !ApplicationTerminating()) timer->start();
}

void TConnectionsForm::NewClick() {
  if (IShellMainWindows* windows = ShellMainWindows()) windows->CreateEmbeddingWindow(nullptr, "");
}

void TConnectionsForm::LoginClick() {
  TQvConfiguration* session = SelectedSession();
  if (!session || SessionLoggedIn(*session) || session->LoginDialogOpen()) return;
  Services().LoginDialog(*session);
  RefreshList();
}

void TConnectionsForm::DesktopClick() {
  TQvConfiguration* session = SelectedSession();
  if (!session || !SessionLoggedIn(*session) || session->LoginDialogOpen()) return;
  IShellMainWindows* windows = ShellMainWindows();
  if (!windows) return;
  windows->CreateEmbeddingWindow(session->Acquire(), "");
}

void TConnectionsForm::ReleaseButtonClick() {
  ClearSessionEverCreated();
  TQvConfiguration* session = SelectedSession();
  if (session && session->UseCount() == 0) delete session;
}

void TConnectionsForm::OptionsClick() {
  TDisabledWhile disabled(DefaultOptions1);
  Services().DefaultOptionsDialog(this);
}

void TConnectionsForm::AboutClick() {
  IAboutBox* box = AboutBox();
  if (!box) return;
  TDisabledWhile disabled(About1);
  TModalStateGuard modal(nullptr);
  box->ShowAboutBox(this);
}

void TConnectionsForm::ExitBtnClick() {
  if (closing_ || !CanCloseApplication()) return;
  if (!ShutdownApplication()) return;
  closing_ = true;
  deleteLater();
}

void TConnectionsForm::ShowConnections1Click() {
  show();
  raise();
  activateWindow();
}

TConnectionsForm* CreateConnectionsForm() {
  if (g_form) return g_form;
  return new TConnectionsForm;
}

// --- Shut-down -------------------------------------------------------------------------------

bool CanCloseApplication() {
  const TConnectionsServices services = Services();
  if (services.MainWindowBlocksExit && services.MainWindowBlocksExit()) return false;
  if (services.ScriptsRunning() > 0) return false;
  return !services.ActiveFormModal();
}

namespace {
bool g_shutting_down = false;
}  // namespace

bool ApplicationShuttingDown() { return g_shutting_down; }

bool ShutdownApplication() {
  // The pending messages handled below may run an exit of their own (a posted terminate message,
  // a signal's end): the one shut-down goes on, the second would free what the first still uses.
  if (g_shutting_down) return false;
  struct TRunning {
    TRunning() { g_shutting_down = true; }
    ~TRunning() { g_shutting_down = false; }
  } running;
  const TConnectionsServices services = Services();
  QPointer<TConnectionsForm> form(TConnectionsForm::Instance());
  if (form) form->Timer1->stop();
  if (services.ShutdownScriptDebugger) services.ShutdownScriptDebugger();
  ProcessPendingMessages();
  RevokeConnectionApp();
  try {
    SweepSessions(true);
  } catch (...) {
    // A main window stayed open: the process goes on as it was, its idle sessions counted down
    // and itself findable by later starts.
    if (form) form->Timer1->start();
    GetConnectionApp();
    return false;
  }
  ProcessPendingMessages();
  TraceService().reset();
  if (TDebugLog::Instance()) TDebugLog::DestroyInstance();
  ProcessPendingMessages();
  services.Terminate();
  return true;
}

// --- Exceptions ------------------------------------------------------------------------------

void HandleApplicationException(const std::exception_ptr& exception) {
  if (!exception) return;
  std::string class_name = "Exception";
  std::string message = "Unknown exception";
  try {
    std::rethrow_exception(exception);
  } catch (const EFindCancelled&) {
    return;
  } catch (const ECancelActive&) {
    return;
  } catch (const ECancel&) {
    return;
  } catch (const EParseException&) {
    return;
  } catch (const EMissingColException&) {
    return;
  } catch (const std::exception& error) {
    class_name = ClassNameOf(typeid(error));
    message = error.what();
  } catch (...) {}
  try {
    const TConnectionsServices services = Services();
    try {
      if (services.RunExceptionCode(GetActiveSession(), class_name, message)) return;
    } catch (...) {
      // The script could not run: the standard box follows.
    }
    services.ShowExceptionBox(message);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n%s\n", message.c_str(), error.what());
  } catch (...) {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
}

bool ShortcutWhileCaptured(int key) {
  switch (key) {
    case 114:
    case 115:
    case 116:
    case 119:
    case 120: return true;
    default: return false;
  }
}

bool TQvQtApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleApplicationException(std::current_exception());
    return false;
  }
}

}  // namespace qv::app
