#pragma once
// TComponent: the class library's owned object with a name. Reflected: it publishes Name and
// Tag (an integer left to the program's use, 0 by default).
//
// Ownership. A component created with an owner (or inserted into one) belongs to it: it must
// live on the heap (`new TButton(form)`), the owner deletes it when the owner is destroyed
// (the last inserted first), and nothing else may hold it in a std::unique_ptr. Such a
// component may still be deleted directly with `delete`: its destructor takes it out of its
// owner, so it is never deleted twice. A component without an owner belongs to whoever
// created it (hold it in a std::unique_ptr). RemoveComponent hands a component back to the
// caller, who then owns it.
//
// Derived destructors run before the base class frees the owned components; a derived class
// whose components need its members during their destruction calls DestroyComponents first.
//
// Names are empty or identifiers, unique among the owner's components regardless of case.
//
// Notification. Notification(component, operation) is called on an owner when a component
// is inserted into or removed from it (the deletion of an owned component included), and is
// passed on to all the owner's components, recursively. An owner that frees its components
// announces only those that someone asked about (FreeNotification). FreeNotification links two
// components with different owners, so that each learns of the other's destruction; the link
// is dropped on either side's destruction before the other is told, so a component that does
// not call the inherited Notification never keeps a pointer to a deleted one. A component
// may hear of the same removal on more than one path and must take it calmly.

#include <string>
#include <string_view>
#include <vector>

#include "platform/reflect/reflected.h"
#include "platform/rtl/object.h"

namespace qv {

enum TOperation { opInsert, opRemove };

class TComponent : public TObject, public TReflected {
  QV_PUBLISHED(TComponent, TReflected)

public:
  // Inserts the new component into `owner` when there is one.
  explicit TComponent(TComponent* owner = nullptr);
  // Tells the components linked by FreeNotification, deletes the owned components and
  // leaves the owner.
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  // The owned component at `index` in order of insertion; raises EListError "List index out
  // of bounds (%d)".
  TComponent* Components(int index) const;

  const std::string& Name() const { return name_; }
  // Raises EComponentError "\"<name>\" is not a valid component name" for a non-empty name
  // that is no identifier and "A component named <name> already exists" when another
  // component of the owner has it.
  void SetName(const std::string& name);
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  // The owned component with this name (any case); null for "" or none.
  TComponent* FindComponent(std::string_view name) const;

  // Takes `component` over from its present owner; raises EComponentError when its name is
  // taken here or when it would come to own itself.
  void InsertComponent(TComponent* component);
  // Gives up an owned component (nothing happens for another's); the caller owns it then.
  void RemoveComponent(TComponent* component);
  // Deletes every owned component, the last inserted first.
  void DestroyComponents();

  // Asks that `component` be told (Notification with opRemove) when this one is destroyed,
  // and this one when `component` is.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

protected:
  // Default: drops the free-notification link with a removed component and passes the
  // call on to the owned components.
  virtual void Notification(TComponent* component, TOperation operation);

private:
  void Remove(TComponent* component);
  void RemoveNotification(TComponent* component);
  bool IsSelfOrOwner(const TComponent* component) const;

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;     // owned, in order of insertion
  std::vector<TComponent*> free_notifies_;  // linked both ways
  std::string name_;
  int tag_ = 0;
  bool free_notification_ = false;  // someone asked to hear of this one's destruction
  bool destroying_ = false;
};

}  // namespace qv
