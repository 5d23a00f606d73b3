#pragma once
// TOvraIntf: the host object "Ovra" of one session, the named item with global members of
// every script engine of the session. Scripts call its built-in members (IOvra of the
// program's type library) and every stored script of the session by bare name.
//
// Dispatch ids: the members of IOvra keep their type-library ids; the stored script numbered
// n in the environment's ScriptNumbers has 0x700000 + n. Stored scripts are looked up before
// the type library, so a stored script named like a built-in hides the built-in for the
// session. A member with a row in the built-in tables runs it as a safe call (result cleared
// first, an exception becomes DISP_E_EXCEPTION with its text); one without a row answers
// E_NOTIMPL with error info naming it.
//
// The object also answers IDispatchEx (enumerations end with S_FALSE) and IQvOvraGlobals, the
// engine's direct calls for the run context. The two are tear-offs that share the object's
// count; its one IDispatch is IOvra's.

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "automation/auto_object.h"
#include "platform/com/dispatch_ex.h"
#include "script/engine/ovra_host.h"
#include "script/ovra/ovra_builtins.h"

namespace qv {

class TOvraEnvironment;
class TOvraProcObj;
class TQvConfiguration;

// The first and last dispatch id of the stored scripts.
constexpr DISPID OVRA_DISPID_STORED_FIRST = 0x700000;
constexpr DISPID OVRA_DISPID_STORED_LAST = 0x7FFFFF;

// The class ID of the coclass Ovra.
inline constexpr GUID CLSID_Ovra = MakeGuid("{B6D2200F-F0A2-11D1-BC8D-00104B226CE4}");

// What LoadEx runs.
enum class TOvraLoadMode { kByName = 0, kInherited = 1, kImmediate = 2 };

class TOvraIntf : public TQvAutoObject, public ovra::IOvraBuiltinHost {
public:
  TOvraIntf(TAutoObjectFactory* factory, TOvraEnvironment& environment);
  ~TOvraIntf() override;

  // The host object of `environment`, made through the "Ovra" factory (the host unit must
  // have started).
  static ComPtr<TOvraIntf> Create(TOvraEnvironment& environment);

  TQvConfiguration* Configuration() const { return configuration_; }
  // The program's version: major and minor in the high half, release and build in the low.
  std::uint32_t FileVersionMS() const { return file_version_ms_; }
  std::uint32_t FileVersionLS() const { return file_version_ls_; }

  // IDispatch: stored scripts, then the type library.
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

  // IDispatchEx (through the tear-off).
  HRESULT GetDispID(const std::string& name, DWORD flags, DISPID* id);
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info);
  // The member after `id` in id order (type-library members, then the stored scripts);
  // S_FALSE after the last.
  HRESULT GetNextDispID(DWORD flags, DISPID id, DISPID* next);

  // The loading members. `args` holds up to eight arguments in script order (omitted ones
  // missing); the result is cleared first.
  void LoadEx(const std::string& script_or_code, TOvraLoadMode mode, Variant& result, std::span<const Variant> args,
              int skip);
  // The component of `key` (a key or a component name) built with `level` levels of
  // children, as an owning wrapper; null when no wrapper class fits it.
  ComPtr<IDispatch> LoadComponent(const Variant& key, const Variant& level);

  // ovra::IOvraBuiltinHost
  bool RunningSandboxedScript() const override;
  TOvraEnvironment* Environment() const override { return environment_; }
  TQvConfiguration* Session() const override { return configuration_; }
  void ProcessMessages() override;
  IDebugApplication* DebugApplication() const override;
  Variant ExecuteOvraCode(const std::string& code, std::span<const Variant> args) override;
  ComPtr<IDispatch> HostDispatch() override;
  std::uint32_t ProgramVersionMS() const override { return file_version_ms_; }
  std::uint32_t ProgramVersionLS() const override { return file_version_ls_; }

  std::string GetClassName() const override { return "Ovra"; }

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TDispatchExTearOff;
  class TGlobalsTearOff;

  HRESULT InvokeStoredScript(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                             EXCEPINFO* excep_info, UINT* arg_err);
  HRESULT InvokeMember(DISPID id, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info);
  // The inheritance walk: a new procedure over the definition to run (the caller releases
  // it) with its template's key and text, or null when there is nothing to run.
  TOvraProcObj* InheritedProc(int skip, std::int32_t& template_key, std::string& code);
  // The session's component templates, read when they were not.
  void LoadTemplates();

  TOvraEnvironment* environment_;
  TQvConfiguration* configuration_;
  std::uint32_t file_version_ms_ = 0;
  std::uint32_t file_version_ls_ = 0;
  std::unique_ptr<TDispatchExTearOff> dispatch_ex_;
  std::unique_ptr<TGlobalsTearOff> globals_;
  // Template keys whose looping chain was reported.
  std::set<std::int32_t> reported_loops_;
};

// The built-in row of dispatch id `id`, or null when the member waits for its body.
const ovra::TOvraBuiltin* FindOvraBuiltin(DISPID id);
// The members of IOvra as the type library declares them: (id, name) in id order.
struct TOvraMemberName {
  DISPID id;
  std::string name;
};
const std::vector<TOvraMemberName>& OvraMembers();

}  // namespace qv
