/*
 * Lists the saved reports a user may run and runs the one clicked. Each fill method builds a query
 * text and passes it to one shared routine, which rebuilds the menu from scratch and gives every
 * report button a click handler carrying its key. A click reads the report's text and type afresh
 * and sends it to the script engine, the JSON design runner or the designer wizard. The
 * process-wide report library and the wizard maker are also kept here.
 */
#include "shell/bars/saved_reports.h"

#include <QGuiApplication>
#include <utility>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_query.h"
#include "foundation/modal_message.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/host/ovra_environment.h"
#include "script/host/ovra_snippet.h"
#include "script/host/script_host_services.h"
#include "shell/bars/report_designs.h"
#include "shell/bars/report_services.h"

namespace qv {

const char* const kReportingNotAvailable = "The reporting system is not available.";
const char* const kCouldNotRetrieveReport = "Could not retrieve report script";
const char* const kReportingNotStarted = "Reporting system could not be started";
const char* const kNoSavedReportsCaption = "<none>";
const char* const kSavedReportScriptLabel = "saved report menu click";

namespace {

constexpr const char* kButtonPrefix = "ReportsSavedReport";
constexpr const char* kNoneButtonName = "ReportsSavedReportNone";

// The lists' queries. They take integers only: nothing but digits, signs and commas joins the
// fixed text.
std::string PublicReportsSql() {
  // Fill reads the columns by position, key, caption and description, so the first three must keep
  // this order in each list query. Rows whose report_visible is null fail the <> test and are not
  // listed.
  return "select qvreport_key, report_caption, description, report_type from QvReport "
         "where report_visible <> 'N' and public_report = 'Y' order by report_caption";
}

std::string PrivateReportsSql(std::int32_t user_key) {
  return "select r.qvreport_key, r.report_caption, r.description from QvReport r, QvReportUser u "
         "where r.report_visible <> 'N' and r.public_report = 'N' and u.qvreport_key = r.qvreport_key "
         "and u.user_key = " +
         std::to_string(user_key) + " order by report_caption";
}

// A report given to more than one of the user's groups is listed once.
std::string GroupReportsSql(const std::vector<std::int32_t>& group_keys) {
  std::string keys;
  // The comma goes in front of every key but the first: keys 4 and 9 give "4,9".
  for (std::int32_t key : group_keys) keys += (keys.empty() ? "" : ",") + std::to_string(key);
  return "select distinct r.qvreport_key, r.report_caption, r.description from QvReport r, QvReportGroup g "
         "where r.report_visible <> 'N' and r.public_report = 'N' and g.qvreport_key = r.qvreport_key "
         "and g.qvgroup_key in (" +
         keys + ") order by report_caption";
}

std::string ReportSql(std::int32_t key) {
  return "select report, report_type from QvReport where qvreport_key = " + std::to_string(key);
}

// The user's groups: the identity's entries after the user, without the web group.
std::vector<std::int32_t> GroupKeysOf(const TSystemComponent& system) {
  std::vector<std::int32_t> keys;
  // Starts at 1 because entry 0 is the user. With access keys 7, 12, 3 and web group 3, the result
  // is just 12.
  for (std::int32_t i = 1; i < system.AccessCount(); ++i) {
    const std::int32_t key = system.AccessKeys(i);
    if (key != system.WebGroupKey()) keys.push_back(key);
  }
  return keys;
}

}  // namespace

// Asks for the keyboard state at this moment rather than the state at the last event handled. On
// macOS, Qt by default reports the Command key as this modifier.
bool QtControlKeyDown() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier); }

TSavedReports::TSavedReports(ISavedReportsWindow& window) : window_(window) {}

TSavedReports::~TSavedReports() = default;

void TSavedReports::FillPublicReports(ISavedReportsMenu& menu) { Fill(menu, PublicReportsSql()); }

void TSavedReports::FillPrivateReports(ISavedReportsMenu& menu) {
  TQvConfiguration* session = window_.Session();
  const TSystemComponent* system = session ? session->SystemComponentObject() : nullptr;
  // Without a session or its system component there is no user key; the empty text makes Fill skip
  // the query and show the placeholder.
  Fill(menu, system ? PrivateReportsSql(system->GetUserKey()) : std::string());
}

void TSavedReports::FillGroupReports(ISavedReportsMenu& menu) {
  TQvConfiguration* session = window_.Session();
  const TSystemComponent* system = session ? session->SystemComponentObject() : nullptr;
  const std::vector<std::int32_t> keys = system ? GroupKeysOf(*system) : std::vector<std::int32_t>();
  // Without a group there is nothing to ask for: "in ()" is no valid SQL on every server.
  Fill(menu, keys.empty() ? std::string() : GroupReportsSql(keys));
}

void TSavedReports::FreeButtons(ISavedReportsMenu& menu) {
  // The member is emptied before the first button is freed. Each QPointer turns null when its
  // action is destroyed elsewhere, so such a button is not freed twice.
  for (const QPointer<QAction>& button : std::exchange(buttons_, {}))
    if (button) menu.FreeButton(button.data());
}

// Rebuilds a list on each call. The buttons of all lists share buttons_, so filling one list also
// frees those made for the list filled before it. Links go first, while the items they refer to
// still exist.
void TSavedReports::Fill(ISavedReportsMenu& menu, const std::string& sql) {
  menu.ClearLinks();
  FreeButtons(menu);
  TQvConfiguration* session = window_.Session();
  // A list that cannot be read is an empty list: the user sees "<none>" and goes on.
  if (session && !sql.empty()) {
    IgnoreFailure("an unreadable list shows as empty", [&] {
      // Asked once per fill, so all buttons of a list agree; RunSavedReport asks again at the
      // click, when the answer may have changed.
      const bool enabled = ReportingAvailable();
      ComPtr<IQvQuery> query = NewQuery(*session, "");
      query->GetSQL().Add(sql);
      query->Open();
      for (; !query->GetEOF(); query->Next()) {
        TSavedReportButton button;
        button.Tag = query->GetField(0).AsInteger();
        button.Name = kButtonPrefix + std::to_string(button.Tag);
        button.Caption = query->GetField(1).AsString();
        if (const TField& description = query->GetField(2); !description.IsNull()) button.Hint = description.AsString();
        button.Enabled = enabled;
        // Key and name are copied, since `button` ends with the loop pass, but `this` is not: the
        // object must outlive its buttons' handlers. The exception is handed to the window instead
        // of leaving the click handler.
        button.OnClick = [this, key = button.Tag, name = button.Name] {
          try {
            RunSavedReport(key, name);
          } catch (...) {
            window_.HandleException(std::current_exception());
          }
        };
        buttons_.emplace_back(menu.AddButton(button));
      }
      query->Close();
    });
  }
  // The links decide, not the query's success: if reading fails after three rows, those three
  // buttons stay and no placeholder is added.
  if (!menu.HasLinks()) {
    TSavedReportButton none;
    none.Name = kNoneButtonName;
    none.Caption = kNoSavedReportsCaption;
    buttons_.emplace_back(menu.AddButton(none));
  }
}

std::vector<QAction*> TSavedReports::Buttons() const {
  std::vector<QAction*> result;
  for (const QPointer<QAction>& button : buttons_)
    if (button) result.push_back(button.data());
  return result;
}

bool TSavedReports::ReportingAvailable() {
  // Until the window reports the engine as started, the answer is yes without asking the library.
  // After that, the library must exist, be loaded and agree, tested in that order.
  if (!window_.ReportEngineStarted()) return true;
  IReportingLibrary* library = window_.ReportingLibrary();
  return library && library->Loaded() && library->ReportingAvailable();
}

void TSavedReports::CheckReportingOnShow() {
  if (!ReportingAvailable()) ModalMessageDlg(kReportingNotStarted, mtInformation, MsgDlgButton(mbOK), 0);
}

void TSavedReports::RunSavedReport(std::int32_t key, const std::string& name) {
  if (!ReportingAvailable()) {
    ModalShowMessage(kReportingNotAvailable);
    return;
  }
  TQvConfiguration* session = window_.Session();
  if (!session) return;
  ComPtr<IQvQuery> query = NewQuery(*session, "");
  query->GetSQL().Add(ReportSql(key));
  query->Open();
  const bool ctrl_held = window_.ControlKeyDown();
  // Text and type are copied out so that the query can be closed before the report runs. A row
  // that no longer exists leaves the text empty and raises the same error as a report without
  // text.
  std::string text;
  std::string type;
  if (!query->GetEOF()) {
    text = query->GetField(0).AsString();
    // Trimmed so that a value padded with blanks, such as "x  ", still matches its type.
    type = Trim(query->GetField(1).AsString());
  }
  query->Close();
  if (text.empty()) throw Exception(kCouldNotRetrieveReport);
  // The wizard's Save writes 'X'; older rows have 'x': the type counts without regard to case.
  if (SameText(type, "s")) {
    RunReportScript(*session, key, name, text, ctrl_held);
  } else if (SameText(type, "x")) {
    RunJsonReport(window_.ReportApplication(), text, ctrl_held);
  } else if (SameText(type, "b")) {
    // The wizard is owned here and lives until the report is done; it is made before reporting is
    // started.
    const std::unique_ptr<INBReportWizard> wizard = window_.NewNBReportWizard();
    RunDesignReport(window_.ReportApplication(), *wizard, text);
  }
}

void TSavedReports::RunReportScript(TQvConfiguration& session, std::int32_t key, const std::string& name,
                                    const std::string& text, bool ctrl_held) {
  TOvraEnvironment& environment = ScriptEnvironmentOf(session);
  // The last three names are the key column, text column and table that ReportSql reads from. The
  // procedure is owned here until ExecuteProc returns.
  const TOwnedOvraProc proc(
      NewOvraProc(&environment, text, name, std::to_string(key), "qvreport_key", "report", "QvReport"));
  TScriptCall call;
  call.script_name = kSavedReportScriptLabel;
  // The state of the Ctrl key is the script's only argument.
  call.args = {Variant(ctrl_held)};
  environment.ExecuteProc(proc.get(), call);
}

namespace {
// A plain pointer: nothing here deletes the library, so whoever installs it keeps it alive while
// it is set.
IReportingLibrary* g_reporting_library = nullptr;
}  // namespace

IReportingLibrary* ProcessReportingLibrary() { return g_reporting_library; }

TNBReportWizardMaker& HiddenNBReportWizardMaker() {
  // Made on the first call, so it can be used even during the start-up of other units. The
  // reference returned serves both to install a maker and to read it.
  static TNBReportWizardMaker maker;
  return maker;
}
void SetProcessReportingLibrary(IReportingLibrary* library) { g_reporting_library = library; }

}  // namespace qv
