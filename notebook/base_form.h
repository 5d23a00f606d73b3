#pragma once
// TBaseForm: the base of every notebook window. It places the window in its session's main
// window (docked into the notebooks panel, or as a cascaded sub-window of the MDI area), carries
// out the Edit commands on the control that has the focus (chosen by the control's kind), the
// Find, Find Next and Replace dialogs over the process-wide search state, a zoom factor, and
// owns the deferred-focus manager through which field editors, grids and section sets move the
// keyboard focus.
//
// Activating the form never moves the focus by itself: the notebook's own logic and the focus
// manager place it. The window's kind-specific menu and design operations are left to the
// notebook window. GUI thread only.

#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "notebook/control_change_manager.h"
#include "notebook/find_dialogs.h"
#include "shell/main_window/routed_form.h"
#include "shell/modal_state.h"

namespace qv {

class TEmbedding;
class TQvConfiguration;

// What happens to a form that closes.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// Show mode 2 keeps a new notebook window hidden.
constexpr int kShowModeHidden = 2;

class TBaseForm : public QWidget, public IRoutedForm, public IActiveSessionSource {
public:
  // A form of `configuration`'s session (may be null in a form that is not placed); the show
  // mode is kept for the derived windows.
  explicit TBaseForm(TQvConfiguration* configuration, int show_mode = 0);
  ~TBaseForm() override;
  TBaseForm(const TBaseForm&) = delete;
  TBaseForm& operator=(const TBaseForm&) = delete;

  // --- The form's virtual operations
  // Places and sizes the window in its session's main window for a client area of
  // `client_width` x `client_height` pixels: docked (filling the notebooks panel) unless the
  // main window is a desktop frame with an MDI area, else a cascaded, possibly maximised
  // sub-window of that area.
  virtual void PlaceInMainWindow(int client_width, int client_height, int show_mode);
  // Shows the placed window; show mode 2 leaves it hidden.
  virtual void ShowInMainWindow(int client_width, int client_height, int show_mode);
  virtual void EditUndo();
  virtual void EditCut();
  virtual void EditCopy();
  virtual void EditPaste();
  // Clear: the selection, or the character after the caret (a CR with its LF).
  virtual void EditDelete();
  virtual void EditSelectAll();
  // The Find dialogs' Find Next: searches the focused edit control from its selection.
  virtual void FindDialogFind(TFindDialog& dialog);
  // The Replace dialog's Replace and Replace All on the focused edit control.
  virtual void ReplaceDialogReplace(TFindDialog& dialog);
  // Opens a Find (Replace) dialog owned by the form, modeless.
  virtual void EditFind();
  // Repeats the last search on the focused edit control.
  virtual void EditFindNext();
  virtual void EditReplace();
  // Zooms the form to `percent` (clamped to 20..500).
  virtual void SetZoom(int percent);

  // Painting of the form (and its controls) is suspended between StopPaint and StartPaint.
  void StartPaint();
  void StopPaint();
  bool PaintingEnabled() const { return painting_enabled_; }
  int ZoomPercent() const { return zoom_percent_; }
  int ShowMode() const { return show_mode_; }
  TQvConfiguration* Configuration() const { return configuration_; }
  TControlChangeManager* FocusManager() const { return focus_manager_.get(); }
  // The session's main window; null when it has none or it is not a TEmbedding.
  TEmbedding* MainWindow() const;
  // The sub-window of the MDI area that holds the form; null when docked or not placed.
  QMdiSubWindow* Frame() const { return frame_.data(); }
  // The application's focused control when it lies inside this form (while one of the form's
  // own Find and Replace dialogs is active, the form's last focused control); else null.
  QWidget* GetFocusedControl() const;
  // The close handler: the form is freed and the focus timer stops.
  virtual void FormClose(QObject* sender, TCloseAction& action);
  // The open Find or Replace dialog; null when none is open.
  TFindDialog* FindDialog() const { return find_dialog_.data(); }

  // --- IRoutedForm: what a base form knows of it.
  TRoutedFormKind Kind() const override { return TRoutedFormKind::OtherBaseForm; }
  QWidget* Widget() override { return this; }
  TQvConfiguration* Session() const override { return configuration_; }
  // A base form handles the coded Edit commands; other messages take no handling.
  void Dispatch(TMessage& message) override;
  void Post(const TMessage& message) override;
  void RunEditCommand(TEditCommand command) override;
  // Visibility and the focused control.
  TMenuInputs MenuInputs(bool from_edit_popup) const override;
  void CloseForm() override { close(); }
  bool Minimized() const override;
  // The focused control as the Edit menu sees it.
  TFocusedControl FocusedControlInputs() const;

  // --- IActiveSessionSource
  TQvConfiguration* ActiveSession() const override { return configuration_; }

protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void OpenFindDialog(bool replace);
  void ScaleBy(int multiplier, int divisor);

  std::unique_ptr<TControlChangeManager> focus_manager_;
  bool painting_enabled_ = true;
  TQvConfiguration* configuration_ = nullptr;
  int zoom_percent_ = 100;
  int show_mode_ = 0;
  QPointer<QMdiSubWindow> frame_;
  QPointer<QWidget> docked_panel_;
  QPointer<TFindDialog> find_dialog_;
};

}  // namespace qv
