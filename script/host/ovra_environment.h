#pragma once
// The script environment of one configuration session: where every script of the session
// runs. It holds the built-in function object "Ovra", one script site per language, the cache
// of stored scripts, the live snippets and the run context that tells the built-in functions
// which component, column, grid and sender the running script belongs to.
//
// Every event hook is fired through the Execute family. A run saves, sets and restores the
// whole run context (also when it fails), disables the main windows once it re-enters the event loop and,
// when protected, writes its exception to the session's error report and drops it.
//
// Sandboxed runs cannot read credentials (CheckNotSandboxed). A run started while a sandboxed
// run is in progress is sandboxed too, so that a hook which a sandboxed script triggers or
// rewrites cannot read them either.
//
// Unit contract: the environment, its script sites (ovra_proc_site.h) and its snippets with their
// debugger documents (ovra_snippet.h) call each other and are one unit split for size. The
// environment owns the sites and the live snippets; a site asks the environment for named items
// and counts its runs there; a snippet compiles into its environment's site and reports its
// errors through it; a document reads its snippet's text. None of them is used alone.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "config/session_services.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/rtl/text.h"
#include "script/engine/type_lib_list.h"
#include "script/host/ovra_snippet.h"

class QObject;

namespace qv {

class TMultiCaster;
class TOvraProc;
class TOvraProcSite;
class TQvComponent;
class TReflected;

// A session's report dialog as scripts see it: the window and the report form it shows (both
// null when there is none).
struct TActiveReportDialog {
  QObject* dialog = nullptr;
  TReflected* report_form = nullptr;
};
class TQvConfiguration;
class TQvDatabase;
class TReflected;
class IScriptGrid;

// A grid's section set, as the run context reads it.
class IScriptSectionSet {
public:
  virtual ~IScriptSectionSet() = default;
  // The section set itself, as scripts are handed it.
  virtual TReflected* ProgramObject() const = 0;
  // The grid of the section set's active section; null when it has none.
  virtual IScriptGrid* ActiveScriptGrid() const = 0;
  // The Tag of the section set's notebook window.
  virtual int NotebookTag() const = 0;
  // The database that queries without a database name go to while a script of the grid runs.
  virtual TQvDatabase* DefaultDB() const = 0;
};

// A grid control, as the run context reads it.
class IScriptGrid {
public:
  virtual ~IScriptGrid() = default;
  // The grid control itself, as scripts are handed it.
  virtual TReflected* ProgramObject() const = 0;
  virtual const void* DataSection() const = 0;
  virtual IScriptSectionSet* DataSectionSet() const = 0;
};

// A column component, as the run context reads it.
class IScriptColumn {
public:
  virtual ~IScriptColumn() = default;
  // The column component, as scripts are handed it.
  virtual TReflected* ProgramObject() const = 0;
  // The grid control of the column's parent when that parent is a grid component, else null.
  virtual IScriptGrid* ParentGrid() const = 0;
};

// The context of the running script.
struct TOvraRunContext {
  TQvComponent* self = nullptr;
  std::int32_t component_key = 0;
  std::string event_name;
  // What the script's Self answers: the object that fired the event (an automation object
  // is given as its TReflected).
  const TReflected* sender = nullptr;
  IScriptColumn* column = nullptr;
  IScriptGrid* grid = nullptr;
  IScriptSectionSet* section_set = nullptr;
  int notebook_tag = -1;
  const void* data_section = nullptr;
};

// What one run of the Execute family is given besides what it runs, in the order of its
// arguments: Self, the event-hook property's name, Sender, Column, Grid, the procedure's
// arguments (first to last), the description used in trace and error texts, whether to run
// without the script debugger, and where the result goes (may be null).
struct TScriptCall {
  TQvComponent* self = nullptr;
  std::string event_name;
  const TReflected* sender = nullptr;
  IScriptColumn* column = nullptr;
  IScriptGrid* grid = nullptr;
  std::vector<Variant> args;
  std::string script_name;
  bool no_debug = false;
  Variant* result = nullptr;
};

// At most this many arguments reach a script procedure.
constexpr int OVRA_MAX_PROC_ARGUMENTS = 32;

class TOvraEnvironment : public TComObject<IOvraEnvironment>, public IOvraScriptEnvironment, public IOvraScriptCache {
public:
  // Takes one reference of its own (dropped by ReleaseEnvironment) and joins the process's
  // list of environments.
  explicit TOvraEnvironment(TQvConfiguration* session);
  ~TOvraEnvironment() override;

  TQvConfiguration* Session() const { return session_; }
  // The type libraries added for this session (the objects scripts bind or create bring theirs).
  TTypeLibList& TypeLibs() { return type_libs_; }

  // --- The Execute family. The procedure forms do nothing for a null procedure.
  void ExecuteCode(const std::string& code, const TScriptCall& call);
  void ExecuteCodeProtected(const std::string& code, const TScriptCall& call);
  void ExecuteSandboxed(const std::string& code, const TScriptCall& call);
  void ExecuteProc(TOvraProcObj* proc, const TScriptCall& call);
  void ExecuteProcProtected(TOvraProcObj* proc, const TScriptCall& call);
  void ExecuteProcSandboxed(TOvraProcObj* proc, const TScriptCall& call);
  // The session window's start-up script: as ExecuteProcProtected.
  void ExecuteWindowProc(TOvraProcObj* proc, const TScriptCall& call) { ExecuteProcProtected(proc, call); }
  // A stored script by name. Only the run is protected: "Script with name '<name>' was not
  // found." and database errors reach the caller.
  void LoadAndExecute(const std::string& name, const TScriptCall& call);
  void LoadAndExecuteSandboxed(const std::string& name, const TScriptCall& call);
  // The event-hook forms: the component's procedure runs through the host procedure made for
  // it on first use (and given its text again when it changed).
  void ExecuteProc(TOvraProc* hook, const TScriptCall& call);
  void ExecuteProcProtected(TOvraProc* hook, const TScriptCall& call);
  TOvraProcObj* HookProc(TOvraProc& hook);

  // The common core.
  void ExecuteEx(const std::string& code, const TScriptCall& call, bool sandboxed, bool protect, TOvraProcObj* proc);
  // Runs a compiled procedure; `disp_params` (used as it is) replaces the arguments of `call`
  // when given.
  void RunProc(TOvraProcObj* proc, TQvComponent* self, std::int32_t component_key, const std::string& event_name,
               const std::string& script_name, const TReflected* sender, IScriptColumn* column, IScriptGrid* grid,
               std::span<const Variant> args, DISPPARAMS* disp_params, bool no_debug, Variant* result);
  // Grid, section set, data section, notebook tag and current database from the context.
  void PrepareRunContext();

  // --- The run context
  const TOvraRunContext& Context() const { return context_; }
  TOvraRunContext& Context() { return context_; }
  bool Sandboxed() const { return sandboxed_; }
  const std::string& CurrentScriptName() const { return current_script_name_; }
  int RunDepth() const { return run_depth_; }
  bool NoDebugRun() const { return no_debug_run_; }
  // The built-in Restart: the current run ends with "Restart Editor" after its context is back.
  void RequestRestart() { restart_requested_ = true; }
  // Raises E_ACCESSDENIED while a sandboxed run is in progress (the credential getters).
  static void CheckNotSandboxed(const TOvraEnvironment* environment);

  // --- Sites, snippets, the built-in object
  // The site of `language`, made on first use.
  TOvraProcSite* GetSite(const std::string& language);
  void AddSite(const std::string& language, TOvraProcSite* site);
  void RemoveSite(TOvraProcSite* site);
  int SiteCount() const { return static_cast<int>(sites_.size()); }
  void AddSnippet(TOvraSnippet* snippet) { snippets_.push_back(snippet); }
  void RemoveSnippet(TOvraSnippet* snippet);
  TOvraSnippet* FindSnippet(std::uint32_t cookie) const;
  // The session's built-in function object, made on first use by the installed factory; null
  // when none is installed.
  IDispatch* GetOvraIntf();
  // The named item "Globals", made on first use; null after ReleaseEnvironment.
  TMultiCaster* GetMultiCaster();
  // The multicaster when it exists (never makes one).
  TMultiCaster* ExistingMultiCaster() const;
  // Every site shuts its engine down and forgets its compiled names.
  void ResetEngines();
  void CollectGarbage();
  // The session's active window for scripts and commands: the active notebook window or
  // report dialog of the session, else the first such child of its main window; null when
  // there is none (and while the notebook layer installed no windows).
  ComPtr<IDispatch> GetActiveWindow() const;
  // The first notebook window of the session's main window; null when there is none.
  ComPtr<IDispatch> GetFirstWorksheet() const;
  // The session's active report dialog: the active window when it is one, else the first of the
  // session's open report dialogs; none while the reports unit installed no lookup.
  TActiveReportDialog GetActiveReportDialog() const;

  // --- Stored scripts
  // Finds a stored script: the cache first, else one PropertyScript row. An empty name finds
  // nothing; a name without a row raises "Script with name '<name>' was not found.".
  void LoadScript(const std::string& name, bool& read_only, std::string& code, TOvraProcObj*& proc);
  // Name -> proc unless the name is cached; a new name gets the next script number.
  void AddToCache(const std::string& name, TOvraProcObj* proc);
  TOvraProcObj* CachedScript(const std::string& name) const;
  int ScriptNumber(const std::string& name) const;
  const std::map<std::string, TOvraProcObj*, TextLess>& ScriptCache() const { return script_cache_; }
  bool HasSubProjectColumn() const { return has_sub_project_column_; }
  // The session's node procedure in the debugger's tree, named "<database>(<root>, <user>)"
  // after the configuration database; made on first use.
  TOvraProcObj* SessionProc();
  // The folder procedure of a "/"-separated path (the root's for an empty path).
  TOvraProcObj* FolderProc(const std::string& path);
  // Releases every cached and every folder procedure.
  void ClearScriptCache();
  // The numbers scripts were given when they joined the cache; a name keeps its number after
  // it left the cache.
  const std::map<std::string, int, TextLess>& ScriptNumbers() const { return script_numbers_; }
  // Builds the index from script number to cached script when it is missing (every change of
  // the cache drops it). Names no longer cached get no entry.
  void UpdateScriptNumberIndex();
  bool HasScriptNumberIndex() const { return script_number_index_valid_; }
  // The cached procedure of script number `number` (through the index); null when its name is
  // no longer cached.
  TOvraProcObj* ScriptOfNumber(int number);
  // The name that was given `number`; empty when no name has it.
  std::string ScriptNameOfNumber(int number) const;
  // Copies the stored scripts of `other` into this cache: a name cached here takes the other's
  // code, folder path and date; a new name gets a procedure of its own.
  void MergeScriptCache(const TOvraEnvironment& other);
  // Attaches every cached procedure to the script debugger's documents (nothing while no
  // debugger runs).
  void AttachCachedDocuments();
  // Adds the scripts compiled into the program (the Qt resources under kScriptResourceFolder):
  // the file name is the script's name, cached lower-cased in the folder "Resources"; a name
  // already cached wins and is only marked as seen.
  void EnumScriptResources();
  // Removes and shuts down every site, last to first; then ClearScriptCache.
  void ShutdownSites();
  // Clears the multicaster, shuts the sites down, empties the cache, leaves the process's list
  // and drops the environment's own reference.
  HRESULT ReleaseEnvironment();

  // --- IOvraScriptEnvironment (the configuration's stored-script values)
  std::string LoadAndExecute(TQvComponent* context, const std::string& script_name, const std::string& description,
                             const std::string& property_name) override;
  bool RunningSandboxed() const override { return sandboxed_; }

  // --- IOvraScriptCache: the cache of stored scripts as the session's cache file keeps it
  std::vector<TEntry> Entries() const override;
  void MarkAllNotLoaded() override;
  void LoadEntry(const std::string& name, const TOvraProcRecord& record) override;
  void RemoveNotLoaded() override;
  // With `from_database`, every PropertyScript row updates or joins the cache and scripts
  // whose rows are gone leave it (their names keep their numbers). The program has no
  // scripts of its own to add.
  void PopulateCache(bool from_database) override;

  // --- IOvraEnvironment: a library joined some list; the engines load their own.
  HRESULT TypeLibAdded(ITypeLib* library) override;

private:
  void RunActiveScript(TOvraProcObj* proc, std::span<const Variant> args, DISPPARAMS* disp_params, bool no_debug,
                       Variant* result);

  TQvConfiguration* session_;
  TTypeLibList type_libs_;
  bool released_ = false;
  ComPtr<IDispatch> ovra_intf_;
  ComPtr<TMultiCaster> multi_caster_;
  std::vector<std::pair<std::string, ComPtr<TOvraProcSite>>> sites_;
  std::vector<TOvraSnippet*> snippets_;
  std::map<std::string, TOvraProcObj*, TextLess> script_cache_;
  std::map<std::string, int, TextLess> script_numbers_;
  std::map<int, std::string> script_number_index_;
  bool script_number_index_valid_ = false;
  int script_counter_ = 0;
  std::map<std::string, TOvraProcObj*> folder_procs_;
  TOvraProcObj* root_folder_proc_ = nullptr;
  TOvraProcObj* session_proc_ = nullptr;
  bool has_sub_project_column_ = false;

  TOvraRunContext context_;
  bool sandboxed_ = false;
  bool no_debug_run_ = false;
  bool restart_requested_ = false;
  int run_depth_ = 0;
  std::string current_script_name_;
};

// Where the program's own scripts lie among its Qt resources.
inline constexpr const char* kScriptResourceFolder = ":/OVRA";

// How the session's built-in function object is made (installed by the built-in library;
// tests install doubles). Returns the one before.
using TOvraIntfFactory = std::function<ComPtr<IDispatch>(TOvraEnvironment& environment)>;
TOvraIntfFactory SetOvraIntfFactory(TOvraIntfFactory factory);

// How the environment finds a session's windows (installed by the notebook layer; none: no
// window). Returns the one before.
struct TScriptWindowHooks {
  std::function<ComPtr<IDispatch>(TQvConfiguration& session)> ActiveWindow;
  std::function<ComPtr<IDispatch>(TQvConfiguration& session)> FirstWorksheet;
};
TScriptWindowHooks SetScriptWindowHooks(TScriptWindowHooks hooks);
// How the environment finds a session's report dialogs (installed by the reports unit; none: no
// dialog). Returns the one before.
using TReportDialogHook = std::function<TActiveReportDialog(TQvConfiguration& session)>;
TReportDialogHook SetReportDialogHook(TReportDialogHook hook);

// A script run is about to process events (a built-in that yields, waits or shows a window of
// its own): the main windows are disabled from now until the outermost run ends. Nothing
// outside a run, or when the run already holds the state.
void EnterEventLoopInScriptRun();
// Whether the running scripts hold the modal state.
bool ScriptRunHoldsModalState();

// The environment of a session; null when the host made none for it.
TOvraEnvironment* EnvironmentOf(const TQvConfiguration* session);

// Raises the exception that a failed late-bound call stands for: for DISP_E_EXCEPTION the
// EXCEPINFO's description, source, help file and context, of the class its code names
// (cancel, evaluation, script, control, else EOleException); any other code EOleSysError.
// With `free_info` the EXCEPINFO's texts are cleared first (after they are read).
[[noreturn]] void RaiseInvokeError(HRESULT hr, EXCEPINFO& info, bool free_info);

}  // namespace qv
