/*
 * Carries out the navigation, refresh and find commands on whichever object the wrapper holds.
 * Most commands turn that object into the grid, section or section set they need through
 * CastRelatedObject, which depends on the row functions entered by InstallNavigationRows; New,
 * Append and Refresh look at the object's own type first. A row function answers null for an
 * object or a class name it doesn't serve. Targets are looked up again on each command, so a
 * command follows what is active at that moment.
 */
#include "automation/gui/navigatable.h"

#include "automation/member_values.h"
#include "foundation/string_utils.h"
#include "grids/data_grid.h"
#include "grids/grid_manager.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/worksheet.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/late_binding.h"

namespace qv {

namespace {

// A missing flag is false, any other value counts as a Boolean.
bool FlagOf(const Variant& value) {
  const Variant flag = Resolved(value);
  // The missing test comes first, so ToBool isn't asked to convert an absent argument.
  return !flag.IsMissing() && flag.ToBool();
}

// Accepts null because New and Append name the class of a wrapped object that may be gone.
std::string ClassNameOf(const TReflected* object) { return object ? object->ClassType().Name() : std::string("nil"); }

// A component without a grid manager gives null, just as a foreign class name does.
TReflected* GridComponentRow(std::string_view class_name, TReflected& object) {
  auto* component = dynamic_cast<TGridComponent*>(&object);
  if (!component || !SameText(class_name, "TGridManager") || !component->GridManager()) return nullptr;
  return component->GridManager()->GetGridSelf();
}

// A name other than the component's or the section's is looked up again from the section. Asking a
// grid for TDataSectionSet therefore goes from grid to section and on to SectionRow, which gives
// the set.
TReflected* GridRow(std::string_view class_name, TReflected& object) {
  auto* grid = dynamic_cast<TGridManager*>(&object);
  if (!grid) return nullptr;
  if (SameText(class_name, "TQvComponent")) return grid->GridComponent();
  auto* section = dynamic_cast<TDataSection*>(grid->GetDataSection());
  if (SameText(class_name, "TDataSection")) return section;
  return section ? ResolveRelatedObject(class_name, section) : nullptr;
}

// Grid commands sent to a section reach its active grid through the last test here.
TReflected* SectionRow(std::string_view class_name, TReflected& object) {
  auto* section = dynamic_cast<TDataSection*>(&object);
  if (!section) return nullptr;
  if (SameText(class_name, "TDataSectionSet")) return &section->DataSectionSet();
  if (SameText(class_name, "TGridManager")) return section->ActiveGrid();
  return nullptr;
}

// Section and grid are the active ones at the time of the call, so two commands on one notebook
// can act on different grids.
TReflected* SectionSetRow(std::string_view class_name, TReflected& object) {
  auto* set = dynamic_cast<TDataSectionSet*>(&object);
  if (!set) return nullptr;
  if (SameText(class_name, "TDataSection")) return set->GetActiveDataSection();
  if (SameText(class_name, "TGridManager")) return set->GetActiveGrid();
  if (SameText(class_name, "TQvComponent")) return set->Worksheet();
  return nullptr;
}

// A window whose set is gone answers nothing, even for the worksheet component, since that is
// reached through the set.
TReflected* WindowRow(std::string_view class_name, TReflected& object) {
  auto* window = dynamic_cast<TWorksheet*>(&object);
  if (!window || !window->SectionSet()) return nullptr;
  if (SameText(class_name, "TDataSectionSet")) return window->SectionSet();
  if (SameText(class_name, "TQvComponent")) return window->SectionSet()->Worksheet();
  return nullptr;
}

}  // namespace

class TQvNavigatable::TFace final : public TNavigatableView<qv98::INavigatable> {
public:
  using TNavigatableView::TNavigatableView;
};

TQvNavigatable::TQvNavigatable(TAutoObjectFactory* factory)
    : TQvIComponent(factory), face_(std::make_unique<TFace>(*this)) {}

// Stands here because unique_ptr needs the complete TFace to delete it.
TQvNavigatable::~TQvNavigatable() = default;

HRESULT TQvNavigatable::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::INavigatable::kIID || iid == qv98::DINavigatable::kIID) {
    *object = static_cast<qv98::INavigatable*>(face_.get());
    // The reference is counted on the wrapper, which owns the face, so the face pointer stays
    // valid while the caller holds it.
    AddRef();
    return S_OK;
  }
  return TQvIComponent::ObjQueryInterface(iid, object);
}

TGridManager& TQvNavigatable::TargetGrid() const { return CastRelatedObject<TGridManager>(Object(), "TGridManager"); }
TDataSection& TQvNavigatable::TargetSection() const {
  return CastRelatedObject<TDataSection>(Object(), "TDataSection");
}
TDataSectionSet& TQvNavigatable::TargetSet() const {
  return CastRelatedObject<TDataSectionSet>(Object(), "TDataSectionSet");
}

void TQvNavigatable::First() { TargetGrid().First(); }
void TQvNavigatable::Previous() { TargetGrid().Previous(); }
void TQvNavigatable::Next() { TargetGrid().Next(); }
void TQvNavigatable::Last() { TargetGrid().Last(); }

// Sections and sets have a new-record command of their own, so the type is tested directly; the
// grid lookup would bypass those commands and go to the active grid.
void TQvNavigatable::New() {
  TReflected* object = Object();
  if (auto* section = dynamic_cast<TDataSection*>(object))
    section->EditGotoNew();
  else if (auto* set = dynamic_cast<TDataSectionSet*>(object))
    set->EditGotoNew();
  else if (auto* grid = dynamic_cast<TGridManager*>(object))
    grid->New();
  else
    throw Exception("New message cannot be sent to an object of type " + ClassNameOf(object));
}

void TQvNavigatable::Delete(int record) { TargetGrid().DeleteRecord(record); }
void TQvNavigatable::RefreshHeaderRecordAndBinders() { TargetSet().RefreshHeaderRecordAndBinders(); }

// A data grid or a set is refreshed as it stands. Anything else has to lead to a section, or
// TargetSection raises the cast failure.
void TQvNavigatable::Refresh() {
  TReflected* object = Object();
  if (auto* grid = dynamic_cast<TDataGrid*>(object))
    TDataGrid::RefreshDataGrid(*grid);
  else if (auto* set = dynamic_cast<TDataSectionSet*>(object))
    set->RecordsRefreshGrid();
  else
    TargetSection().RecordsRefreshGrid();
}

void TQvNavigatable::RefreshBinders() { TargetSet().RefreshBinders(); }

void TQvNavigatable::RefreshRecord(const Variant& record) {
  TGridManager& grid = TargetGrid();
  const Variant value = Resolved(record);
  // An omitted record means the current one; 3 refreshes record 3 whichever is current.
  grid.RefreshRecord(value.IsMissing() ? grid.GetCurrentRecord() : value.ToInt());
}

void TQvNavigatable::ClearFindCriteria(const Variant& clear_default_search) {
  TargetGrid().ClearFindCriteria(FlagOf(clear_default_search));
}

void TQvNavigatable::ClearAllFindCriteria(const Variant& clear_default_search) {
  TargetSet().ClearAllFindCriteria(FlagOf(clear_default_search));
}

void TQvNavigatable::DataEntry() { TargetSet().RecordsDataEntry(); }
bool TQvNavigatable::Commit() { return TargetSet().Commit(); }

// Accepts a grid alone, where New also takes a section or a set.
void TQvNavigatable::Append() {
  auto* grid = dynamic_cast<TGridManager*>(Object());
  if (!grid) throw Exception("Append message cannot be sent to an object of type " + ClassNameOf(Object()));
  grid->New();
}

bool TQvNavigatable::Find() {
  TDataSectionSet& set = TargetSet();
  if (!set.FindMode()) throw Exception("Already in browse mode.");
  set.ToggleFindMode();
  // Read back after the toggle: true means the set has left find mode, false that it is still in
  // it.
  return !set.FindMode();
}

void TQvNavigatable::UnDelete(int record) { TargetGrid().UndeleteRecord(record); }

void InstallNavigationRows() {
  // Keeps a second call from entering the same lookup rows twice.
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetObjectModelMaker("Navigatable", [](TAutoObjectFactory& factory) -> ComPtr<IUnknown> {
    // Made around null: the object exists before it wraps anything.
    ComPtr<TQvNavigatable> object = TQvAutoObject::Make<TQvNavigatable>(&factory, nullptr);
    return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
  });
  AddRelatedObjectRow({15, &GridComponentRow});
  AddRelatedObjectRow({20, &GridRow});
  AddRelatedObjectRow({30, &SectionRow});
  AddRelatedObjectRow({40, &SectionSetRow});
  AddRelatedObjectRow({50, &WindowRow});
}

}  // namespace qv
