#pragma once
// A script of the configuration in two objects. The snippet (TOvraSnippet, and its stored
// form TOvraSnippetEx) owns the source text: it reads the language header at the top, knows
// the row the text is stored in, compiles the text into the engine of its language and keeps
// the engine's dispatch object of the compiled item. The procedure (TOvraProcObj, the class
// OvraProcObj) is the COM object over one snippet that event hooks, the script cache and
// engines hold, and whose Invoke runs it.
//
// Unit contract: one unit with the environment (ovra_environment.h) and its script sites
// (ovra_proc_site.h); see the environment's header.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/activescript/active_debug.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/rtl/exceptions.h"

namespace qv {

class TOvraEnvironment;
class TOvraProcSite;

inline constexpr CLSID CLSID_OvraProcObj = MakeGuid("{F9E6541E-ACF1-11D3-8974-00C04F68D1E8}");
// The document class of every script document the debugger is shown.
inline constexpr CLSID CLSID_OvraScriptDocument = MakeGuid("{428D7D45-2CAE-11D1-9CAD-0060081840F3}");

// What the script column editor asks of a stored script's snippet: the engine of its site, and
// that the debug utilities serve the snippet's session.
struct IOvraSnippetInternal : IUnknown {
  static constexpr GUID kIID = MakeGuid("{084003EE-324A-11D4-8993-00C04F68D1E8}");
  using Inherited = IUnknown;

  virtual HRESULT GetEngine(IActiveScript** engine) = 0;
  virtual HRESULT SelectSession() = 0;

protected:
  ~IOvraSnippetInternal() = default;
};

// The procedure's dispatch interface: no members of its own; DISPID 0 as a method runs it.
struct IOvraProc : IDispatch {
  static constexpr GUID kIID = MakeGuid("{F9E65420-ACF1-11D3-8974-00C04F68D1E8}");
  using Inherited = IDispatch;

protected:
  ~IOvraProc() = default;
};

// What the header lines of a script text say.
struct TScriptHeader {
  std::string language;
  bool is_net = false;
  std::vector<std::string> imports;     // "@imports", .NET only
  std::vector<std::string> references;  // "@references", .NET only
  int first_line = 0;                   // line number the engine gives the body's first line
  int script_offset = 0;                // characters before the body
};

// Reads the header of `code`: "@platform", "@language", then for .NET "@imports" and
// "@references", in that order (a line out of order is script text). `language` and
// `is_net` are the defaults when the header does not name them.
TScriptHeader ReadScriptHeader(std::string_view code, const std::string& language, bool is_net);

// The offset just after the `line`-th line break of `text` (CR or CR LF); 0 for line 0, the
// text's length when it has fewer breaks.
std::size_t ScriptLineStart(std::string_view text, std::size_t line);

// The .NET runtime host. This platform has no .NET runtime: every call raises "Unable to load
// CLR" and nothing is kept, so every later call tries (and fails) again.
[[noreturn]] void CreatePropertyScriptCompiler(const std::string& runtime_version, const std::string& build_flavour,
                                               const std::string& domain_name, const std::string& config_file);

class TOvraSnippet : public TComObject<IUnknown> {
public:
  TOvraSnippet(TOvraEnvironment* environment, std::string key, std::string key_column, std::string column,
               std::string table, std::string name, std::string code);
  ~TOvraSnippet() override;

  // Compiles the body into the site's engine; false when it does not compile, while the
  // snippet runs, or for an empty body. A failing AddNamedItem raises.
  bool Compile();
  bool GetCompiled() const;
  // Forgets the compiled state: the dispatch is released and the site forgets the item.
  void NotCompiled();
  // Takes a new text: an identical text changes nothing; any other difference (letter case
  // too) is stored, its header read and the snippet marked not compiled.
  virtual void SetCode(const std::string& code);
  const std::string& GetCode() const { return code_; }
  // Reads the header again (the language defaults come from the session's system component).
  void RecalcLanguage();

  // The site of the snippet's language, cached; raises E_FAIL for a .NET snippet.
  TOvraProcSite* GetProcSite();

  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name);
  const std::string& GetItemName() const { return item_name_; }
  const std::string& GetLanguage() const { return language_; }
  bool GetIsNetScripting() const { return is_net_; }
  const std::vector<std::string>& Imports() const { return imports_; }
  const std::vector<std::string>& References() const { return references_; }
  const std::string& CompileErrorText() const { return compile_error_text_; }
  const std::string& GetScriptCode() const { return script_code_; }
  int GetScriptOffset() const { return script_offset_; }
  int GetFirstLine() const { return first_line_; }
  const std::string& GetTable() const { return table_; }
  const std::string& GetColumn() const { return column_; }
  const std::string& GetKey() const { return key_; }
  const std::string& GetKeyColumn() const { return key_column_; }
  const std::string& GetSubProject() const { return sub_project_; }
  void SetSubProject(const std::string& path) { sub_project_ = path; }
  // True through a middle tier, or for a text that is not stored anywhere.
  bool GetReadOnly() const { return read_only_ || key_.empty(); }
  bool IsTransient() const { return key_.empty(); }
  std::uint32_t GetContext() const { return cookie_; }
  IDispatch* GetDispatch() const { return script_dispatch_.Get(); }
  class TOvraProcObj* GetActiveProc() const {
    return active_proc_;
  }
  void SetActiveProc(TOvraProcObj* proc) { active_proc_ = proc; }
  int RunningCount() const { return running_count_.load(); }

  // A run begins and ends: the snippet's and its site's running counts.
  void EnterRunning(TOvraProcSite*& site);
  void ExitRunning(TOvraProcSite* site);

  TOvraEnvironment* Environment() const { return environment_; }
  // The environment is going: the snippet stays, unattached.
  void DetachEnvironment() {
    ForgetSite();
    environment_ = nullptr;
  }
  // Its site was shut down: the next compile goes to the language's next site.
  void ForgetSite();

protected:
  // Takes `code` as the text without comparing or compiling (the debugger's edits).
  void TakeCodeText(std::string code) { code_ = std::move(code); }

private:
  // The compiled dispatch leaves the session's "Globals" and is released.
  void ReleaseScriptDispatch();

  TOvraEnvironment* environment_;
  std::atomic<int> running_count_{0};
  ComPtr<TOvraProcSite> site_;
  TOvraProcObj* active_proc_ = nullptr;
  std::string name_;
  std::string item_name_;
  std::string language_;
  bool is_net_ = false;
  std::vector<std::string> imports_;
  std::vector<std::string> references_;
  std::string compile_error_text_;
  int script_offset_ = 0;
  std::string script_code_;
  int first_line_ = 0;
  bool read_only_ = false;
  std::string code_;
  std::string table_;
  std::string column_;
  std::string key_;
  std::string key_column_;
  std::uint32_t cookie_;
  std::string sub_project_;
  ComPtr<IDispatch> script_dispatch_;
};

// The stored-script snippet: it is one of its environment's live snippets while it lives, and a
// complete debug document: the debugger reads, colours and edits its text, knows it by name,
// file and "ovra://" address, and saves it back to its row. Positions count characters of the
// whole text (header included) from 0; a line break is CR or CR LF.
class TOvraSnippetEx : public TOvraSnippet,
                       public IConnectionPointContainer,
                       public IDebugDocumentTextExternalAuthor,
                       public IDebugDocumentTextAuthor,
                       public IDebugDocumentProvider,
                       public IOvraSnippetInternal {
public:
  TOvraSnippetEx(TOvraEnvironment* environment, std::string key, std::string key_column, std::string column,
                 std::string table, std::string name, std::string code);
  ~TOvraSnippetEx() override;

  HRESULT QueryInterface(REFIID iid, void** object) override { return TOvraSnippet::QueryInterface(iid, object); }
  ULONG AddRef() override { return TOvraSnippet::AddRef(); }
  ULONG Release() override { return TOvraSnippet::Release(); }
  using TOvraSnippet::GetName;

  // The new text; the text-event sinks hear that all of it was replaced.
  void SetCode(const std::string& code) override;
  // The temporary source file (written once, when the snippet has a name) and its names.
  const std::string& PathName() const { return path_name_; }
  const std::string& FileName() const { return file_name_; }
  // Writes the temporary source file when it was not written; false without a name.
  bool WriteSourceFile();

  // --- IConnectionPointContainer: the text events
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** enumerator) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;
  // --- IDebugDocumentInfo, IDebugDocumentProvider
  HRESULT GetName(DOCUMENTNAMETYPE type, BSTR* name) override;
  HRESULT GetDocumentClassId(CLSID* clsid) override;
  HRESULT GetDocument(IDebugDocument** document) override;
  // --- IDebugDocumentText
  HRESULT GetDocumentAttributes(TEXT_DOC_ATTR* attributes) override;
  HRESULT GetSize(ULONG* lines, ULONG* characters) override;
  HRESULT GetPositionOfLine(ULONG line, ULONG* position) override;
  HRESULT GetLineOfPosition(ULONG position, ULONG* line, ULONG* offset_in_line) override;
  HRESULT GetText(ULONG position, char* text, SOURCE_TEXT_ATTR* attributes, ULONG* count, ULONG max) override;
  HRESULT GetPositionOfContext(IDebugDocumentContext* context, ULONG* position, ULONG* count) override;
  HRESULT GetContextOfPosition(ULONG position, ULONG count, IDebugDocumentContext** context) override;
  // --- IDebugDocumentTextAuthor: each edit recompiles (errors ignored) and tells the sinks.
  HRESULT InsertText(ULONG position, ULONG count, const char* text) override;
  HRESULT RemoveText(ULONG position, ULONG count) override;
  HRESULT ReplaceText(ULONG position, ULONG count, const char* text) override;
  // --- IDebugDocumentTextExternalAuthor
  HRESULT GetPathName(BSTR* long_name, bool* is_original_file) override;
  HRESULT GetFileName(BSTR* short_name) override;
  // The debugger's save of the document: writes the code to the snippet's row. S_OK, or
  // E_FAIL after rolling back and telling the debugger's output (the failure is not raised).
  HRESULT NotifyChanged() override;
  // --- IOvraSnippetInternal
  HRESULT GetEngine(IActiveScript** engine) override;
  HRESULT SelectSession() override;

protected:
  HRESULT QueryOtherInterface(REFIID iid, void** object) override;

private:
  class TTextEventsPoint;
  // Calls `call` for every connected text-event sink; their failures are ignored.
  void ForEachTextSink(const std::function<void(IDebugDocumentTextEvents&)>& call);
  // After an edit: not compiled, header read again, compiled (errors ignored).
  void Recompile();

  std::unique_ptr<TTextEventsPoint> text_events_;
  std::string path_name_;
  std::string file_name_;
};

// The private face of a document context.
struct IOvraDocumentContext : IUnknown {
  static constexpr GUID kIID = MakeGuid("{400CEAAE-B3D2-11D3-8976-00C04F68D1E8}");
  using Inherited = IUnknown;

  virtual ULONG Length() = 0;
  virtual ULONG Position() = 0;
  virtual DWORD Cookie() = 0;
  virtual TOvraSnippetEx* Snippet() = 0;

protected:
  ~IOvraDocumentContext() = default;
};

// A range of a script document: its position in the whole text and its length.
class TDebugDocumentContext : public TComObject<IOvraDocumentContext, IDebugDocumentContext> {
public:
  TDebugDocumentContext(TOvraSnippetEx* snippet, ULONG position, ULONG length, DWORD cookie)
      : snippet_(snippet), position_(position), length_(length), cookie_(cookie) {}

  ULONG Length() override { return length_; }
  ULONG Position() override { return position_; }
  DWORD Cookie() override { return cookie_; }
  TOvraSnippetEx* Snippet() override { return snippet_.Get(); }
  HRESULT GetDocument(IDebugDocument** document) override;
  // The engine's code contexts of the range (positions of the script body).
  HRESULT EnumCodeContexts(IEnumDebugCodeContexts** contexts) override;

private:
  ComPtr<TOvraSnippetEx> snippet_;
  ULONG position_;
  ULONG length_;
  DWORD cookie_;
};

// The procedure: a COM object over one snippet. Its creator holds one reference (released
// with ReleaseProc).
class TOvraProcObj : public TComObject<IOvraProc> {
  class TDocumentLink;

public:
  TOvraProcObj(TOvraSnippet* snippet, TOvraEnvironment* environment);
  ~TOvraProcObj() override;

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  // DISPID 0 as a method runs the snippet with the caller's arguments.
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

  TOvraSnippet* Snippet() const { return snippet_.Get(); }
  TOvraEnvironment* Environment() const;
  const std::string& Name() const { return name_; }
  double DateUpdated() const { return date_updated_; }
  void SetDateUpdated(double value) { date_updated_ = value; }
  TOvraProcObj* ParentProc() const { return parent_; }
  // The parent in the debugger's tree (a folder procedure or a component's node procedure). A
  // procedure with a node leaves its old place and is attached under the new parent.
  void SetParentProc(TOvraProcObj* parent);
  // Its node in the debugger's tree; null until attached.
  IDebugApplicationNode* DebugNode() const { return debug_node_.Get(); }

  static void ReleaseProc(TOvraProcObj* proc);
  static TOvraProcObj* AddRefProc(TOvraProcObj* proc);
  static void SetName(TOvraProcObj* proc, const std::string& name);
  // Names the procedure after the event; with the debugger its parent would become the
  // component's node procedure.
  static void InitForComponent(TOvraProcObj* proc, const void* component, const std::string& event_name);
  static bool Compile(TOvraProcObj* proc);
  static bool IsCompiled(TOvraProcObj* proc);
  // Gives the procedure its node in the debugger's tree, under its parent (else under the
  // session's node, which hangs under the application's root). Starts the debugger when it was
  // not tried. False only without a session; failures of the debugger are swallowed.
  static bool AttachDebugDocument(TOvraProcObj* proc);

private:
  // The node leaves the tree and is closed.
  void CloseDebugNode();

  std::string name_;
  ComPtr<TOvraSnippet> snippet_;
  TOvraProcObj* parent_ = nullptr;
  double date_updated_ = 0;
  ComPtr<IDebugApplicationNode> debug_node_;
  ComPtr<TDocumentLink> document_link_;
};

// A new stored-form snippet with these values and a procedure over it (one reference, the
// caller's).
TOvraProcObj* NewOvraProc(TOvraEnvironment* environment, const std::string& code, const std::string& name,
                          const std::string& key, const std::string& key_column, const std::string& column,
                          const std::string& table);
TOvraProcObj* NewOvraProcForSnippet(TOvraSnippet* snippet);
// A procedure its holder releases (ReleaseProc) when done with it.
struct TOvraProcRelease {
  void operator()(TOvraProcObj* proc) const { TOvraProcObj::ReleaseProc(proc); }
};
using TOwnedOvraProc = std::unique_ptr<TOvraProcObj, TOvraProcRelease>;

// Maps a failing script result: a syntax error takes the site's error; a script run-time error
// code (0x800A....) gets its message text. Anything else stays.
void CheckScriptResult(HRESULT& result, TOvraSnippet* snippet, EXCEPINFO* excep_info);

// The call that releases the automation layer's deferred objects after every procedure run
// (installed by the automation layer; none: nothing to release). Returns the one before.
using TDeferredReleaseHook = std::function<void()>;
TDeferredReleaseHook SetDeferredReleaseHook(TDeferredReleaseHook hook);
void ReleaseDeferredAutoObjects();

}  // namespace qv
