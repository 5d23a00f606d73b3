/*
 * Builds the record-limit question, runs it modally and turns the checked button into the
 * retrieval's next step. AskRecordLimit creates the form, hands over the statement and query,
 * adapts the third choice to the request and maps the button's id once the form closes. While the
 * form is open, the count button can run a counting statement, on a database the session already
 * knows or on one opened for the purpose. The connection opened that way belongs to the form and
 * serves later clicks too.
 */
#include "database/data_server/gui/too_many_records_dlg.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

#include "database/connection/configuration_session.h"
#include "database/connection/qv_database.h"
#include "database/data_server/data_server_session.h"
#include "database/data_server/db_server.h"
#include "foundation/modal_message.h"
#include "foundation/modal_prompt.h"
#include "foundation/trace_service.h"
#include "foundation/wait_cursor.h"
#include "platform/dbengine/session.h"

namespace qv {
namespace {

constexpr const char* kContinueText = "Continue &Finding Records";

QPushButton* Button(QWidget* parent, const char* name, const char* text, const char* hint, QRect geometry) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(name);
  button->setToolTip(QString::fromUtf8(hint));
  button->setGeometry(geometry);
  return button;
}

// The id given here is what ChosenItem returns while this button is checked.
QRadioButton* Item(QGroupBox* group, QButtonGroup* choices, const char* name, const char* text, int id, int y) {
  auto* item = new QRadioButton(QString::fromUtf8(text), group);
  item->setObjectName(name);
  item->setGeometry(12, y, 240, 20);
  choices->addButton(item, id);
  return item;
}

}  // namespace

TTooManyRecordsDlg::TTooManyRecordsDlg(QWidget* parent, IDataServerSession* session)
    : QDialog(parent), session_(session) {
  setWindowTitle("Too Many Records Found");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(395, 212);

  RecordCountLabel = new QLabel(this);
  RecordCountLabel->setObjectName("RecordCountLabel");
  RecordCountLabel->setWordWrap(true);
  RecordCountLabel->setTextFormat(Qt::PlainText);
  RecordCountLabel->setStyleSheet("color: maroon; font-weight: bold;");
  RecordCountLabel->setGeometry(8, 8, 379, 34);

  PreferenceGroup = new QGroupBox("How would you prefer to continue?", this);
  PreferenceGroup->setObjectName("PreferenceGroup");
  PreferenceGroup->setToolTip("Select an action to continue the search");
  PreferenceGroup->setGeometry(8, 48, 270, 100);
  choices_ = new QButtonGroup(this);
  // The ids 0, 1 and 2 are matched by the switch in AskRecordLimit; renumbering one side alone
  // would turn one answer into another.
  AbortItem = Item(PreferenceGroup, choices_, "AbortItem", "&Abort Find and Re-Enter Criteria", 0, 22);
  StopItem = Item(PreferenceGroup, choices_, "StopItem", "&Stop Finding Records", 1, 46);
  ContinueItem = Item(PreferenceGroup, choices_, "ContinueItem", kContinueText, 2, 70);
  // One button is checked from the start, so checkedId() does not answer -1, and OK pressed at
  // once means abort.
  AbortItem->setChecked(true);

  CountRecordsBtn =
      Button(this, "CountRecordsBtn", "&Count Records",
             "Count the total number of records in the result set (This may take a while)", QRect(286, 56, 101, 25));
  CountRecordsBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  TotalRecordsLabel = new QLabel("Total Records: ???", this);
  TotalRecordsLabel->setObjectName("TotalRecordsLabel");
  TotalRecordsLabel->setGeometry(8, 160, 270, 17);
  OKBtn = Button(this, "OKBtn", "&OK", "Continue the search in the way directed", QRect(216, 180, 81, 25));
  OKBtn->setDefault(true);
  HelpBtn = Button(this, "HelpBtn", "&Help", "Get help with this dialog", QRect(306, 180, 81, 25));

  connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(CountRecordsBtn, &QPushButton::clicked, this, [this] { CountRecordsBtnClick(); });

  // move() takes the top left corner, so the form's own centre is subtracted. On an available area
  // of 1920 x 1080 at the origin the centres are (959, 539) and (197, 105), which puts the form at
  // (762, 434).
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  OKBtn->setFocus();
}

TTooManyRecordsDlg::~TTooManyRecordsDlg() = default;

// The statement and the name are copied, but the query is kept as a bare pointer: it must stay
// alive as long as the count button can be pressed.
void TTooManyRecordsDlg::SetRetrieval(const TStrings& sql, const std::string& database_name, IQvQuery* query) {
  sql_.Assign(sql);
  database_name_ = database_name;
  query_ = query;
}

int TTooManyRecordsDlg::ChosenItem() const { return choices_->checkedId(); }

// Tries the cheapest source first: the row count of a script-fed query, then a counting statement
// on the database. Without a session it returns the same question marks the label starts with.
// Failures leave as exceptions, which CountRecordsBtnClick shows.
std::string TTooManyRecordsDlg::CountText() {
  if (query_) {
    ComPtr<IQvQuery> query(query_);
    // A query fed by a script knows its rows; the database is not asked.
    if (ComPtr<IOvraDataset> script = query.As<IOvraDataset>()) return std::to_string(script->RowCount());
  }
  if (!session_) return "???";
  IConfigurationSession& connection = session_->Connection();
  std::string name = database_name_;
  // An empty name means the session's active database; if there is none either, the name stays
  // empty for the lookup below.
  if (name.empty() && connection.ActiveDatabase()) name = connection.ActiveDatabase()->DatabaseName();
  TQvDatabase* database = dynamic_cast<TQvDatabase*>(connection.BDESession().FindDatabase(QueryObjectName(name)));
  // Reached when the lookup finds nothing and also when it finds a database of another class,
  // since the cast gives null for both.
  if (!database) {
    if (!count_database_) {
      TTraceSection reopen("Reopening DB connection");
      try {
        count_database_ = TQvDatabase::ReopenDatabase(connection.BDESession(), name, &connection);
      } catch (const std::exception& e) {
        // The trace section records the failure, then the exception goes on to the button's
        // handler.
        reopen.Fail(e.what());
        throw;
      }
    }
    database = count_database_.get();
  }

  ComPtr<IQvQuery> count = NewQuery(connection, database->DatabaseName());
  count->GetSQL().SetText(CountRecordsStatement(sql_.Text()));
  // The counting statement is made from the retrieval's own text, so it needs the same parameter
  // values; without a query a null pointer is passed in their place.
  ApplyQueryParameters(session_, *count, query_ ? &query_->GetParams() : nullptr);
  std::string text = "???";
  TWaitCursor busy(TWaitCursorKind::SQLWait);
  count->Open();
  if (!count->GetEOF()) {
    std::int64_t total = 0;
    // The first column is summed over all rows, because the counting statement may answer more
    // than one: rows of 120, 30 and 5 give 155. An answer without rows leaves the question marks.
    for (; !count->GetEOF(); count->Next()) total += count->GetField(0).AsInteger();
    text = std::to_string(total);
  }
  count->Close();
  return text;
}

void TTooManyRecordsDlg::CountRecordsBtnClick() {
  try {
    const std::string text = CountText();
    TotalRecordsLabel->setText(QString::fromStdString("Total Records: " + text));
  } catch (const std::exception& e) {
    // Told to the user as any failure of a button is; the label keeps what it showed.
    ModalMessageDlg(e.what(), mtError, MsgDlgButton(mbOK));
  }
}

void TTooManyRecordsDlg::showEvent(QShowEvent* event) {
  // The base class handles the event first; the form is then raised and activated so that it does
  // not open behind another window.
  QDialog::showEvent(event);
  raise();
  activateWindow();
}

TRecordLimitChoice AskRecordLimit(const TRecordLimitRequest& request) {
  // Declared before the form, so the modal state ends after the form is destroyed.
  TModalScope modal;
  TTooManyRecordsDlg dialog(nullptr, request.session);
  if (request.sql) dialog.SetRetrieval(*request.sql, request.database_name, request.query);
  dialog.RecordCountLabel->setText(QString::fromStdString("The criteria you entered retrieved more than " +
                                                          std::to_string(request.found) + " records. " +
                                                          request.visible));
  // The limit has three meanings: negative removes the third choice, zero leaves its plain text,
  // and a positive one is added to it, so 5000 gives "(up to 5000)".
  if (request.third_choice_limit < 0) {
    dialog.ContinueItem->setVisible(false);
  } else if (request.third_choice_limit > 0) {
    dialog.ContinueItem->setText(QString::fromStdString(std::string(kContinueText) + " (up to " +
                                                        std::to_string(request.third_choice_limit) + ")"));
  }
  // Closing the window or pressing Esc ends exec() without mrOk and counts as abort, whichever
  // button is checked.
  if (dialog.exec() != mrOk) return TRecordLimitChoice::AbortFind;
  switch (dialog.ChosenItem()) {
    case 1: return TRecordLimitChoice::StopFinding;
    case 2: return TRecordLimitChoice::ContinueFinding;
    default: return TRecordLimitChoice::AbortFind;
  }
}

}  // namespace qv
