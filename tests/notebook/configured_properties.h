#pragma once
// Property values of components written into the test database's configuration tables, for
// fixtures over the demo database (`Base` offers Exec and Scalar). The caller reads the
// templates again.

#include <string>

#include "platform/com/variant.h"

namespace qv::testing_support {

template <class Base>
class ConfiguredProperties : public Base {
protected:
  // Sets property `name` of component `component` (the Property row made when the demo has
  // none), replacing the value it had.
  void SetComponentProperty(int component, const std::string& name, const std::string& value) {
    Variant key = this->Scalar("select property_key from Property where property_name = '" + name + "'");
    if (key.IsNull() || key.IsEmpty()) {
      key = Variant(99000 + next_property_++);
      this->Exec("INSERT INTO Property (property_key, property_name) VALUES (" + key.ToString() + ", '" + name + "')");
    }
    this->Exec("DELETE FROM ComponentProperty WHERE component_key = " + std::to_string(component) +
               " AND property_key = " + key.ToString());
    this->Exec(
        "INSERT INTO ComponentProperty (component_property_key, component_key, property_key, property_value, "
        "object_key, object_kind) VALUES (" +
        std::to_string(99100 + next_value_++) + ", " + std::to_string(component) + ", " + key.ToString() + ", '" +
        Quoted(value) + "', 0, 0)");
  }
  static std::string Quoted(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
  }

private:
  int next_property_ = 0;
  int next_value_ = 0;
};

}  // namespace qv::testing_support
