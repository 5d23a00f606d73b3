// The notebook window's Reports submenu (the worksheet's report scripts and report forms) and
// the key table its reports read the found records from.

#include <QApplication>
#include <QPointer>
#include <memory>
#include <string>

#include "config/component_classes.h"
#include "config/components_config.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "database/data_server/dialects.h"
#include "foundation/standard_helpers.h"
#include "grids/data_grid.h"
#include "notebook/data_section_set.h"
#include "notebook/worksheet.h"
#include "shell/bars/bar_manager.h"
#include "shell/bars/embedding_bars.h"
#include "shell/main_window/command_steps.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"

namespace qv {

namespace {

TEmbeddingBars* BarsOf(TEmbedding* main) {
  auto* steps = main ? dynamic_cast<TMainWindowCommandSteps*>(&main->Steps()) : nullptr;
  return steps ? steps->EmbeddingBars() : nullptr;
}

int IdentifierLimit(TDBServer& server) {
  auto* dialect = dynamic_cast<TDialectServer*>(&server);
  switch (dialect ? dialect->ServerType() : dbsUnknown) {
    case dbsOracle: return 30;
    case dbsInterbase: return 31;
    default: return 128;
  }
}

bool IsPlainIdentifier(const std::string& text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

std::string ReportKeysTableName(const std::string& login, int limit) {
  const std::string name = "RptKeys_" + login;
  if (IsPlainIdentifier(login) && static_cast<int>(name.size()) <= limit) return name;
  return MakeIdentifier(name).substr(0, static_cast<std::size_t>(limit));
}

std::string NotebookReportTitle(const std::string& caption) {
  const std::size_t at = caption.find(" Notebook");
  return (at == std::string::npos ? caption : caption.substr(0, at)) + " Report";
}

void TWorksheet::BuildReportsMenu() {
  TEmbeddingBars* bars = BarsOf(MainWindow());
  if (!bars || !worksheet_) return;
  TBarManager* manager = &bars->BarManager();
  const int category = manager->CategoryIndex("Reports");
  const std::string caption = windowTitle().toStdString() + " Reports";
  TBarSubMenu* menu = manager->AddSubMenu(bars->MakeUniqueName("NotebookReports"), category);
  menu->SetAllowCustomizing(false);
  menu->SetCaption(caption);
  menu->SetHint("Custom reports from records found on the " + caption + ".");
  menu->SetHelpContext(worksheet_->HelpContext());
  reports_menu_ = menu;
  owned_menu_items_.emplace_back(menu);
  bool first_form = true;
  for (const int type : {static_cast<int>(ctReportScript), static_cast<int>(ctReportForm)}) {
    for (int i = 0; i < worksheet_->GetRelatedCount(); ++i) {
      TQvComponent* component = worksheet_->GetSortedRelated(i);
      if (!component || component->ComponentTypeKey() != type || !component->IsVisible()) continue;
      TBarItem* button = manager->AddButton(bars->MakeUniqueName("NotebookReport"), category);
      button->SetCaption(component->Text());
      button->SetHint("Start up a " + component->Text() + " report for data found on active notebook.");
      button->SetTag(component->ComponentKey());
      button->SetHelpContext(component->HelpContext());
      if (type == ctReportScript) {
        button->OnClick = [this](TBarItem& item) { ReportScriptItemClick(item); };
        menu->AddLink(button);
      } else {
        button->OnClick = [this](TBarItem& item) { ReportFormItemClick(item); };
        menu->AddLink(button).BeginGroup = first_form;
        first_form = false;
      }
      owned_menu_items_.emplace_back(button);
    }
  }
}

void TWorksheet::FreeOwnedMenuItems() {
  for (QPointer<TBarItem>& item : owned_menu_items_) delete item.data();
  owned_menu_items_.clear();
}

void TWorksheet::ReportScriptItemClick(TBarItem& item) {
  if (TEmbedding* main = MainWindow()) main->Steps().SelectCheckedDatabase();
  TQvConfiguration& session = *Configuration();
  TQvComponent* built = session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, item.Tag(), -1);
  std::unique_ptr<TQvComponent> report(VerifyComponentClass<TReportScriptComponent>(built));
  if (IReportComponents* reports = MainWindowServices().Reports)
    reports->RunNotebookReportForm(std::move(report), *this);
}

void TWorksheet::ReportFormItemClick(TBarItem& item) {
  if (TEmbedding* main = MainWindow()) main->Steps().SelectCheckedDatabase();
  TQvConfiguration& session = *Configuration();
  TQvComponent* built = session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, item.Tag(), -1);
  std::unique_ptr<TQvComponent> report(VerifyComponentClass<TCustomReportFormComponent>(built));
  if (IReportComponents* reports = MainWindowServices().Reports)
    reports->ShowNotebookReportFormDialog(std::move(report), *this);
}

std::string TWorksheet::ProvideReportKeys() {
  TDataGrid* header = section_set_ ? section_set_->GetHeaderGrid() : nullptr;
  TDBServer* server = header && header->Dataset() ? header->Dataset()->Server() : nullptr;
  if (!server) throw EWorksheetException("The notebook has no header records to report on.");
  TSystemComponent* system = Configuration()->SystemComponentObject();
  const std::string name = ReportKeysTableName(system ? system->UserName() : std::string(), IdentifierLimit(*server));
  std::string created;
  server->CopyNewKeysToTable(name, header->GetLinkColumnDefs(), created);
  return created;
}

void TWorksheet::DropReportKeys(TQvComponent& caller, const std::string& header_keys_table) {
  if (!dynamic_cast<TCustomReportFormComponent*>(&caller) || header_keys_table.empty()) return;
  TDataGrid* header = section_set_ ? section_set_->GetHeaderGrid() : nullptr;
  if (TDBServer* server = header && header->Dataset() ? header->Dataset()->Server() : nullptr)
    server->DropTables({header_keys_table});
}

}  // namespace qv
