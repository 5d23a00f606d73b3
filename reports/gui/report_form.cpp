/*
 * Runs reports from a dialog of search criteria and follows the report windows until the last one
 * closes. ShowDialog lays out the criteria and rebuilds the lists of columns and scripts; it has
 * to come before Run, which finds no script without a dialog. Run picks the path by the script's
 * type, and the Crystal path fills a fresh engine, runs the before hook, executes and captures the
 * window. Closing the last captured window leads through a posted message to AfterReport. The form
 * ends its own life through FreeLater, depending on running_, Kept and whether the dialog is
 * visible.
 */
#include "reports/gui/report_form.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "automation/wrapper_cache.h"
#include "config/qv_configuration.h"
#include "controls/base_control.h"
#include "database/connection/qv_database.h"
#include "foundation/gui/control_hash.h"
#include "foundation/modal_message.h"
#include "foundation/trace_service.h"
#include "grids/grid_editor.h"
#include "grids/grid_manager.h"
#include "notebook/notebook_windows.h"
#include "platform/reportengine/crpe.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"
#include "reports/gui/crpe_alias.h"
#include "reports/gui/report_dialog.h"
#include "reports/gui/report_object.h"
#include "script/host/ovra_environment.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"

namespace qv {

namespace {

// A caption coordinate with this value has not been set; PlaceCriterion replaces it with a
// position worked out from the control.
constexpr int kNotPlaced = -9;

// Decides whether a criterion's value may be turned into a date; blanks around the name and its
// letter case do not matter.
bool IsCalendar(const TColumnComponent& column) { return SameText(Trim(column.EditControl()), "calendar"); }

// Null when the column's editor is no grid editor. ShowDialog puts only columns with a non-null
// result into columns_, which is why loops over columns_ use the result without a test.
IGridEditor* GridEditorOf(TColumnComponent& column) { return dynamic_cast<IGridEditor*>(column.Editor()); }

// A text as a string literal of a formula: in single quotes, quotes doubled.
std::string FormulaLiteral(const std::string& value) {
  // O'Brien becomes 'O''Brien', so a quote inside a criterion cannot end the literal early.
  std::string quoted = "'";
  for (char c : value) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

// A text in double quotes for a formula assignment, quotes doubled.
std::string DoubleQuoted(const std::string& value) {
  std::string quoted = "\"";
  for (char c : value) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// The whole trimmed text has to be a number: "45000" gives 45000, while "45000x" and a blank text
// give false. Use the value only after true, because a half-numeric text has already changed it.
bool ParseDateNumber(const std::string& text, TDateTime& value) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return false;
  char* end = nullptr;
  value = std::strtod(trimmed.c_str(), &end);
  return end && *end == '\0';
}

// One digit from 1 to 9, or a T or Y, anywhere in the text makes the criterion required: "10", "Y"
// and "true" do, while "0", "N", "False" and an empty text do not.
bool RequiredText(const std::string& required) { return required.find_first_of("123456789TYty") != std::string::npos; }

// Only a result that converts to false stops a report. A hook that returns nothing, null or
// something that cannot be converted lets it run, and so does a missing hook, for which RunHook
// gives an empty result.
bool IsTrueResult(const Variant& result) {
  if (result.IsEmpty() || result.IsNull()) return true;
  try {
    return result.ToBool();
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace

// ReportFormat is the one property here that can be written, and setting it passes the range check
// of SetReportFormat. Execute leads to ShowOrRun, so its argument chooses between showing the
// dialog and running at once.
QV_PUBLISH(TReportFormComponent) {
  p.ReadOnly("Connect", &TReportFormComponent::Connect);
  p.ReadOnly("ColumnCount", &TReportFormComponent::ColumnCount);
  p.ReadOnly("ConfigurationDB", &TReportFormComponent::ConfigurationDB);
  p.ReadOnly("ReportTitle", &TReportFormComponent::ReportTitle);
  p.Property("ReportFormat", &TReportFormComponent::ReportFormat, &TReportFormComponent::SetReportFormat);
  p.ReadOnly("DesignMode", &TReportFormComponent::DesignMode);
  p.ReadOnly("HeaderKeysTable", &TReportFormComponent::HeaderKeysTable);
  p.ReadOnly("ReportScriptCount", &TReportFormComponent::ReportScriptCount);
  p.Method("Execute", &TReportFormComponent::ShowOrRun);
}

TReportFormComponent::TReportFormComponent() = default;

TReportDlg* TReportFormComponent::ReportDialog() const { return dialog_.data(); }

void TReportFormComponent::DialogDestroyed() { dialog_ = nullptr; }

// The order matters: the viewers lose their follower and the dialog its form pointer before
// anything is deleted, so neither can call back into a form that is half destroyed.
TReportFormComponent::~TReportFormComponent() {
  before_ = {};
  after_ = {};
  // The windows still followed tell nobody when they close.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* viewer = dynamic_cast<TCRViewDlg*>(top);
        viewer && std::find(captures_.begin(), captures_.end(), viewer->Handle()) != captures_.end())
      viewer->SetFollower(nullptr);
  // The move empties the member now, while the release itself waits for the event loop and so
  // cannot run in the middle of this destructor.
  ReleaseLater(std::move(running_reference_));
  if (TReportDlg* dialog = dialog_.data()) {
    dialog->DetachForm();
    dialog_ = nullptr;
    // An embedded dialog belongs to its MDI frame, so deleting the frame deletes both; deleting
    // the dialog alone would leave an empty frame behind.
    if (QMdiSubWindow* frame = dialog->Frame())
      delete frame;
    else
      delete dialog;
  }
}

void TReportFormComponent::AfterCreate() {
  TCustomReportFormComponent::AfterCreate();
  if (TQvConfiguration* session = Session())
    if (TQvDatabase* database = session->ActiveDatabase()) configuration_db_ = database->DatabaseName();
}

// Hides the dialog at once but deletes the form on a later turn of the event loop, so that methods
// of the form or dialog still on the call stack can return. The freeing_ flag makes repeated calls
// harmless. The timer holds a bare this, so nothing else may delete the form after this call.
void TReportFormComponent::FreeLater() {
  if (freeing_) return;
  freeing_ = true;
  if (TReportDlg* dialog = dialog_.data()) {
    if (dialog->Frame()) dialog->Frame()->hide();
    dialog->hide();
  }
  QTimer::singleShot(0, qApp, [this] { delete this; });
}

// Empty when FindWrapper has no wrapper for this form. The cast through qv98::IAutoObject settles
// which IUnknown base of the wrapper is taken.
ComPtr<IUnknown> TReportFormComponent::AutomationReference() const {
  TQvAutoObject* wrapper = FindWrapper(this);
  return wrapper ? ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<qv98::IAutoObject*>(wrapper)))
                 : ComPtr<IUnknown>();
}

// The timer's lambda keeps its own counted copy, so the reference given up here lasts until the
// event loop runs again. Callers use it where dropping the last reference at once could destroy an
// object that is still at work.
void ReleaseLater(ComPtr<IUnknown> reference) {
  if (!reference) return;
  QTimer::singleShot(0, qApp, [reference]() mutable { reference.Reset(); });
}

// ---------------------------------------------------------------- opening

TReportFormComponent* TReportFormComponent::OpenReportForm(std::unique_ptr<TReportScriptComponent> script,
                                                           TQvConfiguration& session, TReportDoneEvent report_done,
                                                           THeaderKeysEvent header_keys) {
  // The unique_ptr frees the form if a step below throws; the caller gets it only at the final
  // release.
  auto form = std::make_unique<TReportFormComponent>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = &session;
  build.key_list = &keys;
  form->CreateFromTemplate(build);
  form->OnReportDone = std::move(report_done);
  form->OnHeaderKeys = std::move(header_keys);
  form->SetHelpContext(script->HelpContext());
  form->SetText(script->Text());
  // Makes the dialog and fills the lists without showing anything. It has to come before the
  // script is added below, because ShowDialog clears scripts_ and the format box.
  form->ShowDialog(false);
  form->before_ = {script->BeforeReportCode(), script.get()};
  form->after_ = {script->AfterReportCode(), script.get()};
  // The plain pointer is taken before the move, which leaves script null; own_script_ then keeps
  // the object alive for as long as the form.
  TReportScriptComponent* own = script.get();
  form->own_script_ = std::move(script);
  auto at = std::find(form->scripts_.begin(), form->scripts_.end(), own);
  // The list and the format box grow together, since the box's index is used as the index into
  // scripts_. If the template brought two scripts, this one gets index 2 in both, and that index
  // is selected next.
  if (at == form->scripts_.end()) {
    form->scripts_.push_back(own);
    form->dialog_->ReportFormatBox()->addItem(QString::fromStdString(own->Text()));
  }
  form->SetReportFormat(
      static_cast<int>(std::find(form->scripts_.begin(), form->scripts_.end(), own) - form->scripts_.begin()));
  return form.release();
}

TReportFormComponent* TReportFormComponent::RunReportForm(std::unique_ptr<TReportScriptComponent> script,
                                                          TQvConfiguration& session, TReportDoneEvent report_done,
                                                          THeaderKeysEvent header_keys) {
  // The returned form may already be waiting for its deletion, so a caller should not hold on to
  // the pointer past the current event.
  TReportFormComponent* form =
      OpenReportForm(std::move(script), session, std::move(report_done), std::move(header_keys));
  try {
    form->Run();
  } catch (...) {
    // While running_ is set a report window is still being followed, and AfterReport decides about
    // the form's end; freeing it here would cut that off.
    if (!form->running_) form->FreeLater();
    throw;
  }
  // Nothing is left to wait for: no report window, no visible dialog and nobody who asked to keep
  // the form.
  if (!form->running_ && !form->dialog_->isVisible() && !form->Kept) form->FreeLater();
  return form;
}

// ---------------------------------------------------------------- the dialog

void TReportFormComponent::PlaceCriterion(TColumnComponent& column) {
  // Moves the column's own editor into the scroll box and gives it a caption label. A column
  // without a grid editor, or whose editor has no widget, is left out of the layout.
  IColumnEditor* plain = column.GetInternalControl();
  IGridEditor* editor = dynamic_cast<IGridEditor*>(plain);
  if (!editor || !editor->EditorWidget()) return;
  QWidget* criteria = dialog_->ScrollBox()->widget();
  QWidget* widget = editor->EditorWidget();
  widget->setParent(criteria);
  widget->setFont(dialog_->ScrollBox()->font());
  editor->SetColor(0xFFFFFF);
  editor->SetEnabled(true);
  editor->SetReadOnly(false);
  editor->SetValidate(true);
  // A size below 1 means none was given. With ControlWidth 0 and ColumnWidth 120 the editor
  // becomes 120 wide, and with ControlHeight 0 it becomes 24 high.
  const int width = column.ControlWidth() < 1 ? column.ColumnWidth() : column.ControlWidth();
  const int height = column.ControlHeight() < 1 ? 24 : column.ControlHeight();
  widget->setGeometry(column.ControlLeft(), column.ControlTop(), std::max(width, 1), height);
  widget->setVisible(column.IsVisible());

  // The derived position is stored in the column, so later calls find it set. A control at left
  // 100 and top 40 gets a caption at 97 and 43.
  if (column.CaptionTop() == kNotPlaced) column.captionTop_ = column.ControlTop() + 3;
  if (column.CaptionLeft() == kNotPlaced) column.captionLeft_ = column.ControlLeft() - 3;
  auto* label = new TFocusLabel(QString::fromStdString(column.GetCaption() + ":"), criteria);
  label->Tag = &column;
  label->SetFocusControl(editor);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->setAlignment(Qt::AlignRight | Qt::AlignTop);
  // The size has to be taken after the bold font is set, because the next step uses the label's
  // width.
  label->adjustSize();
  // CaptionLeft is the label's right edge, not its left one: with CaptionLeft 97 and a label 60
  // wide, the label starts at 37 and ends next to the editor.
  label->move(column.CaptionLeft() - label->width(), column.CaptionTop());
  label->setVisible(column.CaptionLeft() > 0 && column.CaptionTop() > 0 && column.CaptionVisible() &&
                    column.IsVisible());
  // Ties the label to its editor; ShowDialog gets it back through DetailLabel when it measures how
  // far down the criteria reach.
  if (auto* control = dynamic_cast<TQvBaseControl*>(widget)) control->SetDetailLabel(label);
}

void TReportFormComponent::ShowDialog(bool show) {
  // The dialog is made once and used again by later calls, while the lists and the layout below
  // are built anew each time.
  if (!dialog_) {
    dialog_ = new TReportDlg(Session(), this);
    if (!dialog_->CrystalRPE()) throw Exception("Cannot allocate Crystal Engine.");
  }
  TReportDlg& dialog = *dialog_;
  std::string caption;
  for (char c : Text()) {
    caption += c;
    if (c == '&') caption += '&';
  }
  dialog.setWindowTitle(QString::fromStdString(caption));
  columns_.clear();
  scripts_.clear();
  // Signals stay off while the box is filled, so no format change is handled while the list is
  // only partly built.
  dialog.ReportFormatBox()->blockSignals(true);
  dialog.ReportFormatBox()->clear();
  for (int i = 0; i < GetRelatedCount(); ++i) {
    TQvComponent* child = GetSortedRelated(i);
    if (auto* column = dynamic_cast<TColumnComponent*>(child)) {
      PlaceCriterion(*column);
      if (GridEditorOf(*column)) columns_.push_back(column);
    } else if (auto* script = dynamic_cast<TCustomReportScriptComponent*>(child); script && script->IsVisible()) {
      // A script goes into scripts_ and the box in the same step, and a hidden one into neither.
      // This keeps the box's current index valid as an index into scripts_, on which
      // ActiveReportScript relies.
      scripts_.push_back(script);
      dialog.ReportFormatBox()->addItem(QString::fromStdString(script->Text()));
    }
  }
  dialog.ReportFormatBox()->blockSignals(false);

  // Tab order by DetailTabOrder: each position in turn takes the smallest of the rest.
  for (std::size_t i = 0; i < columns_.size(); ++i)
    for (std::size_t j = i + 1; j < columns_.size(); ++j)
      if (columns_[j]->DetailTabOrder() < columns_[i]->DetailTabOrder()) std::swap(columns_[i], columns_[j]);
  QWidget* previous = nullptr;
  int lowest = 0;
  for (TColumnComponent* column : columns_) {
    QWidget* widget = GridEditorOf(*column)->EditorWidget();
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
    // QRect::bottom() is the last row inside the rectangle, so 1 is added: an editor at top 40
    // with height 24 has bottom 63 and sets lowest to 64. Hidden editors do not count.
    if (column->IsVisible()) lowest = std::max(lowest, widget->geometry().bottom() + 1);
    if (auto* control = dynamic_cast<TQvBaseControl*>(widget))
      if (QWidget* label = control->DetailLabel(); label && !label->isHidden())
        lowest = std::max(lowest, label->geometry().bottom() + 1);
  }
  if (previous) QWidget::setTabOrder(previous, dialog.ReportFormatBox());
  QWidget::setTabOrder(dialog.ReportFormatBox(), dialog.ReportTitleBox());
  QWidget::setTabOrder(dialog.ReportTitleBox(), dialog.RunButton());
  QWidget::setTabOrder(dialog.RunButton(), dialog.CloseButton());
  QWidget::setTabOrder(dialog.CloseButton(), dialog.ClearButton());
  QWidget* criteria = dialog.ScrollBox()->widget();
  criteria->resize(std::max(dialog.ScrollBox()->width(), criteria->childrenRect().right() + 1), std::max(lowest, 1));
  // Leaves 10 pixels beyond the lowest editor or label, so 64 gives a height of 74. Without
  // criteria the height is 0, which hides the panel.
  dialog.SetUserHeight(columns_.empty() ? 0 : 10 + lowest);
  // The dialog's accessibility object lists the criteria editors now laid out.
  RebuildAccessibleChildren(&dialog);

  if (show) {
    TEmbedding* main = Session() ? dynamic_cast<TEmbedding*>(Session()->MainWindow()) : nullptr;
    if (main && main->Desktop() && main->MdiArea) {
      // The dialog is centred in the area: the notebooks' cascade does not count it.
      const int cascade_left = main->CascadeLeft, cascade_top = main->CascadeTop;
      dialog.PlaceInMainWindow(dialog.width(), dialog.height(), 0);
      main->CascadeLeft = cascade_left;
      main->CascadeTop = cascade_top;
      if (QMdiSubWindow* frame = dialog.Frame()) {
        frame->setWindowState(Qt::WindowNoState);
        frame->setWindowFlags(frame->windowFlags() & ~Qt::WindowMaximizeButtonHint);
        // The max keeps a frame larger than the area at 0, so its title bar and left edge stay
        // within reach.
        frame->move(std::max(0, (main->MdiArea->viewport()->width() - frame->width()) / 2),
                    std::max(0, (main->MdiArea->viewport()->height() - frame->height()) / 2));
        frame->show();
        main->MdiArea->setActiveSubWindow(frame);
      }
      dialog.show();
    } else {
      dialog.show();
    }
    dialog.raise();
    dialog.activateWindow();
  }
  if (!scripts_.empty()) {
    // Choosing the first format silently keeps the format hook from running here; it runs once,
    // from InitializeReportCriteria, when the criteria have their initial values.
    dialog.ReportFormatBox()->blockSignals(true);
    dialog.ReportFormatBox()->setCurrentIndex(0);
    dialog.ReportFormatBox()->blockSignals(false);
    dialog.ReportTitleBox()->setText(QString::fromStdString(scripts_.front()->Title()));
  }
  // Done for a dialog that stays hidden too, so that a report run without showing it starts from
  // initialised criteria.
  InitializeReportCriteria();
  if (show) ActivateFirstCriterion();
}

void TReportFormComponent::ShowOrRun(bool show) {
  if (show) {
    ShowDialog(true);
    return;
  }
  // Goes through the button's handler and not straight to Run, so missing required criteria are
  // reported here too. No dialog is made on this path: without an earlier ShowDialog there is no
  // active script and nothing runs.
  RunButtonClick();
}

void TReportFormComponent::ActivateFirstCriterion() {
  if (!dialog_) return;
  for (TColumnComponent* column : columns_) {
    QWidget* widget = GridEditorOf(*column)->EditorWidget();
    // isVisibleTo asks whether the editor would show if the dialog did, so the choice does not
    // depend on the dialog being on screen already.
    if (widget->isVisibleTo(dialog_) && widget->isEnabled()) {
      GridEditorOf(*column)->FocusFirst();
      return;
    }
  }
  dialog_->ReportFormatBox()->setFocus(Qt::OtherFocusReason);
}

// The hook comes after the loop so that its script sees every criterion initialised and can
// overwrite those values.
void TReportFormComponent::InitializeReportCriteria() {
  for (TColumnComponent* column : columns_)
    if (IGridEditor* editor = GridEditorOf(*column)) editor->RunInitializeField();
  RunFormHook(ReportFormatChangedCode(), "report format changed", "ReportFormatChangedCode");
}

// The new script's title replaces whatever stands in the title box, including text typed by the
// user. The hook comes afterwards and can therefore change that title.
void TReportFormComponent::FormatChanged() {
  if (TCustomReportScriptComponent* script = ActiveReportScript(); script && dialog_)
    dialog_->ReportTitleBox()->setText(QString::fromStdString(script->Title()));
  RunFormHook(ReportFormatChangedCode(), "report format changed", "ReportFormatChangedCode");
}

TColumnComponent* TReportFormComponent::FindColumn(const std::string& name) const {
  const int index = IndexOfColumn(name);
  return index < 0 ? nullptr : columns_[static_cast<std::size_t>(index)];
}

// Compares without regard to letter case and returns the first match, or -1. The index follows
// columns_, which ShowDialog sorted by tab order, and not the order of the related components.
int TReportFormComponent::IndexOfColumn(const std::string& name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (SameText(columns_[i]->SourceColumnName(), name)) return static_cast<int>(i);
  return -1;
}

// Throws for a bad index, whereas ActiveReportScript returns null when no format is selected.
TCustomReportScriptComponent* TReportFormComponent::ReportScript(int index) const {
  if (index < 0 || index >= ReportScriptCount()) throw Exception("Format is out of range.");
  return scripts_[static_cast<std::size_t>(index)];
}

int TReportFormComponent::ReportFormat() const { return dialog_ ? dialog_->ReportFormatBox()->currentIndex() : -1; }

void TReportFormComponent::SetReportFormat(int index) {
  if (index < 0 || index >= ReportScriptCount() || !dialog_) throw Exception("Format is out of range.");
  dialog_->ReportFormatBox()->setCurrentIndex(index);
  // Called directly because the box sends no change signal when the index is already current;
  // title and hook are brought up to date in that case too.
  FormatChanged();
}

TCustomReportScriptComponent* TReportFormComponent::ActiveReportScript() const {
  const int index = ReportFormat();
  return index >= 0 && index < ReportScriptCount() ? scripts_[static_cast<std::size_t>(index)] : nullptr;
}

std::string TReportFormComponent::ReportTitle() const {
  return dialog_ ? dialog_->ReportTitleBox()->text().toStdString() : std::string();
}

// ---------------------------------------------------------------- running

std::string TReportFormComponent::CriterionText(TColumnComponent& column) const {
  IColumnEditor* editor = column.Editor();
  return editor ? editor->GetDataValue() : std::string();
}

void TReportFormComponent::RunButtonClick() {
  for (TColumnComponent* column : columns_) {
    // A criterion holding only blanks counts as missing. The search stops at the first one, so the
    // user is led to one field at a time, in tab order.
    if (!RequiredText(column->GetRequired()) || !Trim(CriterionText(*column)).empty()) continue;
    // The criterion gets the focus before the box and again when the box has gone: the end of
    // the modal state re-enables the main window, whose focus may pass to another of its
    // windows until the window manager has given the main window back its focus.
    const auto focus = [dialog = dialog_, editor = GridEditorOf(*column)] {
      // Tested on every call, since the user may have closed the dialog between the message and a
      // delayed call.
      if (!dialog || !editor || !dialog->isVisible()) return;
      if (QMdiSubWindow* frame = dialog->Frame(); frame && frame->mdiArea())
        frame->mdiArea()->setActiveSubWindow(frame);
      editor->FocusFirst();
    };
    focus();
    ModalMessageDlg("Report form missing required search criteria.", mtWarning, MsgDlgButton(mbOK));
    focus();
    // With the dialog as context object, Qt drops the timers still pending when the dialog is
    // destroyed.
    for (int delay : {0, 100, 300}) QTimer::singleShot(delay, dialog_, focus);
    return;
  }
  Run();
}

void TReportFormComponent::CloseButtonClick() {
  if (dialog_) dialog_->close();
}

void TReportFormComponent::Run() {
  TCustomReportScriptComponent* script = ActiveReportScript();
  if (!script) return;
  // The letters are looked for anywhere in the type and in a fixed order, so "CE" runs as C and
  // "SE" as S. A type with none of them runs no report, only the preview hook.
  const std::string type = UpperCase(script->ReportType());
  if (type.find('C') != std::string::npos)
    RunCrystalReport(*script, false);
  else if (type.find('S') != std::string::npos)
    RunCrystalReport(*script, true);
  else if (type.find('E') != std::string::npos)
    RunScriptOnly(*script);
  RunFormHook(OnPreviewCode(), "on preview", "OnPreviewCode");
}

// Each hook is chosen separately: a script with only before code still gets the form's after code.
// The component that supplied the procedure becomes its self.
void TReportFormComponent::ChooseHooks(TCustomReportScriptComponent& script) {
  after_ = script.AfterReportCode() ? THook{script.AfterReportCode(), &script} : THook{AfterReportCode(), this};
  before_ = script.BeforeReportCode() ? THook{script.BeforeReportCode(), &script} : THook{BeforeReportCode(), this};
}

// Gives an empty result when there is no environment or no procedure, which the before step counts
// as consent to run. The sender is the form even where self is the script.
Variant TReportFormComponent::RunHook(const THook& hook, const std::string& label, const std::string& script_name) {
  Variant result;
  TOvraEnvironment* environment = EnvironmentOf(Session());
  if (!environment || !hook.procedure) return result;
  TScriptCall call;
  call.self = hook.self;
  call.event_name = script_name;
  call.sender = static_cast<TReflected*>(this);
  call.script_name = label;
  call.result = &result;
  environment->ExecuteProcProtected(hook.procedure, call);
  return result;
}

void TReportFormComponent::RunFormHook(TOvraProc* procedure, const std::string& label, const std::string& script_name) {
  RunHook({procedure, this}, label, script_name);
}

// A data source named by the script wins over the system's connection. Data source Sales and
// database Ledger give a text that begins with "DSN=Sales;" and ends with "DSQ=Ledger"; for Oracle
// the part after "DSQ=" stays empty.
std::string TReportFormComponent::Connect() const {
  TQvConfiguration* session = Session();
  TQvDatabase* database = session ? session->ActiveDatabase() : nullptr;
  std::string name = database ? database->Database() : std::string();
  if (database && database->DatabaseType() == dbtOracle) name.clear();
  TCustomReportScriptComponent* script = ActiveReportScript();
  if (script && !script->Datasource().empty()) {
    return "DSN=" + script->Datasource() + ";UID=" + (database ? database->DatabaseUsername() : std::string()) +
           ";PWD=" + (database ? database->DatabasePassword() : std::string()) + ";DSQ=" + name;
  }
  TSystemComponent* system = session ? session->SystemComponentObject() : nullptr;
  return system ? system->GetConnect() : std::string();
}

// Splits at semicolons and replaces only the value of an entry named PWD, in any letter case:
// "DSN=Sales;PWD=abc;DSQ=X" becomes "DSN=Sales;PWD=***;DSQ=X". Other entries and a semicolon at
// the end are kept as they are.
std::string TReportFormComponent::MaskedConnect(const std::string& connect) {
  std::string masked;
  std::size_t start = 0;
  while (start <= connect.size()) {
    std::size_t end = connect.find(';', start);
    if (end == std::string::npos) end = connect.size();
    std::string entry = connect.substr(start, end - start);
    const std::size_t equals = entry.find('=');
    if (equals != std::string::npos && SameText(Trim(entry.substr(0, equals)), "PWD"))
      entry = entry.substr(0, equals + 1) + "***";
    if (start > 0) masked += ';';
    masked += entry;
    start = end + 1;
  }
  return masked;
}

void TReportFormComponent::BuildSelectionFormula(TStringList& formula) {
  bool first = true;
  for (TColumnComponent* column : columns_) {
    if (column->ReportFilter().empty()) continue;
    // The first column with a filter clears the formula already there, even if its criterion is
    // blank. When no column has a filter, the existing formula stays untouched.
    if (first) formula.Clear();
    first = false;
    const std::string value = CriterionText(*column);
    if (Trim(value).empty()) continue;
    std::string literal;
    TDateTime date = 0;
    // A calendar value that is not a plain number falls through to the quoted literal. A date of
    // year 2001, month 2 and day 3 gives DATE(2001, 2, 3), without leading zeros.
    if (IsCalendar(*column) && ParseDateNumber(value, date)) {
      const TDateParts parts = DecodeDate(date);
      literal = "DATE(" + std::to_string(parts.Year) + ", " + std::to_string(parts.Month) + ", " +
                std::to_string(parts.Day) + ")";
    } else {
      literal = FormulaLiteral(value);
    }
    // Both sides are lowered so that the marker is found in any letter case; the inserted value
    // keeps its own. For column Region and value North, "{Orders.Region} = :Region" becomes
    // "{orders.region} = 'North'".
    const std::string filter = LowerCase(column->ReportFilter());
    const std::string marker = ":" + LowerCase(column->SourceColumnName());
    std::string text;
    for (std::size_t at = 0; at < filter.size();) {
      if (!marker.empty() && filter.compare(at, marker.size(), marker) == 0) {
        text += literal;
        at += marker.size();
      } else {
        text += filter[at++];
      }
    }
    // The joining word goes in only between two conditions, so a skipped blank criterion leaves no
    // stray AND.
    if (formula.Count() > 0) formula.Add(" AND ");
    formula.Add(text);
  }
}

std::string TReportFormComponent::ParameterValue(TColumnComponent& column) const {
  const std::string value = CriterionText(column);
  TDateTime date = 0;
  // Dates go out in the system component's own format. Without that component, or when the value
  // is no number, the editor's text is passed on unchanged.
  if (IsCalendar(column) && ParseDateNumber(value, date)) {
    TSystemComponent* system = Session() ? Session()->SystemComponentObject() : nullptr;
    if (system) return FormatDateTime(system->CrystalDateFormat(), date);
  }
  return value;
}

void TReportFormComponent::ApplyParameterList(TCrpe& report, const std::string& subreport, const std::string& list) {
  // Parameters are passed by position. "Region;'';12;"x"" sets position 0 to the value of
  // criterion Region, 1 to an empty text, 2 to 12 and 3 to x. The split at semicolons comes first,
  // so a quoted text cannot contain one.
  int index = 0;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    // Blanks, tabs and line breaks after a ";" are skipped.
    const std::size_t first = entry.find_first_not_of(" \t\r\n");
    entry = first == std::string::npos ? std::string() : entry.substr(first);
    start = end + 1;
    try {
      // Criterion names are tried before the literal forms, so an entry that matches a column
      // stands for that column's value.
      if (TColumnComponent* column = FindColumn(entry)) {
        report.SetParameter(subreport, index++, ParameterValue(*column));
      } else if (entry.empty() || entry == "\"\"" || entry == "''") {
        report.SetParameter(subreport, index++, std::string());
      } else if (entry[0] >= '0' && entry[0] <= '9') {
        report.SetParameter(subreport, index++, entry);
      } else if (entry.size() > 2 && (entry.front() == '"' || entry.front() == '\'') && entry.back() == entry.front()) {
        report.SetParameter(subreport, index++, entry.substr(1, entry.size() - 2));
      } else if (SameText(entry, "$HeaderKeyTable") && OnHeaderKeys) {
        // The handler installed for notebooks fills the table name only while it is empty, so
        // several such entries in one run share a single table.
        OnHeaderKeys(*this, header_keys_table_);
        report.SetParameter(subreport, index++, header_keys_table_);
      }
    } catch (const std::exception& e) {
      // A bad entry is reported to the session and the loop goes on with the next one, so one
      // mistake does not stop the whole report.
      if (Session())
        Session()->ReportConfigurationError(std::string("Problem with stored procedure config: ") + e.what());
    }
    if (end == list.size()) break;
  }
}

void TReportFormComponent::ApplyStoredProcedureParams(TCrpe& report, const std::string& params) {
  // The part before the first "|" belongs to the main report, and each later part names its
  // subreport before a colon. "Region;5|Totals:Region" gives the main report two parameters and
  // subreport Totals one.
  std::size_t start = 0;
  bool main = true;
  while (start <= params.size()) {
    std::size_t end = params.find('|', start);
    if (end == std::string::npos) end = params.size();
    const std::string entry = params.substr(start, end - start);
    if (main) {
      ApplyParameterList(report, "", entry);
      main = false;
    } else {
      const std::size_t colon = entry.find(':');
      if (colon == std::string::npos) {
        // A later part without a colon is reported and skipped; the parts after it are still
        // applied.
        if (Session()) Session()->ReportConfigurationError("Subreport parameters need a report name specified.");
      } else {
        ApplyParameterList(report, Trim(entry.substr(0, colon)), entry.substr(colon + 1));
      }
    }
    if (end == params.size()) break;
    start = end + 1;
  }
}

void TReportFormComponent::CallReportDone() {
  if (!OnReportDone) return;
  // The callback is taken out and cleared before it is called, so it runs at most once, even if it
  // leads back here or both a failure and a later step ask for it.
  TReportDoneEvent done = std::move(OnReportDone);
  OnReportDone = nullptr;
  done(*this);
}

void TReportFormComponent::RunCrystalReport(TCustomReportScriptComponent& script, bool stored_procedure) {
  // Each run starts with a new engine, so formulas and parameters of an earlier run cannot carry
  // over. The reference to the report is taken only after the reset, which frees the old object.
  if (!dialog_ || !dialog_->ResetEngine()) throw Exception("Cannot allocate Crystal Engine.");
  TCrpe& report = *dialog_->CrystalRPE();
  ChooseHooks(script);
  const std::string title = ReportTitle();
  TTraceSection section("Running report script %2(%3) as report '%1'.",
                        {TTraceArg(title), TTraceArg(script.ComponentName()), TTraceArg(script.ComponentKey())});

  // The report file comes from its file component.
  TQvConfiguration& session = *Session();
  {
    // The unique_ptr owns the file component and drops it at the end of this block, once the local
    // file name has been handed to the report.
    TQvComponent* built = session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, script.ReportFile(), -1);
    std::unique_ptr<TFileComponent> file(VerifyComponentClass<TFileComponent>(built));
    report.SetReportName(file->GetLocalFileName());
  }
  report.SetConnect(Connect());
  report.SetWindowTitle(title);
  report.SetReportTitle(title);
  report.PreviewZoom = 100;
  report.WindowWidth = 808;
  report.WindowHeight = 600;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->size() : QSize(1024, 768);
  // Both sides must be larger: 1024 by 768 gives the normal 808 by 600 window, while 1280 by 600
  // gives a maximised one.
  if (size.width() > 800 && size.height() > 600) {
    report.WindowState = wsNormal;
  } else {
    report.WindowTop = 0;
    report.WindowLeft = 0;
    report.WindowState = wsMaximized;
  }
  TSystemComponent* system = session.SystemComponentObject();
  report.Formulas().Clear();
  report.Formulas().Add("By=StringVar User := " + DoubleQuoted("BY: " + (system ? system->UserName() : std::string())));
  report.Formulas().Add("Firm=StringVar Firm := " + DoubleQuoted(system ? system->FirmName() : std::string()));

  // Run is disabled before any hook or engine call, so the same form cannot be started twice; each
  // way out below that leaves no report window enables it again.
  dialog_->EnableControls(false, true);
  try {
    // Comes before the criteria are read, so the script can still change their values for this
    // run.
    const Variant before = RunHook(before_, "before report", "BeforeReportCode");
    if (stored_procedure)
      ApplyStoredProcedureParams(report, script.StoredProcedureParams());
    else
      BuildSelectionFormula(report.SelectionFormula());
    if (IsTrueResult(before)) {
      running_ = true;
      report.Execute();
    }
    // No window means there is nothing to follow, for example because the before hook returned
    // false; the dialog is then ready for another run at once.
    if (report.ReportWindow() != 0) {
      CaptureWindow(report.ReportWindow());
    } else {
      running_ = false;
      dialog_->EnableControls(true, true);
    }
  } catch (const ECrpeError& e) {
    running_ = false;
    // A failed run reports its end too, which lets a notebook drop the key table it provided. The
    // dialog is tested again after the callback.
    CallReportDone();
    if (dialog_) dialog_->EnableControls(true, true);
    section.Fail(e.what());
    throw Exception(std::string("Crystal Reports returned the following error.\r\n") + e.what());
  } catch (const std::exception& e) {
    running_ = false;
    CallReportDone();
    if (dialog_) dialog_->EnableControls(true, true);
    section.Fail(MaskedConnect(e.what()));
    throw Exception(std::string("There was a problem running the Crystal Report.\r\n") + MaskedConnect(e.what()));
  }
}

void TReportFormComponent::RunScriptOnly(TCustomReportScriptComponent& script) {
  ChooseHooks(script);
  // The script is the whole job here: its result is not looked at, and no report window is opened
  // by this method.
  RunHook(before_, "before report", "BeforeReportCode");
  running_ = false;
}

// ---------------------------------------------------------------- following the report window

void TReportFormComponent::CaptureWindow(std::intptr_t window) {
  // Zero stands for the report window that is active at the moment; if there is none, nothing is
  // captured.
  if (window == 0) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* viewer = dynamic_cast<TCRViewDlg*>(top); viewer && viewer->isActiveWindow()) window = viewer->Handle();
  }
  // A window is listed once only. ReleaseWindow counts on this when it takes an empty list as the
  // sign that the last report window has closed.
  if (window == 0 || std::find(captures_.begin(), captures_.end(), window) != captures_.end()) return;
  TCRViewDlg* viewer = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* found = dynamic_cast<TCRViewDlg*>(top); found && found->Handle() == window) viewer = found;
  if (!viewer) return;  // not a report window of this process
  viewer->SetFollower(this);
  captures_.push_back(window);
  // Taken once for all windows of a run. It keeps the form's automation object referenced until
  // AfterReport lets it go.
  if (!running_reference_) running_reference_ = AutomationReference();
  if (dialog_) dialog_->EnableControls(false, false);
  running_ = true;
  viewer->raise();
  viewer->activateWindow();
}

void TReportFormComponent::ReleaseWindow(std::intptr_t window) {
  std::erase(captures_, window);
  // With two windows open, closing the first only shortens the list; the after step waits for the
  // second.
  if (!captures_.empty()) return;
  if (dialog_) {
    // Posted and not called directly, so the after step runs once the closing of the viewer has
    // finished.
    dialog_->PostExecuteOvra(this);
    if (dialog_->isVisible()) dialog_->raise();
  }
}

void TReportFormComponent::AfterReport() {
  // Dropped once this step is over: the reference may be all that keeps the form.
  ReleaseLater(std::move(running_reference_));
  // The hook goes before CallReportDone because a notebook drops the key table in that callback,
  // and the after script may still need it. running_ stays set until both are over.
  RunHook(after_, "after report", "AfterReportCode");
  CallReportDone();
  running_ = false;
  if (!dialog_) return;
  if (dialog_->isVisible()) {
    dialog_->EnableControls(true, true);
    // The dialog takes the focus back, also once the window manager has given the main window
    // its focus again (which may pass to another of its windows first).
    const auto focus = [this, dialog = dialog_] {
      // running_ is tested so that a delayed call does not pull the focus away from a report
      // started again in the meantime.
      if (!dialog || !dialog->isVisible() || running_) return;
      if (QMdiSubWindow* frame = dialog->Frame(); frame && frame->mdiArea())
        frame->mdiArea()->setActiveSubWindow(frame);
      dialog->activateWindow();
      // Focus already inside the dialog is left alone, so a user who has started typing is not
      // sent back to the first criterion.
      if (!dialog->isAncestorOf(QApplication::focusWidget())) ActivateFirstCriterion();
    };
    focus();
    for (int delay : {0, 100, 300}) QTimer::singleShot(delay, dialog_, focus);
    // Frees the engine of the finished run and makes a new one for the next; if that fails, the
    // form is of no further use and goes.
    if (!dialog_->ResetEngine()) FreeLater();
  } else if (!Kept) {
    FreeLater();
  }
}

// ---------------------------------------------------------------- closing

bool TReportFormComponent::DialogCloseQuery() {
  // Closing is refused in design mode, and the user is told why.
  if (!design_mode_) return true;
  ModalMessageDlg("You may not close this report while in design mode.", mtWarning, MsgDlgButton(mbOK));
  return false;
}

void TReportFormComponent::DialogClosed() {
  // Gives the focus to the active window of the main area, unless that is the frame that is just
  // closing.
  if (TEmbedding* main = Session() ? dynamic_cast<TEmbedding*>(Session()->MainWindow()) : nullptr)
    if (main->MdiArea)
      if (QMdiSubWindow* active = main->MdiArea->activeSubWindow(); active && active != dialog_->Frame())
        active->setFocus(Qt::OtherFocusReason);
  // A kept form outlives its dialog's closing; otherwise closing the dialog ends the form.
  if (!Kept) FreeLater();
}

// ---------------------------------------------------------------- installation

namespace {

std::unique_ptr<TQvComponent> MakeReportForm() { return std::make_unique<TReportFormComponent>(); }

// Adapts the main window's report services to this form. Each entry takes ownership of a general
// component, and one of the wrong class is simply destroyed, with nothing shown or run.
class TReportFormItems : public IReportComponents {
public:
  void ShowReportFormDialog(std::unique_ptr<TQvComponent> report_form) override {
    Show(std::move(report_form), {}, {});
  }
  void RunReportForm(std::unique_ptr<TQvComponent> report_script) override { Run(std::move(report_script), {}, {}); }
  void ShowNotebookReportFormDialog(std::unique_ptr<TQvComponent> report_form, IReportKeyTables& keys) override {
    auto [done, header] = KeyEvents(keys);
    Show(std::move(report_form), std::move(done), std::move(header));
  }
  void RunNotebookReportForm(std::unique_ptr<TQvComponent> report_script, IReportKeyTables& keys) override {
    auto [done, header] = KeyEvents(keys);
    Run(std::move(report_script), std::move(done), std::move(header));
  }

private:
  static std::pair<TReportFormComponent::TReportDoneEvent, TReportFormComponent::THeaderKeysEvent> KeyEvents(
      IReportKeyTables& keys) {
    // The notebook may close before the report does: its key table is then left alone.
    QPointer<QObject> alive(dynamic_cast<QObject*>(&keys));
    // The plain pointer is used only after alive has been tested. If the key tables are no
    // QObject, alive is null from the start and both events do nothing.
    IReportKeyTables* tables = &keys;
    auto done = [alive, tables](TReportFormComponent& form) {
      if (alive) tables->DropReportKeys(form, form.HeaderKeysTable());
    };
    auto header = [alive, tables](TReportFormComponent&, std::string& table) {
      // A table name already present is kept, so the notebook provides its keys once per form.
      if (alive && table.empty()) table = tables->ProvideReportKeys();
    };
    return {done, header};
  }

  static void Show(std::unique_ptr<TQvComponent> component, TReportFormComponent::TReportDoneEvent done,
                   TReportFormComponent::THeaderKeysEvent header) {
    auto* form = dynamic_cast<TReportFormComponent*>(component.get());
    if (!form) return;
    form->OnReportDone = std::move(done);
    form->OnHeaderKeys = std::move(header);
    // Released only after the cast has succeeded. From here on no smart pointer holds the form,
    // and it must end through FreeLater, as it does below when showing fails.
    component.release();
    try {
      form->ShowDialog(true);
    } catch (...) {
      form->FreeLater();
      throw;
    }
  }

  static void Run(std::unique_ptr<TQvComponent> component, TReportFormComponent::TReportDoneEvent done,
                  TReportFormComponent::THeaderKeysEvent header) {
    auto* script = dynamic_cast<TReportScriptComponent*>(component.get());
    if (!script || !script->Session()) return;
    // Ownership passes from the general pointer to one of the script's type; no step in between
    // can throw, so the script cannot leak.
    component.release();
    TReportFormComponent::RunReportForm(std::unique_ptr<TReportScriptComponent>(script), *script->Session(),
                                        std::move(done), std::move(header));
  }
};

}  // namespace

void InstallReportForms() {
  // Static because the main window services keep its plain address beyond this call.
  static TReportFormItems items;
  RegisterComponentClass("TReportFormComponent", &MakeReportForm);
  InstallReportAutomation();
  MainWindowServices().Reports = &items;
  // The session's closing reaches the open report dialogs after its notebooks.
  SetReportWindowLister([](const TQvConfiguration& session) {
    // The pointers are borrowed from the dialogs open at this moment, so the list is meant for
    // immediate use and not for keeping.
    std::vector<ISessionChildWindow*> windows;
    for (TReportDlg* dialog : TReportDlg::DialogsOf(&session)) windows.push_back(dialog);
    return windows;
  });
  InstallCrpeAutomation();
}

}  // namespace qv
