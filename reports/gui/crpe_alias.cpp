/*
 * Wraps a TCrpe report component in a scriptable CrystalAlias object and connects it to the script
 * built-ins. Installing enters a wrapper-cache row, so that a TCrpe handed out as a dispatch
 * object gets a TQvCRPEAlias, and gives the built-ins two hooks. One hook finds the component
 * behind the current report form, the other makes a new component with the session's connect text.
 * Both store the session in the wrapper, and Invoke asks that session on each call whether reading
 * the connect text has to be refused.
 */
#include "reports/gui/crpe_alias.h"

#include <memory>

#include "automation/auto_object_view.h"
#include "automation/component_object.h"
#include "automation/object_model_classes.h"
#include "automation/wrapper_cache.h"
#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "platform/com/error_info.h"
#include "platform/reportengine/crpe.h"
#include "platform/rtl/exceptions.h"
#include "reports/gui/report_dialog.h"
#include "reports/gui/report_form.h"
#include "script/host/ovra_environment.h"
#include "script/ovra/crpe_builtins.h"

namespace qv {

namespace {

constexpr const char* kSource = "CrystalAlias";

bool Sandboxed(const TQvConfiguration* session) { return session && session->RunningSandboxedScript(); }

}  // namespace

class TQvCRPEAlias::TFace final : public TAutoObjectView<qv98::ICrystalAlias> {
public:
  explicit TFace(TQvCRPEAlias& owner) : TAutoObjectView(owner) {}
};

TQvCRPEAlias::TQvCRPEAlias(TAutoObjectFactory* factory)
    : TQvAutoObject(factory), face_(std::make_unique<TFace>(*this)) {}

TQvCRPEAlias::~TQvCRPEAlias() = default;

TCrpe* TQvCRPEAlias::Component() const { return dynamic_cast<TCrpe*>(Object()); }

HRESULT TQvCRPEAlias::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                             EXCEPINFO* excep_info, UINT* arg_err) {
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  // Calls with a put flag skip this check and go straight to the base class; what is held back
  // here is handing the text out.
  if (!put && Sandboxed(session_)) {
    // The id comes from the base class's name lookup, so it is asked for by name once and kept. A
    // failed lookup is remembered as DISPID_UNKNOWN and not repeated.
    if (!connect_id_known_) {
      const std::string name = "Connect";
      connect_id_known_ = true;
      if (FAILED(TQvAutoObject::GetIDsOfNames(GUID_NULL, &name, 1, lcid, &connect_id_))) connect_id_ = DISPID_UNKNOWN;
    }
    // The connect text holds the session's database login.
    if (id == connect_id_ && connect_id_ != DISPID_UNKNOWN) {
      // ExceptionToExcepInfo takes no exception argument and works on the one in flight, so the
      // refusal is thrown and caught on the spot to fill excep_info and get the HRESULT to return.
      try {
        throw EOleSysError(HResultText(E_ACCESSDENIED), E_ACCESSDENIED);
      } catch (...) {
        return ExceptionToExcepInfo(kSource, excep_info);
      }
    }
  }
  return TQvAutoObject::Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
}

HRESULT TQvCRPEAlias::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // Both interface ids are answered with the same face object. The face belongs to this object, so
  // the reference is counted here and the face lives as long as its owner.
  if (iid == qv98::ICrystalAlias::kIID || iid == qv98::DICrystalAlias::kIID) {
    *object = static_cast<qv98::ICrystalAlias*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvAutoObject::ObjQueryInterface(iid, object);
}

std::string NewCrpeConnect(TQvConfiguration& session) {
  TQvDatabase* database = session.ActiveDatabase();
  if (!database) throw Exception("The session has no main database.");
  TSystemComponent* system = session.SystemComponentObject();
  std::string source = system ? system->DataSource() : std::string();
  // With an empty DataSource, server SRV, user u, password p and database D the result is
  // "DSN=SRV;UID=u;PWD=p;DSQ=D".
  if (source.empty()) source = database->Server();
  // Both getters refuse while the session runs a sandboxed script.
  const std::string& user = database->DatabaseUsername();
  const std::string& password = database->DatabasePassword();
  return "DSN=" + source + ";UID=" + user + ";PWD=" + password + ";DSQ=" + database->Database();
}

namespace {

// The alias of `crpe` answering to `session`'s sandbox.
ComPtr<IDispatch> AliasFor(TCrpe* crpe, TQvConfiguration* session) {
  ComPtr<IDispatch> dispatch = ObjectToDispatch(crpe);
  // The session is set again on each hand-out, so an alias that already exists for the component
  // answers to the session asking now.
  if (auto* alias = dynamic_cast<TQvCRPEAlias*>(AutoObjectOfDispatch(dispatch.Get()))) alias->SetSession(session);
  return dispatch;
}

}  // namespace

ComPtr<IDispatch> CreateCrpe(TQvConfiguration& session) {
  auto crpe = std::make_unique<TCrpe>();
  // The connect text is set while the unique_ptr still owns the component, so an exception from
  // NewCrpeConnect frees it and leaves no wrapper behind.
  crpe->SetConnect(NewCrpeConnect(session));
  ComPtr<TQvAutoObject> owner = TQvAutoObject::CreateOwning(std::move(crpe), &MakeMappedWrapper);
  if (auto* alias = dynamic_cast<TQvCRPEAlias*>(owner.Get())) alias->SetSession(&session);
  return ComPtr<IDispatch>(static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(owner.Get())));
}

TReportFormComponent* CurrentReportForm(ovra::IOvraBuiltinHost& host) {
  TOvraEnvironment* environment = host.Environment();
  if (!environment) return nullptr;
  // The context keeps its sender const, and callers need a form they can change. A sender of
  // another type falls through to the active dialog.
  if (auto* form = dynamic_cast<const TReportFormComponent*>(environment->Context().sender))
    return const_cast<TReportFormComponent*>(form);
  // Else the report dialog the session shows, found as Report finds it.
  return dynamic_cast<TReportFormComponent*>(environment->GetActiveReportDialog().report_form);
}

namespace {

ComPtr<TQvAutoObject> AliasWrapper(TReflected& object) {
  return ComPtr<TQvAutoObject>(MakeObjectModelWrapper<TQvCRPEAlias>("CrystalAlias", &object).Get());
}

ComPtr<IUnknown> MakeUnwrapped(TAutoObjectFactory& factory) {
  ComPtr<TQvCRPEAlias> object = TQvAutoObject::Make<TQvCRPEAlias>(&factory, nullptr);
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

ComPtr<IDispatch> CurrentCrpeOf(ovra::IOvraBuiltinHost& host) {
  TReportFormComponent* form = CurrentReportForm(host);
  TReportDlg* dialog = form ? form->ReportDialog() : nullptr;
  TCrpe* crpe = dialog ? dialog->CrystalRPE() : nullptr;
  // A missing form, dialog or component ends in an empty pointer here, not in an exception.
  return crpe ? AliasFor(crpe, host.Session()) : ComPtr<IDispatch>();
}

}  // namespace

void InstallCrpeAutomation() {
  static bool installed = false;
  // The guard keeps a second call from adding another mapping row. The hooks below are outside it
  // and are simply set to the same two functions again.
  if (!installed) {
    installed = true;
    RegisterWrappedClass("TCrpe", &TCrpe::StaticClassInfo);
    SetObjectModelMaker("CrystalAlias", &MakeUnwrapped);
    // A report component is none of the classes of the table's own rows, so its row may come
    // first without changing what any other object is handed out as.
    AddWrapperMapping({0, "TCrpe", [](TReflected& object) { return dynamic_cast<TCrpe*>(&object) != nullptr; },
                       &AliasWrapper, nullptr});
  }
  ovra::SetCrpeHooks({&CurrentCrpeOf, &CreateCrpe});
}

}  // namespace qv
