#include "platform/reflect/component.h"

#include <algorithm>

#include "platform/reflect/published.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

QV_PUBLISH(TComponent) {
  p.Property(
      "Name", [](const TComponent& c) { return c.Name(); }, [](TComponent& c, std::string name) { c.SetName(name); });
  p.Property("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}
namespace {

[[noreturn]] void DuplicateName(const std::string& name) {
  throw EComponentError("A component named " + name + " already exists");
}

bool Erase(std::vector<TComponent*>& list, TComponent* component) {
  const auto it = std::find(list.begin(), list.end(), component);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  destroying_ = true;
  // Each link is dropped on both sides before the other side hears of it.
  while (!free_notifies_.empty()) {
    TComponent* other = free_notifies_.back();
    free_notifies_.pop_back();
    other->RemoveNotification(this);
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return components_[index];
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (!name.empty() && !IsValidIdent(name)) throw EComponentError("\"" + name + "\" is not a valid component name");
  if (owner_ && !SameText(name, name_) && owner_->FindComponent(name)) DuplicateName(name);
  name_ = name;
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* component : components_)
    if (SameText(component->name_, name)) return component;
  return nullptr;
}

bool TComponent::IsSelfOrOwner(const TComponent* component) const {
  // An owner chain has no cycle (InsertComponent refuses one), yet the walk ends on a damaged
  // chain too: a mark moves ahead at each power of two steps, and reaching it again is a cycle.
  const TComponent* mark = this;
  std::size_t power = 1;
  std::size_t length = 0;
  for (const TComponent* c = this; c; c = c->owner_) {
    if (c == component) return true;
    if (c->owner_ == mark)
      throw EComponentError("TComponent.IsSelfOrOwner: the owners of '" + name_ + "' lead back to themselves");
    if (++length == power) {
      mark = c->owner_;
      power *= 2;
      length = 0;
    }
  }
  return false;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  if (IsSelfOrOwner(component))
    throw EComponentError("TComponent.InsertComponent: a component cannot own itself or its owner");
  if (FindComponent(component->name_)) DuplicateName(component->name_);
  // A component has one owner: leaving the old one first keeps it from being deleted twice.
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->owner_ != this) return;
  Notification(component, opRemove);
  // The notification may have deleted the component: it is touched only while listed.
  Remove(component);
}

void TComponent::Remove(TComponent* component) {
  if (Erase(components_, component)) component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* component = components_.back();
    // Siblings hear of it through the owner only when someone asked for that.
    if (component->free_notification_) Notification(component, opRemove);
    // Gone from the list: a notified component deleted it or took it over.
    if (!Erase(components_, component)) continue;
    component->owner_ = nullptr;
    delete component;
  }
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this || destroying_ || component->destroying_) return;
  if (!owner_ || component->owner_ != owner_) {
    // Components of one owner hear of each other through it; others need a link.
    if (std::find(free_notifies_.begin(), free_notifies_.end(), component) == free_notifies_.end()) {
      free_notifies_.push_back(component);
      component->FreeNotification(this);
    }
  }
  free_notification_ = true;
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  RemoveNotification(component);
  component->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* component) { Erase(free_notifies_, component); }

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component) RemoveFreeNotification(component);
  // Counted down, and held within the list's size, so that components that leave during
  // the calls are neither called again nor read after they are gone.
  int i = ComponentCount() - 1;
  while (i >= 0) {
    components_[i]->Notification(component, operation);
    --i;
    if (i >= ComponentCount()) i = ComponentCount() - 1;
  }
}

}  // namespace qv
