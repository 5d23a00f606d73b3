#pragma once
// TPleaseWaitForm: the progress form shown while the report engine starts and while a report
// is generated, without a caption bar, centred on the screen. One form at a time is the
// current one (the last made that still exists); the record moves of a report run report to
// it through UpdateReportProgress.

#include <QDialog>
#include <functional>
#include <string>

#include "reports/report_progress.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv {

class TGridManager;

// The busy indicator of the form: a ring of dots turning while it runs.
class TBusyIndicator : public QWidget {
public:
  explicit TBusyIndicator(QWidget* parent);
  void Start();
  void Stop();
  bool Running() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QTimer* timer_;
  int frame_ = 0;
};

class TPleaseWaitForm : public QDialog {
public:
  static constexpr int kHeightWithCancel = 152;
  static constexpr int kHeightWithoutCancel = 123;

  // With `with_cancel` the form shows its Cancel button and status line.
  TPleaseWaitForm(QWidget* owner, bool with_cancel);
  ~TPleaseWaitForm() override;

  // The current form; null when none exists.
  static TPleaseWaitForm* Current();

  void SetPosition(int position);
  void SetMessage(const std::string& text);
  // Follows one record move of a report run: the bar goes from 50 towards 90 as the work
  // items are done, with "Generating Report: Record n of m". Without any work item the
  // position stays.
  void ReportProgress(const std::string& notebook_key, const std::string& tab_name, int tab_record_count,
                      int tab_current_record, int header_record_count, int header_current_record);

  // Called when Cancel is clicked.
  std::function<void()> OnCancel;

  QLabel* Label1;
  QLabel* Status;
  TBusyIndicator* Animate1;
  QProgressBar* Progress;
  QPushButton* Cancel;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  TReportProgressWalk walk_;
};

// Tells the current progress form of a record move of `grid`, with its notebook's key
// (worksheet component name "|" the notebook's unique number), its tab's name (empty for the
// header grid), its own and the header grid's record count and current record. Nothing
// without a current form or a notebook.
void UpdateReportProgress(TGridManager& grid);

// Installs the grids' record-move hook: a grid whose notebook is in its session's reporting
// list lets pending messages run, then calls UpdateReportProgress. Empty `on` removes it.
void InstallReportProgressHook(bool on = true);

}  // namespace qv
