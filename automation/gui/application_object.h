#pragma once
// The Application object of a session, the root of its object model, with its Notebooks
// collection and that collection's enumerator. TQvAppConfig is the session's application state:
// it makes the object on first use and enters it in the running object table, keeps the cycler
// over the session's application components and finds the session's notebook windows.
//
// The object opens notebooks by key or name, with a saved search applied as query-by-form
// criteria (never as SQL), runs scripts sandboxed, opens record links, and answers the report
// engine (IQvReportApplication, reached from the engine's threads through a forwarder that runs
// each call on the main thread). It serves the global search (ISearchApplication) and the saved
// reports (IReportApplication) of the session.
//
// Main thread only, except where a forwarder carries the call there.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/component_object.h"
#include "automation/qv98.h"
#include "config/global_search.h"
#include "config/qv_configuration.h"
#include "platform/com/enum_variant.h"
#include "shell/bars/report_services.h"

namespace qv {

namespace report {
struct IQvReportApplication;
}

class TComponentCycler;
class TDataSectionSet;
class TEmbedding;
class TQvApplication;
class TQvComponent;
class TWorksheet;

class TQvAppConfig : public ISessionAppConfig {
public:
  explicit TQvAppConfig(TQvConfiguration& session);
  ~TQvAppConfig() override;
  TQvAppConfig(const TQvAppConfig&) = delete;
  TQvAppConfig& operator=(const TQvAppConfig&) = delete;

  TQvConfiguration& Session() const { return session_; }
  // The Application object, made and entered in the running object table on first use; null
  // when making it failed (the failure is swallowed).
  TQvApplication* GetApplication();
  // The Application object when it has been made; null otherwise (nothing is made).
  TQvApplication* ExistingApplication() const { return application_.Get(); }
  IDispatch* ApplicationDispatch() override;
  // The cycler and the registration go, then the object.
  void ReleaseApplication();
  // A new cycler over the application components under the session's system component; the
  // object's related objects follow.
  TComponentCycler* ResetComponentCycler();
  TComponentCycler* ComponentCycler() const { return cycler_.get(); }
  // The first application component (the cycler made on demand); null when there is none.
  TQvComponent* FirstApplicationComponent();
  void RefreshApplicationRelated();

  // The session's open notebook windows, in opening order.
  std::vector<TWorksheet*> Worksheets() const;
  // The n-th (from 0) visible window whose worksheet component has `key`; null when none.
  TWorksheet* FindVisibleWorksheet(std::int32_t key, int n) const;
  // id >= 0: the first window whose section set has that unique ID; id < 0: the window at list
  // index -id - 1. Null when none.
  TWorksheet* FindNotebook(std::int32_t id) const;

private:
  TQvConfiguration& session_;
  ComPtr<TQvApplication> application_;
  std::unique_ptr<TComponentCycler> cycler_;
  DWORD cookie_ = 0;
  bool making_ = false;
};

// The application state of `session` (made on first use); null without the maker installed.
TQvAppConfig* AppConfigOf(TQvConfiguration& session);

// A grid name of a saved search names a tab: its digits are the tab's key, any other text its
// name or the last 28 characters of the name (without regard to case).
bool MatchesComponent(const std::string& text, const TQvComponent& component);

class TQvApplication : public TQvIComponent, public IReportApplication, public ISearchApplication {
public:
  explicit TQvApplication(TAutoObjectFactory* factory);
  ~TQvApplication() override;

  // Ties the object to its session's state and makes its notebooks collection.
  void SetConfiguration(TQvAppConfig* config);
  TQvAppConfig& Config() const;
  TQvConfiguration& Session() const { return Config().Session(); }
  // The session's main window; null when it has none.
  TEmbedding* MainWindow() const;
  // The first application component; raises the cast failure when there is none.
  TQvComponent& GetComponent() const override;
  const char* MemberSource() const override { return "Application"; }
  // Empties the related objects and enters the first application component and the main window.
  void RefreshRelated();

  // --- Members, raising the program's exceptions.
  bool Visible() const;
  void SetVisible(bool visible);
  std::string StatusLine() const;
  void SetStatusLine(const std::string& text);
  ComPtr<IDispatch> Menu() const;
  void Quit();
  Variant ExecuteScript(const std::string& code, std::vector<Variant> args);
  Variant ExecuteProc(const std::string& name, std::vector<Variant> args);
  void ExecuteURI(const Variant& uri);
  ComPtr<IDispatch> ShowNotebook(const Variant& key, const Variant& query);
  std::string GenerateReportDesign(const std::string& options);
  ComPtr<IDispatch> NotebooksDispatch() const { return notebooks_; }
  // The report form or report script `key` (a key or a component name) opened as a Report
  // object, after the database checked in the main window's Databases menu became current.
  ComPtr<IDispatch> NewReport(const Variant& key);

  // Opens worksheet `key` (a key or a worksheet name) in `mode` with the saved search `query`
  // applied, then runs the find when `run_find`. A failure while applying the search closes the
  // window again and is raised.
  TWorksheet& OpenNotebookWithQuery(const Variant& key, int mode, bool run_find, bool interactive,
                                    const std::string& query);
  // The worksheet key of a key argument: an integer, or a name through the templates.
  std::int32_t ResolveComponentKey(const Variant& key) const;

  // --- The reporting list
  void StartReporting() override;
  void StopReporting() override;
  TReportNotebook ReportNotebook(const std::string& notebook, const std::string& query, int flags) override;
  // StopReporting without clearing the active-notebook choice; the notebooks opened for the
  // report drop their windows' own references.
  void FinishReporting();
  // The notebook a report named `name` runs on (see GetNotebook of the report interface); null
  // when none could be had.
  TWorksheet* GetNotebook(const std::string& name, int no_prompt, const std::string& query, int flags);
  bool ReportOnActiveNotebook() const { return report_on_active_; }
  bool Reporting() const { return reporting_ != nullptr; }
  // Starts reporting and lists the notebook of `set` under its worksheet's name and its record
  // link's search, unless that key is listed already; the listing marks the notebook as in use
  // by the report.
  bool AddNotebookForReporting(TDataSectionSet& set);
  // Whether the notebook of `set` is in the list of notebooks collected for reporting.
  bool ReportsOn(const TDataSectionSet& set) const;

  // --- ISearchApplication
  TQvComponent* RenewApplicationComponents() override;
  std::unique_ptr<ISearchNotebook> OpenNotebookForSearch(std::int32_t notebook_key, const std::string& query) override;
  // A hit of the search results opens as ShowNotebook opens it.
  void OpenNotebookWithQuery(std::int32_t notebook_key, const std::string& query) override;

  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  class TReportFace;
  struct TReportEntry {
    std::string key;
    QPointer<TWorksheet> notebook;
    bool opened_for_report = false;
  };
  void ClearReportingList(bool finishing);
  class TReportSet;
  // The report faces handed out by ReportNotebook, until reporting stops.
  std::vector<std::unique_ptr<TReportSet>> report_sets_;

  std::unique_ptr<TFace> face_;
  std::unique_ptr<TReportFace> report_face_;
  TQvAppConfig* config_ = nullptr;
  ComPtr<IDispatch> notebooks_;
  std::unique_ptr<std::vector<TReportEntry>> reporting_;
  bool report_on_active_ = false;
};

// The notebook's object for scripts and clients: its section set's Notebook object, which shares
// the window's count (the window's own object while it has no section set).
ComPtr<IDispatch> NotebookDispatch(TWorksheet* notebook);

// The report interface of `application` callable from any thread: each call runs on the main
// thread.
ComPtr<report::IQvReportApplication> MainThreadReportApplication(TQvApplication& application);

// The for-each walk of a Notebooks collection: Next serves up to the count asked.
class TNotebooksSource {
public:
  explicit TNotebooksSource(ComPtr<qv98::INotebooks> notebooks) : notebooks_(std::move(notebooks)) {}
  ULONG Count() const;
  Variant Item(ULONG index) const;

private:
  ComPtr<qv98::INotebooks> notebooks_;
};
using TEnumNotebooks = TVariantEnumerator<TNotebooksSource>;

// Opens the report form or report script of component `key` of `session` for NewReport and
// answers its Report object (installed by the reports unit; without one NewReport fails).
using TNewReportHandler = std::function<ComPtr<IDispatch>(TQvConfiguration& session, std::int32_t key)>;
// Installs the handler (empty: none) and answers the one before.
TNewReportHandler SetNewReportHandler(TNewReportHandler handler);

// Installs the makers of the Application and Notebooks rows, the sessions' application state
// and the main window's application face (IApplicationObject). Once; before the object model's
// classes are registered.
void InstallApplicationAutomation();

}  // namespace qv
