#include "config/registry_properties.h"

#include "config/component_classes.h"
#include "foundation/fixed_format.h"
#include "platform/reflect/published.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"

namespace qv {

std::string PropertiesRegistryKey(const std::string& name) {
  return "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Properties\\" + name;
}

namespace {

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
  if (!registry.OpenKey(PropertiesRegistryKey(name), true))
    throw ERegistryException("Failed to create key " + PropertiesRegistryKey(name));
  for (const TPropInfo* property : object.ClassType().Properties())
    if (can_change(property->Name(), true)) WriteProperty(registry, *property, object);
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

}  // namespace qv
