#pragma once
// Local overrides of an object's published properties in the user's registry: one key per
// object below "\Software\Quorvia, Inc.\Quorvia 2000\Properties\", one value per property.

#include <functional>
#include <string>

#include "platform/com/variant.h"

namespace qv {

class TReflected;
class TSystemComponent;

// The registry key that holds the overrides of the object named `name`.
std::string PropertiesRegistryKey(const std::string& name);

// Whether the property may be loaded from (saving false) or saved to (saving true) the registry.
using TCanChangeProperty = std::function<bool(const std::string& name, bool saving)>;

// Writes the published properties that `can_change` (name, true) allows under the object's key
// (created when missing): integers, sets and enumerations as registry integers, Booleans as
// registry Booleans (0 or 1), texts as strings, a character as a one-character string,
// floating point as its text; object, event and Variant properties are not stored. Nothing is
// written, and no key made, when no property is to be written or the key cannot be opened.
void SavePropertiesToRegistry(TReflected& object, const std::string& name, const TCanChangeProperty& can_change);
// The same with the system component's own CanChangeProperty.
void SavePropertiesToRegistry(TSystemComponent& object, const std::string& name);

// Assigns every string or integer value of the object's key that `can_change` (name, false)
// allows to the published property of that name; values of other types, values naming no
// writable property and values the property refuses are passed over. Nothing happens when the
// key does not exist.
void LoadPropertiesFromRegistry(TReflected& object, const std::string& name, const TCanChangeProperty& can_change);
void LoadPropertiesFromRegistry(TSystemComponent& object, const std::string& name);

// One stored value of the object named `name`: the first value whose name equals `value_name`
// without regard to case. A string value gives a string, an integer value an integer; a value
// of another type, a missing value or a missing key leave `value` as it was (false).
bool ReadRegistryProperty(const std::string& name, const std::string& value_name, Variant& value);

}  // namespace qv
