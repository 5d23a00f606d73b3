/*
 * Collects what the program shows into one JSON object and writes it to the file named by the
 * environment. InstallStateReport is the entry: it hooks the first show of a main window and opens
 * the signal path for later requests. Both ways end in WriteReportText; StateReportOf adds a main
 * window's own parts to what WindowsReport gathers. The remembered window, the serial and the
 * socket pair are process-wide and have no lock: widgets are read from the event loop, and the
 * signal handler only writes a byte to the socket pair.
 */
#include "shell/main_window/state_report.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QToolBar>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "foundation/gui/debug_log.h"
#include "platform/com/dispatch.h"
#include "platform/messages/messages.h"
#include "script/host/multi_caster.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_host_services.h"
#include "shell/bars/embedding_bars.h"
#include "shell/bars/side_bar.h"
#include "shell/main_window/command_steps.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_bars.h"
#include "shell/main_window/main_window_services.h"
#include "shell/window_message.h"

namespace qv {

namespace {

using nlohmann::json;

// The bars of the window, when its steps are the program's own.
const TEmbeddingBars* BarsOf(TEmbedding& window) {
  // The steps are either a command layer that holds the bars' steps or those steps themselves, so
  // one layer is taken off before the second cast. Any other implementation gives null, and the
  // report then keeps its empty bar arrays.
  auto* steps = dynamic_cast<TMainWindowCommandSteps*>(&window.Steps());
  IMainWindowSteps* bars = steps ? &steps->Bars() : &window.Steps();
  auto* own = dynamic_cast<TMainWindowBars*>(bars);
  return own ? own->Bars() : nullptr;
}

// The lines of the bars' description grouped under their heading lines ("bar ..." and
// "side bar ..."), each group's lines without their first indent.
void AddBars(const TEmbeddingBars& bars, json& report) {
  json menus = json::array(), toolbars = json::array(), side_bar = json::array();
  // The array that takes the lines after a heading. Adding a group can move the earlier elements
  // of its array, so the pointer is set anew right after each such addition.
  json* group = nullptr;
  for (const std::string& line : bars.Describe()) {
    // The test for "bar MainMenu " stands before the one for "bar ", which would match it too. A
    // line "side bar Tools" opens a group named "Tools", since the heading's nine characters are
    // cut.
    if (line.rfind("side bar ", 0) == 0) {
      side_bar.push_back({{"group", line.substr(9)}, {"items", json::array()}});
      group = &side_bar.back()["items"];
    } else if (line.rfind("bar MainMenu ", 0) == 0) {
      group = &menus;
    } else if (line.rfind("bar ", 0) == 0) {
      toolbars.push_back({{"bar", line.substr(4)}, {"items", json::array()}});
      group = &toolbars.back()["items"];
    } else if (group) {
      // Only the first two blanks go, so nesting stays readable: an item indented by four blanks
      // keeps two. Lines before the first heading are dropped.
      group->push_back(line.substr(line.rfind("  ", 0) == 0 ? 2 : 0));
    }
  }
  report["menu_tree"] = std::move(menus);
  report["toolbars"] = std::move(toolbars);
  report["side_bar"] = std::move(side_bar);
  // Where the visible toolbars stand and how many of their buttons do not show.
  json rows = json::array();
  const TBarManager& manager = bars.BarManager();
  for (TBar* bar : manager.Bars()) {
    const QToolBar* tool_bar = bar->ToolBar();
    // isHidden looks at the bar's own state and not at its ancestors, so a toolbar still counts
    // while its window is not on screen.
    if (!tool_bar || tool_bar->isHidden()) continue;
    rows.push_back({{"bar", bar->Name()},
                    {"top", tool_bar->geometry().top()},
                    {"width", tool_bar->width()},
                    {"clipped_buttons", TBarManager::ClippedButtons(*tool_bar)}});
  }
  report["toolbar_rows"] = std::move(rows);
  // The side-bar items that show a picture.
  json pictures = json::array();
  const TSideBar& sidebar = bars.SideBar();
  for (int group = 0; group < sidebar.GroupCount(); ++group) {
    const QListWidget* list = sidebar.Group(group);
    // An item's rectangle is in the coordinates of the viewport, so the viewport and not the list
    // is mapped to the screen. Items of a list that is not visible get a null rectangle.
    for (int i = 0; i < list->count(); ++i)
      pictures.push_back(
          {{"item", TSideBar::Caption(list->item(i))},
           {"picture", !list->item(i)->icon().isNull()},
           {"group", group},
           {"rect",
            list->isVisible() ? ScreenRectOf(*list->viewport(), list->visualItemRect(list->item(i))) : json(nullptr)}});
  }
  report["side_bar_pictures"] = std::move(pictures);
  report["window_width"] = manager.Form()->width();
}

// The "Program and Configuration Errors" window: whether it shows and its lines.
json ErrorsWindowOf() {
  const TDebugLog* log = TDebugLog::Instance();
  json lines = json::array();
  if (log)
    for (const std::string& line : log->Lines()) lines.push_back(line);
  return {{"visible", log && log->isVisible()}, {"lines", std::move(lines)}};
}

// Works on a copy because remove changes the string in place. Every ampersand goes, so "&Open"
// gives "Open".
std::string Plain(const QString& text) { return QString(text).remove('&').toStdString(); }

// The text a control shows, for the kinds that show one.
json TextOf(const QWidget& widget) {
  if (auto* edit = qobject_cast<const QLineEdit*>(&widget)) return edit->text().toStdString();
  if (auto* combo = qobject_cast<const QComboBox*>(&widget)) return combo->currentText().toStdString();
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(&widget)) return spin->text().toStdString();
  if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) return Plain(button->text());
  if (auto* label = qobject_cast<const QLabel*>(&widget)) return Plain(label->text());
  if (auto* text = qobject_cast<const QPlainTextEdit*>(&widget)) return text->toPlainText().toStdString();
  if (auto* text = qobject_cast<const QTextEdit*>(&widget)) return text->toPlainText().toStdString();
  // Null tells a control of another kind from one whose text is empty.
  return nullptr;
}

// A control: its class, name, text, enabled state and rectangle.
json ControlOf(const QWidget& widget) {
  json control = {{"class", widget.metaObject()->className()},
                  {"name", widget.objectName().toStdString()},
                  {"text", TextOf(widget)},
                  {"enabled", widget.isEnabled()},
                  {"rect", ScreenRectOf(widget)}};
  if (auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
    control["cursor"] = edit->cursorPosition();
    control["selected"] = edit->selectedText().toStdString();
  } else if (auto* combo = qobject_cast<const QComboBox*>(&widget); combo && combo->lineEdit()) {
    control["cursor"] = combo->lineEdit()->cursorPosition();
    control["selected"] = combo->lineEdit()->selectedText().toStdString();
  }
  if (auto* button = qobject_cast<const QAbstractButton*>(&widget); button && button->isCheckable())
    control["checked"] = button->isChecked();
  return control;
}

// The visible controls of a dialog that a person works: buttons, edits, boxes and lists.
json ControlsOf(const QWidget& window) {
  json controls = json::array();
  for (QWidget* child : window.findChildren<QWidget*>()) {
    // findChildren searches all levels and also reaches widgets inside child windows; comparing
    // window() keeps those out of this dialog's list.
    if (!child->isVisible() || child->window() != &window) continue;
    const bool worked = qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child) ||
                        qobject_cast<QComboBox*>(child) || qobject_cast<QAbstractSpinBox*>(child) ||
                        qobject_cast<QListWidget*>(child) || qobject_cast<QLabel*>(child);
    // The line edit inside an editable combo box or a spin box is a child widget too, so it
    // appears as a control of its own beside its owner.
    if (worked) controls.push_back(ControlOf(*child));
  }
  return controls;
}

// Every item of the menus under `menu`, as "Menu|Item" paths without access marks.
void AddMenuItems(const QMenu& menu, const std::string& path, json& items) {
  // A submenu's own entry comes before its items, and its path becomes their prefix: "File|Export"
  // is followed by "File|Export|Text". A closed menu has no place on the screen, so its items get
  // a null rectangle.
  for (QAction* action : menu.actions()) {
    if (action->isSeparator() || !action->isVisible()) continue;
    const std::string item = path + "|" + Plain(action->text());
    items.push_back({{"item", item},
                     {"enabled", action->isEnabled()},
                     {"shortcut", action->shortcut().toString().toStdString()},
                     {"rect", menu.isVisible() ? ScreenRectOf(menu, menu.actionGeometry(action)) : json(nullptr)}});
    if (QMenu* sub = action->menu()) AddMenuItems(*sub, item, items);
  }
}

json MenuItemsOf(QMainWindow& window) {
  json items = json::array();
  QMenuBar* bar = window.menuBar();
  if (!bar) return items;
  for (QAction* action : bar->actions()) {
    if (!action->isVisible() || !action->menu()) continue;
    const std::string menu = Plain(action->text());
    items.push_back({{"item", menu},
                     {"enabled", action->isEnabled()},
                     {"shortcut", ""},
                     {"rect", ScreenRectOf(*bar, bar->actionGeometry(action))}});
    AddMenuItems(*action->menu(), menu, items);
  }
  return items;
}

TNotebookReporter& NotebookReporter() {
  // Built at the first call, so a reporter can be installed whatever the order of static
  // initialisation. It starts empty, which MdiOf tests before calling it.
  static TNotebookReporter reporter;
  return reporter;
}

// The notebook windows of the MDI area, the active one's notebook described.
json MdiOf(QMdiArea& area) {
  json windows = json::array();
  QMdiSubWindow* active = area.activeSubWindow();
  for (QMdiSubWindow* sub : area.subWindowList()) {
    json window = {{"title", sub->windowTitle().toStdString()},
                   {"active", sub == active},
                   {"minimized", sub->isMinimized()},
                   {"rect", ScreenRectOf(*sub)}};
    if (sub == active && sub->widget() && NotebookReporter()) window["notebook"] = NotebookReporter()(*sub->widget());
    windows.push_back(std::move(window));
  }
  // The scroll bar entries tell whether the policy permits a bar, not whether one shows at the
  // moment.
  return {{"rect", ScreenRectOf(*area.viewport())},
          {"horizontal_scroll_bar", area.horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff},
          {"vertical_scroll_bar", area.verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff},
          {"windows", std::move(windows)}};
}

// The global "StartupMark" of the session's scripts as text; null when no script made it.
json StartupMarkOf(TQvConfiguration& session) {
  // A missing caster, an unknown name, a failed call, and an empty or unconvertible value all give
  // null, so that a missing mark does not spoil the rest of the report.
  TMultiCaster* globals = ScriptEnvironmentOf(session).ExistingMultiCaster();
  if (!globals) return nullptr;
  const std::string name = "StartupMark";
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(globals->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id))) return nullptr;
  DISPPARAMS none;
  Variant value;
  if (FAILED(globals->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr))) return nullptr;
  if (value.IsEmpty()) return nullptr;
  try {
    return value.ToString();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Set at the first reported show and not cleared, so a later main window neither writes at its
// show nor replaces g_window.
bool g_reported = false;
// Becomes null when the window is destroyed, so a later request falls back to the windows alone
// instead of following a dangling pointer.
QPointer<TEmbedding> g_window;
// Both kinds of report share this count, so a reader can tell a new report from the one before. It
// rises before the file is written, so a failed write leaves a gap.
int g_serial = 0;
int g_request_pipe[2] = {-1, -1};

// Async-signal-safe: a byte into the pipe; the event loop writes the report.
void OnReportSignal(int) {
  // The signal can interrupt code that is about to read errno, and the write may change it, so the
  // value is put back.
  const int saved = errno;
  const char byte = 1;
  // The socket does not block. If its buffer is full the byte is lost, but those already waiting
  // will wake the event loop anyway.
  [[maybe_unused]] const ssize_t written = ::write(g_request_pipe[1], &byte, 1);
  errno = saved;
}

// Declared here because WriteRequestedReport needs it before its definition further down.
bool WriteReportText(const json& report, const std::string& path);

// The report asked for by SIGUSR1: the first main window's, or the windows alone before it.
void WriteRequestedReport() {
  const char* path = std::getenv(kStateReportVariable);
  if (!path || !*path) return;
  if (g_window) {
    WriteStateReport(*g_window, path);
    return;
  }
  json report = WindowsReport();
  report["serial"] = ++g_serial;
  WriteReportText(report, path);
}

void ListenForReportRequests() {
  static std::unique_ptr<QSocketNotifier> notifier;
  // A second call does nothing. Without an application object there is no event loop to serve the
  // notifier, so a later call may still set it up.
  if (notifier || !QCoreApplication::instance()) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_request_pipe) != 0) return;
  notifier = std::make_unique<QSocketNotifier>(g_request_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
    char bytes[16];
    // Takes all waiting bytes, so three signals that arrive before the event loop runs give one
    // report. The loop ends when the non-blocking read finds nothing more.
    while (::read(g_request_pipe[0], bytes, sizeof bytes) > 0) {}
    WriteRequestedReport();
  });
  // The handler is installed last, when the socket pair and the notifier exist, so it does not
  // write to descriptor -1.
  struct sigaction action {};
  action.sa_handler = OnReportSignal;
  sigemptyset(&action.sa_mask);
  // Lets restartable system calls elsewhere in the program resume after the signal instead of
  // failing with EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGUSR1, &action, nullptr);
}

void ReportFirstShow(TEmbedding& window) {
  if (g_reported) return;
  const char* path = std::getenv(kStateReportVariable);
  if (!path || !*path) return;
  g_reported = true;
  g_window = &window;
  WriteStateReport(window, path);
  const char* exit = std::getenv(kStateReportExitVariable);
  // Sent whether or not the report could be written, so a run that asks for the exit does not stay
  // open after a failed write. An empty variable counts as unset.
  if (exit && *exit) PostWindowMessage(&window, new TWindowMessageEvent(kMsgTerminateApplication));
}

}  // namespace

json ScreenRectOf(const QWidget& widget) { return ScreenRectOf(widget, widget.rect()); }

// Only the corner is mapped; the size is taken over as it is. A local rectangle at (5, 5) of 100
// by 20, in a widget whose corner is at (300, 200), gives x 305, y 205, width 100 and height 20.
json ScreenRectOf(const QWidget& widget, const QRect& local) {
  const QPoint origin = widget.mapToGlobal(local.topLeft());
  return {{"x", origin.x()}, {"y", origin.y()}, {"width", local.width()}, {"height", local.height()}};
}

void SetNotebookReporter(TNotebookReporter reporter) { NotebookReporter() = std::move(reporter); }

json WindowsReport() {
  json windows = json::array();
  QWidget* modal = QApplication::activeModalWidget();
  QWidget* active = QApplication::activeWindow();
  json dialog = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Popups, such as open menus, are left out here; the places of the menu bar's items come from
    // MenuItemsOf.
    if (!window->isVisible() || window->windowType() == Qt::ToolTip || window->windowType() == Qt::Popup) continue;
    windows.push_back({{"title", window->windowTitle().toStdString()},
                       {"class", window->metaObject()->className()},
                       {"modal", window == modal},
                       {"active", window == active},
                       {"enabled", window->isEnabled()},
                       {"rect", ScreenRectOf(*window)}});
    // A modeless dialog gets its controls listed while it is active, a modal one in any case. An
    // active main window does not count as a dialog.
    if (window == modal || (window == active && !qobject_cast<QMainWindow*>(window)))
      dialog = {{"title", window->windowTitle().toStdString()}, {"controls", ControlsOf(*window)}};
  }
  json report;
  report["pid"] = ::getpid();
  report["windows"] = std::move(windows);
  // A modal window without a title gives an empty string; null means that no modal window is open.
  report["modal"] = modal ? json(modal->windowTitle().toStdString()) : json(nullptr);
  report["dialog"] = std::move(dialog);
  QWidget* focus = QApplication::focusWidget();
  report["focus"] = focus ? ControlOf(*focus) : json(nullptr);
  return report;
}

json StateReportOf(TEmbedding& window) {
  json report = WindowsReport();
  TQvConfiguration* session = window.Configuration();
  TQvDatabase* database = session ? session->ConfigDatabase() : nullptr;
  report["login"] = {
      {"state", window.LoginState()},
      {"done", window.LoginDone()},
      {"logged_in", database && database->Connected() && database->Authenticated()},
      {"alias", session ? session->Alias() : std::string()},
      {"user", session ? session->LoginName() : std::string()},
      {"desktop", window.Desktop()},
  };
  report["first_show_done"] = window.FirstShowDone();
  report["startup_script_done"] = window.StartupScriptDone();
  report["startup_mark"] = session ? StartupMarkOf(*session) : json(nullptr);
  // Set beforehand so that a reader finds these three keys, as empty arrays, also when the window
  // has no bars to describe.
  report["menu_tree"] = json::array();
  report["toolbars"] = json::array();
  report["side_bar"] = json::array();
  if (const TEmbeddingBars* bars = BarsOf(window)) AddBars(*bars, report);
  report["errors_window"] = ErrorsWindowOf();
  report["menu_items"] = MenuItemsOf(window);
  report["mdi"] = window.MdiArea ? MdiOf(*window.MdiArea) : json(nullptr);
  // When the report was made, as microseconds of the real-time clock, so that another process
  // can time the start against the moment it spawned this one.
  report["reported_at_us"] =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return report;
}

bool WriteStateReport(TEmbedding& window, const std::string& path) {
  json report;
  // A failure while collecting leaves the serial and the file of the previous report untouched.
  try {
    report = StateReportOf(window);
  } catch (const std::exception&) {
    return false;
  }
  report["serial"] = ++g_serial;
  return WriteReportText(report, path);
}

namespace {

bool WriteReportText(const json& report, const std::string& path) {
  std::string text;
  try {
    // Bytes that are not valid UTF-8, as a caption or a script's text may hold, are replaced; the
    // default handling would throw and lose the whole report.
    text = report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  } catch (const std::exception&) {
    return false;
  }
  const std::string partial = path + ".partial";
  // O_TRUNC clears what an interrupted run left behind, O_NOFOLLOW refuses a symbolic link under
  // the temporary name, and the mode lets only the owner read the report.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < text.size()) {
    // A write may take only part of the text, so the next one continues at the offset reached. An
    // error or a count of 0 ends the loop with written short of the size.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // The close runs here only when the whole text was written; the short case closes further down,
  // so the descriptor is closed once on either path. A failing close counts as a failed write.
  const bool complete = written == text.size() && ::close(fd) == 0;
  if (!complete || std::rename(partial.c_str(), path.c_str()) != 0) {
    if (written != text.size()) ::close(fd);
    ::unlink(partial.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Call it once the application object exists: without one the first-show hook is still set, but
// requests by signal are not listened for.
void InstallStateReport() {
  const char* path = std::getenv(kStateReportVariable);
  if (!path || !*path) return;
  MainWindowServices().FirstShowDone = &ReportFirstShow;
  ListenForReportRequests();
}

}  // namespace qv
