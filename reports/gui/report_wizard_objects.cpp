/*
 * Exposes the notebook report wizard and its per-tab options sets to scripts and COM clients.
 * Dispatch ids from kReportWizardTabBase up stand for notebook tabs: GetIDsOfNames turns a tab
 * name into the base plus its index, and Invoke takes the base off again to find that tab's
 * options set. Other ids and names fall through to TQvAutoObject. Both wrappers look their target
 * up again on each call, because it can go before they do. InstallReportWizardAutomation has to
 * run before the wrapper cache can match these classes to the makers here.
 */
#include "reports/gui/report_wizard_objects.h"

#include "automation/auto_object_view.h"
#include "automation/column_members.h"
#include "automation/component_object.h"
#include "automation/dispatch_rules.h"
#include "automation/object_model_classes.h"
#include "automation/wrapper_cache.h"
#include "notebook/data_section_set.h"
#include "platform/com/error_info.h"
#include "platform/rtl/exceptions.h"
#include "reports/gui/nb_options_set.h"
#include "reports/gui/nb_report_wizard.h"

namespace qv {

const char* const kWizardWithoutNotebook = "This report does not have a notebook attached.";
const char* const kReadOnlyTabMember = "This is a read-only property with no arguments.";

namespace {

constexpr const char* kWizardSource = "ReportWizard";
constexpr const char* kOptionsSource = "ReportWizardOptions";

// The tab of `name` in the first binder of `notebook`, without regard to case; -1 for none.
// Never raises.
int TabOf(TDataSectionSet& notebook, const std::string& name) {
  try {
    return notebook.GetTabIndex(name);
  } catch (...) {
    return -1;
  }
}

}  // namespace

// ---------------------------------------------------------------- ReportWizard

class TQvReportWizard::TFace final : public TAutoObjectView<qv98::IReportWizard> {
public:
  explicit TFace(TQvReportWizard& owner) : TAutoObjectView(owner) {}
};

TQvReportWizard::TQvReportWizard(TAutoObjectFactory* factory)
    : TQvAutoObject(factory), face_(std::make_unique<TFace>(*this)) {}

// The reference is moved into a local so that it outlives Detach but is still released at the end
// of this body, before face_ and the base class are destroyed.
TQvReportWizard::~TQvReportWizard() {
  // When this object held the last reference, the wizard goes now and cuts its wrappers loose:
  // this one leaves the cache first.
  std::shared_ptr<TNBReportWizard> held = std::move(held_);
  Detach();
}

// Gives null both when the wrapped object has gone and when it is not a wizard, so callers test
// the result before each use.
TNBReportWizard* TQvReportWizard::Wizard() const { return dynamic_cast<TNBReportWizard*>(Object()); }

HRESULT TQvReportWizard::GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) {
  if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!ids || (count && !names)) return E_POINTER;
  TNBReportWizard* wizard = Wizard();
  // Without a wizard there are no tabs to look up, so just the fixed members are resolved. A
  // wizard without a notebook is treated differently: it fails for every name, fixed ones
  // included.
  if (!wizard) return TQvAutoObject::GetIDsOfNames(iid, names, count, lcid, ids);
  TDataSectionSet* notebook = wizard->Notebook();
  if (!notebook) return SetComError(E_FAIL, kWizardSource, kWizardWithoutNotebook, qv98::IReportWizard::kIID);
  // The first function looks a name up among the tabs and the second resolves one name through the
  // base class. A tab at index 2 gets the id 0x600002.
  return RunTimeMemberIds(
      kReportWizardTabBase, iid, names, count, ids,
      [notebook](const std::string& name) { return TabOf(*notebook, name); },
      [&](const std::string& name, DISPID* id) { return TQvAutoObject::GetIDsOfNames(iid, &name, 1, lcid, id); });
}

HRESULT TQvReportWizard::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                                EXCEPINFO* excep_info, UINT* arg_err) {
  // The tab ids form a half-open range: the base itself is tab 0, and base + kAutoRangeSize
  // already belongs to the base class.
  if (id < kReportWizardTabBase || id >= kReportWizardTabBase + kAutoRangeSize)
    return TQvAutoObject::Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  try {
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // Raised inside the try so that the caller gets the text through its EXCEPINFO, as with any
    // other failure here. A null params counts as no arguments.
    if (put || (params && params->cArgs > 0)) throw Exception(kReadOnlyTabMember);
    TNBReportWizard* wizard = Wizard();
    if (!wizard) return DISP_E_MEMBERNOTFOUND;
    // Taking off the base gives the tab index again, so id 0x600002 reads OptionsAt(2). This
    // relies on the options being numbered like the notebook's tabs.
    ComPtr<IDispatch> options = ObjectToDispatch(&wizard->OptionsAt(id - kReportWizardTabBase));
    // A caller that does not want the value may pass a null result; the call still succeeds.
    if (result) *result = Variant(options.Get());
    return S_OK;
  } catch (...) {
    return ExceptionToExcepInfo(kWizardSource, excep_info);
  }
}

// Lists the tabs as members for clients that browse the object. The loop starts at 1, so with an
// OptionsCount of 3 the ids 0x600001 and 0x600002 are added; tab 0 is not listed, though Invoke
// accepts its id.
void TQvReportWizard::AddDynamicMembers() {
  TNBReportWizard* wizard = Wizard();
  if (!wizard || !wizard->Notebook()) return;
  for (int index = 1; index < wizard->OptionsCount(); ++index)
    AddDynamicProperty(wizard->OptionsAt(index).TabName(), kReportWizardTabBase + index, false, VT_DISPATCH);
}

// A name is taken when a tab carries it, in any case. With no wizard or no notebook every name is
// free, and a lookup that raises counts as free too, since TabOf turns it into -1.
bool TQvReportWizard::IsDynamicNameFree(const std::string& name) {
  TNBReportWizard* wizard = Wizard();
  TDataSectionSet* notebook = wizard ? wizard->Notebook() : nullptr;
  return !notebook || TabOf(*notebook, name) < 0;
}

HRESULT TQvReportWizard::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // The IID of the interface and that of its dispatch form both get the same face. The reference
  // is counted on this object, which owns face_ and so decides how long the pointer stays valid.
  if (iid == qv98::IReportWizard::kIID || iid == qv98::DIReportWizard::kIID) {
    *object = static_cast<qv98::IReportWizard*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvAutoObject::ObjQueryInterface(iid, object);
}

// ---------------------------------------------------------------- ReportWizardOptions

class TQvReportWizardOptions::TFace final : public TAutoObjectView<qv98::IReportWizardOptions> {
public:
  explicit TFace(TQvReportWizardOptions& owner) : TAutoObjectView(owner), o_(owner) {}

  HRESULT ClearAdditionalGrouping() override {
    // The work runs inside SafeCall because Set() raises once the options set has gone, while this
    // method has to answer with an HRESULT.
    return SafeCall(kOptionsSource, kIID, [&] { o_.ClearAdditionalGrouping(); });
  }
  HRESULT AddAdditionalGrouping(const BStr& column, VARIANT_BOOL page_break_before, VARIANT_BOOL ascending) override {
    return SafeCall(kOptionsSource, kIID, [&] {
      // Comparing with VARIANT_FALSE takes any nonzero value as true, not just the -1 of
      // VARIANT_TRUE.
      o_.AddAdditionalGrouping(column.str(), page_break_before != VARIANT_FALSE, ascending != VARIANT_FALSE);
    });
  }

private:
  static constexpr const GUID& kIID = qv98::IReportWizardOptions::kIID;
  TQvReportWizardOptions& o_;
};

TQvReportWizardOptions::TQvReportWizardOptions(TAutoObjectFactory* factory)
    : TQvAutoObject(factory), face_(std::make_unique<TFace>(*this)) {}

TQvReportWizardOptions::~TQvReportWizardOptions() = default;

// Looks the set up on each call instead of keeping a pointer, so a set that has gone gives an
// error and not a dangling reference.
TNBOptionsSet& TQvReportWizardOptions::Set() const {
  auto* set = dynamic_cast<TNBOptionsSet*>(Object());
  if (!set) throw Exception(kNoGroupingSupported);
  return *set;
}

void TQvReportWizardOptions::ClearAdditionalGrouping() { Set().ClearGroupColumns(); }

void TQvReportWizardOptions::AddAdditionalGrouping(const std::string& column, bool page_break_before, bool ascending) {
  Set().AddGroupColumn(column, page_break_before, ascending);
}

HRESULT TQvReportWizardOptions::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::IReportWizardOptions::kIID || iid == qv98::DIReportWizardOptions::kIID) {
    *object = static_cast<qv98::IReportWizardOptions*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvAutoObject::ObjQueryInterface(iid, object);
}

// ---------------------------------------------------------------- installing

namespace {

// The cast to a reference would throw for another class, but the mapping's own test has already
// matched the object. If no shared_ptr owns the wizard, lock() gives null and the wrapper then
// does not keep it alive.
ComPtr<TQvAutoObject> WizardWrapper(TReflected& object) {
  ComPtr<TQvReportWizard> wrapper = MakeObjectModelWrapper<TQvReportWizard>("ReportWizard", &object);
  // A wizard made by the notebooks' maker is shared: the object holds it like any other owner.
  wrapper->Hold(dynamic_cast<TNBReportWizard&>(object).weak_from_this().lock());
  return ComPtr<TQvAutoObject>(wrapper.Get());
}

// Unlike the wizard's wrapper, this one takes no hold on its target, so a client can outlive the
// options set and then gets the error raised by Set().
ComPtr<TQvAutoObject> OptionsWrapper(TReflected& object) {
  return ComPtr<TQvAutoObject>(MakeObjectModelWrapper<TQvReportWizardOptions>("ReportWizardOptions", &object).Get());
}

// Makes an object with nothing wrapped, for creation by class name. The cast through IAutoObject
// settles which base supplies the IUnknown.
template <class T>
ComPtr<IUnknown> MakeUnwrapped(TAutoObjectFactory& factory) {
  ComPtr<T> object = TQvAutoObject::Make<T>(&factory, nullptr);
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

}  // namespace

void InstallReportWizardAutomation() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  RegisterWrappedClass("TNBReportWizard", &TNBReportWizard::StaticClassInfo);
  RegisterWrappedClass("TNBOptionsSet", &TNBOptionsSet::StaticClassInfo);
  SetObjectModelMaker("ReportWizard", &MakeUnwrapped<TQvReportWizard>);
  SetObjectModelMaker("ReportWizardOptions", &MakeUnwrapped<TQvReportWizardOptions>);
  // The test function decides which objects this row serves, and WizardWrapper depends on it for
  // its cast.
  AddWrapperMapping({13, "TNBReportWizard",
                     [](TReflected& object) { return dynamic_cast<TNBReportWizard*>(&object) != nullptr; },
                     &WizardWrapper, nullptr});
  AddWrapperMapping({14, "TNBOptionsSet",
                     [](TReflected& object) { return dynamic_cast<TNBOptionsSet*>(&object) != nullptr; },
                     &OptionsWrapper, nullptr});
}

}  // namespace qv
