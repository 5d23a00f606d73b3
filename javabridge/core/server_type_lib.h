#pragma once
// The type library of the bridge library's COM server: the program's automation type library,
// handed over before the report engine starts. Wrappers of Java objects take the dispatch type
// information of their interfaces from it.

#include "platform/com/com_ptr.h"
#include "platform/com/typelib/type_info.h"

namespace qv {

// Replaces the server's type library: `library` gains a reference, the one it replaces loses
// the reference the server held. Null forgets the current one.
void SetServerTypeLib(ITypeLib* library);

// The library last handed to SetServerTypeLib, or null.
ComPtr<ITypeLib> ServerTypeLib();

}  // namespace qv
