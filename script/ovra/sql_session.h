#pragma once
// The session the SQL and table members work in.

#include "config/qv_configuration.h"
#include "platform/rtl/exceptions.h"
#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

// The host's session; raises "There is no session to run SQL in." when the host has none.
inline TQvConfiguration& SqlSession(const TOvraCall& call) {
  TQvConfiguration* session = call.host.Session();
  if (!session) throw Exception("There is no session to run SQL in.");
  return *session;
}

}  // namespace qv::ovra
