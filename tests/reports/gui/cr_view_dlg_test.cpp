// The report viewer window on the demo configuration: the demo's matter list rendered from the
// demo database, shown in the window and driven by keys as a person does (PgDn, Ctrl++, Ctrl+P
// with the print dialog answered by keys, Escape); the IReportViewer object after the window
// closed; the control's class from a ProgID, a braced class ID or neither; the rows of reports
// from a SELECT and from a declared procedure.

#include "reports/gui/cr_view_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "config/component_classes.h"
#include "config/components_config.h"
#include "config/qv_configuration.h"
#include "platform/com/com_server.h"
#include "platform/com/member_table_dispatch.h"
#include "platform/com/safearray.h"
#include "platform/reportengine/crpe.h"
#include "platform/reportengine/gui/report_page_view.h"
#include "platform/reportengine/gui/report_viewer_control.h"
#include "platform/rtl/text.h"
#include "reports/report_rows.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using testing_support::FlushEvents;

// A member of a dispatch object by name: a property get, a put, or a method call.
Variant Get(IDispatch* object, const std::string& name) {
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK) << name;
  DISPPARAMS none{};
  Variant result;
  // Both flags are passed, so the caller need not know whether the name is a property or a method;
  // this is how Get can also run "Close". A failed call is recorded and the test goes on with
  // whatever the result holds.
  EXPECT_EQ(object->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            S_OK)
      << name;
  return result;
}
// Hands back the HRESULT of the put instead of expecting success, because one test needs to see a
// put refused.
HRESULT Put(IDispatch* object, const std::string& name, Variant value) {
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK) << name;
  // Automation requires the new value of a property put to be a named argument with this id, hence
  // one argument and one named argument in the parameters.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  return object->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}
Variant Call(IDispatch* object, const std::string& name, Variant argument) {
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK) << name;
  // A method's argument is positional, so the count of named arguments is 0 and no id array is
  // given.
  DISPPARAMS params{&argument, nullptr, 1, 0};
  Variant result;
  EXPECT_EQ(object->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK) << name;
  return result;
}

int PdfPages(const QString& path) {
  QPdfDocument document;
  // -1 can never equal a real page count, so an unreadable or absent file fails the comparison in
  // the caller.
  if (document.load(path) != QPdfDocument::Error::None) return -1;
  return document.pageCount();
}

// Counts just visible windows. The result is a separate list, so a caller may delete windows while
// walking through it.
std::vector<TCRViewDlg*> OpenViewers() {
  std::vector<TCRViewDlg*> found;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = dynamic_cast<TCRViewDlg*>(widget); window && window->isVisible()) found.push_back(window);
  return found;
}

// A class that is no report viewer: its objects answer one property and draw nothing.
const TDispatchMember kProbeMembers[] = {{"Answer", 1}};
class TProbe : public TMemberTableDispatch<IDispatch> {
public:
  TProbe() : TMemberTableDispatch(kProbeMembers) {}
  // Ignores the call flags and the arguments: id 1 answers 42 however it is called. The result
  // pointer may be null, as in a call whose answer is not wanted.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, Variant* result, EXCEPINFO*, UINT*) override {
    if (id != 1) return DISP_E_MEMBERNOTFOUND;
    if (result) *result = Variant(std::int32_t{42});
    return S_OK;
  }
};
// Must stay equal to the class ID text that the control class test passes to Create.
constexpr GUID kProbeClsid = MakeGuid("{3C1E9A40-5B7D-4E21-8F06-9A2B7C4D1E55}");

class TFollower : public IReportWindowFollower {
public:
  // Keeps every handle it is given, so a test can check both which window was released and how
  // often.
  void ReleaseWindow(std::intptr_t handle) override { released.push_back(handle); }
  std::vector<std::intptr_t> released;
};

class CRViewDlgTest : public testing_support::MainWindowFixture {
protected:
  bool Desktop() const override { return true; }
  void InstallMore() override {
    InstallReportEngine();
    ASSERT_EQ(UpdateReportViewerRegistry(true, "/usr/bin/qvdesk"), S_OK);
    // The cookie outlives the single test: once registration has filled it, later tests in the
    // same process skip this block. The factory pointer is static for the same reason, so that the
    // registered object stays alive.
    static DWORD probe_cookie = 0;
    if (!probe_cookie) {
      static const ComPtr<TComObjectFactory> probe =
          TComObjectFactory::For<TProbe>(kProbeClsid, "QvTest.Probe.1", "probe");
      ASSERT_EQ(CoRegisterClassObject(kProbeClsid, static_cast<IClassFactory*>(probe.Get()), CLSCTX_INPROC_SERVER,
                                      REGCLS_MULTIPLEUSE, &probe_cookie),
                S_OK);
    }
  }
  void UninstallMore() override {
    // Removes viewers that a test left open, for instance when an ASSERT returned early, so that
    // the next test's count of open windows starts at none.
    for (TCRViewDlg* window : OpenViewers()) delete window;
  }
  TQvConfiguration& Session() const { return *window_->Configuration(); }

  // The local copy of the demo's report file of file component `key`.
  std::string DemoReportFile(int key) {
    // The component lives just until this function returns; the caller gets the file name as a
    // string of its own.
    std::unique_ptr<TQvComponent> built(
        Session().ComponentsConfig().BuildComponent(Session(), nullptr, nullptr, key, 0));
    // A component of another kind gives null here, and the caller then gets an empty name along
    // with the recorded failure.
    auto* file = dynamic_cast<TFileComponent*>(built.get());
    EXPECT_NE(file, nullptr);
    return file ? file->GetLocalFileName() : std::string();
  }

  QTemporaryDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Demo, CRViewDlgTest, ::testing::ValuesIn(testing_support::MainWindowCases()),
                         testing_support::MainWindowName);

TEST_P(CRViewDlgTest, APersonReadsAndPrintsTheDemoMatterList) {
  TCrpe report;
  report.SetReportName(DemoReportFile(12600));
  report.SetWindowTitle("Matters by status");
  // Each entry is a formula name, an equals sign and the formula's text. The quoted values are
  // looked for on the first page below.
  report.Formulas().Add("By=StringVar User := \"BY: Demo User\"");
  report.Formulas().Add("Firm=StringVar Firm := \"Whitfield Harlow LLP\"");
  report.Execute();
  FlushEvents();
  const std::vector<TCRViewDlg*> windows = OpenViewers();
  // Has to be an ASSERT, since the next line takes the first element.
  ASSERT_EQ(windows.size(), 1u);
  TCRViewDlg* window = windows[0];
  EXPECT_EQ(window->windowTitle().toStdString(), "Matters by status");
  EXPECT_EQ(report.ReportWindow(), window->Handle());
  // This reference is held past the closing of the window, because the end of the test questions
  // the object again once its window is gone.
  ComPtr<IDispatch> viewer(window->Viewer().pdispVal());
  ASSERT_TRUE(viewer);
  const ComPtr<IDispatch> control(Get(viewer.Get(), "ReportView").pdispVal());
  ASSERT_TRUE(control);
  const int pages = Get(control.Get(), "PageCount").ToInt();
  ASSERT_GE(pages, 2) << "40 matters over Letter pages";
  // Read while the window is open: the name is needed later to check that the file has been
  // removed.
  const std::string pdf = Get(control.Get(), "FileName").ToString();
  {
    QPdfDocument document;
    ASSERT_EQ(document.load(QString::fromStdString(pdf)), QPdfDocument::Error::None);
    // QPdfDocument numbers pages from 0, so index 0 is page 1 and index 1 is page 2. The control's
    // own Page property starts at 1.
    const std::string first = document.getAllText(0).text().toStdString();
    EXPECT_NE(first.find("Matters by status"), std::string::npos) << first;
    EXPECT_NE(first.find("Whitfield Harlow LLP"), std::string::npos);
    EXPECT_NE(first.find("BY: Demo User"), std::string::npos);
    EXPECT_NE(first.find("Status: Closed"), std::string::npos) << "groups in order, Closed first";
    const std::string second = document.getAllText(1).text().toStdString();
    EXPECT_NE(second.find("Number"), std::string::npos) << "column captions on page 2";
    EXPECT_NE(second.find("Page 2"), std::string::npos);
  }

  // PgDn and Ctrl++ as a person presses them.
  window->activateWindow();
  // Without an active window focusWidget can be null, and the keys below would have no receiver.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, Qt::Key_PageDown);
  EXPECT_EQ(Get(control.Get(), "Page").ToInt(), 2);
  QTest::keyClick(focus, Qt::Key_PageUp);
  EXPECT_EQ(Get(control.Get(), "Page").ToInt(), 1);
  EXPECT_EQ(Get(control.Get(), "Zoom").ToInt(), 0) << "fits the width until zoomed";
  QTest::keyClick(focus, Qt::Key_Plus, Qt::ControlModifier);
  const int zoomed = Get(control.Get(), "Zoom").ToInt();
  // Only the direction of the change is checked, not the size of a zoom step.
  EXPECT_GT(zoomed, 0);
  QTest::keyClick(focus, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_LT(Get(control.Get(), "Zoom").ToInt(), zoomed);

  // Ctrl+P: the print dialog, answered by keys into a file.
  const QString printed = dir_.filePath("printed.pdf");
  bool dialog_seen = false;
  // The timer must be started before Ctrl+P is sent. The print dialog runs its own event loop
  // inside that key press, so no line after it runs until the dialog closes; the timer fires
  // within that loop and answers it.
  QTimer::singleShot(200, [&] {
    auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    // With no print dialog up, dialog_seen stays false and the check after the key press reports
    // it.
    if (!dialog) return;
    dialog_seen = true;
    if (auto* name = dialog->findChild<QLineEdit*>("filename")) {
      name->setFocus();
      // Selects the suggested name, so that typing replaces it instead of adding to it.
      name->selectAll();
      QTest::keyClicks(name, printed);
    }
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  QTest::keyClick(focus, Qt::Key_P, Qt::ControlModifier);
  FlushEvents();
  EXPECT_TRUE(dialog_seen);
  // The page count read from the control earlier is the measure for both ways of printing.
  EXPECT_EQ(PdfPages(printed), pages) << "the printed file has the report's pages";
  // The control's PrintOut into a file, as a script calls it.
  const QString printed_out = dir_.filePath("printout.pdf");
  EXPECT_EQ(Call(control.Get(), "PrintOut", Variant(printed_out.toStdString())).ToInt(), pages);
  EXPECT_EQ(PdfPages(printed_out), pages);

  // Escape closes the window; the script's object answers as for a freed window.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  // The focus widget is fetched again, since the print dialog had the focus in between.
  focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, Qt::Key_Escape);
  // Lets pending events run, so that the closing is complete before the checks look for the
  // window.
  FlushEvents();
  EXPECT_TRUE(OpenViewers().empty());
  EXPECT_EQ(report.ReportWindow(), 0);
  EXPECT_EQ(Get(viewer.Get(), "Caption").ToString(), "Window Freed");
  // A put on the freed object still reports success but the value is dropped: Width then reads 0,
  // not 500. A script that holds on to the object therefore gets no error from it.
  EXPECT_EQ(Put(viewer.Get(), "Width", Variant(std::int32_t{500})), S_OK);
  EXPECT_EQ(Get(viewer.Get(), "Width").ToInt(), 0);
  EXPECT_EQ(Get(viewer.Get(), "WindowHandle").ToInt(), 0);
  EXPECT_EQ(Get(viewer.Get(), "ReportView").pdispVal(), nullptr);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf))) << "the run's PDF goes with its window";
}

TEST_P(CRViewDlgTest, TheViewerObjectPlacesCaptionsAndClosesItsWindow) {
  // Declared ahead of the window that is given its address, and it has to exist for as long as
  // that window may call it.
  TFollower follower;
  TCRViewDlg* window =
      TCRViewDlg::Create(nullptr, Variant(std::string(kReportViewerVersionIndependentProgId)), &follower, &Session());
  window->show();
  EXPECT_EQ(window->windowTitle().toStdString(), "Crystal Reports Viewer");
  EXPECT_EQ(window->size(), QSize(852, 681));
  ComPtr<IDispatch> viewer(window->Viewer().pdispVal());
  ASSERT_TRUE(viewer);
  struct Case {
    const char* member;
    std::int32_t value;
  };
  for (const Case& c : {Case{"Width", 700}, Case{"Height", 500}, Case{"Left", 30}, Case{"top", 40}}) {
    SCOPED_TRACE(c.member);
    EXPECT_EQ(Put(viewer.Get(), c.member, Variant(c.value)), S_OK);
    // Reading each member back shows that the put took effect, as S_OK alone does not: a freed
    // window's object gives that too.
    EXPECT_EQ(Get(viewer.Get(), c.member).ToInt(), c.value);
  }
  EXPECT_EQ(Put(viewer.Get(), "Caption", Variant(std::string("Quarterly"))), S_OK);
  EXPECT_EQ(window->windowTitle().toStdString(), "Quarterly");
  EXPECT_EQ(Get(viewer.Get(), "WindowHandle").ToInt(), window->Handle());
  // Saved before Close, because afterwards the window pointer must not be used.
  const std::intptr_t handle = window->Handle();
  // Close is a method without a result, so the answer is an empty Variant.
  EXPECT_EQ(Get(viewer.Get(), "Close").vt(), VT_EMPTY);
  FlushEvents();
  // Compares the whole list, so a second release of the same window would fail as well.
  EXPECT_EQ(follower.released, std::vector<std::intptr_t>{handle});
  EXPECT_TRUE(OpenViewers().empty());
  EXPECT_EQ(Get(viewer.Get(), "Caption").ToString(), "Window Freed");
}

TEST_P(CRViewDlgTest, TheControlClassComesFromAProgIdOrAClassId) {
  // Another registered class: made and reachable through ReportView, drawing nothing.
  std::unique_ptr<TCRViewDlg> other(
      TCRViewDlg::Create(nullptr, Variant(std::string("{3C1E9A40-5B7D-4E21-8F06-9A2B7C4D1E55}")), nullptr, &Session()));
  ComPtr<IDispatch> viewer(other->Viewer().pdispVal());
  ASSERT_TRUE(viewer);
  const ComPtr<IDispatch> probe(Get(viewer.Get(), "ReportView").pdispVal());
  ASSERT_TRUE(probe);
  EXPECT_EQ(Get(probe.Get(), "Answer").ToInt(), 42);
  // The probe class makes no widgets, so the area that hosts the control has no child widgets.
  EXPECT_TRUE(other->ViewerControl()->findChildren<QWidget*>().isEmpty()) << "draws nothing";

  // Our own control answers its members; a PDF it cannot read is an error.
  std::unique_ptr<TCRViewDlg> ours(
      TCRViewDlg::Create(nullptr, Variant(std::string(kReportViewerProgId)), nullptr, &Session()));
  // The temporary ComPtr lives until the end of the full statement, which keeps the raw pointer
  // valid for the call.
  const ComPtr<IDispatch> control(Get(ComPtr<IDispatch>(ours->Viewer().pdispVal()).Get(), "ReportView").pdispVal());
  // With no file loaded the control answers 0 pages instead of an error.
  EXPECT_EQ(Get(control.Get(), "PageCount").ToInt(), 0);
  EXPECT_NE(Put(control.Get(), "FileName", Variant(std::string("/nonexistent.pdf"))), S_OK);

  // No such class, and an array, which is not resolved: Create fails and leaves no window.
  struct Case {
    const char* what;
    Variant prog_id;
  };
  const Case cases[] = {
      {"unregistered ProgID", Variant(std::string("No.Such.Viewer"))},
      {"unregistered class ID", Variant(std::string("{00000000-1111-2222-3333-444444444444}"))},
      {"array", Variant::FromArray(SafeArray::CreateVector(VT_VARIANT, 0, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The two windows made above still exist, so the check needs this snapshot to tell them from
    // one that a failed Create left behind.
    const QWidgetList before = QApplication::topLevelWidgets();
    EXPECT_THROW(TCRViewDlg::Create(nullptr, c.prog_id, nullptr, &Session()), Exception);
    // Gives deferred deletions a chance to run before the windows are listed.
    FlushEvents();
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (dynamic_cast<TCRViewDlg*>(widget)) {
        EXPECT_TRUE(before.contains(widget)) << "a window is left";
      }
  }
}

TEST_P(CRViewDlgTest, ReportRowsComeFromASelectAndADeclaredProcedure) {
  TSessionReportRows rows([this]() -> IConfigurationSession* { return &Session().Connection(); });
  // The braces hold a SELECT and a procedure name, of which one is left empty. The values follow
  // the order of the parameters in the text: "Closed" for :status, then "20" for :below, passed as
  // text although it is compared with a key.
  const TReportRows matters =
      rows.Fetch("", {"SELECT matter_number, status FROM matter WHERE status = :status AND matter_key < :below", ""},
                 {"Closed", "20"});
  ASSERT_EQ(matters.Fields.size(), 2u);
  // Guards the loop below, which would pass without checking anything if no row came back.
  ASSERT_FALSE(matters.Rows.empty());
  // Index 1 is status, the second column of the SELECT.
  for (const auto& row : matters.Rows) EXPECT_EQ(row[1].text, "Closed");
  // Here the procedure name is filled in and the SELECT is empty. The row arrives although the
  // connect string names "nodatabase", so the rows come through the session's connection and not
  // from that string.
  const TReportRows sex = rows.Fetch("DSN=x;UID=u;PWD=p;DSQ=nodatabase", {"", "GetSex"}, {"Mary"});
  ASSERT_EQ(sex.Rows.size(), 1u);
  EXPECT_EQ(sex.Rows[0][0].ToText(), "Female");
  // A try block is used instead of EXPECT_THROW because the message is checked as well: it must
  // name the table that could not be found.
  try {
    rows.Fetch("", {"SELECT x FROM no_table", ""}, {});
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& e) {
    // Firebird names the table in capitals.
    EXPECT_NE(LowerCase(e.what()).find("no_table"), std::string::npos) << e.what();
  }
  // The database is the value after DSQ, here "main". Text without any key, such as "demo.db", is
  // returned whole, and a keyed string that lacks DSQ gives an empty name.
  EXPECT_EQ(TSessionReportRows::ConnectDatabase("DSN=demo;UID=ann;PWD=x;DSQ=main"), "main");
  EXPECT_EQ(TSessionReportRows::ConnectDatabase("demo.db"), "demo.db");
  EXPECT_EQ(TSessionReportRows::ConnectDatabase("DSN=demo;UID=ann"), "");
}

}  // namespace
}  // namespace qv
