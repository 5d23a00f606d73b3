#include "database/login/login_options.h"

#include "platform/registry/registry.h"
#include "platform/rtl/text.h"

namespace qv {

const char* const kOptionsKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options";
const char* const kOptionsOverrideKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options\\Override";
const char* const kDatabaseTypesKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Database Types";

namespace {

bool ReadInteger(TRegistry& registry, const std::string& name, int& value) {
  if (!registry.ValueExists(name)) return false;
  if (registry.GetDataType(name) == rdInteger) {
    value = registry.ReadInteger(name);
    return true;
  }
  if (registry.GetDataType(name) == rdString || registry.GetDataType(name) == rdExpandString)
    return TryStrToInt(Trim(registry.ReadString(name)), value);
  return false;
}

TLoginOptions& Options() {
  static TLoginOptions options;
  return options;
}

}  // namespace

int ReadLoginOption(const std::string& name, int default_value) {
  try {
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    int value = default_value;
    if (machine.OpenKeyReadOnly(kOptionsOverrideKey) && ReadInteger(machine, name, value)) {
      // The override stays in force for the user even when the machine's key goes away.
      try {
        TRegistry user;
        if (user.OpenKey(kOptionsKey, true)) user.WriteInteger(name, value);
      } catch (const std::exception&) {
      }
      return value;
    }
    int found = default_value;
    if (machine.OpenKeyReadOnly(kOptionsKey)) ReadInteger(machine, name, found);
    TRegistry user;
    if (user.OpenKeyReadOnly(kOptionsKey)) ReadInteger(user, name, found);
    return found;
  } catch (const std::exception&) {
    return default_value;
  }
}

void ReadLoginOptions() {
  TLoginOptions options;
  options.DefaultDBType = ReadLoginOption("DefaultDBType", -1);
  options.ExpertMode = ReadLoginOption("ExpertMode", 0);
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
