/*
 * Hosts one Active Scripting engine for one language and answers the calls that engine makes back.
 * ActivateEngine has CreateScriptEngine choose between a registered engine and the program's own,
 * and then adds the engine's global dispatch to the environment's multicaster; ShutdownEngine
 * undoes both. Errors arrive through OnScriptError or OnScriptErrorDebug, are stored by KeepError,
 * and wait there until a run collects them with FillException. Two counters track runs, one per
 * site and one for the process, and AddRunning and ReleaseRunning must be called in pairs to keep
 * them right.
 */
#include "script/host/ovra_proc_site.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "foundation/trace_service.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/reflect/published.h"
#include "platform/rtl/text.h"
#include "script/engine/ovra_engine_object.h"
#include "script/host/multi_caster.h"
#include "script/host/ovra_environment.h"
#include "script/host/ovra_snippet.h"
#include "script/host/script_classes.h"
#include "script/host/script_debugger.h"

namespace qv {

namespace {

// The function-local static is built on first use, so the counter is ready whichever site asks
// first, and it is atomic because ScriptsRunning reads it without a lock.
std::atomic<int>& RunningTotal() {
  static std::atomic<int> total{0};
  return total;
}

}  // namespace

int ScriptsRunning() { return RunningTotal().load(); }

CLSID JScriptClassId() {
  // Looked up until it is found: the engine may be registered after the first run.
  static std::atomic<bool> found{false};
  // The mutex guards this value, which is wider than one atomic store. A failed lookup leaves it
  // GUID_NULL and found false, so the next call asks the registry again.
  static CLSID clsid = GUID_NULL;
  static std::mutex lock;
  std::lock_guard guard(lock);
  if (!found) {
    CLSID read = GUID_NULL;
    if (SUCCEEDED(CLSIDFromProgID("JScript", &read))) {
      clsid = read;
      found = true;
    } else {
      // Clears the thread's COM error object, so that the failed lookup is not taken for the cause
      // of some later error.
      SetErrorInfo(0, nullptr);
    }
  }
  return clsid;
}

namespace {

// Set on this thread while a new engine is given the environment's libraries, so that
// TypeLibAdded does not give them a second time; cleared again however the adding ends.
thread_local bool adding_engine_libraries = false;

class TAddingEngineLibraries {
public:
  // The old value is kept rather than assumed false: a nested guard stores true and puts true
  // back, so the flag falls only when the outermost guard ends.
  TAddingEngineLibraries() : was_(std::exchange(adding_engine_libraries, true)) {}
  ~TAddingEngineLibraries() { adding_engine_libraries = was_; }
  TAddingEngineLibraries(const TAddingEngineLibraries&) = delete;
  TAddingEngineLibraries& operator=(const TAddingEngineLibraries&) = delete;

private:
  bool was_;
};

// The flag answered tells an engine that reports version 0 from one that lacks the interface,
// since the return value is 0 in both cases.
std::int32_t VersionOf(IUnknown* engine, bool& answered) {
  ComPtr<IOvraEngineVersion> version;
  answered = SUCCEEDED(engine->QueryInterface(IOvraEngineVersion::kIID, version.PutVoid())) && version;
  return answered ? version->Version() : 0;
}

}  // namespace

void AddTypeLibToEngine(IActiveScript* engine, ITypeLib* library) {
  if (!engine || !library) return;
  const TLIBATTR* attributes = nullptr;
  if (FAILED(library->GetLibAttr(&attributes)) || !attributes) return;
  // The engine's own errors are not the caller's.
  engine->AddTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, SCRIPTTYPELIB_ISCONTROL);
  // The attributes belong to the library and must go back to the same library, after the last read
  // of the GUID and version numbers.
  library->ReleaseTLibAttr(attributes);
}

bool AddingEngineTypeLibs() { return adding_engine_libraries; }

ComPtr<IActiveScript> CreateScriptEngine(TOvraEnvironment* environment, const std::string& language,
                                         IActiveScriptSite* site, CLSID& clsid) {
  ComPtr<IClassFactory> factory;
  // A factory comes back when the language is one of the program's own classes; that decides below
  // whether a failed registered engine is an error or only a reason to use the linked one.
  ResolveScriptProgId(language, factory, clsid);
  ComPtr<IActiveScript> engine;
  const HRESULT created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IActiveScript::kIID, engine.PutVoid());
  if (FAILED(created) || !engine) engine = nullptr;
  if (factory) {
    // The program's own copy against the registered one: the registered engine stays unless
    // the linked one is strictly newer.
    if (!engine) SetErrorInfo(0, nullptr);
    bool use_linked = !engine;
    bool registered_answers = false;
    const std::int32_t registered_version = engine ? VersionOf(engine.Get(), registered_answers) : 0;
    // A registered engine that cannot tell its version cannot be compared, so the linked one
    // replaces it.
    if (engine && !registered_answers) use_linked = true;
    ComPtr<IActiveScript> linked;
    if (!use_linked) {
      if (SUCCEEDED(factory->CreateInstance(nullptr, IActiveScript::kIID, linked.PutVoid())) && linked) {
        bool linked_answers = false;
        const std::int32_t linked_version = VersionOf(linked.Get(), linked_answers);
        // With registered version 5, a linked version 5 leaves the registered engine in place and
        // a linked version 6 replaces it. A linked engine that gives no version never wins here.
        use_linked = linked_answers && linked_version > registered_version;
      } else {
        SetErrorInfo(0, nullptr);
      }
    } else {
      // The linked engine has already been chosen at this point, so a failure goes to OleCheck
      // instead of being cleared as in the branch above.
      OleCheck(factory->CreateInstance(nullptr, IActiveScript::kIID, linked.PutVoid()));
    }
    if (use_linked) engine = std::move(linked);
  } else if (FAILED(created)) {
    OleCheck(created);
  }
  if (!engine) throw EOleSysError(HResultText(REGDB_E_CLASSNOTREG), REGDB_E_CLASSNOTREG);
  // The site comes first because an engine needs it before it can be initialised, and InitNew
  // comes before the named items and libraries are added.
  engine->SetScriptSite(site);
  ComPtr<IActiveScriptParse> parse;
  HRESULT hr = engine->QueryInterface(IActiveScriptParse::kIID, parse.PutVoid());
  if (SUCCEEDED(hr)) hr = parse->InitNew();
  if (FAILED(hr)) {
    // The engine already has the site, so it is closed before the throw to make it let go of that
    // reference.
    engine->Close();
    throw EOleSysError(HResultText(hr), hr);
  }
  // ISVISIBLE lets scripts use the name itself; GLOBALMEMBERS also lets them use the item's
  // members without the name in front.
  constexpr DWORD kItemFlags = SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS;
  engine->AddNamedItem(BStr("Ovra"), kItemFlags);
  // Decided once, while the engine is made: this name is added only if the debugger is already
  // running by then.
  if (ScriptDebuggerRunning()) engine->AddNamedItem(BStr("OvraDebugUtils"), kItemFlags);
  engine->AddNamedItem(BStr("Embedding"), kItemFlags);
  engine->AddNamedItem(BStr("Globals"), kItemFlags);
  // The libraries the session's scripts brought in so far (the program's own is always known).
  if (environment) {
    // The guard lives until the end of this block, so AddingEngineTypeLibs is true for the whole
    // loop and drops back even if a call in it throws.
    const TAddingEngineLibraries adding;
    const TTypeLibList& libraries = environment->TypeLibs();
    for (int i = 0; i < libraries.Count(); ++i) AddTypeLibToEngine(engine.Get(), libraries.Items(i).TypeLib().Get());
  }
  return engine;
}

TOvraProcSite::TOvraProcSite(std::string language, TOvraEnvironment* environment)
    : language_(std::move(language)), environment_(environment) {
  // Passes the member, because the parameter of the same content was moved from in the initialiser
  // list.
  if (environment_) environment_->AddSite(language_, this);
}

TOvraProcSite::~TOvraProcSite() {
  // The environment's list holds a reference: a site only dies after it left the list.
  ShutdownEngine();
}

// Nothing is stored in engine_ until CreateScriptEngine has returned, so a failure leaves the site
// without an engine and the next call tries again. The pointer returned is borrowed from the site;
// a caller that needs it past a shutdown must hold its own reference.
IActiveScript* TOvraProcSite::ActivateEngine() {
  if (engine_) return engine_.Get();
  std::string language = language_;
  // The prefix is seven characters long: "Global:JScript" asks for the engine "JScript", while
  // language_ keeps the full text under which the site was registered.
  if (language.rfind("Global:", 0) == 0) language = language.substr(7);
  ComPtr<IActiveScript> engine;
  try {
    engine = CreateScriptEngine(environment_, language, this, engine_clsid_);
  } catch (const std::exception& e) {
    // The message is an extra for the debugger only; the exception goes on to the caller whether
    // or not it was written.
    if (!is_global_site_ && !ignore_errors_ && DebuggingOption() && ScriptDebugApplication())
      DebuggerOutput("Error Unable to activate " + language + " engine. (" + e.what() + ")");
    throw;
  }
  engine_ = engine;
  // An engine without a global dispatch is still usable. It then simply adds nothing to the
  // multicaster, and ShutdownEngine has nothing to remove.
  if (FAILED(engine_->GetScriptDispatch(BStr(), global_dispatch_.Put())) || !global_dispatch_)
    global_dispatch_ = nullptr;
  else if (TMultiCaster* globals = environment_ ? environment_->GetMultiCaster() : nullptr)
    globals->Add(global_dispatch_.Get());
  return engine_.Get();
}

// Only the flag is cleared, not the stored error. A second call returns false yet still copies the
// old details into info, so callers must go by the result.
bool TOvraProcSite::FillException(EXCEPINFO& info) {
  info = last_error_;
  const bool occurred = error_occurred_;
  error_occurred_ = false;
  return occurred;
}

void TOvraProcSite::AddRunning() {
  ++RunningTotal();
  ++running_count_;
}

void TOvraProcSite::ReleaseRunning() {
  --running_count_;
  --RunningTotal();
}

// The test for GUID_NULL matters when JScript is not registered: JScriptClassId then answers
// GUID_NULL too, and two null ids would count as a match. The result of the parse is ignored,
// since collecting is optional.
void TOvraProcSite::CollectGarbage() {
  // Only JScript collects garbage on request; the Ovra engines free their values as they go.
  if (!engine_ || engine_clsid_ == GUID_NULL || !(engine_clsid_ == JScriptClassId())) return;
  ComPtr<IActiveScriptParse> parse;
  if (SUCCEEDED(engine_->QueryInterface(IActiveScriptParse::kIID, parse.PutVoid())) && parse)
    parse->ParseScriptText(BStr("CollectGarbage();"), BStr(), nullptr, BStr(), 0, 0, 0, nullptr, nullptr);
}

// Giving the engine the same site again lets it ask anew for the debug interface, which
// QueryInterface grants or refuses by no_debug_. Without that, an engine that had already asked
// would keep its old answer.
void TOvraProcSite::SetNoDebug(bool value) {
  if (value == no_debug_) return;
  no_debug_ = value;
  if (engine_) engine_->SetScriptSite(this);
}

// Returns the old setting so that a caller can change it for a while and then put it back.
bool TOvraProcSite::SetIgnoreErrors(bool value) {
  const bool previous = ignore_errors_;
  ignore_errors_ = value;
  return previous;
}

void TOvraProcSite::Shutdown() {
  // Closing the engine can release the references it holds on this site, so one is held here until
  // ShutdownEngine has finished. The destructor calls ShutdownEngine directly, because an object
  // being destroyed must not be referenced again.
  ComPtr<TOvraProcSite> keep(this);
  ShutdownEngine();
}

void TOvraProcSite::ShutdownEngine() {
  if (!engine_) return;
  // The dispatch must leave the multicaster before the member is cleared, as Remove needs the same
  // pointer that Add was given.
  if (global_dispatch_ && environment_)
    if (TMultiCaster* globals = environment_->ExistingMultiCaster()) globals->Remove(global_dispatch_.Get());
  global_dispatch_ = nullptr;
  // Moved out of the member before Close, so that a call coming back into the site during Close no
  // longer finds an engine that is shutting down.
  ComPtr<IActiveScript> engine = std::move(engine_);
  engine->Close();
  engine->SetScriptSite(nullptr);
}

void TOvraProcSite::Reset() {
  Shutdown();
  // Snippets ask IsCompiled for their names, so emptying this set is what sends them through
  // Compile again.
  compiled_names_.clear();
}

HRESULT TOvraProcSite::GetLCID(LCID* lcid) {
  if (lcid) *lcid = 0;
  return S_OK;
}

// Both results are set to null before anything can fail. The fixed names are tried first, so a
// stored script of the same name is not reached. The object is returned whatever return_mask says;
// only the type information depends on it.
HRESULT TOvraProcSite::GetItemInfo(const BSTR& name, DWORD return_mask, IUnknown** item, ITypeInfo** type_info) {
  if (item) *item = nullptr;
  if (type_info) *type_info = nullptr;
  if (!environment_) return E_FAIL;
  const std::string text = name.str();
  ComPtr<IUnknown> found;
  if (SameText(text, "Ovra")) {
    IDispatch* ovra = environment_->GetOvraIntf();
    if (!ovra) return E_FAIL;
    found = ComPtr<IUnknown>(static_cast<IUnknown*>(ovra));
    if (type_info && (return_mask & SCRIPTINFO_ITYPEINFO) != 0) ovra->GetTypeInfo(0, 0, type_info);
  } else if (SameText(text, "Globals")) {
    TMultiCaster* globals = environment_->GetMultiCaster();
    if (!globals) return E_FAIL;
    found = ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IDispatch*>(globals)));
    if (type_info && (return_mask & SCRIPTINFO_ITYPEINFO) != 0) globals->GetTypeInfo(0, 0, type_info);
  } else if (SameText(text, "OvraDebugUtils")) {
    IDispatch* utils = ScriptDebugUtilsDispatch();
    if (!utils) return E_FAIL;
    found = ComPtr<IUnknown>(static_cast<IUnknown*>(utils));
    if (type_info && (return_mask & SCRIPTINFO_ITYPEINFO) != 0) utils->GetTypeInfo(0, 0, type_info);
  } else if (SameText(text, "Embedding")) {
    // No embedding object on this host.
    return E_FAIL;
  } else {
    // LoadScript can throw, and an exception must not travel through the engine that made this
    // call, so it becomes E_FAIL. A script with empty code counts as not found.
    try {
      bool read_only = false;
      std::string code;
      TOvraProcObj* proc = nullptr;
      environment_->LoadScript(text, read_only, code, proc);
      if (!proc || code.empty()) return E_FAIL;
      found = ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IDispatch*>(proc)));
    } catch (const std::exception&) {
      TraceClearException();
      return E_FAIL;
    }
  }
  // Detach hands the reference to the engine. If the engine passed no item pointer, found releases
  // its reference on return.
  if (item) *item = found.Detach();
  return S_OK;
}

HRESULT TOvraProcSite::GetDocVersionString(BSTR* version) {
  if (version) *version = BStr("");
  return S_OK;
}

HRESULT TOvraProcSite::OnScriptTerminate(const Variant* /*result*/, const EXCEPINFO* /*excep_info*/) { return S_OK; }
HRESULT TOvraProcSite::OnStateChange(SCRIPTSTATE /*state*/) { return S_OK; }

void TOvraProcSite::KeepError(IActiveScriptError* error) {
  last_error_ = EXCEPINFO();
  last_error_line_ = 0;
  if (error) {
    error->GetExceptionInfo(&last_error_);
    DWORD context = 0;
    ULONG line = 0;
    std::int32_t character = 0;
    if (SUCCEEDED(error->GetSourcePosition(&context, &line, &character))) last_error_line_ = static_cast<int>(line) + 1;
  }
  // An EXCEPINFO may come with its texts not yet filled in; this call completes them, and it has
  // to happen before bstrDescription is read.
  if (last_error_.pfnDeferredFillIn) last_error_.pfnDeferredFillIn(&last_error_);
  error_occurred_ = true;
}

bool TOvraProcSite::DebuggingOption() const {
  if (!environment_ || !environment_->Session()) return false;
  const TSystemComponent* system = environment_->Session()->SystemComponentObject();
  if (!system) return false;
  try {
    return GetPropValue(*system, "OvraDebugging").ToBool();
  } catch (const std::exception&) {
    return false;
  }
}

// Not the plain opposite of DebuggingOption: without a session or system component both are false.
// An option that cannot be read counts as off.
bool TOvraProcSite::DebuggingOptionOff() const {
  if (!environment_ || !environment_->Session()) return false;
  const TSystemComponent* system = environment_->Session()->SystemComponentObject();
  return system && !DebuggingOption();
}

bool TOvraProcSite::DebuggingErrors() const {
  if (ignore_errors_ || is_global_site_) return false;
  return DebuggingOption();
}

// The error is kept before any decision, because the run collects it through FillException on
// either path.
HRESULT TOvraProcSite::OnScriptError(IActiveScriptError* error) {
  KeepError(error);
  if (!DebuggingErrors()) {
    if (is_global_site_) last_error_text_ = "Error " + last_error_.bstrDescription.str();
    return S_OK;
  }
  // Brought to the debugger at its place; the run reports it as well.
  IDebugApplication* application = ScriptDebugApplication();
  if (!error || !application || !environment_) return E_FAIL;
  DWORD cookie = 0;
  ULONG line = 0;
  std::int32_t character = 0;
  if (FAILED(error->GetSourcePosition(&cookie, &line, &character))) return E_FAIL;
  // The cookie is the one the snippet passed to the engine when it compiled, which leads back from
  // an error to its text.
  auto* snippet = dynamic_cast<TOvraSnippetEx*>(environment_->FindSnippet(cookie));
  if (!snippet) return E_FAIL;
  application->StartDebugSession();
  // The engine counts lines from the body's first line number.
  const int body_line = static_cast<int>(line) - snippet->GetFirstLine();
  const std::size_t offset =
      ScriptLineStart(snippet->GetScriptCode(), static_cast<std::size_t>(std::max(body_line, 0))) +
      static_cast<std::size_t>(std::max(character, 0));
  ComPtr<IDebugDocumentContext> context;
  if (FAILED(GetDocumentContextFromPosition(cookie, static_cast<ULONG>(offset), 1, context.Put())) || !context)
    return E_FAIL;
  ComPtr<IApplicationDebugger> debugger;
  ComPtr<IApplicationDebuggerUI> ui;
  if (SUCCEEDED(application->GetDebugger(debugger.Put())) && debugger &&
      SUCCEEDED(debugger->QueryInterface(IApplicationDebuggerUI::kIID, ui.PutVoid())) && ui)
    ui->BringDocumentContextToTop(context.Get());
  const std::string description = last_error_.bstrDescription.str();
  if (!description.empty()) application->DebugOutput(BStr("Error " + description));
  return E_FAIL;
}

HRESULT TOvraProcSite::OnEnterScript() { return S_OK; }
HRESULT TOvraProcSite::OnLeaveScript() { return S_OK; }

HRESULT TOvraProcSite::GetWindow(HWND* window) {
  if (window) *window = nullptr;
  return S_OK;
}

HRESULT TOvraProcSite::EnableModeless(bool /*enable*/) { return S_OK; }
HRESULT TOvraProcSite::QueryContinue() { return S_OK; }

HRESULT TOvraProcSite::QueryInterface(REFIID iid, void** object) {
  // Checked on each query, so a change to either flag shows only when the engine asks again.
  // SetNoDebug brings that about; SetIsGlobalSite does not.
  if (iid == IActiveScriptSiteDebug::kIID && (no_debug_ || is_global_site_)) {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  return TComObject<IActiveScriptSiteInterruptPoll, IActiveScriptSiteWindow, IActiveScriptSite, IActiveScriptSiteDebug,
                    IDebugSessionProvider>::QueryInterface(iid, object);
}

// Offsets from the engine count from the body, while the document holds the header too. After a
// header line "@language OvraScript" ended by CR LF, 22 characters, offset 5 becomes 27. The
// caller receives the context's reference.
HRESULT TOvraProcSite::GetDocumentContextFromPosition(DWORD source_context, ULONG character_offset,
                                                      ULONG character_count, IDebugDocumentContext** context) {
  if (!context) return E_POINTER;
  *context = nullptr;
  auto* snippet = environment_ ? dynamic_cast<TOvraSnippetEx*>(environment_->FindSnippet(source_context)) : nullptr;
  if (!snippet) return E_FAIL;
  *context =
      MakeComObject<TDebugDocumentContext>(snippet, character_offset + static_cast<ULONG>(snippet->GetScriptOffset()),
                                           character_count, source_context)
          .Detach();
  return S_OK;
}

// The application pointer is borrowed from the debugger, so a reference is added for the caller to
// release.
HRESULT TOvraProcSite::GetApplication(IDebugApplication** application) {
  if (!application) return E_POINTER;
  *application = nullptr;
  if (!ScriptDebuggerRunning() || !ScriptDebugApplication()) return E_FAIL;
  *application = ScriptDebugApplication();
  (*application)->AddRef();
  return S_OK;
}

HRESULT TOvraProcSite::GetRootApplicationNode(IDebugApplicationNode** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  if (!ScriptDebuggerRunning() || !ScriptDebugApplication()) return E_FAIL;
  return ScriptDebugApplication()->GetRootNode(node);
}

HRESULT TOvraProcSite::OnScriptErrorDebug(IActiveScriptErrorDebug* error, bool* enter_debugger,
                                          bool* call_on_script_error_when_continuing) {
  KeepError(error);
  // Only an error during a run enters the debugger. DebuggingOptionOff is used here, so a session
  // without a system component still enters, unlike in OnScriptError, where the option must be on.
  const bool enter = RunningCount() > 0 && !is_global_site_ && !ignore_errors_ && !DebuggingOptionOff();
  if (enter_debugger) *enter_debugger = enter;
  // The error is already stored by KeepError above, so the engine is told not to report it again
  // through OnScriptError.
  if (call_on_script_error_when_continuing) *call_on_script_error_when_continuing = false;
  if (enter) {
    if (IDebugApplication* application = ScriptDebugApplication()) {
      application->StartDebugSession();
      const std::string description = last_error_.bstrDescription.str();
      if (!description.empty()) application->DebugOutput(BStr("Error " + description));
    }
  }
  return S_OK;
}

HRESULT TOvraProcSite::StartDebugSession(IRemoteDebugApplication* /*application*/) { return E_FAIL; }

}  // namespace qv
