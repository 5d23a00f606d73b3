#pragma once
// The members of the host object "Ovra" that hand scripts report components:
//
//   CRPE, CrystalRPE        the report component of the report form the run reports on (the
//                           run's Sender when it is a report form, else the form of the active
//                           report dialog), as its CrystalAlias object; nil when there is none
//   CreateCRPE(aDatabaseName)
//                           a new report component connected to the session's main database,
//                           owned by the CrystalAlias object handed out; aDatabaseName is not
//                           used. Refused while the session runs a sandboxed script, since the
//                           connect text holds the database login.
//
// The report forms live in a layer above this one: they install what these members ask of them
// (SetCrpeHooks). Without them CRPE answers nil and CreateCRPE fails.

#include <functional>
#include <span>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "script/ovra/ovra_builtins.h"

namespace qv {
class TQvConfiguration;
}

namespace qv::ovra {

std::span<const TOvraBuiltin> CrpeBuiltins();

struct TCrpeHooks {
  // The CrystalAlias object of the report component of the report form `host`'s run reports
  // on; null when there is none.
  std::function<ComPtr<IDispatch>(IOvraBuiltinHost& host)> current;
  // A new report component of `session`, connected to its main database, in a CrystalAlias
  // object that owns it. Raises what reading the login raises.
  std::function<ComPtr<IDispatch>(TQvConfiguration& session)> create;
};
// Installs the hooks (empty ones: none); returns those before.
TCrpeHooks SetCrpeHooks(TCrpeHooks hooks);

// What CRPE answers for `host`'s run (IQvOvraGlobals.CRPEDispatch hands out the same).
ComPtr<IDispatch> CurrentCrpe(IOvraBuiltinHost& host);

}  // namespace qv::ovra
