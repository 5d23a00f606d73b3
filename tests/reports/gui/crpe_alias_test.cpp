// The report component's CrystalAlias object and the built-ins that hand it out, on the demo
// configuration with the program's own script engine: CRPE inside a report form's hook and nil
// outside any report, CreateCRPE's connect text from the main database's login, and a sandboxed
// script refused both that login and the connect text of a component it reaches.

#include "reports/gui/crpe_alias.h"

#include <gtest/gtest.h>

#include <string>

#include "automation/automation_unit.h"
#include "automation/wrapper_cache.h"
#include "config/component_classes.h"
#include "config/components_config.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "platform/reportengine/crpe.h"
#include "reports/gui/cr_view_dlg.h"
#include "reports/gui/report_dialog.h"
#include "reports/gui/report_form.h"
#include "script/engine/late_binding.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_host_services.h"
#include "script/ovra/ovra_host_unit.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using testing_support::FlushEvents;

class CrpeAliasTest : public testing_support::MainWindowFixture {
protected:
  bool Desktop() const override { return true; }
  void InstallMore() override {
    InstallScriptHostServices();
    StartOvraHostUnit();
    InstallProgramTypeLib();
    InstallReportEngine();
    InstallReportForms();
  }
  void UninstallMore() override {
    ReleaseDeferredAutoObjects(true);
    UninstallScriptHostServices();
    StopOvraHostUnit();
  }
  TQvConfiguration& Session() const { return *window_->Configuration(); }
  TOvraEnvironment& Environment() const {
    auto* environment = dynamic_cast<TOvraEnvironment*>(Session().ScriptEnvironment());
    EXPECT_NE(environment, nullptr);
    return *environment;
  }
  // Runs `code` as a hook of `sender` would run, sandboxed or not, and answers its Result.
  Variant Run(const std::string& code, const TReflected* sender = nullptr, bool sandboxed = false,
              std::vector<Variant> args = {}) {
    Variant result;
    TScriptCall call;
    call.script_name = "crpe test";
    call.sender = sender;
    call.args = std::move(args);
    call.result = &result;
    if (sandboxed)
      Environment().ExecuteSandboxed(code, call);
    else
      Environment().ExecuteCode(code, call);
    return result;
  }
  // The demo's report form `key`, its dialog built and not shown.
  TReportFormComponent* DemoForm(int key) {
    TQvComponent* built = Session().ComponentsConfig().BuildComponent(Session(), nullptr, nullptr, key, -1);
    auto* form = dynamic_cast<TReportFormComponent*>(built);
    if (!form) {
      delete built;
      return nullptr;
    }
    form->ShowDialog(false);
    return form;
  }
  // The main database's login as this test sets it.
  void SetLogin(const std::string& user, const std::string& password) {
    TQvDatabase* database = Session().ActiveDatabase();
    ASSERT_NE(database, nullptr);
    database->SetDatabaseUsername(user);
    database->SetDatabasePassword(password);
  }
};

INSTANTIATE_TEST_SUITE_P(Demo, CrpeAliasTest, ::testing::ValuesIn(testing_support::MainWindowCases()),
                         testing_support::MainWindowName);

TEST_P(CrpeAliasTest, CRPEIsTheReportFormsComponentInsideItsHookAndNilOutsideAnyReport) {
  for (const char* code : {"Result := CRPE", "Result := CrystalRPE"}) {
    const Variant none = Run(code);
    EXPECT_EQ(none.vt(), VT_DISPATCH) << code;
    EXPECT_EQ(DispatchOf(none), nullptr) << code << ": no report form, no component";
  }
  TReportFormComponent* form = DemoForm(11711);
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->ReportDialog()->CrystalRPE(), nullptr);
  const ComPtr<IDispatch> alias = DispatchOf(Run("Result := CRPE", form));
  ASSERT_NE(alias, nullptr);
  TQvAutoObject* wrapper = AutoObjectOfDispatch(alias.Get());
  ASSERT_NE(dynamic_cast<TQvCRPEAlias*>(wrapper), nullptr);
  EXPECT_EQ(wrapper->Object(), form->ReportDialog()->CrystalRPE());
  ComPtr<IUnknown> face;
  EXPECT_EQ(alias->QueryInterface(qv98::ICrystalAlias::kIID, face.PutVoid()), S_OK);
  face = {};
  EXPECT_EQ(GetPropertyByName(alias.Get(), "ClassName").ToString(), "CrystalAlias(TCrpe)");
  EXPECT_EQ(DispatchOf(Run("Result := CrystalRPE", form)).Get(), alias.Get()) << "one object per component";
  // Outside the form's hooks: the form of the report dialog the session shows, as for Report; a
  // dialog built and not shown is no report of an unrelated script.
  EXPECT_EQ(DispatchOf(Run("Result := CRPE")).Get(), nullptr) << "the dialog is not shown";
  form->ReportDialog()->show();
  EXPECT_EQ(DispatchOf(Run("Result := CRPE")).Get(), alias.Get())
      << "outside the form's hooks: the form of the session's report dialog on the screen";
  form->ReportDialog()->hide();
  // The component's published members are the object's.
  Run("CRPE.WindowTitle := 'Matters by status'", form);
  EXPECT_EQ(form->ReportDialog()->CrystalRPE()->WindowTitle(), "Matters by status");
  form->FreeLater();
  FlushEvents();
}

TEST_P(CrpeAliasTest, CreateCRPEConnectsANewComponentWithTheMainDatabasesLogin) {
  SetLogin("clerk", "pa;ss");
  TQvDatabase& database = *Session().ActiveDatabase();
  TSystemComponent* system = Session().SystemComponentObject();
  ASSERT_NE(system, nullptr);
  SetPropValue(*system, "DataSource", Variant(""));
  database.SetServer("reports-host");
  struct TCase {
    const char* data_source;
    std::string dsn;
  } cases[] = {{"", "reports-host"}, {"QvReports", "QvReports"}};
  for (const TCase& c : cases) {
    SetPropValue(*system, "DataSource", Variant(c.data_source));
    const std::string expected = "DSN=" + c.dsn + ";UID=clerk;PWD=pa;ss;DSQ=" + database.Database();
    EXPECT_EQ(NewCrpeConnect(Session()), expected) << c.data_source;
    EXPECT_EQ(Run("Result := CreateCRPE('not used').Connect").ToString(), expected) << c.data_source;
  }
  const ComPtr<IDispatch> alias = DispatchOf(Run("Result := CreateCRPE"));
  ASSERT_NE(alias, nullptr);
  TQvAutoObject* wrapper = AutoObjectOfDispatch(alias.Get());
  ASSERT_NE(dynamic_cast<TQvCRPEAlias*>(wrapper), nullptr);
  EXPECT_TRUE(wrapper->OwnsObject()) << "the object owns the component it made";
  SetPropValue(*system, "DataSource", Variant(""));
}

TEST_P(CrpeAliasTest, ASandboxedScriptGetsNoNewComponentAndCannotReadAComponentsConnectText) {
  SetLogin("clerk", "secret");
  EXPECT_EQ(Run("try CreateCRPE; Result := 'made' except Result := 'refused' end", nullptr, true).ToString(),
            "refused");
  const ComPtr<IDispatch> made = DispatchOf(Run("Result := CreateCRPE"));
  ASSERT_NE(made, nullptr);
  TReportFormComponent* form = DemoForm(11711);
  ASSERT_NE(form, nullptr);
  const std::string read_connect = "try Result := @1.Connect except Result := 'refused' end";
  for (const ComPtr<IDispatch>& alias : {made, DispatchOf(Run("Result := CRPE", form))}) {
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(Run(read_connect, form, true, {Variant(alias.Get())}).ToString(), "refused");
    EXPECT_NE(Run(read_connect, form, false, {Variant(alias.Get())}).ToString(), "refused")
        << "outside the sandbox the text reads as before";
    EXPECT_EQ(
        Run("begin @1.WindowTitle := 'sandboxed'; Result := @1.WindowTitle end", form, true, {Variant(alias.Get())})
            .ToString(),
        "sandboxed")
        << "only the connect text is refused";
  }
  form->FreeLater();
  FlushEvents();
}

}  // namespace
}  // namespace qv
