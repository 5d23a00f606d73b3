// A server library that carries two type libraries and offers no class: its registration names
// each library by its place in the module.

#include "platform/com/com_server.h"

QV_COM_SERVER_EXPORTS()
