/*
 * Binds the fields and accessors of the component classes to published property names, gives the
 * classes their starting values and registers a factory under each class name. A property bound to
 * a member is written directly, while one bound to accessors also runs what its setter does
 * besides storing. SetDefaults supplies values that assignments through the published names then
 * replace. The run-time classes add behaviour: a grid reads child values from editors or cells, a
 * worksheet passes permission changes to its section set, and a tab answers grid-style questions
 * from its sorted columns and its explorer data set.
 */
#include "config/component_classes.h"

#include "config/column_component.h"
#include "config/dataset_component.h"
#include "foundation/var_rec.h"

namespace qv {

namespace {
// Each instantiation is an ordinary function without arguments, so its address can be handed to
// RegisterComponentClass. The class must have a default constructor and derive from TQvComponent,
// and the caller receives sole ownership of the new object.
template <class T>
std::unique_ptr<TQvComponent> Make() {
  return std::make_unique<T>();
}
}  // namespace

// Most entries name a field, so an assignment stores the value and nothing else happens: changing
// AllowAdd here notifies nobody, unlike the worksheet's option of the same name. The two colours,
// SortColumns and the script entries go through accessors. When a field gains a setter with side
// effects, its entry must be changed to the accessor pair, or published writes go round the
// setter.
QV_PUBLISH(TCustomGridComponent) {
  p.Property("HeaderOrFooter", &TCustomGridComponent::headerOrFooter_);
  p.Property("GridStyle", &TCustomGridComponent::gridStyle_);
  p.Property("LabelFontID", &TCustomGridComponent::labelFontID_);
  p.Property("DataFontID", &TCustomGridComponent::dataFontID_);
  p.Property("RequiredBackgroundColor", &TCustomGridComponent::requiredBackgroundColor_);
  p.Property("OptionalBackgroundColor", &TCustomGridComponent::optionalBackgroundColor_);
  p.Property("DetailBackgroundColor", &TCustomGridComponent::GetDetailBackgroundColor,
             &TCustomGridComponent::SetDetailBackgroundColor);
  p.Property("HiddenCellColor", &TCustomGridComponent::GetHiddenCellColor, &TCustomGridComponent::SetHiddenCellColor);
  p.Property("DeletedFontID", &TCustomGridComponent::deletedFontID_);
  p.Property("ReadOnlyFontID", &TCustomGridComponent::readOnlyFontID_);
  p.Property("PseudoFontID", &TCustomGridComponent::pseudoFontID_);
  p.Property("AllowAdd", &TCustomGridComponent::allowAdd_);
  p.Property("AllowFind", &TCustomGridComponent::allowFind_);
  p.Property("AllowUpdate", &TCustomGridComponent::allowUpdate_);
  p.Property("AllowDelete", &TCustomGridComponent::allowDelete_);
  p.Property("ObjectKind", &TCustomGridComponent::objectKind_);
  p.Property("ObjectKindString", &TCustomGridComponent::objectKindString_);
  p.Property("ChildTableName", &TCustomGridComponent::childTableName_);
  p.Property("ObjectTable", &TCustomGridComponent::objectTable_);
  p.Property("RowHeight", &TCustomGridComponent::rowHeight_);
  p.Property("ParentObjectKind", &TCustomGridComponent::parentObjectKind_);
  p.Property("SortColumns", &TCustomGridComponent::SortColumns, &TCustomGridComponent::SetSortColumns);
  p.Property("TotalRows", &TCustomGridComponent::totalRows_);
  p.Property("CustomRecordXSLT", &TCustomGridComponent::customRecordXSLT_);
  p.Property("RetrieveDetailImmediately", &TCustomGridComponent::retrieveDetailImmediately_);
  p.Property("NameColumn", &TCustomGridComponent::nameColumn_);
  p.Property("SingleNewRow", &TCustomGridComponent::singleNewRow_);
  p.Property("FilterByDefault", &TCustomGridComponent::filterByDefault_);
  p.Property("Database", &TCustomGridComponent::database_);
  // The event entries from here on use accessor pairs, so how the code is held stays behind the
  // getter and setter and can change without touching the published names.
  p.Property("RecordChangedCode", &TCustomGridComponent::RecordChangedCode,
             &TCustomGridComponent::SetRecordChangedCode);
  p.Property("GridModifiedCode", &TCustomGridComponent::GridModifiedCode, &TCustomGridComponent::SetGridModifiedCode);
  p.Property("RecordCountChangedCode", &TCustomGridComponent::RecordCountChangedCode,
             &TCustomGridComponent::SetRecordCountChangedCode);
  p.Property("RelationSetupCode", &TCustomGridComponent::RelationSetupCode,
             &TCustomGridComponent::SetRelationSetupCode);
  p.Property("GridStoredCode", &TCustomGridComponent::GridStoredCode, &TCustomGridComponent::SetGridStoredCode);
  p.Property("GridActiveCode", &TCustomGridComponent::GridActiveCode, &TCustomGridComponent::SetGridActiveCode);
  p.Property("GridInactiveCode", &TCustomGridComponent::GridInactiveCode, &TCustomGridComponent::SetGridInactiveCode);
  p.Property("GridDataChangedCode", &TCustomGridComponent::GridDataChangedCode,
             &TCustomGridComponent::SetGridDataChangedCode);
  p.Property("BeforeCommitCode", &TCustomGridComponent::BeforeCommitCode, &TCustomGridComponent::SetBeforeCommitCode);
  p.Property("AfterCommitCode", &TCustomGridComponent::AfterCommitCode, &TCustomGridComponent::SetAfterCommitCode);
  p.Property("StateChangedCode", &TCustomGridComponent::StateChangedCode, &TCustomGridComponent::SetStateChangedCode);
  p.Property("BeforeFindCode", &TCustomGridComponent::BeforeFindCode, &TCustomGridComponent::SetBeforeFindCode);
  p.Property("OnFindCode", &TCustomGridComponent::OnFindCode, &TCustomGridComponent::SetOnFindCode);
  p.Property("AfterFindCode", &TCustomGridComponent::AfterFindCode, &TCustomGridComponent::SetAfterFindCode);
  p.Property("AfterFindCanceledCode", &TCustomGridComponent::AfterFindCanceledCode,
             &TCustomGridComponent::SetAfterFindCanceledCode);
  p.Property("ClearToFindCode", &TCustomGridComponent::ClearToFindCode, &TCustomGridComponent::SetClearToFindCode);
  p.Property("ClearToAddCode", &TCustomGridComponent::ClearToAddCode, &TCustomGridComponent::SetClearToAddCode);
  p.Property("BeforeDeleteRecordCode", &TCustomGridComponent::BeforeDeleteRecordCode,
             &TCustomGridComponent::SetBeforeDeleteRecordCode);
  p.Property("DuringTransactionCode", &TCustomGridComponent::DuringTransactionCode,
             &TCustomGridComponent::SetDuringTransactionCode);
  p.Property("DropQuery", &TCustomGridComponent::DropQuery, &TCustomGridComponent::SetDropQuery);
  p.Property("DropExecute", &TCustomGridComponent::DropExecute, &TCustomGridComponent::SetDropExecute);
  p.Property("DragAddData", &TCustomGridComponent::DragAddData, &TCustomGridComponent::SetDragAddData);
  p.Property("RecordCalculationCode", &TCustomGridComponent::RecordCalculationCode,
             &TCustomGridComponent::SetRecordCalculationCode);
}

// Writes the fields themselves, not the setters. Required and optional background colours are
// missing here because TGridComponent::SetDefaults sets them after calling this method. Fields
// that are not named keep the initial value of their declaration, so a new property with another
// default needs a line here.
void TCustomGridComponent::SetDefaults() {
  detailBackgroundColor_ = kColorNone;
  hiddenCellColor_ = kColorInactiveBorder;
  // A grid starts with everything permitted, so a configuration has to name just the operations it
  // takes away.
  allowAdd_ = true;
  allowFind_ = true;
  allowUpdate_ = true;
  allowDelete_ = true;
  objectTable_ = "Object";
  rowHeight_ = 16;
  singleNewRow_ = true;
}

// Enabled and Visible are bound to the accessors of the base class TQvComponent, whereas the menu
// classes bind Enabled to a field of their own. Entries with accessors carry side effects that are
// easy to miss: flags that record an explicit assignment, highlight notifications, and conversions
// of the assigned text.
QV_PUBLISH(TCustomColumnComponent) {
  p.Property("Enabled", &TQvComponent::IsEnabled, &TQvComponent::SetEnabled);
  p.Property("EditGridWorksheetMap", &TCustomColumnComponent::editGridWorksheetMap_);
  p.Property("HighlightPhrase", &TCustomColumnComponent::HighlightPhrase, &TCustomColumnComponent::SetHighlightPhrase);
  // This setter and those for match case and whole word compare first and report a real change
  // through HighlightChanged. Bound to the fields, a published write would leave the highlighting
  // as it was.
  p.Property("HighlightColor", &TCustomColumnComponent::GetHighlightColor, &TCustomColumnComponent::SetHighlightColor);
  p.Property("HighlightMatchCase", &TCustomColumnComponent::GetHighlightMatchCase,
             &TCustomColumnComponent::SetHighlightMatchCase);
  p.Property("HighlightWholeWord", &TCustomColumnComponent::GetHighlightWholeWord,
             &TCustomColumnComponent::SetHighlightWholeWord);
  p.Property("DetailBackgroundColor", &TCustomColumnComponent::GetDetailBackgroundColor,
             &TCustomColumnComponent::SetDetailBackgroundColor);
  p.Property("TabularBackgroundColor", &TCustomColumnComponent::GetTabularBackgroundColor,
             &TCustomColumnComponent::SetTabularBackgroundColor);
  // Assigning UseInSearch or ExactMatching also records that the value was given explicitly.
  // Binding the fields instead would lose the difference between a default and an assigned false.
  p.Property("UseInSearch", &TCustomColumnComponent::GetUseInSearch, &TCustomColumnComponent::SetUseInSearch);
  p.Property("ExactMatching", &TCustomColumnComponent::GetExactMatching, &TCustomColumnComponent::SetExactMatching);
  // These names go to the fields as given. AfterCreate lowers the case of the source and find
  // names and fills an empty source name from the target, so a name assigned after creation keeps
  // its case and gets no such fallback.
  p.Property("SourceTableName", &TCustomColumnComponent::sourceTableName_);
  p.Property("TargetColumnName", &TCustomColumnComponent::targetColumnName_);
  p.Property("SourceColumnName", &TCustomColumnComponent::sourceColumnName_);
  p.Property("FindColumnName", &TCustomColumnComponent::findColumnName_);
  // The getter is wrapped because GetCaption answers a reference into the component. The wrapper
  // copies the text, so a reader keeps its value when the caption changes later. Writing goes
  // through SetCaption, which raises caption_changed_ when the text differs.
  p.Property(
      "Caption", [](const TCustomColumnComponent& c) { return std::string(c.GetCaption()); },
      [](TCustomColumnComponent& c, std::string v) { c.SetCaption(v); });
  p.Property("LabelFontID", &TCustomColumnComponent::labelFontID_);
  p.Property("DataFontID", &TCustomColumnComponent::dataFontID_);
  p.Property("EditControl", &TCustomColumnComponent::editControl_);
  p.Property("Initial", &TCustomColumnComponent::initial_);
  p.Property("InitialValue", &TCustomColumnComponent::initialValue_);
  p.Property("ColumnWidth", &TCustomColumnComponent::columnWidth_);
  p.Property(
      "Format", [](const TCustomColumnComponent& c) { return std::string(c.GetFormat()); },
      [](TCustomColumnComponent& c, std::string v) { c.SetFormat(v); });
  p.Property("ValidationRule", &TCustomColumnComponent::validationRule_);
  p.Property("DefaultSearchValue", &TCustomColumnComponent::defaultSearchValue_);
  p.Property("WhenCalculated", &TCustomColumnComponent::whenCalculated_);
  p.Property("Visible", &TQvComponent::IsVisible, &TQvComponent::SetVisible);
  p.Property("PrimaryKey", &TCustomColumnComponent::primaryKey_);
  p.Property(
      "Required", [](const TCustomColumnComponent& c) { return std::string(c.GetRequired()); },
      [](TCustomColumnComponent& c, std::string v) { c.SetRequired(v); });
  p.Property("Timestamp", &TCustomColumnComponent::timestamp_);
  p.Property("ReadOnly", &TCustomColumnComponent::readOnly_);
  p.Property("Searchable", &TCustomColumnComponent::searchable_);
  p.Property("FullTextSearch", &TCustomColumnComponent::fullTextSearch_);
  p.Property("SortOrder", &TCustomColumnComponent::sortOrder_);
  p.Property("EditDataSet", &TCustomColumnComponent::editDataSet_);
  p.Property("EditDataSetFilter", &TCustomColumnComponent::editDataSetFilter_);
  p.Property("EditDisplayColumns", &TCustomColumnComponent::editDisplayColumns_);
  // Assigning this text also rebuilds searchFields_ from its parts, split at ";" and ",". The list
  // that was there before is replaced as a whole, so the order in which this property and
  // SearchFields are assigned matters.
  p.Property(
      "EditSearchColumns", [](const TCustomColumnComponent& c) { return std::string(c.GetEditSearchColumns()); },
      [](TCustomColumnComponent& c, std::string v) { c.SetEditSearchColumns(v); });
  p.Property("SearchFields", &TCustomColumnComponent::SearchFields, &TCustomColumnComponent::SetSearchFields);
  p.Property("EditLookupColumn", &TCustomColumnComponent::editLookupColumn_);
  p.Property("DetailTabOrder", &TCustomColumnComponent::detailTabOrder_);
  p.Property("ControlTop", &TCustomColumnComponent::controlTop_);
  p.Property("ControlLeft", &TCustomColumnComponent::controlLeft_);
  p.Property("ControlHeight", &TCustomColumnComponent::controlHeight_);
  p.Property("ControlWidth", &TCustomColumnComponent::controlWidth_);
  p.Property("CaptionTop", &TCustomColumnComponent::captionTop_);
  p.Property("CaptionLeft", &TCustomColumnComponent::captionLeft_);
  p.Property("CaptionSize", &TCustomColumnComponent::captionSize_);
  p.Property("CaptionVisible", &TCustomColumnComponent::captionVisible_);
  p.Property("CaptionVisibleInReport", &TCustomColumnComponent::GetCaptionVisibleInReport,
             &TCustomColumnComponent::SetCaptionVisibleInReport);
  // What is read may differ from what was written: the getter also answers true for a column that
  // is not shown. Copying the value read here into another column would therefore turn that state
  // into a stored flag.
  p.Property("HiddenInTabular", &TCustomColumnComponent::GetHiddenInTabular,
             &TCustomColumnComponent::SetHiddenInTabular);
  p.Property("HiddenInDetail", &TCustomColumnComponent::GetHiddenInDetail, &TCustomColumnComponent::SetHiddenInDetail);
  p.Property("Identity", &TCustomColumnComponent::identity_);
  p.Property("ReportFilter", &TCustomColumnComponent::reportFilter_);
  p.Property("EditMapColumns", &TCustomColumnComponent::EditMapColumns, &TCustomColumnComponent::SetEditMapColumns);
  p.Property("EditValidate", &TCustomColumnComponent::editValidate_);
  p.Property("EditGridWorksheet", &TCustomColumnComponent::editGridWorksheet_);
  p.Property("EditSortColumn", &TCustomColumnComponent::editSortColumn_);
  p.Property("EditMenuDisplayType", &TCustomColumnComponent::editMenuDisplayType_);
  p.Property("LinkColumn", &TCustomColumnComponent::linkColumn_);
  // For the two colours kColorNone is the starting value, which SetDefaults puts in place.
  p.Property("ForegroundColor", &TCustomColumnComponent::GetForegroundColor,
             &TCustomColumnComponent::SetForegroundColor);
  p.Property("BackgroundColor", &TCustomColumnComponent::GetBackgroundColor,
             &TCustomColumnComponent::SetBackgroundColor);
  // Reads back the converted form, not the assigned text: after "integer" the property answers
  // "3", after "money" it answers "6". A text of digits comes back unchanged, so a value read here
  // can be assigned again without a change.
  p.Property(
      "DataType", [](const TCustomColumnComponent& c) { return std::string(c.GetDataType()); },
      [](TCustomColumnComponent& c, std::string v) { c.SetDataType(v); });
  p.Property("DataSize", &TCustomColumnComponent::dataSize_);
  p.Property("NullValue", &TCustomColumnComponent::nullValue_);
  p.Property("NullDisplayValue", &TCustomColumnComponent::nullDisplayValue_);
  p.Property("UnixMode", &TCustomColumnComponent::unixMode_);
  p.Property("ExtraButtonInTabular", &TCustomColumnComponent::extraButtonInTabular_);
  p.Property("CharCase", &TCustomColumnComponent::charCase_);
  p.Property("MaxLength", &TCustomColumnComponent::maxLength_);
  p.Property("SQLColumnName", &TCustomColumnComponent::sQLColumnName_);
  p.Property("WebCaptionVisible", &TCustomColumnComponent::webCaptionVisible_);
  p.Property("WebVisible", &TCustomColumnComponent::webVisible_);
  p.Property("WebSummaryVisible", &TCustomColumnComponent::webSummaryVisible_);
  p.Property("WebAlwaysDisplay", &TCustomColumnComponent::webAlwaysDisplay_);
  // Reading has a lasting effect here and for SecurityField: the first read settles the answer
  // from the source column name. An assignment settles it as well and wins over the name, also
  // when it comes first.
  p.Property("AuditField", &TCustomColumnComponent::GetAuditField, &TCustomColumnComponent::SetAuditField);
  p.Property("SecurityField", &TCustomColumnComponent::GetSecurityField, &TCustomColumnComponent::SetSecurityField);
  p.Property("ForceFieldEvents", &TCustomColumnComponent::forceFieldEvents_);
  p.Property("CalculationCode", &TCustomColumnComponent::CalculationCode, &TCustomColumnComponent::SetCalculationCode);
  p.Property("EditCode", &TCustomColumnComponent::EditCode, &TCustomColumnComponent::SetEditCode);
  p.Property("ColumnDataChangedCode", &TCustomColumnComponent::ColumnDataChangedCode,
             &TCustomColumnComponent::SetColumnDataChangedCode);
  p.Property("InitializeField", &TCustomColumnComponent::InitializeField, &TCustomColumnComponent::SetInitializeField);
  p.Property("BeforeField", &TCustomColumnComponent::BeforeField, &TCustomColumnComponent::SetBeforeField);
  p.Property("AfterField", &TCustomColumnComponent::AfterField, &TCustomColumnComponent::SetAfterField);
  p.Property("WhenFieldChanges", &TCustomColumnComponent::WhenFieldChanges,
             &TCustomColumnComponent::SetWhenFieldChanges);
  p.Property("EditExtraButtonCode", &TCustomColumnComponent::EditExtraButtonCode,
             &TCustomColumnComponent::SetEditExtraButtonCode);
  p.Property("ChildNotebookClosed", &TCustomColumnComponent::ChildNotebookClosed,
             &TCustomColumnComponent::SetChildNotebookClosed);
}

// The fields are written directly on purpose of the result: a default must not look like a choice.
// Going through the setters would raise use_in_search_set_ and its companions for values nobody
// assigned, and could call the highlight callback of a column still being set up. ExactMatching
// and UseInSearch get no line here, so they keep their declared initial values.
void TCustomColumnComponent::SetDefaults() {
  highlightColor_ = 0xFFFF00;
  detailBackgroundColor_ = kColorNone;
  tabularBackgroundColor_ = kColorNone;
  initial_ = 1;
  whenCalculated_ = ' ';
  visible_ = true;
  // Required is a text, not a flag, so code that tests it compares letters and must not treat a
  // non-empty text as true.
  required_ = "N";
  searchable_ = true;
  controlTop_ = -9;
  controlLeft_ = -9;
  captionTop_ = -9;
  captionLeft_ = -9;
  captionVisible_ = true;
  editValidate_ = "V";
  foregroundColor_ = kColorNone;
  backgroundColor_ = kColorNone;
  // The phrase list exists from the start, so phrases can be added to it without creating a list
  // first. Calling SetDefaults again replaces it with a new empty list.
  highlightPhrase_ = std::make_unique<TReflectedStringList>();
}

// Caption is the component's own text in the base class, so it and Text() cannot drift apart. Two
// pairs of names share one value, and the permission options use accessors where the grid binds
// fields.
QV_PUBLISH(TCustomWorksheetComponent) {
  p.Property("HeaderGrid", &TCustomWorksheetComponent::GetHeaderGrid, &TCustomWorksheetComponent::SetHeaderGrid);
  // A second name for the value of HeaderGrid. Both entries run the same setter, so when both are
  // assigned the later one wins, and a change to the accessors has to be made in both entries.
  p.Property("HeaderGridKey", &TCustomWorksheetComponent::GetHeaderGrid, &TCustomWorksheetComponent::SetHeaderGrid);
  p.Property("HeaderDataSetFilter", &TCustomWorksheetComponent::headerDataSetFilter_);
  p.Property("Caption", &TQvComponent::Text, &TQvComponent::SetText);
  p.Property("SortOrder", &TCustomWorksheetComponent::sortOrder_);
  p.Property("WorksheetIconName", &TCustomWorksheetComponent::worksheetIconName_);
  p.Property("FooterSections", &TCustomWorksheetComponent::footerSections_);
  p.Property("HeaderGridStyle", &TCustomWorksheetComponent::headerGridStyle_);
  // The permission options go through accessors because TWorksheetComponent defines setters with
  // these names that also let its section set work out the header permissions again. A direct
  // binding to the fields would skip that step.
  p.Property("AllowAdd", &TCustomWorksheetComponent::GetAllowAdd, &TCustomWorksheetComponent::SetAllowAdd);
  p.Property("AllowFind", &TCustomWorksheetComponent::GetAllowFind, &TCustomWorksheetComponent::SetAllowFind);
  p.Property("AllowUpdate", &TCustomWorksheetComponent::GetAllowUpdate, &TCustomWorksheetComponent::SetAllowUpdate);
  p.Property("AllowDelete", &TCustomWorksheetComponent::GetAllowDelete, &TCustomWorksheetComponent::SetAllowDelete);
  p.Property("CommitImmediately", &TCustomWorksheetComponent::GetCommitImmediately,
             &TCustomWorksheetComponent::SetCommitImmediately);
  // Another name for CommitImmediately, with the same getter and setter; there is no separate
  // setting for the tabs.
  p.Property("CommitTabsImmediately", &TCustomWorksheetComponent::GetCommitImmediately,
             &TCustomWorksheetComponent::SetCommitImmediately);
  p.Property("HeaderDataSet", &TCustomWorksheetComponent::headerDataSet_);
  p.Property("ObjectKind", &TCustomWorksheetComponent::objectKind_);
  p.Property("StartingMode", &TCustomWorksheetComponent::startingMode_);
  p.Property("OnToolBar", &TCustomWorksheetComponent::onToolBar_);
  p.Property("WebOnToolbar", &TCustomWorksheetComponent::webOnToolbar_);
  p.Property("TopSectionHeight", &TCustomWorksheetComponent::topSectionHeight_);
  p.Property("Visible", &TQvComponent::IsVisible, &TQvComponent::SetVisible);
  p.Property("LargeToolbarImageName", &TCustomWorksheetComponent::largeToolbarImageName_);
  p.Property("SmallToolbarImageName", &TCustomWorksheetComponent::smallToolbarImageName_);
  p.Property("HeaderUpdate", &TCustomWorksheetComponent::headerUpdate_);
  p.Property("UseHeaderPermissions", &TCustomWorksheetComponent::GetUseHeaderPermissions,
             &TCustomWorksheetComponent::SetUseHeaderPermissions);
  p.Property("IgnoreHeaderGridPermissions", &TCustomWorksheetComponent::GetIgnoreHeaderGridPermissions,
             &TCustomWorksheetComponent::SetIgnoreHeaderGridPermissions);
  p.Property("AutoMoreOnAdd", &TCustomWorksheetComponent::autoMoreOnAdd_);
  p.Property("WebVisible", &TCustomWorksheetComponent::webVisible_);
  p.Property("DefaultWidth", &TCustomWorksheetComponent::defaultWidth_);
  p.Property("DefaultHeight", &TCustomWorksheetComponent::defaultHeight_);
  p.Property("MultiRowTabs", &TCustomWorksheetComponent::multiRowTabs_);
  p.Property("RefocusOnActiveControl", &TCustomWorksheetComponent::refocusOnActiveControl_);
  p.Property("RecentlyUsed", &TCustomWorksheetComponent::recentlyUsed_);
  p.Property("NewGroup", &TCustomWorksheetComponent::newGroup_);
  p.Property("Database", &TCustomWorksheetComponent::database_);
  p.Property("AddDisplayMode", &TCustomWorksheetComponent::addDisplayMode_);
  p.Property("WoxEnable", &TCustomWorksheetComponent::woxEnable_);
  p.Property("WoxActionFolders", &TCustomWorksheetComponent::woxActionFolders_);
  p.Property("WoxDataFolders", &TCustomWorksheetComponent::woxDataFolders_);
  p.Property("WoxFilters", &TCustomWorksheetComponent::woxFilters_);
  p.Property("BeforeNotebookCode", &TCustomWorksheetComponent::BeforeNotebookCode,
             &TCustomWorksheetComponent::SetBeforeNotebookCode);
  p.Property("AfterNotebookCode", &TCustomWorksheetComponent::AfterNotebookCode,
             &TCustomWorksheetComponent::SetAfterNotebookCode);
  p.Property("BeforeWizardCode", &TCustomWorksheetComponent::BeforeWizardCode,
             &TCustomWorksheetComponent::SetBeforeWizardCode);
  p.Property("AfterWizardCode", &TCustomWorksheetComponent::AfterWizardCode,
             &TCustomWorksheetComponent::SetAfterWizardCode);
  p.Property("OnLaunchNotebook", &TCustomWorksheetComponent::OnLaunchNotebook,
             &TCustomWorksheetComponent::SetOnLaunchNotebook);
  p.Property("ConfigureExplorerCode", &TCustomWorksheetComponent::ConfigureExplorerCode,
             &TCustomWorksheetComponent::SetConfigureExplorerCode);
  p.Property("BeforeImportCode", &TCustomWorksheetComponent::BeforeImportCode,
             &TCustomWorksheetComponent::SetBeforeImportCode);
  p.Property("AfterImportCode", &TCustomWorksheetComponent::AfterImportCode,
             &TCustomWorksheetComponent::SetAfterImportCode);
  p.Property("ImportOnRecordCode", &TCustomWorksheetComponent::ImportOnRecordCode,
             &TCustomWorksheetComponent::SetImportOnRecordCode);
  p.Property("ImportOnFileCode", &TCustomWorksheetComponent::ImportOnFileCode,
             &TCustomWorksheetComponent::SetImportOnFileCode);
  p.Property("OutlookAddCode", &TCustomWorksheetComponent::OutlookAddCode,
             &TCustomWorksheetComponent::SetOutlookAddCode);
  p.Property("WoxPopulate", &TCustomWorksheetComponent::WoxPopulate, &TCustomWorksheetComponent::SetWoxPopulate);
}

// Stores directly, without the permission setters, so setting the defaults does not ask a section
// set to update. All four permissions start as granted, and StartingMode is the text "FIND".
// Options without a line here, CommitImmediately for example, keep their declared initial values.
void TCustomWorksheetComponent::SetDefaults() {
  footerSections_ = 1;
  allowAdd_ = true;
  allowFind_ = true;
  allowUpdate_ = true;
  allowDelete_ = true;
  startingMode_ = "FIND";
  onToolBar_ = true;
  visible_ = true;
  headerUpdate_ = true;
  defaultWidth_ = 640;
  defaultHeight_ = 480;
  refocusOnActiveControl_ = true;
}

// Caption, Hint and Visible live in the base class and are shared with code that handles plain
// components. FooterFindSQL is the entry to be careful with, since reading it can do work.
QV_PUBLISH(TCustomTabComponent) {
  p.Property("ObjectTable", &TCustomTabComponent::objectTable_);
  p.Property("Worksheet2", &TCustomTabComponent::worksheet2_);
  p.Property("Worksheet2Map", &TCustomTabComponent::worksheet2Map_);
  p.Property("RelationWorksheet", &TCustomTabComponent::relationWorksheet_);
  p.Property("RelationWorksheetMap", &TCustomTabComponent::relationWorksheetMap_);
  p.Property("ObjectKind", &TCustomTabComponent::objectKind_);
  p.Property("ObjectKindString", &TCustomTabComponent::objectKindString_);
  p.Property("ParentObjectKind", &TCustomTabComponent::parentObjectKind_);
  p.Property("SortOrder", &TCustomTabComponent::sortOrder_);
  p.Property("Caption", &TQvComponent::Text, &TQvComponent::SetText);
  p.Property("FooterGrid", &TCustomTabComponent::footerGrid_);
  p.Property("FooterDataSet", &TCustomTabComponent::footerDataSet_);
  // Reading this property can run a script. While the stored text begins with "!",
  // GetFooterFindSQL executes the named script and keeps its result, and it raises when no script
  // environment is available. Code that lists all properties of a tab has to expect both.
  p.Property(
      "FooterFindSQL", [](const TCustomTabComponent& c) { return std::string(c.GetFooterFindSQL()); },
      [](TCustomTabComponent& c, std::string v) { c.SetFooterFindSQL(v); });
  p.Property("ExplorerImageName", &TCustomTabComponent::explorerImageName_);
  p.Property("Hint", &TQvComponent::HintText, &TQvComponent::SetHint);
  p.Property("Visible", &TQvComponent::IsVisible, &TQvComponent::SetVisible);
  p.Property("WebVisible", &TCustomTabComponent::webVisible_);
  p.Property("FooterDataSetFilter", &TCustomTabComponent::footerDataSetFilter_);
  p.Property("NameColumn", &TCustomTabComponent::nameColumn_);
  p.Property("Database", &TCustomTabComponent::database_);
  p.Property("TabColor", &TCustomTabComponent::tabColor_);
  p.Property("FooterFindCode", &TCustomTabComponent::FooterFindCode, &TCustomTabComponent::SetFooterFindCode);
  p.Property("LeaveTabCode", &TCustomTabComponent::LeaveTabCode, &TCustomTabComponent::SetLeaveTabCode);
  p.Property("EnterTabCode", &TCustomTabComponent::EnterTabCode, &TCustomTabComponent::SetEnterTabCode);
  p.Property("OnLaunchNotebook", &TCustomTabComponent::OnLaunchNotebook, &TCustomTabComponent::SetOnLaunchNotebook);
  p.Property("OnLaunchRelationNotebook", &TCustomTabComponent::OnLaunchRelationNotebook,
             &TCustomTabComponent::SetOnLaunchRelationNotebook);
  p.Property("WoxPopulate", &TCustomTabComponent::WoxPopulate, &TCustomTabComponent::SetWoxPopulate);
}

// Leaves objectTable_ alone; the run-time class TTabComponent adds that default after calling this
// method.
void TCustomTabComponent::SetDefaults() {
  visible_ = true;
  tabColor_ = kColorButtonFace;
}

// Toolbars and icons publish no property in their own blocks, and their SetDefaults methods are
// empty, so they start with the values their members are declared with.
QV_PUBLISH(TCustomToolbarComponent) {}

void TCustomToolbarComponent::SetDefaults() {}

QV_PUBLISH(TCustomIconComponent) {}

void TCustomIconComponent::SetDefaults() {}

QV_PUBLISH(TCustomMenuComponent) {
  p.Property("Caption", &TQvComponent::Text, &TQvComponent::SetText);
  p.Property("SortOrder", &TCustomMenuComponent::sortOrder_);
  // Bound to a field of the menu, not to IsEnabled and SetEnabled of the base class as a column's
  // Enabled is. An assignment stores the menu's own flag and does nothing else.
  p.Property("Enabled", &TCustomMenuComponent::own_enabled_);
  p.Property("Visible", &TQvComponent::IsVisible, &TQvComponent::SetVisible);
  p.Property("WebVisible", &TCustomMenuComponent::webVisible_);
  p.Property("RecentlyUsed", &TCustomMenuComponent::recentlyUsed_);
  p.Property("NewGroup", &TCustomMenuComponent::newGroup_);
  p.Property("OnToolbar", &TCustomMenuComponent::onToolbar_);
  p.Property("WebOnToolbar", &TCustomMenuComponent::webOnToolbar_);
  p.Property("SmallToolbarImageName", &TCustomMenuComponent::smallToolbarImageName_);
  p.Property("LargeToolbarImageName", &TCustomMenuComponent::largeToolbarImageName_);
}

// A menu starts enabled, visible and with RecentlyUsed on. The web options have no line here, so
// they keep their declared initial values and must be switched on where those are false.
void TCustomMenuComponent::SetDefaults() {
  own_enabled_ = true;
  visible_ = true;
  recentlyUsed_ = true;
}

// Built like the menu's table, with Enabled again the item's own field. The toolbar entry is
// spelled OnToolBar here but OnToolbar for a menu; the published names have to be kept as they
// are, because callers address a property by its name.
QV_PUBLISH(TCustomMenuItemComponent) {
  p.Property("Caption", &TQvComponent::Text, &TQvComponent::SetText);
  p.Property("SortOrder", &TCustomMenuItemComponent::sortOrder_);
  p.Property("Enabled", &TCustomMenuItemComponent::own_enabled_);
  p.Property("Visible", &TQvComponent::IsVisible, &TQvComponent::SetVisible);
  p.Property("MessageNumber", &TCustomMenuItemComponent::messageNumber_);
  p.Property("OnToolBar", &TCustomMenuItemComponent::onToolBar_);
  p.Property("Checked", &TCustomMenuItemComponent::checked_);
  p.Property("FileKey", &TCustomMenuItemComponent::fileKey_);
  p.Property("UserQueryKey", &TCustomMenuItemComponent::userQueryKey_);
  p.Property("LargeToolbarImageName", &TCustomMenuItemComponent::largeToolbarImageName_);
  p.Property("SmallToolbarImageName", &TCustomMenuItemComponent::smallToolbarImageName_);
  p.Property("RecentlyUsed", &TCustomMenuItemComponent::recentlyUsed_);
  p.Property("NewGroup", &TCustomMenuItemComponent::newGroup_);
  p.Property("WebOnToolbar", &TCustomMenuItemComponent::webOnToolbar_);
  p.Property("WebVisible", &TCustomMenuItemComponent::webVisible_);
  // The item's script uses an accessor pair like the other event entries, while FileKey and
  // UserQueryKey beside it are plain values.
  p.Property("Code", &TCustomMenuItemComponent::Code, &TCustomMenuItemComponent::SetCode);
}

void TCustomMenuItemComponent::SetDefaults() {
  own_enabled_ = true;
  visible_ = true;
  recentlyUsed_ = true;
}

// Mixes plain settings with options whose getter does not simply answer what was assigned.
// CaseInsensitive, FindOnlyStartingCaps and the two popup hints depend on the override switches
// that TSystemComponent publishes, and CenturyCutoff rewrites the value it is given.
QV_PUBLISH(TCustomSystemComponent) {
  p.Property("FiscalYearStart", &TCustomSystemComponent::fiscalYearStart_);
  p.Property("FirmName", &TCustomSystemComponent::firmName_);
  p.Property("Database", &TCustomSystemComponent::database_);
  p.Property("MaxRecords", &TCustomSystemComponent::GetMaxRecords, &TCustomSystemComponent::SetMaxRecords);
  p.Property("MaxRecordsLimit", &TCustomSystemComponent::maxRecordsLimit_);
  p.Property("WebMaxRecords", &TCustomSystemComponent::webMaxRecords_);
  p.Property("WebMaxRecordsLimit", &TCustomSystemComponent::webMaxRecordsLimit_);
  p.Property("KeyCount", &TCustomSystemComponent::GetKeyCount, &TCustomSystemComponent::SetKeyCount);
  p.Property("DataSource", &TCustomSystemComponent::dataSource_);
  p.Property("DatabaseUserName", &TCustomSystemComponent::GetDatabaseUserName,
             &TCustomSystemComponent::SetDatabaseUserName);
  p.Property("DefaultAreaCode", &TCustomSystemComponent::defaultAreaCode_);
  p.Property("ReportWriter", &TCustomSystemComponent::GetReportWriter, &TCustomSystemComponent::SetReportWriter);
  p.Property("WordProcessor", &TCustomSystemComponent::GetWordProcessor, &TCustomSystemComponent::SetWordProcessor);
  p.Property("AutoUpdate", &TCustomSystemComponent::GetAutoUpdate, &TCustomSystemComponent::SetAutoUpdate);
  // While OverrideSystem is off, reading answers the configured copy, so an assignment followed by
  // a read can show the old value. The assigned value is kept and appears once the override is on.
  // A direct binding to the field would hide that distinction.
  p.Property("CaseInsensitive", &TCustomSystemComponent::GetCaseInsensitive,
             &TCustomSystemComponent::SetCaseInsensitive);
  p.Property("FindOnlyStartingCaps", &TCustomSystemComponent::GetFindOnlyStartingCaps,
             &TCustomSystemComponent::SetFindOnlyStartingCaps);
  p.Property("ConfigurationVersion", &TCustomSystemComponent::configurationVersion_);
  p.Property("FindModeFontID", &TCustomSystemComponent::findModeFontID_);
  p.Property("NotebookCaptionFontID", &TCustomSystemComponent::notebookCaptionFontID_);
  p.Property("FindModeColor", &TCustomSystemComponent::findModeColor_);
  p.Property("TempTableSpace", &TCustomSystemComponent::tempTableSpace_);
  p.Property("TipsTableName", &TCustomSystemComponent::tipsTableName_);
  p.Property("AdminGroupKey", &TCustomSystemComponent::adminGroupKey_);
  p.Property("MaxFailedAttempts", &TCustomSystemComponent::maxFailedAttempts_);
  p.Property("MinDaysBeforeChange", &TCustomSystemComponent::minDaysBeforeChange_);
  p.Property("MaxDaysPasswordValid", &TCustomSystemComponent::maxDaysPasswordValid_);
  p.Property("MaxDaysInactive", &TCustomSystemComponent::maxDaysInactive_);
  // The popup pair follows OverridePopups, not OverrideSystem, so users' hint settings can be
  // overridden without touching the search options.
  p.Property("ShowPopupHints", &TCustomSystemComponent::GetShowPopupHints, &TCustomSystemComponent::SetShowPopupHints);
  p.Property("DisablePopupHints", &TCustomSystemComponent::GetDisablePopupHints,
             &TCustomSystemComponent::SetDisablePopupHints);
  p.Property("IdleTimeoutShutdown", &TCustomSystemComponent::GetIdleTimeoutShutdown,
             &TCustomSystemComponent::SetIdleTimeoutShutdown);
  p.Property("IdleTimeoutLogin", &TCustomSystemComponent::GetIdleTimeoutLogin,
             &TCustomSystemComponent::SetIdleTimeoutLogin);
  // The chained DateTime() marks this entry and the next as date-times, so that they are not
  // presented as the plain values their fields hold. A further time-valued property needs the same
  // call.
  p.Property("ShutdownStartTime", &TCustomSystemComponent::shutdownStartTime_).DateTime();
  p.Property("ShutdownEndTime", &TCustomSystemComponent::shutdownEndTime_).DateTime();
  p.Property("PollInterval", &TCustomSystemComponent::GetPollInterval, &TCustomSystemComponent::SetPollInterval);
  p.Property("GroupRelationTypeKey", &TCustomSystemComponent::groupRelationTypeKey_);
  p.Property("RelationTable", &TCustomSystemComponent::relationTable_);
  p.Property("CommitBetweenTabs", &TCustomSystemComponent::commitBetweenTabs_);
  // Must stay bound to the setter, which stores 2000 plus the last two digits and also moves the
  // two-digit-year window of the format settings. Assigning 1930 reads back as 2030.
  p.Property("CenturyCutoff", &TCustomSystemComponent::GetCenturyCutoff, &TCustomSystemComponent::SetCenturyCutoff);
  p.Property("DateFormatOverride", &TCustomSystemComponent::dateFormatOverride_);
  p.Property("DefaultLanguage", &TCustomSystemComponent::defaultLanguage_);
  p.Property("DefaultPlatform", &TCustomSystemComponent::defaultPlatform_);
  p.Property("LoginSQL", &TCustomSystemComponent::loginSQL_);
  p.Property("GroupSQL", &TCustomSystemComponent::groupSQL_);
  p.Property("RelatedGroupSQL", &TCustomSystemComponent::relatedGroupSQL_);
  p.Property("LocalConfigMode", &TCustomSystemComponent::localConfigMode_);
  p.Property("SourceSafePath", &TCustomSystemComponent::sourceSafePath_);
  p.Property("SourceSafeProject", &TCustomSystemComponent::sourceSafeProject_);
  // The wrapper copies the connection text, as for a column's caption, so the reader does not
  // depend on the component's own string.
  p.Property(
      "Connect", [](const TCustomSystemComponent& c) { return std::string(c.GetConnect()); },
      [](TCustomSystemComponent& c, std::string v) { c.SetConnect(v); });
  p.Property("TransactionLessSQLExec", &TCustomSystemComponent::transactionLessSQLExec_);
  p.Property("BeginTransactionThrowsException", &TCustomSystemComponent::beginTransactionThrowsException_);
  p.Property("CrystalDateFormat", &TCustomSystemComponent::crystalDateFormat_);
  p.Property("AuthenticationScriptName", &TCustomSystemComponent::authenticationScriptName_);
  p.Property("PasswordMinimumLength", &TCustomSystemComponent::passwordMinimumLength_);
  p.Property("PasswordMinimumLowerChars", &TCustomSystemComponent::passwordMinimumLowerChars_);
  p.Property("PasswordMinimumUpperChars", &TCustomSystemComponent::passwordMinimumUpperChars_);
  p.Property("PasswordMinimumSpecialChars", &TCustomSystemComponent::passwordMinimumSpecialChars_);
  p.Property("PasswordCheckShift", &TCustomSystemComponent::passwordCheckShift_);
  p.Property("PasswordMinimumDifference", &TCustomSystemComponent::passwordMinimumDifference_);
  p.Property("WebGroupKey", &TCustomSystemComponent::webGroupKey_);
  p.Property("StartupCode", &TCustomSystemComponent::StartupCode, &TCustomSystemComponent::SetStartupCode);
  p.Property("WebStartupCode", &TCustomSystemComponent::WebStartupCode, &TCustomSystemComponent::SetWebStartupCode);
  p.Property("ExitCode", &TCustomSystemComponent::ExitCode, &TCustomSystemComponent::SetExitCode);
  p.Property("OnKeyPressCode", &TCustomSystemComponent::OnKeyPressCode, &TCustomSystemComponent::SetOnKeyPressCode);
  p.Property("OnExceptionCode", &TCustomSystemComponent::OnExceptionCode, &TCustomSystemComponent::SetOnExceptionCode);
  p.Property("DropQuery", &TCustomSystemComponent::DropQuery, &TCustomSystemComponent::SetDropQuery);
  p.Property("DropExecute", &TCustomSystemComponent::DropExecute, &TCustomSystemComponent::SetDropExecute);
  p.Property("ResolveLoginName", &TCustomSystemComponent::ResolveLoginName,
             &TCustomSystemComponent::SetResolveLoginName);
  p.Property("WoxUpload", &TCustomSystemComponent::WoxUpload, &TCustomSystemComponent::SetWoxUpload);
}

// Sets both web limits but not MaxRecordsLimit, and among the password rules it leaves out the
// minimum of upper-case characters; such fields keep their declared initial values. The configured
// copies of the overridable options are not filled here either: that is the work of
// SnapshotOptions.
void TCustomSystemComponent::SetDefaults() {
  fiscalYearStart_ = "1/1";
  maxRecords_ = 500;
  webMaxRecords_ = 50;
  webMaxRecordsLimit_ = 1000;
  keyCount_ = 10;
  findModeFontID_ = "Find Mode Font";
  // Stored colours are plain numbers, so a colour default is written as a number of the same form
  // and not as a name.
  findModeColor_ = 0x800080;
  tipsTableName_ = "tips";
  minDaysBeforeChange_ = 4;
  maxDaysPasswordValid_ = 60;
  maxDaysInactive_ = 30;
  relationTable_ = "Relation";
  defaultLanguage_ = "OvraScript";
  defaultPlatform_ = "ActiveScript";
  crystalDateFormat_ = "mm/dd/yyyy hh:nn am/pm";
  passwordMinimumLength_ = 6;
  passwordMinimumLowerChars_ = 2;
  passwordMinimumSpecialChars_ = 1;
  passwordCheckShift_ = true;
  passwordMinimumDifference_ = 3;
  // The one default given through a setter. It stores 2020 and also adjusts the format settings,
  // so two-digit years 00 to 20 are read as 20xx from then on. Creating another system component
  // would apply this again and undo a cutoff assigned earlier.
  SetCenturyCutoff(2020);
}

// Plain values throughout: an assignment stores the name or the number and causes nothing else, so
// the order of assignments does not matter.
QV_PUBLISH(TCustomTableUpdateOrderComponent) {
  p.Property("SourceTableName", &TCustomTableUpdateOrderComponent::sourceTableName_);
  p.Property("SortOrder", &TCustomTableUpdateOrderComponent::sortOrder_);
  p.Property("Database", &TCustomTableUpdateOrderComponent::database_);
  p.Property("TargetTableName", &TCustomTableUpdateOrderComponent::targetTableName_);
}

void TCustomTableUpdateOrderComponent::SetDefaults() {}

// Caption and Visible belong to the base class; the remaining entries are fields of the manager,
// written without side effects.
QV_PUBLISH(TCustomManagerComponent) {
  p.Property("Caption", &TQvComponent::Text, &TQvComponent::SetText);
  p.Property("Visible", &TQvComponent::IsVisible, &TQvComponent::SetVisible);
  p.Property("WebVisible", &TCustomManagerComponent::webVisible_);
  p.Property("SortOrder", &TCustomManagerComponent::sortOrder_);
  p.Property("NewGroup", &TCustomManagerComponent::newGroup_);
  p.Property("RecentlyUsed", &TCustomManagerComponent::recentlyUsed_);
}

void TCustomManagerComponent::SetDefaults() {
  visible_ = true;
  recentlyUsed_ = true;
}

QV_PUBLISH(TCustomApplicationComponent) { p.Property("Caption", &TQvComponent::Text, &TQvComponent::SetText); }

void TCustomApplicationComponent::SetDefaults() {}

// Plain settings plus three event scripts. Visible uses the base class accessors, but SetDefaults
// below gives it no value, unlike the menus, worksheets and managers, which switch it on.
QV_PUBLISH(TCustomReportScriptComponent) {
  p.Property("Caption", &TQvComponent::Text, &TQvComponent::SetText);
  p.Property("Visible", &TQvComponent::IsVisible, &TQvComponent::SetVisible);
  p.Property("Title", &TCustomReportScriptComponent::title_);
  p.Property("ReportType", &TCustomReportScriptComponent::reportType_);
  p.Property("StoredProcedureParams", &TCustomReportScriptComponent::storedProcedureParams_);
  p.Property("ReportFile", &TCustomReportScriptComponent::reportFile_);
  p.Property("Datasource", &TCustomReportScriptComponent::datasource_);
  p.Property("RecentlyUsed", &TCustomReportScriptComponent::recentlyUsed_);
  p.Property("NewGroup", &TCustomReportScriptComponent::newGroup_);
  p.Property("SortOrder", &TCustomReportScriptComponent::sortOrder_);
  p.Property("WebVisible", &TCustomReportScriptComponent::webVisible_);
  p.Property("BeforeReportCode", &TCustomReportScriptComponent::BeforeReportCode,
             &TCustomReportScriptComponent::SetBeforeReportCode);
  p.Property("AfterReportCode", &TCustomReportScriptComponent::AfterReportCode,
             &TCustomReportScriptComponent::SetAfterReportCode);
  p.Property("OnPreviewCode", &TCustomReportScriptComponent::OnPreviewCode,
             &TCustomReportScriptComponent::SetOnPreviewCode);
}

// Sets RecentlyUsed and nothing more. Visibility therefore starts from the base class, and a
// change of the base default would reach report scripts but not the classes that set visible_
// themselves.
void TCustomReportScriptComponent::SetDefaults() { recentlyUsed_ = true; }

// Four of the text entries, SQL, StoredProc, OwnersSql and GroupsSql, accept "!" and a script name
// in place of the text. The remaining entries are fields or simple accessor pairs.
QV_PUBLISH(TCustomDataSetComponent) {
  // Reading can execute a script: a text such as "!OrderSql" is replaced by the script's result at
  // the first read, and from then on the property answers that result. The original "!" text is
  // gone from the component, so it has to be assigned again if the script is to run once more.
  p.Property(
      "SQL", [](const TCustomDataSetComponent& c) { return std::string(c.GetSQL()); },
      [](TCustomDataSetComponent& c, std::string v) { c.SetSQL(v); });
  p.Property("MaxRecords", &TCustomDataSetComponent::GetMaxRecords, &TCustomDataSetComponent::SetMaxRecords);
  p.Property("MaxRecordsLimit", &TCustomDataSetComponent::maxRecordsLimit_);
  p.Property("WebMaxRecords", &TCustomDataSetComponent::webMaxRecords_);
  p.Property("WebMaxRecordsLimit", &TCustomDataSetComponent::webMaxRecordsLimit_);
  p.Property("DisableSQLRecordLimit", &TCustomDataSetComponent::disableSQLRecordLimit_);
  p.Property(
      "StoredProc", [](const TCustomDataSetComponent& c) { return std::string(c.GetStoredProc()); },
      [](TCustomDataSetComponent& c, std::string v) { c.SetStoredProc(v); });
  p.Property(
      "Database", [](const TCustomDataSetComponent& c) { return std::string(c.GetDatabase()); },
      [](TCustomDataSetComponent& c, std::string v) { c.SetDatabase(v); });
  p.Property("SortColumns", &TCustomDataSetComponent::SortColumns, &TCustomDataSetComponent::SetSortColumns);
  p.Property("CreateAtStartup", &TCustomDataSetComponent::createAtStartup_);
  // Resolved like SQL, but each of the texts on its own: reading OwnersSql runs its script and
  // leaves a "!" text in GroupsSql waiting until that property is read.
  p.Property(
      "OwnersSql", [](const TCustomDataSetComponent& c) { return std::string(c.GetOwnersSql()); },
      [](TCustomDataSetComponent& c, std::string v) { c.SetOwnersSql(v); });
  p.Property(
      "GroupsSql", [](const TCustomDataSetComponent& c) { return std::string(c.GetGroupsSql()); },
      [](TCustomDataSetComponent& c, std::string v) { c.SetGroupsSql(v); });
  p.Property("OwnerKeyColumn", &TCustomDataSetComponent::ownerKeyColumn_);
  p.Property("GroupKeyColumn", &TCustomDataSetComponent::groupKeyColumn_);
  p.Property("PermissionsColumn", &TCustomDataSetComponent::permissionsColumn_);
  p.Property("FalseClause", &TCustomDataSetComponent::falseClause_);
  p.Property("IncludePseudosInSort", &TCustomDataSetComponent::includePseudosInSort_);
  p.Property("RetrieveAllData", &TCustomDataSetComponent::GetRetrieveAllData,
             &TCustomDataSetComponent::SetRetrieveAllData);
  p.Property("CountRejectedRecords", &TCustomDataSetComponent::countRejectedRecords_);
  p.Property("SelectCode", &TCustomDataSetComponent::SelectCode, &TCustomDataSetComponent::SetSelectCode);
  p.Property("ColumnInfoCode", &TCustomDataSetComponent::ColumnInfoCode, &TCustomDataSetComponent::SetColumnInfoCode);
  p.Property("CommitCode", &TCustomDataSetComponent::CommitCode, &TCustomDataSetComponent::SetCommitCode);
  p.Property("OnFindCode", &TCustomDataSetComponent::OnFindCode, &TCustomDataSetComponent::SetOnFindCode);
}

// The three column names are also among the names by which
// TCustomColumnComponent::GetSecurityField recognises a security column. They have to be changed
// together, or a column used for permissions here is no longer reported as a security field there.
void TCustomDataSetComponent::SetDefaults() {
  ownerKeyColumn_ = "owner_key";
  groupKeyColumn_ = "group_key";
  permissionsColumn_ = "permissions";
  // A condition that no row meets, in plain SQL. It is a setting, so a database that needs another
  // spelling can be given one through FalseClause.
  falseClause_ = "1=0";
  retrieveAllData_ = true;
  countRejectedRecords_ = true;
}

// Enabled is the form's own field, as in the menu classes, while Visible and Caption come from the
// base class. Height and width have defaults below but no entry here, so they cannot be assigned
// by these names.
QV_PUBLISH(TCustomReportFormComponent) {
  p.Property("Visible", &TQvComponent::IsVisible, &TQvComponent::SetVisible);
  p.Property("WebVisible", &TCustomReportFormComponent::webVisible_);
  p.Property("Caption", &TQvComponent::Text, &TQvComponent::SetText);
  p.Property("ObjectKind", &TCustomReportFormComponent::objectKind_);
  p.Property("Enabled", &TCustomReportFormComponent::own_enabled_);
  p.Property("SortOrder", &TCustomReportFormComponent::sortOrder_);
  p.Property("RecentlyUsed", &TCustomReportFormComponent::recentlyUsed_);
  p.Property("NewGroup", &TCustomReportFormComponent::newGroup_);
  p.Property("BeforeReportCode", &TCustomReportFormComponent::BeforeReportCode,
             &TCustomReportFormComponent::SetBeforeReportCode);
  p.Property("AfterReportCode", &TCustomReportFormComponent::AfterReportCode,
             &TCustomReportFormComponent::SetAfterReportCode);
  p.Property("ReportFormatChangedCode", &TCustomReportFormComponent::ReportFormatChangedCode,
             &TCustomReportFormComponent::SetReportFormatChangedCode);
  p.Property("OnPreviewCode", &TCustomReportFormComponent::OnPreviewCode,
             &TCustomReportFormComponent::SetOnPreviewCode);
}

// Height and width are starting values for a form that brings no size of its own; visibility is
// not set here.
void TCustomReportFormComponent::SetDefaults() {
  recentlyUsed_ = true;
  height_ = 300;
  width_ = 500;
}

// Four texts stored as given. Path and the names are not checked or joined when assigned, so a
// wrong path is noticed by whoever uses it.
QV_PUBLISH(TCustomFileComponent) {
  p.Property("Path", &TCustomFileComponent::path_);
  p.Property("RemoteName", &TCustomFileComponent::remoteName_);
  p.Property("FileName", &TCustomFileComponent::fileName_);
  p.Property("FileType", &TCustomFileComponent::fileType_);
}

void TCustomFileComponent::SetDefaults() {}

// Shares most of its names with the worksheet table, but each entry is bound to this class's own
// field, so a change to a worksheet option does not carry over.
QV_PUBLISH(TCustomDataEntryComponent) {
  p.Property("Caption", &TQvComponent::Text, &TQvComponent::SetText);
  p.Property("SortOrder", &TCustomDataEntryComponent::sortOrder_);
  p.Property("WorksheetIconName", &TCustomDataEntryComponent::worksheetIconName_);
  p.Property("OnToolBar", &TCustomDataEntryComponent::onToolBar_);
  p.Property("Visible", &TQvComponent::IsVisible, &TQvComponent::SetVisible);
  p.Property("LargeToolbarImageName", &TCustomDataEntryComponent::largeToolbarImageName_);
  p.Property("SmallToolbarImageName", &TCustomDataEntryComponent::smallToolbarImageName_);
  p.Property("ObjectKind", &TCustomDataEntryComponent::objectKind_);
  p.Property("NewGroup", &TCustomDataEntryComponent::newGroup_);
  p.Property("RecentlyUsed", &TCustomDataEntryComponent::recentlyUsed_);
  p.Property("WebVisible", &TCustomDataEntryComponent::webVisible_);
  p.Property("WebOnToolbar", &TCustomDataEntryComponent::webOnToolbar_);
}

// Shown on the toolbar but not visible by default. The explicit false differs from menus,
// worksheets and managers, so a data entry component has to be made visible by assignment.
void TCustomDataEntryComponent::SetDefaults() {
  onToolBar_ = true;
  visible_ = false;
}

QV_PUBLISH(TCustomUserQueryComponent) {
  p.Property("Query", &TCustomUserQueryComponent::Query, &TCustomUserQueryComponent::SetQuery);
  // The caption is kept in a field of its own and not in the component's text, so Text() does not
  // follow an assignment made here. The search information class below does the same.
  p.Property("Caption", &TCustomUserQueryComponent::own_caption_);
  p.Property("Visible", &TQvComponent::IsVisible, &TQvComponent::SetVisible);
  p.Property("SortOrder", &TCustomUserQueryComponent::sortOrder_);
  p.Property("WebVisible", &TCustomUserQueryComponent::webVisible_);
  p.Property("ColumnName", &TCustomUserQueryComponent::columnName_);
  p.Property("IsTypein", &TCustomUserQueryComponent::isTypein_);
  p.Property("IsUserQuery", &TCustomUserQueryComponent::isUserQuery_);
  p.Property("Description", &TCustomUserQueryComponent::description_);
  p.Property("Initial", &TCustomUserQueryComponent::initial_);
  p.Property("Mode", &TCustomUserQueryComponent::mode_);
  p.Property("Grids", &TCustomUserQueryComponent::grids_);
  p.Property("SearchType", &TCustomUserQueryComponent::searchType_);
}

// Starts with web visibility on, as the search information class does; ordinary visibility is left
// to the base class.
void TCustomUserQueryComponent::SetDefaults() { webVisible_ = true; }

// These values drive the methods of the search information. ColumnName may be "table.column",
// divided at the first dot. AdditionalQuery is the saved query into which BuildSearchQuery puts
// the search text, and SearchType matters there when it is CONTAINS, in any letter case.
QV_PUBLISH(TCustomSearchInfoComponent) {
  p.Property("AdditionalQuery", &TCustomSearchInfoComponent::additionalQuery_);
  p.Property("SortOrder", &TCustomSearchInfoComponent::sortOrder_);
  // Stored without being compiled. A malformed pattern is therefore accepted here and raises
  // EConvertError later, at the first text tested by MatchesRegularExpression. An empty pattern
  // means no test at all, and the caller's default is answered.
  p.Property("RegularExpression", &TCustomSearchInfoComponent::regularExpression_);
  p.Property("NotebookKey", &TCustomSearchInfoComponent::notebookKey_);
  p.Property("ColumnName", &TCustomSearchInfoComponent::columnName_);
  p.Property("Visible", &TQvComponent::IsVisible, &TQvComponent::SetVisible);
  p.Property("WebVisible", &TCustomSearchInfoComponent::webVisible_);
  p.Property("Description", &TCustomSearchInfoComponent::description_);
  p.Property("Caption", &TCustomSearchInfoComponent::own_caption_);
  p.Property("SearchType", &TCustomSearchInfoComponent::searchType_);
  p.Property("ForcedRegularExpression", &TCustomSearchInfoComponent::forcedRegularExpression_);
  p.Property("AssignSearchCode", &TCustomSearchInfoComponent::AssignSearchCode,
             &TCustomSearchInfoComponent::SetAssignSearchCode);
}

void TCustomSearchInfoComponent::SetDefaults() { webVisible_ = true; }

QV_PUBLISH(TGridComponent) {}

// The base defaults are applied first, then the two colours the base leaves out. A default meant
// to differ from the base class has to follow the base call, or it would be overwritten.
void TGridComponent::SetDefaults() {
  TCustomGridComponent::SetDefaults();
  requiredBackgroundColor_ = kColorNone;
  optionalBackgroundColor_ = kColorNone;
}

// Treats a colour of 0 as not set, so a configuration that holds 0 for an absent colour still
// gives kColorNone. As a result 0 cannot be chosen as one of these backgrounds before creation
// ends; an assignment made afterwards is not converted.
void TGridComponent::AfterCreate() {
  TCustomGridComponent::AfterCreate();
  if (requiredBackgroundColor_ == 0) requiredBackgroundColor_ = kColorNone;
  if (optionalBackgroundColor_ == 0) optionalBackgroundColor_ = kColorNone;
}

// Finds a column by its source name and passes over related components of other kinds. The
// comparison is exact, and AfterCreate has lowered the columns' names, so the caller must give the
// name in lower case: "order_key" is found where "Order_Key" is not. With duplicates the first in
// related order wins; null means no such column.
TQvComponent* TGridComponent::ChildRelated(std::string_view name) const {
  for (int i = 0; i < GetRelatedCount(); ++i) {
    auto* column = dynamic_cast<TColumnComponent*>(GetRelated(i));
    if (column && column->SourceColumnName() == name) return column;
  }
  return nullptr;
}

// The text lives in child_value_, so the pointer is good until the next call on this grid and must
// be copied to be kept. The buffer is cleared first, so a component that is not a column, a
// missing grid manager or a column without a value all answer an empty text and not null.
const char* TGridComponent::GetChildValue(TQvComponent& child) {
  child_value_.clear();
  auto* column = dynamic_cast<TColumnComponent*>(&child);
  if (!column || !grid_manager_) return child_value_.c_str();
  // In detail display the editor holds what the user sees, possibly not yet written to the record,
  // so its data text is preferred to the cell. A column without an editor gives the empty text.
  if (grid_manager_->GetDisplayMode() == dmDetail) {
    if (IColumnEditor* editor = column->Editor()) child_value_ = editor->GetDataValue();
    return child_value_.c_str();
  }
  const int record = grid_manager_->GetCurrentRecord();
  const int display_column = grid_manager_->GetColumnIndexOfComponent(*column);
  // Both indexes can be -1: the record on the trailing new row, the column when it is not
  // displayed. Testing them keeps such values out of GetCellText. The result is the text as the
  // grid shows it, which can differ from the data text of the detail branch.
  if (record >= 0 && display_column >= 0) child_value_ = grid_manager_->GetCellText(display_column, record);
  return child_value_.c_str();
}

QV_PUBLISH(TWorksheetComponent) {
  // Read-only and empty for every worksheet; the lambda ignores the component. The name stays
  // available to callers that ask for it.
  p.ReadOnly("SqlSelect", [](const TWorksheetComponent&) { return std::string(); });
}

// Without a section set the worksheet is not on display, so there is nothing to refresh, and the
// new values are simply there for a set attached later. The setters call this after storing,
// because the update has to see the new value.
void TWorksheetComponent::PermissionsChanged() {
  if (section_set_) section_set_->UpdateHeaderPermissions();
}
// The base setter must run first: PermissionsChanged would otherwise recompute from the old value.
// There is no test for an equal value, so assigning the present one also causes an update. The
// five setters that follow keep to the same two steps, and a new option that affects header
// permissions should do likewise.
void TWorksheetComponent::SetAllowAdd(bool value) {
  TCustomWorksheetComponent::SetAllowAdd(value);
  PermissionsChanged();
}
void TWorksheetComponent::SetAllowFind(bool value) {
  TCustomWorksheetComponent::SetAllowFind(value);
  PermissionsChanged();
}
void TWorksheetComponent::SetAllowUpdate(bool value) {
  TCustomWorksheetComponent::SetAllowUpdate(value);
  PermissionsChanged();
}
void TWorksheetComponent::SetAllowDelete(bool value) {
  TCustomWorksheetComponent::SetAllowDelete(value);
  PermissionsChanged();
}
// Not a permission itself but a choice of which permissions count, so a change can alter the
// result for the header just as AllowAdd can.
void TWorksheetComponent::SetUseHeaderPermissions(bool value) {
  TCustomWorksheetComponent::SetUseHeaderPermissions(value);
  PermissionsChanged();
}
void TWorksheetComponent::SetIgnoreHeaderGridPermissions(bool value) {
  TCustomWorksheetComponent::SetIgnoreHeaderGridPermissions(value);
  PermissionsChanged();
}

// Read-only because the value is derived: it comes from the section set or from the present
// visibility, and there is no field to assign.
QV_PUBLISH(TTabComponent) { p.ReadOnly("OriginalVisible", &TTabComponent::GetOriginalVisible); }

// Tabs and grids share the default table "Object"; for a tab it is added here, after the defaults
// of the base class.
void TTabComponent::SetDefaults() {
  TCustomTabComponent::SetDefaults();
  objectTable_ = "Object";
}

// Goes through the parent worksheet to its section set, which remembers the original state of its
// tabs by index. Without a section set nothing can have changed the tab on display, so the present
// visibility is answered. A tab whose parent is not a worksheet answers false.
bool TTabComponent::GetOriginalVisible() const {
  auto* worksheet = dynamic_cast<TWorksheetComponent*>(ParentComponent());
  if (!worksheet) return false;
  IWorksheetSectionSet* set = worksheet->SectionSet();
  if (!set) return IsVisible();
  return set->GetTabOriginalVisible(set->FindTab(this));
}

// Raises on every call and so never returns to its caller; a method that ends in it needs no
// result of its own.
void TTabComponent::Refuse() { throw Exception("This is not supported for a tab."); }

// The tab's columns in sorted order, with other related components left out. Display indexes count
// positions in this list: for a column, another component and a second column, the two columns are
// 0 and 1. The index methods below all build on it, so their indexes agree. The list is made anew
// at each call and does not own the columns.
std::vector<TColumnComponent*> TTabComponent::TabColumns() {
  std::vector<TColumnComponent*> columns;
  for (int i = 0; i < GetRelatedCount(); ++i)
    if (auto* column = dynamic_cast<TColumnComponent*>(GetSortedRelated(i))) columns.push_back(column);
  return columns;
}

// Any index outside the list gives null, -1 included. The sign is tested before the cast, since a
// negative number would turn into a huge unsigned one.
TColumnComponent* TTabComponent::GetColumnComponent(int column) {
  const std::vector<TColumnComponent*> columns = TabColumns();
  return column >= 0 && column < static_cast<int>(columns.size()) ? columns[static_cast<std::size_t>(column)] : nullptr;
}

// Goes from the display index to the column, from its source name to the field of the explorer
// data set, and from there to the value. A miss at any step answers a null variant and does not
// raise, so a caller cannot tell an empty cell from a column or row that does not exist.
Variant TTabComponent::GetCellValue(int column, int row) {
  TColumnComponent* component = GetColumnComponent(column);
  TDataSetComponent* data = explorer_data_set_;
  if (!component || !data) return Variant::Null();
  const int field = data->GetColumnIndex(component->SourceColumnName());
  // The order counts: field and row are checked before GetIsNull and GetVarRec use them. With 3
  // records the valid rows are 0 to 2, so row 3 and row -1 both answer null.
  if (field < 0 || row < 0 || row >= data->GetRecordCount() || data->GetIsNull(field, row)) return Variant::Null();
  TVarRec value;
  data->GetVarRec(field, row, value);
  return VarRecToVariant(value);
}

// Null and empty variants give the empty text. Other values are converted by the variant itself,
// so the column's Format and NullDisplayValue play no part here.
std::string TTabComponent::GetAsString(int column, int row) {
  const Variant value = GetCellValue(column, row);
  return value.IsNull() || value.IsEmpty() ? std::string() : value.ToString();
}

// Answers the first position in sorted order whose source name matches, or -1. Repeated lookups
// rebuild the column list, so a loop over many rows should fetch the index once.
int TTabComponent::GetColumnIndex(const std::string& name) {
  const std::vector<TColumnComponent*> columns = TabColumns();
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i]->SourceColumnName() == name) return static_cast<int>(i);
  return -1;
}

// Compares addresses, not names, so two columns with the same source name keep separate indexes. A
// column of another tab or grid gives -1.
int TTabComponent::GetColumnIndexOfComponent(const TColumnComponent& column) {
  const std::vector<TColumnComponent*> columns = TabColumns();
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == &column) return static_cast<int>(i);
  return -1;
}

// Without a data set the count is 0, so a loop over the records ends before it starts.
int TTabComponent::GetRecordCount() { return explorer_data_set_ ? explorer_data_set_->GetRecordCount() : 0; }

// The parent record of a tab is the header's row, obtained from the section set of the parent
// worksheet. A parent of another kind, or a worksheet without a section set, gives an empty
// pointer, which the caller has to test.
ComPtr<IDispatch> TTabComponent::GetParentRecord() {
  auto* worksheet = dynamic_cast<TWorksheetComponent*>(ParentComponent());
  IWorksheetSectionSet* set = worksheet ? worksheet->SectionSet() : nullptr;
  return set ? set->HeaderRecordRow() : ComPtr<IDispatch>();
}

// Adds no names of its own, and the same holds for the icon, menu and menu item classes that
// follow.
QV_PUBLISH(TToolbarComponent) {}

QV_PUBLISH(TIconComponent) {}

QV_PUBLISH(TMenuComponent) {}

QV_PUBLISH(TMenuItemComponent) {}

// Publishes the run-time side of the system component: switches and debug options that can be
// assigned, facts about the signed-in user that can only be read, and the access table. Its
// members are addressed by name here and by position in the access part, so entries there must not
// be moved.
QV_PUBLISH(TSystemComponent) {
  // Decides whether CaseInsensitive and FindOnlyStartingCaps answer the local or the configured
  // value; OverridePopups does the same for the hint options. Switching it changes what those
  // properties read without changing the stored values.
  p.Property("OverrideSystem", &TSystemComponent::OverrideSystem, &TSystemComponent::SetOverrideSystem);
  p.Property("OverridePopups", &TSystemComponent::OverridePopups, &TSystemComponent::SetOverridePopups);
  p.Property("PermissionsMask", &TSystemComponent::permissionsMask_);
  p.Property("PreviewSql", &TSystemComponent::previewSql_);
  p.Property("ShowDebugSql", &TSystemComponent::showDebugSql_);
  p.Property("ShowDML", &TSystemComponent::showDML_);
  p.Property("ShowSelects", &TSystemComponent::showSelects_);
  p.Property("OpenNameChars", &TSystemComponent::openNameChars_);
  p.Property("ConfigurationDB", &TSystemComponent::configurationDB_);
  p.Property("ReportWriterPath", &TSystemComponent::reportWriterPath_);
  p.Property("WordProcessorPath", &TSystemComponent::wordProcessorPath_);
  p.Property("ExpertMode", &TSystemComponent::expertMode_);
  p.Property("MultiTasking", &TSystemComponent::multiTasking_);
  p.Property("DontCacheScripts", &TSystemComponent::dontCacheScripts_);
  p.Property("DontShowDebugLog", &TSystemComponent::dontShowDebugLog_);
  p.Property("OvraDebugging", &TSystemComponent::ovraDebugging_);
  p.Property("IncludeAllLevels", &TSystemComponent::includeAllLevels_);
  p.Property("DebugLevel", &TSystemComponent::debugLevel_);
  p.Property("PrimaryGroupIndex", &TSystemComponent::primaryGroupIndex_);
  // This and the entries below up to Authentication are read-only: scripts can ask for them, but
  // an assignment by name has no setter to reach.
  p.ReadOnly("UserEntityKey", &TSystemComponent::userEntityKey_);
  p.ReadOnly("UserName", &TSystemComponent::UserName);
  p.ReadOnly("Password", &TSystemComponent::Password);
  p.ReadOnly("DatabasePassword", &TSystemComponent::DatabasePassword);
  p.ReadOnly("UserKey", &TSystemComponent::GetUserKey);
  p.ReadOnly("GroupKey", &TSystemComponent::GetGroupKey);
  p.ReadOnly("FiscalStartMonth", &TSystemComponent::FiscalStartMonth);
  p.ReadOnly("FiscalStartDay", &TSystemComponent::FiscalStartDay);
  p.ReadOnly("FiscalYearOffset", &TSystemComponent::FiscalYearOffset);
  // GetExecutablePath and GetNetworkUserName are called through the class and not through an
  // object, so a lambda that ignores its component gives them the shape of a getter.
  p.ReadOnly("ExecutablePath", [](const TSystemComponent&) { return TSystemComponent::GetExecutablePath(); });
  p.ReadOnly("NetworkUserName", [](const TSystemComponent&) { return TSystemComponent::GetNetworkUserName(); });
  p.ReadOnly("SupportInformation", &TSystemComponent::GetSupportInformation);
  // The value is handed out as a 32-bit number. Its numbering is thereby visible to scripts, so
  // existing values must keep their numbers when new ones are added.
  p.ReadOnly("Authentication", [](const TSystemComponent& c) { return static_cast<std::int32_t>(c.Authentication()); });
  // The automation table in its stored order (scripts and the type library number it so).
  p.MemberProperty("AccessCount", &TSystemComponent::AccessCount);
  // Appending is the way to extend this table: an entry put in between would shift the numbers of
  // AccessKinds, MemberOf and AccessIndex.
  p.MemberProperty("AccessKeys", &TSystemComponent::AccessKeys);
  p.MemberProperty("AccessKinds", &TSystemComponent::AccessKinds);
  p.Method("MemberOf", &TSystemComponent::MemberOf);
  p.Method("AccessIndex", &TSystemComponent::AccessIndex);
}

// This class and the five below publish nothing further; a property added at run-time level
// belongs in these blocks, one that is part of the shared settings in the block of the TCustom
// class.
QV_PUBLISH(TTableUpdateOrderComponent) {}

QV_PUBLISH(TManagerComponent) {}

QV_PUBLISH(TApplicationComponent) {}

QV_PUBLISH(TReportScriptComponent) {}

QV_PUBLISH(TFileComponent) {}

QV_PUBLISH(TDataEntryComponent) {}

// Ties each class name to the function that creates it. It must run before components are created
// by these names. The text and the template argument are not checked against each other, so a
// wrong pairing would compile and create another class under that name.
void RegisterStandardComponentClasses() {
  RegisterComponentClass("TGridComponent", &Make<TGridComponent>);
  RegisterComponentClass("TColumnComponent", &Make<TColumnComponent>);
  RegisterComponentClass("TWorksheetComponent", &Make<TWorksheetComponent>);
  RegisterComponentClass("TTabComponent", &Make<TTabComponent>);
  RegisterComponentClass("TToolbarComponent", &Make<TToolbarComponent>);
  RegisterComponentClass("TIconComponent", &Make<TIconComponent>);
  RegisterComponentClass("TMenuComponent", &Make<TMenuComponent>);
  RegisterComponentClass("TMenuItemComponent", &Make<TMenuItemComponent>);
  RegisterComponentClass("TSystemComponent", &Make<TSystemComponent>);
  RegisterComponentClass("TTableUpdateOrderComponent", &Make<TTableUpdateOrderComponent>);
  RegisterComponentClass("TManagerComponent", &Make<TManagerComponent>);
  RegisterComponentClass("TApplicationComponent", &Make<TApplicationComponent>);
  RegisterComponentClass("TReportScriptComponent", &Make<TReportScriptComponent>);
  // TDataSetComponent and TColumnComponent come from headers of their own, but are registered here
  // with the rest so that one call covers the standard classes.
  RegisterComponentClass("TDataSetComponent", &Make<TDataSetComponent>);
  // The reports layer replaces it with the run-time report form.
  RegisterComponentClass("TReportFormComponent", &Make<TCustomReportFormComponent>);
  // Registered after the report form, whose entry is meant to be replaced; the replacing
  // registration therefore has to come after this function has run.
  RegisterComponentClass("TFileComponent", &Make<TFileComponent>);
  RegisterComponentClass("TDataEntryComponent", &Make<TDataEntryComponent>);
  // User queries and search information have no run-time subclass in use here: the TCustom classes
  // are created themselves, under their own names.
  RegisterComponentClass("TCustomUserQueryComponent", &Make<TCustomUserQueryComponent>);
  RegisterComponentClass("TCustomSearchInfoComponent", &Make<TCustomSearchInfoComponent>);
}

}  // namespace qv
