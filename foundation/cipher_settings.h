#pragma once
// The installation's cipher values: the secret texts that every program of one installation
// mixes into its cipher keys, so that what one program stores the others can read.
//
// They are settings of the installation, kept in the machine registry hive:
//
//   HKEY_LOCAL_MACHINE\Software\Quorvia, Inc.\Quorvia 2000\Installation
//     "Text Cipher Word"              the word appended to the DES text cipher's key texts
//                                     (8 characters)
//     "Stream Cipher Pass Phrase"     the stream cipher's pass phrase when a caller gives
//                                     none (17 characters)
//     "Login Pass Phrase Piece"       the fixed piece of the pass phrase of "aes:"
//                                     passwords of application logins (255 letters and
//                                     digits)
//     "Credential Pass Phrase Piece"  the fixed piece of the pass phrase of stored
//                                     connection credentials (166 letters and digits)
//     "AES Pass Phrase"               the AES pass phrase when a caller gives no key
//                                     (240 characters)
//     "Password Key Word"             the key word of the DES form of application-login
//                                     passwords
//     "Proxy Key Word"                the key word of the stored proxy password
//     "Configuration Key Word"        the context word of the "Config Password" option, the
//                                     alias list's download password (6 letters)
//     "Record Link Key Word"          the key word of the DES cipher of record links
//                                     ("qvid://" links; 7 letters)
//     "DBUtils Key Suffix"            the suffix of the key texts of the database test
//                                     utility's stored credentials and run tokens
//                                     (15 characters)
//
// Each value is a text (REG_SZ); a missing or empty value means the shipped default. The
// shipped defaults are the same in every copy of the program and so protect nothing: each
// installation sets its own values once, before anything is stored, on every machine that
// runs its programs (texts stored under one value can only be read with the same value).
// The hive file is platform/registry's machine hive (/etc/xdg/quorvia/machine.reg unless
// QUORVIA_MACHINE_REGISTRY_DIR or QUORVIA_REGISTRY_DIR point elsewhere; tests use the
// latter); it should be readable only by the accounts that run the programs.
//
// The values are secrets: nothing may log, show or report them.

#include <string>

namespace qv {

enum TCipherSetting {
  csTextCipherWord,
  csStreamCipherPassPhrase,
  csLoginPassPhrasePiece,
  csCredentialPassPhrasePiece,
  csAESPassPhrase,
  csPasswordKeyWord,
  csProxyKeyWord,
  csConfigKeyWord,
  csRecordLinkKeyWord,
  csDBUtilsKeySuffix,
};

// The registry key of the values, below HKEY_LOCAL_MACHINE.
extern const char* const kCipherSettingsKey;

// The registry value name of a setting.
const char* CipherSettingName(TCipherSetting setting);

// The installation's value of the setting, read from the machine hive at each call (so a
// changed value takes effect at once), or the shipped default when the value is missing or
// empty. Raises ERegistryException when the value is not a text or the hive cannot be read:
// a guess would encipher under a key that no other program uses.
std::string CipherSetting(TCipherSetting setting);

}  // namespace qv
