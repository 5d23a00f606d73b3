#pragma once
// Helpers of the cipher tests: hexadecimal texts, DES-ECB by the openssl tool, and a machine
// registry hive of the test's own in which the installation's cipher values can be set.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "foundation/cipher_settings.h"
#include "platform/registry/registry.h"
#include "tests/support/openssl_tool.h"
#include "tests/support/scratch_folder.h"

namespace qv::testing_support {

inline std::string ToHex(std::string_view bytes, bool upper = true) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// The bytes zero-padded to whole blocks, enciphered with DES-ECB by the openssl tool.
inline std::string OpenSslDesEcb(std::string_view key8, std::string bytes) {
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  return RunOpenssl("enc -des-ecb -provider legacy -provider default -nopad -K " + ToHex(key8), bytes);
}

// Gives each test a machine hive of its own (the registry reads its folder at every call),
// so that values set by one test are never seen by another.
class TMachineSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (const char* dir = ::getenv("QUORVIA_REGISTRY_DIR")) saved_ = dir;
    ASSERT_FALSE(folder_.Path().empty());
    ::setenv("QUORVIA_REGISTRY_DIR", folder_.Path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("QUORVIA_REGISTRY_DIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("QUORVIA_REGISTRY_DIR");
    }
  }

  // Sets the installation's value of a cipher setting, as an administrator would.
  static void SetMachineValue(TCipherSetting setting, const std::string& value) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(kCipherSettingsKey, true));
    registry.WriteString(CipherSettingName(setting), value);
  }

private:
  TScratchFolder folder_;
  std::optional<std::string> saved_;
};

}  // namespace qv::testing_support
