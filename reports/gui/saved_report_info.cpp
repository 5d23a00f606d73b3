// The saved notebook reports: the information dialog and the Save of the report wizard.

#include "reports/gui/saved_report_info.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "database/data_server/db_server.h"
#include "database/data_server/key_allocation.h"
#include "database/data_server/server_factory.h"
#include "foundation/modal_message.h"
#include "platform/rtl/exceptions.h"
#include "reports/gui/nb_report_wizard.h"
#include "shell/modal_state.h"

namespace qv {

const char* const kMustSpecifyGroup = "You must specify a group";
const char* const kCaptionCannotBeBlank = "Caption cannot be blank";
const char* const kNewReportNotFound = "Unable to find newly inserted report to save script";

namespace {

// The first `count` characters of a UTF-8 text (never a part of a character).
std::string FirstCharacters(const std::string& text, int count) {
  // Cutting is done on the QString, because a cut in the UTF-8 bytes could fall inside a
  // character. A text within the limit is returned as it came.
  const QString wide = QString::fromStdString(text);
  return wide.size() <= count ? text : wide.left(count).toStdString();
}

// Counts in QString's units, the same measure FirstCharacters cuts by, so lengths worked out here
// agree with the cuts made there.
int CharacterCount(const std::string& text) { return static_cast<int>(QString::fromStdString(text).size()); }

// The user's groups: the identity's entries after the user's own, without the web group.
std::string GroupKeyList(const TSystemComponent& system) {
  std::string keys;
  for (std::int32_t i = 1; i < system.AccessCount(); ++i) {
    const std::int32_t key = system.AccessKeys(i);
    if (key == system.WebGroupKey()) continue;
    keys += (keys.empty() ? "" : ",") + std::to_string(key);
  }
  return keys;
}

// Prepares a query on the given database without running it; the caller sets the parameters and
// then calls Open or ExecSQL.
ComPtr<IQvQuery> Statement(TQvConfiguration& session, TQvDatabase& database, const std::string& sql) {
  ComPtr<IQvQuery> query = NewQuery(session, database.DatabaseName());
  query->GetSQL().Add(sql);
  return query;
}

}  // namespace

TRptInfoDlg::TRptInfoDlg(QWidget* owner, const std::string& caption, TQvConfiguration& session) : QDialog(owner) {
  setObjectName("RptInfoDlg");
  setWindowTitle("Saved Report Information");
  edtReportName = new QLineEdit(QString::fromStdString(caption), this);
  edtReportName->setObjectName("edtReportName");
  edtReportName->setMaxLength(kSavedReportCaptionLength);
  edtDescription = new QPlainTextEdit(this);
  edtDescription->setObjectName("edtDescription");
  edtDescription->setTabChangesFocus(true);
  // QPlainTextEdit has no length limit of its own, so the text is cut after each change. Setting
  // the cut text fires this signal again, but by then it fits and the recursion stops.
  connect(edtDescription, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = edtDescription->toPlainText();
    if (text.size() > kSavedReportDescriptionLength)
      edtDescription->setPlainText(text.left(kSavedReportDescriptionLength));
  });
  rdgVisibility = new TNBRadioGroup("Visibility", {"Public", "Group", "Private"}, this);
  rdgVisibility->setObjectName("rdgVisibility");
  if (auto* layout = rdgVisibility->Box()->layout()) {
    // The three choices side by side.
    auto* row = new QHBoxLayout;
    while (QLayoutItem* item = layout->takeAt(0)) row->addItem(item);
    // A widget accepts a new layout only after its old one is gone, so the emptied layout is
    // deleted before setLayout. Its items have already moved to the row.
    delete layout;
    rdgVisibility->Box()->setLayout(row);
  }
  // The indexes are 0 Public, 1 Group and 2 Private, and SaveNotebookReport tests these numbers,
  // so the order of the choices must not change. Private is the start value, which is why the
  // group list starts disabled.
  rdgVisibility->SetItemIndex(2);
  cmbGroups = new QComboBox(this);
  cmbGroups->setObjectName("cmbGroups");
  cmbGroups->setEnabled(false);
  rdgVisibility->OnClick = [this] { cmbGroups->setEnabled(rdgVisibility->ItemIndex() == 1); };
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  // Keeps Cancel from becoming the default button when it gets the focus, so Enter stays with OK.
  btnCancel->setAutoDefault(false);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* form = new QFormLayout;
  auto* caption_label = new QLabel("Caption", this);
  caption_label->setBuddy(edtReportName);
  form->addRow(caption_label, edtReportName);
  form->addRow(new QLabel("Description", this), edtDescription);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(rdgVisibility);
  auto* groups = new QFormLayout;
  groups->addRow(new QLabel("Groups", this), cmbGroups);
  layout->addLayout(groups);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  // Comes last because it adds to cmbGroups, which has to exist by then.
  FillGroups(session);
}

void TRptInfoDlg::FillGroups(TQvConfiguration& session) {
  const TSystemComponent* system = session.SystemComponentObject();
  TQvDatabase* database = session.ActiveDatabase();
  // Without a system component or a database the list stays empty, and choosing Group then ends in
  // the "must specify a group" error on saving.
  if (!system || !database) return;
  const std::string keys = GroupKeyList(*system);
  // A user in no group but the web group has nothing to choose from; "in ()" is no SQL.
  if (keys.empty()) return;
  // The keys are joined into the statement directly, which works because they are integers turned
  // into text and the list is not empty here.
  ComPtr<IQvQuery> query =
      Statement(session, *database, "select qvgroup_key, description from qvgroup where qvgroup_key in (" + keys + ")");
  query->Open();
  for (; !query->GetEOF(); query->Next())
    cmbGroups->addItem(QString::fromStdString(query->GetField(1).AsString()), query->GetField(0).AsInteger());
  query->Close();
  // Qt selects the first item added to an empty combo box. Clearing that makes the user pick a
  // group, and until then ChosenGroup answers -1.
  if (cmbGroups->count() > 0) cmbGroups->setCurrentIndex(-1);
}

// Copies the entries into Caption, Visibility and Description only after OK; after Cancel they
// keep their earlier values and the result is false.
bool TRptInfoDlg::ShowInfo() {
  bool accepted = false;
  {
    // The inner block ends the modal state as soon as the dialog closes, before the entries are
    // read.
    TModalStateGuard modal(nullptr);
    accepted = exec() == QDialog::Accepted;
  }
  if (!accepted) return false;
  Caption = edtReportName->text().toStdString();
  Visibility = rdgVisibility->ItemIndex();
  Description = edtDescription->toPlainText().toStdString();
  return true;
}

// Gives the group's database key, stored as the item's data by FillGroups, and not its position in
// the list; -1 means nothing is chosen.
std::int32_t TRptInfoDlg::ChosenGroup() const {
  return cmbGroups->currentIndex() < 0 ? -1 : cmbGroups->currentData().toInt();
}

// Adds the number of matching reports to the caption while keeping within the length limit. With 3
// matches "Sales" becomes "Sales (3)"; with none it stays as it is.
std::string UniqueReportCaption(const std::string& caption, std::int64_t matching) {
  if (matching <= 0) return caption;
  const std::string suffix = " (" + std::to_string(matching) + ")";
  const int length = CharacterCount(caption);
  const int suffix_length = static_cast<int>(suffix.size());
  if (length + suffix_length <= kSavedReportCaptionLength) return caption + suffix;
  // Room for the suffix is taken from the end of the caption, so the result is as long as the
  // caption was. With a limit of 50, a caption of 50 characters and " (3)" give 46 + 4 = 50. This
  // stays within the limit only if the caption already did, which SaveNotebookReport sees to by
  // cutting it first.
  return FirstCharacters(caption, std::max(0, length - suffix_length)) + suffix;
}

// Builds a LIKE pattern for the caption followed by a suffix in brackets. The wildcards and the
// escape character itself are escaped with "!", so "50%_a" becomes "50!%!_a (%)" and matches just
// that text. The statement using it must declare escape '!'.
std::string CaptionSuffixPattern(const std::string& caption) {
  std::string pattern;
  for (const char c : caption) {
    if (c == '!' || c == '%' || c == '_') pattern += '!';
    pattern += c;
  }
  return pattern + " (%)";
}

// Asks for the report's details, then writes the report and its visibility in one transaction, so
// a failure leaves no half-saved report. Cancelling the dialog ends it without a message.
void SaveNotebookReport(TNBReportWizard& wizard, TQvConfiguration& session) {
  const std::string default_caption = wizard.GetTitle() + " Notebook Report";
  TRptInfoDlg dialog(&wizard, default_caption, session);
  dialog.edtDescription->setPlainText(QString::fromStdString("Quorvia " + default_caption));
  if (!dialog.ShowInfo()) return;
  // Both checks come before any database work. The group is checked first, so with a missing group
  // and an empty caption the user hears about the group.
  if (dialog.Visibility == 1 && dialog.ChosenGroup() < 0) throw Exception(kMustSpecifyGroup);
  if (dialog.Caption.empty()) throw Exception(kCaptionCannotBeBlank);

  TQvDatabase* active = session.ActiveDatabase();
  if (!active) throw Exception("There is no active database to save the report in.");
  TQvDatabase& database = *active;
  const TSystemComponent* system = session.SystemComponentObject();
  // Without a system component the report is saved under user key 0.
  const std::int32_t user_key = system ? system->GetUserKey() : 0;
  std::unique_ptr<TDBServer> server = NewBrowseServer(&session, database.DatabaseName(), "");
  // Allocated before the transaction begins, so a failure here needs no rollback.
  const std::int32_t report_key = NextKey(*server, "QvReport");
  database.BeginTransaction(Variant(true));
  std::string caption;
  try {
    // Cut before the search, so that the caption compared with the stored ones is the one that
    // would be stored.
    caption = FirstCharacters(dialog.Caption, kSavedReportCaptionLength);
    const std::string description = FirstCharacters(dialog.Description, kSavedReportDescriptionLength);
    // The database's own clock, whatever its dialect calls it.
    const TDateTime now = server->RefreshServerTime();

    ComPtr<IQvQuery> count = Statement(
        session, database,
        "select count(*) from QvReport where report_caption = :caption or report_caption like :pattern escape '!'");
    // The count covers the caption itself and its suffixed forms. If "Sales" and "Sales (1)"
    // exist, it is 2 and the new report becomes "Sales (2)".
    count->ParamByName("caption").SetAsString(caption);
    count->ParamByName("pattern").SetAsString(CaptionSuffixPattern(caption));
    count->Open();
    const std::int64_t matching = count->GetEOF() ? 0 : count->GetField(0).AsInteger();
    count->Close();
    caption = UniqueReportCaption(caption, matching);

    // The row goes in with '//' in place of the report text, and the real specification follows in
    // the update further down.
    ComPtr<IQvQuery> insert = Statement(
        session, database,
        "insert into QvReport(qvreport_key, report_type, report_caption, description, report, added_by, date_added, "
        "public_report, report_visible) values(:report_key, 'X', :caption, :description, '//', :added_by, "
        ":date_added, :public_report, 'Y')");
    insert->ParamByName("report_key").SetAsInteger(report_key);
    insert->ParamByName("caption").SetAsString(caption);
    insert->ParamByName("description").SetAsString(description);
    insert->ParamByName("added_by").SetAsInteger(user_key);
    insert->ParamByName("date_added").SetAsDateTime(now);
    // Just Public sets the flag. Group and Private reports are both stored as "N" and are told
    // apart by the link row added below.
    insert->ParamByName("public_report").SetAsString(dialog.Visibility == 0 ? "Y" : "N");
    insert->ExecSQL();

    // Makes sure the new row can be read back before the update, since an update that matches no
    // row would not fail by itself.
    ComPtr<IQvQuery> row =
        Statement(session, database, "SELECT qvreport_key, report FROM QvReport WHERE qvreport_key = :report_key");
    row->ParamByName("report_key").SetAsInteger(report_key);
    row->Open();
    const bool found = !row->GetEOF();
    row->Close();
    if (!found) throw Exception(kNewReportNotFound);
    // Invalid JSON raises here and takes the inserted row back with the rollback. The ordered type
    // keeps the keys in the wizard's order when the text is written out again.
    nlohmann::ordered_json specification = nlohmann::ordered_json::parse(wizard.OptionsJson());
    // Bookmarks are left out of the saved report. Each level is checked first, so a specification
    // without "report" or "options" is stored unchanged.
    if (auto report = specification.find("report"); report != specification.end() && report->is_object())
      if (auto options = report->find("options"); options != report->end() && options->is_object())
        options->erase("bookmarks");
    ComPtr<IQvQuery> store =
        Statement(session, database, "update QvReport set report = :report where qvreport_key = :report_key");
    store->ParamByName("report").SetAsString(specification.dump());
    store->ParamByName("report_key").SetAsInteger(report_key);
    store->ExecSQL();

    // A group report gets one row linking it to the chosen group and a private one gets a row
    // linking it to its user; a public report needs neither.
    if (dialog.Visibility == 1) {
      ComPtr<IQvQuery> group = Statement(session, database,
                                         "insert into QvReportGroup(qvreportgroup_key, qvgroup_key, qvreport_key, "
                                         "added_by, date_added) values(:key, :group_key, :report_key, :added_by, "
                                         ":date_added)");
      group->ParamByName("key").SetAsInteger(NextKey(*server, "QvReportGroup"));
      group->ParamByName("group_key").SetAsInteger(dialog.ChosenGroup());
      group->ParamByName("report_key").SetAsInteger(report_key);
      group->ParamByName("added_by").SetAsInteger(user_key);
      group->ParamByName("date_added").SetAsDateTime(now);
      group->ExecSQL();
    } else if (dialog.Visibility == 2) {
      ComPtr<IQvQuery> user = Statement(session, database,
                                        "insert into QvReportUser(qvreportuser_key, user_key, qvreport_key, added_by, "
                                        "date_added) values(:key, :user_key, :report_key, :added_by, :date_added)");
      user->ParamByName("key").SetAsInteger(NextKey(*server, "QvReportUser"));
      user->ParamByName("user_key").SetAsInteger(user_key);
      user->ParamByName("report_key").SetAsInteger(report_key);
      user->ParamByName("added_by").SetAsInteger(user_key);
      user->ParamByName("date_added").SetAsDateTime(now);
      user->ExecSQL();
    }
  } catch (...) {
    // A rollback that fails as well is ignored, so that the rethrow below still carries the first
    // error.
    IgnoreFailure("the write's own failure is the one to report",
                  [&] { database.RollbackTransaction(Variant(false)); });
    throw;
  }
  database.CommitTransaction(Variant(true));
  // Shown after the commit, so the user is not told of a save that failed. It names the final
  // caption, which may have gained a number or been shortened.
  ModalShowMessage("Report saved as '" + caption + "'");
}

}  // namespace qv
