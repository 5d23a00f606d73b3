#include "script/host/gui/ovra_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTextEdit>

#include "config/column_component.h"
#include "controls/field_editors.h"
#include "foundation/program_errors.h"
#include "grids/grid_manager.h"
#include "platform/com/bstr.h"
#include "script/host/gui/ovra_editor_form.h"
#include "script/host/ovra_environment.h"
#include "script/host/ovra_snippet.h"
#include "script/host/script_debugger.h"
#include "script/host/script_host_services.h"
#include "shell/modal_state.h"

static void InitOvraEditorPictures() { Q_INIT_RESOURCE(ovra_editor_pictures); }

namespace qv {

namespace {

// A QLineEdit's own maximum length, which stands for no limit.
constexpr int kNoLengthLimit = 32767;

}  // namespace

// --- TOvraEdit ------------------------------------------------------------------------------------

TOvraEdit::TOvraEdit(TQvBaseControl* owner, TQvConfiguration* configuration) : TEditWithBtn(owner, configuration) {
  InitOvraEditorPictures();
  SetIcon("ELLIPSIS");
  ButtonFollowsState = false;
}

void TOvraEdit::DropDown(const QPoint& screen_point) {
  if (ShowMemoProc) ShowMemoProc(nullptr, screen_point, rect(), text().toStdString());
}

void TOvraEdit::hideEvent(QHideEvent* event) {
  TEditWithBtn::hideEvent(event);
  if (CloseMemoProc) CloseMemoProc();
}

// --- TqvOvraEditor --------------------------------------------------------------------------------

TqvOvraEditor::TqvOvraEditor(TColumnComponent* column, TQvConfiguration* configuration)
    : TQvEditWithBtn(column, configuration) {
  // A read-only script is still shown in the window.
  read_only_disables_ = false;
  InitOvraEditorPictures();
  SetButtonIcon("ELLIPSIS");
  OnPaintCell = [this](QPainter& canvas, TGridManager&, const TRect& cell_rect, const std::string& display_text,
                       const std::string& stored_text,
                       const TRect&) { PaintEllipsis(canvas, cell_rect, display_text, stored_text); };
  OnCellButtonClick = [this](QObject*, int, int, int, const TRect&, QWidget* window, const std::string& value) {
    OpenEditor(window, value);
  };
}

TqvOvraEditor::~TqvOvraEditor() {
  if (TOvraEdit* edit = InnerOvraEdit()) {
    edit->ShowMemoProc = nullptr;
    edit->CloseMemoProc = nullptr;
  }
  if (form_) form_->OnClose = nullptr;
}

TOvraEdit* TqvOvraEditor::InnerOvraEdit() const { return dynamic_cast<TOvraEdit*>(inner_.data()); }

TOurEdit* TqvOvraEditor::MakeEdit() {
  auto* edit = new TOvraEdit(this, Configuration());
  edit->ShowMemoProc = [this](QWidget* window, const QPoint&, const QRect&, const std::string& text) {
    OpenEditor(window, text);
  };
  edit->CloseMemoProc = [this] { CloseEditor(); };
  return edit;
}

bool TqvOvraEditor::CreateControl() {
  const bool made = TQvEditWithBtn::CreateControl();
  if (TOvraEdit* edit = InnerOvraEdit()) {
    edit->SetAllowMultipleLines(true);
    RefreshTabular();
  }
  return made;
}

void TqvOvraEditor::RefreshTabular() {
  TOvraEdit* edit = InnerOvraEdit();
  TGridManager* grid = GetGridManager();
  if (edit) edit->IsTabular = grid && grid->GetDisplayMode() == dmTabular;
}

void TqvOvraEditor::PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) {
  TQvEditWithBtn::PlaceInCell(parent, cell_rect, text);
  RefreshTabular();
  if (TOvraEdit* edit = InnerOvraEdit()) edit->selectAll();
}

bool TqvOvraEditor::FormShowing() const { return form_ && form_->isVisible(); }

bool TqvOvraEditor::GetInnerModified() {
  if (FormShowing()) return form_->GetModified();
  return TQvEditWithBtn::GetInnerModified();
}

std::string TqvOvraEditor::GetValueText() {
  try {
    if (FormShowing()) return form_->GetText();
    return TQvEditWithBtn::GetValueText();
  } catch (const std::exception& e) {
    ReportConfigurationError(Configuration(),
                             std::string("Exception raised in TqvOvraEditor.GetDataValue: ") + e.what());
    return std::string();
  }
}

void TqvOvraEditor::SetValueText(const char* text) { TQvEditWithBtn::SetValueText(text ? text : ""); }

bool TqvOvraEditor::OpenInDebugger() {
  IDebugApplication* application = ScriptDebugApplication();
  TGridManager* grid = GetGridManager();
  if (!application || !grid || grid->State() == gmInsert || !Configuration()) return false;
  try {
    TColumnComponent* name_column = grid->GetColumnByName("script_name");
    const char* name = name_column ? name_column->GetValueAsText() : nullptr;
    if (!name || !*name) return false;
    bool read_only = false;
    std::string code;
    TOvraProcObj* proc = nullptr;
    ScriptEnvironmentOf(*Configuration()).LoadScript(name, read_only, code, proc);
    auto* snippet = proc ? dynamic_cast<TOvraSnippetEx*>(proc->Snippet()) : nullptr;
    if (!snippet) return false;
    TOvraProcObj::AttachDebugDocument(proc);
    application->StartDebugSession();
    ComPtr<IApplicationDebugger> debugger;
    ComPtr<IApplicationDebuggerUI> ui;
    if (FAILED(application->GetDebugger(debugger.Put())) || !debugger ||
        FAILED(debugger->QueryInterface(IApplicationDebuggerUI::kIID, ui.PutVoid())) || !ui)
      return false;
    // The debugger's own window comes to the front when it can; not every debugger can.
    ComPtr<IDispatch> front;
    if (SUCCEEDED(ui->QueryInterface(IDispatch::kIID, front.PutVoid())) && front) {
      const std::string member = "BringToFront";
      DISPID id = DISPID_UNKNOWN;
      DISPPARAMS none;
      if (SUCCEEDED(front->GetIDsOfNames(GUID_NULL, &member, 1, 0, &id)))
        front->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    }
    snippet->SelectSession();
    return SUCCEEDED(ui->BringDocumentToTop(static_cast<IDebugDocumentText*>(snippet)));
  } catch (const std::exception&) {
    return false;
  }
}

void TqvOvraEditor::OpenEditor(QWidget* window, const std::string& cell_text) {
  if ((QApplication::keyboardModifiers() & Qt::ControlModifier) == 0 && OpenInDebugger()) return;
  if (!form_) {
    form_ = std::make_unique<TOvraEditorForm>();
    form_->setFont(font());
    form_->OnClose = [this] { EditorClosed(); };
  }
  if (form_->isVisible()) return;
  TOvraEdit* edit = InnerOvraEdit();
  TOvraEditorForm& form = *form_;
  try {
    if (edit) {
      saved_read_only_ = edit->isReadOnly();
      edit->setReadOnly(true);
    }
    // The limit the field holds: the column's MaxLength or its field's declared size.
    const int limit = edit && edit->maxLength() < kNoLengthLimit ? edit->maxLength() : MaxLength();
    form.SetMaxLength(limit);
    form.setWindowTitle(limit < 1 ? QStringLiteral("Long Memo")
                                  : QStringLiteral("Short Memo ( %1 Chars Max )").arg(limit));
    const bool read_only = GetResolvedReadOnly();
    form.SetReadOnlyLook(read_only);
    if (read_only || !edit) {
      form.SetText(cell_text);
      if (!read_only && window) {
        // The grid opens the cell for editing.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(window, &enter);
      }
    } else {
      form.ResetFileName();
      form.SetText(edit->text().toStdString());
      form.SetModified(edit->isModified());
    }
    TModalStateGuard modal(MainWindowOfSession(Configuration()));
    form.ShowModal();
  } catch (const std::exception& e) {
    ReportConfigurationError(Configuration(), std::string("TqvOvraEditor.OpenEditor: ") + e.what());
    if (edit) edit->setReadOnly(saved_read_only_);
    form_.reset();
  }
}

void TqvOvraEditor::CloseEditor() {
  if (FormShowing()) form_->close();
}

void TqvOvraEditor::EditorClosed() {
  TOvraEdit* edit = InnerOvraEdit();
  if (!form_ || GetResolvedReadOnly()) {
    if (edit) edit->setReadOnly(saved_read_only_);
    return;
  }
  if (!edit) return;
  const bool modified = form_->GetModified();
  edit->setText(QString::fromStdString(form_->GetText()));
  edit->setReadOnly(saved_read_only_);
  edit->setModified(modified);
  if (modified) InnerChanged(edit);
  if (edit->isVisible() && edit->isEnabled()) edit->setFocus();
}

void TqvOvraEditor::PaintEllipsis(QPainter& canvas, const TRect& cell_rect, const std::string& display_text,
                                  const std::string& stored_text) {
  const int cell_width = cell_rect.Right - cell_rect.Left;
  const int cell_height = cell_rect.Bottom - cell_rect.Top;
  const QFontMetrics metrics(canvas.font());
  const QString stored = QString::fromStdString(stored_text);
  const bool fits_height = !stored.contains(QLatin1Char('\n')) && metrics.height() <= cell_height;
  if (fits_height && metrics.horizontalAdvance(stored) <= cell_width) return;
  const int marker_width = metrics.horizontalAdvance(QStringLiteral("...")) + 7;
  if (ellipsis_.size() != QSize(marker_width, std::max(1, cell_height)))
    ellipsis_ = QImage(marker_width, std::max(1, cell_height), QImage::Format_ARGB32_Premultiplied);
  {
    QPainter marker(&ellipsis_);
    marker.setFont(canvas.font());
    marker.setPen(canvas.pen());
    marker.fillRect(ellipsis_.rect(), canvas.brush());
    marker.drawText(QPoint(2, 2 + metrics.ascent()), QStringLiteral("..."));
  }
  const QString first_line = QString::fromStdString(display_text).section(QLatin1Char('\n'), 0, 0).remove('\r');
  const int text_width = metrics.horizontalAdvance(first_line);
  const int left = text_width + marker_width < cell_width ? text_width + 2 : cell_width - marker_width;
  canvas.drawImage(QPoint(left, 0), ellipsis_);
}

void RegisterOvraEditor() {
  RegisterFieldEditor("TqvOvraEditor",
                      [](const TEditorChoice&, TColumnComponent& column,
                         TQvConfiguration* configuration) -> std::unique_ptr<TQvBaseControl> {
                        return std::make_unique<TqvOvraEditor>(&column, configuration);
                      });
}

}  // namespace qv
