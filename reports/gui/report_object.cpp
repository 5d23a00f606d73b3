/*
 * Lets scripts and other automation clients work with a run-time report form as a COM object. A
 * criterion argument, given as a number or a text, is turned into one of the form's columns, which
 * is then handed out as a Column object or given a value. A criterion used as a member takes two
 * steps: its name becomes a dispatch id holding the column's index, and the call made with that id
 * turns it back into the index. The form is looked up again on every call, so a wrapper can
 * outlive it. The rest opens a form by component key, finds the session's visible report dialog,
 * creates viewer windows and registers all this with the object model.
 */
#include "reports/gui/report_object.h"

#include <QApplication>
#include <utility>
#include <vector>

#include "automation/auto_object_view.h"
#include "automation/column_members.h"
#include "automation/column_object.h"
#include "automation/dispatch_rules.h"
#include "automation/gui/application_object.h"
#include "automation/member_values.h"
#include "automation/object_model_classes.h"
#include "automation/wrapper_cache.h"
#include "config/column_component.h"
#include "config/components_config.h"
#include "config/qv_configuration.h"
#include "database/connection/session_window.h"
#include "platform/com/error_info.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "reports/gui/cr_view_dlg.h"
#include "reports/gui/report_dialog.h"
#include "reports/gui/report_form.h"
#include "reports/office/docs_search.h"
#include "script/host/ovra_environment.h"
#include "script/ovra/report_builtins.h"

namespace qv {

namespace {

// `object` as interface `iid`; null when it has none.
ComPtr<IDispatch> AsInterface(const ComPtr<IDispatch>& object, REFIID iid) {
  // A null object and a failed query both end in a null result; the HRESULT is dropped, so callers
  // learn of a missing interface only from the null.
  ComPtr<IDispatch> cast;
  if (object) object->QueryInterface(iid, cast.PutVoid());
  return cast;
}

// The cast adds no reference, so the caller must hold the object while it uses the pointer.
IDispatch* AsDispatch(TQvAutoObject* object) {
  return static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(object));
}

// Floating-point, Boolean, byte and unsigned variants do not count, so ColumnOf refuses an index
// passed as the double 1.0 instead of rounding it.
bool IsWholeNumber(VARTYPE vt) { return vt == VT_I2 || vt == VT_I4 || vt == VT_I8; }

}  // namespace

// ---------------------------------------------------------------- the IReport face

class TQvReportComponent::TFace final : public TComponentView<qv98::IReport> {
public:
  explicit TFace(TQvReportComponent& owner) : TComponentView(owner), o_(owner) {}

  HRESULT get_Item(const Variant& column, Variant* value) override {
    // The reference Item returns lives until the end of the statement, so the object is still held
    // while the Variant is built and stored.
    return Safe([&] { *value = Variant(o_.Item(column).Get()); });
  }
  HRESULT put_Item(const Variant& column, const Variant& value) override {
    return Safe([&] { o_.SetItem(column, value); });
  }
  HRESULT get_ColExists(const BStr& name, VARIANT_BOOL* value) override {
    // COM's true is -1, not 1, hence the explicit mapping from bool.
    return Safe([&] { *value = o_.ColExists(name.str()) ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  HRESULT get_Column(const Variant& column, IDispatch** value) override {
    return Out(value, [&] { return o_.NewColumn(column); });
  }
  HRESULT CaptureWindow(const Variant& handle) override {
    return Safe([&] { o_.CaptureWindow(handle); });
  }

private:
  TQvReportComponent& o_;
};

TQvReportComponent::TQvReportComponent(TAutoObjectFactory* factory)
    : TQvIComponent(factory), face_(std::make_unique<TFace>(*this)) {}

TQvReportComponent::~TQvReportComponent() = default;

HRESULT TQvReportComponent::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // Both interface ids get the same face pointer. The reference is counted on this object, which
  // owns the face, so a client holding only IReport keeps the whole wrapper alive.
  if (iid == qv98::IReport::kIID || iid == qv98::DIReport::kIID) {
    *object = static_cast<qv98::IReport*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvIComponent::ObjQueryInterface(iid, object);
}

TReportFormComponent& TQvReportComponent::Form() const {
  auto* form = dynamic_cast<TReportFormComponent*>(Object());
  // This must not return: the next line dereferences the form.
  if (!form) RaiseCastError(Object(), "TReportFormComponent");
  return *form;
}

// With three criteria, the numbers 0 to 2 are accepted, while -1 and 3 raise. The text "2" is
// looked up as a column name, never as an index.
TColumnComponent& TQvReportComponent::ColumnOf(const Variant& column) const {
  TReportFormComponent& form = Form();
  const Variant value = Resolved(column);
  if (IsWholeNumber(value.vt())) {
    // The range is checked in 64 bits before narrowing; 4294967296 cast to int first would pass as
    // column 0.
    const std::int64_t index = value.ToInt64();
    if (index < 0 || index >= form.ColumnCount()) throw Exception("Invalid column index on report form.");
    return *form.Column(static_cast<int>(index));
  }
  if (value.IsString()) {
    const std::string name = value.ToString();
    TColumnComponent* found = form.FindColumn(name);
    if (!found) throw Exception("Column '" + name + "' does not exist on this report form.");
    return *found;
  }
  throw Exception("Invalid column specification on report form.");
}

ComPtr<IDispatch> TQvReportComponent::Item(const Variant& column) const {
  return AsInterface(ObjectToDispatch(&ColumnOf(column)), qv98::IColumn::kIID);
}

void TQvReportComponent::SetItem(const Variant& column, const Variant& value) {
  // The column is resolved before the value, so a wrong column raises before the value's default
  // property is read.
  ColumnOf(column).SetVariantValue(Resolved(value));
}

bool TQvReportComponent::ColExists(const std::string& name) const { return Form().FindColumn(name) != nullptr; }

ComPtr<IDispatch> TQvReportComponent::NewColumn(const Variant& column) const {
  ComPtr<TQvAutoObject> made = ColumnWrapper(ColumnOf(column));
  return AsInterface(ComPtr<IDispatch>(AsDispatch(made.Get())), qv98::IColumn::kIID);
}

void TQvReportComponent::CaptureWindow(const Variant& handle) {
  const Variant value = Resolved(handle);
  // 0 tells the form to take the active report window.
  Form().CaptureWindow(value.IsMissing() || value.IsEmpty() ? 0 : static_cast<std::intptr_t>(value.ToInt64()));
}

// Puts the component name inside the closing bracket of the inherited text: "X(Y)" becomes
// "X(Y,Comp=Name)". It casts here rather than calling Form, so a wrapper whose form has gone still
// gives a text, with an empty name, instead of raising.
std::string TQvReportComponent::GetClassName() const {
  std::string text = TQvIComponent::GetClassName();
  if (!text.empty() && text.back() == ')') text.pop_back();
  auto* form = dynamic_cast<TReportFormComponent*>(Object());
  return text + ",Comp=" + (form ? form->ComponentName() : std::string()) + ")";
}

// The first callback answers -1 for an unknown name and also when the form has gone. The second
// asks the inherited class about one name at a time, hence the count of 1.
HRESULT TQvReportComponent::GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) {
  auto* form = dynamic_cast<TReportFormComponent*>(Object());
  return RunTimeMemberIds(
      kReportColumnBase, iid, names, count, ids,
      [form](const std::string& name) { return form ? form->IndexOfColumn(name) : -1; },
      [&](const std::string& name, DISPID* id) { return TQvIComponent::GetIDsOfNames(iid, &name, 1, lcid, id); });
}

HRESULT TQvReportComponent::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                                   EXCEPINFO* excep_info, UINT* arg_err) {
  // The upper bound is exclusive; ids outside the column range belong to the inherited members.
  if (id < kReportColumnBase || id >= kReportColumnBase + kAutoRangeSize)
    return TQvIComponent::Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  // The index passes through ColumnOf's range check again, so an id a client has kept raises an
  // error if the form no longer has that column.
  return InvokeColumnMember(id, iid, lcid, flags, params, result, excep_info, arg_err, MemberSource(),
                            [this](int index) { return Item(Variant(static_cast<std::int32_t>(index))); });
}

// The ids are positional and must agree with those from GetIDsOfNames: the criterion at index 2 is
// 0x600002 in both.
void TQvReportComponent::AddDynamicMembers() {
  auto* form = dynamic_cast<TReportFormComponent*>(Object());
  if (!form) return;
  for (int column = 0; column < form->ColumnCount(); ++column)
    AddDynamicProperty(form->Column(column)->SourceColumnName(), kReportColumnBase + column, false, VT_DISPATCH);
}

// A criterion's name counts as taken in any case of letters; without a form every name is free.
bool TQvReportComponent::IsDynamicNameFree(const std::string& name) {
  auto* form = dynamic_cast<TReportFormComponent*>(Object());
  return !form || form->IndexOfColumn(name) < 0;
}

// ---------------------------------------------------------------- opening for automation

namespace {

// Used both for forms opened by key and for the wrapper mapping, so the two routes give the same
// class of object.
ComPtr<TQvAutoObject> ReportWrapper(TReflected& object) {
  return ComPtr<TQvAutoObject>(MakeObjectModelWrapper<TQvReportComponent>("Report", &object).Get());
}

}  // namespace

ComPtr<IDispatch> NewReportForAutomation(TQvConfiguration& session, std::int32_t key) {
  // Owns the component until its type is known; if it is neither kind, the exception below frees
  // it.
  std::unique_ptr<TQvComponent> built(session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, key, -1));
  std::unique_ptr<TReportFormComponent> form;
  if (auto* report_form = dynamic_cast<TReportFormComponent*>(built.get())) {
    // Released only after the cast has succeeded, and nothing can throw before the new owner takes
    // it. If building the dialog then fails, that owner frees the form.
    built.release();
    form.reset(report_form);
    form->ShowDialog(false);
  } else if (auto* script = dynamic_cast<TReportScriptComponent*>(built.get())) {
    built.release();
    // OpenReportForm frees what it was given when it fails.
    form.reset(TReportFormComponent::OpenReportForm(std::unique_ptr<TReportScriptComponent>(script), session));
  } else {
    throw Exception("The component " + std::to_string(key) +
                    " is neither a report form nor a report script component.");
  }
  // Its Report object owns the form from here on: closing the dialog does not free it.
  form->Kept = true;
  ComPtr<TQvAutoObject> wrapper = TQvAutoObject::CreateOwning(std::move(form), &ReportWrapper);
  // The local wrapper reference goes on return, leaving the IReport reference to keep the object
  // and its form.
  return AsInterface(ComPtr<IDispatch>(AsDispatch(wrapper.Get())), qv98::IReport::kIID);
}

// ---------------------------------------------------------------- installation

namespace {

ComPtr<IUnknown> MakeReportObject(TAutoObjectFactory& factory) {
  ComPtr<TQvReportComponent> object = TQvAutoObject::Make<TQvReportComponent>(&factory, nullptr);
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

// The session's active report dialog: the active window when it is one, else the first one on
// the screen (a dialog built but never shown, or closed, is no report of the user's).
TActiveReportDialog ActiveReportDialogOf(TQvConfiguration& session) {
  std::vector<TReportDlg*> dialogs = TReportDlg::DialogsOf(&session);
  std::erase_if(dialogs, [](TReportDlg* dialog) { return !dialog->isVisible(); });
  TReportDlg* chosen = nullptr;
  // A dialog embedded in the active window counts as active too. The loop does not stop at a
  // match, so with several the last one wins.
  if (QWidget* active = QApplication::activeWindow())
    for (TReportDlg* dialog : dialogs)
      if (dialog == active || dialog->window() == active) chosen = dialog;
  if (!chosen && !dialogs.empty()) chosen = dialogs.front();
  // With no visible dialog the result is empty, which callers have to expect.
  if (!chosen) return {};
  return {chosen, chosen->ReportFormComponent()};
}

// The window stays above the session's main window, which it goes with.
ovra::TReportViewerWindow CreateViewerWindow(TQvConfiguration* session, const Variant& class_id) {
  // Without a session, or when its main window is not a widget, the viewer is created with no
  // owner.
  QWidget* owner = session ? dynamic_cast<QWidget*>(session->MainWindow()) : nullptr;
  TCRViewDlg* window = TCRViewDlg::Create(owner, class_id, nullptr, session);
  window->show();
  window->raise();
  window->activateWindow();
  return {window->Viewer(), static_cast<std::int32_t>(window->Handle())};
}

Variant DocsSearch(bool by_example, const std::string& text) {
  return by_example ? PCDocsQBE(text) : PCDocsQuick(text);
}

}  // namespace

void InstallReportAutomation() {
  static bool installed = false;
  if (installed) return;
  // Set before the first registration, so a nested call made during one of them returns at once.
  installed = true;
  RegisterWrappedClass("TReportFormComponent", &TReportFormComponent::StaticClassInfo);
  SetObjectModelMaker("Report", &MakeReportObject);
  // The test is a dynamic_cast, so classes derived from the report form get this wrapper as well.
  AddWrapperMapping({8, "TReportFormComponent",
                     [](TReflected& object) { return dynamic_cast<TReportFormComponent*>(&object) != nullptr; },
                     &ReportWrapper, nullptr});
  SetNewReportHandler(&NewReportForAutomation);
  SetReportDialogHook(&ActiveReportDialogOf);
  ovra::SetReportBuiltinHooks({&CreateViewerWindow, &DocsSearch});
}

}  // namespace qv
