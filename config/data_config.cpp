#include "config/data_config.h"

#include "config/component_cycler.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "foundation/program_errors.h"

namespace qv {

namespace {
constexpr std::int32_t kDataSetType = 14;
}

TQvDataConfig::TQvDataConfig(TQvConfiguration& session)
    : session_(session), server_tables_(std::make_unique<TDataServerTables>()) {
  global_datasets_.SetOwnsObjects(true);
}

TQvDataConfig::~TQvDataConfig() {
  Clear();
  FreeServerTables();
}

TDataSetComponent* TQvDataConfig::FindGlobalDataset(std::int32_t component_key) const {
  const int index = global_datasets_.IndexOf(component_key);
  return index < 0 ? nullptr : static_cast<TDataSetComponent*>(global_datasets_.GetObject(index));
}

void TQvDataConfig::FreeServerTables() { server_tables_.reset(); }

void TQvDataConfig::ResetServerTables() {
  FreeServerTables();
  server_tables_ = std::make_unique<TDataServerTables>();
}

void TQvDataConfig::Clear() {
  global_datasets_.Clear();
  ClearFieldDefsCache();
}

void TQvDataConfig::LoadGlobalDatasets() {
  global_datasets_.Clear();
  TComponentCycler cycler(&session_, session_.SystemComponentObject(), 0, kDataSetType);
  for (int i = cycler.Count() - 1; i >= 0; --i) {
    auto* candidate = dynamic_cast<TDataSetComponent*>(cycler.Component(i));
    if (!candidate || !candidate->CreateAtStartup()) continue;
    std::unique_ptr<TQvComponent> taken = cycler.TakeComponent(i);
    auto* data_set = static_cast<TDataSetComponent*>(taken.get());
    data_set->SetInstanceID(-1);
    data_set->SetShareData(true);
    try {
      data_set->Open();
    } catch (const std::exception&) {
      ReportConfigurationError(&session_, "Dataset " + data_set->ComponentName() + "(" +
                                              std::to_string(data_set->ComponentKey()) +
                                              ") cannot be loaded because of error.");
      continue;  // `taken` frees the component
    }
    global_datasets_.AddObject(data_set->ComponentKey(), taken.release());
  }
}

}  // namespace qv
