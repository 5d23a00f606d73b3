#pragma once
// The DI interface of a coclass: its dual interface I<name> followed by the visible published
// properties and automation-table members of its wrapped classes, with the dispatch ids the
// automation objects give them. Written from the classes' published declarations, as IDL for
// outside clients and the Java wrappers to compile against.

#include <span>
#include <string>

#include "platform/com/guid.h"
#include "platform/reflect/published.h"

namespace qv {

// `interface DI<name> : I<name> { ... }` with `iid` (its attribute line included).
std::string DIInterfaceIdl(const std::string& name, const GUID& iid, std::span<const TClassInfo* const> classes);

}  // namespace qv
