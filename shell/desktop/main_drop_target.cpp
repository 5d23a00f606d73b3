// Drops on a main window. The order of the questions: the drop scripts first, then files, then
// rows of a notebook grid of this process; a grid is only ever reached through the live-grid
// table by the serial id its reference names, never by an address.

#include "shell/desktop/main_drop_target.h"

#include <QDockWidget>
#include <QMimeData>
#include <QStyle>
#include <QUrl>
#include <filesystem>

#include "automation/drop_object.h"
#include "automation/mime_data_object.h"
#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "database/connection/open_database.h"
#include "foundation/trace_service.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/worksheet.h"
#include "platform/com/safearray.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_host_services.h"
#include "shell/clipboard_formats.h"
#include "shell/main_window/embedding.h"

namespace qv {

namespace {

QString GridRefMime() { return QString::fromStdString(ClipboardFormatMimeType("Qv Grid Ref")); }

std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

// The notebook parts of a grid: its section set, section and, for a binder grid, its tab.
struct TGridPlace {
  TDataSectionSet* set = nullptr;
  TDataSection* section = nullptr;
  TTabComponent* tab = nullptr;
  bool header = false;
};

TGridPlace PlaceOf(TGridManager& grid) {
  TGridPlace place;
  place.set = dynamic_cast<TDataSectionSet*>(grid.NotebookLink());
  place.section = dynamic_cast<TDataSection*>(grid.GetDataSection());
  place.tab = dynamic_cast<TTabComponent*>(grid.TabComponent());
  place.header = grid.IsHeaderGrid();
  return place;
}

TOvraProc* LaunchScript(const TGridPlace& place) {
  if (place.header) return place.set && place.set->Worksheet() ? place.set->Worksheet()->OnLaunchNotebook() : nullptr;
  return place.tab ? place.tab->OnLaunchNotebook() : nullptr;
}

bool HasColumn(TGridManager& grid, const char* name) { return grid.GetColumnIndex(name) >= 0; }

// A key column's integers, and its kind column's (0 without one), for every selected record.
void ReadKeys(TGridManager& grid, const std::vector<int>& records, const char* key, const char* kind,
              std::vector<std::int32_t>& keys, std::vector<std::int32_t>& kinds) {
  const int key_col = grid.GetColumnIndex(key), kind_col = grid.GetColumnIndex(kind);
  for (int record : records) {
    keys.push_back(grid.GetAsInteger(key_col, record));
    kinds.push_back(kind_col >= 0 ? grid.GetAsInteger(kind_col, record) : 0);
  }
}

// The primary-key names and values of every selected record: (0 name / 1 value, key, record).
Variant PrimaryKeyCriteria(TGridManager& grid, const std::vector<int>& records) {
  const TStringList& names = grid.PrimaryKeyColumns();
  auto array = SafeArray::Create(
      VT_VARIANT, {{2, 0}, {static_cast<ULONG>(names.Count()), 0}, {static_cast<ULONG>(records.size()), 0}});
  for (std::size_t r = 0; r < records.size(); ++r)
    for (int k = 0; k < names.Count(); ++k) {
      const std::string& name = names.Strings(k);
      array->Put({0, k, static_cast<LONG>(r)}, Variant(name));
      array->Put({1, k, static_cast<LONG>(r)}, Variant(grid.GetCellTextByName(name, records[r])));
    }
  return Variant::FromArray(std::move(array));
}

}  // namespace

int RunDropScript(TQvConfiguration* session, TQvDrop& drop, bool execute) {
  TSystemComponent* system = session ? session->SystemComponentObject() : nullptr;
  if (!system) return 0;
  TOvraProc* script = execute ? system->DropExecute() : system->DropQuery();
  try {
    Variant result;
    if (script) {
      TScriptCall call;
      call.self = system;
      call.event_name = execute ? "DropExecute" : "DropQuery";
      call.args.push_back(Variant(drop.Dispatch()));
      call.script_name = call.event_name + " in " + system->Name();
      call.result = &result;
      ScriptEnvironmentOf(*session).ExecuteProc(script, call);
    }
    const Variant& value = result.Deref();
    if (value.IsEmpty() || value.IsNull()) return drop.DropEffect;
    return value.ToInt();
  } catch (const std::exception& error) {
    TraceException(std::string("RunDropScript: ") + error.what());
    return 0;
  }
}

bool AllScriptFiles(const std::vector<std::string>& files) {
  if (files.empty()) return false;
  for (const std::string& file : files) {
    const std::string extension = std::filesystem::path(file).extension().string();
    if (!SameText(extension, ".ocf") && !SameText(extension, ".qvs") && !SameText(extension, ".qrp")) return false;
  }
  return true;
}

bool MainWindowDragOver(TGridManager& source) {
  if (!dynamic_cast<TDataGrid*>(&source)) return false;
  const TGridPlace place = PlaceOf(source);
  if (!place.set) return false;
  if (place.header) return LaunchScript(place) || source.PrimaryKeyColumns().Count() > 0;
  return LaunchScript(place) || HasColumn(source, "object_key") || HasColumn(source, "object2_key");
}

void MainWindowDragDrop(TQvConfiguration& session, TGridManager& source) {
  auto* grid = dynamic_cast<TDataGrid*>(&source);
  const TGridPlace place = PlaceOf(source);
  if (!grid || !place.set) return;
  std::int32_t key = 0;
  ComPtr<IDispatch> result_object;
  if (TOvraProc* script = LaunchScript(place)) {
    TQvComponent* self = place.header ? static_cast<TQvComponent*>(place.set->Worksheet()) : place.tab;
    const Variant result =
        grid->RunHook(script, self, "drag and drop", "OnLaunchNotebook", nullptr, {grid->SelectedRows()}, false)
            .Deref();
    if (result.IsObject()) {
      result_object = ComPtr<IDispatch>(result.pdispVal());
    } else if (IsIntegerVarType(result.vt())) {
      key = result.ToInt();
    }
  } else if (place.header) {
    key = place.set->WorksheetKey();
  } else if (place.section && place.tab) {
    key = place.section->Worksheet2(place.section->FindTab(place.tab));
  }
  if (key > 0) {
    const std::vector<int> records = grid->SelectedRecords();
    std::vector<std::int32_t> keys, kinds;
    Variant criteria;
    if (place.header && HasColumn(source, "object_key")) {
      ReadKeys(source, records, "object_key", "object_kind", keys, kinds);
    } else if (place.header) {
      criteria = PrimaryKeyCriteria(source, records);
    } else if (HasColumn(source, "object_key")) {
      ReadKeys(source, records, "object_key", "object_kind", keys, kinds);
    } else if (HasColumn(source, "object2_key")) {
      ReadKeys(source, records, "object2_key", "object2_kind", keys, kinds);
    } else {
      return;
    }
    if (source.Dataset() && !source.Dataset()->GetDatabase().empty())
      SelectMainDatabase(session, source.Dataset()->GetDatabase());
    TWorksheet* notebook = TWorksheet::CreateFind(session, key, 0);
    TDataSectionSet* set = notebook ? notebook->SectionSet() : nullptr;
    if (!set) return;
    if (criteria.IsArray())
      set->SetHeaderCriteria(criteria);
    else
      set->SetHeaderObjectKeys(keys, kinds);
    if (records.size() == 1)
      if (TDataGrid* header = set->GetHeaderGrid()) header->SetDisplayMode(dmDetail);
    if (TQvAutoObject* object = set->AutomationObject()) result_object = ComPtr<IDispatch>(object);
  }
  if (!result_object) return;
  try {
    const std::string script =
        CallByName(result_object.Get(), "CreateScript", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}).ToString();
    const Variant header = CallByName(result_object.Get(), "HeaderSection", DISPATCH_PROPERTYGET, {});
    const std::string name = CallByName(header.pdispVal(), "ActiveName", DISPATCH_PROPERTYGET, {}).ToString();
    if (auto* window = dynamic_cast<TEmbedding*>(session.MainWindow())) window->AddHistory(name, script);
  } catch (const std::exception& error) {
    // The notebook is open; the Recent Items entry is a convenience.
    TraceException(std::string("TEmbedding.DragDrop: ") + error.what());
  }
}

TMainDrops::TMainDrops(TEmbedding& window) : window_(window) {}

TMainDrops::~TMainDrops() { Release(); }

void TMainDrops::Release() {
  if (drop_) drop_->ClearData();
  drop_ = nullptr;
  data_ = nullptr;
}

TGridManager* TMainDrops::DraggedGrid(const QMimeData* data) const {
  if (!data || !data->hasFormat(GridRefMime())) return nullptr;
  return TGridManager::GridOfReference(data->data(GridRefMime()));
}

bool TMainDrops::InWorkspace(QPoint point) const {
  const QPoint at = window_.mapFromGlobal(point);
  const QWidget* side_bar = window_.findChild<QWidget*>("dxSideBar1");
  const bool side_bar_shown = side_bar && side_bar->isVisible();
  const int left = side_bar_shown ? side_bar->mapTo(&window_, QPoint(side_bar->width(), 0)).x() : 0;
  const int top = side_bar_shown ? side_bar->mapTo(&window_, QPoint(0, 0)).y() : 0;
  const int bottom = side_bar_shown ? top + side_bar->height() : window_.height();
  const int border = window_.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  return at.x() >= left && at.x() < window_.width() - border / 2 - 4 && at.y() >= top && at.y() < bottom;
}

int TMainDrops::DropEvent(int kind, const QMimeData* data, QPoint point) {
  TQvConfiguration* session = window_.Configuration();
  switch (kind) {
    case 0: {
      if (!drop_) drop_ = TQvDrop::Create(session);
      data_ = data;
      try {
        drop_->Open(MimeDataAsDataObject(data).Get());
      } catch (const std::exception& error) {
        TraceException(std::string("TMainDropTarget.DropEvent: ") + error.what());
      }
      drop_->DropEffect = 0;
      script_files_ = grid_drag_ = false;
      if (const int answer = RunDropScript(session, *drop_, false)) return answer;
      if (drop_->HasHDrop || !LocalFiles(data).empty()) {
        script_files_ = AllScriptFiles(LocalFiles(data));
        drop_->DropEffect = 1;
        return 1;
      }
      if (TGridManager* grid = DraggedGrid(data); grid && MainWindowDragOver(*grid)) {
        grid_drag_ = true;
        drop_->DropEffect = 1;
        return 1;
      }
      return 0;
    }
    case 1:
      if (!InWorkspace(point)) return 0;
      if (script_files_ || grid_drag_) return 1;
      if (!drop_) return 0;
      if (data_) drop_->Open(MimeDataAsDataObject(data_.data()).Get());
      return RunDropScript(session, *drop_, false);
    case 2: Release(); return 0;
    default: break;
  }
  // The drop.
  struct TRelease {
    TMainDrops& target;
    ~TRelease() { target.Release(); }
  } release{*this};
  if (!data) data = data_.data();
  if (grid_drag_) {
    // The grid is looked up again: it may have gone while the drag went on.
    TGridManager* grid = DraggedGrid(data);
    if (!grid || !session || !MainWindowDragOver(*grid)) return 0;
    MainWindowDragDrop(*session, *grid);
    return 1;
  }
  if (script_files_) OpenItems(window_, "open", LocalFiles(data));
  if (!drop_) return 0;
  if (data) drop_->Open(MimeDataAsDataObject(data).Get());
  return RunDropScript(session, *drop_, true);
}

void InstallMainDropTargets() {
  static class TTargets final : public IMainDropTargets {
  public:
    std::unique_ptr<IMainDropTarget> CreateDropTarget(TEmbedding& window) override {
      return MakeMainDropTarget(window);
    }
  } targets;
  MainWindowServices().DropTargets = &targets;
}

}  // namespace qv
