/*
 * Gives an attached debugger a way into the running session and keeps scratch variables for
 * scripts. One object shows three further interfaces through small tear-offs: the session link
 * sets which session is served, the debugger events connect and drop a debugger, and the service
 * interface answers that debugger's requests. Requests that need a session go through session_ and
 * fail while it is null. Expression evaluation builds on GetEngine and then uses the same named
 * site. Shutdown ends the service by dropping the author cache, the session and the debugger
 * together.
 */
#include "script/ovra/ovra_debug_utils.h"

#include <map>

#include "automation/auto_object_factory.h"
#include "config/qv_configuration.h"
#include "foundation/trace_service.h"
#include "platform/com/activation.h"
#include "platform/com/com_server.h"
#include "platform/com/error_info.h"
#include "platform/reflect/object_wrappers.h"
#include "platform/rtl/text.h"
#include "script/engine/symbol.h"
#include "script/host/host_utilities.h"
#include "script/host/multi_caster.h"
#include "script/host/ovra_environment.h"
#include "script/host/ovra_proc_site.h"
#include "script/host/ovra_snippet.h"
#include "script/host/script_host_services.h"

namespace qv {

// The scratch variables scripts keep between evaluations, published as the object's custom
// properties.
class TOvraDebugScratch : public TReflected {
  QV_PUBLISHED(TOvraDebugScratch, TReflected)

public:
  TOvraDebugScratch() {
    for (const char* name : {"tmpa", "tmpb", "tmpc", "tmpd", "tmpe", "tmpf", "tmpg", "tmph"})
      Keep(NewTableSymbol(table_, name, "Value"));
    for (const char* name : {"obja", "objb", "objc", "objd", "obje", "objf", "objg", "objh"})
      Keep(NewTableSymbol(table_, name, "Object"));
  }
  // The wrappers are released in the destructor body because table_ is a member and is destroyed
  // only after the body has run.
  ~TOvraDebugScratch() override { ReleaseObjectWrappersOf(this); }
  TSymbolTable* CustomProps() const { return &table_; }

private:
  // The table holds the variables; the maker's reference is not needed.
  static void Keep(TSymbol* symbol) {
    if (symbol) static_cast<ISymbol*>(symbol)->Release();
  }
  // Mutable because the published getter receives the scratch object as const, yet has to hand out
  // a table that can be written to.
  mutable TSymbolTable table_{"TOvraGlobals"};
};

QV_PUBLISH(TOvraDebugScratch) {
  p.ReadOnly("__CustomProps", [](const TOvraDebugScratch& scratch) { return scratch.CustomProps(); });
}

namespace {

// The authoring objects of the process, by ProgID + " Author".
std::map<std::string, ComPtr<IUnknown>, TextLess>& AuthorCache() {
  // Shared by every TOvraGlobals in the process. The entries hold references until Shutdown clears
  // the map, so a second request for the same language gets the same authoring object.
  static std::map<std::string, ComPtr<IUnknown>, TextLess> cache;
  return cache;
}

TQvAutoObjectFactory& DebugUtilsFactory() {
  // Made once, on first use. The raw pointer is taken before the move, which empties the owning
  // pointer; from then on the reference passed to the server is what keeps the factory alive.
  static TQvAutoObjectFactory* factory = [] {
    // Internal: the object is made only with the debug application, never by a client.
    auto made = MakeComObject<TQvAutoObjectFactory>(CLSID_OvraDebugUtils, TAutoObjectFactory::Maker(), ciInternal,
                                                    "OvraDebugUtils", std::vector<const TClassInfo*>{});
    TQvAutoObjectFactory* raw = made.Get();
    ComServer().AddFactory(std::move(made));
    return raw;
  }();
  return *factory;
}

bool IsOvraLanguageName(const std::string& language) {
  return SameText(language, "OvraScript") || SameText(language, "OvraScriptOpt");
}

}  // namespace

// Has no reference count of its own: identity and lifetime calls go to the owner, so a client
// holding this interface keeps the whole object alive. The owner holds the tear-off in a
// unique_ptr, which is why a plain reference back is enough.
class TOvraGlobals::TLinkTearOff final : public IOvraDebugSessionLink {
public:
  explicit TLinkTearOff(TOvraGlobals& owner) : owner_(owner) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return owner_.QueryInterface(iid, object); }
  ULONG AddRef() override { return owner_.AddRef(); }
  ULONG Release() override { return owner_.Release(); }
  HRESULT AttachSession(TQvConfiguration* session) override {
    owner_.AttachSession(session);
    return S_OK;
  }
  HRESULT DetachSession(TQvConfiguration* session) override {
    owner_.DetachSession(session);
    return S_OK;
  }
  HRESULT Shutdown() override {
    owner_.Shutdown();
    return S_OK;
  }

private:
  TOvraGlobals& owner_;
};

// Forwards the debugger's requests to the owner, turning BSTR arguments into std::string on the
// way. As with the session link, the count is the owner's, so a debugger that keeps this interface
// keeps the owner too.
class TOvraGlobals::TTargetTearOff final : public IOvraRefArgsTarget {
public:
  explicit TTargetTearOff(TOvraGlobals& owner) : owner_(owner) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return owner_.QueryInterface(iid, object); }
  ULONG AddRef() override { return owner_.AddRef(); }
  ULONG Release() override { return owner_.Release(); }
  HRESULT GetHostObject(int index, IDispatch** object) override { return owner_.GetHostObject(index, object); }
  HRESULT LoadStoredScript(const BSTR& path, IDebugApplicationNode** node) override {
    return owner_.LoadStoredScript(path.str(), node);
  }
  HRESULT GetEngine(const BSTR& language, IActiveScript** engine) override {
    return owner_.GetEngine(language.str(), engine);
  }
  HRESULT EvaluateExpression(const BSTR& language, const BSTR& expression, Variant* result) override {
    return owner_.EvaluateExpression(language.str(), expression.str(), result);
  }
  HRESULT GetScriptAuthor(const BSTR& language, IUnknown** author) override {
    return owner_.GetScriptAuthor(language.str(), author);
  }
  // Windows may take the foreground on this platform whenever they are shown.
  HRESULT AllowForeground(DWORD /*process_id*/) override { return S_OK; }
  HRESULT GetDebugApplication(IDebugApplication** application) override {
    // With no debug application the answer is still S_OK with a null pointer, so callers must test
    // the pointer and not just the result. A pointer that is handed out gets its own reference,
    // which the caller releases.
    if (!application) return E_POINTER;
    *application = ScriptDebugApplication();
    if (*application) (*application)->AddRef();
    return S_OK;
  }
  HRESULT SetDebugApplicationOption(int option) override { return owner_.SetDebugApplicationOption(option); }

private:
  TOvraGlobals& owner_;
};

// Of the application's events only the arrival and departure of a debugger have an effect here.
// The others answer S_OK so that the sender sees them as handled.
class TOvraGlobals::TEventsTearOff final : public IRemoteDebugApplicationEvents {
public:
  explicit TEventsTearOff(TOvraGlobals& owner) : owner_(owner) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return owner_.QueryInterface(iid, object); }
  ULONG AddRef() override { return owner_.AddRef(); }
  ULONG Release() override { return owner_.Release(); }
  HRESULT OnConnectDebugger(IApplicationDebugger* debugger) override { return owner_.OnConnectDebugger(debugger); }
  HRESULT OnDisconnectDebugger() override { return owner_.OnDisconnectDebugger(); }
  HRESULT OnSetName(const BSTR&) override { return S_OK; }
  HRESULT OnDebugOutput(const BSTR&) override { return S_OK; }
  HRESULT OnClose() override { return S_OK; }
  HRESULT OnEnterBreakPoint(IRemoteDebugApplicationThread*) override { return S_OK; }
  HRESULT OnLeaveBreakPoint(IRemoteDebugApplicationThread*) override { return S_OK; }
  HRESULT OnCreateThread(IRemoteDebugApplicationThread*) override { return S_OK; }
  HRESULT OnDestroyThread(IRemoteDebugApplicationThread*) override { return S_OK; }
  HRESULT OnBreakFlagChange(APPBREAKFLAGS, IRemoteDebugApplicationThread*) override { return S_OK; }

private:
  TOvraGlobals& owner_;
};

// The tear-offs receive *this while the object is still being built. Their constructors just store
// the reference and call nothing through it.
TOvraGlobals::TOvraGlobals(TAutoObjectFactory* factory)
    : TQvAutoObject(factory),
      link_(std::make_unique<TLinkTearOff>(*this)),
      target_(std::make_unique<TTargetTearOff>(*this)),
      events_(std::make_unique<TEventsTearOff>(*this)) {
  // A plain pointer is kept beside the wrapper's ownership so that the scratch object can be
  // reached with its own type. It must not be deleted here.
  scratch_ = new TOvraDebugScratch();
  SetObject(scratch_);
  // The connection holds the object for the process: it is never deferred.
  SetOwnsObject(true);
}

// Defined here and not in the header because the unique_ptr members need the complete tear-off
// classes to destroy them.
TOvraGlobals::~TOvraGlobals() = default;

ComPtr<TOvraGlobals> TOvraGlobals::Create() { return MakeComObject<TOvraGlobals>(&DebugUtilsFactory()); }

// Looks for the tear-off interfaces first and leaves everything else to the base class. The
// tear-offs are not bases of this class, so the base class could not find them by a cast.
HRESULT TOvraGlobals::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  IUnknown* face = nullptr;
  if (iid == IOvraDebugSessionLink::kIID)
    face = link_.get();
  else if (iid == IOvraRefArgsTarget::kIID)
    face = target_.get();
  else if (iid == IRemoteDebugApplicationEvents::kIID)
    face = events_.get();
  if (face) {
    *object = face;
    // The reference is counted on this object, matching the tear-offs' Release, which also goes to
    // the owner.
    AddRef();
    return S_OK;
  }
  // The object's own interface id is answered with its IDispatch, so clients asking for either id
  // get the same automation interface.
  if (iid == IID_IOvraDebugUtils) return TQvAutoObject::ObjQueryInterface(IDispatch::kIID, object);
  return TQvAutoObject::ObjQueryInterface(iid, object);
}

// A new session simply replaces the one before; no detach is needed in between. The scratch table
// takes its type libraries from the session's environment, and a session without an environment
// leaves it with none.
void TOvraGlobals::AttachSession(TQvConfiguration* session) {
  session_ = session;
  TOvraEnvironment* environment = EnvironmentOf(session);
  if (TSymbolTable* table = CustomProperties()) table->TypeLibs = environment ? &environment->TypeLibs() : nullptr;
}

void TOvraGlobals::DetachSession(TQvConfiguration* session) {
  // A late detach from an earlier session must not cut off the current one: after attaching A and
  // then B, detaching A changes nothing.
  if (session != session_) return;
  session_ = nullptr;
  if (TSymbolTable* table = CustomProperties()) table->TypeLibs = nullptr;
}

void TOvraGlobals::Shutdown() {
  AuthorCache().clear();
  session_ = nullptr;
  if (TSymbolTable* table = CustomProperties()) table->TypeLibs = nullptr;
  // The debugger is told with a null pointer that the service is gone. This must come before the
  // disconnect below, which clears debugger_.
  if (debugger_) debugger_->onDebuggerEvent(IOvraRefArgsTarget::kIID, nullptr);
  // The services are gone: the debugger's connection to them goes too, which held these globals
  // (as they held the debugger) past the end of debugging.
  OnDisconnectDebugger();
}

HRESULT TOvraGlobals::GetHostObject(int index, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Index 0 is the host object and 1 the multicaster. Any other index fails before the environment
  // is touched.
  if (!session_ || (index != 0 && index != 1)) return E_FAIL;
  try {
    TOvraEnvironment& environment = ScriptEnvironmentOf(*session_);
    IDispatch* found = index == 0 ? environment.GetOvraIntf() : static_cast<IDispatch*>(environment.GetMultiCaster());
    if (!found) return E_FAIL;
    *object = found;
    // The environment keeps its own hold on the object; the caller gets a separate reference to
    // release.
    found->AddRef();
    return S_OK;
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

HRESULT TOvraGlobals::LoadStoredScript(const std::string& path, IDebugApplicationNode** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  if (!session_ || session_->GetHasMiddleTier()) return E_FAIL;
  // Splits at the last slash: "Reports/Monthly/Totals" gives folder "Reports/Monthly" and name
  // "Totals", while "Totals" alone gives an empty folder.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  try {
    TOvraEnvironment& environment = ScriptEnvironmentOf(*session_);
    // A script that is already in the cache is refused with E_FAIL, so a success here means that
    // this call did the loading.
    if (environment.CachedScript(name)) return E_FAIL;
    // The text comes from the script's row; the path names its place in the tree.
    bool read_only = false;
    std::string code;
    TOvraProcObj* proc = nullptr;
    environment.LoadScript(name, read_only, code, proc);
    if (!proc) return E_FAIL;
    // The script's place in the tree is set before the debug document is attached, so the
    // attachment works on a procedure that already has its parent and folder.
    proc->SetParentProc(environment.FolderProc(folder));
    proc->Snippet()->SetSubProject(folder);
    TOvraProcObj::AttachDebugDocument(proc);
    // A procedure without a debugger node still counts as loaded: the result is S_OK and the node
    // stays null.
    if (IDebugApplicationNode* made = proc->DebugNode()) {
      *node = made;
      made->AddRef();
    }
    return S_OK;
  } catch (const std::exception&) {
    TraceClearException();
    return E_FAIL;
  }
}

// Finds the session's global site for the language, such as "Global:OvraScript", and activates its
// engine. The language is checked first, so names other than the two accepted ones do not reach
// the environment.
HRESULT TOvraGlobals::GetEngine(const std::string& language, IActiveScript** engine) {
  if (!engine) return E_POINTER;
  *engine = nullptr;
  if (!session_ || !IsOvraLanguageName(language)) return E_FAIL;
  try {
    TOvraEnvironment& environment = ScriptEnvironmentOf(*session_);
    TOvraProcSite* site = environment.GetSite("Global:" + language);
    if (!site) return E_FAIL;
    // Must be read before ActivateEngine, after which the site has an engine either way. It limits
    // the change to the connected state to an engine's first activation.
    const bool made = site->Engine() == nullptr;
    site->SetIsGlobalSite(true);
    IActiveScript* active = site->ActivateEngine();
    if (!active) return E_FAIL;
    if (made) active->SetScriptState(SCRIPTSTATE_CONNECTED);
    *engine = active;
    active->AddRef();
    return S_OK;
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

// Evaluates in the global engine and reports failures twice, as the HRESULT and as readable text
// in the result. The text for a missing engine is stored in advance, so the early returns below
// carry it without further work.
HRESULT TOvraGlobals::EvaluateExpression(const std::string& language, const std::string& expression, Variant* result) {
  if (!result) return E_POINTER;
  *result = Variant();
  if (!session_) {
    *result = Variant("qvsuite: Not connected to an instance.");
    return E_FAIL;
  }
  ComPtr<IActiveScript> engine;
  *result = Variant("qvsuite: Unable to load engine");
  HRESULT hr = GetEngine(language, engine.Put());
  if (FAILED(hr)) return hr;
  // GetEngine has just succeeded with this name, so both the session and the site are known to
  // exist.
  TOvraProcSite* site = ScriptEnvironmentOf(*session_).GetSite("Global:" + language);
  // Old error text is dropped so that what is read after a failure comes from this evaluation.
  site->ClearLastErrorText();
  ComPtr<IActiveScriptParse> parse;
  hr = engine->QueryInterface(IActiveScriptParse::kIID, parse.PutVoid());
  if (FAILED(hr) || !parse) return FAILED(hr) ? hr : E_FAIL;
  EXCEPINFO info;
  // Runs one form of the expression. The result is overwritten on success alone, and info is
  // emptied each time so that a description from the first attempt cannot be taken for one from
  // the second.
  auto run = [&](const std::string& text, const char* section_text) {
    TTraceSection section(section_text, {expression});
    info = EXCEPINFO();
    Variant value;
    try {
      const HRESULT answer = parse->ParseScriptText(BStr(text), BStr("expression"), nullptr, BStr(), 0, 0,
                                                    SCRIPTTEXT_ISEXPRESSION, &value, &info);
      if (SUCCEEDED(answer)) *result = value;
      return answer;
    } catch (const std::exception& e) {
      section.Fail(e.what());
      throw;
    }
  };
  // The assignment form is tried first, so "a + b" is parsed as "Result:=a + b". If that fails for
  // whatever reason, the text is parsed as it stands, which admits input that cannot follow an
  // assignment. The code and error text returned are those left after the last attempt.
  hr = run("Result:=" + expression, "Evaluating debugging expression as Result := %1");
  if (FAILED(hr)) hr = run(expression, "Evaluating debugging expression %1");
  // A raised script exception brings its own description. Other failures have none, so the text
  // collected by the site is used.
  if (hr == DISP_E_EXCEPTION)
    *result = Variant(info.bstrDescription.str());
  else if (FAILED(hr))
    *result = Variant(site->LastErrorText());
  return hr;
}

// The language only forms the ProgID, for example "OvraScript Author"; unlike GetEngine, this
// needs no session and accepts any language that has such a class registered.
HRESULT TOvraGlobals::GetScriptAuthor(const std::string& language, IUnknown** author) {
  if (!author) return E_POINTER;
  *author = nullptr;
  const std::string prog_id = language + " Author";
  auto& cache = AuthorCache();
  if (auto at = cache.find(prog_id); at != cache.end()) {
    *author = ComPtr<IUnknown>(at->second).Detach();
    return S_OK;
  }
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(prog_id, &clsid);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> made;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IActiveScriptAuthor::kIID, made.PutVoid());
  if (FAILED(hr)) return hr;
  // The cache takes one reference and Detach below passes the other to the caller. Failures return
  // earlier, so they are not cached and the next request tries again.
  cache.emplace(prog_id, made);
  *author = made.Detach();
  return S_OK;
}

// Without a debug application there is nothing to set, which is answered with S_FALSE and not as
// an error.
HRESULT TOvraGlobals::SetDebugApplicationOption(int option) {
  IDebugApplication* application = ScriptDebugApplication();
  if (!application) return S_FALSE;
  ComPtr<IDebugApplicationOptions> options;
  const HRESULT hr = application->QueryInterface(IDebugApplicationOptions::kIID, options.PutVoid());
  if (FAILED(hr) || !options) return FAILED(hr) ? hr : E_NOINTERFACE;
  return options->SetOption(option);
}

// Any earlier connection is ended first, because the cookie belongs to the debugger that issued
// it. A debugger without the matching connection point is still remembered; its cookie stays 0 and
// the call succeeds.
HRESULT TOvraGlobals::OnConnectDebugger(IApplicationDebugger* debugger) {
  OnDisconnectDebugger();
  debugger_ = ComPtr<IApplicationDebugger>(debugger);
  ComPtr<IConnectionPointContainer> container;
  ComPtr<IConnectionPoint> point;
  if (debugger && SUCCEEDED(debugger->QueryInterface(IConnectionPointContainer::kIID, container.PutVoid())) &&
      container && SUCCEEDED(container->FindConnectionPoint(IOvraRefArgsTarget::kIID, point.Put())) && point)
    point->Advise(static_cast<IOvraRefArgsTarget*>(target_.get()), &debugger_cookie_);
  return S_OK;
}

// Can be called repeatedly: cookie 0 means that nothing was advised, and both fields are cleared
// even when the connection point can no longer be found. Clearing them also breaks the cycle in
// which the debugger holds the target and this object holds the debugger.
HRESULT TOvraGlobals::OnDisconnectDebugger() {
  if (debugger_ && debugger_cookie_ != 0) {
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(debugger_->QueryInterface(IConnectionPointContainer::kIID, container.PutVoid())) && container &&
        SUCCEEDED(container->FindConnectionPoint(IOvraRefArgsTarget::kIID, point.Put())) && point)
      point->Unadvise(debugger_cookie_);
  }
  debugger_cookie_ = 0;
  debugger_ = nullptr;
  return S_OK;
}

void InstallOvraDebugUtils() {
  // Called for its side effect: the factory is registered now and not at the first object.
  DebugUtilsFactory();
  SetDebugUtilsMaker([]() -> ComPtr<IOvraDebugSessionLink> {
    ComPtr<TOvraGlobals> made = TOvraGlobals::Create();
    ComPtr<IOvraDebugSessionLink> link;
    // The link counts on the object itself, so the object outlives the local pointer that made it.
    made->QueryInterface(IOvraDebugSessionLink::kIID, link.PutVoid());
    return link;
  });
}

// Removes just the maker. The factory stays registered, and objects already made are not affected.
void UninstallOvraDebugUtils() { SetDebugUtilsMaker(nullptr); }

}  // namespace qv
