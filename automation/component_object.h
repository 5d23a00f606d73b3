#pragma once
// TQvIComponent: the base of every automation object that stands for a component of the
// configuration (a grid, a column, a notebook, a data set, the system component ...). It
// answers IComponent, the component's keys, names and related components, and it holds the
// one rule by which such an object finds its component: ResolveRelatedObject, the lookup of
// the object of a class related to a wrapped object.
//
// The lookup is a table of rows tested in order; this layer enters the rows of the metadata
// components, the layers of grids, sections and notebooks enter theirs (AddRelatedObjectRow).
//
// TQvSystemSettings, the System object, gives scripts the system component's variables.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "automation/auto_object_view.h"
#include "automation/object_model_classes.h"
#include "platform/com/error_info.h"

namespace qv {

class TQvComponent;
class TSystemComponent;

// The object of class `class_name` related to `object` (the object itself when it is of that
// class), or null. Classes are named as the program names them ("TQvComponent", "TGridManager").
TReflected* ResolveRelatedObject(std::string_view class_name, TReflected* object);

// A row of the related-object lookup: `order` places it among the others (the object's own
// class comes first, then column component 10, grid component 15, grid 20, section 30, section
// set 40, notebook window 50); `resolve` answers null when the row does not apply. A row may
// call ResolveRelatedObject for an intermediate object.
struct TRelatedObjectRow {
  int order;
  TReflected* (*resolve)(std::string_view class_name, TReflected& object);
};
void AddRelatedObjectRow(const TRelatedObjectRow& row);

// The cast failure of an object that cannot act as an object of `class_name`:
// "Object of type '<class>' cannot handle this message (It cannot be casted to an object of
// type '<class_name>'.)", with "an unknown type (nil object)" when `object` is null.
[[noreturn]] void RaiseCastError(const TReflected* object, std::string_view class_name);

// The object related to `object` of class T (found by ResolveRelatedObject); raises the cast
// failure when there is none.
template <class T>
T& CastRelatedObject(TReflected* object, std::string_view class_name) {
  T* found = dynamic_cast<T*>(ResolveRelatedObject(class_name, object));
  if (!found) RaiseCastError(object, class_name);
  return *found;
}

class TQvIComponent : public TQvAutoObject {
public:
  explicit TQvIComponent(TAutoObjectFactory* factory);
  ~TQvIComponent() override;

  // The component the object stands for; raises the cast failure for 'TQvComponent'.
  virtual TQvComponent& GetComponent() const;

  // The members of IComponent, raising the program's exceptions.
  ComPtr<IDispatch> ParentComponentDispatch() const;
  int RelatedCount() const;
  std::string ComponentName() const;
  int ComponentKey() const;
  int ComponentTypeKey() const;
  int InheritedKey() const;
  std::string SimplifiedComponentName() const;
  ComPtr<IDispatch> RelatedDispatch(int index) const;
  ComPtr<IDispatch> SortedRelatedDispatch(int index) const;
  ComPtr<IDispatch> ParentRelatedDispatch(std::string_view name) const;
  ComPtr<IDispatch> ChildRelatedDispatch(std::string_view name) const;
  // The component's ShutdownComponent hook, then the object is detached.
  void ShutdownComponent();

  // The class name failures of the members carry ("Component", "DataSet", "System").
  virtual const char* MemberSource() const { return "Component"; }

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
};

// The members of IComponent for any interface I derived from it: each runs as a safe call on
// the owner (an exception becomes the call's failure with its text).
template <class I>
class TComponentView : public TAutoObjectView<I, TQvIComponent> {
public:
  explicit TComponentView(TQvIComponent& owner) : TAutoObjectView<I, TQvIComponent>(owner), owner_(owner) {}

  HRESULT get_ParentComponent(IDispatch** value) override {
    return Out(value, [&] { return owner_.ParentComponentDispatch(); });
  }
  HRESULT get_RelatedCount(std::int32_t* value) override {
    return Safe([&] { *value = owner_.RelatedCount(); });
  }
  HRESULT get_ComponentName(BStr* value) override {
    return Safe([&] { *value = BStr(owner_.ComponentName()); });
  }
  HRESULT get_ComponentKey(std::int32_t* value) override {
    return Safe([&] { *value = owner_.ComponentKey(); });
  }
  HRESULT get_ComponentTypeKey(std::int32_t* value) override {
    return Safe([&] { *value = owner_.ComponentTypeKey(); });
  }
  HRESULT get_InheritedKey(std::int32_t* value) override {
    return Safe([&] { *value = owner_.InheritedKey(); });
  }
  HRESULT get_SimplifiedComponentName(BStr* value) override {
    return Safe([&] { *value = BStr(owner_.SimplifiedComponentName()); });
  }
  HRESULT get_Related(std::int32_t index, IDispatch** value) override {
    return Out(value, [&] { return owner_.RelatedDispatch(index); });
  }
  HRESULT get_SortedRelated(std::int32_t index, IDispatch** value) override {
    return Out(value, [&] { return owner_.SortedRelatedDispatch(index); });
  }
  HRESULT get_ParentRelated(const BStr& name, IDispatch** value) override {
    return Out(value, [&] { return owner_.ParentRelatedDispatch(name.view()); });
  }
  HRESULT get_ChildRelated(const BStr& name, IDispatch** value) override {
    return Out(value, [&] { return owner_.ChildRelatedDispatch(name.view()); });
  }
  HRESULT ShutdownComponent() override {
    return Safe([&] { owner_.ShutdownComponent(); });
  }

protected:
  ~TComponentView() = default;

  using TAutoObjectView<I, TQvIComponent>::Safe;
  using TAutoObjectView<I, TQvIComponent>::Out;

private:
  TQvIComponent& owner_;
};

class TQvSystemSettings : public TQvIComponent {
public:
  explicit TQvSystemSettings(TAutoObjectFactory* factory);
  ~TQvSystemSettings() override;

  // The system component; raises the cast failure for 'TSystemComponent'.
  TSystemComponent& System() const;
  const char* MemberSource() const override { return "System"; }

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
};

// A new wrapper of class T over `object` (may be null) made by the factory of the object
// model's row `row_name`, not yet entered in the cache.
template <class T>
ComPtr<T> MakeObjectModelWrapper(std::string_view row_name, TReflected* object) {
  RegisterObjectModelClasses();
  return TQvAutoObject::Make<T>(ObjectModelFactory(row_name), object);
}

// The makers of the object model's Component and System rows (objects wrapping nothing), and
// the wrappers of the cache's rows 16 (the system component) and 17 (any other component).
ComPtr<IUnknown> MakeComponentObject(TAutoObjectFactory& factory);
ComPtr<IUnknown> MakeSystemObject(TAutoObjectFactory& factory);
ComPtr<TQvAutoObject> ComponentWrapper(TReflected& object);
ComPtr<TQvAutoObject> SystemWrapper(TReflected& object);

}  // namespace qv
