#pragma once
// TQvConfiguration: the configuration session of one logged-in configuration database. It
// holds the session's databases, its components configuration (templates, pictures, fonts,
// local cache files) and the neighbours the template load calls: the system component and the
// script environment's cache.

#include <memory>
#include <string>

#include "config/components_config.h"
#include "config/session_services.h"
#include "database/connection/configuration_session.h"
#include "database/connection/field_defs_cache.h"
#include "platform/dbengine/session.h"

namespace qv {

class TQvDatabase;
class TSystemComponent;

class TQvConfiguration : public IConfigurationSession {
public:
  // A session with an engine session of its own and an empty components configuration whose
  // pictures and fonts `graphics` keeps (null: none).
  explicit TQvConfiguration(std::unique_ptr<INamedGraphics> graphics = nullptr);
  ~TQvConfiguration() override;
  TQvConfiguration(const TQvConfiguration&) = delete;
  TQvConfiguration& operator=(const TQvConfiguration&) = delete;

  // --- IConfigurationSession
  TQvDatabase* ActiveDatabase() const override { return active_; }
  void SetActiveDatabase(TQvDatabase* database) override { active_ = database; }
  TQvDatabase* ConfigDatabase() const override { return config_; }
  TQvDatabase* DataDatabase() const override { return data_; }
  ISessionWindow* MainWindow() const override { return nullptr; }
  TSession& BDESession() const override { return const_cast<TSession&>(bde_); }
  IConnectionOptions* SystemComponent() const override { return system_ ? system_->Options() : nullptr; }
  TFieldDefsCache& FieldDefsCache() override { return field_defs_; }
  bool Destroying() const override { return destroying_; }
  bool RunningSandboxedScript() const override { return false; }

  // The session's configuration and data databases (not owned; they must outlive the
  // session's use of them).
  void SetConfigDatabase(TQvDatabase* database) { config_ = database; }
  void SetDataDatabase(TQvDatabase* database) { data_ = database; }

  // The local configuration of the configuration database: its two folders and whether the
  // session uses them.
  void SetLocalConfiguration(const std::string& path, const std::string& ovra_path, bool use);
  bool UsesLocalConfiguration(std::string& path, std::string& ovra_path) const;

  TQvComponentsConfig& ComponentsConfig() { return *components_config_; }
  const TQvComponentsConfig& ComponentsConfig() const { return *components_config_; }
  // The session's template list; null before the first load.
  TQvComponentTemplateList* Templates() const { return components_config_->TemplateList(); }

  // The system component and script cache (not owned; null when not built yet).
  ISessionSystem* System() const { return system_; }
  void SetSystem(ISessionSystem* system) { system_ = system; }
  IOvraScriptCache* ScriptCache() const { return script_cache_; }
  void SetScriptCache(IOvraScriptCache* cache) { script_cache_ = cache; }
  IOvraEnvironment* ScriptEnvironment() const { return environment_; }
  void SetScriptEnvironment(IOvraEnvironment* environment) { environment_ = environment; }

  // Builds the system component through the session's system (nothing when there is none).
  void LoadSystemComponent();
  // The login name the session was opened with (as typed; the key of its settings).
  const std::string& LoginName() const { return login_name_; }
  void SetLoginName(const std::string& name) { login_name_ = name; }

  // The session's own system component; null until LoadSystemComponent (system_component.h)
  // hands one over.
  TSystemComponent* SystemComponentObject() const { return system_component_.get(); }
  // Takes the complete system component over; it becomes the session's System() too.
  void AdoptSystemComponent(std::unique_ptr<TSystemComponent> component);
  // Frees the session's own system component (System() becomes null when it was that one).
  void FreeSystemComponent();
  // A number no other session of the process has (the key of its compiled snippets).
  std::int64_t SessionId() const { return session_id_; }

private:
  TSession bde_;
  TFieldDefsCache field_defs_;
  TQvDatabase* active_ = nullptr;
  TQvDatabase* config_ = nullptr;
  TQvDatabase* data_ = nullptr;
  ISessionSystem* system_ = nullptr;
  IOvraScriptCache* script_cache_ = nullptr;
  IOvraEnvironment* environment_ = nullptr;
  bool destroying_ = false;
  std::int64_t session_id_;
  std::unique_ptr<TQvComponentsConfig> components_config_;
  std::unique_ptr<TSystemComponent> system_component_;
  std::string login_name_;
};

}  // namespace qv
