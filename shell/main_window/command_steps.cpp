/*
 * Connects one main window to its bars, command handling, inactivity timers and key input. Window
 * messages enter through HandleMessage, where the session poll is taken first, then the bars and
 * last the commands get their turn. The helper objects hold this one as their host and come back
 * through it for the session, the timeouts, the notebooks and the key script. Most answers are
 * read afresh from the window's configuration, which may be null, so they fall back to 0, false or
 * nothing. stop_requested_ and linked_reports_ are the state kept between calls.
 */
#include "shell/main_window/command_steps.h"

#include <QPointer>
#include <algorithm>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "database/aliases/alias_registry.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "foundation/standard_helpers.h"
#include "platform/dbengine/database.h"
#include "platform/dbengine/session.h"
#include "platform/registry/registry.h"
#include "platform/rtl/installed_hook.h"
#include "platform/rtl/text.h"
#include "script/host/ovra_environment.h"
#include "shell/bars/bar_manager.h"
#include "shell/bars/embedding_bars.h"
#include "shell/bars/status_panels.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_bars.h"
#include "shell/main_window/main_window_services.h"
#include "shell/main_window/session_poll.h"
#include "shell/main_window/system_shutdown.h"
#include "shell/window_message.h"

namespace qv {

namespace {

// A function-local static exists from its first use on, so a check can be installed whatever the
// order of static initialisation.
TInstalledHook<TReportingAvailable>& ReportingAvailableCheck() {
  static TInstalledHook<TReportingAvailable> check;
  return check;
}

// Null both without a configuration and without a system component in it; callers have to test the
// result.
TSystemComponent* SystemOf(const TEmbedding& window) {
  TQvConfiguration* session = window.Configuration();
  return session ? session->SystemComponentObject() : nullptr;
}

// The registered local aliases, sorted without regard to case; the session's middle-tier
// databases are not listed apart (the alias list holds them).
std::pair<std::vector<std::string>, std::vector<std::string>> RegisteredDatabases(TQvConfiguration&) {
  std::vector<std::string> names;
  TRegistry registry;
  // If the key cannot be opened, the list stays empty and the rest runs on it without harm.
  if (registry.OpenKeyReadOnly(LocalAliasListKey())) names = registry.GetValueNames();
  // The list's "DefaultServer" value names the alias chosen last; it is no alias itself.
  std::erase_if(names, [](const std::string& name) { return SameText(name, "DefaultServer"); });
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  return {std::move(names), {}};
}

// Prefers the local alias name and falls back to the database name when that is empty; without an
// active database the result is empty.
std::string MainAlias(TQvConfiguration& session) {
  TQvDatabase* database = session.ActiveDatabase();
  if (!database) return {};
  return database->LocalAliasName().empty() ? database->DatabaseName() : database->LocalAliasName();
}

}  // namespace

TReportingAvailable SetReportingAvailable(TReportingAvailable check) {
  return ReportingAvailableCheck().Set(std::move(check));
}

// A null `bars` is replaced by a do-nothing object, so the other methods call bars_ without
// testing it.
TMainWindowCommandSteps::TMainWindowCommandSteps(TEmbedding& window, std::unique_ptr<IMainWindowSteps> bars)
    : window_(window),
      bars_(bars ? std::move(bars) : std::make_unique<TNoMainWindowSteps>()),
      commands_(*this),
      timers_(*this),
      input_(*this, commands_, &timers_) {
  commands_.SetDatabaseLists(RegisteredDatabases);
  // The first function names the current database, the second switches. Success is judged by
  // whether the session has an active database afterwards.
  commands_.SetDatabaseSwitch({MainAlias, [](TQvConfiguration& session, const std::string& name) {
                                 SelectMainDatabase(session, name);
                                 return session.ActiveDatabase() != nullptr;
                               }});
}

TMainWindowCommandSteps::~TMainWindowCommandSteps() = default;

void TMainWindowCommandSteps::FormCreated() {
  // The bars go first, so that status panels they add to the window can be found by the lookup
  // below.
  bars_->FormCreated();
  QPointer<TStatusPanels> panels = window_.findChild<TStatusPanels*>();
  if (!panels) return;
  TStatusTexts& texts = commands_.StatusTexts();
  // Texts set before the panels existed are copied once here; later changes arrive one panel at a
  // time through the callback.
  for (int panel = 0; panel < static_cast<int>(TStatusPanels::kPanelWidths.size()); ++panel)
    panels->SetPanelText(panel, texts.Panel(panel));
  // The QPointer turns null when the panels are destroyed, so a text change after that is ignored
  // instead of reaching a dead widget.
  texts.SetChanged([panels, &texts](int panel) {
    if (panels) panels->SetPanelText(panel, texts.Panel(panel));
  });
}

// Posts instead of polling directly, so the poll runs from the event loop, through HandleMessage.
void TMainWindowCommandSteps::PostSessionPoll() {
  PostWindowMessage(&window_, new TWindowMessageEvent(kMsgSessionPoll));
}

void TMainWindowCommandSteps::RunPendingMenuUpdate() {
  if (commands_.MenusDirty()) commands_.UpdateMenus();
}

// Both stop-flag lines come before the handlers and do not return, so the flag is right even when
// the bars consume the message. Only the low byte of wparam counts as "running": 1 clears the
// flag, 0x100 does not. A session poll is consumed even when there is no session to poll.
bool TMainWindowCommandSteps::HandleMessage(TMessage& message) {
  if (message.msg == kMsgSessionPoll) {
    // A failing poll reaches the application's exception handling; the poll timer runs on.
    if (TQvConfiguration* session = window_.Configuration()) PollSession(*session, window_.IdleDialogSession());
    return true;
  }
  if (message.msg == kMsgRetrievalRunning && (message.wparam & 0xFF) != 0) stop_requested_ = false;
  if (message.msg == CommandMessage(cmd::RecordsStopFinding)) stop_requested_ = true;
  if (bars_->HandleMessage(message)) return true;
  return commands_.HandleMessage(message);
}

void TMainWindowCommandSteps::SelectCheckedDatabase() {
  TQvConfiguration* session = window_.Configuration();
  const std::string name = commands_.GetCheckedDatabaseName();
  // Ampersands mark accelerators in menu captions, so a checked "&Sales" has to select "Sales".
  if (session && !name.empty()) SelectMainDatabase(*session, StripAmpersands(name));
}

// --- IMainWindowCommandHost

TQvConfiguration* TMainWindowCommandSteps::Session() const { return window_.Configuration(); }
QWidget* TMainWindowCommandSteps::Widget() { return &window_; }
IModalMainWindow* TMainWindowCommandSteps::ModalWindow() { return &window_; }
bool TMainWindowCommandSteps::Destroying() const { return window_.Destroying(); }
bool TMainWindowCommandSteps::DesktopMode() const { return window_.Desktop(); }

bool TMainWindowCommandSteps::CanCloseApplication() const {
  const auto& can_close = MainWindowServices().CanCloseApplication;
  // With no service installed, closing is allowed.
  return !can_close || can_close();
}

bool TMainWindowCommandSteps::ReportingAvailable() const {
  TQvConfiguration* session = window_.Configuration();
  TReportingAvailable check = ReportingAvailableCheck().Get();
  // Unlike closing, reporting needs both a session and an installed check; lacking either, the
  // answer is false.
  return session && check && check(*session);
}

void TMainWindowCommandSteps::RefreshWindowCaptions() { window_.RefreshWindowCaptions(); }

TEmbeddingBars* TMainWindowCommandSteps::EmbeddingBars() {
  // The cast gives null when bars_ is another implementation, such as the do-nothing one, so
  // callers must expect no bars.
  auto* bars = dynamic_cast<TMainWindowBars*>(bars_.get());
  return bars ? bars->Bars() : nullptr;
}

// Keeps at most one notebook's reports menu linked into the fixed one. Going from notebook A to B
// removes A's link before adding B's; a null notebook just removes the link. When the wanted menu
// is already linked nothing is touched, and without a fixed menu linked_reports_ stays as it was.
void TMainWindowCommandSteps::RefreshNotebookReportsLink(IRoutedForm* notebook) {
  TEmbeddingBars* bars = EmbeddingBars();
  TBarSubMenu* reports = bars ? bars->FixedMenu("ReportsMenu") : nullptr;
  if (!reports) return;
  TBarSubMenu* wanted = notebook ? notebook->NotebookReportsMenu() : nullptr;
  if (wanted == linked_reports_) return;
  if (linked_reports_)
    if (const int at = reports->FindLink(linked_reports_); at >= 0) reports->RemoveLink(at);
  linked_reports_ = wanted;
  if (wanted) reports->AddLink(wanted).BeginGroup = true;
}
// The qv:: qualifier is needed because this member hides the free function of the same name.
void TMainWindowCommandSteps::RunScriptFile(const std::string& file) { qv::RunScriptFile(window_, file); }
void TMainWindowCommandSteps::OcfScript(std::uint32_t msg) {
  // The service is optional; without it the message has no effect here.
  if (IOcfScripts* ocf = MainWindowServices().Ocf) ocf->OcfScript(window_, msg);
}
void TMainWindowCommandSteps::HelpCommand(int command) {
  if (IHelpCommands* help = MainWindowServices().Help) help->HelpCommand(command, window_.Configuration(), &window_);
}

// --- IInactivityTimersHost

bool TMainWindowCommandSteps::HasSystemComponent() const { return SystemOf(window_) != nullptr; }

// The 0 given without a system component looks like a configured 0; HasSystemComponent tells the
// two apart.
int TMainWindowCommandSteps::IdleTimeoutShutdown() const {
  const TSystemComponent* system = SystemOf(window_);
  return system ? system->GetIdleTimeoutShutdown() : 0;
}

int TMainWindowCommandSteps::IdleTimeoutLogin() const {
  const TSystemComponent* system = SystemOf(window_);
  return system ? system->GetIdleTimeoutLogin() : 0;
}

int TMainWindowCommandSteps::PollInterval() const {
  const TSystemComponent* system = SystemOf(window_);
  return system ? system->GetPollInterval() : 0;
}

bool TMainWindowCommandSteps::AnyNotebookDirty() const {
  IActiveFormSource* source = ActiveFormSource();
  if (!source) return false;
  const std::vector<IRoutedForm*> notebooks = source->Notebooks();
  // Null entries are skipped, and the search ends at the first form with unsaved changes.
  return std::any_of(notebooks.begin(), notebooks.end(), [](IRoutedForm* form) { return form && form->Dirty(); });
}

// Works on the database engine's default session, not on the window's configuration. The index
// loop relies on Close leaving the list unchanged: a removal would move the next database into the
// place already passed.
void TMainWindowCommandSteps::DisconnectDefaultSession() {
  TSession& session = Sessions().DefaultSession();
  for (int i = 0; i < session.DatabaseCount(); ++i) session.Databases(i)->Close();
}

IIdleDialogSession& TMainWindowCommandSteps::DialogSession() { return window_.IdleDialogSession(); }

// --- IInputWindowHost

bool TMainWindowCommandSteps::HasScriptEnvironment() const { return EnvironmentOf(window_.Configuration()) != nullptr; }

bool TMainWindowCommandSteps::RunKeyPressCode(int virtual_key, int key_data, int shift_state) {
  TSystemComponent* system = SystemOf(window_);
  TOvraEnvironment* environment = EnvironmentOf(window_.Configuration());
  // Without a system component, a script environment or key press code there is nothing to run,
  // and the answer is false.
  if (!system || !environment || !system->OnKeyPressCode()) return false;
  Variant result;
  TScriptCall call;
  call.sender = &window_;
  call.script_name = "key press code";
  // The script receives its arguments by position, so this order is part of what existing key
  // press code depends on.
  call.args = {Variant(virtual_key), Variant(key_data), Variant(shift_state)};
  // Points at a local, so the script's answer has to be written before the call below returns.
  call.result = &result;
  environment->ExecuteProcProtected(system->OnKeyPressCode(), call);
  try {
    return result.ToBool();
  } catch (...) {
    // A result that is no Boolean leaves the key alone.
    return false;
  }
}

// The stored factory runs once per window and makes that window's own bars. An empty `bars` passes
// null on, which the constructor replaces with the do-nothing steps.
void InstallMainWindowCommandSteps(TMainWindowStepsFactory bars) {
  SetMainWindowStepsFactory([bars = std::move(bars)](TEmbedding& window) -> std::unique_ptr<IMainWindowSteps> {
    return std::make_unique<TMainWindowCommandSteps>(window, bars ? bars(window) : nullptr);
  });
  InstallMainWindowInputFilter();
  InstallSystemShutdownCheck();
}

}  // namespace qv
