/*
 * Decides whether a session may go on by placing the current time of day against a daily start and
 * end. CheckSystemShutdown gathers the times, the clock and the dialogs into TServices and hands
 * them to one process-wide TSystemShutdownWindow, whose Check either runs the termination dialog
 * or feeds the warning dialog. Times are date-time doubles whose fraction is the time of day. The
 * termination flag lives in that shared object, so it holds across sessions.
 */
#include "shell/main_window/system_shutdown.h"

#include <QGuiApplication>
#include <cmath>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "config/registry_properties.h"
#include "database/connection/qv_database.h"
#include "database/login/server_time.h"
#include "foundation/clock.h"
#include "foundation/fixed_format.h"
#include "platform/registry/registry.h"
#include "shell/app_shutdown_dlg.h"
#include "shell/idle_dialog_session.h"
#include "shell/modal_state.h"
#include "shell/shutdown_warning_dlg.h"

namespace qv {

namespace {

constexpr long long kMsPerDay = 86400000;

// The time of day in whole milliseconds, so that equal clock times compare equal.
long long MsOfDay(double value) {
  const double fraction = std::fabs(value - std::trunc(value));
  // A fraction just below 1 can round up to 86400000, a full day; the remainder folds it back to
  // 0, so the result stays below kMsPerDay.
  return std::llround(fraction * static_cast<double>(kMsPerDay)) % kMsPerDay;
}

double TimeOfDay(double value) { return static_cast<double>(MsOfDay(value)) / static_cast<double>(kMsPerDay); }

double RegistryShutdownTime(const std::string& name) {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(PropertiesRegistryKey("DaSystem"))) return 0;
  if (registry.GetDataType(name) != rdString) return 0;
  return ParseShutdownTime(registry.ReadString(name));
}

}  // namespace

double ParseShutdownTime(const std::string& text) {
  TDateTime value = 0;
  if (TryStrToDateFixed(text, value)) return value;
  if (TryStrToTimeFixed(text, value)) return value;
  return 0;
}

std::string ShutdownTimeText(double time) {
  const long long minutes = MsOfDay(time) / 60000;
  const int hour = static_cast<int>(minutes / 60);
  const int minute = static_cast<int>(minutes % 60);
  // Hours 0 and 12 both read 12: 0.5 is 720 minutes, hour 12, "12:00 PM", while hour 0 gives
  // "12:00 AM". Seconds were already cut off by the division to minutes.
  const int twelve = hour % 12 == 0 ? 12 : hour % 12;
  return std::to_string(twelve) + ":" + (minute < 10 ? "0" : "") + std::to_string(minute) + (hour < 12 ? " AM" : " PM");
}

bool TSystemShutdownWindow::Check(double start, double end, const TServices& services) {
  if (start == 0 || end == 0) return true;
  const long long from = MsOfDay(start);
  const long long to = MsOfDay(end);
  if (from >= to) return true;
  const double now_value = services.now ? services.now() : ClockNow();
  const long long now = MsOfDay(now_value);
  // The end is exclusive: for 23:00 to 23:30, 23:30 itself is outside. The flag is set before
  // terminate runs, because that call shows a dialog and a check made meanwhile must not open a
  // second one.
  if (from <= now && now < to && !termination_begun_) {
    termination_begun_ = true;
    if (services.terminate)
      services.terminate(services.title + " is now unavailable and will be back online at " + ShutdownTimeText(end) +
                         ".");
    return false;
  }
  // Reached before the window, after it, and also inside it once a termination has begun.
  if (services.warn) services.warn(TimeOfDay(start), TimeOfDay(now_value));
  return true;
}

TSystemShutdownWindow& ProcessShutdownWindow() {
  static TSystemShutdownWindow window;
  return window;
}

bool CheckSystemShutdown(TQvConfiguration& session, IIdleDialogSession& dialogs) {
  double start = 0;
  double end = 0;
  // The two sources are not mixed: with a system component, a time of 0 there means no window, and
  // the registry is not asked.
  if (TSystemComponent* system = session.SystemComponentObject()) {
    start = system->ShutdownStartTime();
    end = system->ShutdownEndTime();
  } else {
    start = RegistryShutdownTime("ShutdownStartTime");
    end = RegistryShutdownTime("ShutdownEndTime");
  }
  // The callbacks hold references to session and dialogs, which is enough because Check uses them
  // before this function returns and does not keep them.
  TSystemShutdownWindow::TServices services;
  services.title = QGuiApplication::applicationDisplayName().toStdString();
  services.now = [&session] {
    TQvDatabase* database = session.ActiveDatabase();
    if (database && database->Connected()) return DatabaseServerTime(*database);
    return ClockNow();
  };
  services.terminate = [&dialogs](const std::string& text) {
    TAppShutdownDlg dialog(dialogs);
    dialog.HideCancel();
    dialog.SetText(text);
    dialog.Execute();
  };
  services.warn = [](double start_time, double now) {
    TShutdownWarningDlg& warning = GetShutdownWarningDlg();
    warning.ShutdownStart = start_time;
    warning.CurrentTime = now;
    warning.Schedule();
  };
  return ProcessShutdownWindow().Check(start, end, services);
}

void InstallSystemShutdownCheck() {
  SetSystemShutdownCheck([](IIdleDialogSession& dialogs) {
    IModalMainWindow* window = dialogs.MainWindow();
    TQvConfiguration* session = window ? window->ActiveSession() : nullptr;
    if (session) CheckSystemShutdown(*session, dialogs);
  });
}

}  // namespace qv
