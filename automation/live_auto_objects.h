#pragma once
// The number of automation wrappers alive (made and not yet destroyed), for tests and
// diagnostics: a count that grows with every notebook opened and closed is a leak.

#include <cstddef>

namespace qv {

std::size_t LiveAutoObjectCount();

}  // namespace qv
