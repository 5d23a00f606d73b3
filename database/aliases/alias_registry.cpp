#include "database/aliases/alias_registry.h"

#include <atomic>

#include "database/aliases/alias_link.h"
#include "database/connection/option_value.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"

namespace qv {

namespace {

// The integer value `name` of the open key; false when it is missing or of another kind.
bool TryReadInteger(const TRegistry& registry, const std::string& name, int& value) {
  if (registry.GetDataType(name) != rdInteger) return false;
  value = registry.ReadInteger(name);
  return true;
}

std::atomic<int> last_mode{authNetwork};

}  // namespace

std::string LocalAliasListKey() {
  return std::string(kDatabaseTypesRegistryKey) + "\\" + ConnectionKindName(dbtLocalAlias);
}

std::string ReadAliasServerName(const std::string& alias) {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(LocalAliasListKey() + "\\" + alias)) return alias;
  if (registry.GetDataType("Server") != rdString && registry.GetDataType("Server") != rdExpandString) return {};
  return registry.ReadString("Server");
}

std::string ReadAliasDriverName(const std::string& alias) {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(LocalAliasListKey() + "\\" + alias)) return {};
  int kind = 0;
  if (!TryReadInteger(registry, "DBType", kind)) return "???";
  const TConnectionKindFacts* facts = ConnectionKindFacts(static_cast<TDBType>(kind & 0x7F));
  return facts && *facts->Driver ? facts->Driver : "???";
}

TAuthentication AuthenticationModeFromRegistry(TAuthentication mode, TDBType kind, const std::string& server,
                                               const std::string& database) {
  const std::string kind_name = ConnectionKindName(kind);
  if (kind_name.empty() && server.empty()) {
    if (mode != authUnknown) last_mode = mode;
    return static_cast<TAuthentication>(last_mode.load());
  }
  int found = authNetwork;
  {
    TRegistry options;
    if (options.OpenKey(kOptionsRegistryKey, false) && !TryReadInteger(options, "Authentication", found)) {
      found = authNetwork;
      // A missing default is written once so that administrators see where it lives; a value
      // of another kind is someone's setting and is left as it is.
      if (!options.ValueExists("Authentication")) {
        try {
          options.WriteInteger("Authentication", authNetwork);
        } catch (const ERegistryException&) {}
      }
    }
  }
  if (!kind_name.empty()) {
    std::string key = std::string(kDatabaseTypesRegistryKey) + "\\" + kind_name;
    auto override_from = [&found](const std::string& path) {
      TRegistry registry;
      int value = 0;
      if (registry.OpenKeyReadOnly(path) && TryReadInteger(registry, "Authentication", value)) found = value;
    };
    override_from(key);
    if (!server.empty()) override_from(key += "\\" + server);
    if (!database.empty()) override_from(key += "\\Databases\\" + database);
  } else {
    found = authNetwork;
  }
  if (found < authNetwork || found > authUnknown) found = authNetwork;
  last_mode = found;
  return static_cast<TAuthentication>(found);
}

}  // namespace qv
