#pragma once
// TQvComponent: the run-time object of one configured element, built from its template by the
// session's component factory (TQvComponentsConfig::BuildComponent). It is never shown: its
// text, visibility, position and hint are plain data. Its children are kept in name order and
// owned; its published properties (the typed classes of component_classes.h) get their values
// from the template's property texts (property_values.h).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/ovra_proc.h"
#include "platform/reflect/component.h"
#include "platform/reflect/published.h"
#include "platform/rtl/text.h"

namespace qv {

class TQvComponent;
class TQvComponentTemplate;
class TQvConfiguration;

// One property of a component whose value is not final: derived from the parent's properties
// ("~" texts) or waiting for the values of other columns ("@name" and "@@name" variables).
class TQvProperty {
public:
  TQvProperty(TQvComponent* owner, std::int32_t property_key, std::string name, std::string template_text,
              const TPropInfo* info);

  TQvComponent* Owner() const { return owner_; }
  std::int32_t PropertyKey() const { return property_key_; }
  const std::string& Name() const { return name_; }
  const std::string& TemplateText() const { return template_text_; }
  const std::string& WorkingText() const { return working_text_; }
  const TPropInfo* Info() const { return info_; }
  std::uint32_t AccessIndex() const { return access_index_; }

  int GetVariableCount() const { return static_cast<int>(variables_.size()); }
  // The variable's name with its prefix ("@col" or "@@col").
  const std::string& GetVariableName(int index) const { return variables_.at(static_cast<std::size_t>(index)).name; }
  bool VariableBound(int index) const { return variables_.at(static_cast<std::size_t>(index)).bound; }
  // Binds a variable: a value replaces the variable's name in the working text (each place
  // once, left to right); when every variable is bound the working text is assigned and the
  // bindings start again. An empty value assigns the empty text and clears every binding.
  void SetVariableValue(int index, const std::string& value);

private:
  friend class TQvComponent;
  struct TVariable {
    std::string name;
    bool bound = false;
  };
  void ParseVariables();
  void ResetWorkingText();

  TQvComponent* owner_;
  std::int32_t property_key_;
  std::string name_;
  std::string template_text_;
  std::string working_text_;
  std::vector<TVariable> variables_;
  const TPropInfo* info_;
  std::uint32_t access_index_ = 0xFFFFFFFF;
};

// What a component is built with.
struct TComponentBuild {
  TQvConfiguration* session = nullptr;
  TQvComponentTemplate* template_ = nullptr;
  TComponent* owner = nullptr;
  TQvComponent* parent = nullptr;
  TOvraProc* procedure = nullptr;  // the procedure the component's own inherits from
  std::int32_t key = -1;
  std::string name;
  std::int32_t inherited_key = 0;
  std::string type_name;
  std::int32_t type_key = 0;
  std::int32_t depth = 0;
  std::vector<std::string> overrides;   // "name=value", after the template's values
  std::vector<std::int32_t>* key_list;  // the keys of the components being built around this one
};

class TQvComponent : public TComponent {
  QV_PUBLISHED(TQvComponent, TComponent)

public:
  TQvComponent() = default;
  ~TQvComponent() override;
  TQvComponent(const TQvComponent&) = delete;
  TQvComponent& operator=(const TQvComponent&) = delete;

  // The constructor of every class: defaults, identity, then (with a template) the property
  // values, the overrides and the children to the build's depth. Raises on failure (the caller
  // frees the component).
  void CreateFromTemplate(TComponentBuild& build);
  // A component with no template: key -1, empty name and type name.
  static std::unique_ptr<TQvComponent> CreateEmpty(TQvConfiguration* session);

  const std::string& TypeName() const { return type_name_; }
  const std::string& ComponentName() const { return component_name_; }
  std::int32_t ComponentKey() const { return component_key_; }
  std::int32_t ComponentTypeKey() const { return component_type_key_; }
  std::int32_t InheritedKey() const { return inherited_key_; }
  std::int32_t HelpContext() const { return help_context_; }
  void SetHelpContext(std::int32_t value) { help_context_ = value; }
  std::int32_t AllocationDepth() const { return allocation_depth_; }
  TQvComponent* ParentComponent() const { return parent_; }
  TQvComponentTemplate* Template() const { return template_; }
  TQvConfiguration* Session() const { return session_; }
  // The last 28 characters of the name.
  std::string GetSimplifiedComponentName() const;
  // Whether the component is still being built (its values are being assigned).
  bool Updating() const { return updating_; }

  // The visual control's plain data.
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text) { text_ = text; }
  bool IsVisible() const { return visible_; }
  void SetVisible(bool value) { visible_ = value; }
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  const std::string& HintText() const { return hint_; }
  void SetHint(const std::string& hint) { hint_ = hint; }
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);

  // Children, in name order (case-insensitive).
  int GetRelatedCount() const { return static_cast<int>(children_.size()); }
  TQvComponent* GetRelated(int index) const;
  // Children in the order of their SortOrder (the index is built on first use).
  TQvComponent* GetSortedRelated(int index);
  // A new list of the child keys of the template's resolved children.
  std::vector<std::int32_t> GetChildKeys() const;
  void SetParentComponent(TQvComponent* parent);
  // Files an instantiated child under its name (the component owns it then).
  void AddChild(std::unique_ptr<TQvComponent> child);

  // Sibling (child of the parent) and child of that name, case-insensitive; null when none.
  virtual TQvComponent* ParentRelated(std::string_view name) const;
  virtual TQvComponent* ChildRelated(std::string_view name) const;
  virtual const char* GetChildValue(TQvComponent& child) { return child.GetValue(); }
  // The component's current value; the base reports that it should not be asked.
  virtual const char* GetValue();
  virtual bool AcceptAsChild() { return true; }
  virtual bool CanChangeProperty(std::string_view) { return true; }
  virtual void ShutdownComponent() {}

  // Property values as text, external properties and derived values (property_values.cpp).
  std::string GetPropertyValue(std::string_view name);
  bool AddExternalProperty(std::int32_t property_key, const std::string& name, const std::string& value);
  void SetProperty(const std::string& name, const std::string& value, std::uint32_t access_index);
  void ResolveDerivedProperties();
  int GetExternalPropertyCount() const { return static_cast<int>(external_.size()); }
  TQvProperty& GetExternalProperty(int index) const;
  TQvProperty* FindExternalProperty(std::string_view name) const;

protected:
  // Sets the class's defaults before template values are assigned.
  virtual void SetDefaults() {}
  // Runs at the end of a build from a template, after the values and the children.
  virtual void AfterCreate() {}

  // The visual control's own properties, published by the classes that have them.
  std::string text_;
  bool visible_ = true;
  bool enabled_ = true;
  std::string hint_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;

private:
  friend class TQvComponentTemplate;
  friend class TQvProperty;
  void AssignExternal(TQvProperty& property, const std::string& value);

  std::string type_name_;
  std::string component_name_;
  std::int32_t component_key_ = -1;
  std::int32_t component_type_key_ = 0;
  std::int32_t inherited_key_ = 0;
  std::map<std::string, std::unique_ptr<TQvComponent>, TextLess> children_;
  std::vector<std::string> created_names_;  // every child instantiated so far, kept or not
  bool sorted_built_ = false;
  std::vector<TQvComponent*> sorted_;
  std::map<std::string, std::unique_ptr<TQvProperty>, TextLess> external_;
  std::int32_t allocation_depth_ = 0;
  std::int32_t help_context_ = 0;
  TQvComponentTemplate* template_ = nullptr;
  TQvComponent* parent_ = nullptr;
  TQvConfiguration* session_ = nullptr;
  bool updating_ = false;
};

// The classes the factory builds, by the class names of the component types.
using TComponentClassFactory = std::unique_ptr<TQvComponent> (*)();
void RegisterComponentClass(const std::string& class_name, TComponentClassFactory factory);
// Null for a name no class has registered.
TComponentClassFactory FindComponentClass(const std::string& class_name);

// Checks a built component: raises "Unable to allocate component of type <class>" for none;
// frees one of another class, sets `component` to null and raises "Component <name>(<key>)
// object is of type <actual> but was supposed to be <expected>".
void VerifyComponentClass(TQvComponent*& component, const TClassInfo& expected);
template <class T>
T* VerifyComponentClass(TQvComponent*& component) {
  VerifyComponentClass(component, T::StaticClassInfo());
  return static_cast<T*>(component);
}

}  // namespace qv
