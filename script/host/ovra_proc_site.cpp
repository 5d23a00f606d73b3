#include "script/host/ovra_proc_site.h"

#include "foundation/trace_service.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/rtl/text.h"
#include "script/engine/ovra_engine_classes.h"
#include "script/host/ovra_environment.h"

namespace qv {

namespace {

std::atomic<int>& RunningTotal() {
  static std::atomic<int> total{0};
  return total;
}

}  // namespace

int ScriptsRunning() { return RunningTotal().load(); }

ComPtr<IActiveScript> CreateScriptEngine(TOvraEnvironment* /*environment*/, const std::string& language,
                                         IActiveScriptSite* site, CLSID& clsid) {
  ComPtr<IActiveScript> engine;
  if (SameText(language, "OvraScript") || SameText(language, "OvraScriptOpt")) {
    // The program's own engine, linked in.
    for (const ComPtr<TEngineTypedComObjectFactory>& factory : MakeOvraEngineFactories(true)) {
      if (!SameText(factory->GetProgID(), language)) continue;
      clsid = factory->ClassID();
      const HRESULT hr = factory->CreateInstance(nullptr, IActiveScript::kIID, engine.PutVoid());
      if (FAILED(hr)) throw EOleSysError(HResultText(hr), hr);
    }
  } else {
    HRESULT hr = CLSIDFromProgID(language, &clsid);
    if (FAILED(hr)) throw EOleSysError(HResultText(hr), hr);
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IActiveScript::kIID, engine.PutVoid());
    if (FAILED(hr)) throw EOleSysError(HResultText(hr), hr);
  }
  if (!engine) throw EOleSysError(HResultText(REGDB_E_CLASSNOTREG), REGDB_E_CLASSNOTREG);
  engine->SetScriptSite(site);
  ComPtr<IActiveScriptParse> parse;
  HRESULT hr = engine->QueryInterface(IActiveScriptParse::kIID, parse.PutVoid());
  if (SUCCEEDED(hr)) hr = parse->InitNew();
  if (FAILED(hr)) {
    engine->Close();
    throw EOleSysError(HResultText(hr), hr);
  }
  engine->AddNamedItem(BStr("Ovra"), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
  engine->AddNamedItem(BStr("Embedding"), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
  return engine;
}

TOvraProcSite::TOvraProcSite(std::string language, TOvraEnvironment* environment)
    : language_(std::move(language)), environment_(environment) {
  if (environment_) environment_->AddSite(language_, this);
}

TOvraProcSite::~TOvraProcSite() {
  // The environment's list holds a reference: a site only dies after it left the list.
  ShutdownEngine();
}

IActiveScript* TOvraProcSite::ActivateEngine() {
  if (engine_) return engine_.Get();
  std::string language = language_;
  if (language.rfind("Global:", 0) == 0) language = language.substr(7);
  ComPtr<IActiveScript> engine = CreateScriptEngine(environment_, language, this, engine_clsid_);
  engine_ = engine;
  if (FAILED(engine_->GetScriptDispatch(BStr(), global_dispatch_.Put()))) global_dispatch_ = nullptr;
  return engine_.Get();
}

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

void TOvraProcSite::CollectGarbage() {
  // Only engines that collect garbage on request (JScript) need it; the Ovra engines free
  // their values as they go.
  if (!engine_ || SameText(language_, "OvraScript") || SameText(language_, "OvraScriptOpt")) return;
  ComPtr<IActiveScriptParse> parse;
  if (SUCCEEDED(engine_->QueryInterface(IActiveScriptParse::kIID, parse.PutVoid())) && parse)
    parse->ParseScriptText(BStr("CollectGarbage();"), BStr(), nullptr, BStr(), 0, 0, 0, nullptr, nullptr);
}

void TOvraProcSite::SetNoDebug(bool value) {
  if (value == no_debug_) return;
  no_debug_ = value;
  if (engine_) engine_->SetScriptSite(this);
}

bool TOvraProcSite::SetIgnoreErrors(bool value) {
  const bool previous = ignore_errors_;
  ignore_errors_ = value;
  return previous;
}

void TOvraProcSite::Shutdown() {
  ComPtr<TOvraProcSite> keep(this);
  ShutdownEngine();
}

void TOvraProcSite::ShutdownEngine() {
  if (!engine_) return;
  global_dispatch_ = nullptr;
  ComPtr<IActiveScript> engine = std::move(engine_);
  engine->Close();
  engine->SetScriptSite(nullptr);
}

void TOvraProcSite::Reset() {
  Shutdown();
  compiled_names_.clear();
}

HRESULT TOvraProcSite::GetLCID(LCID* lcid) {
  if (lcid) *lcid = 0;
  return S_OK;
}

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
  } else if (SameText(text, "Embedding") || SameText(text, "Globals") || SameText(text, "OvraDebugUtils")) {
    // No embedding object, no multicaster and no debugger on this host.
    return E_FAIL;
  } else {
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
  if (item) *item = found.Detach();
  return S_OK;
}

HRESULT TOvraProcSite::GetDocVersionString(BSTR* version) {
  if (version) *version = BStr("");
  return S_OK;
}

HRESULT TOvraProcSite::OnScriptTerminate(const Variant* /*result*/, const EXCEPINFO* /*excep_info*/) { return S_OK; }
HRESULT TOvraProcSite::OnStateChange(SCRIPTSTATE /*state*/) { return S_OK; }

HRESULT TOvraProcSite::OnScriptError(IActiveScriptError* error) {
  // Without a script debugger the error is kept for the run that reports it.
  last_error_ = EXCEPINFO();
  if (error) error->GetExceptionInfo(&last_error_);
  error_occurred_ = true;
  return S_OK;
}

HRESULT TOvraProcSite::OnEnterScript() { return S_OK; }
HRESULT TOvraProcSite::OnLeaveScript() { return S_OK; }

HRESULT TOvraProcSite::GetWindow(HWND* window) {
  if (window) *window = nullptr;
  return S_OK;
}

HRESULT TOvraProcSite::EnableModeless(bool /*enable*/) { return S_OK; }
HRESULT TOvraProcSite::QueryContinue() { return S_OK; }

}  // namespace qv
