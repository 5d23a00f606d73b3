// Relation setup by object type (the rows a relation grid offers for its header object, taken
// from the relation-type table) and the detail image.

#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>

#include "config/components_config.h"
#include "config/qv_configuration.h"
#include "foundation/trace_service.h"
#include "grids/grid_manager.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

constexpr std::int32_t kRelationTypeDataSet = 1400007;
constexpr int kStatusRequired = 0x0010;
constexpr int kStatusImportant = 0x0020;

// A rule of the relation-type table: the key a row must hold and its required flag.
struct TRelationRule {
  std::string key, required;
};

// The status bits a required flag asks for: "O" important, a first character 1 to 9, T or Y
// (any case) required.
int RequiredStatus(const std::string& flag) {
  if (UpperCase(flag) == "O") return kStatusImportant;
  if (flag.empty()) return 0;
  const char c = flag[0];
  return (c >= '1' && c <= '9') || c == 'T' || c == 'Y' || c == 't' || c == 'y' ? kStatusRequired : 0;
}

}  // namespace

void TGridManager::RelationSetupByObjectType(std::int32_t object_type_key) {
  if (!grid_component_ || !IsDatasetActive()) return;
  const int count_before = GetRecordCount();
  bool changed = false;
  if (CanAdd) {
    TQvConfiguration* session = Session();
    if (!session) return;
    TQvComponent* built = session->ComponentsConfig().BuildComponent(
        *session, nullptr, grid_component_.get(), kRelationTypeDataSet, -1, {"ShareData=1", "InstanceID=-1"});
    std::unique_ptr<TDataSetComponent> rules(VerifyComponentClass<TDataSetComponent>(built));
    const std::string t = std::to_string(object_type_key);
    rules->SetActive(true);
    rules->SetFilter("object2_kind=" + std::to_string(ObjectKind()) + " and " +
                     "object1_kind=" + std::to_string(grid_component_->ParentObjectKind()) + " and(" +
                     "(object1_type_key=0)or" + "(object1_type_key is null)or" + "(object1_type_key=" + t + ")or" +
                     "(object1_type_key=" + t + ")or" + "(object1_type_key=0) or (object1_type_key is null))");
    rules->ApplyFilter();
    if (rules->GetRecordCount() > 0) {
      const int object_col = rules->GetColumnIndex("object2_type_key");
      const int relation_col = rules->GetColumnIndex("relation2_type_key");
      const int required_col = rules->GetColumnIndex("required_flag");
      // Without its columns the table offers nothing, and the setup ends here.
      if (object_col < 0 || relation_col < 0 || required_col < 0) return;
      std::vector<TRelationRule> relation_rules, object_rules;
      int generic_rules = 0;
      std::string generic_required;
      for (int row = 0; row < rules->GetRecordCount(); ++row) {
        const std::string required = rules->GetAsString(required_col, row);
        if (!rules->GetIsNull(relation_col, row)) {
          relation_rules.push_back({rules->GetAsString(relation_col, row), required});
        } else if (!rules->GetIsNull(object_col, row)) {
          object_rules.push_back({rules->GetAsString(object_col, row), required});
        } else {
          ++generic_rules;
          generic_required = required;
        }
      }
      new_row_requested_ = new_row_requested_ || display_mode_ == dmTabular || dataset_->GetRecordCount() != 1;
      auto mark = [this](int record, const std::string& required) {
        if (const int status = RequiredStatus(required))
          dataset_->SetRecordStatus(record, dataset_->GetRecordStatus(record) | status);
      };
      // A rule whose key a record already holds adds nothing.
      auto add_missing = [&](const std::vector<TRelationRule>& list, const char* column) {
        const int field = dataset_->GetColumnIndex(column);
        for (const TRelationRule& rule : list) {
          bool present = false;
          for (int record = 0; field >= 0 && record < dataset_->GetRecordCount() && !present; ++record)
            present = !dataset_->GetIsNull(field, record) && dataset_->GetAsString(field, record) == rule.key;
          if (present) continue;
          AddRow({column}, {rule.key.c_str()});
          mark(dataset_->GetRecordCount() - 1, rule.required);
          new_row_requested_ = true;
          changed = true;
        }
      };
      add_missing(relation_rules, "relation_type_key");
      add_missing(object_rules, "object_type_key");
      if (generic_rules > 0 && dataset_->GetRecordCount() == 0) {
        AddRow();
        mark(dataset_->GetRecordCount() - 1, generic_required);
        changed = true;
      }
    }
  }
  RunHook(grid_component_->RelationSetupCode(), grid_component_.get(), "relation setup code", "RelationSetupCode");
  if (GetRecordCount() != count_before) changed = true;
  if (changed) {
    AfterRelationSetup();
    new_row_requested_ = true;
  }
}

void TGridManager::AfterRelationSetup() {
  if (!IsDatasetActive()) return;
  Sort();
  dataset_->ApplyFilter();
  ResetDisplay(-1);
  if (display_mode_ == dmTabular) {
    const int record = GetCurrentRecord();
    if (GetRecordCount() < 1 || record < 0 || dataset_->GetRecordStatus(record) != rsGridPseudo) return;
    // A row nothing has been entered into yet: its first empty column.
    const int shown = std::min(DisplayColumnListCount(), ColCount() - IndicatorOffset);
    for (int c = 0; c < shown; ++c) {
      const int field = DisplayColumnEntry(c).DataIndex;
      if (field >= 0 && (dataset_->GetIsNull(field, record) || dataset_->GetAsString(field, record).empty())) {
        SelectColumn(c + IndicatorOffset);
        return;
      }
    }
    return;
  }
  PopulateDetail(-1, nullptr);
  UpdateColumnStates(nullptr);
  if (ContainsFocus()) FocusDetailControl(false);
}

// --- The detail image.

void TGridManager::WriteDetailImage(const std::string& file_name) {
  if (display_mode_ != dmDetail) throw EGridManagerError("Grid must be in detail mode");
  QWidget* container = GetDetailContainer();
  QPixmap image(container->size());
  image.fill(container->palette().color(QPalette::Button));
  {
    QPainter painter(&image);
    container->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  detail_image_->setPixmap(image);
  // The picture's format is the file suffix's where one is known, else a bitmap.
  const QByteArray suffix = QFileInfo(QString::fromStdString(file_name)).suffix().toLower().toUtf8();
  const QByteArray format = QImageWriter::supportedImageFormats().contains(suffix) ? suffix : QByteArray("BMP");
  if (!image.save(QString::fromStdString(file_name), format.constData()))
    throw EGridManagerError("TGridManager.WriteDetailImage: The image could not be written to " + file_name);
}

// The detail image stands in for the live detail view only on systems whose windows are a
// scarce resource; on this platform the live view always stays.
void TGridManager::SnapshotDetail() {}
void TGridManager::ShowLiveDetail() {}

}  // namespace qv
