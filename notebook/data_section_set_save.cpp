// The section set's saving: the save of header and binders in one command, the save prompt
// with its memory of the last No, the required-fields check across the tabs, the display
// toggles, the data-entry navigation and the optional-fields check.

#include <QApplication>
#include <QListWidget>
#include <QPointer>

#include "automation/auto_object.h"
#include "config/component_template_list.h"
#include "config/components_config.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "database/connection/session_window.h"
#include "database/data_server/db_server.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "foundation/quiet_exceptions.h"
#include "grids/data_grid.h"
#include "notebook/base_form.h"
#include "notebook/data_section_set.h"
#include "notebook/optional_fields_form.h"
#include "platform/rtl/strings.h"
#include "shell/main_window/command_numbers.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

// The session messages of the main window: display mode of the header, menus.
constexpr int kSessionMessageDetailMode = 9;
constexpr int kSessionMessageMenus = 14;

// The component types of the navigation list's entries.
constexpr std::int32_t kColumnType = 2;
constexpr std::int32_t kTabType = 4;

constexpr char kIncompleteSave[] = "Not all records were saved to the database. Please check for errors.";
constexpr char kNoMainRecord[] =
    "You must save your changes before switching tabs, but you cannot do this because there is no main record.";
constexpr char kNoMainRecordToSave[] =
    "The changes in the tabs cannot be saved because there is no main record. Please enter the main record "
    "first.";
constexpr char kSaveBeforeSwitching[] =
    "You must save your changes before switching tabs. Would you like to have the changes saved before switching?";

TDBServer* ServerOf(TGridManager* grid) {
  TDataSetComponent* data = grid ? grid->Dataset() : nullptr;
  return data ? data->Server() : nullptr;
}

bool SystemAutoUpdate(TQvConfiguration& session) {
  const TSystemComponent* system = session.SystemComponentObject();
  return system && system->GetAutoUpdate();
}

// The text of the question before changes are lost.
std::string SaveQuestion(bool commit_immediately, bool deleted, bool binder_modified, int sections, int reason) {
  const std::string plural = sections > 2 ? "s" : "";
  if (commit_immediately && !deleted)
    return "This record has altered information which is about to be lost."
           "\r\nPressing [Yes] will cause all of the modified information to be saved."
           "\r\nIf you press [No] you will lose your modified information."
           "\r\nPressing [Cancel] will abort the current operation.";
  if (commit_immediately)
    return "This record is about to be deleted.\r\nPressing [Yes] will remove this record" +
           (binder_modified ? " and any changes made in the binder" + plural : std::string()) +
           ".\r\nPressing [No] will abort the delete.";
  std::string text =
      "There is altered information which is about to be lost.\r\nPressing [Yes] will cause the modified "
      "information to be saved.";
  if (binder_modified && reason != 1)
    text += "\r\nIf you press [No] you will lose the information modified in the binder" + plural;
  else
    text += "\r\nIf you press [No] you will lose all modified information";
  return text + ".\r\nPressing [Cancel] will abort the current operation.";
}

}  // namespace

// ---- Saving ----

void TDataSectionSet::RefreshCaption() {
  if (OnRefreshCaption) OnRefreshCaption();
}

bool TDataSectionSet::Commit() {
  if (FindMode()) {
    ReportConfigurationError(&session_, "TDataSectionSet.Commit: Called when in find mode.");
    return true;
  }
  QPointer<QWidget> focused = QApplication::focusWidget();
  ComPtr<TQvAutoObject> keep_alive = notebook_automation_;
  header_changed_during_commit_ = false;
  TDataGrid* header = GetHeaderGrid();
  struct TFinish {
    TDataSectionSet& set;
    TDataGrid* header;
    QPointer<QWidget>& focused;
    ~TFinish() {
      if (TDBServer* server = ServerOf(header)) server->ClearRereadRows();
      if (set.RefocusOnActiveControl && focused) focused->setFocus(Qt::OtherFocusReason);
      set.RefreshCaption();
    }
  } finish{*this, header, focused};
  const std::vector<TDataSection*> binders = Binders();
  if (!binders.empty() && header && GetFooterSectionsDirty()) {
    // The rows of the tabs belong to the header record: without one (none current, or a new one
    // nothing was entered into, which the header does not save) they cannot be saved. The
    // person is told why; everything typed stays.
    const int record = header->GetCurrentRecord();
    const bool no_record = record < 0 || record >= header->GetRecordCount() ||
                           (header->GetRecordPseudo(record) && !header->GetRecordModified(record));
    if (no_record) {
      ModalMessageDlg(kNoMainRecordToSave, mtWarning, MsgDlgButton(mbOK));
      return false;
    }
  }
  if (!ValidateGrids()) return false;
  if (header && worksheet_ && worksheet_->HeaderUpdate()) {
    bool binder_dirty = false;
    for (TDataSection* binder : binders)
      for (int n = 1; n < binder->TabCount() && !binder_dirty; ++n)
        if (TDataGrid* grid = binder->GetTabGrid(n))
          binder_dirty = !grid->GetNeedsRefresh() && grid->Dataset() && grid->Dataset()->Dirty();
    if (binder_dirty) header->ApplyUpdateStamps(header->GetCurrentRecord());
  }
  if (!header_section_ || !header_section_->Commit()) return false;
  for (TDataSection* binder : binders) {
    if (header)
      for (int n = 1; n < binder->TabCount(); ++n) {
        TDataGrid* grid = binder->GetTabGrid(n);
        if (grid && (!grid->GetNeedsRefresh() || (grid->Dataset() && grid->Dataset()->Dirty())))
          TDataGrid::CopyHeaderLinkValues(*grid, *header);
      }
    if (!binder->Commit()) return false;
  }
  header_section_->UpdateMenusAndTabs();
  if (TDBServer* server = ServerOf(header)) {
    const std::vector<int> rows = server->RereadRows();
    for (int row : rows) header->RefreshRecord(row);
  }
  if (header_changed_during_commit_ && header) header->CurrentRecordChanged();
  if (OnCommitted) OnCommitted();
  return true;
}

bool TDataSectionSet::SaveIncomplete() {
  bool incomplete = false;
  ForEachGrid(true, [&](TGridManager& grid) {
    TDBServer* server = ServerOf(&grid);
    incomplete = server && server->HasRecordErrors();
    return !incomplete;
  });
  return incomplete;
}

void TDataSectionSet::RecordsCommit() {
  try {
    if (!Commit() && SaveIncomplete()) ModalMessageDlg(kIncompleteSave, mtWarning, MsgDlgButton(mbOK));
  } catch (const EMissingColException&) {
    // The grid has shown what is missing and kept the user on the record.
  }
}

void TDataSectionSet::SelectTabQuietly(TDataSection& binder, int n) {
  auto handler = std::move(TabSet()->OnChange);
  TabSet()->OnChange = nullptr;
  struct TRestore {
    TSpecTabSet& tabs;
    decltype(handler)& change;
    ~TRestore() { tabs.OnChange = std::move(change); }
  } restore{*TabSet(), handler};
  if (TabSet()->GetTabIndex() != n) TabSet()->SetTabIndex(n);
  ShowTabPage(binder, n, binder.GetTabGrid(n));
}

bool TDataSectionSet::CheckRequiredFields() {
  TDataSection* section = GetActiveDataSection();
  if (!section) return true;
  TDataGrid* grid = section->HeaderGrid();
  if (grid) {
    const int record = grid->GetCurrentRecord();
    grid->CheckRequiredFields(record);
    if (grid == GetHeaderGrid() && record >= 0) {
      const bool untouched_pseudo = grid->GetRecordPseudo(record) && !grid->GetRecordModified(record);
      if (untouched_pseudo || grid->GetRecordDeleted(record)) return true;
    }
  }
  TDataSection* binder = FirstBinder();
  if (!binder) return true;
  for (int n = 1; n < binder->TabCount(); ++n) {
    TDataGrid* tab_grid = binder->GetTabGrid(n);
    if (!tab_grid) continue;
    for (int record = 0; record < tab_grid->GetRecordCount(); ++record) {
      try {
        tab_grid->CheckRequiredFields(record);
      } catch (const EMissingColException&) {
        ShowBinder();
        SelectTabQuietly(*binder, n);
        if (tab_grid->GetCurrentRecord() != record) tab_grid->SetCurrentRecord(record);
        throw;
      }
    }
  }
  return true;
}

// ---- The save prompt ----

bool TDataSectionSet::GetDialogAppeared() {
  const bool appeared = dialog_appeared_;
  dialog_appeared_ = false;
  return appeared;
}

bool TDataSectionSet::CheckSaveChanges(int reason) {
  if (ApplicationTerminating()) return true;
  if (FindMode()) {
    TDataSection* section = GetActiveDataSection();
    TDataGrid* grid = section ? section->ActiveGrid() : nullptr;
    if (!grid) return true;
    if (grid->GetDisplayMode() == dmTabular) return grid->CancelCellEdit();
    grid->ClearDetailControls();
    return true;
  }
  if (!ValidateGrids()) return false;
  if (!GetDirty()) return true;
  const bool commit_immediately = GetCommitImmediately();
  if (reason == 0 && (GetNumberSections() == 1 || !GetFooterSectionsDirty()) && !commit_immediately) return true;
  if (AutoUpdate || SystemAutoUpdate(session_)) return Commit();
  TDataGrid* header = GetHeaderGrid();
  const int record = header ? header->GetCurrentRecord() : -1;
  if (record == answered_record_) return answered_result_;
  if (reason == 2) {
    const bool no_record = record < 0;
    const int answer = ModalMessageDlg(no_record ? kNoMainRecord : kSaveBeforeSwitching, mtWarning,
                                       no_record ? MsgDlgButton(mbCancel) : mbYesNo);
    dialog_appeared_ = true;
    if (answer == mrYes) return Commit();
    if (answer == mrNo) return false;
    return true;
  }
  return AskToSave(reason, record);
}

bool TDataSectionSet::AskToSave(int reason, int record) {
  TDataGrid* header = GetHeaderGrid();
  TDataSetComponent* data = header ? header->Dataset() : nullptr;
  const int status = data && record >= 0 ? data->GetRecordStatus(record) : 0;
  const bool deleted = (status & rsGridDeleted) != 0;
  const bool commit_immediately = GetCommitImmediately();
  const bool binder_modified = GetFooterSectionsDirty();
  const bool with_cancel = !(deleted && commit_immediately);
  int answer = ModalMessageDlg(SaveQuestion(commit_immediately, deleted, binder_modified, GetNumberSections(), reason),
                               mtWarning, with_cancel ? mbYesNoCancel : mbYesNo);
  dialog_appeared_ = true;
  if (!with_cancel && answer == mrCancel) answer = mrNo;
  if (answer == mrCancel) return false;
  if (answer == mrYes) {
    const bool saved = Commit();
    if (!saved && commit_immediately && deleted && header && data) {
      data->UndeleteRecord(record);
      header->SetModified(data->Dirty());
      header->InvalidateRecordRow(record);
      header->SetCurrentRecord(record);
    }
    return saved;
  }
  if (answer != mrNo) return true;
  if (!commit_immediately) {
    answered_record_ = record;
    answered_result_ = true;
    return true;
  }
  if (deleted) {
    answered_record_ = -1;
  } else {
    answered_record_ = record;
    answered_result_ = true;
  }
  if (!header || !data || record < 0) return true;
  if (deleted) {
    header->UndeleteRecord(record);
    return false;
  }
  if (!(status & rsGridStored))
    header->DeleteRecord(record);
  else if (data->Dirty())
    header->RefreshRecord(record);
  header->SetModified(data->Dirty());
  return true;
}

// ---- Commands ----

bool TDataSectionSet::HandleMessage(TMessage& message) {
  switch (message.msg) {
    case CommandMessage(cmd::RecordsSaveData): RecordsCommit(); return true;
    case CommandMessage(cmd::GotoNewRecord): EditGotoNew(); return true;
    case CommandMessage(cmd::ToggleMainSection): EditToggleMainView(); return true;
    case CommandMessage(cmd::ToggleBinderSection): EditToggleBinderView(); return true;
    case CommandMessage(cmd::ToolsNotebook): ShowOptionalFields(); return true;
    case CommandMessage(cmd::ReportWizard): ReportsNotebookReport(); return true;
    default: return HandleRecordCommand(message) || TSectionSet::HandleMessage(message);
  }
}

void TDataSectionSet::EditGotoNew() {
  if (FindMode() || ActiveSection() == header_section_) {
    RecordsDataEntry();
    return;
  }
  if (TDataSection* section = GetActiveDataSection()) section->EditGotoNew();
}

void TDataSectionSet::EditToggleMainView() {
  TDataGrid* grid = header_section_ ? header_section_->ActiveGrid() : nullptr;
  if (!grid) throw EDataSectionException("There is no active grid manager to perform a toggle main view.");
  if (grid->PostCellEdit()) {
    try {
      grid->SetDisplayMode(grid->GetDisplayMode() == dmDetail ? dmTabular : dmDetail);
    } catch (const Exception&) {
      // The editor that refused to be left keeps the display as it is.
    }
  }
  if (session_.MainWindow())
    session_.MainWindow()->DispatchSessionMessage(kSessionMessageDetailMode, grid->GetDisplayMode() == dmDetail);
}

void TDataSectionSet::EditToggleBinderView() {
  if (ActiveSection() == header_section_) {
    TSection* target = PreviousSection();
    if (!target || target == header_section_) {
      SelectNextSection();
    } else {
      SetActiveSection(target);
    }
    TDataSection* section = GetActiveDataSection();
    if (!section || !section->ActiveGrid()) return;
    if (auto* form = dynamic_cast<TBaseForm*>(window()); form && form->FocusManager())
      form->FocusManager()->ProcessQueue();
    TDataGrid* header = header_section_->ActiveGrid();
    if (header && !header->PostCellEdit()) return;
  }
  TDataSection* section = GetActiveDataSection();
  if (section && section->ActiveGrid()) section->ActiveGrid()->ToggleDisplayMode();
}

// ---- Data-entry navigation ----

void TDataSectionSet::ApplyNavigation(TDataGrid& grid) {
  grid.RestrictEditToColumns(navigation_list_);
  grid.OnExitLast = [this](TGridManager& sender) { NavigateDataEntry(true, sender); };
  grid.OnExitFirst = [this](TGridManager& sender) { NavigateDataEntry(false, sender); };
}

void TDataSectionSet::SetNavigationList(std::vector<std::int32_t> list) {
  navigation_list_ = std::move(list);
  if (TDataSection* section = GetActiveDataSection(); section && section->ActiveGrid())
    ApplyNavigation(*section->ActiveGrid());
  if (TDataSection* binder = FirstBinder())
    for (int n = 1; n < binder->TabCount(); ++n)
      if (TDataGrid* grid = binder->GetTabGrid(n)) ApplyNavigation(*grid);
}

void TDataSectionSet::NavigateDataEntry(bool forward, TGridManager& grid) {
  const std::vector<std::int32_t>& list = navigation_list_;
  const int count = static_cast<int>(list.size());
  auto fail = [this](const char* text) {
    ReportConfigurationError(&session_, std::string("TDataSectionSet.NavigateDataEntry: ") + text);
  };
  auto kind = [this, &list](int index) {
    TQvComponentTemplateList* templates = session_.ComponentsConfig().TemplateList();
    const TQvComponentTemplate* found =
        templates ? templates->FindTemplate(list[static_cast<std::size_t>(index)]) : nullptr;
    return found ? found->TypeKey() : 0;
  };
  TColumnComponent* column = grid.GetCurrentColComponent();
  int i = -1;
  for (int k = 0; column && k < count && i < 0; ++k)
    if (list[static_cast<std::size_t>(k)] == column->ComponentKey()) i = k;
  if (i < 0) {
    fail("Control is not in data entry order");
    return;
  }
  std::int32_t target = 0;  // 0: the header
  if (forward) {
    if (i >= 2) {
      if (kind(i - 1) != kTabType) return fail("Component is not a Tab Component");
      if (kind(i - 2) != kColumnType) return fail("Component is not a Column Component");
      target = list[static_cast<std::size_t>(i - 1)];
    }
  } else {
    if (i == count - 2) {
      i = 0;
    } else {
      if (i + 1 >= count || kind(i + 1) != kTabType) return fail("Component is not a Tab Component");
      i = i + 1;
    }
    int tab = -1;
    for (int k = i + 1; k < count && tab < 0; ++k)
      if (kind(k) == kTabType) tab = k;
    if (tab >= 0) {
      if (kind(tab - 1) != kColumnType) return fail("Component is not a Column Component");
      target = list[static_cast<std::size_t>(tab)];
    }
  }
  FocusNavigationTarget(forward, target);
}

void TDataSectionSet::FocusNavigationTarget(bool forward, std::int32_t tab_key) {
  if (tab_key == 0) {
    TDataGrid* header = header_section_ ? header_section_->ActiveGrid() : nullptr;
    if (!header) return;
    ActivateHeaderSection();
    if (forward)
      header->SetFocus();
    else
      header->FocusLastField();
    return;
  }
  TDataSection* binder = FirstBinder();
  const int tab = binder ? binder->FindTabByKey(tab_key) : -1;
  if (tab < 0) {
    ReportConfigurationError(&session_, "TDataSectionSet.NavigateDataEntry: New Tab not on Worksheet");
    return;
  }
  if (GetTabNumber() == tab && binder->ActiveGrid()) {
    if (ActiveSection() != binder) SetActiveSection(binder);
    if (forward)
      binder->ActiveGrid()->SetFocus();
    else
      binder->ActiveGrid()->FocusLastField();
    return;
  }
  SetTabNumber(tab);
  if (!forward && GetTabNumber() == tab && binder->ActiveGrid()) binder->ActiveGrid()->FocusLastField();
}

// ---- The optional-fields check ----

void TDataSectionSet::ShowOptionalFields() {
  TDataSection* section = GetActiveDataSection();
  if (!section) return;
  TOptionalFieldsForm form;
  QListWidget& list = *form.OptionalFieldList;
  auto add = [&list](const TStringList* lines) {
    if (!lines) return;
    for (int i = 0; i < lines->Count(); ++i) list.addItem(QString::fromStdString(lines->Strings(i)));
  };
  TDataGrid* header = section->HeaderGrid();
  if (!header) return;
  add(header->GetCurrentMissingFields().get());
  bool passed = false;
  try {
    passed = header->CheckRequiredFields(header->Row() - header->TitleOffset);
  } catch (const EMissingColException&) {
    passed = false;
  }
  if (passed && GetTabs().Count() > 0) {
    QWidget* form_window = window();
    const bool updates = form_window && form_window->updatesEnabled();
    if (form_window) form_window->setUpdatesEnabled(false);
    struct TUnlock {
      QWidget* window;
      bool updates;
      ~TUnlock() {
        if (window) window->setUpdatesEnabled(updates);
      }
    } unlock{form_window, updates};
    ShowBinder();
    TDataSection* binder = GetActiveDataSection();
    const int remembered = GetTabNumber();
    if (binder && !binder->IsHeaderSection()) {
      for (int n = 1; n < GetTabs().Count(); ++n) {
        SetTabNumber(n);
        if (GetTabNumber() != n) {
          list.clear();
          break;
        }
        TDataGrid* grid = binder->GetTabGrid(n);
        std::unique_ptr<TStringList> missing = grid ? grid->GetMissingRecords(true) : nullptr;
        if (!missing) continue;
        list.addItem(QString::fromStdString(GetIndTabCaption(n)));
        add(missing.get());
      }
      SetTabNumber(remembered);
    }
  } else if (!passed) {
    list.addItem(QString());
    list.addItem(QStringLiteral("Unable to leave header, can not check tabs"));
  }
  if (list.count() < 1) return;
  TModalStateGuard modal(ActiveSessionMainWindow());
  form.exec();
}

}  // namespace qv
