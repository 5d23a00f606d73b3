#pragma once
// TPreviewSqlDlg: the statement a query is about to send, shown to the user before it goes.
// OK and Cancel let it run, Abort stops the operation, Revert puts the original lines back
// and lets it run too.

#include <QDialog>

#include "platform/rtl/strings.h"

class QPlainTextEdit;
class QPushButton;

namespace qv {

class TPreviewSqlDlg : public QDialog {
public:
  explicit TPreviewSqlDlg(QWidget* parent = nullptr);

  // Keeps `lines` as the original (not copied: they must outlive the dialog) and shows a copy.
  void SetSQL(const TStrings& lines);
  // The lines the memo holds now, into `lines`.
  void GetSQLLines(TStrings& lines) const;
  // The memo gets the original lines again, then the form closes with the button's result.
  void RevertBtnClick();

  QPlainTextEdit* SqlMemo;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* AbortBtn;
  QPushButton* RevertBtn;
  QPushButton* HelpBtn;

protected:
  // Esc answers as the Cancel button does.
  void reject() override;

private:
  const TStrings* original_ = nullptr;
};

// The memo text of SQL lines (one line per line, LF between them) and back.
QString SqlMemoText(const TStrings& lines);
void SqlMemoLines(const QString& text, TStrings& lines);

}  // namespace qv
