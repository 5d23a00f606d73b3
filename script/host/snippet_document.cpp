// The stored-script snippet as the debugger's document, and the document contexts on it.

#include <cstdint>
#include <fstream>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "script/engine/temp_files.h"
#include "script/host/ovra_environment.h"
#include "script/host/ovra_proc_site.h"
#include "script/host/ovra_snippet.h"
#include "script/host/script_debugger.h"

namespace qv {

std::size_t ScriptLineStart(std::string_view text, std::size_t line) {
  if (line == 0) return 0;
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (++breaks == line) return i + 1;
  }
  return text.size();
}

// The point of the text events: several sinks; each new one hears at once that the attributes
// of the whole text changed, so that it colours what it shows.
class TOvraSnippetEx::TTextEventsPoint final : public IConnectionPoint {
public:
  explicit TTextEventsPoint(TOvraSnippetEx& owner)
      : owner_(owner), point_(owner, IDebugDocumentTextEvents::kIID, TConnectionPoint::kNoLimit) {}

  HRESULT QueryInterface(REFIID iid, void** object) override { return point_.QueryInterface(iid, object); }
  ULONG AddRef() override { return point_.AddRef(); }
  ULONG Release() override { return point_.Release(); }
  HRESULT GetConnectionInterface(IID* iid) override { return point_.GetConnectionInterface(iid); }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
    return point_.GetConnectionPointContainer(container);
  }
  // The result is that of the connection alone: a sink that lacks the text events interface stays
  // connected and just misses the first notice.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    const HRESULT hr = point_.Advise(sink, cookie);
    if (SUCCEEDED(hr)) {
      ComPtr<IDebugDocumentTextEvents> events;
      if (SUCCEEDED(sink->QueryInterface(IDebugDocumentTextEvents::kIID, events.PutVoid())) && events)
        events->onUpdateTextAttributes(0, static_cast<ULONG>(owner_.GetCode().size()));
    }
    return hr;
  }
  HRESULT Unadvise(DWORD cookie) override { return point_.Unadvise(cookie); }
  HRESULT EnumConnections(IEnumConnections** enumerator) override { return point_.EnumConnections(enumerator); }

  TConnectionPoint& Point() { return point_; }

private:
  TOvraSnippetEx& owner_;
  TConnectionPoint point_;
};

TOvraSnippetEx::TOvraSnippetEx(TOvraEnvironment* environment, std::string key, std::string key_column,
                               std::string column, std::string table, std::string name, std::string code)
    : TOvraSnippet(environment, std::move(key), std::move(key_column), std::move(column), std::move(table),
                   std::move(name), std::move(code)),
      text_events_(std::make_unique<TTextEventsPoint>(*this)) {
  // The environment gets a plain pointer to this snippet, which the destructor takes back.
  if (environment) environment->AddSnippet(this);
}

// The sinks hear of the end while the snippet's members and its event point still exist.
TOvraSnippetEx::~TOvraSnippetEx() {
  ForEachTextSink([](IDebugDocumentTextEvents& sink) { sink.onDestroy(); });
  if (TOvraEnvironment* environment = Environment()) environment->RemoveSnippet(this);
}

// IDebugDocumentInfo is reached by way of IDebugDocument, which names one base for the cast. An
// interface handed out here carries a new reference; anything unknown is left to the base class.
HRESULT TOvraSnippetEx::QueryOtherInterface(REFIID iid, void** object) {
  if (iid == IConnectionPointContainer::kIID) {
    *object = static_cast<IConnectionPointContainer*>(this);
  } else if (iid == IDebugDocumentTextExternalAuthor::kIID) {
    *object = static_cast<IDebugDocumentTextExternalAuthor*>(this);
  } else if (iid == IDebugDocumentTextAuthor::kIID) {
    *object = static_cast<IDebugDocumentTextAuthor*>(this);
  } else if (iid == IDebugDocumentText::kIID) {
    *object = static_cast<IDebugDocumentText*>(this);
  } else if (iid == IDebugDocument::kIID) {
    *object = static_cast<IDebugDocument*>(this);
  } else if (iid == IDebugDocumentInfo::kIID) {
    *object = static_cast<IDebugDocumentInfo*>(static_cast<IDebugDocument*>(this));
  } else if (iid == IDebugDocumentProvider::kIID) {
    *object = static_cast<IDebugDocumentProvider*>(this);
  } else if (iid == IOvraSnippetInternal::kIID) {
    *object = static_cast<IOvraSnippetInternal*>(this);
  } else {
    return TOvraSnippet::QueryOtherInterface(iid, object);
  }
  AddRef();
  return S_OK;
}

void TOvraSnippetEx::ForEachTextSink(const std::function<void(IDebugDocumentTextEvents&)>& call) {
  if (!text_events_) return;
  text_events_->Point().ForEachSink<IDebugDocumentTextEvents>(call);
}

// The length is read back after the base has taken the text, so the sinks are told the size of
// what is now stored. The event covers the whole text; the editing methods below avoid this path
// and report only their own range.
void TOvraSnippetEx::SetCode(const std::string& code) {
  TOvraSnippet::SetCode(code);
  const ULONG length = static_cast<ULONG>(GetCode().size());
  ForEachTextSink([length](IDebugDocumentTextEvents& sink) { sink.onReplaceText(0, length); });
}

// Puts the code in a temporary file that a debugger can open by path. False without a name; once a
// path is recorded, later calls return at once and write nothing.
bool TOvraSnippetEx::WriteSourceFile() {
  if (GetName().empty()) return false;
  if (!path_name_.empty()) return true;
  // The name comes from the configuration: it never chooses the folder.
  std::string base = GetName();
  // "Orders/Load" becomes "Orders_Load" in the path, while the file name recorded below keeps the
  // slash.
  for (char& c : base)
    if (c == '/' || c == '\\') c = '_';
  const std::string path = MakeTempFileName(base, ".qvs");
  // Listed before it is opened, so a failure during writing leaves no file that the list does not
  // know.
  AddTempFile(path, true);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(GetCode().data(), static_cast<std::streamsize>(GetCode().size()));
  // Recorded last: if a step above throws, the path stays empty and the next call tries again.
  path_name_ = path;
  file_name_ = GetName();
  return true;
}

HRESULT TOvraSnippetEx::EnumConnectionPoints(IEnumConnectionPoints** enumerator) {
  return MakeConnectionPointEnumerator({text_events_.get()}, enumerator);
}

// The text events are the one point offered. The result is cleared before the check, so a caller
// asking for another interface gets null along with the error.
HRESULT TOvraSnippetEx::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (iid != IDebugDocumentTextEvents::kIID) return CONNECT_E_NOCONNECTION;
  *point = text_events_.get();
  (*point)->AddRef();
  return S_OK;
}

// Exceptions become E_FAIL, since none may cross a COM call. The name handed out is a new string
// that the caller frees.
HRESULT TOvraSnippetEx::GetName(DOCUMENTNAMETYPE type, BSTR* name) {
  if (!name) return E_POINTER;
  try {
    switch (type) {
      case DOCUMENTNAMETYPE_APPNODE: *name = BStr(TOvraSnippet::GetName()); return S_OK;
      case DOCUMENTNAMETYPE_TITLE:
        // The title is the path of the source file, so the file is written first. Without a name
        // no file is made and the title is empty.
        WriteSourceFile();
        *name = BStr(path_name_);
        return S_OK;
      case DOCUMENTNAMETYPE_FILE_TAIL:
        *name = BStr(path_name_.empty() ? TOvraSnippet::GetName() : file_name_);
        return S_OK;
      case DOCUMENTNAMETYPE_URL:
        *name = BStr("ovra://" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        return S_OK;
      default: return E_FAIL;
    }
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

HRESULT TOvraSnippetEx::GetDocumentClassId(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_OvraScriptDocument;
  return S_OK;
}

// The snippet is its own document, so the caller receives this object with a reference added.
HRESULT TOvraSnippetEx::GetDocument(IDebugDocument** document) {
  if (!document) return E_POINTER;
  *document = static_cast<IDebugDocument*>(this);
  AddRef();
  return S_OK;
}

HRESULT TOvraSnippetEx::GetDocumentAttributes(TEXT_DOC_ATTR* attributes) {
  if (!attributes) return E_POINTER;
  *attributes = GetReadOnly() ? TEXT_DOC_ATTR_READONLY : 0;
  return S_OK;
}

HRESULT TOvraSnippetEx::GetSize(ULONG* lines, ULONG* characters) {
  const std::string& code = GetCode();
  if (lines) *lines = static_cast<ULONG>(std::count(code.begin(), code.end(), '\r'));
  if (characters) *characters = static_cast<ULONG>(code.size());
  return S_OK;
}

HRESULT TOvraSnippetEx::GetPositionOfLine(ULONG line, ULONG* position) {
  if (!position) return E_POINTER;
  *position = static_cast<ULONG>(ScriptLineStart(GetCode(), line));
  return S_OK;
}

HRESULT TOvraSnippetEx::GetLineOfPosition(ULONG position, ULONG* line, ULONG* offset_in_line) {
  const std::string& code = GetCode();
  ULONG breaks = 0;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < code.size() && i < position; ++i) {
    if (code[i] != '\r') continue;
    if (i + 1 < code.size() && code[i + 1] == '\n') ++i;
    if (i + 1 > position) break;  // inside the CR LF pair: still the line it ends
    ++breaks;
    line_start = i + 1;
  }
  if (line) *line = breaks;
  if (offset_in_line) *offset_in_line = static_cast<ULONG>(position - line_start);
  return S_OK;
}

// Copies at most `max` characters from `position` with their colours. The snippet is compiled
// first if needed, but neither a failed compile nor missing colours keeps the text from being
// returned.
HRESULT TOvraSnippetEx::GetText(ULONG position, char* text, SOURCE_TEXT_ATTR* attributes, ULONG* count, ULONG max) {
  if (!GetCompiled()) {
    // Compiled quietly: the debugger is reading, not running.
    TOvraProcSite* site = nullptr;
    bool ignored = false;
    try {
      site = GetIsNetScripting() ? nullptr : GetProcSite();
      // The call gives back the earlier setting, which is restored below even when the compile
      // throws.
      if (site) ignored = site->SetIgnoreErrors(true);
      Compile();
    } catch (const std::exception&) {
      // Shown as it is.
    }
    if (site) site->SetIgnoreErrors(ignored);
  }
  const std::string code = GetCode();
  // Zero is the plain attribute, so the text stays uncoloured when there is no engine or it cannot
  // colour. The engine is given the whole text rather than the requested range, because a range
  // starting inside a comment or string would lack its beginning.
  std::vector<SOURCE_TEXT_ATTR> colours(code.size(), 0);
  if (!GetIsNetScripting() && !code.empty()) {
    try {
      if (TOvraProcSite* site = GetProcSite()) {
        ComPtr<IActiveScriptDebug> debug;
        IActiveScript* engine = site->ActivateEngine();
        if (engine && SUCCEEDED(engine->QueryInterface(IActiveScriptDebug::kIID, debug.PutVoid())) && debug)
          debug->GetScriptTextAttributes(BStr(code), static_cast<ULONG>(code.size()), BStr(), 0, colours.data());
      }
    } catch (const std::exception&) {
      // Without colours.
    }
  }
  // Both ends are limited to the text: with 10 characters, position 8 and a `max` of 5 give 2
  // characters, and a position past the end gives none.
  const std::size_t start = std::min<std::size_t>(position, code.size());
  const std::size_t n = std::min<std::size_t>(max, code.size() - start);
  if (text) std::copy_n(code.data() + start, n, text);
  if (attributes) {
    std::copy_n(colours.data() + start, n, attributes);
  } else {
    // A caller that passes no attribute array is answered through the event instead. A sink that
    // then asks again with an array does not set off another event.
    const ULONG length = static_cast<ULONG>(code.size());
    ForEachTextSink([length](IDebugDocumentTextEvents& sink) { sink.onUpdateTextAttributes(0, length); });
  }
  if (count) *count = static_cast<ULONG>(n);
  return S_OK;
}

// Only contexts that answer to the program's own interface can be placed; any other fails. Either
// output may be null.
HRESULT TOvraSnippetEx::GetPositionOfContext(IDebugDocumentContext* context, ULONG* position, ULONG* count) {
  ComPtr<IOvraDocumentContext> ours;
  if (!context || FAILED(context->QueryInterface(IOvraDocumentContext::kIID, ours.PutVoid())) || !ours) return E_FAIL;
  if (position) *position = ours->Position();
  if (count) *count = ours->Length();
  return S_OK;
}

HRESULT TOvraSnippetEx::GetContextOfPosition(ULONG position, ULONG count, IDebugDocumentContext** context) {
  if (!context) return E_POINTER;
  *context = nullptr;
  try {
    // Compiled before GetContext is read for the new object. Detach then passes the object's
    // reference to the caller.
    if (!GetCompiled()) Compile();
  } catch (const std::exception&) {
    // The context stands without code.
  }
  *context = MakeComObject<TDebugDocumentContext>(this, position, count, GetContext()).Detach();
  return S_OK;
}

// Run after each edit, once the new text is stored: the old compilation is dropped and the
// language worked out again before compiling. A compile error is swallowed so that the edit itself
// still succeeds.
void TOvraSnippetEx::Recompile() {
  NotCompiled();
  RecalcLanguage();
  try {
    Compile();
  } catch (const std::exception&) {
    // The edited text may not compile yet.
  }
}

// Like the other two edits, works on a copy and stores it with TakeCodeText, since SetCode would
// announce a replacement of the whole text. The sinks are told last, when the new text can already
// be read.
HRESULT TOvraSnippetEx::InsertText(ULONG position, ULONG count, const char* text) {
  std::string code = GetCode();
  if (position > code.size() || (count > 0 && !text)) return E_INVALIDARG;
  // A null `text` gets this far only with a count of zero; the empty string then stands in for it.
  code.insert(position, text ? text : "", count);
  TakeCodeText(std::move(code));
  Recompile();
  ForEachTextSink([&](IDebugDocumentTextEvents& sink) { sink.onInsertText(position, count); });
  return S_OK;
}

HRESULT TOvraSnippetEx::RemoveText(ULONG position, ULONG count) {
  std::string code = GetCode();
  if (position > code.size()) return E_INVALIDARG;
  // A count that runs past the end removes just what is there.
  code.erase(position, count);
  TakeCodeText(std::move(code));
  Recompile();
  ForEachTextSink([&](IDebugDocumentTextEvents& sink) { sink.onRemoveText(position, count); });
  return S_OK;
}

// `count` is both the length taken out and the length put in. At the end of the text less may be
// taken out: replacing 4 characters at position 4 of "abcdef" with "WXYZ" gives "abcdWXYZ".
HRESULT TOvraSnippetEx::ReplaceText(ULONG position, ULONG count, const char* text) {
  std::string code = GetCode();
  if (position > code.size() || (count > 0 && !text)) return E_INVALIDARG;
  code.replace(position, count, text ? text : "", count);
  TakeCodeText(std::move(code));
  Recompile();
  ForEachTextSink([&](IDebugDocumentTextEvents& sink) { sink.onReplaceText(position, count); });
  return S_OK;
}

HRESULT TOvraSnippetEx::GetPathName(BSTR* long_name, bool* is_original_file) {
  if (TOvraSnippet::GetName().empty()) return E_FAIL;
  try {
    WriteSourceFile();
  } catch (const std::exception&) {
    return E_FAIL;
  }
  if (long_name) *long_name = BStr(path_name_);
  // The path leads to a temporary copy; the script itself is stored elsewhere.
  if (is_original_file) *is_original_file = false;
  return S_OK;
}

HRESULT TOvraSnippetEx::GetFileName(BSTR* short_name) {
  if (TOvraSnippet::GetName().empty()) return E_FAIL;
  if (short_name) *short_name = BStr(file_name_);
  return S_OK;
}

// Fails when the snippet has no site or the site has no engine. The engine is returned with a
// reference added for the caller.
HRESULT TOvraSnippetEx::GetEngine(IActiveScript** engine) {
  if (!engine) return E_POINTER;
  *engine = nullptr;
  try {
    TOvraProcSite* site = GetProcSite();
    if (!site || !site->Engine()) return E_FAIL;
    *engine = site->Engine();
    (*engine)->AddRef();
    return S_OK;
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

// Points the debugger's services at the session this snippet belongs to. Without an environment or
// a running debugger nothing happens, and the result is still S_OK.
HRESULT TOvraSnippetEx::SelectSession() {
  if (Environment()) AttachDebuggerSession(Environment()->Session());
  return S_OK;
}

HRESULT TDebugDocumentContext::GetDocument(IDebugDocument** document) { return snippet_->GetDocument(document); }

// Translates a range of the document into the engine's code contexts. Fails when there is no
// engine or it does not support debugging.
HRESULT TDebugDocumentContext::EnumCodeContexts(IEnumDebugCodeContexts** contexts) {
  if (!contexts) return E_POINTER;
  *contexts = nullptr;
  try {
    TOvraProcSite* site = snippet_->GetProcSite();
    IActiveScript* engine = site ? site->Engine() : nullptr;
    ComPtr<IActiveScriptDebug> debug;
    if (!engine || FAILED(engine->QueryInterface(IActiveScriptDebug::kIID, debug.PutVoid())) || !debug) return E_FAIL;
    const ULONG offset = static_cast<ULONG>(snippet_->GetScriptOffset());
    // The engine counts from the start of the script, the document from the start of the snippet.
    // With an offset of 12, position 30 becomes 18; position 5 lies before the script and becomes
    // 0, where an unsigned subtraction would wrap to a huge number.
    return debug->EnumCodeContextsOfPosition(cookie_, position_ > offset ? position_ - offset : 0, length_, contexts);
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

}  // namespace qv
