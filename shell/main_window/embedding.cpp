/*
 * Carries a main window from its building through login, first show and opened items to its close
 * and the release of its session. Windows() lists a window from FormCreate until DetachSession or
 * its destruction, and the functions that look for a window walk that list. A desktop window logs
 * in from SetDesktop, a hosted one from a Timer1 tick; LoginComplete then builds the menus and
 * starts Timer1, whose tick runs FirstShow. Menus, side bar, status texts and other messages go to
 * steps_, and the rest of the program is reached through MainWindowServices(), whose entries may
 * be null. Since scripts, dialogs and event loops can end a window midway, flags and QPointers are
 * tested between steps.
 */
#include "shell/main_window/embedding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "config/component_classes.h"
#include "config/component_cycler.h"
#include "config/data_config.h"
#include "config/gui/system_fonts.h"
#include "config/qv_component.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "config/system_component.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "foundation/modal_message.h"
#include "foundation/standard_helpers.h"
#include "foundation/system_utils.h"
#include "foundation/trace_service.h"
#include "platform/com/error_info.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/host/ovra_environment.h"
#include "script/host/ovra_snippet.h"
#include "script/host/script_host_services.h"
#include "shell/clipboard_formats.h"
#include "shell/main_window/main_window_services.h"
#include "shell/private_program.h"
#include "shell/shell_main_windows.h"
#include "shell/window_message.h"

namespace qv {

namespace {

namespace fs = std::filesystem;

// Dispatch handles kMsgEmbeddedLogin and kMsgRestartTimers itself; the other numbers fall through
// to steps_->HandleMessage.
constexpr std::uint32_t kMsgRestartTimers = 0x4416;
constexpr std::uint32_t kMsgEmbeddedLogin = 0x4420;
constexpr std::uint32_t kMsgUpdateMenus = 0x4423;
constexpr std::uint32_t kMsgOcfDownload = 0x4426;
// Shows its text in a box (the window's commands deliver it).
constexpr std::uint32_t kMsgShowTextLater = 0x441B;

// LoginComplete gives both to its TComponentCycler and takes component 0 of the result as the
// application component.
constexpr int kApplicationComponentType = 12;
constexpr int kApplicationComponentDepth = 2;

// The interval of Timer1 once the first show has run: the tick then only serves menu updates
// that a post left pending.
constexpr int kRunningTickMs = 5000;
// Replaces the 1 ms of FormCreate when a window is first shown without a session, so its login
// starts 750 ms after it appears.
constexpr int kEmbeddedLoginTickMs = 750;

// LoginFailed writes AutoStart under the first key; TipsAtStartup reads ShowTips under the second.
const char* const kOptionsKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options";
const char* const kTipsKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Tip of the Day";

// The listed windows in order of creation. The pointers do not own: FormCreate adds one and Unlist
// takes it out.
std::vector<TEmbedding*>& Windows() {
  static std::vector<TEmbedding*> windows;
  return windows;
}

// A window that is not listed leaves the list as it was, so DetachSession and the destructor can
// both call this.
void Unlist(TEmbedding* window) {
  std::vector<TEmbedding*>& windows = Windows();
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

// The creation lock: all creation runs on the GUI thread, so the lock is a re-entrancy count
// with the pending session of each level.
struct TCreationState {
  // Above zero while CreateEmbeddingWindow is on the stack. `pending` is the session given to the
  // innermost creation, and null when that creation logs in by itself.
  int depth = 0;
  TQvConfiguration* pending = nullptr;
};
TCreationState& Creation() {
  static TCreationState state;
  return state;
}

// Saves the outer level's session and puts it back on leaving, also when creation throws. With
// session A outside and a null session inside, depth goes 1, 2, 1 and pending goes A, null, A.
// Copying is barred because a second destructor would count depth down twice.
class TCreationLock {
public:
  explicit TCreationLock(TQvConfiguration* session) : before_(Creation().pending) {
    ++Creation().depth;
    Creation().pending = session;
  }
  ~TCreationLock() {
    Creation().pending = before_;
    --Creation().depth;
  }
  TCreationLock(const TCreationLock&) = delete;
  TCreationLock& operator=(const TCreationLock&) = delete;

private:
  TQvConfiguration* before_;
};

bool StartsWithText(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

// Being connected is not enough: the database must also be authenticated. A null session answers
// false, so callers can pass window->Configuration() untested.
bool SessionLoggedIn(const TQvConfiguration* session) {
  const TQvDatabase* database = session ? session->ActiveDatabase() : nullptr;
  return database && database->Connected() && database->Authenticated();
}

// The error_code form answers false where the path cannot be examined instead of throwing.
// Directories answer false too.
bool IsExistingFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error);
}

// The text after the last dot of `item` (empty without a dot).
std::string Extension(const std::string& item) {
  // Only the last dot counts: "a.b.ocf" gives "ocf" and "name." gives an empty text. A dot in a
  // directory counts as well, so "/a.b/file" gives "b/file".
  const std::size_t dot = item.rfind('.');
  return dot == std::string::npos ? std::string() : item.substr(dot + 1);
}

// Whether the Tip of the Day shows at start-up (on unless the user switched it off).
bool TipsAtStartup() {
  // A key that cannot be opened and a key without the value both count as on; only a stored false
  // turns the tips off.
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(kTipsKey)) return true;
  return !registry.ValueExists("ShowTips") || registry.ReadBool("ShowTips");
}

// The main windows as the modal state and the shell see them.
class TEmbeddingList final : public IMainWindowList {
public:
  // Returns a copy, so a window that opens or closes during the caller's walk does not upset the
  // walk itself.
  std::vector<IModalMainWindow*> MainWindows() const override { return {Windows().begin(), Windows().end()}; }
};

// Serves the shell with window numbers that are positions in SessionWindows(). That list is
// rebuilt on every call, so a number holds only until a session or window comes or goes.
class TShellWindows final : public IShellMainWindows {
public:
  void CreateEmbeddingWindow(TQvConfiguration* session, const std::string& alias) override {
    // An empty alias must become "none": any value, even an empty one, would make
    // CreateEmbeddingWindow set url and switch Database to kCommandLineDatabase.
    qv::CreateEmbeddingWindow(session, alias.empty() ? std::nullopt : std::optional<std::string>(alias));
  }
  std::size_t WindowCount() override { return SessionWindows().size(); }
  void OpenExistingFiles(std::size_t index, const std::vector<std::string>& values) override {
    const std::vector<TEmbedding*> windows = SessionWindows();
    // The count the caller saw may be out of date. With two windows counted and one closed since,
    // index 1 is refused here.
    if (index >= windows.size()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    qv::OpenExistingFiles(*windows[index], values);
  }
  void ExecuteShellCommand(const std::string& name, const std::vector<std::string>& arguments) override {
    qv::ExecuteShellCommand(name, arguments);
  }

private:
  // The main windows of the sessions in the session list, in the list's order.
  static std::vector<TEmbedding*> SessionWindows() {
    // A session adds at most one window, the first listed that shows it. Sessions without a window
    // are skipped, so the result can be shorter than the session list.
    std::vector<TEmbedding*> result;
    TConfigurationSessionList& list = SessionList();
    for (int i = 0; i < list.Count(); ++i) {
      TQvConfiguration* session = list.Session(i);
      for (TEmbedding* window : Windows())
        if (session && window->Configuration() == session) {
          result.push_back(window);
          break;
        }
    }
    return result;
  }
};

// Holds the two objects handed to the program and those they replaced. It lives in a
// function-local static, so the installed pointers stay valid after InstallMainWindows returns.
struct TInstalled {
  TEmbeddingList list;
  TShellWindows shell;
  IMainWindowList* list_before = nullptr;
  IShellMainWindows* shell_before = nullptr;
  bool installed = false;
};
TInstalled& Installed() {
  static TInstalled installed;
  return installed;
}

}  // namespace

// Both sides must be strictly larger than 800 by 600 for a normal window. A 1024x768 screen gives
// 800x700, 1024x650 gives 800x600, and 800x600 itself gives a maximised window with an empty size.
TInitialWindowSize InitialWindowSize(QSize screen) {
  if (screen.width() > 800 && screen.height() > 600) return {false, QSize(800, screen.height() >= 700 ? 700 : 600)};
  return {true, QSize()};
}

// Read-only properties, found by name. The version names map to the fields as written: if
// ProgramVersion() holds Major 5, Minor 2, Release 7 and Build 31, then VersionRelease is 5,
// VersionMajor 2, VersionMinor 7 and VersionBuild 31.
QV_PUBLISH(TEmbedding) {
  p.ReadOnly("RealEstateWidth", &TEmbedding::RealEstateWidth);
  p.ReadOnly("RealEstateHeight", &TEmbedding::RealEstateHeight);
  p.ReadOnly("VersionStr", [](const TEmbedding&) { return GetVersionString(true); });
  p.ReadOnly("VersionRelease", [](const TEmbedding&) { return ProgramVersion().Major; });
  p.ReadOnly("VersionMajor", [](const TEmbedding&) { return ProgramVersion().Minor; });
  p.ReadOnly("VersionMinor", [](const TEmbedding&) { return ProgramVersion().Release; });
  p.ReadOnly("VersionBuild", [](const TEmbedding&) { return ProgramVersion().Build; });
}

// --- Creation -------------------------------------------------------------------------------

TEmbedding::TEmbedding(std::optional<QSize> screen) : QMainWindow(nullptr) {
  // Must come before FormCreate, which already calls FormCreated and EnableExitItem on the steps.
  steps_ = MakeMainWindowSteps(*this);
  FormCreate(screen);
}

// Builds the widgets and sets the defaults without logging in. A given `screen` stands in for the
// primary screen's size when the window's own size is chosen.
void TEmbedding::FormCreate(std::optional<QSize> screen) {
  setWindowTitle("Quorvia");
  Windows().push_back(this);
  ShowFlags = sfAll;
  userName.clear();
  password.clear();
  Database.clear();
  AutoLogin = true;

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  NotebooksPanel = new QWidget(central);
  NotebooksPanel->setObjectName("NotebooksPanel");
  auto* notebooks_layout = new QVBoxLayout(NotebooksPanel);
  notebooks_layout->setContentsMargins(0, 0, 0, 0);
  NotebookTitlePanel = new QWidget(NotebooksPanel);
  NotebookTitlePanel->setObjectName("NotebookTitlePanel");
  NotebookTitleLabel = new QLabel(NotebookTitlePanel);
  NotebookTitleLabel->setObjectName("NotebookTitleLabel");
  // Captions are shown as written; without this QLabel could take text that looks like markup for
  // rich text.
  NotebookTitleLabel->setTextFormat(Qt::PlainText);
  // EmbeddedLogin reads this y back as the space above and below the text.
  NotebookTitleLabel->move(4, 4);
  notebooks_layout->addWidget(NotebookTitlePanel);
  notebooks_layout->addStretch();
  MdiArea = new QMdiArea(central);
  MdiArea->setObjectName("MdiArea");
  MdiArea->setBackground(palette().brush(QPalette::Dark));
  // A notebook larger than the area, or moved partly out of it, can be scrolled into view.
  MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The window starts with the hosted layout, NotebooksPanel showing and the MDI area hidden.
  // SetDesktop(true) swaps the two.
  MdiArea->hide();
  layout->addWidget(NotebooksPanel);
  layout->addWidget(MdiArea);
  setCentralWidget(central);

  // The given size wins, then the primary screen's. With neither, 1024x768 is assumed, which leads
  // to an 800x700 window.
  const QSize screen_size = screen                             ? *screen
                            : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size()
                                                               : QSize(1024, 768);
  screen_size_ = screen_size;
  const TInitialWindowSize initial = InitialWindowSize(screen_size);
  if (initial.maximised) {
    // The screen's size also where nothing maximises the window (no window manager): else
    // the window would take the size its contents ask for.
    resize(screen_size);
    setWindowState(windowState() | Qt::WindowMaximized);
  } else {
    resize(initial.size);
  }

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // The timer is only prepared here. PrepareFirstVisible starts it for a window without a session
  // and LoginComplete for one that has logged in.
  Timer1->setInterval(1);
  // An exception must not leave the slot, since Qt's event loop does not support exceptions
  // passing through it. It is reported to the user instead.
  connect(Timer1, &QTimer::timeout, this, [this] {
    try {
      Timer1Timer();
    } catch (...) {
      ReportMessageException(this, std::current_exception());
    }
  });

  Post(TMessage{kMsgUpdateMenus});
  steps_->FormCreated();
  const TMainWindowServices& services = MainWindowServices();
  // Without a CanCloseApplication service the program counts as closable, and desktop_ alone
  // decides.
  steps_->EnableExitItem(desktop_ && (!services.CanCloseApplication || services.CanCloseApplication()));
}

TEmbedding::~TEmbedding() {
  // Set first, so that calls coming back during the teardown see it: SessionFreed then schedules
  // no second deletion and PostShowText queues nothing. The steps below run inside IgnoreFailure
  // because an exception leaving a destructor would end the program.
  destroying_ = true;
  IgnoreFailure("a window being destroyed lets its session go as far as it can", [this] { DetachSession(); });
  accessibility_.reset();
  IgnoreFailure("the configured items are freed at detach; this run finds none", [this] { TearDown(); });
  drop_target_.reset();
  // These descriptors are kept until the window itself goes; those in open_files_ are closed
  // earlier, in DetachSession.
  for (int fd : held_files_) ::close(fd);
  // Needed although DetachSession also unlists: if that failed before reaching its own Unlist, the
  // list would keep a dangling pointer.
  Unlist(this);
  if (desktop_) {
    const TMainWindowServices& services = MainWindowServices();
    if (services.RefreshConnectionsButtons)
      IgnoreFailure("the connections window refreshes again at its next change",
                    [&] { services.RefreshConnectionsButtons(); });
  }
}

int TEmbedding::RealEstateWidth() const { return width(); }

// The height left under the menu. A window 700 high with a visible menu of 24 gives 676; a hidden
// or absent menu takes nothing off.
int TEmbedding::RealEstateHeight() const {
  const QWidget* menu = menuWidget();
  return height() - (menu && menu->isVisible() ? menu->height() : 0);
}

// Sets the desktop or hosted look first and logs in last, so the login already finds the right
// panels and no host events. A window that has a session skips the login, which
// CreateEmbeddingWindow relies on for a session handed to it. A failed login is swallowed, so the
// caller has to look at the session afterwards.
void TEmbedding::SetDesktop(bool value) {
  desktop_ = value;
  MdiArea->setVisible(value);
  NotebooksPanel->setVisible(!value);
  steps_->ShowDesktopItems(value);
  steps_->EnableExitItem(value);
  // A hosted window fires its host's events; a desktop window has no host.
  if (value) host_events_ = nullptr;
  if (value && AutoLogin && !session_)
    IgnoreFailure("a desktop login that fails leaves the window without a session", [this] { OpenSessionLogin(); });
}

// Only sets the state: unlike SetDesktop it changes no panel or menu and starts no login.
void TEmbedding::SetDesktopStandalone() {
  desktop_ = true;
  host_events_ = nullptr;
}

// A ConfigName picks the session by name; without one, a session is opened from url, Database and
// the user's name and password. The window's own session_ is not assigned here but arrives through
// SetSession.
void TEmbedding::OpenSessionLogin() {
  TQvConfiguration* session = nullptr;
  if (!ConfigName.empty())
    session = FindSessionByName(ConfigName, this);
  else
    session = OpenSession(nullptr, url, Database, this, userName, password, true, true);
  // The host's password serves this one login: it is not kept for anyone to read back.
  password.clear();
  // ConfigName takes the root name only when the call gave a session and the window holds one. A
  // later login of this window would then look the session up by that name.
  if (session && session_) ConfigName = session_->GetRootName();
}

// Sends the text to the start-up screen and the host and keeps it in login_state_. The host gets
// login_done_ along with it, which is false until LoginComplete has finished its steps.
void TEmbedding::SetProgressText(const std::string& text) {
  if (IStartupScreens* screens = MainWindowServices().StartupScreens) screens->ShowProgress(text);
  login_state_ = text;
  if (host_events_) host_events_->LoginState(text, login_done_);
}

// --- Login completion -----------------------------------------------------------------------

void TEmbedding::LoginComplete() {
  // Returns quietly without a session or an active database. Past this point a std::exception goes
  // through LoginFailed and on to the caller, and Timer1 starts only if the steps succeed.
  if (!session_ || !session_->ActiveDatabase()) return;
  TQvConfiguration& session = *session_;
  TQvDatabase& database = *session.ActiveDatabase();
  try {
    Post(TMessage{kMsgOcfDownload});
    steps_->RememberFixedItems();
    SetProgressText("Initializing messaging routines...");
    // The command tags are fixed in the form: nothing to set up, but the step is timed alike.
    Traced("Setting up messaging tags", {}, [] {});
    SetProgressText("Opening quorvia database...");
    if (!database.Connected()) Traced("Opening database", {}, [&] { database.Open(); });
    SetProgressText("Setting up menus...");
    Traced("Setting up menus", {}, [&] {
      // Kept in a member because ApplicationComponent() hands out its first component long after
      // the login, for example as `self` of opened scripts.
      application_components_ = std::make_unique<TComponentCycler>(
          &session, session.SystemComponentObject(), kApplicationComponentDepth, kApplicationComponentType);
      TQvComponent* application =
          application_components_->Count() > 0 ? application_components_->Component(0) : nullptr;
      // Without an application component there is nothing to build the menus from. The database is
      // closed before the message box waits for the user, and the thrown text then reaches the
      // host through LoginFailed.
      if (!application) {
        const std::string text = "Cannot find the application component!";
        IgnoreFailure("the missing component is what the user is told of", [&] { database.Close(); });
        ModalShowMessage(text);
        session.ReportConfigurationError(text);
        throw Exception(text);
      }
      steps_->ClearConfiguredMenus();
      Traced("Worksheet menu", {}, [&] { steps_->BuildNotebooksMenu(*application); });
      Traced("Reports menu", {}, [&] { steps_->BuildReportsMenu(); });
      Traced("Custom menu", {}, [&] { steps_->BuildCustomMenus(); });
      steps_->SetupSidebar();
    });
    SetProgressText("Initializing data sets...");
    session.DataConfig().LoadGlobalDatasets();
    Traced("Setting up application object", {}, [&] {
      if (IApplicationObject* application = MainWindowServices().Application) application->SetUpApplication(session);
    });
    SetProgressText("Setting up database menu...");
    Traced("Setting up database menu", {}, [&] { steps_->RebuildDatabasesMenu(); });
    SetProgressText("Windows registration...");
    RegisterClipboardFormats();
    if (const auto& end_timing = MainWindowServices().EndStartupTiming) end_timing();
    // On a first show this runs PrepareFirstVisible through showEvent. As session_ is set by now,
    // that makes the drop target but leaves Timer1 alone.
    show();
    setEnabled(true);
    // Set before the host is told, so that progress texts sent from now on also carry true.
    login_done_ = true;
    if (host_events_) {
      host_events_->LoginState("Login complete.", true);
      host_events_->LoginSucceeded(session.GetRootName());
    }
    if (accessibility_) accessibility_->BuildChildren();
  } catch (const std::exception& failure) {
    // LoginFailed only schedules the deletion, so the window still exists while the exception
    // travels on to the caller.
    LoginFailed(failure);
    throw;
  }
  // Its tick leads to FirstShow: after 1 ms for a window that had its session before it was first
  // shown, after 750 ms where PrepareFirstVisible had set the login interval.
  Timer1->start();
}

// Turns AutoStart off, tells the host and gives the window up. released_ lets
// CreateEmbeddingWindow see the failure even though SetDesktop swallowed the exception.
void TEmbedding::LoginFailed(const std::exception& failure) {
  IgnoreFailure("a registry that cannot be written keeps its AutoStart", [] {
    TRegistry registry;
    if (registry.OpenKey(kOptionsKey, false)) registry.WriteInteger("AutoStart", 0);
  });
  if (host_events_) host_events_->LoginFailed(failure.what());
  released_ = true;
  deleteLater();
}

// --- Timer and first show -------------------------------------------------------------------

void TEmbedding::Timer1Timer() {
  // Handles three states: without a session it stops the timer and tries the login; with a session
  // but no system component yet it leaves the timer running and looks again at the next tick;
  // otherwise it goes on to the first show.
  if (detached_) return;
  if (!session_) {
    Timer1->stop();
    EmbeddedLogin();
    return;
  }
  if (!session_->SystemComponentObject()) return;
  // The timer rests during FirstShow, whose startup code and waiting loop can process events; a
  // tick arriving then would enter FirstShow again.
  const bool was_enabled = Timer1->isActive();
  Timer1->stop();
  FirstShow();
  // Until the first show has completed the short interval stays, so a window that was still hidden
  // is soon tried again.
  if (first_show_done_) Timer1->setInterval(kRunningTickMs);
  if (was_enabled && !destroying_ && !detached_) Timer1->start();
}

// Reached from the first tick without a session and from kMsgEmbeddedLogin. With AutoLogin off it
// only records the attempt; a login that brings no session leaves the title panel as it was.
void TEmbedding::EmbeddedLogin() {
  login_attempted_ = true;
  if (!AutoLogin) return;
  IgnoreFailure("the host learns of a failed login from the login-failed event", [this] {
    OpenSessionLogin();
    if (!session_) return;
    if (TSystemComponent* system = session_->SystemComponentObject()) {
      const TQvFont& font = GetNotebookCaptionFont(*system, *session_);
      NotebookTitleLabel->setFont(font.font);
      QPalette palette = NotebookTitleLabel->palette();
      palette.setColor(QPalette::WindowText, font.color);
      NotebookTitleLabel->setPalette(palette);
      NotebookTitleLabel->adjustSize();
    }
    // Measures a fixed sample of tall and descending letters, so the panel's height does not
    // depend on the caption. A text height of 15 with the label at y 4 gives 15 + 2 * 4 = 23.
    const int text_height = QFontMetrics(NotebookTitleLabel->font()).boundingRect("TIjjgxy").height();
    NotebookTitlePanel->setFixedHeight(text_height + 2 * NotebookTitleLabel->y());
    ConfigName = session_->GetRootName();
  });
}

// Acts on the first show only; hiding and showing the window again changes nothing. With AutoLogin
// off and no session, Timer1 is not started here.
void TEmbedding::PrepareFirstVisible() {
  if (first_visible_done_) return;
  first_visible_done_ = true;
  if (!session_) {
    Timer1->setInterval(kEmbeddedLoginTickMs);
    if (AutoLogin) Timer1->start();
  }
  if (IMainDropTargets* targets = MainWindowServices().DropTargets) drop_target_ = targets->CreateDropTarget(*this);
}

// Runs again on later ticks, with flags marking what is done. The first part needs no visible
// window, the second waits for one, and RunPendingMenuUpdate runs on every call that finds the
// window visible. After each step that can run foreign code `alive` is tested, because the window
// may have been deleted and its members must not be touched then.
void TEmbedding::FirstShow() {
  if (destroying_) return;
  QPointer<TEmbedding> alive(this);
  if (!first_show_once_done_) {
    first_show_once_done_ = true;
    if (IStartupScreens* screens = MainWindowServices().StartupScreens) {
      screens->CloseSplash();
      // The tip waits for its reader: it shows once the window's first show is done, so that
      // nothing of the first show waits behind it.
      tip_pending_ = session_ && TipsAtStartup();
    }
    if (!alive || destroying_) return;
    steps_->CreateInactivityTimers();
    if (!alive || destroying_) return;
    steps_->PostSessionPoll();
    if (!alive || destroying_) return;
  }
  // Leaves first_show_done_ false, so Timer1Timer keeps the short interval and calls again.
  if (!isVisible()) return;
  steps_->RunPendingMenuUpdate();
  if (!alive || destroying_ || startup_script_done_) return;
  // Set before the code runs, so that a call made while it runs does not start it a second time.
  startup_script_done_ = true;
  // Runs before the pending arguments are opened, so their scripts find whatever the startup code
  // has set up.
  RunStartupCode();
  if (!alive || destroying_) return;
  OpenPendingArguments();
  if (!alive) return;
  first_show_done_ = true;
  if (const auto& done = MainWindowServices().FirstShowDone) done(*this);
  // The exchange clears the flag, so the tip is asked for at most once.
  if (!alive || !std::exchange(tip_pending_, false)) return;
  // With `this` as context, Qt drops the call if the window is destroyed first. The session is
  // tested again inside because it may have gone before the event loop gets here.
  QTimer::singleShot(0, this, [this] {
    IStartupScreens* screens = MainWindowServices().StartupScreens;
    if (screens && session_ && !destroying_ && !detached_) screens->ShowTipOfTheDay(*session_);
  });
}

// A session without a system component or startup code has nothing to run. The window is the
// event's sender.
void TEmbedding::RunStartupCode() {
  TSystemComponent* system = session_ ? session_->SystemComponentObject() : nullptr;
  if (!system || !system->StartupCode()) return;
  TScriptCall call;
  call.sender = this;
  call.event_name = "StartupCode";
  call.script_name = "startup code";
  ScriptEnvironmentOf(*session_).ExecuteProcProtected(system->StartupCode(), call);
}

void TEmbedding::OpenPendingArguments() {
  const TMainWindowServices& services = MainWindowServices();
  // Failures are shown rather than thrown, so FirstShow still goes on to mark itself done.
  try {
    if (services.ApplicationHasMainForm) {
      // Waits for the main form by running events, up to 50 ms at a time. These can delete the
      // window, and then the function returns without touching it.
      QPointer<TEmbedding> alive(this);
      while (!services.ApplicationHasMainForm()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!alive) return;
      }
    }
    std::vector<std::string> items;
    if (services.TakePendingArguments)
      for (const std::string& argument : services.TakePendingArguments())
        if (argument.find("://") != std::string::npos || IsExistingFile(argument)) items.push_back(argument);
    OpenItems(*this, "open", items);
  } catch (const std::exception& failure) {
    ModalShowMessage(std::string("Unable to process program arguments. ") + failure.what());
  } catch (...) {
    ModalShowMessage("Unable to process program arguments. Unknown error.");
  }
}

// --- Opening items --------------------------------------------------------------------------

void OpenItems(TEmbedding& window, const std::string& verb, const std::vector<std::string>& list) {
  if (!SameText(verb, "open")) return;
  for (const std::string& item : list) {
    if (StartsWithText(item, "qvi://")) {
      if (const auto& open = MainWindowServices().NewConnection) open(item);
    } else if (StartsWithText(item, "qvid://")) {
      IApplicationObject* application = MainWindowServices().Application;
      if (application && window.Configuration()) application->ExecuteURI(*window.Configuration(), item);
    } else {
      const std::string extension = Extension(item);
      if (SameText(extension, "OCF") || SameText(extension, "QVS")) RunScriptFile(window, item);
    }
  }
}

void RunScriptFile(TEmbedding& window, const std::string& path) {
  TQvConfiguration* session = window.Configuration();
  if (!session) throw Exception("The window has no session to run \"" + path + "\" in.");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + path + "\".");
  std::string code;
  std::string line;
  // Gives every line a CR LF ending whatever the file uses: "a\nb" and "a\r\nb\r\n" both become
  // "a\r\nb\r\n".
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    code += line + "\r\n";
  }
  RunScriptText(window, code, fs::path(path).filename().string(), "Executing '" + path + "'");
}

void RunScriptText(TEmbedding& window, const std::string& code, const std::string& name, const std::string& label) {
  TQvConfiguration* session = window.Configuration();
  if (!session) throw Exception("The window has no session to run \"" + name + "\" in.");
  TOvraEnvironment& environment = ScriptEnvironmentOf(*session);
  TOvraProcObj* procedure = NewOvraProc(&environment, code, name, {}, {}, {}, {});
  // Gives the procedure back on every way out, also when the script throws.
  struct TRelease {
    TOvraProcObj* procedure;
    ~TRelease() { TOvraProcObj::ReleaseProc(procedure); }
  } release{procedure};
  TScriptCall call;
  // Null when the window holds no application component, as before its menus are built.
  call.self = window.ApplicationComponent();
  call.event_name = "FileOpenMenuCode";
  call.script_name = label;
  environment.ExecuteProcSandboxed(procedure, call);
}

// The caption is escaped first and cut to 30 characters afterwards, so what the escaping adds
// counts towards the 30. A ninth entry pushes out the oldest, which is always index 0.
void TEmbedding::AddHistory(const std::string& caption, const std::string& script) {
  constexpr std::size_t kCaptionLength = 30;
  constexpr std::size_t kMaxEntries = 8;
  const std::string shown = EscapeAmpersands(caption);
  recent_items_.push_back({shown.substr(0, Utf8ByteOffset(shown, kCaptionLength)), script});
  while (recent_items_.size() > kMaxEntries) recent_items_.erase(recent_items_.begin());
}

void TEmbedding::dxRecentItemsClick(int index) {
  // An index outside the list, or a window without a session, does nothing. Indexes move down by
  // one whenever AddHistory drops the oldest entry.
  if (index < 0 || index >= static_cast<int>(recent_items_.size()) || !session_) return;
  // The entry may go while its script runs (the script adds entries of its own).
  const std::string script = recent_items_[static_cast<std::size_t>(index)].Script;
  TScriptCall call;
  call.sender = static_cast<TReflected*>(this);
  call.script_name = "history";
  ScriptEnvironmentOf(*session_).ExecuteSandboxed(script, call);
}

// Missing files and directories are dropped without a message. URIs go too, unlike in
// OpenPendingArguments, because they name no file.
void OpenExistingFiles(TEmbedding& window, const std::vector<std::string>& values) {
  std::vector<std::string> files;
  for (const std::string& value : values)
    if (IsExistingFile(value)) files.push_back(value);
  OpenItems(window, "open", files);
}

// Uses the window created first among those logged in, and opens nothing if there is none. It
// returns straight after, since opening items can change the list the loop is walking.
void ExecuteShellCommand(const std::string& verb, const std::vector<std::string>& list) {
  for (TEmbedding* window : Windows())
    if (SessionLoggedIn(window->Configuration())) {
      OpenItems(*window, verb, list);
      return;
    }
}

// --- Notebooks and configured menu targets --------------------------------------------------

namespace {

// Raises the notebook-opening failure texts in place of `failure`.
[[noreturn]] void RaiseNotebookFailure() {
  try {
    // Throws the exception now being handled again, to sort it by type, so this function may only
    // be called from inside a catch block; elsewhere the bare throw would end the program.
    // Handlers are tried in order, which is why the user's abort stands before the general case.
    throw;
  } catch (const EQueryAbort&) {
    throw Exception("Starting the worksheet was aborted by the user.");
  } catch (const std::exception& failure) {
    throw Exception(std::string("Sorry, there was a problem starting the worksheet. ") + failure.what());
  } catch (...) {
    throw Exception("Sorry, there was a problem starting the worksheet.");
  }
}

}  // namespace

QWidget* TEmbedding::OpenWorksheet(int key, int mode) {
  ISessionChildWindows* windows = MainWindowServices().ChildWindows;
  if (!windows) return nullptr;
  try {
    if (mode != 1) return windows->OpenWorksheet(*this, key, mode);
    // Mode 1 counts as modal for as long as the call lasts. The guard is gone before the catch
    // block below raises its text.
    TModalStateGuard modal(this);
    return windows->OpenWorksheet(*this, key, mode);
  } catch (...) {
    RaiseNotebookFailure();
  }
}

QWidget* TEmbedding::OpenDataEntry(int key) {
  ISessionChildWindows* windows = MainWindowServices().ChildWindows;
  if (!windows) return nullptr;
  try {
    return windows->OpenDataEntry(*this, key);
  } catch (...) {
    RaiseNotebookFailure();
  }
}

// The database checked in the menu is selected before anything opens, here and in the other menu
// targets below.
void TEmbedding::OpenNotebookMenuItem(int key) {
  steps_->SelectCheckedDatabase();
  OpenWorksheet(key, 0);
}

void TEmbedding::OpenDataEntryMenuItem(int key) {
  steps_->SelectCheckedDatabase();
  OpenDataEntry(key);
}

void TEmbedding::OpenReportFormMenuItem(int key) {
  steps_->SelectCheckedDatabase();
  if (!session_) return;
  TQvComponent* built = session_->ComponentsConfig().BuildComponent(*session_, nullptr, nullptr, key, -1);
  // A component of another class is freed by the check.
  std::unique_ptr<TQvComponent> component(VerifyComponentClass<TCustomReportFormComponent>(built));
  // The service takes the component over; without a service it is freed when this function
  // returns.
  if (IReportComponents* reports = MainWindowServices().Reports) reports->ShowReportFormDialog(std::move(component));
  raise();
  activateWindow();
}

void TEmbedding::OpenReportScriptMenuItem(int key) {
  steps_->SelectCheckedDatabase();
  if (!session_) return;
  TQvComponent* built = session_->ComponentsConfig().BuildComponent(*session_, nullptr, nullptr, key, -1);
  // A component of another class is freed by the check.
  std::unique_ptr<TQvComponent> component(VerifyComponentClass<TReportScriptComponent>(built));
  if (IReportComponents* reports = MainWindowServices().Reports) reports->RunReportForm(std::move(component));
  raise();
  activateWindow();
}

// A key of zero or less means no file and is passed over silently. Past that, any failure becomes
// the same configuration error, provided there is a session to report it to.
void TEmbedding::ExecuteFile(int key) {
  steps_->SelectCheckedDatabase();
  if (key <= 0) return;
  const bool started = IgnoreFailure("every failure is the one configuration error below", [&] {
    if (!session_) throw Exception("no session");
    TQvComponent* built = session_->ComponentsConfig().BuildComponent(*session_, nullptr, nullptr, key, 0);
    std::unique_ptr<TFileComponent> file(VerifyComponentClass<TFileComponent>(built));
    RunPrivateProgramCopy(file->GetLocalFileName());
  });
  if (!started && session_)
    session_->ReportConfigurationError("TQuorvia.ExecuteFile: Improperly configured menu item!");
}

void TEmbedding::RunMenuItemCode(TOvraProcObj* procedure) {
  if (!session_ || !procedure) return;
  TScriptCall call;
  call.sender = this;
  call.event_name = "Code";
  call.script_name = "menu item";
  ScriptEnvironmentOf(*session_).ExecuteProcProtected(procedure, call);
}

// Null before LoginComplete has made the cycler and after the session has gone. The cycler keeps
// the component, so callers must not free it or hold it beyond the session.
TQvComponent* TEmbedding::ApplicationComponent() const {
  return application_components_ && application_components_->Count() > 0 ? application_components_->Component(0)
                                                                         : nullptr;
}

// --- Window list and notebook title ---------------------------------------------------------

void TEmbedding::AddWindow(QWidget* form) {
  if (!form) return;
  for (const TWindowListEntry& entry : window_list_)
    if (entry.form == form) return;
  ISessionChildWindows* windows = MainWindowServices().ChildWindows;
  // Without a child-window service every window counts as a notebook. Only notebooks get a menu
  // item and the close button; other windows are merely listed.
  const bool notebook = !windows || windows->IsNotebookWindow(form);
  const std::string caption = windows ? windows->Caption(form, false) : form->windowTitle().toStdString();
  window_list_.push_back({form, caption, notebook});
  if (notebook) {
    steps_->AddNotebookItem(form);
    steps_->RefreshSidebarImages();
    steps_->ShowCloseButton((ShowFlags & sfCloseButton) != 0);
  }
  UpdateNotebookTitle();
}

void TEmbedding::RemoveWindow(QWidget* form) {
  // After the detach the bars are already torn down, so there is nothing left to take out.
  if (detached_ || !form) return;
  const auto found = std::find_if(window_list_.begin(), window_list_.end(),
                                  [form](const TWindowListEntry& entry) { return entry.form == form; });
  // A form that is not listed is treated as a notebook, so that a menu item it may have is still
  // removed.
  const bool notebook = found != window_list_.end() ? found->notebook : true;
  if (notebook) {
    steps_->RemoveNotebookItem(form);
    if (!destroying_) {
      if (found != window_list_.end()) window_list_.erase(found);
      if (window_list_.empty()) steps_->ShowCloseButton(false);
      steps_->PostUpdateMenus();
      steps_->RefreshSidebarImages();
    }
  } else if (found != window_list_.end()) {
    window_list_.erase(found);
  }
  if (accessibility_) accessibility_->RemoveForm(form);
  UpdateNotebookTitle();
}

void TEmbedding::RefreshWindowCaptions() {
  ISessionChildWindows* windows = MainWindowServices().ChildWindows;
  // Only notebooks get a fresh caption; without the child-window service the stored ones stay.
  for (TWindowListEntry& entry : window_list_)
    if (entry.notebook && entry.form && windows) entry.caption = windows->Caption(entry.form, true);
  UpdateNotebookTitle();
}

// Shows the first listed notebook that still has a form, or an empty title if there is none. A
// hidden title panel, as in a desktop window, is left alone.
void TEmbedding::UpdateNotebookTitle() {
  if (!NotebookTitlePanel || !NotebookTitlePanel->isVisible()) return;
  std::string caption;
  for (const TWindowListEntry& entry : window_list_)
    if (entry.notebook && entry.form) {
      caption = entry.caption;
      break;
    }
  NotebookTitleLabel->setText(QString::fromStdString(caption));
}

void TEmbedding::NotebookActivated(QWidget* activated) {
  if (activated) ReleaseInactiveNotebookTabs(activated);
  steps_->RefreshSidebarImages();
  UpdateNotebookTitle();
}

void TEmbedding::ReleaseInactiveNotebookTabs(QWidget* activated) {
  ISessionChildWindows* windows = MainWindowServices().ChildWindows;
  if (!windows) return;
  // Walks a copy, because destroying tabs may reach AddWindow or RemoveWindow, and a change to
  // window_list_ would invalidate the loop's iterators.
  for (const TWindowListEntry& entry : std::vector<TWindowListEntry>(window_list_))
    if (entry.form && entry.form != activated && entry.notebook && windows->IsNotebookWindow(entry.form))
      windows->DestroyUnusedTabs(entry.form);
}

void TEmbedding::RenameWindowListEntry(QWidget* form) {
  for (TWindowListEntry& entry : window_list_)
    if (entry.form == form) {
      ISessionChildWindows* windows = MainWindowServices().ChildWindows;
      entry.caption = windows ? windows->Caption(form, false) : form->windowTitle().toStdString();
    }
}

// --- Closing --------------------------------------------------------------------------------

HRESULT TEmbedding::CloseSessionWindows() {
  // Under a modal dialog the wish to close is only noted and the close refused: FormClose then
  // answers false and closeEvent ignores the event.
  if (modal_count_ > 0) {
    close_pending_ = true;
    return E_ABORT;
  }
  ISessionChildWindows* windows = MainWindowServices().ChildWindows;
  if (!windows || !session_) return S_OK;
  try {
    // Each window is asked just before it is closed, so if the third refuses, the first two are
    // already gone. CloseWithoutSaving spares the question for notebooks only; reports are still
    // asked.
    for (ISessionChildWindow* window : windows->NotebookWindows(*session_)) {
      if (!CloseWithoutSaving && !window->CloseQuery()) return E_ABORT;
      window->Close();
    }
    for (ISessionChildWindow* window : windows->ReportWindows(*session_)) {
      if (!window->CloseQuery()) return E_ABORT;
      window->Close();
    }
    // Lets events posted by the closing run before the caller goes on to the exit code and the
    // detach.
    QCoreApplication::processEvents();
  } catch (...) {
    return E_ABORT;
  }
  return S_OK;
}

// The order matters: a refusal returns before the exit code runs, and the exit code runs while the
// session is still attached. Only then is the window hidden and the session let go.
bool TEmbedding::FormClose() {
  if (FAILED(CloseSessionWindows())) return false;
  if (TSystemComponent* system = session_ ? session_->SystemComponentObject() : nullptr)
    if (system->ExitCode()) {
      TScriptCall call;
      call.sender = this;
      call.event_name = "ExitCode";
      call.script_name = "exit code";
      ScriptEnvironmentOf(*session_).ExecuteProcProtected(system->ExitCode(), call);
    }
  hide();
  DetachSession();
  return true;
}

void TEmbedding::closeEvent(QCloseEvent* event) {
  // A close that arrives while FormClose is running must not start it again, and a detached window
  // has nothing left to ask.
  if (closing_ || detached_) {
    event->accept();
    return;
  }
  closing_ = true;
  bool closed = false;
  try {
    closed = FormClose();
  } catch (...) {
    // Cleared so that the user can try again; the window stays open after the error is shown.
    closing_ = false;
    event->ignore();
    ReportMessageException(this, std::current_exception());
    return;
  }
  closing_ = false;
  if (!closed) {
    event->ignore();
    return;
  }
  event->accept();
  // A desktop window frees itself, while a hosted one is left to its host.
  if (desktop_) deleteLater();
}

void TEmbedding::DetachSession() {
  close_pending_ = false;
  if (detached_) return;
  // Set before the work below, so that closes and RemoveWindow calls it sets off return early and
  // a second detach does nothing.
  detached_ = true;
  Timer1->stop();
  steps_->StopInactivityTimers();
  drop_target_.reset();
  TearDown();
  Unlist(this);
  // session_ is null before the windows and the session are freed, so code called back from there
  // finds no session to use.
  if (TQvConfiguration* session = std::exchange(session_, nullptr)) {
    if (ISessionChildWindows* windows = MainWindowServices().ChildWindows) windows->FreeNotebookWindows(*session);
    // Leaves the session's link alone if it points to another window by now.
    if (session->MainWindow() == this) session->SetMainWindow(nullptr);
    TQvConfiguration::Release(session, true);
  }
  application_components_.reset();
  // The exchange empties the member first, so no descriptor is closed twice; its number could
  // belong to another open file by then.
  for (int fd : std::exchange(open_files_, {})) ::close(fd);
}

void TEmbedding::TearDown() { steps_->TearDown(); }

// --- ISessionWindow -------------------------------------------------------------------------

std::string TEmbedding::GetCheckedDatabaseName() const { return steps_->CheckedDatabaseName(); }

void TEmbedding::SendStatusMessage(unsigned message, const std::string& status_text) {
  // Passes the address of the caller's text. That works because Dispatch runs before this returns;
  // such a message must not be posted.
  TMessage status{message, 0, reinterpret_cast<std::intptr_t>(&status_text)};
  try {
    Dispatch(status);
  } catch (...) {
    ReportMessageException(this, std::current_exception());
  }
}

IConfigurationSession* TEmbedding::Session() const { return session_; }

void TEmbedding::PostShowText(const std::string& text) {
  // The text travels in the event itself, because the caller's string may be gone when the message
  // is delivered.
  if (!destroying_) PostWindowMessage(this, new TWindowMessageEvent(kMsgShowTextLater, 0, 0, nullptr, text));
}

void TEmbedding::DispatchCodedCommand(int group, int item) { DispatchCodedMessage(*this, group, item); }

void TEmbedding::RebuildMenus() { steps_->ReloadMenus(); }

void TEmbedding::SetSession(IConfigurationSession* session) {
  // Null clears the session. An object of another class also ends as null here, which the assert
  // catches in builds that have asserts on.
  session_ = dynamic_cast<TQvConfiguration*>(session);
  assert(session_ || !session);
}

void TEmbedding::SetStatusHint(const std::string& text) { steps_->SetStatusHint(text); }

bool TEmbedding::StopRequested() const { return steps_->StopRequested(); }

void TEmbedding::DispatchSessionMessage(int message, int parameter) {
  // Session messages are numbered from kMsgPrivateBase, so message 3 goes out as kMsgPrivateBase +
  // 3. It is handled before this returns.
  TMessage session_message{kMsgPrivateBase + static_cast<std::uint32_t>(message), parameter};
  Dispatch(session_message);
}

void TEmbedding::DetachEvents() { host_events_ = nullptr; }

void TEmbedding::CloseWindow() {
  // A hidden window is not closed, so neither its child windows nor its exit code are asked for.
  if (!isVisible()) return;
  close();
  QCoreApplication::processEvents();
}

void TEmbedding::SessionFreed() {
  // Only drops the pointer: the session is already being freed, so it must not be released again
  // from here.
  session_ = nullptr;
  application_components_.reset();
  // A desktop window lives for its session; a hosted one stays with its host.
  if (desktop_ && !destroying_) {
    hide();
    deleteLater();
  }
}

void TEmbedding::StartInactivityTimers() {
  if (!session_ || !session_->SystemComponentObject() || destroying_) return;
  steps_->StartInactivityTimers();
}

// --- Messages -------------------------------------------------------------------------------

void TEmbedding::Dispatch(TMessage& message) {
  switch (message.msg) {
    case kMsgEmbeddedLogin: EmbeddedLogin(); return;
    case kMsgRestartTimers:
      if (TSystemComponent* system = session_ ? session_->SystemComponentObject() : nullptr)
        system->RestartInactivityTimers();
      return;
    default: steps_->HandleMessage(message);
  }
}

void TEmbedding::Post(const TMessage& message) {
  // Delivery comes later through event(), so lparam must not hold the address of anything that may
  // be gone by then.
  PostWindowMessage(this, new TWindowMessageEvent(message.msg, message.wparam, message.lparam));
}

bool TEmbedding::event(QEvent* event) {
  if (TWindowMessageEvent::Of(event)) {
    // Modal focus messages are tried first, then those that carry a text. The rest reach Dispatch
    // as a TMessage, which has no place for the text, so the second test cannot come last.
    if (HandleModalFocusMessage(this, event)) return true;
    if (steps_->DeliverTextMessage(event)) return true;
    return DeliverPostedMessage(event, *this);
  }
  return QMainWindow::event(event);
}

void TEmbedding::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  PrepareFirstVisible();
}

void TEmbedding::moveEvent(QMoveEvent* event) {
  steps_->DropActiveMenuState();
  QMainWindow::moveEvent(event);
}

void TEmbedding::resizeEvent(QResizeEvent* event) {
  steps_->DropActiveMenuState();
  QMainWindow::resizeEvent(event);
}

void TEmbedding::HostAllowSetForeground(qint64 pid) {
  if (host_events_) host_events_->AllowSetForeground(pid);
}

void TEmbedding::HostEnableModeless(bool) {}

// --- The idle dialogs' face -----------------------------------------------------------------

int TEmbedding::TIdleSession::IdleTimeoutLogin() const {
  // Reads the window's session anew on each call, as the other answers here do, so a change of
  // session needs no update. Without a session or system component the timeout is 0.
  const TSystemComponent* system = window_.session_ ? window_.session_->SystemComponentObject() : nullptr;
  return system ? system->GetIdleTimeoutLogin() : 0;
}

int TEmbedding::TIdleSession::IdleTimeoutShutdown() const {
  const TSystemComponent* system = window_.session_ ? window_.session_->SystemComponentObject() : nullptr;
  return system ? system->GetIdleTimeoutShutdown() : 0;
}

int TEmbedding::TIdleSession::MaxFailedAttempts() const {
  const TSystemComponent* system = window_.session_ ? window_.session_->SystemComponentObject() : nullptr;
  return system ? system->MaxFailedAttempts() : 0;
}

std::string TEmbedding::TIdleSession::Password() const {
  return window_.session_ ? window_.session_->Password() : std::string();
}

bool TEmbedding::TIdleSession::OpenConfigurationAutoStarted() {
  // Opens the configuration database if it is closed, since AutoStarted is asked of an open one. A
  // failure to open goes to the caller; no database answers false.
  TQvDatabase* database = window_.session_ ? window_.session_->ConfigDatabase() : nullptr;
  if (!database) return false;
  if (!database->Connected()) database->Open();
  return database->AutoStarted();
}

IModalMainWindow* TEmbedding::TIdleSession::MainWindow() const { return &window_; }

// --- Creation of a desktop window -----------------------------------------------------------

TEmbedding* CreateEmbeddingWindow(TQvConfiguration* session, const std::optional<std::string>& alias_or_url,
                                  std::optional<QSize> screen) {
  // Held for the whole function, so that code called during the login can ask
  // CreatingEmbeddingWindow and PendingSession.
  TCreationLock lock(session);
  // Watched by a QPointer because the login below may run events or free the session, and the
  // window with it.
  QPointer<TEmbedding> window = new TEmbedding(screen);
  if (session) {
    // Linked before SetDesktop, which logs in only a window that has no session yet.
    session->SetMainWindow(window);
    window->SetSession(session);
  }
  if (IAccessibilityObjects* accessibility = MainWindowServices().Accessibility)
    window->accessibility_ = accessibility->CreateAccessibilityObject(*window);
  if (alias_or_url) {
    window->url = *alias_or_url;
    window->Database = kCommandLineDatabase;
  }
  window->ShowFlags = sfAll;
  IgnoreFailure("a desktop window that cannot log in is freed below", [&] { window->SetDesktop(true); });
  // LoginFailed has already scheduled the deletion of a released window, so nothing more is done
  // for it here.
  if (!window || window->released_) return nullptr;
  if (ApplicationTerminating()) {
    window->deleteLater();
    return nullptr;
  }
  TQvConfiguration* logged = window->Configuration();
  if (!SessionLoggedIn(logged)) {
    // Freeing the session frees its desktop window with it.
    if (logged) delete logged;
    // SessionFreed only schedules the deletion, so the window is usually still there. Qt allows
    // deleteLater to be called more than once.
    if (window) window->deleteLater();
    return nullptr;
  }
  window->show();
  // A session handed in skipped the login in SetDesktop, so its completion runs here. If it fails,
  // LoginFailed has given the window up and the exception goes to the caller.
  if (session) window->LoginComplete();
  return window;
}

bool CreatingEmbeddingWindow() { return Creation().depth > 0; }

// Null outside a creation and also during one that logs in by itself; CreatingEmbeddingWindow
// tells the two apart.
TQvConfiguration* PendingSession() { return Creation().pending; }

// This is the live list, not a copy: a caller that closes windows while walking it should copy it
// first.
const std::vector<TEmbedding*>& EmbeddingWindows() { return Windows(); }

// --- Installation ---------------------------------------------------------------------------

void InstallMainWindows() {
  TInstalled& installed = Installed();
  // A second installation would record this unit's own objects as the earlier ones, and
  // uninstalling would then put them back instead of the real ones.
  if (installed.installed) return;
  installed.installed = true;
  installed.list_before = SetMainWindowList(&installed.list);
  installed.shell_before = SetShellMainWindows(&installed.shell);
}

void UninstallMainWindows() {
  TInstalled& installed = Installed();
  if (!installed.installed) return;
  // Cleared so that a second call does nothing and the windows can be installed again later.
  installed.installed = false;
  SetMainWindowList(installed.list_before);
  SetShellMainWindows(installed.shell_before);
}

}  // namespace qv
