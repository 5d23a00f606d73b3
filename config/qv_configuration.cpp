#include "config/qv_configuration.h"

#include <atomic>

#include "config/component_classes.h"
#include "database/connection/qv_database.h"

namespace qv {

namespace {
std::int64_t NextSessionId() {
  static std::atomic<std::int64_t> next{1};
  return next++;
}
}  // namespace

TQvConfiguration::TQvConfiguration(std::unique_ptr<INamedGraphics> graphics)
    : session_id_(NextSessionId()), components_config_(std::make_unique<TQvComponentsConfig>(std::move(graphics))) {}

TQvConfiguration::~TQvConfiguration() {
  destroying_ = true;
  FreeSystemComponent();
  components_config_->ReleaseQuery();
}

void TQvConfiguration::SetLocalConfiguration(const std::string& path, const std::string& ovra_path, bool use) {
  if (!config_) return;
  config_->SetLocalConfigPath(path);
  config_->SetLocalOvraConfigPath(ovra_path);
  config_->SetUseLocalConfig(use);
}

bool TQvConfiguration::UsesLocalConfiguration(std::string& path, std::string& ovra_path) const {
  if (!config_) return false;
  path = config_->LocalConfigPath();
  ovra_path = config_->LocalOvraConfigPath();
  return config_->UseLocalConfig();
}

void TQvConfiguration::LoadSystemComponent() {
  if (system_) system_->LoadSystemComponent(*this);
}

void TQvConfiguration::AdoptSystemComponent(std::unique_ptr<TSystemComponent> component) {
  FreeSystemComponent();
  system_component_ = std::move(component);
  if (system_component_) system_ = system_component_.get();
}

void TQvConfiguration::FreeSystemComponent() {
  if (!system_component_) return;
  if (system_ == system_component_.get()) system_ = nullptr;
  system_component_.reset();
}

}  // namespace qv
