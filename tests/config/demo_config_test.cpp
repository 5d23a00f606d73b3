// One full template load of the demo configuration on each backend.

#include <gtest/gtest.h>

#include "tests/config/config_test_support.h"

namespace qv {
namespace {

using testing_support::ConfigTest;
using testing_support::OnEveryBackend;

class DemoConfigTest : public ConfigTest {
protected:
  bool WithTables() const override { return false; }
  void SetUp() override {
    ConfigTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (OnSqlite()) {
      RunScriptFile(std::string(QV_DEMO_DATA_DIR) + "/demo_config_sqlite.sql");
    } else {
      RunScript("next_numbers_firebird.sql");
      RunScriptFile(std::string(QV_DEMO_DATA_DIR) + "/demo_config_firebird.sql");
    }
  }
};

using DemoConfigOnBackends = OnEveryBackend<DemoConfigTest>;
INSTANTIATE_TEST_SUITE_P(Demo, DemoConfigOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(DemoConfigOnBackends, TheDemoConfigurationLoads) {
  TQvConfiguration& session = Session();
  session.SetLocalConfiguration(folder_.Path() + "/local", folder_.Path() + "/ovra", true);
  session.ComponentsConfig().HandleLocalConfig(session);
  session.ComponentsConfig().LoadComponentTemplates(session, false);
  TQvComponentTemplateList& list = *session.Templates();
  EXPECT_EQ(list.TemplateCount(), Scalar("select count(*) from Component").ToInt());
  TQvComponentTemplate& system = list.FindByName("System");
  EXPECT_EQ(system.ComponentKey(), kSystemComponentKey);
  EXPECT_EQ(system.GetPropertyValue(&session, "FirmName"), "Whitfield Harlow LLP");
  EXPECT_EQ(system.GetPropertyValue(&session, "AdminGroupKey"), "101");
  EXPECT_TRUE(errors_.shown.empty());
  session.ComponentsConfig().LoadFonts(session);
  ASSERT_EQ(testing_support::BytesGraphics(session).fonts.count("FIND MODE FONT"), 1u);
  EXPECT_TRUE(testing_support::BytesGraphics(session).fonts["FIND MODE FONT"].bold);

  // The next login of the same connection reads the local file.
  trace_.calls.clear();
  TQvConfiguration& next = NewSession();
  next.SetLocalConfiguration(folder_.Path() + "/local", folder_.Path() + "/ovra", true);
  next.ComponentsConfig().LoadComponentTemplates(next, false);
  EXPECT_EQ(trace_.Count("new Loading component list"), 0);
  EXPECT_EQ(next.Templates()->FindByName("System").GetPropertyValue(&next, "FirmName"), "Whitfield Harlow LLP");
}

}  // namespace
}  // namespace qv
