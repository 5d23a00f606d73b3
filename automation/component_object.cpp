/*
 * Lets an automation object find the component it stands for and runs the object's members on that
 * component. ResolveRelatedObject tests the object's own class chain, then a shared table of rows
 * sorted by order; a row may call back into it for an intermediate object. A call enters through a
 * face, the interface view each wrapper owns, and the face runs the wrapper's method, which looks
 * the component up anew. Related components go back as dispatch objects. Rows must be entered
 * before the lookups that depend on them.
 */
#include "automation/component_object.h"

#include <algorithm>
#include <vector>

#include "automation/wrapper_cache.h"
#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/qv_component.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// Walks the run-time class chain up to its root, so the name of a base class matches too; case
// does not matter.
bool BelongsTo(const TReflected& object, std::string_view class_name) {
  for (const TClassInfo* klass = &object.ClassType(); klass; klass = klass->Parent())
    if (SameText(klass->Name(), class_name)) return true;
  return false;
}

// A column component: a metadata component itself; its grid is the grid control of its parent
// grid component (that row comes with the grids); any other class is asked of that grid.
TReflected* ColumnComponentRow(std::string_view class_name, TReflected& object) {
  auto* column = dynamic_cast<TColumnComponent*>(&object);
  if (!column) return nullptr;
  if (SameText(class_name, "TQvComponent")) return column;
  // This case must stay ahead of the general one below. That one asks for "TGridManager" of the
  // same column and so comes back into this function; without this branch the calls would recurse
  // without end.
  if (SameText(class_name, "TGridManager")) {
    TQvComponent* parent = column->ParentComponent();
    // A column under any other parent has no grid by this rule. The answer is null and not a
    // failure, so later rows still get their turn.
    if (!parent || !BelongsTo(*parent, "TGridComponent")) return nullptr;
    return ResolveRelatedObject("TGridManager", parent);
  }
  // Two steps, column to grid and grid to the wanted class; the second runs the whole lookup again
  // with the grid as its object.
  TReflected* grid = ResolveRelatedObject("TGridManager", column);
  return grid ? ResolveRelatedObject(class_name, grid) : nullptr;
}

// A function-local static is built on first use, so a row entered while other units are still
// initialising finds the table in place, with row 10 already in it.
std::vector<TRelatedObjectRow>& RelatedRows() {
  static std::vector<TRelatedObjectRow> rows{{10, &ColumnComponentRow}};
  return rows;
}

}  // namespace

TReflected* ResolveRelatedObject(std::string_view class_name, TReflected* object) {
  if (!object) return nullptr;
  if (BelongsTo(*object, class_name)) return object;
  // The first row that answers wins, so the lower order decides between two that could. A row must
  // not call AddRelatedObjectRow from its resolve, as the insertion could move the vector this
  // loop is walking.
  for (const TRelatedObjectRow& row : RelatedRows())
    if (TReflected* found = row.resolve(class_name, *object)) return found;
  return nullptr;
}

void AddRelatedObjectRow(const TRelatedObjectRow& row) {
  std::vector<TRelatedObjectRow>& rows = RelatedRows();
  // The search needs the rows sorted and places an equal order behind those already there: with
  // 10, 15 and 20 entered, another 15 goes in at index 2 and is tested after the first 15.
  auto at = std::upper_bound(rows.begin(), rows.end(), row.order,
                             [](int order, const TRelatedObjectRow& entry) { return order < entry.order; });
  rows.insert(at, row);
}

void RaiseCastError(const TReflected* object, std::string_view class_name) {
  // The type named is that of the object the search began from, since CastRelatedObject passes its
  // own argument and not an intermediate object.
  const std::string type = object ? "Object of type '" + object->ClassType().Name() + "'"
                                  : std::string("Object of an unknown type (nil object)");
  throw Exception(type + " cannot handle this message (It cannot be casted to an object of type '" +
                  std::string(class_name) + "'.)");
}

// ---------------------------------------------------------------- TQvIComponent

class TQvIComponent::TFace final : public TComponentView<qv98::IComponent> {
public:
  using TComponentView::TComponentView;
};

TQvIComponent::TQvIComponent(TAutoObjectFactory* factory)
    : TQvAutoObject(factory), face_(std::make_unique<TFace>(*this)) {}

// Defined here, where TFace is complete, because unique_ptr needs the full type to delete it.
TQvIComponent::~TQvIComponent() = default;

HRESULT TQvIComponent::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::IComponent::kIID || iid == qv98::DIComponent::kIID) {
    *object = static_cast<qv98::IComponent*>(face_.get());
    // The reference is counted on the wrapper, because the face is a member of it and lives no
    // longer than it does.
    AddRef();
    return S_OK;
  }
  return TQvAutoObject::ObjQueryInterface(iid, object);
}

// The component is not cached, so each call starts from the object wrapped at that moment; a
// wrapper around nothing raises the cast failure with the nil text.
TQvComponent& TQvIComponent::GetComponent() const { return CastRelatedObject<TQvComponent>(Object(), "TQvComponent"); }

ComPtr<IDispatch> TQvIComponent::ParentComponentDispatch() const {
  return ObjectToDispatch(GetComponent().ParentComponent());
}
int TQvIComponent::RelatedCount() const { return GetComponent().GetRelatedCount(); }
std::string TQvIComponent::ComponentName() const { return GetComponent().ComponentName(); }
int TQvIComponent::ComponentKey() const { return GetComponent().ComponentKey(); }
int TQvIComponent::ComponentTypeKey() const { return GetComponent().ComponentTypeKey(); }
int TQvIComponent::InheritedKey() const { return GetComponent().InheritedKey(); }
std::string TQvIComponent::SimplifiedComponentName() const { return GetComponent().GetSimplifiedComponentName(); }

ComPtr<IDispatch> TQvIComponent::RelatedDispatch(int index) const {
  TQvComponent& component = GetComponent();
  // An index outside the range gives an empty pointer and not an exception: with three related
  // components, -1 and 3 both answer empty.
  if (index < 0 || index >= component.GetRelatedCount()) return {};
  return ObjectToDispatch(component.GetRelated(index));
}

ComPtr<IDispatch> TQvIComponent::SortedRelatedDispatch(int index) const {
  TQvComponent& component = GetComponent();
  if (index < 0 || index >= component.GetRelatedCount()) return {};
  return ObjectToDispatch(component.GetSortedRelated(index));
}

ComPtr<IDispatch> TQvIComponent::ParentRelatedDispatch(std::string_view name) const {
  return ObjectToDispatch(GetComponent().ParentRelated(name));
}

ComPtr<IDispatch> TQvIComponent::ChildRelatedDispatch(std::string_view name) const {
  return ObjectToDispatch(GetComponent().ChildRelated(name));
}

void TQvIComponent::ShutdownComponent() {
  // The hook runs first because GetComponent needs the object still attached. If the hook throws,
  // Detach is not reached.
  GetComponent().ShutdownComponent();
  Detach();
}

// ---------------------------------------------------------------- TQvSystemSettings

class TQvSystemSettings::TFace final : public TComponentView<qv98::ISystem> {
public:
  // Keeps its own reference of the derived type, because the view's owner_ is private and typed as
  // TQvIComponent, which has no System method.
  explicit TFace(TQvSystemSettings& owner) : TComponentView(owner), owner_(owner) {}

  HRESULT get_DynamicVariable(const BStr& name, BStr* value) override {
    return Safe([&] { *value = BStr(owner_.System().DynamicVariable(name.str())); });
  }
  HRESULT get_StaticVariable(const BStr& name, BStr* value) override {
    return Safe([&] { *value = BStr(owner_.System().StaticVariable(name.str())); });
  }
  HRESULT AssignVariable(const BStr& name, const BStr& value, std::int32_t storage) override {
    return Safe([&] { owner_.System().AssignVariable(name.str(), value.str(), storage); });
  }
  HRESULT DefineSystemVariable(const BStr& name, const BStr& default_value, std::int32_t storage,
                               VARIANT_BOOL encrypted) override {
    // Any nonzero VARIANT_BOOL counts as true, so a caller that passes 1 gets the same as with
    // VARIANT_TRUE, which is -1.
    return Safe([&] {
      owner_.System().DefineSystemVariable(name.str(), default_value.str(), storage, encrypted != VARIANT_FALSE);
    });
  }
  HRESULT ReloadVariables() override {
    return Safe([&] { owner_.System().ReloadVariables(); });
  }

private:
  TQvSystemSettings& owner_;
};

TQvSystemSettings::TQvSystemSettings(TAutoObjectFactory* factory)
    : TQvIComponent(factory), face_(std::make_unique<TFace>(*this)) {}

TQvSystemSettings::~TQvSystemSettings() = default;

TSystemComponent& TQvSystemSettings::System() const {
  return CastRelatedObject<TSystemComponent>(Object(), "TSystemComponent");
}

HRESULT TQvSystemSettings::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // The IComponent ids are answered here with the ISystem face as well, so a query on this object
  // does not reach the base class's separate face.
  if (iid == qv98::ISystem::kIID || iid == qv98::DISystem::kIID || iid == qv98::IComponent::kIID ||
      iid == qv98::DIComponent::kIID) {
    *object = static_cast<qv98::ISystem*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvIComponent::ObjQueryInterface(iid, object);
}

// ---------------------------------------------------------------- makers

ComPtr<IUnknown> MakeComponentObject(TAutoObjectFactory& factory) {
  ComPtr<TQvIComponent> object = TQvAutoObject::Make<TQvIComponent>(&factory, nullptr);
  // The step through IAutoObject names the base whose IUnknown is handed out.
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

ComPtr<IUnknown> MakeSystemObject(TAutoObjectFactory& factory) {
  ComPtr<TQvSystemSettings> object = TQvAutoObject::Make<TQvSystemSettings>(&factory, nullptr);
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

ComPtr<TQvAutoObject> ComponentWrapper(TReflected& object) {
  return ComPtr<TQvAutoObject>(MakeObjectModelWrapper<TQvIComponent>("Component", &object).Get());
}

ComPtr<TQvAutoObject> SystemWrapper(TReflected& object) {
  return ComPtr<TQvAutoObject>(MakeObjectModelWrapper<TQvSystemSettings>("System", &object).Get());
}

}  // namespace qv
