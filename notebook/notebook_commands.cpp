// The record commands of a notebook: which the section set carries out, which go to the
// active section (or the header section) and from there to its active grid; the refresh
// commands; the Find and Replace dialogs with the Find dialog's remembered position.

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWheelEvent>

#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "database/data_server/db_server.h"
#include "foundation/program_errors.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/find_dialogs.h"
#include "platform/registry/registry.h"
#include "shell/main_window/command_numbers.h"

namespace qv {

namespace {

constexpr std::uint32_t PM_REFRESHBINDERS = 0x4414;
constexpr std::uint32_t PM_REFRESHHEADERANDBINDERS = 0x4415;
constexpr std::uint32_t PM_REPAINTSET = 0x4416;
constexpr const char* kFindDialogKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Properties\\FindDialog";
constexpr int kOffScreenInset = 30;

bool CtrlHeld() { return QApplication::keyboardModifiers() & Qt::ControlModifier; }

// The Find dialog's place, shared by every notebook of the process: read from the registry
// before its first use, written back whenever a Find dialog closes.
QPoint& FindDialogPosition() {
  // Far off any usual screen on purpose: when the registry key does not exist, KeepOnScreen finds
  // no monitor there and picks the place itself.
  static QPoint position(-9999, -9999);
  static bool loaded = false;
  if (!loaded) {
    // Set before the registry is touched, so the read is tried just once per process. A value
    // missing under an existing key counts as 0.
    loaded = true;
    TRegistry registry;
    if (registry.OpenKeyReadOnly(kFindDialogKey)) {
      auto read = [&](const char* name) { return registry.ValueExists(name) ? registry.ReadInteger(name) : 0; };
      position = QPoint(read("LastPos.x"), read("LastPos.y"));
    }
  }
  return position;
}

void StoreFindDialogPosition(const QPoint& position) {
  // The shared position is updated first, so the next dialog of this process opens there even when
  // the registry write fails.
  FindDialogPosition() = position;
  try {
    TRegistry registry;
    if (!registry.OpenKey(kFindDialogKey, true)) return;
    registry.WriteInteger("LastPos.x", position.x());
    registry.WriteInteger("LastPos.y", position.y());
  } catch (const std::exception&) {
    // The place is only a convenience: a registry that refuses it changes nothing.
  }
}

// A dialog whose caption bar is on no monitor goes 30, 30 from the top-left corner of the
// monitor nearest to `anchor`.
void KeepOnScreen(QWidget& dialog, const QPoint& anchor) {
  const QRect frame = dialog.frameGeometry();
  const int caption = std::max(dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight), 1);
  // The test point is the middle of the caption bar, the part a user needs to drag the dialog
  // back. A 400-pixel-wide frame at x -100 is tested at x 100 and stays if a monitor covers that
  // point.
  const QPoint centre(frame.left() + frame.width() / 2, frame.top() + caption / 2);
  if (QGuiApplication::screenAt(centre)) return;
  // Takes the monitor that contains the anchor, or else the primary one. On a monitor starting at
  // 1920, 0 the dialog goes to 1950, 30.
  QScreen* screen = QGuiApplication::screenAt(anchor);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  dialog.move(screen->geometry().topLeft() + QPoint(kOffScreenInset, kOffScreenInset));
}

}  // namespace

// ---- The section set ----

bool TDataSectionSet::HandleRecordCommand(TMessage& message) {
  // True means the command was taken here, even when its method found nothing to do; false leaves
  // the message to the caller.
  switch (message.msg) {
    case CommandMessage(cmd::RecordsFind): RecordsFind(); return true;
    case CommandMessage(cmd::RecordsStopFinding): RecordsStopFinding(); return true;
    case CommandMessage(cmd::RecordsDataEntry): RecordsDataEntry(); return true;
    case CommandMessage(cmd::RecordsClearFind): RecordsClearFindCriteria(); return true;
    case CommandMessage(cmd::RecordsClearAllFind): RecordsClearAllFindCriteria(); return true;
    case CommandMessage(cmd::RecordsRefreshBinder): RecordsRefreshGrid(); return true;
    case CommandMessage(cmd::WindowNewBinder): NewBinder(); return true;
    case CommandMessage(cmd::WindowNextSection): SelectNextSection(); return true;
    // These act on a single grid, so the set only picks the section that gets them.
    case CommandMessage(cmd::EditFind):
    case CommandMessage(cmd::EditFindNext):
    case CommandMessage(cmd::EditReplace):
    case CommandMessage(cmd::RecordsDelete):
    case CommandMessage(cmd::RecordsRefreshRow):
    case CommandMessage(cmd::GotoFirst):
    case CommandMessage(cmd::GotoLast):
    case CommandMessage(cmd::GotoNext):
    case CommandMessage(cmd::GotoPrevious): ForwardToActiveSection(message); return true;
    case PM_REFRESHBINDERS: RefreshBinders(); return true;
    case PM_REFRESHHEADERANDBINDERS: RefreshHeaderRecordAndBinders(); return true;
    case PM_REPAINTSET: update(); return true;
    default: return false;
  }
}

void TDataSectionSet::ForwardToActiveSection(TMessage& message) {
  TDataSection* active = GetActiveDataSection();
  // An active section without an active grid is passed over in favour of the header section, so
  // the command still reaches a section that may act on it. Without a header section the command
  // fails with an exception.
  if (active && active->ActiveGrid()) {
    active->Dispatch(message);
    return;
  }
  if (!header_section_) throw EDataSectionSetException("There is no place to send this message.");
  header_section_->Dispatch(message);
}

void TDataSectionSet::RecordsClearFindCriteria() {
  TDataSection* active = GetActiveDataSection();
  if (!active) throw EDataSectionException("There is no active grid manager to clear find criteria.");
  active->RecordsClearFindCriteria();
}

void TDataSectionSet::RecordsRefreshGrid() {
  TDataSection* active = GetActiveDataSection();
  // A binder section with an active grid refreshes just itself, after pending edits are dealt
  // with. In the other cases the header grid is refreshed by running its find again, which the
  // rest of this method does.
  if (active && !active->IsHeaderSection() && active->ActiveGrid()) {
    if (CheckSaveChanges(1)) active->RecordsRefreshGrid();
    return;
  }
  TDataGrid* header = GetHeaderGrid();
  if (!header) throw EDataSectionException("There is no active grid manager to refresh.");
  // The key of the current row is taken before the find runs, because the new result may hold the
  // same record at another row or not at all.
  const std::unique_ptr<TPrimaryKeyValuesList> keys = header->GetPrimaryKeyValues(header->Row());
  const bool was = find_in_progress_;
  find_in_progress_ = true;
  // Undoes the flag and the wait cursor on each way out, including the early return below and
  // exceptions. It puts back the earlier value, not false, so a find already in progress around
  // this call keeps its mark.
  struct TRestore {
    bool& flag;
    bool was;
    ~TRestore() {
      flag = was;
      QApplication::restoreOverrideCursor();
    }
  } restore{find_in_progress_, was};
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FlushBinderRefresh();
  if (!EnterFindMode()) return;
  ExecuteFind();
  // FindRecordByKey answers with a grid row, or a negative number when the record is gone. Taking
  // off the title rows gives the record number: row 5 with an offset of 1 is record 4. If nothing
  // is found, the record the find left current stays.
  if (keys && keys->Count() > 0)
    if (const int found = header->FindRecordByKey(*keys); found >= 0)
      header->SetCurrentRecord(found - header->TitleOffset);
  // Called whether or not the old record was found, with whatever record is current now.
  HeaderRecordChanged(*header, header->GetCurrentRecord());
}

void TDataSectionSet::RefreshBinders() {
  TDataGrid* header = GetHeaderGrid();
  // Reloading would replace what the binders show, so nothing happens unless CheckSaveChanges
  // agrees.
  if (!header || !CheckSaveChanges(1)) return;
  const int record = header->GetCurrentRecord();
  if (record < 0) return;
  // The binders are loaded for a worksheet key and a header record together; without a worksheet
  // the key is 0.
  const std::int32_t key = worksheet_ ? worksheet_->ComponentKey() : 0;
  for (TDataSection* binder : Binders()) binder->LoadForHeaderRecord(key, record);
}

void TDataSectionSet::RefreshHeaderRecordAndBinders() {
  TDataGrid* header = GetHeaderGrid();
  if (!header || !CheckSaveChanges(1)) return;
  const int record = header->GetCurrentRecord();
  if (record < 0) return;
  // The header record is refreshed first, since the binders are then loaded for that same record.
  header->RefreshRecord(record);
  const std::int32_t key = worksheet_ ? worksheet_->ComponentKey() : 0;
  for (TDataSection* binder : Binders()) binder->LoadForHeaderRecord(key, record);
}

void TDataSectionSet::SetSectionTitleInfo(TGridManager& grid, const std::string& text) {
  // A grid whose data section is not a TDataSection is skipped silently.
  if (auto* section = dynamic_cast<TDataSection*>(grid.GetDataSection())) section->SetTitleInfo(text);
}

void TDataSectionSet::RefreshGrid(TGridManager& grid) {
  auto* section = dynamic_cast<TDataSection*>(grid.GetDataSection());
  auto* data_grid = dynamic_cast<TDataGrid*>(&grid);
  // Both casts must succeed: the section does the refresh, and it takes a TDataGrid.
  if (section && data_grid) section->RecordsRefreshAGrid(*data_grid);
}

// ---- The section ----

bool TDataSection::HandleMessage(TMessage& message) {
  // The section's own commands come first, then those of TPagedSection, and only then is a message
  // handed down to the active grid.
  switch (message.msg) {
    case CommandMessage(cmd::RecordsStopFinding): RecordsStopFinding(); return true;
    case CommandMessage(cmd::RecordsDelete): RecordsDelete(); return true;
    case CommandMessage(cmd::RecordsClearFind): RecordsClearFindCriteria(); return true;
    case CommandMessage(cmd::RecordsRefreshBinder): RecordsRefreshGrid(); return true;
    case CommandMessage(cmd::RecordsRefreshRow): RecordsRefreshRow(); return true;
    case CommandMessage(cmd::GotoFirst): EditGotoFirst(); return true;
    case CommandMessage(cmd::GotoLast): EditGotoLast(); return true;
    case CommandMessage(cmd::GotoNext): EditGotoNext(); return true;
    case CommandMessage(cmd::GotoPrevious): EditGotoPrevious(); return true;
    case CommandMessage(cmd::GotoNewRecord): EditGotoNew(); return true;
    case CommandMessage(cmd::EditFind): EditFind(); return true;
    case CommandMessage(cmd::EditFindNext): return true;
    case CommandMessage(cmd::EditReplace): EditReplace(); return true;
    default: break;
  }
  if (TPagedSection::HandleMessage(message)) return true;
  // Just the messages meant for forwarding may reach the grid or the exception below; anything
  // else is reported as not handled.
  if (!IsForwardedMessage(message.msg)) return false;
  if (active_grid_) {
    active_grid_->Dispatch(message);
    return true;
  }
  // With no active grid, a numbered page or the header section rejects the message with an
  // exception, while other sections swallow it and report it as handled.
  if (PageNumber() > 0 || is_header_)
    throw ESectionException("Message [" + std::to_string(message.msg) + "] not implemented.");
  return true;
}

TDataGrid& TDataSection::CommandGrid(const char* action) const {
  // The action completes the sentence of the error, so pass a verb phrase: "refresh" gives "There
  // is no active grid manager to refresh."
  if (!active_grid_) throw EDataSectionException(std::string("There is no active grid manager to ") + action + ".");
  return *active_grid_;
}

void TDataSection::RecordsStopFinding() {
  // Falls back to the header grid, unlike the commands that go through CommandGrid, and reports a
  // missing grid, dataset or server as a configuration error instead of throwing.
  TDataGrid* grid = active_grid_ ? active_grid_ : header_grid_;
  TDataSetComponent* data = grid ? grid->Dataset() : nullptr;
  if (!data || !data->Server()) {
    ReportConfigurationError(Configuration(),
                             "TDataSection.RecordsStopFinding: There is no active grid manager to stop finding.");
    return;
  }
  data->Server()->StopFetching();
}

void TDataSection::RecordsDelete() {
  TDataGrid& grid = CommandGrid("perform a delete");
  // A negative record number means there is no current record, and the command then does nothing.
  if (grid.GetCurrentRecord() >= 0) grid.DeleteRecord(grid.GetCurrentRecord());
}

// Whether Ctrl is down is read at the moment the command runs and handed to the grid.
void TDataSection::RecordsClearFindCriteria() { CommandGrid("clear find criteria").ClearFindCriteria(CtrlHeld()); }

void TDataSection::RecordsRefreshGrid() { RecordsRefreshAGrid(CommandGrid("refresh")); }

void TDataSection::RecordsRefreshRow() {
  TDataGrid& grid = CommandGrid("perform a refresh record");
  if (grid.GetCurrentRecord() >= 0) grid.RefreshRecordKeepingEdits(grid.GetCurrentRecord());
}

void TDataSection::EditGotoFirst() { CommandGrid("move to the first record").First(); }

void TDataSection::EditGotoLast() { CommandGrid("move to the last record").Last(); }

void TDataSection::EditGotoNext() {
  TDataGrid& grid = CommandGrid("move to the next record");
  const int record = grid.GetCurrentRecord();
  // Stops at the end instead of passing it: of 10 records, 8 moves on to 9, and 9 stays. Without a
  // current record nothing moves.
  if (record >= 0 && record < grid.GetRecordCount() - 1) grid.Next();
}

void TDataSection::EditGotoPrevious() {
  TDataGrid& grid = CommandGrid("move to the previous record");
  const int record = grid.GetCurrentRecord();
  // Not the mirror image of EditGotoNext: with no current record this one goes to the last record.
  // Record 0 stays where it is.
  if (record < 0)
    grid.Last();
  else if (record > 0)
    grid.Previous();
}

void TDataSection::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // Turning the wheel away from the user gives a positive delta and goes back. Each event moves at
  // most one record, however large the delta. The grid is checked first because CommandGrid would
  // throw on a mere wheel turn.
  if (active_grid_ && delta > 0) EditGotoPrevious();
  if (active_grid_ && delta < 0) EditGotoNext();
  // Accepted even when no record moved, so the wheel does not go on to the parent widget.
  event->accept();
}

void TDataSection::EditFind() {
  if (!active_grid_) return;
  // Closing an open Find dialog emits finished, which stores its place, so the new one opens where
  // the old one stood.
  if (find_dialog_) find_dialog_->close();
  auto* dialog = new TFindDialog(this, false, FindBit(frDown) | FindBit(frHideWholeWord));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->OnFind = [this](TFindDialog& d) {
    // The dialog is modeless, so the active grid may have changed or gone since it opened; it is
    // looked up at each press.
    if (active_grid_) active_grid_->FindDialogFind(d.FindText().toStdString(), static_cast<int>(d.Options()));
  };
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog] { StoreFindDialogPosition(dialog->pos()); });
  find_dialog_ = dialog;
  dialog->move(FindDialogPosition());
  // Must follow the move, as it judges the dialog by its current frame. The anchor is the top-left
  // corner of the section set on the screen.
  KeepOnScreen(*dialog, DataSectionSet().mapToGlobal(QPoint(0, 0)));
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

void TDataSection::EditReplace() {
  if (!active_grid_) return;
  if (find_dialog_) find_dialog_->close();
  // The bits are 1 | 8 = 9: search downward, no whole-word box. Unlike EditFind, no position is
  // restored or stored here.
  auto* dialog = new TFindDialog(this, true, FindBit(frDown) | FindBit(frHideWholeWord));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->OnFind = [this](TFindDialog& d) {
    if (active_grid_) active_grid_->FindDialogFind(d.FindText().toStdString(), static_cast<int>(d.Options()));
  };
  // Serves both replace buttons; the option bits tell them apart. Replace All with only Down set
  // arrives as 1024 | 1 = 1025.
  dialog->OnReplace = [this](TFindDialog& d) {
    if (active_grid_)
      active_grid_->ReplaceDialogReplace(d.FindText().toStdString(), d.ReplaceText().toStdString(),
                                         static_cast<int>(d.Options()));
  };
  find_dialog_ = dialog;
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

}  // namespace qv

namespace qv {

bool TDataSectionSet::IsBeingDesigned() const {
  // The set's own flag settles the answer without visiting the grids.
  if (being_designed_) return true;
  bool designed = false;
  // The callback overwrites the result at each grid, so the answer depends on the walk ending once
  // it returns false at a grid in design mode. The cast is there because this query is const and
  // ForEachGrid is called on a non-const set.
  const_cast<TDataSectionSet*>(this)->ForEachGrid(true, [&designed](TGridManager& grid) {
    auto* data = dynamic_cast<TDataGrid*>(&grid);
    designed = data && data->GetNotebookDesignMode();
    return !designed;
  });
  return designed;
}

}  // namespace qv
