#pragma once
// Report forms: TReportFormComponent is the run-time object of a report-form component. It
// builds its dialog (TReportDlg) from its children — column components become the criteria
// editors, visible report-script components the report formats — runs the chosen report
// script on our report renderer (TCrpe) with a selection formula made from the criteria or
// with stored-procedure parameters, or only the script's hooks, and follows the report window
// it opened until it closes; then the after-report hook runs.
//
// Lifetime: a form frees itself when its dialog closes (unless Kept) or, when the dialog was
// closed while a report ran, once the report window has closed. Freeing is posted, never done
// inside the dialog's or the report window's own event.
//
// InstallReportForms registers the class for the component factory ("TReportFormComponent")
// and installs the main window's report items (MainWindowServices().Reports).

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/column_component.h"
#include "config/component_classes.h"
#include "platform/com/com_ptr.h"
#include "reports/gui/cr_view_dlg.h"

namespace qv {

class TCrpe;
class TReportDlg;
class TQvConfiguration;
class TStringList;

class TReportFormComponent : public TCustomReportFormComponent, public IReportWindowFollower {
  QV_PUBLISHED(TReportFormComponent, TCustomReportFormComponent)

public:
  using TReportDoneEvent = std::function<void(TReportFormComponent& form)>;
  using THeaderKeysEvent = std::function<void(TReportFormComponent& form, std::string& table)>;

  TReportFormComponent();
  ~TReportFormComponent() override;

  // A form of `session` for one report script (which it takes over): its dialog is built but
  // not shown, its hooks are the script's and the script is the selected format. On error the
  // form is freed and the error raised again.
  static TReportFormComponent* OpenReportForm(std::unique_ptr<TReportScriptComponent> script, TQvConfiguration& session,
                                              TReportDoneEvent report_done = {}, THeaderKeysEvent header_keys = {});
  // OpenReportForm, then Run.
  static TReportFormComponent* RunReportForm(std::unique_ptr<TReportScriptComponent> script, TQvConfiguration& session,
                                             TReportDoneEvent report_done = {}, THeaderKeysEvent header_keys = {});

  // Builds the dialog from the children; with `show` shows it.
  void ShowDialog(bool show);
  // Runs the selected format: "C" a report, else "S" a report with stored-procedure
  // parameters, else "E" the hooks only; then OnPreviewCode.
  virtual void Run();
  // With `show` shows the dialog, else acts as the Run button.
  void ShowOrRun(bool show);
  // The Run button: refuses with a warning while a required criterion is empty.
  void RunButtonClick();
  void CloseButtonClick();

  // The criteria, in DetailTabOrder.
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  TColumnComponent* Column(int index) const { return columns_.at(static_cast<std::size_t>(index)); }
  // The criterion whose SourceColumnName is `name` in any case (null / -1: none).
  TColumnComponent* FindColumn(const std::string& name) const;
  int IndexOfColumn(const std::string& name) const;
  // The formats, in the order of the format list.
  int ReportScriptCount() const { return static_cast<int>(scripts_.size()); }
  TCustomReportScriptComponent* ReportScript(int index) const;
  TCustomReportScriptComponent* ActiveReportScript() const;
  int ReportFormat() const;
  // Raises "Format is out of range." for an index outside the list.
  void SetReportFormat(int index);
  std::string ReportTitle() const;

  // Follows the report window `window` (0: the active one); a window that is not a report
  // window of this process is ignored.
  void CaptureWindow(std::intptr_t window);
  // The window closed: once no window is followed, the after-report step is posted.
  void ReleaseWindow(std::intptr_t window) override;
  // The after-report step (the dialog's execute-script message).
  void AfterReport();

  void InitializeReportCriteria();
  void FormatChanged();
  // The first visible, enabled criterion gets the focus; without one, the format list.
  void ActivateFirstCriterion();
  // Whether the dialog may close (refused with a warning in design mode).
  bool DialogCloseQuery();
  void DialogClosed();
  // The dialog is being destroyed (the form forgets it).
  void DialogDestroyed();

  // The connect text of a run: DSN/UID/PWD/DSQ for a script with a Datasource, else the
  // system component's connect text.
  std::string Connect() const;
  // The connect text with its password hidden, for traces and messages.
  static std::string MaskedConnect(const std::string& connect);
  // The selection formula from the criteria (criteria with a ReportFilter; the first one
  // clears the formula).
  void BuildSelectionFormula(TStringList& formula);
  // One stored-procedure parameter list applied to the main report (subreport "") or to the
  // named subreport.
  void ApplyParameterList(TCrpe& report, const std::string& subreport, const std::string& list);
  // The whole StoredProcedureParams text: entry 0 the main report's, "name:list" a subreport's.
  void ApplyStoredProcedureParams(TCrpe& report, const std::string& params);

  TReportDlg* ReportDialog() const;
  const std::string& ConfigurationDB() const { return configuration_db_; }
  bool DesignMode() const { return design_mode_; }
  void SetDesignMode(bool on) { design_mode_ = on; }
  bool Running() const { return running_; }
  const std::string& HeaderKeysTable() const { return header_keys_table_; }
  // When set, closing the dialog does not free the form.
  bool Kept = false;
  TReportDoneEvent OnReportDone;
  THeaderKeysEvent OnHeaderKeys;

  // Frees the form once control is back in the event loop (once).
  void FreeLater();
  // The form's automation object when it has one, as a reference that keeps it (null: none).
  ComPtr<IUnknown> AutomationReference() const;

protected:
  void AfterCreate() override;

private:
  struct THook {
    TOvraProc* procedure = nullptr;
    TQvComponent* self = nullptr;
  };
  void ChooseHooks(TCustomReportScriptComponent& script);
  Variant RunHook(const THook& hook, const std::string& label, const std::string& script_name);
  void RunFormHook(TOvraProc* procedure, const std::string& label, const std::string& script_name);
  void RunCrystalReport(TCustomReportScriptComponent& script, bool stored_procedure);
  void RunScriptOnly(TCustomReportScriptComponent& script);
  void CallReportDone();
  std::string CriterionText(TColumnComponent& column) const;
  std::string ParameterValue(TColumnComponent& column) const;
  void PlaceCriterion(TColumnComponent& column);

  QPointer<TReportDlg> dialog_;
  std::vector<TColumnComponent*> columns_;
  std::vector<TCustomReportScriptComponent*> scripts_;
  std::unique_ptr<TReportScriptComponent> own_script_;
  std::vector<std::intptr_t> captures_;
  // The automation object, held while a report window is followed.
  ComPtr<IUnknown> running_reference_;
  THook before_, after_;
  std::string configuration_db_;
  std::string header_keys_table_;
  bool design_mode_ = false;
  bool running_ = false;
  bool freeing_ = false;
};

// Drops `reference` once control is back in the event loop: the object it keeps may free the
// caller.
void ReleaseLater(ComPtr<IUnknown> reference);

// Registers the run-time report form for the component factory and installs the main window's
// and the notebooks' report items (again after the services were reset), and the report
// component's automation object with the built-ins that hand it out (crpe_alias.h).
void InstallReportForms();

}  // namespace qv
