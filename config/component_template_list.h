#pragma once
// The component metadata of a session: one TQvComponentTemplate per Component row with its
// ComponentProperty rows and child ComponentRelation rows, the catalogue of property names,
// the index by component name and the table of component types. Components are built from
// these templates; a template resolves, for the logged-in user of a session, which property
// value wins and which children are visible (inheritance first, then user before group before
// everybody).
//
// Loaded from the configuration tables (LoadFromDatabase), or from the snapshot of the local
// file or the middle tier (LoadFromStream). Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/config_object.h"
#include "config/ovra_proc.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text.h"

namespace qv {

class TConfigReader;
class TConfigWriter;
class TQvComponentTemplate;
class TQvComponentTemplateList;
class TQvComponent;
class TQvComponentsConfig;
class TQvConfiguration;
class TOvraProc;

// A component asked for by a name that is not configured.
QV_DECLARE_EXCEPTION(EQvComponentMissingException, Exception);

// The level of a row that holds for everybody; lower levels are more specific.
constexpr std::int32_t kLevelEverybody = 0x7FFFFFFE;

// One ComponentProperty row.
class TQvPropertyTemplate : public TConfigObject {
public:
  TQvPropertyTemplate(TQvComponentTemplate* owner, std::int32_t property_key, std::string value,
                      std::int32_t object_key, std::int32_t object_kind, std::int32_t component_property_key)
      : property_key(property_key),
        component_property_key(component_property_key),
        value(std::move(value)),
        object_key(object_key),
        object_kind(object_kind),
        owner(owner) {}

  std::int32_t property_key;
  std::int32_t component_property_key;
  std::string property_name;  // filled from the catalogue when first resolved
  std::string value;
  std::int32_t object_key;
  std::int32_t object_kind;
  std::int32_t level = 0;  // for the resolving session's user
  std::int32_t depth = 0;  // 0 on the template itself, 1 on its ancestor ...
  TQvComponentTemplate* owner;
  std::unique_ptr<TQvOvraSnippet> snippets;  // of a script value, made on first use
};

// One ComponentRelation row, filed under its sort order.
class TQvRelatedEntry : public TConfigObject {
public:
  TQvRelatedEntry(std::int32_t child_key, std::int32_t object_key, std::int32_t object_kind, std::int32_t sort_order)
      : child_key(child_key), object_key(object_key), object_kind(object_kind), sort_order(sort_order) {}

  std::int32_t child_key;
  std::int32_t object_key;
  std::int32_t object_kind;
  std::int32_t level = 0;
  std::int32_t sort_order;
  TQvComponentTemplate* child = nullptr;  // looked up when the children are resolved
};

// A catalogue entry: the name of a published property.
class TQvPropertyEntry : public TConfigObject {
public:
  explicit TQvPropertyEntry(std::string name) : name(std::move(name)) {}
  std::string name;
};

// A component type: its type name and the name of the component class built for it.
class TQvComponentTypeEntry : public TConfigObject {
public:
  TQvComponentTypeEntry(std::string type_name, std::string class_name)
      : type_name(std::move(type_name)), class_name(std::move(class_name)) {}
  std::string type_name;
  std::string class_name;
};

// Property rows by name (the row's property_name), owning its rows or not.
class TQvPropertyList : public TConfigObject {
public:
  TQvPropertyList(TQvComponentTemplate* owner, bool owns) : owner_(owner), owns_(owns) {}
  ~TQvPropertyList() override { Clear(); }
  TQvPropertyList(const TQvPropertyList&) = delete;
  TQvPropertyList& operator=(const TQvPropertyList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  TQvPropertyTemplate* Item(int index) const { return items_[static_cast<std::size_t>(index)]; }
  const std::string& Name(int index) const { return Item(index)->property_name; }
  // Appends a row (taking it over when the list owns its rows).
  void Add(TQvPropertyTemplate* row) { items_.push_back(row); }
  void Clear();
  TQvComponentTemplate* Owner() const { return owner_; }
  bool Owns() const { return owns_; }
  const std::vector<TQvPropertyTemplate*>& Items() const { return items_; }

private:
  TQvComponentTemplate* owner_;
  bool owns_;
  std::vector<TQvPropertyTemplate*> items_;
};

// Relation rows filed under an integer key (their sort order), ordered by key, then level;
// rows equal in both keep the order they were added in. Owning its entries or not.
class TQvRelatedList : public TConfigObject {
public:
  TQvRelatedList(TQvComponentTemplateList* list, bool owns) : list_(list), owns_(owns) {}
  ~TQvRelatedList() override { Clear(); }
  TQvRelatedList(const TQvRelatedList&) = delete;
  TQvRelatedList& operator=(const TQvRelatedList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  TQvRelatedEntry* Item(int index) const { return items_[static_cast<std::size_t>(index)].second; }
  // The key the entry is filed under.
  std::int32_t Key(int index) const { return items_[static_cast<std::size_t>(index)].first; }
  // Files an entry in order (taking it over when the list owns its entries).
  void Add(std::int32_t key, TQvRelatedEntry* entry);
  void Clear();
  TQvComponentTemplateList* TemplateList() const { return list_; }

private:
  using TItem = std::pair<std::int32_t, TQvRelatedEntry*>;
  TQvComponentTemplateList* list_;
  bool owns_;
  std::vector<TItem> items_;
};

class TQvComponentTemplate : public TConfigObject {
public:
  TQvComponentTemplate(TQvComponentTemplateList* list, std::int32_t key, std::string name, std::int32_t inherited_key,
                       std::int32_t type_key);

  std::int32_t DuplicateNameCount() const { return duplicate_name_count_; }
  std::int32_t ComponentKey() const { return component_key_; }
  const std::string& ComponentName() const { return component_name_; }
  std::int32_t InheritedKey() const { return inherited_key_; }
  std::int32_t TypeKey() const { return type_key_; }
  TQvPropertyList& OwnProperties() { return own_properties_; }
  const TQvPropertyList& OwnProperties() const { return own_properties_; }
  TQvRelatedList& Relations() { return relations_; }
  const TQvRelatedList& Relations() const { return relations_; }
  TQvComponentTemplateList& TemplateList() const { return *list_; }

  // The winners for the resolving session's user: one row per property name, in descending
  // name order, over the template and its ancestors (ResolvedProperties) or the template's own
  // rows only (ResolvedOwnProperties); built by ResolveProperties.
  const TQvPropertyList& ResolvedProperties() const { return resolved_properties_; }
  const TQvPropertyList& ResolvedOwnProperties() const { return resolved_own_properties_; }
  // The visible child relations of the template's own rows; built by ResolveChildren.
  const TQvRelatedList& ResolvedChildren() const { return resolved_children_; }
  TQvConfiguration* ResolvingSession() const { return resolving_session_; }

  // The template, then its ancestors in order. A template met twice is reported once
  // ("<name>(<key>) has recursion at key <inherited key>") and the walk ends; an unknown
  // inherited key raises "Invalid component key <key>".
  std::vector<TQvComponentTemplate*> GetInheritanceChain() const;
  // Builds both resolved property lists for `session` unless they are built for it.
  void ResolveProperties(TQvConfiguration* session);
  // Builds the resolved children for `session` unless they are built.
  void ResolveChildren(TQvConfiguration* session);
  // The resolved value of a property (case-insensitive name); empty when there is none.
  std::string GetPropertyValue(TQvConfiguration* session, std::string_view name);
  std::string GetOwnPropertyValue(TQvConfiguration* session, std::string_view name);
  // Empties the two resolved property lists (not the children).
  void ClearResolved();
  // Empties the resolved children and forgets the child templates of the relation rows.
  void ClearResolvedChildren();

  // Sets the own row of that property for that user or group (adding one when there is none);
  // a change clears the resolved lists and marks the configuration changed.
  void SetOwnPropertyValue(std::int32_t property_key, const std::string& value, std::int32_t object_key,
                           std::int32_t object_kind);

  // Builds the object of the template's type class and, to `depth`, its children. Raises
  // "Recursion in component definition." (after reporting the keys) when `key_list` already
  // holds the template's key, "Invalid component type" for a type without class.
  std::unique_ptr<TQvComponent> Instantiate(TQvConfiguration* session, TQvComponent* parent, TOvraProc* procedure,
                                            std::int32_t depth, const std::vector<std::string>& overrides,
                                            std::vector<std::int32_t>& key_list);
  // Instantiates the resolved children of this template under `component`, skipping names
  // already instantiated for it (a template's own children win over its ancestors').
  void AllocateChildren(TQvConfiguration* session, TQvComponent& component, std::int32_t depth,
                        std::vector<std::int32_t>& key_list);
  // Assigns the resolved property values, then the overrides ("name=value"); a value that
  // does not convert is reported and the next one assigned.
  void AssignProperties(TQvComponent& component, const std::vector<std::string>& overrides);
  // The compiled snippet of a script-valued property of the resolved rows (the name compared
  // exactly): cached per session on the row; null while no script host compiles. Raises
  // "Invalid property specified." for a name no resolved row has.
  std::shared_ptr<IOvraSnippet> GetPropertyScript(TQvConfiguration* session, const std::string& property_name,
                                                  const std::string& code);

private:
  friend class TQvComponentTemplateList;
  void ResolveList(TQvConfiguration* session, const std::vector<TQvComponentTemplate*>& chain, TQvPropertyList& into);
  void UseSession(TQvConfiguration* session);

  std::int32_t duplicate_name_count_ = 0;
  std::int32_t component_key_;
  std::string component_name_;
  std::int32_t inherited_key_;
  std::int32_t type_key_;
  TQvPropertyList own_properties_;
  TQvPropertyList resolved_properties_;
  TQvPropertyList resolved_own_properties_;
  TQvRelatedList relations_;
  TQvRelatedList resolved_children_;
  TQvComponentTemplateList* list_;
  TQvConfiguration* resolving_session_ = nullptr;
  bool properties_resolved_ = false;
  bool children_resolved_ = false;
};

class TQvComponentTemplateList : public TConfigObject {
public:
  // Empty lists with the 19 component types; the components configuration is the session's.
  explicit TQvComponentTemplateList(TQvConfiguration& session);
  ~TQvComponentTemplateList() override;
  TQvComponentTemplateList(const TQvComponentTemplateList&) = delete;
  TQvComponentTemplateList& operator=(const TQvComponentTemplateList&) = delete;

  // A list loaded from the configuration tables.
  static std::unique_ptr<TQvComponentTemplateList> CreateFromDatabase(TQvConfiguration& session);
  // A list loaded from a snapshot; a snapshot of another version loads the tables instead and
  // marks the components configuration changed. Damaged data raises.
  static std::unique_ptr<TQvComponentTemplateList> CreateFromStream(TQvConfiguration& session, TStream& stream);

  // Reads the configuration tables in four passes (property names, components, relations,
  // properties). With `keys` only those components are read again (a partial reload); the
  // catalogue is read once per list. A row that fails is reported and skipped; a pass that
  // fails raises with what was loaded kept.
  void LoadFromDatabase(TQvConfiguration& session, const std::vector<std::int32_t>* keys = nullptr);

  // The snapshot of the list and the session's pictures (layout $10000004).
  void SaveToStream(TStream& stream) const;
  // Reads a snapshot; false (nothing more read) when its version is another. Damaged data
  // raises EConfigReadError, or "Invalid component key <key>" for an index entry without a
  // template.
  bool LoadFromStream(TStream& stream);
  // The session's compiled-script cache (layout $10000006), and reading it back: false when
  // the version is another.
  void SaveScriptCache(TQvConfiguration& session, TStream& stream) const;
  bool LoadScriptCache(TQvConfiguration& session, TStream& stream);

  void AddComponentType(std::int32_t type_key, const std::string& type_name, const std::string& class_name);
  // A key already present keeps its first name.
  void AddPropertyName(std::int32_t property_key, const std::string& name);
  // The template filed for the row: a new one, or the one filed before under the same key
  // (the duplicate is reported and dropped).
  TQvComponentTemplate* AddTemplate(std::int32_t key, const std::string& name, std::int32_t inherited_key,
                                    std::int32_t type_key);
  // Files a relation with its parent's template; an unknown parent is reported and dropped.
  void AddRelation(std::int32_t child_key, std::int32_t object_key, std::int32_t object_kind, std::int32_t parent_key,
                   std::int32_t sort_order);

  // Raises "Invalid component type" for an unknown key.
  const TQvComponentTypeEntry& GetTypeEntry(std::int32_t type_key) const;
  TQvComponentTemplate* FindTemplate(std::int32_t component_key) const;
  // Raises "Invalid component key <key>" for an unknown key.
  TQvComponentTemplate& GetTemplate(std::int32_t component_key) const;
  std::int32_t GetTypeKey(std::int32_t component_key) const { return GetTemplate(component_key).TypeKey(); }
  int TemplateCount() const { return static_cast<int>(templates_.size()); }
  // In key order.
  TQvComponentTemplate& TemplateByIndex(int index) const { return *templates_[static_cast<std::size_t>(index)]; }
  // The catalogue name; an unknown key is shown as a program error and answers "<invalid key N>".
  std::string GetPropertyName(std::int32_t property_key) const;
  bool PropertyCatalogueLoaded() const { return property_catalogue_loaded_; }
  int PropertyNameCount() const { return static_cast<int>(properties_.size()); }

  // The template first read under the name; EQvComponentMissingException "Invalid component
  // name <name>" for an unknown one, and a warning when more templates have the name.
  TQvComponentTemplate& FindByName(const std::string& name) const;
  std::int32_t GetComponentKeyByName(const std::string& name) const { return FindByName(name).ComponentKey(); }
  int NameIndexCount() const { return static_cast<int>(names_.size()); }

  // Sets a property row on a template, adding the property name to the catalogue when new.
  void SetPropertyValue(std::int32_t component_key, std::int32_t property_key, const std::string& property_name,
                        const std::string& value, std::int32_t object_key, std::int32_t object_kind);
  // Every own row with that component_property_key takes the value; object key and kind change
  // where they are not -1.
  void UpdatePropertyValue(std::int32_t component_property_key, const std::string& value, std::int32_t object_key,
                           std::int32_t object_kind);
  // Drops the compiled snippets of a session from every property row.
  void ReleaseSnippets(TQvConfiguration* session);

  TQvComponentsConfig& ComponentsConfig() const { return *components_config_; }
  TQvConfiguration& Session() const { return *session_; }

  // Stored configurations carry the property names of other versions: a name that no component
  // class has is ignored. The first time a loaded list meets a name this answers true (and the
  // caller writes its one trace line); afterwards false.
  bool FirstMeetingOfUnknownProperty(const std::string& name) const {
    return unknown_property_names_.insert(name).second;
  }

private:
  friend class TQvComponentTemplate;
  std::size_t LowerBound(std::int32_t key) const;
  void FileTemplate(std::unique_ptr<TQvComponentTemplate> t);
  void RemoveTemplate(std::int32_t key);
  void IndexName(TQvComponentTemplate* t);
  void RecountDuplicateNames();
  void LoadTemplatesFromReader(TConfigReader& reader);

  bool property_catalogue_loaded_ = false;
  std::map<std::int32_t, std::unique_ptr<TQvComponentTypeEntry>> types_;
  std::map<std::int32_t, std::unique_ptr<TQvPropertyEntry>> properties_;
  std::vector<std::unique_ptr<TQvComponentTemplate>> templates_;  // sorted by key
  std::map<std::string, TQvComponentTemplate*, TextLess> names_;
  mutable std::set<std::string, TextLess> unknown_property_names_;
  TQvComponentsConfig* components_config_;
  TQvConfiguration* session_;
};

}  // namespace qv
