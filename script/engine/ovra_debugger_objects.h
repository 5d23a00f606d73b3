#pragma once
// The objects a script debugger receives from the engine: stack frames over the engine's call
// stack, the "Automatic Symbols" view of a script's variables, watch expressions evaluated
// through the debug application and their results as debug properties, code contexts of
// source lines with breakpoints, and the error object handed to the host. They stay inside
// the process; none is ever published for other processes.
//
// Every object that refers to a script holds a counted reference on it, so a debugger that
// keeps a frame, a code context or an error after the script was released still finds the
// script's parse tree and variables. Members that need the engine's debugging site answer
// E_FAIL once the script has no engine or the engine has no such site. None of them raises.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/activescript/active_debug.h"
#include "platform/com/com_object.h"
#include "script/engine/ovra_script.h"
#include "script/engine/ovra_stack.h"

namespace qv {

class TOvraDebugServices;

// The counted script object behind an evaluator; nil when `script` is not a script object.
ComPtr<TOvraScript> OvraScriptRef(TOvra* script) noexcept;
// The debugging services of the script's engine; nil without an engine or a debugging site.
TOvraDebugServices* OvraDebugServicesOf(const TOvra* script) noexcept;

// The engine's own view of a debug property's value.
struct IPrivateDebugProperty : IUnknown {
  static constexpr GUID kIID = MakeGuid("{AAA9489F-19EE-11D4-898B-00C04F68D1E8}");
  using Inherited = IUnknown;

  virtual HRESULT GetValue(Variant* value) = 0;

protected:
  ~IPrivateDebugProperty() = default;
};

// One frame of the engine's call stack as the debugger sees it.
class TOvraStackFrame : public TComObject<IDebugExpressionContext, IDebugStackFrame> {
public:
  explicit TOvraStackFrame(TOvraStackEntryRef entry);

  // IDebugExpressionContext.
  HRESULT ParseLanguageText(const BSTR& text, UINT radix, const BSTR& delimiter, DWORD flags,
                            IDebugExpression** expression) override;
  HRESULT GetLanguageInfo(BSTR* language, GUID* language_id) override;

  // IDebugStackFrame.
  HRESULT GetCodeContext(IDebugCodeContext** context) override;
  HRESULT GetDescriptionString(bool long_string, BSTR* description) override;
  HRESULT GetLanguageString(bool long_string, BSTR* language) override;
  HRESULT GetThread(IDebugApplicationThread** thread) override;
  HRESULT GetDebugProperty(IDebugProperty** property) override;

  const TOvraStackEntryRef& Entry() const noexcept { return entry_; }

private:
  TOvraStackEntryRef entry_;
  ComPtr<TOvraScript> script_;
};

// The frames of the engine's stack, newest first, read afresh at every call.
class TEnumDebugStackFrames : public TComObject<IEnumDebugStackFrames> {
public:
  explicit TEnumDebugStackFrames(ComPtr<TOvraScript> script) : script_(std::move(script)) {}

  HRESULT Next(ULONG count, DebugStackFrameDescriptor* frames, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumDebugStackFrames** enumerator) override;

private:
  ComPtr<TOvraScript> script_;
  std::size_t position_ = 0;
};

// The engine offers no expression contexts of its own beyond its frames: this enumerates none.
class TEnumDebugExpressionContexts : public TComObject<IEnumDebugExpressionContexts> {
public:
  explicit TEnumDebugExpressionContexts(ComPtr<TOvraScript> script) : script_(std::move(script)) {}

  HRESULT Next(ULONG count, IDebugExpressionContext** contexts, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumDebugExpressionContexts** enumerator) override;

private:
  ComPtr<TOvraScript> script_;
};

// "Automatic Symbols": the script's local variables, every scope level.
class TVariablesProperty : public TComObject<IDebugProperty> {
public:
  TVariablesProperty(ComPtr<TOvraScript> script, std::string name);

  HRESULT GetPropertyInfo(DWORD fields, UINT radix, DebugPropertyInfo* info) override;
  HRESULT GetExtendedInfo(ULONG count, const GUID* info_ids, Variant* results) override;
  HRESULT SetValueAsString(const BSTR& value, UINT radix) override;
  HRESULT EnumMembers(DWORD fields, UINT radix, REFIID iid, IEnumDebugPropertyInfo** members) override;
  HRESULT GetParent(IDebugProperty** parent) override;

private:
  ComPtr<TOvraScript> script_;
  std::string name_;
};

class TEnumVariables : public TComObject<IEnumDebugPropertyInfo> {
public:
  explicit TEnumVariables(ComPtr<TOvraScript> script) : script_(std::move(script)) {}

  HRESULT Next(ULONG count, DebugPropertyInfo* info, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumDebugPropertyInfo** enumerator) override;
  HRESULT GetCount(ULONG* count) override;

private:
  ComPtr<TOvraScript> script_;
  std::size_t position_ = 0;
};

// A watch expression: started through the debug application, which runs Execute on the
// script's thread and then reports completion.
class TDebugExpression : public TComObject<IDebugAsyncOperationCallBack, IDebugSyncOperation, IDebugExpression> {
public:
  TDebugExpression(ComPtr<TOvraScript> script, std::string text, std::string delimiter, UINT radix, DWORD flags);

  // IDebugExpression.
  HRESULT Start(IDebugExpressionCallBack* callback) override;
  HRESULT Abort() override;
  HRESULT QueryIsComplete() override;
  HRESULT GetResultAsString(HRESULT* result, BSTR* text) override;
  HRESULT GetResultAsDebugProperty(HRESULT* result, IDebugProperty** property) override;

  // IDebugSyncOperation.
  HRESULT GetTargetThread(IDebugApplicationThread** thread) override;
  HRESULT Execute(IUnknown** result) override;
  HRESULT InProgressAbort() override;

  // IDebugAsyncOperationCallBack.
  HRESULT onComplete() override;

private:
  void Evaluate();

  ComPtr<TOvraScript> script_;
  std::string text_;
  std::string delimiter_;
  DWORD flags_;
  std::string result_text_;
  Variant result_value_;
  ComPtr<IDebugExpressionCallBack> callback_;
  ComPtr<IDebugProperty> result_property_;
  HRESULT result_code_ = S_OK;
};

// A value shown by the debugger (the result of a watch). Values have no members here.
class TPropertyBrowser : public TComObject<IDebugExtendedProperty, IPrivateDebugProperty> {
public:
  TPropertyBrowser(Variant value, std::string name, ComPtr<IDebugApplicationThread> thread,
                   ComPtr<IDebugFormatter> formatter, ComPtr<IDebugSetValueCallback> set_value,
                   ComPtr<IDebugProperty> parent);

  // IDebugProperty.
  HRESULT GetPropertyInfo(DWORD fields, UINT radix, DebugPropertyInfo* info) override;
  HRESULT GetExtendedInfo(ULONG count, const GUID* info_ids, Variant* results) override;
  HRESULT SetValueAsString(const BSTR& value, UINT radix) override;
  HRESULT EnumMembers(DWORD fields, UINT radix, REFIID iid, IEnumDebugPropertyInfo** members) override;
  HRESULT GetParent(IDebugProperty** parent) override;

  // IDebugExtendedProperty.
  HRESULT GetExtendedPropertyInfo(DWORD fields, UINT radix, ExtendedDebugPropertyInfo* info) override;
  HRESULT EnumExtendedMembers(DWORD fields, UINT radix, IEnumDebugExtendedPropertyInfo** members) override;

  // IPrivateDebugProperty.
  HRESULT GetValue(Variant* value) override;

  const std::string& Name() const noexcept { return name_; }

private:
  Variant value_;
  std::string name_;
  ComPtr<IDebugApplicationThread> thread_;
  ComPtr<IDebugFormatter> formatter_;
  ComPtr<IDebugSetValueCallback> set_value_;
  ComPtr<IDebugProperty> parent_;
};

// The members of a browsed value: the list stays empty.
template <class Interface, class Info>
class TBrowserEnum : public TComObject<Interface> {
public:
  TBrowserEnum(ComPtr<TPropertyBrowser> browser, Variant value, DWORD flags, UINT radix, GUID iid)
      : browser_(std::move(browser)), value_(std::move(value)), flags_(flags), radix_(radix), iid_(iid) {}

  HRESULT Next(ULONG count, Info* /*info*/, ULONG* fetched) override {
    if (fetched != nullptr) *fetched = 0;
    if (count != 1) return E_FAIL;
    return S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    position_ += count;
    return position_ >= entries_.size() ? S_FALSE : S_OK;
  }
  HRESULT Reset() override {
    position_ = 0;
    return entries_.empty() ? S_FALSE : S_OK;
  }
  HRESULT Clone(Interface** enumerator) override {
    if (enumerator == nullptr) return E_POINTER;
    *enumerator = MakeComObject<TBrowserEnum>(browser_, value_, flags_, radix_, iid_).Detach();
    return S_OK;
  }
  HRESULT GetCount(ULONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<ULONG>(entries_.size());
    return S_OK;
  }

private:
  ComPtr<TPropertyBrowser> browser_;
  Variant value_;
  DWORD flags_;
  UINT radix_;
  GUID iid_;
  std::vector<Info> entries_;
  std::size_t position_ = 0;
};

using TPropertyBrowserEnum = TBrowserEnum<IEnumDebugPropertyInfo, DebugPropertyInfo>;
using TExtendedPropertyBrowserEnum = TBrowserEnum<IEnumDebugExtendedPropertyInfo, ExtendedDebugPropertyInfo>;

// The code contexts of the line that holds a character offset of a script's text.
class TEnumDebugCodeContexts : public TComObject<IEnumDebugCodeContexts> {
public:
  TEnumDebugCodeContexts(ComPtr<TOvraScript> script, ULONG character_offset, ULONG character_count);

  HRESULT Next(ULONG count, IDebugCodeContext** contexts, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumDebugCodeContexts** enumerator) override;

  std::size_t LineCount() const noexcept { return lines_->size(); }

private:
  TEnumDebugCodeContexts(ComPtr<TOvraScript> script, std::shared_ptr<const std::vector<TNodeList>> lines,
                         std::size_t position);

  ComPtr<TOvraScript> script_;
  ULONG character_offset_ = 0;
  ULONG character_count_ = 0;
  // Shared with clones: the lists never change after the enumerator was made.
  std::shared_ptr<const std::vector<TNodeList>> lines_;
  std::size_t position_ = 0;
};

// A set of code positions (the nodes of one line, or a frame's current node) over a range of
// the script's text; a breakpoint set on it marks every node.
class TDebugCodeContext : public TComObject<IDebugCodeContext> {
public:
  TDebugCodeContext(ComPtr<TOvraScript> script, std::vector<TNode*> nodes, std::int32_t start, std::int32_t length);

  HRESULT GetDocumentContext(IDebugDocumentContext** context) override;
  HRESULT SetBreakPoint(BREAKPOINT_STATE state) override;

  const std::vector<TNode*>& Nodes() const noexcept { return nodes_; }
  std::int32_t Start() const noexcept { return start_; }
  std::int32_t Length() const noexcept { return length_; }

private:
  ComPtr<TOvraScript> script_;
  std::vector<TNode*> nodes_;  // owned by the script's parse tree
  std::int32_t start_;
  std::int32_t length_;
};

// The error a compile or run-time error of a script is reported with.
class TOvraError : public TComObject<IActiveScriptErrorDebug> {
public:
  TOvraError(ComPtr<TOvraScript> script, TOvraErrorInfo info, DWORD source_context, ULONG line,
             std::int32_t character_position, std::int32_t length);

  // IActiveScriptError.
  HRESULT GetExceptionInfo(EXCEPINFO* info) override;
  HRESULT GetSourcePosition(DWORD* source_context, ULONG* line, std::int32_t* character_position) override;
  HRESULT GetSourceLineText(BSTR* line) override;

  // IActiveScriptErrorDebug.
  HRESULT GetDocumentContext(IDebugDocumentContext** context) override;
  HRESULT GetStackFrame(IDebugStackFrame** frame) override;

  std::int32_t Length() const noexcept { return length_; }

private:
  ComPtr<TOvraScript> script_;
  TOvraErrorInfo info_;
  DWORD source_context_;
  ULONG line_;
  std::int32_t character_position_;
  std::int32_t length_;
};

}  // namespace qv
