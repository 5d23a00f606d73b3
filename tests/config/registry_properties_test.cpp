// The local overrides of published properties in the user's registry.

#include "config/registry_properties.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "config/component_classes.h"
#include "platform/reflect/published.h"
#include "platform/registry/registry.h"
#include "platform/rtl/format_settings.h"

namespace qv {

// An object with a property of every kind the registry keeps or leaves out.
class TKindsObject : public TReflected {
  QV_PUBLISHED(TKindsObject, TReflected)

public:
  int count_ = 0;
  bool flag_ = false;
  char mark_ = ' ';
  double ratio_ = 0;
  std::string text_;
  // These last three kinds, an object reference, a callback and a Variant, are the ones saving
  // leaves out; the kinds test expects no registry value for them.
  TKindsObject* partner_ = nullptr;
  std::function<void()> on_change_;
  Variant tag_;
};

QV_PUBLISH(TKindsObject) {
  p.Property("Count", &TKindsObject::count_);
  p.Property("Flag", &TKindsObject::flag_);
  p.Property("Mark", &TKindsObject::mark_);
  p.Property("Ratio", &TKindsObject::ratio_);
  p.Property("Text", &TKindsObject::text_);
  p.Property("Partner", &TKindsObject::partner_);
  p.Property("OnChange", &TKindsObject::on_change_);
  p.Property("Tag", &TKindsObject::tag_);
}

namespace {

const std::string kKey = PropertiesRegistryKey("DaSystem");
const std::string kKindsKey = PropertiesRegistryKey("Kinds");

// Passed in place of the default rule, so that a property's kind alone decides whether it is
// stored or loaded.
bool Everything(const std::string&, bool) { return true; }

class RegistryPropertiesTest : public ::testing::Test {
protected:
  // Saved keys outlast the TRegistry object that wrote them. Without this cleanup the test for a
  // missing key would find what an earlier test left under "DaSystem".
  void TearDown() override {
    TRegistry registry;
    registry.DeleteKey(kKey);
    registry.DeleteKey(kKindsKey);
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
  // A Boolean has no registry type of its own: true is stored as an integer, which ReadBool turns
  // back into true.
  EXPECT_EQ(registry.GetDataType("DontShowDebugLog"), rdInteger);
  EXPECT_TRUE(registry.ReadBool("DontShowDebugLog"));
  EXPECT_TRUE(registry.ReadBool("AutoUpdate"));
  // A refused property must leave no value at all, not an empty or zero one. ExpertMode was set to
  // true above, so its absence comes from the rule and not from a default.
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
    // The type is one the load accepts, but the text does not convert to a Boolean; the load has
    // to go on and leave AutoUpdate false.
    registry.WriteString("AutoUpdate", "not a Boolean");
    const char bytes[] = {'/', 'x'};
    registry.WriteBinaryData("WordProcessorPath", bytes, 2);  // another type: passed over
    registry.WriteString("NoSuchProperty", "x");
  }
  auto system = Fresh();
  // Set beforehand, so that a passed-over binary value can be told from one loaded as empty text.
  system->wordProcessorPath_ = "/usr/bin/writer";
  LoadPropertiesFromRegistry(*system, "DaSystem");
  EXPECT_EQ(system->reportWriterPath_, "/srv/reports");
  EXPECT_EQ(system->LocalConfigMode(), 3);
  EXPECT_FALSE(system->expertMode_);
  EXPECT_FALSE(system->GetAutoUpdate());
  EXPECT_EQ(system->wordProcessorPath_, "/usr/bin/writer");

  // A predicate that allows everything still passes over names that are no property.
  auto any = Fresh();
  // The registry content is the same as before; just the predicate differs. ExpertMode now comes
  // in as true, which shows that the default rule, and not the stored 1, kept it out above.
  LoadPropertiesFromRegistry(*any, "DaSystem", [](const std::string&, bool) { return true; });
  EXPECT_TRUE(any->expertMode_);
}

TEST_F(RegistryPropertiesTest, AMissingKeyChangesNothingAndIsNotCreated) {
  auto system = Fresh();
  system->reportWriterPath_ = "/opt/reports";
  LoadPropertiesFromRegistry(*system, "DaSystem");
  EXPECT_EQ(system->reportWriterPath_, "/opt/reports");
  TRegistry registry;
  // A read-only open does not create the key, so failure here proves the load did not create it
  // either.
  EXPECT_FALSE(registry.OpenKeyReadOnly(kKey));
}

TEST_F(RegistryPropertiesTest, EachKindIsStoredAsItsRegistryTypeAndOnlyStringsAndIntegersComeBack) {
  TKindsObject object;
  object.count_ = 42;
  object.flag_ = true;
  object.mark_ = 'Q';
  object.ratio_ = 1.5;
  object.text_ = "Smith & Jones";
  object.tag_ = Variant("not stored");
  SavePropertiesToRegistry(object, "Kinds", Everything);

  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly(kKindsKey));
  struct Case {
    const char* name;
    TRegDataType type;
    std::string text;  // the string, or the integer's digits
  };
  const Case cases[] = {
      {"Count", rdInteger, "42"},
      {"Flag", rdInteger, "1"},
      {"Mark", rdString, "Q"},
      {"Ratio", rdString, "1.5"},
      {"Text", rdString, "Smith & Jones"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An ASSERT, because the next line picks ReadInteger or ReadString by the expected type and
    // would otherwise read with the wrong one.
    ASSERT_EQ(registry.GetDataType(c.name), c.type);
    EXPECT_EQ(c.type == rdInteger ? std::to_string(registry.ReadInteger(c.name)) : registry.ReadString(c.name), c.text);
  }
  for (const char* skipped : {"Partner", "OnChange", "Tag"}) EXPECT_FALSE(registry.ValueExists(skipped)) << skipped;

  // Read back: the text of a number is taken when the property's conversion takes it; a
  // binary value is passed over however it is named.
  {
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey(kKindsKey, true));
    // Replaces the integer 42 saved as Count, so of the five stored values four can still come
    // back.
    writer.WriteBinaryData("Count", "\x07\x00\x00\x00", 4);
  }
  TKindsObject loaded;
  loaded.count_ = 7;
  LoadPropertiesFromRegistry(loaded, "Kinds", Everything);
  EXPECT_EQ(loaded.count_, 7);
  EXPECT_TRUE(loaded.flag_);
  EXPECT_EQ(loaded.mark_, 'Q');
  EXPECT_DOUBLE_EQ(loaded.ratio_, 1.5);
  EXPECT_EQ(loaded.text_, "Smith & Jones");
  {
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey(kKindsKey, true));
    // A string is an accepted type, but this text is no number: the load must raise nothing and
    // keep the 1.5 already in ratio_.
    writer.WriteString("Ratio", "one and a half");
  }
  LoadPropertiesFromRegistry(loaded, "Kinds", Everything);
  EXPECT_DOUBLE_EQ(loaded.ratio_, 1.5);

  // An object that writes nothing makes no key.
  TRegistry().DeleteKey(kKindsKey);
  // The key was deleted first, since the one left by the earlier save would hide whether this call
  // makes one.
  SavePropertiesToRegistry(object, "Kinds", [](const std::string&, bool) { return false; });
  EXPECT_FALSE(TRegistry().OpenKeyReadOnly(kKindsKey));
}

TEST_F(RegistryPropertiesTest, OneValueIsReadByNameWithoutRegardToCase) {
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    registry.WriteString("ShutdownStart", "22:00");
    registry.WriteInteger("PollInterval", 5);
    registry.WriteBinaryData("Picture", "\x01\x02", 2);
  }
  struct Case {
    const char *set, *value_name;
    bool found;
    Variant expected;
  };
  const Case cases[] = {
      {"DaSystem", "shutdownstart", true, Variant("22:00")},      {"DaSystem", "POLLINTERVAL", true, Variant(5)},
      {"DaSystem", "Picture", false, Variant("as it was")},       {"DaSystem", "Missing", false, Variant("as it was")},
      {"NoSuchSet", "PollInterval", false, Variant("as it was")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value_name);
    // Marker text: when the call returns false, for a binary value, a missing name or a missing
    // set, the caller's Variant must still hold it.
    Variant value("as it was");
    EXPECT_EQ(ReadRegistryProperty(c.set, c.value_name, value), c.found);
    // The type is compared as well as the text, because an integer 5 and a string "5" could read
    // alike as text.
    EXPECT_EQ(value.vt(), c.expected.vt());
    EXPECT_EQ(value.ToString(), c.expected.ToString());
  }
}

}  // namespace
}  // namespace qv
