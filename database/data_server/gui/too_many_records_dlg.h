#pragma once
// TTooManyRecordsDlg: the question a find asks when it has read more rows than the record
// limit: abort and re-enter the criteria, stop with the rows found, or go on. Count Records
// counts the whole result first: a script-fed query answers its own count; otherwise the
// statement runs as a count on a second connection to the query's database.

#include <QDialog>
#include <memory>
#include <string>

#include "database/data_server/retrieval_services.h"
#include "platform/rtl/string_list.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qv {

class TQvDatabase;

class TTooManyRecordsDlg : public QDialog {
public:
  explicit TTooManyRecordsDlg(QWidget* parent, IDataServerSession* session);
  ~TTooManyRecordsDlg() override;

  // What the retrieval hands over: the statement, the database name and the (closed) query.
  void SetRetrieval(const TStrings& sql, const std::string& database_name, IQvQuery* query);
  // The chosen item: 0 abort, 1 stop, 2 continue.
  int ChosenItem() const;
  // Counts the records of the retrieval and shows "Total Records: " and the count; a failed
  // count is shown as an error and leaves the label as it was.
  void CountRecordsBtnClick();

  QLabel* RecordCountLabel;
  QGroupBox* PreferenceGroup;
  QRadioButton* AbortItem;
  QRadioButton* StopItem;
  QRadioButton* ContinueItem;
  QPushButton* CountRecordsBtn;
  QLabel* TotalRecordsLabel;
  QPushButton* OKBtn;
  QPushButton* HelpBtn;

protected:
  void showEvent(QShowEvent* event) override;

private:
  std::string CountText();

  IDataServerSession* session_;
  TStringList sql_;
  std::string database_name_;
  IQvQuery* query_ = nullptr;
  QButtonGroup* choices_;
  // The second connection the count opened, when the session had none; kept while the form is.
  std::unique_ptr<TQvDatabase> count_database_;
};

// Asks the record-limit question of `request` with the too-many-records dialog.
TRecordLimitChoice AskRecordLimit(const TRecordLimitRequest& request);

}  // namespace qv
