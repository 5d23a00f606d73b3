/*
 * Reads integer login options through ReadOptionValue and keeps one process-wide set, which
 * ReadLoginOptions replaces as a whole and LoginOptions hands out by reference; the two AES
 * questions bypass that set and read afresh.
 */
#include "database/login/login_options.h"

#include "database/connection/option_value.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

TLoginOptions& Options() {
  static TLoginOptions options;
  return options;
}

}  // namespace

int ReadLoginOption(const std::string& name, int default_value) {
  try {
    Variant value = ReadOptionValue(name, Variant(default_value));
    // An integer is taken as it is; other values are parsed as trimmed text, so " 2 " gives 2 and
    // "yes" gives the default.
    if (value.vt() == VT_I4) return value.ToInt();
    int number = default_value;
    return TryStrToInt(Trim(value.ToString()), number) ? number : default_value;
  } catch (const std::exception&) {
    return default_value;
  }
}
void ReadLoginOptions() {
  TLoginOptions options;
  options.DefaultDBType = ReadLoginOption("DefaultDBType", -1);
  options.ExpertMode = ReadLoginOption("ExpertMode", 0);
  // ExpertMode must be read before this, because its value is the default here.
  options.LoginExpertMode = ReadLoginOption("LoginExpertMode", options.ExpertMode);
  options.AutoStart = ReadLoginOption("AutoStart", 0);
  options.RememberPassword = ReadLoginOption("RememberPassword", 0);
  options.PreventAES = ReadLoginOption("PreventAES", 0) != 0;
  options.PreventLoginAES = ReadLoginOption("PreventLoginAES", 0) != 0;
  Options() = options;
}

const TLoginOptions& LoginOptions() { return Options(); }

bool StoredCredentialsUseAES() { return ReadLoginOption("PreventAES", 0) == 0; }

bool LoginPasswordsUseAES() { return StoredCredentialsUseAES() && ReadLoginOption("PreventLoginAES", 0) == 0; }

}  // namespace qv
