/*
 * Runs scripts for one session and keeps its stored scripts. The Execute variants lead to
 * ExecuteEx, which sets the sandbox state, compiles the procedure if needed and decides whether an
 * error is reported or raised; RunProc then swaps in the run context and RunActiveScript calls the
 * engine. Runs can nest, so what a run changes is saved first and put back on the way out. Stored
 * scripts are cached by name, read singly by LoadScript or together by PopulateCache.
 * ReleaseEnvironment must be called to drop the environment's own reference.
 */
#include "script/host/ovra_environment.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <memory>
#include <utility>

#include "config/ovra_proc.h"
#include "config/qv_component.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "foundation/clock.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "platform/com/error_info.h"
#include "platform/rtl/at_exit.h"
#include "platform/rtl/installed_hook.h"
#include "script/engine/late_binding.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/type_lib_list.h"
#include "script/host/multi_caster.h"
#include "script/host/ovra_proc_site.h"
#include "script/host/ovra_snippet.h"
#include "script/host/script_debugger.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

// A static inside a function is built on first use, so installing a factory does not depend on the
// order in which globals are initialised.
TInstalledHook<TOvraIntfFactory>& IntfFactory() {
  static TInstalledHook<TOvraIntfFactory> hook;
  return hook;
}

// The pointers are not owned: an environment enters itself on construction and is taken out by
// ReleaseEnvironment, or by its destructor if that was not called.
std::map<const TQvConfiguration*, TOvraEnvironment*>& EnvironmentsBySession() {
  static std::map<const TQvConfiguration*, TOvraEnvironment*> list;
  return list;
}

// DateUpdated of a procedure not seen in the current refresh.
constexpr double kNotLoaded = -1.0;

std::string DropMessage(const std::string& message, const std::string& script_name) {
  return "Exception " + message + "\r\n will be dropped because it cannot be thrown out of a protected Ovra section '" +
         script_name + "'.";
}

// The host procedure an event hook of the configuration runs through.
class THookSnippet : public IOvraSnippet {
public:
  // Takes over the caller's reference to the procedure and gives it back in the destructor, which
  // is why copying is disabled.
  explicit THookSnippet(TOvraProcObj* proc) : proc_(proc) {}
  ~THookSnippet() override { TOvraProcObj::ReleaseProc(proc_); }
  THookSnippet(const THookSnippet&) = delete;
  THookSnippet& operator=(const THookSnippet&) = delete;
  std::string KeyValue() const override { return proc_->Snippet()->GetKey(); }
  TOvraProcObj* Proc() const { return proc_; }

private:
  TOvraProcObj* proc_;
};

// The modal state of script runs. Disabling every main window costs more than a short script
// run, so a run takes the state only once it re-enters the event loop (a dialog takes its own
// state anyway; built-ins that process events call EnterEventLoopInScriptRun). The state is
// then held until the outermost run ends.
struct TScriptRunModal {
  // Counts nested runs; form belongs to the outermost one, and taken tells whether the modal state
  // must be ended.
  int depth = 0;
  IModalMainWindow* form = nullptr;
  bool taken = false;
};
TScriptRunModal& RunModal() {
  static TScriptRunModal state;
  return state;
}

class TRunModalState {
public:
  explicit TRunModalState(IModalMainWindow* form) {
    TScriptRunModal& state = RunModal();
    // Nested runs leave the window alone, since the state is taken and ended once for the whole
    // nest.
    if (state.depth++ == 0) state.form = form;
  }
  ~TRunModalState() {
    TScriptRunModal& state = RunModal();
    if (--state.depth != 0) return;
    state.form = nullptr;
    // The flag is cleared before the state is ended, so code reached from there no longer sees it
    // as held.
    if (std::exchange(state.taken, false)) EndModalStateOrReport();
  }
  TRunModalState(const TRunModalState&) = delete;
  TRunModalState& operator=(const TRunModalState&) = delete;
};

}  // namespace

// Does nothing outside a script run or when the state is already held, so it can be called
// repeatedly. The flag is set after BeginModalState returns: if that throws, there is nothing to
// end.
void EnterEventLoopInScriptRun() {
  TScriptRunModal& state = RunModal();
  if (state.depth == 0 || state.taken) return;
  BeginModalState(state.form);
  state.taken = true;
}

bool ScriptRunHoldsModalState() { return RunModal().taken; }

TOvraIntfFactory SetOvraIntfFactory(TOvraIntfFactory factory) { return IntfFactory().Set(std::move(factory)); }

TOvraEnvironment* EnvironmentOf(const TQvConfiguration* session) {
  auto at = EnvironmentsBySession().find(session);
  return at == EnvironmentsBySession().end() ? nullptr : at->second;
}

// Turns a failed Invoke into an exception. Errors other than DISP_E_EXCEPTION carry no details in
// `info`, so their text comes from the result code alone.
[[noreturn]] void RaiseInvokeError(HRESULT hr, EXCEPINFO& info, bool free_info) {
  if (hr != DISP_E_EXCEPTION) throw EOleSysError(HResultText(hr), hr);
  // COM lets a server postpone filling in the details; they must be fetched before the fields are
  // read.
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  // Servers may give an scode or just a wCode. Without an scode, wCode 5 becomes 0x80040205.
  const HRESULT code = info.scode != 0 ? info.scode : static_cast<HRESULT>(0x80040200u + info.wCode);
  const std::string message = info.bstrDescription.str();
  const std::string source = info.bstrSource.str();
  const std::string help_file = info.bstrHelpFile.str();
  const DWORD help_context = info.dwHelpContext;
  // The texts were copied above, so clearing the structure here does not affect the exception.
  if (free_info) info = EXCEPINFO();
  RaiseScriptException(code, message, source, help_file, help_context);
}

// ---- Life -----------------------------------------------------------------------------------

TOvraEnvironment::TOvraEnvironment(TQvConfiguration* session) : session_(session) {
  AddRef();  // its own, dropped by ReleaseEnvironment
  // From here on the registry, and with a session also the map and the session itself, can reach
  // this object; ReleaseEnvironment undoes all three.
  RegisterScriptEnvironment(static_cast<IOvraEnvironment*>(this));
  if (session_) {
    EnvironmentsBySession()[session_] = this;
    session_->SetScriptEnvironment(this);
  }
}

// Procedures are released while their sites still exist, then the sites are shut down, and the
// remaining snippets lose their pointer to this object last. Snippets may outlive the environment,
// as snippets_ does not own them.
TOvraEnvironment::~TOvraEnvironment() {
  if (multi_caster_) multi_caster_->Clear();
  ClearScriptCache();
  TOvraProcObj::ReleaseProc(std::exchange(root_folder_proc_, nullptr));
  TOvraProcObj::ReleaseProc(std::exchange(session_proc_, nullptr));
  DetachDebuggerSession(session_);
  for (auto& [language, site] : sites_) {
    // The site is detached before it is shut down, so it cannot come back to change sites_ while
    // this loop walks it.
    site->DetachEnvironment();
    site->Shutdown();
  }
  sites_.clear();
  for (TOvraSnippet* snippet : snippets_) snippet->DetachEnvironment();
  snippets_.clear();
  // Still needed when the object dies without ReleaseEnvironment, for otherwise the registry and
  // the map would keep a dangling pointer.
  if (!released_) {
    UnregisterScriptEnvironment(static_cast<IOvraEnvironment*>(this));
    if (EnvironmentOf(session_) == this) EnvironmentsBySession().erase(session_);
  }
}

// Ends the environment's use while others may still hold references. The flag is set first, so a
// second call, even one made during the shutdown, returns at once and the own reference is dropped
// once.
HRESULT TOvraEnvironment::ReleaseEnvironment() {
  if (released_) return S_OK;
  released_ = true;
  if (multi_caster_) multi_caster_->Clear();
  ShutdownSites();
  UnregisterScriptEnvironment(static_cast<IOvraEnvironment*>(this));
  if (session_) {
    // Another environment may have taken over the session since, so the entries are removed just
    // where they still name this one.
    if (EnvironmentOf(session_) == this) EnvironmentsBySession().erase(session_);
    if (session_->ScriptEnvironment() == this) session_->SetScriptEnvironment(nullptr);
    if (session_->ScriptCache() == this) session_->SetScriptCache(nullptr);
  }
  // Must stay last: this may be the final reference, and no member may be touched after it.
  Release();
  return S_OK;
}

// ---- The Execute family ---------------------------------------------------------------------

void TOvraEnvironment::ExecuteCode(const std::string& code, const TScriptCall& call) {
  // The flags are sandboxed and protect, in that order. Without a procedure ExecuteEx makes a
  // temporary one from the code.
  ExecuteEx(code, call, false, false, nullptr);
}
void TOvraEnvironment::ExecuteCodeProtected(const std::string& code, const TScriptCall& call) {
  ExecuteEx(code, call, false, true, nullptr);
}
void TOvraEnvironment::ExecuteSandboxed(const std::string& code, const TScriptCall& call) {
  ExecuteEx(code, call, true, true, nullptr);
}
void TOvraEnvironment::ExecuteProc(TOvraProcObj* proc, const TScriptCall& call) {
  if (proc) ExecuteEx(proc->Snippet()->GetCode(), call, false, false, proc);
}
void TOvraEnvironment::ExecuteProcProtected(TOvraProcObj* proc, const TScriptCall& call) {
  if (proc) ExecuteEx(proc->Snippet()->GetCode(), call, false, true, proc);
}
void TOvraEnvironment::ExecuteProcSandboxed(TOvraProcObj* proc, const TScriptCall& call) {
  if (proc) ExecuteEx(proc->Snippet()->GetCode(), call, true, false, proc);
}

// Keeps one host procedure on the hook, so repeated events need not make a new one. A holder made
// for another environment is replaced, as its procedure belongs there; otherwise the source is
// handed over again, so a changed hook text takes effect at the next run.
TOvraProcObj* TOvraEnvironment::HookProc(TOvraProc& hook) {
  auto* holder = dynamic_cast<THookSnippet*>(hook.Snippet());
  if (!holder || holder->Proc()->Environment() != this) {
    auto made = std::make_shared<THookSnippet>(NewOvraProc(this, hook.Source(), hook.Name(), "", "", "", ""));
    holder = made.get();
    hook.SetSnippet(std::move(made));
  } else {
    holder->Proc()->Snippet()->SetCode(hook.Source());
  }
  return holder->Proc();
}

void TOvraEnvironment::ExecuteProc(TOvraProc* hook, const TScriptCall& call) {
  if (hook) ExecuteProc(HookProc(*hook), call);
}
void TOvraEnvironment::ExecuteProcProtected(TOvraProc* hook, const TScriptCall& call) {
  if (hook) ExecuteProcProtected(HookProc(*hook), call);
}

namespace {

// The stored script `name` run protected, sandboxed or not: only the run is protected.
void LoadAndExecuteStored(TOvraEnvironment& environment, const std::string& name, const TScriptCall& call,
                          bool sandboxed) {
  TTraceSection section("Loading and executing Ovra '%1'", {name});
  bool read_only = false;
  std::string code;
  TOvraProcObj* proc = nullptr;
  try {
    environment.LoadScript(name, read_only, code, proc);
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
  // An empty name loads empty code without an error, and ExecuteEx then returns without running
  // anything.
  environment.ExecuteEx(code, call, sandboxed, true, proc);
}

}  // namespace

void TOvraEnvironment::LoadAndExecute(const std::string& name, const TScriptCall& call) {
  LoadAndExecuteStored(*this, name, call, false);
}

void TOvraEnvironment::LoadAndExecuteSandboxed(const std::string& name, const TScriptCall& call) {
  LoadAndExecuteStored(*this, name, call, true);
}

// Gives the script's result as text. It is empty for an Empty or Null result, which includes a
// script that failed before setting one, since the run is protected.
std::string TOvraEnvironment::LoadAndExecute(TQvComponent* context, const std::string& script_name,
                                             const std::string& description, const std::string& property_name) {
  Variant result;
  TScriptCall call;
  call.self = context;
  call.event_name = property_name;
  call.script_name = description;
  call.result = &result;
  LoadAndExecute(script_name, call);
  return result.IsEmpty() || result.IsNull() ? std::string() : result.ToString();
}

// The common path of the Execute methods. `protect` decides what a failure does: it is reported to
// the configuration and swallowed, or raised again unchanged. Both ways it is traced first. Given
// no procedure, it runs `code` through one that lives for this call.
void TOvraEnvironment::ExecuteEx(const std::string& code, const TScriptCall& call, bool sandboxed, bool protect,
                                 TOvraProcObj* proc) {
  // Empty code is a valid "nothing to do": no trace section is opened and call.result is left as
  // it was.
  if (code.empty()) return;
  const bool in_sandbox = sandboxed || sandboxed_;
  TTraceSection section(in_sandbox ? "Executing Ovra in Sandbox '%1'" : "Executing Ovra '%1'", {call.script_name});
  const std::string saved_name = current_script_name_;
  const bool saved_sandboxed = sandboxed_;
  // A run inside a sandboxed run stays in the sandbox.
  sandboxed_ = in_sandbox;
  current_script_name_ = call.script_name;
  // Runs on each way out, so a failed nested script cannot leave the outer one with the wrong name
  // or sandbox state.
  TAtExit restore([&] {
    sandboxed_ = saved_sandboxed;
    current_script_name_ = saved_name;
  });
  // Declared outside the try so that the procedure lasts through the handlers.
  TOwnedOvraProc temporary;
  try {
    if (!proc) {
      temporary.reset(NewOvraProc(this, code, "", "", "", "", ""));
      proc = temporary.get();
    }
    if (!TOvraProcObj::IsCompiled(proc)) {
      // A nameless procedure is named before its first compilation, after the component and event
      // when there is a component, else after the script name.
      if (proc->Name().empty()) {
        if (call.self)
          TOvraProcObj::InitForComponent(proc, call.self, call.event_name);
        else
          TOvraProcObj::SetName(proc, call.script_name);
      }
      if (!TOvraProcObj::Compile(proc)) throw Exception("Syntax error");
    }
    RunProc(proc, call.self, call.self ? call.self->ComponentKey() : 0, call.event_name, call.script_name, call.sender,
            call.column, call.grid, call.args, nullptr, call.no_debug, call.result);
  } catch (const std::exception& e) {
    const std::string message = OvraErrorMessage(e);
    TraceException(message);
    // A bare throw keeps the exception's own type, which callers may tell apart, such as a cancel.
    if (!protect) throw;
    ReportConfigurationError(session_, DropMessage(message, call.script_name), true);
  } catch (...) {
    TraceException("An unknown Exception");
    if (!protect) throw;
    ReportConfigurationError(session_,
                             "An unknown Exception will be dropped because it cannot be thrown out of a protected "
                             "Ovra section '" +
                                 call.script_name + "'.",
                             true);
  }
}

// Completes the context from what the caller gave: the column leads to the grid, the grid to its
// data section and section set, and the set to the database that becomes active. RunProc has saved
// the old values beforehand and restores them afterwards.
void TOvraEnvironment::PrepareRunContext() {
  if (!context_.grid && context_.column) {
    if (IScriptGrid* grid = context_.column->ParentGrid()) context_.grid = grid;
  }
  if (context_.grid) {
    context_.data_section = context_.grid->DataSection();
    context_.section_set = context_.grid->DataSectionSet();
    if (context_.section_set) {
      context_.notebook_tag = context_.section_set->NotebookTag();
      if (session_) session_->SetActiveDatabase(context_.section_set->DefaultDB());
    }
  } else {
    // Cleared because the context may still hold the values of an outer run, which do not belong
    // to this one.
    context_.data_section = nullptr;
    context_.section_set = nullptr;
  }
}

// Runs a procedure in a context of its own and puts the outer one back, whether the run succeeds
// or fails. Because scripts can start other scripts, the saved values live in this frame and so
// form a stack.
void TOvraEnvironment::RunProc(TOvraProcObj* proc, TQvComponent* self, std::int32_t component_key,
                               const std::string& event_name, const std::string& /*script_name*/,
                               const TReflected* sender, IScriptColumn* column, IScriptGrid* grid,
                               std::span<const Variant> args, DISPPARAMS* disp_params, bool no_debug, Variant* result) {
  if (!proc) throw Exception("Invalid proc");
  if (!TOvraProcObj::IsCompiled(proc) && !TOvraProcObj::Compile(proc)) throw Exception("Syntax Error in proc");
  // The script may drop the last outside reference to the environment; this one keeps it alive
  // until the restoring below is done. The snippet is held for the same reason.
  ComPtr<TOvraEnvironment> keep(this);
  ITraceService* trace = Debugging();
  // Remembers whether an exception trail existed before the run, so that a successful run clears
  // just what arose within it.
  const bool trail_pending = trace && trace->ExceptionPending();
  TRunModalState modal(MainWindowOfSession(session_));
  TOvraSnippet* snippet = proc->Snippet();
  ComPtr<TOvraSnippet> keep_snippet(snippet);
  AttachDebuggerSession(session_);
  TOvraProcSite* site = nullptr;
  // EnterRunning hands back the site through its argument; the same site must go to ExitRunning.
  snippet->EnterRunning(site);
  const TOvraRunContext saved = context_;
  TQvDatabase* saved_database = session_ ? session_->ActiveDatabase() : nullptr;
  // Each run starts without a restart request. An outer run's request is set aside and returned in
  // end_run, so that one run does not answer for another.
  const bool outer_restart = std::exchange(restart_requested_, false);
  ++run_depth_;
  bool restart = false;
  // Called once on either path, normal or failing. A plain call, not a destructor, because the
  // restart flag it reads decides what is thrown afterwards.
  auto end_run = [&] {
    context_.self = saved.self;
    context_.component_key = saved.component_key;
    context_.event_name = saved.event_name;
    context_.sender = saved.sender;
    context_.column = saved.column;
    context_.grid = saved.grid;
    context_.data_section = saved.data_section;
    // Collected after the run's objects have left the context, and while the site is still marked
    // as running.
    if (site) site->CollectGarbage();
    context_.notebook_tag = saved.notebook_tag;
    context_.section_set = saved.section_set;
    if (session_) session_->SetActiveDatabase(saved_database);
    --run_depth_;
    // One exchange takes this run's request and puts the outer run's back.
    restart = std::exchange(restart_requested_, outer_restart);
    snippet->ExitRunning(site);
    // Comes after ExitRunning, when this run no longer uses the objects.
    ReleaseDeferredAutoObjects();
  };
  try {
    context_.self = self;
    context_.component_key = component_key;
    context_.event_name = event_name;
    context_.sender = sender;
    context_.column = column;
    context_.grid = grid;
    PrepareRunContext();
    RunActiveScript(proc, args, disp_params, no_debug, result);
  } catch (...) {
    end_run();
    // A requested restart replaces the script's own error: the caller gets the cancel, not the
    // failure that came with it.
    if (restart) throw CancelException("Restart Editor", "qvdesk");
    throw;
  }
  end_run();
  if (restart) throw CancelException("Restart Editor", "qvdesk");
  if (!trail_pending) TraceClearException();
}

// Finds the compiled script object, lays out the arguments as COM wants them, looks up the entry
// point and calls it. RunProc must have set the context and entered the snippet, whose site is
// used here without a check.
void TOvraEnvironment::RunActiveScript(TOvraProcObj* proc, std::span<const Variant> args, DISPPARAMS* disp_params,
                                       bool no_debug, Variant* result) {
  TOvraSnippet* snippet = proc->Snippet();
  TOvraProcSite* site = snippet->GetProcSite();
  const bool site_no_debug = site->GetNoDebug();
  const bool saved_no_debug_run = no_debug_run_;
  // Once set, the flag also covers scripts started by this one, even if they do not ask for it;
  // the old value returns when this call ends.
  if (no_debug) no_debug_run_ = true;
  site->SetNoDebug(no_debug_run_);
  TAtExit restore([&] {
    no_debug_run_ = saved_no_debug_run;
    site->SetNoDebug(site_no_debug);
  });

  // The snippet's own compiled dispatch: another snippet of the same name may have been
  // compiled into the engine since, and must not run in its place.
  ComPtr<IDispatch> dispatch(snippet->GetDispatch());
  if (!dispatch) {
    const HRESULT hr = site->ActivateEngine()->GetScriptDispatch(BStr(snippet->GetName()), dispatch.Put());
    // An engine can report success and still give no object; that case is raised as E_FAIL.
    if (FAILED(hr) || !dispatch) throw EOleSysError(HResultText(FAILED(hr) ? hr : E_FAIL), FAILED(hr) ? hr : E_FAIL);
  }

  // Owns the arguments that params points into, so it must last until Invoke returns. The keepers
  // below have the same lifetime for what prepared arguments refer to.
  std::vector<Variant> block;
  std::vector<ComPtr<IPointerKeeper>> keepers;
  DISPPARAMS params;
  if (disp_params) {
    // The caller's block is already in COM form and is passed on as it is, without the steps
    // below.
    params = *disp_params;
  } else {
    // Trailing omitted arguments, marked VT_ERROR, are cut off: [a, omitted, b, omitted] counts 3.
    // One in the middle stays, since dropping it would shift those after it.
    std::size_t count = args.size();
    while (count > 0 && args[count - 1].vt() == VT_ERROR) --count;
    if (count > static_cast<std::size_t>(OVRA_MAX_PROC_ARGUMENTS))
      throw Exception("A script procedure takes at most " + std::to_string(OVRA_MAX_PROC_ARGUMENTS) +
                      " arguments; this call passes " + std::to_string(count) + ".");
    // COM expects the last argument first. For [a, b, c, omitted] count is 3, so the copy skips 4
    // - 3 = 1 entry from the back and gives c, b, a.
    block.assign(args.rbegin() + static_cast<std::ptrdiff_t>(args.size() - count), args.rend());
    const std::string& language = snippet->GetLanguage();
    // The two languages named here take the variants as they are; for others the arguments are
    // prepared first.
    if (!SameText(language, "OvraScript") && !SameText(language, "OvraScriptOpt")) {
      for (Variant& argument : block) {
        ComPtr<IPointerKeeper> keeper;
        PrepareScriptArgument(argument, keeper);
        if (keeper) keepers.push_back(std::move(keeper));
      }
    }
    params.rgvarg = block.data();
    params.cArgs = static_cast<UINT>(block.size());
  }

  DISPID id = DISPID_UNKNOWN;
  // The snippet's own item name is tried first, then ScriptMain as the common entry point.
  std::string name = snippet->GetItemName();
  if (FAILED(dispatch->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id))) {
    name = "ScriptMain";
    if (FAILED(dispatch->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id))) throw Exception("method not found.");
  }
  // The same snippet may already be running further out, so its active procedure is put back
  // rather than cleared.
  TOvraProcObj* previous = snippet->GetActiveProc();
  snippet->SetActiveProc(proc);
  TAtExit active([&] { snippet->SetActiveProc(previous); });
  EXCEPINFO info;
  Variant local;
  // A caller that wants no result passes null, and the local variant receives it instead.
  HRESULT hr = dispatch->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, result ? result : &local, &info, nullptr);
  CheckScriptResult(hr, snippet, &info);
  if (FAILED(hr)) {
    // The run's error as the site heard it: for other engines its line joins the text.
    EXCEPINFO reported;
    const int line = site->LastErrorLine();
    if (site->FillException(reported) && hr == DISP_E_EXCEPTION && line > 0 &&
        !SameText(snippet->GetLanguage(), "OvraScript") && !SameText(snippet->GetLanguage(), "OvraScriptOpt"))
      info.bstrDescription = BStr(info.bstrDescription.str() + " at line " + std::to_string(line));
    RaiseInvokeError(hr, info, true);
  }
}

// Raises access denied while a sandboxed run is active, including scripts started from within it.
// A null environment passes.
void TOvraEnvironment::CheckNotSandboxed(const TOvraEnvironment* environment) {
  if (environment && environment->sandboxed_) throw EOleSysError(HResultText(E_ACCESSDENIED), E_ACCESSDENIED);
}

// ---- Sites, snippets, the built-in object ---------------------------------------------------

TMultiCaster* TOvraEnvironment::GetMultiCaster() {
  // Made on first use, but not after ReleaseEnvironment; callers then get null.
  if (!multi_caster_ && !released_) multi_caster_ = MakeComObject<TMultiCaster>();
  return multi_caster_.Get();
}

TMultiCaster* TOvraEnvironment::ExistingMultiCaster() const { return multi_caster_.Get(); }

// There is one site per language, compared without regard to case. A new site must enter itself
// through AddSite, since the local reference is gone on return and the raw pointer then rests on
// the list's.
TOvraProcSite* TOvraEnvironment::GetSite(const std::string& language) {
  for (auto& [name, site] : sites_)
    if (SameText(name, language)) return site.Get();
  ComPtr<TOvraProcSite> site = MakeComObject<TOvraProcSite>(language, this);
  return site.Get();  // the list keeps it
}

void TOvraEnvironment::AddSite(const std::string& language, TOvraProcSite* site) {
  sites_.emplace_back(language, ComPtr<TOvraProcSite>(site));
}

void TOvraEnvironment::RemoveSite(TOvraProcSite* site) {
  for (auto at = sites_.begin(); at != sites_.end(); ++at) {
    if (at->second.Get() != site) continue;
    sites_.erase(at);
    // The erase has invalidated the iterator, so the loop must not go on.
    return;
  }
}

// Just forgets the pointer; the list owns no snippets.
void TOvraEnvironment::RemoveSnippet(TOvraSnippet* snippet) { std::erase(snippets_, snippet); }

TOvraSnippet* TOvraEnvironment::FindSnippet(std::uint32_t cookie) const {
  for (TOvraSnippet* snippet : snippets_)
    if (snippet->GetContext() == cookie) return snippet;
  return nullptr;
}

// Made by the installed factory on first use and then kept. Without a factory the answer is null,
// and the next call tries again.
IDispatch* TOvraEnvironment::GetOvraIntf() {
  if (!ovra_intf_) {
    if (TOvraIntfFactory factory = IntfFactory().Get()) ovra_intf_ = factory(*this);
  }
  return ovra_intf_.Get();
}

HRESULT TOvraEnvironment::TypeLibAdded(ITypeLib* library) {
  // Every engine of the session learns the library; a site without an engine yet is given the
  // whole list when its engine is made.
  if (AddingEngineTypeLibs()) return S_OK;
  for (auto& [language, site] : sites_) {
    try {
      AddTypeLibToEngine(site->Engine(), library);
    } catch (const std::exception&) {
      // The engine's own failure to learn it is not the caller's.
    }
  }
  return S_OK;
}

// The sites remain and are reset in place; the snippets must be marked afterwards so that the next
// run compiles them anew.
void TOvraEnvironment::ResetEngines() {
  for (auto& [language, site] : sites_) site->Reset();
  // The snippets' dispatches belonged to the closed engines: they leave "Globals" too.
  for (TOvraSnippet* snippet : snippets_) snippet->NotCompiled();
}

void TOvraEnvironment::CollectGarbage() {
  for (auto& [language, site] : sites_) site->CollectGarbage();
}

namespace {

TScriptWindowHooks& WindowHooks() {
  static TScriptWindowHooks hooks;
  return hooks;
}

TInstalledHook<TReportDialogHook>& ReportDialogHook() {
  static TInstalledHook<TReportDialogHook> hook;
  return hook;
}

}  // namespace

// Returns the previous hooks, so the caller can put them back later.
TScriptWindowHooks SetScriptWindowHooks(TScriptWindowHooks hooks) {
  return std::exchange(WindowHooks(), std::move(hooks));
}

ComPtr<IDispatch> TOvraEnvironment::GetActiveWindow() const {
  const auto& hook = WindowHooks().ActiveWindow;
  return hook && session_ ? hook(*session_) : ComPtr<IDispatch>();
}

ComPtr<IDispatch> TOvraEnvironment::GetFirstWorksheet() const {
  const auto& hook = WindowHooks().FirstWorksheet;
  return hook && session_ ? hook(*session_) : ComPtr<IDispatch>();
}

TReportDialogHook SetReportDialogHook(TReportDialogHook hook) { return ReportDialogHook().Set(std::move(hook)); }

TActiveReportDialog TOvraEnvironment::GetActiveReportDialog() const {
  // A copy is called, so replacing the hook during the call does not destroy the function being
  // run.
  const TReportDialogHook hook = ReportDialogHook().Get();
  return hook && session_ ? hook(*session_) : TActiveReportDialog();
}

// ---- Stored scripts -------------------------------------------------------------------------

void TOvraEnvironment::LoadScript(const std::string& name, bool& read_only, std::string& code, TOvraProcObj*& proc) {
  // The outputs are cleared first, so an empty name or a failure leaves no values from an earlier
  // call.
  read_only = false;
  code.clear();
  proc = nullptr;
  if (name.empty()) return;
  if (TOvraProcObj* cached = CachedScript(name)) {
    proc = cached;
    // A cached script counts as read-only by its own mark or because the session works through a
    // middle tier.
    read_only = cached->Snippet()->GetReadOnly() || (session_ && session_->GetHasMiddleTier());
    code = cached->Snippet()->GetCode();
    return;
  }
  TTraceSection section("Loading Ovra Script '%1' from database", {name});
  try {
    if (!session_ || !session_->ConfigDatabase()) throw Exception("Script with name '" + name + "' was not found.");
    ComPtr<IQvQuery> query = NewQuery(*session_, session_->ConfigDatabase()->DatabaseName());
    // The name is bound, never written into the SQL.
    query->GetSQL().Add("select * from PropertyScript where script_name = :script_name");
    query->ParamByName("script_name").SetAsString(name);
    if (ITraceService* trace = Debugging()) trace->AddTimerSQL({query->GetSQL().Text()});
    query->Open();
    if (query->GetEOF()) {
      query->Close();
      throw Exception("Script with name '" + name + "' was not found.");
    }
    // The values are copied out before the query is closed. The name as stored becomes the cache
    // key, which may differ from the name asked for.
    const std::string script_name = query->FieldByName("script_name").AsString();
    const std::string script = query->FieldByName("script").AsString();
    const double date_updated = query->FieldByName("date_updated").AsFloat();
    TField* sub_project = query->FindField("VSSsubProject");
    has_sub_project_column_ = sub_project != nullptr;
    const std::string path = sub_project ? sub_project->AsString() : std::string();
    query->Close();
    TOvraProcObj* made = NewOvraProc(this, script, script_name, script_name, "script_name", "script", "PropertyScript");
    made->SetParentProc(FolderProc(path));
    made->Snippet()->SetSubProject(path);
    made->SetDateUpdated(date_updated);
    AddToCache(script_name, made);
    // AddToCache does not replace an entry. If the stored name was already cached, the new
    // procedure is released and the cached one is returned, so callers share a single procedure
    // per name.
    if (CachedScript(script_name) != made) TOvraProcObj::ReleaseProc(made);
    proc = CachedScript(script_name);
    code = proc->Snippet()->GetCode();
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
}

// Keeps the first procedure of a name and owns it from then on. A number is given once per name
// and never reused: with the counter at 4 a new name gets 5, and adding that name again changes
// nothing.
void TOvraEnvironment::AddToCache(const std::string& name, TOvraProcObj* proc) {
  if (script_cache_.emplace(name, proc).second) script_number_index_valid_ = false;
  if (script_numbers_.emplace(name, script_counter_ + 1).second) ++script_counter_;
}

TOvraProcObj* TOvraEnvironment::CachedScript(const std::string& name) const {
  auto at = script_cache_.find(name);
  return at == script_cache_.end() ? nullptr : at->second;
}

// Returns 0 for a name that was never numbered.
int TOvraEnvironment::ScriptNumber(const std::string& name) const {
  auto at = script_numbers_.find(name);
  return at == script_numbers_.end() ? 0 : at->second;
}

// Made once, with a name such as "Main(Root, user)", and released by the destructor. Missing parts
// are left empty, and snprintf cuts the name to fit the buffer.
TOvraProcObj* TOvraEnvironment::SessionProc() {
  if (!session_proc_) {
    TQvDatabase* database = session_ ? session_->ConfigDatabase() : nullptr;
    char name[1024];
    std::snprintf(name, sizeof name, "%s(%s, %s)", database ? database->DatabaseName().c_str() : "",
                  session_ ? session_->GetRootName().c_str() : "", database ? database->Username().c_str() : "");
    session_proc_ = NewOvraProc(this, "", name, "", "", "", "");
  }
  return session_proc_;
}

// Makes the chain of folders on demand. For "A/B/C" the folder is "C" and its parent path "A/B",
// then "B" under "A", then "A" under the root, where the empty path ends the recursion.
TOvraProcObj* TOvraEnvironment::FolderProc(const std::string& path) {
  if (path.empty()) {
    if (!root_folder_proc_) root_folder_proc_ = NewOvraProc(this, "", "PropertyScripts", "", "", "", "");
    return root_folder_proc_;
  }
  if (auto at = folder_procs_.find(path); at != folder_procs_.end()) return at->second;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string parent_path = slash == std::string::npos ? std::string() : path.substr(0, slash);
  TOvraProcObj* parent = FolderProc(parent_path);
  TOvraProcObj* proc = NewOvraProc(this, "", folder, "", "", "", "");
  // Stored under the full path, so folders of the same name in different places remain separate.
  folder_procs_.emplace(path, proc);
  proc->SetParentProc(parent);
  return proc;
}

// The entries are copies, so a caller may keep them while the cache changes.
std::vector<IOvraScriptCache::TEntry> TOvraEnvironment::Entries() const {
  std::vector<TEntry> entries;
  for (const auto& [name, proc] : script_cache_) {
    const TOvraSnippet& snippet = *proc->Snippet();
    TEntry entry;
    entry.name = name;
    entry.has_no_key = snippet.IsTransient();
    entry.record.inherited_path = snippet.GetSubProject();
    entry.record.source = snippet.GetCode();
    entry.record.table_name = snippet.GetTable();
    entry.record.key_column = snippet.GetKeyColumn();
    entry.record.key_value = snippet.GetKey();
    entry.record.text_column = snippet.GetColumn();
    entry.record.source_time = proc->DateUpdated();
    entries.push_back(std::move(entry));
  }
  return entries;
}

// First half of a refresh: loading gives each script it finds a real time again, and
// RemoveNotLoaded drops those that still carry the mark.
void TOvraEnvironment::MarkAllNotLoaded() {
  for (auto& [name, proc] : script_cache_) proc->SetDateUpdated(kNotLoaded);
}

// A script already cached is updated in place, so pointers to its procedure stay valid and its
// number does not change.
void TOvraEnvironment::LoadEntry(const std::string& name, const TOvraProcRecord& record) {
  if (TOvraProcObj* proc = CachedScript(name)) {
    proc->Snippet()->SetCode(record.source);
    proc->Snippet()->SetSubProject(record.inherited_path);
    proc->SetDateUpdated(record.source_time);
    return;
  }
  TOvraProcObj* proc = NewOvraProc(this, record.source, name, record.key_value, record.key_column, record.text_column,
                                   record.table_name);
  proc->SetDateUpdated(record.source_time);
  proc->SetParentProc(FolderProc(record.inherited_path));
  proc->Snippet()->SetSubProject(record.inherited_path);
  AddToCache(name, proc);
}

void TOvraEnvironment::RemoveNotLoaded() {
  for (auto at = script_cache_.begin(); at != script_cache_.end();) {
    if (at->second->DateUpdated() != kNotLoaded) {
      ++at;
      continue;
    }
    // The name stays in script_numbers_, so a script that returns later gets its old number.
    TOvraProcObj::ReleaseProc(at->second);
    at = script_cache_.erase(at);
    script_number_index_valid_ = false;
  }
}

// The index holds numbers of scripts now in the cache. It is rebuilt on demand, so code that adds
// or removes entries must clear the valid flag.
void TOvraEnvironment::UpdateScriptNumberIndex() {
  if (script_number_index_valid_) return;
  script_number_index_.clear();
  for (const auto& [name, number] : script_numbers_) {
    auto cached = script_cache_.find(name);
    if (cached != script_cache_.end()) script_number_index_.emplace(number, cached->first);
  }
  script_number_index_valid_ = true;
}

TOvraProcObj* TOvraEnvironment::ScriptOfNumber(int number) {
  UpdateScriptNumberIndex();
  auto at = script_number_index_.find(number);
  return at == script_number_index_.end() ? nullptr : CachedScript(at->second);
}

// Searches the numbers directly and so also finds names that have left the cache, unlike
// ScriptOfNumber. An unknown number gives an empty name.
std::string TOvraEnvironment::ScriptNameOfNumber(int number) const {
  for (const auto& [name, n] : script_numbers_)
    if (n == number) return name;
  return {};
}

// Takes over the other environment's scripts: on a shared name its text wins, and scripts found
// here alone stay. Procedures are made anew, because each belongs to the environment it was made
// for.
void TOvraEnvironment::MergeScriptCache(const TOvraEnvironment& other) {
  for (const auto& [name, from] : other.script_cache_) {
    const TOvraSnippet& snippet = *from->Snippet();
    if (TOvraProcObj* proc = CachedScript(name)) {
      proc->Snippet()->SetCode(snippet.GetCode());
      proc->Snippet()->SetSubProject(snippet.GetSubProject());
      proc->SetDateUpdated(from->DateUpdated());
      continue;
    }
    TOvraProcObj* proc = NewOvraProc(this, snippet.GetCode(), name, name, "script_name", "script", "PropertyScript");
    proc->SetDateUpdated(from->DateUpdated());
    proc->SetParentProc(FolderProc(snippet.GetSubProject()));
    proc->Snippet()->SetSubProject(snippet.GetSubProject());
    AddToCache(name, proc);
  }
}

void TOvraEnvironment::AttachCachedDocuments() {
  for (auto& [name, proc] : script_cache_) TOvraProcObj::AttachDebugDocument(proc);
}

void TOvraEnvironment::EnumScriptResources() {
  QDirIterator resources(kScriptResourceFolder, QDir::Files);
  while (resources.hasNext()) {
    const QString path = resources.next();
    const std::string name = QFileInfo(path).fileName().toStdString();
    if (TOvraProcObj* cached = CachedScript(name)) {
      // A stored script of the same name wins over the program's own.
      cached->SetDateUpdated(ClockNow());
      continue;
    }
    QFile file(path);
    // A resource that cannot be opened is skipped and the rest are still read.
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = file.readAll();
    const std::string lower = LowerCase(name);
    // The length is passed along, so a zero byte in the file does not end the text early.
    TOvraProcObj* proc = NewOvraProc(this, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                     lower, "", "", "", "");
    proc->SetParentProc(FolderProc("Resources"));
    proc->Snippet()->SetSubProject("Resources");
    // A real time takes the place of the mark, so RemoveNotLoaded keeps the script.
    proc->SetDateUpdated(ClockNow());
    AddToCache(lower, proc);
  }
}

// With a database this is a full refresh: mark, load the rows, add the resources, then remove what
// was not seen. Without one just the resources are read.
void TOvraEnvironment::PopulateCache(bool from_database) {
  TTraceSection section("Populating Ovra cache");
  try {
    if (from_database && session_ && session_->ConfigDatabase() && session_->System()) {
      MarkAllNotLoaded();
      ComPtr<IQvQuery> query = NewQuery(*session_, session_->ConfigDatabase()->DatabaseName());
      query->GetSQL().Add("select PropertyScript.* from PropertyScript");
      query->Open();
      if (!query->GetEOF()) {
        query->FieldByName("script_name");
        query->FieldByName("script");
        query->FieldByName("date_updated");
        // FindField gives null for a missing column, so the folder column is optional.
        has_sub_project_column_ = query->FindField("VSSsubProject") != nullptr;
      }
      for (; !query->GetEOF(); query->Next()) {
        TOvraProcRecord record;
        const std::string name = query->FieldByName("script_name").AsString();
        record.source = query->FieldByName("script").AsString();
        record.source_time = query->FieldByName("date_updated").AsFloat();
        if (TField* path = query->FindField("VSSsubProject")) record.inherited_path = path->AsString();
        // The key is the name itself: the load and the save bind it.
        record.key_value = name;
        record.key_column = "script_name";
        record.text_column = "script";
        record.table_name = "PropertyScript";
        LoadEntry(name, record);
      }
      query->Close();
      {
        TTraceSection resources("Getting Ovra Resource scripts");
        try {
          EnumScriptResources();
        } catch (const std::exception& e) {
          resources.Fail(e.what());
          throw;
        }
      }
      // Must follow the resources, which would otherwise be removed as not seen. A failure before
      // this point skips it, so a broken read does not empty the cache.
      RemoveNotLoaded();
    } else {
      TTraceSection resources("Getting Ovra Resource scripts");
      try {
        EnumScriptResources();
      } catch (const std::exception& e) {
        // Only the program's own scripts: recorded, not raised.
        resources.Fail(e.what());
        TraceClearException();
      }
    }
    AttachCachedDocuments();
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
}

// Each map is emptied before its procedures are released, so code run by a release finds no entry
// that is about to die. The numbers are kept, and scripts loaded again get the same ones.
void TOvraEnvironment::ClearScriptCache() {
  script_number_index_valid_ = false;
  for (auto& [name, proc] : std::exchange(script_cache_, {})) TOvraProcObj::ReleaseProc(proc);
  for (auto& [path, proc] : std::exchange(folder_procs_, {})) TOvraProcObj::ReleaseProc(proc);
}

void TOvraEnvironment::ShutdownSites() {
  // Each site leaves the list before it is shut down, and the local reference keeps it alive
  // meanwhile. The list is checked afresh each time, so it may change during a shutdown.
  while (!sites_.empty()) {
    ComPtr<TOvraProcSite> site = std::move(sites_.back().second);
    sites_.pop_back();
    site->Shutdown();
    site->DetachEnvironment();
  }
  // The snippets compile into the next sites.
  for (TOvraSnippet* snippet : snippets_) snippet->ForgetSite();
  ClearScriptCache();
}

}  // namespace qv
