#include "database/connection/option_value.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"

namespace qv {
namespace {

void Write(HKEY root, const char* key, const std::string& name, const Variant& value) {
  TRegistry registry;
  registry.SetRootKey(root);
  ASSERT_TRUE(registry.OpenKey(key, true));
  if (value.vt() == VT_I4)
    registry.WriteInteger(name, value.ToInt());
  else
    registry.WriteString(name, value.ToString());
}

Variant UserValue(const std::string& name) {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(kOptionsRegistryKey) || !registry.ValueExists(name)) return Variant();
  if (registry.GetValueKind(name) == TRegValueKind::REG_DWORD) return Variant(registry.ReadInteger(name));
  return Variant(registry.ReadString(name));
}

TEST(ReadOptionValue, DefaultWhenNoHiveHasTheOption) {
  EXPECT_EQ(ReadOptionValue("AutoStart", Variant(0)).ToInt(), 0);
  EXPECT_EQ(ReadOptionValue("Theme", Variant("plain")).ToString(), "plain");
}

TEST(ReadOptionValue, UserOptionWinsOverTheMachineOption) {
  Write(HKEY_LOCAL_MACHINE, kOptionsRegistryKey, "AutoStart", Variant(1));
  EXPECT_EQ(ReadOptionValue("AutoStart", Variant(0)).ToInt(), 1);
  Write(HKEY_CURRENT_USER, kOptionsRegistryKey, "AutoStart", Variant(2));
  const Variant value = ReadOptionValue("AutoStart", Variant(0));
  EXPECT_EQ(value.vt(), VT_I4);  // a DWORD reads as an integer
  EXPECT_EQ(value.ToInt(), 2);
  Write(HKEY_CURRENT_USER, kOptionsRegistryKey, "Title", Variant("Firm"));
  EXPECT_EQ(ReadOptionValue("Title", Variant(0)).vt(), VT_BSTR);
}

TEST(ReadOptionValue, MachineOverrideWinsAndPersistsForTheUser) {
  Write(HKEY_CURRENT_USER, kOptionsRegistryKey, "AllowBadCert", Variant(1));
  Write(HKEY_LOCAL_MACHINE, kOptionsOverrideRegistryKey, "AllowBadCert", Variant(0));
  Write(HKEY_LOCAL_MACHINE, kOptionsOverrideRegistryKey, "Authentication", Variant("3"));
  EXPECT_EQ(ReadOptionValue("AllowBadCert", Variant(1)).ToInt(), 0);
  EXPECT_EQ(UserValue("AllowBadCert").ToInt(), 0);  // copied into the user's options, same type
  EXPECT_EQ(UserValue("AllowBadCert").vt(), VT_I4);
  EXPECT_EQ(ReadOptionValue("Authentication", Variant(0)).ToString(), "3");
  EXPECT_EQ(UserValue("Authentication").vt(), VT_BSTR);
  // The override lives in the machine hive: a user's "Override" key changes nothing.
  Write(HKEY_CURRENT_USER, kOptionsOverrideRegistryKey, "AllowBadCert", Variant(1));
  EXPECT_EQ(ReadOptionValue("AllowBadCert", Variant(1)).ToInt(), 0);
}

// Options that turn a check off are the administrator's: the user's hive is not read for them,
// and nothing is copied into it.
TEST(ReadMachineOptionValue, ReadsTheMachineHiveOnly) {
  Write(HKEY_CURRENT_USER, kOptionsRegistryKey, "AllowBadCert", Variant(1));
  Write(HKEY_CURRENT_USER, kOptionsOverrideRegistryKey, "AllowBadCert", Variant(1));
  EXPECT_EQ(ReadMachineOptionValue("AllowBadCert", Variant(0)).ToInt(), 0);
  Write(HKEY_LOCAL_MACHINE, kOptionsRegistryKey, "AllowBadCert", Variant(1));
  EXPECT_EQ(ReadMachineOptionValue("AllowBadCert", Variant(0)).ToInt(), 1);
  Write(HKEY_LOCAL_MACHINE, kOptionsOverrideRegistryKey, "AllowBadCert", Variant(0));
  const Variant value = ReadMachineOptionValue("AllowBadCert", Variant(1));
  EXPECT_EQ(value.vt(), VT_I4);
  EXPECT_EQ(value.ToInt(), 0);                      // the override wins over the machine's plain option
  EXPECT_EQ(UserValue("AllowBadCert").ToInt(), 1);  // the user's own value is left as it was
}

}  // namespace
}  // namespace qv
