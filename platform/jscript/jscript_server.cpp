// The in-process server of the JScript engine (libqvjscript.so).
#include "platform/com/com_server.h"
#include "platform/jscript/jscript_engine.h"

namespace {

const qv::TComFactoryRegistration jscript(qv::MakeJScriptFactory());

}  // namespace

QV_COM_SERVER_EXPORTS()
