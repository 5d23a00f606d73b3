#pragma once
// TOvraScript: one compiled Ovra script of an engine, as the engine and its hosts see it: the
// source text, its parse tree, its local variables and the evaluator state (it is a TOvra),
// reached as an automation object. Invoking its default member runs the script with
// arguments (@1..@n, Params and ArgCount); the other members read and write its variables
// (IOvraInternal). It is also the evaluator's host: names that are not its locals go to its
// engine's globals, named items and host globals.

#include <cstdint>
#include <span>
#include <string>

#include "platform/activescript/active_debug.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_host.h"
#include "script/engine/ovra_syntax.h"

namespace qv {

// The script object's dual interface: its members are reached through IDispatch.
struct IOvraInternal : IDispatch {
  static constexpr GUID kIID = IID_IOvraInternal;
  using Inherited = IDispatch;

protected:
  ~IOvraInternal() = default;
};

// Dispatch ids of IOvraInternal.
constexpr DISPID OVRA_DISPID_LOAD = 0x1;
constexpr DISPID OVRA_DISPID_RESULT = 0x107;
constexpr DISPID OVRA_DISPID_VARIABLE = 0x10D;
constexpr DISPID OVRA_DISPID_GLOBAL = 0x10E;
constexpr DISPID OVRA_DISPID_SYM = 0x10F;
constexpr DISPID OVRA_DISPID_NEW_GLOBAL = 0x110;
constexpr DISPID OVRA_DISPID_NEW_VARIABLE = 0x111;
constexpr DISPID OVRA_DISPID_DELETE_GLOBAL = 0x112;
constexpr DISPID OVRA_DISPID_DELETE_VARIABLE = 0x113;
constexpr DISPID OVRA_DISPID_VARIABLE_EXISTS = 0x13A;
constexpr DISPID OVRA_DISPID_GLOBAL_EXISTS = 0x13B;

// Exception codes of a failed run, as Invoke reports them in EXCEPINFO.scode.
constexpr SCODE OVRA_SCODE_CANCEL = static_cast<SCODE>(0x80000000u);
constexpr SCODE OVRA_SCODE_EVALUATE = static_cast<SCODE>(0x80000001u);
constexpr SCODE OVRA_SCODE_RAISE = static_cast<SCODE>(0x80000002u);

// For debuggers it is also a document (without a name) and passes value texts and value
// changes to its engine's debugging services (ovra_debug_services.cpp).
class TOvraScript : public TComObject<IOvraInternal, IDebugDocumentInfo, IDebugFormatter, IDebugSetValueCallback>,
                    public TOvra,
                    public IOvraHost {
public:
  // A script of `engine` over `source`. Re-seeds the module's pseudo-random generator. When
  // the engine goes first, the script refuses to run ("The script's engine has been closed.").
  TOvraScript(TOvraEngineCore& engine, std::string source);
  ~TOvraScript() override;

  // The named item the script belongs to; its frames are named by it ("Ovra" when empty).
  std::string ItemName;
  // The name of the next run's frame; empty: the item name.
  std::string RunFrameName;
  // The host's source context value of the text.
  std::intptr_t SourceContextCookie = 0;
  // The debug application's thread the script last ran on (nil without a debug application).
  ComPtr<IDebugApplicationThread> DebugThread;

  const std::string& Source() const noexcept { return source_; }
  TNode* Root() const noexcept { return parse_.Root; }

  // Parses the source into the tree (line numbers counted from `start_line`). On failure
  // with `report`: ErrorInfo gets "Script Compile" and SyntaxErrorText, and OnScriptError
  // hears of it. True when the text compiled.
  bool Compile(std::int32_t start_line, const std::string& item_name, bool report);
  // "Syntax error at line L, col C. Last token is: T" of the last failed compile.
  std::string SyntaxErrorText() const;

  // Runs the script with `arguments` (omitted trailing ones as missing values) and answers
  // its Result. Engine exceptions leave it as they are.
  Variant Execute(std::span<const Variant> arguments);

  // Evaluates `text` in the running frame: as "Result := text" first, then (with
  // `allow_fallbacks` and unless `as_statement`) as a statement and as a begin...end block.
  // `value` is the evaluation's Result in and out; `text_out` its text, or the error's
  // message when the result is false. The script's own tree is kept.
  bool EvaluateExpression(const std::string& text, bool as_statement, bool allow_fallbacks, Variant& value,
                          std::string& text_out);
  // Whether `text` compiles as an expression, a statement or a begin...end block.
  bool CompilesAsExpression(const std::string& text, bool as_statement);

  // IDispatch.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

  // IDebugDocumentInfo: no name, no class.
  HRESULT GetName(DOCUMENTNAMETYPE type, BSTR* name) override;
  HRESULT GetDocumentClassId(CLSID* clsid) override;
  // IDebugFormatter and IDebugSetValueCallback: the engine's answers.
  HRESULT GetStringForVariant(const Variant* value, ULONG radix, BSTR* text) override;
  HRESULT GetVariantForString(const BSTR& text, Variant* value) override;
  HRESULT GetStringForVarType(VARTYPE vt, const TYPEDESC* type, BSTR* text) override;
  HRESULT SetValue(Variant* object, DISPID id, ULONG index_count, Variant* indices, const BSTR& value, UINT radix,
                   BSTR* error) override;

  // IOvraHost: the engine's globals, named items, host globals and constants.
  TSymbolTable* Globals() override;
  std::span<const TOvraNamedItem> NamedItems() override;
  IQvOvraGlobals* HostGlobals() override;
  bool Optimized() override;
  bool FindConstant(std::string_view name, Variant& value) override;
  IDispatch* ScriptDispatch() override;
  TOvra* ScriptOwner() override { return this; }

private:
  // The argument variables a run makes: @1.., Params and ArgCount.
  enum TArgumentNames : std::uint8_t { aaNumbered = 1, aaParams = 2, aaArgCount = 4, aaAll = 7 };
  // The argument variables the tree names (every one when it may reach variables by a text).
  std::uint8_t ArgumentNamesRead();

  HRESULT InvokeRun(DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info);
  HRESULT InvokeSymbol(TSymbol* symbol, WORD flags, DISPPARAMS* params, Variant* result);
  HRESULT InvokeInternal(DISPID id, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info);
  // Compiles `text` into a parse of its own (the script's tree untouched).
  bool TryCompile(const std::string& text, TOvraParse& parse);
  // Resolves "enum." references through the engine's type libraries.
  TEnumerationResolver EnumerationResolver();

  std::string source_;
  TOvraParse parse_;
  // ArgumentNamesRead of the tree at argument_names_parse_.
  const TNode* argument_names_parse_ = nullptr;
  std::uint8_t argument_names_ = 0;
};

}  // namespace qv
