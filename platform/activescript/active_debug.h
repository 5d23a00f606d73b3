#pragma once
// The Active Debugging interfaces: the process debug manager and debug application, the
// application's threads, nodes and documents, stack frames, code and document contexts,
// expressions and their evaluation, debug properties, and what an engine and its site add for
// debugging. Declarations only, members in their documented slot orders; texts are UTF-8.

#include <cstdint>

#include "platform/activescript/active_script.h"
#include "platform/com/connection_point.h"

namespace qv {

struct IApplicationDebugger;
struct IDebugApplication;
struct IDebugApplicationNode;
struct IDebugApplicationThread;
struct IDebugAsyncOperation;
struct IDebugCodeContext;
struct IDebugDocument;
struct IDebugDocumentContext;
struct IDebugDocumentHelper;
struct IDebugDocumentText;
struct IDebugExpression;
struct IDebugExpressionCallBack;
struct IDebugExpressionContext;
struct IDebugExtendedProperty;
struct IDebugProperty;
struct IDebugStackFrame;
struct IDebugStackFrameSniffer;
struct IDebugSyncOperation;
struct IDebugThreadCall;
struct IEnumDebugApplicationNodes;
struct IEnumDebugCodeContexts;
struct IEnumDebugExpressionContexts;
struct IEnumDebugExtendedPropertyInfo;
struct IEnumDebugPropertyInfo;
struct IEnumDebugStackFrames;
struct IEnumRemoteDebugApplicationThreads;
struct IProvideExpressionContexts;
struct IRemoteDebugApplication;
struct IRemoteDebugApplicationThread;

enum BREAKPOINT_STATE : std::uint32_t { BREAKPOINT_DELETED = 0, BREAKPOINT_DISABLED = 1, BREAKPOINT_ENABLED = 2 };

enum DOCUMENTNAMETYPE : std::uint32_t {
  DOCUMENTNAMETYPE_APPNODE = 0,
  DOCUMENTNAMETYPE_TITLE = 1,
  DOCUMENTNAMETYPE_FILE_TAIL = 2,
  DOCUMENTNAMETYPE_URL = 3,
  DOCUMENTNAMETYPE_UNIQUE_TITLE = 4
};

enum BREAKREASON : std::uint32_t {
  BREAKREASON_STEP = 0,
  BREAKREASON_BREAKPOINT = 1,
  BREAKREASON_DEBUGGER_BLOCK = 2,
  BREAKREASON_HOST_INITIATED = 3,
  BREAKREASON_LANGUAGE_INITIATED = 4,
  BREAKREASON_DEBUGGER_HALT = 5,
  BREAKREASON_ERROR = 6,
  BREAKREASON_JIT = 7
};

enum BREAKRESUMEACTION : std::uint32_t {
  BREAKRESUMEACTION_ABORT = 0,
  BREAKRESUMEACTION_CONTINUE = 1,
  BREAKRESUMEACTION_STEP_INTO = 2,
  BREAKRESUMEACTION_STEP_OVER = 3,
  BREAKRESUMEACTION_STEP_OUT = 4,
  BREAKRESUMEACTION_IGNORE = 5
};

enum ERRORRESUMEACTION : std::uint32_t {
  ERRORRESUMEACTION_ReexecuteErrorStatement = 0,
  ERRORRESUMEACTION_AbortCallAndReturnErrorToCaller = 1,
  ERRORRESUMEACTION_SkipErrorStatement = 2
};

using APPBREAKFLAGS = DWORD;
constexpr APPBREAKFLAGS APPBREAKFLAG_DEBUGGER_BLOCK = 0x1;
constexpr APPBREAKFLAGS APPBREAKFLAG_DEBUGGER_HALT = 0x2;
constexpr APPBREAKFLAGS APPBREAKFLAG_STEP = 0x10000;
constexpr APPBREAKFLAGS APPBREAKFLAG_NESTED = 0x20000;
constexpr APPBREAKFLAGS APPBREAKFLAG_STEPTYPE_SOURCE = 0x0;
constexpr APPBREAKFLAGS APPBREAKFLAG_STEPTYPE_BYTECODE = 0x100000;
constexpr APPBREAKFLAGS APPBREAKFLAG_STEPTYPE_MACHINE = 0x200000;
constexpr APPBREAKFLAGS APPBREAKFLAG_STEPTYPE_MASK = 0xF00000;
constexpr APPBREAKFLAGS APPBREAKFLAG_IN_BREAKPOINT = 0x80000000;

// ParseLanguageText flags.
constexpr DWORD DEBUG_TEXT_ISEXPRESSION = 0x1;
constexpr DWORD DEBUG_TEXT_RETURNVALUE = 0x2;
constexpr DWORD DEBUG_TEXT_NOSIDEEFFECTS = 0x4;
constexpr DWORD DEBUG_TEXT_ALLOWBREAKPOINTS = 0x8;
constexpr DWORD DEBUG_TEXT_ALLOWERRORREPORT = 0x10;
constexpr DWORD DEBUG_TEXT_EVALUATETOCODECONTEXT = 0x20;

using TEXT_DOC_ATTR = DWORD;
constexpr TEXT_DOC_ATTR TEXT_DOC_ATTR_READONLY = 0x1;

// Debug property fields and attributes.
constexpr DWORD DBGPROP_INFO_NAME = 0x1;
constexpr DWORD DBGPROP_INFO_TYPE = 0x2;
constexpr DWORD DBGPROP_INFO_VALUE = 0x4;
constexpr DWORD DBGPROP_INFO_FULLNAME = 0x20;
constexpr DWORD DBGPROP_INFO_ATTRIBUTES = 0x8;
constexpr DWORD DBGPROP_INFO_DEBUGPROP = 0x10;
constexpr DWORD DBGPROP_INFO_AUTOEXPAND = 0x8000000;
constexpr DWORD EX_DBGPROP_INFO_ID = 0x100;
constexpr DWORD EX_DBGPROP_INFO_NTYPE = 0x200;
constexpr DWORD EX_DBGPROP_INFO_NVALUE = 0x400;
constexpr DWORD EX_DBGPROP_INFO_LOCKBYTES = 0x800;
constexpr DWORD EX_DBGPROP_INFO_DEBUGEXTPROP = 0x1000;
constexpr DWORD DBGPROP_ATTRIB_NO_ATTRIB = 0x0;
constexpr DWORD DBGPROP_ATTRIB_VALUE_IS_INVALID = 0x8;
constexpr DWORD DBGPROP_ATTRIB_VALUE_IS_EXPANDABLE = 0x10;
constexpr DWORD DBGPROP_ATTRIB_VALUE_IS_FAKE = 0x20;
constexpr DWORD DBGPROP_ATTRIB_VALUE_IS_METHOD = 0x100;
constexpr DWORD DBGPROP_ATTRIB_VALUE_IS_EVENT = 0x200;
constexpr DWORD DBGPROP_ATTRIB_VALUE_IS_RAW_STRING = 0x400;
constexpr DWORD DBGPROP_ATTRIB_VALUE_READONLY = 0x800;
constexpr DWORD DBGPROP_ATTRIB_ACCESS_PUBLIC = 0x1000;
constexpr DWORD DBGPROP_ATTRIB_ACCESS_PRIVATE = 0x2000;
constexpr DWORD DBGPROP_ATTRIB_ACCESS_PROTECTED = 0x4000;
constexpr DWORD DBGPROP_ATTRIB_ACCESS_FINAL = 0x8000;
constexpr DWORD DBGPROP_ATTRIB_STORAGE_GLOBAL = 0x10000;
constexpr DWORD DBGPROP_ATTRIB_STORAGE_STATIC = 0x20000;
constexpr DWORD DBGPROP_ATTRIB_STORAGE_FIELD = 0x40000;
constexpr DWORD DBGPROP_ATTRIB_STORAGE_VIRTUAL = 0x80000;
constexpr DWORD DBGPROP_ATTRIB_TYPE_IS_CONSTANT = 0x100000;
constexpr DWORD DBGPROP_ATTRIB_TYPE_IS_SYNCHRONIZED = 0x200000;
constexpr DWORD DBGPROP_ATTRIB_TYPE_IS_VOLATILE = 0x400000;
constexpr DWORD DBGPROP_ATTRIB_HAS_EXTENDED_ATTRIBS = 0x800000;

struct DebugPropertyInfo {
  DWORD m_dwValidFields = 0;
  BSTR m_bstrName;
  BSTR m_bstrType;
  BSTR m_bstrValue;
  BSTR m_bstrFullName;
  DWORD m_dwAttrib = 0;
  IDebugProperty* m_pDebugProp = nullptr;  // a reference the receiver releases
};

struct ExtendedDebugPropertyInfo {
  DWORD dwValidFields = 0;
  BSTR pszName;
  BSTR pszType;
  BSTR pszValue;
  BSTR pszFullName;
  DWORD dwAttrib = 0;
  IDebugProperty* pDebugProp = nullptr;
  DWORD nDISPID = 0;
  DWORD nType = 0;
  Variant varValue;
  IUnknown* plbValue = nullptr;
  IDebugExtendedProperty* pDebugExtProp = nullptr;
};

struct DebugStackFrameDescriptor {
  IDebugStackFrame* pdsf = nullptr;  // a reference the receiver releases
  DWORD dwMin = 0;
  DWORD dwLim = 0;
  bool fFinal = false;
  IUnknown* punkFinal = nullptr;
};

#define QV_DEBUG_IID(n) MakeGuid("{51973C" n "-CB0C-11D0-B5C9-00A0244A0E7A}")

struct IActiveScriptDebug : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("10");
  using Inherited = IUnknown;

  virtual HRESULT GetScriptTextAttributes(const BSTR& code, ULONG length, const BSTR& delimiter, DWORD flags,
                                          SOURCE_TEXT_ATTR* attributes) = 0;
  virtual HRESULT GetScriptletTextAttributes(const BSTR& code, ULONG length, const BSTR& delimiter, DWORD flags,
                                             SOURCE_TEXT_ATTR* attributes) = 0;
  virtual HRESULT EnumCodeContextsOfPosition(DWORD source_context, ULONG character_offset, ULONG character_count,
                                             IEnumDebugCodeContexts** contexts) = 0;

protected:
  ~IActiveScriptDebug() = default;
};

struct IActiveScriptErrorDebug : IActiveScriptError {
  static constexpr GUID kIID = QV_DEBUG_IID("12");
  using Inherited = IActiveScriptError;

  virtual HRESULT GetDocumentContext(IDebugDocumentContext** context) = 0;
  virtual HRESULT GetStackFrame(IDebugStackFrame** frame) = 0;

protected:
  ~IActiveScriptErrorDebug() = default;
};

struct IActiveScriptSiteDebug : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("11");
  using Inherited = IUnknown;

  virtual HRESULT GetDocumentContextFromPosition(DWORD source_context, ULONG character_offset, ULONG character_count,
                                                 IDebugDocumentContext** context) = 0;
  virtual HRESULT GetApplication(IDebugApplication** application) = 0;
  virtual HRESULT GetRootApplicationNode(IDebugApplicationNode** node) = 0;
  virtual HRESULT OnScriptErrorDebug(IActiveScriptErrorDebug* error, bool* enter_debugger,
                                     bool* call_on_script_error_when_continuing) = 0;

protected:
  ~IActiveScriptSiteDebug() = default;
};

struct IDebugCodeContext : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("13");
  using Inherited = IUnknown;

  virtual HRESULT GetDocumentContext(IDebugDocumentContext** context) = 0;
  virtual HRESULT SetBreakPoint(BREAKPOINT_STATE state) = 0;

protected:
  ~IDebugCodeContext() = default;
};

struct IDebugExpression : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("14");
  using Inherited = IUnknown;

  virtual HRESULT Start(IDebugExpressionCallBack* callback) = 0;
  virtual HRESULT Abort() = 0;
  // S_OK when the evaluation is complete, S_FALSE while it runs.
  virtual HRESULT QueryIsComplete() = 0;
  virtual HRESULT GetResultAsString(HRESULT* result, BSTR* text) = 0;
  virtual HRESULT GetResultAsDebugProperty(HRESULT* result, IDebugProperty** property) = 0;

protected:
  ~IDebugExpression() = default;
};

struct IDebugExpressionContext : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("15");
  using Inherited = IUnknown;

  virtual HRESULT ParseLanguageText(const BSTR& text, UINT radix, const BSTR& delimiter, DWORD flags,
                                    IDebugExpression** expression) = 0;
  virtual HRESULT GetLanguageInfo(BSTR* language, GUID* language_id) = 0;

protected:
  ~IDebugExpressionContext() = default;
};

struct IDebugExpressionCallBack : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("16");
  using Inherited = IUnknown;

  virtual HRESULT onComplete() = 0;

protected:
  ~IDebugExpressionCallBack() = default;
};

struct IDebugStackFrame : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("17");
  using Inherited = IUnknown;

  virtual HRESULT GetCodeContext(IDebugCodeContext** context) = 0;
  virtual HRESULT GetDescriptionString(bool long_string, BSTR* description) = 0;
  virtual HRESULT GetLanguageString(bool long_string, BSTR* language) = 0;
  virtual HRESULT GetThread(IDebugApplicationThread** thread) = 0;
  virtual HRESULT GetDebugProperty(IDebugProperty** property) = 0;

protected:
  ~IDebugStackFrame() = default;
};

struct IDebugStackFrameSniffer : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("18");
  using Inherited = IUnknown;

  virtual HRESULT EnumStackFrames(IEnumDebugStackFrames** frames) = 0;

protected:
  ~IDebugStackFrameSniffer() = default;
};

struct IDebugStackFrameSnifferEx : IDebugStackFrameSniffer {
  static constexpr GUID kIID = QV_DEBUG_IID("19");
  using Inherited = IDebugStackFrameSniffer;

  virtual HRESULT EnumStackFramesEx32(DWORD stack_min, IEnumDebugStackFrames** frames) = 0;

protected:
  ~IDebugStackFrameSnifferEx() = default;
};

struct IDebugSyncOperation : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("1A");
  using Inherited = IUnknown;

  virtual HRESULT GetTargetThread(IDebugApplicationThread** thread) = 0;
  virtual HRESULT Execute(IUnknown** result) = 0;
  virtual HRESULT InProgressAbort() = 0;

protected:
  ~IDebugSyncOperation() = default;
};

struct IDebugAsyncOperationCallBack : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("1C");
  using Inherited = IUnknown;

  virtual HRESULT onComplete() = 0;

protected:
  ~IDebugAsyncOperationCallBack() = default;
};

struct IDebugAsyncOperation : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("1B");
  using Inherited = IUnknown;

  virtual HRESULT GetSyncDebugOperation(IDebugSyncOperation** operation) = 0;
  virtual HRESULT Start(IDebugAsyncOperationCallBack* callback) = 0;
  virtual HRESULT Abort() = 0;
  virtual HRESULT QueryIsComplete() = 0;
  virtual HRESULT GetResult(HRESULT* result, IUnknown** value) = 0;

protected:
  ~IDebugAsyncOperation() = default;
};

struct IEnumDebugCodeContexts : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("1D");
  using Inherited = IUnknown;

  virtual HRESULT Next(ULONG count, IDebugCodeContext** contexts, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumDebugCodeContexts** enumerator) = 0;

protected:
  ~IEnumDebugCodeContexts() = default;
};

struct IEnumDebugStackFrames : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("1E");
  using Inherited = IUnknown;

  virtual HRESULT Next(ULONG count, DebugStackFrameDescriptor* frames, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumDebugStackFrames** enumerator) = 0;

protected:
  ~IEnumDebugStackFrames() = default;
};

struct IDebugDocumentInfo : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("1F");
  using Inherited = IUnknown;

  virtual HRESULT GetName(DOCUMENTNAMETYPE type, BSTR* name) = 0;
  virtual HRESULT GetDocumentClassId(CLSID* clsid) = 0;

protected:
  ~IDebugDocumentInfo() = default;
};

struct IDebugDocumentProvider : IDebugDocumentInfo {
  static constexpr GUID kIID = QV_DEBUG_IID("20");
  using Inherited = IDebugDocumentInfo;

  virtual HRESULT GetDocument(IDebugDocument** document) = 0;

protected:
  ~IDebugDocumentProvider() = default;
};

struct IDebugDocument : IDebugDocumentInfo {
  static constexpr GUID kIID = QV_DEBUG_IID("21");
  using Inherited = IDebugDocumentInfo;

protected:
  ~IDebugDocument() = default;
};

struct IDebugDocumentText : IDebugDocument {
  static constexpr GUID kIID = QV_DEBUG_IID("22");
  using Inherited = IDebugDocument;

  virtual HRESULT GetDocumentAttributes(TEXT_DOC_ATTR* attributes) = 0;
  virtual HRESULT GetSize(ULONG* lines, ULONG* characters) = 0;
  virtual HRESULT GetPositionOfLine(ULONG line, ULONG* position) = 0;
  virtual HRESULT GetLineOfPosition(ULONG position, ULONG* line, ULONG* offset_in_line) = 0;
  // Up to `max` characters from `position` into `text` (UTF-8 bytes) and their attributes
  // (either may be null); *count the number given.
  virtual HRESULT GetText(ULONG position, char* text, SOURCE_TEXT_ATTR* attributes, ULONG* count, ULONG max) = 0;
  virtual HRESULT GetPositionOfContext(IDebugDocumentContext* context, ULONG* position, ULONG* count) = 0;
  virtual HRESULT GetContextOfPosition(ULONG position, ULONG count, IDebugDocumentContext** context) = 0;

protected:
  ~IDebugDocumentText() = default;
};

struct IDebugDocumentTextEvents : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("23");
  using Inherited = IUnknown;

  virtual HRESULT onDestroy() = 0;
  virtual HRESULT onInsertText(ULONG position, ULONG count) = 0;
  virtual HRESULT onRemoveText(ULONG position, ULONG count) = 0;
  virtual HRESULT onReplaceText(ULONG position, ULONG count) = 0;
  virtual HRESULT onUpdateTextAttributes(ULONG position, ULONG count) = 0;
  virtual HRESULT onUpdateDocumentAttributes(TEXT_DOC_ATTR attributes) = 0;

protected:
  ~IDebugDocumentTextEvents() = default;
};

struct IDebugDocumentTextAuthor : IDebugDocumentText {
  static constexpr GUID kIID = QV_DEBUG_IID("24");
  using Inherited = IDebugDocumentText;

  virtual HRESULT InsertText(ULONG position, ULONG count, const char* text) = 0;
  virtual HRESULT RemoveText(ULONG position, ULONG count) = 0;
  virtual HRESULT ReplaceText(ULONG position, ULONG count, const char* text) = 0;

protected:
  ~IDebugDocumentTextAuthor() = default;
};

struct IDebugDocumentTextExternalAuthor : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("25");
  using Inherited = IUnknown;

  virtual HRESULT GetPathName(BSTR* long_name, bool* is_original_file) = 0;
  virtual HRESULT GetFileName(BSTR* short_name) = 0;
  virtual HRESULT NotifyChanged() = 0;

protected:
  ~IDebugDocumentTextExternalAuthor() = default;
};

struct IDebugDocumentContext : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("28");
  using Inherited = IUnknown;

  virtual HRESULT GetDocument(IDebugDocument** document) = 0;
  virtual HRESULT EnumCodeContexts(IEnumDebugCodeContexts** contexts) = 0;

protected:
  ~IDebugDocumentContext() = default;
};

struct IDebugSessionProvider : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("29");
  using Inherited = IUnknown;

  virtual HRESULT StartDebugSession(IRemoteDebugApplication* application) = 0;

protected:
  ~IDebugSessionProvider() = default;
};

struct IApplicationDebugger : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("2A");
  using Inherited = IUnknown;

  virtual HRESULT QueryAlive() = 0;
  virtual HRESULT CreateInstanceAtDebugger(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                           IUnknown** object) = 0;
  virtual HRESULT onDebugOutput(const BSTR& text) = 0;
  virtual HRESULT onHandleBreakPoint(IRemoteDebugApplicationThread* thread, BREAKREASON reason,
                                     IActiveScriptErrorDebug* error) = 0;
  virtual HRESULT onClose() = 0;
  // An event the application passes on: `event` names it, `data` its object (may be null).
  virtual HRESULT onDebuggerEvent(REFIID event, IUnknown* data) = 0;

protected:
  ~IApplicationDebugger() = default;
};

struct IApplicationDebuggerUI : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("2B");
  using Inherited = IUnknown;

  virtual HRESULT BringDocumentToTop(IDebugDocumentText* document) = 0;
  virtual HRESULT BringDocumentContextToTop(IDebugDocumentContext* context) = 0;

protected:
  ~IApplicationDebuggerUI() = default;
};

struct IProcessDebugManager : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("2F");
  using Inherited = IUnknown;

  virtual HRESULT CreateApplication(IDebugApplication** application) = 0;
  virtual HRESULT GetDefaultApplication(IDebugApplication** application) = 0;
  virtual HRESULT AddApplication(IDebugApplication* application, DWORD* cookie) = 0;
  virtual HRESULT RemoveApplication(DWORD cookie) = 0;
  virtual HRESULT CreateDebugDocumentHelper(IUnknown* outer, IDebugDocumentHelper** helper) = 0;

protected:
  ~IProcessDebugManager() = default;
};

struct IRemoteDebugApplication : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("30");
  using Inherited = IUnknown;

  virtual HRESULT ResumeFromBreakPoint(IRemoteDebugApplicationThread* focus, BREAKRESUMEACTION resume,
                                       ERRORRESUMEACTION error_resume) = 0;
  virtual HRESULT CauseBreak() = 0;
  virtual HRESULT ConnectDebugger(IApplicationDebugger* debugger) = 0;
  virtual HRESULT DisconnectDebugger() = 0;
  virtual HRESULT GetDebugger(IApplicationDebugger** debugger) = 0;
  virtual HRESULT CreateInstanceAtApplication(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                              IUnknown** object) = 0;
  virtual HRESULT QueryAlive() = 0;
  virtual HRESULT EnumThreads(IEnumRemoteDebugApplicationThreads** threads) = 0;
  virtual HRESULT GetName(BSTR* name) = 0;
  virtual HRESULT GetRootNode(IDebugApplicationNode** node) = 0;
  virtual HRESULT EnumGlobalExpressionContexts(IEnumDebugExpressionContexts** contexts) = 0;

protected:
  ~IRemoteDebugApplication() = default;
};

struct IDebugApplication : IRemoteDebugApplication {
  static constexpr GUID kIID = QV_DEBUG_IID("32");
  using Inherited = IRemoteDebugApplication;

  virtual HRESULT SetName(const BSTR& name) = 0;
  virtual HRESULT StepOutComplete() = 0;
  virtual HRESULT DebugOutput(const BSTR& text) = 0;
  virtual HRESULT StartDebugSession() = 0;
  virtual HRESULT HandleBreakPoint(BREAKREASON reason, BREAKRESUMEACTION* resume) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetBreakFlags(APPBREAKFLAGS* flags, IRemoteDebugApplicationThread** stepping_thread) = 0;
  virtual HRESULT GetCurrentThread(IDebugApplicationThread** thread) = 0;
  virtual HRESULT CreateAsyncDebugOperation(IDebugSyncOperation* operation, IDebugAsyncOperation** async) = 0;
  virtual HRESULT AddStackFrameSniffer(IDebugStackFrameSniffer* sniffer, DWORD* cookie) = 0;
  virtual HRESULT RemoveStackFrameSniffer(DWORD cookie) = 0;
  virtual HRESULT QueryCurrentThreadIsDebuggerThread() = 0;
  virtual HRESULT SynchronousCallInDebuggerThread(IDebugThreadCall* call, DWORD param1, DWORD param2, DWORD param3) = 0;
  virtual HRESULT CreateApplicationNode(IDebugApplicationNode** node) = 0;
  virtual HRESULT FireDebuggerEvent(REFGUID event, IUnknown* data) = 0;
  virtual HRESULT HandleRuntimeError(IActiveScriptErrorDebug* error, IActiveScriptSite* site, BREAKRESUMEACTION* resume,
                                     ERRORRESUMEACTION* error_resume, bool* call_on_script_error) = 0;
  virtual bool FCanJitDebug() = 0;
  virtual bool FIsAutoJitDebugEnabled() = 0;
  virtual HRESULT AddGlobalExpressionContextProvider(IProvideExpressionContexts* provider, DWORD* cookie) = 0;
  virtual HRESULT RemoveGlobalExpressionContextProvider(DWORD cookie) = 0;

protected:
  ~IDebugApplication() = default;
};

struct IRemoteDebugApplicationEvents : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("33");
  using Inherited = IUnknown;

  virtual HRESULT OnConnectDebugger(IApplicationDebugger* debugger) = 0;
  virtual HRESULT OnDisconnectDebugger() = 0;
  virtual HRESULT OnSetName(const BSTR& name) = 0;
  virtual HRESULT OnDebugOutput(const BSTR& text) = 0;
  virtual HRESULT OnClose() = 0;
  virtual HRESULT OnEnterBreakPoint(IRemoteDebugApplicationThread* thread) = 0;
  virtual HRESULT OnLeaveBreakPoint(IRemoteDebugApplicationThread* thread) = 0;
  virtual HRESULT OnCreateThread(IRemoteDebugApplicationThread* thread) = 0;
  virtual HRESULT OnDestroyThread(IRemoteDebugApplicationThread* thread) = 0;
  virtual HRESULT OnBreakFlagChange(APPBREAKFLAGS flags, IRemoteDebugApplicationThread* stepping_thread) = 0;

protected:
  ~IRemoteDebugApplicationEvents() = default;
};

struct IDebugApplicationNode : IDebugDocumentProvider {
  static constexpr GUID kIID = QV_DEBUG_IID("34");
  using Inherited = IDebugDocumentProvider;

  virtual HRESULT EnumChildren(IEnumDebugApplicationNodes** children) = 0;
  virtual HRESULT GetParent(IDebugApplicationNode** parent) = 0;
  virtual HRESULT SetDocumentProvider(IDebugDocumentProvider* provider) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT Attach(IDebugApplicationNode* parent) = 0;
  virtual HRESULT Detach() = 0;

protected:
  ~IDebugApplicationNode() = default;
};

struct IRemoteDebugApplicationThread : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("37");
  using Inherited = IUnknown;

  virtual HRESULT GetSystemThreadId(DWORD* id) = 0;
  virtual HRESULT GetApplication(IRemoteDebugApplication** application) = 0;
  virtual HRESULT EnumStackFrames(IEnumDebugStackFrames** frames) = 0;
  virtual HRESULT GetDescription(BSTR* description, BSTR* state) = 0;
  virtual HRESULT SetNextStatement(IDebugStackFrame* frame, IDebugCodeContext* context) = 0;
  virtual HRESULT GetState(DWORD* state) = 0;
  virtual HRESULT Suspend(DWORD* count) = 0;
  virtual HRESULT Resume(DWORD* count) = 0;
  virtual HRESULT GetSuspendCount(DWORD* count) = 0;

protected:
  ~IRemoteDebugApplicationThread() = default;
};

struct IDebugApplicationThread : IRemoteDebugApplicationThread {
  static constexpr GUID kIID = QV_DEBUG_IID("38");
  using Inherited = IRemoteDebugApplicationThread;

  virtual HRESULT SynchronousCallIntoThread32(IDebugThreadCall* call, DWORD param1, DWORD param2, DWORD param3) = 0;
  virtual HRESULT QueryIsCurrentThread() = 0;
  virtual HRESULT QueryIsDebuggerThread() = 0;
  virtual HRESULT SetDescription(const BSTR& description) = 0;
  virtual HRESULT SetStateString(const BSTR& state) = 0;

protected:
  ~IDebugApplicationThread() = default;
};

struct IDebugFormatter : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("3D");
  using Inherited = IUnknown;

  virtual HRESULT GetStringForVariant(const Variant* value, ULONG radix, BSTR* text) = 0;
  virtual HRESULT GetVariantForString(const BSTR& text, Variant* value) = 0;
  virtual HRESULT GetStringForVarType(VARTYPE vt, const TYPEDESC* type, BSTR* text) = 0;

protected:
  ~IDebugFormatter() = default;
};

struct IDebugSetValueCallback : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("06");
  using Inherited = IUnknown;

  virtual HRESULT SetValue(Variant* object, DISPID id, ULONG index_count, Variant* indices, const BSTR& value,
                           UINT radix, BSTR* error) = 0;

protected:
  ~IDebugSetValueCallback() = default;
};

struct IEnumDebugExpressionContexts : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("40");
  using Inherited = IUnknown;

  virtual HRESULT Next(ULONG count, IDebugExpressionContext** contexts, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumDebugExpressionContexts** enumerator) = 0;

protected:
  ~IEnumDebugExpressionContexts() = default;
};

struct IProvideExpressionContexts : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("41");
  using Inherited = IUnknown;

  virtual HRESULT EnumExpressionContexts(IEnumDebugExpressionContexts** contexts) = 0;

protected:
  ~IProvideExpressionContexts() = default;
};

struct IDebugProperty : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("50");
  using Inherited = IUnknown;

  virtual HRESULT GetPropertyInfo(DWORD fields, UINT radix, DebugPropertyInfo* info) = 0;
  virtual HRESULT GetExtendedInfo(ULONG count, const GUID* info_ids, Variant* results) = 0;
  virtual HRESULT SetValueAsString(const BSTR& value, UINT radix) = 0;
  virtual HRESULT EnumMembers(DWORD fields, UINT radix, REFIID iid, IEnumDebugPropertyInfo** members) = 0;
  virtual HRESULT GetParent(IDebugProperty** parent) = 0;

protected:
  ~IDebugProperty() = default;
};

struct IEnumDebugPropertyInfo : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("51");
  using Inherited = IUnknown;

  virtual HRESULT Next(ULONG count, DebugPropertyInfo* info, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumDebugPropertyInfo** enumerator) = 0;
  virtual HRESULT GetCount(ULONG* count) = 0;

protected:
  ~IEnumDebugPropertyInfo() = default;
};

struct IDebugExtendedProperty : IDebugProperty {
  static constexpr GUID kIID = QV_DEBUG_IID("52");
  using Inherited = IDebugProperty;

  virtual HRESULT GetExtendedPropertyInfo(DWORD fields, UINT radix, ExtendedDebugPropertyInfo* info) = 0;
  virtual HRESULT EnumExtendedMembers(DWORD fields, UINT radix, IEnumDebugExtendedPropertyInfo** members) = 0;

protected:
  ~IDebugExtendedProperty() = default;
};

struct IEnumDebugExtendedPropertyInfo : IUnknown {
  static constexpr GUID kIID = QV_DEBUG_IID("53");
  using Inherited = IUnknown;

  virtual HRESULT Next(ULONG count, ExtendedDebugPropertyInfo* info, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumDebugExtendedPropertyInfo** enumerator) = 0;
  virtual HRESULT GetCount(ULONG* count) = 0;

protected:
  ~IEnumDebugExtendedPropertyInfo() = default;
};

#undef QV_DEBUG_IID

}  // namespace qv
