#include "shell/session_support.h"

#include <utility>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "config/system_component.h"
#include "database/connection/qv_database.h"
#include "platform/rtl/string_list.h"

namespace qv {
namespace {

TSupportDatabase DescribeSessionDatabase(TQvConfiguration& session, TQvDatabase& db, TSupportDatabaseRole role) {
  TSupportDatabase result;
  result.Role = role;
  result.Name = db.DatabaseName();
  if (role == TSupportDatabaseRole::sdrConfig || role == TSupportDatabaseRole::sdrConfigAndData) {
    std::string path, ovra_path;
    result.UsingLocalConfig = session.UsesLocalConfiguration(path, ovra_path);
    result.LocalConfigPath = path;
    result.LocalOvraConfigPath = ovra_path;
    result.LocalConfigNeedsRewrite = session.ComponentsConfig().LocalConfigChanged();
    result.LocalOvraConfigNeedsRewrite = session.ComponentsConfig().ScriptCacheChanged();
  }
  result.DatabaseUsername = db.DatabaseUsername();
  result.MiddleTierKind = static_cast<int>(db.MIDASType());
  result.ServerType = static_cast<int>(db.RemoteServerType());
  return result;
}

TSessionNotebooksHook& NotebooksHook() {
  static TSessionNotebooksHook hook;
  return hook;
}

}  // namespace

TSessionNotebooksHook SetSessionNotebooksHook(TSessionNotebooksHook hook) {
  return std::exchange(NotebooksHook(), std::move(hook));
}

TSupportSession SupportSessionOf(TQvConfiguration& session) {
  TSupportSession result;
  TQvDatabase* config = session.ConfigDatabase();
  TQvDatabase* data = session.DataDatabase();
  TQvDatabase* active = session.ActiveDatabase();
  if (active) result.CurrentDatabaseName = active->DatabaseName();
  if (TSystemComponent* system = session.SystemComponentObject()) {
    result.HasSystemComponent = true;
    result.UserName = system->UserName();
    result.ConfigurationVersion = system->ConfigurationVersion();
  }
  result.HasDatabaseSession = true;
  if (config)
    result.Databases.push_back(DescribeSessionDatabase(
        session, *config, config == data ? TSupportDatabaseRole::sdrConfigAndData : TSupportDatabaseRole::sdrConfig));
  if (data && data != config)
    result.Databases.push_back(DescribeSessionDatabase(session, *data, TSupportDatabaseRole::sdrData));
  if (active && active != config && active != data)
    result.Databases.push_back(DescribeSessionDatabase(session, *active, TSupportDatabaseRole::sdrActive));
  if (NotebooksHook()) result.Notebooks = NotebooksHook()(session);
  return result;
}

void InstallSystemSupportInformation() {
  SetSupportInformationHook([](TQvConfiguration* session) {
    const std::vector<std::string> lines =
        SupportInformation([session] { return session ? SupportSessionOf(*session) : TSupportSession(); }, true);
    TStringList text;
    for (const std::string& line : lines) text.Add(line);
    return text.Text();
  });
}

}  // namespace qv
