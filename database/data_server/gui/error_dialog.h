#pragma once
// TErrorDialog: every message of a database engine error, one at a time, for an expert user
// who may read the statement, edit it and run it again ("Retry") before ending the dialog.
// OK (after a successful retry) tells the caller the operation has been done; Cancel (or
// Esc) tells it to raise the original error.

#include <QDialog>
#include <string>
#include <vector>

#include "database/connection/qv_query.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qv {

class TErrorDialog : public QDialog {
public:
  // Bit 1 of `buttons` shows OK, bit 2 shows Cancel. The form starts collapsed, with no
  // message and retry disabled.
  explicit TErrorDialog(int buttons, QWidget* parent = nullptr);

  // Attaches `query` (a counted reference) when it differs from the attached one and fills
  // the SQL memo with its lines.
  void AttachQuery(IQvQuery* query);
  // Adds a message; a message already in the list is dropped.
  void AddMessage(const std::string& text);
  // Empties the list and the message label, hides the arrows, index 0.
  void ClearMessages();
  // Whether the failed operation was an execution (ExecSQL) rather than an open.
  void SetExecuteMode(bool execute) { execute_mode_ = execute; }

  const std::vector<std::string>& Messages() const { return messages_; }
  int MessageIndex() const { return index_; }

  // The event handlers: showing (and refreshing), the arrows, More and Retry.
  void FormShow();
  void LeftClick();
  void RightClick();
  void MoreButtonClick();
  void RetryBtnClick();

  QFrame* Bevel;
  QLabel* MessageBox;
  QPushButton* OK;
  QPushButton* Cancel;
  QPushButton* Left;
  QPushButton* Right;
  QPushButton* MoreButton;
  QFrame* Divider;
  QPlainTextEdit* SQLMemo;
  QPushButton* RetryBtn;

protected:
  void showEvent(QShowEvent* event) override;
  // Esc answers as the Cancel button does.
  void reject() override;

private:
  void Collapse();
  void ShowMessageAt(int index);

  std::vector<std::string> messages_;
  int index_ = 0;
  ComPtr<IQvQuery> query_;
  bool execute_mode_ = false;
};

}  // namespace qv
