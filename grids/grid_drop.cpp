// The grid as a drop target: drop scripts that accept or perform a drop, rows dragged from
// another grid of this process, blocks of text pasted into the cells, and files dropped onto a
// notebook, whose names go to the import wizard. Nothing dropped is ever run.

#include <unistd.h>

#include <QDragEnterEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QUrl>
#include <cstring>

#include "foundation/trace_service.h"
#include "grids/grid_manager.h"
#include "grids/live_grids.h"
#include "platform/com/safearray.h"
#include "shell/clipboard_formats.h"

namespace qv {

namespace {

// Handles a drag over the grid from enter to drop. TGridDropTarget catches the Qt events of the
// registered widgets and turns them into HandleDrop calls numbered 0 enter, 1 over, 2 leave and 3
// drop. The enter decides once what the drag is and records it in the flags OleDropAccepted,
// FilesDrop, GridRowsDrop and TextBlockDrop, along with the files, source grid or text block read
// from it. Over and drop then branch on those flags without looking at the formats again, so an
// enter has to come first. A drag that sets no flag is left to the drop scripts.
constexpr int kDropRefused = 64;
// A block in the grid's own format has this mark between two fields and kRecordMark between two
// records, with no mark after the last one. Other text is converted to the same form before it is
// pasted.
constexpr char kFieldMark = '\xFE';
constexpr char kRecordMark = '\xFF';

// The effect the key state asks for: Ctrl and Shift link, Ctrl copies, else move.
int KeyStateEffect(Qt::KeyboardModifiers keys) {
  const bool ctrl = keys.testFlag(Qt::ControlModifier), shift = keys.testFlag(Qt::ShiftModifier);
  return ctrl && shift ? 4 : ctrl ? 1 : 2;
}

// Effects are bits: 1 copy, 2 move, 4 link. Any value other than exactly 1 or 4, a combination
// such as 3 included, becomes a move.
Qt::DropAction ActionOf(int effect) {
  switch (effect) {
    case 1: return Qt::CopyAction;
    case 4: return Qt::LinkAction;
    default: return Qt::MoveAction;
  }
}

// Builds the mask of all the effects the source offers, so copy and move together give 3. ActionOf
// is not its inverse, as it takes a single effect.
int EffectOf(Qt::DropActions actions) {
  return (actions.testFlag(Qt::CopyAction) ? 1 : 0) | (actions.testFlag(Qt::MoveAction) ? 2 : 0) |
         (actions.testFlag(Qt::LinkAction) ? 4 : 0);
}

QString Mime(const char* format) { return QString::fromStdString(ClipboardFormatMimeType(format)); }

// The local files a drag carries.
std::vector<std::string> LocalFiles(const QMimeData* data) {
  // A null drag or one without URLs gives an empty list, and URLs that are not local, such as web
  // addresses, are skipped. The caller takes an empty list to mean that this is no file drag.
  std::vector<std::string> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

// Late-bound puts and calls on the import wizard's automation object.
HRESULT Invoke(IDispatch& object, const std::string& name, WORD flags, std::vector<Variant> args) {
  DISPID id = DISPID_UNKNOWN;
  // A name the object does not know ends the call here with the failure code, before anything is
  // invoked.
  if (HRESULT hr = object.GetIDsOfNames(GUID_NULL, &name, 1, 0, &id); FAILED(hr)) return hr;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params;
  // The parameters point into args, which this function owns by value, so they stay valid for the
  // length of the call. Automation expects arguments last to first; the callers here pass one, so
  // no reversal takes place.
  params.rgvarg = args.data();
  params.cArgs = static_cast<UINT>(args.size());
  // Automation requires the new value of a property put to be passed as the named argument
  // DISPID_PROPERTYPUT. A method call leaves the named arguments unset.
  if (flags == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  Variant result;
  return object.Invoke(id, GUID_NULL, 0, flags, &params, &result, nullptr, nullptr);
}

}  // namespace

// Forwards the drag events of the grid's viewport and of its detail container to the grid: an
// enter is asked as enter and then as over; a non-zero answer becomes the effect the keys ask
// for (a drop keeps its answer unless it is 32).
class TGridDropTarget : public QObject {
public:
  explicit TGridDropTarget(TGridManager& grid) : grid_(grid) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so this one cast serves both events.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // The event's position is relative to the watched widget, which can be the viewport or the
        // detail container. A global point lets DropCell map it to the viewport whichever of them
        // it came from.
        const QPoint global = static_cast<QWidget*>(watched)->mapToGlobal(drag->position().toPoint());
        const int offered = EffectOf(drag->possibleActions());
        int effect = 0;
        if (event->type() == QEvent::DragEnter) {
          // The answer to the enter is left aside, because an enter with files returns 0 although
          // the over that follows accepts them. The enter must still run first, since it sets the
          // flags the over reads.
          grid_.HandleDrop(0, drag->mimeData(), offered, global, drag->modifiers());
          effect = grid_.HandleDrop(1, drag->mimeData(), offered, global, drag->modifiers());
          ShowHighlight(effect != 0);
        } else {
          // Move events come in quick succession, so the viewport is repainted only when the call
          // has changed the target rectangle.
          const TGridRect before = grid_.drop_rect_;
          effect = grid_.HandleDrop(1, drag->mimeData(), offered, global, drag->modifiers());
          if (!(before == grid_.drop_rect_)) grid_.viewport()->update();
        }
        Answer(*drag, effect);
        return true;
      }
      case QEvent::DragLeave:
        grid_.HandleDrop(2, nullptr, 0, QPoint(), Qt::NoModifier);
        ShowHighlight(false);
        return true;
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QPoint global = static_cast<QWidget*>(watched)->mapToGlobal(drop->position().toPoint());
        int effect =
            grid_.HandleDrop(3, drop->mimeData(), EffectOf(drop->possibleActions()), global, drop->modifiers());
        // Here the answer itself is the effect: a pasted text block answers 1 and is reported to
        // the source as a copy. Only 32 hands the choice to the keys, so with Ctrl held it becomes
        // 1 and without keys 2.
        if (effect == 32) effect = KeyStateEffect(drop->modifiers());
        ShowHighlight(false);
        if (effect == 0) {
          drop->ignore();
        } else {
          drop->setDropAction(ActionOf(effect));
          drop->accept();
        }
        // Returning true keeps the event from the widget's own handlers, also when the drop was
        // ignored.
        return true;
      }
      default: return QObject::eventFilter(watched, event);
    }
  }

private:
  void Answer(QDragMoveEvent& drag, int effect) {
    if (effect == 0) {
      drag.ignore();
      return;
    }
    drag.setDropAction(ActionOf(KeyStateEffect(drag.modifiers())));
    drag.accept();
  }
  void ShowHighlight(bool on) {
    // Repaints only on a real change, so a leave or drop without a highlight costs nothing.
    if (grid_.drop_highlighted_ == on) return;
    grid_.drop_highlighted_ = on;
    grid_.viewport()->update();
  }
  TGridManager& grid_;
};

void TGridManager::RegisterDropTargets() {
  for (QWidget* target : {static_cast<QWidget*>(viewport()), internal_scroll_->viewport()}) AddDropTarget(target);
}

void TGridManager::AddDropTarget(QWidget* target) {
  // One filter object, made on first use and owned by the grid, serves all the widgets added here.
  if (!drop_target_) drop_target_ = std::make_unique<TGridDropTarget>(*this);
  // Removing the filter before installing it again lets a widget be added more than once and still
  // have each event handled a single time.
  target->removeEventFilter(drop_target_.get());
  target->setAcceptDrops(true);
  target->installEventFilter(drop_target_.get());
}

// --- The reference of a grid's rows.

QByteArray TGridManager::GridReference() {
  // Without a notebook there is no reference: the array is empty, and GridOfReference refuses
  // anything shorter than 12 bytes.
  if (!notebook_) return {};
  QByteArray data(12, '\0');
  const auto pid = static_cast<std::uint32_t>(::getpid());
  const std::uint64_t serial = serial_id_;
  // The layout is 4 bytes of process id, 8 bytes of grid serial, both lowest byte first, then the
  // notebook's identifier. Process id 4660 (0x1234) is written as 34 12 00 00. GridOfReference
  // reads the same layout, so the two must change together.
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((pid >> (8 * i)) & 0xFF);
  for (int i = 0; i < 8; ++i) data[4 + i] = static_cast<char>((serial >> (8 * i)) & 0xFF);
  return data + QByteArray::fromStdString(notebook_->NotebookIdentifier());
}

TGridManager* TGridManager::ReferencedGrid(const QByteArray& data) { return GridOfReference(data, notebook_); }

TGridManager* TGridManager::GridOfReference(const QByteArray& data, INotebookLink* notebooks) {
  if (data.size() < 12) return nullptr;
  std::uint32_t pid = 0;
  std::uint64_t serial = 0;
  // The cast to unsigned char comes first because a plain char may be signed: byte 0xC8 would
  // widen to 0xFFFFFFC8 and set all the higher bits of the number.
  for (int i = 0; i < 4; ++i) pid |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  for (int i = 0; i < 8; ++i) serial |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[4 + i])) << (8 * i);
  // Serials have a meaning only inside one process, so a reference written by another is refused
  // before the lookup.
  if (pid != static_cast<std::uint32_t>(::getpid())) return nullptr;
  // The grid is looked up by its serial among the live grids; no pointer is ever taken from the
  // data. A serial that is not found gives null, which the checks below turn into a refusal.
  TGridManager* source = live_grids::Find(serial);
  // A caller without a notebook link of its own borrows the source grid's, so the identifier can
  // still be looked up.
  if (!notebooks && source) notebooks = source->NotebookLink();
  if (!source || !source->NotebookLink() || !notebooks) return nullptr;
  // A writer that ends its blocks with a NUL (a rendered drag entry) adds one the id never has.
  std::string identifier = data.mid(12).toStdString();
  while (!identifier.empty() && identifier.back() == '\0') identifier.pop_back();
  // The identifier has to match the source grid's notebook and also be known to the notebook link
  // used here. Either mismatch gives null.
  if (identifier != source->NotebookLink()->NotebookIdentifier()) return nullptr;
  return notebooks->FindNotebook(identifier) ? source : nullptr;
}

// --- Dropped text.

bool TGridManager::NormaliseDroppedText(const std::string& text, bool csv, bool internal, std::string& block,
                                        int& records, int& fields) {
  const char field_separator = internal ? kFieldMark : csv ? ',' : '\t';
  // Text from this platform's programs may end its lines with LF alone.
  auto record_separator = [&](char c) { return internal ? c == kRecordMark : c == '\r' || c == '\n'; };
  block.clear();
  // Counting starts at one record, as the last one need not end with a separator. Tab text "a",
  // tab, "b", CR LF, "c", CR LF counts up to 3 records, drops the empty last one and ends with
  // records 2, fields 2 and a block of a, field mark, b, record mark, c.
  records = text.empty() ? 0 : 1;
  fields = 0;
  int in_record = 0;
  bool last_record_empty = false;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (!text.empty()) {
    // A quote has a special meaning only as the first character of a CSV field. Separators and
    // line ends inside the quotes are copied as text, and a doubled quote gives one, so "a""b" in
    // quotes is read as a"b. A quote that is never closed runs to the end of the text.
    if (csv && i < n && text[i] == '"') {
      for (++i; i < n; ++i) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            block += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        block += text[i];
      }
    } else {
      for (; i < n && text[i] != field_separator && !record_separator(text[i]); ++i) block += text[i];
    }
    // The end is tested before the counts go up, so text that ends in a field separator still
    // counts the empty field after it: "a" and a tab give two fields.
    const bool ends = i >= n;
    if (!ends && !record_separator(text[i])) block += kFieldMark;
    // The width of the block is that of its widest record; shorter records are not padded.
    fields = std::max(fields, ++in_record);
    last_record_empty = false;
    if (ends) break;
    if (record_separator(text[i])) {
      ++records;
      in_record = 0;
      // CR LF counts as one line end. Without this step the LF would start an extra, empty record.
      if (!internal && text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      ++i;
      if (i < n) {
        block += kRecordMark;
      } else {
        // A separator at the very end closes the last record and starts no new one, so no record
        // mark is written and the count is taken back below.
        last_record_empty = true;
        break;
      }
    } else if (text[i] == field_separator) {
      ++i;
    } else {
      break;
    }
  }
  if (last_record_empty) --records;
  return fields > 0 && records > 0;
}

// --- The drag.

TGridCoord TGridManager::DropCell(const QPoint& global) {
  // A detail form has no cell under the pointer to aim at, so the drop goes to the current row and
  // the first data column.
  if (display_mode_ == dmDetail) return {IndicatorOffset, Row()};
  const QPoint at = viewport()->mapFromGlobal(global);
  return MouseCoord(at.x(), at.y());
}

bool TGridManager::IsDataCell(TGridCoord cell) const {
  // Valid cells lie past the indicator column and the title row. The last grid row, where
  // ShowCellEditor adds a new record, counts as a data cell too.
  return cell.X >= IndicatorOffset && cell.X < ColCount() && cell.Y >= TitleOffset && cell.Y < RowCount();
}

void TGridManager::SetDropRect(TGridCoord cell, int width, int height) {
  // Both corners are inclusive, and a width or height below 1 counts as 1. A width of 3 at X 2
  // gives Left 2 and Right 4.
  drop_rect_ = {cell.X, cell.Y, cell.X + std::max(width, 1) - 1, cell.Y + std::max(height, 1) - 1};
  // The drop object gets the rectangle counted from the first data cell, without the indicator and
  // title offsets.
  if (drop_object_)
    drop_object_->SetDropRect(drop_rect_.Left - IndicatorOffset, drop_rect_.Top - TitleOffset,
                              drop_rect_.Right - IndicatorOffset, drop_rect_.Bottom - TitleOffset);
}

int TGridManager::RunDropScript(TOvraProc* script, TGridCoord cell) {
  const int default_effect = drop_object_ ? drop_object_->DefaultEffect() : 0;
  if (!script || !grid_component_) return default_effect;
  std::vector<Variant> args;
  // The script gets the drop object's script side or Null, then the row, then the column, both
  // counted from 0 at the first data cell.
  args.push_back(drop_object_ && drop_object_->ScriptObject() ? Variant(drop_object_->ScriptObject())
                                                              : Variant::Null());
  args.push_back(Variant(cell.Y - TitleOffset));
  args.push_back(Variant(cell.X - IndicatorOffset));
  try {
    const Variant result =
        RunHook(script, grid_component_.get(), "drop script",
                script == grid_component_->DropQuery() ? "DropQuery" : "DropExecute", nullptr, std::move(args), false)
            .Deref();
    // A script that returns nothing leaves the decision to the drop object's default effect, just
    // as when there is no script.
    if (result.IsEmpty() || result.IsNull()) return default_effect;
    return result.ToInt();
  } catch (const std::exception& error) {
    // A failing script, or a result that is no number, is traced and answers 0, so no exception
    // reaches the Qt event handler from here.
    TraceException(std::string("TGridManager.HandleDrop: ") + error.what());
    return 0;
  }
}

int TGridManager::HandleDrop(int kind, const QMimeData* data, int effect, const QPoint& global,
                             Qt::KeyboardModifiers keys) {
  // A leave has no position, so no cell is worked out for it.
  const TGridCoord cell = kind == 2 ? TGridCoord{-1, -1} : DropCell(global);
  TOvraProc* drop_query = grid_component_ ? grid_component_->DropQuery() : nullptr;
  switch (kind) {
    case 0: {
      // The drop object is made at the first enter and kept for later drags. It may stay null,
      // which is why each use tests it.
      if (!drop_object_) drop_object_ = MakeGridDropObject(*this);
      if (drop_object_) {
        drop_object_->SetDataObject(data);
        drop_object_->Reset();
      }
      // What an earlier drag left behind is cleared here and not at the leave, so each drag has to
      // begin with an enter.
      GridRowsDrop = FilesDrop = TextBlockDrop = OleDropAccepted = false;
      drag_source_ = nullptr;
      dropped_files_.clear();
      int answer = RunDropScript(drop_query, cell);
      // The refusal value differs from 0: with 0 the script passes, and the built-in kinds of drop
      // are tried next, while a refusal ends the enter at once. Both other non-zero answers and a
      // refusal leave the flags clear, so the script is asked again at every over.
      if (answer == kDropRefused) return 0;
      if (answer == 0) {
        answer = HandleOleDrop(kind, data, effect, global, keys);
        OleDropAccepted = answer != 0;
      }
      if (answer != 0) return answer;
      // The names are copied now, because the drop works from this list and not from the drag's
      // data. Files take precedence over rows and text, and without a notebook they are not
      // accepted as a file drop.
      dropped_files_ = LocalFiles(data);
      if (!dropped_files_.empty()) {
        FilesDrop = notebook_ != nullptr;
        return 0;
      }
      if (data && data->hasFormat(Mime("Qv Grid Ref"))) {
        if (TGridManager* source = ReferencedGrid(data->data(Mime("Qv Grid Ref")))) {
          drag_source_ = source;
          // The target rectangle takes the size of the source's selection, whose corners are
          // inclusive: columns 2 to 4 make a width of 3.
          const TGridRect selection = source->Selection();
          SetDropRect(cell, selection.Right - selection.Left + 1, selection.Bottom - selection.Top + 1);
          GridRowsDrop = true;
          return 1;
        }
      }
      if (display_mode_ == dmTabular && data) {
        const struct {
          QString format;
          bool internal, csv;
        } formats[] = {{Mime("Qv Grid"), true, false}, {Mime("CSV"), false, true}, {QString(), false, false}};
        // The formats are tried from richest to plainest, and the first that yields at least one
        // field and one record wins. The grid's own format keeps its marks, CSV is unquoted, and
        // the entry without a format name stands for plain text split at tabs.
        for (const auto& format : formats) {
          std::string text;
          if (format.format.isEmpty()) {
            if (!data->hasText()) continue;
            text = data->text().toStdString();
          } else {
            if (!data->hasFormat(format.format)) continue;
            text = data->data(format.format).toStdString();
          }
          // The data carries its length; a NUL another writer ended it with is dropped.
          if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
          if (NormaliseDroppedText(text, format.csv, format.internal, drop_block_, drop_records_, drop_fields_)) {
            TextBlockDrop = true;
            SetDropRect(cell, drop_fields_, drop_records_);
            return 1;
          }
        }
      }
      return 0;
    }
    case 1:
      if (OleDropAccepted) return HandleOleDrop(kind, data, effect, global, keys);
      if (TextBlockDrop) {
        // Away from the data cells the answer is 0, but the flag stays set, so the drag is
        // accepted again once it returns to them.
        if (!IsDataCell(cell)) return 0;
        SetDropRect(cell, drop_fields_, drop_records_);
        return 1;
      }
      if (FilesDrop) return 1;
      if (GridRowsDrop) {
        if (!drag_source_ || !DragOver(*drag_source_, cell) || !IsDataCell(cell)) return 0;
        // The selection is read afresh at each over, so the rectangle follows the source grid's
        // current one.
        const TGridRect selection = drag_source_->Selection();
        SetDropRect(cell, selection.Right - selection.Left + 1, selection.Bottom - selection.Top + 1);
        return 1;
      }
      if (drop_object_) drop_object_->SetDataObject(data);
      // Moves the rectangle to the cell under the pointer and keeps its present size, before the
      // script is asked about that cell.
      SetDropRect(cell, drop_rect_.Right - drop_rect_.Left + 1, drop_rect_.Bottom - drop_rect_.Top + 1);
      {
        const int answer = RunDropScript(drop_query, cell);
        return answer == kDropRefused ? 0 : answer;
      }
    case 2:
      // Lets go of the drag's data, which the grid does not own. The flags keep their values until
      // the next enter.
      if (drop_object_) drop_object_->SetDataObject(nullptr);
      return 0;
    default: break;
  }
  // The drop.
  struct TRelease {
    // Releases the drag's data on every way out of the drop, exceptions included. It happens after
    // the answer has been worked out, so the scripts and HandleOleDrop can still read the data.
    IGridDropObject* object;
    ~TRelease() {
      if (object) object->SetDataObject(nullptr);
    }
  } release{drop_object_.get()};
  if (OleDropAccepted) return HandleOleDrop(kind, data, effect, global, keys);
  if (TextBlockDrop) {
    if (!IsDataCell(cell)) return 0;
    // PasteBlock gets the column and row counted from the first data cell, and the block that was
    // normalised at the enter.
    PasteBlock(drop_block_, cell.X - IndicatorOffset, true, cell.Y - TitleOffset);
    return 1;
  }
  if (FilesDrop) {
    // The names go to the import wizard as data; the files are read, never run.
    if (ComPtr<IDispatch> wizard = notebook_ ? notebook_->StartImport(*this) : ComPtr<IDispatch>()) {
      if (dropped_files_.size() > 1) Invoke(*wizard, "AddFilename", DISPATCH_PROPERTYPUT, {Variant(true)});
      // The names travel as a one-dimensional array of variants with lower bound 0, so a name's
      // index in the list is also its index in the array.
      auto names = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(dropped_files_.size()));
      for (std::size_t i = 0; i < dropped_files_.size(); ++i) {
        const LONG index = static_cast<LONG>(i);
        names->PutElement(std::span<const LONG>(&index, 1), Variant(dropped_files_[i]));
      }
      Invoke(*wizard, "Files", DISPATCH_PROPERTYPUT, {Variant::FromArray(std::move(names))});
      // Execute comes last, after the list of files has been put.
      Invoke(*wizard, "Execute", DISPATCH_METHOD, {Variant(true)});
    }
    return 1;
  }
  if (GridRowsDrop) {
    if (!IsDataCell(cell) || !drag_source_) return 0;
    DropGridRows(*drag_source_, cell);
    return 1;
  }
  // Reached when no flag is set: the DropQuery script answered for the drag so far, and the
  // DropExecute script now carries the drop out.
  const int answer = RunDropScript(grid_component_ ? grid_component_->DropExecute() : nullptr, cell);
  return answer == kDropRefused ? 0 : answer;
}

}  // namespace qv
