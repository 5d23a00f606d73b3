#pragma once
// TConnectionsForm: the one connections window of the process, its first form. It lives in the
// tray, lists the configuration sessions (one row per session that does not share another's
// databases), opens main windows and logins, releases unused sessions and edits the default
// options. Its one-second timer counts the unused sessions down, frees those whose keep time
// ran out and ends a process that has nothing left to do.
//
// The unit also owns the process shut-down (CanCloseApplication, ShutdownApplication) and the
// application-wide exception handler (HandleApplicationException), which both the event loop
// (TQvQtApplication) and the message layer's guarded routines lead to.
//
// Closing the window only hides it; the tray icon's double click brings it back. On a desktop
// without a tray (and offscreen) the window works the same without an icon. GUI thread only.
//
// Unit contract: one unit with the start-up (start_up.h), the connections window, the
// connection application and the embedded main window; see shell/app/start_up.h.

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <functional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTreeWidget;
class QTreeWidgetItem;
class QCloseEvent;

namespace qv {
class TQvConfiguration;
}

namespace qv::app {

// The About box; the tray item that opens it is disabled while none is installed.
class IAboutBox {
public:
  virtual ~IAboutBox() = default;
  virtual void ShowAboutBox(QWidget* owner) = 0;
};
IAboutBox* AboutBox();
// Installs `box` (null removes it); answers the one before.
IAboutBox* SetAboutBox(IAboutBox* box);

// What the window and the shut-down reach outside the configuration sessions; an unset member
// takes the real service.
struct TConnectionsServices {
  // Whether some session's main window is in design mode or embedded in another program's
  // window (none: no main window does).
  std::function<bool()> MainWindowBlocksExit;
  // Whether the active form is shown modal (real: Qt's active modal widget).
  std::function<bool()> ActiveFormModal;
  // The number of scripts running in the process (real: the script host's count).
  std::function<int()> ScriptsRunning;
  // The number of live automation objects besides the process's own services (real: the
  // object layer's count above the one taken by MarkServiceObjectBaseline).
  std::function<long()> LiveObjectCount;
  // Shuts the script debugger down (none: there is nothing to shut down).
  std::function<void()> ShutdownScriptDebugger;
  // Ends the application (real: marks it terminating and quits the event loop).
  std::function<void()> Terminate;
  // Runs the OnExceptionCode script of `session` (null: none) protected, with the exception's
  // class name and message; false when the session has no such script (real: the session's
  // script environment).
  std::function<bool(TQvConfiguration* session, const std::string& class_name, const std::string& message)>
      RunExceptionCode;
  // The framework's standard exception box (real: an error box with the message).
  std::function<void(const std::string& message)> ShowExceptionBox;
  // The login dialog of a session that is not logged in (real: the configuration login with
  // its dialog).
  std::function<void(TQvConfiguration& session)> LoginDialog;
  // The options dialog on the default system component (real: ShowDefaultOptionsDialog).
  std::function<void(QWidget* owner)> DefaultOptionsDialog;
};
TConnectionsServices& ConnectionsServices();

// Takes the object layer's present count of live objects as the process's own services (the
// connection application object, the shell service); the automatic exit counts only those above.
void MarkServiceObjectBaseline();

// The tray tip for `sessions` sessions, cut to 62 characters.
std::string TrayTipText(int sessions, bool standalone);
// The "Usage" column of a session: "Used (<n>conns)", "Unused" or "Unused (<n>sec)".
std::string UsageText(const TQvConfiguration& session);
// Whether the session's active database is connected and authenticated.
bool SessionLoggedIn(const TQvConfiguration& session);

class TConnectionsForm : public QMainWindow {
public:
  TConnectionsForm();
  // Closes all sessions (their main windows first), forgets the window and ends the application.
  ~TConnectionsForm() override;
  TConnectionsForm(const TConnectionsForm&) = delete;
  TConnectionsForm& operator=(const TConnectionsForm&) = delete;

  // The process's connections window; null before CreateConnectionsForm and after it is gone.
  static TConnectionsForm* Instance();

  void RefreshList();
  void UpdateButtons();
  void Timer1Timer();

  void NewClick();
  void LoginClick();
  void DesktopClick();
  void ReleaseButtonClick();
  void OptionsClick();
  void AboutClick();
  void ExitBtnClick();
  void ShowConnections1Click();

  // The session of a list row; null when it has gone.
  TQvConfiguration* SessionOfItem(const QTreeWidgetItem* item) const;
  // The session of the selected row; null without one.
  TQvConfiguration* SelectedSession() const;
  // Selects the row of `session`; false when it has none.
  bool SelectSession(const TQvConfiguration* session);

  const std::string& TrayTip() const { return tray_tip_; }
  bool TrayIconActive() const { return tray_active_; }
  bool Closing() const { return closing_; }

  // The controls.
  QPushButton* New = nullptr;
  QPushButton* ReleaseButton = nullptr;
  QPushButton* Login = nullptr;
  QPushButton* Desktop = nullptr;
  QPushButton* Options = nullptr;
  QPushButton* ExitBtn = nullptr;
  QTreeWidget* Connections = nullptr;
  QLabel* Label1 = nullptr;
  QTimer* Timer1 = nullptr;
  QMenu* FileMenu = nullptr;
  QAction* FileNew = nullptr;
  QAction* FileRelease = nullptr;
  QAction* FileLogin = nullptr;
  QAction* FileDesktop = nullptr;
  QAction* FileOptions = nullptr;
  QAction* FileExit = nullptr;
  QMenu* Popup = nullptr;
  QAction* ShowConnections1 = nullptr;
  QAction* PopupNew = nullptr;
  QAction* DefaultOptions1 = nullptr;
  QAction* PopupExit = nullptr;
  QAction* About1 = nullptr;
  // Null on a desktop without a tray.
  QSystemTrayIcon* TrayIcon = nullptr;

protected:
  // Never closes: hides the window.
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void SetTray(const std::string& tip, bool active);

  std::string tray_tip_;
  bool tray_active_ = false;
  bool closing_ = false;
};

// Creates the connections window as the application's first form; answers the one that
// exists when called again.
TConnectionsForm* CreateConnectionsForm();

// False while a main window is in design mode or embedded, a script runs or the active form is
// modal.
bool CanCloseApplication();
// Stops the timer, shuts the script debugger down, withdraws the connection application
// object, closes every main window and frees all sessions, the trace service and the debug log,
// and ends the application. False when a main window refused to close: then the timer runs
// again and the connection application object is published again, so the process goes on as
// before. A call while a shut-down runs (from a window or a signal handled inside it) does
// nothing and answers false: the running one goes on.
bool ShutdownApplication();
// True while ShutdownApplication runs: nothing new starts then (the Tip of the Day among them).
bool ApplicationShuttingDown();

// Exceptions no one else handled. Cancellations, parse errors and missing columns are dropped;
// for the others the active session's OnExceptionCode runs, or (without one, or when it fails)
// the standard exception box shows the message. Never raises.
void HandleApplicationException(const std::exception_ptr& exception);

// Whether `key` (a virtual key code) is one of the keys the menu bar takes as a shortcut while
// the mouse is captured: F3, F4, F5, F8 and F9. Qt delivers shortcuts during a mouse grab on its
// own, so nothing needs to install this.
bool ShortcutWhileCaptured(int key);

// The application: every exception an event handler lets out goes to HandleApplicationException
// instead of crossing the event loop.
class TQvQtApplication : public QApplication {
public:
  TQvQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace qv::app
