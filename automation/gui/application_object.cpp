/*
 * Serves a session's Application object, with its Notebooks collection, to scripts, COM callers
 * and the report engine. TQvAppConfig makes the object on first request, registers it as the
 * active object and owns the component cycler it reads its component from. Two faces take the COM
 * calls, one for the general interface and one for the report engine, and hand them to
 * TQvApplication, which works on the session's main window and worksheets. Opening a notebook with
 * a query is done in one routine that the URI, search and report paths share. Reporting keeps a
 * list of notebooks that must be started before a notebook is asked for and is given up by
 * stopping or finishing. The makers registered by InstallApplicationAutomation have to be in place
 * before the objects can be made.
 */
#include "automation/gui/application_object.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <set>

#include "automation/auto_object_factory.h"
#include "automation/auto_object_view.h"
#include "automation/gui/report_application.h"
#include "automation/gui/report_grid.h"
#include "automation/gui/report_notebook.h"
#include "automation/object_model_classes.h"
#include "automation/uri_info.h"
#include "automation/wrapper_cache.h"
#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/component_cycler.h"
#include "config/component_template_list.h"
#include "config/dataset_component.h"
#include "database/connection/qv_query.h"
#include "database/data_server/db_server.h"
#include "foundation/modal_message.h"
#include "foundation/query_list.h"
#include "grids/data_grid.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_windows.h"
#include "notebook/notebook_wizards.h"
#include "notebook/search_notebook.h"
#include "notebook/worksheet.h"
#include "platform/com/error_info.h"
#include "platform/com/main_thread.h"
#include "platform/com/main_thread_forwarders.h"
#include "platform/com/moniker.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/installed_hook.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_host_services.h"
#include "shell/bars/embedding_bars.h"
#include "shell/bars/menu_item_object.h"
#include "shell/main_window/command_steps.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"

namespace qv {

namespace {

constexpr std::int32_t kApplicationComponentType = 12;
constexpr std::int32_t kApplicationComponentDepth = 2;
// Both flags are read in GetNotebook. With 0x2 a search is run and fetches all data; with 0x10 no
// search is run; with 0x12 there is no search either, so the retrieve-all bit has no effect.
constexpr int kNoFindFlag = 0x10;
constexpr int kRetrieveAllFlag = 0x2;
constexpr const char* kInvalidKeyType = "Invalid argument type for componentKey in New function.";

// The result has eight elements whatever the caller gave: omitted arguments stay in their places,
// so a script finds its third argument third.
std::vector<Variant> Arguments(const Variant& a, const Variant& b, const Variant& c, const Variant& d, const Variant& e,
                               const Variant& f, const Variant& g, const Variant& h) {
  return {a, b, c, d, e, f, g, h};
}

// The message of the exception in flight.
std::string CurrentMessage() {
  // Rethrowing is how the exception in flight is identified. It needs one: called outside a catch
  // block, the bare throw ends the program through std::terminate.
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown Error.";
  }
}

// A window without a worksheet component has an empty name, so it does not match a report asked
// for by name.
std::string WorksheetName(const TWorksheet& window) {
  const TWorksheetComponent* component = window.WorksheetComponent();
  return component ? component->ComponentName() : std::string();
}

}  // namespace

// A null notebook gives an empty pointer, so callers can pass the result of a failed lookup
// straight in. The window's own object is used when there is no section set or the set has no
// object.
ComPtr<IDispatch> NotebookDispatch(TWorksheet* notebook) {
  if (!notebook) return {};
  // The section set's object shares the window's count, and it answers the notebook's members
  // that scripts call (the scripts a notebook writes of itself among them).
  TDataSectionSet* set = notebook->SectionSet();
  TQvAutoObject* own = set ? set->AutomationObject() : nullptr;
  if (!own) {
    if (ComPtr<IDispatch> cached = ObjectToDispatch(notebook)) return cached;
    own = notebook->AutomationObject();
  }
  return own ? ComPtr<IDispatch>(static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(own))) : ComPtr<IDispatch>();
}

// Text made up of digits is taken as a component key and never as a name. Other text is compared
// with the name.
bool MatchesComponent(const std::string& text, const TQvComponent& component) {
  const bool digits =
      !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
  // The comparison is between texts, not numbers: "7" matches key 7 and "007" does not.
  if (digits) return SameText(text, std::to_string(component.ComponentKey()));
  const std::string name = component.ComponentName();
  if (SameText(text, name)) return true;
  // A name longer than 28 characters also matches by its last 28: for a name of 30 characters the
  // first two may be left out. At 28 or fewer the comparison above has already covered the whole
  // name.
  return name.size() > 28 && SameText(text, std::string_view(name).substr(name.size() - 28));
}

// ---------------------------------------------------------------- TQvAppConfig

TQvAppConfig::TQvAppConfig(TQvConfiguration& session) : session_(session) {}

// Without this the active-object registration would keep its strong reference to an Application
// whose session no longer exists.
TQvAppConfig::~TQvAppConfig() { ReleaseApplication(); }

// Answers null when the object could not be made, so callers must check. A failure is not
// remembered: the next call tries again as long as application_ is empty. While making_ is set, a
// call that comes back here from the making gets what there is so far instead of starting a second
// object.
TQvApplication* TQvAppConfig::GetApplication() {
  if (application_ || making_) return application_.Get();
  making_ = true;
  IgnoreFailure("the session works without its Application object", [&] {
    RegisterObjectModelClasses();
    ComPtr<TQvApplication> made = MakeObjectModelWrapper<TQvApplication>("Application", nullptr);
    made->SetConfiguration(this);
    // Stored before RefreshRelated runs, because that can lead to ResetComponentCycler, which
    // updates the object through application_.
    application_ = made;
    made->RefreshRelated();
    ComPtr<IUnknown> unknown(static_cast<IUnknown*>(static_cast<qv98::IAutoObject*>(made.Get())));
    DWORD cookie = 0;
    // The strong registration holds a reference of its own until it is revoked. On failure cookie_
    // stays 0, which ReleaseApplication reads as nothing to revoke; the object still serves the
    // session.
    if (SUCCEEDED(RegisterActiveObject(unknown.Get(), kQvAppID, ACTIVEOBJECT_STRONG, &cookie))) cookie_ = cookie;
  });
  making_ = false;
  return application_.Get();
}

IDispatch* TQvAppConfig::ApplicationDispatch() {
  TQvApplication* application = GetApplication();
  return application ? static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(application)) : nullptr;
}

// Scripts or other programs may hold the object longer than the session lives. It is therefore
// detached and not just let go: with a null configuration, its later calls to Config raise an
// exception instead of reaching a destroyed session.
void TQvAppConfig::ReleaseApplication() {
  cycler_.reset();
  if (cookie_ != 0) {
    // The cookie is zeroed before the call, so a second release, such as the destructor's after an
    // explicit one, does not revoke twice.
    const DWORD cookie = std::exchange(cookie_, 0);
    RevokeActiveObject(cookie, nullptr);
  }
  if (application_) {
    ComPtr<TQvApplication> released = std::move(application_);
    released->ClearRelated();
    released->SetConfiguration(nullptr);
  }
}

// The application's related components are dropped before the old cycler is destroyed and are
// taken again from the new one, so the list does not keep pointers into the old cycler. The
// pointer returned is good until the next reset or ReleaseApplication.
TComponentCycler* TQvAppConfig::ResetComponentCycler() {
  if (application_) application_->ClearRelated();
  cycler_.reset();
  cycler_ = std::make_unique<TComponentCycler>(&session_, session_.SystemComponentObject(), kApplicationComponentDepth,
                                               kApplicationComponentType);
  if (application_) application_->RefreshRelated();
  return cycler_.get();
}

// Makes the cycler on first need, provided the session has its system component object. Answers
// null without one or when the cycler is empty. The component is reached through the cycler, so do
// not keep the pointer across a reset.
TQvComponent* TQvAppConfig::FirstApplicationComponent() {
  if (!cycler_ && session_.SystemComponentObject()) ResetComponentCycler();
  return cycler_ && cycler_->Count() > 0 ? cycler_->Component(0) : nullptr;
}

void TQvAppConfig::RefreshApplicationRelated() {
  if (TQvApplication* application = GetApplication()) application->RefreshRelated();
}

std::vector<TWorksheet*> TQvAppConfig::Worksheets() const { return SessionNotebooks(session_); }

// Here n counts from 0 over the visible windows with this key alone: n = 1 gives the second of
// them, however many hidden or other notebooks lie between. Too large an n gives null.
TWorksheet* TQvAppConfig::FindVisibleWorksheet(std::int32_t key, int n) const {
  for (TWorksheet* window : Worksheets()) {
    if (!window->isVisible() || !window->WorksheetComponent() || window->WorksheetComponent()->ComponentKey() != key)
      continue;
    if (n-- == 0) return window;
  }
  return nullptr;
}

// An id of 0 or more is a section set's unique id. A negative one is a position in the window
// list: -1 is the first window and -3 the third (index 2). An unknown id or position gives null.
TWorksheet* TQvAppConfig::FindNotebook(std::int32_t id) const {
  const std::vector<TWorksheet*> windows = Worksheets();
  if (id < 0) {
    // Widened before negating, since the smallest 32-bit number has no positive counterpart in 32
    // bits.
    const std::int64_t index = -static_cast<std::int64_t>(id) - 1;
    return index < static_cast<std::int64_t>(windows.size()) ? windows[static_cast<std::size_t>(index)] : nullptr;
  }
  for (TWorksheet* window : windows)
    if (window->SectionSet() && window->SectionSet()->UniqueID() == static_cast<std::uint32_t>(id)) return window;
  return nullptr;
}

// Null when the session has no AppConfig or one of another class, so callers must check.
TQvAppConfig* AppConfigOf(TQvConfiguration& session) { return dynamic_cast<TQvAppConfig*>(session.AppConfig()); }

// ---------------------------------------------------------------- the IApplication face

class TQvApplication::TFace final : public TAutoObjectView<qv98::IApplication, TQvApplication> {
public:
  // The application owns this face through face_, so a plain reference is enough.
  // ObjQueryInterface adds to the application's count when it hands the face out, which keeps both
  // alive.
  explicit TFace(TQvApplication& owner) : TAutoObjectView(owner), o_(owner) {}

  HRESULT get_name(BStr* value) override {
    return Safe([&] { *value = BStr(QGuiApplication::applicationDisplayName().toStdString()); });
  }
  HRESULT get_Visible(VARIANT_BOOL* value) override {
    return Safe([&] { *value = o_.Visible() ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  HRESULT put_Visible(VARIANT_BOOL value) override {
    return Safe([&] { o_.SetVisible(value != VARIANT_FALSE); });
  }
  HRESULT get_Notebooks(IDispatch** value) override {
    return Out(value, [&] { return o_.NotebooksDispatch(); });
  }
  // The arguments are not read and no login takes place here. IsLoggedIn goes by whether the
  // session has its configuration database.
  HRESULT Login(const BStr&, const BStr&, const BStr&) override { return S_OK; }
  HRESULT get_StatusLine(BStr* value) override {
    return Safe([&] { *value = BStr(o_.StatusLine()); });
  }
  HRESULT put_StatusLine(const BStr& value) override {
    return Safe([&] { o_.SetStatusLine(value.str()); });
  }
  HRESULT IsLoggedIn(VARIANT_BOOL* value) override {
    return Safe([&] { *value = o_.Session().ConfigDatabase() ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  HRESULT get_Menu(IDispatch** value) override {
    return Out(value, [&] { return o_.Menu(); });
  }
  HRESULT Quit() override {
    return Safe([&] { o_.Quit(); });
  }
  HRESULT NewReport(const Variant& key, const Variant&, IDispatch** value) override {
    return Out(value, [&] { return o_.NewReport(key); });
  }
  HRESULT get_WindowHandle(std::int32_t* value) override {
    return Safe([&] {
      // Asking a Qt widget for winId gives it a native window if it has none yet, so this is more
      // than a plain read. Without a main window the handle is 0.
      TEmbedding* window = o_.MainWindow();
      *value = window ? static_cast<std::int32_t>(window->winId()) : 0;
    });
  }
  HRESULT ExecuteScript(const BStr& code, const Variant& a, const Variant& b, const Variant& c, const Variant& d,
                        const Variant& e, const Variant& f, const Variant& g, const Variant& h,
                        Variant* value) override {
    return Safe([&] { *value = o_.ExecuteScript(code.str(), Arguments(a, b, c, d, e, f, g, h)); });
  }
  HRESULT ExecuteProc(const BStr& name, const Variant& a, const Variant& b, const Variant& c, const Variant& d,
                      const Variant& e, const Variant& f, const Variant& g, const Variant& h, Variant* value) override {
    return Safe([&] { *value = o_.ExecuteProc(name.str(), Arguments(a, b, c, d, e, f, g, h)); });
  }
  HRESULT EncodeURI(const Variant& notebook, const Variant& grid, const Variant& query,
                    qv98::IURIInfo** value) override {
    // Cleared before the work starts, so that a failure inside leaves the caller with null instead
    // of an undefined pointer.
    if (!value) return E_POINTER;
    *value = nullptr;
    return Safe([&] {
      const Variant& text = query.Deref();
      // An omitted, Empty or Null query becomes empty text. An omitted grid becomes an Empty value
      // further down, so that the marker for a missing argument is not stored in the link.
      const std::string query_text = text.IsMissing() || text.IsEmpty() || text.IsNull() ? "" : text.ToString();
      const Variant& grid_id = grid.Deref();
      ComPtr<TURIInfo> made =
          MakeComObject<TURIInfo>(notebook.Deref(), query_text, grid_id.IsMissing() ? Variant() : grid_id);
      *value = static_cast<qv98::IURIInfo*>(made.Detach());
    });
  }
  HRESULT DecodeURI(const BStr& uri, qv98::IURIInfo** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return Safe([&] { *value = static_cast<qv98::IURIInfo*>(MakeComObject<TURIInfo>(uri.view()).Detach()); });
  }
  HRESULT ExecuteURI(const Variant& uri) override {
    return Safe([&] { o_.ExecuteURI(uri); });
  }
  HRESULT ShowNotebook(const Variant& notebook, const Variant&, const Variant& query, IDispatch** value) override {
    return Out(value, [&] { return o_.ShowNotebook(notebook, query); });
  }
  HRESULT GenerateReportDesign(const BStr& options, BStr* value) override {
    return Safe([&] { *value = BStr(o_.GenerateReportDesign(options.str())); });
  }

private:
  TQvApplication& o_;
};

// ---------------------------------------------------------------- the report engine's face

class TQvApplication::TReportFace final : public TDispatchView<report::IQvReportApplication, TQvApplication> {
public:
  explicit TReportFace(TQvApplication& owner) : TDispatchView(owner), o_(owner) {}

  HRESULT GetNotebook(const BStr& name, std::int32_t no_prompt, const BStr& query, std::int32_t flags,
                      IDispatch** result) override {
    return Out(result, [&] { return NotebookDispatch(o_.GetNotebook(name.str(), no_prompt, query.str(), flags)); });
  }
  HRESULT StartReporting(VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    return Safe([&] {
      o_.StartReporting();
      *result = VARIANT_TRUE;
    });
  }
  HRESULT StopReporting(VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    return Safe([&] {
      o_.StopReporting();
      *result = VARIANT_TRUE;
    });
  }
  HRESULT MultiplyQuery(const BStr&, const BStr&, const BStr&, const BStr&, BStr* result) override {
    if (!result) return E_POINTER;
    *result = BStr("");
    return S_OK;
  }
  HRESULT FinishNotebook(IDispatch*) override { return S_OK; }
  HRESULT GetProcess(std::int32_t* a, std::int32_t* b) override { return a && b ? S_OK : E_POINTER; }

private:
  TQvApplication& o_;
};

// ---------------------------------------------------------------- TQvNotebooks

namespace {

// Both ends are included: Invoke sends 0x807 to 0x80C to the report engine's interface and leaves
// 0x806 and 0x80D to the base class.
constexpr DISPID kReportFirstId = 0x807;
constexpr DISPID kReportLastId = 0x80C;

// Keeps no list of its own: members read the session's windows afresh, so an index is good only
// until a notebook opens or closes. The object is its own INotebooks face, and the using
// declarations settle that both bases share the reference count of TQvAutoObject.
class TQvNotebooks final : public TQvAutoObject, public TAutoObjectView<qv98::INotebooks> {
public:
  explicit TQvNotebooks(TAutoObjectFactory* factory)
      : TQvAutoObject(factory), TAutoObjectView(static_cast<TQvAutoObject&>(*this)) {}
  using TQvAutoObject::AddRef;
  using TQvAutoObject::QueryInterface;
  using TQvAutoObject::Release;

  HRESULT ObjQueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == qv98::INotebooks::kIID || iid == qv98::DINotebooks::kIID) {
      *object = static_cast<qv98::INotebooks*>(this);
      TQvAutoObject::AddRef();
      return S_OK;
    }
    return TQvAutoObject::ObjQueryInterface(iid, object);
  }

  // The owning application, held without a count (it holds this collection).
  void SetApplication(TQvApplication* application) { application_ = application; }

  HRESULT get_Item(const Variant& index, const Variant& kind, IDispatch** value) override {
    return Out(value, [&] { return NotebookDispatch(Item(index.Deref().ToInt(), kind)); });
  }
  HRESULT get__NewEnum(IUnknown** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return Call([&] {
      // The source holds a counted reference to the collection, so an enumerator stays usable
      // after the script has let go of the collection itself.
      ComPtr<qv98::INotebooks> self(static_cast<qv98::INotebooks*>(this));
      ComPtr<IEnumVARIANT> walk(MakeComObject<TEnumNotebooks>(TNotebooksSource(std::move(self))));
      *value = static_cast<IUnknown*>(walk.Detach());
    });
  }
  HRESULT get_Count(std::int32_t* value) override {
    if (!value) return E_POINTER;
    return Call([&] { *value = static_cast<std::int32_t>(Config().Worksheets().size()); });
  }
  HRESULT get_Application(IDispatch** value) override {
    return Out(value,
               [&] { return ComPtr<IDispatch>(static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(&App()))); });
  }
  HRESULT New(const Variant& key, const Variant& mode, IDispatch** value) override {
    return Out(value, [&] { return NewNotebook(key, mode); });
  }
  // The first window in the session's list counts as the active one; GetNotebook goes by the same
  // order when it offers the active notebook for a report.
  HRESULT get_ActiveNotebook(IDispatch** value) override {
    return Out(value, [&] {
      const std::vector<TWorksheet*> windows = Config().Worksheets();
      return windows.empty() ? ComPtr<IDispatch>() : NotebookDispatch(windows.front());
    });
  }
  HRESULT get_NotebookByID(std::int32_t index, IDispatch** value) override {
    return Out(value, [&] { return NotebookDispatch(Config().FindNotebook(index)); });
  }

  // Finds the index-th (0-based) window that fits the kind: Item(1, "Matters") is the second
  // window of that name. A missing kind fits all windows. Text may be the component's name or its
  // key, and a number is compared with the key. An object, Empty or Null fits none. The index goes
  // down only on a window that fits, and running out gives null.
  TWorksheet* Item(int index, const Variant& kind_argument) {
    Variant kind = kind_argument.Deref();
    if (!kind.IsMissing()) ResolveDefaultProperty(kind, true);
    for (TWorksheet* window : Config().Worksheets()) {
      const TWorksheetComponent* component = window->WorksheetComponent();
      bool counts = kind.IsMissing();
      if (!counts && component) {
        if (kind.IsString())
          counts = SameText(kind.StrView(), component->ComponentName()) ||
                   SameText(kind.StrView(), std::to_string(component->ComponentKey()));
        else if (!kind.IsObject() && !kind.IsEmpty() && !kind.IsNull())
          counts = kind.ToInt64() == component->ComponentKey();
      }
      if (counts && index-- == 0) return window;
    }
    return nullptr;
  }

  ComPtr<IDispatch> NewNotebook(const Variant& key, const Variant& mode_argument) {
    // Resolved before the window is asked for, so a bad key fails without opening anything.
    const std::int32_t component_key = App().ResolveComponentKey(key);
    const Variant& mode_value = mode_argument.Deref();
    const int mode = mode_value.IsMissing() || mode_value.IsEmpty() ? 0 : mode_value.ToInt();
    TEmbedding* main = App().MainWindow();
    if (!main) throw Exception("The session has no main window to open the notebook in.");
    auto* window = dynamic_cast<TWorksheet*>(main->OpenWorksheet(component_key, mode));
    if (!window) return {};
    // The dispatch has to be taken before the self reference is released below: with no other
    // reference held, the release could end the notebook before the caller gets it.
    ComPtr<IDispatch> notebook = NotebookDispatch(window);
    // The caller's reference decides how long a notebook opened in mode 2 lives.
    if (mode == 2) window->ReleaseSelfReference();
    return notebook;
  }

private:
  // A script can keep the collection after the application has gone or lost its session.
  // SetApplication(nullptr) has then cleared the uncounted pointer, and members end here with an
  // error.
  TQvApplication& App() const {
    if (!application_) throw Exception("The Notebooks collection has no application any more.");
    return *application_;
  }
  TQvAppConfig& Config() const { return App().Config(); }
  template <class F>
  HRESULT Call(F&& member) {
    return SafeCall("Notebooks", qv98::INotebooks::kIID, std::forward<F>(member));
  }
  template <class F>
  HRESULT Out(IDispatch** value, F&& member) {
    return OutCall("Notebooks", qv98::INotebooks::kIID, value, std::forward<F>(member));
  }

  TQvApplication* application_ = nullptr;
};

}  // namespace

ULONG TNotebooksSource::Count() const {
  std::int32_t count = 0;
  OleCheck(notebooks_->get_Count(&count));
  return count > 0 ? static_cast<ULONG>(count) : 0;
}

// The position is looked up in the live list: if notebook 0 closes between two calls, the former
// notebook 1 answers for 0 and the walk passes over it. A position past the end gives a Variant
// with a null object.
Variant TNotebooksSource::Item(ULONG index) const {
  ComPtr<IDispatch> notebook;
  OleCheck(notebooks_->get_Item(Variant(static_cast<std::int32_t>(index)), Variant::Missing(), notebook.Put()));
  return Variant(notebook.Get());
}

// ---------------------------------------------------------------- TQvApplication

namespace {

// A notebook grid as a saved report design sets it up.
class TReportGridFace : public IReportGrid {
public:
  // The report side can hold this face longer than the grid lives. The QPointer turns null when
  // the grid is destroyed, and the members then answer false, -1 or 0 or do nothing.
  explicit TReportGridFace(TDataGrid& grid) : grid_(&grid) {}
  bool InQueryMode() const override { return grid_ && grid_->InQueryMode(); }
  bool HasBookmarks() const override { return grid_ && grid_->HasBookmarks(); }
  // Goes by the column component's own setting, not by what the grid shows at the moment. A name
  // the grid does not know is not visible.
  bool ColumnVisibleAtSetup(const std::string& name) const override {
    if (!grid_) return false;
    const int index = grid_->GetColumnIndex(name);
    const TColumnComponent* column = index >= 0 ? grid_->GetColumnComponent(index) : nullptr;
    return column && column->Shown();
  }
  int GetColumnIndex(const std::string& name) const override { return grid_ ? grid_->GetColumnIndex(name) : -1; }
  bool Is(const TDataGrid* grid) const { return grid_ == grid; }
  int IndicatorOffset() const override { return grid_ ? grid_->IndicatorOffset : 0; }
  void SetColWidth(int grid_column, int width) override {
    if (grid_ && grid_column >= 0 && grid_column < grid_->ColCount()) grid_->SetColWidths(grid_column, width);
  }
  void SetDisplayedColumns(const std::vector<std::string>& names) override {
    // An empty list is ignored and leaves the columns as they are.
    if (grid_ && !names.empty()) grid_->SetDisplayColumns(names);
  }

private:
  QPointer<TDataGrid> grid_;
};

}  // namespace

// A notebook's section set as a saved report design runs on it.
class TQvApplication::TReportSet : public IReportSectionSet {
public:
  explicit TReportSet(TDataSectionSet& set) : set_(&set) {}
  IReportGrid* HeaderGrid() override { return Face(set_ ? set_->GetHeaderGrid() : nullptr); }
  // Index 0 is not accepted as a tab: tabs are numbered from 1, as in the loop of
  // OpenNotebookWithQuery, and the header has its own member.
  IReportGrid* GetTabByName(const std::string& id) override {
    return Face(set_ && set_->GetTabIndex(id) > 0 ? set_->GetTabByName(id) : nullptr);
  }
  // Finding nothing is an ordinary answer here, as is a set that has closed. Other failures of the
  // search pass on to the caller.
  bool Find() override {
    if (!set_) return false;
    try {
      set_->ExecuteFind();
    } catch (const ENoRecordsFound&) {
      return false;
    }
    return true;
  }
  INBReportWizard& StartNBReport(bool show) override {
    // A reference is returned, which cannot be null, so a closed set has to raise here where the
    // other members give a neutral answer.
    if (!set_) throw Exception("The notebook of the report has closed.");
    INotebookReportWizard& wizard = set_->StartDesignReport();
    if (show) wizard.Show();
    return wizard;
  }

private:
  IReportGrid* Face(TDataGrid* grid) {
    if (!grid) return nullptr;
    // A grid keeps one face however often it is asked for. Holding the faces by unique_ptr keeps
    // earlier pointers valid when the vector grows. The face of a destroyed grid holds null, so a
    // new grid at the same address does not get it by mistake.
    for (const std::unique_ptr<TReportGridFace>& face : grids_)
      if (face->Is(grid)) return face.get();
    grids_.push_back(std::make_unique<TReportGridFace>(*grid));
    return grids_.back().get();
  }
  QPointer<TDataSectionSet> set_;
  std::vector<std::unique_ptr<TReportGridFace>> grids_;
};

TQvApplication::TQvApplication(TAutoObjectFactory* factory)
    : TQvIComponent(factory),
      face_(std::make_unique<TFace>(*this)),
      report_face_(std::make_unique<TReportFace>(*this)) {}

// The collection may be held elsewhere and points back without a count, so its pointer is cleared
// before this object is gone.
TQvApplication::~TQvApplication() {
  if (auto* notebooks = dynamic_cast<TQvNotebooks*>(AutoObjectOfDispatch(notebooks_.Get())))
    notebooks->SetApplication(nullptr);
}

// Null detaches the object from its session and drops the collection, after cutting the
// collection's way back. Anything else attaches it and makes the collection if there is none.
void TQvApplication::SetConfiguration(TQvAppConfig* config) {
  config_ = config;
  auto* notebooks = dynamic_cast<TQvNotebooks*>(AutoObjectOfDispatch(notebooks_.Get()));
  if (!config) {
    if (notebooks) notebooks->SetApplication(nullptr);
    notebooks_.Reset();
    return;
  }
  // The collection reaches the session through this application, so a change of configuration does
  // not call for a new one.
  if (notebooks) return;
  ComPtr<TQvNotebooks> made = MakeObjectModelWrapper<TQvNotebooks>("Notebooks", nullptr);
  made->SetApplication(this);
  notebooks_ = ComPtr<IDispatch>(static_cast<IDispatch*>(static_cast<qv98::INotebooks*>(made.Get())));
}

TQvAppConfig& TQvApplication::Config() const {
  if (!config_) throw Exception("The Application object's session is gone.");
  return *config_;
}

TEmbedding* TQvApplication::MainWindow() const { return dynamic_cast<TEmbedding*>(Session().MainWindow()); }

TQvComponent& TQvApplication::GetComponent() const {
  TQvComponent* component = config_ ? config_->FirstApplicationComponent() : nullptr;
  if (!component) RaiseCastError(nullptr, "TQvComponent");
  return *component;
}

// Starts from an empty list, so that repeated calls do not pile up components of an earlier
// cycler. Without a session the list stays empty.
void TQvApplication::RefreshRelated() {
  ClearRelated();
  if (!config_) return;
  if (TQvComponent* component = config_->FirstApplicationComponent()) AddRelated(component);
  if (TEmbedding* window = MainWindow()) AddRelated(window);
}

// The two faces are separate objects without a life of their own, so the reference given out is
// counted on the application. Other interfaces are left to the base class.
HRESULT TQvApplication::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::IApplication::kIID || iid == qv98::DIApplication::kIID) {
    *object = static_cast<qv98::IApplication*>(face_.get());
    AddRef();
    return S_OK;
  }
  if (iid == report::IQvReportApplication::kIID) {
    *object = static_cast<report::IQvReportApplication*>(report_face_.get());
    AddRef();
    return S_OK;
  }
  return TQvIComponent::ObjQueryInterface(iid, object);
}

// Makes the report members callable through the application's ordinary IDispatch. Calls by an id
// in the report range go to the report face by way of its type information, the rest to the base
// class.
HRESULT TQvApplication::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                               EXCEPINFO* excep_info, UINT* arg_err) {
  if (id < kReportFirstId || id > kReportLastId)
    return TQvIComponent::Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  // IDispatch reserves this parameter, and it must be the null GUID.
  if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  ComPtr<ITypeInfo> info = TDispatchTraits<report::IQvReportApplication>::TypeInfo();
  if (!info) return DISP_E_MEMBERNOTFOUND;
  return TypeInfoInvoke(info.Get(), static_cast<report::IQvReportApplication*>(report_face_.get()), id, flags, params,
                        result, excep_info, arg_err);
}

bool TQvApplication::Visible() const {
  TEmbedding* window = MainWindow();
  return window && window->isVisible();
}

void TQvApplication::SetVisible(bool visible) {
  if (TEmbedding* window = MainWindow()) window->setVisible(visible);
}

std::string TQvApplication::StatusLine() const {
  TEmbedding* window = MainWindow();
  auto* steps = window ? dynamic_cast<TMainWindowCommandSteps*>(&window->Steps()) : nullptr;
  return steps ? steps->Commands().GetStatusHint() : std::string();
}

void TQvApplication::SetStatusLine(const std::string& text) {
  if (TEmbedding* window = MainWindow()) window->SetStatusHint(text);
}

ComPtr<IDispatch> TQvApplication::Menu() const {
  TEmbedding* window = MainWindow();
  auto* steps = window ? dynamic_cast<TMainWindowCommandSteps*>(&window->Steps()) : nullptr;
  TEmbeddingBars* bars = steps ? steps->EmbeddingBars() : nullptr;
  if (!bars) throw Exception("No menu available");
  return NewMenuItemDispatch(bars->BarManager());
}

void TQvApplication::Quit() {
  TEmbedding* window = MainWindow();
  if (!window) return;
  // The close runs after the caller has its answer. With no other main window left the program
  // ends, as its Exit ends it.
  QPointer<TEmbedding> target(window);
  // The window is the timer's context, so the call is dropped if the window is destroyed first.
  // The QPointer is still needed after close(), which may delete the window.
  QTimer::singleShot(0, window, [target] {
    if (!target) return;
    target->close();
    // The closing window is left out because it can still exist after close(). Hidden main windows
    // do not keep the program running.
    const bool others = std::any_of(EmbeddingWindows().begin(), EmbeddingWindows().end(),
                                    [&](const TEmbedding* other) { return other != target && other->isVisible(); });
    if (!others && MainWindowServices().TerminateApplication) MainWindowServices().TerminateApplication();
  });
}

Variant TQvApplication::ExecuteScript(const std::string& code, std::vector<Variant> args) {
  TScriptCall call;
  call.event_name = "ExecuteScript";
  call.sender = static_cast<const TReflected*>(this);
  call.args = std::move(args);
  call.script_name = "ExecuteScript";
  Variant result;
  // The script's answer is written through this pointer to the local above, so the call has to
  // finish before this method returns.
  call.result = &result;
  // Every caller, inside the program or outside it, runs the code in the sandbox.
  ScriptEnvironmentOf(Session()).ExecuteSandboxed(code, call);
  return result;
}

// Takes the name of a script to load where ExecuteScript takes the code itself; arguments, result
// and sandbox are handled the same way.
Variant TQvApplication::ExecuteProc(const std::string& name, std::vector<Variant> args) {
  TScriptCall call;
  call.event_name = "ExecuteProc";
  call.sender = static_cast<const TReflected*>(this);
  call.args = std::move(args);
  call.script_name = "ExecuteProc";
  Variant result;
  call.result = &result;
  ScriptEnvironmentOf(Session()).LoadAndExecuteSandboxed(name, call);
  return result;
}

// Accepts a link as text or as an object that answers IURIInfo. Other objects are followed through
// their default properties until one is found. Anything else is refused as an invalid argument.
void TQvApplication::ExecuteURI(const Variant& uri) {
  Variant value = uri.Deref();
  const GUID wanted[] = {qv98::IURIInfo::kIID};
  ResolveDefaultPropertyUntil(value, wanted);
  ComPtr<qv98::IURIInfo> link;
  const Variant& resolved = value.Deref();
  if (resolved.IsString()) {
    link = ComPtr<qv98::IURIInfo>(static_cast<qv98::IURIInfo*>(MakeComObject<TURIInfo>(resolved.StrView()).Get()));
  } else if (resolved.IsObject()) {
    IUnknown* object = resolved.punkVal();
    if (!object) OleCheck(E_INVALIDARG);
    OleCheck(object->QueryInterface(qv98::IURIInfo::kIID, link.PutVoid()));
  } else {
    OleCheck(E_INVALIDARG);
  }
  Variant key;
  Variant grid;
  BStr query;
  OleCheck(link->get_NotebookKey(&key));
  OleCheck(link->get_GridID(&grid));
  OleCheck(link->get_Query(&query));
  // A link carries its notebook key as the text of the number.
  const std::string key_text = key.Deref().IsString() ? key.Deref().ToString() : std::string();
  // ResolveComponentKey takes a text as a component name, so a key that arrives as digits has to
  // become a number first: "123" is opened as key 123. The limit of nine digits keeps std::stoi in
  // range, as 999999999 still fits an int. Longer or other text is passed on unchanged and looked
  // up as a name.
  const bool digits =
      !key_text.empty() && key_text.size() < 10 &&
      std::all_of(key_text.begin(), key_text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
  ShowNotebook(digits ? Variant(std::stoi(key_text)) : key, Variant(query));
}

namespace {

// A static inside a function is built on first use, so a handler can be set whatever the order in
// which static objects are initialized.
TInstalledHook<TNewReportHandler>& NewReportHandler() {
  static TInstalledHook<TNewReportHandler> handler;
  return handler;
}

}  // namespace

TNewReportHandler SetNewReportHandler(TNewReportHandler handler) { return NewReportHandler().Set(std::move(handler)); }

ComPtr<IDispatch> TQvApplication::NewReport(const Variant& key) {
  if (TEmbedding* main = MainWindow()) main->Steps().SelectCheckedDatabase();
  const std::int32_t component_key = ResolveComponentKey(key);
  // A copy is called, so replacing the handler while a report form is being made does not destroy
  // the function that is running.
  const TNewReportHandler handler = NewReportHandler().Get();
  if (!handler) throw Exception("NewReport is not available: no report forms are installed.");
  return handler(Session(), component_key);
}

// Opens in mode 0, runs the search and lets the server be interactive. A notebook that does not
// open raises an exception, so there is always a window to take the address of.
ComPtr<IDispatch> TQvApplication::ShowNotebook(const Variant& key, const Variant& query) {
  const Variant& text = query.Deref();
  const std::string query_text = text.IsMissing() || text.IsEmpty() || text.IsNull() ? "" : text.ToString();
  return NotebookDispatch(&OpenNotebookWithQuery(key, 0, true, true, query_text));
}

// An integer is taken as the key as it stands, without checking that such a component exists. Text
// is looked up as a name even if it is all digits: 12 is key 12, "12" is a component called "12".
// Other types, a missing argument or Empty among them, raise an exception.
std::int32_t TQvApplication::ResolveComponentKey(const Variant& argument) const {
  Variant key = argument.Deref();
  ResolveDefaultProperty(key, true);
  const Variant& value = key.Deref();
  switch (value.vt()) {
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_I1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT: return value.ToInt();
    case VT_BSTR: {
      TQvComponentTemplateList* templates = Session().Templates();
      if (!templates) throw Exception("Invalid component name " + value.ToString());
      return templates->GetComponentKeyByName(value.ToString());
    }
    default: throw Exception(kInvalidKeyType);
  }
}

// Opens the notebook, puts it in find mode, writes the parsed query into its grids as criteria and
// sort columns, and searches if run_find is set. It either returns an open window with a section
// set or throws; on a failure while the query is applied the window is closed again. The reference
// carries no count, so it is good only while the window stays open.
TWorksheet& TQvApplication::OpenNotebookWithQuery(const Variant& key, int mode, bool run_find, bool interactive,
                                                  const std::string& query) {
  const std::int32_t component_key = ResolveComponentKey(key);
  TEmbedding* main = MainWindow();
  if (!main) throw Exception("The session has no main window to open the notebook in.");
  auto* window = dynamic_cast<TWorksheet*>(main->OpenWorksheet(component_key, mode));
  if (!window || !window->SectionSet())
    throw Exception("The notebook " + std::to_string(component_key) + " did not open.");
  // Filling in criteria and searching can run code that closes the window. The failure path and
  // the last check both ask this pointer, since the raw one would dangle.
  QPointer<TWorksheet> opened(window);
  try {
    TDataSectionSet& set = *window->SectionSet();
    if (!set.FindMode()) set.EnterFindMode();
    // Criteria already in the notebook are removed, so the search goes by the given query alone.
    set.ClearAllFindCriteria(false);
    const std::unique_ptr<TQueryList> list = TQueryList::Parse(query);
    // A tab is cleared when the query first names it and not again. With two items for one tab, a
    // second clearing would wipe out the first item's criterion.
    std::set<std::string> cleared_tabs;
    std::set<std::string> cleared_sorts;
    const std::string key_text = key.Deref().IsString() ? key.Deref().ToString() : std::to_string(component_key);
    for (int i = 0; i < list->Count(); ++i) {
      const TQueryItem& item = list->Items(i);
      TGridManager* grid = nullptr;
      bool header = true;
      if (!item.Grid.empty()) {
        header = false;
        // Comes before the tabs are walked, so that a notebook without a binder gets its first
        // one.
        if (set.GetBinderCount() == 0) set.SetBinderCount(1);
        // Starts at 1 because the header grid is handled apart. The walk ends at the first
        // matching tab that has a grid; a match without one is passed over.
        for (int tab = 1; tab < set.GetTabCount() && !grid; ++tab) {
          TTabComponent* component = set.GetTabComponent(tab);
          if (!component || !MatchesComponent(item.Grid, *component)) continue;
          grid = set.GetTabByNumber(tab);
          if (grid && cleared_tabs.insert(component->ComponentName()).second) grid->ClearFindCriteria(false);
        }
        if (!grid)
          throw Exception("Invalid Search Criteria: " + item.Grid + "." + item.Column +
                          " not valid for this notebook " + key_text);
      } else {
        grid = set.GetHeaderGrid();
        if (!grid) throw Exception("The notebook has no header grid to search.");
      }
      // Sort items become entries of the grid's sort list and set no criterion. A column Amount
      // gives "Amount A" when ascending and "Amount DG" when descending and grouped. The old list
      // is emptied once, before its first new entry.
      if (item.Sort) {
        TGridComponent* component = grid->GridComponent();
        if (!component) continue;
        if (cleared_sorts.insert(item.Grid).second && component->SortColumns()) component->SortColumns()->Clear();
        if (component->SortColumns())
          component->SortColumns()->Add(item.Column + (item.Ascending ? " A" : " D") + (item.GroupBy ? "G" : ""));
        continue;
      }
      if (item.Layout) continue;
      TDataSetComponent* data = grid->Dataset();
      if (!data) continue;
      // The mode is set before any cell is written, so that the values below are taken as criteria
      // and not as data.
      if (data->GetMode() != smQuery) data->SetMode(smQuery);
      // Rows count from 0, so an item for row 1 in a set of one record raises the count to 2. The
      // cells of the new row are then emptied and its query mode is set to 0 before the item's own
      // value goes in.
      if (item.Row >= data->GetRecordCount()) {
        data->SetRecordCount(item.Row + 1);
        for (int column = 0; column < grid->GetColumnCount(); ++column) grid->SetCellValue(column, item.Row, Variant());
        grid->SetCellQueryMode(-1, item.Row, 0);
      }
      if (!item.Column.empty()) {
        const int column = grid->GetColumnIndex(item.Column);
        // One unknown column gives up the whole opening: the handler below closes the notebook, so
        // it is not left with half a query.
        if (column < 0) throw Exception("Unable to find column " + item.Column + (header ? " for searching" : ""));
        // The value is a query-by-form criterion of the cell: the query layer binds it.
        grid->SetCellValue(column, item.Row, Variant(item.Value));
        grid->SetCellQueryMode(column, item.Row, item.QueryMode);
      } else {
        grid->SetCellQueryMode(-1, item.Row, item.QueryMode);
      }
    }
    // Set before the search below, so that the search already runs with the caller's choice.
    if (TDataGrid* header_grid = set.GetHeaderGrid())
      if (TDataSetComponent* data = header_grid->Dataset())
        if (TDBServer* server = data->Server()) server->SetInteractive(interactive);
    // Comes last, once the criteria, sorts and server setting are in place. Without run_find the
    // notebook is left in find mode with its criteria filled in.
    if (run_find) set.RecordsFind();
  } catch (...) {
    // A failure to close is swallowed, so that the bare throw below passes on the exception that
    // stopped the opening.
    if (opened) IgnoreFailure("the search's own failure is the one to report", [&] { opened->Close(); });
    throw;
  }
  // The window can also close without an exception, and a reference to it must not be returned
  // then.
  if (!opened) throw Exception("The notebook " + std::to_string(component_key) + " closed while it opened.");
  return *opened;
}

// Runs a complete reporting session around one call of the library. The start stands outside the
// try, so a failure there does not finish anything. If the library is not loaded the design is
// empty text and no error is raised.
std::string TQvApplication::GenerateReportDesign(const std::string& options) {
  StartReporting();
  std::string design;
  try {
    IReportingLibrary* library = ProcessReportingLibrary();
    if (library && library->Loaded()) {
      // A counted reference keeps the application alive while the library works with it.
      ComPtr<report::IQvReportApplication> reporting(static_cast<report::IQvReportApplication*>(report_face_.get()));
      try {
        design = library->GenerateDesign(options, reporting.Get());
      } catch (...) {
        // What the library throws is replaced by the program's own exception type with the same
        // message, so callers need to know one type only. Something that is not a std::exception
        // becomes "Unknown Error.".
        throw Exception(CurrentMessage());
      }
    }
  } catch (...) {
    // Needed on the failure path too: it releases the notebooks that were opened for the report.
    // Its own failure must not hide the first one.
    IgnoreFailure("the design's own failure is the one to report", [&] { FinishReporting(); });
    throw;
  }
  FinishReporting();
  return design;
}

// Can be called again while reporting is under way: the engine's initialization is called again,
// but an existing list and its notebooks are kept.
void TQvApplication::StartReporting() {
  IReportingLibrary* library = ProcessReportingLibrary();
  try {
    // Thrown inside the try, so that this message gets the same prefix as a failure of the engine
    // itself.
    if (!library) throw Exception("Reporting library not available");
    library->InitReportingEngine(Session());
  } catch (...) {
    throw Exception("Could not initialize the report engine: " + CurrentMessage());
  }
  if (!reporting_) reporting_ = std::make_unique<std::vector<TReportEntry>>();
}

bool TQvApplication::AddNotebookForReporting(TDataSectionSet& set) {
  StartReporting();
  TWorksheet* window = nullptr;
  for (TWorksheet* notebook : Config().Worksheets())
    if (notebook && notebook->SectionSet() == &set) window = notebook;
  if (!window) return true;
  std::string search;
  if (const ComPtr<TURIInfo> uri = set.GetURI()) {
    BStr query;
    uri->get_Query(&query);
    search = query.str();
  }
  // Keyed as GetNotebook looks the engine's notebooks up, so the engine finds this one and does
  // not open another.
  const std::string key = WorksheetName(*window) + (search.find('|') == std::string::npos ? "|" : "") + search;
  const bool listed =
      std::any_of(reporting_->begin(), reporting_->end(), [&](const TReportEntry& entry) { return entry.key == key; });
  // The false marks a notebook the report did not open, so finishing the report leaves the user's
  // window alone.
  if (!listed) reporting_->push_back({key, QPointer<TWorksheet>(window), false});
  return true;
}

bool TQvApplication::ReportsOn(const TDataSectionSet& set) const {
  if (!reporting_) return false;
  return std::any_of(reporting_->begin(), reporting_->end(),
                     [&](const TReportEntry& entry) { return entry.notebook && entry.notebook->SectionSet() == &set; });
}

// Destroys the section sets handed out by ReportNotebook in either case, so their pointers end
// here. When finishing, it also lets go of the windows opened for the report.
void TQvApplication::ClearReportingList(bool finishing) {
  report_sets_.clear();
  if (!reporting_) return;
  // The list is moved out first, so that code run by the release of a window finds reporting
  // already ended and cannot change the list during the loop.
  std::unique_ptr<std::vector<TReportEntry>> list = std::move(reporting_);
  if (!finishing) return;
  for (TReportEntry& entry : *list)
    if (entry.opened_for_report && entry.notebook) entry.notebook->ReleaseSelfReference();
}

// Forgets the notebooks but releases no window; FinishReporting also lets go of those opened for
// the report.
void TQvApplication::StopReporting() {
  report_on_active_ = false;
  ClearReportingList(false);
}

void TQvApplication::FinishReporting() { ClearReportingList(true); }

// Looks first among the notebooks already listed, then offers the active one if prompting is
// allowed, and last opens a new one. A notebook from the last two steps joins the list, so the
// next request with the same name and query gets it again.
TWorksheet* TQvApplication::GetNotebook(const std::string& name, int no_prompt, const std::string& query, int flags) {
  if (!reporting_) throw Exception("StartReporting has not been called");
  const bool run_find = (flags & kNoFindFlag) == 0;
  // The bar is added only if the query has none: "Matters" with "Name=1" becomes "Matters|Name=1",
  // and without a query "Matters|". AddNotebookForReporting builds its keys by the same rule, and
  // the two must stay alike.
  const std::string key = name + (query.find('|') == std::string::npos ? "|" : "") + query;
  // Without a search and without a query any listed notebook of that name will do. An entry
  // "Matters|Name=1" thus answers a request for "Matters" with flags 0x10, but not with flags 0,
  // where the key must be exactly "Matters|".
  const bool whole_key = run_find || !query.empty();
  for (TReportEntry& entry : *reporting_) {
    // Without a query the name must be the entry's whole name: "Matters" does not take
    // "Matters2|...".
    const bool matches = whole_key ? entry.key == key : entry.key.compare(0, name.size() + 1, name + "|") == 0;
    // Entries of closed notebooks stay in the list and are passed over, so a new notebook may be
    // added under the same key.
    if (!matches || !entry.notebook || !entry.notebook->SectionSet()) continue;
    TDataSectionSet& set = *entry.notebook->SectionSet();
    // A notebook that has left find mode is returned with the records it has and is not searched
    // again. The retrieve-all setting has to be made before the search to take effect on it.
    if (run_find && set.FindMode()) {
      if (TDataGrid* header = set.GetHeaderGrid())
        if (TDataSetComponent* data = header->Dataset()) data->SetRetrieveAllData((flags & kRetrieveAllFlag) != 0);
      set.ExecuteFind();
    }
    return entry.notebook;
  }
  TWorksheet* found = nullptr;
  bool opened = false;
  if (no_prompt == 0) {
    const std::vector<TWorksheet*> windows = Config().Worksheets();
    TWorksheet* active = windows.empty() ? nullptr : windows.front();
    // The question is asked only if the active notebook has the wanted name. The query plays no
    // part in this test.
    if (active && SameText(WorksheetName(*active), name) &&
        ModalMessageDlg("Would you like to run the report on the active notebook?", mtConfirmation, mbYesNo) == mrYes) {
      found = active;
      report_on_active_ = true;
    }
  }
  if (!found) {
    // Mode 2 with a server that is not interactive. The true in opened makes ClearReportingList
    // release the window when the report finishes.
    found = &OpenNotebookWithQuery(Variant(name), 2, run_find, false, query);
    opened = true;
  }
  // The question box and the opening can run other code that ends the reporting, so the list is
  // checked again before it is used.
  if (!reporting_) reporting_ = std::make_unique<std::vector<TReportEntry>>();
  reporting_->push_back({key, QPointer<TWorksheet>(found), opened});
  return found;
}

TReportNotebook TQvApplication::ReportNotebook(const std::string& notebook, const std::string& query, int flags) {
  TWorksheet* window = GetNotebook(notebook, 0, query, flags);
  TReportNotebook answer;
  if (!window || !window->SectionSet()) return answer;
  // The set is owned here and the answer carries a plain pointer, good until the reporting is
  // stopped or finished. If the notebook closes earlier the pointer stays valid, and the set
  // answers as closed.
  report_sets_.push_back(std::make_unique<TReportSet>(*window->SectionSet()));
  answer.kind = TReportNotebook::rnSectionSet;
  answer.set = report_sets_.back().get();
  answer.opened_for_report = !report_on_active_;
  return answer;
}

// Renewing destroys the old cycler, so a component pointer taken from it before must be replaced
// by the one returned here, which may be null.
TQvComponent* TQvApplication::RenewApplicationComponents() {
  TComponentCycler* cycler = Config().ResetComponentCycler();
  return cycler && cycler->Count() > 0 ? cycler->Component(0) : nullptr;
}

// The criteria are filled in but the search is not run; that is left to the user of the returned
// object.
std::unique_ptr<ISearchNotebook> TQvApplication::OpenNotebookForSearch(std::int32_t notebook_key,
                                                                       const std::string& query) {
  return MakeSearchNotebook(OpenNotebookWithQuery(Variant(notebook_key), 2, false, false, query));
}

void TQvApplication::OpenNotebookWithQuery(std::int32_t notebook_key, const std::string& query) {
  OpenNotebookWithQuery(Variant(notebook_key), 0, true, true, query);
}

namespace {

// The cast down from IUnknown relies on the registration below, which ties this function to the
// interface id of IQvReportNotebook. The grid's forwarder depends on its own id in the same way.
IUnknown* ReportNotebookForwarder(IUnknown* target) {
  return MakeMainThreadReportNotebook(static_cast<IQvReportNotebook*>(target)).Detach();
}
IUnknown* ReportGridForwarder(IUnknown* target) {
  return MakeMainThreadReportGrid(static_cast<IQvReportGrid*>(target)).Detach();
}

}  // namespace

ComPtr<report::IQvReportApplication> MainThreadReportApplication(TQvApplication& application) {
  // The notebooks and grids the engine is given answer their report interfaces too.
  [[maybe_unused]] static const bool registered = [] {
    // Runs once, on the first call, and before the proxy is made, so the forwarders are known by
    // the time the engine asks for a notebook or grid.
    RegisterMainThreadForwarder(IQvReportNotebook::kIID, &ReportNotebookForwarder);
    RegisterMainThreadForwarder(IQvReportGrid::kIID, &ReportGridForwarder);
    return true;
  }();
  ComPtr<IDispatch> proxy =
      MakeMainThreadDispatch(static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(&application)));
  ComPtr<report::IQvReportApplication> reporting;
  // The result stays empty if there is no proxy or it does not answer the report interface, so
  // callers have to check it.
  if (proxy) proxy->QueryInterface(report::IQvReportApplication::kIID, reporting.PutVoid());
  return reporting;
}

// ---------------------------------------------------------------- installation

namespace {

// The main window's face of the sessions' Application objects.
class TApplicationObjects final : public IApplicationObject {
public:
  void SetUpApplication(TQvConfiguration& session) override {
    TQvAppConfig* config = AppConfigOf(session);
    if (!config) return;
    config->ResetComponentCycler();
    // The cycler has been renewed by now, so a newly made application takes its component from it.
    // The object can be null if making it failed, and the session then gets no search application.
    if (TQvApplication* application = config->GetApplication()) session.SetSearchApplication(application);
  }
  void ExecuteURI(TQvConfiguration& session, const std::string& uri) override {
    TQvAppConfig* config = AppConfigOf(session);
    TQvApplication* application = config ? config->GetApplication() : nullptr;
    if (!application) return;
    application->ExecuteURI(Variant(uri));
  }
  IDispatch* ApplicationDispatch(TQvConfiguration& session) override {
    TQvAppConfig* config = AppConfigOf(session);
    return config ? config->ApplicationDispatch() : nullptr;
  }
  IReportApplication* ReportApplication(TQvConfiguration& session) override {
    TQvAppConfig* config = AppConfigOf(session);
    return config ? config->GetApplication() : nullptr;
  }
};

}  // namespace

void InstallApplicationAutomation() {
  static TApplicationObjects objects;
  // Set on each call, while the registrations below are made once. The object is static, so the
  // pointer stays valid until the program ends.
  MainWindowServices().Application = &objects;
  static bool installed = false;
  if (installed) return;
  installed = true;
  RegisterWrappedClass("TEmbedding", &TEmbedding::StaticClassInfo);
  RegisterWrappedClass("TApplicationComponent", &TApplicationComponent::StaticClassInfo);
  // The names "Application" and "Notebooks" have to agree with those given to
  // MakeObjectModelWrapper in GetApplication and SetConfiguration.
  SetObjectModelMaker("Application", [](TAutoObjectFactory& factory) -> ComPtr<IUnknown> {
    ComPtr<TQvApplication> object = TQvAutoObject::Make<TQvApplication>(&factory, nullptr);
    return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
  });
  SetObjectModelMaker("Notebooks", [](TAutoObjectFactory& factory) -> ComPtr<IUnknown> {
    ComPtr<TQvNotebooks> object = TQvAutoObject::Make<TQvNotebooks>(&factory, nullptr);
    return ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<qv98::INotebooks*>(object.Get())));
  });
  // Sessions get their TQvAppConfig from this maker. AppConfigOf gives null for a session whose
  // configuration is of another class, and the main window's calls then do nothing or answer null.
  TQvConfiguration::SetAppConfigMaker([](TQvConfiguration& session) -> std::unique_ptr<ISessionAppConfig> {
    return std::make_unique<TQvAppConfig>(session);
  });
}

}  // namespace qv
