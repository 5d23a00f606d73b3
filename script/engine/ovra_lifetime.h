#pragma once
// What the engine's counted objects (the script object, the engine object, the dispatch
// wrapper) do when they are destroyed while outside references remain: a destructor must not
// throw, so the fact is recorded in the trace, and builds with assertions (the project keeps
// them in every build type) stop at one.

#include <cstdint>
#include <string_view>

namespace qv {

// Records "<message> (<references> references left)" in the trace (when a trace service
// exists) and asserts where assertions are compiled in. Never throws.
void ReportDestroyedWhileReferenced(std::string_view message, std::uint32_t references) noexcept;

}  // namespace qv
