#include "foundation/cipher_settings.h"

#include "platform/registry/registry.h"

namespace qv {
namespace {

struct TCipherSettingFacts {
  const char* name;
  // The shipped default, the one place it is written. Installations replace it (see the
  // header); programs that read texts stored by the same installation must agree on it.
  const char* shipped_default;
};

constexpr TCipherSettingFacts kCipherSettings[] = {
    {"Text Cipher Word", "puyKOVyN"},
    {"Stream Cipher Pass Phrase", "lcL8BkrKb3nPmggQE"},
    {"Login Pass Phrase Piece",
     "elbgSEM51MqKUxITIm8hKTBth81cX1cDvYVmr4oONNrwMdGBJJxROMt97Qk0sDxq2QJEBpQVNe4mWADASxyDzLQ0BUMpm7ckub7R7sH3"
     "rOyDJwKbxWzaMCbfGwk25zdcE6GPb6IoeoWjAdcheZeiOJ0X97F00izwXLAbpXQtqXkSxh02PqNJj2abzTWvLDZL9EKH7jqys6ZEdbk5"
     "TuKFca8hqL2fmsqPiQgfn2XxdxA2G74fDRNY0WQIhMlmDCW"},
    {"Credential Pass Phrase Piece",
     "CyYkzCDiEHRNVA64XNT3LbD0Xm6wzMweMpn8LBXRZBeij0RxXQncjDwd6i879iKpJ6oMRIFdameS49rx51WSyHcu1LoWmZBBflF8SWG4"
     "zuh7WhiZB9dCw7OehtXRJzRfHwcQi2GfdO6n29FayGqgdAQFNZg1qLSRSVIzcc"},
    {"AES Pass Phrase",
     "n3mPvmObCuX27Qz8uCE1oCdbndZYiRI9wFE6n2VhaItH6SZIWF3jO0DDF4MyK56eRLRhO1fz2bgJAzQdMqxyoLtZKYUfa9QssZK5rfZ6"
     "Kbmgr8vChXy9RkKhlsSvf8Wml5RDxjuefPGy5x2rxSk7zo3ALEG4xJhtMFAhXI91zFofelQYGeuGkHKCdyIY6olLIlkQ4ukdpjQQxVzJ"
     "TYBsCldEjMJ7cTyh43E8Dw5A7urqrr7p"},
    {"Password Key Word", "vobrelk"},
    {"Proxy Key Word", "Tazmo"},
    {"Configuration Key Word", "Velmar"},
    {"Record Link Key Word", "Brindle"},
    {"DBUtils Key Suffix", "QRT8B2LW6K7Z5P3"},
};

const TCipherSettingFacts& Facts(TCipherSetting setting) { return kCipherSettings[static_cast<int>(setting)]; }

}  // namespace

const char* const kCipherSettingsKey = "Software\\Quorvia, Inc.\\Quorvia 2000\\Installation";

const char* CipherSettingName(TCipherSetting setting) { return Facts(setting).name; }

std::string CipherSetting(TCipherSetting setting) {
  const TCipherSettingFacts& facts = Facts(setting);
  TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (registry.OpenKeyReadOnly(kCipherSettingsKey) && registry.ValueExists(facts.name)) {
    std::string value = registry.ReadString(facts.name);
    if (!value.empty()) return value;
  }
  return facts.shipped_default;
}

}  // namespace qv
