/*
 * Implements the host object that scripts call: names become dispatch ids, and Invoke sends an id
 * to a stored script, a built-in member or the base class. The loading members meet in LoadEx,
 * which runs a script by name, immediate code, or the inherited handler found by walking the
 * component's template chain. The run context in the environment is shared state: LoadEx changes
 * its component key for a nested run and puts it back afterwards. Two tear-offs offer the same
 * object through IDispatchEx and a typed globals interface.
 */
#include "script/ovra/ovra_intf.h"

#include <QCoreApplication>
#include <algorithm>
#include <set>
#include <utility>

#include "automation/qv98.h"
#include "automation/wrapper_cache.h"
#include "config/component_template_list.h"
#include "config/components_config.h"
#include "config/qv_component.h"
#include "config/qv_configuration.h"
#include "foundation/program_errors.h"
#include "foundation/system_utils.h"
#include "foundation/trace_service.h"
#include "platform/com/error_info.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/at_exit.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/late_binding.h"
#include "script/host/ovra_environment.h"
#include "script/host/ovra_snippet.h"
#include "script/host/script_debugger.h"
#include "script/ovra/array_builtins.h"
#include "script/ovra/cipher_builtins.h"
#include "script/ovra/context_builtins.h"
#include "script/ovra/crpe_builtins.h"
#include "script/ovra/date_builtins.h"
#include "script/ovra/diagnostic_builtins.h"
#include "script/ovra/dialog_builtins.h"
#include "script/ovra/encoding_builtins.h"
#include "script/ovra/file_builtins.h"
#include "script/ovra/middle_tier_builtins.h"
#include "script/ovra/number_builtins.h"
#include "script/ovra/object_builtins.h"
#include "script/ovra/office_builtins.h"
#include "script/ovra/report_builtins.h"
#include "script/ovra/session_builtins.h"
#include "script/ovra/shell_builtins.h"
#include "script/ovra/sql_builtins.h"
#include "script/ovra/table_builtins.h"
#include "script/ovra/value_builtins.h"

namespace qv {

namespace {

constexpr const char* kSource = "Ovra";
// The number of arguments a loading member passes on, not counting the leading name, code or skip
// count.
constexpr int kLoadArguments = 8;

// Joins the groups into one index, built at the first lookup. The map points into the groups' own
// tables, which must therefore live as long as the process. If two rows shared an id, emplace
// would keep the one from the group listed first.
const std::map<DISPID, const ovra::TOvraBuiltin*>& BuiltinsById() {
  static const std::map<DISPID, const ovra::TOvraBuiltin*> rows = [] {
    std::map<DISPID, const ovra::TOvraBuiltin*> made;
    for (auto group :
         {ovra::ValueBuiltins(), ovra::DateBuiltins(), ovra::NumberBuiltins(), ovra::DiagnosticBuiltins(),
          ovra::CipherBuiltins(), ovra::EncodingBuiltins(), ovra::FileBuiltins(), ovra::SqlBuiltins(),
          ovra::TableDefinitionBuiltins(), ovra::ArrayBuiltins(), ovra::ShellBuiltins(), ovra::DialogBuiltins(),
          ovra::MiddleTierBuiltins(), ovra::ObjectBuiltins(), ovra::SessionBuiltins(), ovra::ContextBuiltins(),
          ovra::OfficeBuiltins(), ovra::ReportBuiltins(), ovra::CrpeBuiltins()})
      for (const ovra::TOvraBuiltin& row : group) made.emplace(row.dispid, &row);
    return made;
  }();
  return rows;
}

// Tells whether an id belongs to the interface at all, which is a wider question than whether it
// has a built-in row. Null means that the id is not a member.
const std::string* MemberName(DISPID id) {
  static const std::map<DISPID, std::string> names = [] {
    std::map<DISPID, std::string> made;
    for (const TOvraMemberName& member : OvraMembers()) made.emplace(member.id, member.name);
    return made;
  }();
  auto at = names.find(id);
  return at == names.end() ? nullptr : &at->second;
}

// The arguments of a dispatch call in the script's order.
std::vector<Variant> ScriptOrder(const DISPPARAMS* params) {
  std::vector<Variant> args;
  if (!params) return args;
  // The smaller of the two counts is subtracted because they are unsigned: a named count above the
  // total would otherwise wrap to a huge number.
  const UINT positional = params->cArgs - std::min(params->cArgs, params->cNamedArgs);
  args.reserve(positional);
  // COM stores arguments last to first, so the walk runs from the end of the array. Three
  // positional arguments are read as rgvarg[2], rgvarg[1], rgvarg[0].
  for (UINT i = params->cArgs; i > params->cArgs - positional; --i) args.push_back(params->rgvarg[i - 1]);
  return args;
}

// The eight arguments of a loading member in script order, omitted ones missing.
std::vector<Variant> LoadArguments(std::span<const Variant> given) {
  std::vector<Variant> args(kLoadArguments, Variant::Missing());
  // Positions are kept: two given arguments fill the first two places and leave six missing.
  // Anything past the eighth is ignored here; InvokeMember refuses such calls earlier.
  for (std::size_t i = 0; i < given.size() && i < args.size(); ++i) args[i] = given[i];
  return args;
}

}  // namespace

// Takes the members from the dispatch table of the type library, keeping the entries that start
// with "IOvra." and storing their names without it. The list is made once and sorted by id.
const std::vector<TOvraMemberName>& OvraMembers() {
  static const std::vector<TOvraMemberName> members = [] {
    std::vector<TOvraMemberName> made;
    const TDispatchTable& table = qv98::kIOvraDispatchTable;
    constexpr std::string_view kPrefix = "IOvra.";
    for (std::size_t i = 0; i < table.count; ++i) {
      const std::string_view name = table.entries[i].name;
      // A name shorter than the prefix simply compares unequal. The substr below cannot run past
      // the end, since it is reached only after a match.
      if (name.substr(0, kPrefix.size()) != kPrefix) continue;
      made.push_back({table.entries[i].memid, std::string(name.substr(kPrefix.size()))});
    }
    std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return made;
  }();
  return members;
}

// Null means that no group carries the member out. The loading members may lack a row too, as
// InvokeMember handles them by id.
const ovra::TOvraBuiltin* FindOvraBuiltin(DISPID id) {
  const auto& rows = BuiltinsById();
  auto at = rows.find(id);
  return at == rows.end() ? nullptr : at->second;
}

// ---------------------------------------------------------------- tear-offs

class TOvraIntf::TDispatchExTearOff final : public IDispatchEx {
public:
  // The tear-off stores just its owner. References are counted there, so it can be used for as
  // long as a client holds any interface of the object.
  explicit TDispatchExTearOff(TOvraIntf& owner) : owner_(owner) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return owner_.QueryInterface(iid, object); }
  ULONG AddRef() override { return owner_.AddRef(); }
  ULONG Release() override { return owner_.Release(); }
  HRESULT GetTypeInfoCount(UINT* count) override { return owner_.GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return owner_.GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override {
    return owner_.GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override {
    return owner_.Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  }
  HRESULT GetDispID(const BSTR& name, DWORD flags, DISPID* id) override {
    return owner_.GetDispID(name.str(), flags, id);
  }
  // The caller's service provider is not passed on; the rest goes to the owner's InvokeEx.
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                   IServiceProvider*) override {
    return owner_.InvokeEx(id, lcid, flags, params, result, excep_info);
  }
  HRESULT DeleteMemberByName(const BSTR&, DWORD) override { return S_OK; }
  HRESULT DeleteMemberByDispID(DISPID) override { return S_OK; }
  HRESULT GetMemberProperties(DISPID, DWORD, DWORD* properties) override {
    if (properties) *properties = 0;
    return S_OK;
  }
  HRESULT GetMemberName(DISPID, BSTR* name) override {
    if (name) *name = BSTR("");
    return S_OK;
  }
  HRESULT GetNextDispID(DWORD flags, DISPID id, DISPID* next) override { return owner_.GetNextDispID(flags, id, next); }
  HRESULT GetNameSpaceParent(IUnknown** parent) override {
    if (parent) *parent = nullptr;
    return S_OK;
  }

private:
  TOvraIntf& owner_;
};

// Offers the members as typed calls for clients that do not go through Invoke. Each call ends in
// the same functions or built-in rows that the dispatch path uses, so a change there shows on both
// paths.
class TOvraIntf::TGlobalsTearOff final : public IQvOvraGlobals {
public:
  explicit TGlobalsTearOff(TOvraIntf& owner) : owner_(owner) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return owner_.QueryInterface(iid, object); }
  ULONG AddRef() override { return owner_.AddRef(); }
  ULONG Release() override { return owner_.Release(); }
  HRESULT GetTypeInfoCount(UINT* count) override { return owner_.GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return owner_.GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override {
    return owner_.GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override {
    return owner_.Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  }

  // The objects of the run context, as the members of the same ids hand them out.
  HRESULT SelfDispatch(IDispatch** result) override { return Context(result, 0x6C); }
  HRESULT GridDispatch(IDispatch** result) override { return Context(result, 0x10B); }
  HRESULT ControlDispatch(IDispatch** result) override { return Context(result, 0x6B); }
  HRESULT ColumnDispatch(IDispatch** result) override { return Context(result, 0x69); }
  HRESULT NotebookDispatch(IDispatch** result) override { return Context(result, 0x10A); }
  HRESULT ReportDispatch(IDispatch** result) override {
    return Getter(result, [this] { return ovra::ReportObject(owner_); });
  }
  HRESULT CRPEDispatch(IDispatch** result) override {
    return Getter(result, [this] { return ovra::CurrentCrpe(owner_); });
  }
  HRESULT WindowDispatch(IDispatch** result) override { return Context(result, 0x65); }
  HRESULT ApplicationDispatch(IDispatch** result) override {
    return Getter(result, [this] { return ovra::SessionApplication(owner_.configuration_); });
  }
  HRESULT SystemDispatch(IDispatch** result) override {
    return Getter(result, [this] { return ovra::SessionSystem(owner_.configuration_); });
  }
  // The level always has a value here, so the default for a missing level does not come into play
  // on this path.
  HRESULT LoadComponentDispatch(const Variant& key, std::int32_t level, IDispatch** result) override {
    return Getter(result, [&] { return owner_.LoadComponent(key, Variant(level)); });
  }
  HRESULT CloseActiveWindow() override { return CallRow(0x142, {}); }
  HRESULT InvokeMenu(std::int32_t menu_or_command, const Variant& item) override {
    return CallRow(0x143, {Variant(menu_or_command), item});
  }
  HRESULT Dialog(const std::string& prompt) override { return CallRow(0x144, {Variant(prompt)}); }
  // Goes straight to LoadEx with the name as given. The caller's result is written after the run
  // has succeeded, so a script that raises leaves it untouched.
  HRESULT Load(const std::string& script, std::span<const Variant> args, Variant* result) override {
    try {
      Variant value;
      owner_.LoadEx(script, TOvraLoadMode::kByName, value, args, 0);
      if (result) *result = std::move(value);
      return S_OK;
    } catch (...) {
      return HandleSafeCallException(kSource, qv98::IOvra::kIID);
    }
  }
  HRESULT Restart() override { return CallRow(0x166, {}); }

private:
  // Common frame of the object getters: clears the result, makes the object and passes its
  // reference to the caller through Detach. No exception may cross the COM boundary, so whatever
  // is thrown becomes a failure HRESULT.
  template <class Make>
  HRESULT Getter(IDispatch** result, Make make) {
    if (!result) return E_POINTER;
    *result = nullptr;
    try {
      *result = make().Detach();
      return S_OK;
    } catch (...) {
      return HandleSafeCallException(kSource, qv98::IOvra::kIID);
    }
  }
  HRESULT Context(IDispatch** result, DISPID id) {
    return Getter(result, [&] { return ovra::ContextObject(owner_, id); });
  }
  static HRESULT Nil(IDispatch** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    return S_OK;
  }
  // The member's built-in row, called as a safe call.
  HRESULT CallRow(DISPID id, std::vector<Variant> args) {
    try {
      ovra::TOvraCall call{owner_, args, DISPATCH_METHOD};
      FindOvraBuiltin(id)->fn(call);
      return S_OK;
    } catch (...) {
      return HandleSafeCallException(kSource, qv98::IOvra::kIID);
    }
  }

  TOvraIntf& owner_;
};

// ---------------------------------------------------------------- the object

TOvraIntf::TOvraIntf(TAutoObjectFactory* factory, TOvraEnvironment& environment)
    : TQvAutoObject(factory),
      environment_(&environment),
      configuration_(environment.Session()),
      dispatch_ex_(std::make_unique<TDispatchExTearOff>(*this)),
      globals_(std::make_unique<TGlobalsTearOff>(*this)) {
  // The environment holds the object for the session: it is never deferred.
  SetOwnsObject(true);
  // Computed once per object. Each half holds 16 bits, so major 4 and minor 2 are kept as
  // 0x00040002.
  const TFileVersion version = ProgramVersion();
  file_version_ms_ = (static_cast<std::uint32_t>(version.Major) << 16) | static_cast<std::uint16_t>(version.Minor);
  file_version_ls_ = (static_cast<std::uint32_t>(version.Release) << 16) | static_cast<std::uint16_t>(version.Build);
}

// Defined here because destroying the tear-offs needs their complete classes.
TOvraIntf::~TOvraIntf() = default;

// The two tear-off interfaces are answered first, since they are separate objects that the base
// class cannot reach. The reference is added on this object, where the tear-offs' Release will
// take it off again.
HRESULT TOvraIntf::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IDispatchEx::kIID) {
    *object = static_cast<IDispatchEx*>(dispatch_ex_.get());
    AddRef();
    return S_OK;
  }
  if (iid == IQvOvraGlobals::kIID) {
    *object = static_cast<IQvOvraGlobals*>(globals_.get());
    AddRef();
    return S_OK;
  }
  // The coclass's default interface is the dual IOvra, not the neighbour of its class id that
  // the other classes' dispinterfaces have.
  if (iid == qv98::IOvra::kIID) return TQvAutoObject::ObjQueryInterface(IDispatch::kIID, object);
  return TQvAutoObject::ObjQueryInterface(iid, object);
}

IDebugApplication* TOvraIntf::DebugApplication() const { return ScriptDebugApplication(); }

// Asks through QueryInterface so that the returned pointer carries its own reference.
ComPtr<IDispatch> TOvraIntf::HostDispatch() {
  ComPtr<IDispatch> dispatch;
  QueryInterface(IDispatch::kIID, dispatch.PutVoid());
  return dispatch;
}

bool TOvraIntf::RunningSandboxedScript() const { return environment_->Sandboxed(); }

void TOvraIntf::ProcessMessages() {
  // Announced before events are processed, because a handler run by processEvents may start
  // further scripts before this call returns.
  EnterEventLoopInScriptRun();
  QCoreApplication::processEvents();
}

// Looks up every name as a member of its own, where the usual COM reading takes the names after
// the first as parameter names. Stored scripts come before built-in members, so a script with a
// member's name hides it. The first unknown name ends the lookup, and the ids after it are not
// set; a count of 0 answers DISP_E_UNKNOWNNAME.
HRESULT TOvraIntf::GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  HRESULT answer = DISP_E_UNKNOWNNAME;
  for (UINT i = 0; i < count; ++i) {
    environment_->UpdateScriptNumberIndex();
    if (const int number = environment_->ScriptNumber(names[i]); number > 0) {
      // Numbers start at 1, so the first stored script gets the id after OVRA_DISPID_STORED_FIRST.
      // InvokeStoredScript subtracts the same constant, so the two must change together.
      ids[i] = OVRA_DISPID_STORED_FIRST + number;
      answer = S_OK;
      continue;
    }
    answer = TQvAutoObject::GetIDsOfNames(iid, &names[i], 1, lcid, &ids[i]);
    if (FAILED(answer)) return answer;
  }
  return answer;
}

// The stored range is tested first, then the interface's own members. What is left, such as
// members of the wrapper itself, goes to the base class.
HRESULT TOvraIntf::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                          EXCEPINFO* excep_info, UINT* arg_err) {
  if (id >= OVRA_DISPID_STORED_FIRST && id <= OVRA_DISPID_STORED_LAST)
    return InvokeStoredScript(id, iid, lcid, flags, params, result, excep_info, arg_err);
  if (MemberName(id)) return InvokeMember(id, flags, params, result, excep_info);
  return TQvAutoObject::Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
}

HRESULT TOvraIntf::InvokeMember(DISPID id, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info) {
  // Cleared at the start, so a call that fails leaves an empty result and not an old value.
  if (result) *result = Variant();
  const ovra::TOvraBuiltin* row = FindOvraBuiltin(id);
  try {
    std::vector<Variant> args = ScriptOrder(params);
    Variant value;
    switch (id) {
      case 0xDD:     // Load
      case 0x135:    // Inherited
      case 0x136:    // InheritedSkip
      case 0x137: {  // ExecuteOvra
        // Only Inherited can do without arguments, since the running event already tells it what
        // to look for. The other three need their name, code or skip count.
        if (id != 0x135 && args.empty()) return DISP_E_BADPARAMCOUNT;
        const bool first_is_name = id != 0x135;
        // Leaves out the leading argument where there is one. The offset of 1 is valid because an
        // empty list has been refused above.
        const std::span<const Variant> rest(args.data() + (first_is_name ? 1 : 0),
                                            args.size() - (first_is_name ? 1 : 0));
        // The limit applies to what is passed on, so Load accepts a name and eight arguments, nine
        // in all.
        if (rest.size() > kLoadArguments) return DISP_E_BADPARAMCOUNT;
        Variant first = first_is_name ? args[0] : Variant();
        // An object passed as the name, code or skip count is replaced by the value of its default
        // property before it is converted.
        if (first_is_name) ResolveDefaultProperty(first, true);
        const TOvraLoadMode mode = id == 0xDD    ? TOvraLoadMode::kByName
                                   : id == 0x137 ? TOvraLoadMode::kImmediate
                                                 : TOvraLoadMode::kInherited;
        // InheritedSkip(1, a, b) becomes a skip of 1 with the arguments a and b and an empty
        // script name. The other modes use a skip of 0.
        const int skip = id == 0x136 ? ChangeType(first, VT_I4).lVal() : 0;
        LoadEx(id == 0x136 ? std::string() : (first_is_name ? first.ToString() : std::string()), mode, value, rest,
               skip);
        break;
      }
      case 0x134: {  // LoadComponent
        if (args.empty() || args.size() > 2) return DISP_E_BADPARAMCOUNT;
        value = Variant(LoadComponent(args[0], args.size() > 1 ? args[1] : Variant::Missing()).Get());
        break;
      }
      default: {
        // The name can be used without a test because Invoke has already found it for this id.
        if (!row) {
          return SetComError(E_NOTIMPL, kSource, "Ovra." + *MemberName(id) + " is not implemented.", qv98::IOvra::kIID);
        }
        // A writable property takes its new value after its parameters.
        const std::size_t most = row->params.size() + (row->kind == ovra::TOvraMemberKind::kProperty ? 1 : 0);
        // With two parameters, one of them required, a method takes one or two arguments and a
        // writable property takes up to three.
        if (args.size() < static_cast<std::size_t>(row->required) || args.size() > most) return DISP_E_BADPARAMCOUNT;
        ovra::TOvraCall call{*this, args, flags};
        value = row->fn(call);
        break;
      }
    }
    if (result) *result = std::move(value);
    return S_OK;
  } catch (...) {
    // Whatever a member throws ends here as exception info and a failure result, so that no C++
    // exception reaches the script engine.
    return ExceptionToExcepInfo(kSource, excep_info);
  }
}

// Runs a stored script as if it were a method of the host object. The id leads to a number and the
// number to a cached procedure, which is then invoked through its own dispatch.
HRESULT TOvraIntf::InvokeStoredScript(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                                      EXCEPINFO* excep_info, UINT* arg_err) {
  // Stored scripts can be called but not read or assigned as properties.
  if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
  std::string name;
  ITraceService* trace = Debugging();
  const int timer = trace ? trace->NewTimer("Executing script", {}) : 0;
  // Stops the timer on every way out, exceptions included. It captures the name by reference, so
  // the trace shows the name found further down and not the empty one present here.
  TAtExit close([&] {
    if (!trace) return;
    const TTraceArg arg(name);
    trace->StopTimer(timer, "Executing script %1", TTraceArgs(&arg, 1));
  });
  try {
    const int number = id - OVRA_DISPID_STORED_FIRST;
    TOvraProcObj* proc = environment_->ScriptOfNumber(number);
    if (!proc) {
      // The number may still be known by name after its procedure has gone. The name is then added
      // to the message so that the user can tell which script was meant.
      name = environment_->ScriptNameOfNumber(number);
      if (name.empty()) throw Exception("Method with dispID " + std::to_string(number) + " no longer exists");
      throw Exception("Method with dispID " + std::to_string(number) + " no longer exists and was called '" + name +
                      "'");
    }
    name = proc->Name();
    // The call may refresh the cache: the procedure lives until it returns.
    TOwnedOvraProc keep(TOvraProcObj::AddRefProc(proc));
    EXCEPINFO local;
    // A caller may decline exception info, but the check after the call needs it, so a local one
    // stands in.
    EXCEPINFO* info = excep_info ? excep_info : &local;
    HRESULT hr = proc->Invoke(0, iid, lcid, flags, params, result, info, arg_err);
    // The raw result is checked with the snippet and the exception details before it is returned.
    // An exception raised there is traced and converted by the handler below.
    CheckScriptResult(hr, proc->Snippet(), info);
    return hr;
  } catch (const std::exception& e) {
    TraceException(e.what());
    return ExceptionToExcepInfo(kSource, excep_info);
  }
}

// Gives a name the same id as GetIDsOfNames, with stored scripts first. The flags are ignored,
// including a request for a case-sensitive match.
HRESULT TOvraIntf::GetDispID(const std::string& name, DWORD /*flags*/, DISPID* id) {
  if (!id) return E_POINTER;
  environment_->UpdateScriptNumberIndex();
  if (const int number = environment_->ScriptNumber(name); number > 0) {
    *id = OVRA_DISPID_STORED_FIRST + number;
    return S_OK;
  }
  return TQvAutoObject::GetIDsOfNames(GUID_NULL, &name, 1, 0, id);
}

HRESULT TOvraIntf::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                            EXCEPINFO* excep_info) {
  // Both outputs are emptied here because Invoke does not do so on every path; a stored script
  // called without DISPATCH_METHOD returns before it touches them.
  if (result) *result = Variant();
  if (excep_info) *excep_info = EXCEPINFO();
  return Invoke(id, GUID_NULL, lcid, flags, params, result, excep_info, nullptr);
}

// Enumerates by rebuilding the sorted id list on each call and answering the first id above the
// given one. No position is kept, so scripts may come and go between calls: with ids 101 and 105,
// asking after 103 gives 105.
HRESULT TOvraIntf::GetNextDispID(DWORD /*flags*/, DISPID id, DISPID* next) {
  if (!next) return E_POINTER;
  std::vector<DISPID> ids;
  for (const TOvraMemberName& member : OvraMembers()) ids.push_back(member.id);
  environment_->UpdateScriptNumberIndex();
  // Only scripts now in the cache are listed, although others can still be found by name.
  for (const auto& [name, number] : environment_->ScriptNumbers())
    if (environment_->CachedScript(name)) ids.push_back(OVRA_DISPID_STORED_FIRST + number);
  std::sort(ids.begin(), ids.end());
  // The start value is handled apart because it is itself a number, -1; a search from it would
  // pass over ids that are not greater.
  auto after = id == DISPID_STARTENUM ? ids.begin() : std::upper_bound(ids.begin(), ids.end(), id);
  // The end is reported as S_FALSE together with the start value. An empty list ends the same way.
  if (after == ids.end()) {
    *next = DISPID_STARTENUM;
    return S_FALSE;
  }
  *next = *after;
  return S_OK;
}

// ---------------------------------------------------------------- loading members

void TOvraIntf::LoadEx(const std::string& script_or_code, TOvraLoadMode mode, Variant& result,
                       std::span<const Variant> given, int skip) {
  // Every return without a run below leaves this empty result, which is how an absent inherited
  // handler or empty code appears to the caller.
  result = Variant();
  const std::vector<Variant> args = LoadArguments(given);
  TOvraRunContext& context = environment_->Context();
  std::string label;
  switch (mode) {
    case TOvraLoadMode::kByName: label = script_or_code; break;
    case TOvraLoadMode::kInherited:
      // For the event "OnClick" the trace shows "inherited OnClick", or "inherited(2)OnClick" with
      // a skip of 2.
      label = skip == 0 ? "inherited " + context.event_name
                        : "inherited(" + std::to_string(skip) + ")" + context.event_name;
      break;
    case TOvraLoadMode::kImmediate: label = "immediate code"; break;
  }
  TTraceSection section("Executing Ovra '%1'", {label});
  // An inherited run moves the context to the template whose code it executes. The old key is put
  // back on every exit, also when the script raises, or the calling script would go on under the
  // wrong component.
  const std::int32_t saved_key = context.component_key;
  TAtExit restore([&] { environment_->Context().component_key = saved_key; });
  try {
    if (mode == TOvraLoadMode::kImmediate) {
      if (script_or_code.empty()) return;
      TOwnedOvraProc proc(NewOvraProc(environment_, script_or_code, label, "", "", "", ""));
      if (!TOvraProcObj::Compile(proc.get())) throw Exception("Syntax error");
      std::vector<Variant> supplied;
      // Omitted arguments are dropped and the rest move up, so values 1, missing, 3 reach the code
      // as 1, 3. Stored and inherited scripts keep the gap instead.
      for (const Variant& arg : args)
        if (!arg.IsMissing()) supplied.push_back(arg);
      // Immediate code runs with the caller's own context, so it sees the same component, sender,
      // column and grid.
      environment_->RunProc(proc.get(), context.self, context.component_key, context.event_name, label, context.sender,
                            context.column, context.grid, supplied, nullptr, false, &result);
      return;
    }

    // Remains empty for a script loaded by name. An inherited procedure is made afresh for the
    // call, and this is what frees it.
    TOwnedOvraProc owned;
    TOvraProcObj* proc = nullptr;
    std::string code;
    if (mode == TOvraLoadMode::kByName) {
      bool read_only = false;
      environment_->LoadScript(script_or_code, read_only, code, proc);
    } else {
      std::int32_t template_key = 0;
      owned.reset(InheritedProc(skip, template_key, code));
      proc = owned.get();
      // A nested Inherited starts its walk from this key. Without the change it would find the
      // same handler again and not the one above it.
      if (proc) context.component_key = template_key;
    }
    if (!proc || code.empty()) return;
    // The reversed array from the last supplied argument: omitted ones before it stay.
    std::size_t count = args.size();
    while (count > 0 && args[count - 1].IsMissing()) --count;
    // Turns the arguments into COM order. Given a, missing, c, the count is 3 and the block holds
    // c, missing, a; the five trailing missing ones are left out. The block must stay alive
    // through the call, as params points into it.
    std::vector<Variant> block(args.rbegin() + static_cast<std::ptrdiff_t>(args.size() - count), args.rend());
    DISPPARAMS params;
    params.rgvarg = block.data();
    params.cArgs = static_cast<UINT>(block.size());
    EXCEPINFO info;
    // The procedure lives until the call returns, whatever the call does to the cache.
    TOwnedOvraProc keep(TOvraProcObj::AddRefProc(proc));
    const HRESULT hr = proc->Invoke(0, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &info, nullptr);
    // A failed result becomes an exception here, so callers of LoadEx see errors in one form only.
    if (FAILED(hr)) RaiseInvokeError(hr, info, true);
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
}

Variant TOvraIntf::ExecuteOvraCode(const std::string& code, std::span<const Variant> args) {
  Variant result;
  LoadEx(code, TOvraLoadMode::kImmediate, result, args, 0);
  return result;
}

// The template list is loaded when first needed and then reused by the session. After this call
// returns, Templates() is not null, which both callers rely on.
void TOvraIntf::LoadTemplates() {
  if (!configuration_->Templates()) configuration_->ComponentsConfig().LoadComponentTemplates(*configuration_, false);
  if (!configuration_->Templates()) throw Exception("Invalid component key 0");
}

// Finds the code that the running handler inherits. The first template with code for the event is
// taken as the running one, and the next with code is the answer. Take templates 5 with code, 6
// without and 7 with, and skip 0: 5 sets found and s to 1; 6 lowers s to 0, is empty and raises it
// again; 7 lowers it to 0 and ends the walk.
TOvraProcObj* TOvraIntf::InheritedProc(int skip, std::int32_t& template_key, std::string& code) {
  const TOvraRunContext& context = environment_->Context();
  // Without a current object there is no chain to walk; key 0 then means that nothing is
  // inherited, which is not an error.
  std::int32_t key = context.self ? context.component_key : 0;
  if (key == 0 || !configuration_) return nullptr;
  LoadTemplates();
  TQvComponentTemplateList& templates = *configuration_->Templates();
  bool found = false;
  int s = skip;
  std::set<std::int32_t> seen;
  TQvComponentTemplate* walked = nullptr;
  std::string value;
  do {
    // Key 0 marks the end of the chain. Reaching it means that no further code exists for the
    // event.
    if (key == 0) return nullptr;
    // The first key always goes into the empty set, so walked is set by the time a repeat can be
    // reported.
    if (!seen.insert(key).second) {
      // A template chain that comes back to itself: reported once per session, nothing runs.
      if (reported_loops_.insert(key).second) {
        ReportConfigurationError(configuration_, "TOvraIntf.Inherited: " + walked->ComponentName() + "(" +
                                                     std::to_string(walked->ComponentKey()) +
                                                     ") has recursion at key " + std::to_string(key));
      }
      return nullptr;
    }
    walked = &templates.GetTemplate(key);
    // The key moves on to the parent at once, so after this line it names the next step and walked
    // the current one. That is why the template key below is read from walked.
    key = walked->InheritedKey();
    // Levels passed while s is still above zero are counted without reading their code.
    if (found && s > 0) --s;
    if (s == 0 || !found) {
      value = walked->GetOwnPropertyValue(configuration_, context.event_name);
      if (found && value.empty()) {
        ++s;
      } else if (!value.empty() && !found) {
        ++s;
        found = true;
      }
    }
  } while (!(found && s == 0));
  template_key = walked->ComponentKey();
  code = value;
  // The name tells traces and error texts where the code came from, for example
  // "OnClick_Button_42" for the template Button with key 42.
  const std::string name =
      context.event_name + "_" + walked->ComponentName() + "_" + std::to_string(walked->ComponentKey());
  // The caller takes ownership of the new procedure.
  return NewOvraProc(environment_, code, name, "", "", "", "");
}

// Builds a component from its template and returns it as an automation object that owns it. The
// component lives until the last reference to that object is released.
ComPtr<IDispatch> TOvraIntf::LoadComponent(const Variant& key_value, const Variant& level_value) {
  if (!configuration_) throw Exception("Invalid component key 0");
  LoadTemplates();
  Variant key = key_value;
  ResolveDefaultProperty(key, true);
  TQvComponentTemplateList& templates = *configuration_->Templates();
  std::int32_t component_key = 0;
  // The mask removes the by-reference flag, so a string variable is recognised like a literal. A
  // string is taken as a name even if it holds digits: "12" looks for a component called 12, while
  // the number 12 is a key.
  if ((key.vt() & VT_TYPEMASK) == VT_BSTR || (key.vt() & VT_TYPEMASK) == VT_STRING)
    component_key = templates.GetComponentKeyByName(key.ToString());
  else
    component_key = ChangeType(key, VT_I4).lVal();
  // Called just for its check: an unknown key raises here, before anything is built.
  templates.GetTemplate(component_key);  // "Invalid component key <key>"
  const std::int32_t level = level_value.IsMissing() ? 0 : ChangeType(level_value, VT_I4).lVal();
  std::unique_ptr<TQvComponent> component(
      configuration_->ComponentsConfig().BuildComponent(*configuration_, nullptr, nullptr, component_key, level));
  if (!component) return nullptr;
  // Ownership passes from the typed pointer to the wrapper through release, so the component must
  // not be freed here afterwards.
  ComPtr<TQvAutoObject> wrapper = TQvAutoObject::CreateOwning(std::unique_ptr<TReflected>(component.release()));
  if (!wrapper) return nullptr;
  ComPtr<IDispatch> result;
  // The result holds its own reference, which keeps the wrapper and its component alive when the
  // local pointer goes.
  wrapper->QueryInterface(qv98::IAutoObject::kIID, result.PutVoid());
  return result;
}

}  // namespace qv
