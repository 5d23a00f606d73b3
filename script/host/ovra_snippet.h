#pragma once
// A script of the configuration in two objects. The snippet (TOvraSnippet, and its stored
// form TOvraSnippetEx) owns the source text: it reads the language header at the top, knows
// the row the text is stored in, compiles the text into the engine of its language and keeps
// the engine's dispatch object of the compiled item. The procedure (TOvraProcObj, the class
// OvraProcObj) is the COM object over one snippet that event hooks, the script cache and
// engines hold, and whose Invoke runs it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/rtl/exceptions.h"

namespace qv {

class TOvraEnvironment;
class TOvraProcSite;

inline constexpr CLSID CLSID_OvraProcObj = MakeGuid("{F9E6541E-ACF1-11D3-8974-00C04F68D1E8}");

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

// The stored-script snippet: it is one of its environment's live snippets while it lives.
class TOvraSnippetEx : public TOvraSnippet {
public:
  TOvraSnippetEx(TOvraEnvironment* environment, std::string key, std::string key_column, std::string column,
                 std::string table, std::string name, std::string code);
  ~TOvraSnippetEx() override;

  // The debugger's save of the document: writes the code to the snippet's row. S_OK, or
  // E_FAIL after rolling back (the failure is not raised).
  HRESULT NotifyChanged();
};

// The procedure: a COM object over one snippet. Its creator holds one reference (released
// with ReleaseProc).
class TOvraProcObj : public TComObject<IOvraProc> {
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
  // The parent in the debugger's tree (a folder procedure or a component's node procedure).
  void SetParentProc(TOvraProcObj* parent) { parent_ = parent; }

  static void ReleaseProc(TOvraProcObj* proc);
  static TOvraProcObj* AddRefProc(TOvraProcObj* proc);
  static void SetName(TOvraProcObj* proc, const std::string& name);
  // Names the procedure after the event; with the debugger its parent would become the
  // component's node procedure.
  static void InitForComponent(TOvraProcObj* proc, const void* component, const std::string& event_name);
  static bool Compile(TOvraProcObj* proc);
  static bool IsCompiled(TOvraProcObj* proc);
  // Without a script debugger there is nothing to attach: true with a session, else false.
  static bool AttachDebugDocument(TOvraProcObj* proc);

private:
  std::string name_;
  ComPtr<TOvraSnippet> snippet_;
  TOvraProcObj* parent_ = nullptr;
  double date_updated_ = 0;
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
