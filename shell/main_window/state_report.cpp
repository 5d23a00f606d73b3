#include "shell/main_window/state_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <QListWidget>
#include <QToolBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>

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
  auto* steps = dynamic_cast<TMainWindowCommandSteps*>(&window.Steps());
  IMainWindowSteps* bars = steps ? &steps->Bars() : &window.Steps();
  auto* own = dynamic_cast<TMainWindowBars*>(bars);
  return own ? own->Bars() : nullptr;
}

// The lines of the bars' description grouped under their heading lines ("bar ..." and
// "side bar ..."), each group's lines without their first indent.
void AddBars(const TEmbeddingBars& bars, json& report) {
  json menus = json::array(), toolbars = json::array(), side_bar = json::array();
  json* group = nullptr;
  for (const std::string& line : bars.Describe()) {
    if (line.rfind("side bar ", 0) == 0) {
      side_bar.push_back({{"group", line.substr(9)}, {"items", json::array()}});
      group = &side_bar.back()["items"];
    } else if (line.rfind("bar MainMenu ", 0) == 0) {
      group = &menus;
    } else if (line.rfind("bar ", 0) == 0) {
      toolbars.push_back({{"bar", line.substr(4)}, {"items", json::array()}});
      group = &toolbars.back()["items"];
    } else if (group) {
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
    for (int i = 0; i < list->count(); ++i)
      pictures.push_back({{"item", TSideBar::Caption(list->item(i))}, {"picture", !list->item(i)->icon().isNull()}});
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

// The global "StartupMark" of the session's scripts as text; null when no script made it.
json StartupMarkOf(TQvConfiguration& session) {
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

bool g_reported = false;

void ReportFirstShow(TEmbedding& window) {
  if (g_reported) return;
  const char* path = std::getenv(kStateReportVariable);
  if (!path || !*path) return;
  g_reported = true;
  WriteStateReport(window, path);
  const char* exit = std::getenv(kStateReportExitVariable);
  if (exit && *exit) PostWindowMessage(&window, new TWindowMessageEvent(kMsgTerminateApplication));
}

}  // namespace

json StateReportOf(TEmbedding& window) {
  json report;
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
  report["menu_tree"] = json::array();
  report["toolbars"] = json::array();
  report["side_bar"] = json::array();
  if (const TEmbeddingBars* bars = BarsOf(window)) AddBars(*bars, report);
  report["errors_window"] = ErrorsWindowOf();
  // When the report was made, as microseconds of the real-time clock, so that another process
  // can time the start against the moment it spawned this one.
  report["reported_at_us"] =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return report;
}

bool WriteStateReport(TEmbedding& window, const std::string& path) {
  std::string text;
  try {
    text = StateReportOf(window).dump(2) + "\n";
  } catch (const std::exception&) {
    return false;
  }
  const std::string partial = path + ".partial";
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool complete = written == text.size() && ::close(fd) == 0;
  if (!complete || std::rename(partial.c_str(), path.c_str()) != 0) {
    if (written != text.size()) ::close(fd);
    ::unlink(partial.c_str());
    return false;
  }
  return true;
}

void InstallStateReport() {
  const char* path = std::getenv(kStateReportVariable);
  if (!path || !*path) return;
  MainWindowServices().FirstShowDone = &ReportFirstShow;
}

}  // namespace qv
