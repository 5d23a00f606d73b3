#include "config/registry_properties.h"

#include "config/component_classes.h"
#include "foundation/fixed_format.h"
#include "platform/reflect/published.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

std::string PropertiesRegistryKey(const std::string& name) {
  return "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Properties\\" + name;
}

namespace {

// Whether a property of this kind is kept in the registry.
bool IsStoredKind(const TPropInfo& property) {
  switch (property.Kind()) {
    case tkClass:
    case tkMethod:
    case tkVariant: return false;
    default: return true;
  }
}

void WriteProperty(TRegistry& registry, const TPropInfo& property, const TReflected& object) {
  const std::string& name = property.Name();
  switch (property.Kind()) {
    case tkInteger:
    case tkInt64:
    case tkSet: registry.WriteInteger(name, static_cast<int>(property.GetValue(object).ToInt64())); return;
    case tkEnumeration:
      if (property.EnumInfo() && property.EnumInfo()->IsBoolean())
        registry.WriteBool(name, property.GetValue(object).ToBool());
      else
        registry.WriteInteger(name, property.GetValue(object).ToInt());
      return;
    case tkChar:
    case tkString: registry.WriteString(name, property.GetValue(object).ToString()); return;
    case tkFloat: registry.WriteString(name, FloatToStrDot(property.GetValue(object).ToDouble())); return;
    case tkClass:
    case tkMethod:
    case tkVariant: return;
  }
}

}  // namespace

void SavePropertiesToRegistry(TReflected& object, const std::string& name, const TCanChangeProperty& can_change) {
  TRegistry registry;
  bool opened = false;
  for (const TPropInfo* property : object.ClassType().Properties()) {
    if (!IsStoredKind(*property) || !can_change(property->Name(), true)) continue;
    // The key is made for the first value; a key that cannot be opened keeps nothing.
    if (!opened && !registry.OpenKey(PropertiesRegistryKey(name), true)) return;
    opened = true;
    WriteProperty(registry, *property, object);
  }
}

void SavePropertiesToRegistry(TSystemComponent& object, const std::string& name) {
  SavePropertiesToRegistry(object, name, [&object](const std::string& property, bool saving) {
    return object.CanChangeProperty(property, saving);
  });
}

void LoadPropertiesFromRegistry(TReflected& object, const std::string& name, const TCanChangeProperty& can_change) {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(PropertiesRegistryKey(name))) return;
  for (const std::string& value_name : registry.GetValueNames()) {
    if (!can_change(value_name, false)) continue;
    const TPropInfo* property = object.ClassType().FindProperty(value_name);
    if (!property || !property->IsWritable()) continue;
    IgnoreFailure("a stored value the property refuses leaves the property as it was", [&] {
      switch (registry.GetDataType(value_name)) {
        case rdString:
        case rdExpandString: property->SetValue(object, Variant(registry.ReadString(value_name))); break;
        case rdInteger: property->SetValue(object, Variant(registry.ReadInteger(value_name))); break;
        default: break;
      }
    });
  }
}

void LoadPropertiesFromRegistry(TSystemComponent& object, const std::string& name) {
  LoadPropertiesFromRegistry(object, name, [&object](const std::string& property, bool saving) {
    return object.CanChangeProperty(property, saving);
  });
}

bool ReadRegistryProperty(const std::string& name, const std::string& value_name, Variant& value) {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(PropertiesRegistryKey(name))) return false;
  for (const std::string& stored : registry.GetValueNames()) {
    if (!SameText(stored, value_name)) continue;
    switch (registry.GetDataType(stored)) {
      case rdString:
      case rdExpandString: value = Variant(registry.ReadString(stored)); return true;
      case rdInteger: value = Variant(registry.ReadInteger(stored)); return true;
      default: return false;
    }
  }
  return false;
}

}  // namespace qv
