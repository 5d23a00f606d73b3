#pragma once
// TQvCRPEAlias: the CrystalAlias object over a report component (TCrpe), the wrapper cache's
// object of the class; everything it offers is the component's published members. The objects
// the built-ins CRPE and CreateCRPE hand out know their session: while it runs a sandboxed
// script they refuse to read the component's connect text back, as the session refuses the
// login it holds.
//
// InstallCrpeAutomation registers the class, enters its wrapper-cache row and installs what the
// built-ins CRPE, CrystalRPE and CreateCRPE ask of the report forms.

#include <string>

#include "automation/auto_object.h"

namespace qv {

class TCrpe;
class TQvConfiguration;
class TReportFormComponent;

namespace ovra {
class IOvraBuiltinHost;
}

class TQvCRPEAlias : public TQvAutoObject {
public:
  explicit TQvCRPEAlias(TAutoObjectFactory* factory);
  ~TQvCRPEAlias() override;

  // The wrapped component; null once it has gone.
  TCrpe* Component() const;
  // The session whose sandbox the object answers to (null: none).
  void SetSession(TQvConfiguration* session) { session_ = session; }

  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
  TQvConfiguration* session_ = nullptr;
  DISPID connect_id_ = DISPID_UNKNOWN;
  bool connect_id_known_ = false;
};

// The connect text of a new report component of `session`: "DSN=" + the system component's
// DataSource (the main database's server when that is empty) + ";UID=" + the main database's
// user + ";PWD=" + its password + ";DSQ=" + its database name. Raises E_ACCESSDENIED while
// the session runs a sandboxed script.
std::string NewCrpeConnect(TQvConfiguration& session);

// A new report component of `session` with that connect text, owned by its CrystalAlias object.
ComPtr<IDispatch> CreateCrpe(TQvConfiguration& session);

// The report form the run of `host` reports on: its Sender when that is a report form, else the
// form of the report dialog the session shows (`TOvraEnvironment::GetActiveReportDialog`, as
// Report finds it); null when there is none.
TReportFormComponent* CurrentReportForm(ovra::IOvraBuiltinHost& host);

void InstallCrpeAutomation();

}  // namespace qv
