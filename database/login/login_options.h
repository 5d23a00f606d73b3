#pragma once
// The program options the login reads (through ReadOptionValue).

#include <string>

namespace qv {

// The option of that name (ReadOptionValue) as an integer: a text counts as its number, one
// that is no number as `default_value`. Never raises: an unreadable hive gives the default.
int ReadLoginOption(const std::string& name, int default_value);

// The process-wide login options (read by ReadLoginOptions, which every new configuration
// session runs through LoadDatabaseTypes).
struct TLoginOptions {
  int DefaultDBType = -1;
  int ExpertMode = 0;
  int LoginExpertMode = 0;
  int AutoStart = 0;
  int RememberPassword = 0;
  bool PreventAES = false;       // stored credentials use the DES form
  bool PreventLoginAES = false;  // Personnel passwords use the DES form
};

// Reads the options of TLoginOptions from the registry and keeps them for LoginOptions().
void ReadLoginOptions();
// The options read last (the defaults before the first ReadLoginOptions).
const TLoginOptions& LoginOptions();

// Whether stored connection credentials are written in the "aes:" form (PreventAES is 0).
bool StoredCredentialsUseAES();
// Whether Personnel passwords are stored in the "aes:" form (PreventAES and PreventLoginAES
// both 0). Both read the registry at each call, so a changed option takes effect at once.
bool LoginPasswordsUseAES();

}  // namespace qv
