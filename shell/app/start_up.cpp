/*
 * Takes the process from its command line to its end. RunProgram decides between a registration
 * run, handing the arguments to an instance that already runs, and a start of its own; it installs
 * the services first, then the automation classes, then the help and shell types, and undoes what
 * needs undoing after the event loop. The start arguments are scanned once into a pending list
 * that a single consumer takes. Registration writes the shell types, the classes and the type
 * libraries, and the plain start repairs missing shell types through the same code.
 */
#include "shell/app/start_up.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <filesystem>
#include <optional>
#include <thread>

#include "accessibility/acc_application.h"
#include "automation/automation_unit.h"
#include "automation/column_object.h"
#include "automation/dataset_object.h"
#include "automation/drop_object.h"
#include "automation/gui/application_object.h"
#include "automation/gui/grid_object.h"
#include "automation/gui/notebook_object.h"
#include "automation/qv98.h"
#include "config/configuration_start.h"
#include "config/gui/named_graphics.h"
#include "config/qv_configuration.h"
#include "config/registry_upgrade.h"
#include "config/saved_query.h"
#include "config/session_list.h"
#include "controls/field_editors.h"
#include "database/aliases/gui/password_dlg_form.h"
#include "database/data_server/gui/retrieval_dialogs.h"
#include "database/data_server/server_factory.h"
#include "database/login/gui/login_dialogs.h"
#include "database/login/gui/password_change_form.h"
#include "database/login/password_change.h"
#include "database/middle_tier/midas_client.h"
#include "foundation/gui/wait_cursor_gui.h"
#include "foundation/modal_message.h"
#include "foundation/trace_service.h"
#include "notebook/design/design_mode_notebook.h"
#include "notebook/notebook_windows.h"
#include "platform/browser/browser_module.h"
#include "platform/com/auto_object.h"
#include "platform/com/com_server.h"
#include "platform/com/error_info.h"
#include "platform/com/moniker.h"
#include "platform/com/typelib/type_lib.h"
#include "platform/registry/hive_file.h"
#include "platform/registry/registry.h"
#include "platform/reportengine/gui/report_viewer_control.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/shell/desktop_registration.h"
#include "reports/gui/cr_view_dlg.h"
#include "reports/gui/nb_report_wizard.h"
#include "reports/gui/please_wait_form.h"
#include "reports/gui/report_form.h"
#include "reports/gui/reporting_engine.h"
#include "reports/gui/word_mail_merge.h"
#include "reports/import/gui/import_wizard.h"
#include "reports/report_library.h"
#include "script/engine/late_binding.h"
#include "script/engine/ovra_engine_classes.h"
#include "script/host/dialog_box.h"
#include "script/host/error_report.h"
#include "script/host/gui/ovra_edit.h"
#include "script/host/script_debugger.h"
#include "script/host/script_host_services.h"
#include "script/ovra/file_objects.h"
#include "script/ovra/ovra_host_unit.h"
#include "shell/app/command_line.h"
#include "shell/app/connection_app.h"
#include "shell/app/connections_form.h"
#include "shell/app/end_signals.h"
#include "shell/app/key_script.h"
#include "shell/app/notebook_report.h"
#include "shell/app/ocf_script.h"
#include "shell/app/shell_system.h"
#include "shell/app/startup_screens.h"
#include "shell/bars/menu_item_object.h"
#include "shell/debugging.h"
#include "shell/desktop/global_search_results.h"
#include "shell/desktop/main_drop_target.h"
#include "shell/main_window/command_steps.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_bars.h"
#include "shell/main_window/main_window_commands.h"
#include "shell/main_window/main_window_services.h"
#include "shell/main_window/state_report.h"
#include "shell/message_form.h"
#include "shell/modal_messages.h"
#include "shell/session_support.h"
#include "shell/shell_main_windows.h"

// The spawned process below is given this process's environment, which posix_spawn takes as an
// explicit argument.
extern char** environ;

namespace qv::app {

namespace {

namespace fs = std::filesystem;

// The one owner of the waiting arguments. Null means that none were given or that they were taken;
// an empty list means that there were arguments but none to open.
std::unique_ptr<std::vector<std::string>>& Pending() {
  static std::unique_ptr<std::vector<std::string>> pending;
  return pending;
}

bool StartsWithText(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// Whether `argument` is a switch. Every argument that begins with "-" is one; of those that
// begin with "/" only the program's own switch names are, since every absolute path on this
// platform begins with "/" too.
bool IsSwitch(const std::string& argument) {
  // The argument must not be empty, as front() needs a character; ScanStartArguments skips empty
  // ones before it asks.
  if (argument.front() == '-') return true;
  if (argument.front() != '/') return false;
  for (const char* name : {"regserver", "unregserver", "automation", "embedding", "standalone"})
    if (IsCommandSwitch(argument, name)) return true;
  return false;
}

// One of the four groups of shell types: the values of its extensions or protocols and the
// open verb of its key.
struct TShellValue {
  const char* key;
  const char* name;
  const char* text;  // null: the DWORD below
  int number;
};
// A group succeeds or fails as a whole: its bit enters the registered set only when its values and
// its open verb were written.
struct TShellGroup {
  unsigned bit;
  std::vector<TShellValue> values;
  // The key that receives the open verb. For file types it is the type that the extensions name,
  // for links the protocol's own key.
  const char* verb_key;
  const char* description;
  // Written after the program's path and a comma as the key's default icon.
  int icon;
};

// Built at the first call and then shared. The extensions .ocf and .qvs lead to one type, so they
// share one verb, description and icon.
const std::vector<TShellGroup>& ShellGroups() {
  static const std::vector<TShellGroup> groups = {
      {desktop::kGroupQuickReport,
       {{".qrp", "", "QuickReportFile", 0}, {".qrp", "Content Type", "application/x-quickreport", 0}},
       "QuickReportFile",
       "Quick Report File",
       4},
      {desktop::kGroupScripts,
       {{".ocf", "", "OvraCodeFile", 0},
        {".ocf", "Content Type", "application/x-ovra", 0},
        {".qvs", "", "OvraCodeFile", 0},
        {".qvs", "Content Type", "application/x-qvs", 0}},
       "OvraCodeFile",
       "Quorvia Script",
       3},
      {desktop::kGroupAliasLinks,
       {{"qvi", "URL Protocol", "", 0}, {"qvi", "EditFlags", nullptr, 2}},
       "qvi",
       "URL:Quorvia Database Alias",
       3},
      {desktop::kGroupRecordLinks,
       {{"qvid", "URL Protocol", "", 0}, {"qvid", "EditFlags", nullptr, 2}},
       "qvid",
       "URL:Quorvia Data URI",
       3},
  };
  return groups;
}

// The keys of the shell types, in the order they are looked for and removed.
constexpr const char* kShellKeys[] = {".qrp", ".ocf", ".qvs", "qvi", "qvid"};
// Of the keys listed, the deeper ones stand before their parents, because the removal walks the
// list from front to back.
constexpr const char* kRemovalOrder[] = {"QuickReportFile\\shell\\open\\command",
                                         "QuickReportFile\\shell\\open",
                                         "QuickReportFile\\shell",
                                         "QuickReportFile\\DefaultIcon",
                                         "QuickReportFile",
                                         ".qrp",
                                         ".ocf",
                                         "OvraCodeFile\\shell\\open\\command",
                                         "OvraCodeFile\\shell\\open",
                                         "OvraCodeFile\\shell",
                                         "OvraCodeFile\\DefaultIcon",
                                         "OvraCodeFile",
                                         ".qvs",
                                         "qvi",
                                         "qvid"};

// Creates the key when it is missing and closes it again, so a caller can write several keys in a
// row through one registry object. A key that cannot be opened throws, which ends the caller's
// group.
void WriteKeyValue(TRegistry& registry, const std::string& key, const std::string& name, const std::string& value) {
  if (!registry.OpenKey(key, true)) throw Exception("Failed to create key " + key);
  registry.WriteString(name, value);
  registry.CloseKey();
}

// Writes what a double click needs. With the program "/opt/q/qvdesk" and icon 3 the command
// becomes "/opt/q/qvdesk" "%1", both parts quoted so that blanks in a path do not split it, and
// the default icon becomes /opt/q/qvdesk,3.
void WriteShellOpenVerb(TRegistry& registry, const std::string& key, const std::string& description,
                        const std::string& program, const std::string& base_name, int icon) {
  WriteKeyValue(registry, key, "", description);
  WriteKeyValue(registry, key + "\\shell\\open\\command", "", "\"" + program + "\" \"%1\"");
  // The same macro form that OpenMacroOf builds and ParseShellMacro reads.
  WriteKeyValue(registry, key + "\\shell\\open\\ddeexec", "", "[open \"%1\"]");
  WriteKeyValue(registry, key + "\\shell\\open\\ddeexec\\Application", "", base_name);
  WriteKeyValue(registry, key + "\\shell\\open\\ddeexec\\Topic", "", "ShellSystem");
  WriteKeyValue(registry, key + "\\shell\\open\\ddeexec\\ifexec", "", "[SHELLNOOP]");
  WriteKeyValue(registry, key + "\\DefaultIcon", "", program + "," + std::to_string(icon));
}

// Decides whether a plain start has to register again. One missing key, or missing desktop files,
// is enough, and the whole set is then written anew.
bool AnyShellTypeMissing() {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  for (const char* key : kShellKeys) {
    if (!registry.OpenKeyReadOnly(key)) return true;
    registry.CloseKey();
  }
  return !desktop::DesktopFilesPresent(desktop::DataHome());
}

std::string ProgramPath() {
  std::error_code error;
  // The link names the running executable whatever argv[0] says. If it cannot be read, the path is
  // empty rather than an exception.
  const fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::string ProgramFolder(const std::string& program) { return fs::path(program).parent_path().string(); }

// Where the type libraries the program carries are written for the registry to name: the
// program's own file cannot be loaded as a library.
std::string TypeLibraryFolder() { return desktop::DataHome() + "/quorvia/typelib"; }

// Identifier and version are both in the name, so two versions of a library lie side by side.
// Registration and removal both build the name here and so agree on the file.
std::string TypeLibraryFileOf(const TLIBATTR& attr) {
  return TypeLibraryFolder() + "/" + GuidToString(attr.guid) + "-" + std::to_string(attr.wMajorVerNum) + "." +
         std::to_string(attr.wMinorVerNum) + ".qvtlb";
}

// The form with an error code answers false for a folder or an unreadable path instead of
// throwing.
bool FileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error);
}

class TDesktopHelpOpener final : public IHelpOpener {
public:
  // The context number has no place in a file URL, so the desktop opens the file without it.
  bool Open(const std::string& file, int) override {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file)));
  }
};

// Shared by the message boxes, the accessibility lookup and ShowHelpContext. The opener is not
// owned and must outlive its use here; it may be used only once installed is true.
struct THelpRouting {
  THelpFiles files;
  IHelpOpener* opener = nullptr;
  bool installed = false;
};

THelpRouting& HelpRouting() {
  static THelpRouting routing;
  return routing;
}

// Starts `program` with `argument` as a process of its own, which this process does not wait for.
void StartOwnInstance(const std::string& program, const std::string& argument) {
  // posix_spawn wants writable, null-terminated strings and a null at the end of the list. The
  // copies own the characters while argv only points into them, so both must live until the call
  // returns.
  std::vector<std::string> copies{program, argument};
  std::vector<char*> argv{copies[0].data(), copies[1].data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
  // The thread collects the child's exit status, so that no zombie process stays behind; being
  // detached, it holds nobody up. When the spawn fails there is no child, and the function has
  // returned quietly above.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

// A link the desktop hands over as a file URL names a local file.
std::string LocalArgument(const std::string& argument) {
  if (!StartsWithText(argument, "file://")) return argument;
  const QUrl url(QString::fromStdString(argument));
  return url.isLocalFile() ? url.toLocalFile().toStdString() : argument;
}

// What the main windows reach of the start-up and the connections window.
void InstallMainWindowServices() {
  InstallMainWindows();
  InstallStartupScreens();
  InstallOcfScripts();
  // Each session's Application object, which the windows, record links and scripts reach.
  InstallApplicationAutomation();
  InstallMainDropTargets();
  InstallGlobalSearch();
  // Every main window's accessibility tree, published to assistive clients.
  InstallAccessibilityObjects();
  // Installed before the help files are searched for, hence the test at each call: until
  // InitializeHelpAndShell has run, the lookup answers an empty name.
  SetAccHelpFileLookup([](std::int32_t context) {
    const THelpRouting& routing = HelpRouting();
    return routing.installed ? HelpFileOfContext(routing.files, context) : std::string();
  });
  TMainWindowServices& services = MainWindowServices();
  // The services are functions rather than values, so each looks up the connections window or the
  // application object when called, and copes with there being none.
  services.CanCloseApplication = [] { return CanCloseApplication(); };
  services.NewConnection = [](const std::string& url) {
    ComPtr<IConnections> connections;
    ComPtr<IDispatch> window;
    const ComPtr<IConnectionApp> app = GetConnectionApp();
    // A failure on the way to the connections opens no window and is not reported here.
    if (app && SUCCEEDED(app->get_Connections(connections.Put())) && connections)
      connections->New(Variant(url), window.Put());
  };
  services.TakePendingArguments = [] {
    // Taking empties the store, so the window that asks first gets the arguments and later ones
    // get an empty list.
    const std::unique_ptr<std::vector<std::string>> pending = TakePendingArguments();
    return pending ? *pending : std::vector<std::string>();
  };
  services.RefreshConnectionsButtons = [] {
    if (TConnectionsForm* form = TConnectionsForm::Instance()) form->UpdateButtons();
  };
  services.ShowConnectionsWindow = [] {
    if (TConnectionsForm* form = TConnectionsForm::Instance()) form->ShowConnections1Click();
  };
  services.ApplicationHasMainForm = [] { return TConnectionsForm::Instance() != nullptr; };
  services.EndStartupTiming = [] { EndStartupTiming(); };
  // A main window's Exit ends the process as the connections window's Exit does.
  services.TerminateApplication = [] {
    // Without a connections window the process is still asked whether it may close before it is
    // shut down.
    if (TConnectionsForm* form = TConnectionsForm::Instance())
      form->ExitBtnClick();
    else if (CanCloseApplication())
      ShutdownApplication();
  };
  // The state report of the first show, and the key script, when the environment asks.
  InstallStateReport();
  InstallNotebookReport();
  InstallReportEngine();
  InstallReportForms();
  // Ovra.MergeDoc and the merge button's word processor: the office's, headless.
  InstallWordMailMerge();
  // Started after the windows' other services stand, as the script drives what they provide.
  StartKeyScript();
  // An embedded main window keeps the process.
  ConnectionsServices().MainWindowBlocksExit = [] {
    // Besides a window without a desktop, one in design mode blocks the exit too.
    for (const TEmbedding* window : EmbeddingWindows())
      if (!window->Desktop() || window->Steps().DesignMode()) return true;
    return false;
  };
  // The program's exit releases the script debugger's objects.
  ConnectionsServices().ShutdownScriptDebugger = [] { ShutdownScriptDebugger(); };
}

// Installs what the lower layers wait for from the program.
void InstallProgramServices() {
  // Runs after the application object exists and before the first window is made, so that the
  // window finds its hooks in place. Registration runs pass here too, without widgets.
  InstallModalMessages();
  InstallPasswordPrompt();
  InstallDialogBox();
  InstallErrorReport();
  InstallTraceVariantText();
  InstallMidasClient();
  InstallDialectSavepoints();
  InstallDialectMiddleTierTransactions();
  InstallScriptHostServices();
  InstallSystemSupportInformation();
  // The search definitions' saved queries.
  InstallSavedQueries();
  // The sessions' named pictures and fonts.
  InstallNamedGraphics();
  // The columns' field editors, and the web grid's browser.
  InstallFieldEditors();
  InstallBrowserModule();
  RegisterOvraEditor();
  // The login's dialogs, boxes and busy cursor.
  SessionHooks().ServerConfirmation = InstallLoginDialogs();
  InstallPasswordChangeForm();
  InstallWaitCursor();
  // The SQL preview, the database error dialog and the too-many-records question.
  InstallRetrievalDialogs();
  InstallMainWindowServices();
  // The notebook windows: the main windows' child windows and active form, the scripts' active
  // window and the support information's notebooks.
  InstallNotebookWindows();
  // Design mode of the notebook grids (Tools, Design Mode).
  InstallDesignMode();
  // Every new main window's command routing, menu state, timers and poll, with its menus,
  // toolbars and side bar.
  InstallMainWindowCommandSteps(MakeMainWindowBars);
  // Print and the report wizard follow the saved reports of the session's main window.
  SetReportingAvailable([](TQvConfiguration& session) {
    // Finds the window that belongs to this very session object by comparing addresses. A window
    // whose command steps or bars are of another kind, or which has no saved reports, is passed
    // over and the search goes on; with none left the answer is false.
    for (TEmbedding* window : EmbeddingWindows()) {
      if (window->Configuration() != &session) continue;
      auto* steps = dynamic_cast<TMainWindowCommandSteps*>(&window->Steps());
      auto* bars = steps ? dynamic_cast<TMainWindowBars*>(&steps->Bars()) : nullptr;
      if (TSavedReports* reports = bars ? bars->SavedReports() : nullptr) return reports->ReportingAvailable();
    }
    return false;
  });
  // The report library beside the program, loaded when reporting is first asked for; a report
  // run's record moves feed its progress form.
  LoadReportingLibraryWhenAsked();
  // Static, because the pointer handed over next must stay valid after this function returns.
  static TReportingLibrary reporting;
  SetProcessReportingLibrary(&reporting);
  InstallReportProgressHook();
  InstallNotebookReportWizard();
  // The notebooks' import command opens the import wizard.
  InstallImportWizard();
  // The program's own script engines are created in process, never through another program.
  if (FAILED(RegisterOvraEngineClassObjects()))
    TraceException("The Ovra engine classes could not be offered in process.");
}

}  // namespace

// Returned by reference, so that StartApplication can fill the owner and RunProgram can empty it.
std::unique_ptr<TDebugging>& TraceService() {
  static std::unique_ptr<TDebugging> service;
  return service;
}

// Sorts the arguments without touching global state. From "/standalone", "-x", "" and
// "/home/u/a.qrp" it sets the stand-alone flag, ignores the switch "-x" and the empty text, and
// leaves "/home/u/a.qrp" pending.
TStartArguments ScanStartArguments(const std::vector<std::string>& arguments) {
  TStartArguments result;
  if (arguments.empty()) return result;
  result.created = true;
  // Only the first argument can be the alias link to open. One further back is left out of the
  // pending list and has no other effect.
  if (StartsWithText(arguments.front(), kAliasLinkPrefix)) result.alias_link = arguments.front();
  for (const std::string& argument : arguments) {
    if (argument.empty() || StartsWithText(argument, kAliasLinkPrefix)) continue;
    if (IsSwitch(argument)) {
      if (IsCommandSwitch(argument, "standalone")) result.standalone = true;
      continue;
    }
    result.pending.push_back(argument);
  }
  return result;
}

// Looks without taking. The pointer is valid until the list is taken or replaced.
const std::vector<std::string>* PendingArguments() { return Pending().get(); }
std::unique_ptr<std::vector<std::string>> TakePendingArguments() { return std::move(Pending()); }
void SetPendingArguments(std::unique_ptr<std::vector<std::string>> arguments) { Pending() = std::move(arguments); }

TStartArguments ReadStartArguments() {
  // The connections window fixes the stand-alone flag as it is created, before the arguments
  // are read; "standalone" can then only raise it.
  IsStandaloneStart();
  TStartArguments arguments = ScanStartArguments(ProgramArguments());
  if (arguments.created) {
    // The flag is only ever raised here; the absence of the switch does not lower a flag that is
    // already set.
    if (arguments.standalone) SetStandaloneStart(true);
    // Stored even when the list is empty. ForwardToRunningInstance treats an empty list and a
    // missing one alike.
    SetPendingArguments(std::make_unique<std::vector<std::string>>(arguments.pending));
  }
  return arguments;
}

bool CheckRegistrationRights(TStartMode mode) {
  // The rights are tested by really writing. In the other start modes nothing is written and the
  // answer is true.
  if (RegisterScriptFileTypes(mode)) return true;
  ModalMessageDlg(
      "You must be an administrator to register/unregister this application. The application will now quit.", mtError,
      MsgDlgButton(mbAbort));
  return false;
}

bool RegisterScriptFileTypes(TStartMode mode) {
  if (mode != TStartMode::kRegister && mode != TStartMode::kUnregister) return true;
  try {
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    // These writes are the test itself and they leave the keys behind, which is why RunProgram
    // removes the shell types once more after the check in an unregistering run.
    WriteKeyValue(registry, ".ocf", "", "OvraCodeFile");
    WriteKeyValue(registry, ".qvs", "", "OvraCodeFile");
    return true;
  } catch (const EHiveDamaged&) {
    throw;  // no question of rights: the start reports the hive
  } catch (const std::exception&) {
    return false;
  }
}

// A registering run writes in any case, a plain start only when something is missing, and an
// unregistering run removes and returns before any writing.
void RegisterShellTypes(TStartMode mode, const std::string& program, desktop::IProgramRunner& runner) {
  const bool registering = mode == TStartMode::kRegister;
  const bool unregistering = mode == TStartMode::kUnregister;
  if (!registering && !unregistering && !AnyShellTypeMissing()) return;
  const std::string data_home = desktop::DataHome();
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  if (unregistering) {
    // A key that cannot be deleted ends the removal of keys, but the desktop files below are
    // removed all the same.
    IgnoreFailure("the removal ends at its first failure", [&] {
      for (const char* key : kRemovalOrder) registry.DeleteKey(key);
    });
    desktop::RemoveDesktopFiles(data_home);
    desktop::NotifyAssociationsChanged(data_home, desktop::kAllGroups, false, runner);
    return;
  }
  const std::string file_name = fs::path(program).filename().string();
  // The name up to its first dot: "qvdesk.bin" gives "qvdesk". Without a dot, find answers npos
  // and substr keeps the whole name.
  const std::string base_name = file_name.substr(0, file_name.find('.'));
  unsigned registered = 0;
  for (const TShellGroup& group : ShellGroups()) {
    // Each group has its own guard, so that one that fails does not keep the following groups from
    // being written.
    const bool done = IgnoreFailure("a group of shell types ends at its first failure", [&] {
      for (const TShellValue& value : group.values) {
        if (!registry.OpenKey(value.key, true)) throw Exception(std::string("Failed to create key ") + value.key);
        if (value.text)
          registry.WriteString(value.name, value.text);
        else
          registry.WriteInteger(value.name, value.number);
        registry.CloseKey();
      }
      WriteShellOpenVerb(registry, group.verb_key, group.description, program, base_name, group.icon);
    });
    if (done) registered |= group.bit;
  }
  // Desktop files are written just for the groups whose keys succeeded, so both descriptions of
  // the file types agree.
  if (registered) desktop::WriteDesktopFiles(program, registered, data_home);
  desktop::NotifyAssociationsChanged(data_home, registered, true, runner);
}

// Reads identifier, version and locale from the library the program carries and asks the registry
// for the same one. A library of another identifier does not count, and a failure at any step
// counts as not registered, which makes StartApplication start a registration run.
bool ProgramTypeLibraryRegistered() {
  ComPtr<ITypeLib> own;
  if (FAILED(qv98::Loadqv98TypeLib(own.Put())) || !own) return false;
  const TLIBATTR* attr = nullptr;
  if (FAILED(own->GetLibAttr(&attr)) || !attr) return false;
  // The attributes belong to the library and are given back on the next line, so the values needed
  // later are copied first.
  const TLIBATTR copy = *attr;
  own->ReleaseTLibAttr(attr);
  ComPtr<ITypeLib> registered;
  return SUCCEEDED(LoadRegTypeLib(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, registered.Put())) &&
         registered;
}

// Registers the classes first and then, for each library carried, writes a file, loads it back and
// registers it under that file's path. The order matters: the class registration enters the
// libraries with the program's path, and the later entry has to win. The first failure returns its
// code, and what was registered until then stays.
HRESULT RegisterProgramServer(const std::string& program, const std::string& help_dir) {
  // The classes (the libraries too, with the program's path, which is replaced below).
  if (const HRESULT hr = UpdateServerRegistry(TStartMode::kRegister); FAILED(hr)) return hr;
  if (const HRESULT hr = UpdateReportViewerRegistry(true, program); FAILED(hr)) return hr;
  for (const TTypeLibImage& image : ModuleTypeLibs()) {
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLibFromImage({image.data, image.size}, program, library.Put());
    if (FAILED(hr)) return hr;
    const TLIBATTR* attr = nullptr;
    hr = library->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    // Built before the attributes are released, as it reads from them.
    const std::string file = TypeLibraryFileOf(*attr);
    library->ReleaseTLibAttr(attr);
    try {
      fs::create_directories(TypeLibraryFolder());
      // Written under another name and renamed only when complete, so a failed write leaves the
      // library file of an earlier registration as it was.
      const std::string temporary = file + ".new";
      {
        std::FILE* out = std::fopen(temporary.c_str(), "wb");
        if (!out) throw Exception("Cannot write " + file);
        const bool written = std::fwrite(image.data, 1, image.size, out) == image.size;
        // Closing is tested as well, because buffered bytes may reach the disk only then. It
        // stands first in the condition, so the file is closed after a short write too.
        if (std::fclose(out) != 0 || !written) throw Exception("Cannot write " + file);
      }
      fs::rename(temporary, file);
    } catch (...) {
      // The function answers with an HRESULT, so exceptions of the file system and of the writing
      // above are turned into one here.
      return HandleSafeCallException("qvdesk");
    }
    ComPtr<ITypeLib> from_file;
    hr = LoadTypeLib(file, from_file.Put());
    if (SUCCEEDED(hr)) hr = RegisterTypeLib(from_file.Get(), file, help_dir);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Removes as much as it can: a library that does not load or has no attributes is skipped and the
// next one tried. Only the result for the classes is answered; failures with the libraries and
// their files do not show in it.
HRESULT UnregisterProgramServer() {
  const HRESULT hr = UpdateServerRegistry(TStartMode::kUnregister);
  UpdateReportViewerRegistry(false, {});
  for (const TTypeLibImage& image : ModuleTypeLibs()) {
    ComPtr<ITypeLib> library;
    if (FAILED(LoadTypeLibFromImage({image.data, image.size}, "qvdesk", library.Put()))) continue;
    const TLIBATTR* attr = nullptr;
    if (FAILED(library->GetLibAttr(&attr))) continue;
    const TLIBATTR copy = *attr;
    library->ReleaseTLibAttr(attr);
    UnRegisterTypeLib(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid);
    std::error_code error;
    // The error code takes up a missing file, which would not matter here, and keeps other
    // failures from throwing.
    fs::remove(TypeLibraryFileOf(copy), error);
  }
  return hr;
}

desktop::TRunResult RunRegistration(const std::string& program, desktop::IProgramRunner& runner) {
  // The registration is done by a second process of the same program, which takes the registering
  // branch of RunProgram and ends, while this one goes on starting.
  return runner.Run({program, "/regserver"}, kRegistrationRunSeconds);
}

// Walks the running object table for an object that offers the connections interface, and gives it
// the arguments. True means that the other instance took over and this process can end; each
// failure on the way answers false, so the caller starts on its own.
bool ForwardToRunningInstance(const std::vector<std::string>* pending) {
  ComPtr<IBindCtx> context;
  ComPtr<IRunningObjectTable> table;
  ComPtr<IEnumMoniker> monikers;
  if (FAILED(CreateBindCtx(0, context.Put())) || FAILED(context->GetRunningObjectTable(table.Put())) ||
      FAILED(table->EnumRunning(monikers.Put())))
    return false;
  ComPtr<IConnectionApp> app;
  for (;;) {
    ComPtr<IMoniker> moniker;
    ULONG fetched = 0;
    if (monikers->Next(1, moniker.Put(), &fetched) != S_OK || fetched == 0) break;
    // An entry can outlive its object, so those no longer running are passed over.
    if (table->IsRunning(moniker.Get()) != S_OK) continue;
    ComPtr<IUnknown> object;
    if (FAILED(table->GetObject(moniker.Get(), object.Put())) || !object) continue;
    // The first object with the interface is used and the search ends there, even if a later call
    // to it fails.
    if (SUCCEEDED(object->QueryInterface(IConnectionApp::kIID, app.PutVoid())) && app) break;
    app = nullptr;
  }
  if (!app) return false;
  ComPtr<IConnections> connections;
  if (FAILED(app->get_Connections(connections.Put())) || !connections) return false;
  // With nothing to open, the other instance is asked for a new window instead, so the user's
  // start still shows something.
  if (!pending || pending->empty()) {
    ComPtr<IDispatch> window;
    return SUCCEEDED(connections->New(Variant::Missing(), window.Put()));
  }
  return SUCCEEDED(connections->SendParams(ArrayOfArguments(*pending)));
}

// Answers whether the event loop should run. It is false for the two registration modes and when
// another instance took the arguments; RunProgram then goes straight to its clean-up.
bool StartApplication(const TStartServices& services) {
  desktop::IProgramRunner& runner = services.runner ? *services.runner : desktop::SystemProgramRunner();
  if (QCoreApplication::instance()) QCoreApplication::setApplicationName("Quorvia");
  SessionHooks().ApplicationTitle = "Quorvia";
  // The connections window is the first form (it fixes the stand-alone flag); a process without
  // widgets has none.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) CreateConnectionsForm();
  const TStartArguments arguments = ReadStartArguments();
  const TStartMode mode = StartMode();
  if (mode == TStartMode::kRegister || mode == TStartMode::kUnregister) return false;
  if (!ProgramTypeLibraryRegistered()) {
    ModalShowMessage(
        "In order to properly register this application it needs to be run with administration privileges at least "
        "once. You will see a Windows User Access Control prompt if available.");
    // The result is not looked at: the start goes on whether or not the registration succeeded.
    RunRegistration(ProgramPath(), runner);
  }
  // A stand-alone start skips the search and keeps its arguments for itself.
  if (!IsStandaloneStart() && ForwardToRunningInstance(PendingArguments())) return false;
  GetConnectionApp();
  // Made only when no trace service exists yet, so one set up by other code stays in use.
  if (!TraceService() && !TDebugging::Instance()) TraceService() = std::make_unique<TDebugging>();
  IgnoreFailure("the registry layout upgrade never stops the start", [] { UpgradeRegistryLayout(); });
  // An automation start opens no window of its own here, but its event loop still runs.
  if (mode == TStartMode::kAutomation) return true;
  // A start by the user opens the first main window; the connections window stays in the tray
  // until it is asked for.
  if (IShellMainWindows* windows = ShellMainWindows()) windows->CreateEmbeddingWindow(nullptr, arguments.alias_link);
  return true;
}

// Looks beside the program first and then in the shared folder next to the program's folder: for
// "/opt/q/bin" that is "/opt/q/share/quorvia/help". A file beside the program therefore wins over
// an installed one.
THelpFiles FindHelpFiles(const std::string& program_folder) {
  const std::vector<std::string> folders = {program_folder,
                                            fs::path(program_folder).parent_path().string() + "/share/quorvia/help"};
  const auto find = [&](const std::string& name) -> std::string {
    for (const std::string& folder : folders)
      if (FileExists(folder + "/" + name)) return folder + "/" + name;
    return {};
  };
  THelpFiles files;
  files.main = find("qvdesk.chm");
  // The main file gets a path even when it is not found, whereas the custom file stays empty when
  // neither of its two forms exists.
  if (files.main.empty()) files.main = program_folder + "/qvdesk.chm";
  files.custom = find("qvCustom.chm");
  if (files.custom.empty()) files.custom = find("qvCustom.hlp");
  return files;
}

// Contexts 0 to 999999 belong to the main file and 1000000 upwards to the custom one. A negative
// context has no file, and the custom name may be empty, so callers must test the answer.
std::string HelpFileOfContext(const THelpFiles& files, int context) {
  if (context < 0) return {};
  if (context <= 999999) return files.main;
  return files.custom;
}

void InitializeHelpAndShell(TStartMode mode, const std::string& program, desktop::IProgramRunner& runner,
                            IHelpOpener* opener) {
  // Runs in every start mode, before the return below: it is here that registering and
  // unregistering runs write or remove the shell types.
  IgnoreFailure("the shell registration never stops the start", [&] { RegisterShellTypes(mode, program, runner); });
  if (mode == TStartMode::kRegister || mode == TStartMode::kUnregister) return;
  // Static, since the routing keeps a plain pointer that the message router uses long after this
  // call.
  static TDesktopHelpOpener desktop_opener;
  THelpRouting& routing = HelpRouting();
  routing.files = FindHelpFiles(ProgramFolder(program));
  routing.opener = opener ? opener : &desktop_opener;
  routing.installed = true;
  SetMessageHelpRouter([](int context, const std::string& help_file) {
    // A message without a help file of its own is routed by its context number; one that names a
    // file has that file opened directly.
    if (help_file.empty()) {
      ShowHelpContext(context);
      return;
    }
    HelpRouting().opener->Open(help_file, context);
  });
}

bool ShowHelpContext(int context) {
  const THelpRouting& routing = HelpRouting();
  // Before the routing is installed the opener is null, so this test has to come before its use.
  if (!routing.installed) return false;
  const std::string file = HelpFileOfContext(routing.files, context);
  if (file.empty()) return false;
  return routing.opener->Open(file, context);
}

// The order of steps is the contract here: the start mode is read before it is asked for, the
// services are installed before the first window, and registration runs return before any class
// object or shell service is published.
int RunProgram(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerCommandLine(argc, argv)) return *answered;
  ReadStartMode(argc, argv);
  std::vector<std::string> arguments = ProgramArguments();
  const std::string program = ProgramPath();
  desktop::IProgramRunner& runner = desktop::SystemProgramRunner();

  // The desktop's open command: hand the arguments to the running instance's shell service.
  bool shell_open = false;
  if (!arguments.empty() && arguments.front() == "--shell-open") {
    shell_open = true;
    std::vector<std::string> fitting;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      const std::string argument = LocalArgument(arguments[i]);
      if (argument.empty()) continue;
      // An argument with '"' or ']' would be cut short by the parser. It goes to a new process as
      // a plain argument, without --shell-open, and so takes the ordinary start there.
      if (FitsInMacro(argument))
        fitting.push_back(argument);
      else
        StartOwnInstance(program, argument);  // a macro cannot carry it
    }
    // Nothing is left for this process when the arguments were empty or went to processes of their
    // own. With "--shell-open" alone the size is 1, and the start goes on as a plain one.
    if (fitting.empty() && arguments.size() > 1) return 0;
    if (!fitting.empty()) {
      // COM calls to the other instance are made under a short-lived application object. It must
      // be gone before the real one is made below, as Qt allows one at a time, and the block's end
      // sees to that.
      QCoreApplication client(argc, argv);
      if (SUCCEEDED(SendShellMacro(OpenMacroOf(fitting)))) return 0;
    }
    // No instance answers: start as the program with these arguments would.
    SetProgramArguments(fitting);
    arguments = fitting;
  }

  const TStartMode mode = StartMode();
  // Registration shows no window: it runs without a display.
  // The web grid's browser shares its OpenGL contexts with the windows; set before the application.
  if (!RunsWithoutWindows(mode)) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Registration gets an application object without widgets. StartApplication and the failure box
  // recognise that kind by its type.
  const std::unique_ptr<QCoreApplication> application = RunsWithoutWindows(mode)
                                                            ? std::make_unique<QCoreApplication>(argc, argv)
                                                            : std::make_unique<TQvQtApplication>(argc, argv);
  InstallProgramServices();
  if (!RunsWithoutWindows(mode))
    InstallEndSignals([] {
      // The service is looked up when the signal arrives, not when the handler is installed, and
      // an empty one is not called.
      EndAsFileExit([] {
        if (MainWindowServices().TerminateApplication) MainWindowServices().TerminateApplication();
      });
    });
  RegisterMenuItemClass();
  InstallNotebookAutomation();  // with the grid objects
  InstallColumnObjects();
  InstallDropObjects();
  StartAutomation();
  ovra::RegisterFileObjectClasses();
  InstallDataSetObjectHooks();
  StartOvraHostUnit();
  AddConnectionFactories();
  InitializeHelpAndShell(mode, program, runner);
  // Comes after the shell types were tried, whose failures are swallowed; this is where missing
  // rights are told to the user.
  if (!CheckRegistrationRights(mode)) return 1;
  if (mode == TStartMode::kRegister) {
    const HRESULT hr = RegisterProgramServer(program, ProgramFolder(program) + "/../share/quorvia/help");
    return SUCCEEDED(hr) ? 0 : 1;
  }
  if (mode == TStartMode::kUnregister) {
    // The rights probe wrote .ocf and .qvs again: remove them with the rest.
    RegisterShellTypes(mode, program, runner);
    return SUCCEEDED(UnregisterProgramServer()) ? 0 : 1;
  }
  // From here on other processes can reach this one, so it stands after the registration branches,
  // which need no clean-up of this kind.
  RegisterAutomationClassObjects();
  RegisterShellSystem();
  if (StartApplication()) {
    if (shell_open) ShellSystemExecuteMacro("[SHELLNOOP]");
    MarkServiceObjectBaseline();
    application->exec();
  }
  // The window goes first, while the services it may use still exist. Without one the pointer is
  // null and the delete does nothing.
  delete TConnectionsForm::Instance();
  RevokeShellSystem();
  RevokeAutomationClassObjects();
  StopOvraHostUnit();
  RevokeConnectionApp();
  // The returned list is dropped at once, which frees arguments that no window ever took.
  TakePendingArguments();
  // Frees only a service that StartApplication made; one owned elsewhere is not held here.
  TraceService().reset();
  RemoveEndSignals();
  FreeReportingLibrary();
  return 0;
}

}  // namespace qv::app
