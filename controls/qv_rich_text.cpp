#include "controls/qv_rich_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWindow>

#include "config/component_classes.h"
#include "config/gui/color_value.h"
#include "controls/rtf_codec.h"
#include "foundation/modal_message.h"
#include "foundation/trace_service.h"
#include "grids/grid_manager.h"

namespace qv {

namespace {

const QColor kAqua(0x00, 0xFF, 0xFF);

QColor WindowColour() { return QApplication::palette().color(QPalette::Base); }

// Asks before an edited text replaces a stored one that held what the editor cannot keep
// (`losses`, in words); true to store the edit.
bool ConfirmLosses(const QStringList& losses) {
  if (losses.isEmpty()) return true;
  QString what = losses.first();
  for (qsizetype i = 1; i < losses.size(); ++i)
    what += (i + 1 == losses.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + losses[i];
  const std::string text = "The stored text holds " + what.toStdString() +
                           ", which this editor cannot keep. Saving your change drops them.\n\nSave the change?";
  return ModalMessageDlg(text, mtConfirmation, mbYesNo) == mrYes;
}

// The plain texts of the values painted lately, shared by all rich-text columns.
TRtfTextCache& DisplayCache() {
  static TRtfTextCache cache(1024);
  return cache;
}

class TUpdatingGuard {
public:
  explicit TUpdatingGuard(TQvBaseControl& control) : control_(control) { control_.SetUpdating(true); }
  ~TUpdatingGuard() { control_.SetUpdating(false); }
  TUpdatingGuard(const TUpdatingGuard&) = delete;
  TUpdatingGuard& operator=(const TUpdatingGuard&) = delete;

private:
  TQvBaseControl& control_;
};

}  // namespace

TQvRichText::TQvRichText(TColumnComponent* column, TQvConfiguration* configuration)
    : TQvREditWithBtn(column, configuration) {}

TQvRichText::~TQvRichText() {
  if (TVdRMemo* memo = InnerMemo()) {
    memo->CloseMemoProc = nullptr;
    memo->ShowMemoProc = nullptr;
  }
  if (rich_form_) {
    rich_form_->OnClose = nullptr;
    delete rich_form_.data();
  }
}

TVdRMemo* TQvRichText::InnerMemo() const { return dynamic_cast<TVdRMemo*>(inner_.data()); }

TREditWithBtn* TQvRichText::MakeRichEdit() {
  auto* memo = new TVdRMemo(this, Configuration());
  memo->ShowMemoProc = [this](QWidget* window, const QPoint& point, const QRect& rect, const std::string& value) {
    ShowRichText(window, point, value, rect);
  };
  // The inner edit was hidden: the window closes without making the field active.
  memo->CloseMemoProc = [this] {
    const bool was_hiding = hiding_;
    hiding_ = true;
    CloseRichText();
    hiding_ = was_hiding;
  };
  memo->setAcceptRichText(true);
  memo->SetReadOnly(true);
  return memo;
}

bool TQvRichText::CreateControl() {
  TUpdatingGuard updating(*this);
  const bool made = TQvREditWithBtn::CreateControl();
  if (TVdRMemo* memo = InnerMemo()) {
    memo->setAcceptRichText(Validate());
    memo->SetReadOnly(Validate());
  }
  return made;
}

void TQvRichText::NotifyPlaced() {
  TQvREditWithBtn::NotifyPlaced();
  TVdRMemo* memo = InnerMemo();
  if (!memo) return;
  TGridManager* grid = GetGridManager();
  const TGMDisplayMode mode = grid ? grid->GetDisplayMode() : dmDetail;
  memo->SetAllowMultipleLines(mode == dmDetail);
  memo->IsTabular = mode == dmTabular;
}

void TQvRichText::PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) {
  TQvREditWithBtn::PlaceInCell(parent, cell_rect, text);
  NotifyPlaced();
}

void TQvRichText::PlaceInSection(QWidget* parent, bool visible, TRect& extent) {
  TQvREditWithBtn::PlaceInSection(parent, visible, extent);
  NotifyPlaced();
}

void TQvRichText::SetValidate(bool validate) {
  const bool was_data_mode = Validate();
  SetLocked(validate);
  if (TVdRMemo* memo = InnerMemo()) {
    // Data mode shows the formatted value read-only; query mode takes plain criterion text.
    memo->setAcceptRichText(validate);
    memo->SetReadOnly(validate);
  }
  TQvREditWithBtn::SetValidate(validate);
  if (validate && !was_data_mode && InnerMemo()) {
    TUpdatingGuard updating(*this);
    ReloadInner();
  }
}

void TQvRichText::SetInnerReadOnly(bool read_only) {
  // The formatted value is edited in the window only; a criterion is typed in the field.
  TQvREditWithBtn::SetInnerReadOnly(Validate() ? true : read_only);
}

void TQvRichText::SetInnerMaxLength(int limit) { TQvREditWithBtn::SetInnerMaxLength(limit); }

void TQvRichText::HideControl() {
  hiding_ = true;
  struct TEnd {
    bool& flag;
    ~TEnd() { flag = false; }
  } end{hiding_};
  CloseRichText();
  TQvREditWithBtn::HideControl();
}

std::string TQvRichText::GetValueText() {
  if (Validate()) return rtf_stream_.toStdString();
  return GetRichEditText(InnerMemo());
}

void TQvRichText::ReloadInner() {
  TVdRMemo* memo = InnerMemo();
  if (!memo) return;
  const bool modified = memo->document()->isModified();
  {
    const QSignalBlocker blocker(memo);
    memo->setAcceptRichText(true);
    ReadRtf(rtf_stream_, *memo->document());
    memo->document()->clearUndoRedoStacks();
    memo->setTextCursor(QTextCursor(memo->document()));
    memo->verticalScrollBar()->setValue(0);
  }
  memo->document()->setModified(modified);
  shown_text_ = memo->toPlainText();
}

void TQvRichText::SetValueText(const char* text) {
  TVdRMemo* memo = InnerMemo();
  const std::string value = text ? std::string(text) : std::string();
  TUpdatingGuard updating(*this);
  // The colouring and the modified flag are renewed also when a step fails.
  struct TFinish {
    TQvRichText* field;
    ~TFinish() {
      try {
        field->ApplyHighlights();
      } catch (const std::exception& e) {
        TraceException(std::string("TQvRichText.SetValueText: ") + e.what());
      }
      if (TVdRMemo* inner = field->InnerMemo()) inner->document()->setModified(false);
    }
  } finish{this};
  if (!memo) {
    rtf_stream_ = QByteArray::fromStdString(value);
    return;
  }
  ClearHighlight(memo, WindowColour());
  QTextCursor start(memo->document());
  memo->setTextCursor(start);
  memo->verticalScrollBar()->setValue(0);
  if (Validate()) {
    rtf_stream_ = QByteArray::fromStdString(value);
    ReloadInner();
  } else {
    SetRichEditText(memo, value);
    shown_text_ = memo->toPlainText();
  }
}

std::string TQvRichText::FormatDisplayValue(const std::string& text) {
  if (text.empty()) return {};
  return DisplayCache().PlainText(QByteArray::fromStdString(text)).toStdString();
}

void TQvRichText::ValueChanged(QObject* sender) {
  TQvREditWithBtn::ValueChanged(sender);
  // A load reports itself as a change too; only a changed text ends the colouring.
  TVdRMemo* memo = InnerMemo();
  if (highlight_pending_ && memo && memo->toPlainText() != shown_text_) {
    ClearHighlight(memo, WindowColour());
    highlight_pending_ = false;
  }
}

TSearchPhrases TQvRichText::SearchPhrases() const {
  TSearchPhrases phrases;
  for (const std::string& text : SearchHighLightStrings()) phrases.push_back({text, kAqua});
  return phrases;
}

void TQvRichText::ApplyHighlights() {
  TVdRMemo* memo = InnerMemo();
  if (!memo || !Validate()) return;
  TGridManager* grid = GetGridManager();
  if (!grid || grid->State() != gmBrowse) return;
  ReloadInner();
  HighlightPhrases(memo, SearchPhrases(), kAqua, false, {});
  if (TColumnComponent* column = ColumnComponent()) {
    TSearchPhrases own;
    if (const TReflectedStringList* list = column->HighlightPhrase())
      for (int i = 0; i < list->Count(); ++i) own.push_back({list->Strings(i), QColor()});
    QTextDocument::FindFlags options;
    if (column->GetHighlightWholeWord()) options |= QTextDocument::FindWholeWords;
    if (column->GetHighlightMatchCase()) options |= QTextDocument::FindCaseSensitively;
    HighlightPhrases(memo, own, ColorFromBGR(column->GetHighlightColor()), false, options);
  }
  highlight_pending_ = true;
}

bool TQvRichText::eventFilter(QObject* watched, QEvent* event) {
  TVdRMemo* memo = InnerMemo();
  if (memo && watched == memo && event->type() == QEvent::KeyPress && TypeIntoWindow(*static_cast<QKeyEvent*>(event)))
    return true;
  return TQvREditWithBtn::eventFilter(watched, event);
}

bool TQvRichText::TypeIntoWindow(const QKeyEvent& press) {
  // Only text keys of a field the person may change in data mode; shortcuts keep their meaning.
  if (!Validate() || GetResolvedReadOnly()) return false;
  if (press.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = press.text();
  if (text.isEmpty()) return false;
  for (const QChar ch : text)
    if (!ch.isPrint()) return false;
  if (!FormShowing()) {
    TVdRMemo* memo = InnerMemo();
    QWidget* over = memo ? static_cast<QWidget*>(memo) : this;
    ShowRichText(over, over->mapToGlobal(QPoint(0, 0)), {}, over->rect());
    // A window that failed to open leaves the field as it was.
    if (!FormShowing()) return false;
    rich_form_->Editor()->moveCursor(QTextCursor::End);
  }
  QKeyEvent typed(QEvent::KeyPress, press.key(), press.modifiers(), text, press.isAutoRepeat(), press.count());
  QApplication::sendEvent(rich_form_->Editor(), &typed);
  return true;
}

void TQvRichText::OpenFromCell(QObject*, int, int, int, const TRect& rect, QWidget* window, const std::string& value) {
  const QPoint corner(rect.Left, rect.Top);
  const QPoint point = window ? window->mapToGlobal(corner) : corner;
  ShowRichText(window, point, value, rect.ToQRect());
}

void TQvRichText::ShowRichText(QWidget* window, const QPoint& screen_point, const std::string&, const QRect&) {
  if (!rich_form_) {
    rich_form_ = new TRichTextForm(nullptr, Configuration());
    rich_form_->OnClose = [this](TRichTextForm* form) { RichTextClosed(form); };
  }
  if (rich_form_->isVisible()) return;
  TVdRMemo* memo = InnerMemo();
  try {
    TRichTextForm& form = *rich_form_;
    // The form holding the field becomes the window's transient parent, never its Qt parent.
    QWidget* owner_form = window ? window->window() : this->window();
    form.winId();
    if (QWindow* handle = form.windowHandle())
      handle->setTransientParent(owner_form ? owner_form->windowHandle() : nullptr);
    // Data mode hands the stored bytes on as they are; query mode its plain text.
    const QByteArray content = Validate() ? rtf_stream_ : QByteArray::fromStdString(GetRichEditText(memo));
    form.SetRichMode(Validate());
    form.LoadFromStream(content);
    opened_content_ = form.SaveToStream();
    opened_modified_ = memo && memo->document()->isModified();
    form.SetMaxLength(memo ? memo->MaxLength : MaxLength());
    form.SetReadOnlyMode(GetResolvedReadOnly());
    form.SetModified(memo && memo->document()->isModified());
    if (memo) memo->document()->setModified(false);
    form.setWindowTitle(form.MaxLength() < 1 ? QStringLiteral("Long Memo")
                                             : QStringLiteral("Short Memo ( ") + QString::number(form.MaxLength()) +
                                                   QStringLiteral(" Chars Max )"));
    form.MoveEditorTo(screen_point);
    form.SetPhrases(SearchPhrases());
    form.show();
    // The first showing may lay the window out anew.
    form.MoveEditorTo(screen_point);
  } catch (const std::exception& e) {
    // The field stays as it was; nothing is reported to the user.
    TraceException(std::string("TQvRichText.ShowRichText: ") + e.what());
    if (rich_form_) {
      rich_form_->OnClose = nullptr;
      delete rich_form_.data();
    }
  }
}

void TQvRichText::CloseRichText() {
  if (FormShowing()) rich_form_->close();
}

void TQvRichText::RichTextClosed(TRichTextForm* form) {
  rich_form_ = nullptr;
  if (GetResolvedReadOnly()) return;
  TVdRMemo* memo = InnerMemo();
  bool modified = form->GetModified();
  // A text that did not change keeps the stored bytes, also when the window is marked modified.
  const bool changed = modified && form->SaveToStream() != opened_content_;
  // An edit that would drop what the editor could not show is stored only when the person agrees.
  if (changed && Validate() && !ConfirmLosses(form->ReadReport().Losses())) {
    modified = opened_modified_;
  } else if (changed) {
    TUpdatingGuard updating(*this);
    if (Validate()) {
      rtf_stream_ = form->SaveToStream();
      ReloadInner();
    } else if (memo) {
      SetRichEditText(memo, form->SaveToStream().toStdString());
    }
  }
  if (memo) memo->document()->setModified(modified);
  SetModified(modified);
  // A field being hidden is not made active again.
  if (hiding_) return;
  try {
    MakeActive();
  } catch (const std::exception& e) {
    TraceException(std::string("TQvRichText.RichTextClosed: ") + e.what());
  }
}

void TQvRichText::PaintEllipsis(QPainter& canvas, TGridManager&, const TRect& cell_rect,
                                const std::string& display_text, const std::string&, const TRect&) {
  const int button = ShowCellButton ? CellButtonSquare(cell_rect).Right - CellButtonSquare(cell_rect).Left + 3 : 0;
  PaintMemoEllipsis(canvas, cell_rect, display_text, display_text, button, ellipsis_bitmap_);
}

}  // namespace qv
