/*
 * Gives scripts a COM object over the import form, adding the whole list of selected files to what
 * the wrapper base offers. A call on Files arrives at the nested face, goes on to the outer object
 * and from there to the form, which is looked up anew each time and may have gone. The installer
 * at the end enters the class where the object model and the wrapper cache find their makers.
 */
#include "reports/import/gui/import_wizard_object.h"

#include <string>
#include <vector>

#include "automation/auto_object_view.h"
#include "automation/component_object.h"
#include "automation/member_values.h"
#include "automation/object_model_classes.h"
#include "automation/wrapper_cache.h"
#include "platform/com/safearray.h"
#include "platform/rtl/exceptions.h"
#include "reports/import/gui/import_wizard.h"
#include "script/host/ovra_array.h"

namespace qv {

namespace {

constexpr const char* kSource = "ImportWizard";

}  // namespace

class TQvImportWizard::TFace final : public TAutoObjectView<qv98::IImportWizard> {
public:
  explicit TFace(TQvImportWizard& owner) : TAutoObjectView(owner), o_(owner) {}

  // The result is reset before the guarded call, so a raise in Files leaves the caller a fresh
  // Variant and not an old value.
  HRESULT get_Files(Variant* value) override {
    if (!value) return E_POINTER;
    *value = Variant();
    return SafeCall(kSource, qv98::IImportWizard::kIID, [&] { *value = o_.Files(); });
  }
  HRESULT put_Files(const Variant& value) override {
    return SafeCall(kSource, qv98::IImportWizard::kIID, [&] { o_.SetFiles(value); });
  }

private:
  TQvImportWizard& o_;
};

TQvImportWizard::TQvImportWizard(TAutoObjectFactory* factory)
    : TQvAutoObject(factory), face_(std::make_unique<TFace>(*this)) {}

TQvImportWizard::~TQvImportWizard() = default;

TImportWizard& TQvImportWizard::Wizard() const {
  // The cast runs at each call, as the form can go while a script still holds this object.
  auto* wizard = dynamic_cast<TImportWizard*>(Object());
  if (!wizard) throw Exception("The import wizard has been closed.");
  return *wizard;
}

Variant TQvImportWizard::Files() const {
  const std::vector<std::string>& files = Wizard().SelectedFiles();
  if (files.empty()) return Variant::Null();
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(files.size()));
  for (std::size_t i = 0; i < files.size(); ++i) array->Put({static_cast<LONG>(i)}, Variant(BStr(files[i])));
  return VariantArrayToDispatch(Variant::FromArray(std::move(array)));
}

void TQvImportWizard::SetFiles(const Variant& files) {
  // The order protects the old selection: a closed wizard raises first, and the names are gathered
  // in full before SetSelectedFiles replaces anything.
  TImportWizard& wizard = Wizard();
  const Variant value = Resolved(files);
  std::vector<std::string> names;
  if (value.IsArray()) {
    const SafeArray& array = *value.parray();
    if (array.Dims() != 1) throw Exception("Only a single dimensional array may be assigned to Files.");
    // The array's own bounds are used: one declared 1 to 3 gives three names, and an empty one
    // gives none and so clears the selection.
    for (LONG i = array.LBound(1); i <= array.UBound(1); ++i) names.push_back(array.Get({i}).ToString());
  } else if (!value.IsEmpty() && !value.IsNull()) {
    throw Exception("Assignment to Files must be an array or null.");
  }
  wizard.SetSelectedFiles(names);
}

HRESULT TQvImportWizard::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::IImportWizard::kIID || iid == qv98::DIImportWizard::kIID) {
    *object = static_cast<qv98::IImportWizard*>(face_.get());
    // The face lives as long as this object through face_, so the reference is counted on the
    // outer object.
    AddRef();
    return S_OK;
  }
  return TQvAutoObject::ObjQueryInterface(iid, object);
}

namespace {

ComPtr<TQvAutoObject> WizardWrapper(TReflected& object) {
  return ComPtr<TQvAutoObject>(MakeObjectModelWrapper<TQvImportWizard>("ImportWizard", &object).Get());
}

ComPtr<IUnknown> MakeUnwrapped(TAutoObjectFactory& factory) {
  ComPtr<TQvImportWizard> object = TQvAutoObject::Make<TQvImportWizard>(&factory, nullptr);
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

}  // namespace

void InstallImportWizardAutomation() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  RegisterWrappedClass("TImportWizard", &TImportWizard::StaticClassInfo);
  SetObjectModelMaker("ImportWizard", &MakeUnwrapped);
  AddWrapperMapping({15, "TImportWizard",
                     [](TReflected& object) { return dynamic_cast<TImportWizard*>(&object) != nullptr; },
                     &WizardWrapper, nullptr});
}

}  // namespace qv
