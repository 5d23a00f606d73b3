/*
 * Shows the window in which a user fills in a report's criteria, picks a format and title, and
 * runs the report. The dialog owns the controls, their layout and the engine object, while
 * decisions about running and closing go to the report form component in form_. Running a script
 * after a report goes through the message queue: PostExecuteOvra posts, and Dispatch later calls
 * OnExecuteOvra. Design mode opens a notebook beside the dialog, swaps the fixed layout of
 * SetUserHeight for the resizable one of resizeEvent, and disables the controls until it ends.
 */
#include "reports/gui/report_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>
#include <algorithm>

#include "config/qv_configuration.h"
#include "database/connection/open_database.h"
#include "database/login/login.h"
#include "foundation/modal_message.h"
#include "grids/grid_editor.h"
#include "notebook/design/design_mode_notebook.h"
#include "reports/gui/report_form.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"

namespace qv {

namespace {

constexpr int kPanelWidth = 473;
constexpr int kButtonWidth = 77;
constexpr int kButtonHeight = 27;

// Holds plain pointers in order of creation. The constructor adds a dialog as one of its last
// steps and the destructor removes it first, so the entries point to existing dialogs.
std::vector<TReportDlg*>& Dialogs() {
  static std::vector<TReportDlg*> dialogs;
  return dialogs;
}

// Does nothing for a null session or a main window that is not a TEmbedding.
void UpdateMainMenus(TQvConfiguration* session) {
  if (TEmbedding* main = session ? dynamic_cast<TEmbedding*>(session->MainWindow()) : nullptr)
    main->Steps().PostUpdateMenus();
}

IAccessibilityObject* AccessibilityOfSession(TQvConfiguration* session) {
  TEmbedding* main = session ? dynamic_cast<TEmbedding*>(session->MainWindow()) : nullptr;
  return main ? main->Accessibility() : nullptr;
}

}  // namespace

TReportDlg::TReportDlg(TQvConfiguration* session, TReportFormComponent* form) : TBaseForm(session), form_(form) {
  setObjectName("ReportDlg");
  setWindowTitle("Crystal Report");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont bold("Arial");
  bold.setBold(true);
  setFont(bold);

  user_panel_ = new QWidget(this);
  user_panel_->setObjectName("UserPanel");
  user_panel_->setGeometry(8, 4, kPanelWidth, 296);
  scroll_box_ = new QScrollArea(user_panel_);
  scroll_box_->setObjectName("ScrollBox");
  scroll_box_->setFrameShape(QFrame::NoFrame);
  // The criteria widget keeps its own size, and the area scrolls when that is larger than the
  // view.
  scroll_box_->setWidgetResizable(false);
  auto* criteria = new QWidget;
  criteria->setObjectName("Criteria");
  scroll_box_->setWidget(criteria);
  scroll_box_->setGeometry(0, 0, kPanelWidth, 296);

  panel2_ = new QWidget(this);
  panel2_->setObjectName("Panel2");
  panel2_->setGeometry(8, 304, kPanelWidth, 105);
  label1_ = new QLabel("Report &Format:", panel2_);
  label1_->setObjectName("Label1");
  label1_->setGeometry(8, 6, 200, 16);
  format_ = new QComboBox(panel2_);
  format_->setObjectName("ReportFormat");
  format_->setGeometry(8, 24, kPanelWidth - 16, 24);
  label1_->setBuddy(format_);
  label2_ = new QLabel("Report &Title:", panel2_);
  label2_->setObjectName("Label2");
  label2_->setGeometry(8, 54, 200, 16);
  title_ = new QLineEdit(panel2_);
  title_->setObjectName("ReportTitle");
  title_->setGeometry(8, 72, kPanelWidth - 16, 24);
  label2_->setBuddy(title_);

  clear_ = new QPushButton("Clear", this);
  clear_->setObjectName("ClearBtn");
  run_ = new QPushButton("Run", this);
  run_->setObjectName("OKBtn");
  run_->setDefault(true);
  run_->setAutoDefault(true);
  close_ = new QPushButton("Close", this);
  close_->setObjectName("CancelBtn");
  // In a dialog, a focused auto-default button takes over the default role; switching this off for
  // Clear and Close leaves the role with Run.
  clear_->setAutoDefault(false);
  close_->setAutoDefault(false);
  connect(clear_, &QPushButton::clicked, this, [this] {
    // An exception must not leave a slot, since Qt does not support throwing through its event
    // loop; it is reported here instead.
    try {
      ClearBtnClick();
    } catch (...) {
      ReportMessageException(this, std::current_exception());
    }
  });
  // A failing run is reported as the application reports a failing message handler.
  connect(run_, &QPushButton::clicked, this, [this] {
    try {
      if (form_) form_->RunButtonClick();
    } catch (...) {
      ReportMessageException(this, std::current_exception());
    }
  });
  connect(close_, &QPushButton::clicked, this, [this] {
    if (form_) form_->CloseButtonClick();
  });
  // The signal also fires when code changes the index, so FormatChanged runs for more than the
  // user's own choices.
  connect(format_, &QComboBox::currentIndexChanged, this, [this](int) {
    if (form_) form_->FormatChanged();
  });
  // Enter anywhere in the dialog is Run (the default button), Escape is Close.
  auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
  enter->setContext(Qt::WidgetWithChildrenShortcut);
  connect(enter, &QShortcut::activated, this, [this] {
    if (run_->isEnabled()) run_->click();
  });
  // Qt has separate key codes for the main Return key and the keypad's Enter, hence a second
  // shortcut.
  auto* keypad_enter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
  keypad_enter->setContext(Qt::WidgetWithChildrenShortcut);
  connect(keypad_enter, &QShortcut::activated, this, [this] {
    if (run_->isEnabled()) run_->click();
  });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  // Design mode disables Close, so Escape does nothing there.
  connect(escape, &QShortcut::activated, this, [this] {
    if (close_->isEnabled()) close_->click();
  });

  // This is the default action; a caller may replace the function, and Dispatch calls whichever is
  // set when the message arrives.
  OnExecuteOvra = [](TReportFormComponent& form) { form.AfterReport(); };
  // A failed engine start does not stop construction: the user sees the message and the dialog
  // opens with crpe_ null.
  ResetEngine();
  SetUserHeight(296);
  Dialogs().push_back(this);
  if (IAccessibilityObject* object = AccessibilityOfSession(session)) object->AddForm(this);
}

TReportDlg::~TReportDlg() {
  std::erase(Dialogs(), this);
  if (IAccessibilityObject* object = AccessibilityOfSession(Configuration())) object->RemoveForm(this);
  // The design notebook works on this dialog's criteria widget, so it goes while the child widgets
  // still exist.
  if (TDesignModeNotebook* notebook = design_notebook_.data()) delete notebook;
  if (form_) {
    // Destroyed with its parent window: the form goes too, unless its automation object owns it.
    form_->DialogDestroyed();
    if (!form_->Kept) form_->FreeLater();
  }
  ReleaseLater(std::move(automation_));
  UpdateMainMenus(Configuration());
}

// Returns a copy, so a caller can close or delete dialogs while walking the result, although each
// destructor changes the shared list.
std::vector<TReportDlg*> TReportDlg::DialogsOf(const TQvConfiguration* session) {
  std::vector<TReportDlg*> found;
  for (TReportDlg* dialog : Dialogs())
    if (dialog->Configuration() == session) found.push_back(dialog);
  return found;
}

bool TReportDlg::CloseQuery() { return !form_ || form_->DialogCloseQuery(); }

void TReportDlg::Close() { close(); }

// The old engine object is released before the new one is made, so the dialog never holds two. On
// failure crpe_ stays null and the answer is false.
bool TReportDlg::ResetEngine() {
  crpe_.reset();
  try {
    crpe_ = std::make_unique<TCrpe>();
    return true;
  } catch (const std::exception&) {
    ModalShowMessage("Problems starting up the Crystal Report Engine. The report will not run.");
    return false;
  }
}

// Lays the dialog out from the top for a given criteria height. For 296 the panel starts at 4 +
// 296 + 4 = 304, the buttons at 304 + 105 + 7 = 416, and the window is 416 + 27 + 10 = 453 high.
// With 0 or less the criteria area is hidden and the panel moves up to 4.
void TReportDlg::SetUserHeight(int height) {
  // setFixedSize may deliver a resize event before it returns; the flag keeps resizeEvent from
  // laying out the controls again in design mode.
  sizing_ = true;
  user_panel_->setVisible(height > 0);
  user_panel_->setGeometry(8, 4, kPanelWidth, std::max(height, 0));
  scroll_box_->setGeometry(0, 0, kPanelWidth, std::max(height, 0));
  const int panel_top = height > 0 ? 4 + height + 4 : 4;
  panel2_->move(8, panel_top);
  const int buttons_top = panel_top + panel2_->height() + 7;
  clear_->setGeometry(8, buttons_top, kButtonWidth, kButtonHeight);
  run_->setGeometry(320, buttons_top, kButtonWidth, kButtonHeight);
  close_->setGeometry(400, buttons_top, kButtonWidth, kButtonHeight);
  fixed_width_ = 8 + kPanelWidth + 8;
  setFixedSize(fixed_width_, buttons_top + kButtonHeight + 10);
  sizing_ = false;
}

TDesignModeNotebook* TReportDlg::DesignNotebook() const { return design_notebook_.data(); }

// Switches both ways and does nothing when the mode is already the one asked for. Turning it on
// either completes or throws, and design_mode_ is set only once the notebook has started.
void TReportDlg::SetDesignMode(bool on) {
  if (on == design_mode_) return;
  TQvConfiguration* session = Configuration();
  // Collected anew at each call, so the list matches the form's present columns. Columns whose
  // editor is not an IGridEditor are skipped, and without a form the list is empty.
  const auto criteria_editors = [this] {
    std::vector<IGridEditor*> editors;
    if (form_)
      for (int i = 0; i < form_->ColumnCount(); ++i)
        if (auto* editor = dynamic_cast<IGridEditor*>(form_->Column(i)->Editor())) editors.push_back(editor);
    return editors;
  };
  if (!on) {
    if (TDesignModeNotebook* notebook = design_notebook_.data()) {
      // Cleared before the delete, so DesignNotebook() already answers null while the notebook is
      // being destroyed.
      design_notebook_ = nullptr;
      delete notebook;  // saves its notebook and detaches the form editor
    }
    if (session && session->MainWindow()) session->MainWindow()->DispatchSessionMessage(14, 0);
    for (IGridEditor* editor : criteria_editors()) editor->SetDesignMode(false);
    design_mode_ = false;
    if (form_) form_->SetDesignMode(false);
    // Equal minimum and maximum freeze the height the user left the dialog at, instead of going
    // back to the earlier one.
    setMinimumHeight(height());
    setMaximumHeight(height());
    EnableControls(true, true);
    return;
  }

  // The focused criterion's change is applied before the editors change mode.
  TColumnComponent* focused_column = nullptr;
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
    if (IGridEditor* editor = FindParentQvControl(focused)) {
      // Both sides are compared as IColumnEditor pointers, because one object can have different
      // addresses through different bases. Without a match focused_column stays null.
      if (form_)
        for (int i = 0; i < form_->ColumnCount(); ++i)
          if (form_->Column(i)->Editor() == static_cast<IColumnEditor*>(editor)) focused_column = form_->Column(i);
      // Moving the focus away makes the editor give up its change, and the queue is processed so
      // that a refusal is known before the next test. The throw comes before any editor has
      // changed mode, so there is nothing to undo.
      format_->setFocus(Qt::OtherFocusReason);
      if (FocusManager()) FocusManager()->ProcessQueue();
      if (FocusManager() && FocusManager()->FieldRefused()) throw Exception("Cannot change design mode");
    }
  for (IGridEditor* editor : criteria_editors()) editor->SetDesignMode(true);

  try {
    if (!session || !form_) throw Exception("no report form");
    TQvDatabase* before = session->ActiveDatabase();
    // Puts the previously active database back when the try block is left, normally or by an
    // exception; in the second case this happens before the handler below runs.
    struct TRestore {
      TQvConfiguration* session;
      TQvDatabase* before;
      ~TRestore() { session->SetActiveDatabase(before); }
    } restore{session, before};
    const std::string& alias = form_->ConfigurationDB();
    if (!alias.empty() && !IsStandardAlias(session->Connection(), alias))
      SelectMainDatabase(session->Connection(), alias);
    TDesignModeNotebook* notebook = TDesignModeNotebook::Create(*session, 0);
    // Stored before the set-up steps, so the handler can find and delete the notebook if one of
    // them throws.
    design_notebook_ = notebook;
    notebook->EditedContainer = scroll_box_->widget();
    // The dialog goes to the left, the notebook beside it where it fits.
    QWidget* dialog_frame = Frame() ? static_cast<QWidget*>(Frame()) : this;
    dialog_frame->move(0, dialog_frame->y());
    QWidget* notebook_frame = notebook->Frame() ? static_cast<QWidget*>(notebook->Frame()) : notebook;
    // QRect::right() is the last pixel inside, hence the + 1. A 500 wide dialog at 0 puts the
    // notebook at 500; if the notebook is 700 wide and the client area 1000, it moves back to 300
    // and overlaps the dialog. A negative result becomes 0 in the move.
    int left = dialog_frame->geometry().right() + 1;
    TEmbedding* main = dynamic_cast<TEmbedding*>(session->MainWindow());
    const int client_width =
        main && main->MdiArea ? main->MdiArea->viewport()->width() : left + notebook_frame->width();
    if (left + notebook_frame->width() > client_width) left = client_width - notebook_frame->width();
    notebook_frame->move(std::max(left, 0), dialog_frame->y());
    // The second key is 0 when no criterion had the focus.
    notebook->StartDesign({form_->ComponentKey(), focused_column ? focused_column->ComponentKey() : 0});
  } catch (const std::exception&) {
    if (TDesignModeNotebook* notebook = design_notebook_.data()) {
      design_notebook_ = nullptr;
      delete notebook;
    }
    for (IGridEditor* editor : criteria_editors()) editor->SetDesignMode(false);
    ModalShowMessage("Could not start Design Mode notebook!");
    throw Exception("Could not start Design Mode notebook!");
  }
  design_mode_ = true;
  form_->SetDesignMode(true);
  EnableControls(false, false);
  // The minimum is 105 + 27 + 30 = 162, at which resizeEvent still leaves 5 pixels for the
  // criteria. Only the height is released; the width stays fixed.
  setMinimumHeight(panel2_->height() + kButtonHeight + 30);
  setMaximumHeight(QWIDGETSIZE_MAX);
  raise();
}

void TReportDlg::resizeEvent(QResizeEvent* event) {
  TBaseForm::resizeEvent(event);
  // Outside design mode SetUserHeight has placed everything already.
  if (!design_mode_ || sizing_) return;
  // In design mode the buttons keep to the bottom and the user panel takes the rest.
  const int buttons_top = height() - 10 - kButtonHeight;
  clear_->move(8, buttons_top);
  run_->move(320, buttons_top);
  close_->move(400, buttons_top);
  panel2_->move(8, buttons_top - 7 - panel2_->height());
  const int user_height = std::max(panel2_->y() - 4 - 4, 0);
  user_panel_->setGeometry(8, 4, kPanelWidth, user_height);
  scroll_box_->setGeometry(0, 0, kPanelWidth, user_height);
}

void TReportDlg::EnableControls(bool run, bool close) {
  for (QWidget* control : std::initializer_list<QWidget*>{run_, clear_, format_, label1_, label2_, title_})
    control->setEnabled(run);
  close_->setEnabled(close);
  // The title bar's close box follows `run`, not `close`.
  setWindowFlag(Qt::WindowCloseButtonHint, run);
}

void TReportDlg::ClearBtnClick() {
  // The search goes through all levels of children, so it also meets the inner widgets of the
  // criteria editors.
  for (QWidget* control : findChildren<QWidget*>()) {
    if (IGridEditor* editor = dynamic_cast<IGridEditor*>(control)) {
      editor->LoadValue(Variant());
      continue;
    }
    if (FindParentQvControl(control)) continue;  // inside an editor: cleared with it
    // Another edit loses its selected text only.
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
      if (line->hasSelectedText()) line->del();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
      plain->textCursor().removeSelectedText();
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
      rich->textCursor().removeSelectedText();
    }
  }
  // Runs after the loop, so values the form sets here are not cleared again.
  if (form_) form_->InitializeReportCriteria();
}

// The form's address travels as an integer in the message, and the call returns before the script
// runs.
void TReportDlg::PostExecuteOvra(TReportFormComponent* form) {
  Post(TMessage{kMsgExecuteReportScript, 0, reinterpret_cast<std::intptr_t>(form), 0});
}

void TReportDlg::Dispatch(TMessage& message) {
  if (message.msg == kMsgExecuteReportScript) {
    auto* form = reinterpret_cast<TReportFormComponent*>(message.lparam);
    // The address is compared with form_ before it is used, so a message for a form this dialog no
    // longer has is dropped.
    if (form && form == form_ && OnExecuteOvra) OnExecuteOvra(*form);
    return;
  }
  TBaseForm::Dispatch(message);
}

void TReportDlg::closeEvent(QCloseEvent* event) {
  // The form's refusal comes first and leaves the dialog open and visible, even while a report is
  // running.
  if (form_ && !form_->DialogCloseQuery()) {
    event->ignore();
    return;
  }
  if (form_ && form_->Running()) {
    // The form lives on until its report window closes; the dialog only hides.
    event->ignore();
    if (Frame()) Frame()->hide();
    hide();
    return;
  }
  event->accept();
  // Told only on a real close; the hide during a running report does not reach this line.
  if (form_) form_->DialogClosed();
}

void TReportDlg::showEvent(QShowEvent* event) {
  TBaseForm::showEvent(event);
  if (form_) {
    // Taken only when none is held, since a window coming back from being minimised still has its
    // reference.
    if (!automation_) automation_ = form_->AutomationReference();
    form_->ActivateFirstCriterion();
  }
  UpdateMainMenus(Configuration());
}

void TReportDlg::hideEvent(QHideEvent* event) {
  TBaseForm::hideEvent(event);
  // A minimised window is still open: only a real hide lets the object go.
  if (!event->spontaneous()) ReleaseLater(std::move(automation_));
  UpdateMainMenus(Configuration());
}

}  // namespace qv
