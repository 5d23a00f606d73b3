#pragma once
// The type libraries a module (an ELF program or shared library) carries, read from its file
// as data: the generated library sources put each image into the section ".qvtypelib" as an
// entry "QVTLIB01", the image's size in four little-endian bytes, then the image (entries may
// be padded apart with zero bytes). Nothing of the module is loaded or run.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/com/typelib/type_desc.h"
#include "platform/com/typelib/type_info.h"

namespace qv {

// Reads `size` bytes at `offset` of the module's file into `out`; false when the file has
// fewer bytes there.
using TModuleReader = std::function<bool(std::uint64_t offset, std::size_t size, void* out)>;

// Whether bytes begin like an ELF file.
bool LooksLikeElf(std::span<const std::uint8_t> head);

// Image `index` (from 0) of the section: S_OK with its bytes; TYPE_E_ELEMENTNOTFOUND when the
// module carries no such image (or no section); TYPE_E_INVDATAREAD when the file is no
// well-formed 64-bit little-endian ELF file or its section is damaged. `what` gets the reason
// of a failure. An image above `max_size` bytes is refused as damaged.
HRESULT ReadModuleTypeLibImage(const TModuleReader& read, std::uint32_t index, std::size_t max_size,
                               std::vector<std::uint8_t>& image, std::string& what);

// The path LoadTypeLib reads `library` from when the module file `module` carries it: the module
// itself for its first image, "<module>\<n>" for the n-th. The images lie in the order the
// module was linked in, so a registration names each library by this path. The module alone
// when it carries no such library.
std::string ModuleTypeLibPath(const std::string& module, ITypeLib* library);

}  // namespace qv
