#pragma once
// TReportDlg: the window of a report form ("Crystal Report"): the user panel with the
// criteria's scroll box, the report format list and title, and the buttons Clear, Run and
// Close. It owns the form's report component (made anew before every run) and keeps the
// session's list of report dialogs. Its width never changes after it is laid out; its height
// only through SetUserHeight.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "notebook/base_form.h"
#include "platform/com/com_ptr.h"
#include "platform/reportengine/crpe.h"
#include "shell/main_window/main_window_services.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace qv {

class TDesignModeNotebook;
class TReportFormComponent;

// The private message that runs the after-report step: its long parameter is the form.
constexpr std::uint32_t kMsgExecuteReportScript = 0x441A;

class TReportDlg : public TBaseForm, public ISessionChildWindow {
public:
  TReportDlg(TQvConfiguration* session, TReportFormComponent* form);
  ~TReportDlg() override;

  // The report component; null when it could not be made.
  TCrpe* CrystalRPE() const { return crpe_.get(); }
  // Frees and makes the report component again; false (with the message shown) when it fails.
  bool ResetEngine();
  TReportFormComponent* ReportFormComponent() const { return form_; }
  void DetachForm() { form_ = nullptr; }
  QScrollArea* ScrollBox() const { return scroll_box_; }
  QWidget* UserPanel() const { return user_panel_; }
  QComboBox* ReportFormatBox() const { return format_; }
  QLineEdit* ReportTitleBox() const { return title_; }
  QPushButton* RunButton() const { return run_; }
  QPushButton* CloseButton() const { return close_; }
  QPushButton* ClearButton() const { return clear_; }

  // The user panel's client height becomes `height` (hidden when 0); the format panel, the
  // buttons and the dialog's height follow.
  void SetUserHeight(int height);
  void EnableControls(bool run, bool close);
  // Every editor of the dialog is cleared, then the criteria are initialised again.
  void ClearBtnClick();
  // Posts the execute-script message with `form`.
  void PostExecuteOvra(TReportFormComponent* form);
  std::function<void(TReportFormComponent&)> OnExecuteOvra;

  // Design mode: the criteria are moved and sized with the form editor and the changes written
  // through the design-mode component notebook beside the dialog. Entering raises "Cannot
  // change design mode" while a criterion's change is pending; a notebook that cannot start is
  // reported ("Could not start Design Mode notebook!") and design mode stays off.
  void SetDesignMode(bool on);
  bool DesignMode() const { return design_mode_; }
  TDesignModeNotebook* DesignNotebook() const;

  // The report dialogs of `session` that are open, in their order.
  static std::vector<TReportDlg*> DialogsOf(const TQvConfiguration* session);

  // --- ISessionChildWindow: the session's closing asks the form (refused in design mode), then
  // closes the dialog as its Close button does.
  bool CloseQuery() override;
  void Close() override;

  // --- IRoutedForm
  TRoutedFormKind Kind() const override { return TRoutedFormKind::ReportDialog; }
  void Dispatch(TMessage& message) override;
  void EnterDesignMode() override { SetDesignMode(true); }
  void LeaveDesignMode() override { SetDesignMode(false); }
  bool DesignModePossible() const override { return !design_mode_; }
  void ImportIntoActiveGrid() override {}
  std::string CreateScript(int) override { return {}; }
  bool HandleWheel(QWheelEvent&) override { return false; }
  bool Dirty() const override { return false; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  TReportFormComponent* form_;
  std::unique_ptr<TCrpe> crpe_;
  QWidget* user_panel_ = nullptr;
  QScrollArea* scroll_box_ = nullptr;
  QWidget* panel2_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QComboBox* format_ = nullptr;
  QLineEdit* title_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* close_ = nullptr;
  int fixed_width_ = 0;
  bool sizing_ = false;
  bool design_mode_ = false;
  QPointer<TDesignModeNotebook> design_notebook_;
  // The form's automation object, held while the dialog is visible.
  ComPtr<IUnknown> automation_;
};

}  // namespace qv
