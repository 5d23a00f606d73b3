// The Report object over the demo's report forms: the column argument, the criteria as run-time
// members, Application.NewReport of a report form, of a report script and of another component,
// the form's life under its Report object (held while its dialog is visible), a NewReport dialog
// driven by keys, and the host object's report members (Report, CreateCRViewer, the searches).

#include "reports/gui/report_object.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <memory>

#include "automation/column_object.h"
#include "automation/gui/application_object.h"
#include "automation/gui/notebook_object.h"
#include "automation/wrapper_cache.h"
#include "config/column_component.h"
#include "config/components_config.h"
#include "config/qv_configuration.h"
#include "grids/grid_editor.h"
#include "platform/com/safearray.h"
#include "platform/reportengine/gui/report_viewer_control.h"
#include "reports/gui/cr_view_dlg.h"
#include "reports/gui/report_dialog.h"
#include "reports/gui/report_form.h"
#include "script/host/ovra_environment.h"
#include "script/ovra/ovra_intf.h"
#include "script/ovra/report_builtins.h"
#include "tests/automation/dispatch_calls.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using test::Call;
using test::TCall;
using testing_support::FlushEvents;

constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;
constexpr int kMatterSummaryReport = 5210;  // criteria status (required) and open_from
constexpr int kMatterSummaryScript = 11710;
constexpr int kMattersDataSet = 252;

std::vector<TCRViewDlg*> OpenViewers() {
  std::vector<TCRViewDlg*> found;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = dynamic_cast<TCRViewDlg*>(widget); window && window->isVisible()) found.push_back(window);
  return found;
}

IDispatch* Dispatch(const Variant& value) { return value.vt() == VT_DISPATCH ? value.pdispVal() : nullptr; }

TQvAutoObject* WrapperOf(const Variant& value) {
  IDispatch* object = Dispatch(value);
  return object ? AutoObjectOfDispatch(object) : nullptr;
}

TReportFormComponent* FormOf(IDispatch* report) {
  TQvAutoObject* wrapper = report ? AutoObjectOfDispatch(report) : nullptr;
  return wrapper ? dynamic_cast<TReportFormComponent*>(wrapper->Object()) : nullptr;
}

TColumnComponent* ColumnOfDispatch(IDispatch* column) {
  TQvAutoObject* wrapper = column ? AutoObjectOfDispatch(column) : nullptr;
  return wrapper ? dynamic_cast<TColumnComponent*>(wrapper->Object()) : nullptr;
}

// The host of the report members: the session's script environment.
class THost final : public ovra::IOvraBuiltinHost {
public:
  explicit THost(TQvConfiguration& session) : session_(session) {}
  bool RunningSandboxedScript() const override { return false; }
  TOvraEnvironment* Environment() const override {
    return dynamic_cast<TOvraEnvironment*>(session_.ScriptEnvironment());
  }
  TQvConfiguration* Session() const override { return &session_; }
  void ProcessMessages() override {}
  IDebugApplication* DebugApplication() const override { return nullptr; }

private:
  TQvConfiguration& session_;
};

class ReportObjectTest : public testing_support::MainWindowFixture {
protected:
  bool Desktop() const override { return true; }
  void InstallMore() override {
    InstallNotebookAutomation();
    InstallColumnObjects();
    InstallApplicationAutomation();
    InstallReportEngine();
    ASSERT_EQ(UpdateReportViewerRegistry(true, "/usr/bin/qvdesk"), S_OK);
    InstallReportForms();
  }
  void WindowsClosed() override { ReleaseDeferredAutoObjects(true); }
  void UninstallMore() override {
    for (TCRViewDlg* window : OpenViewers()) delete window;
  }
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    TQvAppConfig* config = AppConfigOf(Session());
    ASSERT_NE(config, nullptr);
    app_ = config->ApplicationDispatch();
    ASSERT_NE(app_, nullptr);
  }
  TQvConfiguration& Session() const { return *window_->Configuration(); }
  std::vector<TReportDlg*> Dialogs() { return TReportDlg::DialogsOf(&Session()); }

  // Application.NewReport(key) as a script calls it.
  TCall NewReport(const Variant& key) { return Call(app_, "NewReport", DISPATCH_METHOD, {key}); }
  ComPtr<IDispatch> OpenReport(int key) {
    TCall made = NewReport(Variant(key));
    EXPECT_EQ(made.hr, S_OK) << made.description;
    return ComPtr<IDispatch>(Dispatch(made.result));
  }
  // Calls `report`'s IReport member `id` by dispatch id.
  static TCall Member(IDispatch* report, DISPID id, WORD flags, std::vector<Variant> args) {
    return test::CallId(report, id, flags, std::move(args));
  }

  IDispatch* app_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Demo, ReportObjectTest, ::testing::ValuesIn(testing_support::MainWindowCases()),
                         testing_support::MainWindowName);

TEST_P(ReportObjectTest, TheColumnArgumentAndTheRunTimeMembersReachTheCriteria) {
  ComPtr<IDispatch> report = OpenReport(kMatterSummaryReport);
  ASSERT_TRUE(report);
  TReportFormComponent* form = FormOf(report.Get());
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->ColumnCount(), 2);

  // Item by index and by name in any case gives the criterion's cached Column object.
  TCall second = Member(report.Get(), 0, kGet, {Variant(1)});
  ASSERT_EQ(second.hr, S_OK) << second.description;
  EXPECT_EQ(ColumnOfDispatch(Dispatch(second.result)), form->Column(1));
  EXPECT_EQ(WrapperOf(second.result), FindWrapper(form->Column(1))) << "the cached object";
  EXPECT_EQ(ColumnOfDispatch(Dispatch(Member(report.Get(), 0, kGet, {Variant("STATUS")}).result)), form->Column(0));

  struct Case {
    Variant column;
    const char* text;
  };
  const Case refused[] = {
      {Variant(2.0), "Invalid column specification on report form."},
      {Variant(2), "Invalid column index on report form."},
      {Variant(-1), "Invalid column index on report form."},
      {Variant("matter"), "Column 'matter' does not exist on this report form."},
      {Variant(), "Invalid column specification on report form."},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    TCall got = Member(report.Get(), 0, kGet, {c.column});
    EXPECT_NE(got.hr, S_OK);
    EXPECT_EQ(got.description, c.text);
    EXPECT_EQ(Member(report.Get(), 0x11, kGet, {c.column}).description, c.text) << "Column takes the same argument";
  }

  // Column makes a new object each time; Item gives the same one.
  TCall made = Member(report.Get(), 0x11, kGet, {Variant(0)});
  ASSERT_EQ(made.hr, S_OK) << made.description;
  EXPECT_EQ(ColumnOfDispatch(Dispatch(made.result)), form->Column(0));
  EXPECT_NE(WrapperOf(made.result), WrapperOf(Member(report.Get(), 0, kGet, {Variant(0)}).result));
  EXPECT_EQ(WrapperOf(Member(report.Get(), 0, kGet, {Variant(0)}).result),
            WrapperOf(Member(report.Get(), 0, kGet, {Variant(0)}).result));

  EXPECT_TRUE(Call(report.Get(), "ColExists", kGet, {Variant("Open_From")}).result.ToBool());
  EXPECT_FALSE(Call(report.Get(), "ColExists", kGet, {Variant("matter")}).result.ToBool());

  // A criterion's name is a member: read it gives its Column, assigned it sets the criterion.
  TCall member = Call(report.Get(), "status", kGet);
  ASSERT_EQ(member.hr, S_OK) << member.description;
  EXPECT_EQ(WrapperOf(member.result), FindWrapper(form->Column(0)));
  ASSERT_EQ(Call(report.Get(), "status", DISPATCH_PROPERTYPUT, {Variant("Closed")}).hr, S_OK);
  EXPECT_EQ(form->Column(0)->GetVariantValue().ToString(), "Closed");
  ASSERT_EQ(Member(report.Get(), 0, DISPATCH_PROPERTYPUT, {Variant("status"), Variant("Open")}).hr, S_OK);
  EXPECT_EQ(form->Column(0)->GetVariantValue().ToString(), "Open");
  EXPECT_EQ(Call(report.Get(), "ComponentKey", kGet).result.ToInt(), kMatterSummaryReport);

  const std::string description = Call(report.Get(), "ClassName", kGet).result.ToString();
  EXPECT_EQ(description.rfind("Report(", 0), 0u) << description;
  EXPECT_NE(description.find(",Comp=Matter Summary Report)"), std::string::npos) << description;
}

TEST_P(ReportObjectTest, NewReportOpensFormsAndScriptsAndRefusesOtherComponentsKeepingNothing) {
  // A report form: its dialog built, not shown, the form kept when the dialog closes.
  {
    ComPtr<IDispatch> report = OpenReport(kMatterSummaryReport);
    TReportFormComponent* form = FormOf(report.Get());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Kept);
    ASSERT_NE(form->ReportDialog(), nullptr);
    EXPECT_FALSE(form->ReportDialog()->isVisible());
  }
  // By its name too.
  TCall by_name = NewReport(Variant("Matter Summary Report"));
  ASSERT_EQ(by_name.hr, S_OK) << by_name.description;
  EXPECT_EQ(FormOf(Dispatch(by_name.result))->ComponentKey(), kMatterSummaryReport);
  by_name = {};
  FlushEvents();

  // A report script becomes a form with the script as its one format.
  ComPtr<IDispatch> script = OpenReport(kMatterSummaryScript);
  TReportFormComponent* scripted = FormOf(script.Get());
  ASSERT_NE(scripted, nullptr);
  EXPECT_EQ(scripted->ReportScriptCount(), 1);
  EXPECT_EQ(scripted->ReportScript(0)->ComponentKey(), kMatterSummaryScript);
  script.Reset();
  FlushEvents();
  EXPECT_TRUE(Dialogs().empty()) << "the forms go with their Report objects";

  const std::size_t wrappers = CachedWrapperCount();
  TCall refused = NewReport(Variant(kMattersDataSet));
  EXPECT_NE(refused.hr, S_OK);
  EXPECT_EQ(refused.description, "The component 252 is neither a report form nor a report script component.");
  EXPECT_EQ(Call(app_, "NewReport", DISPATCH_METHOD, {Variant(1.5)}).description,
            "Invalid argument type for componentKey in New function.");
  FlushEvents();
  EXPECT_TRUE(Dialogs().empty());
  EXPECT_EQ(CachedWrapperCount(), wrappers) << "nothing built stays";
}

// The caller lets go while the dialog is open: the dialog keeps the form until it closes.
TEST_P(ReportObjectTest, TheDialogHoldsItsFormUntilItClosesAndThenTheFormGoes) {
  ComPtr<IDispatch> report = OpenReport(kMatterSummaryReport);
  ASSERT_TRUE(report);
  QPointer<TReportDlg> dialog(FormOf(report.Get())->ReportDialog());
  ASSERT_EQ(Call(report.Get(), "Execute", DISPATCH_METHOD, {Variant(true)}).hr, S_OK);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  report.Reset();
  FlushEvents();
  ASSERT_FALSE(dialog.isNull()) << "the visible dialog holds its form";
  EXPECT_TRUE(dialog->isVisible());
  dialog->close();
  FlushEvents();
  EXPECT_TRUE(dialog.isNull()) << "closed, nothing holds the form any more";
  EXPECT_TRUE(Dialogs().empty());
}

// A person works the dialog a script opened with NewReport: the status typed, Enter for Run,
// the report window read and closed, Escape closing the dialog; the form stays the script's.
TEST_P(ReportObjectTest, APersonRunsTheReportOfTheDialogThatNewReportOpened) {
  ComPtr<IDispatch> report = OpenReport(kMatterSummaryReport);
  ASSERT_TRUE(report);
  TReportFormComponent* form = FormOf(report.Get());
  QPointer<TReportDlg> dialog(form->ReportDialog());
  ASSERT_EQ(Call(report.Get(), "Execute", DISPATCH_METHOD, {Variant(true)}).hr, S_OK);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  FlushEvents();
  QWidget* status = dynamic_cast<IGridEditor*>(form->Column(0)->Editor())->EditorWidget();
  ASSERT_TRUE(status == QApplication::focusWidget() || status->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClicks(QApplication::focusWidget(), "Open");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  FlushEvents();
  ASSERT_EQ(OpenViewers().size(), 1u) << ::testing::PrintToString(boxes_) << ::testing::PrintToString(failures_);
  EXPECT_EQ(dialog->CrystalRPE()->SelectionFormula().Strings(0), "{status} = 'Open'");
  EXPECT_EQ(Call(report.Get(), "status", kGet).hr, S_OK);
  QTest::keyClick(OpenViewers()[0], Qt::Key_Escape);
  FlushEvents();
  EXPECT_TRUE(OpenViewers().empty());
  EXPECT_FALSE(form->Running());

  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data(), Qt::Key_Escape);
  FlushEvents();
  ASSERT_FALSE(dialog.isNull()) << "the script's Report object still owns the form";
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(Call(report.Get(), "ColExists", kGet, {Variant("status")}).hr, S_OK);
  report.Reset();
  FlushEvents();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

TEST_P(ReportObjectTest, CaptureWindowFollowsOnlyReportWindowsOfThisProcess) {
  ComPtr<IDispatch> report = OpenReport(kMatterSummaryReport);
  TReportFormComponent* form = FormOf(report.Get());
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(Call(report.Get(), "CaptureWindow", DISPATCH_METHOD, {Variant(0x7fff0001)}).hr, S_OK);
  EXPECT_FALSE(form->Running()) << "another window is ignored";

  TCRViewDlg* viewer = TCRViewDlg::Create(nullptr, Variant(std::string(kReportViewerProgId)), nullptr, &Session());
  viewer->show();
  int done = 0;
  form->OnReportDone = [&](TReportFormComponent&) { ++done; };
  for (int twice = 0; twice < 2; ++twice)
    ASSERT_EQ(Call(report.Get(), "CaptureWindow", DISPATCH_METHOD, {Variant(std::int32_t(viewer->Handle()))}).hr, S_OK);
  EXPECT_TRUE(form->Running());
  // The caller lets go while the window is followed: the form lives until it closes.
  QPointer<TReportDlg> dialog(form->ReportDialog());
  report.Reset();
  FlushEvents();
  ASSERT_FALSE(dialog.isNull());
  viewer->close();
  FlushEvents();
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(dialog.isNull()) << "the report over, nothing holds the form";
}

// Whichever goes first, nothing is left pointing at it: a dialog destroyed under its Report
// object's form leaves the form to the object (freed once, when the object goes), and a form
// freed while it follows a report window is never told that the window closed.
TEST_P(ReportObjectTest, TheFormAndItsWindowsLetGoOfEachOtherWhicheverGoesFirst) {
  ComPtr<IDispatch> report = OpenReport(kMatterSummaryReport);
  TReportFormComponent* form = FormOf(report.Get());
  ASSERT_NE(form, nullptr);
  delete form->ReportDialog();
  FlushEvents();
  EXPECT_EQ(FormOf(report.Get()), form) << "the Report object still owns its form";
  EXPECT_TRUE(Call(report.Get(), "ColExists", kGet, {Variant("status")}).result.ToBool());
  report.Reset();
  FlushEvents();

  TQvComponent* built =
      Session().ComponentsConfig().BuildComponent(Session(), nullptr, nullptr, kMatterSummaryReport, -1);
  auto* unowned = dynamic_cast<TReportFormComponent*>(built);
  ASSERT_NE(unowned, nullptr);
  unowned->ShowDialog(false);
  TCRViewDlg* viewer = TCRViewDlg::Create(nullptr, Variant(std::string(kReportViewerProgId)), nullptr, &Session());
  viewer->show();
  unowned->CaptureWindow(viewer->Handle());
  ASSERT_TRUE(unowned->Running());
  delete unowned;
  viewer->close();
  FlushEvents();
  EXPECT_TRUE(OpenViewers().empty());
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

TEST_P(ReportObjectTest, TheReportMembersOfTheHostObject) {
  auto* environment = dynamic_cast<TOvraEnvironment*>(Session().ScriptEnvironment());
  ASSERT_NE(environment, nullptr);
  THost host(Session());
  const ovra::TOvraBuiltin* report_row = FindOvraBuiltin(0x6E);
  const ovra::TOvraBuiltin* viewer_row = FindOvraBuiltin(0x187);
  ASSERT_TRUE(report_row && viewer_row);
  EXPECT_STREQ(FindOvraBuiltin(0x6D)->name, "ActiveReport");
  auto call_row = [&](const ovra::TOvraBuiltin* row, std::vector<Variant> args) {
    ovra::TOvraCall call{host, args, DISPATCH_METHOD};
    return row->fn(call);
  };

  // Outside any report: nil.
  EXPECT_EQ(Dispatch(call_row(report_row, {})), nullptr);

  // The run's Sender when it is a report form.
  ComPtr<IDispatch> report = OpenReport(kMatterSummaryReport);
  TReportFormComponent* form = FormOf(report.Get());
  environment->Context().sender = form;
  const Variant sender_report = call_row(report_row, {});
  EXPECT_EQ(FormOf(Dispatch(sender_report)), form);
  // A viewer window that fails shows why, and the member returns.
  EXPECT_TRUE(call_row(viewer_row, {Variant("Quorvia.NoSuchViewer")}).IsEmpty());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].rfind("Error creating Crystal Report Viewer: ", 0), 0u) << boxes_[0];
  EXPECT_TRUE(OpenViewers().empty());
  // Our viewer: shown, its IReportViewer answered, and the current report follows it.
  const Variant viewer = call_row(viewer_row, {Variant(std::string(kReportViewerProgId))});
  ASSERT_NE(Dispatch(viewer), nullptr);
  EXPECT_EQ(Call(Dispatch(viewer), "Caption", kGet).result.ToString(), "Crystal Reports Viewer");
  ASSERT_EQ(OpenViewers().size(), 1u);
  EXPECT_TRUE(form->Running());
  OpenViewers()[0]->close();
  FlushEvents();
  EXPECT_FALSE(form->Running());
  environment->Context().sender = nullptr;

  // Else the form of the session's report dialog; the engine's direct call gives the same.
  EXPECT_EQ(Dispatch(call_row(report_row, {})), nullptr) << "the dialog is not open";
  form->ShowDialog(true);
  FlushEvents();
  EXPECT_EQ(FormOf(Dispatch(call_row(report_row, {}))), form);
  form->CloseButtonClick();
  FlushEvents();
  EXPECT_EQ(Dispatch(call_row(report_row, {})), nullptr);
}

TEST_P(ReportObjectTest, TheDocumentSearchesWrapAnArrayAndFailWithoutTheSearchClass) {
  THost host(Session());
  const ovra::TOvraBuiltin* qbe = FindOvraBuiltin(0xFA);
  const ovra::TOvraBuiltin* quick = FindOvraBuiltin(0xFB);
  ASSERT_TRUE(qbe && quick);
  auto call_row = [&](const ovra::TOvraBuiltin* row, const char* text) {
    std::vector<Variant> args{Variant(text)};
    ovra::TOvraCall call{host, args, DISPATCH_METHOD};
    return row->fn(call);
  };
  // No retrieve form is registered here: the class lookup's error.
  EXPECT_ANY_THROW(call_row(qbe, "client = Acme"));
  EXPECT_ANY_THROW(call_row(quick, "Acme"));

  // The found documents come back as an array object.
  std::vector<std::string> asked;
  const ovra::TReportBuiltinHooks before =
      ovra::SetReportBuiltinHooks({nullptr, [&](bool by_example, const std::string& text) {
                                     asked.push_back((by_example ? "qbe:" : "quick:") + text);
                                     if (text == "none") return Variant();
                                     auto documents = SafeArray::CreateVector(VT_VARIANT, 0, 2);
                                     documents->Put({0}, Variant(7));
                                     documents->Put({1}, Variant("Engagement letter"));
                                     return Variant::FromArray(std::move(documents));
                                   }});
  const Variant found = call_row(qbe, "client = Acme");
  ASSERT_NE(Dispatch(found), nullptr) << "an array object";
  EXPECT_EQ(Call(Dispatch(found), "hi", kGet).result.ToInt(), 1);
  EXPECT_EQ(Call(Dispatch(found), "Item", kGet, {Variant(1)}).result.ToString(), "Engagement letter");
  EXPECT_TRUE(call_row(quick, "none").IsEmpty());
  EXPECT_EQ(asked, (std::vector<std::string>{"qbe:client = Acme", "quick:none"}));
  ovra::SetReportBuiltinHooks(before);
}

}  // namespace
}  // namespace qv
