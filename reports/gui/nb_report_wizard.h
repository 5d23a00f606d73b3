#pragma once
// TNBReportWizard: turns the notebook in front of the user into a report. Its steps (pages on a
// stack without tabs, moved by Back and Next) take the title lines, paper and format, which
// main records, the header grid's columns and those of every chosen tab with grouping and
// totals. Run writes the report options as JSON text, hands them to the report library with
// the session's Application object and a temporary output file, and opens the finished file;
// Save keeps the options as a saved report. A hidden wizard runs saved report texts.
// GUI thread only.

#include <QDialog>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "notebook/data_section_set.h"
#include "notebook/notebook_wizards.h"
#include "platform/reflect/published.h"
#include "reports/gui/nb_options_set.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace qv {

class TDataGrid;
class TDataSection;
class TGetColumnList;
class TDataSectionSet;
class TGridManager;
class TPleaseWaitForm;
class TQvConfiguration;
class TSymbolTable;

// A radio group: a framed set of exclusive buttons with an item index (-1: none).
class TNBRadioGroup : public QWidget {
public:
  TNBRadioGroup(const QString& caption, const QStringList& items, QWidget* parent);
  int ItemIndex() const;
  void SetItemIndex(int index);
  int Count() const;
  // Called after a click changed the index.
  std::function<void()> OnClick;
  QGroupBox* Box() const { return box_; }

private:
  QGroupBox* box_;
  QButtonGroup* group_;
};

// The paper names of the options JSON, by paper size number (0 "Default" .. 27 "Custom").
const std::vector<std::string>& PaperSizeNames();
// The wizard's paper list: Letter, Legal, Executive, A4, as paper size numbers.
const std::vector<int>& WizardPaperSizes();

// The text with every character JSON needs escaped (quotes, backslashes, control characters).
std::string JsonEscape(const std::string& text);

// The registry value that says whether the first step shows.
inline constexpr const char* kDisplayStep1Value = "NotebookReportDisplayStep1";

// Scripts and clients reach the wizard through its ReportWizard object (the wrapper cache's): the
// published members below, and one member per tab of the notebook giving that tab's options.
// The object keeps the wizard alive while a script holds it.
class TNBReportWizard : public QDialog,
                        public INotebookReportWizard,
                        public TReflected,
                        public std::enable_shared_from_this<TNBReportWizard> {
  QV_PUBLISHED(TNBReportWizard, TReflected)

public:
  // The interactive wizard: starts the report engine first ("Could not initialize the report
  // engine: " and the reason when it cannot).
  TNBReportWizard(QWidget* owner, TQvConfiguration& session);
  // The hidden wizard of a session, for saved report texts: no engine start, no notebook.
  explicit TNBReportWizard(TQvConfiguration& session);
  ~TNBReportWizard() override;

  // Binds the wizard to `notebook`; `from_automation` keeps the pages from refreshing while the
  // header's values are copied.
  void Attach(TDataSectionSet& notebook, bool from_automation);
  // Attaches when no notebook is attached yet, then runs modally.
  void ShowAndRun(TDataSectionSet& notebook);
  // With `show` true: runs modally and answers true. Otherwise generates the report at once;
  // true unless the wizard is visible (so that Run keeps a visible wizard open), false also
  // when BeforeWizardCode failed.
  bool ExecuteShow(bool show);
  // Runs a saved report text with the progress form, opening the file produced.
  void RunSavedReport(const std::string& report);

  // The options JSON of the wizard's current state.
  std::string OptionsJson();

  // --- Published members.
  bool GetUseFirmName() const;
  void SetUseFirmName(bool on);
  std::string GetFirmName() const;
  void SetFirmName(const std::string& text);
  std::string GetTitle() const;
  void SetTitleText(const std::string& text);
  std::string GetTitle2() const;
  void SetTitle2(const std::string& text);
  bool GetNoFrames() const { return true; }
  bool GetUseColor() const { return true; }
  int GetWhichRecords() const;
  void SetWhichRecords(int which);
  bool GetPageBreakBeforeEachRecord() const;
  void SetPageBreakBeforeEachRecord(bool on);
  bool GetPageBreakBeforeGroup() const;
  void SetPageBreakBeforeGroup(bool on);
  bool GetDontDisplayDetail() const;
  void SetDontDisplayDetail(bool on);
  bool GetShowSearchCriteria() const;
  void SetShowSearchCriteria(bool on);
  bool GetShowSortDescription() const;
  void SetShowSortDescription(bool on);
  bool GetOnePageHeader() const;
  void SetOnePageHeader(bool on);
  int GetOrientation() const;
  void SetOrientation(int orientation);
  // The paper size number of the chosen entry.
  int GetPaperSize() const;
  bool GetEnlargePageToFitData() const;
  void SetEnlargePageToFitData(bool on);
  bool GetFitDataToPage() const;
  void SetFitDataToPage(bool on);
  std::string GetReportFormat() const;
  // Upper-cased; taken only when it is one of the formats.
  void SetReportFormat(const std::string& format);
  int OptionsCount() const { return static_cast<int>(options_.size()); }
  int EnabledOptionsCount() const;
  // The set of tab `index` (0: the header); raises for an index outside the list.
  TNBOptionsSet& OptionsAt(int index);
  // The set of the tab of that name; raises without a notebook.
  TNBOptionsSet& OptionsNamed(const std::string& tab);
  // Index 0: the header's set; n: the set of the n-th checked tab; null when there is none.
  TNBOptionsSet* EnabledOptions(int index);
  std::string CreateScript(int kind) const;
  // The published members of the same names: Execute(Show) shows the wizard modally when Show
  // is true, else runs the report at once (ExecuteShow); Options(Tab) is the options object of
  // the header (Tab missing), of the tab of that name, or of that index.
  bool ExecuteMethod(const Variant& show);
  ComPtr<IDispatch> OptionsObject(const Variant& tab);
  ComPtr<IDispatch> EnabledOptionsObject(const Variant& index);
  std::string CreateScriptMethod(const Variant& kind);
  TSymbolTable* CustomProps() const { return custom_props_.get(); }

  // --- What the options sets ask of their wizard.
  TDataSectionSet* Notebook() const { return notebook_; }
  TDataSection* BinderSection() const { return binder_section_; }
  bool Loading() const { return loading_; }
  // Whether tab `index` has its page.
  bool TabPageExists(int index) const;
  // Checks or unchecks the box of tab `index` and adds or removes its page.
  void SetTabChecked(int index, bool on);
  // The page of `set` shows its values.
  void RefreshPage(TNBOptionsSet& set);
  TNBOptionsSet* HeaderSet() const;

  // --- INotebookReportWizard
  void SetNotebook(IDispatch* notebook) override;
  void SetTitle(const std::string& title) override { SetTitleText(title); }
  void AttachSectionSet(TDataSectionSet& set, bool quiet) override { Attach(set, quiet); }
  void Start(TDataSectionSet& set) override { ShowAndRun(set); }
  void Show() override;
  ComPtr<IDispatch> AutomationObject() override;
  // --- INBReportWizard
  TNBReportGridOptions* Options(const std::string& id) override;
  // The design's options of the header grid and of the report; a design that asks for them
  // sets them into the wizard at its next Execute.
  TNBReportGridOptions& HeaderOptions() override {
    design_options_set_ = true;
    return header_grid_options_;
  }
  TNBReportOptions& ReportOptions() override {
    design_options_set_ = true;
    return report_options_;
  }
  void Execute(bool interactive) override;
  void GenerateReport(const std::string& design) override { RunSavedReport(design); }

  // --- Controls, by their names.
  QStackedWidget* pcWizard;
  QWidget* tsInfo;
  QWidget* tsTitle;
  QWidget* tsRecords;
  QWidget* tsMain;
  QWidget* tsTabs;
  QCheckBox* cbDisplayStep1;
  QCheckBox* cbFirmName;
  QLineEdit* eFirmName;
  QLineEdit* eTitle;
  QLineEdit* eTitle2;
  QCheckBox* cbSearchCriteria;
  QCheckBox* cbIncSortColumns;
  QCheckBox* cbEnlargePage;
  QCheckBox* cbFitDataToPage;
  QCheckBox* cbOnePageHeader;
  TNBRadioGroup* rgOrientation;
  QComboBox* cbPaperSize;
  QComboBox* cbFormat;
  QPushButton* bPreviewTitle;
  TNBRadioGroup* rgReportOn;
  QCheckBox* cbPageBreakBeforeEachRecord;
  TNBRadioGroup* rgRecordLimit;
  QScrollArea* sbTabs;
  QWidget* sbTabsContent;
  QPushButton* bSelectNone;
  QPushButton* bSelectAll;
  QPushButton* bHelp;
  QPushButton* bCancel;
  QPushButton* bBack;
  QPushButton* bNext;
  QPushButton* bSave;
  QPushButton* bFinish;
  QWidget* pnlPreview = nullptr;

  // The tab boxes, in tab order.
  std::vector<QCheckBox*> TabBoxes() const { return tab_boxes_; }
  // The shown page's number (from 1) and the page count.
  int PageNumber() const;
  int PageCount() const;

  // Actions of the buttons (also what the tests press).
  void NextClick();
  void BackClick();
  void FinishClick();
  void SaveClick();
  void PreviewTitleClick();
  void SelectAllClick(bool on);

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void BuildForm();
  void BuildInfoPage();
  void BuildTitlePage();
  void BuildRecordsPage();
  void BuildTabsPage();
  // The column controls of the Main Columns step and of every tab page.
  void BuildColumnControls(QWidget* page, TNBOptionsSet* set, int top);
  QWidget* BuildTabPage(TNBOptionsSet& set, const std::string& caption);
  void ReadDisplayStep1();
  void WriteDisplayStep1();
  void BuildTabs(const std::vector<std::string>& raw);
  void TabSelectionChanged();
  void RefreshButtons();
  void ShowPage(QWidget* page);
  void CopyStepsIntoHeader();
  // The set of a page's controls: the header's for the Main Columns step.
  TNBOptionsSet* SetOfPage(QWidget* page);
  void ColumnChoice(QWidget* page);
  void TotalsChoice(QWidget* page);
  void GroupingChoice(QWidget* page);
  // Runs a chooser centred on the mouse cursor, the main windows modal meanwhile; true on OK.
  bool RunChooser(QDialog& chooser);
  // Runs a column chooser with `checked` checked; the checked names on OK.
  std::optional<std::vector<std::string>> ChooseColumns(TGetColumnList& chooser, TGridManager& grid,
                                                        const std::vector<std::string>& checked);
  void PostClick();
  // The values a saved design set into the structs go into the sets.
  void ApplyDesignOptions();
  void RunBeforeWizardCode(bool protect);
  // True when AfterWizardCode asked for no report.
  bool AfterWizardCodeDeclines();
  void Generate();
  void OpenOrDelete(const std::string& file, bool cancelled);
  std::string OutputFile() const;
  void WriteGrid(std::string& out, TNBOptionsSet& set);
  void WriteColumns(std::string& out, TNBOptionsSet& set, TGridManager& grid);

  TQvConfiguration& session_;
  std::unique_ptr<TSymbolTable> custom_props_;
  QPointer<TDataSectionSet> notebook_;
  TDataSection* binder_section_ = nullptr;
  std::vector<std::unique_ptr<TNBOptionsSet>> options_;
  std::vector<std::string> raw_tab_list_;
  std::vector<QCheckBox*> tab_boxes_;
  std::map<int, QWidget*> tab_pages_;  // by tab index
  int last_refreshed_ = -1;
  bool loading_ = false;
  bool shown_modally_ = false;
  bool before_script_ran_ = false;
  bool cancelled_ = false;
  bool saved_guarantee_all_finds_ = false;
  bool notebook_hidden_ = false;
  bool hidden_wizard_ = false;
  ComPtr<IDispatch> notebook_reference_;
  QWidget* previous_page_ = nullptr;
  TNBReportOptions report_options_;
  TNBReportGridOptions header_grid_options_;
  std::map<std::string, TNBReportGridOptions> tab_grid_options_;
  bool design_options_set_ = false;
};

// Installs the wizard's maker for the notebooks' report commands and the hidden wizard of the
// main windows' saved reports, and the wizard's automation objects.
void InstallNotebookReportWizard();

}  // namespace qv
