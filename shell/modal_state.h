#pragma once
// The process-wide modal state. A process shows one main window per session, some of them
// embedded in another program's window; Qt's application-modal dialogs block input to them but
// leave the embedding hosts usable. Every box and modal dialog of the program is therefore
// bracketed by BeginModalState and EndModalState, which disable every main window of the
// process (and tell each embedding host to stop accepting input), and restore the windows and
// the keyboard focus afterwards. Modal states nest: only the outermost one disables and
// restores.
//
// The main window and the list of main windows are built above this unit; it sees them only
// through IModalMainWindow and IMainWindowList. GUI thread only.

#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/messages/messages.h"

namespace qv {

class TQvConfiguration;

// What a window answers about its session: a main window its own session, later a notebook
// window or report dialog the session it works in.
class IActiveSessionSource {
public:
  virtual ~IActiveSessionSource() = default;
  virtual TQvConfiguration* ActiveSession() const = 0;
};

// The modal side of a main window. The count and close-pending flag live in the window; the
// modal state changes them, the window's close handler reads and sets ClosePending.
class IModalMainWindow : public IMessageTarget, public IActiveSessionSource {
public:
  // The window's widget; null once the window is being destroyed.
  virtual QWidget* Widget() = 0;
  // Nesting depth of the modal state for this window; 0 = not modal.
  virtual int ModalCount() const = 0;
  virtual void SetModalCount(int count) = 0;
  // A close request arrived while the window was modal.
  virtual bool ClosePending() const = 0;
  // Ends what a refused close left pending: the window lets its session go.
  virtual void DetachSession() = 0;
  // The quitting mark: the application is ending; running row fetches stop when they see it.
  virtual bool Quitting() const = 0;
  virtual void SetQuitting(bool quitting) = 0;
  // Embedding host hooks. Asks a connected host to let process `pid` take the foreground (may
  // raise; nothing when the host has not connected the event).
  virtual void HostAllowSetForeground(qint64 pid) = 0;
  // Tells an in-place host frame to accept or refuse modeless input (nothing without one).
  virtual void HostEnableModeless(bool enable) = 0;
};

// The main windows of the process in creation order.
class IMainWindowList {
public:
  virtual ~IMainWindowList() = default;
  virtual std::vector<IModalMainWindow*> MainWindows() const = 0;
};

// The installed list; null until the shell installs one (then no window is disabled).
IMainWindowList* MainWindowList();
// Installs (null: removes) the list; returns the one before.
IMainWindowList* SetMainWindowList(IMainWindowList* list);

// The session of the active window when it is an IActiveSessionSource (a main window, later a
// notebook window or report dialog); null for any other window or none.
TQvConfiguration* GetActiveSession();
// The main window of `session` in MainWindowList; null for none or no session.
IModalMainWindow* MainWindowOfSession(const TQvConfiguration* session);
// The main window of the active session; null without one.
IModalMainWindow* ActiveSessionMainWindow();

// Enters the modal state for `form` (null: none): remembers it and the focused widget, adds
// one to every main window's count and disables those that become modal.
void BeginModalState(IModalMainWindow* form);
// Leaves it: lowers every count; a window whose count reaches 0 detaches its session when a
// close was pending, is enabled again, and, when the focus was inside it at the outermost
// BeginModalState, gets the focus back through kMsgModalFocus posted to it. A failing detach
// does not stop the other windows' restore; its exception is raised after them.
void EndModalState();
// EndModalState for cleanup paths: a failure is written to standard error instead of raised.
void EndModalStateOrReport() noexcept;
// The form of the current modal state; null outside one or when none was given.
IModalMainWindow* ModalForm();

// Moves `dialog` (an unparented top-level window) so that it is centred over the current modal
// form's window; nothing outside a modal state or without a visible form.
void PlaceOverModalForm(QWidget* dialog);

// Makes a line edit in password mode show "*" for each character.
void UseAsteriskPasswordCharacter(QWidget* line_edit);

// BeginModalState in the constructor, EndModalState in the destructor, so the state is left on
// every path out of a dialog.
class TModalStateGuard {
public:
  explicit TModalStateGuard(IModalMainWindow* form) { BeginModalState(form); }
  // A failure while leaving (a session that does not detach) is written to standard error.
  ~TModalStateGuard() { EndModalStateOrReport(); }
  TModalStateGuard(const TModalStateGuard&) = delete;
  TModalStateGuard& operator=(const TModalStateGuard&) = delete;
};

// Gives `control` the keyboard focus; the program's one hook where a form focuses its active
// control. A control inside a main window that is modal cannot take the focus while it is
// disabled: it becomes the control the end of the modal state gives the focus back to, and
// the windows stay disabled.
void FocusThroughModalState(QWidget* control);

// The main window's handler of kMsgModalFocus: focuses the control the message carries, when
// it still exists and lies inside `main_window`. True when the message was that one.
bool HandleModalFocusMessage(QWidget* main_window, QEvent* event);

}  // namespace qv
