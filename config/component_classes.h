#pragma once
// The typed component classes: one class of published properties per component type, the
// vocabulary of the configuration (a property row is meaningful only when one of these
// classes publishes its name). Event hooks are TOvraProc properties; defaults are set by
// SetDefaults before the template's values are assigned. The concrete classes the factory
// builds (TGridComponent, ...) derive from these; the subsystems that use them add their
// run-time side.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/column_editor.h"
#include "config/ovra_proc.h"
#include "config/qv_component.h"
#include "config/session_services.h"
#include "database/connection/configuration_session.h"
#include "database/connection/connection_kinds.h"
#include "database/query_language/query_session.h"
#include "platform/reflect/reflected_strings.h"

namespace qv {

struct IQvQuery;
class TDataSetComponent;

// Colour values: none, and the system colours (the system colour flag and the colour's index).
constexpr std::int32_t kColorNone = 0x1FFFFFFF;
constexpr std::int32_t kColorSystem = static_cast<std::int32_t>(0xFF000000);
constexpr std::int32_t kColorInactiveBorder = kColorSystem | 11;
constexpr std::int32_t kColorButtonFace = kColorSystem | 15;

// The saved query (the grids' query list) as the search information builds one; made by the
// layer that owns saved queries (SetSavedQueryFactory).
class ISavedQuery {
public:
  virtual ~ISavedQuery() = default;
  virtual void SetText(const std::string& text) = 0;
  virtual int Count() const = 0;
  // A bare "?" item with no page or grid number.
  virtual bool IsPlaceholder(int index) const = 0;
  virtual void SetValue(int index, const std::string& value) = 0;
  virtual void Delete(int index) = 0;
  // kind 0: an ordinary item; 129: the table-only item.
  virtual void Add(const std::string& table, const std::string& column, const std::string& value, int kind) = 0;
  virtual std::string GetText(int kind) const = 0;
};
using TSavedQueryFactory = std::function<std::unique_ptr<ISavedQuery>()>;
TSavedQueryFactory SetSavedQueryFactory(TSavedQueryFactory factory);

// The DataType text of a column for a configured value ("varchar" gives "1", "bigint" "3").
std::string ColumnDataTypeText(const std::string& value);

class TCustomGridComponent : public TQvComponent {
  QV_PUBLISHED(TCustomGridComponent, TQvComponent)

public:
  char HeaderOrFooter() const { return headerOrFooter_; }
  // 'H' for the header grid of a notebook, 'F' for a tab's grid.
  void SetHeaderOrFooter(char value) { headerOrFooter_ = value; }
  const std::string& GridStyle() const { return gridStyle_; }
  const std::string& LabelFontID() const { return labelFontID_; }
  const std::string& DataFontID() const { return dataFontID_; }
  std::int32_t RequiredBackgroundColor() const { return requiredBackgroundColor_; }
  std::int32_t OptionalBackgroundColor() const { return optionalBackgroundColor_; }
  std::int32_t GetDetailBackgroundColor() const { return detailBackgroundColor_; }
  virtual void SetDetailBackgroundColor(std::int32_t value) { detailBackgroundColor_ = value; }
  std::int32_t GetHiddenCellColor() const { return hiddenCellColor_; }
  virtual void SetHiddenCellColor(std::int32_t value) { hiddenCellColor_ = value; }
  const std::string& DeletedFontID() const { return deletedFontID_; }
  const std::string& ReadOnlyFontID() const { return readOnlyFontID_; }
  const std::string& PseudoFontID() const { return pseudoFontID_; }
  bool AllowAdd() const { return allowAdd_; }
  bool AllowFind() const { return allowFind_; }
  bool AllowUpdate() const { return allowUpdate_; }
  bool AllowDelete() const { return allowDelete_; }
  std::int32_t ObjectKind() const { return objectKind_; }
  const std::string& ObjectKindString() const { return objectKindString_; }
  const std::string& ChildTableName() const { return childTableName_; }
  const std::string& ObjectTable() const { return objectTable_; }
  std::int32_t RowHeight() const { return rowHeight_; }
  std::int32_t ParentObjectKind() const { return parentObjectKind_; }
  TReflectedStringList* SortColumns() const { return sortColumns_.get(); }
  void SetSortColumns(TReflectedStringList* list) { sortColumns_.reset(list); }
  std::int32_t TotalRows() const { return totalRows_; }
  const std::string& CustomRecordXSLT() const { return customRecordXSLT_; }
  bool RetrieveDetailImmediately() const { return retrieveDetailImmediately_; }
  const std::string& NameColumn() const { return nameColumn_; }
  bool SingleNewRow() const { return singleNewRow_; }
  bool FilterByDefault() const { return filterByDefault_; }
  const std::string& Database() const { return database_; }
  TOvraProc* RecordChangedCode() const { return recordChangedCode_.get(); }
  void SetRecordChangedCode(TOvraProc* procedure) { recordChangedCode_.reset(procedure); }
  TOvraProc* GridModifiedCode() const { return gridModifiedCode_.get(); }
  void SetGridModifiedCode(TOvraProc* procedure) { gridModifiedCode_.reset(procedure); }
  TOvraProc* RecordCountChangedCode() const { return recordCountChangedCode_.get(); }
  void SetRecordCountChangedCode(TOvraProc* procedure) { recordCountChangedCode_.reset(procedure); }
  TOvraProc* RelationSetupCode() const { return relationSetupCode_.get(); }
  void SetRelationSetupCode(TOvraProc* procedure) { relationSetupCode_.reset(procedure); }
  TOvraProc* GridStoredCode() const { return gridStoredCode_.get(); }
  void SetGridStoredCode(TOvraProc* procedure) { gridStoredCode_.reset(procedure); }
  TOvraProc* GridActiveCode() const { return gridActiveCode_.get(); }
  void SetGridActiveCode(TOvraProc* procedure) { gridActiveCode_.reset(procedure); }
  TOvraProc* GridInactiveCode() const { return gridInactiveCode_.get(); }
  void SetGridInactiveCode(TOvraProc* procedure) { gridInactiveCode_.reset(procedure); }
  TOvraProc* GridDataChangedCode() const { return gridDataChangedCode_.get(); }
  void SetGridDataChangedCode(TOvraProc* procedure) { gridDataChangedCode_.reset(procedure); }
  TOvraProc* BeforeCommitCode() const { return beforeCommitCode_.get(); }
  void SetBeforeCommitCode(TOvraProc* procedure) { beforeCommitCode_.reset(procedure); }
  TOvraProc* AfterCommitCode() const { return afterCommitCode_.get(); }
  void SetAfterCommitCode(TOvraProc* procedure) { afterCommitCode_.reset(procedure); }
  TOvraProc* StateChangedCode() const { return stateChangedCode_.get(); }
  void SetStateChangedCode(TOvraProc* procedure) { stateChangedCode_.reset(procedure); }
  TOvraProc* BeforeFindCode() const { return beforeFindCode_.get(); }
  void SetBeforeFindCode(TOvraProc* procedure) { beforeFindCode_.reset(procedure); }
  TOvraProc* OnFindCode() const { return onFindCode_.get(); }
  void SetOnFindCode(TOvraProc* procedure) { onFindCode_.reset(procedure); }
  TOvraProc* AfterFindCode() const { return afterFindCode_.get(); }
  void SetAfterFindCode(TOvraProc* procedure) { afterFindCode_.reset(procedure); }
  TOvraProc* AfterFindCanceledCode() const { return afterFindCanceledCode_.get(); }
  void SetAfterFindCanceledCode(TOvraProc* procedure) { afterFindCanceledCode_.reset(procedure); }
  TOvraProc* ClearToFindCode() const { return clearToFindCode_.get(); }
  void SetClearToFindCode(TOvraProc* procedure) { clearToFindCode_.reset(procedure); }
  TOvraProc* ClearToAddCode() const { return clearToAddCode_.get(); }
  void SetClearToAddCode(TOvraProc* procedure) { clearToAddCode_.reset(procedure); }
  TOvraProc* BeforeDeleteRecordCode() const { return beforeDeleteRecordCode_.get(); }
  void SetBeforeDeleteRecordCode(TOvraProc* procedure) { beforeDeleteRecordCode_.reset(procedure); }
  TOvraProc* DuringTransactionCode() const { return duringTransactionCode_.get(); }
  void SetDuringTransactionCode(TOvraProc* procedure) { duringTransactionCode_.reset(procedure); }
  TOvraProc* DropQuery() const { return dropQuery_.get(); }
  void SetDropQuery(TOvraProc* procedure) { dropQuery_.reset(procedure); }
  TOvraProc* DropExecute() const { return dropExecute_.get(); }
  void SetDropExecute(TOvraProc* procedure) { dropExecute_.reset(procedure); }
  TOvraProc* DragAddData() const { return dragAddData_.get(); }
  void SetDragAddData(TOvraProc* procedure) { dragAddData_.reset(procedure); }
  TOvraProc* RecordCalculationCode() const { return recordCalculationCode_.get(); }
  void SetRecordCalculationCode(TOvraProc* procedure) { recordCalculationCode_.reset(procedure); }

  // The plain stores of the published properties.
  char headerOrFooter_{};
  std::string gridStyle_;
  std::string labelFontID_;
  std::string dataFontID_;
  std::int32_t requiredBackgroundColor_{};
  std::int32_t optionalBackgroundColor_{};
  std::string deletedFontID_;
  std::string readOnlyFontID_;
  std::string pseudoFontID_;
  bool allowAdd_{};
  bool allowFind_{};
  bool allowUpdate_{};
  bool allowDelete_{};
  std::int32_t objectKind_{};
  std::string objectKindString_;
  std::string childTableName_;
  std::string objectTable_;
  std::int32_t rowHeight_{};
  std::int32_t parentObjectKind_{};
  std::int32_t totalRows_{};
  std::string customRecordXSLT_;
  bool retrieveDetailImmediately_{};
  std::string nameColumn_;
  bool singleNewRow_{};
  bool filterByDefault_{};
  std::string database_;

protected:
  void SetDefaults() override;

private:
  std::int32_t detailBackgroundColor_{};
  std::int32_t hiddenCellColor_{};
  std::unique_ptr<TReflectedStringList> sortColumns_;
  std::unique_ptr<TOvraProc> recordChangedCode_;
  std::unique_ptr<TOvraProc> gridModifiedCode_;
  std::unique_ptr<TOvraProc> recordCountChangedCode_;
  std::unique_ptr<TOvraProc> relationSetupCode_;
  std::unique_ptr<TOvraProc> gridStoredCode_;
  std::unique_ptr<TOvraProc> gridActiveCode_;
  std::unique_ptr<TOvraProc> gridInactiveCode_;
  std::unique_ptr<TOvraProc> gridDataChangedCode_;
  std::unique_ptr<TOvraProc> beforeCommitCode_;
  std::unique_ptr<TOvraProc> afterCommitCode_;
  std::unique_ptr<TOvraProc> stateChangedCode_;
  std::unique_ptr<TOvraProc> beforeFindCode_;
  std::unique_ptr<TOvraProc> onFindCode_;
  std::unique_ptr<TOvraProc> afterFindCode_;
  std::unique_ptr<TOvraProc> afterFindCanceledCode_;
  std::unique_ptr<TOvraProc> clearToFindCode_;
  std::unique_ptr<TOvraProc> clearToAddCode_;
  std::unique_ptr<TOvraProc> beforeDeleteRecordCode_;
  std::unique_ptr<TOvraProc> duringTransactionCode_;
  std::unique_ptr<TOvraProc> dropQuery_;
  std::unique_ptr<TOvraProc> dropExecute_;
  std::unique_ptr<TOvraProc> dragAddData_;
  std::unique_ptr<TOvraProc> recordCalculationCode_;
};

class TCustomColumnComponent : public TQvComponent {
  QV_PUBLISHED(TCustomColumnComponent, TQvComponent)

public:
  const std::string& EditGridWorksheetMap() const { return editGridWorksheetMap_; }
  TReflectedStringList* HighlightPhrase() const { return highlightPhrase_.get(); }
  void SetHighlightPhrase(TReflectedStringList* list) { highlightPhrase_.reset(list); }
  std::int32_t GetHighlightColor() const;
  void SetHighlightColor(std::int32_t value);
  bool GetHighlightMatchCase() const;
  void SetHighlightMatchCase(bool value);
  bool GetHighlightWholeWord() const;
  void SetHighlightWholeWord(bool value);
  std::int32_t GetDetailBackgroundColor() const { return detailBackgroundColor_; }
  virtual void SetDetailBackgroundColor(std::int32_t value) { detailBackgroundColor_ = value; }
  std::int32_t GetTabularBackgroundColor() const { return tabularBackgroundColor_; }
  virtual void SetTabularBackgroundColor(std::int32_t value) { tabularBackgroundColor_ = value; }
  bool GetUseInSearch() const;
  void SetUseInSearch(bool value);
  bool GetExactMatching() const;
  virtual void SetExactMatching(bool value);
  const std::string& SourceTableName() const { return sourceTableName_; }
  const std::string& TargetColumnName() const { return targetColumnName_; }
  const std::string& SourceColumnName() const { return sourceColumnName_; }
  const std::string& FindColumnName() const { return findColumnName_; }
  const std::string& GetCaption() const;
  void SetCaption(const std::string& value);
  const std::string& LabelFontID() const { return labelFontID_; }
  const std::string& DataFontID() const { return dataFontID_; }
  const std::string& EditControl() const { return editControl_; }
  std::int32_t Initial() const { return initial_; }
  const std::string& InitialValue() const { return initialValue_; }
  std::int32_t ColumnWidth() const { return columnWidth_; }
  const std::string& GetFormat() const { return format_; }
  virtual void SetFormat(const std::string& value) { format_ = value; }
  const std::string& ValidationRule() const { return validationRule_; }
  const std::string& DefaultSearchValue() const { return defaultSearchValue_; }
  char WhenCalculated() const { return whenCalculated_; }
  bool PrimaryKey() const { return primaryKey_; }
  const std::string& GetRequired() const;
  virtual void SetRequired(const std::string& value);
  bool Timestamp() const { return timestamp_; }
  bool ReadOnly() const { return readOnly_; }
  bool Searchable() const { return searchable_; }
  bool FullTextSearch() const { return fullTextSearch_; }
  std::int32_t SortOrder() const { return sortOrder_; }
  std::int32_t EditDataSet() const { return editDataSet_; }
  const std::string& EditDataSetFilter() const { return editDataSetFilter_; }
  const std::string& EditDisplayColumns() const { return editDisplayColumns_; }
  std::string GetEditSearchColumns() const;
  void SetEditSearchColumns(const std::string& value);
  TReflectedStringList* SearchFields() const { return searchFields_.get(); }
  void SetSearchFields(TReflectedStringList* list) { searchFields_.reset(list); }
  const std::string& EditLookupColumn() const { return editLookupColumn_; }
  std::int32_t DetailTabOrder() const { return detailTabOrder_; }
  std::int32_t ControlTop() const { return controlTop_; }
  std::int32_t ControlLeft() const { return controlLeft_; }
  std::int32_t ControlHeight() const { return controlHeight_; }
  std::int32_t ControlWidth() const { return controlWidth_; }
  std::int32_t CaptionTop() const { return captionTop_; }
  std::int32_t CaptionLeft() const { return captionLeft_; }
  std::int32_t CaptionSize() const { return captionSize_; }
  bool CaptionVisible() const { return captionVisible_; }
  virtual bool GetCaptionVisibleInReport() const;
  void SetCaptionVisibleInReport(bool value);
  // Whether CaptionVisibleInReport was given a value (by the configuration or a setter).
  bool CaptionVisibleInReportSet() const { return caption_visible_in_report_set_; }
  // Whether UseInSearch was given a value (by the configuration or a setter).
  bool UseInSearchSet() const { return use_in_search_set_; }
  bool GetHiddenInTabular() const;
  void SetHiddenInTabular(bool value);
  bool GetHiddenInDetail() const;
  void SetHiddenInDetail(bool value);
  bool Identity() const { return identity_; }
  const std::string& ReportFilter() const { return reportFilter_; }
  TReflectedStringList* EditMapColumns() const { return editMapColumns_.get(); }
  void SetEditMapColumns(TReflectedStringList* list) { editMapColumns_.reset(list); }
  const std::string& EditValidate() const { return editValidate_; }
  const std::string& EditGridWorksheet() const { return editGridWorksheet_; }
  const std::string& EditSortColumn() const { return editSortColumn_; }
  const std::string& EditMenuDisplayType() const { return editMenuDisplayType_; }
  const std::string& LinkColumn() const { return linkColumn_; }
  std::int32_t GetForegroundColor() const;
  virtual void SetForegroundColor(std::int32_t value);
  std::int32_t GetBackgroundColor() const;
  virtual void SetBackgroundColor(std::int32_t value);
  std::string GetDataType() const;
  void SetDataType(const std::string& value);
  std::int32_t DataSize() const { return dataSize_; }
  const std::string& NullValue() const { return nullValue_; }
  const std::string& NullDisplayValue() const { return nullDisplayValue_; }
  bool UnixMode() const { return unixMode_; }
  bool ExtraButtonInTabular() const { return extraButtonInTabular_; }
  std::int32_t CharCase() const { return charCase_; }
  void SetCharCase(std::int32_t value) { charCase_ = value; }
  std::int32_t MaxLength() const { return maxLength_; }
  const std::string& SQLColumnName() const { return sQLColumnName_; }
  bool WebCaptionVisible() const { return webCaptionVisible_; }
  bool WebVisible() const { return webVisible_; }
  bool WebSummaryVisible() const { return webSummaryVisible_; }
  bool WebAlwaysDisplay() const { return webAlwaysDisplay_; }
  bool GetAuditField() const;
  void SetAuditField(bool value);
  bool GetSecurityField() const;
  void SetSecurityField(bool value);
  bool ForceFieldEvents() const { return forceFieldEvents_; }
  TOvraProc* CalculationCode() const { return calculationCode_.get(); }
  void SetCalculationCode(TOvraProc* procedure) { calculationCode_.reset(procedure); }
  TOvraProc* EditCode() const { return editCode_.get(); }
  void SetEditCode(TOvraProc* procedure) { editCode_.reset(procedure); }
  TOvraProc* ColumnDataChangedCode() const { return columnDataChangedCode_.get(); }
  void SetColumnDataChangedCode(TOvraProc* procedure) { columnDataChangedCode_.reset(procedure); }
  TOvraProc* InitializeField() const { return initializeField_.get(); }
  void SetInitializeField(TOvraProc* procedure) { initializeField_.reset(procedure); }
  TOvraProc* BeforeField() const { return beforeField_.get(); }
  void SetBeforeField(TOvraProc* procedure) { beforeField_.reset(procedure); }
  TOvraProc* AfterField() const { return afterField_.get(); }
  void SetAfterField(TOvraProc* procedure) { afterField_.reset(procedure); }
  TOvraProc* WhenFieldChanges() const { return whenFieldChanges_.get(); }
  void SetWhenFieldChanges(TOvraProc* procedure) { whenFieldChanges_.reset(procedure); }
  TOvraProc* EditExtraButtonCode() const { return editExtraButtonCode_.get(); }
  void SetEditExtraButtonCode(TOvraProc* procedure) { editExtraButtonCode_.reset(procedure); }
  TOvraProc* ChildNotebookClosed() const { return childNotebookClosed_.get(); }
  void SetChildNotebookClosed(TOvraProc* procedure) { childNotebookClosed_.reset(procedure); }

  // The plain stores of the published properties.
  std::string editGridWorksheetMap_;
  std::string sourceTableName_;
  std::string targetColumnName_;
  std::string sourceColumnName_;
  std::string findColumnName_;
  std::string labelFontID_;
  std::string dataFontID_;
  std::string editControl_;
  std::int32_t initial_{};
  std::string initialValue_;
  std::int32_t columnWidth_{};
  std::string validationRule_;
  std::string defaultSearchValue_;
  char whenCalculated_{};
  bool primaryKey_{};
  bool timestamp_{};
  bool readOnly_{};
  bool searchable_{};
  bool fullTextSearch_{};
  std::int32_t sortOrder_{};
  std::int32_t editDataSet_{};
  std::string editDataSetFilter_;
  std::string editDisplayColumns_;
  std::string editLookupColumn_;
  std::int32_t detailTabOrder_{};
  std::int32_t controlTop_{};
  std::int32_t controlLeft_{};
  std::int32_t controlHeight_{};
  std::int32_t controlWidth_{};
  std::int32_t captionTop_{};
  std::int32_t captionLeft_{};
  std::int32_t captionSize_{};
  bool captionVisible_{};
  bool identity_{};
  std::string reportFilter_;
  std::string editValidate_;
  std::string editGridWorksheet_;
  std::string editSortColumn_;
  std::string editMenuDisplayType_;
  std::string linkColumn_;
  std::int32_t dataSize_{};
  std::string nullValue_;
  std::string nullDisplayValue_;
  bool unixMode_{};
  bool extraButtonInTabular_{};
  std::int32_t charCase_{};
  std::int32_t maxLength_{};
  std::string sQLColumnName_;
  bool webCaptionVisible_{};
  bool webVisible_{};
  bool webSummaryVisible_{};
  bool webAlwaysDisplay_{};
  bool forceFieldEvents_{};

protected:
  void SetDefaults() override;
  void AfterCreate() override;

public:
  // Set when Caption changed; the column class refreshes a tabular title with it.
  bool CaptionChanged() const { return caption_changed_; }
  void ClearCaptionChanged() { caption_changed_ = false; }
  // Whether the grid or report form shows the column (HiddenInTabular and HiddenInDetail
  // answer true for a column not shown).
  bool Shown() const { return shown_; }
  void SetShown(bool value) { shown_ = value; }
  // Called when a highlight setting changes after the column is built.
  void SetHighlightChangeHandler(std::function<void()> handler) { highlight_changed_ = std::move(handler); }

private:
  void HighlightChanged();
  bool caption_changed_ = false;
  bool exact_matching_set_ = false;
  bool use_in_search_set_ = false;
  bool caption_visible_in_report_set_ = false;
  mutable bool audit_known_ = false;
  mutable bool security_known_ = false;
  bool shown_ = true;
  std::function<void()> highlight_changed_;

private:
  std::unique_ptr<TReflectedStringList> highlightPhrase_;
  std::int32_t highlightColor_{};
  bool highlightMatchCase_{};
  bool highlightWholeWord_{};
  std::int32_t detailBackgroundColor_{};
  std::int32_t tabularBackgroundColor_{};
  bool useInSearch_{};
  bool exactMatching_{};
  std::string format_;
  std::string required_;
  std::string editSearchColumns_;
  std::unique_ptr<TReflectedStringList> searchFields_;
  bool captionVisibleInReport_{};
  bool hiddenInTabular_{};
  bool hiddenInDetail_{};
  std::unique_ptr<TReflectedStringList> editMapColumns_;
  std::int32_t foregroundColor_{};
  std::int32_t backgroundColor_{};
  std::string dataType_;
  mutable bool auditField_{};
  mutable bool securityField_{};
  std::unique_ptr<TOvraProc> calculationCode_;
  std::unique_ptr<TOvraProc> editCode_;
  std::unique_ptr<TOvraProc> columnDataChangedCode_;
  std::unique_ptr<TOvraProc> initializeField_;
  std::unique_ptr<TOvraProc> beforeField_;
  std::unique_ptr<TOvraProc> afterField_;
  std::unique_ptr<TOvraProc> whenFieldChanges_;
  std::unique_ptr<TOvraProc> editExtraButtonCode_;
  std::unique_ptr<TOvraProc> childNotebookClosed_;
};

class TCustomWorksheetComponent : public TQvComponent {
  QV_PUBLISHED(TCustomWorksheetComponent, TQvComponent)

public:
  std::int32_t GetHeaderGrid() const { return headerGrid_; }
  virtual void SetHeaderGrid(std::int32_t value) { headerGrid_ = value; }
  const std::string& HeaderDataSetFilter() const { return headerDataSetFilter_; }
  std::int32_t SortOrder() const { return sortOrder_; }
  const std::string& WorksheetIconName() const { return worksheetIconName_; }
  std::int32_t FooterSections() const { return footerSections_; }
  std::int32_t HeaderGridStyle() const { return headerGridStyle_; }
  bool GetAllowAdd() const { return allowAdd_; }
  virtual void SetAllowAdd(bool value) { allowAdd_ = value; }
  bool GetAllowFind() const { return allowFind_; }
  virtual void SetAllowFind(bool value) { allowFind_ = value; }
  bool GetAllowUpdate() const { return allowUpdate_; }
  virtual void SetAllowUpdate(bool value) { allowUpdate_ = value; }
  bool GetAllowDelete() const { return allowDelete_; }
  virtual void SetAllowDelete(bool value) { allowDelete_ = value; }
  bool GetCommitImmediately() const { return commitImmediately_; }
  virtual void SetCommitImmediately(bool value) { commitImmediately_ = value; }
  std::int32_t HeaderDataSet() const { return headerDataSet_; }
  std::int32_t ObjectKind() const { return objectKind_; }
  const std::string& StartingMode() const { return startingMode_; }
  bool OnToolBar() const { return onToolBar_; }
  bool WebOnToolbar() const { return webOnToolbar_; }
  std::int32_t TopSectionHeight() const { return topSectionHeight_; }
  const std::string& LargeToolbarImageName() const { return largeToolbarImageName_; }
  const std::string& SmallToolbarImageName() const { return smallToolbarImageName_; }
  bool HeaderUpdate() const { return headerUpdate_; }
  bool GetUseHeaderPermissions() const { return useHeaderPermissions_; }
  virtual void SetUseHeaderPermissions(bool value) { useHeaderPermissions_ = value; }
  bool GetIgnoreHeaderGridPermissions() const { return ignoreHeaderGridPermissions_; }
  virtual void SetIgnoreHeaderGridPermissions(bool value) { ignoreHeaderGridPermissions_ = value; }
  bool AutoMoreOnAdd() const { return autoMoreOnAdd_; }
  bool WebVisible() const { return webVisible_; }
  std::int32_t DefaultWidth() const { return defaultWidth_; }
  std::int32_t DefaultHeight() const { return defaultHeight_; }
  bool MultiRowTabs() const { return multiRowTabs_; }
  bool RefocusOnActiveControl() const { return refocusOnActiveControl_; }
  bool RecentlyUsed() const { return recentlyUsed_; }
  bool NewGroup() const { return newGroup_; }
  const std::string& Database() const { return database_; }
  const std::string& AddDisplayMode() const { return addDisplayMode_; }
  bool WoxEnable() const { return woxEnable_; }
  const std::string& WoxActionFolders() const { return woxActionFolders_; }
  const std::string& WoxDataFolders() const { return woxDataFolders_; }
  const std::string& WoxFilters() const { return woxFilters_; }
  TOvraProc* BeforeNotebookCode() const { return beforeNotebookCode_.get(); }
  void SetBeforeNotebookCode(TOvraProc* procedure) { beforeNotebookCode_.reset(procedure); }
  TOvraProc* AfterNotebookCode() const { return afterNotebookCode_.get(); }
  void SetAfterNotebookCode(TOvraProc* procedure) { afterNotebookCode_.reset(procedure); }
  TOvraProc* BeforeWizardCode() const { return beforeWizardCode_.get(); }
  void SetBeforeWizardCode(TOvraProc* procedure) { beforeWizardCode_.reset(procedure); }
  TOvraProc* AfterWizardCode() const { return afterWizardCode_.get(); }
  void SetAfterWizardCode(TOvraProc* procedure) { afterWizardCode_.reset(procedure); }
  TOvraProc* OnLaunchNotebook() const { return onLaunchNotebook_.get(); }
  void SetOnLaunchNotebook(TOvraProc* procedure) { onLaunchNotebook_.reset(procedure); }
  TOvraProc* ConfigureExplorerCode() const { return configureExplorerCode_.get(); }
  void SetConfigureExplorerCode(TOvraProc* procedure) { configureExplorerCode_.reset(procedure); }
  TOvraProc* BeforeImportCode() const { return beforeImportCode_.get(); }
  void SetBeforeImportCode(TOvraProc* procedure) { beforeImportCode_.reset(procedure); }
  TOvraProc* AfterImportCode() const { return afterImportCode_.get(); }
  void SetAfterImportCode(TOvraProc* procedure) { afterImportCode_.reset(procedure); }
  TOvraProc* ImportOnRecordCode() const { return importOnRecordCode_.get(); }
  void SetImportOnRecordCode(TOvraProc* procedure) { importOnRecordCode_.reset(procedure); }
  TOvraProc* ImportOnFileCode() const { return importOnFileCode_.get(); }
  void SetImportOnFileCode(TOvraProc* procedure) { importOnFileCode_.reset(procedure); }
  TOvraProc* OutlookAddCode() const { return outlookAddCode_.get(); }
  void SetOutlookAddCode(TOvraProc* procedure) { outlookAddCode_.reset(procedure); }
  TOvraProc* WoxPopulate() const { return woxPopulate_.get(); }
  void SetWoxPopulate(TOvraProc* procedure) { woxPopulate_.reset(procedure); }

  // The plain stores of the published properties.
  std::string headerDataSetFilter_;
  std::int32_t sortOrder_{};
  std::string worksheetIconName_;
  std::int32_t footerSections_{};
  std::int32_t headerGridStyle_{};
  std::int32_t headerDataSet_{};
  std::int32_t objectKind_{};
  std::string startingMode_;
  bool onToolBar_{};
  bool webOnToolbar_{};
  std::int32_t topSectionHeight_{};
  std::string largeToolbarImageName_;
  std::string smallToolbarImageName_;
  bool headerUpdate_{};
  bool autoMoreOnAdd_{};
  bool webVisible_{};
  std::int32_t defaultWidth_{};
  std::int32_t defaultHeight_{};
  bool multiRowTabs_{};
  bool refocusOnActiveControl_{};
  bool recentlyUsed_{};
  bool newGroup_{};
  std::string database_;
  std::string addDisplayMode_;
  bool woxEnable_{};
  std::string woxActionFolders_;
  std::string woxDataFolders_;
  std::string woxFilters_;

protected:
  void SetDefaults() override;

private:
  std::int32_t headerGrid_{};
  bool allowAdd_{};
  bool allowFind_{};
  bool allowUpdate_{};
  bool allowDelete_{};
  bool commitImmediately_{};
  bool useHeaderPermissions_{};
  bool ignoreHeaderGridPermissions_{};
  std::unique_ptr<TOvraProc> beforeNotebookCode_;
  std::unique_ptr<TOvraProc> afterNotebookCode_;
  std::unique_ptr<TOvraProc> beforeWizardCode_;
  std::unique_ptr<TOvraProc> afterWizardCode_;
  std::unique_ptr<TOvraProc> onLaunchNotebook_;
  std::unique_ptr<TOvraProc> configureExplorerCode_;
  std::unique_ptr<TOvraProc> beforeImportCode_;
  std::unique_ptr<TOvraProc> afterImportCode_;
  std::unique_ptr<TOvraProc> importOnRecordCode_;
  std::unique_ptr<TOvraProc> importOnFileCode_;
  std::unique_ptr<TOvraProc> outlookAddCode_;
  std::unique_ptr<TOvraProc> woxPopulate_;
};

class TCustomTabComponent : public TQvComponent {
  QV_PUBLISHED(TCustomTabComponent, TQvComponent)

public:
  const std::string& ObjectTable() const { return objectTable_; }
  const std::string& Worksheet2() const { return worksheet2_; }
  const std::string& Worksheet2Map() const { return worksheet2Map_; }
  const std::string& RelationWorksheet() const { return relationWorksheet_; }
  const std::string& RelationWorksheetMap() const { return relationWorksheetMap_; }
  std::int32_t ObjectKind() const { return objectKind_; }
  const std::string& ObjectKindString() const { return objectKindString_; }
  std::int32_t ParentObjectKind() const { return parentObjectKind_; }
  std::int32_t SortOrder() const { return sortOrder_; }
  std::int32_t FooterGrid() const { return footerGrid_; }
  std::int32_t FooterDataSet() const { return footerDataSet_; }
  std::string GetFooterFindSQL() const;
  void SetFooterFindSQL(const std::string& value);
  const std::string& ExplorerImageName() const { return explorerImageName_; }
  bool WebVisible() const { return webVisible_; }
  const std::string& FooterDataSetFilter() const { return footerDataSetFilter_; }
  const std::string& NameColumn() const { return nameColumn_; }
  const std::string& Database() const { return database_; }
  std::int32_t TabColor() const { return tabColor_; }
  TOvraProc* FooterFindCode() const { return footerFindCode_.get(); }
  void SetFooterFindCode(TOvraProc* procedure) { footerFindCode_.reset(procedure); }
  TOvraProc* LeaveTabCode() const { return leaveTabCode_.get(); }
  void SetLeaveTabCode(TOvraProc* procedure) { leaveTabCode_.reset(procedure); }
  TOvraProc* EnterTabCode() const { return enterTabCode_.get(); }
  void SetEnterTabCode(TOvraProc* procedure) { enterTabCode_.reset(procedure); }
  TOvraProc* OnLaunchNotebook() const { return onLaunchNotebook_.get(); }
  void SetOnLaunchNotebook(TOvraProc* procedure) { onLaunchNotebook_.reset(procedure); }
  TOvraProc* OnLaunchRelationNotebook() const { return onLaunchRelationNotebook_.get(); }
  void SetOnLaunchRelationNotebook(TOvraProc* procedure) { onLaunchRelationNotebook_.reset(procedure); }
  TOvraProc* WoxPopulate() const { return woxPopulate_.get(); }
  void SetWoxPopulate(TOvraProc* procedure) { woxPopulate_.reset(procedure); }

  // The plain stores of the published properties.
  std::string objectTable_;
  std::string worksheet2_;
  std::string worksheet2Map_;
  std::string relationWorksheet_;
  std::string relationWorksheetMap_;
  std::int32_t objectKind_{};
  std::string objectKindString_;
  std::int32_t parentObjectKind_{};
  std::int32_t sortOrder_{};
  std::int32_t footerGrid_{};
  std::int32_t footerDataSet_{};
  std::string explorerImageName_;
  bool webVisible_{};
  std::string footerDataSetFilter_;
  std::string nameColumn_;
  std::string database_;
  std::int32_t tabColor_{};

protected:
  void SetDefaults() override;

private:
  mutable std::string footerFindSQL_;
  std::unique_ptr<TOvraProc> footerFindCode_;
  std::unique_ptr<TOvraProc> leaveTabCode_;
  std::unique_ptr<TOvraProc> enterTabCode_;
  std::unique_ptr<TOvraProc> onLaunchNotebook_;
  std::unique_ptr<TOvraProc> onLaunchRelationNotebook_;
  std::unique_ptr<TOvraProc> woxPopulate_;
};

class TCustomToolbarComponent : public TQvComponent {
  QV_PUBLISHED(TCustomToolbarComponent, TQvComponent)

public:
protected:
  void SetDefaults() override;

private:
};

class TCustomIconComponent : public TQvComponent {
  QV_PUBLISHED(TCustomIconComponent, TQvComponent)

public:
protected:
  void SetDefaults() override;

private:
};

class TCustomMenuComponent : public TQvComponent {
  QV_PUBLISHED(TCustomMenuComponent, TQvComponent)

public:
  std::int32_t SortOrder() const { return sortOrder_; }
  bool Enabled() const { return own_enabled_; }
  bool WebVisible() const { return webVisible_; }
  bool RecentlyUsed() const { return recentlyUsed_; }
  bool NewGroup() const { return newGroup_; }
  bool OnToolbar() const { return onToolbar_; }
  bool WebOnToolbar() const { return webOnToolbar_; }
  const std::string& SmallToolbarImageName() const { return smallToolbarImageName_; }
  const std::string& LargeToolbarImageName() const { return largeToolbarImageName_; }

  // The plain stores of the published properties.
  std::int32_t sortOrder_{};
  bool own_enabled_{};
  bool webVisible_{};
  bool recentlyUsed_{};
  bool newGroup_{};
  bool onToolbar_{};
  bool webOnToolbar_{};
  std::string smallToolbarImageName_;
  std::string largeToolbarImageName_;

protected:
  void SetDefaults() override;

private:
};

class TCustomMenuItemComponent : public TQvComponent {
  QV_PUBLISHED(TCustomMenuItemComponent, TQvComponent)

public:
  std::int32_t SortOrder() const { return sortOrder_; }
  bool Enabled() const { return own_enabled_; }
  std::int32_t MessageNumber() const { return messageNumber_; }
  bool OnToolBar() const { return onToolBar_; }
  bool Checked() const { return checked_; }
  std::int32_t FileKey() const { return fileKey_; }
  std::int32_t UserQueryKey() const { return userQueryKey_; }
  const std::string& LargeToolbarImageName() const { return largeToolbarImageName_; }
  const std::string& SmallToolbarImageName() const { return smallToolbarImageName_; }
  bool RecentlyUsed() const { return recentlyUsed_; }
  bool NewGroup() const { return newGroup_; }
  bool WebOnToolbar() const { return webOnToolbar_; }
  bool WebVisible() const { return webVisible_; }
  TOvraProc* Code() const { return code_.get(); }
  void SetCode(TOvraProc* procedure) { code_.reset(procedure); }

  // The plain stores of the published properties.
  std::int32_t sortOrder_{};
  bool own_enabled_{};
  std::int32_t messageNumber_{};
  bool onToolBar_{};
  bool checked_{};
  std::int32_t fileKey_{};
  std::int32_t userQueryKey_{};
  std::string largeToolbarImageName_;
  std::string smallToolbarImageName_;
  bool recentlyUsed_{};
  bool newGroup_{};
  bool webOnToolbar_{};
  bool webVisible_{};

protected:
  void SetDefaults() override;

private:
  std::unique_ptr<TOvraProc> code_;
};

class TCustomSystemComponent : public TQvComponent {
  QV_PUBLISHED(TCustomSystemComponent, TQvComponent)

public:
  const std::string& FiscalYearStart() const { return fiscalYearStart_; }
  const std::string& FirmName() const { return firmName_; }
  const std::string& Database() const { return database_; }
  std::int32_t GetMaxRecords() const { return maxRecords_; }
  virtual void SetMaxRecords(std::int32_t value) { maxRecords_ = value; }
  std::int32_t MaxRecordsLimit() const { return maxRecordsLimit_; }
  std::int32_t WebMaxRecords() const { return webMaxRecords_; }
  std::int32_t WebMaxRecordsLimit() const { return webMaxRecordsLimit_; }
  std::int32_t GetKeyCount() const { return keyCount_; }
  virtual void SetKeyCount(std::int32_t value) { keyCount_ = value; }
  const std::string& DataSource() const { return dataSource_; }
  const std::string& DatabaseUserName() const { return databaseUserName_; }
  // The published face of DatabaseUserName: refused to sandboxed scripts with E_ACCESSDENIED.
  std::string GetDatabaseUserName() const;
  void SetDatabaseUserName(std::string value) { databaseUserName_ = std::move(value); }
  const std::string& DefaultAreaCode() const { return defaultAreaCode_; }
  std::int32_t GetReportWriter() const { return reportWriter_; }
  virtual void SetReportWriter(std::int32_t value) { reportWriter_ = value; }
  std::int32_t GetWordProcessor() const { return wordProcessor_; }
  virtual void SetWordProcessor(std::int32_t value) { wordProcessor_ = value; }
  bool GetAutoUpdate() const { return autoUpdate_; }
  virtual void SetAutoUpdate(bool value) { autoUpdate_ = value; }
  bool GetCaseInsensitive() const;
  void SetCaseInsensitive(bool value);
  bool GetFindOnlyStartingCaps() const;
  void SetFindOnlyStartingCaps(bool value);
  const std::string& ConfigurationVersion() const { return configurationVersion_; }
  const std::string& FindModeFontID() const { return findModeFontID_; }
  const std::string& NotebookCaptionFontID() const { return notebookCaptionFontID_; }
  std::int32_t FindModeColor() const { return findModeColor_; }
  const std::string& TempTableSpace() const { return tempTableSpace_; }
  const std::string& TipsTableName() const { return tipsTableName_; }
  std::int32_t AdminGroupKey() const { return adminGroupKey_; }
  std::int32_t MaxFailedAttempts() const { return maxFailedAttempts_; }
  std::int32_t MinDaysBeforeChange() const { return minDaysBeforeChange_; }
  std::int32_t MaxDaysPasswordValid() const { return maxDaysPasswordValid_; }
  std::int32_t MaxDaysInactive() const { return maxDaysInactive_; }
  bool GetShowPopupHints() const;
  void SetShowPopupHints(bool value);
  bool GetDisablePopupHints() const;
  void SetDisablePopupHints(bool value);
  std::int32_t GetIdleTimeoutShutdown() const { return idleTimeoutShutdown_; }
  virtual void SetIdleTimeoutShutdown(std::int32_t value) { idleTimeoutShutdown_ = value; }
  std::int32_t GetIdleTimeoutLogin() const { return idleTimeoutLogin_; }
  virtual void SetIdleTimeoutLogin(std::int32_t value) { idleTimeoutLogin_ = value; }
  double ShutdownStartTime() const { return shutdownStartTime_; }
  double ShutdownEndTime() const { return shutdownEndTime_; }
  std::int32_t GetPollInterval() const { return pollInterval_; }
  virtual void SetPollInterval(std::int32_t value) { pollInterval_ = value; }
  std::int32_t GroupRelationTypeKey() const { return groupRelationTypeKey_; }
  const std::string& RelationTable() const { return relationTable_; }
  bool CommitBetweenTabs() const { return commitBetweenTabs_; }
  std::int32_t GetCenturyCutoff() const;
  void SetCenturyCutoff(std::int32_t value);
  const std::string& DateFormatOverride() const { return dateFormatOverride_; }
  const std::string& DefaultLanguage() const { return defaultLanguage_; }
  const std::string& DefaultPlatform() const { return defaultPlatform_; }
  const std::string& LoginSQL() const { return loginSQL_; }
  const std::string& GroupSQL() const { return groupSQL_; }
  const std::string& RelatedGroupSQL() const { return relatedGroupSQL_; }
  std::int32_t LocalConfigMode() const { return localConfigMode_; }
  const std::string& SourceSafePath() const { return sourceSafePath_; }
  const std::string& SourceSafeProject() const { return sourceSafeProject_; }
  virtual std::string GetConnect() const { return connect_; }
  virtual void SetConnect(const std::string& value) { connect_ = value; }
  bool TransactionLessSQLExec() const { return transactionLessSQLExec_; }
  bool BeginTransactionThrowsException() const { return beginTransactionThrowsException_; }
  const std::string& CrystalDateFormat() const { return crystalDateFormat_; }
  const std::string& AuthenticationScriptName() const { return authenticationScriptName_; }
  std::int32_t PasswordMinimumLength() const { return passwordMinimumLength_; }
  std::int32_t PasswordMinimumLowerChars() const { return passwordMinimumLowerChars_; }
  std::int32_t PasswordMinimumUpperChars() const { return passwordMinimumUpperChars_; }
  std::int32_t PasswordMinimumSpecialChars() const { return passwordMinimumSpecialChars_; }
  bool PasswordCheckShift() const { return passwordCheckShift_; }
  std::int32_t PasswordMinimumDifference() const { return passwordMinimumDifference_; }
  std::int32_t WebGroupKey() const { return webGroupKey_; }
  TOvraProc* StartupCode() const { return startupCode_.get(); }
  void SetStartupCode(TOvraProc* procedure) { startupCode_.reset(procedure); }
  TOvraProc* WebStartupCode() const { return webStartupCode_.get(); }
  void SetWebStartupCode(TOvraProc* procedure) { webStartupCode_.reset(procedure); }
  TOvraProc* ExitCode() const { return exitCode_.get(); }
  void SetExitCode(TOvraProc* procedure) { exitCode_.reset(procedure); }
  TOvraProc* OnKeyPressCode() const { return onKeyPressCode_.get(); }
  void SetOnKeyPressCode(TOvraProc* procedure) { onKeyPressCode_.reset(procedure); }
  TOvraProc* OnExceptionCode() const { return onExceptionCode_.get(); }
  void SetOnExceptionCode(TOvraProc* procedure) { onExceptionCode_.reset(procedure); }
  TOvraProc* DropQuery() const { return dropQuery_.get(); }
  void SetDropQuery(TOvraProc* procedure) { dropQuery_.reset(procedure); }
  TOvraProc* DropExecute() const { return dropExecute_.get(); }
  void SetDropExecute(TOvraProc* procedure) { dropExecute_.reset(procedure); }
  TOvraProc* ResolveLoginName() const { return resolveLoginName_.get(); }
  void SetResolveLoginName(TOvraProc* procedure) { resolveLoginName_.reset(procedure); }
  TOvraProc* WoxUpload() const { return woxUpload_.get(); }
  void SetWoxUpload(TOvraProc* procedure) { woxUpload_.reset(procedure); }

  // The plain stores of the published properties.
  std::string fiscalYearStart_;
  std::string firmName_;
  std::string database_;
  std::int32_t maxRecordsLimit_{};
  std::int32_t webMaxRecords_{};
  std::int32_t webMaxRecordsLimit_{};
  std::string dataSource_;
  std::string databaseUserName_;
  std::string defaultAreaCode_;
  std::string configurationVersion_;
  std::string findModeFontID_;
  std::string notebookCaptionFontID_;
  std::int32_t findModeColor_{};
  std::string tempTableSpace_;
  std::string tipsTableName_;
  std::int32_t adminGroupKey_{};
  std::int32_t maxFailedAttempts_{};
  std::int32_t minDaysBeforeChange_{};
  std::int32_t maxDaysPasswordValid_{};
  std::int32_t maxDaysInactive_{};
  double shutdownStartTime_{};
  double shutdownEndTime_{};
  std::int32_t groupRelationTypeKey_{};
  std::string relationTable_;
  bool commitBetweenTabs_{};
  std::string dateFormatOverride_;
  std::string defaultLanguage_;
  std::string defaultPlatform_;
  std::string loginSQL_;
  std::string groupSQL_;
  std::string relatedGroupSQL_;
  std::int32_t localConfigMode_{};
  std::string sourceSafePath_;
  std::string sourceSafeProject_;
  bool transactionLessSQLExec_{};
  bool beginTransactionThrowsException_{};
  std::string crystalDateFormat_;
  std::string authenticationScriptName_;
  std::int32_t passwordMinimumLength_{};
  std::int32_t passwordMinimumLowerChars_{};
  std::int32_t passwordMinimumUpperChars_{};
  std::int32_t passwordMinimumSpecialChars_{};
  bool passwordCheckShift_{};
  std::int32_t passwordMinimumDifference_{};
  std::int32_t webGroupKey_{};

protected:
  void SetDefaults() override;

public:
  // The local overrides of the options dialog: while off, the option getters answer the
  // configured values.
  bool OverrideSystem() const { return override_system_; }
  void SetOverrideSystem(bool value) { override_system_ = value; }
  bool OverridePopups() const { return override_popups_; }
  void SetOverridePopups(bool value) { override_popups_ = value; }
  // Copies the current option values into the configured ones (right after the build).
  void SnapshotOptions();

private:
  bool override_system_ = false;
  bool override_popups_ = false;
  bool caseInsensitiveConfigured_ = false;
  bool findOnlyStartingCapsConfigured_ = false;
  bool showPopupHintsConfigured_ = false;
  bool disablePopupHintsConfigured_ = false;

private:
  std::int32_t maxRecords_{};
  std::int32_t keyCount_{};
  std::int32_t reportWriter_{};
  std::int32_t wordProcessor_{};
  bool autoUpdate_{};
  bool caseInsensitive_{};
  bool findOnlyStartingCaps_{};
  bool showPopupHints_{};
  bool disablePopupHints_{};
  std::int32_t idleTimeoutShutdown_{};
  std::int32_t idleTimeoutLogin_{};
  std::int32_t pollInterval_{};
  std::int32_t centuryCutoff_{};
  std::string connect_;
  std::unique_ptr<TOvraProc> startupCode_;
  std::unique_ptr<TOvraProc> webStartupCode_;
  std::unique_ptr<TOvraProc> exitCode_;
  std::unique_ptr<TOvraProc> onKeyPressCode_;
  std::unique_ptr<TOvraProc> onExceptionCode_;
  std::unique_ptr<TOvraProc> dropQuery_;
  std::unique_ptr<TOvraProc> dropExecute_;
  std::unique_ptr<TOvraProc> resolveLoginName_;
  std::unique_ptr<TOvraProc> woxUpload_;
};

class TCustomTableUpdateOrderComponent : public TQvComponent {
  QV_PUBLISHED(TCustomTableUpdateOrderComponent, TQvComponent)

public:
  const std::string& SourceTableName() const { return sourceTableName_; }
  std::int32_t SortOrder() const { return sortOrder_; }
  const std::string& Database() const { return database_; }
  const std::string& TargetTableName() const { return targetTableName_; }

  // The plain stores of the published properties.
  std::string sourceTableName_;
  std::int32_t sortOrder_{};
  std::string database_;
  std::string targetTableName_;

protected:
  void SetDefaults() override;

private:
};

class TCustomManagerComponent : public TQvComponent {
  QV_PUBLISHED(TCustomManagerComponent, TQvComponent)

public:
  bool WebVisible() const { return webVisible_; }
  std::int32_t SortOrder() const { return sortOrder_; }
  bool NewGroup() const { return newGroup_; }
  bool RecentlyUsed() const { return recentlyUsed_; }

  // The plain stores of the published properties.
  bool webVisible_{};
  std::int32_t sortOrder_{};
  bool newGroup_{};
  bool recentlyUsed_{};

protected:
  void SetDefaults() override;

private:
};

class TCustomApplicationComponent : public TQvComponent {
  QV_PUBLISHED(TCustomApplicationComponent, TQvComponent)

public:
protected:
  void SetDefaults() override;

private:
};

class TCustomReportScriptComponent : public TQvComponent {
  QV_PUBLISHED(TCustomReportScriptComponent, TQvComponent)

public:
  const std::string& Title() const { return title_; }
  const std::string& ReportType() const { return reportType_; }
  const std::string& StoredProcedureParams() const { return storedProcedureParams_; }
  std::int32_t ReportFile() const { return reportFile_; }
  const std::string& Datasource() const { return datasource_; }
  bool RecentlyUsed() const { return recentlyUsed_; }
  bool NewGroup() const { return newGroup_; }
  std::int32_t SortOrder() const { return sortOrder_; }
  bool WebVisible() const { return webVisible_; }
  TOvraProc* BeforeReportCode() const { return beforeReportCode_.get(); }
  void SetBeforeReportCode(TOvraProc* procedure) { beforeReportCode_.reset(procedure); }
  TOvraProc* AfterReportCode() const { return afterReportCode_.get(); }
  void SetAfterReportCode(TOvraProc* procedure) { afterReportCode_.reset(procedure); }
  TOvraProc* OnPreviewCode() const { return onPreviewCode_.get(); }
  void SetOnPreviewCode(TOvraProc* procedure) { onPreviewCode_.reset(procedure); }

  // The plain stores of the published properties.
  std::string title_;
  std::string reportType_;
  std::string storedProcedureParams_;
  std::int32_t reportFile_{};
  std::string datasource_;
  bool recentlyUsed_{};
  bool newGroup_{};
  std::int32_t sortOrder_{};
  bool webVisible_{};

protected:
  void SetDefaults() override;

private:
  std::unique_ptr<TOvraProc> beforeReportCode_;
  std::unique_ptr<TOvraProc> afterReportCode_;
  std::unique_ptr<TOvraProc> onPreviewCode_;
};

class TCustomDataSetComponent : public TQvComponent {
  QV_PUBLISHED(TCustomDataSetComponent, TQvComponent)

public:
  std::string GetSQL() const;
  void SetSQL(const std::string& value);
  std::int32_t GetMaxRecords() const { return maxRecords_; }
  virtual void SetMaxRecords(std::int32_t value) { maxRecords_ = value; }
  std::int32_t MaxRecordsLimit() const { return maxRecordsLimit_; }
  std::int32_t WebMaxRecords() const { return webMaxRecords_; }
  std::int32_t WebMaxRecordsLimit() const { return webMaxRecordsLimit_; }
  bool DisableSQLRecordLimit() const { return disableSQLRecordLimit_; }
  std::string GetStoredProc() const;
  void SetStoredProc(const std::string& value);
  const std::string& GetDatabase() const { return database_; }
  virtual void SetDatabase(const std::string& value) { database_ = value; }
  TReflectedStringList* SortColumns() const { return sortColumns_.get(); }
  void SetSortColumns(TReflectedStringList* list) { sortColumns_.reset(list); }
  bool CreateAtStartup() const { return createAtStartup_; }
  std::string GetOwnersSql() const;
  void SetOwnersSql(const std::string& value);
  std::string GetGroupsSql() const;
  void SetGroupsSql(const std::string& value);
  const std::string& OwnerKeyColumn() const { return ownerKeyColumn_; }
  const std::string& GroupKeyColumn() const { return groupKeyColumn_; }
  const std::string& PermissionsColumn() const { return permissionsColumn_; }
  const std::string& FalseClause() const { return falseClause_; }
  bool IncludePseudosInSort() const { return includePseudosInSort_; }
  bool GetRetrieveAllData() const { return retrieveAllData_; }
  virtual void SetRetrieveAllData(bool value) { retrieveAllData_ = value; }
  bool CountRejectedRecords() const { return countRejectedRecords_; }
  TOvraProc* SelectCode() const { return selectCode_.get(); }
  void SetSelectCode(TOvraProc* procedure) { selectCode_.reset(procedure); }
  TOvraProc* ColumnInfoCode() const { return columnInfoCode_.get(); }
  void SetColumnInfoCode(TOvraProc* procedure) { columnInfoCode_.reset(procedure); }
  TOvraProc* CommitCode() const { return commitCode_.get(); }
  void SetCommitCode(TOvraProc* procedure) { commitCode_.reset(procedure); }
  TOvraProc* OnFindCode() const { return onFindCode_.get(); }
  void SetOnFindCode(TOvraProc* procedure) { onFindCode_.reset(procedure); }

  // The plain stores of the published properties.
  std::int32_t maxRecordsLimit_{};
  std::int32_t webMaxRecords_{};
  std::int32_t webMaxRecordsLimit_{};
  bool disableSQLRecordLimit_{};
  bool createAtStartup_{};
  std::string ownerKeyColumn_;
  std::string groupKeyColumn_;
  std::string permissionsColumn_;
  std::string falseClause_;
  bool includePseudosInSort_{};
  bool countRejectedRecords_{};

protected:
  void SetDefaults() override;

private:
  mutable std::string sQL_;
  std::int32_t maxRecords_{};
  mutable std::string storedProc_;
  std::string database_;
  std::unique_ptr<TReflectedStringList> sortColumns_;
  mutable std::string ownersSql_;
  mutable std::string groupsSql_;
  bool retrieveAllData_{};
  std::unique_ptr<TOvraProc> selectCode_;
  std::unique_ptr<TOvraProc> columnInfoCode_;
  std::unique_ptr<TOvraProc> commitCode_;
  std::unique_ptr<TOvraProc> onFindCode_;
};

class TCustomReportFormComponent : public TQvComponent {
  QV_PUBLISHED(TCustomReportFormComponent, TQvComponent)

public:
  bool WebVisible() const { return webVisible_; }
  std::int32_t ObjectKind() const { return objectKind_; }
  bool Enabled() const { return own_enabled_; }
  std::int32_t SortOrder() const { return sortOrder_; }
  bool RecentlyUsed() const { return recentlyUsed_; }
  bool NewGroup() const { return newGroup_; }
  TOvraProc* BeforeReportCode() const { return beforeReportCode_.get(); }
  void SetBeforeReportCode(TOvraProc* procedure) { beforeReportCode_.reset(procedure); }
  TOvraProc* AfterReportCode() const { return afterReportCode_.get(); }
  void SetAfterReportCode(TOvraProc* procedure) { afterReportCode_.reset(procedure); }
  TOvraProc* ReportFormatChangedCode() const { return reportFormatChangedCode_.get(); }
  void SetReportFormatChangedCode(TOvraProc* procedure) { reportFormatChangedCode_.reset(procedure); }
  TOvraProc* OnPreviewCode() const { return onPreviewCode_.get(); }
  void SetOnPreviewCode(TOvraProc* procedure) { onPreviewCode_.reset(procedure); }

  // The plain stores of the published properties.
  bool webVisible_{};
  std::int32_t objectKind_{};
  bool own_enabled_{};
  std::int32_t sortOrder_{};
  bool recentlyUsed_{};
  bool newGroup_{};

protected:
  void SetDefaults() override;

private:
  std::unique_ptr<TOvraProc> beforeReportCode_;
  std::unique_ptr<TOvraProc> afterReportCode_;
  std::unique_ptr<TOvraProc> reportFormatChangedCode_;
  std::unique_ptr<TOvraProc> onPreviewCode_;
};

class TCustomFileComponent : public TQvComponent {
  QV_PUBLISHED(TCustomFileComponent, TQvComponent)

public:
  const std::string& Path() const { return path_; }
  const std::string& RemoteName() const { return remoteName_; }
  const std::string& FileName() const { return fileName_; }
  const std::string& FileType() const { return fileType_; }

  // The plain stores of the published properties.
  std::string path_;
  std::string remoteName_;
  std::string fileName_;
  std::string fileType_;

protected:
  void SetDefaults() override;

private:
};

class TCustomDataEntryComponent : public TQvComponent {
  QV_PUBLISHED(TCustomDataEntryComponent, TQvComponent)

public:
  std::int32_t SortOrder() const { return sortOrder_; }
  const std::string& WorksheetIconName() const { return worksheetIconName_; }
  bool OnToolBar() const { return onToolBar_; }
  const std::string& LargeToolbarImageName() const { return largeToolbarImageName_; }
  const std::string& SmallToolbarImageName() const { return smallToolbarImageName_; }
  std::int32_t ObjectKind() const { return objectKind_; }
  bool NewGroup() const { return newGroup_; }
  bool RecentlyUsed() const { return recentlyUsed_; }
  bool WebVisible() const { return webVisible_; }
  bool WebOnToolbar() const { return webOnToolbar_; }

  // The plain stores of the published properties.
  std::int32_t sortOrder_{};
  std::string worksheetIconName_;
  bool onToolBar_{};
  std::string largeToolbarImageName_;
  std::string smallToolbarImageName_;
  std::int32_t objectKind_{};
  bool newGroup_{};
  bool recentlyUsed_{};
  bool webVisible_{};
  bool webOnToolbar_{};

protected:
  void SetDefaults() override;

private:
};

class TCustomUserQueryComponent : public TQvComponent {
  QV_PUBLISHED(TCustomUserQueryComponent, TQvComponent)

public:
  TReflectedStringList* Query() const { return query_.get(); }
  void SetQuery(TReflectedStringList* list) { query_.reset(list); }
  const std::string& Caption() const { return own_caption_; }
  std::int32_t SortOrder() const { return sortOrder_; }
  bool WebVisible() const { return webVisible_; }
  const std::string& ColumnName() const { return columnName_; }
  bool IsTypein() const { return isTypein_; }
  const std::string& IsUserQuery() const { return isUserQuery_; }
  const std::string& Description() const { return description_; }
  const std::string& Initial() const { return initial_; }
  const std::string& Mode() const { return mode_; }
  const std::string& Grids() const { return grids_; }
  const std::string& SearchType() const { return searchType_; }

  // The plain stores of the published properties.
  std::string own_caption_;
  std::int32_t sortOrder_{};
  bool webVisible_{};
  std::string columnName_;
  bool isTypein_{};
  std::string isUserQuery_;
  std::string description_;
  std::string initial_;
  std::string mode_;
  std::string grids_;
  std::string searchType_;

protected:
  void SetDefaults() override;

private:
  std::unique_ptr<TReflectedStringList> query_;
};

class TCustomSearchInfoComponent : public TQvComponent {
  QV_PUBLISHED(TCustomSearchInfoComponent, TQvComponent)

public:
  const std::string& AdditionalQuery() const { return additionalQuery_; }
  std::int32_t SortOrder() const { return sortOrder_; }
  const std::string& RegularExpression() const { return regularExpression_; }
  std::int32_t NotebookKey() const { return notebookKey_; }
  const std::string& ColumnName() const { return columnName_; }
  bool WebVisible() const { return webVisible_; }
  const std::string& Description() const { return description_; }
  const std::string& Caption() const { return own_caption_; }
  const std::string& SearchType() const { return searchType_; }
  bool ForcedRegularExpression() const { return forcedRegularExpression_; }
  TOvraProc* AssignSearchCode() const { return assignSearchCode_.get(); }
  void SetAssignSearchCode(TOvraProc* procedure) { assignSearchCode_.reset(procedure); }

  // The plain stores of the published properties.
  std::string additionalQuery_;
  std::int32_t sortOrder_{};
  std::string regularExpression_;
  std::int32_t notebookKey_{};
  std::string columnName_;
  bool webVisible_{};
  std::string description_;
  std::string own_caption_;
  std::string searchType_;
  bool forcedRegularExpression_{};

protected:
  void SetDefaults() override;

public:
  // With an empty RegularExpression the default; else whether the pattern (multi-line,
  // anchored) matches the text from its first character. Raises EConvertError for a pattern
  // that does not compile.
  bool MatchesRegularExpression(const std::string& text, bool default_value) const;
  // The text form of the saved query that searches for `search_text`.
  std::string BuildSearchQuery(const std::string& search_text) const;

private:
  std::unique_ptr<TOvraProc> assignSearchCode_;
};

class IGridManager;

class TGridComponent : public TCustomGridComponent {
  QV_PUBLISHED(TGridComponent, TCustomGridComponent)

public:
  // The grid control built for the component (not owned; null before the grid exists).
  IGridManager* GridManager() const { return grid_manager_; }
  void SetGridManager(IGridManager* manager) { grid_manager_ = manager; }

  // The first column child whose source column name is `name` (case-sensitive); null if none.
  TQvComponent* ChildRelated(std::string_view name) const override;
  // In detail display the value of the column's editor, in tabular display the cell text of
  // the column on the current record (empty without a current record or a grid).
  const char* GetChildValue(TQvComponent& child) override;

protected:
  void SetDefaults() override;
  void AfterCreate() override;

private:
  IGridManager* grid_manager_ = nullptr;
  std::string child_value_;
};

// What a picture-holding component keeps of a picture once it was fetched; the picture layer
// (config/gui) makes and reads it, the component frees it with itself.
class TKeptPicture {
public:
  virtual ~TKeptPicture() = default;
};

// What a worksheet component asks of the notebook open on it. The notebooks implement it.
class IWorksheetSectionSet {
public:
  virtual ~IWorksheetSectionSet() = default;
  // The header grid recomputes its permissions now (nothing without a header grid).
  virtual void UpdateHeaderPermissions() = 0;
  // The index in the first binder of the tab of that component (0 for null); raises
  // "Invalid tab component was passed to FindTab." when no tab has it.
  virtual int FindTab(const TQvComponent* tab) = 0;
  // The configured visibility of tab `index` of the first binder (false without binders).
  virtual bool GetTabOriginalVisible(int index) = 0;
  // A Row object over the header grid's current record; null without a header grid.
  virtual ComPtr<IDispatch> HeaderRecordRow() { return {}; }
};

// A notebook's description. While a notebook window is open on it, `SectionSet` is that
// window's section set: changing a permission then takes effect on the open notebook at once.
// Its toolbar images are fetched once, when first asked for (config/gui/named_graphics.h).
class TWorksheetComponent : public TCustomWorksheetComponent {
  QV_PUBLISHED(TWorksheetComponent, TCustomWorksheetComponent)

public:
  IWorksheetSectionSet* SectionSet() const { return section_set_; }
  void SetSectionSet(IWorksheetSectionSet* set) { section_set_ = set; }
  // True while the notebook window handles its close: the set starts no deferred refresh.
  bool Closing() const { return closing_; }
  void SetClosing(bool on) { closing_ = on; }
  // Each setter stores the value, then lets an open notebook's header grid recompute its
  // permissions.
  void SetAllowAdd(bool value) override;
  void SetAllowFind(bool value) override;
  void SetAllowUpdate(bool value) override;
  void SetAllowDelete(bool value) override;
  void SetUseHeaderPermissions(bool value) override;
  void SetIgnoreHeaderGridPermissions(bool value) override;

  // The toolbar images as kept (null while none was fetched).
  TKeptPicture* KeptLargeToolbarImage() const { return large_image_.get(); }
  void KeepLargeToolbarImage(std::unique_ptr<TKeptPicture> picture) { large_image_ = std::move(picture); }
  TKeptPicture* KeptSmallToolbarImage() const { return small_image_.get(); }
  void KeepSmallToolbarImage(std::unique_ptr<TKeptPicture> picture) { small_image_ = std::move(picture); }

private:
  void PermissionsChanged();

  IWorksheetSectionSet* section_set_ = nullptr;
  bool closing_ = false;
  std::unique_ptr<TKeptPicture> large_image_;
  std::unique_ptr<TKeptPicture> small_image_;
};

// One tab of a worksheet. An invisible tab is not kept when its worksheet is built; its
// ObjectTable is "Object" unless configured.
class TTabComponent : public TCustomTabComponent, public IGridManager {
  QV_PUBLISHED(TTabComponent, TCustomTabComponent)

public:
  // --- IGridManager: the tab's columns (its column children in SortOrder order) over the rows
  // the data explorer loaded (ExplorerDataSet). What a tab cannot do as a grid raises "This is
  // not supported for a tab."; the reference count only counts.
  int AddRef() override { return ++grid_references_; }
  int Release() override { return --grid_references_; }
  TColumnComponent* GetColumnComponent(int column) override;
  std::int32_t GetCellBackgroundColor(int, int) override { Refuse(); }
  std::int32_t GetCellForegroundColor(int, int) override { Refuse(); }
  void SetCellBackgroundColor(int, int, std::int32_t) override { Refuse(); }
  void SetCellForegroundColor(int, int, std::int32_t) override { Refuse(); }
  int GetCellRequired(int, int) override { return 0; }
  void SetCellRequired(int, int, int) override {}
  int GetCellOptional(int, int) override { return 0; }
  void SetCellOptional(int, int, int) override {}
  int GetCellReadOnly(int, int) override { return 0; }
  void SetCellReadOnly(int, int, int) override {}
  int GetCellVisible(int, int) override { return 0; }
  void SetCellVisible(int, int, int) override {}
  bool GetRecordBookmarked(int) override { return false; }
  void SetRecordBookmarked(int, bool) override {}
  bool GetRecordFlag100(int) override { return false; }
  void SetRecordFlag100(int, bool) override {}
  Variant GetCellValue(int column, int row) override;
  void SetCellValue(int, int, const Variant&) override { Refuse(); }
  bool GetCellStored(int, int) override { Refuse(); }
  bool GetCellUpdated(int, int) override { Refuse(); }
  bool GetCellModified(int, int) override { Refuse(); }
  void SetCellModified(int, int, bool) override { Refuse(); }
  bool GetCellNotStored(int, int) override { Refuse(); }
  bool GetCellDeleted(int, int) override { Refuse(); }
  bool GetRecordStored(int) override { Refuse(); }
  void SetRecordStored(int, bool) override { Refuse(); }
  bool GetRecordModified(int) override { Refuse(); }
  void SetRecordModified(int, bool) override { Refuse(); }
  bool GetRecordDeleted(int) override { Refuse(); }
  void SetRecordDeleted(int, bool) override { Refuse(); }
  bool GetRecordNew(int) override { Refuse(); }
  void SetRecordNew(int, bool) override { Refuse(); }
  bool GetRecordUpdated(int) override { Refuse(); }
  void SetRecordUpdated(int, bool) override { Refuse(); }
  bool GetRecordPseudo(int) override { Refuse(); }
  void SetRecordPseudo(int, bool) override { Refuse(); }
  int GetRecordPermissions(int) override { Refuse(); }
  void SetRecordPermissions(int, int) override { Refuse(); }
  bool IsNewRecord(int) override { Refuse(); }
  std::string GetGridComponentName() override { return ComponentName(); }
  int GetCurrentRecord() override { Refuse(); }
  void SetCurrentRecord(int) override { Refuse(); }
  // The first column whose SourceColumnName is `name` (case counts); -1 when none.
  int GetColumnIndex(const std::string& name) override;
  int GetColumnCount() override { return static_cast<int>(TabColumns().size()); }
  TReflected* GetGridSelf() override { return this; }
  TColumnComponent* GetCurrentColComponent() override { Refuse(); }
  int GetColumnIndexOfComponent(const TColumnComponent& column) override;
  int GetRecordCount() override;
  // A Row object over the current record of the header grid of the worksheet's open notebook.
  ComPtr<IDispatch> GetParentRecord() override;
  ComPtr<IDispatch> GetWholeDataSet() override { return {}; }
  Variant GetAsVariant(int column, int row) override { return GetCellValue(column, row); }
  void SetAsVariant(int, int, const Variant&) override { Refuse(); }
  std::string GetAsString(int column, int row) override;
  std::string GetCellText(int column, int row) override { return GetAsString(column, row); }
  void SetCellQueryMode(int, int, int) override { Refuse(); }
  void InvalidateCell(int, int) override {}
  void FocusColumnComponent(TColumnComponent&) override { Refuse(); }
  TGridDisplayMode GetDisplayMode() override { return dmTabular; }
  bool IsEditingColumn(const TColumnComponent&) override { return false; }
  bool InQueryState() override { return false; }
  bool AllowFind() override { return false; }
  bool AllowAdd() override { return false; }
  bool AllowUpdate() override { return false; }
  bool DetailUpdating() override { return false; }
  bool RetrievesDetailImmediately() override { return false; }
  int GetColWidth(int) override { return 0; }
  void SetColWidth(int, int) override {}
  void RefreshColumnTitle(int) override {}
  void CheckColumnLayout() override {}
  void FocusNextControl() override {}
  void ColumnChanged(TColumnComponent&) override {}
  void CalculateCell(int, int) override {}
  TDataSetComponent* DataSet() override { return explorer_data_set_; }
  IGridManager* GetHeaderGrid() override { return nullptr; }

  bool AcceptAsChild() override { return IsVisible(); }
  // The visibility the tab had in the configuration, as the open notebook of its worksheet
  // knows it; its own Visible without an open notebook; false outside a worksheet.
  bool GetOriginalVisible() const;
  // The data set whose rows the tab answers as a grid (not owned; set by the data explorer
  // when it loads the tab's rows; null until then).
  TDataSetComponent* ExplorerDataSet() const { return explorer_data_set_; }
  void SetExplorerDataSet(TDataSetComponent* data) { explorer_data_set_ = data; }

protected:
  void SetDefaults() override;

private:
  [[noreturn]] static void Refuse();
  std::vector<TColumnComponent*> TabColumns();

  TDataSetComponent* explorer_data_set_ = nullptr;
  int grid_references_ = 0;
};

class TToolbarComponent : public TCustomToolbarComponent {
  QV_PUBLISHED(TToolbarComponent, TCustomToolbarComponent)
};

class TIconComponent : public TCustomIconComponent {
  QV_PUBLISHED(TIconComponent, TCustomIconComponent)
};

class TMenuComponent : public TCustomMenuComponent {
  QV_PUBLISHED(TMenuComponent, TCustomMenuComponent)
};

// A configured command of the main window's menus and toolbars. Its small toolbar image is
// fetched once, when first asked for (GetSmallToolbarImage in config/gui/named_graphics.h),
// and kept here.
class TMenuItemComponent : public TCustomMenuItemComponent {
  QV_PUBLISHED(TMenuItemComponent, TCustomMenuItemComponent)

public:
  // The small toolbar image as kept (null before it was first fetched).
  TKeptPicture* KeptSmallToolbarImage() const { return small_image_.get(); }
  void KeepSmallToolbarImage(std::unique_ptr<TKeptPicture> picture) { small_image_ = std::move(picture); }

private:
  std::unique_ptr<TKeptPicture> small_image_;
};

// The session's system component: the options of the configuration (declared above) with the
// login's identity and credentials, the local overrides, the variables and the fiscal year. It
// is the session's ISessionSystem, the connection layer's IConnectionOptions and what the query
// languages read of the session (IQuerySystemInfo).
class TSystemComponent : public TCustomSystemComponent,
                         public ISessionSystem,
                         public IConnectionOptions,
                         public IQuerySystemInfo {
  QV_PUBLISHED(TSystemComponent, TCustomSystemComponent)

public:
  ~TSystemComponent() override;

  // --- Login resolution (run by LoadSystemComponent): fill the identity list and the login's
  // fields from the session's main database, the middle tier first. Raise ESystemException (after
  // the message box where one is due) when the login has no Personnel row, two of them, or no
  // group.
  void ResolveLogin();
  // The same from the configured LoginSQL, GroupSQL and RelatedGroupSQL.
  void ResolveLoginWithSQL();

  // --- ISessionSystem
  bool HasSystemComponent() const override { return true; }
  // Nothing: this component is the session's system component already.
  void LoadSystemComponent(TQvConfiguration& session) override;
  const std::vector<TAccessEntry>& LoginIdentity() const override { return identity_; }
  IConnectionOptions* Options() const override { return const_cast<TSystemComponent*>(this); }

  // --- IConnectionOptions
  bool PreviewSql() const override { return previewSql_; }
  bool ShowDML() const override { return showDML_; }
  bool ShowSelects() const override { return showSelects_; }
  bool ExpertMode() const override { return expertMode_; }
  bool BeginTransactionThrowsException() const override {
    return TCustomSystemComponent::BeginTransactionThrowsException();
  }
  bool TransactionLessSQLExec() const override { return TCustomSystemComponent::TransactionLessSQLExec(); }

  // --- Variables (storage: the TVariableStorage bits). DynamicVariable reads the database each
  // time; StaticVariable answers from the cache, filled on first use and after ReloadVariables
  // only with the names it lacks.
  std::string DynamicVariable(const std::string& name) override;
  std::string StaticVariable(const std::string& name) override;
  void AssignVariable(const std::string& name, const std::string& value, std::int32_t storage);
  void DefineSystemVariable(const std::string& name, const std::string& default_value, std::int32_t storage,
                            bool encrypted);
  void ReloadVariables();

  // The Connect text: the configured one, else one built from the main database (values holding
  // ";", "=" or braces braced) and kept. Refused to sandboxed scripts with E_ACCESSDENIED.
  std::string GetConnect() const override;

  // The option setters that reach the session: the tool paths follow the file components, the
  // main window's inactivity timers restart.
  void SetReportWriter(std::int32_t value) override;
  void SetWordProcessor(std::int32_t value) override;
  void SetIdleTimeoutShutdown(std::int32_t value) override;
  void SetIdleTimeoutLogin(std::int32_t value) override;
  void SetPollInterval(std::int32_t value) override;
  // ReportWriterPath and WordProcessorPath from the file components ReportWriter and
  // WordProcessor name (a key below 1 clears the path).
  void ResolveToolPaths();
  // The word processor's program (empty: none configured).
  const std::string& GetWordProcessorPath() const { return wordProcessorPath_; }

  // The main window's two fonts, made on first use by the GUI (config/gui/system_fonts.h) and
  // owned here so that they live as long as the component.
  struct TFontSlot {
    virtual ~TFontSlot() = default;
  };
  std::unique_ptr<TFontSlot>& FindModeFontSlot() { return find_mode_font_; }
  std::unique_ptr<TFontSlot>& NotebookCaptionFontSlot() { return notebook_caption_font_; }

  // Handles the private message that restarts the inactivity timers of the main window of
  // every open session whose system component this is.
  void RestartInactivityTimers();

  // The program's folder with a trailing "/"; the user's login name (empty when unknown); the
  // session's support information (empty when no report is installed).
  static std::string GetExecutablePath();
  static std::string GetNetworkUserName();
  std::string GetSupportInformation() const;

  // The authentication mode of the session's main database.
  TAuthentication Authentication() const { return authentication_; }

  // --- The login identity: entry 0 is the user (kind below 100), the others are groups (kind
  // 100 for a direct group, 100 + n for one reached through n parent links).
  void ClearAccess();
  void AppendAccess(std::int32_t key, std::int32_t kind);
  std::int32_t AccessCount() const { return static_cast<std::int32_t>(identity_.size()); }
  // Raise EListError for an index out of range.
  std::int32_t AccessKeys(std::int32_t index) const;
  std::int32_t AccessKinds(std::int32_t index) const;
  // $7FFFFFFE when key or kind is 0; else the first entry of that key whose kind is on the same
  // side of 100 as `kind`; -1 when none.
  std::int32_t AccessIndex(std::int32_t key, std::int32_t kind) const;
  // Whether the key is one of the groups (entries from 1 on).
  bool MemberOf(std::int32_t key) const override;
  bool GetIsAdministrator() const { return MemberOf(AdminGroupKey()); }
  // The user's key; -1 when there is no identity.
  std::int32_t GetUserKey() const;
  // The key of the entry at PrimaryGroupIndex; -1 with fewer than 2 entries.
  std::int32_t GetGroupKey() const;

  // Whether the property may be loaded from (saving false) or saved to (saving true) the local
  // overrides of the registry; the one-argument form of every component stays in view.
  using TQvComponent::CanChangeProperty;
  bool CanChangeProperty(const std::string& name, bool saving) const;

  // FiscalYearStart ("month/day") read as its three numbers; offset 1 from month 6 on.
  std::int32_t FiscalStartMonth() const override;
  std::int32_t FiscalStartDay() const override;
  std::int32_t FiscalYearOffset() const override;

  // --- IQuerySystemInfo: the century cut-off and the identity under the query languages' names.
  std::int32_t CenturyCutoff() const override { return GetCenturyCutoff(); }
  std::int32_t UserKey() const override { return GetUserKey(); }
  std::int32_t GroupKey() const override { return GetGroupKey(); }

  // The login's credentials; refused to sandboxed scripts with E_ACCESSDENIED.
  const std::string& UserName() const { return user_name_; }
  const std::string& Password() const;
  const std::string& DatabaseUserName() const;  // refused to sandboxed scripts
  const std::string& DatabasePassword() const;
  void SetLoginFields(const std::string& user_name, const std::string& password, const std::string& database_user,
                      const std::string& database_password);

  // The plain stores of the published properties.
  std::int32_t permissionsMask_ = 0;
  std::int32_t userEntityKey_ = 0;
  bool previewSql_ = false;
  bool showDebugSql_ = false;
  bool showDML_ = false;
  bool showSelects_ = false;
  std::int32_t openNameChars_ = 3;
  std::string configurationDB_;
  std::string reportWriterPath_;
  std::string wordProcessorPath_;
  bool expertMode_ = false;
  bool multiTasking_ = true;
  bool dontCacheScripts_ = false;
  bool dontShowDebugLog_ = false;
  bool ovraDebugging_ = false;
  bool includeAllLevels_ = false;
  std::int32_t debugLevel_ = 0;
  std::int32_t primaryGroupIndex_ = 1;

protected:
  void SetDefaults() override;

private:
  void CheckCredentialAccess() const;
  void ParseFiscalYearStart() const;
  void LoadVariables();
  // The identity from the middle tier; false on a direct connection or when it has none.
  bool AccessKeysFromMiddleTier(TQvConfiguration& session);
  // The login's fields from the session's main database (UserName := login when still empty).
  void TakeLoginFields(TQvConfiguration& session, const std::string& login);
  void AppendRelatedGroups(TQvConfiguration& session, IQvQuery& query,
                           const std::function<void(IQvQuery&, const std::string&)>& bind);
  struct TVariableType;
  TVariableType EnsureVariableType(const std::string& name, std::int32_t storage, const std::string& default_value,
                                   bool encrypted);

  struct TVariableCacheItem {
    std::string value;  // as stored
    bool encrypted = false;
  };

  std::vector<TAccessEntry> identity_;
  // The variable cache, by upper-case name; its entries are never replaced.
  std::map<std::string, TVariableCacheItem> variable_cache_;
  bool variable_cache_loaded_ = false;
  std::unique_ptr<TFontSlot> find_mode_font_;
  std::unique_ptr<TFontSlot> notebook_caption_font_;
  TAuthentication authentication_{};
  std::string user_name_;
  std::string password_;
  std::string database_password_;
  mutable std::int32_t fiscal_start_month_ = 1;
  mutable std::int32_t fiscal_start_day_ = 1;
  mutable std::int32_t fiscal_year_offset_ = 0;
  mutable std::string fiscal_parsed_text_ = "something";
};

// The name with "_" appended when it is a reserved word of the script language (without regard
// to case); else the name.
std::string EscapeScriptKeyword(const std::string& name);
// Every piece of a dotted or blank-separated text escaped (EscapeScriptKeyword of the trimmed
// piece, then its separator); the last piece runs to the end of the text, so a final blank is
// trimmed away and a final "." stays part of the piece.
std::string EscapeScriptIdentifiers(const std::string& text);

class TTableUpdateOrderComponent : public TCustomTableUpdateOrderComponent {
  QV_PUBLISHED(TTableUpdateOrderComponent, TCustomTableUpdateOrderComponent)
};

class TManagerComponent : public TCustomManagerComponent {
  QV_PUBLISHED(TManagerComponent, TCustomManagerComponent)
};

class TApplicationComponent : public TCustomApplicationComponent {
  QV_PUBLISHED(TApplicationComponent, TCustomApplicationComponent)
};

class TReportScriptComponent : public TCustomReportScriptComponent {
  QV_PUBLISHED(TReportScriptComponent, TCustomReportScriptComponent)
};

class TFileComponent : public TCustomFileComponent {
  QV_PUBLISHED(TFileComponent, TCustomFileComponent)

public:
  // The file's local path: the one found last while its file exists; else, for FileType "F",
  // RemoteName, Path and FileName joined; for "B", the blob's copy in the disk cache
  // (FetchPropertyFile). Raises Exception for another FileType.
  std::string GetLocalFileName();

private:
  std::string local_path_;
};

class TFileCache;

// The local copy of the named `PropertyFile` blob in the disk cache (the process's one unless
// `cache` is given): the cached copy when its checksum matches the stored one's first 8
// characters, else the blob written anew with the row's date. Raises Exception "File not found
// : <name>." when no row has that name, and for a FileName the cache cannot hold.
std::string FetchPropertyFile(TFileComponent& component, const std::string& name, TFileCache* cache = nullptr);

class TDataEntryComponent : public TCustomDataEntryComponent {
  QV_PUBLISHED(TDataEntryComponent, TCustomDataEntryComponent)
};

// Registers the classes above with the component factory (done on the factory's first use).
void RegisterStandardComponentClasses();

}  // namespace qv
