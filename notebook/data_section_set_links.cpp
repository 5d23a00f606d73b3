// The worksheets a lookup field of the set's grids opens: a notebook window for one object, one
// that adds an object (shown as the add dialog), and the main window's notebooks.

#include <QPointer>
#include <cstdint>
#include <optional>
#include <string>

#include "automation/auto_object.h"
#include "config/qv_configuration.h"
#include "grids/grid_manager.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/worksheet.h"
#include "shell/main_window/embedding.h"

namespace qv {

namespace {

// The automation object of the section set of a notebook window (null without one).
ComPtr<IDispatch> SectionSetObjectOf(TWorksheet* window) {
  TDataSectionSet* set = window ? window->SectionSet() : nullptr;
  TQvAutoObject* object = set ? set->AutomationObject() : nullptr;
  return object ? ComPtr<IDispatch>(static_cast<IDispatch*>(object)) : ComPtr<IDispatch>();
}

// A notebook window as the lookup fields see it. It lives as long as its window (a child of
// it), so that a window the caller keeps open frees it too.
class TWorksheetNotebook : public QObject, public IObjectNotebook {
public:
  explicit TWorksheetNotebook(TWorksheet& window) : QObject(&window), window_(&window) {}

  QWidget* Window() override { return window_.data(); }
  int ShowModal() override {
    if (!window_) return mrNone;
    QPointer<TWorksheet> window = window_;
    const bool saved = window->ShowAsDialog();
    // The key is read now: the window may be freed before it is asked.
    if (window) header_key_ = window->HeaderObjectKey();
    if (saved) return mrOk;
    return window ? window->ModalResult : mrNone;
  }
  std::int32_t HeaderObjectKey() override {
    if (header_key_) return *header_key_;
    return window_ ? window_->HeaderObjectKey() : 0;
  }
  ComPtr<IDispatch> SectionSetObject() override { return SectionSetObjectOf(window_.data()); }
  void Close() override {
    // The window frees this object when it goes.
    if (window_) window_->Close();
  }

private:
  QPointer<TWorksheet> window_;
  std::optional<std::int32_t> header_key_;
};

IObjectNotebook* NotebookOf(TWorksheet* window) { return window ? new TWorksheetNotebook(*window) : nullptr; }

// The hidden show mode: the window is shown later, as a dialog.
constexpr int kHiddenShowMode = 2;

}  // namespace

IObjectNotebook* TDataSectionSet::CreateForObject(std::int32_t object_key, std::int32_t worksheet_key) {
  return NotebookOf(TWorksheet::CreateForObject(session_, worksheet_key, object_key, 0, 0));
}

IObjectNotebook* TDataSectionSet::CreateAddObject(const std::string& name, std::int32_t worksheet_key) {
  return NotebookOf(TWorksheet::CreateAddObject(session_, worksheet_key, name, kHiddenShowMode));
}

IObjectNotebook* TDataSectionSet::CreateDataEntryNamed(const std::string& name, std::int32_t data_entry_key) {
  return NotebookOf(TWorksheet::CreateDataEntryNamed(session_, data_entry_key, name, kHiddenShowMode));
}

void TDataSectionSet::OpenWorksheet(std::int32_t worksheet_key, int mode) {
  auto* form = dynamic_cast<TBaseForm*>(window());
  if (TEmbedding* main = form ? form->MainWindow() : nullptr) {
    main->OpenWorksheet(worksheet_key, mode);
    return;
  }
  // Outside a main window the notebook opens on its own.
  TWorksheet::CreateNormal(session_, worksheet_key, 0);
}

TTabComponent* TDataSectionSet::TabOfGrid(TGridManager& grid) {
  auto* section = dynamic_cast<TDataSection*>(grid.GetDataSection());
  const int n = section ? section->PageOfGrid(grid) : -1;
  return n > 0 ? section->TabInfo(n)->TabComponent : nullptr;
}

std::int32_t TDataSectionSet::TabWorksheetKey(TGridManager& grid, bool relation) {
  auto* section = dynamic_cast<TDataSection*>(grid.GetDataSection());
  const int n = section ? section->PageOfGrid(grid) : -1;
  if (n <= 0) return 0;
  return relation ? section->RelationWorksheet(n) : section->Worksheet2(n);
}

ComPtr<IDispatch> TDataSectionSet::OpenObjectNotebook(std::int32_t worksheet_key, std::int32_t object_kind,
                                                      std::int32_t object_key) {
  return SectionSetObjectOf(TWorksheet::CreateForObject(session_, worksheet_key, object_key, object_kind, 0));
}

ComPtr<IDispatch> TDataSectionSet::OpenRelationNotebook(std::int32_t worksheet_key, std::int32_t relation_key) {
  return SectionSetObjectOf(TWorksheet::CreateForRelation(session_, worksheet_key, relation_key, 0));
}

void TDataSectionSet::AddHistory(const std::string& caption, const std::string& script) {
  if (auto* main = dynamic_cast<TEmbedding*>(session_.MainWindow())) main->AddHistory(caption, script);
}

void TDataSectionSet::OpenDataEntry(std::int32_t data_entry_key) {
  auto* form = dynamic_cast<TBaseForm*>(window());
  if (TEmbedding* main = form ? form->MainWindow() : nullptr) {
    main->OpenDataEntry(data_entry_key);
    return;
  }
  TWorksheet::CreateDataEntry(session_, data_entry_key, 0);
}

}  // namespace qv
