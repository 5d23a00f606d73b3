#pragma once
// Property values: every configured value is a text, converted to the type of the component's
// published property of the same name. The special forms: "%C=script", "%D=name" and
// "%S=name" (the system component's variables), "#hh" character escapes, "~" texts derived
// from the parent's properties and "@name" / "@@name" variables bound later (external
// properties, TQvProperty).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class TPropInfo;
class TQvComponent;
class TQvConfiguration;

// The special forms of a value beginning with "%", a letter and "=" (the system component is
// required: "System component still undefined. Can't use special variable properties."), then
// every "#" with two hexadecimal digits replaced by that character.
std::string ExpandPropertyValue(TQvComponent& component, const std::string& value, const std::string& property_name);
// The last step of that expansion alone: every "#" with two hexadecimal digits replaced by
// that character (so a script stored in a property must not write "#13" for a character).
std::string DecodePropertyEscapes(const std::string& value);

// Typed assignment of one text (expanded first). Raises on a text the property cannot take.
void AssignPropertyValue(TQvComponent& component, const std::string& name, const std::string& value,
                         const TPropInfo& info);

// The text to Boolean helper: empty gives the default, T/Y true, F/N false (first character,
// any case); anything else is reported ("Invalid value '<text>' as a boolean") and gives false.
bool ParseBooleanValue(TQvConfiguration* session, std::string_view text, bool default_value);

// The program's own enumeration constants (its type library), for integer properties whose
// value is a constant's name. Installed by the type-library layer; none: every name is 0.
using TConstantLookup = std::function<std::optional<std::int32_t>(std::string_view name)>;
TConstantLookup SetProgramConstantLookup(TConstantLookup lookup);

}  // namespace qv
