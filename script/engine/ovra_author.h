#pragma once
// TOvraAuthor: the engine that script editors create to colour Ovra text, to offer member
// lists and parameter tips while the user types, and to keep the script nodes of a document.
// It is a full engine with IActiveScriptAuthor and a root node; TOvraOptAuthor is its
// optimised form.
//
// Completion evaluates the text being typed. It does so with property gets only and without
// statement fallbacks, so that typing a call of a method runs nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/activescript/active_script.h"
#include "script/engine/ovra_engine_object.h"
#include "script/engine/script_nodes.h"

namespace qv {

// Marks an Ovra authoring engine (no members of its own).
using IOvraAuthor = ovra_typelib::IOvraAuthor;

// What the text before the caret asks for.
struct TCompletionContext {
  // SCRIPT_CMPL_MEMBERLIST for a ".", SCRIPT_CMPL_PARAMTIP for a "(", else 0.
  DWORD Trigger = 0;
  // The text whose value the list is about.
  std::string Expression;
  // For a "(": the name before it and where that name starts (0-based).
  std::string FunctionName;
  ULONG FunctionAnchor = 0;
  // For a "(": the commas after it (0 for the first parameter).
  std::int32_t CurrentParameter = 0;
  // For a "(": its distance to the caret; for a ".": the position just after it.
  ULONG ListAnchor = 0;
};

// Scans backwards from `caret` for the trigger of a member list or a parameter tip among the
// `requested` list types, and for the expression before it.
TCompletionContext ScanCompletionContext(std::string_view code, std::size_t caret, DWORD requested);

// The declared type of `expression` in `code` before `caret`: the text after the last
// "expression : Type" or "expression := value" there, scanned as if a "." followed it. A dotted
// part of that text that `evaluates` refuses is resolved the same way first. Nothing when no
// declaration or assignment is found.
std::optional<std::string> FindDeclaredType(std::string_view code, std::size_t caret, const std::string& expression,
                                            const std::function<bool(const std::string&)>& evaluates);

class TOvraAuthor : public TOvraEngineObject, public IActiveScriptAuthor, public IOvraAuthor {
public:
  TOvraAuthor();
  ~TOvraAuthor() override;

  // The engine's IUnknown.
  HRESULT QueryInterface(REFIID iid, void** object) override { return TOvraEngineObject::QueryInterface(iid, object); }
  ULONG AddRef() override { return TOvraEngineObject::AddRef(); }
  ULONG Release() override { return TOvraEngineObject::Release(); }

  using TOvraEngineObject::AddNamedItem;
  using TOvraEngineObject::AddScriptlet;
  using TOvraEngineObject::ParseScriptText;

  // IActiveScriptAuthor.
  HRESULT AddNamedItem(const BSTR& name, DWORD flags, IDispatch* object) override;
  HRESULT AddScriptlet(const BSTR& default_name, const BSTR& code, const BSTR& item_name, const BSTR& sub_item_name,
                       const BSTR& event_name, const BSTR& delimiter, DWORD cookie, DWORD flags) override;
  HRESULT ParseScriptText(const BSTR& code, const BSTR& item_name, const BSTR& delimiter, DWORD cookie,
                          DWORD flags) override;
  HRESULT GetScriptTextAttributes(const BSTR& code, ULONG length, const BSTR& delimiter, DWORD flags,
                                  SOURCE_TEXT_ATTR* attributes) override;
  HRESULT GetScriptletTextAttributes(const BSTR& code, ULONG length, const BSTR& delimiter, DWORD flags,
                                     SOURCE_TEXT_ATTR* attributes) override;
  HRESULT GetRoot(IScriptNode** root) override;
  HRESULT GetLanguageFlags(DWORD* flags) override;
  HRESULT GetEventHandler(IDispatch* object, const BSTR& item_name, const BSTR& sub_item_name, const BSTR& event_name,
                          IScriptEntry** entry) override;
  HRESULT RemoveNamedItem(const BSTR& name) override;
  HRESULT AddTypeLib(REFGUID libid, DWORD major, DWORD minor, DWORD flags) override;
  HRESULT RemoveTypeLib(REFGUID libid, DWORD major, DWORD minor) override;
  HRESULT GetChars(DWORD request, BSTR* chars) override;
  HRESULT GetInfoFromContext(const BSTR& code, ULONG length, ULONG caret, DWORD requested, DWORD* provided,
                             ULONG* list_anchor, ULONG* function_anchor, DISPID* member_id,
                             std::int32_t* current_parameter, IUnknown** object) override;
  HRESULT IsCommitChar(char32_t ch, std::int32_t* commit) override;

protected:
  explicit TOvraAuthor(bool optimized);

  HRESULT QueryOtherInterface(REFIID iid, void** object) override;
  void ItemMade(TItem& item) override;

private:
  struct TCompletion;

  // Evaluates `text` for completion in a script of its own: property gets only, no statement
  // fallbacks, errors not reported. False when it does not evaluate.
  bool EvaluateForCompletion(const std::string& text, Variant& value);

  ComPtr<TScriptScriptlet> root_;
};

class TOvraOptAuthor : public TOvraAuthor {
public:
  TOvraOptAuthor() : TOvraAuthor(true) {}
};

}  // namespace qv
