// The local overrides of published properties in the user's registry.

#include "config/registry_properties.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "config/component_classes.h"
#include "platform/registry/registry.h"
#include "platform/rtl/format_settings.h"

namespace qv {
namespace {

const std::string kKey = PropertiesRegistryKey("DaSystem");

class RegistryPropertiesTest : public ::testing::Test {
protected:
  void TearDown() override {
    TRegistry registry;
    registry.DeleteKey(kKey);
  }
  static std::unique_ptr<TSystemComponent> Fresh() {
    auto c = std::make_unique<TSystemComponent>();
    std::vector<std::int32_t> keys;
    TComponentBuild build;
    build.key_list = &keys;
    c->CreateFromTemplate(build);
    return c;
  }
  TFormatSettingsOverride keep_settings_{FormatSettings()};
};

TEST_F(RegistryPropertiesTest, SavesWhatTheComponentAllowsWithTheRegistryKinds) {
  auto system = Fresh();
  system->reportWriterPath_ = "/opt/reports";
  system->dontShowDebugLog_ = true;
  system->expertMode_ = true;  // for administrators only, and this user is none
  SetPropValue(*system, "AutoUpdate", Variant(true));
  SavePropertiesToRegistry(*system, "DaSystem");

  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly(kKey));
  EXPECT_EQ(registry.GetDataType("ReportWriterPath"), rdString);
  EXPECT_EQ(registry.ReadString("ReportWriterPath"), "/opt/reports");
  EXPECT_EQ(registry.GetDataType("DontShowDebugLog"), rdInteger);
  EXPECT_TRUE(registry.ReadBool("DontShowDebugLog"));
  EXPECT_TRUE(registry.ReadBool("AutoUpdate"));
  for (const char* refused : {"ExpertMode", "LocalConfigMode", "MultiTasking", "FirmName", "UserName"})
    EXPECT_FALSE(registry.ValueExists(refused)) << refused;

  // The saved values come back into a fresh component.
  auto loaded = Fresh();
  LoadPropertiesFromRegistry(*loaded, "DaSystem");
  EXPECT_EQ(loaded->reportWriterPath_, "/opt/reports");
  EXPECT_TRUE(loaded->dontShowDebugLog_);
  EXPECT_TRUE(loaded->GetAutoUpdate());
}

TEST_F(RegistryPropertiesTest, LoadsOnlyAllowedStringAndIntegerValuesThatFit) {
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    registry.WriteString("ReportWriterPath", "/srv/reports");
    registry.WriteInteger("LocalConfigMode", 3);  // loaded, never saved
    registry.WriteInteger("ExpertMode", 1);       // refused: not an administrator
    registry.WriteString("AutoUpdate", "not a Boolean");
    const char bytes[] = {'/', 'x'};
    registry.WriteBinaryData("WordProcessorPath", bytes, 2);  // another type: passed over
    registry.WriteString("NoSuchProperty", "x");
  }
  auto system = Fresh();
  system->wordProcessorPath_ = "/usr/bin/writer";
  LoadPropertiesFromRegistry(*system, "DaSystem");
  EXPECT_EQ(system->reportWriterPath_, "/srv/reports");
  EXPECT_EQ(system->LocalConfigMode(), 3);
  EXPECT_FALSE(system->expertMode_);
  EXPECT_FALSE(system->GetAutoUpdate());
  EXPECT_EQ(system->wordProcessorPath_, "/usr/bin/writer");

  // A predicate that allows everything still passes over names that are no property.
  auto any = Fresh();
  LoadPropertiesFromRegistry(*any, "DaSystem", [](const std::string&, bool) { return true; });
  EXPECT_TRUE(any->expertMode_);
}

TEST_F(RegistryPropertiesTest, AMissingKeyChangesNothingAndIsNotCreated) {
  auto system = Fresh();
  system->reportWriterPath_ = "/opt/reports";
  LoadPropertiesFromRegistry(*system, "DaSystem");
  EXPECT_EQ(system->reportWriterPath_, "/opt/reports");
  TRegistry registry;
  EXPECT_FALSE(registry.OpenKeyReadOnly(kKey));
}

}  // namespace
}  // namespace qv
