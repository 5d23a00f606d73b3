#pragma once
// Reading and writing HKEY_CLASSES_ROOT for activation and registration: small helpers that
// turn registry failures into HRESULTs. Internal to the object layer.

#include <optional>
#include <string>

#include "platform/com/hresult.h"

namespace qv::class_registry {

// The default value of HKCR\<path>; nothing when the key or value does not exist. Raises
// ERegistryException for a damaged hive or a value that is not text.
std::optional<std::string> ReadDefault(const std::string& path);
// Sets a value of HKCR\<path>, creating the key; raises ERegistryException on failure.
void WriteValue(const std::string& path, const std::string& name, const std::string& value);
void DeleteValue(const std::string& path, const std::string& name);
// Deletes HKCR\<path> with its tree; false when it did not exist.
bool DeleteKey(const std::string& path);

}  // namespace qv::class_registry
