/*
 * Lets a host and a script engine talk through reference-counted interfaces without knowing each
 * other's classes. The host gives the engine a site, adds item names, hands over code and moves
 * the engine through its states; the engine calls back on the site to fetch the objects behind
 * those names and to report states and errors. Optional abilities sit in separate interfaces with
 * their own IIDs, so either side asks for them with QueryInterface and must cope with a refusal.
 * Source contexts and cookies are the host's own numbers, which tie an error or a node back to the
 * text it came from. The authoring interfaces work on the same kinds of text and names, but serve
 * an editor and have no run state.
 */
#pragma once
// The Active Scripting interfaces: how a host runs a script engine (engine, parsing, procedures,
// properties, object safety) and how the engine calls back (site, window, interrupt poll, errors),
// with the authoring interfaces of script editors. Declarations only, members in their
// documented slot orders; texts are UTF-8 strings of the object layer.

#include <cstdint>

#include "platform/com/dispatch.h"
#include "platform/com/typelib/type_info.h"

namespace qv {

// Only pointers to these two types occur before their definitions are needed, so forward
// declarations are enough.
struct ITypeInfo;
struct IActiveScriptSite;

// Engine states.
enum SCRIPTSTATE : std::uint32_t {
  // The numbers don't follow the life cycle: INITIALIZED is 5 but comes before STARTED, which is
  // 1. Test states by equality, since a check such as state >= SCRIPTSTATE_STARTED would also
  // accept INITIALIZED and CLOSED.
  SCRIPTSTATE_UNINITIALIZED = 0,
  SCRIPTSTATE_STARTED = 1,
  SCRIPTSTATE_CONNECTED = 2,
  SCRIPTSTATE_DISCONNECTED = 3,
  SCRIPTSTATE_CLOSED = 4,
  SCRIPTSTATE_INITIALIZED = 5
};

enum SCRIPTTHREADSTATE : std::uint32_t { SCRIPTTHREADSTATE_NOTINSCRIPT = 0, SCRIPTTHREADSTATE_RUNNING = 1 };

using SCRIPTTHREADID = DWORD;
// These three reserved values sit at the top of the DWORD range and stand for a choice of thread,
// not one particular id. An engine must not hand them out as real thread ids.
constexpr SCRIPTTHREADID SCRIPTTHREADID_CURRENT = 0xFFFFFFFD;
constexpr SCRIPTTHREADID SCRIPTTHREADID_BASE = 0xFFFFFFFE;
constexpr SCRIPTTHREADID SCRIPTTHREADID_ALL = 0xFFFFFFFF;

// AddNamedItem flags.
constexpr DWORD SCRIPTITEM_ISVISIBLE = 0x2;  // the item's name is a name of every script
// The item raises events that scripts can handle, so the engine connects to it when it enters the
// connected state.
constexpr DWORD SCRIPTITEM_ISSOURCE = 0x4;
constexpr DWORD SCRIPTITEM_GLOBALMEMBERS = 0x8;  // the item's members are names of every script
// Persistent items survive a return to the uninitialized state and are carried into a clone;
// others have to be added again.
constexpr DWORD SCRIPTITEM_ISPERSISTENT = 0x40;
constexpr DWORD SCRIPTITEM_CODEONLY = 0x200;  // the item stands for code, not for a host object
// The item is only a name in the script's name space, with no code attached to it.
constexpr DWORD SCRIPTITEM_NOCODE = 0x400;

// GetItemInfo requests.
constexpr DWORD SCRIPTINFO_IUNKNOWN = 0x1;
// The two requests are bits of one mask: 0x1 | 0x2 = 0x3 asks GetItemInfo for both the object and
// its type information in one call.
constexpr DWORD SCRIPTINFO_ITYPEINFO = 0x2;

// AddTypeLib flags.
constexpr DWORD SCRIPTTYPELIB_ISCONTROL = 0x10;
// Persistence has the same bit, 0x40, for items, type libraries and script text, but other bits
// differ by family: 0x10 has a meaning here and none among the item flags. Pass a flag only to the
// call it belongs to.
constexpr DWORD SCRIPTTYPELIB_ISPERSISTENT = 0x40;

// ParseScriptText and AddScriptlet flags.
constexpr DWORD SCRIPTTEXT_DELAYEXECUTION = 0x1;
constexpr DWORD SCRIPTTEXT_ISVISIBLE = 0x2;
// Tells the engine to treat the text as an expression whose value is wanted, where it could also
// be read as a statement.
constexpr DWORD SCRIPTTEXT_ISEXPRESSION = 0x20;
constexpr DWORD SCRIPTTEXT_ISPERSISTENT = 0x40;
constexpr DWORD SCRIPTTEXT_HOSTMANAGESSOURCE = 0x80;

// ParseProcedureText flags.
constexpr DWORD SCRIPTPROC_ISEXPRESSION = 0x20;
constexpr DWORD SCRIPTPROC_HOSTMANAGESSOURCE = 0x80;
// The two implicit flags affect name lookup inside the procedure: members of the object it belongs
// to, and of that object's parents, can be used without a qualifier.
constexpr DWORD SCRIPTPROC_IMPLICIT_THIS = 0x100;
constexpr DWORD SCRIPTPROC_IMPLICIT_PARENTS = 0x200;

// InterruptScriptThread flags.
constexpr DWORD SCRIPTINTERRUPT_DEBUG = 0x1;
// The two flags choose what the interrupted thread does: enter the debugger, or raise the
// exception passed as excep_info, which matters for this flag.
constexpr DWORD SCRIPTINTERRUPT_RAISEEXCEPTION = 0x2;

// IActiveScriptProperty properties.
constexpr DWORD SCRIPTPROP_NAME = 0x0;
// Property ids are plain numbers, not bits: 0x3 is the build number, not major and minor version
// combined. Pass one id per call.
constexpr DWORD SCRIPTPROP_MAJORVERSION = 0x1;
constexpr DWORD SCRIPTPROP_MINORVERSION = 0x2;
constexpr DWORD SCRIPTPROP_BUILDNUMBER = 0x3;
constexpr DWORD SCRIPTPROP_DELAYEDEVENTSINKING = 0x1000;
constexpr DWORD SCRIPTPROP_CATCHEXCEPTION = 0x1001;
constexpr DWORD SCRIPTPROP_CONVERSIONLCID = 0x1002;
constexpr DWORD SCRIPTPROP_HOSTSTACKREQUIRED = 0x1003;
constexpr DWORD SCRIPTPROP_DEBUGGER = 0x1100;
constexpr DWORD SCRIPTPROP_JITDEBUG = 0x1101;
constexpr DWORD SCRIPTPROP_INVOKEVERSIONING = 0x4000;

// Object safety options.
constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_CALLER = 0x1;
// These are bits, used both to tell which options an object supports and to switch them on.
constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_DATA = 0x2;
constexpr DWORD INTERFACE_USES_DISPEX = 0x4;
constexpr DWORD INTERFACE_USES_SECURITY_MANAGER = 0x8;

// Source-text attributes (colouring) and authoring requests.
using SOURCE_TEXT_ATTR = std::uint16_t;
// Attributes are single bits, so one 16-bit entry can hold several, such as IDENTIFIER |
// MEMBERLOOKUP = 0x0300. Test with a mask, not by equality.
constexpr SOURCE_TEXT_ATTR SOURCETEXT_ATTR_KEYWORD = 0x0001;
constexpr SOURCE_TEXT_ATTR SOURCETEXT_ATTR_COMMENT = 0x0002;
constexpr SOURCE_TEXT_ATTR SOURCETEXT_ATTR_NONSOURCE = 0x0004;
constexpr SOURCE_TEXT_ATTR SOURCETEXT_ATTR_OPERATOR = 0x0008;
constexpr SOURCE_TEXT_ATTR SOURCETEXT_ATTR_NUMBER = 0x0010;
constexpr SOURCE_TEXT_ATTR SOURCETEXT_ATTR_STRING = 0x0020;
constexpr SOURCE_TEXT_ATTR SOURCETEXT_ATTR_FUNCTION_START = 0x0040;
constexpr SOURCE_TEXT_ATTR SOURCETEXT_ATTR_IDENTIFIER = 0x0100;
constexpr SOURCE_TEXT_ATTR SOURCETEXT_ATTR_MEMBERLOOKUP = 0x0200;
constexpr SOURCE_TEXT_ATTR SOURCETEXT_ATTR_THIS = 0x0400;
// The GETATTRTYPE value and the GETATTRFLAG bits share one flags argument; the flags begin at
// 0x100 and so don't overlap the type.
constexpr DWORD GETATTRTYPE_NORMAL = 0x0;
constexpr DWORD GETATTRTYPE_DEPSCAN = 0x1;
constexpr DWORD GETATTRFLAG_THIS = 0x100;
constexpr DWORD GETATTRFLAG_HUMANTEXT = 0x8000;
constexpr DWORD SCRIPT_CMPL_NOLIST = 0;
// List types are bits and can be combined: a request for members and parameter tips is 1 | 4 = 5.
constexpr DWORD SCRIPT_CMPL_MEMBERLIST = 1;
constexpr DWORD SCRIPT_CMPL_ENUMLIST = 2;
constexpr DWORD SCRIPT_CMPL_PARAMTIP = 4;
constexpr DWORD SCRIPT_CMPL_GLOBALLIST = 8;
// From here the values are consecutive request numbers for GetChars, not bits. They reuse the
// numbers of the list types, so 2 means an enumeration list there but the member trigger here.
constexpr DWORD SCRIPT_CMPL_ENUM_TRIGGER = 1;
constexpr DWORD SCRIPT_CMPL_MEMBER_TRIGGER = 2;
constexpr DWORD SCRIPT_CMPL_PARAM_TRIGGER = 3;
constexpr DWORD SCRIPT_CMPL_COMMIT = 4;
// Bits that GetLanguageFlags returns to describe the language to the editor.
constexpr DWORD fasaPreferInternalHandler = 0x1;
constexpr DWORD fasaSupportInternalHandler = 0x2;
constexpr DWORD fasaCaseSensitive = 0x4;

// The error has already gone to the site through OnScriptError. A host that gets this code from a
// call should not show the error a second time.
constexpr HRESULT SCRIPT_E_REPORTED = MakeHResult(0x80020101);
constexpr HRESULT SCRIPT_E_RECORDED = MakeHResult(0x86664004);
constexpr HRESULT SCRIPT_E_PROPAGATE = MakeHResult(0x80020102);

// Handed to the site's OnScriptError; the details are fetched by calls, so a host asks only for
// what it needs.
struct IActiveScriptError : IUnknown {
  static constexpr GUID kIID = MakeGuid("{EAE1BA61-A4ED-11CF-8F20-00805F2CD064}");
  using Inherited = IUnknown;

  virtual HRESULT GetExceptionInfo(EXCEPINFO* info) = 0;
  // source_context is the number the host passed in with the code, which lets it find the right
  // document before using line and position.
  virtual HRESULT GetSourcePosition(DWORD* source_context, ULONG* line, std::int32_t* character_position) = 0;
  virtual HRESULT GetSourceLineText(BSTR* line) = 0;

protected:
  // Protected, so nobody can delete an object through the interface: Release ends its life. Not
  // virtual, because a virtual destructor would add entries to the method table and break the slot
  // order. The interfaces below follow the same pattern.
  ~IActiveScriptError() = default;
};

// Implemented by the host. The engine calls it while host calls into the engine are still on the
// stack, so an implementation must expect to be re-entered.
struct IActiveScriptSite : IUnknown {
  static constexpr GUID kIID = MakeGuid("{DB01A1E3-A42B-11CF-8F20-00805F2CD064}");
  using Inherited = IUnknown;

  virtual HRESULT GetLCID(LCID* lcid) = 0;
  // The object (SCRIPTINFO_IUNKNOWN) or type information (SCRIPTINFO_ITYPEINFO) of named item `name`.
  virtual HRESULT GetItemInfo(const BSTR& name, DWORD return_mask, IUnknown** item, ITypeInfo** type_info) = 0;
  virtual HRESULT GetDocVersionString(BSTR* version) = 0;
  virtual HRESULT OnScriptTerminate(const Variant* result, const EXCEPINFO* excep_info) = 0;
  virtual HRESULT OnStateChange(SCRIPTSTATE state) = 0;
  virtual HRESULT OnScriptError(IActiveScriptError* error) = 0;
  // Enter and leave calls form pairs, and pairs can nest when script calls out to the host and is
  // called again. Count them if you need to know when the outermost script has ended.
  virtual HRESULT OnEnterScript() = 0;
  virtual HRESULT OnLeaveScript() = 0;

protected:
  ~IActiveScriptSite() = default;
};

// The window a script's user interface belongs to (an opaque handle of the GUI layer).
using HWND = void*;

struct IActiveScriptSiteWindow : IUnknown {
  static constexpr GUID kIID = MakeGuid("{D10F6761-83E9-11CF-8F20-00805F2CD064}");
  using Inherited = IUnknown;

  virtual HRESULT GetWindow(HWND* window) = 0;
  // Used in pairs around a modal dialog: false before it opens, true after it closes. Missing the
  // second call leaves the host's modeless windows disabled.
  virtual HRESULT EnableModeless(bool enable) = 0;

protected:
  ~IActiveScriptSiteWindow() = default;
};

// The code and text of a run that stopped before its end because it was asked to: the
// debugger's stop, an interrupt (InterruptScriptThread) or a site's QueryContinue answering
// S_FALSE. Every engine of the host ends such a run alike.
constexpr HRESULT SCRIPT_E_STOPPED = E_ABORT;
constexpr const char* SCRIPT_STOPPED_TEXT = "Debugger Abort Exception (Stop button click)";

// An optional interface of the site, asked for with QueryInterface. S_FALSE is a success code, so
// SUCCEEDED is true for both answers; the engine has to compare with S_OK or S_FALSE to notice a
// stop.
struct IActiveScriptSiteInterruptPoll : IUnknown {
  static constexpr GUID kIID = MakeGuid("{539698A0-CDCA-11CF-A5EB-00AA0047A063}");
  using Inherited = IUnknown;

  // S_OK to go on, S_FALSE to stop the running script.
  virtual HRESULT QueryContinue() = 0;

protected:
  ~IActiveScriptSiteInterruptPoll() = default;
};

struct IActiveScript : IUnknown {
  static constexpr GUID kIID = MakeGuid("{BB1A2AE1-A4F9-11CF-8F20-00805F2CD064}");
  using Inherited = IUnknown;

  // Comes before running code, since names, errors and state changes all go through the site.
  virtual HRESULT SetScriptSite(IActiveScriptSite* site) = 0;
  virtual HRESULT GetScriptSite(REFIID iid, void** object) = 0;
  virtual HRESULT SetScriptState(SCRIPTSTATE state) = 0;
  virtual HRESULT GetScriptState(SCRIPTSTATE* state) = 0;
  // Makes the engine let go of its site and objects. Host and engine usually hold references to
  // each other, so a final Release without Close can leave both alive.
  virtual HRESULT Close() = 0;
  // Registers only a name and flags. The object itself is fetched later through the site's
  // GetItemInfo, so the host must be able to answer for this name when asked.
  virtual HRESULT AddNamedItem(const BSTR& name, DWORD flags) = 0;
  virtual HRESULT AddTypeLib(REFGUID libid, DWORD major, DWORD minor, DWORD flags) = 0;
  virtual HRESULT GetScriptDispatch(const BSTR& item_name, IDispatch** dispatch) = 0;
  virtual HRESULT GetCurrentScriptThreadID(SCRIPTTHREADID* id) = 0;
  // Maps a Windows thread id to the engine's own id. The two are separate numberings, and the
  // calls below take the engine's id.
  virtual HRESULT GetScriptThreadID(DWORD win32_thread_id, SCRIPTTHREADID* id) = 0;
  virtual HRESULT GetScriptThreadState(SCRIPTTHREADID id, SCRIPTTHREADSTATE* state) = 0;
  // Meant to be called from another thread while the script is running, so an implementation can't
  // assume it is on the engine's own thread.
  virtual HRESULT InterruptScriptThread(SCRIPTTHREADID id, const EXCEPINFO* excep_info, DWORD flags) = 0;
  // The new engine has no site of its own yet; give it one before use.
  virtual HRESULT Clone(IActiveScript** engine) = 0;

protected:
  ~IActiveScript() = default;
};

struct IActiveScriptParse : IUnknown {
  static constexpr GUID kIID = MakeGuid("{BB1A2AE2-A4F9-11CF-8F20-00805F2CD064}");
  using Inherited = IUnknown;

  // Prepares a fresh engine for code, so call it before the first AddScriptlet or ParseScriptText.
  virtual HRESULT InitNew() = 0;
  // default_name is a suggestion; name returns the one the engine actually gave the handler, which
  // is the one to use afterwards.
  virtual HRESULT AddScriptlet(const BSTR& default_name, const BSTR& code, const BSTR& item_name,
                               const BSTR& sub_item_name, const BSTR& event_name, const BSTR& delimiter,
                               DWORD source_context, ULONG starting_line, DWORD flags, BSTR* name,
                               EXCEPINFO* excep_info) = 0;
  virtual HRESULT ParseScriptText(const BSTR& code, const BSTR& item_name, IUnknown* context, const BSTR& delimiter,
                                  DWORD source_context, ULONG starting_line, DWORD flags, Variant* result,
                                  EXCEPINFO* excep_info) = 0;

protected:
  ~IActiveScriptParse() = default;
};

// The overriding declarations of an engine object, written once for every engine that
// implements these two interfaces.
#define QV_ACTIVE_SCRIPT_PARSE_OVERRIDES                                                                             \
  HRESULT InitNew() override;                                                                                        \
  HRESULT AddScriptlet(const BSTR& default_name, const BSTR& code, const BSTR& item_name, const BSTR& sub_item_name, \
                       const BSTR& event_name, const BSTR& delimiter, DWORD source_context, ULONG starting_line,     \
                       DWORD flags, BSTR* name, EXCEPINFO* excep_info) override;                                     \
  HRESULT ParseScriptText(const BSTR& code, const BSTR& item_name, IUnknown* context, const BSTR& delimiter,         \
                          DWORD source_context, ULONG starting_line, DWORD flags, Variant* result,                   \
                          EXCEPINFO* excep_info) override

// The last declaration has no semicolon; the class using the macro writes it. Change this list
// together with the interface: override rejects a signature that no longer matches, and a method
// left out keeps the engine class abstract.
#define QV_ACTIVE_SCRIPT_OVERRIDES                                                                     \
  HRESULT SetScriptSite(IActiveScriptSite* site) override;                                             \
  HRESULT GetScriptSite(REFIID iid, void** object) override;                                           \
  HRESULT SetScriptState(SCRIPTSTATE state) override;                                                  \
  HRESULT GetScriptState(SCRIPTSTATE* state) override;                                                 \
  HRESULT Close() override;                                                                            \
  HRESULT AddNamedItem(const BSTR& name, DWORD flags) override;                                        \
  HRESULT AddTypeLib(REFGUID libid, DWORD major, DWORD minor, DWORD flags) override;                   \
  HRESULT GetScriptDispatch(const BSTR& item_name, IDispatch** dispatch) override;                     \
  HRESULT GetCurrentScriptThreadID(SCRIPTTHREADID* id) override;                                       \
  HRESULT GetScriptThreadID(DWORD win32_thread_id, SCRIPTTHREADID* id) override;                       \
  HRESULT GetScriptThreadState(SCRIPTTHREADID id, SCRIPTTHREADSTATE* state) override;                  \
  HRESULT InterruptScriptThread(SCRIPTTHREADID id, const EXCEPINFO* excep_info, DWORD flags) override; \
  HRESULT Clone(IActiveScript** engine) override

// Takes no procedure name. It has its own IID and isn't a base of the newer interface, because the
// same slot there expects a different argument list.
struct IActiveScriptParseProcedureOld : IUnknown {
  static constexpr GUID kIID = MakeGuid("{1CFF0050-6FDD-11D0-9328-00A0C90DCAA9}");
  using Inherited = IUnknown;

  virtual HRESULT ParseProcedureText(const BSTR& code, const BSTR& formal_params, const BSTR& item_name,
                                     IUnknown* context, const BSTR& delimiter, DWORD source_context,
                                     ULONG starting_line, DWORD flags, IDispatch** procedure) = 0;

protected:
  ~IActiveScriptParseProcedureOld() = default;
};

struct IActiveScriptParseProcedure : IUnknown {
  static constexpr GUID kIID = MakeGuid("{AA5B6A80-B834-11D0-932F-00A0C90DCAA9}");
  using Inherited = IUnknown;

  // procedure_name sits between formal_params and item_name, so a call written for the old form
  // would shift its arguments. The result is an object the host invokes to run the procedure.
  virtual HRESULT ParseProcedureText(const BSTR& code, const BSTR& formal_params, const BSTR& procedure_name,
                                     const BSTR& item_name, IUnknown* context, const BSTR& delimiter,
                                     DWORD source_context, ULONG starting_line, DWORD flags, IDispatch** procedure) = 0;

protected:
  ~IActiveScriptParseProcedure() = default;
};

// The same slots as IActiveScriptParseProcedure under its own identity.
struct IActiveScriptParseProcedure2 : IActiveScriptParseProcedure {
  // Hides the base's kIID. Without this line the name would still resolve through inheritance, but
  // to the base interface's id.
  static constexpr GUID kIID = MakeGuid("{71EE5B20-FB04-11D1-B3A8-00A0C911E8B2}");
  using Inherited = IActiveScriptParseProcedure;

protected:
  ~IActiveScriptParseProcedure2() = default;
};

struct IActiveScriptProperty : IUnknown {
  static constexpr GUID kIID = MakeGuid("{4954E0D0-FBC7-11D1-8410-006008C3FBFC}");
  using Inherited = IUnknown;

  // index is for properties that hold several values; both it and the property id select what is
  // read.
  virtual HRESULT GetProperty(DWORD property, const Variant* index, Variant* value) = 0;
  virtual HRESULT SetProperty(DWORD property, const Variant* index, const Variant* value) = 0;

protected:
  ~IActiveScriptProperty() = default;
};

struct IObjectSafety : IUnknown {
  static constexpr GUID kIID = MakeGuid("{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");
  using Inherited = IUnknown;

  virtual HRESULT GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) = 0;
  // mask chooses the options to change and enabled gives their new values. With mask 0x3 and
  // enabled 0x2, the data option is switched on, the caller option off, and 0x4 and 0x8 stay as
  // they were.
  virtual HRESULT SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) = 0;

protected:
  ~IObjectSafety() = default;
};

// Lets a host convert a value by the script language's own rules, which can differ from the
// general Variant conversion.
struct IVariantChangeType : IUnknown {
  static constexpr GUID kIID = MakeGuid("{A6EF9862-C720-11D0-9337-00A0C90DCAA9}");
  using Inherited = IUnknown;

  virtual HRESULT ChangeType(Variant* dest, const Variant* source, LCID lcid, VARTYPE vt) = 0;

protected:
  ~IVariantChangeType() = default;
};

// Authoring: the tree of script nodes of a document.
struct IScriptEntry;

struct IScriptNode : IUnknown {
  static constexpr GUID kIID = MakeGuid("{0AEE2A94-BCBB-11D0-8C72-00C04FC2B085}");
  using Inherited = IUnknown;

  // A held reference keeps the node object in memory but not in its tree, so ask this before using
  // a node kept across edits.
  virtual HRESULT Alive() = 0;
  virtual HRESULT Delete() = 0;
  virtual HRESULT GetParent(IScriptNode** parent) = 0;
  virtual HRESULT GetIndexInParent(ULONG* index) = 0;
  // The number the host gave when the code was added; it identifies the source, whereas the index
  // changes as siblings come and go.
  virtual HRESULT GetCookie(DWORD* cookie) = 0;
  virtual HRESULT GetNumberOfChildren(ULONG* count) = 0;
  virtual HRESULT GetChild(ULONG index, IScriptNode** child) = 0;
  virtual HRESULT GetLanguage(BSTR* language) = 0;
  virtual HRESULT CreateChildEntry(ULONG index, DWORD cookie, const BSTR& delimiter, IScriptEntry** entry) = 0;
  // item_names points to an array of item_count strings. signature and signature_index together
  // pick the function description the handler's parameters follow.
  virtual HRESULT CreateChildHandler(const BSTR& default_name, const BSTR* item_names, ULONG item_count,
                                     const BSTR& event_name, const BSTR& delimiter, ITypeInfo* signature,
                                     ULONG signature_index, ULONG index, DWORD cookie, IScriptEntry** entry) = 0;

protected:
  ~IScriptNode() = default;
};

// Extends the node interface, so its slots follow those of IScriptNode. A method added there would
// move every slot here and in IScriptScriptlet.
struct IScriptEntry : IScriptNode {
  static constexpr GUID kIID = MakeGuid("{0AEE2A95-BCBB-11D0-8C72-00C04FC2B085}");
  using Inherited = IScriptNode;

  virtual HRESULT GetText(BSTR* text) = 0;
  virtual HRESULT SetText(const BSTR& text) = 0;
  // The body is the code inside the procedure, while the text is the entry as a whole, including
  // any declaration around it.
  virtual HRESULT GetBody(BSTR* body) = 0;
  virtual HRESULT SetBody(const BSTR& body) = 0;
  virtual HRESULT GetName(BSTR* name) = 0;
  virtual HRESULT SetName(const BSTR& name) = 0;
  virtual HRESULT GetItemName(BSTR* name) = 0;
  virtual HRESULT SetItemName(const BSTR& name) = 0;
  // The type information and the index belong together; the index has no meaning without the type
  // it points into.
  virtual HRESULT GetSignature(ITypeInfo** signature, ULONG* index) = 0;
  virtual HRESULT SetSignature(ITypeInfo* signature, ULONG index) = 0;
  virtual HRESULT GetRange(ULONG* start, ULONG* length) = 0;

protected:
  ~IScriptEntry() = default;
};

struct IScriptScriptlet : IScriptEntry {
  static constexpr GUID kIID = MakeGuid("{0AEE2A96-BCBB-11D0-8C72-00C04FC2B085}");
  using Inherited = IScriptEntry;

  virtual HRESULT GetSubItemName(BSTR* name) = 0;
  virtual HRESULT SetSubItemName(const BSTR& name) = 0;
  virtual HRESULT GetEventName(BSTR* name) = 0;
  virtual HRESULT SetEventName(const BSTR& name) = 0;
  virtual HRESULT GetSimpleEventName(BSTR* name) = 0;
  virtual HRESULT SetSimpleEventName(const BSTR& name) = 0;

protected:
  ~IScriptScriptlet() = default;
};

// Takes code in order to describe it, not to run it: its parse calls have no result or exception
// argument.
struct IActiveScriptAuthor : IUnknown {
  static constexpr GUID kIID = MakeGuid("{9C109DA0-7006-11D1-B36C-00A0C911E8B2}");
  using Inherited = IUnknown;

  // Unlike the engine's AddNamedItem, it takes the object directly, since there is no site to ask
  // for it later.
  virtual HRESULT AddNamedItem(const BSTR& name, DWORD flags, IDispatch* object) = 0;
  virtual HRESULT AddScriptlet(const BSTR& default_name, const BSTR& code, const BSTR& item_name,
                               const BSTR& sub_item_name, const BSTR& event_name, const BSTR& delimiter, DWORD cookie,
                               DWORD flags) = 0;
  virtual HRESULT ParseScriptText(const BSTR& code, const BSTR& item_name, const BSTR& delimiter, DWORD cookie,
                                  DWORD flags) = 0;
  // The caller supplies attributes with room for length entries, and the method fills it in.
  virtual HRESULT GetScriptTextAttributes(const BSTR& code, ULONG length, const BSTR& delimiter, DWORD flags,
                                          SOURCE_TEXT_ATTR* attributes) = 0;
  virtual HRESULT GetScriptletTextAttributes(const BSTR& code, ULONG length, const BSTR& delimiter, DWORD flags,
                                             SOURCE_TEXT_ATTR* attributes) = 0;
  virtual HRESULT GetRoot(IScriptNode** root) = 0;
  virtual HRESULT GetLanguageFlags(DWORD* flags) = 0;
  virtual HRESULT GetEventHandler(IDispatch* object, const BSTR& item_name, const BSTR& sub_item_name,
                                  const BSTR& event_name, IScriptEntry** entry) = 0;
  virtual HRESULT RemoveNamedItem(const BSTR& name) = 0;
  virtual HRESULT AddTypeLib(REFGUID libid, DWORD major, DWORD minor, DWORD flags) = 0;
  // A library is identified by id and version together, so pass the same major and minor numbers
  // as when it was added.
  virtual HRESULT RemoveTypeLib(REFGUID libid, DWORD major, DWORD minor) = 0;
  // request is one of the trigger or commit numbers; the answer is a string whose characters each
  // act as such a key.
  virtual HRESULT GetChars(DWORD request, BSTR* chars) = 0;
  // What to offer at `caret` of `code` among the `requested` SCRIPT_CMPL list types: the list
  // types provided, where the list and the function name start, the member, the parameter
  // being typed and the object the list is about.
  virtual HRESULT GetInfoFromContext(const BSTR& code, ULONG length, ULONG caret, DWORD requested, DWORD* provided,
                                     ULONG* list_anchor, ULONG* function_anchor, DISPID* member_id,
                                     std::int32_t* current_parameter, IUnknown** object) = 0;
  // `commit` is non-zero when typing `ch` commits the chosen list entry.
  virtual HRESULT IsCommitChar(char32_t ch, std::int32_t* commit) = 0;

protected:
  ~IActiveScriptAuthor() = default;
};

}  // namespace qv
