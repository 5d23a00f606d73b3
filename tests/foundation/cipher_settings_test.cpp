#include "foundation/cipher_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "tests/foundation/cipher_test_support.h"

namespace qv {
namespace {

using CipherSettings = testing_support::TMachineSettingsTest;

bool LettersAndDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

TEST_F(CipherSettings, ShippedDefaultsHaveTheLengthsOtherProgramsExpect) {
  struct Case {
    TCipherSetting setting;
    const char* name;
    std::size_t length;
  } cases[] = {
      {csTextCipherWord, "Text Cipher Word", 8},
      {csStreamCipherPassPhrase, "Stream Cipher Pass Phrase", 17},
      {csLoginPassPhrasePiece, "Login Pass Phrase Piece", 255},
      {csCredentialPassPhrasePiece, "Credential Pass Phrase Piece", 166},
      {csAESPassPhrase, "AES Pass Phrase", 240},
      {csRecordLinkKeyWord, "Record Link Key Word", 7},
      {csDBUtilsKeySuffix, "DBUtils Key Suffix", 15},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(CipherSettingName(c.setting), c.name);
    const std::string value = CipherSetting(c.setting);
    EXPECT_EQ(value.size(), c.length) << c.name;
    EXPECT_TRUE(LettersAndDigits(value)) << c.name;
  }
}

TEST_F(CipherSettings, InstallationValueWinsAtOnceAndEmptyMeansDefault) {
  const std::string shipped = CipherSetting(csTextCipherWord);
  SetMachineValue(csTextCipherWord, "Abcdefgh");
  EXPECT_EQ(CipherSetting(csTextCipherWord), "Abcdefgh");
  EXPECT_EQ(CipherSetting(csStreamCipherPassPhrase).size(), 17u);  // the others keep theirs
  SetMachineValue(csTextCipherWord, "Zyxwvuts");
  EXPECT_EQ(CipherSetting(csTextCipherWord), "Zyxwvuts");
  SetMachineValue(csTextCipherWord, "");
  EXPECT_EQ(CipherSetting(csTextCipherWord), shipped);
}

TEST_F(CipherSettings, LivesInTheMachineHive) {
  SetMachineValue(csAESPassPhrase, "machine value");
  const std::string path = TRegistryStore::HivePath(THive::hvMachine);
  EXPECT_NE(path.find("machine.reg"), std::string::npos);
  // A value of the same name for the user changes nothing.
  TRegistry user;
  ASSERT_TRUE(user.OpenKey(kCipherSettingsKey, true));
  user.WriteString(CipherSettingName(csAESPassPhrase), "user value");
  EXPECT_EQ(CipherSetting(csAESPassPhrase), "machine value");
}

TEST_F(CipherSettings, ValueOfAnotherKindRaises) {
  TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey(kCipherSettingsKey, true));
  registry.WriteInteger(CipherSettingName(csTextCipherWord), 8);
  EXPECT_THROW(CipherSetting(csTextCipherWord), ERegistryException);
}

}  // namespace
}  // namespace qv
