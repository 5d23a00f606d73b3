/*
 * Builds trees of components from their templates and gives access to the children by index, by
 * name and by SortOrder. A build starts in TQvComponentsConfig, which finds the template of a key;
 * Instantiate picks the class from the registry, and CreateFromTemplate fills the object. That
 * calls AllocateChildren for each template of the inheritance chain, which calls Instantiate again
 * with the depth reduced by one. One key list passes by reference through this recursion and
 * exposes a definition that contains itself. Exceptions end in BuildQvComponent, which reports
 * them and returns null, except ESystemException, which it passes on.
 */
#include "config/qv_component.h"

#include <algorithm>
#include <mutex>

#include "config/component_classes.h"
#include "config/component_template_list.h"
#include "config/components_config.h"
#include "config/qv_configuration.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"

namespace qv {

namespace {

// Both limits are applied with substr, so they count bytes, and a longer text is cut without an
// error.
constexpr std::size_t kMaxComponentName = 60;
constexpr std::size_t kMaxTypeName = 20;

// Depths that build no children: 0 and the two markers below the smallest integer.
bool BuildsChildren(std::int32_t depth) { return depth != 0 && depth != -2147483647 && depth != -2147483646; }

// The mutex guards the map on each access. TextLess makes class names match in any case.
struct TClassRegistry {
  std::mutex mutex;
  std::map<std::string, TComponentClassFactory, TextLess> classes;
};
// A static inside the function is created on first use, so a class can register during static
// initialisation of another source file.
TClassRegistry& Registry() {
  static TClassRegistry registry;
  return registry;
}

// Gives the "name(key)" form used in messages, for example "Total(12)" for name Total and key 12.
std::string Describe(const std::string& name, std::int32_t key) { return name + "(" + std::to_string(key) + ")"; }

}  // namespace

// The identity properties are read-only, since CreateFromTemplate fixes them; HelpContext is the
// one that can be written here.
QV_PUBLISH(TQvComponent) {
  p.ReadOnly("ParentComponent", [](const TQvComponent& c) { return c.ParentComponent(); });
  p.ReadOnly("ComponentName", &TQvComponent::ComponentName);
  p.ReadOnly("ComponentKey", &TQvComponent::ComponentKey);
  p.ReadOnly("ComponentTypeKey", &TQvComponent::ComponentTypeKey);
  p.ReadOnly("InheritedKey", &TQvComponent::InheritedKey);
  p.ReadOnly("SimplifiedComponentName", &TQvComponent::GetSimplifiedComponentName);
  p.Property("HelpContext", &TQvComponent::HelpContext, &TQvComponent::SetHelpContext).Default(0);
}

namespace {
// Set while the configuration's own classes register: they never replace a class a later
// layer registered before the first look-up.
thread_local bool registering_standard = false;
}  // namespace

// A later registration of the same name replaces the earlier one, except during the standard
// registration, where emplace leaves an existing entry as it is.
void RegisterComponentClass(const std::string& class_name, TComponentClassFactory factory) {
  TClassRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  if (registering_standard)
    r.classes.emplace(class_name, factory);
  else
    r.classes[class_name] = factory;
}

// The standard classes register on the first look-up, before the mutex is taken here:
// RegisterComponentClass locks the same non-recursive mutex and would deadlock if it were already
// held.
TComponentClassFactory FindComponentClass(const std::string& class_name) {
  static std::once_flag standard;
  std::call_once(standard, [] {
    // The flag is per thread, so a class that another thread registers at this moment still
    // replaces an existing entry.
    registering_standard = true;
    RegisterStandardComponentClasses();
    registering_standard = false;
  });
  TClassRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  auto at = r.classes.find(class_name);
  return at == r.classes.end() ? nullptr : at->second;
}

TQvComponent::~TQvComponent() {
  // The sorted index holds bare pointers into children_, so it goes before the children it points
  // to.
  sorted_.clear();
  children_.clear();
  external_.clear();
}

void TQvComponent::CreateFromTemplate(TComponentBuild& build) {
  session_ = build.session;
  template_ = build.template_;
  allocation_depth_ = build.depth;
  parent_ = build.parent;
  // Updating() is true from here to the end of the build, so code that runs during property
  // assignment can tell a build from a later change.
  updating_ = true;
  // Defaults come first so that the template's values and then the overrides can replace them.
  SetDefaults();
  component_name_ = build.name.substr(0, kMaxComponentName);
  component_key_ = build.key;
  type_name_ = build.type_name.substr(0, kMaxTypeName);
  component_type_key_ = build.type_key;
  inherited_key_ = build.inherited_key;
  // Without a template the component keeps just its defaults and identity: no key is filed, no
  // children are built and AfterCreate does not run.
  if (build.key == -1 || !template_) {
    updating_ = false;
    return;
  }
  template_->AssignProperties(*this, build.overrides);
  // Filed before the children are built, because Instantiate looks for a repeated key in this
  // list. The entry is left in place on return; AllocateChildren removes it by restoring its own
  // copy.
  build.key_list->push_back(build.key);
  // With depth 2 the children are built with 1 and the grandchildren with 0, which get no
  // children. A start at -1 counts away from 0, so depth does not limit the tree in practice.
  if (BuildsChildren(build.depth)) {
    const std::vector<std::int32_t> keys = *build.key_list;
    for (TQvComponentTemplate* t : template_->GetInheritanceChain())
      t->AllocateChildren(session_, *this, build.depth - 1, *build.key_list);
    *build.key_list = keys;
  }
  // At depth 0 the derived values stay unresolved. The two marker depths also build no children
  // but do resolve them.
  if (build.depth != 0) ResolveDerivedProperties();
  AfterCreate();
  updating_ = false;
}

std::unique_ptr<TQvComponent> TQvComponent::CreateEmpty(TQvConfiguration* session) {
  auto component = std::make_unique<TQvComponent>();
  std::vector<std::int32_t> keys;
  // The record's default key of -1 makes CreateFromTemplate stop early, so the local key list is
  // not written to.
  TComponentBuild build;
  build.session = session;
  build.key_list = &keys;
  component->CreateFromTemplate(build);
  return component;
}

std::string TQvComponent::GetSimplifiedComponentName() const {
  // The last 28 characters, counted as UTF-8 characters so that none is cut in two.
  const std::size_t characters = Utf8CharCount(component_name_);
  if (characters <= 28) return component_name_;
  // A name of 30 characters skips the first 2, and their byte offset is where the copy starts.
  return component_name_.substr(Utf8ByteOffset(component_name_, characters - 28));
}

void TQvComponent::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

TQvComponent* TQvComponent::GetRelated(int index) const {
  if (index < 0 || index >= GetRelatedCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  // Map iterators move one step at a time, so the cost grows with the index.
  return std::next(children_.begin(), index)->second.get();
}

TQvComponent* TQvComponent::GetSortedRelated(int index) {
  if (!sorted_built_) {
    sorted_built_ = true;
    // Stable by SortOrder with equal values placed before those already filed: equal
    // values come in reverse name order.
    std::vector<std::pair<std::int64_t, TQvComponent*>> index_list;
    for (auto& [name, child] : children_) {
      const TPropInfo* info = child->ClassType().FindProperty("SortOrder");
      // A child without an integer SortOrder counts as 0 and is placed among those that have 0.
      std::int64_t order = 0;
      if (info && (info->Kind() == tkInteger || info->Kind() == tkInt64))
        order = ChangeType(info->GetValue(*child), VT_I8).llVal();
      // Example: A=1, B=0 and C=1 arrive in name order. B goes before A, then C goes before A
      // because it has the same value, giving B, C, A.
      auto at = std::lower_bound(index_list.begin(), index_list.end(), order,
                                 [](const auto& entry, std::int64_t value) { return entry.first < value; });
      index_list.insert(at, {order, child.get()});
    }
    for (auto& entry : index_list) sorted_.push_back(entry.second);
  }
  if (index < 0 || index >= static_cast<int>(sorted_.size()))
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return sorted_[static_cast<std::size_t>(index)];
}

std::vector<std::int32_t> TQvComponent::GetChildKeys() const {
  std::vector<std::int32_t> keys;
  if (!template_) return keys;
  // The keys come from the template's own list and not from children_, so they are available even
  // when the depth built no children.
  template_->ResolveChildren(session_);
  const TQvRelatedList& children = template_->ResolvedChildren();
  for (int i = 0; i < children.Count(); ++i) keys.push_back(children.Item(i)->child_key);
  return keys;
}

// Changes the back pointer alone. Ownership and the parent's child list stay as they are; AddChild
// is what files a child.
void TQvComponent::SetParentComponent(TQvComponent* parent) { parent_ = parent; }

void TQvComponent::AddChild(std::unique_ptr<TQvComponent> child) {
  const std::string name = child->ComponentName();
  // Names differing just in case are duplicates too. On the raise the child is freed, because this
  // function already owns it.
  if (children_.count(name)) throw EListError("Duplicate component name " + name);
  child->parent_ = this;
  children_.emplace(name, std::move(child));
  // GetSortedRelated appends to sorted_, so the flag and the list must be reset together or the
  // old entries would appear twice.
  sorted_built_ = false;
  sorted_.clear();
}

TQvComponent* TQvComponent::ParentRelated(std::string_view name) const {
  return parent_ ? parent_->ChildRelated(name) : nullptr;
}

TQvComponent* TQvComponent::ChildRelated(std::string_view name) const {
  auto at = children_.find(std::string(name));
  return at == children_.end() ? nullptr : at->second.get();
}

const char* TQvComponent::GetValue() {
  ReportConfigurationError(session_, "TQvComponent.GetValue: This was called for a component of type " +
                                         ClassType().Name() + " on component " +
                                         Describe(component_name_, component_key_) + " and should nover happen.");
  // Callers, including the base GetChildValue, get null here and must be ready for it.
  return nullptr;
}

TQvProperty& TQvComponent::GetExternalProperty(int index) const {
  if (index < 0 || index >= GetExternalPropertyCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return *std::next(external_.begin(), index)->second;
}

TQvProperty* TQvComponent::FindExternalProperty(std::string_view name) const {
  auto at = external_.find(std::string(name));
  return at == external_.end() ? nullptr : at->second.get();
}

// ---- The factory ----

std::unique_ptr<TQvComponent> TQvComponentTemplate::Instantiate(TQvConfiguration* session, TQvComponent* parent,
                                                                TOvraProc* procedure, std::int32_t depth,
                                                                const std::vector<std::string>& overrides,
                                                                std::vector<std::int32_t>& key_list) {
  TTraceSection section("Create component instance of %1(%2)", {component_name_, component_key_});
  // The list holds the chain of components around this one. If 5 contains 7 and 7 contains 5, the
  // second 5 finds [5, 7] and the build stops instead of recursing without end.
  if (std::find(key_list.begin(), key_list.end(), component_key_) != key_list.end()) {
    ReportConfigurationError(session,
                             "Recursion in component definition at component " + std::to_string(component_key_) + ".");
    const int count = static_cast<int>(key_list.size());
    // The outermost component gets the highest number: [5, 7] is reported as Component[2] = 5,
    // then Component[1] = 7.
    for (int i = 0; i < count; ++i)
      ReportConfigurationError(session, "  Component[" + std::to_string(count - i) +
                                            "] = " + std::to_string(key_list[static_cast<std::size_t>(i)]));
    throw Exception("Recursion in component definition.");
  }
  const TQvComponentTypeEntry& type = list_->GetTypeEntry(type_key_);
  TComponentClassFactory factory = FindComponentClass(type.class_name);
  if (!factory) throw Exception("Invalid component type");
  std::unique_ptr<TQvComponent> component = factory();
  TComponentBuild build;
  build.session = session;
  build.template_ = this;
  build.parent = parent;
  build.procedure = procedure;
  build.key = component_key_;
  build.name = component_name_;
  build.inherited_key = inherited_key_;
  build.type_name = type.type_name;
  build.type_key = type_key_;
  build.depth = depth;
  build.overrides = overrides;
  build.key_list = &key_list;
  // If this raises, the unique_ptr frees the partly built component along with the children
  // already filed in it.
  component->CreateFromTemplate(build);
  return component;
}

void TQvComponentTemplate::AllocateChildren(TQvConfiguration* session, TQvComponent& component, std::int32_t depth,
                                            std::vector<std::int32_t>& key_list) {
  try {
    ResolveChildren(session);
  } catch (const std::exception& e) {
    // The failure is reported here with the component's name, then raised again with the same
    // place added to its text, so outer levels see where it arose.
    const std::string where = component_name_ + "(" + std::to_string(component_key_) + ")";
    ReportConfigurationError(session, "Problems while allocating " + where);
    throw Exception(std::string(e.what()) + " while allocating " + where);
  }
  const TQvRelatedList& children = ResolvedChildren();
  for (int i = 0; i < children.Count(); ++i) {
    TQvRelatedEntry* entry = children.Item(i);
    // The template found is kept in the entry, so later builds skip the search. A key with no
    // template is passed over without a report.
    if (!entry->child) entry->child = list_->FindTemplate(entry->child_key);
    if (!entry->child) continue;
    const std::string& name = entry->child->ComponentName();
    // This list is shared by the calls for the whole inheritance chain, so the first template to
    // supply a name wins and a later child of that name is skipped.
    auto& created = component.created_names_;
    auto at = std::lower_bound(created.begin(), created.end(), name, TextLess());
    if (at != created.end() && SameText(*at, name)) continue;
    // Each child sees only the keys of its own line of parents, not those of earlier siblings.
    const std::vector<std::int32_t> keys = key_list;
    // Children get no procedure and no overrides; those given to a build apply to its top
    // component alone.
    std::unique_ptr<TQvComponent> child = entry->child->Instantiate(session, &component, nullptr, depth, {}, key_list);
    key_list = keys;
    // The name is filed even when the child is then refused, so a later template in the chain does
    // not build it again. A refused child is freed at the end of this pass.
    created.insert(std::lower_bound(created.begin(), created.end(), name, TextLess()), name);
    if (child->AcceptAsChild()) component.AddChild(std::move(child));
  }
}

TQvComponent* TQvComponentsConfig::BuildQvComponent(TQvConfiguration& session, TComponent* owner, TQvComponent* parent,
                                                    TOvraProc* procedure, std::int32_t component_key,
                                                    std::int32_t depth, const std::vector<std::string>& overrides,
                                                    std::vector<std::int32_t>& key_list) {
  // Declared outside the try block so that the report can name the component once its template is
  // found; before that it shows the key alone.
  TQvComponentTemplate* t = nullptr;
  auto report = [&](const std::string& ending) {
    std::string text = "Exception while creating component";
    text += t ? " " + t->ComponentName() + "(" + std::to_string(component_key) + ")"
              : " (" + std::to_string(component_key) + ")";
    if (parent) text += " parent (" + parent->ComponentName() + "(" + std::to_string(parent->ComponentKey()) + "))";
    text += ": " + ending;
    ReportConfigurationError(&session, text);
    TraceException(text);
  };
  try {
    if (!template_list_) throw Exception("Quorvia\xC2\xAE is not logged in to a database.");
    t = template_list_->FindTemplate(component_key);
    TTraceSection section("Build component %1(%2)", {t ? t->ComponentName() : std::string("<unknown>"), component_key});
    if (!t) {
      // An unknown key is reported and gives null without an exception, so callers must check the
      // result.
      ReportConfigurationError(&session, "BuildQvComponent: Invalid Component Key " + std::to_string(component_key));
      return nullptr;
    }
    std::unique_ptr<TQvComponent> component = t->Instantiate(&session, parent, procedure, depth, overrides, key_list);
    // The unique_ptr still holds the component during this call, so it is freed if the insertion
    // raises. With no owner, the caller receives the bare pointer and must see to its release.
    if (owner) owner->InsertComponent(component.get());
    return component.release();
  } catch (const ESystemException&) {
    // Must stay ahead of the general handlers, which would otherwise turn this exception into a
    // report and a null result.
    throw;
  } catch (const std::exception& e) {
    report(std::string(e.what()) + ".");
  } catch (...) {
    report("Unknown error.");
  }
  return nullptr;
}

TQvComponent* TQvComponentsConfig::BuildComponent(TQvConfiguration& session, TComponent* owner, TQvComponent* parent,
                                                  std::int32_t component_key, std::int32_t depth,
                                                  const std::vector<std::string>& overrides) {
  // Each build starts with an empty list, so the recursion check covers this one tree and not a
  // build running around it.
  std::vector<std::int32_t> keys;
  return BuildQvComponent(session, owner, parent, nullptr, component_key, depth, overrides, keys);
}

TQvComponent* TQvComponentsConfig::BuildComponentWithProc(TQvConfiguration& session, TComponent* owner,
                                                          TQvComponent* parent, TOvraProc* procedure,
                                                          std::int32_t component_key, std::int32_t depth,
                                                          const std::vector<std::string>& overrides) {
  std::vector<std::int32_t> keys;
  return BuildQvComponent(session, owner, parent, procedure, component_key, depth, overrides, keys);
}

void VerifyComponentClass(TQvComponent*& component, const TClassInfo& expected) {
  if (!component) throw Exception("Unable to allocate component of type " + expected.Name());
  // A class derived from the expected one passes as well.
  if (component->ClassType().InheritsFrom(expected)) return;
  // Both texts are taken before the delete because they read the component. The pointer is passed
  // by reference, so the caller's own variable becomes null and does not dangle after the raise.
  const std::string description = Describe(component->ComponentName(), component->ComponentKey());
  const std::string actual = component->ClassType().Name();
  delete component;
  component = nullptr;
  throw Exception("Component " + description + " object is of type " + actual + " but was supposed to be " +
                  expected.Name());
}

}  // namespace qv
