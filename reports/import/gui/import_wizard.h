#pragma once
// TImportWizard: the form through which a person, or a script, imports delimited data files
// into a grid of an open notebook: the header grid or a tab's grid, appending or replacing
// rows, optionally one file per new header record with the file's name in a header column,
// then saving. It drives the import parsers, shows their review table and errors, writes the
// checked texts into the grid and runs the worksheet's four import hooks.
//
// Pages, in their order: "Select File(s)", "Select Grid", "Review Data", "Import", "Errors";
// which of them are visible follows the last parse. The wizard is the parsers' target over the
// grid it imports into.

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "notebook/notebook_wizards.h"
#include "platform/com/variant.h"
#include "platform/reflect/published.h"
#include "reports/import/import_data_parser.h"
#include "reports/import/import_target.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;

namespace qv {

class TDataSectionSet;
class TGridManager;
class TImportReviewGrid;
class TOvraProc;
class TPleaseWaitForm;
class TSymbolTable;
class TWorksheetComponent;

class TImportWizard : public QDialog, public TReflected, public IImportWizard, public IImportTarget {
  QV_PUBLISHED(TImportWizard, TReflected)

public:
  enum TPage { pgSelectFiles = 0, pgSelectGrid, pgReview, pgImport, pgErrors, kPageCount };
  static constexpr int kHelpContext = 5009;

  // The wizard of `grid`, which must belong to a notebook; the grid's notebook must outlive it.
  explicit TImportWizard(TGridManager& grid);
  ~TImportWizard() override;

  // --- IImportWizard.
  // false: imports as the Import button does, without showing the form; true: shows the form
  // modally with every main window disabled, after the worksheet's BeforeImportCode.
  void Execute(bool show) override;
  ComPtr<IDispatch> AutomationObject() override;

  // --- IImportTarget (over the chosen grid).
  bool FieldInfo(const std::string& name, TFieldType& type, int& size) const override;
  std::vector<TImportColumn> VisibleColumns() const override;
  TImportColumn ColumnOfField(const std::string& name) const override;

  // --- Published properties.
  bool GetAddFilename() const;
  void SetAddFilename(bool on);
  std::string GetFilenameColumn() const;
  // An integer selects that entry; else an exact entry, else the first entry containing the
  // text (without regard to case), else the text stands in the list.
  void SetFilenameColumn(Variant value);
  std::string GetFieldDelimiter() const;
  void SetFieldDelimiter(const std::string& text);
  std::string GetRecordDelimiter() const;
  void SetRecordDelimiter(const std::string& text);
  // The expected first line when its check is on, else empty; a text that is not empty turns
  // the check on.
  std::string GetCheckFirstLine() const;
  void SetCheckFirstLine(const std::string& text);
  // The grid list's index, counted as if the main-grid entry were there while AddFilename
  // hides it.
  std::int32_t GetSelectGrid() const;
  void SetSelectGrid(std::int32_t index);
  // 0 Replace, 1 Append.
  std::int32_t GetEnterData() const;
  void SetEnterData(std::int32_t value);
  // "YMD", "YDM", "MDY" or "DMY"; setting it also sets the import date order.
  std::string GetDefaultDateFormat() const;
  void SetDefaultDateFormat(const std::string& format);
  bool GetCommitAfterImport() const;
  void SetCommitAfterImport(bool on);
  std::int32_t GetFileCount() const { return static_cast<std::int32_t>(files_.size()); }
  void SetFileCount(std::int32_t count);
  std::int32_t GetColumnCount() const;
  std::string GetFilename() const;
  void SetFilename(const std::string& name);
  TReflected* GetWorksheet() const;
  TGridManager* GetGrid();
  void SetGrid(TGridManager* grid);
  TSymbolTable* CustomProps() const { return custom_props_.get(); }

  // --- The form's members.
  // The selected file at `index`; empty past the end. Setting raises EListError past the end.
  std::string GetFiles(std::int32_t index) const;
  void SetFiles(std::int32_t index, const std::string& name);
  // The review cell in file column `index` (1 the first) of the row being written.
  std::string GetFields(std::int32_t index) const;
  void SetFields(std::int32_t index, const std::string& text);
  // Any review cell, the fixed rows and column included.
  std::string GetCells(std::int32_t col, std::int32_t row) const;
  void SetCells(std::int32_t col, std::int32_t row, const std::string& text);
  // Execute as a published method.
  void ExecuteMethod(bool show) { Execute(show); }

  // --- For the window and its tests.
  // Replaces the selected files (shown each in double quotes).
  void SetSelectedFiles(const std::vector<std::string>& files);
  const std::vector<std::string>& SelectedFiles() const { return files_; }
  int CurrentPage() const;
  // The visible pages in their order.
  const std::vector<int>& PageOrder() const { return order_; }
  // The grid list's entries.
  std::vector<std::string> GridEntries() const;
  std::vector<std::string> FilenameColumnEntries() const;
  const std::vector<std::string>& ErrorList() const;
  bool ImportEnabled() const;
  // Parses the current file now (as entering Review Data does); raises what parsing raises.
  void ParseCurrentFile();
  // Selects the next marked review cell after the current one, wrapping once.
  void NextError();
  // Decodes both delimiters; shows the error and focuses the field-delimiter edit when one is
  // wrong, answering false.
  bool CheckDelimiters();

  QLineEdit* FileEdit;
  QPushButton* BrowseButton;
  QCheckBox* AddFilenameBox;
  QLabel* FilenameColumnLabel;
  QComboBox* FilenameColumnList;
  QLineEdit* FieldDelimiterEdit;
  QLineEdit* RecordDelimiterEdit;
  QCheckBox* CheckFirstLineBox;
  QLineEdit* FirstLineEdit;
  QComboBox* GridList;
  QRadioButton* ReplaceButton;
  QRadioButton* AppendButton;
  TImportReviewGrid* ReviewGrid;
  QWidget* CancelPanel;
  QPushButton* CancelImportButton;
  QComboBox* DateFormatList;
  QComboBox* FilenameList;
  QPushButton* NextErrorButton;
  QCheckBox* CommitAfterImportBox;
  QPushButton* ImportButton;
  QPlainTextEdit* ErrorMemo;
  QPushButton* HelpButton;
  QPushButton* CancelButton;
  QPushButton* BackButton;
  QPushButton* NextButton;
  QPushButton* FinishButton;
  QStackedWidget* Pages;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct TGridEntry {
    std::string caption;
    TGridManager* grid = nullptr;
    int tab = 0;  // 0 the header grid, else the tab of the first binder
  };

  void BuildForm();
  void FillGridList();
  void FillFilenameColumns();
  void PreselectFilenameColumn();
  void ChooseGridEntry(int index);
  void UpdateSteps();
  void UpdateAddFilename();
  void ClearResults();
  void ShowPage(int page);
  void GoNext();
  void GoBack();
  void Browse();
  void CurrentFileChanged(int index);
  void DateFormatChanged(int index);
  std::string CurrentFile() const;
  int CurrentFileIndex() const;
  bool FilesExist() const;
  bool ImportPossible() const;
  // Import or Finish: `close` closes the form after a good import.
  void RunImport(bool close);
  void Import();
  void WriteRows(TGridManager& grid);
  void Save(TGridManager& grid);
  void RunHook(TOvraProc* hook, const char* event_name, const char* script_name, std::vector<Variant> args = {});
  bool CancelQuery();
  void ShowStatus(const std::string& text);
  // Moves the bar to `position` (0 to 100) of the present file's share when it gains enough.
  void Progress(int step, double fraction, int least_gain = 6);
  void SaveProgress(int phase, int record);
  void ShowFiles();
  TDataSectionSet* SectionSet() const;
  TWorksheetComponent* WorksheetComponent() const;

  TGridManager* grid_;
  TDataSectionSet* set_;
  std::unique_ptr<TSymbolTable> custom_props_;
  std::vector<TGridEntry> grids_;
  std::vector<std::string> files_;
  std::vector<bool> parsed_;
  std::unique_ptr<TImportDataParser> parser_;
  std::vector<int> order_;
  int write_row_ = -1;
  bool cancel_ = false;
  bool importing_ = false;
  bool import_enabled_ = false;
  bool updating_ = false;
  TPleaseWaitForm* progress_ = nullptr;
  int file_share_index_ = 0;
  int bar_ = 0;
};

// Installs the import wizard's maker in NotebookWizards() and its automation object.
void InstallImportWizard();

}  // namespace qv
