#include "controls/qv_object.h"

#include <QDateTime>
#include <algorithm>

#include "config/component_classes.h"
#include "config/components_config.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "database/data_server/db_server.h"
#include "foundation/program_errors.h"
#include "foundation/standard_helpers.h"
#include "foundation/trace_service.h"
#include "grids/grid_manager.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

TQvObject::TQvObject(TColumnComponent* column, TQvConfiguration* configuration)
    : TQvLookDy(column, configuration, true) {
  Create();
  if (DisplayColumns_.empty()) DisplayColumns_ = {"code", "name"};
}

TQvObject::~TQvObject() = default;

void TQvObject::InitializeLookup() {
  SetValidate(true);
  TColumnComponent* column = ColumnComponent();
  TQvConfiguration* session = Configuration();
  if (!column || !session) return;
  const std::string& worksheet = column->EditGridWorksheet();
  if (!worksheet.empty() && worksheet[0] == '!') {
    ReportConfigurationError(session,
                             "TQvObject.InitializeLookup: The Ovra EditGridWorksheet property is not supported by the "
                             "Object control.");
    return;
  }
  object_kind_ = -1;
  std::int32_t worksheet_key = 0;
  try {
    worksheet_key = static_cast<std::int32_t>(std::stol(worksheet));
  } catch (const std::exception&) {
    worksheet_key = 0;
  }
  {
    std::unique_ptr<TQvComponent> built(
        session->ComponentsConfig().BuildComponent(*session, nullptr, column, worksheet_key, 0));
    if (auto* sheet = dynamic_cast<TWorksheetComponent*>(built.get())) {
      object_kind_ = sheet->ObjectKind();
    } else if (auto* entry = dynamic_cast<TDataEntryComponent*>(built.get())) {
      object_kind_ = entry->ObjectKind();
    } else if (built) {
      ReportConfigurationError(session, "The component with ID " + built->ComponentName() + "(" +
                                            std::to_string(built->ComponentKey()) +
                                            ") is neither a worksheet nor a dataentry component.");
    }
  }
  TQvComponent* types =
      session->ComponentsConfig().BuildComponent(*session, nullptr, column, kObjectTypeDataSetKey, -1);
  if (TDataSetComponent* data = types ? VerifyComponentClass<TDataSetComponent>(types) : nullptr) {
    ObjectTypeDataSet_.reset(data);
    data->SetShareData(true);
    data->SetInstanceID(-1);
    data->Open();
  }
  // The select list needs at least one display column: "code" and "name" stand for none.
  std::string columns = column->EditDisplayColumns();
  if (Trim(columns).empty()) columns = "code, name";
  auto data = std::make_unique<TDataSetComponent>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = session;
  build.key = -1;
  build.name = "Object lookup of " + column->ComponentName();
  build.key_list = &keys;
  data->CreateFromTemplate(build);
  data->SetSQL("select object_key, " + columns + " from Object where object_kind = " + std::to_string(object_kind_));
  data->SetShareData(false);
  data->SetInstanceID(static_cast<std::int32_t>(QDateTime::currentMSecsSinceEpoch() & 0x7FFFFFFF));
  data->interactive_ = true;
  data->SetMode(smQuery);
  data->Open();
  if (TGridManager* grid = GetGridManager(); grid && data->Server()) data->Server()->SetGridManager(grid);
  LookupDataSet_ = std::move(data);
  InitColumns();
}

void TQvObject::InitColumns() {
  TQvLookDy::InitColumns();
  if (DisplayColumns_.empty()) {
    DisplayColumns_ = {"code", "name"};
    // A column that names no columns at all is searched by the ones it shows: without them no
    // typed text could ever find an object.
    if (TColumnComponent* column = ColumnComponent(); column && Trim(column->GetEditSearchColumns()).empty())
      column->SetEditSearchColumns("code,name");
  }
  KeyColumn_ = "object_key";
}

void TQvObject::ModifyEditDataSetFilter(std::vector<std::string>& filters) {
  if (filters.empty()) return;
  TDataSetComponent* types = ObjectTypeDataSet_.get();
  const int control = types ? types->GetColumnIndex("control") : -1;
  const int key = types ? types->GetColumnIndex("object_type_key") : -1;
  if (control < 0 || key < 0) {
    ReportConfigurationError(Configuration(),
                             "TQvObject.ModifyEditDataSetFilter: Field 'control' or "
                             "'object_type_key' missing in 'ObjectTypeLUDS'");
    filters.clear();
    return;
  }
  const std::string kept = types->GetFilter();
  for (int i = static_cast<int>(filters.size()) - 1; i >= 0; --i) {
    std::string& entry = filters[static_cast<std::size_t>(i)];
    if (Trim(entry).empty()) {
      filters.erase(filters.begin() + i);
      continue;
    }
    if (entry.find('=') != std::string::npos) continue;
    bool matched = false;
    try {
      types->SetFilter("control = '" + EscapeQuotes(entry) + "'");
      if (types->GetRecordCount() == 1) {
        entry = "object_type_key = " + std::to_string(types->GetAsInteger(key, 0));
        matched = true;
      }
    } catch (const std::exception& e) {
      TraceException(e.what());
    }
    if (!matched) filters.erase(filters.begin() + i);
  }
  try {
    types->SetFilter(kept);
  } catch (const std::exception& e) {
    TraceException(e.what());
  }
}

}  // namespace qv
