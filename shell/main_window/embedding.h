#pragma once
// TEmbedding: the main window of one configuration session. Desktop mode makes it a top-level
// frame of its own whose notebook windows are sub-windows of its MDI area; embedded mode makes
// it the form of a hosted control, which shows its notebooks in its own notebooks panel and logs
// in on its first timer tick from the values its host set.
//
// Its life: created (the window joins the process's list of main windows) -> first visible ->
// logging in (desktop: SetDesktop; embedded: the first tick) -> logged in (LoginComplete: menus
// built, shown, Timer1 on) -> first show done (FirstShow: timers, start-up script, pending
// program arguments) -> running -> closing (notebooks closed, exit script, hidden) -> detached
// (DetachSession: the session released with its idle countdown) -> destroyed.
//
// The menus, toolbars, side bar, command routing, menu state, inactivity timers and session poll
// are the window's steps (main_window_steps.h); what later parts of the program provide is
// reached through main_window_services.h. GUI thread only.

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/connection/session_window.h"
#include "platform/com/hresult.h"
#include "platform/reflect/published.h"
#include "shell/idle_dialog_session.h"
#include "shell/main_window/main_window_steps.h"
#include "shell/modal_state.h"

class QLabel;
class QMdiArea;
class QTimer;
class QWidget;

namespace qv {

class IAccessibilityObject;
class IEmbeddingHostEvents;
class IMainDropTarget;
class TComponentCycler;
class TOvraProcObj;
class TQvComponent;
class TQvConfiguration;

// ShowFlags: which menus, bars and panels the window shows (all bits at creation).
constexpr std::int32_t sfAll = -1;
constexpr std::int32_t sfCloseButton = 32;

// The connection name under which an alias link from the command line is registered.
inline constexpr const char* kCommandLineDatabase = "<commandline>";

// The size of a new main window on a screen: 800 x 600 (800 x 700 on a screen at least 700
// high) when the screen is wider than 800 and higher than 600 pixels, else maximised.
struct TInitialWindowSize {
  bool maximised = false;
  QSize size;
};
TInitialWindowSize InitialWindowSize(QSize screen);

// A window-list entry: a notebook window or a global search results window, under its caption.
struct TWindowListEntry {
  QPointer<QWidget> form;
  std::string caption;
  bool notebook = true;
};

// Published for scripts and automation (read-only): RealEstateWidth, RealEstateHeight,
// VersionStr and the program's four version numbers, most significant first, as
// VersionRelease, VersionMajor, VersionMinor, VersionBuild.
class TEmbedding : public QMainWindow, public ISessionWindow, public IModalMainWindow, public TReflected {
  QV_PUBLISHED(TEmbedding, TReflected)

public:
  // Creates the window (FormCreate included); `screen` replaces the primary screen's size for
  // the size rule (tests). Joins the process's main-window list.
  explicit TEmbedding(std::optional<QSize> screen = std::nullopt);
  // Detaches the session (when not done yet) and leaves the main-window list.
  ~TEmbedding() override;
  TEmbedding(const TEmbedding&) = delete;
  TEmbedding& operator=(const TEmbedding&) = delete;

  // --- State
  TQvConfiguration* Configuration() const { return session_; }
  bool Desktop() const { return desktop_; }
  std::string url;
  std::string OCFURL;
  bool OCFDownloaded = false;
  std::string OCFText;
  std::string Database;
  std::string userName;
  std::string password;
  bool AutoLogin = true;
  bool GuaranteeLoad = false;
  std::int32_t ShowFlags = sfAll;
  std::string ConfigName;
  // The host closed the control without saving: closing asks no notebook about its changes.
  bool CloseWithoutSaving = false;
  const std::string& LoginState() const { return login_state_; }
  bool LoginDone() const { return login_done_; }
  bool LoginAttempted() const { return login_attempted_; }
  bool FirstVisibleDone() const { return first_visible_done_; }
  bool FirstShowDone() const { return first_show_done_; }
  bool StartupScriptDone() const { return startup_script_done_; }
  bool Detached() const { return detached_; }
  bool Destroying() const { return destroying_; }
  // Login completion failed: the window is released (freed by the event loop).
  bool Released() const { return released_; }
  void SetShowSplash(bool value) { show_splash_ = value; }
  void SetShowDialog(bool value) { show_dialog_ = value; }

  // The window's steps (menus, routing, timers, poll).
  IMainWindowSteps& Steps() { return *steps_; }
  const IMainWindowSteps& Steps() const { return *steps_; }
  // The idle dialogs' face of the window's session.
  IIdleDialogSession& IdleDialogSession() { return idle_session_; }
  // The embedding host's sink; null for a desktop window.
  IEmbeddingHostEvents* HostEvents() const { return host_events_; }
  void SetHostEvents(IEmbeddingHostEvents* events) { host_events_ = events; }

  // --- Controls
  QTimer* Timer1 = nullptr;
  QMdiArea* MdiArea = nullptr;
  QWidget* NotebooksPanel = nullptr;
  QWidget* NotebookTitlePanel = nullptr;
  QLabel* NotebookTitleLabel = nullptr;
  // The window's client size in pixels: its area below the menu bar.
  int RealEstateWidth() const;
  int RealEstateHeight() const;
  // Where the next cascaded notebook window goes in the MDI area (pixels from its top left).
  int CascadeLeft = 0;
  int CascadeTop = 0;
  // The screen size the window was made for (the primary screen's, or the one a test gave).
  QSize ScreenSize() const { return screen_size_; }

  // --- Life cycle
  // Stores the mode; for desktop mode makes the window a frame of its own, and with AutoLogin
  // and no session yet logs in (every failure swallowed).
  void SetDesktop(bool value);
  // Desktop mode without a login, for the process's shut-down.
  void SetDesktopStandalone();
  // The progress text: on the splash window, as LoginState and to the host.
  void SetProgressText(const std::string& text);
  // One tick of Timer1: the embedded login, then FirstShow.
  void Timer1Timer();
  // Logs an embedded window in from its host's values (message $4420); failures swallowed.
  void EmbeddedLogin();
  // The first time the window becomes visible (once).
  void PrepareFirstVisible();
  // Splash, tips, timers and poll once; the pending menu update; the start-up script and the
  // pending program arguments once.
  void FirstShow();
  // Runs the system component's start-up script protected (also after a configuration reload).
  void RunStartupCode();

  // --- Notebooks and configured menu targets
  QWidget* OpenWorksheet(int key, int mode);
  QWidget* OpenDataEntry(int key);
  void OpenNotebookMenuItem(int key);
  void OpenDataEntryMenuItem(int key);
  void OpenReportFormMenuItem(int key);
  void OpenReportScriptMenuItem(int key);
  // Runs the local copy of file component `key` as a program; a failure is reported as a
  // configuration error.
  void ExecuteFile(int key);
  // Runs a menu item's procedure protected.
  void RunMenuItemCode(TOvraProcObj* procedure);
  // The session's application component (the first of the application components read at
  // login); null before login completion or without a session.
  TQvComponent* ApplicationComponent() const;

  // --- Recent Items of the File menu
  struct TRecentItem {
    std::string Caption;
    std::string Script;
  };
  // Appends an entry: every single "&" of the caption doubled so that it shows as written, then
  // cut to its first 30 characters; while more than 8 entries are kept the oldest goes.
  void AddHistory(const std::string& caption, const std::string& script);
  const std::vector<TRecentItem>& RecentItems() const { return recent_items_; }
  // Runs the script of entry `index` sandboxed, labelled "history", with the window as sender.
  void dxRecentItemsClick(int index);

  // --- Window list and notebook title
  void AddWindow(QWidget* form);
  void RemoveWindow(QWidget* form);
  void RefreshWindowCaptions();
  void UpdateNotebookTitle();
  // A notebook window was activated: the other notebooks drop their unused tab windows, the
  // side bar and the notebook title follow.
  void NotebookActivated(QWidget* activated = nullptr);
  // Every other notebook window of the window list drops the windows of the tab pages it does
  // not show.
  void ReleaseInactiveNotebookTabs(QWidget* activated);
  // The window's accessibility object; null without one.
  IAccessibilityObject* Accessibility() const { return accessibility_.get(); }
  // Whether the session's report engine has been started (once per session).
  bool ReportEngineStarted() const { return report_engine_started_; }
  void SetReportEngineStarted(bool value) { report_engine_started_ = value; }
  // Keeps the open file descriptor `fd` until the window is destroyed, which closes it.
  void HoldFile(int fd) { held_files_.push_back(fd); }
  // The window's drop target; null before the window was first visible and after detach.
  IMainDropTarget* DropTarget() const { return drop_target_.get(); }
  void RenameWindowListEntry(QWidget* form);
  const std::vector<TWindowListEntry>& WindowList() const { return window_list_; }

  // --- Closing
  // S_OK when every notebook and report window of the session closed; E_ABORT when one refused
  // or the window is modal (then the close is left pending).
  HRESULT CloseSessionWindows();
  // Lets the session go (once): timers, drop target, tear-down, the list, the session's
  // notebook windows, the session released with its idle countdown, the open files.
  void DetachSession() override;
  // Frees the configured menu items (through the steps).
  void TearDown();
  // Files that scripts opened for this window; closed at detach.
  std::vector<int>& OpenFiles() { return open_files_; }

  // --- ISessionWindow
  std::string GetCheckedDatabaseName() const override;
  void SendStatusMessage(unsigned message, const std::string& status_text) override;
  IConfigurationSession* Session() const override;
  void SetSession(IConfigurationSession* session) override;
  bool ShowSplash() const override { return show_splash_; }
  bool ShowDialog() const override { return show_dialog_; }
  void LoginComplete() override;
  void SetStatusHint(const std::string& text) override;
  bool StopRequested() const override;
  void DispatchSessionMessage(int message, int parameter) override;
  void DetachEvents() override;
  void CloseWindow() override;
  void SessionFreed() override;
  void StartInactivityTimers() override;
  void PostShowText(const std::string& text) override;
  void DispatchCodedCommand(int group, int item) override;
  void RebuildMenus() override;

  // --- IModalMainWindow
  void Dispatch(TMessage& message) override;
  void Post(const TMessage& message) override;
  TQvConfiguration* ActiveSession() const override { return session_; }
  QWidget* Widget() override { return destroying_ ? nullptr : this; }
  int ModalCount() const override { return modal_count_; }
  void SetModalCount(int count) override { modal_count_ = count; }
  bool ClosePending() const override { return close_pending_; }
  bool Quitting() const override { return quitting_; }
  void SetQuitting(bool quitting) override { quitting_ = quitting; }
  void HostAllowSetForeground(qint64 pid) override;
  void HostEnableModeless(bool enable) override;

protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  class TIdleSession : public IIdleDialogSession {
  public:
    explicit TIdleSession(TEmbedding& window) : window_(window) {}
    int IdleTimeoutLogin() const override;
    int IdleTimeoutShutdown() const override;
    int MaxFailedAttempts() const override;
    std::string Password() const override;
    bool OpenConfigurationAutoStarted() override;
    IModalMainWindow* MainWindow() const override;

  private:
    TEmbedding& window_;
  };

  void FormCreate(std::optional<QSize> screen);
  // FormClose: false when the close is refused.
  bool FormClose();
  void LoginFailed(const std::exception& failure);
  void OpenSessionLogin();
  void OpenPendingArguments();

  TQvConfiguration* session_ = nullptr;
  bool desktop_ = false;
  QSize screen_size_;
  bool show_splash_ = true;
  bool show_dialog_ = true;
  std::string login_state_;
  bool login_done_ = false;
  bool login_attempted_ = false;
  bool first_visible_done_ = false;
  bool first_show_once_done_ = false;
  // The Tip of the Day is to show after the first show.
  bool tip_pending_ = false;
  bool first_show_done_ = false;
  bool startup_script_done_ = false;
  bool detached_ = false;
  bool released_ = false;
  bool destroying_ = false;
  bool closing_ = false;
  int modal_count_ = 0;
  bool close_pending_ = false;
  bool quitting_ = false;
  std::unique_ptr<IMainWindowSteps> steps_;
  TIdleSession idle_session_{*this};
  IEmbeddingHostEvents* host_events_ = nullptr;
  std::unique_ptr<IMainDropTarget> drop_target_;
  std::unique_ptr<TComponentCycler> application_components_;
  std::unique_ptr<IAccessibilityObject> accessibility_;
  bool report_engine_started_ = false;
  std::vector<int> held_files_;
  std::vector<TWindowListEntry> window_list_;
  std::vector<TRecentItem> recent_items_;
  std::vector<int> open_files_;

  friend TEmbedding* CreateEmbeddingWindow(TQvConfiguration*, const std::optional<std::string>&, std::optional<QSize>);
};

// Creates, logs in and shows a desktop main window for `session` (null: the window logs in
// itself) and the alias link `alias_or_url` (nullopt: none given). Answers the window, or null
// when the application is terminating or the window's session did not log in (the window is
// freed then). Serialised by a re-entrant creation lock; the lock is given back on every path.
TEmbedding* CreateEmbeddingWindow(TQvConfiguration* session, const std::optional<std::string>& alias_or_url,
                                  std::optional<QSize> screen = std::nullopt);
// Whether a window is being created now (the creation lock is held), and the session given to
// it (null: none or no creation).
bool CreatingEmbeddingWindow();
TQvConfiguration* PendingSession();

// The main windows of the process in creation order.
const std::vector<TEmbedding*>& EmbeddingWindows();

// Opens `list` in `window` when `verb` is "open": "qvi://" links open new main windows,
// "qvid://" record links go to the session's Application object, ".ocf" and ".qvs" files run
// as scripts; other items are ignored.
void OpenItems(TEmbedding& window, const std::string& verb, const std::vector<std::string>& list);
// Runs the script file `path` sandboxed in the window's session.
void RunScriptFile(TEmbedding& window, const std::string& path);
// Runs the script text `code` sandboxed in the window's session, as procedure `name`, labelled
// `label` for the trace and the error report.
void RunScriptText(TEmbedding& window, const std::string& code, const std::string& name, const std::string& label);
// OpenItems on the values that are non-empty and name existing files.
void OpenExistingFiles(TEmbedding& window, const std::vector<std::string>& values);
// OpenItems on the first main window whose session is logged in; nothing when none is.
void ExecuteShellCommand(const std::string& verb, const std::vector<std::string>& list);

// Installs the main windows as the process's main-window list and the shell's main windows;
// UninstallMainWindows removes them.
void InstallMainWindows();
void UninstallMainWindows();

}  // namespace qv
