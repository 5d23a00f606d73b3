#pragma once
// The type library file format (described in README.md of this folder): the bytes of a
// library, read and written. The reader takes every file as hostile: counts are checked
// against the bytes left, indexes against their tables, and the result passes
// ValidateTypeLibData before it is used.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/com/typelib/type_lib_data.h"

namespace qv {

// The first bytes of every library file.
inline constexpr char kTypeLibMagic[8] = {'Q', 'V', 'T', 'L', 'I', 'B', '\r', '\n'};
inline constexpr std::uint16_t kTypeLibFormatVersion = 1;

// The library in `bytes`. S_OK, or TYPE_E_UNSUPFORMAT (not a library file, or a version this
// program cannot read), TYPE_E_INVDATAREAD (damaged) or TYPE_E_CIRCULARTYPE, with error info
// naming `source`.
HRESULT ReadTypeLibImage(std::span<const std::uint8_t> bytes, const std::string& source, TTypeLibData& data);

// The file image of `data`.
std::vector<std::uint8_t> WriteTypeLibImage(const TTypeLibData& data);

}  // namespace qv
