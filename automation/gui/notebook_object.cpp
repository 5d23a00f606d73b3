/*
 * Presents an open notebook, with its tabs, sections and window, to scripts and to the report
 * engine. COM calls enter through the nested face classes, which pass them to the wrapper's
 * members; those find the wrapped object again and run its command, raising when it has gone. Tabs
 * and Tab objects hold the notebook's dispatch and reach the section set through it. Tabs are also
 * run-time members of the notebook: GetIDsOfNames turns a tab name into an id and Invoke turns the
 * id back into a Tab. InstallNotebookAutomation enters the makers and wrapper mappings that object
 * creation depends on.
 */
#include "automation/gui/notebook_object.h"

#include <QMdiSubWindow>

#include "automation/auto_object_view.h"
#include "automation/dispatch_rules.h"
#include "automation/gui/grid_object.h"
#include "automation/gui/report_grid.h"
#include "automation/gui/report_notebook.h"
#include "automation/member_values.h"
#include "automation/uri_info.h"
#include "automation/wrapper_cache.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "database/data_server/db_server.h"
#include "foundation/string_utils.h"
#include "grids/data_grid.h"
#include "grids/grid_manager.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/section.h"
#include "notebook/worksheet.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/late_binding.h"
#include "shell/window_message.h"

namespace qv {

namespace {

constexpr const char* kMissingSet = "Missing Data Section Set";

// The step through IAutoObject fixes which base supplies the IDispatch; a null object stays null.
IDispatch* AsDispatch(TQvAutoObject* object) {
  return static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(object));
}

template <class T>
ComPtr<IDispatch> DispatchOf(const ComPtr<T>& object) {
  return object ? ComPtr<IDispatch>(AsDispatch(object.Get())) : ComPtr<IDispatch>();
}

// `object` asked for interface `iid` (null for null; an interface-cast failure when it has none).
ComPtr<IDispatch> AsInterface(const ComPtr<IDispatch>& object, REFIID iid) {
  if (!object) return {};
  void* found = nullptr;
  // QueryInterface returns a reference already counted for the caller, so Adopt below takes it
  // over without counting again.
  OleCheck(object->QueryInterface(iid, &found));
  // The cast from void* is valid just for interfaces derived from IDispatch, so callers must pass
  // the id of such an interface.
  return ComPtr<IDispatch>::Adopt(static_cast<IDispatch*>(found));
}

// The section set a Notebook dispatch wraps, or null once it has gone.
TDataSectionSet* SetOfNotebook(IDispatch* notebook) {
  // A null dispatch, a foreign dispatch and a wrapper of something else all end as null, which
  // leaves the choice of error to the caller.
  TQvAutoObject* wrapper = notebook ? AutoObjectOfDispatch(notebook) : nullptr;
  return wrapper ? dynamic_cast<TDataSectionSet*>(wrapper->Object()) : nullptr;
}

// The tab of `name` without regard to case: the explorer's own name is tab 0, as the members
// the Notebook publishes name it; -1 for none. Never raises.
int TabIndexOf(TDataSectionSet& set, const std::string& name) {
  try {
    // The count is tested first so that a set without tabs isn't asked for the name of tab 0.
    if (set.GetTabCount() > 0 && SameText(name, set.GetIndTabName(0))) return 0;
    return set.GetTabIndex(name);
  } catch (...) {
    // A failed lookup becomes -1, which lets GetIDsOfNames go on to treat the name as an ordinary
    // member.
    return -1;
  }
}

// Null both when the set has no window and when its window isn't a TWorksheet.
TWorksheet* WindowOf(TDataSectionSet& set) { return dynamic_cast<TWorksheet*>(set.NotebookWindow()); }

}  // namespace

// ---------------------------------------------------------------- Notebook

class TQvDataSectionSet::TFace final : public TNavigatableView<qv98::INotebook> {
public:
  explicit TFace(TQvDataSectionSet& owner) : TNavigatableView(owner), o_(owner) {}

  HRESULT get_Tab(const Variant& tab, IDispatch** value) override {
    return Out(value, [&] { return o_.Tab(tab); });
  }
  HRESULT ActivateHeader() override {
    return Safe([&] { o_.Set().ActivateHeaderSection(); });
  }
  HRESULT ActivateBinder() override {
    return Safe([&] { o_.Set().ShowBinder(); });
  }
  HRESULT StartPaint() override {
    return Safe([&] { Window().StartPaint(); });
  }
  HRESULT StopPaint() override {
    return Safe([&] { Window().StopPaint(); });
  }
  HRESULT get_Tabs(IDispatch** value) override {
    return Out(value, [&] { return o_.Tabs(); });
  }
  HRESULT get_Worksheet(IDispatch** value) override {
    return Out(value, [&] { return o_.Worksheet(); });
  }
  HRESULT get_ActiveTab(IDispatch** value) override {
    // A missing argument makes Tab use the set's current tab number.
    return Out(value, [&] { return o_.Tab(Variant::Missing()); });
  }
  HRESULT ConfigureExplorer() override {
    return Safe([&] { o_.Set().ConfigureExplorer(); });
  }
  HRESULT NewBinder(IDispatch** value) override {
    return Out(value, [&] { return o_.NewBinder(); });
  }
  HRESULT CloseBinder(std::int32_t index) override {
    return Safe([&] { o_.Set().CloseBinder(index); });
  }
  HRESULT get_BinderCount(std::int32_t* value) override {
    return Safe([&] { *value = o_.Set().GetBinderCount(); });
  }
  HRESULT put_BinderCount(std::int32_t value) override {
    return Safe([&] { o_.Set().SetBinderCount(value); });
  }
  HRESULT ClearToFind() override {
    return Safe([&] { o_.ClearToFind(); });
  }
  HRESULT ClearToAdd() override {
    // The same set command that DataEntry runs, here on the wrapped set without the related-object
    // lookup.
    return Safe([&] { o_.Set().RecordsDataEntry(); });
  }
  HRESULT get_URI(IDispatch** value) override {
    return Out(value, [&] { return o_.URI(); });
  }
  HRESULT OutlookAdd(IDispatch* item) override {
    return Safe([&] { o_.Set().OutlookAdd(item); });
  }
  HRESULT get_Visible(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.Visible()); });
  }
  HRESULT put_Visible(VARIANT_BOOL value) override {
    // VARIANT_TRUE is -1, but a caller may pass 1; comparing with VARIANT_FALSE accepts every
    // nonzero value as true.
    return Safe([&] { o_.SetVisible(value != VARIANT_FALSE); });
  }

private:
  // Raises instead of returning null, so StartPaint and StopPaint can use the result directly and
  // a notebook without a window reports an error.
  TWorksheet& Window() {
    TWorksheet* window = WindowOf(o_.Set());
    if (!window) throw Exception("Missing Worksheet");
    return *window;
  }

  TQvDataSectionSet& o_;
};

// The report engine's face of the same wrapper. It shares the members used by scripts, but reports
// failures under its own interface id through the Safe and Out defined below.
class TQvDataSectionSet::TReportFace final : public TDispatchView<IQvReportNotebook, TQvDataSectionSet> {
public:
  explicit TReportFace(TQvDataSectionSet& owner) : TDispatchView(owner), o_(owner) {}

  HRESULT GridByIndex(std::int32_t index, IDispatch** grid) override {
    return Out(grid, [&] { return o_.GridByIndex(index); });
  }
  HRESULT GridByName(const BStr& name, IDispatch** grid) override {
    return Out(grid, [&] { return o_.GridByName(name.str()); });
  }
  // The Boolean argument has no effect on the answer.
  HRESULT get_NotebookQueryString(VARIANT_BOOL, BStr* value) override {
    return Safe([&] { *value = BStr(o_.NotebookQueryString()); });
  }
  HRESULT get_NotebookID(BStr* value) override {
    return Safe([&] { *value = BStr(o_.ComponentName()); });
  }
  HRESULT Previous() override {
    return Safe([&] { o_.Previous(); });
  }
  HRESULT Next() override {
    return Safe([&] { o_.Next(); });
  }
  HRESULT First() override {
    return Safe([&] { o_.First(); });
  }
  HRESULT Last() override {
    return Safe([&] { o_.Last(); });
  }
  HRESULT get_HeaderReportGrid(IDispatch** grid) override {
    // Index 0 stands for the header grid, so this gives the same object as GridByIndex with 0.
    return Out(grid, [&] { return o_.GridByIndex(0); });
  }
  HRESULT get_SearchCriteriaDescription(BStr* value) override {
    return Safe([&] { *value = BStr(o_.Set().GetSearchCriteriaDescription()); });
  }
  HRESULT GetRealRecordCount(std::int32_t* count, std::int32_t* raw_count, std::int32_t* more,
                             VARIANT_BOOL* result) override {
    // Tested outside Safe because the next line turns the pointers into references, which must not
    // be made from null.
    if (!count || !raw_count || !more || !result) return E_POINTER;
    return Safe([&] { *result = AsBool(o_.GetRealRecordCount(*count, *raw_count, *more)); });
  }
  HRESULT get_UniqueID(std::int32_t* value) override {
    return Safe([&] { *value = static_cast<std::int32_t>(o_.Set().UniqueID()); });
  }
  HRESULT Find(VARIANT_BOOL* result) override {
    return Safe([&] { *result = AsBool(o_.Find()); });
  }
  // Accepts any query and does nothing with it; the caller gets success.
  HRESULT AssignQuery(const BStr&, std::int32_t, const Variant&) override { return S_OK; }

private:
  // Exceptions must not cross a COM call, so whatever the member throws is turned into an HRESULT
  // with error information here.
  template <class F>
  HRESULT Safe(F&& member) {
    try {
      member();
      return S_OK;
    } catch (...) {
      return HandleSafeCallException("Notebook", IQvReportNotebook::kIID);
    }
  }
  template <class F>
  HRESULT Out(IDispatch** value, F&& member) {
    // The output is cleared before the member runs, so a failing call leaves null there. On
    // success Detach hands the reference to the caller, who must release it.
    if (!value) return E_POINTER;
    *value = nullptr;
    return Safe([&] { *value = member().Detach(); });
  }

  TQvDataSectionSet& o_;
};

TQvDataSectionSet::TQvDataSectionSet(TAutoObjectFactory* factory)
    : TQvNavigatable(factory),
      face_(std::make_unique<TFace>(*this)),
      report_face_(std::make_unique<TReportFace>(*this)) {}

// Both faces are complete types at this point, as their unique_ptr members need for deletion.
TQvDataSectionSet::~TQvDataSectionSet() = default;

HRESULT TQvDataSectionSet::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // The notebook and report ids are tested first; the rest goes to TQvNavigatable, which answers
  // the plain navigation interface with a separate face of its own.
  if (iid == qv98::INotebook::kIID || iid == qv98::DINotebook::kIID) {
    *object = static_cast<qv98::INotebook*>(face_.get());
    AddRef();
    return S_OK;
  }
  if (iid == IQvReportNotebook::kIID) {
    *object = static_cast<IQvReportNotebook*>(report_face_.get());
    AddRef();
    return S_OK;
  }
  return TQvNavigatable::ObjQueryInterface(iid, object);
}

// Cast again at each use, since the wrapped object can go while a script still holds the wrapper.
// Callers may rely on the reference for the length of their call.
TDataSectionSet& TQvDataSectionSet::Set() const {
  auto* set = dynamic_cast<TDataSectionSet*>(Object());
  if (!set) throw Exception(kMissingSet);
  return *set;
}

// Missing means the current tab, a text is a tab name, and other values are converted to an
// integer. An unknown name doesn't fail at this point: TabIndexOf gives -1 and a Tab with that
// number is created.
ComPtr<IDispatch> TQvDataSectionSet::Tab(const Variant& tab) const {
  TDataSectionSet& set = Set();
  const Variant value = Resolved(tab);
  int number = 0;
  if (value.IsMissing())
    number = set.GetTabNumber();
  else if (value.IsString())
    number = TabIndexOf(set, std::string(value.StrView()));
  else
    number = value.ToInt();
  // Create takes a notebook it may change, hence the const_cast in this const member.
  return DispatchOf(TQvTab::Create(const_cast<TQvDataSectionSet&>(*this), number));
}

ComPtr<IDispatch> TQvDataSectionSet::Tabs() const {
  return DispatchOf(TQvTabs::Create(const_cast<TQvDataSectionSet&>(*this)));
}

ComPtr<IDispatch> TQvDataSectionSet::Worksheet() const {
  TWorksheet* window = WindowOf(Set());
  // A notebook without a window answers null, not an error.
  return window ? AsInterface(ObjectToDispatch(window), qv98::IWorksheet::kIID) : ComPtr<IDispatch>();
}

ComPtr<IDispatch> TQvDataSectionSet::NewBinder() {
  TDataSection* binder = Set().NewBinder();
  // The new section is handed out as its NotebookSection object; one that lacks the interface
  // makes AsInterface raise.
  return AsInterface(ObjectToDispatch(binder), qv98::INotebookSection::kIID);
}

void TQvDataSectionSet::ClearToFind() {
  TDataSectionSet& set = Set();
  // ToggleFindMode flips the state, so without this test a second ClearToFind would leave find
  // mode instead of keeping it.
  if (set.FindMode()) throw Exception("Already in query mode.");
  set.ToggleFindMode();
}

ComPtr<IDispatch> TQvDataSectionSet::URI() const {
  ComPtr<TURIInfo> uri = Set().GetURI();
  return uri ? ComPtr<IDispatch>(static_cast<qv98::IURIInfo*>(uri.Get())) : ComPtr<IDispatch>();
}

// A hidden or modal window and one in dialog mode count as not visible. A docked window is a child
// widget, so isWindow is false and the answer is true; a free-standing window counts just when
// there is no main window.
bool TQvDataSectionSet::Visible() const {
  TWorksheet* window = WindowOf(Set());
  if (!window || window->isHidden() || window->isModal() || window->DialogMode()) return false;
  // Placed in the main window (docked or in its MDI area), or shown where there is none.
  return !window->isWindow() || !window->MainWindow();
}

// The window is reached through an automation object, not straight from the set, and each missing
// link has its own message. All checks come before the first change, so a refused call leaves the
// window as it was.
void TQvDataSectionSet::SetVisible(bool visible) {
  auto* set = dynamic_cast<TDataSectionSet*>(Object());
  if (!set) throw Exception(kMissingSet);
  // A window that dropped its own reference dropped the set's link to its object too.
  TQvAutoObject* alias = set->NotebookAutomation();
  // Second way to the window's automation object, used when the set's own link is null.
  if (!alias && WindowOf(*set)) alias = WindowOf(*set)->AutomationObject();
  if (!alias) throw Exception("Missing Worksheet Alias");
  auto* window = dynamic_cast<TWorksheet*>(alias->Object());
  if (!window) throw Exception("Missing Worksheet");
  // Applies to showing as well as hiding.
  if (window->isModal() || window->DialogMode()) throw Exception("Can't change the visibility of a modal notebook");
  if (visible) {
    // Undoes the release made by the hiding branch, and does so before the window is shown, so
    // that a shown window holds a reference to itself again.
    window->RestoreSelfReference();
    // Only a window with an MDI frame is put back into it; the frame must hold the window before
    // both are shown.
    if (window->Frame()) window->Frame()->setWidget(window);
    window->ShowInMainWindow(window->width(), window->height(), 0);
    return;
  }
  // The caller's reference alone keeps the window from here on.
  window->ReleaseSelfReference();
  // Hiding the window alone would leave its empty frame in the MDI area, so the frame is hidden as
  // well.
  window->hide();
  if (QMdiSubWindow* frame = window->Frame()) frame->hide();
}

// Index 0 is the header grid and 2 is the grid of tab 2. A place without a grid gives null, while
// a grid that lacks the report interface raises.
ComPtr<IDispatch> TQvDataSectionSet::GridByIndex(int index) const {
  TDataSectionSet& set = Set();
  TDataGrid* grid = index == 0 ? set.GetHeaderGrid() : set.GetTabByNumber(index);
  if (!grid) return {};
  return AsInterface(ObjectToDispatch(grid), IQvReportGrid::kIID);
}

// An empty name means the header grid. Other names go straight to GetTabIndex, so an exception
// from that lookup reaches the caller, where TabIndexOf would have turned it into -1.
ComPtr<IDispatch> TQvDataSectionSet::GridByName(const std::string& name) const {
  if (name.empty()) return GridByIndex(0);
  return GridByIndex(Set().GetTabIndex(name));
}

std::string TQvDataSectionSet::NotebookQueryString() const {
  ComPtr<TURIInfo> uri = Set().GetURI();
  // Without a URI the query string is empty; a URI that fails to give its query raises.
  if (!uri) return {};
  BStr query;
  OleCheck(uri->get_Query(&query));
  return query.str();
}

bool TQvDataSectionSet::GetRealRecordCount(std::int32_t& count, std::int32_t& raw_count, std::int32_t& more) const {
  TDataGrid* header = Set().GetHeaderGrid();
  TDBServer* server = header && header->Dataset() ? header->Dataset()->Server() : nullptr;
  // False means there is no header data set or server to ask, and the three outputs keep the
  // caller's values.
  if (!server) return false;
  more = -1;
  // In query mode there are no counts to report, so both are -1 and the call still succeeds.
  if (header->GetMode() == gmQuery) {
    count = -1;
    raw_count = -1;
    return true;
  }
  count = server->GetRecordCount();
  raw_count = server->GetRawRecordCount();
  // The value is 1 when the server has more rows and otherwise stays -1; 0 isn't used. With 50
  // records, 60 raw records and more rows left, the outputs are 50, 60 and 1.
  if (server->MoreRowsLeft()) more = 1;
  return true;
}

std::string TQvDataSectionSet::GetClassName() const {
  std::string text = TQvNavigatable::GetClassName();
  // The inherited text ends with a bracket, which is taken off so that another part can be added
  // and the bracket closed again: "X(a)" becomes "X(a,Worksheet=Orders)", or "X(a,Worksheet=)"
  // without a worksheet.
  if (!text.empty() && text.back() == ')') text.pop_back();
  auto* set = dynamic_cast<TDataSectionSet*>(Object());
  TWorksheetComponent* worksheet = set ? set->Worksheet() : nullptr;
  return text + ",Worksheet=" + (worksheet ? worksheet->ComponentName() : std::string()) + ")";
}

HRESULT TQvDataSectionSet::GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) {
  // IDispatch reserves this argument, which must be GUID_NULL.
  if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!ids || (count && !names)) return E_POINTER;
  auto* set = dynamic_cast<TDataSectionSet*>(Object());
  for (UINT i = 0; i < count; ++i) {
    // Tab names are tried before the fixed members, so a tab that shares a member's name wins. Tab
    // 2 gets the id kNotebookTabBase + 2; without a set all names go to the inherited lookup.
    const int tab = set ? TabIndexOf(*set, names[i]) : -1;
    if (tab >= 0) {
      ids[i] = kNotebookTabBase + tab;
      continue;
    }
    const HRESULT hr = TQvNavigatable::GetIDsOfNames(iid, &names[i], 1, lcid, &ids[i]);
    // The first name that can't be resolved ends the call, leaving the ids after it unset.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT TQvDataSectionSet::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                                  EXCEPINFO* excep_info, UINT* arg_err) {
  // Tab ids fill the half-open range that starts at kNotebookTabBase and is kAutoRangeSize long;
  // ids outside it belong to the fixed and inherited members.
  if (id < kNotebookTabBase || id >= kNotebookTabBase + kAutoRangeSize)
    return TQvNavigatable::Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  ComPtr<IDispatch> tab;
  try {
    // The offset from the base is the tab number again: base + 2 gives tab 2, meaning whichever
    // tab has that number now and not when the name was looked up.
    tab = Tab(Variant(static_cast<std::int32_t>(id - kNotebookTabBase)));
  } catch (...) {
    // A failure goes into the caller's EXCEPINFO, as Invoke must not throw.
    return ExceptionToExcepInfo(MemberSource(), excep_info);
  }
  // A Tab has no member 0: a call with arguments (a put has one) fails as an unknown member.
  if (params && params->cArgs > 0) return tab->Invoke(0, iid, lcid, flags, params, result, excep_info, arg_err);
  // A caller may pass no result; the Tab is then made and let go.
  if (result) *result = Variant(tab.Get());
  return S_OK;
}

void TQvDataSectionSet::AddDynamicMembers() {
  auto* set = dynamic_cast<TDataSectionSet*>(Object());
  // A notebook that has lost its set publishes no tabs, and that isn't an error.
  if (!set) return;
  // The ids must follow the same rule as in GetIDsOfNames, base plus tab number, or a published
  // member would open another tab.
  for (int tab = 0; tab < set->GetTabCount(); ++tab)
    AddDynamicProperty(set->GetIndTabName(tab), kNotebookTabBase + tab, false, VT_DISPATCH);
}

// Asks the same lookup that GetIDsOfNames uses, so a name counts as taken exactly when it would
// resolve to a tab. Without a set every name is free.
bool TQvDataSectionSet::IsDynamicNameFree(const std::string& name) {
  auto* set = dynamic_cast<TDataSectionSet*>(Object());
  return !set || TabIndexOf(*set, name) < 0;
}

// ---------------------------------------------------------------- Tabs

class TQvTabs::TFace final : public TAutoObjectView<qv98::ITabs> {
public:
  explicit TFace(TQvTabs& owner) : TAutoObjectView(owner), o_(owner) {}

  HRESULT get_Tab(const Variant& index, IDispatch** value) override {
    // Null is refused before Safe, and the output is cleared so that a failed lookup leaves null.
    if (!value) return E_POINTER;
    *value = nullptr;
    return Safe([&] { *value = o_.Tab(index).Detach(); });
  }
  HRESULT get__NewEnum(IUnknown** value) override;
  HRESULT get_Count(std::int32_t* value) override {
    return Safe([&] { *value = o_.Count(); });
  }

private:
  template <class F>
  HRESULT Safe(F&& member) {
    try {
      member();
      return S_OK;
    } catch (...) {
      // Failures are reported under the Tabs member source and the ITabs id.
      return HandleSafeCallException(o_.MemberSource(), qv98::ITabs::kIID);
    }
  }

  TQvTabs& o_;
};

namespace {

// The tab enumerator's collection: its ITabs, asked for the count at every step and for each
// tab by its number.
class TTabsSource {
public:
  explicit TTabsSource(ComPtr<qv98::ITabs> tabs) : tabs_(std::move(tabs)) {}
  ULONG Count() const {
    std::int32_t count = 0;
    OleCheck(tabs_->get_Count(&count));
    // A negative count becomes 0; cast straight to ULONG, -1 would turn into 4294967295 steps.
    return count > 0 ? static_cast<ULONG>(count) : 0;
  }
  Variant Item(ULONG index) const {
    ComPtr<IDispatch> tab;
    // The index is passed on as the tab number, so index 0 is the explorer's tab. A 32-bit integer
    // is one of the types TQvTabs::Tab accepts.
    OleCheck(tabs_->get_Tab(Variant(static_cast<std::int32_t>(index)), tab.Put()));
    return Variant(tab.Get());
  }

private:
  ComPtr<qv98::ITabs> tabs_;
};

using TTabsEnum = TVariantEnumerator<TTabsSource>;

}  // namespace

// Defined after the enumerator's source class, which it needs as a complete type.
HRESULT TQvTabs::TFace::get__NewEnum(IUnknown** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return Safe([&] {
    // The enumerator holds a reference of its own to the collection, so it can go on after the
    // caller has let the Tabs object go.
    ComPtr<qv98::ITabs> tabs(this);
    *value = ComPtr<IEnumVARIANT>(MakeComObject<TTabsEnum>(TTabsSource(std::move(tabs)))).Detach();
  });
}

TQvTabs::TQvTabs(TAutoObjectFactory* factory) : TQvAutoObject(factory), face_(std::make_unique<TFace>(*this)) {}
TQvTabs::~TQvTabs() = default;

ComPtr<TQvTabs> TQvTabs::Create(TQvDataSectionSet& notebook) {
  TDataSectionSet& set = notebook.Set();
  // Tabs wraps the section set itself and also keeps the notebook's dispatch; Set compares the
  // two.
  ComPtr<TQvTabs> tabs = MakeObjectModelWrapper<TQvTabs>("Tabs", &set);
  tabs->notebook_ = ObjectToDispatch(&set);
  return tabs;
}

HRESULT TQvTabs::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::ITabs::kIID || iid == qv98::DITabs::kIID) {
    *object = static_cast<qv98::ITabs*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvAutoObject::ObjQueryInterface(iid, object);
}

// The set reached through the notebook must be the one wrapped here. If the notebook has lost its
// set, or the two differ, the call raises instead of acting on another notebook.
TDataSectionSet& TQvTabs::Set() const {
  TDataSectionSet* set = SetOfNotebook(notebook_.Get());
  if (!set || set != Object()) throw Exception(kMissingSet);
  return *set;
}

// Stricter than the Tab member of the notebook: just 2, 4 and 8 byte signed integers count as
// numbers. A floating-point 2.0 raises here, while the notebook's member would convert it.
ComPtr<IDispatch> TQvTabs::Tab(const Variant& index) const {
  TDataSectionSet& set = Set();
  const Variant value = Resolved(index);
  int number = 0;
  if (value.vt() == VT_I2 || value.vt() == VT_I4 || value.vt() == VT_I8)
    number = value.ToInt();
  else if (value.IsString())
    number = TabIndexOf(set, std::string(value.StrView()));
  else if (value.IsMissing())
    number = set.GetTabNumber();
  else
    throw Exception("Invalid tab specification.");
  TQvAutoObject* notebook = AutoObjectOfDispatch(notebook_.Get());
  return DispatchOf(TQvTab::Create(*dynamic_cast<TQvDataSectionSet*>(notebook), number));
}

// Tab 0 is included, so with a count of 4 the tab numbers run from 0 to 3.
int TQvTabs::Count() const { return Set().GetTabCount(); }

// ---------------------------------------------------------------- Tab

class TQvTab::TFace final : public TComponentView<qv98::ITab> {
public:
  explicit TFace(TQvTab& owner) : TComponentView(owner), o_(owner) {}

  HRESULT get_Visible(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.Visible()); });
  }
  HRESULT put_Visible(VARIANT_BOOL value) override {
    return Safe([&] { o_.SetVisible(value != VARIANT_FALSE); });
  }
  HRESULT get_Caption(BStr* value) override {
    return Safe([&] { *value = BStr(o_.Caption()); });
  }
  HRESULT get_Hint(BStr* value) override {
    return Safe([&] { *value = BStr(o_.Hint()); });
  }
  HRESULT put_Hint(const BStr& value) override {
    return Safe([&] { o_.SetHint(value.str()); });
  }
  HRESULT get_IsActive(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.IsActive()); });
  }
  HRESULT Activate() override {
    return Safe([&] { o_.Activate(); });
  }
  HRESULT Hide() override {
    // Hide and Show are the two values of Visible under names of their own.
    return Safe([&] { o_.SetVisible(false); });
  }
  HRESULT Show() override {
    return Safe([&] { o_.SetVisible(true); });
  }
  HRESULT get_Grid(IDispatch** value) override {
    return Out(value, [&] { return o_.Grid(); });
  }
  HRESULT get_TabComponent(IDispatch** value) override {
    return Out(value, [&] { return o_.TabComponent(); });
  }
  HRESULT get_RawGrid(IDispatch** value) override {
    return Out(value, [&] { return o_.RawGrid(); });
  }
  HRESULT get_GridModified(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.GridModified()); });
  }
  HRESULT get_GridExists(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.GridExists()); });
  }

private:
  TQvTab& o_;
};

TQvTab::TQvTab(TAutoObjectFactory* factory) : TQvIComponent(factory), face_(std::make_unique<TFace>(*this)) {}
TQvTab::~TQvTab() = default;

// The Tab object is a number plus the notebook's dispatch. Only a number above 0 has its component
// looked up and wrapped; tab 0 and the -1 of an unknown name wrap null and work through the number
// alone.
ComPtr<TQvTab> TQvTab::Create(TQvDataSectionSet& notebook, int number) {
  TDataSectionSet& set = notebook.Set();
  ComPtr<IDispatch> cached = ObjectToDispatch(&set);
  TTabComponent* component = number > 0 ? set.GetTabComponent(number) : nullptr;
  ComPtr<TQvTab> tab = MakeObjectModelWrapper<TQvTab>("Tab", component);
  tab->notebook_ = std::move(cached);
  // Fixed for the life of the object: its members act on whichever tab has this number when they
  // are called.
  tab->number_ = number;
  return tab;
}

HRESULT TQvTab::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::ITab::kIID || iid == qv98::DITab::kIID) {
    *object = static_cast<qv98::ITab*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvIComponent::ObjQueryInterface(iid, object);
}

// There is no comparison with the wrapped object as in Tabs, because a Tab wraps a tab component
// or nothing, not the set.
TDataSectionSet& TQvTab::Set() const {
  TDataSectionSet* set = SetOfNotebook(notebook_.Get());
  if (!set) throw Exception(kMissingSet);
  return *set;
}

bool TQvTab::Visible() const { return Set().GetTabVisibleAt(number_); }
void TQvTab::SetVisible(bool visible) { Set().SetTabVisible(number_, visible); }
std::string TQvTab::Caption() const { return Set().GetIndTabCaption(number_); }
std::string TQvTab::Hint() const { return Set().GetTabHint(number_); }
void TQvTab::SetHint(const std::string& hint) { Set().SetTabHint(number_, hint); }
// The test is by number, so a Tab made for an unknown name, with -1, is active just if the set
// itself reports -1.
bool TQvTab::IsActive() const { return Set().GetTabNumber() == number_; }
void TQvTab::Activate() { Set().SetTabNumber(number_); }

// A tab without a grid gives null, so a script can test the result before using it.
ComPtr<IDispatch> TQvTab::Grid() const {
  TDataGrid* grid = Set().GetTabByNumber(number_);
  return grid ? AsInterface(ObjectToDispatch(grid), qv98::IGrid::kIID) : ComPtr<IDispatch>();
}

ComPtr<IDispatch> TQvTab::TabComponent() const {
  TTabComponent* component = Set().GetTabComponent(number_);
  // Tab 0 and other tabs for which the set has no component answer null.
  return component ? DispatchOf(TQvAutoObject::Create(component)) : ComPtr<IDispatch>();
}

ComPtr<IDispatch> TQvTab::RawGrid() const {
  // Uses another set call than Grid does, so the two members need not give the same grid.
  TDataGrid* grid = Set().GetTabByNumberParams(number_, 0);
  return grid ? AsInterface(ObjectToDispatch(grid), qv98::IGrid::kIID) : ComPtr<IDispatch>();
}

bool TQvTab::GridModified() const {
  // A tab without a grid counts as unmodified, and the answer is given without asking the set for
  // its raw grid.
  if (!GridExists()) return false;
  ComPtr<IDispatch> raw = RawGrid();
  // The dispatch is traced back to its wrapper so that Modified can be called directly; a wrapper
  // of another type gives false.
  auto* grid = raw ? dynamic_cast<TQvGridManager*>(AutoObjectOfDispatch(raw.Get())) : nullptr;
  return grid && grid->Modified(Variant::Missing(), Variant::Missing());
}

bool TQvTab::GridExists() const { return Set().GetTabGrid(number_) != nullptr; }

std::string TQvTab::GetClassName() const {
  std::string text = TQvIComponent::GetClassName();
  if (!text.empty() && text.back() == ')') text.pop_back();
  std::string name;
  // The number may name no tab, for example -1, and a descriptive text should not fail for that
  // reason. An exception leaves the name empty, giving a text that ends in ",Comp=)".
  if (TDataSectionSet* set = SetOfNotebook(notebook_.Get())) try {
      name = set->GetIndTabName(number_);
    } catch (...) {
      name.clear();
    }
  return text + ",Comp=" + name + ")";
}

// ---------------------------------------------------------------- NotebookSection

class TQvDataSection::TFace final : public TNavigatableView<qv98::INotebookSection> {
public:
  explicit TFace(TQvDataSection& owner) : TNavigatableView(owner), o_(owner) {}

  HRESULT get_Notebook(IDispatch** value) override {
    return Out(value, [&] { return o_.Notebook(); });
  }
  HRESULT Close() override {
    return Safe([&] { o_.Close(); });
  }

private:
  TQvDataSection& o_;
};

TQvDataSection::TQvDataSection(TAutoObjectFactory* factory)
    : TQvNavigatable(factory), face_(std::make_unique<TFace>(*this)) {}
TQvDataSection::~TQvDataSection() = default;

HRESULT TQvDataSection::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::INotebookSection::kIID || iid == qv98::DINotebookSection::kIID) {
    *object = static_cast<qv98::INotebookSection*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvNavigatable::ObjQueryInterface(iid, object);
}

TDataSection& TQvDataSection::Section() const {
  auto* section = dynamic_cast<TDataSection*>(Object());
  // RaiseCastError has to leave by an exception, since the next line uses the pointer without
  // another test.
  if (!section) RaiseCastError(Object(), "TDataSection");
  return *section;
}

ComPtr<IDispatch> TQvDataSection::Notebook() const {
  // Goes through the section's set, so all sections of a notebook lead to the same set.
  return AsInterface(ObjectToDispatch(&Section().DataSectionSet()), qv98::INotebook::kIID);
}

// The section is sent a message instead of being closed inside this call, so it isn't taken down
// while a member of its own wrapper is still running. A caller must not expect it to be gone on
// return.
void TQvDataSection::Close() { PostWindowMessage(&Section(), new TWindowMessageEvent(PM_CLOSESECTION)); }

// ---------------------------------------------------------------- Worksheet

class TQvWorksheet::TFace final : public TComponentView<qv98::IWorksheet> {
public:
  explicit TFace(TQvWorksheet& owner) : TComponentView(owner), o_(owner) {}

  HRESULT get_Notebook(IDispatch** value) override {
    return Out(value, [&] { return o_.Notebook(); });
  }
  HRESULT Close() override {
    return Safe([&] { o_.Close(); });
  }
  HRESULT ShowModal(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.ShowModal()); });
  }

private:
  TQvWorksheet& o_;
};

TQvWorksheet::TQvWorksheet(TAutoObjectFactory* factory)
    : TQvIComponent(factory), face_(std::make_unique<TFace>(*this)) {}
TQvWorksheet::~TQvWorksheet() = default;

HRESULT TQvWorksheet::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::IWorksheet::kIID || iid == qv98::DIWorksheet::kIID) {
    *object = static_cast<qv98::IWorksheet*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvIComponent::ObjQueryInterface(iid, object);
}

TWorksheet& TQvWorksheet::Window() const {
  auto* window = dynamic_cast<TWorksheet*>(Object());
  // Same rule as for a section: a window that has gone raises a cast failure, and the line below
  // counts on that.
  if (!window) RaiseCastError(Object(), "TWorksheet");
  return *window;
}

ComPtr<IDispatch> TQvWorksheet::Notebook() const {
  TDataSectionSet* set = Window().SectionSet();
  // A window without a set is an error here, whereas NotebookOfWindow answers null for it.
  if (!set) throw Exception(kMissingSet);
  return AsInterface(DispatchOf(NotebookWrapper(*set)), qv98::INotebook::kIID);
}

// A Qt window can refuse to close in its close event; that answer isn't passed on to the caller.
void TQvWorksheet::Close() { Window().close(); }
bool TQvWorksheet::ShowModal() { return Window().ShowAsDialog(); }

std::string TQvWorksheet::GetClassName() const {
  std::string text = TQvIComponent::GetClassName();
  // Adds the component name inside the closing bracket, by the same steps as the notebook's class
  // name: "X(a)" becomes "X(a,Comp=Orders)".
  if (!text.empty() && text.back() == ')') text.pop_back();
  auto* window = dynamic_cast<TWorksheet*>(Object());
  TWorksheetComponent* worksheet = window ? window->WorksheetComponent() : nullptr;
  return text + ",Comp=" + (worksheet ? worksheet->ComponentName() : std::string()) + ")";
}

// ---------------------------------------------------------------- makers and rows

ComPtr<TQvAutoObject> NotebookWrapper(TDataSectionSet& set) {
  ComPtr<TQvDataSectionSet> wrapper = MakeObjectModelWrapper<TQvDataSectionSet>("Notebook", &set);
  // The window and the worksheet component are related objects of the wrapper beside the set
  // itself. Either may be absent, and the wrapper is then made without it.
  if (TWorksheet* window = WindowOf(set)) wrapper->AddRelated(window);
  if (set.Worksheet()) wrapper->AddRelated(set.Worksheet());
  return ComPtr<TQvAutoObject>(wrapper.Get());
}

ComPtr<IDispatch> NotebookOfWindow(TWorksheet& window) {
  return window.SectionSet() ? ObjectToDispatch(window.SectionSet()) : ComPtr<IDispatch>();
}

namespace {

// Null for a grid that isn't placed in a TDataSection, which both callers below pass on as a null
// answer.
TDataSectionSet* SetOfGrid(TGridManager& grid) {
  auto* section = dynamic_cast<TDataSection*>(grid.GetDataSection());
  return section ? &section->DataSectionSet() : nullptr;
}

}  // namespace

// Finds the tab by going from the grid to its set and its tab component. The header grid, a grid
// outside a notebook and a component the set doesn't list give null instead of an error.
ComPtr<IDispatch> TabOfGrid(TGridManager& grid) {
  TDataSectionSet* set = SetOfGrid(grid);
  auto* tab = dynamic_cast<TQvComponent*>(grid.TabComponent());
  if (!set || !tab || grid.IsHeaderGrid()) return {};
  const int number = set->FindTab(tab);
  if (number < 0) return {};
  auto* notebook = dynamic_cast<TQvDataSectionSet*>(AutoObjectOfDispatch(ObjectToDispatch(set).Get()));
  if (!notebook) return {};
  return AsInterface(DispatchOf(TQvTab::Create(*notebook, number)), qv98::ITab::kIID);
}

ComPtr<IDispatch> ReportNotebookOfGrid(TGridManager& grid) {
  TDataSectionSet* set = SetOfGrid(grid);
  // The same notebook wrapper that scripts use, asked for its report interface.
  return set ? AsInterface(ObjectToDispatch(set), IQvReportNotebook::kIID) : ComPtr<IDispatch>();
}

namespace {

ComPtr<TQvAutoObject> SectionWrapper(TReflected& object) {
  return ComPtr<TQvAutoObject>(MakeObjectModelWrapper<TQvDataSection>("NotebookSection", &object).Get());
}

ComPtr<TQvAutoObject> SectionSetWrapper(TReflected& object) {
  // The cast to a reference throws on a wrong type, so this must be reached through the mapping
  // whose test admits just section sets.
  return NotebookWrapper(dynamic_cast<TDataSectionSet&>(object));
}

ComPtr<TQvAutoObject> WindowWrapper(TReflected& object) {
  ComPtr<TQvWorksheet> wrapper = MakeObjectModelWrapper<TQvWorksheet>("Worksheet", &object);
  // Admitted by the mapping's test for TWorksheet, so the reference cast holds. The component is
  // added as a related object when the window has one.
  if (TWorksheetComponent* worksheet = dynamic_cast<TWorksheet&>(object).WorksheetComponent())
    wrapper->AddRelated(worksheet);
  return ComPtr<TQvAutoObject>(wrapper.Get());
}

TDataSectionSet* OpenSetOf(TReflected& object) {
  auto* worksheet = dynamic_cast<TWorksheetComponent*>(&object);
  // Null when the object isn't a worksheet component or its notebook isn't open.
  return worksheet ? dynamic_cast<TDataSectionSet*>(worksheet->SectionSet()) : nullptr;
}

// A worksheet component with an open notebook is handed out as that notebook.
ComPtr<TQvAutoObject> WorksheetComponentWrapper(TReflected& object) {
  TDataSectionSet* set = OpenSetOf(object);
  if (!set) return ComponentWrapper(object);
  // An existing wrapper is used before a new one is made, so the component and its open set lead
  // to the same Notebook object. With no open notebook, the component gets a plain component
  // wrapper above.
  if (TQvAutoObject* cached = FindWrapper(set)) return ComPtr<TQvAutoObject>(cached);
  return NotebookWrapper(*set);
}

template <class T>
ComPtr<IUnknown> MakeUnwrapped(TAutoObjectFactory& factory) {
  // The object starts around null. Members that need a wrapped object raise until it has one:
  // Notebook, for instance, gives the message for a missing section set.
  ComPtr<T> object = TQvAutoObject::Make<T>(&factory, nullptr);
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

}  // namespace

void InstallNotebookAutomation() {
  static bool installed = false;
  if (installed) return;
  // Set before the work starts, so a repeated call, even one from within the installation, returns
  // at once and nothing is entered twice.
  installed = true;
  // Names are tied to class information here; the same class names appear in the mappings below
  // and in the related-object lookup.
  RegisterWrappedClass("TDataSectionSet", &TDataSectionSet::StaticClassInfo);
  RegisterWrappedClass("TDataSection", &TDataSection::StaticClassInfo);
  RegisterWrappedClass("TWorksheet", &TWorksheet::StaticClassInfo);
  RegisterWrappedClass("TWorksheetComponent", &TWorksheetComponent::StaticClassInfo);
  RegisterWrappedClass("TTabComponent", &TTabComponent::StaticClassInfo);
  SetObjectModelMaker("Notebook", &MakeUnwrapped<TQvDataSectionSet>);
  SetObjectModelMaker("NotebookSection", &MakeUnwrapped<TQvDataSection>);
  SetObjectModelMaker("Tabs", &MakeUnwrapped<TQvTabs>);
  SetObjectModelMaker("Tab", &MakeUnwrapped<TQvTab>);
  SetObjectModelMaker("Worksheet", &MakeUnwrapped<TQvWorksheet>);
  // A mapping joins a row number, a class name, a test for the object's type and the function that
  // wraps it. The test must admit no other type, because the wrapping functions for sets and
  // windows cast to a reference.
  AddWrapperMapping({5, "TDataSection",
                     [](TReflected& object) { return dynamic_cast<TDataSection*>(&object) != nullptr; },
                     &SectionWrapper, nullptr});
  AddWrapperMapping({6, "TDataSectionSet",
                     [](TReflected& object) { return dynamic_cast<TDataSectionSet*>(&object) != nullptr; },
                     &SectionSetWrapper, nullptr});
  AddWrapperMapping({10, "TWorksheet", [](TReflected& object) { return dynamic_cast<TWorksheet*>(&object) != nullptr; },
                     &WindowWrapper, nullptr});
  AddWrapperMapping({11, "TWorksheetComponent",
                     [](TReflected& object) { return dynamic_cast<TWorksheetComponent*>(&object) != nullptr; },
                     &WorksheetComponentWrapper, nullptr});
  // Tabs and the report face hand out Grid objects, so the grid's maker and rows have to be there
  // as well.
  InstallGridAutomation();
}

}  // namespace qv
