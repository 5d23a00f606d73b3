// The grid's two popup menus (the title menu over the column titles and the cell menu over the
// indicator column) with their state rules and commands, the query-row operators, sorting from
// the titles and the menu items configured under the grid component.

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMimeData>

#include "config/components_config.h"
#include "config/qv_configuration.h"
#include "database/connection/session_window.h"
#include "database/data_server/db_server.h"
#include "database/data_server/draw_cell_info.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "foundation/quiet_exceptions.h"
#include "grids/grid_manager.h"
#include "shell/clipboard_formats.h"
#include "shell/private_program.h"
#include "shell/window_message.h"

namespace qv {

namespace {

// The cell menu's items by their place (separators count).
enum TCellMenuItem : int {
  // These values index the action list of cell_menu_, and the gaps at 1, 6, 11, 15 and 21 are the
  // separators' places. An item added in the middle shifts the later ones, so the values after it
  // and kFixedCellItems must move along.
  cmBookmark = 0,
  cmCut = 2,
  cmCopy = 3,
  cmPaste = 4,
  cmClear = 5,
  cmDelete = 7,
  cmUndelete = 8,
  cmRefreshData = 9,
  cmShowErrors = 10,
  cmShowDetail = 12,
  cmOpenNotebook = 13,
  cmOpenRelationNotebook = 14,
  cmAndCriteria = 16,
  cmOrCriteria = 17,
  cmNotCriteria = 18,
  cmNoRecords = 19,
  cmStartNewExpression = 20,
  cmFilterCriteria = 22,
  cmFilterAndFind = 23,
};
// One past cmFilterAndFind (23 + 1). CellMenuPopup switches off places 0 to 23 with it, so actions
// appended behind them keep their own state.
constexpr int kFixedCellItems = 24;
constexpr std::uint32_t kCommandBase = 0x47E7;
constexpr std::uint32_t kMsgRefreshMenus = 0x440E;

// Delivers a message to the session's main window now.
void SendToMainWindow(TQvConfiguration* session, std::uint32_t msg) {
  // The cast yields null when there is no main window or it is no QObject; the message is then
  // dropped silently.
  auto* window = session ? dynamic_cast<QObject*>(session->MainWindow()) : nullptr;
  if (!window) return;
  TWindowMessageEvent event(msg);
  // sendEvent runs the handler before it returns, which is why the event may live on the stack; a
  // posted event would have to be on the heap.
  QCoreApplication::sendEvent(window, &event);
}

bool ClipboardHasText() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasText();
}

bool ClipboardHasGridData() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasFormat(QString::fromStdString(ClipboardFormatMimeType("Qv Grid")));
}

}  // namespace

// Returns null for a place outside the menu. The callers here use the result unchecked, so the
// menu must already hold its 24 fixed places when they run.
QAction* TGridManager::CellMenuItem(int index) const {
  const QList<QAction*> actions = cell_menu_->actions();
  return index >= 0 && index < actions.size() ? actions[index] : nullptr;
}

// Needs both menus filled, the title menu with at least five actions. It is meant for one call per
// grid, since a second would connect each command twice and run it twice per click.
void TGridManager::ConnectMenus() {
  const QList<QAction*> titles = title_menu_->actions();
  // One entry per title item, in menu order: the third item, for example, calls Sort(MenuColumn,
  // true, true). The lambdas copy their entry because this array is local, but read MenuColumn at
  // the click, so they act on the column of the latest popup.
  const struct { bool add, ascending; } sorts[] = {{false, true}, {false, false}, {true, true}, {true, false}};
  for (int i = 0; i < 4; ++i)
    connect(titles[i], &QAction::triggered, this,
            [this, sort = sorts[i]] { Sort(MenuColumn, sort.add, sort.ascending); });
  connect(titles[4], &QAction::triggered, this, [this] { CopyColumn(MenuColumn); });
  // The item states are worked out anew just before a menu shows, so nothing has to keep them
  // current in between.
  connect(title_menu_, &QMenu::aboutToShow, this, [this] { TitleMenuPopup(); });
  connect(cell_menu_, &QMenu::aboutToShow, this, [this] { CellMenuPopup(); });
  // setChecked has no effect on an action that is not checkable, so without this the marks set by
  // CellMenuPopup would not appear.
  for (int item : {cmBookmark, cmAndCriteria, cmOrCriteria, cmNotCriteria, cmNoRecords, cmStartNewExpression,
                   cmFilterCriteria, cmFilterAndFind})
    CellMenuItem(item)->setCheckable(true);
  const std::pair<int, void (TGridManager::*)()> commands[] = {
      {cmBookmark, &TGridManager::MenuBookmark},
      {cmCut, &TGridManager::MenuCut},
      {cmCopy, &TGridManager::MenuCopy},
      {cmPaste, &TGridManager::MenuPaste},
      {cmClear, &TGridManager::MenuClear},
      {cmDelete, &TGridManager::MenuDelete},
      {cmUndelete, &TGridManager::MenuUndelete},
      {cmRefreshData, &TGridManager::MenuRefreshData},
      {cmShowErrors, &TGridManager::MenuShowErrors},
      {cmShowDetail, &TGridManager::MenuShowDetail},
      {cmOpenNotebook, &TGridManager::LaunchNotebook},
      {cmOpenRelationNotebook, &TGridManager::LaunchRelationNotebook},
      {cmAndCriteria, &TGridManager::SetAndCriteria},
      {cmOrCriteria, &TGridManager::SetOrCriteria},
      {cmNotCriteria, &TGridManager::SetNotCriteria},
      {cmNoRecords, &TGridManager::SetNoRecordsCriteria},
      {cmStartNewExpression, &TGridManager::StartNewExpression},
      {cmFilterCriteria, &TGridManager::SetFilterCriteria},
      {cmFilterAndFind, &TGridManager::SetFilterAndFindCriteria},
  };
  // The init-capture copies the member pointer into the lambda: a structured binding cannot be
  // captured by name in C++17, and the table is gone by the time an item is clicked.
  for (const auto& [item, command] : commands)
    connect(CellMenuItem(item), &QAction::triggered, this, [this, command = command] { (this->*command)(); });
}

// --- The title menu.

void TGridManager::TitleMenuPopup() {
  const QList<QAction*> titles = title_menu_->actions();
  // Sorting is offered while the grid browses or inserts; in any other state, a query included,
  // the four sort items are grey.
  const bool sorting = state_ == gmInsert || state_ == gmBrowse;
  for (int i = 0; i < 4; ++i) titles[i]->setEnabled(sorting);
  titles[4]->setEnabled(true);
}

// Works through the selection: it selects the column from the first row below the titles to the
// last row, copies that, and then puts back the anchor and current cell saved beforehand.
void TGridManager::CopyColumn(int grid_col) {
  if (grid_col < IndicatorOffset || grid_col >= ColCount()) return;
  const TGridCoord anchor = Anchor(), current{Col(), Row()};
  SetSelection({grid_col, TitleOffset, grid_col, RowCount() - 1});
  CopyToClipboard(QGuiApplication::keyboardModifiers());
  SetSelection({anchor.X, anchor.Y, current.X, current.Y});
}

// Takes a display column index, without the indicator columns, and adds IndicatorOffset for Sort.
// With "City" absent from the sort list the click sorts ascending; with "City" there but not "City
// D" it sorts descending; with both there it does nothing.
void TGridManager::ToggleSortByColumn(int col) {
  if (!grid_component_ || !grid_component_->SortColumns() || col < 0 || col >= DisplayColumnListCount()) return;
  TColumnComponent* column = DisplayColumnEntry(col).Column;
  if (!column) return;
  const TReflectedStringList& sort = *grid_component_->SortColumns();
  const std::string name = column->SourceColumnName();
  if (sort.IndexOf(name) < 0) {
    Sort(col + IndicatorOffset, false, true);
  } else if (sort.IndexOf(name + " D") < 0) {
    Sort(col + IndicatorOffset, false, false);
  }
}

bool TGridManager::EndColumnDrag(bool moved, int& origin, int&, const QPoint&) {
  // origin counts the indicator columns, so a click on one of them gives a negative index, which
  // ToggleSortByColumn ignores.
  if (moved) return true;
  // A drag that moved nothing is a click on the title.
  ToggleSortByColumn(origin - IndicatorOffset);
  return false;
}

// --- The cell menu.

void TGridManager::CellMenuPopup() {
  // The pending edit goes first because the states below are read from the data set. If it cannot
  // be posted, the items stay as the last popup left them.
  if (!PostPendingEdit()) return;
  const int m = MenuRow;
  const int r = m - TitleOffset;
  // Leaving out the third argument also clears the check mark, so no mark survives from the row of
  // an earlier popup.
  auto set = [this](int item, bool enabled, bool checked = false) {
    QAction* action = CellMenuItem(item);
    action->setEnabled(enabled);
    action->setChecked(checked);
  };
  if (InQueryMode()) {
    for (int item : {cmBookmark, cmCut, cmCopy, cmClear, cmUndelete, cmRefreshData, cmShowErrors, cmOpenNotebook,
                     cmOpenRelationNotebook})
      set(item, false);
    // The first query row has no row before it to be joined to, so it gets neither the and/or
    // choice nor Delete.
    const bool first_row = m == TitleOffset;
    const bool header = IsHeaderGrid();
    // A row beyond the records, such as the empty last one, has no flags yet and shows no marks.
    // The field index -1 addresses the row as a whole instead of one cell.
    const int flags = IsDatasetActive() && r >= 0 && r < dataset_->GetRecordCount()
                          ? static_cast<int>(dataset_->GetCellInfo(-1, r)->GetQueryRowFlags())
                          : 0;
    set(cmPaste, ClipboardHasText());
    set(cmDelete, !first_row);
    set(cmShowDetail, true);
    set(cmAndCriteria, !first_row, flags & bqAnd);
    set(cmOrCriteria, !first_row, flags & bqOr);
    set(cmNotCriteria, !header, flags & bqNot);
    set(cmNoRecords, !header, flags & bqNoRecords);
    set(cmStartNewExpression, !header, flags & bqTerminate);
    set(cmFilterCriteria, !header, flags & bqFilter);
    set(cmFilterAndFind, !header, flags & bqFilterAndFind);
    return;
  }
  // Everything is off to begin with, so the branches below need to name just the items they allow.
  for (int item = 0; item < kFixedCellItems; ++item) set(item, false);
  // The empty row for a new record. With one title row and 3 records RowCount() is 5, so this row
  // is 5 - 1 = 4 and r is 3, one past the last record. It has nothing to cut or delete and takes a
  // paste or the detail display if records can be added.
  if (m == RowCount() - TitleOffset || !IsDatasetActive() || r < 0 || r >= dataset_->GetRecordCount()) {
    set(cmPaste, CanAdd && (ClipboardHasText() || ClipboardHasGridData()));
    set(cmShowDetail, CanAdd);
    return;
  }
  const int status = dataset_->GetRecordStatus(r);
  const int permissions = dataset_->GetPermissions(r);
  const bool stored = (status & rsGridStored) != 0;
  const bool deleted = (status & rsGridDeleted) != 0;
  // In the permissions, the bit of value 2 governs cut, paste and clear, and the bit of value 4
  // governs deleting a stored record.
  const bool writable = (permissions & 2) != 0;
  TDBServer* server = Server();
  // A record not yet stored can be deleted without further conditions. A stored one needs all of
  // them: the grid's and the record's permission, a server that is not fetching, and no earlier
  // deletion. Undelete requires can_delete to be false, so it is offered for stored records alone.
  const bool can_delete = !stored || (CanDelete && (permissions & 4) && !(server && server->IsFetching()) &&
                                      (GetPermissionSet() & gpDelete) && !deleted);
  set(cmDelete, can_delete);
  set(cmBookmark, IsHeaderGrid(), GetRecordBookmarked(r));
  set(cmCut, CanDelete && writable && !deleted && can_delete);
  set(cmCopy, !deleted);
  set(cmPaste, ClipboardHasText() && (stored ? CanUpdate : CanAdd) && writable && !deleted);
  set(cmClear, CanUpdate && writable && !deleted);
  set(cmUndelete, CanDelete && !can_delete && deleted);
  set(cmRefreshData, stored);
  set(cmShowErrors, (status & 0x0040) != 0);
  // A deleted record opens neither the detail display nor the notebooks.
  for (int item : {cmShowDetail, cmOpenNotebook, cmOpenRelationNotebook}) set(item, !deleted);
}

void TGridManager::MenuBookmark() {
  const int r = MenuRow - TitleOffset;
  // The new value comes from the record and not from the item's check mark, which Qt has already
  // flipped by the time the command runs.
  if (r >= 0 && r < GetRecordCount()) SetRecordBookmarked(r, !GetRecordBookmarked(r));
}

// The copy has to come first, while the record is still there to be read.
void TGridManager::MenuCut() {
  const int r = MenuRow - TitleOffset;
  CopyRecord(r, QGuiApplication::keyboardModifiers());
  DeleteRecord(r);
}

void TGridManager::MenuCopy() { CopyRecord(MenuRow - TitleOffset, QGuiApplication::keyboardModifiers()); }

void TGridManager::MenuPaste() { PasteRecord(MenuRow - TitleOffset); }

// Clears through the selection: the menu's row is selected from the first data column to the last,
// then cleared.
void TGridManager::MenuClear() {
  const int col = Col(), row = Row();
  SetSelection({IndicatorOffset, MenuRow, ColCount() - 1, MenuRow});
  ClearSelection();
  // The row is capped at the last one, in case clearing has left the grid shorter than it was.
  MoveColRow(col, std::min(row, RowCount() - 1), true, true);
}

void TGridManager::MenuDelete() {
  DeleteRecord(MenuRow - TitleOffset);
  // Column 0 shows the query rows' operators, so it is repainted when a query row goes.
  if (InQueryMode()) InvalidateCol(0);
}

void TGridManager::MenuUndelete() { UndeleteRecord(MenuRow - TitleOffset); }

void TGridManager::MenuRefreshData() {
  RefreshRecordKeepingEdits(MenuRow - TitleOffset);
  // Sent after the refresh and handled at once, so the receiver already sees the refreshed record.
  SendToMainWindow(Session(), kMsgRefreshMenus);
}

void TGridManager::MenuShowErrors() {
  const int r = MenuRow - TitleOffset;
  if (!IsDatasetActive() || r < 0 || r >= dataset_->GetRecordCount()) return;
  const std::string messages = dataset_->GetRecordMessages(r);
  if (!messages.empty()) ModalMessageDlg(messages, mtInformation, MsgDlgButton(mbOK));
}

void TGridManager::MenuShowDetail() {
  // MoveBy takes a distance: from row 3 to menu row 5 it gets 2. The move precedes the switch so
  // that the detail display opens on the clicked record.
  MoveBy(MenuRow - Row());
  try {
    SetDisplayMode(dmDetail);
  } catch (const ECancelActive&) {
    // The active editor keeps the focus; the display stays.
  }
}

// --- The query-row operators.

int TGridManager::PrepareQueryRowOperator() {
  // Posting first puts a half-typed criterion into the data set before a row is added or flags
  // change. The method returns the record to work on, or -1 when there is none, and the callers
  // then do nothing.
  PostCellEdit();
  int r = MenuRow - TitleOffset;
  if (!IsDatasetActive() || r < 0) return -1;
  if (MenuRow == RowCount() - TitleOffset || r >= dataset_->GetRecordCount()) {
    RequestNewRow();
    AddRow();
    // Counted after AddRow: with 4 records now present the new row is record 3.
    r = dataset_->GetRecordCount() - 1;
    SetRecordPseudo(r, false);
    dataset_->SetRecordStatus(r, 0);
  }
  return r;
}

// A negative status leaves the record's status alone. Without cell info neither flags nor status
// change.
void TGridManager::ApplyQueryRowFlags(int record, int flags, int status) {
  IDrawCellInfo* info = dataset_->GetCellInfoForUpdate(-1, record);
  if (!info) return;
  info->SetQueryRowFlags(flags);
  if (status >= 0) dataset_->SetRecordStatus(record, status);
  InvalidateCol(0);
}

// A row without cell info counts as an "or" row, the same link that SetNoRecordsCriteria falls
// back to.
int TGridManager::QueryRowFlags(int record) {
  IDrawCellInfo* info = dataset_->GetCellInfo(-1, record);
  return info ? static_cast<int>(info->GetQueryRowFlags()) : bqOr;
}

void TGridManager::SetAndCriteria() {
  const int r = PrepareQueryRowOperator();
  if (r < 0) return;
  // Clicking an item that was already checked makes Qt clear its mark, so both marks are set
  // explicitly here.
  CellMenuItem(cmAndCriteria)->setChecked(true);
  CellMenuItem(cmOrCriteria)->setChecked(false);
  const int f = QueryRowFlags(r);
  // Of the bits 1 and 8 exactly one remains: 0x1F6 clears both and keeps the rest, then 8 is set.
  // So 0x21 becomes 0x28, and 0x28 stays as it is.
  ApplyQueryRowFlags(r, (f & 9) == 8 ? f : (f & 0x1F6) | 8, 0);
}

void TGridManager::SetOrCriteria() {
  const int r = PrepareQueryRowOperator();
  if (r < 0) return;
  CellMenuItem(cmOrCriteria)->setChecked(true);
  CellMenuItem(cmAndCriteria)->setChecked(false);
  const int f = QueryRowFlags(r);
  // The mirror image of SetAndCriteria: 0x28 becomes 0x20 | 1 = 0x21.
  ApplyQueryRowFlags(r, (f & 9) == 1 ? f : (f & 0x1F6) | 1, 0);
}

void TGridManager::SetNotCriteria() {
  const int r = PrepareQueryRowOperator();
  if (r < 0) return;
  const int f = QueryRowFlags(r);
  // 0x109 holds the link bits 1 and 8 and the expression bit 0x100; 0xF6 covers the row's
  // condition. The command toggles: 0x21 goes back to 0x01, while 0x41 becomes 0x21, since a new
  // condition replaces the old one.
  ApplyQueryRowFlags(r, (f & 0xF6) == 0x20 ? f & 0x109 : (f & 0x109) | 0x20, 0);
}

void TGridManager::SetNoRecordsCriteria() {
  const int r = PrepareQueryRowOperator();
  if (r < 0) return;
  const int f = QueryRowFlags(r);
  if ((f & 0xF6) == 0x40) {
    // Choosing the command again takes it back, and the link becomes 1 whatever it was: 0x141
    // gives 0x101.
    ApplyQueryRowFlags(r, (f & 0x100) | 1, 0);
    return;
  }
  // A row that must find nothing holds no criteria.
  for (int col = 0; col < DisplayColumnListCount(); ++col)
    if (const int field = GetDataIndex(col); field >= 0) dataset_->SetIsNull(field, r, true);
  // An "and" link is not kept: 0x128 gives 0x100 | 0x41 = 0x141. The status 16 set here goes back
  // to 0 when the command is taken back.
  ApplyQueryRowFlags(r, (f & 0x100) | 0x41, 16);
}

void TGridManager::StartNewExpression() {
  const int r = PrepareQueryRowOperator();
  if (r < 0) return;
  // The exclusive or flips one bit and leaves link and condition alone: 0x21 becomes 0x121 and
  // then 0x21 again. The -1 keeps the record's status.
  ApplyQueryRowFlags(r, QueryRowFlags(r) ^ 0x100, -1);
}

void TGridManager::SetFilterCriteria() {
  const int r = PrepareQueryRowOperator();
  if (r < 0) return;
  const int f = QueryRowFlags(r);
  // The result is 0x10 in either case, so link and expression bits are dropped: 0x121 becomes
  // 0x10.
  ApplyQueryRowFlags(r, f == 0x10 ? f : 0x10, 0);
}

void TGridManager::SetFilterAndFindCriteria() {
  const int r = PrepareQueryRowOperator();
  if (r < 0) return;
  const int f = QueryRowFlags(r);
  // Unlike SetFilterCriteria this keeps the link and expression bits: 0x121 becomes 0x181. A
  // second choice leaves 0x181 unchanged.
  ApplyQueryRowFlags(r, f == 0x80 ? f : (f & 0x109) | 0x80, 0);
}

// --- Configured menu items.

void TGridManager::RunConfiguredMenuItem(TCustomMenuItemComponent& item) {
  // The first setting found wins, in the order code, message number, file key; an item with none
  // of them does nothing.
  if (TOvraProc* code = item.Code()) {
    RunMenuItemCode(code);
  } else if (item.MessageNumber() > 0) {
    RunMenuItemCommand(item.MessageNumber());
  } else if (item.FileKey() > 0) {
    ExecuteFile(item.FileKey());
  }
}

void TGridManager::RunMenuItemCommand(int tag) {
  // The tag is an offset from the command base, so tag 1 is sent as 0x47E8. Zero and negative tags
  // are ignored.
  if (tag > 0) SendToMainWindow(Session(), static_cast<std::uint32_t>(tag) + kCommandBase);
}

void TGridManager::RunMenuItemCode(TOvraProc* code) { RunHook(code, nullptr, "menu item", "Code"); }

void TGridManager::ExecuteFile(int key) {
  TQvConfiguration* session = Session();
  // IgnoreFailure turns any exception from the steps inside into false, so a missing session, a
  // component of the wrong class and a failed start all end in the same report.
  const bool started = IgnoreFailure("every failure is the one configuration error below", [&] {
    if (!session) throw Exception("no session");
    TQvComponent* built = session->ComponentsConfig().BuildComponent(*session, nullptr, nullptr, key, 0);
    // The unique_ptr owns the built component and deletes it when the lambda ends, after the
    // program has been started from its file name.
    std::unique_ptr<TFileComponent> file(VerifyComponentClass<TFileComponent>(built));
    RunPrivateProgramCopy(file->GetLocalFileName());
  });
  if (!started)
    ReportConfigurationError(
        session, "TGridManager.ExecuteFile: Improperly configured menu item with key " + std::to_string(key));
}

}  // namespace qv
