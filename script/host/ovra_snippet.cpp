/*
 * Keeps a script's text, compiles it into its language's engine and runs it as a callable object.
 * TOvraSnippet splits the text into header and body, takes the site for the resulting language and
 * holds the dispatch that compiling yields; TOvraProcObj wraps a snippet so that invoking DISPID 0
 * compiles it if needed and then runs it. During a run the snippet and its site are both counted
 * as running, and a snippet refuses to compile while its own count is not zero. A compiled
 * dispatch is also a member of the environment's multicaster, so it has to be removed there before
 * it is dropped.
 */
#include "script/host/ovra_snippet.h"

#include <atomic>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "platform/activescript/active_script.h"
#include "platform/com/error_info.h"
#include "platform/rtl/installed_hook.h"
#include "platform/rtl/text.h"
#include "script/host/multi_caster.h"
#include "script/host/ovra_environment.h"
#include "script/host/ovra_proc_site.h"
#include "script/host/script_debugger.h"

namespace qv {

namespace {

constexpr HRESULT OVRA_E_EVALUATE = static_cast<HRESULT>(0x80000001u);
// A script engine's syntax error.
constexpr HRESULT OLESCRIPT_E_SYNTAX = static_cast<HRESULT>(0x80020101u);

std::atomic<std::uint32_t>& CookieCounter() {
  static std::atomic<std::uint32_t> counter{0};
  return counter;
}

// Returns the value before the step: a counter at 7 gives 7 and moves to 8, and after 0x0FFFFFFF
// it starts again at 0. When another thread gets in between, the failed exchange reloads cookie
// and the next value is worked out afresh.
std::uint32_t NextCookie() {
  std::uint32_t cookie = CookieCounter().load();
  while (!CookieCounter().compare_exchange_weak(cookie, cookie >= 0x0FFFFFFFu ? 0u : cookie + 1)) {}
  return cookie;
}

TInstalledHook<TDeferredReleaseHook>& DeferredRelease() {
  static TInstalledHook<TDeferredReleaseHook> hook;
  return hook;
}

// Decides how Compile hands over the text: these languages take AddScriptlet, others
// ParseScriptText.
bool IsOvraLanguage(const std::string& language) {
  return SameText(language, "OvraScript") || SameText(language, "OvraScriptOpt");
}

// The header reader: a cursor over the text.
class THeaderReader {
public:
  explicit THeaderReader(std::string_view code) : code_(code) {}

  // The length is checked first so that a keyword longer than the remaining text does not match.
  // The cursor never passes the end, so the unsigned subtraction cannot wrap.
  bool StartsWith(std::string_view keyword) const {
    return code_.size() - at_ >= keyword.size() && SameText(code_.substr(at_, keyword.size()), keyword);
  }
  // Skips the keyword, reads its value and moves past the end of the line.
  std::string Value(std::string_view keyword) {
    // Relies on StartsWith having just matched the same keyword; otherwise the cursor could move
    // past the end of the text.
    at_ += keyword.size();
    while (at_ < code_.size() && std::string_view("\t \"=").find(code_[at_]) != std::string_view::npos) ++at_;
    // For the line @language = "JScript" the value starts at J and ends before the closing quote,
    // and what follows on the line is dropped. Line ends are not among the skipped separators, so
    // an empty value does not take text from the next line. The length 6 given below keeps the
    // zero character in the set of stops.
    const std::size_t start = at_;
    while (at_ < code_.size() && std::string_view("\0\t\n\r \"", 6).find(code_[at_]) == std::string_view::npos) ++at_;
    std::string value(code_.substr(start, at_ - start));
    while (at_ < code_.size() && code_[at_] != '\r' && code_[at_] != '\n') ++at_;
    // CR LF is passed as one line end. At the end of the text there is nothing to pass, and the
    // cursor stays there.
    if (at_ < code_.size()) {
      ++at_;
      if (at_ < code_.size() && code_[at_] == '\n') ++at_;
    }
    return value;
  }
  std::size_t Position() const { return at_; }

private:
  std::string_view code_;
  std::size_t at_ = 0;
};

std::vector<std::string> SplitList(const std::string& value) {
  std::vector<std::string> pieces;
  std::string piece;
  // The added comma closes the last piece, so no extra step is needed after the loop. Empty pieces
  // are dropped: "a,,b;c" gives a, b and c.
  for (char c : value + ",") {
    if (c == ',' || c == ';') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  return pieces;
}

}  // namespace

// The lines are recognised only in this order and only from the very first character; the first
// text that does not fit starts the body. For "@language JScript" ended by CR LF, script_offset is
// 19 and first_line goes up by one.
TScriptHeader ReadScriptHeader(std::string_view code, const std::string& language, bool is_net) {
  TScriptHeader header;
  header.language = language;
  header.is_net = is_net;
  THeaderReader reader(code);
  if (reader.StartsWith("@platform")) {
    // A platform line overrides the default in both directions: any value other than ".NET" turns
    // is_net off.
    header.is_net = SameText(reader.Value("@platform"), ".NET");
    ++header.first_line;
  }
  if (reader.StartsWith("@language")) {
    header.language = reader.Value("@language");
    ++header.first_line;
  }
  if (header.is_net) {
    // For .NET one more line is counted even when neither list follows, so first_line is then not
    // just the number of header lines read.
    ++header.first_line;
    if (reader.StartsWith("@imports")) {
      header.imports = SplitList(reader.Value("@imports"));
      ++header.first_line;
    }
    if (reader.StartsWith("@references")) {
      header.references = SplitList(reader.Value("@references"));
      ++header.first_line;
    }
  }
  header.script_offset = static_cast<int>(reader.Position());
  return header;
}

void CreatePropertyScriptCompiler(const std::string& /*runtime_version*/, const std::string& /*build_flavour*/,
                                  const std::string& /*domain_name*/, const std::string& /*config_file*/) {
  // Compile catches this and keeps the message as its compile error text, which Invoke passes to
  // the caller as the description.
  throw Exception("Unable to load CLR");
}

// ---- TOvraSnippet ---------------------------------------------------------------------------

TOvraSnippet::TOvraSnippet(TOvraEnvironment* environment, std::string key, std::string key_column, std::string column,
                           std::string table, std::string name, std::string code)
    : environment_(environment),
      name_(std::move(name)),
      item_name_(),
      code_(std::move(code)),
      table_(std::move(table)),
      column_(std::move(column)),
      key_(std::move(key)),
      key_column_(std::move(key_column)),
      cookie_(NextCookie()) {
  if (environment_ && environment_->Session()) read_only_ = environment_->Session()->GetHasMiddleTier();
  RecalcLanguage();
}

TOvraSnippet::~TOvraSnippet() { ReleaseScriptDispatch(); }

void TOvraSnippet::ReleaseScriptDispatch() {
  // The dispatch doubles as the sign that it was added to the multicaster, so a second call does
  // nothing. Without an environment it is only dropped.
  if (!script_dispatch_) return;
  if (environment_)
    if (TMultiCaster* globals = environment_->ExistingMultiCaster()) globals->Remove(script_dispatch_.Get());
  script_dispatch_ = nullptr;
}

// The language is settled in three steps: "OvraScript" by default, then the system component's
// settings, then the text's own header, each overriding the one before.
void TOvraSnippet::RecalcLanguage() {
  const std::string old_language = language_;
  const bool old_net = is_net_;
  std::string language = "OvraScript";
  bool is_net = false;
  TQvConfiguration* session = environment_ ? environment_->Session() : nullptr;
  if (session && session->SystemComponentObject()) {
    const TSystemComponent& system = *session->SystemComponentObject();
    is_net = SameText(system.DefaultPlatform(), ".NET");
    language = system.DefaultLanguage();
  }
  TScriptHeader header = ReadScriptHeader(code_, language, is_net);
  first_line_ = header.first_line;
  is_net_ = header.is_net;
  language_ = header.language;
  // Only a .NET header carries these lists; for other scripts the earlier values are left as they
  // were.
  if (is_net_) {
    imports_ = std::move(header.imports);
    references_ = std::move(header.references);
  }
  // A site serves one language, so the held one is dropped when the platform or, below, the
  // language changes. GetProcSite then fetches the right one on next use.
  if (is_net_ != old_net) site_ = nullptr;
  // The offset is the reader's final position, which is at most the length of the text, so substr
  // cannot throw. A text that is all header gives an empty body, which Compile refuses.
  script_code_ = code_.substr(static_cast<std::size_t>(header.script_offset));
  script_offset_ = header.script_offset;
  if (!SameText(language_, old_language)) site_ = nullptr;
}

void TOvraSnippet::SetCode(const std::string& code) {
  // Compared exactly: a text that differs only in letter case is an edit too.
  if (code != code_) {
    code_ = code;
    RecalcLanguage();
    NotCompiled();
  }
  // The language can be empty when the default is empty or a header line has no value. It is then
  // worked out again on each call, even if the text has not changed.
  if (language_.empty()) RecalcLanguage();
}

void TOvraSnippet::ForgetSite() {
  // The dispatch came from the site's engine, so it goes before the reference to the site.
  ReleaseScriptDispatch();
  site_ = nullptr;
}

void TOvraSnippet::SetName(const std::string& name) {
  name_ = name;
  // GetCompiled looks the snippet up by item_name_. It starts out equal to the name, and Compile
  // replaces it when the engine assigns another.
  item_name_ = name;
}

TOvraProcSite* TOvraSnippet::GetProcSite() {
  // A .NET script has no script site, so asking for one raises. Compile, EnterRunning and
  // CheckScriptResult test for .NET before they call this.
  if (is_net_) throw EOleSysError(HResultText(E_FAIL), E_FAIL);
  if (!site_ && environment_) site_ = ComPtr<TOvraProcSite>(environment_->GetSite(language_));
  return site_.Get();
}

bool TOvraSnippet::GetCompiled() const {
  if (is_net_) return false;  // no property script is ever compiled on this platform
  // Looks only at a site already held and never fetches one; a snippet whose site was dropped
  // counts as not compiled.
  return !item_name_.empty() && site_ && site_->IsCompiled(item_name_);
}

void TOvraSnippet::NotCompiled() {
  ReleaseScriptDispatch();
  if (!is_net_ && site_ && !item_name_.empty()) site_->NotCompiled(item_name_);
}

bool TOvraSnippet::Compile() {
  // Both are needed: the site can list the name while this snippet no longer holds a dispatch to
  // call.
  if (GetCompiled() && script_dispatch_) return true;
  ReleaseScriptDispatch();
  if (is_net_) {
    compile_error_text_.clear();
    try {
      CreatePropertyScriptCompiler({}, {}, {}, {});
    } catch (const std::exception& e) {
      compile_error_text_ = e.what();
    }
    return false;
  }
  // Compiling would replace the code under a run in progress. This returns false without recording
  // an error.
  if (running_count_.load() != 0 || script_code_.empty()) return false;
  TOvraProcSite* site = GetProcSite();
  if (!site) return false;
  IActiveScript* engine = site->ActivateEngine();
  // CODEONLY makes the item a namespace for this script's own code, with no object behind it for
  // the engine to request. It has to exist before the parse calls below, which place code in it by
  // name.
  const HRESULT added = engine->AddNamedItem(BStr(name_), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_CODEONLY);
  if (FAILED(added)) throw EOleSysError(HResultText(added), added);
  engine->SetScriptState(SCRIPTSTATE_STARTED);
  // Cleared until compiling succeeds, so that GetCompiled is false after any failure from here on.
  item_name_.clear();
  ComPtr<IActiveScriptParse> parse;
  if (FAILED(engine->QueryInterface(IActiveScriptParse::kIID, parse.PutVoid())) || !parse) return false;
  EXCEPINFO info;
  if (IsOvraLanguage(language_)) {
    BStr item;
    const HRESULT hr =
        parse->AddScriptlet(BStr(name_), BStr(script_code_), BStr(name_), BStr(name_), BStr(), BStr(), cookie_,
                            static_cast<ULONG>(first_line_), SCRIPTTEXT_ISPERSISTENT, &item, &info);
    if (FAILED(hr)) return false;
    // The engine chooses the scriptlet's name, and the site's list of compiled names must use that
    // one. In other languages the snippet's own name is filled in further down.
    item_name_ = item.str();
  } else {
    const HRESULT hr =
        parse->ParseScriptText(BStr(script_code_), BStr(name_), static_cast<IUnknown*>(this), BStr("</sowas>"), cookie_,
                               static_cast<ULONG>(first_line_), SCRIPTTEXT_ISPERSISTENT, nullptr, &info);
    if (FAILED(hr)) return false;
  }
  // Fetches the dispatch of this script's own namespace, not the engine's global one. Without it
  // there is nothing to invoke, so the compile counts as failed.
  if (FAILED(engine->GetScriptDispatch(BStr(name_), script_dispatch_.Put())) || !script_dispatch_) {
    script_dispatch_ = nullptr;
    return false;
  }
  if (environment_)
    if (TMultiCaster* globals = environment_->GetMultiCaster()) globals->Add(script_dispatch_.Get());
  if (item_name_.empty()) item_name_ = name_;
  // Marked last, once the dispatch is in hand, so that a failed attempt never leaves the name on
  // the site's list.
  site->JustCompiled(item_name_);
  return true;
}

// The site is handed back so that ExitRunning releases the very site counted here. Looking it up
// again could give another one if the text's language changed during the run, and both counts
// would then be wrong.
void TOvraSnippet::EnterRunning(TOvraProcSite*& site) {
  site = nullptr;
  if (is_net_) return;
  site = GetProcSite();
  if (site) site->AddRunning();
  ++running_count_;
}

void TOvraSnippet::ExitRunning(TOvraProcSite* site) {
  if (is_net_) return;
  --running_count_;
  if (site) site->ReleaseRunning();
}

// ---- TOvraProcObj ---------------------------------------------------------------------------

// The procedure as its node's document provider. The node keeps this link, not the procedure,
// so that node and procedure hold no cycle; the procedure cuts the link when it goes.
class TOvraProcObj::TDocumentLink : public TComObject<IDebugDocumentProvider> {
public:
  explicit TDocumentLink(TOvraProcObj* proc) : proc_(proc) {}
  // The debugger's node may hold this link longer than the procedure lives. After the cut each
  // method answers E_FAIL instead of reaching a destroyed object.
  void Cut() { proc_ = nullptr; }

  // The procedure's name for the node and title kinds, else the snippet's answer.
  HRESULT GetName(DOCUMENTNAMETYPE type, BSTR* name) override {
    if (!proc_ || !name) return E_FAIL;
    if ((type == DOCUMENTNAMETYPE_APPNODE || type == DOCUMENTNAMETYPE_TITLE) && !proc_->Name().empty()) {
      *name = BStr(proc_->Name());
      return S_OK;
    }
    IDebugDocumentProvider* document = Document();
    return document ? document->GetName(type, name) : E_FAIL;
  }
  HRESULT GetDocumentClassId(CLSID* clsid) override {
    IDebugDocumentProvider* document = Document();
    return document ? document->GetDocumentClassId(clsid) : E_FAIL;
  }
  HRESULT GetDocument(IDebugDocument** document) override {
    IDebugDocumentProvider* provider = Document();
    return provider ? provider->GetDocument(document) : E_FAIL;
  }

private:
  IDebugDocumentProvider* Document() const {
    // Only a TOvraSnippetEx can act as a document provider; for another kind of snippet the result
    // is null and the callers answer E_FAIL.
    auto* snippet = proc_ ? dynamic_cast<TOvraSnippetEx*>(proc_->Snippet()) : nullptr;
    return snippet ? static_cast<IDebugDocumentProvider*>(snippet) : nullptr;
  }
  TOvraProcObj* proc_;
};

TOvraProcObj::TOvraProcObj(TOvraSnippet* snippet, TOvraEnvironment* /*environment*/)
    : snippet_(ComPtr<TOvraSnippet>(snippet)) {
  AddRef();  // the creator's reference
}

TOvraProcObj::~TOvraProcObj() { CloseDebugNode(); }

void TOvraProcObj::CloseDebugNode() {
  // The link is cut before the node is touched, so calls made while the node closes no longer
  // reach the procedure.
  if (document_link_) document_link_->Cut();
  document_link_ = nullptr;
  if (!debug_node_) return;
  // Moved to a local and the member cleared, so the procedure already counts as having no node
  // while the calls below run.
  const ComPtr<IDebugApplicationNode> node = std::move(debug_node_);
  debug_node_ = nullptr;
  node->SetDocumentProvider(nullptr);
  node->Detach();
  node->Close();
}

void TOvraProcObj::SetParentProc(TOvraProcObj* parent) {
  if (parent == parent_) return;
  // A node's place in the tree comes from its parent, so an existing node is closed and a new one
  // made under the new parent. A procedure that had no node does not get one here.
  const bool had_node = debug_node_ != nullptr;
  if (had_node) CloseDebugNode();
  parent_ = parent;
  if (had_node) AttachDebugDocument(this);
}

TOvraEnvironment* TOvraProcObj::Environment() const { return snippet_ ? snippet_->Environment() : nullptr; }

HRESULT TOvraProcObj::GetTypeInfoCount(UINT* count) {
  if (count) *count = 0;
  return S_OK;
}

HRESULT TOvraProcObj::GetTypeInfo(UINT /*index*/, LCID /*lcid*/, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT TOvraProcObj::GetIDsOfNames(REFIID /*iid*/, const std::string* /*names*/, UINT count, LCID /*lcid*/,
                                    DISPID* ids) {
  // Each requested id is set, so a caller that looks at the ids instead of the result still sees
  // them as unknown.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT TOvraProcObj::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                             EXCEPINFO* excep_info, UINT* arg_err) {
  // The class has no members of its own; DISPID 0 runs the procedure, as a method only.
  if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
  if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
  TOvraSnippet* snippet = snippet_.Get();
  TOvraEnvironment* environment = Environment();
  if (!snippet || !environment) return E_FAIL;
  bool compiled = false;
  try {
    // An exception from compiling, such as an engine that cannot be made, is treated like a failed
    // compile and reported below.
    compiled = IsCompiled(this) || Compile(this);
  } catch (const std::exception&) {
    compiled = false;
  }
  if (!compiled) {
    if (snippet->GetIsNetScripting()) {
      if (excep_info) {
        *excep_info = EXCEPINFO();
        excep_info->bstrSource = BStr("PropertyScriptCompiler");
        excep_info->bstrDescription = BStr(snippet->CompileErrorText());
        excep_info->scode = OVRA_E_EVALUATE;
      }
      return DISP_E_EXCEPTION;
    }
    EXCEPINFO held;
    // Collecting the error also clears the site's flag, so it is not reported again for a later
    // failure. If the site holds none, the caller gets a plain E_FAIL.
    if (TOvraProcSite* site = snippet->GetProcSite(); site && site->FillException(held)) {
      if (excep_info) {
        *excep_info = held;
        // An EXCEPINFO carries its code in either wCode or scode, so wCode is zeroed when scode is
        // set.
        excep_info->wCode = 0;
        excep_info->scode = OVRA_E_EVALUATE;
      }
      return DISP_E_EXCEPTION;
    }
    return E_FAIL;
  }

  TOvraProcSite* site = nullptr;
  // From here until ExitRunning the run is counted. The steps after the catch block run for
  // success and failure alike, which keeps the counts balanced.
  snippet->EnterRunning(site);
  TOvraRunContext& context = environment->Context();
  const int notebook_tag = context.notebook_tag;
  if (context.section_set) context.notebook_tag = context.section_set->NotebookTag();
  HRESULT hr = S_OK;
  // Runs can nest, for example when a script calls itself, so the outer procedure is remembered
  // and put back afterwards.
  TOvraProcObj* previous = snippet->GetActiveProc();
  try {
    environment->PrepareRunContext();
    snippet->SetActiveProc(this);
    hr = snippet->GetDispatch()->Invoke(DISPID_VALUE, iid, lcid, flags, params, result, excep_info, arg_err);
    CheckScriptResult(hr, snippet, excep_info);
  } catch (const std::exception& e) {
    if (excep_info) {
      *excep_info = EXCEPINFO();
      excep_info->bstrDescription = BStr(e.what());
      excep_info->bstrSource = BStr("qvdesk");
      excep_info->scode = OVRA_E_EVALUATE;
    }
    hr = DISP_E_EXCEPTION;
  }
  snippet->SetActiveProc(previous);
  // Garbage is collected before the deferred objects are released, and both happen while the run
  // is still counted.
  if (site) site->CollectGarbage();
  ReleaseDeferredAutoObjects();
  // If the tag was 3 before the run and the section set still gives 3, it returns to 3; if the set
  // now gives 5, the old tag no longer fits and becomes -1. A tag that was -1 stays -1, and
  // without a section set the old value simply returns.
  if (context.section_set && notebook_tag != -1 && notebook_tag != context.section_set->NotebookTag())
    context.notebook_tag = -1;
  else
    context.notebook_tag = notebook_tag;
  snippet->ExitRunning(site);
  return hr;
}

void TOvraProcObj::ReleaseProc(TOvraProcObj* proc) {
  if (!proc) return;
  // The parent is taken away even if other references keep the procedure alive, so it no longer
  // points to a parent that may go before it does.
  proc->SetParentProc(nullptr);
  proc->Release();
}

TOvraProcObj* TOvraProcObj::AddRefProc(TOvraProcObj* proc) {
  if (proc) proc->AddRef();
  return proc;
}

void TOvraProcObj::SetName(TOvraProcObj* proc, const std::string& name) {
  proc->name_ = name;
  if (proc->snippet_) proc->snippet_->SetName(name);
}

void TOvraProcObj::InitForComponent(TOvraProcObj* proc, const void* /*component*/, const std::string& event_name) {
  SetName(proc, event_name);
}

bool TOvraProcObj::Compile(TOvraProcObj* proc) {
  // The node is set up before compiling and its result is ignored, as a script can run without a
  // place in the debugger.
  AttachDebugDocument(proc);
  if (proc->snippet_->GetCompiled()) return true;
  return proc->snippet_->Compile();
}

bool TOvraProcObj::IsCompiled(TOvraProcObj* proc) { return proc->snippet_->GetCompiled(); }

// False means only that there is no environment or session. True does not promise a node: it is
// also the answer when the debugger is not running or a node cannot be made, so debug_node_ must
// be tested on its own.
bool TOvraProcObj::AttachDebugDocument(TOvraProcObj* proc) {
  if (proc->debug_node_) return true;
  TOvraEnvironment* environment = proc->Environment();
  if (!environment || !environment->Session()) return false;
  StartScriptDebugger();
  IDebugApplication* application = ScriptDebugApplication();
  if (!ScriptDebuggerRunning() || !application) return true;  // nothing to attach to
  try {
    ComPtr<IDebugApplicationNode> node;
    if (FAILED(application->CreateApplicationNode(node.Put())) || !node) return true;
    proc->document_link_ = MakeComObject<TDocumentLink>(proc);
    node->SetDocumentProvider(proc->document_link_.Get());
    // Stored before the parents are visited, so that if the recursion comes back to this procedure
    // it stops at the first test instead of making a second node.
    proc->debug_node_ = node;
    ComPtr<IDebugApplicationNode> parent;
    // The node goes under its parent procedure if there is one, otherwise under the session's
    // procedure, and that one goes under the application's root. Each parent gets its own node
    // first; if it has none, this node stays unattached.
    if (proc->parent_) {
      AttachDebugDocument(proc->parent_);
      parent = ComPtr<IDebugApplicationNode>(proc->parent_->debug_node_);
    } else if (proc == environment->SessionProc()) {
      application->GetRootNode(parent.Put());
    } else if (TOvraProcObj* session_proc = environment->SessionProc()) {
      AttachDebugDocument(session_proc);
      parent = ComPtr<IDebugApplicationNode>(session_proc->debug_node_);
    }
    if (parent) node->Attach(parent.Get());
  } catch (const std::exception&) {
    // The procedure runs without a place in the debugger.
  }
  return true;
}

// The procedure comes back with one reference that belongs to the caller, who gives it up through
// ReleaseProc. The procedure itself keeps the snippet alive.
TOvraProcObj* NewOvraProc(TOvraEnvironment* environment, const std::string& code, const std::string& name,
                          const std::string& key, const std::string& key_column, const std::string& column,
                          const std::string& table) {
  ComPtr<TOvraSnippet> snippet(new TOvraSnippetEx(environment, key, key_column, column, table, name, code));
  TOvraProcObj* proc = new TOvraProcObj(snippet.Get(), environment);
  // The snippet's constructor sets its name but leaves the item name empty; SetName fills in both,
  // and the procedure's own name too.
  if (!name.empty()) TOvraProcObj::SetName(proc, name);
  return proc;
}

// Wraps an existing snippet, which must not be null. Procedures sharing one snippet also share its
// compiled state and running count.
TOvraProcObj* NewOvraProcForSnippet(TOvraSnippet* snippet) { return new TOvraProcObj(snippet, snippet->Environment()); }

// Only the syntax code is translated, and only when the site holds an error that explains it; any
// other result passes unchanged. Collecting the error clears it on the site even if the caller
// gave no excep_info.
void CheckScriptResult(HRESULT& result, TOvraSnippet* snippet, EXCEPINFO* excep_info) {
  if (result == OLESCRIPT_E_SYNTAX) {
    EXCEPINFO held;
    TOvraProcSite* site = snippet && !snippet->GetIsNetScripting() ? snippet->GetProcSite() : nullptr;
    if (site && site->FillException(held)) {
      if (excep_info) *excep_info = held;
      result = DISP_E_EXCEPTION;
    }
  }
}

TDeferredReleaseHook SetDeferredReleaseHook(TDeferredReleaseHook hook) {
  return DeferredRelease().Set(std::move(hook));
}

void ReleaseDeferredAutoObjects() {
  // The hook is fetched into a local and called from there; when none is set, nothing happens.
  if (TDeferredReleaseHook hook = DeferredRelease().Get()) hook();
}

}  // namespace qv
